// The long operations of a workspace started from its top-level node: the update (with its
// preview), the switch to another stream and the fix, each a background task over a clone of
// the connection; the submit of the default changeset (with the automatic consistency check
// first), the consistency wizard and the task entry; and the factory's integration of pending
// changesets with the notice of conflicts.

#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXSubmitCheck.h"
#include "vwx/app/VWXWorkerServerWait.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXUpdatePreviewDlg.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceTask.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{
void Warning(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// Turns a node ID kept over a background task back into the node. The result is null when the ID
// finds nothing or a node of another class, so the completion parts test it before touching the
// tree. A plain node pointer kept over the task could outlive its node.
CMappingFolderNode* FolderNode(unsigned int id)
{
    return dynamic_cast<CMappingFolderNode*>(CNode::FindNode(id));
}

// While an update or an integration runs, its messages are written into the log pane without
// bringing it up; it comes up at the end when something was written meanwhile.
class CLogWindowHold
{
public:
    CLogWindowHold()
    {
        // Without a CFrame nothing is switched off and m_bHeld stays false, so Release has nothing
        // to undo.
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        {
            frame->SetDisplayLogWindow(false);
            m_bHeld = true;
        }
    }
    ~CLogWindowHold() { Release(); }
    CLogWindowHold(const CLogWindowHold&) = delete;
    CLogWindowHold& operator=(const CLogWindowHold&) = delete;
    // On the GUI thread; once.
    void Release()
    {
        if (!m_bHeld)
            return;
        // The destructor calls Release again. Clearing the flag makes that second call do nothing,
        // so after the completion part has released the hold the object can be destroyed without
        // touching the frame.
        m_bHeld = false;
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->SetDisplayLogWindow(true);
    }

private:
    bool m_bHeld = false;
};

// The server waits of a work part end with the progress dialog's Cancel: on the worker's
// thread by asking the dialog, on the GUI thread by pumping under it.
class CWorkServerWait
{
public:
    CWorkServerWait()
    {
        // The kind of wait follows the thread that constructs the object, so it has to be created
        // inside the work part and not by the code that starts the task. That lets UpdateWork
        // serve both the background and the synchronous update.
        if (wxIsMainThread())
            m_pGui = std::make_unique<CProgressServerWait>();
        else
            m_pWorker = std::make_unique<CWorkerServerWait>();
    }
    bool WasCancelled() const
    {
        // The constructor sets exactly one of the two pointers, so a null m_pGui means that
        // m_pWorker is there.
        return m_pGui ? m_pGui->WasCancelled() : m_pWorker->WasCancelled();
    }

private:
    std::unique_ptr<CProgressServerWait> m_pGui;
    std::unique_ptr<CWorkerServerWait> m_pWorker;
};

// Whether a workspace older than the servers that keep local changes over a switch has any.
bool HasLocalChanges(VRW::CWorkspace& workspace)
{
    // A change without items does not count: item counts of 0, 0 and 3 give true at the third
    // change, while 0 and 0, or a list that could not be had, give false.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = workspace.GetLocalChanges();
    if (changes.IsOk())
        for (bool more = changes->GetFirst(); more; more = changes->GetNext())
            if (VRO::TChange* change = changes->GetChange())
                if (change->m_nItemCount > 0)
                    return true;
    return false;
}

// Only the first mapped path is named, even when the workspace maps several; without a mapping the
// path stays empty. PrepareUpdate and UpdateWork both use this text, so the outer and the inner
// progress show the same words.
VCM::CString UpdatingText(VRW::CWorkspace& workspace)
{
    VCM::CFilePath first;
    if (workspace.GetMappedPathsDests().GetCount() > 0)
        first = workspace.GetMappedPathsDests()[0];
    return VCM::CString().Format(L"Updating '%s'",
                                 VCM::GetShortFilePath(first, 40).GeneratePath().wc_str());
}

// The workspace talks to the server through a clone of its connection for a background task,
// and gets its own view back afterwards.
struct TClonedView
{
    VRO::CReposViewProxy* m_pPrevious = nullptr; // the workspace's view before; may be null
    // The view set by Switch comes from this clone, so the clone is kept here until Restore has
    // taken the view away from the workspace again.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_tClone;

    void Switch(VRW::CWorkspace& workspace, bool clone)
    {
        // Noted before the early return, so m_pPrevious is filled even when no clone is wanted. If
        // there is no view or connection, or the clone does not give the repository with the same
        // ID, the workspace stays on its own view and the work goes over the existing connection.
        // Each Switch with a clone needs a Restore, also when the task is refused.
        m_pPrevious = workspace.GetReposViewProxy();
        VRM::IConnectionProxyBase* connection = workspace.GetConnection();
        if (!clone || !m_pPrevious || !connection)
            return;
        m_tClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(connection->Clone());
        VRO::CReposViewProxy* view = nullptr;
        if (m_tClone.IsOk() && m_tClone->GetReposByID(m_pPrevious->GetID(), view) && view)
            workspace.SetReposViewProxy(view);
    }
    // Only a view that was set is put back.
    void Restore(VRW::CWorkspace* workspace)
    {
        // The previous view goes back before the clone goes offline; the other way round the
        // workspace would for a moment point at a view of a closed connection. A null workspace
        // still gets its clone closed.
        if (workspace && m_pPrevious)
            workspace->SetReposViewProxy(m_pPrevious);
        if (m_tClone.IsOk())
            m_tClone->GoOffline();
    }
};

// One update, from the command until its completion part.
struct TUpdateWorkspaceParams
{
    CPerspectivePtr m_oPerspective;
    unsigned int m_nNodeID = 0; // the top-level node, found again at the end
    CWorkspaceNodeFactory* m_pFactory = nullptr;
    // Keeps hold of the workspace independently of the tree, so that the completion can put its
    // view back even if the node has gone.
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace;
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_pProgress;
    std::unique_ptr<CLogWindowHold> m_pLogHold; // from the preparation to the completion
    VRO::TIntegType m_eIntegType = VRO::IntegTypeNormal;
    // 0 means that there is no task to link.
    unsigned int m_nTaskID = 0;
    TClonedView m_oView;
    bool m_bConflicts = false;
    bool m_bRefresh = false;
    bool m_bNewWorkspace = false;
    // Suppresses the conflict dialog, the opening of a new workspace's perspective and the final
    // refresh of the node; the database reload after a change still takes place.
    bool m_bQuiet = false;
    // True only for a complete update. With conflicts it is false while m_bChanged is true, which
    // is why the two flags are kept apart.
    bool m_bUpdated = false;
    bool m_bChanged = false; // the update reached the database (also with conflicts)
    // May be empty. It is called as the last step of the completion with m_bUpdated, and not at
    // all when the task could not be started.
    CMappingFolderNode::TUpdateDone m_fDone;
};

// Does the update and leaves the outcome in params for UpdateCompleted. It may be on a worker
// thread, so it opens no dialog of its own and leaves the tree alone. If the workspace has no
// view, or none can be had online, both result flags stay false and the completion only tidies up
// and calls m_fDone with false.
void UpdateWork(TUpdateWorkspaceParams& params)
{
    VRW::CWorkspace* workspace = params.m_tWorkspace.GetObject();
    VRO::CReposViewProxy* repos = workspace ? workspace->GetReposViewProxy() : nullptr;
    if (!repos)
        return;
    CWorkServerWait wait;
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return;
        VRM::CMultiProgressBarAuto steps(workspace->GetConnection());
        steps.Begin(UpdatingText(*workspace).wc_str(), 5);
        params.m_bUpdated = view->UpdateToLatest(params.m_tWorkspace, params.m_eIntegType,
                                                 params.m_bConflicts, true);
        // If UpdateToLatest returns false but sets m_bConflicts, this gives m_bUpdated false and
        // m_bChanged true: the completion then reloads the factory, but links no task and opens no
        // perspective.
        params.m_bChanged = params.m_bUpdated || params.m_bConflicts;
    }
    catch (const VRM::EProgressCancel&)
    {
        // Ended by the user before the update began: nothing reached the database.
        params.m_bUpdated = false;
    }
    catch (const EBaseException& error)
    {
        // Written to the log because wxLog can be called from a worker thread, whereas a message
        // box belongs on the GUI thread.
        wxLogError(L"Update ended: %s", error.GetErrorMessage().wc_str());
        params.m_bUpdated = false;
        // What the update reached before it broke is shown.
        params.m_bChanged = true;
    }
}

