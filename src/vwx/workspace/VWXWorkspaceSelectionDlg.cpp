/*
 * Shows the user's workspaces and gives back the id of the chosen or newly made one, first moving
 * the chosen one to the requested stream if it is on another. OnOk guards against re-entry and
 * calls DoOk, which accepts the choice at once or starts the switch on a worker thread and leaves
 * the dialog open. The worker's end arrives in SwitchDone, which accepts the workspace and closes
 * the dialog. Meanwhile m_bBusy and m_bSwitching hold off OK, New and Cancel. The list is built in
 * OnPreModal, so that must run before the dialog is used.
 */
#include "vwxworkspace/VWXWorkspaceSelectionDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"

#include <algorithm>

#include <wx/log.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

// The switch of a workspace to another stream, on a thread of its own; the dialog, if it is
// still there, hears of the end on the GUI thread.
class CWorkspaceSwitchTask : public wxObject
{
public:
    // Takes along everything the switch needs, so that the worker thread has no reason to reach
    // into the dialog.
    CWorkspaceSwitchTask(CWorkspaceSelectionDlg* dialog, VCM::TObjectRef<VRW::CWorkspace> workspace,
                         unsigned int streamID, bool followed, unsigned int nodeID)
        : m_pDialog(dialog), m_oWorkspace(std::move(workspace)), m_nStreamID(streamID),
          m_bFollowed(followed), m_nNodeID(nodeID)
    {
    }
    // Runs on the worker thread and touches only the workspace and this task's own members, no
    // window. Without a workspace the result keeps its starting value and counts as a failure.
    void Work(void*)
    {
        if (m_oWorkspace.IsOk())
            m_nResult = m_oWorkspace.GetObject()->RebaseToStream(m_nStreamID, true, false);
    }
    void Complete(void*)
    {
        // The task takes ownership of itself here and is deleted on every way out, even if
        // SwitchDone throws. It must therefore be created with new and not be used after this
        // call.
        std::unique_ptr<CWorkspaceSwitchTask> self(this);
        if (CWorkspaceSelectionDlg* dialog = m_pDialog.get())
            dialog->SwitchDone(m_nResult, m_bFollowed, m_nNodeID);
    }

private:
    // Becomes null by itself when the dialog is destroyed, which is how Complete knows whether
    // anyone is left to tell.
    wxWeakRef<CWorkspaceSelectionDlg> m_pDialog;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // one reference while the switch runs
    unsigned int m_nStreamID;
    bool m_bFollowed;
    unsigned int m_nNodeID;
    // Starts as a failure; SwitchDone takes only 0 as success.
    int m_nResult = 1;
};

namespace
{
const wchar_t* const PSZ_SELECT_RES = L"WorkspaceSelectDlg";
constexpr long MSG_STYLE = wxOK | wxICON_WARNING;

// The workspace a root node of My Workspaces stands for; null for any other row.
VRW::CWorkspace* WorkspaceOfRow(const CNodePtr& node)
{
    // The type must be tested before the static_cast below, which checks nothing itself.
    if (node.GetType() != NODE_MAPPING_FOLDER)
        return nullptr;
    auto* root = static_cast<CMappingFolderNode*>(node.GetNode());
    // Folders below a workspace's root have the same node type, so the type alone is not enough. A
    // deleted workspace cannot be chosen either.
    if (!root->IsTopLevelFolder() || root->IsWorkspaceDeleted())
        return nullptr;
    return root->GetWorkspaceObject();
}

CFrame* MainFrame()
{
    // Null when the application's frame is missing or of another class; callers test for it.
    return dynamic_cast<CFrame*>(wxGetApp().GetFrame());
}

// The last element of a stream path.
VCM::CString LastElement(const VCM::CString& path)
{
    // "/app/main" gives "main"; a path without items gives an empty string.
    VCM::CFilePath parsed;
    parsed.Parse(path);
    return parsed.GetItemCount() > 0 ? VCM::CString(parsed.GetLastItemText()) : VCM::CString();
}
} // namespace

