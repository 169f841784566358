// The context menu of a stream or stream folder node, the enabling of its commands, their
// handlers and the deletion of several streams from a stream folder's list. Every server call
// of a command runs under the connection's progress with Cancel (the windows stay live); the
// enabling never reaches the server. The windows the commands open come from the openers
// other families register (VWXStreamOpeners.h); a command without its window is greyed.

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXManageComponents.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamLists.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <memory>
#include <set>

namespace TARNIX::VWX
{

namespace
{
// The result that counts as consent in this file: the delete questions, the message boxes and the
// move and properties openers are compared with it, and any other value means the user backed out.
constexpr int ID_OK = 5100;

// Gives the windows opened by the commands their parent. wxTheApp is tested first because
// wxGetApp() refers to the running application object and must not be used without one. The result
// is null when there is no application or no frame.
wxWindow* CommandsParent()
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    return frame ? frame->GetFrameWindow() : nullptr;
}

// With no application or no frame the text is dropped without a trace, so callers can't count on
// the user having seen it.
void ShowError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayErrorMsg(text, false);
}

// The format must hold exactly one %s and no other placeholder, since the name is the single
// argument passed. The name goes in as an argument and not as part of the format, so a percent
// sign in a stream's name is shown as it stands.
VCM::CString Formatted(const wchar_t* format, const VCM::CString& name)
{
    VCM::CString text;
    text.Format(format, name.wc_str());
    return text;
}

// The text of a failed deletion: 4 is a refusal, anything else the server's error.
VCM::CString DeleteFailure(unsigned char result, bool folder, const VCM::CString& name)
{
    // The folder flag picks only the noun, the result picks the reason. Callers pass 0xFF when the
    // call threw, which is not 4 and so gives the event log text. A result of 0 means success and
    // must not be passed here.
    if (folder)
        return Formatted(result == 4 ? L"Failed to delete stream folder '%s'. You do not have the "
                                       L"necessary permissions."
                                     : L"Failed to delete stream folder '%s'. Check the event log "
                                       L"for further details.",
                         name);
    return Formatted(
        result == 4 ? L"Failed to delete stream '%s'. You do not have the necessary "
                      L"permissions."
                    : L"Failed to delete stream '%s'. Check the event log for further details.",
        name);
}

// The online view and its stream list of the node's repository, both null when offline.
struct TOnline
{
    // Held for as long as the stream list is used: the list pointer below is obtained from this
    // view, so keep the whole TOnline alive during the calls and don't carry the bare pointer away
    // from it.
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    VRO::CStreamEnum* streams = nullptr;
};

// Getting the online view may involve the server, so the handlers here call this inside a progress
// scope and a try block. Two things give a null stream list, a missing repository and a view that
// is not IsOk; callers test only the list, because a non-null list implies a usable view.
TOnline Online(CReposNodeFactory* repos)
{
    TOnline online;
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!proxy)
        return online;
    online.view = proxy->GetReposViewOnline();
    online.streams = online.view.IsOk() ? online.view->GetStreamEnum() : nullptr;
    return online;
}

// Counts streams at any depth; folders are walked through but add nothing themselves. Folder 10
// with streams 11 and 12 and a folder 13 holding stream 14 gives 1 + 1 + 1 = 3.
int CountBelow(VRO::CStreamEnum& streams, unsigned int folderID, std::set<unsigned int>& seen)
{
    // Each folder is entered once. If the list ever named folder 10 as a child of its own
    // descendant 13, the second visit to 10 would return 0 here instead of recursing without end.
    // Callers start with an empty set.
    if (!seen.insert(folderID).second)
        return 0;
    int count = 0;
    for (const VRO::TStream& child : ChildStreams(streams, folderID))
        count += child.m_bIsFolder ? CountBelow(streams, child.m_nID, seen) : 1;
    return count;
}

// What the server says of the stream's shared-folder links. A server without them has no
// list; a list whose fetch did not complete leaves them unknown, and nothing is deleted then:
// the user would otherwise lose links without the question.
enum class ELinks
{
    NONE,
    SOME,
    UNKNOWN,
};

