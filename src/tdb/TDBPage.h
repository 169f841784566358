#pragma once

// Data pages of the ".tdf" file and the handle through which the engine reads and edits them.
//
// The data file is an array of 4096-byte pages numbered from 1 (page n at byte (n - 1) x 4096);
// page number 0 means none. No magic number; a page does not record its own number. All
// integers are big-endian.
//
// Page header (every page):
//   offset size meaning
//   0      4    checksum: adler32 (start 1) of bytes 4 .. used - 1
//   4      4    next page of the same chain or tree level; 0 = none
//   8      4    previous page of the same chain or tree level; 0 = none
//   12     4    parent: parent index page; leaf of a continuation chain; in a table's root page
//               the auto-increment counter; in page 2 the log serial number
//   16     2    flags: 0x0001 leaf, 0x0002 root, 0x0004 continuation, 0x0008 bit set
//   18     2    bytes used: 20 .. 4096; content is bytes 20 .. used - 1
//
// Index page (flags 0x0000 or 0x0002):
//   offset size meaning
//   20     4    initial child: holds keys below the first key
//   24     1    key length L, then L key bytes, then u32 child holding keys >= this key and
//               below the next; repeated up to bytes used (an entry takes L + 5 bytes)
//
// Leaf page (flags 0x0001 or 0x0003), entries in ascending key order from byte 20:
//   size meaning
//   1    key length L
//   L    key bytes
//   2    descriptor: bits 0..13 n = data bytes that follow; 0x4000 key omitted (the record is
//        the key followed by the data); 0x8000 continued (the 4 data bytes are the first
//        continuation page; the record lies wholly in the chain)
//   n    data
//
// Continuation page (flags 0x0004): bytes 20 .. used - 1 are the next piece of one record; the
// record is the pieces concatenated along the next links.
//
// Bit-set page (flags 0x0008, links 0): bytes 20 .. 4095 hold 32608 bits; bit i is bit
// (i mod 8) of byte 20 + i / 8; a set bit marks page i of the range the page heads as in use.
// It counts as using all 4096 bytes.
//
// A page read from disk is accepted if and only if:
//   1. bytes used (4096 for a bit-set page) lies within 20..4096;
//   2. the checksum equals the adler32 of bytes 4 .. used - 1 or of bytes 4 .. 4095.
// The page readers below never trust content beyond that:
//   3. every key length, descriptor length and child field is checked against bytes used
//      before it is read; an entry that runs past bytes used ends the walk (the page is
//      treated as ending before it);
//   4. keys are 0 to 255 bytes; a longer key is refused, never cut.
//
// Key order: bytewise over the common length as unsigned bytes; on an equal prefix the shorter
// key sorts first. Keys strictly ascend within a page.

#include "tdb/TDBError.h"

#include <cstdint>

namespace TARNIX::VCM
{
class CDataBuffer;
}

namespace TARNIX::TDB
{

struct TCacheItem;
struct TEntryOffsets;
class CTable;
class CDatabase;

constexpr unsigned short PAGE_HEADER_SIZE = 20;
constexpr unsigned short PAGE_FLAG_LEAF = 0x0001;
constexpr unsigned short PAGE_FLAG_ROOT = 0x0002;
constexpr unsigned short PAGE_FLAG_CONTINUATION = 0x0004;
constexpr unsigned short PAGE_FLAG_BITSET = 0x0008;
constexpr unsigned int BITSET_PAGE_BITS = 32608;
constexpr unsigned short INDEX_SPLIT_LIMIT = 2244;
constexpr unsigned short LEAF_SPLIT_LIMIT = 2692;
constexpr unsigned short MAX_KEY_LENGTH = 255;

// adler32 of bytes 4 .. used - 1 of a page image.
unsigned int CalculatePageChecksum(const unsigned char* page, unsigned int used);
// Bytes used by a page image as its header states (4096 for a bit-set page).
unsigned int GetPageBytesUsed(const unsigned char* page);
// 0 when a page image read from disk is acceptable, else 1009 (header) or 1010 (checksum).
TErrorCode CheckPageImage(const unsigned char* page);
// Stores the checksum over bytes 4 .. used - 1 and returns `used`.
unsigned int StorePageChecksum(unsigned char* page);
// What the engine's own pages must be before they are written: a known kind (flags 0x0000 to
// 0x0003, 0x0004 or 0x0008), bytes used within 20..4096, and in an index or leaf page entries
// that end exactly at bytes used with keys strictly ascending. Debug builds check every page
// they write.
bool IsSoundPageImage(const unsigned char* page);

class CPage
{
public:
    enum TSearchMode : int
    {
        eFirst = 0,
        eLess = 1,
        eLessEqual = 2,
        eEqual = 3,
        eGreater = 4,
        eGreaterEqual = 5,
        eLast = 6,
        eNext = 7,
        ePrevious = 8,
    };

