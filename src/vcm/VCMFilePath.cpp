#include "vcm/VCMFilePath.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMReport.h"
#include "vcm/VCMUtf8.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VCM
{

CFilePath::TFilePathData CFilePath::TFilePathData::s_tEmptyData = {
    nullptr, 16, 0, nullptr, 8, 0, {1}, false, false, nullptr};

namespace
{

constexpr int kMaxLinkResolutions = 40; // link resolutions before ResolveSymLinks gives up
const wchar_t kEmptyText[] = L"";

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// UTF-8 byte count of n characters; throws when one of them has no UTF-8 form.
size_t EncodedLength(const wchar_t* text, size_t n)
{
    const size_t bytes = Utf8EncodedLength(text, n);
    if (bytes == kUtf8NoForm)
        throw EFilePathEncodingError();
    return bytes;
}

char* Encode(char* p, const wchar_t* text, size_t n)
{
    return reinterpret_cast<char*>(Utf8Encode(reinterpret_cast<unsigned char*>(p), text, n));
}

const unsigned char* Bytes(const char* bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes);
}

void DecodeAppend(std::wstring& out, const char* bytes, size_t n)
{
    // Strict: no overlong forms, no surrogates, nothing beyond Unicode, no NUL.
    if (!Utf8Decode(Bytes(bytes), n, out))
        throw EFilePathEncodingError();
}

std::wstring DecodeItem(const char* bytes, size_t n)
{
    std::wstring out;
    out.reserve(n);
    DecodeAppend(out, bytes, n);
    return out;
}

CString ToCString(const std::wstring& text)
{
    return CString(wxString(text.data(), text.size()));
}

// Item checks of a path that came from outside; bytes are the item without its zero byte.
bool IsSafeOutsideItem(const char* bytes, size_t n, bool first)
{
    if (n == 0 || (n == 1 && bytes[0] == '.') || (n == 2 && bytes[0] == '.' && bytes[1] == '.'))
        return false;
    unsigned char high = 0; // any byte above ASCII
    for (size_t i = 0; i < n; ++i)
    {
        if (bytes[i] == '/' || bytes[i] == '\\' || bytes[i] == '\0')
            return false;
        high |= static_cast<unsigned char>(bytes[i]) & 0x80;
    }
    if (first && n >= 2 && bytes[1] == ':')
        return false; // a drive: the path would be absolute
    // ASCII without NUL is strict UTF-8; anything else is decoded.
    return high == 0 || IsStrictUtf8(Bytes(bytes), n);
}

// ".tarnix" or "_tarnix" in any case: the folder names of a workspace's database.
bool IsDatabaseFolderItem(const char* bytes, size_t n)
{
    static const char kName[] = "tarnix";
    if (n != 7 || (bytes[0] != '.' && bytes[0] != '_'))
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        char c = bytes[i + 1];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

// True when the resolved path lies at or below the resolved root.
bool IsInsideReal(const std::string& real, const std::string& rootReal)
{
    if (rootReal == "/")
        return true;
    return real == rootReal ||
           (real.size() > rootReal.size() && real.compare(0, rootReal.size(), rootReal) == 0 &&
            real[rootReal.size()] == '/');
}

bool RealPath(const std::string& path, std::string& out)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

// The file-system form of root ("/" for the empty path), as ToFileSystemName gives it for
// root's "/"-form. A root of ASCII items, nearly every one, is that text byte for byte, so it
// is put together from the stored items without generating and converting the text.
bool RootFileSystemName(const CFilePath& root, std::string& native)
{
    const char* stored = static_cast<const char*>(root.GetBuffer());
    const size_t length = root.GetBufferLength();
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(stored[i]) < 0x80;
    if (ascii)
    {
        // The stored form is the items one after another, each ended by a zero byte.
        native.assign(length, '/');
        for (size_t i = 0; i + 1 < length; ++i)
            native[i + 1] = stored[i] == '\0' ? '/' : stored[i];
    }
    else if (!ToFileSystemName(root.GeneratePath(), native))
        return false;
    if (native.empty())
        native = "/";
    return true;
}

} // namespace

CString EFilePathEncodingError::GetErrorMessage() const
{
    return CString(L"File path encoding error detected");
}

// ---------------------------------------------------------------------------------------------
// Memory pool

CFilePathMemPool::~CFilePathMemPool()
{
    for (int i = 0; i < m_aBlocks.GetCount(); ++i)
        delete[] m_aBlocks[i];
}

void* CFilePathMemPool::AllocData(size_t n)
{
    n = (n + 7) & ~static_cast<size_t>(7);
    if (m_aBlocks.GetCount() == 0 || static_cast<size_t>(m_nUsed) + n >= kBlockSize)
    {
        const size_t size = n > static_cast<size_t>(kBlockSize) ? n : kBlockSize;
        m_aBlocks.Add(new unsigned char[size]);
        m_nUsed = 0;
    }
    unsigned char* p = m_aBlocks[m_aBlocks.GetUpperBound()] + m_nUsed;
    m_nUsed += static_cast<int>(n);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Storage

namespace
{

// A heap record is one block: the record, then its offsets, then its text. A buffer that
// outgrows its place in the block is allocated apart (and its inline flag cleared).
CFilePath::TFilePathData* NewData(CFilePathMemPool* pool, uint64_t textCapacity,
                                  uint64_t offsetsCapacity)
{
    static_assert(sizeof(CFilePath::TFilePathData) % alignof(uint64_t) == 0,
                  "offsets follow the record");
    CFilePath::TFilePathData* data;
    if (pool != nullptr)
    {
        data = new (pool->AllocData(sizeof(CFilePath::TFilePathData))) CFilePath::TFilePathData;
        data->m_pText = pool->AllocString(textCapacity);
        data->m_pOffsets = pool->AllocOffsets(offsetsCapacity);
        data->m_bTextInline = false;
        data->m_bOffsetsInline = false;
    }
    else
    {
        void* block = ::operator new(sizeof(CFilePath::TFilePathData) +
                                     offsetsCapacity * sizeof(uint64_t) + textCapacity);
        data = new (block) CFilePath::TFilePathData;
        data->m_pOffsets = reinterpret_cast<uint64_t*>(data + 1);
        data->m_pText = reinterpret_cast<char*>(data->m_pOffsets + offsetsCapacity);
        data->m_bTextInline = true;
        data->m_bOffsetsInline = true;
    }
    data->m_nTextCapacity = textCapacity;
    data->m_nTextLength = 0;
    data->m_nOffsetsCapacity = offsetsCapacity;
    data->m_nItemCount = 0;
    data->m_nRefCount.store(1);
    data->m_pPool = pool;
    return data;
}

uint64_t Grown(uint64_t capacity, uint64_t needed)
{
    if (capacity == 0)
        capacity = 16;
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}

} // namespace

CFilePath::CFilePath(CFilePathMemPool* pool) : m_pPool(pool), m_pData(&TFilePathData::s_tEmptyData)
{
}

CFilePath::CFilePath(const CFilePath& other, CFilePathMemPool* pool)
    : m_pPool(pool), m_pData(other.m_pData)
{
    if (m_pData != &TFilePathData::s_tEmptyData)
        m_pData->m_nRefCount.fetch_add(1);
}

CFilePath& CFilePath::operator=(const CFilePath& other)
{
    if (this == &other)
        return *this;
    if (other.m_pData != &TFilePathData::s_tEmptyData)
        other.m_pData->m_nRefCount.fetch_add(1);
    TFilePathData* data = other.m_pData;
    Release();
    m_pData = data;
    m_pPool = other.m_pPool;
    return *this;
}

CFilePath::CFilePath(CFilePath&& other) noexcept : m_pPool(other.m_pPool), m_pData(other.m_pData)
{
    other.m_pData = &TFilePathData::s_tEmptyData;
}

CFilePath& CFilePath::operator=(CFilePath&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    m_pData = other.m_pData;
    m_pPool = other.m_pPool;
    other.m_pData = &TFilePathData::s_tEmptyData;
    return *this;
}

CFilePath::~CFilePath()
{
    Release();
}

void CFilePath::Release()
{
    TFilePathData* data = m_pData;
    m_pData = &TFilePathData::s_tEmptyData;
    if (data == &TFilePathData::s_tEmptyData)
        return;
    // Pooled data is counted like heap data but only its pool frees it.
    if (data->m_nRefCount.fetch_sub(1) == 1 && data->m_pPool == nullptr)
    {
        if (!data->m_bTextInline)
            delete[] data->m_pText;
        if (!data->m_bOffsetsInline)
            delete[] data->m_pOffsets;
        data->~TFilePathData();
        ::operator delete(data);
    }
}

void CFilePath::Assign(const CFilePath& other, CFilePathMemPool* pool)
{
    if (pool == nullptr || pool == other.m_pPool)
    {
        *this = other;
        m_pPool = pool;
        return;
    }
    const TFilePathData* src = other.m_pData;
    TFilePathData* data = NewData(pool, src->m_nTextCapacity, src->m_nOffsetsCapacity);
    if (src->m_nTextLength > 0)
        std::memcpy(data->m_pText, src->m_pText, src->m_nTextLength);
    if (src->m_nItemCount > 0)
        std::memcpy(data->m_pOffsets, src->m_pOffsets, src->m_nItemCount * sizeof(uint64_t));
    data->m_nTextLength = src->m_nTextLength;
    data->m_nItemCount = src->m_nItemCount;
    Release();
    m_pData = data;
    m_pPool = pool;
}

// A path changes only data it alone holds and that comes from its own pool (or the heap).
bool CFilePath::OwnsData() const
{
    return m_pData != &TFilePathData::s_tEmptyData && m_pData->m_pPool == m_pPool &&
           m_pData->m_nRefCount.load() == 1;
}

void CFilePath::MakeWritable(uint64_t text, uint64_t offsets, bool keep)
{
    if (OwnsData())
    {
        if (!keep)
        {
            m_pData->m_nTextLength = 0;
            m_pData->m_nItemCount = 0;
        }
        EnsureText(text, true);
        EnsureOffsets(offsets);
        return;
    }
    // A record of its own, in the size that growing the old one would have reached, made once.
    const TFilePathData* old = m_pData;
    uint64_t offsetsCapacity = old->m_nOffsetsCapacity == 0 ? 8 : old->m_nOffsetsCapacity;
    while (offsetsCapacity < offsets)
        offsetsCapacity *= 2;
    TFilePathData* data = NewData(m_pPool, Grown(old->m_nTextCapacity, text), offsetsCapacity);
    if (keep)
    {
        if (old->m_nTextLength > 0)
            std::memcpy(data->m_pText, old->m_pText, old->m_nTextLength);
        if (old->m_nItemCount > 0)
            std::memcpy(data->m_pOffsets, old->m_pOffsets, old->m_nItemCount * sizeof(uint64_t));
        data->m_nTextLength = old->m_nTextLength;
        data->m_nItemCount = old->m_nItemCount;
    }
    Release();
    m_pData = data;
}

void CFilePath::EnsureText(uint64_t needed, bool keep)
{
    TFilePathData* data = m_pData;
    if (data->m_nTextCapacity >= needed)
        return;
    const uint64_t capacity = Grown(data->m_nTextCapacity, needed);
    char* text = m_pPool != nullptr ? m_pPool->AllocString(capacity) : new char[capacity];
    if (keep && data->m_nTextLength > 0)
        std::memcpy(text, data->m_pText, data->m_nTextLength);
    if (data->m_pPool == nullptr && !data->m_bTextInline)
        delete[] data->m_pText;
    data->m_pText = text;
    data->m_bTextInline = false;
    data->m_nTextCapacity = capacity;
    if (!keep)
    {
        data->m_nTextLength = 0;
        data->m_nItemCount = 0;
    }
}

void CFilePath::EnsureOffsets(uint64_t needed)
{
    TFilePathData* data = m_pData;
    if (data->m_nOffsetsCapacity >= needed)
        return;
    uint64_t capacity = data->m_nOffsetsCapacity == 0 ? 8 : data->m_nOffsetsCapacity;
    while (capacity < needed)
        capacity *= 2;
    uint64_t* offsets =
        m_pPool != nullptr ? m_pPool->AllocOffsets(capacity) : new uint64_t[capacity];
    if (data->m_nItemCount > 0)
        std::memcpy(offsets, data->m_pOffsets, data->m_nItemCount * sizeof(uint64_t));
    if (data->m_pPool == nullptr && !data->m_bOffsetsInline)
        delete[] data->m_pOffsets;
    data->m_pOffsets = offsets;
    data->m_bOffsetsInline = false;
    data->m_nOffsetsCapacity = capacity;
}

// Appends one item given as UTF-8 bytes (without the zero byte).
void CFilePath::AppendUtf8(const char* bytes, size_t n)
{
    MakeWritable(m_pData->m_nTextLength + n + 1, m_pData->m_nItemCount + 1, true);
    TFilePathData* data = m_pData;
    data->m_pOffsets[data->m_nItemCount++] = data->m_nTextLength;
    if (n > 0)
        std::memcpy(data->m_pText + data->m_nTextLength, bytes, n);
    data->m_pText[data->m_nTextLength + n] = '\0';
    data->m_nTextLength += n + 1;
}

uint64_t CFilePath::ItemStored(unsigned long index) const
{
    const TFilePathData* data = m_pData;
    const uint64_t end =
        index + 1 < data->m_nItemCount ? data->m_pOffsets[index + 1] : data->m_nTextLength;
    return end - data->m_pOffsets[index];
}

// Makes this path hold source's items first..last-1 (source may be this path).
void CFilePath::SetFromItems(const CFilePath& source, unsigned long first, unsigned long last)
{
    if (&source == this && OwnsData())
    {
        // In place: the items kept move to the front of the same buffers.
        TFilePathData* data = m_pData;
        const uint64_t count = data->m_nItemCount;
        const uint64_t begin = first < count ? data->m_pOffsets[first] : data->m_nTextLength;
        const uint64_t end = last < count ? data->m_pOffsets[last] : data->m_nTextLength;
        if (end > begin && begin > 0)
            std::memmove(data->m_pText, data->m_pText + begin, end - begin);
        uint64_t items = 0;
        for (unsigned long i = first; i < last && i < count; ++i)
            data->m_pOffsets[items++] = data->m_pOffsets[i] - begin;
        data->m_nItemCount = items;
        data->m_nTextLength = end > begin ? end - begin : 0;
        return;
    }
    CFilePath keep;
    if (&source == this)
        keep = source; // keeps the bytes alive while this path is rebuilt
    const TFilePathData* src = source.m_pData;
    const uint64_t begin = first < src->m_nItemCount ? src->m_pOffsets[first] : src->m_nTextLength;
    const uint64_t end = last < src->m_nItemCount ? src->m_pOffsets[last] : src->m_nTextLength;
    // Another path sharing this one's record keeps it alive as well: src stays valid.
    MakeWritable(end - begin, last > first ? last - first : 0, false);
    TFilePathData* data = m_pData;
    data->m_nTextLength = 0;
    data->m_nItemCount = 0;
    if (end > begin)
        std::memcpy(data->m_pText, src->m_pText + begin, end - begin);
    for (unsigned long i = first; i < last && i < src->m_nItemCount; ++i)
        data->m_pOffsets[data->m_nItemCount++] = src->m_pOffsets[i] - begin;
    data->m_nTextLength = end - begin;
}

void CFilePath::Empty()
{
    if (m_pData == &TFilePathData::s_tEmptyData || m_pData->m_nItemCount == 0)
        return;
    if (m_pData->m_nRefCount.load() > 1 || m_pData->m_pPool != m_pPool)
    {
        // Shared: a fresh record of the same capacities, without copying bytes to drop them.
        TFilePathData* data =
            NewData(m_pPool, m_pData->m_nTextCapacity, m_pData->m_nOffsetsCapacity);
        Release();
        m_pData = data;
        return;
    }
    m_pData->m_nTextLength = 0;
    m_pData->m_nItemCount = 0;
}

void CFilePath::AllocateBuffer(unsigned long n)
{
    Empty();
    CopyBeforeWrite();
    EnsureText(n, false);
}

void CFilePath::AssignFromBuffer(const void* buffer, unsigned long n)
{
    const auto* bytes = static_cast<const char*>(buffer);
    if (bytes == nullptr)
        n = 0;
    // Empty items and bytes after the last zero byte are dropped, so that every stored item
    // is its bytes plus exactly one zero byte and item lengths stay right.
    // Items first, so that the buffers are made once in their final size.
    uint64_t items = 0;
    for (unsigned long i = 0; i < n; ++i)
        if (bytes[i] == '\0' && i > 0 && bytes[i - 1] != '\0')
            ++items;
    // The bytes may be this path's own stored form: a shared record stays alive through its
    // other holder, and one this path owns is rewritten front to back over itself.
    MakeWritable(n, items, false);
    TFilePathData* data = m_pData;
    unsigned long start = 0;
    for (unsigned long i = 0; i < n; ++i)
    {
        if (bytes[i] != '\0')
            continue;
        if (i > start)
        {
            const uint64_t len = i - start + 1;
            std::memmove(data->m_pText + data->m_nTextLength, bytes + start, len);
            data->m_pOffsets[data->m_nItemCount++] = data->m_nTextLength;
            data->m_nTextLength += len;
        }
        start = i + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Parsing and adding

bool CFilePath::Parse(const wchar_t* text, int length, bool normalise)
{
    wxString normalised;
    if (normalise && text != nullptr && length != 0 && text[0] != L'\0')
    {
        const wxString input = length < 0
                                   ? wxString(text)
                                   : wxString(text, wcsnlen(text, static_cast<size_t>(length)));
        wxFileName name(input, wxPATH_NATIVE);
        if (!name.IsAbsolute())
            name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE);
        if (name.GetDirCount() == 0 && name.GetName().empty() && name.GetExt().empty() &&
            !name.IsAbsolute())
            return false;
        // Everything the toolkit's "all" normalisation meant, spelt out.
        if (!name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE |
                            wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT))
            return false;
        normalised = name.GetFullPath();
        text = normalised.wc_str();
        length = static_cast<int>(normalised.length());
    }

    size_t n = 0;
    if (text != nullptr)
        n = length < 0 ? std::wcslen(text) : wcsnlen(text, static_cast<size_t>(length));

    // First pass: item boundaries, lengths and encodability, so that a failure changes nothing.
    // Items of ASCII characters (nearly every path) are their own UTF-8 form.
    size_t bytes = 0;
    size_t items = 0;
    uint32_t high = 0; // the characters of the items so far, or-ed: below 0x80 while ASCII
    {
        size_t start = 0;
        bool pendingRoot = false;
        bool stored = false;
        for (size_t i = 0; i <= n; ++i)
        {
            const bool end = i == n;
            if (!end && !IsSeparator(text[i]))
            {
                high |= static_cast<uint32_t>(text[i]);
                pendingRoot = false;
                continue;
            }
            if (i == start)
            {
                if (end)
                    break;
                if (pendingRoot)
                {
                    bytes += 2;
                    ++items;
                    stored = true;
                    pendingRoot = false;
                }
                else if (!stored)
                    pendingRoot = true;
                start = i + 1;
                continue;
            }
            if (i - start > kMaxItemChars)
                return false;
            bytes += (high < 0x80 ? i - start : EncodedLength(text + start, i - start)) + 1;
            ++items;
            stored = true;
            start = i + 1;
        }
    }

    // Second pass: store.
    const bool ascii = high < 0x80;
    const uint64_t textNeeded =
        4 * static_cast<uint64_t>(n) + 1 > bytes ? 4 * static_cast<uint64_t>(n) + 1 : bytes;
    if (m_pData == &TFilePathData::s_tEmptyData)
        // A path that holds nothing yet gets its buffers in their final size at once.
        m_pData = NewData(m_pPool, Grown(16, textNeeded), Grown(8, items));
    else
        MakeWritable(textNeeded, items, false);
    TFilePathData* data = m_pData;
    data->m_nTextLength = 0;
    data->m_nItemCount = 0;
    size_t start = 0;
    bool pendingRoot = false;
    for (size_t i = 0; i <= n; ++i)
    {
        const bool end = i == n;
        if (!end && !IsSeparator(text[i]))
        {
            pendingRoot = false;
            continue;
        }
        if (i == start)
        {
            if (end)
                break;
            if (pendingRoot)
            {
                data->m_pOffsets[data->m_nItemCount++] = data->m_nTextLength;
                data->m_pText[data->m_nTextLength++] = static_cast<char>(text[i]);
                data->m_pText[data->m_nTextLength++] = '\0';
                pendingRoot = false;
            }
            else if (data->m_nItemCount == 0)
                pendingRoot = true;
            start = i + 1;
            continue;
        }
        data->m_pOffsets[data->m_nItemCount++] = data->m_nTextLength;
        char* p = data->m_pText + data->m_nTextLength;
        if (ascii)
            for (size_t k = start; k < i; ++k)
                *p++ = static_cast<char>(text[k]);
        else
            p = Encode(p, text + start, i - start);
        *p++ = '\0';
        data->m_nTextLength = static_cast<uint64_t>(p - data->m_pText);
        start = i + 1;
    }
    return true;
}

void CFilePath::AddItem(const wchar_t* text)
{
    const size_t n = text != nullptr ? std::wcslen(text) : 0;
    const size_t bytes = EncodedLength(text, n);
    MakeWritable(m_pData->m_nTextLength + bytes + 1, m_pData->m_nItemCount + 1, true);
    TFilePathData* data = m_pData;
    data->m_pOffsets[data->m_nItemCount++] = data->m_nTextLength;
    char* p = Encode(data->m_pText + data->m_nTextLength, text, n);
    *p++ = '\0';
    data->m_nTextLength = static_cast<uint64_t>(p - data->m_pText);
}

void CFilePath::Append(const CFilePath& other)
{
    const CFilePath source(other); // other may be this path
    for (unsigned long i = 0; i < source.GetItemCount(); ++i)
        AppendUtf8(source.ItemBytes(i), source.ItemStored(i) - 1);
}

void CFilePath::Prepend(const CFilePath& other)
{
    if (other.GetItemCount() == 0)
        return;
    CFilePath result(m_pPool);
    result.SetFromItems(other, 0, other.GetItemCount());
    result.Append(*this);
    CFilePathMemPool* pool = m_pPool;
    *this = result;
    m_pPool = pool;
}

void CFilePath::ReplaceItem(unsigned long index, const wchar_t* text)
{
    if (index >= GetItemCount())
        return;
    CFilePath result(m_pPool);
    result.SetFromItems(*this, 0, index);
    result.AddItem(text);
    for (unsigned long i = index + 1; i < GetItemCount(); ++i)
        result.AppendUtf8(ItemBytes(i), ItemStored(i) - 1);
    CFilePathMemPool* pool = m_pPool;
    *this = result;
    m_pPool = pool;
}

void CFilePath::SetItemText(unsigned long index, const wchar_t* text)
{
    if (index >= GetItemCount())
        return;
    const size_t n = text != nullptr ? std::wcslen(text) : 0;
    char buffer[512];
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const int len = Utf8CharLength(static_cast<uint32_t>(text[i]));
        if (len == 0 || bytes + static_cast<size_t>(len) > sizeof(buffer))
            return;
        Utf8PutChar(reinterpret_cast<unsigned char*>(buffer) + bytes,
                    static_cast<uint32_t>(text[i]));
        bytes += static_cast<size_t>(len);
    }
    if (bytes + 1 != ItemStored(index))
        return;
    CopyBeforeWrite();
    std::memcpy(m_pData->m_pText + m_pData->m_pOffsets[index], buffer, bytes);
}

void CFilePath::RemoveLastItem()
{
    if (GetItemCount() == 0)
        return;
    CopyBeforeWrite();
    m_pData->m_nTextLength = m_pData->m_pOffsets[--m_pData->m_nItemCount];
}

void CFilePath::RemoveFirstItem()
{
    if (GetItemCount() == 0)
        return;
    SetFromItems(*this, 1, GetItemCount());
}

void CFilePath::RemoveUnion(const CFilePath& prefix)
{
    const unsigned long n =
        prefix.GetItemCount() < GetItemCount() ? prefix.GetItemCount() : GetItemCount();
    if (n == 0)
        return;
    SetFromItems(*this, n, GetItemCount());
}

bool CFilePath::IsSafeOutsideItemAnywhere(const char* bytes, size_t n, unsigned options)
{
    return IsSafeOutsideItem(bytes, n, true) &&
           !((options & UNDER_ROOT_NO_DATABASE_FOLDER) && IsDatabaseFolderItem(bytes, n));
}

bool CFilePath::AssignUnderRoot(const CFilePath& root, const CFilePath& outside, unsigned options)
{
    if (outside.GetItemCount() == 0)
        return false;
    for (unsigned long i = 0; i < outside.GetItemCount(); ++i)
    {
        const char* bytes = outside.ItemBytes(i);
        const size_t n = outside.ItemStored(i) - 1;
        if (!IsSafeOutsideItem(bytes, n, i == 0))
            return false;
        if ((options & UNDER_ROOT_NO_DATABASE_FOLDER) && IsDatabaseFolderItem(bytes, n))
            return false;
    }
    // Root's stored form, then outside's, in one record of the final size.
    const TFilePathData* top = root.m_pData;
    const TFilePathData* tail = outside.m_pData;
    CFilePath result(m_pPool);
    result.m_pData = NewData(m_pPool, Grown(16, top->m_nTextLength + tail->m_nTextLength),
                             Grown(8, top->m_nItemCount + tail->m_nItemCount));
    TFilePathData* data = result.m_pData;
    if (top->m_nTextLength > 0)
        std::memcpy(data->m_pText, top->m_pText, top->m_nTextLength);
    std::memcpy(data->m_pText + top->m_nTextLength, tail->m_pText, tail->m_nTextLength);
    for (uint64_t i = 0; i < top->m_nItemCount; ++i)
        data->m_pOffsets[i] = top->m_pOffsets[i];
    for (uint64_t i = 0; i < tail->m_nItemCount; ++i)
        data->m_pOffsets[top->m_nItemCount + i] = tail->m_pOffsets[i] + top->m_nTextLength;
    data->m_nTextLength = top->m_nTextLength + tail->m_nTextLength;
    data->m_nItemCount = top->m_nItemCount + tail->m_nItemCount;
    CFilePathMemPool* pool = m_pPool;
    *this = result;
    m_pPool = pool;
    return true;
}

bool CFilePath::IsPlacedUnder(const CFilePath& root) const
{
    if (GetItemCount() <= root.GetItemCount() || !IsSupersetOf(root, nullptr, false))
        return false;
    for (unsigned long i = root.GetItemCount(); i < GetItemCount(); ++i)
        if (!IsSafeOutsideItem(ItemBytes(i), ItemStored(i) - 1, i == root.GetItemCount()))
            return false;
    return true;
}

bool CFilePath::IsWriteSafeUnder(const CFilePath& root, bool followLast) const
{
    return IsWriteSafeUnder(root, followLast, nullptr);
}

bool CFilePath::IsWriteSafeUnder(const CFilePath& root, bool followLast,
                                 CCheckedFolders* folders) const
{
    if (!IsPlacedUnder(root))
        return false;
    std::string rootFs;
    std::string rootReal; // resolved at the first link met: most paths have none
    if (folders ? !folders->RootText(root, rootFs) : !RootFileSystemName(root, rootFs))
        return false;
    std::string current = rootFs == "/" ? std::string() : rootFs;
    if (folders)
        folders->SeenLastItem(std::string(), false, 0);
    for (unsigned long i = root.GetItemCount(); i < GetItemCount(); ++i)
    {
        current += '/';
        current.append(ItemBytes(i), ItemStored(i) - 1);
        // A real folder can't lead anywhere else; one that is known needs no second look.
        if (folders && folders->Knows(current))
            continue;
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0)
        {
            // Nothing exists from here on: new items can't be links. The root itself must
            // be there (an item found below it shows that it is).
            struct stat top;
            const bool safe =
                errno == ENOENT && (i > root.GetItemCount() || ::stat(rootFs.c_str(), &top) == 0);
            if (safe && folders)
            {
                for (unsigned long j = i + 1; j < GetItemCount(); ++j)
                {
                    current += '/';
                    current.append(ItemBytes(j), ItemStored(j) - 1);
                }
                folders->SeenLastItem(current, false, 0);
            }
            return safe;
        }
        if (folders && i + 1 == GetItemCount())
            folders->SeenLastItem(current, true, static_cast<unsigned int>(st.st_mode));
        if (S_ISDIR(st.st_mode))
        {
            if (folders)
                folders->Found(current);
        }
        else if (S_ISLNK(st.st_mode) && (followLast || i + 1 < GetItemCount()))
        {
            std::string real;
            if ((rootReal.empty() && !RealPath(rootFs, rootReal)) || !RealPath(current, real) ||
                !IsInsideReal(real, rootReal))
                return false;
        }
    }
    return true;
}

