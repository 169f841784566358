// The workspace factory's refreshes, the exclusion of a folder and the item menu.

#include "vro/VROReposAccess.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

namespace
{
// Gives null before the application object exists or after it is gone, since wxGetApp()
// dereferences that object. Callers must test the result, as the frame itself may be missing too.
CFrameBase* Frame()
{
    return wxTheApp ? wxGetApp().GetFrame() : nullptr;
}

// Freezes the main window's views for its life; thaws them on every way out.
class CFreezeGuard
{
public:
    // The frame is looked up once and kept, so the thaw reaches the same window that was frozen,
    // even if the application's frame changes in between.
    CFreezeGuard() : m_pFrame(Frame())
    {
        if (m_pFrame)
            m_pFrame->FreezeDisplayWindow();
    }
    ~CFreezeGuard()
    {
        if (m_pFrame)
            m_pFrame->ThawDisplayWindow(true);
    }
    // A copy would thaw the window a second time for a single freeze, so a guard stays with the
    // scope that made it.
    CFreezeGuard(const CFreezeGuard&) = delete;
    CFreezeGuard& operator=(const CFreezeGuard&) = delete;

private:
    CFrameBase* m_pFrame;
};

// Linear search. RefreshParentNodes uses it to keep its parent list free of duplicates, and hands
// over to a full refresh above 100 nodes before any search is made.
bool Contains(const VCM::CArray<CNodePtr>& nodes, CNodePtr node)
{
    for (int i = 0; i < nodes.GetSize(); ++i)
        if (nodes[i] == node)
            return true;
    return false;
}

// Whether node is `last` or lies below it.
bool IsLastOrBelow(CNodePtr node, CNodePtr last)
{
    // An empty `last` covers nothing, so the answer is then false and the caller goes on to
    // refresh the node itself. The test comes first because the other two need a real node.
    return last.IsOk() && (node == last || node->IsChildOf(last, 999999));
}
} // namespace

// Works from the workspace's own tree outwards: mapping root, repository node, then the
// repository-wide nodes that show workspace data. `idle` is handed on unchanged to each node
// refresh. RefreshParentNodes falls back to this when refreshing node by node is not worthwhile or
// not enough.
void CWorkspaceNodeFactory::Refresh(bool idle)
{
    CFreezeGuard freeze;
    CMappingFolderNodePtr root = GetMappingNode();
    root->Refresh(-1, true, idle);
    root->SetDirty(false);
    // Everything below is reached through the repository factory; without one, the mapping tree is
    // all that gets refreshed.
    if (!m_pReposFactory)
        return;
    CReposNodePtr repos = m_pReposFactory->GetReposNode();
    if (repos.IsOk())
    {
        CNodePtr(repos)->Refresh(0, true, idle);
        CNodePtr(repos)->SetDirty(false);
    }
    // The Merges and My Reviews nodes come with their families; only nodes already made and
    // shown, none made here.
    CNode* merges = m_pReposFactory->FindTableNode(NODE_MERGES);
    // FindTableNode may give null for a node that was never made, so the pointer is tested before
    // its state is asked for.
    if (merges && merges->IsInitialised())
        merges->Refresh(-1, true, idle);
    // GetReposAccess gives 0 without a repository, so the bit test fails and the reviews are
    // skipped in that case as well.
    if (GetReposAccess() & VRO::ACCESS_ISSUES)
    {
        CNode* reviews = m_pReposFactory->FindTableNode(NODE_MY_REVIEWS);
        if (reviews && reviews->IsInitialised())
            reviews->Refresh(0, true, idle);
    }
    // The task lists of the repository (My Tasks, My Work, the project lists) show the
    // workspace's work too.
    m_pReposFactory->RefreshTasks();
}

// Wraps the node in a list of one, so the size limit cannot apply, but a changeset folder item or
// deleted item still leads to the full refresh.
void CWorkspaceNodeFactory::RefreshParentNodes(CNodePtr node)
{
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(node);
    RefreshParentNodes(nodes);
}

