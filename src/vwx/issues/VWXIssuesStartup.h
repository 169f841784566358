#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the issue views' windows: the repository factory's Issues, Issue Views, folder,
// view, issue and search-result nodes, the Issues perspective, and the issue view tree and
// issue rows that the merge of issues uses (CIssuePickers).
void InstallIssuesWindows(CServices& services);

} // namespace TARNIX::VWX
