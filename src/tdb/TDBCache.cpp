#include "tdb/TDBCache.h"

#include "tdb/TDBError.h"
#include "tdb/TDBPage.h"
#include "vcm/VCMInvariant.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace TARNIX::TDB
{

using TClock = std::chrono::steady_clock;

// A wait event that wakes every waiter. A waiter notes the generation while it still holds the
// cache mutex and sleeps until the generation moves on, so a signal given between releasing
// the cache mutex and starting to sleep is never lost, and a signal never stays set for late
// arrivals.
class CPageWaitEvent
{
public:
    unsigned long long Generation()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_nGeneration;
    }
    void Broadcast()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_nGeneration;
        }
        m_cond.notify_all();
    }
    // True when the generation moved past `seen` before the deadline.
    bool WaitChange(unsigned long long seen, const TClock::time_point* deadline)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!deadline)
        {
            m_cond.wait(guard, [&] { return m_nGeneration != seen; });
            return true;
        }
        return m_cond.wait_until(guard, *deadline, [&] { return m_nGeneration != seen; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_nGeneration;
    }

private:
    std::mutex m_mutex;                   // guards m_nGeneration
    std::condition_variable m_cond;       // notified on every Broadcast
    unsigned long long m_nGeneration = 0; // moves on with every Broadcast
};

namespace
{

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// --- CCacheAllocator ---------------------------------------------------------------------------

CCacheAllocator CCacheAllocator::s_oInstance;

CCacheAllocator::~CCacheAllocator()
{
    while (TCacheItem* item = m_free.RemoveHead())
        delete item;
}

TCacheItem* CCacheAllocator::AllocatePage(CDataCache* cache)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_free.IsEmpty() && ShouldExpand())
        Expand();
    TCacheItem* item = m_free.RemoveHead();
    if (!item)
        return nullptr;
    item->m_eList = eListNone;
    item->m_pCache = cache;
    return item;
}

bool CCacheAllocator::ShouldExpand() const
{
    VCM::CAutoMutex guard(m_mutex);
    unsigned long long caches = static_cast<unsigned long long>(m_consumers.GetCount());
    unsigned long long budget = caches > 3 ? 1024 : 256 * caches;
    return m_nPageTotal < std::max(budget, m_nBudgetSum);
}

void CCacheAllocator::Expand()
{
    VCM::CAutoMutex guard(m_mutex);
    for (int i = 0; i < 16; ++i)
    {
        TCacheItem* item = new TCacheItem();
        item->m_eList = eListFree;
        m_free.AddTail(item);
    }
    m_nPageTotal += 16;
}

void CCacheAllocator::FreeReferencedPages()
{
    // The caches' mutexes come before this one, so the resize runs on a copy of the list.
    VCM::CArray<CDataCache*> caches;
    unsigned long target = 8;
    {
        VCM::CAutoMutex guard(m_mutex);
        caches = m_consumers;
        if (caches.GetCount() == 0)
            return;
        unsigned long long total = m_nPageTotal;
        unsigned long long quotient = total >= 4 ? (total - 4) / caches.GetCount() : 0;
        if (quotient >= 9)
            target = static_cast<unsigned long>(quotient);
    }
    for (int i = 0; i < caches.GetCount(); ++i)
        caches[i]->ResizeCache(target);
}

void CCacheAllocator::ReleasePage(TCacheItem* item)
{
    if (!item)
        return;
    VCM::CAutoMutex guard(m_mutex);
    if (item->m_eList == eListFree)
        return;
    item->m_pCache = nullptr;
    item->m_nPage = 0;
    item->m_nRefs = 0;
    item->m_bNewPage = item->m_bDirty = item->m_bReading = false;
    item->m_bPrivate = item->m_bOrphan = item->m_bReadFailed = false;
    item->DropOffsets();
    item->m_eList = eListFree;
    m_free.AddTail(item);
    // Every spare entry was made by Expand.
    TARNIX_INVARIANT(static_cast<unsigned long long>(m_free.GetCount()) <= m_nPageTotal);
}

void CCacheAllocator::AddConsumerRef(CDataCache* cache)
{
    VCM::CAutoMutex guard(m_mutex);
    if (!m_consumers.Find(cache))
        m_consumers.Add(cache);
}

