// Bringing back deleted files and folders on a real workspace, both engines: the content
// brought back becomes the file's next local revision (checked out and in again), whatever the
// user has at the path is what is recorded, and a pending delete is reverted instead.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

namespace TARNIX::TEST
{

namespace
{

class CReinstateTest : public CChangeOpsFixture
{
protected:
    // A file of the parent stream that the stream deleted, its full text stored.
    unsigned int Deleted(const wchar_t* name, const std::string& text)
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name,
                                                L"application/octet-stream", true);
        StoreFullText(id, VRW::WS_STREAM_PARENT, text);
        return id;
    }
    unsigned int Reinstate(unsigned int id, const wchar_t* name, bool checkOut)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result =
            proxy->ReinstateFile(id, path, nullptr, VCM::CString(), checkOut);
        if (result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
};

TEST_P(CReinstateTest, TheContentBroughtBackIsCheckedInAsTheNextLocalRevision)
{
    // Missing on disk (written from the stored revision) or present with the user's own
    // content (kept and recorded); checked out afterwards or not.
    const struct
    {
        const wchar_t* m_pName;
        const char* m_pOnDisk; // null: missing
        bool m_bCheckOut;
    } cases[] = {
        {L"missing.bin", nullptr, false},
        {L"missing-out.bin", nullptr, true},
        {L"present.bin", "the user's bytes\n", false},
        {L"present-out.bin", "the user's bytes\n", true},
    };
    const std::string stored("stored\0bytes", 12);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id = Deleted(c.m_pName, stored);
        if (c.m_pOnDisk)
            m_tRoots.WriteFile("ws/" + Narrow(c.m_pName), c.m_pOnDisk);
        const std::string expected = c.m_pOnDisk ? c.m_pOnDisk : stored;

        ASSERT_EQ(0u, Reinstate(id, c.m_pName, c.m_bCheckOut));
        EXPECT_EQ(expected, Content(c.m_pName));
        EXPECT_EQ(c.m_bCheckOut, Writable(c.m_pName));
        EXPECT_EQ(c.m_bCheckOut, (MyFlags(id) & VRW::LOCK_CHECKED_OUT) != 0);
        if (!c.m_pOnDisk)
        {
            // Written as a new file of the user's, readable as the umask allows, not as the
            // private copy it waited in.
            const mode_t mask = ::umask(022);
            ::umask(mask);
            struct stat st = {};
            ASSERT_EQ(0, ::stat(Disk(c.m_pName).c_str(), &st));
            EXPECT_EQ(0444u & ~mask, st.st_mode & 0444u);
        }

        // Revision 1 stands for the parent's, revision 2 holds what was brought back.
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 1, rev));
        EXPECT_EQ(0x10u, rev.Options);
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(0x02u, rev.Options);
        EXPECT_EQ(Sha(expected), Hash(rev.RevHash));
        EXPECT_EQ(expected, Rebuilt(id, 2));

        const VDB::TChangeItemRecord* item = ItemOf(id);
        ASSERT_TRUE(item);
        EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, item->Type);
        EXPECT_TRUE(item->Reinstate());
        EXPECT_EQ(1u, Prop(*item, 3));
        EXPECT_EQ(2u, Prop(*item, 4));
        unsigned int listed = 0;
        ASSERT_TRUE(Listed(c.m_pName, &listed));
        EXPECT_EQ(2u, listed);
    }
    ExpectIntegrityClean(DB());
}

TEST_P(CReinstateTest, AbandonedReinstateLeavesDiskAndDatabaseAsTheyWere)
{
    const unsigned int id = Deleted(L"gone.bin", "old\n");
    m_tRoots.WriteFile("ws/kept.bin", "user\n");
    const unsigned int kept = Deleted(L"kept.bin", "old\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath a = WSPath(L"gone.bin");
        VCM::CFilePath b = WSPath(L"kept.bin");
        ASSERT_EQ(0u, proxy->ReinstateFile(id, a, nullptr, VCM::CString(), true));
        ASSERT_EQ(0u, proxy->ReinstateFile(kept, b, nullptr, VCM::CString(), false));
    }
    EXPECT_TRUE(Items().empty());
    EXPECT_FALSE(CTempDir::Exists(Disk(L"gone.bin")));
    EXPECT_EQ("user\n", Content(L"kept.bin"));
    VDB::TFileRevRecord rev;
    EXPECT_FALSE(Rev(id, VRW::WS_STREAM_LOCAL, 1, rev));
    // Nothing but the user's file: no temporary is left behind.
    EXPECT_EQ(1u, DiskSnapshot().size());
}

TEST_P(CReinstateTest, APendingDeleteIsRevertedInstead)
{
    const unsigned int id = File(L"a.bin", "synced\n", L"application/octet-stream");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"a.bin");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_TRUE(ItemOf(id));
    ASSERT_EQ(VRW::CHANGE_ITEM_FILE_DELETE, ItemOf(id)->Type);
    ASSERT_EQ(0u, Reinstate(id, L"a.bin", false));
    EXPECT_FALSE(ItemOf(id));
    EXPECT_TRUE(Listed(L"a.bin"));
    EXPECT_EQ("synced\n", Content(L"a.bin"));

    // Any other item refuses the reinstate.
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"a.bin");
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(1u, Reinstate(id, L"a.bin", false));
    EXPECT_TRUE(WasShown(L"E0435"));
    ExpectIntegrityClean(DB());
}

TEST_P(CReinstateTest, APendingFolderDeleteIsRevertedInstead)
{
    const unsigned int sub = Folder(m_nRoot, L"sub", L"sub");
    FileAt(sub, L"sub/a.txt", L"a.txt", "a\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"sub");
        ASSERT_EQ(0u, proxy->DeleteFolder(path, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(2u, Items().size());
    ASSERT_FALSE(CTempDir::Exists(Disk(L"sub/a.txt")));
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"sub");
        ASSERT_EQ(0u, proxy->ReinstateFolder(sub, path, true, VCM::CString()));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ("a\n", Content(L"sub/a.txt"));
    ExpectIntegrityClean(DB());
}

// Each check before anything changes refuses with the message of its cause, a file's and a
// folder's their own, and leaves no item.
TEST_P(CReinstateTest, EachRefusalNamesItsCause)
{
    struct TCase
    {
        bool file;           // ReinstateFile, else ReinstateFolder
        const wchar_t* path; // in the workspace; empty: the root
        const wchar_t* shown;
    };
    const TCase cases[] = {
        {true, L"unknown.bin", L"E0439"},         // no such file
        {false, L"unknown", L"E0444"},            // no such folder
        {false, L"", L"E0445"},                   // the root has no holding folder
        {true, L"missing/unknown.bin", L"E0656"}, // an ancestor neither there nor deleted
        {false, L"missing/unknown", L"E0657"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(VCM::CString(c.path).utf8_str().data());
        ForgetShown();
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(c.path);
        const unsigned int result =
            c.file ? proxy->ReinstateFile(9999, path, nullptr, VCM::CString(), false)
                   : proxy->ReinstateFolder(9999, path, true, VCM::CString());
        EXPECT_EQ(1u, result);
        EXPECT_TRUE(WasShown(c.shown));
        EXPECT_EQ(0, proxy->Commit());
        EXPECT_TRUE(Items().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CReinstateTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
