/*
 * Drains the workspace's queued change rows to the server through a borrowed synchronisation
 * object, and builds shelving on that same drain. Send judges from the first queued row and the
 * access bits whether the server is needed at all; then ReachServer, OpenPush and PushQueuedRows
 * run in that order, and each can end the send. Rows can go only after BeginSendChangesToServer
 * has set m_pSync, called either directly, as Shelve does, or through the begin flag. Shelve
 * queues the items, drains the queue, sends the contents and last asks for the shelveset.
 * Finishing the push is left to the caller throughout.
 */
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMHooks.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int MSG_NOT_ONLINE = 0x400000bf;
constexpr unsigned int MSG_NO_SYNC_OBJECT = 0x400000c5;
constexpr unsigned int MSG_PUSH_NOT_OPEN = 0x400000c6;
constexpr unsigned int MSG_SERVER_TOO_OLD = 0x400000c7;
constexpr unsigned int MSG_VERSION_UNKNOWN = 0x400000cc;
constexpr unsigned int MSG_SHELVE_CHECKIN_FAILED = 0x800002b0;
constexpr unsigned int MSG_SHELVE_ADDED_IN_DOUBT = 0x800003f6; // E1014 (path)
constexpr unsigned int MSG_SHELVE_REVERT_FILE_FAILED = 0x800002b1;
constexpr unsigned int MSG_SHELVE_REVERT_FOLDER_FAILED = 0x800002b2;
// Compared with the count of rows sent in this send, mandatory and changeset rows included: once
// 60 of those have gone, at most 40 optional rows can still follow.
constexpr int kOptionalRowLimit = 100;
constexpr unsigned int kDrainWaitMs = 5;

// Null until SetSyncObjectSource is called, and shared by every proxy and both FindSyncObject
// overloads.
CChangeItemSyncProxy::TSyncObjectSource s_pSource = nullptr;

// Clears the process-wide flag on every way out.
struct TSendingGuard
{
    explicit TSendingGuard(bool& flag) : m_rFlag(flag) { m_rFlag = true; }
    ~TSendingGuard() { m_rFlag = false; }
    bool& m_rFlag;
};
} // namespace

// Spans one SendPendingChangesToServer call, not a whole push: beginning, finishing and the
// sending of shelve contents neither set nor test it.
bool CChangeItemSyncProxy::s_bSendingChangesToServer = false;

void CChangeItemSyncProxy::SetSyncObjectSource(TSyncObjectSource source)
{
    s_pSource = source;
}

CChangeItemSyncProxy::TSyncObjectSource CChangeItemSyncProxy::GetSyncObjectSource()
{
    return s_pSource;
}

// The transaction is borrowed and must outlive the work done here, since the iterators of every
// step are opened on it.
CChangeItemSyncProxy::CChangeItemSyncProxy(
    const CWorkspacePtr& workspace, const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
    VDB::CTransaction* transaction)
    : m_workspace(workspace), m_changeItemProxy(changeItemProxy), m_pTransaction(transaction)
{
}

CChangeItemSyncProxy::~CChangeItemSyncProxy() = default;

IChangeItemSync* CChangeItemSyncProxy::FindSyncObject(CWorkspace& workspace)
{
    VRO::CReposViewProxy* const repos = workspace.GetReposViewProxy();
    return repos ? FindSyncObject(*repos) : nullptr;
}

IChangeItemSync* CChangeItemSyncProxy::FindSyncObject(VRO::CReposViewProxy& repos)
{
    VCM::CheckHook(s_pSource != nullptr, VCM::EHookLibrary::Core, "change item sync object");
    if (!s_pSource)
        return nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos.GetReposViewOnline();
    return view.IsOk() ? s_pSource(*view.GetObject()) : nullptr;
}

// With no connection the message is dropped, and the result code is then the only sign of the
// failure.
void CChangeItemSyncProxy::Report(unsigned int id, const VCM::CString& text)
{
    if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
        connection->ReportMessage(id, text);
}

