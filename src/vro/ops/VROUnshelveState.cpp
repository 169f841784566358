/*
 * Receives a shelveset from the server and records it in the workspace database as one pending
 * changeset. Start opens a transaction, asks the server to begin and dispatches its messages;
 * OnRxMsg passes them to handlers that write through the pending changes proxy. m_nItem tells
 * which file is being received and so which message may follow, while m_nStatus drives the waiting
 * loops. Once the items have ended, Finalise commits, tells the server and waits for its answer. A
 * failure is reported, sent to the server and makes later items ignored; Cleanup then lets go of
 * the transaction.
 */
#include "vroops/VROUnshelveState.h"

#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vrw/VRWPendingChangesProxy.h"
#include "vrw/VRWSwitchRecord.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>

namespace TARNIX::VRO
{

// Defines the class information that FromView tests with IsKindOf before its static_cast.
wxIMPLEMENT_ABSTRACT_CLASS(CUnshelveState, VRM::CMsgTarget);

using VCM::CFilePath;
using VCM::CString;

namespace
{
// Ids handed to Report, Fail and ReportException. MSG_NOTICE_FIRST starts a run: HandleMsg adds a
// notice's offset to it, so the order of the server's notice codes and of these ids must agree.
constexpr unsigned int MSG_UNSHELVING = 0x34;
constexpr unsigned int MSG_UNSHELVED = 0x35;
constexpr unsigned int MSG_NOTHING_UNSHELVED = 0x36;
constexpr unsigned int MSG_CANCELLED = 0x400000c0;
constexpr unsigned int MSG_NOTICE_FIRST = 0x400000c1;
constexpr unsigned int MSG_REFUSED = 0x800002b3;
constexpr unsigned int MSG_START_FAILED = 0x800002b4;
constexpr unsigned int MSG_FINALISE_FAILED = 0x800002b5;
constexpr unsigned int MSG_UNSHELVE_FAILED = 0x800002b6;
constexpr unsigned int MSG_CLEANUP_FAILED = 0x800002b7;
constexpr unsigned int MSG_EDIT_NO_STREAM = 0x800002ba;
constexpr unsigned int MSG_EDIT_DATA_NO_STREAM = 0x800002bb;
constexpr unsigned int MSG_ADD_BEGIN_FAILED = 0x8000030c;
constexpr unsigned int MSG_ADD_END_FAILED = 0x8000030d;
constexpr unsigned int MSG_ADD_END_NO_STREAM = 0x8000030e;
constexpr unsigned int MSG_EDIT_BEGIN_FAILED = 0x8000030f;
constexpr unsigned int MSG_EDIT_DATA_FAILED = 0x80000311;
constexpr unsigned int MSG_EDIT_END_FAILED = 0x80000312;
constexpr unsigned int MSG_DATA_NO_STREAM = 0x80000313;
constexpr unsigned int MSG_DATA_FAILED = 0x80000314;
constexpr unsigned int MSG_DELETE_FAILED = 0x80000315;
constexpr unsigned int MSG_FOLDER_ADD_FAILED = 0x80000316;
constexpr unsigned int MSG_FOLDER_DELETE_FAILED = 0x80000317;

// The wait given to the transaction in milliseconds: 60000 is one minute.
constexpr unsigned int kLockWaitMs = 60000;
// Property numbers stored in the change record. Prepare writes them and FindUnshelved reads two of
// them back later, so a changed number would no longer find changesets already recorded.
constexpr unsigned short CHANGE_PROP_UNSHELVE = 9;
constexpr unsigned short CHANGE_PROP_REMOVE_OWNERSHIP = 10;
constexpr unsigned short CHANGE_PROP_SHELVESET = 11;
// A server that falls silent this long ends the wait as failed.
constexpr uint64_t kSilence = VRM::kMethodCallLimitMicroseconds;

CString PathText(const CFilePath& path)
{
    return path.GeneratePath();
}

// The folders of path followed by name.
CFilePath Renamed(const CFilePath& path, const CString& name)
{
    // For example, src/a.txt with the name b.txt gives src/b.txt; an empty path gives the name
    // alone.
    CFilePath renamed = path;
    if (renamed.GetItemCount() != 0)
        renamed.RemoveLastItem();
    renamed.Add(name);
    return renamed;
}
} // namespace

CUnshelveState::CUnshelveState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

CUnshelveState::~CUnshelveState()
{
    // Covers the ways out that skip Finalise's commit, such as a refused or interrupted Start: the
    // proxy, the cursors and the transaction are let go here in the order they need.
    Cleanup();
}

// Walks the change table and returns the number of the first changeset that carries both the
// unshelve mark and this shelveset's id; 0 means no match or no database. It reads outside any
// transaction of this class.
unsigned int CUnshelveState::FindUnshelved(VRW::CWorkspace& workspace, unsigned int shelvesetID)
{
    VRW::CWSDatabase* const db = workspace.GetDB();
    if (!db)
        return 0;
    VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 0, nullptr);
    VDB::TChangeRecord change;
    for (bool more = changes.GetFirst(&change); more; more = changes.GetNext(&change))
    {
        // Declared inside the loop so that a record without these properties doesn't inherit the
        // values of the one before it.
        bool unshelved = false;
        unsigned int from = 0;
        change.Props.GetProperty(CHANGE_PROP_UNSHELVE, unshelved);
        change.Props.GetProperty(CHANGE_PROP_SHELVESET, from);
        if (unshelved && from == shelvesetID)
            return change.RefNo;
    }
    return 0;
}

