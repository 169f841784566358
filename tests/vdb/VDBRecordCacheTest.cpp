// The record cache and table statistics, driven the way the SQLite table peer and cursor drive
// them, with the in-memory engine standing in for the storage behind the pending updates.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "VDBTestMemEngine.h"
#include "common/TestTempDir.h"
#include "vdb/VDBDatabaseCached.h"
#include "vdb/VDBException.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using VDB::TEST::CMemDatabase;
using VDB::TEST::CMemTable;
using VDB::TEST::TMemRecord;

namespace
{

// A cache database without storage of its own: the pure engine calls are never reached.
class CCachedTestDB : public CDatabaseAbstractCached
{
public:
    bool IsOpen() override { return true; }
    bool IsDetached() override { return false; }
    bool ReAttach() override { return true; }
    void Detach() override {}
    VCM::CString GetPath() override { return m_strPath; }
    bool IsReadOnly() override { return false; }
    bool IsClientDB() override { return false; }
    bool GetNextExportTable(__POSITION*&, VCM::CString&, TTableType&, CTableExportPeer*&,
                            VCM::CArray<TFieldDetails>&, VCM::CArray<TIndexDetails>&, bool) override
    {
        return false;
    }
    CTableImportPeer* BeginImportTable(CTransaction*, const VCM::CString&, TTableType,
                                       VCM::CArray<TFieldDetails>&, VCM::CArray<TIndexDetails>&,
                                       bool, unsigned int) override
    {
        return nullptr;
    }
    unsigned int GetLogSerialNo() override { return 1; }
    void SetLogSerialNo(unsigned int) override {}
    void GetLastModTime(VCM::CTimestamp&) override {}
    void RemoveInstance(void*) override {}
    bool Open(const TConnectParams&) override { return true; }
    CTablePeer* CreateTablePeer(CTable*) override { return nullptr; }
    CTransactionPeer* CreateTransactionPeer(unsigned int) override { return nullptr; }

    VCM::CString m_strPath = L"/ws/db.db"; // what GetPath reports
};

class CCountingCursor;

// The cached table's peer as the cache sees it: cursors come from the in-memory table, and
// every write from the cache is counted (and can be made to fail).
class CCachePeer : public CTablePeer
{
public:
    explicit CCachePeer(CMemTable& table, const wchar_t* name = L"memtable")
        : m_oTable(table), m_strName(name)
    {
    }
    bool Open(const wchar_t*, CTransaction*, bool, bool) override { return true; }
    void Close() override {}
    void Delete(CTransaction*) override {}
    bool Exists(CTransaction*, const wchar_t*) const override { return true; }
    void SetNextAutoInc(CTransaction*, unsigned int) override {}
    CIteratorPeer* CreateIteratorPeer(int index, CTransaction* txn) override;
    CBinReadPeer* GetBinReadPeer(CTransaction*, unsigned, unsigned, unsigned) override
    {
        return nullptr;
    }
    CBinWritePeer* GetBinWritePeer(CTransaction*, unsigned, unsigned, unsigned) override
    {
        return nullptr;
    }
    const wchar_t* GetName() override { return m_strName.wc_str(); }
    const wchar_t* GetNameNoSchema() override { return m_strName.wc_str(); }
    const wchar_t* GetSchemaWithSeperator() override { return L""; }
    const wchar_t* GetFieldName(int) const override { return L""; }
    void EnableCaching(unsigned short) override {}
    CTable* GetMainTable() const override { return &m_oTable; }
    bool IsCacheFullyLoaded() override { return m_bFullyLoaded; }

