// The policy sets of the test model: added with a fresh ID, replaced and removed by ID.

#include "peer/PeerModel.h"

namespace TARNIX::TEST
{

// A `from` that names a kept set replaces the policies in `set` with that set's; 0, or an ID no
// set has, leaves them as passed. `set` is the function's own copy, so the returned ID is how the
// caller learns it.
uint32_t CPeerModel::AddPolicySet(TModelPolicySet set, uint32_t from)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    if (from != 0)
        for (const TModelPolicySet& one : m_aPolicySets)
            if (one.m_nID == from)
                set.m_strPolicies = one.m_strPolicies;
    set.m_nID = m_nNextPolicySet++;
    m_aPolicySets.push_back(set);
    return set.m_nID;
}

// Replaces the whole entry at its place in the list; an unknown ID changes nothing and gives
// false.
bool CPeerModel::UpdatePolicySet(const TModelPolicySet& set)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelPolicySet& one : m_aPolicySets)
        if (one.m_nID == set.m_nID)
        {
            one = set;
            return true;
        }
    return false;
}

bool CPeerModel::DeletePolicySet(uint32_t id)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (auto it = m_aPolicySets.begin(); it != m_aPolicySets.end(); ++it)
        if (it->m_nID == id)
        {
            // The erase invalidates `it`, so the loop must be left at once.
            m_aPolicySets.erase(it);
            return true;
        }
    return false;
}

std::vector<TModelPolicySet> CPeerModel::GetPolicySets() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aPolicySets;
}

// Hands out a copy, which stays valid after the lock is released.
std::optional<TModelPolicySet> CPeerModel::FindPolicySet(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (const TModelPolicySet& one : m_aPolicySets)
        if (one.m_nID == id)
            return one;
    return std::nullopt;
}

} // namespace TARNIX::TEST
