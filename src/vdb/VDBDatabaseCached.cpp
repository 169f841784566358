/*
 * Keeps copies of table records in memory for each transaction, with the null transaction standing
 * for the committed state, and counts per-table statistics beside them. A set holds up to two
 * generations per table, filed under the table's pointer with the lowest bit clear for the current
 * one and set for the old one. Saves go to the current generation; a full one becomes the old one,
 * whose pending updates are written through a cursor before it is dropped, and a lookup that hits
 * the old one moves the record back. On commit, OnTxnCommit has to come before OnTxnCommitCleanup,
 * which discards the transaction's set. One mutex guards sets and spares, another the counters;
 * code needing both takes the cache mutex first.
 */
#include "vdb/VDBDatabaseCached.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

namespace
{

// Records a generation holds before the table rolls over.
constexpr unsigned int GENERATION_SIZE = 256;
// Record copies of aged-out generations kept per table for its next saves, at most.
constexpr size_t SPARE_RECORDS = GENERATION_SIZE;
// Emptied generations kept for new ones, at most.
constexpr size_t SPARE_GENERATIONS = 16;
// Seconds between two maintenance rollovers.
constexpr std::time_t MAINTENANCE_SECONDS = 301;

// The lowest bit is free for a tag because table objects lie at even addresses. Tagged and plain
// pointers give the same key: 0x1000 and 0x1001 both become 0x1000.
std::uintptr_t CurrentKey(const CTablePeer* table)
{
    return reinterpret_cast<std::uintptr_t>(table) & ~std::uintptr_t(1);
}

// For a table at 0x1000 this is 0x1001, so both generations of one table fit in the same set as
// separate entries.
std::uintptr_t OldKey(const CTablePeer* table)
{
    return CurrentKey(table) | 1;
}

// A key may carry the tag, so it has to pass through here before anything is called on the table.
CTablePeer* PeerOf(std::uintptr_t key)
{
    return reinterpret_cast<CTablePeer*>(key & ~std::uintptr_t(1));
}

// The marker is a shared constant and not an owned object: it must never be freed, copied from or
// written to the engine. Null occurs where a leaf has no record yet or has given it away.
bool IsCopy(const TRecordBase* record)
{
    return record != nullptr && record != DELETED_RECORD;
}

// Unused places stay zero and the depth goes last, so keys of different depth never collide: {5}
// becomes {5,0,0,1} and {5,0} becomes {5,0,0,2}. A depth of zero is not a valid key, since a zero
// there marks a free slot.
TCacheGeneration::TLeafKey LeafKey(const unsigned int* keys, int depth)
{
    TCacheGeneration::TLeafKey key = {};
    for (int i = 0; i < depth && i < 3; ++i)
        key[i] = keys[i];
    key[3] = static_cast<unsigned int>(depth);
    return key;
}

// The leaf of the keys, or null when the generation has none.
TIndexCacheEntry* FindLeaf(TCacheGeneration* generation, const TCacheGeneration::TLeafKey& key)
{
    return generation == nullptr ? nullptr : generation->Find(key);
}

// The entry still points at the freed record afterwards, so each caller has to overwrite, clear or
// destroy the entry next.
void FreeCopy(TRecordBase* record)
{
    if (IsCopy(record))
        record->Delete();
}

// Makes the leaf pending; it is listed first, so a pending leaf is never left unlisted.
void MarkPending(TCacheGeneration& generation, const TCacheGeneration::TLeafKey& key,
                 TIndexCacheEntry& leaf)
{
    // If push_back throws, neither flag has been set and the list is unchanged. A leaf already
    // listed is not added again, however often it is saved.
    if (!leaf.m_bListed)
    {
        generation.m_aPendingKeys.push_back(key);
        leaf.m_bListed = true;
    }
    leaf.m_bPending = true;
}

} // namespace

// ---- generation ---------------------------------------------------------------------------

TCacheGeneration::~TCacheGeneration()
{
    // Slots hold their copies as raw pointers and get copied around freely, so the generation
    // alone is responsible for freeing them.
    for (TSlot& slot : m_aSlots)
        if (slot.IsUsed())
            FreeCopy(slot.m_oLeaf.m_pRecord);
}

// The shift keeps just the top bits of the hash, as many as the table size needs: with 16 slots
// m_nShift is 60 and the result lies in 0 to 15. It has a meaning only after Grow has set up the
// slots.
inline size_t TCacheGeneration::Home(const TLeafKey& key) const
{
    // Keys are mostly small, dense numbers: the multiplications spread them over the top bits.
    std::uint64_t h = (std::uint64_t(key[0]) << 32 | key[1]) * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t(key[2]) << 32 | key[3]) * 0xC2B2AE3D27D4EB4Full;
    // Folds the high bits into the low ones, so that the next multiplication can carry their
    // influence to the top again.
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> m_nShift);
}

// Returns the slot holding the key, or the free slot where it would go. The loop ends because
// Emplace keeps at least a quarter of the slots free. The slot array must not be empty, or the
// mask would wrap to all ones.
inline size_t TCacheGeneration::Probe(const TLeafKey& key) const
{
    // Works as a modulus because the size is always a power of two.
    const size_t mask = m_aSlots.size() - 1;
    size_t i = Home(key);
    for (;; i = (i + 1) & mask)
    {
        const TLeafKey& at = m_aSlots[i].m_aKey;
        if (at[3] == 0 ||
            (at[0] == key[0] && at[1] == key[1] && at[2] == key[2] && at[3] == key[3]))
            return i;
    }
}

// The result points into the slot array, so it holds only until the next Emplace, Erase or Clear:
// growing replaces the array and erasing may shift another leaf into the slot.
TIndexCacheEntry* TCacheGeneration::Find(const TLeafKey& key)
{
    // Also covers a generation that has no slots yet, which Probe could not handle.
    if (m_nCount == 0)
        return nullptr;
    TSlot& slot = m_aSlots[Probe(key)];
    return slot.IsUsed() ? &slot.m_oLeaf : nullptr;
}

