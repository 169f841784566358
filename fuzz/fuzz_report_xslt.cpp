// Arbitrary bytes as a report stylesheet from the server: parsed under the report parse
// rules, compiled, and applied to a small matrix under the security preferences.
#include "FuzzStart.h"
#include "vro/VROReportXML.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();
    using namespace TARNIX::VRO;
    _xmlDoc* document = ParseReportXMLMemory(reinterpret_cast<const char*>(data), size);
    _xsltStylesheet* stylesheet = CompileReportStylesheet(document);
    if (stylesheet)
    {
        const char* matrix = "<matrix><title>t</title><columns><column>c</column></columns>"
                             "<row><cell>a, \"b\"</cell></row></matrix>";
        _xmlDoc* input = ParseReportXMLMemory(matrix, std::strlen(matrix));
        _xmlDoc* result = ApplyReportStylesheet(stylesheet, input, L"file:///x/it's.png",
                                                TARNIX::VCM::CArray<TARNIX::VCM::CString>());
        FreeReportDocument(result);
        FreeReportDocument(input);
        FreeReportStylesheet(stylesheet);
    }
    TakeReportXMLErrors();
    return 0;
}
