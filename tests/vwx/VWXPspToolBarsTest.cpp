// The perspective tool bar and the repository tool bar in a test main window: tools by access
// word and server version, labels, the workspace combo, and the connection state, against
// offline proxies and proxies logged in to the scripted peer.

#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/perspectives/VWXNotebookPsp.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CPerspectivesTB;
using VWX::CPspReposTB;

class CWSFrame : public CPspFrame
{
public:
    void CreateWorkspacePerspective(VWX::CMappingFolderNodePtr workspace) override
    {
        m_aOpened.push_back(workspace.GetNode());
    }
    std::vector<const void*> m_aOpened; // workspaces asked for, in order
};

class CWSPerspective : public CTestNotebookPsp
{
public:
    CWSPerspective(wxWindow* parent, VWX::CReposNodePtr repos, VWX::CMappingFolderNodePtr ws)
        : CTestNotebookPsp(parent, VWX::PSP_WORKSPACE, L"WS", repos, ws, 0)
    {
    }
};

class ToolBarsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pWSFrame = new CWSFrame;
        wxGetApp().SetFrame(m_pWSFrame);
        m_pBar = new CPerspectivesTB(m_pWSFrame);
        m_pWSFrame->GetSizer()->Add(m_pBar, 0, wxEXPAND);
        m_pWSFrame->Show();
        m_pSource = std::make_unique<CTestReposSource>();
        Pump();
    }
    void TearDown() override
    {
        Pump();
        wxGetApp().SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        m_pSource.reset();
        CGuiTest::TearDown();
    }
    // The perspective tools on the bar, left to right.
    std::vector<int> PspTools() const
    {
        std::vector<int> ids;
        for (size_t i = 0; i < m_pBar->GetToolsCount(); ++i)
        {
            const int id = m_pBar->GetToolByPos(static_cast<int>(i))->GetId();
            if (id >= CPerspectivesTB::FIRST_PSP_ID && id <= CPerspectivesTB::LAST_PSP_ID)
                ids.push_back(id);
        }
        return ids;
    }
    VWX::CReposNodePtr Offline(unsigned int access)
    {
        return m_pSource->AddRepos(PeerRegistration(1, false), L"Main", access);
    }

    CWSFrame* m_pWSFrame = nullptr;
    CPerspectivesTB* m_pBar = nullptr;
    std::unique_ptr<CTestReposSource> m_pSource;
};

constexpr int TASKS = 20288, WORKSPACES = 20287, PROJECTS = 20290, STREAMS = 20289, MERGE = 20291,
              ISSUES = 20292, REPORTS = 20293, ADMIN = 20294;

TEST_F(ToolBarsTest, PerspectiveToolsFollowTheAccessWordInTableOrder)
{
    // Offline, the new-server rule holds: Reports and Merging need their bits.
    struct TCase
    {
        unsigned int nAccess;
        std::vector<int> aTools;
    };
    const TCase cases[] = {
        {0x0, {WORKSPACES, STREAMS, ADMIN}},
        {0x2 | 0x400000 | 0x80000, {WORKSPACES, STREAMS, MERGE, ISSUES, REPORTS, ADMIN}},
        {0x4000000 | 0x100000, {TASKS, WORKSPACES, PROJECTS, ADMIN}},
        {0x100000 | 0x8000000, {WORKSPACES, STREAMS, PROJECTS, ADMIN}},
        {0x2000000, {WORKSPACES, STREAMS}},
        {0xFFFFFFFF, {TASKS, WORKSPACES, STREAMS, PROJECTS, MERGE, ISSUES, REPORTS}},
    };
    for (const TCase& c : cases)
    {
        m_pBar->SetRepos(Offline(c.nAccess));
        EXPECT_EQ(PspTools(), c.aTools) << std::hex << c.nAccess;
        EXPECT_TRUE(m_pBar->IsShown());
        for (int id : c.aTools) // every tool present has its label, after every rebuild
        {
            wxWindow* label = m_pBar->GetLabel(static_cast<unsigned int>(id));
            ASSERT_NE(label, nullptr) << id;
            // Tab passes the captions by: one that took the keyboard would keep it.
            EXPECT_FALSE(label->GetParent()->AcceptsFocusFromKeyboard()) << id;
            EXPECT_FALSE(label->AcceptsFocusFromKeyboard()) << id;
        }
    }
    // The tool tips carry the menu's keys.
    EXPECT_EQ(m_pBar->GetToolShortHelp(WORKSPACES), L"Create or open a workspace (Ctrl+2)");
    EXPECT_EQ(m_pBar->GetToolShortHelp(STREAMS), L"View repository streams (Ctrl+3)");
    EXPECT_EQ(m_pBar->GetToolLongHelp(STREAMS), L"View the repository streams");
    EXPECT_EQ(m_pBar->GetToolShortHelp(TASKS), L"My Tasks (Ctrl+1)");
    // A tool the new access word no longer permits goes.
    m_pBar->SetRepos(Offline(0x2000000));
    EXPECT_EQ(m_pBar->FindById(TASKS), nullptr);
}