// Merely a hint that loads the home slot early, so a caller can do other work before it probes for
// the key.
void TCacheGeneration::Prefetch(const TLeafKey& key) const
{
    if (m_nCount != 0)
        __builtin_prefetch(&m_aSlots[Home(key)]);
}

// The new array is allocated before anything changes, so a failed allocation leaves the generation
// as it was. Record pointers are carried over as they are; no record is copied or freed.
void TCacheGeneration::Grow()
{
    const size_t size = m_aSlots.empty() ? 16 : m_aSlots.size() * 2;
    std::vector<TSlot> slots(size);
    std::swap(slots, m_aSlots);
    // Ends at 64 minus the base-2 logarithm of the size: for 16 slots the loop runs for 16, 8, 4
    // and 2, giving 60. It has to be set before the slots are placed again, because Probe depends
    // on it.
    m_nShift = 64;
    for (size_t n = size; n > 1; n >>= 1)
        --m_nShift;
    for (TSlot& slot : slots)
        if (slot.IsUsed())
            m_aSlots[Probe(slot.m_aKey)] = slot;
}

// Returns the leaf of the key, making a blank one if there is none. A blank leaf has no record, so
// the caller must give it one or erase it again.
TIndexCacheEntry* TCacheGeneration::Emplace(const TLeafKey& key, bool& added)
{
    // Grows when the new leaf would fill more than three quarters of the slots. With 16 slots the
    // 12th leaf still fits (48 > 48 is false) and the 13th grows the table (52 > 48). Without
    // slots, 4 > 0 makes the first leaf grow it.
    if ((m_nCount + 1) * 4 > m_aSlots.size() * 3)
    {
        // A key already present needs no room, so it must not make the table grow.
        if (TIndexCacheEntry* leaf = Find(key))
        {
            added = false;
            return leaf;
        }
        Grow();
    }
    TSlot& slot = m_aSlots[Probe(key)];
    added = !slot.IsUsed();
    if (added)
    {
        slot.m_aKey = key;
        slot.m_oLeaf = TIndexCacheEntry();
        ++m_nCount;
    }
    return &slot.m_oLeaf;
}

// Pending updates are discarded, not written. The slot array keeps its size, so a generation used
// again does not have to grow from the start.
void TCacheGeneration::Clear()
{
    for (TSlot& slot : m_aSlots)
    {
        if (slot.IsUsed())
        {
            FreeCopy(slot.m_oLeaf.m_pRecord);
            slot = TSlot();
        }
    }
    m_nCount = 0;
    m_aPendingKeys.clear();
}

// An unknown key is ignored. The key may stay in the pending list without a leaf, which
// WriteGeneration allows for.
void TCacheGeneration::Erase(const TLeafKey& key)
{
    if (m_nCount == 0)
        return;
    size_t hole = Probe(key);
    if (!m_aSlots[hole].IsUsed())
        return;
    FreeCopy(m_aSlots[hole].m_oLeaf.m_pRecord);
    // Linear probing without tombstones: each later slot of the run whose home does not lie
    // cyclically between the hole and itself moves into the hole, so no probe run breaks.
    const size_t mask = m_aSlots.size() - 1;
    for (size_t j = (hole + 1) & mask; m_aSlots[j].IsUsed(); j = (j + 1) & mask)
    {
        const size_t home = Home(m_aSlots[j].m_aKey);
        // Both sides are cyclic distances. With 16 slots, the hole at 14 and a leaf at 1: home 15
        // gives 2 >= 3, so it stays, since a probe from 15 would miss it at 14; home 14 gives 3 >=
        // 3, so it moves and its old slot becomes the hole.
        if (((j - home) & mask) >= ((j - hole) & mask))
        {
            m_aSlots[hole] = m_aSlots[j];
            hole = j;
        }
    }
    // The last slot moved from still holds a duplicate of its leaf, and the same record would be
    // freed twice if it were not blanked.
    m_aSlots[hole] = TSlot();
    --m_nCount;
}

// The clock starts at construction, so the first maintenance pass waits a full interval. Reserving
// up front means that Recycle never has to allocate when it keeps a generation.
CDatabaseAbstractCached::CDatabaseAbstractCached() : m_tMaintenance(std::time(nullptr))
{
    m_aSpareGenerations.reserve(SPARE_GENERATIONS);
}

// Erasing the sets runs the generations' destructors, which free the copies; the spares belong to
// no generation and are freed separately.
CDatabaseAbstractCached::~CDatabaseAbstractCached()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    {
        const std::lock_guard<std::mutex> stats(m_oStatsMutex);
        m_pLastStats = nullptr;
        m_mapStatistics.clear();
    }
    m_mapCacheSets.clear();
    // FreeSpares removes the table's whole row, so each pass shortens the map and the loop ends.
    while (!m_mapSpares.empty())
        FreeSpares(m_mapSpares.begin()->first);
}

// Null is a valid key here and finds the committed set. Unlike operator[], the search creates no
// set. The caller holds the cache mutex.
CDatabaseAbstractCached::TCacheSet* CDatabaseAbstractCached::FindSet(CTransactionPeer* txn)
{
    auto it = m_mapCacheSets.find(txn);
    return it == m_mapCacheSets.end() ? nullptr : &it->second;
}

// A table being loaded or fully loaded has to stay whole, because a miss on it would otherwise
// wrongly mean that the record does not exist. Its current generation may therefore grow well
// beyond GENERATION_SIZE.
bool CDatabaseAbstractCached::NeverAges(CTablePeer* table)
{
    return m_setLoading.count(table) != 0 || table->IsCacheFullyLoaded();
}

// ---- saving -------------------------------------------------------------------------------

void CDatabaseAbstractCached::Save(CTransactionPeer* txn, CTablePeer* table,
                                   const unsigned int* keys, int depth, const TRecordBase* record,
                                   bool pending)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // The caching switch is tested here and not in SaveInSet, so that commits and moves between
    // generations can still store into the committed set while it is off.
    if (record == nullptr || table == nullptr || (txn == nullptr && !m_bCommittedCaching))
        return;
    // The first save of a transaction creates its set.
    SaveInSet(m_mapCacheSets[txn], txn, table, keys, depth, record, pending);
}

