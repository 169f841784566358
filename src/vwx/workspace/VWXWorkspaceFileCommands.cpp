// The workspace factory's router of item commands and its file commands: add, check-out,
// check-in, undo of a check-out, delete, locks and reinstate (move: VWXWorkspaceFileMove.cpp,
// revert: VWXWorkspaceFileRevert.cpp). Each command asks its questions first, then records
// through one change proxy of its own on a background thread while the window waits
// (VWXCommandWait.h), and commits once; a command that stops early or is cancelled records
// nothing. What it has to say is shown once the work is over.

#include "vwx/services/VWXCommandIds.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vwxworkspace/VWXFileCommandParts.h"

#include "tdb/TDBError.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWUpdateQueueWSPauser.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXFileSelectionDlg.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace TARNIX::VWX
{

using FileCmd::Attached;
using FileCmd::CommitUnlessCancelled;
using FileCmd::Linked;
using FileCmd::PathOfNode;
using FileCmd::Warn;
using FileCmd::WorkProxy;

namespace
{
// Replaces each changeset file item by the node it links to and keeps other nodes, changeset
// folder items included, as they are. ChangeLocks needs this because it takes its files by a cast
// to a mapping file node, which a changeset item would not pass. The result has the same length
// and order as the input, but an entry can be an empty handle when the item has no link.
VCM::CArray<CNodePtr> Converted(const VCM::CArray<CNodePtr>& nodes)
{
    VCM::CArray<CNodePtr> out;
    for (int i = 0; i < nodes.GetCount(); ++i)
        out.Add(nodes[i].IsOk() && nodes[i].GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM
                    ? FileCmd::Linked(nodes[i])
                    : nodes[i]);
    return out;
}

// Removes an entry of the disk that is not under version control: a link as a link, a folder
// with its content; true when it is gone.
bool RemoveUnversioned(const VCM::CString& path)
{
    struct stat st;
    // lstat does not follow a link. With stat, a link to a folder would count as a folder here and
    // the content of its target would be deleted.
    if (::lstat(path.utf8_str().data(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ::unlink(path.utf8_str().data()) == 0;
    // The folder has to be gone as well as reported deleted, since a caller takes true to mean
    // that something left the disk.
    if (S_ISDIR(st.st_mode))
        return VCM::DeleteFolder(path.wc_str(), true, true) && !wxDirExists(path);
    // A file that cannot be made writable is left alone and reported as not removed.
    if (!VCM::MakeFileWritable(path.wc_str()))
        return false;
    return ::unlink(path.utf8_str().data()) == 0;
}

// The progress of a command's records on the workspace's connection: shown for more than 10
// paths, as a bar "Creating change records" that the work moves path by path.
class CRecordProgress
{
public:
    // The threshold is strict: 10 paths show nothing, 11 show the bar. The workspace must be
    // attached, as its connection is read here.
    CRecordProgress(VRW::CWorkspacePtr& workspace, int count)
        : m_pConnection(count > 10 ? workspace->GetConnection() : nullptr), m_oBar(m_pConnection)
    {
        m_oBar.Begin(L"Creating change records", count, false, false);
    }
    void Step(int done)
    {
        if (m_pConnection)
            m_pConnection->OnProgressUpdate(done, nullptr);
    }

private:
    // Must stay declared before m_oBar, which is constructed from it; members are initialised in
    // the order of their declaration.
    VRM::IConnectionProxyBase* m_pConnection; // null: nothing is shown
    VRM::CProgressBarAuto m_oBar;
};

// The paths the user keeps ticked in the file selection, shown only when a folder of the
// selection was expanded into its files; false when it was closed otherwise than with OK.
bool ChooseFiles(VCM::CArray<VCM::CFilePath>& paths, bool expanded, const wchar_t* title)
{
    // Files the user picked one by one need no second confirmation, so their paths pass through
    // unchanged.
    if (!expanded)
        return true;
    CFileSelectionDlg dialog(wxGetApp().GetVisibleFrame(), paths, title);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The array is replaced only after OK, so a closed dialog leaves the caller's paths as they
    // were. OK with nothing ticked still returns true, with an empty array, and callers have to
    // cope with zero paths.
    VCM::CArray<VCM::CFilePath> chosen;
    for (int i = 0; i < paths.GetCount(); ++i)
        if (dialog.IncludeFile(i))
            chosen.Add(paths[i]);
    paths = chosen;
    return true;
}
} // namespace

// ---- what the commands share ----

namespace FileCmd
{
// Shows a warning through the main frame and drops it silently when there is no application object
// or no frame. The background work does not call this: it collects its texts in TServerResult, and
// RunServerPart shows them after the wait.
void Warn(const VCM::CString& text)
{
    if (wxTheApp)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(text);
}

namespace
{

// A file of a static shared folder: the change proxy refuses to check it out.
constexpr unsigned int kResultStaticShare = 13;

// One row of the table that turns a change proxy's result code into words. The call is part of the
// key because the same code reads differently for a file and for a folder.
struct TRefusalReason
{
    TRefusedCall m_eCall;
    unsigned int m_nResult;
    const wchar_t* m_pszReason;
};
// A pair of call and result that has no row here gets the general text of RefusalText. A new
// result code therefore needs a row for each call that can return it, or the user is told of an
// unexpected error.
constexpr TRefusalReason s_aRefusalReasons[] = {
    {TRefusedCall::ADD_FILE, VRW::tnxFileAlreadyControlled, L"the file has already been added"},
    {TRefusedCall::ADD_FILE, VRW::tnxFileLocalMissing, L"the local file does not exist"},
    {TRefusedCall::ADD_FOLDER, VRW::tnxFileAlreadyControlled, L"the folder has already been added"},
    {TRefusedCall::ADD_FOLDER, VRW::tnxFileLocalMissing, L"the folder file does not exist"},
    {TRefusedCall::EDIT, VRW::tnxFileNotControlled, L"the file is not under source control"},
    {TRefusedCall::EDIT, VRW::tnxFileLocalMissing, L"the local file does not exist"},
    {TRefusedCall::EDIT, VRW::tnxFileAlreadyCheckedOut, L"the file is already checked out"},
    {TRefusedCall::EDIT, VRW::tnxFileUnderReview, L"the file has a pending review on the server"},
    {TRefusedCall::EDIT, kResultStaticShare, L"the file is part of a static shared folder"},
    {TRefusedCall::CHECKIN, VRW::tnxFileNotControlled, L"the file is not under source control"},
    {TRefusedCall::CHECKIN, VRW::tnxFileLocalMissing, L"the local file does not exist"},
    {TRefusedCall::CHECKIN, VRW::tnxFileNotCheckedOut, L"the file is not checked out"},
    {TRefusedCall::CHECKIN, VRW::tnxFileCheckInConflict,
     L"unable to resolve one or more conflicts"},
};

} // namespace

// Joins a head chosen by the call to a reason looked up by call and result. For EDIT, result 13
// and path /w/a.txt it gives "Failed to edit file '/w/a.txt' - the file is part of a static shared
// folder".
VCM::CString RefusalText(TRefusedCall call, unsigned int result, const VCM::CString& path)
{
    const wchar_t* head = call == TRefusedCall::ADD_FILE     ? L"Failed to add file '%s' - "
                          : call == TRefusedCall::ADD_FOLDER ? L"Failed to add folder '%s' - "
                          : call == TRefusedCall::EDIT       ? L"Failed to edit file '%s' - "
                                                             : L"Failed to checkin file '%s' - ";
    // Stands when no row matches. The loop below does not stop at a match, so if two rows had the
    // same key the later one would win.
    const wchar_t* reason = L"an unexpected error occurred";
    for (const TRefusalReason& row : s_aRefusalReasons)
        if (row.m_eCall == call && row.m_nResult == result)
            reason = row.m_pszReason;
    return VCM::CString().Format(head, path.wc_str()) + reason;
}

// Attaches the workspace for the caller and turns both an empty reference and a failed attach into
// an empty pointer. Commands thus need one IsOk test and no handler of their own.
VRW::CWorkspacePtr Attached(const VCM::TObjectRef<VRW::CWorkspace>& workspace)
{
    try
    {
        return workspace.IsOk() ? VRW::CWorkspacePtr(workspace) : VRW::CWorkspacePtr();
    }
    catch (const EBaseException&)
    {
        return VRW::CWorkspacePtr();
    }
}

// Follows a file or folder item of the current changeset to its node in the mapping tree. Nodes of
// other types come back unchanged, empty handles too, so callers test IsOk on the result and not
// just on what they passed in.
CNodePtr Linked(const CNodePtr& node)
{
    if (node.IsOk() && (node.GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM ||
                        node.GetType() == NODE_CURRENT_CHANGESET_FOLDER_ITEM))
    {
        if (auto* item = dynamic_cast<IMappingLinkedItem*>(node.GetNode()))
            return item->GetLinkNode();
        // An item without the link interface has no mapping node to act on. The empty handle makes
        // the gathering loops pass over it.
        return CNodePtr();
    }
    return node;
}

// Gives the path held by a folder item node, or null for a node of another class. Callers that
// dereference the result at once do so after testing the node type, so a type added to such a test
// must derive from CFolderItemNode. They copy the path straight into an array and do not keep the
// pointer.
const VCM::CFilePath* PathOfNode(const CNodePtr& node)
{
    if (auto* item = dynamic_cast<CFolderItemNode*>(node.GetNode()))
        return &item->GetFilePath();
    return nullptr;
}

// A link counts as existing even when its target is gone, because lstat looks at the link itself.
bool ExistsOnDisk(const VCM::CString& path)
{
    struct stat st;
    return ::lstat(path.utf8_str().data(), &st) == 0;
}

// What lstat finds at each path's disk path: -1 nothing, 0 anything but a folder (a link is
// one), 1 a folder. Looked at on a few threads for many paths, each path by one of them.
std::vector<signed char> LookAtDisk(const VRW::CWorkspace& workspace,
                                    const VCM::CArray<VCM::CFilePath>& paths)
{
    // The result is sized before a thread starts and is not resized afterwards. Each thread writes
    // to its own range of elements, so no lock is needed. Entries stay at -1 unless lstat
    // succeeds, which means that a path that cannot be read counts as missing too.
    const size_t count = static_cast<size_t>(paths.GetCount());
    std::vector<signed char> found(count, -1);
    auto look = [&workspace, &paths, &found](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            const VCM::CString disk = workspace.MakeExternalPath(paths[static_cast<int>(i)]);
            struct stat st;
            if (::lstat(disk.utf8_str().data(), &st) == 0)
                found[i] = S_ISDIR(st.st_mode) ? 1 : 0;
        }
    };
    // Below 512 paths the calling thread does all the work and no thread is started.
    const size_t threads = count >= 512 ? 4 : 1;
    std::vector<std::thread> others;
    // The bounds are computed by multiplying first, so that the ranges meet without gaps and the
    // last one takes the remainder. For 513 paths the extra threads take 128 to 256, 256 to 384
    // and 384 to 513, upper bound excluded, and the calling thread takes 0 to 128.
    for (size_t t = 1; t < threads; ++t)
        others.emplace_back(look, t * count / threads, (t + 1) * count / threads);
    look(0, count / threads);
    // All threads must be joined before the return: they hold references to the local vector and
    // to the caller's paths, and destroying a joinable std::thread ends the program.
    for (std::thread& other : others)
        other.join();
    return found;
}

// The change proxy that a command records through on the background thread. It is empty when the
// workspace is not attached, so each piece of work tests IsOk before its first record.
VCM::TObjectInvokeRef<VRW::CChangeProxy> WorkProxy(VRW::CWorkspacePtr& workspace)
{
    return workspace.IsOk() ? workspace->GetChangeProxy(nullptr, true)
                            : VCM::TObjectInvokeRef<VRW::CChangeProxy>();
}

// The last step of a command's work. Commit reports success with 0, and m_bCommitted is left
// untouched after a cancel, so callers can tell recorded from committed. The cancel flag is read
// once, just before the commit; a cancel that comes later no longer holds the commit back.
void CommitUnlessCancelled(VRW::CChangeProxy& proxy, CCommandWait::CRun& run, TServerResult& result)
{
    if (!run.IsCancelled())
        result.m_bCommitted = proxy.Commit(false) == 0;
}

// Runs the work in the background while the window waits, then shows what it collected: warnings
// first, then errors, then the failure text. True means that the work ran to its end without such
// a failure, not that anything was committed; callers have to look at the result's flags for that.
// After a refused or cancelled wait, result keeps the values it came with.
bool RunServerPart(const VCM::TObjectRef<VRW::CWorkspace>& workspace, const VCM::CString& title,
                   const VCM::CString& failureText, TServerWork work, TServerResult& result)
{
    // Everything the thread writes lives here, so that a cancel leaves it nothing stale.
    auto shared = std::make_shared<TServerResult>();
    VCM::CString failure;
    // The work is captured by value along with the shared result, so nothing the thread uses may
    // refer to the caller's stack. The callers keep to this by capturing copies of their paths and
    // shared pointers instead of references.
    const CCommandWait::TOutcome outcome = CCommandWait::Run(
        workspace.GetObject(), title,
        [workspace, shared, work](CCommandWait::CRun& run)
        {
            // The work gets an attachment made on its own thread, not the one the command holds on
            // the window's thread.
            VRW::CWorkspacePtr attached(workspace);
            work(attached, run, *shared);
        },
        &failure);
    if (outcome == CCommandWait::WAIT_REFUSED)
    {
        Warn(L"Another task is still running on this workspace. Please try again once it has "
             L"finished.");
        return false;
    }
    // The user cancelled and knows it, so no message is shown, and what the work had collected up
    // to then is dropped.
    if (outcome == CCommandWait::WAIT_CANCELLED)
        return false;
    // Copied before the failure test, so that warnings collected before a failure are still shown
    // and the caller sees the flags set so far.
    result = *shared;
    // Errors go to the connection's error display. Without a workspace they fall back to the
    // frame's warning, so that the text is not lost.
    VRM::IConnectionProxyBase* connection =
        workspace.IsOk() ? workspace.GetObject()->GetConnection() : nullptr;
    for (const VCM::CString& text : result.m_aWarnings)
        Warn(text);
    for (const VCM::CString& text : result.m_aErrors)
        if (connection)
            connection->DisplayErrorMsg(text);
        else
            Warn(text);
    // The two parts are joined into one sentence: "Failed to add files" with the failure "disk
    // full" gives "Failed to add files - disk full."
    if (!failure.IsEmpty())
    {
        if (connection)
            connection->DisplayErrorMsg(
                VCM::CString().Format(L"%s - %s.", failureText.wc_str(), failure.wc_str()));
        else
            Warn(VCM::CString().Format(L"%s - %s.", failureText.wc_str(), failure.wc_str()));
        return false;
    }
    return true;
}
} // namespace FileCmd

// ---- the router ----

bool CWorkspaceNodeFactory::OnMappingItemCmd(unsigned int id, CNodePtr node,
                                             CPerspectivePtr perspective)
{
    // A single item takes the same path as a selection of one, so both kinds of command share one
    // switch.
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(node);
    return OnMappingItemMultiCmd(id, nodes, perspective);
}

// Submits the selected files that belong to one local changeset. It first finds the changeset and
// the file IDs through the lock proxy, then finds the changeset's node and hands it the IDs. False
// means that nothing was handed over: no workspace, no selected file being changed, or no node for
// the changeset.
bool CWorkspaceNodeFactory::FileSubmit(CPerspectivePtr perspective,
                                       const VCM::CArray<CNodePtr>& selection)
{
    if (!m_tWorkspace.IsOk())
        return false;
    VRW::CWorkspacePtr attached(m_tWorkspace);
    if (!attached.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = m_tWorkspace.GetObject()->GetLockProxy(nullptr);
    if (!locks.IsOk())
        return false;
    // The files of the first selected file's local changeset are chosen; others pass.
    unsigned int changeID = 0;
    VCM::CArray<unsigned int> fileIDs;
    for (int i = 0; i < selection.GetCount(); ++i)
    {
        if (!selection[i].IsOk() || selection[i].GetType() != NODE_MAPPING_FILE)
            continue;
        CMappingFileNodePtr file(selection[i]);
        if (!file.IsOk())
            continue;
        // Filled in by the lock proxy with the local changeset that holds the file. A file that is
        // not being changed is passed over.
        unsigned int changeset = 0;
        if (!locks->IsFileBeingChanged(file->GetFileID(), VCM::CIdentity(), nullptr, &changeset,
                                       nullptr))
            continue;
        // The first changeset found decides. If the selected files are in changesets 7, 9 and 7,
        // changeID becomes 7, the first and third file are chosen and the second is left out.
        if (changeID == 0)
            changeID = changeset;
        if (changeset == changeID)
            fileIDs.Add(file->GetFileID());
    }
    if (changeID == 0 || fileIDs.GetCount() == 0)
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = m_tWorkspace.GetObject()->GetLocalChanges();
    // The lock proxy gave only a number, while the node is kept under the change's string ID. The
    // local changes are walked to find the record that has both.
    for (bool more = changes.IsOk() && changes->GetFirst(); more; more = changes->GetNext())
    {
        VRO::TChange* change = changes->GetChange();
        if (!change || change->m_nChangeID != changeID)
            continue;
        // Another family's kind: made through its maker, found as a generic handle.
        const bool made = GetCurrentChangesetNode(*change).IsOk();
        // The node has to be made before it can be found: GetCurrentChangesetNode creates it or
        // reports that it cannot, and only then is the kept handle looked up.
        CNodePtr kept = made ? FindKept(NODE_CURRENT_CHANGESET, change->m_strChangeID) : CNodePtr();
        auto* node = dynamic_cast<IMappingChangeset*>(kept.GetNode());
        if (!node)
            return false;
        node->SubmitChosen(perspective, fileIDs, true);
        return true;
    }
    return false;
}

// Sends a command on a selection to the method that carries it out. True means that the command is
// one of those known here, not that it succeeded: the results of the file methods are dropped,
// since they show their own messages. For an unknown id false lets the caller try elsewhere.
bool CWorkspaceNodeFactory::OnMappingItemMultiCmd(unsigned int id,
                                                  const VCM::CArray<CNodePtr>& nodes,
                                                  CPerspectivePtr perspective)
{
    (void)perspective;
    switch (id)
    {
    case CMDID_SYNC_LATEST:
        FileSyncLatest(nodes, true);
        return true;
    case CMDID_SYNCHRONISE:
        FileSyncDetailed(nodes, true, VCM::CString());
        return true;
    case CMDID_ADD:
        FileAdd(nodes, true);
        return true;
    case CMDID_SUBMIT:
        FileSubmit(perspective, nodes);
        return true;
    case CMDID_PROPERTIES:
        OnEditProperties(nodes);
        return true;
    case CMDID_DELETE:
    {
        // Items of a pending changeset handle their own delete one at a time. The rest go to
        // FileDelete together, so that its question about the disk is asked once for all of them,
        // and not at all when there are no others.
        VCM::CArray<CNodePtr> others;
        for (int i = 0; i < nodes.GetCount(); ++i)
        {
            if (nodes[i].IsOk() && nodes[i].GetType() == NODE_PENDING_CHANGESET_ITEM)
                nodes[i]->OnTreeCmd(CMDID_DELETE, perspective);
            else
                others.Add(nodes[i]);
        }
        if (others.GetCount() > 0)
            FileDelete(others, true);
        return true;
    }
    case CMDID_CHECKOUT:
        // Changeset items are swapped for their mapping nodes here, so the refresh of the parents
        // afterwards works on the mapping nodes too.
        FileEdit(Converted(nodes), true);
        return true;
    case CMDID_CHECKIN:
        FileCheckin(Converted(nodes), true);
        return true;
    case CMDID_COPY:
    case CMDID_CUT:
    {
        // The nodes that may be copied (or cut) go on the node clipboard; none empties it.
        VCM::CArray<CNodePtr> clip;
        for (int i = 0; i < nodes.GetCount(); ++i)
            if (nodes[i].IsOk() && (id == CMDID_COPY ? nodes[i]->CanCopy() : nodes[i]->CanCut()))
                clip.Add(nodes[i]);
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->SetCopyNodes(clip, id == CMDID_CUT);
        return true;
    }
    case CMDID_UNDO_REVISION:
        // Passed on without conversion: GetFilePaths follows the links of changeset items itself.
        FileUndo(nodes, true);
        return true;
    case CMDID_REVERT:
        FileRevert(nodes, true, false);
        return true;
    case CMDID_LOCK:
        FileLock(Converted(nodes));
        return true;
    case CMDID_UNLOCK:
        FileUnlock(Converted(nodes));
        return true;
    case CMDID_REINSTATE:
        FileReinstate(nodes, true);
        return true;
    case CMDID_MOVE:
        FileMove(nodes, true, CNodePtr());
        return true;
    default:
        return false;
    }
}

// ---- gathering ----

void CWorkspaceNodeFactory::GetFilePaths(const VCM::CArray<CNodePtr>& nodes, int state,
                                         VCM::CArray<VCM::CFilePath>& paths, bool& expanded)
{
    // Both outputs are filled from scratch, so a caller's earlier paths are dropped.
    paths.RemoveAll();
    expanded = false;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        if (!nodes[i].IsOk())
            continue;
        // Changeset items are gathered through the node they link to, and items without one are
        // skipped.
        CNodePtr node = Linked(nodes[i]);
        if (!node.IsOk())
            continue;
        const TNodeType type = node.GetType();
        // The wanted state filters only what folders yield. A file selected directly is added
        // whatever its state, and it is left to the change proxy to refuse it, for example because
        // it is already checked out.
        if (type == NODE_MAPPING_FILE)
            paths.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FOLDER)
        {
            if (auto* folder = dynamic_cast<CMappingFolderItemNode*>(node.GetNode()))
            {
                folder->GetFiles(static_cast<CMappingFolderItemNode::TGetState>(state), paths);
                // Set even if the folder yielded no file, so the selection dialog still opens and
                // the user sees what the folder came to.
                expanded = true;
            }
        }
    }
}

// ---- add ----

bool CWorkspaceNodeFactory::FileAdd(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    // Nodes of other types are passed over. One folder in the selection is enough to send the
    // whole selection, files included, to the consistency wizard below.
    VCM::CArray<VCM::CFilePath> paths;
    bool folder = false;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const TNodeType type = nodes[i].GetType();
        if (type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FILE ||
            type == NODE_MAPPING_CLIENT_FOLDER)
            paths.Add(*PathOfNode(nodes[i]));
        folder = folder || type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FOLDER;
    }
    if (folder)
    {
        // The wizard is an installed opener and may be absent; then only the refresh takes place.
        if (Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard)
            Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard(
                wxGetApp().GetVisibleFrame(), paths, this, VCM::CString(), 1);
        if (refresh)
            Refresh(true);
        // False because nothing was recorded by this method; what the wizard did is not reported
        // back.
        return false;
    }
    bool ok = false;
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (workspace.IsOk() && paths.GetCount() > 0 && CheckActiveIssues())
    {
        // Starts with nothing committed, so ok stays false when the run is refused, cancelled or
        // ends without a commit.
        FileCmd::TServerResult result;
        VRM::CMultiProgressBarAuto steps(paths.GetCount() > 10 ? GetConnection() : nullptr);
        steps.Begin(VCM::CString().Format(L"Adding %d files", paths.GetCount()).wc_str(), 3);
        ok = FileCmd::RunServerPart(
                 m_tWorkspace, L"Adding Files", L"Failed to add files",
                 [paths](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                         FileCmd::TServerResult& out)
                 {
                     // What the disk holds is looked at first, off the window's thread: a
                     // missing path stops the add before the server is asked anything.
                     const std::vector<signed char> disk =
                         FileCmd::LookAtDisk(*ws.GetObject(), paths);
                     for (int i = 0; i < paths.GetCount(); ++i)
                         if (disk[static_cast<size_t>(i)] < 0)
                         {
                             out.m_aWarnings.push_back(VCM::CString().Format(
                                 L"Failed to add file '%s'. The file does not exist.",
                                 ws->MakeExternalPath(paths[i]).wc_str()));
                             out.m_bFailed = true;
                             return;
                         }
                     // Made only after every path was found on the disk, so a missing file costs
                     // no proxy.
                     VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                     if (!proxy.IsOk())
                     {
                         out.m_bFailed = true;
                         return;
                     }
                     CRecordProgress progress(ws, paths.GetCount());
                     // In path order: each name then goes at the end of its folder's listings,
                     // which a name in the middle would shift for every file added.
                     std::vector<VCM::CString> texts;
                     // Indices are sorted instead of the paths, because paths and disk are
                     // parallel arrays and must keep matching. For paths that read b, a/y and a/x
                     // the order becomes 2, 1, 0.
                     std::vector<int> order;
                     for (int i = 0; i < paths.GetCount(); ++i)
                     {
                         texts.push_back(paths[i].GeneratePath());
                         order.push_back(i);
                     }
                     std::stable_sort(order.begin(), order.end(),
                                      [&texts](int a, int b) { return texts[a] < texts[b]; });
                     // The files are looked at ahead of their records, in the same order.
                     std::vector<VCM::CFilePath> expected;
                     // Folders are left out, since only files are announced here. The sequence has
                     // to match that of the loop below, which walks the same order.
                     for (const int i : order)
                         if (disk[static_cast<size_t>(i)] != 1)
                             expected.push_back(paths[i]);
                     proxy->ExpectAdds(expected);
                     for (int n = 0; n < paths.GetCount() && !run.IsCancelled(); ++n)
                     {
                         const int i = order[n];
                         // The captured array is const inside the lambda, so the proxy is given a
                         // copy of its own.
                         VCM::CFilePath path = paths[i];
                         const unsigned int r =
                             disk[static_cast<size_t>(i)] == 1
                                 ? proxy->AddFolder(path, VCM::CString(), false)
                                 : proxy->AddFile(path, true, nullptr, true, VCM::CString(),
                                                  VCM::CString());
                         // A refusal does not end the loop. The remaining paths are still tried,
                         // so that the user gets all the reasons at once, but m_bFailed then keeps
                         // the whole batch from being committed.
                         if (r != 0)
                         {
                             out.m_aWarnings.push_back(
                                 FileCmd::RefusalText(disk[static_cast<size_t>(i)] == 1
                                                          ? FileCmd::TRefusedCall::ADD_FOLDER
                                                          : FileCmd::TRefusedCall::ADD_FILE,
                                                      r, ws->MakeExternalPath(paths[i])));
                             out.m_bFailed = true;
                         }
                         run.SetProgress(n + 1, paths.GetCount());
                         progress.Step(n);
                     }
                     // Closes what ExpectAdds opened. A cancel ends the loop instead of returning
                     // from the lambda, so this call is reached in that case too.
                     proxy->EndExpectedAdds();
                     if (!out.m_bFailed)
                         CommitUnlessCancelled(*proxy.GetObject(), run, out);
                 },
                 result) &&
             result.m_bCommitted;
    }
    if (refresh)
        Refresh(true);
    return ok;
}

// ---- check-out ----

bool CWorkspaceNodeFactory::FileEdit(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                     VCM::CArray<VCM::CFilePath>* checkedOut)
{
    // Checks out the selected files and those inside selected folders that are not checked out
    // yet. The check-out is all or nothing except for locked files: another refusal stops it and
    // nothing is committed, while a locked file is skipped and the others go ahead.
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_NOT_CHECKED_OUT, paths, expanded);
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk() || !CheckActiveIssues())
        return false;
    // Taken before the user unticks files, so it depends on what was gathered. With 150 files
    // gathered and 5 left ticked, the questions below are not asked.
    const bool fewGathered = paths.GetCount() < 100;
    if (!ChooseFiles(paths, expanded, L"Checkout Files"))
        return false;
    // The questions come first: a file synchronised to an earlier revision is checked out only
    // when the user says so.
    if (fewGathered)
        for (int i = 0; i < paths.GetCount(); ++i)
        {
            VCM::CFilePath path = paths[i];
            unsigned int folderID = 0;
            VRO::TFile file;
            // A file without details, or one already at its head revision, needs no question.
            if (!workspace->GetFileDetails(path, folderID, file) ||
                file.m_nRevision == file.m_nHeadRevision)
                continue;
            // The question is asked for each such file in turn, and anything but Yes ends the
            // whole check-out before a record is made.
            if (wxGetApp().DisplayMessage(
                    VCM::CString().Format(
                        L"File '%s' has been synchronised to a previous revision.\n\n"
                        L"Checking out this file will mean you can't get back the latest "
                        L"changes without losing any new edits.\n\nAre you sure you want to "
                        L"checkout the file?",
                        workspace->MakeExternalPath(path).wc_str()),
                    wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, nullptr, L"Synchronize File",
                    L"MsgSyncFileWarning") != wxID_YES)
                return false;
        }
    unsigned int flags = VRW::CChangeProxy::EDIT_CHECK_DISK;
    // Counts the selected nodes, not the files: one folder that holds 500 files still gets the
    // flag, while 50 files selected one by one do not.
    if (nodes.GetCount() < 50)
        flags |= VRW::CChangeProxy::EDIT_HEAD_REV_DATA;
    FileCmd::TServerResult result;
    bool ran = false;
    {
        // The enclosing block ends the progress bar before the box about locked files can open.
        VRM::CMultiProgressBarAuto steps(paths.GetCount() > 10 ? GetConnection() : nullptr);
        steps.Begin(VCM::CString().Format(L"Editing %d files", paths.GetCount()).wc_str(), 2);
        ran = FileCmd::RunServerPart(
            m_tWorkspace, L"Checking Out Files", L"Failed to checkout files",
            [paths, flags](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                           FileCmd::TServerResult& out)
            {
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                {
                    out.m_bFailed = true;
                    return;
                }
                CRecordProgress progress(ws, paths.GetCount());
                for (int i = 0; i < paths.GetCount() && !out.m_bFailed && !run.IsCancelled(); ++i)
                {
                    VCM::CFilePath path = paths[i];
                    const unsigned int r =
                        proxy->EditFile(path, flags, nullptr, VCM::CString(), false);
                    // A result of 0 is a check-out and 6 marks a locked file. The latter sets only
                    // m_bLocked, so the loop goes on; any other value is reported and ends the
                    // loop through m_bFailed.
                    if (r == 0)
                        out.m_aDone.Add(paths[i]);
                    else if (r == 6)
                        out.m_bLocked = true;
                    else
                    {
                        out.m_aWarnings.push_back(FileCmd::RefusalText(
                            FileCmd::TRefusedCall::EDIT, r, ws->MakeExternalPath(path)));
                        out.m_bFailed = true;
                    }
                    run.SetProgress(i + 1, paths.GetCount());
                    progress.Step(i);
                }
                if (!out.m_bFailed)
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result);
    }
    if (!ran)
        return false;
    // Locked files do not make this false. With three files of which one is locked, the other two
    // are committed, the box is shown and the method returns true.
    const bool ok = !result.m_bFailed && result.m_bCommitted;
    if (result.m_bLocked)
    {
        CMessageBox box(wxGetApp().GetVisibleFrame(), L"Locked Files",
                        VCM::CString().Format(
                            L"One or more of the files you are trying to check out are locked by "
                            L"another developer. If you wait for the developer to submit the "
                            L"changes then you will be able to check the files out.%s%s"
                            L"Alternatively a user with the 'File Lock Administrator' policy "
                            L"enabled can delete the lock in the Administration view by going to "
                            L"the stream and deleting the local changeset, or right-clicking on "
                            L"the file and deleting the lock.",
                            L"\n", L"\n"),
                        wxOK | wxICON_INFORMATION, L"MsgLockHelp", VCM::CString(), VCM::CString());
        box.ShowModal();
    }
    // Filled only once the check-out is committed, since before that m_aDone lists files whose
    // records may have been dropped. The paths are appended, so what the caller already had in the
    // array stays.
    if (ok && checkedOut)
        for (int i = 0; i < result.m_aDone.GetCount(); ++i)
            checkedOut->Add(result.m_aDone[i]);
    if (ok && refresh)
        RefreshParentNodes(nodes);
    return ok;
}

