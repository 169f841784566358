#include "vcm/VCMDirectoryDataCmn.h"

#include "vcm/VCMFilePath.h"

#include <cstring>
#include <cwctype>

namespace TARNIX::VCM
{

namespace
{

constexpr unsigned long long kInitialCapacity = 64;
constexpr unsigned long kMaxNameBytes = 255; // the name's length travels in one byte

// UTF-8 byte count of a code point; 0 for surrogates and values beyond Unicode.
int Utf8Length(unsigned long c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    if (c < 0x10000)
        return 3;
    if (c <= 0x10FFFF)
        return 4;
    return 0;
}

// Strict decoding: no overlong forms, no surrogates, nothing beyond Unicode, no NUL (a NUL
// would cut the name short in the string pool and break the item order).
bool DecodeUtf8(const unsigned char* s, size_t n, std::wstring& out)
{
    out.clear();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = s[i];
        unsigned long c;
        size_t len;
        if (b < 0x80)
        {
            if (b == 0)
                return false;
            c = b;
            len = 1;
        }
        else if (b >= 0xC2 && b <= 0xDF)
        {
            c = b & 0x1F;
            len = 2;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            c = b & 0x0F;
            len = 3;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            c = b & 0x07;
            len = 4;
        }
        else
            return false;
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (Utf8Length(c) != static_cast<int>(len))
            return false;
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return true;
}

} // namespace

CDirectoryDataCmn::CDirectoryDataCmn()
    : m_pBlob(new unsigned char[kInitialCapacity]), m_nCapacity(kInitialCapacity), m_nSize(0)
{
}

CDirectoryDataCmn::CDirectoryDataCmn(const CDirectoryDataCmn& other)
    : m_pBlob(new unsigned char[kInitialCapacity]), m_nCapacity(kInitialCapacity), m_nSize(0)
{
    CopyBlob(other.GetData(), other.GetSize());
}

CDirectoryDataCmn& CDirectoryDataCmn::operator=(const CDirectoryDataCmn& other)
{
    if (this != &other)
        CopyBlob(other.GetData(), other.GetSize());
    return *this;
}

CDirectoryDataCmn::~CDirectoryDataCmn()
{
    delete[] m_pBlob;
}

void CDirectoryDataCmn::CopyBlob(const unsigned char* data, unsigned long long n)
{
    if (n >= m_nCapacity)
    {
        unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
        while (capacity <= n)
            capacity *= 2;
        unsigned char* blob = new unsigned char[capacity];
        if (n)
            std::memcpy(blob, data, n); // data may lie in the old blob: copy before freeing
        delete[] m_pBlob;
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
    if (m_nCapacity < static_cast<unsigned long long>(n) + 1)
    {
        unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
        while (capacity < static_cast<unsigned long long>(n) + 1)
            capacity *= 2;
        unsigned char* blob = new unsigned char[capacity];
        delete[] m_pBlob;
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
        return;
    unsigned long long capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
    while (capacity < needed)
        capacity *= 2;
    unsigned char* blob = new unsigned char[capacity];
    if (m_nSize)
        std::memcpy(blob, m_pBlob, m_nSize);
    std::memset(blob + m_nSize, 0, capacity - m_nSize);
    delete[] m_pBlob;
    m_pBlob = blob;
    m_nCapacity = capacity;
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
    if (!DecodeUtf8(m_pBlob + offset + 1, n, m_strScratch))
        throw EFilePathEncodingError();
    length = static_cast<unsigned long>(m_strScratch.size());
    return m_strScratch.c_str();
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

unsigned long CDirectoryDataCmn::NameBytes(const wchar_t* name, unsigned long length)
{
    unsigned long bytes = 0;
    for (unsigned long i = 0; i < length; ++i)
    {
        const int len = Utf8Length(static_cast<unsigned long>(name[i]));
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
    for (unsigned long i = 0; i < length; ++i)
    {
        const unsigned long c = static_cast<unsigned long>(name[i]);
        if (c < 0x80)
            *p++ = static_cast<unsigned char>(c);
        else if (c < 0x800)
        {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        else
        {
            *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
}

} // namespace TARNIX::VCM
