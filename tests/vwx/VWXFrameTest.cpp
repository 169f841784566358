// The real main window under the real application object: its menus, status bar and log
// pane, what it writes when it closes, how commands are routed, the perspectives it makes
// from registered creators and cycles through, its idle queues, its messages and its status.

#include "vwx/frame/VWXFrame.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/VWXMenuTestSupport.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <map>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFrame;
using VWX::CListLog;
using VWX::CNodePtr;
using VWX::CPerspectivePtr;

// A perspective that records the commands and close requests it gets and may veto a close.
class CRecordingPsp : public CTestPerspective
{
public:
    // The log is borrowed, not owned: FrameTest passes the address of its own m_aLog to the
    // perspectives it makes, so lines from several of them stand in one list in the order of the
    // calls. The name is copied into a std::string, so a temporary text may be passed for it.
    CRecordingPsp(wxWindow* parent, VWX::TPspType type, std::vector<std::string>* log,
                  const char* name)
        : CTestPerspective(parent, type, L"Recording"), m_pLog(log), m_strName(name)
    {
    }
    // Returning true tells the window that the command was answered, which is what Command() hands
    // back to a test. A call leaves a line such as "psp cmd 20295".
    bool HandleCmd(int id) override
    {
        m_pLog->push_back(m_strName + " cmd " + std::to_string(id));
        return true;
    }
    // Enabling the event is what makes Update() return true, so a test can tell an update answered
    // here from one that nobody took.
    void HandleUpdateUI(wxUpdateUIEvent& event) override
    {
        m_pLog->push_back(m_strName + " ui " + std::to_string(event.GetId()));
        event.Enable(true);
    }
    // The line is written before the veto, so a perspective that refuses to close still appears as
    // the last one asked.
    void HandleClose(wxCloseEvent& event) override
    {
        m_pLog->push_back(m_strName + " close");
        if (m_bVeto)
            event.Veto();
    }
    std::vector<std::string>* m_pLog;
    std::string m_strName;
    bool m_bVeto = false;
};

// Each test gets a running main window and a log shared by its recording perspectives. Tests send
// menu and update events straight to the window with Command() and Update(), then compare m_aLog,
// the window's state or the settings on disk. Work that the window defers needs Pump() or
// PumpUntil() before it can be checked.
class FrameTest : public CGuiTest
{
protected:
    // The base set-up has to run first, since the window is started on top of it. The final Pump()
    // works off what starting and showing the window has queued, so that a test begins from a
    // settled state.
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->Show();
        m_pMain->InitialiseRepos();
        Pump();
    }
    void TearDown() override { CGuiTest::TearDown(); }
    // Creating the perspective under the main panel is enough for the window to know it: the close
    // and cycling tests rely on perspectives that were made but never selected. The wxWidgets
    // parent deletes the window, so callers keep a plain pointer.
    CRecordingPsp* AddPsp(VWX::TPspType type, const char* name)
    {
        return new CRecordingPsp(m_pMain->GetMainPanel(), type, &m_aLog, name);
    }
    // Installs a creator for the type whose perspectives are named name and noted in made.
    void RecordCreations(VWX::TPspType type, std::vector<VWX::TPspType>& made, const char* name)
    {
        // The creator keeps a reference to made and the bare name pointer, so both must outlive
        // its last call. Tests pass a local vector and a string literal. The type is noted at
        // creation, so a reused perspective adds no second entry.
        VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
            type,
            [this, &made, type, name](wxWindow* parent, VWX::CReposNodePtr) -> VWX::CPerspective*
            {
                made.push_back(type);
                return new CRecordingPsp(parent, type, &m_aLog, name);
            });
    }
    // The "Main" group of the settings file, or an empty text for a missing key.
    wxString Setting(const wchar_t* key)
    {
        // A new wxFileConfig is built for each call, so the value comes from the file as it stands
        // now and not from an earlier reading. An empty result is how the veto tests see that
        // nothing was saved.
        wxFileConfig config(L"", L"", wxString(StateFilePath()), L"", wxCONFIG_USE_LOCAL_FILE);
        return config.Read(wxString(L"/Dlgs/Main/") + key, wxString());
    }
    bool Update(int id)
    {
        // The result of ProcessEvent is dropped on purpose of the check: what counts is the
        // enabled flag that the handlers leave in the event, which is what a menu item would
        // follow.
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_pMain);
        m_pMain->ProcessEvent(event);
        return event.GetEnabled();
    }
    bool Command(int id)
    {
        // The return value says whether any handler took the command. The event's integer stays 0,
        // which matters for checkable commands: Command(FRAME_CMD_SHOW_LOG) therefore asks to hide
        // the log, not to show it.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_pMain);
        return m_pMain->ProcessEvent(event);
    }

    // Not owned. Once a test has closed the window and pumped, this pointer dangles, so such tests
    // watch a wxWeakRef instead, or put a new window in here before going on.
    CFrame* m_pMain = nullptr;
    std::vector<std::string> m_aLog;
};

TEST_F(FrameTest, StartsWithItsMenusStatusFieldsAndHiddenLog)
{
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
    wxMenuBar* bar = m_pMain->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), L"&File");
    EXPECT_EQ(bar->GetMenuLabel(1), L"&View");
    EXPECT_EQ(bar->GetMenuLabel(2), L"&Help");
    struct TRow
    {
        int id;
        const wchar_t* text;
        const wchar_t* help;
    };
    // The ids are written as numbers, not as FRAME_CMD_ constants, so a renumbered command is
    // noticed here. For example, 20295 is the id that the routing tests see for FRAME_CMD_BACK,
    // and 5014 is wxID_ABOUT.
    const TRow rows[] = {
        {20117, L"Re&gister Server\tCtrl+G", L"Register a new server"},
        {20122, L"Select &Repository\tCtrl+R", L"Select the server and repository"},
        {20112, L"Co&nnect\tCtrl+N", L"Connect to the server"},
        {20113, L"&Disconnect\tCtrl+D", L"Disconnect from the server"},
        {20265, L"&Refresh\tF5", L"Refresh the active window"},
        {20295, L"&Back\tAlt+Left", L"Navigate to the previous window"},
        {20298, L"&Previous Perspective\tCtrl+Shift+Tab", L"Navigate to the previous perspective"},
        {20299, L"&Next Perspective\tCtrl+Tab", L"Navigate to the next perspective"},
        {20288, L"&My Tasks\tCtrl+1", L"Start Work"},
        {20294, L"&Administration\tCtrl+8", L"Administration"},
        {20262, L"&Show Small Images", L"Show the toolbar with small images"},
        {20264, L"Show &Log", L"Show/Hide the Log Window"},
        {20160, L"&Options\tCtrl+O", L"Launch the options dialog"},
        {20279, L"&User Guide\tF1", L"Launch the User Guide"},
        {20282, L"&Navigating the GUI", L"Open the 'Getting Started Guide' for navigating the GUI"},
        {5014, L"&About", L"Launch the about dialog"},
    };
    for (const TRow& row : rows)
    {
        wxMenuItem* item = bar->FindItem(row.id);
        // This must be an ASSERT: a missing item would be dereferenced in the next checks.
        ASSERT_NE(item, nullptr) << row.id;
        // The toolkit keeps no Tab accelerator in a menu label; the window catches those keys.
        const wxString text(row.text);
        // "&Next Perspective\tCtrl+Tab" is cut at the tab character and expected as "&Next
        // Perspective", while "&Back\tAlt+Left" holds no "+Tab" and is expected whole.
        const wxString expected = text.Contains(L"+Tab") ? text.BeforeFirst(L'\t') : text;
        EXPECT_EQ(item->GetItemLabel(), expected) << row.id;
        EXPECT_EQ(item->GetHelp(), row.help) << row.id;
    }
    // Every item of every menu is taken by a letter of its own, and so is every menu.
    std::vector<std::string> faults;
    // Keyed by the mnemonic letter of each menu title. emplace() reports false when the letter is
    // already there, so a second menu with the same letter fails the check below.
    std::map<wxUniChar, wxString> titles;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    {
        // The faults of all menus are gathered before the comparison, so one failing run lists
        // every clash. The prefix, such as "File > ", says which menu a fault belongs to.
        const std::vector<std::string> inner =
            MnemonicFaults(bar->GetMenu(i), bar->GetMenuLabelText(i).utf8_string() + " > ");
        faults.insert(faults.end(), inner.begin(), inner.end());
        EXPECT_TRUE(
            titles.emplace(VWX::MnemonicOf(bar->GetMenuLabel(i)), bar->GetMenuLabel(i)).second)
            << bar->GetMenuLabel(i);
    }
    EXPECT_EQ(faults, std::vector<std::string>());
    // With no saved toolbar size the small images are chosen, and exactly one of the two size
    // items carries the check.
    EXPECT_TRUE(bar->IsChecked(20262));
    EXPECT_FALSE(bar->IsChecked(20263));
    EXPECT_FALSE(bar->IsChecked(20264));
    EXPECT_EQ(m_pMain->GetStatusBar()->GetFieldsCount(), 11);
    // The split and the visibility of the log are separate states in the toolkit, so both are
    // checked.
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    EXPECT_FALSE(m_pMain->GetListLog()->IsShown());
    // Perspective commands have no creator and no usable repository.
    EXPECT_FALSE(Update(20294));
    EXPECT_FALSE(Update(20287));
    // Register Server is off as well: no registration step has been installed here. The test that
    // installs one finds the command enabled.
    EXPECT_FALSE(Update(20117));
    EXPECT_TRUE(Update(20122));
    SettleScreen();
    Screenshot(m_pMain, "frame_start");
}

