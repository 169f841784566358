#include "vdb/VDBReportParamDtls.h"

namespace TARNIX::VDB
{

namespace
{
constexpr uint32_t Marker(int value)
{
    return static_cast<uint32_t>(value);
}
} // namespace

const TReportParamDtl s_atReportParamDtls[] = {
    {0x1, 0, 0, 0, L"ref", L"Issue Reference", L"The reference of the issue", Marker(-1), 0},
    {0x400, 0, 0, 0, L"changeid", L"ChangeID", L"The change ID of the changeset", 0, 0},
    {0x2000, 0, 0, 0, L"user", L"User", L"The user", 0, 0},
    {0x2, 0, 0, 0, L"issuefield", L"Issue Field Value", L"The value of an issue field", 0, 1},
    {0x4, 0, 0, 0, L"state", L"Issue State", L"The state of the issue", Marker(-2), 0},
    {0x8, 0, 0, 0, L"owner", L"Issue Owner", L"The owner of the issue", Marker(-3), 0},
    {0x10, 0, 0, 0, L"operator", L"Operator", L"The user who performed the action", Marker(-4), 0},
    {0x20, 0, 0, 0, L"prev-operator", L"Previous Operator",
     L"The user who performed the previous action", Marker(-5), 0},
    {0x40, 0, 0, 0, L"date", L"Date", L"The date of the action", Marker(-6), 0},
    {0x80, 0, 0, 0, L"time", L"Time", L"The time of the action", Marker(-7), 0},
    {0x100, 0, 0, 0, L"changeset", L"Changeset", L"The changeset of the action", Marker(-8), 0},
    {0x200, 0, 0, 0, L"total-time", L"Total Time", L"The total time spent", Marker(-9), 0},
    {0x800, 0, 0, 0, L"stream", L"Stream", L"The stream", 0, 0},
    {0x1000, 0, 0, 0, L"client", L"Client", L"The client", 0, 0},
    {0x4000, 0, 0, 0, L"description", L"Description", L"The description", 0, 0},
    {0x8000, 0, 0, 0, L"ismerge", L"Is Merge", L"Whether the changeset is a merge", 0, 0},
    {0x10000, 0, 0, 0, L"files", L"Files", L"The files of the changeset", 0, 0},
    {0x20000, 0, 0, 0, L"filecount", L"File Count", L"The number of files", 0, 0},
    {0x40000, 0, 0, 0, L"fileaddcount", L"File Add Count", L"The number of files added", 0, 0},
    {0x80000, 0, 0, 0, L"fileeditcount", L"File Edit Count", L"The number of files edited", 0, 0},
    {0x100000, 0, 0, 0, L"filedeletecount", L"File Delete Count", L"The number of files deleted", 0,
     0},
    {kReportParamEnd, 0, 0, 0, L"", L"", L"", 0, 0},
};

} // namespace TARNIX::VDB
