// Recording file moves and renames on a real workspace, both engines: the item and listings
// after the move, the disk after commit, and refusals that record nothing.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// The tests move files or a folder through a change proxy and compare three views afterwards: the
// change item, the folder listings and the disk. The workspace starts with a.txt in the root and
// an empty folder sub.
class CMoveTest : public CChangeOpsFixture
{
protected:
    void SetUp() override
    {
        CChangeOpsFixture::SetUp();
        m_nSub = Folder(m_nRoot, L"sub", L"sub");
        m_nA = File(L"a.txt", "a\n");
    }
    // With onDisk false only the records move. The result is MoveFile's own, and nothing is
    // committed unless it is 0.
    unsigned int Move(const wchar_t* from, const wchar_t* to, bool onDisk = true,
                      bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        const unsigned int result =
            proxy->MoveFile(WSPath(from), WSPath(to), VCM::CString(), onDisk, false);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // Finds the newest local revision of the folder and looks the file up there. Older revisions
    // must be passed over because they still list the file where it was before the move.
    bool InFolderRev(unsigned int folder, const wchar_t* name, unsigned int file)
    {
        VDB::TFolderRevRecord head;
        for (auto& rev : Rows<VDB::TFolderRevRecord>(DB().GetFolderRevTable()))
            if (rev.ID == folder && rev.Stream == VRW::WS_STREAM_LOCAL &&
                rev.Revision >= head.Revision)
                head = rev;
        unsigned int id = 0;
        return head.Files.FindItem(name, id) && id == file;
    }
    // Looks in the user's listing by name only. The lookup also fills in id, revisions and time,
    // which are not needed here.
    bool ListedIn(unsigned int folder, const wchar_t* name)
    {
        for (auto& record : Rows<VDB::TUserFolderRecord>(DB().GetUserFolderTable()))
            if (record.FolderID == folder)
            {
                unsigned int id = 0, revision = 0, sync = 0;
                long time = 0;
                return record.Files.FindItem(name, id, revision, sync, time);
            }
        return false;
    }

    unsigned int m_nSub = 0, m_nA = 0;
};

TEST_P(CMoveTest, RenameInPlaceRecordsTheNewPathAndRenamesOnDiskAtCommit)
{
    // Without a commit, the rename leaves no item and the file keeps its old name on disk.
    EXPECT_EQ(0u, Move(L"a.txt", L"b.txt", true, false));
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(CTempDir::Exists(Disk(L"a.txt")));

    EXPECT_EQ(0u, Move(L"a.txt", L"b.txt"));
    const VDB::TChangeItemRecord* item = ItemOf(m_nA);
    ASSERT_TRUE(item);
    // A rename has no item type of its own: it is an edit whose RenamePath holds the new path.
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, item->Type);
    EXPECT_TRUE(item->RenamePath.IsEqualTo(WSPath(L"b.txt"), true));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"a.txt")));
    EXPECT_EQ("a\n", Content(L"b.txt"));
    EXPECT_TRUE(Listed(L"b.txt"));
    EXPECT_FALSE(Listed(L"a.txt"));
    EXPECT_TRUE(InFolderRev(m_nRoot, L"b.txt", m_nA));
    // Checked in again: not checked out, and the new revision holds the same content.
    EXPECT_EQ(0, MyFlags(m_nA) & VRW::LOCK_CHECKED_OUT);
    EXPECT_EQ("a\n", Rebuilt(m_nA, 2));
    ExpectIntegrityClean(DB());
}

TEST_P(CMoveTest, MoveToAnotherFolderOnlyInTheRecords)
{
    EXPECT_EQ(0u, Move(L"a.txt", L"sub/a.txt", false));
    // The user's listing and the folder's revision are separate records, and the move has to
    // change both.
    EXPECT_TRUE(ListedIn(m_nSub, L"a.txt"));
    EXPECT_FALSE(Listed(L"a.txt"));
    EXPECT_TRUE(InFolderRev(m_nSub, L"a.txt", m_nA));
    EXPECT_FALSE(InFolderRev(m_nRoot, L"a.txt", m_nA));
    // Without the disk flag the disk stays as it is.
    EXPECT_TRUE(CTempDir::Exists(Disk(L"a.txt")));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"sub/a.txt")));
    ExpectIntegrityClean(DB());
}

// The folder fresh does not exist yet, so the move must also add it, and that item must land in
// the changeset named for the move rather than in another one.
TEST_P(CMoveTest, AFolderNotYetControlledIsAddedInTheMovesChangeset)
{
    VCM::CString changeID;
    {
        TChangeProxyRef proxy = Quiet();
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"moves", changeID, m_oMe));
        // Committed first, so that the second proxy finds the changeset under the id handed back
        // here.
        ASSERT_EQ(0, proxy->Commit());
    }
    {
        TChangeProxyRef proxy = Quiet();
        ASSERT_EQ(0u,
                  proxy->MoveFile(WSPath(L"a.txt"), WSPath(L"fresh/a.txt"), changeID, true, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ("a\n", Content(L"fresh/a.txt"));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"a.txt")));
    std::vector<unsigned short> types;
    for (const auto& item : Items())
    {
        types.push_back(item.Type);
        // Holds for the folder's item as well as for the file's own.
        EXPECT_EQ(ItemOf(m_nA)->ChangeID, item.ChangeID);
    }
    std::sort(types.begin(), types.end());
    const std::vector<unsigned short> expected = {VRW::CHANGE_ITEM_FILE_EDIT,
                                                  VRW::CHANGE_ITEM_FOLDER_ADD};
    EXPECT_EQ(expected, types);
    ExpectIntegrityClean(DB());
}

