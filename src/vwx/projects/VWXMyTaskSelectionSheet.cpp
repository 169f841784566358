/*
 * Lets the user pick own and team tasks to work on and ties them to the workspace. OK takes two
 * steps in a fixed order: the page's OnOk gathers the task IDs and makes the user the owner of
 * picked team tasks, then the sheet's OnOk links those IDs to the workspace and, when online,
 * tells the server that work has started. The own-task list is filled when the controls are made,
 * the team list when its tab is first shown. NewTask creates a task under a parent found through
 * the items of the workspace's stream.
 */
#include "vwxprojects/VWXMyTaskSelectionSheet.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXMyTaskNodes.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamAssignTasksNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kSelectionSheetIcon = 121;
constexpr int kSelectionSheetOk = 5100;

VCM::CString SelectionHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_TASKS, 2, VCM::CString());
}

// The names of the refused tasks, one a line, after the sentence that says what went wrong.
VCM::CString RefusedTasksText(const wchar_t* what, const VCM::CArray<VCM::CString>& names)
{
    wxString text(what);
    for (int i = 0; i < names.GetSize(); ++i)
        text << L"\n" << names[i].wc_str();
    return VCM::CString(text);
}

// The first record the server gives for an item, or false.
bool FetchSelectionItem(VRO::CReposView& view, unsigned int id, VRO::CStreamDataEnumPtr& list,
                        VRO::TStreamData& item)
{
    // The list is handed back with the record because callers write their changes through it with
    // list->Update. An empty list gives false, like a missing one.
    list = view.GetStreamDataEnumForID(id, false);
    if (!list.IsOk())
        return false;
    unsigned int pos = 0;
    return list->GetFirst(item, pos);
}

} // namespace

// ---- CMyTaskSelectionPropSheet ----

CMyTaskSelectionPropSheet::CMyTaskSelectionPropSheet(wxWindow* parent, CMappingNodeFactory* factory)
    : CPropertySheetBase(parent, L"Select Tasks", SelectionHelp().c_str(), L"NewFeaturePropSheet",
                         kSelectionSheetIcon, static_cast<CDlgConfig::TSize>(1)),
      m_pFactory(factory)
{
    m_pGenPg = new CMyTaskSelectionPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
    SetMinSize(wxSize(510, -1));
}

CMyTaskSelectionPropSheet::~CMyTaskSelectionPropSheet() = default;

// Reads the IDs collected by the page's OnOk, so that must have run first. A task that fails does
// not stop the rest; a cancel does. Without a page, factory or workspace there is nothing to link
// and the result is true. Otherwise it is true only when no task failed or was refused and nothing
// was cancelled.
bool CMyTaskSelectionPropSheet::OnOk()
{
    if (!m_pGenPg || !m_pFactory)
        return true;
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_pFactory->GetWorkspace();
    if (!workspace.IsOk())
        return true;
    CReposNodeFactory* repos = m_pFactory->GetReposFactory();
    VRO::CReposViewProxy* proxy = m_pFactory->GetRepos();
    VRM::IConnectionProxyBase* connection = proxy ? proxy->GetConnection() : nullptr;
    const bool online = connection && connection->IsConnected();
    const VCM::CArray<unsigned int> ids = m_pGenPg->GetSelectedTaskIDs();
    VCM::CArray<VCM::CString> failed;  // not linked to the workspace
    VCM::CArray<VCM::CString> refused; // the server kept its state of work
    bool cancelled = false;
    VRW::CWorkspacePtr attached(workspace);
    for (int i = 0; i < ids.GetSize() && !cancelled; ++i)
    {
        // FAILED is the starting value, so a LinkTask that throws is sorted with the tasks that
        // could not be linked.
        VRW::CWorkspace::ETaskLink link = VRW::CWorkspace::ETaskLink::FAILED;
        try
        {
            link = workspace.GetObject()->LinkTask(ids[i]);
        }
        catch (const EBaseException& error)
        {
            wxLogTrace(L"tarnix", L"Linking task %u failed: %s", ids[i],
                       error.GetErrorMessage().wc_str());
        }
        if (link == VRW::CWorkspace::ETaskLink::NOT_IN_LIST ||
            link == VRW::CWorkspace::ETaskLink::FAILED)
        {
            failed.Add(VCM::CString().Format(L"%u", ids[i]));
            continue;
        }
        // Linked now or before: the server marks the task as worked on unless it does so.
        if (!online)
            continue;
        CServerProgressScope progress(connection, L"Starting work on the task");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            VRO::CStreamDataEnumPtr list;
            VRO::TStreamData item;
            // The order matters: the fetch fills item, and only then can IsWorking be asked. A
            // task already in progress is left alone, which lets a second OK pass over tasks
            // started by the first.
            if (view.IsOk() && FetchSelectionItem(*view.GetObject(), ids[i], list, item) &&
                !item.IsWorking())
            {
                item.StartWork();
                if (list->Update(item) != 0)
                    refused.Add(item.Name);
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            // Ends the loop without undoing anything: tasks linked or started so far stay that
            // way, and the refresh below still runs to show them.
            cancelled = true;
        }
        catch (const EBaseException& error)
        {
            refused.Add(
                VCM::CString().Format(L"%u (%s)", ids[i], error.GetErrorMessage().wc_str()));
        }
    }
    if (repos)
        repos->RefreshTasks();
    if (failed.GetSize() > 0)
        SheetWarning(
            RefusedTasksText(L"These tasks could not be linked to the workspace:", failed));
    if (refused.GetSize() > 0)
        SheetWarning(RefusedTasksText(L"The server did not start work on these tasks:", refused));
    return !cancelled && failed.GetSize() == 0 && refused.GetSize() == 0;
}

