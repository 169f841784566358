// Deleting and reverting whole folders on a real workspace, both engines: the items recorded,
// and the disk after commit, where files that were not asked to go keep their folders.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Every test starts from the same small tree: a.txt in sub, b.txt in sub/deep, and beside b.txt a
// file the records do not know. Deletes and reverts of sub are then judged by the change items, by
// the root's folder listing and by what is left on disk.
class CFolderDeleteTest : public CChangeOpsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the tree hangs from its root folder, and each folder
        // is made before what lies in it, since its id is passed on.
        CChangeOpsFixture::SetUp();
        m_nSub = Folder(m_nRoot, L"sub", L"sub");
        m_nDeep = Folder(m_nSub, L"sub/deep", L"deep");
        m_nA = FileAt(m_nSub, L"sub/a.txt", L"a.txt", "a\n");
        m_nB = FileAt(m_nDeep, L"sub/deep/b.txt", L"b.txt", "b\n");
        // The user's own file, never controlled.
        m_tRoots.WriteFile("ws/sub/deep/mine.txt", "mine\n");
    }
    unsigned int DeleteSub(bool fromDisk, bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"sub");
        const unsigned int result = proxy->DeleteFolder(path, VCM::CString(), fromDisk);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // An empty name becomes an empty path, which RevertFolder takes as the whole workspace.
    unsigned int RevertSub(const wchar_t* name, bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = name[0] ? WSPath(name) : VCM::CFilePath();
        const unsigned int result = proxy->RevertFolder(path, true, false);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // Reads the root's own listing and also checks the id, so another folder named sub would not
    // count.
    bool SubListed()
    {
        for (auto& folder : Rows<VDB::TUserFolderRecord>(DB().GetUserFolderTable()))
            if (folder.FolderID == m_nRoot)
            {
                unsigned int id = 0;
                return folder.SubFolders.FindItem(L"sub", id) && id == m_nSub;
            }
        return false;
    }
    // Sorted, so that a comparison does not depend on the order of the rows. The expected lists in
    // the tests must therefore be in ascending order of the type values.
    std::vector<unsigned short> ItemTypes()
    {
        std::vector<unsigned short> types;
        for (const auto& item : Items())
            types.push_back(item.Type);
        std::sort(types.begin(), types.end());
        return types;
    }

    unsigned int m_nSub = 0, m_nDeep = 0, m_nA = 0, m_nB = 0;
};

TEST_P(CFolderDeleteTest, DeletedFromDiskTheUsersOwnFileKeepsItsFolders)
{
    // Without a commit, neither the records nor the disk may change.
    EXPECT_EQ(0u, DeleteSub(true, false));
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(CTempDir::Exists(Disk(L"sub/a.txt")));

    EXPECT_EQ(0u, DeleteSub(true));
    // One item for each controlled thing: two files and the two folders, sub and deep.
    const std::vector<unsigned short> expected = {
        VRW::CHANGE_ITEM_FILE_DELETE, VRW::CHANGE_ITEM_FILE_DELETE, VRW::CHANGE_ITEM_FOLDER_DELETE,
        VRW::CHANGE_ITEM_FOLDER_DELETE};
    EXPECT_EQ(expected, ItemTypes());
    EXPECT_FALSE(CTempDir::Exists(Disk(L"sub/a.txt")));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"sub/deep/b.txt")));
    // Both folders are deleted in the records, but mine.txt keeps sub and sub/deep on disk.
    EXPECT_EQ("mine\n", CTempDir::ReadFile(Disk(L"sub/deep/mine.txt")));
    ExpectIntegrityClean(DB());
}

TEST_P(CFolderDeleteTest, KeptOnDiskEveryFileStays)
{
    EXPECT_EQ(0u, DeleteSub(false));
    // The same four items as for a delete from disk; only the disk is treated differently.
    EXPECT_EQ(4u, Items().size());
    EXPECT_EQ("a\n", Content(L"sub/a.txt"));
    EXPECT_EQ("b\n", Content(L"sub/deep/b.txt"));
    EXPECT_EQ("mine\n", CTempDir::ReadFile(Disk(L"sub/deep/mine.txt")));
}

