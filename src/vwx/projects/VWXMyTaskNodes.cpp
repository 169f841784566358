/*
 * Provides the rows for the user's own tasks and for tasks assigned to a group, and registers
 * their makers with the node factory. A CMyTaskNode carries its task record, while a
 * CMyGroupTaskNode holds only an item ID and fetches the item's node when it is needed. Item
 * commands on either row are passed to the stream item's node, fetched afresh from the server.
 * Activating an own task finds or asks for a workspace, reports the start of work and opens the
 * workspace. Activating a group task first makes the user its owner, then goes on as for an own
 * task.
 */
#include "vwxprojects/VWXMyTaskNodes.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// The result by which the workspace sheet and the workspace choice report success; with any other
// result their output is ignored.
constexpr int kOK = 5100;
const wchar_t* const kCannotOpen = L"Cannot open Workspace";

constexpr ETBImageId TB_START_WORK = static_cast<ETBImageId>(63);
constexpr ETBImageId TB_LINK = static_cast<ETBImageId>(38);
constexpr ETBImageId TB_COMPLETE = static_cast<ETBImageId>(76);

void Warn(const VCM::CString& message, const wchar_t* caption)
{
    wxGetApp().DisplayMessage(message, MSGBOX_WARNING, nullptr, caption, VCM::CString());
}

wxWindow* VisibleFrame()
{
    return wxGetApp().GetVisibleFrame();
}

VRM::IConnectionProxyBase* ConnectionOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// No factory or no connection counts as offline, so callers may pass either state in.
bool IsOnline(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    return connection && connection->IsConnected();
}

// The menu of both kinds of task rows.
void AddTaskMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMyTaskNode::CMD_START_WORK, L"&Start Work", L"Start working on this Task",
                      TB_START_WORK);
    menu.AppendBitmap(CMyTaskNode::CMD_LINK_TO_CHANGESET, L"&Link to Changeset",
                      L"Link this task to a submited changeset", TB_LINK);
    menu.AppendBitmap(CMyTaskNode::CMD_COMPLETE, L"Complete", L"Set the task to completed",
                      TB_COMPLETE);
}

// These commands are carried out by the stream item's node and need the server. CMD_START_WORK is
// not among them and goes to the base class.
bool IsItemCommand(unsigned int id)
{
    return id == CMyTaskNode::CMD_PROPERTIES || id == CMyTaskNode::CMD_COMPLETE ||
           id == CMyTaskNode::CMD_LINK_TO_CHANGESET;
}

// Whether the user has a workspace in the repository (a root folder below My Workspaces).
bool HasWorkspace(CReposNodeFactory& factory, bool& known)
{
    // The caller must read known first: false together with known false only says that the
    // workspaces could not be looked up.
    CNodePtr mine = factory.GetSingleRow(NODE_MY_WORKSPACES);
    known = mine.IsOk();
    if (!known)
        return false;
    // The children are read again before they are counted, so a workspace added since the last
    // look is seen.
    mine->Refresh(0, true, false);
    const VCM::CArray<CNodePtr>& children = mine->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        if (children[i].GetType() == NODE_MAPPING_FOLDER)
            return true;
    return false;
}

} // namespace

// ---- CMyTaskNode ----

CMyTaskNode::CMyTaskNode(CReposNodeFactory* factory, const VDB::TTaskRecord& task)
    : CMyTaskSortInterfaceNode(NODE_MY_TASK, factory, IMAGE, IMAGE, VCM::CString(), 2),
      m_tTask(task)
{
}

CMyTaskNode::~CMyTaskNode() = default;

// The constructor accepts only a CReposNodeFactory, which is what makes the unchecked cast valid.
// A null factory stays null, and callers test for it.
CReposNodeFactory* CMyTaskNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// An equal record changes nothing, so the row is marked dirty only when there is something new to
// show.
void CMyTaskNode::UpdateTask(const VDB::TTaskRecord& task)
{
    if (task == m_tTask)
        return;
    m_tTask = task;
    SetDirty(false);
}

