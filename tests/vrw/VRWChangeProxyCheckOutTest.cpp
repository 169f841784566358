// Checking files out and undoing check-outs on a real workspace, both engines: the change
// item, the lock flags, the listing and the disk file after commit and after abort.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

#include "vcm/VCMIntegration.h"
#include "vdb/VDBWSFileTables.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Edit and Undo hand back the proxy's own result code, so a test can check refusals as well as
// successes. Each call works through a proxy of its own, so a later step in a test builds on what
// earlier calls committed, not on state left pending in a shared proxy.
class CCheckOutTest : public CChangeOpsFixture
{
protected:
    // Commits only when asked and when EditFile gave 0, so a refused check-out is never committed
    // here. With commit false the local proxy goes out of scope uncommitted, which is how the
    // tests play an abandoned check-out.
    unsigned int Edit(const wchar_t* name, unsigned int options = 0, bool reAdd = false,
                      bool commit = true, const VCM::TIntegrations* integs = nullptr)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result = proxy->EditFile(path, options, integs, VCM::CString(), reAdd);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // Follows the same commit rule as Edit. The report flag goes straight to UndoFileCheckout;
    // UndoOfAnUnchangedFile sets it and expects a message for a file that had no edits.
    unsigned int Undo(const wchar_t* name, bool report = false, bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result = proxy->UndoFileCheckout(path, report);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
};

TEST_P(CCheckOutTest, CheckOutRecordsTheEditAndMakesTheFileWriteableAtCommit)
{
    // The recorded revision is 7 with the top bit set as well. The item made below must hold 7, so
    // the check-out has to strip that bit: 0x80000007 becomes 7.
    const unsigned int id = File(L"a.txt", "one\n", L"text/plain", 0x80000007);
    ASSERT_FALSE(Writable(L"a.txt"));

    // Abandoned: nothing stays, in the database or on disk.
    EXPECT_EQ(0u, Edit(L"a.txt", CChangeProxy::EDIT_NO_LOCK, false, false));
    EXPECT_TRUE(Items().empty());
    // The tests expect -1, not 0, when this client has no lock entry. Since -1 has every bit set,
    // absence must be checked by comparing the whole value and not by masking out one flag.
    EXPECT_EQ(-1, MyFlags(id));
    EXPECT_FALSE(Writable(L"a.txt"));

    EXPECT_EQ(0u, Edit(L"a.txt", CChangeProxy::EDIT_NO_LOCK));
    const VDB::TChangeItemRecord* item = ItemOf(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, item->Type);
    EXPECT_EQ(0u, item->Options);
    EXPECT_EQ(m_nRoot, item->FolderID);
    EXPECT_EQ(7u, Prop(*item, 3)); // the recorded revision without its download mark
    EXPECT_EQ(L"/a.txt", item->Path.GeneratePath());
    EXPECT_TRUE(item->MIMEType.empty());
    // An exact comparison, so it also proves that LOCK_EXCLUSIVE is absent, as EDIT_NO_LOCK asked.
    EXPECT_EQ(VRW::LOCK_CHECKED_OUT | VRW::LOCK_BEING_CHANGED, MyFlags(id));
    EXPECT_TRUE(Writable(L"a.txt"));
    EXPECT_EQ("one\n", Content(L"a.txt"));

    // A second check-out changes nothing; with re-add the item is numbered afresh.
    EXPECT_EQ(5u, Edit(L"a.txt"));
    // The number is saved before the re-add, because afterwards ItemOf finds the new item and the
    // old number is gone.
    const unsigned int first = ItemOf(id)->Item;
    EXPECT_EQ(0u, Edit(L"a.txt", CChangeProxy::EDIT_NO_LOCK, true));
    ASSERT_TRUE(ItemOf(id));
    EXPECT_GT(ItemOf(id)->Item, first);
    // The re-added item replaces the earlier one; a count of 2 would mean both were kept for the
    // same file.
    EXPECT_EQ(1u, Items().size());
    EXPECT_EQ(VRW::LOCK_CHECKED_OUT | VRW::LOCK_BEING_CHANGED, MyFlags(id));
}

TEST_P(CCheckOutTest, HeadRevisionDataIsMadeFromTheDiskCopyWhenAsked)
{
    // A revision the workspace holds no content of (a sync that only listed it).
    CWorkspaceBuilder builder(DB());
    // The revision is added through the builder and the disk file written separately, so that the
    // two can be set up apart from each other.
    const unsigned int id =
        builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, L"d.bin", L"application/octet-stream");
    m_tRoots.WriteFile("ws/d.bin", "disk copy");
    // The disk time and the listed time are both kSyncTime, so they agree when the check-out looks
    // at the file.
    SetTime(L"d.bin", kSyncTime);
    builder.AddUserFile(m_nRoot, L"d.bin", id, 1, 0, kSyncTime);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        // File, stream and revision together pick the record that GetEqual looks up, so all three
        // are set before the call.
        rev.ID = id;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // The record starts with 0x20 and without 0x02; the check-out is expected to swap the two.
        rev.Options = 0x20;
        // The digest covers the 9 characters of "disk copy" without the terminating zero, so it
        // matches the bytes written to disk.
        SHA1(reinterpret_cast<const unsigned char*>("disk copy"), 9, rev.RevHash);
        revs.Update(&rev);
        // The iterator works within the transaction, so it is closed before the commit.
        revs.Close();
        txn.Commit();
    }
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"d.bin");
        ASSERT_EQ(0u, proxy->EditFile(path,
                                      CChangeProxy::EDIT_NO_LOCK | CChangeProxy::EDIT_HEAD_REV_DATA,
                                      nullptr, VCM::CString(), false));
        EXPECT_EQ(1, proxy->GetHeadRevDataCount());
        ASSERT_EQ(0, proxy->Commit());
    }
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(DB().GetFileRevRec(VRW::WS_STREAM_PARENT, id, 1, rev));
    // The mask looks at both bits at once: 0x02 must be set and 0x20 cleared. An untouched record
    // would give 0x20, and one that only gained the new bit 0x22; both fail.
    EXPECT_EQ(0x02u, rev.Options & 0x22u);
    ASSERT_TRUE(ItemOf(id));
}

