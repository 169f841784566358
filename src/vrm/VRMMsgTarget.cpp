#include "vrm/VRMMsgTarget.h"

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMHooks.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMReport.h"
#include "vcm/VCMTrace.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectBase.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"

#include <wx/log.h>

#include <atomic>
#include <cstdio>

#define MSG_TRACE VCM::CDebugTrace(VCM::CDebugTrace::TRACE_MSG, __FILE__, __LINE__)

namespace TARNIX::VRM
{

// Registered as "CMsgTarget", so that traces name the class of a target.
wxIMPLEMENT_ABSTRACT_CLASS(CMsgTarget, wxObject);

namespace
{

// Entry of the target map: the connection and its serial, so that a later connection built at
// the same address is never taken for it.
struct TTargetEntry
{
    CConnection* m_pConnection = nullptr; // not counted
    uint64_t m_nSerial = 0;               // its serial

    bool operator==(const TTargetEntry& other) const
    {
        return m_pConnection == other.m_pConnection && m_nSerial == other.m_nSerial;
    }
    bool operator!=(const TTargetEntry& other) const { return !operator==(other); }
};

// Guards the target map: targets are made and destroyed on worker threads too.
VCM::CMutex& TargetMapMutex()
{
    static VCM::CMutex* mutex = new VCM::CMutex; // kept to the end of the process
    return *mutex;
}

VCM::CMap<CMsgTarget*, TTargetEntry>& TargetMap()
{
    static auto* map = new VCM::CMap<CMsgTarget*, TTargetEntry>; // kept to the end
    return *map;
}

// Changes of the target map so far, counted under its mutex as each change begins: an answer
// the map gave at one count holds until the next.
std::atomic<uint64_t> s_nTargetMapChanges{0};

// The last presence answer given on this thread (IsMsgTargetPresentInMap), for the same
// question asked again: the dispatch asks it of every message, nearly always of one target.
struct TPresenceAnswer
{
    CMsgTarget* m_pTarget = nullptr;      // asked of
    CConnection* m_pConnection = nullptr; // with this connection (not counted)
    uint64_t m_nSerial = 0;               // of that serial
    uint64_t m_nChanges = ~uint64_t{0};   // at this count of changes; ~0: none given yet
    bool m_bPresent = false;              // the answer
};
thread_local TPresenceAnswer t_lastPresence;

std::atomic<CMsgTarget::TOptionReader> s_pfnNoTimeout{nullptr}; // null: option not set

const wchar_t* ClassNameOf(CMsgTarget* target)
{
    const wxClassInfo* info = target->GetClassInfo();
    return info ? info->GetClassName() : L"CMsgTarget";
}

} // namespace

CMsgTarget::CMsgTarget(IConnectionProxyBase* proxy, unsigned short handle)
    : m_pProxy(proxy), m_nHandle(handle)
{
    if (m_pProxy)
    {
        m_pProxy->AddRef();
        VCM::TObjectInvokeRef<CConnection> connection = m_pProxy->GetRawConnection();
        if (connection.IsOk())
        {
            AddMsgTargetToMap(this, connection.GetObject());
            m_nConnectionSerial = connection->GetSerial();
        }
    }
}

CMsgTarget::~CMsgTarget()
{
    RemoveMsgTargetFromMap(this);
    if (m_pProxy && m_bProxyCounted)
        m_pProxy->ReleaseRef();
}

void CMsgTarget::SetConnection(IConnectionProxyBase* proxy)
{
    if (proxy)
        proxy->AddRef();
    IConnectionProxyBase* old = m_pProxy;
    const bool oldCounted = m_bProxyCounted;
    m_pProxy = proxy;
    m_bProxyCounted = true;
    if (old && oldCounted)
        old->ReleaseRef();
}

void CMsgTarget::BindOwningProxy(IConnectionProxyBase* proxy, CConnection* self)
{
    if (m_pProxy && m_bProxyCounted)
        m_pProxy->ReleaseRef();
    m_pProxy = proxy;
    m_bProxyCounted = false;
    AddMsgTargetToMap(this, self);
    m_nConnectionSerial = self->GetSerial();
}

VCM::TObjectInvokeRef<CConnection> CMsgTarget::GetOwnConnection(bool online)
{
    // One reference, made where it is looked up and handed out as it is: every message a
    // target sends comes here, and each extra copy costs a pair of atomic counts.
    VCM::TObjectInvokeRef<CConnection> connection =
        !m_pProxy ? VCM::TObjectInvokeRef<CConnection>()
        // The connection object sends on itself, also while its proxy is still setting it up.
        : !m_bProxyCounted ? VCM::TObjectInvokeRef<CConnection>(dynamic_cast<CConnection*>(this))
        : online           ? m_pProxy->GetConnectionOnline()
                           : m_pProxy->GetRawConnection();
    if (!connection.IsOk() || !m_bProxyCounted)
        return connection;
    if (m_nConnectionSerial == 0)
    {
        // Made before the proxy had a connection: it lives on the first one it talks over.
        AddMsgTargetToMap(this, connection.GetObject());
        m_nConnectionSerial = connection->GetSerial();
    }
    if (connection->GetSerial() != m_nConnectionSerial)
        connection = VCM::TObjectInvokeRef<CConnection>();
    return connection;
}

bool CMsgTarget::IsOnLostConnection() const
{
    if (!m_pProxy || !m_bProxyCounted || m_nConnectionSerial == 0)
        return false;
    const VCM::TObjectInvokeRef<CConnection> connection = m_pProxy->GetRawConnection();
    return !connection.IsOk() || connection->GetSerial() != m_nConnectionSerial;
}

void CMsgTarget::SendMsg(unsigned short code, VCM::CBuffer& msg)
{
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(false);
    if (!connection.IsOk())
        return;
    msg.SetHandle(m_nHandle);
    msg.SetMsgCode(code);
    if (msg.GetLength() >= 17)
        msg.CalculateCRC();
    else
        msg.ZeroCRC();
    connection->QueueMsgData(msg.GetBuffer(), static_cast<unsigned long>(msg.GetLength()));
}

void CMsgTarget::SetResultOnly(unsigned char result)
{
    m_oReply = VCM::CBuffer();
    m_oReply.Add(result);
    m_oReply.Rewind();
}

VCM::CBuffer& CMsgTarget::MethodCall(unsigned short code, VCM::CBuffer& msg, bool noTimeLimit)
{
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
    {
        SetResultOnly(kResultClientFailure);
        return m_oReply;
    }
    msg.SetHandle(m_nHandle);
    msg.SetMsgCode(code);
    msg.SetCallerID(0);
    return FinishMethodCall(connection, code, &msg, 0, noTimeLimit);
}

VCM::CBuffer& CMsgTarget::FinishMethodCall(VCM::TObjectInvokeRef<CConnection>& connection,
                                           unsigned short code, VCM::CBuffer* msg, int sentID,
                                           bool noTimeLimit)
{
    // Counted as waiting from before its first take of the connection's lock, not only once it
    // waits for the reply: the idle loop's pump holds the lock nearly all the time and takes it
    // back at once, so that a call of another thread would win it only by chance (for seconds
    // on a loaded machine, for ever in the worst case) unless that pump gives way to it.
    CConnection::CCallWaiting waiting(*connection.GetObject());
    // Keeps the proxy alive while it is counted, whatever the handlers do to this target.
    VCM::TObjectInvokeRef<IConnectionProxyBase> proxyHold(m_pProxy);
    // Every way out below gives the count back exactly once. The count is changed under the
    // connection's mutex, since calls are made from worker threads too.
    struct TCallCount
    {
        IConnectionProxyBase* m_pProxy;
        CConnection* m_pConnection;
        TCallCount(IConnectionProxyBase* proxy, CConnection* connection)
            : m_pProxy(proxy), m_pConnection(connection)
        {
            VCM::CAutoMutex lock(m_pConnection->GetMutex());
            m_pProxy->BeginMethodCall();
        }
        ~TCallCount()
        {
            VCM::CAutoMutex lock(m_pConnection->GetMutex());
            m_pProxy->EndMethodCall();
        }
    } callCount(m_pProxy, connection.GetObject());

    int id = sentID;
    bool sent = sentID != 0;
    bool cancelled = false; // the user ended the wait (VRMCancellableWait.h)
    try
    {
        if (!sent)
        {
            VCM::CAutoMutex lock(connection->GetMutex());
            connection->QueueMsgData(msg->GetBuffer(),
                                     static_cast<unsigned long>(msg->GetLength()));
            sent = true;
            id = AddNewMethodCall(code);
        }
        const uint64_t start = ClockNowMicroseconds();
        // This thread pumps for the reply; plain pumps of other threads give way meanwhile
        // (waiting, above).
        // The code's text is formatted only for a trace that is written.
        const auto traced = []
        { return (VCM::CDebugTrace::GetTraceMask() & VCM::CDebugTrace::TRACE_MSG) != 0; };
        if (traced())
            MSG_TRACE(L"Begin MethodCall for %s(%u) message %s\n", ClassNameOf(this),
                      static_cast<unsigned int>(m_nHandle), GetTxMsgCodeText(code));
        CLastLook lastLook;
        for (;;)
        {
            bool complete = false;
            {
                VCM::CAutoMutex lock(connection->GetMutex());
                if (IsMethodCallComplete(id))
                {
                    m_oReply = GetMethodData(id);
                    m_oReply.Rewind();
                    RemoveMethodCall(id);
                    id = 0;
                    complete = true;
                }
            }
            if (complete)
            {
                int result = 0;
                if (!m_oReply.IsEndOfBuffer())
                {
                    unsigned char byte = 0;
                    m_oReply.Get(byte);
                    result = byte;
                    m_oReply.Rewind();
                }
                const uint64_t elapsed = ClockNowMicroseconds() - start;
                if (traced())
                    MSG_TRACE(
                        L"End MethodCall for %s(%u) message %s (retcode %d, %lu milliseconds)\n",
                        ClassNameOf(this), static_cast<unsigned int>(m_nHandle),
                        GetTxMsgCodeText(code), result, static_cast<unsigned long>(elapsed / 1000));
                // Messages held back while this call waited go out now. A failure there was
                // already shown by the dispatch and dropped the connection; the reply stands.
                try
                {
                    connection->DispatchQueuedMsgs();
                }
                catch (EServerDisconnected&)
                {
                    // The dispatch showed the failure and dropped the connection; the reply stands.
                }
                catch (EBaseException&)
                {
                    // As above: the dispatch reported it, and the reply stands.
                }
                break;
            }
            if (GetOwnConnection(false) != connection)
                throw EServerDisconnected();
            const bool wasConnected = m_pProxy->IsConnected();
            connection->ProcessMsgsForReply();
            if (wasConnected && !m_pProxy->IsConnected())
                throw EServerDisconnected();
            // The thread's scope, or on any thread the Cancel of the progress shown.
            if (CCancellableWait::Cancelled(m_pProxy))
            {
                VCM::CAutoMutex lock(connection->GetMutex());
                // The last pump may have brought the reply: it is taken all the same.
                if (IsMethodCallComplete(id))
                    continue;
                RemoveMethodCall(id);
                id = 0;
                m_aOwedReplies.Add(code);
                cancelled = true;
                break;
            }
            const bool runOut =
                !noTimeLimit && ClockNowMicroseconds() - start >= kMethodCallLimitMicroseconds;
            if (runOut)
            {
                TOptionReader reader = s_pfnNoTimeout.load(std::memory_order_acquire);
                VCM::CheckHook(reader != nullptr, VCM::EHookLibrary::Core, "no-timeout option");
                if (reader && reader())
                {
                    noTimeLimit = true;
                    continue;
                }
            }
            // A thread held up past the limit reads once more: the reply may sit in its socket.
            if (lastLook.GiveUp(runOut))
            {
                {
                    VCM::CAutoMutex lock(connection->GetMutex());
                    // The call may have been answered by the last pump after all.
                    if (IsMethodCallComplete(id))
                        continue;
                    RemoveMethodCall(id);
                    id = 0;
                    m_aOwedReplies.Add(code);
                }
                m_pProxy->ReportMessage(kMsgMethodCallTimedOut);
                SetResultOnly(kResultTimedOut);
                break;
            }
        }
    }
    catch (EServerDisconnected&)
    {
        if (id > 0)
        {
            VCM::CAutoMutex lock(connection->GetMutex());
            RemoveMethodCall(id);
        }
        throw;
    }
    catch (EBaseException& e)
    {
        VCM::ReportError(L"%s", e.GetErrorMessage().wc_str());
        SetResultOnly(kResultClientFailure);
        VCM::CAutoMutex lock(connection->GetMutex());
        if (id > 0)
            RemoveMethodCall(id);
        if (sent && connection->IsConnected())
            m_aOwedReplies.Add(code);
    }
    catch (...)
    {
        VCM::ReportError(L"Caught exception in method call");
        SetResultOnly(kResultClientFailure);
        VCM::CAutoMutex lock(connection->GetMutex());
        if (id > 0)
            RemoveMethodCall(id);
        if (sent && connection->IsConnected())
            m_aOwedReplies.Add(code);
    }
    if (cancelled)
    {
        SetResultOnly(kResultClientFailure);
        throw EProgressCancel();
    }
    // A reply without a result byte counts as the client's own failure, so that IsServerReply
    // holds only for a reply that carries the server's result.
    if (m_oReply.IsEndOfBuffer())
        SetResultOnly(kResultClientFailure);
    return m_oReply;
}

CMethodCallAhead::CMethodCallAhead(CMsgTarget& target, unsigned short code, VCM::CBuffer& msg)
    : m_rTarget(target), m_nCode(code), m_oConnection(target.GetOwnConnection(true))
{
    if (!m_oConnection.IsOk())
        return;
    msg.SetHandle(target.m_nHandle);
    msg.SetMsgCode(code);
    msg.SetCallerID(0);
    // Sent as MethodCall sends it, counted as waiting for its take of the lock.
    CConnection::CCallWaiting waiting(*m_oConnection.GetObject());
    try
    {
        VCM::CAutoMutex lock(m_oConnection->GetMutex());
        m_oConnection->QueueMsgData(msg.GetBuffer(), static_cast<unsigned long>(msg.GetLength()));
        m_nID = target.AddNewMethodCall(code);
        // Written now, as far as the socket takes it without waiting: the server answers
        // while the work runs, not once the wait first pumps. A failed write dropped the
        // connection, which the wait then finds.
        if (auto* socket = dynamic_cast<CConnectBase*>(m_oConnection.GetObject()))
            socket->FlushWritesToPeer();
    }
    catch (EServerDisconnected&)
    {
        throw;
    }
    catch (EBaseException& e)
    {
        // Not sent: the wait answers the client's own failure, as MethodCall would.
        VCM::ReportError(L"%s", e.GetErrorMessage().wc_str());
    }
}

CMethodCallAhead::~CMethodCallAhead()
{
    if (m_nID == 0)
        return;
    // Never waited for (the work meanwhile threw): the call goes, and a reply still to come
    // is dropped when it arrives.
    VCM::CAutoMutex lock(m_oConnection->GetMutex());
    const bool answered = m_rTarget.IsMethodCallComplete(m_nID);
    m_rTarget.RemoveMethodCall(m_nID);
    if (!answered && m_oConnection->IsConnected())
        m_rTarget.m_aOwedReplies.Add(m_nCode);
}

VCM::CBuffer& CMethodCallAhead::Wait(bool noTimeLimit)
{
    const int id = m_nID;
    m_nID = 0;
    if (id == 0)
    {
        m_rTarget.SetResultOnly(kResultClientFailure);
        return m_rTarget.m_oReply;
    }
    return m_rTarget.FinishMethodCall(m_oConnection, m_nCode, nullptr, id, noTimeLimit);
}

unsigned int CMsgTarget::AsyncMethodCall(unsigned short code, VCM::CBuffer& msg)
{
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        throw EServerDisconnected();
    msg.SetHandle(m_nHandle);
    msg.SetMsgCode(code);
    return connection->AsyncMethodCall(m_nHandle, code, msg);
}

void CMsgTarget::SendStreamMsg(const unsigned short& code, VFH::CReadStream* stream)
{
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk() || !stream)
        return;
    const bool compress = m_pProxy->IsServerVersionAtLeast(2012, 2, true);
    constexpr size_t kChunk = 1024;
    VCM::CBinaryData block;
    size_t n = stream->Read(block.Allocate(kChunk, false), kChunk);
    block.SetSize(n);
    VCM::CBuffer message;
    while (block.GetSize() > 0)
    {
        while (connection->HasAdequateDataQueued())
            connection->ProcessEvents(nullptr, nullptr, 5);
        message.Reset();
        message.Add(block, compress);
        SendMsg(code, message);
        n = stream->Read(block.Allocate(kChunk, false), kChunk);
        block.SetSize(n);
    }
}

