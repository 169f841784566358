/*
 * Gives projects, versions, features, tasks and releases their own tree images, command states,
 * command handling and views on top of what CStreamTypeNode does. MakeStreamTypeNode picks the
 * class from the record's type. From then on OnTreeUpdateUI answers whether a command is available
 * and OnTreeCmd runs it, and ids a class does not treat itself go to the base class. Dialogs and
 * wizards are reached through the openers held by Services(); an opener can be empty, so each is
 * tested before it is called. The state behind these decisions is the record from GetData(), so
 * commands that change items refresh the nodes concerned afterwards.
 */
#include "vwxprojects/VWXProjectItemNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxprojects/VWXLinkTaskToChangesetDlg.h"
#include "vwxprojects/VWXProjectsNode.h"

#include <wx/msgdlg.h>

#include <set>

namespace TARNIX::VWX
{

namespace
{
// Has to agree with the chart window type that the project item view maker builds, since
// GetDisplayWndType hands out this bare number.
constexpr int kWindowItemChart = 23;
constexpr int ID_OK = 5100;
constexpr int ID_YES = 5103;
constexpr unsigned int kPropsOpen = 22; // can open, cut, paste
constexpr unsigned int kPropsLeaf = 21; // tree leaf, cut, paste
// Upper bound on the ids CompleteFeature collects while it climbs the parents, so even a very long
// chain ends.
constexpr size_t kMaxDepth = 256;

// Keeps the cast from plain image numbers in one place. Nothing checks the range, so a caller has
// to pass a number that exists as an image.
EImageId Image(int image)
{
    return static_cast<EImageId>(image);
}

// Finds the parent window for dialogs: the perspective's window when there is one, otherwise the
// visible frame. The result is null when no wxWidgets application object exists, which is why
// wxTheApp is tested before wxGetApp() is used.
wxWindow* Containing(CPerspectivePtr psp)
{
    if (psp.GetPerspective())
        return psp->GetContainingWnd();
    return wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr;
}

// Runs the new task sheet below the item until the user stops asking for another one.
void NewTasks(CStreamTypeNode& item, CPerspectivePtr psp, bool refreshNode)
{
    if (!Services().Get<CProjectOpeners>().m_fNewTask)
        return;
    bool reopen = true;
    while (reopen)
    {
        // Cleared before each run, because the sheet sets it through the reference only when
        // another task is wanted. Left true, the loop would open the sheet again after every OK.
        reopen = false;
        if (Services().Get<CProjectOpeners>().m_fNewTask(Containing(psp), CStreamTypeNodePtr(&item),
                                                         0, true, reopen) != ID_OK)
            return;
        // Runs after each accepted sheet and not once at the end, so a task made in the first
        // round is already shown while the second sheet is open. Any answer other than ID_OK
        // leaves before this point, without a refresh.
        item.RefreshTasks();
        if (refreshNode)
            item.Refresh(0, true, true);
    }
}
} // namespace

// The class is fixed when the node is made, and an existing node does not change class if its
// record later gets another type. The result is a raw pointer from new, so the caller has to take
// it over, and has to test it because an unlisted type gives null.
CStreamTypeNode* MakeStreamTypeNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
{
    switch (item.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        return new CProjectNode(factory, item);
    case VDB::STREAM_TYPE_VERSION:
        return new CVersionNode(factory, item);
    case VDB::STREAM_TYPE_FEATURE:
        return new CFeatureNode(factory, item);
    case VDB::STREAM_TYPE_TASK:
        return new CTaskNode(factory, item);
    case VDB::STREAM_TYPE_RELEASE:
        return new CReleaseNode(factory, item);
    case VDB::STREAM_TYPE_FOLDER:
        return new CVersionFolderNode(factory, item);
    default:
        return nullptr;
    }
}

// ---- projects ----

CProjectNode::CProjectNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, Image(118), kPropsOpen)
{
}

// Static and written for the base node type so that CVersionNode can apply the same test. The
// window type and the window itself are both chosen by it; changing the condition in only one of
// those places would make them disagree.
bool CProjectNode::ChartCondition(const CStreamTypeNode& node)
{
    return (node.GetReposAccess() & VRO::ACCESS_CHARTS) != 0 && node.ServerAtLeast(2011, 1, 0);
}

