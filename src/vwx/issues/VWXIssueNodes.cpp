/*
 * Turns issue records from the server into nodes for saved views, single issues with their
 * children, and search results. Each DoRefreshEx follows the same path: a server call loads the
 * lookups and copies the issues into a vector, after which the node is flagged as needing a
 * connection, keeps its present children, or gets new ones from the factory. An issue's menu must
 * be built before its dynamic commands work, because PopulateTreeMenu fills the maps that
 * OnTreeUpdateUI and OnTreeCmd read by command ID. Changes to an issue end in refreshes of its
 * parents, the issue views or My Issues. Several forms are reached through opener objects, which
 * are tested before use.
 */
#include "vwxissues/VWXIssueNodes.h"

#include "vrm/VRMConnection.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueViewPickers.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/filedlg.h>
#include <wx/menu.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId IMAGE_ISSUE = static_cast<EImageId>(50);
constexpr EImageId IMAGE_ISSUE_VIEW = static_cast<EImageId>(57);
constexpr long EXPORT_DIALOG_STYLE = 134; // save, ask before overwriting, change the folder

// Shared by the view and the search results so that both show the same columns; a column past 3
// gets an empty header.
VCM::CString IssueListHeader(int column)
{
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

// Compares instead of subtracting because the values are unsigned: 2 against 5 gives -1, while 2 -
// 5 would wrap round to 4294967293.
int Compare(unsigned int a, unsigned int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Walks an issue list of the server from first to last, then lets the server drop it.
void TakeIssues(VRO::CIssueEnum* list, std::vector<VRO::TIssue>& issues,
                const std::function<bool(const VRO::TIssue&)>& keep = {})
{
    // A null list counts as one without issues. Callers that must tell the two apart check the
    // pointer themselves.
    if (!list)
        return;
    // Declared before the release holder and therefore destroyed after it, so the list is still
    // referenced while it is being dropped.
    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
    VRO::TListHold<VRO::CIssueEnum> release(list);
    VRO::TIssue issue;
    TARNIX::__POSITION* pos = nullptr;
    // Issues are appended to what the vector already holds, which lets a view collect the results
    // of several filters. Without a keep function every issue is taken.
    for (bool more = list->GetFirst(issue, pos); more; more = list->GetNext(issue, pos))
        if (!keep || keep(issue))
            issues.push_back(issue);
}

void AddIssueNodes(CReposNodeFactory* factory, const std::vector<VRO::TIssue>& issues,
                   VCM::CArray<CNodePtr>& children)
{
    for (const VRO::TIssue& issue : issues)
    {
        // An issue for which the factory gives no node is left out; the others keep the order of
        // the list.
        CIssueNodePtr node = factory->GetIssueNode(issue);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
}

// Gives an empty handle when there is no factory, so callers need only the one IsOk test.
CNodePtr MyIssuesOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetSingleRow(NODE_MY_ISSUES) : CNodePtr();
}

} // namespace

// The function-local static is created on first use, so installing an opener during start-up does
// not depend on the order in which globals are initialised.
CIssueOpeners& CIssueOpeners::Get()
{
    static CIssueOpeners openers;
    return openers;
}

// The issue passed in is not looked at: the whole My Issues list is refreshed, and nothing happens
// when the handle is empty.
void CMyIssuesNodeIssueFunctor::Implement(const VRO::TIssue&)
{
    if (!m_oMyIssues.IsOk())
        return;
    m_oMyIssues->Refresh(0, true, false);
    m_oMyIssues->SetDirty(false);
}

// Orders by type and then by numeric ID, not by the reference text. Type 2 ID 10, type 1 ID 50 and
// type 2 ID 9 come out as 1/50, 2/9, 2/10. Rows that are not issue nodes compare as equal.
int CompareIssueRows(CNodePtr first, CNodePtr second)
{
    auto* a = dynamic_cast<CIssueNode*>(first.GetNode());
    auto* b = dynamic_cast<CIssueNode*>(second.GetNode());
    if (!a || !b)
        return 0;
    const VRO::TIssue& x = a->GetIssue();
    const VRO::TIssue& y = b->GetIssue();
    if (x.TypeID != y.TypeID)
        return Compare(x.TypeID, y.TypeID);
    return Compare(x.ID, y.ID);
}

// ---- an issue view ----

CIssueViewNode::CIssueViewNode(CReposNodeFactory* factory, const VRO::TIssueView& view)
    : CNode(NODE_ISSUE_VIEW, factory, IMAGE_ISSUE_VIEW, IMAGE_ISSUE_VIEW, view.Name,
            NODE_PROP_CAN_OPEN),
      m_tView(view)
{
    // Column 0 is the sort column from the start, so the rows go through CompareIssueRows.
    SetSortCol(0, false);
}

CIssueViewNode::~CIssueViewNode() = default;

// The cast holds because the constructor accepts only a repository node factory and hands that one
// to the base.
CReposNodeFactory* CIssueViewNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Replaces the record and the title only; the children stay as listed under the former filters
// until the next refresh.
void CIssueViewNode::UpdateView(const VRO::TIssueView& view)
{
    m_tView = view;
    SetTitle(view.Name);
}

VCM::CString CIssueViewNode::GetListColHeader(int column) const
{
    return IssueListHeader(column);
}

// The special order applies only when both rows are issues and the first column is sorted; every
// other case is left to the base.
int CIssueViewNode::Sort(CNodePtr first, CNodePtr second, char column)
{
    if (column == 0 && first.GetType() == NODE_ISSUE && second.GetType() == NODE_ISSUE)
        return CompareIssueRows(first, second);
    return CNode::Sort(first, second, column);
}

void CIssueViewNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterIssueViewObject(psp, CNodePtr(this));
}

