#include <gtest/gtest.h>
#include <wx/thread.h>

#include <vector>

#include "VDBTestDatabase.h"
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