// ---- the list ----

CWorkspaceSelectionListCtrl::CWorkspaceSelectionListCtrl(wxWindow* parent)
    : CListView(parent, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 8)
{
}

bool CWorkspaceSelectionListCtrl::DisplayNodeInList(CNodePtr, CNodePtr child)
{
    return child.GetType() == NODE_MAPPING_FOLDER;
}

// Chooses the first workspace found on the stream, even if more follow. If none is on it, the
// selection stays as it was.
void CWorkspaceSelectionListCtrl::SetSelection(const unsigned& streamID)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (VRW::CWorkspace* workspace = WorkspaceOfRow(GetItemNode(row));
            workspace && workspace->GetStreamID() == streamID)
        {
            // The row gets the focus as well as the selection, so that the arrow keys go on from
            // it.
            SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                         wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
            EnsureVisible(row);
            return;
        }
}

// The same search by workspace id, which also tells apart two workspaces on one stream.
void CWorkspaceSelectionListCtrl::SetSelectedWorkspace(const unsigned& workspaceID)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (VRW::CWorkspace* workspace = WorkspaceOfRow(GetItemNode(row));
            workspace && workspace->GetID() == workspaceID)
        {
            SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                         wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
            EnsureVisible(row);
            return;
        }
}

// ---- the dialog ----

CWorkspaceSelectionDlg::CWorkspaceSelectionDlg(wxWindow* parent, CReposNodeFactory* factory,
                                               const unsigned& streamID,
                                               const unsigned& streamDataID)
    : m_pFactory(factory), m_nStreamID(streamID), m_nStreamDataID(streamDataID),
      m_pSettings(std::make_unique<CDlgConfig>(PSZ_SELECT_RES, 0, 0))
{
    wxXmlResource* resources = wxXmlResource::Get();
    // Returning early leaves the list and filter pointers unset, but m_pSettings already exists
    // from the initialiser list, as the destructor uses it without a test.
    if (!resources->Load(VCM::CResourcePath(PSZ_SELECT_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_SELECT_RES))
    {
        wxLogError(L"The layout \"%s\" could not be loaded.", PSZ_SELECT_RES);
        return;
    }
    m_pFilter = new CFilterCtrl(this, CPerspectivePtr());
    CWindow::AttachCtrl(L"fgnFilterBar", m_pFilter);
    SetTitle(L"My Workspaces");
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const wxIconBundle icons = frame->GetIconFromID(5);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
    // Binds a button's click and, if given, the handler that enables it. A button the layout lacks
    // is passed over.
    const auto bind = [this](const char* name, auto handler, auto update)
    {
        wxWindow* button = FindWindow(XRCID(name));
        if (!button)
            return;
        button->Bind(wxEVT_BUTTON, handler, this);
        if (update)
            button->Bind(wxEVT_UPDATE_UI, update, this);
    };
    bind("btnOK", &CWorkspaceSelectionDlg::OnOkButton, &CWorkspaceSelectionDlg::OnOkUpdateUI);
    bind("btnNew", &CWorkspaceSelectionDlg::OnNew, &CWorkspaceSelectionDlg::OnNewUpdateUI);
    // The cast gives the null handler a type. A plain nullptr would be deduced as nullptr_t, and
    // the Bind call inside the lambda would not compile.
    bind("btnCancel", &CWorkspaceSelectionDlg::OnCancel,
         static_cast<void (CWorkspaceSelectionDlg::*)(wxUpdateUIEvent&)>(nullptr));
    // Escape and the close box thus go through OnCancel, which refuses to close while a switch
    // runs.
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
        SetEscapeId(cancel->GetId());
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CWorkspaceSelectionDlg::OnItemActivated, this);
    m_pSettings->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CWorkspaceSelectionDlg::~CWorkspaceSelectionDlg()
{
    if (m_pList)
        m_pList->OnNavigateAway(true);
    m_pSettings->Finalise(static_cast<wxTopLevelWindow*>(this));
}

// Builds the list just before the dialog is shown. The order matters: the node is set first, then
// the rows are filled in, and only then can SetSelection search them for the workspace on the
// requested stream.
void CWorkspaceSelectionDlg::OnPreModal()
{
    CMyWorkspacesNodePtr mine =
        m_pFactory ? m_pFactory->GetMyWorkspacesNode() : CMyWorkspacesNodePtr();
    m_pList = new CWorkspaceSelectionListCtrl(this);
    m_pList->SetEnableSingleSelection(true);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstWorkspaces", m_pList);
    const CNodePtr node(mine.GetNode());
    if (m_pFilter)
        m_pFilter->SetCurrentNode(node);
    m_pList->SetNode(node);
    m_pList->PopulateIfNecessary(true);
    m_pList->SetSelection(m_nStreamID);
    // With no workspace chosen for the user (none on the stream), the first key that moves or
    // chooses takes the row the keyboard is on: in a list of one, Down alone would have
    // nowhere to go and Space nothing to choose. Return with nothing chosen is OK's own
    // refusal, as for an activated row, not a key that the disabled OK button swallows.
    m_pList->Bind(wxEVT_LIST_KEY_DOWN,
                  [this](wxListEvent& event)
                  {
                      const int key = event.GetKeyCode();
                      if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
                          m_pList->GetSelectedItemCount() == 0)
                      {
                          if (OnOk())
                              EndModal(wxID_OK);
                          return;
                      }
                      const bool moves = key == WXK_DOWN || key == WXK_UP || key == WXK_HOME ||
                                         key == WXK_END || key == WXK_SPACE;
                      // The key is swallowed when it has chosen a row, or the list would also move
                      // on. With the focus on the first of three rows and nothing chosen, Down
                      // chooses the first row, and the next Down goes to the second.
                      if (moves && ChooseKeyboardRow(event.GetIndex()))
                          return;
                      event.Skip();
                  });
    Layout();
    m_pList->SetFocus();
}