// Gives no result of its own. Callers learn the outcome from m_pSync and IsPushOpen, which
// OpenPush tests before any row is sent.
void CChangeItemSyncProxy::BeginSendChangesToServer(bool shelving)
{
    if (VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy())
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        VCM::CheckHook(s_pSource != nullptr, VCM::EHookLibrary::Core, "change item sync object");
        if (view.IsOk())
            m_pSync = s_pSource ? s_pSource(*view.GetObject()) : nullptr;
    }
    if (!m_pSync)
        return;
    // A true answer means failure. Dropping the object turns a failed lock pull into the case of
    // having none: OpenPush reports MSG_NO_SYNC_OBJECT if rows are waiting, and the finishing call
    // finds nothing to close.
    if (m_pSync->PullLocksFromServer(m_workspace, m_pTransaction, 0, false))
    {
        m_pSync = nullptr;
        return;
    }
    m_pSync->BeginPushToServer(m_workspace, m_pTransaction, shelving);
}

unsigned char CChangeItemSyncProxy::SendPendingChangesToServer(bool sendAll, bool begin)
{
    // Tested before the guard is built, because the guard clears the flag when it goes and would
    // otherwise end the protection of the send already running. The refusal is not reported.
    if (s_bSendingChangesToServer)
        return SEND_FAILED;
    TSendingGuard guard(s_bSendingChangesToServer);
    return Send(sendAll, begin);
}

namespace
{
// The first row queued for the server in the order of need (mandatory rows first); false
// when none is queued.
bool FirstQueuedRow(CWSDatabase& db, VDB::CTransaction* transaction,
                    VDB::TChangeItemActionRecord& first)
{
    // One read on index 3 answers two questions for Send: whether the queue is empty and, as
    // mandatory rows sort first, whether any mandatory row waits. PushQueuedRows walks index 0
    // instead.
    VDB::CIterator<VDB::TChangeItemActionRecord> byNeed(&db.GetChangeItemActionTable(), 3,
                                                        transaction);
    return byNeed.GetFirst(&first);
}
} // namespace

unsigned char CChangeItemSyncProxy::Send(bool sendAll, bool begin)
{
    // Reset ahead of the early returns, so a send that ends at once counts no rows. A call refused
    // by the running flag does not get here and leaves the earlier count standing.
    m_nSent = 0;
    if (!m_workspace.IsOk())
        return SEND_FAILED;
    CWSDatabase* const db = m_workspace->GetDB();
    if (m_changeItemProxy.IsOk())
    {
        // The change-item proxy holds records that it writes back on a reset. They have to be in
        // the tables before the iterators below read the queue.
        m_changeItemProxy->ResetChangeIters();
        m_changeItemProxy->ResetChangeItemIters();
    }
    // Nothing queued: nothing to send, whatever the workspace's ties to the server.
    VDB::TChangeItemActionRecord first;
    if (!FirstQueuedRow(*db, m_pTransaction, first))
        return SEND_DONE;

    VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
    if (!repos)
        return SEND_FAILED; // unbound: there is no connection to tell it through
    const unsigned int access = repos->GetReposAccess();
    // With sendAll false and both access bits set, full is false and limited true, so a queue of
    // optional rows alone still goes on to the server. With only ACCESS_LIMITED_SEND set, the same
    // queue ends below with SEND_DONE.
    const bool full = sendAll || (access & VRO::ACCESS_LIMITED_SEND) == 0;
    const bool limited = !sendAll && (access & VRO::ACCESS_OPTIONAL_ROWS) != 0;
    const bool firstMandatory = first.NotMandatory == 0;
    if (!full && !firstMandatory && !limited)
        return SEND_DONE; // only rows that may wait

    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    if (!connection)
        return SEND_FAILED;
    // Starts as done because both steps may stop the send without a failure: they return false and
    // leave this value alone when the rows may simply wait.
    unsigned char result = SEND_DONE;
    if (!ReachServer(*connection, *repos, full, result) ||
        !OpenPush(begin, full || firstMandatory, result))
        return result;
    // The push is open on the server's side.
    TARNIX_INVARIANT(m_pSync != nullptr);
    return PushQueuedRows(*db, *connection, full, limited);
}

