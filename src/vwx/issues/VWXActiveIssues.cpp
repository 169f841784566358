/*
 * Shows the active issues of one workspace as a tree node and lets the user choose issues to
 * activate in a dialog. The node takes its children from the user-issue rows of its workspace and
 * refreshes itself after the dialog ends with OK. Inside the dialog the tree decides which node
 * the list and the filter bar work on. On OK the selected rows first pass PrepareRows, which may
 * perform a state-changing action for an issue, and only then are their IDs handed to
 * ActivateIssues for the workspace. A derived form reuses the same window for browsing and closes
 * without activating anything.
 */
#include "vwxissues/VWXActiveIssues.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesNodeRows.h"
#include "vwxissues/VWXMyIssues.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId IMAGE_ACTIVE_ISSUES = static_cast<EImageId>(54);
constexpr unsigned int ACTIVE_LIST_SKIP_ACTIVATION = 8;
constexpr unsigned int ACTIVE_LIST_REUSABLE = 1;
constexpr long ACTIVE_LIST_STYLE = wxLC_REPORT | wxBORDER_NONE;
// With the root hidden, the children of the issues node form the top level, and wxTR_LINES_AT_ROOT
// draws the lines for that level too.
constexpr long ACTIVE_TREE_STYLE =
    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE;
const wchar_t* const PSZ_SETTINGS = L"Active Issue Dlg";
const wchar_t* const PSZ_SELECTION = L"Selection";

unsigned int WorkspaceIDOf(CMappingNodeFactory* factory)
{
    // 0 stands for no workspace, whether the factory or its workspace is missing.
    if (!factory)
        return 0;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    return workspace.IsOk() ? workspace.GetObject()->GetID() : 0;
}

unsigned int ReposIDOf(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    return proxy ? proxy->GetID() : 0;
}

CNodePtr IssuesRootOf(CReposNodeFactory* factory)
{
    CIssuesNodePtr issues = factory ? GetIssuesNode(*factory) : CIssuesNodePtr();
    return CNodePtr(issues.GetNode());
}

// Brings the user-issue table up to date as "My Issues" does; "My Issues" then shows it.
void RefreshUserIssueTable(CReposNodeFactory* factory)
{
    // Works only on a connection that is already up; otherwise the table stays as it is and the
    // dialog shows what it holds.
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!proxy || !proxy->IsConnected())
        return;
    CConnectionNodeFactory* connections = factory->GetConnectionFactory();
    const VCM::CString filter =
        connections ? connections->GetMyIssuesFilter(false) : VCM::CString();
    // Stays false when the call never runs its body or when there is no filter, and "My Issues" is
    // then not refreshed, as its table was not updated here.
    bool updated = false;
    RunIssueCall(factory, L"Updating your issues...",
                 [&](VRO::CReposView& view, VRM::CConnection& connection)
                 {
                     VRO::UpdateUserIssueTypeTbl(proxy);
                     LoadIssueLookups(factory, connection);
                     if (!filter.IsEmpty())
                         updated = UpdateMyIssuesTable(factory, view, filter);
                 });
    if (!updated)
        return;
    // The node is optional: the table has been updated in either case, and only an existing node
    // needs to be told.
    CMyIssuesNodePtr myIssues = factory->GetMyIssuesNode();
    if (myIssues.IsOk())
        myIssues->Refresh(0, true, false);
}

} // namespace

// ---- Active Issues ----

CActiveIssuesNode::CActiveIssuesNode(CMappingNodeFactory* factory)
    : CNode(NODE_ACTIVE_ISSUES, factory, IMAGE_ACTIVE_ISSUES, IMAGE_ACTIVE_ISSUES, L"Active Issues",
            NODE_PROP_CAN_OPEN)
{
    SetListColWidth(CIssueViewNode::N_COL_DISPLAY, -2);
}

CActiveIssuesNode::~CActiveIssuesNode() = default;

CMappingNodeFactory* CActiveIssuesNode::GetFactory() const
{
    // The constructor accepts nothing but a CMappingNodeFactory, which is what makes this downcast
    // valid.
    return static_cast<CMappingNodeFactory*>(CNode::GetFactory());
}

