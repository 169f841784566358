// A stream's "Local Changesets" against the stateful test server: the changesets its
// workspaces reported, their items with their lock kinds, and a delete the server refuses or
// takes.

#include "VWXTestStreamFactory.h"

#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXServerCurrentChangesetNodes.h"

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Runs the "Local Changesets" nodes against a server in the same process whose model and reported
// changesets the fixture fills in. SetUp prepares the data and starts the server, Main registers
// and connects to it, and Listed reads the stream's changesets through a new list node. The tests
// then compare what the nodes show with what the server holds, first for listing and locks, then
// for a delete that is refused and one that is taken. Messages the program shows are read from the
// test frame.
std::string Text(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

class ServerCurrentChangesetsPeerTest : public CGuiTest
{
protected:
    // The window makers and the test stream factory are installed before a test connects, and the
    // server starts last, when the model and its changesets are complete.
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(repos, 0xFFFFFFFF);
        // The stream number is asserted because the changesets below and Main use a literal 5.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        TPeerCurrentChange mine;
        mine.m_nID = 11;
        mine.m_strChangeID = "{eleven}";
        mine.m_nStream = 5;
        mine.m_strDescription = "half done\nsecond line";
        mine.m_strClient = "alice@desk";
        // The last number of an entry holds the lock flags: 1 | 8 is to read "Exclusive", 8
        // "Pending Review" and 0 "Normal".
        mine.m_aItems = {{1, "/a.txt", 1 | 8}, {0, "/b.txt", 8}, {3, "/c.txt", 0}};
        TPeerCurrentChange other;
        other.m_nID = 12;
        other.m_strChangeID = "{twelve}";
        other.m_nStream = 5;
        other.m_strClient = "bob@laptop";
        // A copy of bob's changeset that differs in number and stream alone, so its absence from
        // the list can come only from the stream 99.
        TPeerCurrentChange elsewhere = other;
        elsewhere.m_nID = 13;
        elsewhere.m_nStream = 99;
        m_oServer.SetCurrentChanges({mine, other, elsewhere});
        m_oServer.Start();
    }
    // Windows go first, while the nodes they may show still exist, then the server nodes, then the
    // stored registrations, so that the next test starts with no server entry.
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Deleting the entry just read makes another one the first, so the loop ends when none is
        // left.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Registers the server, connects and returns the factory of stream 5, or null when no
    // repository came up. The result of GetStreamNode is dropped: it is called so that the factory
    // can be found by number afterwards.
    VWX::CStreamNodeFactory* Main()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
        if (!repos)
            return nullptr;
        repos->GetStreamNode(5);
        return repos->FindStreamFactory(5);
    }
    // The changesets the stream's "Local Changesets" lists now.
    static std::vector<VWX::CServerCurrentChangesetNodePtr> Listed(VWX::CStreamNodeFactory* main)
    {
        // A new list node at each call carries over no children from an earlier one, so a test can
        // call this before and after a delete and compare.
        VWX::CServerCurrentChangesetsNode list(main);
        VCM::CArray<VWX::CNodePtr> children;
        EXPECT_TRUE(list.DoRefreshEx(children));
        EXPECT_FALSE(list.NeedsOnlineConnection());
        std::vector<VWX::CServerCurrentChangesetNodePtr> out;
        for (int i = 0; i < children.GetSize(); ++i)
            out.emplace_back(children[i]);
        return out;
    }
    // Collects what the server could not handle or refused, to be streamed into a failing
    // assertion. An empty text means that the server had no complaint.
    std::string Notes() const
    {
        std::string out;
        for (const std::string& line : m_oServer.GetUnhandled())
            out += "unhandled: " + line + "\n";
        for (const std::string& line : m_oServer.GetRefusals())
            out += "refused: " + line + "\n";
        return out;
    }

    // The model is declared before the server that is constructed from it, so it is also destroyed
    // after it.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
};

