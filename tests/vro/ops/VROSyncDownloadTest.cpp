// The sync's download queue against the scripted server: revisions only the server holds are
// requested, written into place when their content is whole, and anything less fails the sync
// with the file on disk untouched.

#include "VROSyncFixture.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMObjectTypes.h"
#include "vroops/VROSyncProxy.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWSyncProxy.h"

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

constexpr uint16_t kQueueHandle = 70;
constexpr uint32_t kFirstID = 100; // the wall clock below gives request IDs from 100

std::atomic<uint64_t> s_nNow{1000000};
uint64_t TestNow()
{
    return s_nNow.load();
}
uint64_t TestWall()
{
    return 4096 * 5 + kFirstID;
}

std::string Block(const std::string& data)
{
    return CPeerWriter().Block(data, false).Get();
}
std::string U32(uint32_t value)
{
    return CPeerWriter().U32(value).Get();
}
std::string DownloadU16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}

// The body of message 1 begins with the request ID and ends with the server revision and the
// file's server ID.
CPeerScript::TBodyCheck RequestIs(uint32_t id, uint32_t revision, uint32_t serverID)
{
    return [=](const std::string& body, std::string& why)
    {
        const std::string head = U32(id);
        const std::string tail = U32(revision) + U32(serverID);
        if (body.size() >= head.size() + tail.size() && body.compare(0, 4, head) == 0 &&
            body.compare(body.size() - 8, 8, tail) == 0)
            return true;
        why = "request " + std::to_string(id) + " differs";
        return false;
    };
}

// A sync that asks for one file once more while the file's first download is outstanding, as
// a plan naming one path twice does: the second download goes into a temporary the sync makes
// itself, which the queue opens when that file begins.
class CFetchTwiceSync : public VRO::CSyncState
{
public:
    using CSyncState::CSyncState;
    unsigned int FetchAgain(const TAction& action)
    {
        long time = 0;
        return GetFileRevision(action, time, true);
    }
};

