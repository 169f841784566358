#pragma once

// The fuzz targets' message form: the input split at every "\n\n" into messages, each its code
// (first byte, modulo the count given) and its body.

#include "vcm/VCMBuffer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace TARNIX::FUZZ
{

// Hands each message of the input to deliver, in order.
inline void ForEachMessage(const uint8_t* data, size_t size, unsigned short codes,
                           unsigned short handle, const std::function<void(VCM::CBuffer&)>& deliver)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (;;)
    {
        const size_t end = body.find("\n\n", start);
        const std::string part = body.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty())
        {
            VCM::CBuffer msg;
            for (size_t i = 1; i < part.size(); ++i)
                msg.Add(static_cast<unsigned char>(part[i]));
            msg.SetHandle(handle);
            msg.SetMsgCode(
                static_cast<unsigned short>(static_cast<unsigned char>(part[0]) % codes));
            msg.Rewind();
            deliver(msg);
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
}

} // namespace TARNIX::FUZZ
