/*
 * Builds the My Tasks page as HTML from the children of a CMyTasksNode and turns clicks on its
 * links into commands on that node or on the child a row stands for. Populate reads the row
 * limits, makes an entry from each child MakeEntry accepts, and hands them to BuildMyTasksPage,
 * which calls back for the remaining texts. The window keeps the node's ID rather than a pointer,
 * so the public paths look the node up again and give up when it is gone. The limits read by
 * Populate stay in m_aLimit, where a later Close link takes the row count to store.
 */
#include "vwxprojects/VWXMyTasksHTMLWindow.h"

#include "vcm/VCMException.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxprojects/VWXMyTasksPage.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr int kFeatureType = 2;

// Returns a reference into the shared hooks service, so a browser function installed there after
// the window was made still takes effect at the next click.
CMyTasksHTMLWindow::TBrowser& Browser()
{
    return Services().Get<CMyTasksHTMLWindowHooks>().m_fBrowser;
}

VCM::CString Template(const wchar_t* name)
{
    return CHTMLWindow::GetTextFromFile(name);
}

bool IsWebLink(const wxString& target)
{
    const wxString lower = target.Lower();
    return lower.StartsWith(L"http://") || lower.StartsWith(L"https://");
}

// The section of a link and the kind of the entries it lists; false for no section.
bool SectionOf(const wxString& name, EMyTasksSection& section, TNodeType& type)
{
    // WORKING and ASSIGNED share one node type, as do the two merge sections, so the type finds
    // the child but cannot tell these sections apart. On a miss the output arguments keep the
    // caller's values.
    const struct
    {
        EMyTasksSection section;
        TNodeType type;
    } table[] = {
        {EMyTasksSection::WORKING, NODE_MY_TASK},
        {EMyTasksSection::ASSIGNED, NODE_MY_TASK},
        {EMyTasksSection::GROUP, NODE_MY_GROUP_TASK},
        {EMyTasksSection::PENDING_MERGE, NODE_MY_TASK_PENDING_MERGE},
        {EMyTasksSection::CONFLICT_MERGE, NODE_MY_TASK_PENDING_MERGE},
        {EMyTasksSection::FEATURES, NODE_STREAM_TYPE},
    };
    for (const auto& entry : table)
        if (name == MyTasksSectionLink(entry.section))
        {
            section = entry.section;
            type = entry.type;
            return true;
        }
    return false;
}

// Reads the row limits in the order of EMyTasksSection; a hidden section reads 0.
void ReadLimits(int (&limits)[MY_TASKS_SECTIONS])
{
    const VRO::COptionsConfig options;
    int32_t count[MY_TASKS_SECTIONS];
    // A getter that leaves its argument untouched leaves a limit of 5 rows. The index used for
    // each getter must match the enum value, because HandleLink indexes the same limits by
    // section.
    for (int32_t& value : count)
        value = 5;
    options.GetMyTasksWorkingTasks(count[0], true);
    options.GetMyTasksAssignedTasks(count[1], true);
    options.GetMyTasksGroupTasks(count[2], true);
    options.GetMyTasksPendingChanges(count[3], true);
    options.GetMyTasksUpdateConflicts(count[4], true);
    options.GetMyTasksPendingFeatures(count[5], true);
    for (int i = 0; i < MY_TASKS_SECTIONS; ++i)
        limits[i] = count[i];
}

// Stores the section hidden with its row count.
void HideSection(EMyTasksSection section, int count)
{
    VRO::COptionsConfig options;
    switch (section)
    {
    case EMyTasksSection::WORKING:
        options.SetMyTasksWorkingTasks(false, count);
        break;
    case EMyTasksSection::ASSIGNED:
        options.SetMyTasksAssignedTasks(false, count);
        break;
    case EMyTasksSection::GROUP:
        options.SetMyTasksGroupTasks(false, count);
        break;
    case EMyTasksSection::PENDING_MERGE:
        options.SetMyTasksPendingChanges(false, count);
        break;
    case EMyTasksSection::CONFLICT_MERGE:
        options.SetMyTasksUpdateConflicts(false, count);
        break;
    case EMyTasksSection::FEATURES:
        options.SetMyTasksPendingFeatures(false, count);
        break;
    }
}

} // namespace

