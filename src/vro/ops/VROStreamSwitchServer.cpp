// The server side of a stream switch (VRWStreamSwitchServer.h): the update of the new
// database and its integration, the sync, and the unshelve of each carried changeset with its
// integration and the deletion of its shelveset.

#include "vroops/VROStreamSwitchServer.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROSyncState.h"
#include "vroops/VROUnshelveState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRO
{

namespace
{

// Gives an empty reference for a missing proxy or connection, for work offline and for a view that
// throws, so the steps below need only one IsOk test.
VCM::TObjectInvokeRef<CReposView> OnlineView(VRW::CWorkspace& workspace)
{
    VRO::CReposViewProxy* const proxy = workspace.GetReposViewProxy();
    VRM::IConnectionProxyBase* const connection = workspace.GetConnection();
    if (!proxy || !connection || !connection->WorkOnline())
        return VCM::TObjectInvokeRef<CReposView>();
    try
    {
        return proxy->GetReposViewOnline();
    }
    catch (EBaseException&)
    {
        return VCM::TObjectInvokeRef<CReposView>();
    }
}

// The reference number of the pending changeset unshelved from the shelveset; 0 when there
// is none.
unsigned int PendingUnshelve(VRW::CWorkspace& workspace, unsigned int shelvesetID)
{
    return CUnshelveState::FindUnshelved(workspace, shelvesetID);
}

// Holds no state of its own: each step works on the workspace passed in and fetches its own view
// if it needs one. The unshelve steps judge their result by whether the changeset is pending in
// the workspace.
class CStreamSwitchServer final : public VRW::IStreamSwitchServer
{
public:
    CStreamSwitchServer() = default;
    virtual ~CStreamSwitchServer() = default;

    bool UpdateAndIntegrate(VRW::CWorkspace& workspace, unsigned int streamID) override
    {
        VCM::TObjectInvokeRef<CReposView> view = OnlineView(workspace);
        if (!view.IsOk())
            return false;
        {
            // The inner block releases the update state before the integration starts on the same
            // workspace.
            VCM::TObjectInvokeRef<CUpdateState> update =
                view->BeginUpdate(workspace.GetID(), streamID, workspace, 0);
            if (!update.IsOk())
                return false;
            if (!update->Start())
            {
                // Cleanup belongs to a failed Start; after a successful one, Finalise ends the
                // update.
                update->Cleanup(false);
                return false;
            }
            // An update that was not committed leaves the new database behind the stream.
            if (!update->Finalise())
                return false;
        }
        CIntegState integration(workspace.GetConnection(),
                                VCM::TObjectRef<VRW::CWorkspace>(&workspace), false,
                                VCM::CString());
        // Reference 0 names no single changeset, whereas IntegrateUnshelved passes the number of
        // the one it wants.
        if (integration.Start(IntegTypeAutoMerge, false, 0))
        {
            integration.Finalise();
            return true;
        }
        integration.Cleanup();
        return false;
    }

    bool SyncToLatest(VRW::CWorkspace& workspace) override
    {
        CSyncState sync(VRW::CWorkspacePtr(&workspace), nullptr);
        // The root folders are what the sync works from, so they are added before it runs.
        sync.AddRootFolders();
        // A file not placed (its entry pending for the next sync) leaves the step to finish.
        if (sync.SyncToLatest(false))
            return sync.Finalise() && sync.GetFilesFailed() == 0;
        sync.Cleanup();
        return false;
    }

    TStepResult Unshelve(VRW::CWorkspace& workspace, unsigned int shelvesetID) override
    {
        // A changeset already pending from this shelveset counts as done, so repeating the step
        // does not unshelve it twice.
        if (PendingUnshelve(workspace, shelvesetID) != 0)
            return STEP_DONE;
        VCM::TObjectInvokeRef<CReposView> view = OnlineView(workspace);
        if (!view.IsOk())
            return STEP_FAILED;
        VCM::TObjectInvokeRef<CUnshelveState> unshelve =
            CUnshelveState::FromView(*view.GetObject());
        if (!unshelve.IsOk())
            return STEP_FAILED;
        if (!unshelve->Start(VRW::CWorkspacePtr(&workspace), shelvesetID, false))
        {
            unshelve->Cleanup();
            return STEP_FAILED;
        }
        unshelve->Finalise();
        // The workspace is asked again after Finalise: the step is done only if the pending
        // changeset can now be found.
        return PendingUnshelve(workspace, shelvesetID) != 0 ? STEP_DONE : STEP_FAILED;
    }

    // The counterpart of Unshelve: here success means that the changeset is no longer pending.
    // With none pending at the start there is nothing to integrate, and the step is done.
    TStepResult IntegrateUnshelved(VRW::CWorkspace& workspace, unsigned int shelvesetID) override
    {
        const unsigned int ref = PendingUnshelve(workspace, shelvesetID);
        if (ref == 0)
            return STEP_DONE;
        CIntegStateMerge integration(workspace.GetConnection(),
                                     VCM::TObjectRef<VRW::CWorkspace>(&workspace), true,
                                     VCM::CString());
        if (!integration.Start(IntegTypeAutoMerge, false, ref))
        {
            integration.Cleanup();
            return STEP_FAILED;
        }
        integration.Finalise();
        // Conflicts are tested before the pending check so that they get a result of their own and
        // are not reported as a failed step.
        if (integration.HasConflicts())
            return STEP_CONFLICTS;
        // Example: if the changeset had number 7 and the lookup now gives 0, the step is done; if
        // it still gives 7, the step failed.
        return PendingUnshelve(workspace, shelvesetID) == 0 ? STEP_DONE : STEP_FAILED;
    }

    bool IsUnshelvePending(VRW::CWorkspace& workspace, unsigned int shelvesetID) override
    {
        return PendingUnshelve(workspace, shelvesetID) != 0;
    }

    bool DeleteShelveset(VRW::CWorkspace& workspace, unsigned int shelvesetID) override
    {
        VCM::TObjectInvokeRef<CReposView> view = OnlineView(workspace);
        if (!view.IsOk())
            return false;
        // The view stays in a local reference until the return, so it outlives the use of the
        // enumerator taken from it.
        CChangeItemSyncEnum* const changes = CChangeItemSyncEnum::FromView(*view.GetObject());
        // The call reports success as 0; a null enumerator counts as failure.
        return changes && changes->DeleteShelveset(shelvesetID) == 0;
    }
};

// One object can serve the whole process because the class has no data members.
CStreamSwitchServer s_oServer;

} // namespace

VRW::IStreamSwitchServer* GetStreamSwitchServer()
{
    return &s_oServer;
}

} // namespace TARNIX::VRO
