// The commands of a project item: its state, owner, priority, parent and type, new items by
// name, and the commands on its stream that need no window of another family.

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vroops/VROSubmitState.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwxprojects/VWXMyTaskPendingMergeNode.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

#include <wx/choicdlg.h>
#include <wx/textdlg.h>

namespace TARNIX::VWX
{

namespace
{
// The same values as wxID_OK and wxID_YES in wxWidgets. The opener functions and Ask are compared
// with them.
constexpr int CMD_ID_OK = 5100;
constexpr int CMD_ID_YES = 5103;

// Null when there is no application object; the dialogs then have no parent.
wxWindow* VisibleFrame()
{
    return wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr;
}

// Prefers the window the command came from, so that a dialog opens over it; without a perspective
// the visible frame takes its place.
wxWindow* CommandParent(CPerspectivePtr psp)
{
    return psp.GetPerspective() ? psp->GetContainingWnd() : VisibleFrame();
}

// Without an application object the answer is 0, which is neither OK nor Yes. Every caller here
// goes on only on Yes, so an unanswerable question counts as refused.
int Ask(const VCM::CString& text, long style, wxWindow* parent, const VCM::CString& title,
        const VCM::CString& key)
{
    return wxTheApp ? wxGetApp().DisplayMessage(text, style, parent, title, key) : 0;
}

// What a refused change says: 4 is a refusal for want of rights.
VCM::CString RefusalText(unsigned char result, const VCM::CString& name)
{
    VCM::CString text;
    if (result == 4)
        text.Format(L"Failed to update '%s'. You do not have the required permissions",
                    name.wc_str());
    else
        text.Format(L"Failed to update '%s'. The server reported error %d; please check the "
                    L"event log.",
                    name.wc_str(), static_cast<int>(result));
    return text;
}
} // namespace

// ---- record changes ----

bool CStreamTypeNode::SetTaskUser(unsigned int ownerID)
{
    // The pattern shared by SetTaskUser, SetTaskState and ChangeType: fetch the record from the
    // server, change the few fields concerned and send it back within one call. The other fields
    // thus go back as the server had them, not as this node remembers them.
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    // Tells a call that ran but found no item from one that got an answer. The result starts at 1,
    // not 0, so that a call cut short can't pass for success.
    bool fetched = false;
    unsigned char result = 1;
    VRO::TStreamData item;
    if (!RunCall(L"Assigning the project item",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnumForID(GetID(), false)
                                     : VRO::CStreamDataEnumPtr();
                     unsigned int pos = 0;
                     if (!list.IsOk() || !list->GetFirst(item, pos))
                         return;
                     fetched = true;
                     item.OwnerID = ownerID;
                     // The fetched name belongs to the former owner and must not travel with the
                     // new ID.
                     item.OwnerName.Empty();
                     result = list->Update(item);
                 }) ||
        !fetched)
        return false;
    if (result != 0)
    {
        ShowError(RefusalText(result, m_tData.Name));
        return false;
    }
    // The node takes over the record only after the server accepted it; on a refusal it still
    // shows the old owner.
    UpdateData(item);
    RefreshTasks();
    return true;
}

bool CStreamTypeNode::SetTaskState(unsigned int state, bool clearOwner)
{
    // The commands below use state 0 for open, 1 for complete, 2 for close and 3 for reject. All
    // but open pass clearOwner, so finished items lose their owner while reopening leaves the
    // owner as it is.
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    bool fetched = false;
    unsigned char result = 1;
    VRO::TStreamData item;
    if (!RunCall(L"Changing the state of the project item",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnumForID(GetID(), false)
                                     : VRO::CStreamDataEnumPtr();
                     unsigned int pos = 0;
                     if (!list.IsOk() || !list->GetFirst(item, pos))
                         return;
                     fetched = true;
                     item.State = state;
                     if (clearOwner)
                     {
                         // ID and name go together; clearing one alone would leave a record that
                         // contradicts itself.
                         item.OwnerID = 0;
                         item.OwnerName.Empty();
                     }
                     result = list->Update(item);
                 }) ||
        !fetched)
        return false;
    // A refused change leaves the item as the server has it.
    if (result != 0)
    {
        ShowError(RefusalText(result, m_tData.Name));
        return false;
    }
    UpdateData(item);
    RefreshParents(0, true, false);
    return true;
}