// A null node is stored as ID 0.
CMyTasksHTMLWindow::CMyTasksHTMLWindow(wxWindow* parent, CPerspectivePtr perspective,
                                       CMyTasksNode* node)
    : CHTMLWindow(parent, perspective), m_nNodeID(node ? node->GetID() : 0)
{
}

CMyTasksHTMLWindow::~CMyTasksHTMLWindow() = default;

// The cast also gives null when the ID finds no node or one of another class, so a single null
// test is enough for callers.
CMyTasksNode* CMyTasksHTMLWindow::GetMine() const
{
    return dynamic_cast<CMyTasksNode*>(CNode::FindNode(m_nNodeID));
}

CReposNodePtr CMyTasksHTMLWindow::GetReposNode()
{
    CMyTasksNode* mine = GetMine();
    CReposNodeFactory* factory = mine ? mine->GetReposFactory() : nullptr;
    return factory ? factory->GetReposNode() : CReposNodePtr();
}

// Chooses the section from the child's type and state and fills only what is needed to sort and
// limit the rows. False means the child has no place on the page, and Populate then drops the
// entry.
bool CMyTasksHTMLWindow::MakeEntry(CMyTasksNode& mine, const CNodePtr& child,
                                   TMyTasksPageEntry& entry)
{
    CNode* node = child.GetNode();
    switch (child.GetType())
    {
    case NODE_MY_TASK:
    {
        auto* task = dynamic_cast<ITaskRecordNode*>(node);
        if (!task)
            return false;
        // The workspace decides the section: a task with WorkspaceID 0 is listed as assigned, one
        // with WorkspaceID 12 as being worked on.
        entry.m_eSection =
            task->GetTask().WorkspaceID != 0 ? EMyTasksSection::WORKING : EMyTasksSection::ASSIGNED;
        break;
    }
    case NODE_MY_TASK_PENDING_MERGE:
    {
        auto* merge = dynamic_cast<IPendingMergeItem*>(node);
        if (!merge)
            return false;
        entry.m_eSection =
            merge->IsConflict() ? EMyTasksSection::CONFLICT_MERGE : EMyTasksSection::PENDING_MERGE;
        entry.m_strCount = merge->GetMergeCount();
        break;
    }
    case NODE_MY_GROUP_TASK:
        entry.m_eSection = EMyTasksSection::GROUP;
        break;
    case NODE_STREAM_TYPE:
    {
        auto* item = dynamic_cast<IProjectItem*>(node);
        // Of the project items only those of the feature type get a row; the others are left out
        // although they are children too.
        if (!item || static_cast<int>(item->GetStreamData().Type) != kFeatureType)
            return false;
        entry.m_eSection = EMyTasksSection::FEATURES;
        entry.m_nPriority = item->GetStreamData().Priority;
        break;
    }
    default:
        return false;
    }
    // Runs after the switch on purpose: a node that offers its own sort priority overrides the one
    // a feature took from its stream data.
    if (auto* sort = dynamic_cast<CMyTaskSortInterfaceNode*>(node))
        entry.m_nPriority = sort->GetPriority();
    entry.m_nNodeID = node->GetID();
    // The name orders the section; the other texts only the rows shown need.
    entry.m_strName = mine.GetChildListColTxt(child, 1);
    return true;
}

// Called back while the page is being built. The entry is tied to its child by node ID alone, so
// when that node is no longer found the texts stay as they were and the row is not an error.
void CMyTasksHTMLWindow::FillEntryTexts(CMyTasksNode& mine, TMyTasksPageEntry& entry)
{
    CNodePtr child(CNode::FindNode(entry.m_nNodeID));
    if (!child.IsOk())
        return;
    entry.m_strID = mine.GetChildListColTxt(child, 0);
    entry.m_strPriority = mine.GetChildListColTxt(child, 3);
    entry.m_strWorkspace = mine.GetChildListColTxt(child, 4);
    entry.m_strPath = mine.GetChildListColTxt(child, 5);
}