// ---- check-in ----

bool CWorkspaceNodeFactory::FileCheckin(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    // Checks in the checked-out files of the selection. Unlike add and check-out, a refused file
    // does not hold back the others: with three files and one refusal, two are committed and a
    // warning names the third.
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_CHECKED_OUT, paths, expanded);
    if (!ChooseFiles(paths, expanded, L"Checkin Files"))
        return false;
    FileCmd::TServerResult result;
    if (!FileCmd::RunServerPart(
            m_tWorkspace, L"Checking In Files", L"Failed to checkin files",
            [paths](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run, FileCmd::TServerResult& out)
            {
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                // m_bRecorded stays false, which the caller below treats as nothing done.
                if (!proxy.IsOk())
                    return;
                for (int i = 0; i < paths.GetCount() && !run.IsCancelled(); ++i)
                {
                    VCM::CFilePath path = paths[i];
                    const unsigned int r = proxy->CheckinFile(path, VRW::CCheckinParams());
                    if (r == 0)
                        out.m_bRecorded = true;
                    else
                        out.m_aWarnings.push_back(FileCmd::RefusalText(
                            FileCmd::TRefusedCall::CHECKIN, r, ws->MakeExternalPath(path)));
                    run.SetProgress(i + 1, paths.GetCount());
                }
                // With no record made there is nothing to commit, and the method returns false
                // without a refresh.
                if (out.m_bRecorded)
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result) ||
        !result.m_bRecorded)
        return false;
    // Reached as soon as a file was recorded and the run ended normally. A commit that failed
    // still refreshes the parents, and the method then returns false.
    if (refresh)
        RefreshParentNodes(nodes);
    return result.m_bCommitted;
}