bool CStreamTypeNode::ChangeType(VDB::TStreamType type, bool createNewStream)
{
    // Both conversion commands ask for the feature type and differ only in createNewStream. The
    // record is sent with stream ID 0, so the item's link to its present stream isn't carried over
    // by this change.
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    bool fetched = false;
    unsigned char result = 1;
    VRO::TStreamData item;
    if (!RunCall(L"Converting the project item",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnumForID(GetID(), false)
                                     : VRO::CStreamDataEnumPtr();
                     unsigned int pos = 0;
                     if (!list.IsOk() || !list->GetFirst(item, pos))
                         return;
                     fetched = true;
                     item.Type = type;
                     item.CreateNewStream = createNewStream;
                     item.StreamID = 0;
                     result = list->Update(item);
                 }) ||
        !fetched)
        return false;
    if (result != 0)
    {
        ShowError(RefusalText(result, m_tData.Name));
        return false;
    }
    // A node stands for one type. If the type is unchanged, the node can take the new record;
    // otherwise it is removed from the factory. Nothing of this object is used after RemoveNode,
    // and code added here should keep to that, since the node may be gone.
    if (m_tData.Type == type)
        UpdateData(item);
    else
        factory->RemoveNode(this); // the next refresh makes the node of the new type
    return true;
}

// ---- commands ----

