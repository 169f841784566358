/*
 * Lists a repository's workspaces together with the user's open features and pending merges, and
 * runs the commands that create, update and refresh them. DoRefresh gathers the children, takes
 * one sort key per child from KeyOf and orders them with Before, the comparison SortWorkspaces
 * uses too. OnTreeUpdateUI decides what is enabled, and OnTreeCmd asks it again before creating a
 * workspace or updating all. Update All first collects the workspaces that are due and then hands
 * them to StartUpdateAll, where each finished update starts the next. Two file-wide flags, one for
 * the advice and one for a running chain, are shared by all nodes of this class.
 */
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesPspView.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"

#include <wx/log.h>

#include <sys/time.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

bool s_bShownShowWSChangeCountMsg = false;
// Shared by the nodes of all repositories, so a chain started on one disables Update All on the
// others too. Set by StartUpdateAll and cleared where its chain ends.
bool s_bUpdatingAll = false;

// Returns a reference into the services' object, so a caller can test the opener as well as
// replace it.
CMyWorkspacesNode::TOptionsOpener& SetOptionsOpenerHere()
{
    return Services().Get<CMyWorkspacesNodeOpeners>().m_fOptions;
}

// The opener set here, else the My Tasks options sheet in merge-only mode; empty for neither.
CMyWorkspacesNode::TOptionsOpener OptionsOpener()
{
    if (SetOptionsOpenerHere())
        return SetOptionsOpenerHere();
    if (!CMyTasksNode::GetOptionsSheet())
        return CMyWorkspacesNode::TOptionsOpener();
    // The sheet is looked up again when the lambda runs, so the opener uses whichever sheet is
    // registered at that moment.
    return [](wxWindow* parent) { return CMyTasksNode::GetOptionsSheet()(parent, true); };
}

// A node's place in the order: non-workspaces first (rank 0), then workspaces by their last
// submit, the latest first; a workspace without one counts as the oldest.
struct TSortKey
{
    int rank = 0;
    long long time = 0;
};

// Any node can be passed: one that is no mapping folder keeps the default key {0, 0}, and a folder
// whose factory or workspace is missing gets {1, 0}, which puts it behind the workspaces with a
// known submit time.
TSortKey KeyOf(const CNodePtr& node)
{
    TSortKey key;
    if (node.GetType() != NODE_MAPPING_FOLDER)
        return key;
    key.rank = 1;
    CMappingFolderNodePtr root(node);
    CWorkspaceNodeFactory* factory = root.IsOk() ? root->GetFactory() : nullptr;
    if (!factory || !factory->GetWorkspace().IsOk())
        return key;
    // The time comes with the definition: no database is opened for it.
    timeval tv{};
    factory->GetWorkspace().GetObject()->GetLastSubmitTime().GetTimeval(&tv);
    // Seconds and microseconds become one number: 2 s and 500000 us give 2500000. The cast comes
    // before the multiplication so that the product is computed in 64 bits.
    key.time = static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec;
    return key;
}

// Before: a goes first.
bool Before(const TSortKey& a, const TSortKey& b)
{
    // Rank decides before time, so a feature with key {0, 0} precedes a workspace with {1,
    // 2500000} even though its time is smaller.
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.time > b.time;
}

// True only for a top-level mapping folder that has a factory. Callers rely on this to use the
// folder and its GetFactory() without testing either again.
bool IsTopWorkspace(const CNodePtr& node)
{
    CMappingFolderNodePtr root(node);
    return root.IsOk() && root->IsTopLevelFolder() && root->GetFactory();
}

void ShowManyWorkspacesAdvice()
{
    wxGetApp().DisplayMessage(
        L"If the startup of Tarnix is slow you might want to disable the 'Show Workspace "
        L"Changes Count' option in the 'Options | General' page. This can become very slow when "
        L"you have lots of workspaces.",
        wxOK | wxICON_INFORMATION, nullptr, VCM::CString(), L"MsgUncheckShowWSChanges");
}

} // namespace

