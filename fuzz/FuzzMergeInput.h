#pragma once

// What the two merge fuzz targets share: the proxy that answers version gates, and the input
// format that cuts one input into messages.
//
// Input: byte 0 picks the server version (index into the table below); then messages back to
// back, each: u8 code, u16 big-endian body length n, n body bytes. A length beyond the input
// takes what is left.

#include "FuzzVersionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace TARNIX::FUZZ
{

// Both sides of every gate the merges read (2008.1, 2009.2).
inline const TVersion s_aMergeVersions[] = {
    {2007, 3, 0}, {2008, 1, 0}, {2009, 1, 0}, {2009, 2, 0}, {2016, 1, 0}};

inline const TVersion& PickVersion(uint8_t byte)
{
    return s_aMergeVersions[byte % (sizeof(s_aMergeVersions) / sizeof(s_aMergeVersions[0]))];
}

// Hands every message of the input after byte 0 to deliver, stamped with handle and code.
inline void ForEachMessage(const uint8_t* data, size_t size, unsigned short handle,
                           const std::function<void(VCM::CBuffer&)>& deliver)
{
    size_t at = 1;
    while (at + 3 <= size)
    {
        const unsigned short code = data[at];
        size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        VCM::CBuffer msg;
        for (size_t i = 0; i < length; ++i)
            msg.Add(static_cast<unsigned char>(data[at + i]));
        msg.SetHandle(handle);
        msg.SetMsgCode(code);
        msg.Rewind();
        deliver(msg);
        at += length;
    }
}

} // namespace TARNIX::FUZZ