TEST_F(ServerCurrentChangesetsPeerTest, TheStreamListsItsWorkspacesChangesetsAndTheirLocks)
{
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);
    const auto listed = Listed(main);
    // The server holds three changesets, 11, 12 and 13; number 13 belongs to stream 99 and must be
    // missing here.
    ASSERT_EQ(listed.size(), 2u) << Notes() << "the other stream's is not listed";
    VWX::CServerCurrentChangesetNodePtr first = listed[0];
    VWX::CServerCurrentChangesetNodePtr second = listed[1];
    ASSERT_TRUE(first.IsOk());
    ASSERT_TRUE(second.IsOk());
    EXPECT_EQ(first->GetChange().m_nChangeID, 11u);
    EXPECT_EQ(Text(first->GetTreeTxt()), "alice@desk ' [half done]'");
    EXPECT_EQ(Text(first->GetListColTxt(VWX::CServerCurrentChangesetNode::N_CLIENT_COL)),
              "alice@desk");
    EXPECT_EQ(Text(second->GetTreeTxt()), "bob@laptop") << "no description: the client alone";

    // The items are fetched by this refresh, so the children are counted after it.
    first->Refresh(0, true, false);
    ASSERT_EQ(first->GetChildren().GetSize(), 3) << Notes();
    struct TRow
    {
        const char* path;
        const char* lock;
        int image;
    };
    const TRow rows[] = {
        {"/a.txt", "Exclusive", 18}, // exclusive over pending review
        {"/b.txt", "Pending Review", 14},
        {"/c.txt", "Normal", 15},
    };
    for (int i = 0; i < 3; ++i)
    {
        VWX::CNodePtr item = first->GetChildren()[i];
        EXPECT_EQ(Text(item->GetListColTxt(0)), rows[i].path);
        EXPECT_EQ(Text(item->GetListColTxt(1)), rows[i].lock) << rows[i].path;
        EXPECT_EQ(item->GetTreeImage(false), static_cast<VWX::EImageId>(rows[i].image))
            << rows[i].path;
    }
}

TEST_F(ServerCurrentChangesetsPeerTest, ADeleteTheServerRefusesIsToldAndOneItTakesLeavesTheList)
{
    VWX::CStreamNodeFactory* main = Main();
    ASSERT_NE(main, nullptr);
    auto listed = Listed(main);
    ASSERT_EQ(listed.size(), 2u) << Notes();
    VWX::CServerCurrentChangesetNodePtr first = listed[0];
    ASSERT_TRUE(first.IsOk());
    EXPECT_TRUE(first->OnTreeUpdateUI(20166));
    EXPECT_FALSE(first->OnTreeUpdateUI(20164));

    // Connecting may already have left messages on the frame, so the checks compare with this
    // count and not with zero.
    const size_t told = m_pFrame->Messages().size();
    m_oServer.SetCurrentChangeDeleteResult(1);
    // The command returns true although the server refuses: the result says that the command was
    // handled, and the failure reaches the user as a message.
    EXPECT_TRUE(first->OnTreeCmd(20166, VWX::CPerspectivePtr()));
    Pump();
    ASSERT_EQ(m_pFrame->Messages().size(), told + 1);
    EXPECT_NE(m_pFrame->Messages().back().find(
                  "Failed to delete current changeset. See the event log for more details"),
              std::string::npos)
        << m_pFrame->Messages().back();
    // The three include the one on stream 99, which is why the server's count stays one above the
    // list's.
    EXPECT_EQ(m_oServer.GetCurrentChanges().size(), 3u);
    EXPECT_EQ(Listed(main).size(), 2u);

    m_oServer.SetCurrentChangeDeleteResult(0);
    // The same node is used again after the refusal, so a failed delete must leave it able to try
    // once more.
    EXPECT_TRUE(first->OnTreeCmd(20166, VWX::CPerspectivePtr()));
    Pump();
    EXPECT_EQ(m_pFrame->Messages().size(), told + 1) << "nothing more told";
    EXPECT_EQ(m_oServer.GetCurrentChanges().size(), 2u);
    listed = Listed(main);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Text(listed[0]->GetTreeTxt()), "bob@laptop");
}

} // namespace
