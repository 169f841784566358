/*
 * Stores tables of ordered keys and records as trees of pages: a search runs from the root through
 * index pages to a leaf, and a long record hangs off its leaf entry as a chain of continuation
 * pages. CTable does the page work, while CCursor holds the current leaf and a copy of a key
 * marking its place, so that a step can be searched anew after the leaf has changed. Inserts
 * recurse downwards and return 0 (done), 1 (the page above needs a split first) or 3 (failed). A
 * root split moves the contents into two new pages, so the root keeps its number. Deletes dissolve
 * small leaves and then merge index pages upwards. The catalogue is itself such a table, reached
 * through CTableServices.
 */
#include "tdb/TDBTable.h"

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBError.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDataBuffer.h"

#include <cstring>
#include <utility>
#include <vector>

namespace TARNIX::TDB
{

namespace
{

constexpr unsigned int CHAIN_PAGE_DATA = PAGE_SIZE - PAGE_HEADER_SIZE; // 4076
// The continued bit 0x8000 plus the data length 4, the size of the first chain page's number. The
// code below compares a descriptor with this whole value, so a continued entry has to be stored
// with exactly these bits.
constexpr unsigned short CONTINUED_DESCRIPTOR = 0x8004;
// Bound of the split-and-retry rounds of one update; each round moves or splits a page, so a
// healthy tree never comes near it.
constexpr int MAX_UPDATE_ROUNDS = 64;

// Tells an error which file and table to name. A table without a database reports the file as
// "unknown", so a failure before Open or Attach can still be described.
void NameTable(const CTable* table, VCM::CString& fileName, VCM::CString& tableName)
{
    fileName =
        table->GetDatabase() ? table->GetDatabase()->GetDataFileName() : VCM::CString(L"unknown");
    tableName = table->GetName();
}

// Relies on Add writing big-endian, the order ReadBe32 expects. In that order bytewise key
// comparison agrees with numeric order: 255 is 00 00 00 FF and sorts before 256, which is 00 00 01
// 00.
void SetBe32(VCM::CDataBuffer& buffer, unsigned int value)
{
    buffer.Reset();
    buffer.Add(value);
}

unsigned int ReadBe32(const VCM::CDataBuffer& buffer)
{
    // Too few bytes give 0, the number that means no page, so a chain walk started from a damaged
    // entry ends at once.
    if (buffer.GetLength() < 4)
        return 0;
    return VCM::GetBE32(buffer.GetBuffer());
}

unsigned int FreeSpace(const CPage& page)
{
    // Unsigned arithmetic: bytes used must not exceed 4096, or the difference would wrap to a huge
    // value and pass the room tests.
    return PAGE_SIZE - page.GetBytesUsed();
}

bool HasContent(const CPage& page)
{
    unsigned short used = page.GetBytesUsed();
    // Bytes used of exactly 20 is a bare header: a leaf without entries or an index page without
    // even an initial child.
    return used != 0 && used != PAGE_HEADER_SIZE;
}

// One leaf entry as stored.
struct TStoredEntry
{
    VCM::CDataBuffer m_key;    // the entry's key
    VCM::CDataBuffer m_data;   // the data bytes as stored (key omitted when flagged)
    unsigned short m_nDesc{0}; // the stored descriptor
};

// The stored entries of a leaf from `from` to its end.
std::vector<TStoredEntry> CollectLeafEntries(const CPage& leaf, unsigned short from)
{
    // The entries are copies, so callers may cut, initialise or release the page afterwards and
    // still place them elsewhere. For an empty leaf `from` and bytes used are both 20 and the list
    // stays empty.
    std::vector<TStoredEntry> entries;
    if (from >= leaf.GetBytesUsed())
        return entries;
    // Filled in place: an entry's buffers would be copied, not moved, on every growth.
    entries.resize(leaf.CountLeafSteps(from));
    unsigned short pos = from;
    for (TStoredEntry& entry : entries)
        leaf.GetNextLeafPair(pos, entry.m_key, entry.m_data, entry.m_nDesc);
    return entries;
}

// One index entry (key and child).
struct TIndexEntry
{
    VCM::CDataBuffer m_key; // separator
    unsigned int m_nChild;  // child holding keys from the separator on
};

// The index entries from `from` (24 = the first key) to the page's end.
std::vector<TIndexEntry> CollectIndexEntries(const CPage& page, unsigned short from)
{
    std::vector<TIndexEntry> entries;
    // Keys begin at 24, after the 20-byte header and the 4-byte initial child; a smaller offset
    // would take the child number for a key. The initial child is not in the result, so callers
    // fetch it with GetInitialPtrToIndex.
    if (from < 24 || from >= page.GetBytesUsed())
        return entries;
    unsigned short pos = from;
    // Position 0 reports the end of the page. A child of 0 ends the walk as well, so an entry that
    // names no page is not handed on.
    while (pos != 0)
    {
        TIndexEntry entry;
        page.GetNextIndexKeyPair(pos, entry.m_key, entry.m_nChild);
        if (entry.m_nChild == 0)
            break;
        entries.push_back(entry);
    }
    return entries;
}

void CopyKey(VCM::CDataBuffer& key, const unsigned char* bytes, unsigned int length)
{
    // A pointer into the page holds only while the page is unchanged, hence the copy. Rewinding
    // lets the next reader start at the first byte.
    key.Reset();
    key.AppendData(reinterpret_cast<const char*>(bytes), length);
    key.Rewind();
}

// The separator of `child` in `parent`; false when the child is the initial one or absent.
bool FindSeparator(const CPage& parent, unsigned int child, VCM::CDataBuffer& key)
{
    const unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (!parent.FindSeparatorOf(child, bytes, length))
        return false;
    CopyKey(key, bytes, length);
    return true;
}

// The key of the leaf's last entry (empty for an empty leaf), or with `second` the key of its
// second entry (false when it has fewer than two).
bool LeafKeyAt(const CPage& leaf, bool second, VCM::CDataBuffer& key)
{
    key.Reset();
    if (leaf.GetBytesUsed() <= PAGE_HEADER_SIZE)
        return false;
    const unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (!leaf.FindLeafKey(second, bytes, length))
        return !second;
    CopyKey(key, bytes, length);
    return true;
}

// Whether `parent` can take `key` in place of the present separator of `child` (the room rule
// of ReplaceKeyInIndex). Runs on every neighbour shift of an insert, so the separator is
// measured in place.
bool CanReplaceSeparator(const CPage& parent, unsigned int child, const VCM::CDataBuffer& key)
{
    const unsigned char* present = nullptr;
    unsigned int length = 0;
    // The initial child has no separator, so nothing has to fit. A child that is neither initial
    // nor listed is refused.
    if (!parent.FindSeparatorOf(child, present, length))
        return parent.GetInitialPtrToIndex() == child;
    if (key.GetLength() <= length)
        return true;
    // Only the growth needs space, since the length byte and the child number stay: putting a
    // 20-byte separator in place of an 8-byte one takes 12 free bytes.
    return FreeSpace(parent) >= key.GetLength() - length;
}

} // namespace

// --- table -------------------------------------------------------------------------------------

// Errors name their table once tables exist.
CTable::CTable(unsigned int root) : m_nRoot(root)
{
    EDatabaseError::SetTableNamer(&NameTable);
}

CTable::~CTable() = default;

void CTable::MakeNameKey(const VCM::CString& name, VCM::CDataBuffer& key)
{
    key.Reset();
    key.AddStringKey(name);
}

VCM::CString CTable::GetNameFromKey(const VCM::CDataBuffer& key)
{
    const char* bytes = key.GetBuffer();
    // The name ends at the first zero byte, or with the key when it has none, so the scan stays
    // inside the buffer.
    size_t n = 0;
    while (n < key.GetLength() && bytes[n] != 0)
        ++n;
    return VCM::CString(wxString::FromUTF8(bytes, n));
}

// Turns a missing cursor, or a cursor opened without a transaction for reading, into the error the
// caller chose.
CTransaction* CTable::RequireTxn(CCursor* cursor, const TError& error)
{
    CTransaction* txn = cursor ? cursor->GetTransaction() : nullptr;
    if (!txn)
        throw EDatabaseError(this, error);
    return txn;
}

// A root page found for the name is adopted; a name without one makes a new table, which needs a
// transaction. The options kept are the caller's and are not compared with stored ones. m_bCreated
// tells which of the two happened.
void CTable::Open(CDatabase* db, const wchar_t* name, CTransaction* txn, unsigned short options)
{
    m_pDatabase = db;
    m_nOptions = options;
    m_strName = name ? name : L"";
    m_bCreated = false;
    unsigned int root = db->GetTableRootPage(m_strName.wc_str(), txn);
    if (root != 0)
    {
        m_nRoot = root;
        return;
    }
    if (!txn)
        throw EDatabaseError(this, ERR_CREATE_TABLE_WITHOUT_TRANSACTION);
    unsigned int page = db->AllocateNewPage(txn);
    {
        // The block ends the hold on the new root page before the database is asked to add the
        // table.
        CCursor cursor(this, txn);
        CPage rootPage;
        GetPage(&cursor, rootPage, page, true, true);
        // The root's parent field is the auto-increment counter, so the first 0 starts it at 0 and
        // the first number given out is 1.
        rootPage.InitLeaf(0, 0, 0, true);
    }
    // Set before AddTable, because a catalogue record takes the root number from the table object
    // (see AddTableRecord).
    m_nRoot = page;
    db->AddTable(txn, this);
    m_bCreated = true;
}

bool CTable::Exists(CDatabase* db, const wchar_t* name)
{
    // Changes the database and name of this object but not m_nRoot, so after a true result the
    // table still has to be opened or attached before its records can be reached.
    m_pDatabase = db;
    m_strName = name ? name : L"";
    return db->GetTableRootPage(m_strName.wc_str(), nullptr) != 0;
}

// Takes root and options as given and looks nothing up; a wrong root shows only when a page is
// read.
void CTable::Attach(CDatabase* db, const VCM::CString& name, unsigned int root,
                    unsigned short options)
{
    m_pDatabase = db;
    m_strName = name;
    m_nRoot = root;
    m_nOptions = options;
    m_bCreated = false;
}

// The caller owns the returned cursor. It keeps a plain pointer to this table, so the table must
// outlive it.
CCursor* CTable::GetCursor(CTransaction* txn)
{
    return new CCursor(this, txn);
}

void CTable::DeleteTable(CTransaction* txn)
{
    if (!txn)
        throw EDatabaseError(this, ERR_DELETE_WITHOUT_LOCK);
    // Every page below the root and every continuation chain goes with the table; the root
    // itself is released with the catalogue entry.
    CCursor cursor(this, txn);
    // Tree pages are gathered during the walk and freed after it, whereas a chain is freed as soon
    // as its leaf entry has been read. `pending` serves as a stack in place of recursion.
    std::vector<unsigned int> pages;
    std::vector<unsigned int> pending{m_nRoot};
    while (!pending.empty())
    {
        unsigned int pageNo = pending.back();
        pending.pop_back();
        CPage page;
        GetPage(&cursor, page, pageNo, false, true);
        if (page.IsLeaf())
        {
            for (const TStoredEntry& entry : CollectLeafEntries(page, PAGE_HEADER_SIZE))
                if (entry.m_nDesc == CONTINUED_DESCRIPTOR)
                    FreeChain(&cursor, ReadBe32(entry.m_data));
        }
        else
        {
            if (unsigned int first = page.GetInitialPtrToIndex())
                pending.push_back(first);
            for (const TIndexEntry& entry : CollectIndexEntries(page, 24))
                pending.push_back(entry.m_nChild);
        }
        if (pageNo != m_nRoot)
            pages.push_back(pageNo);
        // In a damaged tree a child could point back to a page above it and keep the walk going.
        // It is given up beyond 0x1000000 (16,777,216) pages.
        if (pages.size() + pending.size() > 0x1000000)
            throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
    }
    for (unsigned int pageNo : pages)
        FreeInTxn(&cursor, pageNo);
    m_pDatabase->RemoveTableRootPage(this, txn);
    m_nRoot = LogicalPageZero;
}

unsigned int CTable::GetNextAutoInc()
{
    CCursor cursor(this, nullptr);
    return GetNextAutoInc(&cursor);
}

// Returns the counter as it stands, which is the number given out last: with 7 stored,
// AllocateNewAutoInc hands out 8 and stores 8.
unsigned int CTable::GetNextAutoInc(CCursor* cursor)
{
    CPage root;
    GetPage(cursor, root, m_nRoot, false, false);
    return root.GetParentPageNo();
}

// Sets the number that counts as given out last, so the next insert that draws one receives value
// + 1.
void CTable::SetNextAutoInc(CCursor* cursor, unsigned int value)
{
    RequireTxn(cursor, ERR_UPDATE_WITHOUT_LOCK);
    CPage root;
    GetPage(cursor, root, m_nRoot, false, true);
    root.SetParentPageNo(value);
}

// Counts up in the parent field of the root page, held for writing. Numbered keys and the suffixes
// of TABLE_DUPLICATES keys draw from this one counter. A number drawn for an insert that then
// fails is not put back here.
unsigned int CTable::AllocateNewAutoInc(CCursor* cursor)
{
    RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    CPage root;
    GetPage(cursor, root, m_nRoot, false, true);
    unsigned int value = root.GetParentPageNo() + 1;
    root.SetParentPageNo(value);
    return value;
}

// Collects the keys in ascending order without reading any chain: down the initial children to the
// leftmost leaf, then along the next links. Key i is lengths[i] bytes at offsets[i] of `keys`;
// "ab" and "cde" give offsets 0 and 2, lengths 2 and 3, and 5 bytes in all.
void CTable::PopulateKeyArrays(VCM::CArray<unsigned>& offsets, VCM::CArray<unsigned>& lengths,
                               VCM::CBinaryData& keys)
{
    offsets.RemoveAll();
    lengths.RemoveAll();
    keys.SetSize(0);
    CCursor cursor(this, nullptr);
    CPage page;
    GetPage(&cursor, page, m_nRoot, false, false);
    while (!page.IsLeaf())
    {
        unsigned int child = page.GetInitialPtrToIndex();
        if (child == 0)
            return;
        CPage next;
        GetPage(&cursor, next, child, false, false);
        page = std::move(next);
    }
    std::vector<char> block;
    for (;;)
    {
        for (const TStoredEntry& entry : CollectLeafEntries(page, PAGE_HEADER_SIZE))
        {
            offsets.Add(static_cast<unsigned>(block.size()));
            lengths.Add(static_cast<unsigned>(entry.m_key.GetLength()));
            block.insert(block.end(), entry.m_key.GetBuffer(),
                         entry.m_key.GetBuffer() + entry.m_key.GetLength());
        }
        unsigned int next = page.GetNextPageNo();
        if (next == 0)
            break;
        CPage nextPage;
        GetPage(&cursor, nextPage, next, false, false);
        page = std::move(nextPage);
    }
    if (!block.empty())
        keys.Append(block.data(), block.size());
}

// Does nothing without a transaction. AddEntry calls it after numbering, so the logged key and
// record are the ones that were stored, including a drawn number or suffix.
void CTable::WriteAddRecord(CTransaction* txn, const VCM::CDataBuffer& key,
                            const VCM::CDataBuffer& record)
{
    if (txn)
        txn->WriteTableOp(cmdAddRecord, m_strName, (m_nOptions & TABLE_AUTO_INCREMENT) != 0, key,
                          record);
}

void CTable::WriteUpdateRecord(CTransaction* txn, const VCM::CDataBuffer& key,
                               const VCM::CDataBuffer& record)
{
    if (txn)
        txn->WriteTableOp(cmdUpdateRecord, m_strName, (m_nOptions & TABLE_AUTO_INCREMENT) != 0, key,
                          record);
}

void CTable::WriteDeleteRecord(CTransaction* txn, const VCM::CDataBuffer& key)
{
    if (txn)
        txn->WriteDeleteRecord(m_strName, (m_nOptions & TABLE_AUTO_INCREMENT) != 0, key);
}

// Throws when the database has no large object file. A page obtained here or from AllocBinaryPage
// goes back through ReleaseBinaryPage.
TBinaryPage* CTable::ReadBinaryPage(unsigned long long page, bool forWrite)
{
    CBinaryFile* file = m_pDatabase ? m_pDatabase->GetBinaryFile() : nullptr;
    if (!file)
        throw EBinaryFileError(ERR_NO_LARGE_OBJECT_FILE);
    return file->ReadPage(page, forWrite);
}

TBinaryPage* CTable::AllocBinaryPage(CTransaction* txn)
{
    CBinaryFile* file = m_pDatabase ? m_pDatabase->GetBinaryFile() : nullptr;
    if (!file)
        throw EBinaryFileError(ERR_NO_LARGE_OBJECT_FILE);
    return file->AllocNewPage(txn);
}

void CTable::ReleaseBinaryPage(TBinaryPage* page)
{
    // A missing file or page is ignored here instead of thrown, so cleanup code may call it after
    // a failed read.
    CBinaryFile* file = m_pDatabase ? m_pDatabase->GetBinaryFile() : nullptr;
    if (file && page)
        file->ReleasePage(page);
}

void CTable::WriteBeginBinData(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                               unsigned int revision, unsigned int& handle)
{
    // Without a transaction `handle` keeps whatever value the caller gave it.
    if (txn)
        txn->WriteBeginBinData(m_strName, fileID, streamID, revision, handle);
}

void CTable::WriteBinData(CTransaction* txn, unsigned int handle, const unsigned char* data,
                          unsigned long length)
{
    if (txn)
        txn->WriteBinData(handle, data, length);
}

void CTable::WriteEndBinData(CTransaction* txn, unsigned int handle)
{
    if (txn)
        txn->WriteEndBinData(handle);
}

// --- page access -------------------------------------------------------------------------------

void CTable::GetPage(CCursor* cursor, CPage& page, unsigned int pageNo, bool empty, bool write)
{
    if (!m_pDatabase)
        throw EDatabaseError(this, ERR_NOT_INITIALISED_LOCKING);
    // 0 stands for no page, so a child or link of 0 that gets this far means a broken tree.
    if (pageNo == 0)
        throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
    // An empty page is held for writing whatever `write` says, because the caller has to
    // initialise it. In both cases the new page is locked before the assignment lets go of the
    // page held so far, and if locking throws, `page` keeps its old one.
    if (empty)
        page = CPage(m_pDatabase, m_pDatabase->GetEmptyPageData(cursor, pageNo), true, false);
    else
        page =
            CPage(m_pDatabase, m_pDatabase->LockAndReadPage(cursor, pageNo, write), write, false);
}

void CTable::ChangeLock(CPage& page, CCursor* cursor, bool write)
{
    if (page.IsEmpty() || page.IsWrite() == write)
        return;
    // A page freed while the handle still held it stands for nothing any more.
    if (page.GetPageNo() == 0)
    {
        page = CPage();
        return;
    }
    // The positions belong to the handle and not to the page. Without carrying them over, the new
    // handle would stand at byte 20 and the next step would lose its place in the leaf.
    unsigned short current = page.GetCurrentPos();
    unsigned short scan = page.GetScanPos();
    bool repositioned = page.IsRepositioned();
    CPage other;
    GetPage(cursor, other, page.GetPageNo(), false, write);
    other.SetPositions(current, scan);
    other.SetRepositioned(repositioned);
    page = std::move(other);
}

void CTable::Unlock(CCursor* cursor, CPage& page)
{
    ChangeLock(page, cursor, false);
}

void CTable::FreeInTxn(CCursor* cursor, unsigned int page)
{
    // Where a service object is installed it gets the call; CTableServices::RecordFreePage passes
    // it on to this same transaction.
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    if (IDatabaseServices* services = CDatabase::GetServices())
        services->RecordFreePage(txn, page);
    else
        txn->FreePage(page);
}

void CTable::SetParentOf(CCursor* cursor, unsigned int child, unsigned int parent)
{
    CPage page;
    GetPage(cursor, page, child, false, true);
    page.SetParentPageNo(parent);
}

// Joins two pages of one level past whatever stood between them: taking B out of A, B, C calls it
// with A and C. A 0 on either side is the end of the level and is skipped. The links of the page
// taken out stay as they are.
void CTable::LinkSiblings(CCursor* cursor, unsigned int previous, unsigned int next)
{
    if (previous)
    {
        CPage page;
        GetPage(cursor, page, previous, false, true);
        page.SetNextPageNo(next);
    }
    if (next)
    {
        CPage page;
        GetPage(cursor, page, next, false, true);
        page.SetPrevPageNo(previous);
    }
}

// An index page stores no key for its initial child. When that child has to become an ordinary
// entry, its separator is the first key of the leftmost leaf below it, found here by following
// initial children.
void CTable::GetChildLeftKey(CCursor* cursor, unsigned int pageNo, VCM::CDataBuffer& key)
{
    key.Reset();
    CPage page;
    GetPage(cursor, page, pageNo, false, true);
    while (!page.IsLeaf())
    {
        unsigned int child = page.GetInitialPtrToIndex();
        if (child == 0)
            throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
        CPage next;
        GetPage(cursor, next, child, false, true);
        page = std::move(next);
    }
    VCM::CDataBuffer data;
    unsigned short descriptor = 0;
    unsigned short pos = PAGE_HEADER_SIZE;
    page.GetNextLeafPair(pos, key, data, descriptor);
}

// --- continuation chains -----------------------------------------------------------------------

unsigned int CTable::WriteChain(CCursor* cursor, unsigned int leaf, const VCM::CDataBuffer& record)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record.GetBuffer());
    size_t remaining = record.GetLength();
    // Fills one page after another: 10,000 bytes become pieces of 4076, 4076 and 1848. The pages
    // are linked both ways and their parent field names the leaf with the entry, which PlaceEntry
    // adjusts when the entry moves.
    unsigned int first = m_pDatabase->AllocateNewPage(txn);
    CPage page;
    GetPage(cursor, page, first, true, true);
    page.InitContinuation(leaf, 0);
    for (;;)
    {
        unsigned int n = page.WriteRawData(bytes, static_cast<unsigned int>(remaining));
        bytes += n;
        remaining -= n;
        // Tested after the write, so even an empty record would get one page and a valid first
        // number.
        if (remaining == 0)
            break;
        unsigned int next = m_pDatabase->AllocateNewPage(txn);
        page.SetNextPageNo(next);
        unsigned int previous = page.GetPageNo();
        CPage nextPage;
        GetPage(cursor, nextPage, next, true, true);
        nextPage.InitContinuation(leaf, previous);
        page = std::move(nextPage);
    }
    return first;
}

