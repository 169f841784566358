// Background tasks: the work part on its own thread, the completion part on the GUI thread at
// idle time, one wait unit per task.

#include "vcm/VCMException.h"
#include "vrm/VRMCancellableWait.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"

#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

// Runs background tasks through CWindowTaskWorker and checks which thread each part ran on, what
// was logged, and that wait units and the busy cursor are given back. A test creates a worker with
// a target object and two of its methods, never deletes it, and pumps the event loop until the
// state it waits for appears. Targets report through atomics, since the work part writes them on
// another thread. Two tests end tasks early instead, by deleting the application's workers or by
// taking its frame away.
class ETestFailure : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override { return L"the disk is full"; }
};

// What a task's two parts do and see.
class CTaskTarget : public wxObject
{
public:
    // Reads the caller's int on the task's thread, so data must not be null and the int must
    // outlive the task. The count rises only on a normal return: both throws leave before it.
    void Work(void* data)
    {
        m_bWorkOnGui = wxIsMainThread();
        const int mode = *static_cast<int*>(data);
        while (m_bHold.load())
            std::this_thread::yield();
        if (mode == 1)
            throw ETestFailure();
        if (mode == 2)
            throw std::runtime_error("out of range");
        m_nWorked++;
    }
    void Complete(void*)
    {
        m_bCompleteOnGui = wxIsMainThread();
        m_nCompleted++;
    }

    std::atomic<bool> m_bHold{false}; // the work part waits while set
    std::atomic<int> m_nWorked{0};    // work parts that returned
    std::atomic<int> m_nCompleted{0}; // completion parts run
    // Starts at the failing value, so a work part that never ran cannot pass the thread check;
    // m_bCompleteOnGui starts false for the same reason.
    std::atomic<bool> m_bWorkOnGui{true};
    bool m_bCompleteOnGui = false;
};

using VWX::CWindowTaskWorker;

class TaskTest : public CGuiTest
{
};

TEST_F(TaskTest, TasksWithAndWithoutCompletionAndWhatEndsTheirWork)
{
    struct TCase
    {
        const char* name;
        int mode;           // 0 returns, 1 throws the root type, 2 throws something else
        bool completion;    // a completion part is given
        const char* logged; // the error logged, or empty
    };
    const TCase cases[] = {
        {"plain", 0, true, ""},
        {"no completion", 0, false, ""},
        {"root exception", 1, true, "Task ended by exception: the disk is full"},
        {"other exception", 2, true, "Task ended by exception: out of range"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTaskTarget target;
        int mode = c.mode;
        // The result is dropped on purpose: errors logged earlier must not count in this case's
        // comparison.
        TakeLoggedErrors();
        // The casts fit methods of the target's class to TPart, so the target passed beside them
        // must be an object of that class.
        new CWindowTaskWorker(
            m_pFrame, &target, static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Work),
            c.completion ? static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Complete) : nullptr,
            &mode);
        // Nothing has been pumped yet, so the unit and the busy cursor must come with the
        // constructor, not with a later idle event.
        EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
        EXPECT_TRUE(wxIsBusy());
        // Waits for the worker to go rather than for a completion count, which the case without a
        // completion part would never raise. Only then may target and mode leave scope.
        ASSERT_TRUE(PumpUntil([&]() { return !wxGetApp().HaveCommandWorkers(); }));
        EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
        EXPECT_FALSE(target.m_bWorkOnGui.load());
        // A throwing work part still gets its completion: mode 1 with a completion part gives 0
        // worked and 1 completed.
        EXPECT_EQ(target.m_nWorked.load(), c.mode == 0 ? 1 : 0);
        EXPECT_EQ(target.m_nCompleted.load(), c.completion ? 1 : 0);
        if (c.completion)
        {
            EXPECT_TRUE(target.m_bCompleteOnGui);
        }
        const auto errors = TakeLoggedErrors();
        if (*c.logged)
            EXPECT_EQ(errors, std::vector<std::string>{c.logged});
        else
            EXPECT_TRUE(errors.empty());
        // The cursor may end later than the worker. Without this wait, the next case's busy check
        // could pass on this case's cursor.
        EXPECT_TRUE(PumpUntil([]() { return !wxIsBusy(); }));
    }
}

