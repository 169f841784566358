// The repository view's update to the latest state: the update the server drives, the
// integration of what it brought with the user's pending changes, and the synchronisation of
// the disk. It lives with the operations it runs; the view knows it only by name.
//
// Each step runs only when the one before succeeded, so that nothing is integrated or written
// to disk on the strength of an update that was not committed:
// 1. attach the workspace (report 0x80000373 when it cannot be);
// 2. check its repository and stream (report 0x8000028a);
// 3. call 20 for the update; none: false;
// 4. Start; false: Cleanup, false. Finalise; false (cancelled or failed): Cleanup, false;
// 5. integrate the pending changesets; a failure: Cleanup, false; conflicts: the result
//    becomes false and conflicts true, and the disk is still synchronised;
// 6. when asked, synchronise the disk (Finalise on success, Cleanup on failure); a file the
//    sync could not put in place makes the result false.
// A cancel ends the call with false and no message; any other error is reported with
// 0x80000252 and the workspace's folder.

#include "vro/VROReposView.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROSyncState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRO
{

namespace
{

constexpr TMsgID MSG_WORKSPACE_NOT_ATTACHED = 0x80000373;
constexpr TMsgID MSG_REPOS_STREAM_CHECK = 0x8000028a;
constexpr TMsgID MSG_UPDATE_TO_LATEST_FAILED = 0x80000252;

} // namespace

bool CReposView::UpdateToLatest(VCM::TObjectRef<VRW::CWorkspace> workspace, TIntegType type,
                                bool& conflicts, bool synchronise)
{
    return Update(workspace, type, conflicts, synchronise, false);
}

bool CReposView::CatchUpOwnSubmits(VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    bool conflicts = false;
    return Update(workspace, IntegTypeNormal, conflicts, true, true);
}

namespace
{

// The server's changesets downloaded and committed by an update of the workspace's stream;
// false when it could not begin, start or be finalised (then cleaned up).
bool DownloadUpdate(CReposView& view, VRW::CWorkspace& core, bool ownOnly)
{
    VCM::TObjectInvokeRef<CUpdateState> update =
        view.BeginUpdate(core.GetID(), core.GetStreamID(), core, 0);
    if (!update.IsOk())
        return false;
    update->SetOwnChangesOnly(ownOnly);
    if (!update->Start())
    {
        update->Cleanup(false);
        return false;
    }
    // A cancelled or failed finalising committed nothing worth integrating; a failed one is
    // ended with the server and lets the workspace database go.
    if (!update->Finalise())
    {
        update->Cleanup(false);
        return false;
    }
    return true;
}

// The pending changesets integrated; false when the integration failed (cleaned up), clean
// set when it left no conflicts, conflicts whether it did.
bool IntegrateUpdate(VRW::CWorkspace& core, VCM::TObjectRef<VRW::CWorkspace> workspace,
                     TIntegType type, bool& conflicts, bool& clean)
{
    CIntegState integration(core.GetConnection(), workspace, false, VCM::CString());
    if (!integration.Start(type, false, 0))
    {
        conflicts = integration.HasConflicts();
        integration.Cleanup();
        return false;
    }
    integration.Finalise();
    conflicts = integration.HasConflicts();
    clean = !conflicts;
    return true;
}

// The workspace's roots synchronised with the latest revisions; false when the sync failed
// or a file was not placed.
bool SyncAfterUpdate(VRW::CWorkspacePtr& attached)
{
    CSyncState sync(attached, nullptr);
    sync.AddRootFolders();
    if (sync.SyncToLatest(false))
        return sync.Finalise() && sync.GetFilesFailed() == 0;
    sync.Cleanup();
    return false;
}

} // namespace

bool CReposView::Update(VCM::TObjectRef<VRW::CWorkspace> workspace, TIntegType type,
                        bool& conflicts, bool synchronise, bool ownOnly)
{
    conflicts = false;
    VRM::IConnectionProxyBase* const reporter = m_pProxy ? m_pProxy->GetConnection() : nullptr;
    if (!workspace.IsOk())
        return false;
    VRW::CWorkspace& core = *workspace.GetObject();
    try
    {
        VRW::CWorkspacePtr attached(&core);
        if (!attached.IsOk())
        {
            if (reporter)
                reporter->ReportMessage(MSG_WORKSPACE_NOT_ATTACHED);
            return false;
        }
        if (!core.ReposStreamChecks(false))
        {
            if (reporter)
                reporter->ReportMessage(MSG_REPOS_STREAM_CHECK);
            return false;
        }
        if (!DownloadUpdate(*this, core, ownOnly))
            return false;
        bool integrated = false;
        if (!IntegrateUpdate(core, workspace, type, conflicts, integrated))
            return false;
        bool result = integrated;
        if (synchronise)
            result = SyncAfterUpdate(attached) && result;
        // Shelvesets a stream switch left to restore come back on top of the update, each
        // once: its record in the database drops what was restored.
        core.RestorePendingShelvesets();
        return result;
    }
    catch (VRM::EProgressCancel&)
    {
        return false;
    }
    catch (EBaseException& e)
    {
        if (reporter)
            reporter->ReportException(e, MSG_UPDATE_TO_LATEST_FAILED,
                                      core.MakeExternalPath(VCM::CFilePath()));
        return false;
    }
}

} // namespace TARNIX::VRO