void CTable::FreeChain(CCursor* cursor, unsigned int first)
{
    unsigned int pageNo = first;
    // A damaged chain that loops must not free pages forever.
    for (unsigned int guard = 0; pageNo != 0 && guard < 0x10000; ++guard)
    {
        // The link is read and the handle dropped before the page is freed; afterwards its content
        // can no longer be relied on. Past 65,536 pages the loop just stops, whereas ReadChain
        // throws.
        unsigned int next;
        {
            CPage page;
            GetPage(cursor, page, pageNo, false, true);
            next = page.GetNextPageNo();
        }
        FreeInTxn(cursor, pageNo);
        pageNo = next;
    }
}

void CTable::ReadChain(CCursor* cursor, unsigned int first, bool write, VCM::CDataBuffer& record)
{
    record.Reset();
    unsigned int pageNo = first;
    for (unsigned int guard = 0; pageNo != 0; ++guard)
    {
        // 65,536 pages of 4076 bytes make 267,124,736 bytes, the longest record that can be read.
        // A longer chain counts as damaged, as one that loops would be.
        if (guard >= 0x10000)
            throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
        CPage page;
        GetPage(cursor, page, pageNo, false, write);
        const unsigned char* data = nullptr;
        unsigned int length = 0;
        page.GetRawData(data, length);
        if (length)
            record.AppendData(reinterpret_cast<const char*>(data), length);
        pageNo = page.GetNextPageNo();
    }
    record.Rewind();
}

