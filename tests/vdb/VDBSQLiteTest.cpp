#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VDBTestDatabase.h"
#include "tdb/TDBCache.h"
#include "tdb/TDBDatabase.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBException.h"
#include "vdb/VDBExport.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteIterator.h"
#include "vdb/VDBSQLiteLogFlush.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CString;

namespace
{

CDatabaseSQLite* SQLite(const CTestDatabase& db)
{
    return dynamic_cast<CDatabaseSQLite*>(db.Get());
}

// Runs a query on the database's own connection and returns column 0 of every row.
std::vector<long long> Column0(CDatabase* db, const wchar_t* sql)
{
    return QueryColumn0(static_cast<CDatabaseSQLite*>(db)->GetDB(), sql);
}

TTestRow Row(unsigned int id, unsigned int parent, const wchar_t* name, unsigned int value = 0)
{
    TTestRow r;
    r.ID = id;
    r.Parent = parent;
    r.Name = name;
    r.Value = value;
    return r;
}

// The rows of testtable in a copy of the database's main file without its log: what
// checkpoints moved there.
// The size of a file on disk, -1 when it is not there.
long long FileBytes(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

long long RowsInTheMainFileAlone(const CTestDatabase& db)
{
    const std::string copy = db.BasePath() + "-copy.db";
    std::remove(copy.c_str());
    std::remove((copy + "-wal").c_str());
    std::remove((copy + "-shm").c_str());
    EXPECT_EQ(0, std::system(("cp '" + db.BasePath() + ".db' '" + copy + "'").c_str()));
    sqlite3* raw = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
    {
        const std::vector<long long> rows = QueryColumn0(raw, L"SELECT count(*) FROM testtable");
        count = rows.empty() ? -1 : rows[0];
    }
    sqlite3_close(raw);
    return count;
}

// Rows first..last of a length that fills pages, added in the transaction.
void AddFillerRows(CTestTable& table, CTransaction& txn, unsigned int first, unsigned int last)
{
    CIterator<TTestRow> it(&table, 0, &txn);
    for (unsigned int id = first; id <= last; ++id)
    {
        TTestRow r = Row(id, 0, L"a row of some length to fill pages", id);
        it.Add(&r);
    }
    it.Close();
}

// Rows first..last as the tables of these tests hold them: parent id % 3, value id * 10.
void AddNumberedRows(CTestTable& table, CTransaction& txn, unsigned int first, unsigned int last)
{
    CIterator<TTestRow> it(&table, 0, &txn);
    for (unsigned int id = first; id <= last; ++id)
    {
        TTestRow r = Row(id, id % 3, L"row", id * 10);
        it.Add(&r);
    }
    it.Close();
}

// The open table and rows 1..n (parent id % 3, value id * 10) committed.
class SQLiteTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CTransaction txn(m_db.Get(), 60000);
        m_table.Open(m_db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(m_table.IsOpen());
        AddNumberedRows(m_table, txn, 1, 9);
        txn.Commit();
    }

    std::vector<unsigned int> Scan(int index, CTransaction* txn = nullptr)
    {
        CIterator<TTestRow> it(&m_table, index, txn);
        std::vector<unsigned int> ids;
        TTestRow r;
        for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
            ids.push_back(r.ID);
        return ids;
    }

    CTestDatabase m_db;
    CTestTable m_table;
};

} // namespace

TEST(SQLiteDatabaseTest, ConnectionStringsOpenTheSQLitePeer)
{
    CTestDatabase db(L"type=SQLite;path='%s';create=1");
    ASSERT_NE(nullptr, SQLite(db));
    EXPECT_TRUE(db->IsOpen());
    EXPECT_FALSE(db->IsClientDB());
    EXPECT_EQ(CString(wxString::FromUTF8((db.BasePath() + ".db").c_str())), db->GetPath());

    // No file and no create, or no path: nothing opens.
    CString missing(wxString::FromUTF8(("type=sqlite;path=" + db.Dir().Sub("none")).c_str()));
    EXPECT_EQ(nullptr, CDatabaseFactory::Create(missing.wc_str()));
    EXPECT_EQ(nullptr, CDatabaseFactory::Create(L"type=sqlite;create=1"));

    CTestDatabase client(L"type=sqlite;path=%s;create=1;client=1");
    EXPECT_TRUE(client->IsClientDB());
    EXPECT_FALSE(SQLite(client)->IsMultiDBInstance());
    CTestDatabase proxy(L"type=sqlite;path=%s;create=1;proxy=1");
    EXPECT_TRUE(proxy->IsClientDB());
    EXPECT_TRUE(SQLite(proxy)->IsMultiDBInstance());
}

TEST(SQLiteDatabaseTest, ConnectionsPerThreadOrSharedByClientDatabases)
{
    for (bool client : {false, true})
    {
        CTestDatabase db(client ? L"type=sqlite;path=%s;create=1;client=1"
                                : L"type=sqlite;path=%s;create=1");
        sqlite3* mine = SQLite(db)->GetDB();
        sqlite3* other = nullptr;
        std::thread([&] { other = SQLite(db)->GetDB(); }).join();
        EXPECT_EQ(client, mine == other);
        // The thread's instance key ends: its connection goes, the next call opens another.
        std::thread(
            [&]
            {
                int key = 0;
                CDatabaseFactory::SetInstanceKey(&key);
                sqlite3* keyed = SQLite(db)->GetDB();
                EXPECT_EQ(keyed, SQLite(db)->GetDB());
                CDatabaseFactory::TerminateInstanceKey(&key);
            })
            .join();
    }
}

TEST(SQLiteDatabaseTest, StatementCacheKeepsTheNewest64)
{
    CTestDatabase db;
    CDatabaseSQLite* sq = SQLite(db);
    sqlite3* conn = sq->GetDB();
    std::vector<sqlite3_stmt*> made;
    for (unsigned int i = 0; i < 65; ++i)
    {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(conn, "SELECT 1", -1, &s, nullptr));
        sq->ReleaseStatement(s, SQLiteCacheFirst, i, 0, 0, nullptr);
    }
    EXPECT_EQ(64u, sq->GetCachedStatementCount());
    EXPECT_EQ(nullptr, sq->LookupStatement(conn, SQLiteCacheFirst, 0, 0, 0, nullptr));
    sqlite3_stmt* newest = sq->LookupStatement(conn, SQLiteCacheFirst, 64, 0, 0, nullptr);
    ASSERT_NE(nullptr, newest);
    sqlite3_finalize(newest);
}

TEST(SQLiteDatabaseTest, DetachWaitsForQueriesAndHousekeeping)
{
    CTestDatabase db;
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    {
        CIterator<TTestRow> it(&table, 0, nullptr);
        EXPECT_THROW(db->Detach(), EDatabaseError);
    }
    unsigned int sequence = SQLite(db)->GetAttachSequence();
    db->Detach();
    EXPECT_TRUE(db->IsDetached());
    wxThread::Sleep(600);
    CDatabaseFactory::PerformHousekeeping();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(db->ReAttach());
    EXPECT_FALSE(db->IsDetached());
    EXPECT_EQ(sequence + 1, SQLite(db)->GetAttachSequence());
    CIterator<TTestRow> it(&table, 0, nullptr);
    TTestRow r;
    EXPECT_FALSE(it.GetFirst(&r));
}

TEST_F(SQLiteTableTest, CreatesTheTableAndRegistersItsSchema)
{
    EXPECT_EQ(std::vector<long long>({0}),
              Column0(m_db.Get(), L"SELECT isbinary FROM tarnix_schema_tables WHERE "
                                  L"name='testtable'"));
    EXPECT_EQ(std::vector<long long>({0, 1, 2, 3, 4}),
              Column0(m_db.Get(), L"SELECT fieldno FROM tarnix_schema_fields WHERE "
                                  L"tbname='testtable' ORDER BY fieldno"));
    // Three real indexes; the stored query is not one.
    EXPECT_EQ(std::vector<long long>({1, 2, 1}),
              Column0(m_db.Get(), L"SELECT fldcount FROM tarnix_schema_indexes WHERE "
                                  L"tbname='testtable' ORDER BY indexno"));
    EXPECT_EQ(std::vector<long long>({2}),
              Column0(m_db.Get(), L"SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                                  L"tbl_name='testtable'"));
}

TEST_F(SQLiteTableTest, ReadsInIndexOrderAndFindsByKey)
{
    EXPECT_EQ(std::vector<unsigned int>({1, 2, 3, 4, 5, 6, 7, 8, 9}), Scan(0));
    EXPECT_EQ(std::vector<unsigned int>({3, 6, 9, 1, 4, 7, 2, 5, 8}), Scan(1));

    CIterator<TTestRow> it(&m_table, 0, nullptr);
    TTestRow r;
    r.ID = 4;
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(1u, r.Parent);
    EXPECT_EQ(40u, r.Value);
    r.ID = 42;
    EXPECT_FALSE(it.GetEqual(&r));
    r.ID = 0;
    ASSERT_TRUE(it.GetGTE(&r));
    EXPECT_EQ(1u, r.ID);
    ASSERT_TRUE(it.GetNext(&r));
    EXPECT_EQ(2u, r.ID);
    ASSERT_TRUE(it.GetLast(&r));
    EXPECT_EQ(9u, r.ID);
    ASSERT_TRUE(it.GetPrevious(&r));
    EXPECT_EQ(8u, r.ID);
    r.ID = 5;
    ASSERT_TRUE(it.GetLTE(&r));
    EXPECT_EQ(5u, r.ID);
    // After the walk ran to its end, the next call starts it again.
    CIterator<TTestRow> walk(&m_table, 0, nullptr);
    for (bool ok = walk.GetFirst(&r); ok; ok = walk.GetNext(&r))
    {
    }
    ASSERT_TRUE(walk.GetNext(&r));
    EXPECT_EQ(1u, r.ID);
}

// At-or-after and at-or-before lookups keep their statements in the connection's cache: a
// later cursor takes them back, bound to its own keys, instead of preparing them again.
TEST_F(SQLiteTableTest, KeyLookupsReuseTheirCachedStatements)
{
    CDatabaseSQLite* sq = SQLite(m_db);
    const unsigned int before = sq->GetCachedStatementCount();
    auto lookups = [&](unsigned int after, unsigned int atMost)
    {
        CIterator<TTestRow> it(&m_table, 0, nullptr);
        TTestRow r;
        r.ID = after;
        EXPECT_TRUE(it.GetGTE(&r));
        EXPECT_EQ(after, r.ID);
        r.ID = atMost;
        EXPECT_TRUE(it.GetLTE(&r));
        EXPECT_EQ(atMost, r.ID);
        r.ID = after + 1; // the same kind again, with another key
        EXPECT_TRUE(it.GetGTE(&r));
        EXPECT_EQ(after + 1, r.ID);
    };
    lookups(3, 5);
    EXPECT_EQ(before + 2, sq->GetCachedStatementCount());
    lookups(7, 2);
    EXPECT_EQ(before + 2, sq->GetCachedStatementCount());
}

TEST_F(SQLiteTableTest, GetLastAfterGetFirstWalksBackwards)
{
    CIterator<TTestRow> it(&m_table, 0, nullptr);
    TTestRow r;
    ASSERT_TRUE(it.GetFirst(&r));
    ASSERT_TRUE(it.GetLast(&r));
    EXPECT_EQ(9u, r.ID);
    ASSERT_TRUE(it.GetFirst(&r));
    EXPECT_EQ(1u, r.ID);
}

TEST_F(SQLiteTableTest, KeyFiltersOnLeadingFieldsStaySetUntilReset)
{
    struct TCase
    {
        TKeyFilterType type;
        unsigned int parent;
        std::vector<unsigned int> ids;
    };
    const TCase cases[] = {
        {KeyFilterEqual, 1, {1, 4, 7}},
        {KeyFilterGTE, 1, {1, 4, 7, 2, 5, 8}},
        {KeyFilterLTE, 1, {7, 4, 1, 9, 6, 3}},
    };
    for (const TCase& c : cases)
    {
        CIterator<TTestRow> it(&m_table, 1, nullptr);
        TTestRow filter = Row(0, c.parent, L"");
        it.SetKeyFilter(&filter, 1, c.type);
        TTestRow r;
        std::vector<unsigned int> ids;
        for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
            ids.push_back(r.ID);
        EXPECT_EQ(c.ids, ids) << c.type;
        // A second pass, and one started while the first still had rows, are filtered too.
        ASSERT_TRUE(it.GetFirst(&r));
        ASSERT_TRUE(it.GetFirst(&r));
        EXPECT_EQ(c.ids[0], r.ID);
        std::vector<unsigned int> again{r.ID};
        while (it.GetNext(&r))
            again.push_back(r.ID);
        EXPECT_EQ(c.ids, again);
        it.ResetKeyFilter();
        ASSERT_TRUE(it.GetFirst(&r));
        EXPECT_EQ(3u, r.ID);
    }
    // A filter straight followed by GetNext starts the filtered walk.
    CIterator<TTestRow> it(&m_table, 1, nullptr);
    TTestRow filter = Row(0, 2, L"");
    it.SetKeyFilter(&filter, 1, KeyFilterEqual);
    TTestRow r;
    ASSERT_TRUE(it.GetNext(&r));
    EXPECT_EQ(2u, r.ID);
}

TEST_F(SQLiteTableTest, TopCountsAndStoredQueries)
{
    CIterator<TTestRow> it(&m_table, 0, nullptr);
    it.SetTopCount(2);
    TTestRow r;
    std::vector<unsigned int> ids;
    for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
        ids.push_back(r.ID);
    EXPECT_EQ(std::vector<unsigned int>({1, 2}), ids);

    CIterator<TTestRow> sp(&m_table, 3, nullptr);
    TTestRow param = Row(0, 2, L"");
    ids.clear();
    for (bool ok = sp.ExecSP(&param); ok; ok = sp.GetNext(&param))
        ids.push_back(param.ID);
    EXPECT_EQ(std::vector<unsigned int>({2, 5, 8}), ids);
    EXPECT_THROW(sp.GetFirst(&r), EDatabaseError);
    EXPECT_THROW(it.ExecSP(&r), EDatabaseError);
}

TEST_F(SQLiteTableTest, AddUpdateDeleteInTransactions)
{
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TTestRow> it(&m_table, 0, &txn);
        TTestRow r = Row(4, 0, L"");
        ASSERT_TRUE(it.GetEqual(&r, true));
        r.Name = L"changed";
        it.Update(&r);
        r.ID = 5;
        ASSERT_TRUE(it.GetEqual(&r, true));
        it.Delete(&r);
        TTestRow dup = Row(1, 0, L"dup");
        EXPECT_THROW(it.Add(&dup), EDuplicateKey);
        TTestRow none = Row(77, 0, L"");
        EXPECT_THROW(it.Update(&none), EDatabaseError);
        EXPECT_THROW(it.Delete(&none), EDatabaseError);
        TTestRow added = Row(10, 1, L"new");
        it.AddNew();
        it.Update(&added); // AddNew turns the update into an add
        it.Close();
        txn.Commit();
    }
    EXPECT_EQ(std::vector<unsigned int>({1, 2, 3, 4, 6, 7, 8, 9, 10}), Scan(0));
    CIterator<TTestRow> it(&m_table, 0, nullptr);
    TTestRow r = Row(4, 0, L"");
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(CString(L"changed"), r.Name);
    EXPECT_THROW(it.Add(&r), EDatabaseError); // no transaction

    // An aborted transaction leaves nothing behind.
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TTestRow> write(&m_table, 0, &txn);
        TTestRow gone = Row(11, 0, L"");
        write.Add(&gone);
        write.Close();
        txn.Abort();
    }
    EXPECT_EQ(9u, Scan(0).size());
}

