#pragma once

// The reinstate flag of a submitted file edit, for the stateful test server
// (PeerModelReinstate.cpp).

#include "peer/PeerFrames.h"

namespace TARNIX::TEST
{

// The integration list and the reinstate flag that follow the file type of message 5; false
// for an edit that names integrations (the flag is not read then) or leaves them out.
bool ReadSubmitReinstate(CPeerReader& in);

} // namespace TARNIX::TEST
