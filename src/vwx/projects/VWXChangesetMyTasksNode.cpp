/*
 * Fills and updates a task list read from stored rows, consulting the server first when the
 * connection is up. A refresh has the server's view update the user's tasks, then reads the rows
 * back and divides them by whether they name this workspace and changeset. A tick runs the other
 * way: the stored row is written first, then the node, then the server, and last the views that
 * show the result. Columns come from the repository's own task node, and its factory supplies the
 * row nodes.
 */
#include "vwxprojects/VWXChangesetMyTasksNode.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXMyTaskNodes.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// Passes null through, so a caller can test the connection alone: one that is not null proves that
// the repository proxy was there too.
VRM::IConnectionProxyBase* ConnectionOf(VRO::CReposViewProxy* repos)
{
    return repos ? repos->GetConnection() : nullptr;
}

bool IsOnline(VRO::CReposViewProxy* repos)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(repos);
    return connection && connection->IsConnected();
}

} // namespace

CChangesetMyTasksNode::CChangesetMyTasksNode(CMappingNodeFactory* factory, unsigned int changeID)
    : CNode(NODE_CHANGESET_MY_TASKS, factory, IMAGE, IMAGE, VCM::CString(), 2),
      m_nChangeID(changeID)
{
    SetSortCol(1, false);
}

CChangesetMyTasksNode::~CChangesetMyTasksNode() = default;

CMappingNodeFactory* CChangesetMyTasksNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// The columns are borrowed from the repository's task table, whose factory also makes the row
// nodes. Without that table node there is one column, and GetListColHeader gives it an empty
// caption.
int CChangesetMyTasksNode::GetListColCount() const
{
    CMappingNodeFactory* factory = GetMappingFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    CNode* tasks = repos ? repos->FindTableNode(NODE_MY_TASKS) : nullptr;
    return tasks ? tasks->GetListColCount() : 1;
}

VCM::CString CChangesetMyTasksNode::GetListColHeader(int column) const
{
    CMappingNodeFactory* factory = GetMappingFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    CNode* tasks = repos ? repos->FindTableNode(NODE_MY_TASKS) : nullptr;
    return tasks ? tasks->GetListColHeader(column) : VCM::CString();
}

void CChangesetMyTasksNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = ConnectionOf(proxy);
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    // Past this test proxy and factory are used unchecked, since a connection can only be found
    // through both.
    if (!repos || !connection || !workspace.IsOk())
        return;
    if (connection->IsConnected())
    {
        CServerProgressScope progress(connection, L"Getting your tasks");
        // A cancel ends only the server's part, and the rows stored so far are still listed. Other
        // exceptions leave the method before a child is added.
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            if (view.IsOk())
                view->UpdateUserTasks();
        }
        catch (const VRM::EProgressCancel&)
        {
            wxLogTrace(L"tarnix", L"Task list of the changeset cancelled");
        }
    }
    const unsigned int workspaceID = workspace.GetObject()->GetID();
    VRW::CMyTasksEnum tasks(connection->GetConnectionID(), proxy->GetID());
    tasks.SetDetails(workspace.GetObject()->GetStreamID(), 0, 0);
    VCM::CArray<CNodePtr> cleared;
    VDB::TTaskRecord task;
    for (bool more = tasks.GetFirst(task); more; more = tasks.GetNext(task))
    {
        CMyTaskNodePtr node = repos->GetMyTaskNode(task);
        if (!node.IsOk())
            continue;
        // Both numbers must match, because the changeset is local to its workspace. For changeset
        // 7 of workspace 3, a row holding 3 and 7 is ticked, while rows with 4 and 7 or 0 and 0
        // are cleared.
        const bool ticked = task.WorkspaceID == workspaceID && task.ChangeID == m_nChangeID;
        node->SetChecked(ticked, false);
        (ticked ? children : cleared).Add(CNodePtr(node));
    }
    // The ticked tasks are already in children, so the cleared ones follow them, and each group
    // keeps the order of the enumeration.
    for (int i = 0; i < cleared.GetSize(); ++i)
        children.Add(cleared[i]);
}

void CChangesetMyTasksNode::OnChildChecked(CNodePtr child, bool ticked)
{
    CNode::OnChildChecked(child, ticked);
    CMyTaskNodePtr node(child);
    CMappingNodeFactory* factory = GetMappingFactory();
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = ConnectionOf(proxy);
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    // The base class has already handled the tick here, so leaving skips only the recording. A
    // connection implies a factory and a proxy, which is why neither is tested again below.
    if (!node.IsOk() || !connection || !workspace.IsOk())
        return;
    VDB::TTaskRecord task = node->GetTask();
    VRW::CMyTasksEnum tasks(connection->GetConnectionID(), proxy->GetID());
    // Clearing writes zero for both numbers. This precedes the talk with the server, so a
    // cancelled or failed call does not undo the local record.
    tasks.UpdateTaskChangeID(task, ticked ? workspace.GetObject()->GetID() : 0,
                             ticked ? m_nChangeID : 0);
    node->UpdateTask(task);
    if (IsOnline(proxy))
    {
        bool sent = false;
        {
            // The enclosing block ends this scope before the task lists are refreshed.
            CServerProgressScope progress(connection, L"Telling the server about the task");
            try
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
                VRO::CStreamDataEnumPtr one = view.IsOk()
                                                  ? view->GetStreamDataEnumForID(task.ID, true)
                                                  : VRO::CStreamDataEnumPtr();
                VRO::TStreamData item;
                // An item that has a ChangesetID is left alone, and so is one already in the
                // wanted state: ticking a task that is being worked on sends nothing.
                if (one.IsOk() && one->GetByID(task.ID, item) && item.ChangesetID == 0 &&
                    item.IsWorking() != ticked)
                {
                    if (ticked)
                        item.StartWork();
                    else
                        item.StopWork();
                    if (one->Update(item) != 0)
                        wxLogWarning(L"The server did not take the task's state of work.");
                    // Set whatever Update returned, so RefreshTasks follows a refusal as well.
                    sent = true;
                }
            }
            catch (const VRM::EProgressCancel&)
            {
                // The user stopped it: nothing was sent and there is nothing to report.
            }
            catch (const EBaseException& error)
            {
                wxLogWarning(L"The server did not take the task's state of work (%s).",
                             error.GetErrorMessage().wc_str());
            }
        }
        if (sent)
            if (CReposNodeFactory* repos = factory->GetReposFactory())
                repos->RefreshTasks();
    }
    // The workspace's changesets show which of them carry a task.
    CNodePtr mine = factory->GetMyChangesetsRow();
    // Runs offline too, since the stored link has changed either way.
    if (mine.IsOk() && mine->IsInitialised())
        mine->Refresh(0, true, false);
}

void InstallChangesetMyTasksNode(CServices& services)
{
    // The number in the kind's arguments becomes the changeset ID.
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_CHANGESET_MY_TASKS, [](CMappingNodeFactory& factory, const TMappingKindArgs& args)
        { return MadeNode(new CChangesetMyTasksNode(&factory, args.m_nNumber)); });
}

} // namespace TARNIX::VWX
