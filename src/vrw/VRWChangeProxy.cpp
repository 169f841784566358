/*
 * Carries one piece of local change work on a workspace inside a single transaction, either its
 * own or one joined from a caller. Iterators, the cached user-folder record and the change-item
 * proxy all sit on that transaction, and the last two hold changes that must be written back
 * before it ends. Commit does this in a fixed order: write back, close cursors, send queued rows,
 * release the change-item proxy, commit, then announce the noted paths. Without a successful
 * Commit, the destructor discards a transaction of its own.
 */
#include "vrw/VRWChangeProxy.h"

#include "vdb/VDBDatabase.h"
#include "vdb/VDBException.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vrw/VRWAddReadAhead.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;
constexpr unsigned int MSG_GENERIC_ERROR = 0x80000001; // the exception's text alone
constexpr unsigned short CONFIG_PROP_INITIAL_UPDATE_DONE = 0;
} // namespace

// Apart from the flag of the same purpose in CChangeItemSyncProxy: this one stops only a repeated
// SendPendingChangesToServer here, and Commit does not look at it.
bool CChangeProxy::m_bSendingChangesToServer = false;

// The workspace must be attached, as its database is used at once. With an outer transaction this
// proxy works inside it and leaves the committing to the owner; otherwise it makes one and sets
// m_bOwnsTransaction, which Commit and the destructor go by.
CChangeProxy::CChangeProxy(CWorkspacePtr workspace, VDB::CTransaction* outer, bool pullLocks)
    : m_workspace(workspace)
{
    CWSDatabase* const db = m_workspace->GetDB();
    if (outer)
        m_pTransaction = outer;
    else
    {
        m_pTransaction = new VDB::CTransaction(db->GetDB(), kLockTimeoutMs);
        m_bOwnsTransaction = true;
    }
    m_fileIter = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, m_pTransaction);
    m_folderIter = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, m_pTransaction);
    m_userFolderIter =
        VDB::CIterator<VDB::TUserFolderRecord>(&db->GetUserFolderTable(), 0, m_pTransaction);
    m_fileRevIter = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, m_pTransaction);
    m_folderRevIter =
        VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, m_pTransaction);
    m_configIter =
        VDB::CIterator<VDB::TReposConfigRecord>(&db->GetConfigTable(), 0, m_pTransaction);
    m_changeItemProxy = m_workspace->GetChangeItemProxy(m_pTransaction);

    {
        VDB::CIterator<VDB::TReposConfigRecord> config(&db->GetConfigTable(), 0, m_pTransaction);
        VDB::TReposConfigRecord record;
        // Without a configuration record the flag keeps its initial value.
        if (config.GetFirst(&record))
            record.Props.GetProperty(CONFIG_PROP_INITIAL_UPDATE_DONE, m_bInitialUpdateDone);
        VDB::CIterator<VDB::TStreamRecord> streams(&db->GetStreamTable(), 0, m_pTransaction);
        m_localStream.ID = WS_STREAM_LOCAL;
        // The ID was filled in as the search key, so a failed lookup must clear the record, or it
        // would pass for a stream that was found.
        if (!streams.GetEqual(&m_localStream))
            m_localStream = VDB::TStreamRecord();
        m_parentStream.ID = WS_STREAM_PARENT;
        if (!streams.GetEqual(&m_parentStream))
            m_parentStream = VDB::TStreamRecord();
    }

    // What other clients lock and change is pulled first, when the workspace works online;
    // without a synchronisation object there is nothing to pull from.
    if (pullLocks)
    {
        VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
        // The result of the pull is not used: a failure does not keep the proxy from being built,
        // and work goes on with the locks already stored.
        if (connection && connection->WorkOnline())
            if (IChangeItemSync* const sync =
                    CChangeItemSyncProxy::FindSyncObject(*m_workspace.GetObject()))
                sync->PullLocksFromServer(m_workspace, m_pTransaction, 0, false);
    }

    m_workspace->GetExcludeFileMgr().Reset();
}

CChangeProxy::~CChangeProxy()
{
    m_pAddReadAhead.reset();
    // The cursors sit on the transaction and have to be closed before it is deleted. A joined
    // transaction is only let go, and what was written into it remains for its owner.
    CloseCursors();
    // The change-item proxy writes its held records back into the transaction, which must
    // still be there.
    m_changeItemProxy = VCM::TObjectInvokeRef<CChangeItemProxy>();
    if (m_bOwnsTransaction && m_pTransaction)
        delete m_pTransaction; // never committed: abandoned, its changes discarded
    m_pTransaction = nullptr;
}

