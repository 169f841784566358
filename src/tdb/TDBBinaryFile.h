#pragma once

// The large-object file ".tbf": byte objects kept outside the B-tree tables as chains of
// 512-byte pages, with its own allocation bit sets and a write-back buffer of 8-page extents.
//
// The file has no header: page n (from 1) lies at byte (n - 1) x 512. Integers are big-endian.
//
// Data page:
//   offset size meaning
//   0      4    checksum: adler32 (zlib, start 1) of bytes 4 .. 511
//   4      8    next page of the same object; 0 ends the chain
//   12     500  object data; the unused tail of an object's last page is zero
// A data page is valid if and only if its checksum matches. The object's length is kept by the
// caller, not in this file.
//
// Bit-set page: page 1 + k x 4064 heads the 4064 pages starting with itself.
//   offset size meaning
//   0      4    checksum: adler32 (zlib, start 1) of bytes 4 .. 511, stored whenever the page
//               is given back changed; 0 in a page never stored so (files of older versions)
//   4      508  bitmap: bit i (byte 4 + i / 8, mask 1 << (i mod 8)) set = page 1 + k x 4064 + i
//               in use; bit 0 is the bit-set page itself
// Bit numbers above 4063 are refused when set or tested and ignored when cleared.
// A bit-set page read back is used as it stands when its checksum word is 0 or matches.
// Otherwise it was torn by a power loss and is rebuilt with every page of its group that the
// file holds marked in use (a check of the database makes the bits exact again).
//
// Extents: pages move to and from disk in aligned groups of 8 (pages 1-8, 9-16, ...); a
// bit-set group (4064 = 8 x 508 pages) always starts on an extent boundary. Growth of the file
// never crosses a bit-set group. A forced flush (a commit's) writes every dirty extent, also
// one that page handles still point into; only an extent without handles is recycled.

#include "tdb/TDBFile.h"
#include "vcm/VCMList.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

#include <cstdint>
#include <map>

namespace TARNIX::TDB
{

// What the large-object file needs of a transaction: it records each page it hands out.
class IBinaryTransaction
{
public:
    virtual void AllocBinaryPage(unsigned long long page) = 0;

protected:
    ~IBinaryTransaction() = default;
};

// What the large-object file needs of the log: how many commands it has taken and how many of
// them a sync has made durable. A bit-set page reaches the file only with the allocations
// whose command is durable: a crash must not leave a page in use that no log record gives back.
class IBinaryLog
{
public:
    virtual unsigned long long GetLogAppendCount() = 0;
    virtual unsigned long long GetLogDurableCount() = 0;

protected:
    ~IBinaryLog() = default;
};

constexpr unsigned int BINARY_PAGE_SIZE = 512;
constexpr unsigned int BINARY_PAGE_DATA = 12;     // first data byte of a data page
constexpr unsigned int BINARY_GROUP_PAGES = 4064; // pages headed by one bit-set page
constexpr unsigned int BINARY_EXTENT_PAGES = 8;

struct TBinaryExtent;

// A handle on one data page, normally pointing into its cached extent.
struct TBinaryPage
{
    TBinaryPage(unsigned char* data, unsigned long long page);
    ~TBinaryPage();
    TBinaryPage(const TBinaryPage&) = delete;
    TBinaryPage& operator=(const TBinaryPage&) = delete;

    unsigned int CalculateCRC();
    bool CheckCRC() const;
    void SetNextPage(unsigned long long next);
    unsigned long long GetNextPage() const;

    unsigned char* m_pData;             // 512 bytes; inside the extent unless m_bOwnsData
    unsigned long long m_nPage;         // page number, from 1
    bool m_bOwnsData;                   // m_pData was allocated by the handle
    TBinaryExtent* m_pExtent = nullptr; // extent the handle counts as a user of
};

// A bit-set page inside its extent.
struct TBinaryBitsetPage
{
    unsigned int GetFreePage();
    void SetPageInUse(unsigned int bit);
    void FreePage(unsigned int bit);
    bool IsPageInUse(unsigned int bit) const;
    // Checksum over bytes 4 .. 511, stored in bytes 0 .. 3 as the page is given back changed.
    unsigned int CalculateCRC();
    bool CheckCRC() const;

    unsigned char* m_pData = nullptr;   // the page's 512 bytes inside its extent
    unsigned long long m_nPage = 0;     // 1 + k x 4064
    unsigned int m_nHint = 4;           // byte offset where the next search starts; > 511 full
    bool m_bChanged = false;            // the bitmap changed since the page was taken
    TBinaryExtent* m_pExtent = nullptr; // extent the page counts as a user of
};

struct TBinaryExtent : public VCM::CLinkedListItem<TBinaryExtent>
{
    unsigned char* GetBuffer(unsigned long long page);
    void SetDirty(unsigned long long page);
    void Reset();
    bool HasHadNoRecentOps(unsigned int loadCounter) const;
    bool HasNotBeenUsedRecently(unsigned int useCounter) const;

