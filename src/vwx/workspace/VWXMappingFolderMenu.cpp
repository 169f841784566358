// The folder node's menus and the rule that enables each command, the workspace's custom
// actions, the test whether a folder is being added, the rename of a folder and the lock of
// the workspace's stream.

#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxworkspace/VWXMappingFolderFill.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/textdlg.h>

namespace TARNIX::VWX
{

namespace
{
// An action's command ID is this plus its position in the loaded list, which leaves room for 99
// actions.
constexpr unsigned int kFirstCustomActionID = 20001;
constexpr unsigned int kLastCustomActionID = 20099; // 20100 is a command of its own
constexpr unsigned int kActionOnWorkspace = 0x08;   // availability bit of a workspace's action

// A static empty list, so that a reference can be returned even before the first load.
const VCM::CArray<VRO::TCustomAction>& NoActions()
{
    static const VCM::CArray<VRO::TCustomAction> none;
    return none;
}
} // namespace

// The background read shares ownership of the fill, which can therefore outlive this node while
// holding a bare pointer to it. Abandoning it here stops any later slice or publish from reaching
// a destroyed folder.
CMappingFolderNode::~CMappingFolderNode()
{
    if (m_pFill)
        m_pFill->Abandon();
}

// Never fetches: it answers what the last complete GetCustomActions stored, even if the connection
// has gone since. The reference points into the held list, which the next successful load
// replaces, so don't keep it across one.
const VCM::CArray<VRO::TCustomAction>& CMappingFolderNode::GetLoadedCustomActions() const
{
    return m_atCustomActions ? *m_atCustomActions : NoActions();
}

// ---- the menu ----

void CMappingFolderNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // IsMappedFolder needs somewhere to put its index; only its answer matters here.
    int index = 0;
    // The workspace's own commands belong to the top folder and the mapped folders; a folder
    // further down gets the item menu shared with the files.
    if (!m_bTopLevel && !IsMappedFolder(index))
    {
        CMappingFolderItemNode::PopulateTreeMenu(menu);
        return;
    }
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // Without a factory no access bit is set, so the entries that depend on one drop out.
    const unsigned int access = factory ? factory->GetReposAccess() : 0;
    // The pictures come from two separate enums: tool numbers go with AppendBitmap, tree numbers
    // with AppendTreeBitmap. The same number means a different picture in each.
    auto tool = [](int n) { return static_cast<ETBImageId>(n); };
    auto tree = [](int n) { return static_cast<EImageId>(n); };
    menu.AppendBitmap(CMDID_UPDATE, L"&Update to Latest", L"Update with Server changes", tool(28));
    menu.AppendBitmap(CMDID_SUBMIT, L"&Submit Changes", L"Submit changes to Server", tool(27));
    menu.AppendBitmap(CMDID_CHECK_CONSISTENCY, L"&Check Consistency",
                      L"Check for file inconsistencies", tool(48));
    menu.AppendSeparator();
    menu.AppendBitmap(CMDID_ADD, L"&Add Files", L"Add all files which have not already been added",
                      tool(0));
    menu.AppendSeparator();
    if (access & VRO::ACCESS_PROJECTS)
    {
        menu.AppendBitmap(CMDID_WORK_ON_TASK, L"Work On Tas&k", L"Start working on a selected task",
                          tool(74));
        menu.AppendSeparator();
    }
    menu.AppendBitmap(CMDID_MERGE_CHANGES, L"&Merge Changes",
                      L"Merge one or more changes from a selected source stream into the "
                      L"workspace",
                      tool(38));
    menu.AppendTreeBitmap(CMDID_SYNCHRONISE, L"&Synchronise",
                          L"Synchronise the workspace files to a specified changeset", tree(142));
    menu.AppendSeparator();

