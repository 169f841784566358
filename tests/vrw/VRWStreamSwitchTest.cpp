#include "VRWIntegrityCheck.h"
#include "VRWStreamSwitchFixture.h"

#include "vdb/VDBTransaction.h"
#include "vrm/VRMClock.h"
#include "vrw/VRWChangeEnum.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

// A clock of the client that moves a second forward at every reading, from the monotonic
// clock's present.
class CSteppingClock final : public VRM::IClock
{
public:
    uint64_t NowMicroseconds() override
    {
        return m_nStart + 1000000 * static_cast<uint64_t>(m_nReadings.fetch_add(1) + 1);
    }
    int Readings() const { return m_nReadings.load(); }

private:
    const uint64_t m_nStart = VRM::ClockNowMicroseconds();
    std::atomic<int> m_nReadings{0};
};

TEST_P(CStreamSwitchTest, SwitchesToTheOtherStreamAndBackKeepingTheUsersWork)
{
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    EXPECT_EQ(kStreamB, Workspace().GetStreamID());
    EXPECT_EQ(1, m_oServer.m_nUpdates);
    EXPECT_EQ(1, m_oServer.m_nSyncs);
    const VDB::TMappingRecord onB = LoadDefinition(m_oDefinition.ID);
    EXPECT_EQ(kStreamB, onB.StreamID);
    EXPECT_EQ(m_oDefinition.GetVersion() + 1, onB.GetVersion());
    EXPECT_EQ(ExpectedOnB(), ReadTree(RootText()));
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(kStreamB, DatabaseStream(DB()));
        ExpectIntegrityClean(DB());
    }
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();

    // Back to A: A's files again, the user's work as it was.
    m_oWorkspace = Reopen();
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamA, true, false));
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    EXPECT_EQ(m_oDefinition.GetVersion() + 2, LoadDefinition(m_oDefinition.ID).GetVersion());
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();
    EXPECT_FALSE(CTempDir::Exists(RootText() + "/newB"));
}

// The old tree's files are looked at while the new database fills: what the user writes in
// that time is still never deleted, neither a file the new stream changes nor one it keeps.
TEST_P(CStreamSwitchTest, FilesEditedWhileTheNewDatabaseFillsKeepTheUsersWork)
{
    m_oServer.m_fnDuringUpdate = [this]
    {
        Write("changes.txt", "a version\nedited during the switch\n");
        Write("same.txt", "same\nedited during the switch\n");
        Write("gone.txt", "only on a\nedited during the switch\n");
    };
    Workspace().RebaseToStream(kStreamB, true, false);
    EXPECT_EQ(kStreamB, Workspace().GetStreamID());
    const TTree onDisk = ReadTree(RootText());
    for (const char* path : {"changes.txt", "same.txt", "gone.txt"})
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(onDisk.count(path));
        EXPECT_NE(std::string::npos, onDisk.at(path).find("edited during the switch"));
    }
    EXPECT_EQ("e\nmine too\n", onDisk.at("onlyA/edit.txt"));
    EXPECT_FALSE(onDisk.count("onlyA/x.txt"));
    EXPECT_EQ("y\n", onDisk.at("newB/y.txt"));
}

