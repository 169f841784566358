// The merge wizard's workspace road: the workspace is brought up to date, the server's merge
// object records the merge as a pending merge changeset, and that changeset is handed to the
// workspace's integration. The server calls run on a background task over a clone of the
// connection while the wizard is disabled; the completion part closes the wizard after a
// merge, or enables it again after a failure.

#include "vwxmerge/VWXMergeWiz.h"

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
#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXMappingNodeFactory.h"
#include "vwx/VWXWindowTaskWorker.h"
#include "vwx/VWXWorkerServerWait.h"
#include "vwxmerge/VWXMergeWizPages.h"

#include <set>

namespace TARNIX::VWX
{

// One run of the road, from Finish to the completion part.
struct TWorkspaceMergeTask
{
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VRO::TIntegType m_eIntegType = VRO::IntegTypeNormal;
    unsigned int m_nSrcStreamID = 0;
    VCM::CString m_strTitle;
    int m_nMergeType = CMergeWizard::MERGE_SELECTED;
    bool m_bKeepDescriptions = true;
    VCM::CArray<VRO::TChange> m_aSelected; // the checked changesets, in list order
    unsigned int m_nOptions = 0;
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_pProgress; // the GUI's steps

    // The workspace's view before, and the clone it talks through meanwhile.
    VRO::CReposViewProxy* m_pPrevious = nullptr;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oClone;

    // Outcome.
    bool m_bMerged = false;         // the merge was recorded and finalised
    unsigned int m_nMergeRefNo = 0; // the pending merge changeset this merge made; 0: none
    VCM::CString m_strError;        // an exception's text
    bool m_bCancelled = false;
};

namespace
{

// The reference numbers of the workspace's pending merge changesets.
std::set<unsigned int> PendingMerges(VRW::CWorkspace& workspace)
{
    std::set<unsigned int> found;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace.GetPendingChanges();
    if (pending.IsOk())
        for (bool more = pending->GetFirst(); more; more = pending->GetNext())
            if (pending->GetRecord().IsMergeChange())
                found.insert(pending->GetRecord().RefNo);
    return found;
}

void SwitchToClone(TWorkspaceMergeTask& task)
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

void RestoreView(TWorkspaceMergeTask& task)
{
    if (VRW::CWorkspace* workspace = task.m_oWorkspace.GetObject())
        if (task.m_pPrevious)
            workspace->SetReposViewProxy(task.m_pPrevious);
    if (task.m_oClone.IsOk())
        task.m_oClone->GoOffline();
}

// Steps 5 to 14 of the road; the merge object is cleaned up on every way out but the commit.
void RunMerge(TWorkspaceMergeTask& task)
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
    if (!view->UpdateToLatest(task.m_oWorkspace, task.m_eIntegType, conflicts, true) || conflicts)
        return;
    std::set<unsigned int> before;
    {
        VRW::CWorkspacePtr attached(&workspace);
        before = PendingMerges(workspace);
    }
    VCM::TObjectInvokeRef<VRO::CMergeState> merge =
        VRO::BeginMerge(*view.GetObject(), task.m_oWorkspace);
    if (!merge.IsOk())
        return;
    bool finalised = false;
    try
    {
        VCM::CString description;
        merge->SetSourceStream(task.m_nSrcStreamID);
        if (task.m_nMergeType == CMergeWizard::MERGE_ALL)
        {
            merge->ProcessAllChanges();
            if (task.m_bKeepDescriptions)
                merge->GetMergeDescription(description, task.m_nSrcStreamID);
        }
        else if (task.m_nMergeType == CMergeWizard::MERGE_SELECTED ||
                 task.m_nMergeType == CMergeWizard::MERGE_REMERGE)
        {
            merge->ProcessSelectedChanges();
            VCM::CArray<VCM::CString> descriptions;
            for (int i = 0; i < task.m_aSelected.GetCount(); ++i)
            {
                merge->AddSelectedChange(task.m_aSelected[i].m_strChangeID);
                descriptions.Add(task.m_aSelected[i].m_strDescription);
            }
            if (task.m_bKeepDescriptions)
                description = CMergeWizard::JoinDescriptions(descriptions);
        }
        merge->AddSrcDestPair(VCM::CFilePath(), VCM::CFilePath(), description);
        merge->SetOptions(task.m_nOptions);
        if (merge->Start())
        {
            finalised = true;
            merge->Finalise();
            task.m_bMerged = merge->GetState() == VRO::CMergeState::MERGE_FINALISED;
        }
        else
            merge->Cleanup();
    }
    catch (...)
    {
        if (!finalised)
            merge->Cleanup();
        throw;
    }
    if (!task.m_bMerged)
        return;
    // The merge changeset this merge made: the pending one that was not there before.
    VRW::CWorkspacePtr attached(&workspace);
    for (unsigned int ref : PendingMerges(workspace))
        if (!before.count(ref))
            task.m_nMergeRefNo = ref;
}

} // namespace

