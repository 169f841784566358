// The folder node's menus and the rule that enables each command, the workspace's custom
// actions, the test whether a folder is being added, the rename of a folder and the lock of
// the workspace's stream.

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
#include "vwx/VWXApplication.h"
#include "vwx/VWXCommonMenu.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXServerWait.h"
#include "vwx/VWXServices.h"
#include "vwx/VWXStreamNodeFactory.h"
#include "vwx/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXMappingFolderFill.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/textdlg.h>

namespace TARNIX::VWX
{

namespace
{
constexpr unsigned int kFirstCustomActionID = 20001;
constexpr unsigned int kLastCustomActionID = 20099; // 20100 is a command of its own
constexpr unsigned int kActionOnWorkspace = 0x08;   // availability bit of a workspace's action

const VCM::CArray<VRO::TCustomAction>& NoActions()
{
    static const VCM::CArray<VRO::TCustomAction> none;
    return none;
}
} // namespace

CMappingFolderNode::~CMappingFolderNode()
{
    if (m_pFill)
        m_pFill->Abandon();
}

const VCM::CArray<VRO::TCustomAction>& CMappingFolderNode::GetLoadedCustomActions() const
{
    return m_atCustomActions ? *m_atCustomActions : NoActions();
}

// ---- the menu ----

void CMappingFolderNode::PopulateTreeMenu(CCommonMenu& menu)
{
    int index = 0;
    if (!m_bTopLevel && !IsMappedFolder(index))
    {
        CMappingFolderItemNode::PopulateTreeMenu(menu);
        return;
    }
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    const unsigned int access = factory ? factory->GetReposAccess() : 0;
    auto tool = [](int n) { return static_cast<ETBImageId>(n); };
    auto tree = [](int n) { return static_cast<EImageId>(n); };
    menu.AppendBitmap(20102, L"&Update to Latest", L"Update with Server changes", tool(28));
    menu.AppendBitmap(20115, L"&Submit Changes", L"Submit changes to Server", tool(27));
    menu.AppendBitmap(20134, L"&Check Consistency", L"Check for file inconsistencies", tool(48));
    menu.AppendSeparator();
    menu.AppendBitmap(20104, L"&Add Files", L"Add all files which have not already been added",
                      tool(0));
    menu.AppendSeparator();
    if (access & 0x100000)
    {
        menu.AppendBitmap(20211, L"Work On Tas&k", L"Start working on a selected task", tool(74));
        menu.AppendSeparator();
    }
    menu.AppendBitmap(20193, L"&Merge Changes",
                      L"Merge one or more changes from a selected source stream into the "
                      L"workspace",
                      tool(38));
    menu.AppendTreeBitmap(20101, L"&Synchronise",
                          L"Synchronise the workspace files to a specified changeset", tree(142));
    menu.AppendSeparator();

    auto* advanced = new wxMenu(wxString());
    menu.AppendTreeBitmap(advanced, 20161, L"S&witch Workspace",
                          L"Switch the workspace to another stream", tree(116));
    advanced->Append(20208, L"&Move Workspace",
                     L"Move the workspace to a different folder on the client machine");
    advanced->AppendSeparator();
    menu.AppendTreeBitmap(advanced, 20200, L"&Get Shelved Changeset",
                          L"Download a previously shelved changeset into the workspace", tree(115));
    menu.AppendBitmap(advanced, 20141, L"View &Outstanding Changes",
                      L"Show none integrated changes", tool(72));
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, 20169, L"Check&out",
                      L"Checkout all files which are not alredy checked out", tool(5));
    menu.AppendBitmap(advanced, 20174, L"Re&vert", L"Revert all files which are being edited",
                      tool(29));
    menu.AppendBitmap(advanced, 20170, L"Create &Local Revision", L"Checkin all checked out files",
                      tool(5));
    menu.AppendBitmap(advanced, 20172, L"&Undo Local Revision",
                      L"Undo checkout for all checked out files", tool(29));
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, 20189, L"&Lock Stream",
                      L"Lock the stream to prevent other users submitting changes", tool(54));
    menu.AppendBitmap(advanced, 20190, L"&UnLock Stream",
                      L"Unlock the stream to allow other users to submit changes", tool(55));
    advanced->AppendSeparator();
    if (factory && factory->GetRepos() && (access & 0x2))
    {
        menu.AppendBitmap(advanced, 20199, L"Merge &Issues",
                          L"Merge one or more issues into the workspace", tool(42));
        advanced->AppendSeparator();
    }
    menu.AppendBitmap(advanced, 20270, L"Re&fresh Status",
                      L"Download the latest file status information", tool(40));
    advanced->Append(20136, L"Fi&x Workspace",
                     L"Fix the workspace by recreating the workspace database");
    advanced->AppendSeparator();
    menu.Append(new wxMenuItem(&menu, 20210, L"Advanced", wxString(), wxITEM_NORMAL, advanced));
    menu.AppendSeparator();
    if (access & 0x20000)
    {
        menu.Append(20154, L"Custom &Actions", L"Launch custom actions");
        menu.AppendSeparator();
    }
}

void CMappingFolderNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>&)
{
    CMappingFolderItemNode::PopulateTreeMenu(menu);
}

// ---- the enable rule ----

bool CMappingFolderNode::OnTreeUpdateUI(unsigned int id)
{
    if (m_bWorkspaceDeleted)
        return false;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    const unsigned int access = repos ? factory->GetReposAccess() : 0;
    const bool write = repos && (access & 0x80);
    auto online = [&] { return connection && connection->WorkOnline(); };
    auto connected = [&] { return connection && connection->IsConnected(); };
    // Never connects to learn the version: what is known decides.
    auto atLeast = [&](int major, int minor, int patch)
    { return connection && connection->IsServerVersionAtLeast(major, minor, patch, false); };
    auto simple = [&] { return workspace && workspace->IsSimpleWorkspace(); };
    int index = 0;
    const bool mapped = IsMappedFolder(index);

    if (id >= kFirstCustomActionID && id <= kLastCustomActionID)
        return true;
    switch (id)
    {
    case 20100:
    case 20101:
    case 20132:
    case 20133:
    case 20136:
    case 20162:
    case 20163:
        return true;
    case 20134:
        return static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard);
    case 20102:
    case 20115:
        return online();
    case 20104:
    case 20169:
    case 20170:
    case 20172:
        return write;
    case 20174:
        // Refused while another long task (an update, a switch) runs on the workspace.
        return write && !CWorkspaceNodeFactory::IsLongTaskRunning(workspace);
    case 20141:
        return connection && workspace && atLeast(2007, 3, 0) &&
               (simple() || m_nParentFolderID != 0);
    case 20154:
        return connected() && Services().Get<CWorkspaceOpeners>().m_fCustomActions;
    case 20270:
        return connected();
    case 20161:
        return m_bTopLevel && Services().Get<CWorkspaceOpeners>().m_fPropSheet;
    case 20164:
        return m_bTopLevel && Services().Get<CWorkspaceOpeners>().m_fPropSheet;
    case 20165:
    case 20208:
        return connection && (m_bTopLevel || (write && !mapped && online()));
    case 20166:
        return connection && write && ((!m_bTopLevel && !mapped) || online());
    case 20189:
    case 20190:
        return repos && workspace && m_bTopLevel && write && (access & 0x8000) &&
               workspace->IsLockedByUs() == (id == 20190);
    case 20193:
    case 20200:
        return connection && workspace && write && m_bTopLevel && online() && simple() &&
               (id == 20193 ? static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fMergeWizard)
                            : static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fUnshelve));
    case 20195:
        // Exclude reverts and deletes the folder: it needs the write right too.
        return repos && repos->GetConnection() &&
               repos->GetConnection()->IsServerVersionAtLeast(2009, 2, 3, false) && !m_bTopLevel &&
               online() && write;
    case 20199:
        return connection && workspace && write && atLeast(2005, 1, 0) && m_bTopLevel && online() &&
               simple() && Services().Get<CWorkspaceOpeners>().m_fMergeIssuesWizard;
    case 20211:
        return m_bTopLevel && (access & 0x100000) &&
               Services().Get<CWorkspaceOpeners>().m_fTaskSheet;
    default:
        return CMappingFolderItemNode::OnTreeUpdateUI(id);
    }
}

