// The submit's edges against the scripted peer: nothing to submit, a partial selection, the
// item kinds besides file adds (folder add with its ID fix, file edit with its base revision,
// file delete), an edit still holding conflict blocks, failures after the commit that must
// not undo it, and the clobber of a stream folder by server version.

#include "VROSubmitFixture.h"

#include "vfh/VFHWriteStream.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWIntegrityCheck.h"

namespace TARNIX::TEST
{

namespace
{

// The two bodies of message 10, which closes the item part of a submit. In these tests a zero byte
// ends a conversation that gets no verdict, and a one byte is followed by the verdict and call 11.
// The (count, character) constructor matters for kZero: built from the literal "\0", the string
// would be empty, because the length is taken up to the first NUL.
const std::string kZero(1, '\0');
const std::string kOne(1, '\1');

std::string Verdict(const std::string& text = "done")
{
    return SubmitVerdict(text);
}

// Adds to the fixture a submit of chosen items, files the server already knows, and recorded
// changes beyond a file add. The helpers write through DB() and below m_nRoot, so Prepare() has to
// run before them.
class CSubmitFlowTest : public CSubmitPeerTest
{
protected:
    // Submits only the listed change items of the default changeset. An empty list still goes in
    // as a non-null selection, which differs from Submit(), where the selection is null and the
    // whole changeset goes.
    unsigned char SubmitSelected(const std::vector<unsigned int>& items)
    {
        // Built without regard to whether the items exist, so a test can name one that was never
        // recorded.
        VCM::CArray<unsigned int> selection;
        for (unsigned int item : items)
            selection.Add(item);
        return m_oSubmit->SubmitToServer(L"part", &selection, nullptr, nullptr, nullptr,
                                         VCM::CString(), VCM::CString());
    }
    // A file of the server stream at revision 1 with its content stored and on disk, listed
    // in the root's user folder as synchronised.
    unsigned int AddServerFile(const std::string& name, const std::string& content)
    {
        // Everything down to the commit is one transaction, so the file, its revision and both
        // folder listings appear together. The new ID comes back to the caller for later lookups.
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        // Added while still blank, because the ID comes from the table and the parent ID is
        // derived from it: a file that gets ID 3 has parent ID 5003. The Update below then stores
        // the filled record.
        files.Add(&file);
        file.ParentID = 5000 + file.ID;
        // Streams and HeadRevisions run in parallel: the head at an index belongs to the stream at
        // the same index, so both get one entry here.
        file.Streams.Add(VRW::WS_STREAM_PARENT);
        file.HeadRevisions.Add(1);
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revs(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        rev.ChangeRef = 1;
        rev.MIMEType = L"text/plain";
        rev.Options = 0x02;
        // The raw 20-byte digest of exactly the bytes written below and to disk. An edit with the
        // file left alone therefore counts as unchanged.
        SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), rev.RevHash);
        revs.Add(&rev);
        // Opened from the revision record and on this transaction, so the record's fields, the
        // hash included, are filled in first.
        std::unique_ptr<VFH::CWriteStream> out(db.GetWriteFileStream(rev, false, false, &txn));
        EXPECT_TRUE(out);
        if (out)
        {
            out->Write(content.data(), content.size());
            out->Close();
        }
        // Destroys the stream before the commit. Left to its scope, it would live on until the
        // function returns, after the transaction it was opened on had been committed.
        out.reset();
        VDB::CIterator<VDB::TFolderRevRecord> folderRevs(&db.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord folderRev;
        // The root's first revision in the server stream, which Prepare() made. All three fields
        // are set before the lookup, since GetEqual finds the record by them.
        folderRev.ID = m_nRoot;
        folderRev.Stream = VRW::WS_STREAM_PARENT;
        folderRev.Revision = 1;
        EXPECT_TRUE(folderRevs.GetEqual(&folderRev, true));
        folderRev.Files.AddItem(VCM::CString(name.c_str(), wxConvUTF8), file.ID);
        folderRevs.Update(&folderRev);
        // The second listing of the same file: the folder revision above holds what the server has
        // in the folder, this record what the user's workspace has of it. The name and file ID
        // must agree in both.
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord user;
        user.FolderID = m_nRoot;
        EXPECT_TRUE(users.GetEqual(&user, true));
        user.Files.AddItem(VCM::CString(name.c_str(), wxConvUTF8), file.ID, 1, 1, 0);
        users.Update(&user);
        // The iterators work on the transaction, so they are closed before it is committed, as in
        // the other places here that write to the tables.
        files.Close();
        revs.Close();
        folderRevs.Close();
        users.Close();
        txn.Commit();
        // Binary mode keeps the bytes as given, so the disk file matches the stored revision and
        // its hash.
        std::ofstream(DiskPath(name), std::ios::binary) << content;
        return file.ID;
    }
    VCM::CFilePath WSPath(const std::string& name)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/" + name).c_str(), wxConvUTF8));
        return path;
    }
    // Records a change through a proxy of its own transaction that sends nothing.
    template <typename F>
    void Record(F change)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        // A fatal assertion inside the callable returns from the callable only. The commit below
        // still runs, and the test goes on with the failure recorded.
        change(*proxy.GetObject());
        ASSERT_EQ(0, proxy->Commit());
    }
    // Records the edit of a file below the root.
    void RecordEdit(const std::string& name)
    {
        // Records the edit only. The content on disk is left alone, so a test that wants a real
        // difference writes the file itself afterwards.
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                VCM::CFilePath path = WSPath(name);
                ASSERT_EQ(0u, proxy.EditFile(path, 0, nullptr, VCM::CString(), false));
            });
    }
};

