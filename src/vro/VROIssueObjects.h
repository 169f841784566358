#pragma once

// Registers the issue tracker's lists that the server may create (connection message 6):
// type 13 the issue list and type 22 the issue views. Safe to call more than once.

namespace TARNIX::VRO
{

void RegisterIssueObjectTypes();

} // namespace TARNIX::VRO