// ---- CMyTaskSelectionPropSheetGenPg ----

CMyTaskSelectionPropSheetGenPg::CMyTaskSelectionPropSheetGenPg(CMyTaskSelectionPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CMyTaskSelectionPropSheetGenPg::OnItemActivated, this);
    Bind(wxEVT_BUTTON, &CMyTaskSelectionPropSheetGenPg::OnNewTask, this, ID_NEW_TASK);
    // wxNotebook and wxAuiNotebook send different page events, and which kind the page gets is
    // settled later in OnCreateControls, so one handler is bound to both.
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CMyTaskSelectionPropSheetGenPg::OnPageChanging, this,
         ID_NOTEBOOK);
    Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMyTaskSelectionPropSheetGenPg::OnPageChanging, this,
         ID_NOTEBOOK);
    // A size event can arrive before OnCreateControls has made the filter, hence the test. Skip
    // lets the default handling lay out the controls.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             if (m_pFilter)
                 m_pFilter->Refresh();
             event.Skip();
         });
}

CMyTaskSelectionPropSheetGenPg::~CMyTaskSelectionPropSheetGenPg() = default;

CReposNodeFactory* CMyTaskSelectionPropSheetGenPg::GetReposFactory() const
{
    CMappingNodeFactory* factory = m_pSheet->GetMappingNodeFactory();
    return factory ? factory->GetReposFactory() : nullptr;
}

// Besides a live connection this asks for the factory and its repository view, which
// AssignTeamTasks and NewTask then use without testing them again.
bool CMyTaskSelectionPropSheetGenPg::IsOnline() const
{
    CReposNodeFactory* repos = GetReposFactory();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return repos && repos->GetRepos() && connection && connection->IsConnected();
}

void CMyTaskSelectionPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    CMappingNodeFactory* factory = m_pSheet->GetMappingNodeFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    // Both IDs are read before the lists are made: the list opener takes them, and the team list
    // and NewTask later go by the stream.
    if (workspace.IsOk())
    {
        m_nStreamID = workspace.GetObject()->GetStreamID();
        m_nWorkspaceID = workspace.GetObject()->GetID();
    }
    m_pFilter = new CFilterCtrl(this, CPerspectivePtr());
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    m_pNotebook =
        frame ? frame->CreateNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, true)
              : nullptr;
    if (!m_pNotebook)
        m_pNotebook = new wxNotebook(this, ID_NOTEBOOK);
    auto* book = dynamic_cast<wxBookCtrlBase*>(m_pNotebook);
    if (Services().Get<CWorkspaceOpeners>().m_fTaskListView)
        m_pMyTasks = Services().Get<CWorkspaceOpeners>().m_fTaskListView(m_pNotebook, m_nStreamID,
                                                                         m_nWorkspaceID);
    if (!m_pMyTasks)
        m_pMyTasks = new CListView(m_pNotebook, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 8);
    // Both lists take several rows whatever their nodes' menus allow.
    m_pMyTasks->SetEnableSingleSelection(false);
    if (book)
        book->AddPage(m_pMyTasks, L"My Tasks", true, -1);
    // The team page exists only if the sheet opened online, so later code tests m_pTeamTasks. My
    // Tasks has to be added first: OnPageShown counts on it being tab 0 and the team page tab 1.
    if (IsOnline())
    {
        m_pTeamTasks = new CListView(m_pNotebook, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 8);
        m_pTeamTasks->SetEnableSingleSelection(false);
        if (book)
            book->AddPage(m_pTeamTasks, L"Team Tasks", false, -1);
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(
        new wxStaticText(this, wxID_ANY, L"Select one or more tasks which you want to work on."), 0,
        wxALIGN_CENTER_VERTICAL);
    top->AddStretchSpacer(1);
    top->Add(m_pFilter, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxBOTTOM, 5);
    sizer->Add(m_pNotebook, 1, wxEXPAND);
    sizer->Add(new wxButton(this, ID_NEW_TASK, L"Create &New Task"), 0, wxTOP, 5);

    CReposNodeFactory* repos = GetReposFactory();
    CMyTasksNodePtr tasks = repos ? repos->GetMyTasksNode() : CMyTasksNodePtr();
    // The node is refreshed before the list takes it, so the first rows come from refreshed data.
    // The team list gets its node later, in OnPageShown.
    if (tasks.IsOk())
    {
        tasks->Refresh(0, true, false);
        m_pMyTasks->SetNode(CNodePtr(tasks));
        m_pMyTasks->Initialise();
        m_pMyTasks->Populate();
        m_pFilter->SetCurrentNode(CNodePtr(tasks));
    }
}

// Ignores a tab that does not exist: with only the My Tasks page, tab 1 fails the test 1 < 1. The
// sign is tested before the cast, which would turn -1 into a huge index.
void CMyTaskSelectionPropSheetGenPg::SelectTab(int tab)
{
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pNotebook))
        if (tab >= 0 && static_cast<size_t>(tab) < book->GetPageCount())
        {
            const int before = book->GetSelection();
            book->SetSelection(static_cast<size_t>(tab));
            // A selection made in code tells no one; the user's click does.
            if (before != tab)
                OnPageShown(tab);
        }
}

void CMyTaskSelectionPropSheetGenPg::OnPageChanging(wxBookCtrlEvent& event)
{
    event.Skip();
    OnPageShown(event.GetSelection());
}

// Points the filter at the list now in view and fills the team list on its first showing. Later
// showings find its node set and keep the rows; if no node could be had, the next showing tries
// again.
void CMyTaskSelectionPropSheetGenPg::OnPageShown(int tab)
{
    if (tab == 0 && m_pMyTasks)
    {
        m_pFilter->SetCurrentNode(m_pMyTasks->GetNode());
        return;
    }
    if (tab != 1 || !m_pTeamTasks)
        return;
    CReposNodeFactory* repos = GetReposFactory();
    if (!m_pTeamTasks->GetNode().IsOk() && repos)
    {
        CStreamAssignTasksNodePtr team = GetStreamAssignTasksNode(*repos, m_nStreamID);
        if (team.IsOk())
        {
            team->Refresh(0, true, false);
            m_pTeamTasks->SetNode(CNodePtr(team));
            m_pTeamTasks->Initialise();
            m_pTeamTasks->Populate();
        }
    }
    m_pFilter->SetCurrentNode(m_pTeamTasks->GetNode());
}

void CMyTaskSelectionPropSheetGenPg::OnItemActivated(wxListEvent&)
{
    m_pSheet->DoOk();
}

void CMyTaskSelectionPropSheetGenPg::OnNewTask(wxCommandEvent&)
{
    NewTask();
}