// Refreshes each node, collects the distinct parents, then refreshes these once each, followed by
// the mapping root, the repository node and My Changesets where not yet covered. For two files
// under one parent P, P is added once and the list becomes P, root, repository: three refreshes
// instead of one per file and parent. If P is the root itself, the list is just root and
// repository.
void CWorkspaceNodeFactory::RefreshParentNodes(const VCM::CArray<CNodePtr>& nodes)
{
    // Exactly 100 nodes are still handled one by one; 101 take the full refresh.
    if (nodes.GetSize() > 100)
    {
        Refresh(true);
        return;
    }
    // Held for the whole method. The full refresh further down makes a guard of its own while this
    // one lives, so freezes and thaws come in nested pairs.
    CFreezeGuard freeze;
    VCM::CArray<CNodePtr> parents;
    bool all = false;
    CNodePtr last;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CNodePtr node = nodes[i];
        // After the loop `last` is the final entry of the selection, or the node it links to. It
        // may be empty, and the root and repository node are then refreshed regardless.
        last = node;
        if (!node.IsOk())
            continue;
        const TNodeType type = node->GetType();
        // These items are not traced to a linked node; one of them in the selection is enough to
        // call for the full refresh after the loop.
        if (type == NODE_CURRENT_CHANGESET_DEL_FILE_ITEM ||
            type == NODE_CURRENT_CHANGESET_FOLDER_ITEM ||
            type == NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM)
            all = true;
        else if (type == NODE_CURRENT_CHANGESET_FILE_ITEM)
        {
            // A changeset file item stands for a file elsewhere in the tree, so the linked node
            // takes its place, both for the refresh and as `last`. If the cast fails or there is
            // no link, the handle is empty and the check below skips the entry.
            auto* item = dynamic_cast<IMappingLinkedItem*>(node.GetNode());
            node = item ? item->GetLinkNode() : CNodePtr();
            last = node;
        }
        if (!node.IsOk())
            continue;
        // The node is brought up to date before its parents are collected, and a node may have
        // several parents, hence the walk from GetFirstParent to GetNextParent.
        node->Refresh(-1, true, true);
        CNodePtr parent;
        unsigned int pos = 0;
        for (bool more = node->GetFirstParent(parent, pos); more;
             more = node->GetNextParent(parent, pos))
            if (!Contains(parents, parent))
                parents.Add(parent);
    }
    // Tested only once the loop is over, so the other nodes of a mixed selection have had their
    // own refresh by then. The collected parents are dropped, as the full refresh takes over.
    if (all)
    {
        Refresh(true);
        return;
    }
    CNodePtr root = GetMappingNode();
    // The root is left out when it is already collected, or when it is `last` or lies below it,
    // since that node was refreshed in the loop.
    if (!Contains(parents, root) && !IsLastOrBelow(root, last))
        parents.Add(root);
    CNodePtr repos = m_pReposFactory ? CNodePtr(m_pReposFactory->GetReposNode()) : CNodePtr();
    if (repos.IsOk() && !Contains(parents, repos) && !IsLastOrBelow(repos, last))
        parents.Add(repos);
    for (int i = 0; i < parents.GetSize(); ++i)
        if (parents[i].IsOk())
            parents[i]->Refresh(0, true, true);
    // FindSingle only looks up a kept node, so a My Changesets node that was never requested is
    // not created just to be refreshed.
    CNodePtr mine = FindSingle(NODE_MY_CHANGESETS);
    if (mine.IsOk() && !Contains(parents, mine) && !IsLastOrBelow(mine, last))
        mine->Refresh(-1, true, true);
    // The marks are cleared after all refreshes, also for a root or repository node that was left
    // out of the parent list because `last` covered it.
    root->SetDirty(false);
    if (repos.IsOk())
        repos->SetDirty(false);
}

