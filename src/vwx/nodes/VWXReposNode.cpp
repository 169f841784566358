// The repository node's children, menu and commands.
#include "vwx/services/VWXServices.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/textdlg.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{
namespace
{

// Returns a reference to the slot held by the shared CReposNodeOpeners service, not a copy, so a
// window registered later is seen on the next call. The slot can still be empty, so callers test
// it before they call through it. The four accessors after this one work the same way.
CReposNode::TReposWindowOpener& CreateWorkspaceOpener()
{
    return Services().Get<CReposNodeOpeners>().m_fCreateWorkspace;
}

CReposNode::TReposWindowOpener& ImportOpener()
{
    return Services().Get<CReposNodeOpeners>().m_fImport;
}

CReposNode::TReposPropertiesOpener& PropertiesOpener()
{
    return Services().Get<CReposNodeOpeners>().m_fProperties;
}

CReposNode::TCustomActionsOpener& CustomActionsOpener()
{
    return Services().Get<CReposNodeOpeners>().m_fCustomActions;
}

// Custom actions offered on repositories carry this bit of their availability word.
constexpr unsigned int kActionOnRepository = 0x2;
// The n-th action kept by GetCustomActions gets this value plus its index. OnTreeUpdateUI spells
// out the same start, 20001, as a literal, so the two must change together.
constexpr unsigned int kFirstCustomActionID = 20001;

CReposNode::TWorkspaceUpdater& WorkspaceUpdater()
{
    return Services().Get<CReposNodeOpeners>().m_fWorkspaceUpdater;
}

// The workspaces of one Update All still to update, by node ID; each step starts the next
// one's update when the one before has ended well.
struct TUpdateChain : std::enable_shared_from_this<TUpdateChain>
{
    // IDs rather than node pointers: a workspace removed during the run is then just not found,
    // and no stale pointer is followed.
    std::vector<unsigned int> nodes;
    // Index of the next ID to try. It moves on before the lookup, so a node that has gone is
    // passed over once and not tried again.
    size_t next = 0;
    CPerspectivePtr psp;
    wxWeakRef<wxWindow> pspWindow; // the perspective's window: gone, no perspective is given