// Links the task chosen for a new workspace once its first update succeeded.
void AssociateTask(TUpdateWorkspaceParams& params, CWorkspaceNodeFactory& factory)
{
    VRW::CWorkspace* workspace = params.m_tWorkspace.GetObject();
    if (!workspace)
        return;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        // 0 is success. A failure is only reported: the update before it stands, and the early
        // return skips the refresh of the streams below, as no link was made.
        if (workspace->AssociateTask(params.m_nTaskID) != 0)
        {
            wxLogWarning(L"The task %u could not be associated with the workspace.",
                         params.m_nTaskID);
            return;
        }
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* connection = factory.GetConnection())
            connection->DisplayErrorMsg(L"The task could not be associated with the workspace: %s",
                                        error.GetErrorMessage().wc_str());
        return;
    }
    if (!params.m_bRefresh)
        return;
    if (CReposNodeFactory* repos = factory.GetReposFactory())
    {
        CNodePtr streams = repos->GetKeptNode(NODE_STREAMS);
        if (streams.IsOk())
            streams->Refresh(-1, true, true);
    }
}

// Runs on the GUI thread once UpdateWork has ended. The node is looked up anew and may be gone by
// now, so every step that uses it or its factory is guarded, while the progress, the view, the log
// pane and the callback are dealt with in any case. The progress is closed first so that it does
// not stand over the conflict dialog.
void UpdateCompleted(TUpdateWorkspaceParams& params)
{
    params.m_pProgress.reset();
    CMappingFolderNode* node = FolderNode(params.m_nNodeID);
    CWorkspaceNodeFactory* factory = node ? node->GetFactory() : nullptr;
    if (params.m_bConflicts && !params.m_bQuiet && factory)
    {
        // UpdateWork has already carried this flag over into m_bChanged, so clearing it does not
        // lose the reload below.
        params.m_bConflicts = false;
        factory->LaunchConflictDlg(params.m_oPerspective);
    }
    // With m_bRefresh false, an update stopped by conflicts (m_bUpdated false, m_bChanged true)
    // still reloads the factory, whereas a complete one skips the reload and only resets the
    // synchronised changeset reference.
    if (factory && params.m_bChanged)
    {
        // The database changed, also when conflicts or a failure stopped the update.
        if (params.m_bRefresh || !params.m_bUpdated)
            factory->Refresh(true);
        factory->ResetSynchronisedChangesetRef();
    }
    if (params.m_bUpdated && factory)
    {
        if (params.m_bNewWorkspace && !params.m_bQuiet)
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->CreateWorkspacePerspective(CMappingFolderNodePtr(node));
        if (params.m_nTaskID != 0)
            AssociateTask(params, *factory);
    }
    // Outside the success test and through the workspace reference, because a failed update or a
    // vanished node must not leave the workspace on the clone. It comes before the node's refresh,
    // so that the refresh finds the workspace on its own view.
    params.m_oView.Restore(params.m_tWorkspace.GetObject());
    if (params.m_bUpdated && node && !params.m_bQuiet)
    {
        node->UpdateTreeText();
        if (params.m_bRefresh)
        {
            node->Refresh(-1, true, true);
            node->SetDirty(true);
            if (params.m_oPerspective.GetPerspective())
                params.m_oPerspective->RefreshRepos();
        }
    }
    // Released explicitly rather than left to the destructor: the parameters are shared, so when
    // and on which thread they are destroyed depends on who drops the last reference, and the pane
    // may only be touched on the GUI thread.
    if (params.m_pLogHold)
        params.m_pLogHold->Release();
    if (params.m_fDone)
        params.m_fDone(params.m_bUpdated);
}

