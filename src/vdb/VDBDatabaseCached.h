#pragma once

// The record cache and the per-table statistics that sit between the abstract database and
// the SQLite database.
//
// Cache sets. There is one set per transaction peer that saved something, and one committed
// set (key null) for records read or committed outside any transaction. In a set each cached
// table has up to two generations: the current one under the table peer's pointer and the old
// one under the same pointer with bit 0 set (peers are aligned; the tagged value is a key only,
// never an object). A generation is one hash table from a key (one to three UInt32 values)
// to its leaf, which holds a record copy or DELETED_RECORD; walks that write or copy leaves
// go in key order.
//
// What must hold:
//   1. A key lives in at most one generation of a set: saving a key new to the current
//      generation removes it from the old one.
//   2. A generation's count is the number of its leaves; at 256 the table is rolled
//      over in that set (old generation written and freed, current becomes old), unless the
//      table is fully loaded or being loaded, which never ages.
//   3. Pending entries exist only in transaction sets and are written through a cursor of the
//      table with DB_Update(record, false, true) before the entry is freed: at rollover, at
//      the table peer's flush (both generations), at commit and when the table closes. Only an
//      abort of the transaction drops them.
//   4. Nothing handed to a caller points into the cache: hits are copied into the caller's
//      record while the cache mutex is held.
//
// Lock order: a database's own mutex before this cache mutex; while the cache mutex is held
// only the table peer's cursor (for writing pending updates) and the peer's own cache-state
// queries run. The statistics have a mutex of their own, taken last: while it is held nothing
// else is locked, and nothing is called but the table peers' GetName for the report (every
// cursor operation counts, and a plain mutex costs a fraction of the recursive one).

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "vcm/VCMMutex.h"
#include "vdb/VDBDatabase.h"

namespace TARNIX::VDB
{

class TRecordBase;

// Stored where a transaction deleted a record; never dereferenced, never freed.
inline TRecordBase* const DELETED_RECORD = reinterpret_cast<TRecordBase*>(std::uintptr_t(1));

// Selects the statistics counter; the counters are stored in this order.
enum TStatisticsUpdate : unsigned int
{
    STATS_GET_EQUAL = 0,
    STATS_GET_EQUAL_CACHED = 1, // keyed reads answered by the cache (record or marker)
    STATS_GET_EQUAL_TIME = 2,   // adds milliseconds
    STATS_GET_EQUAL_ROWS = 3,
    STATS_GET_EQUAL_PREPARE = 4,
    STATS_SCAN = 5,
    STATS_SCAN_TIME = 6, // adds milliseconds
    STATS_SCAN_ROWS = 7,
    STATS_SCAN_PREPARE = 8,
    STATS_FILTER = 9,
    STATS_FILTER_TIME = 10, // adds milliseconds
    STATS_FILTER_ROWS = 11,
    STATS_FILTER_PREPARE = 12,
    STATS_INSERT = 13,
    STATS_INSERT_TIME = 14, // adds milliseconds
    STATS_INSERT_PREPARE = 15,
    STATS_UPDATE = 16,
    STATS_UPDATE_CACHED = 17, // updates held back as pending updates
    STATS_UPDATE_TIME = 18,   // adds milliseconds
    STATS_UPDATE_PREPARE = 19,
    STATS_DELETE = 20,
    STATS_DELETE_TIME = 21, // adds milliseconds
    STATS_DELETE_PREPARE = 22,
    STATS_COUNTER_COUNT = 23
};

// One counter and what to count with it, as UpdateStatistics takes them.
struct TStatisticsCount
{
    TStatisticsUpdate m_eUpdate; // the counter
    unsigned int m_nValue;       // as the value of UpdateStatistics
};

struct TTableStatistics
{
    unsigned int m_anCounters[STATS_COUNTER_COUNT] = {}; // indexed by TStatisticsUpdate
};

// Where a cursor that counts keeps its table's counters between counts, so that they are not
// looked up at every count; used with one table only. Valid while the database has removed no
// counters since they were found.
struct TStatisticsSlot
{
    TTableStatistics* m_pCounters = nullptr; // the table's counters in the database; null: none
    std::uint64_t m_nRemovals = 0;           // the database's removals when they were found
};

// One leaf of a generation: the cached state of one key. The generation owns the copy.
struct TIndexCacheEntry
{
    TRecordBase* m_pRecord = nullptr; // owned copy or DELETED_RECORD; never null in a generation
    bool m_bPending = false;          // changed in a transaction, not yet written; copies only
    bool m_bListed = false;           // the key is in the generation's pending list
};

// One generation of a table in a cache set: its leaves by key, in an open-addressing table
// (linear probing, a power-of-two number of slots, at most three quarters of them used), so
// that a lookup reads one or two adjacent slots instead of a path of tree nodes.
class TCacheGeneration
{
public:
    // A leaf's key values (unused ones 0) and, last, the number of them.
    using TLeafKey = std::array<unsigned int, 4>;
    // Key order: by the values, then by their number.
    struct TLeafKeyLess
    {
        bool operator()(const TLeafKey& a, const TLeafKey& b) const
        {
            if (a[0] != b[0])
                return a[0] < b[0];
            if (a[1] != b[1])
                return a[1] < b[1];
            if (a[2] != b[2])
                return a[2] < b[2];
            return a[3] < b[3];
        }
    };

