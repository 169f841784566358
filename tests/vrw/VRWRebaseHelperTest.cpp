#include "VRWWorkspaceFixture.h"

#include "vcm/VCMDigest.h"
#include "vrw/VRWRebaseHelper.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace TARNIX::TEST
{

namespace
{

constexpr long kSyncedTime = 1600000000; // the time the old database recorded for a file

// The workspace database and a second one for the target stream ("workspace_rb" beside it),
// both filled with builders; a tree on disk to compare.
class CRebaseHelperTest : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        MakeWorkspace(GetParam());
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        const std::string path = Narrow(Workspace().GetDatabasePath()) + "_rb";
        m_pNewDB = std::make_unique<VRW::CWSDatabase>(&Workspace(), Wide(path).wc_str());
        ASSERT_TRUE(m_pNewDB->Init());
    }
    void TearDown() override
    {
        m_pNewDB.reset();
        m_pAttached.reset();
        CWorkspaceEngineTest::TearDown();
    }

    // A folder tree in one database: the root folder of both streams with its user folder.
    unsigned int MakeRoot(VRW::CWSDatabase& db)
    {
        CWorkspaceBuilder builder(db);
        const unsigned int root = builder.AddFolder(1, 0, L"");
        builder.SetStreamRoot(1, root);
        builder.SetStreamRoot(2, root);
        builder.AddUserFolder(0, L"", root);
        return root;
    }
    // A file of the parent stream whose head revision has the digest of content, entered in
    // the user folder with the revision and time.
    unsigned int AddFile(VRW::CWSDatabase& db, unsigned int folder, unsigned int userFolder,
                         const wchar_t* name, const std::string& content, unsigned int revision,
                         long modTime, const wchar_t* type = L"text/plain")
    {
        CWorkspaceBuilder builder(db);
        const unsigned int id = builder.AddFile(1, folder, name, type);
        VCM::CSHA1Digest digest;
        digest.Init();
        digest.Update(content.data(), static_cast<unsigned long>(content.size()));
        const VCM::TSHA1Digest& value = digest.GetDigest();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = 1;
        rev.Revision = 1;
        EXPECT_TRUE(it.GetEqual(&rev, true));
        std::memcpy(rev.RevHash, &value, sizeof(rev.RevHash));
        it.Update(&rev);
        it.Close();
        txn.Commit();
        builder.AddUserFile(userFolder, name, id, revision, 0, modTime);
        return id;
    }
    // A file on disk below the root with the time.
    void Disk(const std::string& name, const std::string& content, long modTime = kSyncedTime)
    {
        const std::string path = m_tRoots.WriteFile("ws/" + name, content);
        utimbuf times{modTime, modTime};
        ::utime(path.c_str(), &times);
    }
    bool OnDisk(const std::string& name) const { return CTempDir::Exists(RootText() + "/" + name); }
    // The revision and time of a file entry in a user folder of the new database.
    void NewEntry(unsigned int folderID, const wchar_t* name, unsigned int& revision, long& time)
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&m_pNewDB->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        ASSERT_TRUE(it.GetEqual(&record));
        unsigned int id = 0, syncLevel = 0;
        ASSERT_TRUE(record.Files.FindItem(VCM::CString(name), id, revision, syncLevel, time));
    }

    // The old tree:                    the new tree:
    //   keep.txt   same content          keep.txt   same hash, download pending
    //   touched.txt  touched on disk     touched.txt  same hash
    //   zero.txt   time 0                zero.txt   same hash
    //   edited.txt edited by the user    edited.txt another hash, download pending
    //   gone.txt                         -
    //   both/b.txt                       both/b.txt same hash
    //   old/o.txt, old/mine.txt (not versioned), old/mssccprj.scc, old/inner/i.txt   -
    void BuildTrees()
    {
        VRW::CWSDatabase& oldDB = DB();
        const unsigned int oldRoot = MakeRoot(oldDB);
        AddFile(oldDB, oldRoot, oldRoot, L"keep.txt", "keep", 1, kSyncedTime);
        AddFile(oldDB, oldRoot, oldRoot, L"touched.txt", "touched", 1, kSyncedTime - 100);
        AddFile(oldDB, oldRoot, oldRoot, L"zero.txt", "zero", 1, 0);
        AddFile(oldDB, oldRoot, oldRoot, L"edited.txt", "edited", 1, kSyncedTime);
        AddFile(oldDB, oldRoot, oldRoot, L"gone.txt", "gone", 1, kSyncedTime);
        CWorkspaceBuilder oldBuilder(oldDB);
        oldBuilder.AddUserFolder(oldRoot, L"both", 501);
        AddFile(oldDB, oldRoot, 501, L"b.txt", "b", 1, kSyncedTime);
        oldBuilder.AddUserFolder(oldRoot, L"old", 502);
        AddFile(oldDB, oldRoot, 502, L"o.txt", "o", 1, kSyncedTime);
        oldBuilder.AddUserFolder(502, L"inner", 503);
        AddFile(oldDB, oldRoot, 503, L"i.txt", "i", 1, kSyncedTime);

        VRW::CWSDatabase& newDB = *m_pNewDB;
        m_nNewRoot = MakeRoot(newDB);
        AddFile(newDB, m_nNewRoot, m_nNewRoot, L"keep.txt", "keep", 0x80000001u, 0);
        AddFile(newDB, m_nNewRoot, m_nNewRoot, L"touched.txt", "touched", 0x80000001u, 0);
        AddFile(newDB, m_nNewRoot, m_nNewRoot, L"zero.txt", "zero", 0x80000001u, 0);
        AddFile(newDB, m_nNewRoot, m_nNewRoot, L"edited.txt", "edited upstream", 0x80000001u, 0);
        CWorkspaceBuilder(newDB).AddUserFolder(m_nNewRoot, L"both", 601);
        AddFile(newDB, m_nNewRoot, 601, L"b.txt", "b", 0x80000001u, 0);

        Disk("keep.txt", "keep");
        Disk("touched.txt", "touched");
        Disk("zero.txt", "zero");
        Disk("edited.txt", "edited by me");
        Disk("gone.txt", "gone");
        Disk("both/b.txt", "b");
        Disk("old/o.txt", "o");
        Disk("old/mine.txt", "mine");
        Disk("old/mssccprj.scc", "scc");
        Disk("old/inner/i.txt", "i");
    }

    // Revision rows of a file outside the trees: a long history, which makes the comparison
    // look the heads of that database up file by file instead of walking its tables.
    static void AddHistory(VRW::CWSDatabase& db, unsigned int rows)
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&db.GetFileRevTable(), 0, &txn);
        for (unsigned int i = 1; i <= rows; ++i)
        {
            VDB::TFileRevRecord rev;
            rev.ID = 90000;
            rev.StreamID = 1;
            rev.Revision = i;
            it.Add(&rev);
        }
        it.Close();
        txn.Commit();
    }

    // The comparison of BuildTrees' trees and what it must leave.
    void CompareAndCheck()
    {
        {
            VRW::CRebaseHelper helper(&Workspace(), 8);
            EXPECT_EQ(m_pConnection->m_nMultiBegun, 1);
            ASSERT_TRUE(helper.CompareUserFolders(&DB(), m_pNewDB.get()));
        }
        EXPECT_EQ(m_pConnection->m_nMultiBegun, 0);
        EXPECT_EQ(m_pConnection->m_nBegun, 0);

        // Kept: unchanged and untouched; the user's edit; the unversioned file and its folder.
        for (const char* kept : {"keep.txt", "both/b.txt", "edited.txt", "old/mine.txt"})
            EXPECT_TRUE(OnDisk(kept)) << kept;
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/edited.txt"), "edited by me");
        for (const char* gone : {"touched.txt", "zero.txt", "gone.txt", "old/o.txt",
                                 "old/mssccprj.scc", "old/inner/i.txt", "old/inner"})
            EXPECT_FALSE(OnDisk(gone)) << gone;

        unsigned int revision = 0;
        long time = 0;
        NewEntry(m_nNewRoot, L"keep.txt", revision, time);
        EXPECT_EQ(revision, 1u);
        EXPECT_EQ(time, kSyncedTime);
        NewEntry(m_nNewRoot, L"edited.txt", revision, time);
        EXPECT_EQ(revision, 0x80000001u);
        EXPECT_EQ(time, 0);
        NewEntry(m_nNewRoot, L"touched.txt", revision, time);
        EXPECT_EQ(revision, 0x80000001u);
        NewEntry(601, L"b.txt", revision, time);
        EXPECT_EQ(revision, 1u);

        ASSERT_EQ(m_pConnection->m_aMessages.size(), 1u);
        EXPECT_NE(m_pConnection->m_aMessages[0].m_strText.find(L"edited.txt"), std::wstring::npos);
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the old database open
    std::unique_ptr<VRW::CWSDatabase> m_pNewDB;      // the target stream's database
    unsigned int m_nNewRoot = 0;                     // its root folder
};

