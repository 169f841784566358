#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// "My Issues" and its entries (kinds 65 and 66), the workspaces' "Active Issues" (kind 67), the
// activation dialog and its browse-only form, and the issue-submit wizard; with the rows of the
// family's kinds in the repository factory (InstallIssuesNodeRows).
void InstallMyIssuesWindows(CServices& services);

} // namespace TARNIX::VWX