// Gathers what both parts of an update need, opens the progress and switches the view. Null means
// that the factory, its connection or its workspace is lacking, and then nothing has been begun. A
// caller that gets parameters for a background update but cannot start it has to call Restore on
// the view.
std::unique_ptr<TUpdateWorkspaceParams> PrepareUpdate(CMappingFolderNode& node, CPerspectivePtr psp,
                                                      bool refresh, bool newWorkspace,
                                                      unsigned int taskID, bool sameThread,
                                                      bool quiet)
{
    CWorkspaceNodeFactory* factory = node.GetFactory();
    if (!factory || !factory->GetConnection() || !factory->GetWorkspace().IsOk())
        return nullptr;
    auto params = std::make_unique<TUpdateWorkspaceParams>();
    params->m_eIntegType =
        VRO::COptionsConfig().GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal;
    params->m_oPerspective = psp;
    params->m_nNodeID = node.GetID();
    params->m_pFactory = factory;
    params->m_tWorkspace = factory->GetWorkspace();
    params->m_nTaskID = taskID;
    params->m_bRefresh = refresh;
    params->m_bNewWorkspace = newWorkspace;
    params->m_bQuiet = quiet;
    VRW::CWorkspace& workspace = *params->m_tWorkspace.GetObject();
    params->m_pProgress = std::make_unique<VRM::CMultiProgressBarAuto>(factory->GetConnection());
    params->m_pProgress->Begin(UpdatingText(workspace).wc_str(), 5);
    // Off the GUI thread there is no hold; m_pLogHold stays null and UpdateCompleted passes over
    // it.
    if (wxIsMainThread())
        params->m_pLogHold = std::make_unique<CLogWindowHold>();
    // A synchronous update stays on the workspace's own connection, which is why
    // DoSynchronousUpdate can give up before the work without restoring a view.
    params->m_oView.Switch(workspace, !sameThread);
    return params;
}
} // namespace

// ---- update ----