TEST_F(FrameTest, LogPaneFollowsItsFlagAndItsPositionIsKept)
{
    // A fixed size leaves room for both panes, so the sash positions used below can be kept as
    // they are.
    m_pMain->SetSize(800, 600);
    Pump();
    m_pMain->ActivateLogView();
    ASSERT_TRUE(m_pMain->GetSplitter()->IsSplit());
    const int height = m_pMain->GetSplitter()->GetSize().GetHeight();
    // The sash is measured from the top of the splitter. With no stored position the log gets the
    // lowest 100 pixels, so a splitter 500 high would have its sash at 400.
    EXPECT_EQ(m_pMain->GetSplitter()->GetSashPosition(), height - 100);

    m_pMain->GetSplitter()->SetSashPosition(200, true);
    // The integer of the event carries the wanted state, and 0 means hide. Hiding the pane already
    // saves the sash position, before the window is closed.
    wxCommandEvent hide(wxEVT_MENU, VWX::FRAME_CMD_SHOW_LOG);
    hide.SetInt(0);
    m_pMain->ProcessEvent(hide);
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    EXPECT_EQ(Setting(L"Log Position"), L"200");

    m_pMain->ActivateLogView();
    // The kept 200 wins over the first-time rule of height minus 100.
    EXPECT_EQ(m_pMain->GetSplitter()->GetSashPosition(), 200);

    Command(VWX::FRAME_CMD_TB_LARGE);
    EXPECT_TRUE(m_pMain->GetMenuBar()->IsChecked(20263));
    EXPECT_FALSE(m_pMain->GetMenuBar()->IsChecked(20262));

    // Close() on a top-level window only schedules its deletion, so the pointer may stay valid for
    // a while. The weak reference becomes null when the window is really destroyed, and only then
    // are the application's frame and the settings checked.
    wxWeakRef<wxWindow> gone(m_pMain);
    EXPECT_TRUE(m_pMain->Close(false));
    PumpUntil([&] { return !gone; });
    EXPECT_EQ(wxGetApp().GetFrame(), nullptr);
    EXPECT_EQ(Setting(L"Show Log"), L"1");
    EXPECT_EQ(Setting(L"Log Position"), L"200");
    // The value 1 stands for the large images chosen above; a window closed with small images
    // stores 0.
    EXPECT_EQ(Setting(L"TB Size State"), L"1");
}

TEST_F(FrameTest, AVetoingPerspectiveKeepsTheWindowAndNothingIsWritten)
{
    // Five perspectives are made and asked in order of creation. The third refuses, so the
    // expected log ends at "p2 close", and p3 and p4 are not asked.
    CRecordingPsp* psps[5];
    for (int i = 0; i < 5; ++i)
        psps[i] = AddPsp(VWX::PSP_STREAMS, ("p" + std::to_string(i)).c_str());
    psps[2]->m_bVeto = true;
    m_pMain->SelectPerspective(CPerspectivePtr(psps[0]), false);
    EXPECT_FALSE(m_pMain->Close(false));
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"p0 close", "p1 close", "p2 close"}));
    // Only p0 was selected, so finding p2 active shows that the refusing perspective is brought to
    // the front, where the user can see what holds the window open.
    EXPECT_EQ(m_pMain->GetActivePerspective().GetPerspective(), psps[2]);
    // An empty text means that the key was never written: the settings are saved only after the
    // perspectives have agreed to close.
    EXPECT_EQ(Setting(L"Show Log"), L"");
    EXPECT_EQ(wxGetApp().GetFrame(), m_pMain);

    // The session end asks them too; a veto there keeps the window out of its closing state.
    m_aLog.clear();
    // A wxCloseEvent accepts a veto only when SetCanVeto(true) was called, and GetVeto() reports
    // one only then. Without it the refusal of p2 would be lost.
    wxCloseEvent query(wxEVT_QUERY_END_SESSION);
    query.SetCanVeto(true);
    m_pMain->OnQueryEndSession(query);
    EXPECT_TRUE(query.GetVeto());
    EXPECT_FALSE(m_pMain->IsClosing());

    psps[2]->m_bVeto = false;
    wxCloseEvent allowed(wxEVT_QUERY_END_SESSION);
    allowed.SetCanVeto(true);
    m_pMain->OnQueryEndSession(allowed);
    // Once the session end was allowed the window counts as closing. The forced Close(true) below
    // then neither asks the perspectives a second time nor writes settings, which is why the log
    // stays empty and "Show Log" is still missing.
    EXPECT_TRUE(m_pMain->IsClosing());
    m_aLog.clear();
    wxWeakRef<wxWindow> gone(m_pMain);
    m_pMain->Close(true);
    PumpUntil([&] { return !gone; });
    EXPECT_TRUE(m_aLog.empty());
    EXPECT_EQ(Setting(L"Show Log"), L"");
}