// Builds both keys on each call and asks Before in both directions; 0 means a tie, as for two
// non-workspaces or two workspaces with the same submit time. DoRefresh doesn't go through here,
// since it computes each key once.
int SortWorkspaces(const CNodePtr* a, const CNodePtr* b)
{
    const TSortKey ka = KeyOf(*a);
    const TSortKey kb = KeyOf(*b);
    if (Before(ka, kb))
        return -1;
    if (Before(kb, ka))
        return 1;
    return 0;
}

CMyWorkspacesNode::CMyWorkspacesNode(CReposNodeFactory* factory)
    : CNode(NODE_MY_WORKSPACES, factory, static_cast<EImageId>(5), static_cast<EImageId>(5),
            L"My Workspaces", 3)
{
}

// The cast relies on the constructor, which accepts nothing but a CReposNodeFactory and passes it
// to the base. The result can still be null, and the callers here test for it.
CReposNodeFactory* CMyWorkspacesNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

bool CMyWorkspacesNode::IsUpdatingAll()
{
    return s_bUpdatingAll;
}

bool CMyWorkspacesNode::HasShownManyWorkspacesAdvice()
{
    return s_bShownShowWSChangeCountMsg;
}

void CMyWorkspacesNode::ResetManyWorkspacesAdviceForTest()
{
    s_bShownShowWSChangeCountMsg = false;
}

IWndDetail* CMyWorkspacesNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                             unsigned int flags)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || perspective->GetType() != PSP_MY_WORKSPACES)
        return CNode::GetDisplayWnd(psp, current, flags);
    // The page lives as long as its window; a perspective that went takes it along.
    if (!m_pPage || !m_pPageWindow)
    {
        // The containing window is the page's parent and destroys it, so the node keeps plain
        // pointers and never deletes the page.
        auto* page = new CMyWorkspacesPspView(perspective->GetContainingWnd(), psp, CNodePtr(this));
        m_pPage = page;
        // The weak reference empties itself when the window is destroyed, while m_pPage would keep
        // the old address. That is why m_pPage is returned only after both have been tested.
        m_pPageWindow = page;
    }
    return m_pPage;
}

// Walks the list children in order and compares type and ID together, because the list mixes
// workspaces, features and merges. Gives an empty handle when nothing matches.
CNodePtr CMyWorkspacesNode::GetChild(TNodeType type, unsigned int id)
{
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstListChildItem(child, pos); more;
         more = GetNextListChildItem(child, pos))
        if (child.GetType() == type && child->GetID() == id)
            return child;
    return CNodePtr();
}

VCM::CString CMyWorkspacesNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"Name";
    case 1:
        return L"Stream";
    case 2:
        return L"Changes";
    default:
        return VCM::CString();
    }
}

// Maps the three columns onto what each kind of child offers. Merges and features delegate to
// their own list columns (0 to 1, 1 to 5), and a merge also fills Changes from its column 2, which
// stays empty for a feature. Unknown kinds and columns above 2 give an empty text.
VCM::CString CMyWorkspacesNode::GetChildListColTxt(CNodePtr child, int column)
{
    if (!child.IsOk() || column > 2)
        return VCM::CString();
    switch (child.GetType())
    {
    case NODE_MAPPING_FOLDER:
    {
        CMappingFolderNodePtr root(child);
        if (!root.IsOk())
            return VCM::CString();
        if (column == 0)
            return root->GetFriendlyName();
        if (column == 2)
            return VCM::CString().Format(L"%d", root->GetChangesCount());
        // Name and Changes have returned by now, so what follows serves the Stream column.
        CWorkspaceNodeFactory* factory = root->GetFactory();
        if (!factory || !factory->GetWorkspace().IsOk())
            return VCM::CString();
        try
        {
            // Held until the return value has been computed, so the stream path is read while this
            // handle exists.
            VRW::CWorkspacePtr attached(factory->GetWorkspace());
            return VCM::GetShortPath(factory->GetWorkspace().GetObject()->GetDisplayStreamPath(),
                                     30, L'/');
        }
        catch (const EBaseException& error)
        {
            // A failing workspace costs only its own cell: the error goes to the connection, if
            // there is one, and the text stays empty, so the rest of the list can still be drawn.
            if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
                connection->DisplayErrorMsg(
                    L"Handled exception whilst getting workspace stream name (%s)",
                    error.GetErrorMessage());
            return VCM::CString();
        }
    }
    case NODE_MY_TASK_PENDING_MERGE:
        return column == 0   ? child->GetListColTxt(1)
               : column == 1 ? child->GetListColTxt(5)
                             : child->GetListColTxt(2);
    case NODE_STREAM_TYPE:
        return column == 0   ? child->GetListColTxt(1)
               : column == 1 ? child->GetListColTxt(5)
                             : VCM::CString();
    default:
        return VCM::CString();
    }
}