bool CMergeWizard::DoWorkspaceMerge()
{
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        m_pMapping ? m_pMapping->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    VRO::CReposViewProxy* repos = m_pRepos ? m_pRepos->GetRepos() : nullptr;
    if (!workspace.IsOk() || !repos)
        return false;
    auto task = std::make_unique<TWorkspaceMergeTask>();
    task->m_oWorkspace = workspace;
    task->m_eIntegType =
        VRO::COptionsConfig().GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal;
    task->m_nSrcStreamID = GetSrcStreamID();
    task->m_strTitle =
        VCM::CString().Format(L"Merging files/folders from '%s'", GetStreamPath().wc_str());
    task->m_nMergeType = GetMergeType();
    if (m_pTypePage)
    {
        task->m_bKeepDescriptions = m_pTypePage->KeepChangesetDescriptions();
        task->m_nOptions =
            MergeOptions(task->m_nMergeType, m_pTypePage->EnableBaselessMerges(),
                         m_pTypePage->Allow4WayMerge(), m_pTypePage->Accept4WayMergeConflicts());
    }
    VRO::TChange change;
    if (m_pChangesPage && task->m_nMergeType != MERGE_ALL)
        for (bool more = m_pChangesPage->GetFirstSelectedChange(change); more;
             more = m_pChangesPage->GetNextSelectedChange(change))
            task->m_aSelected.Add(change);
    task->m_pProgress = std::make_unique<VRM::CMultiProgressBarAuto>(m_pRepos->GetConnection());
    task->m_pProgress->Begin(task->m_strTitle.wc_str(), 7);
    SwitchToClone(*task);
    m_bMerging = true;
    Disable();
    new CWindowTaskWorker(
        this, this, static_cast<CWindowTaskWorker::TPart>(&CMergeWizard::OnMergeWork),
        static_cast<CWindowTaskWorker::TPart>(&CMergeWizard::OnMergeDone), task.release());
    // The task's completion part ends the wizard or enables it again.
    return false;
}

void CMergeWizard::OnMergeWork(void* data)
{
    auto& task = *static_cast<TWorkspaceMergeTask*>(data);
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
    if (wait.WasCancelled())
        task.m_bCancelled = true;
}

void CMergeWizard::OnMergeDone(void* data)
{
    std::unique_ptr<TWorkspaceMergeTask> task(static_cast<TWorkspaceMergeTask*>(data));
    FinishWorkspaceMerge(*task);
}

void CMergeWizard::FinishWorkspaceMerge(TWorkspaceMergeTask& task)
{
    task.m_pProgress.reset();
    RestoreView(task);
    m_bMerging = false;
    // The workspace changed (its update, its merge changeset), also after a failure.
    if (m_pMapping)
    {
        m_pMapping->Refresh(true);
        m_pMapping->ResetSynchronisedChangesetRef();
    }
    if (!task.m_strError.empty())
        wxGetApp().DisplayMessage(
            VCM::CString().Format(L"The merge failed: %s", task.m_strError.wc_str()), 0x104,
            nullptr, VCM::CString(), VCM::CString());
    if (!task.m_bMerged)
    {
        Enable();
        SetButtonFocus();
        return;
    }
    if (task.m_nMergeRefNo != 0)
    {
        if (m_pMapping)
            m_pMapping->IntegratePendingChanges(CPerspectivePtr(), task.m_nMergeRefNo, false);
    }
    else
        wxGetApp().DisplayMessage(L"The merge brought no changes into the workspace.", 0x104,
                                  nullptr, VCM::CString(), VCM::CString());
    Enable();
    EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