class CSyncDownloadTest : public CSyncFixture
{
protected:
    CTestConnectionProxy* NewConnection() override
    {
        m_pPeerProxy = new CPeerClientProxy(m_oPeer.GetPort());
        return m_pPeerProxy;
    }
    void SetUp() override
    {
        CSyncFixture::SetUp();
        VRO::CSyncProxy::SetClocks(&TestNow, &TestWall);
        s_pProxy = m_pPeerProxy;
        s_pfnSaved = VRO::CSyncState::s_pfnQueueFactory;
        VRO::CSyncState::SetDownloadQueueFactory(&MakeTestQueue);
        // The hello comes first; the test scripts the rest before it connects.
        m_oPeer.PresentVersion(2016, 1, 0).ExpectHello("127.0.0.1");
    }
    void TearDown() override
    {
        m_pSync.reset();
        s_oQueue = VCM::TObjectInvokeRef<VRO::CSyncProxy>();
        VRO::CSyncState::SetDownloadQueueFactory(s_pfnSaved);
        VRO::CSyncProxy::SetClocks(nullptr, nullptr);
        m_pPeerProxy->DropConnection();
        s_pProxy = nullptr;
        CSyncFixture::TearDown();
    }
    // Connects to a server of 2016; the queue the server "made" lives under kQueueHandle.
    void Connect()
    {
        m_oPeer.Start();
        ASSERT_TRUE(m_pPeerProxy->Connect());
        m_pPeerProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
    }
    // The queue as the server would have it made: mapped on the connection under its handle.
    static VRO::ISyncDownloadQueue* MakeTestQueue(VRO::CSyncState& sync)
    {
        if (!s_pProxy || !s_pProxy->Impl())
            return nullptr;
        VCM::TObjectInvokeRef<VRO::CSyncProxy> queue(new VRO::CSyncProxy(s_pProxy, kQueueHandle));
        s_pProxy->Impl()->SetObjectHandleMap(kQueueHandle, queue.GetObject());
        s_oQueue = queue;
        return VRO::AdoptSyncDownloadQueue(queue, sync);
    }
    // A file whose revision 1 only the server holds; content gives its hash.
    unsigned int ServerHeldFile(const wchar_t* name, const std::string& content)
    {
        return ServerFile(name, {{content, REV_SERVER}});
    }
    // The peer's answer to a request: begin, the data in two blocks, end (channel 1 or 2).
    void Serve(uint32_t id, const std::string& content, bool second = false)
    {
        const uint16_t base = second ? 6 : 0;
        const size_t half = content.size() / 2;
        m_oPeer.Send(kQueueHandle, base + 1, U32(id))
            .Send(kQueueHandle, base + 2, Block(content.substr(0, half)))
            .Send(kQueueHandle, base + 2, Block(content.substr(half)))
            .Send(kQueueHandle, base + 3, "");
    }
    // Pumps until the script has played (what the client sent last may still wait to go).
    bool FinishScript()
    {
        try
        {
            m_pPeerProxy->PumpUntil([this] { return !m_oPeer.IsRunning(); });
        }
        catch (const VRM::EServerDisconnected&)
        {
            // A script that drops the connection may end while the client still reads.
        }
        return m_oPeer.Finish();
    }
    template <typename F>
    void EditChange(unsigned int refNo, F change)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord record;
        for (bool more = changes.GetFirst(&record, true); more;
             more = changes.GetNext(&record, true))
            if (record.RefNo == refNo)
            {
                change(record);
                changes.Update(&record);
            }
        changes.Close();
        txn.Commit();
    }
    static CPeerScript::TBodyCheck BodyIs(const std::string& want)
    {
        return [want](const std::string& body, std::string& why)
        {
            why = "body differs";
            return body == want;
        };
    }
    // Whether the sync committed with every file in place, as its callers take it.
    bool RunSync()
    {
        VRO::CSyncState& sync = NewSync();
        return sync.SyncToLatest(false) && sync.Finalise() && sync.GetFilesFailed() == 0;
    }

    CPeerScript m_oPeer;                              // the server, made before the connection
    CPeerClientProxy* m_pPeerProxy = nullptr;         // held by the fixture's connection reference
    static CPeerClientProxy* s_pProxy;                // for the factory
    static VRO::CSyncState::TQueueFactory s_pfnSaved; // the core's, put back after each test
    static VCM::TObjectInvokeRef<VRO::CSyncProxy> s_oQueue; // the queue made last
};

CPeerClientProxy* CSyncDownloadTest::s_pProxy = nullptr;
VCM::TObjectInvokeRef<VRO::CSyncProxy> CSyncDownloadTest::s_oQueue;
VRO::CSyncState::TQueueFactory CSyncDownloadTest::s_pfnSaved = nullptr;