// Fetches the links afresh for one stream. The count is meaningful only after GetDataFromServer
// has succeeded, so the fetch has to come before GetCount; otherwise an unread list could pass for
// an empty one. Exceptions are left to the callers, which treat them like UNKNOWN.
ELinks SharedFolders(VRO::CReposView& view, unsigned int streamID)
{
    VCM::TObjectInvokeRef<VRO::CComponentEnum> links(view.GetComponentEnum(streamID));
    VRO::TListHold<VRO::CComponentEnum> release(links.GetObject());
    if (!links.IsOk())
        return ELinks::NONE;
    if (!links->GetDataFromServer())
        return ELinks::UNKNOWN;
    return links->GetCount() > 0 ? ELinks::SOME : ELinks::NONE;
}

VCM::CString LookupFailure(const VCM::CString& name)
{
    return Formatted(L"Failed to read the shared folders of stream '%s'. Nothing was deleted.",
                     name);
}

// Wording for a single stream; DeleteStreams formats its own text with the names. The caption and
// the key below are used by both paths, so a change to either reaches both questions.
const wchar_t* const PSZ_SHARED_LINKS =
    L"This stream contains shared folder links.\nThey will be removed if the stream is deleted.";
const wchar_t* const PSZ_SHARED_CAPTION = L"Delete Stream with Shared Folder Links";
const wchar_t* const PSZ_SHARED_KEY = L"MsgDeleteStreamWithComponents";
} // namespace

// ---- menu and enabling ----

void CStreamNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // Turns a plain number into the toolbar image type that AppendBitmap takes. The cast checks
    // nothing, so a number must match an existing image.
    auto tb = [](int id) { return static_cast<ETBImageId>(id); };
    menu.AppendBitmap(CMD_IMPORT, L"&Import Files", L"Import files into the stream", tb(0));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_CREATE_WORKSPACE, L"Create Wor&kspace",
                      L"Create a new workspace for this stream", tb(52));
    menu.AppendBitmap(CMD_STREAM_FROM, L"Create &Stream From",
                      L"Create a new stream using the selected stream as it's parent", tb(50));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_MERGE_INTO, L"&Merge Changes Into",
                      L"Merge one or more changes into this stream", tb(38));
    menu.AppendBitmap(CMD_SYNCHRONISE, L"S&ynchonise With Stream",
                      L"Synchronise the files and folders with another stream", tb(1));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_NEW_STREAM, L"Create New Str&eam", L"Create a new stream ", tb(50));
    menu.AppendBitmap(CMD_NEW_STREAM_FOLDER, L"Create New Stream &Folder",
                      L"Create a new stream folder", tb(51));
    menu.AppendBitmap(CMD_COMPARE, L"Compare With", L"Compare this stream to another", tb(72));
    menu.AppendBitmap(CMD_FIND_IN_FILES, L"Find In Files", L"Find text within containing files",
                      tb(6));
    menu.AppendSeparator();
    // The submenu's entries are added through the outer menu, with the submenu as first argument,
    // and the filled submenu is attached under its title afterwards.
    auto* shared = new wxMenu;
    menu.AppendBitmap(shared, CMD_MANAGE_SHARED, L"Manage", L"View and modify shared folders",
                      tb(56));
    menu.AppendBitmap(shared, CMD_ADD_SHARED, L"Add Shared Folder To",
                      L"Add a shared folder inside this folder.", tb(57));
    menu.AppendBitmap(shared, CMD_SHOW_LINKS, L"Show Links", L"Show linked shared folders", tb(56));
    menu.AppendBitmap(shared, CMD_UPDATE_SHARED, L"Update Shared Folder",
                      L"Update the shared folder", tb(59));
    menu.AppendBitmap(shared, CMD_REMOVE_SHARED, L"Remove Shared Folder",
                      L"Remove the shared folder", tb(58));
    menu.Append(0, L"Shared Folders", shared, VCM::CString());
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_LOCK, L"&Lock",
                      L"Lock the stream to prevent all other users from being able to submit "
                      L"changes",
                      tb(54));
    menu.AppendBitmap(CMD_UNLOCK, L"&Unlock",
                      L"Unlock the stream to allow other users to submit changes again", tb(55));
    menu.AppendSeparator();
    menu.Append(CMD_MOVE, L"Move/&Rename",
                L"Move the stream/folder to amother existing steam folder or Rename the "
                L"stream/folder");
    menu.AppendSeparator();
    // Custom actions are left out altogether when the access bits lack ACCESS_CUSTOM_ACTIONS or
    // there is no repository, while other entries are always added and merely greyed. The entry,
    // once present, is still subject to OnTreeUpdateUI, which wants a live connection and a
    // registered opener.
    CStreamTreeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (repos && (repos->GetReposAccess() & VRO::ACCESS_CUSTOM_ACTIONS))
    {
        menu.Append(CMD_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
        menu.AppendSeparator();
    }
}

