// The feature completion's clobber as the server sees it: the feature (source) overwrites its
// parent (destination), both at their root folders, with the description and the task list.

#include "VWXTestStreamFactory.h"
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
#include "vwxchangesets/VWXChangesetDlgClobberData.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{

namespace
{

// Runs the clobber data's save against a scripted peer and compares the bytes of the request it
// sends. The fixture's Repos registers the peer as a server, connects and waits for a repository
// view; the test then gets the feature's stream factory from it and saves through the data object.
// The two constants are the object IDs the script hands out. The submit object is created by a
// call on the view, so the script's steps have to stay in this order.
constexpr uint16_t kView = 50;
constexpr uint16_t kSubmit = 51;

// Writes a length and then the bytes, with the closing null counted: "ab" would give 3. An empty
// item, used here for the root folder, gives length 0 and no null.
std::string Path(const std::string& item)
{
    std::string stored = item.empty() ? std::string() : item + std::string(1, '\0');
    return CPeerWriter().U16(static_cast<uint16_t>(stored.size())).Bytes(stored).Get();
}

class ClobberPeerTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Static, so it stays alive after SetUp returns and while the test runs.
        static std::unique_ptr<VRM::CConnectDB> s_pDB;
        s_pDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
        CTestStreamFactory::Install();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Starts again from the first entry after each delete and ends when none is left, so the
        // entry added by Repos doesn't reach the next test.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    VWX::CReposNodeFactory* Repos(CPeerScript& peer)
    {
        VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        node->AsyncConnect();
        EXPECT_TRUE(PumpUntil([&] { return node->GetConnection()->IsConnected(); }, 3000))
            << peer.Transcript();
        VRO::CReposViewProxy* view = nullptr;
        // A connection can be up before its views have arrived, so this is a second wait. Each try
        // resets pos to search from the start.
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

TEST_F(ClobberPeerTest, TheFeatureOverwritesItsParentWithTheTasks)
{
    CPeerScript peer;
    TPeerDetails details;
    details.m_nMajor = 2016;
    details.m_nMinor = 1;
    peer.ExpectHello("127.0.0.1");
    peer.SendDetails(details);
    peer.ExpectChallengeLogin("desk", "alice", "secret");
    peer.SendAftermath();
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    peer.ExpectCall(kView, 21)
        .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, CPeerWriter().U16(kSubmit).Get());
    CPeerWriter body;
    // Source: the feature (stream 6), its root; destination: the parent (stream 5), its root.
    body.Text("complete F1").U32(6).U32(0).Bytes(Path("")).U32(5).Bytes(Path(""));
    // The last two numbers are the task list: a count of 1, then task 42.
    body.U8(0).Text("").U32(1).U32(42);
    peer.ExpectCall(kSubmit, 12,
                    [want = body.Get()](const std::string& got, std::string& why)
                    {
                        why = "the clobber's fields differ";
                        return got == want;
                    })
        .Reply(0, CPeerWriter().U32(77).Get());
    peer.StaySilent(200);
    peer.Start();
    VWX::CReposNodeFactory* repos = Repos(peer);
    ASSERT_NE(repos, nullptr);
    VRO::TStream feature;
    feature.m_nID = 6;
    feature.m_strName = L"feature";
    // The returned node isn't used; asking for it lets FindStreamFactory(6) find the stream's
    // factory.
    repos->GetStreamNode(feature);
    VWX::CStreamNodeFactory* factory = repos->FindStreamFactory(6);
    ASSERT_NE(factory, nullptr);
    VRO::TChange change;
    change.m_nStreamID = 5;
    VWX::CChangesetDlgClobberData data(factory, change, L"main/feature", L"main");
    VCM::CArray<unsigned int> tasks;
    tasks.Add(42);
    data.SetTasks(tasks);
    VWX::TClobberSaveParams params;
    params.m_strDescription = L"complete F1";
    // Called directly, not through Save, so the result can be read as soon as it returns. The
    // tasks must be set before this, as they go out in the request.
    data.OnSaveWorker(&params);
    EXPECT_EQ(params.m_nResult, 0) << peer.Transcript();
    EXPECT_TRUE(params.m_strError.empty());
    // The change number is the 77 from the peer's reply to the clobber call.
    EXPECT_EQ(data.GetChangeRef(), 77u);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

} // namespace TARNIX::TEST
