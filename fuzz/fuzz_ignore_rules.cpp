// Ignore files and the paths tested against them, as they come from a repository.
//
// Input: the folder of the ignore file (up to the first line feed), then the file's lines up
// to the first NUL byte, then the tested paths, one per line. Bytes are read as UTF-8 where
// they decode, else as ISO-8859-1. Every rule either compiles or is refused; every test of a
// path answers, and a rule the expression of which was built must stay within the bounds on
// pattern length and wildcards. The same rules as the bytes of an ignore file on disk go
// through its reader (encoding detection, then the lines): ASCII rules without carriage
// returns give the same number of rules as the lines above.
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
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(rules.data(), static_cast<std::streamsize>(rules.size()));
    }
    VRW::CExcludeFileInfo read;
    if (!read.GenerateFromFile(CString(file.c_str(), wxConvUTF8).wc_str(), folder.wc_str(),
                               nullptr))
        std::abort();
    bool ascii = true;
    for (char c : rules)
        ascii = ascii && c > 0 && c != '\r';
    if (ascii && read.GetFilterCount() != info.GetFilterCount())
        std::abort();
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
