// Recording file deletions on a real workspace, both engines: the deleted revision and the
// old head's storage (rebuilt and hashed), the listings, the item and the lock, and the disk
// file after commit and after abort.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

#include "vcm/VCMIntegration.h"
#include "vfh/VFHReadStream.h"
#include "vrw/VRWGenFileRevParams.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Each test puts a file into the workspace, deletes it through a change proxy, then reads the
// tables, the lock flags and the disk back to see what the delete left. Delete() opens its own
// proxy for each call, so an uncommitted delete ends with the call.
class CDeleteTest : public CChangeOpsFixture
{
protected:
    // Hands back DeleteFile's own result, so a test can check the exact refusal code. The commit
    // runs only after a result of 0; if the commit itself fails, the test is marked failed but 0
    // is still returned.
    unsigned int Delete(const wchar_t* name, bool fromDisk, bool commit = true,
                        VCM::TIntegrations* integs = nullptr)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result = proxy->DeleteFile(path, integs, VCM::CString(), fromDisk);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // Any local revision of the root folder will do, not just the newest, as long as it lists
    // a.txt as deleted under this id and no longer as a file. The id is compared before the second
    // lookup because both lookups are handed the same variable.
    bool DeletedListed(unsigned int file)
    {
        for (auto& rev : Rows<VDB::TFolderRevRecord>(DB().GetFolderRevTable()))
            if (rev.ID == m_nRoot && rev.Stream == VRW::WS_STREAM_LOCAL)
            {
                unsigned int id = 0;
                if (rev.DeletedFiles.FindItem(L"a.txt", id) && id == file &&
                    !rev.Files.FindItem(L"a.txt", id))
                    return true;
            }
        return false;
    }
};

TEST_P(CDeleteTest, DeleteRecordsADeletedRevisionAndRemovesTheFileAtCommit)
{
    const unsigned int id = File(L"a.txt", "content\n");

    // Recorded but not committed: the item, the listing and the disk must all be as before, and
    // the same delete must then work a second time.
    EXPECT_EQ(0u, Delete(L"a.txt", true, false));
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ("content\n", Content(L"a.txt"));
    EXPECT_TRUE(Listed(L"a.txt"));

    EXPECT_EQ(0u, Delete(L"a.txt", true));
    EXPECT_FALSE(CTempDir::Exists(Disk(L"a.txt")));
    EXPECT_FALSE(Listed(L"a.txt"));
    EXPECT_TRUE(DeletedListed(id));
    const VDB::TChangeItemRecord* item = ItemOf(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_DELETE, item->Type);
    EXPECT_EQ(1u, Prop(*item, 3));
    EXPECT_EQ(1u, Prop(*item, 1));
    EXPECT_EQ(2u, Prop(*item, 4));
    EXPECT_EQ(2u, Prop(*item, 2));
    // The local head stood for the parent revision: the deleted revision refers to it too.
    VDB::TFileRevRecord deleted;
    // File() left local revision 1; the delete adds revision 2 on top of it.
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, deleted));
    EXPECT_EQ(0x10u, deleted.Options);
    EXPECT_EQ(1u, deleted.GetIntegRevision());
    EXPECT_EQ(Sha("content\n"), Hash(deleted.RevHash));
    // Offline the server's version is not known: a delete takes a lock.
    EXPECT_NE(0, MyFlags(id) & VRW::LOCK_EXCLUSIVE);
    ExpectIntegrityClean(DB());
}