// Fills the array in three steps: workspaces, then features and merges, then the order. Without a
// repository view nothing is added.
void CMyWorkspacesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // A refresh that arrives while this one is still running returns with its array untouched. The
    // server calls below run under a progress, during which such a nested call must not start a
    // second listing.
    if (m_bRefreshing)
        return;
    m_bRefreshing = true;
    // Cleared on every way out, an exception's too.
    struct TClear
    {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{m_bRefreshing};

    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // A missing enumeration only means no workspaces; the features and merges are still added
    // below.
    if (VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum())
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(workspace, pos); more; more = list->GetNext(workspace, pos))
        {
            CMappingFolderNodePtr root = factory->GetMappingNode(workspace);
            if (root.IsOk())
                children.Add(CNodePtr(root.GetNode()));
        }
    }
    AddFeaturesAndMerges(*factory, *repos, children);
    const int count = children.GetSize();
    // The limit counts features and merges too: 48 workspaces and 3 merges make 51 children, which
    // stay in the order they were added, workspaces first.
    if (count <= 50)
    {
        // Each time read once, not once per comparison.
        std::vector<std::pair<TSortKey, CNodePtr>> keyed;
        keyed.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keyed.emplace_back(KeyOf(children[i]), children[i]);
        // Stable, so equal keys keep the order they were added in. Workspaces A (time 10) and B
        // (time 20), feature F and merge M arrive as A, B, F, M and end as F, M, B, A.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return Before(a.first, b.first); });
        children.RemoveAll();
        for (const auto& entry : keyed)
            children.Add(entry.second);
    }
    else if (!s_bShownShowWSChangeCountMsg)
    {
        // Shown once the refresh is over, never from inside it.
        s_bShownShowWSChangeCountMsg = true;
        wxGetApp().CallAfter([] { ShowManyWorkspacesAdvice(); });
    }
}