// Gives the text by column: reference, name, state, priority, workspace name and path. Unknown
// columns are empty.
VCM::CString CMyTaskNode::GetListColTxt(int col)
{
    VCM::CString text;
    switch (col)
    {
    case 0:
        // Project "Apollo" with ProjectTaskID 12 gives "Apollo/12". Without a project task number
        // or a project name, a task with ID 340 gives "Task/340".
        if (m_tTask.ProjectTaskID != 0 && !m_tTask.ProjectName.IsEmpty())
            text.Format(L"%s/%d", m_tTask.ProjectName.wc_str(),
                        static_cast<int>(m_tTask.ProjectTaskID));
        else
            text.Format(L"Task/%d", static_cast<int>(m_tTask.ID));
        return text;
    case 1:
        return m_tTask.Name;
    case 2:
        return m_tTask.WorkspaceID != 0 ? L"Working" : L"Assigned";
    case 3:
        text.Format(L"%d", static_cast<int>(m_tTask.Priority));
        return text;
    case 4:
    {
        // Column 4 stays empty when the task has no workspace, or when its workspace is no longer
        // found under the recorded ID.
        if (m_tTask.WorkspaceID == 0)
            return text;
        CReposNodeFactory* factory = GetReposFactory();
        VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
        VRW::CWorkspaceEnum* workspaces = repos ? repos->GetWorkspaceEnum() : nullptr;
        if (!workspaces)
            return text;
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            workspaces->GetWorkspaceByID(m_tTask.WorkspaceID);
        return workspace.IsOk() ? workspace.GetObject()->GetDisplayName() : text;
    }
    case 5:
        return m_tTask.Path;
    default:
        return text;
    }
}

VCM::CString CMyTaskNode::GetTreeTxt()
{
    return m_tTask.Name;
}

EImageId CMyTaskNode::GetTreeImage(bool)
{
    // The working image needs both a stream and a workspace, whereas column 2 says "Working" for a
    // workspace alone.
    return m_tTask.StreamID != 0 && m_tTask.WorkspaceID != 0 ? IMAGE_WORKING : IMAGE;
}

bool CMyTaskNode::OnTreeUpdateUI(unsigned int id)
{
    if (IsItemCommand(id))
        return IsOnline(GetReposFactory());
    return CMyTaskSortInterfaceNode::OnTreeUpdateUI(id);
}

void CMyTaskNode::PopulateTreeMenu(CCommonMenu& menu)
{
    AddTaskMenu(menu);
}

// Passes item commands on to the node of the stream item. It answers true for them even when the
// item could not be fetched or the user cancelled, so the command counts as handled.
bool CMyTaskNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (!IsItemCommand(id))
        return CMyTaskSortInterfaceNode::OnTreeCmd(id, psp);
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory)
        return true;
    // Declared outside the block so that the progress scope has ended before the command itself
    // runs.
    CStreamTypeNodePtr item;
    {
        CServerProgressScope progress(ConnectionOf(factory), L"Getting the task");
        try
        {
            item = factory->GetStreamDataNode(m_tTask.ID, true);
        }
        catch (const VRM::EProgressCancel&)
        {
            return true;
        }
    }
    if (item.IsOk())
        item->OnTreeCmd(id, psp);
    return true;
}

// Marks the task as in progress on the server. Answers false when the user cancelled or the server
// refused, and true when offline or when the item is already being worked on.
bool CMyTaskNode::SendStartWork()
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || !IsOnline(factory))
        return true; // offline: the server hears of it with the next synchronisation
    bool refused = false;
    // Set once the item enumeration was obtained; only then are the factory's tasks refreshed
    // below, even if the update was refused.
    bool fetched = false;
    {
        CServerProgressScope progress(ConnectionOf(factory), L"Starting work on the task");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamDataEnumPtr one = view.IsOk()
                                              ? view->GetStreamDataEnumForID(m_tTask.ID, false)
                                              : VRO::CStreamDataEnumPtr();
            if (one.IsOk())
            {
                fetched = true;
                VRO::TStreamData item;
                // An item already in progress is not sent again, so repeating the call does no
                // harm. Update answers 0 when the server accepted the change.
                if (one->GetByID(m_tTask.ID, item) && !item.IsWorking())
                {
                    item.StartWork();
                    refused = one->Update(item) != 0;
                }
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            // A cancel is the user's own decision and gets no warning, unlike the errors caught
            // below. This handler has to stay ahead of the general one.
            return false;
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Starting work on the task failed (%s)", error.GetErrorMessage().wc_str());
            refused = true;
        }
    }
    if (fetched)
        factory->RefreshTasks();
    if (refused)
    {
        Warn(
            VCM::CString(wxString::Format(
                L"The server did not mark the task \"%s\" as in progress.", m_tTask.Name.wc_str())),
            L"Start Work");
        return false;
    }
    return true;
}

