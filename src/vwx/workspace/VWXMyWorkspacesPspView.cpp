/*
 * Composes a repository's start page from HTML templates and turns clicks on its links into
 * commands on tree nodes. Populate and Refresh only mark the page as stale; the next idle event
 * runs DoPopulate, which sorts the children of one tree node into lists, fills row and table
 * templates and hands the finished text to the HTML window. The links in that text carry node IDs,
 * which HandleLink looks up again among the same node's children. The page keeps the ID of its
 * tree node and no pointer, so the node is looked up at each use and may be missing.
 */
#include "vwxworkspace/VWXMyWorkspacesPspView.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/html/htmlcell.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const COLOUR_NO_CHANGES = L"#b6b6b6";
const wchar_t* const COLOUR_CHANGES = L"#53ab35";
const wchar_t* const ICON_OUT_OF_DATE = L"<img src=\"home_warning.gif\" />";
// This message brings a NodeID placeholder of its own into the row, so AddWSRow must put it in
// before it replaces the node IDs.
const wchar_t* const MSG_OUT_OF_DATE =
    L"<font size=\"2\">This workspace is out of date<br> <a "
    L"href=\"workspace#Compare:/*NodeID*/\">[View outstanding changes]</a></font>";
const wchar_t* const MSG_UP_TO_DATE =
    L"<font size=\"2\" color=\"#b6b6b6\">This workspace is up to date</font>";
const wchar_t* const MSG_BEING_UPDATED =
    L"<font size=\"2\" color=\"#b6b6b6\">This workspace is being updated</font>";
// Above this number the page gets two blocks: with 7 workspaces a recent block of 3 rows and then
// all 7 by name, with 6 a single block by name.
constexpr int MANY_WORKSPACES = 6;
// The recent block takes this many rows from the list without a bounds check, so it must not
// exceed MANY_WORKSPACES + 1, the smallest list that gets such a block.
constexpr int RECENT_ROWS = 3;

CMyWorkspacesPspView::TBrowser& Browser()
{
    return Services().Get<CMyWorkspacesPspViewHooks>().m_fBrowser;
}

void ReplaceFirst(VCM::CString& text, const wchar_t* placeholder, const VCM::CString& value)
{
    text.Replace(placeholder, value, false);
}

// Puts the value in at each occurrence, as needed for the node ID, which can stand in several
// links of one row.
void ReplaceAll(VCM::CString& text, const wchar_t* placeholder, const VCM::CString& value)
{
    text.Replace(placeholder, value, true);
}

VCM::CString Number(unsigned int value)
{
    return VCM::CString(wxString::Format(L"%u", value));
}

// Asks for the file at each call, so callers that fill many rows fetch the template once and copy
// it. Line breaks go without a space in their place: "a" and "b" on two lines come out as "ab".
VCM::CString Template(const wchar_t* name)
{
    // The lines of a template are one text.
    VCM::CString text = CHTMLWindow::GetTextFromFile(name);
    text.Replace(L"\r", L"", true);
    text.Replace(L"\n", L"", true);
    return text;
}

// The result is null for an empty node, a node without a factory and a factory without a
// workspace. It is a plain pointer that holds no reference, so use it only while the node is held.
VRW::CWorkspace* WorkspaceOf(const CMappingFolderNodePtr& node)
{
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    return factory && factory->GetWorkspace().IsOk() ? factory->GetWorkspace().GetObject()
                                                     : nullptr;
}

// The task interface is asked first and the stream data second; a node with neither counts as
// priority 0 and so sorts ahead of those with a higher number.
unsigned int PriorityOf(CNode* node)
{
    auto* task = dynamic_cast<CMyTaskSortInterfaceNode*>(node);
    if (task)
        return task->GetPriority();
    auto* item = dynamic_cast<IProjectItem*>(node);
    return item ? item->GetStreamData().Priority : 0;
}

// Pending merges and features by priority, then by node; never 0 for two nodes.
bool ByPriority(CNode* a, CNode* b)
{
    // Lower numbers come first: priority 1 before 3, and at equal priority node 7 before node 9.
    // With the node ID as last key, equal priorities don't change places between rebuilds.
    const unsigned int pa = PriorityOf(a);
    const unsigned int pb = PriorityOf(b);
    return pa != pb ? pa < pb : a->GetID() < b->GetID();
}