// Runs in a fixed order: confirm, record the exclusion in the stream, have the policy sets read
// again, then offer a workspace update. Each stage can end the method, but an exclusion once
// recorded is not taken back by a later cancel or failed update.
void CWorkspaceNodeFactory::ExcludeFolderPath(CPerspectivePtr psp, const VCM::CFilePath& path)
{
    if (wxGetApp().DisplayMessage(VCM::CString().Format(L"Are you sure you want to exclude the "
                                                        L"folder '%s'?",
                                                        path.GeneratePath().wc_str()),
                                  MSGBOX_YES_NO_QUESTION, nullptr, VCM::CString(),
                                  L"ExcludeFolderConfirmation") != wxID_YES)
        return;
    // Without a repository, a workspace or an online view the method ends silently; an error
    // message appears only when the exclusion itself or the update fails.
    VRO::CReposViewProxy* repos = GetRepos();
    if (!repos || !m_tWorkspace.IsOk())
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
        return;
    VCM::CFilePath exclude(path);
    exclude.Add(L"*");
    // The workspace's own stream: no stream factory is needed for its ID.
    const unsigned char result = view->AddExcludePath(GetStreamID(), exclude);
    // Zero means success. Code 4 gets the message about the stream permission, any other value the
    // general one.
    if (result != 0)
    {
        if (CFrameBase* frame = Frame())
            frame->DisplayErrorMsg(
                result == 4 ? L"Failed to exclude this folder. To use this feature you must enable "
                              L"the 'Exclude Folders and Files' stream permission in the stream "
                              L"properties."
                            : L"Failed to exclude this folder. Please check the event log for "
                              L"more details.",
                false);
        return;
    }
    // The server's policy sets may have changed with the exclusion: the connection's list is
    // asked for again. The view is online, so its connection is there already.
    VRM::IConnectionProxyBase* proxy = view->GetConnection();
    // Each handle stays empty when the one before it is missing, so a lost connection merely skips
    // the reset; the exclusion stands and the update is still offered.
    VCM::TObjectInvokeRef<VRM::CConnection> online;
    if (proxy)
        online = proxy->GetConnectionOnline();
    VCM::TObjectInvokeRef<VRO::CPolicySetEnum> sets;
    if (online.IsOk())
        sets = VRO::GetPolicySetEnum(*online.GetObject());
    if (sets.IsOk())
        sets->Reset();
    if (CConnectionNodeFactory* connection = GetConnectionFactory())
    {
        // The list was reset above, before this refresh, so that the node does not redraw from the
        // old sets. Only a node already kept is refreshed.
        CNodePtr policies = connection->GetKeptNode(NODE_POLICY_SETS);
        if (policies.IsOk())
            policies->Refresh(-1, true, true);
    }
    // Any answer but OK leaves the local workspace as it is, with the exclusion already in force
    // on the stream.
    if (wxGetApp().DisplayMessage(
            L"The workspace needs to be updated for these changes to be applied.",
            wxOK | wxCANCEL | wxICON_QUESTION, nullptr, VCM::CString(),
            L"UpdateWorkspaceAfterExcludingFolder") != wxID_OK)
        return;
    CMappingFolderNodePtr root = GetMappingNode();
    // DoAsyncUpdate is asked only when the root exists; a missing root and a false result give the
    // same message.
    if (!root.IsOk() || !root->DoAsyncUpdate(psp, true, false, 0, false))
        if (CFrameBase* frame = Frame())
            frame->DisplayErrorMsg(L"Failed to update the workspace to latest.", false);
}

// ---- the item menu ----

