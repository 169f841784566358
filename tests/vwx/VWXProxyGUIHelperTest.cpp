// The GUI side of a proxy: messages to the main window or the callback, notifications on the
// GUI thread, progress from real worker threads into the dialog, and the wait units of method
// calls.

#include "common/TestConnectionProxy.h"
#include "vrm/VRMException.h"
#include "vrmgui/VRMProxyGUIHelper.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <thread>

namespace TARNIX::TEST
{
namespace
{

using VRM::CProxyGUIHelper;

// A proxy whose progress and method calls are the GUI helper's.
class CGuiProxy : public CTestConnectionProxy, public VWX::IMultiProgressHandler
{
public:
    CGuiProxy() : m_oHelper(this) {}

    void OnMultiProgressBegin(const wchar_t* text, int steps) override
    {
        m_oHelper.OnMultiProgressBegin(text, steps);
    }
    void OnMultiProgressEnd() override { m_oHelper.OnMultiProgressEnd(); }
    void OnProgressBegin(const wchar_t* text, int range, bool allow, bool show) override
    {
        m_oHelper.OnProgressBegin(text, range, allow, show);
    }
    void OnProgressUpdate(int value, const wchar_t* text) override
    {
        m_oHelper.OnProgressUpdate(value, text);
    }
    void OnProgressEnd() override { m_oHelper.OnProgressEnd(); }
    void OnProgressSetAllowCancel(bool allow) override
    {
        m_oHelper.OnProgressSetAllowCancel(allow);
    }
    void OnProgressSetDoCancel(bool flag) override { m_oHelper.OnProgressSetDoCancel(flag); }
    bool OnProgressGetDoCancel() const override { return m_oHelper.OnProgressGetDoCancel(); }
    void BeginMethodCall() override { m_oHelper.BeginMethodCall(); }
    void EndMethodCall() override { m_oHelper.EndMethodCall(); }
    void OnNotification(unsigned int a, unsigned int b, unsigned int c) override
    {
        m_oHelper.OnNotification(a, b, c);
    }
    void OnMultiProgress(VWX::CMultiProgressEvent& event) override
    {
        m_oHelper.OnMultiProgress(event);
    }

    CProxyGUIHelper m_oHelper;
};

class ProxyGUIHelperTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pProxy = new CGuiProxy;
        m_pProxy->AddRef();
    }
    void TearDown() override
    {
        Pump();
        m_pProxy->ReleaseRef();
        CGuiTest::TearDown();
    }
    // Runs the function on a thread of its own and waits for it.
    static void OnWorker(const std::function<void()>& work) { std::thread(work).join(); }

    CGuiProxy* m_pProxy = nullptr;
};

std::vector<std::pair<int, std::string>> s_aCallback; // what the message callback got

void RecordCallback(TMsgType type, const VCM::CString& text, void*)
{
    s_aCallback.emplace_back(type, text.utf8_string());
}

TEST_F(ProxyGUIHelperTest, MessagesGoToTheMainWindowElseTheCallbackElseNowhere)
{
    CProxyGUIHelper& helper = m_pProxy->m_oHelper;
    helper.Display(0, L"info");
    helper.Display(3, L"notice");
    helper.EnableInfoMessages(false);
    helper.Display(0, L"not shown");
    OnWorker(
        [&helper]()
        {
            helper.Display(1, L"warning from a worker");
            helper.Display(2, L"error");
        });
    EXPECT_EQ(m_pFrame->Messages(),
              (std::vector<std::string>{"info: info", "ntf: notice",
                                        "warning: warning from a worker", "error: error"}));

    s_aCallback.clear();
    wxGetApp().SetFrame(nullptr);
    helper.Display(1, L"dropped"); // no callback yet
    helper.SetMessageCallback(&RecordCallback, nullptr);
    helper.EnableInfoMessages(true);
    for (int kind : {0, 1, 2, 3})
        helper.Display(kind, wxString::Format(L"kind %d", kind));
    wxGetApp().SetFrame(m_pFrame);
    EXPECT_EQ(s_aCallback, (std::vector<std::pair<int, std::string>>{
                               {0, "kind 0"}, {1, "kind 1"}, {2, "kind 2"}, {0, "kind 3"}}));
}