bool CMappingFolderNode::DoAsyncUpdate(CPerspectivePtr psp, bool refresh, bool newWorkspace,
                                       unsigned int taskID, bool quiet, TUpdateDone done,
                                       bool preview)
{
    CWorkspaceNodeFactory* factory = GetFactory();
    if (!factory || !factory->GetWorkspace().IsOk())
        return false;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    if (CWorkspaceNodeFactory::IsLongTaskRunning(workspace.GetObject()))
    {
        Warning(L"Another task is still running on this workspace.");
        return false;
    }
    // The preview is shown before PrepareUpdate, so declining it leaves no open progress, held log
    // pane or switched view behind. A new workspace goes without it.
    if (!newWorkspace && preview)
    {
        wxWindow* parent = psp.GetPerspective() ? psp->GetWxWnd() : wxGetApp().GetVisibleFrame();
        CUpdatePreviewDlg dialog(parent, factory);
        if (!dialog.RunDialog())
            return false;
    }
    // std::function needs copyable captures, so the unique pointer is turned into a shared one.
    // Work and completion then use the same object, which lives until both have let go of it.
    std::shared_ptr<TUpdateWorkspaceParams> params =
        PrepareUpdate(*this, psp, refresh, newWorkspace, taskID, false, quiet);
    if (!params)
        return false;
    params->m_fDone = std::move(done);
    if (!CWorkspaceTask::Start(
            workspace, [params] { UpdateWork(*params); }, [params] { UpdateCompleted(*params); }))
    {
        // Start ran neither part, so UpdateCompleted will not put the view back and it has to be
        // done here. The progress and the log hold end with the parameters.
        params->m_oView.Restore(workspace.GetObject());
        return false;
    }
    // True says that the task was started, not that the update succeeded; that is what done
    // reports later.
    return true;
}

// Returns only after the completion part has run. With taskHeld the caller has already marked the
// workspace as busy, so the mark is neither taken nor dropped here. True means that the update was
// tried: one that was cancelled or met conflicts returns true as well, and no callback is set to
// tell the difference.
bool CMappingFolderNode::DoSynchronousUpdate(CPerspectivePtr psp, bool refresh, bool newWorkspace,
                                             unsigned int taskID, bool quiet, bool taskHeld)
{
    std::shared_ptr<TUpdateWorkspaceParams> params =
        PrepareUpdate(*this, psp, refresh, newWorkspace, taskID, true, quiet);
    if (!params)
        return false;
    if (!taskHeld && !CWorkspaceNodeFactory::BeginLongTask(params->m_tWorkspace.GetObject()))
    {
        // Only the progress needs closing at this point, since no view was cloned for this kind of
        // update.
        params->m_pProgress.reset();
        return false;
    }
    UpdateWork(*params);
    if (wxIsMainThread())
    {
        if (!taskHeld)
            CWorkspaceNodeFactory::EndLongTask(params->m_tWorkspace.GetObject());
        UpdateCompleted(*params);
        return true;
    }
    // Off the GUI thread the completion (its dialogs, the tree) runs on the GUI thread.
    auto finished = std::make_shared<wxSemaphore>(0, 1);
    wxTheApp->CallAfter(
        [params, finished, taskHeld]
        {
            if (!taskHeld)
                CWorkspaceNodeFactory::EndLongTask(params->m_tWorkspace.GetObject());
            UpdateCompleted(*params);
            finished->Post();
        });
    // The semaphore starts at 0 with a maximum of 1. If the GUI thread posts first, the count is 1
    // and this returns at once; otherwise it blocks until the post. The GUI thread must be free to
    // handle its events meanwhile: if it were itself blocked on this thread, the queued completion
    // would never run.
    finished->Wait();
    return true;
}

bool CWorkspaceNodeFactory::UpdateWorkspace(CPerspectivePtr psp)
{
    CMappingFolderNodePtr root = GetMappingNode();
    return root.IsOk() && root->DoAsyncUpdate(psp, true, false, 0, false);
}

// For a caller that already holds the long-task mark, as the last argument says. No refresh is
// asked for, so the factory is reloaded only when the update stopped after changing something. No
// perspective is given either, so conflicts open in a floating frame.
bool CWorkspaceNodeFactory::UpdateWorkspaceHere(CNodePtr node)
{
    CMappingFolderNodePtr root(node);
    return root.IsOk() &&
           root->DoSynchronousUpdate(CPerspectivePtr(), false, false, 0, false, true);
}

// ---- switch ----

