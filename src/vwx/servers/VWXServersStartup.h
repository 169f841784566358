#pragma once

#include "vwx/services/VWXServices.h"

// What the server tree's windows register at start-up: the entry point calls it once, before
// the main window opens; tests call it before they make one.

namespace TARNIX::VWX
{

void InstallServersWindows(CServices& services);

} // namespace TARNIX::VWX
