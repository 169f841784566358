#include <gtest/gtest.h>
#include <wx/thread.h>
#include <wx/time.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "VDBTestDatabase.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CString;

namespace
{

// A cached table of rows 1..n with the name "old", and the database beneath it.
class SQLiteCacheTest : public ::testing::Test
{
protected:
    void Fill(unsigned int rows)
    {
        CTransaction txn(m_db.Get(), 60000);
        m_table.Open(m_db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(m_table.IsOpen());
        m_table.EnableCaching(CACHE_BY_KEY);
        CIterator<TTestRow> it(&m_table, 0, &txn);
        for (unsigned int id = 1; id <= rows; ++id)
        {
            TTestRow r;
            r.ID = id;
            r.Parent = id % 2;
            r.Name = L"old";
            it.Add(&r);
        }
        it.Close();
        txn.Commit();
    }

    // The name SQLite itself holds for the row, read on the transaction's connection.
    CString StoredName(CTransaction* txn, unsigned int id)
    {
        CQuery q;
        q.Prepare(nullptr, static_cast<sqlite3*>(txn->GetDbTxn()),
                  CString(L"SELECT Name FROM testtable WHERE ID=?"));
        q.SetParameterData(1, UInt32, &id);
        CString name;
        if (q.MoveNext())
            q.GetColumnData(0, String1, &name);
        return name;
    }

    void UpdateName(CTransaction& txn, unsigned int id, const wchar_t* name)
    {
        CIterator<TTestRow> it(&m_table, 0, &txn);
        TTestRow r;
        r.ID = id;
        ASSERT_TRUE(it.GetEqual(&r));
        r.Name = name;
        it.Update(&r);
    }

    CString CommittedName(unsigned int id)
    {
        CIterator<TTestRow> it(&m_table, 0, nullptr);
        TTestRow r;
        r.ID = id;
        EXPECT_TRUE(it.GetEqual(&r));
        return r.Name;
    }

    CDatabaseSQLite* SQLite() { return static_cast<CDatabaseSQLite*>(m_db.Get()); }
    void RunRandomOperations(unsigned short flags);

    CTestDatabase m_db;
    CTestTable m_table;
};

} // namespace

TEST_F(SQLiteCacheTest, PendingUpdateIsWrittenBeforeAScanAndDroppedByAbort)
{
    Fill(5);
    {
        CTransaction txn(m_db.Get(), 60000);
        UpdateName(txn, 3, L"new");
        EXPECT_EQ(CString(L"old"), StoredName(&txn, 3)); // held back in the cache
        CIterator<TTestRow> scan(&m_table, 1, &txn);
        TTestRow r;
        std::vector<CString> names;
        for (bool ok = scan.GetFirst(&r); ok; ok = scan.GetNext(&r))
            if (r.ID == 3)
                names.push_back(r.Name);
        EXPECT_EQ(std::vector<CString>({CString(L"new")}), names);
        EXPECT_EQ(CString(L"new"), StoredName(&txn, 3));
        scan.Close();
        txn.Abort();
    }
    EXPECT_EQ(CString(L"old"), CommittedName(3));
    {
        CTransaction txn(m_db.Get(), 60000);
        UpdateName(txn, 4, L"kept");
        txn.Commit();
    }
    EXPECT_EQ(CString(L"kept"), CommittedName(4));
}

TEST_F(SQLiteCacheTest, RolloverAt256KeepsEveryPendingUpdate)
{
    Fill(600);
    {
        CTransaction txn(m_db.Get(), 60000);
        for (unsigned int id = 1; id <= 600; ++id)
            UpdateName(txn, id, L"new");
        EXPECT_LE(SQLite()->GetGenerationCount(txn.GetPeer(), m_table.GetPeer()), 256u);
        // The generation that aged out twice reached SQLite; the later ones are pending.
        EXPECT_EQ(CString(L"new"), StoredName(&txn, 1));
        EXPECT_EQ(CString(L"old"), StoredName(&txn, 600));
        CIterator<TTestRow> it(&m_table, 0, &txn);
        for (unsigned int id = 1; id <= 600; ++id)
        {
            TTestRow r;
            r.ID = id;
            ASSERT_TRUE(it.GetEqual(&r));
            ASSERT_EQ(CString(L"new"), r.Name) << id;
        }
        it.Close();
        txn.Commit();
    }
    for (unsigned int id : {1u, 256u, 257u, 513u, 600u})
        EXPECT_EQ(CString(L"new"), CommittedName(id)) << id;
}

TEST_F(SQLiteCacheTest, EveryCursorOfTheTransactionSeesThePendingUpdate)
{
    Fill(6);
    CTransaction txn(m_db.Get(), 60000);
    UpdateName(txn, 2, L"new");
    // A lookup for update skips the cache, one on another index never consults it: both
    // still see the transaction's pending copy.
    CIterator<TTestRow> byKey(&m_table, 0, &txn);
    TTestRow r;
    r.ID = 2;
    ASSERT_TRUE(byKey.GetEqual(&r, true));
    EXPECT_EQ(CString(L"new"), r.Name);
    CIterator<TTestRow> byParent(&m_table, 1, &txn);
    r.ID = 2;
    r.Parent = 0;
    ASSERT_TRUE(byParent.GetEqual(&r));
    EXPECT_EQ(CString(L"new"), r.Name);
    r.ID = 2;
    ASSERT_TRUE(byKey.GetLTE(&r));
    EXPECT_EQ(CString(L"new"), r.Name);
    // Outside the transaction the committed row is unchanged.
    EXPECT_EQ(CString(L"old"), CommittedName(2));
    byKey.Close();
    byParent.Close();
    txn.Commit();
    EXPECT_EQ(CString(L"new"), CommittedName(2));
}

TEST_F(SQLiteCacheTest, ReattachKeepsTheOpenTransactionsPendingUpdates)
{
    Fill(4);
    CTransaction txn(m_db.Get(), 60000);
    UpdateName(txn, 1, L"new");
    m_db->Detach();
    wxThread::Sleep(600);
    CDatabaseFactory::PerformHousekeeping();
    ASSERT_TRUE(m_db->ReAttach());
    txn.Commit();
    EXPECT_EQ(CString(L"new"), CommittedName(1));
}

// The daily analysis in the fourth hour needs the write lock: with a transaction of this
// process open it waits for a later round instead of blocking housekeeping against it.
TEST_F(SQLiteCacheTest, DailyAnalysisWaitsForTheOpenTransaction)
{
    Fill(4);
    CDatabaseSQLite::SetHourForTest(4);
    {
        CTransaction txn(m_db.Get(), 60000);
        UpdateName(txn, 2, L"during");
        wxLongLong started = wxGetLocalTimeMillis();
        ASSERT_NO_THROW(CDatabaseFactory::PerformHousekeeping());
        EXPECT_LT((wxGetLocalTimeMillis() - started).GetValue(), 5000);
        txn.Commit();
    }
    EXPECT_EQ(CString(L"during"), CommittedName(2));
    // Once nothing is open, the next round analyses.
    CDatabaseFactory::PerformHousekeeping();
    CDatabaseSQLite::SetHourForTest(-1);
    CTransaction txn(m_db.Get(), 60000);
    CQuery q;
    q.Prepare(nullptr, static_cast<sqlite3*>(txn.GetDbTxn()),
              CString(L"SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'"));
    ASSERT_TRUE(q.MoveNext());
    unsigned int tables = 0;
    q.GetColumnData(0, UInt32, &tables);
    EXPECT_EQ(1u, tables);
}

TEST_F(SQLiteCacheTest, ABypassingCursorNeitherFillsNorTrustsTheCache)
{
    Fill(8);
    // Outside a transaction: committed rows from SQLite itself, nothing cached on the way.
    CIterator<TTestRow> bypass(&m_table, 0, nullptr);
    bypass.BypassCache();
    TTestRow r;
    for (unsigned int id = 1; id <= 8; ++id)
    {
        r.ID = id;
        ASSERT_TRUE(bypass.GetEqual(&r)) << id;
        EXPECT_EQ(CString(L"old"), r.Name);
    }
    EXPECT_EQ(SQLite()->GetGenerationCount(nullptr, m_table.GetPeer()), 0u);
    TTableStatistics stats = SQLite()->GetStatistics(m_table.GetPeer());
    EXPECT_EQ(stats.m_anCounters[STATS_GET_EQUAL_CACHED], 0u);
    EXPECT_EQ(CString(L"old"), CommittedName(5)); // an ordinary cursor caches it
    EXPECT_EQ(SQLite()->GetGenerationCount(nullptr, m_table.GetPeer()), 1u);
    {
        CTransaction txn(m_db.Get(), 60000);
        UpdateName(txn, 5, L"new");
        txn.Commit();
    }
    r.ID = 5;
    ASSERT_TRUE(bypass.GetEqual(&r));
    EXPECT_EQ(CString(L"new"), r.Name);
    r.ID = 99;
    EXPECT_FALSE(bypass.GetEqual(&r));

    // Inside a transaction the cursor still finds the transaction's pending update.
    CTransaction txn(m_db.Get(), 60000);
    UpdateName(txn, 6, L"pending");
    EXPECT_EQ(CString(L"old"), StoredName(&txn, 6));
    CIterator<TTestRow> inside(&m_table, 0, &txn);
    inside.BypassCache();
    r.ID = 6;
    ASSERT_TRUE(inside.GetEqual(&r));
    EXPECT_EQ(CString(L"pending"), r.Name);
    // ... while the rows it reads from SQLite stay out of the transaction's cache, which an
    // ordinary cursor of the transaction fills.
    const unsigned int cached = SQLite()->GetGenerationCount(txn.GetPeer(), m_table.GetPeer());
    for (unsigned int id : {7u, 8u})
    {
        r.ID = id;
        ASSERT_TRUE(inside.GetEqual(&r)) << id;
        EXPECT_EQ(CString(L"old"), r.Name);
    }
    EXPECT_EQ(cached, SQLite()->GetGenerationCount(txn.GetPeer(), m_table.GetPeer()));
    CIterator<TTestRow> ordinary(&m_table, 0, &txn);
    r.ID = 7;
    ASSERT_TRUE(ordinary.GetEqual(&r));
    EXPECT_EQ(cached + 1, SQLite()->GetGenerationCount(txn.GetPeer(), m_table.GetPeer()));
    ordinary.Close();
    inside.Close();
    txn.Abort();
}

TEST_F(SQLiteCacheTest, SmallTablesAreLoadedWholeAndMissesNeedNoSQL)
{
    Fill(10);
    m_table.EnableCaching(CACHE_BY_KEY | CACHE_FULL_LOAD);
    CIterator<TTestRow> it(&m_table, 0, nullptr);
    TTestRow r;
    r.ID = 3;
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_TRUE(m_table.GetPeer()->IsCacheFullyLoaded());
    TTableStatistics before = SQLite()->GetStatistics(m_table.GetPeer());
    r.ID = 99;
    EXPECT_FALSE(it.GetEqual(&r));
    r.ID = 7;
    EXPECT_TRUE(it.GetEqual(&r));
    TTableStatistics after = SQLite()->GetStatistics(m_table.GetPeer());
    EXPECT_EQ(before.m_anCounters[STATS_GET_EQUAL], after.m_anCounters[STATS_GET_EQUAL]);
}

TEST_F(SQLiteCacheTest, AWalkOfSomeFieldsFillsOnlyThoseAndNothingElseIsPartial)
{
    Fill(10);
    m_table.EnableCaching(CACHE_BY_KEY | CACHE_FULL_LOAD);
    const std::uint64_t idAndParent = 0x3; // fields 0 and 1
    CIterator<TTestRow> it(&m_table, 0, nullptr);
    it.ReadFieldsOnly(idAndParent);
    // A walk fills the two fields and leaves the others as they were.
    TTestRow r;
    r.Name = L"kept";
    r.Value = 77;
    unsigned int rows = 0;
    for (bool found = it.GetFirst(&r); found; found = it.GetNext(&r))
    {
        ++rows;
        EXPECT_EQ(rows, r.ID);
        EXPECT_EQ(rows % 2, r.Parent);
        EXPECT_EQ(CString(L"kept"), r.Name) << rows;
        EXPECT_EQ(77u, r.Value) << rows;
    }
    EXPECT_EQ(10u, rows);
    // A key lookup reads the whole record, and the table loaded whole into the cache on the
    // way holds whole records for every cursor.
    TTestRow one;
    one.ID = 4;
    ASSERT_TRUE(it.GetEqual(&one));
    EXPECT_EQ(CString(L"old"), one.Name);
    EXPECT_TRUE(m_table.GetPeer()->IsCacheFullyLoaded());
    CIterator<TTestRow> ordinary(&m_table, 0, nullptr);
    TTestRow cached;
    cached.ID = 9;
    ASSERT_TRUE(ordinary.GetEqual(&cached));
    EXPECT_EQ(CString(L"old"), cached.Name);
    ordinary.Close();
    // A walk for update, and any walk once the mask is 0, read whole records.
    {
        CTransaction txn(m_db.Get(), 60000);
        CIterator<TTestRow> update(&m_table, 0, &txn);
        update.ReadFieldsOnly(idAndParent);
        TTestRow w;
        w.Name = L"kept";
        ASSERT_TRUE(update.GetFirst(&w, true));
        EXPECT_EQ(CString(L"old"), w.Name);
        update.Close();
        txn.Abort();
    }
    it.ReadFieldsOnly(0);
    r.Name = L"kept";
    ASSERT_TRUE(it.GetFirst(&r));
    EXPECT_EQ(CString(L"old"), r.Name);
}

namespace
{

struct TModelRow
{
    unsigned int m_nParent; // index 1 is (Parent, ID)
    CString m_strName;
};
using TModel = std::map<unsigned int, TModelRow>;

// Every row through index 1, as (parent, id) pairs in the cursor's order.
std::vector<std::pair<unsigned int, unsigned int>> ByParent(CTable& table, CTransaction* txn)
{
    CIterator<TTestRow> it(&table, 1, txn);
    TTestRow r;
    std::vector<std::pair<unsigned int, unsigned int>> out;
    for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
        out.emplace_back(r.Parent, r.ID);
    return out;
}

std::vector<std::pair<unsigned int, unsigned int>> ByParent(const TModel& model)
{
    std::vector<std::pair<unsigned int, unsigned int>> out;
    for (const auto& [id, row] : model)
        out.emplace_back(row.m_nParent, id);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Lookups, ranges and scans inside transactions with pending cached updates, and lookups
// outside them from the committed cache, against a map: random adds (some of a key deleted
// before in the same transaction), updates, deletes and reads in transactions that commit or
// abort. The table is loaded whole, or its cache holds the keys read, which a row added in the
// transaction enters only where it replaces an entry of its key.
void SQLiteCacheTest::RunRandomOperations(unsigned short flags)
{
    Fill(0);
    m_table.EnableCaching(flags);
    TModel committed;
    std::mt19937 gen(11);
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE(round);
        TModel model = committed;
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TTestRow> it(&m_table, 0, &txn);
            for (int step = 0; step < 40; ++step)
            {
                const unsigned int id = gen() % 50 + 1;
                const bool present = model.count(id) != 0;
                TTestRow r;
                r.ID = id;
                switch (gen() % 6)
                {
                case 0: // add
                    r.Parent = gen() % 5;
                    r.Name = CString().Format(L"n%u", unsigned(gen() % 1000));
                    if (present)
                        EXPECT_THROW(it.Add(&r), EDuplicateKey);
                    else
                    {
                        it.Add(&r);
                        model[id] = {r.Parent, r.Name};
                    }
                    break;
                case 1: // update, the parent too, so index 1 must see the change
                    if (!present)
                        break;
                    ASSERT_TRUE(it.GetEqual(&r, gen() % 2 == 0));
                    r.Parent = gen() % 5;
                    r.Name = CString().Format(L"u%u", unsigned(gen() % 1000));
                    it.Update(&r);
                    model[id] = {r.Parent, r.Name};
                    break;
                case 2: // delete
                    if (!present)
                        break;
                    ASSERT_TRUE(it.GetEqual(&r, true));
                    it.Delete(&r);
                    model.erase(id);
                    break;
                case 3: // lookup
                    ASSERT_EQ(present, it.GetEqual(&r)) << id;
                    if (present)
                    {
                        ASSERT_EQ(model[id].m_strName, r.Name) << id;
                    }
                    break;
                case 4: // at or after
                {
                    auto next = model.lower_bound(id);
                    ASSERT_EQ(next != model.end(), it.GetGTE(&r)) << id;
                    if (next != model.end())
                    {
                        ASSERT_EQ(next->first, r.ID);
                        ASSERT_EQ(next->second.m_strName, r.Name);
                    }
                    break;
                }
                default:
                    ASSERT_EQ(ByParent(model), ByParent(m_table, &txn));
                    break;
                }
            }
        }
        if (gen() % 3 == 0)
            txn.Abort();
        else
        {
            txn.Commit();
            committed = model;
        }
        // Idle time between rounds: a completed checkpoint lets committed rows be cached, and
        // the small table is then loaded whole.
        m_db->DoMaintenance();
        ASSERT_EQ(ByParent(committed), ByParent(m_table, nullptr));
        CIterator<TTestRow> outside(&m_table, 0, nullptr);
        for (unsigned int id = 1; id <= 50; ++id)
        {
            TTestRow r;
            r.ID = id;
            ASSERT_EQ(committed.count(id) != 0, outside.GetEqual(&r)) << id;
            if (committed.count(id))
            {
                ASSERT_EQ(committed[id].m_strName, r.Name) << id;
            }
        }
        EXPECT_EQ((flags & CACHE_FULL_LOAD) != 0, m_table.GetPeer()->IsCacheFullyLoaded());
    }
}

TEST_F(SQLiteCacheTest, RandomOperationsInCommittedAndAbortedTransactionsMatchAMap)
{
    RunRandomOperations(CACHE_BY_KEY | CACHE_FULL_LOAD);
}

TEST_F(SQLiteCacheTest, RandomOperationsMatchAMapWithTheCacheOfKeysRead)
{
    RunRandomOperations(CACHE_BY_KEY);
}

// A deleted table's peer is never closed, so the delete itself must take every trace of the
// peer out of the cache: a later peer at the same address would otherwise be answered with
// the dropped table's records and counted in its counters.
TEST_F(SQLiteCacheTest, ADeletedTableLeavesNothingInTheCache)
{
    Fill(8);
    EXPECT_EQ(CString(L"old"), CommittedName(5)); // the small table is loaded whole
    CTablePeer* peer = m_table.GetPeer();
    ASSERT_NE(SQLite()->GetGenerationCount(nullptr, peer), 0u);
    {
        CTransaction txn(m_db.Get(), 60000);
        m_table.Delete(&txn);
        txn.Commit();
    }
    // The pointer is a key only here; the peer is gone.
    EXPECT_EQ(SQLite()->GetGenerationCount(nullptr, peer), 0u);
    EXPECT_EQ(SQLite()->GetStatistics(peer).m_anCounters[STATS_GET_EQUAL_CACHED], 0u);
    EXPECT_EQ(SQLite()->GetStatistics(peer).m_anCounters[STATS_INSERT], 0u);
}

// A row added in a transaction is read back as added: where the cache held its key (a copy
// read before, the marker of a delete) as well as where it held nothing of it, also once the
// row is updated again, and after the commit; an abort leaves nothing of it.
TEST_F(SQLiteCacheTest, ARowAddedInTheTransactionIsReadAsAddedWhateverTheCacheHeldOfItsKey)
{
    Fill(3);
    for (bool commit : {false, true})
    {
        SCOPED_TRACE(commit);
        CTransaction txn(m_db.Get(), 60000);
        {
            CIterator<TTestRow> it(&m_table, 0, &txn);
            auto add = [&](unsigned int id, const wchar_t* name)
            {
                TTestRow r;
                r.ID = id;
                r.Name = name;
                it.Add(&r);
            };
            auto drop = [&](unsigned int id, bool readFirst)
            {
                TTestRow r;
                r.ID = id;
                if (readFirst)
                {
                    ASSERT_TRUE(it.GetEqual(&r));
                }
                ASSERT_TRUE(it.GetEqual(&r, true));
                it.Delete(&r);
            };
            drop(2, true);
            add(2, L"again");
            drop(3, false);
            add(3, L"three");
            add(9, L"nine");
            const std::pair<unsigned int, const wchar_t*> added[] = {
                {2, L"again"}, {3, L"three"}, {9, L"nine"}};
            for (const auto& [id, name] : added)
            {
                TTestRow r;
                r.ID = id;
                ASSERT_TRUE(it.GetEqual(&r)) << id;
                EXPECT_EQ(CString(name), r.Name) << id;
            }
        }
        UpdateName(txn, 9, L"nine again");
        {
            CIterator<TTestRow> it(&m_table, 0, &txn);
            TTestRow r;
            r.ID = 9;
            ASSERT_TRUE(it.GetEqual(&r));
            EXPECT_EQ(CString(L"nine again"), r.Name);
        }
        if (!commit)
        {
            txn.Abort();
            EXPECT_EQ(CString(L"old"), CommittedName(2));
            CIterator<TTestRow> outside(&m_table, 0, nullptr);
            TTestRow r;
            r.ID = 9;
            EXPECT_FALSE(outside.GetEqual(&r));
            continue;
        }
        txn.Commit();
        EXPECT_EQ(CString(L"again"), CommittedName(2));
        EXPECT_EQ(CString(L"three"), CommittedName(3));
        EXPECT_EQ(CString(L"nine again"), CommittedName(9));
    }
}

// A locked lookup inside a transaction: a pending copy answers it without a statement, every
// other key is read from SQLite, and neither changes what SQLite or the committed reader see.
TEST_F(SQLiteCacheTest, LockedLookupIsAnsweredByThePendingCopy)
{
    Fill(6);
    for (bool commit : {false, true})
    {
        CTransaction txn(m_db.Get(), 60000);
        UpdateName(txn, 2, L"new");
        {
            CIterator<TTestRow> eraser(&m_table, 0, &txn);
            TTestRow gone;
            gone.ID = 5;
            ASSERT_TRUE(eraser.GetEqual(&gone, true));
            eraser.Delete(&gone);
        }
        struct TCase
        {
            unsigned int m_nID;
            bool m_bFound;
            const wchar_t* m_pszName;
            unsigned int m_nStatements; // equal lookups SQLite ran for it
        };
        const TCase cases[] = {
            {2, true, L"new", 0}, // pending copy
            {3, true, L"old", 1}, // no pending copy: the stored row
            {5, false, L"", 1},   // deleted in the transaction
            {99, false, L"", 1},  // never there
            {2, true, L"new", 0}, // again, after the others were cached
        };
        CIterator<TTestRow> locked(&m_table, 0, &txn);
        for (const TCase& c : cases)
        {
            const unsigned int before =
                SQLite()->GetStatistics(m_table.GetPeer()).m_anCounters[STATS_GET_EQUAL];
            TTestRow r;
            r.ID = c.m_nID;
            ASSERT_EQ(c.m_bFound, locked.GetEqual(&r, true)) << c.m_nID;
            if (c.m_bFound)
            {
                EXPECT_EQ(CString(c.m_pszName), r.Name) << c.m_nID;
                EXPECT_EQ(c.m_nID % 2, r.Parent) << c.m_nID;
            }
            EXPECT_EQ(before + c.m_nStatements,
                      SQLite()->GetStatistics(m_table.GetPeer()).m_anCounters[STATS_GET_EQUAL])
                << c.m_nID;
        }
        EXPECT_EQ(CString(L"old"), StoredName(&txn, 2)); // still held back
        // Updated again through the locked read's answer, the row keeps one pending copy.
        TTestRow r;
        r.ID = 2;
        ASSERT_TRUE(locked.GetEqual(&r, true));
        r.Name = L"newer";
        locked.Update(&r);
        r = TTestRow();
        r.ID = 2;
        ASSERT_TRUE(locked.GetEqual(&r, true));
        EXPECT_EQ(CString(L"newer"), r.Name);
        locked.Close();
        if (commit)
            txn.Commit();
        else
            txn.Abort();
        EXPECT_EQ(CString(commit ? L"newer" : L"old"), CommittedName(2));
        EXPECT_EQ(CString(L"old"), CommittedName(3));
        if (!commit)
        {
            EXPECT_EQ(CString(L"old"), CommittedName(5));
        }
    }
}

// The counters a cursor keeps per operation: a lookup that reaches SQLite counts once (and its
// row once when there is one), an answer of the cache is not such a lookup, and a write
// counts also when it fails.
TEST_F(SQLiteCacheTest, StatisticsCountEachOperationOnceAndFailedWritesToo)
{
    Fill(4);
    const TTableStatistics before = SQLite()->GetStatistics(m_table.GetPeer());
    CTransaction txn(m_db.Get(), 60000);
    CIterator<TTestRow> it(&m_table, 0, &txn);
    TTestRow r;
    for (unsigned int id : {1u, 99u, 2u})
    {
        r.ID = id;
        EXPECT_EQ(id != 99, it.GetEqual(&r)) << id;
    }
    r.Name = L"new";
    it.Update(&r); // held back as the pending copy of row 2
    r.ID = 2;
    ASSERT_TRUE(it.GetEqual(&r)); // answered by that copy
    TTestRow added;
    added.ID = 10;
    it.Add(&added);
    EXPECT_THROW(it.Add(&added), EDuplicateKey);
    ASSERT_TRUE(it.GetFirst(&r)); // writes the pending copy through
    r.ID = 3;
    ASSERT_TRUE(it.GetEqual(&r, true));
    it.Delete(&r);
    it.Close();
    txn.Commit();

    const TTableStatistics after = SQLite()->GetStatistics(m_table.GetPeer());
    const struct
    {
        TStatisticsUpdate m_eCounter;
        unsigned int m_nAdded;
    } cases[] = {{STATS_GET_EQUAL, 4},        {STATS_GET_EQUAL_ROWS, 3},
                 {STATS_GET_EQUAL_CACHED, 1}, {STATS_INSERT, 2},
                 {STATS_UPDATE_CACHED, 1},    {STATS_UPDATE, 1},
                 {STATS_DELETE, 1},           {STATS_SCAN, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(before.m_anCounters[c.m_eCounter] + c.m_nAdded, after.m_anCounters[c.m_eCounter])
            << c.m_eCounter;
}

// A cursor keeps its table's counters at hand between counts: once counters are removed (its
// table's, another table's, or all), its next count goes into the table's counters as they are
// now, and a count of another cursor of the table lands beside it.
TEST_F(SQLiteCacheTest, ACursorCountsIntoItsTablesCountersAfterTheyWereCleared)
{
    Fill(4);
    enum TClear
    {
        CLEAR_NONE,  // nothing removed between the counts
        CLEAR_OWN,   // the table's counters
        CLEAR_OTHER, // another table's
        CLEAR_ALL,   // every table's
    };
    CTestTable other;
    {
        CTransaction txn(m_db.Get(), 60000);
        other.Open(m_db.Get(), L"othertable", &txn, false);
        ASSERT_TRUE(other.IsOpen());
        txn.Commit();
    }
    for (const TClear clear : {CLEAR_NONE, CLEAR_OWN, CLEAR_OTHER, CLEAR_ALL, CLEAR_OWN})
    {
        SCOPED_TRACE(static_cast<int>(clear));
        CIterator<TTestRow> it(&m_table, 1, nullptr);
        CIterator<TTestRow> beside(&m_table, 1, nullptr);
        CIterator<TTestRow> elsewhere(&other, 1, nullptr);
        TTestRow r;
        ASSERT_TRUE(it.GetFirst(&r));
        EXPECT_FALSE(elsewhere.GetFirst(&r));
        const unsigned int scans =
            SQLite()->GetStatistics(m_table.GetPeer()).m_anCounters[STATS_SCAN];
        const unsigned int otherScans =
            SQLite()->GetStatistics(other.GetPeer()).m_anCounters[STATS_SCAN];
        ASSERT_LE(1u, scans);
        ASSERT_LE(1u, otherScans);
        switch (clear)
        {
        case CLEAR_NONE:
            break;
        case CLEAR_OWN:
            SQLite()->ClearStatisticsForPeer(m_table.GetPeer());
            break;
        case CLEAR_OTHER:
            SQLite()->ClearStatisticsForPeer(other.GetPeer());
            break;
        case CLEAR_ALL:
            SQLite()->ClearStatistics();
            break;
        }
        const bool gone = clear == CLEAR_OWN || clear == CLEAR_ALL;
        ASSERT_TRUE(it.GetFirst(&r));
        ASSERT_TRUE(beside.GetFirst(&r));
        EXPECT_EQ((gone ? 0 : scans) + 2,
                  SQLite()->GetStatistics(m_table.GetPeer()).m_anCounters[STATS_SCAN]);
        EXPECT_FALSE(elsewhere.GetFirst(&r));
        const bool otherGone = clear == CLEAR_OTHER || clear == CLEAR_ALL;
        EXPECT_EQ((otherGone ? 0 : otherScans) + 1,
                  SQLite()->GetStatistics(other.GetPeer()).m_anCounters[STATS_SCAN]);
    }
}

// A record held since an earlier read and written back without a read for update, as a caller
// that knows it is as stored does: the update finds its row by the key whatever the cursor did
// since (read another row, updated others, saw its generation age out, bypassed the cache),
// and the rows around it keep what they held, in the transaction, after its commit and after
// an abort.
TEST_F(SQLiteCacheTest, AnUpdateWithoutAReadForUpdateFindsItsRowByTheKey)
{
    constexpr unsigned int kRows = 1300; // the last one is only ever read
    Fill(kRows);
    struct TCase
    {
        const char* m_pszWhat;
        unsigned int m_nOthers; // rows updated by the same cursor between the read and the write
        bool m_bBypass;         // the cursor bypasses the cache
        bool m_bReadOther;      // the cursor reads another row for update before the write
    };
    const TCase cases[] = {
        {"right after the read", 0, false, false},
        {"after a read of another row", 0, false, true},
        {"after a few other updates", 5, false, false},
        {"after the generation aged out", 300, false, true},
        {"through a cursor that bypasses the cache", 3, true, true},
    };
    for (bool commit : {true, false})
    {
        unsigned int id = commit ? 1 : 651;
        for (const TCase& c : cases)
        {
            const std::string what = std::string(c.m_pszWhat) + (commit ? ", committed" : "");
            CTransaction txn(m_db.Get(), 60000);
            CIterator<TTestRow> it(&m_table, 0, &txn);
            ASSERT_TRUE(it.UpdatesByKey());
            if (c.m_bBypass)
                it.BypassCache();
            TTestRow held;
            held.ID = id;
            ASSERT_TRUE(it.GetEqual(&held, true)) << what;
            held.Name = L"first";
            it.Update(&held);
            for (unsigned int n = 1; n <= c.m_nOthers; ++n)
            {
                TTestRow other;
                other.ID = id + n;
                ASSERT_TRUE(it.GetEqual(&other, true)) << what;
                other.Name = L"other";
                it.Update(&other);
            }
            if (c.m_bReadOther)
            {
                TTestRow other;
                other.ID = kRows;
                ASSERT_TRUE(it.GetEqual(&other, true)) << what;
            }
            held.Name = L"second";
            it.Update(&held);
            TTestRow back;
            back.ID = id;
            ASSERT_TRUE(it.GetEqual(&back)) << what;
            EXPECT_EQ(CString(L"second"), back.Name) << what;
            EXPECT_EQ(id % 2, back.Parent) << what;
            it.Close();
            if (commit)
                txn.Commit();
            else
                txn.Abort();
            EXPECT_EQ(CString(commit ? L"second" : L"old"), CommittedName(id)) << what;
            if (c.m_nOthers != 0)
            {
                EXPECT_EQ(CString(commit ? L"other" : L"old"), CommittedName(id + c.m_nOthers))
                    << what;
            }
            EXPECT_EQ(CString(L"old"), CommittedName(id + c.m_nOthers + 1)) << what;
            EXPECT_EQ(CString(L"old"), CommittedName(kRows)) << what;
            id += 1 + c.m_nOthers;
        }
    }
}