// Updates set only the unindexed fields while the indexed ones hold; the rows and every index
// must end as full updates leave them, whichever fields change and however often.
TEST_F(SQLiteTableTest, UpdatesLeaveRowsAndIndexesAsFullUpdatesDo)
{
    std::map<unsigned int, TTestRow> model;
    for (unsigned int id = 1; id <= 9; ++id)
        model[id] = Row(id, id % 3, L"row", id * 10);
    auto check = [&](int phase)
    {
        CIterator<TTestRow> it(&m_table, 0, nullptr);
        std::vector<std::pair<unsigned int, unsigned int>> byParent;
        for (auto& [id, expected] : model)
        {
            TTestRow r = Row(id, 0, L"");
            ASSERT_TRUE(it.GetEqual(&r));
            EXPECT_EQ(expected.Parent, r.Parent) << phase << " " << id;
            EXPECT_EQ(expected.Name, r.Name) << phase << " " << id;
            EXPECT_EQ(expected.Value, r.Value) << phase << " " << id;
            EXPECT_TRUE(expected.Stamp == r.Stamp) << phase << " " << id;
            byParent.emplace_back(expected.Parent, id);
        }
        std::sort(byParent.begin(), byParent.end());
        std::vector<unsigned int> parentOrder;
        for (auto& entry : byParent)
            parentOrder.push_back(entry.second);
        EXPECT_EQ(parentOrder, Scan(1)) << phase;
        // Equal values come in any order; the values read in index order must be sorted.
        std::vector<unsigned int> values;
        for (unsigned int id : Scan(2))
            values.push_back(model[id].Value);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << phase;
        EXPECT_EQ(model.size(), values.size()) << phase;
        EXPECT_EQ(std::vector<long long>({0}),
                  Column0(m_db.Get(), L"SELECT COUNT(*) FROM pragma_integrity_check "
                                      L"WHERE integrity_check<>'ok'"));
    };
    std::mt19937 random(58);
    // Phases: indexed fields seldom change, then mostly (the table stops trying to keep
    // them), then only the case of a name changes.
    for (int phase = 0; phase < 3; ++phase)
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TTestRow> it(&m_table, 0, &txn);
        for (int step = 0; step < 90; ++step)
        {
            TTestRow& expected = model[1 + step % 9];
            const unsigned int roll = random() % 10;
            const bool indexed = phase == 1 ? roll < 8 : phase == 0 && roll == 0;
            if (indexed && random() % 2)
                expected.Parent = random() % 4;
            else if (indexed)
                expected.Value = random() % 50;
            if (phase == 2)
                expected.Name = step % 2 ? L"Row" : L"row";
            else
                expected.Name = CString().Format(L"n%u", static_cast<unsigned int>(random() % 100));
            expected.Stamp = VCM::CTimestamp(1767225600L + static_cast<long>(random() % 1000), 0);
            TTestRow r = expected;
            it.Update(&r);
        }
        it.Close();
        txn.Commit();
        check(phase);
    }
}

// An index made behind the table's back, after its update statements were cached, is kept
// by them too, and a unique one refuses a duplicate as before: by the same error, with the
// row left as it was.
TEST_F(SQLiteTableTest, CachedUpdatesKeepAnIndexMadeLaterAndItsUniqueness)
{
    auto update = [&](unsigned int id, const wchar_t* name, unsigned int value)
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TTestRow> it(&m_table, 0, &txn);
        TTestRow r = Row(id, 0, L"");
        EXPECT_TRUE(it.GetEqual(&r, true));
        r.Name = name;
        r.Value = value;
        try
        {
            it.Update(&r);
        }
        catch (const EDuplicateKey&)
        {
            it.Close();
            txn.Abort();
            return false;
        }
        it.Close();
        txn.Commit();
        return true;
    };
    for (unsigned int id = 1; id <= 9; ++id)
        ASSERT_TRUE(update(id, CString().Format(L"n%u", id).wc_str(), id * 10));
    Column0(m_db.Get(), L"CREATE UNIQUE INDEX ux_name ON testtable (Name)");
    Column0(m_db.Get(), L"CREATE UNIQUE INDEX ux_value ON testtable (Value)");

    EXPECT_TRUE(update(4, L"m4", 40));  // unindexed by the definitions, indexed now
    EXPECT_FALSE(update(5, L"m4", 50)); // a duplicate name, value as it was
    EXPECT_FALSE(update(6, L"n6", 40)); // a duplicate value, name as it was
    EXPECT_TRUE(update(7, L"m7", 75));  // both change
    EXPECT_EQ(std::vector<long long>({4}),
              Column0(m_db.Get(), L"SELECT ID FROM testtable INDEXED BY ux_name WHERE Name='m4'"));
    EXPECT_EQ(std::vector<long long>({}),
              Column0(m_db.Get(), L"SELECT ID FROM testtable INDEXED BY ux_name WHERE Name='n4'"));
    EXPECT_EQ(std::vector<long long>({5}),
              Column0(m_db.Get(), L"SELECT ID FROM testtable INDEXED BY ux_name WHERE Name='n5'"));
    EXPECT_EQ(std::vector<long long>({6}),
              Column0(m_db.Get(), L"SELECT ID FROM testtable INDEXED BY ux_value WHERE Value=60"));
    EXPECT_EQ(std::vector<long long>({7}),
              Column0(m_db.Get(), L"SELECT ID FROM testtable INDEXED BY ux_value WHERE Value=75"));
    EXPECT_EQ(std::vector<long long>({0}),
              Column0(m_db.Get(), L"SELECT COUNT(*) FROM pragma_integrity_check "
                                  L"WHERE integrity_check<>'ok'"));
}

TEST(SQLiteAutoIncTest, AddAssignsTheKeyUnlessKeysAreKept)
{
    CTestDatabase db;
    CAutoTestTable table;
    CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    ASSERT_TRUE(table.IsOpen());
    CIterator<TTestRow> it(&table, 0, &txn);
    TTestRow r = Row(500, 0, L"a");
    it.Add(&r);
    EXPECT_EQ(1u, r.ID);
    r.ID = 500;
    it.Add(&r);
    EXPECT_EQ(2u, r.ID);
    it.Close();
    table.Close();
    table.Open(db.Get(), nullptr, &txn, true);
    CIterator<TTestRow> keep(&table, 0, &txn);
    r.ID = 40;
    keep.Add(&r);
    EXPECT_EQ(40u, r.ID);
    keep.Close();
    txn.Commit();
}

namespace
{

// The statements SQLite ran on a connection that insert into autotable.
int CountAutoInserts(unsigned int, void* context, void* statement, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr && std::string(sql).rfind("INSERT INTO [autotable]", 0) == 0)
        ++*static_cast<int*>(context);
    return 0;
}

long long AutoSequence(CDatabase* db)
{
    const std::vector<long long> seq =
        Column0(db, L"SELECT seq FROM sqlite_sequence WHERE name='autotable'");
    return seq.empty() ? 0 : seq[0];
}

} // namespace

