// A merge file read back for its conflict blocks: what the external merge tool or the user left
// in the file the update merged into (any bytes, in any of the encodings a file may be read in),
// searched for the marker line of the item's name. The read must end in an answer or a
// conversion error, never in a crash or a read past the file, and a marker line of plain text
// at the start of a UTF-8 file must be found.
//
// Input: byte 0 picks the encoding, byte 1 the length of the item's name (modulo 16) whose
// bytes follow; the rest is the file's content.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vroops/VROIntegStateMerge.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace TARNIX;

namespace
{

// The merge's reader of its own file, named here; the merge itself is never made.
struct TMarkers : VRO::CIntegStateMerge
{
    using VRO::CIntegStateMerge::ReadConflictMarkers;
};

const std::string& File()
{
    static const std::string file = FUZZ::MakeTempFolder("tarnix-fuzz-markers") + "/merged.txt";
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    static const VFH::TEncoding s_aEncodings[] = {VFH::ENC_UTF8, VFH::ENC_UTF16, VFH::ENC_UTF32,
                                                  VFH::ENC_ISO8859, VFH::ENC_DETECT};
    if (size < 2)
        return 0;
    const VFH::TEncoding encoding =
        s_aEncodings[data[0] % (sizeof s_aEncodings / sizeof *s_aEncodings)];
    const size_t nameLength = std::min<size_t>(data[1] % 16u, size - 2);
    const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
    const std::string content(reinterpret_cast<const char*>(data + 2 + nameLength),
                              size - 2 - nameLength);
    if (FILE* out = std::fopen(File().c_str(), "wb"))
    {
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    }
    else
        std::abort();
    VCM::CFilePath item;
    item.Parse(VCM::CString(("/folder/" + name).c_str(), wxConvISO8859_1));
    const VCM::CString path(File().c_str(), wxConvUTF8);
    bool markers = false;
    try
    {
        if (!TMarkers::ReadConflictMarkers(path, encoding, item, markers))
            std::abort(); // the file is there to be read
    }
    catch (const EBaseException&)
    {
        return 0; // bytes that do not decode in the encoding
    }
    // A marker line of plain ASCII in a file read as UTF-8 is always found.
    const std::string expected = "<<<<<<< " + name + "\n";
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return c > ' ' && c < 127 && c != '/'; });
    if (encoding == VFH::ENC_UTF8 && ascii && !name.empty() &&
        (content.compare(0, expected.size(), expected) == 0) && !markers)
        std::abort();
    return 0;
}
