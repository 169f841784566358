// The protocol half of the slow merge: the calls and messages to the server, Start and its
// wait, and the dispatch of incoming messages with the server's reports. What the data
// messages store is in VROSlowMergeStore.cpp.

#include "vroops/VROSlowMergeState.h"

#include "vcm/VCMFilePath.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CSlowMergeState, VRM::CMsgTarget);

namespace
{

// Takes the next path off the message, so the place of this call among the other reads must match
// the order of the fields in the body.
VCM::CString ReadPathText(VCM::CBuffer& msg)
{
    VCM::CFilePath path;
    msg.Get(path);
    // A name from the server without a text is shown, never thrown.
    return VRW::ReportText(path);
}

// Each row of the message table sits at its code.
#define TARNIX_SLOW_MERGE_RX_CODE(name, code, kind, progress, report) code,
constexpr unsigned short kSlowMergeRxCodes[] = {
    TARNIX_SLOW_MERGE_RX_MESSAGES(TARNIX_SLOW_MERGE_RX_CODE)};
#undef TARNIX_SLOW_MERGE_RX_CODE
// The count is taken from the table itself, so adding a row changes it and the assertion on
// RX_LAST then forces that constant to follow.
constexpr unsigned short kSlowMergeRxCount =
    sizeof(kSlowMergeRxCodes) / sizeof(kSlowMergeRxCodes[0]);

// Compares each row's code with its index at compile time. A row with code 5 standing at index 4
// makes this false and stops the build, where FindRxMessage would otherwise return the wrong row.
constexpr bool SlowMergeRxInCodeOrder()
{
    for (unsigned short i = 0; i < kSlowMergeRxCount; ++i)
        if (kSlowMergeRxCodes[i] != i)
            return false;
    return true;
}
static_assert(SlowMergeRxInCodeOrder(),
              "the rows of TARNIX_SLOW_MERGE_RX_MESSAGES are in code order");
static_assert(kSlowMergeRxCount == CSlowMergeState::RX_LAST + 1,
              "RX_LAST is the last row of the table");

// The table names its kinds and progress values bare; this macro qualifies them with TRxMessage,
// so every name used there must be an enumerator of that struct.
#define TARNIX_SLOW_MERGE_RX_ROW(name, code, kind, progress, report)                               \
    {code, CSlowMergeState::TRxMessage::kind, CSlowMergeState::TRxMessage::progress, report},
const CSlowMergeState::TRxMessage kSlowMergeRxMessages[] = {
    TARNIX_SLOW_MERGE_RX_MESSAGES(TARNIX_SLOW_MERGE_RX_ROW)};
#undef TARNIX_SLOW_MERGE_RX_ROW

} // namespace

// The code is used directly as the index, which holds only because the rows are asserted to be in
// code order without gaps. Callers must expect null for any code past the last row, replies
// included, as their high bit puts them far above it.
const CSlowMergeState::TRxMessage* CSlowMergeState::FindRxMessage(unsigned short code)
{
    return code < kSlowMergeRxCount ? &kSlowMergeRxMessages[code] : nullptr;
}

CSlowMergeState::CSlowMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

CSlowMergeState::~CSlowMergeState()
{
    Cleanup();
}

// The names are indexed by code, so they must stay in the order of the sent codes 0 to 12;
// anything higher is named by the base.
const wchar_t* CSlowMergeState::GetTxMsgCodeText(unsigned short code)
{
    static const wchar_t* const kNames[] = {
        L"methodStart(0)",       L"methodBeginSubmitData(1)", L"methodFinalise(2)",
        L"msgFileAdd(3)",        L"msgFileEdit(4)",           L"msgFileEditData(5)",
        L"msgFileEditDigest(6)", L"msgFileEditNoConflict(7)", L"msgFileDelete(8)",
        L"msgFolderAdd(9)",      L"msgFailure(10)",           L"msgChange(11)",
        L"msgFolderDelete(12)",
    };
    if (code < sizeof(kNames) / sizeof(kNames[0]))
        return kNames[code];
    return VRM::CMsgTarget::GetTxMsgCodeText(code);
}

