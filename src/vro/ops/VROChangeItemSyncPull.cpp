// The pull side of the change-item synchronisation object: the lock pull, the out-of-date
// files, the shelveset and review requests and the receive handler.

#include "vcm/VCMUtils.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMLastLook.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VRO
{

namespace
{
constexpr unsigned int MSG_PULL_OLD_SERVER = 0x800002a1;
constexpr unsigned int MSG_PULL_NO_CONFIG = 0x800002a2;
constexpr unsigned int MSG_SERVER_TEXT = 0x800002a6;
// HandleServerReportMsg adds the distance between a message code and RX_SERVER_PATH_1 to this
// number, so it is the base of a run of report numbers and not only one report. Moving it moves
// the whole run.
constexpr unsigned int MSG_SERVER_PATH_1 = 0x800002a7;
constexpr unsigned int MSG_LOCKED_ELSEWHERE = 0x800002aa;
constexpr unsigned int MSG_EXCLUSIVE_LOST = 0x800002ab;
constexpr unsigned int MSG_SERVER_PATH_ERROR = 0x800002d7;
constexpr unsigned int MSG_SERVER_PATH_NOTE = 0x400000ca;
constexpr unsigned int MSG_OUT_OF_DATE_SILENT = 0x400000ea;
constexpr unsigned int MSG_HANDLER_FAILED = 0x8000035b;
constexpr unsigned int MSG_PULL_FAILED = 0x8000035c;
constexpr unsigned int MSG_OUT_OF_DATE_FAILED = 0x8000035d;
constexpr unsigned int MSG_REQUEST_FAILED = 0x80000370;

// These three ids name the numbers the server sends with RX_END_LOCKS. OnEndLocks stores them in
// the config row and SendLockPull sends them back with the next pull. B and A read as 0 when
// absent, C as 1, and every reader must use the same defaults or an unset property would look like
// a change.
constexpr unsigned short CONFIG_PROP_LOCK_A = 12;
constexpr unsigned short CONFIG_PROP_LOCK_B = 13;
constexpr unsigned short CONFIG_PROP_LOCK_C = 15;
constexpr unsigned short STREAM_PROP_OUT_OF_DATE_REF = 5;
constexpr unsigned short LOCK_PROP_OUT_OF_DATE = 0;

// Both limits are compared with VRM::ClockNowMicroseconds, so 5000000 is five seconds and 30000000
// is thirty.
constexpr uint64_t kFiveSeconds = 5000000;
constexpr uint64_t kOutOfDateSilence = 30000000;
// A lock pull whose server falls silent this long ends as failed instead of waiting forever.
constexpr uint64_t kPullSilence = VRM::kMethodCallLimitMicroseconds;

// The status of GetProperty is not looked at: the value starts as the caller's default, and that
// default is what comes back when the call writes nothing to it.
unsigned int PropU32(const VCM::CProperties& props, unsigned short id, unsigned int absent)
{
    unsigned int value = absent;
    props.GetProperty(id, value);
    return value;
}

// An empty reply gives 1, the same value ResetServerLocks returns when there is no server it can
// ask. The callers therefore need no separate case for a reply without a result byte.
unsigned char ResultOf(VCM::CBuffer& reply)
{
    unsigned char result = 1;
    if (!reply.IsEndOfBuffer())
        reply.Get(result);
    return result;
}

// Clears the process-wide flag on every way out.
struct TFlagGuard
{
    // The guard does not remember the former value. It must be created only after the flag was
    // found clear, as PullLocksFromServer does, because a nested guard would clear the flag while
    // the outer pull still runs.
    explicit TFlagGuard(bool& flag) : m_rFlag(flag) { m_rFlag = true; }
    ~TFlagGuard() { m_rFlag = false; }
    bool& m_rFlag;
};
} // namespace

void CChangeItemSyncEnum::ClosePullCursors()
{
    m_oConfigs.Close();
    m_oLocks.Close();
    m_oPullFiles.Close();
    m_oClients.Close();
    m_oStreams.Close();
}

// Puts the client lock table back to the rows PrepareLockPull saved. It is needed because a pull
// may run in the caller's transaction, which the caller can still commit after the pull failed;
// the half-applied answers must not be kept with it. The work is done in that same transaction, so
// m_pPullTransaction must still be alive here.
void CChangeItemSyncEnum::RestoreLocks()
{
    if (!m_bRestoreLocks || !m_oWorkspace.IsOk() || !m_oWorkspace->GetDB())
        return;
    // Cleared before the work starts, so the restore runs at most once: FinishLockPull calls it on
    // failure and EndLockPull calls it again on the way out.
    m_bRestoreLocks = false;
    VDB::CIterator<VDB::TClientLocksRecord> locks(&m_oWorkspace->GetDB()->GetClientLocksTable(), 1,
                                                  m_pPullTransaction);
    VDB::TClientLocksRecord row;
    // Each round deletes the row that is first at that moment, so the loop ends when the table is
    // empty and does not depend on a position surviving a delete.
    while (locks.GetFirst(&row, true))
        locks.Delete(&row);
    for (int i = 0; i < m_aLocksBefore.GetCount(); ++i)
    {
        row = m_aLocksBefore[i];
        locks.Add(&row);
    }
    locks.Close();
    m_aLocksBefore.RemoveAll(false);
}

// Clearing the request together with the status makes late answers harmless: the message handlers
// still read them, but act only while m_nRequest names their own request.
void CChangeItemSyncEnum::FailRequest()
{
    m_nStatus = STATUS_FAILED;
    m_nRequest = REQUEST_NONE;
}

// The wait loops make progress only through this call, since the answers that change m_nStatus are
// handled while messages are processed. False means there is no proxy or no online connection; the
// status is then left as it was, possibly still waiting.
bool CChangeItemSyncEnum::PumpOnce()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy)
        return false;
    VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
    if (!online.IsOk())
        return false;
    online->ProcessMsgs();
    return true;
}