// Gathers the IDs the sheet will link. With own task 12 and team tasks 30 and 31 selected the
// result is 12, 30, 31, but the team IDs join only after AssignTeamTasks has succeeded; if it
// fails, so does this method.
bool CMyTaskSelectionPropSheetGenPg::OnOk()
{
    // Cleared first so that pressing OK again after a refusal does not add the same IDs twice.
    m_aSelectedTaskIDs.RemoveAll();
    VCM::CArray<CNodePtr> mine;
    if (m_pMyTasks)
        m_pMyTasks->GetSelectedNodes(mine);
    for (int i = 0; i < mine.GetSize(); ++i)
    {
        // A selected row of another kind, such as a group task, gives no CMyTaskNode handle and is
        // passed over.
        CMyTaskNodePtr task(mine[i]);
        if (task.IsOk())
            m_aSelectedTaskIDs.Add(task->GetTask().ID);
    }
    VCM::CArray<CNodePtr> team;
    if (m_pTeamTasks)
        m_pTeamTasks->GetSelectedNodes(team);
    VCM::CArray<unsigned int> teamIDs;
    for (int i = 0; i < team.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(team[i]);
        if (item.IsOk())
            teamIDs.Add(item->GetData().ID);
    }
    if (!m_pMyTasks || !m_pTeamTasks)
        return true;
    if (team.GetSize() > 0)
    {
        // The team page was made while online, but the connection may have been lost since.
        if (!IsOnline())
        {
            SheetWarning(
                L"Failed to assign server tasks. You need to be connected to the Tarnix server.");
            return false;
        }
        if (!AssignTeamTasks(teamIDs))
            return false;
        for (int i = 0; i < teamIDs.GetSize(); ++i)
            m_aSelectedTaskIDs.Add(teamIDs[i]);
        return true;
    }
    if (mine.GetSize() == 0)
    {
        SheetWarning(L"You must select one or more tasks.");
        return false;
    }
    return true;
}