IWndDetail* CIssueViewNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current, unsigned int)
{
    // Listed first: that tells whether the node needs its server.
    Refresh(0, false, false);
    CPerspective* perspective = psp.operator->();
    if (!perspective)
        return nullptr;
    // The refresh above sets this state through DoRefreshEx when the call reports offline, and the
    // offline view then takes the place of the list.
    if (NeedsOnlineConnection())
        return perspective->GetOfflineView(current);
    CTreeListView* view = perspective->GetTreeListView(current);
    view->SetNode(CNodePtr(this));
    return view;
}

// Lists the issues of each filter in turn and builds the status text from the counts per type. It
// returns true on failure as well; what went wrong is expressed through the node's state.
bool CIssueViewNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // Cleared first, so a refresh that ends early does not leave counts from an earlier listing.
    m_strStatus.clear();
    CReposNodeFactory* factory = GetFactory();
    std::vector<VRO::TIssue> issues;
    std::map<unsigned int, int> counts;
    bool offline = false;
    // The call works on a copy, so its filters stay the same throughout even if the node's record
    // is replaced meanwhile.
    const VRO::TIssueView view = m_tView;
    const bool done = RunIssueCall(
        factory, L"Listing issues...",
        [&](VRO::CReposView& repos, VRM::CConnection& connection)
        {
            // Loaded in the same call because the status text below needs the type names.
            LoadIssueLookups(factory, connection);
            for (int i = 0; i < view.Filters.GetCount(); ++i)
                TakeIssues(repos.GetIssueEnumEx(view.Filters[i], true), issues,
                           [&](const VRO::TIssue& issue)
                           {
                               // Child issues are dropped before they are counted, which keeps the
                               // status in step with the rows shown.
                               if (view.TopLevelOnly && issue.HasParent)
                                   return false;
                               ++counts[issue.TypeID];
                               return true;
                           });
        },
        &offline);
    // Tested before the general failure so that being offline marks the node, while other failures
    // leave the present children in place.
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    if (!done)
    {
        KeepCurrentChildren();
        return true;
    }
    // The map is ordered by type ID, and so is the text: 3 issues of type 1 and 2 of type 4 might
    // read "3 Bug, 2 Task". A type that is not known is missing from the text, but its issues are
    // still listed.
    if (CIssueViewsNode* views = IssueViewsOf(factory))
        for (const auto& [typeID, count] : counts)
        {
            VRO::TIssueType type;
            if (!views->FindType(typeID, type))
                continue;
            VCM::CString part;
            part.Format(L"%d %s", count, type.Name.c_str());
            m_strStatus = m_strStatus.IsEmpty() ? part : m_strStatus + L", " + part;
        }
    AddIssueNodes(factory, issues, children);
    return true;
}

// Keeps ASCII letters, digits and a few marks and turns the rest into underscores, dots and
// accented letters included: "Q1: open/closed" becomes "Q1_ open_closed.csv". The extension is
// added afterwards, so its dot survives.
VCM::CString CIssueViewNode::ProposedExportName(const VCM::CString& viewName)
{
    std::wstring name(viewName.c_str());
    for (wchar_t& c : name)
    {
        const bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                          (c >= L'0' && c <= L'9') || c == L' ' || c == L'\t' || c == L'(' ||
                          c == L')' || c == L'-' || c == L'_' || c == L'&';
        if (!keep)
            c = L'_';
    }
    return VCM::CString(name + L".csv");
}

// Reports a failed export to the user itself, so callers need not show a message.
bool CIssueViewNode::ExportTo(const VCM::CString& path)
{
    if (OutputListAsCSV(path))
        return true;
    VCM::CString text;
    text.Format(L"Failed to create issue export file '%s'", path.c_str());
    IssueMessage(text);
    return false;
}

// OnTreeUpdateUI and OnTreeCmd also answer commands that are not appended here, such as delete,
// copy and properties.
void CIssueViewNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(ISSUE_CMD_MOVE, L"Mo&ve", L"Move the selected issue view to another folder.");
    menu.AppendSeparator();
    menu.AppendBitmap(ISSUE_CMD_EXPORT, L"&Export", L"Export the issue view to a file.",
                      static_cast<ETBImageId>(19));
    menu.AppendSeparator();
    AppendFindItem(menu);
}

