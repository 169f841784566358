#include "vdb/VDBIssueRecord.h"

namespace TARNIX::VDB
{

TIssueRecord::~TIssueRecord() = default;

TRecordBase* TIssueRecord::Clone() const
{
    return new TIssueRecord(*this);
}

void TIssueRecord::Delete()
{
    delete this;
}

void TIssueRecord::CopyFrom(const TRecordBase* other)
{
    *this = *static_cast<const TIssueRecord*>(other);
}

void* TIssueRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Reference;
    case 2:
        return &TypeID;
    case 3:
        return &StateID;
    case 4:
        return &OwnerID;
    case 5:
        return &Values;
    case 6:
        return &ExtraProps1;
    case 7:
        return &ExtraProps2;
    default:
        return nullptr;
    }
}

const TIssueRecord::TPlaceholder TIssueRecord::s_aPlaceholders[] = {
    {L"$n", L"issue count", L"The next issue number for this issue type"},
    {L"$g", L"all issue count", L"The next issue number for all issue types within repository"},
    {L"$G", L"global issue count",
     L"The next issue number for this issue type across all repositories"},
    {L"$N", L"daily issue count", L"The next issue number on the current day"},
    {L"$u", L"user name", L"The user name"},
    {L"$U", L"user issue count", L"The total number of issues submitted by the current user"},
    {L"$c", L"client", L"The client"},
    {L"$d", L"day", L"The day of the month in digits (e.g. 31)"},
    {L"$m", L"month", L"The month in digits (e.g. 11)"},
    {L"$M", L"month", L"The abbreviated month name (e.g. feb)"},
    {L"$y", L"year", L"The 4-digit year (e.g. 2003)"},
    {L"$f|field name|", L"field value", L"The initial value of the specified field"},
    {nullptr, nullptr, nullptr},
};

} // namespace TARNIX::VDB