    // Nothing owns this submenu until it is attached to its item below, so a return added in
    // between would leak it.
    auto* advanced = new wxMenu(wxString());
    menu.AppendTreeBitmap(advanced, CMDID_SWITCH_WORKSPACE, L"S&witch Workspace",
                          L"Switch the workspace to another stream", tree(116));
    advanced->Append(CMDID_MOVE, L"&Move Workspace",
                     L"Move the workspace to a different folder on the client machine");
    advanced->AppendSeparator();
    menu.AppendTreeBitmap(advanced, CMDID_GET_SHELVED, L"&Get Shelved Changeset",
                          L"Download a previously shelved changeset into the workspace", tree(115));
    menu.AppendBitmap(advanced, CMDID_COMPARE, L"View &Outstanding Changes",
                      L"Show none integrated changes", tool(72));
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, CMDID_CHECKOUT, L"Check&out",
                      L"Checkout all files which are not alredy checked out", tool(5));
    menu.AppendBitmap(advanced, CMDID_REVERT, L"Re&vert",
                      L"Revert all files which are being edited", tool(29));
    menu.AppendBitmap(advanced, CMDID_CHECKIN, L"Create &Local Revision",
                      L"Checkin all checked out files", tool(5));
    menu.AppendBitmap(advanced, CMDID_UNDO_REVISION, L"&Undo Local Revision",
                      L"Undo checkout for all checked out files", tool(29));
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, CMDID_LOCK, L"&Lock Stream",
                      L"Lock the stream to prevent other users submitting changes", tool(54));
    menu.AppendBitmap(advanced, CMDID_UNLOCK, L"&UnLock Stream",
                      L"Unlock the stream to allow other users to submit changes", tool(55));
    advanced->AppendSeparator();
    // Issues need the repository itself as well as the access right, unlike the tasks and custom
    // actions, which test the right alone.
    if (factory && factory->GetRepos() && (access & VRO::ACCESS_ISSUES))
    {
        menu.AppendBitmap(advanced, CMDID_MERGE_ISSUES, L"Merge &Issues",
                          L"Merge one or more issues into the workspace", tool(42));
        advanced->AppendSeparator();
    }
    menu.AppendBitmap(advanced, CMDID_REFRESH_STATUS, L"Re&fresh Status",
                      L"Download the latest file status information", tool(40));
    advanced->Append(CMDID_FIX_WORKSPACE, L"Fi&x Workspace",
                     L"Fix the workspace by recreating the workspace database");
    advanced->AppendSeparator();
    // From here the item owns the submenu, and wxWidgets deletes both with the parent menu.
    menu.Append(new wxMenuItem(&menu, 20210, L"Advanced", wxString(), wxITEM_NORMAL, advanced));
    menu.AppendSeparator();
    if (access & VRO::ACCESS_CUSTOM_ACTIONS)
    {
        menu.Append(CMDID_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
        menu.AppendSeparator();
    }
}

// With several items selected even a top or mapped folder gets only the shared item menu; the
// selection itself is not looked at.
void CMappingFolderNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>&)
{
    CMappingFolderItemNode::PopulateTreeMenu(menu);
}

// ---- the enable rule ----

