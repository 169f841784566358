// The unshelve operation's receive side on a real workspace database: what a shelveset
// becomes ("unshelve/<n>", its items and merge data), and that bad input from the server
// fails the unshelve once, tells the server, and leaves nothing committed.

#include "VROOpsFixture.h"

#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vrm/VRMException.h"
#include "vroops/VROUnshelveState.h"

namespace TARNIX::TEST
{

namespace
{

using VRO::CUnshelveState;
// Both the state under test and every message fed to it use this one handle.
constexpr unsigned short kHandle = 70;

// Drives the state by calling OnRxMsg directly with hand-built messages. An add is message 3,
// content in 8, then 4. An edit is 5, the base text in 8, then 6, the new content in 8, then 7.
// Message 9 is a delete, 10 a folder and 1 the end of the shelveset. A case calls Prepare, feeds,
// then calls Finalise once the status is STATUS_RECEIVED, or Cleanup to give the unshelve up.
class CUnshelveTest : public COpsFixture
{
protected:
    void SetUp() override
    {
        COpsFixture::SetUp();
        // Has to follow the base SetUp, since the state is built on the fixture's connection.
        m_oState = VCM::TObjectInvokeRef<CUnshelveState>(
            new CUnshelveState(m_pConnection.GetObject(), kHandle));
    }
    void TearDown() override
    {
        // The test's reference to the state is dropped before the fixture takes down the
        // connection and database that the state was built on.
        m_oState = VCM::TObjectInvokeRef<CUnshelveState>();
        COpsFixture::TearDown();
    }

public:
    // Used by the cases' feeding functions as well.
    void Prepare(unsigned int shelveset = 42, bool removeOwnership = true)
    {
        // A failed assertion here returns from this helper only. The calling case carries on, but
        // is marked as failed.
        ASSERT_TRUE(m_oState->Prepare(*m_pAttached, shelveset, removeOwnership));
    }
    void Feed(VCM::CBuffer msg) { m_oState->OnRxMsg(msg); }
    // Sends just the path and type, so message 3 sent this way leaves an add open, with neither
    // content nor end. It takes a CFilePath rather than a string so that a case can pass a path
    // that WSPath did not build.
    void FeedPath(unsigned short code, const VCM::CFilePath& path, const wchar_t* type)
    {
        Feed(Msg(kHandle, code,
                 [&](VCM::CBuffer& m)
                 {
                     m.Add(path);
                     m.Add(VCM::CString(type));
                 }));
    }
    void FeedData(const std::string& bytes)
    {
        // Message 8 does not say which text it carries; its place in the sequence does: after 3
        // the added content, after 5 an edit's base, after 6 the edited content.
        Feed(Msg(kHandle, 8, [&](VCM::CBuffer& m) { AddBlock(m, bytes); }));
    }
    // The content and the text that is hashed are separate arguments so that a mismatch can be
    // sent: "real" with the hash of "other" must fail the unshelve.
    void FeedAdd(const wchar_t* path, const std::string& content, const std::string& hashOf)
    {
        FeedPath(3, WSPath(path), L"text/plain");
        FeedData(content);
        Feed(Msg(kHandle, 4, [&](VCM::CBuffer& m) { AddSha1(m, hashOf); }));
    }
    // revision: the server's revision the edit was made against.
    void FeedEdit(const wchar_t* path, const std::string& base, const std::string& content,
                  const std::string& baseHashOf, unsigned int revision = 1)
    {
        Feed(Msg(kHandle, 5,
                 [&](VCM::CBuffer& m)
                 {
                     m.Add(WSPath(path));
                     m.Add(VCM::CString(L"text/plain"));
                     m.Add(revision);
                     m.Add(VCM::CFilePath());
                     // The hash covers the base text and goes ahead of it. The edited content is
                     // sent without a hash here.
                     AddSha1(m, baseHashOf);
                 }));
        FeedData(base);
        // Marks the end of the base text; the block that follows is the edited content.
        Feed(Msg(kHandle, 6));
        FeedData(content);
        Feed(Msg(kHandle, 7));
    }
    void FeedEnd()
    {
        // This text is expected back as the changeset's Description.
        Feed(Msg(kHandle, 1, [](VCM::CBuffer& m) { m.Add(VCM::CString(L"shelved work")); }));
    }
    unsigned int NextUnshelve()
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord config;
        // The number is 1 if the configuration table has no record. Property 14 holds the number
        // for the next unshelve, so it reads 2 once "unshelve/1" has been made.
        unsigned int next = 1;
        if (it.GetFirst(&config))
            config.Props.GetProperty(14, next);
        return next;
    }
    std::vector<VDB::TChangeRecord> Pending()
    {
        // Returns the whole change table, seeded submitted changesets included, which is why the
        // cases compare sizes before and after rather than expect a fixed count.
        return Rows<VDB::TChangeRecord>(DB().GetChangeTable());
    }
    std::vector<VDB::TChangeItemRecord> ItemsOf(unsigned int change)
    {
        std::vector<VDB::TChangeItemRecord> rows;
        for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable()))
            if (item.ChangeID == change)
                rows.push_back(item);
        return rows;
    }
    std::string Merge(unsigned int change, unsigned int item, bool second)
    {
        // With second false this reads the item's shelved content, with true its merge base.
        std::unique_ptr<VFH::CReadStream> in(
            DB().GetReadMergeStream(change, item, L"application/octet-stream", second, nullptr));
        if (!in)
            return "<none>";
        std::string bytes;
        char block[4096];
        for (size_t n; (n = in->ReadRaw(block, sizeof(block))) > 0;)
            bytes.append(block, n);
        return bytes;
    }
    // The parent revision 1 of the file was made by a submitted changeset the workspace holds.
    void SeedSubmitted(unsigned int file, const wchar_t* path)
    {
        // The changeset, its item and the link from the file's revision go in as one transaction.
        // For file 7 they are "submitted/7" with RefNo 107, and the revision then points to RefNo
        // 107, item 1.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID.Format(L"submitted/%u", file);
        change.RefNo = 100 + file;
        change.StreamID = VRW::WS_STREAM_PARENT;
        // Item 1 is added below, so the next free number is 2.
        change.NextItem = 2;
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        // Nothing here sets change.ID, so it can be read only after the Add above has stored the
        // record.
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = 1;
        item.FileID = file;
        item.FolderID = m_nRoot;
        item.SetNewRevision(1);
        item.Path = WSPath(path);
        items.Add(&item);
        items.Close();
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        // The file's revision 1 must already be in the parent stream, so File() has to be called
        // for it first. Reading the row before changing it also keeps its other fields as they
        // were.
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.ChangeRef = change.RefNo;
        rev.ChangeItem = 1;
        revs.Update(&rev);
        changes.Close();
        revs.Close();
        txn.Commit();
    }

    // Cases that loop put a fresh state here for each round, so that one round's status cannot
    // carry over to the next.
    VCM::TObjectInvokeRef<CUnshelveState> m_oState;
};