int CProjectNode::GetDisplayWndType()
{
    return ChartCondition(*this) ? kWindowItemChart : CStreamTypeNode::GetDisplayWndType();
}

IWndDetail* CProjectNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                        unsigned int flags)
{
    // The chart view is obtained from the perspective, so without one the base class supplies the
    // window even when the chart condition holds.
    if (!ChartCondition(*this) || !psp.GetPerspective())
        return CStreamTypeNode::GetDisplayWnd(psp, current, flags);
    // The item is refreshed before the chart view is asked for, so the view starts from the
    // refreshed node.
    Refresh(0, false, false);
    return psp->GetStreamTypeChartView(current);
}

// States 1 and 2 share an image, and any state not named here falls back to 118, the image the
// constructor starts with.
EImageId CProjectNode::GetTreeImage(bool)
{
    const unsigned int state = GetData().State;
    if (state == 1 || state == 2)
        return Image(130);
    if (state == 3)
        return Image(134);
    return Image(118);
}

// Lets the base class fill in the children first and then appends the back-log node, so the
// back-log comes last. It is added only if the base handled the refresh, the node is not waiting
// for a connection and the user has task access; the base's result is returned unchanged.
bool CProjectNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    const bool handled = CStreamTypeNode::DoRefreshEx(children);
    if (handled && !NeedsOnlineConnection() && (GetReposAccess() & VRO::ACCESS_TASKS) != 0)
    {
        CProjectBacklogNodePtr backlog = GetFactory()->GetProjectBacklogNode(GetID());
        if (backlog.IsOk())
            children.Add(CNodePtr(backlog));
    }
    return handled;
}

// State 3 separates two commands: CMD_OPEN is available only in it and CMD_REJECT only outside it,
// so a project never offers both. The commands refused outright would otherwise be answered by the
// base class.
bool CProjectNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_GET_WORKSPACE:
    case CMD_NEW_FEATURE:
    case CMD_NEW_FEATURE_FOLDER:
    case CMD_NEW_TASK:
        return false;
    case CMD_OPEN:
        return GetData().State == 3 && UserCanModify(32);
    case CMD_REJECT:
        return GetData().State != 3 && UserCanModify(256);
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

// ---- versions ----

CVersionNode::CVersionNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, Image(136), kPropsOpen)
{
}

int CVersionNode::GetDisplayWndType()
{
    return CProjectNode::ChartCondition(*this) ? kWindowItemChart
                                               : CStreamTypeNode::GetDisplayWndType();
}

IWndDetail* CVersionNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                        unsigned int flags)
{
    if (!CProjectNode::ChartCondition(*this) || !psp.GetPerspective())
        return CStreamTypeNode::GetDisplayWnd(psp, current, flags);
    Refresh(0, false, false);
    return psp->GetStreamTypeChartView(current);
}

EImageId CVersionNode::GetTreeImage(bool)
{
    // The order of the tests matters: the state wins over the stream. A version in state 1 without
    // a stream shows 131, not 119; in state 0 it shows 119 without a stream, and 137 or 136 with
    // one, depending on the first extra flag.
    const VRO::TStreamData& d = GetData();
    if (d.State == 3)
        return Image(135);
    if (d.State == 1 || d.State == 2)
        return Image(131);
    if (d.StreamID == 0)
        return Image(119);
    return Image(d.ExtraFlags[0] ? 137 : 136);
}

