#include "vcm/VCMProperties.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace TARNIX::VCM
{

namespace
{

constexpr size_t kHeader = 4;        // identifier and length of an entry
constexpr size_t kMaxValue = 0xFFFF; // longest value a 16-bit length can describe
constexpr size_t kDigestSize = 20;   // SHA-1 digests and identities

// The value's bytes up to its first zero byte (or its end).
size_t TextLength(const void* value, size_t n)
{
    const void* zero = std::memchr(value, 0, n);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) -
                                                 static_cast<const char*>(value))
                           : n;
}

} // namespace

CString EPropertiesFormatError::GetErrorMessage() const
{
    CString text;
    if (m_bValueTooLong)
        text.Format(L"Property value of %llu bytes is longer than 65535 bytes",
                    static_cast<unsigned long long>(m_nOffset));
    else
        text.Format(L"Damaged property list: the entry at offset %llu runs past the end of the "
                    L"%llu-byte list",
                    static_cast<unsigned long long>(m_nOffset),
                    static_cast<unsigned long long>(m_nLength));
    return text;
}

CProperties::CProperties(const CProperties& other)
{
    if (other.m_nLength == 0)
        return;
    m_pBuffer = new unsigned char[other.m_nCapacity];
    m_nCapacity = other.m_nCapacity;
    std::memcpy(m_pBuffer, other.m_pBuffer, other.m_nLength);
    m_nLength = other.m_nLength;
}

CProperties& CProperties::operator=(const CProperties& other)
{
    if (this == &other)
        return *this;
    if (other.m_nLength == 0)
    {
        m_nLength = 0;
        return *this;
    }
    if (m_nCapacity >= other.m_nLength)
    {
        // The buffer is this list's own: the bytes are copied into it.
        std::memcpy(m_pBuffer, other.m_pBuffer, other.m_nLength);
        m_nLength = other.m_nLength;
        return *this;
    }
    auto* buffer = new unsigned char[other.m_nCapacity];
    std::memcpy(buffer, other.m_pBuffer, other.m_nLength);
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = other.m_nCapacity;
    m_nLength = other.m_nLength;
    return *this;
}

CProperties::CProperties(CProperties&& other) noexcept
    : m_pBuffer(other.m_pBuffer), m_nCapacity(other.m_nCapacity), m_nLength(other.m_nLength)
{
    other.m_pBuffer = nullptr;
    other.m_nCapacity = 0;
    other.m_nLength = 0;
}

CProperties& CProperties::operator=(CProperties&& other) noexcept
{
    if (this == &other)
        return *this;
    delete[] m_pBuffer;
    m_pBuffer = other.m_pBuffer;
    m_nCapacity = other.m_nCapacity;
    m_nLength = other.m_nLength;
    other.m_pBuffer = nullptr;
    other.m_nCapacity = 0;
    other.m_nLength = 0;
    return *this;
}

CProperties::~CProperties()
{
    delete[] m_pBuffer;
}

bool CProperties::operator!=(const CProperties& other) const
{
    if (m_nLength != other.m_nLength)
        return true;
    return m_nLength > 0 && std::memcmp(m_pBuffer, other.m_pBuffer, m_nLength) != 0;
}

void CProperties::Reserve(size_t needed, bool keep)
{
    if (m_nCapacity >= needed)
        return;
    uint64_t capacity = m_nCapacity == 0 ? 16 : m_nCapacity;
    while (capacity < needed)
        capacity *= 2;
    auto* buffer = new unsigned char[capacity];
    if (keep && m_nLength > 0)
        std::memcpy(buffer, m_pBuffer, m_nLength);
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = capacity;
}

unsigned char* CProperties::GetBufferForWrite(size_t n)
{
    Reserve(n, false);
    m_nLength = n;
    return m_pBuffer;
}

bool CProperties::Overlaps(const void* data) const
{
    const auto* p = static_cast<const unsigned char*>(data);
    return m_pBuffer != nullptr && p >= m_pBuffer && p < m_pBuffer + m_nCapacity;
}

void CProperties::ReadEntry(size_t pos, unsigned short& id, size_t& n) const
{
    if (m_nLength - pos < kHeader)
        throw EPropertiesFormatError(pos, m_nLength);
    id = static_cast<unsigned short>(GetBE16(m_pBuffer + pos));
    n = GetBE16(m_pBuffer + pos + 2);
    if (m_nLength - pos - kHeader < n)
        throw EPropertiesFormatError(pos, m_nLength);
}