// The full flag decides how an unreachable or too old server is treated. A full send reports it
// and fails; any other send stops quietly with result still SEND_DONE, even with mandatory rows
// queued, and those stay for a later push.
bool CChangeItemSyncProxy::ReachServer(VRM::IConnectionProxyBase& connection,
                                       VRO::CReposViewProxy& repos, bool full,
                                       unsigned char& result)
{
    if (full && connection.HasPreviousFailures())
        connection.SetHasPreviousFailures(false);
    // When the connection is down, the send is not full and automatic connecting is off, no
    // attempt is made and the version test below decides alone.
    if (!connection.IsConnected() && (full || connection.ShouldAutoConnect()))
    {
        // Both the connection and the repository view must come online; the view is not asked for
        // when the connection already failed.
        const bool online =
            connection.GetConnectionOnline().IsOk() && repos.GetReposViewOnline().IsOk();
        if (!online)
        {
            if (!full)
                return false;
            Report(MSG_NOT_ONLINE);
            result = SEND_FAILED;
            return false;
        }
    }
    if (!connection.IsServerVersionAtLeast(2006, 1, full))
    {
        if (!full)
            return false;
        Report(connection.IsConnected() ? MSG_SERVER_TOO_OLD : MSG_VERSION_UNKNOWN);
        result = SEND_FAILED;
        return false;
    }
    return true;
}

// A missing object fails the send whatever the rows are, while a push that is not open fails it
// only when mustSend is set. With optional rows alone, mustSend is false, so the closed push
// returns false, result stays SEND_DONE and the rows wait. With begin false, the object must come
// from an earlier begin on this same proxy.
bool CChangeItemSyncProxy::OpenPush(bool begin, bool mustSend, unsigned char& result)
{
    if (begin)
        BeginSendChangesToServer(false);
    if (!m_pSync)
    {
        Report(MSG_NO_SYNC_OBJECT);
        result = SEND_FAILED;
        return false;
    }
    if (!m_pSync->IsPushOpen())
    {
        if (mustSend)
        {
            Report(MSG_PUSH_NOT_OPEN);
            result = SEND_PUSH_NOT_OPEN;
        }
        return false;
    }
    return true;
}

unsigned char CChangeItemSyncProxy::PushQueuedRows(CWSDatabase& db,
                                                   VRM::IConnectionProxyBase& connection, bool full,
                                                   bool limited)
{
    VDB::CIterator<VDB::TChangeItemActionRecord> rows(&db.GetChangeItemActionTable(), 0,
                                                      m_pTransaction);
    VDB::TChangeItemActionRecord row;
    for (bool more = rows.GetFirst(&row, true); more; more = rows.GetNext(&row, true))
    {
        // Skipped rows do not end the walk. On a limited send that has reached 100 rows, an
        // optional row is passed over, yet a mandatory or changeset row behind it still goes.
        const bool send = full || row.NotMandatory == 0 || row.Item == 0 ||
                          (limited && m_nSent < kOptionalRowLimit);
        if (!send)
            continue;
        // Item 0 marks the row of the changeset itself; any other number is one of its items.
        const bool sent =
            row.Item == 0 ? m_pSync->PushChangeToServer(row) : m_pSync->PushChangeItemToServer(row);
        if (!sent)
        {
            // The connection went: this row and the ones after it wait for the next push.
            Report(MSG_NOT_ONLINE);
            return SEND_FAILED;
        }
        rows.Delete(&row);
        ++m_nSent;
        VCM::TObjectInvokeRef<VRM::CConnection> online = connection.GetRawConnection();
        // Lets the connection work off its outgoing data in turns of 5 ms before the next row adds
        // more, so a long queue does not pile up in memory. Without a raw connection there is no
        // wait.
        while (online.IsOk() && online->HasAdequateDataQueued())
            online->ProcessEvents(nullptr, nullptr, kDrainWaitMs);
    }
    return SEND_DONE;
}

