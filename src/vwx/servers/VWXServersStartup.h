#pragma once

// What the server tree's windows register at start-up: the entry point calls it once, before
// the main window opens; tests call it before they make one.

namespace TARNIX::VWX
{

void InstallServersWindows();

} // namespace TARNIX::VWX
