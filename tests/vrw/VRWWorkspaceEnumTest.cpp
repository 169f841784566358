/*
 * Drives the workspace list through its life cycle: loading stored mapping rows, enumerating and
 * finding workspaces, validating and adding new ones, updating them and deleting them. The tests
 * put rows or files in place first, call the list, and then compare up to four places: the return
 * value, the list's objects, the stored rows or files on disk, and the messages recorded by the
 * connection proxy. Messages pile up within a test, so a count is exact only after ForgetShown or
 * when nothing was shown before. Rows written directly to the connection database become visible
 * to the list through Initialise, while added workspaces appear in it at once.
 */
#include "VRWWorkspaceListFixture.h"

#include "vcm/VCMFileUtils.h"
#include "vrm/VRMClock.h"
#include "vro/VROOptionsConfig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

// Google Test builds a new object of this class for each test, so no list, folder or message
// carries over from one test to the next. Within one test, the workspaces added by earlier steps
// stay and can affect later ones.
class CWorkspaceEnumTest : public CWorkspaceListFixture
{
protected:
    // AddWorkspace with the usual settings; the new mapping ID, 0 when refused.
    unsigned int Add(const std::vector<std::string>& roots,
                     const std::vector<std::string>& folders = {""}, bool multiUser = false,
                     bool inHome = false, const wchar_t* stream = L"main")
    {
        VCM::CArray<VCM::CFilePath> localRoots = Paths(roots);
        VCM::CArray<VCM::CFilePath> streamFolders;
        // An empty text stands for the root of the stream, so the default of one empty folder maps
        // the whole stream to the one local root.
        for (const std::string& folder : folders)
        {
            VCM::CFilePath path;
            path.Parse(Wide(folder));
            streamFolders.Add(path);
        }
        // The return value of AddWorkspace is not looked at; a refusal shows as the ID still being
        // 0, which is why it must start at 0.
        unsigned int id = 0;
        // The stream ID 9 is fixed here and read back as the last created stream in
        // AddPlacesTheDatabaseAndRemembersTheStream, so the two must change together.
        m_pList->AddWorkspace(9, VDB::LINE_ENDING_LF, stream, streamFolders, localRoots, &id, true,
                              inHome, false, VCM::CString(L"friendly"), multiUser, false);
        return id;
    }
    // Walks the list in its own order, with pos carrying the place between GetFirst and GetNext.
    // Nothing is sorted here, so comparing the result also checks the order of the list.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        VCM::TObjectRef<VRW::CWorkspace> ws;
        unsigned int pos = 0;
        for (bool found = m_pList->GetFirst(ws, pos); found; found = m_pList->GetNext(ws, pos))
            names.push_back(ws.GetObject()->GetName().ToStdWstring());
        return names;
    }
};