TEST_P(CUnshelveTest, AShelvesetBecomesAPendingMergeChangesetWithItsContents)
{
    const std::string base = "one\ntwo\n";
    const unsigned int edited = File(L"a.txt", base);
    SeedSubmitted(edited, L"a.txt");
    const unsigned int deleted = File(L"b.txt", "gone\n");
    SeedSubmitted(deleted, L"b.txt");
    // Counted after the seeding, so the two submitted changesets are already in it and only the
    // unshelve can add to it.
    const unsigned int before = static_cast<unsigned int>(Pending().size());

    Prepare(42, true);
    Feed(Msg(kHandle, 10,
             [&](VCM::CBuffer& m)
             {
                 m.Add(900u);
                 m.Add(m_nRoot);
                 m.Add(WSPath(L"docs"));
             }));
    FeedAdd(L"docs/new.txt", std::string(3000, 'n'), std::string(3000, 'n'));
    FeedEdit(L"a.txt", base, "one\ntwo\nthree\n", base);
    // The last field is the new name: "c.txt" is expected back as the item's RenamePath, next to
    // the old path b.txt.
    Feed(Msg(kHandle, 9,
             [&](VCM::CBuffer& m)
             {
                 m.Add(WSPath(L"b.txt"));
                 m.Add(VCM::CString(L"text/plain"));
                 m.Add(1u);
                 m.Add(VCM::CString(L"c.txt"));
             }));
    // A delete of a file the workspace does not list records nothing.
    Feed(Msg(kHandle, 9,
             [&](VCM::CBuffer& m)
             {
                 m.Add(WSPath(L"elsewhere.txt"));
                 m.Add(VCM::CString(L"text/plain"));
                 m.Add(1u);
                 m.Add(VCM::CString());
             }));
    // An edit of a file the workspace lacks is an add of the content after message 6 alone.
    FeedEdit(L"absent.txt", "old base\n", "shelved\n", "old base\n");
    FeedEnd();
    // Puts the text of each error shown into the test's output before the status assertion below
    // can end the case, so that a failure explains itself.
    for (const auto& shown : m_pConnection->m_aMessages)
        if (shown.m_strText[0] == L'E')
            ADD_FAILURE() << VCM::CString(shown.m_strText).ToStdString();
    ASSERT_EQ(CUnshelveState::STATUS_RECEIVED, m_oState->GetStatus());
    m_oState->Finalise();
    EXPECT_EQ(0, Errors());

    const auto pending = Pending();
    ASSERT_EQ(before + 1, pending.size());
    // The unshelve's changeset was added last, so it is taken from the end of the rows.
    const VDB::TChangeRecord& change = pending.back();
    EXPECT_EQ(VCM::CString(L"unshelve/1"), change.ChangeID);
    EXPECT_EQ(VCM::CString(L"shelved work"), change.Description);
    EXPECT_EQ(VRW::WS_STREAM_PARENT, change.StreamID);
    EXPECT_EQ(m_oState->GetChange().RefNo, change.RefNo);
    bool flag = false;
    // The property must both exist and be true: if GetProperty returns false, the value left in
    // flag by an earlier check is not looked at.
    EXPECT_TRUE(change.Props.GetProperty(5, flag) && flag);
    EXPECT_TRUE(change.Props.GetProperty(9, flag) && flag);
    EXPECT_TRUE(change.Props.GetProperty(10, flag) && flag);
    unsigned int shelveset = 0;
    EXPECT_TRUE(change.Props.GetProperty(11, shelveset));
    EXPECT_EQ(42u, shelveset);
    EXPECT_EQ(2u, NextUnshelve());

    const auto items = ItemsOf(change.ID);
    // Six items were fed; the delete of elsewhere.txt leaves no row, so five remain.
    ASSERT_EQ(5u, items.size());
    struct TWant
    {
        unsigned short type;
        const wchar_t* path;
        std::string content; // "<none>": no merge data
        std::string base;
    };
    // In the order fed, with type 0 for an add, 1 an edit, 2 a folder and 3 a delete. absent.txt
    // was fed as an edit but is expected as type 0 without a base.
    const TWant want[] = {
        {2, L"docs", "<none>", "<none>"},
        {0, L"docs/new.txt", std::string(3000, 'n'), "<none>"},
        {1, L"a.txt", "one\ntwo\nthree\n", base},
        {3, L"b.txt", "<none>", "<none>"},
        {0, L"absent.txt", "shelved\n", "<none>"},
    };
    // Indexing want by i relies on the size assertion above, which holds items to the table's five
    // entries.
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Item numbers start at 1 and run without a gap, even though a skipped delete came between
        // b.txt and absent.txt.
        EXPECT_EQ(i + 1, items[i].Item);
        EXPECT_EQ(want[i].type, items[i].Type);
        EXPECT_EQ(WSPath(want[i].path), items[i].Path);
        EXPECT_EQ(want[i].content, Merge(change.ID, items[i].Item, false));
        EXPECT_EQ(want[i].base, Merge(change.ID, items[i].Item, true));
    }
    EXPECT_EQ(edited, items[2].FileID);
    EXPECT_EQ(deleted, items[3].FileID);
    EXPECT_EQ(WSPath(L"c.txt"), items[3].RenamePath);
}

