// Any text as the parameter text of an issue report: finding the parts of types and custom
// fields and reading a column list end, give at most as many columns as the list has
// characters, and what is read is written and read again the same.

#include "vdb/VDBReportParamDtls.h"
#include "vwxreports/VWXReportIssueTexts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TARNIX::VWX;
    std::wstring text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    auto any = [](unsigned int) { return true; };
    std::wstring list;
    unsigned int field = 0;
    for (unsigned int id : {0u, 3u, 17u})
        if (FindIssuePart(text, TARNIX::VDB::PSZ_XML_ISSUETYPE_REFID, id, list) &&
            list.size() > size)
            std::abort();
    if (FindIssueFieldPart(text, any, field, list) && (field == 0 || list.size() > size))
        std::abort();
    for (unsigned int type : {2u, 4u, 8u, 16u, 0x4000u})
    {
        const std::vector<int> columns = ReadIssueColumnList(text, type, 0xFFFFFFFFu, any);
        if (columns.size() > size)
            std::abort();
        if (ReadIssueColumnList(WriteIssueColumnList(columns), type, 0xFFFFFFFFu, any) != columns)
            std::abort();
    }
    return 0;
}
