// The main window's repository context over the real server tree, against the scripted peer:
// the last repository comes back at start with its front perspective and its title, each
// repository remembers its own front perspective in the settings file, and the perspective
// rules follow the repository's access word once the server is connected.

#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/frame/VWXPspTBWSComboParent.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXSplitPerspective.h"
#include "vwx/views/VWXTreeView.h"

#include <gtest/gtest.h>
#include <map>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFrame;

// A perspective of one repository.
class CReposPsp : public CTestPerspective
{
public:
    CReposPsp(wxWindow* parent, VWX::TPspType type, VWX::CReposNodePtr repos)
        : CTestPerspective(parent, type, L"Repository"), m_oRepos(repos)
    {
    }
    VWX::CReposNodePtr GetReposNode() override { return m_oRepos; }
    VWX::CReposNodePtr m_oRepos;
};

// The real server tree's repositories, and workspaces as their nodes will tell them: each
// handle names a workspace of one repository's list by id; a workspace taken out of the list
// is gone.
class CWorkspaceSource final : public VWX::IReposContextSource
{
public:
    CWorkspaceSource() : m_pTokens(new char[16])
    {
        VWX::Services().Get<VWX::CReposContextSources>().m_pSource = this;
    }
    ~CWorkspaceSource() { VWX::Services().Get<VWX::CReposContextSources>().m_pSource = nullptr; }
    VWX::CMappingFolderNodePtr Add(VWX::CReposNodePtr repos, unsigned int id, const wchar_t* name,
                                   const wchar_t* folder = L"")
    {
        VWX::CMappingFolderNodePtr handle(
            reinterpret_cast<VWX::CMappingFolderNode*>(&m_pTokens[m_nNext++]));
        m_oWorkspaces[handle.GetNode()] = {repos, id, name, folder};
        return handle;
    }
    void Remove(VWX::CMappingFolderNodePtr ws) { m_oWorkspaces.erase(ws.GetNode()); }

    bool GetReposContext(VWX::CReposNodePtr repos, VWX::TReposContext& context) override
    {
        VWX::CReposNodeFactory* factory = repos->GetFactory();
        if (!factory)
            return false;
        context.pRepos = factory->GetRepos();
        context.pConnection = factory->GetConnection();
        return true;
    }
    VCM::CString GetReposTitle(VWX::CReposNodePtr repos) override { return repos->GetTitle(); }
    bool GetWorkspaceTexts(VWX::CMappingFolderNodePtr ws, VWX::TWorkspaceTexts& texts) override
    {
        auto it = m_oWorkspaces.find(ws.GetNode());
        if (it == m_oWorkspaces.end())
            return false;
        texts.strFriendlyName = it->second.strName;
        texts.strLocalPath = it->second.strFolder;
        return true;
    }
    bool GetWorkspaceID(VWX::CMappingFolderNodePtr ws, unsigned int& id) override
    {
        auto it = m_oWorkspaces.find(ws.GetNode());
        id = it == m_oWorkspaces.end() ? 0 : it->second.nID;
        return id != 0;
    }
    VWX::CMappingFolderNodePtr GetWorkspaceNode(VWX::CReposNodePtr repos, unsigned int id) override
    {
        for (const auto& [token, entry] : m_oWorkspaces)
            if (entry.oRepos.GetNode() == repos.GetNode() && entry.nID == id)
                return VWX::CMappingFolderNodePtr(
                    static_cast<VWX::CMappingFolderNode*>(const_cast<void*>(token)));
        return VWX::CMappingFolderNodePtr();
    }
    VWX::CReposNodePtr GetWorkspaceRepos(VWX::CMappingFolderNodePtr ws) override
    {
        auto it = m_oWorkspaces.find(ws.GetNode());
        return it == m_oWorkspaces.end() ? VWX::CReposNodePtr() : it->second.oRepos;
    }

private:
    struct TEntry
    {
        VWX::CReposNodePtr oRepos;
        unsigned int nID = 0;
        VCM::CString strName;
        VCM::CString strFolder;
    };
    std::map<const void*, TEntry> m_oWorkspaces;
    std::unique_ptr<char[]> m_pTokens;
    int m_nNext = 0;
};

// A workspace perspective that counts its refreshes.
class CWsPsp : public CTestNotebookPsp
{
public:
    CWsPsp(wxWindow* parent, VWX::CReposNodePtr repos, VWX::CMappingFolderNodePtr ws)
        : CTestNotebookPsp(parent, VWX::PSP_WORKSPACE, L"WS", repos, ws, 0)
    {
    }
    void RefreshWnd() override
    {
        ++m_nRefreshes;
        CTestNotebookPsp::RefreshWnd();
    }
    int m_nRefreshes = 0;
};

class FrameReposTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->Show();
        Pump();
        for (VWX::TPspType type : {VWX::PSP_MY_WORKSPACES, VWX::PSP_ISSUES, VWX::PSP_PROJECTS})
            VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
                type,
                [this, type](wxWindow* parent, VWX::CReposNodePtr repos) -> VWX::CPerspective*
                {
                    m_aMade.push_back(type);
                    return new CReposPsp(parent, type, repos);
                });
    }
    void TearDown() override
    {
        CGuiTest::TearDown();
        if (m_oServer.IsValid())
            m_oServer.Delete();
    }
    // Registers the peer's server and logs in; the repository nodes of the ids given.
    std::vector<VWX::CReposNodePtr> LogIn(CPeerScript& peer, VRM::CServerInfo& server,
                                          std::initializer_list<unsigned int> ids)
    {
        std::vector<VWX::CReposNodePtr> nodes;
        server = PeerRegistration(peer.GetPort(), false);
        EXPECT_TRUE(server.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(server);
        EXPECT_TRUE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain)) << peer.Transcript();
        for (unsigned int id : ids)
        {
            VRO::CReposViewProxy* repos = nullptr;
            EXPECT_TRUE(node->GetConnection()->GetReposByID(id, repos)) << id;
            nodes.push_back(repos ? node->GetFactory()->GetReposNode(repos) : VWX::CReposNodePtr());
        }
        return nodes;
    }
    bool Update(int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_pMain);
        m_pMain->ProcessEvent(event);
        return event.GetEnabled();
    }
    bool Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_pMain);
        return m_pMain->ProcessEvent(event);
    }
    wxString Setting(const wchar_t* path)
    {
        wxFileConfig config(L"", L"", wxString(StateFilePath()), L"", wxCONFIG_USE_LOCAL_FILE);
        return config.Read(path, wxString());
    }

    CFrame* m_pMain = nullptr;
    VRM::CServerInfo m_oServer;
    std::vector<VWX::TPspType> m_aMade;
};

