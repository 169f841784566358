// Changing a file's type on a real workspace, both engines: the new revision's type, the
// check-out around it, and the refusals.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

namespace TARNIX::TEST
{

namespace
{

// Changes go through UpdateFileFileType, which checks the file out, records a revision with the
// new type and checks it in again within one call.
class CFileTypeTest : public CChangeOpsFixture
{
protected:
    // A file id of 0 leaves the file to be found by its path. The last argument is the type the
    // caller believes the file has now.
    unsigned int Change(unsigned int file, const wchar_t* name, const wchar_t* type,
                        const wchar_t* expected)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result = proxy->UpdateFileFileType(file, path, type, expected);
        if (result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
};

TEST_P(CFileTypeTest, ANewRevisionOfTheNewTypeIsCheckedIn)
{
    // The first pass finds a.txt by path with id 0, the second finds b.txt by its id.
    for (const unsigned int byID : {0u, 1u})
    {
        SCOPED_TRACE(byID);
        const wchar_t* name = byID ? L"b.txt" : L"a.txt";
        const unsigned int id = File(name, "content\n");
        EXPECT_EQ(0u, Change(byID ? id : 0, name, L"application/octet-stream", L"text/plain"));
        const VDB::TChangeItemRecord* item = ItemOf(id);
        ASSERT_TRUE(item);
        EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, item->Type);
        EXPECT_EQ(VCM::CString(L"application/octet-stream"), item->MIMEType);
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(VCM::CString(L"application/octet-stream"), rev.MIMEType);
        // Only the type changes: revision 2 still rebuilds to the old content.
        EXPECT_EQ("content\n", Rebuilt(id, 2));
        // The check-out does not outlast the change, and the file on disk is read-only again.
        EXPECT_EQ(0, MyFlags(id) & VRW::LOCK_CHECKED_OUT);
        EXPECT_FALSE(Writable(name));
    }
    ExpectIntegrityClean(DB());
}

TEST_P(CFileTypeTest, Refusals)
{
    const unsigned int id = File(L"a.txt", "content\n");
    // The expected type does not match the file's text/plain, so the change is refused with 7.
    EXPECT_EQ(7u, Change(id, L"a.txt", L"application/octet-stream", L"text/x-locked"));
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(3u, Change(0, L"none.txt", L"text/plain", L""));
    EXPECT_TRUE(Items().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CFileTypeTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