void CCacheAllocator::RemoveConsumerRef(CDataCache* cache)
{
    VCM::CAutoMutex guard(m_mutex);
    m_consumers.RemoveValue(cache);
    auto it = m_budgets.find(cache);
    if (it != m_budgets.end())
    {
        m_nBudgetSum -= it->second;
        m_budgets.erase(it);
    }
}

void CCacheAllocator::SetConsumerBudget(CDataCache* cache, unsigned long pages)
{
    VCM::CAutoMutex guard(m_mutex);
    unsigned long& budget = m_budgets[cache];
    m_nBudgetSum = m_nBudgetSum - budget + pages;
    budget = pages;
}

unsigned int CCacheAllocator::GetOperationCount()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nOperations;
}

unsigned int CCacheAllocator::IncOperationCount()
{
    VCM::CAutoMutex guard(m_mutex);
    return ++m_nOperations;
}

unsigned long long CCacheAllocator::GetPageTotal()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nPageTotal;
}

// --- CDataCache: bookkeeping -------------------------------------------------------------------

CDataCache::CDataCache()
{
    CCacheAllocator::s_oInstance.AddConsumerRef(this);
}

CDataCache::~CDataCache()
{
    {
        VCM::CAutoMutex guard(m_mutex);
        std::set<TCacheItem*> items;
        while (TCacheItem* item = m_clean.RemoveHead())
            items.insert(item);
        while (TCacheItem* item = m_dirty.RemoveHead())
            items.insert(item);
        for (CPageMap* map : {&m_committed, &m_private})
        {
            for (const auto& [page, item] : map->m_map)
                items.insert(item);
            map->m_map.clear();
        }
        for (TCacheItem* item : items)
        {
            // An entry a page handle still holds stays with that handle.
            if (item->m_nRefs != 0)
                continue;
            item->m_eList = eListNone;
            ReturnToPool(item);
        }
        for (auto& entry : m_locks)
            delete entry.second;
        m_locks.clear();
        while (!m_events.IsEmpty())
            delete m_events.RemoveHead();
    }
    CCacheAllocator::s_oInstance.RemoveConsumerRef(this);
}

bool CDataCache::Initialise(ICacheDatabase* db, unsigned long pages)
{
    VCM::CAutoMutex guard(m_mutex);
    m_pDatabase = db;
    m_nBudget = pages ? pages : 256;
    CCacheAllocator::s_oInstance.SetConsumerBudget(this, m_nBudget);
    return true;
}

int CDataCache::GetEntryCount()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_committed.GetCount() + m_private.GetCount();
}

unsigned int CDataCache::GetWaiterCount(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    const TLockItem* lock = FindLock(page);
    return lock ? lock->m_nLockWaiters + lock->m_nReadWaiters : 0;
}

unsigned int CDataCache::GetWaiterCount()
{
    VCM::CAutoMutex guard(m_mutex);
    unsigned int waiters = 0;
    for (const auto& [page, lock] : m_locks)
        waiters += lock->m_nLockWaiters + lock->m_nReadWaiters;
    return waiters;
}

TLockItem* CDataCache::FindLock(unsigned int page)
{
    auto it = m_locks.find(page);
    return it == m_locks.end() ? nullptr : it->second;
}

TLockItem* CDataCache::GetOrCreateLock(unsigned int page)
{
    TLockItem* lock = FindLock(page);
    if (!lock)
    {
        lock = new TLockItem();
        m_locks[page] = lock;
    }
    return lock;
}

void CDataCache::MaybeRemoveLock(unsigned int page)
{
    MaybeRemoveLock(FindLock(page), page);
}

void CDataCache::MaybeRemoveLock(TLockItem* lock, unsigned int page)
{
    if (!lock || lock->m_nReadCount || lock->m_nWriteCount || lock->m_pOwner ||
        lock->m_nLockWaiters || lock->m_nReadWaiters)
        return;
    m_locks.erase(page);
    delete lock;
}

void CDataCache::Unlink(TCacheItem* item)
{
    if (item->m_eList == eListClean)
        m_clean.RemoveAt(reinterpret_cast<__POSITION*>(item));
    else if (item->m_eList == eListDirty)
        m_dirty.RemoveAt(reinterpret_cast<__POSITION*>(item));
    else
        return;
    item->m_eList = eListNone;
}

void CDataCache::LinkTail(TCacheItem* item, TCacheList list)
{
    Unlink(item);
    if (list == eListClean)
        m_clean.AddTail(item);
    else
        m_dirty.AddTail(item);
    item->m_eList = list;
}

