#pragma once

#include "vcm/VCMString.h"
#include "vdb/VDBIssueTypes.h"

#include <cstdint>

namespace TARNIX::VRO
{

// One row of the user issue table of a connection and repository ("user_issue"), without the
// connection and repository columns; a new record holds zeros and empty texts.
struct TUserIssue
{
    uint32_t TypeID = 0;                              // issue type
    uint32_t IssueID = 0;                             // issue
    VCM::CString IssueRef;                            // reference text
    VCM::CString Description;                         // value of the type's display field
    uint32_t StateID = 0;                             // state
    VCM::CString State;                               // state name
    uint32_t OwnerID = 0;                             // owner, a user or a group
    VCM::CString Owner;                               // owner name
    VDB::TIssueImage Image = VDB::kIssueImageDefault; // image code of the state
    uint32_t ActiveMappingID = 0;                     // mapping it is active in; 0 none

    // All ten fields equal; texts compared exactly.
    bool operator==(const TUserIssue& other) const
    {
        return TypeID == other.TypeID && IssueID == other.IssueID && IssueRef == other.IssueRef &&
               Description == other.Description && StateID == other.StateID &&
               State == other.State && OwnerID == other.OwnerID && Owner == other.Owner &&
               Image == other.Image && ActiveMappingID == other.ActiveMappingID;
    }
    bool operator!=(const TUserIssue& other) const { return !operator==(other); }
};

// One row of the user issue type table of a connection ("user_issue_type").
struct TUserIssueType
{
    uint32_t TypeID = 0; // issue type
    VCM::CString Name;   // its name
};

} // namespace TARNIX::VRO