// Stores a copy or the deletion marker in the current generation and takes the key out of the old
// one, so a key lives in at most one generation of a table. The caller holds the cache mutex and
// has checked for null.
void CDatabaseAbstractCached::SaveInSet(TCacheSet& set, CTransactionPeer* txn, CTablePeer* table,
                                        const unsigned int* keys, int depth,
                                        const TRecordBase* record, bool pending)
{
    // The committed set has no transaction to write through, so nothing in it may be pending.
    if (txn == nullptr)
        pending = false;
    std::unique_ptr<TCacheGeneration>& slot = set[CurrentKey(table)];
    if (!slot)
        slot = NewGeneration();
    TCacheGeneration* generation = slot.get();
    const TCacheGeneration::TLeafKey key = LeafKey(keys, depth);
    // A key new to the current generation leaves the old one (nothing here adds or removes
    // generations until then).
    auto old = set.find(OldKey(table));
    TCacheGeneration* aged = old == set.end() ? nullptr : old->second.get();
    // The old generation is probed only at the end, by Erase; its slot can be loaded while the
    // record is being copied.
    if (aged != nullptr)
        aged->Prefetch(key);
    // A marker has no values to write, so deletions are never pending.
    const bool keepPending = pending && record != DELETED_RECORD;
    bool added = false;
    TIndexCacheEntry& entry = *generation->Emplace(key, added);
    // A key already in the current generation cannot be in the old one, and the count did not
    // grow, so this branch needs neither the erase nor the rollover below.
    if (!added)
    {
        // Assigning into the existing copy saves an allocation. The other cases: a deletion frees
        // the copy and leaves the marker, and a record saved over the marker needs a new copy.
        if (IsCopy(entry.m_pRecord) && record != DELETED_RECORD)
            entry.m_pRecord->CopyFrom(record);
        else if (record == DELETED_RECORD)
            FreeCopy(entry.m_pRecord); // the marker replaces a copy or itself
        if (record == DELETED_RECORD)
            entry.m_pRecord = DELETED_RECORD;
        else if (entry.m_pRecord == DELETED_RECORD)
            entry.m_pRecord = NewCopy(table, record);
        // The latest save alone decides whether the leaf is pending. The key may remain listed
        // after the flag is cleared; writing back then passes over it.
        entry.m_bPending = false;
        if (keepPending)
            MarkPending(*generation, key, entry);
        return;
    }

    try
    {
        entry.m_pRecord = record == DELETED_RECORD ? DELETED_RECORD : NewCopy(table, record);
        if (keepPending)
            MarkPending(*generation, key, entry);
    }
    catch (...)
    {
        // No leaf without a record: the save did not happen.
        generation->Erase(key);
        throw;
    }
    // Done only once the new leaf is complete, so a failed save leaves the earlier value in the
    // old generation.
    if (aged != nullptr)
        aged->Erase(key); // frees a copy, never the marker
    // The 256th distinct key starts the rollover. The record just saved is not lost, since it
    // moves to the old generation with the rest.
    if (generation->Size() >= GENERATION_SIZE)
        Rollover(set, txn, table);
}

// The overloads for one, two and three keys only pack the keys and pass the matching depth to
// Save; the lookups, dirty checks and invalidations below follow the same pattern.
void CDatabaseAbstractCached::SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                               unsigned int k1, const TRecordBase* record,
                                               bool pending)
{
    const unsigned int keys[] = {k1};
    Save(txn, table, keys, 1, record, pending);
}

void CDatabaseAbstractCached::SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                               unsigned int k1, unsigned int k2,
                                               const TRecordBase* record, bool pending)
{
    const unsigned int keys[] = {k1, k2};
    Save(txn, table, keys, 2, record, pending);
}

void CDatabaseAbstractCached::SaveCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                               unsigned int k1, unsigned int k2, unsigned int k3,
                                               const TRecordBase* record, bool pending)
{
    const unsigned int keys[] = {k1, k2, k3};
    Save(txn, table, keys, 3, record, pending);
}

// Reads the cache without moving anything between generations. Besides tables that have to stay
// whole, it answers true for a key with a leaf in either generation, because a newly inserted
// record makes that leaf outdated; a deletion marker counts as a leaf too.
bool CDatabaseAbstractCached::KeepsInsertedRecord(CTransactionPeer* txn, CTablePeer* table,
                                                  const unsigned int* keys, int depth)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // The null test has to come first, since NeverAges calls into the table.
    if (table == nullptr || NeverAges(table))
        return true;
    TCacheSet* set = FindSet(txn);
    if (set == nullptr)
        return false;
    const TCacheGeneration::TLeafKey key = LeafKey(keys, depth);
    auto cur = set->find(CurrentKey(table));
    if (cur != set->end() && FindLeaf(cur->second.get(), key) != nullptr)
        return true;
    auto old = set->find(OldKey(table));
    return old != set->end() && FindLeaf(old->second.get(), key) != nullptr;
}

// ---- looking up ---------------------------------------------------------------------------