    CMemTable& m_oTable;         // the in-memory table the cursors run on
    VCM::CString m_strName;      // GetName
    bool m_bFullyLoaded = false; // what IsCacheFullyLoaded reports
    int m_nUpdates = 0;          // DB_Update calls that reached the engine
    int m_nCursors = 0;          // cursors alive
    int m_nFailAt = -1;          // the update with this number (from 0) throws; -1 never
    std::vector<VCM::CString> m_astrWritten; // names written, in order
};

class CCountingCursor : public CIteratorPeer
{
public:
    CCountingCursor(CCachePeer& peer, CIteratorPeer* inner) : m_oPeer(peer), m_pInner(inner)
    {
        ++m_oPeer.m_nCursors;
    }
    ~CCountingCursor() override
    {
        --m_oPeer.m_nCursors;
        delete m_pInner;
    }
    CTable* GetTable() const override { return m_pInner->GetTable(); }
    void DB_AddNew() override { m_pInner->DB_AddNew(); }
    bool DB_GetFirst(TRecordBase* r, bool u) override { return m_pInner->DB_GetFirst(r, u); }
    bool DB_GetLast(TRecordBase* r, bool u) override { return m_pInner->DB_GetLast(r, u); }
    bool DB_GetNext(TRecordBase* r, bool u) override { return m_pInner->DB_GetNext(r, u); }
    bool DB_GetPrevious(TRecordBase* r, bool u) override { return m_pInner->DB_GetPrevious(r, u); }
    bool DB_GetByKey(TRecordBase* r, bool u, bool g) override
    {
        return m_pInner->DB_GetByKey(r, u, g);
    }
    bool DB_ExecSP(TRecordBase* r, int n) override { return m_pInner->DB_ExecSP(r, n); }
    void DB_KeyFilter(TRecordBase* r, int n, TKeyFilterType t) override
    {
        m_pInner->DB_KeyFilter(r, n, t);
    }
    void DB_KeyFilterReset() override { m_pInner->DB_KeyFilterReset(); }
    void DB_SetTopCount(int n) override { m_pInner->DB_SetTopCount(n); }
    bool DB_GetLTE(TRecordBase* r, bool u) override { return m_pInner->DB_GetLTE(r, u); }
    void DB_Add(TRecordBase* r, bool u) override { m_pInner->DB_Add(r, u); }
    void DB_Delete(TRecordBase* r) override { m_pInner->DB_Delete(r); }
    void DB_Update(TRecordBase* r, bool u, bool writeThrough) override
    {
        EXPECT_TRUE(writeThrough) << "the cache writes through, never back into itself";
        if (m_oPeer.m_nUpdates++ == m_oPeer.m_nFailAt)
            throw EDatabaseError(GetTable(), VCM::CString(L"Update concurrency problem"));
        m_pInner->DB_Update(r, u, writeThrough);
        m_oPeer.m_astrWritten.push_back(static_cast<TMemRecord*>(r)->Name);
    }
    void DB_ClearRecord(TRecordBase* r) override { m_pInner->DB_ClearRecord(r); }

private:
    CCachePeer& m_oPeer;     // not owned
    CIteratorPeer* m_pInner; // owned: the in-memory table's cursor
};

CIteratorPeer* CCachePeer::CreateIteratorPeer(int index, CTransaction* txn)
{
    return new CCountingCursor(*this, m_oTable.CreateIteratorPeer(index, txn));
}

TMemRecord Rec(unsigned int id, const wchar_t* name)
{
    TMemRecord r;
    r.ID = id;
    r.Name = name;
    return r;
}

// The in-memory engine with rows 0 .. count-1 named "v0", a cached peer over its table, and
// the cache database.
struct CCacheFixture : ::testing::Test
{
    void SetUp() override
    {
        m_oTable.Open(nullptr, nullptr, false);
        ASSERT_TRUE(m_oTable.IsOpen());
    }
    void Fill(unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
            m_oEngine.m_aoRows.push_back(Rec(i, L"v0"));
    }
    VCM::CString EngineName(unsigned int id)
    {
        for (const TMemRecord& row : m_oEngine.m_aoRows)
            if (row.ID == id)
                return row.Name;
        return L"<none>";
    }
    // Name the cache answers for id in txn's set; "<miss>" or "<deleted>" otherwise.
    VCM::CString Cached(CTransactionPeer* txn, unsigned int id, bool pendingOnly = false)
    {
        TMemRecord r = Rec(id, L"?");
        TRecordBase* hit = m_oDB.LookupCachedRecord(txn, &m_oPeer, id, &r, pendingOnly);
        if (hit == nullptr)
            return L"<miss>";
        if (hit == DELETED_RECORD)
            return L"<deleted>";
        EXPECT_EQ(hit, &r);
        return r.Name;
    }
    void SavePending(CTransactionPeer* txn, unsigned int id, const wchar_t* name)
    {
        TMemRecord r = Rec(id, name);
        m_oDB.SaveCachedRecord(txn, &m_oPeer, id, &r, true);
    }
    void SaveClean(CTransactionPeer* txn, unsigned int id, const wchar_t* name)
    {
        TMemRecord r = Rec(id, name);
        m_oDB.SaveCachedRecord(txn, &m_oPeer, id, &r, false);
    }
    CTablePeer* OldKey()
    {
        return reinterpret_cast<CTablePeer*>(reinterpret_cast<std::uintptr_t>(&m_oPeer) | 1);
    }

    CMemDatabase m_oEngine;
    CMemTable m_oTable{&m_oEngine};
    CCachePeer m_oPeer{m_oTable};
    CCachedTestDB m_oDB;
};

// ---- generations --------------------------------------------------------------------------

TEST_F(CCacheFixture, TheTwoHundredFiftySixthRecordAgesTheGenerationAndKeysLiveInOneOnly)
{
    for (unsigned int i = 0; i < 255; ++i)
        SaveClean(nullptr, i, L"a");
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 255u);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, OldKey()), 0u);
    SaveClean(nullptr, 255, L"a");
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 0u);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, OldKey()), 256u);

    // Saving a key held by the old generation moves it; a lookup hit there does the same.
    SaveClean(nullptr, 7, L"b");
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, OldKey()), 255u);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 1u);
    EXPECT_EQ(Cached(nullptr, 8), L"a");
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, OldKey()), 254u);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 2u);
    EXPECT_EQ(Cached(nullptr, 8), L"a");
    EXPECT_EQ(Cached(nullptr, 7), L"b");

    // The next rollover drops what was not touched since the last one.
    for (unsigned int i = 1000; i < 1254; ++i)
        SaveClean(nullptr, i, L"c");
    EXPECT_EQ(Cached(nullptr, 9), L"<miss>");
    EXPECT_EQ(Cached(nullptr, 8), L"a");
    EXPECT_EQ(Cached(nullptr, 1000), L"c");

    // Replacing a record in place does not count it twice.
    const unsigned int before = m_oDB.GetGenerationCount(nullptr, &m_oPeer);
    SaveClean(nullptr, 1000, L"d");
    SaveClean(nullptr, 1000, L"e");
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), before);
    EXPECT_EQ(Cached(nullptr, 1000), L"e");
}

// The copies of a generation that ages out are assigned to by later saves: what a later
// save stored is all a lookup sees, whatever the copy held before, in and out of a
// transaction; and none of them outlives its table.
TEST_F(CCacheFixture, CopiesOfAnAgedOutGenerationServeLaterSavesWhole)
{
    // Three generations of long names: the first ages out when the third fills.
    for (unsigned int i = 0; i < 3 * 256; ++i)
        SaveClean(nullptr, i, (L"long name of the first records " + std::to_wstring(i)).c_str());
    EXPECT_EQ(Cached(nullptr, 0), L"<miss>");
    Fill(300);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    for (unsigned int i = 0; i < 300; ++i)
    {
        SaveClean(nullptr, 5000 + i, L"s");
        SavePending(peer, i, (L"p" + std::to_wstring(i)).c_str());
    }
    for (unsigned int i = 44; i < 300; ++i)
    {
        EXPECT_EQ(Cached(nullptr, 5000 + i), L"s") << i;
        EXPECT_EQ(Cached(peer, i, true), VCM::CString(L"p" + std::to_wstring(i))) << i;
    }
    // Key 0 was written to the engine when the generation holding it aged out.
    EXPECT_EQ(EngineName(0), L"p0");
    m_oDB.OnTxnAbort(peer);
    txn.Abort();
    m_oDB.RemoveAndUpdateCacheEntriesForPeer(&m_oPeer);
    EXPECT_EQ(Cached(nullptr, 5299), L"<miss>");
    SaveClean(nullptr, 1, L"after");
    EXPECT_EQ(Cached(nullptr, 1), L"after");
}

