#pragma once

// The projects family's part of the program's start-up.

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the repository node factory's makers of the Projects node, the project back-logs
// and the project item nodes (the class of each item's type), and the main window's creator
// of Projects perspectives.
void InstallProjectsWindows(CServices& services);

} // namespace TARNIX::VWX