namespace
{
// Ends the progress display of a shelve on every way out.
struct TShelveProgress
{
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // set once begun
    ~TShelveProgress()
    {
        // An empty changeset never begins a display, so the end call is made only where a begin
        // call was.
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
    }
};

// An empty RenamePath means the item was not renamed. Check-in and file revert need the path the
// file has now, while messages name item.Path.
VCM::CFilePath CurrentPath(const VDB::TChangeItemRecord& item)
{
    return item.RenamePath.GetItemCount() != 0 ? item.RenamePath : item.Path;
}
} // namespace

unsigned char CChangeItemSyncProxy::ShelveChangeset(VDB::TChangeRecord& change,
                                                    VCM::TObjectInvokeRef<CChangeProxy> changeProxy,
                                                    unsigned int& shelvesetID, bool revert)
{
    // Checked once here, so that Shelve and its steps can use all three references without testing
    // them again. This refusal is not reported.
    if (!m_workspace.IsOk() || !changeProxy.IsOk() || !m_changeItemProxy.IsOk())
        return 1;
    return Shelve(change, *changeProxy.GetObject(), shelvesetID, revert);
}

unsigned char CChangeItemSyncProxy::Shelve(VDB::TChangeRecord& change, CChangeProxy& changeProxy,
                                           unsigned int& shelvesetID, bool revert)
{
    // 1. Every item is made ready and queued, adds included.
    int total = 1;
    if (!QueueShelveItems(change, changeProxy, total))
        return 1;

    // 2.-3. The queue goes first.
    TShelveProgress progress;
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    // total is one for the changeset plus one for each item, so three items make 4, and a
    // changeset without items stays at 1 and shows no progress.
    if (total > 1 && connection)
    {
        connection->OnProgressBegin(L"Shelving change items to server", total, false, false);
        progress.m_pConnection = connection;
    }
    // Begun here and not through the begin flag, because that flag begins with shelving false. The
    // send that follows therefore passes begin as false, and sendAll as true so that optional rows
    // are not held back.
    BeginSendChangesToServer(true);
    const unsigned char sent = SendPendingChangesToServer(true, false);
    if (sent != 0)
        return sent;
    // An empty queue ends the send as done before OpenPush has looked at the object, so a null
    // pointer can still arrive here after a successful result.
    if (!m_pSync)
        return 1;

    // 4.-5. The contents follow, nothing more being queued meanwhile.
    if (!PushShelveContents(change, connection))
        return 1;

    // 7.-8. The server stores it; only then may the workspace give the items up.
    unsigned char result = m_pSync->UpdateShelveset(change.ChangeID, shelvesetID, revert);
    if (result == 0 && revert)
    {
        VCM::TObjectInvokeRef<CChangeProxy> proxy(&changeProxy);
        result = RevertItems(change.ID, proxy);
    }
    return result;
}