TEST_F(CCacheFixture, InvalidateNamesItsGenerationAndMultiFieldKeysAreSeparate)
{
    TMemRecord r = Rec(1, L"x");
    m_oDB.SaveCachedRecord(nullptr, &m_oPeer, 1, 2, &r, false);
    r.Name = L"y";
    m_oDB.SaveCachedRecord(nullptr, &m_oPeer, 1, 3, &r, false);
    r.Name = L"z";
    m_oDB.SaveCachedRecord(nullptr, &m_oPeer, 1, 2, 3, &r, false);
    TMemRecord out;
    ASSERT_EQ(m_oDB.LookupCachedRecord(nullptr, &m_oPeer, 1, 2, &out, false), &out);
    EXPECT_EQ(out.Name, L"x");
    ASSERT_EQ(m_oDB.LookupCachedRecord(nullptr, &m_oPeer, 1, 3, &out, false), &out);
    EXPECT_EQ(out.Name, L"y");
    EXPECT_EQ(m_oDB.LookupCachedRecord(nullptr, &m_oPeer, 2, 3, &out, false), nullptr);

    m_oDB.InvalidateCacheEntry(nullptr, OldKey(), 1, 2); // wrong generation: nothing
    EXPECT_NE(m_oDB.LookupCachedRecord(nullptr, &m_oPeer, 1, 2, &out, false), nullptr);
    m_oDB.InvalidateCacheEntry(nullptr, &m_oPeer, 1, 2);
    EXPECT_EQ(m_oDB.LookupCachedRecord(nullptr, &m_oPeer, 1, 2, &out, false), nullptr);
    m_oDB.InvalidateCacheEntry(nullptr, &m_oPeer, 9, 9); // absent: nothing
    m_oDB.InvalidateCacheEntry(reinterpret_cast<CTransactionPeer*>(64), &m_oPeer, 1);
    EXPECT_EQ(m_oDB.GetCacheSetCount(), 1u);
}

// Random adds, replacements and removals in one generation against a map, over keys of one to
// three values drawn from a narrow range so that probe runs collide and wrap, and through
// growth well past a generation's usual size (as a fully loaded table's): every key present
// is found with its own copy, every removed one is gone, and a walk sees exactly the map.
TEST(CacheGeneration, RandomAddsAndRemovalsAgreeWithAMap)
{
    using TKey = TCacheGeneration::TLeafKey;
    std::mt19937 rng(777);
    TCacheGeneration generation;
    std::map<TKey, unsigned int> model; // key -> the ID its copy carries
    auto randomKey = [&rng]
    {
        const unsigned int depth = 1 + rng() % 3;
        TKey key = {};
        for (unsigned int i = 0; i < depth; ++i)
            key[i] = rng() % (i == 0 ? 1500 : 3);
        key[3] = depth;
        return key;
    };
    unsigned int next = 1;
    for (int step = 0; step < 60000; ++step)
    {
        const TKey key = randomKey();
        if (rng() % 3 != 0 || model.size() < 50)
        {
            bool added = false;
            TIndexCacheEntry* leaf = generation.Emplace(key, added);
            ASSERT_EQ(added, model.count(key) == 0) << step;
            if (added)
                leaf->m_pRecord = new TMemRecord(Rec(next, L"copy"));
            else
                static_cast<TMemRecord*>(leaf->m_pRecord)->ID = next;
            model[key] = next++;
        }
        else
        {
            generation.Erase(key);
            model.erase(key);
        }
        ASSERT_EQ(generation.Size(), model.size()) << step;
        if (step % 1000 == 0)
        {
            for (const auto& [k, id] : model)
            {
                TIndexCacheEntry* leaf = generation.Find(k);
                ASSERT_NE(leaf, nullptr) << step;
                ASSERT_EQ(static_cast<TMemRecord*>(leaf->m_pRecord)->ID, id) << step;
            }
            std::map<TKey, unsigned int> seen;
            generation.ForEach([&seen](const TKey& k, TIndexCacheEntry& leaf)
                               { seen[k] = static_cast<TMemRecord*>(leaf.m_pRecord)->ID; });
            ASSERT_EQ(seen, model) << step;
        }
        const TKey probe = randomKey();
        ASSERT_EQ(generation.Find(probe) != nullptr, model.count(probe) != 0) << step;
    }
    // Erasing what is absent changes nothing; the rest goes with the generation.
    generation.Erase({99999, 0, 0, 1});
    EXPECT_EQ(generation.Size(), model.size());
}

// ---- pending updates ----------------------------------------------------------------------

TEST_F(CCacheFixture, PendingUpdateThenScanWritesOnceAndCommitWritesTheLastValue)
{
    Fill(3);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 1, L"first");
    SavePending(peer, 1, L"second");
    EXPECT_EQ(EngineName(1), L"v0");
    EXPECT_EQ(Cached(peer, 1), L"second");
    EXPECT_EQ(Cached(nullptr, 1), L"<miss>"); // other readers never see it

    // What the cursor does before a scan.
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(EngineName(1), L"second");
    EXPECT_EQ(m_oPeer.m_nUpdates, 1);
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(m_oPeer.m_nUpdates, 1);
    EXPECT_EQ(m_oPeer.m_nCursors, 0);

    SavePending(peer, 2, L"a");
    SavePending(peer, 2, L"b");
    m_oDB.OnTxnCommit(peer);
    EXPECT_EQ(m_oPeer.m_nUpdates, 2);
    EXPECT_EQ(EngineName(2), L"b");
    txn.Commit();
    m_oDB.OnTxnCommitCleanup(peer);
    EXPECT_EQ(EngineName(1), L"second");
    EXPECT_EQ(EngineName(2), L"b");
    EXPECT_EQ(m_oDB.GetCacheSetCount(), 0u);
}