TEST_F(CWorkspaceEnumTest, InitialiseSortsKeepsObjectsAndRereadsIgnoreFiles)
{
    // The rows are stored as beta, then Alpha, so the expected order cannot come from the order of
    // the rows.
    AddDefinition(m_tRoots.Sub("b"), L"beta");
    const VDB::TMappingRecord alpha = AddDefinition(m_tRoots.Sub("a"), L"Alpha");
    VDB::TMappingRecord other = AddDefinition(m_tRoots.Sub("c"), L"other repository");
    // The row moves to repository 8, while the definitions beside it keep theirs. It must stay out
    // of the names and out of the lookup by ID at the end.
    other.ReposID = 8;
    StoreDefinition(other);

    ASSERT_TRUE(m_pList->Initialise());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Alpha", L"beta"}));

    // The ignore file is read once, and again after the next Initialise.
    m_tRoots.WriteFile("a/.tnxignore", "*.o\n");
    // This reference is held across the second Initialise, so equal pointers afterwards mean the
    // same object was kept, not that a new one took a freed address.
    VCM::TObjectRef<VRW::CWorkspace> first = m_pList->GetWorkspaceByID(alpha.ID);
    ASSERT_TRUE(first.IsOk());
    const VCM::CFilePath root = PathOf(m_tRoots.Sub("a"));
    VCM::CFilePath objectFile;
    objectFile.Parse(VCM::CString(L"x.o"));
    VCM::CFilePath textFile;
    textFile.Parse(VCM::CString(L"x.txt"));
    EXPECT_TRUE(first.GetObject()->GetExcludeFileMgr().ExcludeFile(objectFile, root, nullptr));
    m_tRoots.WriteFile("a/.tnxignore", "*.txt\n");
    // The file on disk already excludes x.txt, but the rules read for x.o are still in force. Only
    // the Initialise below makes the same question answer true.
    EXPECT_FALSE(first.GetObject()->GetExcludeFileMgr().ExcludeFile(textFile, root, nullptr));

    ASSERT_TRUE(m_pList->Initialise());
    EXPECT_EQ(m_pList->GetCount(), 2);
    EXPECT_EQ(m_pList->GetWorkspaceByID(alpha.ID).GetObject(), first.GetObject());
    EXPECT_TRUE(first.GetObject()->GetExcludeFileMgr().ExcludeFile(textFile, root, nullptr));

    // An added workspace stays at the end until the next Initialise.
    ASSERT_NE(Add({m_tRoots.Sub("d")}, {""}, false, false, L"Aardvark"), 0u);
    // Aardvark sorts before both others, so its place at the end shows that adding does not sort.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Alpha", L"beta", L"Aardvark"}));
    ASSERT_TRUE(m_pList->Initialise());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Aardvark", L"Alpha", L"beta"}));
    EXPECT_FALSE(m_pList->GetWorkspaceByID(other.ID).IsOk());
}

TEST_F(CWorkspaceEnumTest, FindsThePathAndUpdatesRecordAndObject)
{
    const VDB::TMappingRecord a = AddDefinition(m_tRoots.Sub("a"), L"a");
    // The root "ab" begins with the text of the root "a", so a lookup that compared plain text
    // could pick the wrong workspace for "ab/src/x.c".
    const VDB::TMappingRecord ab = AddDefinition(m_tRoots.Sub("ab"), L"ab");
    ASSERT_TRUE(m_pList->Initialise());

    VCM::TObjectRef<VRW::CWorkspace> ws;
    VCM::CFilePath streamPath;
    VCM::CFilePath root;
    ASSERT_TRUE(
        m_pList->FindWorkspaceForPath(PathOf(m_tRoots.Sub("ab/src/x.c")), ws, streamPath, &root));
    EXPECT_EQ(ws.GetObject()->GetID(), ab.ID);
    EXPECT_EQ(streamPath.GeneratePath(L'/', false), VCM::CString(L"src/x.c"));
    EXPECT_EQ(root, PathOf(m_tRoots.Sub("ab")));
    // "abc/x" begins with the text "ab" but lies in another folder, so it belongs to no root. The
    // null argument shows that the root is an optional result.
    EXPECT_FALSE(
        m_pList->FindWorkspaceForPath(PathOf(m_tRoots.Sub("abc/x")), ws, streamPath, nullptr));

    // The flags are read-only off and monitored on. Both the stored row and the object already
    // loaded must change, without another Initialise.
    ASSERT_TRUE(m_pList->UpdateWorkspace(a.ID, VCM::CString(L"Mine"), false, true));
    const VDB::TMappingRecord stored = LoadDefinition(a.ID);
    EXPECT_EQ(stored.GetFriendlyName(), VCM::CString(L"Mine"));
    EXPECT_FALSE(stored.GetReadOnly());
    EXPECT_TRUE(stored.IsMonitored());
    VRW::CWorkspace* const loaded = m_pList->GetWorkspaceByID(a.ID).GetObject();
    EXPECT_EQ(loaded->GetFriendlyName(), VCM::CString(L"Mine"));
    EXPECT_FALSE(loaded->IsReadOnly());
    EXPECT_TRUE(loaded->IsMonitored());
    // No workspace has the ID 999, so the update must report failure.
    EXPECT_FALSE(m_pList->UpdateWorkspace(999, VCM::CString(L"x"), true, true));
}

