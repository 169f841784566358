// The workspace lists and the task list as the repository objects below them ask for them
// (VRWReposHooks.h).

#include "vrw/VRWReposHooks.h"

#include "vro/VROConnectionProxy.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"

namespace TARNIX::VRW
{

// Make ignores the list passed in and returns a new one with a reference held for the caller.
// Orphan and Release give that reference back and return null.
CWorkspaceEnum* ReposWorkspaceList(VRO::CReposViewProxy* proxy, VRO::TWorkspaceListOp op,
                                   CWorkspaceEnum* list)
{
    switch (op)
    {
    case VRO::TWorkspaceListOp::Make:
    {
        list = new CWorkspaceEnum(proxy);
        // Taken before Initialise, so that both ways of failing, false and an exception, can
        // dispose of the list with ReleaseRef.
        list->AddRef();
        try
        {
            if (list->Initialise())
                return list;
        }
        catch (...)
        {
            list->ReleaseRef();
            throw;
        }
        list->ReleaseRef();
        return nullptr;
    }
    case VRO::TWorkspaceListOp::Reload:
        // Null reports a failed reload but releases nothing: the caller still has its reference to
        // the list.
        return list && list->Initialise() ? list : nullptr;
    case VRO::TWorkspaceListOp::Orphan:
    {
        // The proxy is being destroyed: its references are not given back.
        VCM::TObjectRef<CWorkspace> workspace;
        unsigned int pos = 0;
        // A workspace can be referenced from elsewhere and outlive the list, so its pointer to the
        // proxy is cleared while the list can still be walked.
        for (bool more = list && list->GetFirst(workspace, pos); more;
             more = list->GetNext(workspace, pos))
            if (workspace.IsOk())
                workspace.GetObject()->SetReposViewProxy(nullptr);
        // Lets go of the last workspace visited before the list is released.
        workspace = VCM::TObjectRef<CWorkspace>();
        if (list)
            list->ReleaseRef();
        return nullptr;
    }
    case VRO::TWorkspaceListOp::Release:
        if (list)
            list->ReleaseRef();
        return nullptr;
    }
    return nullptr;
}

bool SynchroniseReposTasks(VRO::CReposView* view, unsigned int connectionID, unsigned int reposID)
{
    CMyTasksEnum tasks(connectionID, reposID);
    return tasks.SynchroniseWithRepos(view);
}

bool FindReposWorkspace(VRO::CReposViewProxy* repos, const VCM::CFilePath& path,
                        VCM::TObjectRef<CWorkspace>& workspace, VCM::CFilePath& workspacePath,
                        VCM::CFilePath* rootPath)
{
    // A null proxy and a proxy without a list both count as not found.
    CWorkspaceEnum* const list = repos ? repos->GetWorkspaceEnum() : nullptr;
    return list && list->FindWorkspaceForPath(path, workspace, workspacePath, rootPath);
}

} // namespace TARNIX::VRW
