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

#include <string>
#include <vector>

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

    // Adds an item; duplicates of a name are not refused (a lookup finds one of them).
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

    // Item changes are made in the blob itself while it is current and plain: every record
    // whole, every name strict UTF-8 without NUL, the names strictly ascending. Such a blob
    // holds exactly what a load, the change in the item array and a save would leave in it
    // (the names are distinct, so the sort has one order), and a copy of it needs no save.
    // Anything else (a blob not plain, a name added a second time, a name without a key
    // below, item changes pending in the array) goes through the item array as before.
    enum TBlobState : signed char
    {
        BLOB_UNCHECKED = 0, // not looked at since it was last replaced or saved
        BLOB_PLAIN = 1,
        BLOB_NOT_PLAIN = -1
    };
    static constexpr unsigned long long kNoRecord = ~0ull;
    // Whether the blob is current and plain (checked once per blob).
    bool IsBlobPlain() const;
    void CheckBlob() const;
    // Whether an item change may be made in the blob: plain, and short or not changed much
    // since it was last read (a long blob changed many times over is left to the array,
    // which sorts once where changes in place would each move the blob's tail).
    bool CanEditBlob() const;
    // Whether the item array, where built, is in the blob's order (an array built with the
    // adds since the last sort at its end is not, until it is sorted): only then may a change
    // whose outcome depends on that order, or that keeps it, be made in the blob.
    bool IsArrayInBlobOrder() const { return m_bNeedsLoad || !m_arrItems.IsSortRequired(); }
    // The UTF-8 bytes of a name, their count; -1 for a name that has none a blob holds (a
    // character without a UTF-8 form, a NUL, more than 255 bytes): the item array decides.
    static int NameKey(const CString& name, unsigned char (&key)[256]);
    // In a plain blob: the offset of the record of that name (found) or of the first record
    // after it (the blob's size when none); previous is the offset of the record before,
    // kNoRecord when there is none or it is not known.
    unsigned long long LocateInBlob(const unsigned char* key, unsigned long n, bool& found,
                                    unsigned long long& previous) const;
    // LocateInBlob for name, when the blob is plain and holds such a name; false when the item
    // array must answer.
    bool LocateNameInBlob(const CString& name, bool& found, unsigned long long& at,
                          unsigned long long& previous) const;
    void InsertIntoBlob(unsigned long long at, const unsigned char* key, unsigned long n,
                        unsigned int id);
    void RemoveFromBlob(unsigned long long at, unsigned long long previous);

    mutable CStringPool m_tNames;         // texts of the item names
    mutable CArray<TItemData> m_arrItems; // items; in name order unless its flag says not
    bool m_bNeedsLoad;                    // the blob is newer than m_arrItems
    mutable bool m_bNeedsSave;            // m_arrItems is newer than the blob
    mutable signed char m_nBlobState = BLOB_UNCHECKED;    // of the current blob
    mutable unsigned long long m_nLastRecord = kNoRecord; // its last record's offset
    mutable unsigned int m_nBlobEdits = 0; // item changes made in it since it was last read
    // The names (UTF-8) added in the blob since the item order was last sorted, in the order
    // they came: the item array they go to when it is built has them at its end in that
    // order, not sorted in, as one that took the adds itself would, so that whatever depends
    // on its order (the first item of an id, how a sort places equal names) stays the same.
    mutable std::vector<std::string> m_aUnsortedAdds;
};

} // namespace TARNIX::VCM