bool CVersionNode::OnTreeUpdateUI(unsigned int id)
{
    const VRO::TStreamData& d = GetData();
    switch (id)
    {
    case CMD_MANAGE_SHARED:
    case CMD_ADD_SHARED:
        // Shared folders belong to a stream, so a version that has none yet cannot take them.
        return d.StreamID != 0 && d.IsActive() && UserCanModify(2);
    case CMD_IMPORT:
    {
        // Into the version's stream while the stream takes an import, or into the stream the
        // wizard makes for it; never for a version made from another item.
        if (d.CreateFromID != 0 || !Services().Get<CProjectOpeners>().m_fImportItemFiles ||
            !UserCanModify(2))
            return false;
        // With no stream there is nothing further to ask, as the wizard makes one. Otherwise the
        // stream's own node decides, and import is refused when that node is not at hand.
        if (d.StreamID == 0)
            return true;
        CNode* stream = GetKeptStreamNode();
        return stream && stream->OnTreeUpdateUI(CMD_IMPORT);
    }
    case CMD_OPEN:
        return d.State == 3 && UserCanModify(32);
    case CMD_REJECT:
        return d.State != 3 && UserCanModify(256);
    case CMD_COMPLETE_ADMIN:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

// Handles the commands whose dialogs need the version itself. Cases return true even if the opener
// is empty or the user cancels, so they do not fall through to the base class.
bool CVersionNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_COMPLETE_ADMIN:
    {
        CMessageBox box(Containing(psp), L"Complete Version",
                        L"Are you sure you want to complete this version?",
                        MSGBOX_YES_NO_DEFAULT_NO, L"Admin_Complete_Version", L"",
                        L"If you complete the version you will no longer be able to create "
                        L"releases or features from it.");
        // Only an explicit Yes changes the state. The box defaults to No, so pressing Enter by
        // reflex leaves the version as it was.
        if (box.ShowModal() == ID_YES)
            SetTaskState(1, true);
        return true;
    }
    case CMD_NEW_FEATURE:
    case CMD_NEW_FEATURE_FOLDER:
        if (Services().Get<CProjectOpeners>().m_fNewFeature)
        {
            Services().Get<CProjectOpeners>().m_fNewFeature(
                Containing(psp), CStreamTypeNodePtr(this), id == CMD_NEW_FEATURE_FOLDER);
            // The new feature appears below this version, so its own children are refreshed. The
            // opener's result is not read, so this happens after a cancelled dialog too.
            Refresh(0, true, true);
        }
        return true;
    case CMD_NEW_TASK:
        NewTasks(*this, psp, false);
        return true;
    case CMD_CREATE_FROM:
        if (Services().Get<CProjectOpeners>().m_fNewVersion)
        {
            unsigned int newID = 0;
            Services().Get<CProjectOpeners>().m_fNewVersion(Containing(psp),
                                                            CStreamTypeNodePtr(this), 0, newID);
            // Here the parents are refreshed and not this node, because the new version is made
            // from this one and is not one of its children. The id filled into newID is not used.
            RefreshParents(0, true, true);
        }
        return true;
    case CMD_IMPORT:
        ImportFiles(psp);
        return true;
    case CMD_MANAGE_SHARED:
    case CMD_ADD_SHARED:
        // The stream's own command, when the stream browser has its node.
        if (CNode* stream = GetKeptStreamNode())
            return stream->OnTreeCmd(id, psp);
        return true;
    default:
        return CStreamTypeNode::OnTreeCmd(id, psp);
    }
}

// The order is significant: first the wizard, then the record, then the nodes that depend on the
// stream, and the file view last. A missing factory or opener, or a wizard that returns false,
// ends the method with nothing refreshed.
void CVersionNode::ImportFiles(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    if (!factory || !Services().Get<CProjectOpeners>().m_fImportItemFiles ||
        !Services().Get<CProjectOpeners>().m_fImportItemFiles(Containing(psp), factory, GetData()))
        return;
    // The record now carries the stream the wizard made.
    factory->GetStreamDataNode(GetID(), true);
    // Looked up only after the record was fetched again, since a version that had no stream before
    // the wizard ran has one only in the new record.
    if (CNode* stream = GetKeptStreamNode())
        stream->Refresh(0, true, false);
    // The workspaces node is refreshed only if the factory can supply it and it is found in the
    // node table.
    if (factory->GetMyWorkspacesNode().IsOk())
        if (CNode* workspaces = factory->FindTableNode(NODE_MY_WORKSPACES))
            workspaces->Refresh(-1, true, true);
    OnTreeCmd(CMD_SHOW_FILES, psp);
}

// ---- features ----

CFeatureNode::CFeatureNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, Image(138), kPropsOpen)
{
}

