// Idle duties, command workers, the wait count and the busy cursor, deferred raises and the
// dispatch of connection events.

#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXCommandWorker.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <thread>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CApplication;

class IdleTest : public CGuiTest
{
};

// Records its calls in a shared log; may want more idle time or delete itself.
class CRecordingWorker : public VWX::ICommandWorker
{
public:
    CRecordingWorker(std::vector<std::string>& log, const std::string& name, bool wantsMore,
                     bool deleteSelf = false)
        : m_rLog(log), m_strName(name), m_bWantsMore(wantsMore), m_bDeleteSelf(deleteSelf)
    {
    }
    ~CRecordingWorker() override { wxGetApp().RemoveCommandWorker(this); }

    bool OnAppIdle() override
    {
        m_rLog.push_back(m_strName + ".idle");
        if (m_bDeleteSelf)
        {
            delete this;
            return false;
        }
        return m_bWantsMore;
    }
    bool OnDataReceived(VRM::CConnection*) override
    {
        m_rLog.push_back(m_strName + ".data");
        for (int i = 0; i < m_nNestedWrites; ++i)
            wxGetApp().HandleConnectionEvent(nullptr, VRM::CONNECTION_EVENT_DATA_WRITTEN);
        m_nNestedWrites = 0;
        if (m_pNested)
            wxGetApp().HandleConnectionEvent(nullptr, VRM::CONNECTION_EVENT_CLOSED);
        m_pNested = nullptr;
        return false;
    }
    bool OnDataSent(VRM::CConnection*) override
    {
        m_rLog.push_back(m_strName + ".sent");
        return true;
    }
    bool OnDisconnected(VRM::CConnection*) override
    {
        m_rLog.push_back(m_strName + ".lost");
        return true;
    }

    const char* m_pNested = nullptr; // raise a nested event from the next data callback
    int m_nNestedWrites = 0;         // "written" events raised before it

private:
    std::vector<std::string>& m_rLog;
    std::string m_strName;
    bool m_bWantsMore;
    bool m_bDeleteSelf;
};

TEST_F(IdleTest, WorkersGetIdleTimeFromTheTailUntilOneWantsMore)
{
    CApplication& app = wxGetApp();
    std::vector<std::string> log;
    CRecordingWorker first(log, "first", true);
    CRecordingWorker second(log, "second", true);
    auto* selfDeleting = new CRecordingWorker(log, "self", false, true);
    app.AddCommandWorker(&first);
    app.AddCommandWorker(&second);
    app.AddCommandWorker(selfDeleting);

    wxIdleEvent idle;
    app.OnIdle(idle);
    // The self-deleting tail goes, the next one wants more: the head waits.
    EXPECT_EQ(log, (std::vector<std::string>{"self.idle", "second.idle"}));
    EXPECT_TRUE(idle.MoreRequested());
    log.clear();
    app.RemoveCommandWorker(&second);
    app.RemoveCommandWorker(&second); // not listed: nothing
    wxIdleEvent again;
    app.OnIdle(again);
    EXPECT_EQ(log, (std::vector<std::string>{"first.idle"}));
    app.RemoveCommandWorker(&first);
    EXPECT_FALSE(app.HaveCommandWorkers());
}

TEST_F(IdleTest, ConnectionEventsRaisedDuringADispatchAreDeliveredAfterIt)
{
    CApplication& app = wxGetApp();
    std::vector<std::string> log;
    CRecordingWorker first(log, "first", false);
    CRecordingWorker second(log, "second", false);
    app.AddCommandWorker(&first);
    app.AddCommandWorker(&second);
    first.m_pNested = "yes";
    first.m_nNestedWrites = 3;
    app.HandleConnectionEvent(nullptr, VRM::CONNECTION_EVENT_DATA_READ);
    // The nested events (three writes, told once, then type 2: a disconnection) wait for the
    // first dispatch to end.
    EXPECT_EQ(log, (std::vector<std::string>{"first.data", "second.data", "first.sent",
                                             "second.sent", "first.lost", "second.lost"}));
    app.RemoveCommandWorker(&first);
    app.RemoveCommandWorker(&second);
}

TEST_F(IdleTest, TheWaitCountKeepsEveryHoldersUnitsAcrossThreads)
{
    CApplication& app = wxGetApp();
    Pump();
    ASSERT_EQ(app.GetWaitCount(), 0);
    app.DecrementWaitCount(); // at 0 it stays 0
    EXPECT_EQ(app.GetWaitCount(), 0);

    // Many threads take and give back units at once: none is lost.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&app]()
            {
                for (int i = 0; i < 2000; ++i)
                {
                    app.IncrementWaitCount();
                    app.DecrementWaitCount();
                }
            });
    app.IncrementWaitCount(); // the GUI thread holds one throughout
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(app.GetWaitCount(), 1);
    EXPECT_TRUE(app.IsInProgress());
    EXPECT_TRUE(wxIsBusy());

    // Ending a yield does not drop what others hold.
    app.EnableWindowsAfterYield(true);
    EXPECT_EQ(app.GetWaitCount(), 1);
    EXPECT_TRUE(wxIsBusy());
    app.DecrementWaitCount();
    EXPECT_FALSE(app.IsInProgress());
    EXPECT_TRUE(PumpUntil([]() { return !wxIsBusy(); }));
}