TEST_F(CSubmitFlowTest, NothingToSubmitTellsTheServerWithoutStarting)
{
    // Comes first in the tests that use BeginSubmit(), which dereferences the m_pAttached made
    // here.
    Prepare();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // No start call (0) is scripted: with an empty changeset the submit object is made and then
    // told at once that nothing comes. The silence after it would show a further message.
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero)).StaySilent(100);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(VRO::CSubmitState::RESULT_NOTHING, Submit());
    EXPECT_TRUE(ShownAnyKind(L"E0068"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CSubmitFlowTest, APartialSubmitKeepsTheOtherItemsWithoutADescription)
{
    Prepare();
    AddFile("one.bin", "first", L"application/generic");
    AddFile("two.bin", "second", L"application/generic");
    // Read before the submit, because the item's row leaves the local table once the submit is
    // accepted.
    const uint32_t two = FileIDOf("two.bin");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // Written out instead of using ServeAcceptedSubmit(), to check that the one header sent is for
    // the second file. The header's first field is the file ID.
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectOneWay(kSubmitHandle, 1,
                      [two](const std::string& body, std::string& why)
                      {
                          why = "not the second file";
                          return CPeerReader(body).U32() == two;
                      })
        .ExpectDataUntil(kSubmitHandle, 2, 3, nullptr)
        .ExpectOneWay(kSubmitHandle, 10, BodyIs(kOne))
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    // Item 2 is the second file recorded, two.bin.
    EXPECT_EQ(0, SubmitSelected({2}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    ASSERT_EQ(1u, changes.size());
    // The text "part" went with the submitted items. The changeset left behind with one.bin has no
    // description of its own.
    EXPECT_TRUE(changes[0].Description.IsEmpty());
    const auto items = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(L"/one.bin", items[0].Path.GeneratePath());
}

TEST_F(CSubmitFlowTest, ASelectionOfNoItemFailsAndAnEmptyOneHasNothing)
{
    Prepare();
    AddFile("one.bin", "first", L"application/generic");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
    // Every Begin() asks the view for a new submit object, so the second attempt needs its calls
    // 21 and 55 scripted again. The peer gives it the same handle.
    ServeSubmit();
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero)).StaySilent(50);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    // Only one item is recorded, so 9 matches nothing. That is a failure with a message, while the
    // empty selection further down merely has nothing to submit; the server hears the same zero
    // byte for both.
    EXPECT_EQ(VRO::CSubmitState::RESULT_FAILED, SubmitSelected({9}));
    EXPECT_TRUE(ShownAnyKind(L"E0662"));
    m_oSubmit = VRO::CSubmitState::Begin(*m_pRepos->GetReposViewOnline().GetObject(), *m_pAttached,
                                         VCM::CString());
    ASSERT_TRUE(m_oSubmit.IsOk());
    EXPECT_EQ(VRO::CSubmitState::RESULT_NOTHING, SubmitSelected({}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // Neither attempt may take the recorded add out of the changeset.
    EXPECT_EQ(1u, Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size());
}

TEST_F(CSubmitFlowTest, FolderAddEditAndDeleteGoWithTheirFields)
{
    Prepare();
    const std::string old = "old line\n";
    AddServerFile("e.txt", old);
    AddServerFile("gone.txt", "to be deleted\n");
    ::mkdir(DiskPath("d").c_str(), 0777);
    // One transaction records three kinds of change. The server is then expected to get them as
    // message 4 for the folder, 5 to 7 for the edit and 8 for the delete.
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath folder = WSPath("d");
            ASSERT_EQ(0u, proxy.AddFolder(folder, VCM::CString(), false));
            VCM::CFilePath edit = WSPath("e.txt");
            ASSERT_EQ(0u, proxy.EditFile(edit, 0, nullptr, VCM::CString(), false));
            VCM::CFilePath gone = WSPath("gone.txt");
            ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
        });
    const std::string fresh = "old line\nnew line\n";
    // Written after the edit was recorded, so the submit has to hash and send what is on disk now,
    // not the stored revision.
    std::ofstream(DiskPath("e.txt"), std::ios::binary) << fresh;
    unsigned int folderID = 0;
    // The folder's local ID is needed for the header and for the server's answer. It is looked up
    // now because the item rows are gone after the submit.
    for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        if (item.Type == VRW::CHANGE_ITEM_FOLDER_ADD)
            folderID = item.FileID;
    ASSERT_NE(0u, folderID);

    // Shared, so that the copy of the pointer held by the script's check and the test itself refer
    // to the same string. The test compares it once the script has finished.
    auto content = std::make_shared<std::string>();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
    m_oPeer.ExpectOneWay(kSubmitHandle, 4,
                         BodyIs(CPeerWriter().U32(folderID).Bytes(PeerPath({"d"})).U8(0).Get()));
    m_oPeer
        .ExpectOneWay(kSubmitHandle, 5,
                      [](const std::string& body, std::string& why)
                      {
                          // Reads the edit's header field by field in the order sent. The reader
                          // moves on with each call, so skipping or swapping one would shift all
                          // that follow.
                          CPeerReader in(body);
                          why = "edit header";
                          const uint32_t base = in.U32();
                          const uint16_t n = in.U16();
                          const std::string path = in.Bytes(n);
                          const uint16_t rename = in.U16();
                          const std::string hash = in.Bytes(20);
                          // These 14 bytes are stepped over and not compared.
                          in.Bytes(14);
                          const std::string type = in.Text();
                          const uint32_t integs = in.U32();
                          const uint8_t a = in.U8(), b = in.U8(), c = in.U8();
                          // Adds two decoded values to the text, so a failure shows what was sent.
                          why += " base " + std::to_string(base) + " type " + type;
                          // The base is the revision AddServerFile() stored. The path's length
                          // counts its terminator: "e.txt" is five characters, and the 6 takes in
                          // the NUL as well. AtEnd() makes sure that no extra field follows.
                          return base == 1 && path == std::string("e.txt", 6) && rename == 0 &&
                                 hash == OpenSslSha1("old line\nnew line\n") &&
                                 type == "text/plain" && integs == 0 && a == 0 && b == 0 &&
                                 c == 0 && in.AtEnd();
                      })
        .ExpectDataUntil(
            kSubmitHandle, 6, 7,
            [content](const std::string& body)
            {
                // Each message 6 carries one block. They are appended in order, so the test does
                // not depend on how the content is split; message 7, with an empty body, ends the
                // data.
                CPeerReader in(body);
                *content += in.Block();
            },
            BodyIs(""));
    // After the delete and the closing message, the server sends message 1 with the folder's local
    // ID and 8000, and only then its verdict. That pair is the ID fix checked at the end.
    m_oPeer
        .ExpectOneWay(kSubmitHandle, 8,
                      BodyIs(CPeerWriter().U32(1).Bytes(PeerPath({"gone.txt"})).U32(0).Get()))
        .ExpectOneWay(kSubmitHandle, 10, BodyIs(kOne))
        .Send(kSubmitHandle, 1, CPeerWriter().U32(folderID).U32(8000).Get())
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(fresh, *content);
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    // The folder keeps its local ID, and the number from message 1 is now its parent ID: 8000.
    for (const auto& folder : Rows<VDB::TFolderRecord>(DB().GetFolderTable()))
        if (folder.ID == folderID)
        {
            EXPECT_EQ(8000u, folder.ParentID);
        }
    // A submit that touched folders, revisions and listings at once must leave the workspace's
    // tables consistent with each other.
    ExpectIntegrityClean(DB());
}

TEST_F(CSubmitFlowTest, AnUnchangedCheckedOutEditIsSkippedAndStaysInTheChangeset)
{
    Prepare();
    AddServerFile("same.txt", "unchanged\n");
    // Nothing is written to disk after this, so the file still equals revision 1.
    RecordEdit("same.txt");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // Unlike an empty changeset, this one does start. No edit header or data is expected between
    // the start and message 10, yet that message carries a one and the submit runs through to call
    // 11.
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectOneWay(kSubmitHandle, 10, BodyIs(kOne))
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownAnyKind(L"I0027"));
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    // The skipped edit is neither sent nor dropped: its item stays, in a changeset without the
    // description used for the submit.
    ASSERT_EQ(1u, changes.size());
    EXPECT_TRUE(changes[0].Description.IsEmpty());
    EXPECT_EQ(1u, Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size());
}