// Only appends to children, and adds nothing without project access or a connection. A cancel ends
// here and DoRefresh goes on to sort what was listed; other exceptions pass through DoRefresh to
// its caller.
void CMyWorkspacesNode::AddFeaturesAndMerges(CReposNodeFactory& factory,
                                             VRO::CReposViewProxy& repos,
                                             VCM::CArray<CNodePtr>& children)
{
    const unsigned int access = repos.GetReposAccess();
    if (!(access & VRO::ACCESS_PROJECTS))
        return;
    VRM::IConnectionProxyBase* connection = repos.GetConnection();
    if (!connection || !connection->IsConnected())
        return;
    // The nodes are the projects family's: taken from the table that keeps them once made.
    auto add = [&](TNodeType type, unsigned int id, bool made)
    {
        if (!made)
            return;
        // The made argument is computed before add is entered, so the factory has already been
        // asked for the node when the table is searched. A node that is not in the table is left
        // out.
        if (CNode* node = factory.FindTableNode(type, id))
            children.Add(CNodePtr(node));
    };
    // Hands each item of an enumeration to take; an empty handle counts as an empty list.
    const auto each = [](VRO::CStreamDataEnumPtr list, const auto& take)
    {
        VRO::TStreamData item;
        unsigned int pos = 0;
        if (list.IsOk())
            for (bool more = list->GetFirst(item, pos); more; more = list->GetNext(item, pos))
                take(item);
    };
    // Under the connection's progress; Cancel keeps what was listed so far.
    CServerProgressScope progress(connection, L"Getting your features and merges");
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos.GetReposViewOnline();
        if (!view.IsOk())
            return;
        const VRO::COptionsConfig options;
        // The option getters need somewhere to put a number, but only their yes or no is used
        // here.
        int32_t count = 0;
        if (options.GetMyTasksPendingFeatures(count, false))
            each(view->GetStreamDataEnumForStateByType(VDB::STREAM_TYPE_FEATURE, 25154, 7172),
                 [&](const VRO::TStreamData& item)
                 { add(NODE_STREAM_TYPE, item.ID, factory.GetStreamDataNode(item).IsOk()); });
        // One listing serves both options, so either of them brings in the pending merges. They
        // need the merges access bit on top of the projects bit tested above.
        if ((access & VRO::ACCESS_MERGES) && (options.GetMyTasksPendingChanges(count, false) ||
                                              options.GetMyTasksUpdateConflicts(count, false)))
            each(view->GetStreamDataEnumForMyMerges(0),
                 [&](const VRO::TStreamData& item) {
                     add(NODE_MY_TASK_PENDING_MERGE, item.ID,
                         factory.GetMyTaskPendingMergeNode(item.ID).IsOk());
                 });
    }
    catch (const VRM::EProgressCancel&)
    {
        wxLogTrace(L"tarnix", L"My Workspaces: listing of features and merges cancelled");
    }
}

// An exception while asking counts as not connected, so the enabling checks that call this don't
// fail on it.
bool CMyWorkspacesNode::IsConnected()
{
    try
    {
        CReposNodeFactory* factory = GetFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        return connection && connection->IsConnected();
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool CMyWorkspacesNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    // Off while a chain runs; as OnTreeCmd asks here first, this is also what keeps a second chain
    // from starting.
    case CMD_UPDATE_ALL:
        return IsConnected() && !s_bUpdatingAll;
    case CMD_CREATE_WORKSPACE:
    case CMD_REFRESH_WORKSPACES:
        return IsConnected();
    case 20271:
        return true;
    case CMD_OPTIONS:
    {
        CReposNodeFactory* factory = GetFactory();
        VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
        // An empty opener tests false, so Options needs an opener, a connection and project access
        // together.
        return OptionsOpener() && IsConnected() && repos &&
               (repos->GetReposAccess() & VRO::ACCESS_PROJECTS) != 0;
    }
    default:
        return CNode::OnTreeUpdateUI(id);
    }
}

void CMyWorkspacesNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_CREATE_WORKSPACE, L"Create &Workspace", L"Create a new workspace",
                      static_cast<ETBImageId>(52));
    menu.AppendBitmap(CMD_UPDATE_ALL, L"Update All Workspaces",
                      L"Update all workspaces in this repository.", static_cast<ETBImageId>(28));
    menu.AppendBitmap(CMD_REFRESH_WORKSPACES, L"Refresh Workspaces",
                      L"Refresh status of all workspaces.", static_cast<ETBImageId>(40));
    CNode::PopulateTreeMenu(menu);
}