// Opens the task's workspace. A recorded workspace is opened directly; without one the user makes
// or chooses one, and only then is the task linked or its start reported. False means that the
// repository was missing; a cancelled choice still answers true.
bool CMyTaskNode::OnListActivateItem(CPerspectivePtr)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    // Recorded and chosen are never both non-zero in one round: a choice is only asked for while
    // recorded is 0.
    unsigned int recorded = m_tTask.WorkspaceID;
    // Each round ends in a return except when the workspace is not found, which starts again with
    // recorded set to 0.
    for (;;)
    {
        unsigned int chosen = 0;
        bool associate = false;
        if (recorded == 0)
        {
            bool known = false;
            const bool hasWorkspace = HasWorkspace(*factory, known);
            // The sheet for making a first workspace is offered only when it is certain that there
            // is none. If the lookup failed, or the sheet is not installed or not confirmed, the
            // general choice below follows.
            if (known && !hasWorkspace && Services().Get<CWorkspaceOpeners>().m_fItemWorkspaceSheet)
            {
                CStreamTypeNodePtr item = factory->GetStreamDataNode(m_tTask.ID, true);
                unsigned int made = 0;
                if (item.IsOk() && Services().Get<CWorkspaceOpeners>().m_fItemWorkspaceSheet(
                                       VisibleFrame(), factory, item->GetStreamData(), made) == kOK)
                    chosen = made;
            }
            if (chosen == 0 && Services().Get<CWorkspaceOpeners>().m_fTaskWorkspaceChoice)
            {
                unsigned int picked = 0;
                bool link = false;
                if (Services().Get<CWorkspaceOpeners>().m_fTaskWorkspaceChoice(
                        VisibleFrame(), factory, m_tTask.StreamID, m_tTask.ID, picked, link) == kOK)
                {
                    chosen = picked;
                    associate = link;
                }
            }
            // Nothing was made or picked, which is how cancelling ends the loop.
            if (chosen == 0)
                return true;
        }
        VRW::CWorkspaceEnum* workspaces = repos->GetWorkspaceEnum();
        VCM::TObjectRef<VRW::CWorkspace> workspace;
        // With recorded 17 the lookup uses 17; after a failed round recorded is 0 and the new
        // choice, say 23, is used.
        if (workspaces)
            workspace = workspaces->GetWorkspaceByID(recorded != 0 ? recorded : chosen);
        if (!workspace.IsOk())
        {
            Warn(L"Failed to open workspace. Has the previous workspace been deleted?",
                 kCannotOpen);
            // From the start again, as for a task without a workspace: the user chooses or
            // makes another one (or cancels, which ends it).
            m_tTask.WorkspaceID = 0;
            recorded = 0;
            continue;
        }
        CMappingNodeFactory* mapping = factory->GetMappingFactory(workspace);
        CMappingFolderNodePtr root = factory->GetMappingNode(workspace);
        CNodePtr rootNode = mapping ? mapping->GetMappingRootNode() : CNodePtr();
        // Both nodes are needed: the mapping root is refreshed and the folder node is given to the
        // new perspective.
        if (!root.IsOk() || !rootNode.IsOk())
        {
            Warn(L"Failed to open workspace. Cannot find data for selected workspace.",
                 kCannotOpen);
            return true;
        }
        // Only a workspace picked in this round gets here; for a recorded one the link and the
        // start of work are skipped.
        if (chosen != 0)
        {
            bool linked = false;
            if (associate)
            {
                try
                {
                    VRW::CWorkspacePtr attached(workspace);
                    const VRW::CWorkspace::ETaskLink result =
                        workspace.GetObject()->LinkTask(m_tTask.ID);
                    // A link that already existed counts as success, so the start of work is not
                    // sent separately for it.
                    linked = result == VRW::CWorkspace::ETaskLink::LINKED ||
                             result == VRW::CWorkspace::ETaskLink::ALREADY_LINKED;
                    if (result == VRW::CWorkspace::ETaskLink::FAILED)
                        Warn(VCM::CString(wxString::Format(
                                 L"The task \"%s\" could not be linked to a changeset of the "
                                 L"workspace.",
                                 m_tTask.Name.wc_str())),
                             L"Start Work");
                }
                catch (const EBaseException& error)
                {
                    Warn(error.GetErrorMessage(), L"Start Work");
                }
            }
            // Reached without a link when none was asked for or when linking failed; the server is
            // then told directly. The result is not used: the workspace opens even if the start
            // was refused.
            if (!linked)
                SendStartWork();
        }
        // The folder tree is refreshed before the perspective is built on it.
        rootNode->Refresh(-1, true, true);
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->CreateWorkspacePerspective(root);
        return true;
    }
}

