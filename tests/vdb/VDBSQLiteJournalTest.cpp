#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "VDBTestDatabase.h"
#include "vdb/VDBException.h"
#include "vdb/VDBFileJournal.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::TEST::CTempDir;
using VCM::CString;

namespace
{

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool IsWritable(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

enum TOutcome
{
    OutcomeCommit,       // committed
    OutcomeAbort,        // aborted before the commit
    OutcomeFailedCommit, // the database commit fails; the transaction then aborts
    OutcomeFailingFileOp // committed, but a later file operation fails
};

// One journaled operation: the files before, the recording, and the disk as it must be once
// the database committed or rolled back.
struct TJournalCase
{
    const char* m_pszName;
    std::function<void(const CTempDir&)> m_fnSetUp;
    std::function<void(CTransaction&, const CTempDir&)> m_fnRecord;
    std::function<void(const CTempDir&)> m_fnCommitted;
    std::function<void(const CTempDir&)> m_fnRolledBack;
};

const TJournalCase s_atCases[] = {
    {"add", [](const CTempDir& d) { d.WriteFile("ws/a", "new"); },
     [](CTransaction& t, const CTempDir& d) { t.FileAdd(W(d.Sub("ws/a"))); },
     [](const CTempDir& d) { EXPECT_EQ("new", CTempDir::ReadFile(d.Sub("ws/a"))); },
     [](const CTempDir& d) { EXPECT_FALSE(Exists(d.Sub("ws/a"))); }},
    {"edit",
     [](const CTempDir& d)
     {
         d.WriteFile("ws/t", "old");
         d.WriteFile("ws/t.new", "new");
     },
     [](CTransaction& t, const CTempDir& d) { t.FileEdit(W(d.Sub("ws/t")), W(d.Sub("ws/t.new"))); },
     [](const CTempDir& d)
     {
         EXPECT_EQ("new", CTempDir::ReadFile(d.Sub("ws/t")));
         EXPECT_FALSE(Exists(d.Sub("ws/t.new")));
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("old", CTempDir::ReadFile(d.Sub("ws/t")));
         EXPECT_FALSE(Exists(d.Sub("ws/t.new")));
     }},
    {"rename", [](const CTempDir& d) { d.WriteFile("ws/f", "x"); },
     [](CTransaction& t, const CTempDir& d) { t.FileRename(W(d.Sub("ws/f")), W(d.Sub("ws/g"))); },
     [](const CTempDir& d)
     {
         EXPECT_FALSE(Exists(d.Sub("ws/f")));
         EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("ws/g")));
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("ws/f")));
         EXPECT_FALSE(Exists(d.Sub("ws/g")));
     }},
    {"delete", [](const CTempDir& d) { d.WriteFile("ws/gone", "x"); },
     [](CTransaction& t, const CTempDir& d) { t.FileDelete(W(d.Sub("ws/gone"))); },
     [](const CTempDir& d) { EXPECT_FALSE(Exists(d.Sub("ws/gone"))); },
     [](const CTempDir& d) { EXPECT_TRUE(Exists(d.Sub("ws/gone"))); }},
    {"read-only", [](const CTempDir& d) { d.WriteFile("ws/ro", "x"); },
     [](CTransaction& t, const CTempDir& d) { t.FileMakeReadonly(W(d.Sub("ws/ro"))); },
     [](const CTempDir& d) { EXPECT_FALSE(IsWritable(d.Sub("ws/ro"))); },
     [](const CTempDir& d) { EXPECT_TRUE(IsWritable(d.Sub("ws/ro"))); }},
    {"folder add", [](const CTempDir& d) { d.WriteFile("ws/keep", ""); },
     [](CTransaction& t, const CTempDir& d) { t.FolderAdd(W(d.Sub("ws/sub"))); },
     [](const CTempDir& d) { EXPECT_TRUE(Exists(d.Sub("ws/sub"))); },
     [](const CTempDir& d) { EXPECT_FALSE(Exists(d.Sub("ws/sub"))); }},
    // A journaled folder delete never removes a file: only the folders without files go.
    {"folder delete",
     [](const CTempDir& d)
     {
         d.WriteFile("ws/dir/file", "x");
         ::mkdir(d.Sub("ws/dir/empty").c_str(), 0775);
     },
     [](CTransaction& t, const CTempDir& d) { t.FolderDelete(W(d.Sub("ws/dir"))); },
     [](const CTempDir& d)
     {
         EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("ws/dir/file")));
         EXPECT_FALSE(Exists(d.Sub("ws/dir/empty")));
     },
     [](const CTempDir& d)
     {
         EXPECT_TRUE(Exists(d.Sub("ws/dir/file")));
         EXPECT_TRUE(Exists(d.Sub("ws/dir/empty")));
     }},
};

