// The stream merge against the scripted peer: the view call that makes the merge object, the
// setup messages, the items the server sends recorded as one pending merge changeset with
// their contents, the "merge/<n>" numbering, a merge without items, paths refused on receipt,
// items the workspace cannot take, digests that do not match, only Finalise commits, a cancel
// from the progress display, a database error while recording, and the partial integrations of
// the pending local changeset sent before the merge starts, and a cancel or a database error
// in Finalise, before and after its commit.

#include "vrw/VRWWorkspaceFixture.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHReadStream.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROMergeState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <vector>

namespace TARNIX::TEST
{

namespace
{

// Number under which the scripted peer creates the merge object. Tests that run several merges in
// one conversation create the object under this same number each time.
constexpr uint16_t kMergeHandle = 77;

// A path of the wire: its items, each ended by a zero byte, after a 16-bit length.
std::string PeerPath(const std::vector<std::string>& items)
{
    std::string stored;
    // The zero byte is added as a one-character string because appending the literal "\0" would
    // add nothing: as a C string it is empty.
    for (const std::string& item : items)
        stored += item + std::string(1, '\0');
    // The length counts the terminators too: {"sub", "new.txt"} gives 4 + 8 = 12, then the 12
    // bytes. An empty list gives length 0 and no bytes. The cast would wrap above 65535 bytes.
    return CPeerWriter().U16(static_cast<uint16_t>(stored.size())).Bytes(stored).Get();
}

// Returns the raw 20 bytes of the SHA-1, not hex text, as the add and edit messages carry them.
std::string Digest(const std::string& bytes)
{
    unsigned char digest[20];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // The explicit length matters: a digest may contain zero bytes, and a string built from the
    // pointer alone would stop at the first one.
    return std::string(reinterpret_cast<const char*>(digest), 20);
}

// File add: path, type, no partial integrations.
std::string AddBegin(const std::vector<std::string>& path)
{
    // This is the body of the server's message 5. In the scripts the file content follows in
    // messages 10 and its digest in message 6.
    return PeerPath(path) + CPeerWriter().Text("text/plain").U32(0).Get();
}

// Each test queues the peer's script first, goes online, then drives a real merge object and
// compares the workspace tables with what the script sent. The helpers script the creation of the
// merge object, create its client side, and read the recorded rows and contents back.
class CMergeStatePeerTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        // The lines below use the roots and the workspace inherited from the base fixture, so its
        // set-up has to run first.
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    }
    void TearDown() override
    {
        // Released before the base tear-down, the reverse of SetUp. Left to the destructor, the
        // attachment would outlive the base's TearDown.
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    // The peer makes the merge object for call 36 of the view (workspace and stream ID).
    void ServeMerge()
    {
        // The object is created before the reply names its handle, so the client can already know
        // number 77 when the call returns. The reply is status 0 followed by that handle.
        m_oPeer
            .ExpectCall(kViewHandle, 36,
                        [this](const std::string& body, std::string& why)
                        {
                            CPeerReader in(body);
                            // Each field is read in a statement of its own, because the order in
                            // which the operands of one expression are evaluated is not fixed.
                            const uint32_t workspace = in.U32();
                            const uint32_t stream = in.U32();
                            // Filled before the comparison, so it holds both received numbers even
                            // when the check fails.
                            why = "workspace " + std::to_string(workspace) + " stream " +
                                  std::to_string(stream);
                            return workspace == Workspace().GetID() && stream == 5;
                        })
            .CreateObject(kMergeHandle, VRM::OBJECT_MERGE_STATE)
            .Reply(0, PeerU16(kMergeHandle));
    }
    // Returns an empty reference when the view cannot be had. The failure is recorded with EXPECT
    // because ASSERT needs a void function, so callers must check IsOk themselves before using the
    // merge.
    VCM::TObjectInvokeRef<VRO::CMergeState> Begin()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        EXPECT_TRUE(view.IsOk());
        return view.IsOk() ? VRO::BeginMerge(*view.GetObject(), m_oWorkspace)
                           : VCM::TObjectInvokeRef<VRO::CMergeState>();
    }
    // Reads the change table from the start without passing a transaction. An empty table gives an
    // empty vector, which the tests use to show that nothing of a merge was kept.
    std::vector<VDB::TChangeRecord> Changes()
    {
        std::vector<VDB::TChangeRecord> rows;
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CIterator<VDB::TChangeRecord> it(&db.GetChangeTable(), 0, nullptr);
        VDB::TChangeRecord row;
        // One row object is filled again at each step, so it is the copy made by push_back that
        // keeps the values.
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }
    // Works like Changes on the change item table. Tests index the result directly and so depend
    // on the rows coming in the order of their item numbers.
    std::vector<VDB::TChangeItemRecord> Items()
    {
        std::vector<VDB::TChangeItemRecord> rows;
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CIterator<VDB::TChangeItemRecord> it(&db.GetChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }
    std::string MergeData(const VDB::TChangeItemRecord& item, bool base = false)
    {
        VRW::CWSDatabase& db = *Workspace().GetDB();
        std::unique_ptr<VFH::CReadStream> in(
            db.GetReadMergeStream(item.ChangeID, item.Item, VCM::CString(), base, nullptr));
        if (!in)
            return "<none>";
        std::string bytes;
        char block[4096];
        // A read may return less than a block, so only n bytes are appended, and the loop ends at
        // the first read of 0 bytes.
        for (size_t n; (n = in->ReadRaw(block, sizeof(block))) > 0;)
            bytes.append(block, n);
        // A text read delivers UTF-32: the ASCII it holds.
        std::string text;
        // Keeps the first of each four bytes, which is the character when the data is
        // little-endian ASCII: 60 bytes give the 15 characters of "merged content\n". Writing i +
        // 3 < size() rather than i < size() - 3 avoids an unsigned wrap on empty content, and
        // leaves out an incomplete tail.
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            text += bytes[i];
        return text;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // the workspace attached for the test
};

// Covers the whole path: setup messages, receipt, then commit. Message codes are counted
// separately in each direction: 11 from the client carries the options, while 11 from the server
// is a delete.
TEST_F(CMergeStatePeerTest, ItemsAreRecordedAsOnePendingMergeChangeset)
{
    // Sent in two blocks, "merge" and "d content\n", with a digest over the whole, so the add
    // succeeds only if the blocks are joined in order.
    const std::string content = "merged content\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    // These one-way messages follow the setup calls made on the merge below, in the same order.
    // The bodies of 3 and 7 are not checked.
    m_oPeer.ExpectOneWay(kMergeHandle, 3)
        .ExpectOneWay(kMergeHandle, 7)
        .ExpectOneWay(kMergeHandle, 11,
                      [](const std::string& body, std::string& why)
                      {
                          CPeerReader in(body);
                          why = "options";
                          return in.U32() == 0x18;
                      })
        // The destination is not in the workspace (0) and not on disk (1).
        .ExpectOneWay(kMergeHandle, 4,
                      [](const std::string& body, std::string& why)
                      {
                          // Both paths are skipped by their 16-bit lengths to reach the two fields
                          // that describe the destination.
                          CPeerReader in(body);
                          in.Bytes(in.U16());
                          in.Bytes(in.U16());
                          const uint32_t ref = in.U32();
                          const uint8_t missing = in.U8();
                          why = std::to_string(ref) + " " + std::to_string(missing);
                          // AtEnd also shows that the description passed to AddSrcDestPair is not
                          // part of this message. It appears only in the recorded changeset.
                          return ref == 0 && missing == 1 && in.AtEnd();
                      })
        .ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 0, CPeerWriter().U16(kViewHandle).U32(0).Get())
        .Send(kMergeHandle, 4, CPeerWriter().U32(3).Get())
        .Send(kMergeHandle, 12, CPeerWriter().U32(1234).Get() + PeerPath({"sub"}))
        .Send(kMergeHandle, 5, AddBegin({"sub", "new.txt"}))
        .Send(kMergeHandle, 10, CPeerWriter().Block(content.substr(0, 5), false).Get())
        .Send(kMergeHandle, 10, CPeerWriter().Block(content.substr(5), false).Get())
        .Send(kMergeHandle, 6, Digest(content))
        // An edit of a file the workspace does not hold: reported, its number used.
        .Send(kMergeHandle, 7,
              PeerPath({"nowhere.txt"}) + CPeerWriter().Text("text/plain").U32(0).U32(3).Get() +
                  PeerPath({}) + Digest("a") + Digest("b"))
        .Send(kMergeHandle, 10, CPeerWriter().Block("ignored", false).Get())
        .Send(kMergeHandle, 8, "")
        .Send(kMergeHandle, 9, "")
        // A delete of a file no user folder lists: reported, no number used.
        .Send(kMergeHandle, 11,
              PeerPath({"gone.txt"}) +
                  CPeerWriter().Text("text/plain").U32(0).U32(2).Text("").Get())
        .Send(kMergeHandle, 27, CPeerWriter().U32(99).Get() + PeerPath({"old"}))
        .Send(kMergeHandle, 13, PeerPath({"skipped.txt"}))
        .Send(kMergeHandle, 20, CPeerWriter().U32(1).U32(0).U32(6).Text("c12").U8(1).Get())
        .Send(kMergeHandle, 2, "");
    // The integrations get their stream names from the view's stream list.
    ServeStreams();
    // The two phases meet here: Start returns once the server has sent its 2, and the client's own
    // 2 goes out in Finalise, which then waits for the server's 3.
    m_oPeer.ExpectOneWay(kMergeHandle, 2).Send(kMergeHandle, 3, "");
    Online(2016, 1);

    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    merge->SetSourceStream(6);
    merge->ProcessAllChanges();
    merge->SetOptions(0x18);
    VCM::CFilePath source, destination;
    source.Parse(L"src");
    // A name that exists neither in the workspace nor on disk, which produces the 0 and the 1
    // checked in the script.
    destination.Parse(L"elsewhere");
    merge->AddSrcDestPair(source, destination, L"from dev");
    ASSERT_TRUE(merge->Start()) << m_oPeer.Transcript();
    EXPECT_EQ(VRO::CMergeState::MERGE_RECEIVED, merge->GetState());
    EXPECT_TRUE(Changes().empty()) << "nothing is kept before Finalise";
    // Finalise gives no result to test, so its outcome is read from the state afterwards.
    merge->Finalise();
    EXPECT_EQ(VRO::CMergeState::MERGE_FINALISED, merge->GetState());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    const auto changes = Changes();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(L"merge/1", changes[0].ChangeID);
    EXPECT_EQ(L"from dev", changes[0].Description);
    bool pending = false;
    // Both parts are needed: the property must exist and its value must be true. The variable
    // starts as false so that a missing property cannot pass.
    EXPECT_TRUE(changes[0].Props.GetProperty(VRO::INTEG_CHANGE_MERGE, pending) && pending);
    // Numbers used: folder add 1, file add 2, dropped edit 3, folder delete 4. The delete of
    // gone.txt takes none, so the next free number is 5.
    EXPECT_EQ(5u, changes[0].NextItem) << "folder add, add, the dropped edit, folder delete";
    const auto items = Items();
    ASSERT_EQ(3u, items.size());
    // The item types follow from the messages: 12 is recorded as 2, 5 as 0 and 27 as 4. An edit,
    // message 7, is recorded as 1, as another test shows.
    EXPECT_EQ(2, items[0].Type);
    // The number comes from the server's folder add message, not from the workspace.
    EXPECT_EQ(1234u, items[0].FileID);
    EXPECT_EQ(0, items[1].Type);
    EXPECT_EQ(std::wstring(L"new.txt"), items[1].Path.GetLastItemText());
    EXPECT_EQ(content, MergeData(items[1]));
    EXPECT_EQ(4, items[2].Type);
    EXPECT_EQ(4u, items[2].Item) << "the dropped edit left a gap";
    // These are warnings only: the merge has already been finalised with the remaining items.
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0343"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0344"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0083"));
}

// Round 0 receives nothing, round 1 a single folder add. The first merge uses up number 1 although
// it leaves no row, so the only changeset at the end is "merge/2".
TEST_F(CMergeStatePeerTest, AMergeWithoutItemsKeepsNoChangesetAndNumbersGoOn)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // This loop only queues the script. The loop after Online has to make the same merges in the
    // same order.
    for (int round = 0; round < 2; ++round)
    {
        ServeMerge();
        m_oPeer.ExpectCall(kMergeHandle, 0).Reply(0);
        if (round == 1)
            m_oPeer.Send(kMergeHandle, 12, CPeerWriter().U32(5).Get() + PeerPath({"f"}));
        m_oPeer.Send(kMergeHandle, 2, "").ExpectOneWay(kMergeHandle, 2).Send(kMergeHandle, 3, "");
        // The object ends with its round, and the next ServeMerge creates another one under the
        // same number.
        m_oPeer.ReleaseObject(kMergeHandle);
    }
    Online(2016, 1);
    for (int round = 0; round < 2; ++round)
    {
        VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
        ASSERT_TRUE(merge.IsOk());
        ASSERT_TRUE(merge->Start());
        merge->Finalise();
        if (round == 0)
        {
            EXPECT_TRUE(Changes().empty());
            EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_INFO, L"I0026"));
        }
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    const auto changes = Changes();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(L"merge/2", changes[0].ChangeID) << "each merge takes the next number";
}