uint64_t CMsgTarget::SendDataMsg(unsigned short code, VFH::CReadStream* stream,
                                 unsigned long length, bool compress)
{
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        return 0;
    return connection->QueueDataMsg(m_nHandle, code, stream, length, compress);
}

uint64_t CMsgTarget::SendDataMsgs(unsigned short code, VFH::CReadStream* stream,
                                  unsigned long length, bool compress, unsigned int most,
                                  unsigned int& messages)
{
    messages = 0;
    VCM::TObjectInvokeRef<CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        return 0;
    return connection->QueueDataMsgs(m_nHandle, code, stream, length, compress, most, messages);
}

const wchar_t* CMsgTarget::GetTxMsgCodeText(unsigned short code)
{
    // One buffer per thread: worker threads trace their calls while the idle loop pumps.
    thread_local wchar_t text[32];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"<not known>(%hu)", code);
    return text;
}

bool CMsgTarget::CompleteMethodCall(VCM::CBuffer& reply)
{
    const unsigned short code = reply.GetMsgCode();
    // A late reply of a call that gave up comes before the replies of later calls.
    for (int i = 0; i < m_aOwedReplies.GetCount(); ++i)
    {
        if ((m_aOwedReplies[i] | kReplyBit) == code)
        {
            m_aOwedReplies.RemoveAt(i, 1);
            MSG_TRACE(L"Dropping late reply for handle %d msgcode %d\n",
                      static_cast<int>(m_nHandle), static_cast<int>(code));
            return true;
        }
    }
    TMethodCall* call = FindMethodCall(code);
    if (!call)
        return false;
    call->m_bComplete = true;
    call->m_oReply = reply;
    return true;
}