// The synchronous mode a transaction of the database commits with (SQLite).
int CommitSync(VDB::CDatabase* db)
{
    VDB::CTransaction txn(db, 60000);
    sqlite3_stmt* statement = nullptr;
    int mode = -1;
    if (sqlite3_prepare_v2(static_cast<sqlite3*>(txn.GetDbTxn()), "PRAGMA synchronous", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        mode = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    txn.Abort();
    return mode;
}

// The new database's update commits without waiting for the disk (nothing depends on it yet);
// from the comparison on, and in the database the workspace ends with, every commit waits.
TEST_P(CStreamSwitchTest, OnlyTheNewDatabasesFillingCommitsWithoutWaiting)
{
    if (GetParam() != ENGINE_SQLITE)
        GTEST_SKIP() << "the native engine flushes every commit";
    int duringUpdate = -1;
    m_oServer.m_fnDuringUpdate = [&] { duringUpdate = CommitSync(Workspace().GetDB()->GetDB()); };
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    EXPECT_EQ(0, duringUpdate);
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(2, CommitSync(DB().GetDB()));
    }
    // A failed update leaves the old database as it was, flushing as ever.
    m_oServer.m_bFailUpdate = true;
    EXPECT_EQ(1, Workspace().RebaseToStream(kStreamA, true, false));
    VRW::CWorkspacePtr attached(&Workspace());
    EXPECT_EQ(kStreamB, DatabaseStream(DB()));
    EXPECT_EQ(2, CommitSync(DB().GetDB()));
}

// The caller may hold the workspace attached (as the repair command does): its handle works
// on the new database afterwards, and other threads can open it again.
TEST_P(CStreamSwitchTest, TheCallersAttachWorksOnTheNewDatabaseAfterwards)
{
    VRW::CWorkspacePtr held(&Workspace());
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    EXPECT_EQ(kStreamB, DatabaseStream(DB()));
    std::thread other(
        [&]
        {
            VRW::CWorkspacePtr handle(&Workspace());
            EXPECT_EQ(kStreamB, DatabaseStream(*Workspace().GetDB()));
        });
    other.join();
}

// The database a committed switch opened after its swap serves the next first attach as it
// is, detached until then; the old database a failed switch ends with, opened for the switch
// alone, is dropped and opened again.
TEST_P(CStreamSwitchTest, TheDatabaseOpenedAfterTheSwapServesTheNextAttach)
{
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    VDB::CDatabase* const kept = Workspace().GetDB()->GetDB();
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(kept->IsDetached());
    // It knew the new database's tables without reading them: those it was made with.
    EXPECT_EQ(GetParam() == ENGINE_SQLITE, Workspace().GetDB()->HoldsImageTables());
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(kept, DB().GetDB());
        EXPECT_FALSE(kept->IsDetached());
        EXPECT_EQ(kStreamB, DatabaseStream(DB()));
        ExpectIntegrityClean(DB());
    }
    m_oServer.m_bFailUpdate = true;
    EXPECT_EQ(1, Workspace().RebaseToStream(kStreamA, true, false));
    EXPECT_EQ(nullptr, Workspace().GetDB()->GetDB());
    VRW::CWorkspacePtr attached(&Workspace());
    EXPECT_EQ(kStreamB, DatabaseStream(DB()));
}

TEST_P(CStreamSwitchTest, RebuildKeepsStreamVersionAndDisk)
{
    m_oServer.m_aStreams[kStreamA]["later.txt"] = "came later\n";
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamA, false, true)) << Shown();
    const VDB::TMappingRecord stored = LoadDefinition(m_oDefinition.ID);
    EXPECT_EQ(kStreamA, stored.StreamID);
    EXPECT_EQ(m_oDefinition.GetVersion(), stored.GetVersion());
    // Nothing on disk was touched: no comparison, no sync.
    EXPECT_EQ(0, m_oServer.m_nSyncs);
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();
}

// Each refusal or failure: the result, the message, and what it leaves (definition, disk,
// database files).
struct TFailureCase
{
    const char* m_pName;     // the case
    unsigned int m_nStream;  // asked for
    bool m_bContent;         // switchContent
    const wchar_t* m_pShown; // the message expected
    bool m_bOnB;             // the switch committed nonetheless
    void (*m_pArrange)(const std::string& root, CFakeSwitchServer&, int& lockFd);
    int m_nChangeset = 0;       // a local changeset with an item: 1 this client's, 2 another's
    bool m_bSkipShelve = false; // skipShelve
};