// ---- custom actions ----

void CMappingFolderNode::GetCustomActions()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!connection || !connection->IsConnected())
    {
        m_bCustomActionsLoaded = false;
        return;
    }
    if (m_bCustomActionsLoaded)
        return;
    VRO::CReposViewProxy* repos = factory->GetRepos();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetRawConnection();
    if (!online.IsOk() || !repos || !workspace)
        return;
    // Asked through the connection's own wait: progress shown, the window live.
    VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list = VRO::GetCustomActionEnum(
        *online.GetObject(), repos->GetID(), workspace->GetStreamID(), true);
    if (!list.IsOk())
        return;
    auto actions = std::make_unique<VCM::CArray<VRO::TCustomAction>>();
    VCM::CArray<unsigned int> ids;
    VRO::TCustomAction action;
    unsigned int pos = 0;
    for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
    {
        if (!(action.m_nAvailability & kActionOnWorkspace))
            continue;
        const unsigned int id = kFirstCustomActionID + static_cast<unsigned int>(ids.GetCount());
        if (id > kLastCustomActionID)
            break; // the IDs above belong to other commands
        ids.Add(id);
        actions->Add(action);
    }
    if (!list->IsComplete())
        return; // the fetch broke: asked again next time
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
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = workspace->GetChangeItemProxy(nullptr);
        if (!items.IsOk())
            return false;
        VDB::TChangeRecord change;
        for (bool more = items->GetFirstChange(change, false); more;
             more = items->GetNextChange(change, false))
        {
            VDB::TChangeItemRecord item;
            for (bool next = items->GetFirstItem(change.ID, item, false, false); next;
                 next = items->GetNextItem(item, false))
                if (item.Type == 2 && item.Path == GetFilePath())
                    return true;
        }
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(
                L"Handled exception whilst checking if folder is being added (%s)",
                error.GetErrorMessage().wc_str());
    }
    return false;
}

// ---- rename ----

void CMappingFolderNode::OnRename()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !factory->GetConnection() || !workspace)
        return;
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
        VCM::CFilePath from(GetFilePath());
        VCM::CFilePath to(GetFilePath());
        to.RemoveLastItem();
        to.Add(name);
        if (proxy->MoveFolder(from, to, VCM::CString(), false, true) == 0 &&
            proxy->Commit(false) == 0)
            factory->RefreshParentNodes(CNodePtr(this));
    }
    catch (const EBaseException& error)
    {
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
    unsigned int result = 1;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
        {
            // A short wait on the server: progress up, the window live, Cancel ends it.
            VRM::CProgressBarAuto bar(factory->GetConnection());
            bar.Begin(lock ? L"Locking stream" : L"Unlocking stream", 1, true, false);
            CProgressServerWait wait;
            result = workspace->LockStream(lock);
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
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
        result = 1;
    }
    if (result == 0)
    {
        SetDirty(false);
        if (CStreamNodeFactory* streams = factory->GetStreamFactory())
            if (CNode* stream = streams->FindKeptNode(NODE_STREAM))
                stream->SetDirty(false);
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->NtfWorkspaceUpdate();
        return;
    }
    wxGetApp().DisplayMessage(
        lock ? L"Failed to lock stream.\nPlease consult the event log for further information."
             : L"Failed to unlock stream.\nPlease consult the event log for further information.",
        wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
}

} // namespace TARNIX::VWX