TEST_P(CCheckOutTest, FilesNotUnderControl)
{
    File(L"a.txt", "x");
    // An unlisted file in a known folder and a file in an unknown folder both give 3. Only the
    // E0283 message tells them apart.
    EXPECT_EQ(3u, Edit(L"b.txt"));
    EXPECT_FALSE(WasShown(L"E0283"));
    EXPECT_EQ(3u, Edit(L"nofolder/b.txt"));
    EXPECT_TRUE(WasShown(L"E0283"));
    EXPECT_TRUE(Items().empty());
}

TEST_P(CCheckOutTest, LockDecision)
{
    struct TCase
    {
        const wchar_t* name;
        const wchar_t* type;
        unsigned int options;
        // Whether the committed check-out must carry LOCK_EXCLUSIVE. The rows show that EDIT_LOCK
        // wins when both options are given, and that EDIT_NO_LOCK alone prevents the lock even for
        // the text/x-locked type.
        bool locked;
    };
    // The offline repository view's access word has 0x400 clear: a lock by default.
    const TCase cases[] = {
        {L"default.txt", L"text/plain", 0, true},
        {L"lock.txt", L"text/plain", CChangeProxy::EDIT_LOCK, true},
        {L"both.txt", L"text/plain", CChangeProxy::EDIT_LOCK | CChangeProxy::EDIT_NO_LOCK, true},
        {L"none.txt", L"text/plain", CChangeProxy::EDIT_NO_LOCK, false},
        {L"none.lck", L"text/x-locked", CChangeProxy::EDIT_NO_LOCK, false},
        {L"auto.lck", L"text/x-locked", 0, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.name));
        const unsigned int id = File(c.name, "x", c.type);
        EXPECT_EQ(0u, Edit(c.name, c.options));
        // The masked flag is turned into a bool first, so the comparison doesn't depend on the
        // flag's numeric value.
        EXPECT_EQ(c.locked, (MyFlags(id) & VRW::LOCK_EXCLUSIVE) != 0);
    }
}