TEST_F(FrameTest, CommandsGoToThePanelChainThenTheActivePerspective)
{
    // Without a perspective an unanswered update disables its item.
    EXPECT_FALSE(Update(VWX::FRAME_CMD_BACK));
    // Nobody took the command, so ProcessEvent reports false; the same command returns true once a
    // perspective is selected.
    EXPECT_FALSE(Command(VWX::FRAME_CMD_BACK));

    // The handler skips the event, so routing goes on to the perspective after it has been noted.
    // It is bound for wxEVT_MENU only, so the update request leaves no "panel" line.
    m_pMain->GetMainPanel()->Bind(wxEVT_MENU,
                                  [this](wxCommandEvent& event)
                                  {
                                      m_aLog.push_back("panel " + std::to_string(event.GetId()));
                                      event.Skip();
                                  });
    CRecordingPsp* psp = AddPsp(VWX::PSP_STREAMS, "psp");
    m_pMain->SelectPerspective(CPerspectivePtr(psp), false);
    EXPECT_TRUE(Command(VWX::FRAME_CMD_BACK));
    EXPECT_TRUE(Update(VWX::FRAME_CMD_BACK));
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"panel 20295", "psp cmd 20295", "psp ui 20295"}));

    // The window's own commands stop in its table; ids outside the range never reach the
    // perspective.
    m_aLog.clear();
    // The update is answered by the window itself, so no "psp ui" line appears. The show-log
    // command does pass through the panel first, which gives the one expected line, "panel 20264",
    // and then ends at the window.
    EXPECT_TRUE(Update(VWX::FRAME_CMD_REFRESH));
    EXPECT_TRUE(Command(VWX::FRAME_CMD_SHOW_LOG));
    Update(wxID_EXIT);
    Update(19999);
    // For an id outside the range even the panel is passed over, as no "panel 19999" line is
    // expected.
    Command(19999);
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"panel 20264"}));
}

TEST_F(FrameTest, APopupMenusCommandsGoFirstToItsWindow)
{
    CRecordingPsp* psp = AddPsp(VWX::PSP_STREAMS, "psp");
    m_pMain->SelectPerspective(CPerspectivePtr(psp), false);
    // The owner is a child of the perspective, and its handler does not skip the event. The
    // command therefore ends here, and neither "panel" nor "psp cmd" is recorded while the menu is
    // up.
    auto* owner = new wxWindow(psp, wxID_ANY);
    owner->Bind(wxEVT_MENU, [this](wxCommandEvent& event)
                { m_aLog.push_back("owner " + std::to_string(event.GetId())); });
    m_pMain->GetMainPanel()->Bind(wxEVT_MENU,
                                  [this](wxCommandEvent& event)
                                  {
                                      m_aLog.push_back("panel");
                                      event.Skip();
                                  });
    m_pMain->Raise();
    m_pMain->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == m_pMain; }, 100);
    const wxRect area = m_pMain->GetScreenRect();
    wxUIActionSimulator().MouseMove(area.x + 80, area.y + 80);
    Pump();
    VWX::CCommonMenu menu(owner, false, false, true);
    bool handled = false;
    // PopupMenu() does not return until the menu is dismissed, so the command has to be sent from
    // a callback that runs inside the menu's own event loop. The Escape key then closes the menu;
    // without it the test would hang. The captured locals are still alive, since the call has not
    // returned.
    wxTheApp->CallAfter(
        [&]
        {
            handled = Command(VWX::FRAME_CMD_BACK);
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    EXPECT_TRUE(static_cast<VWX::CFrameBase*>(m_pMain)->PopupMenu(menu));
    EXPECT_TRUE(handled);
    // The menu's own update requests went the same way (the owner answers none of them).
    m_aLog.erase(std::remove_if(m_aLog.begin(), m_aLog.end(),
                                [](const std::string& line)
                                { return line.rfind("psp ui", 0) == 0; }),
                 m_aLog.end());
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"owner 20295"}));
    // With the menu gone its owner gets no more precedence: the same command takes the usual path
    // through the panel to the active perspective.
    m_aLog.clear();
    EXPECT_TRUE(Command(VWX::FRAME_CMD_BACK));
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"panel", "psp cmd 20295"}));
}

TEST_F(FrameTest, APopupMenuWithNoFocusedWindowShowsOverTheMainWindow)
{
    CRecordingPsp* psp = AddPsp(VWX::PSP_STREAMS, "psp");
    m_pMain->SelectPerspective(CPerspectivePtr(psp), false);
    // The focused window goes away: nothing has the focus.
    auto* field = new wxTextCtrl(psp, wxID_ANY);
    m_pMain->Raise();
    field->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == field; }, 100);
    // The text field is deleted directly, not with Destroy(), so that it is gone at once while it
    // holds the focus.
    delete field;
    Pump();
    // This is the precondition of the test; if another window had taken the focus, the case would
    // not be covered at all.
    ASSERT_EQ(wxWindow::FindFocus(), nullptr);
    VWX::CCommonMenu menu(psp, false, false, true);
    bool shown = false;
    // This callback runs while PopupMenu() is waiting, so shown turns true only if the menu really
    // came up and handled events. The Escape key ends that wait.
    wxTheApp->CallAfter(
        [&]
        {
            shown = true;
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    EXPECT_TRUE(static_cast<VWX::CFrameBase*>(m_pMain)->PopupMenu(menu));
    EXPECT_TRUE(shown);
}

TEST_F(FrameTest, PreviousAndNextCycleThisRepositorysPanelPerspectives)
{
    CRecordingPsp* first = AddPsp(VWX::PSP_STREAMS, "a");
    m_pMain->SelectPerspective(CPerspectivePtr(first), false);
    // With a single perspective there is nothing to cycle to, so the command is disabled.
    EXPECT_FALSE(Update(VWX::FRAME_CMD_NEXT_PSP));
    CRecordingPsp* second = AddPsp(VWX::PSP_ADMIN, "b");
    // A floating frame is a perspective too, but never one of the panel's.
    auto* floating = new VWX::CFloatingFrame(false);
    // A second perspective on the panel is enough to enable cycling, even before it has been
    // selected.
    EXPECT_TRUE(Update(VWX::FRAME_CMD_NEXT_PSP));
    m_pMain->SelectPerspective(CPerspectivePtr(second), false);
    // The active one is b, the last on the panel, so Next wraps round to a, and Previous from a
    // wraps back to b. Were the floating frame counted, it would turn up in one of these steps.
    Command(VWX::FRAME_CMD_NEXT_PSP);
    EXPECT_EQ(m_pMain->GetActivePerspective().GetPerspective(), first);
    Command(VWX::FRAME_CMD_PREV_PSP);
    EXPECT_EQ(m_pMain->GetActivePerspective().GetPerspective(), second);
    // Selecting a perspective hides the one before it, so just one of the two is visible.
    EXPECT_TRUE(second->IsShown());
    EXPECT_FALSE(first->IsShown());
    floating->Destroy();
}

TEST_F(FrameTest, RestoresAdministrationThenMyWorkspacesFromTheirCreators)
{
    std::vector<VWX::TPspType> made;
    // At this point only this type has a creator, so it is the one made when the cancelled
    // selection leaves no repository.
    RecordCreations(VWX::PSP_MY_WORKSPACES, made, "made");
    m_pMain->SelectRepository(false, nullptr); // no selection step: cancelled, context empty
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], VWX::PSP_MY_WORKSPACES);

    // The same vector is used again, so the size of 2 expected below means one creation of each
    // type.
    RecordCreations(VWX::PSP_ADMIN, made, "made");
    EXPECT_TRUE(Update(VWX::FRAME_CMD_PSP_ADMIN));
    Command(VWX::FRAME_CMD_PSP_ADMIN);
    Command(VWX::FRAME_CMD_PSP_ADMIN); // the one Administration perspective is reused
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_ADMIN);
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");

    // A perspective closed with deletion goes at idle, not inside the call.
    VWX::CPerspective* admin = m_pMain->GetActivePerspective().GetPerspective();
    // The weak reference follows the wxWidgets window, since admin itself dangles after the idle
    // deletion.
    wxWeakRef<wxWindow> window(admin->GetWxWnd());
    m_pMain->UnregisterPerspective(CPerspectivePtr(admin), true);
    EXPECT_TRUE(window);
    // The window is still alive and only counted as waiting for deletion. The events pumped next
    // destroy it, and the remaining perspective moves to the front.
    EXPECT_EQ(m_pMain->GetPerspectivesToDeleteCount(), 1);
    PumpUntil([&] { return !window; });
    EXPECT_FALSE(window);
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_MY_WORKSPACES);
}