    TCacheGeneration() = default;
    ~TCacheGeneration(); // frees the copies of its leaves
    TCacheGeneration(const TCacheGeneration&) = delete;
    TCacheGeneration& operator=(const TCacheGeneration&) = delete;

    // The number of leaves: the generation's count.
    size_t Size() const { return m_nCount; }
    // The leaf of the key, or null.
    TIndexCacheEntry* Find(const TLeafKey& key);
    // Asks for the key's first slot ahead of a Find, so that searching two generations
    // waits for memory once rather than twice.
    void Prefetch(const TLeafKey& key) const;
    // The leaf of the key; a new one (added: true) has no record yet and must get one or be
    // erased before the generation is used again. The table grows first, so a failed
    // allocation leaves the generation as it was. Leaf pointers stay valid until the next
    // Emplace or Erase.
    TIndexCacheEntry* Emplace(const TLeafKey& key, bool& added);
    // Removes every leaf and frees the copies; the slots stay for the next leaves.
    void Clear();
    // Removes the key's leaf, if any, and frees its copy (a caller that keeps the copy clears
    // m_pRecord first).
    void Erase(const TLeafKey& key);
    // Calls visit(key, leaf) for every leaf, in no particular order; visit must not add or
    // remove leaves.
    template <typename TVisit>
    void ForEach(TVisit&& visit)
    {
        for (TSlot& slot : m_aSlots)
            if (slot.IsUsed())
                visit(static_cast<const TLeafKey&>(slot.m_aKey), slot.m_oLeaf);
    }

    // Keys of the leaves made pending since the generation was last written, each listed
    // once while its leaf lives (m_bListed). A key listed here may since have been written,
    // freed or removed; a pending leaf is always listed, so a write-back walks these instead
    // of the whole generation.
    std::vector<TLeafKey> m_aPendingKeys;

private:
    struct TSlot
    {
        TLeafKey m_aKey = {};     // a key has one to three values: 0 in m_aKey[3] is a free slot
        TIndexCacheEntry m_oLeaf; // the leaf of a used slot
        bool IsUsed() const { return m_aKey[3] != 0; }
    };

    inline size_t Home(const TLeafKey& key) const;
    // The slot of the key, or the free slot that ends its probe run.
    inline size_t Probe(const TLeafKey& key) const;
    void Grow();

    std::vector<TSlot> m_aSlots; // empty, or a power of two of them
    size_t m_nCount = 0;         // used slots
    unsigned int m_nShift = 64;  // 64 - log2(slots): Home takes the hash's top bits
};

class CDatabaseAbstractCached : public CDatabase
{
public:
    CDatabaseAbstractCached();
    ~CDatabaseAbstractCached() override;

    void DoMaintenance() override;
    void ClearStatistics() override;
    // Writes the fixed-format report; a file that cannot be opened is skipped silently.
    void WriteStatistics(const wchar_t* path) override;

    // Maintenance as at the given time (seconds since 1970): everything rolls over when at
    // least 301 s have passed since the last pass.
    void DoMaintenanceAt(std::time_t now);
    std::time_t GetMaintenanceTime();