// Asks the view for its unshelve target and returns an empty reference when there is none, when it
// is of another class or when the call throws; callers have to test the reference before use.
VCM::TObjectInvokeRef<CUnshelveState> CUnshelveState::FromView(CReposView& view)
{
    try
    {
        VRM::CMsgTarget* const target = view.BeginUnshelve();
        if (target && target->IsKindOf(&ms_classInfo))
            return VCM::TObjectInvokeRef<CUnshelveState>(static_cast<CUnshelveState*>(target));
    }
    catch (EBaseException&)
    {
        // No connection to ask over.
    }
    return VCM::TObjectInvokeRef<CUnshelveState>();
}

// Passes a message to the connection, if there is one. The general failure text is shown once per
// object, since a handler's Fail and a later Cleanup can both ask for it; other ids aren't
// filtered.
void CUnshelveState::Report(unsigned int id, const CString& a1)
{
    if (id == MSG_UNSHELVE_FAILED)
    {
        if (m_bFailureShown)
            return;
        m_bFailureShown = true;
    }
    if (VRM::IConnectionProxyBase* const proxy = GetConnection())
        proxy->ReportMessage(id, a1);
}

void CUnshelveState::Fail(unsigned int id, const CString& a1)
{
    // What follows a failure is ignored: one report tells why.
    if (m_nStatus == STATUS_FAILED)
        return;
    Report(id, a1);
    // Also sets STATUS_FAILED, which is what makes the next Fail return early.
    NotifyFailure();
}

// Tells the server that the client gave up and closes the item state. The status check keeps the
// message from being sent twice, or back to a server that itself reported the failure. The
// transaction and cursors stay open until Cleanup.
void CUnshelveState::NotifyFailure()
{
    if (m_nStatus == STATUS_FAILED)
        return;
    VCM::CBuffer msg;
    SendMsg(MSG_FAILED, msg);
    m_nStatus = STATUS_FAILED;
    m_pStream = nullptr;
    m_nItem = ITEM_NONE;
}

// The cursors were opened on m_pTransaction, so they have to be closed before it is committed or
// destroyed.
void CUnshelveState::CloseCursors()
{
    m_oFolderRevs.Close();
    m_oFolders.Close();
    m_oUserFolders.Close();
}