void CCheckedFolders::Forget(const std::string& native)
{
    for (std::unordered_set<std::string>* set : {&m_setFound, &m_setMade})
        for (auto it = set->begin(); it != set->end();)
        {
            const bool below = it->size() > native.size() &&
                               it->compare(0, native.size(), native) == 0 &&
                               (*it)[native.size()] == '/';
            if (below || *it == native)
                it = set->erase(it);
            else
                ++it;
        }
}

void CCheckedFolders::Clear()
{
    m_setFound.clear();
    m_setMade.clear();
}

bool CCheckedFolders::RootText(const CFilePath& root, std::string& native)
{
    const char* stored = static_cast<const char*>(root.GetBuffer());
    const size_t length = root.GetBufferLength();
    if (!m_strRootNative.empty() && m_strRootKey.size() == length &&
        (length == 0 || std::memcmp(m_strRootKey.data(), stored, length) == 0))
    {
        native = m_strRootNative;
        return true;
    }
    if (!RootFileSystemName(root, native))
        return false;
    m_strRootKey.assign(stored, length);
    m_strRootNative = native;
    return true;
}

bool CCheckedFolders::EnsureFolder(const CFilePath& folder, int mode)
{
    std::string native;
    try
    {
        if (folder.GetItemCount() == 0 || !ToFileSystemName(folder.GeneratePath(), native))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    // A real folder known there has every folder above it.
    if (Knows(native))
        return true;
    // Every prefix that ends an item, but the first item's own (taken to exist).
    size_t end = native.find('/', 1);
    while (end != std::string::npos)
    {
        const size_t next = native.find('/', end + 1);
        const std::string prefix = native.substr(0, next);
        end = next;
        if (Knows(prefix))
            continue;
        struct stat st;
        if (::lstat(prefix.c_str(), &st) == 0)
        {
            if (S_ISDIR(st.st_mode))
                Found(prefix);
            // Something there counts only when it is a folder or leads to one.
            else if (!S_ISLNK(st.st_mode) || ::stat(prefix.c_str(), &st) != 0 ||
                     !S_ISDIR(st.st_mode))
                return false;
        }
        else if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0)
            Made(prefix);
        else
            return false;
    }
    return true;
}

