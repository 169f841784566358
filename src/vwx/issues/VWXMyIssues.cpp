/*
 * Keeps the user's issue rows of the local table in step with the server, shows them as list
 * entries and forwards issue commands to the full issue nodes. Refreshes and UpdateMyIssuesTable
 * both go through SyncMyIssuesTable, which updates the table from a server list and hands the same
 * records on for linking. CMyIssuesNode then builds its children, tree count and status text from
 * the table, so it still has rows to show offline. UpdateCreationTypes numbers the creatable types
 * as commands, and OnTreeCmd looks a chosen number up in that same map. An entry refers to its
 * issue node by node ID, which is resolved again at each use.
 */
#include "vwxissues/VWXMyIssues.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/log.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId IMAGE_MY_ISSUES = static_cast<EImageId>(56);
constexpr EImageId IMAGE_MY_ISSUE = static_cast<EImageId>(50);
constexpr unsigned int LAUNCH_CURRENT_PAGE = 0;

int CompareIDs(unsigned int a, unsigned int b)
{
    // Compared rather than subtracted: the IDs are unsigned, and a difference such as 3000000000 -
    // 1 does not fit the int result and would come out with the wrong sign.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A missing factory or proxy counts as offline. A true result therefore also proves the factory
// non-null, which DoRefreshEx relies on when it dereferences it.
bool IsConnected(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    return proxy && proxy->IsConnected();
}

// The issues of a server list, found by ID (the last of an ID counts).
struct TListedIssues
{
    // The map below holds positions in this array, so the array must not be reordered or shortened
    // while the map is in use.
    VCM::CArray<VRO::TIssue> records;           // as the list had them
    std::unordered_map<unsigned int, int> byID; // ID -> its last record

    // The pointer leads into the records array and lasts only as long as that array stays
    // unchanged. Null means the server did not list the issue.
    const VRO::TIssue* Find(unsigned int id) const
    {
        const auto found = byID.find(id);
        return found == byID.end() ? nullptr : &records[found->second];
    }
    // Counts distinct issues, not records: a list with the IDs 7, 9, 7 has three records but a
    // count of 2, and Find(7) gives the third record.
    size_t Count() const { return byID.size(); }
};

// Takes the issues out of a server list, which is dropped afterwards: each record moves over,
// none is copied.
void TakeIssueMap(VRO::CIssueEnum* list, TListedIssues& issues)
{
    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
    // Emptied before the records are taken, so that a failed take leaves a map that finds nothing
    // instead of one pointing at old positions.
    issues.byID.clear();
    if (!list->TakeIssues(issues.records))
        return;
    issues.byID.reserve(static_cast<size_t>(issues.records.GetCount()));
    for (int i = 0; i < issues.records.GetCount(); ++i)
        issues.byID.insert_or_assign(issues.records[i].ID, i);
}

// The sync of UpdateMyIssuesTable without the links: the listed issues by ID in `issues`.
bool SyncMyIssuesTable(CReposNodeFactory* factory, VRO::CReposView& view,
                       const VCM::CString& filter, TListedIssues& issues)
{
    // On false, the caller's issues are untouched. A missing user-issue table is no failure: the
    // listed issues are still handed back and the result is true.
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    VRO::CIssueEnum* list = proxy ? view.GetIssueEnum(filter, false, false) : nullptr;
    if (!list)
        return false;
    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
    VRO::TListHold<VRO::CIssueEnum> release(list);
    VRO::CUserIssueEnum* table = proxy->GetUserIssueEnum();
    // Must run before TakeIssueMap, which moves the records out of the list and would leave
    // nothing to sync with.
    if (table)
        table->SyncWithIssues(*list);
    TakeIssueMap(list, issues);
    return true;
}

// The entry of a row, linked to its issue when the server listed it.
CMyIssueNodePtr LinkedEntry(CReposNodeFactory& factory, const VRO::TUserIssue& row,
                            const TListedIssues& issues)
{
    CMyIssueNodePtr entry = GetMyIssueNode(factory, row);
    if (!entry.IsOk())
        return entry;
    // A row the server did not list keeps the link it already has; nothing is unlinked here.
    if (const VRO::TIssue* issue = issues.Find(row.IssueID))
        entry->LinkIssue(*issue);
    return entry;
}

} // namespace