// ---- undo of a check-out ----

bool CWorkspaceNodeFactory::FileUndo(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    // Takes back the check-outs of the selected files and of the checked-out files in selected
    // folders, after a question if edits would be lost. If one undo is refused, nothing is
    // committed.
    VCM::CArray<VCM::CFilePath> paths;
    bool expanded = false;
    GetFilePaths(nodes, CMappingFolderItemNode::GET_CHECKED_OUT, paths, expanded);
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk())
        return false;
    {
        // The question reads the disk and the records only: a proxy of its own that asks the
        // server nothing, gone before the work's.
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, false);
        if (!proxy.IsOk())
            return false;
        // Anything but a plain "unchanged" (a missing file, a failed read) counts as changed:
        // the user is asked before edits are thrown away.
        bool changed = false;
        // The loop stops at the first changed file, as one is enough to ask. A file counts as
        // changed only when neither of the two comparisons reports it unchanged.
        for (int i = 0; i < paths.GetCount() && !changed; ++i)
            changed = proxy->IsFileChanged(paths[i], 1, nullptr) != VRW::tnxFileUnchanged &&
                      proxy->IsFileChanged(paths[i], 2, nullptr) != VRW::tnxFileUnchanged;
        proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        if (changed &&
            wxGetApp().DisplayMessage(
                nodes.GetCount() < 2
                    ? L"The file contents have changed.  Proceed with Undo Checkout?"
                    : L"One or more files contents have changed.  Proceed with Undo Checkout?",
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Undo Checkout",
                L"MsgUndoCheckoutWarning") != wxID_YES)
            return false;
    }
    FileCmd::TServerResult result;
    // A copy of the reference for the pauser on the background thread; the lambda must not reach
    // into the factory for it.
    const VCM::TObjectRef<VRW::CWorkspace> ref = m_tWorkspace;
    if (!FileCmd::RunServerPart(
            m_tWorkspace, L"Undoing Checkouts", L"Failed to undo the checkouts",
            [paths, ref](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                         FileCmd::TServerResult& out)
            {
                // Constructed before the proxy and therefore destroyed after it, so the pause
                // covers every undo and the commit. The order of these two declarations matters.
                VRW::CUpdateQueueWSPauser pause(ref);
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                {
                    out.m_bFailed = true;
                    return;
                }
                for (int i = 0; i < paths.GetCount() && !run.IsCancelled(); ++i)
                {
                    VCM::CFilePath path = paths[i];
                    if (proxy->UndoFileCheckout(path, true) != 0)
                    {
                        out.m_aWarnings.push_back(VCM::CString().Format(
                            L"Failed to undo checkout for '%s'", path.GeneratePath().wc_str()));
                        // The loop carries on so that each refused file gets its warning, but the
                        // flag rules out the commit after it.
                        out.m_bFailed = true;
                    }
                    run.SetProgress(i + 1, paths.GetCount());
                }
                if (!out.m_bFailed)
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result) ||
        result.m_bFailed || !result.m_bCommitted)
        return false;
    if (refresh)
        RefreshParentNodes(nodes);
    return true;
}

