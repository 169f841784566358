/*
 * Checks how a workspace's database turns paths into stream folders, stream files, user folders
 * and local files. SetUp builds a small tree and then edits folder listings by hand, so that a
 * lookup can fail at a chosen step of the path. The helpers Folder and File run the stream lookups
 * and return an ID, with 0 for not found. The user folder tests walk the same paths with a
 * recorder that makes missing folders or refuses one by name, and the last test pairs file records
 * with real files and links on disk.
 */
#include "vrw/VRWWorkspaceFixture.h"

#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

// Text such as "/a/old" becomes a path of two items; the empty text gives the path that the
// lookups take for the root.
CFilePath P(const wchar_t* text)
{
    CFilePath path;
    path.Parse(text);
    return path;
}

// A workspace whose parent stream holds:
//   root (rev 1, ref 1)
//     a (rev 1 ref 9 lists "old" and file "f.txt"; rev 2 ref 12 drops "old")
//       old
//     gone (listed among the deleted sub folders of root)
//     ghost (listed with an ID that has no record)
//     d.txt (listed only among the deleted files of root)
class LookupTest : public CWorkspaceFixture
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        // The handle stays open for the whole test, and TearDown resets it before the base fixture
        // is torn down.
        m_pHandle = std::make_unique<CWorkspacePtr>(&MakeWorkspace(ENGINE_SQLITE));
        CWorkspaceBuilder build(DB());
        m_nRoot = build.AddFolder(1, 0, L"");
        m_nA = build.AddFolder(1, m_nRoot, L"a", 9);
        m_nOld = build.AddFolder(1, m_nA, L"old", 9);
        m_nFile = build.AddFile(1, m_nA, L"f.txt");
        // Makes revision 2 of "a" the head, so that the Unlist below strips "old" from that one
        // and leaves revision 1 alone. Unlisting first would take "old" out of revision 1, and the
        // lookup as of ref 10 would find nothing.
        build.AddFolderRevision(1, m_nA, 12);
        Unlist(m_nA, L"old");
        // Added with parent 0 and not under the root, so that its place among the root's deleted
        // sub folders comes from ListDeleted.
        const unsigned int gone = build.AddFolder(1, 0, L"gone");
        ListDeleted(m_nRoot, L"gone", gone);
        ListGhost(m_nRoot, L"ghost", 999);
        m_nDeletedFile = build.AddFile(1, m_nRoot, L"d.txt", L"text/plain", true);
        build.SetStreamRoot(1, m_nRoot);
        // The tree is built in stream 1, but Folder and File ask for stream 2, so that stream
        // needs the same root folder.
        build.SetStreamRoot(2, m_nRoot);
        build.AddUserFolder(0, L"", m_nRoot, 4);
        // The user side of "a" gets a folder ID of its own, so a result of m_nUserA cannot be
        // mistaken for the stream folder m_nA.
        m_nUserA = build.AddFolder(2, 0, L"a-user");
        build.AddUserFolder(m_nRoot, L"a", m_nUserA);
        build.AddUserFile(m_nUserA, L"f.txt", m_nFile, 1, 3, 1000);
    }
    void TearDown() override
    {
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
    }

    // A limit of 0 reads the head revisions; another limit picks the newest revision whose ref
    // does not exceed it, so 10 selects ref 9 of "a" and 12 selects ref 12. With folderPath false
    // the last item is taken as a file name and the folder holding it is returned.
    unsigned int Folder(const wchar_t* path, unsigned int limit, bool withDeleted = false,
                        bool folderPath = true)
    {
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, nullptr);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0, nullptr);
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord revision;
        return DB().GetStreamFolder(folders, revisions, folder, revision, P(path), 2, limit,
                                    folderPath, false, withDeleted);
    }
    unsigned int File(const wchar_t* path, unsigned int limit = 0)
    {
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, nullptr);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0, nullptr);
        VDB::TFileRecord file;
        VDB::TFileRevRecord revision;
        return DB().GetStreamFile(folders, revisions, file, revision, P(path), 2, limit, false);
    }

    // Edits the head listing of a folder of the parent stream.
    template <typename F>
    void EditHead(unsigned int folderID, F edit)
    {
        // A failed ASSERT below returns from EditHead before Update and Commit are reached, so the
        // listing stays unchanged and the test is marked as failed.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        folder.ID = folderID;
        ASSERT_TRUE(folders.GetEqual(&folder));
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = folderID;
        rev.Stream = 1;
        // The edited revision is looked up through the folder record, so a revision added earlier
        // in SetUp is the one that changes.
        rev.Revision = folder.HeadRevisions[0];
        ASSERT_TRUE(revisions.GetEqual(&rev, true));
        edit(rev);
        revisions.Update(&rev);
        folders.Close();
        revisions.Close();
        txn.Commit();
    }
    void Unlist(unsigned int folderID, const wchar_t* name)
    {
        EditHead(folderID, [&](VDB::TFolderRevRecord& rev) { rev.SubFolders.RemoveItem(name); });
    }
    void ListDeleted(unsigned int folderID, const wchar_t* name, unsigned int id)
    {
        EditHead(folderID,
                 [&](VDB::TFolderRevRecord& rev) { rev.DeletedSubFolders.AddItem(name, id); });
    }
    void ListGhost(unsigned int folderID, const wchar_t* name, unsigned int id)
    {
        EditHead(folderID, [&](VDB::TFolderRevRecord& rev) { rev.SubFolders.AddItem(name, id); });
    }

    std::unique_ptr<CWorkspacePtr> m_pHandle;
    unsigned int m_nRoot = 0, m_nA = 0, m_nOld = 0, m_nFile = 0, m_nDeletedFile = 0;
    unsigned int m_nUserA = 0;
};

} // namespace

