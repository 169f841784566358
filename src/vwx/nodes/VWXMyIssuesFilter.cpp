// The "My Issues" filter of a connection, built from the user's record. The record is looked up
// in the background when the user list is not known yet: the window never waits.

#include "vce/VCEMyIssuesFilter.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"

#include <memory>

namespace TARNIX::VWX
{
namespace
{

// The filter of the user's record, groups included when asked for or when the option says so.
VCM::CString BuildFilter(const VRO::TUser& user, bool groups)
{
    VCE::TMyIssuesUser selected;
    selected.m_nUserID = user.m_nID;
    selected.m_aGroupIDs = user.m_aGroupIDs;
    return VCE::BuildMyIssuesFilter(selected,
                                    groups || VRO::COptionsConfig().ShowGroupsInMyIssues());
}

VRO::CUserEnum* UserListOf(const VCM::TObjectInvokeRef<VRM::CConnection>& connection)
{
    return connection.IsOk() ? dynamic_cast<VRO::CUserEnum*>(connection->GetUserEnum().GetObject())
                             : nullptr;
}

} // namespace

// Looks the user's record up on a thread of its own (the user list may have to be fetched)
// and hands the filter to the connection's factory, if it is still there, on the GUI thread.
class CMyIssuesFilterTask : public wxObject
{
public:
    CMyIssuesFilterTask(unsigned int nodeID, VCM::TObjectInvokeRef<VRM::CConnection> connection,
                        bool groups, unsigned int generation)
        : m_nNodeID(nodeID), m_oConnection(std::move(connection)), m_bGroups(groups),
          m_nGeneration(generation)
    {
    }
    void Work(void*)
    {
        if (!m_oConnection.IsOk())
            return;
        // The list is held for the lookup's length: the connection may be closed meanwhile,
        // which lets go of its objects; the lookup then ends without an answer.
        VCM::TObjectInvokeRef<VRM::CMsgTarget> list = m_oConnection->GetUserEnum();
        if (auto* users = dynamic_cast<VRO::CUserEnum*>(list.GetObject()))
            m_bFound = users->GetByID(m_oConnection->GetUserID(), m_tUser);
    }
    void Complete(void*)
    {
        std::unique_ptr<CMyIssuesFilterTask> self(this);
        auto* node = dynamic_cast<CConnectionNode*>(CNode::FindNode(m_nNodeID));
        CConnectionNodeFactory* factory = node ? node->GetFactory() : nullptr;
        if (factory)
            factory->MyIssuesFilterFetched(
                m_bGroups, m_bFound ? BuildFilter(m_tUser, m_bGroups) : VCM::CString(),
                m_nGeneration);
    }

private:
    unsigned int m_nNodeID;                                // the connection node that asked
    VCM::TObjectInvokeRef<VRM::CConnection> m_oConnection; // held until the answer
    bool m_bGroups;
    unsigned int m_nGeneration;
    VRO::TUser m_tUser;
    bool m_bFound = false;
};

VCM::CString CConnectionNodeFactory::GetMyIssuesFilter(bool groups)
{
    const int variant = groups ? 1 : 0;
    if (!m_aMyIssuesFilter[variant].IsEmpty())
        return m_aMyIssuesFilter[variant];
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsConnected() || m_aMyIssuesAsked[variant])
        return VCM::CString();
    VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetRawConnection();
    VRO::CUserEnum* users = UserListOf(connection);
    if (!users)
        return VCM::CString();
    if (users->IsComplete())
    {
        // The list is here already: nothing to wait for.
        VRO::TUser user;
        if (users->GetByID(connection->GetUserID(), user))
            m_aMyIssuesFilter[variant] = BuildFilter(user, groups);
        return m_aMyIssuesFilter[variant];
    }
    m_aMyIssuesAsked[variant] = true;
    auto* task =
        new CMyIssuesFilterTask(m_pConnection->GetID(), connection, groups, m_nMyIssuesGeneration);
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CMyIssuesFilterTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CMyIssuesFilterTask::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
    return VCM::CString();
}

void CConnectionNodeFactory::MyIssuesFilterFetched(bool groups, const VCM::CString& text,
                                                   unsigned int generation)
{
    if (generation != m_nMyIssuesGeneration)
        return;
    const int variant = groups ? 1 : 0;
    m_aMyIssuesAsked[variant] = false;
    // An empty answer is not kept: the next request asks again.
    m_aMyIssuesFilter[variant] = text;
    if (text.IsEmpty())
        return;
    // The lists of the user's issues ask again.
    for (const auto& entry : m_oRepos)
        for (TNodeType kind : {NODE_MY_ISSUES, NODE_MY_WORK})
            if (CNode* node = entry.second->FindTableNode(kind))
                node->Refresh(-1, true, true);
}

} // namespace TARNIX::VWX