// Dispatches messages until the status passes limit, and then returns true. False means there is
// no connection or the server was silent too long. The comparison relies on the numeric order of
// the STATUS values. A cancel, or an exception held by OnRxMsg, is thrown from here.
bool CUnshelveState::Pump(int limit)
{
    // The silence is measured from the start of this wait, not from the last message of an earlier
    // one; OnRxMsg moves the time on with each message it takes.
    m_nLastReceive = VRM::ClockNowMicroseconds();
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    VRM::CLastLook lastLook;
    while (m_nStatus <= limit)
    {
        if (!proxy || lastLook.GiveUp(VRM::ClockNowMicroseconds() > m_nLastReceive + kSilence))
            return false;
        VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
        if (!online.IsOk())
            return false;
        online->ProcessMsgs();
        // Throws what a handler held back during ProcessMsgs, now that the dispatch has returned.
        m_oHeld.Raise();
        // The user's cancel, also while the server is silent (Finalise takes it).
        if (m_nStatus <= limit && VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
    }
    return true;
}

// Opens the transaction, takes the changeset's number and begins the changeset. False can leave
// the transaction and cursors open; Cleanup closes them.
bool CUnshelveState::Prepare(VRW::CWorkspacePtr workspace, unsigned int shelvesetID,
                             bool removeOwnership)
{
    m_oWorkspace = workspace;
    VRW::CWSDatabase* const db = workspace.IsOk() ? workspace->GetDB() : nullptr;
    if (!db)
        return false;
    // The cursors, the configuration and the pending changes proxy all work on this one
    // transaction, so the number and the changes are committed together or not at all.
    m_pTransaction = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockWaitMs);
    m_oFolderRevs =
        VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, m_pTransaction.get());
    m_oFolders = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, m_pTransaction.get());
    m_oUserFolders =
        VDB::CIterator<VDB::TUserFolderRecord>(&db->GetUserFolderTable(), 0, m_pTransaction.get());

    // The changeset's number comes from the configuration, which moves on with it.
    unsigned int number = 1;
    {
        VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0,
                                                        m_pTransaction.get());
        VDB::TReposConfigRecord config;
        if (!configs.GetFirst(&config, true))
            return false;
        // A switch's record an earlier build kept in the count's place moves out first.
        VRW::MoveEarlierSwitchRecord(config.Props);
        config.Props.GetProperty(VRW::WSCONFIG_NEXT_UNSHELVE, number);
        // With 7 stored, this changeset becomes unshelve/7 and 8 is kept for the next one. As the
        // update belongs to the transaction, an unshelve that isn't committed leaves the 7 in
        // place.
        config.Props.SetProperty(VRW::WSCONFIG_NEXT_UNSHELVE, number + 1);
        configs.Update(&config);
    }
    m_oPending = workspace->GetPendingChangesProxy(m_pTransaction.get());
    CString changeID;
    changeID.Format(L"unshelve/%d", static_cast<int>(number));
    if (!m_oPending.IsOk() || m_oPending->BeginChanges(changeID, CString()) != 0)
        return false;
    VDB::TChangeRecord& change = m_oPending->EditChange();
    // Marks the changeset so that FindUnshelved can tell it from other pending changes and trace
    // it to its shelveset.
    change.Props.SetProperty(CHANGE_PROP_UNSHELVE, true);
    change.Props.SetProperty(CHANGE_PROP_REMOVE_OWNERSHIP, removeOwnership);
    change.Props.SetProperty(CHANGE_PROP_SHELVESET, shelvesetID);
    m_oChange = change;
    Report(MSG_UNSHELVING);

    return true;
}

// Runs the receiving half: prepares the records, calls the server and dispatches until OnEndItems
// sets STATUS_RECEIVED, the one outcome that returns true. Nothing is committed yet at that point;
// Finalise does it.
bool CUnshelveState::Start(VRW::CWorkspacePtr workspace, unsigned int shelvesetID,
                           bool removeOwnership)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    bool progress = false;
    try
    {
        if (!Prepare(workspace, shelvesetID, removeOwnership))
            return false;
        VCM::CBuffer args;
        args.Add(shelvesetID);
        // Ownership is part of this call only for servers that fail the version check; for the
        // others RemoveOwnership makes a call of its own. The two checks have to stay opposite, or
        // the request is sent twice or not at all.
        if (proxy && !proxy->IsServerVersionAtLeast(2006, 3, true))
            args.Add(static_cast<unsigned char>(removeOwnership ? 1 : 0));
        VCM::CBuffer& reply = MethodCall(METHOD_START, args);
        // Starts as a refusal, so an empty reply isn't taken for consent.
        unsigned char result = 1;
        unsigned int count = 0;
        if (!reply.IsEndOfBuffer())
            reply.Get(result);
        if (result != 0 || !IsServerReply(reply))
        {
            Report(MSG_REFUSED);
            return false;
        }
        // Read only after the reply was accepted: a refusal need not carry a count.
        reply.Get(count);
        if (proxy)
        {
            proxy->OnProgressBegin(L"Unshelving files/folders", static_cast<int>(count), true,
                                   false);
            // Remembered so that the exception handlers end the progress only if it was begun.
            progress = true;
        }
        m_nLastReceive = VRM::ClockNowMicroseconds();
        VRM::CLastLook lastLook;
        while (m_nStatus <= STATUS_RUNNING)
        {
            // Silence, a lost connection or a missing proxy leaves the loop without an exception;
            // the status is then still short of STATUS_RECEIVED and Start returns false.
            if (!proxy || lastLook.GiveUp(VRM::ClockNowMicroseconds() > m_nLastReceive + kSilence))
                break;
            VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
            if (!online.IsOk())
                break;
            // ProgressStep updates the progress from inside ProcessMsgs, so cancelling is switched
            // off around the dispatch; the loop looks for the user's cancel itself afterwards.
            proxy->OnProgressSetDoCancel(false);
            online->ProcessMsgs();
            proxy->OnProgressSetDoCancel(true);
            // Raised here, out of the dispatch, so that the connection stays up to tell the
            // server.
            m_oHeld.Raise();
            // The user's cancel, also while the server is silent.
            if (m_nStatus <= STATUS_RUNNING && VRM::CCancellableWait::Cancelled(proxy))
                throw VRM::EProgressCancel();
        }
        if (progress)
            proxy->OnProgressEnd();
        return m_nStatus == STATUS_RECEIVED;
    }
    catch (VRM::EProgressCancel&)
    {
        if (progress && proxy)
            proxy->OnProgressEnd();
        Report(MSG_CANCELLED);
        // Comes after the progress is closed and the user has been told, because it sends to the
        // server and could itself throw.
        NotifyFailure();
        return false;
    }
    catch (EBaseException& e)
    {
        if (progress && proxy)
            proxy->OnProgressEnd();
        if (proxy)
            proxy->ReportException(e, MSG_START_FAILED);
        NotifyFailure();
        return false;
    }
}

