#include "vcm/VCMDirectoryData2.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMFilePath.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace TARNIX::VCM
{

namespace
{
constexpr unsigned long kFixedBytes = 13;        // id, revision, sync word, name length
constexpr unsigned long kTimeBytes = 4;          // the optional modification time
constexpr unsigned long kHasTime = 0x80000000ul; // flag bit of the sync word
} // namespace

CDirectoryData2::CDirectoryData2() : m_bNeedsLoad(false), m_bNeedsSave(false) {}

CDirectoryData2::CDirectoryData2(const CDirectoryData2& other)
    : CDirectoryDataCmn(other), m_bNeedsLoad(true), m_bNeedsSave(false)
{
}

CDirectoryData2& CDirectoryData2::operator=(const CDirectoryData2& other)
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

CDirectoryData2::~CDirectoryData2() {}

void CDirectoryData2::OnBlobReplaced()
{
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = true;
    m_bNeedsSave = false;
}

void CDirectoryData2::SetData(const void* data, unsigned long n)
{
    CDirectoryDataCmn::SetData(data, n);
}

const unsigned char* CDirectoryData2::GetData() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    return m_pBlob;
}

unsigned long CDirectoryData2::GetSize() const
{
    if (m_bNeedsSave)
        SaveItemArray();
    return static_cast<unsigned long>(m_nSize);
}

int CDirectoryData2::CompareItems(const TItemData* a, const TItemData* b)
{
    return std::wcscmp(a->m_refName, b->m_refName);
}

void CDirectoryData2::Load()
{
    if (m_bNeedsLoad)
        LoadItemArray();
}

void CDirectoryData2::LoadItemArray()
{
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    bool ordered = true;
    unsigned long long offset = 0;
    while (offset < m_nSize)
    {
        if (m_nSize - offset < kFixedBytes)
            ThrowTruncated(static_cast<unsigned long>(offset));
        const unsigned char* record = m_pBlob + offset;
        TItemData item;
        item.m_nID = static_cast<unsigned int>(GetBE32(record));
        item.m_nRevision = static_cast<unsigned int>(GetBE32(record + 4));
        const unsigned long sync = GetBE32(record + 8);
        unsigned long length = 0;
        const wchar_t* name = ConvertString(static_cast<unsigned long>(offset + 12), length);
        item.m_refName = m_tNames.AddString(name, static_cast<int>(length));
        unsigned long long recordBytes = kFixedBytes + record[12];
        item.m_nSyncLevel = static_cast<unsigned int>(sync & ~kHasTime);
        if (sync & kHasTime)
        {
            if (m_nSize - offset - recordBytes < kTimeBytes)
                ThrowTruncated(static_cast<unsigned long>(offset));
            item.m_nModTime = static_cast<long>(GetBE32(record + recordBytes));
            recordBytes += kTimeBytes;
        }
        const int count = m_arrItems.GetCount();
        if (count > 0 && CompareItems(&m_arrItems[count - 1], &item) > 0)
            ordered = false;
        m_arrItems.Add(item);
        offset += recordBytes;
    }
    // The blob is in item order, so the array needs no sort unless the blob broke that rule.
    m_arrItems.FlagSortRequired(!ordered);
    m_bNeedsLoad = false;
}

bool CDirectoryData2::GetRawItems(CArray<TRawItem>& items) const
{
    items.RemoveAll(false);
    const unsigned char* const blob = GetData();
    const unsigned long long size = GetSize();
    const unsigned char* previous = nullptr;
    unsigned long previousBytes = 0;
    for (unsigned long long offset = 0; offset < size;)
    {
        const unsigned char* record = blob + offset;
        if (size - offset < kFixedBytes)
            break;
        TRawItem item;
        item.m_nID = static_cast<unsigned int>(GetBE32(record));
        item.m_nRevision = static_cast<unsigned int>(GetBE32(record + 4));
        const unsigned long sync = GetBE32(record + 8);
        item.m_nNameBytes = record[12];
        item.m_pName = record + kFixedBytes;
        unsigned long long recordBytes = kFixedBytes + item.m_nNameBytes;
        if (size - offset < recordBytes ||
            !IsNameInOrder(item.m_pName, item.m_nNameBytes, previous, previousBytes))
            break;
        item.m_nSyncLevel = static_cast<unsigned int>(sync & ~kHasTime);
        if (sync & kHasTime)
        {
            if (size - offset - recordBytes < kTimeBytes)
                break;
            item.m_nModTime = static_cast<long>(GetBE32(record + recordBytes));
            recordBytes += kTimeBytes;
        }
        items.Add(item);
        previous = item.m_pName;
        previousBytes = item.m_nNameBytes;
        offset += recordBytes;
        if (offset == size)
            return true;
    }
    if (size == 0)
        return true;
    items.RemoveAll(false);
    return false;
}

