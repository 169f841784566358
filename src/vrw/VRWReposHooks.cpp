// Plugs the workspace lists and the task list into the repository objects below them, which
// cannot name them: installed when the library loads.

#include "vro/VROConnectionProxy.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"

namespace TARNIX::VRW
{

namespace
{

CWorkspaceEnum* WorkListFor(VRO::CReposViewProxy* proxy, VRO::TWorkspaceListOp op,
                            CWorkspaceEnum* list)
{
    switch (op)
    {
    case VRO::TWorkspaceListOp::Make:
    {
        list = new CWorkspaceEnum(proxy);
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
        return list && list->Initialise() ? list : nullptr;
    case VRO::TWorkspaceListOp::Orphan:
    {
        // The proxy is being destroyed: its references are not given back.
        VCM::TObjectRef<CWorkspace> workspace;
        unsigned int pos = 0;
        for (bool more = list && list->GetFirst(workspace, pos); more;
             more = list->GetNext(workspace, pos))
            if (workspace.IsOk())
                workspace.GetObject()->SetReposViewProxy(nullptr);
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

bool SynchroniseTasks(VRO::CReposView* view, unsigned int connectionID, unsigned int reposID)
{
    CMyTasksEnum tasks(connectionID, reposID);
    return tasks.SynchroniseWithRepos(view);
}

// The workspace of one repository whose root holds the path, for the connection's path lookup.
bool FindWorkspace(VRO::CReposViewProxy* repos, const VCM::CFilePath& path,
                   VCM::TObjectRef<CWorkspace>& workspace, VCM::CFilePath& workspacePath,
                   VCM::CFilePath* rootPath)
{
    CWorkspaceEnum* const list = repos ? repos->GetWorkspaceEnum() : nullptr;
    return list && list->FindWorkspaceForPath(path, workspace, workspacePath, rootPath);
}

struct TInstallReposHooks
{
    TInstallReposHooks()
    {
        VRO::CReposViewProxy::SetWorkspaceListHook(&WorkListFor);
        VRO::CReposView::SetTaskSynchroniser(&SynchroniseTasks);
        VRM::CConnectionProxy::SetWorkspaceFinder(&FindWorkspace);
    }
} s_tInstallReposHooks;

} // namespace

} // namespace TARNIX::VRW