TEST_F(CSubmitFlowTest, ForReviewEveryFileAndFolderSentIsMarkedWithThisClient)
{
    Prepare();
    ::mkdir(DiskPath("d").c_str(), 0777);
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath folder = WSPath("d");
            ASSERT_EQ(0u, proxy.AddFolder(folder, VCM::CString(), false));
        });
    AddFile("r.bin", "for review", L"application/generic");
    // Copied by value before the submit, so the comparison below does not depend on what the
    // database returns later.
    const VCM::CIdentity me = *DB().GetClientIdentity(nullptr);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // Message 22 comes before the start's reply, so it is handled before any item goes.
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Send(kSubmitHandle, 22, "")
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(kOne))
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // Two records are expected to be marked, the folder d and the file r.bin. The root was there
    // before and is not part of the submit, so it must stay unmarked.
    int marked = 0;
    for (const auto& record : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        if (record.IsPendingReview())
        {
            EXPECT_TRUE(record.GetReviewClientIdentity() == me);
            ++marked;
        }
    for (const auto& record : Rows<VDB::TFolderRecord>(DB().GetFolderTable()))
        if (record.IsPendingReview())
        {
            EXPECT_TRUE(record.GetReviewClientIdentity() == me);
            EXPECT_NE(m_nRoot, record.ID);
            ++marked;
        }
    EXPECT_EQ(2, marked);
}

