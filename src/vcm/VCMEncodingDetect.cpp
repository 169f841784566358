#include "vcm/VCMEncodingDetect.h"

#include "vcm/VCMFileUtils.h"

#include <wx/intl.h>
#include <wx/string.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace TARNIX::VCM
{

using VFH::TEncoding;

const unsigned char g_abyUTF8_BOM[3] = {0xEF, 0xBB, 0xBF};
const unsigned char g_abyUTF16_BOM_LE[2] = {0xFF, 0xFE};
const unsigned char g_abyUTF16_BOM_BE[2] = {0xFE, 0xFF};
const unsigned char g_abyUTF32_BOM_LE[4] = {0xFF, 0xFE, 0x00, 0x00};
const unsigned char g_abyUTF32_BOM_BE[4] = {0x00, 0x00, 0xFE, 0xFF};

namespace
{

// Size of the block a file is read in; the marks are looked for in the first one.
constexpr size_t kBlockSize = 512;
// Without a full scan, no more than this many bytes of a file are examined.
constexpr uint64_t kQuickScanLimit = 16384;

// Lengths of the sequences opened by each sequence type (index = m_nSequenceType).
constexpr uint8_t kSequenceLength[4] = {0, 2, 3, 4};

bool StartsWith(const unsigned char* bytes, size_t length, const unsigned char* mark,
                size_t markLength)
{
    return length >= markLength && memcmp(bytes, mark, markLength) == 0;
}

// The encoding named by a byte-order mark at the start of the data, or ENC_UNKNOWN.
TEncoding FindByteOrderMark(const unsigned char* bytes, size_t length)
{
    if (StartsWith(bytes, length, g_abyUTF8_BOM, sizeof(g_abyUTF8_BOM)))
        return VFH::ENC_UTF8;
    if (StartsWith(bytes, length, g_abyUTF32_BOM_LE, sizeof(g_abyUTF32_BOM_LE)))
        return VFH::ENC_UTF32;
    if (StartsWith(bytes, length, g_abyUTF16_BOM_LE, sizeof(g_abyUTF16_BOM_LE)))
        return VFH::ENC_UTF16;
    if (StartsWith(bytes, length, g_abyUTF16_BOM_BE, sizeof(g_abyUTF16_BOM_BE)))
        return VFH::ENC_UTF16_BE;
    if (StartsWith(bytes, length, g_abyUTF32_BOM_BE, sizeof(g_abyUTF32_BOM_BE)))
        return VFH::ENC_UTF32_BE;
    return VFH::ENC_UNKNOWN;
}

bool IsNonText(unsigned char byte)
{
    if (byte >= 0x80)
        return true;
    if (byte >= 0x20)
        return false;
    return byte != 0x09 && byte != 0x0A && byte != 0x0C && byte != 0x0D;
}

// Non-text share in percent; 0 for no data.
uint64_t NonTextPercent(const TUTF8EncodingState& state)
{
    if (state.m_nTotalBytes == 0)
        return 0;
    return state.m_nNonTextBytes * 100 / state.m_nTotalBytes;
}

} // namespace

TEncoding GetSystemEncoding()
{
    // Concurrent first calls all compute the same value, so the first store is the only one.
    static std::atomic<unsigned int> s_nCached{VFH::ENC_UNKNOWN};
    unsigned int cached = s_nCached.load(std::memory_order_relaxed);
    if (cached != VFH::ENC_UNKNOWN)
        return static_cast<TEncoding>(cached);
    TEncoding result = VFH::ENC_SYSTEM;
    switch (wxLocale::GetSystemEncoding())
    {
    case wxFONTENCODING_UTF8:
        result = VFH::ENC_UTF8;
        break;
    case wxFONTENCODING_UTF16LE:
        result = VFH::ENC_UTF16;
        break;
    case wxFONTENCODING_UTF32LE:
        result = VFH::ENC_UTF32;
        break;
    default:
        break;
    }
    s_nCached.store(result, std::memory_order_relaxed);
    return result;
}

void TUTF8EncodingState::SetEndOfFile()
{
    if (m_nSequenceType != 0)
        m_bValidUTF8 = false;
}

bool TUTF8EncodingState::IsValidAscii(unsigned int threshold) const
{
    if (m_bStop || (m_bValidUTF8 && m_bMultiByte) || m_bBinary)
        return false;
    if (m_nTotalBytes == 0)
        return true;
    return NonTextPercent(*this) <= threshold;
}

void IsValidUTF8(const unsigned char* bytes, size_t length, TUTF8EncodingState& state)
{
    if (!state.m_bStop)
    {
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char byte = bytes[i];
            if (byte == 0)
            {
                state.m_bStop = true;
                state.m_bBinary = true;
                state.m_bValidUTF8 = false;
                break;
            }
            if (IsNonText(byte))
                ++state.m_nNonTextBytes;
            if (!state.m_bValidUTF8)
                continue;
            if (state.m_nSequenceType == 0)
            {
                if (byte < 0x80)
                    continue;
                if (byte >= 0xC0 && byte <= 0xDF)
                    state.m_nSequenceType = 1;
                else if (byte >= 0xE0 && byte <= 0xEF)
                    state.m_nSequenceType = 2;
                else if (byte >= 0xF0 && byte <= 0xF4)
                    state.m_nSequenceType = 3; // a character above U+FFFF
                else
                {
                    // A stray continuation byte, or a lead that no Unicode character has.
                    state.m_bValidUTF8 = false;
                    continue;
                }
                state.m_nSequenceBytes = 1;
                continue;
            }
            if ((byte & 0xC0) != 0x80)
                state.m_bValidUTF8 = false;
            if (++state.m_nSequenceBytes == kSequenceLength[state.m_nSequenceType])
            {
                state.m_bMultiByte = true;
                state.m_nSequenceType = 0;
                state.m_nSequenceBytes = 0;
            }
        }
    }
    state.m_nTotalBytes += length;
}