// Returns whether a command is enabled. Most cases combine the node's kind, the server version and
// the presence of the opener the handler will call, so a new command needs its condition here as
// well as its case in OnTreeCmd; an id without a case is greyed by the default branch.
bool CStreamNode::OnTreeUpdateUI(unsigned int id)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // Without a repository no access bit is set, so the test for ACCESS_LOCK below fails and the
    // lock commands are greyed.
    const unsigned int access = repos ? repos->GetReposAccess() : 0;
    const bool stream = !m_bIsFolder;
    // What the hello said of the server; the enabling never connects to find it out.
    auto atLeast = [connection](int major, int minor)
    { return connection && connection->IsServerVersionAtLeast(major, minor, false); };
    const bool connected = connection && connection->IsConnected();
    // Both ends belong to the range: 20001 and 20099 are enabled whatever the node or connection,
    // while 20100 falls through to the switch and is greyed by the default.
    if (id >= 20001 && id <= 20099)
        return true;
    switch (id)
    {
    // The root folder must have been initialised before its child count means anything: a folder
    // not listed yet also has no children, and without that test a full stream would look empty.
    case CMD_IMPORT:
        // An empty stream, as its root folder was listed last.
        return stream && Services().Get<CStreamOpeners>().m_fImportWizard && m_oRootFolder.IsOk() &&
               m_oRootFolder->IsInitialised() && m_oRootFolder->GetChildren().GetSize() == 0;
    case CMD_CREATE_WORKSPACE:
        return stream && static_cast<bool>(Services().Get<CStreamOpeners>().m_fWorkspaceSheet);
    case CMD_STREAM_FROM:
        return stream && static_cast<bool>(Services().Get<CStreamOpeners>().m_fStreamFrom);
    case CMD_MERGE_INTO:
        return stream && atLeast(2007, 3) && Services().Get<CStreamOpeners>().m_fMergeWizard;
    case CMD_SYNCHRONISE:
        return stream && atLeast(2010, 1);
    case CMD_NEW_STREAM:
    case CMD_NEW_STREAM_FOLDER:
        return m_bIsFolder && Services().Get<CStreamOpeners>().m_fNewStream;
    // Needs two registrations, the opener that starts the comparison and the maker of its panel;
    // one without the other keeps the command greyed.
    case CMD_COMPARE:
        return stream && atLeast(2007, 3) && Services().Get<CStreamOpeners>().m_fCompare &&
               static_cast<bool>(Services().Get<CViewMakers>().m_fComparePanel);
    case CMD_FIND_IN_FILES:
        return stream && atLeast(2013, 2) && Services().Get<CStreamOpeners>().m_fFindInFiles;
    case CMD_MANAGE_SHARED:
        return stream && connected;
    // The root folder node decides about its own shared-folder commands, and OnTreeCmd sends the
    // same four ids to it. Keep the two lists of cases alike, or an enabled command would reach no
    // handler.
    case CMD_REMOVE_SHARED:
    case CMD_UPDATE_SHARED:
    case CMD_SHOW_LINKS:
    case CMD_ADD_SHARED:
        return m_oRootFolder.IsOk() && m_oRootFolder->OnTreeUpdateUI(id);
    // The last comparison enables exactly one of the pair. With lock user 0, Lock gives true ==
    // true and is enabled, Unlock gives true == false and is greyed. With lock user 7 the left
    // side is false, so Lock is greyed and Unlock enabled.
    case CMD_LOCK:
    case CMD_UNLOCK:
        return stream && atLeast(2008, 2) && (access & VRO::ACCESS_LOCK) &&
               ((GetStream().m_nLockUserID == 0) == (id == CMD_LOCK));
    case CMD_MOVE:
        return static_cast<bool>(Services().Get<CStreamOpeners>().m_fMoveStream);
    case CMD_PROPERTIES:
        return static_cast<bool>(Services().Get<CStreamOpeners>().m_fStreamProperties);
    case CMD_DELETE:
        // A stream is deleted after the delete dialog's question; a folder after the node's.
        return m_bIsFolder || Services().Get<CStreamOpeners>().m_fDeleteQuestion;
    case CMD_CUSTOM_ACTIONS:
        return connected && Services().Get<CStreamOpeners>().m_fCustomActions;
    default:
        return false;
    }
}

