#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the reports tree's nodes with the repository's node factory and the Reports
// perspective with the main window.
void InstallReportsWindows(CServices& services);

} // namespace TARNIX::VWX
