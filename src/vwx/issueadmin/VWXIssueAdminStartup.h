#pragma once

namespace TARNIX::VWX
{

// Registers the issue administration windows (CIssueAdminOpeners): the issue field and action
// wizards, the issue type property sheet and the new issue type wizard.
void InstallIssueAdminWindows();

} // namespace TARNIX::VWX