// The text of a web link the user may open; empty for anything else.
bool IsWebLink(const wxString& target)
{
    const wxString lower = target.Lower();
    return lower.StartsWith(L"http://") || lower.StartsWith(L"https://");
}
} // namespace

// The keys are tried in turn, and the name comparison settles what is left. A node with a
// workspace comes before one without; when neither has one, or both times are equal, the names
// decide.
int CompareWSRecsByRecent(const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b)
{
    if (a.GetNode() == b.GetNode())
        return 0;
    VRW::CWorkspace* wa = WorkspaceOf(a);
    VRW::CWorkspace* wb = WorkspaceOf(b);
    if (wa && wb)
    {
        // A workspace without a submit counts as time 0. With times 200 and 100 the result is -1
        // and a comes first; with 0 and 100 it is 1, as a missing time goes last. Two missing
        // times are equal and fall through to the names.
        const long ta = wa->GetLastSubmitTime().IsZero() ? 0 : wa->GetLastSubmitTime().GetUTC();
        const long tb = wb->GetLastSubmitTime().IsZero() ? 0 : wb->GetLastSubmitTime().GetUTC();
        if (ta != tb)
        {
            if (ta <= 0 || tb <= 0)
                return ta <= 0 ? 1 : -1;
            return ta < tb ? 1 : -1;
        }
    }
    else if (wa || wb)
        return wa ? -1 : 1;
    return CompareWSRecsByName(a, b);
}

// Empty nodes go last. The comparison is by character code, so "Beta" comes before "alpha", and
// its result is cut to -1 or 1. Equal names are ordered by node ID, which keeps two different
// nodes from comparing as equal.
int CompareWSRecsByName(const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b)
{
    if (a.GetNode() == b.GetNode())
        return 0;
    if (!a.IsOk() || !b.IsOk())
        return a.IsOk() ? -1 : 1;
    const int names = wxStrcmp(a->GetFriendlyName(), b->GetFriendlyName());
    if (names != 0)
        return names < 0 ? -1 : 1;
    return a->GetID() < b->GetID() ? -1 : 1;
}

CMyWorkspacesPspView::CMyWorkspacesPspView(wxWindow* parent, CPerspectivePtr perspective,
                                           CNodePtr node)
    : CHTMLWindow(parent, perspective), m_nNodeID(node.IsOk() ? node->GetID() : 0)
{
    Bind(wxEVT_IDLE, &CMyWorkspacesPspView::OnIdle, this);
    Bind(wxEVT_MOTION, &CMyWorkspacesPspView::OnMotion, this);
}

// The prefixes end in the colon, so the action's full name must match: "workspace#Update:42" gives
// "Update to Latest", while "workspace#Compare:42" and links of other kinds give an empty text.
wxString CMyWorkspacesPspView::GetLinkToolTip(const wxString& target)
{
    // A row's pictures, "workspace#<action>:<node ID>", named as their commands are.
    static const std::pair<const wchar_t*, const wchar_t*> tips[] = {
        {L"workspace#Update:", L"Update to Latest"},
        {L"workspace#Submit:", L"Submit Changes"},
        {L"workspace#Rebase:", L"Switch Workspace"},
        {L"workspace#Delete:", L"Delete Workspace"},
    };
    for (const auto& [prefix, tip] : tips)
        if (target.StartsWith(prefix))
            return tip;
    return wxString();
}

void CMyWorkspacesPspView::OnMotion(wxMouseEvent& event)
{
    event.Skip(); // the page's own handling of the pointer goes on
    wxString tip;
    if (const wxHtmlContainerCell* root = GetInternalRepresentation())
    {
        // The cells are placed in coordinates of the whole page, while the event's position is
        // relative to the visible part; without the conversion a scrolled page would show the tip
        // of another row.
        const wxPoint at = CalcUnscrolledPosition(event.GetPosition());
        const wxHtmlCell* cell = root->FindCellByPos(at.x, at.y);
        const wxHtmlLinkInfo* link = cell ? cell->GetLink() : nullptr;
        if (link)
            tip = GetLinkToolTip(link->GetHref());
    }
    if (tip == m_strToolTip)
        return;
    m_strToolTip = tip;
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(tip);
}