void CDataCache::RemoveFromMaps(TCacheItem* item)
{
    // Only this very entry: another one may have taken the page's place meanwhile.
    TCacheItem* held = nullptr;
    if (m_private.Lookup(item->m_nPage, held) && held == item)
        m_private.RemoveAt(item->m_nPage);
    if (m_committed.Lookup(item->m_nPage, held) && held == item)
        m_committed.RemoveAt(item->m_nPage);
}

void CDataCache::ReturnToPool(TCacheItem* item)
{
    Unlink(item);
    if (item->m_bOutsidePool)
    {
        delete item;
        return;
    }
    if (m_nPooled > 0)
        --m_nPooled;
    CCacheAllocator::s_oInstance.ReleasePage(item);
}

bool CDataCache::IsRecentlyUsed(const TCacheItem* item) const
{
    unsigned int stamp = item->m_nUseStamp;
    if (stamp == 0)
        return false;
    unsigned int now = CCacheAllocator::s_oInstance.GetOperationCount();
    if ((now & 0x80000000u) != (stamp & 0x80000000u))
        return false;
    return now - stamp <= 7;
}

CPageWaitEvent* CDataCache::GetWaitEvent()
{
    if (!m_events.IsEmpty())
    {
        CPageWaitEvent* event = m_events.RemoveHead();
        event->Reset();
        return event;
    }
    return new CPageWaitEvent();
}

void CDataCache::ReleaseWaitEvent(CPageWaitEvent* event)
{
    if (!event)
        return;
    if (m_events.GetCount() < 4)
        m_events.AddTail(event);
    else
        delete event;
}

// --- CDataCache: entries -----------------------------------------------------------------------

TCacheItem* CDataCache::ChooseEntry()
{
    for (TCacheItem* item = m_clean.GetHead(); item;)
    {
        __POSITION* pos = reinterpret_cast<__POSITION*>(item);
        TCacheItem* next = (m_clean.GetNext(pos), pos ? m_clean.GetAt(pos) : nullptr);
        if (!IsRecentlyUsed(item))
        {
            Unlink(item);
            item->m_nUseStamp = CCacheAllocator::s_oInstance.IncOperationCount();
            return item;
        }
        item = next;
    }
    // The configured page count bounds what the cache takes from the pool; beyond it private
    // pages are swapped out before anything new is made.
    if (m_nPooled < m_nBudget)
    {
        if (TCacheItem* item = CCacheAllocator::s_oInstance.AllocatePage(this))
        {
            ++m_nPooled;
            item->m_nUseStamp = CCacheAllocator::s_oInstance.IncOperationCount();
            return item;
        }
    }
    for (TCacheItem* item = m_dirty.GetHead(); item;)
    {
        __POSITION* pos = reinterpret_cast<__POSITION*>(item);
        TCacheItem* next = (m_dirty.GetNext(pos), pos ? m_dirty.GetAt(pos) : nullptr);
        TLockItem* lock = FindLock(item->m_nPage);
        if (lock && lock->m_bSwappable && !IsRecentlyUsed(item))
        {
            Unlink(item);
            item->m_nUseStamp = CCacheAllocator::s_oInstance.IncOperationCount();
            return item;
        }
        item = next;
    }
    TCacheItem* item = new TCacheItem();
    item->m_bOutsidePool = true;
    item->m_pCache = this;
    return item;
}

void CDataCache::SwapOut(TCacheItem* item)
{
    unsigned int page = item->m_nPage;
    TLockItem* lock = FindLock(page);
    if (!lock || !lock->m_pOwner)
        throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_WRITE_WITHOUT_LOCK);
    unsigned long long location = lock->m_nSwapLocation;
    m_pDatabase->SwapOutPage(location, lock->m_pOwner->GetTxnNumber(), page, item->m_data);
    lock = FindLock(page);
    if (lock)
    {
        lock->m_nSwapLocation = location;
        lock->m_bSwappable = true;
    }
    item->m_bDirty = false;
}

void CDataCache::Evict(TCacheItem* item)
{
    unsigned int page = item->m_nPage;
    if (page == 0)
        return;
    if (item->m_bPrivate)
    {
        if (item->m_bDirty)
        {
            try
            {
                SwapOut(item);
            }
            catch (...)
            {
                // The private changes exist nowhere else: keep them.
                LinkTail(item, eListDirty);
                throw;
            }
            RemoveFromMaps(item);
        }
        else
        {
            RemoveFromMaps(item);
            TLockItem* lock = FindLock(page);
            if (lock && lock->m_pOwner && lock->m_nSwapLocation == 0)
                lock->m_pOwner->RemovePage(page);
        }
    }
    else if (!item->m_bOrphan)
        RemoveFromMaps(item);
    item->m_nPage = 0;
    item->m_bPrivate = item->m_bOrphan = item->m_bDirty = false;
}