EImageId CFeatureNode::GetTreeImage(bool)
{
    const VRO::TStreamData& d = GetData();
    // States 1 and 2 count as done for the image. A folder has just two images and ignores state 3
    // and the stream; a plain feature in state 0 goes on to show whether it has a stream.
    const bool done = d.State == 1 || d.State == 2;
    if (IsProjectFolder())
        return Image(done ? 130 : 19);
    if (done)
        return Image(132);
    if (d.State == 3)
        return Image(133);
    if (d.StreamID != 0)
        return Image(d.ExtraFlags[0] ? 139 : 138);
    return Image(120);
}

bool CFeatureNode::OnTreeUpdateUI(unsigned int id)
{
    const VRO::TStreamData& d = GetData();
    // True also for a feature whose stream is still to be made, so closing and rejecting do not
    // have to wait for the stream to exist.
    const bool own = d.StreamID != 0 || d.CreateNewStream;
    switch (id)
    {
    case CMD_COMPLETE:
        // Asks the base class about CMD_COMPLETE_ADMIN, so completing a feature follows the same
        // base rule as the administrative command, with a stream and an opener required on top.
        return d.StreamID != 0 && Services().Get<CProjectOpeners>().m_fCompleteFeature &&
               CStreamTypeNode::OnTreeUpdateUI(CMD_COMPLETE_ADMIN);
    case CMD_CLOSE_ADMIN:
        return d.State == 1 && own && UserCanModify(128);
    case CMD_REJECT:
        return d.State == 0 && own && UserCanModify(256);
    case CMD_MERGE:
        return IsConnected() && d.StreamID != 0 && d.VersionID != 0 &&
               Services().Get<CMergeOpeners>().m_fFeatureMerge;
    case CMD_MERGE_FORCED:
        return IsConnected() && d.StreamID != 0 && d.VersionID != 0;
    case CMD_SHOW_DIFFERENCES:
        // Through the stream compare, once the compare tool brought its node and panel.
        return IsConnected() && d.StreamID != 0 && d.VersionID != 0 && d.State == 0 &&
               CReposNodeFactory::HasNodeMaker<VCM::CString, VCM::CString>(NODE_STREAM_COMPARE) &&
               Services().Get<CViewMakers>().m_fComparePanel;
    case CMD_TO_FOLDER:
        // The two conversions exclude each other through IsProjectFolder(), and both need state 0
        // and the same modify right.
        return !IsProjectFolder() && d.State == 0 && UserCanModify(2);
    case CMD_TO_FEATURE:
        return IsProjectFolder() && d.State == 0 && UserCanModify(2);
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

bool CFeatureNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_NEW_FEATURE:
    case CMD_NEW_FEATURE_FOLDER:
        if (Services().Get<CProjectOpeners>().m_fNewFeature)
        {
            Services().Get<CProjectOpeners>().m_fNewFeature(
                Containing(psp), CStreamTypeNodePtr(this), id == CMD_NEW_FEATURE_FOLDER);
            Refresh(0, true, true);
        }
        return true;
    case CMD_NEW_TASK:
        NewTasks(*this, psp, false);
        return true;
    case CMD_COMPLETE:
        CompleteFeature(psp);
        return true;
    case CMD_MERGE:
        if (Services().Get<CMergeOpeners>().m_fFeatureMerge &&
            Services().Get<CMergeOpeners>().m_fFeatureMerge(Containing(psp), CNodePtr(this)))
        {
            // Only a merge that reports success gets here. The parents are refreshed because the
            // merge can change more than this feature, and the task lists follow.
            RefreshParents(0, true, true);
            RefreshTasks();
        }
        return true;
    case CMD_TO_FOLDER:
        // A feature without a stream has no changes that could be left unmerged, so it is
        // converted without a question. With a stream the user must confirm; when there is no
        // application object the answer is 0, which is not ID_OK, and nothing is converted.
        if (GetData().StreamID != 0)
        {
            VCM::CString title;
            title.Format(L"Expand Feature '%s' to a Folder", GetData().Name.wc_str());
            const int answer =
                wxTheApp ? wxGetApp().DisplayMessage(
                               L"Are you sure you want to change this to a folder? Some changes "
                               L"may not have been merged out.",
                               wxOK | wxCANCEL | wxNO_DEFAULT | wxICON_EXCLAMATION, Containing(psp),
                               title, L"MsgExpandFeatureToFolder")
                         : 0;
            if (answer != ID_OK)
                return true;
        }
        return CStreamTypeNode::OnTreeCmd(id, psp);
    default:
        return CStreamTypeNode::OnTreeCmd(id, psp);
    }
}