    // Stores a copy of record (or DELETED_RECORD) under the keys in the current generation of
    // txn's set. Outside a transaction nothing is stored while committed caching is off, and
    // the pending flag is ignored (only a transaction can write it back).
    void SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                          const TRecordBase* record, bool pending);
    void SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                          unsigned int k2, const TRecordBase* record, bool pending);
    void SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                          unsigned int k2, unsigned int k3, const TRecordBase* record,
                          bool pending);

    // Null: not cached (also for a null record). DELETED_RECORD: deleted in this
    // transaction, record untouched. Otherwise record itself, filled from the cache.
    TRecordBase* LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                                    TRecordBase* record, bool pendingOnly);
    TRecordBase* LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                                    unsigned int k2, TRecordBase* record, bool pendingOnly);
    TRecordBase* LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                                    unsigned int k2, unsigned int k3, TRecordBase* record,
                                    bool pendingOnly);

    // Whether a row just inserted under the keys is to be stored in txn's set: the table is
    // loaded whole (or being loaded), or the set holds an entry of the keys (a copy, the marker
    // of a deletion) that the row replaces. A key the set knows nothing of is read from the
    // engine when it is asked for, so no copy is made of a row nothing may read again.
    bool KeepsInsertedRecord(CTransactionPeer* txn, CTablePeer* table, const unsigned int* keys,
                             int depth);

    // The dirty check every row read inside a transaction needs, whether or not the reader
    // consults the cache otherwise: when txn's set holds a pending update of the keys, record
    // takes its contents and the result is true.
    bool CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                            TRecordBase* record);
    bool CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                            unsigned int k2, TRecordBase* record);
    bool CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table, unsigned int k1,
                            unsigned int k2, unsigned int k3, TRecordBase* record);

    // Removes one entry from the generation the table key names (tagged: the old one).
    void InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey, unsigned int k1);
    void InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey, unsigned int k1,
                              unsigned int k2);
    void InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey, unsigned int k1,
                              unsigned int k2, unsigned int k3);

    // Writes the pending updates of the generation the key names; an untagged key writes the
    // old generation and then the current one, so a scan after a rollover sees every update.
    // copyToCommitted also mirrors each entry into the committed set.
    void FlushCachedUpdates(CTransactionPeer* txn, CTablePeer* tableKey, bool copyToCommitted);
    // Frees both generations of the table in txn's set without writing.
    void RemoveCacheEntriesForPeer(CTransactionPeer* txn, CTablePeer* table);
    // On close: writes the table's pending updates in every transaction set and frees its
    // entries everywhere; entries go even when a write fails, whose error then passes on.
    void RemoveAndUpdateCacheEntriesForPeer(CTablePeer* table);
    void RolloverCache(CTransactionPeer* txn, CTablePeer* table);
    void RolloverCache();

    // Before the engine's COMMIT: writes every pending update of the transaction.
    void OnTxnCommit(CTransactionPeer* txn);
    // After the commit: refreshes the committed set and frees the transaction's set.
    void OnTxnCommitCleanup(CTransactionPeer* txn);
    // Drops the transaction's set with its pending updates.
    void OnTxnAbort(CTransactionPeer* txn);

    void EnableCaching();
    void DisableCaching();
    bool IsCommittedCachingEnabled();
    // On re-attach: the committed set may be stale and is freed. The sets of transactions
    // still open are kept: they were read under the transaction's own lock, and their pending
    // updates must still reach the engine at commit.
    void ClearCache();

    // A table's initial full load runs between these: its generations do not age meanwhile,
    // so the load stays whole.
    void BeginCacheLoad(CTablePeer* table);
    void EndCacheLoad(CTablePeer* table);

    // value: milliseconds for the time counters; for the others how many to count (0: one).
    void UpdateStatistics(CTablePeer* table, TStatisticsUpdate update, unsigned int value = 0);
    // Several counters of one table at once (one call of the above for each, in order).
    void UpdateStatistics(CTablePeer* table, const TStatisticsCount* counts, size_t count);
    // The same, by way of the slot of a cursor of the table (found again when stale).
    void UpdateStatistics(CTablePeer* table, const TStatisticsCount* counts, size_t count,
                          TStatisticsSlot& slot);
    void ClearStatisticsForPeer(CTablePeer* table);
    // A copy of the table's counters; all zero when it has none.
    TTableStatistics GetStatistics(CTablePeer* table);

    VCM::CMutex& GetCacheMutex() { return m_oCacheMutex; }

    // Inspection: cache sets (committed included when it exists), and the leaves of one
    // generation of a table in a set (0 when absent).
    unsigned int GetCacheSetCount();
    unsigned int GetGenerationCount(CTransactionPeer* txn, CTablePeer* tableKey);