// A shelveset made on another stream names a revision of that stream: the workspace may lack
// it, or hold a revision of that number with other content. The edit's merge base is the text
// the server sent, checked against its SHA-1, whatever the workspace holds.
TEST_P(CUnshelveTest, AnEditsMergeBaseIsTheServersTextWhateverRevisionItNames)
{
    const std::string local = "one\ntwo\n";
    const std::string theirs = "one\ntwo on B\n";
    const std::string edited = "one, edited\ntwo on B\n";
    const unsigned int file = File(L"a.txt", local);
    SeedSubmitted(file, L"a.txt");
    struct TCase
    {
        const char* name;
        unsigned int revision;
        std::string base;
        std::string hashOf;
        bool received;
    };
    // SeedSubmitted gives the workspace revision 1 with the local text, so revision 7 is one it
    // lacks, and revision 1 with the other text is a clash of numbers. Only the last row sends a
    // hash that does not belong to its base.
    const TCase cases[] = {
        {"a revision the workspace lacks", 7, theirs, theirs, true},
        {"a revision of the workspace's number with other content", 1, theirs, theirs, true},
        {"the workspace's own revision", 1, local, local, true},
        {"a base text that is not what its SHA-1 says", 7, theirs, local, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken again for each case, as the count to which a failed or deleted unshelve must
        // return.
        const auto before = Pending().size();
        ForgetShown();
        m_oState = VCM::TObjectInvokeRef<CUnshelveState>(
            new CUnshelveState(m_pConnection.GetObject(), kHandle));
        Prepare();
        FeedEdit(L"a.txt", c.base, edited, c.hashOf, c.revision);
        FeedEnd();
        if (!c.received)
        {
            EXPECT_EQ(CUnshelveState::STATUS_FAILED, m_oState->GetStatus());
            // A failed unshelve is ended with Cleanup instead of Finalise, and the number of
            // changesets must not have moved.
            m_oState->Cleanup();
            EXPECT_EQ(before, Pending().size());
            continue;
        }
        ASSERT_EQ(CUnshelveState::STATUS_RECEIVED, m_oState->GetStatus());
        m_oState->Finalise();
        EXPECT_EQ(0, Errors());
        const auto pending = Pending();
        ASSERT_EQ(before + 1, pending.size());
        const auto items = ItemsOf(pending.back().ID);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(1, items[0].Type);
        EXPECT_EQ(file, items[0].FileID);
        // The base must equal the text that was sent, even where the workspace's own revision 1
        // reads differently.
        EXPECT_EQ(c.base, Merge(pending.back().ID, 1, true));
        EXPECT_EQ(edited, Merge(pending.back().ID, 1, false));
        // Deleted again, so that the next case's unshelve starts from the same database.
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->DeletePendingChangeset(pending.back().ID));
        EXPECT_EQ(0, proxy->Commit());
    }
}