TEST_F(IdleTest, AWaitOnAWorkerThreadShowsTheBusyCursorOnlyAtTheNextIdleWithADialogUp)
{
    CApplication& app = wxGetApp();
    Pump();
    ASSERT_FALSE(wxIsBusy());
    std::thread([&app]() { app.IncrementWaitCount(); }).join();
    EXPECT_FALSE(wxIsBusy());
    Pump();
    EXPECT_FALSE(wxIsBusy()); // no modal dialog registered
    auto* dialog = new wxDialog(m_pFrame, wxID_ANY, L"modal");
    m_pFrame->RunModalDialog(dialog);
    Pump();
    EXPECT_TRUE(wxIsBusy());
    EXPECT_FALSE(dialog->IsEnabled()); // the one dialog is disabled while busy
    std::thread([&app]() { app.DecrementWaitCount(); }).join();
    EXPECT_TRUE(PumpUntil([]() { return !wxIsBusy(); }));
    EXPECT_TRUE(dialog->IsEnabled());
    m_pFrame->EndModalDialog();
    dialog->Destroy();
}

// A field being typed into while a wait disables its window (a filter whose list redraws from
// the server) gets the keyboard back with its caret where it was: not with its whole text
// selected, which the next key typed would replace.
TEST_F(IdleTest, AFieldGivenTheKeyboardBackAfterAWaitKeepsItsCaret)
{
    CApplication& app = wxGetApp();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"typing");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* search = new wxSearchCtrl(frame, wxID_ANY, L"read");
    auto* text = new wxTextCtrl(frame, wxID_ANY, L"readme.txt");
    sizer->Add(search, 0, wxEXPAND);
    sizer->Add(text, 0, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    frame->Show();
    frame->Raise();
    struct TCase
    {
        const char* name;
        wxTextEntry* entry;
        wxWindow* window;
        long caret;
    };
    const TCase cases[] = {
        {"filter, caret at the end", search, search, 4},
        {"field, caret inside", text, text, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.window->SetFocus();
        ASSERT_TRUE(PumpUntil([&c]() { return wxWindow::FindFocus() == c.window; }));
        c.entry->SetInsertionPoint(c.caret);
        app.IncrementWaitCount();
        frame->Disable();
        Pump();
        frame->Enable();
        app.DecrementWaitCount();
        ASSERT_TRUE(PumpUntil([&c]() { return !wxIsBusy() && wxWindow::FindFocus() == c.window; }));
        Pump();
        long from = -1;
        long to = -1;
        c.entry->GetSelection(&from, &to);
        EXPECT_EQ(from, to) << "text selected from " << from << " to " << to;
        EXPECT_EQ(c.entry->GetInsertionPoint(), c.caret);
    }
    frame->Destroy();
    Pump();
}

// Counts how often it was raised.
class CRaiseCountingFrame : public wxFrame
{
public:
    CRaiseCountingFrame() : wxFrame(nullptr, wxID_ANY, L"behind") {}
    void Raise() override
    {
        ++m_nRaises;
        wxFrame::Raise();
    }
    int m_nRaises = 0;
};

TEST_F(IdleTest, DeferredRaisesWaitForAnEnabledWindowAndDropGoneOnes)
{
    CApplication& app = wxGetApp();
    auto* disabled = new CRaiseCountingFrame;
    auto* gone = new wxFrame(nullptr, wxID_ANY, L"gone");
    disabled->Show();
    disabled->Enable(false);
    app.AddDeferredWindowRaise(disabled);
    app.AddDeferredWindowRaise(disabled); // queued once
    app.AddDeferredWindowRaise(gone);
    app.AddDeferredWindowRaise(nullptr);
    delete gone; // its entry drops; a new window with its old identifier is not raised
    Pump();
    EXPECT_EQ(disabled->m_nRaises, 0); // behind a modal dialog: waits
    disabled->Enable(true);
    Pump();
    EXPECT_EQ(disabled->m_nRaises, 1);
    Pump();
    EXPECT_EQ(disabled->m_nRaises, 1);
    // While a modal dialog is registered, raises wait.
    app.AddDeferredWindowRaise(disabled);
    m_pFrame->RunModalDialog(m_pFrame);
    Pump();
    EXPECT_EQ(disabled->m_nRaises, 1);
    m_pFrame->EndModalDialog();
    Pump();
    EXPECT_EQ(disabled->m_nRaises, 2);
    disabled->Destroy();
}

// A view whose refresh removes another view from the queue.
class CCountingView : public VWX::IWndDetail
{
public:
    void DoRefresh() override
    {
        ++m_nRefreshes;
        if (m_pRemove)
            wxGetApp().RemoveDeferredRefresh(m_pRemove);
    }
    wxWindow* GetWxWnd() override { return nullptr; }

    int m_nRefreshes = 0;
    IWndDetail* m_pRemove = nullptr;
};

TEST_F(IdleTest, DeferredRefreshesRunOnceWhenNothingWaits)
{
    CApplication& app = wxGetApp();
    CCountingView first, second, third;
    first.m_pRemove = &second;
    app.AddDeferredRefresh(&first);
    app.AddDeferredRefresh(&first);
    app.AddDeferredRefresh(&second);
    app.AddDeferredRefresh(&third);
    {
        VWX::CAppDisabler wait;
        Pump();
        EXPECT_EQ(first.m_nRefreshes, 0);
    }
    Pump();
    EXPECT_EQ(first.m_nRefreshes, 1);
    EXPECT_EQ(second.m_nRefreshes, 0); // taken out by the first refresh
    EXPECT_EQ(third.m_nRefreshes, 1);
    Pump();
    EXPECT_EQ(first.m_nRefreshes, 1);
}

} // namespace
} // namespace TARNIX::TEST
