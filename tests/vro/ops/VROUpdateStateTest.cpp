// The update operation against the scripted peer: the server creates the update state while
// the view's call waits, binds it to the workspace, streams the data of a first update and
// confirms the end; the state writes it through the workspace's update proxy, commits once and
// records the stream's new name. Bindings the server gets wrong, a failure it announces and
// data after the end of the download fail the update once and commit nothing.

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWUpdateFixture.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include "vcm/VCMDirectoryData.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWWSDatabase.h"

#include <sys/stat.h>

#include <cwchar>
#include <tuple>

namespace TARNIX::TEST
{

namespace
{

// Handle the scripted server gives the first update state. Tests with further updates use the
// numbers after it, 62 and 63, so that every state has a handle of its own within one connection.
constexpr uint16_t kStateHandle = 61;

// Gives the digest as raw bytes, not as hex text, because it is joined straight into message
// bodies. The length is passed explicitly, since a digest may contain zero bytes.
std::string Sha1Bytes(const std::string& content)
{
    const auto digest = Sha1Of(content);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// A directory listing as the server sends it: u32 length, then the listing's bytes.
std::string PeerListing(const std::vector<std::pair<std::wstring, uint32_t>>& entries)
{
    VCM::CDirectoryData listing;
    for (const auto& [name, id] : entries)
        listing.AddItem(VCM::CString(name.c_str()), id);
    // Copied with an explicit size: the listing is binary, and a copy that stopped at the first
    // zero byte would cut it short. The same size then becomes the length prefix.
    const std::string bytes(reinterpret_cast<const char*>(listing.GetData()), listing.GetSize());
    return PeerU32(static_cast<uint32_t>(bytes.size())) + bytes;
}

// The server's synchronisation object: every pull and push succeeds.
class CQuietSync final : public VRW::IChangeItemSync
{
public:
    bool PullLocksFromServer(VRW::CWorkspacePtr, VDB::CTransaction*, unsigned int, bool) override
    {
        return false;
    }
    void BeginPushToServer(VRW::CWorkspacePtr, VDB::CTransaction*, bool) override
    {
        // The flag stays set from here until FinalisePushToServer clears it, so IsPushOpen is true
        // exactly between the two calls.
        m_bOpen = true;
    }
    bool IsPushOpen() const override { return m_bOpen; }
    bool PushChangeToServer(const VDB::TChangeItemActionRecord&) override
    {
        ++m_nPushed;
        return true;
    }
    bool PushChangeItemToServer(const VDB::TChangeItemActionRecord&) override
    {
        ++m_nPushed;
        return true;
    }
    unsigned char FinalisePushToServer() override
    {
        m_bOpen = false;
        return 0;
    }

    bool ShelveItem(const VDB::TChangeItemRecord&, const VDB::TChangeRecord&) override
    {
        return false;
    }
    bool PushChangeItemDataToServer(VRW::CWorkspacePtr, VDB::CTransaction*, const VDB::TFileRecord&,
                                    const VDB::TChangeItemRecord&,
                                    const VDB::TChangeRecord&) override
    {
        return false;
    }
    unsigned char UpdateShelveset(const VCM::CString&, unsigned int&, bool) override { return 1; }
    unsigned char FindOutOfDateFiles(VRW::CWorkspacePtr, VDB::CTransaction*, bool&) override
    {
        return 1;
    }
    bool HaveLocksChanged() const override { return false; }
    void DeleteReviewedReviews(VRW::CWorkspacePtr) override {}

    bool m_bOpen = false; // a push is under way
    int m_nPushed = 0;    // actions handed over
};

// One static object serves every test, because QuietSync hands out a bare pointer and the object
// has to outlive whatever holds it. Its fields keep their values from one test to the next within
// a run.
CQuietSync s_oSync;

VRW::IChangeItemSync* QuietSync(VRO::CReposView&)
{
    return &s_oSync;
}

// An empty property list is a 16-bit zero count, while an empty integration list below is a 32-bit
// one. Swapping the two would shift every field after them or leave the message two bytes off.
const std::string kNoProps = PeerU16(0);
const std::string kNoIntegs = PeerU32(0);

class CUpdateStateTest : public CWorkspacePeerTest
{
protected:
    // The base fixture comes first, because the roots and the workspace used here are its own. The
    // source of the synchronisation object is static, so the old one is saved before it is
    // cleared; tests that need an object install QuietSync themselves.
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pSaved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
        VRW::CChangeItemSyncProxy::SetSyncObjectSource(nullptr);
    }
    void TearDown() override
    {
        // The order matters: the state goes first, while the workspace and the connection it works
        // with still exist, then the reference that holds the database open, and the base fixture
        // last.
        m_oState = VCM::TObjectInvokeRef<VRO::CUpdateState>();
        VRW::CChangeItemSyncProxy::SetSyncObjectSource(m_pSaved);
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    // The view's call 20 makes the state; the server binds it with each body in turn.
    void ServeBegin(const std::vector<std::string>& bindBodies)
    {
        // The bindings are scripted between the call and its reply, so the client has to handle
        // them while BeginUpdate is still waiting. The reply then names a handle whose object has
        // already been created and bound.
        m_oPeer
            .ExpectCall(kViewHandle, 20,
                        [this](const std::string& body, std::string& why)
                        {
                            CPeerReader reader(body);
                            // The request carries the workspace ID and then the stream ID, which
                            // is 5 in this fixture. The two reads depend on the order of
                            // evaluation of ||, which runs left to right.
                            if (reader.U32() != Workspace().GetID() || reader.U32() != 5)
                            {
                                why = "workspace or stream";
                                return false;
                            }
                            return true;
                        })
            .CreateObject(kStateHandle, VRM::OBJECT_UPDATE_STATE);
        for (const std::string& body : bindBodies)
            m_oPeer.Send(kStateHandle, 0, body);
        m_oPeer.Reply(0, PeerU16(kStateHandle));
    }
    // A binding is the view's 16-bit handle followed by the 32-bit workspace ID. The tests with
    // bad bindings change one of these two fields and leave the other right.
    std::string GoodBind() { return PeerU16(kViewHandle) + PeerU32(Workspace().GetID()); }
    // Message 5 for the one path map, then the start call of a first update on 2006.1.
    void ExpectStart()
    {
        // Expected start body: the empty path, a byte of 1 for an initial update, the last
        // changeset the workspace has (0, since it has none) and one more zero that servers from
        // 2005.4 on are sent. Later updates send 0 in the byte and a real changeset number after
        // it.
        m_oPeer.ExpectOneWay(kStateHandle, 5, BodyIs(PeerPath({})))
            .ExpectCall(kStateHandle, 0,
                        BodyIs(PeerPath({}) + CPeerWriter().U8(1).Get() + PeerU32(0) + PeerU32(0)));
    }
    // The root with a.txt, as the data of a first update.
    void SendRootWithFile(const std::string& content, bool revisionFields = false)
    {
        // Folder 100 comes first and its listing gives a.txt the ID 200; the file messages then
        // use that same ID. The hash in message 9 is taken from the very content that message 14
        // carries, so the content check passes. Message 15 closes the file's data. With
        // revisionFields set, message 11 also repeats the file ID and revision, as servers from
        // 2007.3 on do.
        m_oPeer.Send(kStateHandle, 6, PeerU32(100))
            .Send(kStateHandle, 7,
                  PeerU32(100) + PeerU32(1) + PeerU32(1) + PeerListing({{L"a.txt", 200}}) +
                      PeerListing({}) + PeerListing({}) + PeerListing({}) + kNoProps)
            .Send(kStateHandle, 8, PeerU32(200))
            .Send(kStateHandle, 9,
                  PeerU32(200) + PeerU32(1) + PeerU32(1) + PeerU32(1) + PeerU32(2) +
                      Sha1Bytes(content) + CPeerWriter().Text("text/plain").Get() +
                      PeerTime(2024, 1, 2) + kNoIntegs)
            .Send(kStateHandle, 10, "")
            .Send(kStateHandle, 11,
                  CPeerWriter().U8(0).Get() +
                      (revisionFields ? PeerU32(200) + PeerU32(1) : std::string()))
            .Send(kStateHandle, 14, CPeerWriter().Block(content, false).Get())
            .Send(kStateHandle, 15, "");
    }
    // Changeset 1, root folder 100 and the stream's name. The changeset number is where the next
    // update starts: after a reply with 1, the following start call has to send 1. The lock flag
    // and later fields are left to the caller, because they depend on the server version.
    std::string StartReply(const std::string& stream)
    {
        // Servers from 2006.1 on add the stream-lock flag.
        return PeerU32(1) + PeerU32(100) + CPeerWriter().Text(stream).Get();
    }
    // Asks the view for an update state and keeps it in m_oState. The peer has to be online with
    // its script in place before this, because the call goes to the server and waits for the
    // answer.
    bool Begin()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        EXPECT_TRUE(view.IsOk());
        // The check is repeated as a plain condition because googletest's ASSERT macros can only
        // be used in functions that return void. Without it a missing view would be dereferenced
        // below.
        if (!view.IsOk())
            return false;
        m_oState =
            view->BeginUpdate(Workspace().GetID(), Workspace().GetStreamID(), Workspace(), 0);
        return m_oState.IsOk();
    }
    // Records the server's file-type table version as the workspace's own, so that the
    // finalising has no types to fetch.
    void SetTypesVersion(unsigned short version)
    {
        // Changes the one configuration record inside a transaction. The iterator is closed before
        // the commit, since it works within that transaction. If there is no record, nothing is
        // written and the commit is empty.
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        if (it.GetFirst(&config, true))
        {
            VRW::SetConfigProperty16(config, VRW::WSCONFIG_MIME_VERSION, version);
            it.Update(&config);
        }
        it.Close();
        txn.Commit();
    }
    // Counts the rows of the file revision table by walking it without a transaction. A failed
    // update has to leave 0 here, and a first update with one file leaves 1.
    size_t FileRevisions()
    {
        size_t n = 0;
        VDB::CIterator<VDB::TFileRevRecord> it(&Workspace().GetDB()->GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++n;
        return n;
    }
    // Counts what the client sent to the first state handle only; frames to the handles of later
    // updates are not included. Sent(1) is the number of failures the client reported itself,
    // which lets the tests prove that it reports one once and not repeatedly.
    int Sent(uint16_t code)
    {
        int n = 0;
        for (const auto& frame : m_oPeer.GetReceived())
            if (frame.m_nHandle == kStateHandle && frame.m_nCode == code)
                ++n;
        return n;
    }

    VRW::CChangeItemSyncProxy::TSyncObjectSource m_pSaved = nullptr; // restored afterwards
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;                 // keeps the database open
    VCM::TObjectInvokeRef<VRO::CUpdateState> m_oState;               // the update under test
};

} // namespace

// The plain successful path, start to finish: Start returns with the download complete but nothing
// confirmed, and Finalise commits and exchanges the closing messages. The server's new stream name
// must afterwards be found both in the stored definition and in the workspace object in memory.
TEST_F(CUpdateStateTest, AFirstUpdateIsDownloadedCommittedAndConfirmed)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    SendRootWithFile("hello\n");
    // Message 17 marks the end of the download and comes after the reply to the start call. The
    // zero byte added to the reply is the lock flag, here meaning that the stream is not locked.
    m_oPeer.Reply(0, StartReply("main renamed") + CPeerWriter().U8(0).Get())
        .Send(kStateHandle, 17, "");
    // The client sends message 2 when it is done, and the server confirms it with 18. The script
    // ends with that confirmation.
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs("")).Send(kStateHandle, 18, "");
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    EXPECT_EQ(VRO::CUpdateState::STATE_COMPLETE, m_oState->GetState());
    ASSERT_TRUE(m_oState->Finalise());
    EXPECT_EQ(VRO::CUpdateState::STATE_FINALISED, m_oState->GetState());
    EXPECT_FALSE(m_oState->GetWorkspace().IsOk()); // everything released
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // Message 1 is the client's report of a failure, so a successful update must not send it.
    EXPECT_EQ(0, Sent(1));