// Adds whose keys SQLite assigns go in by statements of many rows, and get the keys that
// single inserts get: one past the greater of the greatest key and the table's sequence,
// also after a deletion of the greatest row and after a row of a key given by the writer.
TEST(SQLiteAutoIncTest, HeldAddsGetTheKeysSingleInsertsGetInFewStatements)
{
    CTestDatabase db;
    CAutoTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        for (int i = 0; i < 5; ++i)
        {
            TTestRow r = Row(0, 1, L"old");
            it.Add(&r);
        }
        TTestRow last = Row(5, 0, L"");
        ASSERT_TRUE(it.GetEqual(&last, true));
        it.Delete(&last);
        it.Close();
        txn.Commit();
    }
    // The same steps as plain single inserts, for the keys they give.
    sqlite3* plain = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &plain));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(plain,
                                      "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT);"
                                      "INSERT INTO t VALUES (NULL),(NULL),(NULL),(NULL),(NULL);"
                                      "DELETE FROM t WHERE ID=5;",
                                      nullptr, nullptr, nullptr));
    auto plainInsert = [&](const char* sql)
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(plain, sql, nullptr, nullptr, nullptr));
        return static_cast<unsigned int>(sqlite3_last_insert_rowid(plain));
    };

    CTransaction txn(db.Get(), 60000);
    auto* connection = static_cast<sqlite3*>(txn.GetDbTxn());
    int inserts = 0;
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, CountAutoInserts, &inserts);
    CIterator<TTestRow> it(&table, 0, &txn);
    for (int i = 0; i < 100; ++i)
    {
        if (i == 70)
        {
            // A row of a key of its own, as SQL outside the cursors may write.
            QueryColumn0(connection, L"INSERT INTO autotable (ID,Parent,Name,Value,Stamp) "
                                     L"VALUES (300,2,'given',0,'')");
            plainInsert("INSERT INTO t VALUES (300)");
        }
        TTestRow r = Row(0, 2, L"new", static_cast<unsigned int>(i));
        it.Add(&r);
        ASSERT_EQ(plainInsert("INSERT INTO t VALUES (NULL)"), r.ID) << "add " << i;
    }
    it.Close();
    txn.Commit();
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    // Single inserts until the keys are known (at the start and after the row of its own
    // key), the given row, and statements of many rows for the rest.
    EXPECT_LE(inserts, 2 * static_cast<int>(CInsertBatch::SINGLE_ROWS) + 6);
    EXPECT_EQ(QueryColumn0(plain, L"SELECT seq FROM sqlite_sequence")[0], AutoSequence(db.Get()));
    EXPECT_EQ(std::vector<long long>{105}, Column0(db.Get(), L"SELECT count(*) FROM autotable"));
    EXPECT_EQ(std::vector<long long>{100},
              Column0(db.Get(), L"SELECT count(DISTINCT Value) FROM autotable WHERE Parent=2 "
                                L"AND Name='new'"));
    sqlite3_close(plain);
}

// A rollback drops the rows held back and their keys: the next transaction's adds get the
// keys they would have got without it, and nothing of the dropped rows reaches the file.
TEST(SQLiteAutoIncTest, ARollbackDropsHeldAddsAndTheirKeys)
{
    CTestDatabase db;
    CAutoTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r = Row(0, 1, L"kept");
        it.Add(&r);
        it.Close();
        txn.Commit();
    }
    {
        CTransaction txn(db.Get(), 60000);
        CIterator<TTestRow> it(&table, 0, &txn);
        for (int i = 0; i < 40; ++i)
        {
            TTestRow r = Row(0, 2, L"dropped");
            it.Add(&r);
        }
        it.Close();
        txn.Abort();
    }
    EXPECT_EQ(std::vector<long long>{1}, Column0(db.Get(), L"SELECT count(*) FROM autotable"));
    EXPECT_EQ(1, AutoSequence(db.Get()));
    CTransaction txn(db.Get(), 60000);
    CIterator<TTestRow> it(&table, 0, &txn);
    for (unsigned int id = 2; id <= 4; ++id)
    {
        TTestRow r = Row(0, 3, L"again");
        it.Add(&r);
        EXPECT_EQ(id, r.ID);
    }
    it.Close();
    txn.Commit();
    EXPECT_EQ(std::vector<long long>{4}, Column0(db.Get(), L"SELECT count(*) FROM autotable"));
    EXPECT_EQ(4, AutoSequence(db.Get()));
}

// A row that collides with one held back fails where it is written, as it fails against a row
// written at once; the held rows stay and are committed.
TEST(SQLiteAutoIncTest, ACollisionWithAHeldRowFailsAtOnce)
{
    CTestDatabase db;
    CAutoTestTable table;
    CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    CIterator<TTestRow> it(&table, 0, &txn);
    for (int i = 0; i < 20; ++i)
    {
        TTestRow r = Row(0, 1, L"held");
        it.Add(&r);
    }
    EXPECT_THROW(QueryColumn0(static_cast<sqlite3*>(txn.GetDbTxn()),
                              L"INSERT INTO autotable (ID,Parent,Name,Value,Stamp) "
                              L"VALUES (17,2,'clash',0,'')"),
                 EDuplicateKey);
    TTestRow r = Row(0, 1, L"after");
    it.Add(&r);
    EXPECT_EQ(21u, r.ID);
    it.Close();
    txn.Commit();
    EXPECT_EQ(std::vector<long long>{21},
              Column0(db.Get(), L"SELECT count(*) FROM autotable WHERE Parent=1"));
}

// Nothing of the rows held back stays on a transaction's connection after its end: the
// database can still be reopened for itself alone, which closes every connection.
TEST(SQLiteAutoIncTest, HeldAddsLeaveNothingOpenOnTheConnection)
{
    CTestDatabase db;
    CAutoTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    // The table stays open across the reopenings, with what it holds of each connection.
    for (const bool commit : {true, false})
    {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        CTransaction txn(db.Get(), 60000);
        CIterator<TTestRow> it(&table, 0, &txn);
        for (int i = 0; i < 20; ++i)
        {
            TTestRow r = Row(0, 1, L"held");
            it.Add(&r);
        }
        it.Close();
        if (commit)
            txn.Commit();
        else
            txn.Abort();
        ASSERT_TRUE(db->ReopenExclusive());
        ASSERT_TRUE(db->ReAttach());
    }
    EXPECT_EQ(std::vector<long long>{20}, Column0(db.Get(), L"SELECT count(*) FROM autotable"));
}

TEST(SQLiteRangeTest, MultiFieldKeysCompareAsAWhole)
{
    CTestDatabase db;
    CPairTable table;
    CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    CIterator<TPairRow> it(&table, 0, &txn);
    for (auto [parent, id] : {std::pair{5u, 3u}, {5u, 9u}, {5u, 12u}, {6u, 1u}, {7u, 0u}})
    {
        TPairRow r;
        r.Parent = parent;
        r.ID = id;
        it.Add(&r);
    }
    TPairRow key;
    key.Parent = 5;
    key.ID = 10;
    ASSERT_TRUE(it.GetGTE(&key));
    EXPECT_EQ(12u, key.ID);
    ASSERT_TRUE(it.GetNext(&key));
    EXPECT_EQ(6u, key.Parent);
    EXPECT_EQ(1u, key.ID);
    key.Parent = 6;
    key.ID = 0;
    ASSERT_TRUE(it.GetLTE(&key));
    EXPECT_EQ(5u, key.Parent);
    EXPECT_EQ(12u, key.ID);
    // Leading-field filter at or after (6): (6,1) and (7,0).
    key.Parent = 6;
    it.SetKeyFilter(&key, 1, KeyFilterGTE);
    std::vector<unsigned int> parents;
    for (bool ok = it.GetFirst(&key); ok; ok = it.GetNext(&key))
        parents.push_back(key.Parent);
    EXPECT_EQ(std::vector<unsigned int>({6, 7}), parents);
    it.Close();
    txn.Commit();
}

TEST(SQLiteRangeTest, UnsignedValuesAtAndAbove2To31KeepTheirOrder)
{
    CTestDatabase db;
    CTestTable table;
    CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    CIterator<TTestRow> it(&table, 0, &txn);
    const unsigned int ids[] = {4294967295u, 2147483648u, 2147483647u, 1u};
    for (unsigned int id : ids)
    {
        TTestRow r = Row(id, 0, L"");
        r.Value = id;
        it.Add(&r);
    }
    std::vector<unsigned int> order;
    TTestRow r;
    for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
    {
        order.push_back(r.ID);
        EXPECT_EQ(r.ID, r.Value);
    }
    EXPECT_EQ(std::vector<unsigned int>({1u, 2147483647u, 2147483648u, 4294967295u}), order);
    r.ID = 2147483648u;
    ASSERT_TRUE(it.GetGTE(&r));
    EXPECT_EQ(2147483648u, r.ID);
    r.ID = 4294967295u;
    ASSERT_TRUE(it.GetEqual(&r));
    ASSERT_TRUE(it.GetLast(&r));
    EXPECT_EQ(4294967295u, r.ID);
    it.Close();
    txn.Commit();
}

namespace
{

// testtable as an older version of this program declared it: without Value and Stamp, its
// fields in another order and "id" in another letter case. Columns that all carry field names
// are this program's own, and keep their matching by name.
class COldTestTable : public CTable
{
public:
    const TFileDef* GetFileDef() const override
    {
        static const TFileDef file = {L"testtable", false};
        return &file;
    }
    const TFieldDef* GetFieldDefs() const override
    {
        static const TFieldDef fields[] = {
            {L"Name", String1, 0}, {L"Parent", UInt32, 0}, {L"id", UInt32, 0}, {nullptr, Int8, 0}};
        return fields;
    }
    const TIndexDef* GetIndexDefs() const override
    {
        static const TIndexDef indexes[] = {{false, 1, {2}, nullptr, nullptr, nullptr},
                                            {false, 0, {0}, nullptr, nullptr, nullptr}};
        return indexes;
    }
};

struct TOldRow : TRecord<TOldRow>
{
    CString Name;
    unsigned int Parent = 0;
    unsigned int ID = 0;
    void* GetFieldAddress(int field) override
    {
        return field == 0   ? static_cast<void*>(&Name)
               : field == 1 ? static_cast<void*>(&Parent)
               : field == 2 ? static_cast<void*>(&ID)
                            : nullptr;
    }
};

} // namespace

TEST(SQLiteSchemaTest, AnOlderTableGainsItsNewColumnsMatchedByName)
{
    CTestDatabase db;
    {
        COldTestTable old;
        CTransaction txn(db.Get(), 60000);
        old.Open(db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(old.IsOpen());
        CIterator<TOldRow> it(&old, 0, &txn);
        TOldRow r;
        r.Name = L"kept";
        r.Parent = 7;
        r.ID = 3;
        it.Add(&r);
        it.Close();
        txn.Commit();
    }
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false); // adds the NOT NULL Value and the Stamp
        ASSERT_TRUE(table.IsOpen());
        txn.Commit();
    }
    EXPECT_EQ(CString(L"id"), CString(table.GetFieldName(0)));
    EXPECT_EQ(CString(L"Value"), CString(table.GetFieldName(3)));
    EXPECT_EQ(std::vector<long long>({5}),
              Column0(db.Get(), L"SELECT count(*) FROM tarnix_schema_fields WHERE "
                                L"tbname='testtable'"));
    CIterator<TTestRow> it(&table, 0, nullptr);
    TTestRow r;
    r.ID = 3;
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(7u, r.Parent);
    EXPECT_EQ(CString(L"kept"), r.Name);
    EXPECT_EQ(0u, r.Value);
}

// A table another client made names its columns in its own way: they are the fields by
// position, and fields beyond them gain columns at the end, under a name no column has yet.
TEST(SQLiteSchemaTest, AnotherClientsTableIsMatchedByPosition)
{
    const struct
    {
        const char* m_szCreate;
        std::vector<CString> m_columns; // the five fields' columns afterwards
    } cases[] = {
        {"CREATE TABLE testtable (num INTEGER PRIMARY KEY, up INTEGER, label TEXT)",
         {L"num", L"up", L"label", L"Value", L"Stamp"}},
        {"CREATE TABLE testtable (k INTEGER PRIMARY KEY, p INTEGER, Value TEXT)",
         {L"k", L"p", L"Value", L"Value_2", L"Stamp"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_szCreate);
        CTestDatabase db;
        sqlite3* conn = SQLite(db)->GetDB();
        const std::string sql =
            std::string(c.m_szCreate) + "; INSERT INTO testtable VALUES (3, 7, 'kept');";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr));
        db.Reopen(); // as the other client left the file
        CTestTable table;
        {
            CTransaction txn(db.Get(), 60000);
            table.Open(db.Get(), nullptr, &txn, false);
            ASSERT_TRUE(table.IsOpen());
            CIterator<TTestRow> it(&table, 0, &txn);
            TTestRow added = Row(4, 8, L"new", 40);
            it.Add(&added);
            it.Close();
            txn.Commit();
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.m_columns[static_cast<size_t>(i)], CString(table.GetFieldName(i))) << i;
        CIterator<TTestRow> it(&table, 0, nullptr);
        TTestRow r;
        r.ID = 3;
        ASSERT_TRUE(it.GetEqual(&r));
        EXPECT_EQ(7u, r.Parent);
        EXPECT_EQ(CString(L"kept"), r.Name);
        EXPECT_EQ(0u, r.Value);
        r.ID = 4;
        ASSERT_TRUE(it.GetEqual(&r));
        EXPECT_EQ(CString(L"new"), r.Name);
        EXPECT_EQ(40u, r.Value);
        it.Close();
        // The other client finds the name in its own third column.
        EXPECT_EQ(std::vector<long long>({1}),
                  Column0(db.Get(), (CString(L"SELECT count(*) FROM testtable WHERE ") +
                                     c.m_columns[2] + L"='new'")
                                        .wc_str()));
    }
}

