/*
 * Runs a merge that the server carries out between two streams and shows the user what the server
 * reports about it. Start sends the request and then stays in Wait, which pumps the connection
 * until a message handled by OnRxMsg moves the state out of running. Finalise is a second call for
 * after a successful Start, and Release a separate message that neither of them sends. Incoming
 * codes are looked up in a table generated from a macro list, which decides whether a message goes
 * to the base class, changes the state or becomes a report. The two names have their own mutex,
 * since reports can read them during a call.
 */
#include "vroops/VROQuickMergeState.h"

#include "vcm/VCMFilePath.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWSDatabase.h"

namespace TARNIX::VRO
{

// Run-time type information without dynamic creation, since the constructor needs a proxy and a
// handle.
wxIMPLEMENT_ABSTRACT_CLASS(CQuickMergeState, VRM::CMsgTarget);

namespace
{

// Takes the path out of the buffer, so the call has to come at the path's place in the field order
// of the message.
VCM::CString ReadPathText(VCM::CBuffer& msg)
{
    VCM::CFilePath path;
    msg.Get(path);
    // A name from the server without a text is shown, never thrown.
    return VRW::ReportText(path);
}

// Each row of the message table sits at its code.
#define TARNIX_QUICK_MERGE_RX_CODE(name, code, kind, report) code,
// The codes alone, as constants, because the table of rows below is not constexpr and the
// static_asserts could not read it.
constexpr unsigned short kQuickMergeRxCodes[] = {
    TARNIX_QUICK_MERGE_RX_MESSAGES(TARNIX_QUICK_MERGE_RX_CODE)};
#undef TARNIX_QUICK_MERGE_RX_CODE
constexpr unsigned short kQuickMergeRxCount =
    sizeof(kQuickMergeRxCodes) / sizeof(kQuickMergeRxCodes[0]);

// Proves that index and code agree, which FindRxMessage relies on. A list going 0, 1, 3 would stop
// at i = 2, where the code is 3, and fail the build.
constexpr bool QuickMergeRxInCodeOrder()
{
    for (unsigned short i = 0; i < kQuickMergeRxCount; ++i)
        if (kQuickMergeRxCodes[i] != i)
            return false;
    return true;
}
static_assert(QuickMergeRxInCodeOrder(),
              "the rows of TARNIX_QUICK_MERGE_RX_MESSAGES are in code order");
static_assert(kQuickMergeRxCount == CQuickMergeState::RX_LAST + 1,
              "RX_LAST is the last row of the table");

#define TARNIX_QUICK_MERGE_RX_ROW(name, code, kind, report)                                        \
    {code, CQuickMergeState::TRxMessage::kind, report},
const CQuickMergeState::TRxMessage kQuickMergeRxMessages[] = {
    TARNIX_QUICK_MERGE_RX_MESSAGES(TARNIX_QUICK_MERGE_RX_ROW)};
#undef TARNIX_QUICK_MERGE_RX_ROW

} // namespace

// Indexes the table directly by code; null for a code past the last row, so callers test the
// result first.
const CQuickMergeState::TRxMessage* CQuickMergeState::FindRxMessage(unsigned short code)
{
    return code < kQuickMergeRxCount ? &kQuickMergeRxMessages[code] : nullptr;
}

CQuickMergeState::CQuickMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

CQuickMergeState::~CQuickMergeState() = default;

// Returns by value, so the caller holds no reference into the field once the lock is gone. The
// mutex is not recursive: do not call this with m_oNamesMutex held.
VCM::CString CQuickMergeState::GetChangesetName() const
{
    std::lock_guard<std::mutex> lock(m_oNamesMutex);
    return m_strChangesetName;
}

VCM::CString CQuickMergeState::GetReplyName() const
{
    std::lock_guard<std::mutex> lock(m_oNamesMutex);
    return m_strReplyName;
}

const wchar_t* CQuickMergeState::GetTxMsgCodeText(unsigned short code)
{
    switch (code)
    {
    case METHOD_START:
        return L"methodStart(0)";
    case METHOD_FINALISE:
        return L"methodFinalise(1)";
    case MSG_RELEASE:
        return L"msgRelease(2)";
    default:
        return VRM::CMsgTarget::GetTxMsgCodeText(code);
    }
}

// True only when the server reported the finish. A refusal, a lost connection, a cancel, a
// timeout, a reported failure or an exception all give false; m_bRefused and m_bCancelled mark two
// of these cases.
bool CQuickMergeState::Start(unsigned int sourceStream, VCM::CString name,
                             unsigned int destinationStream, const VCM::CString& description,
                             unsigned short options)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    {
        // Reports that follow the reply may be dispatched before the call returns.
        std::lock_guard<std::mutex> lock(m_oNamesMutex);
        // The lock ends with this block, before MethodCall: a report dispatched during the call
        // may read the name through GetChangesetName and would block on a mutex still held here.
        m_strChangesetName = name;
    }
    try
    {
        VCM::CBuffer args;
        args.Add(sourceStream);
        args.Add(name);
        args.Add(destinationStream);
        args.Add(description);
        args.Add(options);
        // Bounded like every call: a server that never answers must not hold the task.
        VCM::CBuffer& reply = MethodCall(METHOD_START, args);
        // Keeps the client failure code unless the reply really came from the server, so a locally
        // made reply is not read as the server's result.
        unsigned char result = VRM::kResultClientFailure;
        if (IsServerReply(reply))
            reply.Get(result);
        if (result != 0)
        {
            m_bRefused = true;
            if (proxy)
                proxy->ReportMessage(kMsgQuickMergeRefused);
            return false;
        }
        // The name is optional: a reply that ends after the result byte leaves m_strReplyName
        // empty.
        VCM::CString replyName;
        if (!reply.IsEndOfBuffer())
            reply.Get(replyName);
        {
            std::lock_guard<std::mutex> lock(m_oNamesMutex);
            m_strReplyName = replyName;
        }
        if (!Wait())
            return false;
        // Wait also returns true when the server reported a failure, so the state decides here.
        return m_nState.load() == STATE_FINISHED;
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportException(e, kMsgQuickMergeFailed);
        m_nState = STATE_FAILED;
        return false;
    }
}