// Runs a whole lock pull: prepare and send, pump until the end message, then finish. The result is
// inverted: true means the pull failed, false means it succeeded or was not needed. A call made
// while another pull runs, or one held back by the five-second limit, also gives false, so false
// does not prove that fresh locks were fetched.
bool CChangeItemSyncEnum::PullLocksFromServer(VRW::CWorkspacePtr workspace,
                                              VDB::CTransaction* transaction, unsigned int value,
                                              bool force)
{
    if (s_bPullingLocksFromServer)
        return false;
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy || !workspace.IsOk())
        return true;
    TFlagGuard guard(s_bPullingLocksFromServer);
    if (!proxy->IsServerVersionAtLeast(2006, 1, true))
    {
        Report(MSG_PULL_OLD_SERVER);
        return true;
    }
    const uint64_t now = VRM::ClockNowMicroseconds();
    // The limit holds for the same workspace only and force overrides it. With a last pull at
    // 20000000, a call at 23000000 is skipped and one at 25000000 goes through. A last pull of 0
    // means there is none to compare with.
    if (!force && workspace->GetID() == m_nLastPullWorkspace && m_nLastPull != 0 &&
        now < m_nLastPull + kFiveSeconds)
        return false;

    // A pull asked for outside a transaction runs in its own, kept only when it succeeds.
    std::unique_ptr<VDB::CTransaction> own;
    if (!transaction && workspace->GetDB())
    {
        own = std::make_unique<VDB::CTransaction>(workspace->GetDB()->GetDB(), 60000);
        transaction = own.get();
    }
    // Declared after the own transaction so that it is destroyed first: EndLockPull may still have
    // to restore rows through that transaction. Swapping the two declarations would leave
    // m_pPullTransaction pointing at a destroyed object during the restore.
    struct TDropWorkspace
    {
        CChangeItemSyncEnum& m_rThis;
        ~TDropWorkspace() { m_rThis.EndLockPull(); }
    } drop{*this};
    try
    {
        if (!BeginLockPull(workspace, transaction, value, force))
            return true;
        // False means the connection went away during the wait. FinishLockPull is skipped then,
        // and the guard above restores the locks and closes the cursors.
        if (!AwaitLockPull(*proxy))
            return true;
        // The own transaction is committed only after FinishLockPull has closed the cursors and
        // committed the change proxy, which wrote through it. A transaction passed in by the
        // caller is left for the caller to commit.
        const bool failed = FinishLockPull(value);
        if (!failed && own)
            own->Commit();
        return failed;
    }
    catch (EBaseException& e)
    {
        proxy->ReportException(e, MSG_PULL_FAILED);
        return true;
    }
}

// Returns false only when pumping is impossible. Silence and cancel return true with the status
// set to failed, so a caller must look at m_nStatus before it treats the pull as done.
bool CChangeItemSyncEnum::AwaitLockPull(VRM::IConnectionProxyBase& proxy)
{
    VRM::CLastLook lastLook;
    while (m_nStatus == STATUS_WAITING)
    {
        // The limit measures silence, not the whole duration: OnRxMsg moves m_nLastReceive with
        // each message, so a long list of locks may take longer than kPullSilence as long as
        // messages keep coming.
        if (lastLook.GiveUp(VRM::ClockNowMicroseconds() > m_nLastReceive + kPullSilence))
        {
            FailRequest();
            break;
        }
        if (!PumpOnce())
            return false;
        // The user's cancel ends the pull as the server's silence does.
        if (m_nStatus == STATUS_WAITING && VRM::CCancellableWait::Cancelled(&proxy))
        {
            FailRequest();
            break;
        }
    }
    return true;
}

bool CChangeItemSyncEnum::BeginLockPull(VRW::CWorkspacePtr workspace,
                                        VDB::CTransaction* transaction, unsigned int value,
                                        bool force)
{
    VDB::TReposConfigRecord config;
    if (!PrepareLockPull(workspace, transaction, config))
        return false;
    SendLockPull(workspace, config, value, force);
    return true;
}

// Also used by AskServerStatus without PrepareLockPull, so it opens nothing and takes the
// workspace identity from m_oWorkspaceIdentity, which the caller must have filled. The order of
// the fields is the message format the server reads and must not change.
void CChangeItemSyncEnum::SendLockPull(VRW::CWorkspacePtr workspace,
                                       const VDB::TReposConfigRecord& config, unsigned int value,
                                       bool force)
{
    // Status and request are set before sending, so an answer already finds the request it belongs
    // to. The silence clock starts only after the send, and an old m_nLastReceive cannot end the
    // wait at once.
    m_nStatus = STATUS_WAITING;
    m_nRequest = REQUEST_LOCKS;
    VCM::CBuffer msg;
    msg.Add(workspace->GetStreamID());
    msg.Add(m_oWorkspaceIdentity);
    msg.Add(PropU32(config.Props, CONFIG_PROP_LOCK_A, 0));
    msg.Add(PropU32(config.Props, CONFIG_PROP_LOCK_B, 0));
    msg.Add(value);
    msg.Add(PropU32(config.Props, CONFIG_PROP_LOCK_C, 1));
    msg.Add(force);
    SendMsg(MSG_PULL_LOCKS, msg);
    m_nLastReceive = VRM::ClockNowMicroseconds();
}

// Opens what the lock handlers write through and saves the present lock rows. Both the live pull
// and the replay in ApplyServerStatus need it to succeed before any lock message is handled. When
// it returns false some members are already set, and the caller's EndLockPull clears them.
bool CChangeItemSyncEnum::PrepareLockPull(VRW::CWorkspacePtr workspace,
                                          VDB::CTransaction* transaction,
                                          VDB::TReposConfigRecord& config)
{
    // The last pull is forgotten first, so a pull that fails does not hold back the next one; only
    // FinishLockPull records a new time.
    m_nLastPullWorkspace = 0;
    m_nLastPull = 0;
    m_aLocked.RemoveAll(false);
    m_oWorkspace = workspace;
    VRW::CWSDatabase* const db = workspace->GetDB();
    m_oConfigs = VDB::CIterator<VDB::TReposConfigRecord>(&db->GetConfigTable(), 0, transaction);
    if (!m_oConfigs.GetFirst(&config))
    {
        m_oConfigs.Close();
        Report(MSG_PULL_NO_CONFIG);
        return false;
    }
    m_oChangeProxy = workspace->GetChangeProxy(transaction, false);
    if (!m_oChangeProxy.IsOk())
        return false;
    // Its commit pushes nothing, but what the server asks to have again is queued.
    m_oChangeProxy->SetSendChanges(false);
    if (VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = m_oChangeProxy->GetChangeItemProxy();
        items.IsOk())
        items->SetQueueActions(true);
    m_oClients = VDB::CIterator<VDB::TWSClientRecord>(&db->GetWSClientTable(), 0, transaction);
    m_oLocks = VDB::CIterator<VDB::TClientLocksRecord>(&db->GetClientLocksTable(), 1, transaction);
    m_oPullFiles = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 1, transaction);
    m_oWorkspaceIdentity = db->GetWorkspaceIdentity();
    m_pPullTransaction = transaction;
    // The copy has to be complete before the first message is handled, because OnResetLocks and
    // StoreServerLock change these rows in place.
    m_aLocksBefore.RemoveAll(false);
    VDB::TClientLocksRecord before;
    for (bool more = m_oLocks.GetFirst(&before); more; more = m_oLocks.GetNext(&before))
        m_aLocksBefore.Add(before);
    // Set only after all rows are copied. If reading them throws, the flag is still false and
    // RestoreLocks does not replace the table with a partial list.
    m_bRestoreLocks = true;
    return true;
}