bool CStreamTypeNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // True means the command was dealt with, even when the user declined, the server refused or an
    // opener isn't set. An ID without a case of its own goes to the base class.
    switch (id)
    {
    case CMD_NEW_PROJECT:
        NewItemByName(true);
        return true;
    case CMD_NEW_FOLDER:
        NewItemByName(false);
        return true;
    case CMD_NEW_VERSION:
        NewVersion(psp);
        return true;
    case CMD_NEW_RELEASE:
    {
        CStreamTypeNodePtr self(this);
        // Openers are functions that other parts of the program register, so each is tested before
        // its call; without one the command does nothing.
        if (Services().Get<CProjectOpeners>().m_fNewRelease &&
            Services().Get<CProjectOpeners>().m_fNewRelease(CommandParent(psp), self, 0) ==
                CMD_ID_OK)
        {
            RefreshParents(0, true, true);
            // The history opens only if its own command is enabled for this item, as it would be
            // from the menu.
            if (OnTreeUpdateUI(CMD_SHOW_HISTORY))
                OnTreeCmd(CMD_SHOW_HISTORY, psp);
        }
        return true;
    }
    case CMD_ASSIGN:
    {
        // One item takes the same path as a selection. The last argument, true, preselects the
        // present owner and allows a group as the new one.
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(CNodePtr(this));
        Assign(psp, nodes, true);
        return true;
    }
    case CMD_ASSIGN_TO_ME:
    {
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(CNodePtr(this));
        AssignToMe(nodes);
        return true;
    }
    case CMD_OPEN:
        SetTaskState(0, false);
        return true;
    case CMD_COMPLETE:
        SetTaskState(1, true);
        return true;
    case CMD_COMPLETE_ADMIN:
    {
        // A feature with a stream gets the sharper question, since changes in that stream may not
        // have reached its parent yet. Any answer but Yes leaves the state alone.
        VCM::CString question;
        if (m_tData.Type == VDB::STREAM_TYPE_FEATURE && m_tData.StreamID != 0)
            question = L"Are you sure you want to complete this feature? Some changes may not "
                       L"have been merged out.";
        else
            question.Format(L"Are you sure you want to complete this %s?",
                            m_tData.GetType().wc_str());
        VCM::CString title;
        title.Format(L"Complete '%s'", m_tData.Name.wc_str());
        if (Ask(question, MSGBOX_YES_NO_QUESTION, VisibleFrame(), title,
                L"Admin_Complete_stream_data") == CMD_ID_YES)
            SetTaskState(1, true);
        return true;
    }
    case CMD_CLOSE:
    case CMD_CLOSE_ADMIN:
        SetTaskState(2, true);
        return true;
    case CMD_REJECT:
        // The question appears only if a changeset is recorded against the item; an item with
        // ChangesetID 0 is rejected at once. Declining still returns true, because the command has
        // been handled.
        if (m_tData.ChangesetID != 0 &&
            Ask(L"This task has already had changes made against it. Are you sure you want to "
                L"reject it?",
                MSGBOX_WARNING_YES_NO, VisibleFrame(), L"", L"") != CMD_ID_YES)
            return true;
        SetTaskState(3, true);
        return true;
    case CMD_SET_PRIORITY:
    case CMD_MOVE:
    {
        // OnListMultiCmd has its own cases for these two, so a single item is handled as a
        // selection of one.
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(CNodePtr(this));
        return OnListMultiCmd(id, nodes, psp);
    }
    case CMD_TO_FOLDER:
        ChangeType(VDB::STREAM_TYPE_FEATURE, false);
        return true;
    case CMD_TO_FEATURE:
        ChangeType(VDB::STREAM_TYPE_FEATURE, true);
        return true;
    case CMD_PROPERTIES:
        // The refresh runs whatever the dialog returned, unlike the selection command, which
        // refreshes only after OK.
        if (Services().Get<CProjectOpeners>().m_fProperties)
        {
            Services().Get<CProjectOpeners>().m_fProperties(
                VisibleFrame(), GetFactory(), CStreamTypeNodePtr(this), CStreamTypeNodePtr());
            RefreshParents(0, true, true);
        }
        return true;
    case CMD_DELETE:
        Delete();
        return true;
    case CMD_CREATION_HISTORY:
        if (CReposNodeFactory* factory = GetFactory())
            OpenView(CNodePtr(GetStreamDataCreationHierarchyNode(*factory, m_tData)), psp);
        return true;
    case CMD_OPEN_URL:
    {
        // Only web addresses reach the browser: the text is the item's author's.
        const VCM::CString url = m_tData.URL;
        // The lower-case copy serves the test alone, so a scheme in capitals passes too. The
        // browser gets the text as written, because the path of an address can depend on case.
        VCM::CString lower = url;
        lower.MakeLower();
        if ((lower.StartsWith(L"http://") || lower.StartsWith(L"https://")) &&
            Services().Get<CProjectOpeners>().m_fOpenURL)
            Services().Get<CProjectOpeners>().m_fOpenURL(url);
        else if (!url.IsEmpty())
            ShowWarning(L"Only web addresses (http or https) can be opened.");
        return true;
    }
    case CMD_CREATE_STREAM:
        CreateStream();
        return true;
    case CMD_ORGANISE_STREAMS:
        OrganiseStreams();
        return true;
    case CMD_GET_WORKSPACE:
        GetWorkspace();
        return true;
    case CMD_MERGE_FORCED:
        ForcedMerge();
        return true;
    case CMD_SHOW_RELEASES:
        // Releases are shown for a task and only while connected; in other cases the command ends
        // without a message.
        if (CReposNodeFactory* factory = GetFactory();
            factory && m_tData.Type == VDB::STREAM_TYPE_TASK && IsConnected())
            OpenView(CNodePtr(GetStreamTypeReleasesNode(*factory, m_tData).GetNode()), psp);
        return true;
    case CMD_SHOW_UNMERGED:
        if (CReposNodeFactory* factory = GetFactory())
            if (CMyTaskPendingMergeNodePtr pending = factory->GetMyTaskPendingMergeNode(GetID());
                pending.IsOk())
                pending->ShowPendingChangesList(psp);
        return true;
    case CMD_RECENT_ACTIVITY:
        // The call in the condition has the factory provide the activity node; the lookup after it
        // then finds that node by its kind and the item's project and version key. Swapping the
        // two could leave the lookup with nothing to find.
        if (CReposNodeFactory* factory = GetFactory();
            factory && GetStreamDataHistoryActivityNode(*factory, m_tData).IsOk())
            OpenView(CNodePtr(factory->FindTableNode(NODE_STREAM_DATA_HISTORY_ACTIVITY,
                                                     m_tData.GetProjectVersionNodeKey())),
                     psp);
        return true;
    case CMD_SYNCHRONISE:
    case CMD_PERMISSIONS:
    case CMD_COMPARE:
    case CMD_FIND_IN_FILES:
    case CMD_MERGE_INTO:
    case CMD_MERGE_FROM_PARENT:
    case CMD_SHOW_FILES:
    case CMD_SHOW_HISTORY:
    case CMD_SUBMITTED_CHANGESETS:
    case CMD_SHOW_CHANGESET:
    case CMD_MERGE_CHANGE_TO:
    case CMD_SHOW_DIFFERENCES:
        // These commands work on the item's stream, and the answer of RunStreamCommand is passed
        // on as it is.
        return RunStreamCommand(id, psp);
    case CMD_NEW_FEATURE:
    case CMD_NEW_FEATURE_FOLDER:
    case CMD_NEW_TASK:
    case CMD_CREATE_FROM:
    case CMD_CREATE_VERSION_FROM:
    case CMD_UNASSIGN:
    case CMD_LINK_CHANGESET:
    default:
        return CNode::OnTreeCmd(id, psp);
    }
}