TEST_F(FrameReposTest, TheLastRepositoryComesBackWithItsPerspectiveAndEachRemembersItsOwn)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").StaySilent(300);
    peer.Start();
    m_oServer = PeerRegistration(peer.GetPort(), false);
    ASSERT_TRUE(m_oServer.Add());
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer);
    ASSERT_TRUE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain)) << peer.Transcript();
    VRO::CReposViewProxy* main = nullptr;
    ASSERT_TRUE(node->GetConnection()->GetReposByID(1, main)) << peer.Transcript();
    VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(main);
    // The connection made tells the status bar.
    Pump();
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), L"Connected to 127.0.0.1");

    // Issues was in front when repository 1 was left; its access word 0x102 allows it.
    VRO::COptionsConfig().SetPspLastRepository(m_oServer.GetID(), 1);
    VWX::CDlgConfig(L"Main", 1, 0).Write(L"Active Psp", static_cast<long>(VWX::PSP_ISSUES));
    m_pMain->InitialiseRepos();
    EXPECT_EQ(m_pMain->GetReposContext().GetNode(), repos.GetNode());
    EXPECT_EQ(m_pMain->GetTitle(), L"Repository 'Main' - Tarnix");
    EXPECT_EQ(m_aMade, std::vector<VWX::TPspType>{VWX::PSP_ISSUES});
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_ISSUES);
    EXPECT_TRUE(repos->IsBold());
    // The window's tool bar offers what the access word allows of a 2016 server, the front
    // perspective's label bold.
    VWX::CPerspectivesTB* bar = m_pMain->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    std::vector<int> tools;
    for (int id = 20287; id <= 20294; ++id)
        if (bar->FindById(id))
            tools.push_back(id);
    EXPECT_EQ(tools, (std::vector<int>{20287, 20289, 20292, 20294}));
    ASSERT_NE(bar->GetLabel(20292), nullptr);
    EXPECT_EQ(bar->GetLabel(20292)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_NE(bar->GetLabel(20287)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    // The perspective in front shows no list: the bar says nothing of what was there before.
    Pump();
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), L"");
    Screenshot(m_pMain, "FrameRepos-toolbar");
    // Issues (bit 1) is offered, Projects (bit 20) is not, My Workspaces always.
    EXPECT_TRUE(m_pMain->EnablePsp(VWX::PSP_ISSUES, true));
    EXPECT_FALSE(m_pMain->EnablePsp(VWX::PSP_PROJECTS, false));
    EXPECT_TRUE(m_pMain->EnablePsp(VWX::PSP_MY_WORKSPACES, false));

    // Leaving the repository stores the perspective in front; coming back shows the same
    // perspective object again.
    m_pMain->CreateMyWorkspacesPerspective(repos);
    VWX::CPerspective* workspaces = m_pMain->GetActivePerspective().GetPerspective();
    ASSERT_NE(workspaces, nullptr);
    m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active Psp"), L"0");
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
    const size_t made = m_aMade.size();
    m_pMain->SetReposContext(repos, false);
    EXPECT_EQ(m_pMain->GetActivePerspective().GetPerspective(), workspaces);
    EXPECT_EQ(m_aMade.size(), made);
    uint32_t server = 0;
    uint32_t last = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, last);
    EXPECT_EQ(server, m_oServer.GetID());
    EXPECT_EQ(last, 1u);

    // Offline the rules need the connection where they say so.
    node->GetConnection()->GoOffline();
    EXPECT_FALSE(m_pMain->EnablePsp(VWX::PSP_ISSUES, true));
    EXPECT_TRUE(m_pMain->EnablePsp(VWX::PSP_MY_WORKSPACES, false));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    Screenshot(m_pMain, "FrameRepos-context");
}

