// Decodes arbitrary bytes as the stream switch's record a workspace database keeps. Decoding
// must accept exactly the valid records, never read past the bytes, and a record that decodes
// must encode to the same bytes.
#include "vrw/VRWSwitchRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so a read past it is caught.
    std::vector<unsigned char> bytes(data, data + size);
    VRW::TSwitchRecord record;
    if (!record.Decode(bytes.data(), bytes.size()))
        return 0;
    const std::vector<unsigned char> again = record.Encode();
    if (again != bytes)
        std::abort();
    VRW::TSwitchRecord second;
    if (!second.Decode(again.data(), again.size()) ||
        second.m_aEntries.size() != record.m_aEntries.size())
        std::abort();
    return 0;
}
