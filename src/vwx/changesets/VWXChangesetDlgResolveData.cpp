// The resolve mode: construction, the conflict state of items, the save (its GUI part, its
// task, its completion) and the close question.

#include "vwxchangesets/VWXChangesetDlgResolveData.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXClonedView.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"

#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

namespace TARNIX::VWX
{

// What the save task carries: its own share of the integration state (the window may go
// while it runs), the workspace, and what the GUI part collected.
struct CChangesetDlgResolveData::TSaveParams
{
    VCM::CString m_strDescription;
    bool m_bSaved = false;                               // the integration ran to its end
    VCM::CArray<VCM::CFilePath> m_aUnresolved;           // kept for the message
    std::shared_ptr<VRO::CIntegStateBase> m_pIntegState; // the state; shared with the data
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace;
    VCM::CArray<unsigned int> m_aItems; // checked items
    bool m_bChecks = false;             // false: every item
    // Integrate hands this to the progress bar and reports exceptions through it; with a null
    // proxy the error message is dropped and only the false result remains.
    VRM::IConnectionProxyBase* m_pProxy = nullptr;
    // Weak, so it reads null once the window is destroyed while the task runs; Completed tests it
    // before reaching for the data.
    wxWeakRef<CChangesetDlg> m_pDlg;
    TClonedView m_oView;     // the workspace's view while the task runs; restored at completion
    bool m_bClosing = false; // the save of a close: the window only closes once it is done
};

namespace
{

// Stands between the worker and a window that may be gone when the completion part runs.
class CResolveSaveTask : public wxObject
{
public:
    // Takes over the parameters, which Completed later passes on to the data object or deletes.
    explicit CResolveSaveTask(CChangesetDlgResolveData::TSaveParams* params) : m_pParams(params) {}
    // Works from the parameters alone and never goes through the window or its data object, as
    // both may be destroyed while the integration runs.
    void Work(void*)
    {
        m_pParams->m_bSaved = CChangesetDlgResolveData::Integrate(
            m_pParams->m_pIntegState.get(), m_pParams->m_tWorkspace, m_pParams->m_strDescription,
            m_pParams->m_bChecks ? &m_pParams->m_aItems : nullptr, m_pParams->m_pProxy);
    }
    // Restores the workspace's view first, whether or not the window still exists, because Save
    // switched it for the length of the task. The result then goes to the data object if the
    // dialog is alive and still holds resolve data; otherwise the parameters end here.
    void Completed(void*)
    {
        m_pParams->m_oView.Restore(m_pParams->m_tWorkspace.GetObject());
        CChangesetDlg* dlg = m_pParams->m_pDlg.get();
        auto* data = dlg ? dynamic_cast<CChangesetDlgResolveData*>(dlg->GetData()) : nullptr;
        if (data)
        {
            // Must come before OnSaveWorkerComplete: that may close the window, and VetoClose
            // refuses a close while a task counts as running.
            data->TaskEnded();
            data->OnSaveWorkerComplete(m_pParams);
        }
        else
            delete m_pParams;
        // The task was made with new in Save and ends itself here, so no member may be touched
        // after this line.
        delete this;
    }

private:
    CChangesetDlgResolveData::TSaveParams* m_pParams;
};

} // namespace

// Takes ownership of the integration state: m_pIntegOwner is the shared owner that a save task can
// hold on to, while m_pIntegState is a plain pointer to the same object for everyday calls. The
// caller must not delete the state.
CChangesetDlgResolveData::CChangesetDlgResolveData(const VRO::TChange& change,
                                                   CMappingNodeFactory* factory,
                                                   VRO::CIntegStateBase* integState)
    : CChangesetDlgWorkspaceData(CSDLG_RESOLVE, change, factory, VCM::CArray<unsigned int>()),
      m_pIntegState(integState), m_pIntegOwner(integState)
{
}

CChangesetDlgResolveData::~CChangesetDlgResolveData()
{
    // The items of the dialog let go of this object on their next refresh; until then they
    // must not reach it.
    if (CNode* node = m_nNodeID ? CNode::FindNode(m_nNodeID) : nullptr)
    {
        // The node is looked up by its ID because it may have gone since GetNode. It may also
        // belong to another resolve data object by now, so the changeset is removed only if the
        // node still points to this one.
        CPendingChangesetNodePtr pending{CNodePtr(node)};
        if (pending.IsOk() && pending->GetResolveData() == this)
            pending->RemoveChangeset();
    }
    // The merge window is reset before the models are destroyed, so that it does not go on using a
    // model that is gone. ResolveItem keeps the same order.
    if (m_pMergeWnd)
        m_pMergeWnd->Reset();
    m_oMergeData.clear();
    CFrameBase* frame = wxGetApp().GetFrame();
    // A save task still running keeps its share of the state and cleans nothing up here.
    if (m_pIntegOwner && m_pIntegOwner.use_count() == 1 && frame && !frame->IsClosing())
    {
        try
        {
            m_pIntegOwner->Cleanup();
        }
        catch (const EBaseException&)
        {
            // Cleanup reports each temporary it cannot remove; what else fails leaves only
            // temporaries behind, and the dialog's data must be let go of all the same.
        }
    }
    // Drops this object's share; a running save task may still hold another, in which case the
    // state lives on until the task's parameters are deleted. The plain pointer is cleared with
    // it, since it no longer guarantees a live object.
    m_pIntegOwner.reset();
    m_pIntegState = nullptr;
}

// An entry in m_oMergeData with a null model means that the conflict was settled, by accepting a
// side for instance. So for file 12, no entry gives resolved = false, an entry with a model gives
// false even if that model has no conflicts left, and an entry with a null model gives true.
// Conflict types other than the two tested here are never reported as resolved.
VDB::TConflictType CChangesetDlgResolveData::GetItemConflictType(const VRO::TChangeItem& item,
                                                                 bool& resolved) const
{
    resolved = false;
    if (!m_pIntegState)
        return VDB::ConflictNone;
    const VDB::TConflictType type = m_pIntegState->GetItemConflictType(item.m_nItemNo);
    if (type == VDB::ConflictTextMerge || type == VDB::ConflictBinaryChanged)
    {
        auto found = m_oMergeData.find(item.m_nFileID);
        resolved = found != m_oMergeData.end() && !found->second;
    }
    return type;
}

bool CChangesetDlgResolveData::EnableChecks() const
{
    return m_pIntegState && m_pIntegState->EnablePartialInteg(m_tChange.m_bIsMergeChange);
}

// m_bPrepared is false until DoInitialise has succeeded and again after a successful save, so the
// same integration cannot be run twice.
bool CChangesetDlgResolveData::CanSave() const
{
    return m_bPrepared && !m_bSaving && !IsTaskRunning() && m_pIntegState;
}

// Begins the first pending integration; unless this succeeds, m_bPrepared stays false, which
// blocks CanSave and lets VetoClose close without a question.
void CChangesetDlgResolveData::DoInitialise()
{
    CChangesetDlgWorkspaceData::DoInitialise();
    m_bPrepared = false;
    if (!m_pIntegState)
        return;
    VRM::IConnectionProxyBase* proxy = GetConnectionProxy();
    bool begun = false;
    bool failed = false;
    try
    {
        const bool ran = RunCancellableLookup(
            proxy, L"Preparing the changeset",
            [this, &begun] { begun = m_pIntegState->BeginFirstPending(VRO::IntegTypeNormal); });
        // A lookup that did not run to its end counts as failed too, which keeps the general
        // message below from appearing. That message is left for a lookup that ran but could not
        // begin the integration; an exception has already shown its own.
        failed = !ran;
    }
    catch (const EBaseException& error)
    {
        failed = true;
        if (proxy)
            proxy->DisplayErrorMsg(L"Failed to prepare the changeset for resolving (%s).",
                                   error.GetErrorMessage().wc_str());
    }
    m_bPrepared = begun && !failed;
    if (!m_bPrepared && !failed && proxy)
        proxy->DisplayErrorMsg(L"Failed to prepare the changeset for resolving.");
}

void CChangesetDlgResolveData::DoFinalise()
{
    // The original change's window goes with the changeset it showed.
    CloseOriginalChange();
}

CNodePtr CChangesetDlgResolveData::GetNode(bool&)
{
    if (!m_pFactory)
        return CNodePtr();
    CNodePtr node = m_pFactory->GetPendingChangesetNode(m_tChange, this, false);
    if (node.IsOk())
    {
        // Kept so that the destructor can find the node again and detach this object from it.
        m_nNodeID = node->GetID();
        node->Refresh(0, true, false);
    }
    return node;
}

// Filters the list down to items with conflicts; for any other child the empty pointer returned
// means that it is not shown.
CNodePtr CChangesetDlgResolveData::ValidateChildNode(CNodePtr& child) const
{
    CPendingChangesetItemNodePtr item(child);
    return item.IsOk() && item->HasConflicts() ? child : CNodePtr();
}

void CChangesetDlgResolveData::GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right)
{
    left = L"Accept Server File";
    right = L"Accept Local File";
}