// --- reading -----------------------------------------------------------------------------------

bool CTable::GetRecord(CPage::TSearchMode mode, CCursor* cursor, CPage& page, VCM::CDataBuffer& key,
                       VCM::CDataBuffer& record, bool write)
{
    // The two step modes go on from the position `page` already has; the other modes ignore it and
    // search from the root.
    if (mode != CPage::eNext && mode != CPage::ePrevious)
    {
        // A search starts from the root; the page held before may meanwhile have been freed.
        GetPage(cursor, page, m_nRoot, false, write);
        unsigned int child = 0;
        for (int depth = 0;
             HasContent(page) && !page.IsLeaf() && page.SearchIndex(mode, key, child); ++depth)
        {
            // Bounds the descent when damaged child links lead in a circle.
            if (depth >= MAX_TREE_DEPTH)
                throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
            CPage next;
            GetPage(cursor, next, child, false, write);
            page = std::move(next);
        }
    }
    else
    {
        if (!page.IsEmpty() && page.IsWrite() != write)
            ChangeLock(page, cursor, write);
        // ChangeLock empties a handle whose page has been freed, so this test has to follow it. A
        // step without a page delivers nothing.
        if (page.IsEmpty())
            return false;
    }
    if (!page.IsLeaf())
        return false;

    bool continued = false;
    bool found = page.SearchLeaf(mode, key, record, continued);
    if (!found)
    {
        // The tree search can end in a leaf whose keys lie on the wrong side. With leaves (10, 20)
        // and (30, 40) and separator 30, a search above 20 ends in the first leaf and its answer
        // is the first entry of the next. One neighbour is enough as long as the linked leaves
        // hold entries. First, last and equal searches have no neighbour to try.
        unsigned int neighbour = 0;
        CPage::TSearchMode next = mode;
        switch (mode)
        {
        case CPage::eGreater:
        case CPage::eGreaterEqual:
            neighbour = page.GetNextPageNo();
            break;
        case CPage::eLess:
        case CPage::eLessEqual:
        case CPage::ePrevious:
            neighbour = page.GetPrevPageNo();
            next = CPage::eLast;
            break;
        case CPage::eNext:
            neighbour = page.GetNextPageNo();
            next = CPage::eFirst;
            break;
        default:
            break;
        }
        // `page` stays on the leaf at the end of the level, and NotePlace later reads the cursor's
        // place from there.
        if (neighbour == 0)
            return false;
        CPage other;
        GetPage(cursor, other, neighbour, false, write);
        page = std::move(other);
        found = page.SearchLeaf(next, key, record, continued);
        if (!found)
            return false;
    }
    // The four data bytes are the number of the first chain page. It is passed by value, so
    // ReadChain may clear and refill the very buffer it came from.
    if (continued)
        ReadChain(cursor, ReadBe32(record), write, record);
    return true;
}

// --- inserting ---------------------------------------------------------------------------------

void CTable::Add(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                 bool keepLock, unsigned short descriptor)
{
    // A descriptor other than 0 marks an entry that comes as it was stored in a leaf; 0 means a
    // new record.
    AddEntry(cursor, page, key, record, keepLock, descriptor, descriptor != 0);
}