    CPage();
    // The caller has locked and referenced the entry (the cache returns entries that way).
    // An entry without a cache (a stand-alone bit-set buffer) is shared by its handles and
    // deleted with the last one.
    CPage(CDatabase* database, TCacheItem* item, bool write, bool view);
    CPage(const CPage& other);
    CPage& operator=(const CPage& other);
    // A moved handle takes the other's hold over without touching the cache; the other is
    // left empty.
    CPage(CPage&& other) noexcept;
    CPage& operator=(CPage&& other);
    ~CPage();

    bool IsEmpty() const { return m_pItem == nullptr; }
    TCacheItem* GetCacheItem() const { return m_pItem; }
    CDatabase* GetDatabase() const { return m_pDatabase; }
    unsigned int GetPageNo() const;
    unsigned char* GetData() const;
    bool IsWrite() const { return m_bWrite; }

    // Header.
    unsigned int GetNextPageNo() const { return Get32(4); }
    unsigned int GetPrevPageNo() const { return Get32(8); }
    unsigned int GetParentPageNo() const { return Get32(12); }
    unsigned short GetFlags() const { return Get16(16); }
    unsigned short GetBytesUsed() const;
    bool IsLeaf() const { return (GetFlags() & PAGE_FLAG_LEAF) != 0; }
    bool IsRoot() const { return (GetFlags() & PAGE_FLAG_ROOT) != 0; }

    void InitIndex(unsigned int parent, unsigned int next, unsigned int previous, bool root);
    void InitLeaf(unsigned int parent, unsigned int next, unsigned int previous, bool root);
    void InitContinuation(unsigned int parent, unsigned int previous);
    void InitBitset(bool first);
    void SetNextPageNo(unsigned int page) { SetHeader32(4, page); }
    void SetPrevPageNo(unsigned int page) { SetHeader32(8, page); }
    void SetParentPageNo(unsigned int page) { SetHeader32(12, page); }
    void SetFlags(unsigned short flags);
    void SetBytesUsed(unsigned short used);
    void ResetContinuation() { SetBytesUsed(PAGE_HEADER_SIZE); }
    void SetDirty();

    // Bit sets.
    unsigned int GetFreePage();
    void FreePage(unsigned int bit);
    void SetPageInUse(unsigned int bit);
    bool IsPageInUse(unsigned int bit) const;

    // Index pages.
    bool FindInIndex(const unsigned char* key, unsigned int length, unsigned int& child) const;
    bool SearchIndex(TSearchMode mode, VCM::CDataBuffer& key, unsigned int& child) const;
    void AddInitialPtrToIndex(unsigned int child);
    unsigned int GetInitialPtrToIndex() const;
    unsigned int GetLastPtrInIndex() const;
    bool AddPtrToIndex(const CTable* table, VCM::CDataBuffer& key, unsigned int child,
                       unsigned int& before, unsigned int& after);
    unsigned short GetIndexSplitPoint() const;
    void GetNextIndexKeyPair(unsigned short& pos, VCM::CDataBuffer& key, unsigned int& child) const;
    unsigned short GetIndexLeftKeySize() const;
    bool GetIndexLeftKey(VCM::CDataBuffer& key) const;
    unsigned short GetIndexRightKeySize() const;
    bool ExtractIndexRightKey(VCM::CDataBuffer& key, unsigned int& child);
    int ReplaceKeyInIndex(unsigned int child, VCM::CDataBuffer& key);
    void ReplaceIndexPtr(unsigned int oldChild, unsigned int newChild);
    bool RemoveEntryForNode(unsigned int child);
    // The separator of `child` in place (valid while the page is unchanged); false when the
    // child is the initial one, is absent, or an entry before it names no child.
    bool FindSeparatorOf(unsigned int child, const unsigned char*& key, unsigned int& length) const;
    void DumpIndex() const;

    // Leaf pages.
    bool SearchLeaf(TSearchMode mode, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                    bool& continued);
    int CompareKeyAtPos(VCM::CDataBuffer& key, unsigned short& pos) const;
    int AddToLeaf(const CTable* table, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                  unsigned short descriptor);
    int UpdateCurrent(VCM::CDataBuffer& record, bool continued);
    bool RemoveCurrent();
    bool GetCurrentKeyInfo(VCM::CDataBuffer& key) const;
    bool IsCurrentPairContinued() const;
    unsigned int GetContinuationPageNo() const;
    unsigned short GetLeafSplitPoint() const;
    void GetNextLeafPair(unsigned short& pos, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                         unsigned short& descriptor) const;
    // Steps GetNextLeafPair takes from `pos` until it returns position 0.
    unsigned int CountLeafSteps(unsigned short pos) const;
    bool GetLeafLeftPairInfo(unsigned short& keySize, unsigned short& entrySize) const;
    bool GetLeafRightPairInfo(unsigned short& keySize, unsigned short& entrySize) const;
    // The key of the leaf's last entry, or with `second` of its second entry, in place; false
    // when there is no such entry.
    bool FindLeafKey(bool second, const unsigned char*& key, unsigned int& length) const;
    bool ExtractLeafLeftPair(VCM::CDataBuffer& key, unsigned short& descriptor,
                             VCM::CDataBuffer& data);
    bool ExtractLeafRightPair(VCM::CDataBuffer& key, unsigned short& descriptor,
                              VCM::CDataBuffer& data);

