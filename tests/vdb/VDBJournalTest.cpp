#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "VDBTestDatabase.h"
#include "VDBTestMemEngine.h"
#include "common/TestTempDir.h"
#include "tdb/TDBFile.h"
#include "vdb/VDBException.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CString;
using TARNIX::VDB::TEST::W;

namespace
{

enum TOutcome
{
    Commit,      // commit succeeds
    Abort,       // abort before commit
    FailedCommit // the database commit throws, then the transaction is destroyed
};

} // namespace

TEST(VDBJournal, DiskAndDatabaseAgreeForEveryOperationAndOutcome)
{
    using Dir = TARNIX::TEST::CTempDir;
    struct TOp
    {
        const char* name;
        std::function<void(const Dir&, CTransaction&)> record; // sets files up, records
        std::function<bool(const Dir&)> applied;               // disk shows the operation
        std::function<bool(const Dir&)> untouched;             // disk as before / undone
    };
    const TOp ops[] = {
        {"add", [](const Dir& d, CTransaction& t) { t.FileAdd(W(d.WriteFile("a", "x"))); },
         [](const Dir& d) { return TARNIX::TEST::CTempDir::Exists(d.Sub("a")); },
         [](const Dir& d) { return !TARNIX::TEST::CTempDir::Exists(d.Sub("a")); }},
        {"edit",
         [](const Dir& d, CTransaction& t)
         {
             d.WriteFile("a", "old");
             t.FileEdit(W(d.Sub("a")), W(d.WriteFile("a~1", "new")));
         },
         [](const Dir& d) {
             return Dir::ReadFile(d.Sub("a")) == "new" &&
                    !TARNIX::TEST::CTempDir::Exists(d.Sub("a~1"));
         },
         [](const Dir& d) {
             return Dir::ReadFile(d.Sub("a")) == "old" &&
                    !TARNIX::TEST::CTempDir::Exists(d.Sub("a~1"));
         }},
        {"delete", [](const Dir& d, CTransaction& t) { t.FileDelete(W(d.WriteFile("a", "x"))); },
         [](const Dir& d) { return !TARNIX::TEST::CTempDir::Exists(d.Sub("a")); },
         [](const Dir& d) { return TARNIX::TEST::CTempDir::Exists(d.Sub("a")); }},
        {"rename",
         [](const Dir& d, CTransaction& t)
         {
             d.WriteFile("b", "b");
             t.FileRename(W(d.WriteFile("a", "a")), W(d.Sub("b")));
         },
         [](const Dir& d) {
             return !TARNIX::TEST::CTempDir::Exists(d.Sub("a")) && Dir::ReadFile(d.Sub("b")) == "a";
         },
         [](const Dir& d)
         { return Dir::ReadFile(d.Sub("a")) == "a" && Dir::ReadFile(d.Sub("b")) == "b"; }},
        {"readonly",
         [](const Dir& d, CTransaction& t) { t.FileMakeReadonly(W(d.WriteFile("a", "x"))); },
         [](const Dir& d) { return !TARNIX::TEST::CTempDir::Writable(d.Sub("a")); },
         [](const Dir& d) { return TARNIX::TEST::CTempDir::Writable(d.Sub("a")); }},
        {"folderadd",
         [](const Dir& d, CTransaction& t)
         {
             ::mkdir(d.Sub("f").c_str(), 0775);
             t.FolderAdd(W(d.Sub("f")));
         },
         [](const Dir& d) { return TARNIX::TEST::CTempDir::Exists(d.Sub("f")); },
         [](const Dir& d) { return !TARNIX::TEST::CTempDir::Exists(d.Sub("f")); }},
        // A journaled folder delete never removes a file: the folders without files go, the
        // file keeps its folder.
        {"folderdelete",
         [](const Dir& d, CTransaction& t)
         {
             d.WriteFile("f/x", "x");
             ::mkdir(d.Sub("f/empty").c_str(), 0775);
             ::mkdir(d.Sub("f/empty/sub").c_str(), 0775);
             t.FolderDelete(W(d.Sub("f")));
         },
         [](const Dir& d) {
             return Dir::ReadFile(d.Sub("f/x")) == "x" &&
                    !TARNIX::TEST::CTempDir::Exists(d.Sub("f/empty"));
         },
         [](const Dir& d)
         {
             return TARNIX::TEST::CTempDir::Exists(d.Sub("f/x")) &&
                    TARNIX::TEST::CTempDir::Exists(d.Sub("f/empty/sub"));
         }},
        {"emptyfolderdelete",
         [](const Dir& d, CTransaction& t)
         {
             ::mkdir(d.Sub("f").c_str(), 0775);
             ::mkdir(d.Sub("f/sub").c_str(), 0775);
             t.FileDelete(W(d.Sub("f")));
         },
         [](const Dir& d) { return !TARNIX::TEST::CTempDir::Exists(d.Sub("f")); },
         [](const Dir& d) { return TARNIX::TEST::CTempDir::Exists(d.Sub("f/sub")); }},
    };
    for (const TOp& op : ops)
        for (TOutcome outcome : {Commit, Abort, FailedCommit})
        {
            SCOPED_TRACE(std::string(op.name) + " outcome " + std::to_string(outcome));
            Dir dir;
            VDB::TEST::CMemDatabase db;
            db.m_oRoot.Parse(W(dir.Path()));
            VDB::TEST::CMemTable table(&db);
            table.Open(nullptr, nullptr, false);
            {
                CTransaction txn(&db, 60000);
                CIterator<VDB::TEST::TMemRecord> it(&table, 0, &txn);
                VDB::TEST::TMemRecord rec;
                rec.ID = 7;
                it.Add(&rec);
                op.record(dir, txn);
                // Recording touches nothing (an add was already made by the caller).
                if (std::string(op.name) != "add" && std::string(op.name) != "folderadd")
                {
                    EXPECT_FALSE(op.applied(dir));
                }
                if (outcome == Commit)
                    txn.Commit();
                else if (outcome == Abort)
                    txn.Abort();
                else
                {
                    db.m_bFailNextCommit = true;
                    EXPECT_THROW(txn.Commit(), EDatabaseError);
                }
            }
            bool committed = outcome == Commit;
            EXPECT_EQ(db.m_aoRows.size(), committed ? 1u : 0u);
            EXPECT_TRUE(committed ? op.applied(dir) : op.untouched(dir));
            EXPECT_TRUE(db.m_aoStoredJournal.empty());
        }
}

