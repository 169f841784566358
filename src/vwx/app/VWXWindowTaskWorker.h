#pragma once

// A background task: a work part on a thread of its own and a completion part afterwards on
// the GUI thread, at idle time. The task holds one unit of the application's wait count from
// its construction until its completion part runs, shows the busy cursor, and deletes itself
// after the completion part. The work part must not touch windows.
//
// What holds:
// 1. The completion part runs once, after the thread has ended and been joined.
// 2. Whatever the work part throws, it is logged as "Task ended by exception: %s" and the
//    completion part still runs; the work part's database instance key is always released.
// 3. A thread that cannot be started is logged as an error and marks the task failed
//    (Failed()); the completion part still runs, so the caller can clean up.
// 4. The toolkit's log is silenced on the task's own thread only.
// 5. The application's tasks end with the main window (EndAll, from the application when its
//    frame goes) and at program exit: each is told to stop, so that a server call it has out
//    ends at once as cancelled (VRMCancellableWait.h) and its work part returns; its thread is
//    joined, and it is deleted without its completion part, whose windows are going.
// 6. The target of a task started with TARGET_OWNED is the task's own object, freed by its
//    completion part; a task that ends without its completion part frees it instead. A lent
//    target (TARGET_LENT) is the caller's: a window that is the target of a task ends the task
//    (EndTasksOf) before its members go.

#include "vwx/app/VWXCommandWorker.h"

#include <wx/object.h>
#include <wx/thread.h>

#include <atomic>

class wxWindow;

namespace TARNIX::VWX
{

class CWindowTaskWorker : public ICommandWorker, public wxThread
{
public:
    using TPart = void (wxObject::*)(void*);
    enum ETarget
    {
        TARGET_LENT,  // the caller's; never freed here
        TARGET_OWNED, // the task's own; freed here when the completion part never runs
    };

    CWindowTaskWorker(wxWindow* parent, wxObject* target, TPart work, TPart completion, void* data,
                      ETarget ownership = TARGET_LENT);
    ~CWindowTaskWorker() override;

    bool OnAppIdle() override;
    // The thread could not be started, so the work part never ran.
    bool Failed() const { return m_bStartFailed; }

    // Ends every task of the application (5.), or those whose target is the given object.
    static void EndAll();
    static void EndTasksOf(const wxObject* target);

protected:
    ExitCode Entry() override;

private:
    static void EndWhere(const wxObject* target);

    [[maybe_unused]] wxWindow* m_pParent; // kept for the caller; not used further
    wxObject* m_pTarget;                  // both parts are called on it
    TPart m_pWork;                        // runs on the thread
    TPart m_pCompletion;                  // runs on the GUI thread; may be null
    void* m_pData;                        // handed to both parts; neither read nor freed here
    ETarget m_eTarget;                    // whether the target is the task's own
    std::atomic<bool> m_bDone{false};     // the work part has returned (or never ran)
    std::atomic<bool> m_bStop{false};     // the task is to end: its server waits give up
    bool m_bStartFailed = false;          // the thread was never started
    bool m_bWaitHeld = false;             // this task holds a unit of the wait count
    bool m_bJoined = false;               // the thread was waited for
};

} // namespace TARNIX::VWX
