/*
 * Keeps a listing in two forms, the base class's blob and an array of items, and converts between
 * them on demand. m_bNeedsLoad says that the array must be decoded from the blob, m_bNeedsSave
 * that the blob must be encoded from the array. Lookups, edits by name or id and walks decode
 * first if needed; GetData and GetSize encode first if needed. A replaced or copied blob therefore
 * only resets the array and sets the load flag.
 */
#pragma once

// The folder listing as it worked before its blob took item changes in place: every item
// change goes through the item array, which is sorted and encoded again whenever the blob is
// asked for. Kept as the reference the listing's stored bytes, answers and errors are
// compared with (tests/vcm and fuzz/fuzz_dirdata); it must not change.

#include "vcm/VCMArray.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMStringPool.h"

#include <cstdint>
#include <cwchar>

namespace TARNIX::TEST
{

class CReferenceListing : public VCM::CDirectoryDataCmn
{
public:
    CReferenceListing() = default;
    // Items are not copied: the array starts empty, and the load flag makes the first lookup
    // decode the copied blob.
    CReferenceListing(const CReferenceListing& other)
        : VCM::CDirectoryDataCmn(other), m_bNeedsLoad(true), m_bNeedsSave(false)
    {
    }
    CReferenceListing& operator=(const CReferenceListing& other)
    {
        // Returns ahead of the resets below, so a listing assigned to itself keeps its items and
        // flags.
        if (this == &other)
            return *this;
        VCM::CDirectoryDataCmn::operator=(other);
        m_tNames.Reset();
        m_arrItems.RemoveAll();
        m_bNeedsLoad = true;
        m_bNeedsSave = false;
        return *this;
    }

    const unsigned char* GetData() const override
    {
        // The pointer is read after the save, which rewrites the blob; several edits in a row cost
        // one encoding here.
        if (m_bNeedsSave)
            SaveItemArray();
        return m_pBlob;
    }
    unsigned long GetSize() const override
    {
        if (m_bNeedsSave)
            SaveItemArray();
        return static_cast<unsigned long>(m_nSize);
    }

    void AddItem(const VCM::CString& name, unsigned int id)
    {
        Load();
        // The result is not needed: the call stands ahead of the Add so that an error it raises
        // for the name leaves array and flag as they were. No search is made, so a name added
        // twice gives two items.
        NameBytes(name.wc_str(), static_cast<unsigned long>(name.length()));
        TItem item;
        item.m_refName = m_tNames.AddString(name);
        item.m_nID = id;
        m_arrItems.Add(item);
        m_bNeedsSave = true;
    }
    unsigned int RemoveItem(const VCM::CString& name)
    {
        // Gives 0 for a name not found. Of several items with the name one is removed, the one the
        // search lands on.
        const int index = Search(name);
        if (index < 0)
            return 0;
        const unsigned int id = m_arrItems[index].m_nID;
        m_arrItems.RemoveAt(index, 1);
        m_bNeedsSave = true;
        return id;
    }
    void RemoveItem(unsigned int id)
    {
        Load();
        for (int i = 0; i < m_arrItems.GetCount(); ++i)
        {
            if (m_arrItems[i].m_nID == id)
            {
                m_arrItems.RemoveAt(i, 1);
                m_bNeedsSave = true;
                return;
            }
        }
    }
    void RemoveAll()
    {
        // Does not decode the old blob, so a damaged one can be cleared too.
        m_nSize = 0;
        m_tNames.Reset();
        m_arrItems.RemoveAll();
        m_bNeedsLoad = false;
        m_bNeedsSave = true;
    }
    bool FindItem(const VCM::CString& name, unsigned int& id)
    {
        const int index = Search(name);
        if (index < 0)
            return false;
        id = m_arrItems[index].m_nID;
        return true;
    }
    int GetItemCount()
    {
        Load();
        return m_arrItems.GetCount();
    }
    __POSITION* GetStartPosition()
    {
        // A position is the item's index plus one, cast to a pointer, which leaves null free to
        // mean the end: three items give 1, 2, 3, then null.
        Load();
        m_arrItems.Sort(CompareItems);
        return m_arrItems.GetCount() > 0 ? reinterpret_cast<__POSITION*>(std::uintptr_t(1))
                                         : nullptr;
    }
    void GetNextItem(__POSITION*& position, VCM::CString& name, unsigned int& id)
    {
        Load();
        const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(position);
        const std::uintptr_t count = static_cast<std::uintptr_t>(m_arrItems.GetCount());
        if (index > count)
        {
            position = nullptr;
            return;
        }
        const TItem& item = m_arrItems.GetAt(static_cast<int>(index) - 1);
        name = item.m_refName.GetCString();
        id = item.m_nID;
        position = index == count ? nullptr : reinterpret_cast<__POSITION*>(index + 1);
    }

private:
    // Four bytes of id and one byte holding the name's length.
    static constexpr unsigned long kFixedBytes = 5;
    struct TItem
    {
        VCM::CStringRef m_refName;
        unsigned int m_nID = 0;
    };

