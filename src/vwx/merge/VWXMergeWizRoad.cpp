// The road of a merge into a workspace (VWXMergeRoad.h) and the merge wizard's use of it.

#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwxmerge/VWXMergeRoad.h"

#include "vcm/VCMException.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROMergeState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/app/VWXWorkerServerWait.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwxmerge/VWXMergeWiz.h"
#include "vwxmerge/VWXMergeWizPages.h"

#include <set>

namespace TARNIX::VWX
{

TWorkspaceMerge::TWorkspaceMerge() : m_eIntegType(VRO::IntegTypeNormal) {}

// Defaulted here and not in the class, so the members' types need to be complete in this file
// alone when a task is destroyed.
TWorkspaceMerge::~TWorkspaceMerge() = default;

namespace
{

// The reference numbers of the workspace's pending merge changesets.
std::set<unsigned int> PendingMerges(VRW::CWorkspace& workspace)
{
    // RunMerge calls this after the update and before the merge begins; the set lets it tell the
    // new merge changeset from older ones. When the pending changes can't be listed the set is
    // empty, the same answer as for a workspace without merges.
    std::set<unsigned int> found;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace.GetPendingChanges();
    if (pending.IsOk())
        for (bool more = pending->GetFirst(); more; more = pending->GetNext())
            if (pending->GetRecord().IsMergeChange())
                found.insert(pending->GetRecord().RefNo);
    return found;
}

// Gives the workspace a repository view on a cloned connection for the length of the task. The old
// view is remembered first, as RestoreView needs it. If there is no view or connection, or the
// clone can't supply the repository, the workspace keeps the view it had and the merge still goes
// ahead. The task must hold a workspace: it is dereferenced unchecked.
void SwitchToClone(TWorkspaceMerge& task)
{
    VRW::CWorkspace& workspace = *task.m_oWorkspace.GetObject();
    task.m_pPrevious = workspace.GetReposViewProxy();
    VRM::IConnectionProxyBase* connection = workspace.GetConnection();
    if (!task.m_pPrevious || !connection)
        return;
    task.m_oClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(connection->Clone());
    VRO::CReposViewProxy* view = nullptr;
    if (task.m_oClone.IsOk() && task.m_oClone->GetReposByID(task.m_pPrevious->GetID(), view) &&
        view)
        workspace.SetReposViewProxy(view);
}

// Undoes SwitchToClone from the completion part, whatever the merge's result. The old view goes
// back before the clone goes offline, so the workspace isn't left with a view whose connection has
// just been closed. Setting it again does no more than repeat the old value when the switch never
// happened.
void RestoreView(TWorkspaceMerge& task)
{
    if (VRW::CWorkspace* workspace = task.m_oWorkspace.GetObject())
        if (task.m_pPrevious)
            workspace->SetReposViewProxy(task.m_pPrevious);
    if (task.m_oClone.IsOk())
        task.m_oClone->GoOffline();
}

// The worker's half of the task: update the workspace, begin the merge, let m_fSetUp configure it,
// start, finalise, then look for the changeset it made. Results are left in the task's fields. An
// early return leaves m_bMerged false and no error text, so the caller sees a merge that simply
// did not happen.
void RunMerge(TWorkspaceMerge& task)
{
    VRW::CWorkspace& workspace = *task.m_oWorkspace.GetObject();
    VRO::CReposViewProxy* repos = workspace.GetReposViewProxy();
    if (!repos)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
        return;
    VRM::CMultiProgressBarAuto steps(workspace.GetConnection());
    steps.Begin(task.m_strTitle.wc_str(), 7);
    bool conflicts = false;
    // A failed update or one with conflicts stops here, before any merge state exists, so there is
    // nothing to clean up.
    if (!view->UpdateToLatest(task.m_oWorkspace, task.m_eIntegType, conflicts, true) || conflicts)
        return;
    task.m_bUpdated = true;
    std::set<unsigned int> before;
    {
        // The inner block ends this workspace pointer's life before BeginMerge; another is made
        // after the merge for the second listing.
        VRW::CWorkspacePtr attached(&workspace);
        before = PendingMerges(workspace);
    }
    VCM::TObjectInvokeRef<VRO::CMergeState> merge =
        VRO::BeginMerge(*view.GetObject(), task.m_oWorkspace);
    if (!merge.IsOk())
        return;
    // Set just before Finalise, so an exception thrown by Finalise itself does not lead to a
    // Cleanup of a merge already being finalised. One thrown by the set-up or by Start does.
    bool finalised = false;
    try
    {
        if (task.m_fSetUp)
            task.m_fSetUp(*view.GetObject(), *merge.GetObject());
        if (merge->Start())
        {
            finalised = true;
            merge->Finalise();
            // Finalise returning is not enough: the state decides whether the merge counts as
            // done.
            task.m_bMerged = merge->GetState() == VRO::CMergeState::MERGE_FINALISED;
        }
        else
            merge->Cleanup();
    }
    catch (...)
    {
        if (!finalised)
            merge->Cleanup();
        // Passed on so that Work can turn it into either a cancel or an error text.
        throw;
    }
    if (!task.m_bMerged)
        return;
    // The merge changeset this merge made: the pending one that was not there before.
    VRW::CWorkspacePtr attached(&workspace);
    // With 3 and 5 pending before and 3, 5 and 8 now, 8 is the changeset of this merge. It is
    // copied, as the enumerator goes away at the end of the function. If no new one turns up,
    // m_pMerge stays null, which FinishWorkspaceMerge reports as a merge without changes.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace.GetPendingChanges();
    if (pending.IsOk())
        for (bool more = pending->GetFirst(); more; more = pending->GetNext())
            if (pending->GetRecord().IsMergeChange() && !before.count(pending->GetRecord().RefNo))
                if (const VRO::TChange* change = pending->GetChange())
                    task.m_pMerge = std::make_unique<VRO::TChange>(*change);
}

// The task object: both parts on it, deleted by the completion part.
class CWorkspaceMergeTask : public wxObject
{
public:
    CWorkspaceMergeTask(std::unique_ptr<TWorkspaceMerge> merge,
                        std::function<void(TWorkspaceMerge&)> done)
        : m_pMerge(std::move(merge)), m_fDone(std::move(done))
    {
    }
    // Turns the listed exceptions into fields of the task, which the completion part reads later.
    // A cancel sets its flag without an error text, so the user is not shown a failure for it.
    void Work(void*)
    {
        TWorkspaceMerge& task = *m_pMerge;
        CWorkerServerWait wait;
        try
        {
            RunMerge(task);
        }
        catch (const VRM::EProgressCancel&)
        {
            task.m_bMerged = false;
            task.m_bCancelled = true;
        }
        catch (const EBaseException& error)
        {
            task.m_bMerged = false;
            task.m_strError = error.GetErrorMessage();
        }
        // Asked after the merge has ended, and m_bMerged is left alone: a cancel that came too
        // late to stop the merge does not hide its result.
        if (wait.WasCancelled())
            task.m_bCancelled = true;
    }
    // Takes ownership of itself first, so the task is deleted however this ends. The progress is
    // closed and the workspace's own view restored before the callback, which may then use the
    // workspace and show messages.
    void Done(void*)
    {
        std::unique_ptr<CWorkspaceMergeTask> self(this);
        m_pMerge->m_pProgress.reset();
        RestoreView(*m_pMerge);
        if (m_fDone)
            m_fDone(*m_pMerge);
    }

private:
    std::unique_ptr<TWorkspaceMerge> m_pMerge;
    std::function<void(TWorkspaceMerge&)> m_fDone;
};

} // namespace

// The caller's half: shows progress on the given connection and switches the view before the
// worker exists, so that Work finds the workspace ready. The merge belongs to the task from then
// on, and the results reach the caller through the callback.
void StartWorkspaceMerge(wxWindow* parent, std::unique_ptr<TWorkspaceMerge> merge,
                         VRM::IConnectionProxyBase* connection,
                         std::function<void(TWorkspaceMerge&)> done)
{
    merge->m_pProgress = std::make_unique<VRM::CMultiProgressBarAuto>(connection);
    merge->m_pProgress->Begin(merge->m_strTitle.wc_str(), 7);
    SwitchToClone(*merge);
    auto* task = new CWorkspaceMergeTask(std::move(merge), std::move(done));
    // The worker deletes itself; the completion part deletes the task.
    new CWindowTaskWorker(parent, task,
                          static_cast<CWindowTaskWorker::TPart>(&CWorkspaceMergeTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CWorkspaceMergeTask::Done),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

// ---- the merge wizard's road ----

bool CMergeWizard::DoWorkspaceMerge()
{
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        m_pMapping ? m_pMapping->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!workspace.IsOk() || !m_pRepos || !m_pRepos->GetRepos())
        return false;
    auto task = std::make_unique<TWorkspaceMerge>();
    task->m_oWorkspace = workspace;
    // Governs how the update to latest before the merge deals with local changes, not the merge
    // itself.
    task->m_eIntegType =
        VRO::COptionsConfig().GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal;
    task->m_strTitle =
        VCM::CString().Format(L"Merging files/folders from '%s'", GetStreamPath().wc_str());
    const unsigned int source = GetSrcStreamID();
    const int type = GetMergeType();
    bool keep = true;
    unsigned int options = 0;
    if (m_pTypePage)
    {
        keep = m_pTypePage->KeepChangesetDescriptions();
        options =
            MergeOptions(type, m_pTypePage->EnableBaselessMerges(), m_pTypePage->Allow4WayMerge(),
                         m_pTypePage->Accept4WayMergeConflicts());
    }
    // The pages are read here, before the worker starts, because the set-up below runs on its
    // thread and must not touch controls. Merging all changes ignores the list, whose page is not
    // visited for that type.
    VCM::CArray<VRO::TChange> selected;
    VRO::TChange change;
    if (m_pChangesPage && type != MERGE_ALL)
        for (bool more = m_pChangesPage->GetFirstSelectedChange(change); more;
             more = m_pChangesPage->GetNextSelectedChange(change))
            selected.Add(change);
    // Captures by value, since this function returns long before the worker calls it. RunMerge
    // runs it between BeginMerge and Start.
    task->m_fSetUp =
        [source, type, keep, options, selected](VRO::CReposView&, VRO::CMergeState& merge)
    {
        VCM::CString description;
        merge.SetSourceStream(source);
        if (type == MERGE_ALL)
        {
            merge.ProcessAllChanges();
            if (keep)
                merge.GetMergeDescription(description, source);
        }
        else if (type == MERGE_SELECTED || type == MERGE_REMERGE)
        {
            merge.ProcessSelectedChanges();
            VCM::CArray<VCM::CString> descriptions;
            for (int i = 0; i < selected.GetCount(); ++i)
            {
                merge.AddSelectedChange(selected[i].m_strChangeID);
                descriptions.Add(selected[i].m_strDescription);
            }
            if (keep)
                description = JoinDescriptions(descriptions);
        }
        // Comes after the branches because the pair carries the description they built; it is
        // empty when descriptions are not kept.
        merge.AddSrcDestPair(VCM::CFilePath(), VCM::CFilePath(), description);
        merge.SetOptions(options);
    };
    // The wizard stays open but disabled while the worker runs. It has to outlive the task, as the
    // callback holds a plain pointer to it.
    m_bMerging = true;
    Disable();
    StartWorkspaceMerge(this, std::move(task), m_pRepos->GetConnection(),
                        [this](TWorkspaceMerge& done) { FinishWorkspaceMerge(done); });
    // The task's completion part ends the wizard or enables it again.
    return false;
}

// Ends the wizard's wait. Without a merge it stays open for another try; with one it closes, after
// either integrating the new changeset or saying that nothing was brought in.
void CMergeWizard::FinishWorkspaceMerge(TWorkspaceMerge& task)
{
    m_bMerging = false;
    // The workspace changed (its update, its merge changeset), also after a failure.
    if (m_pMapping)
    {
        m_pMapping->Refresh(true);
        m_pMapping->ResetSynchronisedChangesetRef();
    }
    if (!task.m_strError.empty())
        wxGetApp().DisplayMessage(
            VCM::CString().Format(L"The merge failed: %s", task.m_strError.wc_str()),
            MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
    // Must come before SetButtonFocus, as a disabled window can't take the keyboard focus.
    Enable();
    if (!task.m_bMerged)
    {
        SetButtonFocus();
        return;
    }
    if (task.m_pMerge)
    {
        if (m_pMapping)
            m_pMapping->IntegratePendingChanges(CPerspectivePtr(), task.m_pMerge->m_nRefNo, false);
    }
    else
        wxGetApp().DisplayMessage(L"The merge brought no changes into the workspace.",
                                  MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
    EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
