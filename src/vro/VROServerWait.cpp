#include "vro/VROServerWait.h"

#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"

namespace TARNIX::VRO
{

TServerWaitEnd WaitForServer(VRM::IConnectionProxyBase* proxy, const std::function<bool()>& done,
                             const std::function<uint64_t()>& activity, bool cancellable)
{
    if (!proxy)
        return done() ? WAIT_DONE : WAIT_NO_CONNECTION;
    // The proxy stays while its connection is pumped, whatever the handlers do.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> hold(proxy);
    uint64_t start = VRM::ClockNowMicroseconds();
    uint64_t seen = activity();
    bool noLimit = false;
    while (!done())
    {
        if (cancellable && proxy->OnProgressGetDoCancel())
            return WAIT_CANCELLED;
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
        if (!connection.IsOk() || !connection->IsConnected())
            return WAIT_NO_CONNECTION;
        proxy->BeginMethodCall();
        try
        {
            connection->ProcessMsgs();
        }
        catch (...)
        {
            proxy->EndMethodCall();
            throw;
        }
        proxy->EndMethodCall();
        if (done())
            break;
        const uint64_t now = VRM::ClockNowMicroseconds();
        const uint64_t count = activity();
        if (count != seen)
        {
            seen = count;
            start = now;
            continue;
        }
        if (!noLimit && now - start >= VRM::kMethodCallLimitMicroseconds)
        {
            if (COptionsConfig().NoMethodCallTimeout())
            {
                noLimit = true;
                continue;
            }
            proxy->ReportMessage(VRM::kMsgMethodCallTimedOut);
            return WAIT_TIMED_OUT;
        }
    }
    return WAIT_DONE;
}

} // namespace TARNIX::VRO