private:
    // Table key -> one generation.
    using TCacheSet = std::map<std::uintptr_t, std::unique_ptr<TCacheGeneration>>;

    void Save(CTransactionPeer* txn, CTablePeer* table, const unsigned int* keys, int depth,
              const TRecordBase* record, bool pending);
    void SaveInSet(TCacheSet& set, CTransactionPeer* txn, CTablePeer* table,
                   const unsigned int* keys, int depth, const TRecordBase* record, bool pending);
    TRecordBase* Lookup(CTransactionPeer* txn, CTablePeer* table, const unsigned int* keys,
                        int depth, TRecordBase* record, bool pendingOnly);
    bool DirtyCheck(CTransactionPeer* txn, CTablePeer* table, const unsigned int* keys, int depth,
                    TRecordBase* record);
    void Invalidate(TCacheSet* set, std::uintptr_t key, const unsigned int* keys, int depth);
    void Rollover(TCacheSet& set, CTransactionPeer* txn, CTablePeer* table);
    // A copy of record for a leaf of table: a spare assigned to, or a new one.
    TRecordBase* NewCopy(CTablePeer* table, const TRecordBase* record);
    // Removes the table's old generation from set; its record copies become spares.
    void DropGeneration(TCacheSet& set, CTablePeer* table);
    // An empty generation: a spare one, or a new one.
    std::unique_ptr<TCacheGeneration> NewGeneration();
    // Empties the generation and keeps it as a spare while there is room.
    void Recycle(std::unique_ptr<TCacheGeneration> generation);
    // Recycles every generation of the set and leaves it empty.
    void RecycleSet(TCacheSet& set);
    void FreeSpares(CTablePeer* table);
    void WriteGeneration(CTransactionPeer* txn, CTablePeer* table, std::uintptr_t key,
                         bool copyToCommitted);
    void FlushTable(CTransactionPeer* txn, CTablePeer* table, bool copyToCommitted);
    bool NeverAges(CTablePeer* table);
    // The table's counters, made on first use; m_oStatsMutex is held.
    TTableStatistics* StatisticsOf(CTablePeer* table);
    TCacheSet* FindSet(CTransactionPeer* txn);

    std::mutex m_oStatsMutex; // guards the next four; taken last, see the header comment
    std::map<CTablePeer*, std::unique_ptr<TTableStatistics>> m_mapStatistics; // per table peer
    CTablePeer* m_pLastStatsTable = nullptr;  // the table counted last
    TTableStatistics* m_pLastStats = nullptr; // its counters in m_mapStatistics; null: look up
    std::uint64_t m_nStatsRemovals = 0; // times counters were removed; a slot of another is stale
    VCM::CMutex m_oCacheMutex;          // recursive; guards everything below
    std::map<CTransactionPeer*, TCacheSet> m_mapCacheSets; // null key: the committed set
    std::set<CTablePeer*> m_setLoading; // tables in their initial full load; never aged
    // Owned record copies of a table's aged-out generations, for its next saves; freed when
    // the table's peer goes (RemoveAndUpdateCacheEntriesForPeer) or with the cache.
    std::map<CTablePeer*, std::vector<TRecordBase*>> m_mapSpares;
    // Emptied generations whose slots serve the next new ones, of any table; at most a few.
    std::vector<std::unique_ptr<TCacheGeneration>> m_aSpareGenerations;
    std::time_t m_tMaintenance;      // last rollover by maintenance; construction time first
    bool m_bCommittedCaching = true; // the committed set may be filled
};

} // namespace TARNIX::VDB