TEST_P(CSyncDownloadTest, AWholeDownloadIsPutInPlaceAndRecorded)
{
    const std::string a = "alpha\nfrom the server\n";
    std::string b;
    for (int i = 0; i < 2000; ++i)
        b += "line " + std::to_string(i) + "\n";
    const unsigned int fa = ServerHeldFile(L"a.txt", a);
    const unsigned int fb = ServerHeldFile(L"b.bin", b);
    Changeset(1, {{0, fa, m_nRoot, "/a.txt", 0, 1}, {0, fb, m_nRoot, "/b.bin", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fa + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 1, fb + 5000));
    // The two transfers interleave on the two channels.
    m_oPeer.Send(kQueueHandle, 1, U32(kFirstID))
        .Send(kQueueHandle, 7, U32(kFirstID + 1))
        .Send(kQueueHandle, 8, Block(b.substr(0, 9000)))
        .Send(kQueueHandle, 2, Block(a))
        .Send(kQueueHandle, 8, Block(b.substr(9000)))
        .Send(kQueueHandle, 3, "")
        .Send(kQueueHandle, 9, "")
        .ExpectOneWay(kQueueHandle, 0);
    Connect();
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(a, Disk("/a.txt"));
    EXPECT_TRUE(b == Disk("/b.bin"));
    EXPECT_EQ((std::map<std::string, unsigned int>{{"a.txt", 1}, {"b.bin", 1}}), Entries(m_nRoot));
    // A second sync asks the server for nothing.
    ASSERT_TRUE(RunSync());
    EXPECT_EQ(a, Disk("/a.txt"));
}

// The queue's writer gives a download its final mode through the descriptor it made the
// file with; the file in place has the mode of its type and of the workspace's read-only
// setting, as a file written from a stored revision has.
TEST_P(CSyncDownloadTest, ADownloadGetsTheModeOfItsTypeAndTheReadOnlySetting)
{
    const std::string script = "#!/bin/sh\n";
    const std::string text = "text\n";
    const unsigned int fs = ServerFile(L"run.sh", {{script, REV_SERVER}}, 0, L"application/x-exec");
    const unsigned int ft = ServerHeldFile(L"t.txt", text);
    Changeset(1, {{0, fs, m_nRoot, "/run.sh", 0, 1}, {0, ft, m_nRoot, "/t.txt", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fs + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 1, ft + 5000));
    Serve(kFirstID, script);
    Serve(kFirstID + 1, text, true);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    Connect();
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(script, Disk("/run.sh"));
    EXPECT_EQ(text, Disk("/t.txt"));
    struct stat st;
    ASSERT_EQ(0, ::lstat((RootText() + "/run.sh").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(static_cast<mode_t>(S_IXUSR), st.st_mode & S_IXUSR);
    EXPECT_EQ(0u, st.st_mode & 0222);
    ASSERT_EQ(0, ::lstat((RootText() + "/t.txt").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_mode & 0333);
    EXPECT_EQ(static_cast<mode_t>(S_IRUSR), st.st_mode & S_IRUSR);
}

TEST_P(CSyncDownloadTest, ADownloadNamedBeyondAsciiIsPutInPlace)
{
    // The temporary the queue's writer made from such a name's file-system form comes back
    // under the very text of the planned stem.
    const std::string content = "gr\xC3\xBC\xC3\x9F\n";
    const std::string name = "\xC3\xBC"
                             "ber \xE2\x82\xAC.txt";
    const unsigned int f = ServerHeldFile(L"\u00fcber \u20ac.txt", content);
    Changeset(1, {{0, f, m_nRoot, "/" + name, 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, f + 5000));
    Serve(kFirstID, content);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    Connect();
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(content, Disk("/" + name));
    EXPECT_EQ((std::map<std::string, unsigned int>{{name, 1}}), Entries(m_nRoot));
}

TEST_P(CSyncDownloadTest, ADownloadThatIsNotWholeFailsTheSyncAndLeavesTheDisk)
{
    struct TCase
    {
        const char* name;
        int answer;        // 0 wrong bytes, 1 not found, 2 not readable, 3 no answer
        const wchar_t* id; // reported, or null
    };
    const TCase cases[] = {
        {"hash mismatch", 0, L"E0822"},
        {"not found", 1, L"E0824"},
        {"not readable", 2, L"E0825"},
        {"server silent", 3, nullptr},
    };
    // One connection for all cases: each sync asks again for the file still pending.
    const std::string content = "the real content\n";
    const unsigned int id = ServerHeldFile(L"f.txt", content);
    Changeset(1, {{0, id, m_nRoot, "/f.txt", 0, 1}});
    uint32_t request = kFirstID;
    for (const TCase& c : cases)
    {
        m_oPeer.ExpectOneWay(kQueueHandle, 3)
            .ExpectOneWay(kQueueHandle, 1, RequestIs(request, 1, id + 5000));
        if (c.answer == 0)
            Serve(request, "tampered content\n");
        else if (c.answer == 1)
            m_oPeer.Send(kQueueHandle, 4, U32(request));
        else if (c.answer == 2)
            m_oPeer.Send(kQueueHandle, 5, U32(request));
        else // the server stays silent past the limit
            m_oPeer.Do([] { s_nNow += VRO::kSyncSilenceLimit + 1; }, "silence");
        m_oPeer.ExpectOneWay(kQueueHandle, 0);
    }
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(request, 1, id + 5000));
    Serve(request, content);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    Connect();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t shown = m_pConnection->Shown(CTestConnectionProxy::SHOWN_ERROR).size();
        EXPECT_FALSE(RunSync());
        EXPECT_FALSE(CTempDir::Exists(RootText() + "/f.txt"));
        if (c.id)
            EXPECT_TRUE(WasShown(c.id));
        else
            EXPECT_FALSE(m_pConnection->Shown(CTestConnectionProxy::SHOWN_WARNING).empty());
        EXPECT_GE(m_pConnection->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), shown);
        // No temporary is left beside the file.
        for (const auto& [path, what] : Snapshot())
            EXPECT_EQ(std::string::npos, path.find_first_of("~")) << path;
        ++request;
    }
    // The next sync that gets the whole file puts it in place.
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(content, Disk("/f.txt"));
    EXPECT_EQ((std::map<std::string, unsigned int>{{"f.txt", 1}}), Entries(m_nRoot));
}

// One file of several that does not come (the server does not find it, then stays silent past
// the limit) loses nothing of the others: they are placed and committed, and the failed file
// keeps its pending entry, so that each next sync asks for it alone until it comes.
TEST_P(CSyncDownloadTest, OneFailedDownloadAmongSeveralLeavesTheOthersPlaced)
{
    const std::string a = "alpha\n", b = "beta\n", c = "gamma\n";
    const unsigned int fa = ServerHeldFile(L"a.txt", a);
    const unsigned int fb = ServerHeldFile(L"b.txt", b);
    const unsigned int fc = ServerHeldFile(L"c.txt", c);
    Changeset(1, {{0, fa, m_nRoot, "/a.txt", 0, 1},
                  {0, fb, m_nRoot, "/b.txt", 0, 1},
                  {0, fc, m_nRoot, "/c.txt", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fa + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 1, fb + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 2, 1, fc + 5000));
    Serve(kFirstID, a);
    m_oPeer.Send(kQueueHandle, 4, U32(kFirstID + 1));
    Serve(kFirstID + 2, c, true);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    // The next sync asks for b alone; the server stays silent. The one after gets it.
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fb + 5000))
        .Do([] { s_nNow += VRO::kSyncSilenceLimit + 1; }, "silence")
        .ExpectOneWay(kQueueHandle, 0)
        .ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fb + 5000));
    Serve(kFirstID, b);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    Connect();

    for (const wchar_t* failed : {L"E0824", static_cast<const wchar_t*>(nullptr)})
    {
        SCOPED_TRACE(failed ? "not found" : "silence");
        ForgetShown();
        VRO::CSyncState& sync = NewSync();
        ASSERT_TRUE(sync.SyncToLatest(false));
        EXPECT_TRUE(sync.Finalise()) << "committed";
        EXPECT_EQ(1u, sync.GetFilesFailed());
        if (failed)
            EXPECT_TRUE(WasShown(failed));
        else
            EXPECT_FALSE(m_pConnection->Shown(CTestConnectionProxy::SHOWN_WARNING).empty());
        EXPECT_EQ(a, Disk("/a.txt"));
        EXPECT_EQ(c, Disk("/c.txt"));
        EXPECT_EQ("<missing>", Disk("/b.txt"));
        EXPECT_EQ((std::map<std::string, unsigned int>{
                      {"a.txt", 1}, {"b.txt", VRO::SYNC::kPending | 1u}, {"c.txt", 1}}),
                  Entries(m_nRoot));
        for (const auto& [path, what] : Snapshot())
            EXPECT_EQ(std::string::npos, path.find_first_of("~")) << path;
    }
    ASSERT_TRUE(RunSync()) << m_oPeer.Transcript();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(b, Disk("/b.txt"));
    EXPECT_EQ((std::map<std::string, unsigned int>{{"a.txt", 1}, {"b.txt", 1}, {"c.txt", 1}}),
              Entries(m_nRoot));
}

