// The pop-up menu of a project item and the rules that enable its commands.

#include "vro/VROReposAccess.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

namespace
{

EImageId Tree(int image)
{
    return static_cast<EImageId>(image);
}

ETBImageId Bar(int image)
{
    return static_cast<ETBImageId>(image);
}

// The format must hold exactly one %s, which takes the type text, and a literal percent sign in it
// would have to be doubled. With L"Set the %s to completed" and the type "task" the result reads
// "Set the task to completed".
VCM::CString WithType(const wchar_t* format, const VCM::CString& type)
{
    VCM::CString text;
    text.Format(format, type.wc_str());
    return text;
}
} // namespace

// Appends the same set of commands whatever the type, state or rights of the item. Whether a
// command can be used is answered separately by OnTreeUpdateUI under the same CMD_ ids, so an id
// added here needs a rule there or it ends up with the base class. Entries appear in the order of
// the calls.
void CStreamTypeNode::PopulateTreeMenu(CCommonMenu& menu)
{
    const VCM::CString type = m_tData.GetType();
    VCM::CString lower = type;
    lower.MakeLower();
    // A feature with a stream of its own is completed by merging into its parent, so this flag
    // picks the wording of both Complete entries below. A feature whose StreamID is 0 is worded
    // like the other types.
    const bool streamFeature = m_tData.Type == VDB::STREAM_TYPE_FEATURE && m_tData.StreamID != 0;

    menu.AppendTreeBitmap(CMD_CREATE_FROM, WithType(L"Create %s From", type),
                          WithType(L"Creates a new %s From this", type), Tree(136));
    menu.AppendSeparator();
    menu.AppendTreeBitmap(CMD_NEW_PROJECT, L"New Project", L"Create a new project", Tree(118));
    menu.AppendTreeBitmap(CMD_NEW_VERSION, L"New Version", L"Create a new version", Tree(136));
    menu.AppendTreeBitmap(CMD_NEW_FOLDER, L"New Folder", L"Create a new folder", Tree(19));
    menu.AppendSeparator();
    // Same text and image as the New Folder entry above but another command: this one follows the
    // rule for new features, while CMD_NEW_FOLDER asks whether an item of the folder type may be
    // created here.
    menu.AppendTreeBitmap(CMD_NEW_FEATURE_FOLDER, L"New Folder", L"Create a new folder", Tree(19));
    menu.AppendTreeBitmap(CMD_NEW_FEATURE, L"New Feature", L"Create a new feature", Tree(138));
    menu.AppendTreeBitmap(CMD_NEW_TASK, L"New Task", L"Create a new task", Tree(121));
    menu.AppendTreeBitmap(CMD_NEW_RELEASE, L"New Release", L"Create a new release", Tree(122));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_SHOW_UNMERGED, L"Show Unmerged Changes",
                      L"Show the unmerged changes which are maked as pending allowing you to "
                      L"merge or exclude them",
                      Bar(69));
    menu.AppendBitmap(CMD_SHOW_CHANGESET, L"Show &Changeset",
                      L"Launch the Changeset Dialog for the first submitted changeset", Bar(38));
    menu.AppendBitmap(CMD_MERGE_CHANGE_TO, L"&Merge Change To",
                      L"Merge the changeset into a version, feature or release", Bar(65));
    menu.AppendTreeBitmap(CMD_SHOW_RELEASES, L"Show Releases",
                          L"Show the Releases this task is implemented in", Tree(122));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_IMPORT, L"Import Files", L"Import your files", Bar(0));
    menu.AppendBitmap(CMD_GET_WORKSPACE, L"Get &Workspace",
                      WithType(L"Select a workspace to work on this %s", type), Bar(52));
    menu.AppendBitmap(CMD_CREATE_STREAM, L"Create Stream", L"Create the stream", Bar(50));
    menu.AppendSeparator();
    menu.Append(CMD_ASSIGN, L"Assign", L"Assign the task(s) to a specified user");
    menu.Append(CMD_ASSIGN_TO_ME, L"Assign to me", L"Assign the task(s) to me");
    menu.AppendSeparator();
    // Both branches append the same id, so only the text, help and image differ and a single rule
    // answers for either form.
    if (streamFeature)
        menu.AppendBitmap(CMD_COMPLETE, L"Complete",
                          L"Complete the feature and merge all changes to parent", Bar(27));
    else
        menu.AppendBitmap(CMD_COMPLETE, L"Complete", WithType(L"Set the %s to completed", lower),
                          Bar(76));
    menu.AppendBitmap(CMD_SHOW_DIFFERENCES, L"Show Differences",
                      L"Preview the changes which will be submitted back into the version",
                      Bar(72));
    menu.Append(CMD_CLOSE, L"Close", L"Close the task");
    menu.AppendSeparator();
    menu.Append(CMD_SET_PRIORITY, L"Set Priority", L"Set the priority");
    menu.AppendBitmap(CMD_MOVE, L"Move", L"Move this project item", Bar(56));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_FIND_IN_FILES, L"Find In Files", L"Find text within containing files",
                      Bar(6));
    // Allocated here and not deleted here: the Append with CMD_SUBMENU further down hands it to
    // the menu. An early return placed between the two would leak it. The same holds for the
    // administration submenu.
    auto* convert = new wxMenu;
    menu.AppendTreeBitmap(convert, CMD_TO_FOLDER, L"to Folder",
                          WithType(L"Make this %s a folder", lower), Tree(19));
    menu.AppendTreeBitmap(convert, CMD_TO_FEATURE, L"to Feature",
                          WithType(L"Make this %s a feature", lower), Tree(138));
    // CMD_SUBMENU is also the id of the Administration entry, so the id alone does not tell which
    // of the two submenus is meant.
    menu.Append(CMD_SUBMENU, L"Convert", convert, L"");
    menu.AppendSeparator();
    menu.AppendTreeBitmap(CMD_CREATE_VERSION_FROM, L"Create Version From",
                          L"Create a version from the project item", Tree(136));
    menu.AppendSeparator();

    // Entries without an image go straight to the submenu, and those with one go through the
    // menu's own helpers with the submenu as first argument. Both ways append to the same submenu,
    // so the order of the calls is the order of the entries.
    auto* admin = new wxMenu;
    admin->Append(CMD_CLOSE_ADMIN, L"Close", WithType(L"Close the %s", lower));
    // For a feature with a stream the label says that this command skips the merge, which sets it
    // apart from the plain Complete entry in the main menu.
    menu.AppendBitmap(admin, CMD_COMPLETE_ADMIN,
                      streamFeature ? L"Complete (Without Merge)" : L"Complete",
                      WithType(L"Set the %s to completed", lower), Bar(76));
    admin->Append(CMD_OPEN, L"Open", L"Set the task to open");
    admin->Append(CMD_REJECT, L"Reject", WithType(L"Set the %s to rejected", lower));
    admin->AppendSeparator();
    admin->Append(CMD_UNASSIGN, L"Unassign", L"The task will inherit its owner from its parent");
    admin->AppendSeparator();
    menu.AppendBitmap(admin, CMD_SHOW_FILES, L"Show &Files", L"Show the folder and files", Bar(49));
    menu.AppendTreeBitmap(admin, CMD_SHOW_HISTORY, L"Show &History",
                          L"Show the submitted tasks and releases", Tree(142));
    menu.AppendTreeBitmap(admin, CMD_CREATION_HISTORY, L"Show Stream Creation History",
                          L"Show the versions which this project item was created from", Tree(142));
    menu.AppendTreeBitmap(admin, CMD_SUBMITTED_CHANGESETS, L"Show Submitted Changesets",
                          L"Show the submitted changesets", Tree(27));
    menu.AppendTreeBitmap(admin, CMD_RECENT_ACTIVITY, L"Show Recent Activity",
                          L"Show all of the recent activity", Tree(142));
    admin->AppendSeparator();
    menu.AppendBitmap(admin, CMD_COMPARE, L"Compare With", L"Compare this stream to another",
                      Bar(72));
    menu.AppendBitmap(admin, CMD_LINK_CHANGESET, L"&Link to Changeset",
                      L"Link this task to a submited changeset", Bar(38));
    admin->AppendSeparator();
    menu.AppendBitmap(admin, CMD_MERGE, L"Merge", L"Select changes to merge back into the version",
                      Bar(27));
    menu.AppendBitmap(admin, CMD_MERGE_FORCED, L"Merge (Forced)",
                      L"Select changes to force merge back into the version", Bar(27));
    menu.AppendBitmap(admin, CMD_MERGE_INTO, L"&Merge Changes Into",
                      L"Merge one or more changes into this stream", Bar(38));
    menu.AppendBitmap(admin, CMD_MERGE_FROM_PARENT, L"Merge Changes Into (From Parent)",
                      L"Merge one or more changes into this stream from the parent stream",
                      Bar(38));
    menu.AppendBitmap(admin, CMD_SYNCHRONISE, L"&Synchronise With",
                      L"Synchronise this stream with another stream", Bar(1));
    admin->AppendSeparator();
    menu.AppendBitmap(admin, CMD_MANAGE_SHARED, L"Manage Shared Folders",
                      L"View and modify shared folders", Bar(59));
    menu.AppendBitmap(admin, CMD_ADD_SHARED, L"Add Shared Folder",
                      L"Add a shared folder to this folder.", Bar(57));
    admin->AppendSeparator();
    menu.AppendTreeBitmap(admin, CMD_ORGANISE_STREAMS, L"&Organise Streams",
                          L"Organise the streams within the project", Tree(30));
    admin->AppendSeparator();
    menu.AppendTreeBitmap(admin, CMD_PERMISSIONS, L"Permissions",
                          L"View and modify the stream permissions", Tree(32));
    menu.Append(CMD_SUBMENU, L"Administration", admin, L"");
    menu.AppendSeparator();
}