// Returns true on failure, like PullLocksFromServer. The cursors are closed before either the
// restore or the commit touches the same tables.
bool CChangeItemSyncEnum::FinishLockPull(unsigned int value)
{
    ClosePullCursors();
    m_nRequest = REQUEST_NONE;
    // Any status but done means the end message never came or the request failed, so the rows
    // applied so far are an incomplete picture and are taken back.
    if (m_nStatus != STATUS_DONE || !m_oChangeProxy.IsOk())
    {
        RestoreLocks();
        return true;
    }
    // From here on the new rows are the valid ones; dropping the saved copy keeps EndLockPull from
    // undoing a pull that succeeded.
    m_bRestoreLocks = false;
    m_aLocksBefore.RemoveAll(false);
    ReportLockedFiles();
    m_oChangeProxy->Commit(false);
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    // Only a pull with value 0 starts the five-second limit. After any other value the next pull
    // goes to the server at once.
    if (value == 0 && m_oWorkspace.IsOk())
    {
        m_nLastPull = VRM::ClockNowMicroseconds();
        m_nLastPullWorkspace = m_oWorkspace->GetID();
    }
    return false;
}

// Called from destructors, so nothing may leave it as an exception; a failed restore is reported
// and the clean-up goes on. It may follow FinishLockPull, whose steps it repeats without effect,
// and it is also the only clean-up on the paths that never got that far.
void CChangeItemSyncEnum::EndLockPull()
{
    ClosePullCursors();
    m_nRequest = REQUEST_NONE;
    try
    {
        RestoreLocks();
    }
    catch (EBaseException& e)
    {
        // The transaction is beyond use; its owner's commit fails and nothing is kept.
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_PULL_FAILED);
    }
    m_bRestoreLocks = false;
    m_aLocksBefore.RemoveAll(false);
    m_pPullTransaction = nullptr;
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    m_oWorkspace = VRW::CWorkspacePtr();
}

// Runs once at the end of a pull, not per message, because a later message of the same pull may
// take the lock away again and OnAddServerLock then removes the entry.
void CChangeItemSyncEnum::ReportLockedFiles()
{
    for (int i = 0; i < m_aLocked.GetCount(); ++i)
        Report(MSG_LOCKED_ELSEWHERE, m_aLocked[i].m_oPath.GeneratePath());
    m_aLocked.RemoveAll(false);
}

// Translates a server file id to this workspace's own id, which the file rows keep in ParentID.
// The search starts at the server id with ID 0 and takes the first row at or after it. For server
// id 70, a row with ParentID 70 and ID 5 gives 5; if the next row has ParentID 71 the answer is 0,
// meaning the workspace does not hold the file.
unsigned int CChangeItemSyncEnum::WorkspaceFileID(unsigned int serverFileID)
{
    m_oFile = VDB::TFileRecord();
    m_oFile.ParentID = serverFileID;
    m_oFile.ID = 0;
    if (!m_oPullFiles.GetGTE(&m_oFile) || m_oFile.ParentID != serverFileID)
        return 0;
    return m_oFile.ID;
}

// Handles one lock message. Files unknown to this workspace are skipped, then the conflict with
// local changes is noted, and last the row is stored.
void CChangeItemSyncEnum::OnAddServerLock(const VCM::CIdentity& client,
                                          const VCM::CIdentity& workspace,
                                          unsigned int serverFileID, unsigned char lockType,
                                          unsigned short action)
{
    const unsigned int fileID = WorkspaceFileID(serverFileID);
    if (fileID == 0)
        return;
    if ((action == LOCK_ACTION_ADD || action == LOCK_ACTION_UPDATE) && m_oChangeProxy.IsOk())
        NoteLockOfChangedFile(fileID, lockType);
    // An exclusive lock noted earlier in this pull and now released needs no report. The loop
    // stops right after RemoveAt, since the removal shifts the entries behind it.
    if (action == LOCK_ACTION_DELETE && (lockType & VRW::LOCK_EXCLUSIVE))
        for (int i = 0; i < m_aLocked.GetCount(); ++i)
            if (m_aLocked[i].m_nFileID == fileID)
            {
                m_aLocked.RemoveAt(i, 1);
                break;
            }
    StoreServerLock(client, workspace, fileID, lockType, action);
}

// Acts only on files that have a local change. An exclusive server lock is put aside for
// ReportLockedFiles. For another kind of lock, a local exclusive lock is reported as lost at once
// and LockFile is called with false to give it up. If the change item cannot be found, the report
// goes out with an empty path.
void CChangeItemSyncEnum::NoteLockOfChangedFile(unsigned int fileID, unsigned char lockType)
{
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = m_oChangeProxy->GetChangeItemProxy();
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks =
        items.IsOk() ? items->GetLockProxy() : VCM::TObjectInvokeRef<VRW::CLockProxy>();
    unsigned int localType = 0;
    unsigned int changeID = 0;
    unsigned int itemNo = 0;
    if (locks.IsOk() &&
        locks->IsFileBeingChanged(fileID, VCM::CIdentity(), &localType, &changeID, &itemNo))
    {
        VDB::TChangeItemRecord item;
        const bool found = items->GetItemFromChangeID(changeID, itemNo, item, false);
        if (lockType & VRW::LOCK_EXCLUSIVE)
        {
            TRevertEntry entry;
            entry.m_nFileID = fileID;
            entry.m_oPath = found ? item.Path : VCM::CFilePath();
            m_aLocked.Add(entry);
        }
        else if (localType & VRW::LOCK_EXCLUSIVE)
        {
            Report(MSG_EXCLUSIVE_LOST, found ? item.Path.GeneratePath() : VCM::CString());
            items->LockFile(fileID, false, false);
        }
    }
}