VCM::CString CActiveIssuesNode::GetTreeTxt()
{
    // Counts the children the node holds now, so the caption follows each refresh: 3 children give
    // "Active Issues (3)", and none gives the plain caption without a number.
    const int count = GetChildren().GetSize();
    if (count <= 0)
        return L"Active Issues";
    VCM::CString text;
    text.Format(L"Active Issues (%d)", count);
    return text;
}

VCM::CString CActiveIssuesNode::GetListColTxt(int column)
{
    return column == 0 ? GetTreeTxt() : VCM::CString();
}

VCM::CString CActiveIssuesNode::GetListColHeader(int column) const
{
    // These headers belong to the issue rows listed below the node. The node's own row fills only
    // column 0, as GetListColTxt shows.
    switch (column)
    {
    case 0:
        return L"Reference";
    case 1:
        return L"Description";
    case 2:
        return L"State";
    case 3:
        return L"Owner";
    default:
        return VCM::CString();
    }
}

void CActiveIssuesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CMappingNodeFactory* factory = GetFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!proxy)
        return;
    const unsigned int workspaceID = WorkspaceIDOf(factory);
    // The rows are copied first: the entries' refreshes may read the whole table, which the
    // proxy holds in the same place.
    std::vector<VRO::TUserIssue> rows;
    VRO::CUserIssueEnum* table = proxy->GetUserIssueEnumForMapping(workspaceID);
    VRO::TUserIssue row;
    for (bool more = table && table->GetFirst(row); more; more = table->GetNext(row))
        rows.push_back(row);
    for (const VRO::TUserIssue& one : rows)
    {
        // A row for which no entry can be had is left out, so the count in the caption can be
        // lower than the number of table rows.
        CMyIssueNodePtr entry = GetMyIssueNode(*repos, one);
        if (entry.IsOk())
            children.Add(CNodePtr(entry.GetNode()));
    }
}

void CActiveIssuesNode::PopulateTreeMenu(CCommonMenu& menu)
{
    AppendFindItem(menu);
    menu.AppendSeparator();
}

bool CActiveIssuesNode::OnTreeUpdateUI(unsigned int id)
{
    // Has to name the same commands OnTreeCmd handles; a new command needs an entry in both.
    return id == ISSUE_CMD_NEW_VIEW || id == ISSUE_CMD_FIND;
}

bool CActiveIssuesNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    CMappingNodeFactory* factory = GetFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    if (id == ISSUE_CMD_FIND)
    {
        RunIssueSearch(repos);
        return true;
    }
    if (id == ISSUE_CMD_NEW_VIEW)
    {
        // The last argument asks for the activating form, in which activating a row also confirms
        // the dialog. Only OK can have changed the workspace's issues, so Cancel needs no refresh.
        CActiveIssueSelectionDlg dialog(IssuesMainWindow(), repos, WorkspaceIDOf(factory), true);
        if (dialog.ShowModal() == wxID_OK)
            Refresh(0, true, true);
        // The command counts as handled even when the user cancelled.
        return true;
    }
    return false;
}

// ---- the tree of the dialog ----

CIssueTreeView::CIssueTreeView(wxWindow* parent, CPerspectivePtr psp, IWndDetail* detail,
                               CReposNodeFactory* factory, CFilterCtrl* filter)
    : CTreeView(parent, psp, IssuesRootOf(factory), ACTIVE_TREE_STYLE), m_pDetail(detail),
      m_pFilter(filter)
{
}

CIssueTreeView::~CIssueTreeView() = default;

bool CIssueTreeView::IncludeChildNode(CNodePtr node)
{
    // Other kinds of node found below the issues node are kept out of this tree.
    const TNodeType kind = node.GetType();
    return kind == NODE_ISSUE_VIEWS || kind == NODE_ISSUE_VIEW || kind == NODE_ISSUE_VIEW_FOLDER ||
           kind == NODE_ISSUE || kind == NODE_MY_ISSUE || kind == NODE_MY_ISSUES;
}