// The two sizes are one byte apart and lie on either side of the point where the old head is
// stored in another way: 499999 bytes give 0x04, 500000 give 0x10.
TEST_P(CDeleteTest, StoredContentOfTheDeletedRevisionAndTheOldHead)
{
    struct TCase
    {
        const wchar_t* name;
        size_t size;
        unsigned int headOptions; // the old head's storage afterwards
    };
    const TCase cases[] = {
        {L"small.txt", 499999, 0x04},
        {L"big.txt", 500000, 0x10},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.name));
        std::string text(c.size, 'x');
        // Breaks at 0, 61, 122 and so on give lines of 60 characters instead of one huge line.
        for (size_t i = 0; i < text.size(); i += 61)
            text[i] = '\n';
        const unsigned int id = File(c.name, text);
        // With an integration passed in, the deleted revision has options 0x02, where the test
        // above passes none and expects 0x10. The integration must turn up both on the revision
        // and on the change item.
        VCM::TIntegrations integs;
        integs.Add(VCM::TIntegration(7, 3, 2));
        EXPECT_EQ(0u, Delete(c.name, true, true, &integs));
        VDB::TFileRevRecord deleted, head;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, deleted));
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 1, head));
        EXPECT_EQ(0x02u, deleted.Options);
        EXPECT_EQ(1, deleted.Integrations.GetCount());
        EXPECT_EQ(1, ItemOf(id)->PartialIntegs.GetCount());
        EXPECT_EQ(c.headOptions, head.Options);
        // Every stored revision rebuilds to the content its digest names.
        EXPECT_EQ(Sha(text), Sha(Rebuilt(id, 2)));
        EXPECT_EQ(Hash(deleted.RevHash), Sha(Rebuilt(id, 2)));
        EXPECT_EQ(Sha(text), Sha(Rebuilt(id, 1)));
    }
}

// Deleting a checked-out file turns its edit item into a delete item: one item remains, and the
// check-out flag is gone.
TEST_P(CDeleteTest, KeptOnDiskAnEditKeepsTheUsersContent)
{
    const unsigned int id = File(L"a.txt", "synced\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"a.txt");
        ASSERT_EQ(
            0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // The later time sets the edit apart from the synced file by its time as well as by its
    // content.
    Rewrite(L"a.txt", "my edit\n", kSyncTime + 60);
    EXPECT_EQ(0u, Delete(L"a.txt", false));
    EXPECT_EQ("my edit\n", Content(L"a.txt"));
    ASSERT_TRUE(ItemOf(id));
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_DELETE, ItemOf(id)->Type);
    EXPECT_EQ(1u, Items().size());
    EXPECT_EQ(0, MyFlags(id) & VRW::LOCK_CHECKED_OUT);
}

TEST_P(CDeleteTest, APendingAddIsUndoneAndTheFileStays)
{
    const unsigned int id = Added(L"new.txt");
    ASSERT_FALSE(HasFailure()) << "the pending add was not recorded";
    // The disk flag is set, yet the file stays: undoing an add takes away only the records.
    EXPECT_EQ(0u, Delete(L"new.txt", true));
    EXPECT_EQ("mine", Content(L"new.txt"));
    EXPECT_FALSE(ItemOf(id));
    EXPECT_FALSE(Listed(L"new.txt"));
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        EXPECT_NE(id, file.ID);
    for (const auto& rev : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
        EXPECT_NE(id, rev.ID);
}

TEST_P(CDeleteTest, Refusals)
{
    EXPECT_EQ(3u, Delete(L"none.txt", true));
    EXPECT_TRUE(WasShown(L"E0310"));

    const unsigned int id = File(L"busy.txt", "x");
    // The lock belongs to another identity. This refusal and the one below both return 6, so only
    // the message tells a file being changed from one locked exclusively.
    SeedLock(id, m_oOther, m_oOther, VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(6u, Delete(L"busy.txt", true));
    EXPECT_TRUE(WasShown(L"W0187"));
    EXPECT_TRUE(Listed(L"busy.txt"));
    EXPECT_TRUE(CTempDir::Exists(Disk(L"busy.txt")));
    EXPECT_TRUE(Items().empty());

    VCM::CIdentity third;
    third.Generate();
    SeedLock(id, third, third, VRW::LOCK_EXCLUSIVE);
    EXPECT_EQ(6u, Delete(L"busy.txt", true));
    EXPECT_TRUE(WasShown(L"W0188"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CDeleteTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
