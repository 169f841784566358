// Linking a task of the user's task list to a changeset of the workspace.

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMNetwork.h"
#include "vdb/VDBWSChangeTables.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWMyTasksEnum.h"

namespace TARNIX::VRW
{

unsigned int CWorkspace::AssociateTask(unsigned int taskID)
{
    const ETaskLink result = LinkTask(taskID);
    return result == ETaskLink::LINKED || result == ETaskLink::ALREADY_LINKED ? 0 : 1;
}

CWorkspace::ETaskLink CWorkspace::LinkTask(unsigned int taskID)
{
    VRO::CReposViewProxy* repos = GetReposViewProxy();
    if (!repos)
        return ETaskLink::FAILED;
    CMyTasksEnum tasks(repos->GetConnectionID(), repos->GetID());
    VDB::TTaskRecord task;
    if (!tasks.GetByID(taskID, task))
        return ETaskLink::NOT_IN_LIST;
    if (task.ChangeID != 0 && task.WorkspaceID == GetID())
        return ETaskLink::ALREADY_LINKED;
    // Only local records change: the changeset's name and the task's row. Nothing is pulled
    // from or pushed to the server, so the link can be made offline and from the GUI thread.
    VCM::TObjectInvokeRef<CChangeProxy> proxy = GetChangeProxy(nullptr, false);
    if (!proxy.IsOk())
        return ETaskLink::FAILED;
    proxy->SetSendChanges(false);
    VCM::TObjectInvokeRef<CChangeItemProxy> items = proxy->GetChangeItemProxy();
    if (!items.IsOk())
        return ETaskLink::FAILED;
    VDB::TChangeRecord change;
    if (items->GetChange(VCM::CString(), change, false, false) && change.Description.IsEmpty() &&
        items->GetChange(VCM::CString(), change, true, false))
    {
        change.Description = task.Name;
        items->UpdateChange(change);
    }
    else
    {
        change = VDB::TChangeRecord();
        items->AddChange(task.Name, VCM::CIdentity(), change, VCM::CString());
    }
    const unsigned int changeID = change.ID;
    items = VCM::TObjectInvokeRef<CChangeItemProxy>();
    // The task names the changeset only once the changeset is stored: a failed commit leaves
    // the task as it was rather than pointing at a changeset that never came to be.
    if (proxy->Commit(false) != 0)
        return ETaskLink::FAILED;
    tasks.UpdateTaskChangeID(task, GetID(), changeID);
    return ETaskLink::LINKED;
}

} // namespace TARNIX::VRW