TEST_F(CSubmitFlowTest, TheOptionNoTimeoutKeepsASilentServerWaitedFor)
{
    // The option file is in place before the workspace is first used.
    m_oHome.m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options]\nNoTimeout=1\n");
    Prepare();
    AddFile("f.bin", "content", L"application/generic");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // The scripted clock moves three call limits ahead between the last item message and the
    // verdict. Without the option, a wait that long would count as a server that no longer
    // answers.
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(kOne))
        .AdvanceClock(3 * VRM::kMethodCallLimitMicroseconds)
        .StaySilent(100)
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
}

TEST_F(CSubmitFlowTest, AStartAnsweredWithAnotherKindOfObjectGivesNoSubmit)
{
    Prepare();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // ServeSubmit() does not fit here: the first call 21 is answered with an object of the wrong
    // type and the second is refused. Call 55 is expected in neither case, as there is no submit
    // object to go on with.
    m_oPeer.ExpectCall(kViewHandle, 21)
        .CreateObject(kSubmitHandle, VRM::OBJECT_CHANGE_ENUM)
        .Reply(0, PeerU16(kSubmitHandle))
        .ExpectCall(kViewHandle, 21)
        .Reply(1);
    EXPECT_FALSE(BeginSubmit(2016, 1, 0));
    // A second attempt on the same view shows that the first wrong answer left the connection
    // usable. A plain refusal must give an empty reference too.
    m_oSubmit = VRO::CSubmitState::Begin(*m_pRepos->GetReposViewOnline().GetObject(), *m_pAttached,
                                         VCM::CString());
    EXPECT_FALSE(m_oSubmit.IsOk());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CSubmitFlowTest, AMergedEditStillHoldingConflictBlocksIsRefused)
{
    Prepare();
    AddServerFile("m.txt", "base\n");
    RecordEdit("m.txt");
    // Replaces the file after its edit was recorded, leaving a complete conflict block in it.
    std::ofstream(DiskPath("m.txt"), std::ios::binary)
        << "<<<<<<< m.txt\nmine\n=======\ntheirs\n>>>>>>> 3\n";
    {
        // The integration marks the edit as merged.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        // The edit is the only item recorded, so the first row is the right one.
        ASSERT_TRUE(it.GetFirst(&item, true));
        item.Props.SetProperty(8, true);
        it.Update(&item);
        it.Close();
        txn.Commit();
    }
    // Taken after the property was set by hand and before the submit, so it holds exactly the
    // state a refused submit must leave.
    const std::string dump = DatabaseDump();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // The server accepts the start, but the refusal comes before any header is sent. The closing
    // message carries a zero, and neither a verdict nor call 11 follows.
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0).ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(1, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownAnyKind(L"W0144"));
    EXPECT_EQ(dump, DatabaseDump());
}