// Decides from the view's permission bits and from which openers are installed; an ID not listed
// is refused and not passed to the base.
bool CIssueViewNode::OnTreeUpdateUI(unsigned int id)
{
    const unsigned int rights = m_tView.Permissions;
    switch (id)
    {
    case ISSUE_CMD_EXPORT:
    case ISSUE_CMD_FIND:
        return true;
    case ISSUE_CMD_PROPERTIES:
        // The command is offered only when its opener has been installed.
        return static_cast<bool>(CIssueViewOpeners::Get().m_fViewProperties);
    case ISSUE_CMD_COPY:
        return static_cast<bool>(CIssueViewOpeners::Get().m_fCopyView);
    case ISSUE_CMD_DELETE:
        return (rights & ISSUE_VIEW_DELETE) != 0;
    // Moving needs both rights: a user who may delete the view but not edit it is refused.
    case ISSUE_CMD_MOVE:
        return (rights & ISSUE_VIEW_DELETE) && (rights & ISSUE_VIEW_EDIT);
    default:
        return false;
    }
}

// True means the command was handled, which includes a dialog the user cancelled and an operation
// that failed; false is left for unknown IDs.
bool CIssueViewNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    CReposNodeFactory* factory = GetFactory();
    switch (id)
    {
    case ISSUE_CMD_EXPORT:
    {
        wxFileDialog dialog(IssuesMainWindow(), L"Export File", L"",
                            ProposedExportName(m_tView.Name).c_str(), L"*.csv",
                            EXPORT_DIALOG_STYLE);
        if (dialog.ShowModal() == wxID_OK)
            ExportTo(VCM::CString(dialog.GetPath()));
        return true;
    }
    case ISSUE_CMD_MOVE:
    {
        CIssueViewMoveDlg dialog(IssuesMainWindow(), factory, m_tView);
        // The whole views tree is refreshed because a move changes two places, the folder left and
        // the folder entered.
        if (dialog.ShowModal() == wxID_OK)
            if (CIssueViewsNode* views = IssueViewsOf(factory))
                views->Refresh(-1, true, true);
        return true;
    }
    case ISSUE_CMD_FIND:
        RunIssueSearch(factory);
        return true;
    case ISSUE_CMD_DELETE:
    {
        VCM::CString question;
        question.Format(L"Are you sure you want to delete the view '%s'", m_tView.Name.c_str());
        if (IssueMessage(question, ISSUE_MSG_DELETE, nullptr, L"Delete Issue View",
                         L"MsgIssueViewDelete") != wxID_YES)
            return true;
        // Starts as a failure, so a call that did not run or found no view list is not taken for a
        // deletion; only 0 counts as success.
        unsigned char result = 1;
        bool cancelled = false;
        // The ID is copied for the call, so the lambda does not reach back into the node's record.
        const unsigned int viewID = m_tView.ID;
        RunIssueCall(
            factory, L"Deleting the issue view...",
            [&](VRO::CReposView& view, VRM::CConnection&)
            {
                if (VRO::CIssueViewEnum* list = view.GetIssueViewEnum())
                    result = list->Delete(viewID);
            },
            nullptr, &cancelled);
        // Success is tested before cancellation: once the view is deleted, the parents must be
        // refreshed whatever else the call reports.
        if (result == 0)
        {
            RefreshParents(0, true, true);
            return true;
        }
        if (cancelled)
            return true; // the user's choice: nothing to report
        VCM::CString text;
        text.Format(L"An unexpected error occurred when attempting to delete issue view "
                    L"'%s'.\nPlease consult your issue setup manager.",
                    m_tView.Name.c_str());
        IssueMessage(text);
        return true;
    }
    case ISSUE_CMD_COPY:
    {
        const auto& open = CIssueViewOpeners::Get().m_fCopyView;
        if (open && open(IssuesMainWindow(), factory, m_tView) == wxID_OK)
            RefreshParents(0, true, true);
        return true;
    }
    case ISSUE_CMD_PROPERTIES:
    {
        const auto& open = CIssueViewOpeners::Get().m_fViewProperties;
        if (!open)
            return true;
        // Without the edit right the properties still open, but read-only, and whatever comes back
        // is ignored.
        const bool readOnly = (m_tView.Permissions & ISSUE_VIEW_EDIT) == 0;
        // The dialog works on a copy, so cancelling it leaves the node's record as it was.
        VRO::TIssueView updated = m_tView;
        if (open(IssuesMainWindow(), factory, m_tView.ID, readOnly, updated) == wxID_OK &&
            !readOnly)
        {
            UpdateView(updated);
            SetDirty(false);
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- the filter ----

wxMenu* CFilterIssueViewObject::GetMenu()
{
    // The filter can outlast a usable node handle; there is no menu then, and the caller has to
    // expect null.
    if (!m_oNode.IsOk())
        return nullptr;
    wxMenu* menu = ConstructMenu(m_oNode->GetListColCount());
    // Added before CheckSelection, which can then mark this entry too when it is the current
    // choice.
    menu->AppendRadioItem(FILTER_ALL_FIELDS, L"All Fields", L"Search All Issue Fields");
    CheckSelection(menu);
    return menu;
}

// With no filter set every child is shown, and a single-column choice is left to the base. Only
// the all-fields choice is worked out here, on the issue record and not on the row's displayed
// texts.
bool CFilterIssueViewObject::IncludeChild(CNodePtr child)
{
    if (!HasFilter())
        return true;
    if (m_nSelection != FILTER_ALL_FIELDS)
        return CFilterCommonObject::IncludeChild(child);
    CIssueNode* issue = nullptr;
    // A My Issues row is not an issue node itself, so the issue is reached through the row's link.
    if (child.GetType() == NODE_ISSUE)
        issue = dynamic_cast<CIssueNode*>(child.GetNode());
    else if (child.GetType() == NODE_MY_ISSUE)
        if (auto* row = dynamic_cast<ILinkedIssueRow*>(child.GetNode()))
            issue = row->GetLinkedIssueNode();
    // Searches the record's own field values, so text in a field that has no column can match as
    // well. A row without an issue behind it is filtered out.
    return issue &&
           issue->GetIssue().FieldValues.FindStringInProperties(GetFilterString(), false, true);
}

// ---- an issue ----

CIssueNode::CIssueNode(CReposNodeFactory* factory, const VRO::TIssue& issue)
    : CNode(NODE_ISSUE, factory, IMAGE_ISSUE, IMAGE_ISSUE, issue.Reference,
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN | NODE_PROP_CAN_CUT | NODE_PROP_CAN_PASTE),
      m_tIssue(issue)
{
    // Corrects the leaf property given to the base: an issue with children has to be expandable.
    SetIsTreeLeaf(!issue.HasChildren);
}

// Makes the node of an issue that is not on the server yet: it holds a type, a state and perhaps a
// parent, but no record to list children from. The m_bNew flag set here steers the title, the form
// request and the refresh.
CIssueNode::CIssueNode(CReposNodeFactory* factory, unsigned int typeID, unsigned int stateID,
                       const VCM::CString& typeName, unsigned int parentID)
    : CNode(NODE_ISSUE, factory, IMAGE_ISSUE, IMAGE_ISSUE, VCM::CString(),
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_CUT | NODE_PROP_CAN_PASTE),
      m_bNew(true), m_strTypeName(typeName), m_nParentID(parentID)
{
    VCM::CString title;
    title.Format(L"New %s", typeName.c_str());
    SetTitle(title);
    m_tIssue.TypeID = typeID;
    m_tIssue.StateID = stateID;
    SetDisplayWndIsPrimary(true);
}

CIssueNode::~CIssueNode() = default;

CReposNodeFactory* CIssueNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Can be null, so every user of the lookups tests the result and falls back to an empty text, a
// default image or no action.
CIssueViewsNode* CIssueNode::Views() const
{
    return IssueViewsOf(GetFactory());
}

// An unchanged record returns at once and leaves the title, leaf state and dirty flag alone. The
// test is written with the record's inequality operator, hence the double negation.
void CIssueNode::UpdateIssue(const VRO::TIssue& issue)
{
    if (!(issue != m_tIssue))
        return;
    m_tIssue = issue;
    SetTitle(issue.Reference);
    SetIsTreeLeaf(!issue.HasChildren);
    SetDirty(false);
}

// A new issue has no reference yet, so the title "New ..." made by the constructor is shown
// instead.
VCM::CString CIssueNode::GetTreeTxt()
{
    return m_bNew ? GetTitle() : m_tIssue.Reference;
}

VCM::CString CIssueNode::GetListColTxt(int column)
{
    CIssueViewsNode* views = Views();
    return views ? views->GetIssueTypeColTxt(column, m_tIssue) : VCM::CString();
}

// The picture follows the issue's state; without the views node and its lookups the general issue
// picture is used.
EImageId CIssueNode::GetTreeImage(bool)
{
    CIssueViewsNode* views = Views();
    if (!views)
        return IMAGE_ISSUE;
    return static_cast<EImageId>(
        CImageFactory::GetIssueImage(static_cast<int>(views->GetStateImage(m_tIssue.StateID))));
}

// The user ID is an output even when the answer is false, and it is 0 only if there is no
// connection. The user also owns an issue through one of their identities: user 5 owns an issue of
// owner 12 if 12 is among them.
bool CIssueNode::IsIssueOwner(unsigned int& userID)
{
    userID = 0;
    TIssueConnection connection = IssuesConnectionNow(GetFactory());
    if (!connection.IsOk())
        return false;
    userID = connection->GetUserID();
    if (m_tIssue.OwnerID == userID)
        return true;
    CIssueViewsNode* views = Views();
    return views && views->GetIdentities().Find(m_tIssue.OwnerID);
}

// Collects what the form needs into a request and leaves the window to the installed opener;
// without an opener there is no window.
IWndDetail* CIssueNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current, unsigned int)
{
    const auto& open = CIssueOpeners::Get().m_fForm;
    if (!open)
        return nullptr;
    CIssueOpeners::TFormRequest request;
    request.psp = psp;
    request.factory = GetFactory();
    request.typeID = m_tIssue.TypeID;
    if (m_bNew)
    {
        request.userID = IssuesUserID(GetFactory());
        request.title.Format(L"New %s", m_strTypeName.c_str());
        request.parentID = m_nParentID;
        // Lets the form bring My Issues up to date through this callback, as a new issue may
        // belong there.
        request.callback = new CMyIssuesNodeIssueFunctor(MyIssuesOf(GetFactory()));
    }
    else
    {
        unsigned int userID = 0;
        // Ownership decides both the wording and the access: an owner gets "Amend" and an editable
        // form, anyone else gets "View" and a read-only one. Without a connection the user counts
        // as no owner.
        const bool owner = IsIssueOwner(userID);
        request.userID = userID;
        request.title.Format(L"%s '%s'", owner ? L"Amend" : L"View", m_tIssue.Reference.c_str());
        request.issueID = m_tIssue.ID;
        request.readOnly = !owner;
    }
    return open(request, current);
}

bool CIssueNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // The record already says that there are no children, so no server call is spent on finding
    // that out.
    if (m_bNew || !m_tIssue.HasChildren)
        return true;
    CReposNodeFactory* factory = GetFactory();
    std::vector<VRO::TIssue> issues;
    bool listed = false;
    bool offline = false;
    const unsigned int id = m_tIssue.ID;
    const bool done = RunIssueCall(
        factory, L"Listing child issues...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            LoadIssueLookups(factory, connection);
            VRO::CIssueEnum* list = view.GetIssueChildEnum(id, true);
            // Keeps a null list apart from an empty one, which TakeIssues alone would treat alike.
            listed = list != nullptr;
            TakeIssues(list, issues);
        },
        &offline);
    // A call that completed without giving a list is handled like being offline, and not as an
    // issue without children.
    if (offline || (done && !listed))
    {
        SetNeedOnlineConnection();
        return true;
    }
    if (!done)
    {
        KeepCurrentChildren();
        return true;
    }
    AddIssueNodes(factory, issues, children);
    return true;
}

