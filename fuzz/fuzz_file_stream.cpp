// A file read raw with its digest taken beside the reader, as a submit reads its content: the
// reads in place into the digest's blocks, the first and last blocks in quarters, the reads
// ahead on a thread of their own for a large file, peeks and skips between copies, a rewind.
// Nothing may crash; the bytes handed out are the file's, in order, whatever the sizes asked
// for; the digest is that of the bytes, as a plain read in memory gives it.
//
// Input: byte 0 chooses the reading (bit 0 the digest beside the reader, bit 1 the digest fed
// as each block is read, bit 2 peeks and skips among the copies, bit 3 a rewind part-way);
// bytes 1-3 the file's size (big-endian, below 2.5 MiB); the rest a pattern the file repeats,
// each repetition with its bytes plus its number, and the seed of the sizes asked for.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vcm/VCMException.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHMemReadStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

using FUZZ::Check;

// The next size asked for: mostly small and odd, now and then past a block.
size_t NextSize(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    switch (seed >> 30)
    {
    case 0:
        return 1 + (seed >> 8) % 17;
    case 1:
        return 1 + (seed >> 8) % 5000;
    case 2:
        return 1 + (seed >> 8) % 70000;
    default:
        return 1 + (seed >> 8) % 600000;
    }
}

VCM::TSHA1Digest DigestOf(const std::string& content)
{
    auto* block = new unsigned char[content.empty() ? 1 : content.size()];
    std::memcpy(block, content.data(), content.size());
    VFH::CMemReadStream stream(block, content.size(), false);
    stream.SetCalcHash(true);
    return stream.CalculateHash();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-file-stream");
    if (size < 4)
        return 0;
    const uint8_t control = data[0];
    const size_t length =
        ((static_cast<size_t>(data[1]) << 16) | (data[2] << 8) | data[3]) % (5u << 19);
    const std::string pattern = size > 4
                                    ? std::string(reinterpret_cast<const char*>(data + 4), size - 4)
                                    : std::string(1, 'x');
    uint32_t seed = 0;
    for (char c : pattern.substr(0, 8))
        seed = seed * 31 + static_cast<unsigned char>(c);
    std::string content(length, '\0');
    for (size_t i = 0; i < length; ++i)
        content[i] = static_cast<char>(pattern[i % pattern.size()] + i / pattern.size());
    const std::string path = folder + "/content";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    const bool background = (control & 1) != 0;
    const bool ahead = background && (control & 2) != 0;
    const bool peeks = (control & 4) != 0;
    const bool rewind = (control & 8) != 0;
    VFH::CFileReadStream stream;
    stream.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), 0);
    stream.SetCalcHash(true);
    stream.SetHashInBackground(background);
    stream.SetHashAhead(ahead);
    std::string got;
    std::vector<char> buffer;
    bool rewound = false;
    try
    {
        for (;;)
        {
            const size_t want = NextSize(seed);
            if (rewind && !rewound && got.size() >= length / 2 && length > 0)
            {
                stream.Rewind();
                got.clear();
                rewound = true;
            }
            if (peeks && (seed & 0x100))
            {
                const void* view = nullptr;
                size_t viewed = 0;
                Check(stream.PeekRaw(view, viewed), "a raw peek refused");
                if (viewed == 0)
                    break;
                const size_t n = want < viewed ? want : viewed;
                got.append(static_cast<const char*>(view), n);
                stream.SkipRaw(n);
                continue;
            }
            buffer.resize(want);
            const size_t n = stream.ReadRaw(buffer.data(), want);
            if (n == 0)
                break;
            Check(n <= want, "more bytes than asked for");
            got.append(buffer.data(), n);
        }
    }
    catch (EBaseException&)
    {
        Check(false, "a read of a sound file failed");
    }
    Check(got == content, "the bytes read are not the file's");
    if (!rewound)
    {
        try
        {
            Check(stream.GetHash() == DigestOf(content), "the digest is not the bytes'");
        }
        catch (EBaseException&)
        {
            Check(false, "no digest of a file read raw to its end");
        }
    }
    stream.Close();
    return 0;
}