// True when the state has left running, whichever way it ended; false when the wait itself was
// given up. If the end was already dispatched during Start's call, the loop is skipped.
bool CQuickMergeState::Wait()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy)
        return false;
    // Keeps the proxy alive for the whole loop, as messages are dispatched inside it.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> hold(proxy);
    uint64_t seen = m_nMessages.load();
    uint64_t since = VRM::ClockNowMicroseconds();
    bool noLimit = false;
    VRM::CLastLook lastLook;
    while (m_nState.load() == STATE_RUNNING)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
        if (!connection.IsOk())
            return false;
        connection->ProcessMsgs();
        // Checked before the connection, so that an end delivered just before a disconnect still
        // counts.
        if (m_nState.load() != STATE_RUNNING)
            break;
        if (!connection->IsConnected())
            return false;
        // The user's cancel: nothing was finalised, so the server records nothing.
        if (VRM::CCancellableWait::Cancelled(proxy))
        {
            m_bCancelled = true;
            m_nState = STATE_FAILED;
            return false;
        }
        // The time limit runs from the last message counted by OnRxMsg, not from the start, so a
        // long merge goes on while reports keep arriving.
        const uint64_t messages = m_nMessages.load();
        if (messages != seen)
        {
            seen = messages;
            since = VRM::ClockNowMicroseconds();
            lastLook.Reset();
            continue;
        }
        const bool runOut =
            !noLimit && VRM::ClockNowMicroseconds() - since >= VRM::kMethodCallLimitMicroseconds;
        // The option is read only once the limit has run out; if set, it lifts the limit for the
        // rest of this wait.
        if (runOut && COptionsConfig().NoMethodCallTimeout())
            noLimit = true;
        else if (lastLook.GiveUp(runOut))
        {
            proxy->ReportMessage(kMsgQuickMergeSilent, GetChangesetName());
            m_nState = STATE_FAILED;
            return false;
        }
    }
    return true;
}