// Calls and messages to the server -------------------------------------------------------------

void CSlowMergeState::SendChange(const VCM::CString& changeRef)
{
    VCM::CBuffer msg;
    msg.Add(changeRef);
    SendMsg(MSG_CHANGE, msg);
}

// Tells the server that the client gives up and marks the merge failed. From then on OnRxMsg
// passes every incoming message to the base, so nothing more is stored or reported here.
void CSlowMergeState::NotifyFailure()
{
    VCM::CBuffer msg;
    SendMsg(MSG_FAILURE, msg);
    m_nState = STATE_FAILED;
}

// Sends the same message as NotifyFailure but leaves the state as it is, so a merge that was
// downloaded still reads as downloaded afterwards.
void CSlowMergeState::Release()
{
    VCM::CBuffer msg;
    SendMsg(MSG_FAILURE, msg);
}

bool CSlowMergeState::BeginSubmitData(const VCM::CString& description)
{
    VCM::CBuffer args;
    args.Add(description);
    VCM::CBuffer& reply = MethodCall(METHOD_BEGIN_SUBMIT_DATA, args);
    // Starting from the client failure value makes a missing or empty reply count as a refusal;
    // only a zero byte from the server gives true.
    unsigned char result = VRM::kResultClientFailure;
    if (IsServerReply(reply) && !reply.IsEndOfBuffer())
        reply.Get(result);
    return result == 0;
}

// Shared body of the item messages: one u32 and nothing else, with the code alone telling the
// server what to do with the item.
void CSlowMergeState::SendItem(unsigned short code, unsigned int item)
{
    VCM::CBuffer msg;
    msg.Add(item);
    SendMsg(code, msg);
}

void CSlowMergeState::SendFileAdd(const unsigned int& item)
{
    SendItem(MSG_FILE_ADD, item);
}

// One edited file takes three messages in a fixed order: the item, its data, then the SHA-1
// digest. The data and digest messages carry no item number, so nothing else should be sent
// between them. The stream must not be null, as its hash is read here.
void CSlowMergeState::SendFileEdit(const unsigned int& item, VFH::CReadStream* stream)
{
    SendItem(MSG_FILE_EDIT, item);
    SendStreamMsg(MSG_FILE_EDIT_DATA, stream);
    VCM::CBuffer digest;
    digest.AddSHA1(stream->GetHash().m_abyDigest);
    SendMsg(MSG_FILE_EDIT_DIGEST, digest);
}

// Sends the item alone: unlike SendFileEdit, neither data nor a digest follows.
void CSlowMergeState::SendFileEditNoConflict(const unsigned int& item)
{
    SendItem(MSG_FILE_EDIT_NO_CONFLICT, item);
}

void CSlowMergeState::SendFileDelete(const unsigned int& item)
{
    SendItem(MSG_FILE_DELETE, item);
}

void CSlowMergeState::SendFolderAdd(const unsigned int& item)
{
    SendItem(MSG_FOLDER_ADD, item);
}

void CSlowMergeState::SendFolderDelete(const unsigned int& item)
{
    SendItem(MSG_FOLDER_DELETE, item);
}

// True means the server has nothing left to do: either it merged, which is reported with the
// changeset and the reply's text, or there was nothing to merge, which returns true without a
// report. No reply, an empty one or any other result byte gives false.
bool CSlowMergeState::Finalise()
{
    VCM::CBuffer args;
    VCM::CBuffer& reply = MethodCall(METHOD_FINALISE, args);
    if (!IsServerReply(reply) || reply.IsEndOfBuffer())
        return false;
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    if (result == FINALISE_NOTHING)
        return true;
    if (result != FINALISE_MERGED)
        return false;
    VCM::CString text;
    try
    {
        // The text is optional: a reply that ends after the result byte still counts as merged and
        // is reported with an empty text.
        if (!reply.IsEndOfBuffer())
            reply.Get(text);
    }
    catch (EBaseException&)
    {
        // The merge is complete on the server; only its text could not be read.
        text.clear();
    }
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(kMsgSlowMergeDone, m_oChange.ChangeID, text);
    return true;
}

