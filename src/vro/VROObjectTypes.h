#pragma once

// Registers the classes of this module that the server creates (connection message 6): each
// record list and the repository view under its object-type number, with the connection hooks
// the lists install. It runs when the library loads; later calls do nothing.

namespace TARNIX::VRO
{

void RegisterObjectTypes();

} // namespace TARNIX::VRO