// Commit and the destructor both call this, so it runs twice on a committed proxy and must bear
// cursors that are already closed.
void CChangeProxy::CloseCursors()
{
    m_fileIter.Close();
    m_folderIter.Close();
    m_userFolderIter.Close();
    m_fileRevIter.Close();
    m_folderRevIter.Close();
    m_configIter.Close();
}

VRM::IConnectionProxyBase* CChangeProxy::GetConnection() const
{
    return m_workspace.GetObject() ? m_workspace->GetConnection() : nullptr;
}

// Loads the user folder for path into m_userFolder and keeps it for the next call. path is also an
// output: when links were followed, the caller gets back the resolved workspace path.
bool CChangeProxy::GetParentFolderID(CFilePath& path, bool create, bool forUpdate, bool resolveLast,
                                     const CString& changeID)
{
    m_bUserFolderReadFailed = false;
    // The kept record serves again for the same path, except when it was read without forUpdate
    // and is now wanted for a change. The stored path is the resolved one, so a path that leads
    // through a link is resolved anew each time.
    if (m_userFolder.FolderID != 0 && path.IsPathSame(m_userFolderPath) &&
        (m_bUserFolderModified || !forUpdate))
        return m_userFolderID != 0;

    // The kept record is about to be replaced, so its changes are written first or they would be
    // lost.
    UpdateUserFolderRec();

    // Links on the way are followed to where they lead; a path they lead out of the
    // workspace root is not one of this workspace's.
    const CString external = m_workspace->MakeExternalPath(path);
    CFilePath resolved;
    if (!external.empty() && resolved.Parse(external))
    {
        CString last;
        // The last item is taken off before resolving and put back after, so a link named there
        // stands for itself. If a leads to b, then a/link becomes b/link, not the target of link.
        if (!resolveLast)
        {
            if (path.GetItemCount() != 0)
                last = path.GetLastItemText();
            resolved.RemoveLastItem();
        }
        if (resolved.ResolveSymLinks())
        {
            if (!resolveLast)
                resolved.Add(last);
            CFilePath workspacePath;
            if (!m_workspace->ManagesPath(resolved, nullptr, &workspacePath))
            {
                // Everything kept is cleared, so a later call cannot mistake the refused path for
                // a hit.
                m_userFolder.FolderID = 0;
                m_userFolderID = 0;
                m_userFolderPath.Empty();
                m_bUserFolderModified = false;
                return false;
            }
            path = workspacePath;
        }
    }

    // Asking for update already counts as modified: the caller may change m_userFolder directly,
    // and the later write-back gets no other notice.
    m_bUserFolderModified = forUpdate;
    m_userFolderID =
        m_workspace->GetDB()->GetUserFolder(m_userFolderIter, m_userFolder, path, false, create,
                                            false, this, changeID, &m_bUserFolderReadFailed);
    m_userFolderPath = path;
    // A zero FolderID marks the kept record as empty, which also makes UpdateUserFolderRec ignore
    // the flag set above.
    if (m_userFolderID == 0)
    {
        m_userFolder.FolderID = 0;
        m_userFolderPath.Empty();
    }
    return m_userFolderID != 0;
}

void CChangeProxy::UpdateUserFolderRec()
{
    if (m_userFolder.FolderID == 0 || !m_bUserFolderModified)
        return;
    // The stored record is found through a separate key record, because the lookup fills the
    // record it is given and would overwrite the changes held in m_userFolder.
    m_userFolderKey.FolderID = m_userFolder.FolderID;
    if (m_userFolderIter.GetEqual(&m_userFolderKey, true))
        m_userFolderIter.Update(&m_userFolder);
    m_userFolder.FolderID = 0;
    m_bUserFolderModified = false;
}

unsigned int CChangeProxy::AllocateNewFile()
{
    VDB::TFileRecord file;
    return AllocateNewFile(file);
}

// Adding the record is what allocates its number. The fields the caller has filled go in with it,
// and the ID comes back both in the record and as the result.
unsigned int CChangeProxy::AllocateNewFile(VDB::TFileRecord& file)
{
    m_fileIter.Add(&file);
    return file.ID;
}