// Commits the received changes and then completes the exchange with the server. Without a
// transaction it goes straight to the exchange.
void CUnshelveState::Finalise()
{
    // Set once the records are committed: a failure after it only ends the wait.
    bool committed = false;
    try
    {
        // The cursors and the pending changes proxy use the transaction, so they are released
        // before the commit.
        CloseCursors();
        m_oPending = VCM::TObjectInvokeRef<VRW::CPendingChangesProxy>();
        VRM::IConnectionProxyBase* const proxy = GetConnection();
        if (m_pTransaction)
        {
            // Items that weren't received to their end are not committed; the transaction is left
            // for Cleanup.
            if (m_nStatus != STATUS_RECEIVED)
                return;
            if (proxy)
                proxy->OnProgressUpdate(0, nullptr);
            VRM::CProgressHelper progress(proxy, 0, 500);
            m_pTransaction->CommitPhase1(false, &progress, nullptr);
            // Set between the phases: once phase 1 has returned, an exception from phase 2 is
            // still reported to the user, but the server isn't told that the unshelve failed.
            committed = true;
            m_pTransaction->CommitPhase2(false, &progress, nullptr);
            m_pTransaction.reset();
        }
        committed = true;
        VCM::CBuffer msg;
        // Sent only after the commit returned, so the server doesn't hear of changes that the
        // workspace could still lose.
        SendMsg(MSG_COMMITTED, msg);
        // Waits for RX_FINALISED. The result isn't looked at: with the records committed, a server
        // that stays silent changes nothing here.
        Pump(STATUS_FAILED);
    }
    catch (VRM::EProgressCancel&)
    {
        // After the commit the user only stops waiting: the unshelve is recorded.
        if (!committed)
        {
            Report(MSG_CANCELLED);
            NotifyFailure();
        }
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_FINALISE_FAILED);
        if (!committed)
            NotifyFailure();
    }
}

// Lets go of whatever is still open, in the order stream, proxy, cursors, transaction. It runs
// when the server reports a failure and again from the destructor; the second run finds no
// transaction and reports nothing more.
void CUnshelveState::Cleanup()
{
    try
    {
        m_pStream = nullptr;
        m_oPending = VCM::TObjectInvokeRef<VRW::CPendingChangesProxy>();
        if (m_pTransaction)
        {
            CloseCursors();
            m_pTransaction.reset();
            // Reached only while a transaction was open, so a failure after the commit isn't shown
            // as a failed unshelve.
            if (m_nStatus == STATUS_FAILED)
                Report(MSG_UNSHELVE_FAILED);
        }
    }
    catch (EBaseException& e)
    {
        // The destructor calls this method, so database errors are reported here and not passed
        // on.
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_CLEANUP_FAILED);
    }
}

// Makes the separate ownership call of newer servers. It returns 0 at once without a connection or
// for servers that got the choice in METHOD_START; otherwise the server's result byte, where 0
// means done.
unsigned char CUnshelveState::RemoveOwnership(unsigned int shelvesetID)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2006, 3, true))
        return 0;
    VCM::CBuffer args;
    args.Add(shelvesetID);
    VCM::CBuffer& reply = MethodCall(METHOD_REMOVE_OWNERSHIP, args);
    // An empty reply counts as a failure.
    unsigned char result = 1;
    if (!reply.IsEndOfBuffer())
        reply.Get(result);
    return result;
}

// Shows the number before this item is added, so the item now arriving isn't counted as done yet.
// HandleMsg calls it for messages that open an item or are a whole one, not for data or ends, so
// each item counts once.
void CUnshelveState::ProgressStep()
{
    if (VRM::IConnectionProxyBase* const proxy = GetConnection())
        proxy->OnProgressUpdate(static_cast<int>(m_nProgress), nullptr);
    ++m_nProgress;
}