void CProperties::CheckFormat() const
{
    unsigned short id;
    size_t n;
    for (size_t pos = 0; pos < m_nLength; pos += kHeader + n)
        ReadEntry(pos, id, n);
}

long long CProperties::Find(unsigned short id) const
{
    unsigned short entry;
    size_t n;
    for (size_t pos = 0; pos < m_nLength; pos += kHeader + n)
    {
        ReadEntry(pos, entry, n);
        if (entry == id)
            return static_cast<long long>(pos);
    }
    return -1;
}

void CProperties::AddProperty(unsigned short id, const void* data, size_t n)
{
    if (n == 0)
        return;
    if (n > kMaxValue)
        throw EPropertiesFormatError(n, m_nLength, true);
    if (Overlaps(data))
    {
        // A value taken from this list (FindPropertyRef) must survive the buffer's growth.
        const std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                              static_cast<const unsigned char*>(data) + n);
        AddProperty(id, copy.data(), n);
        return;
    }
    Reserve(m_nLength + n + kHeader, true);
    unsigned char* p = m_pBuffer + m_nLength;
    PutBE16(p, static_cast<uint16_t>(id));
    PutBE16(p + 2, static_cast<uint16_t>(n));
    std::memcpy(p + kHeader, data, n);
    m_nLength += n + kHeader;
}

bool CProperties::ChangeProperty(unsigned short id, const void* data, size_t n)
{
    if (n > kMaxValue)
        throw EPropertiesFormatError(n, m_nLength, true);
    if (n > 0 && Overlaps(data))
    {
        const std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                              static_cast<const unsigned char*>(data) + n);
        return ChangeProperty(id, copy.data(), n);
    }
    const long long found = Find(id);
    if (found < 0)
        return false;
    const size_t pos = static_cast<size_t>(found);
    const size_t old = GetBE16(m_pBuffer + pos + 2);
    if (old < n)
    {
        RemoveProperty(id);
        AddProperty(id, data, n);
        return true;
    }
    unsigned char* value = m_pBuffer + pos + kHeader;
    if (n > 0)
        std::memmove(value, data, n);
    if (n < old)
    {
        const size_t tail = m_nLength - (pos + kHeader + old);
        std::memmove(value + n, value + old, tail);
        PutBE16(m_pBuffer + pos + 2, static_cast<uint16_t>(n));
        m_nLength -= old - n;
    }
    return true;
}

bool CProperties::RemoveProperty(unsigned short id)
{
    const long long found = Find(id);
    if (found < 0)
        return false;
    const size_t pos = static_cast<size_t>(found);
    const size_t size = kHeader + GetBE16(m_pBuffer + pos + 2);
    std::memmove(m_pBuffer + pos, m_pBuffer + pos + size, m_nLength - pos - size);
    m_nLength -= size;
    return true;
}

bool CProperties::FindPropertyRef(unsigned short id, void*& value, size_t& n) const
{
    const long long found = Find(id);
    if (found < 0)
        return false;
    const size_t pos = static_cast<size_t>(found);
    n = GetBE16(m_pBuffer + pos + 2);
    value = m_pBuffer + pos + kHeader;
    return true;
}

bool CProperties::FindProperty(unsigned short id, void* dst, size_t n) const
{
    void* value;
    size_t length;
    if (!FindPropertyRef(id, value, length) || length != n)
        return false;
    if (n > 0)
        std::memcpy(dst, value, n);
    return true;
}

int CProperties::FindPropertyPos(int pos, unsigned short& id, void*& value, size_t& n) const
{
    if (pos < 0 || static_cast<uint64_t>(pos) >= m_nLength)
        return 0;
    unsigned short entry;
    size_t length;
    ReadEntry(static_cast<size_t>(pos), entry, length);
    id = entry;
    n = length;
    value = m_pBuffer + pos + kHeader;
    const uint64_t next = static_cast<uint64_t>(pos) + kHeader + length;
    return next < m_nLength ? static_cast<int>(next) : 0;
}

void CProperties::SetProperty(unsigned short id, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    if (!ChangeProperty(id, &byte, 1))
        AddProperty(id, &byte, 1);
}

void CProperties::SetProperty(unsigned short id, unsigned int value)
{
    unsigned char bytes[4];
    PutBE32(bytes, value);
    if (!ChangeProperty(id, bytes, 4))
        AddProperty(id, bytes, 4);
}

void CProperties::SetText(unsigned short id, const wchar_t* text, size_t length)
{
    const wxString wide(text != nullptr ? text : L"", length);
    const wxScopedCharBuffer utf8 = wide.utf8_str(); // owned by wide: keep it alive
    if (length > 0 && utf8.length() == 0)
        throw EBufferEncodingError();
    // The text and its zero byte.
    if (!ChangeProperty(id, utf8.data(), utf8.length() + 1))
        AddProperty(id, utf8.data(), utf8.length() + 1);
}