CMyIssuesOpeners& CMyIssuesOpeners::Get()
{
    static CMyIssuesOpeners openers;
    return openers;
}

std::unique_ptr<VRO::CUserIssueTypeEnum> ReadUserIssueTypes(VRM::IConnectionProxyBase* proxy)
{
    VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
    if (!proxy || !db)
        return nullptr;
    // Null stands for every failure, be it no proxy, no database or a table that does not
    // initialise, so callers need one check only.
    auto types = std::make_unique<VRO::CUserIssueTypeEnum>(proxy, db);
    if (!types->Initialise())
        return nullptr;
    return types;
}

bool UpdateMyIssuesTable(CReposNodeFactory* factory, VRO::CReposView& view,
                         const VCM::CString& filter)
{
    TListedIssues issues;
    if (!SyncMyIssuesTable(factory, view, filter, issues))
        return false;
    // Every entry of a listed issue is linked now, so that no paint or update-UI query has to
    // look its issue up later.
    VRO::CUserIssueEnum* table = factory->GetRepos()->GetUserIssueEnum();
    // The factory and its repository need no check here: SyncMyIssuesTable returns true only after
    // it has used both. Rows without a listed issue are passed over before an entry is requested
    // for them.
    for (const VRO::TUserIssue* row = table ? table->GetFirstRow() : nullptr; row;
         row = table->GetNextRow())
        if (issues.Find(row->IssueID))
            LinkedEntry(*factory, *row, issues);
    return true;
}

int CompareMyIssueRows(CNodePtr first, CNodePtr second)
{
    // The type check has to come before the casts below, which are unchecked.
    if (first.GetType() != NODE_MY_ISSUE || second.GetType() != NODE_MY_ISSUE)
        return 0;
    auto* a = static_cast<CMyIssueNode*>(first.GetNode());
    auto* b = static_cast<CMyIssueNode*>(second.GetNode());
    const VRO::TUserIssue& x = a->GetIssue();
    const VRO::TUserIssue& y = b->GetIssue();
    // Type outranks issue ID: issue 5 of type 2 sorts after issue 9 of type 1, while within one
    // type issue 9 comes before issue 10.
    if (x.TypeID != y.TypeID)
        return CompareIDs(x.TypeID, y.TypeID);
    return CompareIDs(x.IssueID, y.IssueID);
}

// ---- My Issues ----

CMyIssuesNode::CMyIssuesNode(CReposNodeFactory* factory)
    : CNode(NODE_MY_ISSUES, factory, IMAGE_MY_ISSUES, IMAGE_MY_ISSUES, L"My Issues",
            NODE_PROP_CAN_OPEN),
      m_pActionMgr(std::make_unique<CUserIssueActionMgr>(IssuesMainWindow(), factory))
{
    // Column 0 is the Reference column, so the initial order is that of CompareMyIssueRows.
    SetSortCol(0, false);
}

// Defined here and not in the header, where CUserIssueActionMgr is only declared: the unique_ptr
// member needs the complete type to delete it.
CMyIssuesNode::~CMyIssuesNode() = default;

CReposNodeFactory* CMyIssuesNode::GetFactory() const
{
    // The unchecked cast holds because the constructor accepts no other kind of factory.
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

VCM::CString CMyIssuesNode::GetStatusText()
{
    // The own text exists only after a refresh that could name the types; until then, and while a
    // refresh is running, the base class text shows.
    return m_strStatus.IsEmpty() ? CNode::GetStatusText() : m_strStatus;
}

VCM::CString CMyIssuesNode::GetTreeTxt()
{
    // The number is that of the last finished refresh: with 3 entries the text is "My Issues (3)",
    // with none the brackets are dropped.
    if (m_nIssueCount == 0)
        return L"My Issues";
    VCM::CString text;
    text.Format(L"My Issues (%u)", m_nIssueCount);
    return text;
}

VCM::CString CMyIssuesNode::GetListColHeader(int column) const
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
    case 4:
        return L"Active Workspace";
    default:
        return VCM::CString();
    }
}

int CMyIssuesNode::Sort(CNodePtr first, CNodePtr second, char column)
{
    // The reference column sorts by numeric IDs, not by the text shown. Other columns, and pairs
    // that include another kind of node, take the base class order.
    if (column == 0 && first.GetType() == NODE_MY_ISSUE && second.GetType() == NODE_MY_ISSUE)
        return CompareMyIssueRows(first, second);
    return CNode::Sort(first, second, column);
}

void CMyIssuesNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterIssueViewObject(psp, CNodePtr(this));
}

bool CMyIssuesNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    m_strStatus.clear();
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    // Offline, the whole server step is skipped and the entries below come from the table as last
    // stored, without new links.
    const bool connected = IsConnected(factory);
    // The issues the server listed, each entry linked to its issue as the entries are made
    // below (as UpdateMyIssuesTable links them): one pass over the rows, not two.
    TListedIssues issues;
    if (connected)
    {
        CConnectionNodeFactory* connections = factory->GetConnectionFactory();
        const VCM::CString filter =
            connections ? connections->GetMyIssuesFilter(false) : VCM::CString();
        RunIssueCall(factory, L"Updating your issues...",
                     [&](VRO::CReposView& view, VRM::CConnection& connection)
                     {
                         VRO::UpdateUserIssueTypeTbl(factory->GetConnection());
                         LoadIssueLookups(factory, connection);
                         // An empty filter, which is also what a missing connection factory
                         // yields, means no sync; the table then stays as it is.
                         if (!filter.IsEmpty())
                             SyncMyIssuesTable(factory, view, filter, issues);
                     });
    }
    std::map<unsigned int, int> counts;
    VRO::CUserIssueEnum* table = proxy ? proxy->GetUserIssueEnum() : nullptr;
    // Room for as many entries as the last refresh found, or the server listed now.
    children.Reserve(static_cast<int>(std::max<size_t>(m_nIssueCount, issues.Count())));
    for (const VRO::TUserIssue* row = table ? table->GetFirstRow() : nullptr; row;
         row = table->GetNextRow())
    {
        CMyIssueNodePtr entry = LinkedEntry(*factory, *row, issues);
        // An entry that could not be made is left out of both the children and the type counts, so
        // the two stay in agreement.
        if (!entry.IsOk())
            continue;
        children.Add(CNodePtr(entry.GetNode()));
        ++counts[row->TypeID];
    }
    // The type names as the server call above loaded them: the status never waits for a list.
    TIssueConnection connection = IssuesConnectionNow(factory);
    CIssueViewsNode* views = IssueViewsOf(factory);
    const bool named = connection.IsOk() && views && views->IsLoadedFor(*connection.GetObject());
    // Built apart and stored whole: the server wait above lets another refresh of this node
    // run meanwhile, which must not leave its counts in front of these ("1 Bug, 1 Bug").
    VCM::CString status;
    // The map runs in type ID order, so 3 rows of type 1 (Bug) and 2 of type 4 (Task) give "3 Bug,
    // 2 Task". Types without a known name are left out of the text, though their rows still count
    // in the tree title. Without loaded look-ups the text stays empty and GetStatusText falls
    // back.
    if (named)
        for (const auto& [typeID, count] : counts)
        {
            VRO::TIssueType type;
            if (!views->FindType(typeID, type))
                continue;
            VCM::CString part;
            part.Format(L"%d %s", count, type.Name.c_str());
            status = status.IsEmpty() ? part : status + L", " + part;
        }
    m_strStatus = status;
    m_nIssueCount = static_cast<unsigned int>(children.GetSize());
    return true;
}