    EXPECT_EQ(1u, FileRevisions());
    ExpectIntegrityClean(*Workspace().GetDB());
    VDB::TMappingRecord stored;
    ASSERT_TRUE(ReadDefinition(stored));
    EXPECT_EQ(VCM::CString(L"main renamed"), stored.Stream);
    EXPECT_EQ(VCM::CString(L"main renamed"), Workspace().GetName());
}

// A second update brings a changeset that edits the file in full text.
TEST_F(CUpdateStateTest, AnIncrementalUpdateBringsAnEdit)
{
    const std::string edited = "hello again\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    SendRootWithFile("hello\n");
    m_oPeer.Reply(0, StartReply("main") + CPeerWriter().U8(0).Get()).Send(kStateHandle, 17, "");
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs("")).Send(kStateHandle, 18, "");

    // The second update runs on a state object of its own, created by a second call 20 on the same
    // view and bound in the same way as the first.
    const uint16_t second = kStateHandle + 1;
    m_oPeer.ExpectCall(kViewHandle, 20)
        .CreateObject(second, VRM::OBJECT_UPDATE_STATE)
        .Send(second, 0, GoodBind())
        .Reply(0, PeerU16(second));
    m_oPeer.ExpectOneWay(second, 5, BodyIs(PeerPath({})))
        .ExpectCall(second, 0,
                    [](const std::string& body, std::string& why)
                    {
                        // Only the path and the byte after it are read. A byte of 0 shows that the
                        // committed first update was remembered; if it had not been, the client
                        // would ask for an initial update again and send 1.
                        CPeerReader reader(body);
                        reader.U16(); // the empty path
                        if (reader.U8() != 0)
                        {
                            why = "not the initial update";
                            return false;
                        }
                        return true;
                    });
    // A changeset is nested: message 1 opens c2 with number 2, message 2 describes an item, 3 says
    // how its content comes (0 for full text), 14 carries the content, 4 ends the item and 5 ends
    // the changeset. The item takes file 200 in folder 100 from revision 1 to 2, and its hash is
    // that of the edited text. The reply repeats number 2 as the new position of the workspace.
    m_oPeer
        .Send(second, 1,
              CPeerWriter().Text("c2").Get() + PeerU32(2) + PeerU32(0) + PeerU32(0) + PeerU32(2) +
                  PeerTime(2024, 2, 3) + CPeerWriter().Text("edited").Text("elsewhere").Get() +
                  CPeerWriter().U8(0).U8(0).Get())
        .Send(second, 2,
              PeerU32(1) + PeerU32(0) + PeerU16(1) + PeerU32(100) + PeerU32(200) + PeerU32(1) +
                  PeerU32(2) + PeerPath({"a.txt"}) + PeerPath({}) +
                  CPeerWriter().U8(0).U8(0).Get() + PeerTime(2024, 2, 3) + Sha1Bytes(edited) +
                  CPeerWriter().Text("text/plain").Get() + kNoIntegs)
        .Send(second, 3, CPeerWriter().U8(0).Get())
        .Send(second, 14, CPeerWriter().Block(edited, false).Get())
        .Send(second, 4, "")
        .Send(second, 5, "")
        .Reply(0, PeerU32(2) + PeerU32(100) + CPeerWriter().Text("main").U8(0).Get())
        .Send(second, 17, "");
    m_oPeer.ExpectOneWay(second, 2, BodyIs("")).Send(second, 18, "");
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    // SetUp left no synchronisation object in place, so one is installed before the updates begin.
    // TearDown puts the saved source back.
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(&QuietSync);

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    ASSERT_TRUE(m_oState->Finalise());
    // The finished state is released before the next update is begun, so the two never overlap on
    // the workspace.
    m_oState = VCM::TObjectInvokeRef<VRO::CUpdateState>();
    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    // The result is kept rather than asserted at once, so that the errors shown to the user are
    // added to the test's output before the assertion below ends it.
    const bool finalised = m_oState->Finalise();
    for (const auto& text : m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR))
        ADD_FAILURE() << std::string(text.begin(), text.end());
    ASSERT_TRUE(finalised);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // Revision 2 is stored with the edited text's hash.
    bool found = false;
    {
        VDB::CIterator<VDB::TFileRevRecord> revs(&Workspace().GetDB()->GetFileRevTable(), 0,
                                                 nullptr);
        VDB::TFileRevRecord rev;
        const auto hash = Sha1Of(edited);
        // Revision number and hash have to match in the same row. The number alone would not prove
        // that the edited content was the one stored.
        for (bool more = revs.GetFirst(&rev); more; more = revs.GetNext(&rev))
            found |= rev.Revision == 2 && std::memcmp(rev.RevHash, hash.data(), 20) == 0;
    }
    EXPECT_TRUE(found);
    // Counts the rows instead of looking for one, so that storing changeset c2 twice would fail
    // the test as well as not storing it.
    size_t changes = 0;
    VDB::CIterator<VDB::TChangeRecord> it(&Workspace().GetDB()->GetChangeTable(), 0, nullptr);
    VDB::TChangeRecord row;
    for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
        changes += row.ChangeID == VCM::CString(L"c2") ? 1 : 0;
    it.Close();
    EXPECT_EQ(1u, changes);
    ExpectIntegrityClean(*Workspace().GetDB());
}

