#pragma once

// Whole-data read and write helpers over the blob streams with in-memory peers.

#include "VFHTestSupport.h"
#include "vfh/VFHDBReadStream.h"
#include "vfh/VFHDBWriteStream.h"

namespace TARNIX::TEST
{

// Reads a stream to its end in steps of step bytes.
inline std::string ReadAll(VFH::CReadStream& stream, size_t step = 4096)
{
    std::string out;
    std::vector<char> buffer(step);
    for (;;)
    {
        const size_t n = stream.Read(buffer.data(), step, false);
        if (n == 0)
            return out;
        out.append(buffer.data(), n);
    }
}

// Reads stored bytes through a blob read stream whose peer hands out piece bytes at a time.
inline std::string ReadBlob(const std::string& stored, unsigned short flags, VFH::TEncoding in,
                            VFH::TEncoding out, size_t piece = 512, size_t step = 4096)
{
    VFH::CDBReadStream stream;
    stream.Open(new CMemReadPeer(stored, piece), flags);
    stream.SetEncoding(in, out);
    return ReadAll(stream, step);
}

// Writes data through a blob write stream in Write calls of split bytes; returns the blob.
inline std::string WriteBlob(const std::string& data, unsigned short flags, VFH::TEncoding in,
                             VFH::TEncoding out, size_t split = 0, TBlob* record = nullptr)
{
    TBlob blob;
    VFH::CDBWriteStream stream;
    stream.Open(new CMemWritePeer(blob), flags);
    stream.SetEncoding(in, out);
    if (split == 0)
        split = data.size() ? data.size() : 1;
    for (size_t pos = 0; pos < data.size(); pos += split)
        stream.Write(data.data() + pos, std::min(split, data.size() - pos));
    stream.Close();
    if (record)
        *record = blob;
    return blob.m_strBytes;
}

inline size_t UnitOf(VFH::TEncoding encoding)
{
    return encoding == VFH::ENC_UTF16 ? 2 : encoding == VFH::ENC_UTF32 ? 4 : 1;
}

} // namespace TARNIX::TEST