// A floating frame made after messages were logged shows their counts at once.
TEST_F(FrameTest, AFloatingFrameMadeAfterMessagesShowsTheirCounts)
{
    m_pMain->DisplayWarningMsg(L"before the frame");
    m_pMain->DisplayErrorMsg(L"also before", false);
    auto* main = static_cast<VWX::CDiffStatusbar*>(m_pMain->GetStatusBar());
    // Waiting until the main bar shows the error makes sure that the count notices have been
    // delivered before the floating frame exists. The frame can then not have heard them itself
    // and must fetch the counts when it is made.
    ASSERT_TRUE(
        PumpUntil([&] { return main->GetLogCountText(VWX::CDiffStatusbar::LOG_ERROR) == L"1"; }));
    auto* floating = new VWX::CFloatingFrame(false);
    // Wide enough for the bar's fixed fields, where the counts show.
    floating->SetSize(900, 240);
    floating->Show();
    auto* bar = static_cast<VWX::CDiffStatusbar*>(floating->GetStatusBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(
        PumpUntil([&] { return bar->GetLogCountText(VWX::CDiffStatusbar::LOG_ERROR) == L"1"; }));
    EXPECT_EQ(bar->GetLogCountText(VWX::CDiffStatusbar::LOG_WARNING), L"1");
    SettleScreen();
    Screenshot(floating, "floating_log_counts");
    wxWeakRef<wxWindow> gone(floating);
    EXPECT_TRUE(floating->Close(false));
    PumpUntil([&] { return !gone; });
}

TEST_F(FrameTest, MessagesGoToTheLogWhichShowsForAllButInformation)
{
    CListLog* log = m_pMain->GetListLog();
    m_pMain->DisplayInfoMsg(L"plain");
    Pump();
    EXPECT_EQ(log->GetItemCount(), 1);
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    // The percent signs check that the text is taken literally and is never used as a printf
    // format, in which %s and %n would read arguments that were not passed.
    m_pMain->DisplayWarningMsg(L"100% of %s %n");
    // The worker is joined before any event is pumped, so its call must not wait for the main
    // thread. Its line is sure to be in the list only after the pumping below.
    std::thread worker([this] { m_pMain->DisplayErrorMsg(L"from a worker", false); });
    worker.join();
    PumpUntil([&] { return log->GetItemCount() == 3; });
    ASSERT_EQ(log->GetItemCount(), 3);
    EXPECT_TRUE(m_pMain->GetSplitter()->IsSplit());
    // Each entry has a prefix before " - ", so only the end of the text is compared.
    EXPECT_TRUE(log->GetItemText(1).EndsWith(L" - 100% of %s %n"));
    EXPECT_TRUE(log->GetItemText(2).EndsWith(L" - from a worker"));
    EXPECT_EQ(log->GetInfoCount(), 1);
    EXPECT_EQ(log->GetWarningCount(), 1);
    EXPECT_EQ(log->GetErrorCount(), 1);
    wxListItem item;
    item.SetId(2);
    item.SetMask(wxLIST_MASK_IMAGE);
    log->GetItem(item);
    EXPECT_EQ(item.GetImage(), CListLog::IMAGE_ERROR);
    auto* bar = static_cast<VWX::CDiffStatusbar*>(m_pMain->GetStatusBar());
    PumpUntil([&] { return bar->GetLogCountText(VWX::CDiffStatusbar::LOG_ERROR) == L"1"; });
    EXPECT_EQ(bar->GetLogCountText(VWX::CDiffStatusbar::LOG_WARNING), L"1");
    EXPECT_EQ(bar->GetLogCountText(VWX::CDiffStatusbar::LOG_INFO), L"1");
    EXPECT_EQ(bar->GetStatusText(6), L"1") << "errors are counted in field 6";
    SettleScreen();
    Screenshot(m_pMain, "frame_log");

    // A click on any of the bar's icons, the progress icon included, shows the log again.
    VWX::CProgressChangeEvent busy(0, 10);
    // Progress is started first so that the progress icon is clicked in its busy state; the event
    // with -1, -1 after the loop ends it again.
    bar->GetEventHandler()->ProcessEvent(busy);
    for (wxWindow* icon : {static_cast<wxWindow*>(bar->GetLogIcon(VWX::CDiffStatusbar::LOG_ERROR)),
                           static_cast<wxWindow*>(bar->GetLogIcon(VWX::CDiffStatusbar::LOG_INFO)),
                           static_cast<wxWindow*>(bar->GetProgressIcon())})
    {
        ASSERT_NE(icon, nullptr);
        // The pane is closed before each click, so every icon has to open it by itself and not
        // profit from the one before.
        m_pMain->GetSplitter()->Unsplit();
        ASSERT_FALSE(m_pMain->GetSplitter()->IsSplit());
        // The mouse event is given directly to the icon's handler, so the result does not depend
        // on where the pointer stands or on which window is on top.
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(icon);
        icon->GetEventHandler()->ProcessEvent(up);
        EXPECT_TRUE(m_pMain->GetSplitter()->IsSplit());
    }
    VWX::CProgressChangeEvent ended(-1, -1);
    bar->GetEventHandler()->ProcessEvent(ended);

    // Saved to a file, one quoted line per log line; a file that cannot be written is a
    // warning and leaves the lines as they were.
    const wxString saved = wxGetHomeDir() + L"/log.csv";
    ASSERT_TRUE(log->SaveToFile(VCM::CString(saved)));
    wxTextFile file(saved);
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.GetLineCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(file[i].StartsWith(L"\"")) << file[i];
        EXPECT_TRUE(file[i].EndsWith(L"\"")) << file[i];
    }
    EXPECT_TRUE(file[1].Contains(L"100% of %s %n")) << file[1];
    EXPECT_FALSE(log->SaveToFile(VCM::CString(wxGetHomeDir() + L"/missing/log.csv")));
    PumpUntil([&] { return log->GetWarningCount() == 2; });
    EXPECT_EQ(log->GetWarningCount(), 2);
    EXPECT_TRUE(log->GetItemText(1).EndsWith(L" - 100% of %s %n"));

    // The list keeps its newest lines; the counts keep counting. The status bar hears of a
    // burst once, with the counts at its end (a notice per line held the window for minutes).
    Pump();
    // The counting starts after a Pump(), so notices still pending from the lines above are not
    // taken for part of the burst.
    int notices = 0;
    int lastInfo = -1;
    auto count = [&](VWX::CLogStatusEvent& event)
    {
        ++notices;
        lastInfo = event.m_nInfo;
        // Skipping lets the status bar's own handler run too; without it the bar would not get the
        // new counts that are checked below.
        event.Skip();
    };
    bar->Bind(VWX::wxEVT_LOGSTATUS, count);
    log->Freeze();
    for (int i = 0; i < 10005; ++i)
        log->LogInfo(wxString::Format(L"line %d", i + 1).wc_str());
    log->Thaw();
    Pump();
    // The handler captures locals of this test and must not stay bound to the bar, which outlives
    // them.
    bar->Unbind(VWX::wxEVT_LOGSTATUS, count);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(lastInfo, 10006);
    EXPECT_EQ(bar->GetLogCountText(VWX::CDiffStatusbar::LOG_INFO), L"10006");
    EXPECT_EQ(log->GetItemCount(), CListLog::MAX_LINES);
    EXPECT_TRUE(log->GetItemText(0).EndsWith(L" - line 6"));
    EXPECT_EQ(log->GetInfoCount(), 10006);
    EXPECT_EQ(log->GetWarningCount(), 2);
    // Clear() must take away the lines and set the counts to zero but leave the column alone, so
    // the width is noted beforehand.
    const int width = log->GetColumnWidth(0);
    log->Clear();
    EXPECT_EQ(log->GetItemCount(), 0);
    EXPECT_EQ(log->GetInfoCount(), 0);
    EXPECT_EQ(log->GetColumnWidth(0), width);
}

