/*
 * Defines the constant table of report parameters, which callers walk from the first row to the
 * row of kReportParamEnd. It contains no logic beyond Marker, which writes the negative property
 * markers into an unsigned column.
 */
#include "vdb/VDBReportParamDtls.h"

namespace TARNIX::VDB
{

namespace
{
// Wraps modulo 2 to the 32nd, so Marker(-1) is 0xFFFFFFFF and Marker(-2) is 0xFFFFFFFE. The
// explicit cast is needed because a negative constant in a braced initializer of an unsigned field
// is a narrowing error.
constexpr uint32_t Marker(int value)
{
    return static_cast<uint32_t>(value);
}
} // namespace

// Rows stand in display order, not bit order: 0x400 comes second. The third column has to stay
// within the second, since a parameter can only be on where it is offered. Example: "state" is
// offered for 0x401a and on for 0x1a, so type 0x4000 offers it switched off. Markers run from -1
// to -9, each used once.
const TReportParamDtl s_atReportParamDtls[] = {
    {0x1, 0x401e, 0x4016, 0, L"ref", L"Issue Reference",
     L"The reference from which the issue is identified", Marker(-1), 0},
    {0x400, 0x3f00, 0x3f00, 0, L"changeid", L"ChangeID",
     L"The unique ID associated with the changeset", 0, 0},
    {0x2000, 0x3f00, 0x500, 0, L"user", L"User", L"The user who submitted the changeset", 0, 0},
    {0x2, 0x401e, 0x401e, 0, L"issuefield", L"Issue Field Value",
     L"The current value of a specified issue field", 0, 1},
    {0x4, 0x401a, 0x1a, 0, L"state", L"Issue State", L"The current state of the issue", Marker(-2),
     0},
    {0x8, 0x401a, 0x1a, 0, L"owner", L"Issue Owner", L"The user/group owning the issue", Marker(-3),
     0},
    {0x10, 0x4, 0x4, 0, L"operator", L"Operator", L"The user who performed the action", Marker(-4),
     0},
    {0x20, 0x4, 0, 0, L"prev-operator", L"Previous Operator",
     L"The user who performed the action prior to this action", Marker(-5), 0},
    {0x40, 0x3f04, 0x504, 0, L"date", L"Date", L"The date when the action was performed",
     Marker(-6), 0},
    {0x80, 0x3f04, 0, 0, L"time", L"Time", L"The time when the action was performed", Marker(-7),
     0},
    {0x100, 0x4, 0x4, 0, L"changeset", L"Changeset", L"The changeset associated with the action",
     Marker(-8), 0},
    {0x200, 0x2, 0x2, 0, L"total-time", L"Total Time",
     L"Total time taken for all actions performed on the issue", Marker(-9), 0},
    {0x800, 0xf00, 0, 0, L"stream", L"Stream",
     L"The name of the stream in which the changeset was submitted", 0, 0},
    {0x1000, 0xf00, 0, 0, L"client", L"Client",
     L"The name of the machine from which the changeset was submitted", 0, 0},
    {0x4000, 0x3f00, 0x3f00, 0, L"description", L"Description",
     L"The description provided when submitting the changeset", 0, 0},
    {0x8000, 0x3f00, 0, 0, L"ismerge", L"Is Merge",
     L"Is the changeset a merge of one or more changesets?", 0, 0},
    {0x10000, 0x2a00, 0x2a00, 0, L"files", L"Files", L"A list of all changed files", 0, 0},
    {0x20000, 0x2a00, 0, 0, L"filecount", L"File Count",
     L"The number of file changes within the changeset", 0, 0},
    {0x40000, 0x2a00, 0, 0, L"fileaddcount", L"File Add Count",
     L"The number of files added as part of the changeset", 0, 0},
    {0x80000, 0x2a00, 0, 0, L"fileeditcount", L"File Edit Count",
     L"The number of files edited as part of the changeset", 0, 0},
    {0x100000, 0x2a00, 0, 0, L"filedeletecount", L"File Delete Count",
     L"The number of files deleted as part of the changeset", 0, 0},
    {kReportParamEnd, 0, 0, 0, L"", L"", L"", 0, 0},
};

} // namespace TARNIX::VDB