bool CStreamTypeNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                     CPerspectivePtr psp)
{
    // Here the node the command is sent to may differ from the selected ones in the array. Unlike
    // OnTreeCmd, an ID that isn't listed returns false instead of going to the base class, so a
    // new command for selections needs a case here.
    switch (id)
    {
    case CMD_ASSIGN:
        Assign(psp, nodes, false);
        return true;
    case CMD_ASSIGN_TO_ME:
        AssignToMe(nodes);
        return true;
    case CMD_UNASSIGN:
    case CMD_OPEN:
    case CMD_COMPLETE:
    case CMD_COMPLETE_ADMIN:
    case CMD_CLOSE:
    case CMD_CLOSE_ADMIN:
    case CMD_REJECT:
    case CMD_TO_FOLDER:
    case CMD_TO_FEATURE:
        return CNode::OnListMultiCmd(id, nodes, psp);
    case CMD_SET_PRIORITY:
        SetPriority(psp, nodes);
        return true;
    case CMD_PROPERTIES:
        if (Services().Get<CProjectOpeners>().m_fProperties && nodes.GetSize() > 0)
        {
            // Only the first selected item is given to the dialog, with this node as the last
            // argument; the single-item command passes an empty pointer there.
            CStreamTypeNodePtr first(nodes[0]);
            if (first.IsOk() &&
                Services().Get<CProjectOpeners>().m_fProperties(
                    VisibleFrame(), GetFactory(), first, CStreamTypeNodePtr(this)) == CMD_ID_OK)
                RefreshParents(-1, true, true);
        }
        return true;
    case CMD_MOVE:
        Move(nodes);
        return true;
    default:
        return false;
    }
}

// Asks for a name, checks it, adds the record on the server and refreshes this node, under which
// the new item belongs. A cancelled dialog or a bad name ends the command before any server call.
void CStreamTypeNode::NewItemByName(bool project)
{
    wxTextEntryDialog dialog(nullptr,
                             project ? L"What would you like to call the project?"
                                     : L"What would you like to call the folder?",
                             project ? L"New Project" : L"New Folder",
                             project ? L"My Project" : L"My Folder", wxOK | wxCANCEL | wxCENTRE);
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        dialog.SetIcons(frame->GetIconFromID(project ? 118 : 19));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const VCM::CString name = dialog.GetValue();
    if (!VCM::IsValidFieldName(name, 7))
    {
        VCM::CString text;
        text.Format(project ? L"'%s' is not a valid name for a project."
                            : L"'%s' is not a valid name for a project folder.",
                    name.wc_str());
        ShowWarning(text);
        return;
    }
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // This node is the parent of the new item. A folder also needs the ID of the project it lies
    // in, while a project is given none here.
    VRO::TStreamData item(name, L"", project ? VDB::STREAM_TYPE_PROJECT : VDB::STREAM_TYPE_FOLDER,
                          m_tData.ID);
    if (!project)
        item.ProjectID = GetProjectID();
    // Stays false if no view or list could be had, so the failure message below is kept for a
    // server that was asked and refused.
    bool called = false;
    unsigned char result = 1;
    if (!RunCall(project ? L"Creating the project" : L"Creating the folder",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                     if (!list.IsOk())
                         return;
                     called = true;
                     result = list->Add(item);
                 }) ||
        !called)
        return;
    if (result != 0)
    {
        ShowWarning(project ? L"Failed to create new project"
                            : L"Failed to create new project folder");
        return;
    }
    Refresh(0, true, true);
}

