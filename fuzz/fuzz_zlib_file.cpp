// A compressed file read through the file stream's inflating branch, as stored revisions and
// merge texts kept compressed are read: raw or in text mode, in pieces of any size. Nothing
// may crash or fail other than with an exception of the stream; a whole compressed file read
// raw gives back exactly the bytes that were compressed, whatever the pieces.
//
// Input: byte 0 chooses the reading (bit 0 text mode, bits 1-2 the file's encoding, bit 3 the
// rest is compressed by the target rather than taken as the compressed bytes themselves, bit 4
// the compressed bytes cut short by byte 1, bits 5-7 the seed of the piece sizes); the rest is
// the payload.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vcm/VCMException.h"
#include "vfh/VFHFileReadStream.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = FUZZ::StartToolkit();
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-zlib-file");
    if (!ready || size < 2 || size > 256 * 1024)
        return 0;
    const uint8_t control = data[0];
    const uint8_t cut = data[1];
    const std::string payload(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string file = payload;
    const bool compressed = (control & 8) != 0;
    if (compressed)
    {
        uLongf length = compressBound(static_cast<uLong>(payload.size()));
        std::vector<Bytef> out(length);
        if (compress2(out.data(), &length, reinterpret_cast<const Bytef*>(payload.data()),
                      static_cast<uLong>(payload.size()), 1 + control % 9) != Z_OK)
            return 0;
        file.assign(reinterpret_cast<const char*>(out.data()), length);
    }
    const bool shortened = (control & 16) != 0 && !file.empty();
    if (shortened)
        file.resize(cut % file.size());
    const std::string path = folder + "/stored";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }

    const bool text = (control & 1) != 0;
    const VFH::TEncoding encodings[] = {VFH::ENC_UTF8, VFH::ENC_ISO8859, VFH::ENC_UTF16,
                                        VFH::ENC_DETECT};
    VFH::CFileReadStream stream;
    stream.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(),
                static_cast<unsigned short>(VFH::STREAM_ZLIB |
                                            (text ? VFH::STREAM_TEXT | VFH::STREAM_LF : 0)));
    if (text)
        stream.SetEncoding(encodings[(control >> 1) & 3], VFH::ENC_UTF8);
    uint32_t seed = control >> 5;
    std::string got;
    try
    {
        std::vector<char> piece(70000);
        for (;;)
        {
            seed = seed * 1664525u + 1013904223u;
            const size_t want = 1 + (seed >> 8) % (seed & 1 ? 17 : piece.size());
            const size_t n = stream.Read(piece.data(), want);
            if (n == 0)
                break;
            FUZZ::Check(n <= want, "a read gave more than was asked for");
            got.append(piece.data(), n);
        }
    }
    catch (EBaseException&)
    {
        stream.Close();
        return 0;
    }
    stream.Close();
    if (compressed && !shortened && !text)
        FUZZ::Check(got == payload, "the inflated bytes are not the ones compressed");
    return 0;
}