// Activating the row is the same as choosing its properties, so both routes open the same window.
bool CIssueNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(ISSUE_CMD_PROPERTIES, psp);
}

void CIssueNode::DoEditProperties(CPerspectivePtr psp)
{
    if (psp.GetPerspective())
        psp->OpenWindow(CNodePtr(this), 0, 0);
}

// Command IDs are handed out by position, first to the actions and then to the child types. With
// three actions of which the second is not valid, the actions take offsets 1 to 3, the second is
// left out of the menu, and the first child type gets offset 4.
void CIssueNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // The same IDs are given out again for each menu, so entries of the former menu must go or an
    // ID could still lead to an old action.
    m_mActions.clear();
    m_mChildTypes.clear();
    m_mEnabled.clear();
    CIssueViewsNode* views = Views();
    // The menu is built from lookups already in memory; when they are not loaded or there is no
    // connection, only the closing separator is added.
    if (views && views->CachesLoaded() && IssuesConnectionNow(GetFactory()).IsOk())
    {
        // Starts at 1 because OnTreeUpdateUI and OnTreeCmd treat the first dynamic ID itself as a
        // boundary that runs nothing.
        unsigned int n = 1;
        for (const VRO::TIssueAction& action : views->GetActionsOfType(m_tIssue.TypeID))
        {
            const unsigned int command = ISSUE_CMD_FIRST_DYNAMIC + n;
            m_mActions[command] = action;
            // The verdict is stored for refused actions too, so the later handlers answer from the
            // same decision that shaped the menu.
            const bool enabled = views->IsValidAction(m_tIssue, action);
            m_mEnabled[command] = enabled;
            if (enabled)
                menu.AppendTreeBitmap(
                    static_cast<int>(command), action.Name, action.Label,
                    static_cast<EImageId>(CImageFactory::GetIssueImage(
                        static_cast<int>(views->GetStateImage(action.EndStateID)))));
            ++n;
        }
        VRO::TIssueType type;
        if (views->FindType(m_tIssue.TypeID, type) && type.ChildTypes.GetCount() > 0)
        {
            menu.AppendSeparator();
            for (int i = 0; i < type.ChildTypes.GetCount(); ++i)
            {
                VRO::TIssueType child;
                // A child type that is not known is passed over without using up a command ID.
                if (!views->FindType(type.ChildTypes[i], child))
                    continue;
                const unsigned int command = ISSUE_CMD_FIRST_DYNAMIC + n;
                VCM::CString text;
                text.Format(L"New %s", child.Name.c_str());
                menu.Append(static_cast<int>(command), text, VCM::CString());
                m_mChildTypes[command] = child;
                // Unlike a refused action, a child type the user may not create stays in the menu
                // and is disabled through this entry.
                m_mEnabled[command] = views->IsValidCreationAction(views->GetUserID(), child);
                ++n;
            }
        }
        if (m_tIssue.HasParent)
        {
            menu.AppendSeparator();
            menu.Append(ISSUE_CMD_REMOVE_PARENT, L"Remove Parent Ownership",
                        L"Make the issue a root issue without a parent");
        }
    }
    menu.AppendSeparator();
}