bool CMsgTarget::AnswersMethodCall(unsigned short code)
{
    for (int i = 0; i < m_aOwedReplies.GetCount(); ++i)
        if ((m_aOwedReplies[i] | kReplyBit) == code)
            return true;
    return FindMethodCall(code) != nullptr;
}

void CMsgTarget::OnRxMsg(VCM::CBuffer& msg)
{
    CompleteMethodCall(msg);
}

void CMsgTarget::AddMsgTargetToMap(CMsgTarget* target, CConnection* connection)
{
    VCM::CAutoMutex lock(TargetMapMutex());
    TTargetEntry entry;
    entry.m_pConnection = connection;
    entry.m_nSerial = connection ? connection->GetSerial() : 0;
    // Counted before the change: an answer given at the old count was true before it.
    s_nTargetMapChanges.fetch_add(1);
    TargetMap().SetAt(target, entry);
}

void CMsgTarget::RemoveMsgTargetFromMap(CMsgTarget* target)
{
    VCM::CAutoMutex lock(TargetMapMutex());
    s_nTargetMapChanges.fetch_add(1);
    TargetMap().RemoveAt(target);
}

bool CMsgTarget::IsMsgTargetPresentInMap(CMsgTarget* target, CConnection* connection)
{
    const uint64_t serial = connection ? connection->GetSerial() : 0;
    TPresenceAnswer& last = t_lastPresence;
    if (last.m_nChanges == s_nTargetMapChanges.load() && last.m_pTarget == target &&
        last.m_pConnection == connection && last.m_nSerial == serial)
        return last.m_bPresent;
    VCM::CAutoMutex lock(TargetMapMutex());
    TTargetEntry entry;
    const bool present = TargetMap().Lookup(target, entry) && connection &&
                         entry.m_pConnection == connection && entry.m_nSerial == serial;
    last.m_pTarget = target;
    last.m_pConnection = connection;
    last.m_nSerial = serial;
    last.m_nChanges = s_nTargetMapChanges.load();
    last.m_bPresent = present;
    return present;
}