// The type is checked along with the ID, and the static_casts to CMyWorkspacesNode elsewhere in
// the class rely on it. The result is null when no such node is found.
CNode* CMyWorkspacesPspView::GetMine() const
{
    CNode* node = CNode::FindNode(m_nNodeID);
    return node && node->GetType() == NODE_MY_WORKSPACES ? node : nullptr;
}

CReposNodePtr CMyWorkspacesPspView::GetReposNode()
{
    auto* mine = static_cast<CMyWorkspacesNode*>(GetMine());
    CReposNodeFactory* factory = mine ? mine->GetFactory() : nullptr;
    return factory ? factory->GetReposNode() : CReposNodePtr();
}

void CMyWorkspacesPspView::Populate()
{
    m_bRebuildPending = true;
}

void CMyWorkspacesPspView::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bRebuildPending)
        return;
    // Cleared before the rebuild and not after it, so a Populate call made during DoPopulate
    // leaves a new rebuild pending instead of being lost.
    m_bRebuildPending = false;
    DoPopulate();
}

// Decides by the changed node's type, and for some types by its repository, whether the page is
// rebuilt. A hidden page ignores the change, as does one whose own node is not found.
void CMyWorkspacesPspView::Refresh(CNodePtr node, bool)
{
    if (!IsShown() || !node.IsOk() || !GetMine())
        return;
    const CReposNodePtr repos = GetReposNode();
    const auto sameRepos = [&repos](const CReposNodePtr& other)
    { return repos.IsOk() && other.IsOk() && other->GetID() == repos->GetID(); };
    switch (node->GetType())
    {
    case NODE_ROOT:
    case NODE_CONNECTION:
    case NODE_MY_TASK_PENDING_MERGE:
        Populate();
        break;
    case NODE_MY_WORKSPACES:
    {
        CReposNodeFactory* factory = static_cast<CMyWorkspacesNode*>(node.GetNode())->GetFactory();
        if (factory && sameRepos(factory->GetReposNode()))
            Populate();
        break;
    }
    case NODE_REPOS:
        if (repos.IsOk() && node->GetID() == repos->GetID())
            Populate();
        break;
    // Only a workspace's top-level folder causes a rebuild; changes in folders below it are
    // ignored, as are the workspaces of other repositories.
    case NODE_MAPPING_FOLDER:
    {
        auto* folder = static_cast<CMappingFolderNode*>(node.GetNode());
        CWorkspaceNodeFactory* factory = folder->GetFactory();
        CReposNodeFactory* owner = factory ? factory->GetReposFactory() : nullptr;
        if (folder->IsTopLevelFolder() && owner && sameRepos(owner->GetReposNode()))
            Populate();
        break;
    }
    case NODE_STREAM_TYPE:
        if (auto* item = dynamic_cast<IProjectItem*>(node.GetNode());
            item && item->GetStreamData().GetTypeState() == 2)
            Populate();
        break;
    default:
        break;
    }
}

