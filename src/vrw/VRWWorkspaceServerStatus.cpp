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

namespace
{
// One half of the status question of a background task: `half` is given the view's sync object,
// the attached workspace, its database and the connection, inside the guard that reports a
// failure as the refresh's.
template <typename THalf>
bool StatusHalf(CWorkspace& workspace, VRO::CReposViewProxy& view, THalf half)
{
    VRM::IConnectionProxyBase* const connection = view.GetConnection();
    try
    {
        IChangeItemSync* const sync = CChangeItemSyncProxy::FindSyncObject(view);
        if (!sync || !connection)
            return false;
        CWorkspacePtr self(&workspace);
        if (!self.IsOk())
            return false;
        CWSDatabase* const db = workspace.GetDB();
        if (!db)
            return false;
        return half(*sync, self, *db, *connection);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_STATUS_REFRESH_FAILED);
        return false;
    }
}
} // namespace

bool CWorkspace::AskServerStatus(VRO::CReposViewProxy& view, bool force)
{
    return StatusHalf(*this, view,
                      [force](IChangeItemSync& sync, CWorkspacePtr& self, CWSDatabase&,
                              VRM::IConnectionProxyBase& connection)
                      {
                          const bool outOfDate =
                              connection.IsServerVersionAtLeast(2007, 2, 0, false);
                          // Attached only while the database is read, never across the round
                          // trips.
                          self.Detach();
                          return sync.AskServerStatus(self, outOfDate, force);
                      });
}

bool CWorkspace::ApplyServerStatus(VRO::CReposViewProxy& view)
{
    return StatusHalf(
        *this, view,
        [](IChangeItemSync& sync, CWorkspacePtr& self, CWSDatabase& db, VRM::IConnectionProxyBase&)
        {
            VDB::CTransaction transaction(db.GetDB(), kStatusLockTimeoutMs);
            bool outOfDateChanged = false;
            bool locksChanged = false;
            if (!sync.ApplyServerStatus(self, &transaction, outOfDateChanged, locksChanged))
                return false;
            transaction.Commit();
            db.FlushStreamCache();
            return outOfDateChanged || locksChanged;
        });
}

} // namespace TARNIX::VRW
