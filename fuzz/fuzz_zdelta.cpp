// Feeds arbitrary bytes to the delta decompressor. Input layout: byte 0 gives the reference
// length in units of 16 bytes (cut to what is there), the reference follows, the rest is the
// delta. The one-shot reader and the streaming reader (in small pieces, framed and bare) must
// neither crash nor disagree, and memory stays bounded by the target limit.
#include "zdelta/ZDelta.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr uint64_t kMaxTarget = 1u << 22;

// Streaming decode, 3 input bytes and 17 output bytes at a time; false on any error.
bool StreamDecode(const uint8_t* ref, size_t refLen, const uint8_t* delta, size_t deltaLen,
                  bool framed, std::vector<uint8_t>& out)
{
    zd_codec_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    strm.ref_data = ref;
    strm.ref_left = refLen;
    strm.ref_count = refLen > 0 ? 1 : 0;
    if (zd_inflateInit(&strm, framed ? 1 : 0) != ZD_OK)
        return false;
    static const uint8_t kNone = 0;
    size_t fed = 0;
    uint8_t chunk[17];
    int st = ZD_OK;
    for (;;)
    {
        if (strm.input_left == 0)
        {
            const size_t n = std::min<size_t>(3, deltaLen - fed);
            strm.input = n > 0 ? delta + fed : &kNone;
            strm.input_left = static_cast<uint32_t>(n);
            fed += n;
        }
        strm.output = chunk;
        strm.output_left = sizeof(chunk);
        st = zd_inflate(&strm, ZD_NO_FLUSH);
        out.insert(out.end(), chunk, strm.output);
        if (st == ZD_STREAM_END || out.size() > kMaxTarget)
            break;
        if (st == ZD_BUF_ERROR && fed == deltaLen && strm.input_left == 0)
            break;
        if (st != ZD_OK && st != ZD_BUF_ERROR)
            break;
    }
    zd_inflateEnd(&strm);
    return st == ZD_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kNone = 0;
    if (data == nullptr)
        data = &kNone;
    const size_t refLen = size == 0 ? 0 : std::min<size_t>(size - 1, data[0] * 16u);
    const uint8_t* ref = size == 0 ? nullptr : data + 1;
    const uint8_t* delta = size == 0 ? data : data + 1 + refLen;
    const size_t deltaLen = size == 0 ? 0 : size - 1 - refLen;

    uint8_t* target = nullptr;
    uint64_t targetLen = 0;
    const int st = zd_uncompress1_max(refLen > 0 ? ref : nullptr, refLen, &target, &targetLen,
                                      delta, deltaLen, kMaxTarget);
    std::vector<uint8_t> streamed;
    const bool ok = StreamDecode(ref, refLen, delta, deltaLen, true, streamed);
    if (st == ZD_OK)
    {
        // What the one-shot reader accepts the streaming reader reads the same way.
        if (!ok || streamed.size() != targetLen ||
            (targetLen > 0 && std::memcmp(streamed.data(), target, targetLen) != 0))
            std::abort();
        std::free(target);
    }
    std::vector<uint8_t> bare;
    StreamDecode(ref, refLen, delta, deltaLen, false, bare);
    return 0;
}