// Fills a copy of the row template for one workspace. The caller must have checked that GetMine
// finds a node, since its result is used here without a test; DoPopulate does so before its first
// row. Text from nodes is escaped before it enters the row, while the fixed messages go in as
// markup.
VCM::CString CMyWorkspacesPspView::AddWSRow(const VCM::CString& rowTemplate,
                                            CMappingFolderNodePtr workspace, bool connected)
{
    auto* mine = static_cast<CMyWorkspacesNode*>(GetMine());
    const CNodePtr child(workspace.GetNode());
    VCM::CString row = rowTemplate;
    const int changes = workspace->GetChangesCount();
    ReplaceFirst(row, L"/*Changes Message*/", changes == 1 ? L"Change" : L"Changes");
    ReplaceFirst(row, L"/*Changes Colour*/", changes != 0 ? COLOUR_CHANGES : COLOUR_NO_CHANGES);
    // While an update runs (the first one makes the workspace) the status the server gave
    // before it says nothing of the files: the row says the update runs; its end shows the
    // status anew.
    const bool updating = CWorkspaceNodeFactory::IsLongTaskRunning(workspace->GetWorkspaceObject());
    const bool upToDate = updating || workspace->GetServerStatus() == 1;
    ReplaceFirst(row, L"/*State Icon*/", upToDate ? L"" : ICON_OUT_OF_DATE);
    ReplaceFirst(row, L"/*State Message*/",
                 updating   ? MSG_BEING_UPDATED
                 : upToDate ? MSG_UP_TO_DATE
                            : MSG_OUT_OF_DATE);
    ReplaceFirst(row, L"/*Changes Count*/", EscapeText(mine->GetChildListColTxt(child, 2)));
    ReplaceFirst(row, L"/*Name*/", EscapeText(mine->GetChildListColTxt(child, 0)));
    ReplaceFirst(row, L"/*Type*/", EscapeText(workspace->GetDisplayStreamType().Lower()));
    ReplaceFirst(row, L"/*Stream*/", EscapeText(mine->GetChildListColTxt(child, 1)));
    // This must follow the state message, which may have added a Compare link with a placeholder:
    // for node 42 the link becomes "workspace#Compare:42".
    ReplaceAll(row, L"/*NodeID*/", Number(workspace->GetID()));
    // Offline only the pictures change, "home_update.gif" to "home_update_disabled.gif"; the links
    // around them stay, so a click still reaches HandleLink.
    if (!connected)
        for (const wchar_t* image :
             {L"home_update", L"home_submit", L"home_rebase", L"home_delete"})
            ReplaceAll(row, (VCM::CString(image) + L".gif").wc_str(),
                       VCM::CString(image) + L"_disabled.gif");
    return row;
}

