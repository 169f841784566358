// Alphabets, checksums, status texts and the growable output buffer of the delta codec.
#include "zdelta/ZDeltaInternal.h"

#include "vcm/VCMChecksum.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TARNIX::ZDELTA
{

// Turns match lengths and offsets into code numbers by table lookup, and gives the codec its
// allocation hooks and byte buffer. The base and extra-bit arrays are the single source: the
// lookup tables are expanded from them on first use, so an edit to a base must keep the ranges
// contiguous. Codec memory goes through Allocate and Release, which call the hooks that
// InstallAllocators must have filled in first. The zd_membuf functions stand apart from those
// hooks, use the C heap directly and share one rule: capacity 0 means there is nothing to free.
const uint16_t kLenBase[kLenCodesPerKind] = {
    0,  1,  2,  3,  4,   5,   6,   7,   8,   10,  12,  14,  16,  20,   24,   28,   32,   40,  48,
    56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4095};
// Code n starts at kLenBase[n] and spans 2^kLenExtra[n] values: code 28 has base 256 and 7 extra
// bits, so it covers 256..383.
const uint8_t kLenExtra[kLenCodesPerKind] = {0, 0, 0, 0, 0, 0, 0, 0, 1,  1,  1, 1, 2,
                                             2, 2, 2, 3, 3, 3, 3, 4, 4,  4,  4, 5, 5,
                                             5, 5, 7, 7, 8, 8, 9, 9, 10, 10, 0};
const uint16_t kOffBase[kOffCodes] = {
    0,   1,   2,   3,   4,   6,    8,    12,   16,   24,   32,   48,   64,    96,    128,
    192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576};
const uint8_t kOffExtra[kOffCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

const uint8_t kFixedLenLengths[kLenCodes] = {
    // target matches
    5, 5, 5, 5, 5, 5, 5, 6, 5, 5, 6, 6, 6, 6, 7, 9, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 9, 9, 9,
    // reference matches before the pointer
    6, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7, 9, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 9, 9, 9,
    // reference matches at or after the pointer
    5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7, 7, 7, 9, 9, 7, 7, 9, 9, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 9, 9, 9};

namespace
{
struct TFixedLit
{
    uint8_t m_lengths[kLitCodesRead]; // 9 bits for 0..254 and 287, 6 bits for 255..286
    TFixedLit()
    {
        // The 32 codes of 6 bits fill half the code space and the 256 codes of 9 bits the other
        // half, so the code is complete only with 287 counted in.
        for (unsigned n = 0; n < kLitCodesRead; ++n)
            m_lengths[n] = (n >= 255 && n <= 286) ? 6 : 9;
    }
};

// Offset code of offsets below 256, and of offset / 128 for the rest (entries 2..255).
struct TCodeTables
{
    uint8_t m_offSmall[256]; // offset code of offsets 0..255
    uint8_t m_offLarge[256]; // offset code of offset >> 7, for offsets 256..32767
    uint8_t m_lenSmall[256]; // length code of length values 0..255
    uint8_t m_lenLarge[64];  // length code of value >> 6, for values 256..4094
    TCodeTables()
    {
        for (unsigned code = 0; code < kOffCodes; ++code)
        {
            const unsigned last = kOffBase[code] + (1u << kOffExtra[code]);
            for (unsigned off = kOffBase[code]; off < last; ++off)
            {
                // From 256 up every code spans a multiple of 128 offsets, so one entry per 128 is
                // exact: offset 300 gives entry 2, which holds code 16 (256..383).
                if (off < 256)
                    m_offSmall[off] = static_cast<uint8_t>(code);
                else
                    m_offLarge[off >> 7] = static_cast<uint8_t>(code);
            }
        }
        for (unsigned code = 0; code < kLenCodesPerKind - 1; ++code)
        {
            const unsigned last = kLenBase[code] + (1u << kLenExtra[code]);
            // Code 35 would reach 3072 + 1023 = 4095, but that value has a code of its own, so the
            // fill stops at 4094.
            for (unsigned value = kLenBase[code]; value < last && value < 4095; ++value)
            {
                if (value < 256)
                    m_lenSmall[value] = static_cast<uint8_t>(code);
                else
                    m_lenLarge[value >> 6] = static_cast<uint8_t>(code);
            }
        }
    }
};

const TCodeTables& CodeTables()
{
    // Constructed once, on the first call, even when several threads arrive together.
    static const TCodeTables tables;
    return tables;
}

} // namespace

const uint8_t* FixedLitLengths()
{
    static const TFixedLit fixedLit;
    return fixedLit.m_lengths;
}

const uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};

// The offset must be below 32768, since 32767 >> 7 = 255 is the last entry of the large table.
unsigned OffsetCode(unsigned offset)
{
    const TCodeTables& t = CodeTables();
    return offset < 256 ? t.m_offSmall[offset] : t.m_offLarge[offset >> 7];
}

unsigned LengthCode(unsigned lengthValue)
{
    // Must come before the lookup: 4095 >> 6 = 63 would yield code 35.
    if (lengthValue == 4095)
        return kLenValue4095Code;
    const TCodeTables& t = CodeTables();
    return lengthValue < 256 ? t.m_lenSmall[lengthValue] : t.m_lenLarge[lengthValue >> 6];
}

int CheckVersion(const char* version, int recordSize)
{
    // Only the first character of the version has to agree; the record size catches a caller
    // compiled with a different stream layout.
    if (version == nullptr || version[0] != ZDLIB_VERSION[0] ||
        recordSize != static_cast<int>(sizeof(zd_codec_stream)))
        return ZD_VERSION_ERROR;
    return ZD_OK;
}

void InstallAllocators(zd_codec_stream* strm)
{
    // Each hook is defaulted separately, so a caller who supplies one must supply a matching
    // other.
    if (strm->alloc_fn == nullptr)
    {
        strm->alloc_fn = zd_zcalloc;
        strm->alloc_context = nullptr;
    }
    if (strm->free_fn == nullptr)
        strm->free_fn = zd_zcfree;
}

void* Allocate(zd_codec_stream* strm, size_t items, size_t size)
{
    // The hook takes unsigned arguments; without this test a count of 0x100000001 would be
    // narrowed to 1 and give a far too small block.
    if (items > 0xFFFFFFFFu || size > 0xFFFFFFFFu)
        return nullptr;
    return strm->alloc_fn(strm->alloc_context, static_cast<unsigned>(items),
                          static_cast<unsigned>(size));
}

void Release(zd_codec_stream* strm, void* address)
{
    // Lets FreeState release a state whose allocations succeeded only in part.
    if (address != nullptr)
        strm->free_fn(strm->alloc_context, address);
}

} // namespace TARNIX::ZDELTA