TRecordBase* CDatabaseAbstractCached::Lookup(CTransactionPeer* txn, CTablePeer* table,
                                             const unsigned int* keys, int depth,
                                             TRecordBase* record, bool pendingOnly)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // Null as a result means the cache knows nothing of the key. DELETED_RECORD means the record
    // is known to be deleted, so callers must compare with it before using the result as a record.
    if (record == nullptr || table == nullptr)
        return nullptr;
    if (TCacheSet* set = FindSet(txn))
    {
        // With pendingOnly set, a leaf without the flag counts as a miss, and so does a deletion
        // marker.
        auto usable = [pendingOnly](TIndexCacheEntry* e)
        { return e != nullptr && (!pendingOnly || e->m_bPending); };
        const TCacheGeneration::TLeafKey key = LeafKey(keys, depth);
        auto cur = set->find(CurrentKey(table));
        auto old = set->find(OldKey(table));
        TCacheGeneration* aged = old == set->end() ? nullptr : old->second.get();
        if (aged != nullptr)
            aged->Prefetch(key);
        TIndexCacheEntry* hit = cur == set->end() ? nullptr : FindLeaf(cur->second.get(), key);
        if (usable(hit))
        {
            if (hit->m_pRecord == DELETED_RECORD)
                return DELETED_RECORD;
            // Values are copied out, so the caller never holds a pointer into the cache that a
            // later save or rollover could free.
            record->CopyFrom(hit->m_pRecord);
            return record;
        }
        hit = FindLeaf(aged, key);
        if (usable(hit))
        {
            // Moved into the current generation; the caller's record carries the values
            // over, since the save frees the old entry (and may roll the table over again).
            const bool deleted = hit->m_pRecord == DELETED_RECORD;
            // Read before the save below, after which hit points at an erased leaf. Passing the
            // flag on keeps the update from being forgotten in the move.
            const bool pending = hit->m_bPending;
            if (!deleted)
                record->CopyFrom(hit->m_pRecord);
            SaveInSet(*set, txn, table, keys, depth, deleted ? DELETED_RECORD : record, pending);
            return deleted ? DELETED_RECORD : record;
        }
    }
    // A fully loaded table has its rows in the committed set, so a miss in the transaction's own
    // set is looked up there. A marker in the own set has already returned above and hides the
    // committed record. The call repeats at most once, as txn is then null; it locks the cache
    // mutex again, which therefore has to be recursive.
    if (txn != nullptr && !pendingOnly && table->IsCacheFullyLoaded())
        return Lookup(nullptr, table, keys, depth, record, false);
    return nullptr;
}

TRecordBase* CDatabaseAbstractCached::LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                                         unsigned int k1, TRecordBase* record,
                                                         bool pendingOnly)
{
    const unsigned int keys[] = {k1};
    return Lookup(txn, table, keys, 1, record, pendingOnly);
}

TRecordBase* CDatabaseAbstractCached::LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                                         unsigned int k1, unsigned int k2,
                                                         TRecordBase* record, bool pendingOnly)
{
    const unsigned int keys[] = {k1, k2};
    return Lookup(txn, table, keys, 2, record, pendingOnly);
}

TRecordBase* CDatabaseAbstractCached::LookupCachedRecord(CTransactionPeer* txn, CTablePeer* table,
                                                         unsigned int k1, unsigned int k2,
                                                         unsigned int k3, TRecordBase* record,
                                                         bool pendingOnly)
{
    const unsigned int keys[] = {k1, k2, k3};
    return Lookup(txn, table, keys, 3, record, pendingOnly);
}

// On true the caller's record holds the pending values; on false it has not been touched.
bool CDatabaseAbstractCached::DirtyCheck(CTransactionPeer* txn, CTablePeer* table,
                                         const unsigned int* keys, int depth, TRecordBase* record)
{
    // Pending entries carry record copies only, so a hit is always a copy.
    TRecordBase* hit = Lookup(txn, table, keys, depth, record, true);
    return IsCopy(hit);
}

bool CDatabaseAbstractCached::CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table,
                                                 unsigned int k1, TRecordBase* record)
{
    const unsigned int keys[] = {k1};
    return DirtyCheck(txn, table, keys, 1, record);
}

bool CDatabaseAbstractCached::CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table,
                                                 unsigned int k1, unsigned int k2,
                                                 TRecordBase* record)
{
    const unsigned int keys[] = {k1, k2};
    return DirtyCheck(txn, table, keys, 2, record);
}

bool CDatabaseAbstractCached::CheckForDirtyCache(CTransactionPeer* txn, CTablePeer* table,
                                                 unsigned int k1, unsigned int k2, unsigned int k3,
                                                 TRecordBase* record)
{
    const unsigned int keys[] = {k1, k2, k3};
    return DirtyCheck(txn, table, keys, 3, record);
}

// ---- invalidating -------------------------------------------------------------------------

void CDatabaseAbstractCached::Invalidate(TCacheSet* set, std::uintptr_t key,
                                         const unsigned int* keys, int depth)
{
    // Reaches just the one generation the key names; an update still pending in the leaf goes with
    // it. A depth below one would be the key of a free slot.
    if (set == nullptr || depth < 1)
        return;
    auto generation = set->find(key);
    if (generation == set->end())
        return;
    // Erasing frees a copy, never the marker.
    generation->second->Erase(LeafKey(keys, depth));
}

// The table pointer is used as given: a plain one reaches the current generation, one with the
// lowest bit set the old one. Clearing a record from both takes two calls.
void CDatabaseAbstractCached::InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey,
                                                   unsigned int k1)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    const unsigned int keys[] = {k1};
    Invalidate(FindSet(txn), reinterpret_cast<std::uintptr_t>(tableKey), keys, 1);
}

void CDatabaseAbstractCached::InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey,
                                                   unsigned int k1, unsigned int k2)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    const unsigned int keys[] = {k1, k2};
    Invalidate(FindSet(txn), reinterpret_cast<std::uintptr_t>(tableKey), keys, 2);
}

void CDatabaseAbstractCached::InvalidateCacheEntry(CTransactionPeer* txn, CTablePeer* tableKey,
                                                   unsigned int k1, unsigned int k2,
                                                   unsigned int k3)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    const unsigned int keys[] = {k1, k2, k3};
    Invalidate(FindSet(txn), reinterpret_cast<std::uintptr_t>(tableKey), keys, 3);
}

// ---- writing pending updates --------------------------------------------------------------