// The write-back walks the keys made pending, not the generation: each is written once, in
// key order, however often it was saved, and a key whose leaf went and came back pending
// is written once with its last value; a leaf saved clean over its pending update is not
// written.
TEST_F(CCacheFixture, PendingKeysAreWrittenOnceEachInKeyOrder)
{
    Fill(10);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 7, L"a");
    SavePending(peer, 3, L"b");
    SavePending(peer, 7, L"a2");
    m_oDB.InvalidateCacheEntry(peer, &m_oPeer, 3);
    SavePending(peer, 3, L"b2");
    SavePending(peer, 1, L"d");
    SavePending(peer, 5, L"e");
    SaveClean(peer, 5, L"v0");
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(m_oPeer.m_astrWritten, (std::vector<VCM::CString>{L"d", L"b2", L"a2"}));
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(m_oPeer.m_astrWritten.size(), 3u);

    // Written leaves that become pending again are listed again.
    SavePending(peer, 7, L"a3");
    SavePending(peer, 1, L"d2");
    m_oDB.OnTxnCommit(peer);
    EXPECT_EQ(m_oPeer.m_astrWritten, (std::vector<VCM::CString>{L"d", L"b2", L"a2", L"d2", L"a3"}));
    m_oDB.OnTxnAbort(peer);
}

TEST_F(CCacheFixture, AbortDropsPendingUpdatesUnwritten)
{
    Fill(2);
    {
        CTransaction txn(&m_oEngine, 60000);
        SavePending(txn.GetPeer(), 0, L"lost");
        m_oDB.OnTxnAbort(txn.GetPeer());
        txn.Abort();
    }
    EXPECT_EQ(m_oPeer.m_nUpdates, 0);
    EXPECT_EQ(EngineName(0), L"v0");
    EXPECT_EQ(m_oDB.GetCacheSetCount(), 0u);
}

TEST_F(CCacheFixture, RolloverWithUpdatesPendingWritesThemAndTheScanFlushSeesTheOldGeneration)
{
    Fill(600);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    for (unsigned int i = 0; i < 10; ++i)
        SavePending(peer, i, L"p");
    for (unsigned int i = 10; i < 256; ++i)
        SaveClean(peer, i, L"v0");
    // Aged, not yet written: still found, pending, and in the old generation.
    EXPECT_EQ(m_oDB.GetGenerationCount(peer, OldKey()), 256u);
    EXPECT_EQ(m_oPeer.m_nUpdates, 0);
    EXPECT_EQ(EngineName(3), L"v0");
    TMemRecord stale = Rec(4, L"v0");
    EXPECT_TRUE(m_oDB.CheckForDirtyCache(peer, &m_oPeer, 4, &stale));
    EXPECT_EQ(stale.Name, L"p"); // and moved to the current generation, still pending

    // A scan must see every pending update, including the old generation's.
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(m_oPeer.m_nUpdates, 10);
    for (unsigned int i = 0; i < 10; ++i)
        EXPECT_EQ(EngineName(i), L"p") << i;

    // A second rollover with fresh pending updates in the aged generation writes them.
    for (unsigned int i = 300; i < 310; ++i)
        SavePending(peer, i, L"q");
    for (unsigned int i = 310; i < 300 + 256 - 1; ++i)
        SaveClean(peer, i, L"v0");
    EXPECT_EQ(m_oPeer.m_nUpdates, 10);
    for (unsigned int i = 0; i < 256; ++i)
        SaveClean(peer, 1000 + i, L"n");
    EXPECT_EQ(m_oPeer.m_nUpdates, 20);
    EXPECT_EQ(EngineName(305), L"q");
    EXPECT_EQ(m_oPeer.m_nCursors, 0);
    m_oDB.OnTxnCommit(peer);
    txn.Commit();
    m_oDB.OnTxnCommitCleanup(peer);
    EXPECT_EQ(m_oPeer.m_nUpdates, 20);
}

TEST_F(CCacheFixture, DeletedMarkerIsFoundNeverWrittenAndReplacedByAFreshSave)
{
    Fill(2);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 1, L"changed");
    m_oDB.SaveCachedRecord(peer, &m_oPeer, 1, DELETED_RECORD, false);
    EXPECT_EQ(Cached(peer, 1), L"<deleted>");
    EXPECT_EQ(Cached(peer, 1, true), L"<miss>");
    TMemRecord r = Rec(1, L"engine");
    EXPECT_FALSE(m_oDB.CheckForDirtyCache(peer, &m_oPeer, 1, &r));
    EXPECT_EQ(r.Name, L"engine");
    m_oDB.OnTxnCommit(peer);
    EXPECT_EQ(m_oPeer.m_nUpdates, 0);

    SaveClean(peer, 1, L"again");
    EXPECT_EQ(Cached(peer, 1), L"again");
    m_oDB.OnTxnAbort(peer);
}