TEST(VDBJournal, FailingOperationReachesCallerAfterCommit)
{
    TARNIX::TEST::CTempDir dir;
    VDB::TEST::CMemDatabase db;
    db.m_oRoot.Parse(W(dir.Path()));
    CTransaction txn(&db, 60000);
    db.m_aoRows.push_back(VDB::TEST::TMemRecord());
    txn.FileRename(W(dir.Sub("missing")), W(dir.Sub("x")));
    txn.FileDelete(W(dir.WriteFile("a", "x")));
    EXPECT_THROW(txn.Commit(), EFileJournalError);
    EXPECT_EQ(txn.GetPeer(), nullptr);
    EXPECT_EQ(db.m_aoRows.size(), 1u);                          // the commit stands
    EXPECT_FALSE(TARNIX::TEST::CTempDir::Exists(dir.Sub("a"))); // later operations still ran
    EXPECT_TRUE(db.m_aoStoredJournal.empty());
}

TEST(VDBJournal, PathsStayUnderTheRootAndOperationsRunTwiceSafely)
{
    TARNIX::TEST::CTempDir dir;
    TARNIX::TEST::CTempDir outside;
    VDB::TEST::CMemDatabase db;
    db.m_oRoot.Parse(W(dir.Path()));
    CTransaction txn(&db, 60000);
    const std::string victim = outside.WriteFile("v", "keep");
    for (const std::string& bad :
         {victim, dir.Path() + "/../" + outside.Path(), dir.Path(), std::string("relative/a")})
        EXPECT_THROW(txn.FileDelete(W(bad)), EDatabaseError) << bad;
    EXPECT_THROW(txn.FileRename(W(dir.WriteFile("a", "a")), W(victim)), EDatabaseError);

    // A link inside the root that leads out is refused when the journal is performed.
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.Sub("link").c_str()), 0);
    txn.FileDelete(W(dir.Sub("link/v")));
    txn.FileEdit(W(dir.Sub("a")), W(dir.WriteFile("a~1", "new")));
    CFileJournal replay = static_cast<CTransactionPeerJournaled*>(txn.GetPeer())->GetJournal();
    EXPECT_THROW(txn.Commit(), EFileJournalError);
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(victim), "keep");
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(dir.Sub("a")), "new");
    // Completing the same journal again, as the next open does after a crash, changes
    // nothing and fails only where it failed before.
    CString failures = replay.PerformCommit();
    EXPECT_EQ(failures.Freq(L'\n'), 1);
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(dir.Sub("a")), "new");
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(victim), "keep");
}

