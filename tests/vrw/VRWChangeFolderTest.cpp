/*
 * Checks how a change proxy records folders that are added by path, brought back after deletion,
 * or re-added when already listed. Each test seeds rows with the workspace builder and makes the
 * matching entries on disk, then runs its calls on a proxy in an inner scope that ends with a
 * commit. After that scope it reads the recorded change items and compares them by position, so
 * the order of recording is checked too. The suite runs once on each of two database engines.
 */
#include "VRWChangeFixture.h"

#include "vcm/VCMIntegration.h"

#include <unistd.h>

#include <fstream>

namespace TARNIX::TEST
{

namespace
{

using VDB::TChangeItemRecord;

class CChangeFolderTest : public CChangeFixture
{
protected:
    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddStandardTypes();
    }
    std::string Full(const std::string& relative) const { return RootText() + "/" + relative; }
    // Uses lstat, so a link that points to a folder does not count as one; a missing path gives
    // false.
    bool IsFolder(const std::string& relative)
    {
        struct stat st;
        return ::lstat(Full(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Keeps the order of Items(), so a comparison with a full list also catches an extra, missing
    // or misplaced item.
    std::vector<std::string> ItemPaths()
    {
        std::vector<std::string> paths;
        for (const auto& item : Items())
            paths.push_back(Narrow(item.Path.GeneratePath()));
        return paths;
    }
};

TEST_P(CChangeFolderTest, PathFormCreatesEveryMissingFolderInOrder)
{
    CWorkspaceBuilder builder(DB());
    const unsigned int a = builder.AddFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"Alpha");
    // Alpha is listed and on disk, so it needs no item; b has a disk folder but no row, and must
    // still be recorded.
    builder.AddUserFolder(m_nRoot, L"Alpha", a);
    ::mkdir(Full("Alpha").c_str(), 0777);
    ::mkdir(Full("Alpha/b").c_str(), 0777); // on disk already; c is not

    for (bool createOnDisk : {false, true})
    {
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(createOnDisk ? L"/Alpha/b/d" : L"/Alpha/b/c");
            EXPECT_EQ(0u, proxy->AddFolder(path, VCM::CString(), createOnDisk));
            // Read before the commit: with createOnDisk the folder is there as soon as the call
            // returns; without it /Alpha/b/c is still absent, and the commit makes it.
            EXPECT_EQ(createOnDisk, IsFolder(createOnDisk ? "Alpha/b/d" : "Alpha/b/c"));
            EXPECT_EQ(0, proxy->Commit());
        }
        EXPECT_TRUE(IsFolder("Alpha/b/c"));
    }
    // Both passes go through b, yet it is recorded once, ahead of the folders below it.
    EXPECT_EQ((std::vector<std::string>{"/Alpha/b", "/Alpha/b/c", "/Alpha/b/d"}), ItemPaths());
    const auto items = Items();
    EXPECT_NE(items[0].FileID, items[1].FileID);
    // The id given to the new b already serves as the parent of c within the same call.
    EXPECT_EQ(items[0].FileID, items[1].FolderID);

    // A folder that exists records nothing; a link is refused.
    ASSERT_EQ(0, ::symlink("Alpha", Full("lnk").c_str()));
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath existing = WSPath(L"/Alpha/b");
        EXPECT_EQ(0u, proxy->AddFolder(existing, VCM::CString(), false));
        VCM::CFilePath link = WSPath(L"/lnk");
        EXPECT_EQ(1u, proxy->AddFolder(link, VCM::CString(), false));
        // Met on the way, the link is recorded once, as a link, and nothing below it.
        VCM::CFilePath below = WSPath(L"/lnk/b/deeper");
        // The result reports a refusal although the call does leave an item for the link itself.
        EXPECT_EQ(1u, proxy->AddFolder(below, VCM::CString(), false));
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto after = Items();
    // Three items from the loop plus the one link: the existing folder and the direct add of /lnk
    // left none.
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_ADD, after[3].Type);
    EXPECT_EQ(VCM::CString(L"/lnk"), after[3].Path.GeneratePath());
    EXPECT_EQ(VCM::CString(L"application/symlink"), after[3].MIMEType);
    ExpectClean();
}

TEST_P(CChangeFolderTest, DeletedFoldersComeBackWithTheirContent)
{
    // gone/ (deleted in the root) held sub/ (deleted) and f.bin (deleted).
    CWorkspaceBuilder builder(DB());
    const unsigned int gone = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"gone");
    // The folder row has parent 0; this listing is what ties its name and id to the root as a
    // deleted entry.
    ListDeletedFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"gone", gone);
    const unsigned int sub = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"sub");
    ListDeletedFolder(VRW::WS_STREAM_PARENT, gone, L"sub", sub);
    ::mkdir(Full("gone").c_str(), 0777);
    std::ofstream(Full("gone/f.bin")) << "kept";
    const unsigned int file =
        builder.AddFile(VRW::WS_STREAM_PARENT, gone, L"f.bin", L"application/generic", true);
    StoreFullText(file, VRW::WS_STREAM_PARENT, "kept");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/gone");
        EXPECT_EQ(0u, proxy->ReinstateFolder(gone, path, true, VCM::CString()));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ((std::vector<std::string>{"/gone", "/gone/sub", "/gone/f.bin"}), ItemPaths());
    const auto items = Items();
    // The old ids show that the rows were brought back, not replaced by new ones.
    EXPECT_EQ(gone, items[0].FileID);
    EXPECT_EQ(sub, items[1].FileID);
    EXPECT_EQ(file, items[2].FileID);
    for (const auto& item : items)
    {
        bool reinstate = false;
        // The flag starts as false and GetProperty must also succeed, so an item without the
        // property fails.
        EXPECT_TRUE(item.Props.GetProperty(0, reinstate) && reinstate);
    }
    EXPECT_TRUE(IsFolder("gone/sub"));
    ExpectClean();

    // Added by path, a deleted folder on the way comes back instead of a new one.
    const unsigned int old = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"old");
    // Listed as deleted in the local stream this time, where gone was listed in the parent stream.
    ListDeletedFolder(VRW::WS_STREAM_LOCAL, m_nRoot, L"old", old);
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/old/new");
        EXPECT_EQ(0u, proxy->AddFolder(path, VCM::CString(L"other"), false));
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto after = Items();
    ASSERT_EQ(5u, after.size());
    EXPECT_EQ(old, after[3].FileID);
    EXPECT_EQ(VCM::CString(L"/old/new"), after[4].Path.GeneratePath());
    ExpectClean();
}