// Two workspaces of one name in the workspace picker: each row names the folder that tells it
// from the other, and the row fits the picker; a name of its own needs no folder.
TEST_F(FrameReposTest, ThePickerTellsTwoWorkspacesOfOneNameApartWithinItsWidth)
{
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin("desk", "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}})
        .StaySilent(300);
    peer.Start();
    m_oServer = PeerRegistration(peer.GetPort(), false);
    ASSERT_TRUE(m_oServer.Add());
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer);
    ASSERT_TRUE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain)) << peer.Transcript();
    VRO::CReposViewProxy* view = nullptr;
    ASSERT_TRUE(node->GetConnection()->GetReposByID(1, view)) << peer.Transcript();
    VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(view);
    CWorkspaceSource source;
    const VWX::CMappingFolderNodePtr made[] = {
        source.Add(repos, 7, L"main", L"/home/someone/with/a/long/path/Sample/main"),
        source.Add(repos, 8, L"main", L"/home/someone/with/a/long/path/Other/main"),
        source.Add(repos, 9, L"dev", L"/home/someone/with/a/long/path/Sample/dev")};
    VWX::Services().Get<VWX::CFrameSteps>().m_fWorkspacePerspective =
        [](wxWindow* parent, VWX::CMappingFolderNodePtr ws) -> VWX::CPerspective*
    { return new CWsPsp(parent, VWX::GetWorkspaceRepos(ws), ws); };
    m_pMain->SetReposContext(repos, false);
    VWX::CPerspectivesTB* bar = m_pMain->GetPerspectivesTB();
    for (const VWX::CMappingFolderNodePtr& ws : made)
    {
        m_pMain->CreateWorkspacePerspective(ws);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return VWX::GetPerspectiveWorkspace(
                           m_pMain->GetActivePerspective().GetPerspective())
                           .GetNode() == ws.GetNode();
            }));
    }
    // A window wide enough for the whole bar gives the picker its full width.
    m_pMain->SetSize(wxSize(1500, 700));
    Pump(10);
    wxComboBox* combo = bar->GetCombo();
    ASSERT_NE(combo, nullptr);
    std::vector<std::wstring> rows;
    for (unsigned int i = 0; i < combo->GetCount(); ++i)
        rows.push_back(combo->GetString(i).ToStdWstring());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"main (Sample)", L"main (Other)", L"dev"}));
    // The row fits the picker's text field (its button takes the rest).
    for (const std::wstring& row : rows)
        EXPECT_LT(combo->GetTextExtent(row).GetWidth(), combo->GetSize().GetWidth() - 30)
            << wxString(row).utf8_string();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameReposTest, EachRepositoryRemembersItsFrontWorkspaceAndOpensItAgain)
{
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin("desk", "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}, {2, "Second", 0x102}})
        .StaySilent(300);
    peer.Start();
    m_oServer = PeerRegistration(peer.GetPort(), false);
    ASSERT_TRUE(m_oServer.Add());
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer);
    ASSERT_TRUE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain)) << peer.Transcript();
    VRO::CReposViewProxy* first = nullptr;
    VRO::CReposViewProxy* second = nullptr;
    ASSERT_TRUE(node->GetConnection()->GetReposByID(1, first)) << peer.Transcript();
    ASSERT_TRUE(node->GetConnection()->GetReposByID(2, second)) << peer.Transcript();
    VWX::CReposNodePtr reposA = node->GetFactory()->GetReposNode(first);
    VWX::CReposNodePtr reposB = node->GetFactory()->GetReposNode(second);

    CWorkspaceSource source;
    VWX::CMappingFolderNodePtr wsA = source.Add(reposA, 7, L"alpha");
    VWX::CMappingFolderNodePtr wsB = source.Add(reposB, 9, L"beta");
    std::vector<const void*> made;
    VWX::Services().Get<VWX::CFrameSteps>().m_fWorkspacePerspective =
        [&made](wxWindow* parent, VWX::CMappingFolderNodePtr ws) -> VWX::CPerspective*
    {
        made.push_back(ws.GetNode());
        return new CWsPsp(parent, VWX::GetWorkspaceRepos(ws), ws);
    };
    const auto front = [this] { return m_pMain->GetActivePerspective().GetPerspective(); };
    const auto frontWS = [&front] { return VWX::GetPerspectiveWorkspace(front()).GetNode(); };
    VWX::CPerspectivesTB* bar = m_pMain->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);

    m_pMain->SetReposContext(reposA, false);
    EXPECT_EQ(front()->GetType(), VWX::PSP_MY_WORKSPACES);
    // Opening a workspace waits for idle time; a new perspective is filled once, not
    // refreshed again when it is selected.
    m_pMain->CreateWorkspacePerspective(wsA);
    EXPECT_NE(front()->GetType(), VWX::PSP_WORKSPACE);
    ASSERT_TRUE(PumpUntil([&] { return frontWS() == wsA.GetNode(); }));
    auto* alpha = dynamic_cast<CWsPsp*>(front());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->m_nRefreshes, 1);
    EXPECT_EQ(bar->GetWorkspace().GetNode(), wsA.GetNode());
    EXPECT_EQ(bar->GetCombo()->GetStringSelection(), L"alpha");
    // The repository row above the controller shows whole: the row is as high as it asks and
    // its caption inside what the window shows.
    ASSERT_NE(alpha->GetReposTB(), nullptr);
    EXPECT_GE(alpha->GetReposTB()->GetSize().y, alpha->GetReposTB()->GetBestSize().y);
    EXPECT_EQ(CutShort(alpha->GetReposTB()->GetStatusLabel()), "");
    SettleScreen();
    Screenshot(m_pMain, "FrameRepos-workspace");

    // Leaving A stores the workspace perspective and its workspace.
    m_pMain->SetReposContext(reposB, false);
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active Psp"), L"1");
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active WS"), L"7");
    EXPECT_EQ(front()->GetType(), VWX::PSP_MY_WORKSPACES);
    EXPECT_EQ(front()->GetReposNode().GetNode(), reposB.GetNode());

    // Back on A: the same perspective at idle time, refreshed, nothing made.
    m_pMain->SetReposContext(reposA, false);
    ASSERT_TRUE(PumpUntil([&] { return front() == alpha; }));
    EXPECT_EQ(alpha->m_nRefreshes, 2);
    EXPECT_EQ(made, std::vector<const void*>{wsA.GetNode()});

    // A workspace of B opened while A is the context brings B along.
    m_pMain->CreateWorkspacePerspective(wsB);
    ASSERT_TRUE(PumpUntil([&] { return frontWS() == wsB.GetNode(); }));
    EXPECT_EQ(m_pMain->GetReposContext().GetNode(), reposB.GetNode());
    EXPECT_EQ(m_pMain->GetTitle(), L"Repository 'Second' - Tarnix");
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active Psp"), L"1");
    EXPECT_EQ(bar->GetWorkspace().GetNode(), wsB.GetNode());
    m_pMain->SetReposContext(reposA, false);
    ASSERT_TRUE(PumpUntil([&] { return front() == alpha; }));
    EXPECT_EQ(Setting(L"/Dlgs/Main-2/Active Psp"), L"1");
    EXPECT_EQ(Setting(L"/Dlgs/Main-2/Active WS"), L"9");

    // Meanwhile B's workspace was deleted: B opens on My Workspaces, no workspace perspective.
    source.Remove(wsB);
    m_pMain->SetReposContext(reposB, false);
    Pump(10);
    EXPECT_EQ(front()->GetType(), VWX::PSP_MY_WORKSPACES);
    EXPECT_EQ(front()->GetReposNode().GetNode(), reposB.GetNode());
    EXPECT_EQ(made.size(), 2u);

    // Without a workspace creator the stored workspace is not waited for.
    m_pMain->SetReposContext(reposA, false);
    ASSERT_TRUE(PumpUntil([&] { return front() == alpha; }));
    m_pMain->SetReposContext(reposB, false);
    VWX::Services().Get<VWX::CFrameSteps>().m_fWorkspacePerspective = nullptr;
    m_pMain->SetReposContext(reposA, false);
    EXPECT_EQ(front()->GetType(), VWX::PSP_MY_WORKSPACES);
    EXPECT_EQ(front()->GetReposNode().GetNode(), reposA.GetNode());

    // Next and Previous stay with this repository's perspectives, never B's hidden ones.
    std::vector<VWX::CPerspective*> cycle;
    for (int i = 0; i < 3; ++i)
    {
        Command(VWX::FRAME_CMD_NEXT_PSP);
        cycle.push_back(front());
    }
    VWX::CPerspective* workspacesA = cycle[1];
    EXPECT_EQ(cycle, (std::vector<VWX::CPerspective*>{alpha, workspacesA, alpha}));
    EXPECT_EQ(workspacesA->GetReposNode().GetNode(), reposA.GetNode());
    Command(VWX::FRAME_CMD_PREV_PSP);
    EXPECT_EQ(front(), workspacesA);

    // The workspace's tabs close on request; an unknown workspace has none to refuse.
    EXPECT_TRUE(m_pMain->CloseWorkspacePspTabs(wsA));
    EXPECT_TRUE(m_pMain->CloseWorkspacePspTabs(wsB));
    node->GetConnection()->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameReposTest, BeforeAnyRepositoryTheLogPaneFollowsItsFlag)
{
    // Built and shown, no repository context yet: the log pane is hidden as the View menu
    // says, and the first warning opens it 100 pixels above the foot.
    EXPECT_FALSE(m_pMain->GetSplitter()->IsSplit());
    EXPECT_FALSE(m_pMain->GetListLog()->IsShown());
    EXPECT_FALSE(m_pMain->GetMenuBar()->IsChecked(VWX::FRAME_CMD_SHOW_LOG));
    m_pMain->DisplayWarningMsg(L"early");
    ASSERT_TRUE(PumpUntil([this] { return m_pMain->GetSplitter()->IsSplit(); }));
    Pump();
    EXPECT_EQ(m_pMain->GetSplitter()->GetSashPosition(),
              m_pMain->GetSplitter()->GetSize().GetHeight() - 100);
}