// Bindings the state refuses: the handle of no repository view, another workspace, and a
// second binding after a good one.
enum TBadBinding
{
    // Uses the state's own handle, which does exist in the connection but belongs to another kind
    // of object. An unknown handle would test less.
    BIND_NOT_A_VIEW,
    BIND_OTHER_WORKSPACE,
    BIND_TWICE,
};

class CUpdateStateBindTest : public CUpdateStateTest,
                             public ::testing::WithParamInterface<TBadBinding>
{
};

// Begin succeeds even with a bad binding, because call 20 is answered with a good handle; the
// failure only shows in Start. The script contains no call 0 and no data, so the client must give
// up before it asks the server to start.
TEST_P(CUpdateStateBindTest, FailsTheUpdateOnce)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // BIND_TWICE also takes the second form: the first binding is good, and the one after it names
    // a workspace ID that is 7 too high.
    const std::string bad = GetParam() == BIND_NOT_A_VIEW
                                ? PeerU16(kStateHandle) + PeerU32(Workspace().GetID())
                                : PeerU16(kViewHandle) + PeerU32(Workspace().GetID() + 7);
    if (GetParam() == BIND_TWICE)
        ServeBegin({GoodBind(), bad});
    else
        ServeBegin({bad});
    // The client reports the failure with message 1 and afterwards closes with 2. The server sends
    // no 18 here, so the client must not depend on a confirmation after a failure.
    m_oPeer.ExpectOneWay(kStateHandle, 1, BodyIs(""));
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs(""));
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    ASSERT_TRUE(Begin());
    EXPECT_FALSE(m_oState->Start());
    EXPECT_EQ(VRO::CUpdateState::STATE_FAILED, m_oState->GetState());
    m_oState->Cleanup(false);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(1, Sent(1));
    EXPECT_EQ(0u, FileRevisions());
}