// While a long task holds the log pane back, its messages are written but the pane stays
// closed; it opens once the last holder lets go, and only when something was written.
TEST_F(FrameTest, AHeldLogPaneOpensOnlyWhenTheLastHolderLetsGo)
{
    // SetDisplayLogWindow(false) takes a hold and SetDisplayLogWindow(true) gives one back. The
    // holds are counted, not kept as a flag, so nested long tasks do not open the pane under each
    // other.
    CListLog* log = m_pMain->GetListLog();
    ASSERT_FALSE(m_pMain->GetSplitter()->IsSplit());
    // Held and let go with nothing written: the pane stays closed.
    m_pMain->SetDisplayLogWindow(false);
    m_pMain->SetDisplayLogWindow(true);
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    // Two holders: an error written meanwhile shows only after both let go.
    m_pMain->SetDisplayLogWindow(false);
    m_pMain->SetDisplayLogWindow(false);
    m_pMain->DisplayErrorMsg(L"while updating", false);
    // The message itself is written while the pane is held; only the opening is put off.
    PumpUntil([&] { return log->GetItemCount() == 1; });
    EXPECT_EQ(log->GetItemCount(), 1);
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    // The count goes from 2 to 1 here, so the pane is still held. The next call brings it to 0,
    // and the pane opens because the error was written in the meantime.
    m_pMain->SetDisplayLogWindow(true);
    EXPECT_TRUE(m_pMain->IsLogWindowHeld());
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    m_pMain->SetDisplayLogWindow(true);
    EXPECT_FALSE(m_pMain->IsLogWindowHeld());
    EXPECT_TRUE(m_pMain->GetSplitter()->IsSplit());
    // An extra let-go does not count below nothing: the next hold still holds.
    m_pMain->SetDisplayLogWindow(true);
    EXPECT_FALSE(m_pMain->IsLogWindowHeld());
    m_pMain->SetDisplayLogWindow(false);
    EXPECT_TRUE(m_pMain->IsLogWindowHeld());
    m_pMain->SetDisplayLogWindow(true);
}

TEST_F(FrameTest, AModalErrorShowsABoxAndNotTheLog)
{
    // The hook answers every dialog with OK, so no modal loop waits for a user, and it records
    // what was shown. It has to exist before the message is sent.
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    m_pMain->DisplayErrorMsg(L"broken 50%", true);
    PumpUntil([&] { return !hook.m_aShown.empty(); });
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    // A modal error goes to the box in place of the log, so no line is added.
    EXPECT_EQ(m_pMain->GetListLog()->GetItemCount(), 0);
}

TEST_F(FrameTest, AWorkersProgressThroughItsProxyReachesTheDialogAtTheWindow)
{
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                           L"", L"", false, false, false);
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> proxy(
        new VRM::CConnectionProxyGUI(entry, false));
    // The proxy needs its window before the worker starts, since that is where its progress
    // reports are sent.
    proxy->SetFrame(m_pMain);
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
    // The main thread sits in join() while the worker reports, so the proxy's calls must return
    // without waiting for the main thread, or both would block each other.
    std::thread(
        [&proxy]
        {
            proxy->OnMultiProgressBegin(L"Updating", 1);
            proxy->OnProgressBegin(L"Fetching files", 10, true, true);
        })
        .join();
    // The reports are only queued so far: the dialog belongs to the main thread and comes up when
    // that thread pumps its events.
    EXPECT_FALSE(dialog->IsShown());
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShown(); }));
    EXPECT_EQ(dialog->GetTitleText()->GetLabel(), L"Updating");
    EXPECT_EQ(dialog->GetStepMessage()->GetLabel(), L"Fetching files");
    SettleScreen();
    Screenshot(dialog, "frame_progress");
    std::thread(
        [&proxy]
        {
            proxy->OnProgressEnd();
            proxy->OnMultiProgressEnd();
        })
        .join();
    EXPECT_TRUE(PumpUntil([dialog] { return !dialog->IsShown(); }));
    // Each begin that raised the wait count must have been matched by an end; a leftover would
    // keep the idle queues from being worked off.
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    proxy->DoClosedown();
}

