/*
 * Guards the apply flag and the list of noted filter texts with one mutex; GetFilters returns a
 * copy, so a caller can read it while Note appends.
 */
#include "peer/PeerIssueFilters.h"

namespace TARNIX::TEST
{

void CPeerIssueFilters::SetApply(bool apply)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bApply = apply;
}

bool CPeerIssueFilters::GetApply() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_bApply;
}

void CPeerIssueFilters::Note(const std::string& filter)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aFilters.push_back(filter);
}

std::vector<std::string> CPeerIssueFilters::GetFilters() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aFilters;
}

} // namespace TARNIX::TEST