// Tells whether one command can be used on this item. StreamCommandEnabled is asked first, then
// the rules in the switch, and ids that neither knows go to the base class. The conditions start
// mostly with the item's own fields and end with rights and openers, so a cheap test that fails
// spares the rest.
bool CStreamTypeNode::OnTreeUpdateUI(unsigned int id)
{
    const VRO::TStreamData& d = m_tData;
    const bool open = d.State == 0;
    const bool hasStream = d.StreamID != 0;
    const bool links = VRO::TStreamData::CanLinkToStream(d.Type);
    // GetUser fills this, and only when it returns true. It therefore has to stand before each
    // UserCan call that takes the user: && stops at the first false, so the rights are not judged
    // on an unfilled user.
    VRO::TStreamDataUser user;
    bool enabled = false;
    // A true return means that the id was recognised there and that enabled holds the answer,
    // which may itself be false. A case below for the same id then has no effect.
    if (StreamCommandEnabled(id, enabled))
        return enabled;
    switch (id)
    {
    // One of the two openers is enough, as a workspace can be reached through either. With neither
    // set the command stays disabled even if the user has the right.
    case CMD_GET_WORKSPACE:
        return d.HasOwnStream() && UserCanModify(512) &&
               (Services().Get<CProjectOpeners>().m_fWorkspaceSelection ||
                Services().Get<CProjectOpeners>().m_fItemWorkspace);
    case CMD_MANAGE_SHARED:
    case CMD_ADD_SHARED:
        return false;
    // For an item that is meant to have a stream but has none yet: StreamID 0 with CreateNewStream
    // set passes, and as soon as StreamID is filled in the command goes off.
    case CMD_CREATE_STREAM:
        return d.GetVersionID() != 0 && !hasStream && d.CreateNewStream && UserCanModify(2);
    case CMD_OPEN_URL:
        return !d.URL.IsEmpty();
    case CMD_PROPERTIES:
        return IsConnected() && Services().Get<CProjectOpeners>().m_fProperties;
    // An item that has a stream cannot be deleted from here, whatever rights the user has.
    case CMD_DELETE:
        return !hasStream && GetUser(user) && d.UserCanDelete(user) &&
               Services().Get<CStreamOpeners>().m_fDeleteQuestion;
    case CMD_COPY:
        return CanCopy() && open && GetUser(user) && d.UserCanMove(user);
    // Unlike Copy, Cut and Paste this does not ask for an open item. CanDrag uses this same rule,
    // so a change here also changes what can be dragged.
    case CMD_MOVE:
        return GetUser(user) && d.UserCanMove(user);
    case CMD_CREATION_HISTORY:
        // Servers keep creation hierarchies from 2014.2 on.
        return hasStream && links && IsConnected() && ServerAtLeast(2014, 2, 0);
    case CMD_PASTE:
    {
        // wxGetApp dereferences the application object, so wxTheApp is tested first. Without a
        // frame there is no store of copied items and Paste stays disabled.
        CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
        return CanPaste() && frame && frame->HaveCopiedItems() && open && GetUser(user) &&
               d.UserCanMove(user);
    }
    case CMD_CUT:
        return CanCut() && open && GetUser(user) && d.UserCanMove(user);
    // New projects and new folders can be created under an item that is not open. Versions,
    // features, tasks and releases also need State 0.
    case CMD_NEW_PROJECT:
        return IsConnected() && MayBeChild(VDB::STREAM_TYPE_PROJECT) &&
               UserCanCreate(VDB::STREAM_TYPE_PROJECT);
    case CMD_NEW_VERSION:
        return IsConnected() && open && MayBeChild(VDB::STREAM_TYPE_VERSION) &&
               UserCanCreate(VDB::STREAM_TYPE_VERSION) &&
               Services().Get<CProjectOpeners>().m_fNewVersion;
    // A feature folder is created as a feature, so both commands share the rule and the opener.
    // IsProjectFolder in the node class shows what sets the two apart later: no stream and none to
    // be created.
    case CMD_NEW_FEATURE:
    case CMD_NEW_FEATURE_FOLDER:
        return IsConnected() && open && MayBeChild(VDB::STREAM_TYPE_FEATURE) &&
               UserCanCreate(VDB::STREAM_TYPE_FEATURE) &&
               Services().Get<CProjectOpeners>().m_fNewFeature;
    case CMD_NEW_FOLDER:
        return IsConnected() && MayBeChild(VDB::STREAM_TYPE_FOLDER) &&
               UserCanCreate(VDB::STREAM_TYPE_FOLDER);
    case CMD_NEW_TASK:
        return IsConnected() && open && MayBeChild(VDB::STREAM_TYPE_TASK) &&
               UserCanCreate(VDB::STREAM_TYPE_TASK) && Services().Get<CProjectOpeners>().m_fNewTask;
    // A release needs a version to belong to and a stream, either present or due to be created. An
    // item with StreamID 0 and CreateNewStream false fails even when its version is known.
    case CMD_NEW_RELEASE:
        return d.GetVersionID() != 0 && open && (hasStream || d.CreateNewStream) && IsConnected() &&
               MayBeChild(VDB::STREAM_TYPE_RELEASE) && UserCanCreate(VDB::STREAM_TYPE_RELEASE) &&
               Services().Get<CProjectOpeners>().m_fNewRelease;
    // The new item becomes a sibling of this one, so the right is checked against this item's own
    // type through d, not against a child type as in the New commands.
    case CMD_CREATE_FROM:
        return IsConnected() && d.CreateFromSibling() && GetUser(user) &&
               d.UserCanCreateType(user) && Services().Get<CProjectOpeners>().m_fNewVersion;
    case CMD_ASSIGN:
        return (d.Type == VDB::STREAM_TYPE_VERSION || d.Type == VDB::STREAM_TYPE_FEATURE ||
                d.Type == VDB::STREAM_TYPE_TASK) &&
               open && GetUser(user) && d.UserCanAssign(user, false) &&
               Services().Get<CProjectOpeners>().m_fSelectUser;
    // Versions are missing here although CMD_ASSIGN accepts them. No user has to be picked, so no
    // opener is needed, and the true passed to UserCanAssign marks the case in which users assign
    // to themselves.
    case CMD_ASSIGN_TO_ME:
        return (d.Type == VDB::STREAM_TYPE_FEATURE || d.Type == VDB::STREAM_TYPE_TASK) && open &&
               GetUser(user) && d.UserCanAssign(user, true);
    case CMD_COMPLETE_ADMIN:
        return open && UserCanModify(64);
    case CMD_SET_PRIORITY:
        return (d.Type == VDB::STREAM_TYPE_FEATURE || d.Type == VDB::STREAM_TYPE_TASK ||
                d.Type == VDB::STREAM_TYPE_RELEASE || d.Type == VDB::STREAM_TYPE_FOLDER) &&
               open && UserCanModify(2);
    // Reads the same flag that makes DoRefreshEx add the pending merges node, so the two should be
    // changed together.
    case CMD_SHOW_UNMERGED:
        return d.ExtraFlags[0] && (GetReposAccess() & VRO::ACCESS_TASKS) != 0;
    case CMD_SHOW_RELEASES:
        // A task, or a completed feature. The version known already: an enable rule never
        // connects to learn it.
        return ServerAtLeast(2010, 1, 4) && (d.Type == VDB::STREAM_TYPE_TASK ||
                                             (d.Type == VDB::STREAM_TYPE_FEATURE && d.State == 1));
    // Needs an item that may hold releases and a factory that has a maker for the changesets node.
    // Without the maker there would be no node to open, so the command is off.
    case CMD_SHOW_HISTORY:
        return MayBeChild(VDB::STREAM_TYPE_RELEASE) && hasStream && links &&
               CStreamNodeFactory::HasNodeMaker<VRO::TStreamData>(NODE_STREAM_TYPE_CHANGESETS);
    case CMD_SUBMITTED_CHANGESETS:
        return hasStream && links && CStreamNodeFactory::HasNodeMaker<>(NODE_ARCHIVED_CHANGESETS);
    case CMD_RECENT_ACTIVITY:
        return (d.Type == VDB::STREAM_TYPE_PROJECT || d.Type == VDB::STREAM_TYPE_VERSION ||
                d.Type == VDB::STREAM_TYPE_NONE) &&
               CReposNodeFactory::HasNodeMaker<VRO::TStreamData>(NODE_STREAM_DATA_HISTORY_ACTIVITY);
    // Both commands work on the one changeset recorded with the item, and 0 stands for none.
    case CMD_SHOW_CHANGESET:
    case CMD_MERGE_CHANGE_TO:
        return d.ChangesetID != 0;
    case CMD_ORGANISE_STREAMS:
        return d.Type == VDB::STREAM_TYPE_PROJECT && ServerAtLeast(2011, 2, 0) && GetUser(user) &&
               d.UserCanCreateType(user);
    // These are reached only if StreamCommandEnabled did not claim the id. They are listed so that
    // the answer is a plain false and the base class is not asked.
    case CMD_IMPORT:
    case CMD_CREATE_VERSION_FROM:
    case CMD_UNASSIGN:
    case CMD_OPEN:
    case CMD_COMPLETE:
    case CMD_CLOSE:
    case CMD_CLOSE_ADMIN:
    case CMD_REJECT:
    case CMD_LINK_CHANGESET:
    case CMD_MERGE:
    case CMD_SHOW_DIFFERENCES:
    case CMD_MERGE_FORCED:
    case CMD_TO_FOLDER:
    case CMD_TO_FEATURE:
        return false;
    default:
        return CNode::OnTreeUpdateUI(id);
    }
}

// With several items selected only commands that make sense for a group are passed on to the base
// class, and the others are off.
bool CStreamTypeNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    // The first test covers a range of ids, so it depends on the order in which the CMD_ constants
    // are declared. A constant placed between CMD_ASSIGN and CMD_SET_PRIORITY is let through for
    // multiple selections without any change here.
    if ((id >= CMD_ASSIGN && id <= CMD_SET_PRIORITY) || id == CMD_TO_FOLDER ||
        id == CMD_TO_FEATURE || id == CMD_PROPERTIES || id == CMD_MOVE)
        return CNode::OnListMultiUpdateUI(id, nodes);
    return false;
}

} // namespace TARNIX::VWX