TEST_P(CRebaseHelperTest, KeepsUnchangedFilesDeletesTheRestAndNeverTheUsersWork)
{
    BuildTrees();
    CompareAndCheck();

    // Four folders in the old tree; "old" counts twice as the top of a removed subtree.
    ASSERT_FALSE(m_pConnection->m_aTitles.empty());
    EXPECT_EQ(m_pConnection->m_aTitles.back(), L"Comparing User Folders");
    EXPECT_EQ(m_pConnection->m_nRange, 4);
    EXPECT_EQ(m_pConnection->m_aPositions, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A file whose time no longer matches has its content compared as its type reads it, as the
// revision's hash was made: a UTF-16 text with its mark and CR LF line ends is the revision
// and goes for the new stream's; the user's edit stays.
TEST_P(CRebaseHelperTest, ATouchedFileIsComparedAsItsTypeReadsIt)
{
    AddTypes({{L"text/utf-16", L"U", L"*.u16"}});
    const auto utf16 = [](const std::string& text)
    {
        std::string bytes = "\xFF\xFE";
        for (const char c : text)
            bytes += std::string(1, c) + '\0';
        return bytes;
    };
    VRW::CWSDatabase& oldDB = DB();
    const unsigned int oldRoot = MakeRoot(oldDB);
    m_nNewRoot = MakeRoot(*m_pNewDB);
    for (VRW::CWSDatabase* db : {&oldDB, m_pNewDB.get()})
    {
        const unsigned int root = db == &oldDB ? oldRoot : m_nNewRoot;
        const unsigned int revision = db == &oldDB ? 1u : 0x80000001u;
        const long time = db == &oldDB ? kSyncedTime - 100 : 0;
        AddFile(*db, root, root, L"wide.u16", "wide\nlines\n", revision, time, L"text/utf-16");
        AddFile(*db, root, root, L"mine.u16", "mine\n", revision, time, L"text/utf-16");
    }
    Disk("wide.u16", utf16("wide\r\nlines\r\n"));
    Disk("mine.u16", utf16("mine, edited\n"));
    {
        VRW::CRebaseHelper helper(&Workspace(), 8);
        ASSERT_TRUE(helper.CompareUserFolders(&DB(), m_pNewDB.get()));
    }
    EXPECT_FALSE(OnDisk("wide.u16"));
    EXPECT_EQ(utf16("mine, edited\n"), CTempDir::ReadFile(RootText() + "/mine.u16"));
    ASSERT_EQ(m_pConnection->m_aMessages.size(), 1u);
    EXPECT_NE(m_pConnection->m_aMessages[0].m_strText.find(L"mine.u16"), std::wstring::npos);
}

// A touched file is read as it lies first: a regular file with the revision's bytes goes, of
// text and binary types alike; a binary file with other bytes stays. A link to a file with the
// revision's bytes and a pipe are never taken for the revision, and the pipe is not waited on.
TEST_P(CRebaseHelperTest, ATouchedFileIsReadAsItLiesAndOnlyARegularFileGoes)
{
    AddTypes({{L"application/octet-stream", L"b", L"*.bin"}});
    VRW::CWSDatabase& oldDB = DB();
    const unsigned int oldRoot = MakeRoot(oldDB);
    m_nNewRoot = MakeRoot(*m_pNewDB);
    const std::string binary("\x00\x01\r\n\xFF", 5);
    struct TCase
    {
        const wchar_t* m_pszName;
        const wchar_t* m_pszType;
        std::string m_strOnDisk; // empty: made below
        bool m_bGoes;
    };
    const TCase cases[] = {
        {L"same.txt", L"text/plain", "same\n", true},
        {L"same.bin", L"application/octet-stream", binary, true},
        {L"edited.bin", L"application/octet-stream", binary + "x", false},
        {L"link.txt", L"text/plain", "", false},
        {L"pipe.txt", L"text/plain", "", false},
    };
    for (const TCase& c : cases)
        for (VRW::CWSDatabase* db : {&oldDB, m_pNewDB.get()})
        {
            const bool old = db == &oldDB;
            const std::string content =
                std::wstring(c.m_pszType) == L"text/plain" ? "same\n" : binary;
            AddFile(*db, old ? oldRoot : m_nNewRoot, old ? oldRoot : m_nNewRoot, c.m_pszName,
                    content, old ? 1u : 0x80000001u, old ? kSyncedTime - 100 : 0, c.m_pszType);
        }
    for (const TCase& c : cases)
        if (!c.m_strOnDisk.empty())
            Disk(Narrow(c.m_pszName), c.m_strOnDisk);
    Disk("target/same.txt", "same\n");
    ASSERT_EQ(
        ::symlink((RootText() + "/target/same.txt").c_str(), (RootText() + "/link.txt").c_str()),
        0);
    ASSERT_EQ(::mkfifo((RootText() + "/pipe.txt").c_str(), 0600), 0);
    {
        VRW::CRebaseHelper helper(&Workspace(), 8);
        ASSERT_TRUE(helper.CompareUserFolders(&DB(), m_pNewDB.get()));
    }
    for (const TCase& c : cases)
    {
        struct stat st;
        const std::string path = RootText() + "/" + Narrow(c.m_pszName);
        EXPECT_EQ(::lstat(path.c_str(), &st) != 0, c.m_bGoes) << Narrow(c.m_pszName);
    }
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/edited.bin"), binary + "x");
    EXPECT_TRUE(OnDisk("target/same.txt"));
}

// Folders whose names the walk takes side by side as they are stored, and folders with a
// name it leaves to the lookup by name (not ASCII; a drive-like name), decide alike: in each,
// the unchanged files stay and end their pending download, a file the new folder lacks goes,
// and the new folder's own files, before and after the old names, stay pending.
TEST_P(CRebaseHelperTest, DecidesTheSameWhateverTheFolderNames)
{
    VRW::CWSDatabase& oldDB = DB();
    const unsigned int oldRoot = MakeRoot(oldDB);
    VRW::CWSDatabase& newDB = *m_pNewDB;
    m_nNewRoot = MakeRoot(newDB);
    struct TFolder
    {
        const wchar_t* m_pName; // the folder
        const wchar_t* m_pOdd;  // a name of the folder's own, kept like keep.txt
    };
    const TFolder folders[] = {
        {L"plain", L"odd.txt"}, {L"wide", L"\u00e9t\u00e9.txt"}, {L"drive", L"c:odd.txt"}};
    unsigned int id = 800;
    for (const TFolder& folder : folders)
    {
        const std::string name = Narrow(folder.m_pName);
        const unsigned int oldID = ++id;
        const unsigned int newID = ++id;
        CWorkspaceBuilder(oldDB).AddUserFolder(oldRoot, folder.m_pName, oldID);
        CWorkspaceBuilder(newDB).AddUserFolder(m_nNewRoot, folder.m_pName, newID);
        for (const wchar_t* file : {L"keep.txt", L"m.txt", folder.m_pOdd})
            AddFile(oldDB, oldRoot, oldID, file, Narrow(file), 1, kSyncedTime);
        for (const wchar_t* file : {L"a.txt", L"keep.txt", folder.m_pOdd, L"z.txt"})
            AddFile(newDB, m_nNewRoot, newID, file, Narrow(file), 0x80000001u, 0);
        Disk(name + "/keep.txt", "keep.txt");
        Disk(name + "/m.txt", "m.txt");
        Disk(name + "/" + Narrow(folder.m_pOdd), Narrow(folder.m_pOdd));
    }
    {
        VRW::CRebaseHelper helper(&Workspace(), 8);
        ASSERT_TRUE(helper.CompareUserFolders(&oldDB, &newDB));
    }
    id = 800;
    for (const TFolder& folder : folders)
    {
        SCOPED_TRACE(Narrow(folder.m_pName));
        const std::string name = Narrow(folder.m_pName);
        ++id;
        const unsigned int newID = ++id;
        EXPECT_TRUE(OnDisk(name + "/keep.txt"));
        EXPECT_TRUE(OnDisk(name + "/" + Narrow(folder.m_pOdd)));
        EXPECT_FALSE(OnDisk(name + "/m.txt"));
        unsigned int revision = 0;
        long time = 0;
        for (const wchar_t* kept : {L"keep.txt", folder.m_pOdd})
        {
            NewEntry(newID, kept, revision, time);
            EXPECT_EQ(revision, 1u);
            EXPECT_EQ(time, kSyncedTime);
        }
        for (const wchar_t* pending : {L"a.txt", L"z.txt"})
        {
            NewEntry(newID, pending, revision, time);
            EXPECT_EQ(revision, 0x80000001u);
            EXPECT_EQ(time, 0);
        }
    }
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

// Heads looked up file by file in the database with the history, walked in the other.
TEST_P(CRebaseHelperTest, DecidesTheSameWhenTheOldDatabaseHasALongHistory)
{
    BuildTrees();
    AddHistory(DB(), 1100);
    CompareAndCheck();
}

TEST_P(CRebaseHelperTest, DecidesTheSameWhenTheNewDatabaseHasALongHistory)
{
    BuildTrees();
    AddHistory(*m_pNewDB, 1100);
    CompareAndCheck();
}

TEST_P(CRebaseHelperTest, AFailedComparisonLeavesTheDiskAsItWas)
{
    BuildTrees();
    // A subfolder listed without a record of its own makes the walk fail after the files of
    // the root were journaled.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord root;
        root.FolderID = DB().GetLocalStreamRecord()->RootFolderID;
        ASSERT_TRUE(it.GetEqual(&root, true));
        root.SubFolders.AddItem(L"zz", 999);
        it.Update(&root);
        it.Close();
        txn.Commit();
    }
    VRW::CRebaseHelper helper(&Workspace(), 8);
    EXPECT_FALSE(helper.CompareUserFolders(&DB(), m_pNewDB.get()));
    for (const char* kept : {"touched.txt", "zero.txt", "gone.txt", "old/o.txt", "old/inner/i.txt"})
        EXPECT_TRUE(OnDisk(kept)) << kept;
    unsigned int revision = 0;
    long time = 0;
    NewEntry(m_nNewRoot, L"keep.txt", revision, time);
    EXPECT_EQ(revision, 0x80000001u);
}

TEST_P(CRebaseHelperTest, StoredNamesNeverReachOutsideTheRoot)
{
    VRW::CWSDatabase& oldDB = DB();
    const unsigned int oldRoot = MakeRoot(oldDB);
    AddFile(oldDB, oldRoot, oldRoot, L"..", "x", 1, kSyncedTime);
    CWorkspaceBuilder(oldDB).AddUserFolder(oldRoot, L".tarnix", 700);
    MakeRoot(*m_pNewDB);
    m_tRoots.WriteFile("outside.txt", "x");
    VRW::CRebaseHelper helper(&Workspace(), 8);
    ASSERT_TRUE(helper.CompareUserFolders(&oldDB, m_pNewDB.get()));
    EXPECT_TRUE(CTempDir::Exists(m_tRoots.Sub("outside.txt")));
    EXPECT_TRUE(CTempDir::Exists(RootText() + "/.tarnix"));
    EXPECT_TRUE(CTempDir::Exists(RootText()));
}

TEST_P(CRebaseHelperTest, UpdateWorkspaceDBWritesStreamAndVersion)
{
    {
        VRW::CRebaseHelper helper(&Workspace(), 8);
        ASSERT_TRUE(helper.UpdateWorkspaceDB(3));
    }
    const VDB::TMappingRecord stored = LoadDefinition(Workspace().GetID());
    EXPECT_EQ(stored.StreamID, 8u);
    EXPECT_EQ(stored.GetVersion(), 3);
    EXPECT_EQ(m_pConnection->m_nBegun, 0);

    VDB::TMappingRecord gone = m_oDefinition;
    gone.ID = 999;
    VRW::CWorkspace other(m_pReposView.GetObject(), gone, VDB::LINE_ENDING_LF, true);
    VRW::CRebaseHelper helper(&other, 8);
    EXPECT_FALSE(helper.UpdateWorkspaceDB(4));
    EXPECT_EQ(m_pConnection->m_nBegun, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CRebaseHelperTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