void CWorkspaceSelectionDlg::Refuse(const wchar_t* message)
{
    wxGetApp().DisplayMessage(message, MSG_STYLE, this, VCM::CString(), VCM::CString());
}

// True means that the caller may close the dialog now. False covers a refusal, a cancelled or
// failed step and a switch that has only been started. The busy test matters because message boxes
// and progress windows handle events, so a second press can arrive while the first is still at
// work.
bool CWorkspaceSelectionDlg::OnOk()
{
    if (m_bBusy)
        return false;
    m_bBusy = true;
    // Still busy while a switch started here runs.
    struct TDone
    {
        // Held by reference, so the destructor reads m_bSwitching as it stands on leaving, whether
        // by return or exception. After a refusal it is false and the dialog is free again; after
        // a started switch it is true and the dialog stays busy until SwitchDone.
        bool& busy;
        const bool& switching;
        ~TDone() { busy = switching; }
    } done{m_bBusy, m_bSwitching};
    try
    {
        return DoOk();
    }
    catch (const VRM::EProgressCancel&)
    {
        // The user stopped the work themselves, so no message is shown.
        return false;
    }
    catch (const EBaseException& error)
    {
        // The details go to the log, while the user sees a general message.
        wxLogWarning(L"Handled Exception: %s", error.GetErrorMessage().wc_str());
        Refuse(L"Failed to switch workspace to another stream.");
        return false;
    }
}

