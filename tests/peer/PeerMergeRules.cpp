/*
 * Keeps four independent tables under one mutex: rules, changeset states, stream words and the log
 * of calls. Methods lock for their whole body and hand out copies, so a caller holds nothing that
 * a change from another thread could pull away. The log is filled through Note alone; changing a
 * rule or a state does not write to it.
 */
#include "peer/PeerMergeRules.h"

namespace TARNIX::TEST
{

// Direction counts: a rule from 1 to 2 does not block one from 2 to 1. IDs start at 1, which
// leaves 0 free for the refusal, and a removed rule's ID is not given out again.
uint32_t CPeerMergeRules::Add(TModelMergeRule rule)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const auto& [id, known] : m_mRules)
        if (known.m_nSource == rule.m_nSource && known.m_nDestination == rule.m_nDestination)
            return 0;
    rule.m_nID = m_nNextID++;
    m_mRules[rule.m_nID] = rule;
    return rule.m_nID;
}

bool CPeerMergeRules::Update(const TModelMergeRule& rule)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRules.find(rule.m_nID);
    if (it == m_mRules.end())
        return false;
    it->second = rule;
    return true;
}

bool CPeerMergeRules::Remove(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_mRules.erase(id) > 0;
}

std::optional<TModelMergeRule> CPeerMergeRules::Find(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRules.find(id);
    if (it == m_mRules.end())
        return std::nullopt;
    return it->second;
}

// Comes out in ascending ID, the order of the map.
std::vector<TModelMergeRule> CPeerMergeRules::All() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelMergeRule> rules;
    for (const auto& [id, rule] : m_mRules)
        rules.push_back(rule);
    return rules;
}

uint16_t CPeerMergeRules::State(uint32_t source, uint32_t destination, uint32_t change) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mStates.find({source, destination, change});
    return it == m_mStates.end() ? 0 : it->second;
}

bool CPeerMergeRules::SetState(uint32_t source, uint32_t destination, uint32_t change,
                               uint16_t state, bool mustExist)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto key = std::make_tuple(source, destination, change);
    const bool exists = m_mStates.count(key) > 0;
    // With mustExist false an existing entry is refused, so an add cannot overwrite; with it true
    // a missing one is refused, so an update cannot create.
    if (exists != mustExist)
        return false;
    if (state == 0)
        m_mStates.erase(key);
    else
        m_mStates[key] = state;
    return true;
}

bool CPeerMergeRules::ClearState(uint32_t source, uint32_t destination, uint32_t change)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_mStates.erase({source, destination, change}) > 0;
}

void CPeerMergeRules::SetStreamWord(uint32_t stream, uint32_t word)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mStreamWords[stream] = word;
}

uint32_t CPeerMergeRules::StreamWord(uint32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mStreamWords.find(stream);
    return it == m_mStreamWords.end() ? 0 : it->second;
}

std::vector<std::string> CPeerMergeRules::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCalls;
}

void CPeerMergeRules::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.clear();
}

void CPeerMergeRules::Note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(call);
}

} // namespace TARNIX::TEST