void CDataCache::ReadPageData(TCacheItem* item)
{
    unsigned int page = item->m_nPage;
    m_mutex.Unlock();
    long count;
    try
    {
        count = m_pDatabase ? m_pDatabase->ReadPage(page, item->m_data) : 0;
    }
    catch (...)
    {
        m_mutex.Lock();
        throw;
    }
    m_mutex.Lock();
    if (count < 0)
        count = 0;
    if (count < static_cast<long>(PAGE_SIZE))
        std::memset(item->m_data + count, 0, PAGE_SIZE - static_cast<size_t>(count));
    TErrorCode code = CheckPageImage(item->m_data);
    if (code == ERR_INVALID_PAGE_HEADER.m_nCode)
        throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_INVALID_PAGE_HEADER);
    if (code == ERR_INVALID_PAGE_CRC.m_nCode)
        throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_INVALID_PAGE_CRC);
    item->m_bDirty = false;
    item->m_bReading = false;
    SignalPageRead(page);
}

void CDataCache::SignalPageRead(unsigned int page)
{
    TLockItem* lock = FindLock(page);
    if (lock && lock->m_pReadEvent)
        lock->m_pReadEvent->Broadcast();
}

void CDataCache::WaitForPageRead(TCacheItem* item)
{
    unsigned int page = item->m_nPage;
    // Waiting needs the page's lock item for its event; one is made when the caller had none,
    // so a reader never gets an entry whose bytes are still arriving.
    TLockItem* lock = GetOrCreateLock(page);
    if (!lock->m_pReadEvent)
        lock->m_pReadEvent = GetWaitEvent();
    ++lock->m_nReadWaiters;
    CPageWaitEvent* event = lock->m_pReadEvent;
    while (item->m_bReading)
    {
        unsigned long long seen = event->Generation();
        m_mutex.Unlock();
        event->WaitChange(seen, nullptr);
        m_mutex.Lock();
    }
    lock = FindLock(page);
    if (lock && --lock->m_nReadWaiters == 0)
    {
        ReleaseWaitEvent(lock->m_pReadEvent);
        lock->m_pReadEvent = nullptr;
        MaybeRemoveLock(page);
    }
}

TCacheItem* CDataCache::FindPage(unsigned int page, ICacheTransaction* txn, bool forWrite,
                                 bool newPage)
{
    VCM::CAutoMutex guard(m_mutex);
    return FindPageHeld(page, txn, forWrite, newPage, FindLock(page));
}

