#include "vcm/VCMDirectoryData.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtf8.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace TARNIX::VCM
{

namespace
{
constexpr unsigned long kFixedBytes = 5; // id and name length
// A blob up to this size takes every item change in place; a longer one goes to the item
// array after kMaxBlobEdits changes that no read of the blob came between.
constexpr unsigned long long kSmallBlob = 16384;
constexpr unsigned int kMaxBlobEdits = 16;

// Item order of two UTF-8 names, as wcscmp orders the characters they encode.
int CompareNameBytes(const unsigned char* a, unsigned long an, const unsigned char* b,
                     unsigned long bn)
{
    const unsigned long common = an < bn ? an : bn;
    if (common != 0)
        if (const int c = std::memcmp(a, b, common))
            return c;
    return an < bn ? -1 : (an > bn ? 1 : 0);
}
} // namespace

CDirectoryData::CDirectoryData() : m_bNeedsLoad(false), m_bNeedsSave(false) {}

CDirectoryData::CDirectoryData(const CDirectoryData& other)
    : CDirectoryDataCmn(other), m_bNeedsLoad(true), m_bNeedsSave(false),
      m_nBlobState(other.m_nBlobState), m_nLastRecord(other.m_nLastRecord)
{
}

CDirectoryData& CDirectoryData::operator=(const CDirectoryData& other)
{
    if (this == &other)
        return *this;
    CDirectoryDataCmn::operator=(other);
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = true;
    m_bNeedsSave = false;
    // The same bytes: what is known of the other's blob holds for this one.
    m_nBlobState = other.m_nBlobState;
    m_nLastRecord = other.m_nLastRecord;
    m_nBlobEdits = 0;
    m_aUnsortedAdds.clear();
    return *this;
}

CDirectoryData::~CDirectoryData() {}

void CDirectoryData::OnBlobReplaced()
{
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = true;
    m_bNeedsSave = false;
    m_nBlobState = BLOB_UNCHECKED;
    m_nLastRecord = kNoRecord;
    m_nBlobEdits = 0;
    m_aUnsortedAdds.clear();
}

void CDirectoryData::SetData(const void* data, unsigned long n)
{
    CDirectoryDataCmn::SetData(data, n);
}

const unsigned char* CDirectoryData::GetData() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    // Saving sorts the item order.
    m_nBlobEdits = 0;
    m_aUnsortedAdds.clear();
    return m_pBlob;
}

unsigned long CDirectoryData::GetSize() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    m_nBlobEdits = 0;
    m_aUnsortedAdds.clear();
    return static_cast<unsigned long>(m_nSize);
}

int CDirectoryData::CompareItems(const TItemData* a, const TItemData* b)
{
    return std::wcscmp(a->m_refName, b->m_refName);
}

void CDirectoryData::Load()
{
    if (!m_bNeedsLoad)
        return;
    LoadItemArray();
    if (m_aUnsortedAdds.empty())
        return;
    // The items added since the last sort go last, in the order they came.
    std::vector<std::wstring> added(m_aUnsortedAdds.size());
    for (size_t i = 0; i < added.size(); ++i)
        Utf8Decode(reinterpret_cast<const unsigned char*>(m_aUnsortedAdds[i].data()),
                   m_aUnsortedAdds[i].size(), added[i]);
    auto isAdded = [&](const TItemData& item)
    {
        for (const std::wstring& name : added)
            if (name == static_cast<const wchar_t*>(item.m_refName))
                return true;
        return false;
    };
    CArray<TItemData> items;
    items.Reserve(m_arrItems.GetCount());
    for (int i = 0; i < m_arrItems.GetCount(); ++i)
        if (!isAdded(m_arrItems[i]))
            items.Add(m_arrItems[i]);
    for (const std::wstring& name : added)
        for (int i = 0; i < m_arrItems.GetCount(); ++i)
            if (name == static_cast<const wchar_t*>(m_arrItems[i].m_refName))
            {
                items.Add(m_arrItems[i]);
                break;
            }
    m_arrItems = items;
    m_arrItems.FlagSortRequired(true);
    m_aUnsortedAdds.clear();
    // An array that took those adds itself has them to save, sorting as it does.
    m_bNeedsSave = true;
}