// The base revision of an edit checked in before the submit: the server head it was linked
// with, a newer server head that links back to a local revision, or none when the newer head
// has no link (the submit is refused).
struct TAncestryCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only.
    const char* m_pName;
    int m_nNewerHead; // -1: no newer server revision; else the newer head's link (0: none)
    uint32_t m_nBase; // 0: the submit fails
};

// The second row, traced: the check-in made local revision 1, the server's head is then moved to 2
// with a link to 1, and the edit must go out on base 2. In the third row the head is also 2 but
// has no link, so no base can be found.
const TAncestryCase kAncestryCases[] = {
    {"NoNewerServerRevision", -1, 1},
    {"NewerServerHeadLinkedBack", 1, 2},
    {"NewerServerHeadWithoutLink", 0, 0},
};

// Reuses the flow fixture for its server file and recording helpers, and adds the case as a
// parameter.
class CSubmitAncestryTest : public CSubmitFlowTest,
                            public ::testing::WithParamInterface<TAncestryCase>
{
};

TEST_P(CSubmitAncestryTest, TheEditGoesOnTheServerRevisionItIsBasedOn)
{
    const TAncestryCase& c = GetParam();
    Prepare();
    const unsigned int id = AddServerFile("x.txt", "one\n");
    RecordEdit("x.txt");
    std::ofstream(DiskPath("x.txt"), std::ios::binary) << "one\ntwo\n";
    // The check-in comes before the newer server revision is put in, so the local revision is made
    // while the server's head is still 1. That is why the first case expects base 1.
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("x.txt");
            VRW::CCheckinParams params;
            params.UndoIfUnchanged(false).UseLocalCopy();
            ASSERT_EQ(0u, proxy.CheckinFile(path, params));
        });
    // With -1 this block is skipped and the server's head stays at 1.
    if (c.m_nNewerHead >= 0)
    {
        // An update brought server revision 2.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        ASSERT_TRUE(files.GetEqual(&file, true));
        // The file may be in more than one stream, so the server's entry is searched for and the
        // head at the same index is raised. Writing to a fixed index could change the head of the
        // local stream.
        for (int i = 0; i < file.Streams.GetCount(); ++i)
            if (file.Streams[i] == VRW::WS_STREAM_PARENT)
                file.HeadRevisions[i] = 2;
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 2;
        rev.ChangeRef = 2;
        rev.MIMEType = L"text/plain";
        rev.Options = 0x20;
        // A link of 0 leaves the property unset, which is how a server revision without a link
        // looks.
        if (c.m_nNewerHead > 0)
            rev.Props.SetProperty(2, static_cast<unsigned int>(c.m_nNewerHead));
        revs.Add(&rev);
        files.Close();
        revs.Close();
        txn.Commit();
    }
    // Includes the check-in and the newer server revision. The refused case is compared with this
    // state.
    const std::string dump = DatabaseDump();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
    // Only the header's base differs between the accepted cases, so nothing else in it is checked.
    // In the refused case the start is still answered, but the next message is already the closing
    // zero.
    if (c.m_nBase != 0)
        m_oPeer
            .ExpectOneWay(kSubmitHandle, 5,
                          [base = c.m_nBase](const std::string& body, std::string& why)
                          {
                              // The base revision is the first field of the header, so one read is
                              // enough.
                              const uint32_t sent = CPeerReader(body).U32();
                              why = "base " + std::to_string(sent);
                              return sent == base;
                          })
            .ExpectDataUntil(kSubmitHandle, 6, 7, nullptr)
            .ExpectOneWay(kSubmitHandle, 10, BodyIs(kOne))
            .Send(kSubmitHandle, 2, Verdict())
            .ExpectCall(kSubmitHandle, 11)
            .Reply(0);
    else
        m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    EXPECT_EQ(c.m_nBase != 0 ? 0 : 1, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    if (c.m_nBase == 0)
    {
        EXPECT_TRUE(ShownAnyKind(L"E0711"));
        EXPECT_EQ(dump, DatabaseDump());
    }
}