TEST(SQLiteSchemaTest, NamesWithQuotesAndBracketsStayNames)
{
    CTestDatabase db;
    const wchar_t* name = L"odd]'\"name";
    CTestTable table;
    CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), name, &txn, false);
    ASSERT_TRUE(table.IsOpen());
    CIterator<TTestRow> it(&table, 0, &txn);
    TTestRow r = Row(1, 0, L"x");
    it.Add(&r);
    it.Close();
    EXPECT_TRUE(table.Exists(db.Get(), &txn, name));
    table.Delete(&txn);
    EXPECT_FALSE(CTestTable().Exists(db.Get(), &txn, name));
    txn.Commit();
    EXPECT_EQ(std::vector<long long>({0}),
              Column0(db.Get(), L"SELECT count(*) FROM tarnix_schema_tables"));
}

// The openings of a transaction read what the file holds of its tables once, and keep that up
// to date as they make tables: a table made in the transaction, or outside it before, is found
// by a later opening as made, also in a file that was new; one deleted in the transaction is
// made again; an older table's columns are matched by name and its schema records mended.
TEST(SQLiteSchemaTest, OpeningsInOneTransactionSeeTheTablesTheyMade)
{
    {
        // Made outside a transaction in a new file: the next opening in one finds it.
        CTestDatabase other;
        CTestTable outside;
        outside.Open(other.Get(), L"outside", nullptr, false);
        ASSERT_TRUE(outside.IsOpen());
        CTransaction txn(other.Get(), 60000);
        CTestTable made;
        made.Open(other.Get(), L"outside", &txn, false);
        EXPECT_TRUE(made.IsOpen());
        txn.Commit();
    }
    CTestDatabase db;
    {
        CTransaction txn(db.Get(), 60000);
        CTestTable first;
        first.Open(db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(first.IsOpen());
        CTestTable second;
        second.Open(db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(second.IsOpen());
        COldTestTable old;
        old.Open(db.Get(), L"older", &txn, false);
        ASSERT_TRUE(old.IsOpen());
        CIterator<TTestRow> it(&second, 0, &txn);
        TTestRow r = Row(4, 2, L"in the second", 40);
        it.Add(&r);
        it.Close();
        CTestTable doomed;
        doomed.Open(db.Get(), L"doomed", &txn, false);
        ASSERT_TRUE(doomed.IsOpen());
        doomed.Delete(&txn);
        CTestTable again;
        again.Open(db.Get(), L"doomed", &txn, false);
        EXPECT_TRUE(again.IsOpen());
        txn.Commit();
    }
    // The older table's schema records go; its next opening in a transaction gives it its
    // new columns, matched by name, and writes them again.
    {
        CDatabaseSQLite* sqlite = static_cast<CDatabaseSQLite*>(db.Get());
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(sqlite->GetDB(),
                                          "DELETE FROM tarnix_schema_fields WHERE tbname='older'",
                                          nullptr, nullptr, &error));
        sqlite3_free(error);
    }
    db.Reopen();
    CTransaction txn(db.Get(), 60000);
    CTestTable older;
    older.Open(db.Get(), L"older", &txn, false);
    ASSERT_TRUE(older.IsOpen());
    EXPECT_EQ(CString(L"id"), CString(older.GetFieldName(0)));
    EXPECT_EQ(CString(L"Value"), CString(older.GetFieldName(3)));
    CIterator<TTestRow> add(&older, 0, &txn);
    TTestRow row = Row(5, 1, L"older", 50);
    add.Add(&row);
    add.Close();
    CTestTable table;
    table.Open(db.Get(), nullptr, &txn, false);
    ASSERT_TRUE(table.IsOpen());
    txn.Commit();
    EXPECT_EQ(std::vector<long long>({5}),
              Column0(db.Get(), L"SELECT count(*) FROM tarnix_schema_fields WHERE "
                                L"tbname='older'"));
    EXPECT_EQ(std::vector<long long>({3}),
              Column0(db.Get(), L"SELECT count(*) FROM tarnix_schema_indexes WHERE "
                                L"tbname='older'"));
    CIterator<TTestRow> it(&older, 0, nullptr);
    TTestRow r;
    r.ID = 5;
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(1u, r.Parent);
    EXPECT_EQ(50u, r.Value);
    EXPECT_EQ(CString(L"older"), r.Name);
    CIterator<TTestRow> kept(&table, 0, nullptr);
    r.ID = 4;
    ASSERT_TRUE(kept.GetEqual(&r));
    EXPECT_EQ(40u, r.Value);
    EXPECT_EQ(std::vector<long long>({1}),
              Column0(db.Get(), L"SELECT count(*) FROM tarnix_schema_tables WHERE "
                                L"name='doomed'"));
}

TEST(SQLiteSchemaTest, IndexRowsHoldAllTenKeyFields)
{
    CTestDatabase db;
    std::vector<long long> columns =
        Column0(db.Get(), L"SELECT count(*) FROM pragma_table_info('tarnix_schema_indexes')");
    EXPECT_EQ(std::vector<long long>({14}), columns);
}

TEST(SQLiteDatabaseTest, ExclusiveReopenBelongsToOneThread)
{
    CTestDatabase db;
    ASSERT_TRUE(db->ReopenExclusive());
    bool other = true;
    std::thread([&] { other = db->ReAttach(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(db->ReAttach());
    // The owner's transactions run on its one connection.
    CTestTable table;
    CTransaction txn(db.Get(), 60000);
    EXPECT_EQ(SQLite(db)->GetDB(), static_cast<sqlite3*>(txn.GetDbTxn()));
    table.Open(db.Get(), nullptr, &txn, false);
    EXPECT_TRUE(table.IsOpen());
    txn.Commit();
}

// A new file whose durability is deferred: its commits neither wait for the disk nor move the
// log into the main file until the deferral ends; the first commit after that is flushed, the
// log is moved, and every row of before and after is there after a restart.
TEST(SQLiteDatabaseTest, DeferredDurabilityEndsWithTheNextCommit)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1;deferdurable=1");
    const std::string mainFile = db.BasePath() + ".db";
    const long long created = FileBytes(mainFile);
    CTestTable table;
    const auto commitRows = [&](unsigned int first, unsigned int last, long long wantSync)
    {
        CTransaction txn(db.Get(), 60000);
        EXPECT_EQ(std::vector<long long>{wantSync},
                  QueryColumn0(static_cast<sqlite3*>(txn.GetDbTxn()), L"PRAGMA synchronous"));
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        AddFillerRows(table, txn, first, last);
        txn.Commit();
    };
    commitRows(1, 2000, 0);
    commitRows(2001, 4000, 0);
    // Nothing was moved into the main file: the log holds every commit so far.
    EXPECT_EQ(created, FileBytes(mainFile));

    db->SetDeferredDurability(false);
    // A connection kept from the deferral waits for the disk again.
    EXPECT_EQ(std::vector<long long>{2}, Column0(db.Get(), L"PRAGMA synchronous"));
    commitRows(4001, 4010, 2);
    EXPECT_GT(FileBytes(mainFile), created + 4000 * 30);

    table.Close();
    db.Reopen();
    EXPECT_EQ(std::vector<long long>{4010}, Column0(db.Get(), L"SELECT count(*) FROM testtable"));
    // An existing file opens as every other does.
    CTransaction txn(db.Get(), 60000);
    EXPECT_EQ(std::vector<long long>{2},
              QueryColumn0(static_cast<sqlite3*>(txn.GetDbTxn()), L"PRAGMA synchronous"));
    txn.Abort();
}

// A commit that need not wait for the disk: its connection does not sync; no transaction's
// connection checkpoints by itself (a commit that waits for the disk is durable in the log);
// the flusher moves the rows into the main file (synced before and after), and the
// connection waits for the disk again in the next transaction that uses it.
TEST(SQLiteDatabaseTest, ALazyCommitReachesTheMainFileThroughTheFlusher)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    CTestTable table;
    sqlite3* lazyConnection = nullptr;
    sqlite3* lastConnection = nullptr;
    const auto commitRows = [&](unsigned int first, unsigned int last,
                                CTransaction::TDurability durability, long long wantSync)
    {
        CTransaction txn(db.Get(), 60000, durability);
        sqlite3* connection = static_cast<sqlite3*>(txn.GetDbTxn());
        (durability == CTransaction::COMMIT_DURABLE_LATER ? lazyConnection : lastConnection) =
            connection;
        EXPECT_EQ(std::vector<long long>{wantSync},
                  QueryColumn0(connection, L"PRAGMA synchronous"));
        EXPECT_EQ(std::vector<long long>{0},
                  QueryColumn0(connection, L"PRAGMA wal_autocheckpoint"));
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        AddFillerRows(table, txn, first, last);
        txn.Commit();
    };
    const auto rowsInTheMainFileAlone = [&] { return RowsInTheMainFileAlone(db); };
    commitRows(1, 500, CTransaction::COMMIT_DURABLE, 2);
    commitRows(501, 1000, CTransaction::COMMIT_DURABLE_LATER, 0);
    // Housekeeping waits for the flusher's checkpoints.
    db->DoMaintenance();
    EXPECT_EQ(1000, rowsInTheMainFileAlone());
    // The pool hands the lazy commit's connection out again, waiting for the disk.
    commitRows(1001, 1010, CTransaction::COMMIT_DURABLE, 2);
    EXPECT_EQ(lazyConnection, lastConnection);
    db->DoMaintenance();
    EXPECT_EQ(1010, rowsInTheMainFileAlone());
    table.Close();
    db.Reopen();
    EXPECT_EQ(std::vector<long long>{1010}, Column0(db.Get(), L"SELECT count(*) FROM testtable"));
}

// A wait for the flusher returns once the checkpoints asked for have moved the log into the
// main file: the pages are there at the moment it returns, on the first thread of the
// flusher as on one kept from before.
TEST(SQLiteDatabaseTest, AWaitForTheLogFlushReturnsWithTheLogInTheMainFile)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    const std::string mainFile = db.BasePath() + ".db";
    CTestTable table;
    const auto commitRows = [&](unsigned int first, unsigned int last)
    {
        CTransaction txn(db.Get(), 60000, CTransaction::COMMIT_DURABLE_LATER);
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        AddFillerRows(table, txn, first, last);
        txn.Commit();
    };
    const auto mainFileBytes = [&] {
        return Column0(db.Get(), L"PRAGMA page_count")[0] *
               Column0(db.Get(), L"PRAGMA page_size")[0];
    };
    for (const unsigned int last : {10000u, 20000u})
    {
        SCOPED_TRACE(last);
        commitRows(last - 9999, last);
        // Looked at the moment the wait returns: the last checkpoint has written the pages.
        SQLite(db)->WaitForLogFlush();
        const long long size = FileBytes(mainFile);
        EXPECT_EQ(mainFileBytes(), size);
        EXPECT_EQ(static_cast<long long>(last), RowsInTheMainFileAlone(db));
    }

    table.Close();
}

// The pages a transaction changes stay in its connection's cache until the commit, for a
// change of some megabytes as for a small one: nothing is written to the log before it.
// The commit then writes them and returns with them durable in the log; the flusher moves
// them into the main file afterwards.
TEST(SQLiteDatabaseTest, ATransactionOfSomeMegabytesWritesTheLogOnlyAtItsCommit)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    const std::string log = db.BasePath() + ".db-wal";
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    SQLite(db)->WaitForLogFlush();
    for (const unsigned int last : {50000u, 100000u})
    {
        SCOPED_TRACE(last);
        CTransaction txn(db.Get(), 60000);
        const long long before = FileBytes(log);
        AddFillerRows(table, txn, last - 49999, last);
        EXPECT_EQ(before, FileBytes(log));
        txn.Commit();
        // Over 1,000 pages: more than SQLite's own checkpoint waits for, and above its
        // default cache.
        EXPECT_GT(FileBytes(log), 1000LL * Column0(db.Get(), L"PRAGMA page_size")[0]);
        SQLite(db)->WaitForLogFlush();
        EXPECT_EQ(static_cast<long long>(last), RowsInTheMainFileAlone(db));
    }
    table.Close();
    db.Reopen();
    EXPECT_EQ(std::vector<long long>{100000}, Column0(db.Get(), L"SELECT count(*) FROM testtable"));
}