// For a stream folder only Delete is offered on a multiple selection. The selected nodes are not
// looked at here; DeleteStreams checks them and refuses the whole selection if one is not a
// stream.
bool CStreamNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    if (!m_bIsFolder)
        return CNode::OnListMultiUpdateUI(id, nodes);
    return id == CMD_DELETE && Services().Get<CStreamOpeners>().m_fDeleteQuestion;
}

// ---- handlers ----

bool CStreamNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // The return value tells whether the command was dealt with, not whether it succeeded: true is
    // also returned when the user backs out or an opener is not registered. Handlers therefore
    // repeat the opener test that the enabling made.
    CStreamTreeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    auto refreshStreams = [this]()
    {
        if (m_pRepos)
            if (CNodePtr streams = m_pRepos->GetKeptNode(NODE_STREAMS))
                streams->Refresh(-1, true, true);
    };
    auto refreshWorkspaces = [this]()
    {
        // Only when it was made: nothing to show the new workspace in otherwise.
        if (m_pRepos)
            if (CNode* workspaces = m_pRepos->FindTableNode(NODE_MY_WORKSPACES))
                workspaces->Refresh(-1, true, true);
    };
    // For a folder node this is the folder's own id, since streams and folders share one record
    // type. The new-stream opener receives it in that sense.
    const unsigned int streamID = GetStream().m_nID;
    switch (id)
    {
    case CMD_SYNCHRONISE:
        if (m_pRepos)
            m_pRepos->SynchroniseStream(psp, streamID, VCM::CFilePath());
        return true;
    case CMD_NEW_STREAM:
    case CMD_NEW_STREAM_FOLDER:
        if (!m_bIsFolder)
            return id == CMD_NEW_STREAM_FOLDER;
        if (Services().Get<CStreamOpeners>().m_fNewStream)
        {
            bool createdWorkspace = false;
            const bool folder = id == CMD_NEW_STREAM_FOLDER;
            // Create New Stream passes folder = false followed by true, Create New Stream Folder
            // passes true followed by false. The opener reports through the last argument whether
            // a workspace was made too, and only then is the workspace list refreshed.
            if (Services().Get<CStreamOpeners>().m_fNewStream(CommandsParent(), repos, streamID,
                                                              folder, !folder, createdWorkspace))
            {
                refreshStreams();
                if (createdWorkspace)
                    refreshWorkspaces();
            }
        }
        return true;
    case CMD_CREATE_WORKSPACE:
        if (Services().Get<CStreamOpeners>().m_fWorkspaceSheet)
        {
            // The sheet gets the window of the perspective the command came from; the frame's
            // window is the fallback when that perspective is gone.
            CPerspective* perspective = psp.GetPerspective();
            Services().Get<CStreamOpeners>().m_fWorkspaceSheet(
                perspective ? perspective->GetWxWnd() : CommandsParent(), m_pRepos, streamID,
                VCM::CFilePath());
        }
        return true;
    case CMD_MANAGE_SHARED:
        if (m_bIsFolder)
            return true;
        // The cast gives null when the root folder is not a CStreamFolderNode, and then nothing
        // opens. The node may refuse through CanModifyComponents, and the factory may have no
        // manage node to give; each of these ends quietly with the command handled.
        if (auto* root = dynamic_cast<CStreamFolderNode*>(m_oRootFolder.GetNode()))
            if (root->CanModifyComponents() && factory)
                if (CPerspective* perspective = psp.GetPerspective())
                    if (CManageComponentsNodePtr manage = factory->GetManageComponentsNode())
                        perspective->OpenWindow(CNodePtr(manage.GetNode()), LAUNCH_CURRENT, 0);
        return true;
    case CMD_NEVER:
        return false;
    case CMD_MOVE:
        // This opener returns a dialog result and not a bool, so it must be compared with ID_OK; a
        // bare truth test would take Cancel for consent.
        if (Services().Get<CStreamOpeners>().m_fMoveStream &&
            Services().Get<CStreamOpeners>().m_fMoveStream(CommandsParent(), repos, GetStream()) ==
                ID_OK)
        {
            refreshStreams();
            SetDirty(false);
        }
        return true;
    case CMD_STREAM_FROM:
        if (m_bIsFolder)
            return false;
        if (Services().Get<CStreamOpeners>().m_fStreamFrom &&
            Services().Get<CStreamOpeners>().m_fStreamFrom(CommandsParent(), repos, GetStream()))
            refreshStreams();
        return true;
    case CMD_COMPARE:
    case CMD_FIND_IN_FILES:
    {
        // Declared outside the inner block so that the progress scope ends before the opener runs.
        // The window then opens with the progress already down, and only the path lookup is
        // covered by Cancel.
        VCM::CString path;
        {
            CServerProgressScope progress(factory ? factory->GetConnection() : nullptr,
                                          L"Finding the stream...");
            try
            {
                TOnline online = Online(m_pRepos);
                if (online.streams)
                    path = online.streams->GetPathFromID(streamID, id == CMD_FIND_IN_FILES);
            }
            catch (const EBaseException&)
            {
                // A failed lookup is treated like an offline repository: the path stays empty, and
                // the test below then opens nothing and shows no message.
                path.Empty();
            }
        }
        const CStreamOpeners::TPathNode& opener =
            id == CMD_COMPARE ? Services().Get<CStreamOpeners>().m_fCompare
                              : Services().Get<CStreamOpeners>().m_fFindInFiles;
        if (!path.IsEmpty() && opener)
            opener(psp, m_pRepos, path);
        return true;
    }
    case CMD_IMPORT:
        if (Services().Get<CStreamOpeners>().m_fImportWizard &&
            Services().Get<CStreamOpeners>().m_fImportWizard(
                CommandsParent(), m_pRepos ? m_pRepos->GetRepos() : nullptr, streamID,
                GetStream().m_strName))
        {
            Refresh(-1, true, true);
            refreshWorkspaces();
        }
        return true;
    case CMD_CUSTOM_ACTIONS:
        // GetCustomActions must come first in this condition. It loads the list when needed, and
        // only its true result guarantees that m_pCustomActions can be dereferenced. A loaded list
        // with no actions for streams opens nothing.
        if (GetCustomActions() && m_pCustomActions->GetSize() > 0 &&
            Services().Get<CStreamOpeners>().m_fCustomActions)
        {
            // A copy is handed over, so the opener's list stays intact if the node's own list is
            // replaced or dropped while the window is open.
            const VCM::CArray<VRO::TCustomAction> actions = *m_pCustomActions;
            Services().Get<CStreamOpeners>().m_fCustomActions(
                CommandsParent(), factory ? factory->GetConnection() : nullptr, actions,
                repos ? repos->GetID() : 0, streamID, 0);
        }
        return true;
    case CMD_PROPERTIES:
        ShowProperties();
        return true;
    case CMD_DELETE:
        // Each kind has its own question: DeleteStreamFolder asks with the number of streams
        // below, a stream is asked about here by name. DoStreamDelete doesn't repeat either, so
        // don't call it without asking first.
        if (m_bIsFolder)
            DeleteStreamFolder();
        else if (Services().Get<CStreamOpeners>().m_fDeleteQuestion &&
                 Services().Get<CStreamOpeners>().m_fDeleteQuestion(CommandsParent(),
                                                                    GetStream().m_strName) == ID_OK)
            DoStreamDelete();
        return true;
    case CMD_LOCK:
    case CMD_UNLOCK:
        LockStream(id == CMD_LOCK);
        return true;
    case CMD_MERGE_INTO:
        if (Services().Get<CStreamOpeners>().m_fMergeWizard)
            Services().Get<CStreamOpeners>().m_fMergeWizard(CommandsParent(), m_pRepos, streamID,
                                                            0);
        return true;
    case CMD_REMOVE_SHARED:
    case CMD_UPDATE_SHARED:
    case CMD_SHOW_LINKS:
    case CMD_ADD_SHARED:
        // With no root folder the command still counts as handled.
        return m_oRootFolder.IsOk() ? m_oRootFolder->OnTreeCmd(id, psp) : true;
    default:
        return false;
    }
}