// Brings one server message into the client lock table. Each action looks the row up by the file,
// client and workspace set here, and the lock type is filled in only when a row is written.
void CChangeItemSyncEnum::StoreServerLock(const VCM::CIdentity& client,
                                          const VCM::CIdentity& workspace, unsigned int fileID,
                                          unsigned char lockType, unsigned short action)
{
    m_oLock = VDB::TClientLocksRecord();
    m_oLock.FileID = fileID;
    m_oLock.ClientIdentity = client;
    m_oLock.WorkspaceIdentity = workspace;
    switch (action)
    {
    case LOCK_ACTION_ADD:
    case LOCK_ACTION_UPDATE:
    {
        // A client that keeps no registration (a library connection without the connection
        // database) has an all-zero identity and takes its exclusive locks so: such a lock of
        // another workspace is still held, and dropping it would let this client check the
        // file out and show it unlocked.
        const bool heldElsewhere = (lockType & VRW::LOCK_EXCLUSIVE) != 0 &&
                                   workspace != VCM::CIdentity() &&
                                   workspace != m_oWorkspaceIdentity;
        // A lock without a client identity is worth no row unless it carries LOCK_CURRENT_CHANGE
        // or is an exclusive lock of another workspace. Without an identity, a non-exclusive lock
        // of another workspace is dropped, an exclusive one there is stored, and an exclusive one
        // of this workspace is dropped.
        const bool droppable = client == VCM::CIdentity() &&
                               (lockType & VRW::LOCK_CURRENT_CHANGE) == 0 && !heldElsewhere;
        VDB::TClientLocksRecord stored = m_oLock;
        if (m_oLocks.GetEqual(&stored, true))
        {
            if (droppable)
                m_oLocks.Delete(&stored);
            else if (stored.ClientIdentity == client)
            {
                stored.LockType = lockType;
                m_oLocks.Update(&stored);
            }
            else
            {
                m_oLocks.Delete(&stored);
                stored.ClientIdentity = client;
                stored.LockType = lockType;
                m_oLocks.Add(&stored);
            }
        }
        else if (!droppable)
        {
            m_oLock.LockType = lockType;
            m_oLocks.Add(&m_oLock);
        }
        break;
    }
    case LOCK_ACTION_DELETE:
    case LOCK_ACTION_DELETE_ALSO:
    {
        VDB::TClientLocksRecord stored = m_oLock;
        // The lookup may land on a later row, so file and workspace are compared before deleting.
        // The client is not compared: a release removes the workspace's lock whichever client the
        // stored row names.
        if (m_oLocks.GetGTE(&stored, true) && stored.FileID == fileID &&
            stored.WorkspaceIdentity == workspace)
            m_oLocks.Delete(&stored);
        break;
    }
    case LOCK_ACTION_CLEAR:
    {
        VDB::TClientLocksRecord stored = m_oLock;
        if (m_oLocks.GetEqual(&stored, true))
        {
            // A cleared lock that still carries LOCK_CURRENT_CHANGE keeps a row without client and
            // workspace, so the file's mark survives although nobody holds it. Without that bit
            // the row has no more use.
            if (lockType & VRW::LOCK_CURRENT_CHANGE)
            {
                // The key changes: the stored row goes and the cleared one takes its place.
                m_oLocks.Delete(&stored);
                stored.ClientIdentity = VCM::CIdentity();
                stored.WorkspaceIdentity = VCM::CIdentity();
                stored.LockType = lockType;
                m_oLocks.Add(&stored);
            }
            else
                m_oLocks.Delete(&stored);
        }
        break;
    }
    default:
        break;
    }
}

// Removes the locks of all other workspaces so that the messages that follow can build them anew.
// The rows of this workspace stay, and with them what is only known here, such as the out-of-date
// marks.
void CChangeItemSyncEnum::OnResetLocks()
{
    VDB::TClientLocksRecord row;
    for (bool more = m_oLocks.GetFirst(&row, true); more; more = m_oLocks.GetNext(&row, true))
        if (row.WorkspaceIdentity != m_oWorkspaceIdentity)
            m_oLocks.Delete(&row);
}

// Stores a display name for a client that holds locks. The own identity is skipped, and a client
// already in the table keeps its stored name even if the message brings another. With first "host"
// and second "ann" the name becomes "ann@host".
void CChangeItemSyncEnum::OnAddServerClient(const VCM::CIdentity& identity,
                                            const VCM::CString& first, const VCM::CString& second)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (proxy && identity == proxy->GetIdentity())
        return;
    m_oClient = VDB::TWSClientRecord();
    m_oClient.Identity = identity;
    if (m_oClients.GetEqual(&m_oClient))
        return;
    m_oClient = VDB::TWSClientRecord();
    m_oClient.Identity = identity;
    m_oClient.Name.Format(L"%s@%s", second.wc_str(), first.wc_str());
    m_oClients.Add(&m_oClient);
}

// Ends the pull: the three numbers are stored for the next request and the status releases the
// wait loop.
void CChangeItemSyncEnum::OnEndLocks(unsigned int a, unsigned int b, unsigned int c)
{
    VDB::TReposConfigRecord config;
    if (m_oConfigs.GetFirst(&config, true))
    {
        // The comparison must come before the new values are written below. Only A and C count as
        // a change: stored 7, 3, 1 against received 7, 4, 1 leaves the flag false, though the new
        // B is stored all the same.
        m_bLocksChanged = PropU32(config.Props, CONFIG_PROP_LOCK_A, 0) != a ||
                          PropU32(config.Props, CONFIG_PROP_LOCK_C, 1) != c;
        config.Props.SetProperty(CONFIG_PROP_LOCK_A, a);
        config.Props.SetProperty(CONFIG_PROP_LOCK_B, b);
        config.Props.SetProperty(CONFIG_PROP_LOCK_C, c);
        m_oConfigs.Update(&config);
    }
    m_oConfigs.Close();
    m_oLocks.Close();
    m_nStatus = STATUS_DONE;
    m_nRequest = REQUEST_NONE;
}