// Checking out a file that already has an add or a delete item: the add item stays an add and only
// gains the checked-out flag, while the delete item makes the check-out fail.
TEST_P(CCheckOutTest, ItemsOfOtherKinds)
{
    const unsigned int added = File(L"added.txt", "x");
    const unsigned int deleted = File(L"deleted.txt", "x");
    {
        TChangeProxyRef proxy = Quiet();
        VDB::TChangeRecord change;
        TChangeItemProxyRef items = proxy->GetChangeItemProxy();
        // The change filled in here supplies the ID that both AddItem calls need, so it has to
        // come first.
        ASSERT_TRUE(items->GetChange(VCM::CString(), change, false, true));
        VDB::TChangeItemRecord add;
        add.Type = VRW::CHANGE_ITEM_FILE_ADD;
        add.FileID = added;
        add.FolderID = m_nRoot;
        add.Path = WSPath(L"added.txt");
        ASSERT_EQ(0u, items->AddItem(change.ID, add));
        // Copying the add item carries over its folder; type, file and path are then replaced for
        // the deleted file.
        VDB::TChangeItemRecord del = add;
        del.Type = VRW::CHANGE_ITEM_FILE_DELETE;
        del.FileID = deleted;
        del.Path = WSPath(L"deleted.txt");
        ASSERT_EQ(0u, items->AddItem(change.ID, del));
        items = TChangeItemProxyRef();
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(0u, Edit(L"added.txt"));
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_ADD, ItemOf(added)->Type);
    EXPECT_NE(0, MyFlags(added) & VRW::LOCK_CHECKED_OUT);
    EXPECT_EQ(1u, Edit(L"deleted.txt"));
    EXPECT_TRUE(WasShown(L"E0430"));
    // This also requires a lock entry to exist for the deleted file, because -1 would have the bit
    // set and fail.
    EXPECT_EQ(0, MyFlags(deleted) & VRW::LOCK_CHECKED_OUT);
}