// May call the server and may throw, so the caller supplies the progress and the try block, as
// DeleteStreamFolder does. A stream has nothing below it and gives 0 without a call.
int CStreamNode::CountStreamsBelow()
{
    if (!m_bIsFolder)
        return 0;
    TOnline online = Online(m_pRepos);
    if (!online.streams)
        return 0;
    std::set<unsigned int> seen;
    return CountBelow(*online.streams, GetStream().m_nID, seen);
}

void CStreamNode::DeleteStreamFolder()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // The streams below are counted over the whole stream list, not only over the children
    // produced so far: an unexpanded folder holding streams is asked about all the same.
    int count = 0;
    {
        // The scope closes before the question below, so the message box is not shown under a
        // running progress. Cancelling the count abandons the deletion as a whole.
        CServerProgressScope progress(connection, L"Counting streams...");
        try
        {
            count = CountStreamsBelow();
        }
        catch (const EBaseException&)
        {
            count = 0;
        }
        if (progress.WasCancelled())
            return;
    }
    // The warning is about streams only: a folder whose subfolders are all empty counts as 0 and
    // goes on without it.
    if (count > 0)
    {
        VCM::CString message;
        message.Format(L"Deleting this stream folder will delete %d child streams. Deleting a "
                       L"stream will permanently delete any data associated with this stream.",
                       count);
        CMessageBox box(wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr, L"Delete Stream Folder",
                        message, MSGBOX_WARNING_OK_CANCEL, VCM::CString(),
                        L"Delete the stream folder", VCM::CString());
        if (box.ShowModal() != ID_OK)
            return;
    }
    DoStreamDelete();
}