void CDatabaseAbstractCached::WriteGeneration(CTransactionPeer* txn, CTablePeer* table,
                                              std::uintptr_t key, bool copyToCommitted)
{
    // Has two modes: without copyToCommitted it writes the pending leaves only, with it it also
    // brings the committed set up to date from every leaf. The caller holds the cache mutex. The
    // committed set itself is never written, having no transaction.
    TCacheSet* set = FindSet(txn);
    if (txn == nullptr || set == nullptr || table == nullptr)
        return;
    auto found = set->find(key);
    if (found == set->end())
        return;
    TCacheGeneration* generation = found->second.get();
    // Opened at the first real write and shared by the rest, so a flush with nothing to write
    // opens no cursor.
    std::unique_ptr<CIteratorPeer> cursor;
    auto writeBack = [&](TIndexCacheEntry* entry)
    {
        // A null entry comes from a listed key whose leaf has since been erased.
        if (entry == nullptr || !IsCopy(entry->m_pRecord) || !entry->m_bPending)
            return;
        if (!cursor)
            cursor.reset(table->CreateIteratorPeer(0, txn->GetTxn()));
        // The flag (and the leaf's key in the pending list) stays until the engine took the
        // update, so a failed write leaves the entry pending and safe to free or to write again.
        cursor->DB_Update(entry->m_pRecord, false, true);
        entry->m_bPending = false;
    };
    std::vector<TCacheGeneration::TLeafKey>& pendingKeys = generation->m_aPendingKeys;
    if (!copyToCommitted)
    {
        // Only the leaves made pending need the engine; a lookup flushes before every query,
        // so walking the whole generation here would cost a walk of it per query. They are
        // written in key order; a key listed twice (its leaf went and came back) is written
        // once. A failed write leaves its key and the later ones listed.
        if (pendingKeys.size() > 1)
        {
            // Duplicates must be neighbours for unique to find them: 3, 1, 3 is sorted to 1, 3, 3
            // and shortened to 1, 3.
            std::sort(pendingKeys.begin(), pendingKeys.end(), TCacheGeneration::TLeafKeyLess());
            pendingKeys.erase(std::unique(pendingKeys.begin(), pendingKeys.end()),
                              pendingKeys.end());
        }
        // Counts the keys that are done, which tells the handler below how much of the list to
        // remove.
        size_t written = 0;
        try
        {
            for (; written < pendingKeys.size(); ++written)
            {
                TIndexCacheEntry* entry = FindLeaf(generation, pendingKeys[written]);
                writeBack(entry);
                // Cleared only after the write succeeded, so the flag agrees with the list if a
                // later key throws.
                if (entry != nullptr)
                    entry->m_bListed = false;
            }
        }
        catch (...)
        {
            // If the third of five keys fails, written is 2: two keys go, and the failed one stays
            // at the front with the two behind it.
            pendingKeys.erase(pendingKeys.begin(),
                              pendingKeys.begin() + static_cast<std::ptrdiff_t>(written));
            throw;
        }
        pendingKeys.clear();
        return;
    }

    // Every leaf in key order; the committed set is another set, so its saves leave this
    // generation as it is.
    std::vector<std::pair<const TCacheGeneration::TLeafKey*, TIndexCacheEntry*>> leaves;
    // The collected pointers refer to the generation's slots and stay good, because nothing is
    // added to or erased from it during the loop.
    leaves.reserve(generation->Size());
    generation->ForEach([&](const TCacheGeneration::TLeafKey& leafKey, TIndexCacheEntry& entry)
                        { leaves.emplace_back(&leafKey, &entry); });
    std::sort(leaves.begin(), leaves.end(),
              [](const auto& a, const auto& b)
              { return TCacheGeneration::TLeafKeyLess()(*a.first, *b.first); });
    TCacheSet& committed = m_mapCacheSets[nullptr];
    for (auto& leaf : leaves)
    {
        TIndexCacheEntry* entry = leaf.second;
        const unsigned int* keys = leaf.first->data();
        const int depth = static_cast<int>((*leaf.first)[3]);
        // Written before it is copied, so the committed set never receives a value from here that
        // the engine refused.
        writeBack(entry);
        entry->m_bListed = false;
        if (entry->m_pRecord == DELETED_RECORD)
        {
            // The committed set records a deletion by having no leaf. Both generations are cleared
            // because the record may be in either.
            Invalidate(&committed, CurrentKey(table), keys, depth);
            Invalidate(&committed, OldKey(table), keys, depth);
        }
        else
        {
            // A fully loaded table must stay whole, so the copy ignores the caching switch.
            SaveInSet(committed, nullptr, table, keys, depth, entry->m_pRecord, false);
        }
    }
    // Every leaf had its listed flag cleared in the loop, so the list has to be empty as well.
    pendingKeys.clear();
}

// A key has its leaf in only one of the two generations, so neither pass can overwrite a newer
// value with an older one.
void CDatabaseAbstractCached::FlushTable(CTransactionPeer* txn, CTablePeer* table,
                                         bool copyToCommitted)
{
    WriteGeneration(txn, table, OldKey(table), copyToCommitted);
    WriteGeneration(txn, table, CurrentKey(table), copyToCommitted);
}

void CDatabaseAbstractCached::FlushCachedUpdates(CTransactionPeer* txn, CTablePeer* tableKey,
                                                 bool copyToCommitted)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    if (tableKey == nullptr)
        return;
    // A tagged pointer asks for the old generation alone, a plain one for both.
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(tableKey);
    if (key & 1)
        WriteGeneration(txn, PeerOf(key), key, copyToCommitted);
    else
        FlushTable(txn, tableKey, copyToCommitted);
}

// ---- rollover -----------------------------------------------------------------------------

void CDatabaseAbstractCached::Rollover(TCacheSet& set, CTransactionPeer* txn, CTablePeer* table)
{
    // A record nobody touches survives one rollover and goes with the second. After 256 distinct
    // saves the first generation becomes the old one; another 256 distinct keys push it out.
    auto old = set.find(OldKey(table));
    if (old != set.end())
    {
        // An exception here leaves before the drop, so updates that were not written remain
        // cached.
        if (txn != nullptr)
            WriteGeneration(txn, table, OldKey(table), false);
        DropGeneration(set, table);
    }
    if (NeverAges(table))
        return;
    auto cur = set.find(CurrentKey(table));
    if (cur == set.end())
        return;
    // Taken out before the erase, which would otherwise destroy it. The table then has no current
    // generation until its next save makes one.
    std::unique_ptr<TCacheGeneration> generation = std::move(cur->second);
    set.erase(cur);
    set[OldKey(table)] = std::move(generation);
}