// Creates the version through a dialog that hands back the new ID, then offers to import files
// into it. The offer is skipped for a version created from another item, in an application mode
// other than 0 and where the import command is disabled.
void CStreamTypeNode::NewVersion(CPerspectivePtr psp)
{
    if (!Services().Get<CProjectOpeners>().m_fNewVersion)
        return;
    unsigned int newID = 0;
    if (Services().Get<CProjectOpeners>().m_fNewVersion(
            CommandParent(psp), CStreamTypeNodePtr(this), 0, newID) != CMD_ID_OK)
        return;
    Refresh(0, true, true);
    CReposNodeFactory* factory = GetFactory();
    CStreamTypeNodePtr version =
        factory ? factory->GetStreamDataNode(newID, false) : CStreamTypeNodePtr();
    // The question only when the import can run.
    if (!version.IsOk() || version->GetData().CreateFromID != 0 ||
        (wxTheApp && wxGetApp().GetAppMode() != 0) || !version->OnTreeUpdateUI(CMD_IMPORT))
        return;
    if (Ask(L"Do you want to upload the files for this version into Tarnix?",
            MSGBOX_YES_NO_QUESTION, VisibleFrame(), L"Add Version Files",
            L"MsgAddVersionFiles") == CMD_ID_YES)
        version->OnTreeCmd(CMD_IMPORT, psp);
}

void CStreamTypeNode::Assign(CPerspectivePtr psp, const VCM::CArray<CNodePtr>& nodes, bool single)
{
    if (!Services().Get<CProjectOpeners>().m_fSelectUser)
        return;
    VCM::CArray<unsigned int> preselected;
    if (single && m_tData.OwnerID != 0)
        preselected.Add(m_tData.OwnerID);
    CReposNodeFactory* factory = GetFactory();
    unsigned int userID = 0;
    unsigned int groupID = 0;
    if (Services().Get<CProjectOpeners>().m_fSelectUser(
            CommandParent(psp), factory ? factory->GetConnection() : nullptr, preselected, single,
            userID, groupID) != CMD_ID_OK)
        return;
    // A chosen user wins over a group, and a group counts only for a single item. Example: user 0
    // and group 12 give owner 12 for one item, but 0 for a selection, which ends in the warning.
    const unsigned int owner = userID != 0 ? userID : (single ? groupID : 0);
    if (owner == 0)
    {
        ShowWarning(L"You must select a valid user");
        return;
    }
    // Each item is a server call of its own with its own error message, so one refusal does not
    // keep the others from being assigned.
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (item.IsOk())
            item->SetTaskUser(owner);
    }
}

void CStreamTypeNode::AssignToMe(const VCM::CArray<CNodePtr>& nodes)
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // The raw connection is asked for only while connected; otherwise the reference is empty and
    // the command stops before touching any item.
    VCM::TObjectInvokeRef<VRM::CConnection> raw = connection && connection->IsConnected()
                                                      ? connection->GetRawConnection()
                                                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!raw.IsOk())
    {
        ShowError(L"Failed to get connection to server.");
        return;
    }
    const unsigned int me = raw->GetUserID();
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (item.IsOk())
            item->SetTaskUser(me);
    }
}

