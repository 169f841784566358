// The main window's repository context over the real server tree, against the scripted peer:
// the last repository comes back at start with its front perspective and its title, each
// repository remembers its own front perspective in the settings file, and the perspective
// rules follow the repository's access word once the server is connected.

#include "peer/PeerScript.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXDlgConfig.h"
#include "vwx/VWXFloatingFrame.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXGettingStarted.h"
#include "vwx/VWXPerspectivesTB.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXServerTree.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>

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
            CFrame::SetPerspectiveCreator(
                type,
                [this, type](wxWindow* parent, VWX::CReposNodePtr repos) -> VWX::CPerspective*
                {
                    m_aMade.push_back(type);
                    return new CReposPsp(parent, type, repos);
                });
    }
    void TearDown() override
    {
        for (int type = 0; type <= 10; ++type)
            CFrame::SetPerspectiveCreator(static_cast<VWX::TPspType>(type), nullptr);
        CGuiTest::TearDown();
        if (m_oServer.IsValid())
            m_oServer.Delete();
    }
    wxString Setting(const wchar_t* path)
    {
        wxFileConfig config(L"", L"", wxGetHomeDir() + L"/.tarnixrc", L"", wxCONFIG_USE_LOCAL_FILE);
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
    Pump();
    EXPECT_EQ(m_pMain->GetStatusBar()->GetStatusText(0), L"Connected to 127.0.0.1");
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
        ASSERT_TRUE(PumpUntil([&peer] { return !peer.IsRunning(); }));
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
    peer.Release(1);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameReposTest, AGoneLastRepositoryLeadsToTheSelection)
{
    m_oServer = PeerRegistration(2104, false);
    ASSERT_TRUE(m_oServer.Add());
    VRO::COptionsConfig().SetPspLastRepository(m_oServer.GetID(), 9);
    int selections = 0;
    CFrame::SetSelectReposStep(
        [&selections](wxWindow*, VWX::CReposNodePtr&)
        {
            ++selections;
            return static_cast<int>(wxID_CANCEL);
        });
    m_pMain->InitialiseRepos();
    CFrame::SetSelectReposStep(nullptr);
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