// Turns a path from the server into one for the workspace; handlers must go on with to, not from.
// A path that AssignUnderRoot rejects fails the whole unshelve under the caller's id, not just the
// item.
bool CUnshelveState::CheckedPath(const CFilePath& from, CFilePath& to, unsigned int id)
{
    if (to.AssignUnderRoot(CFilePath(), from, CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
        return true;
    Fail(id, PathText(from));
    return false;
}

// Entry point of the dispatch. Codes beyond this class's range, and everything after a failure, go
// to the base class.
void CUnshelveState::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    if (code > RX_LAST || m_nStatus == STATUS_FAILED)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // Renewed before the message is handled, so one that is dropped or fails still shows that the
    // server is alive.
    m_nLastReceive = VRM::ClockNowMicroseconds();
    // ProcessMsgs may deliver more messages before the waiting loop can raise the held exception;
    // they are dropped, as the unshelve is ending anyway.
    if (m_oHeld.IsHeld())
        return;
    try
    {
        HandleMsg(msg);
    }
    catch (VRM::EProgressCancel&)
    {
        // Kept for the waiting loop, which throws it again once ProcessMsgs has returned. Start or
        // Finalise then handles it with the connection still usable.
        m_oHeld.Hold();
    }
    catch (VDB::EDatabaseError&)
    {
        m_oHeld.Hold();
    }
    catch (EBaseException& e)
    {
        // A message the client cannot read fails the unshelve rather than recording less.
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_START_FAILED);
        NotifyFailure();
    }
}

// Sends each message to its handler after checking that the status allows it.
void CUnshelveState::HandleMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    if (code == RX_FAILED)
    {
        // Set directly and not through NotifyFailure: the server already knows, so no MSG_FAILED
        // goes back. It precedes Cleanup, which reports the failure by this status.
        m_nStatus = STATUS_FAILED;
        Cleanup();
        return;
    }
    if (code == RX_FINALISED)
    {
        m_nStatus = STATUS_FINALISED;
        return;
    }
    // Items count only while they are being received; a transaction is needed for them.
    if (m_nStatus != STATUS_RUNNING || !m_oPending.IsOk())
    {
        // Notices change no records and are let through at any time; any other code outside the
        // receiving phase means the two sides disagree, which fails the unshelve.
        if (code < RX_NOTICE_FIRST || code > RX_NOTICE_LAST)
        {
            Fail(MSG_UNSHELVE_FAILED);
            return;
        }
    }
    switch (code)
    {
    case RX_END_ITEMS:
        OnEndItems(msg);
        break;
    case RX_BEGIN_FILE_ADD:
        ProgressStep();
        OnBeginFileAdd(msg);
        break;
    case RX_END_FILE_ADD:
        OnEndFileAdd(msg);
        break;
    case RX_BEGIN_FILE_EDIT:
        ProgressStep();
        OnBeginFileEdit(msg);
        break;
    case RX_BEGIN_EDIT_DATA:
        OnBeginEditData();
        break;
    case RX_END_FILE_EDIT:
        OnEndFileEdit();
        break;
    case RX_FILE_DATA:
        OnFileData(msg);
        break;
    case RX_DELETE_FILE:
        ProgressStep();
        OnDeleteFile(msg);
        break;
    case RX_FOLDER_ADD:
    case RX_FOLDER_DELETE:
        ProgressStep();
        OnFolder(msg, code == RX_FOLDER_ADD);
        break;
    default:
    {
        try
        {
            CFilePath path;
            msg.Get(path);
            // The offset within the notices selects the text: the third notice code, offset 2,
            // gives 0x400000c3.
            Report(MSG_NOTICE_FIRST + (code - RX_NOTICE_FIRST), PathText(path));
        }
        catch (EBaseException&)
        {
            // A notice cut short tells nothing.
        }
        break;
    }
    }
}

// Closes the changeset with the server's description and lets Start's loop end. An item still open
// here means its end never came, so the unshelve fails.
void CUnshelveState::OnEndItems(VCM::CBuffer& msg)
{
    try
    {
        CString description;
        msg.Get(description);
        if (m_nItem != ITEM_NONE)
        {
            Fail(MSG_UNSHELVE_FAILED);
            return;
        }
        VDB::TChangeRecord& change = m_oPending->EditChange();
        change.Description = description;
        // Read before EndChanges closes the record for editing. It is the number the next item
        // would get, so 4 means three items were recorded and 1 means none.
        const unsigned int next = change.NextItem;
        m_oPending->EndChanges();
        m_oChange = m_oPending->GetChange();
        if (next >= 2)
        {
            CString count;
            count.Format(L"%u", next - 1);
            Report(MSG_UNSHELVED, count);
        }
        else
        {
            // An empty changeset isn't kept: its record is looked up by change id inside the same
            // transaction and deleted, so the commit doesn't store it.
            VDB::CIterator<VDB::TChangeRecord> changes(&m_oWorkspace->GetDB()->GetChangeTable(), 1,
                                                       m_pTransaction.get());
            VDB::TChangeRecord stored;
            stored.ChangeID = m_oChange.ChangeID;
            if (changes.GetEqual(&stored, true))
                changes.Delete(&stored);
            Report(MSG_NOTHING_UNSHELVED);
        }
        // Without the proxy HandleMsg refuses further items, and the new status ends the loop in
        // Start.
        m_oPending = VCM::TObjectInvokeRef<VRW::CPendingChangesProxy>();
        m_nStatus = STATUS_RECEIVED;
    }
    catch (EBaseException& e)
    {
        Fail(MSG_UNSHELVE_FAILED, e.GetErrorMessage());
    }
}