void CIssueTreeView::DoItemSelected(const wxTreeItemId& item, int)
{
    // The list is told before anything else happens, while it still shows its old node and before
    // the refresh below can change the nodes.
    if (m_pDetail)
        m_pDetail->OnNavigateAway(false);
    CNodePtr node = GetNodeFromItemId(item);
    if (node.IsOk() && node->RefreshOnSelection())
        node->Refresh(0, true, true);
    // Only issue views and "My Issues" are shown in the list. For any other kind, such as a
    // folder, the filter and the list both get an empty node further down, so no rows of the
    // earlier selection remain beside the new one.
    if (node.IsOk() && (node.GetType() == NODE_ISSUE_VIEW || node.GetType() == NODE_MY_ISSUES))
    {
        if (m_pFilter)
            m_pFilter->SetCurrentNode(node);
        if (m_pDetail)
        {
            m_pDetail->SetNode(node);
            m_pDetail->PopulateIfNecessary(true);
        }
        return;
    }
    if (m_pFilter)
        m_pFilter->SetCurrentNode(CNodePtr());
    if (m_pDetail)
    {
        m_pDetail->SetNode(CNodePtr());
        m_pDetail->PopulateIfNecessary(true);
    }
}

// ---- the selection dialog ----

CActiveIssueSelectionDlg::CActiveIssueSelectionDlg(wxWindow* parent, CReposNodeFactory* factory,
                                                   unsigned int workspaceID, bool activation)
    : m_pFactory(factory), m_nWorkspaceID(workspaceID),
      m_pSettings(
          std::make_unique<CSingleSplitterDlgConfig>(PSZ_SETTINGS, ReposIDOf(factory), workspaceID))
{
    // Runs before the tree is built, so the tree and the list start from the updated table.
    RefreshUserIssueTable(factory);
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    // Tells the destructor that there is a layout to save and a resource to unload. When loading
    // fails the constructor has returned before this point without creating any control, which is
    // why the other methods test m_pList and m_pTree first.
    m_bLoaded = true;
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->RunModalDialog(this);
        // Remembers that the frame was told about this dialog, so that the destructor calls
        // EndModalDialog exactly when RunModalDialog was called.
        m_bOnStack = true;
        const wxIconBundle icons = frame->GetIconFromID(IMAGE_ACTIVE_ISSUES);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
    SetTitle(L"Select Issues");

    // Either panel may be absent from the resource; the controls then become children of the
    // dialog itself.
    wxWindow* listPanel = FindWindow(XRCID("pnlList"));
    wxWindow* treePanel = FindWindow(XRCID("pnlTree"));
    m_pFilter = new CFilterCtrl(listPanel ? listPanel : this, CPerspectivePtr());
    CWindow::AttachCtrl(L"fgnFilterBar", m_pFilter);
    m_pList = new CListView(listPanel ? listPanel : this, CPerspectivePtr(), 0, wxID_ANY,
                            ACTIVE_LIST_STYLE,
                            activation ? ACTIVE_LIST_SKIP_ACTIVATION : ACTIVE_LIST_REUSABLE);
    // Created after the list and the filter because it is handed both and drives them on every
    // selection.
    m_pTree = new CIssueTreeView(treePanel ? treePanel : this, CPerspectivePtr(), m_pList, factory,
                                 m_pFilter);
    CWindow::AttachCtrl(L"fgnTree", m_pTree);
    CWindow::AttachCtrl(L"fgnList", m_pList);
    m_pList->Initialise();
    // Clears the single-selection style, so several issues can be chosen and activated in one go.
    m_pList->SetSingleStyle(wxLC_SINGLE_SEL, false);
    m_pList->SetEnableSingleSelection(false);
    m_pTree->Populate();
    // Restores the tree selection DoOK stored. It comes after Populate, since a selection can only
    // be found among items that exist.
    VCM::CString selection;
    if (m_pSettings->Read(PSZ_SELECTION, &selection) && !selection.IsEmpty())
        m_pTree->ImportSelection(selection);

    Bind(wxEVT_BUTTON, &CActiveIssueSelectionDlg::OnOk, this, XRCID("btnOk"));
    Bind(wxEVT_BUTTON, &CActiveIssueSelectionDlg::OnCancel, this, XRCID("btnCancel"));
    // In the browsing form a double click or Enter on a row must not close the dialog, so the
    // event is bound only for activation.
    if (activation)
        Bind(wxEVT_LIST_ITEM_ACTIVATED, &CActiveIssueSelectionDlg::OnItemActivated, this);
    SetEscapeId(XRCID("btnCancel"));
    SetAffirmativeId(XRCID("btnOk"));
    Layout();
    // Comes last, when the splitter and all controls are in place, so that the stored layout is
    // applied to the finished window. The settings object was created with the repository ID and
    // the workspace ID.
    m_pSettings->Initialise(this, GetSplitter(), CDlgConfig::SIZE_MEDIUM);
}

