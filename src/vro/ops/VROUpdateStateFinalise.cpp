/*
 * Takes a downloaded update through its last phase: commit, end message, wait for the server, or
 * the discard of a failed one. Finalise drives the order: it readies the proxy's transaction,
 * commits it, copies the stream's details into the connection database and only then tells the
 * server the update has ended. What happens on an error depends on whether that commit has been
 * passed: before it the references are dropped, after it the committed data stays. The state field
 * links the steps, since it gates the commit, ends the wait and decides the result. Cleanup acts
 * only on a state already marked failed.
 */
#include "vroops/VROUpdateState.h"
#include "vroops/VROUpdateStateIds.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWServerFileTypeList.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VRO
{

namespace
{

// The server's file types, fetched from the repository view only when the workspace's table
// is behind the server's version.
class CLazyServerTypes final : public VRW::IServerFileTypes
{
public:
    explicit CLazyServerTypes(CReposView* view) : m_pView(view) {}
    // Builds a new list on each call, so enumeration restarts here. Without a view or its list it
    // throws instead of answering false, which keeps "unavailable" distinct from "no types".
    bool GetFirstType(VDB::TMIMERecord& record) override
    {
        CMIMEEnum* list = m_pView ? m_pView->GetMIMEEnum(true) : nullptr;
        if (!list)
            throw VRW::EServerFileTypesUnavailable();
        m_pList = std::make_unique<VRW::CServerFileTypeList>(*list);
        return m_pList->GetFirstType(record);
    }
    // Answers false until GetFirstType has built the list.
    bool GetNextType(VDB::TMIMERecord& record) override
    {
        return m_pList && m_pList->GetNextType(record);
    }

private:
    CReposView* m_pView;
    std::unique_ptr<VRW::CServerFileTypeList> m_pList;
};

} // namespace

// For example, 1572864 bytes in 2500 ms: the seconds are cut to 2, the size reads 1.50Mb, and 1536
// K over 2 s is 768 K per second, shown as 0.75Mb.
void CUpdateState::FormatTransfer(unsigned int bytes, long long milliseconds, VCM::CString& size,
                                  VCM::CString& seconds, VCM::CString& rate)
{
    unsigned long long secs =
        milliseconds > 0 ? static_cast<unsigned long long>(milliseconds) / 1000 : 0;
    // Anything under a second, and a zero or negative time, counts as one second; the rate below
    // divides by it.
    if (secs == 0)
        secs = 1;
    // The switch to Mb comes at half a megabyte. Exactly 524288 bytes still reads 512.00K, while a
    // rate of exactly 512 K already reads 0.50Mb.
    if (bytes > 0x80000)
        size.Format(L"%.2fMb", bytes / 1048576.0);
    else
        size.Format(L"%.2fK", bytes / 1024.0);
    seconds.DoFormatUnicode(L"%llu", secs);
    const double kbPerSecond = bytes / 1024.0 / static_cast<double>(secs);
    if (kbPerSecond >= 512)
        rate.Format(L"%.2fMb", kbPerSecond / 1024);
    else
        rate.Format(L"%.2fK", kbPerSecond);
}

void CUpdateState::ReportTransfer()
{
    // Stays 0 when the download never started, which FormatTransfer turns into one second.
    long long ms = 0;
    if (m_bStarted)
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - m_tStart)
                 .count();
    VCM::CString size, seconds, rate;
    FormatTransfer(m_nBytesReceived, ms, size, seconds, rate);
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(UPDATE::MSG_TRANSFER, size, seconds, rate, VCM::CSmartString(L""));
}

// Runs after the update's own commit and in a separate transaction on the connection database, so
// an exception here cannot undo the update.
void CUpdateState::UpdateMappingRecord()
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB || !m_workspace.IsOk())
        return;
    VRW::CWorkspace& workspace = *m_workspace.GetObject();
    if (workspace.IsDefinitionDeferred())
    {
        // A stream switch writes them with the new stream once it has committed.
        workspace.SetStreamDetails(m_strStreamName, m_bLockedByUs, m_strProjectsPath,
                                   m_nStreamDataID, m_nStreamType);
        return;
    }
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CTransaction txn(connectDB->GetDatabase(), 60000);
    VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
    VDB::TMappingRecord record;
    record.ID = workspace.GetID();
    // The ID set above is the search key. Without a matching record neither the table nor the
    // workspace object changes.
    if (it.GetEqual(&record, true))
    {
        VCM::CString name = workspace.GetName();
        if (m_strStreamName != name)
        {
            record.Stream = m_strStreamName;
            name = m_strStreamName;
        }
        bool locked = workspace.IsLockedByUs();
        if (m_bLockedByUs != locked)
        {
            record.SetIsLockedByUs(m_bLockedByUs);
            locked = m_bLockedByUs;
        }
        record.SetProjectsPath(m_strProjectsPath);
        record.SetStreamDataID(m_nStreamDataID);
        record.SetStreamType(m_nStreamType);
        it.Update(&record);
        // The object in memory follows the record only once Update has returned, so an exception
        // there leaves its old details in place.
        workspace.SetStreamDetails(name, locked, m_strProjectsPath, m_nStreamDataID, m_nStreamType);
    }
    it.Close();
    txn.Commit();
}