bool CChangeItemSyncProxy::QueueShelveItems(VDB::TChangeRecord& change, CChangeProxy& changeProxy,
                                            int& total)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, m_pTransaction);
    VCM::CArray<VDB::TChangeItemRecord> items;
    VDB::CIterator<VDB::TChangeItemRecord> walk(&db->GetLocalChangeItemTable(), 0, m_pTransaction);
    VDB::TChangeItemRecord item;
    // Seeks the first item at or after number 0 of this changeset. For changeset 7 with items 1
    // and 2, the walk yields 7/1 and 7/2 and stops at the first record of another changeset; with
    // no items it stops at once.
    item.ChangeID = change.ID;
    item.Item = 0;
    for (bool more = walk.GetGTE(&item); more && item.ChangeID == change.ID;
         more = walk.GetNext(&item))
        items.Add(item);
    walk.Close();
    // The items go out under the server's numbers of their files and folders: none may name
    // one that a submit in doubt added (VRWSubmitDoubt.h).
    const TDoubtAdds inDoubt = ReadDoubtAdds(*db, m_pTransaction);
    // Runs over the whole list before anything is checked in or queued, so a refusal leaves the
    // changeset as it was.
    for (int i = 0; i < items.GetCount() && !inDoubt.IsEmpty(); ++i)
        if (inDoubt.Holds(items[i]))
        {
            Report(MSG_SHELVE_ADDED_IN_DOUBT, items[i].Path.GeneratePath());
            return false;
        }
    VDB::CIterator<VDB::TChangeItemActionRecord> queue(&db->GetChangeItemActionTable(), 0,
                                                       m_pTransaction);
    // Looks through the queue for this changeset's row of the given number, 0 being the
    // changeset's own. It captures the iterator by reference and so follows the reopened one
    // assigned further down.
    auto queued = [&](unsigned int number)
    {
        VDB::TChangeItemActionRecord row;
        for (bool more = queue.GetFirst(&row); more; more = queue.GetNext(&row))
            if (row.ChangeID == change.ID && row.Item == number)
                return true;
        return false;
    };
    for (int i = 0; i < items.GetCount(); ++i)
    {
        VDB::TChangeItemRecord& current = items[i];
        VDB::TFileRecord file;
        file.ID = current.FileID;
        // Only a checked-out file with a stored record is checked in first; everything else is
        // queued as it stands. The file stays checked out, so work on it can go on after the
        // shelve.
        if (current.IsFileItemType() && files.GetEqual(&file) && locks.IsOk() &&
            locks->IsFileCheckedOut(current.FileID))
        {
            VCM::CFilePath path = CurrentPath(current);
            if (changeProxy.CheckinFile(path, CCheckinParams().KeepCheckedOut(true)) !=
                tnxFileSuccess)
            {
                Report(MSG_SHELVE_CHECKIN_FAILED, current.Path.GeneratePath());
                return false;
            }
            // The check-in can change the item's record, so the copy in the array is read again
            // before it is queued and counted.
            m_changeItemProxy->GetItemFromChangeID(change.ID, current.Item, current, false);
        }
        // Added before the item's own row, so the push meets the changeset first. Later passes
        // find the row and add no second one.
        if (!queued(0))
        {
            VDB::TChangeItemActionRecord row;
            row.SetChange(VDB::WSChangeItemActionAdd, change);
            queue.Add(&row);
        }
        if (!queued(current.Item))
        {
            // The change-item proxy writes the new row itself. This cursor is closed meanwhile,
            // the reset brings held records into the table, and the reopened cursor lets the next
            // search see them.
            queue.Close();
            m_changeItemProxy->AddPendingChangeItemAction(VDB::WSChangeItemActionAdd, change,
                                                          current, true, true);
            m_changeItemProxy->ResetChangeItemIters();
            queue = VDB::CIterator<VDB::TChangeItemActionRecord>(&db->GetChangeItemActionTable(), 0,
                                                                 m_pTransaction);
        }
        // Items that were already queued count too, because their contents are sent all the same.
        ++total;
    }
    return true;
}