TCacheItem* CDataCache::FindPageHeld(unsigned int page, ICacheTransaction* txn, bool forWrite,
                                     bool newPage, TLockItem* lock)
{
    bool owns = txn && lock && lock->m_pOwner == txn;
    // The owner of a page whose private version went to the page-image file gets it back as
    // for writing. Any other reader is served the committed version.
    if (owns && !forWrite && lock->m_nSwapLocation)
        forWrite = true;

    TCacheItem* item = nullptr;
    if ((owns || forWrite) && m_private.Lookup(page, item))
    {
        Unlink(item);
        ++item->m_nRefs;
    }
    else
    {
        item = nullptr;
        TCacheItem* committed = nullptr;
        if (m_committed.Lookup(page, committed))
        {
            if (!forWrite)
            {
                Unlink(committed);
                ++committed->m_nRefs;
                item = committed;
            }
            else if (committed->m_nRefs == 0 && !(lock && lock->m_nSwapLocation))
            {
                m_committed.RemoveAt(page);
                Unlink(committed);
                committed->m_bPrivate = true;
                m_private.SetAt(page, committed);
                ++committed->m_nRefs;
                item = committed;
            }
        }
    }

    if (!item)
    {
        item = ChooseEntry();
        Evict(item);
        item->DropOffsets();
        lock = FindLock(page);

        bool needRead = !newPage;
        if (forWrite && lock && lock->m_nSwapLocation)
        {
            if (lock->m_pOwner)
            {
                try
                {
                    m_pDatabase->SwapInPage(lock->m_nSwapLocation, item->m_data);
                }
                catch (...)
                {
                    ReturnToPool(item);
                    throw;
                }
                needRead = false;
            }
            else
                lock->m_nSwapLocation = 0;
        }
        if (newPage)
            std::memset(item->m_data, 0, PAGE_SIZE);

        item->m_nPage = page;
        item->m_nRefs = 1;
        item->m_bDirty = item->m_bOrphan = item->m_bReadFailed = false;
        item->m_bNewPage = newPage;
        item->m_bPrivate = forWrite;
        item->m_bReading = needRead;
        if (forWrite)
            m_private.SetAt(page, item);
        else
            m_committed.SetAt(page, item);

        if (needRead)
        {
            try
            {
                TCacheItem* committed = nullptr;
                if (forWrite && m_committed.Lookup(page, committed))
                {
                    // The writer's cursors that stand on the committed version must move to
                    // the private one, which is what they read from now on.
                    committed->Supersede();
                    Unlink(committed);
                    ++committed->m_nRefs;
                    if (committed->m_bReading)
                        WaitForPageRead(committed);
                    if (!committed->m_bReadFailed)
                    {
                        std::memcpy(item->m_data, committed->m_data, PAGE_SIZE);
                        item->m_bReading = false;
                    }
                    ReleaseCachePageRef(committed);
                }
                if (item->m_bReading)
                    ReadPageData(item);
            }
            catch (...)
            {
                RemoveFromMaps(item);
                item->m_bReadFailed = true;
                item->m_bReading = false;
                SignalPageRead(page);
                ReleaseCachePageRef(item);
                throw;
            }
        }
        return item;
    }

    if (item->m_bReading && !item->m_bNewPage)
    {
        WaitForPageRead(item);
        if (item->m_bReadFailed)
        {
            ReleaseCachePageRef(item);
            throw EDatabaseError(m_pDatabase ? m_pDatabase->GetDataFileName() : VCM::CString(),
                                 ERR_PAGE_READ_FAILED);
        }
    }
    return item;
}

void CDataCache::AddCachePageRef(TCacheItem* item)
{
    VCM::CAutoMutex guard(m_mutex);
    if (item->m_nRefs == 0)
        Unlink(item);
    ++item->m_nRefs;
}

void CDataCache::ReleaseCachePageRef(TCacheItem* item)
{
    VCM::CAutoMutex guard(m_mutex);
    // The lock item matters only to the last reference.
    ReleaseRefHeld(item, item->m_nRefs == 1 && item->m_nPage ? FindLock(item->m_nPage) : nullptr);
}

void CDataCache::ReleaseRefHeld(TCacheItem* item, TLockItem* lock)
{
    if (item->m_nRefs == 0)
        return;
    if (item->m_nRefs > 1)
    {
        --item->m_nRefs;
        return;
    }
    item->m_nRefs = 0;
    unsigned int page = item->m_nPage;
    if (lock)
    {
        ICacheTransaction* owner = lock->m_pOwner;
        if (item->m_bPrivate && !item->m_bDirty && !item->m_bOrphan && !item->m_bReadFailed &&
            lock->m_nWriteCount == 1 && lock->m_nSwapLocation == 0 && owner && !owner->IsEnding())
        {
            // Write-locked but never changed: the transaction gives the page up, which
            // discards this private version. The reference still held across the call keeps
            // the discard from handing the entry back to the pool while it is handled here; it
            // comes back orphaned without a page number and is released below.
            item->m_nRefs = 1;
            try
            {
                owner->RemovePage(page);
            }
            catch (...)
            {
                item->m_nRefs = 0;
                throw;
            }
            item->m_nRefs = 0;
            if (item->m_bOrphan || item->m_nPage == 0)
            {
                item->m_bOrphan = false;
                item->m_nPage = 0;
                MaybeRemoveLock(page);
            }
            else if (!(lock = FindLock(page)) || (lock->m_nWriteCount == 0 && !lock->m_pOwner))
            {
                // Nobody owns the page any more; its unchanged copy serves as committed one.
                RemoveFromMaps(item);
                item->m_bPrivate = false;
                TCacheItem* committed = nullptr;
                if (!m_committed.Lookup(page, committed))
                    m_committed.SetAt(page, item);
                else
                    item->m_nPage = 0;
            }
        }
        else
            MaybeRemoveLock(lock, page);
    }

    if (item->m_bOutsidePool)
    {
        if (item->m_bDirty && item->m_bPrivate && item->m_nPage)
        {
            try
            {
                SwapOut(item);
            }
            catch (...)
            {
                // Keep the only copy of the changes; the transaction will fail on its own.
                LinkTail(item, eListDirty);
                throw;
            }
        }
        if (item->m_nPage && !item->m_bOrphan)
            RemoveFromMaps(item);
        Unlink(item);
        delete item;
        return;
    }
    if (item->m_bDirty && item->m_nPage)
    {
        LinkTail(item, eListDirty);
        return;
    }
    Unlink(item);
    if (item->m_nPage == 0 || item->m_bOrphan || item->m_bReadFailed)
    {
        if (item->m_nPage && !item->m_bOrphan)
            RemoveFromMaps(item);
        ReturnToPool(item);
        return;
    }
    LinkTail(item, eListClean);
}