INSTANTIATE_TEST_SUITE_P(Ancestry, CSubmitAncestryTest, ::testing::ValuesIn(kAncestryCases),
                         [](const ::testing::TestParamInfo<TAncestryCase>& param)
                         { return std::string(param.param.m_pName); });

// After phase 1 the submit stands: a failure while telling the server is reported, and the
// result still says committed.
struct TLateFailure
{
    // Serves as the test's name and as the text shown with a failed check.
    const char* m_pName;
    // Called right after call 11 has been scripted, so whatever it adds is the server's reaction
    // to that call. The lambdas in the table capture nothing, which lets them convert to a plain
    // function pointer.
    void (*m_pfnAfterCommitCall)(CPeerScript& peer);
};

// Four ways for call 11 to go wrong: a failure message before the reply, a refusal, no reply until
// the clock is one second (1000000 microseconds) past the limit, and a dropped connection.
const TLateFailure kLateFailures[] = {
    {"ServerFailsDuringMessage11",
     [](CPeerScript& peer) { peer.Send(kSubmitHandle, 3, "").Reply(0); }},
    {"Message11Refused", [](CPeerScript& peer) { peer.Reply(1); }},
    {"Message11NeverAnswered", [](CPeerScript& peer)
     { peer.StaySilent(50).AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000); }},
    {"DisconnectDuringMessage11", [](CPeerScript& peer) { peer.Drop(true); }},
};

class CSubmitLateFailureTest : public CSubmitPeerTest,
                               public ::testing::WithParamInterface<TLateFailure>
{
};

TEST_P(CSubmitLateFailureTest, IsReportedAndTheSubmitStaysCommitted)
{
    Prepare();
    AddFile("f.bin", "content", L"application/generic");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    // The verdict is already a success here. Only the call that follows it goes wrong.
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(kOne))
        .Send(kSubmitHandle, 2, Verdict())
        .ExpectCall(kSubmitHandle, 11);
    GetParam().m_pfnAfterCommitCall(m_oPeer);
    ASSERT_TRUE(BeginSubmit(2016, 1, 0));
    // Zero is the same result as for a submit without trouble; the failure shows only in the
    // message.
    EXPECT_EQ(0, Submit()) << GetParam().m_pName;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownAnyKind(L"E0988")) << GetParam().m_pName;
    // The submitted changeset and its item are gone although the last call failed. Keeping them
    // would offer the same changes for submit again.
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
}

INSTANTIATE_TEST_SUITE_P(Late, CSubmitLateFailureTest, ::testing::ValuesIn(kLateFailures),
                         [](const ::testing::TestParamInfo<TLateFailure>& param)
                         { return std::string(param.param.m_pName); });

// Method call 12 by server version: refused below 2010.1 without a message sent, the task
// list from 2010.1.4, and the new changeset's reference on success.
struct TClobberCase
{
    unsigned short m_nMajor;
    unsigned char m_nMinor;
    unsigned char m_nLetter;
    // When false, no call 12 may reach the server, and the caller gets 1 and a message.
    bool m_bSent;
    // Whether the body ends with the task list: its count, then each number.
    bool m_bTasks;
};