bool CFilePath::IsLinkTargetInside(const CFilePath& root, const std::string& target) const
{
    if (target.empty() || target[0] == '/' || GetItemCount() <= root.GetItemCount() ||
        !IsSupersetOf(root, nullptr, false))
        return false;
    // Items below root of the folder that holds the link.
    long depth = static_cast<long>(GetItemCount() - root.GetItemCount()) - 1;
    size_t start = 0;
    while (start <= target.size())
    {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const size_t n = end - start;
        if (n == 2 && target.compare(start, 2, "..") == 0)
        {
            if (--depth < 0)
                return false;
        }
        else if (n != 0 && !(n == 1 && target[start] == '.'))
            ++depth;
        start = end + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries and comparisons

const wchar_t* CFilePath::GetItemText(unsigned long index, unsigned long* length) const
{
    if (index >= GetItemCount())
    {
        if (length != nullptr)
            *length = 0;
        return kEmptyText;
    }
    const size_t n = ItemStored(index) - 1;
    m_strScratch.clear();
    DecodeAppend(m_strScratch, ItemBytes(index), n);
    if (length != nullptr)
        *length = m_strScratch.size();
    return m_strScratch.c_str();
}

const wchar_t* CFilePath::GetLastItemText() const
{
    if (GetItemCount() == 0)
        return kEmptyText;
    return GetItemText(GetItemCount() - 1);
}

unsigned long CFilePath::GetItemLength(unsigned long index) const
{
    return index < GetItemCount() ? ItemStored(index) - 1 : 0;
}

CString CFilePath::GetExtension() const
{
    if (GetItemCount() == 0)
        return CString();
    const unsigned long last = GetItemCount() - 1;
    const CString item = ToCString(DecodeItem(ItemBytes(last), ItemStored(last) - 1));
    return CString(item.AfterLast(L'.'));
}

bool CFilePath::IsEqualTo(const CFilePath& other, bool caseSensitive) const
{
    const TFilePathData* a = m_pData;
    const TFilePathData* b = other.m_pData;
    if (a->m_nItemCount != b->m_nItemCount)
        return false;
    if (a->m_nItemCount == 0)
        return true;
    if (a->m_nTextLength == b->m_nTextLength &&
        std::memcmp(a->m_pText, b->m_pText, a->m_nTextLength) == 0)
        return true; // zero bytes in the same places: the same items
    if (caseSensitive || !FileSystemIgnoresCase())
        return false;
    for (unsigned long i = 0; i < a->m_nItemCount; ++i)
    {
        const std::wstring x = DecodeItem(ItemBytes(i), ItemStored(i) - 1);
        const std::wstring y = DecodeItem(other.ItemBytes(i), other.ItemStored(i) - 1);
        if (wcscasecmp(x.c_str(), y.c_str()) != 0)
            return false;
    }
    return true;
}

bool CFilePath::IsSupersetOf(const CFilePath& folder, CFilePath* rest, bool ignoreCase) const
{
    const unsigned long n = folder.GetItemCount();
    bool ok = n <= GetItemCount();
    if (ok && n > 0)
    {
        const uint64_t end = n < GetItemCount() ? m_pData->m_pOffsets[n] : m_pData->m_nTextLength;
        ok = end == folder.m_pData->m_nTextLength &&
             std::memcmp(m_pData->m_pText, folder.m_pData->m_pText, end) == 0;
        if (!ok && ignoreCase && FileSystemIgnoresCase())
        {
            ok = true;
            for (unsigned long i = 0; ok && i < n; ++i)
            {
                const std::wstring x = DecodeItem(ItemBytes(i), ItemStored(i) - 1);
                const std::wstring y = DecodeItem(folder.ItemBytes(i), folder.ItemStored(i) - 1);
                ok = wcscasecmp(x.c_str(), y.c_str()) == 0;
            }
        }
    }
    if (rest != nullptr)
    {
        CFilePath remainder(rest->m_pPool);
        if (ok)
            remainder.SetFromItems(*this, n, GetItemCount());
        CFilePathMemPool* pool = rest->m_pPool;
        *rest = remainder;
        rest->m_pPool = pool;
    }
    return ok;
}

bool CFilePath::IsPathSame(const CFilePath& other) const
{
    const unsigned long n = GetItemCount();
    if (n != other.GetItemCount())
        return false;
    if (n <= 1)
        return true;
    const uint64_t end = m_pData->m_pOffsets[n - 1];
    return end == other.m_pData->m_pOffsets[n - 1] &&
           std::memcmp(m_pData->m_pText, other.m_pData->m_pText, end) == 0;
}

bool CFilePath::CorrectCaseFrom(const CFilePath& other)
{
    if (!FileSystemIgnoresCase())
        return false; // names that differ in case are different names here
    bool met = false;
    const CFilePath source(other);
    for (unsigned long i = 0; i < GetItemCount() && i < source.GetItemCount(); ++i)
    {
        const std::wstring mine = DecodeItem(ItemBytes(i), ItemStored(i) - 1);
        const std::wstring theirs = DecodeItem(source.ItemBytes(i), source.ItemStored(i) - 1);
        if (mine != theirs && ToCString(mine).CompareNoCase(theirs.c_str()) == 0)
        {
            SetItemText(i, theirs.c_str());
            met = true;
        }
    }
    return met;
}

unsigned CFilePath::GetPatternPrecedence() const
{
    unsigned count = 0;
    for (unsigned long i = 0; i < GetItemCount(); ++i)
        if (ItemBytes(i)[0] != '*')
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Text generation

namespace
{

bool IsDriveItem(const std::wstring& item)
{
    return item.size() >= 2 && item[1] == L':';
}

bool IsMarkerItem(const std::wstring& item)
{
    return !item.empty() && IsSeparator(item[0]);
}

// Characters of staging storage a thread keeps between two generated paths.
constexpr size_t kMaxKeptStaging = 4096;

} // namespace

void CFilePath::AppendItemsTo(CString& text, wchar_t separator, unsigned long from, bool first,
                              bool absolute) const
{
    // The text is put together in this thread's staging buffer, which keeps its storage from
    // one path to the next, and then added to text in one step: text is left as it was when
    // an item does not decode.
    thread_local std::wstring out;
    out.clear();
    out.reserve(GetPathStringLen());
    for (unsigned long i = from; i < GetItemCount(); ++i)
    {
        if (first && i == from)
        {
            const std::wstring item = DecodeItem(ItemBytes(i), ItemStored(i) - 1);
            if (absolute && !IsDriveItem(item) && !IsMarkerItem(item))
                out.push_back(separator);
            out += item;
            continue;
        }
        out.push_back(separator);
        DecodeAppend(out, ItemBytes(i), ItemStored(i) - 1);
    }
    text.append(out.data(), out.size());
    if (out.capacity() > kMaxKeptStaging)
        std::wstring().swap(out);
}

CString CFilePath::GeneratePath() const
{
    CString text;
    AppendItemsTo(text, L'/', 0, false, false);
    return text;
}

void CFilePath::GeneratePath(CString& text) const
{
    text.clear();
    AppendItemsTo(text, L'/', 0, false, false);
}

CString CFilePath::GeneratePath(wchar_t separator, bool absolute) const
{
    CString text;
    AppendItemsTo(text, separator, 0, true, absolute);
    return text;
}

CString CFilePath::GeneratePath(const CFilePath& base, unsigned long index) const
{
    CString text;
    GeneratePath(base, text, index);
    return text;
}

void CFilePath::GeneratePath(const CFilePath& base, CString& text, unsigned long index) const
{
    CString result;
    result.reserve(base.GetPathStringLen() + GetPathStringLen());
    base.AppendItemsTo(result, L'/', 0, false, false);
    AppendItemsTo(result, L'/', index, false, false);
    text.swap(result);
}

CString CFilePath::GeneratePath(const CFilePath& base, wchar_t separator, bool absolute) const
{
    CString text;
    base.AppendItemsTo(text, separator, 0, true, absolute);
    AppendItemsTo(text, separator, 0, false, false);
    return text;
}

CString CFilePath::GenerateFolderPath(bool create, bool trailingSeparator) const
{
    return GenerateFolderPath(CFilePath(), create, trailingSeparator);
}

CString CFilePath::GenerateFolderPath(const CFilePath& base, bool create,
                                      bool trailingSeparator) const
{
    CString text;
    base.AppendItemsTo(text, L'/', 0, false, false);
    if (GetItemCount() >= 2)
    {
        CFilePath folder(*this);
        folder.RemoveLastItem();
        folder.AppendItemsTo(text, L'/', 0, false, false);
    }
    if (create && !EnsureDirectoryExists(text.wc_str(), true, 0777))
        VCM::ReportError(L"Failed to create directory '%s'", text.wc_str());
    if (trailingSeparator)
        text += L'/';
    return text;
}

CString CFilePath::Join(const CString& folder, const CString& item)
{
    CString text(folder);
    if (text.empty() || text[text.length() - 1] != L'/')
        text += L'/';
    text += item;
    return text;
}

void CFilePath::GenerateTempPath(CString& text, const wchar_t* prefix) const
{
    GenerateTempPath(CFilePath(), text, prefix);
}

void CFilePath::GenerateTempPath(const CFilePath& base, CString& text, const wchar_t* prefix) const
{
    CString head;
    base.AppendItemsTo(head, L'/', 0, false, false);
    if (GetItemCount() == 0)
    {
        text = head;
        return;
    }
    CFilePath folder(*this);
    folder.RemoveLastItem();
    folder.AppendItemsTo(head, L'/', 0, false, false);
    head += L'/';
    if (prefix != nullptr)
        head += prefix;
    const CString last =
        ToCString(DecodeItem(ItemBytes(GetItemCount() - 1), ItemStored(GetItemCount() - 1) - 1));
    // Candidates run from "0" through the rest of the Basic Multilingual Plane below the
    // surrogates. The name is handed out only once a new empty file holds it, so nothing
    // planted there (a file, or a link leading elsewhere) is ever written through; the empty
    // text reports that no candidate could be created.
    CString name;
    if (ReserveExclusiveFile(
            [&](unsigned long attempt)
            {
                if (attempt >= 0xD800u - L'0')
                    return CString();
                CString candidate(head);
                candidate += static_cast<wchar_t>(L'0' + attempt);
                candidate += last;
                return candidate;
            },
            name))
        text = name;
    else
        text = CString();
}

// ---------------------------------------------------------------------------------------------
// Wildcard preparation

CFilePath CFilePath::InitPatternForMatchWild(bool caseSensitive) const
{
    CFilePath pattern;
    for (unsigned long i = 0; i < GetItemCount(); ++i)
    {
        CString item = ToCString(DecodeItem(ItemBytes(i), ItemStored(i) - 1));
        if (!caseSensitive)
            item.MakeUpper();
        const size_t p = item.find(L"**");
        if (p == wxString::npos)
        {
            pattern.Add(item);
            continue;
        }
        if (p > 0)
            pattern.Add(CString(item.substr(0, p) + L"*"));
        pattern.AddItem(L"**");
        if (p + 2 < item.length())
            pattern.Add(CString(L"*" + item.substr(p + 2)));
        else if (i + 1 == GetItemCount())
            pattern.AddItem(L"*");
    }
    return pattern;
}

CFilePath CFilePath::InitFileForMatchWild(bool caseSensitive) const
{
    if (caseSensitive)
        return CFilePath(*this);
    CFilePath file;
    for (unsigned long i = 0; i < GetItemCount(); ++i)
    {
        CString item = ToCString(DecodeItem(ItemBytes(i), ItemStored(i) - 1));
        item.MakeUpper();
        file.Add(item);
    }
    return file;
}

CFilePath CFilePath::ReplaceForbiddenChars(wchar_t ch) const
{
    const wxString forbidden = wxFileName::GetForbiddenChars();
    CFilePath result;
    for (unsigned long i = 0; i < GetItemCount(); ++i)
    {
        std::wstring item = DecodeItem(ItemBytes(i), ItemStored(i) - 1);
        for (wchar_t& c : item)
            if (forbidden.find(c) != wxString::npos)
                c = ch;
        result.AddItem(item.c_str());
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Symbolic links

bool CFilePath::ResolveSymLinks()
{
    bool changed = false;
    for (int pass = 0; pass < kMaxLinkResolutions; ++pass)
    {
        bool resolved = false;
        CString text(L"/");
        for (unsigned long i = 0; i < GetItemCount(); ++i)
        {
            const CString item = ToCString(DecodeItem(ItemBytes(i), ItemStored(i) - 1));
            text += item;
            std::string fs;
            struct stat st;
            if (ToFileSystemName(text, fs) && ::lstat(fs.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            {
                char target[PATH_MAX];
                const ssize_t got = ::readlink(fs.c_str(), target, sizeof(target));
                CString link;
                if (got > 0 && static_cast<size_t>(got) < sizeof(target))
                    link = CString(wxString(target, *wxConvFileName, static_cast<size_t>(got)));
                if (!link.empty())
                {
                    // A target starting with "/" is absolute, the root "/" itself included.
                    if (link[0] == L'/')
                        text = link;
                    else
                    {
                        text.erase(text.length() - item.length());
                        text += link;
                    }
                    resolved = true;
                }
            }
            if (text.empty() || text.Last() != L'/')
                text += L'/';
        }
        if (resolved)
        {
            if (!Parse(text.wc_str(), -1, false))
                return changed;
            changed = true;
        }
        bool dots = false;
        for (unsigned long i = 0; i < GetItemCount() && !dots; ++i)
        {
            const char* b = ItemBytes(i);
            const uint64_t n = ItemStored(i) - 1;
            dots = (n == 1 && b[0] == '.') || (n == 2 && b[0] == '.' && b[1] == '.');
        }
        if (dots)
        {
            CFilePath clean(m_pPool);
            for (unsigned long i = 0; i < GetItemCount(); ++i)
            {
                const char* b = ItemBytes(i);
                const uint64_t n = ItemStored(i) - 1;
                if (n == 1 && b[0] == '.')
                    continue;
                if (n == 2 && b[0] == '.' && b[1] == '.')
                    clean.RemoveLastItem();
                else
                    clean.AppendUtf8(b, n);
            }
            CFilePathMemPool* pool = m_pPool;
            *this = clean;
            m_pPool = pool;
            changed = true;
            continue;
        }
        if (!resolved)
            return changed;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Holders

CFormattedFilePath::CFormattedFilePath(const CFilePath& path) : m_strText(path.GeneratePath()) {}

CFormattedFilePath::CFormattedFilePath(const CFilePath& base, const CFilePath& path)
    : m_strText(path.GeneratePath(base, 0UL))
{
}

CFileEditTempPath::CFileEditTempPath(const CString& file)
{
    Build(file);
}

CFileEditTempPath::CFileEditTempPath(const CFilePath& path)
{
    Build(path.GeneratePath());
}

CFileEditTempPath::CFileEditTempPath(const CFilePath& base, const CFilePath& path)
{
    Build(path.GeneratePath(base, 0UL));
}

size_t FittingNameChars(const CString& name, size_t suffix)
{
    constexpr size_t kMaxItemBytes = 255;
    const size_t chars = name.length();
    size_t keep = 0;
    size_t bytes = 0;
    while (keep < chars && keep + suffix < CFilePath::kMaxItemChars)
    {
        const auto c = static_cast<uint32_t>(static_cast<wchar_t>(name[keep]));
        const size_t next = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + next + suffix > kMaxItemBytes)
            break;
        bytes += next;
        ++keep;
    }
    return keep;
}

bool IsTemporaryName(const CString& name)
{
    const size_t slash = name.rfind(L'/');
    const size_t start = slash == CString::npos ? 0 : slash + 1;
    const size_t mark = name.find(kTemporaryMark, start);
    if (mark == CString::npos || mark == start)
        return false;
    // The number, then for a link made beside a temporary "l" and its own number; a user's
    // "plan.tnx~draft" is no temporary of ours.
    size_t at = mark + kTemporaryMarkChars;
    const auto digits = [&]
    {
        const size_t first = at;
        while (at < name.length() && name[at] >= L'0' && name[at] <= L'9')
            ++at;
        return at > first;
    };
    if (!digits())
        return false;
    if (at < name.length() && name[at] == L'l')
    {
        ++at;
        if (!digits())
            return false;
    }
    return at == name.length();
}

void CFileEditTempPath::Build(const CString& file)
{
    // A name too long to take the mark and any number within an item's characters and the 255
    // bytes of a file-system name is cut first: every file that can be named gets a
    // temporary beside it.
    const size_t slash = file.rfind(L'/');
    const size_t start = slash == CString::npos ? 0 : slash + 1;
    const size_t chars = file.length() - start;
    const size_t keep = FittingNameChars(CString(file.substr(start)), kSuffix);
    const CString stem = keep < chars ? CString(file.substr(0, start + keep)) : file;
    // The name is handed out only once a new empty file holds it (see GenerateTempPath).
    CString name;
    if (ReserveExclusiveFile(
            [&](unsigned long attempt)
            {
                if (attempt >= static_cast<unsigned long>(INT_MAX) - 1)
                    return CString();
                CString candidate;
                candidate.Format(L"%s%s%d", stem, kTemporaryMark, static_cast<int>(attempt + 1));
                return candidate;
            },
            name))
        m_strText = name;
}

CString CreateExclusiveLink(const CString& stem, const std::string& target)
{
    std::string base;
    if (target.empty() || !ToFileSystemName(stem, base))
        return CString();
    for (unsigned long attempt = 0; attempt < 1000; ++attempt)
    {
        const std::string candidate = base + std::to_string(attempt);
        if (::symlink(target.c_str(), candidate.c_str()) == 0)
            return CString(candidate.c_str(), wxConvUTF8);
        if (errno != EEXIST)
            break;
    }
    return CString();
}

} // namespace TARNIX::VCM