TEST_F(CWorkspaceEnumTest, OverlappingRootsAreRefused)
{
    AddDefinition(m_tRoots.Sub("a"), L"a");
    AddDefinition(m_tRoots.Sub("p/q"), L"q");
    ASSERT_TRUE(m_pList->Initialise());
    struct TCase
    {
        const char* m_pszRoot;     // proposed root below the temporary folder
        bool m_bMultiUser;         // the new workspace is multi-user
        const wchar_t* m_pszShown; // message id, or null for an accepted root
        const char* m_pszExisting; // the root named in the message
    };
    // E0547 means the new root is equal to or below an existing one, E0548 that it is above one.
    // "A" passes because case counts. An equal root is accepted for a multi-user workspace, but
    // "p/q/r" below "p/q" is refused even then. Accepted roots stay in the list for the cases that
    // follow.
    const TCase cases[] = {
        {"a/b", false, L"E0547", "a"},    {"p", false, L"E0548", "p/q"},
        {"a", false, L"E0547", "a"},      {"A", false, nullptr, ""},
        {"p/q/r", true, L"E0547", "p/q"}, {"a", true, nullptr, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszRoot);
        ForgetShown();
        const unsigned int id = Add({m_tRoots.Sub(c.m_pszRoot)}, {""}, c.m_bMultiUser);
        if (!c.m_pszShown)
        {
            EXPECT_NE(id, 0u);
            continue;
        }
        EXPECT_EQ(id, 0u);
        // This has to stop the test on failure, because back() on an empty message list is
        // undefined.
        ASSERT_EQ(CountShown(c.m_pszShown), 1);
        // The closing quote marks the end of the path: for "a/b" the search is for ".../a'", which
        // the proposed root ".../a/b'" does not contain.
        EXPECT_NE(m_pConnection->m_aMessages.back().m_strText.find(
                      Wide(m_tRoots.Sub(c.m_pszExisting)).ToStdWstring() + L"'"),
                  std::wstring::npos);
    }
}

TEST_F(CWorkspaceEnumTest, ValidationWarnsAndCreatesRoots)
{
    struct TCase
    {
        std::vector<std::string> m_aRoots;   // local roots (texts as given)
        std::vector<std::string> m_aFolders; // stream folders
        bool m_bAbsolute;                    // requireAbsolute
        const wchar_t* m_pszWarning;         // start of the warning; null: valid
    };
    const std::string made = m_tRoots.Sub("new/deep/root");
    // Each case gets past the check before it: two roots against one folder differ in number, two
    // empty arrays agree in number but map nothing, and an empty root with "src/lib" has the right
    // number but no directory. The last case is valid and must create three missing folder levels.
    const TCase cases[] = {
        {{"/x", "/y"}, {""}, true, L"The number of workspace paths and stream folders"},
        {{}, {}, true, L"You need at least one mapping path"},
        {{""}, {"src/lib"}, true, L"You must provide a Directory to put 'src/lib'"},
        {{made}, {""}, true, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_aRoots.empty() ? std::string("none") : c.m_aRoots[0]);
        ForgetShown();
        VCM::CArray<VCM::CFilePath> roots = Paths(c.m_aRoots);
        VCM::CArray<VCM::CFilePath> folders = Paths(c.m_aFolders);
        const bool valid = m_pList->ValidateMappingArrays(roots, folders, c.m_bAbsolute);
        EXPECT_EQ(valid, c.m_pszWarning == nullptr);
        if (!c.m_pszWarning)
        {
            EXPECT_TRUE(m_pConnection->m_aMessages.empty());
            continue;
        }
        ASSERT_EQ(m_pConnection->m_aMessages.size(), 1u);
        EXPECT_EQ(m_pConnection->m_aMessages[0].m_eShown, CTestConnectionProxy::SHOWN_WARNING);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the text may vary.
        EXPECT_EQ(m_pConnection->m_aMessages[0].m_strText.rfind(c.m_pszWarning, 0), 0u)
            << Narrow(VCM::CString(m_pConnection->m_aMessages[0].m_strText));
    }
    struct stat info;
    EXPECT_EQ(::stat(made.c_str(), &info), 0);

    // Links in a root are resolved in the caller's array.
    ASSERT_EQ(::symlink(m_tRoots.Sub("new").c_str(), m_tRoots.Sub("link").c_str()), 0);
    // "link/deep" exists only because the last case above created "new/deep/root", so this part
    // must stay after the loop.
    VCM::CArray<VCM::CFilePath> roots = Paths({m_tRoots.Sub("link/deep")});
    VCM::CArray<VCM::CFilePath> folders = Paths({""});
    ASSERT_TRUE(m_pList->ValidateMappingArrays(roots, folders, true));
    EXPECT_EQ(roots[0], PathOf(m_tRoots.Sub("new/deep")));
}

