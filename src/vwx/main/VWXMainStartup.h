#pragma once

// The program's start-up before the application object runs: the libraries' hooks, the main
// window's maker and every window family's openers, makers and node kinds, in the order they
// depend on one another, filled into the application's services. The entry point calls it
// once; so does the test of the start-up, which then checks that no slot the foundation
// declares stays empty.

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

void InstallProgram(CServices& services);

} // namespace TARNIX::VWX