void CMyIssuesNode::UpdateCreationTypes()
{
    // Cleared first, so that every early return below leaves no creatable types at all, not those
    // of an earlier connection state.
    m_mCreationTypes.clear();
    m_mCreationImages.clear();
    CReposNodeFactory* factory = GetFactory();
    TIssueConnection connection = IssuesConnectionNow(factory);
    CIssueViewsNode* views = IssueViewsOf(factory);
    if (!connection.IsOk() || !factory->GetRepos() || !views)
        return;
    // The types, actions, states and creation rights are the connection's lists as the
    // refreshes load them, once per connection: a menu or tool bar built before any refresh
    // loads them under the connection's progress; every later build reads them as they are.
    if (!views->IsLoadedFor(*connection.GetObject()))
        RunIssueCall(factory, L"Reading the issue types...",
                     [&](VRO::CReposView&, VRM::CConnection& online)
                     { views->LoadLookups(online); });
    // Asked again because the load above may have failed; without look-ups neither names nor
    // rights could be told.
    if (!views->IsLoadedFor(*connection.GetObject()))
        return;
    std::unique_ptr<VRO::CUserIssueTypeEnum> userTypes =
        ReadUserIssueTypes(factory->GetConnection());
    if (!userTypes)
        return;
    // A type the look-ups do not know was made since they were read (an administrator's new
    // or copied type): they are read again, once, from the connection's lists as they are now.
    VRO::TUserIssueType known;
    bool unknown = false;
    // Stops at the first unknown type, since one is enough to call for a new read. A type still
    // unknown after that read is dropped by the main loop below.
    for (bool more = userTypes->GetFirst(known); more && !unknown; more = userTypes->GetNext(known))
    {
        VRO::TIssueType type;
        unknown = !views->FindType(known.TypeID, type);
    }
    if (unknown)
        RunIssueCall(factory, L"Reading the issue types...",
                     [&](VRO::CReposView&, VRM::CConnection& online)
                     { views->LoadLookups(online); });
    const unsigned int userID = connection->GetUserID();
    // Counts only the types offered, which keeps the commands contiguous: if the second of three
    // types may not be created, the first gets 20001 and the third 20002.
    unsigned int n = 0;
    unsigned int skipped = 0;
    VRO::TUserIssueType row;
    for (bool more = userTypes->GetFirst(row); more; more = userTypes->GetNext(row))
    {
        VRO::TIssueType type;
        // The lists the rights are read from are the connection's, loaded above.
        if (!views->FindType(row.TypeID, type) ||
            !m_pActionMgr->CanDoAction(userID, type.CreationActionID, false))
            continue;
        const unsigned int command = MY_ISSUES_CMD_FIRST_NEW + n;
        // Numbers from 20099 on belong to other commands, which the perspective routes first:
        // a type there would disconnect or synchronise instead of creating an issue.
        if (command > MY_ISSUES_CMD_LAST_NEW)
        {
            ++skipped;
            continue;
        }
        int image = IMAGE_MY_ISSUE;
        VRO::TIssueAction creation;
        VRO::TIssueState end;
        // The image is that of the state a new issue of this type ends up in after its creation
        // action. If the action or the state is unknown, the general issue image stays.
        if (views->FindAction(type.CreationActionID, creation) &&
            views->FindState(creation.EndStateID, end))
            image = CImageFactory::GetIssueImage(static_cast<int>(end.Image));
        m_mCreationTypes[command] = row;
        m_mCreationImages[command] = static_cast<EImageId>(image);
        ++n;
    }
    if (skipped > 0)
        wxLogTrace(L"tarnix",
                   L"My Issues offers new issues of the first %u types only; %u more "
                   L"types are left out",
                   MY_ISSUES_CMD_LAST_NEW - MY_ISSUES_CMD_FIRST_NEW + 1, skipped);
}

void CMyIssuesNode::AddToolbarBtns(wxToolBarBase* toolbar)
{
    // Runs before the null check, so a call without a tool bar still rebuilds the creatable types.
    UpdateCreationTypes();
    if (!toolbar)
        return;
    for (const auto& [command, type] : m_mCreationTypes)
    {
        // Lets the method run repeatedly on one tool bar without adding a second button for the
        // same command.
        if (toolbar->FindById(static_cast<int>(command)))
            continue;
        VCM::CString label;
        label.Format(L"New %s", type.Name.c_str());
        CFrameBase* frame = wxGetApp().GetFrame();
        CImageFactory* images = frame ? frame->GetImageFactory() : nullptr;
        const wxBitmap bitmap =
            images ? images->GetTreeBitmap(m_mCreationImages[command]) : wxBitmap();
        // wxWidgets shows added tools only after Realize(), which is not called here and is left
        // to the caller.
        toolbar->AddTool(static_cast<int>(command), label.c_str(), bitmap, label.c_str());
    }
}