TEST_F(FrameTest, RefreshRequestsFoldIntoTheQueues)
{
    CTestNodeFactory factory;
    CTestNode* a = factory.Make(L"A");
    CTestNode* b = factory.Make(L"B");
    CTestNode* c = factory.Make(L"C");
    // The scripts build the chain A, B, C, one child each. The two refreshes are needed to bring
    // the children in, and the ASSERT checks that C is found below A before folding is tested.
    a->m_aScript = {b};
    b->m_aScript = {c};
    a->Refresh(0, true, false);
    b->Refresh(0, true, false);
    ASSERT_TRUE(c->IsChildOf(CNodePtr(a), 999999));
    using Ids = VCM::CArray<unsigned int>;
    auto ids = [](std::initializer_list<CTestNode*> nodes)
    {
        Ids result;
        for (CTestNode* node : nodes)
            result.Add(node->GetID());
        return result;
    };
    // One row holds the requests in their order and the ids expected afterwards in the plain and
    // in the recursive queue.
    struct TCase
    {
        std::vector<std::pair<CTestNode*, bool>> requests;
        Ids plain;
        Ids subtree;
    };
    // A recursive request covers everything below its node. A then C leaves only A, C then A
    // replaces C by A, and a plain C is dropped once A is queued recursively. B asked twice is
    // queued once, and B asked plain and then recursive moves to the recursive queue.
    const TCase cases[] = {
        {{{a, true}, {c, false}}, Ids(), ids({a})},  {{{c, true}, {a, true}}, Ids(), ids({a})},
        {{{b, false}, {b, false}}, ids({b}), Ids()}, {{{b, false}, {b, true}}, Ids(), ids({b})},
        {{{c, false}, {a, true}}, Ids(), ids({a})},
    };
    for (const TCase& test : cases)
    {
        for (const auto& [node, recursive] : test.requests)
            m_pMain->SetNodeNeedsRefresh(CNodePtr(node), recursive);
        EXPECT_EQ(m_pMain->GetRefreshQueue(), test.plain);
        EXPECT_EQ(m_pMain->GetRecursiveRefreshQueue(), test.subtree);
        Pump();
        // One pump works off both queues, which also gives the next row an empty start.
        EXPECT_EQ(m_pMain->GetRefreshQueue().GetSize(), 0);
        EXPECT_EQ(m_pMain->GetRecursiveRefreshQueue().GetSize(), 0);
    }

    // A wait keeps the queues but still applies a connection-status report.
    wxGetApp().IncrementWaitCount();
    // With the wait count above 0 the idle pass leaves this request queued, while the status
    // report goes through at once. After the count is lowered again the next pass refreshes the
    // node.
    m_pMain->SetNodeNeedsRefresh(CNodePtr(b), false);
    const int updates = m_pMain->GetConnectionStatusUpdates();
    m_pMain->NtfConnectionStatus();
    Pump();
    EXPECT_EQ(m_pMain->GetRefreshQueue(), ids({b}));
    EXPECT_EQ(m_pMain->GetConnectionStatusUpdates(), updates + 1);
    wxGetApp().DecrementWaitCount();
    Pump();
    EXPECT_EQ(m_pMain->GetRefreshQueue().GetSize(), 0);

    // While a modal dialog is up a request refreshes at once and queues nothing.
    auto* dialog = new wxDialog(m_pMain, wxID_ANY, L"Modal");
    m_pMain->RunModalDialog(dialog);
    // The production count rises inside the SetNodeNeedsRefresh() call itself, with no pumping in
    // between, which shows that the refresh was immediate.
    const int productions = b->m_nProductions;
    m_pMain->SetNodeNeedsRefresh(CNodePtr(b), false);
    EXPECT_EQ(b->m_nProductions, productions + 1);
    EXPECT_EQ(m_pMain->GetRefreshQueue().GetSize(), 0);
    m_pMain->EndModalDialog();
    dialog->Destroy();

    // A node deleted while queued leaves the queue with it.
    m_pMain->SetNodeNeedsRefresh(CNodePtr(c), false);
    // Nothing is pumped after the removal, so the queue must drop the id during the call;
    // otherwise the idle pass would look for a node that is gone.
    factory.RemoveNode(c);
    EXPECT_EQ(m_pMain->GetRefreshQueue().GetSize(), 0);
}

// A node whose dirty mark fails, or counts.
class CDirtyNode : public CTestNode
{
public:
    CDirtyNode(CTestNodeFactory* factory, bool fail) : CTestNode(factory, L"Dirty"), m_bFail(fail)
    {
    }
    // The failing node throws before it counts or marks anything. The other counts first and then
    // passes the call on, so the base class still does its normal marking.
    void SetDirty(bool deep) override
    {
        if (m_bFail)
            throw ETestProducer();
        ++m_nMarked;
        CTestNode::SetDirty(deep);
    }
    bool m_bFail;
    int m_nMarked = 0;
};

TEST_F(FrameTest, AFailingIdleDutyIsReportedEachTimeAndTheOthersStillRun)
{
    CTestNodeFactory factory;
    auto bad = std::make_unique<CDirtyNode>(&factory, true);
    auto good = std::make_unique<CDirtyNode>(&factory, false);
    CListLog* log = m_pMain->GetListLog();
    // Two rounds show that a repeated failure is reported again and not suppressed after the first
    // time.
    for (int round = 0; round < 2; ++round)
    {
        // The failing node is queued first. If its exception ended the whole pass, the good node
        // behind it would not be marked.
        m_pMain->SetNodePendingDirty(CNodePtr(bad.get()));
        m_pMain->SetNodePendingDirty(CNodePtr(good.get()));
        PumpUntil([&]
                  { return log->GetErrorCount() == round + 1 && good->m_nMarked == round + 1; });
        EXPECT_EQ(good->m_nMarked, round + 1) << round;
        EXPECT_EQ(log->GetErrorCount(), round + 1) << round;
        // The failing node leaves the queue too, so one failure is not tried again on every idle
        // pass.
        EXPECT_EQ(m_pMain->GetDirtyQueue().GetSize(), 0) << round;
    }
    // For idle work the exception text stands in quotes, unlike the report for a throwing command
    // handler.
    EXPECT_TRUE(log->GetItemText(0).EndsWith(L"Unhandled exception - 'server went away'"))
        << log->GetItemText(0).utf8_string();
}

// A perspective whose command handler throws while its flag is up.
class CThrowingPsp : public CRecordingPsp
{
public:
    using CRecordingPsp::CRecordingPsp;
    // The exception is thrown before the base class records anything, so a failed command leaves
    // no line in the log.
    bool HandleCmd(int id) override
    {
        if (m_bThrow)
            throw ETestProducer();
        return CRecordingPsp::HandleCmd(id);
    }
    bool m_bThrow = true;
};

TEST_F(FrameTest, APerspectiveCommandThatThrowsIsReportedOnceAndRoutingGoesOn)
{
    auto* psp = new CThrowingPsp(m_pMain->GetMainPanel(), VWX::PSP_STREAMS, &m_aLog, "psp");
    m_pMain->SelectPerspective(CPerspectivePtr(psp), false);
    CListLog* log = m_pMain->GetListLog();
    // The command still counts as handled although its handler threw: the exception is caught on
    // the way and does not reach the caller.
    EXPECT_TRUE(Command(20295));
    ASSERT_TRUE(PumpUntil([&] { return log->GetErrorCount() == 1; }));
    EXPECT_TRUE(log->GetItemText(0).EndsWith(L"Unhandled exception - server went away"))
        << log->GetItemText(0).utf8_string();
    // The next command and update still reach the perspective.
    psp->m_bThrow = false;
    EXPECT_TRUE(Command(20295));
    EXPECT_TRUE(Update(20295));
    // Only the second command and the update are here, because the first one threw before it was
    // recorded.
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"psp cmd 20295", "psp ui 20295"}));
    Pump();
    EXPECT_EQ(log->GetErrorCount(), 1);
}

TEST_F(FrameTest, StatusReportsFoldIntoOneUpdateAndTheTitleStaysTheProducts)
{
    Pump();
    // The count is read after a Pump(), so an update left over from start-up cannot be mistaken
    // for the one caused here.
    const int before = m_pMain->GetConnectionStatusUpdates();
    // Five reports from this thread and five from the worker are pending when the events are
    // pumped, and together they must cause one update: before + 1, not before + 10.
    for (int i = 0; i < 5; ++i)
        m_pMain->NtfConnectionStatus();
    std::thread worker(
        [this]
        {
            for (int i = 0; i < 5; ++i)
                m_pMain->NtfConnectionStatus();
        });
    worker.join();
    Pump();
    EXPECT_EQ(m_pMain->GetConnectionStatusUpdates(), before + 1);
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
    m_pMain->SetTARNIXTitle(L"Main");
    // The given text goes in front of the product name, so "Main" gives "Main - Tarnix".
    EXPECT_EQ(m_pMain->GetTitle(), L"Main - Tarnix");

    m_pMain->SetTARNIXStatusText(VCM::CString(L"Connecting"));
    Pump();
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), L"Connecting");

    // A list's count goes with its list: a list that counts nothing (a history) shown after it
    // takes it away, also one still waiting for the idle pass; a message stays.
    struct TStep
    {
        const wchar_t* m_pszText;
        bool m_bOfList;
        const wchar_t* m_pszShown;
    };
    // An empty list text takes away only what a list has written. In row 2 it removes "2 Folders 1
    // Files", but in row 5 the field holds the message "Connected", which came by the other call
    // and stays.
    const TStep steps[] = {
        {L"2 Folders 1 Files", true, L"2 Folders 1 Files"},
        {L"", true, L""},
        {L"3 Bug", true, L"3 Bug"},
        {L"Connected", false, L"Connected"},
        {L"", true, L"Connected"},
    };
    for (const TStep& step : steps)
    {
        if (step.m_bOfList)
            m_pMain->SetListStatusText(VCM::CString(step.m_pszText));
        else
            m_pMain->SetTARNIXStatusText(VCM::CString(step.m_pszText));
        Pump();
        EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), step.m_pszShown) << step.m_pszText;
    }
    // Both calls come before the pump, so the count is withdrawn while it is still waiting. It
    // never reaches the bar, and the earlier message is left standing.
    m_pMain->SetListStatusText(VCM::CString(L"1 Folders 1 Files"));
    m_pMain->SetListStatusText(VCM::CString());
    Pump();
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), L"Connected");
}