int FailCommit(void*)
{
    return 1; // turns the COMMIT into a rollback
}

bool RowCommitted(CTestTable& table)
{
    CIterator<TTestRow> it(&table, 0, nullptr);
    TTestRow r;
    r.ID = 1;
    return it.GetEqual(&r);
}

} // namespace

TEST(SQLiteJournalTest, DiskAndDatabaseAgreeForEveryOperationAndOutcome)
{
    for (const TJournalCase& c : s_atCases)
        for (TOutcome outcome :
             {OutcomeCommit, OutcomeAbort, OutcomeFailedCommit, OutcomeFailingFileOp})
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " / outcome " + std::to_string(outcome));
            CTestDatabase db;
            CTestTable table;
            {
                CTransaction create(db.Get(), 60000);
                table.Open(db.Get(), nullptr, &create, false);
                create.Commit();
            }
            c.m_fnSetUp(db.Dir());
            {
                CTransaction txn(db.Get(), 60000);
                CIterator<TTestRow> it(&table, 0, &txn);
                TTestRow r;
                r.ID = 1;
                it.Add(&r);
                it.Close();
                c.m_fnRecord(txn, db.Dir());
                sqlite3* conn = static_cast<sqlite3*>(txn.GetDbTxn());
                switch (outcome)
                {
                case OutcomeCommit:
                    txn.Commit();
                    break;
                case OutcomeAbort:
                    txn.Abort();
                    break;
                case OutcomeFailedCommit:
                    sqlite3_commit_hook(conn, &FailCommit, nullptr);
                    EXPECT_THROW(txn.Commit(), EDatabaseError);
                    sqlite3_commit_hook(conn, nullptr, nullptr);
                    break;
                case OutcomeFailingFileOp:
                    txn.FileRename(W(db.Dir().Sub("ws/missing")), W(db.Dir().Sub("ws/other")));
                    EXPECT_THROW(txn.Commit(), EFileJournalError);
                    break;
                }
            }
            const bool committed = outcome == OutcomeCommit || outcome == OutcomeFailingFileOp;
            EXPECT_EQ(committed, RowCommitted(table));
            if (committed)
                c.m_fnCommitted(db.Dir());
            else
                c.m_fnRolledBack(db.Dir());
            // Nothing of the journal is left for the next open.
            EXPECT_EQ(std::vector<long long>({0}),
                      QueryColumn0(static_cast<CDatabaseSQLite*>(db.Get())->GetDB(),
                                   L"SELECT count(*) FROM tarnix_ws_fileops"));
        }
}