// While the committed records are not cached (a reader held an older snapshot), every commit
// still has its log moved into the main file by the flusher once nothing holds it back: the
// log never grows with the commits for want of a checkpoint.
TEST(SQLiteDatabaseTest, CommitsWhileTheCacheIsOffReachTheMainFile)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    CTestTable table;
    const auto commitRows = [&](unsigned int first, unsigned int last)
    {
        CTransaction txn(db.Get(), 60000);
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        AddFillerRows(table, txn, first, last);
        txn.Commit();
    };
    commitRows(1, 10);
    db->DoMaintenance();
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((db.BasePath() + ".db").c_str(), &reader,
                                         SQLITE_OPEN_READWRITE, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<long long>{10}, QueryColumn0(reader, L"SELECT count(*) FROM testtable"));
    commitRows(11, 20);
    SQLite(db)->WaitForLogFlush();
    commitRows(21, 30);
    ASSERT_FALSE(SQLite(db)->IsCommittedCachingEnabled());
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // Small commits, far below the 1,000 pages of SQLite's own checkpoint, with the cache
    // still off: each is moved by the flusher.
    for (const unsigned int last : {40u, 50u, 60u})
    {
        SCOPED_TRACE(last);
        commitRows(last - 9, last);
        SQLite(db)->WaitForLogFlush();
        EXPECT_EQ(static_cast<long long>(last), RowsInTheMainFileAlone(db));
    }
    table.Close();
}

// The checkpoint after a commit runs on the flusher's thread; a reader that holds an older
// snapshot keeps it from moving the whole log, and the committed records are no longer cached
// from the next commit or housekeeping on, until a checkpoint moves the whole log again.
TEST(SQLiteDatabaseTest, AReaderOfAnOlderSnapshotTurnsTheCommittedCacheOff)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    CTestTable table;
    const auto commitRow = [&](unsigned int id)
    {
        CTransaction txn(db.Get(), 60000);
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r = Row(id, 0, L"row", id);
        it.Add(&r);
        it.Close();
        txn.Commit();
    };
    commitRow(1);
    db->DoMaintenance();
    ASSERT_TRUE(SQLite(db)->IsCommittedCachingEnabled());

    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((db.BasePath() + ".db").c_str(), &reader,
                                         SQLITE_OPEN_READWRITE, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<long long>{1}, QueryColumn0(reader, L"SELECT count(*) FROM testtable"));
    commitRow(2);
    db->DoMaintenance();
    EXPECT_FALSE(SQLite(db)->IsCommittedCachingEnabled());
    commitRow(3);
    db->DoMaintenance();
    EXPECT_FALSE(SQLite(db)->IsCommittedCachingEnabled());

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    db->DoMaintenance();
    EXPECT_TRUE(SQLite(db)->IsCommittedCachingEnabled());
    EXPECT_EQ(std::vector<long long>{3}, Column0(db.Get(), L"SELECT count(*) FROM testtable"));
    table.Close();
}

// A child made by fork while the flusher's thread waits for work has no copy of that thread:
// its own commits, housekeeping and close start a flusher of their own and never wait for the
// parent's.
TEST(SQLiteDatabaseTest, AForkedChildCommitsWithAFlusherOfItsOwn)
{
    CTestDatabase db(L"type=sqlite;path=%s;create=1;client=1");
    CTestTable table;
    const auto commitRow = [&](unsigned int id, CTransaction::TDurability durability)
    {
        CTransaction txn(db.Get(), 60000, durability);
        if (!table.IsOpen())
            table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r = Row(id, 0, L"row", id);
        it.Add(&r);
        it.Close();
        txn.Commit();
    };
    commitRow(1, CTransaction::COMMIT_DURABLE);
    commitRow(2, CTransaction::COMMIT_DURABLE);
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        ::alarm(30); // a wait for the parent's thread ends the child
        commitRow(3, CTransaction::COMMIT_DURABLE);
        commitRow(4, CTransaction::COMMIT_DURABLE_LATER);
        db->DoMaintenance();
        table.Close();
        db.Close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    table.Close();
    db.Reopen();
    EXPECT_EQ(std::vector<long long>{4}, Column0(db.Get(), L"SELECT count(*) FROM testtable"));
}

// A stop gives the thread object up at once, but lets the thread serve what was asked before
// it. A wait for the checkpoints, and a fork (which must find no thread of ours inside SQLite),
// meanwhile still waits for that checkpoint: here it cannot get at a file another connection
// holds, so its verdict marks the log as not moved once it has ended.
TEST(SQLiteLogFlushTest, WaitsAndForksDuringAStopWaitForTheLastCheckpoint)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("held.db");
    sqlite3* holder = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &holder));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder,
                                      "CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO "
                                      "t VALUES(1)",
                                      nullptr, nullptr, nullptr));
    for (const bool fork : {false, true})
    {
        SCOPED_TRACE(fork ? "fork" : "wait");
        CSQLiteLogFlush flush;
        ASSERT_TRUE(flush.Request(path, true, false));
        std::thread stopper([&] { flush.Stop(); });
        // Long enough for the stop to have taken the thread object; the checkpoint itself
        // waits for the file far longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fork)
        {
            const pid_t child = ::fork();
            ASSERT_NE(-1, child);
            if (child == 0)
                ::_exit(0);
            int status = 0;
            EXPECT_EQ(child, ::waitpid(child, &status, 0));
        }
        else
            flush.WaitAll();
        EXPECT_TRUE(flush.TakeIncomplete());
        stopper.join();
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// The flusher's connection only checkpoints: even when it is the file's last connection its
// close neither moves nor deletes the log, so it never takes the file's exclusive lock, which
// a reader opening the file at that moment would find busy. Its checkpoint still moves every
// committed page into the main file.
TEST(SQLiteLogFlushTest, TheCheckpointsConnectionLeavesTheLogInPlace)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("wal.db");
    sqlite3* writer = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &writer));
    sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer,
                                      "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                      "CREATE TABLE t(a); INSERT INTO t VALUES(1),(2),(3)",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(writer);
    ASSERT_TRUE(TARNIX::TEST::CTempDir::Exists(path + "-wal"));
    {
        CSQLiteLogFlush flush;
        ASSERT_TRUE(flush.Request(path, true, false));
        flush.WaitAll();
        EXPECT_FALSE(flush.TakeIncomplete());
    }
    EXPECT_TRUE(TARNIX::TEST::CTempDir::Exists(path + "-wal"));
    // The main file alone holds the rows.
    const std::string copy = dir.Sub("copy.db");
    ASSERT_EQ(0, std::system(("cp '" + path + "' '" + copy + "'").c_str()));
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(copy.c_str(), &reader));
    EXPECT_EQ(std::vector<long long>{3}, QueryColumn0(reader, L"SELECT count(*) FROM t"));
    sqlite3_close(reader);
}

TEST(SQLiteDatabaseTest, ModificationTimeOfAMissingFileLeavesTheStamp)
{
    CTestDatabase db;
    VCM::CTimestamp stamp;
    db->GetLastModTime(stamp);
    EXPECT_FALSE(stamp == VCM::CTimestamp());
    db.Close();
    std::remove((db.BasePath() + ".db").c_str());
    CDatabaseSQLite missing; // never opened: its main file does not exist
    VCM::CTimestamp kept(1000, 0);
    missing.GetLastModTime(kept);
    EXPECT_TRUE(kept == VCM::CTimestamp(1000, 0));
}

TEST(SQLiteDatabaseTest, InstanceKeysEndWhileOtherThreadsRead)
{
    // Ending a key takes the factory's lock, then the database's; readers looking up their
    // key must take them in the same order. Both sides run on threads of their own with a
    // bounded wait, so that a lock-order deadlock fails the test instead of hanging it.
    CTestDatabase db;
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    const int rounds = 3000;
    std::atomic<bool> done{false};
    std::atomic<long> lookups{0};
    std::atomic<int> ended{0};
    std::promise<void> readerDone;
    std::promise<void> enderDone;
    std::thread reader(
        [&]
        {
            CIterator<TTestRow> it(&table, 0, nullptr);
            TTestRow r;
            it.GetFirst(&r);
            // Look up at least once even if the ender is through before this thread runs.
            do
            {
                SQLite(db)->GetDB();
                ++lookups;
            } while (!done);
            readerDone.set_value();
        });
    std::thread ender(
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                int key = i;
                CDatabaseFactory::SetInstanceKey(&key);
                SQLite(db)->GetDB();
                CDatabaseFactory::TerminateInstanceKey(&key);
                CDatabaseFactory::PerformHousekeeping();
                ++ended;
            }
            done = true;
            enderDone.set_value();
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const bool finished =
        enderDone.get_future().wait_until(deadline) == std::future_status::ready &&
        readerDone.get_future().wait_until(deadline) == std::future_status::ready;
    if (!finished)
    {
        // Deadlocked threads can be neither joined nor destroyed: report and end the process.
        ADD_FAILURE() << "instance keys and readers deadlocked: " << ended << " of " << rounds
                      << " keys ended, " << lookups << " lookups";
        std::fflush(stdout);
        std::_Exit(1);
    }
    ender.join();
    reader.join();
    EXPECT_EQ(ended, rounds);
    EXPECT_GT(lookups, 0);
}

TEST(SQLiteSchemaTest, OnlyKeysOfOneToThreeUInt32FieldsAreCached)
{
    CTestDatabase db;
    CTransaction txn(db.Get(), 60000);
    CPairTable pairs;
    pairs.Open(db.Get(), nullptr, &txn, false);
    pairs.EnableCaching(CACHE_BY_KEY);
    EXPECT_TRUE(static_cast<CTablePeerSQLite*>(pairs.GetPeer())->IsCacheEnabled());
    COldTestTable old;
    old.Open(db.Get(), L"other", &txn, false);
    old.EnableCaching(CACHE_BY_KEY);
    EXPECT_TRUE(static_cast<CTablePeerSQLite*>(old.GetPeer())->IsCacheEnabled());
    CTestTable plain;
    plain.Open(db.Get(), L"third", &txn, false);
    plain.EnableCaching(0);
    EXPECT_FALSE(static_cast<CTablePeerSQLite*>(plain.GetPeer())->IsCacheEnabled());
    txn.Commit();
}

TEST(SQLiteSchemaTest, OldNegativeUnsignedValuesAreRewrittenOnce)
{
    CTestDatabase db;
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    table.Close();
    // As an older store wrote 4294967295 and 2147483648.
    sqlite3* conn = SQLite(db)->GetDB();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(conn,
                                      "INSERT INTO testtable VALUES (-1,0,'a',-2147483648,'');"
                                      "INSERT INTO testtable VALUES (5,0,'b',7,'');"
                                      "PRAGMA user_version=0;",
                                      nullptr, nullptr, nullptr));
    db.Reopen();
    EXPECT_EQ(std::vector<long long>({5, 4294967295LL}),
              Column0(db.Get(), L"SELECT ID FROM testtable ORDER BY ID"));
    EXPECT_EQ(std::vector<long long>({7, 2147483648LL}),
              Column0(db.Get(), L"SELECT Value FROM testtable ORDER BY Value"));
    table.Open(db.Get(), nullptr, nullptr, false);
    CIterator<TTestRow> it(&table, 0, nullptr);
    TTestRow r;
    r.ID = 6;
    ASSERT_TRUE(it.GetGTE(&r));
    EXPECT_EQ(4294967295u, r.ID);
    EXPECT_EQ(2147483648u, r.Value);
}