void CDirectoryData::LoadItemArray()
{
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    bool ordered = true;
    unsigned long long offset = 0;
    while (offset < m_nSize)
    {
        if (m_nSize - offset < kFixedBytes)
            ThrowTruncated(static_cast<unsigned long>(offset));
        TItemData item;
        item.m_nID = static_cast<unsigned int>(GetBE32(m_pBlob + offset));
        unsigned long length = 0;
        const wchar_t* name = ConvertString(static_cast<unsigned long>(offset + 4), length);
        item.m_refName = m_tNames.AddString(name, static_cast<int>(length));
        const int count = m_arrItems.GetCount();
        if (count > 0 && CompareItems(&m_arrItems[count - 1], &item) > 0)
            ordered = false;
        m_arrItems.Add(item);
        offset += kFixedBytes + m_pBlob[offset + 4];
    }
    // The blob is in item order, so the array needs no sort unless the blob broke that rule.
    m_arrItems.FlagSortRequired(!ordered);
    m_bNeedsLoad = false;
}

void CDirectoryData::SaveItemArray() const
{
    m_nSize = 0;
    m_arrItems.Sort(CompareItems);
    for (int i = 0; i < m_arrItems.GetCount(); ++i)
    {
        const TItemData& item = m_arrItems[i];
        const wchar_t* name = item.m_refName;
        const unsigned long length = static_cast<unsigned long>(item.m_refName.GetLength());
        const unsigned long bytes = NameBytes(name, length);
        Reserve(kFixedBytes + bytes);
        unsigned char* p = m_pBlob + m_nSize;
        PutBE32(p, static_cast<uint32_t>(item.m_nID));
        p[4] = static_cast<unsigned char>(bytes);
        EncodeName(p + kFixedBytes, name, length);
        m_nSize += kFixedBytes + bytes;
    }
    m_bNeedsSave = false;
    m_aUnsortedAdds.clear();
    // Equal names may stand side by side now: checked again when it matters.
    m_nBlobState = BLOB_UNCHECKED;
    m_nLastRecord = kNoRecord;
}

bool CDirectoryData::IsBlobPlain() const
{
    if (m_bNeedsSave)
        return false;
    if (m_nBlobState == BLOB_UNCHECKED)
        CheckBlob();
    return m_nBlobState == BLOB_PLAIN;
}

void CDirectoryData::CheckBlob() const
{
    // The rules a load checks, and a strict order, so that no two names are equal.
    const unsigned char* previous = nullptr;
    unsigned long previousBytes = 0;
    unsigned long long last = kNoRecord;
    m_nBlobState = BLOB_NOT_PLAIN;
    for (unsigned long long offset = 0; offset < m_nSize;)
    {
        if (m_nSize - offset < kFixedBytes)
            return;
        const unsigned char* record = m_pBlob + offset;
        const unsigned long n = record[4];
        if (m_nSize - offset - kFixedBytes < n ||
            !IsNameInOrder(record + kFixedBytes, n, previous, previousBytes))
            return;
        previous = record + kFixedBytes;
        previousBytes = n;
        last = offset;
        offset += kFixedBytes + n;
    }
    m_nBlobState = BLOB_PLAIN;
    m_nLastRecord = last;
}

bool CDirectoryData::CanEditBlob() const
{
    return IsBlobPlain() && (m_nSize <= kSmallBlob || m_nBlobEdits < kMaxBlobEdits);
}

int CDirectoryData::NameKey(const CString& name, unsigned char (&key)[256])
{
    const int ascii = AsciiKey(name, key);
    if (ascii >= 0)
        return ascii;
    // What NameBytes accepts, and no more: anything else goes to the item array, which
    // refuses it, or compares it as it always did.
    const size_t length = name.length();
    const wchar_t* text = name.wc_str();
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const int n = Utf8CharLength(static_cast<uint32_t>(text[i]));
        if (n == 0 || text[i] == 0)
            return -1;
        bytes += static_cast<size_t>(n);
        if (bytes > 255)
            return -1;
    }
    Utf8Encode(key, text, length);
    return static_cast<int>(bytes);
}

