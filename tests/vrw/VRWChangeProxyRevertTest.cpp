// Undoing pending file changes on a real workspace, both engines: adds, deletes, unchanged and
// changed check-outs, and what the disk holds before and after commit.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"
#include "common/TestUnwritableFolder.h"

#include <dirent.h>

#include <cstring>
#include <set>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Each test first makes a pending change, whether an add, a delete or a check-out, then undoes it
// with RevertFile and compares records, locks and disk with the state before. Restored content
// reaches the user's file only at commit, so several tests look at the disk both before and after
// it.
class CRevertTest : public CChangeOpsFixture
{
protected:
    void Edit(const wchar_t* name) { CheckOut(name); }
    // With commit false the proxy is dropped after the revert, which shows what an uncommitted
    // revert leaves behind. The deleteAdded flag matters for a pending add, where it decides
    // whether the user's file goes too.
    unsigned int Revert(const wchar_t* name, bool deleteAdded, bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        const unsigned int result = proxy->RevertFile(WSPath(name), 0, deleteAdded);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
};

TEST_P(CRevertTest, AnAddLeavesNoTraceAndKeepsOrDeletesTheFile)
{
    // The record vanishes in both passes; only the file differs: kept.txt stays and is writable,
    // gone.txt is removed.
    for (const bool deleteAdded : {false, true})
    {
        SCOPED_TRACE(deleteAdded);
        const wchar_t* name = deleteAdded ? L"gone.txt" : L"kept.txt";
        const unsigned int id = Added(name);
        EXPECT_EQ(0u, Revert(name, deleteAdded));
        EXPECT_FALSE(ItemOf(id));
        EXPECT_FALSE(Listed(name));
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            EXPECT_NE(id, file.ID);
        EXPECT_EQ(!deleteAdded, CTempDir::Exists(Disk(name)));
        if (!deleteAdded)
        {
            EXPECT_EQ("mine", Content(name));
            EXPECT_TRUE(Writable(name));
        }
    }
    ExpectIntegrityClean(DB());
}

// A link whose add is reverted stays as the link; the file it names keeps its mode.
TEST_P(CRevertTest, ARevertedAddOfALinkKeepsWhatItNamesUnchanged)
{
    m_tRoots.WriteFile("ws/inner.txt", "inner\n");
    ::chmod(Disk(L"inner.txt").c_str(), 0444);
    // The add is recorded for a plain file, which is then replaced by a link to the read-only
    // inner.txt.
    const unsigned int id = Added(L"l.lnk");
    ::unlink(Disk(L"l.lnk").c_str());
    ASSERT_EQ(0, ::symlink("inner.txt", Disk(L"l.lnk").c_str()));
    EXPECT_EQ(0u, Revert(L"l.lnk", false));
    EXPECT_FALSE(ItemOf(id));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report inner.txt.
    ASSERT_EQ(0, ::lstat(Disk(L"l.lnk").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A reverted add leaves its file writable, and chmod follows links, so a mode change made
    // through l.lnk would show up here.
    EXPECT_FALSE(Writable(L"inner.txt"));
}

TEST_P(CRevertTest, AnUnchangedCheckOutIsGivenBack)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    Edit(L"a.txt");
    ASSERT_TRUE(Writable(L"a.txt"));
    EXPECT_EQ(0u, Revert(L"a.txt", false));
    EXPECT_FALSE(ItemOf(id));
    // Compared as a whole, because -1 has every bit set and would seem to hold any flag it was
    // masked with.
    EXPECT_EQ(-1, MyFlags(id));
    EXPECT_EQ("synced\n", Content(L"a.txt"));
    EXPECT_FALSE(Writable(L"a.txt"));
    VDB::TFileRevRecord rev;
    // Nothing was changed, so no local revision is made for the check-out.
    EXPECT_FALSE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
}

// Three local revisions result: 1 is the synced content, 2 keeps the user's edit and 3 holds the
// synced content again, so the edit can still be rebuilt after the file is restored.
TEST_P(CRevertTest, AChangedCheckOutKeepsTheUsersContentAsARevisionAndRestoresTheServers)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    Edit(L"a.txt");
    Rewrite(L"a.txt", "my edit\n", kSyncTime + 60);

    // Until the commit the user's file stays as it is.
    EXPECT_EQ(0u, Revert(L"a.txt", false, false));
    EXPECT_EQ("my edit\n", Content(L"a.txt"));
    ASSERT_TRUE(ItemOf(id));
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, ItemOf(id)->Type);