int CMsgTarget::AddNewMethodCall(unsigned short code)
{
    TMethodCall call;
    call.m_nID = m_nNextMethodCallID++;
    call.m_nCode = code;
    m_aMethodCalls.Add(call);
    return call.m_nID;
}

bool CMsgTarget::IsMethodCallComplete(int id)
{
    for (int i = 0; i < m_aMethodCalls.GetCount(); ++i)
        if (m_aMethodCalls[i].m_nID == id)
            return m_aMethodCalls[i].m_bComplete;
    return false;
}

void CMsgTarget::RemoveMethodCall(int id)
{
    for (int i = 0; i < m_aMethodCalls.GetCount(); ++i)
        if (m_aMethodCalls[i].m_nID == id)
        {
            m_aMethodCalls.RemoveAt(i, 1);
            return;
        }
}

VCM::CBuffer& CMsgTarget::GetMethodData(int id)
{
    for (int i = 0; i < m_aMethodCalls.GetCount(); ++i)
        if (m_aMethodCalls[i].m_nID == id)
            return m_aMethodCalls[i].m_oReply;
    m_oReply.Reset();
    return m_oReply;
}

CMsgTarget::TMethodCall* CMsgTarget::FindMethodCall(unsigned short code)
{
    for (int i = 0; i < m_aMethodCalls.GetCount(); ++i)
    {
        TMethodCall& call = m_aMethodCalls[i];
        if (!call.m_bComplete && (call.m_nCode | kReplyBit) == code)
            return &call;
    }
    return nullptr;
}

void CMsgTarget::SetNoTimeoutOptionReader(TOptionReader reader)
{
    s_pfnNoTimeout.store(reader, std::memory_order_release);
}

} // namespace TARNIX::VRM
