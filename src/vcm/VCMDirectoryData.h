#pragma once

// Folder listing of name -> one 32-bit item id.
//
// Blob: records back to back in item order; no header, count or terminator (big-endian):
//
//   offset  size  meaning
//   0       4     id
//   4       1     n, length in bytes of the name's UTF-8 form (0..255)
//   5       n     the name in UTF-8, no terminator
//
// A record takes n + 5 bytes. Validity rules and the handling of malformed blobs: see
// VCMDirectoryDataCmn.h.

#include "vcm/VCMArray.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMStringPool.h"

namespace TARNIX::VCM
{

class CFilePath;

class CDirectoryData : public CDirectoryDataCmn
{
public:
    struct TItemData
    {
        CStringRef m_refName;   // the name, in the listing's pool
        unsigned int m_nID = 0; // the item's id

        bool operator==(const TItemData& other) const
        {
            return m_nID == other.m_nID && m_refName == other.m_refName;
        }
        bool operator!=(const TItemData& other) const { return !operator==(other); }
    };

    CDirectoryData();
    CDirectoryData(const CDirectoryData& other);
    CDirectoryData& operator=(const CDirectoryData& other);
    ~CDirectoryData() override;

    void SetData(const void* data, unsigned long n) override;
    const unsigned char* GetData() const override;
    unsigned long GetSize() const override;

    // Appends an item; duplicates of a name are not refused (a lookup finds one of them).
    // Throws EDirectoryDataError for a name longer than 255 UTF-8 bytes and
    // EFilePathEncodingError for one without a UTF-8 form.
    void AddItem(const CString& name, unsigned int id);
    // Removes the item of that name and returns its id; 0 when there is none.
    unsigned int RemoveItem(const CString& name);
    // Removes the first item, in array order, with that id.
    void RemoveItem(unsigned int id);
    void RemoveAll();
    bool FindItem(const CString& name, unsigned int& id);
    // Looks up the path's item at the given index; false for an index past its items.
    bool FindItem(CFilePath& path, unsigned long index, unsigned int& id);
    int GetItemCount();

    // Positions are 1-based item indexes in name order, valid until items change.
    __POSITION* GetStartPosition();
    void GetNextItem(__POSITION*& position, CString& name, unsigned int& id);

private:
    static int CompareItems(const TItemData* a, const TItemData* b);
    void OnBlobReplaced() override;
    void Load();
    void LoadItemArray();
    void SaveItemArray() const;
    int Search(const CString& name);
    // Looks an ASCII name up in a blob not yet loaded, without loading it: 1 found, 0 not
    // listed, -1 when the load must decide (the name or the blob is not plain and ordered).
    int ScanBlob(const CString& name, unsigned int& id) const;

    mutable CStringPool m_tNames;         // texts of the item names
    mutable CArray<TItemData> m_arrItems; // items; in name order unless its flag says not
    bool m_bNeedsLoad;                    // the blob is newer than m_arrItems
    mutable bool m_bNeedsSave;            // m_arrItems is newer than the blob
};

} // namespace TARNIX::VCM
