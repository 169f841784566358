// Ignore files and the paths tested against them, as they come from a repository.
//
// Input: the folder of the ignore file (up to the first line feed), then the file's lines up
// to the first NUL byte, then the tested paths, one per line. Bytes are read as UTF-8 where
// they decode, else as ISO-8859-1. Every rule either compiles or is refused; every test of a
// path answers, and a rule the expression of which was built must stay within the bounds on
// pattern length and wildcards. The same rules as the bytes of an ignore file on disk go
// through its reader (encoding detection, then the lines): ASCII rules without carriage
// returns give the same number of rules as the lines above. The rules' text goes through the
// reader once more in each form of UTF-16 (little- and big-endian, with and without a byte-order
// mark): with its mark the file gives the same rules as the lines; without, the detection
// decides and the reader reads it as whatever it decided.
#include "FuzzTempFolder.h"
#include "vrw/VRWExcludeFileMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace TARNIX;
using TARNIX::VCM::CString;

namespace
{

CString Decode(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return CString(text);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The text as UTF-16 bytes in the given order, after a byte-order mark when asked for.
std::string UTF16(const CString& text, bool bigEndian, bool mark)
{
    std::u16string units;
    if (mark)
        units += u'\xFEFF';
    for (wchar_t c : text)
    {
        const auto code = static_cast<uint32_t>(c);
        if (code > 0xFFFF)
        {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        else
            units += static_cast<char16_t>(code);
    }
    std::string bytes;
    for (char16_t unit : units)
    {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Writes the bytes as the ignore file and reads it; the reader never refuses a file it can
// open.
void ReadFile(VRW::CExcludeFileInfo& read, const std::string& file, const std::string& bytes,
              const CString& folder)
{
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!read.GenerateFromFile(CString(file.c_str(), wxConvUTF8).wc_str(), folder.wc_str(),
                               nullptr))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string head = input.substr(0, nul);
    const std::string tail = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const size_t lineEnd = head.find('\n');
    const CString folder = Decode(head.substr(0, lineEnd));
    const std::string rules =
        lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 1);

    VRW::CExcludeFileInfo info;
    for (const std::string& line : Lines(rules))
    {
        info.AddRuleLine(Decode(line), folder, nullptr, CString(L"fuzz"));
        CString expression;
        bool folderOnly = false;
        const CString pattern = Decode(line);
        if (VRW::CPathFilter::BuildExpression(pattern, folder, expression, folderOnly) &&
            static_cast<int>(pattern.length()) > VRW::CPathFilter::MAX_PATTERN_LENGTH)
            std::abort();
    }
    static const std::string files = FUZZ::MakeTempFolder("fuzz-ignore-rules");
    const std::string file = files + "/.tnxignore";
    VRW::CExcludeFileInfo read;
    ReadFile(read, file, rules, folder);
    bool ascii = true;
    for (char c : rules)
        ascii = ascii && c > 0 && c != '\r';
    if (ascii && read.GetFilterCount() != info.GetFilterCount())
        std::abort();
    const CString text = Decode(rules);
    for (int form = 0; form < 4; ++form)
    {
        const bool bigEndian = (form & 1) != 0, mark = (form & 2) != 0;
        VRW::CExcludeFileInfo wide;
        ReadFile(wide, file, UTF16(text, bigEndian, mark), folder);
        if (mark && ascii && wide.GetFilterCount() != info.GetFilterCount())
            std::abort();
    }
    for (const std::string& line : Lines(tail))
    {
        const CString path = Decode(line);
        bool matched = false;
        info.ExcludePathForFolder(path, matched);
        info.ExcludePathForFile(path, matched);
        info.ExcludePath(path.wc_str());
        read.ExcludePath(path.wc_str());
    }
    return 0;
}