// Creates the stream for the stream data the dialog was opened with. On success m_nStreamID holds
// the new stream; on each failure the user is told why and m_nStreamID keeps its value, so OK can
// be tried again.
bool CWorkspaceSelectionDlg::CreateLinkedStream()
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection || !connection->IsConnected())
    {
        Refuse(L"The task you selected does not have a linked stream. You need to be online to "
               L"create a stream.");
        return false;
    }
    // Lives until the function returns, so the progress display covers the server calls that
    // follow.
    CServerProgressScope progress(connection, L"Creating the task's stream");
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
    {
        Refuse(L"The task you selected does not have a linked stream. You need to be online to "
               L"create a stream.");
        return false;
    }
    VRO::CStreamDataEnumPtr items = view->GetStreamDataEnumForID(m_nStreamDataID, false);
    if (!items.IsOk())
    {
        Refuse(L"Failed to create stream. Please check the event log.");
        return false;
    }
    VRO::TStreamData item;
    unsigned int pos = 0;
    if (!items->GetFirst(item, pos))
    {
        Refuse(L"Failed to create stream. The selected stream data is not valid.");
        return false;
    }
    // The new id goes into a local copy first. It is taken over only when the call returns 0 and
    // the id is not 0.
    unsigned int stream = m_nStreamID;
    if (items->CreateLinkedStream(item, stream, 0) != 0 || stream == 0)
    {
        Refuse(L"Failed to create stream. Please check the event log.");
        return false;
    }
    m_nStreamID = stream;
    // Refreshes the projects and streams nodes so that the new stream shows up there. A node the
    // factory has not kept is passed over.
    for (CNodePtr node :
         {m_pFactory->GetKeptNode(NODE_PROJECTS), m_pFactory->GetKeptNode(NODE_STREAMS)})
        if (node.IsOk())
            node->Refresh(-1, true, true);
    return true;
}

bool CWorkspaceSelectionDlg::DoOk()
{
    VCM::CArray<CNodePtr> selected;
    if (m_pList)
        m_pList->GetSelectedNodes(selected);
    // No row, several rows or a row that is not a workspace's root all end as null, and so in the
    // same refusal.
    VRW::CWorkspace* workspace = selected.GetSize() == 1 ? WorkspaceOfRow(selected[0]) : nullptr;
    if (!workspace)
    {
        Refuse(L"You must select a workspace.");
        return false;
    }
    CMappingFolderNodePtr node(static_cast<CMappingFolderNode*>(selected[0].GetNode()));
    // Must come before the comparison below, which needs the id of the stream created here.
    // CreateLinkedStream has already shown its own message if it fails.
    if (m_nStreamDataID != 0 && m_nStreamID == 0 && !CreateLinkedStream())
        return false;
    // A requested stream of 0 means that any stream will do. With the workspace on stream 7, a
    // request for 0 or 7 accepts it as it is, while a request for 12 starts a switch.
    if (m_nStreamID != 0 && m_nStreamID != workspace->GetStreamID())
    {
        VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
        VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
        if (!connection || !connection->IsConnected())
        {
            Refuse(L"The selected workspace is linked to a different stream. You need to be "
                   L"online to switch the workspace to this stream..");
            return false;
        }
        if (!workspace->IsSimpleWorkspace())
        {
            Refuse(L"You can't switch a multipath workspace to another stream");
            return false;
        }
        CServerProgressScope progress(connection, L"Switching the workspace");
        // For servers older than 2010.1.4 a workspace with local changes is refused here; for
        // newer ones the changes are not looked at.
        if (!connection->IsServerVersionAtLeast(2010, 1, 4, true))
        {
            VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = workspace->GetLocalChanges();
            bool any = false;
            // Looks for one changed item and stops at the first. A change without items does not
            // count, so empty changes do not block the switch.
            if (changes.IsOk())
                for (bool more = changes->GetFirst(); more && !any; more = changes->GetNext())
                {
                    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = changes->GetItems(nullptr);
                    any = items.IsOk() && items->GetFirst();
                }
            if (any)
            {
                Refuse(L"You can't switch a workspace with current changes to another stream");
                return false;
            }
        }
        CFrame* frame = MainFrame();
        // The workspace's tabs must be closed before its files move. If they do not close, the
        // switch is given up before anything has changed.
        if (frame && !frame->CloseWorkspacePspTabs(node))
            return false;
        const VCM::CString oldName = workspace->GetFriendlyName();
        // Notes whether the workspace was named after its stream, and has to do so before the
        // switch changes the stream path. A workspace "main" on "/app/main" moved to
        // "/app/release" will be renamed "release"; one called "mine" keeps its name.
        const bool followed = oldName.Compare(LastElement(workspace->GetDisplayStreamPath())) == 0;
        // The switch moves files and talks to the server: on a thread of its own, the dialog
        // waiting (and doing nothing else) until it ends.
        m_bBusy = true;
        // Without this flag the guard in OnOk would clear m_bBusy on return, and Cancel could
        // close the dialog during the switch.
        m_bSwitching = true;
        // The task gets the node's id instead of a pointer, as the node may be gone by the time
        // the switch ends. It takes its own reference to the workspace for the same reason.
        auto* task = new CWorkspaceSwitchTask(this, node->GetFactory()->GetWorkspace(), m_nStreamID,
                                              followed, node->GetID());
        new CWindowTaskWorker(
            this, task, static_cast<CWindowTaskWorker::TPart>(&CWorkspaceSwitchTask::Work),
            static_cast<CWindowTaskWorker::TPart>(&CWorkspaceSwitchTask::Complete), nullptr,
            CWindowTaskWorker::TARGET_OWNED);
        // Nothing has failed here: false only keeps the dialog open until SwitchDone closes it.
        return false;
    }
    Accept(node);
    return true;
}