// Climbs from the feature to the nearest ancestor with a stream and passes both records to the
// opener. The result says only that a usable ancestor was found: it is also true when the node is
// not connected or no opener is set, and nothing was started.
bool CFeatureNode::CompleteFeature(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    if (!factory)
        return false;
    // Up the parents, each fetched afresh, to the first with a stream; a chain that comes back
    // to an item seen has none.
    std::set<unsigned int> seen{GetID()};
    CStreamTypeNodePtr ancestor = factory->GetStreamDataNode(GetData().ParentID, true);
    // For feature 12 below folder 9 without a stream, below version 5 with one, the loop notes 9,
    // fetches 5 and stops there. For a chain 12, 9, 7, 9 without streams the second insert of 9
    // fails, and the ancestor is cleared.
    while (ancestor.IsOk() && ancestor->GetData().StreamID == 0)
    {
        const unsigned int parent = ancestor->GetData().ParentID;
        if (parent == 0 || !seen.insert(ancestor->GetID()).second || seen.size() > kMaxDepth)
        {
            ancestor = CStreamTypeNodePtr();
            break;
        }
        ancestor = factory->GetStreamDataNode(parent, true);
    }
    // Covers a parent that could not be fetched, a chain that ended without a stream, and an
    // ancestor whose type cannot be linked to a stream.
    if (!ancestor.IsOk() || ancestor->GetData().StreamID == 0 ||
        !VRO::TStreamData::CanLinkToStream(ancestor->GetData().Type))
    {
        VCM::CString title;
        title.Format(L"Complete Feature '%s'", GetData().Name.wc_str());
        if (wxTheApp)
            wxGetApp().DisplayMessage(
                L"Failed to complete feature. Failed to find valid parent stream.",
                wxOK | wxICON_ERROR, Containing(psp), title, L"");
        return false;
    }
    if (!IsConnected())
        return true;
    if (Services().Get<CProjectOpeners>().m_fCompleteFeature)
        Services().Get<CProjectOpeners>().m_fCompleteFeature(psp, factory, GetData(),
                                                             ancestor->GetData());
    return true;
}

// ---- tasks ----

CTaskNode::CTaskNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, Image(121), kPropsLeaf)
{
}

EImageId CTaskNode::GetTreeImage(bool)
{
    const VRO::TStreamData& d = GetData();
    if (d.State == 3)
        return Image(125);
    if (d.State == 1 || d.State == 2)
        return Image(124);
    // In state 0 the image tells an assigned task (123) from one with no owner (121).
    return Image(d.State == 0 && d.OwnerID != 0 ? 123 : 121);
}

bool CTaskNode::OnTreeUpdateUI(unsigned int id)
{
    const VRO::TStreamData& d = GetData();
    VRO::TStreamDataUser user;
    switch (id)
    {
    case CMD_GET_WORKSPACE:
        return d.VersionID != 0 && UserCanModify(512);
    case CMD_UNASSIGN:
        // GetUser has to succeed first, because it fills the user record that the unassign test
        // then reads.
        return GetUser(user) && d.UserCanUnassign(user);
    case CMD_OPEN:
        return d.State != 0 && UserCanModify(32);
    case CMD_COMPLETE:
        // Calls the base version by name. The virtual call would come back to this method, where
        // CMD_COMPLETE_ADMIN is refused, and completing would never be available.
        return CStreamTypeNode::OnTreeUpdateUI(CMD_COMPLETE_ADMIN);
    case CMD_COMPLETE_ADMIN:
        return false;
    case CMD_CLOSE:
        // Closing is split by state: the plain command serves state 1 and the administrative one
        // state 0, so at most one of them is available.
        return d.State == 1 && UserCanModify(128);
    case CMD_CLOSE_ADMIN:
        return d.State == 0 && UserCanModify(128);
    case CMD_REJECT:
        return d.State != 3 && UserCanModify(256);
    case CMD_LINK_CHANGESET:
        return UserCanModify(16);
    case CMD_TO_FOLDER:
    case CMD_TO_FEATURE:
        return d.State == 0 && UserCanModify(2);
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

bool CTaskNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id == CMD_UNASSIGN)
    {
        // Owner id 0 means no owner, as the image choice above also assumes.
        SetTaskUser(0);
        return true;
    }
    if (id == CMD_GET_WORKSPACE)
        return GetTaskWorkspace(psp);
    if (id == CMD_LINK_CHANGESET)
    {
        RunLinkTaskToChangesetDlg(wxGetApp().GetVisibleFrame(), GetFactory(), GetData());
        return true;
    }
    return CStreamTypeNode::OnTreeCmd(id, psp);
}