// Asks the server for the out-of-date files and waits for the full answer. The result tells found,
// failed and timed out apart, and the caller's changed flag is written only when it is
// OUT_OF_DATE_FOUND.
unsigned char CChangeItemSyncEnum::FindOutOfDateFiles(VRW::CWorkspacePtr workspace,
                                                      VDB::CTransaction* transaction, bool& changed)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy || !workspace.IsOk() || !workspace->GetDB())
        return OUT_OF_DATE_FAILED;
    // Runs on every way out. Clearing m_nRequest matters most after a timeout, where the status
    // still says waiting: answers that arrive later must not write through closed cursors.
    // EndMethodCall is called only if BeginMethodCall was reached.
    struct TEnd
    {
        CChangeItemSyncEnum& m_rThis;
        VRM::IConnectionProxyBase* m_pProxy;
        bool m_bMethodCall = false;
        ~TEnd()
        {
            m_rThis.ClosePullCursors();
            m_rThis.m_nRequest = REQUEST_NONE;
            m_rThis.m_oWorkspace = VRW::CWorkspacePtr();
            if (m_bMethodCall)
                m_pProxy->EndMethodCall();
        }
    } end{*this, proxy};
    try
    {
        m_oWorkspace = workspace;
        OpenPullCursors(*workspace->GetDB(), transaction);
        const unsigned int lastRef = LastOutOfDateRef(*workspace.GetObject());
        m_nStatus = STATUS_WAITING;
        m_nRequest = REQUEST_OUT_OF_DATE;
        m_bOutOfDateChanged = false;
        VCM::CBuffer msg;
        msg.Add(workspace->GetStreamID());
        msg.Add(lastRef);
        msg.Add(m_oClientIdentity);
        msg.Add(m_oWorkspaceIdentity);
        SendMsg(MSG_FIND_OUT_OF_DATE, msg);
        m_nLastReceive = VRM::ClockNowMicroseconds();
        proxy->BeginMethodCall();
        end.m_bMethodCall = true;
        if (const unsigned char failed = AwaitOutOfDate(*proxy); failed != OUT_OF_DATE_FOUND)
            return failed;
        changed = m_bOutOfDateChanged;
        return OUT_OF_DATE_FOUND;
    }
    catch (EBaseException& e)
    {
        proxy->ReportException(e, MSG_OUT_OF_DATE_FAILED);
        return OUT_OF_DATE_FAILED;
    }
}

// Fills the cursors and both identities that the out-of-date handlers use. AskServerStatus calls
// it for the identities and the last reference, then closes the cursors again before it asks.
void CChangeItemSyncEnum::OpenPullCursors(VRW::CWSDatabase& db, VDB::CTransaction* transaction)
{
    m_oClients = VDB::CIterator<VDB::TWSClientRecord>(&db.GetWSClientTable(), 0, transaction);
    m_oLocks = VDB::CIterator<VDB::TClientLocksRecord>(&db.GetClientLocksTable(), 1, transaction);
    m_oPullFiles = VDB::CIterator<VDB::TFileRecord>(&db.GetFileTable(), 1, transaction);
    m_oStreams = VDB::CIterator<VDB::TStreamRecord>(&db.GetStreamTable(), 0, transaction);
    m_oWorkspaceIdentity = db.GetWorkspaceIdentity();
    const VCM::CIdentity* const client = db.GetClientIdentity(transaction);
    m_oClientIdentity = client ? *client : VCM::CIdentity();
}

// Gives the server the point from which it has to look. The reference stored by the last query is
// preferred; if it is missing or 0, the last integrated change is used. With nothing stored and a
// last integrated change of 118 the result is 118, and with neither it is 0.
unsigned int CChangeItemSyncEnum::LastOutOfDateRef(VRW::CWorkspace& workspace)
{
    unsigned int lastRef = 0;
    VDB::TStreamRecord parent;
    parent.ID = VRW::WS_STREAM_PARENT;
    if (m_oStreams.GetEqual(&parent))
        lastRef = PropU32(parent.Props, STREAM_PROP_OUT_OF_DATE_REF, 0);
    if (lastRef == 0)
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> integrated = workspace.GetIntegChanges();
        if (integrated.IsOk() && integrated->GetLast() && integrated->GetChange())
            lastRef = integrated->GetChange()->m_nRefNo;
    }
    return lastRef;
}

// Silence gives its own result, unlike a lost connection, a cancel or a failed handler, which all
// give OUT_OF_DATE_FAILED. The status stays waiting after a timeout, so the caller has to clear
// the request.
unsigned char CChangeItemSyncEnum::AwaitOutOfDate(VRM::IConnectionProxyBase& proxy)
{
    VRM::CLastLook lastLook;
    while (m_nStatus == STATUS_WAITING)
    {
        if (lastLook.GiveUp(VRM::ClockNowMicroseconds() > m_nLastReceive + kOutOfDateSilence))
        {
            Report(MSG_OUT_OF_DATE_SILENT);
            return OUT_OF_DATE_TIMED_OUT;
        }
        if (!PumpOnce())
            return OUT_OF_DATE_FAILED;
        // The user's cancel: the answer that still comes finds no request.
        if (m_nStatus == STATUS_WAITING && VRM::CCancellableWait::Cancelled(&proxy))
        {
            FailRequest();
            return OUT_OF_DATE_FAILED;
        }
    }
    return m_nStatus == STATUS_DONE ? OUT_OF_DATE_FOUND : OUT_OF_DATE_FAILED;
}

// Marks the listed files in the lock rows of this workspace. Receiving the message already counts
// as a change, even if none of its files is held here.
void CChangeItemSyncEnum::OnAddOutOfDateFiles(unsigned int value,
                                              const VCM::CArray<unsigned int>& fileIDs)
{
    m_bOutOfDateChanged = true;
    for (int i = 0; i < fileIDs.GetCount(); ++i)
    {
        const unsigned int fileID = WorkspaceFileID(fileIDs[i]);
        // A file this workspace does not hold is skipped; the others still count.
        if (fileID == 0)
            continue;
        VDB::TClientLocksRecord stored;
        stored.FileID = fileID;
        stored.WorkspaceIdentity = m_oWorkspaceIdentity;
        stored.ClientIdentity = m_oClientIdentity;
        if (m_oLocks.GetEqual(&stored, true))
        {
            // The client identity is part of the key: the row is written anew.
            m_oLocks.Delete(&stored);
            stored.ClientIdentity = m_oClientIdentity;
            // The bit is added to the type already stored, so a lock this workspace holds on the
            // file is kept beside the mark.
            stored.LockType = static_cast<unsigned char>(stored.LockType | VRW::LOCK_OUT_OF_DATE);
            stored.Props.SetProperty(LOCK_PROP_OUT_OF_DATE, value);
            m_oLocks.Add(&stored);
        }
        else
        {
            stored = VDB::TClientLocksRecord();
            stored.FileID = fileID;
            stored.WorkspaceIdentity = m_oWorkspaceIdentity;
            stored.ClientIdentity = m_oClientIdentity;
            stored.LockType = VRW::LOCK_OUT_OF_DATE;
            stored.Props.SetProperty(LOCK_PROP_OUT_OF_DATE, value);
            m_oLocks.Add(&stored);
        }
    }
}