void CMyIssuesNode::PopulateTreeMenu(CCommonMenu& menu)
{
    wxMenuItem* groups =
        menu.AppendCheckItem(MY_ISSUES_CMD_SHOW_GROUPS, L"&Show Group Issues",
                             L"Show/Hide Issues owned by a group which you belong to");
    groups->Check(VRO::COptionsConfig().ShowGroupsInMyIssues());
    menu.AppendSeparator();
    // Rebuilt for each menu, which renumbers the commands: a number has a meaning only together
    // with the current map, the one OnTreeCmd reads.
    UpdateCreationTypes();
    for (const auto& [command, type] : m_mCreationTypes)
    {
        VCM::CString label;
        label.Format(L"New %s", type.Name.c_str());
        menu.AppendTreeBitmap(static_cast<int>(command), label, type.Name,
                              m_mCreationImages[command]);
    }
    AppendFindItem(menu);
    menu.AppendSeparator();
}

bool CMyIssuesNode::OnTreeUpdateUI(unsigned int id)
{
    // Enables the whole range without a look-up, which keeps this frequent query cheap; OnTreeCmd
    // checks whether a type stands behind the number.
    if (id >= MY_ISSUES_CMD_FIRST_NEW && id <= MY_ISSUES_CMD_LAST_NEW)
        return true;
    return id == MY_ISSUES_CMD_SHOW_GROUPS || id == ISSUE_CMD_FIND;
}

bool CMyIssuesNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    if (id == MY_ISSUES_CMD_SHOW_GROUPS)
    {
        {
            // Written before anyone builds the filter again.
            VRO::COptionsConfig options;
            options.SetShowGroupsInMyIssues(!options.ShowGroupsInMyIssues());
        }
        if (CConnectionNodeFactory* connections =
                factory ? factory->GetConnectionFactory() : nullptr)
            connections->Refresh();
        Refresh(0, true, true);
        return true;
    }
    if (id == ISSUE_CMD_FIND)
    {
        RunIssueSearch(factory);
        return true;
    }
    if (id >= MY_ISSUES_CMD_FIRST_NEW && id <= MY_ISSUES_CMD_LAST_NEW)
    {
        const auto type = m_mCreationTypes.find(id);
        // A number in the range without a type does nothing but still counts as handled, so that
        // it is not passed on as somebody else's command.
        if (type != m_mCreationTypes.end())
            NewIssue(type->second, psp);
        return true;
    }
    return false;
}

void CMyIssuesNode::NewIssue(const VRO::TUserIssueType& type, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    TIssueConnection connection = IssuesConnectionNow(factory);
    if (!proxy || !connection.IsOk())
        return;
    VCM::CString caption;
    caption.Format(L"New %s", type.Name.c_str());
    if (proxy->IsServerVersionAtLeast(2006, 2, true))
    {
        // The type and its creation action as the menu that offered the command read them.
        unsigned int endState = 0;
        // If the look-ups are not loaded for this connection or lack the type, the end state stays
        // 0 and the node is requested all the same.
        CIssueViewsNode* views = IssueViewsOf(factory);
        VRO::TIssueType issueType;
        VRO::TIssueAction creation;
        if (views && views->IsLoadedFor(*connection.GetObject()) &&
            views->FindType(type.TypeID, issueType) &&
            views->FindAction(issueType.CreationActionID, creation))
            endState = creation.EndStateID;
        CIssueNodePtr node = factory->GetNewIssueNode(type.TypeID, endState, type.Name, 0);
        if (node.IsOk() && psp.GetPerspective())
            psp->OpenWindow(CNodePtr(node.GetNode()), LAUNCH_CURRENT_PAGE, 0);
        return;
    }
    const TClassicIssueSheet& sheet = CMyIssuesOpeners::Get().m_fClassicSheet;
    // The 0 asks for a new issue and false for an editable sheet. Without an installed sheet, or
    // when the user cancels, nothing is refreshed.
    if (sheet && sheet(IssuesMainWindow(), caption, factory, type.TypeID, connection->GetUserID(),
                       0, false) == wxID_OK)
    {
        Refresh(0, true, true);
        SetDirty(false);
    }
}

// ---- an entry ----

