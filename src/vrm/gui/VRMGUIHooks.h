#pragma once

// The GUI's hooks, installed in one place (VRMGUIHooks.cpp lists each with the layer that calls
// it). This module is the top of the GUI library, the one that sees every other of it.

namespace TARNIX::VRM
{

// Installs the core's hooks, then every hook of libtarnix-gui; once per process. Called where the
// GUI starts: the program's main and the GUI's test main.
void InstallGUIHooks();

} // namespace TARNIX::VRM