// Prefers a record left over from a dropped generation to a fresh clone. If CopyFrom throws, the
// spare is still listed and still owned there.
TRecordBase* CDatabaseAbstractCached::NewCopy(CTablePeer* table, const TRecordBase* record)
{
    auto spares = m_mapSpares.find(table);
    if (spares == m_mapSpares.end() || spares->second.empty())
        return record->Clone();
    // Assigned into, a copy keeps the storage it had; it leaves the spares only once whole.
    TRecordBase* copy = spares->second.back();
    copy->CopyFrom(record);
    spares->second.pop_back();
    // The spares were last touched a generation ago: the next one is fetched while the
    // caller works on, not when the table's next save needs it.
    if (!spares->second.empty())
    {
        // Touches three addresses 64 bytes apart. A prefetch does not fault, so it does not matter
        // when a record is shorter than that.
        const char* next = reinterpret_cast<const char*>(spares->second.back());
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
        __builtin_prefetch(next + 128);
    }
    return copy;
}

// Writes nothing, so pending updates must have been flushed before. Its copies become spares for
// the same table, whose records are the ones CopyFrom can fill.
void CDatabaseAbstractCached::DropGeneration(TCacheSet& set, CTablePeer* table)
{
    auto found = set.find(OldKey(table));
    if (found == set.end())
        return;
    std::unique_ptr<TCacheGeneration> generation = std::move(found->second);
    set.erase(found);
    std::vector<TRecordBase*>& spares = m_mapSpares[table];
    // With the room reserved, push_back cannot throw between listing a record and clearing its
    // leaf.
    spares.reserve(SPARE_RECORDS);
    generation->ForEach(
        [&spares](const TCacheGeneration::TLeafKey&, TIndexCacheEntry& leaf)
        {
            if (spares.size() < SPARE_RECORDS && IsCopy(leaf.m_pRecord))
            {
                spares.push_back(leaf.m_pRecord);
                // The spares own the record now; without this, Clear would free it as well. Copies
                // beyond the limit keep their pointer and are freed by Clear.
                leaf.m_pRecord = nullptr;
            }
        });
    Recycle(std::move(generation));
}

// Spares were cleared when they were put away, so one can be used at once and still has its slot
// array.
std::unique_ptr<TCacheGeneration> CDatabaseAbstractCached::NewGeneration()
{
    if (m_aSpareGenerations.empty())
        return std::make_unique<TCacheGeneration>();
    std::unique_ptr<TCacheGeneration> generation = std::move(m_aSpareGenerations.back());
    m_aSpareGenerations.pop_back();
    return generation;
}

void CDatabaseAbstractCached::Recycle(std::unique_ptr<TCacheGeneration> generation)
{
    if (!generation)
        return;
    // Clearing frees the remaining copies even if the generation is not kept; with the spare list
    // full, it is destroyed on return.
    generation->Clear();
    if (m_aSpareGenerations.size() < SPARE_GENERATIONS)
        m_aSpareGenerations.push_back(std::move(generation));
}

// Discards pending updates. The set has to be emptied afterwards, since its entries are left
// holding null generations.
void CDatabaseAbstractCached::RecycleSet(TCacheSet& set)
{
    for (auto& generation : set)
        Recycle(std::move(generation.second));
    set.clear();
}

void CDatabaseAbstractCached::FreeSpares(CTablePeer* table)
{
    auto spares = m_mapSpares.find(table);
    if (spares == m_mapSpares.end())
        return;
    for (TRecordBase* record : spares->second)
        record->Delete();
    m_mapSpares.erase(spares);
}

// The tag is removed from the pointer, so naming either generation rolls over the whole table.
void CDatabaseAbstractCached::RolloverCache(CTransactionPeer* txn, CTablePeer* table)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    if (TCacheSet* set = FindSet(txn); set != nullptr && table != nullptr)
        Rollover(*set, txn, PeerOf(reinterpret_cast<std::uintptr_t>(table)));
}

void CDatabaseAbstractCached::RolloverCache()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // Transactions and table keys are both collected before any rollover, because Rollover inserts
    // into and erases from the set that would otherwise be iterated.
    std::vector<CTransactionPeer*> txns;
    for (auto& set : m_mapCacheSets)
        txns.push_back(set.first);
    for (CTransactionPeer* txn : txns)
    {
        TCacheSet* set = FindSet(txn);
        if (set == nullptr)
            continue;
        // Every table with either generation: one left with only its old generation must age
        // out too, or a maintenance pass followed by the caching switch would keep it.
        std::set<std::uintptr_t> keys;
        // Both keys of a table fold into one. Rolling a table over twice in a single pass would
        // drop records that had only just become old.
        for (auto& generation : *set)
            keys.insert(CurrentKey(PeerOf(generation.first)));
        for (std::uintptr_t key : keys)
            if ((set = FindSet(txn)) != nullptr)
                Rollover(*set, txn, PeerOf(key));
    }
}

// ---- whole sets ---------------------------------------------------------------------------

void CDatabaseAbstractCached::RemoveCacheEntriesForPeer(CTransactionPeer* txn, CTablePeer* table)
{
    // Affects the set of this transaction only, and its pending updates are dropped without being
    // written.
    VCM::CAutoMutex lock(m_oCacheMutex);
    if (TCacheSet* set = FindSet(txn))
    {
        set->erase(CurrentKey(table));
        set->erase(OldKey(table));
    }
    // The table may be going (a deleted table is not closed): nothing of it stays for a
    // later peer at the same address.
    FreeSpares(table);
}