CMyIssueNode::CMyIssueNode(CReposNodeFactory* factory, const VRO::TUserIssue& row)
    : CNode(NODE_MY_ISSUE, factory, IMAGE_MY_ISSUE, IMAGE_MY_ISSUE, row.IssueRef,
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_tRow(row)
{
}

CMyIssueNode::~CMyIssueNode()
{
    // Takes this entry off the issue node's links, which would otherwise refer to a destroyed
    // object. If the issue node went first, its ID resolves to nothing and there is nothing to
    // undo.
    if (CNode* link = GetLinkedIssueNode())
        link->RemoveLink(this);
}

CReposNodeFactory* CMyIssueNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

void CMyIssueNode::UpdateIssue(const VRO::TUserIssue& row)
{
    // An unchanged row returns early, so its title is not set again.
    if (row == m_tRow)
        return;
    m_tRow = row;
    SetTitle(row.IssueRef);
    SetDirty(false);
}

CIssueNode* CMyIssueNode::GetLinkedIssueNode()
{
    // The link is kept as an ID and not as a pointer because the issue node can go away before the
    // entry; a stale ID finds no node, where a stale pointer would dangle.
    if (m_nLinkID == 0)
        return nullptr;
    CNode* node = CNode::FindNode(m_nLinkID);
    // The type check protects the cast below. On a miss the ID is reset, and GetIssueNode may then
    // link the entry anew.
    if (!node || node->GetType() != NODE_ISSUE)
    {
        m_nLinkID = 0;
        return nullptr;
    }
    return static_cast<CIssueNode*>(node);
}

void CMyIssueNode::SetLink(CIssueNode* node)
{
    // Null leaves an existing link alone, and the same node again is no change, so an entry is not
    // added twice to one node.
    if (!node || node->GetID() == m_nLinkID)
        return;
    // The old node has to be released before the ID is overwritten, as GetLinkedIssueNode finds it
    // through that ID.
    if (CNode* old = GetLinkedIssueNode())
        old->RemoveLink(this);
    m_nLinkID = node->GetID();
    node->AddLink(this, false);
}

void CMyIssueNode::LinkIssue(const VRO::TIssue& issue)
{
    CReposNodeFactory* factory = GetFactory();
    // A record of another issue is refused, so an entry cannot end up forwarding commands to the
    // wrong issue.
    if (!factory || issue.ID != m_tRow.IssueID)
        return;
    CIssueNodePtr node = factory->GetIssueNode(issue);
    SetLink(node.GetNode());
}

bool CMyIssueNode::GetIssueNode()
{
    // An entry that is already linked answers at once; this is what lets the menu, command and
    // display methods call this each time.
    if (GetLinkedIssueNode())
        return true;
    CReposNodeFactory* factory = GetFactory();
    if (!IsConnected(factory))
        return false;
    TListedIssues issues;
    // Copied before the call because other code can run during the server wait and UpdateIssue may
    // replace the row. LinkIssue compares the ID with the row again afterwards.
    const unsigned int issueID = m_tRow.IssueID;
    RunIssueCall(factory, L"Reading the issue...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     if (VRO::TListHold<VRO::CIssueEnum> list{view.GetIssueEnum(issueID)})
                         TakeIssueMap(list.Get(), issues);
                 });
    if (const VRO::TIssue* found = issues.Find(issueID))
        LinkIssue(*found);
    // Reports the link as it really stands, not whether the read worked: the server may not list
    // the issue, or no node may come back for it.
    return GetLinkedIssueNode() != nullptr;
}

void CMyIssueNode::MakeInactive()
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    VRO::CUserIssueEnum* table = proxy ? proxy->GetUserIssueEnum() : nullptr;
    if (!table)
        return;
    bool committed = false;
    try
    {
        VRM::CConnectDBAutoAttach attach(VRM::CConnectDB::GetDB());
        // Leaving here keeps committed false, and neither the entry nor its parents have been
        // changed.
        if (!table->BeginChanges())
            return;
        VRO::TUserIssue row;
        if (table->GetByID(m_tRow.IssueID, row))
        {
            // 0 stands for no active workspace: GetListColTxt then shows an empty cell and
            // OnTreeUpdateUI disables the command.
            row.ActiveMappingID = 0;
            table->UpdateIssue(row);
        }
        committed = table->FinaliseChanges();
        // The entry takes the new row only after the commit, so it does not show a change the
        // table refused. If the table had no such row, the entry is normally given its own row
        // back, which UpdateIssue ignores.
        if (committed)
            UpdateIssue(row.IssueID == m_tRow.IssueID ? row : m_tRow);
    }
    catch (const EBaseException&)
    {
        committed = false;
    }
    if (!committed)
        return;
    // Several nodes can show this same entry, so all its parents are refreshed, not just the one
    // the command came from.
    RefreshParents(0, true, true);
    SetDirty(false);
}