    // Starts at most one update per call and returns; the loop turns again only to pass over nodes
    // that have gone. With IDs 11, 12 and 13 and node 12 removed meanwhile, a good end of 11
    // brings the next call, which skips 12 and starts 13. A failed 11 leaves 13 untouched.
    void Step()
    {
        while (next < nodes.size())
        {
            CNode* node = CNode::FindNode(nodes[next++]);
            if (!node)
                continue; // gone meanwhile
            // The callback's copy of this pointer is what keeps the chain alive between steps,
            // since UpdateWorkspacesInTurn drops its own on return. Once no callback or queued
            // step holds it, the chain is freed.
            std::shared_ptr<TUpdateChain> self = shared_from_this();
            // The next step runs after the answer, never inside the updater's own call.
            auto done = [self](bool ok)
            {
                // A false answer queues nothing, so the remaining workspaces are not started.
                if (ok)
                    wxGetApp().CallAfter([self] { self->Step(); });
            };
            // Looked up afresh at each step: if the window was closed during an earlier update,
            // the later ones still run, but with an empty perspective.
            const CPerspectivePtr current = pspWindow ? psp : CPerspectivePtr();
            // An empty slot or an updater that refuses to start ends the whole run. Clearing the
            // list also makes any later call of Step on this chain find nothing to do.
            if (!WorkspaceUpdater() || !WorkspaceUpdater()(CNodePtr(node), current, done))
                nodes.clear();
            return;
        }
    }
};

// Shows the text through the application's frame; without a frame the warning is dropped.
void Warn(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

// The rename asked of the server: the call runs on a thread of its own so the window stays
// live; the answer is applied on the GUI thread to the node, if it is still there.
class CReposRenameTask : public wxObject
{
public:
    // Takes the node's ID instead of its pointer, because the node may be destroyed while the
    // server is working. The view is held by reference count, so Work can use it regardless of the
    // node.
    CReposRenameTask(unsigned int nodeID, VRO::CReposViewProxy* repos, const VCM::CString& name)
        : m_nNodeID(nodeID), m_oRepos(repos), m_strName(name)
    {
    }
    // Runs off the GUI thread, so it touches just the view and the task's own members and leaves
    // its findings in m_bAsked and m_nResult for Complete.
    void Work(void*)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_oRepos->GetReposViewOnline();
        if (!view.IsOk())
            return;
        // Set before the call, so that Complete can tell a refused rename, which is reported, from
        // one that was never sent.
        m_bAsked = true;
        m_nResult = view->RenameRepository(m_strName);
    }
    void Complete(void*)
    {
        // The task takes ownership of itself here, so each return below frees it. Nothing may use
        // the task after Complete has run.
        std::unique_ptr<CReposRenameTask> self(this);
        auto* node = dynamic_cast<CReposNode*>(CNode::FindNode(m_nNodeID));
        // No server-side view: nothing was asked, and nothing is said.
        if (!m_bAsked)
            return;
        // Zero is the server's yes; any other value leaves the local name as it was.
        if (m_nResult != 0)
        {
            Warn(L"Failed to rename repository. Please check the event log for more details");
            return;
        }
        // A live node also brings the frame's repository context up to date. When the node is gone
        // or marked deleted, the server has still taken the new name, so the view alone is given
        // it.
        if (node && !node->IsDeleted())
            node->RepositoryRenamed(m_strName);
        else
            m_oRepos->SetName(m_strName);
    }

private:
    unsigned int m_nNodeID;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oRepos; // held until the answer is applied
    VCM::CString m_strName;
    bool m_bAsked = false;
    // Starts as a failure, so only an actual answer of 0 from the server can count as success.
    unsigned char m_nResult = 1;
};

// The deletion asked of the server, in the background. Only the server's yes changes
// anything: the repository's windows close, the context is cleared, the node is marked and
// its factory goes at idle time. A refusal (reported by the connection) leaves it all as it was.
class CReposDeleteTask : public wxObject
{
public:
    // The repository's ID and name are copied in, so the request no longer depends on the view or
    // its factory once the task exists.
    CReposDeleteTask(unsigned int nodeID, VRM::IConnectionProxyBase* connection,
                     unsigned int reposID, const VCM::CString& name)
        : m_nNodeID(nodeID), m_oConnection(connection), m_nReposID(reposID), m_strName(name)
    {
    }
    void Work(void*)
    {
        // Without an online connection the method returns with m_nResult still 1, and Complete
        // then changes nothing.
        VCM::TObjectInvokeRef<VRM::CConnection> connection = m_oConnection->GetConnectionOnline();
        if (!connection.IsOk())
            return;
        m_nResult = connection->DeleteRepository(m_nReposID, m_strName);
    }
    void Complete(void*)
    {
        // As in the rename task, this frees the task on leaving, whatever the answer was.
        std::unique_ptr<CReposDeleteTask> self(this);
        auto* node = dynamic_cast<CReposNode*>(CNode::FindNode(m_nNodeID));
        // Both are needed: the server's 0 and a node that still exists. With the node gone there
        // is nothing local left to mark here.
        if (m_nResult == 0 && node)
            node->RepositoryDeleted();
    }

private:
    unsigned int m_nNodeID;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oConnection; // held until the answer
    unsigned int m_nReposID;
    VCM::CString m_strName;
    unsigned char m_nResult = 1;
};

} // namespace

// Asks the user twice, then hands the request to a background task. Nothing local changes here;
// that waits for RepositoryDeleted, which the task calls on the server's yes.
void CReposNode::AskDelete()
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection)
        return;
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Delete Repository",
                    L"Are you sure you want to delete the repository?", 0x114, VCM::CString(),
                    L"Delete the repository",
                    L"This will not delete the actual database files, so the repository could be "
                    L"recreated. All existing workspaces will need to be recreated though.");
    if (box.ShowModal() != wxID_OK)
        return;
    VCM::CString notice;
    notice.Format(L"The Repository '%s' has been removed.%s%s", repos->GetName().wc_str(), L"\n",
                  L"\n");
    notice += L"If you need to recreate the repository do this by adding a repository with "
              L"exactly the same name.";
    notice += L"alternatively if the repository is no longer needed please manually delete the "
              L"Server database files from the Tarnix data directory.";
    // This notice is a second gate: any result other than OK stops before the server is asked.
    if (wxGetApp().DisplayMessage(notice, MSGBOX_INFORMATION, nullptr, L"Delete Repository",
                                  L"MsgDeleteRepositoryRecreate") != wxID_OK)
        return;
    // The boxes may have outlived the repository's factory.
    factory = GetFactory();
    repos = factory ? factory->GetRepos() : nullptr;
    connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return;
    // Built from the pointers fetched again just above, and given the node's ID so that the node
    // is looked up anew when the answer comes.
    auto* task = new CReposDeleteTask(GetID(), connection, repos->GetID(), repos->GetName());
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CReposDeleteTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CReposDeleteTask::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