TEST_P(CUnshelveTest, AnEmptyShelvesetLeavesNoChangesetButMovesTheNumbersOn)
{
    const auto before = Pending().size();
    Prepare();
    FeedEnd();
    ASSERT_EQ(CUnshelveState::STATUS_RECEIVED, m_oState->GetStatus());
    m_oState->Finalise();
    EXPECT_EQ(before, Pending().size());
    // The number is used up although no changeset carries it: the next unshelve would be number 2.
    EXPECT_EQ(2u, NextUnshelve());
    EXPECT_TRUE(WasShown(L"I0054"));
}

// A pending changeset is deleted with its items and both kinds of merge data; one that is
// not there is reported.
TEST_P(CUnshelveTest, APendingChangesetIsDeletedWithItsItemsAndMergeData)
{
    const std::string base = "one\n";
    const unsigned int edited = File(L"a.txt", base);
    SeedSubmitted(edited, L"a.txt");
    const auto before = Pending().size();
    Prepare();
    FeedAdd(L"new.txt", "new\n", "new\n");
    FeedEdit(L"a.txt", base, "one\ntwo\n", base);
    FeedEnd();
    ASSERT_EQ(CUnshelveState::STATUS_RECEIVED, m_oState->GetStatus());
    m_oState->Finalise();
    ASSERT_EQ(before + 1, Pending().size());
    const unsigned int id = Pending().back().ID;
    ASSERT_EQ("one\n", Merge(id, 2, true));

    {
        // The block lets go of this proxy before the tables are read back and before a second
        // proxy is made.
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->DeletePendingChangeset(id));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(before, Pending().size());
    EXPECT_TRUE(ItemsOf(id).empty());
    // Reads content and base of both items. Item 1 is an add, so only its content could have been
    // left behind.
    for (unsigned int item : {1u, 2u})
        for (bool second : {false, true})
            EXPECT_EQ("<none>", Merge(id, item, second)) << item << second;

    // Deleting the same ID again must return 1 and show E0665, where the first call returned 0.
    TChangeProxyRef proxy = Quiet();
    EXPECT_EQ(1u, proxy->DeletePendingChangeset(id));
    EXPECT_TRUE(WasShown(L"E0665"));
}