TEST_F(TaskTest, OverlappingTasksHoldOneUnitEachAndTheBusyCursorOutlastsBoth)
{
    CTaskTarget first, second;
    int mode = 0;
    // Set before the worker exists, because the work part may start at once.
    first.m_bHold = true;
    new CWindowTaskWorker(m_pFrame, &first,
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Complete), &mode);
    new CWindowTaskWorker(m_pFrame, &second,
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Complete), &mode);
    // Two units however fast the second task works, since its completion needs the GUI thread,
    // which has not pumped yet.
    EXPECT_EQ(wxGetApp().GetWaitCount(), 2);
    ASSERT_TRUE(PumpUntil([&]() { return second.m_nCompleted.load() == 1; }));
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    // One more round of events gives the cursor a chance to end too early, while the first task
    // still holds its unit.
    Pump();
    EXPECT_TRUE(wxIsBusy());
    // The toolkit's log stays on for the GUI thread while a task runs.
    EXPECT_TRUE(wxLog::IsEnabled());
    first.m_bHold = false;
    ASSERT_TRUE(PumpUntil([&]() { return first.m_nCompleted.load() == 1; }));
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_TRUE(PumpUntil([]() { return !wxIsBusy(); }));
}

TEST_F(TaskTest, ExitWaitsForARunningTaskBeforeDeletingIt)
{
    CTaskTarget target;
    int mode = 0;
    target.m_bHold = true;
    new CWindowTaskWorker(m_pFrame, &target,
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CTaskTarget::Complete), &mode);
    // The GUI thread is about to block in DeleteCommandWorkers, so another thread has to let the
    // work part go. The delay makes it likely that the deletion is already waiting by then.
    std::thread release(
        [&target]()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            target.m_bHold = false;
        });
    wxGetApp().DeleteCommandWorkers(); // what exit does
    release.join();
    // The work part ran to its end before the call returned, but its completion was dropped: 1
    // worked, 0 completed.
    EXPECT_EQ(target.m_nWorked.load(), 1);
    EXPECT_EQ(target.m_nCompleted.load(), 0);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
}

// A task's own object, whose work part waits as a server call waits (it asks once per pump
// whether to give up) and counts its deletions.
class COwnedWait : public wxObject
{
public:
    // The counter lives outside the object, because the test reads it after the object is gone.
    explicit COwnedWait(std::atomic<int>& deleted) : m_rDeleted(deleted) {}
    ~COwnedWait() override { m_rDeleted++; }
    void Work(void*)
    {
        m_bWaiting = true;
        // Bounded, so that a task that is never told ends the test as a failure, not a hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!VRM::CCancellableWait::Cancelled(nullptr))
        {
            if (std::chrono::steady_clock::now() > limit)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_bGaveUp = true;
    }
    // Frees the object on the normal path. When the task is ended before its completion, the
    // deletion falls to the worker, which was given TARGET_OWNED.
    void Complete(void*) { delete this; }

    std::atomic<bool> m_bWaiting{false};
    std::atomic<bool> m_bGaveUp{false};

private:
    std::atomic<int>& m_rDeleted;
};

TEST_F(TaskTest, TheFrameGoingEndsItsTasksWhateverTheyWaitOnAndFreesTheirOwnObjects)
{
    for (bool exit : {false, true})
    {
        SCOPED_TRACE(exit ? "program exit" : "frame closed");
        std::atomic<int> deleted{0};
        auto* task = new COwnedWait(deleted);
        TakeLoggedErrors();
        new CWindowTaskWorker(m_pFrame, task,
                              static_cast<CWindowTaskWorker::TPart>(&COwnedWait::Work),
                              static_cast<CWindowTaskWorker::TPart>(&COwnedWait::Complete), nullptr,
                              CWindowTaskWorker::TARGET_OWNED);
        // Ending the task before its work part has begun would not test the wait. After the task
        // is ended, the pointer must not be used again.
        ASSERT_TRUE(WaitUntil([&] { return task->m_bWaiting.load(); }));
        const auto start = std::chrono::steady_clock::now();
        if (exit)
            wxGetApp().DeleteCommandWorkers();
        else
        {
            // Taking the frame away has to end its tasks; it is then put back for the next pass,
            // which uses the same m_pFrame.
            wxGetApp().SetFrame(nullptr);
            wxGetApp().SetFrame(m_pFrame);
        }
        // Five seconds is below the work part's own ten-second bound, so a task that was never
        // told to stop fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(wxGetApp().HaveCommandWorkers());
        EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
        // Exactly one: 0 would be a leak, 2 a double deletion by completion and worker.
        EXPECT_EQ(deleted.load(), 1);
        EXPECT_TRUE(TakeLoggedErrors().empty());
        EXPECT_TRUE(PumpUntil([]() { return !wxIsBusy(); }));
    }
}

} // namespace
} // namespace TARNIX::TEST