TCacheItem* CDataCache::LockAndFindPage(ICacheCursor* cursor, unsigned int page, bool forWrite,
                                        bool newPage)
{
    VCM::CAutoMutex guard(m_mutex);
    ICacheTransaction* txn = cursor ? cursor->GetCacheTransaction() : nullptr;
    TLockItem* lock;
    if (forWrite)
        lock = WriteLockHeld(cursor, page);
    else
    {
        lock = GetOrCreateLock(page);
        ++lock->m_nReadCount;
    }
    try
    {
        return FindPageHeld(page, txn, forWrite, newPage, lock);
    }
    catch (...)
    {
        // Finding may have waited or called out: the lock item is looked up afresh.
        lock = FindLock(page);
        if (forWrite)
            UnlockWriteHeld(lock);
        else if (lock && lock->m_nReadCount > 0)
            --lock->m_nReadCount;
        throw;
    }
}

void CDataCache::AddPageHold(TCacheItem* item, bool write)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(item->m_nPage);
    if (write)
    {
        if (lock && (lock->m_pOwner || lock->m_nWriteCount > 0))
            ++lock->m_nWriteCount;
    }
    else
    {
        if (!lock)
            lock = GetOrCreateLock(item->m_nPage);
        ++lock->m_nReadCount;
    }
    if (item->m_nRefs == 0)
        Unlink(item);
    ++item->m_nRefs;
}

void CDataCache::ReleasePageHold(TCacheItem* item, bool write)
{
    VCM::CAutoMutex guard(m_mutex);
    unsigned int page = item->m_nPage;
    TLockItem* lock = FindLock(page);
    if (write)
        UnlockWriteHeld(lock);
    else if (lock && lock->m_nReadCount > 0)
        --lock->m_nReadCount;
    ReleaseRefHeld(item, page ? lock : nullptr);
}

void CDataCache::GiveBackOne()
{
    if (TCacheItem* item = m_clean.GetTail())
    {
        Unlink(item);
        if (!item->m_bOrphan)
            RemoveFromMaps(item);
        ReturnToPool(item);
        return;
    }
    TCacheItem* item = m_dirty.GetTail();
    if (!item)
        return;
    Unlink(item);
    Evict(item);
    ReturnToPool(item);
}

void CDataCache::ResizeCache(unsigned long pages)
{
    VCM::CAutoMutex guard(m_mutex);
    unsigned long held = static_cast<unsigned long>(m_committed.GetCount() + m_private.GetCount());
    if (held <= pages)
        return;
    unsigned long n = held - pages;
    if (n > 8)
        n = 8;
    for (unsigned long i = 0; i < n && (!m_clean.IsEmpty() || !m_dirty.IsEmpty()); ++i)
        GiveBackOne();
}

// --- CDataCache: locks -------------------------------------------------------------------------

void CDataCache::LockPageForRead(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    ++GetOrCreateLock(page)->m_nReadCount;
}

void CDataCache::UnlockPageForRead(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    if (!lock)
        return;
    if (lock->m_nReadCount > 0)
        --lock->m_nReadCount;
}

void CDataCache::LockPageForWrite(ICacheCursor* cursor, unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    WriteLockHeld(cursor, page);
}

