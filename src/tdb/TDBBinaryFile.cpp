/*
 * Stores numbered pages of large objects in one file and tracks their use in a bit-set page at the
 * head of each page group. Callers get handles into cached extents, runs of neighbouring pages,
 * and end them with WritePage or ReleasePage. Page changes reach the file in FlushExtents, which
 * each hand-back runs unforced and a commit forces. m_bitsetMutex guards the current bit-set page,
 * m_extentMutex the cache and the undurable allocations; code that needs both takes m_bitsetMutex
 * first.
 */
#include "tdb/TDBBinaryFile.h"

#include "tdb/TDBError.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"
#include "vcm/VCMReport.h"

#include <wx/log.h>

#include <chrono>
#include <cstring>

namespace TARNIX::TDB
{

namespace
{

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counter distance as the file's stamps count it: less one across a sign-bit change.
unsigned int Distance(unsigned int now, unsigned int stamp)
{
    // For example, now 0x80000001 and stamp 0x7FFFFFFF differ by 2 and count as 1. Differing sign
    // bits mean that d is at least 1, so the subtraction below cannot wrap.
    unsigned int d = now - stamp;
    if ((now ^ stamp) & 0x80000000u)
        d -= 1;
    return d;
}

// Covers the page without its first four bytes, which hold the sum itself in big-endian order. A
// page of zeros has a sum other than 0, so a page that was never written fails CheckCRC.
unsigned int Adler(const unsigned char* data)
{
    return VCM::Adler32(1, data + 4, BINARY_PAGE_SIZE - 4);
}

} // namespace

// --- pages -------------------------------------------------------------------------------------

TBinaryPage::TBinaryPage(unsigned char* data, unsigned long long page)
    : m_pData(data), m_nPage(page), m_bOwnsData(data == nullptr)
{
    if (!m_pData)
        m_pData = new unsigned char[BINARY_PAGE_SIZE]();
}

TBinaryPage::~TBinaryPage()
{
    if (m_bOwnsData)
        delete[] m_pData;
}

unsigned int TBinaryPage::CalculateCRC()
{
    unsigned int sum = Adler(m_pData);
    VCM::PutBE32(m_pData, sum);
    return sum;
}

bool TBinaryPage::CheckCRC() const
{
    return VCM::GetBE32(m_pData) == Adler(m_pData);
}

void TBinaryPage::SetNextPage(unsigned long long next)
{
    VCM::PutBE64(m_pData + 4, next);
}

unsigned long long TBinaryPage::GetNextPage() const
{
    return VCM::GetBE64(m_pData + 4);
}

// Sets the first clear bit from the hint on and returns its index; 0 means full. Bit 0 stands for
// the bit-set page itself and must therefore be set beforehand. With byte 4 at 0xFF and byte 5 at
// 0x01, bit 1 of byte 5 is taken and the result is (5 - 4) * 8 + 1 = 9.
unsigned int TBinaryBitsetPage::GetFreePage()
{
    while (m_nHint + 4 <= BINARY_PAGE_SIZE && VCM::GetBE32(m_pData + m_nHint) == 0xFFFFFFFFu)
        m_nHint += 4;
    if (m_nHint + 4 > BINARY_PAGE_SIZE)
        return 0;
    for (unsigned int b = m_nHint; b < m_nHint + 4; ++b)
    {
        if (m_pData[b] == 0xFF)
            continue;
        unsigned int bit = 0;
        while (m_pData[b] & (1u << bit))
            ++bit;
        m_pData[b] = static_cast<unsigned char>(m_pData[b] | (1u << bit));
        m_bChanged = true;
        return (b - 4) * 8 + bit;
    }
    return 0;
}

void TBinaryBitsetPage::SetPageInUse(unsigned int bit)
{
    if (bit >= BINARY_GROUP_PAGES)
        throw EBinaryFileError(ERR_WRONG_BITSET_MARKING);
    m_pData[4 + bit / 8] = static_cast<unsigned char>(m_pData[4 + bit / 8] | (1u << (bit % 8)));
    m_nHint = 4;
    m_bChanged = true;
}

void TBinaryBitsetPage::FreePage(unsigned int bit)
{
    if (bit >= BINARY_GROUP_PAGES)
        return;
    m_pData[4 + bit / 8] = static_cast<unsigned char>(m_pData[4 + bit / 8] & ~(1u << (bit % 8)));
    // The freed bit may lie before the hint, so the next search starts over behind the checksum.
    m_nHint = 4;
    m_bChanged = true;
}

bool TBinaryBitsetPage::IsPageInUse(unsigned int bit) const
{
    if (bit >= BINARY_GROUP_PAGES)
        throw EBinaryFileError(ERR_WRONG_BITSET_TESTING);
    return (m_pData[4 + bit / 8] >> (bit % 8)) & 1;
}

unsigned int TBinaryBitsetPage::CalculateCRC()
{
    unsigned int sum = Adler(m_pData);
    VCM::PutBE32(m_pData, sum);
    return sum;
}

bool TBinaryBitsetPage::CheckCRC() const
{
    return VCM::GetBE32(m_pData) == Adler(m_pData);
}

unsigned char* TBinaryExtent::GetBuffer(unsigned long long page)
{
    return m_data + (page - m_nFirstPage) * BINARY_PAGE_SIZE;
}

void TBinaryExtent::SetDirty(unsigned long long page)
{
    m_bPageDirty[page - m_nFirstPage] = true;
    m_bDirty = true;
}

void TBinaryExtent::Reset()
{
    std::memset(m_bPageDirty, 0, sizeof(m_bPageDirty));
    m_nLoadStamp = 0;
    m_bDirty = m_bNew = false;
}

bool TBinaryExtent::HasHadNoRecentOps(unsigned int loadCounter) const
{
    return Distance(loadCounter, m_nLoadStamp) > 7;
}

bool TBinaryExtent::HasNotBeenUsedRecently(unsigned int useCounter) const
{
    return Distance(useCounter, m_nUseStamp) > 63;
}

// --- file --------------------------------------------------------------------------------------

CBinaryFile::CBinaryFile() : m_nLastExtensionMs(NowMs() - 31000) {}

// Writes nothing from the cache, so CommitBitsetChanges and FlushExtents(true) must come first if
// changes are to be kept. Handles still out would point into the extents deleted here.
CBinaryFile::~CBinaryFile()
{
    delete m_pBitset;
    while (TBinaryExtent* extent = m_cached.RemoveHead())
        delete extent;
    while (TBinaryExtent* extent = m_free.RemoveHead())
        delete extent;
}

bool CBinaryFile::Initialise(const wchar_t* path, unsigned int flags)
{
    m_nFlags = flags;
    m_strFileName = VCM::CString(path) + L".tbf";
    bool existed = FILE_Open(m_strFileName.wc_str(), true);
    if (!existed)
    {
        if (!(flags & 0x01) || !FILE_Open(m_strFileName.wc_str(), false))
            return false;
    }
    if (!FILE_Attach())
    {
        FILE_Close();
        return false;
    }
    if (!existed)
        InitialiseDatabase();
    m_nPageCount = static_cast<unsigned int>(FILE_GetSize() / BINARY_PAGE_SIZE);
    return true;
}

void CBinaryFile::InitialiseDatabase()
{
    TBinaryBitsetPage* first = AllocBitsetPage(1);
    first->m_pData[4] = static_cast<unsigned char>(first->m_pData[4] | 0x01);
    first->m_bChanged = true;
    ReleasePage(first);
    FlushExtents(true);
}

void CBinaryFile::Attach()
{
    if (FILE_IsDetached())
        FILE_Attach();
}

void CBinaryFile::Detach()
{
    if (FILE_IsOpen() && !FILE_IsDetached())
        FILE_Detach();
}

bool CBinaryFile::ReOpen()
{
    if (!FILE_Open(m_strFileName.wc_str(), true))
        return false;
    VCM::CAutoMutex guard(m_extentMutex);
    m_nPageCount = static_cast<unsigned int>(FILE_GetSize() / BINARY_PAGE_SIZE);
    return true;
}

void CBinaryFile::RaiseNoExtent() const
{
    throw EBinaryFileError(*this, ERR_NO_SUCH_EXTENT);
}

// Returns the cached or freshly loaded extent that holds page, counted from 1. The caller holds
// m_extentMutex and calls HandOut before letting it go, or a flush could recycle the extent.
// Reading past the end throws, while the allocating uses get a zeroed extent there.
TBinaryExtent* CBinaryFile::FindExtent(unsigned long long page, TExtentUse use)
{
    if (page == 0)
        RaiseNoExtent();
    for (TBinaryExtent* extent = m_cached.GetHead(); extent;)
    {
        if (extent->m_nFirstPage <= page && page < extent->m_nFirstPage + BINARY_EXTENT_PAGES)
            return extent;
        __POSITION* pos = reinterpret_cast<__POSITION*>(extent);
        m_cached.GetNext(pos);
        extent = pos ? m_cached.GetAt(pos) : nullptr;
    }
    unsigned long long first = page - ((page - 1) % BINARY_EXTENT_PAGES);
    if (use == eExtentRead && m_nPageCount < first)
        RaiseNoExtent();
    TBinaryExtent* extent = m_free.RemoveHead();
    if (!extent)
        extent = new TBinaryExtent();
    extent->m_nFirstPage = first;
    extent->m_nUsers = 0;
    extent->Reset();
    // An allocation also loads an extent that begins inside the file: a flush writes from the
    // first dirty page to the extent's end, so the neighbours must hold their stored bytes by
    // then.
    bool read = use == eExtentRead || first <= m_nPageCount;
    if (use != eExtentBitset || read)
        extent->m_nLoadStamp = ++m_nLoadCounter;
    if (read)
    {
        try
        {
            long n =
                FILE_Read((first - 1) * BINARY_PAGE_SIZE, extent->m_data, sizeof(extent->m_data));
            if (n < static_cast<long>(sizeof(extent->m_data)))
                std::memset(extent->m_data + n, 0, sizeof(extent->m_data) - static_cast<size_t>(n));
        }
        catch (...)
        {
            m_free.AddHead(extent);
            throw;
        }
    }
    else
    {
        std::memset(extent->m_data, 0, sizeof(extent->m_data));
        extent->m_bNew = true;
    }
    m_cached.AddTail(extent);
    return extent;
}

void CBinaryFile::HandOut(TBinaryExtent* extent)
{
    ++extent->m_nUsers;
    extent->m_nUseStamp = ++m_nUseCounter;
}

TBinaryPage* CBinaryFile::ReadPage(unsigned long long page, bool forWrite)
{
    TBinaryPage* handle;
    {
        VCM::CAutoMutex guard(m_extentMutex);
        TBinaryExtent* extent = FindExtent(page, eExtentRead);
        handle = new TBinaryPage(extent->GetBuffer(page), page);
        handle->m_pExtent = extent;
        HandOut(extent);
    }
    // Checked without the lock, as the user count keeps the extent in place. For writing, a page
    // with a wrong checksum is taken as it is: WritePage gives it a new sum and deletes the
    // handle, then the page is read again, with false to rule out endless recursion.
    if (handle->CheckCRC())
        return handle;
    if (forWrite)
    {
        WritePage(handle);
        return ReadPage(page, false);
    }
    ReleasePage(handle);
    throw EBinaryFileError(*this, ERR_BINARY_PAGE_CHECKSUM);
}

unsigned long long CBinaryFile::AllocateNewPage(IBinaryTransaction* txn)
{
    VCM::CAutoMutex guard(m_bitsetMutex);
    // Starts at the current bit-set page, or at the first group when none is held. A full group
    // leads to the next, which AllocBitsetPage creates when it lies past the end.
    unsigned long long start = m_pBitset ? m_pBitset->m_nPage : 1;
    for (;;)
    {
        if (!m_pBitset)
            m_pBitset = AllocBitsetPage(start);
        unsigned int bit = m_pBitset->GetFreePage();
        if (bit == 0)
        {
            TBinaryBitsetPage* full = m_pBitset;
            m_pBitset = nullptr;
            ReleasePage(full);
            start += BINARY_GROUP_PAGES;
            continue;
        }
        // In the first group start is 1, so bit 3 gives page 4; FreePage turns 4 back into bit 3
        // by (4 - 1) % BINARY_GROUP_PAGES.
        unsigned long long page = start + bit;
        if (txn)
            txn->AllocBinaryPage(page);
        if (m_pLog)
        {
            VCM::CAutoMutex extents(m_extentMutex);
            // Taken after the transaction has been told, so a record it appended there is covered.
            // Until the log is durable up to this count, MaskUndurable hides the bit.
            m_undurable[page] = m_pLog->GetLogAppendCount();
        }
        return page;
    }
}

TBinaryPage* CBinaryFile::AllocNewPage(IBinaryTransaction* txn)
{
    unsigned long long page = AllocateNewPage(txn);
    VCM::CAutoMutex guard(m_extentMutex);
    // The page is already marked in use, so no other allocation gets it between the two locks. Its
    // buffer is not cleared and may hold bytes from an earlier use.
    TBinaryExtent* extent = FindExtent(page, eExtentAlloc);
    TBinaryPage* handle = new TBinaryPage(extent->GetBuffer(page), page);
    handle->m_pExtent = extent;
    HandOut(extent);
    return handle;
}

TBinaryPage* CBinaryFile::AllocPageForRecover(unsigned long long page)
{
    VCM::CAutoMutex guard(m_extentMutex);
    TBinaryExtent* extent = FindExtent(page, eExtentAlloc);
    // The handle fills a zeroed buffer of its own; the extent keeps its old bytes until WritePage
    // copies the new ones in.
    TBinaryPage* handle = new TBinaryPage(nullptr, page);
    handle->m_pExtent = extent;
    HandOut(extent);
    return handle;
}

// Takes over the handle and deletes it; the bytes stay in the extent, marked dirty, until a flush
// writes them.
void CBinaryFile::WritePage(TBinaryPage* page)
{
    if (!page)
        return;
    page->CalculateCRC();
    {
        VCM::CAutoMutex guard(m_extentMutex);
        if (TBinaryExtent* extent = page->m_pExtent)
        {
            unsigned char* target = extent->GetBuffer(page->m_nPage);
            if (target != page->m_pData)
                std::memcpy(target, page->m_pData, BINARY_PAGE_SIZE);
            extent->SetDirty(page->m_nPage);
            if (extent->m_nUsers)
                --extent->m_nUsers;
        }
    }
    delete page;
    FlushExtents(false);
}

void CBinaryFile::ReleasePage(TBinaryPage* page)
{
    if (!page)
        return;
    {
        VCM::CAutoMutex guard(m_extentMutex);
        if (page->m_pExtent && page->m_pExtent->m_nUsers)
            --page->m_pExtent->m_nUsers;
    }
    delete page;
    FlushExtents(false);
}

TBinaryBitsetPage* CBinaryFile::AllocBitsetPage(unsigned long long page)
{
    VCM::CAutoMutex guard(m_extentMutex);
    TBinaryExtent* extent = FindExtent(page, eExtentBitset);
    TBinaryBitsetPage* bits = new TBinaryBitsetPage();
    bits->m_pData = extent->GetBuffer(page);
    bits->m_nPage = page;
    bits->m_pExtent = extent;
    HandOut(extent);
    // A new group must mark its own bit-set page, since GetFreePage uses 0 for full. In an extent
    // that is not new, a stored checksum of 0 is taken for a page never written and left alone;
    // another mismatch leads to a rebuild.
    if (extent->m_bNew)
    {
        bits->m_pData[4] = static_cast<unsigned char>(bits->m_pData[4] | 0x01);
        bits->m_bChanged = true;
    }
    else if (VCM::GetBE32(bits->m_pData) != 0 && !bits->CheckCRC())
        RebuildBitset(bits);
    return bits;
}

void CBinaryFile::RebuildBitset(TBinaryBitsetPage* bits)
{
    // A bit-set page is rewritten in place, so a power loss can tear it. Its exact bits could
    // only come from a walk of every large object; until a check repairs them, every page the
    // file holds counts as in use: space may stay unused, but no page in use is given out
    // twice. Recovery then replays the allocations and releases logged since the last
    // checkpoint.
    std::memset(bits->m_pData + 4, 0, BINARY_PAGE_SIZE - 4);
    for (unsigned long long p = bits->m_nPage;
         p <= m_nPageCount && p - bits->m_nPage < BINARY_GROUP_PAGES; ++p)
    {
        unsigned int bit = static_cast<unsigned int>(p - bits->m_nPage);
        bits->m_pData[4 + bit / 8] =
            static_cast<unsigned char>(bits->m_pData[4 + bit / 8] | (1u << (bit % 8)));
    }
    bits->m_pData[4] = static_cast<unsigned char>(bits->m_pData[4] | 0x01);
    bits->m_bChanged = true;
    VCM::ReportWarning(L"Bit-set page %llu of large-object file '%s' was damaged and is rebuilt; "
                       L"unused pages stay allocated until the database is checked and repaired",
                       bits->m_nPage, m_strFileName.wc_str());
}

void CBinaryFile::ReleasePage(TBinaryBitsetPage* page)
{
    if (!page)
        return;
    {
        VCM::CAutoMutex guard(m_extentMutex);
        if (TBinaryExtent* extent = page->m_pExtent)
        {
            if (page->m_bChanged)
            {
                page->CalculateCRC();
                extent->SetDirty(page->m_nPage);
            }
            if (extent->m_nUsers)
                --extent->m_nUsers;
        }
    }
    delete page;
    FlushExtents(false);
}

// Makes the bit-set page of page's group the current one; the caller holds m_bitsetMutex. Page 4
// leads to bit-set page 1, and page BINARY_GROUP_PAGES + 1 is itself the one of the second group.
void CBinaryFile::SelectBitsetPage(unsigned long long page)
{
    if (page == 0)
        throw EBinaryFileError(ERR_WRONG_BITSET_MARKING);
    unsigned long long bitsetPage = page - (page - 1) % BINARY_GROUP_PAGES;
    if (m_pBitset && m_pBitset->m_nPage != bitsetPage)
    {
        TBinaryBitsetPage* old = m_pBitset;
        // Cleared before the release, which deletes the handle and may throw from its flush, so no
        // dead pointer remains.
        m_pBitset = nullptr;
        ReleasePage(old);
    }
    if (!m_pBitset)
        m_pBitset = AllocBitsetPage(bitsetPage);
}

void CBinaryFile::FreePage(unsigned long long page)
{
    if (page == 0)
        return;
    VCM::CAutoMutex guard(m_bitsetMutex);
    SelectBitsetPage(page);
    m_pBitset->FreePage(static_cast<unsigned int>((page - 1) % BINARY_GROUP_PAGES));
    VCM::CAutoMutex extents(m_extentMutex);
    m_undurable.erase(page);
}

bool CBinaryFile::PruneUndurable()
{
    VCM::CAutoMutex guard(m_extentMutex);
    if (m_undurable.empty())
        return false;
    // Without a log everything counts as durable. An allocation noted at count 120 stays while the
    // log is durable to 118 and goes at 120. The result tells whether some still wait.
    const unsigned long long durable = m_pLog ? m_pLog->GetLogDurableCount() : ~0ull;
    for (auto it = m_undurable.begin(); it != m_undurable.end();)
        it = it->second <= durable ? m_undurable.erase(it) : std::next(it);
    return !m_undurable.empty();
}

void CBinaryFile::SetPageInUse(unsigned long long page)
{
    VCM::CAutoMutex guard(m_bitsetMutex);
    SelectBitsetPage(page);
    m_pBitset->SetPageInUse(static_cast<unsigned int>((page - 1) % BINARY_GROUP_PAGES));
}

bool CBinaryFile::IsPageInUse(unsigned long long page)
{
    if (page == 0)
        return false;
    VCM::CAutoMutex guard(m_bitsetMutex);
    SelectBitsetPage(page);
    return m_pBitset->IsPageInUse(static_cast<unsigned int>((page - 1) % BINARY_GROUP_PAGES));
}

// Only the release gives the held bit-set page its checksum and marks its extent dirty, so this
// has to run before a forced flush that is to store the allocations.
void CBinaryFile::CommitBitsetChanges()
{
    VCM::CAutoMutex guard(m_bitsetMutex);
    if (TBinaryBitsetPage* bits = m_pBitset)
    {
        m_pBitset = nullptr;
        ReleasePage(bits);
    }
}

// Writes dirty extents and recycles idle ones. Unforced, it does nothing below 8 cached extents
// and passes over those in use or loaded recently; forced, it writes each dirty extent.
void CBinaryFile::FlushExtents(bool force)
{
    VCM::CAutoMutex guard(m_extentMutex);
    if (!force && m_cached.GetCount() < 8)
        return;
    for (TBinaryExtent* extent = m_cached.GetHead(); extent;)
    {
        __POSITION* pos = reinterpret_cast<__POSITION*>(extent);
        m_cached.GetNext(pos);
        TBinaryExtent* next = pos ? m_cached.GetAt(pos) : nullptr;
        // A forced flush is what a commit relies on to find its pages on disk, so it writes
        // extents that handles still point into as well: the bit-set page an allocation
        // holds lies in the first extent of its group, and a running transaction may hold a
        // page beside the committed ones. Such an extent is only never recycled. Its pages
        // that a handle is still filling belong to no committed object; they go out again
        // once they are stored.
        if (extent->m_nUsers && !force)
        {
            extent = next;
            continue;
        }
        if (extent->m_bDirty)
        {
            if (!force && !extent->HasHadNoRecentOps(m_nLoadCounter))
            {
                extent = next;
                continue;
            }
            if (extent->m_bNew)
                EnsurePageCreated(extent->m_nFirstPage + BINARY_EXTENT_PAGES - 1);
            // A dirty extent has at least one page flag set, so i stays below BINARY_EXTENT_PAGES.
            // One write covers the run from there to the end, clean pages included.
            unsigned int i = 0;
            while (i < BINARY_EXTENT_PAGES && !extent->m_bPageDirty[i])
                ++i;
            const unsigned char* run = extent->m_data + i * BINARY_PAGE_SIZE;
            const size_t length = (BINARY_EXTENT_PAGES - i) * BINARY_PAGE_SIZE;
            // A bit-set page goes out without the allocations the log may still lose, and
            // stays marked changed until it can go out whole.
            unsigned char masked[BINARY_PAGE_SIZE * BINARY_EXTENT_PAGES];
            bool withheld = i == 0 && (extent->m_nFirstPage - 1) % BINARY_GROUP_PAGES == 0 &&
                            MaskUndurable(extent->m_nFirstPage, run, masked);
            if (withheld && !force)
            {
                // Left for the next forced flush (a commit's), not written again and again.
                extent = next;
                continue;
            }
            FILE_Write((extent->m_nFirstPage - 1 + i) * BINARY_PAGE_SIZE, withheld ? masked : run,
                       length);
            extent->Reset();
            if (withheld)
                extent->SetDirty(extent->m_nFirstPage);
        }
        if (!extent->m_bDirty && extent->m_nUsers == 0 && m_cached.GetCount() >= 9 &&
            extent->HasNotBeenUsedRecently(m_nUseCounter))
        {
            m_cached.RemoveAt(reinterpret_cast<__POSITION*>(extent));
            m_free.AddHead(extent);
        }
        extent = next;
    }
}

// Copies the extent to masked and clears there the bits of allocations the log may still lose;
// returns false, with masked untouched, when there are none. The caller holds m_extentMutex.
bool CBinaryFile::MaskUndurable(unsigned long long bitsetPage, const unsigned char* extent,
                                unsigned char* masked)
{
    if (m_undurable.empty())
        return false;
    const unsigned long long durable = m_pLog ? m_pLog->GetLogDurableCount() : ~0ull;
    bool any = false;
    auto it = m_undurable.lower_bound(bitsetPage);
    while (it != m_undurable.end() && it->first < bitsetPage + BINARY_GROUP_PAGES)
    {
        if (it->second <= durable)
        {
            it = m_undurable.erase(it);
            continue;
        }
        if (!any)
            std::memcpy(masked, extent, BINARY_PAGE_SIZE * BINARY_EXTENT_PAGES);
        any = true;
        // With bit-set page 1, page 12 is bit 11, that is bit 3 of byte 5.
        unsigned int bit = static_cast<unsigned int>(it->first - bitsetPage);
        masked[4 + bit / 8] = static_cast<unsigned char>(masked[4 + bit / 8] & ~(1u << (bit % 8)));
        ++it;
    }
    if (any)
    {
        TBinaryBitsetPage copy;
        copy.m_pData = masked;
        copy.CalculateCRC();
    }
    return any;
}

void CBinaryFile::EnsurePageCreated(unsigned long long page)
{
    // FlushExtents calls this with the mutex already held, so the mutex has to allow a second lock
    // by the same thread.
    VCM::CAutoMutex guard(m_extentMutex);
    if (m_nPageCount >= page)
        return;
    long long now = NowMs();
    // Extensions less than 30 seconds apart double the step, from 512 up to 8192, where it stays;
    // a longer pause brings it back to 512. The constructor sets the last time 31 seconds back, so
    // an early first extension also gets 512.
    bool frequent = now - m_nLastExtensionMs < 30000;
    if (m_nGrowthStep <= 8191)
        m_nGrowthStep = frequent ? m_nGrowthStep * 2 : 512;
    else if (!frequent)
        m_nGrowthStep = 512;
    // Rounds up to the next multiple of the step, which must be a power of two for the mask: with
    // step 512, page 8 gives 512 and page 512 gives 1024.
    unsigned long long count = page + m_nGrowthStep - (page & (m_nGrowthStep - 1));
    // Growth ends with the group's last page. The next group's bit-set page then stays past the
    // end, so its first use gets a new extent, in which AllocBitsetPage marks bit 0.
    unsigned long long groupFirst = page - (page - 1) % BINARY_GROUP_PAGES;
    if (count - groupFirst > BINARY_GROUP_PAGES - 1)
        count = groupFirst + BINARY_GROUP_PAGES - 1;
    if (count != page)
    {
        unsigned char zero[BINARY_PAGE_SIZE] = {};
        // One zero page at the new end stretches the file. When count equals page it is left out,
        // since FlushExtents writes up to that page right afterwards.
        FILE_Write((count - 1) * BINARY_PAGE_SIZE, zero, BINARY_PAGE_SIZE);
    }
    m_nPageCount = static_cast<unsigned int>(count);
    m_nLastExtensionMs = now;
}

} // namespace TARNIX::TDB
