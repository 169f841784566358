#pragma once

// Page cache and page locks of one native database.
//
// A data-file page can live in two versions at once: the committed version every reader sees,
// and a private version changed by the one transaction that holds the page's write lock.
// Readers never wait; writers exclude each other per page and wait a bounded time (60000 ms
// unless configured otherwise) for a page another transaction holds. A wait that would close a
// cycle of two transactions fails at once. Unreferenced private pages are written to the log's
// page-image file when their entry must be reused and read back when needed.
//
// Page buffers come from one process-wide pool (CCacheAllocator) shared by all caches.
//
// Reading a page from disk checks its header and checksum (layout in TDBPage.h):
//   1. bytes used (u16 at offset 18) lies within 20..4096; a page whose flags (u16 at 16) carry
//      the bit-set flag 0x0008 counts as using all 4096 bytes;
//   2. the checksum (u32 at offset 0) equals the adler32 of bytes 4 .. used - 1, or the adler32
//      of bytes 4 .. 4095.
// Rule 1 failing raises 1009, rule 2 failing 1010; threads waiting for the same read get 1073.

#include "vcm/VCMArray.h"
#include "vcm/VCMList.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TARNIX::TDB
{

class CTable;
class CDataCache;
class CPageWaitEvent;

// What the cache needs of a transaction; the engine's transaction class implements it.
class ICacheTransaction
{
public:
    // The transaction's number (0 once it has ended).
    virtual unsigned int GetTxnNumber() const = 0;
    // The transaction this one currently waits for, or null.
    virtual ICacheTransaction* GetWaitingFor() const = 0;
    virtual void SetWaitingFor(ICacheTransaction* other) = 0;
    // True while the transaction commits or aborts (its states 1 to 4).
    virtual bool IsEnding() const = 0;
    // Called when the transaction first takes a page's write lock; takes the transaction's own
    // hold through CDataCache::LockPageForWrite(page).
    virtual void AddModifiedPage(unsigned int page) = 0;
    // Called when the cache gives up an unchanged private page of the transaction.
    virtual void RemovePage(unsigned int page) = 0;

protected:
    ~ICacheTransaction() = default;
};

// What the cache needs of a cursor: the transaction it works for and the table it names in
// errors.
class ICacheCursor
{
public:
    virtual ICacheTransaction* GetCacheTransaction() const = 0;
    virtual const CTable* GetCacheTable() const = 0;

protected:
    ~ICacheCursor() = default;
};

// What the cache needs of its database: raw page reads, the data file's name for errors, and
// the log's page-image file.
class ICacheDatabase
{
public:
    // Reads the 4096 bytes of a page from the data file; returns the count read.
    virtual long ReadPage(unsigned int page, unsigned char* buffer) = 0;
    virtual const VCM::CString& GetDataFileName() const = 0;
    // Stores a private page image; assigns a position when `location` is 0.
    virtual void SwapOutPage(unsigned long long& location, unsigned int txn, unsigned int page,
                             const unsigned char* data) = 0;
    // Reads a private page image back from `location`.
    virtual void SwapInPage(unsigned long long location, unsigned char* buffer) = 0;

protected:
    ~ICacheDatabase() = default;
};

constexpr unsigned int PAGE_SIZE = 4096;

// Which cache list an entry is on.
enum TCacheList : unsigned char
{
    eListNone = 0,
    eListClean = 1,
    eListDirty = 2,
    eListFree = 3,
};

// Entry starts of an index or leaf page, for binary searches over its keys (kept by CPage).
// Held in memory only; the page's stored form is unchanged. m_starts holds the offset of each
// entry in order, then the end of the last one.
struct TEntryOffsets
{
    unsigned int Count() const { return static_cast<unsigned int>(m_starts.size()) - 1; }

    std::vector<unsigned short> m_starts;
    unsigned short m_nBytesUsed = 0; // bytes used of the page they describe
    bool m_bLeaf = false;            // leaf entries (from byte 20), else index keys (from 24)
};

// One cache entry: a page image with the cache's marks.
struct TCacheItem : public VCM::CLinkedListItem<TCacheItem>
{
    TCacheItem() = default;
    ~TCacheItem() { delete m_pOffsets; }
    TCacheItem(const TCacheItem&) = delete;
    TCacheItem& operator=(const TCacheItem&) = delete;
    // Whoever changes the entries of m_data other than through a page handle's edits calls
    // this (a page handle's edits call it themselves). It also counts the change for the
    // cursors that stand on the page.
    void DropOffsets()
    {
        m_nOffsetsState.store(eOffsetsNone, std::memory_order_release);
        Supersede();
    }
    // Tells the cursors standing on this entry that their byte positions may no longer name
    // their entries: the page changed, or a newer version of it replaced this one.
    void Supersede() { m_nChanges.fetch_add(1, std::memory_order_relaxed); }
    unsigned int GetChanges() const { return m_nChanges.load(std::memory_order_relaxed); }
    enum TOffsetsState : unsigned char
    {
        eOffsetsNone = 0,     // m_pOffsets says nothing about m_data
        eOffsetsBuilding = 1, // one reader fills it; the others walk the page
        eOffsetsValid = 2,    // m_pOffsets describes m_data as it stands
    };

    unsigned char m_data[PAGE_SIZE] = {}; // the page image
    CDataCache* m_pCache = nullptr;       // cache the pool handed the entry to; null outside
    unsigned int m_nPage = 0;             // page number; 0 when the entry holds no page
    unsigned int m_nUseStamp = 0;         // pool operation count at last reuse; 0 = never
    unsigned short m_nRefs = 0;           // holders: page handles and the cache's own calls
    bool m_bNewPage = false;        // created for a page not to be read; writing it grows the file
    bool m_bDirty = false;          // data differs from the disk (or from the stored image)
    bool m_bReading = false;        // data is being read from disk by some thread
    bool m_bOutsidePool = false;    // allocated by the cache itself; deleted when released
    bool m_bPrivate = false;        // private version of a write-locked page (in the private map)
    bool m_bOrphan = false;         // replaced in the committed map while still referenced
    bool m_bReadFailed = false;     // reading the page from disk failed
    TCacheList m_eList = eListNone; // the one list the entry is linked into, if any
    // Readers of a committed page share the entry, so the offsets are built by one of them
    // at a time; nobody changes a committed entry while it is referenced.
    std::atomic<unsigned char> m_nOffsetsState{eOffsetsNone};
    TEntryOffsets* m_pOffsets = nullptr; // owned; made on the first search
    // Edits of m_data and replacements by a newer version, counted from the entry's creation;
    // only ever grows. A cursor notes it with its position and finds its place again by key
    // when it has moved.
    std::atomic<unsigned int> m_nChanges{0};
};

// One page's lock state.
struct TLockItem
{
    ICacheTransaction* m_pOwner = nullptr;  // transaction holding the write lock; null when none
    ICacheCursor* m_pOwnerCursor = nullptr; // cursor that took it; cleared when count drops to 1
    unsigned int m_nWriteCount = 0;         // holds of the write lock (1 = the transaction's own)
    unsigned int m_nReadCount = 0;          // read pins
    unsigned long long m_nSwapLocation = 0; // private version's place in the page-image file
    CPageWaitEvent* m_pLockEvent = nullptr; // waited on for the write lock; set while waiters
    unsigned int m_nLockWaiters = 0;        // threads waiting for the write lock
    CPageWaitEvent* m_pReadEvent = nullptr; // waited on for a read to finish; set while waiters
    unsigned int m_nReadWaiters = 0;        // threads waiting for a read
    bool m_bSwappable = true;               // the private version may go to the page-image file
};

class CDataCache
{
public:
    CDataCache();
    ~CDataCache();
    CDataCache(const CDataCache&) = delete;
    CDataCache& operator=(const CDataCache&) = delete;

    // Binds the cache to its database. `pages` bounds the entries the cache takes from the
    // pool (0: the default of 256); beyond it unreferenced entries are reused or private pages
    // swapped out before the cache grows.
    bool Initialise(ICacheDatabase* db, unsigned long pages);
    ICacheDatabase* GetDatabase() const { return m_pDatabase; }

    // Returns the entry holding the page with one reference taken; the caller locked it first.
    TCacheItem* FindPage(unsigned int page, ICacheTransaction* txn, bool forWrite, bool newPage);

    void LockPageForRead(unsigned int page);
    void LockPageForWrite(ICacheCursor* cursor, unsigned int page);
    void LockPageForWrite(unsigned int page);
    void UnlockPageForRead(unsigned int page);
    void UnlockPageForWrite(unsigned int page);
    void UnlockPageForTxn(unsigned int page, bool discard);
    bool PreCommitLockCheck(unsigned int page);
    void UnlockFreePage(unsigned int page);
    void EnsurePageNotBeingRead(unsigned int page);
    void SetPageSwapLocation(unsigned int page, unsigned long long location);
    unsigned long long GetPageSwapLocation(unsigned int page);
    ICacheTransaction* GetTxnForPage(unsigned int page);

    void AddCachePageRef(TCacheItem* item);
    void ReleaseCachePageRef(TCacheItem* item);

    // A page handle's whole hold (its lock and one reference) in one call under one hold of
    // the cache mutex. Taking it is LockPageForWrite(cursor, page) or LockPageForRead, then
    // FindPage, giving the lock back when finding fails; a copied handle adds one lock hold and
    // one reference; giving it up unlocks, then releases the reference.
    TCacheItem* LockAndFindPage(ICacheCursor* cursor, unsigned int page, bool forWrite,
                                bool newPage);
    void AddPageHold(TCacheItem* item, bool write);
    void ReleasePageHold(TCacheItem* item, bool write);
    void ResizeCache(unsigned long pages);

    // How long a writer waits for another transaction's page before ELockTimeout.
    void SetLockTimeout(unsigned int ms) { m_nLockTimeoutMs = ms; }
    unsigned int GetLockTimeout() const { return m_nLockTimeoutMs; }

    // Entries in the committed and private maps (for tests and the pool's budget).
    int GetEntryCount();
    // Threads waiting now for the page's write lock or for a read of it to finish, or for any
    // page's (for tests).
    unsigned int GetWaiterCount(unsigned int page);
    unsigned int GetWaiterCount();

private:
    friend class CCacheAllocator;

    TLockItem* FindLock(unsigned int page);
    TLockItem* GetOrCreateLock(unsigned int page);
    void MaybeRemoveLock(unsigned int page);
    // `lock` is the page's lock item as FindLock gives it now (null when none).
    void MaybeRemoveLock(TLockItem* lock, unsigned int page);
    // The bodies of the public calls of the same names; the caller holds the mutex once, so
    // a wait inside can release it. The lock item returned or passed is the page's as found
    // under that hold.
    TLockItem* WriteLockHeld(ICacheCursor* cursor, unsigned int page);
    TCacheItem* FindPageHeld(unsigned int page, ICacheTransaction* txn, bool forWrite, bool newPage,
                             TLockItem* lock);
    void UnlockWriteHeld(TLockItem* lock);
    void ReleaseRefHeld(TCacheItem* item, TLockItem* lock);
    void Unlink(TCacheItem* item);
    void LinkTail(TCacheItem* item, TCacheList list);
    void RemoveFromMaps(TCacheItem* item);
    void ReturnToPool(TCacheItem* item);
    bool IsRecentlyUsed(const TCacheItem* item) const;
    TCacheItem* ChooseEntry();
    void Evict(TCacheItem* item);
    void SwapOut(TCacheItem* item);
    void ReadPageData(TCacheItem* item);
    void WaitForPageRead(TCacheItem* item);
    void SignalPageRead(unsigned int page);
    CPageWaitEvent* GetWaitEvent();
    void ReleaseWaitEvent(CPageWaitEvent* event);
    void GiveBackOne();

    VCM::CLinkedList<TCacheItem> m_clean; // unreferenced entries equal to disk; oldest first
    VCM::CLinkedList<TCacheItem> m_dirty; // unreferenced private entries with changes
    // page -> entry; hashed, as a transaction's private pages run to tens of thousands and a
    // sorted array would move half of itself at every page added or given back
    class CPageMap
    {
    public:
        bool Lookup(unsigned int page, TCacheItem*& item) const
        {
            auto it = m_map.find(page);
            if (it == m_map.end())
                return false;
            item = it->second;
            return true;
        }
        void SetAt(unsigned int page, TCacheItem* item) { m_map[page] = item; }
        void RemoveAt(unsigned int page) { m_map.erase(page); }
        int GetCount() const { return static_cast<int>(m_map.size()); }
        std::unordered_map<unsigned int, TCacheItem*> m_map;
    };
    CPageMap m_committed; // page -> committed version
    CPageMap m_private;   // page -> private version
    // page -> lock state (owned); hashed, as one transaction may hold tens of thousands
    std::unordered_map<unsigned int, TLockItem*> m_locks;
    VCM::CList<CPageWaitEvent*> m_events;  // spare wait events, at most 4
    VCM::CMutex m_mutex;                   // guards everything above
    ICacheDatabase* m_pDatabase = nullptr; // owner; null until Initialise
    unsigned long m_nBudget = 256;         // entries the cache may take from the pool
    unsigned long m_nPooled = 0;           // entries currently taken from the pool
    unsigned int m_nLockTimeoutMs = 60000; // bound of a write-lock wait
};

// The process-wide pool of cache entries shared by all caches.
class CCacheAllocator
{
public:
    static CCacheAllocator s_oInstance;

    CCacheAllocator() = default;
    ~CCacheAllocator();
    CCacheAllocator(const CCacheAllocator&) = delete;
    CCacheAllocator& operator=(const CCacheAllocator&) = delete;

    // An entry for `cache`, or null when the pool is at its budget and has no spare entry.
    TCacheItem* AllocatePage(CDataCache* cache);
    bool ShouldExpand() const;
    void Expand();
    void FreeReferencedPages();
    void ReleasePage(TCacheItem* item);
    void AddConsumerRef(CDataCache* cache);
    void RemoveConsumerRef(CDataCache* cache);
    // The entries a registered cache may take (its configured page count); the pool grows to
    // hold the caches' sum, so that a cache configured larger than the default gets its pages.
    void SetConsumerBudget(CDataCache* cache, unsigned long pages);
    unsigned int GetOperationCount();
    unsigned int IncOperationCount();
    unsigned int GetPercentFreeMem() const { return 90; }
    // Entries created by Expand over the process's life.
    unsigned long long GetPageTotal();

private:
    VCM::CLinkedList<TCacheItem> m_free;  // spare entries
    unsigned long long m_nPageTotal = 0;  // entries made by Expand; bounded by the budget
    VCM::CArray<CDataCache*> m_consumers; // caches that exist
    std::unordered_map<const CDataCache*, unsigned long> m_budgets; // cache -> its page budget
    unsigned long long m_nBudgetSum = 0;                            // sum of m_budgets
    unsigned int m_nOperations = 0; // process-wide operation counter
    mutable VCM::CMutex m_mutex;    // taken after any cache mutex
};

} // namespace TARNIX::TDB
