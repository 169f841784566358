#pragma once

// What the issue functions share: the mappings of the core's issue enumerations into the
// record values, and the walk over the stored field values of one issue.

#include "sdk/tarnix_sdk.h"

namespace TARNIX::VRO
{
struct TIssue;
}

namespace TARNIX::SDK
{

// End-user type: 0 and 1 as they are, everything else 2 (users).
int32_t GetIssueActionEndUserType(unsigned int core);
// Value type: 0 to 5 as they are, 6 for any other.
int32_t GetIssueValueType(unsigned int core);
// State image: 0 to 14 as they are, 15 for any other.
int32_t GetIssueImage(unsigned int core);
// View type: a folder 0, a view 1.
int32_t GetIssueViewType(bool isView);

// The stored value at ordinal position (0 the first entry of the issue's property list):
// its field id and its text up to its zero byte or the value's end, with the issue's token
// expansion; position moves past it and the result is tnxSuccess. No entry there: position
// 0, tnxNoItem, the record untouched. A damaged list throws EPropertiesFormatError, never
// reading outside it.
uint32_t WalkIssueValue(const VRO::TIssue& issue, unsigned int& position, TTNXIssueValue& out);

} // namespace TARNIX::SDK
