// Rollback of a changeset and of one file revision on a real workspace, both engines: the
// pending merge changeset with its items in order, the merge data of the undone edits, and
// the failures, among them contents that do not match their digests.

#include "VRWChangeOpsFixture.h"

#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Local history is made in two ways. EditedFile goes through the proxy's own edit and check-in, so
// its revisions and stored text are real, while SeedOrigin, SeedChange and SpoilDigest write the
// tables directly in transactions of their own. ChangeNamed and ItemsOf then read back what a
// rollback recorded, which is why the tests commit or drop the proxy before they call them.
class CRollbackTest : public CChangeOpsFixture
{
protected:
    // A file whose local stream holds revision 1 (the parent's text) and revision 2 (edited).
    unsigned int EditedFile(const wchar_t* name, const std::string& first,
                            const std::string& second)
    {
        const unsigned int id = File(name, first);
        SeedOrigin(id, name);
        // Check-out and check-in each get a proxy and a commit of their own, with the file
        // rewritten on disk in between, so the check-in finds the new text there.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        EXPECT_EQ(
            0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        EXPECT_EQ(0, proxy->Commit());
        Rewrite(name, second, kSyncTime + 100);
        proxy = Quiet();
        EXPECT_EQ(0u, proxy->CheckinFile(path, VRW::CCheckinParams()));
        EXPECT_EQ(0, proxy->Commit());
        // The tests name revision 2 by number, so its presence is confirmed here. EXPECT is used
        // throughout because ASSERT can't return from a function that has a result.
        VDB::TFileRevRecord rev;
        EXPECT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        return id;
    }
    // The submitted changeset (RefNo 1) that made the parent revision of the file: its item
    // numbered as the file.
    void SeedOrigin(unsigned int file, const wchar_t* name)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        // The lookup goes by RefNo. When a test seeds a second file, the changeset is found and
        // only another item is added to it; the first call creates it.
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 2, &txn);
        VDB::TChangeRecord change;
        change.RefNo = 1;
        if (!changes.GetEqual(&change))
        {
            change = VDB::TChangeRecord();
            change.ChangeID = L"origin";
            change.RefNo = 1;
            change.StreamID = VRW::WS_STREAM_PARENT;
            changes.Add(&change);
        }
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        // The ID comes either from the row found or from the Add above, so the item can only be
        // filled in after both.
        item.ChangeID = change.ID;
        // Numbering the item by the file's ID keeps the items of several files apart in the shared
        // changeset, and lets the revision below name its item without a search.
        item.Item = file;
        item.Type = 0;
        item.FileID = file;
        item.Path = WSPath(name);
        item.FolderID = m_nRoot;
        item.SetNewRevision(1);
        items.Add(&item);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        // A failure here returns before the commit, and only from this helper: the calling test
        // goes on.
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // This closes the circle: the item names revision 1 as its new revision, and revision 1
        // names the item that made it.
        rev.ChangeItem = file;
        revs.Update(&rev);
        changes.Close();
        items.Close();
        revs.Close();
        txn.Commit();
    }
    // One row of a seeded changeset. A null rename path leaves the item without a rename, and a
    // zero m_nLocalNew leaves both local revisions unset. For example {1, edited, L"a.txt",
    // L"moved.txt", 1, 2} is a change from local revision 1 to 2 that also moved the file.
    struct TSeedItem
    {
        unsigned short m_nType;
        unsigned int m_nFileID;
        const wchar_t* m_pszPath;
        const wchar_t* m_pszRenamePath;
        unsigned int m_nLocalBase;
        unsigned int m_nLocalNew;
    };
    // A changeset of the change table to roll back, with its items numbered from 1. It stands
    // for history whose folders and server revisions the workspace does not hold, so the
    // integrity check at the end is left out.
    void SeedChange(const wchar_t* identity, const std::vector<TSeedItem>& seeded)
    {
        m_bCheckIntegrity = false;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = identity;
        change.RefNo = 40;
        change.StreamID = VRW::WS_STREAM_LOCAL;
        change.Description = L"work";
        // The next free item number: four seeded items take 1 to 4, so this is 5.
        change.NextItem = static_cast<unsigned int>(seeded.size()) + 1;
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        unsigned int number = 0;
        for (const TSeedItem& s : seeded)
        {
            VDB::TChangeItemRecord item;
            item.ChangeID = change.ID;
            item.Item = ++number;
            item.Type = s.m_nType;
            item.FileID = s.m_nFileID;
            item.FolderID = m_nRoot;
            item.Path = WSPath(s.m_pszPath);
            if (s.m_pszRenamePath)
                item.RenamePath = WSPath(s.m_pszRenamePath);
            // The base is stored only together with a new revision; a base given with a zero new
            // revision is ignored.
            if (s.m_nLocalNew)
            {
                item.SetLocalBaseRevision(s.m_nLocalBase);
                item.SetLocalNewRevision(s.m_nLocalNew);
            }
            items.Add(&item);
        }
        changes.Close();
        items.Close();
        txn.Commit();
    }
    // The result points into m_aChanges, so it holds only until the next call, which refills that
    // vector. Null means that no changeset has the name.
    const VDB::TChangeRecord* ChangeNamed(const VCM::CString& name)
    {
        m_aChanges = Rows<VDB::TChangeRecord>(DB().GetChangeTable());
        for (const auto& change : m_aChanges)
            if (change.ChangeID == name)
                return &change;
        return nullptr;
    }
    // Rows keep the order in which the table gives them, and the tests compare them by position.
    std::vector<VDB::TChangeItemRecord> ItemsOf(unsigned int change)
    {
        std::vector<VDB::TChangeItemRecord> rows;
        for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable()))
            if (item.ChangeID == change)
                rows.push_back(item);
        return rows;
    }
    // Spoils the stored digest of a local revision, as a damaged record would hold it.
    void SpoilDigest(unsigned int file, unsigned int revision)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_LOCAL;
        rev.Revision = revision;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // Flipping every bit of the first byte is sure to change it, whatever it was: 0x3A becomes
        // 0xC5. A second call for the same revision would restore it.
        rev.RevHash[0] ^= 0xFF;
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    size_t ChangeCount() { return Rows<VDB::TChangeRecord>(DB().GetChangeTable()).size(); }

    std::vector<VDB::TChangeRecord> m_aChanges;
};