// Each case feeds a good add first, then the bad input, then another item: the unshelve
// fails once and nothing of it is committed.
TEST_P(CUnshelveTest, BadInputFailsOnceAndCommitsNothing)
{
    struct TCase
    {
        const char* name;
        // Takes the fixture as an argument so that a case written as a plain lambda can call its
        // public feeding helpers.
        std::function<void(CUnshelveTest&)> feed;
    };
    VCM::CFilePath up;
    // Built part by part, so that the ".." reaches the state as a path element of its own.
    up.Add(L"..");
    up.Add(L"x.txt");
    VCM::CFilePath db;
    db.Add(L".tarnix");
    db.Add(L"workspace");
    const TCase cases[] = {
        {"add hash mismatch", [](CUnshelveTest& t) { t.FeedAdd(L"m.txt", "real", "other"); }},
        {"path leaving the root", [up](CUnshelveTest& t) { t.FeedPath(3, up, L"text/plain"); }},
        {"path into the database folder",
         [db](CUnshelveTest& t) { t.FeedPath(3, db, L"text/plain"); }},
        {"content without an item", [](CUnshelveTest& t) { t.FeedData("stray"); }},
        {"end of an add never begun", [](CUnshelveTest& t)
         { t.Feed(Msg(kHandle, 4, [](VCM::CBuffer& m) { AddSha1(m, "x"); })); }},
        {"edit end without its content", [](CUnshelveTest& t) { t.Feed(Msg(kHandle, 7)); }},
        {"an item inside another",
         [](CUnshelveTest& t)
         {
             t.FeedPath(3, WSPath(L"p.txt"), L"text/plain");
             // The add of p.txt has had neither content nor its message 4 when q.txt begins.
             t.FeedPath(3, WSPath(L"q.txt"), L"text/plain");
         }},
        {"field cut short",
         [](CUnshelveTest& t) { t.Feed(Msg(kHandle, 10, [](VCM::CBuffer& m) { m.Add(1u); })); }},
        {"unsafe new name",
         [](CUnshelveTest& t)
         {
             t.Feed(Msg(kHandle, 9,
                        [](VCM::CBuffer& m)
                        {
                            m.Add(WSPath(L"k.txt"));
                            m.Add(VCM::CString(L"text/plain"));
                            m.Add(1u);
                            m.Add(VCM::CString(L".."));
                        }));
         }},
        {"a second end",
         [](CUnshelveTest& t)
         {
             // The first end is valid, so this case checks that an unshelve already ended still
             // turns to failed when a second end arrives.
             t.FeedEnd();
             t.FeedEnd();
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = Pending().size();
        const unsigned int next = NextUnshelve();
        // Clears the messages of the previous case, so that the counts below belong to this one
        // alone.
        ForgetShown();
        m_oState = VCM::TObjectInvokeRef<CUnshelveState>(
            new CUnshelveState(m_pConnection.GetObject(), kHandle));
        Prepare();
        FeedAdd(L"fine.txt", "fine\n", "fine\n");
        c.feed(*this);
        // A valid item after the bad one: it must neither bring the unshelve back nor cause a
        // second E0694.
        FeedAdd(L"after.txt", "after\n", "after\n");
        EXPECT_EQ(CUnshelveState::STATUS_FAILED, m_oState->GetStatus());
        m_oState->Cleanup();
        // The handler's own report and the unshelve's failure: no more.
        EXPECT_LE(Errors(), 2);
        EXPECT_EQ(1, CountShown(L"E0694"));
        EXPECT_EQ(before, Pending().size());
        // Unlike an empty shelveset, a failed unshelve does not use up its number.
        EXPECT_EQ(next, NextUnshelve());
    }
}

// A cancel from the progress display, or a database error, raised while an item is handled
// stays out of the connection's dispatch (which would drop the connection before the server
// heard of it): the handler returns, what follows is not recorded, and nothing is committed.
TEST_P(CUnshelveTest, ACancelOrADatabaseErrorInAHandlerStaysOutOfTheDispatch)
{
    for (const bool cancel : {true, false})
    {
        SCOPED_TRACE(cancel ? "cancel" : "database error");
        const auto before = Pending().size();
        const unsigned int next = NextUnshelve();
        m_oState = VCM::TObjectInvokeRef<CUnshelveState>(
            new CUnshelveState(m_pConnection.GetObject(), kHandle));
        Prepare();
        FeedAdd(L"fine.txt", "fine\n", "fine\n");
        // The hook throws from inside the state's own progress update, that is, in the middle of
        // handling a message. The two rounds throw unrelated exception types, and neither may
        // leave OnRxMsg.
        m_pConnection->m_fnOnUpdate = [cancel](int)
        {
            if (cancel)
                throw VRM::EProgressCancel();
            throw VDB::EDatabaseError(VCM::CString(L"citems"), VCM::CString(L"disk full"));
        };
        // Each item's start moves the progress on.
        EXPECT_NO_THROW(FeedPath(3, WSPath(L"cut.txt"), L"text/plain"));
        // With the hook gone nothing throws any more, so the messages that follow show whether the
        // state itself remembers that it was interrupted.
        m_pConnection->m_fnOnUpdate = nullptr;
        EXPECT_NO_THROW(FeedAdd(L"after.txt", "after\n", "after\n"));
        EXPECT_NO_THROW(FeedEnd());
        // Checks only that the status is not STATUS_RECEIVED, so the two causes may end in
        // different statuses.
        EXPECT_NE(CUnshelveState::STATUS_RECEIVED, m_oState->GetStatus())
            << "the unshelve does not count as received";
        m_oState->Cleanup();
        EXPECT_EQ(before, Pending().size());
        EXPECT_EQ(next, NextUnshelve());
    }
}

// Each case runs twice, once on each database engine, so its expectations must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, CUnshelveTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
