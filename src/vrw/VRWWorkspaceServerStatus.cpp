// What the server knows of a workspace that the workspace's database does not yet: which of its
// files are out of date and the newest changeset of its stream, the locks other workspaces
// hold, and whether the queued change items have reached the server.

#include "vrw/VRWWorkspace.h"

#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int kStatusLockTimeoutMs = 60000;
constexpr TMsgID MSG_STATUS_REFRESH_FAILED = 0x80000379;
} // namespace

bool CWorkspace::RefreshServerStatus(bool force)
{
    VRO::CReposViewProxy* const repos = GetReposViewProxy();
    if (!repos)
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
        return false;
    try
    {
        CWorkspacePtr self(this);
        if (!self.IsOk())
            return false;
        CWSDatabase* const db = GetDB();
        if (!db)
            return false;
        VDB::CTransaction transaction(db->GetDB(), kStatusLockTimeoutMs);
        bool commit = false;
        bool outOfDate = false;
        bool statusChanged = false;
        IChangeItemSync* const sync = CChangeItemSyncProxy::FindSyncObject(*this);
        VRM::IConnectionProxyBase* const connection = GetConnection();
        if (sync && connection && connection->IsServerVersionAtLeast(2007, 2, 0, false))
            if (sync->FindOutOfDateFiles(self, &transaction, outOfDate) ==
                IChangeItemSync::OUT_OF_DATE_FOUND)
                commit = outOfDate;
        if (sync)
        {
            if (!sync->PullLocksFromServer(self, &transaction, 0, force))
                commit = true;
            statusChanged = sync->HaveLocksChanged();
        }
        {
            VCM::TObjectInvokeRef<CChangeProxy> proxy = GetChangeProxy(&transaction, true);
            if (proxy.IsOk() && !proxy->SendPendingChangesToServer(false))
            {
                proxy->Commit(false);
                commit = true;
            }
        }
        if (commit)
        {
            transaction.Commit();
            // The pull wrote the parent stream's record past the database's cache of it.
            db->FlushStreamCache();
        }
        return statusChanged || outOfDate;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_STATUS_REFRESH_FAILED);
        return false;
    }
}

bool CWorkspace::AskServerStatus(VRO::CReposViewProxy& view, bool force)
{
    VRM::IConnectionProxyBase* const connection = view.GetConnection();
    try
    {
        IChangeItemSync* const sync = CChangeItemSyncProxy::FindSyncObject(view);
        if (!sync || !connection)
            return false;
        CWorkspacePtr self(this);
        if (!self.IsOk())
            return false;
        CWSDatabase* const db = GetDB();
        if (!db)
            return false;
        const bool outOfDate = connection->IsServerVersionAtLeast(2007, 2, 0, false);
        // Attached only while the database is read, never across the round trips.
        self.Detach();
        return sync->AskServerStatus(self, outOfDate, force);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_STATUS_REFRESH_FAILED);
        return false;
    }
}

bool CWorkspace::ApplyServerStatus(VRO::CReposViewProxy& view)
{
    VRM::IConnectionProxyBase* const connection = view.GetConnection();
    try
    {
        IChangeItemSync* const sync = CChangeItemSyncProxy::FindSyncObject(view);
        if (!sync || !connection)
            return false;
        CWorkspacePtr self(this);
        if (!self.IsOk())
            return false;
        CWSDatabase* const written = GetDB();
        if (!written)
            return false;
        VDB::CTransaction transaction(written->GetDB(), kStatusLockTimeoutMs);
        bool outOfDateChanged = false;
        bool locksChanged = false;
        if (!sync->ApplyServerStatus(self, &transaction, outOfDateChanged, locksChanged))
            return false;
        transaction.Commit();
        written->FlushStreamCache();
        return outOfDateChanged || locksChanged;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_STATUS_REFRESH_FAILED);
        return false;
    }
}

} // namespace TARNIX::VRW