void CStreamTypeNode::SetPriority(CPerspectivePtr psp, const VCM::CArray<CNodePtr>& nodes)
{
    const wxString choices[] = {L"1 (High)", L"2", L"3 (Medium)", L"4", L"5 (Low)"};
    wxSingleChoiceDialog dialog(
        CommandParent(psp),
        L"Select the new priority. '1' is high priority and '5' is low priority.", L"New Priority",
        5, choices);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The dialog returns an index from 0, priorities start at 1: choosing '3 (Medium)' gives index
    // 2 and so priority 3. The order of the choices must therefore stay as it is.
    const unsigned char priority = static_cast<unsigned char>(dialog.GetSelection() + 1);
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (!item.IsOk())
            continue;
        // The change is made on a copy, so a refused or cancelled call leaves the node showing the
        // old priority.
        VRO::TStreamData copy = item->GetData();
        copy.Priority = priority;
        bool called = false;
        unsigned char result = 1;
        // One call per item lets the user cancel between items. Those already changed keep the new
        // priority.
        if (!RunCall(L"Setting the priority",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         VRO::CStreamDataEnumPtr list =
                             view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                         if (!list.IsOk())
                             return;
                         called = true;
                         result = list->Update(copy);
                     }))
            return; // cancelled: the rest stays as it is
        // No view or list was available, which would hold for the remaining items as well, so the
        // loop ends.
        if (!called)
            return;
        // A refusal is reported and the loop goes on with the next item.
        if (result != 0)
            ShowError(RefusalText(result, copy.Name));
        else
            item->UpdateData(copy);
        RefreshParents(0, true, true);
    }
}

// Asks once for the new parent and moves the items one by one, collecting the names of those that
// can't go there for a single message at the end.
void CStreamTypeNode::Move(const VCM::CArray<CNodePtr>& nodes)
{
    if (nodes.GetSize() == 0 || !Services().Get<CProjectOpeners>().m_fSelectItem)
        return;
    CStreamTypeNodePtr first(nodes[0]);
    if (!first.IsOk())
        return;
    // The first item alone decides what the selection dialog offers: 1 for a project, 2 for a
    // version, 0 for everything else. A mixed selection is sorted out by the check in the loop.
    const VDB::TStreamType type = first->GetData().Type;
    const int mode =
        type == VDB::STREAM_TYPE_PROJECT ? 1 : (type == VDB::STREAM_TYPE_VERSION ? 2 : 0);
    VRO::TStreamData parent;
    CReposNodeFactory* factory = GetFactory();
    if (Services().Get<CProjectOpeners>().m_fSelectItem(VisibleFrame(), first->GetData(), factory,
                                                        mode, parent) != CMD_ID_OK)
        return;
    // Each item on its own: one the new parent cannot take, or that would end up below itself,
    // is named and left where it is.
    VCM::CString refused;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (!item.IsOk())
            continue;
        // IsValidParent judges whether the kinds fit; IsSelfOrBelow keeps an item from becoming
        // its own ancestor, which would cut it off from the tree.
        if (!item->GetData().IsValidParent(parent) || item->IsSelfOrBelow(parent))
        {
            if (!refused.IsEmpty())
                refused += L", ";
            // Two refused items A and B with the target P read: Cannot move 'A', 'B' to 'P'.
            refused += L"'" + item->GetData().Name + L"'";
            continue;
        }
        item->DoMove(parent);
    }
    if (!refused.IsEmpty())
    {
        VCM::CString text;
        text.Format(L"Cannot move %s to '%s'.", refused.wc_str(), parent.Name.wc_str());
        ShowWarning(text);
    }
    // Items can leave one project and enter another, so the whole projects tree is refreshed,
    // once, after the last move.
    if (factory)
    {
        CProjectsNodePtr projects = factory->GetProjectsNode();
        if (projects.IsOk())
            CNodePtr(projects)->Refresh(-1, true, true);
    }
    RefreshTasks();
}