TEST_F(FrameReposTest, TheRepositoryRowShowsWholeAtTheDefaultFontAndALargerOne)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").StaySilent(300);
    peer.Start();
    const std::vector<VWX::CReposNodePtr> repos = LogIn(peer, m_oServer, {1});
    ASSERT_TRUE(repos[0].IsOk()) << peer.Transcript();
    CWorkspaceSource source;
    // Each workspace perspective is made with its font scaled; the windows it builds inside
    // take that font.
    double scale = 1;
    VWX::Services().Get<VWX::CFrameSteps>().m_fWorkspacePerspective =
        [&scale](wxWindow* parent, VWX::CMappingFolderNodePtr ws) -> VWX::CPerspective*
    {
        auto* psp = new CWsPsp(parent, VWX::GetWorkspaceRepos(ws), ws);
        psp->SetFont(psp->GetFont().Scaled(scale));
        return psp;
    };
    m_pMain->SetReposContext(repos[0], false);
    const int normal = m_pMain->GetFont().GetPixelSize().GetHeight();
    const struct
    {
        double factor;
        unsigned int id;
        const wchar_t* name;
    } cases[] = {{1.0, 7, L"alpha"}, {1.8, 8, L"beta"}};
    for (const auto& [factor, id, name] : cases)
    {
        scale = factor;
        VWX::CMappingFolderNodePtr ws = source.Add(repos[0], id, name);
        m_pMain->CreateWorkspacePerspective(ws);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return VWX::GetPerspectiveWorkspace(
                           m_pMain->GetActivePerspective().GetPerspective())
                           .GetNode() == ws.GetNode();
            }));
        auto* psp = dynamic_cast<CWsPsp*>(m_pMain->GetActivePerspective().GetPerspective());
        ASSERT_NE(psp, nullptr);
        VWX::CPspReposTB* row = psp->GetReposTB();
        ASSERT_NE(row, nullptr);
        SettleScreen(300);
        EXPECT_EQ(row->GetStatusLabel()->GetLabelText(), L" 127.0.0.1/Main");
        EXPECT_GE(row->GetStatusLabel()->GetFont().GetPixelSize().GetHeight(),
                  static_cast<int>(normal * factor) - 1)
            << factor;
        EXPECT_GE(row->GetSize().y, row->GetBestSize().y) << factor;
        EXPECT_EQ(CutShort(row->GetStatusLabel()), "") << factor;
    }
    SettleScreen();
    Screenshot(m_pMain, "FrameRepos-workspace-large-font");
    repos[0]->GetFactory()->GetConnection()->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Bit n of an access word.