TEST(SQLiteJournalTest, AJournalCutShortIsCompletedWithinItsRoot)
{
    CTestDatabase db;
    db.Dir().WriteFile("ws/from", "x");
    db.Dir().WriteFile("ws/old", "y");
    db.Dir().WriteFile("outside", "z");
    {
        // The rows a commit leaves when the program ends before performing them, and one a
        // changed file points outside the workspace.
        CQuery insert;
        insert.Prepare(nullptr, static_cast<CDatabaseSQLite*>(db.Get())->GetDB(),
                       CString(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) VALUES "
                               L"(3,?1,?2,1),(2,?3,'',1),(2,?4,'',1),(2,?5,'',1)"));
        const CString values[] = {W(db.Dir().Sub("ws/from")), W(db.Dir().Sub("ws/to")),
                                  W(db.Dir().Sub("ws/old")), W(db.Dir().Sub("outside")),
                                  W(db.Dir().Sub("ws/../outside"))};
        for (int i = 0; i < 5; ++i)
            insert.SetParameterData(i + 1, String1, &values[i]);
        insert.MoveNext();
    }
    db.Reopen();
    EXPECT_TRUE(Exists(db.Dir().Sub("ws/from"))); // nothing runs before the root is known
    VCM::CFilePath root;
    root.Parse(W(db.Dir().Sub("ws")));
    static_cast<CDatabaseSQLite*>(db.Get())->SetJournalRoot(root);
    EXPECT_FALSE(Exists(db.Dir().Sub("ws/from")));
    EXPECT_EQ("x", CTempDir::ReadFile(db.Dir().Sub("ws/to")));
    EXPECT_FALSE(Exists(db.Dir().Sub("ws/old")));
    EXPECT_EQ("z", CTempDir::ReadFile(db.Dir().Sub("outside")));
    EXPECT_EQ(std::vector<long long>({0}),
              QueryColumn0(static_cast<CDatabaseSQLite*>(db.Get())->GetDB(),
                           L"SELECT count(*) FROM tarnix_ws_fileops"));
    // Later transactions refuse paths outside the root when they are recorded.
    CTransaction txn(db.Get(), 60000);
    EXPECT_THROW(txn.FileDelete(W(db.Dir().Sub("outside"))), EDatabaseError);
    txn.Abort();
}

// Rows of no operation the journal writes (a damaged or newer file) are dropped with the rest
// and reported; they never stay behind to be read at every open.
TEST(SQLiteJournalTest, UnknownStoredOperationsAreDroppedWithTheJournal)
{
    for (const bool alone : {true, false})
    {
        SCOPED_TRACE(alone ? "unknown rows alone" : "beside a rename");
        CTestDatabase db;
        db.Dir().WriteFile("ws/from", "x");
        db.Dir().WriteFile("ws/kept", "k");
        sqlite3* handle = static_cast<CDatabaseSQLite*>(db.Get())->GetDB();
        {
            CQuery insert;
            insert.Prepare(nullptr, handle,
                           CString(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) "
                                   L"VALUES (99,?1,'',1),(-2,?1,'',1),(4294967298,?1,'',1)"));
            const CString kept = W(db.Dir().Sub("ws/kept"));
            insert.SetParameterData(1, String1, &kept);
            insert.MoveNext();
        }
        if (!alone)
        {
            CQuery insert;
            insert.Prepare(nullptr, handle,
                           CString(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) "
                                   L"VALUES (3,?1,?2,2)"));
            const CString from = W(db.Dir().Sub("ws/from")), to = W(db.Dir().Sub("ws/to"));
            insert.SetParameterData(1, String1, &from);
            insert.SetParameterData(2, String1, &to);
            insert.MoveNext();
        }
        db.Reopen();
        VCM::CFilePath root;
        root.Parse(W(db.Dir().Sub("ws")));
        EXPECT_FALSE(static_cast<CDatabaseSQLite*>(db.Get())->SetJournalRoot(root));
        EXPECT_EQ("k", CTempDir::ReadFile(db.Dir().Sub("ws/kept")));
        EXPECT_EQ(alone, Exists(db.Dir().Sub("ws/from")));
        EXPECT_EQ(!alone, Exists(db.Dir().Sub("ws/to")));
        EXPECT_EQ(std::vector<long long>({0}),
                  QueryColumn0(static_cast<CDatabaseSQLite*>(db.Get())->GetDB(),
                               L"SELECT count(*) FROM tarnix_ws_fileops"));
    }
}

