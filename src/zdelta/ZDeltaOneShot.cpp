// One-shot delta functions: every stored or received revision delta is made and expanded here.
//
// Sizing: the output buffer starts at an estimate from the inputs and doubles whenever it runs
// full. The target of zd_uncompress1 never grows beyond the largest target the delta can
// describe (a bit of input yields at most 2049 bytes: a 1-bit offset code and a 1-bit length
// code for 4098 bytes), nor beyond ZD_MAX_SIZE, nor beyond the caller's own bound.
#include "zdelta/ZDeltaInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TARNIX::ZDELTA
{
namespace
{

constexpr uint64_t kMaxExpansionPerByte = 8 * 2049;

void InitStream(zd_codec_stream& strm, const uint8_t* ref, uint64_t refSize)
{
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref;
    strm.ref_left = ref != nullptr ? refSize : 0;
    strm.ref_count = (ref != nullptr && refSize > 0) ? 1 : 0;
}

// A delta the one-shot readers accept begins with a header of method 5, a 32 KiB window and a
// valid check value, whatever the level class.
bool IsFramed(const uint8_t* delta, uint64_t size)
{
    return delta != nullptr && size >= 3 && delta[0] == 0x75 &&
           ((static_cast<unsigned>(delta[0]) << 8) + delta[1]) % 31 == 0;
}

// Grows buf to newCapacity bytes and points the stream's output at its free part.
bool Grow(zd_membuf& buf, zd_codec_stream& strm, uint64_t newCapacity)
{
    if (zd_realloc(&buf, newCapacity - buf.capacity) == 0)
        return false;
    buf.position = buf.start + strm.output_total;
    strm.output = buf.position;
    strm.output_left = static_cast<uint32_t>(buf.capacity - strm.output_total);
    return true;
}

} // namespace
} // namespace TARNIX::ZDELTA

using namespace TARNIX::ZDELTA;

// Definitions of the functions declared with C linkage in ZDelta.h.

int zd_compress1(const uint8_t* ref, uint64_t ref_size, const uint8_t* target, uint64_t target_size,
                 uint8_t** delta, uint64_t* delta_size)
{
    if (delta == nullptr || delta_size == nullptr || ref_size > ZD_MAX_SIZE ||
        target_size > ZD_MAX_SIZE || (target == nullptr && target_size != 0) ||
        (ref == nullptr && ref_size != 0))
        return ZD_STREAM_ERROR;
    if (*delta_size == 0)
        *delta_size = target_size / 4 + 64;
    uint64_t capacity = *delta_size < ZD_MAX_SIZE ? *delta_size : ZD_MAX_SIZE;
    zd_membuf buf = {nullptr, nullptr, 0};
    if (zd_alloc(&buf, capacity) == 0)
        return ZD_MEM_ERROR;

    static const uint8_t kEmpty = 0;
    zd_codec_stream strm;
    InitStream(strm, ref, ref_size);
    strm.input = target != nullptr ? target : &kEmpty;
    strm.input_left = static_cast<uint32_t>(target_size);
    strm.output = buf.start;
    strm.output_left = static_cast<uint32_t>(buf.capacity);
    int status = zd_deflateInit(&strm, ZD_DEFAULT_COMPRESSION);
    if (status != ZD_OK)
    {
        std::fprintf(stderr, "%s error: %d\n", "deflateInit", status);
        zd_free(&buf);
        return status;
    }
    for (;;)
    {
        status = zd_deflate(&strm, ZD_FINISH);
        if (status == ZD_OK)
        {
            // Output full: double the buffer, within what the 32-bit counters can address.
            uint64_t next = buf.capacity * 2;
            if (next > ZD_MAX_SIZE)
                next = ZD_MAX_SIZE;
            if (next > buf.capacity && Grow(buf, strm, next))
                continue;
            strm.output_left = 0;
            status = ZD_BUF_ERROR;
        }
        break;
    }
    if (status != ZD_STREAM_END)
    {
        std::fprintf(stderr, "%s error: %d\n", "deflateInit", status);
        zd_free(&buf);
        zd_deflateEnd(&strm);
        return status;
    }
    *delta = buf.start;
    *delta_size = strm.output_total;
    return zd_deflateEnd(&strm);
}

