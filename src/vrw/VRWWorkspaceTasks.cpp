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
    VRO::CReposViewProxy* repos = GetReposViewProxy();
    if (!repos)
        return 1;
    CMyTasksEnum tasks(repos->GetConnectionID(), repos->GetID());
    VDB::TTaskRecord task;
    if (!tasks.GetByID(taskID, task))
        return 1;
    if (task.ChangeID != 0 && task.WorkspaceID == GetID())
        return 0;
    // Only local records change: the changeset's name and the task's row. Nothing is pulled
    // from or pushed to the server, so the link can be made offline and from the GUI thread.
    VCM::TObjectInvokeRef<CChangeProxy> proxy = GetChangeProxy(nullptr, false);
    if (!proxy.IsOk())
        return 1;
    proxy->SetSendChanges(false);
    VCM::TObjectInvokeRef<CChangeItemProxy> items = proxy->GetChangeItemProxy();
    if (!items.IsOk())
        return 1;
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
        return 1;
    tasks.UpdateTaskChangeID(task, GetID(), changeID);
    return 0;
}

} // namespace TARNIX::VRW
