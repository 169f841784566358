#include "vdb/VDBIssueRecord.h"

namespace TARNIX::VDB
{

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