// ---- delete ----

bool CWorkspaceNodeFactory::FileDelete(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    // Deletes the selection in two stages: controlled files and folders are recorded and committed
    // first, then unversioned items and folder remains are removed from the disk. The user's
    // answer decides only about the disk; the deletions are recorded with Yes and with No.
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk() || !CheckActiveIssues())
        return false;
    // Files and folders go through the change proxy, each by its own call, while unversioned
    // entries exist only on the disk. Nodes of other types fall in none of the lists and are
    // ignored.
    VCM::CArray<VCM::CFilePath> files, folders, unversioned;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        CNodePtr node = Linked(nodes[i]);
        if (!node.IsOk())
            continue;
        const TNodeType type = node.GetType();
        if (type == NODE_MAPPING_FILE)
            files.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_FOLDER)
            folders.Add(*PathOfNode(node));
        else if (type == NODE_MAPPING_CLIENT_FILE || type == NODE_MAPPING_CLIENT_FOLDER)
            unversioned.Add(*PathOfNode(node));
    }
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Delete Files",
                    L"Do you want to delete these files from your local disk?",
                    wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, VCM::CString(),
                    L"The files will be permanently deleted", VCM::CString());
    const int answer = box.ShowModal();
    // Cancel, or closing the box in another way, ends the command before anything is recorded.
    if (answer != wxID_YES && answer != wxID_NO)
        return false;
    const bool fromDisk = answer == wxID_YES;
    FileCmd::TServerResult result;
    const VCM::TObjectRef<VRW::CWorkspace> ref = m_tWorkspace;
    // A selection of unversioned items alone skips the server part, and result keeps its initial
    // state with nothing recorded.
    if (files.GetCount() + folders.GetCount() > 0 &&
        !FileCmd::RunServerPart(
            m_tWorkspace, L"Deleting Files", L"Failed to delete files",
            [files, folders, fromDisk, ref](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                                            FileCmd::TServerResult& out)
            {
                VRW::CUpdateQueueWSPauser pause(ref);
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                {
                    out.m_bFailed = true;
                    return;
                }
                // Files and folders share one progress count. With 3 files and 2 folders the first
                // folder reports 3 + 0 + 1 = 4 of 5.
                const int total = files.GetCount() + folders.GetCount();
                for (int i = 0; i < files.GetCount() && !run.IsCancelled(); ++i)
                {
                    VCM::CFilePath path = files[i];
                    // A refused item gets a warning and does not stop the rest; the commit below
                    // goes ahead if at least one item was recorded.
                    if (proxy->DeleteFile(path, nullptr, VCM::CString(), fromDisk) == 0)
                        out.m_bRecorded = true;
                    else
                        out.m_aWarnings.push_back(VCM::CString().Format(
                            L"Failed to delete file '%s'", ws->MakeExternalPath(path).wc_str()));
                    run.SetProgress(i + 1, total);
                }
                for (int i = 0; i < folders.GetCount() && !run.IsCancelled(); ++i)
                {
                    VCM::CFilePath path = folders[i];
                    if (proxy->DeleteFolder(path, VCM::CString(), fromDisk) == 0)
                    {
                        out.m_bRecorded = true;
                        // Only folders are noted here. After the commit their paths are looked at
                        // again for content that was not under control.
                        out.m_aDone.Add(folders[i]);
                    }
                    else
                        out.m_aWarnings.push_back(VCM::CString().Format(
                            L"Failed to delete folder '%s'", ws->MakeExternalPath(path).wc_str()));
                    run.SetProgress(files.GetCount() + i + 1, total);
                }
                if (out.m_bRecorded)
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result))
        return false;
    // Means recorded at this point; further down it also becomes true when an unversioned item
    // leaves the disk.
    bool deleted = result.m_bRecorded;
    bool ok = false;
    if (deleted || unversioned.GetCount() > 0)
    {
        // Unversioned items go only once the recorded deletions are committed, so that a
        // failed commit leaves the disk as it was.
        ok = !deleted || result.m_bCommitted;
        // With the answer No, unversioned items stay where they are, as the disk is the only place
        // they could be deleted from.
        if (ok && fromDisk)
        {
            for (int i = 0; i < unversioned.GetCount(); ++i)
                if (RemoveUnversioned(workspace->MakeExternalPath(unversioned[i])))
                    deleted = true;
            // Recording a folder's deletion can leave its directory behind when it holds files
            // that are not under control. Those could not be brought back from the repository, so
            // each such folder gets a question of its own, with No as the default.
            for (int i = 0; i < result.m_aDone.GetCount(); ++i)
            {
                const VCM::CString left = workspace->MakeExternalPath(result.m_aDone[i]);
                if (!wxDirExists(left))
                    continue;
                if (wxGetApp().DisplayMessage(
                        VCM::CString().Format(L"Non-controlled files have been found in folder "
                                              L"%s.\nDo you want to permanently remove them?",
                                              left.wc_str()),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                        L"Delete Non-Controlled Files", L"MsgNonControlledFilesDelete") == wxID_YES)
                    VCM::DeleteFolder(left.wc_str(), true, true);
            }
        }
        // Also done after a failed commit.
        if (refresh)
            RefreshParentNodes(nodes);
    }
    // True needs both a good commit, where one was due, and something really deleted. Unversioned
    // items kept by the answer No therefore give false.
    return ok && deleted;
}