// Needs the node, its factory, its repository and a connection object, though the connection may
// be closed; if one is missing the old page stays. A rebuild reads the settings, collects the
// children, composes the sections and fills the page template last.
void CMyWorkspacesPspView::DoPopulate()
{
    auto* mine = static_cast<CMyWorkspacesNode*>(GetMine());
    CReposNodeFactory* factory = mine ? mine->GetFactory() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection)
        return;
    try
    {
        ++m_nRebuilds;
        LoadPage(wxGetApp().GetFileSysPath() + L"home_header.htm");
        VCM::CString page = Template(L"MyWorkspaces.html");
        ReplaceAll(page, L"/*repository_name*/", EscapeText(repos->GetName()));
        ReplaceAll(page, L"/*repository_server*/",
                   EscapeText(connection->GetServerInfo().GetServer()));

        const VRO::COptionsConfig options;
        // The current limit is passed in and the count read back; a section that the options hide
        // gets 0, which the tests further down take as not shown. The two limits below work the
        // same way.
        int32_t count = m_nPendingChangesLimit;
        m_nPendingChangesLimit = options.GetMyTasksPendingChanges(count, true) ? count : 0;
        count = m_nUpdateConflictsLimit;
        m_nUpdateConflictsLimit = options.GetMyTasksUpdateConflicts(count, true) ? count : 0;
        count = m_nFeaturesLimit;
        m_nFeaturesLimit = options.GetMyTasksPendingFeatures(count, true) ? count : 0;

        std::vector<CMappingFolderNodePtr> workspaces;
        std::vector<CNode*> features, merges, conflicts;
        int outOfDate = 0;
        const int windowID = static_cast<int>(wxGetTopLevelParent(this)->GetId());
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = mine->GetFirstFilteredListChildItem(child, pos, windowID); more;
             more = mine->GetNextFilteredListChildItem(child, pos, windowID))
        {
            switch (child.GetType())
            {
            case NODE_MAPPING_FOLDER:
            {
                CMappingFolderNodePtr ws(static_cast<CMappingFolderNode*>(child.GetNode()));
                workspaces.push_back(ws);
                if (ws->GetServerStatus() != 1)
                    ++outOfDate;
                break;
            }
            case NODE_STREAM_TYPE:
                // Other kinds of stream are dropped. The cast checked here is what lets the
                // feature rows below use IProjectItem without a test for null.
                if (auto* item = dynamic_cast<IProjectItem*>(child.GetNode());
                    item && item->GetStreamData().Type == VDB::STREAM_TYPE_FEATURE)
                    features.push_back(child.GetNode());
                break;
            case NODE_MY_TASK_PENDING_MERGE:
            {
                // One node type feeds two sections: a merge that reports a conflict goes to the
                // conflicts, while others, and nodes without the interface, go to the pending
                // merges.
                auto* merge = dynamic_cast<IPendingMergeItem*>(child.GetNode());
                (merge && merge->IsConflict() ? conflicts : merges).push_back(child.GetNode());
                break;
            }
            default:
                break;
            }
        }

        const bool connected = connection->IsConnected();
        VCM::CString workspacesText;
        if (!workspaces.empty())
        {
            const VCM::CString table = Template(L"MyWorkspaces_Table.html");
            const VCM::CString rowTemplate = Template(L"MyWorkspaces_Row.html");
            const VCM::CString header = Template(L"MyWorkspaces_Header.html");
            // Takes its rows from the front of workspaces in the order they have at the time of
            // the call, so each sort must come before its block. The number of rows must not
            // exceed the size of the list.
            const auto block = [&](const VCM::CString& title, size_t rows)
            {
                VCM::CString head = header;
                ReplaceAll(head, L"/*Title*/", title);
                VCM::CString body;
                for (size_t i = 0; i < rows; ++i)
                    body += AddWSRow(rowTemplate, workspaces[i], connected);
                VCM::CString text = table;
                ReplaceAll(text, L"/*Header*/", head);
                ReplaceAll(text, L"/*Rows*/", body);
                return text;
            };
            const bool many = workspaces.size() > MANY_WORKSPACES;
            if (many)
            {
                std::sort(workspaces.begin(), workspaces.end(),
                          [](const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b)
                          { return CompareWSRecsByRecent(a, b) < 0; });
                workspacesText += block(L"RECENTLY SUBMITTED", RECENT_ROWS);
            }
            VCM::CString suffix;
            if (outOfDate == 1)
                suffix = L" (1 workspace is out of date)";
            else if (outOfDate > 1)
                suffix =
                    VCM::CString(wxString::Format(L" (%d workspaces are out of date)", outOfDate));
            std::sort(workspaces.begin(), workspaces.end(),
                      [](const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b)
                      { return CompareWSRecsByName(a, b) < 0; });
            workspacesText +=
                block((many ? L"ALL WORKSPACES" : L"WORKSPACES") + suffix, workspaces.size());
        }

        const auto rowsOf = [&](std::vector<CNode*>& list, int limit, const auto& fill)
        {
            VCM::CString rows;
            std::sort(list.begin(), list.end(), ByPriority);
            // The limit cuts off after the sort, so the lowest priority numbers are kept: 8 nodes
            // with a limit of 5 give 5 rows, 3 nodes give 3. The max keeps a negative limit from
            // turning into a huge unsigned number in the cast.
            const size_t n = std::min(static_cast<size_t>(std::max(limit, 0)), list.size());
            for (size_t i = 0; i < n; ++i)
                rows += fill(list[i]);
            return rows;
        };
        const auto column = [mine](CNode* node, int col)
        { return EscapeText(mine->GetChildListColTxt(CNodePtr(node), col)); };

        VCM::CString pendingText;
        if (m_nPendingChangesLimit > 0 && !merges.empty())
        {
            const VCM::CString rowTemplate = Template(L"MyTasks_PendingMerge_Row.html");
            pendingText = Template(L"MyTasks_PendingMerge_Table.html");
            ReplaceAll(pendingText, L"/*Rows*/",
                       rowsOf(merges, m_nPendingChangesLimit,
                              [&](CNode* node)
                              {
                                  VCM::CString row = rowTemplate;
                                  ReplaceAll(row, L"/*NodeID*/", Number(node->GetID()));
                                  ReplaceFirst(row, L"/*Name*/", column(node, 0));
                                  ReplaceFirst(row, L"/*Count*/", column(node, 2));
                                  ReplaceFirst(row, L"/*Path*/", column(node, 1));
                                  return row;
                              }));
        }
        VCM::CString conflictText;
        if (m_nUpdateConflictsLimit > 0 && !conflicts.empty())
        {
            const VCM::CString rowTemplate = Template(L"MyTasks_ConflictMerge_Row.html");
            conflictText = Template(L"MyTasks_Merge_Table.html");
            ReplaceFirst(conflictText, L"/*Title*/", L"UPDATE CONFLICTS");
            ReplaceAll(conflictText, L"/*Table*/", L"ConflictMerge");
            ReplaceAll(conflictText, L"/*Rows*/",
                       rowsOf(conflicts, m_nUpdateConflictsLimit,
                              [&](CNode* node)
                              {
                                  VCM::CString row = rowTemplate;
                                  ReplaceAll(row, L"/*NodeID*/", Number(node->GetID()));
                                  ReplaceFirst(row, L"/*Name*/", column(node, 0));
                                  ReplaceFirst(row, L"/*Path*/", column(node, 1));
                                  return row;
                              }));
        }
        VCM::CString featureText;
        if (m_nFeaturesLimit > 0 && !features.empty())
        {
            const VCM::CString completed = Template(L"MyTasks_CompletedFeatures_Row.html");
            const VCM::CString assigned = Template(L"MyTasks_AssignedFeatures_Row.html");
            featureText = Template(L"MyTasks_Merge_Table.html");
            ReplaceFirst(featureText, L"/*Title*/", L"MY FEATURES");
            ReplaceAll(featureText, L"/*Table*/", L"CompletedFeatures");
            ReplaceAll(featureText, L"/*Rows*/",
                       rowsOf(features, m_nFeaturesLimit,
                              [&](CNode* node)
                              {
                                  auto* item = dynamic_cast<IProjectItem*>(node);
                                  VCM::CString row =
                                      item->GetStreamData().StreamID != 0 ? completed : assigned;
                                  ReplaceAll(row, L"/*NodeID*/", Number(node->GetID()));
                                  // The ID and priority come from the node's own columns, name and
                                  // path from the columns its parent keeps for it; column 0 is
                                  // read from both, for different placeholders.
                                  ReplaceAll(row, L"/*ID*/", EscapeText(node->GetListColTxt(0)));
                                  ReplaceFirst(row, L"/*Name*/", column(node, 0));
                                  ReplaceFirst(row, L"/*Path*/", column(node, 1));
                                  ReplaceAll(row, L"/*Priority*/",
                                             EscapeText(node->GetListColTxt(4)));
                                  return row;
                              }));
        }
        // No row under a filter that lets none through says so: the user has workspaces.
        bool hidden = false;
        // The filtered list can be empty for two reasons, so the children are walked again without
        // the filter: one workspace found is enough to tell a filter that hides them from a user
        // who has none.
        if (workspaces.empty())
            for (bool more = mine->GetFirstListChildItem(child, pos); more && !hidden;
                 more = mine->GetNextListChildItem(child, pos))
                hidden = child.GetType() == NODE_MAPPING_FOLDER;
        if (hidden)
            workspacesText = L"<p>No workspace matches the filter.</p>";
        else if (workspacesText.IsEmpty())
            workspacesText = Template(L"home_gettingstarted.htm");
        ReplaceAll(page, L"/*Workspaces*/", workspacesText);
        ReplaceAll(page, L"/*Pending Changes*/", pendingText);
        ReplaceAll(page, L"/*Update Conflicts*/", conflictText);
        ReplaceAll(page, L"/*Completed Features*/", featureText);
        // Kept for GetComposedText. An exception above leaves the text of the last finished
        // rebuild in place and does not clear the need for population.
        m_strComposed = page;
        SetPage(page);
        SetNeedsPopulation(false);
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"Handled exception while generating home page (%s)",
                   error.GetErrorMessage().wc_str());
    }
}