// A perspective with a windows menu.
class CMenuPsp : public wxPanel, public VWX::CPerspective
{
public:
    // The windows menu flag given to the base class marks this perspective as one that fills a
    // menu of its own. The log is borrowed from the fixture.
    CMenuPsp(wxWindow* parent, std::vector<std::string>* log)
        : wxPanel(parent, wxID_ANY), VWX::CPerspective(VWX::PSP_STREAMS, L"Menu", VWX::IMAGE_NONE,
                                                       VWX::PSP_FLAG_WINDOWS_MENU),
          m_pLog(log)
    {
    }
    using VWX::CPerspective::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    // An empty node means that the perspective belongs to no repository.
    VWX::CReposNodePtr GetReposNode() override { return VWX::CReposNodePtr(); }
    // The title is an output: the text set here becomes the label of the menu in the bar.
    void PopulateWindowsMenu(wxMenu* menu, VCM::CString& title) override
    {
        menu->Append(VWX::FRAME_CMD_PSP_MENU_FIRST, L"First window");
        title = L"Workspace";
    }
    void ProcessWindowsMenu(int id) override { m_pLog->push_back("menu " + std::to_string(id)); }
    std::vector<std::string>* m_pLog;
};

TEST_F(FrameTest, AWindowsMenuComesBeforeHelpWhileItsPerspectiveIsInFront)
{
    auto* withMenu = new CMenuPsp(m_pMain->GetMainPanel(), &m_aLog);
    CRecordingPsp* plain = AddPsp(VWX::PSP_STREAMS, "plain");
    m_pMain->SelectPerspective(CPerspectivePtr(withMenu), false);
    wxMenuBar* bar = m_pMain->GetMenuBar();
    // The bar has File, View, Workspace and Help, in that order: the extra menu goes in at index 2
    // and pushes Help to 3. Bringing a perspective without such a menu to the front removes it and
    // restores the three.
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabel(2), L"Workspace");
    EXPECT_EQ(bar->GetMenuLabel(3), L"&Help");
    EXPECT_TRUE(Command(VWX::FRAME_CMD_PSP_MENU_FIRST));
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"menu 20272"}));
    m_pMain->SelectPerspective(CPerspectivePtr(plain), false);
    EXPECT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->FindMenu(L"Workspace"), wxNOT_FOUND);
}

TEST_F(FrameTest, InputIsSwallowedWhileAWaitProcessesEvents)
{
    // The event is queued, not processed directly, because only events handled during the yield
    // are subject to the swallowing. Its integer is 0, so if it got through it would be a request
    // to hide the log.
    m_pMain->GetEventHandler()->AddPendingEvent(
        wxCommandEvent(wxEVT_MENU, VWX::FRAME_CMD_SHOW_LOG));
    m_pMain->DisplayNtfMsg(L"still arrives");
    wxGetApp().YieldForProcessEvents();
    // Notifications are not user input, so the message queued after the command is still delivered
    // during the wait.
    EXPECT_EQ(m_pMain->GetListLog()->GetItemCount(), 1);
    // The notification showed the log; the swallowed command did not hide it again.
    EXPECT_TRUE(m_pMain->IsLogShown());
    EXPECT_TRUE(m_pMain->GetSplitter()->IsSplit());
}

TEST_F(FrameTest, AShrunkWindowKeepsTheLogPanesShare)
{
    m_pMain->SetSize(1200, 1000);
    Pump();
    m_pMain->ActivateLogView();
    Pump();
    const int tall = m_pMain->GetSplitter()->GetClientSize().GetHeight();
    // SetSashPosition() sends no changed event by itself, so the one that a user's drag would
    // cause is sent by hand below. The window learns from it which share to keep.
    m_pMain->GetSplitter()->SetSashPosition(tall * 2 / 3, true);
    wxSplitterEvent moved(wxEVT_SPLITTER_SASH_POS_CHANGED, m_pMain->GetSplitter());
    moved.SetSashPosition(tall * 2 / 3);
    m_pMain->GetSplitter()->ProcessWindowEvent(moved);
    Pump();
    // The share is the log's part of the height. With a height of 900 the sash is at 600 and the
    // share is about 0.33; after shrinking to 500 the log should have about 167 pixels, with a
    // tolerance of 0.05.
    const double share =
        1.0 - static_cast<double>(m_pMain->GetSplitter()->GetSashPosition()) / tall;
    m_pMain->SetSize(800, 600);
    // A resize may be carried out later by the window system, so the test waits for the smaller
    // splitter before it measures.
    ASSERT_TRUE(PumpUntil([this, tall]()
                          { return m_pMain->GetSplitter()->GetClientSize().GetHeight() < tall; }));
    Pump();
    const int small = m_pMain->GetSplitter()->GetClientSize().GetHeight();
    const int log = small - m_pMain->GetSplitter()->GetSashPosition();
    EXPECT_NEAR(static_cast<double>(log) / small, share, 0.05);
    EXPECT_GT(log, 60);
    SettleScreen();
    Screenshot(m_pMain, "frame-800x600-log");
}

TEST_F(FrameTest, KeysReachTheirCommands)
{
    std::vector<VWX::TPspType> made;
    RecordCreations(VWX::PSP_ADMIN, made, "admin");
    CRecordingPsp* first = AddPsp(VWX::PSP_STREAMS, "first");
    m_pMain->SelectPerspective(CPerspectivePtr(first), false);
    m_pMain->Raise();
    m_pMain->GetMainPanel()->SetFocus();
    // The creator for Administration was only just registered, so the menu items are updated
    // first: a disabled item would not react to its shortcut.
    m_pMain->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Pump();
    wxUIActionSimulator input;
    input.Char('8', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !made.empty(); }));
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_ADMIN);
    // Showing the new perspective may have moved the focus, so it is put back on the panel before
    // Ctrl+Tab. That key comes through the window, as the menu label has no such accelerator.
    m_pMain->GetMainPanel()->SetFocus();
    input.Char(WXK_TAB, wxMOD_CONTROL);
    EXPECT_TRUE(
        PumpUntil([&] { return m_pMain->GetActivePerspective().GetPerspective() == first; }));
}