    EXPECT_EQ(0u, Revert(L"a.txt", false));
    EXPECT_EQ("synced\n", Content(L"a.txt"));
    EXPECT_FALSE(Writable(L"a.txt"));
    EXPECT_FALSE(ItemOf(id));
    EXPECT_EQ(-1, MyFlags(id));
    EXPECT_EQ("my edit\n", Rebuilt(id, 2));
    EXPECT_EQ("synced\n", Rebuilt(id, 3));
    VDB::TFileRevRecord restored;
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 3, restored));
    // Revision 3 names parent revision 1 as the one it integrates.
    EXPECT_EQ(1u, restored.GetIntegRevision());
    EXPECT_TRUE(WasShown(L"I0020"));
    ExpectIntegrityClean(DB());
}

TEST_P(CRevertTest, TheSubmittedItemOfTheServerRevisionNamesTheNewLocalHead)
{
    // Restoring a changed check-out and bringing back a delete: the server's item that made
    // the revision integrated last is linked to the local head the revert leaves.
    const unsigned int edited = File(L"a.txt", "synced\n");
    const unsigned int deleted = File(L"b.txt", "synced\n");
    {
        // Seeds a submitted change on the parent stream with one item for each file, as if the
        // server's revision 1 of both had come from it. The change is added before its items
        // because they take its ID.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.RefNo = 1;
        change.ChangeID = L"submitted";
        change.StreamID = VRW::WS_STREAM_PARENT;
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        // Item 1 belongs to a.txt and item 2 to b.txt; the checks below look the items up by these
        // numbers.
        unsigned int number = 0;
        for (const unsigned int file : {edited, deleted})
        {
            VDB::TChangeItemRecord item;
            item.ChangeID = change.ID;
            item.Item = ++number;
            item.Type = VRW::CHANGE_ITEM_FILE_EDIT;
            item.FolderID = m_nRoot;
            item.FileID = file;
            item.Path = WSPath(file == edited ? L"a.txt" : L"b.txt");
            item.SetNewRevision(1);
            item.SetLocalNewRevision(1);
            items.Add(&item);
            VDB::TFileRevRecord rev;
            rev.ID = file;
            rev.StreamID = VRW::WS_STREAM_PARENT;
            rev.Revision = 1;
            // Reads the whole row by file, stream and revision first, so that the update changes
            // nothing but ChangeItem.
            ASSERT_TRUE(revs.GetEqual(&rev, true));
            rev.ChangeItem = number;
            revs.Update(&rev);
        }
        // The iterators work inside the transaction, so they are closed before it commits.
        changes.Close();
        items.Close();
        revs.Close();
        txn.Commit();
    }
    // Gives the local revision the item is linked to, or 0 if no item has that number.
    auto linked = [this](unsigned int item)
    {
        for (const auto& row : Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable()))
            if (row.Item == item)
                return Prop(row, 4);
        return 0u;
    };

    Edit(L"a.txt");
    Rewrite(L"a.txt", "my edit\n", kSyncTime + 60);
    ASSERT_EQ(0u, Revert(L"a.txt", false));
    EXPECT_EQ("synced\n", Rebuilt(edited, 3));
    // The edit was kept as revision 2, so the restored content, and with it the link, is at 3.
    EXPECT_EQ(3u, linked(1));

    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"b.txt");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(0u, Revert(L"b.txt", false));
    unsigned int head = 0;
    for (const auto& rev : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
        if (rev.ID == deleted && rev.StreamID == VRW::WS_STREAM_LOCAL)
            head = std::max(head, rev.Revision);
    // linked() also falls back to 0, so without this check a missing revision and a missing item
    // would pass as equal.
    EXPECT_NE(0u, head);
    EXPECT_EQ(head, linked(2));
    ExpectIntegrityClean(DB());
}

// With the path free, the synced content comes back. With a new file there, only the record and
// listing return and the new file's content stays.
TEST_P(CRevertTest, ADeleteBringsTheFileBackAndNeverOverwritesANewOne)
{
    for (const bool occupied : {false, true})
    {
        SCOPED_TRACE(occupied);
        const wchar_t* name = occupied ? L"b.txt" : L"a.txt";
        const unsigned int id = File(name, "synced\n");
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(name);
            ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
            ASSERT_EQ(0, proxy->Commit());
        }
        ASSERT_FALSE(CTempDir::Exists(Disk(name)));
        if (occupied)
            m_tRoots.WriteFile("ws/" + Narrow(name), "new at the path\n");

        EXPECT_EQ(0u, Revert(name, false, false));
        // The uncommitted revert has put nothing on disk, so a file is there only if the test
        // wrote one.
        EXPECT_EQ(occupied, CTempDir::Exists(Disk(name)));
        ASSERT_TRUE(ItemOf(id));

        EXPECT_EQ(0u, Revert(name, false));
        EXPECT_FALSE(ItemOf(id));
        EXPECT_TRUE(Listed(name));
        EXPECT_EQ(occupied ? "new at the path\n" : "synced\n", Content(name));
        if (!occupied)
        {
            EXPECT_FALSE(Writable(name));
        }
    }
    ExpectIntegrityClean(DB());
}