VDB::TMIMERecord CChangesetDlgResolveData::GetMIMERecordFromType(const VCM::CString& type,
                                                                 VRW::CWorkspacePtr& workspace)
{
    if (!m_pIntegState)
        return CChangesetDlgWorkspaceData::GetMIMERecordFromType(type, workspace);
    return m_pIntegState->GetMIMERecordFromType(type, workspace);
}

// The record is set on the parameters only if the state does not load MIME records from the
// workspace itself.
void CChangesetDlgResolveData::PopulateMIMEType(VRW::CGenFileRevParams& params,
                                                const VDB::TMIMERecord& record)
{
    if (m_pIntegState && !m_pIntegState->LoadMIMERecFromWorkspace())
        params.SetMIMERec(record);
}

// Marks an item as settled by leaving a null model under its file ID, the form that
// GetItemConflictType and CollectUnresolved read as resolved. An entry with a live model has the
// model dropped; otherwise a null entry is made or kept.
void CChangesetDlgResolveData::ResolveItem(const VRO::TChangeItem& item)
{
    auto found = m_oMergeData.find(item.m_nFileID);
    if (found != m_oMergeData.end() && found->second)
    {
        // The merge window may be showing this very model, so it has to let go before the model is
        // destroyed below. Clearing m_nMergeFileID also stops a later save from asking the window
        // to save a file it no longer shows.
        if (m_pMergeWnd && m_nMergeFileID == item.m_nFileID)
        {
            m_pMergeWnd->Reset();
            m_nMergeFileID = 0;
        }
        found->second.reset();
    }
    else
    {
        // Indexing the map creates the entry if it is absent, and that entry is what marks the
        // item as resolved.
        m_oMergeData[item.m_nFileID].reset();
        // GetItemConflictType reports resolved only for text merge and binary conflicts. An item
        // of type 1 without a conflict is therefore turned into a text merge, so that together
        // with the null entry it shows as resolved.
        if (m_pIntegState && item.m_nType == 1 &&
            m_pIntegState->GetItemConflictType(item.m_nItemNo) == VDB::ConflictNone)
            m_pIntegState->SetItemConflictType(item.m_nItemNo, VDB::ConflictTextMerge);
    }
    if (m_pIntegState)
        m_pIntegState->SetItemResolvedSaved(item.m_nItemNo, true);
    if (!m_pDlg || !m_pDlg->GetTopPane() || !m_pDlg->GetTopPane()->GetRHS())
        return;
    CListView* list = m_pDlg->GetTopPane()->GetRHS();
    // Only the first selected row is redrawn and selected anew, which brings the lower part of the
    // window in line with the item's new state.
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0)
    {
        list->RefreshItem(row);
        m_pDlg->OnSingleItemSelected(list->GetItemNode(row), true);
    }
}