// The connection lost while one file of several is outstanding: the files that came are placed
// and committed, the lost one stays pending.
TEST_P(CSyncDownloadTest, AConnectionLostWithOneFileOutstandingKeepsTheFilesThatCame)
{
    const std::string a = "alpha\n", c = "gamma\n";
    const unsigned int fa = ServerHeldFile(L"a.txt", a);
    const unsigned int fb = ServerHeldFile(L"b.txt", "beta\n");
    const unsigned int fc = ServerHeldFile(L"c.txt", c);
    Changeset(1, {{0, fa, m_nRoot, "/a.txt", 0, 1},
                  {0, fb, m_nRoot, "/b.txt", 0, 1},
                  {0, fc, m_nRoot, "/c.txt", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, fa + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 1, fb + 5000))
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 2, 1, fc + 5000));
    Serve(kFirstID, a);
    Serve(kFirstID + 2, c, true);
    m_oPeer.Send(kQueueHandle, 1, U32(kFirstID + 1)).Send(kQueueHandle, 2, Block("be")).Drop(true);
    Connect();
    VRO::CSyncState& sync = NewSync();
    ASSERT_TRUE(sync.SyncToLatest(false));
    EXPECT_TRUE(sync.Finalise());
    EXPECT_EQ(1u, sync.GetFilesFailed());
    EXPECT_TRUE(FinishScript());
    EXPECT_EQ(a, Disk("/a.txt"));
    EXPECT_EQ(c, Disk("/c.txt"));
    EXPECT_EQ("<missing>", Disk("/b.txt"));
    EXPECT_EQ((std::map<std::string, unsigned int>{
                  {"a.txt", 1}, {"b.txt", VRO::SYNC::kPending | 1u}, {"c.txt", 1}}),
              Entries(m_nRoot));
    for (const auto& [path, what] : Snapshot())
        EXPECT_EQ(std::string::npos, path.find_first_of("~")) << path;
}