// `asStored` is separate from the descriptor because a stored entry without data bytes has
// descriptor 0 too. Stored entries keep their key, draw no number, get no new chain and are not
// logged. Delete relies on this to put back the entries of a dissolved leaf.
void CTable::AddEntry(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                      bool keepLock, unsigned short descriptor, bool asStored)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    GetPage(cursor, page, m_nRoot, false, true);
    if (!asStored)
    {
        if ((m_nOptions & (TABLE_AUTO_INCREMENT | TABLE_KEEP_KEY)) == TABLE_AUTO_INCREMENT)
        {
            // The record's identifier field takes the new value; a record without one cannot
            // be numbered.
            if (record.GetLength() < 4)
                throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
            // The number becomes the key and also replaces the first four bytes of the record: 8
            // gives the key 00 00 00 08 and a record that starts with the same bytes. With
            // TABLE_KEEP_KEY the caller's key and record are used unchanged and no number is drawn
            // here.
            unsigned int value = AllocateNewAutoInc(cursor);
            SetBe32(key, value);
            VCM::CDataBuffer numbered;
            numbered.Add(value);
            numbered.AppendData(record.GetBuffer() + 4, record.GetLength() - 4);
            record = numbered;
        }
        if (m_nOptions & TABLE_DUPLICATES)
        {
            // Four counter bytes are appended, which makes equal keys distinct and sorts them by
            // the number drawn. The caller's own key may therefore have at most 251 bytes.
            if (key.GetLength() + 4 > MAX_KEY_LENGTH)
                throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
            key.Add(AllocateNewAutoInc(cursor));
        }
        if (key.GetLength() > MAX_KEY_LENGTH)
            throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
    }
    for (;;)
    {
        // A result of 1 at this level means the root itself is full. Splitting it adds a level,
        // and the insert starts again from the root, now an index page over two children.
        // Numbering lies outside the loop, so another round draws no second number.
        int result = AddToPage(cursor, page, key, record, descriptor, asStored);
        if (result == 0)
            break;
        if (result != 1)
            throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
        SplitRootPage(cursor, page);
        GetPage(cursor, page, m_nRoot, false, true);
    }
    // Only an insert that took place is logged: a refused duplicate must not be replayed.
    if (!asStored && !m_strName.empty() && !(m_nOptions & TABLE_NO_ADD_LOG))
        WriteAddRecord(txn, key, record);
    key.Rewind();
    record.Rewind();
    if (!keepLock)
        ChangeLock(page, cursor, false);
}

int CTable::AddToPage(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                      unsigned short descriptor, bool asStored)
{
    if (!page.IsLeaf())
        return AddToIndexPage(cursor, page, key, record, descriptor, asStored);
    if (!asStored && record.GetLength() >= CONTINUED_RECORD_SIZE)
        return AddToLeafPageWithContn(cursor, page, key, record);
    return PlaceEntry(cursor, page, key, record, descriptor);
}

int CTable::PlaceEntry(CCursor* cursor, CPage& leaf, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                       unsigned short descriptor)
{
    int result = leaf.AddToLeaf(this, key, data, descriptor);
    if (result != 0 || descriptor != CONTINUED_DESCRIPTOR)
        return result;
    // A continued entry that moved to another leaf takes its chain along: every chain page's
    // parent field names the leaf holding the entry.
    unsigned int leafNo = leaf.GetPageNo();
    unsigned int pageNo = ReadBe32(data);
    for (unsigned int guard = 0; pageNo != 0 && guard < 0x10000; ++guard)
    {
        CPage page;
        GetPage(cursor, page, pageNo, false, true);
        // The pages of a chain are changed together, so the first one that already names this leaf
        // is taken as the sign that the rest do too.
        if (page.GetParentPageNo() == leafNo)
            break;
        page.SetParentPageNo(leafNo);
        pageNo = page.GetNextPageNo();
    }
    return 0;
}

int CTable::AddToLeafPageWithContn(CCursor* cursor, CPage& leaf, VCM::CDataBuffer& key,
                                   VCM::CDataBuffer& record)
{
    if (key.GetLength() > MAX_KEY_LENGTH)
        throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
    // An entry with a chain takes 1 + L + 2 + 4 bytes: length byte, key, descriptor and page
    // number. Asking before the chain is written means that a return of 1 leaves nothing to undo.
    if (FreeSpace(leaf) < key.GetLength() + 7)
        return 1;
    // A key that is present must fail before a chain is written for it, so that a caller who
    // goes on after the duplicate error leaves no unreachable pages behind.
    {
        // The search moves the position of this copied handle and leaves that of `leaf` alone.
        CPage probe(leaf);
        VCM::CDataBuffer probeKey(key), probeRecord;
        bool continued = false;
        if (probe.SearchLeaf(CPage::eEqual, probeKey, probeRecord, continued))
            throw EDuplicateKey(this, ERR_DUPLICATE_KEY_IN_LEAF);
    }
    VCM::CDataBuffer pointer;
    SetBe32(pointer, WriteChain(cursor, leaf.GetPageNo(), record));
    return leaf.AddToLeaf(this, key, pointer, CONTINUED_DESCRIPTOR);
}

int CTable::AddToIndexPage(CCursor* cursor, CPage& page, VCM::CDataBuffer& key,
                           VCM::CDataBuffer& record, unsigned short descriptor, bool asStored)
{
    // The child is looked up anew in each round, because a split or shift may have put the key's
    // range under another child.
    for (;;)
    {
        unsigned int child = 0;
        if (!page.FindInIndex(reinterpret_cast<const unsigned char*>(key.GetBuffer()),
                              static_cast<unsigned int>(key.GetLength()), child))
            throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
        CPage childPage;
        GetPage(cursor, childPage, child, false, true);
        int result = AddToPage(cursor, childPage, key, record, descriptor, asStored);
        if (result == 0)
        {
            // Hands the leaf that took the entry up through the recursion, so the outermost
            // caller's handle ends on it.
            page = std::move(childPage);
            return 0;
        }
        if (result != 1)
            throw EDatabaseError(this, ERR_UNEXPECTED_ADD_TO_LEAF);
        int split;
        if (childPage.IsLeaf())
        {
            // Size of the new entry with its full key: length byte, key, two-byte descriptor and
            // data. A 10-byte key with 100 data bytes needs 113; with a chain it needs 17.
            unsigned int needed = static_cast<unsigned int>(key.GetLength() + 3);
            needed += static_cast<unsigned int>(
                !asStored && record.GetLength() >= CONTINUED_RECORD_SIZE ? 4 : record.GetLength());
            split = SplitLeafPage(cursor, page, childPage, needed);
        }
        else
            split = SplitIndexPage(cursor, page, childPage);
        // 0 means the tree has changed and the insert is tried again from this page; 1 asks the
        // caller to split this page first.
        if (split != 0)
            return split;
    }
}

// Tries the cheaper ways first: hand one entry to the next or previous leaf, and split only when
// neither works. A neighbour must have the same parent, because its separator is changed in
// `parent` alone. `needed` is the space one moved entry has to free for a shift to be worthwhile.
int CTable::SplitLeafPage(CCursor* cursor, CPage& parent, CPage& leaf, unsigned int needed)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    const unsigned int parentNo = parent.GetPageNo();
    unsigned short keySize = 0, entrySize = 0;

    // Shift right: the last entry moves to the next leaf under the same parent.
    if (leaf.GetNextPageNo() && leaf.GetLeafRightPairInfo(keySize, entrySize) &&
        entrySize >= needed)
    {
        CPage next;
        GetPage(cursor, next, leaf.GetNextPageNo(), false, true);
        bool room = FreeSpace(next) >= entrySize && next.GetParentPageNo() == parentNo &&
                    next.GetBytesUsed() + entrySize <= SHIFT_LIMIT;
        // The last key matters only when the neighbour has room; it is not looked for else.
        VCM::CDataBuffer lastKey;
        if (room)
            LeafKeyAt(leaf, false, lastKey);
        if (room && CanReplaceSeparator(parent, next.GetPageNo(), lastKey))
        {
            TStoredEntry moved;
            leaf.ExtractLeafRightPair(moved.m_key, moved.m_nDesc, moved.m_data);
            PlaceEntry(cursor, next, moved.m_key, moved.m_data, moved.m_nDesc);
            // The moved key is now the smallest of the next leaf and so becomes its separator.
            // With leaves (10, 20) and (30, 40), shifting 20 turns the separator 30 into 20.
            parent.ReplaceKeyInIndex(next.GetPageNo(), moved.m_key);
            return 0;
        }
    }

    // Shift left: the first entry moves to the previous leaf under the same parent.
    if (leaf.GetPrevPageNo() && leaf.GetLeafLeftPairInfo(keySize, entrySize) && entrySize > needed)
    {
        VCM::CDataBuffer secondKey;
        // A leaf with a single entry is not shifted, as it would end up empty with no key left for
        // its separator.
        if (LeafKeyAt(leaf, true, secondKey))
        {
            CPage previous;
            GetPage(cursor, previous, leaf.GetPrevPageNo(), false, true);
            if (FreeSpace(previous) >= entrySize && previous.GetParentPageNo() == parentNo &&
                previous.GetBytesUsed() + entrySize <= SHIFT_LIMIT &&
                CanReplaceSeparator(parent, leaf.GetPageNo(), secondKey))
            {
                TStoredEntry moved;
                leaf.ExtractLeafLeftPair(moved.m_key, moved.m_nDesc, moved.m_data);
                PlaceEntry(cursor, previous, moved.m_key, moved.m_data, moved.m_nDesc);
                // With the first entry gone the second key is the smallest here, so the separator
                // of this leaf rises to it. The previous leaf's separator stays, because its
                // smallest key has not changed.
                parent.ReplaceKeyInIndex(leaf.GetPageNo(), secondKey);
                return 0;
            }
        }
    }

    // Full split into a new leaf after this one.
    unsigned short split = leaf.GetLeafSplitPoint();
    if (split == 0)
        return 3;
    std::vector<TStoredEntry> moving = CollectLeafEntries(leaf, split);
    if (moving.empty())
        return 3;
    VCM::CDataBuffer& splitKey = moving.front().m_key;
    // An index entry takes L + 5 bytes. The test comes before a page is allocated or changed, so
    // the caller can split the parent and then ask again.
    if (FreeSpace(parent) <= splitKey.GetLength() + 5)
        return 1;
    unsigned int newNo = m_pDatabase->AllocateNewPage(txn);
    CPage added;
    GetPage(cursor, added, newNo, true, true);
    unsigned int oldNext = leaf.GetNextPageNo();
    added.InitLeaf(parentNo, oldNext, leaf.GetPageNo(), false);
    unsigned int before = 0, after = 0;
    if (!parent.AddPtrToIndex(this, splitKey, newNo, before, after))
        return 3;
    leaf.SetNextPageNo(newNo);
    if (oldNext)
    {
        CPage next;
        GetPage(cursor, next, oldNext, false, true);
        next.SetPrevPageNo(newNo);
    }
    // PlaceEntry also points the chains of continued entries at the new leaf.
    for (TStoredEntry& entry : moving)
    {
        if (PlaceEntry(cursor, added, entry.m_key, entry.m_data, entry.m_nDesc) != 0)
            return 3;
    }
    // Lowering the byte count cuts the moved entries off. That has to wait until they have been
    // copied out and placed.
    leaf.SetBytesUsed(split);
    return 0;
}

