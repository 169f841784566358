#pragma once

#include "vcm/VCMString.h"

#include <cstdint>

namespace TARNIX::VRO
{

// One user issue of the local issue table.
struct TUserIssue
{
    uint32_t m_nIssueType = 0;   // issue-type number
    uint32_t m_nIssue = 0;       // issue number within its type
    VCM::CString m_strReference; // reference text
    VCM::CString m_strDisplay;   // display text
    uint32_t m_nState = 0;       // state number
    VCM::CString m_strStateName; // name of the state
    uint32_t m_nOwner = 0;       // owner (user) number
    VCM::CString m_strOwnerName; // name of the owner
    int32_t m_nStateImage = 0;   // image shown for the state
    int32_t m_nReserved = 0;     // 0 when the record is created

    // All ten members equal; texts compared exactly.
    bool operator==(const TUserIssue& other) const
    {
        return m_nIssueType == other.m_nIssueType && m_nIssue == other.m_nIssue &&
               m_strReference == other.m_strReference && m_strDisplay == other.m_strDisplay &&
               m_nState == other.m_nState && m_strStateName == other.m_strStateName &&
               m_nOwner == other.m_nOwner && m_strOwnerName == other.m_strOwnerName &&
               m_nStateImage == other.m_nStateImage && m_nReserved == other.m_nReserved;
    }
    bool operator!=(const TUserIssue& other) const { return !operator==(other); }
};

} // namespace TARNIX::VRO
