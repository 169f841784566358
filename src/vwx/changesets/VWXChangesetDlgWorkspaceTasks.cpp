// The submit and shelve of a workspace's local changeset, each a background task.
//
// On the GUI thread, before the task: the description, the checked (and for a shelve the
// unchecked) item numbers, the check mode and the options are copied into the task's record;
// the workspace is switched to a clone of its connection (its repository view by the same
// ID), so the task's server calls never meet the GUI thread's on one connection.
//
// On the task's thread: only the record, the workspace and the clone are used.
//
// Back on the GUI thread (completion): the workspace gets its own repository view back and
// the clone goes offline, whatever happened; then, only when the window still exists (a weak
// reference), the window is refreshed and closed after a success, or left open as it was.

#include "vro/VROReposAccess.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXClonedView.h"

#include <wx/weakref.h>

namespace TARNIX::VWX
{

// What both tasks carry: the window (weakly), the workspace and its clone, and what went
// wrong, told on the GUI thread.
struct TChangesetTaskBase
{
    virtual ~TChangesetTaskBase() = default;
    wxWeakRef<CChangesetDlg> m_pDlg;               // null once the window is gone
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace; // the workspace of the change
    TClonedView m_oView;                           // restored by the completion part
    VCM::CString m_strChangeID;                    // the local changeset's key
    VCM::CString m_strDescription;                 // the description submitted or shelved
    VCM::CString m_strError;                       // an error to tell; empty: none
    VCM::CString m_strWarning;                     // a warning for the log; empty: none
    bool m_bDone = false;                          // the server took the changeset
};

struct CChangesetDlgWorkspaceData::TSubmitWorkerParams : TChangesetTaskBase
{
    VCM::CArray<unsigned int> m_aItems;        // checked item numbers (checks enabled)
    bool m_bChecks = false;                    // false: every item of the changeset is submitted
    bool m_bPreUpdate = false;                 // option "PreSubmitUpdate"
    bool m_bPostUpdate = false;                // option "PostSubmitUpdate", set after a success
    bool m_bPreUpdated = false;                // the pre-submit update changed the database
    bool m_bNothing = false;                   // no item checked: nothing goes to the server
    CMappingNodeFactory* m_pFactory = nullptr; // the workspace's; kept by the repository
    CNodePtr m_oRoot;                          // the workspace's root node, for the update
    VCM::CString m_strInfo;                    // a message for the main window's log
    bool m_bIssues = false;                    // the issue-submit wizard ran and gave these
    TIssueSubmitDetails m_oIssues;
    VCM::CString m_strMyIssuesFilter; // the user's "My Issues" filter; empty: not known yet
};

struct CChangesetDlgWorkspaceData::TShelveWorkerParams : TChangesetTaskBase
{
    VCM::CArray<unsigned int> m_aChecked;   // shelved
    VCM::CArray<unsigned int> m_aUnchecked; // moved to a new local changeset first
    bool m_bRevert = false;                 // action 8: the local changeset goes afterwards
};

namespace
{

void ReportToFrame(const VCM::CString& error, const VCM::CString& warning)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    if (!warning.IsEmpty())
        frame->DisplayWarningMsg(warning.wc_str());
    if (!error.IsEmpty())
        frame->DisplayErrorMsg(error.wc_str(), false);
}

// The target of a task's two parts: stands between the worker and a window that may be
// destroyed before the completion part runs.
class CChangesetTask : public wxObject
{
public:
    using TWork = void (*)(void*);
    using TCompleted = void (CChangesetDlgWorkspaceData::*)(void*);
    CChangesetTask(TChangesetTaskBase* params, TWork work, TCompleted completed)
        : m_pParams(params), m_fWork(work), m_fCompleted(completed)
    {
    }
    void Work(void*) { m_fWork(m_pParams); }
    void Completed(void*)
    {
        CChangesetDlg* dlg = m_pParams->m_pDlg.get();
        auto* data = dlg ? dynamic_cast<CChangesetDlgWorkspaceData*>(dlg->GetData()) : nullptr;
        if (data)
        {
            data->TaskEnded();
            (data->*m_fCompleted)(m_pParams);
        }
        else
        {
            // The window went meanwhile: the workspace gets its view back and the log says
            // what happened; nothing else is left to show it.
            m_pParams->m_oView.Restore(m_pParams->m_tWorkspace.GetObject());
            ReportToFrame(m_pParams->m_strError, m_pParams->m_strWarning);
            delete m_pParams;
        }
        delete this;
    }

private:
    TChangesetTaskBase* m_pParams; // deleted by the completion part
    TWork m_fWork;                 // on the task's thread, with the record alone
    TCompleted m_fCompleted;       // on the GUI thread, while the window lives
};

// Another long task (an update, a check-out's wait, another window's submit) holds the
// workspace: nothing is started.
void TellBusy()
{
    wxGetApp().DisplayMessage(L"Another task is still running on this workspace.",
                              wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
}

bool StartTask(wxWindow* parent, TChangesetTaskBase* params, CChangesetTask::TWork work,
               CChangesetTask::TCompleted completed)
{
    auto* task = new CChangesetTask(params, work, completed);
    auto* worker = new CWindowTaskWorker(
        parent, task, static_cast<CWindowTaskWorker::TPart>(&CChangesetTask::Work),
        static_cast<CWindowTaskWorker::TPart>(&CChangesetTask::Completed), nullptr,
        CWindowTaskWorker::TARGET_OWNED);
    return !worker->Failed();
}

} // namespace

// ---- submit ----

void CChangesetDlgWorkspaceData::Submit()
{
    if (m_eAction != CSDLG_SUBMIT || !m_pFactory || !IsOnline() || IsTaskRunning() || !m_pDlg)
        return;
    try
    {
        CChangesetDlgTopPane* pane = m_pDlg->GetTopPane();
        VCM::CString description;
        if (!pane || !pane->GetDescription(description) || description.IsEmpty())
        {
            wxGetApp().DisplayMessage(L"You must specify a description", wxOK | wxICON_EXCLAMATION,
                                      nullptr, VCM::CString(), VCM::CString());
            return;
        }
        auto params = std::make_unique<TSubmitWorkerParams>();
        params->m_bChecks = pane->AreChecksEnabled();
        if (params->m_bChecks)
        {
            pane->GetSelectedChangeItems(params->m_aItems, true);
            // Nothing checked: nothing goes to the server, the log says so and the window
            // closes as after a submit (the update before submit still runs).
            params->m_bNothing = params->m_aItems.GetSize() == 0;
        }
        // Issues go with a submit only through the issue-submit wizard of a repository with
        // issue tracking; without it the submit carries none. A cancelled wizard submits
        // nothing and leaves the window as it is.
        const CIssueSubmitOpener::TOpener& wizard = Services().Get<CIssueSubmitOpener>().m_fOpener;
        VRO::CReposViewProxy* repos = m_pFactory->GetRepos();
        if (!params->m_bNothing && wizard && repos &&
            (repos->GetReposAccess() & VRO::ACCESS_ISSUES) != 0)
        {
            if (!wizard(m_pDlg, m_pFactory, description, params->m_oIssues))
                return;
            params->m_bIssues = true;
            if (CConnectionNodeFactory* connections = m_pFactory->GetConnectionFactory())
                params->m_strMyIssuesFilter = connections->GetMyIssuesFilter(false);
        }
        VRO::COptionsConfig options;
        params->m_bPreUpdate = options.GetPreSubmitUpdate();
        params->m_pFactory = m_pFactory;
        params->m_oRoot = m_pFactory->GetMappingRootNode();
        params->m_strDescription = description;
        params->m_strChangeID = m_tChange.m_strChangeID;
        params->m_pDlg = m_pDlg;
        params->m_tWorkspace = m_pFactory->GetWorkspace();
        if (!params->m_tWorkspace.IsOk())
            return;
        if (!params->m_oView.Switch(*params->m_tWorkspace.GetObject()))
        {
            TellBusy();
            return;
        }
        TaskStarted();
        TSubmitWorkerParams* raw = params.release();
        if (!StartTask(m_pDlg, raw, &CChangesetDlgWorkspaceData::OnSubmitWorker,
                       &CChangesetDlgWorkspaceData::OnSubmitWorkerCompleted))
            raw->m_strError = L"The submit could not be started.";
    }
    catch (const EBaseException& error)
    {
        wxGetApp().DisplayMessage(VCM::CString().Format(L"Handled exception during submit\n'%s'.",
                                                        error.GetErrorMessage().wc_str()),
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
    }
}

void CChangesetDlgWorkspaceData::OnSubmitWorker(void* raw)
{
    auto* params = static_cast<TSubmitWorkerParams*>(raw);
    try
    {
        VRO::CReposViewProxy* repos = params->m_oView.m_pView;
        VRM::IConnectionProxyBase* connection = params->m_oView.Connection();
        VCM::TObjectInvokeRef<VRO::CReposView> view;
        if (repos)
            view = repos->GetReposViewOnline();
        if (!view.IsOk() || !connection || !connection->GetConnectionOnline().IsOk())
        {
            params->m_strWarning = L"Failed to connect to server\n";
            return;
        }
        VRM::CMultiProgressBarAuto steps(connection);
        steps.Begin(L"Submitting changeset", 2);
        if (params->m_bNothing)
            params->m_strInfo = L"No Items were submitted";
        if (params->m_bPreUpdate)
        {
            // The workspace's own update: its merge option, its conflict dialog and the tree
            // (on the GUI thread, waited for).
            params->m_bPreUpdated = true;
            if (!params->m_pFactory || !params->m_pFactory->UpdateWorkspaceHere(params->m_oRoot))
                return;
        }
        if (params->m_bNothing)
        {
            params->m_bDone = true;
            params->m_bPostUpdate = VRO::COptionsConfig().GetPostSubmitUpdate();
            return;
        }
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit = VRO::CSubmitState::Begin(
            *view.GetObject(), VRW::CWorkspacePtr(params->m_tWorkspace), params->m_strChangeID);
        if (!submit.IsOk())
            return;
        const VCM::CArray<unsigned int>* items = params->m_bChecks ? &params->m_aItems : nullptr;
        unsigned char result = VRO::CSubmitState::RESULT_FAILED;
        if (!params->m_bIssues)
            result = submit->SubmitToServer(params->m_strDescription, items, nullptr, nullptr,
                                            nullptr, VCM::CString(), VCM::CString());
        else if (!params->m_oIssues.m_bAvailable)
        {
            params->m_strWarning = L"Failed to get active issue details for submit.";
            return;
        }
        else
        {
            const TIssueSubmitDetails& issues = params->m_oIssues;
            result = submit->SubmitToServer(params->m_strDescription, items, &issues.m_aIssues,
                                            &issues.m_aActions, &issues.m_aEndUsers,
                                            issues.m_strComment, issues.m_strCompletionTime);
        }
        params->m_bDone = result == VRO::CSubmitState::RESULT_DONE;
        if (params->m_bDone)
            params->m_bPostUpdate = VRO::COptionsConfig().GetPostSubmitUpdate();
        if (params->m_bDone && params->m_bIssues && params->m_oIssues.m_aIssues.GetCount() > 0)
        {
            // The issues went with the changeset: the stored issue types and the user's
            // issues are brought in line with the server for the lists shown offline.
            VRO::UpdateUserIssueTypeTbl(connection);
            if (!params->m_strMyIssuesFilter.IsEmpty())
                view->UpdateUserIssueTbl(params->m_strMyIssuesFilter);
        }
    }
    catch (const EBaseException& error)
    {
        params->m_bDone = false;
        params->m_strError = VCM::CString().Format(L"Handled exception during submit\n'%s'.",
                                                   error.GetErrorMessage().wc_str());
    }
}

void CChangesetDlgWorkspaceData::OnSubmitWorkerCompleted(void* raw)
{
    std::unique_ptr<TSubmitWorkerParams> params(static_cast<TSubmitWorkerParams*>(raw));
    params->m_oView.Restore(params->m_tWorkspace.GetObject());
    ReportToFrame(params->m_strError, params->m_strWarning);
    if (!params->m_strInfo.IsEmpty())
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayInfoMsg(params->m_strInfo.wc_str());
    if (!params->m_bDone)
    {
        // The window stays as it was: description, checks and all. What the update reached
        // before it stopped is shown.
        if (params->m_bPreUpdated && m_pFactory)
            m_pFactory->Refresh(true);
        return;
    }
    if (CReposNodeFactory* repos = GetReposFactory())
    {
        // Only nodes already made: a submit makes no new ones.
        for (TNodeType type : {NODE_MY_REVIEWS, NODE_MY_ISSUES})
            if (CNode* node = repos->FindTableNode(type))
                if (node->IsInitialised())
                    node->Refresh(0, true, true);
        if (repos->GetRepos() && (repos->GetRepos()->GetReposAccess() & VRO::ACCESS_ISSUES) != 0)
            VRO::COptionsConfig().SetPromptActiveIssueCreate(true);
    }
    if (m_pDlg && m_pDlg->GetTopPane())
        m_pDlg->GetTopPane()->CheckAllItems();
    if (m_pFunctor)
        m_pFunctor->Implement();
    else if (m_pFactory)
        m_pFactory->Refresh(true);
    CMappingNodeFactory* factory = m_pFactory;
    const bool postUpdate = params->m_bPostUpdate;
    params.reset();
    CPerspectivePtr active;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        active = frame->GetActivePerspective();
    if (m_pDlg)
        m_pDlg->PerspectiveClose(); // this object may be gone from here on
    // The workspace's Update command, its preview first.
    if (postUpdate && factory)
        factory->UpdateWorkspace(active);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(frame->GetFrameWindow()))
            wxGetApp().AddDeferredWindowRaise(top);
}

// ---- shelve ----

void CChangesetDlgWorkspaceData::Shelve(const VCM::CString& description)
{
    if (!IsLocalAction() || !m_pFactory || !m_pDlg || IsTaskRunning())
        return;
    CChangesetDlgTopPane* pane = m_pDlg->GetTopPane();
    auto params = std::make_unique<TShelveWorkerParams>();
    if (pane)
    {
        pane->GetSelectedChangeItems(params->m_aChecked, true);
        pane->GetSelectedChangeItems(params->m_aUnchecked, false);
    }
    if (params->m_aChecked.GetSize() == 0)
    {
        wxGetApp().DisplayMessage(L"You need to select a change before you can shelve this "
                                  L"changeset",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return;
    }
    params->m_tWorkspace = m_pFactory->GetWorkspace();
    if (!params->m_tWorkspace.IsOk())
        return;
    params->m_bRevert = m_eAction == CSDLG_SHELVE_REVERT;
    params->m_strChangeID = m_tChange.m_strChangeID;
    params->m_strDescription = description;
    params->m_pDlg = m_pDlg;
    if (!params->m_oView.Switch(*params->m_tWorkspace.GetObject()))
    {
        TellBusy();
        return;
    }
    TaskStarted();
    TShelveWorkerParams* raw = params.release();
    if (!StartTask(m_pDlg, raw, &CChangesetDlgWorkspaceData::OnShelveWorker,
                   &CChangesetDlgWorkspaceData::OnShelveWorkerCompleted))
        raw->m_strError = L"Failed to shelve changes.";
}

void CChangesetDlgWorkspaceData::OnShelveWorker(void* raw)
{
    auto* params = static_cast<TShelveWorkerParams*>(raw);
    try
    {
        VRW::CWorkspacePtr workspace(params->m_tWorkspace);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            workspace.IsOk() ? workspace->GetChangeProxy(nullptr, true)
                             : VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        if (!proxy.IsOk())
        {
            params->m_strError = L"Failed to shelve changes. Cannot find change proxy.";
            return;
        }
        VRM::CMultiProgressBarAuto steps(params->m_oView.Connection());
        steps.Begin(L"Shelving changeset", 2);
        // Nothing is committed unless every step went through: a refusal leaves the workspace
        // as it was.
        if (params->m_aUnchecked.GetSize() > 0)
        {
            VCM::CString newID;
            if (proxy->CreateLocalChangeset(VCM::CString(), newID, VCM::CIdentity()) != 0)
            {
                params->m_strError = L"Failed to make new changeset while shelving changes.";
                return;
            }
            if (proxy->MoveChangeItems(newID, params->m_strChangeID, params->m_aUnchecked) != 0)
            {
                params->m_strError =
                    L"Failed to move unselected items to new changeset while shelving.";
                return;
            }
        }
        unsigned int shelveset = 0;
        if (proxy->ShelveChangeset(params->m_strChangeID, params->m_strDescription, shelveset,
                                   params->m_bRevert) != 0)
        {
            params->m_strError = L"Failed to shelve changes.";
            return;
        }
        // Only after the server took the shelveset does the local changeset go. The server
        // holds the work from here on: a changeset that cannot go (the workspace's default
        // one stays) is no failure of the shelve.
        if (params->m_bRevert)
            proxy->DeleteLocalChangeset(params->m_strChangeID);
        if (proxy->Commit(false) != 0)
        {
            params->m_strError = L"Failed to shelve changes.";
            return;
        }
        params->m_bDone = true;
    }
    catch (const EBaseException& error)
    {
        params->m_bDone = false;
        params->m_strError = VCM::CString().Format(L"Failed to shelve changes. %s",
                                                   error.GetErrorMessage().wc_str());
    }
}

void CChangesetDlgWorkspaceData::OnShelveWorkerCompleted(void* raw)
{
    std::unique_ptr<TShelveWorkerParams> params(static_cast<TShelveWorkerParams*>(raw));
    params->m_oView.Restore(params->m_tWorkspace.GetObject());
    if (!params->m_strError.IsEmpty())
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"%s", params->m_strError.wc_str());
        else
            ReportToFrame(params->m_strError, VCM::CString());
    }
    if (!params->m_bDone)
        return;
    params.reset();
    if (m_pFunctor)
        m_pFunctor->Implement();
    if (m_pDlg)
        m_pDlg->PerspectiveClose();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(frame->GetFrameWindow()))
            wxGetApp().AddDeferredWindowRaise(top);
}

} // namespace TARNIX::VWX