// The first moved key goes up into the parent instead of the new page, and its child becomes the
// new page's initial child. With keys 10, 20, 30, 40 split at 30, this page keeps 10 and 20, the
// new one holds 40, and 30 separates them in the parent.
int CTable::SplitIndexPage(CCursor* cursor, CPage& parent, CPage& index)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    unsigned short split = index.GetIndexSplitPoint();
    if (split == 0)
        return 3;
    std::vector<TIndexEntry> moving = CollectIndexEntries(index, split);
    if (moving.empty())
        return 3;
    VCM::CDataBuffer splitKey = moving.front().m_key;
    unsigned int splitChild = moving.front().m_nChild;
    // As in SplitLeafPage, a parent without room is reported before anything has changed.
    if (FreeSpace(parent) <= splitKey.GetLength() + 5)
        return 1;

    unsigned int newNo = m_pDatabase->AllocateNewPage(txn);
    CPage added;
    GetPage(cursor, added, newNo, true, true);
    unsigned int oldNext = index.GetNextPageNo();
    added.InitIndex(parent.GetPageNo(), oldNext, index.GetPageNo(), false);
    index.SetNextPageNo(newNo);
    if (oldNext)
    {
        CPage next;
        GetPage(cursor, next, oldNext, false, true);
        next.SetPrevPageNo(newNo);
    }
    // The children keep their places in their level's list; only their parent changes.
    added.AddInitialPtrToIndex(splitChild);
    // Updates and deletes find the page above through the parent field, so each child that changes
    // pages needs it rewritten.
    SetParentOf(cursor, splitChild, newNo);
    for (size_t i = 1; i < moving.size(); ++i)
    {
        unsigned int before = 0, after = 0;
        if (!added.AddPtrToIndex(this, moving[i].m_key, moving[i].m_nChild, before, after))
            return 3;
        SetParentOf(cursor, moving[i].m_nChild, newNo);
    }
    index.SetBytesUsed(split);
    unsigned int before = 0, after = 0;
    if (!parent.AddPtrToIndex(this, splitKey, newNo, before, after))
        return 3;
    return 0;
}

void CTable::SplitRootPage(CCursor* cursor, CPage& root)
{
    if (root.IsLeaf())
        SplitLeafRoot(cursor, root);
    else
        SplitIndexRoot(cursor, root);
}

// Copies the two halves into new leaves and rewrites the root in place as their index page, so
// references to the root's number stay valid. Unlike in an index split, the separator also remains
// as the first key of the right leaf.
void CTable::SplitLeafRoot(CCursor* cursor, CPage& root)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    unsigned short split = root.GetLeafSplitPoint();
    if (split == 0)
        throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
    std::vector<TStoredEntry> left = CollectLeafEntries(root, PAGE_HEADER_SIZE);
    std::vector<TStoredEntry> right = CollectLeafEntries(root, split);
    // `left` was read from the start of the page and so includes the right half, which is cut off
    // its end here.
    left.resize(left.size() - right.size());
    if (right.empty())
        throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);

    const unsigned int rootNo = root.GetPageNo();
    // A root has no parent; this field holds the auto-increment counter. InitIndex writes the
    // field, so the value is read first and handed back, or numbering would start over.
    const unsigned int counter = root.GetParentPageNo();
    unsigned int aNo = m_pDatabase->AllocateNewPage(txn);
    unsigned int bNo = m_pDatabase->AllocateNewPage(txn);
    CPage a, b;
    GetPage(cursor, a, aNo, true, true);
    GetPage(cursor, b, bNo, true, true);
    a.InitLeaf(rootNo, bNo, 0, false);
    b.InitLeaf(rootNo, 0, aNo, false);
    for (TStoredEntry& entry : left)
        PlaceEntry(cursor, a, entry.m_key, entry.m_data, entry.m_nDesc);
    for (TStoredEntry& entry : right)
        PlaceEntry(cursor, b, entry.m_key, entry.m_data, entry.m_nDesc);
    root.InitIndex(counter, 0, 0, true);
    root.AddInitialPtrToIndex(aNo);
    unsigned int before = 0, after = 0;
    root.AddPtrToIndex(this, right.front().m_key, bNo, before, after);
}

// Adds a level above a full index root. With keys 10, 20, 30, 40 split at 30, page a gets the old
// initial child with 10 and 20, page b starts with the child of 30 and holds 40, and the root
// keeps 30 as its one separator.
void CTable::SplitIndexRoot(CCursor* cursor, CPage& root)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UNABLE_TO_ADD_RECORD);
    unsigned short split = root.GetIndexSplitPoint();
    if (split == 0)
        throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
    unsigned int initial = root.GetInitialPtrToIndex();
    std::vector<TIndexEntry> all = CollectIndexEntries(root, 24);
    std::vector<TIndexEntry> right = CollectIndexEntries(root, split);
    if (right.empty())
        throw EDatabaseError(this, ERR_UNABLE_TO_ADD_RECORD);
    size_t leftCount = all.size() - right.size();

    const unsigned int rootNo = root.GetPageNo();
    const unsigned int counter = root.GetParentPageNo();
    unsigned int aNo = m_pDatabase->AllocateNewPage(txn);
    unsigned int bNo = m_pDatabase->AllocateNewPage(txn);
    CPage a, b;
    GetPage(cursor, a, aNo, true, true);
    GetPage(cursor, b, bNo, true, true);
    a.InitIndex(rootNo, bNo, 0, false);
    b.InitIndex(rootNo, 0, aNo, false);
    unsigned int before = 0, after = 0;
    a.AddInitialPtrToIndex(initial);
    SetParentOf(cursor, initial, aNo);
    for (size_t i = 0; i < leftCount; ++i)
    {
        a.AddPtrToIndex(this, all[i].m_key, all[i].m_nChild, before, after);
        SetParentOf(cursor, all[i].m_nChild, aNo);
    }
    b.AddInitialPtrToIndex(right.front().m_nChild);
    SetParentOf(cursor, right.front().m_nChild, bNo);
    for (size_t i = 1; i < right.size(); ++i)
    {
        b.AddPtrToIndex(this, right[i].m_key, right[i].m_nChild, before, after);
        SetParentOf(cursor, right[i].m_nChild, bNo);
    }
    // Wipes the old index entries; what is needed of them is held in `initial`, `all` and `right`
    // by now.
    root.InitIndex(counter, 0, 0, true);
    root.AddInitialPtrToIndex(aNo);
    root.AddPtrToIndex(this, right.front().m_key, bNo, before, after);
}

// --- updating ----------------------------------------------------------------------------------

void CTable::Update(CCursor* cursor, CPage& page, VCM::CDataBuffer& record, bool keepLock)
{
    if (page.IsEmpty() || !page.IsLeaf())
        throw EDatabaseError(this, ERR_INVALID_PAGE_POSITION);
    if (!page.IsWrite() || !cursor || !cursor->GetTransaction())
        throw EDatabaseError(this, ERR_UPDATE_WITHOUT_LOCK);
    VCM::CDataBuffer key;
    // The scan position lies just past the current entry. When it is not above the current
    // position, no entry has been delivered that could be updated.
    if (!page.GetCurrentKeyInfo(key) || page.GetCurrentPos() >= page.GetScanPos())
        throw EDatabaseError(this, ERR_INVALID_PAGE_POSITION);
    // A table without a name is not logged. The catalogue cursor's table is such a one, since it
    // is given a database but no name.
    if (!m_strName.empty())
        WriteUpdateRecord(cursor->GetTransaction(), key, record);
    // The way the old record is stored decides, so a record that has a chain stays in it even when
    // its new content is short.
    int result = page.IsCurrentPairContinued() ? UpdateContinuation(cursor, page, record)
                                               : UpdateNonContinuation(cursor, page, record);
    if (result != 0)
        throw EDatabaseError(this, ERR_UNABLE_TO_UPDATE_RECORD);
    record.Rewind();
    if (!keepLock)
        ChangeLock(page, cursor, false);
}