bool CChangeItemSyncProxy::PushShelveContents(VDB::TChangeRecord& change,
                                              VRM::IConnectionProxyBase* connection)
{
    TARNIX_INVARIANT(m_pSync != nullptr);
    VDB::CIterator<VDB::TFileRecord> files(&m_workspace->GetDB()->GetFileTable(), 0,
                                           m_pTransaction);
    // The queue has been drained by now; a row queued while the contents go out would miss this
    // push.
    m_changeItemProxy->SetQueueActions(false);
    int n = 0;
    VDB::TChangeItemRecord item;
    for (bool more = m_changeItemProxy->GetFirstItem(change.ID, item, false, false);
         more && item.ChangeID == change.ID; more = m_changeItemProxy->GetNextItem(item, false))
    {
        if (connection)
            connection->OnProgressUpdate(++n, nullptr);
        VDB::TFileRecord file;
        file.ID = item.FileID;
        // Folders and deleted files have no content to send, so the item goes alone. For other
        // files the record just looked up goes along with the item.
        if (!item.IsFileItemType() || item.Type == CHANGE_ITEM_FILE_DELETE)
        {
            if (!m_pSync->ShelveItem(item, change))
                return false;
        }
        else if (files.GetEqual(&file))
        {
            if (!m_pSync->PushChangeItemDataToServer(m_workspace, m_pTransaction, file, item,
                                                     change))
                return false;
        }
    }
    // The count stays one short of the total: with three items it stands at 3 of 4, the last step
    // being the storing of the shelveset.
    if (connection)
        connection->OnProgressUpdate(
            n, L"Finalising shelved changeset item synchronization with server");
    return true;
}

unsigned char CChangeItemSyncProxy::RevertItems(unsigned int changeID,
                                                VCM::TObjectInvokeRef<CChangeProxy> changeProxy)
{
    if (!changeProxy.IsOk() || !m_changeItemProxy.IsOk())
        return 1;
    // The walks collect first: reverting rewrites the items walked.
    VCM::CArray<VDB::TChangeItemRecord> items;
    VDB::TChangeItemRecord item;
    for (bool more = m_changeItemProxy->GetFirstItem(changeID, item, true, false);
         more && item.ChangeID == changeID; more = m_changeItemProxy->GetNextItem(item, true))
        items.Add(item);
    // Two passes over one list keep folders ahead of files. The first failure ends the work, and
    // items reverted before it stay reverted in the transaction.
    for (int i = 0; i < items.GetCount(); ++i)
    {
        if (items[i].IsFileItemType())
            continue;
        VCM::CFilePath path = items[i].Path;
        if (changeProxy->RevertFolder(path, true, true) != 0)
        {
            Report(MSG_SHELVE_REVERT_FOLDER_FAILED, items[i].Path.GeneratePath());
            return 1;
        }
    }
    for (int i = 0; i < items.GetCount(); ++i)
    {
        if (!items[i].IsFileItemType())
            continue;
        if (changeProxy->RevertFile(CurrentPath(items[i]), 0, true) != tnxFileSuccess)
        {
            Report(MSG_SHELVE_REVERT_FILE_FAILED, items[i].Path.GeneratePath());
            return 1;
        }
    }
    return 0;
}

// May be called after a begin that found no object or opened nothing; it then answers 0, so
// callers need no test of their own before finishing.
unsigned char CChangeItemSyncProxy::FinaliseSendChangesToServer()
{
    if (m_pSync && m_pSync->IsPushOpen())
        return m_pSync->FinalisePushToServer();
    return 0;
}

VCM::TObjectInvokeRef<CChangeItemSyncProxy>
CWorkspace::GetChangeItemSyncProxy(const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
                                   VDB::CTransaction* transaction)
{
    // Attaching to the workspace can throw when it is not initialised. That is turned into an
    // empty reference, the same answer as for a missing change-item proxy, so callers test IsOk
    // alone; other exceptions pass through.
    try
    {
        CWorkspacePtr attached(this);
        if (!attached.IsOk() || !changeItemProxy.IsOk())
            return VCM::TObjectInvokeRef<CChangeItemSyncProxy>();
        return VCM::TObjectInvokeRef<CChangeItemSyncProxy>(
            new CChangeItemSyncProxy(attached, changeItemProxy, transaction));
    }
    catch (EWorkspaceNotInitialised&)
    {
        return VCM::TObjectInvokeRef<CChangeItemSyncProxy>();
    }
}

} // namespace TARNIX::VRW