// The dirty check does not depend on anything but the pending entry: a cursor that stopped
// consulting the cache (or one in another place of the same transaction) reads the engine's
// stale row and must still get the pending version.
TEST_F(CCacheFixture, TwoCursorsInOneTransactionSeeEachOthersPendingUpdates)
{
    Fill(3);
    CTransaction txn(&m_oEngine, 60000);
    CTransaction other(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    CIteratorPeer* writer = m_oTable.CreateIteratorPeer(0, &txn);
    CIteratorPeer* reader = m_oTable.CreateIteratorPeer(0, &txn);

    TMemRecord r = Rec(2, L"");
    ASSERT_TRUE(writer->DB_GetByKey(&r, true, false));
    r.Name = L"pending";
    m_oDB.SaveCachedRecord(peer, &m_oPeer, r.ID, &r, true); // the writer's deferred update

    TMemRecord seen = Rec(2, L"");
    ASSERT_TRUE(reader->DB_GetByKey(&seen, false, false));
    EXPECT_EQ(seen.Name, L"v0"); // the engine is behind
    EXPECT_TRUE(m_oDB.CheckForDirtyCache(peer, &m_oPeer, seen.ID, &seen));
    EXPECT_EQ(seen.Name, L"pending");

    TMemRecord elsewhere = Rec(2, L"v0");
    EXPECT_FALSE(m_oDB.CheckForDirtyCache(other.GetPeer(), &m_oPeer, 2, &elsewhere));
    EXPECT_FALSE(m_oDB.CheckForDirtyCache(nullptr, &m_oPeer, 2, &elsewhere));
    EXPECT_EQ(elsewhere.Name, L"v0");

    // With committed caching off the check works the same.
    m_oDB.DisableCaching();
    SavePending(peer, 0, L"late");
    TMemRecord zero = Rec(0, L"v0");
    EXPECT_TRUE(m_oDB.CheckForDirtyCache(peer, &m_oPeer, 0, &zero));
    EXPECT_EQ(zero.Name, L"late");
    delete writer;
    delete reader;
    m_oDB.OnTxnAbort(peer);
}

TEST_F(CCacheFixture, FailedWriteReachesTheCallerAndLeavesTheEntryPendingAndSafeToFree)
{
    Fill(4);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 0, L"a");
    SavePending(peer, 1, L"b");
    m_oPeer.m_nFailAt = 1;
    EXPECT_THROW(m_oDB.OnTxnCommit(peer), EDatabaseError);
    EXPECT_EQ(m_oPeer.m_nCursors, 0);
    EXPECT_EQ(Cached(peer, 1, true), L"b"); // not lost: still pending
    EXPECT_EQ(Cached(peer, 0, true), L"<miss>");
    m_oPeer.m_nFailAt = -1;
    m_oDB.OnTxnCommit(peer); // a retry writes only what is left
    EXPECT_EQ(m_oPeer.m_astrWritten, (std::vector<VCM::CString>{L"a", L"b"}));
    m_oDB.OnTxnAbort(peer);
    EXPECT_EQ(m_oDB.GetCacheSetCount(), 0u);
}

// The flush before a scan writes only what was made pending, across both generations, and a
// failed write leaves it and everything after it pending for the next flush.
TEST_F(CCacheFixture, FlushBeforeAScanWritesEachPendingEntryOnceEvenAfterAFailedWrite)
{
    Fill(300);
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 5, L"a");
    for (unsigned int i = 10; i < 10 + 255; ++i) // ages the generation holding 5
        SaveClean(peer, i, L"v0");
    SavePending(peer, 7, L"b");
    SavePending(peer, 9, L"c");
    SavePending(peer, 9, L"c2");
    m_oPeer.m_nFailAt = 1;
    EXPECT_THROW(m_oDB.FlushCachedUpdates(peer, &m_oPeer, false), EDatabaseError);
    EXPECT_EQ(Cached(peer, 7, true), L"b");
    EXPECT_EQ(Cached(peer, 9, true), L"c2");
    m_oPeer.m_nFailAt = -1;
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
    EXPECT_EQ(m_oPeer.m_astrWritten, (std::vector<VCM::CString>{L"a", L"b", L"c2"}));
    EXPECT_EQ(Cached(peer, 5, true), L"<miss>");
    EXPECT_EQ(Cached(peer, 9, true), L"<miss>");
    m_oDB.OnTxnCommit(peer);
    EXPECT_EQ(m_oPeer.m_astrWritten.size(), 3u);
    EXPECT_EQ(EngineName(9), L"c2");
    m_oDB.OnTxnAbort(peer);
}

TEST_F(CCacheFixture, ClosingATableWritesPendingUpdatesOfEverySetAndFreesItsEntries)
{
    Fill(4);
    CTransaction t1(&m_oEngine, 60000);
    SavePending(t1.GetPeer(), 0, L"x");
    SaveClean(nullptr, 3, L"v0");
    for (unsigned int i = 0; i < 256; ++i) // pushes key 0 into the old generation
        SaveClean(t1.GetPeer(), 100 + i, L"v0");
    m_oDB.RemoveAndUpdateCacheEntriesForPeer(&m_oPeer);
    EXPECT_EQ(EngineName(0), L"x");
    EXPECT_EQ(Cached(t1.GetPeer(), 0), L"<miss>");
    EXPECT_EQ(Cached(nullptr, 3), L"<miss>");

    // A failing write still lets the entries go, and the error passes on.
    SavePending(t1.GetPeer(), 1, L"y");
    m_oPeer.m_nFailAt = m_oPeer.m_nUpdates;
    EXPECT_THROW(m_oDB.RemoveAndUpdateCacheEntriesForPeer(&m_oPeer), EDatabaseError);
    EXPECT_EQ(Cached(t1.GetPeer(), 1), L"<miss>");
    m_oDB.OnTxnAbort(t1.GetPeer());
}

// ---- committed set, full loads, re-attach -------------------------------------------------