// Deletes this node's stream or folder in up to three steps: read the shared-folder links, ask
// about them, delete. Each server step has its own progress scope and fetches the online view
// again, so nothing obtained from the server is held across the question.
void CStreamNode::DoStreamDelete()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // A copy of the record, because the windows stay live during the calls: the id being deleted
    // and the name in the messages remain the same even if the node's record is updated meanwhile.
    const VRO::TStream stream = GetStream();
    if (!m_bIsFolder)
    {
        // Starts as UNKNOWN so that only a completed lookup can let the deletion go on.
        ELinks linked = ELinks::UNKNOWN;
        {
            CServerProgressScope progress(connection, L"Reading shared folders...");
            try
            {
                TOnline online = Online(m_pRepos);
                // Offline there is nothing to ask or delete, and the command ends without a
                // message.
                if (!online.streams)
                    return;
                linked = SharedFolders(*online.view.GetObject(), stream.m_nID);
            }
            catch (const EBaseException&)
            {
                linked = ELinks::UNKNOWN;
            }
            if (progress.WasCancelled())
                return;
        }
        if (linked == ELinks::UNKNOWN)
        {
            // Shown after the progress scope has closed. A cancelled lookup has already returned
            // above, so this message is kept for real failures.
            ShowError(LookupFailure(stream.m_strName));
            return;
        }
        // Asked once the progress is down and the windows take input again.
        if (linked == ELinks::SOME &&
            wxGetApp().DisplayMessage(PSZ_SHARED_LINKS, MSGBOX_WARNING_OK_CANCEL, nullptr,
                                      PSZ_SHARED_CAPTION, PSZ_SHARED_KEY) != ID_OK)
            return;
    }
    // Zero is the success value, so each path that fails has to change it; the catch sets 0xFF,
    // which DeleteFailure reports with the event log text.
    unsigned char result = 0;
    {
        CServerProgressScope progress(connection, m_bIsFolder ? L"Deleting Stream Folder..."
                                                              : L"Deleting Stream...");
        try
        {
            TOnline online = Online(m_pRepos);
            if (!online.streams)
                return;
            result = m_bIsFolder ? online.streams->DeleteStreamFolder(stream.m_nID)
                                 : online.streams->DeleteStream(stream.m_nID);
        }
        catch (const EBaseException&)
        {
            result = 0xFF;
        }
        if (progress.WasCancelled())
            return;
    }
    // The parents are refreshed and not this node, since what it stood for is gone.
    if (result == 0)
        RefreshParents(0, true, true);
    else
        ShowError(DeleteFailure(result, m_bIsFolder, stream.m_strName));
}