constexpr unsigned int Bit(int n)
{
    return 1u << n;
}

TEST_F(FrameReposTest, PerspectiveRulesFollowTheAccessWordAndTheServerVersion)
{
    for (int type = 0; type <= 10; ++type)
        VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
            static_cast<VWX::TPspType>(type),
            [type](wxWindow* parent, VWX::CReposNodePtr repos) -> VWX::CPerspective*
            { return new CReposPsp(parent, static_cast<VWX::TPspType>(type), repos); });
    const std::vector<TPeerRepos> list = {{1, "None", 0},
                                          {2, "Merging", Bit(19) | Bit(22)},
                                          {3, "Tasks", Bit(1) | Bit(20) | Bit(25) | Bit(26)},
                                          {4, "Projects", Bit(20) | Bit(27)}};
    // Per repository, for My Workspaces, Issues, Reports, Repository, Administration,
    // Merging, Projects and My Tasks: 1 shown, 0 not, x shown only by a connected server
    // older than 2009.2 (offline the bits decide).
    const VWX::TPspType types[] = {VWX::PSP_MY_WORKSPACES, VWX::PSP_ISSUES, VWX::PSP_REPORTS,
                                   VWX::PSP_STREAMS,       VWX::PSP_ADMIN,  VWX::PSP_MERGE_MANAGER,
                                   VWX::PSP_PROJECTS,      VWX::PSP_MY_WORK};
    const char* rules[] = {"10x11x00", "10111100", "11x00x11", "10x11x10"};
    VRM::CServerInfo servers[2];
    for (unsigned int minor : {1u, 2u})
    {
        CPeerScript peer;
        TPeerDetails details;
        details.m_nMajor = 2009;
        details.m_nMinor = minor;
        peer.ExpectHello("127.0.0.1").SendDetails(details);
        peer.ExpectChallengeLogin("desk", "alice", "secret").SendAftermath(list).StaySilent(300);
        peer.Start();
        VRM::CServerInfo& server = servers[minor - 1];
        const std::vector<VWX::CReposNodePtr> repos = LogIn(peer, server, {1, 2, 3, 4});
        ASSERT_TRUE(repos[3].IsOk()) << peer.Transcript();
        for (bool connected : {true, false})
        {
            if (!connected)
                repos[0]->GetFactory()->GetConnection()->GoOffline();
            for (size_t r = 0; r < repos.size(); ++r)
            {
                m_pMain->SetReposContext(repos[r], false);
                for (size_t t = 0; t < std::size(types); ++t)
                {
                    const char rule = rules[r][t];
                    const bool shown = rule == '1' || (rule == 'x' && connected && minor == 1);
                    EXPECT_EQ(m_pMain->EnablePsp(types[t], false), shown)
                        << "2009." << minor << " " << list[r].m_strName << " type " << types[t]
                        << (connected ? " connected" : " offline");
                    // Commands that need the server are off while it is.
                    if (!connected)
                    {
                        EXPECT_FALSE(m_pMain->EnablePsp(types[t], true));
                    }
                }
                // Offline the commands that need no server follow the rules; Repository is off
                // even where its perspective exists.
                if (!connected)
                {
                    m_pMain->CreateStreamsPerspective(repos[r]);
                    EXPECT_EQ(Update(VWX::FRAME_CMD_PSP_WORKSPACES), rules[r][0] == '1') << r;
                    EXPECT_EQ(Update(VWX::FRAME_CMD_PSP_MY_WORK), rules[r][7] == '1') << r;
                    EXPECT_FALSE(Update(VWX::FRAME_CMD_PSP_STREAMS)) << r;
                    EXPECT_FALSE(Update(VWX::FRAME_CMD_PSP_PROJECTS)) << r;
                }
                else // Repository needs the connection only, not the access word.
                    EXPECT_TRUE(Update(VWX::FRAME_CMD_PSP_STREAMS)) << r;
            }
        }
        m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
    Pump();
    VWX::EmptyServerNodeFactory();
    for (VRM::CServerInfo& server : servers)
        if (server.IsValid())
            server.Delete();
}