// Replaces the temporary folder of an earlier run. With an empty base no folder is generated and
// m_oTempDir stays freshly constructed.
void CSlowMergeState::SetTempBase(const VCM::CString& base)
{
    m_strTempBase = base;
    m_oTempDir = VCM::CTempDir();
    if (!base.empty())
        m_oTempDir.GenerateTempDir(base, kFolderName);
}

// Start and its wait ---------------------------------------------------------------------------

bool CSlowMergeState::Start(const VCM::CString& tempBase, const unsigned int& dstStreamID,
                            const VCM::CString& lastChangeRef, const unsigned int& srcStreamID,
                            bool rollback, bool passThrough)
{
    // What an earlier run left is cleared first, so the initial data and transaction checks in the
    // handlers judge this download alone.
    Cleanup();
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    // A rollback needs a server of at least 2009.2. Without a proxy the version cannot be asked,
    // which counts as too old, and the call to start is never sent.
    if (rollback && !(proxy && proxy->IsServerVersionAtLeast(2009, 2, true)))
    {
        if (proxy)
            proxy->ReportMessage(kMsgSlowMergeRollbackNeedsNewerServer);
        NotifyFailure();
        return false;
    }
    // The order of these fields is the order in the message body and must not change.
    VCM::CBuffer args;
    args.Add(dstStreamID);
    args.Add(lastChangeRef);
    args.Add(srcStreamID);
    args.Add(rollback);
    args.Add(passThrough);
    // Set before the call goes out, so that the folder is there for any handler that runs once the
    // server begins sending.
    SetTempBase(tempBase);

    bool progress = false;
    try
    {
        VCM::CBuffer& reply = MethodCall(METHOD_START, args);
        unsigned char result = VRM::kResultClientFailure;
        if (IsServerReply(reply) && !reply.IsEndOfBuffer())
            reply.Get(result);
        // On a refusal no download has begun, so Start returns without waiting and without sending
        // a failure message.
        if (result != 0)
        {
            if (proxy)
                proxy->ReportMessage(kMsgSlowMergeRefused);
            return false;
        }
        if (proxy)
        {
            proxy->OnProgressBegin(L"Downloading files/folders", 300, true, false);
            progress = true;
        }
        const bool waited = Wait(progress);
        if (progress)
        {
            // Cleared before the call, so that an exception from OnProgressEnd does not make the
            // handlers below end the progress a second time.
            progress = false;
            proxy->OnProgressEnd();
        }
        // Wait also returns true when the state went to failed or ended, so only the downloaded
        // state makes Start succeed.
        return waited && m_nState.load() == STATE_DOWNLOADED;
    }
    catch (VRM::EProgressCancel&)
    {
        if (progress)
            proxy->OnProgressEnd();
        if (proxy)
            proxy->ReportMessage(kMsgSlowMergeCancelled);
        NotifyFailure();
        return false;
    }
    catch (EBaseException& e)
    {
        if (progress)
            proxy->OnProgressEnd();
        if (proxy)
            proxy->ReportException(e, kMsgSlowMergeFailed);
        NotifyFailure();
        return false;
    }
}