// Rebuilds the whole page; without a node, repository or connection it returns early and leaves
// the current page and the population flag alone.
void CMyTasksHTMLWindow::Populate()
{
    CMyTasksNode* mine = GetMine();
    CReposNodeFactory* factory = mine ? mine->GetReposFactory() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection)
        return;
    try
    {
        LoadPage(wxGetApp().GetFileSysPath() + L"home_header.htm");
        ReadLimits(m_aLimit);
        TMyTasksPageLimits limits;
        for (int i = 0; i < MY_TASKS_SECTIONS; ++i)
            limits.m_aLimit[i] = m_aLimit[i];
        std::vector<TMyTasksPageEntry> entries;
        wxWindow* top = wxGetTopLevelParent(this);
        const int windowId = top ? top->GetId() : GetId();
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = mine->GetFirstFilteredListChildItem(child, pos, windowId); more;
             more = mine->GetNextFilteredListChildItem(child, pos, windowId))
        {
            TMyTasksPageEntry entry;
            if (MakeEntry(*mine, child, entry))
                entries.push_back(std::move(entry));
        }
        m_strComposed = BuildMyTasksPage(
            Template, repos->GetName(), connection->GetServerInfo().GetServer(), std::move(entries),
            limits, [this, mine](TMyTasksPageEntry& entry) { FillEntryTexts(*mine, entry); });
        ++m_nBuilds;
        SetPage(m_strComposed);
        // Reached only when the page was built and set. An exception skips it, so a failed build
        // does not mark the page as populated.
        SetNeedsPopulation(false);
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"Handled exception while generating home page (%s)",
                   error.GetErrorMessage().wc_str());
    }
}

// Rebuilds only while the window is shown and only for nodes that can affect the page. The listed
// types rebuild at once; a project item must first be matched against the children, which spares a
// rebuild for unrelated streams.
void CMyTasksHTMLWindow::Refresh(CNodePtr node, bool)
{
    CMyTasksNode* mine = GetMine();
    if (!IsShown() || !node.IsOk() || !mine)
        return;
    switch (node.GetType())
    {
    case NODE_ROOT:
    case NODE_CONNECTION:
    case NODE_MY_WORK:
    case NODE_MY_TASKS:
    case NODE_MY_TASK:
    case NODE_MY_TASK_PENDING_MERGE:
    case NODE_MY_GROUP_TASK:
        Populate();
        return;
    case NODE_STREAM_TYPE:
        break;
    default:
        return;
    }
    // A project item counts when the page lists it, or a task of it.
    auto* changed = dynamic_cast<IProjectItem*>(node.GetNode());
    if (!changed)
        return;
    const unsigned int itemID = changed->GetStreamData().ID;
    bool listed = false;
    const VCM::CArray<CNodePtr>& children = mine->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        // A child that is neither a project item nor a task record leaves the flag false, and the
        // loop stops at the first match, so a later child cannot reset it.
        const CNodePtr& child = children[i];
        if (child.GetType() == NODE_STREAM_TYPE)
        {
            auto* item = dynamic_cast<IProjectItem*>(child.GetNode());
            listed = item && item->GetStreamData().ID == itemID;
        }
        else if (auto* task = dynamic_cast<ITaskRecordNode*>(child.GetNode()))
            listed = task->GetTask().ID == itemID;
        if (listed)
            break;
    }
    if (!listed)
        return;
    // The node comes first because Populate takes its entries from it.
    mine->Refresh(-1, true, false);
    Populate();
}

