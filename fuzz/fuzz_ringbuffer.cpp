// Incoming frame decoding of the connection's byte queue, plain and through the zlib stage.
//
// Input: one control byte, then the bytes the socket delivers.
//   bit 0      the receive queue inflates (the bytes are a zlib stream)
//   bit 1      round trip: the bytes are cut into bodies, sent through a compressing send queue
//              and must come out of a receive queue unchanged
//   bits 2..7  the socket's piece size, 1 + 13 * value bytes
#include "vcm/VCMRingBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using TARNIX::VCM::CRingBuffer;
using TARNIX::VCM::EBufferCompressException;

namespace
{

void Feed(CRingBuffer& queue, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        char* target = nullptr;
        unsigned long room = 0;
        if (!queue.GetPtrForWrite(target, room))
            std::abort();
        const size_t chunk = room < size ? room : size;
        std::memcpy(target, data, chunk);
        queue.FinaliseWrite(chunk);
        data += chunk;
        size -= chunk;
    }
}

// Takes every complete frame, alternating the copying and the by-reference read.
void TakeFrames(CRingBuffer& queue, std::vector<std::string>& frames, size_t limit)
{
    unsigned int n = 0;
    while (queue.PeekMsg(n))
    {
        if (n > limit)
            std::abort(); // a complete frame can't be longer than what was delivered
        std::string body(n, '\0');
        if (frames.size() % 2 == 0)
        {
            if (!queue.ReadMsg(body.data(), n))
                std::abort();
        }
        else
        {
            char* ref = nullptr;
            if (!queue.ReadMsgByRef(ref, n))
                std::abort();
            if (n)
                std::memcpy(body.data(), ref, n);
            queue.FinaliseReadMsgByRef(n);
        }
        frames.push_back(body);
    }
    queue.CheckForShrink();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    const size_t piece = 1 + 13 * static_cast<size_t>(control >> 2);

    if (control & 2)
    {
        // Bodies: each byte b starts a body of the next (b % 32) bytes.
        std::vector<std::string> bodies;
        for (size_t at = 0; at < size;)
        {
            const size_t n = data[at] % 32;
            ++at;
            const size_t take = n < size - at ? n : size - at;
            bodies.emplace_back(reinterpret_cast<const char*>(data + at), take);
            at += take;
        }
        CRingBuffer send;
        CRingBuffer receive;
        send.EnableCompression((control & 1) != 0);
        receive.EnableDecompression();
        std::vector<std::string> frames;
        for (const auto& body : bodies)
        {
            if (!send.WriteMsg(body.data(), body.size()))
                std::abort();
            char* out = nullptr;
            unsigned long length = 0;
            while (send.GetPtrForRead(out, length))
            {
                const unsigned long chunk = length < piece ? length : piece;
                Feed(receive, reinterpret_cast<const uint8_t*>(out), chunk);
                send.FinaliseRead(chunk);
                TakeFrames(receive, frames, 1u << 20);
            }
        }
        if (frames != bodies)
            std::abort();
        return 0;
    }

    CRingBuffer receive;
    if (control & 1)
        receive.EnableDecompression();
    std::vector<std::string> frames;
    try
    {
        for (size_t at = 0; at < size; at += piece)
        {
            const size_t chunk = piece < size - at ? piece : size - at;
            Feed(receive, data + at, chunk);
            TakeFrames(receive, frames, (control & 1) ? ~size_t(0) : at + chunk);
        }
    }
    catch (const EBufferCompressException&)
    {
    }
    return 0;
}