CActiveIssueSelectionDlg::~CActiveIssueSelectionDlg()
{
    // The child windows are destroyed only by the window base class, after the members of this
    // class are gone. The list and the filter therefore give up their nodes here, while everything
    // they refer to still exists.
    if (m_pList)
    {
        m_pList->OnNavigateAway(true);
        m_pList->SetNode(CNodePtr());
    }
    if (m_pFilter)
        m_pFilter->SetCurrentNode(CNodePtr());
    if (m_bOnStack)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->EndModalDialog();
    // The layout is read from the live splitter, so it is saved here in the destructor body and
    // not left to the destruction of m_pSettings.
    if (m_bLoaded)
    {
        m_pSettings->Finalise(this, GetSplitter());
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES_ID));
    }
    if (m_pTree)
        m_pTree->DeleteAllItems();
}

wxSplitterWindow* CActiveIssueSelectionDlg::GetSplitter() const
{
    // Null when the resource has no such window or it is not a splitter.
    return dynamic_cast<wxSplitterWindow*>(FindWindow(XRCID("spltMain")));
}

int CActiveIssueSelectionDlg::GetIssueCount() const
{
    return m_pList ? static_cast<int>(m_pList->GetItemCount()) : 0;
}

bool CActiveIssueSelectionDlg::GetSelectedIssueIDs(VCM::CArray<unsigned int>& ids) const
{
    // False means there is no list at all; an empty selection still returns true. The IDs are
    // appended to what the caller's array already holds, and selected rows that are not issues are
    // skipped.
    if (!m_pList)
        return false;
    VCM::CArray<CNodePtr> rows;
    m_pList->GetSelectedNodes(rows);
    for (int i = 0; i < rows.GetSize(); ++i)
    {
        if (rows[i].GetType() == NODE_ISSUE)
            ids.Add(static_cast<CIssueNode*>(rows[i].GetNode())->GetIssueID());
        else if (rows[i].GetType() == NODE_MY_ISSUE)
            ids.Add(static_cast<CMyIssueNode*>(rows[i].GetNode())->GetIssueID());
    }
    return true;
}

bool CActiveIssueSelectionDlg::GetIssue(CNodePtr node, VRO::TUserIssue& row) const
{
    // The two kinds of row get their data differently. A "My Issues" entry carries its own
    // user-issue row, whereas an issue from a view is looked up by ID in the user-issue table, so
    // the result is false for an issue that table does not hold.
    if (node.GetType() == NODE_MY_ISSUE)
    {
        row = static_cast<CMyIssueNode*>(node.GetNode())->GetIssue();
        return true;
    }
    if (node.GetType() != NODE_ISSUE)
        return false;
    VRO::CReposViewProxy* proxy = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VRO::CUserIssueEnum* table = proxy ? proxy->GetUserIssueEnum() : nullptr;
    const unsigned int issueID = static_cast<CIssueNode*>(node.GetNode())->GetIssueID();
    return table && table->GetByID(issueID, row);
}