// The temporary of a second download of a file is removed, or a folder takes its name, after
// the file began and before it ended: the writer writes on through the descriptor it holds, and
// nothing of that download is left to put in place. It fails, named; the first download of the
// file, which came whole, is placed and committed.
TEST_P(CSyncDownloadTest, ADownloadWhoseTemporaryWentFailsThatDownloadOnly)
{
    // Elsewhere the writer's own temporaries take names beside the sync's one at any moment.
    const int unnamed = VCM::CreateUnnamedFsFile(RootText());
    if (unnamed < 0)
    {
        GTEST_SKIP() << "the file system makes no unnamed files";
    }
    ::close(unnamed);
    struct TCase
    {
        const char* name;
        bool folder; // a folder takes the temporary's name
    };
    const TCase cases[] = {{"removed", false}, {"a folder in its place", true}};
    // Listed at revision 1, which the user removed from the disk; revision 2 only the server
    // holds.
    const std::string content = "the second revision\n";
    const unsigned int id = ServerFile(L"f.txt", {{"first\n", REV_FULL}, {content, REV_SERVER}});
    CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, L"f.txt", id, 1);
    Changeset(1, {{1, id, m_nRoot, "/f.txt", 1, 2}});
    const std::string stem = RootText() + "/f.txt.tnx~";
    const std::string marker = CPeerWriter().U32(1).U32(2).U32(3).Get();
    int step = 0;
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        // Both downloads are asked for; the second begins, and the marker behind its begin
        // tells the test that the queue has opened the file. Once the test's step is done, both
        // files come whole.
        m_oPeer.ExpectOneWay(kQueueHandle, 3)
            .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 2, id + 5000))
            .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 2, id + 5000))
            .Send(kQueueHandle, 7, U32(kFirstID + 1))
            .Send(0, 16, marker)
            .WaitForTest(++step);
        Serve(kFirstID, content);
        m_oPeer.Send(kQueueHandle, 8, Block(content))
            .Send(kQueueHandle, 9, "")
            .ExpectOneWay(kQueueHandle, 0);
    }
    Connect();
    // Each case starts from the workspace as it was: listed at revision 1, not on disk.
    VDB::TUserFolderRecord before;
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        before.FolderID = m_nRoot;
        ASSERT_TRUE(it.GetEqual(&before));
    }
    const auto reset = [&]()
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord record;
        record.FolderID = m_nRoot;
        ASSERT_TRUE(it.GetEqual(&record, true));
        record = before;
        it.Update(&record);
        it.Close();
        txn.Commit();
        ::unlink((RootText() + "/f.txt").c_str());
    };
    step = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForgetShown();
        // The stem's first name is taken (a temporary a stopped sync left), so the sync's own
        // temporary gets the second; the test frees the first with its step, so that the
        // first download's file, named by the writer when whole, never takes the second.
        Write("/f.txt.tnx~0", "left over\n");
        m_pSync.reset();
        auto* sync = new CFetchTwiceSync(VRW::CWorkspacePtr(&Workspace()), nullptr);
        m_pSync.reset(sync);
        sync->AddRootFolders();
        ASSERT_TRUE(sync->SyncToLatest(false));
        const auto planned = sync->GetFileActions().find(m_nRoot);
        ASSERT_TRUE(planned != sync->GetFileActions().end());
        ASSERT_EQ(1u, planned->second.size());
        ASSERT_EQ(VRO::SYNC::kPending | 2u, sync->FetchAgain(planned->second[0]));
        const std::string temp = stem + "1";
        ASSERT_TRUE(CTempDir::Exists(temp));
        const size_t marks = m_pPeerProxy->m_aNotifications.size();
        ASSERT_TRUE(
            m_pPeerProxy->PumpUntil([&] { return m_pPeerProxy->m_aNotifications.size() > marks; }));
        ASSERT_EQ(0, ::unlink((stem + "0").c_str()));
        ASSERT_EQ(0, ::unlink(temp.c_str()));
        if (c.folder)
        {
            ASSERT_EQ(0, ::mkdir(temp.c_str(), 0700));
        }
        m_oPeer.Release(step + 1);
        EXPECT_TRUE(sync->Finalise());
        EXPECT_EQ(1u, sync->GetFilesFailed());
        EXPECT_EQ(1u, s_oQueue->GetFailedCount());
        ASSERT_EQ(1, CountShown(L"E0819"));
        const std::wstring name = VCM::CString(temp.c_str(), wxConvUTF8).ToStdWstring();
        for (const auto& shown : m_pConnection->m_aMessages)
            if (shown.m_strText.rfind(L"E0819", 0) == 0)
            {
                EXPECT_NE(std::wstring::npos, shown.m_strText.find(name))
                    << Narrow(VCM::CString(shown.m_strText.c_str()));
            }
        m_pSync.reset();
        EXPECT_EQ((std::map<std::string, unsigned int>{{"f.txt", 2}}), Entries(m_nRoot));
        // The whole download placed, no temporary left; what took the temporary's name stays.
        std::map<std::string, std::string> left{{"/f.txt", "file " + content}};
        if (c.folder)
            left["/f.txt.tnx~1"] = "dir";
        EXPECT_EQ(left, Snapshot());
        ::rmdir(temp.c_str());
        reset();
        ++step;
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_P(CSyncDownloadTest, AConnectionLostDuringTheWaitFailsTheSync)
{
    const unsigned int id = ServerHeldFile(L"l.txt", "lost\n");
    Changeset(1, {{0, id, m_nRoot, "/l.txt", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, id + 5000))
        .Send(kQueueHandle, 1, U32(kFirstID))
        .Send(kQueueHandle, 2, Block("lo"))
        .Drop(true);
    Connect();
    EXPECT_FALSE(RunSync());
    EXPECT_TRUE(FinishScript());
    EXPECT_EQ("<missing>", Disk("/l.txt"));
    for (const auto& [path, what] : Snapshot())
        EXPECT_EQ(std::string::npos, path.find_first_of("~")) << path;
}

// Every name the temporary could take is held by a link: the file fails with the name and the
// reason, nothing planted is followed or replaced, and once a name is free the file comes.
TEST_P(CSyncDownloadTest, ATemporaryThatCannotBeMadeFailsTheFileAndLosesNothing)
{
    const std::string content = "from the server\n";
    const unsigned int id = ServerHeldFile(L"t.txt", content);
    Changeset(1, {{0, id, m_nRoot, "/t.txt", 0, 1}});
    const std::string outside = m_tRoots.Sub("outside.txt");
    auto planted = [&](unsigned long n) { return RootText() + "/t.txt.tnx~" + std::to_string(n); };
    for (unsigned long n = 0; n < VRO::kSyncTemporaryAttempts; ++n)
        ASSERT_EQ(0, ::symlink(outside.c_str(), planted(n).c_str()));
    for (uint32_t request : {kFirstID, kFirstID})
    {
        m_oPeer.ExpectOneWay(kQueueHandle, 3)
            .ExpectOneWay(kQueueHandle, 1, RequestIs(request, 1, id + 5000));
        Serve(request, content);
        m_oPeer.ExpectOneWay(kQueueHandle, 0);
    }
    Connect();
    EXPECT_FALSE(RunSync());
    EXPECT_EQ(1, CountShown(L"E0823"));
    EXPECT_EQ("<missing>", Disk("/t.txt"));
    EXPECT_FALSE(CTempDir::Exists(outside));
    struct stat st;
    for (unsigned long n = 0; n < VRO::kSyncTemporaryAttempts; ++n)
        ASSERT_TRUE(::lstat(planted(n).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << n;

    for (unsigned long n = 1; n < VRO::kSyncTemporaryAttempts; ++n)
        ::unlink(planted(n).c_str());
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(content, Disk("/t.txt"));
    EXPECT_EQ((std::map<std::string, unsigned int>{{"t.txt", 1}}), Entries(m_nRoot));
    EXPECT_FALSE(CTempDir::Exists(outside));
    ASSERT_TRUE(::lstat(planted(0).c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_FALSE(CTempDir::Exists(planted(1)));
}

// Cancelled once its downloads are asked for and before any came: the disk is as it was, with
// no temporary left.
TEST_P(CSyncDownloadTest, ASyncCancelledWithDownloadsInFlightLeavesNoTemporary)
{
    const unsigned int a = ServerHeldFile(L"a.txt", "first\n");
    const unsigned int b = ServerHeldFile(L"b.txt", "second\n");
    Changeset(1, {{0, a, m_nRoot, "/a.txt", 0, 1}, {0, b, m_nRoot, "/b.txt", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1)
        .ExpectOneWay(kQueueHandle, 1)
        .ExpectOneWay(kQueueHandle, 0);
    Connect();
    const auto before = Snapshot();
    // The update once both files' downloads were asked for (the actions end at 200).
    m_pConnection->m_fnOnUpdate = [](int position)
    {
        if (position >= 200)
            throw VRM::EProgressCancel();
    };
    EXPECT_FALSE(RunSync());
    m_pSync.reset();
    m_pConnection->m_fnOnUpdate = nullptr;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(before, Snapshot());
}

TEST_P(CSyncDownloadTest, TheQueueIsAskedOfTheRepositoryViewOfTheWorkspace)
{
    const std::string content = "through the view\n";
    const unsigned int id = ServerHeldFile(L"v.txt", content);
    Changeset(1, {{0, id, m_nRoot, "/v.txt", 0, 1}});
    constexpr uint16_t kView = 51;
    m_oPeer.ExpectCall(0, 4)
        .CreateObject(kView, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, DownloadU16(kView));
    m_oPeer
        .ExpectCall(kView, 72,
                    [this](const std::string& body, std::string& why)
                    {
                        why = "not the workspace's stream";
                        return body == U32(Workspace().GetStreamID());
                    })
        .CreateObject(kQueueHandle, VRM::OBJECT_SYNC_PROXY)
        .Reply(0, DownloadU16(kQueueHandle));
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, id + 5000));
    Serve(kFirstID, content);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    VRO::CSyncState::SetDownloadQueueFactory(s_pfnSaved);
    Connect();
    m_pReposView->GoOnline();
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript());
    EXPECT_EQ(content, Disk("/v.txt"));
}

TEST_P(CSyncDownloadTest, TextThatCannotBeConvertedIsAskedForAgainAndWrittenRaw)
{
    AddTypes({{L"text/x-utf16", L"U", L"*.u16"}});
    const std::string bad = std::string(5000, 'n') + "\xFF\xFE not UTF-8\n";
    const unsigned int id = ServerFile(L"w.u16", {{bad, REV_SERVER}}, 0, L"text/x-utf16");
    Changeset(1, {{0, id, m_nRoot, "/w.u16", 0, 1}});
    m_oPeer.ExpectOneWay(kQueueHandle, 3)
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID, 1, id + 5000));
    Serve(kFirstID, bad);
    m_oPeer.ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + 1, 1, id + 5000));
    Serve(kFirstID + 1, bad);
    m_oPeer.ExpectOneWay(kQueueHandle, 0);
    Connect();
    ASSERT_TRUE(RunSync());
    EXPECT_TRUE(FinishScript());
    EXPECT_TRUE(bad == Disk("/w.u16"));
    EXPECT_EQ((std::map<std::string, unsigned int>{{"w.u16", 1}}), Entries(m_nRoot));
}