void CStreamTypeNode::Delete()
{
    // An item that still has a stream is not deleted by this command. Without the question's
    // opener nothing is deleted either, since nobody could confirm it.
    if (m_tData.StreamID != 0 || !Services().Get<CStreamOpeners>().m_fDeleteQuestion ||
        Services().Get<CStreamOpeners>().m_fDeleteQuestion(VisibleFrame(), m_tData.Name) !=
            CMD_ID_OK)
        return;
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // Set to 0 by the server's answer alone, so a cancelled call or a missing list does not
    // refresh the parents as if the item had gone.
    unsigned char result = 1;
    RunCall(L"Deleting the project item",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                VRO::CStreamDataEnumPtr list =
                    view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                if (list.IsOk())
                    result = list->Delete(GetID());
            });
    if (result == 0)
        RefreshParents(0, true, true);
}

// ---- the item's stream ----

bool CStreamTypeNode::CreateStream()
{
    // Works in two server calls with a question between them: first whether the parent stream is
    // empty, then the creation. The view is released at the end of the first call, so none is held
    // while the user thinks.
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    // Tells 'the parent has files' from 'the server could not be asked'; both leave empty at
    // false, but the second must end the command.
    bool available = false;
    bool empty = false;
    if (!RunCall(L"Checking the parent stream",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                     if (!list.IsOk())
                         return;
                     available = true;
                     empty = list->IsParentStreamEmpty(GetID());
                 }) ||
        !available)
        return false;
    if (empty)
    {
        VCM::CString question;
        question.Format(L"This will create an empty stream. It is recommended you add the "
                        L"initial files to the parent version first - so when you create this "
                        L"stream it will inherit these files.%s%sDo you still want to create the "
                        L"empty stream?",
                        L"\n", L"\n");
        if (Ask(question, MSGBOX_YES_NO_QUESTION, VisibleFrame(), L"Create Empty Stream",
                L"CreateEmptyStreamDataStream") != CMD_ID_YES)
            return false;
    }
    unsigned char result = 1;
    unsigned int streamID = 0;
    // The return value isn't needed: if the call is cut short, result is still 1 and the failure
    // branch below is taken.
    RunCall(L"Creating the stream",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                VRO::CStreamDataEnumPtr list =
                    view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                if (list.IsOk())
                    result = list->CreateLinkedStream(m_tData, streamID, 0);
            });
    if (result != 0)
    {
        VCM::CString text;
        text.Format(L"Failed to create stream for %s '%s'. Please check the event log.",
                    m_tData.GetType().wc_str(), m_tData.Name.wc_str());
        ShowError(text);
        return false;
    }
    // The streams list is refreshed only if the factory keeps it already; the new stream changes
    // both that list and the project's tree.
    CNodePtr streams = factory->GetKeptNode(NODE_STREAMS);
    if (streams.IsOk())
        streams->Refresh(-1, true, false);
    CStreamTypeNodePtr project = factory->GetStreamDataNode(GetProjectID(), true);
    if (project.IsOk())
        CNodePtr(project)->Refresh(-1, true, false);
    return true;
}

void CStreamTypeNode::OrganiseStreams()
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // False means the server was never asked, which ends without the error message; that message
    // is for a request the server turned down.
    bool called = false;
    unsigned char result = 1;
    if (!RunCall(L"Organising the streams",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                     if (!list.IsOk())
                         return;
                     called = true;
                     result = list->OrganizeStreams(GetID());
                 }) ||
        !called)
        return;
    if (result != 0)
        ShowError(L"Failed to organise project streams. Please consult the event log.");
}

void CStreamTypeNode::GetWorkspace()
{
    CReposNodeFactory* factory = GetFactory();
    // The workspaces node is asked for first, so that the factory has it when the table is
    // searched.
    CNode* workspaces = factory && factory->GetMyWorkspacesNode().IsOk()
                            ? factory->FindTableNode(NODE_MY_WORKSPACES)
                            : nullptr;
    if (!workspaces)
        return;
    CNodePtr node(workspaces);
    // The choice below depends on the children, so they are brought up to date before they are
    // counted.
    node->Refresh(0, true, false);
    bool any = false;
    // The loop stops at the first mapping folder; one is enough to offer a choice among existing
    // workspaces. With none, the user goes straight to the dialog that is given the item itself.
    for (int i = 0; i < node->GetChildren().GetSize() && !any; ++i)
        any = node->GetChildren()[i].GetType() == NODE_MAPPING_FOLDER;
    if (any)
    {
        if (Services().Get<CProjectOpeners>().m_fWorkspaceSelection)
            Services().Get<CProjectOpeners>().m_fWorkspaceSelection(VisibleFrame(), factory,
                                                                    m_tData.StreamID, GetID());
    }
    else if (Services().Get<CProjectOpeners>().m_fItemWorkspace)
        Services().Get<CProjectOpeners>().m_fItemWorkspace(VisibleFrame(), factory, m_tData);
}