TEST_F(CCacheFixture, FullyLoadedTableFallsBackToCommittedAndCommitRefreshesIt)
{
    Fill(3);
    m_oDB.BeginCacheLoad(&m_oPeer);
    for (unsigned int i = 0; i < 600; ++i) // a load beyond one generation stays whole
        SaveClean(nullptr, i, L"v0");
    m_oDB.EndCacheLoad(&m_oPeer);
    m_oPeer.m_bFullyLoaded = true;
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 600u);
    m_oDB.DoMaintenanceAt(m_oDB.GetMaintenanceTime() + 1000);
    EXPECT_EQ(Cached(nullptr, 0), L"v0");

    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    EXPECT_EQ(Cached(peer, 2), L"v0"); // from the committed set
    EXPECT_EQ(Cached(peer, 9999), L"<miss>");
    SavePending(peer, 1, L"new");
    m_oDB.SaveCachedRecord(peer, &m_oPeer, 2, DELETED_RECORD, false);
    m_oDB.OnTxnCommit(peer);
    txn.Commit();
    m_oDB.OnTxnCommitCleanup(peer);
    EXPECT_EQ(Cached(nullptr, 1), L"new");
    EXPECT_EQ(Cached(nullptr, 2), L"<miss>");
    EXPECT_EQ(Cached(nullptr, 0), L"v0");
}

TEST_F(CCacheFixture, CommitOfATableNotFullyLoadedDropsItsCommittedCopies)
{
    Fill(3);
    SaveClean(nullptr, 1, L"v0");
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    EXPECT_EQ(Cached(peer, 1), L"<miss>"); // no fallback without a full load
    SavePending(peer, 1, L"n");
    m_oDB.OnTxnCommit(peer);
    txn.Commit();
    m_oDB.OnTxnCommitCleanup(peer);
    EXPECT_EQ(Cached(nullptr, 1), L"<miss>");
    EXPECT_EQ(EngineName(1), L"n");
}

TEST_F(CCacheFixture, ReattachClearsTheCommittedSetButAnOpenTransactionKeepsItsUpdates)
{
    Fill(2);
    SaveClean(nullptr, 0, L"v0");
    CTransaction txn(&m_oEngine, 60000);
    CTransactionPeer* peer = txn.GetPeer();
    SavePending(peer, 1, L"kept");
    m_oDB.ClearCache();
    EXPECT_EQ(Cached(nullptr, 0), L"<miss>");
    EXPECT_EQ(Cached(peer, 1), L"kept");
    m_oDB.OnTxnCommit(peer);
    txn.Commit();
    m_oDB.OnTxnCommitCleanup(peer);
    EXPECT_EQ(EngineName(1), L"kept");
}

TEST_F(CCacheFixture, CachingSwitchAndMaintenanceRollEverythingOver)
{
    Fill(2);
    SaveClean(nullptr, 0, L"v0");
    CTransaction txn(&m_oEngine, 60000);
    SavePending(txn.GetPeer(), 1, L"p");

    const std::time_t start = m_oDB.GetMaintenanceTime();
    m_oDB.DoMaintenanceAt(start + 300);
    EXPECT_EQ(m_oDB.GetMaintenanceTime(), start);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, &m_oPeer), 1u);
    m_oDB.DoMaintenanceAt(start + 301);
    EXPECT_EQ(m_oDB.GetMaintenanceTime(), start + 301);
    EXPECT_EQ(m_oDB.GetGenerationCount(nullptr, OldKey()), 1u);
    EXPECT_EQ(m_oDB.GetGenerationCount(txn.GetPeer(), OldKey()), 1u);

    m_oDB.DisableCaching();
    EXPECT_EQ(EngineName(1), L"p"); // written before its entry went
    EXPECT_EQ(Cached(nullptr, 0), L"<miss>");
    SaveClean(nullptr, 0, L"v0");
    EXPECT_EQ(Cached(nullptr, 0), L"<miss>"); // committed set not filled while off
    SaveClean(txn.GetPeer(), 0, L"t");
    EXPECT_EQ(Cached(txn.GetPeer(), 0), L"t");
    m_oDB.EnableCaching();
    SaveClean(nullptr, 0, L"v0");
    EXPECT_EQ(Cached(nullptr, 0), L"v0");
    m_oDB.OnTxnAbort(txn.GetPeer());
}

// ---- model-based ---------------------------------------------------------------------------

// Random saves, reads, rollovers and flushes in one transaction against a map of what each
// key must read as. Reads follow the cursor: cache first, else the engine row corrected by
// the dirty check, then saved clean unless it was dirty.
TEST_F(CCacheFixture, RandomOperationsAgreeWithAReferenceMap)
{
    const unsigned int keys = 700;
    Fill(keys);
    std::mt19937 rng(12345);
    for (int round = 0; round < 4; ++round)
    {
        std::map<unsigned int, VCM::CString> model;
        for (unsigned int i = 0; i < keys; ++i)
            model[i] = EngineName(i);
        CTransaction txn(&m_oEngine, 60000);
        CTransactionPeer* peer = txn.GetPeer();
        for (int step = 0; step < 4000; ++step)
        {
            const unsigned int id = rng() % keys;
            switch (rng() % 10)
            {
            case 0:
            case 1:
            case 2:
            {
                VCM::CString name;
                name.Format(L"r%d-%d", round, step);
                SavePending(peer, id, name.wc_str());
                model[id] = name;
                break;
            }
            case 3:
                m_oDB.RolloverCache(peer, &m_oPeer);
                break;
            case 4:
                if (rng() % 20 == 0)
                    m_oDB.FlushCachedUpdates(peer, &m_oPeer, false);
                break;
            default:
            {
                VCM::CString got = Cached(peer, id);
                if (got == L"<miss>")
                {
                    TMemRecord r = Rec(id, EngineName(id).wc_str());
                    if (!m_oDB.CheckForDirtyCache(peer, &m_oPeer, id, &r))
                        m_oDB.SaveCachedRecord(peer, &m_oPeer, id, &r, false);
                    got = r.Name;
                }
                ASSERT_EQ(got, model[id]) << "key " << id << " step " << step;
            }
            }
        }
        m_oDB.OnTxnCommit(peer);
        txn.Commit();
        m_oDB.OnTxnCommitCleanup(peer);
        for (unsigned int i = 0; i < keys; ++i)
            ASSERT_EQ(EngineName(i), model[i]) << "key " << i << " round " << round;
    }
    EXPECT_EQ(m_oPeer.m_nCursors, 0);
}