unsigned long long CDirectoryData::LocateInBlob(const unsigned char* key, unsigned long n,
                                                bool& found, unsigned long long& previous) const
{
    found = false;
    previous = kNoRecord;
    if (m_nSize == 0)
        return 0;
    // After the last name (a listing built in name order): no walk.
    if (m_nLastRecord != kNoRecord)
    {
        const unsigned char* record = m_pBlob + m_nLastRecord;
        const int c = CompareNameBytes(record + kFixedBytes, record[4], key, n);
        if (c < 0)
        {
            previous = m_nLastRecord;
            return m_nSize;
        }
        if (c == 0)
        {
            found = true;
            return m_nLastRecord;
        }
    }
    for (unsigned long long offset = 0; offset < m_nSize;)
    {
        const unsigned char* record = m_pBlob + offset;
        const int c = CompareNameBytes(record + kFixedBytes, record[4], key, n);
        if (c >= 0)
        {
            found = c == 0;
            return offset;
        }
        previous = offset;
        offset += kFixedBytes + record[4];
    }
    return m_nSize;
}

bool CDirectoryData::LocateNameInBlob(const CString& name, bool& found, unsigned long long& at,
                                      unsigned long long& previous) const
{
    unsigned char key[256];
    const int n = NameKey(name, key);
    if (n < 0 || !IsBlobPlain())
        return false;
    at = LocateInBlob(key, static_cast<unsigned long>(n), found, previous);
    return true;
}

void CDirectoryData::InsertIntoBlob(unsigned long long at, const unsigned char* key,
                                    unsigned long n, unsigned int id)
{
    const unsigned long bytes = kFixedBytes + n;
    // A name after the last goes where no other copy of a shared blob reads.
    if (at == m_nSize)
        ReserveAtEnd(bytes);
    else
        Reserve(bytes);
    unsigned char* record = m_pBlob + at;
    if (at < m_nSize)
        std::memmove(record + bytes, record, static_cast<size_t>(m_nSize - at));
    PutBE32(record, static_cast<uint32_t>(id));
    record[4] = static_cast<unsigned char>(n);
    if (n != 0)
        std::memcpy(record + kFixedBytes, key, n);
    if (at == m_nSize)
        m_nLastRecord = at;
    else if (m_nLastRecord != kNoRecord)
        m_nLastRecord += bytes;
    m_nSize += bytes;
    m_bNeedsLoad = true;
    ++m_nBlobEdits;
    m_aUnsortedAdds.emplace_back(reinterpret_cast<const char*>(key), n);
}

void CDirectoryData::RemoveFromBlob(unsigned long long at, unsigned long long previous)
{
    OwnBlob();
    const unsigned long long bytes = kFixedBytes + m_pBlob[at + 4];
    std::memmove(m_pBlob + at, m_pBlob + at + bytes, static_cast<size_t>(m_nSize - at - bytes));
    m_nSize -= bytes;
    if (m_nLastRecord != kNoRecord)
    {
        if (at == m_nLastRecord)
            m_nLastRecord = previous;
        else if (at < m_nLastRecord)
            m_nLastRecord -= bytes;
    }
    m_bNeedsLoad = true;
    ++m_nBlobEdits;
}

int CDirectoryData::Search(const CString& name)
{
    Load();
    TItemData key;
    key.m_refName = CStringRef(name);
    return m_arrItems.BSearchIdx(key, CompareItems);
}

void CDirectoryData::AddItem(const CString& name, unsigned int id)
{
    unsigned char key[256];
    const int n = NameKey(name, key);
    if (n >= 0 && CanEditBlob() && IsArrayInBlobOrder())
    {
        bool found = false;
        unsigned long long previous = kNoRecord;
        const unsigned long long at =
            LocateInBlob(key, static_cast<unsigned long>(n), found, previous);
        if (!found)
        {
            InsertIntoBlob(at, key, static_cast<unsigned long>(n), id);
            return;
        }
        // A second item of the name: the item array keeps both, as it always has.
    }
    Load();
    NameBytes(name.wc_str(), static_cast<unsigned long>(name.length()));
    TItemData item;
    item.m_refName = m_tNames.AddString(name);
    item.m_nID = id;
    m_arrItems.Add(item);
    m_bNeedsSave = true;
}