// Fills the list with the paths that still block a save, judging checked rows only: an unchecked
// item may keep its conflict. Without a dialog, list or state the result is empty.
void CChangesetDlgResolveData::CollectUnresolved(VCM::CArray<VCM::CFilePath>& unresolved)
{
    unresolved.RemoveAll();
    if (!m_pDlg || !m_pDlg->GetTopPane() || !m_pDlg->GetTopPane()->GetRHS() || !m_pIntegState)
        return;
    CListView* list = m_pDlg->GetTopPane()->GetRHS();
    for (long row = 0; row < list->GetItemCount(); ++row)
    {
        CPendingChangesetItemNodePtr node(list->GetItemNode(row));
        VRO::TChangeItem item;
        if (!node.IsOk() || !node->GetChangeItem(item) || !node->IsChecked())
            continue;
        const VDB::TConflictType type = m_pIntegState->GetItemConflictType(item.m_nItemNo);
        if (type == VDB::ConflictNone)
            continue;
        auto found = m_oMergeData.find(item.m_nFileID);
        const bool entry = found != m_oMergeData.end();
        // For a text merge on file 12, no entry means nobody has dealt with it, so it is
        // unresolved, as is a model that still has conflicts. A model without conflicts passes,
        // and so does a null model.
        if (type == VDB::ConflictTextMerge)
        {
            if (!entry || (found->second && found->second->HasConflict()))
                unresolved.Add(item.m_oPath);
        }
        else if (type == VDB::ConflictBinaryChanged)
        {
            // Unresolved until a side was accepted or a tool saved a result, shown or not.
            if (!entry || found->second)
                unresolved.Add(item.m_oPath);
        }
        else if (entry && found->second)
            unresolved.Add(item.m_oPath);
    }
}