bool CMappingFolderNode::OnTreeUpdateUI(unsigned int id)
{
    // Comes first so that nothing is enabled on a deleted workspace, not even the commands that
    // are allowed unconditionally below.
    if (m_bWorkspaceDeleted)
        return false;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // A repository can only have come from a factory, so the factory needs no second test here.
    // Without one access is 0, and every test of a right below fails.
    const unsigned int access = repos ? factory->GetReposAccess() : 0;
    const bool write = repos && (access & VRO::ACCESS_WRITE);
    // These are lambdas so that the connection and the workspace are asked only by the commands
    // that depend on the answer. WorkOnline and IsConnected are separate questions: update and
    // submit ask the first, refresh status the second.
    auto online = [&] { return connection && connection->WorkOnline(); };
    auto connected = [&] { return connection && connection->IsConnected(); };
    // Never connects to learn the version: what is known decides.
    auto atLeast = [&](int major, int minor, int patch)
    { return connection && connection->IsServerVersionAtLeast(major, minor, patch, false); };
    auto simple = [&] { return workspace && workspace->IsSimpleWorkspace(); };
    int index = 0;
    const bool mapped = IsMappedFolder(index);

    // Custom actions have no cases of their own, so the whole range, both ends included, is
    // answered before the switch.
    if (id >= kFirstCustomActionID && id <= kLastCustomActionID)
        return true;
    switch (id)
    {
    // None of these looks at the connection or the rights, so they stay enabled offline.
    case CMDID_SYNC_LATEST:
    case CMDID_SYNCHRONISE:
    case 20132:
    case 20133:
    case CMDID_FIX_WORKSPACE:
    case CMDID_SAVE_DB_STATS:
    case CMDID_CLEAR_DB_STATS:
        return true;
    case CMDID_CHECK_CONSISTENCY:
        // An opener is a function registered elsewhere and may be empty; the command is offered
        // only when there is something to call. The other openers below are tested for the same
        // reason.
        return static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard);
    case CMDID_UPDATE:
    case CMDID_SUBMIT:
        return online();
    // These need the write right but no connection test, so they remain available offline.
    case CMDID_ADD:
    case CMDID_CHECKOUT:
    case CMDID_CHECKIN:
    case CMDID_UNDO_REVISION:
        return write;
    case CMDID_REVERT:
        // Refused while another long task (an update, a switch) runs on the workspace.
        return write && !CWorkspaceNodeFactory::IsLongTaskRunning(workspace);
    // A workspace that is not simple gets the comparison only on a folder with a parent, that is,
    // with a parent ID other than 0.
    case CMDID_COMPARE:
        return connection && workspace && atLeast(2007, 3, 0) &&
               (simple() || m_nParentFolderID != 0);
    case CMDID_CUSTOM_ACTIONS:
        return connected() && Services().Get<CWorkspaceOpeners>().m_fCustomActions;
    case CMDID_REFRESH_STATUS:
        return connected();
    case CMDID_SWITCH_WORKSPACE:
        return m_bTopLevel && Services().Get<CWorkspaceOpeners>().m_fPropSheet;
    case CMDID_PROPERTIES:
        return m_bTopLevel && Services().Get<CWorkspaceOpeners>().m_fPropSheet;
    // The top folder needs only a connection object, online or not. Any other folder needs the
    // write right and a live connection, and a mapped folder is refused.
    case CMDID_RENAME:
    case CMDID_MOVE:
        return connection && (m_bTopLevel || (write && !mapped && online()));
    // An ordinary sub-folder can be deleted offline. The top folder and the mapped folders need
    // the connection online, and all of them need the write right.
    case CMDID_DELETE:
        return connection && write && ((!m_bTopLevel && !mapped) || online());
    // The comparison offers exactly one of the two: while the stream is locked by us, it is true
    // for unlock and false for lock, and the reverse otherwise.
    case CMDID_LOCK:
    case CMDID_UNLOCK:
        return repos && workspace && m_bTopLevel && write && (access & VRO::ACCESS_LOCK) &&
               workspace->IsLockedByUs() == (id == CMDID_UNLOCK);
    // Both commands share every condition except the last, where each asks for its own opener.
    case CMDID_MERGE_CHANGES:
    case CMDID_GET_SHELVED:
        return connection && workspace && write && m_bTopLevel && online() && simple() &&
               (id == CMDID_MERGE_CHANGES
                    ? static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fMergeWizard)
                    : static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fUnshelve));
    // The version is asked of the repository's connection rather than the factory's, and the final
    // false again keeps the question from connecting.
    case CMDID_EXCLUDE:
        // Exclude reverts and deletes the folder: it needs the write right too.
        return repos && repos->GetConnection() &&
               repos->GetConnection()->IsServerVersionAtLeast(2009, 2, 3, false) && !m_bTopLevel &&
               online() && write;
    case CMDID_MERGE_ISSUES:
        return connection && workspace && write && atLeast(2005, 1, 0) && m_bTopLevel && online() &&
               simple() && Services().Get<CWorkspaceOpeners>().m_fMergeIssuesWizard;
    // No repository test is needed: without one access is 0 and the projects bit is missing.
    case CMDID_WORK_ON_TASK:
        return m_bTopLevel && (access & VRO::ACCESS_PROJECTS) &&
               Services().Get<CWorkspaceOpeners>().m_fTaskSheet;
    // Commands without a rule here are left to the base class.
    default:
        return CMappingFolderItemNode::OnTreeUpdateUI(id);
    }
}