unsigned int CDirectoryData::RemoveItem(const CString& name)
{
    bool found = false;
    unsigned long long at = 0;
    unsigned long long previous = kNoRecord;
    if (LocateNameInBlob(name, found, at, previous))
    {
        if (!found || CanEditBlob())
        {
            // A lookup by name sorts the item order.
            m_aUnsortedAdds.clear();
            if (!found)
                return 0;
            const unsigned int id = static_cast<unsigned int>(GetBE32(m_pBlob + at));
            RemoveFromBlob(at, previous);
            return id;
        }
    }
    const int index = Search(name);
    if (index < 0)
        return 0;
    m_bNeedsSave = true;
    return TakeItemAt(m_arrItems, index);
}

void CDirectoryData::RemoveItem(unsigned int id)
{
    // With items added since the last sort the first of an id is the array's to find.
    if (m_aUnsortedAdds.empty() && IsArrayInBlobOrder() && CanEditBlob())
    {
        // A plain blob loads in its own order: its first record of the id is the array's.
        unsigned long long previous = kNoRecord;
        for (unsigned long long offset = 0; offset < m_nSize;)
        {
            const unsigned char* record = m_pBlob + offset;
            if (static_cast<unsigned int>(GetBE32(record)) == id)
            {
                RemoveFromBlob(offset, previous);
                return;
            }
            previous = offset;
            offset += kFixedBytes + record[4];
        }
        return;
    }
    Load();
    if (RemoveFirstWithID(m_arrItems, id))
        m_bNeedsSave = true;
}

void CDirectoryData::RemoveAll()
{
    m_nSize = 0;
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = false;
    // The empty blob and the empty array agree.
    m_bNeedsSave = false;
    m_nBlobState = BLOB_PLAIN;
    m_nLastRecord = kNoRecord;
    m_aUnsortedAdds.clear();
}

bool CDirectoryData::FindItem(const CString& name, unsigned int& id)
{
    // A listing read from the database is mostly asked for one name: a plain blob answers
    // without decoding every name.
    if (m_bNeedsLoad)
    {
        bool found = false;
        unsigned long long at = 0;
        unsigned long long previous = kNoRecord;
        if (LocateNameInBlob(name, found, at, previous))
        {
            if (found)
                id = static_cast<unsigned int>(GetBE32(m_pBlob + at));
            // A lookup by name sorts the item order.
            m_aUnsortedAdds.clear();
            return found;
        }
    }
    const int index = Search(name);
    if (index < 0)
        return false;
    id = m_arrItems[index].m_nID;
    return true;
}

bool CDirectoryData::FindItem(CFilePath& path, unsigned long index, unsigned int& id)
{
    // Past its items a path yields the empty text, which must not find an empty-named item.
    if (index >= path.GetItemCount())
        return false;
    return FindItem(CString(path.GetItemText(index)), id);
}

int CDirectoryData::GetItemCount()
{
    if (m_bNeedsLoad && IsBlobPlain())
    {
        int count = 0;
        for (unsigned long long offset = 0; offset < m_nSize;
             offset += kFixedBytes + m_pBlob[offset + 4])
            ++count;
        return count;
    }
    Load();
    return m_arrItems.GetCount();
}

__POSITION* CDirectoryData::GetStartPosition()
{
    Load();
    m_arrItems.Sort(CompareItems);
    return m_arrItems.GetCount() > 0 ? reinterpret_cast<__POSITION*>(std::uintptr_t(1)) : nullptr;
}

void CDirectoryData::GetNextItem(__POSITION*& position, CString& name, unsigned int& id)
{
    Load();
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(position);
    const std::uintptr_t count = static_cast<std::uintptr_t>(m_arrItems.GetCount());
    if (index > count)
    {
        position = nullptr;
        return;
    }
    const TItemData& item = m_arrItems.GetAt(static_cast<int>(index) - 1); // 0 throws
    name = item.m_refName.GetCString();
    id = item.m_nID;
    position = index == count ? nullptr : reinterpret_cast<__POSITION*>(index + 1);
}

} // namespace TARNIX::VCM
