#pragma once

// The change and issue integrations of a changeset as update and stream-merge messages carry
// them: change: ID, ParentID, StreamID, ChangeRef, full flag; issue: ID, IssueRef, ParentID,
// full flag.

#include "vcm/VCMBuffer.h"
#include "vdb/VDBChangeIntegrations.h"

namespace TARNIX::VRO
{

inline VDB::TChangeInteg ReadChangeInteg(VCM::CBuffer& msg)
{
    VDB::TChangeInteg integ;
    unsigned char full = 0;
    msg.Get(integ.ID);
    msg.Get(integ.ParentID);
    msg.Get(integ.StreamID);
    msg.Get(integ.ChangeRef);
    msg.Get(full);
    integ.IsFull = full != 0;
    return integ;
}

inline VDB::TIssueInteg ReadIssueInteg(VCM::CBuffer& msg)
{
    VDB::TIssueInteg integ;
    unsigned char full = 0;
    msg.Get(integ.ID);
    msg.Get(integ.IssueRef);
    msg.Get(integ.ParentID);
    msg.Get(full);
    integ.IsFull = full != 0;
    return integ;
}

} // namespace TARNIX::VRO