// One checked-out file deep in the tree stops the whole delete, including that of sub/a.txt, which
// nobody had checked out.
TEST_P(CFolderDeleteTest, ACheckedOutFileRefusesTheDelete)
{
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"sub/deep/b.txt");
        ASSERT_EQ(
            0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(1u, DeleteSub(true));
    EXPECT_TRUE(WasShown(L"E0325"));
    EXPECT_TRUE(WasShown(L"E0323"));
    // This is the edit item of the check-out; the refused delete added none.
    EXPECT_EQ(1u, Items().size());
    EXPECT_TRUE(CTempDir::Exists(Disk(L"sub/a.txt")));
}

TEST_P(CFolderDeleteTest, RejectedFolderDeleteIsRecordedAgain)
{
    ASSERT_EQ(0u, DeleteSub(false));
    // The changeset went to the server and came back rejected: its items are gone.
    {
        TChangeProxyRef proxy = Quiet();
        TChangeItemProxyRef items = proxy->GetChangeItemProxy();
        for (const auto& item : Items())
            items->DeleteItem(item);
        items = TChangeItemProxyRef();
        ASSERT_EQ(0, proxy->Commit());
    }
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath path = WSPath(L"sub");
    // The folder is already deleted in the records, so this only puts its item back. A path that
    // was never a deleted folder gives 1.
    EXPECT_EQ(0u, proxy->ReDeleteFolder(path, VCM::CString()));
    VCM::CFilePath other = WSPath(L"other");
    EXPECT_EQ(1u, proxy->ReDeleteFolder(other, VCM::CString()));
    ASSERT_EQ(0, proxy->Commit());
    // Just the item for sub comes back, not those for its files or for sub/deep.
    ASSERT_EQ(1u, Items().size());
    EXPECT_EQ(VRW::CHANGE_ITEM_FOLDER_DELETE, Items()[0].Type);
    EXPECT_EQ(m_nSub, Items()[0].FileID);
}

// Both passes use the same tree, so the first revert has to restore it fully or the second
// DeleteSub would fail.
TEST_P(CFolderDeleteTest, RevertingTheDeletedFolderOrTheRootBringsEverythingBack)
{
    for (const wchar_t* reverted : {L"sub", L""})
    {
        SCOPED_TRACE(reverted[0] ? "folder" : "root");
        ASSERT_EQ(0u, DeleteSub(true));
        ASSERT_FALSE(CTempDir::Exists(Disk(L"sub/a.txt")));
        EXPECT_EQ(0u, RevertSub(reverted));
        EXPECT_TRUE(Items().empty());
        EXPECT_TRUE(SubListed());
        EXPECT_EQ("a\n", Content(L"sub/a.txt"));
        EXPECT_EQ("b\n", Content(L"sub/deep/b.txt"));
        EXPECT_EQ("mine\n", CTempDir::ReadFile(Disk(L"sub/deep/mine.txt")));
        ExpectIntegrityClean(DB());
    }
}

// The delete recorded four items. Reverting b.txt takes away its own and those of sub and
// sub/deep, since the file needs both folders, and leaves the one for a.txt.
TEST_P(CFolderDeleteTest, RevertingAFileUnderADeletedFolderBringsTheFoldersBackFirst)
{
    ASSERT_EQ(0u, DeleteSub(false));
    {
        TChangeProxyRef proxy = Quiet();
        ASSERT_EQ(0u, proxy->RevertFile(WSPath(L"sub/deep/b.txt"), 0, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_TRUE(SubListed());
    // Only a.txt stays deleted.
    const std::vector<unsigned short> expected = {VRW::CHANGE_ITEM_FILE_DELETE};
    EXPECT_EQ(expected, ItemTypes());
    ASSERT_TRUE(ItemOf(m_nA));
    EXPECT_EQ("b\n", Content(L"sub/deep/b.txt"));
    ExpectIntegrityClean(DB());
}

TEST_P(CFolderDeleteTest, RevertRefusals)
{
    // This name would lie directly under the root; the next path already lacks its parent folders,
    // which gives another message.
    EXPECT_EQ(1u, RevertSub(L"nowhere"));
    EXPECT_TRUE(WasShown(L"E0462"));
    EXPECT_EQ(1u, RevertSub(L"no/such/folder"));
    EXPECT_TRUE(WasShown(L"E0466"));
    // A folder without pending changes has nothing to undo.
    EXPECT_EQ(0u, RevertSub(L"sub"));
    EXPECT_TRUE(Items().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CFolderDeleteTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
