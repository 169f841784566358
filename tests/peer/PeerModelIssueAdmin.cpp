// The issue administration records of the test server's model: types, states, actions and
// fields deleted and changed, valid actions, mandatory fields and templates.

#include "peer/PeerModel.h"

#include <algorithm>

namespace TARNIX::TEST
{

namespace
{

template <class T>
bool EraseID(std::vector<T>& records, uint32_t id)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [id](const T& one) { return one.m_nID == id; });
    if (it == records.end())
        return false;
    records.erase(it);
    return true;
}

template <class T>
T* FindID(std::vector<T>& records, uint32_t id)
{
    for (T& one : records)
        if (one.m_nID == id)
            return &one;
    return nullptr;
}

} // namespace

bool CPeerModel::DeleteIssueType(uint32_t type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueTypes, type);
}

bool CPeerModel::ModifyIssueType(const TModelIssueType& type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueType* stored = FindID(m_aIssueTypes, type.m_nID);
    if (!stored)
        return false;
    stored->m_strName = type.m_strName;
    stored->m_strFormat = type.m_strFormat;
    stored->m_nCreation = type.m_nCreation;
    return true;
}

bool CPeerModel::DeleteIssueState(uint32_t state)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueStates, state);
}

uint32_t CPeerModel::StoreIssueState(const TModelIssueState& state)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    if (state.m_nID == 0)
    {
        TModelIssueState added = state;
        added.m_nID = m_nNextIssueMeta++;
        m_aIssueStates.push_back(added);
        return added.m_nID;
    }
    TModelIssueState* stored = FindID(m_aIssueStates, state.m_nID);
    if (!stored)
        return 0;
    *stored = state;
    return state.m_nID;
}

bool CPeerModel::SetValidActions(uint32_t state, const std::vector<uint32_t>& actions)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueState* stored = FindID(m_aIssueStates, state);
    if (!stored)
        return false;
    stored->m_aActions = actions;
    return true;
}

bool CPeerModel::DeleteIssueAction(uint32_t action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueActions, action);
}

bool CPeerModel::SetMandatoryField(uint32_t action, uint32_t field, bool member)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueAction* stored = FindID(m_aIssueActions, action);
    if (!stored)
        return false;
    std::vector<uint32_t>& fields = stored->m_aMandatory;
    fields.erase(std::remove(fields.begin(), fields.end(), field), fields.end());
    if (member)
        fields.push_back(field);
    return true;
}

bool CPeerModel::DeleteIssueField(uint32_t field)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return EraseID(m_aIssueFields, field);
}

bool CPeerModel::AddIssueTemplate(uint32_t type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    if (!FindID(m_aIssueTypes, type))
        return false;
    m_aIssueTemplates.push_back(type);
    return true;
}

std::vector<uint32_t> CPeerModel::GetIssueTemplates() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueTemplates;
}

} // namespace TARNIX::TEST