void CMappingFolderNode::DoRebase(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!m_bTopLevel || !factory || !workspace)
        return;
    try
    {
        // This attachment ends with the block, before the property sheet opens; the background
        // work makes one of its own.
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        if (!workspace->IsSimpleWorkspace())
        {
            Warning(L"You can't switch a multipath workspace to another stream");
            return;
        }
        VRM::IConnectionProxyBase* connection = workspace->GetConnection();
        // No connection is treated like an old server. From 2010.1.4 on the version test settles
        // the matter and the local changes are not even read; below it, one change with at least
        // one item refuses the switch.
        if (!(connection && connection->IsServerVersionAtLeast(2010, 1, 4, true)) &&
            HasLocalChanges(*workspace))
        {
            Warning(L"You can't switch a workspace with current changes");
            return;
        }
    }
    catch (const EBaseException& error)
    {
        Warning(error.GetErrorMessage());
        return;
    }
    if (CWorkspaceNodeFactory::IsLongTaskRunning(workspace))
    {
        Warning(L"Another task is still running on this workspace.");
        return;
    }
    if (!Services().Get<CWorkspaceOpeners>().m_fPropSheet)
        return;
    unsigned int stream = 0;
    // The sheet serves as the stream picker and hands the choice back through its last argument.
    // Any result but OK ends the command with nothing changed.
    if (Services().Get<CWorkspaceOpeners>().m_fPropSheet(
            wxGetApp().GetVisibleFrame(), factory->GetReposFactory(), factory->GetWorkspace(), true,
            stream) != wxID_OK)
        return;
    // The last point at which the switch can be dropped: if the tabs of the workspace's
    // perspective do not all close, the database has not been touched yet. The completion of
    // DoAsyncRebase fills the emptied perspective again.
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        if (!frame->CloseWorkspacePspTabs(CMappingFolderNodePtr(this)))
            return;
    DoAsyncRebase(psp, stream, true, false);
}

bool CMappingFolderNode::DoAsyncRebase(CPerspectivePtr psp, unsigned int streamID, bool syncFiles,
                                       bool ignoreLocalChanges)
{
    CWorkspaceNodeFactory* factory = GetFactory();
    if (!factory || !factory->GetWorkspace().IsOk())
        return false;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    if (CWorkspaceNodeFactory::IsLongTaskRunning(workspace.GetObject()))
    {
        Warning(L"Another task is still running on this workspace.");
        return false;
    }
    struct TRebase
    {
        TClonedView m_oView;
        // Counts as failed until the rebuild says otherwise (an exception leaves it so).
        bool m_bFailed = true;
    };
    auto rebase = std::make_shared<TRebase>();
    // Done before the task starts, so the work finds the clone in place from its first call. Both
    // the completion and the refusal at the end restore the view.
    rebase->m_oView.Switch(*workspace.GetObject(), true);
    const unsigned int nodeID = GetID();
    auto work = [rebase, workspace, streamID, syncFiles, ignoreLocalChanges]
    {
        CWorkServerWait wait;
        try
        {
            // The flag is assigned only after RebaseToStream has returned, where 0 is success. A
            // failed attachment, a cancel or an exception therefore leaves it true, and the
            // completion shows its warning in all these cases.
            VRW::CWorkspacePtr attached(workspace);
            if (attached.IsOk())
                rebase->m_bFailed = workspace.GetObject()->RebaseToStream(streamID, syncFiles,
                                                                          ignoreLocalChanges) != 0;
        }
        catch (const VRM::EProgressCancel&)
        {
            // The switch is left where the user ended it; it rolls back what it began.
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Rebase ended: %s", error.GetErrorMessage().wc_str());
        }
    };
    auto done = [rebase, workspace, nodeID, psp]() mutable
    {
        if (rebase->m_bFailed)
            Warning(L"Failed to switch workspace to another stream");
        // Needed after a failed switch too, and before the node is refreshed, so that the tree is
        // read with the workspace back on its own view.
        rebase->m_oView.Restore(workspace.GetObject());
        if (CMappingFolderNode* node = FolderNode(nodeID))
        {
            node->UpdateTreeText();
            node->Refresh(-1, true, true);
            node->SetDirty(true);
            // The switch closed the tabs of the workspace's perspective: it shows the
            // workspace's own list again, not an empty pane.
            if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
                if (auto* own = dynamic_cast<CNotebookPsp*>(
                        frame->FindWorkspacePerspective(CMappingFolderNodePtr(node))))
                    if (own->GetNotebook() && own->GetNotebook()->GetPageCount() == 0)
                        own->SelectNode(CNodePtr(node));
        }
        if (psp.GetPerspective())
            psp->RefreshRepos();
    };
    if (!CWorkspaceTask::Start(workspace, work, done))
    {
        rebase->m_oView.Restore(workspace.GetObject());
        return false;
    }
    return true;
}

// ---- fix ----

