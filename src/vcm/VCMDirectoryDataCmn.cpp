#include "vcm/VCMDirectoryDataCmn.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>

namespace TARNIX::VCM
{

namespace
{

constexpr unsigned long long kInitialCapacity = 64;
constexpr unsigned long kMaxNameBytes = 255; // the name's length travels in one byte

} // namespace

CDirectoryDataCmn::CDirectoryDataCmn()
    : m_pBlob(new unsigned char[kInitialCapacity]), m_nCapacity(kInitialCapacity), m_nSize(0)
{
}

CDirectoryDataCmn::CDirectoryDataCmn(const CDirectoryDataCmn& other)
    : m_pBlob(nullptr), m_nCapacity(0), m_nSize(0)
{
    ShareBlob(other);
}

CDirectoryDataCmn& CDirectoryDataCmn::operator=(const CDirectoryDataCmn& other)
{
    if (this != &other)
        ShareBlob(other);
    return *this;
}

CDirectoryDataCmn::~CDirectoryDataCmn()
{
    ReleaseBlob();
}

void CDirectoryDataCmn::ShareBlob(const CDirectoryDataCmn& other)
{
    // The other's pending item changes go into its blob first (GetData saves them).
    const unsigned char* const data = other.GetData();
    const unsigned long long n = other.GetSize();
    TBlobShare* share = other.m_pShare.load(std::memory_order_acquire);
    if (share && share == m_pShare.load(std::memory_order_relaxed))
    {
        m_nSize = n; // the same bytes already
        return;
    }
    if (!share)
    {
        // Other threads may be copying the same listing: one count is made for it.
        TBlobShare* const fresh = new TBlobShare;
        fresh->m_nEnd.store(n, std::memory_order_relaxed);
        if (other.m_pShare.compare_exchange_strong(share, fresh, std::memory_order_acq_rel))
            share = fresh;
        else
            delete fresh;
    }
    share->m_nRefs.fetch_add(1, std::memory_order_relaxed);
    ReleaseBlob();
    m_pShare.store(share, std::memory_order_relaxed);
    m_pBlob = const_cast<unsigned char*>(data);
    m_nCapacity = other.m_nCapacity;
    m_nSize = n;
}

void CDirectoryDataCmn::ReleaseBlob() const
{
    if (TBlobShare* const share = m_pShare.exchange(nullptr, std::memory_order_acq_rel))
    {
        if (share->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        {
            m_pBlob = nullptr; // another listing still reads the bytes
            return;
        }
        delete share;
    }
    delete[] m_pBlob;
    m_pBlob = nullptr;
}

void CDirectoryDataCmn::OwnBlob() const
{
    TBlobShare* const share = m_pShare.load(std::memory_order_acquire);
    if (!share)
        return;
    if (share->m_nRefs.load(std::memory_order_acquire) == 1)
    {
        // The others have let go: the bytes are this listing's now.
        m_pShare.store(nullptr, std::memory_order_relaxed);
        delete share;
        return;
    }
    unsigned char* const blob = new unsigned char[m_nCapacity];
    if (m_nSize)
        std::memcpy(blob, m_pBlob, m_nSize);
    std::memset(blob + m_nSize, 0, m_nCapacity - m_nSize);
    ReleaseBlob();
    m_pBlob = blob;
}

void CDirectoryDataCmn::CopyBlob(const unsigned char* data, unsigned long long n)
{
    if (m_pShare.load(std::memory_order_relaxed) || n >= m_nCapacity)
    {
        unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
        while (capacity <= n)
            capacity *= 2;
        unsigned char* blob = new unsigned char[capacity];
        if (n)
            std::memcpy(blob, data, n); // data may lie in the old blob: copy before freeing
        ReleaseBlob();
        m_pBlob = blob;
        m_nCapacity = capacity;
    }
    else if (n)
        std::memmove(m_pBlob, data, n);
    m_nSize = n;
}

void CDirectoryDataCmn::SetData(const void* data, unsigned long n)
{
    CopyBlob(static_cast<const unsigned char*>(data), n);
    OnBlobReplaced();
}

bool CDirectoryDataCmn::operator!=(const CDirectoryDataCmn& other) const
{
    const unsigned long size = GetSize();
    if (size != other.GetSize())
        return true;
    const unsigned char* mine = GetData();
    const unsigned char* theirs = other.GetData();
    return size != 0 && std::memcmp(mine, theirs, size) != 0;
}

unsigned char* CDirectoryDataCmn::Allocate(unsigned long n)
{
    if (m_pShare.load(std::memory_order_relaxed) ||
        m_nCapacity < static_cast<unsigned long long>(n) + 1)
    {
        // A shared blob stays with the others: the caller fills new bytes.
        unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
        while (capacity < static_cast<unsigned long long>(n) + 1)
            capacity *= 2;
        unsigned char* blob = new unsigned char[capacity];
        ReleaseBlob();
        m_pBlob = blob;
        m_nCapacity = capacity;
    }
    m_nSize = n;
    // The caller fills a new blob; an array built from the old one must not overwrite it.
    OnBlobReplaced();
    return m_pBlob;
}

void CDirectoryDataCmn::Reserve(unsigned long n) const
{
    const unsigned long long needed = m_nSize + n + 1;
    if (m_nCapacity >= needed)
    {
        // The caller writes next: not into bytes another listing reads.
        OwnBlob();
        return;
    }
    unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
    while (capacity < needed)
        capacity *= 2;
    unsigned char* blob = new unsigned char[capacity];
    if (m_nSize)
        std::memcpy(blob, m_pBlob, m_nSize);
    std::memset(blob + m_nSize, 0, capacity - m_nSize);
    ReleaseBlob();
    m_pBlob = blob;
    m_nCapacity = capacity;
}

void CDirectoryDataCmn::ReserveAtEnd(unsigned long n) const
{
    if (TBlobShare* const share = m_pShare.load(std::memory_order_acquire))
    {
        unsigned long long end = m_nSize;
        if (m_nCapacity >= m_nSize + n + 1 &&
            share->m_nEnd.compare_exchange_strong(end, m_nSize + n, std::memory_order_acq_rel))
            return; // past what any other holder reads
    }
    Reserve(n);
}

void CDirectoryDataCmn::ThrowTruncated(unsigned long offset)
{
    CString reason;
    reason.Format(L"Folder listing data is corrupt: record at offset %lu runs past its end",
                  offset);
    throw EDirectoryDataError(reason);
}

const wchar_t* CDirectoryDataCmn::ConvertString(unsigned long offset, unsigned long& length) const
{
    if (offset >= m_nSize)
        ThrowTruncated(offset);
    const unsigned long n = m_pBlob[offset];
    if (m_nSize - offset - 1 < n)
        ThrowTruncated(offset);
    // Strict, and no NUL: a NUL would cut the name short in the string pool and break the
    // item order.
    m_strScratch.clear();
    if (!Utf8Decode(m_pBlob + offset + 1, n, m_strScratch))
    {
        // Damage of the blob like a cut record: callers of a listing catch one type for it.
        CString reason;
        reason.Format(L"Folder listing data is corrupt: the name at offset %lu is not valid UTF-8",
                      offset);
        throw EDirectoryDataError(reason);
    }
    length = static_cast<unsigned long>(m_strScratch.size());
    return m_strScratch.c_str();
}

bool CDirectoryDataCmn::IsNameInOrderSlow(const unsigned char* name, unsigned long n,
                                          const unsigned char* previous,
                                          unsigned long previousBytes)
{
    for (unsigned long i = 0; i < n;)
    {
        if (name[i] != 0 && name[i] < 0x80)
        {
            ++i;
            continue;
        }
        uint32_t ch = 0;
        const size_t bytes = Utf8DecodeChar(name + i, n - i, ch);
        if (bytes == 0 || ch == 0)
            return false;
        i += bytes;
    }
    return IsAfter(name, n, previous, previousBytes);
}

int CDirectoryDataCmn::CompareString(const wchar_t* a, const wchar_t* b, unsigned long n,
                                     bool exact)
{
    for (unsigned long i = 0; i < n; ++i)
    {
        wint_t ca = static_cast<wint_t>(a[i]);
        wint_t cb = static_cast<wint_t>(b[i]);
        if (!exact)
        {
            ca = std::towlower(ca);
            cb = std::towlower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return a[n] != 0 ? 1 : 0;
}

int CDirectoryDataCmn::AsciiKey(const CString& name, unsigned char (&key)[256])
{
    const size_t length = name.length();
    if (length > 255)
        return -1;
    for (size_t i = 0; i < length; ++i)
    {
        const wchar_t c = name[i];
        if (c <= 0 || c >= 0x80)
            return -1;
        key[i] = static_cast<unsigned char>(c);
    }
    return static_cast<int>(length);
}

unsigned long CDirectoryDataCmn::NameBytes(const wchar_t* name, unsigned long length)
{
    unsigned long bytes = 0;
    for (unsigned long i = 0; i < length; ++i)
    {
        const int len = Utf8CharLength(static_cast<uint32_t>(name[i]));
        if (len == 0 || name[i] == 0)
            throw EFilePathEncodingError();
        bytes += static_cast<unsigned long>(len);
    }
    if (bytes > kMaxNameBytes)
    {
        CString reason;
        reason.Format(L"Name too long for a folder listing (%lu bytes, at most 255): %ls", bytes,
                      CString(std::wstring(name, length).c_str()).wc_str());
        throw EDirectoryDataError(reason);
    }
    return bytes;
}

void CDirectoryDataCmn::EncodeName(unsigned char* p, const wchar_t* name, unsigned long length)
{
    Utf8Encode(p, name, length);
}

} // namespace TARNIX::VCM