// Opens the content stream of an add at m_oPath, for a plain add and for an edit recorded as one.
// The failure id is the caller's, so the report names the message that went wrong.
bool CUnshelveState::BeginAdd(unsigned int failure)
{
    m_pStream = m_oPending->BeginFileAdd(m_oPath, m_strType);
    if (!m_pStream)
    {
        Fail(failure, PathText(m_oPath));
        return false;
    }
    // Restarted with the stream, so the digest covers the bytes of this content alone.
    m_oDigest.Init();
    return true;
}

// Items don't nest: a file may begin only when the one before has ended.
void CUnshelveState::OnBeginFileAdd(VCM::CBuffer& msg)
{
    try
    {
        if (m_nItem != ITEM_NONE)
        {
            Fail(MSG_ADD_BEGIN_FAILED);
            return;
        }
        CFilePath path;
        msg.Get(path);
        msg.Get(m_strType);
        if (!CheckedPath(path, m_oPath, MSG_ADD_BEGIN_FAILED))
            return;
        if (m_strType.empty())
            m_strType = L"application/generic";
        // The state changes only once the stream is open, so data after a failed begin isn't
        // written anywhere.
        if (BeginAdd(MSG_ADD_BEGIN_FAILED))
            m_nItem = ITEM_ADD;
    }
    catch (EBaseException& e)
    {
        Fail(MSG_ADD_BEGIN_FAILED, e.GetErrorMessage());
    }
}

// Adds a block to whatever content the current item is receiving. Data with no item begun, or
// where a stream is needed and missing, leaves the switch and fails the unshelve.
void CUnshelveState::OnFileData(VCM::CBuffer& msg)
{
    try
    {
        msg.Get(m_oData);
        switch (m_nItem)
        {
        case ITEM_ADD:
        case ITEM_EDIT_BASE:
        case ITEM_EDIT_CONTENT:
        case ITEM_ADD_FROM_EDIT:
            // An edit's base is the text the server sent: the revision it names may be one
            // of another stream, or numbered otherwise than the workspace's own.
            if (!m_pStream)
                break;
            m_pStream->Write(m_oData.GetData(), m_oData.GetSize());
            // Written and hashed in step, so the digest stands for the same bytes as the stream.
            m_oDigest.Update(m_oData.GetData(), static_cast<unsigned long>(m_oData.GetSize()));
            return;
        case ITEM_EDIT_AS_ADD:
            // An add keeps no base; the server's text is only checked.
            m_oDigest.Update(m_oData.GetData(), static_cast<unsigned long>(m_oData.GetSize()));
            return;
        default:
            break;
        }
        Fail(MSG_DATA_NO_STREAM);
    }
    catch (EBaseException& e)
    {
        Fail(MSG_DATA_FAILED, e.GetErrorMessage());
    }
}

// Ends a plain add. The server's hash arrives only here, after the content, and the proxy compares
// it with what was written.
void CUnshelveState::OnEndFileAdd(VCM::CBuffer& msg)
{
    try
    {
        if (m_nItem != ITEM_ADD || !m_pStream)
        {
            Fail(MSG_ADD_END_NO_STREAM);
            return;
        }
        unsigned char hash[VCM::TSHA1Digest::SIZE];
        msg.GetSHA1(hash);
        // The item is closed before the proxy finishes it, so an error in EndFileAdd leaves no
        // item that later data could go to.
        m_pStream = nullptr;
        m_nItem = ITEM_NONE;
        // A content that is not what the server says it is fails the unshelve; the pending
        // changes proxy has reported it.
        if (m_oPending->EndFileAdd(hash) != 0)
            NotifyFailure();
    }
    catch (EBaseException& e)
    {
        Fail(MSG_ADD_END_FAILED, e.GetErrorMessage());
    }
}

