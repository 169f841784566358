// The push side of the change-item synchronisation object: beginning and ending a push, the
// changeset and item actions, shelved items with their contents under bulk-transfer pacing,
// and storing a shelveset.

#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>

namespace TARNIX::VRO
{

// Sends the workspace's pending work to the server through the connection proxy, partly as calls
// that wait for a result and partly as one-way messages. BeginPushToServer comes first and records
// whether the server accepts; FinalisePushToServer ends the push and lets go of the workspace.
// File contents take a longer path: PushChangeItemDataToServer prepares a whole revision or a
// delta, then TransferItemData pumps the connection while OnQueueData feeds it one block at a
// time. Those methods share m_nTransferState, which alone tells whether the content was completely
// queued.
wxIMPLEMENT_ABSTRACT_CLASS(CChangeItemSyncEnum, VRM::CMsgTarget);

namespace
{
constexpr unsigned int MSG_TRANSFER_LOST = 0x800002be;
constexpr unsigned int MSG_QUEUE_FAILED = 0x800002bd;
constexpr unsigned short ITEM_PROP_LOCAL_BASE = 3;
constexpr unsigned short ITEM_PROP_LOCAL_NEW = 4;
constexpr unsigned short ITEM_PROP_SEND_DELTA = 7;
constexpr unsigned short ACTION_PROP_LATEST_INTEGRATED = 1;

// The result byte of a reply; 1 when it carries none.
unsigned char ResultOf(VCM::CBuffer& reply)
{
    // BeginPushToServer takes only 0 as acceptance, so an empty reply counts there as a refusal.
    unsigned char result = 1;
    if (!reply.IsEndOfBuffer())
        reply.Get(result);
    return result;
}
} // namespace

bool CChangeItemSyncEnum::s_bPullingLocksFromServer = false;
// Static, so OnQueueData's guard against nested calls spans all objects of this class, not just
// one transfer.
bool CChangeItemSyncEnum::s_bProcessingQueuedData = false;

CChangeItemSyncEnum::CChangeItemSyncEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
    // Settled once for the object's lifetime; a null proxy leaves compression off.
    m_bCompressBlocks = proxy && proxy->IsServerVersionAtLeast(2012, 2, true);
}

CChangeItemSyncEnum::~CChangeItemSyncEnum()
{
    m_pRevision.reset();
    ClosePullCursors();
    // The iterator reads a table of the workspace's database, so it is closed before the workspace
    // reference is dropped.
    m_oPushFiles.Close();
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    m_oWorkspace = VRW::CWorkspacePtr();
}

CChangeItemSyncEnum* CChangeItemSyncEnum::FromView(CReposView& view)
{
    try
    {
        VRM::CMsgTarget* const target = view.GetChangeItemSyncEnum();
        // The kind check must come before the static cast: a target of another class gives null,
        // just as a failed lookup does.
        if (target && target->IsKindOf(&ms_classInfo))
            return static_cast<CChangeItemSyncEnum*>(target);
    }
    catch (EBaseException&)
    {
        // No connection to ask over: no object.
    }
    return nullptr;
}

void CChangeItemSyncEnum::Report(unsigned int id, const VCM::CString& a1)
{
    if (VRM::IConnectionProxyBase* const proxy = GetConnection())
        proxy->ReportMessage(id, a1);
}

void CChangeItemSyncEnum::BeginPushToServer(VRW::CWorkspacePtr workspace,
                                            VDB::CTransaction* transaction, bool shelving)
{
    m_aLocked.RemoveAll(false);
    m_oWorkspace = workspace;
    // Set before the server is asked, so it stays true after a refusal or an exception until
    // FinalisePushToServer clears it.
    m_bPushBegun = true;
    VRW::CWSDatabase* const db = workspace->GetDB();
    m_oPushFiles = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, transaction);

    VRM::IConnectionProxyBase* const proxy = GetConnection();
    VCM::CBuffer args;
    args.Add(workspace->GetStreamID());
    args.Add(proxy ? proxy->GetIdentity() : VCM::CIdentity());
    args.Add(db->GetWorkspaceIdentity());
    args.Add(workspace->GetPathMapDest(0));
    if (proxy && proxy->IsServerVersionAtLeast(2006, 2, true))
    {
        // The order of the arguments is the message format. The shelving flag goes last, and only
        // to servers from 2011.1 on; those from 2006.2 up to that version get the same call
        // without it.
        if (proxy->IsServerVersionAtLeast(2011, 1, true))
            args.Add(shelving);
        try
        {
            const unsigned char result = ResultOf(MethodCall(METHOD_BEGIN_PUSH, args));
            m_bPushAccepted = result == 0;
        }
        catch (EBaseException&)
        {
            // The cursor was opened on the caller's transaction, so it is closed before the
            // exception leaves, and the push does not count as accepted.
            m_oPushFiles.Close();
            m_bPushAccepted = false;
            throw;
        }
        if (!m_bPushAccepted)
            m_oPushFiles.Close();
        return;
    }
    // This message is one-way and brings no result back, so the push counts as accepted at once.
    SendMsg(MSG_BEGIN_PUSH_OLD, args);
    m_bPushAccepted = true;
}