TLockItem* CDataCache::WriteLockHeld(ICacheCursor* cursor, unsigned int page)
{
    ICacheTransaction* txn = cursor ? cursor->GetCacheTransaction() : nullptr;
    const CTable* table = cursor ? cursor->GetCacheTable() : nullptr;
    // One bound for the whole wait, however often the page changes hands meanwhile; it starts
    // with the first time the page is found held, so a lock taken at once reads no clock.
    TClock::time_point deadline;
    bool waited = false;
    for (;;)
    {
        TLockItem* lock = FindLock(page);
        if (!lock || lock->m_nWriteCount == 0)
        {
            lock = GetOrCreateLock(page);
            lock->m_pOwner = txn;
            lock->m_pOwnerCursor = cursor;
            lock->m_nWriteCount = 1;
            if (!txn)
                return lock;
            txn->AddModifiedPage(page);
            // The transaction's bookkeeping called back into the cache.
            return FindLock(page);
        }
        if (lock->m_pOwner == txn)
        {
            if (!lock->m_pOwnerCursor || lock->m_pOwnerCursor == cursor)
            {
                lock->m_pOwnerCursor = cursor;
                ++lock->m_nWriteCount;
                return lock;
            }
            throw ELockConflict(table, ERR_LOCK_CONFLICT.m_nCode);
        }
        ICacheTransaction* owner = lock->m_pOwner;
        if (owner && txn && owner->GetWaitingFor() == txn)
            throw EDeadlock(table, ERR_DEADLOCK.m_nCode);
        TClock::time_point now = TClock::now();
        if (!waited)
        {
            deadline = now + std::chrono::milliseconds(m_nLockTimeoutMs);
            waited = true;
        }
        if (now >= deadline)
            throw ELockTimeout(table, ERR_PAGE_LOCK_TIMEOUT);

        if (txn)
            txn->SetWaitingFor(owner);
        if (!lock->m_pLockEvent)
            lock->m_pLockEvent = GetWaitEvent();
        ++lock->m_nLockWaiters;
        CPageWaitEvent* event = lock->m_pLockEvent;
        unsigned long long seen = event->Generation();
        m_mutex.Unlock();
        bool woken = event->WaitChange(seen, &deadline);
        m_mutex.Lock();
        if (txn)
            txn->SetWaitingFor(nullptr);
        lock = FindLock(page);
        if (lock && --lock->m_nLockWaiters == 0)
        {
            ReleaseWaitEvent(lock->m_pLockEvent);
            lock->m_pLockEvent = nullptr;
        }
        if (!woken)
        {
            MaybeRemoveLock(page);
            throw ELockTimeout(table, ERR_PAGE_LOCK_TIMEOUT);
        }
    }
}

void CDataCache::LockPageForWrite(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    if (lock && (lock->m_pOwner || lock->m_nWriteCount > 0))
        ++lock->m_nWriteCount;
}

void CDataCache::UnlockPageForWrite(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    UnlockWriteHeld(FindLock(page));
}

void CDataCache::UnlockWriteHeld(TLockItem* lock)
{
    if (!lock || lock->m_nWriteCount == 0)
        return;
    --lock->m_nWriteCount;
    if (lock->m_nWriteCount <= 1)
        lock->m_pOwnerCursor = nullptr;
    if (lock->m_nWriteCount == 0)
    {
        // The last hold is gone: the page is free for the next writer.
        lock->m_pOwner = nullptr;
        if (lock->m_pLockEvent)
            lock->m_pLockEvent->Broadcast();
    }
}