void CMyWorkspacesNode::AddToolbarBtns(wxToolBarBase* toolBar)
{
    CPerspective::AddTBTool(toolBar, CMD_CREATE_WORKSPACE, true, static_cast<ETBImageId>(52),
                            L"Create Workspace", L"Create a new workspace.");
    CPerspective::AddTBTool(toolBar, CMD_UPDATE_ALL, true, static_cast<ETBImageId>(28),
                            L"Update All Workspaces", L"Update all workspaces in this repository.");
    CPerspective::AddTBTool(toolBar, CMD_REFRESH_WORKSPACES, true, static_cast<ETBImageId>(40),
                            L"Refresh Workspaces", L"Refresh status of all workspaces.");
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // Project access decides here whether the button exists at all; whether it is enabled is
    // answered later by OnTreeUpdateUI.
    if (repos && (repos->GetReposAccess() & VRO::ACCESS_PROJECTS) != 0)
        CPerspective::AddTBTool(toolBar, CMD_OPTIONS, true, static_cast<ETBImageId>(14), L"Options",
                                L"Configure My Workspaces");
}

void CMyWorkspacesNode::StartUpdateAll(const VCM::CArray<CNodePtr>& workspaces, CPerspectivePtr psp)
{
    // One background update after the other, each a normal update (its conflict dialog and
    // the tree's text) without the preview; a workspace that cannot start or fails is told by
    // its own update and the next one goes on. At the chain's end Update All may be started
    // again.
    struct TChain
    {
        // IDs rather than node handles: a workspace may go while earlier ones update, and each is
        // looked up again when its turn comes.
        std::vector<unsigned int> ids;
        size_t next = 0;
        CPerspectivePtr psp;
    };
    auto chain = std::make_shared<TChain>();
    for (int i = 0; i < workspaces.GetSize(); ++i)
        chain->ids.push_back(workspaces[i]->GetID());
    chain->psp = psp;
    // The function captures the pointer to itself, which keeps the chain alive between updates
    // after this method has returned. Only the reset at the end breaks that circle.
    auto step = std::make_shared<std::function<void()>>();
    *step = [chain, step]()
    {
        while (chain->next < chain->ids.size())
        {
            // Advanced before the update starts, so the completion callback continues behind this
            // workspace. With IDs 7, 8, 9 and 8 gone, 7 starts, its callback skips 8 and starts 9,
            // and the callback of 9 finds the end.
            const unsigned int id = chain->ids[chain->next++];
            CMappingFolderNodePtr root(CNode::FindNode(id));
            if (!root.IsOk() || !root->IsTopLevelFolder())
                continue; // gone meanwhile
            // The callback holds the chain weakly, so a pending update alone doesn't keep it
            // alive.
            std::weak_ptr<std::function<void()>> again = step;
            // True means the update is under way and its callback will continue the chain, so the
            // loop stops here. On false it tries the next ID at once.
            if (root->DoAsyncUpdate(
                    chain->psp, true, false, 0, false,
                    [again, id](bool)
                    {
                        // Looked up by ID once more, since the node may have gone during its own
                        // update. The callback's result is ignored, so the chain continues either
                        // way.
                        if (CNode* updated = CNode::FindNode(id))
                            updated->Refresh(-1, true, true);
                        if (auto next = again.lock())
                            (*next)();
                        else
                            s_bUpdatingAll = false;
                    },
                    false))
                return;
        }
        s_bUpdatingAll = false;
        *step = nullptr; // lets the chain go
    };
    // Must precede the first step: with an empty list that step clears the flag immediately, and
    // setting it afterwards would leave Update All disabled.
    s_bUpdatingAll = true;
    auto run = step;
    (*run)();
}

