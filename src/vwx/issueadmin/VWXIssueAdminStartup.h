#pragma once

namespace TARNIX::VWX
{

// Registers the issue administration windows: the issue field wizard (CIssueAdminOpeners) and
// the nodes of the issue administration tree (the connection node factory's kinds 48 to 57).
void InstallIssueAdminWindows();

} // namespace TARNIX::VWX