// Returns 0 both for a merge done and for nothing to merge; only the first is reported to the
// user. Other results go back unchanged. Unlike Start, it catches nothing, so an exception from
// the call reaches the caller.
unsigned char CQuickMergeState::Finalise()
{
    VCM::CBuffer args;
    VCM::CBuffer& reply = MethodCall(METHOD_FINALISE, args);
    unsigned char result = VRM::kResultClientFailure;
    if (IsServerReply(reply) && !reply.IsEndOfBuffer())
        reply.Get(result);
    if (result == FINALISE_MERGED)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgQuickMergeDone, GetChangesetName(), GetReplyName());
        return 0;
    }
    if (result == FINALISE_NOTHING)
        return 0;
    return result;
}

void CQuickMergeState::Release()
{
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

// Replies, unknown codes and BASE rows go to the base class and are not counted, so they do not
// restart the time limit in Wait.
void CQuickMergeState::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    if ((code & VRM::kReplyBit) != 0 || !row || row->kind == TRxMessage::BASE)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    try
    {
        HandleMsg(msg);
    }
    catch (EBaseException& e)
    {
        // A report the server sent cut short or garbled: shown as such, the merge goes on.
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, kMsgQuickMergeFailed);
    }
    // Reached after a caught exception too: a garbled report still shows that the server is alive.
    ++m_nMessages;
}

namespace
{

// A report of the server that has its own form (a row of kind REPORT), shown to the user.
void ReportServerText(VRM::IConnectionProxyBase& proxy, const CQuickMergeState& state,
                      const CQuickMergeState::TRxMessage& row, unsigned short code,
                      VCM::CBuffer& msg)
{
    switch (code)
    {
    case CQuickMergeState::RX_REPORT_2:
    {
        // Not shown, but it must be read to reach the path behind it.
        unsigned int unused = 0;
        msg.Get(unused);
        proxy.ReportMessage(row.report, ReadPathText(msg));
        break;
    }
    case CQuickMergeState::RX_REPORT_11:
    {
        const VCM::CString path = ReadPathText(msg);
        VCM::CString first;
        VCM::CString second;
        // Servers before 2008.1 get no read for the two texts, which are then passed on empty.
        if (proxy.IsServerVersionAtLeast(2008, 1, true))
        {
            msg.Get(first);
            msg.Get(second);
        }
        proxy.ReportMessage(row.report, path, first, second);
        break;
    }
    case CQuickMergeState::RX_REPORT_12:
    {
        const VCM::CString path = ReadPathText(msg);
        unsigned int unused = 0;
        unsigned int number = 0;
        msg.Get(unused);
        msg.Get(number);
        VCM::CString text;
        text.Format(L"%u", number);
        proxy.ReportMessage(row.report, path, text);
        break;
    }
    case CQuickMergeState::RX_REPORT_15:
    {
        VCM::CString text;
        msg.Get(text);
        proxy.ReportMessage(row.report, text);
        break;
    }
    case CQuickMergeState::RX_REPORT_16:
    {
        VCM::CString text;
        msg.Get(text);
        // An empty text selects a different message, one that takes no argument.
        if (text.empty())
            proxy.ReportMessage(0x8000035f);
        else
            proxy.ReportMessage(row.report, text);
        break;
    }
    case CQuickMergeState::RX_REPORT_17:
        proxy.ReportMessage(row.report, state.GetChangesetName());
        break;
    case CQuickMergeState::RX_REPORT_27:
        proxy.ReportMessage(row.report);
        break;
    default:
        break;
    }
}

} // namespace

void CQuickMergeState::HandleMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    if (!row)
        return;
    // The two end codes are handled before the proxy is looked up, so the state changes even when
    // there is nobody to report to.
    if (code == RX_FAILED)
    {
        m_nState = STATE_FAILED;
        return;
    }
    if (code == RX_FINISHED)
    {
        m_nState = STATE_FINISHED;
        return;
    }
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy)
        return;
    if (row->kind == TRxMessage::PATH_REPORT)
    {
        proxy->ReportMessage(row->report, ReadPathText(msg));
        return;
    }
    ReportServerText(*proxy, *this, *row, code, msg);
}

} // namespace TARNIX::VRO
