#include "vcm/VCMDirectoryData.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMFilePath.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace TARNIX::VCM
{

namespace
{
constexpr unsigned long kFixedBytes = 5; // id and name length
}

CDirectoryData::CDirectoryData() : m_bNeedsLoad(false), m_bNeedsSave(false) {}

CDirectoryData::CDirectoryData(const CDirectoryData& other)
    : CDirectoryDataCmn(other), m_bNeedsLoad(true), m_bNeedsSave(false)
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
    return *this;
}

CDirectoryData::~CDirectoryData() {}

void CDirectoryData::OnBlobReplaced()
{
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = true;
    m_bNeedsSave = false;
}

void CDirectoryData::SetData(const void* data, unsigned long n)
{
    CDirectoryDataCmn::SetData(data, n);
}

const unsigned char* CDirectoryData::GetData() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    return m_pBlob;
}

unsigned long CDirectoryData::GetSize() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    return static_cast<unsigned long>(m_nSize);
}

int CDirectoryData::CompareItems(const TItemData* a, const TItemData* b)
{
    return std::wcscmp(a->m_refName, b->m_refName);
}

void CDirectoryData::Load()
{
    if (m_bNeedsLoad)
        LoadItemArray();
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
    const int index = Search(name);
    if (index < 0)
        return 0;
    const unsigned int id = m_arrItems[index].m_nID;
    m_arrItems.RemoveAt(index, 1);
    m_bNeedsSave = true;
    return id;
}

void CDirectoryData::RemoveItem(unsigned int id)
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

void CDirectoryData::RemoveAll()
{
    m_nSize = 0;
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = false;
    m_bNeedsSave = true;
}

int CDirectoryData::ScanBlob(const CString& name, unsigned int& id) const
{
    unsigned char key[256];
    const int keyLength = AsciiKey(name, key);
    if (keyLength < 0)
        return -1;
    const size_t length = static_cast<size_t>(keyLength);
    // The whole blob is checked as a load would check it, so that a damaged listing still
    // goes to the load and fails there.
    int found = 0;
    const unsigned char* previous = nullptr;
    unsigned long previousBytes = 0;
    for (unsigned long long offset = 0; offset < m_nSize;)
    {
        if (m_nSize - offset < kFixedBytes)
            return -1;
        const unsigned char* record = m_pBlob + offset;
        const unsigned long n = record[4];
        if (m_nSize - offset - kFixedBytes < n ||
            !IsNameInOrder(record + kFixedBytes, n, previous, previousBytes))
            return -1;
        if (n == length && std::memcmp(record + kFixedBytes, key, length) == 0)
        {
            id = static_cast<unsigned int>(GetBE32(record));
            found = 1;
        }
        previous = record + kFixedBytes;
        previousBytes = n;
        offset += kFixedBytes + n;
    }
    return found;
}

bool CDirectoryData::FindItem(const CString& name, unsigned int& id)
{
    if (m_bNeedsLoad)
    {
        unsigned int scanned = 0;
        const int result = ScanBlob(name, scanned);
        if (result >= 0)
        {
            if (result == 1)
                id = scanned;
            return result == 1;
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