INSTANTIATE_TEST_SUITE_P(Bindings, CUpdateStateBindTest,
                         ::testing::Values(BIND_NOT_A_VIEW, BIND_OTHER_WORKSPACE, BIND_TWICE));

// A failure the server announces, and data after the end of the download: the update fails
// once and nothing of it is committed.
class CUpdateStateFailureTest : public CUpdateStateTest, public ::testing::WithParamInterface<bool>
{
};

// The parameter picks who finds the fault. With true the server ends the download with 17 and then
// still sends folder 101, which the client has to refuse; with false the server announces the
// failure itself with 16. In both cases a complete root and file came before, and even these must
// not be committed.
TEST_P(CUpdateStateFailureTest, CommitsNothing)
{
    const bool afterEnd = GetParam();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    SendRootWithFile("hello\n");
    // Both arrive while the start call waits, before its reply.
    if (afterEnd)
        m_oPeer.Send(kStateHandle, 17, "").Send(kStateHandle, 6, PeerU32(101));
    else
        m_oPeer.Send(kStateHandle, 16, "");
    m_oPeer.Reply(0, StartReply("main") + CPeerWriter().U8(0).Get());
    // Message 1 is expected only when the client found the fault. A failure that the server
    // announced is not reported back to it, which is why the count of these messages below is 1 or
    // 0.
    if (afterEnd)
        m_oPeer.ExpectOneWay(kStateHandle, 1, BodyIs(""));
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs(""));
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    ASSERT_TRUE(Begin());
    EXPECT_FALSE(m_oState->Start());
    EXPECT_EQ(VRO::CUpdateState::STATE_FAILED, m_oState->GetState());
    EXPECT_FALSE(m_oState->Finalise()); // a failed download is never committed
    m_oState->Cleanup(false);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(afterEnd ? 1 : 0, Sent(1));
    EXPECT_EQ(0u, FileRevisions());
}

INSTANTIATE_TEST_SUITE_P(ServerFailureOrDataAfterTheEnd, CUpdateStateFailureTest,
                         ::testing::Bool());

// Each server version that changes the conversation: what the start sends, what its reply
// and the data carry, and what the finalising records.
struct TVersionCase
{
    unsigned short m_nMajor;
    unsigned char m_nMinor;
    unsigned char m_nLetter;
};

class CUpdateStateVersionTest : public CUpdateStateTest,
                                public ::testing::WithParamInterface<TVersionCase>
{
protected:
    // Compares year, minor number and letter in that order; a later part counts only when the
    // earlier ones are equal. For 2010.1.4, AtLeast(2007, 3) is true although 1 is less than 3,
    // because the year already decides.
    bool AtLeast(unsigned short major, unsigned char minor, unsigned char letter = 0) const
    {
        const TVersionCase& v = GetParam();
        if (v.m_nMajor != major)
            return v.m_nMajor > major;
        if (v.m_nMinor != minor)
            return v.m_nMinor > minor;
        return v.m_nLetter >= letter;
    }
};

TEST_P(CUpdateStateVersionTest, TheConversationFollowsTheServerVersion)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    // Before 2006.1 the client sends no path map message, so expecting it there would leave the
    // script waiting.
    if (AtLeast(2006, 1))
        m_oPeer.ExpectOneWay(kStateHandle, 5, BodyIs(PeerPath({})));
    // The body grows by one 32-bit field from 2005.4 on. For 2005.1 it ends after the first zero,
    // and BodyIs would reject the longer form.
    std::string start = PeerPath({}) + CPeerWriter().U8(1).Get() + PeerU32(0);
    if (AtLeast(2005, 4))
        start += PeerU32(0);
    m_oPeer.ExpectCall(kStateHandle, 0, BodyIs(start));
    SendRootWithFile("hello\n", AtLeast(2007, 3));
    // Each threshold appends its fields after those of the earlier ones, so their order is fixed:
    // the lock flag from 2006.1, the file-type version from 2006.2, then the stream data ID,
    // stream type and project path from 2010.1.4. A 2006.4 server thus sends the flag and the
    // version, and only 2010.1.4 sends everything.
    std::string reply = StartReply("main");
    if (AtLeast(2006, 1))
        reply += CPeerWriter().U8(1).Get();
    if (AtLeast(2006, 2))
        reply += PeerU16(9);
    if (AtLeast(2010, 1, 4))
        reply += PeerU32(33) + PeerU32(2) + CPeerWriter().Text("projects/p").Get();
    m_oPeer.Reply(0, reply).Send(kStateHandle, 17, "");
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs("")).Send(kStateHandle, 18, "");
    StartAt(GetParam().m_nMajor, GetParam().m_nMinor, GetParam().m_nLetter);
    m_pRepos->GoOnline();
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    // The same 9 that the reply carries from 2006.2 on. A different number would make the client
    // fetch the types, and the script has no answer for that.
    SetTypesVersion(9);

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    ASSERT_TRUE(m_oState->Finalise());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(1u, FileRevisions());
    ExpectIntegrityClean(*Workspace().GetDB());

    VDB::TMappingRecord stored;
    ASSERT_TRUE(ReadDefinition(stored));
    // The lock flag was sent as 1, so the stream counts as locked from 2006.1 on. Older servers
    // send no flag and the workspace stays unlocked. The definition on disk and the object in
    // memory must agree.
    EXPECT_EQ(AtLeast(2006, 1), stored.IsLockedByUs());
    EXPECT_EQ(AtLeast(2006, 1), Workspace().IsLockedByUs());
    // Where the server does not send these fields the workspace keeps its own values: stream data
    // ID 0, stream type 6 and an empty project path.
    EXPECT_EQ(AtLeast(2010, 1, 4) ? 33u : 0u, Workspace().GetStreamDataID());
    EXPECT_EQ(AtLeast(2010, 1, 4) ? 2u : 6u, Workspace().GetStreamType());
    EXPECT_EQ(VCM::CString(AtLeast(2010, 1, 4) ? L"projects/p" : L""),
              Workspace().GetProjectPath());
}

