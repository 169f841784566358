// The sync of a workspace's files: plans for each kind of target, the actions on disk and in
// the user-folder records, local changes kept, and a second sync to the same target that
// changes nothing.

#include "VROSyncFixture.h"

#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWLockProxy.h"

namespace TARNIX::TEST
{

namespace
{

using TPlan = std::vector<std::string>;
using TDisk = std::map<std::string, std::string>;

class CSyncStateTest : public CSyncFixture
{
protected:
    void SetUp() override
    {
        CSyncFixture::SetUp();
        m_nA = ServerFile(L"a.txt", {{"a1\n"}, {"a2\n"}, {"a3\n"}});
        m_nB = ServerFile(L"b.txt", {{"b1\n"}});
        m_nD = ServerFile(L"d.txt", {{"d1\n"}, {"d1\n"}});
        Changeset(1, {{0, m_nA, m_nRoot, "/a.txt", 0, 1},
                      {0, m_nB, m_nRoot, "/b.txt", 0, 1},
                      {0, m_nD, m_nRoot, "/d.txt", 0, 1}});
        Changeset(2, {{1, m_nA, m_nRoot, "/a.txt", 1, 2}, {3, m_nD, m_nRoot, "/d.txt", 1, 2}});
        Changeset(3, {{1, m_nA, m_nRoot, "/a.txt", 2, 3}});
    }
    void TearDown() override
    {
        ExpectIntegrityClean(DB());
        CSyncFixture::TearDown();
    }
    TDisk Files() const
    {
        TDisk disk;
        for (const char* name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt"})
            disk[name] = Disk(name);
        return disk;
    }

    unsigned int m_nA = 0, m_nB = 0, m_nD = 0;
};

// Each row runs on the state the rows before it left.
TEST_P(CSyncStateTest, PlansAndDiskForEachTarget)
{
    const long between = 1700000000 + 2 * 3600 + 60; // after cs2, before cs3
    struct TRow
    {
        std::string m_strTarget;
        TPlan m_aPlan;
        TDisk m_aDisk;
    } rows[] = {
        {"",
         {"1 3 /a.txt", "1 1 /b.txt", "3 1 /d.txt"},
         {{"/a.txt", "a3\n"},
          {"/b.txt", "b1\n"},
          {"/c.txt", "<missing>"},
          {"/d.txt", "<missing>"}}},
        // Back to a changeset: cs1 applied, the later ones undone.
        {"cs1",
         {"1 1 /a.txt", "1 1 /b.txt", "1 1 /d.txt"},
         {{"/a.txt", "a1\n"}, {"/b.txt", "b1\n"}, {"/c.txt", "<missing>"}, {"/d.txt", "d1\n"}}},
        {"@" + std::to_string(between),
         {"1 2 /a.txt", "3 1 /d.txt"},
         {{"/a.txt", "a2\n"},
          {"/b.txt", "b1\n"},
          {"/c.txt", "<missing>"},
          {"/d.txt", "<missing>"}}},
        // Forced: every listed file again, then what is newer.
        {"forced",
         {"1 3 /a.txt", "1 1 /b.txt"},
         {{"/a.txt", "a3\n"},
          {"/b.txt", "b1\n"},
          {"/c.txt", "<missing>"},
          {"/d.txt", "<missing>"}}},
        {"",
         {},
         {{"/a.txt", "a3\n"},
          {"/b.txt", "b1\n"},
          {"/c.txt", "<missing>"},
          {"/d.txt", "<missing>"}}},
    };
    for (const TRow& row : rows)
    {
        SCOPED_TRACE("target '" + row.m_strTarget + "'");
        ASSERT_TRUE(Sync(row.m_strTarget));
        EXPECT_EQ(row.m_aPlan, FilePlan());
        EXPECT_EQ(row.m_aDisk, Files());
    }
    const std::map<std::string, unsigned int> entries = Entries(m_nRoot);
    EXPECT_EQ((std::map<std::string, unsigned int>{{"a.txt", 3}, {"b.txt", 1}}), entries);
}

TEST_P(CSyncStateTest, SecondSyncToTheSameTargetChangesNothing)
{
    ASSERT_TRUE(Sync(""));
    const TDisk before = Snapshot();
    struct stat first;
    ASSERT_EQ(0, ::lstat((RootText() + "/a.txt").c_str(), &first));
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_TRUE(FilePlan().empty());
    EXPECT_EQ(0u,
              m_pSync->GetFilesAdded() + m_pSync->GetFilesUpdated() + m_pSync->GetFilesDeleted());
    EXPECT_EQ(before, Snapshot());
    struct stat second;
    ASSERT_EQ(0, ::lstat((RootText() + "/a.txt").c_str(), &second));
    EXPECT_EQ(first.st_ino, second.st_ino);
    // The same for a forced sync: every file is judged, none rewritten.
    ASSERT_TRUE(Sync("forced"));
    EXPECT_EQ(before, Snapshot());
    ASSERT_EQ(0, ::lstat((RootText() + "/a.txt").c_str(), &second));
    EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST_P(CSyncStateTest, RenamesMoveTheFileAndItsEntry)
{
    const unsigned int r = ServerFile(L"r.txt", {{"r1\n"}, {"r1\n"}, {"r1\n"}});
    Changeset(4, {{0, r, m_nRoot, "/r.txt", 0, 1}});
    ASSERT_TRUE(Sync(""));
    Changeset(5, {{1, r, m_nRoot, "/r.txt", 1, 2, "/s.txt"}});
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ((TPlan{"3 2 /r.txt", "2 2 /s.txt"}), FilePlan());
    EXPECT_EQ("<missing>", Disk("/r.txt"));
    EXPECT_EQ("r1\n", Disk("/s.txt"));
    EXPECT_EQ(2u, Entries(m_nRoot)["s.txt"]);
    EXPECT_EQ(0u, Entries(m_nRoot).count("r.txt"));
    // A case-only rename keeps the file and drops the old entry.
    Changeset(6, {{1, r, m_nRoot, "/s.txt", 2, 3, "/S.txt"}});
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ((TPlan{"4 3 /s.txt", "2 3 /S.txt"}), FilePlan());
    EXPECT_EQ("r1\n", Disk("/S.txt"));
    EXPECT_EQ(3u, Entries(m_nRoot)["S.txt"]);
}

TEST_P(CSyncStateTest, LocalChangesAreKeptAndCheckedOut)
{
    ASSERT_TRUE(Sync("cs1"));
    // a.txt edited without check-out; an unversioned e.txt where the server adds one.
    Write("/a.txt", "my edit\n");
    const unsigned int e = ServerFile(L"e.txt", {{"server e\n"}});
    Changeset(4, {{0, e, m_nRoot, "/e.txt", 0, 1}});
    Write("/e.txt", "my own e\n");
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    // Both stay as the user left them: nothing is merged into them and no copy is made
    // beside them. a.txt stays listed at revision 1, which its edit was made from, so its
    // check-out is out of date and its check-in cannot undo revisions 2 and 3.
    const std::string marked = "my edit\n";
    EXPECT_EQ(marked, Disk("/a.txt"));
    EXPECT_EQ("<missing>", Disk("/.#a.txt.1"));
    EXPECT_EQ(1u, Entries(m_nRoot)["a.txt"]);
    EXPECT_EQ("my own e\n", Disk("/e.txt"));
    EXPECT_TRUE(WasShown(L"W0223")); // a.txt, which the update may replace
    EXPECT_TRUE(WasShown(L"W0222")); // e.txt, an add onto an existing file
    EXPECT_EQ(2, m_pSync->GetCheckoutPaths().GetCount());
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
    EXPECT_TRUE(locks->IsFileCheckedOut(m_nA));
    EXPECT_TRUE(locks->IsFileCheckedOut(e));
    // The kept files are not touched again by the next sync.
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ(marked, Disk("/a.txt"));
    EXPECT_EQ("my own e\n", Disk("/e.txt"));
}

TEST_P(CSyncStateTest, ADeleteKeepsAFileChangedOnDisk)
{
    ASSERT_TRUE(Sync("cs1"));
    Write("/d.txt", "still needed\n");
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("still needed\n", Disk("/d.txt"));
    EXPECT_TRUE(WasShown(L"W0222"));
    EXPECT_EQ(0u, Entries(m_nRoot).count("d.txt"));
}

// A pending folder item names a folder: a file of the same number is not pending by it, and
// the server's delete of that file reaches the disk.
TEST_P(CSyncStateTest, APendingFolderItemDoesNotKeepTheFileOfItsNumber)
{
    ASSERT_TRUE(Sync("cs1"));
    for (unsigned short type : {2, 4})
    {
        SCOPED_TRACE(type == 2 ? "folder add" : "folder delete");
        Changeset(100 + type, {{type, m_nD, m_nRoot, "/folder" + std::to_string(type)}}, 0, true);
    }
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_FALSE(WasShown(L"W0990"));
    EXPECT_EQ("<missing>", Disk("/d.txt"));
    EXPECT_EQ(0u, Entries(m_nRoot).count("d.txt"));
}

TEST_P(CSyncStateTest, LocalChangesetsAreAppliedToLatestAndNeverUndoneOnDisk)
{
    ASSERT_TRUE(Sync(""));
    // x.txt added here: on disk, listed with its first local revision.
    const unsigned int x = NewFile(L"x.txt", 1);
    Store(x, VRW::WS_STREAM_LOCAL, {{"local x\n"}});
    CWorkspaceBuilder(DB()).ListFile(VRW::WS_STREAM_PARENT, m_nRoot, L"x.txt", x);
    Write("/x.txt", "local x\n");
    Changeset(100, {{0, x, m_nRoot, "/x.txt", 0, 1}}, 0, true);
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("local x\n", Disk("/x.txt"));
    // A sync to a changeset plans the local add's undo, but the added file stays.
    ForgetShown();
    ASSERT_TRUE(Sync("cs2"));
    TPlan plan = FilePlan();
    EXPECT_NE(std::find(plan.begin(), plan.end(), "3 1 /x.txt"), plan.end());
    EXPECT_EQ("local x\n", Disk("/x.txt"));
    EXPECT_TRUE(WasShown(L"W0990"));
    // Forced: local changesets are not read.
    ASSERT_TRUE(Sync("forced"));
    plan = FilePlan();
    EXPECT_EQ(std::find(plan.begin(), plan.end(), "3 1 /x.txt"), plan.end());
}

TEST_P(CSyncStateTest, FoldersAreCreatedListedAndDeleted)
{
    const unsigned int sub = ServerFolder(L"sub", m_nRoot);
    const unsigned int f = ServerFile(L"f.txt", {{"in sub\n"}, {"in sub\n"}}, sub);
    Changeset(4, {{2, sub, m_nRoot, "/sub"}, {0, f, sub, "/sub/f.txt", 0, 1}});
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("in sub\n", Disk("/sub/f.txt"));
    EXPECT_EQ((TPlan{"1 /sub"}), FolderPlan());
    EXPECT_EQ(1u, Entries(sub).count("f.txt"));
    Changeset(5, {{3, f, sub, "/sub/f.txt", 1, 2}, {4, sub, m_nRoot, "/sub", 1, 0}});
    ASSERT_TRUE(Sync(""));
    struct stat st;
    EXPECT_NE(0, ::lstat((RootText() + "/sub").c_str(), &st));
}

TEST_P(CSyncStateTest, DatesBeforeTheFirstChangeAreRefused)
{
    ASSERT_TRUE(Sync(""));
    const TDisk before = Snapshot();
    ForgetShown();
    EXPECT_FALSE(Sync("@1000"));
    EXPECT_TRUE(WasShown(L"E0991"));
    EXPECT_EQ(before, Snapshot());
    EXPECT_FALSE(Sync("nosuch"));
    EXPECT_TRUE(WasShown(L"E0817"));
}

TEST_P(CSyncStateTest, AFailedUpdateIsFetchedByTheNextSync)
{
    ASSERT_TRUE(Sync("cs1"));
    // Revision 3 of a.txt is held only by the server, and no download queue can be made.
    EditRecord(m_nA, VRW::WS_STREAM_PARENT, 3,
               [](VDB::TFileRevRecord& rev) { rev.Options = 0x20; });
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_TRUE(WasShown(L"E0717"));
    EXPECT_EQ("a1\n", Disk("/a.txt"));
    EXPECT_EQ(1u | 0x80000000u, Entries(m_nRoot)["a.txt"]);
    // The content is back: the next sync fetches the file although the levels say latest.
    EditRecord(m_nA, VRW::WS_STREAM_PARENT, 3,
               [](VDB::TFileRevRecord& rev) { rev.Options = 0x02; });
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("a3\n", Disk("/a.txt"));
    EXPECT_EQ(3u, Entries(m_nRoot)["a.txt"]);
}

// On a caller's transaction the interim commits commit nothing, and everything the sync
// stores after them still lands in that transaction, which its owner commits.
TEST_P(CSyncStateTest, OnACallersTransactionInterimCommitsKeepEveryRecord)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VRO::CSyncState sync(VRW::CWorkspacePtr(&Workspace()), &txn);
        sync.SetInterimCommitMs(0);
        sync.AddRootFolders();
        ASSERT_TRUE(sync.SyncToLatest(false));
        ASSERT_TRUE(sync.Finalise());
        EXPECT_GT(sync.GetInterimCommits(), 0u);
        txn.Commit();
    }
    EXPECT_EQ((std::map<std::string, unsigned int>{{"a.txt", 3}, {"b.txt", 1}}), Entries(m_nRoot));
    EXPECT_EQ("a3\n", Disk("/a.txt"));
    EXPECT_EQ("b1\n", Disk("/b.txt"));
    ASSERT_TRUE(Sync(""));
    EXPECT_TRUE(FilePlan().empty());
}

// Cancelled from the progress display: nothing of the sync stays, on disk or in the records.
TEST_P(CSyncStateTest, ACancelledSyncLeavesNothingBehind)
{
    ASSERT_TRUE(Sync("cs1"));
    const TDisk before = Snapshot();
    const auto entries = Entries(m_nRoot);
    m_pConnection->m_bCancelRequested = true;
    ForgetShown();
    EXPECT_FALSE(Sync(""));
    m_pSync.reset();
    m_pConnection->m_bCancelRequested = false;
    EXPECT_TRUE(WasShown(L"W0003"));
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(entries, Entries(m_nRoot));
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("a3\n", Disk("/a.txt"));
}

// Counted messages stop at the limit (25 by default): message 11 and the first 24 adds are
// shown, the 26th counted message becomes message 22, and nothing further is shown.
TEST_P(CSyncStateTest, CountedMessagesStopAtTheLimit)
{
    std::vector<TSyncItem> adds;
    for (int k = 0; k < 30; ++k)
    {
        const std::wstring name = L"m" + std::to_wstring(k) + L".txt";
        const unsigned int id = ServerFile(name.c_str(), {{"m\n"}});
        adds.emplace_back(0, id, m_nRoot, "/" + Narrow(VCM::CString(name)), 0, 1);
    }
    Changeset(4, adds);
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ(1, CountShown(L"I0011"));
    EXPECT_EQ(24, CountShown(L"I0008"));
    EXPECT_EQ(1, CountShown(L"I0022"));
    EXPECT_EQ(1, CountShown(L"I0006"));
}

// What the sync does with a file somebody holds when it brings a newer revision: a check-out
// in this workspace, this client's or that of another client sharing the workspace, keeps the
// file as it is (nothing merged in, nothing copied beside it), listed at the revision it was
// checked out on, reported, and still checked out and writeable; a check-out by this client in
// another workspace, or another user's lock, belongs to that workspace: here the file is
// written like one nobody holds, in the same mode.
TEST_P(CSyncStateTest, AHeldFileMeetsANewerRevision)
{
    enum THolder
    {
        HERE,      // checked out in this workspace
        ELSEWHERE, // checked out by this client in another workspace
        BOB,       // locked by another user
        NOBODY,
        COLLEAGUE, // checked out by another client of this workspace
    };
    struct TRow
    {
        const char* m_szName;
        THolder m_eHolder;
        const char* m_szEdit;   // the user's bytes; null: unedited
        const char* m_szDisk;   // the file after the sync
        const char* m_szBackup; // its backup after the sync
        int m_nWriteable;       // writeable after the sync; -1: as the file nobody holds
        unsigned int m_nFlags;  // this client's lock flags on it here after the sync
        const wchar_t* m_szShown;
        unsigned int m_nListed; // the revision its entry lists after the sync
    };
    const std::vector<TRow> rows = {
        {"h0.txt", HERE, nullptr, "h1\n", "<missing>", 1, 0x06, L"W0015", 1},
        {"h1.txt", HERE, "my edit\n", "my edit\n", "<missing>", 1, 0x06, L"W0015", 1},
        {"h2.txt", ELSEWHERE, nullptr, "h2\n", "<missing>", -1, 0, nullptr, 2},
        {"h3.txt", BOB, nullptr, "h2\n", "<missing>", -1, 0, nullptr, 2},
        {"h4.txt", NOBODY, nullptr, "h2\n", "<missing>", -1, 0, nullptr, 2},
        {"h5.txt", COLLEAGUE, nullptr, "h1\n", "<missing>", 1, 0, L"W0015", 1},
        {"h6.txt", COLLEAGUE, "bob's edit\n", "bob's edit\n", "<missing>", 1, 0, L"W0015", 1},
    };
    std::vector<unsigned int> ids;
    std::vector<TSyncItem> adds, edits;
    for (const TRow& row : rows)
    {
        const std::string name = row.m_szName;
        ids.push_back(
            ServerFile(VCM::CString(name.c_str(), wxConvUTF8).wc_str(), {{"h1\n"}, {"h2\n"}}));
        adds.emplace_back(0, ids.back(), m_nRoot, "/" + name, 0, 1);
        edits.emplace_back(1, ids.back(), m_nRoot, "/" + name, 1, 2);
    }
    Changeset(4, adds);
    Changeset(5, edits);
    ASSERT_TRUE(Sync("cs4"));

    const VCM::CIdentity me = *DB().GetClientIdentity(nullptr);
    VCM::CIdentity elsewhere;
    elsewhere.Generate();
    VCM::CIdentity bob;
    bob.Generate();
    auto proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    proxy->SetSendChanges(false);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const std::string path = std::string("/") + rows[i].m_szName;
        // Read-only as checked in; the colleague's check-out made the file writeable.
        ASSERT_EQ(
            0, ::chmod((RootText() + path).c_str(), rows[i].m_eHolder == COLLEAGUE ? 0644 : 0444));
        if (rows[i].m_eHolder == HERE)
        {
            VCM::CFilePath item = PathOf(path);
            ASSERT_EQ(0u, proxy->EditFile(item, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                          VCM::CString(), false));
        }
    }
    ASSERT_EQ(0, proxy->Commit());
    proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    {
        // The rows a lock pull leaves for the other workspaces.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> locks(&DB().GetClientLocksTable(), 0, &txn);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].m_eHolder == HERE || rows[i].m_eHolder == NOBODY)
                continue;
            VDB::TClientLocksRecord lock;
            lock.FileID = ids[i];
            lock.ClientIdentity = rows[i].m_eHolder == ELSEWHERE ? me : bob;
            if (rows[i].m_eHolder == COLLEAGUE)
                lock.ChangeID = 99;
            lock.WorkspaceIdentity =
                rows[i].m_eHolder == COLLEAGUE ? DB().GetWorkspaceIdentity() : elsewhere;
            lock.LockType = rows[i].m_eHolder == BOB ? 0x03 : 0x06;
            locks.Add(&lock);
        }
        locks.Close();
        txn.Commit();
    }
    for (const TRow& row : rows)
        if (row.m_szEdit)
            Write(std::string("/") + row.m_szName, row.m_szEdit);