bool CMyWorkspacesNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_CREATE_WORKSPACE:
    {
        // A disabled command still returns true, so it counts as handled and isn't passed on to
        // another handler.
        if (!OnTreeUpdateUI(id))
            return true;
        CWorkspacePropSheet sheet(wxGetApp().GetVisibleFrame(), GetFactory(), 0, VCM::CFilePath());
        sheet.RunPropertySheet();
        Refresh(-1, true, true);
        return true;
    }
    case CMD_UPDATE_ALL:
    {
        if (!OnTreeUpdateUI(id))
            return true;
        // Filled completely before the first update starts. The block around the loop ends the
        // disabler before StartUpdateAll runs.
        VCM::CArray<CNodePtr> due;
        {
            CAppDisabler disabler;
            CNodePtr child;
            unsigned int pos = 0;
            // The filtered walk takes the window whose filter applies; -1 stands in when there is
            // no perspective. Workspaces filtered out of the list are therefore not updated.
            const int window =
                psp.GetPerspective() ? static_cast<int>(psp->GetTopLevelWindowID()) : -1;
            for (bool more = GetFirstFilteredListChildItem(child, pos, window); more;
                 more = GetNextFilteredListChildItem(child, pos, window))
            {
                if (!IsTopWorkspace(child))
                    continue;
                CMappingFolderNodePtr root(child);
                // The status is fetched anew before it is tested. Only status 1 is left out; every
                // other value puts the workspace in the queue.
                root->RefreshServerStatus(true);
                if (root->GetServerStatus() != 1)
                    due.Add(child);
            }
        }
        StartUpdateAll(due, psp);
        return true;
    }
    case CMD_REFRESH_WORKSPACES:
    {
        CAppDisabler disabler;
        // The walk over the list ends before any child command runs, so changes made by a command
        // can't disturb the position.
        VCM::CArray<CNodePtr> tops;
        CNodePtr child;
        unsigned int pos = 0;
        const int window = psp.GetPerspective() ? static_cast<int>(psp->GetTopLevelWindowID()) : -1;
        for (bool more = GetFirstFilteredListChildItem(child, pos, window); more;
             more = GetNextFilteredListChildItem(child, pos, window))
            if (IsTopWorkspace(child))
                tops.Add(child);
        for (int i = 0; i < tops.GetSize(); ++i)
            tops[i]->OnTreeCmd(CMD_REFRESH_WORKSPACES, CPerspectivePtr());
        Refresh(0, false, true);
        return true;
    }
    case CMD_OPTIONS:
        // Non-zero means the sheet was accepted; only then is the node marked dirty.
        if (OptionsOpener() && OptionsOpener()(wxGetApp().GetVisibleFrame()) != 0)
            SetDirty(false);
        return true;
    default:
        return CNode::OnTreeCmd(id, psp);
    }
}

// One selected node that is no top workspace suppresses the item for the whole selection. An empty
// selection passes the loop, but OnListMultiUpdateUI keeps the command disabled for it.
void CMyWorkspacesNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes)
{
    for (int i = 0; i < nodes.GetSize(); ++i)
        if (!IsTopWorkspace(nodes[i]))
            return;
    menu.AppendBitmap(CMD_UPDATE_ALL, L"&Update to Latest", L"Update with Server changes",
                      static_cast<ETBImageId>(28));
    menu.AppendSeparator();
}

// All selected nodes must qualify; a single one whose connection is missing or can't work online
// disables the command.
bool CMyWorkspacesNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    if (id != CMD_UPDATE_ALL || nodes.GetSize() == 0)
        return false;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        if (!IsTopWorkspace(nodes[i]))
            return false;
        CMappingFolderNodePtr root(nodes[i]);
        VRM::IConnectionProxyBase* connection = root->GetFactory()->GetConnection();
        if (!connection || !connection->WorkOnline())
            return false;
    }
    return true;
}

// Starts the updates one after the other without waiting for any to finish and without touching
// the Update All flag. Nodes of other kinds are skipped.
bool CMyWorkspacesNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                       CPerspectivePtr psp)
{
    if (id != CMD_UPDATE_ALL)
        return false;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        if (!IsTopWorkspace(nodes[i]))
            continue;
        CMappingFolderNodePtr root(nodes[i]);
        // Unlike in StartUpdateAll, the first update that doesn't start ends the loop, and the
        // remaining workspaces are left alone.
        if (!root->DoAsyncUpdate(psp, true, false, 0, false))
            break;
    }
    return true;
}

} // namespace TARNIX::VWX