TEST_F(LookupTest, StreamFoldersAndFiles)
{
    EXPECT_EQ(Folder(L"", 0), m_nRoot);
    EXPECT_EQ(Folder(L"/a", 0), m_nA);
    // The head of "a" (ref 12) no longer lists "old"; as of ref 10 its revision of ref 9 does.
    EXPECT_EQ(Folder(L"/a/old", 0), 0u);
    EXPECT_EQ(Folder(L"/a/old", 10), m_nOld);
    EXPECT_EQ(Folder(L"/a/old", 12), 0u);
    EXPECT_EQ(Folder(L"/a/old/x.c", 10, false, false), m_nOld);
    // Deleted folders only when asked; deleted files always.
    EXPECT_EQ(Folder(L"/gone", 0), 0u);
    // The ID of "gone" is local to SetUp, so the test asks just for a folder that was found.
    EXPECT_NE(Folder(L"/gone", 0, true), 0u);
    EXPECT_EQ(File(L"/d.txt"), m_nDeletedFile);
    EXPECT_EQ(File(L"/a/f.txt"), m_nFile);
    EXPECT_EQ(File(L"/a/none.txt"), 0u);
    // A listed folder whose record is missing is not found.
    EXPECT_EQ(Folder(L"/ghost", 0), 0u);
    // The walk fails at the folder, before the file name matters.
    EXPECT_EQ(File(L"/ghost/x"), 0u);
}

