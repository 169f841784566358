#pragma once

// The server side of a stream switch as the remote operations give it
// (src/vro/ops/VROStreamSwitchServer.cpp).

namespace TARNIX::VRW
{
class IStreamSwitchServer;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

// The one server side of the process (IStreamSwitchServer::Install, installed by the core's hook
// file). Never null; lives until the process ends.
VRW::IStreamSwitchServer* GetStreamSwitchServer();

} // namespace TARNIX::VRO