TEST_F(ProxyGUIHelperTest, NotificationsFromAnyThreadReachTheMainWindowOnTheGuiThread)
{
    OnWorker([this]() { m_pProxy->OnNotification(7, 0x10, 9); });
    m_pProxy->OnNotification(1, 2, 3);
    EXPECT_EQ(m_pFrame->NotificationCount(), 0); // handed over, not run on the caller
    ASSERT_TRUE(WaitUntil([this]() { return m_pFrame->NotificationCount() == 2; }));
    EXPECT_TRUE(m_pFrame->NotificationsOnGuiThread());
    // Without a main window by the time it is delivered, it is dropped.
    m_pProxy->OnNotification(4, 5, 6);
    wxGetApp().SetFrame(nullptr);
    Pump();
    wxGetApp().SetFrame(m_pFrame);
    Pump();
    EXPECT_EQ(m_pFrame->NotificationCount(), 2);
}

TEST_F(ProxyGUIHelperTest, AWorkersProgressDrivesTheDialogOnTheGuiThread)
{
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
    OnWorker(
        [this]()
        {
            m_pProxy->OnMultiProgressBegin(L"Submitting", 2);
            m_pProxy->OnProgressBegin(L"Sending files", 10, true, true);
        });
    EXPECT_FALSE(dialog->IsShown()); // nothing touched on the worker
    ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShown(); }));
    EXPECT_EQ(dialog->GetTitleText()->GetLabel(), L"Submitting");
    EXPECT_EQ(dialog->GetStepMessage()->GetLabel(), L"Sending files");
    EXPECT_EQ(wxGetApp().GetWaitCount(), 2); // the multi-progress and the dialog

    // Updates from the worker: one per half second.
    m_oClock.AdvanceMs(600);
    OnWorker(
        [this]()
        {
            m_pProxy->OnProgressUpdate(3, L"three");
            m_pProxy->OnProgressUpdate(4, L"four"); // dropped: too soon
        });
    m_oClock.AdvanceMs(200); // the dialog's own repaint pacing
    Pump();
    // A do-cancel change decided on the worker reaches the dialog.
    OnWorker([this]() { m_pProxy->OnProgressSetDoCancel(false); });
    Pump();
    EXPECT_FALSE(dialog->GetDoCancel());

    // The user cancels; the worker's next update throws there and posts nothing.
    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
    dialog->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(dialog->IsPendingCancel());
    m_oClock.AdvanceMs(600);
    bool cancelled = false;
    OnWorker(
        [this, &cancelled]()
        {
            try
            {
                m_pProxy->OnProgressUpdate(5, nullptr);
            }
            catch (VRM::EProgressCancel&)
            {
                cancelled = true;
            }
        });
    EXPECT_TRUE(cancelled);
    OnWorker(
        [this]()
        {
            m_pProxy->OnProgressEnd();
            m_pProxy->OnMultiProgressEnd();
        });
    ASSERT_TRUE(PumpUntil([dialog]() { return !dialog->IsShown(); }));
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 0);
}

TEST_F(ProxyGUIHelperTest, TheDialogShowsOnlyForProgressThatLasts)
{
    struct TCase
    {
        long ms;    // time since the begin at the update
        int value;  // position of the update in a step of 10
        bool shown; // the dialog is shown after it
    };
    const TCase cases[] = {
        {500, 1, false}, {1000, 1, false}, {1200, 1, true}, {1200, 9, false}, {5100, 9, true},
    };
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.ms);
        m_pProxy->OnMultiProgressBegin(L"Work", 1);
        m_pProxy->OnProgressBegin(L"step", 10, true, false);
        // The first update, still within the first second, starts the dialog's repaint
        // pacing; the second one moves its gauges and decides.
        const long first = std::min(c.ms - 150, 900L);
        m_oClock.AdvanceMs(static_cast<uint64_t>(first));
        m_pProxy->OnProgressUpdate(c.value, nullptr);
        m_oClock.AdvanceMs(static_cast<uint64_t>(c.ms - first));
        // The overall gauge is what "nearly complete" reads.
        m_pProxy->OnProgressUpdate(c.value, nullptr);
        EXPECT_EQ(dialog->IsShown(), c.shown);
        m_pProxy->OnProgressEnd(); // explicit multi-progress: stays open
        EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 1);
        m_pProxy->OnMultiProgressEnd();
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    }
    // A step begun on its own opens and closes an implicit multi-progress.
    m_pProxy->OnProgressBegin(L"alone", 5, true, false);
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 2);
    m_pProxy->OnProgressEnd();
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 0);
}

