#pragma once

// What the repository objects below the workspace engine ask of it and cannot name: each is
// installed by the core's hook file (src/mce/MCECoreHooks.cpp).

namespace TARNIX::VCM
{
class CFilePath;
template <class T>
class TObjectRef;
} // namespace TARNIX::VCM

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
enum class TWorkspaceListOp;
} // namespace TARNIX::VRO

namespace TARNIX::VRW
{

class CWorkspace;
class CWorkspaceEnum;

// The workspace list of a repository (CReposViewProxy::SetWorkspaceListHook): made, reloaded,
// orphaned or released as `op` says.
CWorkspaceEnum* ReposWorkspaceList(VRO::CReposViewProxy* proxy, VRO::TWorkspaceListOp op,
                                   CWorkspaceEnum* list);
// Brings the user's task list in line with the repository (CReposView::SetTaskSynchroniser).
bool SynchroniseReposTasks(VRO::CReposView* view, unsigned int connectionID, unsigned int reposID);
// The workspace of one repository whose root holds the path, for the connection's path lookup
// (CConnectionProxy::SetWorkspaceFinder).
bool FindReposWorkspace(VRO::CReposViewProxy* repos, const VCM::CFilePath& path,
                        VCM::TObjectRef<CWorkspace>& workspace, VCM::CFilePath& workspacePath,
                        VCM::CFilePath* rootPath);

} // namespace TARNIX::VRW
