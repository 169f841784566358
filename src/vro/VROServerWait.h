#pragma once

// The wait of a report object for messages the server streams to it (a stylesheet, report
// XML, the template list). It pumps the proxy's online connection on the calling thread, as a
// method call does, and is bounded as a method call is: it gives up once the server has sent
// nothing for the method-call limit (unless the client option "NoTimeout" lifts it), and
// when the connection is lost.

#include <cstdint>
#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

enum TServerWaitEnd
{
    WAIT_DONE = 0,      // done() answered true
    WAIT_NO_CONNECTION, // the proxy has no online connection (none before or it was lost)
    WAIT_TIMED_OUT,     // the server stayed silent for the limit; message 0x80000376 shown
    WAIT_CANCELLED,     // the user cancelled the progress (only when cancellable)
};

// Pumps until done() is true. activity() is a count that grows with every message the
// waiting object receives: each change starts the limit again.
TServerWaitEnd WaitForServer(VRM::IConnectionProxyBase* proxy, const std::function<bool()>& done,
                             const std::function<uint64_t()>& activity, bool cancellable);

} // namespace TARNIX::VRO