// The new content of an edit mostly lies beside the file it replaces, and is then told
// recordable by its name alone: every such pair is taken or refused as each of its paths
// checked on its own would be.
TEST(VDBJournal, AnEditsSecondPathIsRefusedExactlyAsItsOwnCheckRefusesIt)
{
    TARNIX::TEST::CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    const CFileJournal journal(root);
    const std::string top = dir.Path() + "/";
    const std::string sub = dir.Path() + "/d/e/";
    const CString nul = W(sub + "a~") + CString(wxString(L"\0", 1)) + W("x");
    const std::string longName(127, 'n');
    const struct
    {
        CString m_strFirst;
        CString m_strSecond;
    } cases[] = {
        {W(sub + "a"), W(sub + "a~t0")},
        {W(top + "a"), W(top + "a~t0")},
        {W(sub + "a"), W(sub + ".")},
        {W(sub + "a"), W(sub + "..")},
        {W(sub + "a"), W(sub)},
        {W(sub + "a"), W(sub + "x\\y")},
        {W(sub + "a"), W(sub + "x/y")},
        {W(sub + "a"), W(sub + "x/../../../..")},
        {W(sub + "a"), W(sub + "../a~1")},
        {W(sub + "a"), W(sub + "/a~1")},
        {W(top + "a"), W(top + "c:a")},
        {W(sub + "a"), W(sub + "c:a")},
        {W(sub + "a"), W(sub) + CString(L"\u00e9~1")},
        {W(sub + "a"), W(sub + longName)},
        {W(sub + "a"), W(sub + longName + "n")},
        {W(sub + "a"), nul},
        {W(sub + "a"), W(dir.Path() + "/D/e/a~1")},
        {W(sub + "a"), W(dir.Path() + "/d//e/a~1")},
        {W(dir.Path() + "/d//e/a"), W(dir.Path() + "/d//e/a~1")},
        {W(sub + "a"), W("/elsewhere/a~1")},
        {W(sub + ".."), W(sub + "a~1")},
        {W(sub + "a/"), W(sub + "a/b")},
        {W(sub) + CString(wxString(L"a\0b", 3)), W(sub + "a~1")},
        {W(top), W(top + "a~1")},
    };
    for (const auto& c : cases)
    {
        const bool expected = journal.IsPathAllowed(c.m_strFirst, false) &&
                              journal.IsPathAllowed(c.m_strSecond, false);
        bool taken = true;
        try
        {
            journal.CheckRecordable(TFileOp(FileOpEdit, c.m_strFirst, c.m_strSecond));
        }
        catch (const EDatabaseError&)
        {
            taken = false;
        }
        EXPECT_EQ(taken, expected)
            << c.m_strFirst.utf8_str().data() << " " << c.m_strSecond.utf8_str().data();
        // The same pair as the first paths of two operations in a row: the later one is told
        // by its name beside the one before where it can be, and taken or refused the same.
        for (const CString* path : {&c.m_strFirst, &c.m_strSecond})
        {
            bool alone = true;
            try
            {
                journal.CheckRecordable(TFileOp(FileOpDelete, *path, CString()));
            }
            catch (const EDatabaseError&)
            {
                alone = false;
            }
            EXPECT_EQ(alone, journal.IsPathAllowed(*path, false)) << path->utf8_str().data();
        }
    }
}