// Answers dynamic IDs from the map the menu filled, so one that the current menu did not hand out
// is disabled.
bool CIssueNode::OnTreeUpdateUI(unsigned int id)
{
    if (id > ISSUE_CMD_FIRST_DYNAMIC && id <= ISSUE_CMD_LAST_ACTION)
    {
        const auto found = m_mEnabled.find(id);
        return found != m_mEnabled.end() && found->second;
    }
    // Catches what the range above leaves over, the first dynamic ID and the one just past the
    // last action, so neither reaches the base.
    if (id >= ISSUE_CMD_FIRST_DYNAMIC && id <= ISSUE_CMD_LAST_ACTION + 1)
        return false;
    if (id == ISSUE_CMD_REMOVE_PARENT)
        return m_tIssue.HasParent;
    if (id == ISSUE_CMD_PROPERTIES)
        return true;
    return CNode::OnTreeUpdateUI(id);
}

// Dynamic IDs are looked up first among the actions and then among the child types. The whole
// dynamic range is reported as handled, even when nothing is run.
bool CIssueNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id == ISSUE_CMD_PROPERTIES)
    {
        DoEditProperties(psp);
        return true;
    }
    if (id == ISSUE_CMD_REMOVE_PARENT)
    {
        RemoveParents();
        return true;
    }
    if (id >= ISSUE_CMD_FIRST_DYNAMIC && id <= ISSUE_CMD_LAST_ACTION + 1)
    {
        if (id == ISSUE_CMD_FIRST_DYNAMIC || id > ISSUE_CMD_LAST_ACTION)
            return true;
        const auto action = m_mActions.find(id);
        if (action != m_mActions.end())
        {
            // The menu writes both maps for each ID, so this subscript finds an existing entry and
            // does not add one.
            if (m_mEnabled[id])
                PerformAction(action->second, psp);
            return true;
        }
        const auto child = m_mChildTypes.find(id);
        if (child != m_mChildTypes.end() && m_mEnabled[id])
            NewChild(child->second, psp);
        return true;
    }
    return CNode::OnTreeCmd(id, psp);
}

