/*
 * Moves a workspace's folder, deletes its database and removes single database files, on both
 * storage engines. MakeFilled plants a user folder row and two files; afterwards HasRow tells
 * whether the database that opens is still the same one, and DatabaseFiles tells which of its
 * files lie on disk. Tests that build a second workspace release the first one before they do so.
 */
#include "VRWWorkspaceListFixture.h"

#include "vcm/VCMFileUtils.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace TARNIX::TEST
{

namespace
{

class CWorkspaceMoveTest : public CWorkspaceListFixture,
                           public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    // The workspace with a user folder row and two files on disk; inHome keeps the database
    // in the home folder.
    VRW::CWorkspace& MakeFilled(bool inHome)
    {
        m_tRoots.WriteFile("ws/a.txt", "alpha");
        m_tRoots.WriteFile("ws/sub/b.txt", "beta");
        m_oDefinition = MakeDefinition(GetParam());
        // The choice must be in the definition before it is stored and before the workspace is
        // built from it, as both take their database location from there.
        m_oDefinition.StoreDBInHomeDir(inHome);
        StoreDefinition(m_oDefinition);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        {
            // The attach lasts only for this block, so the row is committed to a database that no
            // handle of the test still holds when the workspace is returned.
            VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
            CWorkspaceBuilder(DB()).AddUserFolder(0, L"", 42, 17);
        }
        return Workspace();
    }
    // The user folder row survived: the database opened is the workspace's own.
    bool HasRow()
    {
        // Attaches for itself, so it can be called right after a move. An attach that cannot open
        // the database throws instead of returning false.
        VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = 42;
        return it.GetEqual(&record) && record.SyncLevel == 17;
    }
    // Returns the suffixes without the base, so that the lists from two locations can be compared
    // directly. A base with only .db and _blob.db beside it gives those two, in the order of the
    // table below.
    std::vector<std::string> DatabaseFiles(const std::string& base)
    {
        std::vector<std::string> present;
        for (const char* suffix :
             {".db", "_blob.db", ".db-wal", ".db-shm", ".tdf", ".tbf", ".tlf", ".tpf"})
            if (FileThere(base + suffix))
                present.push_back(suffix);
        return present;
    }
    static std::string Base(const VCM::CString& path) { return Narrow(path); }
};

TEST_P(CWorkspaceMoveTest, MovesFolderDefinitionAndDatabaseTogether)
{
    // Both rounds use the same root, so each one has to end with the workspace back there and its
    // folder removed.
    for (bool inHome : {false, true})
    {
        SCOPED_TRACE(inHome ? "home folder" : "under the root");
        MakeFilled(inHome);
        const std::string oldBase = Base(Workspace().GetDatabasePath());
        const std::vector<std::string> files = DatabaseFiles(oldBase);
        // With an empty list the later comparison of old and new files would hold without proving
        // anything.
        ASSERT_FALSE(files.empty());
        const std::string target = m_tRoots.Sub(inHome ? "moved home" : "moved");

        ASSERT_EQ(Workspace().Move(PathOf(target)), 0);
        EXPECT_TRUE(m_pConnection->m_aMessages.empty());
        EXPECT_FALSE(FileThere(RootText()));
        EXPECT_EQ(CTempDir::ReadFile(target + "/sub/b.txt"), "beta");
        EXPECT_EQ(Workspace().GetPathMapDest(0), PathOf(target));
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        // Reads the stored definition back, since the path map checked above belongs to the
        // workspace object and would not show a definition left behind.
        LoadDefinition(m_oDefinition.ID).GetMultiPathEntries(sources, roots);
        ASSERT_EQ(roots.GetCount(), 1);
        EXPECT_EQ(roots[0], PathOf(target));
        const std::string newBase = Base(Workspace().GetDatabasePath());
        if (inHome)
        {
            // A database in the home folder has a name that depends on the root, so the move must
            // rename it and leave nothing under the old name. One under the root simply travels
            // with the folder.
            EXPECT_NE(newBase, oldBase);
            EXPECT_TRUE(DatabaseFiles(oldBase).empty());
        }
        else
            EXPECT_EQ(newBase, target + "/.tarnix/workspace");
        EXPECT_EQ(DatabaseFiles(newBase), files);
        EXPECT_TRUE(HasRow());

        // Back again, for the next round.
        ASSERT_EQ(Workspace().Move(Root()), 0);
        EXPECT_TRUE(HasRow());
        // The workspace is released before its folder is deleted; MakeFilled then builds both
        // anew.
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        VCM::DeleteFolder(Wide(RootText()).wc_str(), true, true);
    }
}

TEST_P(CWorkspaceMoveTest, AFailedMoveChangesNothing)
{
    struct TCase
    {
        const char* m_pszName;  // what is in the way
        const wchar_t* m_pszId; // the message shown
    };
    // Each name selects the obstacle set up below, so the texts here and in the comparisons must
    // stay identical. The last case is the only one with its database in the home folder.
    const TCase cases[] = {
        {"target folder holds a file", L"W0259"}, {"target is a file", L"W0259"},
        {"target's parent missing", L"W0258"},    {"definition gone", L"E0866"},
        {"home database name taken", L"W0258"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const bool inHome = std::string(c.m_pszName) == "home database name taken";
        MakeFilled(inHome);
        ForgetShown();
        const std::string oldBase = Base(Workspace().GetDatabasePath());
        std::string target = m_tRoots.Sub("target");
        // The previous case may have left a folder or a plain file at this path. DeleteFolder
        // clears the first and unlink the second, so one of the two calls has nothing to do.
        VCM::DeleteFolder(Wide(target).wc_str(), true, true);
        ::unlink(target.c_str());
        const std::string name = c.m_pszName;
        if (name == "target folder holds a file")
            m_tRoots.WriteFile("target/keep.txt", "mine");
        else if (name == "target is a file")
            m_tRoots.WriteFile("target", "mine");
        else if (name == "target's parent missing")
            target = m_tRoots.Sub("missing/target");
        else if (name == "home database name taken")
        {
            // A copy of the definition with the target as its root yields the database path the
            // move will want. One foreign file with the .tdf suffix there is enough to block it,
            // on either engine.
            VDB::TMappingRecord probe = m_oDefinition;
            VCM::CArray<VCM::CFilePath> sources = Paths({""});
            VCM::CArray<VCM::CFilePath> roots = Paths({target});
            probe.SetMultiPathEntries(sources, roots);
            std::ofstream(Narrow(VRW::CWorkspace::GetDBPath(probe)) + ".tdf") << "other";
        }
        else
        {
            // Removes the stored row while the workspace object lives on, so the move finds no
            // definition to change.
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            VDB::TMappingRecord stored;
            stored.ID = m_oDefinition.ID;
            ASSERT_TRUE(it.GetEqual(&stored, true));
            it.Delete(&stored);
            it.Close();
            txn.Commit();
        }

        EXPECT_EQ(Workspace().Move(PathOf(target)), 1);
        EXPECT_EQ(CountShown(c.m_pszId), 1);
        // From here on the old state must be whole: files, path map, database path and contents.
        // For the missing definition this means that nothing stays moved although the folder and
        // target were fine.
        EXPECT_EQ(CTempDir::ReadFile(RootText() + "/sub/b.txt"), "beta");
        EXPECT_EQ(Workspace().GetPathMapDest(0), Root());
        EXPECT_EQ(Base(Workspace().GetDatabasePath()), oldBase);
        EXPECT_TRUE(HasRow());
        if (name == "target folder holds a file")
        {
            EXPECT_EQ(CTempDir::ReadFile(target + "/keep.txt"), "mine");
        }
        // With the definition deleted there is no stored root to compare.
        if (name != "definition gone")
        {
            VCM::CArray<VCM::CFilePath> sources;
            VCM::CArray<VCM::CFilePath> roots;
            LoadDefinition(m_oDefinition.ID).GetMultiPathEntries(sources, roots);
            EXPECT_EQ(roots[0], Root());
        }
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        VCM::DeleteFolder(Wide(RootText()).wc_str(), true, true);
    }
}

TEST_P(CWorkspaceMoveTest, AnEmptyTargetFolderIsTakenAndTwoRootsAreRefused)
{
    MakeFilled(false);
    // The target exists already but holds nothing, unlike the folder with keep.txt in the failing
    // cases.
    ASSERT_EQ(::mkdir(m_tRoots.Sub("empty").c_str(), 0755), 0);
    EXPECT_EQ(Workspace().Move(PathOf(m_tRoots.Sub("empty"))), 0);
    EXPECT_EQ(CTempDir::ReadFile(m_tRoots.Sub("empty/a.txt")), "alpha");
    EXPECT_TRUE(HasRow());

    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    // Two mapped roots cannot both go to a single target folder, so the move returns 1 and shows
    // its own message.
    MakeWorkspace(GetParam(), {{L"src", m_tRoots.Sub("r1")}, {L"doc", m_tRoots.Sub("r2")}});
    EXPECT_EQ(Workspace().Move(PathOf(m_tRoots.Sub("elsewhere"))), 1);
    EXPECT_EQ(CountShown(L"W0257"), 1);
}

TEST_P(CWorkspaceMoveTest, DeleteDBLeavesNoFileAndANewWorkspaceStartsFresh)
{
    MakeFilled(false);
    const std::string base = Base(Workspace().GetDatabasePath());
    // A stale log beside the database must go too.
    if (GetParam() == ENGINE_SQLITE)
        std::ofstream(base + ".db-wal") << "stale";
    Workspace().DeleteDB();
    EXPECT_TRUE(DatabaseFiles(base).empty());
    // The workspace object outlives its database and then has none to give out.
    EXPECT_EQ(Workspace().GetDB(), nullptr);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());

    // Built from the same definition, so it uses the same database path. The missing row shows
    // that a new database was made there.
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
        new VRW::CWorkspace(m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
    EXPECT_FALSE(HasRow());
}

// A workspace deleted (a merge's own workspace as the merge ends) while another thread has it
// attached (a window's status question about it): that thread reads on, and the files go as
// its attach ends; an attach after that finds no database.
TEST_P(CWorkspaceMoveTest, DeleteDBUnderAnotherThreadsAttachWaitsForItsEnd)
{
    MakeFilled(false);
    const std::string base = Base(Workspace().GetDatabasePath());
    std::mutex mutex;
    std::condition_variable changed;
    bool attached = false;
    bool deleted = false;
    bool readOn = false;
    std::thread holder(
        [&]
        {
            // Declared before the lock, so at the end of the thread the mutex is released first
            // and the attach ends last.
            VRW::CWorkspacePtr attach(m_oWorkspace.GetObject());
            std::unique_lock<std::mutex> lock(mutex);
            attached = true;
            changed.notify_all();
            // Waiting gives up the mutex, which lets the main thread see the attach and go on to
            // delete. The predicate also covers a notification sent before the wait began.
            changed.wait(lock, [&] { return deleted; });
            readOn = Workspace().GetDB() != nullptr && HasRow();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return attached; });
    }
    // The holder is attached and blocked until the flag is set below, so this call is certain to
    // meet a foreign attach.
    Workspace().DeleteDB();
    EXPECT_FALSE(DatabaseFiles(base).empty()) << "the files stay while the other attach lasts";
    {
        std::lock_guard<std::mutex> lock(mutex);
        deleted = true;
        changed.notify_all();
    }
    // The join has to come before the checks: it guarantees that the holder's attach has ended,
    // and it makes readOn readable without the mutex.
    holder.join();
    EXPECT_TRUE(readOn) << "the other thread's database stayed whole";
    EXPECT_TRUE(DatabaseFiles(base).empty());
    EXPECT_EQ(Workspace().GetDB(), nullptr);
    EXPECT_THROW(VRW::CWorkspacePtr(m_oWorkspace.GetObject()), VRW::EWorkspaceNotInitialised);
}

TEST_P(CWorkspaceMoveTest, DeleteWorkspaceFileRemovesOnlyTheDatabasesOwnFiles)
{
    MakeFilled(false);
    const std::string base = Base(Workspace().GetDatabasePath());
    // Near misses: another database in the same folder, a name that merely starts with the
    // database's own, and a user's file. Each must be refused with one message and stay on disk.
    const std::string others[] = {m_tRoots.Sub("ws/.tarnix/other.db"), base + ".db.bak",
                                  m_tRoots.Sub("ws/a.txt")};
    for (const std::string& other : others)
    {
        SCOPED_TRACE(other);
        ForgetShown();
        std::ofstream(other) << "keep";
        Workspace().DeleteWorkspaceFile(Wide(other));
        EXPECT_TRUE(FileThere(other));
        EXPECT_EQ(CountShown(L"W0221"), 1);
    }
    ForgetShown();
    // The _rb.db suffix counts as the database's own, though DatabaseFiles does not list it, so
    // this file goes without a message.
    std::ofstream(base + "_rb.db") << "leftover";
    Workspace().DeleteWorkspaceFile(Wide(base + "_rb.db"));
    EXPECT_FALSE(FileThere(base + "_rb.db"));
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

// Runs every test above once per engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, CWorkspaceMoveTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