// Pumps the connection until the state passes STATE_DOWNLOADING. True says only that the state
// moved on, not that the download succeeded; false means no proxy, a lost connection or a silent
// server. A cancel leaves as EProgressCancel, which Start catches. The loop compares with <=, so
// every state that ends the wait must have a higher value than STATE_DOWNLOADING.
bool CSlowMergeState::Wait(bool progress)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy)
        return false;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> hold(proxy);
    uint64_t seen = m_nMessages.load();
    uint64_t since = VRM::ClockNowMicroseconds();
    bool noLimit = false;
    VRM::CLastLook lastLook;
    while (m_nState.load() <= STATE_DOWNLOADING)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
        if (!connection.IsOk())
            return false;
        // The message handlers run inside ProcessMsgs and update the progress themselves, so
        // cancelling through the progress is switched off for that stretch and back on after it.
        if (progress)
            proxy->OnProgressSetDoCancel(false);
        connection->ProcessMsgs();
        if (progress)
            proxy->OnProgressSetDoCancel(true);
        // Picks up a cancel that OnRxMsg caught in a handler. The exchange also clears the flag,
        // so it cannot end a later wait.
        if (m_bCancelled.exchange(false))
            throw VRM::EProgressCancel();
        // The state is looked at again first: a download that finished during this pass is not
        // thrown away for a cancel that came too late.
        if (m_nState.load() <= STATE_DOWNLOADING && VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
        if (m_nState.load() > STATE_DOWNLOADING)
            break;
        if (!connection->IsConnected())
            return false;
        const uint64_t messages = m_nMessages.load();
        // Any handled message restarts the clock. The limit therefore applies to the silence
        // between messages, and a long download may exceed it in total.
        if (messages != seen)
        {
            seen = messages;
            since = VRM::ClockNowMicroseconds();
            lastLook.Reset();
            continue;
        }
        const bool runOut =
            !noLimit && VRM::ClockNowMicroseconds() - since >= VRM::kMethodCallLimitMicroseconds;
        // The option is read only once the limit has run out; if it is set, the limit stays lifted
        // for the rest of this wait.
        if (runOut && COptionsConfig().NoMethodCallTimeout())
            noLimit = true;
        else if (lastLook.GiveUp(runOut))
        {
            proxy->ReportMessage(kMsgSlowMergeSilent);
            NotifyFailure();
            return false;
        }
    }
    return true;
}

// Incoming messages ----------------------------------------------------------------------------

void CSlowMergeState::Refuse(TMsgID id, unsigned short code)
{
    if (id != 0)
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(id, VCM::CSmartString(static_cast<int>(code)));
    NotifyFailure();
}

void CSlowMergeState::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    // Replies, codes without a row and BASE rows belong to the base, as does everything that
    // arrives after a failure. These are not counted, so they do not keep the wait alive.
    if ((code & VRM::kReplyBit) != 0 || m_nState.load() == STATE_FAILED || !row ||
        row->kind == TRxMessage::BASE)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // Counted before handling, so a message whose handler fails is still a sign of life.
    ++m_nMessages;
    // Nothing may escape to the connection, which would drop itself: every failure fails the
    // download instead, and a cancel reaches the wait.
    try
    {
        HandleMsg(msg);
    }
    catch (VRM::EProgressCancel&)
    {
        // The exception stops here and only the flag is set; Wait throws the cancel anew on its
        // own thread after pumping.
        m_bCancelled = true;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgSlowMergeHandlerFailed, e.GetErrorMessage());
        NotifyFailure();
    }
}

void CSlowMergeState::HandleMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    if (!row)
        return;
    // Reports do not touch the download, so they are accepted before the initial data and after
    // completion too.
    if (row->kind == TRxMessage::PATH_REPORT || row->kind == TRxMessage::REPORT)
    {
        ReportServerMsg(msg);
        return;
    }
    switch (code)
    {
    case RX_FAILED:
        OnServerFailed();
        return;
    case RX_COMPLETE:
        OnDownloadComplete();
        return;
    case RX_ENDED:
        // Ends the wait without a report; Start then returns false, as this is not the downloaded
        // state.
        m_nState = STATE_ENDED;
        return;
    // The initial data may come only once per download; a second one is refused and fails the
    // merge.
    case RX_INITIAL_DATA:
        if (m_bInitialData)
            Refuse(kMsgSlowMergeOutOfOrder, code);
        else
            HandleInitialData(msg);
        return;
    default:
        break;
    }
    // The DOWNLOAD rows store into the download, which exists from the initial data until the
    // download completes.
    if (!m_bInitialData || !m_pTransaction)
    {
        Refuse(kMsgSlowMergeOutOfOrder, code);
        return;
    }
    if (row->progress == TRxMessage::STEP)
    {
        // The value before the increment is shown, so the first step after a reset to 0 reports 0
        // and the second 1.
        const unsigned int counter = m_nProgress++;
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->OnProgressUpdate(static_cast<int>(counter), nullptr);
    }
    switch (code)
    {
    case RX_BEGIN_FILE_ADD:
        OnBeginFileAdd(msg);
        break;
    // Adds, edits and deletes end alike: each closes the write stream that its begin message
    // opened.
    case RX_END_FILE_ADD:
    case RX_END_FILE_EDIT:
    case RX_END_FILE_DELETE:
        FinaliseWriteStream(msg);
        break;
    case RX_BEGIN_FILE_EDIT:
        OnBeginFileEdit(msg);
        break;
    case RX_BEGIN_FILE_DELETE:
        OnBeginFileDelete(msg);
        break;
    case RX_FILE_DATA:
        OnFileData(msg);
        break;
    case RX_FOLDER_ADD:
        OnAddFolder(msg);
        break;
    case RX_FOLDER_DELETE:
        OnDeleteFolder(msg);
        break;
    default:
        break;
    }
}