unsigned int CChangeProxy::AllocateNewFolder()
{
    VDB::TFolderRecord folder;
    m_folderIter.Add(&folder);
    return folder.ID;
}

// Governs both ends: with false, Commit sends nothing and the change-item proxy is told to queue
// no new actions.
void CChangeProxy::SetSendChanges(bool send)
{
    m_bSendChanges = send;
    if (m_changeItemProxy.IsOk())
        m_changeItemProxy->SetQueueActions(send);
}

bool CChangeProxy::SendPendingChangesToServer(bool flag)
{
    // True means only that a send was already running. The outcome of the push itself is not
    // passed on, and false is returned even when rows could not be sent.
    if (m_bSendingChangesToServer)
        return true;
    m_bSendingChangesToServer = true;
    try
    {
        VCM::TObjectInvokeRef<CChangeItemSyncProxy> sync =
            m_workspace->GetChangeItemSyncProxy(m_changeItemProxy, m_pTransaction);
        if (sync.IsOk())
        {
            // The push is finished on every way out, so the server's side never stays open.
            sync->SendPendingChangesToServer(flag, true);
            sync->FinaliseSendChangesToServer();
        }
    }
    catch (...)
    {
        // Cleared before the exception goes on; a flag left set would turn away every later call.
        m_bSendingChangesToServer = false;
        throw;
    }
    m_bSendingChangesToServer = false;
    return false;
}

// The two arrays grow in step and are read by the same index. Nothing is announced until Commit
// has got through.
void CChangeProxy::QueueUpdate(int type, const CString& externalPath)
{
    m_updatePaths.Add(externalPath);
    m_updateTypes.Add(type);
}

unsigned char CChangeProxy::Commit(bool flag)
{
    (void)flag;
    // Must come before the cursors are closed, as it writes through the user-folder cursor.
    UpdateUserFolderRec();
    CloseCursors();
    if (m_bSendChanges)
    {
        if (!m_workspace.IsOk())
            return 1;
        VCM::TObjectInvokeRef<CChangeItemSyncProxy> sync =
            m_workspace->GetChangeItemSyncProxy(m_changeItemProxy, m_pTransaction);
        if (!sync.IsOk())
            return 1;
        unsigned char result = sync->SendPendingChangesToServer(false, true);
        // The push is finished whatever became of it: the server's side and the object's
        // cursor never stay open on this transaction.
        const unsigned char finished = sync->FinaliseSendChangesToServer();
        // The first failure wins: a send that gives 6 and a finish that gives 1 return 6, while a
        // clean send with that finish returns 1. Either way the commit stops, and the records stay
        // uncommitted together with the removal of sent rows.
        if (result == 0)
            result = finished;
        if (result != 0)
            return result;
    }
    // The held records reach the table before the transaction ends; a failing write-back
    // stops the commit here.
    if (m_changeItemProxy.IsOk())
    {
        m_changeItemProxy->ResetChangeIters();
        m_changeItemProxy->ResetChangeItemIters();
    }
    m_changeItemProxy = VCM::TObjectInvokeRef<CChangeItemProxy>();

    // Only a file journal error from the second phase is caught and reported; any other exception
    // leaves Commit. A joined transaction is merely released, and its owner decides whether the
    // work lasts.
    if (m_bOwnsTransaction)
    {
        m_pTransaction->CommitPhase1();
        try
        {
            m_pTransaction->CommitPhase2();
        }
        catch (VDB::EFileJournalError& e)
        {
            // The records are committed: the work is done, only disk operations failed.
            if (VRM::IConnectionProxyBase* const connection = GetConnection())
                connection->ReportException(e, MSG_GENERIC_ERROR);
        }
    }
    else
        m_pTransaction = nullptr;

    // The last argument is true for the final path alone, so three paths pass false, false, true.
    // Without a queue instance the noted paths are not announced.
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
        for (int i = 0; i < m_updatePaths.GetCount(); ++i)
            queue->QueueUpdate(static_cast<VRM::CUpdateQueue::TUpdateType>(m_updateTypes[i]),
                               m_updatePaths[i].wc_str(), i + 1 == m_updatePaths.GetCount());
    return 0;
}

} // namespace TARNIX::VRW