bool CDirectoryData2::SetRawItemValues(const TRawItem& item, unsigned int revision, long modTime)
{
    if (!m_bNeedsLoad || m_bNeedsSave || !m_pBlob || !item.m_pName)
        return false;
    const auto blob = reinterpret_cast<std::uintptr_t>(m_pBlob);
    const auto name = reinterpret_cast<std::uintptr_t>(item.m_pName);
    if (name < blob + kFixedBytes || name - blob > m_nSize)
        return false;
    // Bytes another listing reads are not changed: a shared blob is copied first, and then
    // the items handed out point into the other's bytes, so nothing is set.
    OwnBlob();
    if (reinterpret_cast<std::uintptr_t>(m_pBlob) != blob)
        return false;
    const unsigned long long offset = name - blob - kFixedBytes;
    unsigned char* const record = m_pBlob + offset;
    const unsigned long long timeAt = offset + kFixedBytes + record[12];
    if (record[12] != item.m_nNameBytes || timeAt + kTimeBytes > m_nSize ||
        static_cast<unsigned int>(GetBE32(record)) != item.m_nID || !ItemHasModTime(record))
        return false;
    PutBE32(record + 4, static_cast<uint32_t>(revision));
    PutBE32(m_pBlob + timeAt, static_cast<uint32_t>(modTime));
    return true;
}

void CDirectoryData2::SaveItemArray() const
{
    m_nSize = 0;
    m_arrItems.Sort(CompareItems);
    for (int i = 0; i < m_arrItems.GetCount(); ++i)
    {
        const TItemData& item = m_arrItems[i];
        const wchar_t* name = item.m_refName;
        const unsigned long length = static_cast<unsigned long>(item.m_refName.GetLength());
        const unsigned long bytes = NameBytes(name, length);
        Reserve(kFixedBytes + bytes + kTimeBytes);
        unsigned char* p = m_pBlob + m_nSize;
        PutBE32(p, static_cast<uint32_t>(item.m_nID));
        PutBE32(p + 4, static_cast<uint32_t>(item.m_nRevision));
        PutBE32(p + 8, static_cast<uint32_t>((item.m_nSyncLevel & ~kHasTime) | kHasTime));
        p[12] = static_cast<unsigned char>(bytes);
        EncodeName(p + kFixedBytes, name, length);
        PutBE32(p + kFixedBytes + bytes, static_cast<uint32_t>(item.m_nModTime));
        m_nSize += kFixedBytes + bytes + kTimeBytes;
    }
    m_bNeedsSave = false;
}

int CDirectoryData2::Search(const CString& name)
{
    Load();
    // In an ordered listing a name after the last one is not there: the name of a file being
    // added, whose files mostly come in name order, is asked for so (compared as CompareItems
    // compares, before the key is made).
    const int count = m_arrItems.GetCount();
    if (count != 0 && !m_arrItems.IsSortRequired() &&
        std::wcscmp(name.wc_str(), m_arrItems[count - 1].m_refName) > 0)
        return -1;
    TItemData key;
    key.m_refName = CStringRef(name);
    return m_arrItems.BSearchIdx(key, CompareItems);
}