int zd_uncompress1_max(const uint8_t* ref, uint64_t ref_size, uint8_t** target,
                       uint64_t* target_size, const uint8_t* delta, uint64_t delta_size,
                       uint64_t max_target)
{
    if (target == nullptr || target_size == nullptr || ref_size > ZD_MAX_SIZE ||
        delta_size > ZD_MAX_SIZE || (ref == nullptr && ref_size != 0))
        return ZD_STREAM_ERROR;
    // Only framed deltas are read: without header and checksum nothing tells a corrupt delta
    // from a good one.
    if (!IsFramed(delta, delta_size))
    {
        std::fprintf(stderr, "%s\n", "incorrect header check");
        return ZD_DATA_ERROR;
    }
    uint64_t limit = delta_size * kMaxExpansionPerByte;
    if (limit > max_target)
        limit = max_target;
    if (limit > ZD_MAX_SIZE)
        limit = ZD_MAX_SIZE;

    if (*target_size == 0)
        *target_size = 2 * ref_size + 64;
    uint64_t capacity = *target_size;
    if (capacity > limit)
        capacity = limit;
    if (capacity == 0)
        capacity = 1; // room for the decoder to make progress; an empty target is still fine
    zd_membuf buf = {nullptr, nullptr, 0};
    if (zd_alloc(&buf, capacity) == 0)
        return ZD_MEM_ERROR;

    zd_codec_stream strm;
    InitStream(strm, ref, ref_size);
    strm.input = delta;
    strm.input_left = static_cast<uint32_t>(delta_size);
    strm.output = buf.start;
    strm.output_left = static_cast<uint32_t>(buf.capacity);
    int status = zd_inflateInit(&strm, 1);
    if (status != ZD_OK)
    {
        std::fprintf(stderr, "%s error: %d\n", "zd_InflateInit", status);
        zd_free(&buf);
        return status;
    }
    for (;;)
    {
        status = zd_inflate(&strm, ZD_SYNC_FLUSH);
        if (status == ZD_STREAM_END)
            break;
        if (status != ZD_OK && !(status == ZD_BUF_ERROR && strm.output_left == 0))
            break;
        if (strm.output_left != 0)
        {
            // Room left but no progress possible: the delta ends too early.
            status = ZD_BUF_ERROR;
            break;
        }
        if (buf.capacity >= limit)
        {
            strm.message = "target larger than expected";
            status = ZD_DATA_ERROR;
            break;
        }
        uint64_t next = buf.capacity * 2;
        if (next > limit)
            next = limit;
        if (!Grow(buf, strm, next))
        {
            status = ZD_BUF_ERROR;
            break;
        }
    }
    if (status == ZD_STREAM_END && strm.output_total > limit)
    {
        strm.message = "target larger than expected";
        status = ZD_DATA_ERROR;
    }
    if (status != ZD_STREAM_END)
    {
        zd_free(&buf);
        if (strm.message != nullptr)
            std::fprintf(stderr, "%s\n", strm.message);
        zd_inflateEnd(&strm);
        return status;
    }
    *target = buf.start;
    *target_size = strm.output_total;
    zd_inflateEnd(&strm);
    return ZD_OK;
}

int zd_uncompress1(const uint8_t* ref, uint64_t ref_size, uint8_t** target, uint64_t* target_size,
                   const uint8_t* delta, uint64_t delta_size)
{
    return zd_uncompress1_max(ref, ref_size, target, target_size, delta, delta_size, ZD_MAX_SIZE);
}

int zd_compress(const uint8_t* ref, uint64_t ref_size, const uint8_t* target, uint64_t target_size,
                uint8_t* delta, uint64_t* delta_size)
{
    if (delta == nullptr || delta_size == nullptr || *delta_size == 0 ||
        *delta_size > ZD_MAX_SIZE || ref_size > ZD_MAX_SIZE || target_size > ZD_MAX_SIZE ||
        (target == nullptr && target_size != 0) || (ref == nullptr && ref_size != 0))
        return ZD_STREAM_ERROR;
    static const uint8_t kEmpty = 0;
    zd_codec_stream strm;
    InitStream(strm, ref, ref_size);
    strm.input = target != nullptr ? target : &kEmpty;
    strm.input_left = static_cast<uint32_t>(target_size);
    strm.output = delta;
    strm.output_left = static_cast<uint32_t>(*delta_size);
    int status = zd_deflateInit(&strm, ZD_DEFAULT_COMPRESSION);
    if (status != ZD_OK)
    {
        std::fprintf(stderr, "%s error: %d\n", "deflateInit", status);
        return status;
    }
    status = zd_deflate(&strm, ZD_FINISH);
    if (status != ZD_STREAM_END)
    {
        zd_deflateEnd(&strm);
        return status == ZD_OK ? ZD_BUF_ERROR : status;
    }
    *delta_size = strm.output_total;
    return zd_deflateEnd(&strm);
}

int zd_uncompress(const uint8_t* ref, uint64_t ref_size, uint8_t* target, uint64_t* target_size,
                  const uint8_t* delta, uint64_t delta_size)
{
    if (target == nullptr || target_size == nullptr || *target_size > ZD_MAX_SIZE ||
        delta_size > ZD_MAX_SIZE || (ref == nullptr && ref_size != 0) || ref_size > ZD_MAX_SIZE)
        return ZD_STREAM_ERROR;
    if (!IsFramed(delta, delta_size))
        return ZD_DATA_ERROR;
    zd_codec_stream strm;
    InitStream(strm, ref, ref_size);
    strm.input = delta;
    strm.input_left = static_cast<uint32_t>(delta_size);
    // The decoder needs a valid output pointer even for an empty target.
    uint8_t spare = 0;
    strm.output = *target_size != 0 ? target : &spare;
    strm.output_left = static_cast<uint32_t>(*target_size);
    int status = zd_inflateInit(&strm, 1);
    if (status != ZD_OK)
    {
        std::fprintf(stderr, "%s error: %d\n", "zd_InflateInit", status);
        return status;
    }
    status = zd_inflate(&strm, ZD_FINISH);
    if (status != ZD_STREAM_END)
    {
        zd_inflateEnd(&strm);
        return status;
    }
    *target_size = strm.output_total;
    zd_inflateEnd(&strm);
    return ZD_OK;
}