bool CChangeItemSyncEnum::PushChangeToServer(const VDB::TChangeItemActionRecord& row)
{
    // A one-way message without a connection goes nowhere: the caller keeps the row.
    if (!GetOwnConnection(true).IsOk())
        return false;
    VCM::CBuffer msg;
    msg.Add(row.ChangeIdentity);
    msg.Add(row.ChangeDescription);
    msg.Add(row.Action);
    SendMsg(MSG_CHANGE, msg);
    // True means only that the message was handed over for sending; no reply confirms that the
    // server applied it.
    return true;
}

bool CChangeItemSyncEnum::PushChangeItemToServer(const VDB::TChangeItemActionRecord& row)
{
    if (!GetOwnConnection(true).IsOk())
        return false;
    // Sent as 0 when the row has no such property.
    unsigned int latest = 0;
    row.Props.GetProperty(ACTION_PROP_LATEST_INTEGRATED, latest);
    VCM::CBuffer msg;
    msg.Add(row.ChangeIdentity);
    msg.Add(row.Item);
    msg.Add(row.Action);
    msg.Add(row.ItemType);
    msg.Add(row.ItemLockFlags);
    msg.Add(row.ItemFileID);
    msg.Add(row.ItemFolderID);
    msg.Add(row.ItemFilePath);
    msg.Add(row.ItemRenamePath);
    msg.Add(row.ItemMIMEType);
    msg.Add(latest);
    SendMsg(MSG_CHANGE_ITEM, msg);
    return true;
}

// Names only the changeset and the item. The contents travel separately through
// PushChangeItemDataToServer, whose begin message repeats both identifiers.
bool CChangeItemSyncEnum::ShelveItem(const VDB::TChangeItemRecord& item,
                                     const VDB::TChangeRecord& change)
{
    if (!GetOwnConnection(true).IsOk())
        return false;
    VCM::CBuffer msg;
    msg.Add(change.ChangeID);
    msg.Add(item.Item);
    SendMsg(MSG_SHELVE_ITEM, msg);
    return true;
}

bool CChangeItemSyncEnum::PushChangeItemDataToServer(VRW::CWorkspacePtr workspace,
                                                     VDB::CTransaction* transaction,
                                                     const VDB::TFileRecord& file,
                                                     const VDB::TChangeItemRecord& item,
                                                     const VDB::TChangeRecord& change)
{
    unsigned int latest = 0;
    // Prepared before the begin message goes out, so an item whose content cannot be built sends
    // nothing at all.
    if (!PrepareItemData(*workspace->GetDB(), transaction, file, item, latest))
        return false;
    VCM::CBuffer begin;
    begin.Add(latest);
    begin.Add(static_cast<unsigned char>(m_bSendingDelta ? 1 : 0));
    begin.Add(change.ChangeID);
    begin.Add(item.Item);
    SendMsg(MSG_ITEM_DATA_BEGIN, begin);
    if (!TransferItemData())
        return false;
    m_pRevision.reset();
    // TransferItemData also returns true for a failed or cancelled transfer, so the state has to
    // be checked here. The end message goes out only when the whole content was queued.
    if (m_nTransferState != TRANSFER_QUEUED)
        return false;
    VCM::CBuffer end;
    SendMsg(MSG_ITEM_DATA_END, end);
    return true;
}