// Writes the new record over the existing chain, adding pages when it grows and freeing the rest
// when it shrinks. A three-page chain rewritten with 5000 bytes keeps 4076 and 924, and the third
// page is freed. The leaf entry needs no change, because the first page stays the same.
int CTable::UpdateContinuation(CCursor* cursor, CPage& page, VCM::CDataBuffer& record)
{
    CTransaction* txn = RequireTxn(cursor, ERR_UPDATE_WITHOUT_LOCK);
    unsigned int first = page.GetContinuationPageNo();
    if (first == 0)
        return 3;
    const unsigned int leafNo = page.GetPageNo();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record.GetBuffer());
    size_t remaining = record.GetLength();
    CPage chain;
    GetPage(cursor, chain, first, false, true);
    for (;;)
    {
        // Puts bytes used back to 20, so the new piece replaces the old one instead of following
        // it.
        chain.ResetContinuation();
        unsigned int n = chain.WriteRawData(bytes, static_cast<unsigned int>(remaining));
        bytes += n;
        remaining -= n;
        if (remaining == 0)
            break;
        unsigned int next = chain.GetNextPageNo();
        CPage nextPage;
        if (next == 0)
        {
            next = m_pDatabase->AllocateNewPage(txn);
            chain.SetNextPageNo(next);
            unsigned int previous = chain.GetPageNo();
            GetPage(cursor, nextPage, next, true, true);
            nextPage.InitContinuation(leafNo, previous);
        }
        else
            GetPage(cursor, nextPage, next, false, true);
        chain = std::move(nextPage);
    }
    unsigned int rest = chain.GetNextPageNo();
    if (rest != 0)
    {
        // The link is cut and the last page let go before the surplus is freed, so the remaining
        // chain does not lead to freed pages.
        chain.SetNextPageNo(0);
        chain = CPage();
        FreeChain(cursor, rest);
    }
    return 0;
}

int CTable::UpdateNonContinuation(CCursor* cursor, CPage& page, VCM::CDataBuffer& record)
{
    if (record.GetLength() >= CONTINUED_RECORD_SIZE)
    {
        VCM::CDataBuffer pointer;
        // The record moves out to a chain and the entry keeps the four-byte page number. A request
        // for a split is treated as an error here and not retried.
        SetBe32(pointer, WriteChain(cursor, page.GetPageNo(), record));
        if (page.UpdateCurrent(pointer, true) != 0)
            throw EDatabaseError(this, ERR_UNEXPECTED_SPLIT_REQUEST);
        return 0;
    }
    // A round either stores the record or makes room and finds the entry again. When the rounds
    // run out, the result 1 makes Update throw.
    for (int round = 0; round < MAX_UPDATE_ROUNDS; ++round)
    {
        if (page.UpdateCurrent(record, false) == 0)
            return 0;
        VCM::CDataBuffer key;
        if (!page.GetCurrentKeyInfo(key))
            throw EDatabaseError(this, ERR_NO_CURRENT_KEY);
        if (page.IsRoot())
        {
            // The split turns the page under this handle from a leaf into an index page over two
            // leaves, so the entry is now exactly one level down and a single SearchIndex reaches
            // it.
            SplitLeafRoot(cursor, page);
            unsigned int child = 0;
            VCM::CDataBuffer search(key);
            if (!page.SearchIndex(CPage::eEqual, search, child))
                throw EDatabaseError(this, ERR_LOST_RECORD_AFTER_SPLIT);
            CPage leaf;
            GetPage(cursor, leaf, child, false, true);
            page = std::move(leaf);
            VCM::CDataBuffer foundKey(key), foundRecord;
            bool continued = false;
            if (!page.SearchLeaf(CPage::eEqual, foundKey, foundRecord, continued))
                throw EDatabaseError(this, ERR_LOST_RECORD_AFTER_SPLIT);
            continue;
        }
        CPage parent;
        GetPage(cursor, parent, page.GetParentPageNo(), false, true);
        // With 128 as the needed size, an entry goes to the next leaf only if it takes at least
        // 128 bytes, and to the previous one only if it takes more; otherwise the leaf is split.
        int result = SplitLeafPage(cursor, parent, page, 128);
        // A result of 1 leaves the leaf unsplit. Its parent is split now, and the leaf has its
        // turn in a later round, with its parent number read again.
        if (result == 1)
            HandleUpdateSplit(cursor, parent);
        else if (result != 0)
            throw EDatabaseError(this, ERR_UNEXPECTED_LEAF_SPLIT);
        parent = CPage();
        VCM::CDataBuffer foundKey(key), foundRecord;
        // The whole record is not needed here, only the entry's place.
        if (!GetRecord(CPage::eEqual, cursor, page, foundKey, foundRecord, true))
            throw EDatabaseError(this, ERR_LOST_RECORD_AFTER_SPLIT);
    }
    return 1;
}

// Splits an index page that lacks room for another separator, first splitting the page above where
// that is full too. It reports no new page number, so the caller has to search its entry again
// from the root.
void CTable::HandleUpdateSplit(CCursor* cursor, CPage& parent)
{
    if (parent.IsRoot())
    {
        SplitRootPage(cursor, parent);
        return;
    }
    for (int round = 0; round < MAX_UPDATE_ROUNDS; ++round)
    {
        CPage grand;
        // Read again in each round: splitting the page above may have put `parent` under a
        // different page, and SetParentOf has then changed this field.
        GetPage(cursor, grand, parent.GetParentPageNo(), false, true);
        int result = SplitIndexPage(cursor, grand, parent);
        if (result == 0)
            return;
        if (result != 1)
            break;
        HandleUpdateSplit(cursor, grand);
    }
    throw EDatabaseError(this, ERR_INDEX_SPLIT_FAILED);
}

// --- deleting ----------------------------------------------------------------------------------

void CTable::Delete(CCursor* cursor, CPage& page, bool keepLock)
{
    if (page.IsEmpty() || !page.IsLeaf())
        throw EDatabaseError(this, ERR_INVALID_POSITION_DELETING);
    if (!page.IsWrite() || !cursor || !cursor->GetTransaction())
        throw EDatabaseError(this, ERR_DELETE_WITHOUT_LOCK);
    VCM::CDataBuffer key;
    if (!page.GetCurrentKeyInfo(key) || page.GetCurrentPos() >= page.GetScanPos())
        throw EDatabaseError(this, ERR_INVALID_POSITION_BEFORE_DELETE);
    // The chain goes while the entry still exists, because the entry is what holds its first page
    // number.
    if (page.IsCurrentPairContinued())
        FreeChain(cursor, page.GetContinuationPageNo());
    if (!page.RemoveCurrent())
        throw EDatabaseError(this, ERR_INVALID_POSITION_BEFORE_DELETE);
    if (!m_strName.empty())
        WriteDeleteRecord(cursor->GetTransaction(), key);

    // A leaf this small is dissolved: it leaves its parent and the level's list, its remaining
    // entries are added again from the root, and its page is freed. The root is exempt, as an
    // empty table still needs it.
    if (page.GetBytesUsed() <= DISSOLVE_LIMIT && !page.IsRoot())
    {
        const unsigned int leafNo = page.GetPageNo();
        {
            CPage parent;
            GetPage(cursor, parent, page.GetParentPageNo(), false, true);
            if (!parent.RemoveEntryForNode(leafNo))
                throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
            LinkSiblings(cursor, page.GetPrevPageNo(), page.GetNextPageNo());
            JoinIndexPage(cursor, parent);
        }
        // No index page leads to this leaf any more, so the copied entries land in other leaves
        // when they are added again.
        std::vector<TStoredEntry> entries = CollectLeafEntries(page, PAGE_HEADER_SIZE);
        page = CPage();
        for (TStoredEntry& entry : entries)
        {
            CPage target;
            AddEntry(cursor, target, entry.m_key, entry.m_data, false, entry.m_nDesc, true);
        }
        FreeInTxn(cursor, leafNo);
        // With no greater key the cursor stays at the end of the last leaf: a following step
        // forward then reports the end, one backward delivers the last record below the key.
        VCM::CDataBuffer foundKey(key), foundRecord;
        // The record found has not been delivered yet, so it is marked for the next step. After a
        // dissolving delete of 20 from 10, 20, 30 the handle stands on 30, and a step forward
        // gives 30 instead of passing over it.
        if (GetRecord(CPage::eGreaterEqual, cursor, page, foundKey, foundRecord, true))
            page.SetRepositioned(true);
    }
    if (!keepLock)
        ChangeLock(page, cursor, false);
}

