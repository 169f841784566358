#pragma once

// Registers the classes of this module that the server creates (connection message 6): each
// record list and the repository view under its object-type number. The core's hook file runs
// it (src/mce/MCECoreHooks.cpp); later calls do nothing.

namespace TARNIX::VRO
{

void RegisterObjectTypes();

} // namespace TARNIX::VRO