// Starts an edit, which arrives in two parts: the base text first, then, after RX_BEGIN_EDIT_DATA,
// the shelved content. The fields must be read in the order they were sent.
void CUnshelveState::OnBeginFileEdit(VCM::CBuffer& msg)
{
    try
    {
        if (m_nItem != ITEM_NONE)
        {
            Fail(MSG_EDIT_BEGIN_FAILED);
            return;
        }
        CFilePath path;
        msg.Get(path);
        msg.Get(m_strType);
        unsigned int revision = 0;
        CFilePath rename;
        // Cleared for each edit, or the hash of an earlier file would be compared with this one's
        // base.
        m_bHaveBaseHash = false;
        // The message may stop after the type; then there is no revision, rename or hash, and the
        // base goes unchecked.
        if (!msg.IsEndOfBuffer())
        {
            msg.Get(revision);
            VRM::IConnectionProxyBase* const proxy = GetConnection();
            // The rename is a whole path in one form of the message and a bare name in the other.
            // In the second, docs/a.txt with the name b.txt becomes docs/b.txt. An empty value
            // means no rename, and rename stays empty.
            if (proxy && proxy->IsServerVersionAtLeast(2006, 3, false))
            {
                CFilePath renamed;
                msg.Get(renamed);
                if (renamed.GetItemCount() != 0 &&
                    !CheckedPath(renamed, rename, MSG_EDIT_BEGIN_FAILED))
                    return;
            }
            else
            {
                CString name;
                msg.Get(name);
                if (!name.empty() &&
                    !CheckedPath(Renamed(path, name), rename, MSG_EDIT_BEGIN_FAILED))
                    return;
            }
            unsigned char hash[VCM::TSHA1Digest::SIZE];
            msg.GetSHA1(hash);
            m_oBaseHash = hash;
            m_bHaveBaseHash = true;
        }
        if (!CheckedPath(path, m_oPath, MSG_EDIT_BEGIN_FAILED))
            return;
        m_oDigest.Init();
        if (!IsFileInWorkspace(m_oPath))
        {
            // Recorded as an add of the content that follows message 6.
            if (m_strType.empty())
                m_strType = L"application/generic";
            // No stream is opened yet: the base text comes next and an add doesn't store it.
            // OnBeginEditData opens the stream when the content starts.
            m_nItem = ITEM_EDIT_AS_ADD;
            return;
        }
        unsigned int fileID = 0;
        m_pStream =
            m_oPending->BeginFileEditBase(fileID, m_oPath, m_strType, revision, rename,
                                          m_bHaveBaseHash ? m_oBaseHash.GetData() : nullptr);
        if (!m_pStream)
        {
            Fail(MSG_EDIT_NO_STREAM, PathText(m_oPath));
            return;
        }
        m_nItem = ITEM_EDIT_BASE;
    }
    catch (EBaseException& e)
    {
        Fail(MSG_EDIT_BEGIN_FAILED, e.GetErrorMessage());
    }
}

// Switches an edit from its base text to the shelved content. It is accepted only while a base is
// being received, so a repeated or early message fails.
void CUnshelveState::OnBeginEditData()
{
    try
    {
        if (m_nItem != ITEM_EDIT_BASE && m_nItem != ITEM_EDIT_AS_ADD)
        {
            Fail(MSG_EDIT_DATA_NO_STREAM, PathText(m_oPath));
            return;
        }
        // The base text the server sent must be the one the edit names.
        if (m_bHaveBaseHash && m_nItem == ITEM_EDIT_BASE && m_oDigest.GetDigest() != m_oBaseHash)
        {
            Fail(MSG_EDIT_DATA_FAILED, PathText(m_oPath));
            return;
        }
        if (m_nItem == ITEM_EDIT_AS_ADD)
        {
            // The add keeps the shelved content alone: its blob starts here.
            if (BeginAdd(MSG_EDIT_DATA_NO_STREAM))
                m_nItem = ITEM_ADD_FROM_EDIT;
            return;
        }
        // The same edit goes on with a second stream, and from here OnFileData writes to that one.
        m_pStream = m_oPending->BeginFileEditContent();
        if (!m_pStream)
        {
            Fail(MSG_EDIT_DATA_NO_STREAM, PathText(m_oPath));
            return;
        }
        // Restarted after the base was compared, so base and content are not hashed as one.
        m_oDigest.Init();
        m_nItem = ITEM_EDIT_CONTENT;
    }
    catch (EBaseException& e)
    {
        Fail(MSG_EDIT_DATA_FAILED, e.GetErrorMessage());
    }
}