// Empty pointers sort behind valid ones and are equal to each other, which keeps the order
// consistent for sorting.
int CMyTaskNode::CompareByPriority(const CMyTaskNodePtr& a, const CMyTaskNodePtr& b)
{
    if (!a.IsOk() || !b.IsOk())
        return a.IsOk() ? -1 : b.IsOk() ? 1 : 0;
    return VDB::TTaskRecord::CompareByPriority(&a->m_tTask, &b->m_tTask);
}

// ---- CMyGroupTaskNode ----

CMyGroupTaskNode::CMyGroupTaskNode(CReposNodeFactory* factory, unsigned int itemID)
    : CMyTaskSortInterfaceNode(NODE_MY_GROUP_TASK, factory, IMAGE, IMAGE, VCM::CString(), 2),
      m_nItemID(itemID)
{
}

CMyGroupTaskNode::~CMyGroupTaskNode()
{
    // The factory may have deleted the item's node first: only a live node hears of it.
    if (m_nLinkedNodeID != 0)
        if (CNode* item = CNode::FindNode(m_nLinkedNodeID))
            item->RemoveLink(this);
}

CReposNodeFactory* CMyGroupTaskNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// Answers the item's node, from the held pointer unless reload is set or nothing is held yet. The
// first success also registers this row with the node through AddLink, and the destructor takes
// that back. The result may be empty, so callers must test it.
CStreamTypeNodePtr CMyGroupTaskNode::GetLinkedNode(bool reload)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory || (!reload && m_oLinked.IsOk()))
        return m_oLinked;
    // Taken before the fetch, because afterwards m_oLinked no longer tells whether this row had
    // already registered itself.
    const bool wasEmpty = !m_oLinked.IsOk();
    CStreamTypeNodePtr fetched = factory->GetStreamDataNode(m_nItemID, reload);
    // A failed reload keeps the node held.
    if (fetched.IsOk())
        m_oLinked = fetched;
    if (m_oLinked.IsOk() && wasEmpty)
    {
        m_oLinked->AddLink(this, false);
        m_nLinkedNodeID = m_oLinked->GetID();
    }
    return m_oLinked;
}

// Points at the data inside the linked node and is no copy, so it should be used at once and not
// kept across a reload. Null when the item cannot be fetched.
const VRO::TStreamData* CMyGroupTaskNode::GetLinkedData()
{
    CStreamTypeNodePtr linked = GetLinkedNode(false);
    return linked.IsOk() ? &linked->GetStreamData() : nullptr;
}

unsigned int CMyGroupTaskNode::GetStreamID()
{
    const VRO::TStreamData* item = GetLinkedData();
    return item ? item->StreamID : 0;
}

unsigned int CMyGroupTaskNode::GetPriority()
{
    const VRO::TStreamData* item = GetLinkedData();
    return item ? item->Priority : 0;
}

VCM::CString CMyGroupTaskNode::GetListColTxt(int col)
{
    CStreamTypeNodePtr linked = GetLinkedNode(false);
    VCM::CString text;
    // A row whose item cannot be had still shows a name, so it remains visible in the list; its
    // other columns are empty.
    if (!linked.IsOk())
        return col == 1 ? VCM::CString(L"[UNKNOWN]") : text;
    switch (col)
    {
    case 0:
        return linked->GetIDRef();
    case 1:
        return linked->GetStreamData().Name;
    case 2:
        text.Format(L"Assigned to %s",
                    linked->GetOwnerString(ConnectionOf(GetReposFactory())).wc_str());
        return text;
    case 3:
        text.Format(L"%d", static_cast<int>(linked->GetStreamData().Priority));
        return text;
    case 5:
        return linked->GetPath();
    default:
        return text;
    }
}

VCM::CString CMyGroupTaskNode::GetTreeTxt()
{
    return GetListColTxt(1);
}

bool CMyGroupTaskNode::OnTreeUpdateUI(unsigned int id)
{
    if (IsItemCommand(id))
        return IsOnline(GetReposFactory());
    return CMyTaskSortInterfaceNode::OnTreeUpdateUI(id);
}

void CMyGroupTaskNode::PopulateTreeMenu(CCommonMenu& menu)
{
    AddTaskMenu(menu);
}

// Reloads the item first so that the command works on the server's present state. The block ends
// the progress scope before the command runs.
bool CMyGroupTaskNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (!IsItemCommand(id))
        return CMyTaskSortInterfaceNode::OnTreeCmd(id, psp);
    CStreamTypeNodePtr linked;
    {
        CServerProgressScope progress(ConnectionOf(GetReposFactory()), L"Getting the task");
        try
        {
            linked = GetLinkedNode(true);
        }
        catch (const VRM::EProgressCancel&)
        {
            return true;
        }
    }
    if (linked.IsOk())
        linked->OnTreeCmd(id, psp);
    return true;
}