TEST_P(CSyncDownloadTest, AtMost48RequestsAreInFlightAndStrayMessagesChangeNothing)
{
    const unsigned int id = ServerHeldFile(L"q.txt", "queued\n");
    Changeset(1, {{0, id, m_nRoot, "/q.txt", 0, 1}});
    EditChange(1, [](VDB::TChangeRecord& change) { change.ParentRefNo = 77; });
    // The limit goes to the server as the parent's reference of the changeset; no limit and a
    // changeset the workspace lacks send nothing.
    m_oPeer.ExpectOneWay(kQueueHandle, 3).ExpectOneWay(kQueueHandle, 4, BodyIs(U32(77)));
    constexpr uint32_t kAdded = 64;
    for (uint32_t n = 0; n < kAdded; ++n)
        m_oPeer.ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + n, 1, id + 5000));
    // Messages for no request, and a channel with no transfer, are dropped.
    m_oPeer.Send(kQueueHandle, 1, U32(9999))
        .Send(kQueueHandle, 2, Block("stray"))
        .Send(kQueueHandle, 3, "")
        .Send(kQueueHandle, 9, "")
        .Send(kQueueHandle, 6, "");
    // The 65th request waits until answers bring the queue below 48.
    for (uint32_t n = 0; n < 17; ++n)
        m_oPeer.Send(kQueueHandle, 4, U32(kFirstID + n));
    m_oPeer.ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + kAdded, 1, id + 5000));
    // With a full queue and a silent server, the wait gives up at the limit and queues anyway.
    m_oPeer.Do([] { s_nNow += VRO::kSyncSilenceLimit; }, "silence")
        .ExpectOneWay(kQueueHandle, 1, RequestIs(kFirstID + kAdded + 1, 1, id + 5000));
    Connect();
    VCM::TObjectInvokeRef<VRO::CSyncProxy> queue(new VRO::CSyncProxy(m_pPeerProxy, kQueueHandle));
    m_pPeerProxy->Impl()->SetObjectHandleMap(kQueueHandle, queue.GetObject());
    VCM::TObjectInvokeRef<VRW::CFileRevision> rev =
        Workspace().GetSyncProxy(nullptr)->GetFileRevision(id, 1);
    ASSERT_TRUE(rev.IsOk());
    queue->Initialise(VRW::CWorkspacePtr(&Workspace()), nullptr);
    queue->SetMaxChangeRef(0);
    queue->SetMaxChangeRef(99);
    queue->SetMaxChangeRef(1);
    const VCM::CFilePath path = PathOf("/q.txt");
    const VCM::CString target((RootText() + "/q.txt.tnx~0").c_str());
    EXPECT_EQ(0, queue->GetQueueState());
    const std::vector<std::pair<uint32_t, int>> states = {{47, 1}, {48, 2}, {63, 2}, {64, 3}};
    uint32_t added = 0;
    for (const auto& [count, state] : states)
    {
        for (; added < count; ++added)
            queue->AddFileSync(m_nRoot, rev, path, 1, target, VCM::CTimestamp(), true, false);
        EXPECT_EQ(state, queue->GetQueueState()) << count;
    }
    queue->AddFileSync(m_nRoot, rev, path, 1, target, VCM::CTimestamp(), false, false);
    EXPECT_EQ(48u, queue->GetQueueCount());
    EXPECT_EQ(17u, queue->GetFailedCount());
    EXPECT_EQ(17, CountShown(L"E0824"));
    queue->AddFileSync(m_nRoot, rev, path, 1, target, VCM::CTimestamp(), false, false);
    EXPECT_EQ(49u, queue->GetQueueCount());
    EXPECT_TRUE(FinishScript());
    queue->Release();
    EXPECT_EQ(0u, queue->GetQueueCount());
}

INSTANTIATE_TEST_SUITE_P(Engines, CSyncDownloadTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