// A progress over the main window gives the keyboard back to the control that had it, not to
// the window's first control.
TEST_F(ProxyGUIHelperTest, TheKeyboardGoesBackWhereItWasWhenAProgressEnds)
{
    if (VWX::CMultiProgressDlg* old = wxGetApp().GetProgressWindowRaw())
    {
        old->Destroy();
        Pump();
    }
    wxWindow* top = wxGetApp().GetTopWindow();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"main", wxDefaultPosition, wxSize(400, 300));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxTextCtrl(frame, wxID_ANY);
    auto* tree = new wxTreeCtrl(frame, wxID_ANY);
    tree->AddRoot(L"Streams");
    sizer->Add(first, 0, wxEXPAND);
    sizer->Add(tree, 1, wxEXPAND);
    frame->SetSizer(sizer);
    wxGetApp().SetTopWindow(frame);
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    tree->SetFocus();
    SettleScreen(100);
    ASSERT_EQ(wxWindow::FindFocus(), tree);
    m_pProxy->OnMultiProgressBegin(L"Refreshing", 1);
    ASSERT_EQ(wxGetApp().GetProgressWindowRaw()->GetParent(), frame);
    m_pProxy->OnMultiProgressEnd();
    SettleScreen(100);
    EXPECT_EQ(wxWindow::FindFocus(), tree);
    wxGetApp().SetTopWindow(top);
    frame->Destroy();
    Pump();
}

// A window of its own in front (the changeset window), whose control with the keyboard went
// as the work began (the lower pane changed): the toolkit then names no control of that window
// as having the keyboard, and the progress's end leaves the window in front instead of
// bringing the main window forward over it.
TEST_F(ProxyGUIHelperTest, AProgressEndLeavesTheWindowInFrontWhereItIs)
{
    if (VWX::CMultiProgressDlg* old = wxGetApp().GetProgressWindowRaw())
    {
        old->Destroy();
        Pump();
    }
    wxWindow* top = wxGetApp().GetTopWindow();
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"main", wxPoint(0, 0), wxSize(400, 300));
    new wxTreeCtrl(frame, wxID_ANY);
    wxGetApp().SetTopWindow(frame);
    frame->Show();
    ASSERT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    auto* front = new wxFrame(nullptr, wxID_ANY, L"changeset", wxPoint(50, 50), wxSize(400, 300));
    auto* panel = new wxPanel(front);
    (new wxTextCtrl(panel, wxID_ANY, L"", wxPoint(10, 10), wxSize(200, -1)))->SetFocus();
    front->Show();
    front->Raise();
    ASSERT_TRUE(WaitUntil([front] { return front->IsActive(); }, 10));
    SettleScreen(100);
    panel->Destroy();
    Pump(5);
    m_pProxy->OnMultiProgressBegin(L"Reading the revisions", 1);
    ASSERT_EQ(wxGetApp().GetProgressWindowRaw()->GetParent(), frame);
    m_pProxy->OnMultiProgressEnd();
    SettleScreen(300);
    EXPECT_TRUE(front->IsActive());
    EXPECT_FALSE(frame->IsActive());
    wxGetApp().SetTopWindow(top);
    front->Destroy();
    frame->Destroy();
    Pump();
}