// ---- locks ----

namespace
{
using TLockCall = void (*)(VRW::CChangeProxy& proxy, unsigned int id, const VCM::CString& name);

// The common part of locking and unlocking: collects the files, runs the given call on each
// through one proxy, and commits once. The call is a plain function pointer, so it can carry no
// state; what it needs comes in as arguments.
void ChangeLocks(CWorkspaceNodeFactory& factory, const VCM::TObjectRef<VRW::CWorkspace>& ref,
                 const VCM::CArray<CNodePtr>& nodes, const wchar_t* title, TLockCall call)
{
    // Tests only that the workspace can be attached. The attachment is dropped at once, and the
    // work makes its own.
    if (!Attached(ref).IsOk())
        return;
    std::vector<std::pair<unsigned int, VCM::CString>> files;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        // Nodes that are not mapping files give an empty handle and are skipped. IDs and names are
        // copied here, on the window's thread, so that the background work does not touch the
        // nodes.
        CMappingFileNodePtr file(nodes[i]);
        if (file.IsOk())
            files.emplace_back(file->GetFileID(), file->GetFile().m_strName);
    }
    FileCmd::TServerResult result;
    // Shared with the lambda by value, so the flag lives on for the thread even if this function
    // returns first after a cancel.
    auto failedFlag = std::make_shared<bool>(false);
    const bool ran = FileCmd::RunServerPart(
        ref, title, L"Failed to change the locks",
        [files, call, failedFlag](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                                  FileCmd::TServerResult& out)
        {
            // A database error is caught here and becomes a flag, so the run ends normally and the
            // user sees the fixed text below. Other exceptions are not handled at this point.
            try
            {
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                    return;
                int done = 0;
                for (const auto& [id, name] : files)
                {
                    // Leaves before the commit, so locks changed so far in this run are not
                    // committed.
                    if (run.IsCancelled())
                        return;
                    call(*proxy.GetObject(), id, name);
                    run.SetProgress(++done, static_cast<int>(files.size()));
                }
                CommitUnlessCancelled(*proxy.GetObject(), run, out);
            }
            catch (const TDB::EDatabaseError&)
            {
                *failedFlag = true;
            }
        },
        result);
    // Refused, cancelled or failed: RunServerPart has shown what there was to show.
    if (!ran)
        return;
    if (*failedFlag)
        if (VRM::IConnectionProxyBase* connection = factory.GetConnection())
            connection->DisplayErrorMsg(L"Exception handled while updating local lock records");
    // Reached after a database error as well, so the nodes are refreshed whether or not the locks
    // were committed.
    factory.RefreshParentNodes(nodes);
}
} // namespace