// Works in a fixed order: update the user's tasks through the server, refresh the factory's tasks,
// read this task from the local list, then activate its node. A step that fails ends the method
// with true, so the result does not tell whether a workspace was reached.
bool CTaskNode::GetTaskWorkspace(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection)
        return true;
    bool online = false;
    // Two outcomes are checked. RunCall may report failure, or the call may run through without an
    // online view, in which case online stays false and the tasks were not updated.
    if (!RunCall(L"Reading your tasks",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     online = view.IsOk();
                     if (online)
                         view->UpdateUserTasks();
                 }) ||
        !online)
        return true;
    factory->RefreshTasks();
    VDB::TTaskRecord task;
    bool found = false;
    try
    {
        VRW::CMyTasksEnum tasks(connection->GetConnectionID(), repos->GetID());
        found = tasks.GetByID(GetID(), task);
    }
    catch (const EBaseException&)
    {
        // A failed read is treated like a task that is not in the list, so both end in the same
        // message.
        found = false;
    }
    if (!found)
    {
        ShowError(L"Failed to get local task.");
        return true;
    }
    // This call comes first so that the factory has the node; the table lookup after it then finds
    // the entry by the task's id.
    if (!factory->GetMyTaskNode(task).IsOk())
        return true;
    CNode* entry = factory->FindTableNode(NODE_MY_TASK, task.ID);
    return entry ? entry->OnListActivateItem(psp) : true;
}

bool CTaskNode::OnListActivateItem(CPerspectivePtr psp)
{
    // Activating a task follows its URL if it has one and shows its properties otherwise.
    return OnTreeCmd(GetData().URL.IsEmpty() ? CMD_PROPERTIES : CMD_OPEN_URL, psp);
}

// ---- releases ----

CReleaseNode::CReleaseNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, Image(122), kPropsOpen)
{
}

// Making a version needs a connection, the right to create versions and the opener. Moving is
// refused for releases whatever the base class would allow.
bool CReleaseNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_CREATE_VERSION_FROM:
        return IsConnected() && UserCanCreate(VDB::STREAM_TYPE_VERSION) &&
               Services().Get<CProjectOpeners>().m_fNewVersion;
    case CMD_MOVE:
        return false;
    default:
        return CStreamTypeNode::OnTreeUpdateUI(id);
    }
}

bool CReleaseNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != CMD_CREATE_VERSION_FROM)
        return CStreamTypeNode::OnTreeCmd(id, psp);
    if (Services().Get<CProjectOpeners>().m_fNewVersion)
    {
        unsigned int newID = 0;
        Services().Get<CProjectOpeners>().m_fNewVersion(Containing(psp), CStreamTypeNodePtr(this),
                                                        0, newID);
        // The whole projects node is refreshed, since the new version is not a child of this
        // release. Without a factory the pointer stays empty and the refresh is skipped.
        CProjectsNodePtr projects =
            GetFactory() ? GetFactory()->GetProjectsNode() : CProjectsNodePtr();
        if (projects.IsOk())
            CNodePtr(projects)->Refresh(-1, true, true);
    }
    return true;
}

bool CReleaseNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMD_SHOW_FILES, psp);
}

} // namespace TARNIX::VWX
