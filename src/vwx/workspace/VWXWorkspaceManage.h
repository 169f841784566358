#pragma once

#include "vwx/services/VWXServices.h"

// What the management of workspaces registers at start-up (called by InstallWorkspaceWindows):
// the new-workspace sheet of the repository node, the workspace property sheet and the
// delete question of the folder commands, the consistency wizard, and "My Workspaces".

namespace TARNIX::VWX
{

void InstallWorkspaceManagement(CServices& services);

} // namespace TARNIX::VWX
