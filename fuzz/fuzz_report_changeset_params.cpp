// Any text as the parameter text of a changeset report: the readers of its columns and its
// users end, give only columns of the parameter table and at most as many entries as the
// text has characters, and what they read is written and read again unchanged.

#include "vdb/VDBReportParamDtls.h"
#include "vwxreports/VWXReportChangesetTexts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring wide;
    for (size_t i = 0; i < size; ++i)
        wide += static_cast<wchar_t>(data[i]);
    const TARNIX::VCM::CString text(wide.c_str());
    const std::vector<uint32_t> columns = TARNIX::VWX::ReadChangesetColumns(text);
    const std::vector<unsigned int> users = TARNIX::VWX::ReadChangesetUsers(text);
    if (columns.size() > size || users.size() > size)
        std::abort();
    for (uint32_t column : columns)
    {
        bool known = false;
        for (const TARNIX::VDB::TReportParamDtls* row = TARNIX::VDB::s_atReportParamDtls;
             row->nColumn != TARNIX::VDB::kReportParamEnd; ++row)
            known = known || row->nColumn == column;
        if (!known)
            std::abort();
    }
    const TARNIX::VCM::CString again = TARNIX::VWX::WriteUserChangesetParams(columns, users);
    if (TARNIX::VWX::ReadChangesetColumns(again) != columns ||
        TARNIX::VWX::ReadChangesetUsers(again) != users)
        std::abort();
    return 0;
}