// The stored journal is written many rows at a time: whatever the count, the rows committed
// with the records are every operation in recording order, none outlives a rollback, and
// performing them drops these rows and no other commit's.
TEST(SQLiteJournalTest, TheStoredJournalHoldsEveryOperationInOrder)
{
    for (const int count : {1, 7, 63, 64, 65, 79, 200})
        for (const bool commit : {true, false})
        {
            SCOPED_TRACE(std::to_string(count) + (commit ? " committed" : " rolled back"));
            CTestDatabase db;
            sqlite3* reader = static_cast<CDatabaseSQLite*>(db.Get())->GetDB();
            CTransaction txn(db.Get(), 60000);
            std::vector<long long> codes;
            std::vector<std::string> names;
            for (int i = 0; i < count; ++i)
            {
                const std::string name = db.Dir().Sub("ws/f" + std::to_string(i));
                db.Dir().WriteFile("ws/f" + std::to_string(i) + ".new", "x");
                if (i % 3 == 0)
                    txn.FileEdit(W(name), W(name + ".new"));
                else if (i % 3 == 1)
                    txn.FileAdd(W(name + ".new"));
                else
                    txn.FileMakeReadonly(W(name + ".new"));
                codes.push_back(i % 3 == 0   ? FileOpEdit
                                : i % 3 == 1 ? FileOpAdd
                                             : FileOpMakeReadonly);
                names.push_back(i % 3 == 0 ? name : name + ".new");
            }
            if (!commit)
            {
                txn.Abort();
                EXPECT_EQ(std::vector<long long>({0}),
                          QueryColumn0(reader, L"SELECT count(*) FROM tarnix_ws_fileops"));
                continue;
            }
            // Once the records are committed and before the operations run, the rows are
            // what the next open would complete.
            txn.CommitPhase1();
            EXPECT_EQ(codes, QueryColumn0(reader, L"SELECT op FROM tarnix_ws_fileops "
                                                  L"ORDER BY txnid,id"));
            {
                CQuery rows;
                rows.Prepare(nullptr, reader,
                             CString(L"SELECT fname1,fname2,txnid FROM tarnix_ws_fileops "
                                     L"ORDER BY txnid,id"));
                for (int i = 0; i < count; ++i)
                {
                    ASSERT_TRUE(rows.MoveNext());
                    CString first, second;
                    long long txnid = 0;
                    rows.GetColumnData(0, String1, &first);
                    rows.GetColumnData(1, String1, &second);
                    rows.GetColumnData(2, Int64, &txnid);
                    EXPECT_EQ(names[i], std::string(first.utf8_str()));
                    EXPECT_EQ(i % 3 == 0 ? names[i] + ".new" : std::string(),
                              std::string(second.utf8_str()));
                    EXPECT_EQ(1, txnid);
                }
                EXPECT_FALSE(rows.MoveNext());
            }
            // Rows another commit stored meanwhile (every few cases) are not this one's to
            // drop.
            const bool other = count % 2 == 1;
            if (other)
            {
                CQuery insert;
                insert.Prepare(nullptr, reader,
                               CString(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) "
                                       L"VALUES (0,'a','',2),(1,'b','c',2),(0,'d','',NULL)"));
                insert.MoveNext();
            }
            txn.CommitPhase2();
            EXPECT_EQ(std::vector<long long>({other ? 3 : 0}),
                      QueryColumn0(reader, L"SELECT count(*) FROM tarnix_ws_fileops"));
            if (other)
            {
                EXPECT_EQ(std::vector<long long>({0, 1, 0}),
                          QueryColumn0(reader, L"SELECT op FROM tarnix_ws_fileops ORDER BY id"));
            }
            EXPECT_EQ("x", CTempDir::ReadFile(db.Dir().Sub("ws/f0")));
            if (count > 2)
            {
                EXPECT_FALSE(IsWritable(db.Dir().Sub("ws/f2.new")));
            }
        }
}

TEST(SQLiteJournalTest, IsolationWaitsForTheOtherTransactions)
{
    CTestDatabase db;
    CTransaction first(db.Get(), 60000);
    EXPECT_TRUE(first.ChangeIsolation(IsolationSingle, 1000));
    EXPECT_FALSE(first.ChangeIsolation(IsolationSingle, 1000)); // already in force
    first.Commit();
    // The isolation ended with its transaction; a new one starts at once.
    CTransaction second(db.Get(), 60000);
    EXPECT_TRUE(second.ChangeIsolation(IsolationNormal, 0));
    second.Abort();
}