void CDatabaseAbstractCached::RemoveAndUpdateCacheEntriesForPeer(CTablePeer* table)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // One failing transaction must not keep the others from being flushed or the entries from
    // being removed, so the first error is held back and rethrown at the very end.
    std::exception_ptr firstError;
    for (auto& set : m_mapCacheSets)
    {
        if (set.first != nullptr)
        {
            try
            {
                // Passing false matters for the loop too: copying could add the committed set to
                // the map while it is being iterated.
                FlushTable(set.first, table, false);
            }
            catch (...)
            {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
    }
    // The peer is going away: entries under its pointer must not outlive it, or a later peer
    // at the same address would inherit them.
    for (auto& set : m_mapCacheSets)
    {
        set.second.erase(CurrentKey(table));
        set.second.erase(OldKey(table));
    }
    FreeSpares(table);
    if (firstError)
        std::rethrow_exception(firstError);
}

// The updates go through the transaction's own engine handle, so this has to run while that
// transaction is still open.
void CDatabaseAbstractCached::OnTxnCommit(CTransactionPeer* txn)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    TCacheSet* set = FindSet(txn);
    if (txn == nullptr || set == nullptr)
        return;
    // Collapses the two generations to one key, so each table is flushed once.
    std::set<std::uintptr_t> tables;
    for (auto& generation : *set)
        tables.insert(CurrentKey(PeerOf(generation.first)));
    for (std::uintptr_t key : tables)
    {
        CTablePeer* table = PeerOf(key);
        // Only fully loaded tables are carried over to the committed set; for others a miss there
        // is harmless, and OnTxnCommitCleanup drops what it holds of them.
        FlushTable(txn, table, table->IsCacheFullyLoaded());
    }
}

void CDatabaseAbstractCached::OnTxnCommitCleanup(CTransactionPeer* txn)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    TCacheSet* set = FindSet(txn);
    if (txn == nullptr || set == nullptr)
        return;
    if (TCacheSet* committed = FindSet(nullptr))
    {
        // The committed copies of any table this transaction cached may be outdated now. They are
        // dropped whole, even if the transaction only read from the table, and fill again with
        // later saves. Fully loaded tables stay, as OnTxnCommit has updated them.
        for (auto& generation : *set)
        {
            CTablePeer* table = PeerOf(generation.first);
            if (!table->IsCacheFullyLoaded())
            {
                committed->erase(CurrentKey(table));
                committed->erase(OldKey(table));
            }
        }
    }
    // Emptied before the erase, so the generations are kept for later transactions instead of
    // being destroyed.
    RecycleSet(*set);
    m_mapCacheSets.erase(txn);
}

void CDatabaseAbstractCached::OnTxnAbort(CTransactionPeer* txn)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    if (txn == nullptr)
        return;
    // The pending updates of the transaction are freed here unwritten, while the committed set is
    // left alone.
    if (TCacheSet* set = FindSet(txn))
        RecycleSet(*set);
    m_mapCacheSets.erase(txn);
}

void CDatabaseAbstractCached::EnableCaching()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    m_bCommittedCaching = true;
}

void CDatabaseAbstractCached::DisableCaching()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    m_bCommittedCaching = false;
    // The first rollover turns each current generation into the old one and the second drops it,
    // writing pending updates of open transactions on the way. Tables that never age keep their
    // current generation.
    RolloverCache();
    RolloverCache();
}

bool CDatabaseAbstractCached::IsCommittedCachingEnabled()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    return m_bCommittedCaching;
}

void CDatabaseAbstractCached::ClearCache()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // Drops the committed set only; the sets of open transactions and their pending updates
    // remain.
    m_mapCacheSets.erase(nullptr);
}

// Keeps rollovers from ageing out rows while a table is still being filled. The calls do not nest:
// one EndCacheLoad undoes any number of begins.
void CDatabaseAbstractCached::BeginCacheLoad(CTablePeer* table)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    m_setLoading.insert(table);
}

void CDatabaseAbstractCached::EndCacheLoad(CTablePeer* table)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // From here on only IsCacheFullyLoaded can keep the table from ageing.
    m_setLoading.erase(table);
}

unsigned int CDatabaseAbstractCached::GetCacheSetCount()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // Includes the committed set when there is one.
    return static_cast<unsigned int>(m_mapCacheSets.size());
}

unsigned int CDatabaseAbstractCached::GetGenerationCount(CTransactionPeer* txn,
                                                         CTablePeer* tableKey)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    TCacheSet* set = FindSet(txn);
    if (set == nullptr)
        return 0;
    // Counts a single generation: the current one for a plain pointer, the old one for a tagged
    // pointer.
    auto it = set->find(reinterpret_cast<std::uintptr_t>(tableKey));
    return it == set->end() ? 0 : static_cast<unsigned int>(it->second->Size());
}

// ---- maintenance and statistics -----------------------------------------------------------

void CDatabaseAbstractCached::DoMaintenance()
{
    DoMaintenanceAt(std::time(nullptr));
}

void CDatabaseAbstractCached::DoMaintenanceAt(std::time_t now)
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    // With the last pass at 1000, a call at 1300 does nothing and one at 1301 rolls over.
    if (now - m_tMaintenance < MAINTENANCE_SECONDS)
        return;
    RolloverCache();
    // Set after the rollover, so a pass that throws is tried again at the next call.
    m_tMaintenance = now;
}

std::time_t CDatabaseAbstractCached::GetMaintenanceTime()
{
    VCM::CAutoMutex lock(m_oCacheMutex);
    return m_tMaintenance;
}

// Returns the counters of the table, creating them at zero cost to later calls by remembering the
// last row. The caller holds the statistics mutex. The counters live behind a unique_ptr, so their
// address does not change when the map does.
TTableStatistics* CDatabaseAbstractCached::StatisticsOf(CTablePeer* table)
{
    // A cursor counts several things per call, all for its own table.
    if (m_pLastStats == nullptr || m_pLastStatsTable != table)
    {
        std::unique_ptr<TTableStatistics>& slot = m_mapStatistics[table];
        if (!slot)
            slot = std::make_unique<TTableStatistics>();
        m_pLastStatsTable = table;
        m_pLastStats = slot.get();
    }
    return m_pLastStats;
}