TEncoding ChooseEncoding(const TUTF8EncodingState& state, unsigned int threshold,
                         TEncoding preferred, TEncoding systemEncoding)
{
    const bool valid = state.m_bValidUTF8;
    const bool multiByte = state.m_bMultiByte;
    const bool nul = state.m_bBinary;
    const bool overThreshold = NonTextPercent(state) > threshold;
    if (preferred == VFH::ENC_UTF8 || systemEncoding != VFH::ENC_SYSTEM)
    {
        if (valid)
            return VFH::ENC_UTF8;
        if (nul || overThreshold)
            return VFH::ENC_BINARY;
        return VFH::ENC_SYSTEM;
    }
    if (preferred == VFH::ENC_ISO8859)
    {
        if (valid && multiByte)
            return VFH::ENC_UTF8;
        if (nul)
            return VFH::ENC_BINARY;
        return VFH::ENC_ISO8859;
    }
    if (nul || (valid && multiByte) || overThreshold)
        return valid ? VFH::ENC_UTF8 : VFH::ENC_BINARY;
    return VFH::ENC_SYSTEM;
}

TEncoding GetBufferEncodingType(const unsigned char* bytes, size_t length, unsigned int threshold,
                                TEncoding preferred, bool* hasMark)
{
    if (preferred == VFH::ENC_BINARY)
        return VFH::ENC_BINARY;
    if (hasMark != nullptr)
        *hasMark = false;
    if (bytes == nullptr)
        length = 0;
    const TEncoding marked = FindByteOrderMark(bytes, length);
    if (marked != VFH::ENC_UNKNOWN)
    {
        if (hasMark != nullptr)
            *hasMark = true;
        return marked;
    }
    TUTF8EncodingState state;
    IsValidUTF8(bytes, length, state);
    return ChooseEncoding(state, threshold, preferred, GetSystemEncoding());
}