// Every threshold used in the test has a case exactly on it: 2005.4, 2006.1, 2006.2, 2007.3 and
// 2010.1.4. The remaining versions, 2004.4, 2005.1 and 2006.4, lie below or between them and show
// that nothing is added too early.
INSTANTIATE_TEST_SUITE_P(Versions, CUpdateStateVersionTest,
                         ::testing::Values(TVersionCase{2004, 4, 0}, TVersionCase{2005, 1, 0},
                                           TVersionCase{2005, 4, 0}, TVersionCase{2006, 1, 0},
                                           TVersionCase{2006, 2, 0}, TVersionCase{2006, 4, 0},
                                           TVersionCase{2007, 3, 0}, TVersionCase{2010, 1, 4}));

// The server names items it lacks (21, 22) while the start call waits; once the call returns
// the client asks for them again (3, 4). Progress of an initial update weights its change
// messages: total 200 with 100 change messages counts them as one step of 101.
TEST_F(CUpdateStateTest, MissingItemsAreAskedForAndProgressIsWeighted)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    m_oPeer.ExpectOneWay(kStateHandle, 5, BodyIs(PeerPath({})))
        .ExpectCall(kStateHandle, 0,
                    BodyIs(PeerPath({}) + CPeerWriter().U8(1).Get() + PeerU32(0) + PeerU32(0)));
    // Total 200, of which 100 are change messages. The other 100 count one step each and the
    // change messages together count one, which gives the 101 checked below.
    m_oPeer.Send(kStateHandle, 19, PeerU32(200) + PeerU32(100));
    for (int i = 0; i < 100; ++i)
        m_oPeer.Send(kStateHandle, 5, "");
    m_oPeer.Send(kStateHandle, 21, PeerU32(150)).Send(kStateHandle, 22, PeerU32(250));
    SendRootWithFile("hello\n");
    // The client's two requests are scripted after the reply and before message 17, so the
    // download has to stay open past the start call. The server then ends it without delivering
    // the items, and the update still succeeds.
    m_oPeer.Reply(0, StartReply("main") + CPeerWriter().U8(0).Get() + PeerU16(9))
        .ExpectOneWay(kStateHandle, 3, BodyIs(PeerU32(150)))
        .ExpectOneWay(kStateHandle, 4, BodyIs(PeerU32(250)))
        .Send(kStateHandle, 17, "");
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs("")).Send(kStateHandle, 18, "");
    Online(2006, 4);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    SetTypesVersion(9);

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    EXPECT_EQ(101u, m_oState->GetProgressTotal());
    const std::vector<int>& positions = m_pProxy->m_aPositions;
    // At least one position for each of the 100 change messages and for the two messages about
    // missing items. It is an ASSERT because the indexes below would otherwise run past the end of
    // the vector.
    ASSERT_GE(positions.size(), 102u);
    EXPECT_EQ(0, positions[98]);   // 99 change messages: still no whole step
    // The positions fit a scale of 1000, rounded down: one step of 101 gives 1000 / 101 = 9, and
    // two steps give 2000 / 101 = 19.
    EXPECT_EQ(9, positions[99]);   // the hundredth: one step of 101
    EXPECT_EQ(19, positions[100]); // missing folder: one more
    ASSERT_TRUE(m_oState->Finalise());
    EXPECT_EQ(0, m_pProxy->m_nBegun); // every progress display ended
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A rejected changeset becomes a local changeset committed with the update; its items need
// the message that announces it, and their paths must stay inside the workspace.
enum TRejected
{
    REJECTED_ANNOUNCED,   // 25 alone: a local changeset
    REJECTED_UNANNOUNCED, // 33 without 25
    REJECTED_ESCAPING,    // 25, then 33 with ".."
};

class CUpdateStateRejectedTest : public CUpdateStateTest,
                                 public ::testing::WithParamInterface<TRejected>
{
protected:
    // Looks in the table of local changesets, not in that of the server's. The changeset is found
    // by its description, "taken back", which the server sent in message 25.
    size_t LocalChanges(const wchar_t* description)
    {
        size_t n = 0;
        VDB::CIterator<VDB::TChangeRecord> it(&Workspace().GetDB()->GetLocalChangeTable(), 0,
                                              nullptr);
        VDB::TChangeRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            if (row.Description == VCM::CString(description))
                ++n;
        return n;
    }
};

TEST_P(CUpdateStateRejectedTest, ItemsOfARejectedChangeset)
{
    const bool good = GetParam() == REJECTED_ANNOUNCED;
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    SendRootWithFile("hello\n");
    if (GetParam() != REJECTED_UNANNOUNCED)
        m_oPeer.Send(kStateHandle, 25, CPeerWriter().Text("c7").Text("taken back").Get());
    // Each bad case has a single fault. "newdir" is an acceptable path, so only the missing
    // announcement can fail it; the path with ".." comes after a proper announcement, so only the
    // path can.
    if (GetParam() != REJECTED_ANNOUNCED)
        m_oPeer.Send(kStateHandle, 33,
                     PeerPath(GetParam() == REJECTED_ESCAPING
                                  ? std::vector<std::string>{"..", "x"}
                                  : std::vector<std::string>{"newdir"}));
    m_oPeer.Reply(0, StartReply("main") + CPeerWriter().U8(0).Get());
    // The reply to the start call is sent in every case because the client is waiting for it.
    // After a refusal the script goes on with the client's failure report instead of the end of
    // the download.
    if (!good)
        m_oPeer.ExpectOneWay(kStateHandle, 1, BodyIs(""));
    else
        m_oPeer.Send(kStateHandle, 17, "");
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs(""));
    if (good)
        m_oPeer.Send(kStateHandle, 18, "");
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(&QuietSync);

    // The commit covers all or nothing: in the refused cases the valid root and a.txt from the
    // same update are dropped as well, so both counts at the end are 0. In the good case both are
    // 1.
    ASSERT_TRUE(Begin());
    if (good)
    {
        ASSERT_TRUE(m_oState->Start());
        const bool finalised = m_oState->Finalise();
        for (const auto& text : m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR))
            ADD_FAILURE() << std::string(text.begin(), text.end());
        ASSERT_TRUE(finalised);
    }
    else
    {
        EXPECT_FALSE(m_oState->Start());
        m_oState->Cleanup(false);
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(good ? 1u : 0u, LocalChanges(L"taken back"));
    EXPECT_EQ(good ? 1u : 0u, FileRevisions());
}