// Unlinks the issue from each of its parents and reports every parent that could not be removed.
// The messages are shown after the call, not from inside it.
void CIssueNode::RemoveParents()
{
    CReposNodeFactory* factory = GetFactory();
    std::vector<VRO::TIssue> parents;
    std::vector<unsigned char> results;
    bool listed = false;
    const unsigned int id = m_tIssue.ID;
    const bool done = RunIssueCall(
        factory, L"Removing the parent issues...",
        [&](VRO::CReposView& view, VRM::CConnection&)
        {
            VRO::CIssueEnum* list = view.GetIssueParentEnum(id);
            if (!list)
                return;
            // Set once the server has given a list, which separates an issue without parents from
            // a server that gives no parent list at all.
            listed = true;
            VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
            // All parents are copied out first, so the links are not changed while their list is
            // being walked.
            TakeIssues(list, parents);
            VRO::CIssueEnum* issues = view.GetIssueEnum();
            VCM::TObjectInvokeRef<VRO::CIssueEnum> holdIssues(issues);
            VRO::TListHold<VRO::CIssueEnum> release(issues);
            VCM::CArray<unsigned int> child;
            child.Add(id);
            // One request per parent, so that results[i] belongs to parents[i]. A result of 0 is
            // success; without an issue list each parent is recorded as failed.
            for (const VRO::TIssue& parent : parents)
                results.push_back(issues ? issues->DeleteIssueChildren(parent.ID, child) : 1);
        });
    // The call failed before a list was obtained, so the message about the server version would be
    // misleading.
    if (!done && !listed)
        return;
    if (!listed)
    {
        IssueMessage(L"Failed to enumerate parent issues. Please check the server version "
                     L"supports this operation.");
        return;
    }
    bool all = done;
    for (size_t i = 0; i < parents.size(); ++i)
    {
        // The results can be shorter than the parents if the call broke off. With three parents
        // and the results 0 and 1, the second and the third are reported as failed.
        if (i < results.size() && results[i] == 0)
            continue;
        all = false;
        VCM::CString text;
        text.Format(L"Failed to remove parent '%s'. Please consult the event log for further "
                    L"details.",
                    parents[i].Reference.c_str());
        IssueMessage(text);
    }
    // Refreshed only when every removal succeeded; an issue that turned out to have no parents
    // counts as success too.
    if (all)
        if (CIssueViewsNode* views = Views())
            views->Refresh(-1, true, true);
}