void CProperties::SetProperty(unsigned short id, const wchar_t* value)
{
    SetText(id, value, value != nullptr ? std::wcslen(value) : 0);
}

void CProperties::SetProperty(unsigned short id, const wxString& value)
{
    SetText(id, value.wc_str(), value.length());
}

void CProperties::SetProperty(unsigned short id, const CString& value)
{
    SetText(id, value.wc_str(), value.length());
}

void CProperties::SetProperty(unsigned short id, const CFilePath& value)
{
    SetProperty(id, value.GeneratePath());
}

bool CProperties::GetProperty(unsigned short id, bool& value) const
{
    unsigned char byte;
    if (!FindProperty(id, &byte, 1))
        return false;
    value = byte != 0;
    return true;
}

bool CProperties::GetProperty(unsigned short id, short& value) const
{
    unsigned short v;
    if (!GetProperty(id, v))
        return false;
    value = static_cast<short>(v);
    return true;
}

bool CProperties::GetProperty(unsigned short id, unsigned short& value) const
{
    unsigned char bytes[2];
    if (!FindProperty(id, bytes, 2))
        return false;
    value = static_cast<unsigned short>(GetBE16(bytes));
    return true;
}

bool CProperties::GetProperty(unsigned short id, int& value) const
{
    unsigned int v;
    if (!GetProperty(id, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool CProperties::GetProperty(unsigned short id, unsigned int& value) const
{
    unsigned char b[4];
    if (!FindProperty(id, b, 4))
        return false;
    value = GetBE32(b);
    return true;
}

bool CProperties::GetProperty(unsigned short id, CString& value) const
{
    void* data;
    size_t n;
    if (!FindPropertyRef(id, data, n))
    {
        value.clear();
        return false;
    }
    value = CString(wxString::FromUTF8(static_cast<const char*>(data), TextLength(data, n)));
    return true;
}

bool CProperties::GetProperty(unsigned short id, wchar_t* dst, size_t capacity) const
{
    void* data;
    size_t n;
    if (!FindPropertyRef(id, data, n))
        return false;
    const size_t bytes = TextLength(data, n);
    wxString text;
    if (bytes > 0)
    {
        text = wxString::FromUTF8(static_cast<const char*>(data), bytes);
        if (text.empty())
            throw EBufferEncodingError();
    }
    if (capacity == 0)
        return true;
    const size_t count = text.length() < capacity ? text.length() : capacity - 1;
    std::wmemcpy(dst, text.wc_str(), count);
    dst[count] = L'\0';
    return true;
}

bool CProperties::GetProperty(unsigned short id, CFilePath& value) const
{
    void* data;
    size_t n;
    if (!FindPropertyRef(id, data, n))
        return false;
    const wxString text = wxString::FromUTF8(static_cast<const char*>(data), TextLength(data, n));
    try
    {
        return value.Parse(text.wc_str(), static_cast<int>(text.length()), false);
    }
    catch (const EFilePathEncodingError&)
    {
        return false;
    }
}

bool CProperties::GetSHA1Property(unsigned short id, unsigned char* digest) const
{
    return FindProperty(id, digest, kDigestSize);
}

bool CProperties::GetProperty(unsigned short id, CIdentity& value) const
{
    unsigned char bytes[kDigestSize];
    if (!FindProperty(id, bytes, kDigestSize))
        return false;
    value = CIdentity(bytes);
    return true;
}

bool CProperties::FindStringInProperties(const CString& text, bool caseSensitive,
                                         bool wildcard) const
{
    if (m_nLength == 0)
        return false;
    wxString pattern = text;
    if (wildcard && !wxIsWild(pattern))
        pattern = L"*" + pattern + L"*";
    if (!caseSensitive)
        pattern.MakeUpper();
    unsigned short id;
    size_t n;
    for (size_t pos = 0; pos < m_nLength; pos += kHeader + n)
    {
        ReadEntry(pos, id, n);
        const char* data = reinterpret_cast<const char*>(m_pBuffer + pos + kHeader);
        wxString value = wxString::FromUTF8(data, TextLength(data, n));
        if (!caseSensitive)
            value.MakeUpper();
        const bool match =
            wildcard ? wxMatchWild(pattern, value, true) : value.find(pattern) != wxString::npos;
        if (match)
            return true;
    }
    return false;
}

} // namespace TARNIX::VCM