// After a crash the journal is run again from its start, though its later operations may
// have run already: a step whose file a later one deleted or renamed away is done, and only
// a step that really cannot be done is reported.
TEST(VDBJournal, AReplayCountsStepsUndoneByLaterOnesAsDone)
{
    using Dir = TARNIX::TEST::CTempDir;
    struct TCase
    {
        const char* m_pName;
        std::function<std::vector<TFileOp>(Dir&)> m_fnRanWhole; // the disk as the run left it
        int m_nFailures;
        std::function<bool(const Dir&)> m_fnAfter;
    };
    const TCase cases[] = {
        {"made writable, then deleted",
         [](Dir& d)
         {
             return std::vector<TFileOp>{{FileOpMakeWriteable, W(d.Sub("a")), CString()},
                                         {FileOpDelete, W(d.Sub("a")), CString()}};
         },
         0, [](const Dir& d) { return !Dir::Exists(d.Sub("a")); }},
        {"made read-only, then renamed",
         [](Dir& d)
         {
             d.WriteFile("b", "b");
             return std::vector<TFileOp>{{FileOpMakeReadonly, W(d.Sub("a")), CString()},
                                         {FileOpRename, W(d.Sub("a")), W(d.Sub("b"))}};
         },
         0, [](const Dir& d) { return Dir::ReadFile(d.Sub("b")) == "b"; }},
        {"edited, then deleted",
         [](Dir& d)
         {
             return std::vector<TFileOp>{{FileOpEdit, W(d.Sub("a")), W(d.Sub("a~1"))},
                                         {FileOpDelete, W(d.Sub("a")), CString()}};
         },
         0, [](const Dir& d) { return !Dir::Exists(d.Sub("a")) && !Dir::Exists(d.Sub("a~1")); }},
        {"renamed twice",
         [](Dir& d)
         {
             d.WriteFile("c", "c");
             return std::vector<TFileOp>{{FileOpRename, W(d.Sub("a")), W(d.Sub("b"))},
                                         {FileOpRename, W(d.Sub("b")), W(d.Sub("c"))}};
         },
         0, [](const Dir& d) { return Dir::ReadFile(d.Sub("c")) == "c"; }},
        {"a file gone with nothing later to explain it",
         [](Dir& d)
         {
             return std::vector<TFileOp>{{FileOpMakeWriteable, W(d.Sub("a")), CString()},
                                         {FileOpDelete, W(d.Sub("other")), CString()}};
         },
         1, [](const Dir& d) { return !Dir::Exists(d.Sub("a")); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        Dir dir;
        const std::vector<TFileOp> ops = c.m_fnRanWhole(dir);
        VCM::CFilePath root;
        root.Parse(W(dir.Path()));
        const CString failures = CFileJournal(root).PerformReplay(ops);
        EXPECT_EQ(c.m_nFailures, failures.Freq(L'\n')) << failures.utf8_str().data();
        EXPECT_TRUE(c.m_fnAfter(dir));
    }
}

// The operations of one commit are checked each on its own: a folder that one of them found
// real may be a link leading out by the time a later one runs (here the journal itself puts
// one there), and the later one is refused, at commit as in a replay.
TEST(VDBJournal, ALinkPutInPlaceOfACheckedFolderBetweenTwoOperationsIsRefused)
{
    using Dir = TARNIX::TEST::CTempDir;
    for (const bool replay : {false, true})
    {
        SCOPED_TRACE(replay ? "replay" : "commit");
        Dir dir;
        Dir outside;
        dir.WriteFile("a/x", "x");
        dir.WriteFile("a/y", "old");
        dir.WriteFile("a/y~1", "new");
        outside.WriteFile("y", "keep");
        outside.WriteFile("y~1", "planted");
        ASSERT_EQ(::symlink(outside.Path().c_str(), dir.Sub("l").c_str()), 0);
        const std::vector<TFileOp> ops{
            {FileOpMakeWriteable, W(dir.Sub("a/x")), CString()}, // looks at the real folder a
            {FileOpRename, W(dir.Sub("a")), W(dir.Sub("a-old"))},
            {FileOpRename, W(dir.Sub("l")), W(dir.Sub("a"))}, // the link takes its place
            {FileOpEdit, W(dir.Sub("a/y")), W(dir.Sub("a/y~1"))},
        };
        VCM::CFilePath root;
        root.Parse(W(dir.Path()));
        CFileJournal journal(root);
        for (const TFileOp& op : ops)
            journal.Record(op);
        const CString failures = replay ? journal.PerformReplay(ops) : journal.PerformCommit();
        EXPECT_EQ(failures.Freq(L'\n'), 1) << failures.utf8_str().data();
        EXPECT_NE(failures.Find(W(dir.Sub("a/y~1"))), wxNOT_FOUND) << failures.utf8_str().data();
        EXPECT_EQ(Dir::ReadFile(outside.Sub("y")), "keep");
        EXPECT_EQ(Dir::ReadFile(outside.Sub("y~1")), "planted");
        EXPECT_EQ(Dir::ReadFile(dir.Sub("a-old/y")), "old");
    }
}

// A new content that does not reach the disk stops the commit before the records: a crash
// after them would otherwise rename a file whose data a power loss took over the old one.
// Nothing is committed, the old file stays and the new content goes with the abort.
TEST(VDBJournal, NewContentThatDoesNotReachTheDiskStopsTheCommitBeforeTheRecords)
{
    TARNIX::TEST::CTempDir dir;
    VDB::TEST::CMemDatabase db;
    db.m_oRoot.Parse(W(dir.Path()));
    VDB::TEST::CMemTable table(&db);
    table.Open(nullptr, nullptr, false);
    dir.WriteFile("a", "old");
    dir.WriteFile("b", "old b");
    {
        CTransaction txn(&db, 60000);
        CIterator<VDB::TEST::TMemRecord> it(&table, 0, &txn);
        VDB::TEST::TMemRecord rec;
        rec.ID = 7;
        it.Add(&rec);
        TDB::CUnixFile::SetFaultPlan(0, 2);
        txn.FileEdit(W(dir.Sub("a")), W(dir.WriteFile("a~1", "new")));
        txn.FileEdit(W(dir.Sub("b")), W(dir.WriteFile("b~1", "new b")));
        try
        {
            txn.Commit();
            ADD_FAILURE() << "the commit went on without the content on disk";
        }
        catch (const EDatabaseError& e)
        {
            // The edits' contents are synced as they are recorded, in no fixed order.
            const CString text = e.GetErrorMessage();
            EXPECT_NE(text.Find(L"Failed to write"), wxNOT_FOUND) << text.utf8_str();
            EXPECT_TRUE(text.Find(W(dir.Sub("a~1"))) != wxNOT_FOUND ||
                        text.Find(W(dir.Sub("b~1"))) != wxNOT_FOUND)
                << text.utf8_str();
        }
        TDB::CUnixFile::SetFaultPlan(0, 0);
    }
    EXPECT_TRUE(db.m_aoRows.empty());
    EXPECT_TRUE(db.m_aoStoredJournal.empty());
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(dir.Sub("a")), "old");
    EXPECT_EQ(TARNIX::TEST::CTempDir::ReadFile(dir.Sub("b")), "old b");
    EXPECT_FALSE(TARNIX::TEST::CTempDir::Exists(dir.Sub("a~1")));
    EXPECT_FALSE(TARNIX::TEST::CTempDir::Exists(dir.Sub("b~1")));
}