void CWorkspaceNodeFactory::PopulateMappingItemMenu(CCommonMenu& menu)
{
    auto image = [](int n) { return static_cast<ETBImageId>(n); };
    menu.AppendBitmap(20115, L"&Submit Changes", L"Submit changes to Server", image(27));
    menu.AppendSeparator();
    menu.AppendBitmap(20104, L"&Add", L"Add the selected file(s)", image(0));
    menu.AppendBitmap(20169, L"Check&out", L"Checkout the selected file(s)", image(5));
    menu.AppendBitmap(20174, L"Re&vert", L"Revert all edits for the selected file(s)", image(18));
    menu.AppendBitmap(20195, L"E&xclude", L"Exclude from source control", image(4));
    menu.AppendSeparator();
    menu.AppendBitmap(20183, L"Show Differences", L"Show the changes made to the file", image(72));
    menu.AppendBitmap(20110, L"Show History", L"List the revisions of the file", image(46));
    menu.AppendBitmap(20111, L"Show Annotated History",
                      L"Show the line-by-line history of the file", image(47));
    menu.AppendSeparator();

    // Created with new because the menu item that receives it as a submenu takes ownership; the
    // same goes for the differences submenu. Neither may be deleted here or live on the stack.
    auto* advanced = new wxMenu(wxString());
    advanced->Append(20159, L"Open With Tarnix Editor  Shift+Double Click",
                     L"Open with the Tarnix editor", wxITEM_NORMAL);
    advanced->Append(20130, L"Open With Default Editor  Ctrl+Double Click",
                     L"Open with the editor associated with this type of file", wxITEM_NORMAL);
    advanced->Append(20129, L"Open Using", L"Open the file with a selected editor", wxITEM_NORMAL);
    advanced->AppendSeparator();
    auto* differences = new wxMenu(wxString());
    struct TDiff
    {
        int id;
        const wchar_t* label;
        const wchar_t* help;
    };
    // A row with a null label stands for a separator: three plain comparisons, a line, then the
    // same three with a chosen editor. ID 20183 is also the top-level Show Differences, so both
    // entries raise the same command.
    static const TDiff s_aDiffs[] = {
        {20183, L"Local Changes",
         L"Diff the local file against the last downloaded server head revision"},
        {20181, L"Local Changes Since Checkin",
         L"Diff the local file against the local head revision"},
        {20184, L"Server Version", L"Diff the local file against the latest version on the server"},
        {0, nullptr, nullptr},
        {20186, L"Local Changes Using",
         L"Diff the local file against the server head revision using a selected editor"},
        {20182, L"Local Changes Since Checkin Using",
         L"Diff the local file against the local head revision using a selected editor"},
        {20185, L"Server Version Using",
         L"Diff the local file against the latest version on the server using a selected editor"},
    };
    for (const TDiff& diff : s_aDiffs)
    {
        if (!diff.label)
            differences->AppendSeparator();
        else
            menu.AppendBitmap(differences, diff.id, diff.label, diff.help, image(72));
    }
    // Attaches the finished differences submenu; the enclosing Advanced menu is itself attached to
    // `menu` near the end.
    advanced->Append(
        new wxMenuItem(advanced, 0, L"Differences", wxString(), wxITEM_NORMAL, differences));
    advanced->AppendSeparator();
    advanced->Append(20170, L"&Create Local Revision", L"Checkin the selected file(s)",
                     wxITEM_NORMAL);
    advanced->Append(20172, L"&Undo Local Revision",
                     L"Undo all edits since the selected file(s) were checked out", wxITEM_NORMAL);
    advanced->AppendSeparator();
    advanced->Append(20165, L"&Rename", L"Rename the selected file", wxITEM_NORMAL);
    advanced->Append(20208, L"&Move", L"Move the selected file", wxITEM_NORMAL);
    advanced->Append(20192, L"Reinstate", L"Reinstate the selected file(s)", wxITEM_NORMAL);
    advanced->AppendSeparator();
    advanced->Append(20101, L"S&ynchronise", L"Synchronize the selected file(s)", wxITEM_NORMAL);
    menu.AppendBitmap(advanced, 20134, L"&Check Consistency", L"Check for edited/missing files",
                      image(48));
    advanced->Append(20141, L"View Outstanding Changes",
                     L"Show none integrated changes for this folder", wxITEM_NORMAL);
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, 20189, L"Loc&k", L"Lock the selected file(s)", image(54));
    menu.AppendBitmap(advanced, 20190, L"&Unlock", L"Unlock the selected file(s)", image(55));
    menu.AppendBitmap(advanced, 20191, L"&Unlock", L"Unlock the selected file(s)", image(55));
    menu.Append(new wxMenuItem(&menu, 20210, L"Advanced", wxString(), wxITEM_NORMAL, advanced));
    menu.AppendSeparator();
}

// A command is enabled only if it passes both ID filters and every node accepts it. The filters do
// not look at the number of nodes, so they also apply to a list of one. For example, 20110 is
// refused by the table, 20183 by the range, while 20104 is put to each node.
bool CWorkspaceNodeFactory::OnMappingItemMultiUpdateUI(unsigned int id,
                                                       const VCM::CArray<CNodePtr>& nodes)
{
    // Commands of one file alone are never offered for several.
    static const unsigned int s_aSingleOnly[] = {20110, 20111, 20115, 20118, 20126, 20129, 20130,
                                                 20131, 20132, 20133, 20134, 20138, 20150, 20158,
                                                 20159, 20165, 20193, 20201, 20202, 20300};
    for (unsigned int single : s_aSingleOnly)
        if (id == single)
            return false;
    // The range takes in all the difference commands of the item menu, 20181 to 20186, so a new
    // comparison numbered inside it is refused for several nodes without further change.
    if (id >= 20177 && id <= 20186)
        return false;
    // One empty handle or one refusal disables the command for the whole selection. An empty list
    // passes the loop and yields true, so callers should not read true as proof that there is a
    // node to work on.
    for (int i = 0; i < nodes.GetSize(); ++i)
        if (!nodes[i].IsOk() || !nodes[i]->OnTreeUpdateUI(id))
            return false;
    return true;
}

} // namespace TARNIX::VWX