// Applies a deletion the server has already carried out. The order matters: the frame is told
// while the node still counts as live, then the node is marked, then the factory leaves the cache,
// and the tree is refreshed last.
void CReposNode::RepositoryDeleted()
{
    CReposNodeFactory* factory = GetFactory();
    if (!factory)
        return;
    // Falls back to 0 when the factory has no view.
    const unsigned int reposID = factory->GetRepos() ? factory->GetRepos()->GetID() : 0;
    auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame());
    if (frame)
    {
        frame->NtfReposDelete(reposID);
        // The context is cleared only if it points at this node; another repository the user is
        // working in stays selected as context.
        if (frame->GetReposContext().GetNode() == this)
            frame->SetReposContext(CReposNodePtr(), false);
    }
    // From here OnTreeUpdateUI refuses every command, and OnTreeCmd, which checks through it or
    // through this flag, does nothing.
    m_bDeleted = true;
    // Out of the server's cache now; the factory (and this node) stay while the server's
    // factory lives, for the windows that still hold one of its nodes.
    if (CConnectionNodeFactory* owner = factory->GetConnectionFactory())
        owner->RemoveReposFactory(factory);
    // Refreshed after the removal above, so the parents rebuild when the server's cache no longer
    // holds this factory.
    RefreshParents(0, true, true);
    if (frame)
        frame->SelectRepository(false, nullptr);
}

// Reports whether the slot is filled, without calling it. The other Has... methods for openers and
// the updater do the same.
bool CReposNode::HasCreateWorkspaceOpener()
{
    return static_cast<bool>(CreateWorkspaceOpener());
}

bool CReposNode::HasCustomActionsOpener()
{
    return static_cast<bool>(CustomActionsOpener());
}

CReposNode::CReposNode(CReposNodeFactory* factory, const VCM::CString& name)
    : CNode(NODE_REPOS, factory, IMAGE_REPOSITORY, IMAGE_REPOSITORY, name, NODE_PROP_CAN_OPEN)
{
}

CReposNode::~CReposNode() = default;

// Makes sure the list is loaded and returns true once it is, even if it turned out empty; callers
// must check the count themselves. A loaded list is reused without asking the server until the
// flag is dropped.
bool CReposNode::GetCustomActions()
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
    {
        // A lost connection drops the flag, so the next call made while connected fetches the list
        // anew.
        m_bCustomActionsLoaded = false;
        return false;
    }
    if (m_bCustomActionsLoaded)
        return true;
    VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetRawConnection();
    if (!online.IsOk())
        return false;
    // The list comes with the connection's own wait: progress shown, the window live, and
    // the user's Cancel ends it (asked again next time).
    auto actions = std::make_unique<VCM::CArray<VRO::TCustomAction>>();
    // Filled in step with the actions array: the ID at an index belongs to the action at the same
    // index.
    VCM::CArray<unsigned int> ids;
    // Stays false if the list could not be had or its reading broke off, which keeps a partial
    // list from being taken for the whole.
    bool complete = false;
    const bool waited = RunCancellableLookup(
        connection, L"Getting the custom actions",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list =
                VRO::GetCustomActionEnum(*online.GetObject(), repos->GetID(), 0, true);
            if (!list.IsOk())
                return;
            VRO::TCustomAction action;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
            {
                if (!(action.m_nAvailability & kActionOnRepository))
                    continue;
                // The count is read before the action is added, so it equals the action's index.
                // With availability words 0x1, 0x2 and 0x6, the first is skipped, the second gets
                // 20001 and the third 20002: skipped actions leave no gap in the IDs.
                ids.Add(kFirstCustomActionID + static_cast<unsigned int>(actions->GetCount()));
                actions->Add(action);
            }
            complete = list->IsComplete();
        });
    if (!waited || !complete)
        return false; // the fetch broke or was cancelled: asked again next time
    // The members are replaced only now, after a complete fetch, so a cancelled or broken one
    // leaves the earlier list and IDs in place.
    m_pCustomActions = std::move(actions);
    m_aCustomActionIDs = ids;
    m_bCustomActionsLoaded = true;
    return true;
}