class CSubmitClobberTest : public CSubmitPeerTest,
                           public ::testing::WithParamInterface<TClobberCase>
{
};

TEST_P(CSubmitClobberTest, SendsTheFieldsOfItsVersion)
{
    const TClobberCase& c = GetParam();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // These submits begin with an empty workspace pointer, so there is no change proxy to
    // synchronise and call 55 is not expected. For the same reason Prepare() is not needed.
    ServeSubmit(false);
    if (c.m_bSent)
    {
        CPeerWriter w;
        // The fields in the order sent: the text, 5 and 0, the source path, 6, the target path,
        // the flag and the last text. Two tasks add twelve bytes: the count 2, then 11 and 12.
        w.Text("clobber").U32(5).U32(0).Bytes(PeerPath({"src"})).U32(6).Bytes(PeerPath({"dst"}));
        w.U8(1).Text("sel");
        if (c.m_bTasks)
            w.U32(2).U32(11).U32(12);
        m_oPeer.ExpectCall(kSubmitHandle, 12, BodyIs(w.Get())).Reply(0, PeerU32(77));
    }
    // In the refused case this silence follows the making of the submit object, so a clobber call
    // sent in spite of the version would show up.
    m_oPeer.StaySilent(50);
    StartAt(c.m_nMajor, c.m_nMinor, c.m_nLetter);
    m_pRepos->GoOnline();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*view.GetObject(), VRW::CWorkspacePtr(), VCM::CString());
    ASSERT_TRUE(submit.IsOk());
    // Given for every version. The servers that don't know the list must simply not be sent it.
    VCM::CArray<unsigned int> tasks;
    tasks.Add(11);
    tasks.Add(12);
    VCM::CFilePath src, dst;
    src.Parse(L"/src");
    dst.Parse(L"/dst");
    // Starts at a value that no case expects, so the zero after a refusal proves that the call
    // itself resets the reference.
    unsigned int ref = 99;
    const unsigned char result =
        submit->ClobberStreamFolder(ref, L"clobber", 5, 0, src, 6, dst, true, L"sel", tasks);
    EXPECT_EQ(c.m_bSent ? 0 : 1, result);
    EXPECT_EQ(c.m_bSent ? 77u : 0u, ref);
    if (!c.m_bSent)
    {
        EXPECT_TRUE(ShownAnyKind(L"E0873"));
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The cases sit on both sides of each limit: 2009.2.3 is refused, 2010.1.0 is the first accepted,
// 2010.1.3 still goes without tasks and 2010.1.4 is the first with them.
INSTANTIATE_TEST_SUITE_P(Versions, CSubmitClobberTest,
                         ::testing::Values(TClobberCase{2009, 2, 3, false, false},
                                           TClobberCase{2010, 1, 0, true, false},
                                           TClobberCase{2010, 1, 3, true, false},
                                           TClobberCase{2010, 1, 4, true, true},
                                           TClobberCase{2016, 1, 0, true, true}));

// The clobber waits for the server without a time limit: a reply three method-call limits
// later still counts, without the option that lifts the limit.
TEST_F(CSubmitPeerTest, AClobberWaitsForTheServerWithoutATimeLimit)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit(false);
    // Without a body check, as only the waiting matters here. The reply comes after the clock has
    // passed three limits.
    m_oPeer.ExpectCall(kSubmitHandle, 12)
        .AdvanceClock(3 * VRM::kMethodCallLimitMicroseconds)
        .StaySilent(100)
        .Reply(0, PeerU32(78));
    StartAt(2016, 1, 0);
    m_pRepos->GoOnline();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*view.GetObject(), VRW::CWorkspacePtr(), VCM::CString());
    ASSERT_TRUE(submit.IsOk());
    VCM::CFilePath src, dst;
    src.Parse(L"/src");
    dst.Parse(L"/dst");
    unsigned int ref = 0;
    EXPECT_EQ(0, submit->ClobberStreamFolder(ref, L"long", 5, 0, src, 6, dst, false, L"",
                                             VCM::CArray<unsigned int>()));
    EXPECT_EQ(78u, ref);
    // Stricter than it looks: ShownAnyKind() records a failure for each message shown when none
    // has the wanted ID. This line therefore passes only if no message was shown at all.
    EXPECT_FALSE(ShownAnyKind(L"E0886"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