TEST_F(FrameTest, RegisteringRunsTheSelectionEvenWhenCancelled)
{
    std::vector<std::string> steps;
    // Returning false stands for a cancelled registration. The note about the parent shows whether
    // the step was given a window to stand over. The steps vector must outlive both installed
    // functions, which refer to it.
    VWX::Services().Get<VWX::CFrameSteps>().m_fRegisterServer =
        [&steps](wxWindow* parent, unsigned int&)
    {
        steps.push_back(parent ? "register over a window" : "register");
        return false;
    };
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos =
        [&steps](wxWindow*, VWX::CReposNodePtr&)
    {
        steps.push_back("select");
        return static_cast<int>(wxID_CANCEL);
    };
    EXPECT_TRUE(Update(VWX::FRAME_CMD_REGISTER_SERVER));
    EXPECT_TRUE(Command(VWX::FRAME_CMD_REGISTER_SERVER));
    // The selection runs although the registration returned false, so the two steps are not
    // dependent on each other's success.
    EXPECT_EQ(steps, (std::vector<std::string>{"register over a window", "select"}));
    // With no server registered the selection offers the registration first.
    EXPECT_FALSE(m_pMain->GetReposContextWithSelect(nullptr).IsOk());
    // The list is not cleared in between, so it holds the first pair and then the same pair again.
    EXPECT_EQ(steps, (std::vector<std::string>{"register over a window", "select",
                                               "register over a window", "select"}));
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
}

TEST_F(FrameTest, OptionsAndAboutRunModallyOverTheWindow)
{
    CModalHook hook;
    // Cancelling closes the options and the about dialog at once, so both commands return and the
    // hook counts two dialogs.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_CANCEL); };
    EXPECT_TRUE(Command(VWX::FRAME_CMD_OPTIONS));
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    m_pMain->ProcessEvent(about);
    EXPECT_EQ(hook.m_aShown.size(), 2u);
}

TEST_F(FrameTest, AClosedHiddenLogStoresPositionZero)
{
    // The log was never opened, so there is no sash position to keep and 0 is stored, together
    // with 0 for the hidden log and for the small images.
    wxWeakRef<wxWindow> gone(m_pMain);
    m_pMain->Close(false);
    PumpUntil([&] { return !gone; });
    EXPECT_EQ(Setting(L"Show Log"), L"0");
    EXPECT_EQ(Setting(L"Log Position"), L"0");
    EXPECT_EQ(Setting(L"TB Size State"), L"0");
}

TEST_F(FrameTest, AClosedWindowsPlaceAndSizeComeBackOnTheNextStartAsFarAsTheScreenHolds)
{
    // The client area leaves out the parts of the screen taken by task bars or panels, so it is
    // the largest place a restored window may fill.
    const wxRect area = wxDisplay(0u).GetClientArea();
    struct TCase
    {
        wxRect m_oClosed; // where the window was when it closed
        wxRect m_oShown;  // where the next one shows
    };
    // A window a pixel or two larger than the screen stands centred at -1: it comes back as
    // large as the screen, not at the first-time size.
    const TCase cases[] = {
        {wxRect(30, 40, 900, 700), wxRect(30, 40, 900, 700)},
        {wxRect(-1, -1, area.width + 2, area.height + 1), area},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(
            std::vector<int>{c.m_oClosed.x, c.m_oClosed.y, c.m_oClosed.width, c.m_oClosed.height}));
        // In SetSize() a coordinate of -1 normally means "leave as it is". wxSIZE_ALLOW_MINUS_ONE
        // makes it a real position, which the second case needs.
        m_pMain->SetSize(c.m_oClosed.x, c.m_oClosed.y, c.m_oClosed.width, c.m_oClosed.height,
                         wxSIZE_ALLOW_MINUS_ONE);
        // The exact place must be reached before closing, since it is what gets saved; otherwise
        // the restored rectangle would be compared with the wrong start.
        ASSERT_TRUE(PumpUntil([&] { return m_pMain->GetRect() == c.m_oClosed; }))
            << m_pMain->GetRect().x << "," << m_pMain->GetRect().y << " "
            << m_pMain->GetRect().width << "x" << m_pMain->GetRect().height;
        VWX::CApplication& app = wxGetApp();
        // The application lets go of the old window before it is closed, and gets the new one
        // before Initialise() is called. The old window must be gone before the next is made, and
        // the next round then goes on with the new m_pMain.
        app.SetFrame(nullptr);
        wxWeakRef<wxWindow> gone(m_pMain);
        m_pMain->Close(false);
        ASSERT_TRUE(PumpUntil([&] { return !gone; }));
        m_pMain = new CFrame;
        app.SetFrame(m_pMain);
        m_pMain->Initialise();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->Show();
        EXPECT_TRUE(PumpUntil([&] { return m_pMain->GetRect() == c.m_oShown; }))
            << m_pMain->GetRect().x << "," << m_pMain->GetRect().y << " "
            << m_pMain->GetRect().width << "x" << m_pMain->GetRect().height;
    }
    Screenshot(m_pMain, "frame-restored-geometry");
}

TEST_F(FrameTest, AnActiveFloatingFrameTakesTheTitleAndTheStatusText)
{
    // What the main window's bar says before (a start without a server says how to add one).
    const wxString mainBefore = m_pMain->GetStatusBar()->GetStatusText(0);
    auto* floating = new VWX::CFloatingFrame(false);
    floating->Show();
    // From here on, titles and status texts that are given to the main window go to the floating
    // frame, while the main window keeps its own.
    m_pMain->ActivateFloatingFrame(floating);
    m_pMain->SetTARNIXTitle(L"Main");
    m_pMain->SetTARNIXStatusText(VCM::CString(L"Loading"));
    Pump();
    // The qualified call asks for the title of the window itself, as the toolkit holds it.
    EXPECT_EQ(floating->wxFrame::GetTitle(), L"Main - Tarnix");
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
    ASSERT_NE(floating->GetDiffStatusBar(), nullptr);
    EXPECT_EQ(floating->GetDiffStatusBar()->GetStatusText(0), L"Loading");
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), mainBefore);
    floating->Destroy();
}

TEST_F(FrameTest, StartUpMakesShowsAndInitialisesTheMainWindow)
{
    VWX::CApplication& app = wxGetApp();
    // The window made by SetUp() has to be completely gone before OnInit() is called, so that the
    // window found afterwards is the one made by start-up.
    wxWeakRef<wxWindow> old(m_pMain);
    app.SetFrame(nullptr);
    m_pMain->Destroy();
    PumpUntil([&] { return !old; });
    std::vector<VWX::TPspType> made;
    RecordCreations(VWX::PSP_ADMIN, made, "admin");
    // The factory is how the application makes its main window without naming the class, so it
    // must be in place before OnInit() runs.
    app.GetServices().Get<VWX::CApplicationMakers>().m_pFrameFactory = []() -> VWX::CFrameBase*
    { return new CFrame; };
    const bool started = app.OnInit();
    ASSERT_TRUE(started);
    // The old pointer dangles since the window was destroyed, so the fixture is pointed at the new
    // window; the cast also checks that it came from the factory.
    m_pMain = dynamic_cast<CFrame*>(app.GetFrame());
    ASSERT_NE(m_pMain, nullptr);
    EXPECT_EQ(app.GetTopWindow(), m_pMain);
    EXPECT_TRUE(m_pMain->IsShown());
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
    // No repository could be chosen: the Administration perspective is in front.
    EXPECT_EQ(made.size(), 1u);
    ASSERT_NE(m_pMain->GetActivePerspective().GetPerspective(), nullptr);
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_ADMIN);
}

} // namespace
} // namespace TARNIX::TEST