bool CReposNode::HasImportOpener()
{
    return static_cast<bool>(ImportOpener());
}

bool CReposNode::HasPropertiesOpener()
{
    return static_cast<bool>(PropertiesOpener());
}

bool CReposNode::HasWorkspaceUpdater()
{
    return static_cast<bool>(WorkspaceUpdater());
}

// Takes the workspaces in the order given, leaving out null entries, and returns after the first
// update has been started; the rest follow from the answers.
void CReposNode::UpdateWorkspacesInTurn(const VCM::CArray<CNodePtr>& workspaces,
                                        CPerspectivePtr psp)
{
    if (!WorkspaceUpdater())
        return;
    auto chain = std::make_shared<TUpdateChain>();
    for (int i = 0; i < workspaces.GetCount(); ++i)
        if (workspaces[i].IsOk())
            chain->nodes.push_back(workspaces[i]->GetID());
    if (psp.GetPerspective())
    {
        chain->psp = psp;
        // Watched separately from the perspective pointer, so that each step can tell whether the
        // window still exists.
        chain->pspWindow = psp->GetWxWnd();
    }
    chain->Step();
}

// Changes just the local side: the view's name, and the frame's context if it shows this
// repository. It sends nothing to the server, so call it once the new name is in force.
void CReposNode::RepositoryRenamed(const VCM::CString& name)
{
    CReposNodeFactory* factory = GetFactory();
    if (!factory || !factory->GetRepos())
        return;
    factory->GetRepos()->SetName(name);
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        if (frame->GetReposContext().GetNode() == this)
            frame->SetReposContext(CReposNodePtr(this), true);
    SetDirty(false);
}

// A missing factory, view or connection counts as not connected. A true answer therefore also
// proves that the factory and its view exist, which the commands below rely on when they use
// GetFactory() unchecked.
bool CReposNode::IsConnected() const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

// The right is read from the connection's access word, not from the repository's own, which
// DoRefresh uses for the folders. A missing connection means no right.
bool CReposNode::HasReposAdminRight() const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return connection &&
           (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_REPOS_ADMIN) != 0;
}

void CReposNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // Tested before the guard exists: a nested call that returns here must not lower the flag of
    // the refresh still running. It leaves its children array as it got it.
    if (m_bRefreshing)
        return;
    // Down again on every way out, a throwing getter included: else no refresh would run again.
    struct CGuard
    {
        bool& flag;
        ~CGuard() { flag = false; }
    } guard{m_bRefreshing};
    m_bRefreshing = true;

    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // The workspaces first, in the list's order: the list is this machine's own (the connection
    // database), read without the server. Each is the top folder node of its workspace factory.
    if (VRW::CWorkspaceEnum* list = repos->GetWorkspaceEnum())
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(workspace, pos); more; more = list->GetNext(workspace, pos))
        {
            // A workspace that yields no factory or no root node is left out, and the rest are
            // still listed.
            CMappingNodeFactory* mapping = factory->GetMappingFactory(workspace);
            CNodePtr root = mapping ? mapping->GetMappingRootNode() : CNodePtr();
            if (root.IsOk())
                children.Add(root);
        }
    }
    // What is known of the server decides the version gates: a refresh never connects. A
    // server not connected yet shows the folders of no version; the connect's end refreshes.
    VRM::IConnectionProxyBase* connection = repos->GetConnection();
    // Without a connection each version test fails, so only folders with major 0 can appear.
    auto atLeast = [connection](int major, int minor)
    { return connection && connection->IsServerVersionAtLeast(major, minor, false); };
    // Read once, so all folders are judged by the same access word.
    const unsigned int access = repos->GetReposAccess();
    struct TFolder
    {
        TNodeType type;
        unsigned int bit; // 0: always
        int major;        // 0: any server
        int minor;
    };
    // The table's order is the order of the folders in the tree, below the workspaces. With access
    // 0x2 and a 2015.1 server, the result is NODE_STREAMS, NODE_ISSUE_VIEWS and
    // NODE_COMPONENTS_ADMIN; the others lack their bit.
    static const TFolder s_aFolders[] = {
        {NODE_STREAMS, 0, 0, 0},
        {NODE_ARCHIVED_CHANGESETS_ALL, 0x20, 2016, 1},
        {NODE_MIME_ADMIN, 0x200, 0, 0},
        {NODE_ISSUE_VIEWS, 0x2, 0, 0},
        {NODE_REPOS_SCRIPTS, 0x2000, 0, 0},
        {NODE_REPORTS, 0x400000, 0, 0},
        {NODE_MERGE_PATHS, 0x80000, 0, 0},
        {NODE_COMPONENTS_ADMIN, 0, 2014, 1},
    };
    for (const TFolder& folder : s_aFolders)
    {
        if (folder.bit && !(access & folder.bit))
            continue;
        if (folder.major && !atLeast(folder.major, folder.minor))
            continue;
        CNodePtr child = factory->GetKeptNode(folder.type);
        if (child.IsOk())
            children.Add(child);
    }
}