// Accepts a bare word, "section#Close" or "section#Action:id". For example "S#Start:42", with S a
// known section link, gives the action "Start" and node ID 42, looked up among children of that
// section's type. False tells OnLinkClicked that the link was not handled.
bool CMyTasksHTMLWindow::HandleLink(const wxString& target)
{
    CMyTasksNode* mine = GetMine();
    if (!mine)
        return false;
    CPerspectivePtr psp = GetPerspective();
    // Unlike the next two words, this one passes on the node's answer, so a refusal ends as an
    // unhandled link.
    if (target == L"options")
        return mine->OnTreeCmd(CMD_OPTIONS, psp);
    // What these two should do is the node's: a node that declines them leaves the click
    // without effect rather than handing a bare word to the browser.
    if (target == L"new_task")
    {
        mine->OnTreeCmd(CMD_NEW_TASK, psp);
        return true;
    }
    if (target == L"find_task")
    {
        mine->OnTreeCmd(CMD_FIND, psp);
        return true;
    }
    const int hash = target.Find(L'#');
    if (hash == wxNOT_FOUND)
        return false;
    EMyTasksSection section = EMyTasksSection::ASSIGNED;
    TNodeType type = NODE_NONE;
    const bool known = SectionOf(target.Left(static_cast<size_t>(hash)), section, type);
    const wxString command = target.AfterLast(L'#');
    const int colon = command.Find(L':');
    // A command without a colon, or with nothing before it as in ":42", can only be Close;
    // everything else needs an action and an ID.
    if (colon == wxNOT_FOUND || colon == 0)
    {
        if (command != L"Close")
            return false;
        // The row count goes back with the hidden flag, so hiding a section that showed 5 rows
        // stores 5. An unknown section stores nothing, yet the click still counts as handled.
        if (known)
            HideSection(section, m_aLimit[static_cast<int>(section)]);
        mine->SetDirty(false);
        return true;
    }
    if (!known)
        return false;
    // Links carry node IDs only: a number of decimal digits that fits.
    const wxString number = command.AfterLast(L':');
    // The digit test comes first because ToULong would also take a sign or leading blanks. The
    // upper bound matters where unsigned long has 64 bits: 4294967296 converts there but exceeds a
    // 32-bit node ID.
    unsigned long id = 0;
    if (number.IsEmpty() || number.find_first_not_of(L"0123456789") != wxString::npos ||
        !number.ToULong(&id) || id > 0xffffffffUL)
        return false;
    const wxString action = command.BeforeFirst(L':');
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = mine->GetFirstListChildItem(child, pos); more;
         more = mine->GetNextListChildItem(child, pos))
        if (child.GetType() == type && child->GetID() == id)
            break;
    // The loop ends either on a match or when the children run out, and child may then still hold
    // the last one seen, so the match is tested again.
    if (!child.IsOk() || child.GetType() != type || child->GetID() != id)
        return false;
    if (action == L"Start")
        return child->OnListActivateItem(psp);
    const struct
    {
        const wchar_t* action;
        unsigned int command;
    } actions[] = {{L"Properties", 20164},
                   {L"Complete", 20348},
                   {L"Resolve", 20177},
                   {L"IntegratePreview", 20363},
                   {L"SelectWorkspace", 20123}};
    // The child's own result is returned, so a command it declines counts as unhandled, as does an
    // action missing from the table.
    for (const auto& entry : actions)
        if (action == entry.action)
            return child->OnListCmd(entry.command, psp);
    return false;
}

// Offers each link to HandleLink first; only what it declines can reach a browser, and then only
// as a web link.
void CMyTasksHTMLWindow::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    SetCursor(wxNullCursor);
    const wxString target = link.GetHref();
    if (HandleLink(target))
        return;
    // Only a web link leaves the program.
    if (!IsWebLink(target))
    {
        wxLogTrace(L"tarnix", L"Unhandled link on the My Tasks page");
        return;
    }
    // An installed hook replaces the system's default browser; without one wxWidgets launches it.
    if (const TBrowser& browser = Browser())
        browser(target);
    else
        wxLaunchDefaultBrowser(target);
}

// Registers the maker that creates this window as the page of a My Tasks node. The new window is
// given its parent at once, and wxWidgets parents delete their child windows.
void InstallMyTasksPage(CServices& services)
{
    services.Get<CMyTasksNodeMakers>().m_fPage =
        [](wxWindow* parent, CPerspectivePtr psp, CMyTasksNode* node)
    { return new CMyTasksHTMLWindow(parent, psp, node); };
}

} // namespace TARNIX::VWX