TEST_P(CChangeFolderTest, ReAddsRecordListedItemsOnly)
{
    CWorkspaceBuilder builder(DB());
    const unsigned int folder = builder.AddFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"d");
    builder.AddUserFolder(m_nRoot, L"d", folder);
    const unsigned int file = builder.AddFile(VRW::WS_STREAM_PARENT, folder, L"f.txt");
    builder.AddUserFile(folder, L"f.txt", file, 1);
    StoreFullText(file, VRW::WS_STREAM_PARENT, "f");
    ::mkdir(Full("d").c_str(), 0777);
    std::ofstream(Full("d/f.txt")) << "f";
    ::chmod(Full("d/f.txt").c_str(), 0444);
    VCM::TIntegrations none;
    {
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->ReAddFolder(WSPath(L"/d"), VCM::CString()));
        EXPECT_EQ(0u, proxy->ReAddFile(WSPath(L"/d/f.txt"), none, VCM::CString()));
        EXPECT_EQ(1u, proxy->ReAddFile(WSPath(L"/d/unlisted.txt"), none, VCM::CString()));
        EXPECT_EQ(1u, proxy->ReAddFolder(WSPath(L"/unlisted"), VCM::CString()));
        // Cleared so that WasShown answers for the next call alone.
        ForgetShown();
        EXPECT_EQ(1u, proxy->ReAddFile(WSPath(L"/nowhere/f.txt"), none, VCM::CString()));
        EXPECT_TRUE(WasShown(L"E0274"));
        // The folder's re-add names its own cause.
        ForgetShown();
        EXPECT_EQ(1u, proxy->ReAddFolder(WSPath(L"/nowhere/sub"), VCM::CString()));
        EXPECT_TRUE(WasShown(L"E0634"));
        EXPECT_FALSE(WasShown(L"E0274"));
        // A file this proxy added a moment ago is listed for the re-add as well.
        std::ofstream(Full("d/new.txt")) << "new";
        VCM::CFilePath added = WSPath(L"/d/new.txt");
        EXPECT_EQ(0u, proxy->AddFile(added, false, nullptr, false, VCM::CString(),
                                     VCM::CString(L"first")));
        // The add above is not committed yet; the re-add finds the file through the same proxy and
        // records a second item under another changeset name.
        EXPECT_EQ(0u, proxy->ReAddFile(WSPath(L"/d/new.txt"), none, VCM::CString(L"again")));
        EXPECT_EQ(0, proxy->Commit());
    }
    auto items = Items();
    // d, f.txt, new.txt added and new.txt re-added make four; the refused calls left no item.
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ(items[2].FileID, items[3].FileID);
    items.resize(2);
    EXPECT_EQ(VRW::CHANGE_ITEM_FOLDER_ADD, items[0].Type);
    EXPECT_EQ(folder, items[0].FileID);
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_ADD, items[1].Type);
    EXPECT_EQ(file, items[1].FileID);
    EXPECT_EQ(VCM::CString(L"text/plain"), items[1].MIMEType);
    ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeFolderTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