// ---- threads -----------------------------------------------------------------------------

// Readers of their own transaction sets and of the committed set, while maintenance rolls
// everything over and the report walks the statistics: every step holds the cache mutex, so
// the sanitizers see no entry freed under a reader.
TEST_F(CCacheFixture, ConcurrentReadersMaintenanceAndReportShareTheCacheSafely)
{
    TARNIX::TEST::CTempDir dir;
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [this, t, &failed]
            {
                // Distinct aligned keys that stand for transaction peers; t == 0 is committed.
                alignas(8) static char slots[4][8];
                CTransactionPeer* txn =
                    t == 0 ? nullptr : reinterpret_cast<CTransactionPeer*>(slots[t]);
                for (unsigned int i = 0; i < 3000; ++i)
                {
                    const unsigned int id = (i * 7 + t) % 400;
                    VCM::CString name;
                    name.Format(L"t%d-%u", t, id);
                    SaveClean(txn, id, name.wc_str());
                    VCM::CString got = Cached(txn, id);
                    if (got != name && got != L"<miss>")
                        failed = true;
                    TMemRecord r = Rec(id, L"");
                    if (m_oDB.CheckForDirtyCache(txn, &m_oPeer, id, &r))
                        failed = true;
                    m_oDB.UpdateStatistics(&m_oPeer, STATS_GET_EQUAL);
                    if (txn != nullptr && i % 500 == 499)
                        m_oDB.OnTxnCommitCleanup(txn);
                }
            });
    const std::string path = dir.Sub("s.txt");
    for (int i = 0; i < 50; ++i)
    {
        m_oDB.DoMaintenanceAt(m_oDB.GetMaintenanceTime() + 301);
        m_oDB.WriteStatistics(wxString::FromUTF8(path).wc_str());
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(m_oDB.GetStatistics(&m_oPeer).m_anCounters[STATS_GET_EQUAL], 12000u);
}

// ---- statistics ---------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(CCacheFixture, StatisticsCountAddAndReportInColumnOrder)
{
    TARNIX::TEST::CTempDir dir;
    const std::string empty = dir.Sub("empty.txt");
    m_oDB.WriteStatistics(wxString::FromUTF8(empty).wc_str());
    std::vector<std::string> lines = Lines(TARNIX::TEST::CTempDir::ReadFile(empty));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(58, '-'));
    EXPECT_EQ(lines[1], "Database: /ws/db.db (clients: 0)");
    EXPECT_EQ(lines[4], lines[0]);
    EXPECT_EQ(lines[3].rfind("Table                       : GetEqual: [cache] :  [rows] :", 0), 0u);

    // Every counter gets a distinct value: counters add 1, times add the value.
    for (unsigned int c = 0; c < STATS_COUNTER_COUNT; ++c)
        for (unsigned int n = 0; n <= c; ++n)
            m_oDB.UpdateStatistics(&m_oPeer, static_cast<TStatisticsUpdate>(c), 1);
    m_oDB.UpdateStatistics(&m_oPeer, STATS_SCAN_TIME, 100);
    m_oDB.UpdateStatistics(&m_oPeer, static_cast<TStatisticsUpdate>(23), 5); // ignored
    TTableStatistics stats = m_oDB.GetStatistics(&m_oPeer);
    EXPECT_EQ(stats.m_anCounters[STATS_GET_EQUAL], 1u);
    EXPECT_EQ(stats.m_anCounters[STATS_SCAN_TIME], 107u);
    EXPECT_EQ(stats.m_anCounters[STATS_DELETE_PREPARE], 23u);

    CCachePeer longName(m_oTable, L"/ws/db.dbextra_table_name_that_is_long_indeed");
    m_oDB.UpdateStatistics(&longName, STATS_INSERT);
    SaveClean(nullptr, 1, L"v0");
    const std::string path = dir.Sub("stats.txt");
    m_oDB.WriteStatistics(wxString::FromUTF8(path).wc_str());
    lines = Lines(TARNIX::TEST::CTempDir::ReadFile(path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "Database: /ws/db.db (clients: 1)");
    std::string expected = "                   memtable";
    const unsigned int order[] = {1,  2,  4,  3,  5,  6,  107, 8,  9,  10, 11, 12,
                                  13, 14, 15, 16, 17, 18, 19,  20, 21, 22, 23};
    for (unsigned int v : order)
    {
        char cell[16];
        std::snprintf(cell, sizeof cell, " : %7u", v);
        expected += cell;
    }
    const std::string& mine = lines[&m_oPeer < &longName ? 4 : 5];
    const std::string& theirs = lines[&m_oPeer < &longName ? 5 : 4];
    EXPECT_EQ(mine, expected);
    EXPECT_EQ(theirs.substr(0, 27), "  extra_table_name_that_is_");

    m_oDB.ClearStatisticsForPeer(&longName);
    EXPECT_EQ(m_oDB.GetStatistics(&longName).m_anCounters[STATS_INSERT], 0u);
    // The table counted last counts afresh after its counters went, alone or with all.
    m_oDB.UpdateStatistics(&longName, STATS_INSERT);
    EXPECT_EQ(m_oDB.GetStatistics(&longName).m_anCounters[STATS_INSERT], 1u);
    EXPECT_EQ(m_oDB.GetStatistics(&m_oPeer).m_anCounters[STATS_INSERT], 14u);
    m_oDB.ClearStatistics();
    EXPECT_EQ(m_oDB.GetStatistics(&m_oPeer).m_anCounters[STATS_GET_EQUAL], 0u);
    m_oDB.UpdateStatistics(&longName, STATS_DELETE);
    m_oDB.UpdateStatistics(&m_oPeer, STATS_DELETE);
    m_oDB.UpdateStatistics(&m_oPeer, STATS_DELETE);
    EXPECT_EQ(m_oDB.GetStatistics(&longName).m_anCounters[STATS_DELETE], 1u);
    EXPECT_EQ(m_oDB.GetStatistics(&m_oPeer).m_anCounters[STATS_DELETE], 2u);
    EXPECT_EQ(m_oDB.GetStatistics(&longName).m_anCounters[STATS_INSERT], 0u);
    m_oDB.WriteStatistics(wxString::FromUTF8(dir.Sub("no/such/dir/x.txt")).wc_str()); // skipped
    m_oDB.WriteStatistics(nullptr);
}