// Takes the task over in a fixed order: set the owner on the server, refresh the parent rows,
// update the user's tasks, find the task among them and activate it as an own task. Each step
// needs the one before it. A cancel after the owner was set answers false but does not give the
// ownership back.
bool CMyGroupTaskNode::OnListActivateItem(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = ConnectionOf(factory);
    if (!repos || !connection || !connection->IsConnected())
        return false;
    VCM::CString name;
    bool refused = false;
    {
        CServerProgressScope progress(connection, L"Taking the task over");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamDataEnumPtr one = view.IsOk()
                                              ? view->GetStreamDataEnumForID(m_nItemID, false)
                                              : VRO::CStreamDataEnumPtr();
            VRO::TStreamData item;
            // Up to the call of Update nothing has been changed on the server, so these returns
            // leave the task with its old owner.
            if (!one.IsOk() || !one->GetByID(m_nItemID, item))
                return false;
            // Kept outside the block for the warning, since item is gone by then.
            name = item.Name;
            VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
            if (!raw.IsOk())
                return false;
            item.OwnerID = raw->GetUserID();
            refused = one->Update(item) != 0;
        }
        catch (const VRM::EProgressCancel&)
        {
            return false;
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Taking the task over failed (%s)", error.GetErrorMessage().wc_str());
            refused = true;
        }
    }
    if (refused)
    {
        Warn(VCM::CString(wxString::Format(L"The server refused to make you the owner of \"%s\".",
                                           name.wc_str())),
             L"Start Work");
        return false;
    }
    RefreshParents(0, true, true);
    VDB::TTaskRecord task;
    bool stored = false;
    {
        CServerProgressScope progress(connection, L"Getting your tasks");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            // Without a view the update is skipped, and the lookup below decides whether the task
            // can be opened.
            if (view.IsOk())
                view->UpdateUserTasks();
        }
        catch (const VRM::EProgressCancel&)
        {
            return false;
        }
    }
    factory->RefreshTasks();
    VRW::CMyTasksEnum tasks(connection->GetConnectionID(), repos->GetID());
    stored = tasks.GetByID(m_nItemID, task);
    // The task is not among the user's tasks, so there is no record from which an own row could be
    // made.
    if (!stored)
        return false;
    CMyTaskNodePtr own = factory->GetMyTaskNode(task);
    return own.IsOk() && own->OnListActivateItem(psp);
}

int CMyGroupTaskNode::CompareByPriority(const CMyGroupTaskNodePtr& a, const CMyGroupTaskNodePtr& b)
{
    if (!a.IsOk() || !b.IsOk())
        return a.IsOk() ? -1 : b.IsOk() ? 1 : 0;
    const VRO::TStreamData* da = a->GetLinkedData();
    const VRO::TStreamData* db = b->GetLinkedData();
    // Rows with an item come before rows without one. When both lack it the item IDs decide: 7
    // against 12 gives -1, 12 against 7 gives 1 and equal IDs give 0.
    if (!da || !db)
        return da ? -1 : db ? 1 : (a->m_nItemID < b->m_nItemID ? -1 : a->m_nItemID > b->m_nItemID);
    return VRO::TStreamData::CompareByPriority(da, db);
}

// Registers how the factory makes each kind of row. It must run before the factory is asked for
// one of these types.
void InstallMyTaskNodes(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_TASKS,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyTasksNode(&factory)); });
    // The second function hands a new record to an existing node instead of replacing it. Its cast
    // from void* is unchecked, so it must name the same class as the maker above it.
    services.Get<CReposNodeMakers>().SetNodeMaker<VDB::TTaskRecord>(
        NODE_MY_TASK,
        [](CReposNodeFactory& factory, const VDB::TTaskRecord& task)
        { return MadeNode(new CMyTaskNode(&factory, task)); },
        [](void* node, const VDB::TTaskRecord& task)
        { static_cast<CMyTaskNode*>(node)->UpdateTask(task); });
    // No update function is given here: the row is made from the item ID alone, and everything it
    // shows comes from the linked node.
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_MY_GROUP_TASK, [](CReposNodeFactory& factory, const unsigned int& id)
        { return MadeNode(new CMyGroupTaskNode(&factory, id)); });
}

} // namespace TARNIX::VWX