INSTANTIATE_TEST_SUITE_P(Rejected, CUpdateStateRejectedTest,
                         ::testing::Values(REJECTED_ANNOUNCED, REJECTED_UNANNOUNCED,
                                           REJECTED_ESCAPING));

// An item of the server's that the workspace cannot take, through whole updates against the
// peer on either engine: content other than the announced one (of a revision, an add, an edit in
// full text or as a delta) and a delete of a file whose records stop short. The update commits
// without it and names it once; the next update starts after its changeset, so the server
// never sends it again.
enum TLeftOut
{
    LEFT_REVISION_CONTENT,
    LEFT_ADD_CONTENT,
    LEFT_EDIT_CONTENT,
    LEFT_EDIT_DELTA,
    LEFT_DELETE_WITHOUT_TEXT,
};

class CUpdateStateLeftOutTest : public CUpdateStateTest,
                                public ::testing::WithParamInterface<std::tuple<bool, TLeftOut>>
{
protected:
    // The first part of the parameter selects the engine. With false the workspace built by the
    // base fixture is used as it is. With true the definition is changed to multi-user and written
    // out first, and then the workspace object is built again from it, because the existing one
    // was made from the old definition.
    void SetUp() override
    {
        CUpdateStateTest::SetUp();
        if (!std::get<0>(GetParam()))
            return;
        m_oDefinition.SetIsMultiUser(true); // the native engine
        WriteDefinition(false);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
    }
    // The one file's full text of revision 1 taken out of the database.
    void DropFirstText()
    {
        // Removes the text but leaves the revision row, so the database still lists revision 1
        // without having its content. The first row is the right one because the test calls this
        // when a.txt has its only revision.
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(it.GetFirst(&rev));
        // The iterator is closed before the stream is opened in the same transaction. Further down
        // the stream is likewise released before the commit.
        it.Close();
        std::unique_ptr<VFH::CWriteStream> text(db.GetWriteFileStream(rev, false, false, &txn));
        ASSERT_TRUE(text);
        text->RemoveData();
        text.reset();
        txn.Commit();
    }
    // One update on a new state handle from changeset lastRef: a changeset of the frames
    // (none when empty), then the end.
    void ServeUpdate(uint16_t handle, unsigned int lastRef,
                     const std::vector<std::pair<uint16_t, std::string>>& frames)
    {
        m_oPeer.ExpectCall(kViewHandle, 20)
            .CreateObject(handle, VRM::OBJECT_UPDATE_STATE)
            .Send(handle, 0, GoodBind())
            .Reply(0, PeerU16(handle));
        m_oPeer.ExpectOneWay(handle, 5, BodyIs(PeerPath({})))
            .ExpectCall(handle, 0,
                        [lastRef](const std::string& body, std::string& why)
                        {
                            CPeerReader reader(body);
                            reader.U16(); // the empty path
                            // This is the check that an item left out is not asked for again: the
                            // number sent has to be that of the last changeset the previous update
                            // reached, even if one of its items was refused.
                            if (reader.U8() != 0 || reader.U32() != lastRef)
                            {
                                why = "not an update after changeset " + std::to_string(lastRef);
                                return false;
                            }
                            return true;
                        });
        // A changeset with frames moves the workspace one number on, and an empty update leaves it
        // where it was. With lastRef 1 and frames the changeset is c2 and the reply says 2; with
        // no frames the reply says 1 again.
        const unsigned int ref = frames.empty() ? lastRef : lastRef + 1;
        if (!frames.empty())
            m_oPeer.Send(handle, 1,
                         CPeerWriter().Text("c" + std::to_string(ref)).Get() + PeerU32(ref) +
                             PeerU32(0) + PeerU32(0) + PeerU32(2) + PeerTime(2024, 2, 3) +
                             CPeerWriter().Text("changed").Text("elsewhere").Get() +
                             CPeerWriter().U8(0).U8(0).Get());
        for (const auto& [code, body] : frames)
            m_oPeer.Send(handle, code, body);
        if (!frames.empty())
            m_oPeer.Send(handle, 5, "");
        m_oPeer.Reply(0, PeerU32(ref) + PeerU32(100) + CPeerWriter().Text("main").U8(0).Get())
            .Send(handle, 17, "");
        m_oPeer.ExpectOneWay(handle, 2, BodyIs("")).Send(handle, 18, "");
    }
    // A change item of the file at the path, its content hash that of text.
    static std::string Item(uint16_t type, uint32_t id, uint32_t base, uint32_t next,
                            const char* name, const std::string& text)
    {
        // Type 0 is an add, 1 an edit and 3 a delete. An add goes from revision 0 to 1, an edit or
        // delete of a.txt from 1 to 2. The hash is taken from text, which need not be the content
        // sent afterwards; the tests use that to announce one content and send another.
        return PeerU32(1) + PeerU32(0) + PeerU16(type) + PeerU32(100) + PeerU32(id) +
               PeerU32(base) + PeerU32(next) + PeerPath({name}) + PeerPath({}) +
               CPeerWriter().U8(0).U8(0).Get() + PeerTime(2024, 2, 3) + Sha1Bytes(text) +
               CPeerWriter().Text("text/plain").Get() + kNoIntegs;
    }
    // Releases the previous state, then runs a complete update. It stops at the first step that
    // fails, so Finalise is never reached after a failed Start.
    bool UpdateOnce()
    {
        m_oState = VCM::TObjectInvokeRef<VRO::CUpdateState>();
        return Begin() && m_oState->Start() && m_oState->Finalise();
    }
    int CountShown(const wchar_t* id)
    {
        // Counts the messages whose text begins with the ID. A text shorter than the ID does not
        // match, and an ID further inside a text is not counted.
        int n = 0;
        for (const auto& shown : m_pProxy->m_aMessages)
            n += shown.m_strText.compare(0, std::wcslen(id), id) == 0;
        return n;
    }
};