// Ends the query and stores the reference the next one starts from. A reference of 0 changes
// nothing stored but still completes the request.
void CChangeItemSyncEnum::OnEndOutOfDate(unsigned int changeRef)
{
    if (changeRef != 0)
    {
        VDB::TStreamRecord parent;
        parent.ID = VRW::WS_STREAM_PARENT;
        // Without listed files, a newer reference alone counts as a change: stored 40 and received
        // 45 sets the flag and stores 45, while stored 45 and received 45 leaves the row alone.
        if (!m_bOutOfDateChanged && m_oStreams.GetEqual(&parent))
            m_bOutOfDateChanged = PropU32(parent.Props, STREAM_PROP_OUT_OF_DATE_REF, 0) < changeRef;
        parent = VDB::TStreamRecord();
        parent.ID = VRW::WS_STREAM_PARENT;
        if (m_bOutOfDateChanged && m_oStreams.GetEqual(&parent, true))
        {
            parent.Props.SetProperty(STREAM_PROP_OUT_OF_DATE_REF, changeRef);
            m_oStreams.Update(&parent);
        }
    }
    m_nStatus = STATUS_DONE;
    m_nRequest = REQUEST_NONE;
}

// Queues an item again through the change proxy, which PrepareLockPull set to queue actions for
// this purpose.
void CChangeItemSyncEnum::OnRequeue(unsigned int fileID, bool withChange)
{
    if (!m_oChangeProxy.IsOk() || fileID == 0)
        return;
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = m_oChangeProxy->GetChangeItemProxy();
    if (!items.IsOk())
        return;
    VDB::TChangeItemRecord item;
    if (!withChange)
    {
        if (items->GetItem(fileID, true, item, true))
            items->UpdateItem(item);
        return;
    }
    // Item and change are both read before either is written, so a missing change leaves the item
    // unqueued as well. The change is then queued ahead of the item that belongs to it.
    if (!items->GetItem(fileID, true, item, false))
        return;
    VDB::TChangeRecord change;
    if (!items->GetChangeFromID(item.ChangeID, change, false))
        return;
    items->UpdateChange(change);
    items->UpdateItem(item);
}

// While AskServerStatus waits, answers are stored here instead of being applied, so no table is
// written. Only messages of the request now running are taken; for others false sends them on to
// HandleMsg. The end messages are kept too, because the replay needs them to reach the done
// status.
bool CChangeItemSyncEnum::KeepAnswer(const VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_LOCK:
    case RX_CLIENT_NAME:
    case RX_REQUEUE_WITH_CHANGE:
    case RX_REQUEUE:
    case RX_RESET_LOCKS:
        if (m_nRequest != REQUEST_LOCKS)
            return false;
        m_aKeptLocks.push_back(msg);
        return true;
    case RX_END_LOCKS:
        if (m_nRequest != REQUEST_LOCKS)
            return false;
        m_aKeptLocks.push_back(msg);
        m_nStatus = STATUS_DONE;
        m_nRequest = REQUEST_NONE;
        return true;
    case RX_OUT_OF_DATE_FILES:
        if (m_nRequest != REQUEST_OUT_OF_DATE)
            return false;
        m_aKeptOutOfDate.push_back(msg);
        return true;
    case RX_END_OUT_OF_DATE:
        if (m_nRequest != REQUEST_OUT_OF_DATE)
            return false;
        m_aKeptOutOfDate.push_back(msg);
        m_nStatus = STATUS_DONE;
        m_nRequest = REQUEST_NONE;
        return true;
    default:
        return false;
    }
}

void CChangeItemSyncEnum::DropKeptAnswers()
{
    m_bAskedOutOfDate = false;
    m_bAskedLocks = false;
    m_aKeptOutOfDate.clear();
    m_aKeptLocks.clear();
}

// First half of a status query in two steps: it collects the server's answers without holding a
// transaction, and ApplyServerStatus writes them later. True means at least one complete set of
// answers is waiting. A failure in either part drops everything kept, including a finished
// out-of-date answer.
bool CChangeItemSyncEnum::AskServerStatus(VRW::CWorkspacePtr workspace, bool outOfDate, bool force)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    VRW::CWSDatabase* const db = workspace.IsOk() ? workspace->GetDB() : nullptr;
    if (!proxy || !db)
        return false;
    DropKeptAnswers();
    struct TEnd
    {
        CChangeItemSyncEnum& m_rThis;
        VRM::IConnectionProxyBase* m_pProxy;
        bool m_bMethodCall = false;
        void EndCall()
        {
            if (m_bMethodCall)
                m_pProxy->EndMethodCall();
            m_bMethodCall = false;
        }
        ~TEnd()
        {
            EndCall();
            m_rThis.m_bKeepAnswers = false;
            m_rThis.m_nRequest = REQUEST_NONE;
            m_rThis.ClosePullCursors();
            m_rThis.m_oWorkspace = VRW::CWorkspacePtr();
        }
    } end{*this, proxy};
    try
    {
        // What the questions start from, read outside any transaction; no cursor stays open
        // while the server is asked.
        m_oWorkspace = workspace;
        OpenPullCursors(*db, nullptr);
        // The starting points are remembered in the m_nAsked members, so that ApplyServerStatus
        // can tell whether the workspace has moved on since the question was put.
        m_nAskedRef = LastOutOfDateRef(*workspace.GetObject());
        ClosePullCursors();
        VDB::TReposConfigRecord config;
        {
            VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0, nullptr);
            if (!configs.GetFirst(&config))
            {
                Report(MSG_PULL_NO_CONFIG);
                return false;
            }
        }
        m_nAskedLockA = PropU32(config.Props, CONFIG_PROP_LOCK_A, 0);
        m_nAskedLockB = PropU32(config.Props, CONFIG_PROP_LOCK_B, 0);
        m_nAskedLockC = PropU32(config.Props, CONFIG_PROP_LOCK_C, 1);
        // The workspace stays unattached while the server is asked: a switch or an update of
        // another thread never waits for the answer.
        m_oWorkspace = VRW::CWorkspacePtr();
        workspace.Detach();
        m_bKeepAnswers = true;
        if (outOfDate)
        {
            m_nStatus = STATUS_WAITING;
            m_nRequest = REQUEST_OUT_OF_DATE;
            VCM::CBuffer msg;
            msg.Add(workspace->GetStreamID());
            msg.Add(m_nAskedRef);
            msg.Add(m_oClientIdentity);
            msg.Add(m_oWorkspaceIdentity);
            SendMsg(MSG_FIND_OUT_OF_DATE, msg);
            m_nLastReceive = VRM::ClockNowMicroseconds();
            proxy->BeginMethodCall();
            end.m_bMethodCall = true;
            const unsigned char result = AwaitOutOfDate(*proxy);
            // The method call ends before the lock pull starts. EndCall also clears its flag, so
            // the destructor does not end the same call twice.
            end.EndCall();
            if (result != OUT_OF_DATE_FOUND)
            {
                DropKeptAnswers();
                return false;
            }
            m_bAskedOutOfDate = true;
        }
        // A server too old for the lock pull is no failure here; the out-of-date answer can still
        // make the result true.
        if (proxy->IsServerVersionAtLeast(2006, 1, true))
        {
            SendLockPull(workspace, config, 0, force);
            // Both tests are needed: AwaitLockPull also returns true after silence or a cancel,
            // where only the status shows the failure.
            if (!AwaitLockPull(*proxy) || m_nStatus != STATUS_DONE)
            {
                DropKeptAnswers();
                return false;
            }
            m_bAskedLocks = true;
        }
        return m_bAskedOutOfDate || m_bAskedLocks;
    }
    catch (EBaseException& e)
    {
        proxy->ReportException(e, MSG_PULL_FAILED);
        DropKeptAnswers();
        return false;
    }
}