// The names the rewrite reads come from the file: each one names exactly the table or column
// it spells, whatever dots and quotes it holds, so a changed file can neither turn the rewrite
// onto another table nor break the open.
TEST(SQLiteSchemaTest, TheRewriteOfOldValuesTakesNamesFromTheFileAsTheyAre)
{
    struct TName
    {
        const char* m_pszTable;                           // as SQL creates it
        const char* m_pszColumn;                          // as SQL creates it
        const char *m_pszSchemaTable, *m_pszSchemaColumn; // as the schema rows name them
    };
    const TName names[] = {
        {"\"main.testtable\"", "ID", "main.testtable", "ID"},         // not the real testtable
        {"\"odd]\"\"name\"", "\"c]ol\"\"\"", "odd]\"name", "c]ol\""}, // quotes of every kind
        {"plain", "\"a.b\"", "plain", "a.b"},                         // a dotted column
        {"\"group\"", "\"order\"", "group", "order"},                 // keywords
    };
    CTestDatabase db;
    CTestTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    table.Close();
    sqlite3* conn = SQLite(db)->GetDB();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(conn, "INSERT INTO testtable VALUES (-7,0,'a',0,'');",
                                      nullptr, nullptr, nullptr));
    for (const TName& name : names)
    {
        const std::string sql = std::string("CREATE TABLE ") + name.m_pszTable + " (" +
                                name.m_pszColumn + " INTEGER); INSERT INTO " + name.m_pszTable +
                                " VALUES (-5);";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr)) << sql;
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(conn,
                                                "INSERT INTO tarnix_schema_fields (tbname, name, "
                                                "type) VALUES (?1, ?2, 3)",
                                                -1, &insert, nullptr));
        sqlite3_bind_text(insert, 1, name.m_pszSchemaTable, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, name.m_pszSchemaColumn, -1, SQLITE_STATIC);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(insert));
        sqlite3_finalize(insert);
    }
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(conn, "PRAGMA user_version=0;", nullptr, nullptr, nullptr));
    db.Reopen();
    ASSERT_NE(nullptr, db.Get());
    for (const TName& name : names)
    {
        SCOPED_TRACE(name.m_pszSchemaTable);
        const std::string sql =
            std::string("SELECT ") + name.m_pszColumn + " FROM " + name.m_pszTable;
        EXPECT_EQ(std::vector<long long>({4294967291LL}), Column0(db.Get(), W(sql).wc_str()));
    }
    // The real table's own column is rewritten once, by its own row.
    EXPECT_EQ(std::vector<long long>({4294967289LL}),
              Column0(db.Get(), L"SELECT ID FROM testtable"));
}

namespace
{

struct TEngineCase
{
    const char* m_pszName;
    const wchar_t* m_pszConnection;
};

const TEngineCase s_atEngines[] = {
    {"SQLite", L"type=sqlite;path=%s;create=1"},
    {"native", L"type=native;path=%s;create=1"},
};

} // namespace

// A caller catches the same type whichever engine stands behind the database.
TEST(EngineErrorsTest, DuplicateKeyIsTheSameTypeOnEveryEngine)
{
    for (const TEngineCase& engine : s_atEngines)
    {
        SCOPED_TRACE(engine.m_pszName);
        CTestDatabase db(engine.m_pszConnection);
        CTestTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r = Row(1, 0, L"first");
        it.Add(&r);
        TTestRow dup = Row(1, 0, L"dup");
        try
        {
            it.Add(&dup);
            ADD_FAILURE() << "no error for a duplicate key";
        }
        catch (const EDuplicateKey& e)
        {
            EXPECT_EQ(CString(L"Database error: Table:[testtable] Error: Constraint violation "
                              L"(duplicate key?)"),
                      e.GetErrorMessage());
        }
        it.Close();
        txn.Commit();
        CIterator<TTestRow> check(&table, 0, nullptr);
        TTestRow read = Row(1, 0, L"");
        ASSERT_TRUE(check.GetEqual(&read));
        EXPECT_EQ(CString(L"first"), read.Name);
    }
}

// A record's timestamps read back alike whether the record cache or the engine answers, on
// every engine: an unset time stays unset (not a time in the year 70), and a time with
// milliseconds reads as the engine stores it (SQLite keeps whole seconds, the native engine
// the milliseconds too). Rows written as text by an earlier version read unchanged.
TEST(EngineTimestampsTest, KeyedReadsGiveTheStoredTimeFromCacheAndEngineAlike)
{
    const VCM::CTimestamp whole(2024, 2, 29, 12, 34, 56, 0);
    const VCM::CTimestamp precise(2024, 2, 29, 12, 34, 56, 789);
    struct TStampCase
    {
        unsigned int m_nID;
        VCM::CTimestamp m_tWritten;
        VCM::CTimestamp m_tSQLite; // what SQLite stores of it
    };
    const TStampCase cases[] = {
        {1, VCM::CTimestamp(), VCM::CTimestamp()},
        {2, whole, whole},
        {3, precise, whole},
        {4, VCM::CTimestamp(0, 0), VCM::CTimestamp(0, 0)},
    };
    for (const TEngineCase& engine : s_atEngines)
    {
        SCOPED_TRACE(engine.m_pszName);
        const bool sqlite = std::string(engine.m_pszName) == "SQLite";
        CTestDatabase db(engine.m_pszConnection);
        auto read = [&](unsigned int id)
        {
            CTestTable table;
            table.Open(db.Get(), nullptr, nullptr, false);
            table.EnableCaching(1);
            CIterator<TTestRow> it(&table, 0, nullptr);
            TTestRow r = Row(id, 0, L"");
            EXPECT_TRUE(it.GetEqual(&r)) << id;
            return r.Stamp;
        };
        {
            CTestTable table;
            CTransaction txn(db.Get(), 60000);
            table.Open(db.Get(), nullptr, &txn, false);
            table.EnableCaching(1); // as the workspace does for its hot tables
            CIterator<TTestRow> it(&table, 0, &txn);
            for (const TStampCase& c : cases)
            {
                TTestRow r = Row(c.m_nID, 0, L"row");
                r.Stamp = c.m_tWritten;
                it.Add(&r);
            }
            // Updates that the cache may hold back until the commit.
            for (const TStampCase& c : cases)
            {
                TTestRow r = Row(c.m_nID, 0, L"");
                ASSERT_TRUE(it.GetEqual(&r, true)) << c.m_nID;
                r.Name = L"updated";
                r.Stamp = c.m_tWritten;
                it.Update(&r);
            }
            // Within the writing transaction (answered from its cache where there is one).
            CIterator<TTestRow> reader(&table, 0, &txn);
            for (const TStampCase& c : cases)
            {
                TTestRow r = Row(c.m_nID, 0, L"");
                ASSERT_TRUE(reader.GetEqual(&r)) << c.m_nID;
                EXPECT_TRUE(r.Stamp == (sqlite ? c.m_tSQLite : c.m_tWritten))
                    << "in the transaction " << c.m_nID << ": "
                    << r.Stamp.FormatForXMLDateTime(false).utf8_str();
            }
            reader.Close();
            it.Close();
            txn.Commit();
        }
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass == 0 ? "as written" : "after reopening");
            for (const TStampCase& c : cases)
            {
                const VCM::CTimestamp expected = sqlite ? c.m_tSQLite : c.m_tWritten;
                const VCM::CTimestamp got = read(c.m_nID);
                EXPECT_TRUE(got == expected)
                    << c.m_nID << ": " << got.FormatForXMLDateTime(false).utf8_str() << " / "
                    << got.GetUTC();
            }
            db.Reopen();
        }
    }
    // The text an unset time has always been stored as, written by an earlier version.
    CTestDatabase db;
    {
        CTestTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    Column0(db.Get(), L"INSERT INTO testtable (ID, Parent, Name, Value, Stamp) VALUES "
                      L"(7, 0, 'old', 0, '0070-01-01T00:00:00'), "
                      L"(8, 0, 'old', 0, '2012-05-06T10:20:30')");
    CTestTable table;
    table.Open(db.Get(), nullptr, nullptr, false);
    CIterator<TTestRow> it(&table, 0, nullptr);
    TTestRow r = Row(7, 0, L"");
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_TRUE(r.Stamp == VCM::CTimestamp());
    r = Row(8, 0, L"");
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_TRUE(r.Stamp == VCM::CTimestamp(2012, 5, 6, 10, 20, 30, 0));
}

// Two iterators of one transaction on one table, on every engine: while one walks the rows in
// key order, the other inserts just behind and just ahead of it and deletes a row further on;
// each step of the walk lands on the row that now follows the one it stood on.
TEST(EngineIteratorsTest, AWalkFollowsInsertsAndDeletesOfAnotherIterator)
{
    for (const TEngineCase& engine : s_atEngines)
    {
        SCOPED_TRACE(engine.m_pszName);
        CTestDatabase db(engine.m_pszConnection);
        CTestTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        std::set<unsigned int> rows;
        {
            CIterator<TTestRow> writer(&table, 0, &txn);
            for (unsigned int id = 10; id <= 400; id += 10)
            {
                TTestRow r = Row(id, 0, L"row");
                writer.Add(&r);
                rows.insert(id);
            }
        }
        CIterator<TTestRow> walker(&table, 0, &txn), other(&table, 0, &txn);
        TTestRow r;
        ASSERT_TRUE(walker.GetFirst(&r));
        for (int step = 0; step < 200; ++step)
        {
            const unsigned int at = r.ID;
            for (const unsigned int id : {at - 3, at + 5})
                if (rows.insert(id).second)
                {
                    TTestRow added = Row(id, 0, L"new");
                    other.Add(&added);
                }
            auto further = rows.upper_bound(at + 5);
            if (further != rows.end())
            {
                TTestRow gone = Row(*further, 0, L"");
                ASSERT_TRUE(other.GetEqual(&gone, true));
                other.Delete(&gone);
                rows.erase(further);
            }
            const auto next = rows.upper_bound(at);
            const bool found = walker.GetNext(&r);
            ASSERT_EQ(next != rows.end(), found) << "after " << at;
            if (!found)
                break;
            ASSERT_EQ(*next, r.ID) << "after " << at;
        }
        walker.Close();
        other.Close();
        txn.Commit();
    }
}