int CMyIssueNode::GetDisplayWndType()
{
    // Uses only an existing link, so asking for the window type causes no server call;
    // GetDisplayWnd is where the link gets made.
    CIssueNode* link = GetLinkedIssueNode();
    return link ? link->GetDisplayWndType() : CNode::GetDisplayWndType();
}

IWndDetail* CMyIssueNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                        unsigned int displayFlags)
{
    // Offline, even a linked entry gets the offline view, as the connection is checked before the
    // link.
    if (!IsConnected(GetFactory()))
        return psp.GetPerspective() ? psp->GetOfflineView(current) : nullptr;
    GetIssueNode();
    // Read again instead of trusting the call above, which may have failed; null then means there
    // is no window to show.
    CIssueNode* link = GetLinkedIssueNode();
    return link ? link->GetDisplayWnd(psp, current, displayFlags) : nullptr;
}

VCM::CString CMyIssueNode::GetListColTxt(int column)
{
    // The numbers must match those of CMyIssuesNode::GetListColHeader, and GetListColCount has to
    // grow with them.
    switch (column)
    {
    case 0:
        return m_tRow.IssueRef;
    case 1:
        return m_tRow.Description;
    case 2:
        return m_tRow.State;
    case 3:
        return m_tRow.Owner;
    case 4:
    {
        if (m_tRow.ActiveMappingID == 0)
            return VCM::CString();
        // Stays the answer when the row names a workspace that cannot be found or that has no
        // mapped paths; an empty text is kept for rows without an active workspace.
        VCM::CString text = L"[Unknown]";
        CReposNodeFactory* factory = GetFactory();
        VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
        VRW::CWorkspaceEnum* workspaces = proxy ? proxy->GetWorkspaceEnum() : nullptr;
        if (!workspaces)
            return text;
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            workspaces->GetWorkspaceByID(m_tRow.ActiveMappingID);
        // A workspace with several mappings is represented by its first; the count check guards
        // the access to index 0.
        if (workspace.IsOk() && workspace.GetObject()->GetMappedPathsDests().GetCount() > 0)
            text = workspace.GetObject()->GetPathMapDest(0).GeneratePath();
        return text;
    }
    default:
        return VCM::CString();
    }
}

EImageId CMyIssueNode::GetTreeImage(bool)
{
    // Drawn from the stored row, so the image is available offline and without a link, and it is
    // the same whether selected or not.
    return static_cast<EImageId>(CImageFactory::GetIssueImage(static_cast<int>(m_tRow.Image)));
}

void CMyIssueNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // Linking comes first because the issue's own commands are added by the linked node. Without a
    // link the menu offers just Make Inactive.
    GetIssueNode();
    menu.Append(MY_ISSUES_CMD_MAKE_INACTIVE, L"Ma&ke Inactive",
                L"Remove the issue from the active workspace");
    menu.AppendSeparator();
    if (CIssueNode* link = GetLinkedIssueNode())
        link->PopulateTreeMenu(menu);
}

bool CMyIssueNode::OnTreeUpdateUI(unsigned int id)
{
    if (id == MY_ISSUES_CMD_MAKE_INACTIVE)
        return m_tRow.ActiveMappingID != 0;
    // Only what is linked: an update-UI query never reaches the server.
    CIssueNode* link = GetLinkedIssueNode();
    return link && link->OnTreeUpdateUI(id);
}

bool CMyIssueNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // Handled before any linking, because it changes only the local table and thus works offline
    // too.
    if (id == MY_ISSUES_CMD_MAKE_INACTIVE)
    {
        MakeInactive();
        return true;
    }
    // May ask the server, unlike OnTreeUpdateUI. If no link results, the command is reported as
    // not handled.
    GetIssueNode();
    CIssueNode* link = GetLinkedIssueNode();
    return link && link->OnTreeCmd(id, psp);
}

bool CMyIssueNode::OnListActivateItem(CPerspectivePtr psp)
{
    // Activating a row, such as by a double click, is the same as choosing its Properties command.
    return OnListCmd(ISSUE_CMD_PROPERTIES, psp);
}

} // namespace TARNIX::VWX
