// The order in which the model lists its issue types, for the windows that follow the
// server's order rather than the types' IDs.

#include "peer/PeerModel.h"

#include <algorithm>

namespace TARNIX::TEST
{

bool CPeerModel::ListIssueTypeFirst(uint32_t type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    auto found = std::find_if(m_aIssueTypes.begin(), m_aIssueTypes.end(),
                              [type](const TModelIssueType& one) { return one.m_nID == type; });
    if (found == m_aIssueTypes.end())
        return false;
    std::rotate(m_aIssueTypes.begin(), found, found + 1);
    return true;
}

} // namespace TARNIX::TEST