namespace
{

// Times are added as given, so a zero adds nothing. For the other counters zero stands for a
// single event: 0 adds 1, while 5 adds 5.
void AddCount(TTableStatistics& stats, TStatisticsUpdate update, unsigned int value)
{
    switch (update)
    {
    case STATS_GET_EQUAL_TIME:
    case STATS_SCAN_TIME:
    case STATS_FILTER_TIME:
    case STATS_INSERT_TIME:
    case STATS_UPDATE_TIME:
    case STATS_DELETE_TIME:
        stats.m_anCounters[update] += value;
        break;
    default:
        stats.m_anCounters[update] += value ? value : 1;
        break;
    }
}

} // namespace

void CDatabaseAbstractCached::UpdateStatistics(CTablePeer* table, TStatisticsUpdate update,
                                               unsigned int value)
{
    // The value is used as an array index further down, so anything outside the counters is
    // ignored.
    if (update >= STATS_COUNTER_COUNT)
        return;
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    AddCount(*StatisticsOf(table), update, value);
}

void CDatabaseAbstractCached::UpdateStatistics(CTablePeer* table, const TStatisticsCount* counts,
                                               size_t count)
{
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    TTableStatistics* stats = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        if (counts[i].m_eUpdate >= STATS_COUNTER_COUNT)
            continue;
        // Looked up at the first valid count, so a batch without one creates no row for the table.
        if (stats == nullptr)
            stats = StatisticsOf(table);
        AddCount(*stats, counts[i].m_eUpdate, counts[i].m_nValue);
    }
}

void CDatabaseAbstractCached::UpdateStatistics(CTablePeer* table, const TStatisticsCount* counts,
                                               size_t count, TStatisticsSlot& slot)
{
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    // The slot saves the map search between calls. Any clearing raises m_nStatsRemovals, so a slot
    // filled at 3 no longer matches at 4 and is fetched again before its pointer is used. The
    // table is not compared, so a slot must serve one table only.
    if (slot.m_pCounters == nullptr || slot.m_nRemovals != m_nStatsRemovals)
    {
        slot.m_pCounters = StatisticsOf(table);
        slot.m_nRemovals = m_nStatsRemovals;
    }
    for (size_t i = 0; i < count; ++i)
        if (counts[i].m_eUpdate < STATS_COUNTER_COUNT)
            AddCount(*slot.m_pCounters, counts[i].m_eUpdate, counts[i].m_nValue);
}

void CDatabaseAbstractCached::ClearStatisticsForPeer(CTablePeer* table)
{
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    // Makes every caller's slot fetch its pointer again, including those of other tables; that
    // costs each one a single search.
    ++m_nStatsRemovals;
    m_mapStatistics.erase(table);
    // StatisticsOf would otherwise hand out the row that was just erased.
    if (m_pLastStatsTable == table)
        m_pLastStats = nullptr;
}

TTableStatistics CDatabaseAbstractCached::GetStatistics(CTablePeer* table)
{
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    auto it = m_mapStatistics.find(table);
    // Returned by value, so the result stays usable after the lock is gone. A table without
    // counters gets a default object and no new row.
    return it == m_mapStatistics.end() ? TTableStatistics() : *it->second;
}

void CDatabaseAbstractCached::ClearStatistics()
{
    const std::lock_guard<std::mutex> lock(m_oStatsMutex);
    ++m_nStatsRemovals;
    m_pLastStats = nullptr;
    m_mapStatistics.clear();
}

void CDatabaseAbstractCached::WriteStatistics(const wchar_t* path)
{
    // Needed for the number of sets printed below, and taken before the statistics mutex as in the
    // destructor.
    VCM::CAutoMutex lock(m_oCacheMutex);
    const wxString fileName(path != nullptr ? path : L"");
    // Replaces an existing file. If it cannot be opened, the call returns without a report.
    std::FILE* file = std::fopen(static_cast<const char*>(fileName.fn_str()), "w");
    if (file == nullptr)
        return;
    static const char DASHES[] = "----------------------------------------------------------\n";
    const wxString dbPath = GetPath();
    // The counters and the names of their tables, taken at once; a peer that closes clears
    // its counters under the same mutex, so every name is read from a live peer.
    std::vector<std::pair<wxString, TTableStatistics>> rows;
    {
        // Held only while the rows are copied, so counting elsewhere does not wait for the file to
        // be written.
        const std::lock_guard<std::mutex> stats(m_oStatsMutex);
        for (auto& row : m_mapStatistics)
            rows.emplace_back(row.first->GetName(), *row.second);
    }
    std::fputs(DASHES, file);
    // The client number is the number of cache sets, in which the committed set counts as one.
    std::fprintf(file, "Database: %s (clients: %d)\n", dbPath.utf8_str().data(),
                 static_cast<int>(m_mapCacheSets.size()));
    std::fputs(DASHES, file);
    std::fputs("Table                       : GetEqual: [cache] :  [rows] :  [time] :  [prep] :"
               "   Scans :  [time] :  [rows] :  [prep] : Filters :  [time] :  [rows] :  [prep] :"
               " Insert  :  [time] :  [prep] : Update  : [cache] :  [time] :  [prep] : Deletes :"
               "  [time] :  [prep]\n",
               file);
    // The GetEqual rows counter is printed before its time.
    static const int COLUMNS[STATS_COUNTER_COUNT] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11,
                                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    for (auto& [table, counters] : rows)
    {
        wxString name = table;
        // Cuts off as many characters as the database path has, then keeps 25 at most: with the
        // path "/db/", "/db/users" becomes "users". Only the lengths are compared, and a name no
        // longer than the path is printed whole.
        if (name.length() > dbPath.length())
            name = name.Mid(dbPath.length(), 25);
        std::fprintf(file, "%27s", name.utf8_str().data());
        for (int column : COLUMNS)
            std::fprintf(file, " : %7u", counters.m_anCounters[column]);
        std::fputs("\n", file);
    }
    std::fputs(DASHES, file);
    std::fclose(file);
}

} // namespace TARNIX::VDB