TEST_F(FrameReposTest, PerspectiveKeysOpenTheirPerspectivesAndF5ReachesRefresh)
{
    std::vector<int> made;
    for (int type = 0; type <= 10; ++type)
        VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
            static_cast<VWX::TPspType>(type),
            [type, &made](wxWindow* parent, VWX::CReposNodePtr repos) -> VWX::CPerspective*
            {
                made.push_back(type);
                return new CReposPsp(parent, static_cast<VWX::TPspType>(type), repos);
            });
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin("desk", "alice", "secret")
        .SendAftermath({{1, "All", Bit(1) | Bit(19) | Bit(20) | Bit(22) | Bit(26) | Bit(27)}})
        .StaySilent(300);
    peer.Start();
    const std::vector<VWX::CReposNodePtr> repos = LogIn(peer, m_oServer, {1});
    ASSERT_TRUE(repos[0].IsOk()) << peer.Transcript();
    m_pMain->SetReposContext(repos[0], false);
    ASSERT_EQ(made, std::vector<int>{VWX::PSP_PROJECTS});
    std::vector<int> commands;
    m_pMain->GetMainPanel()->Bind(wxEVT_MENU,
                                  [&commands](wxCommandEvent& event)
                                  {
                                      commands.push_back(event.GetId());
                                      event.Skip();
                                  });
    m_pMain->Raise();
    wxUIActionSimulator input;
    const std::pair<char, VWX::TPspType> keys[] = {
        {'1', VWX::PSP_MY_WORK},  {'2', VWX::PSP_MY_WORKSPACES}, {'3', VWX::PSP_STREAMS},
        {'4', VWX::PSP_PROJECTS}, {'5', VWX::PSP_MERGE_MANAGER}, {'6', VWX::PSP_ISSUES},
        {'7', VWX::PSP_REPORTS},  {'8', VWX::PSP_ADMIN}};
    for (const auto& [key, type] : keys)
    {
        m_pMain->GetMainPanel()->SetFocus();
        m_pMain->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        Pump();
        input.Char(key, wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([&, type = type]
                              { return m_pMain->GetActivePerspective()->GetType() == type; }))
            << "Ctrl+" << key;
    }
    // Every kind was made once, the Projects perspective at the start reused by Ctrl+4.
    EXPECT_EQ(made, (std::vector<int>{VWX::PSP_PROJECTS, VWX::PSP_MY_WORK, VWX::PSP_MY_WORKSPACES,
                                      VWX::PSP_STREAMS, VWX::PSP_MERGE_MANAGER, VWX::PSP_ISSUES,
                                      VWX::PSP_REPORTS, VWX::PSP_ADMIN}));
    commands.clear();
    m_pMain->GetMainPanel()->SetFocus();
    input.Char(WXK_F5);
    EXPECT_TRUE(PumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<int>{VWX::FRAME_CMD_REFRESH});
    // Ctrl+Shift+Tab goes back to the perspective before Administration.
    m_pMain->GetMainPanel()->SetFocus();
    input.Char(WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(
        PumpUntil([&] { return m_pMain->GetActivePerspective()->GetType() == VWX::PSP_REPORTS; }));
    Screenshot(m_pMain, "FrameRepos-keys");

    // Select Repository asks even with one server of one repository; a cancel keeps it. A
    // selection asked for while the dialog is open (a repository deleted in its tree asks for
    // one) opens no second dialog over it.
    int asked = 0;
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos =
        [&asked, this](wxWindow*, VWX::CReposNodePtr&)
    {
        if (++asked == 1)
            m_pMain->SelectRepository(false, nullptr);
        return static_cast<int>(wxID_CANCEL);
    };
    EXPECT_TRUE(Command(VWX::FRAME_CMD_SELECT_REPOS));
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_pMain->GetReposContext().GetNode(), repos[0].GetNode());
    repos[0]->GetFactory()->GetConnection()->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();

    // A close after the session-end query writes no window state but still records the
    // repository's front perspective.
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active Psp"), L"");
    wxCloseEvent query(wxEVT_QUERY_END_SESSION);
    query.SetCanVeto(true);
    m_pMain->OnQueryEndSession(query);
    EXPECT_FALSE(query.GetVeto());
    wxWeakRef<wxWindow> gone(m_pMain);
    m_pMain->Close(true);
    EXPECT_TRUE(PumpUntil([&] { return !gone; }));
    EXPECT_EQ(Setting(L"/Dlgs/Main-1/Active Psp"), L"3");
    EXPECT_EQ(Setting(L"/Dlgs/Main/Show Log"), L"");
}