// Records the result and shows the workspace in the main frame, but leaves closing to the caller:
// DoOk reports true, and SwitchDone ends the dialog itself.
void CWorkspaceSelectionDlg::Accept(CMappingFolderNodePtr node)
{
    VRW::CWorkspace* workspace = node->GetWorkspaceObject();
    m_nSelectedWorkspace = workspace ? workspace->GetID() : 0;
    node->Refresh(-1, true, true);
    if (CFrame* frame = MainFrame())
        frame->CreateWorkspacePerspective(node);
}

void CWorkspaceSelectionDlg::SwitchDone(int result, bool followed, unsigned int nodeID)
{
    // Both flags are cleared before anything can return, so that after a failed switch the user
    // can choose again or cancel.
    m_bSwitching = false;
    m_bBusy = false;
    // The node is looked up anew by its id. If it or its workspace is gone, the switch is reported
    // as failed even with a result of 0, since there is nothing left to accept.
    auto* root = dynamic_cast<CMappingFolderNode*>(CNode::FindNode(nodeID));
    VRW::CWorkspace* workspace = root ? root->GetWorkspaceObject() : nullptr;
    if (result != 0 || !workspace)
    {
        Refuse(L"Failed to switch workspace to another stream.");
        return;
    }
    // Gives the workspace the new stream's name and passes its read-only and monitored settings on
    // unchanged. The frame is told only if the update succeeded; otherwise the old name stays and
    // the switch still counts.
    if (followed)
    {
        VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
        VRW::CWorkspaceEnum* list = repos ? repos->GetWorkspaceEnum() : nullptr;
        const VCM::CString name = LastElement(workspace->GetDisplayStreamPath());
        if (list && !name.IsEmpty() &&
            list->UpdateWorkspace(workspace->GetID(), name, workspace->IsReadOnly(),
                                  workspace->IsMonitored()))
            if (CFrame* frame = MainFrame())
                frame->NtfWorkspaceUpdate();
    }
    // The folders may be the same nodes on the new stream, so that the refresh alone would
    // leave the windows naming the old one: they are told. The switch closed the tabs of the
    // workspace's perspective: it shows the workspace's own list again, not an empty pane.
    const CMappingFolderNodePtr node(root);
    root->UpdateTreeText();
    Accept(node);
    root->SetDirty(true);
    if (CFrame* frame = MainFrame())
        if (CPerspective* psp = frame->FindWorkspacePerspective(node))
            psp->SelectNode(CNodePtr(root));
    // EndModal is valid only while the dialog runs modally.
    if (IsModal())
        EndModal(wxID_OK);
}

