// Excluding a folder from version control: asked first, sent to the server for the
// workspace's stream, the server's refusals told apart, the connection's policy sets asked for
// again once it is done, and the update the exclusion needs offered: OK starts it in the
// background, Cancel leaves the workspace.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROListFixture.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <deque>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class WorkspaceExcludeTest : public CWorkspaceTreeTest
{
protected:
    void TearDown() override
    {
        LeaveRepos();
        m_pRepos.reset();
        VWX::EmptyServerNodeFactory();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
        CWorkspaceTreeTest::TearDown();
    }
    void Exclude(uint8_t answer, std::vector<std::string>& told, size_t& boxes);

    std::deque<VRM::CServerInfo> m_aRegistered;
    int m_nUpdateAnswer = wxID_CANCEL; // the answer to the offer of the update
    bool m_bUpdateStarted = false;     // an update ran once the exclusion was done
};

} // namespace

// Excludes "/build" against a peer answering the call with `answer`; what the main window
// was told besides the connection's own news, and the titles of the boxes shown.
void WorkspaceExcludeTest::Exclude(uint8_t answer, std::vector<std::string>& told, size_t& boxes)
{
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1");
    peer.SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin("desk", "alice", "secret");
    peer.SendAftermath({{1, "Main", 0x82}}, 0);
    peer.ExpectCall(0, 4).CreateObject(50, 1).Reply(0, CPeerWriter().U16(50).Get());
    // The workspace's own stream (5) and the folder's pattern.
    peer.ExpectCall(50, 79, BodyIs(PeerU32(5) + PeerPath({"build", "*"}))).Reply(answer);
    // Done: the connection's list of policy sets is asked for again. Its reset goes out with
    // the next message on that connection.
    if (answer == 0)
    {
        peer.ExpectCall(0, 3).CreateObject(51, 26).Reply(0, CPeerWriter().U16(51).Get());
        if (m_nUpdateAnswer == wxID_OK)
        {
            // The update logs in on a connection of its own beside the first, opens the
            // repository there and is refused what it asks next.
            peer.AcceptBeside();
            peer.ExpectHello("127.0.0.1");
            peer.SendDetails(TPeerDetails());
            peer.ExpectChallengeLogin("desk", "alice", "secret");
            peer.SendAftermath({{1, "Main", 0x82}}, 0);
            peer.ExpectCall(0, 4).CreateObject(60, 1).Reply(0, CPeerWriter().U16(60).Get());
            peer.RefuseCalls();
            peer.ReturnToFirst();
            peer.ExpectOneWay(51, 0);
        }
    }
    peer.StaySilent(300);
    peer.Start();
    VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    m_aRegistered.push_back(entry);
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
    ASSERT_TRUE(node.IsOk());
    node->DoTreeExpansion(VWX::CPerspectivePtr());
    ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
    // The login ends before the repository list that follows it has been read: the node
    // knows the repository once that has arrived.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            node->Refresh(0, true, false);
            return node->GetFactory()->GetReposFactories().GetSize() == 1;
        }))
        << peer.Transcript();
    VWX::CReposNodeFactory* repos = node->GetFactory()->GetReposFactories()[0];
    VWX::CMappingFolderNodePtr root = OpenIn(repos);
    ASSERT_TRUE(root.IsOk());

    CModalHook hook;
    int asked = 0;
    hook.m_fAnswer = [&](wxDialog*)
    { return static_cast<int>(++asked == 1 ? wxID_YES : m_nUpdateAnswer); };
    m_pNodeFrame->Messages();
    root->GetFactory()->ExcludeFolderPath(VWX::CPerspectivePtr(), PathOf("/build"));
    m_bUpdateStarted = VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace());
    EXPECT_TRUE(
        WaitUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
    boxes = hook.m_aShown.size();
    for (const std::string& message : m_pNodeFrame->Messages())
        if (message.rfind("info: Connected", 0) != 0)
            told.push_back(message);
    // Answered No, nothing reaches the server.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    root->GetFactory()->ExcludeFolderPath(VWX::CPerspectivePtr(), PathOf("/other"));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Done: the update the exclusion needs is announced in a second box.
TEST_P(WorkspaceExcludeTest, AnExcludedFolderAnnouncesTheUpdate)
{
    std::vector<std::string> told;
    size_t boxes = 0;
    Exclude(0, told, boxes);
    EXPECT_EQ(boxes, 2u);
    EXPECT_TRUE(told.empty());
}

// OK to the offer starts the workspace's update in the background, on a connection of its own;
// the server refuses it, and the user is told that the workspace was not updated.
TEST_P(WorkspaceExcludeTest, OKUpdatesTheWorkspace)
{
    VRO::COptionsConfig().SetUpdatePreviews(false);
    m_nUpdateAnswer = wxID_OK;
    std::vector<std::string> told;
    size_t boxes = 0;
    Exclude(0, told, boxes);
    EXPECT_EQ(boxes, 2u);
    EXPECT_TRUE(m_bUpdateStarted);
    EXPECT_EQ(told, std::vector<std::string>{"error: E0650 - The workspace's repository or stream "
                                             "is not the one the server has; the workspace was "
                                             "not updated."});
}

// Cancel starts nothing.
TEST_P(WorkspaceExcludeTest, CancelLeavesTheWorkspace)
{
    std::vector<std::string> told;
    size_t boxes = 0;
    Exclude(0, told, boxes);
    EXPECT_FALSE(m_bUpdateStarted);
}

// Refused for want of the stream permission, or for another reason (one connection a test).
TEST_P(WorkspaceExcludeTest, RefusedForWantOfTheStreamPermission)
{
    std::vector<std::string> told;
    size_t boxes = 0;
    Exclude(4, told, boxes);
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(told, std::vector<std::string>{
                        "error: Failed to exclude this folder. To use this feature you must enable "
                        "the 'Exclude Folders and Files' stream permission in the stream "
                        "properties."});
}

TEST_P(WorkspaceExcludeTest, RefusedForAnotherReason)
{
    std::vector<std::string> told;
    size_t boxes = 0;
    Exclude(7, told, boxes);
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(told, std::vector<std::string>{"error: Failed to exclude this folder. Please check "
                                             "the event log for more details."});
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceExcludeTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