class CStreamSwitchFailureTest : public CStreamSwitchTest
{
public:
    // A local changeset holding one item (the count is all the switch reads of it).
    void AddLocalChangeset(bool otherClient)
    {
        VRW::CWorkspacePtr attached(&Workspace());
        VCM::CIdentity client = *DB().GetClientIdentity(nullptr);
        if (otherClient)
            client.Generate();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = otherClient ? L"theirs" : L"mine";
        change.Description = L"work in progress";
        change.MappingID = m_oDefinition.ID;
        change.SetClientIdentity(client);
        change.Props.SetProperty(4, 1u);
        it.Add(&change);
        it.Close();
        txn.Commit();
    }
    void RunCase(const TFailureCase& c)
    {
        SCOPED_TRACE(c.m_pName);
        int lockFd = -1;
        if (c.m_pArrange)
            c.m_pArrange(RootText(), m_oServer, lockFd);
        if (c.m_nChangeset != 0)
            AddLocalChangeset(c.m_nChangeset == 2);
        EXPECT_EQ(1, Workspace().RebaseToStream(c.m_nStream, c.m_bContent, c.m_bSkipShelve));
        if (c.m_pShown)
        {
            EXPECT_TRUE(WasShown(c.m_pShown)) << Shown();
        }
        if (lockFd >= 0)
            ::close(lockFd);
        const VDB::TMappingRecord stored = LoadDefinition(m_oDefinition.ID);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (c.m_bOnB)
        {
            EXPECT_EQ(kStreamB, stored.StreamID);
        }
        else
        {
            EXPECT_EQ(kStreamA, stored.StreamID);
            EXPECT_EQ(m_oDefinition.GetVersion(), stored.GetVersion());
            EXPECT_EQ(m_oOnA, ReadTree(RootText()));
        }
        ExpectCleanFolder();
        // Whatever happened, the workspace opens on the stream its definition names.
        m_oWorkspace = Reopen();
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(stored.StreamID, DatabaseStream(DB()));
        if (c.m_nChangeset != 0)
        {
            VCM::TObjectInvokeRef<VRW::CChangeEnum> all = Workspace().GetAllLocalChanges();
            ASSERT_TRUE(all->GetFirst());
            EXPECT_EQ(1u, all->GetRecord().GetItemCount());
        }
        ExpectIntegrityClean(DB());
    }
};

const TFailureCase kFailures[] = {
    {"update fails", kStreamB, true, nullptr, false,
     [](const std::string&, CFakeSwitchServer& server, int&) { server.m_bFailUpdate = true; }},
    {"another stream without its files", kStreamB, false, L"W0973", false, nullptr},
    {"held by another process", kStreamB, true, L"W0236", false,
     [](const std::string& root, CFakeSwitchServer&, int& lockFd)
     {
         // A second open file description takes the lock as another process would.
         lockFd = ::open((root + "/.tarnix/workspace.lck").c_str(), O_RDWR | O_CREAT, 0666);
         ASSERT_GE(lockFd, 0);
         ASSERT_EQ(0, ::flock(lockFd, LOCK_SH));
     }},
    {"changeset of another client", kStreamB, true, L"W0970", false, nullptr, 2},
    {"server too old to shelve", kStreamB, true, L"W0237", false, nullptr, 1},
    {"sync fails after the commit", kStreamB, true, L"W0974", true,
     [](const std::string&, CFakeSwitchServer& server, int&) { server.m_bFailSync = true; }},
};

TEST_P(CStreamSwitchFailureTest, FailuresLeaveTheWorkspaceWhollyOnOneStream)
{
    for (const TFailureCase& c : kFailures)
    {
        TearDown();
        SetUp();
        RunCase(c);
    }
}

// A switch told not to shelve goes through with local changesets of this client or another:
// nothing is shelved, and the changesets go with the old database, as the caller asked.
TEST_P(CStreamSwitchFailureTest, ASwitchWithoutShelvingLeavesTheChangesetsBehind)
{
    for (const int changeset : {1, 2})
    {
        SCOPED_TRACE(changeset == 1 ? "this client's" : "another client's");
        TearDown();
        SetUp();
        AddLocalChangeset(changeset == 2);
        ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, true)) << Shown();
        EXPECT_TRUE(m_oServer.Steps().empty());
        EXPECT_EQ(kStreamB, LoadDefinition(m_oDefinition.ID).StreamID);
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(kStreamB, DatabaseStream(DB()));
        VCM::TObjectInvokeRef<VRW::CChangeEnum> all = Workspace().GetAllLocalChanges();
        for (bool found = all->GetFirst(); found; found = all->GetNext())
            EXPECT_EQ(0u, all->GetRecord().GetItemCount()) << all->GetRecord().ChangeID;
        ExpectIntegrityClean(DB());
    }
}