void CDirectoryData2::AddItem(const CString& name, unsigned int id, unsigned int revision,
                              unsigned int syncLevel, long modTime)
{
    Load();
    NameBytes(name.wc_str(), static_cast<unsigned long>(name.length()));
    TItemData item;
    item.m_refName = m_tNames.AddString(name);
    item.m_nID = id;
    item.m_nRevision = revision;
    item.m_nSyncLevel = syncLevel;
    item.m_nModTime = modTime;
    if (m_arrItems.IsSortRequired())
        m_arrItems.Add(item);
    else
    {
        // An ordered listing stays ordered: the item goes after the last one that does not
        // sort after it, so that the next lookup needs no sort of the whole listing (a folder
        // of many new files is otherwise sorted again for each).
        int low = 0;
        int high = m_arrItems.GetCount();
        // A name that sorts after none goes last without a search (files added in name order).
        if (high != 0 && CompareItems(&m_arrItems[high - 1], &item) <= 0)
            low = high;
        while (low < high)
        {
            const int middle = low + (high - low) / 2;
            if (CompareItems(&m_arrItems[middle], &item) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        m_arrItems.InsertAt(low, item);
        m_arrItems.FlagSortRequired(false);
    }
    m_bNeedsSave = true;
}

unsigned int CDirectoryData2::RemoveItemWithRev(const CString& name)
{
    const int index = Search(name);
    if (index < 0)
        return 0;
    m_bNeedsSave = true;
    return TakeItemAt(m_arrItems, index);
}

void CDirectoryData2::RemoveItemWithRev(unsigned int id)
{
    Load();
    if (RemoveFirstWithID(m_arrItems, id))
        m_bNeedsSave = true;
}

void CDirectoryData2::RemoveAll()
{
    m_nSize = 0;
    m_tNames.Reset();
    m_arrItems.RemoveAll();
    m_bNeedsLoad = false;
    m_bNeedsSave = true;
}

int CDirectoryData2::ScanBlob(const CString& name, unsigned int& id, unsigned int& revision,
                              unsigned int& syncLevel, long& modTime) const
{
    unsigned char key[256];
    const int keyLength = AsciiKey(name, key);
    if (keyLength < 0)
        return -1;
    const size_t length = static_cast<size_t>(keyLength);
    // The whole blob is checked as a load would check it, so that a damaged listing still
    // goes to the load and fails there.
    int found = 0;
    TItemData item; // the values found, given out only once the whole blob passed
    const unsigned char* previous = nullptr;
    unsigned long previousBytes = 0;
    for (unsigned long long offset = 0; offset < m_nSize;)
    {
        if (m_nSize - offset < kFixedBytes)
            return -1;
        const unsigned char* record = m_pBlob + offset;
        const unsigned long n = record[12];
        unsigned long long recordBytes = kFixedBytes + n;
        if (m_nSize - offset < recordBytes ||
            !IsNameInOrder(record + kFixedBytes, n, previous, previousBytes))
            return -1;
        const unsigned long sync = GetBE32(record + 8);
        long time = 0;
        if (sync & kHasTime)
        {
            if (m_nSize - offset - recordBytes < kTimeBytes)
                return -1;
            time = static_cast<long>(GetBE32(record + recordBytes));
            recordBytes += kTimeBytes;
        }
        if (n == length && std::memcmp(record + kFixedBytes, key, length) == 0)
        {
            item.m_nID = static_cast<unsigned int>(GetBE32(record));
            item.m_nRevision = static_cast<unsigned int>(GetBE32(record + 4));
            item.m_nSyncLevel = static_cast<unsigned int>(sync & ~kHasTime);
            item.m_nModTime = time;
            found = 1;
        }
        previous = record + kFixedBytes;
        previousBytes = n;
        offset += recordBytes;
    }
    if (found)
    {
        id = item.m_nID;
        revision = item.m_nRevision;
        syncLevel = item.m_nSyncLevel;
        modTime = item.m_nModTime;
    }
    return found;
}

bool CDirectoryData2::FindItem(const CString& name, unsigned int& id, unsigned int& revision,
                               unsigned int& syncLevel, long& modTime, bool)
{
    // A listing read from the database is mostly asked for one name: a plain, ordered blob
    // answers without decoding every name.
    if (m_bNeedsLoad)
    {
        const int scanned = ScanBlob(name, id, revision, syncLevel, modTime);
        if (scanned >= 0)
            return scanned == 1;
    }
    const int index = Search(name);
    if (index < 0)
        return false;
    const TItemData& item = m_arrItems[index];
    id = item.m_nID;
    revision = item.m_nRevision;
    syncLevel = item.m_nSyncLevel;
    modTime = item.m_nModTime;
    return true;
}

bool CDirectoryData2::FindItem(CFilePath& path, unsigned long index, unsigned int& id,
                               unsigned int& revision, unsigned int& syncLevel, long& modTime)
{
    // Past its items a path yields the empty text, which must not find an empty-named item.
    if (index >= path.GetItemCount())
        return false;
    return FindItem(CString(path.GetItemText(index)), id, revision, syncLevel, modTime, true);
}

__POSITION* CDirectoryData2::GetStartPosition()
{
    Load();
    m_arrItems.Sort(CompareItems);
    return m_arrItems.GetCount() > 0 ? reinterpret_cast<__POSITION*>(std::uintptr_t(1)) : nullptr;
}

void CDirectoryData2::GetNextItem(__POSITION*& position, CString& name, unsigned int& id,
                                  unsigned int& revision, unsigned int& syncLevel, long& modTime)
{
    Load();
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(position);
    const std::uintptr_t count = static_cast<std::uintptr_t>(m_arrItems.GetCount());
    const TItemData* item = ItemAt(position);
    if (!item)
    {
        position = nullptr;
        return;
    }
    name = item->m_refName.GetCString();
    id = item->m_nID;
    revision = item->m_nRevision;
    syncLevel = item->m_nSyncLevel;
    modTime = item->m_nModTime;
    position = index == count ? nullptr : reinterpret_cast<__POSITION*>(index + 1);
}

__POSITION* CDirectoryData2::FindItemPosition(unsigned int id)
{
    Load();
    for (int i = 0; i < m_arrItems.GetCount(); ++i)
    {
        if (m_arrItems[i].m_nID == id)
            return reinterpret_cast<__POSITION*>(static_cast<std::uintptr_t>(i) + 1);
    }
    return nullptr;
}

CDirectoryData2::TItemData* CDirectoryData2::ItemAt(__POSITION* position)
{
    Load();
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(position);
    if (index > static_cast<std::uintptr_t>(m_arrItems.GetCount()))
        return nullptr;
    return &m_arrItems.GetAt(static_cast<int>(index) - 1); // position 0 throws
}

void CDirectoryData2::SetItemRevision(__POSITION* position, unsigned int revision)
{
    if (TItemData* item = ItemAt(position))
    {
        item->m_nRevision = revision;
        m_bNeedsSave = true;
    }
}

void CDirectoryData2::SetItemSyncLevel(__POSITION* position, unsigned int syncLevel)
{
    if (TItemData* item = ItemAt(position))
    {
        item->m_nSyncLevel = syncLevel;
        m_bNeedsSave = true;
    }
}

bool CDirectoryData2::SetBlobSyncLevels(unsigned int syncLevel)
{
    if (!m_bNeedsLoad || m_bNeedsSave || !m_pBlob || m_nSize == 0)
        return false;
    // Only where the blob is what saving the loaded listing would write: plain, ordered, ASCII
    // names, each record with its time.
    CArray<TRawItem> items;
    if (!GetRawItems(items))
        return false;
    for (int i = 0; i < items.GetCount(); ++i)
    {
        const TRawItem& item = items[i];
        if (!ItemHasModTime(item.m_pName - kFixedBytes))
            return false;
        for (unsigned int b = 0; b < item.m_nNameBytes; ++b)
            if (item.m_pName[b] >= 0x80)
                return false;
    }
    // Bytes another listing reads are not changed: a shared blob is copied first.
    OwnBlob();
    const uint32_t word = static_cast<uint32_t>((syncLevel & ~kHasTime) | kHasTime);
    for (unsigned long long offset = 0; offset < m_nSize;)
    {
        unsigned char* const record = m_pBlob + offset;
        PutBE32(record + 8, word);
        offset += kFixedBytes + record[12] + kTimeBytes;
    }
    return true;
}

void CDirectoryData2::SetEveryItemSyncLevel(unsigned int syncLevel)
{
    // A listing not loaded is changed in its blob where it can be: loading it would decode
    // every name.
    if (SetBlobSyncLevels(syncLevel))
        return;
    if (!GetStartPosition())
        return;
    for (int i = 0; i < m_arrItems.GetCount(); ++i)
        m_arrItems[i].m_nSyncLevel = syncLevel;
    m_bNeedsSave = true;
}

void CDirectoryData2::SetItemModTime(__POSITION* position, long modTime)
{
    if (TItemData* item = ItemAt(position))
    {
        item->m_nModTime = modTime;
        m_bNeedsSave = true;
    }
}

} // namespace TARNIX::VCM
