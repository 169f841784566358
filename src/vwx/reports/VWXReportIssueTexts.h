#pragma once

// The parameter texts of the issue reports (Issue, Issue Action, Issue Details, Issue by
// Custom Field, Issue Release Notes), written and read without a window. The whole text is
// the parts of the issue types joined by ";", each part a reference and its column list:
//   issuetype-3[ref,state,owner,issuefield-17];issuetype-5[ref,total-time]
// A column is a signed number: a negative one is the pseudo field of a parameter table row
// (its key in the text), a positive one an issue field ("issuefield-<id>"), 0 the issue field
// value row itself ("issuefield-0", which reads back as nothing).

#include "vdb/VDBException.h"

#include <functional>
#include <string>
#include <vector>

namespace TARNIX::VWX
{

// The columns a new report of the type starts with: the rows on by default for it and allowed
// by `allowed` (the report's parameter flags), the issue field value row as the type's
// display field when it has one.
std::vector<int> DefaultIssueColumns(VDB::TReportParamType type, unsigned int allowed,
                                     unsigned int displayField);

std::wstring WriteIssueColumnList(const std::vector<int>& columns);
// Tokens matching no row the type offers and `allowed` holds are dropped, and so are fields
// `fieldExists` does not know and issuefield-0.
std::vector<int> ReadIssueColumnList(const std::wstring& list, VDB::TReportParamType type,
                                     unsigned int allowed,
                                     const std::function<bool(unsigned int)>& fieldExists);

// "<prefix>-<id>[<list>]"; empty for an empty list.
std::wstring WriteIssuePart(const wchar_t* prefix, unsigned int id, const std::wstring& list);
// The list after "<prefix>-<id>[" up to the next "]" (to the end without one); false when the
// text has no such part.
bool FindIssuePart(const std::wstring& params, const wchar_t* prefix, unsigned int id,
                   std::wstring& list);
// The first "issuefield-<id>[...]" part whose field `ofType` accepts.
bool FindIssueFieldPart(const std::wstring& params, const std::function<bool(unsigned int)>& ofType,
                        unsigned int& field, std::wstring& list);
// The non-empty parts joined by ";".
std::wstring JoinIssueParts(const std::vector<std::wstring>& parts);

} // namespace TARNIX::VWX
