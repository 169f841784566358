#pragma once

// The "My Issues" filter of a connection: the condition that an issue's owner is the
// logged-in user or, optionally, one of the user's groups, as the text the repository view
// hands to the server with an issue-list request.

#include "vce/VCEExpression.h"

namespace TARNIX::VRM
{
class CConnectionImpl;
}

namespace TARNIX::VCE
{

// The user the filter selects for.
struct TMyIssuesUser
{
    unsigned int m_nUserID = 0;            // the user's ID
    VCM::CArray<unsigned int> m_aGroupIDs; // the user's groups, in the order of the record
};

// owner = user, and with groups a left-deep chain ((owner = user OR owner = g1) OR owner = g2)
// ... in group order; the owner field 0x40000 compared as an integer. The tree is built
// without a bag and exported; a failure while building deletes what was built and passes on.
VCM::CString BuildMyIssuesFilter(const TMyIssuesUser& user, bool includeGroups);

// The filter of the connection's logged-in user, groups included when asked for or when the
// option "ShowGroupsInMyIssues" is on. Empty while the connection knows no user list or the
// user is not in it.
VCM::CString GetMyIssuesFilter(VRM::CConnectionImpl& connection, bool includeGroups);

} // namespace TARNIX::VCE
