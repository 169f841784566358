#pragma once

// Diff text models loaded through the streams, as the real callers load them.

#include "vcm/VCMDiffFile.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHStreamBase.h"

#include <cstring>
#include <string>

namespace TARNIX::TEST::DIFF
{

// Loads UTF-8 bytes through a memory text stream with the flags of the real callers, whose
// reads would convert line ends, and hashes them.
inline void LoadBytes(VCM::CDiffFile& file, const std::string& bytes,
                      unsigned short flags = VFH::STREAM_TEXT | VFH::STREAM_LF)
{
    unsigned char* data = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::memcpy(data, bytes.data(), bytes.size());
    VFH::CMemReadStream stream(data, bytes.size(), false);
    stream.SetFlags(flags);
    stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    file.ReadFileData(&stream, false);
    file.GenerateHash(false, false);
}

} // namespace TARNIX::TEST::DIFF