TEST_F(ProxyGUIHelperTest, MethodCallsHoldOnlyTheUnitsTheyTook)
{
    m_pProxy->BeginMethodCall();
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    OnWorker(
        [this]()
        {
            m_pProxy->BeginMethodCall(); // a worker takes no unit of the application
            m_pProxy->EndMethodCall();
            m_pProxy->EndMethodCall(); // and never gives back the GUI thread's
        });
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    m_pProxy->EndMethodCall();
    m_pProxy->EndMethodCall(); // nothing held: nothing given back
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    {
        VWX::CAppDisabler other; // someone else's unit stays theirs
        m_pProxy->EndMethodCall();
        EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    }
    // Do-cancel switched back on within ten seconds is ignored; later it applies.
    m_pProxy->OnMultiProgressBegin(L"Work", 1);
    m_pProxy->OnProgressSetDoCancel(false);
    m_oClock.AdvanceMs(2000);
    m_pProxy->OnProgressSetDoCancel(true);
    EXPECT_FALSE(m_pProxy->OnProgressGetDoCancel());
    m_oClock.AdvanceMs(9000);
    m_pProxy->OnProgressSetDoCancel(true);
    EXPECT_TRUE(m_pProxy->OnProgressGetDoCancel());
    m_pProxy->OnMultiProgressEnd();
}

// A progress holds one unit however it began and gives back only its own: a step's progress
// that an explicit begin takes over ends with the explicit end, and an end without a progress
// leaves a method call's unit to the call. Before, the take-over held a second unit that no end
// gave back, and the application waited for good: its idle time served no connection again.
TEST_F(ProxyGUIHelperTest, AProgressHoldsOneUnitHoweverItBegan)
{
    m_pProxy->OnProgressBegin(L"Step", 10, false, false); // begins a progress of its own
    m_pProxy->OnMultiProgressBegin(L"Work", 2);           // which the explicit one takes over
    EXPECT_EQ(m_pProxy->m_oHelper.GetHeldWaitCount(), 1);
    m_pProxy->OnMultiProgressEnd();
    m_pProxy->OnProgressEnd();
    Pump();
    EXPECT_EQ(m_pProxy->m_oHelper.GetHeldWaitCount(), 0);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);

    m_pProxy->OnMultiProgressBegin(L"Work", 2);
    m_pProxy->OnMultiProgressBegin(L"Again", 2); // a second begin takes no second unit
    m_pProxy->OnMultiProgressEnd();
    Pump();
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);

    m_pProxy->BeginMethodCall();
    m_pProxy->OnMultiProgressEnd(); // no progress: the call's unit stays the call's
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    m_pProxy->EndMethodCall();
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
}

// The end of a progress lets the windows repaint, and runs nothing a worker posted meanwhile
// inside its caller: the end of that worker's step and the begin of its next run afterwards.
// The next step's progress is a progress of its own, which its own end closes: the outer end
// must not forget it, or its unit would stay and the application would wait for good.
TEST_F(ProxyGUIHelperTest, AProgressBegunWhileAnotherEndsIsEndedByItsOwnEnd)
{
    m_pProxy->OnProgressBegin(L"Listing", 10, true, false);
    OnWorker(
        [this]()
        {
            m_pProxy->OnProgressEnd();
            m_pProxy->OnProgressBegin(L"Downloading", 10, true, false);
        });
    m_pProxy->OnProgressEnd(); // the worker's end and begin wait for the events to run
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 0) << "nothing posted ran inside";
    Pump();
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 2) << "the worker's step is open";
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    OnWorker([this]() { m_pProxy->OnProgressEnd(); });
    Pump();
    EXPECT_EQ(m_pProxy->m_oHelper.GetMultiProgressState(), 0);
    EXPECT_EQ(m_pProxy->m_oHelper.GetHeldWaitCount(), 0);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
}

// A proxy that goes inside a method call and a progress (their ends never came) gives the
// application back what it held, or the application would wait for good and its idle time
// would serve no connection again.
TEST_F(ProxyGUIHelperTest, AProxyThatGoesGivesBackTheUnitsItHeld)
{
    VWX::CAppDisabler other; // someone else's unit stays theirs
    auto* proxy = new CGuiProxy;
    proxy->AddRef();
    proxy->BeginMethodCall();
    proxy->OnMultiProgressBegin(L"Work", 1);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1 + proxy->m_oHelper.GetHeldWaitCount());
    EXPECT_GE(proxy->m_oHelper.GetHeldWaitCount(), 1);
    proxy->ReleaseRef();
    Pump();
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
}

} // namespace
} // namespace TARNIX::TEST
