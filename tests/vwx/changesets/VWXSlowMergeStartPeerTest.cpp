// The start of a slow merge as the server sees it: a changeset merged into another stream goes
// forward, one rolled back in its own stream goes in reverse, and a pass-through into its own
// stream is no rollback. The scripted server refuses each start; nothing is loaded.

#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXSlowMergeChangesetNode.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{

namespace
{

// Plays a slow merge's start against a scripted server and checks the exact bytes sent. Each row
// of kStarts gives a destination, a pass-through flag and the reverse flag expected for a merge
// out of stream 6. The fixture installs the slow merge nodes and a stream factory that can hand
// them out, then connects and returns the repository's factory. The test scripts the whole
// exchange first, then drives LoadMerge on a node from that factory. The two constants are the
// object numbers the script hands out and expects later calls to be addressed to.
constexpr uint16_t kStartView = 50;
constexpr uint16_t kStartMerge = 52;

// A stream's factory whose slow merge nodes are the changeset family's own.
class CStartStreamFactory : public VWX::CStreamNodeFactory
{
public:
    CStartStreamFactory(VWX::CReposNodeFactory* owner, const VRO::TStream& stream)
        : CStreamNodeFactory(owner, stream)
    {
    }
    VWX::CStreamNodePtr GetStreamNode() override { return VWX::CStreamNodePtr(); }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        return VWX::CStreamPendingMergesNodePtr();
    }
    // The cast is unchecked: it relies on SetUp having called InstallSlowMergeNodes, so that the
    // free node found for this destination and these names is of that class.
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int& dst,
                              const VCM::CArray<VCM::CString>& ids) override
    {
        return VWX::CSlowMergeChangesetNodePtr(
            static_cast<VWX::CSlowMergeChangesetNode*>(GetFreeSlowMergeNode(dst, ids).object));
    }
    void ResetCustomActions() override {}
};

// Compares the whole body, so a field's order and width count as much as its value. The wanted
// bytes are captured by copy because the check runs after the caller's temporary is gone.
CPeerScript::TBodyCheck StartBodyIs(const std::string& want)
{
    return [want](const std::string& got, std::string& why)
    {
        why = "the fields differ";
        return got == want;
    };
}

struct TStartCase
{
    const char* m_pName;
    unsigned int m_nDestination;
    bool m_bPassThrough;
    uint8_t m_nReverse; // the flag the start must carry
};

// The source is stream 6 in each row, so reverse is 1 only where the destination is also 6 and
// pass-through is off.
const TStartCase kStarts[] = {
    {"MergeIntoAnotherStream", 5, false, 0},
    {"RollbackInItsOwnStream", 6, false, 1},
    {"PassThroughIntoItsOwnStream", 6, true, 0},
};

class SlowMergeStartPeerTest : public CGuiTest, public ::testing::WithParamInterface<TStartCase>
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Static, so the database outlives the fixture; the next case builds its own before the
        // old one is released.
        static std::unique_ptr<VRM::CConnectDB> s_pDB;
        s_pDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
        VWX::InstallSlowMergeNodes(VWX::Services());
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
            [](VWX::CReposNodeFactory& owner, const VRO::TStream& stream)
        { return new CStartStreamFactory(&owner, stream); };
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // GetFirst starts afresh after each delete, so the registration added by Repos does not
        // reach the next case.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result; the caller must
    // check for null.
    VWX::CReposNodeFactory* Repos(CPeerScript& peer)
    {
        VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        node->AsyncConnect();
        EXPECT_TRUE(PumpUntil([&] { return node->GetConnection()->IsConnected(); }, 3000))
            << peer.Transcript();
        VRO::CReposViewProxy* view = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(view, pos);
            },
            3000));
        VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(view);
        return repos.IsOk() ? repos->GetFactory() : nullptr;
    }
};

} // namespace

TEST_P(SlowMergeStartPeerTest, TheStartCarriesTheReverseFlagOfARollbackOnly)
{
    const TStartCase& start = GetParam();
    CModalHook hook;
    // Answers a modal dialog at once, so that none can block the test.
    hook.m_fAnswer = [](wxDialog*) { return wxID_OK; };
    CPeerScript peer;
    TPeerDetails details;
    details.m_nMajor = 2016;
    details.m_nMinor = 1;
    peer.ExpectHello("127.0.0.1");
    peer.SendDetails(details);
    peer.ExpectChallengeLogin("desk", "alice", "secret");
    peer.SendAftermath();
    peer.ExpectCall(0, 4).CreateObject(kStartView, 1).Reply(0, CPeerWriter().U16(kStartView).Get());
    peer.ExpectCall(kStartView, 73)
        .CreateObject(kStartMerge, VRM::OBJECT_SLOW_MERGE_STATE)
        .Reply(0, CPeerWriter().U16(kStartMerge).Get());
    peer.ExpectOneWay(kStartMerge, 11, StartBodyIs(CPeerWriter().Text("Change 9").Get()));
    // For the rollback row this is 6, "Change 9", 6, 1, 0; for the merge into stream 5 it is 5,
    // "Change 9", 6, 0, 0.
    const std::string want = CPeerWriter()
                                 .U32(start.m_nDestination)
                                 .Text("Change 9")
                                 .U32(6)
                                 .U8(start.m_nReverse)
                                 .U8(start.m_bPassThrough ? 1 : 0)
                                 .Get();
    peer.ExpectCall(kStartMerge, 0, StartBodyIs(want)).Reply(4);
    peer.Start();
    VWX::CReposNodeFactory* repos = Repos(peer);
    ASSERT_NE(repos, nullptr);
    VRO::TStream dev;
    dev.m_nID = 6;
    dev.m_strName = L"dev";
    // Called for its effect: the lookup of stream 6's factory below depends on it.
    repos->GetStreamNode(dev);
    VWX::CStreamNodeFactory* factory = repos->FindStreamFactory(6);
    ASSERT_NE(factory, nullptr);
    VCM::CArray<VCM::CString> names;
    names.Add(L"Change 9");
    VWX::CSlowMergeChangesetNodePtr node =
        factory->GetSlowMergeChangesetNode(start.m_nDestination, names);
    ASSERT_TRUE(node.IsOk());
    // False alone does not show that the fields were right; StartBodyIs checks those.
    EXPECT_FALSE(node->LoadMerge(start.m_bPassThrough, VCM::CArray<VRO::TChange>(), false));
    EXPECT_FALSE(node->InUse());
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Starts, SlowMergeStartPeerTest, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<TStartCase>& param)
                         { return std::string(param.param.m_pName); });

} // namespace TARNIX::TEST