TEST_F(ToolBarsTest, WithoutARepositoryTheBarIsHiddenAndHoldsAdministration)
{
    m_pBar->SetRepos(VWX::CReposNodePtr());
    EXPECT_FALSE(m_pBar->IsShown());
    EXPECT_EQ(PspTools(), std::vector<int>{ADMIN});
    // A handle the server tree knows nothing of reads as a node without factory.
    VWX::CReposNodePtr unknown(reinterpret_cast<VWX::CReposNode*>(m_pBar));
    m_pBar->SetRepos(unknown);
    EXPECT_TRUE(m_pBar->IsShown());
    EXPECT_EQ(PspTools(), std::vector<int>{ADMIN});
}

TEST_F(ToolBarsTest, ReportsAndMergingFollowTheServerVersionOnceConnected)
{
    // Neither the Reports bit nor the Merging bit: shown by an older server only.
    for (unsigned int minor : {1u, 2u})
    {
        CPeerScript peer;
        TPeerDetails details;
        details.m_nMajor = 2009;
        details.m_nMinor = minor;
        peer.LogIn("desk", "alice", "secret", details);
        peer.Start();
        VWX::CReposNodePtr repos =
            m_pSource->AddRepos(PeerRegistration(peer.GetPort(), false), L"Main", 0);
        ASSERT_TRUE(m_pSource->GetProxy(repos)->Connect()) << peer.Transcript();
        m_pBar->SetRepos(repos);
        if (minor == 1)
            EXPECT_EQ(PspTools(), (std::vector<int>{WORKSPACES, STREAMS, MERGE, REPORTS, ADMIN}));
        else
            EXPECT_EQ(PspTools(), (std::vector<int>{WORKSPACES, STREAMS, ADMIN}));
        // The peer sends the whole aftermath before the client leaves.
        ASSERT_TRUE(WaitUntil([&peer]() { return !peer.IsRunning(); }));
        m_pSource->GetProxy(repos)->GoOffline();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
}

TEST_F(ToolBarsTest, LabelsShowTheActivePerspectiveBoldAndTheOthersLight)
{
    m_pBar->SetRepos(Offline(0xFFFFFFFF & ~0x2000000u));
    m_pBar->AddPspTool(STREAMS, L"Repository", static_cast<VWX::ETBImageId>(64), L"x", L"y");
    const std::vector<int> tools = PspTools();
    EXPECT_EQ(std::count(tools.begin(), tools.end(), STREAMS), 1);
    int labels = 0;
    for (size_t i = 0; i < m_pBar->GetToolsCount(); ++i)
        if (m_pBar->GetToolByPos(static_cast<int>(i))->IsControl())
            ++labels;
    EXPECT_EQ(labels, 8);

    auto weight = [this](int id) { return m_pBar->GetLabel(id)->GetFont().GetWeight(); };
    m_pBar->ToggleTools(STREAMS);
    // In a window wide enough for all eight, every label shows its whole text on one line
    // once the bar is on screen in its new fonts.
    m_pWSFrame->SetSize(1260, 200);
    m_pWSFrame->Layout();
    SettleScreen(300);
    for (int id = CPerspectivesTB::FIRST_PSP_ID; id <= CPerspectivesTB::LAST_PSP_ID; ++id)
        EXPECT_EQ(CutShort(m_pBar->GetLabel(id)), "") << id;
    Screenshot(m_pWSFrame, "perspective-labels");
    EXPECT_EQ(weight(STREAMS), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(m_pBar->GetLabel(STREAMS)->GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(m_pBar->GetLabel(STREAMS)->GetFont().GetPointSize(), 11);
    for (int id : {TASKS, WORKSPACES, PROJECTS, MERGE, ISSUES, REPORTS, ADMIN})
    {
        EXPECT_EQ(weight(id), wxFONTWEIGHT_LIGHT) << id;
        EXPECT_EQ(m_pBar->GetLabel(id)->GetForegroundColour(), wxColour(L"DARK GREY")) << id;
    }
    // After a rebuild the highlight still finds every label.
    m_pBar->SetRepos(Offline(0xFFFFFFFF & ~0x2000000u));
    m_pBar->ToggleTools(ADMIN);
    EXPECT_EQ(weight(ADMIN), wxFONTWEIGHT_BOLD);
    for (unsigned int none : {0u, 99999u})
    {
        m_pBar->ToggleTools(none);
        for (int id = CPerspectivesTB::FIRST_PSP_ID; id <= CPerspectivesTB::LAST_PSP_ID; ++id)
            EXPECT_EQ(weight(id), wxFONTWEIGHT_LIGHT) << id;
    }
}

TEST_F(ToolBarsTest, TheWorkspaceComboKeepsTheSelectedWorkspaceNotItsRow)
{
    VWX::CReposNodePtr repos = Offline(0);
    m_pBar->SetRepos(repos);
    EXPECT_EQ(m_pBar->GetCombo(), nullptr);
    EXPECT_EQ(m_pBar->FindById(CPerspectivesTB::GOTO_WORKSPACE_ID), nullptr);

    VWX::CMappingFolderNodePtr alpha = m_pSource->AddWorkspace(L"alpha", L"/main", L"/w/a");
    VWX::CMappingFolderNodePtr beta = m_pSource->AddWorkspace(L"beta", L"/main/dev", L"/w/b");
    auto* first = new CWSPerspective(m_pWSFrame, repos, alpha);
    m_pBar->AddWorkspace(alpha);
    ASSERT_NE(m_pBar->GetCombo(), nullptr);
    EXPECT_NE(m_pBar->FindById(CPerspectivesTB::GOTO_WORKSPACE_ID), nullptr);
    EXPECT_EQ(m_pBar->GetToolShortHelp(CPerspectivesTB::GOTO_WORKSPACE_ID), L"Go To Workspace");
    EXPECT_EQ(m_pBar->GetCombo()->GetCount(), 1u);
    EXPECT_EQ(m_pBar->GetCombo()->GetSelection(), 0);

    new CWSPerspective(m_pWSFrame, repos, beta);
    m_pBar->AddWorkspace(beta);
    ASSERT_EQ(m_pBar->GetCombo()->GetCount(), 2u);
    EXPECT_EQ(m_pBar->GetCombo()->GetString(1), L"beta");
    m_pBar->SetWorkspace(beta);
    EXPECT_EQ(m_pBar->GetCombo()->GetSelection(), 1);

    // The first perspective closes: beta moves to row 0 and stays selected, so Go To
    // Workspace still opens beta.
    delete first;
    m_pBar->RefreshWorkspaces();
    ASSERT_EQ(m_pBar->GetCombo()->GetCount(), 1u);
    EXPECT_EQ(m_pBar->GetCombo()->GetSelection(), 0);
    EXPECT_EQ(m_pBar->GetWorkspace().GetNode(), beta.GetNode());
    wxCommandEvent open(wxEVT_MENU, CPerspectivesTB::GOTO_WORKSPACE_ID);
    m_pBar->ProcessWindowEvent(open);
    EXPECT_EQ(m_pWSFrame->m_aOpened, std::vector<const void*>{beta.GetNode()});

    // A rebuild for another repository keeps combo and selection.
    m_pBar->SetRepos(Offline(0x2));
    ASSERT_NE(m_pBar->GetCombo(), nullptr);
    EXPECT_EQ(m_pBar->GetWorkspace().GetNode(), beta.GetNode());
    // Enabled only while the active perspective is not that workspace's.
    wxUpdateUIEvent update(CPerspectivesTB::GOTO_WORKSPACE_ID);
    m_pBar->ProcessWindowEvent(update);
    EXPECT_TRUE(update.GetEnabled());
}

// Two workspaces of one name (one in each of two repositories) show in the combo with the folder
// name that tells them apart, so that the user can tell which is which; a name of its own shows
// alone.
TEST_F(ToolBarsTest, WorkspacesOfOneNameShowTheirFoldersInTheCombo)
{
    VWX::CReposNodePtr repos = Offline(0);
    m_pBar->SetRepos(repos);
    VWX::CMappingFolderNodePtr first = m_pSource->AddWorkspace(L"main", L"/main", L"/w/one/main");
    VWX::CMappingFolderNodePtr second = m_pSource->AddWorkspace(L"main", L"/main", L"/w/two/main");
    VWX::CMappingFolderNodePtr other = m_pSource->AddWorkspace(L"dev", L"/main/dev", L"/w/dev");
    new CWSPerspective(m_pWSFrame, repos, first);
    new CWSPerspective(m_pWSFrame, repos, second);
    new CWSPerspective(m_pWSFrame, repos, other);
    m_pBar->AddWorkspace(first);
    ASSERT_NE(m_pBar->GetCombo(), nullptr);
    std::vector<std::string> rows;
    for (unsigned int i = 0; i < m_pBar->GetCombo()->GetCount(); ++i)
        rows.push_back(m_pBar->GetCombo()->GetString(i).utf8_string());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"dev", "main (one)", "main (two)"}));
}

