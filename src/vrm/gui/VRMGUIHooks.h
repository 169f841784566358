#pragma once

// The GUI's hooks, installed in one place (VRMGUIHooks.cpp lists each with the layer that calls
// it). This module is the top of the GUI library, the one that sees every other of it.

namespace TARNIX::VWX
{
class CServices;
}

namespace TARNIX::VRM
{

// Fills what the GUI side of the connection lends the program's windows into a set of services:
// the maker of the server tree's connection proxies. The program's start-up calls it with the
// application's services, the GUI's test main with each test case's fresh set.
void InstallGUIServices(VWX::CServices& services);

// Installs the core's hooks, then every hook of libtarnix-gui; once per process. Called where the
// GUI starts: the program's main and the GUI's test main.
void InstallGUIHooks();

} // namespace TARNIX::VRM