    unsigned long long m_nFirstPage = 0; // first page; 1 + 8k
    unsigned int m_nUsers = 0;     // handles pointing into the extent; never recycled while > 0
    unsigned int m_nLoadStamp = 0; // load counter when read or created; 0 after a flush
    unsigned int m_nUseStamp = 0;  // use counter at the last handle handed out
    unsigned char m_data[BINARY_PAGE_SIZE * BINARY_EXTENT_PAGES] = {}; // the 8 pages
    bool m_bPageDirty[BINARY_EXTENT_PAGES] = {}; // page i changed since the last write
    bool m_bDirty = false;                       // some page changed
    bool m_bNew = false;                         // not yet on disk; zero-filled
};

class CBinaryFile : public CUnixFile
{
public:
    CBinaryFile();
    ~CBinaryFile() override;

    bool Initialise(const wchar_t* path, unsigned int flags);
    void InitialiseDatabase();
    void Attach();
    void Detach();
    bool ReOpen();

    TBinaryPage* ReadPage(unsigned long long page, bool forWrite);
    TBinaryPage* AllocNewPage(IBinaryTransaction* txn);
    unsigned long long AllocateNewPage(IBinaryTransaction* txn);
    TBinaryPage* AllocPageForRecover(unsigned long long page);
    void WritePage(TBinaryPage* page);
    void ReleasePage(TBinaryPage* page);
    TBinaryBitsetPage* AllocBitsetPage(unsigned long long page);
    void ReleasePage(TBinaryBitsetPage* page);
    void FreePage(unsigned long long page);
    void SetPageInUse(unsigned long long page);
    bool IsPageInUse(unsigned long long page);
    void CommitBitsetChanges();
    void FlushExtents(bool force);
    void EnsurePageCreated(unsigned long long page);

    // The log whose counts decide which allocations a written bit-set page may carry; none:
    // every allocation counts as durable.
    void SetLog(IBinaryLog* log) { m_pLog = log; }
    // Forgets the allocations the log has made durable; true when any are left.
    bool PruneUndurable();

    const VCM::CString& GetFileName() const { return m_strFileName; }
    unsigned int GetPageCount() const { return m_nPageCount; }
    int GetCachedExtentCount() const { return m_cached.GetCount(); }

private:
    enum TExtentUse
    {
        eExtentRead,
        eExtentAlloc,
        eExtentBitset,
    };
    TBinaryExtent* FindExtent(unsigned long long page, TExtentUse use);
    void HandOut(TBinaryExtent* extent);
    void SelectBitsetPage(unsigned long long page);
    // Copies the extent that starts with `bitsetPage` to `masked` with the bits of allocations
    // the log has not made durable cleared (and the page's checksum stored again); false, and
    // nothing copied, when there are none. Under m_extentMutex.
    bool MaskUndurable(unsigned long long bitsetPage, const unsigned char* extent,
                       unsigned char* masked);
    // Marks every page of the bit-set page's group that the file holds in use.
    void RebuildBitset(TBinaryBitsetPage* bits);
    [[noreturn]] void RaiseNoExtent() const;

    VCM::CString m_strFileName;             // "%s.tbf" of the database path
    VCM::CMutex m_bitsetMutex;              // guards m_pBitset
    TBinaryBitsetPage* m_pBitset = nullptr; // the one bit-set page held; null when none
    long long m_nLastExtensionMs;           // time of the last growth
    unsigned int m_nGrowthStep = 512;       // pages of the last growth; a power of two
    unsigned int m_nPageCount = 0;          // pages the file is known to hold
    unsigned int m_nFlags = 0;              // the database's open flags
    VCM::CMutex m_extentMutex;              // guards the lists, counters and page count during I/O
    VCM::CLinkedList<TBinaryExtent> m_cached; // extents in memory, in load order
    VCM::CLinkedList<TBinaryExtent> m_free;   // spare extent buffers
    unsigned int m_nLoadCounter = 0;          // advanced when an extent is read or created
    unsigned int m_nUseCounter = 0;           // advanced when a handle is handed out
    IBinaryLog* m_pLog = nullptr;             // not owned
    // Allocations whose command may not be durable yet: page -> the log's append count once
    // it was appended. Guarded by m_extentMutex.
    std::map<unsigned long long, unsigned long long> m_undurable;
};

} // namespace TARNIX::TDB