bool CActiveIssueSelectionDlg::UpdateIssueNode(CNodePtr node, const VRO::TUserIssue& row)
{
    // An entry of "My Issues" takes the given row directly. An issue node needs the full issue,
    // which is read again by its reference and passed to the factory.
    if (node.GetType() == NODE_MY_ISSUE)
    {
        static_cast<CMyIssueNode*>(node.GetNode())->UpdateIssue(row);
        return true;
    }
    if (node.GetType() != NODE_ISSUE)
        return false;
    VRO::TIssue issue;
    bool found = false;
    const VCM::CString reference = row.IssueRef;
    RunIssueCall(m_pFactory, L"Reading the issue...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::CIssueEnum* list = view.GetIssueEnumFromRef(reference);
                     if (!list)
                         return;
                     // Locals are destroyed in reverse order, so release lets go of the list
                     // before hold drops its reference to it.
                     VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
                     VRO::TListHold<VRO::CIssueEnum> release(list);
                     found = list->GetByRef(reference, issue);
                 });
    // The factory is used only after a successful read; found stays false when the call did not
    // run or the reference was not in the list.
    return found && m_pFactory->GetIssueNode(issue).IsOk();
}

void CActiveIssueSelectionDlg::OnOk(wxCommandEvent&)
{
    DoOK();
}

void CActiveIssueSelectionDlg::OnCancel(wxCommandEvent&)
{
    DoCancel();
}

void CActiveIssueSelectionDlg::OnItemActivated(wxListEvent&)
{
    // Takes the same path as the OK button, so the same checks are made.
    DoOK();
}

void CActiveIssueSelectionDlg::DoCancel()
{
    EndModal(wxID_CANCEL);
}

bool CActiveIssueSelectionDlg::PrepareRows(const VCM::CArray<CNodePtr>& rows)
{
    // True lets DoOK go on. Without a connection that works online no state can be read or
    // changed, so the rows pass unchecked.
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    if (!proxy || !proxy->WorkOnline())
        return true;
    // The connection's state list, fetched under the progress when it is not known yet; the
    // look-ups below read what it holds. Without one no state is ever found.
    VCM::TObjectInvokeRef<VRO::CIssueStateEnum> states;
    unsigned int userID = 0;
    // Set inside the call, so it remains false when the body never ran; the rows then pass as they
    // do offline.
    bool online = false;
    RunIssueCall(m_pFactory, L"Reading the issue states...",
                 [&](VRO::CReposView&, VRM::CConnection& connection)
                 {
                     online = true;
                     userID = connection.GetUserID();
                     states = IssueListOf<VRO::CIssueStateEnum>(connection.GetIssueStateEnum());
                 });
    if (!online)
        return true;
    const auto findState = [&](unsigned int id, VRO::TIssueState& state)
    { return states.IsOk() && states->GetByID(id, state); };
    CUserIssueActionMgr manager(this, m_pFactory);
    // Stops at the first refusal. With rows A, B and C and B refused, an action already performed
    // for A stays done, C is not looked at, and DoOK activates none of them.
    for (int i = 0; i < rows.GetSize(); ++i)
    {
        VRO::TUserIssue row;
        if (!GetIssue(rows[i], row))
        {
            IssueMessage(L"You must select a valid issue.", ISSUE_MSG_WARNING, this);
            return false;
        }
        VRO::TIssueState state;
        // An ActivationActionID of 0 means the state has no such action; the row then goes
        // straight to the test of Active below.
        if (findState(row.StateID, state) && state.ActivationActionID != 0)
        {
            // A copy is passed, so row.IssueID stays unchanged for the lookup after the action.
            unsigned int issueID = row.IssueID;
            if (manager.DoAction(userID, state.TypeID, state.ActivationActionID, issueID,
                                 CUserIssueActionMgr::ACTION_NORMAL, nullptr))
            {
                // The action may have moved the issue to another state, so the row is read again.
                // With the old row, the test of Active below would judge the state the issue has
                // just left.
                VRO::CReposViewProxy* repos = m_pFactory->GetRepos();
                VRO::CUserIssueEnum* table = repos ? repos->GetUserIssueEnum() : nullptr;
                if (!table || !table->GetByID(row.IssueID, row))
                {
                    IssueMessage(L"Cannot find issue.", ISSUE_MSG_WARNING, this);
                    return false;
                }
                if (!UpdateIssueNode(rows[i], row))
                {
                    IssueMessage(L"Failed to update issue.", ISSUE_MSG_ERROR, this);
                    return false;
                }
            }
            else
            {
                // The node is brought up to date even though the action failed, before the user is
                // told why the issue is refused.
                if (!UpdateIssueNode(rows[i], row))
                {
                    IssueMessage(L"Failed to update issue.", ISSUE_MSG_ERROR, this);
                    return false;
                }
                VCM::CString text;
                text.Format(L"Issue '%s' cannot be made active because the activation action "
                            L"could not be performed.\nPlease consult the issue administrator.",
                            row.IssueRef.c_str());
                IssueMessage(text, ISSUE_MSG_WARNING, this);
                return false;
            }
        }
        // Looks the state up again by the current StateID. If the action moved the issue from
        // state 4 to state 7, it is state 7 that must be active. A state that is not found does
        // not refuse the issue.
        if (findState(row.StateID, state) && !state.Active)
        {
            VCM::CString text;
            text.Format(L"Issue '%s' cannot be made active because it is '%s'.\nPlease consult "
                        L"the issue administrator.",
                        row.IssueRef.c_str(), state.Name.c_str());
            IssueMessage(text, ISSUE_MSG_WARNING, this);
            return false;
        }
    }
    return true;
}