// An issue tied to a change review goes through the review form, which takes the action over
// entirely. It is performed directly when there is no review, or when the review is missing and
// the user agrees to go on.
void CIssueNode::PerformAction(const VRO::TIssueAction& action, CPerspectivePtr psp)
{
    if (m_tIssue.ReviewChangeID != 0)
    {
        CReposNodeFactory* factory = GetFactory();
        VRO::TChange review;
        bool found = false;
        // Set as soon as the call's body runs, so a review that does not exist is told apart from
        // a server that was not reached. In the second case the action is given up.
        bool online = false;
        const unsigned int reviewID = m_tIssue.ReviewChangeID;
        RunIssueCall(factory, L"Looking for the change review...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         online = true;
                         VCM::TObjectInvokeRef<VRO::CChangeEnum> changes(view.EnumReviewChanges(0));
                         VRO::TListHold<VRO::CChangeEnum> release(changes.GetObject());
                         if (!changes.IsOk())
                             return;
                         VRO::TChange change;
                         VRO::POSITION pos = nullptr;
                         // The match is copied out because the loop fetches one more change before
                         // it tests the found flag, which overwrites the loop's record.
                         for (bool more = changes->GetFirst(change, pos); more && !found;
                              more = changes->GetNext(change, pos))
                             if (change.m_nChangeID == reviewID)
                                 review = change, found = true;
                     });
        if (!online)
            return;
        if (found)
        {
            const auto& open = CIssueOpeners::Get().m_fReviewAction;
            // The stream node is asked for before the stream factory, and the form opens only if
            // both are there and an opener is installed; any gap leads to the same message.
            const bool opened = factory->GetStreamNode(review.m_nStreamID).IsOk() &&
                                factory->FindStreamFactory(review.m_nStreamID) && open &&
                                open(psp, factory, review, m_tIssue, action.ID);
            if (!opened)
                IssueMessage(L"Unable to perform action on issue because the stream is "
                             L"unavailable.\nPlease consult your issue setup manager.");
            return;
        }
        VCM::CString question;
        question.Format(L"The change review for '%s' cannot be found.\nDo you want to perform "
                        L"the action anyway?",
                        m_tIssue.Reference.c_str());
        if (IssueMessage(question, ISSUE_MSG_ASK) != wxID_YES)
            return;
    }
    // The parents are refreshed only after DirectAction has stored the new record in this node.
    if (DirectAction(action))
    {
        RefreshAllParents();
        SetDirty(false);
    }
}

// True only when the action was carried out; the node then holds the record the manager ended
// with, including the new state.
bool CIssueNode::DirectAction(const VRO::TIssueAction& action)
{
    TIssueConnection connection = IssuesConnectionNow(GetFactory());
    if (!connection.IsOk())
        return false;
    CUserIssueActionMgr manager(IssuesMainWindow(), GetFactory());
    // A local copy goes to the manager, so the ID in the node's own record is not exposed to it.
    unsigned int issueID = m_tIssue.ID;
    if (!manager.DoAction(connection->GetUserID(), m_tIssue.TypeID, action.ID, issueID,
                          CUserIssueActionMgr::ACTION_NORMAL, nullptr))
        return false;
    UpdateIssue(manager.GetIssue());
    return true;
}

// The child starts in the state where its type's creation action ends. If that action is not found
// or there is no connection, the state stays 0 and the node is still opened.
void CIssueNode::NewChild(const VRO::TIssueType& type, CPerspectivePtr psp)
{
    unsigned int initial = 0;
    VRO::TIssueAction creation;
    CIssueViewsNode* views = Views();
    if (views && IssuesConnectionNow(GetFactory()).IsOk() &&
        views->FindAction(type.CreationActionID, creation))
        initial = creation.EndStateID;
    CIssueNodePtr node = GetFactory()->GetNewIssueNode(type.ID, initial, type.Name, m_tIssue.ID);
    if (node.IsOk() && psp.GetPerspective())
        psp->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
}

// Brings the server's table of the user's issues up to date before the nodes are refreshed, since
// the other order could show the table's former content.
void CIssueNode::RefreshAllParents()
{
    CReposNodeFactory* factory = GetFactory();
    if (IssuesConnectionNow(factory).IsOk())
    {
        CConnectionNodeFactory* connections = factory->GetConnectionFactory();
        const VCM::CString filter =
            connections ? connections->GetMyIssuesFilter(false) : VCM::CString();
        RunIssueCall(factory, L"Updating your issues...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         // Without a filter there is nothing to update the table with, so that
                         // step is left out and only the nodes are refreshed.
                         if (!filter.IsEmpty())
                             view.UpdateUserIssueTbl(filter);
                     });
    }
    // Tells whether My Issues is among the ancestors. If it is, RefreshParents covers it and a
    // separate refresh would list it twice.
    bool underMyIssues = false;
    VCM::CArray<CNodePtr> ancestors;
    GetAllParents(ancestors);
    for (int i = 0; i < ancestors.GetCount(); ++i)
        if (ancestors[i].GetType() == NODE_MY_ISSUES)
            underMyIssues = true;
    RefreshParents(0, true, true);
    if (!underMyIssues)
        if (CNodePtr myIssues = MyIssuesOf(factory); myIssues.IsOk())
            myIssues->Refresh(0, true, true);
}