// The content a revert restores waits for the commit in the database folder, never among the
// user's files, so that a process killed before its commit leaves no copy beside the file.
TEST_P(CRevertTest, RestoredContentWaitsForTheCommitInTheDatabaseFolder)
{
    // Lists one folder without going into its subfolders. A folder that cannot be opened gives an
    // empty set, just like an empty one.
    const auto names = [](const std::string& folder)
    {
        std::set<std::string> found;
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    found.insert(entry->d_name);
            ::closedir(dir);
        }
        return found;
    };
    File(L"edited.txt", "synced\n");
    File(L"deleted.txt", "deleted\n");
    Edit(L"edited.txt");
    Rewrite(L"edited.txt", "my edit\n", kSyncTime + 60);
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"deleted.txt");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    // Taken after the edit and the delete, so that any difference later comes from the reverts
    // alone.
    const std::set<std::string> before = names(RootText());
    {
        TChangeProxyRef proxy = Quiet();
        for (const wchar_t* name : {L"edited.txt", L"deleted.txt"})
            ASSERT_EQ(0u, proxy->RevertFile(WSPath(name), 0, false)) << Narrow(name);
        EXPECT_EQ(before, names(RootText()));
        // One waiting file for each revert: the content of the changed check-out and that of the
        // deleted file.
        EXPECT_EQ(2u, names(RootText() + "/.tarnix/edits").size());
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ("synced\n", Content(L"edited.txt"));
    EXPECT_EQ("deleted\n", Content(L"deleted.txt"));
    // The commit must use up the waiting files, leaving no copies behind.
    EXPECT_TRUE(names(RootText() + "/.tarnix/edits").empty());
    ExpectIntegrityClean(DB());
}

// The commit renames restored content into the file's folder: a folder that refuses new names
// keeps the change, said so, before anything is committed: the record and the disk agree.
TEST_P(CRevertTest, AFolderThatRefusesNewNamesKeepsTheChangeBeforeTheCommit)
{
    File(L"edited.txt", "synced\n");
    Edit(L"edited.txt");
    Rewrite(L"edited.txt", "my edit\n", kSyncTime + 60);
    CUnwritableFolder unwritable(RootText());
    // Where the folder still takes new names the revert would simply succeed, so the test is
    // skipped instead of failing.
    if (!unwritable.Holds())
    {
        unwritable.Release();
        GTEST_SKIP() << "the workspace folder cannot be made unwritable here";
    }
    // Both the revert and the commit report 0 here, so the kept change shows only in the message
    // and in the file's content.
    EXPECT_EQ(0u, Revert(L"edited.txt", false));
    EXPECT_TRUE(WasShown(L"E0410"));
    unwritable.Release();
    EXPECT_EQ("my edit\n", Content(L"edited.txt"));
    // Still checked out: a second revert, with the folder writable, restores the file.
    EXPECT_EQ(0u, Revert(L"edited.txt", false));
    EXPECT_EQ("synced\n", Content(L"edited.txt"));
}

// Nothing pending is no error: the result is 0 with a notice. An unknown file and a path whose
// folder is unknown both give 1, with different messages.
TEST_P(CRevertTest, NothingToRevertAndRefusals)
{
    File(L"a.txt", "synced\n");
    EXPECT_EQ(0u, Revert(L"a.txt", false));
    EXPECT_TRUE(WasShown(L"I0041"));
    EXPECT_EQ(1u, Revert(L"none.txt", false));
    EXPECT_TRUE(WasShown(L"E0457"));
    EXPECT_EQ(1u, Revert(L"no/such/folder.txt", false));
    EXPECT_TRUE(WasShown(L"E0454"));
}

// A caller may have sending and queueing switched on; after the revert both must be as the caller
// left them.
TEST_P(CRevertTest, SendingFlagsComeBackAfterARevert)
{
    File(L"a.txt", "synced\n");
    Edit(L"a.txt");
    Rewrite(L"a.txt", "my edit\n", kSyncTime + 60);
    TChangeProxyRef proxy = Quiet();
    proxy->SetSendChanges(true);
    TChangeItemProxyRef items = proxy->GetChangeItemProxy();
    items->SetQueueActions(true);
    EXPECT_EQ(0u, proxy->RevertFile(WSPath(L"a.txt"), 0, false));
    EXPECT_TRUE(proxy->GetSendChanges());
    EXPECT_TRUE(items->GetQueueActions());
    // Both are switched off again by hand, so that the commit runs with neither set.
    items->SetQueueActions(false);
    proxy->SetSendChanges(false);
    items = TChangeItemProxyRef();
    EXPECT_EQ(0, proxy->Commit());
}

INSTANTIATE_TEST_SUITE_P(Engines, CRevertTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