// Copies the feature's stream over the stream of its version. The streams are checked before going
// online, and each later stage that can fail has its own message.
void CStreamTypeNode::ForcedMerge()
{
    CReposNodeFactory* factory = GetFactory();
    CStreamTypeNodePtr version =
        factory ? factory->GetStreamDataNode(m_tData.VersionID, false) : CStreamTypeNodePtr();
    if (!version.IsOk())
    {
        ShowError(L"Failed to copy streams. Failed to ger version.");
        return;
    }
    const unsigned int versionStream = version->GetData().StreamID;
    // This test precedes the two for zero, so if neither item has a stream (0 and 0), the message
    // is that the streams are the same.
    if (versionStream == m_tData.StreamID)
    {
        ShowError(L"Failed to copy streams. The feature stream is the same as the version stream.");
        return;
    }
    if (versionStream == 0)
    {
        ShowError(L"Failed to copy streams. The version does not have a stream.");
        return;
    }
    if (m_tData.StreamID == 0)
    {
        ShowError(L"Failed to copy streams. The feature does not have a stream.");
        return;
    }
    VRO::CReposViewProxy* repos = factory->GetRepos();
    // The two flags record how far the call got: no view, a view but no submit state, or a real
    // answer in result. Without them all three would look like a failed copy.
    bool online = false;
    bool submitting = false;
    unsigned char result = 1;
    if (!RunCall(L"Copying the feature's stream",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view =
                         repos ? repos->GetReposViewOnline()
                               : VCM::TObjectInvokeRef<VRO::CReposView>();
                     if (!view.IsOk())
                         return;
                     online = true;
                     VCM::TObjectInvokeRef<VRM::CMsgTarget> submit =
                         view->BeginSubmit(VRW::CWorkspacePtr(), VCM::CString());
                     // The state is a plain pointer into the object that submit holds, so it must
                     // not be used outside this block.
                     auto* state = dynamic_cast<VRO::CSubmitState*>(submit.GetObject());
                     if (!state)
                         return;
                     submitting = true;
                     unsigned int changeRef = 0;
                     // The source stream comes first and the target after it; exchanging the two
                     // would overwrite the feature with the version.
                     result = state->ClobberStreamFolder(changeRef, m_tData.Name, m_tData.StreamID,
                                                         0, VCM::CFilePath(), versionStream,
                                                         VCM::CFilePath(), true, VCM::CString(),
                                                         VCM::CArray<unsigned int>());
                 }))
        return;
    if (!online)
    {
        ShowError(L"Failed to copy streams. Failed to go online.");
        return;
    }
    if (!submitting)
    {
        ShowError(L"Failed to copy streams. Please to initialise submit state.");
        return;
    }
    // Code 4 means missing rights, as in RefusalText. Only 0 changes anything on the server side
    // that is worth a refresh, so the other cases just explain themselves.
    switch (result)
    {
    case 0:
        RefreshParents(0, true, true);
        RefreshTasks();
        return;
    case 4:
        ShowError(L"Failed to synchronise streams. You do not have permission to submit to the "
                  L"version.");
        return;
    case 5:
        ShowError(L"Failed to synchronise streams. The 2 streams are identical.");
        return;
    case 8:
        ShowError(L"Failed to synchronise streams. The feature stream is out of date. Please "
                  L"resolve any conflicts from version changesets being merged into the feature.");
        return;
    default:
        ShowError(L"Failed to copy streams. Please check the event log for more details.");
        return;
    }
}

} // namespace TARNIX::VWX