void CMappingFolderNode::DoFix(CPerspectivePtr psp)
{
    if (wxGetApp().DisplayMessage(L"Are you sure you want to recreate your workspace database?",
                                  wxYES_NO | wxICON_EXCLAMATION, nullptr, L"Fix Workspace",
                                  L"FixWorkspacePrompt") != wxID_YES)
        return;
    CWorkspaceNodeFactory* factory = GetFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return;
    // Turns true only when the server is older than 2010.1.4 (or there is no connection), local
    // changes exist and the user accepted the notice about the consistency check. In every other
    // case that reaches the work it is false.
    bool ignoreLocal = false;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        if (!workspace->IsSimpleWorkspace())
        {
            Warning(L"You can't fix a multipath workspace");
            return;
        }
        VRM::IConnectionProxyBase* connection = workspace->GetConnection();
        if (!(connection && connection->IsServerVersionAtLeast(2010, 1, 4, true)) &&
            HasLocalChanges(*workspace))
        {
            if (wxGetApp().DisplayMessage(
                    L"You will need to run 'Check Consistency' after fixing your workspace to "
                    L"apply or revert your changes. You will need to manually remove any file "
                    L"locks from the server.",
                    wxOK | wxCANCEL | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                    L"FixWorkspaceCheckConsistency") != wxID_OK)
                return;
            ignoreLocal = true;
        }
    }
    catch (const EBaseException& error)
    {
        Warning(error.GetErrorMessage());
        return;
    }
    VCM::TObjectRef<VRW::CWorkspace> held = factory->GetWorkspace();
    // Shared by work and completion, and true from the start, so that a cancel, an exception or a
    // failed attachment counts as a failed fix without being set anywhere.
    auto failed = std::make_shared<bool>(true);
    // The fix is a switch to the stream the workspace is on already, so its ID is read here,
    // before the rebuild begins. Unlike DoRebase, the work passes false for the syncing of files.
    const unsigned int stream = workspace->GetStreamID();
    const unsigned int nodeID = GetID();
    auto work = [held, stream, ignoreLocal, failed]
    {
        CWorkServerWait wait;
        try
        {
            VRW::CWorkspacePtr attached(held);
            if (attached.IsOk())
                *failed = held.GetObject()->RebaseToStream(stream, false, ignoreLocal) != 0;
        }
        catch (const VRM::EProgressCancel&)
        {
            // The user stopped it: the workspace counts as not fixed and the warning below says so.
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Rebase ended: %s", error.GetErrorMessage().wc_str());
        }
    };
    auto done = [failed, nodeID, psp]() mutable
    {
        if (*failed)
            Warning(L"Failed to fix workspace");
        // The update runs after a failed rebuild too.
        if (CMappingFolderNode* node = FolderNode(nodeID))
        {
            node->UpdateTreeText();
            node->DoAsyncUpdate(psp, true, false, 0, false);
            node->Refresh(-1, true, true);
        }
        if (psp.GetPerspective())
            psp->RefreshRepos();
    };
    // A task already running on the workspace is noticed here, after the prompts. No view was
    // cloned for the fix, so a refusal leaves nothing to undo.
    if (!CWorkspaceTask::Start(held, work, done))
        Warning(L"Another task is still running on this workspace.");
}

// ---- submit, consistency check, task ----

void CMappingFolderNode::DoSubmit(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetFactory();
    if (!factory || !factory->GetWorkspace().IsOk())
        return;
    CNodePtr mine = factory->GetSingleNode(NODE_MY_CHANGESETS);
    if (!mine.IsOk())
        return;
    // Reloaded first because its children decide both whether the automatic check runs and which
    // changeset is submitted.
    mine->Refresh(0, true, false);
    // The functions below may run after a background task, so they keep the ID and look the node
    // up again.
    const unsigned int mineID = mine->GetID();
    // Opens the changeset dialog of the default changeset, when there is one; checked: the
    // automatic check ran already, the changeset's submit does not run it again.
    auto submit = [mineID, psp](bool checked)
    {
        CNode* node = CNode::FindNode(mineID);
        if (!node)
            return;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstChildItem(child, pos); more;
             more = node->GetNextChildItem(child, pos))
        {
            if (!child.IsOk() || child->GetType() != NODE_CURRENT_CHANGESET)
                continue;
            auto* changeset = dynamic_cast<IMappingChangeset*>(child.GetNode());
            VRO::TChange change;
            // Children other than the default changeset are passed over; if there is no default
            // one, the loop runs out and nothing is opened.
            if (changeset && changeset->GetChangeRecord(change) && change.m_bIsDefault)
            {
                if (checked)
                    changeset->SubmitChosen(psp, VCM::CArray<unsigned int>(), false);
                else
                    changeset->SubmitChanges(psp);
                return;
            }
        }
    };
    CNodePtr first;
    unsigned int pos = 0;
    const bool hasChild = mine->GetFirstChildItem(first, pos);
    // Any child at all leads straight to the submit. An empty list with the option off also gets
    // here, and submit(false) then finds nothing to open. Only an empty list with the option on
    // goes through the check, which may record changes that the list does not show yet.
    if (hasChild || !VRO::COptionsConfig().GetAutoCheckConsistency())
    {
        submit(false);
        return;
    }
    // The automatic check scans the disk: a background task, then the submit.
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    // Carries the result of the check from the worker to the completion. The submit has to wait
    // for the completion, because it works with tree nodes and dialogs.
    auto check = std::make_shared<TSubmitCheck>();
    auto work = [workspace, check] { RunSubmitCheck(workspace, *check); };
    auto done = [check, mineID, submit]
    {
        // Ended by the user: no submit follows.
        if (!ReportSubmitCheck(*check))
            return;
        // Reloaded only when the check recorded something, since otherwise the list is still the
        // empty one seen before. submit(true) follows either way and does nothing if no default
        // changeset turned up.
        if (check->Recorded())
            if (CNode* node = CNode::FindNode(mineID))
                node->Refresh(0, true, false);
        submit(true);
    };
    if (!CWorkspaceTask::Start(workspace, work, done))
        Warning(L"Another task is still running on this workspace.");
}

