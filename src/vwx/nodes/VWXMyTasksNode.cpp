/*
 * Fills a repository's task list from the records stored locally. While the connection is up, a
 * refresh first has the server bring those records up to date, and it then reads them back the
 * same way as it does offline. The page maker and the options sheet are not held by the node: both
 * come from one slot structure in the application's services.
 */
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{
CMyTasksNode::TPageMaker& PageMaker()
{
    return Services().Get<CMyTasksNodeMakers>().m_fPage;
}

CMyTasksNode::TOptionsSheet& OptionsSheet()
{
    return Services().Get<CMyTasksNodeMakers>().m_fOptionsSheet;
}
} // namespace

CMyTasksNode::CMyTasksNode(CReposNodeFactory* factory, TNodeType type)
    : CNode(type, factory, IMAGE, IMAGE, L"My Tasks", type == NODE_MY_TASKS ? 3u : 0u)
{
    if (type == NODE_MY_TASKS)
        SetSortCol(0, false);
}

void CMyTasksNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // Returning here leaves the array empty, and the caller takes that as the answer: children
    // listed earlier are dropped.
    if (!connection)
        return;
    if (connection->IsConnected())
    {
        CServerProgressScope progress(connection, L"Getting your tasks");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (view.IsOk())
                view->UpdateUserTasks();
        }
        catch (const VRM::EProgressCancel&)
        {
            // The cancel stops here and does not reach CNode::PerformRefresh, which would keep the
            // old children; the stored records are listed instead.
            wxLogTrace(L"tarnix", L"My Tasks listing cancelled");
        }
    }
    // Offline, or cancelled: the list as last stored.
    VRW::CMyTasksEnum stored(connection->GetConnectionID(), repos->GetID());
    VDB::TTaskRecord task;
    for (bool more = stored.GetFirst(task); more; more = stored.GetNext(task))
    {
        // The node the factory keeps under the task's ID (made or given the record).
        if (!factory->GetMyTaskNode(task).IsOk())
            continue;
        // The factory's own table gives the node to list. A task without one is left out.
        if (CNode* node = factory->FindTableNode(NODE_MY_TASK, task.ID))
            children.Add(CNodePtr(node));
    }
}

CMyTasksNode::~CMyTasksNode() = default;

CReposNodeFactory* CMyTasksNode::GetReposFactory() const
{
    // The cast holds because the constructor accepts no other kind of factory.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

VCM::CString CMyTasksNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"ID";
    case 1:
        return L"Name";
    default:
        return VCM::CString();
    }
}

const CMyTasksNode::TPageMaker& CMyTasksNode::GetPageMaker()
{
    return PageMaker();
}

const CMyTasksNode::TOptionsSheet& CMyTasksNode::GetOptionsSheet()
{
    return OptionsSheet();
}

} // namespace TARNIX::VWX
