// The workspace's custom actions: those offered on workspaces (availability bit 0x08) asked of
// the server once while connected, with the command IDs 20001 upward and never past 20099;
// asked again after a disconnection or the repository's reset of custom actions.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROCustomActionEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <deque>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string WorkspaceAction(uint32_t id, const std::string& name, uint32_t availability)
{
    return CPeerWriter().U8(1).U32(id).U32(0).U32(0).Text(name).Text("").U32(availability).Get();
}

class WorkspaceCustomActionsTest : public CWorkspaceTreeTest
{
protected:
    void TearDown() override
    {
        m_pRepos.reset();
        VWX::EmptyServerNodeFactory();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
        CWorkspaceTreeTest::TearDown();
    }
    // The workspace's top-level node under a connection to the peer, which serves the actions
    // (name, availability) once.
    VWX::CMappingFolderNodePtr
    Connected(CPeerScript& peer, const std::vector<std::pair<std::string, uint32_t>>& actions,
              VWX::CConnectionNodePtr& node)
    {
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails());
        peer.ExpectChallengeLogin("desk", "alice", "secret");
        peer.SendAftermath({{1, "Main", 0x20082}}, 0);
        auto& call =
            peer.ExpectCall(0, 31).CreateObject(40, 40).Reply(0, CPeerWriter().U16(40).Get());
        call.ExpectOneWay(40, 0);
        uint32_t id = 0;
        for (const auto& action : actions)
            call.Send(40, 0, WorkspaceAction(++id, action.first, action.second));
        call.Send(40, 1, "");
        peer.StaySilent(300);
        peer.Start();
        VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), true);
        EXPECT_TRUE(entry.Add());
        m_aRegistered.push_back(entry);
        node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        EXPECT_TRUE(node.IsOk());
        node->DoTreeExpansion(VWX::CPerspectivePtr());
        EXPECT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
        node->Refresh(0, true, false);
        if (node->GetFactory()->GetReposFactories().GetSize() != 1)
            return VWX::CMappingFolderNodePtr();
        return node->GetFactory()->GetReposFactories()[0]->GetMappingNode(m_oWorkspace);
    }
    static std::vector<std::string> Names(VWX::CMappingFolderNode& root)
    {
        std::vector<std::string> names;
        for (int i = 0; i < root.GetLoadedCustomActions().GetCount(); ++i)
            names.push_back(Narrow(root.GetLoadedCustomActions()[i].m_strName) + "=" +
                            std::to_string(root.GetCustomActionIDs()[i]));
        return names;
    }

    std::deque<VRM::CServerInfo> m_aRegistered;
};

} // namespace

TEST_P(WorkspaceCustomActionsTest, OnlyTheWorkspacesActionsOnceWhileConnected)
{
    CPeerScript peer;
    VWX::CConnectionNodePtr node;
    VWX::CMappingFolderNodePtr root =
        Connected(peer, {{"build", 0x08}, {"tag", 0x02}, {"deploy", 0x0A}}, node);
    ASSERT_TRUE(root.IsOk()) << peer.Transcript();
    root->GetCustomActions();
    ASSERT_TRUE(root->CustomActionsLoaded()) << peer.Transcript();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"build=20001", "deploy=20002"}));
    // Held: not asked again.
    root->GetCustomActions();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // The repository's reset of custom actions reaches the workspace's.
    node->GetFactory()->GetReposFactories()[0]->ResetCustomActions();
    EXPECT_FALSE(root->CustomActionsLoaded());
    // Disconnected: asked again next time.
    node->GetConnection()->GoOffline();
    root->GetCustomActions();
    EXPECT_FALSE(root->CustomActionsLoaded());
}

// The connection's reset (its global properties edited) reaches the workspace's actions.
TEST_P(WorkspaceCustomActionsTest, TheConnectionsResetReachesTheWorkspace)
{
    CPeerScript peer;
    VWX::CConnectionNodePtr node;
    VWX::CMappingFolderNodePtr root = Connected(peer, {{"build", 0x08}}, node);
    ASSERT_TRUE(root.IsOk()) << peer.Transcript();
    root->GetCustomActions();
    ASSERT_TRUE(root->CustomActionsLoaded()) << peer.Transcript();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    node->GetFactory()->ResetCustomActions();
    EXPECT_FALSE(root->CustomActionsLoaded());
}

// More actions than the range holds: 20100 is a command of its own, so the 100th is left out.
TEST_P(WorkspaceCustomActionsTest, NeverPast20099)
{
    std::vector<std::pair<std::string, uint32_t>> actions;
    for (int i = 1; i <= 101; ++i)
        actions.emplace_back("a" + std::to_string(i), 0x08);
    CPeerScript peer;
    VWX::CConnectionNodePtr node;
    VWX::CMappingFolderNodePtr root = Connected(peer, actions, node);
    ASSERT_TRUE(root.IsOk()) << peer.Transcript();
    root->GetCustomActions();
    ASSERT_TRUE(root->CustomActionsLoaded()) << peer.Transcript();
    ASSERT_EQ(root->GetCustomActionIDs().GetCount(), 99);
    EXPECT_EQ(root->GetCustomActionIDs()[98], 20099u);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceCustomActionsTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