// Expects changeset items to be converted to mapping file nodes already, as the router does;
// ChangeLocks would skip them otherwise.
void CWorkspaceNodeFactory::FileLock(const VCM::CArray<CNodePtr>& nodes)
{
    ChangeLocks(*this, m_tWorkspace, nodes, L"Locking Files",
                [](VRW::CChangeProxy& proxy, unsigned int id, const VCM::CString& name)
                { proxy.AddFileLock(id, name, true); });
}

void CWorkspaceNodeFactory::FileUnlock(const VCM::CArray<CNodePtr>& nodes)
{
    ChangeLocks(*this, m_tWorkspace, nodes, L"Unlocking Files",
                [](VRW::CChangeProxy& proxy, unsigned int id, const VCM::CString& name)
                { proxy.RemoveFileLock(id, name); });
}

// ---- reinstate ----

bool CWorkspaceNodeFactory::FileReinstate(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    VRW::CWorkspacePtr workspace = Attached(m_tWorkspace);
    if (!workspace.IsOk() || !CheckActiveIssues())
        return false;
    // The ID is kept next to the path, because the proxy's reinstate calls take both.
    std::vector<std::pair<unsigned int, VCM::CFilePath>> files, folders;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        CMappingDelFileNodePtr file(nodes[i]);
        CMappingDelFolderNodePtr folder(nodes[i]);
        // Each node is tried as a deleted file and as a deleted folder; one that is neither is
        // left out.
        if (file.IsOk())
            files.emplace_back(file->GetFileID(), file->GetFilePath());
        else if (folder.IsOk())
            folders.emplace_back(folder->GetFolderID(), folder->GetFilePath());
    }
    // Stays false for a selection of files alone, where the question is not asked. With No the
    // folders are reinstated without their contents, while Cancel ends the command for the
    // selected files too.
    bool contents = false;
    if (!folders.empty())
    {
        const int answer =
            wxGetApp().DisplayMessage(L"Do you want the reinstate the selected folder(s) contents?",
                                      wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                      L"Reinstate Folder", L"MsgReinstateFolderContents");
        if (answer != wxID_YES && answer != wxID_NO)
            return false;
        contents = answer == wxID_YES;
    }
    FileCmd::TServerResult result;
    const VCM::TObjectRef<VRW::CWorkspace> ref = m_tWorkspace;
    if (!FileCmd::RunServerPart(
            m_tWorkspace, L"Reinstating Files", L"Failed to reinstate files",
            [files, folders, contents, ref](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                                            FileCmd::TServerResult& out)
            {
                // Declared ahead of the proxy so that the pause outlasts it and covers the commit.
                VRW::CUpdateQueueWSPauser pause(ref);
                VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                if (!proxy.IsOk())
                    return;
                for (const auto& [id, item] : files)
                {
                    // Returning here skips the commit, so items reinstated before the cancel are
                    // not committed.
                    if (run.IsCancelled())
                        return;
                    VCM::CFilePath path = item;
                    // A refusal only adds a warning. If two of three files are reinstated, those
                    // two are committed.
                    if (proxy->ReinstateFile(id, path, nullptr, VCM::CString(), false) == 0)
                        out.m_bRecorded = true;
                    else
                        out.m_aWarnings.push_back(VCM::CString().Format(
                            L"Failed to reinstate file '%s'", ws->MakeExternalPath(item).wc_str()));
                }
                for (const auto& [id, item] : folders)
                {
                    if (run.IsCancelled())
                        return;
                    VCM::CFilePath path = item;
                    if (proxy->ReinstateFolder(id, path, contents, VCM::CString()) == 0)
                        out.m_bRecorded = true;
                    else
                        out.m_aWarnings.push_back(
                            VCM::CString().Format(L"Failed to reinstate folder '%s'",
                                                  ws->MakeExternalPath(item).wc_str()));
                }
                // The files and folders of one command share this commit. When every item was
                // refused it is skipped, and the method returns false without a refresh.
                if (out.m_bRecorded)
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
            },
            result) ||
        !result.m_bRecorded)
        return false;
    if (refresh)
        RefreshParentNodes(nodes);
    // Having recorded something is not enough: a failed commit gives false here, after the
    // refresh.
    return result.m_bCommitted;
}

} // namespace TARNIX::VWX