TEST_F(FrameReposTest, AToolsLabelPressesItsToolAndIsGreyedWithIt)
{
    VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
        VWX::PSP_ADMIN,
        [](wxWindow* parent, VWX::CReposNodePtr) -> VWX::CPerspective*
        { return new CReposPsp(parent, VWX::PSP_ADMIN, VWX::CReposNodePtr()); });
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").StaySilent(300);
    peer.Start();
    const std::vector<VWX::CReposNodePtr> repos = LogIn(peer, m_oServer, {1});
    ASSERT_TRUE(repos[0].IsOk()) << peer.Transcript();
    m_pMain->SetReposContext(repos[0], false);
    ASSERT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_MY_WORKSPACES);
    VWX::CPerspectivesTB* bar = m_pMain->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    m_pMain->Raise();
    Pump();
    m_pMain->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Pump();
    // Repository is offered by the access word but nothing makes its perspective here: its
    // tool and its label are greyed; the others are not.
    const int STREAMS = VWX::FRAME_CMD_PSP_STREAMS, ISSUES = VWX::FRAME_CMD_PSP_ISSUES,
              ADMIN = VWX::FRAME_CMD_PSP_ADMIN;
    ASSERT_NE(bar->FindById(STREAMS), nullptr);
    EXPECT_FALSE(bar->GetToolEnabled(STREAMS));
    EXPECT_FALSE(bar->GetLabel(STREAMS)->IsEnabled());
    for (int id : {ISSUES, ADMIN})
    {
        EXPECT_TRUE(bar->GetToolEnabled(id)) << id;
        EXPECT_TRUE(bar->GetLabel(id)->IsEnabled()) << id;
    }

    // A click on a label is one on its tool; on a greyed one it does nothing.
    wxUIActionSimulator input;
    auto clickLabel = [&](int id)
    {
        const wxRect label = bar->GetLabel(static_cast<unsigned int>(id))->GetScreenRect();
        input.MouseMove(label.GetLeft() + label.GetWidth() / 2,
                        label.GetTop() + label.GetHeight() / 2);
        Pump();
        input.MouseClick();
    };
    clickLabel(ADMIN);
    EXPECT_TRUE(
        PumpUntil([&] { return m_pMain->GetActivePerspective()->GetType() == VWX::PSP_ADMIN; }));
    EXPECT_EQ(bar->GetLabel(ADMIN)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    clickLabel(STREAMS);
    Pump();
    EXPECT_EQ(m_pMain->GetActivePerspective()->GetType(), VWX::PSP_ADMIN);
    clickLabel(ISSUES);
    EXPECT_TRUE(
        PumpUntil([&] { return m_pMain->GetActivePerspective()->GetType() == VWX::PSP_ISSUES; }));
    // Offline, Issues needs the server: greyed with its label. The bar rebuilt for the new
    // state still shows the perspective in front.
    repos[0]->GetFactory()->GetConnection()->GoOffline();
    m_pMain->UpdateConnectionStatus();
    m_pMain->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Pump();
    EXPECT_FALSE(bar->GetToolEnabled(ISSUES));
    EXPECT_FALSE(bar->GetLabel(ISSUES)->IsEnabled());
    EXPECT_EQ(bar->GetLabel(ISSUES)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    Screenshot(m_pMain, "FrameRepos-tool-labels");
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameReposTest, TheOnlyRepositoryIsTakenAndItsServerConnectsOnItsOwnInTheBackground)
{
    // A first login leaves the server's repository list in the connection database.
    {
        CPeerScript peer;
        peer.LogIn("desk", "alice", "secret").StaySilent(100);
        peer.Start();
        m_oServer = PeerRegistration(peer.GetPort(), true);
        ASSERT_TRUE(m_oServer.Add());
        VWX::CConnectionNodePtr first = VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer);
        ASSERT_TRUE(VWX::ConnectWithProgress(first->GetConnection(), m_pMain)) << peer.Transcript();
        ASSERT_TRUE(WaitUntil([&peer] { return !peer.IsRunning(); }));
        VWX::EmptyServerNodeFactory();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
    // The server moved: the next start finds it at its new port.
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1").WaitForTest(1);
    peer.Start();
    m_oServer.SetPortNo(peer.GetPort());
    ASSERT_TRUE(m_oServer.Update());

    // Start-up without a last repository: the only repository of the only server, no dialog;
    // its server connects in the background, the window meanwhile live.
    m_pMain->InitialiseRepos();
    VWX::CReposNodePtr repos = m_pMain->GetReposContext();
    ASSERT_TRUE(repos.IsOk());
    EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Main"));
    EXPECT_EQ(m_pMain->GetTitle(), L"Repository 'Main' - Tarnix");
    VRM::IConnectionProxyBase* connection = repos->GetFactory()->GetConnection();
    EXPECT_TRUE(VWX::IsConnectInProgress(connection));
    EXPECT_FALSE(connection->IsConnected());
    Pump();
    EXPECT_TRUE(VWX::IsConnectInProgress(connection)) << peer.Transcript();
    // No stored front perspective, no projects right: My Workspaces.
    EXPECT_EQ(m_aMade, std::vector<VWX::TPspType>{VWX::PSP_MY_WORKSPACES});
    uint32_t server = 0;
    uint32_t last = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, last);
    EXPECT_EQ(server, m_oServer.GetID());
    EXPECT_EQ(last, 1u);
    // The connect the server never answers ends with Disconnect on the tool bars.
    VWX::CancelConnect(connection);
    EXPECT_FALSE(VWX::IsConnectInProgress(connection));
    EXPECT_FALSE(connection->IsConnected());
    // The same repository again changes nothing; a registration that does not ask for it
    // after a failure is not connected again on its own.
    m_pMain->SetReposContext(repos, false);
    EXPECT_EQ(m_aMade.size(), 1u);
    EXPECT_EQ(m_pMain->GetReposContext().GetNode(), repos.GetNode());
    EXPECT_FALSE(VWX::IsConnectInProgress(connection));
    peer.Release(1);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// The server refuses the connection in the middle of a call, which drops it: the server tree
// shown draws its server offline at the next idle time, with nothing else happening.
TEST_F(FrameReposTest, AConnectionDroppedInACallShowsOfflineInTheServerTree)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret")
        .ExpectCall(0, 13)
        .Send(0, 13, CPeerWriter().Text("shutting down").Get())
        .StaySilent(100);
    peer.Start();
    LogIn(peer, m_oServer, {});
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer);
    ASSERT_TRUE(node->GetConnection()->IsConnected()) << peer.Transcript();
    auto* tree = new VWX::CTreeView(m_pMain, VWX::CPerspectivePtr(), VWX::CNodePtr(node),
                                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    tree->SetSize(0, 0, 300, 200);
    m_pMain->RegisterNodeWindow(tree);
    tree->Populate();
    Pump();
    const wxTreeItemId item = tree->GetRootItem();
    ASSERT_TRUE(item.IsOk());
    const int online = tree->GetItemImage(item);
    // A call the server answers with its refusal.
    VCM::TObjectInvokeRef<VRM::CConnection> connection = node->GetConnection()->GetRawConnection();
    ASSERT_TRUE(connection.IsOk());
    EXPECT_THROW(connection->TruncateLog(), VRM::EServerDisconnected);
    connection = VCM::TObjectInvokeRef<VRM::CConnection>();
    EXPECT_FALSE(node->GetConnection()->IsConnected());
    EXPECT_TRUE(WaitUntil([&] { return tree->GetItemImage(item) != online; })) << peer.Transcript();
    m_pMain->UnregisterNodeWindow(tree);
    tree->Destroy();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameReposTest, AFirstRegistrationConnectsToLearnItsOnlyRepositoryAndTakesIt)
{
    // Just registered: the connection database knows no repository of the server yet.
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").StaySilent(300);
    peer.Start();
    m_oServer = PeerRegistration(peer.GetPort(), false);
    ASSERT_TRUE(m_oServer.Add());
    // The server tree's node of it, as the registration left it (its client named "desk").
    ASSERT_TRUE(VWX::GetServerNodeFactory()->GetConnectionNode(m_oServer).IsOk());
    int asked = 0;
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos =
        [&asked](wxWindow*, VWX::CReposNodePtr&)
    {
        ++asked;
        return static_cast<int>(wxID_CANCEL);
    };
    m_pMain->InitialiseRepos();
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos = nullptr;
    EXPECT_EQ(asked, 0);
    VWX::CReposNodePtr repos = m_pMain->GetReposContext();
    ASSERT_TRUE(repos.IsOk()) << peer.Transcript();
    EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Main"));
    EXPECT_TRUE(repos->GetFactory()->GetConnection()->IsConnected());
    repos->GetFactory()->GetConnection()->GoOffline();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// A perspective of a tree under a strip of buttons, as the split perspectives lay theirs out.
class CTreePsp : public CReposPsp
{
public:
    CTreePsp(wxWindow* parent, VWX::TPspType type) : CReposPsp(parent, type, VWX::CReposNodePtr())
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxButton(this, wxID_ANY, L"Tool"), 0);
        m_pTree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(200, 200),
                                 wxTR_HAS_BUTTONS | wxTR_SINGLE);
        const wxTreeItemId root = m_pTree->AddRoot(L"Streams");
        m_pTree->AppendItem(root, L"main");
        m_pTree->AppendItem(root, L"dev");
        m_pTree->Expand(root);
        m_pTree->SelectItem(root);
        sizer->Add(m_pTree, 1, wxEXPAND);
        SetSizer(sizer);
    }
    wxTreeCtrl* m_pTree = nullptr;
};

