// The filter perspective: one bar of the repository tool bar and the split tool bar above a
// single view, built once; its event table; the offline page in place of a node's window; and
// a notebook perspective in the dark theme on screen.

#include "vwx/perspectives/VWXFilterPerspective.h"
#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/app/VWXOfflineView.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"

#include <wx/button.h>
#include <wx/toolbar.h>

namespace TARNIX::TEST
{
namespace
{

// Stands in for a real perspective and records what reaches it. HandleCmd and HandleUpdateUI log
// the id and claim the event without calling the base, so the two lists show just what the event
// table let through and no client command runs.
class CTestFilterPsp : public VWX::CFilterPerspective
{
public:
    // The repository node may be null; the tests of the event table and of the offline page pass
    // an empty pointer.
    CTestFilterPsp(wxWindow* parent, VWX::CReposNodePtr repos)
        : VWX::CFilterPerspective(parent, VWX::PSP_MY_WORKSPACES, L"Workspaces", VWX::IMAGE_NONE,
                                  0),
          m_oRepos(repos)
    {
        // With a sizer on the parent the perspective takes the free space at the next Layout. A
        // parent without one is accepted and the perspective is then left unsized.
        if (wxSizer* sizer = parent->GetSizer())
            sizer->Add(this, 1, wxEXPAND);
    }
    VWX::CReposNodePtr GetReposNode() override { return m_oRepos; }
    void PopulateToolbar(wxToolBarBase* toolbar) override
    {
        // Counted before the base fills the bar, so the tool bar is still a real one and the tests
        // can tell a reused bar (count unchanged) from a refilled one.
        ++m_nToolbarFills;
        VWX::CFilterPerspective::PopulateToolbar(toolbar);
    }
    bool HandleCmd(int id) override
    {
        m_aCmds.push_back(id);
        return true;
    }
    void HandleUpdateUI(wxUpdateUIEvent& event) override
    {
        m_aUpdates.push_back(event.GetId());
        // Enabling the item gives the event an answer here, so the recorded id is the only trace
        // the tests need.
        event.Enable(true);
    }
    VWX::CReposNodePtr m_oRepos;
    int m_nToolbarFills = 0;
    std::vector<int> m_aCmds;
    std::vector<int> m_aUpdates;
};

class FilterPerspectiveTest : public CPspTest
{
protected:
    std::unique_ptr<CTestReposSource> m_pSource = std::make_unique<CTestReposSource>();
    void TearDown() override
    {
        // The base goes first: the repository nodes and proxies come from the source, so it has to
        // outlast whatever the base still takes down.
        CPspTest::TearDown();
        m_pSource.reset();
    }
};

TEST_F(FilterPerspectiveTest, TheBarIsBuiltOnceWithTheRepositoryToolBarBesideTheSplitToolBar)
{
    // No connection is made in this test, so the port number 1 only fills the registration; the
    // status label is built from the address and the name.
    VWX::CReposNodePtr repos = m_pSource->AddRepos(PeerRegistration(1, false), L"Main", 0);
    auto* psp = new CTestFilterPsp(m_pPspFrame, repos);
    psp->Populate();
    m_pPspFrame->Layout();
    ASSERT_NE(psp->GetReposTB(), nullptr);
    ASSERT_NE(psp->GetSplitTB(), nullptr);
    EXPECT_EQ(psp->GetReposTB()->GetParent(), psp->GetReposPane());
    EXPECT_EQ(psp->GetSplitter()->GetWindow1(), psp->GetReposPane());
    EXPECT_EQ(psp->GetSplitter()->GetWindow2(), psp->GetSplitTB()->GetParent());
    EXPECT_EQ(psp->GetReposTB()->GetStatusLabel()->GetLabelText(), L" 127.0.0.1/Main");
    EXPECT_EQ(psp->m_nToolbarFills, 1);
    // These pointers are kept to compare after RefreshWnd, which must keep the same windows rather
    // than build equal new ones.
    VWX::CPspReposTB* reposTB = psp->GetReposTB();
    VWX::CSplitPspTB* splitTB = psp->GetSplitTB();
    wxWindow* panel = psp->GetPanel();

    psp->RefreshWnd();
    EXPECT_EQ(psp->GetReposTB(), reposTB);
    EXPECT_EQ(psp->GetSplitTB(), splitTB);
    EXPECT_EQ(psp->GetPanel(), panel);
    EXPECT_EQ(psp->m_nToolbarFills, 1);
    // The display panel fills what the bar leaves.
    EXPECT_GT(panel->GetSize().GetHeight(), psp->GetSplitter()->GetSize().GetHeight());

    // A repository refresh brings the bar up to date.
    psp->RefreshRepos();
    EXPECT_EQ(psp->m_nToolbarFills, 2);
}

TEST_F(FilterPerspectiveTest, ConnectConnectsDisconnectDisconnectsAndOnlyTheToolToggles)
{
    CPeerScript peer;
    // The script expects two logins in turn. After the first it waits for Release(1) before it
    // accepts another connection, and after the second it waits for Release(2), so the test
    // decides when each session may end.
    peer.LogIn("desk", "alice", "secret").WaitForTest(1).AcceptNext();
    peer.LogIn("desk", "alice", "secret").WaitForTest(2);
    peer.Start();
    VWX::CReposNodePtr repos =
        m_pSource->AddRepos(PeerRegistration(peer.GetPort(), false), L"Main", 0);
    VRM::IConnectionProxyBase* proxy = m_pSource->GetProxy(repos);
    auto* psp = new CTestFilterPsp(m_pPspFrame, repos);
    psp->Populate();
    // The pair is (Connect enabled, Disconnect enabled), asked afresh at each call. It goes from
    // (true, false) when offline to (false, true) as soon as a connect starts, before the login is
    // through.
    const auto enabled = [&]
    {
        return std::make_pair(psp->HandleBaseUpdateUI(VWX::PSP_CMD_CONNECT),
                              psp->HandleBaseUpdateUI(VWX::PSP_CMD_DISCONNECT));
    };
    EXPECT_EQ(enabled(), std::make_pair(true, false));

    // Connect returns at once; the login completes in the background.
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_CONNECT));
    EXPECT_TRUE(VWX::IsConnectInProgress(proxy));
    EXPECT_EQ(enabled(), std::make_pair(false, true));
    ASSERT_TRUE(WaitUntil([&] { return proxy->IsConnected(); })) << peer.Transcript();
    EXPECT_EQ(enabled(), std::make_pair(false, true));
    // Connect on a connected server stays connected; Disconnect disconnects, twice over.
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_CONNECT));
    EXPECT_TRUE(proxy->IsConnected());
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_DISCONNECT));
    EXPECT_FALSE(proxy->IsConnected());
    // With nothing left to disconnect the command still reports itself handled.
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_DISCONNECT));
    EXPECT_FALSE(proxy->IsConnected());
    EXPECT_FALSE(VWX::IsConnectInProgress(proxy));
    // Lets the script go on to its second accept. Without it the login started by the toggle below
    // would find the peer still waiting and never complete.
    peer.Release(1);

    // The tool toggles: on, then off.
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_CONNECT_TOGGLE));
    ASSERT_TRUE(WaitUntil([&] { return proxy->IsConnected(); })) << peer.Transcript();
    // No main window listens here, so the test makes the call itself; the tool's help text is read
    // only after it.
    psp->RefreshRepos(); // what the main window does when the connection state changes
    EXPECT_EQ(psp->GetReposTB()->GetToolShortHelp(VWX::PSP_CMD_CONNECT_TOGGLE),
              L"Disconnect from the server (Ctrl+D)");
    EXPECT_TRUE(psp->HandleBaseCmd(VWX::PSP_CMD_CONNECT_TOGGLE));
    EXPECT_FALSE(proxy->IsConnected());
    peer.Release(2);
    // Finish comes after both releases, since the script cannot reach its end while it waits for
    // one.
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FilterPerspectiveTest, ItsTableTakesClientCommandsAndOnlyTheirButtons)
{
    auto* psp = new CTestFilterPsp(m_pPspFrame, VWX::CReposNodePtr());
    psp->Populate();
    EXPECT_EQ(psp->GetReposTB()->GetStatusIcon()->IsShown(), false);
    // 20000 and 20393 are the ends of the range the table takes and 20150 lies inside it; 19999
    // and 20394 are one step outside, and wxID_OPEN is a stock id far from it.
    for (int id : {20000, 20150, 20393, int(wxID_OPEN), 20394, 19999})
    {
        wxCommandEvent menu(wxEVT_MENU, id);
        psp->ProcessWindowEvent(menu);
        wxUpdateUIEvent update(id);
        psp->ProcessWindowEvent(update);
    }
    EXPECT_EQ(psp->m_aCmds, (std::vector<int>{20000, 20150, 20393}));
    EXPECT_EQ(psp->m_aUpdates, (std::vector<int>{20000, 20150, 20393}));

    // The buttons of a dialog hosted in the perspective keep their own handling: OK and
    // Cancel go past it to the windows above; a button of a client command is the command.
    psp->m_aCmds.clear();
    // The page is a child of the perspective, so a button click climbs from button to page to
    // perspective to frame until a handler takes it.
    wxPanel* page = new wxPanel(psp);
    std::vector<int> above;
    // The frame sits above the perspective, so this list holds just the clicks the perspective let
    // pass. It is a local captured by reference, so no click may arrive after the test body ends.
    m_pPspFrame->Bind(wxEVT_BUTTON,
                      [&](wxCommandEvent& event)
                      {
                          above.push_back(event.GetId());
                          event.Skip();
                      });
    for (int id : {int(wxID_OK), int(wxID_CANCEL), int(wxID_OPEN), 20150})
    {
        wxButton* button = new wxButton(page, id, L"Button");
        wxCommandEvent click(wxEVT_BUTTON, id);
        // An event made by hand names no sender; a real click carries its button, and handlers may
        // ask for it.
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(above, (std::vector<int>{wxID_OK, wxID_CANCEL, wxID_OPEN}));
    // 20150 is in this list and not in the one above: the perspective took the click, which ended
    // its climb.
    EXPECT_EQ(psp->m_aCmds, std::vector<int>{20150});
}

TEST_F(FilterPerspectiveTest, OfflineNodesShareOneOfflinePageAndAnAvailableNodeReplacesIt)
{
    auto* psp = new CTestFilterPsp(m_pPspFrame, VWX::CReposNodePtr());
    psp->Populate();
    CTestNode* first = Node(L"first");
    CTestNode* second = Node(L"second");
    CTestNode* online = Node(L"online");
    first->m_bOffline = second->m_bOffline = true;
    psp->OpenWindow(first, VWX::LAUNCH_CURRENT, 0);
    // The cast tells the offline page from an ordinary node window, and the pointer is kept to
    // check that the second offline node reuses it.
    auto* page = dynamic_cast<VWX::COfflineView*>(psp->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ToText().Strip(wxString::both),
              L"The information you requested is not available offline.\n"
              L"To go online select 'Connect' from the connection tree item. If you want to work "
              L"online by default then edit the connection properties and tick the "
              L"'Auto-Connect' checkbox");
    psp->OpenWindow(second, VWX::LAUNCH_CURRENT, 0);
    EXPECT_EQ(psp->GetDisplayIWnd(), page);
    // A weak reference turns null when the window is destroyed, so it can be tested afterwards
    // where the plain pointer could not be followed. The wait pumps events because the destruction
    // may be put off to the event loop.
    wxWeakRef<wxWindow> alive(page);
    psp->OpenWindow(online, VWX::LAUNCH_CURRENT, 0);
    EXPECT_NE(psp->GetDisplayIWnd(), page);
    EXPECT_TRUE(PumpUntil([&alive]() { return !alive; }));
}

// A notebook perspective with its repository bar and two pages, drawn in the dark theme.
class DarkThemeTest : public CGuiTest
{
};

class CDarkPsp : public CTestNotebookPsp
{
public:
    CDarkPsp(wxWindow* parent, VWX::CReposNodePtr repos)
        : CTestNotebookPsp(parent, VWX::PSP_STREAMS, L"Dark", repos, VWX::CMappingFolderNodePtr(),
                           VWX::PSP_FLAG_SPLIT_TOOLBAR)
    {
        // Unlike CTestFilterPsp this needs a parent that already has a sizer.
        parent->GetSizer()->Add(this, 1, wxEXPAND);
    }
};

TEST_F(DarkThemeTest, ANotebookPerspectiveOnScreen)
{
    {
        // The theme is set before the frame is made, and the inner block ends the options object
        // first; the check on the frame's theme below confirms that it was picked up.
        VRO::COptionsConfig options;
        options.SetGUITheme(VCM::GUI_THEME_DARK);
    }
    auto source = std::make_unique<CTestReposSource>();
    auto* frame = new CPspFrame;
    wxGetApp().SetFrame(frame);
    ASSERT_EQ(frame->GetGUITheme(), VCM::GUI_THEME_DARK);
    frame->Show();
    Pump();
    auto* psp =
        new CDarkPsp(frame, source->AddRepos(PeerRegistration(1, false), L"Main", 0x8000000));
    psp->Populate();
    frame->Layout();
    psp->OnSize();
    for (const wchar_t* title : {L"Streams", L"History"})
    {
        auto* view = new CTestView(psp->GetNotebook(), VWX::CPerspectivePtr(psp));
        // OPT_SELECT brings each page to the front as it is added, so History is the one shown in
        // the picture.
        psp->GetNotebook()->AddNewWindow(view, title, title, VWX::IMAGE_NONE,
                                         VWX::CNotebook::OPT_SELECT, view);
    }
    frame->Layout();
    frame->Raise();
    // The picture is taken from the screen, so painting has to be finished before it.
    SettleScreen(1500);
    const wxImage shot = Screenshot(frame, "dark-notebook-perspective");
    // The tab row is drawn in the dark theme's background.
    const wxPoint tabs = psp->GetNotebook()->GetScreenPosition() - frame->GetScreenPosition();
    // Subtracting the frame's screen position turns the notebook's into a position within the
    // picture of the frame. The strip is the top 20 pixels of the notebook over its full width.
    const wxRect row(tabs.x, tabs.y, psp->GetNotebook()->GetSize().GetWidth(), 20);
    // A pixel counts as dark when all three channels are below 70. The strip has width * 20
    // pixels, so more than a fifth must be dark: at a width of 800, more than 3200 of 16000. The
    // rest leaves room for titles and lighter tabs.
    EXPECT_GT(CountPixels(shot, row,
                          [](unsigned char r, unsigned char g, unsigned char b)
                          { return r < 70 && g < 70 && b < 70; }),
              row.GetWidth() * 4);
    // The application lets go of the frame before it is destroyed. Destroy on a top-level window
    // is deferred, so Pump carries it out, and only then does the source go, whose node the
    // perspective was given.
    wxGetApp().SetFrame(nullptr);
    frame->Destroy();
    Pump();
    source.reset();
}

} // namespace
} // namespace TARNIX::TEST