    unsigned short GetCurrentPos() const { return m_nCurrent; }
    unsigned short GetScanPos() const { return m_nScan; }
    bool IsRepositioned() const { return m_bRepositioned; }
    void SetRepositioned(bool repositioned) { m_bRepositioned = repositioned; }
    // Carries the positions over to a handle that took the same page in another lock mode.
    void SetPositions(unsigned short current, unsigned short scan)
    {
        m_nCurrent = current;
        m_nScan = scan;
    }

    // Continuation pages.
    unsigned int WriteRawData(const unsigned char* bytes, unsigned int length);
    void GetRawData(const unsigned char*& data, unsigned int& length) const;

private:
    void Acquire();
    void Release();
    // Assignment parts: the other's cache hold moves over as it stands (the other keeps
    // none); the database and the scan position are copied.
    void TakeHold(CPage& from);
    void CopyPosition(const CPage& from);
    unsigned int Get32(unsigned int offset) const;
    unsigned short Get16(unsigned int offset) const;
    void Put32(unsigned int offset, unsigned int value);
    void Put16(unsigned int offset, unsigned short value);
    void SetHeader32(unsigned int offset, unsigned int value);
    void InitCommon(unsigned int parent, unsigned int next, unsigned int previous,
                    unsigned short flags);
    // End of the leaf entry at `pos`, or 0 when it runs past bytes used.
    unsigned int LeafEntryEnd(unsigned int pos) const;
    // End of the index key entry at `pos` (key and child), or 0 when it runs past bytes used.
    unsigned int IndexEntryEnd(unsigned int pos) const;
    unsigned int LastLeafEntry() const;
    unsigned int LastIndexEntry() const;
    // The entry starts of this page as the walk of its leaf entries (from byte 20) or index keys
    // (from byte 24) finds them, taken from the cache entry when it holds them for the page as
    // it stands; null when another reader is filling them (the caller then walks the page).
    const TEntryOffsets* EntryOffsets(bool leaf) const;
    // The starts an edit of this write handle may carry over: those the entry holds for the
    // page as it stands, else null. The edit marks the page (which drops them), changes it,
    // adjusts the starts and hands them back with KeepOffsets.
    TEntryOffsets* OffsetsToKeep(bool leaf);
    void KeepOffsets(TEntryOffsets* offsets);
    // Of the entries listed in `offsets`, the index of the first whose key is above the given
    // key, or with `orEqual` at least the given key; Count() when none is. The keys of a page
    // ascend, so a binary search finds what the walk from the start would.
    unsigned int FirstKeyAbove(const TEntryOffsets& offsets, const unsigned char* key,
                               unsigned int length, bool orEqual) const;
    // Byte offset of the child that follows the search position `index` of an index page
    // (the initial child for 0).
    static unsigned int ChildBefore(const TEntryOffsets& offsets, unsigned int index);
    // Delivers the entry at `pos`, which ends at `end`.
    void DeliverLeaf(unsigned int pos, unsigned int end, VCM::CDataBuffer& key,
                     VCM::CDataBuffer& record, bool& continued);
    void CopyLeafEntry(unsigned int pos, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                       unsigned short& descriptor) const;
    void RemoveBytes(unsigned int from, unsigned int to);
    bool InsertGap(unsigned int at, unsigned int size);
    int Compare(const unsigned char* key, unsigned int length, unsigned int pos) const;

    CDatabase* m_pDatabase = nullptr;             // database the page belongs to; not owned
    TCacheItem* m_pItem = nullptr;                // cache entry; null in an empty handle
    unsigned short m_nCurrent = PAGE_HEADER_SIZE; // offset of the current entry
    unsigned short m_nScan = PAGE_HEADER_SIZE;    // just past the current entry / next step
    bool m_bWrite = false;                        // holds the write lock (else the read lock)
    bool m_bView = false;                         // holds neither lock nor reference
    bool m_bRepositioned = false; // the current entry is the one the next step delivers
};

} // namespace TARNIX::TDB