// Adds the commands whatever the connection's state; OnTreeUpdateUI decides whether they are
// enabled. Custom actions are the exception, added only with the matching access right.
void CReposNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_CREATE_WORKSPACE, L"Create &Workspace", L"Create a new workspace",
                      static_cast<ETBImageId>(52));
    menu.AppendBitmap(CMD_UPDATE_ALL, L"Update All Workspaces",
                      L"Update all workspaces in this repos.", static_cast<ETBImageId>(28));
    menu.AppendSeparator();
    menu.AppendTreeBitmap(CMD_STREAM_HIERARCHY, L"Show Stream &Hierarchy",
                          L"Show the stream hierarchy", static_cast<EImageId>(30));
    menu.AppendSeparator();
    menu.Append(CMD_RENAME, L"&Rename Repository", L"Rename the repository");
    menu.Append(CMD_IMPORT, L"&Import Repository", L"Import from an external repository");
    menu.AppendSeparator();
    CReposNodeFactory* factory = GetFactory();
    if (factory && factory->GetRepos() &&
        (factory->GetRepos()->GetReposAccess() & VRO::ACCESS_CUSTOM_ACTIONS))
    {
        menu.Append(CMD_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
        // Added together with its item, so that without the right no second separator follows the
        // one above.
        menu.AppendSeparator();
    }
}

// Gives the enabled state, and also serves OnTreeCmd as the check before a command runs, so a
// condition changed here changes both.
bool CReposNode::OnTreeUpdateUI(unsigned int id)
{
    if (m_bDeleted)
        return false;
    switch (id)
    {
    case CMD_STREAM_HIERARCHY:
        return IsConnected();
    case CMD_RENAME:
    case CMD_DELETE:
        return IsConnected() && HasReposAdminRight();
    // The windows of these come with other parts of the program: off until they registered.
    case CMD_UPDATE_ALL:
        // The accessor returns the slot and the test asks whether it is filled; nothing is called
        // here. The same holds for the openers below.
        return IsConnected() && WorkspaceUpdater();
    case CMD_CREATE_WORKSPACE:
        return IsConnected() && CreateWorkspaceOpener();
    case CMD_PROPERTIES:
        return IsConnected() && PropertiesOpener();
    case CMD_IMPORT:
        return IsConnected() && HasReposAdminRight() && ImportOpener();
    case CMD_CUSTOM_ACTIONS:
    {
        CReposNodeFactory* factory = GetFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        return connection && connection->IsConnected() && CustomActionsOpener();
    }
    default:
        // The range for single custom actions, both ends included: 20099 is enabled, 20100 is not.
        return id >= 20001 && id <= 20099;
    }
}

