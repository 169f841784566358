// Any text as the parameter text of a trend report: the readers of its head, its columns,
// each column's references and the user action trend's lists end, give at most as many
// entries as the text has characters, and what they read is written and read again the same.

#include "vdb/VDBReportParamDtls.h"
#include "vwxreports/VWXReportTrendTexts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TARNIX::VWX;
    std::wstring text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    for (bool user : {false, true})
    {
        const TTrendHead head = ReadTrendHead(text, user);
        if (head.m_strStart.size() + head.m_strEnd.size() + head.m_strPeriod.size() > size)
            std::abort();
        int y = 0, m = 0, d = 0;
        if (ReadTrendDate(head.m_strStart, y, m, d) && (m < 1 || m > 12 || d < 1 || d > 31))
            std::abort();
    }
    const std::vector<std::wstring> columns = ReadTrendColumns(text);
    if (columns.size() > size + 1)
        std::abort();
    for (const std::wstring& column : columns)
    {
        std::wstring heading;
        std::vector<unsigned int> ids;
        if (ReadTrendColumn(column, TARNIX::VDB::PSZ_XML_ISSUEACTION_REFID, heading, ids))
        {
            if (ids.size() > column.size())
                std::abort();
            std::wstring again;
            std::vector<unsigned int> reread;
            const std::wstring written =
                WriteTrendColumn(heading, TARNIX::VDB::PSZ_XML_ISSUEACTION_REFID, ids);
            if (IsValidTrendHeading(heading) &&
                (!ReadTrendColumn(written, TARNIX::VDB::PSZ_XML_ISSUEACTION_REFID, again, reread) ||
                 reread != ids || again != heading))
                std::abort();
        }
    }
    std::vector<unsigned int> users, actions;
    ReadUserActionTrend(text, users, actions);
    if (users.size() > size || actions.size() > size)
        std::abort();
    std::vector<unsigned int> users2, actions2;
    ReadUserActionTrend(WriteUserActionTrendParams(L"a", L"b", 3, users, actions), users2,
                        actions2);
    if (users2 != users || actions2 != actions)
        std::abort();
    return 0;
}
