/*
 * Reads, checks and edits B-tree pages, continuation pages and page bit sets in place, with the
 * big-endian header and entries addressed by byte offset. A CPage is a handle that carries a cache
 * hold plus a read position; copies take their own hold, moves pass it on, and Release gives it
 * back. Searches ask EntryOffsets for a shared list of entry starts and walk the entries one by
 * one when they get none. Edits go through SetDirty, which demands a writable private entry and
 * drops that list; a few edits take the list beforehand with OffsetsToKeep, adjust it and put it
 * back with KeepOffsets.
 */
#include "tdb/TDBPage.h"

#include "tdb/TDBCache.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"
#include "vcm/VCMDataBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace TARNIX::TDB
{

namespace
{

// Bytes used of a page image, kept within the page whatever the header claims. Local to this
// file so that the leaf walk, which asks once per entry, does not pay a library call each time.
unsigned int TrustedBytesUsed(const unsigned char* d)
{
    // A page flagged as a bit set counts as full whatever its stored count says. For the others
    // the count is clamped between the header size and the page size, so a walk bounded by the
    // result stays inside the page buffer.
    unsigned int used =
        (VCM::GetBE16(d + 16) & PAGE_FLAG_BITSET) ? PAGE_SIZE : VCM::GetBE16(d + 18);
    if (used < PAGE_HEADER_SIZE)
        return PAGE_HEADER_SIZE;
    return used > PAGE_SIZE ? PAGE_SIZE : used;
}

// End of the leaf entry at `pos` within `used` bytes, or 0 when it runs past them.
unsigned int LeafEnd(const unsigned char* d, unsigned int used, unsigned int pos)
{
    // A position equal to `used` fails here, which is how a walk ends normally. The same 0 comes
    // back for an entry that runs past the end, so a walker cannot tell the two cases apart;
    // IsSoundPageImage can, because it asks only while the position is below `used`.
    if (pos < PAGE_HEADER_SIZE || pos + 1 > used)
        return 0;
    unsigned int length = d[pos];
    if (pos + 1 + length + 2 > used)
        return 0;
    // An entry is a length byte, the key, a two-byte descriptor and the data. The low 14 bits of
    // the descriptor give the data length: an entry at 20 with a 3-byte key and descriptor 0x4005
    // ends at 20 + 1 + 3 + 2 + 5 = 31.
    unsigned short descriptor = VCM::GetBE16(d + pos + 1 + length);
    // Bit 0x4000 says that the record starts with the key and that this part was left out; bit
    // 0x8000 says that the record is continued. AddToLeaf and UpdateCurrent do not store both
    // together, so the pair marks a damaged entry and stops the walk.
    if ((descriptor & 0xC000) == 0xC000)
        return 0;
    unsigned int end = pos + 1 + length + 2 + (descriptor & 0x3FFFu);
    return end <= used ? end : 0;
}

// End of the index key entry at `pos` (key and child) within `used` bytes, or 0 when it runs
// past them.
unsigned int IndexEnd(const unsigned char* d, unsigned int used, unsigned int pos)
{
    // Key entries begin at 24 because the four bytes before them hold the initial child pointer,
    // which has no key. A position of 0, used as the end mark by the methods that step through
    // entries, is refused here as well.
    if (pos < 24 || pos + 1 > used)
        return 0;
    unsigned int end = pos + 1 + d[pos] + 4;
    return end <= used ? end : 0;
}

// Key order (bytewise as unsigned bytes, the shorter of two equal prefixes first) as -1, 0
// or 1. Every insert compares its key with a few hundred stored ones on the way down; words
// compared as big-endian numbers give memcmp's order without a library call each. The last
// word of the common part may overlap the one before: the bytes they share are equal by then.
inline int CompareKeys(const unsigned char* a, unsigned int la, const unsigned char* b,
                       unsigned int lb)
{
    unsigned int common = la < lb ? la : lb;
    // With 8 or more common bytes the loop reads whole words and pulls the last one back to end
    // exactly at `common`. For 20 bytes the words start at 0, 8 and 12; for 11 bytes they start at
    // 0 and 3. Shorter keys are compared byte by byte, since a word read would go past their end.
    if (common >= 8)
    {
        for (unsigned int i = 0;;)
        {
            std::uint64_t x = VCM::GetBE64(a + i), y = VCM::GetBE64(b + i);
            if (x != y)
                return x < y ? -1 : 1;
            if (i + 8 == common)
                break;
            i = std::min(i + 8, common - 8);
        }
    }
    else
    {
        for (unsigned int i = 0; i < common; ++i)
        {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

const unsigned char* KeyBytes(const VCM::CDataBuffer& key)
{
    return reinterpret_cast<const unsigned char*>(key.GetBuffer());
}

// Keys are stored with a one-byte length; a longer key is refused rather than cut, so two
// different keys can never end up equal on the page.
void CheckKeyLength(const CTable* table, size_t length)
{
    if (length > MAX_KEY_LENGTH)
        throw EDatabaseError(table, ERR_UNABLE_TO_ADD_RECORD);
}

// The buffer gets its own bytes and is rewound, so the caller reads from the first byte. The
// extracting methods depend on the copy, as they remove the source bytes from the page right
// afterwards.
void CopyInto(VCM::CDataBuffer& buffer, const unsigned char* data, size_t n)
{
    buffer.Reset();
    buffer.AppendData(reinterpret_cast<const char*>(data), n);
    buffer.Rewind();
}

} // namespace

// The sum starts at byte 4 because the first four bytes hold the checksum itself. The lower clamp
// keeps `used - 4` from wrapping round to a huge length when the header claims fewer than 4 bytes.
unsigned int CalculatePageChecksum(const unsigned char* page, unsigned int used)
{
    if (used < 4)
        used = 4;
    if (used > PAGE_SIZE)
        used = PAGE_SIZE;
    return VCM::Adler32(1, page + 4, used - 4);
}

// Returns the count as the header states it, with no clamping, so the callers that judge a page
// image can notice a bad count. CPage::GetBytesUsed gives the clamped value instead; the two
// differ for a damaged header.
unsigned int GetPageBytesUsed(const unsigned char* page)
{
    if (VCM::GetBE16(page + 16) & PAGE_FLAG_BITSET)
        return PAGE_SIZE;
    return VCM::GetBE16(page + 18);
}

// Returns 0 for a good image and an error code otherwise. The header count is tested first because
// it sets the length of the checksum. A sum over the used bytes or over the whole page is
// accepted, so bytes after the used part matter only for images that were summed in full.
TErrorCode CheckPageImage(const unsigned char* page)
{
    unsigned int used = GetPageBytesUsed(page);
    if (used < PAGE_HEADER_SIZE || used > PAGE_SIZE)
        return ERR_INVALID_PAGE_HEADER.m_nCode;
    unsigned int stored = VCM::GetBE32(page);
    if (stored == CalculatePageChecksum(page, used) ||
        stored == CalculatePageChecksum(page, PAGE_SIZE))
        return 0;
    return ERR_INVALID_PAGE_CRC.m_nCode;
}

// Returns the number of bytes the checksum covers. With a count outside the page the sum is taken
// over the full page, but that does not make the image valid: CheckPageImage still refuses it for
// its header.
unsigned int StorePageChecksum(unsigned char* page)
{
    unsigned int used = GetPageBytesUsed(page);
    if (used < PAGE_HEADER_SIZE || used > PAGE_SIZE)
        used = PAGE_SIZE;
    VCM::PutBE32(page, CalculatePageChecksum(page, used));
    return used;
}

// Checks the structure and not the checksum. The flags must match one of the listed combinations
// exactly, so an unexpected extra bit fails the page. Continuation and bit-set pages pass on flags
// and byte count alone, since their content has no entries to walk.
bool IsSoundPageImage(const unsigned char* page)
{
    const unsigned short flags = VCM::GetBE16(page + 16);
    switch (flags)
    {
    case 0:
    case PAGE_FLAG_ROOT:
    case PAGE_FLAG_LEAF:
    case PAGE_FLAG_LEAF | PAGE_FLAG_ROOT:
    case PAGE_FLAG_CONTINUATION:
    case PAGE_FLAG_BITSET:
        break;
    default:
        return false;
    }
    const unsigned int used = GetPageBytesUsed(page);
    if (used < PAGE_HEADER_SIZE || used > PAGE_SIZE)
        return false;
    if (flags & (PAGE_FLAG_CONTINUATION | PAGE_FLAG_BITSET))
        return true;
    // Entries end exactly at bytes used, keys strictly ascending.
    const bool leaf = (flags & PAGE_FLAG_LEAF) != 0;
    // An index page needs at least its initial child pointer, which ends at 24. A leaf has no such
    // minimum: one with only a header skips the loop below and counts as sound.
    if (!leaf && used < 24)
        return false;
    const unsigned char* previous = nullptr;
    unsigned int previousLength = 0;
    unsigned int pos = leaf ? PAGE_HEADER_SIZE : 24;
    while (pos < used)
    {
        const unsigned int end = leaf ? LeafEnd(page, used, pos) : IndexEnd(page, used, pos);
        if (end == 0)
            return false;
        const unsigned char* key = page + pos + 1;
        // Equal neighbours fail along with descending ones. The binary search in FirstKeyAbove and
        // the duplicate checks on insert look at few keys and give right answers only when the
        // order is strict.
        if (previous && CompareKeys(previous, previousLength, key, page[pos]) >= 0)
            return false;
        previous = key;
        previousLength = page[pos];
        pos = end;
    }
    return true;
}

// --- handle ------------------------------------------------------------------------------------

CPage::CPage() {}

// Takes over a hold that the caller already has on the item: nothing is acquired here, yet the
// destructor gives one back. A view handle takes part in no counting at all, so something else
// must keep the item alive while the view is used.
CPage::CPage(CDatabase* database, TCacheItem* item, bool write, bool view)
    : m_pDatabase(database), m_pItem(item), m_bWrite(write), m_bView(view)
{
}

CPage::CPage(const CPage& other)
    : m_pDatabase(other.m_pDatabase), m_pItem(other.m_pItem), m_nCurrent(other.m_nCurrent),
      m_nScan(other.m_nScan), m_bWrite(other.m_bWrite), m_bView(other.m_bView),
      m_bRepositioned(other.m_bRepositioned)
{
    // Should this throw, the object was never constructed and its destructor does not run, so no
    // hold is given back that was not taken.
    Acquire();
}

CPage::CPage(CPage&& other) noexcept
    : m_pDatabase(other.m_pDatabase), m_pItem(other.m_pItem), m_nCurrent(other.m_nCurrent),
      m_nScan(other.m_nScan), m_bWrite(other.m_bWrite), m_bView(other.m_bView),
      m_bRepositioned(other.m_bRepositioned)
{
    // An empty item pointer is what makes the source give nothing back in its destructor. The hold
    // now has this handle as its one owner.
    other.m_pItem = nullptr;
}

CPage& CPage::operator=(CPage&& other)
{
    if (this == &other)
        return *this;
    // The hold moves over as it is; only the one given up goes back to the cache. Should
    // that throw, `other` still owns its hold and gives it back itself.
    Release();
    TakeHold(other);
    CopyPosition(other);
    return *this;
}

CPage& CPage::operator=(const CPage& other)
{
    if (this == &other)
        return *this;
    // Two handles on the same item with the same rights need no trip to the cache; copying the
    // position is enough. A difference in write or view mode counts as another hold, since it is
    // released in another way.
    bool sameHold =
        other.m_pItem == m_pItem && other.m_bWrite == m_bWrite && other.m_bView == m_bView;
    if (!sameHold)
    {
        // Take the new hold before giving up the old one, so an entry both handles share
        // never drops to no holder in between.
        CPage taken(other);
        Release();
        TakeHold(taken);
    }
    CopyPosition(other);
    return *this;
}

// Overwrites the current item without releasing it, so Release must have run first. Clearing the
// source pointer keeps the hold from being given back twice.
void CPage::TakeHold(CPage& from)
{
    m_pItem = from.m_pItem;
    m_bWrite = from.m_bWrite;
    m_bView = from.m_bView;
    from.m_pItem = nullptr;
}

void CPage::CopyPosition(const CPage& from)
{
    m_pDatabase = from.m_pDatabase;
    m_nCurrent = from.m_nCurrent;
    m_nScan = from.m_nScan;
    m_bRepositioned = from.m_bRepositioned;
}

CPage::~CPage()
{
    try
    {
        Release();
    }
    catch (...)
    {
        // A failed swap-out keeps the entry in the cache (see CDataCache::ReleaseCachePageRef);
        // a destructor cannot report it further.
    }
}

// Empty handles and views hold nothing. An item that belongs to no cache is counted directly here;
// the cache does the counting for its own entries and is told whether the hold is for writing,
// which must match the value given on release.
void CPage::Acquire()
{
    if (!m_pItem || m_bView)
        return;
    CDataCache* cache = m_pItem->m_pCache;
    if (!cache)
    {
        ++m_pItem->m_nRefs;
        return;
    }
    cache->AddPageHold(m_pItem, m_bWrite);
}

void CPage::Release()
{
    TCacheItem* item = m_pItem;
    if (!item || m_bView)
        return;
    // The pointer is cleared before the cache is called, because that call can throw. The handle
    // is then already empty, and a later Release or the destructor does not give the same hold
    // back a second time.
    m_pItem = nullptr;
    CDataCache* cache = item->m_pCache;
    if (!cache)
    {
        if (item->m_nRefs > 0)
            --item->m_nRefs;
        // An item without a cache has no other owner to clean it up, so the last handle deletes
        // it, provided it is marked as lying outside the pool.
        if (item->m_nRefs == 0 && item->m_bOutsidePool)
            delete item;
        return;
    }
    cache->ReleasePageHold(item, m_bWrite);
}

unsigned int CPage::GetPageNo() const
{
    return m_pItem ? m_pItem->m_nPage : 0;
}

unsigned char* CPage::GetData() const
{
    return m_pItem ? m_pItem->m_data : nullptr;
}

unsigned int CPage::Get32(unsigned int offset) const
{
    return m_pItem ? VCM::GetBE32(m_pItem->m_data + offset) : 0;
}

unsigned short CPage::Get16(unsigned int offset) const
{
    return m_pItem ? VCM::GetBE16(m_pItem->m_data + offset) : 0;
}

// Unlike the getters, the two Put methods do not test for an empty handle and do not mark the
// page. The edits in this class call SetDirty first, which throws on an empty handle, and new
// callers must keep to that order.
void CPage::Put32(unsigned int offset, unsigned int value)
{
    VCM::PutBE32(m_pItem->m_data + offset, value);
}

void CPage::Put16(unsigned int offset, unsigned short value)
{
    VCM::PutBE16(m_pItem->m_data + offset, value);
}

unsigned short CPage::GetBytesUsed() const
{
    // The readers never step outside the page, whatever the header claims.
    return static_cast<unsigned short>(m_pItem ? TrustedBytesUsed(m_pItem->m_data)
                                               : PAGE_HEADER_SIZE);
}

void CPage::SetDirty()
{
    // Changing a page takes three things: an item, a write hold and a private entry. Failing any
    // of them throws before a byte changes, provided SetDirty is called ahead of the edit. The
    // database name is looked up only for the error text.
    if (!m_pItem || !m_bWrite || !m_pItem->m_bPrivate)
    {
        VCM::CString name;
        if (m_pItem && m_pItem->m_pCache && m_pItem->m_pCache->GetDatabase())
            name = m_pItem->m_pCache->GetDatabase()->GetDataFileName();
        throw EDatabaseError(name, ERR_MODIFY_WITHOUT_WRITE_LOCK);
    }
    m_pItem->m_bDirty = true;
    // Every edit marks the page before or after changing it, and the offsets are taken only by
    // searches, never in the middle of an edit.
    m_pItem->DropOffsets();
}

void CPage::SetHeader32(unsigned int offset, unsigned int value)
{
    // Writing the value already there leaves the page clean, so it neither marks the page as
    // changed nor costs the entry offsets.
    if (Get32(offset) == value)
        return;
    SetDirty();
    Put32(offset, value);
}

void CPage::SetFlags(unsigned short flags)
{
    // Values above 15 are ignored without an error, so a caller gets no sign that nothing was set.
    if (flags > 15 || GetFlags() == flags)
        return;
    SetDirty();
    Put16(16, flags);
}

void CPage::SetBytesUsed(unsigned short used)
{
    // Compares with the raw header field and not with GetBytesUsed. A damaged count of 5 would
    // read as the header size through the clamped getter, and setting the header size would then
    // be skipped and leave the 5 in place.
    if (used < PAGE_HEADER_SIZE || used > PAGE_SIZE || Get16(18) == used)
        return;
    SetDirty();
    Put16(18, used);
}

// Resets the header fields but does not wipe the entry area: the byte count alone makes the page
// empty. An index page is not searchable yet after this, because its count is below 24 until
// AddInitialPtrToIndex has run.
void CPage::InitCommon(unsigned int parent, unsigned int next, unsigned int previous,
                       unsigned short flags)
{
    SetDirty();
    Put32(4, next);
    Put32(8, previous);
    Put32(12, parent);
    Put16(16, flags);
    Put16(18, PAGE_HEADER_SIZE);
}

void CPage::InitIndex(unsigned int parent, unsigned int next, unsigned int previous, bool root)
{
    InitCommon(parent, next, previous, root ? PAGE_FLAG_ROOT : 0);
}

void CPage::InitLeaf(unsigned int parent, unsigned int next, unsigned int previous, bool root)
{
    InitCommon(parent, next, previous, root ? PAGE_FLAG_LEAF | PAGE_FLAG_ROOT : PAGE_FLAG_LEAF);
}

void CPage::InitContinuation(unsigned int parent, unsigned int previous)
{
    InitCommon(parent, 0, previous, PAGE_FLAG_CONTINUATION);
}

void CPage::InitBitset(bool first)
{
    SetDirty();
    unsigned char* d = m_pItem->m_data;
    std::memset(d + PAGE_HEADER_SIZE, 0, PAGE_SIZE - PAGE_HEADER_SIZE);
    // Bit 0 is taken from the start, so GetFreePage can use 0 to say that nothing is free. The
    // first bit-set page reserves bit 1 as well. The byte count is set to the full page because
    // the bits fill all of it.
    d[PAGE_HEADER_SIZE] = first ? 0x03 : 0x01;
    Put32(4, 0);
    Put32(8, 0);
    Put32(12, 0);
    Put16(16, PAGE_FLAG_BITSET);
    Put16(18, static_cast<unsigned short>(PAGE_SIZE));
}

// --- bit sets ----------------------------------------------------------------------------------

unsigned int CPage::GetFreePage()
{
    // Finds the lowest clear bit, sets it and returns its number within this page, not within the
    // database. With bytes FF 07 at the start, the first byte is full and bit 3 of the second is
    // clear, which gives 8 + 3 = 11. A result of 0 means that no bit was free.
    if (!m_pItem)
        return 0;
    unsigned char* d = m_pItem->m_data;
    for (unsigned int offset = PAGE_HEADER_SIZE; offset + 4 <= PAGE_SIZE; offset += 4)
    {
        // Full groups of four bytes are passed over at once, which matters on a page whose low
        // part is taken. Past this test at least one of the four bytes has a clear bit, so the
        // inner loop returns.
        if (d[offset] == 0xFF && d[offset + 1] == 0xFF && d[offset + 2] == 0xFF &&
            d[offset + 3] == 0xFF)
            continue;
        for (unsigned int b = offset; b < offset + 4; ++b)
        {
            if (d[b] == 0xFF)
                continue;
            unsigned int bit = 0;
            while (d[b] & (1u << bit))
                ++bit;
            SetDirty();
            d[b] = static_cast<unsigned char>(d[b] | (1u << bit));
            return (b - PAGE_HEADER_SIZE) * 8 + bit;
        }
    }
    return 0;
}

void CPage::FreePage(unsigned int bit)
{
    // Freeing a bit that is already clear does nothing and leaves the page clean, which makes
    // repeated calls harmless; SetPageInUse behaves the same way. Bits beyond the page are
    // ignored.
    if (!m_pItem || bit >= BITSET_PAGE_BITS || !IsPageInUse(bit))
        return;
    SetDirty();
    m_pItem->m_data[PAGE_HEADER_SIZE + bit / 8] &= static_cast<unsigned char>(~(1u << (bit % 8)));
}

void CPage::SetPageInUse(unsigned int bit)
{
    if (!m_pItem || bit >= BITSET_PAGE_BITS || IsPageInUse(bit))
        return;
    SetDirty();
    m_pItem->m_data[PAGE_HEADER_SIZE + bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
}

bool CPage::IsPageInUse(unsigned int bit) const
{
    if (!m_pItem || bit >= BITSET_PAGE_BITS)
        return false;
    return (m_pItem->m_data[PAGE_HEADER_SIZE + bit / 8] >> (bit % 8)) & 1;
}

// --- entry walking -----------------------------------------------------------------------------

unsigned int CPage::LeafEntryEnd(unsigned int pos) const
{
    if (!m_pItem)
        return 0;
    return LeafEnd(m_pItem->m_data, TrustedBytesUsed(m_pItem->m_data), pos);
}

unsigned int CPage::IndexEntryEnd(unsigned int pos) const
{
    if (!m_pItem)
        return 0;
    return IndexEnd(m_pItem->m_data, TrustedBytesUsed(m_pItem->m_data), pos);
}

unsigned int CPage::LastLeafEntry() const
{
    if (!m_pItem)
        return 0;
    // The result 0 can stand for an empty page because no entry starts inside the header. With
    // offsets the answer is the last start before the end mark; otherwise the entries are walked
    // from the front, as their lengths can only be followed forwards.
    if (const TEntryOffsets* offsets = EntryOffsets(true))
        return offsets->Count() ? offsets->m_starts[offsets->Count() - 1] : 0;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    unsigned int last = 0;
    for (unsigned int pos = PAGE_HEADER_SIZE, end; (end = LeafEnd(d, used, pos)) != 0; pos = end)
        last = pos;
    return last;
}

unsigned int CPage::LastIndexEntry() const
{
    if (!m_pItem)
        return 0;
    if (const TEntryOffsets* offsets = EntryOffsets(false))
        return offsets->Count() ? offsets->m_starts[offsets->Count() - 1] : 0;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    unsigned int last = 0;
    for (unsigned int pos = 24, end; (end = IndexEnd(d, used, pos)) != 0; pos = end)
        last = pos;
    return last;
}

namespace
{

// Fills `starts` as the walk of a page's leaf entries or index keys finds them.
void WalkEntries(const unsigned char* d, unsigned int used, bool leaf,
                 std::vector<unsigned short>& starts)
{
    starts.clear();
    unsigned int pos = leaf ? PAGE_HEADER_SIZE : 24;
    for (unsigned int end; (end = leaf ? LeafEnd(d, used, pos) : IndexEnd(d, used, pos)) != 0;
         pos = end)
        starts.push_back(static_cast<unsigned short>(pos));
    // One element more than there are entries is stored: the position where the walk stopped. So
    // `m_starts[i + 1]` is the end of entry i also for the last one, and an insert position after
    // all entries can be looked up like any other.
    starts.push_back(static_cast<unsigned short>(pos));
}

} // namespace

// The list is shared through the cache item and built on first use. It serves only while the byte
// count and the kind of page it was built for still match. The caller must have an item, as the
// pointer is not tested here.
const TEntryOffsets* CPage::EntryOffsets(bool leaf) const
{
    TCacheItem* item = m_pItem;
    const unsigned char* d = item->m_data;
    const unsigned int used = TrustedBytesUsed(d);
    unsigned char state = item->m_nOffsetsState.load(std::memory_order_acquire);
    if (state == TCacheItem::eOffsetsValid && item->m_pOffsets->m_nBytesUsed == used &&
        item->m_pOffsets->m_bLeaf == leaf)
    {
#ifndef NDEBUG
        // What a missed DropOffsets or a wrong upkeep would break: the searches trust these.
        std::vector<unsigned short> check;
        WalkEntries(d, used, leaf, check);
        if (check != item->m_pOffsets->m_starts)
            std::abort();
#endif
        return item->m_pOffsets;
    }
    // Only the thread that switches the state to building fills the list. Others get null instead
    // of waiting, which is no error: each caller then walks the entries itself and reaches the
    // same result.
    if (state == TCacheItem::eOffsetsBuilding ||
        !item->m_nOffsetsState.compare_exchange_strong(state, TCacheItem::eOffsetsBuilding,
                                                       std::memory_order_acquire))
        return nullptr;
    if (!item->m_pOffsets)
        item->m_pOffsets = new TEntryOffsets;
    TEntryOffsets& offsets = *item->m_pOffsets;
    WalkEntries(d, used, leaf, offsets.m_starts);
    offsets.m_nBytesUsed = static_cast<unsigned short>(used);
    offsets.m_bLeaf = leaf;
    // The release store comes after the list and its byte count are complete and pairs with the
    // acquire load above. A thread that reads the valid state therefore also sees the finished
    // contents.
    item->m_nOffsetsState.store(TCacheItem::eOffsetsValid, std::memory_order_release);
    return item->m_pOffsets;
}

// Must be called before SetDirty, which drops the offsets and would make this return null. Between
// that and KeepOffsets the list does not count as valid, so an edit that leaves early simply loses
// it and the next search builds a new one.
TEntryOffsets* CPage::OffsetsToKeep(bool leaf)
{
    // Only the transaction holding the write lock sees a private entry.
    if (!m_pItem || !m_bWrite || !m_pItem->m_bPrivate ||
        m_pItem->m_nOffsetsState.load(std::memory_order_acquire) != TCacheItem::eOffsetsValid)
        return nullptr;
    TEntryOffsets* offsets = m_pItem->m_pOffsets;
    const unsigned char* d = m_pItem->m_data;
    if (offsets->m_bLeaf != leaf || offsets->m_nBytesUsed != TrustedBytesUsed(d))
        return nullptr;
    // The upkeep moves the end of the walk with the byte count an edit writes. A header whose
    // walk ends elsewhere (the bit-set flag counts the page as full, or a count outside the
    // page) keeps its bound through the edit: the bytes that move up to the end are walked
    // anew, so the edit drops the offsets instead.
    if (TrustedBytesUsed(d) != VCM::GetBE16(d + 18))
        return nullptr;
    return offsets;
}

void CPage::KeepOffsets(TEntryOffsets* offsets)
{
    if (!offsets)
        return;
    // The count is read again because the edit has changed it, and EntryOffsets compares it. Call
    // this only when the page bytes and the starts both show the finished edit.
    offsets->m_nBytesUsed = static_cast<unsigned short>(TrustedBytesUsed(m_pItem->m_data));
    m_pItem->m_nOffsetsState.store(TCacheItem::eOffsetsValid, std::memory_order_release);
}

// Binary search for the first key greater than the given one, or not smaller with `orEqual`. Among
// 10, 20 and 30 a search for 20 yields index 1 with `orEqual` and 2 without. When no key qualifies
// the result is the entry count, which still indexes the end mark.
unsigned int CPage::FirstKeyAbove(const TEntryOffsets& offsets, const unsigned char* key,
                                  unsigned int length, bool orEqual) const
{
    const unsigned char* d = m_pItem->m_data;
    unsigned int low = 0, high = offsets.Count();
    while (low < high)
    {
        unsigned int mid = low + (high - low) / 2;
        unsigned int pos = offsets.m_starts[mid];
        int c = CompareKeys(key, length, d + pos + 1, d[pos]); // given key against stored key
        if (orEqual ? c <= 0 : c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

namespace
{

// Starts from `index` on move by `delta` bytes.
void ShiftStarts(TEntryOffsets& offsets, unsigned int index, int delta)
{
    for (size_t i = index; i < offsets.m_starts.size(); ++i)
        offsets.m_starts[i] = static_cast<unsigned short>(offsets.m_starts[i] + delta);
}

// An entry of `size` bytes inserted at `pos` as entry `index`.
void InsertStart(TEntryOffsets& offsets, unsigned int index, unsigned int pos, unsigned int size)
{
    // The old start at `index` equals `pos` and moves up one slot, then it and all later ones
    // shift by the entry size. With starts 24, 32, 40 and 10 bytes inserted at 32, the list
    // becomes 24, 32, 42, 50.
    offsets.m_starts.insert(offsets.m_starts.begin() + index, static_cast<unsigned short>(pos));
    ShiftStarts(offsets, index + 1, static_cast<int>(size));
}

} // namespace

unsigned int CPage::ChildBefore(const TEntryOffsets& offsets, unsigned int index)
{
    // The child to the left of key `index` is the last field of the entry before it, four bytes
    // ahead of this key's start. Before the first key it is the initial pointer at 20. An index
    // equal to the entry count gives the last child on the page.
    return index == 0 ? 20 : offsets.m_starts[index] - 4u;
}

int CPage::Compare(const unsigned char* key, unsigned int length, unsigned int pos) const
{
    return CompareKeys(key, length, m_pItem->m_data + pos + 1, m_pItem->m_data[pos]);
}

// Compares the key with the one stored at `pos` and then moves `pos` past the stored key, to the
// child or descriptor field behind it. When the stored key does not fit the used bytes, it returns
// 1 and sets `pos` to the end.
int CPage::CompareKeyAtPos(VCM::CDataBuffer& key, unsigned short& pos) const
{
    unsigned int used = GetBytesUsed();
    if (!m_pItem || pos < PAGE_HEADER_SIZE || pos + 1u + m_pItem->m_data[pos] > used)
    {
        pos = static_cast<unsigned short>(used);
        return 1;
    }
    int c = Compare(KeyBytes(key), static_cast<unsigned int>(key.GetLength()), pos);
    pos = static_cast<unsigned short>(pos + 1 + m_pItem->m_data[pos]);
    return c;
}

// Closes the gap by moving the tail down and lowers the byte count, but touches neither the dirty
// mark nor the read position. Callers run SetDirty first and copy out what they still need, since
// the removed bytes are overwritten.
void CPage::RemoveBytes(unsigned int from, unsigned int to)
{
    unsigned int used = GetBytesUsed();
    if (to > used)
        to = used;
    if (from >= to)
        return;
    unsigned char* d = m_pItem->m_data;
    std::memmove(d + from, d + to, used - to);
    Put16(18, static_cast<unsigned short>(used - (to - from)));
}

// The counterpart of RemoveBytes: it opens room and raises the byte count, while the new bytes
// keep their old content until the caller fills them. The inserting methods ignore the result
// because they have compared the entry size with the free space before.
bool CPage::InsertGap(unsigned int at, unsigned int size)
{
    unsigned int used = GetBytesUsed();
    if (at > used || used + size > PAGE_SIZE)
        return false;
    unsigned char* d = m_pItem->m_data;
    std::memmove(d + at + size, d + at, used - at);
    Put16(18, static_cast<unsigned short>(used + size));
    return true;
}

// --- index pages -------------------------------------------------------------------------------

bool CPage::FindInIndex(const unsigned char* key, unsigned int length, unsigned int& child) const
{
    // Chooses the child of the last key that is not above the given one. With initial child A and
    // keys f to B and m to C, a search for h finds m as the first key above and so takes B; c
    // takes A, and f itself takes B. A stored child of 0 is reported as not found.
    child = 0;
    if (!m_pItem)
        return false;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    if (used < 24)
        return false;
    // The child field is read once, for the entry the search ends on.
    unsigned int childAt = 20;
    if (const TEntryOffsets* offsets = EntryOffsets(false))
        childAt = ChildBefore(*offsets, FirstKeyAbove(*offsets, key, length, false));
    else
        for (unsigned int pos = 24, end; (end = IndexEnd(d, used, pos)) != 0; pos = end)
        {
            if (CompareKeys(key, length, d + pos + 1, d[pos]) < 0)
                break;
            childAt = end - 4;
        }
    child = VCM::GetBE32(d + childAt);
    return child != 0;
}

bool CPage::SearchIndex(TSearchMode mode, VCM::CDataBuffer& key, unsigned int& child) const
{
    child = 0;
    // An index search keeps no position, so next and previous have no meaning here. The byte count
    // test also covers an empty handle, which reports only the header size, so the item can be
    // used after it.
    if (mode == eNext || mode == ePrevious || GetBytesUsed() < 24)
        return false;
    const unsigned char* d = m_pItem->m_data;
    if (mode == eLast)
    {
        child = GetLastPtrInIndex();
        return child != 0;
    }
    unsigned int childAt = 20;
    if (mode != eFirst)
    {
        const unsigned char* k = KeyBytes(key);
        unsigned int length = static_cast<unsigned int>(key.GetLength());
        unsigned int used = TrustedBytesUsed(d);
        // For a strictly smaller key, a separator equal to the given key must send the search to
        // its left, because the equal key itself lies on the right. With initial child A and key f
        // to B, eLess for f takes A, while the other key modes take B.
        if (const TEntryOffsets* offsets = EntryOffsets(false))
            childAt = ChildBefore(*offsets, FirstKeyAbove(*offsets, k, length, mode == eLess));
        else
            for (unsigned int pos = 24, end; (end = IndexEnd(d, used, pos)) != 0; pos = end)
            {
                int c = CompareKeys(k, length, d + pos + 1, d[pos]);
                if (mode == eLess ? c <= 0 : c < 0)
                    break;
                childAt = end - 4;
            }
    }
    child = VCM::GetBE32(d + childAt);
    return child != 0;
}

void CPage::AddInitialPtrToIndex(unsigned int child)
{
    // Appends at the current end, so it puts the pointer at offset 20, where the searches expect
    // it, only on a page that has just been initialised. A full page is left as it is with no
    // error.
    unsigned int used = GetBytesUsed();
    if (used + 4 > PAGE_SIZE)
        return;
    SetDirty();
    Put32(used, child);
    Put16(18, static_cast<unsigned short>(used + 4));
}

unsigned int CPage::GetInitialPtrToIndex() const
{
    return GetBytesUsed() >= 24 ? Get32(20) : 0;
}

unsigned int CPage::GetLastPtrInIndex() const
{
    if (GetBytesUsed() < 24)
        return 0;
    unsigned int last = LastIndexEntry();
    return last ? Get32(IndexEntryEnd(last) - 4) : Get32(20);
}

// Returns false when the entry does not fit and throws on a duplicate, in both cases with the page
// unchanged. The neighbours are reported as children: `before` is set even when there is no room,
// `after` only once the entry is in and stays 0 when no key follows.
bool CPage::AddPtrToIndex(const CTable* table, VCM::CDataBuffer& key, unsigned int child,
                          unsigned int& before, unsigned int& after)
{
    before = after = 0;
    size_t length = key.GetLength();
    CheckKeyLength(table, length);
    if (GetBytesUsed() < 24)
        throw EDatabaseError(table, ERR_CORRUPT_INDEX_TREE);
    const unsigned char* k = KeyBytes(key);
    const unsigned char* entries = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(entries);
    unsigned int pos = 24;
    unsigned int childPos = 20;
    unsigned int keepAt = 0;
    if (const TEntryOffsets* offsets = EntryOffsets(false))
    {
        unsigned int index = FirstKeyAbove(*offsets, k, static_cast<unsigned int>(length), false);
        // The index is that of the first key strictly above, so an equal key can only be the one
        // just before it. One comparison is enough to detect a duplicate.
        if (index > 0)
        {
            unsigned int prior = offsets->m_starts[index - 1];
            if (CompareKeys(k, static_cast<unsigned int>(length), entries + prior + 1,
                            entries[prior]) == 0)
                throw EDuplicateKey(table, ERR_DUPLICATE_KEY_IN_INDEX);
        }
        pos = offsets->m_starts[index];
        childPos = ChildBefore(*offsets, index);
        keepAt = index;
    }
    else
        for (unsigned int end; (end = IndexEnd(entries, used, pos)) != 0; pos = end)
        {
            int c =
                CompareKeys(k, static_cast<unsigned int>(length), entries + pos + 1, entries[pos]);
            if (c == 0)
                throw EDuplicateKey(table, ERR_DUPLICATE_KEY_IN_INDEX);
            if (c < 0)
                break;
            childPos = end - 4;
        }
    before = Get32(childPos);
    // Five bytes go on top of the key: one for its length and four for the child pointer.
    unsigned int size = static_cast<unsigned int>(length) + 5;
    if (size >= PAGE_SIZE - GetBytesUsed())
        return false;
    TEntryOffsets* keep = OffsetsToKeep(false);
    SetDirty();
    InsertGap(pos, size);
    unsigned char* d = m_pItem->m_data;
    d[pos] = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(d + pos + 1, k, length);
    VCM::PutBE32(d + pos + 1 + length, child);
    // The offsets may have been missing for the search and yet be valid when asked for here;
    // `keepAt` is then 0 without having been looked up. The list is kept only if that slot really
    // holds the insert position, and otherwise stays dropped.
    if (keep && keep->m_starts[keepAt] == pos)
    {
        InsertStart(*keep, keepAt, pos, size);
        KeepOffsets(keep);
    }
    unsigned int next = pos + size;
    unsigned int nextEnd = IndexEntryEnd(next);
    after = nextEnd ? VCM::GetBE32(d + nextEnd - 4) : 0;
    return true;
}

unsigned short CPage::GetIndexSplitPoint() const
{
    unsigned int used = GetBytesUsed();
    if (used < 25)
        return 0;
    unsigned int pos = 24;
    for (;;)
    {
        unsigned int end = IndexEntryEnd(pos);
        // Gives the start of the entry that reaches the split limit, or of the last entry if none
        // does, so at least one entry lies from the split point on. With entries at 24, 40 and 56
        // and 72 bytes used, a limit above 56 yields 56. A single entry yields 24.
        if (end == 0 || end >= used || end >= INDEX_SPLIT_LIMIT || IndexEntryEnd(end) == 0)
            return static_cast<unsigned short>(pos);
        pos = end;
    }
}

// Steps through the keys for a caller that starts with the first position and stops when `pos`
// comes back as 0. The last entry already sets it to 0 while still delivering its key; asking
// again with 0 gives an empty key and child 0.
void CPage::GetNextIndexKeyPair(unsigned short& pos, VCM::CDataBuffer& key,
                                unsigned int& child) const
{
    unsigned int end = IndexEntryEnd(pos);
    if (end == 0)
    {
        key.Reset();
        child = 0;
        pos = 0;
        return;
    }
    const unsigned char* d = m_pItem->m_data;
    CopyInto(key, d + pos + 1, d[pos]);
    child = VCM::GetBE32(d + end - 4);
    pos = IndexEntryEnd(end) ? static_cast<unsigned short>(end) : 0;
}

unsigned short CPage::GetIndexLeftKeySize() const
{
    unsigned int end = IndexEntryEnd(24);
    return end ? static_cast<unsigned short>(end - 24) : 0;
}

bool CPage::GetIndexLeftKey(VCM::CDataBuffer& key) const
{
    if (!IndexEntryEnd(24))
        return false;
    CopyInto(key, m_pItem->m_data + 25, m_pItem->m_data[24]);
    return true;
}

unsigned short CPage::GetIndexRightKeySize() const
{
    unsigned int last = LastIndexEntry();
    return last ? static_cast<unsigned short>(IndexEntryEnd(last) - last) : 0;
}

bool CPage::ExtractIndexRightKey(VCM::CDataBuffer& key, unsigned int& child)
{
    unsigned int last = LastIndexEntry();
    if (!last)
        return false;
    SetDirty();
    unsigned int end = IndexEntryEnd(last);
    const unsigned char* d = m_pItem->m_data;
    CopyInto(key, d + last + 1, d[last]);
    child = VCM::GetBE32(d + end - 4);
    RemoveBytes(last, end);
    return true;
}

// Changes the separator key of a child. 0 means done, also when the child is the initial pointer,
// which has no key to change; 1 means the longer key does not fit; 3 means the child is not on
// this page. Key order is not checked, so the new key must suit its neighbours.
int CPage::ReplaceKeyInIndex(unsigned int child, VCM::CDataBuffer& key)
{
    if (GetBytesUsed() < 24)
        return 3;
    if (Get32(20) == child)
        return 0;
    size_t length = key.GetLength();
    CheckKeyLength(nullptr, length);
    const unsigned char* entries = m_pItem->m_data;
    unsigned int walked = TrustedBytesUsed(entries);
    const TEntryOffsets* offsets = EntryOffsets(false);
    unsigned int index = 0;
    for (unsigned int pos = 24, end;
         (end = offsets ? (index < offsets->Count() ? offsets->m_starts[index + 1] : 0)
                        : IndexEnd(entries, walked, pos)) != 0;
         pos = end, ++index)
    {
        if (VCM::GetBE32(entries + end - 4) != child)
            continue;
        unsigned int oldLength = m_pItem->m_data[pos];
        unsigned int used = GetBytesUsed();
        if (length > oldLength && length - oldLength > PAGE_SIZE - used)
            return 1;
        TEntryOffsets* keep = offsets ? OffsetsToKeep(false) : nullptr;
        SetDirty();
        unsigned char* d = m_pItem->m_data;
        unsigned int tail = pos + 1 + oldLength;
        unsigned int newTail = pos + 1 + static_cast<unsigned int>(length);
        // The move starts at the child field, so the pointer travels with the rest of the page. If
        // the key grows from 3 to 5 bytes, everything behind it moves up by 2, and so do the
        // starts from the next entry on; this entry's own start stays.
        std::memmove(d + newTail, d + tail, used - tail);
        Put16(18, static_cast<unsigned short>(used - oldLength + length));
        d[pos] = static_cast<unsigned char>(length);
        if (length)
            std::memcpy(d + pos + 1, KeyBytes(key), length);
        if (keep)
        {
            ShiftStarts(*keep, index + 1, static_cast<int>(length) - static_cast<int>(oldLength));
            KeepOffsets(keep);
        }
        return 0;
    }
    return 3;
}

void CPage::ReplaceIndexPtr(unsigned int oldChild, unsigned int newChild)
{
    if (GetBytesUsed() < 24)
        return;
    if (Get32(20) == oldChild)
    {
        SetHeader32(20, newChild);
        return;
    }
    for (unsigned int pos = 24, end; (end = IndexEntryEnd(pos)) != 0; pos = end)
    {
        if (Get32(end - 4) == oldChild)
        {
            SetHeader32(end - 4, newChild);
            return;
        }
    }
}

bool CPage::RemoveEntryForNode(unsigned int child)
{
    if (GetBytesUsed() < 24)
        return false;
    if (Get32(20) == child)
    {
        SetDirty();
        // Removing the initial child also takes the first key, whose own child then becomes the
        // initial one. With a 3-byte first key the entry spans 24 to 32; removing 20 to 28 brings
        // its pointer from 28 down to 20. Without a key only the pointer goes, and the page is
        // left with no child.
        unsigned int end = IndexEntryEnd(24);
        if (end)
            RemoveBytes(20, end - 4);
        else
            RemoveBytes(20, 24);
        return true;
    }
    for (unsigned int pos = 24, end; (end = IndexEntryEnd(pos)) != 0; pos = end)
    {
        if (Get32(end - 4) == child)
        {
            SetDirty();
            RemoveBytes(pos, end);
            return true;
        }
    }
    return false;
}

// Returns false for the initial child, as no key stands in front of it. On success `key` points
// into the page itself, so it is good only until the page is edited or the hold is given up.
bool CPage::FindSeparatorOf(unsigned int child, const unsigned char*& key,
                            unsigned int& length) const
{
    if (!m_pItem)
        return false;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    if (used <= 24)
        return false;
    const TEntryOffsets* offsets = EntryOffsets(false);
    unsigned int index = 0;
    for (unsigned int pos = 24, end;
         (end = offsets ? (index < offsets->Count() ? offsets->m_starts[index + 1] : 0)
                        : IndexEnd(d, used, pos)) != 0;
         pos = end, ++index)
    {
        unsigned int entryChild = VCM::GetBE32(d + end - 4);
        if (entryChild == 0)
            return false;
        if (entryChild == child)
        {
            key = d + pos + 1;
            length = d[pos];
            return true;
        }
    }
    return false;
}

void CPage::DumpIndex() const
{
    std::wprintf(L"== Dump of index page %d ==\n", static_cast<int>(GetPageNo()));
    if (GetBytesUsed() < 24)
        return;
    std::wprintf(L"Initial Ptr: %6d\n", static_cast<int>(Get32(20)));
    const unsigned char* d = m_pItem->m_data;
    for (unsigned int pos = 24, end; (end = IndexEntryEnd(pos)) != 0; pos = end)
    {
        wchar_t hex[MAX_KEY_LENGTH * 3 + 1] = {};
        for (unsigned int i = 0; i < d[pos]; ++i)
            std::swprintf(hex + i * 3, 4, L"%02x ", d[pos + 1 + i]);
        std::wprintf(L"        Key: %ls => page %6d\n", hex,
                     static_cast<int>(VCM::GetBE32(d + end - 4)));
    }
}

// --- leaf pages --------------------------------------------------------------------------------

void CPage::DeliverLeaf(unsigned int pos, unsigned int end, VCM::CDataBuffer& key,
                        VCM::CDataBuffer& record, bool& continued)
{
    unsigned char* d = m_pItem->m_data;
    unsigned int length = d[pos];
    unsigned short descriptor = VCM::GetBE16(d + pos + 1 + length);
    unsigned int n = descriptor & 0x3FFFu;
    char* keyBytes = reinterpret_cast<char*>(d + pos + 1);
    char* data = reinterpret_cast<char*>(d + pos + 1 + length + 2);
    m_nCurrent = static_cast<unsigned short>(pos);
    m_nScan = static_cast<unsigned short>(end);
    m_bRepositioned = false;
    key.AssignRefBuffer(keyBytes, length);
    // The omitted prefix has to be put back, and key and data are not adjacent on the page, so the
    // record is assembled in its buffer. With key ab and record abXY the page holds descriptor
    // 0x4002 and XY, and ab is added in front again.
    if (descriptor & 0x4000)
    {
        record.Reset();
        record.AppendData(keyBytes, length);
        record.AppendData(data, n);
        record.Rewind();
    }
    else
        record.AssignRefBuffer(data, n); // leaves the read position at the start, as for key
    continued = (descriptor & 0x8000) != 0;
}

bool CPage::SearchLeaf(TSearchMode mode, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                       bool& continued)
{
    continued = false;
    if (!m_pItem)
        return false;
    // Unlike the other failed searches, this one leaves the read position alone, so the handle
    // stays on the first entry.
    if (mode == ePrevious && m_nCurrent == PAGE_HEADER_SIZE)
        return false;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    unsigned int found = 0;
    unsigned int foundEnd = 0;
    switch (mode)
    {
    case eFirst:
        found = PAGE_HEADER_SIZE;
        foundEnd = LeafEnd(d, used, found);
        break;
    case eLast:
        if (const TEntryOffsets* offsets = EntryOffsets(true))
        {
            if (unsigned int n = offsets->Count())
            {
                found = offsets->m_starts[n - 1];
                foundEnd = offsets->m_starts[n];
            }
            break;
        }
        for (unsigned int pos = PAGE_HEADER_SIZE, end; (end = LeafEnd(d, used, pos)) != 0;
             pos = end)
        {
            found = pos;
            foundEnd = end;
        }
        break;
    case eNext:
        // Normally the next entry starts where the last delivered one ended. With the reposition
        // flag set, the entry at the current position is itself the next one to deliver.
        found = m_bRepositioned ? m_nCurrent : m_nScan;
        foundEnd = LeafEnd(d, used, found);
        break;
    case ePrevious:
    {
        // Entries cannot be followed backwards, so the page is walked from the front to the last
        // entry that starts below the limit. After a failed search the position is the end of the
        // page, and this yields the last entry.
        unsigned int limit = m_bRepositioned ? m_nScan : m_nCurrent;
        for (unsigned int pos = PAGE_HEADER_SIZE, end;
             pos < limit && (end = LeafEnd(d, used, pos)) != 0; pos = end)
        {
            found = pos;
            foundEnd = end;
        }
        break;
    }
    default:
    {
        const unsigned char* k = KeyBytes(key);
        unsigned int length = static_cast<unsigned int>(key.GetLength());
        // The range test relies on the key comparison modes being declared side by side. Any other
        // mode falls through to the walk, which stops at the first entry with nothing found.
        const TEntryOffsets* offsets =
            mode >= eLess && mode <= eGreaterEqual ? EntryOffsets(true) : nullptr;
        if (offsets)
        {
            const unsigned int n = offsets->Count();
            // Below the given key: entries before `index`; above it (or equal, with orEqual):
            // entries from `index` on.
            const bool orEqual = mode == eLess || mode == eEqual || mode == eGreaterEqual;
            // With keys 10, 20 and 30 and a given key of 20, eLess and eGreaterEqual get index 1
            // and deliver 10 and 20, while eLessEqual and eGreater get index 2 and deliver 20 and
            // 30. An exact search for 25 lands on 30, and the comparison below rejects it.
            const unsigned int index = FirstKeyAbove(*offsets, k, length, orEqual);
            if (mode == eLess || mode == eLessEqual)
                found = index > 0 ? offsets->m_starts[index - 1] : 0;
            else if (index < n)
                found = offsets->m_starts[index];
            if (found && mode == eEqual && CompareKeys(k, length, d + found + 1, d[found]) != 0)
                found = 0;
            foundEnd = found ? LeafEnd(d, used, found) : 0;
            break;
        }
        for (unsigned int pos = PAGE_HEADER_SIZE, end; (end = LeafEnd(d, used, pos)) != 0;
             pos = end)
        {
            int c = CompareKeys(k, length, d + pos + 1, d[pos]); // given key against stored key
            bool stop = false;
            switch (mode)
            {
            case eLess:
                stop = c <= 0;
                if (!stop)
                    found = pos;
                break;
            case eLessEqual:
                stop = c < 0;
                if (!stop)
                    found = pos;
                break;
            case eEqual:
                stop = c <= 0;
                if (c == 0)
                    found = pos;
                break;
            case eGreater:
                stop = c < 0;
                if (stop)
                    found = pos;
                break;
            case eGreaterEqual:
                stop = c <= 0;
                if (stop)
                    found = pos;
                break;
            default:
                stop = true;
                break;
            }
            if (stop)
                break;
        }
        foundEnd = found ? LeafEnd(d, used, found) : 0;
        break;
    }
    }
    if (found && foundEnd)
    {
        DeliverLeaf(found, foundEnd, key, record, continued);
        return true;
    }
    // A failed search leaves the position behind the last entry with nothing current, so
    // UpdateCurrent throws and RemoveCurrent returns false until another search or insert
    // succeeds.
    m_nCurrent = m_nScan = GetBytesUsed();
    m_bRepositioned = false;
    key.Rewind();
    record.Rewind();
    return false;
}

// Returns 0 when the entry is in and 1 when it does not fit; a duplicate key throws. A descriptor
// of 0 lets this method choose the stored form; any other value is stored as given, which is how
// an entry taken from one page keeps its continuation or omission bit on another.
int CPage::AddToLeaf(const CTable* table, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                     unsigned short descriptor)
{
    size_t length = key.GetLength();
    CheckKeyLength(table, length);
    size_t recordLength = record.GetLength();
    const unsigned char* k = KeyBytes(key);
    const unsigned char* r = KeyBytes(record);
    // A caller storing an entry as it was stored passes data of the descriptor's length.
    if (descriptor != 0 &&
        ((descriptor & 0xC000) == 0xC000 || (descriptor & 0x3FFFu) != recordLength))
        throw EDatabaseError(table, ERR_UNABLE_TO_ADD_RECORD);
    if (!m_pItem)
        return 1;

    const unsigned char* entries = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(entries);
    unsigned int pos = PAGE_HEADER_SIZE;
    unsigned int keepAt = 0;
    if (const TEntryOffsets* offsets = EntryOffsets(true))
    {
        unsigned int index = FirstKeyAbove(*offsets, k, static_cast<unsigned int>(length), false);
        if (index > 0)
        {
            unsigned int prior = offsets->m_starts[index - 1];
            if (CompareKeys(k, static_cast<unsigned int>(length), entries + prior + 1,
                            entries[prior]) == 0)
                throw EDuplicateKey(table, ERR_DUPLICATE_KEY_IN_LEAF);
        }
        pos = offsets->m_starts[index];
        keepAt = index;
    }
    else
        for (unsigned int end; (end = LeafEnd(entries, used, pos)) != 0; pos = end)
        {
            int c =
                CompareKeys(k, static_cast<unsigned int>(length), entries + pos + 1, entries[pos]);
            if (c == 0)
                throw EDuplicateKey(table, ERR_DUPLICATE_KEY_IN_LEAF);
            if (c < 0)
                break;
        }
    // A record that begins with its key is stored without that part. A 4-byte key with a 10-byte
    // record needs 13 bytes instead of 17, with 6 data bytes and descriptor 0x4006. A given
    // descriptor turns this off, since such data is already in stored form.
    bool omit = descriptor == 0 && length < recordLength && std::memcmp(r, k, length) == 0;
    size_t n = omit ? recordLength - length : recordLength;
    size_t size = omit ? recordLength + 3 : length + recordLength + 3;
    // The data length must fit the 14 bits of the descriptor, or it would spill into the flag
    // bits. Both tests come before SetDirty, so a refused record leaves the page unmarked and
    // unchanged.
    if (n > 0x3FFF || size > PAGE_SIZE - used)
        return 1;
    TEntryOffsets* keep = OffsetsToKeep(true);
    SetDirty();
    InsertGap(pos, static_cast<unsigned int>(size));
    unsigned char* d = m_pItem->m_data;
    d[pos] = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(d + pos + 1, k, length);
    unsigned short stored = omit         ? static_cast<unsigned short>(n | 0x4000)
                            : descriptor ? descriptor
                                         : static_cast<unsigned short>(recordLength);
    VCM::PutBE16(d + pos + 1 + length, stored);
    if (n)
        std::memcpy(d + pos + 1 + length + 2, omit ? r + length : r, n);
    // The new entry becomes the current one, so UpdateCurrent, RemoveCurrent and the continuation
    // queries can be used on it without a search.
    m_nCurrent = static_cast<unsigned short>(pos);
    m_nScan = static_cast<unsigned short>(pos + size);
    if (keep && keep->m_starts[keepAt] == pos)
    {
        InsertStart(*keep, keepAt, pos, static_cast<unsigned int>(size));
        KeepOffsets(keep);
    }
    return 0;
}

// Replaces the data of the current entry and keeps its key. Returns 1, with the page untouched,
// when the growth does not fit. With `continued` set the bytes are stored in full under the 0x8000
// flag, without leaving out the key prefix, because the two flags exclude each other.
int CPage::UpdateCurrent(VCM::CDataBuffer& record, bool continued)
{
    unsigned int end = m_nCurrent < m_nScan ? LeafEntryEnd(m_nCurrent) : 0;
    if (end == 0)
    {
        VCM::CString name;
        if (m_pItem && m_pItem->m_pCache && m_pItem->m_pCache->GetDatabase())
            name = m_pItem->m_pCache->GetDatabase()->GetDataFileName();
        throw EDatabaseError(name, ERR_INVALID_PAGE_POSITION_AFTER);
    }
    unsigned char* d = m_pItem->m_data;
    unsigned int pos = m_nCurrent;
    unsigned int length = d[pos];
    size_t recordLength = record.GetLength();
    const unsigned char* r = KeyBytes(record);
    bool omit = !continued && length < recordLength && std::memcmp(r, d + pos + 1, length) == 0;
    size_t n = omit ? recordLength - length : recordLength;
    size_t newSize = omit ? recordLength + 3 : length + recordLength + 3;
    size_t oldSize = end - pos;
    unsigned int used = GetBytesUsed();
    if (n > 0x3FFF || (newSize > oldSize && newSize - oldSize > PAGE_SIZE - used))
        return 1;
    SetDirty();
    if (newSize != oldSize)
    {
        // Moves the following entries so that they start right after the new size, in either
        // direction. The entry offsets are not maintained here; SetDirty has dropped them and the
        // next search builds them again.
        std::memmove(d + pos + newSize, d + end, used - end);
        Put16(18, static_cast<unsigned short>(used - oldSize + newSize));
    }
    unsigned short descriptor = continued ? static_cast<unsigned short>(n | 0x8000)
                                : omit    ? static_cast<unsigned short>(n | 0x4000)
                                          : static_cast<unsigned short>(n);
    VCM::PutBE16(d + pos + 1 + length, descriptor);
    if (n)
        std::memmove(d + pos + 1 + length + 2, omit ? r + length : r, n);
    m_nScan = static_cast<unsigned short>(pos + newSize);
    return 0;
}

bool CPage::RemoveCurrent()
{
    if (!m_pItem || m_nCurrent >= m_nScan || m_nScan > GetBytesUsed())
        return false;
    SetDirty();
    RemoveBytes(m_nCurrent, m_nScan);
    // With both positions equal there is no current entry, so a second removal returns false. The
    // following entry has slid to this very place, which lets a search for the next one go on from
    // here without skipping it.
    m_nScan = m_nCurrent;
    return true;
}

bool CPage::GetCurrentKeyInfo(VCM::CDataBuffer& key) const
{
    if (!m_pItem || m_nCurrent >= GetBytesUsed() ||
        m_nCurrent + 1u + m_pItem->m_data[m_nCurrent] > GetBytesUsed())
        return false;
    CopyInto(key, m_pItem->m_data + m_nCurrent + 1, m_pItem->m_data[m_nCurrent]);
    return true;
}

bool CPage::IsCurrentPairContinued() const
{
    unsigned int end = m_pItem && m_nCurrent < GetBytesUsed() ? LeafEntryEnd(m_nCurrent) : 0;
    if (end == 0)
    {
        VCM::CString name;
        if (m_pItem && m_pItem->m_pCache && m_pItem->m_pCache->GetDatabase())
            name = m_pItem->m_pCache->GetDatabase()->GetDataFileName();
        throw EDatabaseError(name, ERR_INVALID_PAGE_POSITION_AT);
    }
    const unsigned char* d = m_pItem->m_data;
    return (VCM::GetBE16(d + m_nCurrent + 1 + d[m_nCurrent]) & 0x8000) != 0;
}

// Reads the page number from the first four data bytes without looking at the continuation flag.
// Ask IsCurrentPairContinued first: for an ordinary record this would return the beginning of its
// data. It yields 0 when there is no current entry or fewer than four bytes.
unsigned int CPage::GetContinuationPageNo() const
{
    unsigned int end = m_pItem && m_nCurrent < GetBytesUsed() ? LeafEntryEnd(m_nCurrent) : 0;
    if (end == 0)
        return 0;
    const unsigned char* d = m_pItem->m_data;
    unsigned int dataPos = m_nCurrent + 1 + d[m_nCurrent] + 2;
    return end - dataPos >= 4 ? VCM::GetBE32(d + dataPos) : 0;
}

unsigned short CPage::GetLeafSplitPoint() const
{
    unsigned int used = GetBytesUsed();
    if (used < 21)
        return 0;
    unsigned int pos = PAGE_HEADER_SIZE;
    for (;;)
    {
        unsigned int end = LeafEntryEnd(pos);
        // Works like the index split point: the result is the entry that reaches the limit or the
        // last one, so one entry or more always remains from there on. Below 21 used bytes there
        // is not even a length byte, and 0 is returned.
        if (end == 0 || end >= used || end >= LEAF_SPLIT_LIMIT || LeafEntryEnd(end) == 0)
            return static_cast<unsigned short>(pos);
        pos = end;
    }
}

// Hands out the data as stored, with an omitted key prefix still missing. The descriptor has to
// travel with it, as only its flag bits tell how the bytes are to be read. The position must be
// that of a valid entry.
void CPage::CopyLeafEntry(unsigned int pos, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                          unsigned short& descriptor) const
{
    const unsigned char* d = m_pItem->m_data;
    unsigned int length = d[pos];
    descriptor = VCM::GetBE16(d + pos + 1 + length);
    CopyInto(key, d + pos + 1, length);
    CopyInto(data, d + pos + 1 + length + 2, descriptor & 0x3FFFu);
}

void CPage::GetNextLeafPair(unsigned short& pos, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                            unsigned short& descriptor) const
{
    unsigned int end = LeafEntryEnd(pos);
    if (end == 0)
    {
        key.Reset();
        data.Reset();
        descriptor = 0;
        pos = 0;
        return;
    }
    CopyLeafEntry(pos, key, data, descriptor);
    // On the last entry the position turns to 0 while the pair is still delivered. A further call
    // with 0 yields empty buffers and descriptor 0.
    pos = LeafEntryEnd(end) ? static_cast<unsigned short>(end) : 0;
}

// Counts the GetNextLeafPair calls it takes from `pos` until that method sets the position to 0.
// Three entries from `pos` on give 3. The count is at least 1, even on an empty page, since the
// end shows only after one call.
unsigned int CPage::CountLeafSteps(unsigned short pos) const
{
    if (!m_pItem)
        return 1;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    unsigned int steps = 1;
    for (unsigned int end = LeafEnd(d, used, pos); end && LeafEnd(d, used, end);
         end = LeafEnd(d, used, end))
        ++steps;
    return steps;
}

bool CPage::GetLeafLeftPairInfo(unsigned short& keySize, unsigned short& entrySize) const
{
    unsigned int end = LeafEntryEnd(PAGE_HEADER_SIZE);
    if (!end)
        return false;
    // The key size includes its length byte, and the entry size covers everything. A 3-byte key
    // with 10 data bytes gives 4 and 1 + 3 + 2 + 10 = 16.
    keySize = static_cast<unsigned short>(m_pItem->m_data[PAGE_HEADER_SIZE] + 1);
    entrySize = static_cast<unsigned short>(end - PAGE_HEADER_SIZE);
    return true;
}

bool CPage::GetLeafRightPairInfo(unsigned short& keySize, unsigned short& entrySize) const
{
    unsigned int last = LastLeafEntry();
    if (!last)
        return false;
    keySize = static_cast<unsigned short>(m_pItem->m_data[last] + 1);
    entrySize = static_cast<unsigned short>(LeafEntryEnd(last) - last);
    return true;
}

// Finds the key of the second entry or of the last one and fails when the page has no such entry.
// The key is a pointer into the page, so it must be used or copied before the page changes.
bool CPage::FindLeafKey(bool second, const unsigned char*& key, unsigned int& length) const
{
    if (!m_pItem)
        return false;
    const unsigned char* d = m_pItem->m_data;
    unsigned int used = TrustedBytesUsed(d);
    unsigned int pos;
    if (second)
    {
        if (const TEntryOffsets* offsets = EntryOffsets(true))
        {
            if (offsets->Count() < 2)
                return false;
            pos = offsets->m_starts[1];
        }
        else
        {
            unsigned int end = LeafEnd(d, used, PAGE_HEADER_SIZE);
            if (!end || !LeafEnd(d, used, end))
                return false;
            pos = end;
        }
    }
    else if (!(pos = LastLeafEntry()))
        return false;
    key = d + pos + 1;
    length = d[pos];
    return true;
}

bool CPage::ExtractLeafLeftPair(VCM::CDataBuffer& key, unsigned short& descriptor,
                                VCM::CDataBuffer& data)
{
    unsigned int end = LeafEntryEnd(PAGE_HEADER_SIZE);
    if (!end)
        return false;
    TEntryOffsets* keep = OffsetsToKeep(true);
    SetDirty();
    // The entry is copied out before RemoveBytes moves the others over it. The end was worked out
    // earlier and stays right, because SetDirty alone moves no bytes.
    CopyLeafEntry(PAGE_HEADER_SIZE, key, data, descriptor);
    RemoveBytes(PAGE_HEADER_SIZE, end);
    if (keep)
    {
        // Dropping the first start leaves the former second entry in front, and the shift brings
        // it to the header's end. Starts 20, 36, 50 become 36, 50 and then 20, 34. The end mark is
        // shifted along with the rest.
        keep->m_starts.erase(keep->m_starts.begin());
        ShiftStarts(*keep, 0, -static_cast<int>(end - PAGE_HEADER_SIZE));
        KeepOffsets(keep);
    }
    return true;
}

bool CPage::ExtractLeafRightPair(VCM::CDataBuffer& key, unsigned short& descriptor,
                                 VCM::CDataBuffer& data)
{
    unsigned int last = LastLeafEntry();
    if (!last)
        return false;
    TEntryOffsets* keep = OffsetsToKeep(true);
    SetDirty();
    CopyLeafEntry(last, key, data, descriptor);
    RemoveBytes(last, LeafEntryEnd(last));
    if (keep)
    {
        keep->m_starts.pop_back(); // the last entry's start is the end now
        KeepOffsets(keep);
    }
    return true;
}

// --- continuation pages ------------------------------------------------------------------------

unsigned int CPage::WriteRawData(const unsigned char* bytes, unsigned int length)
{
    if (!m_pItem)
        return 0;
    unsigned int used = GetBytesUsed();
    // Writes only what still fits and returns that number, so a caller with more data goes on from
    // there on another page. With 100 bytes free and 250 given, 100 are written. A full page
    // returns 0 and is not marked as changed.
    unsigned int n = std::min(length, static_cast<unsigned int>(PAGE_SIZE) - used);
    if (n == 0)
        return 0;
    SetDirty();
    std::memcpy(m_pItem->m_data + used, bytes, n);
    Put16(18, static_cast<unsigned short>(used + n));
    return n;
}

void CPage::GetRawData(const unsigned char*& data, unsigned int& length) const
{
    if (!m_pItem)
    {
        data = nullptr;
        length = 0;
        return;
    }
    // The result points into the page and covers everything after the header up to the clamped
    // byte count, so the length is 0 on a page without data. It is valid only as long as the page
    // is held and not edited.
    data = m_pItem->m_data + PAGE_HEADER_SIZE;
    length = GetBytesUsed() - PAGE_HEADER_SIZE;
}

} // namespace TARNIX::TDB