// Returns true when the link has been dealt with and false to let OnLinkClicked go on. Node links
// have the form kind#action:ID; in "workspace#Update:42" the kind is "workspace", the action
// "Update" and the ID 42, which runs command 20102 on that child.
bool CMyWorkspacesPspView::HandleLink(const wxString& target)
{
    auto* mine = static_cast<CMyWorkspacesNode*>(GetMine());
    if (!mine)
        return false;
    CPerspectivePtr psp = GetPerspective();
    const struct
    {
        const wchar_t* target;
        unsigned int command;
    } whole[] = {{L"add_workspace", CMyWorkspacesNode::CMD_CREATE_WORKSPACE},
                 {L"update_all", CMyWorkspacesNode::CMD_UPDATE_ALL},
                 {L"refresh_status", CMyWorkspacesNode::CMD_REFRESH_WORKSPACES}};
    for (const auto& entry : whole)
        if (target == entry.target)
        {
            // Without a connection the command is dropped, yet the link counts as handled.
            if (EnsureConnected())
                mine->OnTreeCmd(entry.command, psp);
            return true;
        }
    const int hash = target.Find(L'#');
    if (hash == wxNOT_FOUND)
        return false;
    const wxString kind = target.Left(static_cast<size_t>(hash));
    const wxString rest = target.AfterLast(L'#');
    TNodeType type = NODE_NONE;
    if (kind == L"workspace")
        type = NODE_MAPPING_FOLDER;
    else if (kind == L"PendingMerge" || kind == L"ConflictMerge")
        type = NODE_MY_TASK_PENDING_MERGE;
    else if (kind == L"CompletedFeatures")
        type = NODE_STREAM_TYPE;
    const int colon = rest.Find(L':');
    if (colon == wxNOT_FOUND || colon == 0)
    {
        if (rest != L"Close")
            return false;
        // A closed section stays closed: it is stored hidden with its row count.
        VRO::COptionsConfig options;
        if (kind == L"PendingMerge")
            options.SetMyTasksPendingChanges(false, m_nPendingChangesLimit);
        else if (kind == L"ConflictMerge")
            options.SetMyTasksUpdateConflicts(false, m_nUpdateConflictsLimit);
        else if (kind == L"CompletedFeatures")
            options.SetMyTasksPendingFeatures(false, m_nFeaturesLimit);
        mine->SetDirty(false);
        return true;
    }
    // The text must be digits only, so signs and spaces are refused before the conversion. An
    // unsigned long has 64 bits on some platforms; the upper bound keeps a larger number from
    // being cut down to the ID of another node in the cast below.
    unsigned long id = 0;
    const wxString number = rest.AfterLast(L':');
    if (number.IsEmpty() || !number.IsNumber() || !number.ToULong(&id) || id > 0xffffffffUL)
        return false;
    const wxString action = rest.BeforeFirst(L':');
    // The child is looked up by kind and ID at the time of the click, since the page may be older
    // than the tree; when none is found the link counts as unhandled.
    CNodePtr child = mine->GetChild(type, static_cast<unsigned int>(id));
    if (!child.IsOk())
        return false;
    if (action == L"Start")
        return child->OnListActivateItem(psp);
    const struct
    {
        const wchar_t* action;
        unsigned int command;
    } actions[] = {{L"Properties", 20164},      {L"Compare", 20141},         {L"Update", 20102},
                   {L"Rebase", 20161},          {L"Submit", 20115},          {L"Delete", 20166},
                   {L"Resolve", 20177},         {L"SelectWorkspace", 20123}, {L"Complete", 20348},
                   {L"IntegratePreview", 20363}};
    // The child's own answer is passed on, so a command it refuses ends as an unhandled link.
    for (const auto& entry : actions)
        if (action == entry.action)
            return child->OnListCmd(entry.command, psp);
    return false;
}

void CMyWorkspacesPspView::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    SetCursor(wxNullCursor);
    if (!GetServerNodeFactory()->GetRootNode().IsOk())
        return;
    const wxString target = link.GetHref();
    if (HandleLink(target))
        return;
    // Only a web link leaves the program.
    if (!IsWebLink(target))
    {
        wxLogTrace(L"tarnix", L"Unhandled link on the My Workspaces page");
        return;
    }
    if (const TBrowser& browser = Browser())
        browser(target);
    else
        wxLaunchDefaultBrowser(target);
}

} // namespace TARNIX::VWX