    ForgetShown();
    ASSERT_TRUE(Sync("cs5"));
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
    const std::map<std::string, unsigned int> entries = Entries(m_nRoot);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const TRow& row = rows[i];
        SCOPED_TRACE(row.m_szName);
        const std::string path = std::string("/") + row.m_szName;
        EXPECT_EQ(row.m_szDisk, Disk(path));
        EXPECT_EQ(row.m_szBackup, Disk(std::string("/.#") + row.m_szName + ".1"));
        const bool writeable = ::access((RootText() + path).c_str(), W_OK) == 0;
        if (row.m_nWriteable >= 0)
        {
            EXPECT_EQ(row.m_nWriteable == 1, writeable);
        }
        else
        {
            EXPECT_EQ(::access((RootText() + "/h4.txt").c_str(), W_OK) == 0, writeable);
        }
        unsigned int flags = 0;
        locks->IsFileBeingChanged(ids[i], VCM::CIdentity(), &flags, nullptr, nullptr);
        EXPECT_EQ(row.m_nFlags, flags);
        EXPECT_EQ(row.m_eHolder == HERE, locks->IsFileCheckedOut(ids[i]));
        EXPECT_EQ(row.m_nListed, entries.at(row.m_szName));
        if (row.m_szShown)
        {
            EXPECT_TRUE(WasShown(row.m_szShown)) << Narrow(VCM::CString(row.m_szShown));
        }
    }
    // Nothing kept as an edit without a record.
    for (const wchar_t* id : {L"W0222", L"W0223"})
        EXPECT_FALSE(WasShown(id)) << Narrow(VCM::CString(id));
    // A second sync leaves every file as the first left it.
    ASSERT_TRUE(Sync("cs5"));
    for (const TRow& row : rows)
        EXPECT_EQ(row.m_szDisk, Disk(std::string("/") + row.m_szName)) << row.m_szName;
}

INSTANTIATE_TEST_SUITE_P(Engines, CSyncStateTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