// With every perspective offered the bar of a window about as wide as the main window's default
// of 960 pixels has no room for a 180-pixel combo: the combo narrows and stays on the bar; a
// wide window gives it its full width again.
TEST_F(ToolBarsTest, TheWorkspaceComboStaysOnTheBarOfANarrowWindow)
{
    m_pWSFrame->SetSize(930, 600);
    VWX::CReposNodePtr repos = Offline(0x7ffffff);
    m_pBar->SetRepos(repos);
    m_pBar->ToggleTools(WORKSPACES);
    VWX::CMappingFolderNodePtr alpha = m_pSource->AddWorkspace(L"alpha", L"/main", L"/w/a");
    new CWSPerspective(m_pWSFrame, repos, alpha);
    m_pBar->AddWorkspace(alpha);
    ASSERT_NE(m_pBar->GetCombo(), nullptr);
    auto fits = [&]
    {
        const wxRect combo = m_pBar->GetCombo()->GetRect();
        return combo.GetWidth() >= 100 && combo.GetRight() < m_pBar->GetClientSize().GetWidth();
    };
    EXPECT_TRUE(PumpUntil(fits)) << m_pBar->GetCombo()->GetRect().GetRight() << " of "
                                 << m_pBar->GetClientSize().GetWidth();
    EXPECT_TRUE(m_pBar->GetCombo()->IsShownOnScreen());
    SettleScreen(300);
    Screenshot(m_pWSFrame, "perspectives_bar_narrow");

    m_pWSFrame->SetSize(1260, 600);
    EXPECT_TRUE(PumpUntil([&] { return m_pBar->GetCombo()->GetSize().GetWidth() == 180; }));
    EXPECT_TRUE(fits());
    // Narrow again, it narrows again.
    m_pWSFrame->SetSize(930, 600);
    EXPECT_TRUE(PumpUntil([&] { return m_pBar->GetCombo()->GetSize().GetWidth() < 180; }));
    EXPECT_TRUE(PumpUntil(fits));
}