// Tidies an index page that has lost a child: an empty one is removed, and one that fits into a
// sibling under the same parent is merged into it. Both take an entry from the page above, so the
// method calls itself there when that page is at or below DISSOLVE_LIMIT.
void CTable::JoinIndexPage(CCursor* cursor, CPage& index)
{
    const unsigned int indexNo = index.GetPageNo();
    if (!HasContent(index))
    {
        if (index.IsRoot())
        {
            // With its last child gone the tree is an empty leaf again. The parent field is passed
            // through because it holds the auto-increment counter.
            index.InitLeaf(index.GetParentPageNo(), 0, 0, true);
            return;
        }
        CPage grand;
        GetPage(cursor, grand, index.GetParentPageNo(), false, true);
        grand.RemoveEntryForNode(indexNo);
        LinkSiblings(cursor, index.GetPrevPageNo(), index.GetNextPageNo());
        index = CPage();
        FreeInTxn(cursor, indexNo);
        if (grand.GetBytesUsed() <= DISSOLVE_LIMIT)
            JoinIndexPage(cursor, grand);
        return;
    }
    if (index.IsRoot())
        return;

    const unsigned int grandNo = index.GetParentPageNo();
    const unsigned int initial = index.GetInitialPtrToIndex();
    std::vector<TIndexEntry> entries = CollectIndexEntries(index, 24);

    // Into the previous page: it takes the initial child and every key after its own.
    if (unsigned int previousNo = index.GetPrevPageNo())
    {
        CPage previous;
        GetPage(cursor, previous, previousNo, false, true);
        // In a merge the initial child becomes an entry of L + 5 bytes, while 24 bytes of header
        // and initial child fall away. The result can thus exceed this sum by L - 19, which is 236
        // for a 255-byte key, and MERGE_LIMIT has to leave that much below 4096.
        if (previous.GetParentPageNo() == grandNo &&
            previous.GetBytesUsed() + index.GetBytesUsed() <= MERGE_LIMIT)
        {
            CPage grand;
            GetPage(cursor, grand, grandNo, false, true);
            VCM::CDataBuffer separator;
            GetChildLeftKey(cursor, initial, separator);
            grand.RemoveEntryForNode(indexNo);
            unsigned int before = 0, after = 0;
            previous.AddPtrToIndex(this, separator, initial, before, after);
            SetParentOf(cursor, initial, previousNo);
            for (TIndexEntry& entry : entries)
            {
                previous.AddPtrToIndex(this, entry.m_key, entry.m_nChild, before, after);
                SetParentOf(cursor, entry.m_nChild, previousNo);
            }
            // Read before the handle is emptied. The handle itself has to go before the page is
            // freed.
            unsigned int next = index.GetNextPageNo();
            index = CPage();
            LinkSiblings(cursor, previousNo, next);
            FreeInTxn(cursor, indexNo);
            if (grand.GetBytesUsed() <= DISSOLVE_LIMIT)
                JoinIndexPage(cursor, grand);
            return;
        }
    }

    // Into the next page: this page's children go in front of the next page's.
    if (unsigned int nextNo = index.GetNextPageNo())
    {
        CPage next;
        GetPage(cursor, next, nextNo, false, true);
        if (next.GetParentPageNo() == grandNo &&
            next.GetBytesUsed() + index.GetBytesUsed() <= MERGE_LIMIT)
        {
            CPage grand;
            GetPage(cursor, grand, grandNo, false, true);
            VCM::CDataBuffer leftKey;
            GetChildLeftKey(cursor, initial, leftKey);
            // The next page's separator grows to this page's smallest key; the parent must
            // have room for it once this page's own entry has gone, or nothing is merged.
            VCM::CDataBuffer ownSeparator, nextSeparator;
            // As the initial child this page has no separator above. Once it is removed the next
            // page can take the initial place, and then no key has to be fitted.
            bool indexIsInitial = grand.GetInitialPtrToIndex() == indexNo;
            bool hasOwn = FindSeparator(grand, indexNo, ownSeparator);
            bool hasNext = FindSeparator(grand, nextNo, nextSeparator);
            if (!indexIsInitial && hasOwn && hasNext)
            {
                // Removing this page's entry frees its key plus 5 bytes. With 10 bytes free and a
                // 20-byte separator the room is 35, so the new key may be up to 35 bytes longer
                // than the one it replaces.
                size_t room = FreeSpace(grand) + ownSeparator.GetLength() + 5;
                if (leftKey.GetLength() > nextSeparator.GetLength() &&
                    leftKey.GetLength() - nextSeparator.GetLength() > room)
                    return;
            }
            // Checked before the first change: if the page above does not list both pages as
            // expected, both stay as they are.
            if (!indexIsInitial && !(hasOwn && hasNext))
                return;
            grand.RemoveEntryForNode(indexNo);
            if (grand.GetInitialPtrToIndex() != nextNo &&
                grand.ReplaceKeyInIndex(nextNo, leftKey) != 0)
                throw EDatabaseError(this, ERR_CORRUPT_INDEX_TREE);
            // The next page's old initial child becomes an ordinary entry and needs a key, while
            // this page's initial child takes the front, its keys being lower. Children A, B here
            // and C, D there end up as A, B, C, D, with the key for C read from its leftmost leaf.
            unsigned int formerInitial = next.GetInitialPtrToIndex();
            VCM::CDataBuffer formerKey;
            GetChildLeftKey(cursor, formerInitial, formerKey);
            next.ReplaceIndexPtr(formerInitial, initial);
            SetParentOf(cursor, initial, nextNo);
            unsigned int before = 0, after = 0;
            next.AddPtrToIndex(this, formerKey, formerInitial, before, after);
            for (TIndexEntry& entry : entries)
            {
                next.AddPtrToIndex(this, entry.m_key, entry.m_nChild, before, after);
                SetParentOf(cursor, entry.m_nChild, nextNo);
            }
            unsigned int previousNo = index.GetPrevPageNo();
            index = CPage();
            LinkSiblings(cursor, previousNo, nextNo);
            FreeInTxn(cursor, indexNo);
            if (grand.GetBytesUsed() <= DISSOLVE_LIMIT)
                JoinIndexPage(cursor, grand);
        }
    }
}

// --- cursor ------------------------------------------------------------------------------------

CCursor::CCursor(CTable* table, CTransaction* txn) : m_pTable(table), m_pTxn(txn) {}

CCursor::~CCursor() = default;

ICacheTransaction* CCursor::GetCacheTransaction() const
{
    return m_pTxn;
}

// The searches share one pattern: GetRecord moves m_page, then NotePlace records where it came to
// stand, so that Step can later tell whether the leaf has changed.
bool CCursor::GetFirst(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    const bool found = m_pTable->GetRecord(CPage::eFirst, this, m_page, key, record, write);
    NotePlace(found, key);
    return found;
}

bool CCursor::GetLast(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    const bool found = m_pTable->GetRecord(CPage::eLast, this, m_page, key, record, write);
    NotePlace(found, key);
    return found;
}

bool CCursor::GetNext(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    return Step(true, key, record, write);
}

bool CCursor::GetPrevious(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    return Step(false, key, record, write);
}

bool CCursor::GetEqual(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    const bool found = m_pTable->GetRecord(CPage::eEqual, this, m_page, key, record, write);
    NotePlace(found, key);
    return found;
}

bool CCursor::GetGTE(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    const bool found = m_pTable->GetRecord(CPage::eGreaterEqual, this, m_page, key, record, write);
    NotePlace(found, key);
    return found;
}

bool CCursor::GetLTE(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    ThrowExceptionsTest(eExceptTestRead);
    const bool found = m_pTable->GetRecord(CPage::eLessEqual, this, m_page, key, record, write);
    NotePlace(found, key);
    return found;
}

void CCursor::Add(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool keepLock)
{
    // The debugging switches fail an operation before it changes anything.
    ThrowExceptionsTest(eExceptTestAdd);
    m_pTable->Add(this, m_page, key, record, keepLock, 0);
    // Without a key, NotePlace reads it from the entry at which the insert left m_page.
    NotePlace(true, nullptr, 0);
}

void CCursor::Delete(bool keepLock)
{
    ThrowExceptionsTest(eExceptTestDelete);
    // The key of the entry to go, taken before it goes.
    NotePlace(true, nullptr, 0);
    m_pTable->Delete(this, m_page, keepLock);
    // A dissolving delete repositions the cursor on a record; otherwise it stands where the
    // deleted record was.
    if (m_page.IsRepositioned())
        NotePlace(true, nullptr, 0);
    else
    {
        // The delete changed the page itself. Without a new stamp the next step would take the
        // cursor's own change for someone else's.
        Restamp();
        // The deleted key still marks the place: after 20 has gone from 10, 20, 30, a search above
        // it gives 30 and one below it gives 10.
        if (m_ePlace != ePlaceNowhere)
            m_ePlace = ePlaceOn;
    }
}

void CCursor::Update(VCM::CDataBuffer& record, bool keepLock)
{
    ThrowExceptionsTest(eExceptTestUpdate);
    m_pTable->Update(this, m_page, record, keepLock);
    // The key stays; the handle may have moved to another leaf when the update split it.
    Restamp();
}

void CCursor::Unlock()
{
    // Asked before the handle is replaced. A place that was already stale must stay so, because a
    // new stamp would hide the change from Step.
    const bool stale = IsPlaceStale();
    m_pTable->Unlock(this, m_page);
    if (!stale)
        Restamp();
}