TEST_F(LookupTest, UserFoldersAreCreatedThroughTheRecorder)
{
    VDB::CTransaction txn(DB().GetDB(), 60000);
    VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, &txn);
    VDB::TUserFolderRecord record;
    CFolderRecorder recorder(DB(), &txn);
    // The 4 given to AddUserFolder in SetUp comes back as the sync level, which shows that the
    // record was filled along with the returned ID.
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L""), true, false, false, nullptr, L""), m_nRoot);
    EXPECT_EQ(record.SyncLevel, 4u);
    // With a file path the walk stops at the folder "a" and leaves its record in place, so the
    // file's entry can be read from record.Files below.
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L"/a/f.txt"), false, false, false, nullptr, L""),
              m_nUserA);
    unsigned int fileID = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    EXPECT_TRUE(record.Files.FindItem(L"f.txt", fileID, revision, syncLevel, modTime));
    EXPECT_EQ(fileID, m_nFile);
    EXPECT_EQ(syncLevel, 3u);
    // Creation is switched off here, so a missing "b" ends the walk with 0 although a recorder is
    // at hand.
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L"/a/b/c"), true, false, false, &recorder, L""), 0u);

    // b refused by the recorder: nothing made below it.
    recorder.m_strRefuse = L"b";
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L"/a/b/c"), true, true, false, &recorder, L"ch"),
              0u);
    EXPECT_TRUE(recorder.m_aAdded.empty());
    recorder.m_strRefuse.clear();

    const unsigned int c =
        DB().GetUserFolder(it, record, P(L"/a/b/c"), true, true, false, &recorder, L"ch");
    ASSERT_NE(c, 0u);
    ASSERT_EQ(recorder.m_aAdded.size(), 2u);
    EXPECT_EQ(recorder.m_aAdded[0].m_strPath, L"/a/b");
    // Creation starts where the existing folders end: "b" is made below the user folder of "a",
    // then "c" below "b".
    EXPECT_EQ(recorder.m_aAdded[0].m_nParentID, m_nUserA);
    EXPECT_EQ(recorder.m_aAdded[1].m_strPath, L"/a/b/c");
    EXPECT_EQ(recorder.m_aAdded[1].m_nNewID, c);
    EXPECT_EQ(recorder.m_aAdded[1].m_strChangeID, L"ch");
    EXPECT_EQ(record.FolderID, c);
    // Both records exist now and the walk finds c without creating anything.
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L"/a/b/c"), true, false, false, nullptr, L""), c);
    // Looks up "b" by its new ID to see that its own record lists "c" as a sub folder, not just
    // that "c" exists.
    VDB::TUserFolderRecord b;
    b.FolderID = recorder.m_aAdded[0].m_nNewID;
    EXPECT_TRUE(it.GetEqual(&b));
    EXPECT_EQ(b.SubFolders.GetItemCount(), 1);
    it.Close();
    txn.Commit();
}

TEST_F(LookupTest, MissingRootUserFolderFindsNothing)
{
    // Points stream 2 at a root ID for which SetUp made no user folder. The user folder "a" still
    // exists under the old root, but the walk starts at the new one and cannot reach it.
    CWorkspaceBuilder(DB()).SetStreamRoot(2, 777);
    VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord record;
    EXPECT_EQ(DB().GetUserFolder(it, record, P(L"/a"), true, false, false, nullptr, L""), 0u);
    EXPECT_TRUE(WasShown(L"E0252"));
}

// A workspace file is shown as itself, a symbolic link as a temporary file naming its target.
TEST_F(LookupTest, LocalFiles)
{
    {
        // The types are committed and the transaction is gone before the lookups below, which pass
        // no transaction of their own.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> types(&DB().GetMIMETable(), 0, &txn);
        VDB::TMIMERecord link;
        link.Type = L"application/symlink";
        link.Flags = L"sb";
        types.Add(&link);
        VDB::TMIMERecord plain;
        plain.Type = L"text/plain";
        types.Add(&plain);
        types.Close();
        txn.Commit();
    }
    const unsigned int linkFile =
        CWorkspaceBuilder(DB()).AddFile(1, m_nA, L"l", L"application/symlink");
    m_tRoots.WriteFile("ws/a/f.txt", "text\n");
    ASSERT_EQ(::symlink("f.txt", (RootText() + "/a/l").c_str()), 0);
    const VDB::TStreamRecord& local = *DB().GetLocalStreamRecord();

    CString name;
    // Starts as true so that the false expected for a plain file must have been written by the
    // call; the link then has to turn it back to true.
    bool readOnly = true;
    ASSERT_TRUE(DB().GetLocalFile(local, m_nFile, P(L"/a/f.txt"), name, readOnly));
    EXPECT_EQ(name, Wide(RootText() + "/a/f.txt"));
    EXPECT_FALSE(readOnly);

    ASSERT_TRUE(DB().GetLocalFile(local, linkFile, P(L"/a/l"), name, readOnly));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(CTempDir::ReadFile(Narrow(name)), "Symbolic link: f.txt\n");
    ::unlink(Narrow(name).c_str());

    // The record exists but nothing lies on disk at this path. The orphan below is the reverse
    // case, a file on disk with an ID that has no record, and it gets a different message.
    EXPECT_FALSE(DB().GetLocalFile(local, m_nFile, P(L"/a/none.txt"), name, readOnly));
    EXPECT_TRUE(WasShown(L"E0390"));
    m_tRoots.WriteFile("ws/orphan", "x");
    EXPECT_FALSE(DB().GetLocalFile(local, 4242, P(L"/orphan"), name, readOnly));
    EXPECT_TRUE(WasShown(L"E0392"));
}