TEST_P(CRollbackTest, AFileRevisionIsUndoneAsAPendingEdit)
{
    const unsigned int id = EditedFile(L"a.txt", "first\n", "second\n");
    // Counted after the file is set up, so the changesets of its origin and its edit are already
    // included.
    const size_t before = ChangeCount();
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath path = WSPath(L"a.txt");
    // Revision 1, the parent's text, has no earlier one to go back to and is refused. The same
    // proxy must still be able to undo revision 2 afterwards.
    EXPECT_EQ(1u, proxy->RollbackFileRevision(id, path, 1));
    EXPECT_EQ(0u, proxy->RollbackFileRevision(id, path, 2));
    EXPECT_EQ(0, proxy->Commit());

    // Exactly one more: the refused call left no changeset of its own.
    EXPECT_EQ(before + 1, ChangeCount());
    VCM::CString name;
    // The changeset is found by a name built from the file and the undone revision, so file 7
    // would give Undo7-2.
    name.Format(L"Undo%d-%d", id, 2);
    const VDB::TChangeRecord* change = ChangeNamed(name);
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->IsMergeChange());
    EXPECT_EQ(unsigned(VRW::WS_STREAM_PARENT), change->StreamID);
    const auto items = ItemsOf(change->ID);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, items[0].Type);
    EXPECT_EQ(id, items[0].FileID);
    // The merge base is what revision 2 holds; the new content is revision 1's.
    EXPECT_EQ("second\n", Merge(change->ID, 1, true));
    EXPECT_EQ("first\n", Merge(change->ID, 1, false));
    // The rollback only records the pending merge; the file on disk keeps the text of revision 2.
    EXPECT_EQ("second\n", Content(L"a.txt"));
}