// Ends an edit in either of its two forms, and needs the content part to have begun.
void CUnshelveState::OnEndFileEdit()
{
    try
    {
        if ((m_nItem != ITEM_EDIT_CONTENT && m_nItem != ITEM_ADD_FROM_EDIT) || !m_pStream)
        {
            Fail(MSG_DATA_NO_STREAM);
            return;
        }
        // Kept because m_nItem is reset before the choice of the closing call below.
        const int kind = m_nItem;
        m_pStream = nullptr;
        m_nItem = ITEM_NONE;
        // Message 7 names no hash: the content is vouched for by what was received.
        const VCM::TSHA1Digest& digest = m_oDigest.GetDigest();
        // An add must be given a hash; since BeginAdd restarted the digest when the content began,
        // it covers the shelved text without the base. The edit is closed with no hash.
        const unsigned int result = kind == ITEM_ADD_FROM_EDIT
                                        ? m_oPending->EndFileAdd(digest.GetData())
                                        : m_oPending->EndFileEdit(nullptr);
        if (result != 0)
            Fail(MSG_EDIT_END_FAILED, PathText(m_oPath));
    }
    catch (EBaseException& e)
    {
        Fail(MSG_EDIT_END_FAILED, e.GetErrorMessage());
    }
}

// Looks the path up in the workspace's local stream through the cursors Prepare opened, so it
// works only between Prepare and CloseCursors.
bool CUnshelveState::IsFileInWorkspace(const CFilePath& path)
{
    VRW::CWSDatabase* const db = m_oWorkspace->GetDB();
    VDB::TFileRecord file;
    VDB::TFileRevRecord revision;
    return db->GetStreamFile(m_oFolders, m_oFolderRevs, file, revision, path, VRW::WS_STREAM_LOCAL,
                             0, false) != 0;
}

// Records a deletion from a single message, so m_nItem isn't changed. A path that is rejected
// fails the unshelve, whereas a file the workspace doesn't have is passed over and the rest goes
// on.
void CUnshelveState::OnDeleteFile(VCM::CBuffer& msg)
{
    try
    {
        if (m_nItem != ITEM_NONE)
        {
            Fail(MSG_DELETE_FAILED);
            return;
        }
        CFilePath path;
        CString type;
        unsigned int revision = 0;
        CString name;
        msg.Get(path);
        msg.Get(type);
        msg.Get(revision);
        msg.Get(name);
        CFilePath checked;
        if (!CheckedPath(path, checked, MSG_DELETE_FAILED))
            return;
        CFilePath rename;
        if (!name.empty() && !CheckedPath(Renamed(path, name), rename, MSG_DELETE_FAILED))
            return;
        // Only a file the workspace lists is deleted.
        VRW::CWSDatabase* const db = m_oWorkspace->GetDB();
        VDB::TUserFolderRecord folder;
        // No folder record for this path means there is nothing to delete.
        if (db->GetUserFolder(m_oUserFolders, folder, checked, false, false, false, nullptr,
                              CString()) == 0)
            return;
        unsigned int id = 0;
        unsigned int listed = 0;
        unsigned int level = 0;
        long time = 0;
        // Both have to know the file: the folder's list of files in the workspace and the local
        // stream. The values FindItem fills in aren't used further.
        if (!folder.Files.FindItem(CString(checked.GetLastItemText()), id, listed, level, time) ||
            !IsFileInWorkspace(checked))
            return;
        unsigned int fileID = 0;
        if (m_oPending->FileDelete(fileID, checked, type, revision, rename) != 0)
            Fail(MSG_DELETE_FAILED, PathText(checked));
    }
    catch (EBaseException& e)
    {
        Fail(MSG_DELETE_FAILED, e.GetErrorMessage());
    }
}

// Handles both folder messages, which have the same fields and differ in the proxy call and in the
// id reported on failure.
void CUnshelveState::OnFolder(VCM::CBuffer& msg, bool add)
{
    const unsigned int failure = add ? MSG_FOLDER_ADD_FAILED : MSG_FOLDER_DELETE_FAILED;
    try
    {
        if (m_nItem != ITEM_NONE)
        {
            Fail(failure);
            return;
        }
        unsigned int folderID = 0;
        unsigned int parentID = 0;
        CFilePath path;
        msg.Get(folderID);
        msg.Get(parentID);
        msg.Get(path);
        CFilePath checked;
        if (!CheckedPath(path, checked, failure))
            return;
        const unsigned int result = add ? m_oPending->FolderAdd(folderID, parentID, checked)
                                        : m_oPending->FolderDelete(folderID, parentID, checked);
        // Unlike a file the workspace doesn't list, a folder change the proxy refuses fails the
        // whole unshelve.
        if (result != 0)
            Fail(failure, PathText(checked));
    }
    catch (EBaseException& e)
    {
        Fail(failure, e.GetErrorMessage());
    }
}

} // namespace TARNIX::VRO