// Rows added with keys the engine assigns are seen by every kind of read between the adds:
// keyed lookups of each index, walks forwards and backwards, key filters, a walk under way, and
// (SQLite) SQL on the transaction's connection.
TEST(EngineIteratorsTest, EveryReadSeesTheAddsBeforeIt)
{
    for (const TEngineCase& engine : s_atEngines)
    {
        SCOPED_TRACE(engine.m_pszName);
        CTestDatabase db(engine.m_pszConnection);
        CAutoTestTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        const bool sqlite = std::string(engine.m_pszName) == "SQLite";
        CIterator<TTestRow> adder(&table, 0, &txn), walker(&table, 0, &txn);
        std::vector<unsigned int> ids;
        TTestRow walked;
        for (unsigned int i = 0; i < 90; ++i)
        {
            TTestRow r = Row(0, i % 4, L"row", 1000 + i);
            adder.Add(&r);
            ids.push_back(r.ID);
            SCOPED_TRACE("add " + std::to_string(i) + " kind " + std::to_string(i % 8));
            switch (i % 8)
            {
            case 0:
            {
                CIterator<TTestRow> byID(&table, 0, &txn);
                TTestRow read = Row(r.ID, 0, L"");
                ASSERT_TRUE(byID.GetEqual(&read));
                EXPECT_EQ(1000 + i, read.Value);
                break;
            }
            case 1:
            {
                CIterator<TTestRow> byParent(&table, 1, &txn);
                TTestRow read = Row(r.ID, r.Parent, L"");
                ASSERT_TRUE(byParent.GetGTE(&read));
                EXPECT_EQ(r.ID, read.ID);
                break;
            }
            case 2:
            {
                CIterator<TTestRow> byValue(&table, 2, &txn);
                TTestRow read = Row(0, 0, L"", 1000 + i);
                ASSERT_TRUE(byValue.GetEqual(&read));
                EXPECT_EQ(r.ID, read.ID);
                break;
            }
            case 3:
                EXPECT_EQ(ids.size(),
                          [&]
                          {
                              CIterator<TTestRow> all(&table, 0, &txn);
                              size_t rows = 0;
                              TTestRow read;
                              for (bool ok = all.GetFirst(&read); ok; ok = all.GetNext(&read))
                                  ++rows;
                              return rows;
                          }());
                break;
            case 4:
            {
                CIterator<TTestRow> back(&table, 0, &txn);
                TTestRow read;
                ASSERT_TRUE(back.GetLast(&read));
                EXPECT_EQ(r.ID, read.ID);
                break;
            }
            case 5:
            {
                CIterator<TTestRow> filtered(&table, 1, &txn);
                TTestRow key = Row(0, r.Parent, L"");
                filtered.SetKeyFilter(&key, 1, KeyFilterEqual);
                unsigned int last = 0;
                TTestRow read;
                for (bool ok = filtered.GetFirst(&read); ok; ok = filtered.GetNext(&read))
                    last = read.ID;
                EXPECT_EQ(r.ID, last);
                break;
            }
            case 6:
                if (sqlite)
                {
                    EXPECT_EQ(std::vector<long long>{static_cast<long long>(ids.size())},
                              QueryColumn0(static_cast<sqlite3*>(txn.GetDbTxn()),
                                           L"SELECT count(*) FROM autotable"));
                }
                break;
            default:
                // The walk under way steps on to the row just added.
                if (ids.size() == 8)
                {
                    ASSERT_TRUE(walker.GetFirst(&walked));
                }
                while (walked.ID != r.ID && walker.GetNext(&walked))
                {
                }
                EXPECT_EQ(r.ID, walked.ID);
            }
        }
        adder.Close();
        walker.Close();
        txn.Commit();
        CIterator<TTestRow> check(&table, 0, nullptr);
        TTestRow read;
        std::vector<unsigned int> stored;
        for (bool ok = check.GetFirst(&read); ok; ok = check.GetNext(&read))
            stored.push_back(read.ID);
        EXPECT_EQ(ids, stored);
    }
}

// Two native transactions that would wait for each other: the one whose wait closes the cycle
// fails at once, with the layer's time-out type, and the other goes on once it is gone.
TEST(EngineErrorsTest, NativeDeadlockIsTheLayersTimeout)
{
    CTestDatabase db(L"type=native;path=%s;create=1");
    CTestTable first;
    CAutoTestTable second;
    {
        CTransaction txn(db.Get(), 60000);
        first.Open(db.Get(), nullptr, &txn, false);
        second.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> a(&first, 0, &txn), b(&second, 0, &txn);
        TTestRow r = Row(1, 0, L"a");
        a.Add(&r);
        r = Row(1, 0, L"b");
        b.Add(&r);
        a.Close();
        b.Close();
        txn.Commit();
    }
    auto update = [](CTable& table, CTransaction& txn, const wchar_t* name)
    {
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r = Row(1, 0, L"");
        if (!it.GetEqual(&r, true))
            throw EDatabaseError(CString(L"<none>"), CString(L"row 1 is missing"));
        r.Name = name;
        it.Update(&r);
        it.Close();
    };
    std::atomic<bool> secondLocked{false};
    std::atomic<int> waiterResult{-1}; // 0 committed, 1 failed
    std::unique_ptr<CTransaction> holder(new CTransaction(db.Get(), 60000));
    update(first, *holder, L"holder");
    std::thread waiter(
        [&]()
        {
            try
            {
                CTransaction txn(db.Get(), 60000);
                update(second, txn, L"waiter");
                secondLocked = true;
                update(first, txn, L"waiter"); // waits for the holder
                txn.Commit();
                waiterResult = 0;
            }
            catch (const EBaseException&)
            {
                waiterResult = 1;
            }
        });
    // The waiter waits for the first table's page before the holder asks for the second's.
    TDB::CDataCache* cache = dynamic_cast<CDatabaseNative&>(*db.Get()).GetDB()->GetCache();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((!secondLocked || cache->GetWaiterCount() == 0) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1u, cache->GetWaiterCount());
    bool timedOut = false;
    try
    {
        update(second, *holder, L"holder");
    }
    catch (const ETimoutError&)
    {
        timedOut = true;
    }
    EXPECT_TRUE(timedOut);
    holder->Abort();
    waiter.join();
    EXPECT_EQ(0, waiterResult.load());
}

// A damaged page of a native database reaches the caller as the layer's error, not the
// engine's.
TEST(EngineErrorsTest, NativeCorruptionIsTheLayersDatabaseError)
{
    CTestDatabase db(L"type=native;path=%s;create=1");
    {
        CTestTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TTestRow> it(&table, 0, &txn);
        for (unsigned int id = 1; id <= 50; ++id)
        {
            TTestRow r = Row(id, 0, L"some text to fill the page");
            it.Add(&r);
        }
        it.Close();
        txn.Commit();
    }
    db.Close();
    // Every data page after the catalogue gets a wrong checksum.
    std::string data = TARNIX::TEST::CTempDir::ReadFile(db.BasePath() + ".tdf");
    ASSERT_GT(data.size(), 3u * 4096u);
    for (size_t page = 2; page * 4096 < data.size(); ++page)
        data[page * 4096] = static_cast<char>(data[page * 4096] ^ 0x5A);
    {
        FILE* out = std::fopen((db.BasePath() + ".tdf").c_str(), "r+b");
        ASSERT_NE(nullptr, out);
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    std::unique_ptr<CDatabase> reopened(CDatabaseFactory::Create(db.GetConnection().wc_str()));
    ASSERT_NE(nullptr, reopened);
    bool layerError = false;
    try
    {
        CTestTable table;
        table.Open(reopened.get(), nullptr, nullptr, false);
        CIterator<TTestRow> it(&table, 0, nullptr);
        TTestRow r;
        for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
        {
        }
    }
    catch (const EDatabaseError& e)
    {
        layerError = true;
        EXPECT_NE(e.GetErrorMessage().Find(L"[TDB"), wxNOT_FOUND) << e.GetErrorMessage().utf8_str();
    }
    EXPECT_TRUE(layerError);
}

namespace
{

// A record that keeps its values in a block of its own, which the caller may replace between
// two rows: its values lie outside the record object.
struct THeldRow : TRecord<THeldRow>
{
    std::unique_ptr<TTestRow> m_pValues = std::make_unique<TTestRow>();
    THeldRow() = default;
    THeldRow(const THeldRow& other) : m_pValues(std::make_unique<TTestRow>(*other.m_pValues)) {}
    THeldRow& operator=(const THeldRow& other)
    {
        *m_pValues = *other.m_pValues;
        return *this;
    }
    void* GetFieldAddress(int field) override { return m_pValues->GetFieldAddress(field); }
};

// A class derived from a record class, with a member of its own before nothing changes.
struct TLongerRow : TTestRow
{
    char m_acPadding[40] = {};
    TRecordBase* Clone() const override { return new TLongerRow(*this); }
};

} // namespace

// Every row of a walk is filled into the record given for it, whatever the record: values
// inside the object or in a block it replaces, a derived class, two records in turn, a new
// field mask half-way.
TEST_F(SQLiteTableTest, AWalkFillsEachRecordGivenWhereverItsValuesLie)
{
    enum TKind
    {
        PLAIN,        // one record of the table's record class
        TWO_IN_TURN,  // two records of the class, row by row in turn
        HELD,         // values in a block of the record's, replaced before each row
        DERIVED,      // a class derived from the record class
        MIXED,        // the record classes above in turn, row by row
        MASK_CHANGED, // after the third row, only ID and Value are asked for
    };
    for (TKind kind : {PLAIN, TWO_IN_TURN, HELD, DERIVED, MIXED, MASK_CHANGED})
    {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        CIterator<TTestRow> it(&m_table, 0, nullptr);
        TTestRow plain[2];
        THeldRow held;
        TLongerRow derived;
        for (unsigned int row = 1; row <= 10; ++row)
        {
            TRecordBase* record = &plain[0];
            if (kind == TWO_IN_TURN)
                record = &plain[row % 2];
            if (kind == HELD || (kind == MIXED && row % 3 == 1))
            {
                held.m_pValues = std::make_unique<TTestRow>(); // the old block is freed
                record = &held;
            }
            if (kind == DERIVED || (kind == MIXED && row % 3 == 2))
                record = &derived;
            if (kind == MASK_CHANGED && row == 4)
                it.ReadFieldsOnly(FieldMask(&m_table, {L"ID", L"Value"}));
            auto* values = static_cast<TTestRow*>(record == &held ? held.m_pValues.get() : record);
            values->Name = L"before";
            values->Parent = 99;
            const bool found = row == 1 ? it.GetBase().DB_GetFirst(record, false)
                                        : it.GetBase().DB_GetNext(record, false);
            if (row == 10)
            {
                EXPECT_FALSE(found);
                break;
            }
            ASSERT_TRUE(found) << "row " << row;
            EXPECT_EQ(row, values->ID);
            EXPECT_EQ(row * 10, values->Value);
            // The fields a walk does not ask for keep what they held.
            const bool masked = kind == MASK_CHANGED && row >= 4;
            EXPECT_EQ(masked ? 99u : row % 3, values->Parent);
            EXPECT_EQ(CString(masked ? L"before" : L"row"), values->Name);
        }
    }
}

// Every record added is written as it holds its values, whatever the record: values inside
// the object or in a block it replaces, a derived class, two records in turn, the classes
// mixed row by row; into a table whose key the database assigns as well.
TEST(SQLiteAddTest, AnAddWritesEachRecordGivenWhereverItsValuesLie)
{
    enum TKind
    {
        PLAIN,       // one record of the table's record class
        TWO_IN_TURN, // two records of the class, row by row in turn
        HELD,        // values in a block of the record's, replaced before each row
        DERIVED,     // a class derived from the record class
        MIXED,       // the record classes above in turn, row by row, a plain one first
    };
    for (const bool assigned : {false, true})
        for (TKind kind : {PLAIN, TWO_IN_TURN, HELD, DERIVED, MIXED})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", assigned " << assigned);
            CTestDatabase db;
            CTestTable plainTable;
            CAutoTestTable autoTable;
            CTable& table = assigned ? static_cast<CTable&>(autoTable) : plainTable;
            CTransaction txn(db.Get(), 60000);
            table.Open(db.Get(), nullptr, &txn, false);
            ASSERT_TRUE(table.IsOpen());
            {
                CIterator<TTestRow> it(&table, 0, &txn);
                TTestRow plain[2];
                THeldRow held;
                TLongerRow derived;
                for (unsigned int row = 1; row <= 9; ++row)
                {
                    TRecordBase* record = &plain[0];
                    if (kind == TWO_IN_TURN)
                        record = &plain[row % 2];
                    if (kind == HELD || (kind == MIXED && row % 3 == 2))
                    {
                        held.m_pValues = std::make_unique<TTestRow>(); // the old block is freed
                        record = &held;
                    }
                    if (kind == DERIVED || (kind == MIXED && row % 3 == 0))
                        record = &derived;
                    auto* values =
                        static_cast<TTestRow*>(record == &held ? held.m_pValues.get() : record);
                    // An assigned key is never the one given.
                    *values = Row(assigned ? 500 + row : row * 2, row % 4,
                                  (L"row " + std::to_wstring(row)).c_str(), row * 10);
                    // Times alike in runs and apart, as files written together have them.
                    values->Stamp = VCM::CTimestamp(1700000000 + static_cast<long>(row / 3), 0);
                    it.GetBase().DB_Add(record, false);
                    EXPECT_EQ(assigned ? row : row * 2, values->ID);
                }
                it.Close();
            }
            txn.Commit();
            CIterator<TTestRow> it(&table, 0, nullptr);
            TTestRow r;
            unsigned int row = 0;
            for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
            {
                ++row;
                EXPECT_EQ(assigned ? row : row * 2, r.ID);
                EXPECT_EQ(row % 4, r.Parent);
                EXPECT_EQ(CString((L"row " + std::to_wstring(row)).c_str()), r.Name);
                EXPECT_EQ(row * 10, r.Value);
                EXPECT_TRUE(VCM::CTimestamp(1700000000 + static_cast<long>(row / 3), 0) == r.Stamp);
            }
            EXPECT_EQ(9u, row);
        }
}