bool CChangeItemSyncEnum::PrepareItemData(VRW::CWSDatabase& db, VDB::CTransaction* transaction,
                                          const VDB::TFileRecord& file,
                                          const VDB::TChangeItemRecord& item, unsigned int& latest)
{
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, transaction);
    // The object is reused from item to item. Counters left from the previous one would upset the
    // offsets and the end test in OnQueueData.
    m_pRevision.reset();
    m_oDelta.SetSize(0);
    m_nBytesLastSent = 0;
    m_nDeltaRemaining = 0;
    m_nDeltaSent = 0;
    m_bSendingDelta = false;

    unsigned int revision = 0;
    item.Props.GetProperty(ITEM_PROP_LOCAL_NEW, revision);
    // The new local revision wins, and the base is the fallback: with new 0 and base 4, revision 4
    // is generated.
    if (revision == 0)
        item.Props.GetProperty(ITEM_PROP_LOCAL_BASE, revision);
    VRW::CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(VRW::WS_STREAM_LOCAL);
    params.SetRevision(revision);
    params.SetPath(item.Path);
    params.m_pTransaction = transaction;
    m_pRevision.reset(db.GenerateFileRev(params));
    if (!m_pRevision)
        return false;

    // The same number goes into the begin message and into GenerateDeltaFor, so both must come
    // from this one lookup.
    latest = db.FindLatestIntegratedRev(file, transaction);
    // Delta is the default when the property is absent, but it applies to file edits only; other
    // item types send their whole content.
    bool asDelta = true;
    item.Props.GetProperty(ITEM_PROP_SEND_DELTA, asDelta);
    if (item.Type == VRW::CHANGE_ITEM_FILE_EDIT && asDelta)
    {
        m_bSendingDelta = true;
        const VDB::TStreamRecord* const parent = db.GetParentStreamRecord();
        if (!parent || !db.GenerateDeltaFor(item.Path, file, latest, m_pRevision.get(), *parent,
                                            revisions, nullptr, &m_oDelta, transaction))
        {
            m_pRevision.reset();
            return false;
        }
        m_nDeltaRemaining = static_cast<uint32_t>(m_oDelta.GetSize());
    }
    revisions.Close();
    return true;
}

// False means there was no connection. Otherwise the result is true and m_nTransferState holds the
// outcome, TRANSFER_QUEUED or TRANSFER_FAILED.
bool CChangeItemSyncEnum::TransferItemData()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    try
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
        {
            m_pRevision.reset();
            return false;
        }
        // Reset before the first OnQueueData call, which would refuse to send while the state
        // still showed the previous item's end.
        m_nTransferState = TRANSFER_STARTED;
        connection->SetBulkTransferObject(this);
        // Unregisters on every way out, so the connection never asks a finished transfer.
        struct TUnregister
        {
            VCM::TObjectInvokeRef<VRM::CConnection>& m_rConnection;
            ~TUnregister()
            {
                if (m_rConnection.IsOk())
                    m_rConnection->SetBulkTransferObject(nullptr);
            }
        } unregister{connection};
        // Fills the queue before any messages are processed. Short content can reach
        // TRANSFER_QUEUED here, and then the loop below does not run.
        while (!connection->HasAdequateDataQueued())
            if (!OnQueueData())
                break;
        while (m_nTransferState == TRANSFER_STARTED || m_nTransferState == TRANSFER_SENDING)
        {
            // Fetched again on each pass, because the connection may go while messages are
            // processed. This exit leaves the state unfinished, so the caller must heed the false
            // result.
            VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
            if (!online.IsOk())
            {
                m_pRevision.reset();
                return false;
            }
            online->ProcessMsgs();
            // The user's cancel: nothing more is sent and the item is not ended, so the
            // server keeps none of it.
            if ((m_nTransferState == TRANSFER_STARTED || m_nTransferState == TRANSFER_SENDING) &&
                VRM::CCancellableWait::Cancelled(proxy))
                m_nTransferState = TRANSFER_FAILED;
        }
    }
    catch (VRM::EServerDisconnected&)
    {
        if (GetConnection())
            Report(MSG_TRANSFER_LOST);
        // A lost connection is reported and turned into a state instead of being thrown on to the
        // caller.
        m_nTransferState = TRANSFER_FAILED;
    }
    // The loop ends only once the transfer is over, one way or the other.
    TARNIX_INVARIANT(m_nTransferState != TRANSFER_STARTED && m_nTransferState != TRANSFER_SENDING);
    return true;
}

