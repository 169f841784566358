// A file on disk read into the lines of the line diff and the merges: the file stream's text
// mode (decoding, byte-order marks, detection) and the splitter at line feeds. Nothing may
// crash or fail other than with an exception of the stream; no line holds a line feed; a file
// read as ISO-8859-1 comes back as its lines joined by line feeds, a CR kept except the one
// directly before a line feed; and every line equals itself under the hash options it was
// hashed with.
//
// Input: byte 0 chooses the options (bits 0-2 the file's encoding, bit 3 the line limit, bit 4
// ignore whitespace, bit 5 ignore case, bit 6 tabs expanded to four spaces); the rest is the
// file's content.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vcm/VCMDiffFile.h"
#include "vcm/VCMException.h"
#include "vfh/VFHFileReadStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace TARNIX;

namespace
{

using FUZZ::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = FUZZ::StartToolkit();
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-diff-file-read");
    if (!ready || size < 1 || size > 64 * 1024)
        return 0;
    const uint8_t control = data[0];
    const VFH::TEncoding encodings[] = {VFH::ENC_ISO8859,  VFH::ENC_UTF8,   VFH::ENC_UTF16,
                                        VFH::ENC_UTF32,    VFH::ENC_DETECT, VFH::ENC_UTF16_BE,
                                        VFH::ENC_UTF32_BE, VFH::ENC_SYSTEM};
    const VFH::TEncoding encoding = encodings[control & 7];
    const bool limit = (control & 8) != 0;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = folder + "/file";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    VFH::CFileReadStream stream;
    stream.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), 0);
    stream.EnableTextMode();
    const bool tabs = (control & 64) != 0;
    if (tabs)
        stream.SetFlags(static_cast<unsigned short>(stream.GetFlags() | VFH::STREAM_EXPAND_TABS));
    stream.SetEncoding(encoding, VFH::ENC_UTF32);
    VCM::CDiffFile file;
    try
    {
        file.ReadFileData(&stream, limit);
    }
    catch (EBaseException&)
    {
        return 0;
    }
    stream.Close();
    const int lines = file.GetNoLines();
    Check(!limit || lines <= VCM::CDiffFile::MAX_LINES + 1, "more lines than the limit keeps");
    std::wstring joined;
    for (int i = 0; i < lines; ++i)
    {
        const VCM::CStringRef line = file.GetLineText(i, false);
        const wchar_t* chars = line;
        const std::wstring text(chars ? chars : L"", static_cast<size_t>(line.GetLength()));
        Check(text.find(L'\n') == std::wstring::npos, "a line holds a line feed");
        if (i > 0)
            joined += L'\n';
        joined += text;
    }
    // A byte-order mark names the encoding whatever the one asked for.
    const bool marked = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ||
                        content.compare(0, 2, "\xFF\xFE") == 0 ||
                        content.compare(0, 2, "\xFE\xFF") == 0;
    if (encoding == VFH::ENC_ISO8859 && !marked && content.find('\0') == std::string::npos)
    {
        std::wstring expected;
        for (size_t i = 0; i < content.size(); ++i)
            if (tabs && content[i] == '\t')
                expected += L"    ";
            else if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n'))
                expected += static_cast<wchar_t>(static_cast<unsigned char>(content[i]));
        Check(joined == expected, "the lines are not the text");
    }
    file.GenerateHash((control & 16) != 0, (control & 32) != 0);
    for (int i = 0; i < lines; ++i)
        Check(file.IsLineEqual(i, file, i), "a line differs from itself");
    return 0;
}
