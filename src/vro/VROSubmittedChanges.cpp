#include "vro/VROSubmittedChanges.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"

namespace TARNIX::VRO
{

namespace
{

// The identifier of the first changeset of the list a reply names; empty for a refusal, a
// reply cut short, or a handle that names no changeset list.
VCM::CString FirstChangeIdentifier(VRM::CConnection& connection, VCM::CBuffer& reply)
{
    if (!VRM::CMsgTarget::IsServerReply(reply))
        return VCM::CString();
    unsigned short handle = 0;
    try
    {
        unsigned char result = VRM::kResultClientFailure;
        reply.Get(result);
        if (result != 0)
            return VCM::CString();
        reply.Get(handle);
    }
    catch (VCM::EBufferCorruption&)
    {
        return VCM::CString();
    }
    VCM::TObjectInvokeRef<VRM::CMsgTarget> object =
        connection.ObjectFromHandle(handle, VRM::OBJECT_CHANGE_ENUM);
    if (!object.IsOk() || !object->IsKindOf(wxCLASSINFO(CChangeEnum)))
        return VCM::CString();
    TListHold<CChangeEnum> list{static_cast<CChangeEnum*>(object.GetObject())};
    TChange change;
    POSITION pos = nullptr;
    return list->GetFirst(change, pos) ? change.m_strChangeID : VCM::CString();
}

} // namespace

std::vector<VCM::CString> SubmittedChangeIdentifiers(CReposView& view, VRM::CConnection& connection,
                                                     VRM::IConnectionProxyBase* proxy,
                                                     const std::vector<unsigned int>& references)
{
    std::vector<VCM::CString> identifiers(references.size());
    if (references.empty())
        return identifiers;
    // Other threads' plain pumps give way while this one waits for the replies, and the
    // proxy counts the wait as a method call, as it does a single call's.
    VRM::CConnection::CCallWaiting waiting(connection);
    struct TCallCount
    {
        VRM::IConnectionProxyBase* m_pProxy;
        VRM::CConnection& m_rConnection;
        TCallCount(VRM::IConnectionProxyBase* proxy, VRM::CConnection& connection)
            : m_pProxy(proxy), m_rConnection(connection)
        {
            VCM::CAutoMutex lock(m_rConnection.GetMutex());
            if (m_pProxy)
                m_pProxy->BeginMethodCall();
        }
        ~TCallCount()
        {
            VCM::CAutoMutex lock(m_rConnection.GetMutex());
            if (m_pProxy)
                m_pProxy->EndMethodCall();
        }
        TCallCount(const TCallCount&) = delete;
        TCallCount& operator=(const TCallCount&) = delete;
    } callCount(proxy, connection);
    std::vector<unsigned int> calls;
    calls.reserve(references.size());
    try
    {
        for (const unsigned int reference : references)
        {
            VCM::CBuffer args;
            args.Add(reference);
            args.Add(0u);
            args.Add(VCM::CString());
            calls.push_back(view.AsyncMethodCall(CReposView::METHOD_ENUM_SUBMITTED_CHANGE, args));
        }
        // The replies are taken in the order of the calls; a lost connection ends every call
        // at once, as failed.
        size_t next = 0;
        uint64_t since = VRM::ClockNowMicroseconds();
        VRM::CLastLook lastLook;
        while (next < calls.size())
        {
            if (connection.AsyncMethodCallFinished(calls[next]))
            {
                VCM::CBuffer reply;
                connection.GetAsyncMethodCallResult(calls[next], reply);
                identifiers[next] = FirstChangeIdentifier(connection, reply);
                ++next;
                since = VRM::ClockNowMicroseconds();
                lastLook.Reset();
                continue;
            }
            if (lastLook.GiveUp(VRM::ClockNowMicroseconds() - since >=
                                VRM::kMethodCallLimitMicroseconds) ||
                VRM::CCancellableWait::Cancelled(proxy))
                break;
            connection.ProcessMsgsForReply();
        }
        // A call given up stays on the connection's list: its late reply is kept there, and
        // never taken for the reply of another call of the view.
    }
    catch (EBaseException&)
    {
        // The connection went: what was read stands, the rest stays empty.
    }
    return identifiers;
}

} // namespace TARNIX::VRO