TEST_P(CCheckOutTest, RefusalsWriteNothing)
{
    // The pending review is written straight into the file table and committed before the
    // check-out, so the new proxy in Edit finds it there.
    const unsigned int review = File(L"review.txt", "x");
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = review;
        ASSERT_TRUE(files.GetEqual(&file, true));
        file.SetPendingReview(true, &m_oMe);
        files.Update(&file);
        files.Close();
        txn.Commit();
    }
    EXPECT_EQ(12u, Edit(L"review.txt"));
    EXPECT_TRUE(WasShown(L"W0173"));

    // Another client of this workspace is changing the file: the change-item proxy refuses
    // the item, and the file is not made writeable.
    const unsigned int busy = File(L"busy.txt", "x");
    // The other client is paired with this workspace's own identity, which makes the lock a
    // conflict inside the same workspace.
    SeedLock(busy, m_oOther, DB().GetWorkspaceIdentity(), VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(1u, Edit(L"busy.txt", CChangeProxy::EDIT_NO_LOCK));
    {
        // Edit skips the commit after a refusal, so the attempt is repeated by hand and committed
        // anyway. Had the refused edit left anything pending, this commit would write it and the
        // checks below would fail.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"busy.txt");
        EXPECT_EQ(
            1u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_FALSE(Writable(L"busy.txt"));
    EXPECT_EQ(-1, MyFlags(busy));
    // Covers both refused files, since neither may leave a change item behind.
    EXPECT_TRUE(Items().empty());
}

// A link has no mode of its own: its check-out records the edit and commits, while what it
// names, inside the root or out of it, keeps its mode; the link stays a link.
TEST_P(CCheckOutTest, ALinkIsCheckedOutAsItselfWhereverItPoints)
{
    AddTypes({{L"inode/symlink", L"su", L"*.lnk"}});
    m_tRoots.WriteFile("ws/inner.txt", "inner\n");
    m_tRoots.WriteFile("outside.txt", "outside\n");
    ::chmod(Disk(L"inner.txt").c_str(), 0444);
    ::chmod(m_tRoots.Sub("outside.txt").c_str(), 0444);
    const struct
    {
        const wchar_t* m_pName;
        std::string m_strTarget;
        std::string m_strReached; // the file the link reaches; empty when it dangles
    } cases[] = {
        {L"in.lnk", "inner.txt", Disk(L"inner.txt")},
        {L"out.lnk", m_tRoots.Sub("outside.txt"), m_tRoots.Sub("outside.txt")},
        {L"dangling.lnk", "missing.txt", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        // File first creates an ordinary file whose text is the link's target. It is then replaced
        // on disk by a real link to that target, so the stored revision matches the link.
        const unsigned int id = File(c.m_pName, c.m_strTarget, L"inode/symlink");
        ::unlink(Disk(c.m_pName).c_str());
        ASSERT_EQ(0, ::symlink(c.m_strTarget.c_str(), Disk(c.m_pName).c_str()));
        EXPECT_EQ(0u, Edit(c.m_pName, CChangeProxy::EDIT_NO_LOCK));
        ASSERT_TRUE(ItemOf(id));
        EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, ItemOf(id)->Type);
        struct stat st;
        // lstat examines the link itself, while the stat further down follows it to the file it
        // names.
        ASSERT_EQ(0, ::lstat(Disk(c.m_pName).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // The dangling link reaches nothing, so there is no mode to check; stat on it would fail.
        if (c.m_strReached.empty())
            continue;
        ASSERT_EQ(0, ::stat(c.m_strReached.c_str(), &st));
        // Masking with 0777 leaves the permission bits alone. Still 0444 means the check-out
        // didn't add write permission through the link.
        EXPECT_EQ(0444u, st.st_mode & 0777);
    }
    EXPECT_EQ("outside\n", CTempDir::ReadFile(m_tRoots.Sub("outside.txt")));
}

TEST_P(CCheckOutTest, IntegrationsAreMergedIntoTheItem)
{
    const unsigned int id = File(L"a.txt", "x");
    VCM::TIntegrations integs;
    integs.Add(VCM::TIntegration(9, 4, 3));
    EXPECT_EQ(0u, Edit(L"a.txt", 0, false, true, &integs));
    ASSERT_TRUE(ItemOf(id));
    // The single integration passed to EditFile must arrive in the new item's partial
    // integrations.
    EXPECT_EQ(1, ItemOf(id)->PartialIntegs.GetCount());
}

// The check stops after 25 files but the check-outs go on: the 26th still returns 0, yet adds
// neither a warning nor a count.
TEST_P(CCheckOutTest, DiskCheckWarnsOfEditsMadeBeforeTheCheckOutForTheFirst25)
{
    for (int n = 0; n < 26; ++n)
    {
        const std::wstring name = L"f" + std::to_wstring(n) + L".txt";
        File(name.c_str(), "synced");
        // Both content and time differ from the synced state before any check-out, so each of the
        // 26 files would earn a warning if it were checked.
        Rewrite(name.c_str(), "edited", kSyncTime + 100);
    }
    // One proxy serves all the files because the count is read from it at the end. The Edit helper
    // would start a new proxy, and a new count, for each file.
    TChangeProxyRef proxy = Quiet();
    for (int n = 0; n < 26; ++n)
    {
        const std::wstring name = L"f" + std::to_wstring(n) + L".txt";
        VCM::CFilePath path = WSPath(name.c_str());
        EXPECT_EQ(0u, proxy->EditFile(path, CChangeProxy::EDIT_CHECK_DISK, nullptr, VCM::CString(),
                                      false));
    }
    EXPECT_EQ(25, CountShown(L"W0220"));
    EXPECT_EQ(25, proxy->GetEditCheckCount());
}

TEST_P(CCheckOutTest, LocksOfFilesWithItems)
{
    const unsigned int id = File(L"a.txt", "x");
    {
        TChangeProxyRef proxy = Quiet();
        // A lock needs a change item to sit on. Before the check-out there is none, so the call
        // fails with 1 and shows two messages.
        EXPECT_EQ(1u, proxy->AddFileLock(id, L"a.txt", false));
        EXPECT_TRUE(WasShown(L"E0677"));
        EXPECT_TRUE(WasShown(L"E0286"));
    }
    // Checked out without a lock, so the LOCK_EXCLUSIVE found later can only come from
    // AddFileLock.
    EXPECT_EQ(0u, Edit(L"a.txt", CChangeProxy::EDIT_NO_LOCK));
    // Here the other client comes with its own workspace identity, unlike in RefusalsWriteNothing,
    // so the item itself is not refused.
    SeedLock(id, m_oOther, m_oOther, VRW::LOCK_BEING_CHANGED);
    {
        TChangeProxyRef proxy = Quiet();
        // With the last argument true, the other client's entry stops the lock with 6 and a
        // warning; with false the same proxy takes the lock and commits it. The first refusal does
        // not spoil the proxy.
        EXPECT_EQ(6u, proxy->AddFileLock(id, L"a.txt", true));
        EXPECT_TRUE(WasShown(L"W0189"));
        EXPECT_EQ(0u, proxy->AddFileLock(id, L"a.txt", false));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_NE(0, MyFlags(id) & VRW::LOCK_EXCLUSIVE);
    {
        // A new proxy, so the removal works on the lock as it was committed.
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->RemoveFileLock(id, L"a.txt"));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(0, MyFlags(id) & VRW::LOCK_EXCLUSIVE);
}

TEST_P(CCheckOutTest, UndoRestoresAnEditAtCommitOnly)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    ASSERT_EQ(0u, Edit(L"a.txt"));
    // An edit within the recorded second: the content decides, not the time.
    Rewrite(L"a.txt", "edited\n", kSyncTime);

    // The undo succeeds but isn't committed, so the edited text and the item must both survive;
    // the disk is restored only by Commit.
    EXPECT_EQ(0u, Undo(L"a.txt", false, false));
    EXPECT_EQ("edited\n", Content(L"a.txt"));
    EXPECT_TRUE(ItemOf(id));

    EXPECT_EQ(0u, Undo(L"a.txt"));
    EXPECT_TRUE(WasShown(L"I0019"));
    EXPECT_EQ("synced\n", Content(L"a.txt"));
    EXPECT_FALSE(Writable(L"a.txt"));
    EXPECT_FALSE(ItemOf(id));
    EXPECT_EQ(-1, MyFlags(id));
    // The listing is compared with the restored file's actual time rather than with kSyncTime, so
    // the test holds whatever time the restore gives the file, as long as the listing records the
    // same one.
    long listed = 0;
    ASSERT_TRUE(Listed(L"a.txt", nullptr, &listed));
    struct stat st = {};
    ASSERT_EQ(0, ::stat(Disk(L"a.txt").c_str(), &st));
    EXPECT_EQ(static_cast<long>(st.st_mtime), listed);
    ExpectIntegrityClean(DB());
}

TEST_P(CCheckOutTest, UndoOfAnUnchangedFile)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    ASSERT_EQ(0u, Edit(L"a.txt"));
    EXPECT_EQ(0u, Undo(L"a.txt", true));
    EXPECT_TRUE(WasShown(L"I0021"));
    EXPECT_EQ("synced\n", Content(L"a.txt"));
    EXPECT_FALSE(Writable(L"a.txt"));
    EXPECT_FALSE(ItemOf(id));

    // The first undo removed the item, so a second finds nothing to undo and gives 7. A file that
    // isn't listed at all gives 3, as it does for a check-out.
    EXPECT_EQ(7u, Undo(L"a.txt"));
    EXPECT_TRUE(WasShown(L"E0477"));
    EXPECT_EQ(3u, Undo(L"b.txt"));
}

TEST_P(CCheckOutTest, UndoOfARenamedFileThatWasNeverCheckedIn)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    ASSERT_EQ(0u, Edit(L"a.txt"));
    {
        TChangeProxyRef proxy = Quiet();
        VDB::TChangeItemRecord item;
        // The rename is put directly into the item's record; the file on disk keeps the name
        // a.txt.
        ASSERT_TRUE(proxy->GetChangeItemProxy()->GetItem(id, true, item, true));
        item.RenamePath = WSPath(L"b.txt");
        proxy->GetChangeItemProxy()->UpdateItem(item);
        ASSERT_EQ(0, proxy->Commit());
    }
    // The undo is refused with 1, so the helper doesn't commit and the renamed item stays in
    // place.
    EXPECT_EQ(1u, Undo(L"a.txt"));
    EXPECT_TRUE(WasShown(L"W0090"));
    EXPECT_TRUE(ItemOf(id));
}

// Runs every test of the class once per engine, so an expectation must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, CCheckOutTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