void CDataCache::UnlockPageForTxn(unsigned int page, bool discard)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    if (!lock)
        return;
    TCacheItem* priv = nullptr;
    if (m_private.Lookup(page, priv))
    {
        Unlink(priv);
        m_private.RemoveAt(page);
    }
    else
        priv = nullptr;

    if (discard)
    {
        if (priv)
        {
            priv->m_bPrivate = false;
            priv->m_bDirty = false;
            if (priv->m_nRefs == 0)
            {
                priv->m_nPage = 0;
                ReturnToPool(priv);
            }
            else
            {
                // Its holders give it back; it must never be published.
                priv->m_bOrphan = true;
                priv->Supersede();
                priv->m_nPage = 0;
            }
        }
    }
    else if (priv || lock->m_nSwapLocation != 0)
    {
        // The transaction's version replaces the committed one. A page it only locked, never
        // changed, keeps its committed version: it is still the page on disk.
        for (;;)
        {
            TCacheItem* committed = nullptr;
            if (!m_committed.Lookup(page, committed))
                break;
            if (committed->m_nRefs == 0)
            {
                m_committed.RemoveAt(page);
                Unlink(committed);
                committed->m_nPage = 0;
                ReturnToPool(committed);
                break;
            }
            lock = FindLock(page);
            if (committed->m_bReading || (lock && lock->m_nReadWaiters))
            {
                ++committed->m_nRefs;
                if (lock)
                    ++lock->m_nReadCount;
                for (;;)
                {
                    lock = FindLock(page);
                    if (!committed->m_bReading && !(lock && lock->m_nReadWaiters))
                        break;
                    m_mutex.Unlock();
                    SleepMs(100);
                    m_mutex.Lock();
                }
                lock = FindLock(page);
                if (lock && lock->m_nReadCount)
                    --lock->m_nReadCount;
                --committed->m_nRefs;
                TCacheItem* still = nullptr;
                if (committed->m_nRefs == 0 &&
                    !(m_committed.Lookup(page, still) && still == committed))
                {
                    committed->m_nPage = 0;
                    ReturnToPool(committed);
                }
                continue;
            }
            committed->m_bOrphan = true;
            committed->Supersede();
            m_committed.RemoveAt(page);
            break;
        }
        if (priv)
        {
            priv->m_bPrivate = false;
            priv->m_bDirty = false;
            priv->m_bNewPage = false;
            if (priv->m_nRefs == 0 && priv->m_bOutsidePool)
                delete priv;
            else
            {
                m_committed.SetAt(page, priv);
                if (priv->m_nRefs == 0)
                    LinkTail(priv, eListClean);
            }
        }
    }

    lock = FindLock(page);
    if (!lock)
        return;
    lock->m_nWriteCount = 0;
    lock->m_pOwner = nullptr;
    lock->m_pOwnerCursor = nullptr;
    lock->m_nSwapLocation = 0;
    lock->m_bSwappable = true;
    if (lock->m_pLockEvent)
        lock->m_pLockEvent->Broadcast();
    MaybeRemoveLock(page);
}

bool CDataCache::PreCommitLockCheck(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    return lock && lock->m_nWriteCount == 1;
}

void CDataCache::UnlockFreePage(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    TCacheItem* priv = nullptr;
    if (m_private.Lookup(page, priv) && lock)
    {
        m_private.RemoveAt(page);
        Unlink(priv);
        ICacheTransaction* owner = lock->m_pOwner;
        lock->m_pOwner = nullptr;
        lock->m_pOwnerCursor = nullptr;
        lock->m_nSwapLocation = 0;
        lock->m_nWriteCount = 0;
        lock->m_nReadCount = 0;
        lock->m_bSwappable = true;
        priv->m_bPrivate = false;
        priv->m_bDirty = false;
        if (priv->m_nRefs == 0)
        {
            priv->m_nPage = 0;
            ReturnToPool(priv);
        }
        else
        {
            priv->m_bOrphan = true;
            priv->Supersede();
            priv->m_nPage = 0;
        }
        if (owner)
            owner->RemovePage(page);
    }
    else if (lock)
    {
        lock->m_nWriteCount = 0;
        lock->m_pOwner = nullptr;
        lock->m_pOwnerCursor = nullptr;
        lock->m_nSwapLocation = 0;
        lock->m_bSwappable = false;
    }
    lock = FindLock(page);
    if (lock && lock->m_pLockEvent)
        lock->m_pLockEvent->Broadcast();
}

void CDataCache::EnsurePageNotBeingRead(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    for (;;)
    {
        TCacheItem* item = nullptr;
        bool reading = (m_private.Lookup(page, item) && item->m_bReading) ||
                       (m_committed.Lookup(page, item) && item->m_bReading);
        if (!reading)
            return;
        m_mutex.Unlock();
        SleepMs(100);
        m_mutex.Lock();
    }
}

void CDataCache::SetPageSwapLocation(unsigned int page, unsigned long long location)
{
    VCM::CAutoMutex guard(m_mutex);
    if (TLockItem* lock = FindLock(page))
    {
        lock->m_nSwapLocation = location;
        lock->m_bSwappable = false;
    }
}

unsigned long long CDataCache::GetPageSwapLocation(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    return lock ? lock->m_nSwapLocation : 0;
}

ICacheTransaction* CDataCache::GetTxnForPage(unsigned int page)
{
    VCM::CAutoMutex guard(m_mutex);
    TLockItem* lock = FindLock(page);
    return lock ? lock->m_pOwner : nullptr;
}

} // namespace TARNIX::TDB