// Serves both commands, with the flag choosing the direction and the texts. Here the result starts
// at 0xFF, so success is shown only when the server call itself returned 0.
void CStreamNode::LockStream(bool lock)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    unsigned char result = 0xFF;
    {
        CServerProgressScope progress(factory ? factory->GetConnection() : nullptr,
                                      lock ? L"Locking Stream..." : L"Unlocking Stream...");
        try
        {
            TOnline online = Online(m_pRepos);
            if (!online.streams)
                return;
            result = online.streams->LockStream(GetStream().m_nID, lock);
        }
        catch (const EBaseException&)
        {
            result = 0xFF;
        }
        if (progress.WasCancelled())
            return;
    }
    if (result == 0)
    {
        // The lock state shown comes from the record in the parent's list, hence the refresh
        // upwards once the server has accepted the change.
        RefreshParents(0, true, false);
        SetDirty(false);
        return;
    }
    wxGetApp().DisplayMessage(
        lock ? L"Failed to lock the stream. Please see the event lock for more details."
             : L"Failed to unlock the stream. Please see the event lock for more details.",
        MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// Opens the properties window and, after OK, reads the stream's record again so that the tree
// shows what was saved. Any other result leaves the node untouched.
void CStreamNode::ShowProperties()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!factory || !Services().Get<CStreamOpeners>().m_fStreamProperties ||
        Services().Get<CStreamOpeners>().m_fStreamProperties(CommandsParent(), factory->GetRepos(),
                                                             GetStream()) != ID_OK)
        return;
    {
        CServerProgressScope progress(factory->GetConnection(), L"Reading the stream...");
        try
        {
            TOnline online = Online(m_pRepos);
            if (online.streams)
            {
                // The list is reset before the lookup so that the record is asked for anew and not
                // taken from what was listed before the edit. Only a record that was found is
                // passed to the factory.
                online.streams->Reset();
                VRO::TStream record;
                if (online.streams->GetByID(GetStream().m_nID, record))
                    factory->UpdateStream(record);
            }
        }
        catch (const EBaseException&)
        {
            // The node keeps the record it had.
        }
    }
    // Done even when the record could not be read again: the properties were confirmed, so custom
    // actions loaded earlier are no longer relied on.
    factory->ResetCustomActions();
    SetDirty(false);
}

// Loads the custom actions on first use and keeps them. True means that m_pCustomActions holds a
// complete list, possibly an empty one; with false it must not be used, as it may be null or out
// of date.
bool CStreamNode::GetCustomActions()
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!connection || !repos || !connection->IsConnected())
    {
        // Being offline drops the loaded mark, so the first call after a reconnect reads the list
        // again and doesn't trust the one from the earlier connection.
        m_bCustomActionsLoaded = false;
        return false;
    }
    if (m_bCustomActionsLoaded)
        return true;
    CServerProgressScope progress(connection, L"Reading custom actions...");
    try
    {
        VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetConnectionOnline();
        if (!online.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list =
            VRO::GetCustomActionEnum(*online.GetObject(), repos->GetID(), GetStream().m_nID, true);
        if (!list.IsOk())
            return false;
        // Collected in a separate array, so a read that stops halfway or throws leaves the node's
        // present list as it was.
        auto actions = std::make_unique<VCM::CArray<VRO::TCustomAction>>();
        VRO::TCustomAction action;
        unsigned int pos = 0;
        // The server's list is filtered by a bit test: an action available in several places is
        // kept as long as ACTION_ON_STREAM is among its bits.
        for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
            if (action.m_nAvailability & ACTION_ON_STREAM)
                actions->Add(action);
        // The loop also ends when the fetch breaks off, so its end alone doesn't prove that
        // everything arrived. An incomplete list is thrown away and the next call tries again.
        if (!list->IsComplete())
            return false;
        // The list is put in place before the mark is set, which keeps the rule that a set mark
        // goes with a usable list.
        m_pCustomActions = std::move(actions);
        m_bCustomActionsLoaded = true;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return true;
}

// ---- several streams of a folder's list ----

bool CStreamNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                 CPerspectivePtr psp)
{
    // Only a folder's list is handled here; on a stream node the base class decides, just as in
    // OnListMultiUpdateUI.
    if (!m_bIsFolder)
        return CNode::OnListMultiCmd(id, nodes, psp);
    if (id != CMD_DELETE)
        return false;
    DeleteStreams(nodes);
    return true;
}

