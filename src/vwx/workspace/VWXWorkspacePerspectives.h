#pragma once

#include "vwx/services/VWXServices.h"

// What the workspace family registers of its task areas: the perspective of an open workspace,
// the My Workspaces and My Work perspectives of a repository, and the nodes of the workspace
// perspective's pages.

namespace TARNIX::VWX
{

void InstallWorkspacePerspectives(CServices& services);

} // namespace TARNIX::VWX