void CChangesetDlgResolveData::ShowUnresolved(const VCM::CArray<VCM::CFilePath>& unresolved)
{
    VCM::CString text = L"The following files have unresolved conflicts:";
    for (int i = 0; i < unresolved.GetSize(); ++i)
        text = VCM::CString().Format(L"%s\n\t%s", text.wc_str(),
                                     unresolved[i].GeneratePath().wc_str());
    text = VCM::CString().Format(L"%s\n\nAll conflicts must be resolved for integration to "
                                 L"continue.",
                                 text.wc_str());
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

namespace
{

// Saves the merge shown; models without conflicts count as the user's result.
bool SaveShownMerges(IEmbeddedMerge* window, unsigned int shownFileID,
                     const std::map<unsigned int, std::unique_ptr<IMergeModel>>& models,
                     VRO::CIntegStateBase* integ, CListView* list)
{
    // A file ID of 0 means that no merge is shown, so there is nothing to write. If writing fails
    // the whole save must stop, or the integration would go on without the user's latest edits.
    if (window && shownFileID != 0 && !window->SaveFile())
        return false;
    if (!list || !integ)
        return true;
    for (long row = 0; row < list->GetItemCount(); ++row)
    {
        CPendingChangesetItemNodePtr node(list->GetItemNode(row));
        VRO::TChangeItem item;
        if (!node.IsOk() || !node->GetChangeItem(item))
            continue;
        // Null models are skipped here because ResolveItem already marked those items as saved
        // when the side was accepted.
        auto found = models.find(item.m_nFileID);
        if (found != models.end() && found->second &&
            integ->GetItemConflictType(item.m_nItemNo) == VDB::ConflictTextMerge &&
            !found->second->HasConflict())
            integ->SetItemResolvedSaved(item.m_nItemNo, true);
    }
    return true;
}

} // namespace

// Runs on the worker for a save, so it relies on its arguments alone and touches no window. A null
// items pointer integrates every item. Exceptions of the base type are caught and turned into
// false, so the completion part still learns of the failure.
bool CChangesetDlgResolveData::Integrate(VRO::CIntegStateBase* integ,
                                         VCM::TObjectRef<VRW::CWorkspace> workspace,
                                         const VCM::CString& description,
                                         VCM::CArray<unsigned int>* items,
                                         VRM::IConnectionProxyBase* proxy)
{
    if (!integ || !workspace.IsOk())
        return false;
    try
    {
        // Declared ahead of the progress bar and the sync, so the workspace stays attached until
        // both are gone.
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return false;
        VRM::CMultiProgressBarAuto progress(proxy);
        progress.Begin(L"Integrating pending changesets", 3);
        if (!description.IsEmpty())
            integ->SetDescription(description);
        // The state is finished exactly one way: Finalise after success, Cleanup after failure.
        const bool integrated = integ->ContinueIntegration(items);
        if (integrated)
            integ->Finalise();
        else
            integ->Cleanup();
        // Whether a sync follows is decided by the state and not by the result above, so it can
        // also come after a failed integration. Its own outcome does not change what is returned.
        if (integ->PerformSync())
        {
            VRO::CSyncState sync(attached, nullptr);
            sync.AddRootFolders();
            if (sync.SyncToLatest(false))
                sync.Finalise();
            else
                sync.Cleanup();
        }
        // A failed integration is no save: the changeset stays pending and the window open.
        return integrated;
    }
    catch (const EBaseException& error)
    {
        if (proxy)
            proxy->DisplayErrorMsg(L"Failed to save changeset. Unhandled exception (%s).",
                                   error.GetErrorMessage().wc_str());
        return false;
    }
}

// Checks and collects everything on the GUI side, then hands the integration to a worker. True
// means only that the worker started; the real outcome arrives in OnSaveWorkerComplete. The order
// matters: conflicts are checked first, so no merged file is written for a save that is going to
// be refused.
bool CChangesetDlgResolveData::Save(const VCM::CString& description)
{
    if (m_bSaving || IsTaskRunning() || !m_pIntegOwner)
        return false;
    auto params = std::make_unique<TSaveParams>();
    params->m_strDescription = description;
    CollectUnresolved(params->m_aUnresolved);
    if (params->m_aUnresolved.GetSize() > 0)
    {
        ShowUnresolved(params->m_aUnresolved);
        return false;
    }
    CListView* list = m_pDlg && m_pDlg->GetTopPane() ? m_pDlg->GetTopPane()->GetRHS() : nullptr;
    try
    {
        if (!SaveShownMerges(m_pMergeWnd, m_nMergeFileID, m_oMergeData, m_pIntegState, list))
        {
            if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
                proxy->DisplayErrorMsg(L"Failed to save the merged file.");
            return false;
        }
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to save changeset. Unhandled exception (%s).",
                                   error.GetErrorMessage().wc_str());
        return false;
    }
    // The checked items are copied now, as the worker must not read the list control. With checks
    // disabled the array stays empty and Integrate receives null, meaning all items, rather than
    // an empty selection.
    params->m_bChecks = m_pDlg && m_pDlg->GetTopPane() && m_pDlg->GetTopPane()->AreChecksEnabled();
    if (params->m_bChecks)
        m_pDlg->GetTopPane()->GetSelectedChangeItems(params->m_aItems, true);
    // This second share keeps the state alive if the window closes during the task, and it raises
    // the use count so that the destructor leaves the cleanup to Integrate.
    params->m_pIntegState = m_pIntegOwner;
    params->m_tWorkspace =
        m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    params->m_pProxy = GetConnectionProxy();
    params->m_pDlg = m_pDlg;
    // Copied because VetoClose clears m_bSaveToClose as soon as Save returns, long before the task
    // may be done.
    params->m_bClosing = m_bSaveToClose;
    // A refused switch ends the save before any flag is set, so there is nothing to undo and the
    // parameters are freed with their unique pointer.
    if (params->m_tWorkspace.IsOk() && !params->m_oView.Switch(*params->m_tWorkspace.GetObject()))
    {
        wxGetApp().DisplayMessage(L"Another task is still running on this workspace.",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    // Set before the worker starts, so that a second Save is refused and VetoClose keeps the
    // window open until the completion part has run.
    m_bSaving = true;
    TaskStarted();
    // Ownership of the parameters passes to the task here; params is null from now on.
    auto* task = new CResolveSaveTask(params.release());
    auto* worker = new CWindowTaskWorker(
        m_pDlg, task, static_cast<CWindowTaskWorker::TPart>(&CResolveSaveTask::Work),
        static_cast<CWindowTaskWorker::TPart>(&CResolveSaveTask::Completed), nullptr,
        CWindowTaskWorker::TARGET_OWNED);
    return !worker->Failed();
}

void CChangesetDlgResolveData::OnSaveWorker(void* params)
{
    auto* save = static_cast<TSaveParams*>(params);
    save->m_bSaved =
        Integrate(save->m_pIntegState.get(), save->m_tWorkspace, save->m_strDescription,
                  save->m_bChecks ? &save->m_aItems : nullptr, save->m_pProxy);
}

// Takes the parameters back into a unique pointer, so each return below frees them. After a failed
// save m_bPrepared is left alone and the window stays open.
void CChangesetDlgResolveData::OnSaveWorkerComplete(void* params)
{
    std::unique_ptr<TSaveParams> save(static_cast<TSaveParams*>(params));
    m_bSaving = false;
    if (!save->m_bSaved)
    {
        if (save->m_aUnresolved.GetSize() > 0)
            ShowUnresolved(save->m_aUnresolved);
        return;
    }
    // The state's work is done; a close must not clean it up again.
    m_bPrepared = false;
    // Saved on the way out: the window closes, and what a Save goes on with (the functor that
    // opens the next changeset, the refreshes) is not run on this road.
    if (save->m_bClosing)
    {
        if (m_pDlg)
            m_pDlg->PerspectiveClose();
        return;
    }
    // The functor and the refreshes run while the dialog is still there; closing it comes last.
    if (CChangesetDlgFunctor* functor = GetSaveFunctor())
        functor->Implement();
    if (m_pFactory)
    {
        m_pFactory->Refresh(true);
        if (CReposNodeFactory* repos = m_pFactory->GetReposFactory())
        {
            CNodePtr paths = repos->GetKeptNode(NODE_MERGE_PATHS);
            if (paths.IsOk())
                paths->Refresh(-1, true, true);
            repos->RefreshTasks();
            // The changesets changed: those of the stream merged into when there is one (its
            // node's whole subtree, its changeset lists among them), else every stream's.
            const unsigned int destination = GetDstStreamID();
            CNode* stream = nullptr;
            if (destination != 0)
            {
                // Only a non-zero destination narrows the refresh to one stream. If, say,
                // destination is 7 and no node is found for it, stream stays null and nothing is
                // refreshed, since the branch for all streams belongs to destination 0.
                repos->GetStreamNode(destination);
                if (CStreamNodeFactory* factory = repos->FindStreamFactory(destination))
                {
                    stream = factory->FindKeptNode(NODE_STREAM);
                    if (stream)
                        factory->RefreshChangesets();
                }
                if (stream)
                    stream->Refresh(-1, true, true);
            }
            else if (CNodePtr streams = repos->GetKeptNode(NODE_STREAMS); streams.IsOk())
                streams->Refresh(-1, true, true);
        }
    }
    // Nothing of this object is used after this call, which may end the window.
    if (m_pDlg)
        m_pDlg->PerspectiveClose();
}

// Returns true to keep the window open. A running save always holds it, and a changeset that was
// never prepared or is already saved closes without a question. Otherwise Cancel stays, No closes
// without saving, and Yes stays for now because the task closes the window later.
bool CChangesetDlgResolveData::VetoClose()
{
    if (IsTaskRunning() || m_bSaving)
        return true;
    if (!m_bPrepared)
        return false;
    const bool merge = m_pIntegState && m_pIntegState->IsMerge();
    wxWindow* parent = m_pDlg;
    const int answer = wxGetApp().DisplayMessage(
        merge ? L"Do you want to submit these changes?" : L"Do you want to save these changes?",
        wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, parent,
        merge ? L"Submit Changes" : L"Save Changes", VCM::CString());
    if (answer == wxID_CANCEL)
        return true;
    if (answer == wxID_NO)
        return false;
    if (answer != wxID_YES)
        return false;
    // Yes: the save as a task, which closes the window when it is done (and only then).
    VCM::CString description;
    // Without a description nothing is started, and the window stays open so that the user can
    // type one.
    if (!m_pDlg || !m_pDlg->GetDescription(description))
    {
        wxGetApp().DisplayMessage(L"You must provide a description", wxOK | wxICON_EXCLAMATION,
                                  nullptr, VCM::CString(), VCM::CString());
        return true;
    }
    // The flag is up only during this call, just long enough for Save to copy it into the
    // parameters. Save's result is not needed: if it refuses, over unresolved conflicts for
    // instance, the window stays open as well.
    m_bSaveToClose = true;
    Save(description);
    m_bSaveToClose = false;
    return true;
}

// The base class gets the event first; the merge window sees it only when it is the bottom window
// in question, so a hidden merge does not react to commands meant for another view.
bool CChangesetDlgResolveData::ProcessEvent(wxWindow* bottom, wxEvent& event)
{
    if (CChangesetDlgData::ProcessEvent(bottom, event))
        return true;
    if (m_pMergeWnd && bottom && bottom == m_pMergeWnd->GetWindow())
        return m_pMergeWnd->HandleMergeEvent(event);
    return false;
}

bool CChangesetDlgResolveData::GetBottomAccEntries(wxWindow* bottom,
                                                   VCM::CArray<wxAcceleratorEntry>& entries)
{
    if (CChangesetDlgData::GetBottomAccEntries(bottom, entries))
        return true;
    if (m_pMergeWnd && bottom && bottom == m_pMergeWnd->GetWindow())
    {
        m_pMergeWnd->GetAcceleratorEntries(entries);
        return true;
    }
    return false;
}

// A merge gets a Submit button in place of the usual Save button. Both use ID_SAVE, so the command
// behind them is the same and only the picture and the texts differ.
void CChangesetDlgResolveData::AddSaveTBButton(wxToolBar* bar)
{
    if (!bar || !m_pIntegState || !m_pIntegState->IsMerge())
    {
        CChangesetDlgData::AddSaveTBButton(bar);
        return;
    }
    const bool small = ToolbarSmall();
    wxBitmap bitmap;
    wxBitmap disabled;
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const auto strip = static_cast<ETBImageId>(27);
        bitmap = small ? frame->GetToolbarBitmap(strip) : frame->GetBigToolbarBitmap(strip);
        disabled = small ? frame->GetToolbarDisabledBitmap(strip)
                         : frame->GetBigToolbarDisabledBitmap(strip);
    }
    // With no frame or no usable picture, an empty bitmap of the toolbar's size, 16 pixels a side
    // when small and 24 otherwise, stands in so that the tool is still added.
    if (!bitmap.IsOk())
    {
        const int side = small ? 16 : 24;
        bitmap = wxBitmap(side, side);
        disabled = bitmap;
    }
    bar->AddTool(CChangesetDlg::ID_SAVE, wxEmptyString, bitmap, disabled, wxITEM_NORMAL,
                 L"Submit (Ctrl+S)", L"Submit the merged changes");
    AddToolLabel(bar, CChangesetDlg::ID_SAVE, L"Submit");
}

void CChangesetDlgResolveData::ItemSelected()
{
    // An open original-change window follows the selection.
    if (m_pDlg && OriginalChangeWindow())
        m_pDlg->ViewOriginalChange();
}

void CChangesetDlgResolveData::OnViewOriginalChange()
{
    // The command shows the window, or closes the one open.
    if (OriginalChangeWindow())
    {
        CloseOriginalChange();
        return;
    }
    if (m_pDlg)
        m_pDlg->ViewOriginalChange();
}

} // namespace TARNIX::VWX