void CMappingFolderNode::DoConsistencyCheck()
{
    CWorkspaceNodeFactory* factory = GetFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || !Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard)
        return;
    // The wizard is given the first mapped root that contains this folder. If none does, or the
    // folder has no path, it is given the whole list of roots.
    VCM::CArray<VCM::CFilePath> roots = workspace->GetMappedPaths();
    VCM::CArray<VCM::CFilePath> chosen;
    const VCM::CFilePath& folder = GetFilePath();
    for (int i = 0; i < roots.GetCount(); ++i)
    {
        if (folder.GetItemCount() == 0)
            break;
        if (roots[i].GetItemCount() == 0)
        {
            // An empty root would stand for no particular folder, so this folder is appended and
            // the loop, which reads the count anew each time, reaches it later. With the roots
            // (empty) and the folder a/b the list becomes (empty, a/b), and the second pass
            // compares a/b with itself. The appended entry is not empty, so it adds nothing more
            // and the loop ends.
            roots.Add(folder);
            continue;
        }
        if (roots[i].IsSupersetOf(folder))
        {
            chosen.Add(roots[i]);
            break;
        }
    }
    // The parents are refreshed only when the wizard returns true.
    if (Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard(
            wxGetApp().GetVisibleFrame(), chosen.GetCount() > 0 ? chosen : roots, factory,
            VCM::CString(), 0))
        factory->RefreshParentNodes(CNodePtr(this));
}

void CMappingFolderNode::DoAddTask()
{
    CWorkspaceNodeFactory* factory = GetFactory();
    if (!factory || !Services().Get<CWorkspaceOpeners>().m_fTaskSheet)
        return;
    if (Services().Get<CWorkspaceOpeners>().m_fTaskSheet(wxGetApp().GetVisibleFrame(), factory) ==
        wxID_OK)
    {
        // Reloaded only after the sheet was closed with OK; a cancelled entry leaves the list as
        // it is.
        CNodePtr mine = factory->GetSingleNode(NODE_MY_CHANGESETS);
        if (mine.IsOk())
            mine->Refresh(0, true, true);
    }
}

// ---- pending changesets and conflicts ----

namespace
{
// First integrates a pending changeset, if there is one, then syncs the workspace to the latest.
// The sync also runs when nothing is pending or the integration did not go through, but not when
// the workspace cannot be attached or an exception ends the first step.
void IntegratePendingWork(const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned int changeID,
                          bool& conflicts)
{
    VRO::COptionsConfig options;
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return;
    VRW::CWorkspace& ws = *workspace.GetObject();
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = ws.GetPendingChanges();
    bool positioned = false;
    if (pending.IsOk())
    {
        // A changeID of 0 goes straight to the first pending change, and an ID that is not in the
        // list falls back to the first one as well. With an empty or unavailable list, change
        // stays null and only the sync below is done.
        if (changeID != 0)
            positioned = pending->Get(changeID);
        if (!positioned)
            positioned = pending->GetFirst();
    }
    VRO::TChange* change = positioned ? pending->GetChange() : nullptr;
    if (change)
    {
        std::unique_ptr<VRO::CIntegStateBase> integ;
        // A workspace's own change list marks a merge changeset on its record, never on the
        // change it hands out.
        if (pending->GetRecord().IsMergeChange())
            integ = std::make_unique<VRO::CIntegStateMerge>(
                ws.GetConnection(), workspace, options.GetCreateNewChangeset(), VCM::CString());
        else
            integ = std::make_unique<VRO::CIntegState>(
                ws.GetConnection(), workspace, options.GetCreateNewChangeset(), VCM::CString());
        const VRO::TIntegType type =
            options.GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal;
        // Start decides how the state is closed: Finalise after true, Cleanup after false. The
        // conflicts are read on both ways, and on the second one before Cleanup, while the state
        // still stands. The sync below is closed by the same pattern.
        if (integ->Start(type, false, changeID))
        {
            integ->Finalise();
            conflicts = integ->HasConflicts();
        }
        else
        {
            conflicts = integ->HasConflicts();
            integ->Cleanup();
        }
    }
    VRO::CSyncState sync(attached, nullptr);
    sync.AddFolder(1, 0, VCM::CFilePath());
    if (sync.SyncToLatest(false))
        sync.Finalise();
    else
        sync.Cleanup();
}
} // namespace

