#pragma once

// What the editors register at start-up: the entry point calls it once, before the main
// window opens; tests call it before they open an editor.

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the editor maker and the script editor maker (CViewMakers).
void InstallEditorsWindows(CServices& services);

} // namespace TARNIX::VWX