// ---- custom actions ----

void CMappingFolderNode::GetCustomActions()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Clearing the flag while disconnected makes the first call after a reconnect fetch afresh.
    // The old list is kept meanwhile, so GetLoadedCustomActions still has something to show.
    if (!connection || !connection->IsConnected())
    {
        m_bCustomActionsLoaded = false;
        return;
    }
    if (m_bCustomActionsLoaded)
        return;
    VRO::CReposViewProxy* repos = factory->GetRepos();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // Nothing has been changed up to here, so each early return below keeps the previous list, and
    // the flag stays false for another try at the next call.
    VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetRawConnection();
    if (!online.IsOk() || !repos || !workspace)
        return;
    // Asked through the connection's own wait: progress shown, the window live.
    VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list = VRO::GetCustomActionEnum(
        *online.GetObject(), repos->GetID(), workspace->GetStreamID(), true);
    if (!list.IsOk())
        return;
    // Collected aside, so that a fetch that breaks halfway cannot leave a partial list in the
    // members.
    auto actions = std::make_unique<VCM::CArray<VRO::TCustomAction>>();
    VCM::CArray<unsigned int> ids;
    VRO::TCustomAction action;
    unsigned int pos = 0;
    for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
    {
        if (!(action.m_nAvailability & kActionOnWorkspace))
            continue;
        // Counted from the actions kept, so one skipped above uses up no ID. The first kept action
        // gets 20001, the second 20002 and the 99th 20099; a hundredth would get 20100 and ends
        // the loop.
        const unsigned int id = kFirstCustomActionID + static_cast<unsigned int>(ids.GetCount());
        if (id > kLastCustomActionID)
            break; // the IDs above belong to other commands
        // Both arrays grow together, so an action and its command ID share one index.
        ids.Add(id);
        actions->Add(action);
    }
    // GetNext answers false both at the end of the list and when the fetch fails; only this tells
    // the two apart.
    if (!list->IsComplete())
        return; // the fetch broke: asked again next time
    // All three members change together, and only after a complete fetch. References handed out by
    // GetLoadedCustomActions end here.
    m_atCustomActions = std::move(actions);
    m_anCustomActionIDs = ids;
    m_bCustomActionsLoaded = true;
}

// ---- folder being added ----

bool CMappingFolderNode::IsFolderBeingAdded()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return false;
    try
    {
        // Declared before the proxies and records below, so the workspace stays attached until
        // they are gone.
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = workspace->GetChangeItemProxy(nullptr);
        if (!items.IsOk())
            return false;
        // Looks through each change of the workspace and, within it, each item, until one matches.
        // The cost grows with the number of items in all changes, so this is no test to run for
        // every row of a large list.
        VDB::TChangeRecord change;
        for (bool more = items->GetFirstChange(change, false); more;
             more = items->GetNextChange(change, false))
        {
            VDB::TChangeItemRecord item;
            // The path must equal this folder's: an item for something inside the folder does not
            // count.
            for (bool next = items->GetFirstItem(change.ID, item, false, false); next;
                 next = items->GetNextItem(item, false))
                if (item.Type == 2 && item.Path == GetFilePath())
                    return true;
        }
    }
    catch (const EBaseException& error)
    {
        // The error is shown and the method goes on to answer false, so false means either that no
        // such item was found or that it could not be determined.
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(
                L"Handled exception whilst checking if folder is being added (%s)",
                error.GetErrorMessage().wc_str());
    }
    // Reached when no change holds a matching item, and also after a handled error.
    return false;
}

// ---- rename ----