void CWorkspaceNodeFactory::IntegratePendingChanges(CPerspectivePtr psp, unsigned int changeID,
                                                    bool synchronous)
{
    if (!m_tWorkspace.IsOk())
        return;
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_tWorkspace;
    struct TIntegPendingParams
    {
        std::unique_ptr<VRM::CMultiProgressBarAuto> m_pProgress;
        std::unique_ptr<CLogWindowHold> m_pLogHold;
        bool m_bConflicts = false;
    };
    // Shared by the two parts. The work writes only the conflict flag, while the progress and the
    // log pane are left to the completion on the GUI thread.
    auto params = std::make_shared<TIntegPendingParams>();
    params->m_pProgress =
        std::make_unique<VRM::CMultiProgressBarAuto>(workspace.GetObject()->GetConnection());
    params->m_pProgress->Begin(L"Integrating pending changesets", 3);
    if (wxIsMainThread())
        params->m_pLogHold = std::make_unique<CLogWindowHold>();
    auto work = [params, workspace, changeID]
    {
        // Built inside the work so that it matches the thread in use: with synchronous set, that
        // is the calling thread.
        CWorkServerWait wait;
        try
        {
            IntegratePendingWork(workspace, changeID, params->m_bConflicts);
        }
        catch (const VRM::EProgressCancel&)
        {
            // Ended by the user: what was begun is rolled back by the integration itself.
        }
    };
    const unsigned int rootID = GetMappingNode().IsOk() ? GetMappingNode()->GetID() : 0;
    auto done = [params, psp, rootID]
    {
        params->m_pProgress.reset();
        if (params->m_pLogHold)
            params->m_pLogHold->Release();
        auto* root = FolderNode(rootID);
        CWorkspaceNodeFactory* factory = root ? root->GetFactory() : nullptr;
        // If the root node has gone meanwhile, there is no factory to show the conflicts or to
        // reload. The progress and the log pane have been dealt with by then.
        if (!factory)
            return;
        if (params->m_bConflicts)
            factory->LaunchConflictDlg(psp);
        factory->Refresh(true);
        factory->ResetSynchronisedChangesetRef();
    };
    // With synchronous set, both parts have run when Start returns; otherwise the completion
    // follows later. A refusal runs neither part, so the progress is closed here, before the
    // message box comes up.
    if (!CWorkspaceTask::Start(workspace, work, done, synchronous))
    {
        params->m_pProgress.reset();
        Warning(L"Another task is still running on this workspace.");
    }
}

bool CWorkspaceNodeFactory::LaunchConflictDlg(CPerspectivePtr psp)
{
    // The hint advises switching automatic merging on, so it is left out when that option is on
    // already.
    const VCM::CString extra =
        VRO::COptionsConfig().GetAutoMerge()
            ? VCM::CString()
            : VCM::CString(L"You can set Tarnix to try and automatically resolve these conflicts "
                           L"in the 'Tools | Options | Integration' settings.");
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Update Conflicts",
                    L"Some of the files you are working on have been changed by another user. You "
                    L"need to merge these changes using the Resolve Tool.",
                    wxOK | wxICON_INFORMATION, L"MsgUpdateConflicts", VCM::CString(), extra);
    // The notice comes first and the workspace is tested afterwards, so the user learns of the
    // conflicts even when no changeset can be opened below.
    box.ShowModal();
    if (!m_tWorkspace.IsOk())
        return false;
    try
    {
        VRW::CWorkspacePtr attached(m_tWorkspace);
        if (!attached.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRW::CChangeEnum> pending =
            m_tWorkspace.GetObject()->GetPendingChanges();
        // Only the first pending change is opened, also when several are waiting.
        if (!pending.IsOk() || !pending->GetFirst())
            return false;
        VRO::TChange* change = pending->GetChange();
        if (!change)
            return false;
        // Another family's kind: made through its maker, found as a generic handle.
        const bool made = GetPendingChangesetNode(*change, nullptr, true).IsOk();
        CNodePtr node = made ? FindKept(NODE_PENDING_CHANGESET, change->m_strChangeID) : CNodePtr();
        if (!node.IsOk())
        {
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->DisplayWarningMsg(L"The conflicts cannot be resolved here: the resolve "
                                         L"view is not available.");
            return false;
        }
        // Without a perspective (a merge wizard's road) the changeset opens in a frame of its
        // own: the conflicts must be resolvable wherever the integration was started.
        if (psp.GetPerspective())
            psp->OpenWindow(node, 0, 0);
        else
            (new CFloatingFrame(false))->OpenWindow(node, 0, 0);
    }
    catch (const EBaseException& error)
    {
        // The message goes in through %s, so a percent sign in the error text is not taken for a
        // format specifier.
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
    }
    return false;
}

} // namespace TARNIX::VWX