TEST_F(FrameReposTest, APerspectiveBroughtToTheFrontTakesTheKeyboardInItsTree)
{
    std::map<VWX::TPspType, CTreePsp*> made;
    for (VWX::TPspType type : {VWX::PSP_STREAMS, VWX::PSP_MY_WORKSPACES})
        VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
            type,
            [&made, type](wxWindow* parent, VWX::CReposNodePtr) -> VWX::CPerspective*
            { return made[type] = new CTreePsp(parent, type); });
    m_pMain->Raise();
    m_pMain->CreateStreamsPerspective(VWX::CReposNodePtr());
    ASSERT_EQ(made.size(), 1u);
    SettleScreen(100);
    EXPECT_EQ(wxWindow::FindFocus(), made[VWX::PSP_STREAMS]->m_pTree);
    // The first arrow moves the selection from the root to the first stream.
    wxUIActionSimulator input;
    input.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            wxTreeCtrl* tree = made[VWX::PSP_STREAMS]->m_pTree;
            return tree->GetItemText(tree->GetSelection()) == L"main";
        }));
    m_pMain->CreateMyWorkspacesPerspective(VWX::CReposNodePtr());
    SettleScreen(100);
    EXPECT_EQ(wxWindow::FindFocus(), made[VWX::PSP_MY_WORKSPACES]->m_pTree);
    m_pMain->CreateStreamsPerspective(VWX::CReposNodePtr());
    SettleScreen(100);
    EXPECT_EQ(wxWindow::FindFocus(), made[VWX::PSP_STREAMS]->m_pTree);
    // A window over the main window keeps the keyboard.
    auto* over = new wxDialog(m_pMain, wxID_ANY, L"over");
    auto* text = new wxTextCtrl(over, wxID_ANY);
    over->Show();
    text->SetFocus();
    SettleScreen(100);
    const wxWindow* before = wxWindow::FindFocus();
    m_pMain->CreateMyWorkspacesPerspective(VWX::CReposNodePtr());
    Pump();
    EXPECT_EQ(wxWindow::FindFocus(), before);
    over->Destroy();
    Pump();
}

TEST_F(FrameReposTest, AGoneLastRepositoryLeadsToTheSelection)
{
    m_oServer = PeerRegistration(2104, false);
    ASSERT_TRUE(m_oServer.Add());
    VRO::COptionsConfig().SetPspLastRepository(m_oServer.GetID(), 9);
    int selections = 0;
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos =
        [&selections](wxWindow*, VWX::CReposNodePtr&)
    {
        ++selections;
        return static_cast<int>(wxID_CANCEL);
    };
    m_pMain->InitialiseRepos();
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos = nullptr;
    EXPECT_EQ(selections, 1);
    EXPECT_FALSE(m_pMain->GetReposContext().IsOk());
    EXPECT_EQ(m_pMain->GetTitle(), L"Tarnix");
}

TEST_F(FrameReposTest, EachGettingStartedCommandOpensItsPageInANewWindow)
{
    const auto floating = []
    {
        std::vector<VWX::CFloatingFrame*> frames;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<VWX::CFloatingFrame*>(window))
                if (!frame->IsBeingDeleted())
                    frames.push_back(frame);
        return frames;
    };
    VWX::CServerNodeFactory* factory = VWX::GetServerNodeFactory();
    const std::pair<int, VWX::CNode*> cases[] = {
        {VWX::FRAME_CMD_GS_WS, factory->GetGettingStartedWSNode().GetNode()},
        {VWX::FRAME_CMD_GS_STREAM, factory->GetGettingStartedStreamNode().GetNode()},
        {VWX::FRAME_CMD_GS_MERGING, factory->GetGettingStartedMergeNode().GetNode()},
        {VWX::FRAME_CMD_GS_PROJECTS, factory->GetGettingStartedProjectNode().GetNode()},
        {VWX::FRAME_CMD_GS_WS, factory->GetGettingStartedWSNode().GetNode()}};
    size_t count = 0;
    for (const auto& [id, node] : cases)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        m_pMain->ProcessEvent(command);
        Pump();
        const std::vector<VWX::CFloatingFrame*> frames = floating();
        ASSERT_EQ(frames.size(), ++count) << id;
        bool shown = false;
        for (VWX::CFloatingFrame* frame : frames)
            shown = shown || frame->GetDisplayNode().GetNode() == node;
        EXPECT_TRUE(shown) << id;
    }
    VWX::CFloatingFrame* last = floating().back();
    last->SetSize(640, 480);
    last->Raise();
    Pump(20);
    Screenshot(last, "FrameRepos-getting-started");
}

} // namespace
} // namespace TARNIX::TEST