// Returns false when there is nothing more to queue or when a call is already running. True means
// a step was taken, even one that failed; the next call then sees TRANSFER_FAILED and returns
// false.
bool CChangeItemSyncEnum::OnQueueData()
{
    if (s_bProcessingQueuedData)
        return false;
    struct TGuard
    {
        TGuard() { s_bProcessingQueuedData = true; }
        ~TGuard() { s_bProcessingQueuedData = false; }
    } guard;

    if (m_nTransferState == TRANSFER_FAILED)
    {
        m_pRevision.reset();
        return false;
    }
    if (m_nTransferState == TRANSFER_QUEUED)
        return false;
    // The end is noticed one call after the last data. A delta leaves m_nBytesLastSent at 0, so
    // its remaining count decides; whole content leaves the remaining count at 0, so the bytes
    // last sent decide. Requiring TRANSFER_SENDING lets the first call through while both are
    // still 0.
    if (m_nTransferState == TRANSFER_SENDING && m_nBytesLastSent == 0 && m_nDeltaRemaining == 0)
    {
        m_pRevision.reset();
        m_nTransferState = TRANSFER_QUEUED;
        return false;
    }
    try
    {
        // Without a connection nothing is queued, and that is no end of the content.
        if (!GetOwnConnection(true).IsOk())
            throw VRM::EServerDisconnected();
        if (m_bSendingDelta)
        {
            // With a block size of 1000, a delta of 2500 bytes goes out as 1000, 1000 and 500 from
            // offsets 0, 1000 and 2000. An empty delta sends no block, and the next call ends it.
            const uint32_t chunk = std::min<uint32_t>(m_nDeltaRemaining, kBlockSize);
            if (chunk != 0)
            {
                VCM::CBinaryData block;
                block.SetData(static_cast<const unsigned char*>(m_oDelta.GetData()) + m_nDeltaSent,
                              chunk);
                VCM::CBuffer msg;
                msg.Add(block, m_bCompressBlocks);
                SendMsg(MSG_ITEM_DATA, msg);
            }
            m_nDeltaSent += chunk;
            m_nDeltaRemaining = static_cast<uint32_t>(m_oDelta.GetSize()) - m_nDeltaSent;
        }
        else
            m_nBytesLastSent = m_pRevision ? SendDataMsg(MSG_ITEM_DATA, m_pRevision.get(),
                                                         kBlockSize, m_bCompressBlocks)
                                           : 0;
        m_nTransferState = TRANSFER_SENDING;
        return true;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_QUEUE_FAILED);
        // The exception stops here; TransferItemData and its caller learn of the failure from the
        // state.
        m_nTransferState = TRANSFER_FAILED;
        return true;
    }
}

unsigned char CChangeItemSyncEnum::FinalisePushToServer()
{
    // The cursor and the workspace are released even when the server never accepted the push.
    m_oPushFiles.Close();
    m_oWorkspace = VRW::CWorkspacePtr();
    // Taken before m_bPushBegun is cleared, so it reflects the push as it stood. A push that is
    // not open returns 1 without calling the server.
    const bool open = IsPushOpen();
    m_bPushBegun = false;
    if (!open)
        return 1;
    VCM::CBuffer args;
    return ResultOf(MethodCall(METHOD_FINALISE_PUSH, args));
}

unsigned char CChangeItemSyncEnum::UpdateShelveset(const VCM::CString& changeID,
                                                   unsigned int& shelvesetID, bool revert)
{
    VCM::CBuffer args;
    args.Add(changeID);
    args.Add(static_cast<unsigned char>(revert ? 1 : 0));
    VCM::CBuffer& reply = MethodCall(METHOD_UPDATE_SHELVESET, args);
    // Reads the result byte first, which leaves the reply standing at the shelveset ID.
    const unsigned char result = ResultOf(reply);
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    // Without a server reply, with a server before 2010.1.4 or with no bytes left, shelvesetID
    // keeps the value the caller passed in.
    if (IsServerReply(reply) && proxy && proxy->IsServerVersionAtLeast(2010, 1, 4, true) &&
        !reply.IsEndOfBuffer())
        reply.Get(shelvesetID);
    return result;
}

} // namespace TARNIX::VRO