void CActiveIssueSelectionDlg::DoOK()
{
    if (!m_pList)
        return;
    VCM::CArray<CNodePtr> rows;
    m_pList->GetSelectedNodes(rows);
    if (rows.GetSize() == 0)
    {
        IssueMessage(L"You must select the issues you want to become active", ISSUE_MSG_WARNING,
                     this);
        return;
    }
    // PrepareRows has already shown its message. The dialog stays open, so the user can change the
    // selection and try again.
    if (!PrepareRows(rows))
        return;
    // The IDs are gathered after PrepareRows, which may have changed the rows, and completely
    // before ActivateIssues is called. One row that cannot be read therefore prevents the
    // activation of all.
    VCM::CArray<unsigned int> ids;
    for (int i = 0; i < rows.GetSize(); ++i)
    {
        VRO::TUserIssue row;
        if (!GetIssue(rows[i], row))
        {
            IssueMessage(L"Failed to get Issue.", ISSUE_MSG_WARNING, this);
            return;
        }
        ids.Add(row.IssueID);
    }
    if (VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr)
    {
        repos->ActivateIssues(ids, m_nWorkspaceID);
        // The entries show their new workspace at once, wherever they are listed.
        if (CMyIssuesNodePtr myIssues = m_pFactory->GetMyIssuesNode(); myIssues.IsOk())
            myIssues->Refresh(0, true, true);
    }
    // Written only on this path, so Cancel leaves the remembered selection as it was, and an empty
    // selection does not overwrite it either.
    const VCM::CString selection = m_pTree ? m_pTree->ExportSelection() : VCM::CString();
    if (!selection.IsEmpty())
        m_pSettings->Write(PSZ_SELECTION, selection);
    EndModal(wxID_OK);
}

// ---- the browse-only form ----

CSCCIssueDlg::CSCCIssueDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int workspaceID)
    : CActiveIssueSelectionDlg(parent, factory, workspaceID, false)
{
    // The base constructor has loaded the shared resource by now. Both lookups allow for a missing
    // window, which also covers a resource that failed to load.
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
        cancel->Hide();
    if (wxWindow* message = FindWindow(XRCID("txtMsg")))
        message->Hide();
    // The base class tied Escape to the Cancel button, which is hidden here, so the key is moved
    // to the button that remains.
    SetEscapeId(XRCID("btnOk"));
    SetTitle(L"View/Modify Issues");
    Layout();
}

CSCCIssueDlg::~CSCCIssueDlg() = default;

void CSCCIssueDlg::DoOK()
{
    // Leaves out PrepareRows and ActivateIssues, so closing changes no issue and no workspace. The
    // tree selection is not stored either, which keeps the one remembered by the activating form.
    EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