// Second half of the status query: it runs the kept messages through the normal handlers inside
// the caller's transaction. True means they were dealt with, even if they were skipped as
// outdated; the two flags tell whether anything changed. The kept answers are dropped on every way
// out, so they can be applied only once.
bool CChangeItemSyncEnum::ApplyServerStatus(VRW::CWorkspacePtr workspace,
                                            VDB::CTransaction* transaction, bool& outOfDateChanged,
                                            bool& locksChanged)
{
    outOfDateChanged = false;
    locksChanged = false;
    VRW::CWSDatabase* const db = workspace.IsOk() ? workspace->GetDB() : nullptr;
    struct TEnd
    {
        CChangeItemSyncEnum& m_rThis;
        ~TEnd()
        {
            m_rThis.EndLockPull();
            m_rThis.DropKeptAnswers();
            m_rThis.m_nStatus = STATUS_DONE;
        }
    } end{*this};
    if (!db || (!m_bAskedOutOfDate && !m_bAskedLocks))
        return false;
    try
    {
        if (m_bAskedOutOfDate)
        {
            m_oWorkspace = workspace;
            OpenPullCursors(*db, transaction);
            // Another query or an update since has the newer answer.
            if (LastOutOfDateRef(*workspace.GetObject()) == m_nAskedRef)
            {
                m_nStatus = STATUS_WAITING;
                m_nRequest = REQUEST_OUT_OF_DATE;
                m_bOutOfDateChanged = false;
                // The handlers are called directly and not through OnRxMsg, so an exception
                // reaches the catch below and ends the whole call. Each buffer is rewound first,
                // since the handler reads it from the start.
                for (VCM::CBuffer& kept : m_aKeptOutOfDate)
                {
                    kept.Rewind();
                    HandleOutOfDateMsg(kept);
                }
                outOfDateChanged = m_nStatus == STATUS_DONE && m_bOutOfDateChanged;
            }
            ClosePullCursors();
            m_nRequest = REQUEST_NONE;
        }
        if (m_bAskedLocks)
        {
            VDB::TReposConfigRecord now;
            bool same = false;
            {
                VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0,
                                                                transaction);
                // All three numbers must still be those that were sent. OnEndLocks rewrites them
                // at the end of a pull, so a difference shows that the kept locks are no longer
                // the latest.
                same = configs.GetFirst(&now) &&
                       PropU32(now.Props, CONFIG_PROP_LOCK_A, 0) == m_nAskedLockA &&
                       PropU32(now.Props, CONFIG_PROP_LOCK_B, 0) == m_nAskedLockB &&
                       PropU32(now.Props, CONFIG_PROP_LOCK_C, 1) == m_nAskedLockC;
            }
            // A pull of another thread since has stored the newer locks.
            if (same && PrepareLockPull(workspace, transaction, now))
            {
                m_bLocksChanged = false;
                m_nStatus = STATUS_WAITING;
                m_nRequest = REQUEST_LOCKS;
                for (VCM::CBuffer& kept : m_aKeptLocks)
                {
                    kept.Rewind();
                    HandleLockPullMsg(kept);
                }
                // FinishLockPull stands first so that it runs in every case; it commits or
                // restores. With value 0 it also starts the five-second limit, as a live pull
                // does.
                locksChanged = !FinishLockPull(0) && m_bLocksChanged;
            }
        }
        return true;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->ReportException(e, MSG_PULL_FAILED);
        outOfDateChanged = false;
        locksChanged = false;
        return false;
    }
}

// Without a connection or with a server older than 2007.3 nothing is sent and the result is 1.
unsigned char CChangeItemSyncEnum::ResetServerLocks()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2007, 3, true))
        return 1;
    VCM::CBuffer args;
    return ResultOf(MethodCall(METHOD_RESET_LOCKS, args, true));
}

unsigned char CChangeItemSyncEnum::DeleteShelveset(unsigned int changesetID)
{
    VCM::CBuffer args;
    args.Add(changesetID);
    return ResultOf(MethodCall(METHOD_DELETE_SHELVESET, args));
}

unsigned char CChangeItemSyncEnum::RemoveShelvesetOwnership(unsigned int changesetID)
{
    VCM::CBuffer args;
    args.Add(changesetID);
    return ResultOf(MethodCall(METHOD_REMOVE_OWNERSHIP, args));
}

unsigned char CChangeItemSyncEnum::DeleteCurrentChangeset(unsigned int changesetID)
{
    VCM::CBuffer args;
    args.Add(changesetID);
    return ResultOf(MethodCall(METHOD_DELETE_CURRENT, args));
}

// Does nothing for a server older than 2008.1. A missing database or client identity is sent as an
// empty identity, so the message keeps its fields and their order.
void CChangeItemSyncEnum::DeleteReviewedReviews(VRW::CWorkspacePtr workspace)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!workspace.IsOk() || !proxy || !proxy->IsServerVersionAtLeast(2008, 1, true))
        return;
    VRW::CWSDatabase* const db = workspace->GetDB();
    const VCM::CIdentity* const client = db ? db->GetClientIdentity(nullptr) : nullptr;
    VCM::CBuffer msg;
    msg.Add(workspace->GetStreamID());
    msg.Add(client ? *client : VCM::CIdentity());
    msg.Add(db ? db->GetWorkspaceIdentity() : VCM::CIdentity());
    SendMsg(MSG_DELETE_REVIEWED, msg);
    // Nothing is answered, and the workspace is going: the request leaves now rather than
    // with whatever the connection sends next, which may be nothing.
    PumpOnce();
}