// Tries to make the user the owner of each item on the server. The caller must have checked
// IsOnline, since the repository view and connection are used here untested. One refusal does not
// hold up the next item, and owners already written stay when a later item is refused or the user
// cancels.
bool CMyTaskSelectionPropSheetGenPg::AssignTeamTasks(const VCM::CArray<unsigned int>& items)
{
    CReposNodeFactory* repos = GetReposFactory();
    VRO::CReposViewProxy* proxy = repos->GetRepos();
    VRM::IConnectionProxyBase* connection = repos->GetConnection();
    VCM::CArray<VCM::CString> refused;
    bool cancelled = false;
    {
        CServerProgressScope progress(connection, L"Assigning the tasks to you");
        try
        {
            VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            const unsigned int me = raw.IsOk() ? raw->GetUserID() : 0;
            for (int i = 0; i < items.GetSize(); ++i)
            {
                VRO::CStreamDataEnumPtr list;
                VRO::TStreamData item;
                if (!view.IsOk() || !FetchSelectionItem(*view.GetObject(), items[i], list, item))
                {
                    // Listed by ID, since without a record there is no name to show.
                    refused.Add(VCM::CString().Format(L"%u", items[i]));
                    continue;
                }
                item.OwnerID = me;
                // The old owner's name must not travel with the new owner's ID, so it is emptied.
                item.OwnerName = VCM::CString();
                if (list->Update(item) != 0)
                    refused.Add(item.Name);
            }
            if (view.IsOk())
                view->UpdateUserTasks();
        }
        catch (const VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        catch (const EBaseException& error)
        {
            refused.Add(error.GetErrorMessage());
        }
    }
    // Refreshed whatever the outcome, as some of the items may have changed hands before a refusal
    // or a cancel.
    if (m_pTeamTasks->GetNode().IsOk())
        m_pTeamTasks->GetNode()->Refresh(-1, true, true);
    repos->RefreshTasks();
    if (refused.GetSize() > 0)
        SheetWarning(RefusedTasksText(L"The server did not assign these tasks to you:", refused));
    return !cancelled && refused.GetSize() == 0;
}

// Checks the permission, lists the stream's items, picks a parent and then leaves the dialog to
// the opener; each step needs the one before it.
void CMyTaskSelectionPropSheetGenPg::NewTask()
{
    CReposNodeFactory* repos = GetReposFactory();
    if (!repos || !IsOnline())
        return;
    // A blank record that is not stored here; it serves to ask whether the user may create this
    // type and which items may be its parent.
    VRO::TStreamData draft(VCM::CString(), VCM::CString(), VDB::STREAM_TYPE_TASK, 0);
    VRO::TStreamDataUser user;
    if (!GetSheetUser(repos, user) || !draft.UserCanCreateType(user))
    {
        SheetWarning(L"Unable to create a new task. You do not have permission to create a task.");
        return;
    }
    VCM::CArray<VRO::TStreamData> linked;
    // Tells a list that could not be fetched from one that is empty. The empty one passes the test
    // below and ends at the warning about no active version or feature.
    bool listed = false;
    unsigned int me = 0;
    const bool ran = RunSheetCall(
        repos, L"Getting the project items of the stream",
        [&]
        {
            VCM::TObjectInvokeRef<VRM::CConnection> raw =
                repos->GetConnection()->GetRawConnection();
            me = raw.IsOk() ? raw->GetUserID() : 0;
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
            VRO::CStreamDataEnumPtr list =
                view.IsOk() ? view->GetStreamDataEnumForStream(m_nStreamID, false)
                            : VRO::CStreamDataEnumPtr();
            if (!list.IsOk())
                return;
            listed = true;
            VRO::TStreamData record;
            unsigned int pos = 0;
            // The records are copied out because they are used after the call and its list have
            // ended. candidate later points into this array, which no longer grows by then.
            for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
                linked.Add(record);
        });
    if (!ran || !listed)
    {
        SheetWarning(L"Unable to create a new task. Failed to get project data from server.");
        return;
    }
    // A version or a project, once found, stays the parent; a feature gives way to a version.
    const VRO::TStreamData* candidate = nullptr;
    // The project of an active item that can't itself be the parent. It is noted only while no
    // candidate is held, the last such item wins, and 0 means none.
    unsigned int fallbackProject = 0;
    for (int i = 0; i < linked.GetSize(); ++i)
    {
        const VRO::TStreamData& item = linked[i];
        if (!item.IsActive())
            continue;
        if (draft.IsValidParent(item))
        {
            if (!candidate || (candidate->Type == VDB::STREAM_TYPE_FEATURE &&
                               item.Type == VDB::STREAM_TYPE_VERSION))
                candidate = &item;
        }
        else if (!candidate)
            fallbackProject = item.GetProjectID();
    }
    if (!candidate && fallbackProject == 0)
    {
        SheetWarning(L"Unable to create a new task. The workspace stream is not associated with "
                     L"an active version or feature.");
        return;
    }
    CStreamTypeNodePtr parent;
    // With a candidate the record is already at hand; the fallback has only an ID and goes through
    // RunSheetCall. If that call brings nothing, parent stays empty and the next test catches it.
    if (candidate)
        parent = repos->GetStreamDataNode(*candidate);
    else
        RunSheetCall(repos, L"Getting the project",
                     [&] { parent = repos->GetStreamDataNode(fallbackProject, true); });
    if (!parent.IsOk())
    {
        SheetWarning(L"Unable to create a new task. Failed to find parent version.");
        return;
    }
    if (!Services().Get<CProjectOpeners>().m_fNewTask)
        return;
    bool reopen = false;
    const bool advanced = VRO::TStreamData::CanLinkToStream(parent->GetData().Type);
    if (Services().Get<CProjectOpeners>().m_fNewTask(this, parent, me, advanced, reopen) !=
        kSelectionSheetOk)
        return;
    repos->RefreshTasks();
    // The factory's tasks are refreshed first, then the node shown in the list, so the new task
    // can appear while the sheet stays open.
    if (m_pMyTasks && m_pMyTasks->GetNode().IsOk())
        m_pMyTasks->GetNode()->Refresh(0, true, true);
}

// The sheet lives on the stack for the length of RunPropertySheet, whose result goes back to the
// caller, so the opener keeps no window between calls.
void InstallMyTaskSelectionSheet(CServices& services)
{
    services.Get<CWorkspaceOpeners>().m_fTaskSheet =
        [](wxWindow* parent, CMappingNodeFactory* factory)
    {
        CMyTaskSelectionPropSheet sheet(parent, factory);
        return sheet.RunPropertySheet();
    };
}

} // namespace TARNIX::VWX