// The script holds three updates: the first fills the workspace, the second brings the bad item
// and the third brings nothing, but checks from which changeset the client starts. For
// LEFT_REVISION_CONTENT the bad content is already in the first update, so the second is empty
// too.
TEST_P(CUpdateStateLeftOutTest, TheUpdateCommitsWithoutTheItemAndTheNextStartsAfterIt)
{
    const TLeftOut kind = std::get<1>(GetParam());
    const std::string hello = "hello\n", announced = "announced\n";
    const auto block = [](const std::string& bytes)
    { return CPeerWriter().Block(bytes, false).Get(); };
    std::vector<std::pair<uint16_t, std::string>> frames;
    // W0978 is expected for the add and both edits, whose content does not match the announced
    // hash. The first update's revision and the delete have messages of their own, set in their
    // cases.
    const wchar_t* message = L"W0978";
    switch (kind)
    {
    case LEFT_REVISION_CONTENT:
        message = L"W0980";
        break;
    case LEFT_ADD_CONTENT:
        // The hash is that of "announced\n" while the block carries "sent\n", so the mismatch can
        // only be found once the content has arrived.
        frames = {{2, Item(0, 201, 0, 1, "n.txt", announced)},
                  {3, CPeerWriter().U8(0).Get()},
                  {14, block("sent\n")},
                  {4, ""}};
        break;
    case LEFT_EDIT_CONTENT:
        frames = {{2, Item(1, 200, 1, 2, "a.txt", announced)},
                  {3, CPeerWriter().U8(0).Get()},
                  {14, block("sent\n")},
                  {4, ""}};
        break;
    case LEFT_EDIT_DELTA:
        // The flag 1 in message 3 says that the content is a delta against revision 1, but the
        // block cannot be read as one. The result has to be the same as for wrong full text: the
        // item is left out and the update goes on.
        frames = {{2, Item(1, 200, 1, 2, "a.txt", announced)},
                  {3, CPeerWriter().U8(1).Get()},
                  {14, block("this is not a delta")},
                  {4, ""}};
        break;
    case LEFT_DELETE_WITHOUT_TEXT:
        message = L"W0979";
        // A delete brings no content, so the item's description is followed directly by its end,
        // without messages 3 and 14.
        frames = {{2, Item(3, 200, 1, 2, "a.txt", "")}, {4, ""}};
        break;
    }
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    if (kind == LEFT_REVISION_CONTENT)
    {
        // The first update's revision content is not the announced one.
        m_oPeer.Send(kStateHandle, 6, PeerU32(100))
            .Send(kStateHandle, 7,
                  PeerU32(100) + PeerU32(1) + PeerU32(1) + PeerListing({{L"a.txt", 200}}) +
                      PeerListing({}) + PeerListing({}) + PeerListing({}) + kNoProps)
            .Send(kStateHandle, 8, PeerU32(200))
            .Send(kStateHandle, 9,
                  PeerU32(200) + PeerU32(1) + PeerU32(1) + PeerU32(1) + PeerU32(2) +
                      Sha1Bytes(hello) + CPeerWriter().Text("text/plain").Get() +
                      PeerTime(2024, 1, 2) + kNoIntegs)
            .Send(kStateHandle, 10, "")
            .Send(kStateHandle, 11, CPeerWriter().U8(0).Get())
            .Send(kStateHandle, 14, block("not hello\n"))
            .Send(kStateHandle, 15, "");
    }
    else
        SendRootWithFile(hello);
    m_oPeer.Reply(0, StartReply("main") + CPeerWriter().U8(0).Get()).Send(kStateHandle, 17, "");
    m_oPeer.ExpectOneWay(kStateHandle, 2, BodyIs("")).Send(kStateHandle, 18, "");
    // The second update starts after changeset 1. If it brings a changeset, that one is number 2
    // and the third update has to start after 2; if it brings none, the third starts after 1 as
    // well.
    ServeUpdate(kStateHandle + 1, 1, frames);
    ServeUpdate(kStateHandle + 2, frames.empty() ? 1 : 2, {});
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(&QuietSync);

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    ASSERT_TRUE(m_oState->Finalise());
    // The text is taken out after the first update has committed it and before the second brings
    // the delete, which then meets a file whose stored content is gone.
    if (kind == LEFT_DELETE_WITHOUT_TEXT)
        DropFirstText();
    // Both updates have to succeed: an item that cannot be taken is reported, but it does not fail
    // the update that carries it.
    EXPECT_TRUE(UpdateOnce());
    EXPECT_TRUE(UpdateOnce());
    // The item's report, once, and beside it only the updates' notes.
    EXPECT_EQ(1, CountShown(message));
    for (const auto& shown : m_pProxy->m_aMessages)
    {
        // Any message other than the item's own must begin with I. A second warning or an error,
        // about this or anything else, fails the test.
        if (shown.m_strText.compare(0, std::wcslen(message), message) != 0)
        {
            EXPECT_EQ(L'I', shown.m_strText[0])
                << std::string(shown.m_strText.begin(), shown.m_strText.end());
        }
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // The count is the same for every kind: a refused add or edit leaves no new row, a refused
    // delete leaves the old one, and a first revision with refused content still has its row.
    EXPECT_EQ(1u, FileRevisions()); // revision 1 of a.txt alone
    // The delete case is left out because the test itself removed the stored text, so the database
    // is incomplete by design.
    if (kind != LEFT_DELETE_WITHOUT_TEXT)
        ExpectIntegrityClean(*Workspace().GetDB());
}

std::string LeftOutName(const ::testing::TestParamInfo<std::tuple<bool, TLeftOut>>& param)
{
    // Indexed by the value of TLeftOut, so the names must stay in the order of that enumeration.
    static const char* const kKinds[] = {"RevisionContent", "AddContent", "EditContent",
                                         "EditDelta", "DeleteWithoutText"};
    return std::string(std::get<0>(param.param) ? "Native" : "SQLite") +
           kKinds[std::get<1>(param.param)];
}

// Two engines times five kinds give ten cases, each named by engine and item, for example
// NativeEditDelta.
INSTANTIATE_TEST_SUITE_P(
    EnginesAndItems, CUpdateStateLeftOutTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(LEFT_REVISION_CONTENT, LEFT_ADD_CONTENT, LEFT_EDIT_CONTENT,
                                         LEFT_EDIT_DELTA, LEFT_DELETE_WITHOUT_TEXT)),
    LeftOutName);