// Entry for the messages of this object. The receive time is taken before anything else, so even a
// message for another purpose extends a running wait. Codes above RX_LAST belong to the base
// class, kept answers stop here, and the rest goes to HandleMsg.
void CChangeItemSyncEnum::OnRxMsg(VCM::CBuffer& msg)
{
    m_nLastReceive = VRM::ClockNowMicroseconds();
    const unsigned short code = msg.GetMsgCode();
    if (code > RX_LAST)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    if (m_bKeepAnswers && m_nStatus == STATUS_WAITING && KeepAnswer(msg))
        return;
    try
    {
        HandleMsg(msg);
    }
    catch (EBaseException& e)
    {
        // The waiting request ends as failed, once; what follows for it is ignored.
        if (m_nRequest != REQUEST_NONE)
        {
            if (VRM::IConnectionProxyBase* const proxy = GetConnection())
                proxy->ReportException(e, MSG_HANDLER_FAILED);
            FailRequest();
        }
    }
}

void CChangeItemSyncEnum::HandleMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_LOCK:
    case RX_CLIENT_NAME:
    case RX_END_LOCKS:
    case RX_REQUEUE_WITH_CHANGE:
    case RX_REQUEUE:
    case RX_RESET_LOCKS:
        HandleLockPullMsg(msg);
        break;
    case RX_END_OUT_OF_DATE:
    case RX_OUT_OF_DATE_FILES:
        HandleOutOfDateMsg(msg);
        break;
    case RX_SERVER_TEXT:
    case RX_SERVER_PATH_1:
    case RX_SERVER_PATH_2:
    case RX_SERVER_PATH_3:
    case RX_SERVER_PATH_NOTICE:
        HandleServerReportMsg(msg);
        break;
    case RX_CHANGE_ACCEPTED:
    case RX_CHANGE_REJECTED:
    {
        VCM::CString first;
        VCM::CString second;
        msg.Get(first);
        msg.Get(second);
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
        {
            if (msg.GetMsgCode() == RX_CHANGE_ACCEPTED)
                proxy->NotifyChangeAccepted(first, second);
            else
                proxy->NotifyChangeRejected(first, second);
        }
        break;
    }
    // The refusal names no request, so it fails whichever one is running; the wait loop then ends
    // on its next test. Without a running request it is ignored.
    case RX_REQUEST_FAILED:
        if (m_nStatus == STATUS_WAITING && m_nRequest != REQUEST_NONE)
        {
            Report(MSG_REQUEST_FAILED);
            FailRequest();
        }
        break;
    default:
        break;
    }
}

// Unpacks the lock messages in the order the server wrote the fields and passes them to the
// handlers. Outside a pull the cursors and the change proxy are not set up, which is why the
// handlers are not called then.
void CChangeItemSyncEnum::HandleLockPullMsg(VCM::CBuffer& msg)
{
    // Read whatever the request; only a running pull acts on them.
    const bool pulling = m_nRequest == REQUEST_LOCKS;
    switch (msg.GetMsgCode())
    {
    case RX_LOCK:
    {
        VCM::CIdentity client;
        VCM::CIdentity workspace;
        unsigned int fileID = 0;
        unsigned char lockType = 0;
        unsigned short action = 0;
        msg.Get(client);
        msg.Get(workspace);
        msg.Get(fileID);
        msg.Get(lockType);
        msg.Get(action);
        if (pulling)
            OnAddServerLock(client, workspace, fileID, lockType, action);
        break;
    }
    case RX_CLIENT_NAME:
    {
        VCM::CIdentity identity;
        VCM::CString first;
        VCM::CString second;
        msg.Get(identity);
        msg.Get(first);
        msg.Get(second);
        if (pulling)
            OnAddServerClient(identity, first, second);
        break;
    }
    case RX_END_LOCKS:
    {
        unsigned int a = 0;
        unsigned int b = 0;
        // An older server does not send the third number. The 1 kept for it equals the default for
        // a missing CONFIG_PROP_LOCK_C, so against such a server an unset property does not count
        // as a change.
        unsigned int c = 1;
        msg.Get(a);
        msg.Get(b);
        VRM::IConnectionProxyBase* const proxy = GetConnection();
        if (proxy && proxy->IsServerVersionAtLeast(2007, 3, false))
            msg.Get(c);
        if (pulling)
            OnEndLocks(a, b, c);
        break;
    }
    case RX_REQUEUE_WITH_CHANGE:
    case RX_REQUEUE:
    {
        unsigned int fileID = 0;
        msg.Get(fileID);
        // Only a running pull has the change proxy whose items are queued again.
        if (pulling)
            OnRequeue(fileID, msg.GetMsgCode() == RX_REQUEUE_WITH_CHANGE);
        break;
    }
    case RX_RESET_LOCKS:
        if (pulling)
            OnResetLocks();
        break;
    default:
        break;
    }
}

// The end message carries one reference, the file message a value and a list of server file ids.
// The end message is told apart first because the two have different fields.
void CChangeItemSyncEnum::HandleOutOfDateMsg(VCM::CBuffer& msg)
{
    const bool outOfDate = m_nRequest == REQUEST_OUT_OF_DATE;
    if (msg.GetMsgCode() == RX_END_OUT_OF_DATE)
    {
        unsigned int changeRef = 0;
        msg.Get(changeRef);
        if (outOfDate)
            OnEndOutOfDate(changeRef);
        return;
    }
    unsigned int value = 0;
    VCM::CArray<unsigned int> files;
    msg.Get(value);
    msg.Get(files);
    if (outOfDate)
        OnAddOutOfDateFiles(value, files);
}

// Turns server messages into reports, whatever request is running.
void CChangeItemSyncEnum::HandleServerReportMsg(VCM::CBuffer& msg)
{
    if (msg.GetMsgCode() == RX_SERVER_TEXT)
    {
        VCM::CString text;
        msg.Get(text);
        Report(MSG_SERVER_TEXT, text);
        return;
    }
    // The string and the two numbers are not reported, but they precede the path in the message
    // and have to be read to reach it.
    VCM::CString unused;
    unsigned int first = 0;
    unsigned int second = 0;
    VCM::CFilePath path;
    msg.Get(unused);
    msg.Get(first);
    msg.Get(second);
    msg.Get(path);
    if (msg.GetMsgCode() == RX_SERVER_PATH_NOTICE)
    {
        bool error = false;
        msg.Get(error);
        Report(error ? MSG_SERVER_PATH_ERROR : MSG_SERVER_PATH_NOTE, VRW::ReportText(path));
    }
    else
        Report(MSG_SERVER_PATH_1 + (msg.GetMsgCode() - RX_SERVER_PATH_1), VRW::ReportText(path));
}

} // namespace TARNIX::VRO
