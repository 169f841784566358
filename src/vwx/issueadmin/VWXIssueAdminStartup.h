#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the issue administration windows (CIssueAdminOpeners): the issue field and action
// wizards, the issue type property sheet and the new issue type wizard; and the nodes of the
// issue administration tree (the connection node factory's kinds 48 to 57).
void InstallIssueAdminWindows(CServices& services);

} // namespace TARNIX::VWX