namespace
{

// The scan of a file's content behind both entry points: read(block, size) fills the block as
// far as the content goes and returns the bytes it gave, or -1 for a read that failed.
template <typename TRead>
TEncoding ScanContent(TRead&& read, bool fullScan, unsigned int threshold, TEncoding preferred,
                      bool* hasMark, bool* ascii)
{
    if (ascii != nullptr)
        *ascii = false;
    unsigned char block[kBlockSize];
    long long got = read(block, sizeof(block));
    if (got < 0)
        return VFH::ENC_UNKNOWN;
    const TEncoding marked = FindByteOrderMark(block, static_cast<size_t>(got));
    if (marked != VFH::ENC_UNKNOWN)
    {
        if (hasMark != nullptr)
            *hasMark = true;
        return marked;
    }
    TUTF8EncodingState state;
    IsValidUTF8(block, static_cast<size_t>(got), state);
    while (got == static_cast<long long>(sizeof(block)) && !state.m_bStop &&
           (fullScan || state.m_nTotalBytes < kQuickScanLimit))
    {
        got = read(block, sizeof(block));
        // A file that cannot be read to the end has no reliable answer.
        if (got < 0)
            return VFH::ENC_UNKNOWN;
        IsValidUTF8(block, static_cast<size_t>(got), state);
    }
    if (fullScan)
        state.SetEndOfFile();
    if (ascii != nullptr)
        *ascii = state.m_bValidUTF8 && !state.m_bMultiByte && !state.m_bBinary &&
                 state.m_nSequenceType == 0;
    return ChooseEncoding(state, threshold, preferred, GetSystemEncoding());
}

} // namespace

TEncoding GetFileEncodingType(const wchar_t* path, bool fullScan, unsigned int threshold,
                              TEncoding preferred, bool* hasMark, bool* ascii)
{
    if (ascii != nullptr)
        *ascii = false;
    if (preferred == VFH::ENC_BINARY)
        return VFH::ENC_BINARY;
    if (hasMark != nullptr)
        *hasMark = false;
    if (path == nullptr || *path == L'\0')
        return VFH::ENC_UNKNOWN;
    std::string name;
    if (!ToFileSystemName(path, name))
        return VFH::ENC_UNKNOWN;
    FILE* file = fopen(name.c_str(), "rb");
    if (file == nullptr)
        return VFH::ENC_UNKNOWN;
    const TEncoding result = ScanContent(
        [file](unsigned char* block, size_t size) -> long long
        {
            const size_t got = fread(block, 1, size, file);
            return ferror(file) ? -1 : static_cast<long long>(got);
        },
        fullScan, threshold, preferred, hasMark, ascii);
    fclose(file);
    return result;
}

TEncoding GetDescriptorEncodingType(int handle, bool fullScan, unsigned int threshold,
                                    TEncoding preferred, bool* hasMark, bool* ascii)
{
    if (ascii != nullptr)
        *ascii = false;
    if (preferred == VFH::ENC_BINARY)
        return VFH::ENC_BINARY;
    if (hasMark != nullptr)
        *hasMark = false;
    if (handle < 0)
        return VFH::ENC_UNKNOWN;
    // Read in larger pieces than the scan takes them, with fewer calls than blocks.
    unsigned char stage[16384];
    size_t staged = 0;
    size_t taken = 0;
    bool ended = false;
    off_t offset = 0;
    return ScanContent(
        [&](unsigned char* block, size_t size) -> long long
        {
            // As fread does: the block is filled unless the content ends first.
            size_t got = 0;
            while (got < size)
            {
                if (taken == staged)
                {
                    if (ended)
                        break;
                    const ssize_t n = ::pread(handle, stage, sizeof(stage), offset);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        return -1;
                    if (n == 0)
                    {
                        ended = true;
                        break;
                    }
                    offset += n;
                    staged = static_cast<size_t>(n);
                    taken = 0;
                    // A descriptor read at an offset is a file's: a read that gives fewer
                    // bytes than asked met its end, and asking again would only say so.
                    ended = staged < sizeof(stage);
                }
                const size_t n = std::min(size - got, staged - taken);
                std::memcpy(block + got, stage + taken, n);
                got += n;
                taken += n;
            }
            return static_cast<long long>(got);
        },
        fullScan, threshold, preferred, hasMark, ascii);
}

} // namespace TARNIX::VCM