TEST_F(CMergeStatePeerTest, UnsafePathsAndWrongDigestsFailTheMerge)
{
    // One item that must make the merge fail: the code and body of its first message, and the ID
    // of the error the user is shown.
    struct TCase
    {
        const char* m_pWhat;
        uint16_t m_nCode;
        std::string m_strBody;
        const wchar_t* m_pShown;
    };
    const std::string content = "text\n";
    // The first case also gets a wrong digest further on, yet E0499 is expected, so the path is
    // what gets reported. Only the last case has an acceptable path and fails on the digest, with
    // E0598.
    const TCase cases[] = {
        {"parent item", 5, AddBegin({"..", "escape.txt"}), L"E0499"},
        {"database folder", 12, CPeerWriter().U32(4).Get() + PeerPath({".tarnix"}), L"E0499"},
        {"wrong digest", 5, AddBegin({"a.txt"}), L"E0598"},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    for (const TCase& c : cases)
    {
        ServeMerge();
        m_oPeer.ExpectCall(kMergeHandle, 0).Reply(0).Send(kMergeHandle, c.m_nCode, c.m_strBody);
        // Only a file add has content and a digest. The content of a refused path still arrives
        // and must not upset the conversation.
        if (c.m_nCode == 5)
            m_oPeer.Send(kMergeHandle, 10, CPeerWriter().Block(content, false).Get())
                .Send(kMergeHandle, 6, Digest("other"));
        // The client reports the failure with its 1. The server then answers 1 and ends with 2,
        // and this late 2 must not turn the failed merge into a received one.
        m_oPeer.ExpectOneWay(kMergeHandle, 1)
            .Send(kMergeHandle, 1, "")
            .Send(kMergeHandle, 2, "")
            .ReleaseObject(kMergeHandle);
    }
    Online(2016, 1);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
        ASSERT_TRUE(merge.IsOk());
        EXPECT_FALSE(merge->Start());
        EXPECT_EQ(VRO::CMergeState::MERGE_FAILED, merge->GetState());
        // The tables are read after Cleanup, when the failed merge has let go of what it recorded.
        merge->Cleanup();
        EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, c.m_pShown));
        EXPECT_TRUE(Changes().empty());
        EXPECT_TRUE(Items().empty());
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Runs a good edit and then one with a wrong digest in the same connection, so the second also
// shows that a failure leaves the earlier merge's rows alone.
TEST_F(CMergeStatePeerTest, AnEditKeepsBothItsBaseAndItsNewContentOnlyWhenBothDigestsMatch)
{
    VRW::CWSDatabase& db = *Workspace().GetDB();
    CWorkspaceBuilder builder(db);
    const unsigned int root = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
    builder.SetStreamRoot(VRW::WS_STREAM_PARENT, root);
    // The local stream shares the parent's root folder, so e.txt counts as held by the workspace.
    // Otherwise the edit would be dropped, as for nowhere.txt in the first test.
    builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, root);
    const unsigned int file = builder.AddFile(VRW::WS_STREAM_PARENT, root, L"e.txt");
    const std::string base = "base text\n", next = "new text\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    for (const bool good : {true, false})
    {
        ServeMerge();
        // Message 7 carries the base digest first, then the new one. The blocks up to message 8
        // are the base content, those up to 9 the new content. In the bad round only the second
        // digest is wrong.
        m_oPeer.ExpectCall(kMergeHandle, 0)
            .Reply(0)
            .Send(kMergeHandle, 7,
                  PeerPath({"e.txt"}) + CPeerWriter().Text("text/plain").U32(0).U32(1).Get() +
                      PeerPath({}) + Digest(base) + Digest(good ? next : "other"))
            .Send(kMergeHandle, 10, CPeerWriter().Block(base, false).Get())
            .Send(kMergeHandle, 8, "")
            .Send(kMergeHandle, 10, CPeerWriter().Block(next, false).Get())
            .Send(kMergeHandle, 9, "");
        if (good)
            m_oPeer.Send(kMergeHandle, 2, "")
                .ExpectOneWay(kMergeHandle, 2)
                .Send(kMergeHandle, 3, "");
        else
            m_oPeer.ExpectOneWay(kMergeHandle, 1)
                .Send(kMergeHandle, 1, "")
                .Send(kMergeHandle, 2, "")
                .ReleaseObject(kMergeHandle);
    }
    Online(2016, 1);
    {
        // The inner scope drops the first merge reference before the second merge begins.
        VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
        ASSERT_TRUE(merge.IsOk());
        ASSERT_TRUE(merge->Start()) << m_oPeer.Transcript();
        merge->Finalise();
        EXPECT_EQ(VRO::CMergeState::MERGE_FINALISED, merge->GetState());
    }
    const auto items = Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(1, items[0].Type);
    // The edit is recorded under the number the workspace already has for the file, since the
    // message gives only a path.
    EXPECT_EQ(file, items[0].FileID);
    EXPECT_EQ(next, MergeData(items[0]));
    EXPECT_EQ(base, MergeData(items[0], true));
    {
        VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
        ASSERT_TRUE(merge.IsOk());
        EXPECT_FALSE(merge->Start());
        merge->Cleanup();
        // A wrong digest in an edit has an error of its own. For an added file it is E0598.
        EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0941"));
    }
    EXPECT_EQ(1u, Changes().size()) << "the failed merge keeps no changeset of its own";
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The item arrives complete and with a matching digest before the server sends its 1, so the
// roll-back cannot be put down to a bad item. The script expects no 1 from the client in return.
TEST_F(CMergeStatePeerTest, AServerFailureAfterItemsKeepsNothing)
{
    const std::string content = "half a merge\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    m_oPeer.ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 4, CPeerWriter().U32(3).Get())
        .Send(kMergeHandle, 5, AddBegin({"a.txt"}))
        .Send(kMergeHandle, 10, CPeerWriter().Block(content, false).Get())
        .Send(kMergeHandle, 6, Digest(content))
        .Send(kMergeHandle, 1, "")
        .ReleaseObject(kMergeHandle);
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    EXPECT_FALSE(merge->Start());
    EXPECT_EQ(VRO::CMergeState::MERGE_FAILED, merge->GetState());
    merge->Cleanup();
    EXPECT_TRUE(Changes().empty()) << "the items recorded so far are rolled back";
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CMergeStatePeerTest, ARefusedStartKeepsNothing)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    // A status other than 0 refuses the start, and the script has no further messages in either
    // direction.
    m_oPeer.ExpectCall(kMergeHandle, 0).Reply(1);
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    EXPECT_FALSE(merge->Start());
    merge->Cleanup();
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0494"));
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CMergeStatePeerTest, ACancelDuringTheWaitTellsTheServerAndKeepsNothing)
{
    const std::string content = "cancelled\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    m_oPeer.ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 5, AddBegin({"a.txt"}))
        .Send(kMergeHandle, 10, CPeerWriter().Block(content, false).Get())
        .Send(kMergeHandle, 6, Digest(content))
        // The user's cancel reaches the merge at this progress update.
        .Send(kMergeHandle, 4, CPeerWriter().U32(3).Get())
        .ExpectOneWay(kMergeHandle, 1);
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    // Set before Start, but it takes effect only at the progress message, after a.txt has been
    // recorded. The roll-back checks below depend on that order.
    m_pProxy->m_bCancelRequested = true;
    // Start returns without an answer from the server: the script ends with the client's 1.
    EXPECT_FALSE(merge->Start());
    // Cleared at once, so that later progress updates in the clean-up are not cancelled as well.
    m_pProxy->m_bCancelRequested = false;
    EXPECT_EQ(VRO::CMergeState::MERGE_FAILED, merge->GetState());
    EXPECT_EQ(0, m_pProxy->m_nBegun) << "the progress display is ended";
    merge->Cleanup();
    // A cancel is shown as a warning, not as an error, although the state is the same as after a
    // failure.
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0074"));
    EXPECT_TRUE(Changes().empty()) << "the item recorded before the cancel is rolled back";
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The workspace holds two locally changed files, and only p.txt has a partial integration. The
// script accepts exactly one message 12 before the start call, and the end checks that the local
// rows were only read.
TEST_F(CMergeStatePeerTest, PartialIntegrationsOfThePendingChangesetGoToTheServerFirst)
{
    VRW::CWSDatabase& db = *Workspace().GetDB();
    CWorkspaceBuilder builder(db);
    const unsigned int root = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
    builder.SetStreamRoot(VRW::WS_STREAM_PARENT, root);
    builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, root);
    const unsigned int partial = builder.AddFile(VRW::WS_STREAM_PARENT, root, L"p.txt");
    const unsigned int whole = builder.AddFile(VRW::WS_STREAM_PARENT, root, L"w.txt");
    {
        // A pending local changeset: one item merged in part from stream 6, one not.
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"local/1";
        change.StreamID = VRW::WS_STREAM_LOCAL;
        // Items 1 and 2 are taken below, so 3 is the next free number.
        change.NextItem = 3;
        // The changeset is added before its items, because they refer to it through change.ID,
        // which is not set by hand here.
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&db.GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = 1;
        item.FileID = partial;
        item.Path.Parse(L"p.txt");
        // Stream 6, ID 42, revision 3, with 5 as an extra revision: the peer checks for these
        // values as 6/42/3 +5.
        VCM::TIntegration integ(6, 42, 3);
        integ.m_arrExtraRevisions.Add(5);
        item.PartialIntegs.Add(integ);
        items.Add(&item);
        // The same record is reused for the second item, so ChangeID and Type carry over and only
        // the differing fields are set.
        item.Item = 2;
        item.FileID = whole;
        item.Path.Parse(L"w.txt");
        // Without this, w.txt would inherit the integration of p.txt and a second message would be
        // sent.
        item.PartialIntegs.RemoveAll();
        items.Add(&item);
        // Both iterators work inside the transaction and are closed before it is committed.
        changes.Close();
        items.Close();
        txn.Commit();
    }
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    m_oPeer
        .ExpectOneWay(kMergeHandle, 12,
                      [partial](const std::string& body, std::string& why)
                      {
                          CPeerReader in(body);
                          const uint32_t file = in.U32();
                          const uint32_t count = in.U32();
                          const uint32_t stream = in.U32();
                          const uint32_t id = in.U32();
                          const uint32_t revision = in.U32();
                          const uint32_t extras = in.U32();
                          const uint32_t extra = in.U32();
                          why = std::to_string(file) + " " + std::to_string(count) + " " +
                                std::to_string(stream) + "/" + std::to_string(id) + "/" +
                                std::to_string(revision) + " +" + std::to_string(extra);
                          // The file number on the wire is 5000 above the one AddFile returned, so
                          // sending the workspace's own number would fail here. AtEnd rules out a
                          // second integration behind the first.
                          return file == partial + 5000 && count == 1 && stream == 6 && id == 42 &&
                                 revision == 3 && extras == 1 && extra == 5 && in.AtEnd();
                      })
        // Nothing for the item without partial integrations.
        .ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 2, "")
        .ExpectOneWay(kMergeHandle, 2)
        .Send(kMergeHandle, 3, "");
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    ASSERT_TRUE(merge->Start()) << m_oPeer.Transcript();
    merge->Finalise();
    EXPECT_EQ(VRO::CMergeState::MERGE_FINALISED, merge->GetState());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(Changes().empty()) << "the merge without items keeps no changeset";
    VDB::CIterator<VDB::TChangeItemRecord> local(&db.GetLocalChangeItemTable(), 0, nullptr);
    VDB::TChangeItemRecord item;
    ASSERT_TRUE(local.GetFirst(&item));
    EXPECT_EQ(1, item.PartialIntegs.GetCount()) << "the local changeset is left as it was";
    // Exactly two items must remain: the second read succeeds and the third finds nothing.
    EXPECT_TRUE(local.GetNext(&item));
    EXPECT_FALSE(local.GetNext(&item));
}