// A walk outside a transaction reads the table as it stands when the walk starts: rows that
// another connection committed after the last walk ended are there, changed or gone, whether
// the next walk runs on the same cursor (its statement kept), on a fresh one, or after a
// checkpoint has moved the log into the main file. The other connection is the layer's own
// transaction or a SQLite connection of its own on the file, as another program's.
TEST_F(SQLiteTableTest, AWalkSeesWhatAnotherConnectionCommittedAfterTheLastWalk)
{
    enum TWriter
    {
        LAYER_TXN, // the layer's transaction, on its private connection
        RAW,       // a connection of its own on the main file
    };
    enum TChange
    {
        ADDED,   // rows 20 and 21 added
        CHANGED, // row 4's value set to 444
        REMOVED, // row 5 deleted
    };
    enum TCursor
    {
        KEPT,         // the cursor of the walk before
        FRESH,        // a new cursor
        CHECKPOINTED, // the kept cursor, after the database's maintenance checkpoint
    };
    struct TCase
    {
        TWriter m_eWriter;
        TChange m_eChange;
        TCursor m_eCursor;
    };
    std::vector<TCase> cases;
    for (TWriter writer : {LAYER_TXN, RAW})
        for (TChange change : {ADDED, CHANGED, REMOVED})
            for (TCursor cursor : {KEPT, FRESH, CHECKPOINTED})
                cases.push_back({writer, change, cursor});

    // The rows a walk reads, with their values.
    using TRows = std::map<unsigned int, unsigned int>;
    const auto walk = [](CIterator<TTestRow>& it)
    {
        TRows rows;
        TTestRow r;
        for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
            rows[r.ID] = r.Value;
        return rows;
    };
    sqlite3* raw = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((m_db.BasePath() + ".db").c_str(), &raw,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr));
    sqlite3_busy_timeout(raw, 10000);
    TRows expected;
    for (unsigned int id = 1; id <= 9; ++id)
        expected[id] = id * 10;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "writer " << c.m_eWriter << ", change " << c.m_eChange
                                        << ", cursor " << c.m_eCursor);
        CIterator<TTestRow> kept(&m_table, 0, nullptr);
        // Twice, so that the cursor's statement and the shared pages are warm.
        ASSERT_EQ(expected, walk(kept));
        ASSERT_EQ(expected, walk(kept));

        // Each case changes rows of its own: the ones before are put back first.
        if (c.m_eWriter == LAYER_TXN)
        {
            CTransaction txn(m_db.Get(), 60000);
            CIterator<TTestRow> it(&m_table, 0, &txn);
            TTestRow r;
            switch (c.m_eChange)
            {
            case ADDED:
                for (unsigned int id : {20u, 21u})
                {
                    r = Row(id, 0, L"added", id * 10);
                    it.Add(&r);
                }
                break;
            case CHANGED:
                r.ID = 4;
                ASSERT_TRUE(it.GetEqual(&r, true));
                r.Value = 444;
                it.Update(&r);
                break;
            case REMOVED:
                r.ID = 5;
                ASSERT_TRUE(it.GetEqual(&r, true));
                it.Delete(&r);
                break;
            }
            it.Close();
            txn.Commit();
        }
        else
        {
            const char* sql = c.m_eChange == ADDED     ? "INSERT INTO testtable (ID, Parent, Name, "
                                                         "Value, Stamp) SELECT ID + 19, 0, 'added', "
                                                         "(ID + 19) * 10, Stamp FROM testtable "
                                                         "WHERE ID IN (1, 2)"
                              : c.m_eChange == CHANGED ? "UPDATE testtable SET Value = 444 "
                                                         "WHERE ID = 4"
                                                       : "DELETE FROM testtable WHERE ID = 5";
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw, sql, nullptr, nullptr, nullptr))
                << sqlite3_errmsg(raw);
        }
        TRows changed = expected;
        switch (c.m_eChange)
        {
        case ADDED:
            changed[20] = 200;
            changed[21] = 210;
            break;
        case CHANGED:
            changed[4] = 444;
            break;
        case REMOVED:
            changed.erase(5);
            break;
        }

        if (c.m_eCursor == CHECKPOINTED)
            m_db->DoMaintenance();
        if (c.m_eCursor == FRESH)
        {
            CIterator<TTestRow> fresh(&m_table, 0, nullptr);
            EXPECT_EQ(changed, walk(fresh));
        }
        else
            EXPECT_EQ(changed, walk(kept));
        EXPECT_EQ(changed, walk(kept)); // and again on the kept one
        kept.Close();

        // Back to the nine rows, through SQLite, for the next case.
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(raw,
                               "DELETE FROM testtable WHERE ID > 9; UPDATE testtable SET Value = "
                               "40 WHERE ID = 4; INSERT OR IGNORE INTO testtable (ID, Parent, "
                               "Name, Value, Stamp) SELECT 5, 2, 'row', 50, Stamp FROM testtable "
                               "WHERE ID = 1",
                               nullptr, nullptr, nullptr))
            << sqlite3_errmsg(raw);
    }
    sqlite3_close(raw);
}

// A cursor outside a transaction left standing in a walk it has not finished: a commit made
// after it is seen at once by every later read outside a transaction, on the thread of the
// cursor and on another, by a fresh scan and by a keyed lookup, and the walk that stood goes
// on from the row after the one it stood on, every row once.
TEST(EngineIteratorsTest, AWalkLeftStandingHidesNoLaterCommit)
{
    const TEngineCase engines[] = {
        {"SQLite", L"type=sqlite;path=%s;create=1"},
        {"SQLite client", L"type=sqlite;path=%s;create=1;client=1"},
        {"SQLite proxy", L"type=sqlite;path=%s;create=1;proxy=1"},
        {"native", L"type=native;path=%s;create=1"},
    };
    enum TStart
    {
        FirstAndNext,
        AtOrAfter
    };
    for (const TEngineCase& engine : engines)
        for (const TStart start : {FirstAndNext, AtOrAfter})
            for (const bool otherThread : {false, true})
                for (const bool lookup : {false, true})
                {
                    SCOPED_TRACE(::testing::Message()
                                 << engine.m_pszName << (start == AtOrAfter ? ", at or after" : "")
                                 << (otherThread ? ", other thread" : ", same thread")
                                 << (lookup ? ", lookup" : ", scan"));
                    CTestDatabase db(engine.m_pszConnection);
                    CTestTable table;
                    {
                        CTransaction txn(db.Get(), 60000);
                        table.Open(db.Get(), nullptr, &txn, false);
                        AddNumberedRows(table, txn, 1, 9);
                        txn.Commit();
                    }
                    CIterator<TTestRow> standing(&table, 0, nullptr);
                    TTestRow r;
                    if (start == FirstAndNext)
                    {
                        ASSERT_TRUE(standing.GetFirst(&r));
                        ASSERT_TRUE(standing.GetNext(&r));
                    }
                    else
                    {
                        r.ID = 2;
                        ASSERT_TRUE(standing.GetGTE(&r));
                    }
                    ASSERT_EQ(2u, r.ID);

                    bool committed = false;
                    std::vector<unsigned int> seen;
                    const auto commitAndRead = [&]
                    {
                        {
                            CTransaction txn(db.Get(), 60000);
                            CIterator<TTestRow> it(&table, 0, &txn);
                            TTestRow added = Row(30, 0, L"added", 300);
                            it.Add(&added);
                            it.Close();
                            txn.Commit();
                            committed = true;
                        }
                        CIterator<TTestRow> it(&table, 0, nullptr);
                        TTestRow row;
                        if (lookup)
                        {
                            row.ID = 30;
                            if (it.GetEqual(&row))
                                seen.push_back(row.ID);
                        }
                        else
                            for (bool ok = it.GetFirst(&row); ok; ok = it.GetNext(&row))
                                seen.push_back(row.ID);
                    };
                    if (otherThread)
                        std::thread(commitAndRead).join();
                    else
                        commitAndRead();
                    ASSERT_TRUE(committed);
                    if (lookup)
                        EXPECT_EQ(std::vector<unsigned int>{30}, seen);
                    else
                        EXPECT_EQ(std::vector<unsigned int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 30}), seen);

                    // The walk goes on after row 2; whether it reaches the row committed
                    // behind its start is the engine's affair, but no row comes twice or
                    // goes missing.
                    std::vector<unsigned int> rest;
                    while (standing.GetNext(&r))
                        rest.push_back(r.ID);
                    if (!rest.empty() && rest.back() == 30)
                        rest.pop_back();
                    EXPECT_EQ(std::vector<unsigned int>({3, 4, 5, 6, 7, 8, 9}), rest);
                    standing.Close();
                    table.Close();
                }
}

// An export left part way, in its walk of the tables and in the records of one: a commit made
// after it is seen at once by reads outside a transaction, and the export goes on.
TEST(SQLiteExportTest, AnExportLeftPartWayHidesNoLaterCommit)
{
    for (const wchar_t* connection :
         {L"type=sqlite;path=%s;create=1", L"type=sqlite;path=%s;create=1;client=1"})
    {
        SCOPED_TRACE(CString(connection).ToStdString());
        CTestDatabase db(connection);
        CTestTable table;
        {
            CTransaction txn(db.Get(), 60000);
            table.Open(db.Get(), nullptr, &txn, false);
            AddFillerRows(table, txn, 1, 9);
            txn.Commit();
        }
        __POSITION* pos = nullptr;
        CString name;
        TTableType type;
        CTableExportPeer* peer = nullptr;
        VCM::CArray<TFieldDetails> fields;
        VCM::CArray<TIndexDetails> indexes;
        std::unique_ptr<CTableExportPeer> records;
        while (!records && db->GetNextExportTable(pos, name, type, peer, fields, indexes, true))
        {
            if (name == CString(L"testtable"))
                records.reset(peer);
            else
                delete peer;
        }
        ASSERT_TRUE(records);
        VCM::CDataBuffer data;
        ASSERT_TRUE(records->GetFirstRecord(data));

        {
            CTransaction txn(db.Get(), 60000);
            AddFillerRows(table, txn, 30, 30);
            txn.Commit();
        }
        const auto count = [&] { return Column0(db.Get(), L"SELECT count(*) FROM testtable"); };
        EXPECT_EQ(std::vector<long long>{10}, count());
        std::vector<long long> there;
        std::thread([&] { there = count(); }).join();
        EXPECT_EQ(std::vector<long long>{10}, there);
        CIterator<TTestRow> it(&table, 0, nullptr);
        TTestRow r;
        r.ID = 30;
        EXPECT_TRUE(it.GetEqual(&r));
        it.Close();

        unsigned int rest = 0;
        while (records->GetNextRecord(data))
            ++rest;
        EXPECT_GE(rest, 8u);
        records.reset();
        while (db->GetNextExportTable(pos, name, type, peer, fields, indexes, true))
            delete peer;
        EXPECT_EQ(nullptr, pos);
        table.Close();
    }
}
