/*
 * Pumps a list's connection until its records are in, measuring silence by a message counter
 * rather than by the total time taken. OnRxMsg raises the counter while ProcessMsgs runs inside
 * WaitForList, and the wait compares it with the value it last saw to restart its clock. Each
 * round asks done(), pumps once, then checks for connection loss, cancellation, progress and the
 * limit, in that order. The pair helpers turn two parallel arrays into one interleaved stream and
 * back.
 */
#include "vro/VROListTarget.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vro/VROOptionsConfig.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CListTarget, VRM::CMsgTarget);

CListTarget::CListTarget(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

void CListTarget::OnRxMsg(VCM::CBuffer& msg)
{
    // Counted before dispatch, so a message whose handler throws still counts.
    ++m_nMessages;
    OnListMsg(msg);
}

bool CListTarget::HasOwnConnection()
{
    return GetOwnConnection(false).IsOk();
}

bool CListTarget::IsServerAtLeast(int major, int minor, int letter)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    return proxy && proxy->IsServerVersionAtLeast(major, minor, letter, false);
}

void CListTarget::ReleaseProxyless()
{
    // After the delete no member may be touched, so a Release() must do nothing more with the list
    // after this call.
    if (GetRefCount() == 0)
        delete this;
    else
        ReleaseRef();
}

void ReadPairs(VCM::CBuffer& msg, VCM::CArray<unsigned int>& first,
               VCM::CArray<unsigned int>& second)
{
    first.RemoveAll();
    second.RemoveAll();
    unsigned int count = 0;
    // A body of 2, 7, 8, 9, 10 gives first {7, 9} and second {8, 10}.
    msg.Get(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        unsigned int a = 0;
        unsigned int b = 0;
        msg.Get(a);
        msg.Get(b);
        first.Add(a);
        second.Add(b);
    }
}

bool WritePairs(VCM::CBuffer& msg, const VCM::CArray<unsigned int>& first,
                const VCM::CArray<unsigned int>& second)
{
    if (first.GetCount() != second.GetCount())
        return false;
    msg.Add(static_cast<unsigned int>(first.GetCount()));
    for (int i = 0; i < first.GetCount(); ++i)
    {
        msg.Add(first[i]);
        msg.Add(second[i]);
    }
    return true;
}

bool CListTarget::WaitForList(const std::function<bool()>& done)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy)
        return done();
    // The handlers run during the pump may drop every other hold on the proxy.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> proxyHold(proxy);
    proxy->BeginMethodCall();
    // Balances BeginMethodCall on every return and throw; declared after proxyHold, it is
    // destroyed first, while the proxy is still held.
    struct TEndCall
    {
        VRM::IConnectionProxyBase* m_pProxy;
        ~TEndCall() { m_pProxy->EndMethodCall(); }
    } endCall{proxy};

    uint64_t seen = m_nMessages;
    uint64_t since = VRM::ClockNowMicroseconds();
    bool noLimit = false;
    VRM::CLastLook lastLook;
    for (;;)
    {
        if (done())
            return true;
        // Fetched anew each round, since a handler run by the pump may have changed the proxy's
        // connection.
        VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
        if (!connection.IsOk())
            return false;
        const bool wasConnected = proxy->IsConnected();
        try
        {
            connection->ProcessMsgs();
        }
        catch (VRM::EServerDisconnected&)
        {
            // Records that came before the loss may have completed the list, so done() decides the
            // result.
            return done();
        }
        catch (EBaseException&)
        {
            // A handler's failure was shown and dropped the connection: the list fails with it.
            if (!connection->IsConnected())
                return done();
            throw;
        }
        if (wasConnected && !proxy->IsConnected())
            return done();
        // The records that still come fill the list for a later wait.
        if (!done() && VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
        if (m_nMessages != seen)
        {
            seen = m_nMessages;
            since = VRM::ClockNowMicroseconds();
            lastLook.Reset();
            continue;
        }
        const bool runOut =
            !noLimit && VRM::ClockNowMicroseconds() - since >= VRM::kMethodCallLimitMicroseconds;
        // The option is looked up only once the limit has run out, and noLimit then spares the
        // rest of this wait the check.
        if (runOut && COptionsConfig().NoMethodCallTimeout())
        {
            noLimit = true;
            continue;
        }
        if (lastLook.GiveUp(runOut))
        {
            if (done())
                return true;
            proxy->ReportMessage(VRM::kMsgMethodCallTimedOut);
            return false;
        }
    }
}

} // namespace TARNIX::VRO