// The rename joins the item the check-out already made, so one item remains, and the edited
// content travels with the file.
TEST_P(CMoveTest, ACheckedOutFileStaysCheckedOutWithItsEdit)
{
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"a.txt");
        ASSERT_EQ(
            0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    Rewrite(L"a.txt", "edited\n", kSyncTime + 60);
    EXPECT_EQ(0u, Move(L"a.txt", L"c.txt"));
    EXPECT_NE(0, MyFlags(m_nA) & VRW::LOCK_CHECKED_OUT);
    EXPECT_EQ("edited\n", Content(L"c.txt"));
    EXPECT_TRUE(Writable(L"c.txt"));
    EXPECT_EQ(1u, Items().size());
}

TEST_P(CMoveTest, RevertMovesTheFileBackUnlessSomethingTookItsPlace)
{
    ASSERT_EQ(0u, Move(L"a.txt", L"sub/a.txt"));
    // Takes the path the revert needs for moving the file back.
    m_tRoots.WriteFile("ws/a.txt", "new file\n");
    {
        TChangeProxyRef proxy = Quiet();
        // Refused with 1: the new file is not overwritten, and the moved file keeps its item, so
        // the revert can be tried again once the path is free.
        EXPECT_EQ(1u, proxy->RevertFile(WSPath(L"sub/a.txt"), 0, false));
    }
    EXPECT_TRUE(WasShown(L"E0990"));
    EXPECT_EQ("new file\n", Content(L"a.txt"));
    ASSERT_TRUE(ItemOf(m_nA));

    ::unlink(Disk(L"a.txt").c_str());
    {
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->RevertFile(WSPath(L"sub/a.txt"), 0, false));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_FALSE(ItemOf(m_nA));
    EXPECT_EQ("a\n", Content(L"a.txt"));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"sub/a.txt")));
    EXPECT_TRUE(Listed(L"a.txt"));
    EXPECT_FALSE(ListedIn(m_nSub, L"a.txt"));
    // The revert also gives the root folder a newest revision that lists the file again.
    EXPECT_TRUE(InFolderRev(m_nRoot, L"a.txt", m_nA));
    ExpectIntegrityClean(DB());
}

// The destination already exists, so the content of sub goes straight into it: the file ends up at
// dst/s.txt, not at dst/sub/s.txt.
TEST_P(CMoveTest, FolderMoveMovesTheContentAndDeletesTheEmptiedSource)
{
    const unsigned int dst = Folder(m_nRoot, L"dst", L"dst");
    const unsigned int s = FileAt(m_nSub, L"sub/s.txt", L"s.txt", "s\n");
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath from = WSPath(L"sub"), to = WSPath(L"dst");
    ASSERT_EQ(0u, proxy->MoveFolder(from, to, VCM::CString(), false, true));
    ASSERT_EQ(0, proxy->Commit());
    // Lets go of the proxy before the tables and the disk are read, as the inner blocks do in the
    // other tests.
    proxy = TChangeProxyRef();
    EXPECT_EQ("s\n", Content(L"dst/s.txt"));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"sub")));
    EXPECT_TRUE(ListedIn(dst, L"s.txt"));
    ASSERT_TRUE(ItemOf(s));
    EXPECT_TRUE(ItemOf(s)->RenamePath.IsEqualTo(WSPath(L"dst/s.txt"), true));
    EXPECT_EQ(0, MyFlags(s) & VRW::LOCK_CHECKED_OUT);
    bool sourceDeleted = false;
    // A folder's item carries the folder's id in FileID, so the type has to be checked along with
    // it.
    for (const auto& item : Items())
        sourceDeleted |= item.Type == VRW::CHANGE_ITEM_FOLDER_DELETE && item.FileID == m_nSub;
    EXPECT_TRUE(sourceDeleted);
    ExpectIntegrityClean(DB());
}

TEST_P(CMoveTest, RefusalsRecordNothing)
{
    File(L"b.txt", "b\n");
    // Known only to the disk, not to the records, so the move to sub/a.txt is stopped by the file
    // itself.
    m_tRoots.WriteFile("ws/sub/a.txt", "in the way\n");
    // A null message means that only the result is checked.
    struct Case
    {
        const wchar_t* from;
        const wchar_t* to;
        unsigned int result;
        const wchar_t* message;
    } cases[] = {
        {L"a.txt", L"b.txt", 1, L"E0653"},
        {L"none.txt", L"x.txt", 3, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(VCM::CString(c.to)));
        EXPECT_EQ(c.result, Move(c.from, c.to));
        if (c.message)
        {
            EXPECT_TRUE(WasShown(c.message));
        }
        EXPECT_TRUE(Items().empty());
    }
    // Something at the destination on disk: refused, nothing recorded, the disk left alone.
    EXPECT_EQ(1u, Move(L"a.txt", L"sub/a.txt"));
    EXPECT_TRUE(WasShown(L"W0276"));
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ("a\n", Content(L"a.txt"));
    EXPECT_EQ("in the way\n", Content(L"sub/a.txt"));
    // A deleted file cannot be moved.
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"b.txt");
        // The file is kept on disk, so the refusal below can only come from the records. It
        // returns 3, the same as for a name that was never known.
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(3u, Move(L"b.txt", L"d.txt"));
    // This is the item for deleting b.txt; the refused moves added nothing.
    EXPECT_EQ(1u, Items().size());
}

INSTANTIATE_TEST_SUITE_P(Engines, CMoveTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