// Tables counted in turn, more of them than are kept at hand, each keep their own counts,
// also after one table's counters or all of them went in between.
TEST_F(CCacheFixture, StatisticsOfTablesCountedInTurnStayApart)
{
    enum TClear
    {
        NONE, // nothing cleared
        ONE,  // table 3's counters go after the first round
        ALL,  // every table's counters go after the first round
    };
    for (const size_t tables : {size_t(2), size_t(4), size_t(9), size_t(24)})
        for (TClear clear : {NONE, ONE, ALL})
        {
            SCOPED_TRACE(testing::Message() << tables << " tables, clear " << clear);
            m_oDB.ClearStatistics();
            std::vector<std::unique_ptr<CCachePeer>> peers;
            for (size_t t = 0; t < tables; ++t)
                peers.push_back(std::make_unique<CCachePeer>(m_oTable));
            std::vector<unsigned int> expected(tables, 0);
            for (unsigned int round = 0; round < 5; ++round)
            {
                // Table t counts t + 1 inserts a round, by one count and by a list.
                for (size_t t = 0; t < tables; ++t)
                    for (size_t n = 0; n <= t; ++n)
                    {
                        if (n % 2 == 0)
                            m_oDB.UpdateStatistics(peers[t].get(), STATS_INSERT);
                        else
                        {
                            const TStatisticsCount counts[] = {{STATS_INSERT, 0},
                                                               {STATS_INSERT_TIME, 2}};
                            m_oDB.UpdateStatistics(peers[t].get(), counts, 2);
                        }
                        ++expected[t];
                    }
                if (round == 0 && clear == ONE && tables > 3)
                {
                    m_oDB.ClearStatisticsForPeer(peers[3].get());
                    expected[3] = 0;
                }
                if (round == 0 && clear == ALL)
                {
                    m_oDB.ClearStatistics();
                    std::fill(expected.begin(), expected.end(), 0u);
                }
            }
            for (size_t t = 0; t < tables; ++t)
                EXPECT_EQ(m_oDB.GetStatistics(peers[t].get()).m_anCounters[STATS_INSERT],
                          expected[t])
                    << "table " << t;
            m_oDB.ClearStatistics();
        }
}

// Counting goes on while the cache is locked elsewhere (a rollover writing pending updates back
// counts those updates with the cache mutex held) and while the report is written: threads
// count into tables of their own and one they share, one of them holding the cache mutex
// around each count, beside a thread that writes the report and clears a table of its own
// over and over; every count lands once and nothing waits for ever.
TEST_F(CCacheFixture, StatisticsCountedWhileTheCacheIsLockedElsewhereLandOnce)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("stats.txt");
    constexpr int kThreads = 4;
    constexpr unsigned int kCounts = 4000;
    std::vector<std::unique_ptr<CCachePeer>> own;
    for (int t = 0; t < kThreads; ++t)
        own.push_back(std::make_unique<CCachePeer>(m_oTable));
    CCachePeer shared(m_oTable);
    CCachePeer cleared(m_oTable);
    std::atomic<bool> done{false};
    std::thread reporter(
        [&]
        {
            while (!done.load())
            {
                m_oDB.WriteStatistics(wxString::FromUTF8(path).wc_str());
                m_oDB.UpdateStatistics(&cleared, STATS_DELETE);
                m_oDB.ClearStatisticsForPeer(&cleared);
            }
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (unsigned int i = 0; i < kCounts; ++i)
                {
                    const TStatisticsCount counts[] = {{STATS_INSERT, 0}, {STATS_INSERT_TIME, 3}};
                    if (t == 0)
                    {
                        VCM::CAutoMutex lock(m_oDB.GetCacheMutex());
                        m_oDB.UpdateStatistics(own[0].get(), counts, 2);
                        m_oDB.UpdateStatistics(&shared, STATS_UPDATE);
                    }
                    else
                    {
                        m_oDB.UpdateStatistics(own[static_cast<size_t>(t)].get(), counts, 2);
                        m_oDB.UpdateStatistics(&shared, STATS_UPDATE);
                    }
                }
            });
    for (std::thread& th : threads)
        th.join();
    done = true;
    reporter.join();
    for (int t = 0; t < kThreads; ++t)
    {
        const TTableStatistics stats = m_oDB.GetStatistics(own[static_cast<size_t>(t)].get());
        EXPECT_EQ(kCounts, stats.m_anCounters[STATS_INSERT]) << t;
        EXPECT_EQ(3 * kCounts, stats.m_anCounters[STATS_INSERT_TIME]) << t;
    }
    EXPECT_EQ(kThreads * kCounts, m_oDB.GetStatistics(&shared).m_anCounters[STATS_UPDATE]);
    EXPECT_EQ(0u, m_oDB.GetStatistics(&cleared).m_anCounters[STATS_DELETE]);
    const std::vector<std::string> lines = Lines(TARNIX::TEST::CTempDir::ReadFile(path));
    EXPECT_LE(5u, lines.size());
}

} // namespace
