#pragma once

namespace TARNIX::VWX
{

// Registers the issue administration windows: the issue field wizard (CIssueAdminOpeners).
void InstallIssueAdminWindows();

} // namespace TARNIX::VWX