TEST_F(CWorkspaceEnumTest, AddPlacesTheDatabaseAndRemembersTheStream)
{
    // One folder at the stream root: the database stays under the root.
    const unsigned int simple = Add({m_tRoots.Sub("simple")});
    ASSERT_NE(simple, 0u);
    VRW::CWorkspace* ws = m_pList->GetWorkspaceByID(simple).GetObject();
    EXPECT_FALSE(ws->IsWorkspaceStoredInHomeDir());
    // The path carries no extension; the engine's files add their own, such as ".db" for SQLite
    // and ".tdf" for the native engine.
    EXPECT_EQ(Narrow(ws->GetDatabasePath()), m_tRoots.Sub("simple/.tarnix/workspace"));
    EXPECT_EQ(ws->GetFriendlyName(), VCM::CString(L"friendly"));
    EXPECT_EQ(VRO::COptionsConfig().GetLastCreatedWorkspaceStream(1, 7), 9u);
    EXPECT_TRUE(DefinitionExists(simple));

    // Two folders, or one below the stream root: the home folder.
    const unsigned int two = Add({m_tRoots.Sub("two1"), m_tRoots.Sub("two2")}, {"src", "doc"});
    ASSERT_NE(two, 0u);
    // Add passed false for the home folder here, so the list itself moved the database there
    // because of the mapping. The same holds for the single root mapped to "src" below.
    EXPECT_TRUE(m_pList->GetWorkspaceByID(two).GetObject()->IsWorkspaceStoredInHomeDir());
    const unsigned int below = Add({m_tRoots.Sub("below")}, {"src"});
    ASSERT_NE(below, 0u);
    ws = m_pList->GetWorkspaceByID(below).GetObject();
    EXPECT_TRUE(ws->IsWorkspaceStoredInHomeDir());
    // The added slash keeps a sibling folder whose name merely starts like the database folder
    // from matching.
    EXPECT_EQ(Narrow(ws->GetDatabasePath()).rfind(HomeDBFolder() + "/", 0), 0u);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

// The content a commit puts over a file waits in the database folder only when that folder
// lies in the file's root (the revert tests show that case): a database in the home folder is
// outside every root, and the commit may write nothing there, also for a root that lies beside
// the folder of the databases.
TEST_F(CWorkspaceEnumTest, ReplacingContentWaitsInTheDatabaseFolderOnlyInsideTheRoot)
{
    // The root beside the folder of the home-folder databases.
    const std::string beside = m_tHome.Sub("mine");
    ::mkdir(beside.c_str(), 0777);
    const unsigned int home = Add({beside}, {""}, false, true);
    ASSERT_NE(home, 0u);
    const VRW::CWorkspace* ws = m_pList->GetWorkspaceByID(home).GetObject();
    ASSERT_TRUE(ws->IsWorkspaceStoredInHomeDir());
    const VCM::CString local = ws->GetPathMapDest(0).GeneratePath() + L"/a.txt";
    // Getting the local path back unchanged means the content is placed beside the file itself and
    // not in the database folder.
    EXPECT_EQ(Narrow(ws->EditTempStem(local)), Narrow(local));
}

TEST_F(CWorkspaceEnumTest, ExistingDatabasesAreReusedOrRefusedAsTheCaseRequires)
{
    // A native database under the root: a multi-user workspace takes it over (W0224).
    m_tRoots.WriteFile("shared/.tarnix/workspace.tdf", "x");
    EXPECT_NE(Add({m_tRoots.Sub("shared")}, {""}, true), 0u);
    EXPECT_EQ(CountShown(L"W0224"), 1);

    // A SQLite file refuses a multi-user workspace (E0891).
    ForgetShown();
    m_tRoots.WriteFile("sq/.tarnix/workspace.db", "x");
    EXPECT_EQ(Add({m_tRoots.Sub("sq")}, {""}, true), 0u);
    EXPECT_EQ(CountShown(L"E0891"), 1);

    // A home-folder database file that exists is never taken over, asked for or not (E0726).
    struct TCase
    {
        const char* m_pszRoot;               // root below the temporary folder
        std::vector<std::string> m_aFolders; // stream folders
        bool m_bInHome;                      // dbInHomeFolder
    };
    // "h1" asks for the home folder, while "h2" gets there through its stream folder "src". Both
    // must meet the existing file in the same way.
    const TCase cases[] = {{"h1", {""}, true}, {"h2", {"src"}, false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszRoot);
        ForgetShown();
        // The probe asks GetDBPath where the database will go, so the file can be planted before
        // Add runs. It maps the stream root even for "h2", which works because the name follows
        // from the local root and not from the stream folder.
        VDB::TMappingRecord probe;
        probe.StoreDBInHomeDir(true);
        VCM::CArray<VCM::CFilePath> sources = Paths({""});
        VCM::CArray<VCM::CFilePath> roots = Paths({m_tRoots.Sub(c.m_pszRoot)});
        probe.SetMultiPathEntries(sources, roots);
        const std::string file = Narrow(VRW::CWorkspace::GetDBPath(probe)) + ".db";
        std::ofstream(file) << "x";
        EXPECT_EQ(Add({m_tRoots.Sub(c.m_pszRoot)}, c.m_aFolders, false, c.m_bInHome), 0u);
        EXPECT_EQ(CountShown(L"E0726"), 1);
        EXPECT_EQ(CountShown(L"W0224"), 0);
    }
}

TEST_F(CWorkspaceEnumTest, RootsWhoseDatabaseNamesCollideAreRefused)
{
    // "<t>/u/ws" and "<t>/u_ws" give one home-folder database name.
    ASSERT_NE(Add({m_tRoots.Sub("u/ws")}, {""}, false, true), 0u);
    EXPECT_EQ(Add({m_tRoots.Sub("u_ws")}, {""}, false, true), 0u);
    EXPECT_EQ(CountShown(L"E0726"), 1);
    // A space gives the same name as the slash and the underscore do. The count below is 2 because
    // the first E0726 was not forgotten.
    EXPECT_EQ(Add({m_tRoots.Sub("u ws")}, {""}, false, true), 0u);
    EXPECT_EQ(CountShown(L"E0726"), 2);
    EXPECT_EQ(m_pList->GetCount(), 1);
}

TEST_F(CWorkspaceEnumTest, DeleteRemovesDefinitionDatabaseEntryAndTaskLinks)
{
    const unsigned int id = Add({m_tRoots.Sub("del")});
    ASSERT_NE(id, 0u);
    {
        // Attaching opens the workspace so that its database file is on disk, and the end of the
        // scope lets go of it before the deletion.
        VRW::CWorkspacePtr attached(m_pList->GetWorkspaceByID(id).GetObject());
    }
    const std::string base = m_tRoots.Sub("del/.tarnix/workspace");
    ASSERT_TRUE(FileThere(base + ".db"));
    AddTask(1, 5, id, 3);
    AddTask(2, 6, id, 4, 2);
    // Task 3 points to the next ID, so it shows that the deletion clears the links of the deleted
    // workspace alone.
    AddTask(3, 5, id + 1, 7);

    m_pList->DeleteWorkspace(id);
    EXPECT_FALSE(DefinitionExists(id));
    EXPECT_FALSE(m_pList->GetWorkspaceByID(id).IsOk());
    // SQLite keeps its write-ahead log and shared memory in files of their own beside the
    // database, so removing the ".db" file alone could leave these behind.
    for (const char* suffix : {".db", ".db-wal", ".db-shm", "_blob.db", "_blob.db-wal"})
        EXPECT_FALSE(FileThere(base + suffix)) << suffix;
    EXPECT_TRUE(FileThere(m_tRoots.Sub("del")));
    for (unsigned int task : {1u, 2u})
    {
        EXPECT_EQ(LoadTask(task).WorkspaceID, 0u);
        EXPECT_EQ(LoadTask(task).ChangeID, 0u);
    }
    EXPECT_EQ(LoadTask(3).WorkspaceID, id + 1);
    // Deleting an ID that is already gone must do nothing and show nothing.
    m_pList->DeleteWorkspace(id);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

// A clock that moves a second at every look, so that a wait gives up at once.
class CHurriedClock final : public VRM::IClock
{
public:
    // Time moves with the number of readings and not with real time: a wait of 60 seconds is over
    // after about 60 looks.
    uint64_t NowMicroseconds() override { return m_nNow += 1000000; }

private:
    uint64_t m_nNow = 0;
};

// A database that cannot be opened (another process switches the workspace and holds its
// lock) is said, the server's clean-up left out, and the rest of the deletion goes on.
TEST_F(CWorkspaceEnumTest, DeleteOfAWorkspaceWhoseDatabaseCannotBeOpenedGoesOn)
{
    const unsigned int id = Add({m_tRoots.Sub("broken")});
    ASSERT_NE(id, 0u);
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_pList->GetWorkspaceByID(id);
    {
        VRW::CWorkspacePtr attached(workspace.GetObject());
    }
    std::string lockFile;
    ASSERT_TRUE(
        VCM::ToFileSystemName(workspace.GetObject()->GetDatabasePath() + L".lck", lockFile));
    // flock ties the lock to this open file and not to the process, so a second open of the file
    // within the same process is blocked just as another process would be. LOCK_NB makes the test
    // fail instead of hang if the lock is already taken.
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0) << lockFile;
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ForgetShown();
    {
        CHurriedClock clock;
        VRM::SetClock(&clock);
        m_pList->DeleteWorkspace(id);
        // The clock is a local object installed globally, so it must be taken out before the scope
        // ends, or later waits would use a dangling pointer.
        VRM::SetClock(nullptr);
    }
    ::close(held);
    EXPECT_FALSE(DefinitionExists(id));
    EXPECT_FALSE(m_pList->GetWorkspaceByID(id).IsOk());
    // Exactly one message may appear: the failure to open is reported once, and the remaining
    // steps add nothing.
    ASSERT_EQ(m_pConnection->m_aMessages.size(), 1u);
    EXPECT_EQ(m_pConnection->m_aMessages[0].m_eShown, CTestConnectionProxy::SHOWN_ERROR);
    const std::string text = Narrow(VCM::CString(m_pConnection->m_aMessages[0].m_strText));
    EXPECT_EQ(text.rfind("Handled exception whilst getting workspace stream name (Failed to open "
                         "workspace database",
                         0),
              0u)
        << text;
}

TEST_F(CWorkspaceEnumTest, DeleteOfAMultiUserWorkspaceKeepsDatabaseAndTasks)
{
    const unsigned int id = Add({m_tRoots.Sub("multi")}, {""}, true);
    ASSERT_NE(id, 0u);
    {
        VRW::CWorkspacePtr attached(m_pList->GetWorkspaceByID(id).GetObject());
    }
    const std::string base = m_tRoots.Sub("multi/.tarnix/workspace");
    ASSERT_TRUE(FileThere(base + ".tdf"));
    AddTask(1, 5, id, 3);
    m_pList->DeleteWorkspace(id);
    EXPECT_FALSE(DefinitionExists(id));
    EXPECT_EQ(m_pList->GetCount(), 0);
    // The mapping row and the list entry are gone, but the native database file and the task's
    // link stay, unlike after deleting a single-user workspace.
    EXPECT_TRUE(FileThere(base + ".tdf"));
    EXPECT_EQ(LoadTask(1).WorkspaceID, id);
}

} // namespace

} // namespace TARNIX::TEST