// Works in a fixed order: check the whole selection, ask, read the links of all streams, ask about
// those, then delete one by one. Nothing is deleted until every check and question has passed, so
// a refusal at any earlier point leaves all the streams in place.
void CStreamNode::DeleteStreams(const VCM::CArray<CNodePtr>& nodes)
{
    VCM::CArray<VRO::TStream> streams;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        // The typed pointer is not IsOk when the selected node is not a stream node. One such
        // item, or one folder, stops the command before the server is called, with no deletion of
        // the remaining items.
        CStreamNodePtr node(nodes[i]);
        if (!node.IsOk())
        {
            ShowError(L"Not all the selected items are streams.");
            return;
        }
        if (node->IsFolder())
        {
            ShowError(L"Please delete any stream folders separately.");
            return;
        }
        // The records are copied, so the later steps work on ids and names and no longer depend on
        // the selected nodes, which may change while the windows are live.
        streams.Add(node->GetStream());
    }
    if (streams.GetSize() == 0 || !Services().Get<CStreamOpeners>().m_fDeleteQuestion ||
        Services().Get<CStreamOpeners>().m_fDeleteQuestion(CommandsParent(), VCM::CString()) !=
            ID_OK)
        return;
    CStreamTreeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // The shared-folder links of every stream are looked up first and asked about once.
    VCM::CString linked;
    VCM::CString unknown; // the first stream whose links could not be read
    {
        CServerProgressScope progress(connection, L"Reading shared folders...");
        // Declared outside the try so that the handler can name the stream being read. If the
        // second of three throws, i is 1 and streams[1] is reported; if getting the online view
        // throws, i is still 0 and the first stream is named.
        int i = 0;
        try
        {
            TOnline online = Online(m_pRepos);
            if (!online.streams)
                return;
            // Stops at the first stream whose links can't be read, since that one already prevents
            // the deletion of all of them.
            for (; i < streams.GetSize() && unknown.IsEmpty(); ++i)
                switch (SharedFolders(*online.view.GetObject(), streams[i].m_nID))
                {
                case ELinks::SOME:
                    // The separator goes in front of every name but the first: A, then "A, B".
                    linked += (linked.IsEmpty() ? L"" : L", ") + streams[i].m_strName;
                    break;
                case ELinks::UNKNOWN:
                    unknown = streams[i].m_strName;
                    break;
                case ELinks::NONE:
                    break;
                }
        }
        catch (const EBaseException&)
        {
            if (i < streams.GetSize())
                unknown = streams[i].m_strName;
        }
        if (progress.WasCancelled())
            return;
    }
    // Tested before the question about links: with one stream unknown, the list of names would be
    // incomplete and consent to it would not cover everything.
    if (!unknown.IsEmpty())
    {
        ShowError(LookupFailure(unknown));
        return;
    }
    if (!linked.IsEmpty())
    {
        VCM::CString message;
        message.Format(L"These streams contain shared folder links: %s.\nThey will be removed "
                       L"if the streams are deleted.",
                       linked.wc_str());
        if (wxGetApp().DisplayMessage(message, MSGBOX_WARNING_OK_CANCEL, nullptr,
                                      PSZ_SHARED_CAPTION, PSZ_SHARED_KEY) != ID_OK)
            return;
    }
    // Failures are gathered and shown once the progress is down, so one failing stream neither
    // interrupts the others nor puts a message over the running progress. Results of 0, 4 and 0xFF
    // for three streams give two messages, a refusal and an event log one.
    VCM::CArray<VCM::CString> failures;
    {
        CServerProgressScope progress(connection, L"Deleting Streams...");
        try
        {
            TOnline online = Online(m_pRepos);
            if (!online.streams)
                return;
            // Cancel is looked at before each stream. Streams deleted up to then stay deleted; the
            // rest are not touched.
            for (int i = 0; i < streams.GetSize() && !progress.WasCancelled(); ++i)
            {
                unsigned char result = 0xFF;
                try
                {
                    result = online.streams->DeleteStream(streams[i].m_nID);
                }
                catch (const VRM::EProgressCancel&)
                {
                    break;
                }
                catch (const EBaseException&)
                {
                    // The inner try confines an error to its stream, and the loop goes on with the
                    // next one.
                    result = 0xFF;
                }
                if (result != 0)
                    failures.Add(DeleteFailure(result, false, streams[i].m_strName));
            }
        }
        catch (const EBaseException& error)
        {
            // Reached when the online view or its list could not be obtained, so no single stream
            // is to blame and the error's own text is shown.
            failures.Add(error.GetErrorMessage());
        }
    }
    for (int i = 0; i < failures.GetSize(); ++i)
        ShowError(failures[i]);
    // Refreshed after failures and after a cancel too, because some of the streams may already be
    // gone. It is this folder's list that changed, so the node refreshes itself and not its
    // parents.
    Refresh(0, true, true);
}

} // namespace TARNIX::VWX