// Makes issues that were cut into children of this one. All items are checked before the server is
// called, so one unsuitable item means that nothing is pasted.
void CIssueNode::DoEditPaste()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    VCM::CArray<CNodePtr> nodes;
    bool cut = false;
    frame->GetCopyNodes(nodes, cut);
    // Only cut nodes are accepted; copied ones are ignored without a message.
    if (nodes.GetCount() == 0 || !cut)
        return;
    VCM::CArray<unsigned int> ids;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        auto* issue = nodes[i].GetType() == NODE_ISSUE
                          ? dynamic_cast<CIssueNode*>(nodes[i].GetNode())
                          : nullptr;
        // A new issue has no server ID yet and cannot be linked, so it is refused like an item of
        // another kind.
        if (!issue || issue->IsNewIssue())
        {
            IssueMessage(L"Failed to paste issue children. All copied items must be issues.");
            return;
        }
        if (issue->GetIssueID() == m_tIssue.ID)
        {
            IssueMessage(L"Failed to paste issue children. An issue cannot be its own child.");
            return;
        }
        ids.Add(issue->GetIssueID());
    }
    bool listed = false;
    // Starts as a failure, so only an answer of 0 from the server counts as success.
    unsigned char result = 1;
    bool offline = false;
    const unsigned int id = m_tIssue.ID;
    const bool done = RunIssueCall(
        GetFactory(), L"Pasting the child issues...",
        [&](VRO::CReposView& view, VRM::CConnection&)
        {
            VRO::CIssueEnum* issues = view.GetIssueEnum();
            if (!issues)
                return;
            listed = true;
            VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(issues);
            VRO::TListHold<VRO::CIssueEnum> release(issues);
            result = issues->AddIssueChildren(id, ids);
        },
        &offline);
    // The tests run from the most specific cause to the most general: offline, no issue list,
    // missing permission, then any other failure.
    if (offline)
    {
        IssueMessage(L"Failed to paste issue children. Failed to go online.");
        return;
    }
    if (done && !listed)
    {
        IssueMessage(L"Failed to paste issue children. Failed to enumerate issues.");
        return;
    }
    if (result == 4)
    {
        IssueMessage(L"Failed to paste issue children. You do not have the necessary\n"
                     L"permissions (as defined in the issue type properties).");
        return;
    }
    if (!done || result != 0)
    {
        IssueMessage(L"Failed to paste issue children. Please consult the event log for details.");
        return;
    }
    // Takes the cut mark off the nodes, so pasting the same ones again stops at the test above.
    frame->SetCopyNodes(nodes, false);
    // This node gains the children, while the views can change elsewhere, for instance where a
    // view shows only top-level issues and the pasted ones drop out.
    Refresh(0, true, true);
    if (CIssueViewsNode* views = Views())
        views->Refresh(-1, true, true);
}

// ---- search results ----

CIssueFindResultNode::CIssueFindResultNode(CReposNodeFactory* factory)
    : CNode(NODE_ISSUE_FIND_RESULT, factory, IMAGE_ISSUE_VIEW, IMAGE_ISSUE_VIEW, L"Results",
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN)
{
    SetListColWidth(1, -2);
    SetSortCol(0, false);
}

CIssueFindResultNode::~CIssueFindResultNode() = default;

CReposNodeFactory* CIssueFindResultNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Only stores the search; it is carried out by the next refresh of the node.
void CIssueFindResultNode::SetParams(const VCM::CString& text, bool matchCase,
                                     const VCM::CArray<unsigned int>& types)
{
    m_strText = text;
    m_bMatchCase = matchCase;
    m_aTypes = types;
}

VCM::CString CIssueFindResultNode::GetListColHeader(int column) const
{
    return IssueListHeader(column);
}

// Uses the same order as an issue view, by type and then by ID.
int CIssueFindResultNode::Sort(CNodePtr first, CNodePtr second, char column)
{
    if (column == 0 && first.GetType() == NODE_ISSUE && second.GetType() == NODE_ISSUE)
        return CompareIssueRows(first, second);
    return CNode::Sort(first, second, column);
}

// Runs the stored search. A null list from the server shows as no results, because TakeIssues
// accepts it and, unlike the listing of child issues, no separate check is made.
bool CIssueFindResultNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // With no search text the node is simply empty, and the server is not asked.
    if (m_strText.IsEmpty())
        return true;
    CReposNodeFactory* factory = GetFactory();
    std::vector<VRO::TIssue> issues;
    bool offline = false;
    const bool done = RunIssueCall(
        factory, L"Searching issues...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            LoadIssueLookups(factory, connection);
            TakeIssues(view.GetIssueSearchEnum(m_strText, m_bMatchCase, m_aTypes), issues);
        },
        &offline);
    // Being offline marks the node, while any other failure keeps the results of the previous
    // search on display.
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    if (!done)
    {
        KeepCurrentChildren();
        return true;
    }
    AddIssueNodes(factory, issues, children);
    return true;
}

} // namespace TARNIX::VWX
