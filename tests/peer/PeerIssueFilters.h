#pragma once

// The issue lists of the stateful test server by filter: every filter text the client sent with
// an issue list request (view call 1), in order, and, once a test asks for it, lists that hold
// only the issues the filter matches (PeerConditionHolds); by default every issue is listed.

#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

class CPeerIssueFilters
{
public:
    void SetApply(bool apply);
    bool GetApply() const;
    void Note(const std::string& filter);
    std::vector<std::string> GetFilters() const;

private:
    mutable std::mutex m_oMutex;
    bool m_bApply = false;
    std::vector<std::string> m_aFilters;
};

} // namespace TARNIX::TEST