TEST_P(CRollbackTest, AChangesetIsUndoneInFolderFileFolderOrder)
{
    const unsigned int edited = EditedFile(L"a.txt", "first\n", "second\n");
    const unsigned int added = File(L"b.txt", "added\n");
    SeedOrigin(added, L"b.txt");
    // The seeded order is deliberately not the order of the undo. Type 4 comes back as 2 and moves
    // to the front, 0 becomes 3, 1 stays 1, and 2 becomes 4 and moves to the end.
    SeedChange(L"local/5", {
                               {2, 50, L"newdir", nullptr, 0, 0},
                               {0, added, L"b.txt", nullptr, 0, 0},
                               {4, 60, L"olddir", nullptr, 0, 0},
                               {1, edited, L"a.txt", L"moved.txt", 1, 2},
                           });
    TChangeProxyRef proxy = Quiet();
    // An unknown changeset name returns 1 and leaves the proxy usable for the real rollback that
    // follows.
    EXPECT_EQ(1u, proxy->RollbackChange(L"local/none", 0));
    EXPECT_EQ(0u, proxy->RollbackChange(L"local/5", 0));
    EXPECT_EQ(0, proxy->Commit());

    const VDB::TChangeRecord* change = ChangeNamed(L"Rollback 'local/5'");
    ASSERT_TRUE(change);
    EXPECT_EQ(VCM::CString(L"Rollback: work"), change->Description);
    EXPECT_TRUE(change->IsMergeChange());
    const auto items = ItemsOf(change->ID);
    struct
    {
        unsigned short m_nType;
        unsigned int m_nFileID;
    } expected[] = {{2, 60}, {3, added}, {1, edited}, {4, 50}};
    ASSERT_EQ(4u, items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].m_nType, items[i].Type);
        EXPECT_EQ(expected[i].m_nFileID, items[i].FileID);
    }
    // The rename is undone with the content.
    EXPECT_EQ(WSPath(L"a.txt"), items[2].RenamePath);
    // Merge data is looked up by item number, which starts at 1, so the edited file at items[2] is
    // number 3 here although it was seeded as number 4.
    EXPECT_EQ("second\n", Merge(change->ID, 3, true));
    EXPECT_EQ("first\n", Merge(change->ID, 3, false));
    EXPECT_EQ(5u, change->NextItem);
}

TEST_P(CRollbackTest, OneFileOfAChangesetTouchesOnlyItsItems)
{
    const unsigned int edited = EditedFile(L"a.txt", "first\n", "second\n");
    SeedChange(L"local/6", {
                               {2, 50, L"newdir", nullptr, 0, 0},
                               {1, edited, L"a.txt", nullptr, 1, 2},
                           });
    TChangeProxyRef proxy = Quiet();
    // A file ID as second argument limits the undo to that file's items, while 0 takes the whole
    // changeset. The folder item seeded first is therefore left out.
    EXPECT_EQ(0u, proxy->RollbackChange(L"local/6", edited));
    EXPECT_EQ(0, proxy->Commit());
    const VDB::TChangeRecord* change = ChangeNamed(L"Rollback 'local/6'");
    ASSERT_TRUE(change);
    const auto items = ItemsOf(change->ID);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, items[0].Type);
    EXPECT_EQ(0, items[0].RenamePath.GetItemCount());
}

TEST_P(CRollbackTest, AContentThatDoesNotMatchItsDigestFailsTheRollback)
{
    // Revision 1's digest no longer names its content: the undo can't be trusted.
    const unsigned int edited = EditedFile(L"a.txt", "first\n", "second\n");
    // Revision 1 is the content the undo has to bring back, so both ways of undoing revision 2
    // have to read it.
    SpoilDigest(edited, 1);
    SeedChange(L"local/7", {{1, edited, L"a.txt", nullptr, 1, 2}});
    m_bCheckIntegrity = false;
    struct
    {
        bool m_bWholeChange;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_bWholeChange);
        const size_t before = ChangeCount();
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"a.txt");
        // Clears the messages of the previous case, which would otherwise satisfy the check for
        // E0738 in this one.
        ForgetShown();
        EXPECT_EQ(1u, c.m_bWholeChange ? proxy->RollbackChange(L"local/7", 0)
                                       : proxy->RollbackFileRevision(edited, path, 2));
        EXPECT_TRUE(WasShown(L"E0738"));
        // The proxy is dropped without a commit, so the count shows what a failed rollback leaves
        // in the table.
        proxy = TChangeProxyRef();
        EXPECT_EQ(before, ChangeCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CRollbackTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
