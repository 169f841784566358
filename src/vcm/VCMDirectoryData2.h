#pragma once

// Folder listing of name -> item id, revision, sync level and modification time.
//
// Blob: records back to back in item order; no header, count or terminator (big-endian):
//
//   offset  size  meaning
//   0       4     id
//   4       4     revision
//   8       4     bits 0..30 sync level; bit 31 set: a modification time follows the name
//   12      1     n, length in bytes of the name's UTF-8 form (0..255)
//   13      n     the name in UTF-8, no terminator
//   13 + n  4     modification time in seconds (unsigned), only when bit 31 of offset 8 is set
//
// This class always writes the flag and the time (n + 17 bytes); records without the flag
// (n + 13 bytes) are read with time 0. Only the low 31 bits of a sync level and the low 32 bits
// of a modification time are stored. Validity rules and the handling of malformed blobs: see
// VCMDirectoryDataCmn.h (a flagged record whose time runs past the blob is malformed).

#include "vcm/VCMArray.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMStringPool.h"

namespace TARNIX::VCM
{

class CFilePath;

class CDirectoryData2 : public CDirectoryDataCmn
{
public:
    struct TItemData
    {
        CStringRef m_refName;          // the name, in the listing's pool
        unsigned int m_nID = 0;        // the item's id
        unsigned int m_nRevision = 0;  // the item's revision
        unsigned int m_nSyncLevel = 0; // sync level; only bits 0..30 survive the blob
        long m_nModTime = 0;           // modification time, seconds; low 32 bits stored

        bool operator==(const TItemData& other) const
        {
            return m_refName == other.m_refName && m_nID == other.m_nID &&
                   m_nRevision == other.m_nRevision && m_nSyncLevel == other.m_nSyncLevel &&
                   m_nModTime == other.m_nModTime;
        }
        bool operator!=(const TItemData& other) const { return !operator==(other); }
    };

    CDirectoryData2();
    CDirectoryData2(const CDirectoryData2& other);
    CDirectoryData2& operator=(const CDirectoryData2& other);
    ~CDirectoryData2() override;

    void SetData(const void* data, unsigned long n) override;
    const unsigned char* GetData() const override;
    unsigned long GetSize() const override;

    // Appends an item; duplicates of a name are not refused. Throws as CDirectoryData::AddItem.
    void AddItem(const CString& name, unsigned int id, unsigned int revision,
                 unsigned int syncLevel, long modTime);
    // Removes the item of that name and returns its id; 0 when there is none.
    unsigned int RemoveItemWithRev(const CString& name);
    // Removes the first item, in array order, with that id.
    void RemoveItemWithRev(unsigned int id);
    void RemoveAll();
    // Exact lookup by name; the flag does not change it.
    bool FindItem(const CString& name, unsigned int& id, unsigned int& revision,
                  unsigned int& syncLevel, long& modTime, bool exact = true);
    // Looks up the path's item at the given index; false for an index past its items.
    bool FindItem(CFilePath& path, unsigned long index, unsigned int& id, unsigned int& revision,
                  unsigned int& syncLevel, long& modTime);

    // Positions are 1-based item indexes, valid until items are added, removed or re-sorted.
    __POSITION* GetStartPosition();
    void GetNextItem(__POSITION*& position, CString& name, unsigned int& id, unsigned int& revision,
                     unsigned int& syncLevel, long& modTime);
    // The first item, in current array order, with that id; null when none.
    __POSITION* FindItemPosition(unsigned int id);
    // Change one value of the item at a position; a position past the items changes nothing.
    void SetItemRevision(__POSITION* position, unsigned int revision);
    void SetItemSyncLevel(__POSITION* position, unsigned int syncLevel);
    void SetItemModTime(__POSITION* position, long modTime);
    // Sets the sync level of every item, the listing sorted as GetStartPosition sorts it.
    void SetEveryItemSyncLevel(unsigned int syncLevel);

    // An item as its record stands in the blob; the name is its UTF-8 bytes, valid until the
    // listing changes.
    struct TRawItem
    {
        const unsigned char* m_pName = nullptr; // the name's bytes, no terminator
        unsigned int m_nNameBytes = 0;          // their count
        unsigned int m_nID = 0;                 // the item's id
        unsigned int m_nRevision = 0;           // the item's revision
        unsigned int m_nSyncLevel = 0;          // sync level, bits 0..30
        long m_nModTime = 0;                    // modification time, seconds
    };
    // The items in the order GetNextItem hands them out, read from the blob without loading
    // them; false, with items empty, when the blob is not plain and ordered (damaged, or out
    // of order): GetNextItem then decides.
    bool GetRawItems(CArray<TRawItem>& items) const;
    // Sets the revision and modification time of an item GetRawItems gave, in the blob
    // itself, without loading the listing. The listing must not have changed since, must
    // hold its blob alone (EnsureBufferSpace(0) before GetRawItems ends a sharing) and must
    // not be loaded, and the item's record must carry a time; otherwise nothing changes and
    // the result is false (SetItemRevision and SetItemModTime then do it).
    bool SetRawItemValues(const TRawItem& item, unsigned int revision, long modTime);

    // Whether a record (at least 9 bytes) carries a modification time.
    static bool ItemHasModTime(const unsigned char* record) { return (record[8] & 0x80) != 0; }

private:
    static int CompareItems(const TItemData* a, const TItemData* b);
    void OnBlobReplaced() override;
    void Load();
    void LoadItemArray();
    // Looks an ASCII name up in a blob not yet loaded, without loading it: 1 found (the
    // values set), 0 not listed, -1 when the load must decide (the name or the blob is not
    // plain and ordered).
    int ScanBlob(const CString& name, unsigned int& id, unsigned int& revision,
                 unsigned int& syncLevel, long& modTime) const;
    void SaveItemArray() const;
    // SetEveryItemSyncLevel in the blob itself, the listing not loaded; false, nothing changed,
    // where the blob is not exactly what saving the loaded listing would write.
    bool SetBlobSyncLevels(unsigned int syncLevel);
    int Search(const CString& name);
    // The item at a position; null past the items; position 0 throws EArrayIndexOutOfRange.
    TItemData* ItemAt(__POSITION* position);

    mutable CStringPool m_tNames;         // texts of the item names
    mutable CArray<TItemData> m_arrItems; // items; in name order unless its flag says not
    bool m_bNeedsLoad;                    // the blob is newer than m_arrItems
    mutable bool m_bNeedsSave;            // m_arrItems is newer than the blob
};

} // namespace TARNIX::VCM