void CCursor::ResetCaching()
{
    // With no page held, GetNext and GetPrevious return false until a search or an insert sets a
    // place again.
    m_page = CPage();
    m_ePlace = ePlaceNowhere;
    m_pPlaceItem = nullptr;
    m_bRefind = false;
}

// Notes the cache entry and its change count as the state the place belongs to, and leaves the
// place and its key alone. To be called only when the cursor's position is known to match the
// page.
void CCursor::Restamp()
{
    const TCacheItem* item = m_page.GetCacheItem();
    m_pPlaceItem = item;
    m_nPlaceChanges = item ? item->GetChanges() : 0;
    m_bRefind = false;
}

void CCursor::NotePlace(bool found, const VCM::CDataBuffer& key)
{
    NotePlace(found, reinterpret_cast<const unsigned char*>(key.GetBuffer()),
              static_cast<unsigned int>(key.GetLength()));
}

// Keeps the place as a kind plus a copy of a key: on a delivered record, at a record still to be
// delivered, behind a leaf's last entry, or nowhere. The key is copied because the page may change
// later. A null key together with `found` means that it is to be read from the current entry.
void CCursor::NotePlace(bool found, const unsigned char* key, unsigned int length)
{
    const TCacheItem* item = m_page.GetCacheItem();
    m_pPlaceItem = item;
    m_bRefind = false;
    if (!item)
    {
        m_ePlace = ePlaceNowhere;
        return;
    }
    m_nPlaceChanges = item->GetChanges();
    if (found && key && length <= MAX_KEY_LENGTH)
    {
        // The common case, a step or search that delivered a record.
        m_ePlace = m_page.IsRepositioned() ? ePlaceAt : ePlaceOn;
        m_nPlaceKeyLength = static_cast<unsigned char>(length);
        std::memcpy(m_aPlaceKey, key, length);
        return;
    }
    const unsigned char* data = item->m_data;
    const unsigned int used = m_page.GetBytesUsed();
    if (found)
    {
        m_ePlace = m_page.IsRepositioned() ? ePlaceAt : ePlaceOn;
        if (!key)
        {
            const unsigned int pos = m_page.GetCurrentPos();
            // The length byte and the key must end within bytes used before the key is copied: an
            // entry at 100 with a 30-byte key needs at least 131 bytes used.
            if (pos >= used || pos + 1u + data[pos] > used)
            {
                m_ePlace = ePlaceNowhere;
                return;
            }
            key = data + pos + 1;
            length = data[pos];
        }
    }
    else
    {
        // A step back from the first record leaves the cursor on that record, its place
        // unchanged.
        if (m_page.IsLeaf() && m_page.GetCurrentPos() < used)
            return;
        // The place is behind the leaf's last entry, and that entry's key is kept. An empty leaf
        // leaves length 0, which Step reads as a place with nothing before it.
        m_ePlace = ePlaceEnd;
        key = nullptr;
        length = 0;
        if (m_page.IsLeaf())
            m_page.FindLeafKey(false, key, length);
    }
    // Stored keys have at most MAX_KEY_LENGTH bytes.
    if (length > MAX_KEY_LENGTH)
    {
        m_ePlace = ePlaceNowhere;
        return;
    }
    m_nPlaceKeyLength = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(m_aPlaceKey, key, length);
}

// While the leaf is unchanged, a step goes on from the offsets in the handle. After a change they
// may point into the middle of other entries, so the kept key is searched from the root instead,
// in a mode that fits the kind of place.
bool CCursor::Step(bool forward, VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write)
{
    CPage::TSearchMode mode = forward ? CPage::eNext : CPage::ePrevious;
    const bool empty = m_nPlaceKeyLength == 0;
    if (!m_page.IsEmpty() && IsPlaceStale())
        switch (m_ePlace)
        {
        case ePlaceOn:
            // The record with this key has been delivered, so the search leaves it out. From 20,
            // forward means above 20, whether or not 20 still exists.
            mode = forward ? CPage::eGreater : CPage::eLess;
            break;
        case ePlaceAt:
            // The record at this key is still to be delivered, so the key itself is included.
            mode = forward ? CPage::eGreaterEqual : CPage::eLessEqual;
            break;
        case ePlaceEnd:
            // Behind a leaf that had no entries nothing lies before the place.
            if (forward || !empty)
                mode = forward ? (empty ? CPage::eFirst : CPage::eGreater) : CPage::eLessEqual;
            break;
        case ePlaceNowhere:
            break;
        }
    // Also the way for an empty handle and for a place of nowhere, since neither has a key to
    // search for.
    if (mode == CPage::eNext || mode == CPage::ePrevious)
    {
        const bool found = m_pTable->GetRecord(mode, this, m_page, key, record, write);
        NotePlace(found, key);
        return found;
    }
    // The leaf changed under the cursor: its place is found again from the root by key.
    key.Reset();
    key.AppendData(reinterpret_cast<const char*>(m_aPlaceKey), m_nPlaceKeyLength);
    const bool found = m_pTable->GetRecord(mode, this, m_page, key, record, write);
    if (!found && !forward && m_ePlace != ePlaceEnd)
    {
        // Nothing lies before the place: the cursor keeps it, as a step back from the first
        // record does, and the next step finds it again.
        m_bRefind = true;
        return false;
    }
    NotePlace(found, key);
    return found;
}

// --- catalogue ---------------------------------------------------------------------------------

namespace
{

// A cursor on the catalogue that owns its table object.
struct TCatalogueTable
{
    CTable m_table{CATALOGUE_ROOT_PAGE}; // the catalogue of one database
};

// The table is the first base, so it exists before CCursor receives its address and is destroyed
// after the cursor, whose handle may still hold a page.
class CCatalogueCursor : private TCatalogueTable, public CCursor
{
public:
    // The database is not stored here. Whoever creates the cursor has to set m_pDatabase on the
    // table before using it, or GetPage throws.
    CCatalogueCursor(CDatabase* db, CTransaction* txn) : CCursor(&m_table, txn) { (void)db; }
    CTable& Table() { return m_table; }
};

} // namespace

ICacheTransaction* CTableServices::GetCacheTransaction(CTransaction* txn)
{
    return txn;
}

void CTableServices::RecordAllocPage(CTransaction* txn, unsigned int page)
{
    if (txn)
        txn->AllocPage(page);
}

void CTableServices::RecordFreePage(CTransaction* txn, unsigned int page)
{
    if (txn)
        txn->FreePage(page);
}

// The caller owns the cursor and gives it back through DestroyCursor.
ICacheCursor* CTableServices::CreateCatalogueCursor(CDatabase* db, CTransaction* txn)
{
    CCatalogueCursor* cursor = new CCatalogueCursor(db, txn);
    cursor->Table().m_pDatabase = db;
    return cursor;
}

void CTableServices::DestroyCursor(ICacheCursor* cursor)
{
    // The casts lead down to the full type, so that the table in the other base is destroyed as
    // well. Valid only for cursors from CreateCatalogueCursor; one from CTable::GetCursor is a
    // plain CCursor and is deleted as such.
    delete static_cast<CCatalogueCursor*>(static_cast<CCursor*>(cursor));
}

VCM::CString CTableServices::GetTableName(const CTable* table)
{
    return table ? table->GetName() : VCM::CString();
}

// Returns 0 for a name the catalogue does not hold, which cannot be mistaken for a root because
// pages are numbered from 1.
unsigned int CTableServices::FindTableRoot(CDatabase* db, const VCM::CString& name,
                                           CTransaction* txn)
{
    CCatalogueCursor cursor(db, txn);
    cursor.Table().m_pDatabase = db;
    VCM::CDataBuffer key, record;
    CTable::MakeNameKey(name, key);
    if (!cursor.GetEqual(key, record, false))
        return 0;
    return ReadBe32(record);
}

void CTableServices::AddTableRecord(CDatabase* db, CTransaction* txn, CTable* table)
{
    CCatalogueCursor cursor(db, txn);
    cursor.Table().m_pDatabase = db;
    VCM::CDataBuffer key, record;
    CTable::MakeNameKey(table->GetName(), key);
    // The root number has to come first, because FindTableRoot and RemoveTableRecord read the
    // leading four bytes.
    record.Add(table->GetRootPage());
    // TABLE_KEEP_KEY is masked out, so the stored options do not carry it and it applies to the
    // opened table object alone.
    record.Add(static_cast<unsigned short>(table->GetOptions() & ~TABLE_KEEP_KEY));
    cursor.Add(key, record, false);
}

unsigned int CTableServices::RemoveTableRecord(CDatabase* db, CTransaction* txn, CTable* table)
{
    CCatalogueCursor cursor(db, txn);
    cursor.Table().m_pDatabase = db;
    VCM::CDataBuffer key, record;
    CTable::MakeNameKey(table->GetName(), key);
    // The write lock is requested at once, because CTable::Delete refuses a page that is held for
    // reading.
    if (!cursor.GetEqual(key, record, true))
        return 0;
    // Read before the record goes. The root page is not freed here; its number is returned to the
    // caller, with 0 for a table that had no record.
    unsigned int root = ReadBe32(record);
    cursor.Delete(false);
    return root;
}

} // namespace TARNIX::TDB