TEST_F(ToolBarsTest, TheRepositoryBarShowsTheContextAndTheConnectionState)
{
    VWX::CReposNodePtr repos = Offline(0);
    auto* bar = new CPspReposTB(m_pWSFrame);
    m_pWSFrame->GetSizer()->Add(bar, 0, wxEXPAND);
    bar->Populate(repos, VWX::CMappingFolderNodePtr());
    EXPECT_TRUE(bar->GetStatusIcon()->IsShown());
    EXPECT_EQ(bar->GetStatusLabel()->GetLabelText(), L" 127.0.0.1/Main");
    EXPECT_EQ(bar->GetStatusLabel()->GetToolTipText(),
              L"Server : 127.0.0.1 [disconnected]\nUser : alice\nRepository : Main");
    EXPECT_EQ(bar->GetStatusImage(), CPspReposTB::OFFLINE_IMAGE);
    EXPECT_EQ(bar->GetConnectImage(), CPspReposTB::CONNECTED_IMAGE);
    EXPECT_EQ(bar->GetToolShortHelp(VWX::PSP_CMD_CONNECT_TOGGLE),
              L"Connect to the server (Ctrl+N)");
    EXPECT_EQ(bar->GetToolShortHelp(VWX::PSP_CMD_SELECT_REPOS),
              L"Select a different repository (Ctrl+R)");

    VWX::CMappingFolderNodePtr ws = m_pSource->AddWorkspace(L"alpha", L"/main/dev", L"/w/a");
    bar->Populate(repos, ws);
    EXPECT_EQ(bar->GetStatusIcon()->GetToolTipText(),
              L"Server : 127.0.0.1 [disconnected]\nUser : alice\nRepository : Main\n"
              L"Stream : /main/dev\nWorkspace : alpha\nPath : /w/a");

    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.Start();
    VWX::CReposNodePtr online =
        m_pSource->AddRepos(PeerRegistration(peer.GetPort(), false), L"Dev <&>", 0);
    ASSERT_TRUE(m_pSource->GetProxy(online)->Connect()) << peer.Transcript();
    bar->Populate(online, VWX::CMappingFolderNodePtr());
    EXPECT_EQ(bar->GetStatusLabel()->GetLabelText(), L" 127.0.0.1/Dev <&>");
    EXPECT_EQ(bar->GetStatusImage(), CPspReposTB::CONNECTED_IMAGE);
    EXPECT_EQ(bar->GetConnectImage(), CPspReposTB::OFFLINE_IMAGE);
    EXPECT_EQ(bar->GetToolShortHelp(VWX::PSP_CMD_CONNECT_TOGGLE),
              L"Disconnect from the server (Ctrl+D)");
    EXPECT_EQ(bar->GetToolLongHelp(VWX::PSP_CMD_CONNECT_TOGGLE),
              L"Disconnect from the server (Ctrl+D)");

    // Both bars on screen.
    m_pBar->SetRepos(online);
    m_pBar->ToggleTools(STREAMS);
    m_pWSFrame->Layout();
    SettleScreen();
    Screenshot(m_pWSFrame, "perspective-toolbars");

    // Without a context only icon and caption go; the connect tool stays as it was.
    bar->Populate(VWX::CReposNodePtr(), VWX::CMappingFolderNodePtr());
    EXPECT_FALSE(bar->GetStatusIcon()->IsShown());
    EXPECT_FALSE(bar->GetStatusLabel()->IsShown());
    EXPECT_EQ(bar->GetToolShortHelp(VWX::PSP_CMD_CONNECT_TOGGLE),
              L"Disconnect from the server (Ctrl+D)");
    // The peer sends the whole aftermath before the client leaves.
    ASSERT_TRUE(WaitUntil([&peer]() { return !peer.IsRunning(); }));
    m_pSource->GetProxy(online)->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
