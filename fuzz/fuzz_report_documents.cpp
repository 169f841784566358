// The documents a report stylesheet loads while it is compiled and applied (xsl:import,
// xsl:include and document()), through the loader and its read check: files of the report
// support folder, a file the report was allowed to read, a file it was not, documents that do
// not parse, and the input itself as a document. Nothing may crash, and nothing outside the
// support folder and the allowed file is ever loaded.
//
// Input: a stylesheet; every "@DIR@" in it names the support folder, every "@OUT@" the folder
// beside it that holds the allowed file ("allowed.xml") and one that is not ("secret.xml").
// The support folder holds "lookup.xml", "broken.xml", "part.xsl" and "input.xml", the input's
// own bytes.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vro/VROReportXML.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace TARNIX;

namespace
{

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct TFolders
{
    std::string m_strSupport, m_strOut;
};

const TFolders& Folders()
{
    static const TFolders folders = []
    {
        const std::string base = FUZZ::MakeTempFolder("fuzz-report-documents");
        TFolders made{base + "/support", base + "/out"};
        if (std::system(("mkdir -p '" + made.m_strSupport + "' '" + made.m_strOut + "'").c_str()))
            std::abort();
        WriteFile(made.m_strSupport + "/lookup.xml",
                  "<lookup><entry key=\"a\">first</entry><entry key=\"b\">second</entry></lookup>");
        WriteFile(made.m_strSupport + "/broken.xml", "<lookup><entry>unclosed</lookup>");
        WriteFile(made.m_strSupport + "/part.xsl",
                  "<xsl:stylesheet version=\"1.0\" "
                  "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template name=\"part\"><p>part</p></xsl:template></xsl:stylesheet>");
        WriteFile(made.m_strOut + "/allowed.xml", "<allowed>yes</allowed>");
        WriteFile(made.m_strOut + "/secret.xml", "<secret>never</secret>");
        VRO::SetReportSupportFolder(VCM::CString(made.m_strSupport.c_str(), wxConvUTF8));
        return made;
    }();
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size > 64 * 1024)
        return 0;
    const TFolders& folders = Folders();
    const std::string raw(reinterpret_cast<const char*>(data), size);
    WriteFile(folders.m_strSupport + "/input.xml", raw);
    const std::string text =
        ReplaceAll(ReplaceAll(raw, "@DIR@", folders.m_strSupport), "@OUT@", folders.m_strOut);
    using namespace TARNIX::VRO;
    _xmlDoc* document = ParseReportXMLMemory(text.data(), text.size());
    _xsltStylesheet* stylesheet = CompileReportStylesheet(document);
    if (stylesheet)
    {
        const char* matrix = "<matrix><title>t</title><columns><column>c</column></columns>"
                             "<row><cell>a</cell></row></matrix>";
        _xmlDoc* input = ParseReportXMLMemory(matrix, std::strlen(matrix));
        VCM::CArray<VCM::CString> readable;
        readable.Add(VCM::CString((folders.m_strOut + "/allowed.xml").c_str(), wxConvUTF8));
        _xmlDoc* result =
            ApplyReportStylesheet(stylesheet, input, L"file:///x/image.png", readable);
        FreeReportDocument(result);
        FreeReportDocument(input);
        FreeReportStylesheet(stylesheet);
    }
    TakeReportXMLErrors();
    return 0;
}