    static int CompareItems(const TItem* a, const TItem* b)
    {
        return std::wcscmp(a->m_refName, b->m_refName);
    }
    // A new blob wins over edits not yet saved: clearing the save flag keeps the old items from
    // being written over it.
    void OnBlobReplaced() override
    {
        m_tNames.Reset();
        m_arrItems.RemoveAll();
        m_bNeedsLoad = true;
        m_bNeedsSave = false;
    }
    void Load()
    {
        if (m_bNeedsLoad)
            LoadItemArray();
    }
    void LoadItemArray()
    {
        m_tNames.Reset();
        m_arrItems.RemoveAll();
        bool ordered = true;
        unsigned long long offset = 0;
        while (offset < m_nSize)
        {
            // The offset is below the size here, so the subtraction cannot wrap.
            if (m_nSize - offset < kFixedBytes)
                ThrowTruncated(static_cast<unsigned long>(offset));
            TItem item;
            item.m_nID = static_cast<unsigned int>(VCM::GetBE32(m_pBlob + offset));
            unsigned long length = 0;
            const wchar_t* name = ConvertString(static_cast<unsigned long>(offset + 4), length);
            item.m_refName = m_tNames.AddString(name, static_cast<int>(length));
            const int count = m_arrItems.GetCount();
            // Comparing neighbours is enough to know the whole order; equal names count as
            // ordered.
            if (count > 0 && CompareItems(&m_arrItems[count - 1], &item) > 0)
                ordered = false;
            m_arrItems.Add(item);
            // A record named "a" takes 5 + 1 bytes, so the next starts 6 further on.
            offset += kFixedBytes + m_pBlob[offset + 4];
        }
        m_arrItems.FlagSortRequired(!ordered);
        // Cleared last: an error in the loop leaves the flag set, and the next call decodes again
        // and fails alike.
        m_bNeedsLoad = false;
    }
    void SaveItemArray() const
    {
        m_nSize = 0;
        m_arrItems.Sort(CompareItems);
        for (int i = 0; i < m_arrItems.GetCount(); ++i)
        {
            const TItem& item = m_arrItems[i];
            const wchar_t* name = item.m_refName;
            const unsigned long length = static_cast<unsigned long>(item.m_refName.GetLength());
            const unsigned long bytes = NameBytes(name, length);
            Reserve(kFixedBytes + bytes);
            // Taken after Reserve, in case the blob has moved.
            unsigned char* p = m_pBlob + m_nSize;
            VCM::PutBE32(p, static_cast<uint32_t>(item.m_nID));
            p[4] = static_cast<unsigned char>(bytes);
            EncodeName(p + kFixedBytes, name, length);
            m_nSize += kFixedBytes + bytes;
        }
        m_bNeedsSave = false;
    }
    int Search(const VCM::CString& name)
    {
        Load();
        // The key's id stays 0, as CompareItems looks at names alone.
        TItem key;
        key.m_refName = VCM::CStringRef(name);
        return m_arrItems.BSearchIdx(key, CompareItems);
    }

    mutable VCM::CStringPool m_tNames;
    mutable VCM::CArray<TItem> m_arrItems;
    bool m_bNeedsLoad = false;
    mutable bool m_bNeedsSave = false;
};

} // namespace TARNIX::TEST
