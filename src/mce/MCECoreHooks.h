#pragma once

// The core's hooks, installed in one place (MCECoreHooks.cpp lists each with the layer that
// calls it). This module is the top of the core, the one that sees every other.

namespace TARNIX::MCE
{

// Installs every hook of libtarnix-core; once per process, later calls do nothing. Called where
// the core starts: the program (through the GUI's hook file), the SDK, and each test, fuzz and
// benchmark program.
void InstallCoreHooks();

} // namespace TARNIX::MCE