bool CUpdateState::Finalise()
{
    // Held in a local because the error paths and the closing of the progress still use it after
    // DropReferences.
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    bool commitProgress = false;
    bool committed = false;
    try
    {
        EndProgress();
        // A failed download is never committed.
        if (m_eState != STATE_COMPLETE || !m_workspace.IsOk() || !m_oUpdateProxy.IsOk())
        {
            // This exit keeps the references; for a failed state, Cleanup drops them.
            NotifyFailure();
            return false;
        }
        VRW::CUpdateProxy& up = *m_oUpdateProxy.GetObject();
        if (!ReadyUpdateForCommit(up))
        {
            // Nothing is committed; the server hears of the failure.
            NotifyFailure();
            DropReferences();
            return false;
        }
        if (proxy)
        {
            proxy->OnProgressBegin(L"Committing downloaded data to database", 500, false, false);
            commitProgress = true;
        }
        if (!CommitUpdate(up))
        {
            NotifyFailure();
            if (commitProgress && proxy)
                proxy->OnProgressEnd();
            DropReferences();
            return false;
        }
        // From here on the catch block no longer drops the references, and a false result no
        // longer means that nothing was stored.
        committed = true;
        UpdateMappingRecord();
        AwaitServerEnd(proxy);
        if (m_eState == STATE_FINALISED)
        {
            Report(UPDATE::MSG_FINALISED);
            DropReferences();
        }
        if (commitProgress && proxy)
            proxy->OnProgressEnd();
        // A connection lost during the wait leaves the state at complete, so the answer is false
        // although the data is committed.
        return m_eState == STATE_FINALISED;
    }
    catch (EBaseException& e)
    {
        if (commitProgress && proxy)
            proxy->OnProgressEnd();
        if (proxy)
            proxy->ReportException(e, UPDATE::MSG_FINALISE_FAILED);
        NotifyFailure();
        if (!committed)
            DropReferences();
        return false;
    }
}

bool CUpdateState::ReadyUpdateForCommit(VRW::CUpdateProxy& up)
{
    if (m_bMIMEVersionSent)
    {
        // The file types are synchronised within the update's transaction, so they are kept or
        // discarded together with the downloaded data.
        CLazyServerTypes types(m_oView.GetObject());
        m_workspace->SyncMIMETbl(m_nMIMEVersion, up.GetTransaction(), &types);
    }
    ReportTransfer();
    up.UpdateStreamSettings(m_nLastParentRef, m_nRootFolderID, m_workspace->GetStreamID());
    // User folders are copied only for an initial update; later updates skip the call and cannot
    // fail here.
    if (m_bInitialUpdate && !up.CopyUserFolder(0, up.GetLastChangeRef()))
    {
        Report(UPDATE::MSG_USER_FOLDERS_FAILED);
        return false;
    }
    return true;
}

bool CUpdateState::CommitUpdate(VRW::CUpdateProxy& up)
{
    // Set before the commit at the end of this method, as are the stream and path map changes
    // below.
    if (m_bInitialUpdate)
        up.SetInitialUpdateDone();
    up.EnsureStreamsUpToDate();
    for (int i = 0; i < m_workspace->GetPathMapCount(); ++i)
        up.UpdatePathMap(m_workspace->GetPathMapSource(i));
    // The rejected changeset's items go with the update's transaction or not at all.
    if (m_oChangeProxy.IsOk() && m_oChangeProxy->Commit(false) != 0)
        return false;
    return up.Commit();
}

// Expects the commit to be done. The state changes while ProcessMsgs handles incoming messages, so
// the loop tests it again after each round.
void CUpdateState::AwaitServerEnd(VRM::IConnectionProxyBase* proxy)
{
    SendEmpty(TX_END);
    // A failure the server reports after the commit ends the wait as well.
    while (m_eState != STATE_FINALISED && m_eState != STATE_FAILED)
    {
        // Fetched anew for each round. A null proxy or a lost connection gives an empty reference,
        // which ends the wait with the state unchanged.
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
            break;
        connection->ProcessMsgs();
    }
}

void CUpdateState::Cleanup(bool)
{
    if (m_eState != STATE_FAILED)
        return;
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    try
    {
        // An update stopped by another's changeset ends without this message, but the server is
        // still sent the end.
        if (proxy && !m_bForeignChange)
            proxy->ReportMessage(UPDATE::MSG_FAILED);
        SendEmpty(TX_END);
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportException(e, UPDATE::MSG_CLEANUP_FAILED);
    }
    // A failed update is never committed: its transaction goes now, not when the server
    // releases the object, so that the workspace database is free for the next operation
    // even when that release is late or never comes.
    DropReferences();
}

// Unlike Cleanup, this tests no state and sends no end message itself.
void CUpdateState::CancelChangesAndDelete()
{
    // The proxies go at once, and with them whatever the update had not committed; the object
    // itself goes with its last reference (the connection may still hold one by its handle).
    DropReferences();
}

} // namespace TARNIX::VRO