// Returns true only if it chose a row, which tells the key handler to swallow the key. With a row
// already selected it does nothing, so the keys move through the list as usual.
bool CWorkspaceSelectionDlg::ChooseKeyboardRow(long row)
{
    if (!m_pList || m_pList->GetItemCount() == 0 || m_pList->GetSelectedItemCount() != 0)
        return false;
    // When the event names no row, the focused one is taken. If there is none either, GetNextItem
    // returns -1 and the maximum makes it 0, a row that exists because an empty list was ruled out
    // above.
    if (row < 0)
        row = std::max(0L, m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
    m_pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    return true;
}

void CWorkspaceSelectionDlg::OnItemActivated(wxListEvent&)
{
    // Activating a row follows the same path as the OK button, including the refusals and the
    // switch.
    if (OnOk())
        EndModal(wxID_OK);
}

void CWorkspaceSelectionDlg::OnOkButton(wxCommandEvent&)
{
    if (OnOk())
        EndModal(wxID_OK);
}

void CWorkspaceSelectionDlg::OnCancel(wxCommandEvent&)
{
    // A running switch cannot be left this way; the press is ignored until it has ended.
    if (!m_bBusy)
        EndModal(wxID_CANCEL);
}

void CWorkspaceSelectionDlg::OnNew(wxCommandEvent&)
{
    if (m_bBusy || !m_pFactory)
        return;
    std::unique_ptr<CWorkspacePropSheet> sheet;
    if (m_nStreamDataID != 0)
    {
        // The item as the server has it now.
        m_pFactory->GetStreamDataNode(m_nStreamDataID, true);
        // Looked up only after the refresh above, so that the sheet gets the current data. If no
        // node is found, or it is not a project item, the sheet for the plain stream below is used
        // instead.
        auto* item = dynamic_cast<IProjectItem*>(
            m_pFactory->FindTableNode(NODE_STREAM_TYPE, m_nStreamDataID));
        if (item)
            sheet = std::make_unique<CWorkspacePropSheet>(this, m_pFactory, item->GetStreamData(),
                                                          true);
    }
    if (!sheet)
        sheet =
            std::make_unique<CWorkspacePropSheet>(this, m_pFactory, m_nStreamID, VCM::CFilePath());
    const int result = sheet->RunPropertySheet();
    // Cancelling the sheet leads back to the list without a message.
    if (result == wxID_CANCEL)
        return;
    // A sheet that says OK without a new workspace made none.
    if (result == wxID_OK && sheet->GetNewMappingID() != 0)
    {
        // The new workspace's id becomes the dialog's result directly; Accept is not called for
        // it.
        m_nSelectedWorkspace = sheet->GetNewMappingID();
        m_bAssociateTask = false;
        EndModal(wxID_OK);
        return;
    }
    Refuse(L"Failed to create new workspace.");
}

void CWorkspaceSelectionDlg::OnOkUpdateUI(wxUpdateUIEvent& event)
{
    // Asked again and again while the dialog is idle, so the button follows the selection and the
    // busy state without further calls.
    event.Enable(!m_bBusy && m_pList && m_pList->GetSelectedItemCount() == 1);
}

void CWorkspaceSelectionDlg::OnNewUpdateUI(wxUpdateUIEvent& event)
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // Creating a workspace needs the server, so New is disabled when offline, whereas OK stays
    // enabled because a workspace already on the right stream can be chosen without a connection.
    event.Enable(!m_bBusy && connection && connection->IsConnected());
}

} // namespace TARNIX::VWX