// Reads the body by the row's kind and code, then reports it. The fields are read even without a
// proxy, except the two version-dependent strings.
void CSlowMergeState::ReportServerMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    if (!row)
        return;
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (row->kind == TRxMessage::PATH_REPORT)
    {
        const VCM::CString path = ReadPathText(msg);
        if (proxy)
            proxy->ReportMessage(row->report, path);
        return;
    }
    VCM::CString first;
    VCM::CString second;
    VCM::CString third;
    TMsgID id = row->report;
    switch (code)
    {
    case RX_REPORT_20:
    {
        // The number is not used but must be read, since the path lies behind it.
        unsigned int unused = 0;
        msg.Get(unused);
        first = ReadPathText(msg);
        break;
    }
    case RX_REPORT_29:
        first = ReadPathText(msg);
        // The two strings are read only from servers of 2008.1 or later; for older ones they stay
        // empty in the report.
        if (proxy && proxy->IsServerVersionAtLeast(2008, 1, true))
        {
            msg.Get(second);
            msg.Get(third);
        }
        break;
    case RX_REPORT_30:
    {
        first = ReadPathText(msg);
        unsigned int unused = 0;
        unsigned int number = 0;
        msg.Get(unused);
        msg.Get(number);
        second.Format(L"%u", number);
        break;
    }
    case RX_REPORT_33:
        msg.Get(first);
        break;
    case RX_REPORT_34:
        msg.Get(first);
        // An empty string has its own message, which replaces the one in the row.
        if (first.empty())
            id = 0x80000360;
        break;
    case RX_REPORT_35:
        // This message's text comes from the stored change, not from the body.
        first = m_oChange.ChangeID;
        break;
    case RX_REPORT_45:
        break;
    default:
        return;
    }
    if (proxy)
        proxy->ReportMessage(id, first, second, third);
}

void CSlowMergeState::OnServerFailed()
{
    m_nState = STATE_FAILED;
    // The stream writes into the transaction's database: it goes first.
    DropWriteStream();
    m_pTransaction.reset();
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(kMsgSlowMergeServerFailed);
}

void CSlowMergeState::OnDownloadComplete()
{
    // Completion is valid only while a download is open. As the transaction is dropped below, a
    // second completion message is refused here.
    if (!m_bInitialData || !m_pTransaction)
    {
        Refuse(kMsgSlowMergeOutOfOrder, 1);
        return;
    }
    // A revision still arriving, or one dropped unfinished, is not a whole download.
    if (m_pWriteStream || m_bIncomplete)
    {
        Refuse(kMsgSlowMergeIncomplete, 1);
        return;
    }
    try
    {
        m_pTransaction->Commit(false, nullptr, nullptr);
        m_pTransaction.reset();
        // Set only after the commit, so that a waiting Start cannot succeed before the data is in
        // the database.
        m_nState = STATE_DOWNLOADED;
    }
    catch (EBaseException& e)
    {
        m_pTransaction.reset();
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, kMsgSlowMergeCommitFailed);
        m_nState = STATE_FAILED;
    }
}

} // namespace TARNIX::VRO