// A first update whose root never arrived cannot copy the user folders: nothing is committed
// and the server hears of the failure.
TEST_F(CUpdateStateTest, AFirstUpdateWithoutItsRootIsCancelled)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    m_oPeer.Reply(0, StartReply("other") + CPeerWriter().U8(0).Get())
        .Send(kStateHandle, 17, "")
        .ExpectOneWay(kStateHandle, 1, BodyIs(""));
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());

    ASSERT_TRUE(Begin());
    ASSERT_TRUE(m_oState->Start());
    EXPECT_FALSE(m_oState->Finalise());
    EXPECT_EQ(VRO::CUpdateState::STATE_FAILED, m_oState->GetState());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    VDB::TMappingRecord stored;
    ASSERT_TRUE(ReadDefinition(stored));
    // The reply named the stream "other". The stored definition must still say "main", because the
    // new name may be recorded only by an update that was committed.
    EXPECT_EQ(VCM::CString(L"main"), stored.Stream);
    // A proxy fetched after the failure must still say that the first update has not been done.
    // Otherwise a workspace without any content would count as filled.
    VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = Workspace().GetUpdateProxy();
    ASSERT_TRUE(proxy.IsOk());
    EXPECT_FALSE(proxy->InitialUpdateDone());
}

// Messages shorter than their fields, inside a data handler and elsewhere, and an unknown
// handler order: each fails the update once, with nothing committed.
struct TShortCase
{
    const char* m_szName;
    uint16_t m_nCode;
    std::string m_strBody;
};

class CUpdateStateShortTest : public CUpdateStateTest,
                              public ::testing::WithParamInterface<TShortCase>
{
};

// The faulty message comes after a complete root and file and before the reply to the start call.
// So the message alone causes the failure, and the file received before it must not be committed
// either.
TEST_P(CUpdateStateShortTest, FailsTheUpdateOnce)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeBegin({GoodBind()});
    ExpectStart();
    SendRootWithFile("hello\n");
    m_oPeer.Send(kStateHandle, GetParam().m_nCode, GetParam().m_strBody)
        .Reply(0, StartReply("main") + CPeerWriter().U8(0).Get())
        .ExpectOneWay(kStateHandle, 1, BodyIs(""))
        .ExpectOneWay(kStateHandle, 2, BodyIs(""));
    Online(2006, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    ASSERT_TRUE(Begin());
    EXPECT_FALSE(m_oState->Start());
    EXPECT_FALSE(m_oState->Finalise());
    m_oState->Cleanup(false);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(1, Sent(1));
    EXPECT_EQ(0u, FileRevisions());
}

// The bodies break off after some of their fields. The data block, for example, announces 40 bytes
// and has 3, and the issue types announce 3 entries and stop after one number.
INSTANTIATE_TEST_SUITE_P(
    Messages, CUpdateStateShortTest,
    ::testing::Values(TShortCase{"change", 1, CPeerWriter().Text("c1").U8(1).Get()},
                      TShortCase{"item", 2, PeerU32(1) + PeerU32(0)},
                      TShortCase{"folder revision", 7, PeerU32(100) + PeerU32(2)},
                      TShortCase{"file revision", 9, PeerU32(200) + PeerU32(2) + PeerU32(1)},
                      TShortCase{"data block", 14, PeerU16(40) + "abc"},
                      TShortCase{"issue types", 20, PeerU16(3) + PeerU32(1)},
                      TShortCase{"mapping", 29, PeerU32(1)},
                      TShortCase{"change integration", 36, PeerU32(1) + PeerU32(0)}),
    [](const ::testing::TestParamInfo<TShortCase>& param)
    {
        // Googletest accepts only letters, digits and underscores in the names of parameter cases,
        // so "data block" becomes "data_block".
        std::string name = param.param.m_szName;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// Needs no peer or workspace, because FormatTransfer is static and works only on the numbers it is
// given.
TEST(UpdateStateTransfer, SummaryTexts)
{
    struct TCase
    {
        unsigned int m_nBytes;
        long long m_nMilliseconds;
        const wchar_t* m_szSize;
        const wchar_t* m_szSeconds;
        const wchar_t* m_szRate;
    };
    // 400 ms count as one full second, so 100 bytes give 0.10K for both size and rate. At the
    // boundary, 524288 bytes are still written as 512.00K as a size, but as 0.50Mb as a rate; one
    // byte more turns the size into Mb as well. In the third case 524289 / 5 is about 104858 bytes
    // a second, which is 102.40K.
    const TCase cases[] = {{100, 400, L"0.10K", L"1", L"0.10K"},
                           {524288, 1000, L"512.00K", L"1", L"0.50Mb"},
                           {524289, 5000, L"0.50Mb", L"5", L"102.40K"},
                           {3145728, 2000, L"3.00Mb", L"2", L"1.50Mb"}};
    for (const TCase& c : cases)
    {
        VCM::CString size, seconds, rate;
        VRO::CUpdateState::FormatTransfer(c.m_nBytes, c.m_nMilliseconds, size, seconds, rate);
        EXPECT_EQ(VCM::CString(c.m_szSize), size) << c.m_nBytes;
        EXPECT_EQ(VCM::CString(c.m_szSeconds), seconds) << c.m_nBytes;
        EXPECT_EQ(VCM::CString(c.m_szRate), rate) << c.m_nBytes;
    }
}

} // namespace TARNIX::TEST