// True means the command is one of this node's, even when its conditions failed and nothing was
// done; false is kept for IDs it does not know.
bool CReposNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_STREAM_HIERARCHY:
        if (!m_bDeleted && GetFactory() && psp.GetPerspective())
        {
            CNodePtr hierarchy = GetFactory()->GetKeptNode(NODE_STREAM_HIERARCHY);
            if (hierarchy.IsOk())
                psp->OpenWindow(hierarchy, 0, 0);
        }
        return true;
    case CMD_RENAME:
        // Checked again because the connection or the rights may have changed since the menu was
        // drawn.
        if (OnTreeUpdateUI(CMD_RENAME))
            Rename(psp);
        return true;
    case CMD_DELETE:
        if (OnTreeUpdateUI(CMD_DELETE))
            AskDelete();
        return true;
    case CMD_UPDATE_ALL:
        if (OnTreeUpdateUI(CMD_UPDATE_ALL))
        {
            // The workspaces of the repository, in the order the tree shows them.
            VCM::CArray<CNodePtr> workspaces;
            const VCM::CArray<CNodePtr>& children = GetChildren();
            // The children also hold the folders such as NODE_STREAMS, so the type picks out the
            // workspaces.
            for (int i = 0; i < children.GetCount(); ++i)
                if (children[i].IsOk() && children[i]->GetType() == NODE_MAPPING_FOLDER)
                    workspaces.Add(children[i]);
            UpdateWorkspacesInTurn(workspaces, psp);
        }
        return true;
    case CMD_CREATE_WORKSPACE:
        if (OnTreeUpdateUI(CMD_CREATE_WORKSPACE))
            CreateWorkspaceOpener()(wxGetApp().GetVisibleFrame(), *GetFactory());
        // The dereference relies on the check above, whose IsConnected() fails without a factory.
        return true;
    case CMD_IMPORT:
        if (OnTreeUpdateUI(CMD_IMPORT))
            ImportOpener()(wxGetApp().GetVisibleFrame(), *GetFactory());
        return true;
    case CMD_PROPERTIES:
        if (OnTreeUpdateUI(CMD_PROPERTIES))
            ShowProperties();
        return true;
    case CMD_CUSTOM_ACTIONS:
        // The order matters: the cheap check comes first, as GetCustomActions may wait for the
        // server. An empty list opens no dialog.
        if (OnTreeUpdateUI(CMD_CUSTOM_ACTIONS) && GetCustomActions() && m_pCustomActions &&
            m_pCustomActions->GetCount() > 0)
        {
            // A copy: the list may be loaded again while the dialog is up.
            const VCM::CArray<VRO::TCustomAction> actions = *m_pCustomActions;
            // Fetched after the wait, during which the window was live and the factory could go.
            CReposNodeFactory* factory = GetFactory();
            if (factory && factory->GetRepos())
                CustomActionsOpener()(wxGetApp().GetVisibleFrame(), factory->GetConnection(),
                                      actions, factory->GetRepos()->GetID(), 0, 0);
        }
        return true;
    default:
        return false;
    }
}

// Call it only after OnTreeUpdateUI has allowed CMD_PROPERTIES: it uses the factory and the opener
// without testing them.
void CReposNode::ShowProperties()
{
    VCM::CString newName;
    // Hold the view: the sheet is modal and the factory may go meanwhile.
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(GetFactory()->GetRepos());
    if (PropertiesOpener()(wxGetApp().GetVisibleFrame(), repos.GetObject(), newName) != wxID_OK)
        return;
    // Fetched again after the modal sheet; if it has gone, there is no node state left to update.
    CReposNodeFactory* factory = GetFactory();
    if (!factory)
        return;
    factory->ResetCustomActions();
    // An empty name means the sheet reports no rename; the refresh below is done either way.
    if (!newName.IsEmpty())
        RepositoryRenamed(newName);
    Refresh(-1, true, true);
}

// Asks until the name is valid or the user cancels, then leaves the server call to a task. The
// name shown locally stays the old one until the server has agreed.
void CReposNode::Rename(CPerspectivePtr psp)
{
    VRO::CReposViewProxy* repos = GetFactory() ? GetFactory()->GetRepos() : nullptr;
    if (!repos)
        return;
    wxWindow* parent = psp.GetPerspective() ? psp->GetContainingWnd() : nullptr;
    if (!parent)
        parent = wxGetApp().GetVisibleFrame();
    VCM::CString name = repos->GetName();
    for (;;)
    {
        wxTextEntryDialog box(parent, L"Please enter the new repository name", L"Rename Repository",
                              name, wxOK | wxCANCEL | wxCENTRE);
        if (box.ShowModal() != wxID_OK)
            return;
        // Kept across the loop, so after a rejected name the box opens again with what the user
        // typed, ready to be corrected.
        name = box.GetValue();
        if (VCM::IsValidFieldName(name, 7))
            break;
        VCM::CString text;
        text.Format(L"'%s' is not a valid repository name", name.wc_str());
        Warn(text);
    }
    // The box may have outlived the repository's factory.
    repos = GetFactory() ? GetFactory()->GetRepos() : nullptr;
    if (!repos)
        return;
    // From here the task belongs to the worker and frees itself in Complete, so it must not be
    // touched after the hand-over.
    auto* task = new CReposRenameTask(GetID(), repos, name);
    new CWindowTaskWorker(parent, task,
                          static_cast<CWindowTaskWorker::TPart>(&CReposRenameTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CReposRenameTask::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

} // namespace TARNIX::VWX