// Another thread attaching while the switch replaces the database waits for its end and then
// works on the new database.
TEST_P(CStreamSwitchTest, AThreadAttachingDuringTheSwitchWaitsForTheNewDatabase)
{
    std::atomic<bool> attached{false};
    std::atomic<unsigned int> seen{0};
    std::thread other;
    m_oServer.m_fnDuringUpdate = [&]
    {
        other = std::thread(
            [&]
            {
                VRW::CWorkspacePtr handle(&Workspace());
                attached = true;
                seen = DatabaseStream(*Workspace().GetDB());
            });
        // The other thread is held at its attach while the switch runs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (Workspace().GetAttachesWaitingForSwitch() == 0 && !attached.load() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(1, Workspace().GetAttachesWaitingForSwitch());
        EXPECT_FALSE(attached.load());
    };
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    other.join();
    EXPECT_TRUE(attached.load());
    EXPECT_EQ(kStreamB, seen.load());
}

// While another process switches (it holds the workspace lock exclusively), a first attach
// waits for it and gives up with EWorkspaceNotInitialised; once the lock is free it opens.
TEST_P(CStreamSwitchTest, AFirstAttachWaitsForASwitchOfAnotherProcess)
{
    const int fd = ::open((DatabaseFolder() + "/workspace.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::flock(fd, LOCK_EX));
    {
        // The client's clock moves a second on at every reading: the attach sits out its five
        // seconds without the test doing so, trying again at each of them.
        CSteppingClock clock;
        VRM::SetClock(&clock);
        EXPECT_THROW(VRW::CWorkspacePtr attached(&Workspace()), VRW::EWorkspaceNotInitialised);
        VRM::SetClock(nullptr);
        EXPECT_GE(clock.Readings(), 6);
    }
    ::close(fd);
    VRW::CWorkspacePtr attached(&Workspace());
    EXPECT_EQ(kStreamA, DatabaseStream(DB()));
}

TEST_P(CStreamSwitchTest, WorkspaceOfTwoRootsIsRefused)
{
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    MakeWorkspace(GetParam(), {{L"", m_tRoots.Sub("one")}, {L"sub", m_tRoots.Sub("two")}});
    EXPECT_EQ(1, Workspace().RebaseToStream(kStreamB, true, false));
    EXPECT_TRUE(WasShown(L"W0236"));
    EXPECT_EQ(0, m_oServer.m_nUpdates);
}

// The switch runs in a child killed at a named point; the first attach afterwards finds the
// workspace wholly on A or wholly on B, and a rerun completes the switch.
struct TCrashPoint
{
    const char* m_pPoint; // where the child dies
    bool m_bOnB;          // the switch had committed
};

const TCrashPoint kCrashPoints[] = {
    {"checked", false},     {"opened", false},    {"updated", false}, {"compared", true},
    {"synced", true},       {"closed-old", true}, {"closed", true},   {"renamed-companion", true},
    {"renamed-main", true}, {"swapped", true},
};

const char* s_pKillAt = nullptr;

void KillAtPoint(const char* point)
{
    if (s_pKillAt && std::strcmp(point, s_pKillAt) == 0)
        ::kill(::getpid(), SIGKILL);
}

TEST_P(CStreamSwitchTest, CrashAtEachPointLeavesOneStreamAndARerunFinishes)
{
    for (const TCrashPoint& crash : kCrashPoints)
    {
        SCOPED_TRACE(crash.m_pPoint);
        TearDown();
        SetUp();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            s_pKillAt = crash.m_pPoint;
            VRW::SetSwitchPointHook(&KillAtPoint);
            VCM::TObjectRef<VRW::CWorkspace> child = Reopen();
            child.GetObject()->RebaseToStream(kStreamB, true, false);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ran past " << crash.m_pPoint;

        m_oWorkspace = Reopen();
        {
            VRW::CWorkspacePtr attached(&Workspace());
            const unsigned int expected = crash.m_bOnB ? kStreamB : kStreamA;
            EXPECT_EQ(expected, Workspace().GetStreamID()) << Shown();
            EXPECT_EQ(expected, DatabaseStream(DB()));
            EXPECT_EQ(expected, LoadDefinition(m_oDefinition.ID).StreamID);
            ExpectIntegrityClean(DB());
        }
        const TTree disk = ReadTree(RootText());
        if (!crash.m_bOnB)
        {
            EXPECT_EQ(m_oOnA, disk);
        }
        // The user's work is on disk whatever the point.
        EXPECT_EQ("base a\nmine\n", disk.at("edited.txt"));
        EXPECT_EQ("e\nmine too\n", disk.at("onlyA/edit.txt"));
        EXPECT_EQ("not versioned\n", disk.at("notes.txt"));
        EXPECT_EQ(0u, disk.count("gone.txt") * crash.m_bOnB);

        // A rerun (a switch, or a sync on B) brings the disk to B.
        if (crash.m_bOnB)
        {
            VRW::CWorkspacePtr attached(&Workspace());
            ASSERT_TRUE(m_oServer.SyncToLatest(Workspace()));
        }
        else
            ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false));
        EXPECT_EQ(ExpectedOnB(), ReadTree(RootText()));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        ExpectCleanFolder();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CStreamSwitchTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, CStreamSwitchFailureTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

namespace
{

// Shelvesets a switch listed: each restored once (unshelved, integrated, deleted); one left
// with conflicts warns once and keeps its shelveset and entry; one the server refuses stays
// listed for the next restore. The list survives the switch into the new database.
TEST_P(CStreamSwitchTest, ListedShelvesetsAreRestoredOnceAndTheRestStayListed)
{
    StoreShelved({21, 22, 23});
    m_oServer.m_aConflicts = {22};
    m_oServer.m_aRefused = {23};
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    // The listed ones are restored into the old database first, then what is left is carried
    // into the new one and restored there: 22 warns each time its integration has
    // conflicts. (The fake's pending changeset is a file that follows the disk: a real one
    // stays with the old database and is fetched again.)
    const std::vector<std::string> steps = {"U21", "I21", "D21", "U22"};
    EXPECT_EQ(steps, m_oServer.Steps());
    EXPECT_EQ(std::vector<unsigned int>({22, 23}), StillShelved());
    int conflicts = 0;
    for (const std::wstring& text : m_pConnection->Shown(CTestConnectionProxy::SHOWN_WARNING))
        conflicts += text.find(L"Unable to integrate changes due to conflicts") == 0 ? 1 : 0;
    EXPECT_EQ(2, conflicts) << Shown();
    EXPECT_TRUE(WasShown(L"W0975"));

    // The conflicts resolved and the server willing: both finish, each once.
    m_oServer.m_aConflicts.clear();
    m_oServer.m_aRefused.clear();
    Workspace().RestorePendingShelvesets();
    const std::vector<std::string> after = {"U21", "I21", "D21", "U22", "I22",
                                            "D22", "U23", "I23", "D23"};
    EXPECT_EQ(after, m_oServer.Steps());
    EXPECT_TRUE(StillShelved().empty());
    Workspace().RestorePendingShelvesets();
    EXPECT_EQ(after, m_oServer.Steps());
}

// Killed between the steps of a restore, the next restore neither loses a shelveset nor
// applies one twice.
TEST_P(CStreamSwitchTest, RestoreCutShortIsFinishedExactlyOnce)
{
    for (const char* point : {"unshelved", "integrated"})
    {
        SCOPED_TRACE(point);
        TearDown();
        SetUp();
        StoreShelved({31, 32});
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            s_pKillAt = point;
            VRW::SetSwitchPointHook(&KillAtPoint);
            VCM::TObjectRef<VRW::CWorkspace> child = Reopen();
            child.GetObject()->RestorePendingShelvesets();
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
        m_oWorkspace = Reopen();
        Workspace().RestorePendingShelvesets();
        std::map<std::string, int> counts;
        for (const std::string& step : m_oServer.Steps())
            ++counts[step];
        for (const char* step : {"U31", "I31", "U32", "I32"})
            EXPECT_EQ(1, counts[step]) << step;
        EXPECT_LE(1, counts["D31"]);
        EXPECT_LE(1, counts["D32"]);
        EXPECT_TRUE(StillShelved().empty());
    }
}

} // namespace

} // namespace TARNIX::TEST