// The trigger blocks only the item table. The changeset row itself can still be written, so the
// empty change table at the end shows a real roll-back.
TEST_F(CMergeStatePeerTest, ADatabaseErrorWhileRecordingFailsTheMergeAndKeepsNothing)
{
    // Every change item written to the workspace database is refused.
    const int refusing = ExecOnWorkspaceDB("CREATE TRIGGER refuse BEFORE INSERT ON citems "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Without the trigger the folder add would simply be recorded, and the test would not reach
    // the error path.
    ASSERT_EQ(1, refusing);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    // A folder add is enough, since it writes an item at once and needs no content. The client
    // must then send its 1 without waiting for the server's end message.
    m_oPeer.ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 12, CPeerWriter().U32(1234).Get() + PeerPath({"sub"}))
        .ExpectOneWay(kMergeHandle, 1);
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    EXPECT_FALSE(merge->Start());
    EXPECT_EQ(VRO::CMergeState::MERGE_FAILED, merge->GetState());
    merge->Cleanup();
    // Errors while recording have this ID. A database error in Finalise is shown as E0496.
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0495"));
    EXPECT_TRUE(Changes().empty()) << "the merge changeset is rolled back";
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Finalise meets a cancel or a database error. Raised before the commit (at its progress),
// nothing is kept and the server hears that the merge is over; raised by a handler while
// Finalise waits for the server's confirmation, the committed merge stays and is not reported
// failed. Either way the connection stays up for the rest of the conversation.
struct TFinaliseFault
{
    const char* m_pName;
    bool m_bCancel;   // a cancel; else a database error
    bool m_bAtCommit; // at the commit; else in the wait after it
};
// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TFinaliseFault& fault, std::ostream* out)
{
    *out << fault.m_pName;
}

// Adds only the parameter. Set-up and helpers come from the plain fixture, whose own tests are not
// run again for this class.
class CMergeFinaliseFaultTest : public CMergeStatePeerTest,
                                public ::testing::WithParamInterface<TFinaliseFault>
{
};

TEST_P(CMergeFinaliseFaultTest, KeepsTheConnectionAndTellsTheServer)
{
    const TFinaliseFault& fault = GetParam();
    const std::string content = "merged content\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeMerge();
    m_oPeer.ExpectCall(kMergeHandle, 0)
        .Reply(0)
        .Send(kMergeHandle, 5, AddBegin({"new.txt"}))
        .Send(kMergeHandle, 10, CPeerWriter().Block(content, false).Get())
        .Send(kMergeHandle, 6, Digest(content))
        .Send(kMergeHandle, 2, "");
    // The first message of Finalise shows which side of the commit the fault fell on: 1 when the
    // commit was not made, 2 when it was. After the 2 the server still sends its 3, which the
    // client must take in despite the fault.
    if (fault.m_bAtCommit)
        m_oPeer.ExpectOneWay(kMergeHandle, 1);
    else
        // The first progress report gives position 1000, where the fault is raised.
        m_oPeer.ExpectOneWay(kMergeHandle, 2)
            .Send(kMergeHandle, 4, CPeerWriter().U32(0).Get())
            .Send(kMergeHandle, 3, "");
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CMergeState> merge = Begin();
    ASSERT_TRUE(merge.IsOk());
    ASSERT_TRUE(merge->Start()) << m_oPeer.Transcript();
    // Installed only after Start has succeeded, so that progress updates during the receipt cannot
    // raise the fault too early.
    m_pProxy->m_fnOnUpdate = [&fault](int position)
    {
        // For a fault at the commit, the first update of any position throws. For one in the wait,
        // the updates around the commit pass and only position 1000 throws.
        if (!fault.m_bAtCommit && position != 1000)
            return;
        if (fault.m_bCancel)
            throw VRM::EProgressCancel();
        throw VDB::EDatabaseError(VCM::CString(L"change"), VCM::CString(L"disk full"));
    };
    // Called without a catch: an exception that left Finalise would itself fail the test.
    merge->Finalise();
    // Removed before Cleanup, so that an update there cannot throw again.
    m_pProxy->m_fnOnUpdate = nullptr;
    if (fault.m_bAtCommit)
    {
        EXPECT_EQ(VRO::CMergeState::MERGE_FAILED, merge->GetState());
        merge->Cleanup();
        EXPECT_TRUE(Changes().empty()) << "nothing of the merge is kept";
        EXPECT_TRUE(Items().empty());
        if (fault.m_bCancel)
            EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0074"));
        else
            EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0496"));
    }
    else
    {
        // Only the failed state is ruled out, since the rows are already committed and the
        // confirmation may have been interrupted.
        EXPECT_NE(VRO::CMergeState::MERGE_FAILED, merge->GetState());
        merge->Cleanup();
        ASSERT_EQ(1u, Changes().size()) << "the committed merge stays";
        EXPECT_EQ(1u, Items().size());
        if (!fault.m_bCancel)
        {
            // A database error is shown to the user even though the merge stands.
            EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0496"));
        }
        // Checked for both faults: a cancel after the commit must not show the W0074 of a
        // cancelled merge, because nothing was undone.
        EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING).empty());
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The values are name, cancel, at the commit, covering all four combinations. The names become
// parts of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, CMergeFinaliseFaultTest,
                         ::testing::Values(TFinaliseFault{"CancelAtTheCommit", true, true},
                                           TFinaliseFault{"DatabaseErrorAtTheCommit", false, true},
                                           TFinaliseFault{"CancelInTheWait", true, false},
                                           TFinaliseFault{"DatabaseErrorInTheWait", false, false}),
                         [](const ::testing::TestParamInfo<TFinaliseFault>& param)
                         { return param.param.m_pName; });

} // namespace

} // namespace TARNIX::TEST