using namespace TARNIX::ZDELTA;

// Definitions of the functions declared with C linkage in ZDelta.h.

const char* zdlibVersion(void)
{
    return ZDLIB_VERSION;
}

// The texts are string literals, so strm->message can point at them and nobody frees them.
const char* zd_zError(int code)
{
    switch (code)
    {
    case ZD_OK:
        return "";
    case ZD_STREAM_END:
        return "stream end";
    case ZD_ERRNO:
        return "file error";
    case ZD_STREAM_ERROR:
        return "stream error";
    case ZD_DATA_ERROR:
        return "data error";
    case ZD_MEM_ERROR:
        return "insufficient memory";
    case ZD_BUF_ERROR:
        return "buffer error";
    case ZD_VERSION_ERROR:
        return "incompatible version";
    default:
        return "";
    }
}

uint32_t zd_adler32(uint32_t adler, const uint8_t* buf, uint64_t len)
{
    // 1 is the Adler-32 start value; the running value passed in is ignored here.
    if (buf == nullptr)
        return 1;
    return TARNIX::VCM::Adler32(adler, buf, static_cast<size_t>(len));
}

void* zd_zcalloc(void* /*context*/, unsigned items, unsigned size)
{
    return std::calloc(items, size);
}

void zd_zcfree(void* /*context*/, void* address)
{
    std::free(address);
}

// Returns the size obtained, or 0. The old pointers are overwritten without being freed, so pass a
// buffer that owns no block.
uint64_t zd_alloc(zd_membuf* buf, uint64_t size)
{
    if (size == 0)
    {
        buf->capacity = 0;
        return 0;
    }
    void* block = size <= SIZE_MAX ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (block == nullptr)
    {
        std::perror("zd_alloc: could not allocate");
        return 0;
    }
    buf->start = static_cast<uint8_t*>(block);
    buf->position = buf->start;
    buf->capacity = size;
    return size;
}

// Grows by extra bytes, not to a total, and returns extra, or 0 with the buffer unchanged. Even at
// capacity 0, start and position must be null or valid, because both are read.
uint64_t zd_realloc(zd_membuf* buf, uint64_t extra)
{
    if (extra == 0)
        return 0;
    // Taken as a distance before the realloc, since the block may move and position has to be
    // rebuilt from it.
    const uint64_t used =
        buf->position != nullptr ? static_cast<uint64_t>(buf->position - buf->start) : 0;
    const uint64_t newSize = buf->capacity + extra;
    // The first test catches wraparound of the 64-bit sum, the second a size that size_t cannot
    // hold.
    if (newSize < buf->capacity || newSize > SIZE_MAX)
    {
        std::perror("zd_realloc: could not realloc");
        return 0;
    }
    void* block = std::realloc(buf->start, static_cast<size_t>(newSize));
    if (block == nullptr)
    {
        std::perror("zd_realloc: could not realloc");
        return 0;
    }
    buf->start = static_cast<uint8_t*>(block);
    buf->position = buf->start + used;
    buf->capacity = newSize;
    return extra;
}

uint64_t zd_free(zd_membuf* buf)
{
    if (buf->capacity == 0)
        return 0;
    const uint64_t former = buf->capacity;
    std::free(buf->start);
    // With the fields reset, a second zd_free does nothing and zd_realloc can start afresh from
    // null.
    buf->start = nullptr;
    buf->position = nullptr;
    buf->capacity = 0;
    return former;
}

// Appends at position, growing on demand. A return of 0 means failure only if len was not 0. src
// must not point into the buffer, as growth may move it.
uint64_t zd_memcpy(zd_membuf* buf, const uint8_t* src, uint64_t len)
{
    const uint64_t used = static_cast<uint64_t>(buf->position - buf->start);
    const uint64_t room = buf->capacity - used;
    // With capacity 10, 8 bytes used and len 5, room is 2 and the buffer grows by 4 to 14, leaving
    // one spare byte after the copy.
    if (room < len && zd_realloc(buf, len - room + 1) == 0)
        return 0;
    if (len > 0)
        std::memcpy(buf->position, src, static_cast<size_t>(len));
    buf->position += len;
    return len;
}