void CMappingFolderNode::OnRename()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !factory->GetConnection() || !workspace)
        return;
    // Fills the dialog in, and later serves to detect that the user confirmed without changing
    // anything.
    const VCM::CString current = m_tFolder.m_strName;
    wxTextEntryDialog dialog(wxGetApp().GetVisibleFrame(), L"Please enter the new name", L"Tarnix",
                             current, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const VCM::CString name = dialog.GetValue();
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        VRM::IConnectionProxyBase* connection = workspace->GetConnection();
        const VCM::CString path = GetFilePath().GeneratePath();
        // Checked before the characters, so an unchanged name gets its own message.
        if (name == current)
        {
            if (connection)
                connection->DisplayWarningMsg(
                    L"Failed to rename folder '%s'. New name must differ from existing name",
                    path.wc_str());
            return;
        }
        // A name must stay one item of this folder's parent.
        if (name.IsEmpty() || name == L"." || name == L".." || name.Find(L'/') >= 0 ||
            name.Find(L'\\') >= 0)
        {
            if (connection)
                connection->DisplayWarningMsg(L"Failed to rename folder '%s'. Invalid new name",
                                              path.wc_str());
            return;
        }
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
            return;
        // The target is the same path with its last item exchanged: renaming src/old to new drops
        // old, which leaves src, and adds new, which gives src/new. A separator in the name would
        // put the folder at another level, hence the check above.
        VCM::CFilePath from(GetFilePath());
        VCM::CFilePath to(GetFilePath());
        to.RemoveLastItem();
        to.Add(name);
        // Both calls answer 0 for success. The commit is tried only after the move succeeded, and
        // the tree is refreshed only after the commit, so it never shows a name that was not
        // committed.
        if (proxy->MoveFolder(from, to, VCM::CString(), false, true) == 0 &&
            proxy->Commit(false) == 0)
            factory->RefreshParentNodes(CNodePtr(this));
    }
    catch (const EBaseException& error)
    {
        // Fetched again because the pointer used above is local to the try block.
        if (VRM::IConnectionProxyBase* connection = workspace->GetConnection())
            connection->DisplayErrorMsg(L"Failed to rename folder - %s.",
                                        error.GetErrorMessage().wc_str());
    }
}

// ---- the stream lock ----

void CMappingFolderNode::LockStream(bool lock)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return;
    // Starts as a failure, so a workspace that could not be attached ends in the message at the
    // bottom like a refusal by the server.
    unsigned int result = 1;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
        {
            // A short wait on the server: progress up, the window live, Cancel ends it.
            VRM::CProgressBarAuto bar(factory->GetConnection());
            bar.Begin(lock ? L"Locking stream" : L"Unlocking stream", 1, true, false);
            // Must exist before the call, since it is what records a cancel during the wait.
            CProgressServerWait wait;
            result = workspace->LockStream(lock);
            // A cancel can show in two ways, as this flag or as the exception caught below. Both
            // leave without a message, and the result is not looked at.
            if (wait.WasCancelled())
                return;
        }
    }
    catch (const VRM::EProgressCancel&)
    {
        // The user ended the wait: nothing to tell.
        return;
    }
    catch (const EBaseException& error)
    {
        // The reason goes to the log, and the message box below points the user there. The result
        // is set back to 1 because an exception after the call could otherwise leave a 0 standing.
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
        result = 1;
    }
    if (result == 0)
    {
        // The lock belongs to the stream, so the stream's own node is updated too, provided its
        // factory still keeps one. Neither is touched after a cancel or a failure.
        SetDirty(false);
        if (CStreamNodeFactory* streams = factory->GetStreamFactory())
            if (CNode* stream = streams->FindKeptNode(NODE_STREAM))
                stream->SetDirty(false);
        // GetFrame answers the base type, which may be null or another kind of frame; only a
        // CFrame is told of the change.
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->NtfWorkspaceUpdate();
        return;
    }
    // Reached for any result other than 0, and after an exception.
    wxGetApp().DisplayMessage(
        lock ? L"Failed to lock stream.\nPlease consult the event log for further information."
             : L"Failed to unlock stream.\nPlease consult the event log for further information.",
        wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
}

} // namespace TARNIX::VWX
