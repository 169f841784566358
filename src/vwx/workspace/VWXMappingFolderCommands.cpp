// The folder node's command handler and the workspace-level commands carried out here:
// outstanding changes, custom actions, database statistics, properties, delete, move and
// exclude. Fix, update, switch and submit are in VWXWorkspaceUpdate.cpp.

#include "vwx/services/VWXCommandIds.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBDatabase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWorkerServerWait.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceRemoval.h"
#include "vwxworkspace/VWXWorkspaceStatusRequest.h"
#include "vwxworkspace/VWXWorkspaceTask.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
void Warning(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

} // namespace

// Returns true for every ID with a case here, even when the command did nothing because there is
// no factory, the folder is not the top level or an opener is unset. Only the default branch
// leaves the decision to the base class.
bool CMappingFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // May be null, so each case that hands work to the factory tests it first and otherwise does
    // nothing.
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // The factory's file commands take a list of nodes, so this folder is passed as a list of one.
    VCM::CArray<CNodePtr> self;
    self.Add(CNodePtr(this));
    auto wxParent = [] { return wxGetApp().GetVisibleFrame(); };
    // The whole range 20001 to 20099 is swallowed before the switch, so none of these IDs reaches
    // the base class. 20154 lies above the range and is not caught here.
    if (id >= 20001 && id <= 20099)
        return true; // an action is run through the dialog of 20154
    switch (id)
    {
    case CMDID_SYNC_LATEST:
        if (factory)
            factory->FileSyncLatest(self, true);
        return true;
    case CMDID_SYNCHRONISE:
        if (factory)
            factory->FileSyncDetailed(self, true, VCM::CString());
        return true;
    case CMDID_UPDATE:
        DoAsyncUpdate(psp, true, false, 0, false);
        return true;
    case CMDID_ADD:
        if (factory)
            factory->FileAdd(self, true);
        return true;
    case CMDID_SUBMIT:
        DoSubmit(psp);
        return true;
    case CMDID_CHECK_CONSISTENCY:
        DoConsistencyCheck();
        return true;
    case CMDID_FIX_WORKSPACE:
        // On a subfolder the command still counts as handled, but nothing is started.
        if (m_bTopLevel)
            DoFix(psp);
        return true;
    case CMDID_COMPARE:
        ViewOutstandingChanges(psp);
        return true;
    case CMDID_CUSTOM_ACTIONS:
        RunCustomActions();
        return true;
    case CMDID_SWITCH_WORKSPACE:
        DoRebase(psp);
        return true;
    case CMDID_SAVE_DB_STATS:
        SaveStatistics();
        return true;
    case CMDID_CLEAR_DB_STATS:
        // Each link of the chain may be null: the workspace object, its database wrapper and the
        // database inside that. Nothing is cleared unless all three are there.
        if (VRW::CWorkspace* workspace = GetWorkspaceObject())
            if (VRW::CWSDatabase* db = workspace->GetDB())
                if (db->GetDB())
                    db->GetDB()->ClearStatistics();
        return true;
    case CMDID_PROPERTIES:
        if (m_bTopLevel)
            RunProperties();
        return true;
    case CMDID_RENAME:
        OnRename();
        return true;
    case CMDID_DELETE:
    {
        int index = 0;
        // Three cases: the top folder deletes the whole workspace, a mapped folder below it is
        // left alone, and an ordinary folder goes through the factory's file delete. The index is
        // needed only for the call; its value is not read afterwards.
        if (m_bTopLevel)
            DeleteWorkspace();
        else if (!IsMappedFolder(index) && factory)
            factory->FileDelete(self, true);
        return true;
    }
    case CMDID_CHECKOUT:
        if (factory)
            factory->FileEdit(self, true);
        return true;
    case CMDID_CHECKIN:
        if (factory)
            factory->FileCheckin(self, true);
        return true;
    case CMDID_UNDO_REVISION:
        if (factory)
            factory->FileUndo(self, true);
        return true;
    case CMDID_REVERT:
        if (factory)
            factory->FileRevert(self, true, false);
        return true;
    case CMDID_LOCK:
    case CMDID_UNLOCK:
        // The rule that enables the menu item is asked again here, so a lock or unlock that it
        // rules out does nothing even when the command arrives.
        if (OnTreeUpdateUI(id))
            LockStream(id == CMDID_LOCK);
        return true;
    case CMDID_MERGE_CHANGES:
    case CMDID_MERGE_ISSUES:
    case CMDID_GET_SHELVED:
    {
        // The three commands differ only in the opener they use. An opener that nobody has
        // registered tests as false, and the command then ends quietly.
        const CWorkspaceOpeners::TFactoryWindow& opener =
            id == CMDID_MERGE_CHANGES  ? Services().Get<CWorkspaceOpeners>().m_fMergeWizard
            : id == CMDID_MERGE_ISSUES ? Services().Get<CWorkspaceOpeners>().m_fMergeIssuesWizard
                                       : Services().Get<CWorkspaceOpeners>().m_fUnshelve;
        if (opener && factory)
            opener(wxParent(), factory);
        return true;
    }
    case CMDID_EXCLUDE:
        if (OnTreeUpdateUI(id))
            Exclude(psp);
        return true;
    case CMDID_MOVE:
        // Only the top folder moves the workspace itself. A folder below it is an ordinary file
        // move, and the empty node pointer means that no target is given from here.
        if (m_bTopLevel)
            MoveWorkspace(psp);
        else if (factory)
            factory->FileMove(self, true, CNodePtr());
        return true;
    case CMDID_WORK_ON_TASK:
        DoAddTask();
        return true;
    case CMDID_REFRESH_STATUS:
        // The dirty mark is cleared only after the status refresh has succeeded and the folder was
        // refreshed; after a failure the node keeps its mark.
        if (RefreshServerStatus(true))
        {
            Refresh(-1, true, true);
            SetDirty(false);
        }
        return true;
    default:
        return CMappingFolderItemNode::OnTreeCmd(id, psp);
    }
}

// ---- outstanding changes ----

void CMappingFolderNode::ViewOutstandingChanges(CPerspectivePtr psp)
{
    // Compares this folder as it was at the last change integrated into the workspace with the
    // same folder in the stream, with no change given. It works in three steps: read the stream
    // and change from the workspace, build two path specifications, then open the compare node for
    // them.
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return;
    unsigned int streamID = 0;
    VCM::CString changeID;
    try
    {
        // The workspace is read only while this pointer reports it as attached. The stream ID and
        // the change ID are copied out, so nothing after the block needs the attachment.
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        streamID = workspace->GetStreamID();
        VCM::TObjectInvokeRef<VRW::CChangeEnum> integrated = workspace->GetIntegChanges();
        // GetLast moves the enumerator to its last entry, and GetChange then reads that entry.
        // With no integrated changes the ID stays empty and the method ends further down without a
        // message.
        if (integrated.IsOk() && integrated->GetLast())
            if (VRO::TChange* change = integrated->GetChange())
                changeID = change->m_strChangeID;
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
        return;
    }
    VRO::CReposViewProxy* repos = factory->GetRepos();
    // Without a change ID or a stream there is no left side to compare with, so no window is
    // opened.
    if (changeID.IsEmpty() || streamID == 0 || !repos)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
    CReposNodeFactory* reposFactory = factory->GetReposFactory();
    if (!streams || !reposFactory || !psp.GetPerspective())
        return;
    const VCM::CString streamPath = streams->GetPathFromID(streamID, false);
    // The leading slashes are removed because the path is joined to the stream path with a
    // separator of its own. For example, /src/lib becomes src/lib, while a path of slashes alone
    // becomes empty and takes the whole-stream branch below.
    VCM::CString folderPath = GetFilePath().GeneratePath(L'/', false);
    while (folderPath.Left(1) == L"/")
        folderPath = folderPath.Mid(1);
    VCM::CString left, right;
    if (!folderPath.IsEmpty())
    {
        // With stream main, folder src/lib and change 42, the left side becomes main`src/lib^42
        // and the right side main`src/lib. For the empty folder path they are main^42 and main.
        left.Format(L"%s%c%s%c%s", streamPath.wc_str(), L'`', folderPath.wc_str(), L'^',
                    changeID.wc_str());
        right.Format(L"%s%c%s", streamPath.wc_str(), L'`', folderPath.wc_str());
    }
    else
    {
        left.Format(L"%s%c%s", streamPath.wc_str(), L'^', changeID.wc_str());
        right = streamPath;
    }
    // The compare node is another family's kind: opened through the table that keeps it.
    const bool made = reposFactory->GetStreamCompareNode(left, right).IsOk();
    // The result of the creating call serves only as a success test; the node that is opened comes
    // from the table. If creation failed, the pointer stays empty and no window opens.
    CNodePtr node(made ? reposFactory->FindTableNode(NODE_STREAM_COMPARE) : nullptr);
    if (node.IsOk())
        psp->OpenWindow(node, 0, 0);
}

// ---- custom actions ----

void CMappingFolderNode::RunCustomActions()
{
    // Asks for the actions first, since the tests below read the state this call leaves. If the
    // list is not loaded or is empty, no dialog is shown.
    GetCustomActions();
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory || !factory->GetConnection() || !factory->GetRepos() || !m_bCustomActionsLoaded ||
        GetLoadedCustomActions().GetCount() == 0 ||
        !Services().Get<CWorkspaceOpeners>().m_fCustomActions)
        return;
    // The dialog gets this local list, not the one kept by the node, so its input does not depend
    // on what happens to the node's list while it is open.
    const VCM::CArray<VRO::TCustomAction> actions = GetLoadedCustomActions();
    Services().Get<CWorkspaceOpeners>().m_fCustomActions(
        wxGetApp().GetVisibleFrame(), factory->GetConnection(), actions,
        factory->GetRepos()->GetID(), factory->GetStreamID(), 0);
}

// ---- database statistics ----

void CMappingFolderNode::SaveStatistics()
{
    // The database is looked up before the file dialog, so the user is not asked for a file when
    // there are no statistics to write. Cancelling the dialog writes nothing.
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VRW::CWSDatabase* db = workspace ? workspace->GetDB() : nullptr;
    if (!db || !db->GetDB())
        return;
    wxFileDialog dialog(wxGetApp().GetVisibleFrame(), L"Select the file to save DB statistics into",
                        wxString(), wxString(), L"*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        db->GetDB()->WriteStatistics(dialog.GetPath().wc_str());
}

// ---- properties ----

void CMappingFolderNode::RunProperties()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory || !Services().Get<CWorkspaceOpeners>().m_fPropSheet)
        return;
    unsigned int stream = 0;
    // Only OK changes the node: its text is rebuilt, since the properties may have altered what it
    // shows, and it is marked dirty. The stream value is required by the call and not used
    // afterwards.
    if (Services().Get<CWorkspaceOpeners>().m_fPropSheet(
            wxGetApp().GetVisibleFrame(), factory->GetReposFactory(), factory->GetWorkspace(),
            false, stream) == wxID_OK)
    {
        UpdateTreeText();
        SetDirty(true);
    }
}

// ---- delete ----

void CMappingFolderNode::DeleteWorkspace()
{
    // The order matters throughout: ask the user, delete the definition, confirm that it is gone,
    // detach the factory, and only then remove files. Each early return before the last step
    // leaves the files on disk as they were.
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || !workspace)
        return;
    // Tested before the user is asked anything, so a busy workspace is refused at once.
    if (CWorkspaceNodeFactory::IsLongTaskRunning(workspace))
    {
        Warning(L"Another task is still running on this workspace.");
        return;
    }
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    // The enumerator is fetched only when the online view could be had; otherwise the list is null
    // and nothing is deleted.
    VRW::CWorkspaceEnum* list = view.IsOk() ? repos->GetWorkspaceEnum() : nullptr;
    if (!list)
        return;
    // Read while the workspace definition still exists. The paths are needed later for the
    // question, for the progress text and for the list of folders to remove.
    const VCM::CArray<VCM::CFilePath> dests = workspace->GetMappedPathsDests();
    bool confirmed = false;
    bool deleteParents = false;
    std::vector<VCM::CFilePath> folders;
    if (!workspace->IsMultiUser())
    {
        // With no question dialog registered there is no consent, so the deletion does not go
        // ahead.
        if (!Services().Get<CWorkspaceOpeners>().m_fDeleteQuestion)
            return;
        // One mapped folder is named in the question. With none or several, the general wording is
        // used, which also keeps dests[0] from being read on an empty list.
        const VCM::CString question =
            dests.GetCount() == 1 ? VCM::CString().Format(L"Delete all files from the folder '%s'?",
                                                          dests[0].GeneratePath().wc_str())
                                  : VCM::CString(L"Delete all files in the workspace folders?");
        bool deleteFiles = false;
        confirmed = Services().Get<CWorkspaceOpeners>().m_fDeleteQuestion(
            wxGetApp().GetVisibleFrame(), workspace->GetDisplayName(), question, deleteFiles,
            deleteParents);
        // The folder list is filled only if the user also chose to delete the files. If it stays
        // empty, the method later skips the disk step, and deleteParents then has no effect.
        if (confirmed && deleteFiles)
            for (int i = 0; i < dests.GetCount(); ++i)
                folders.push_back(dests[i]);
    }
    else
    {
        // In a multi-user workspace the folder list is never filled, so OK removes the definition
        // but leaves the files to the other users.
        CMessageBox box(wxGetApp().GetVisibleFrame(), L"Tarnix",
                        L"The workspace files will not be deleted because this is a multi-user "
                        L"workspace. Other users will still be able to use this workspace.",
                        wxOK | wxCANCEL | wxICON_EXCLAMATION, VCM::CString(),
                        L"Ensure you have reverted any outstanding changes", VCM::CString());
        confirmed = box.ShowModal() == wxID_OK;
    }
    if (!confirmed)
        return;
    // The status question would write to the database that goes now.
    EndStatusRequest(workspace);

    // Taken before the definition goes: no folder of another workspace is ever removed.
    const unsigned int id = workspace->GetID();
    const std::vector<VCM::CFilePath> others = OtherWorkspaceRoots(id);
    // The deletion tells the server first (the workspace's check-outs, locks and reviews go):
    // it runs under the one wait, so the windows paint and the user can cancel.
    const VCM::CString deleting =
        dests.GetCount() == 1
            ? VCM::CString().Format(L"Deleting Workspace '%s'", dests[0].GeneratePath().wc_str())
            : VCM::CString(L"Deleting workspace.");
    RunCancellableLookup(repos->GetConnection(), deleting.wc_str(),
                         [&] { list->DeleteWorkspace(id); });
    // Success is judged by the list and not by the call above, which may have failed or been
    // cancelled. The list is walked for the ID taken earlier, and finding it means that the
    // definition is still there.
    VCM::TObjectRef<VRW::CWorkspace> gone;
    unsigned int pos = 0;
    for (bool more = list->GetFirst(gone, pos); more; more = list->GetNext(gone, pos))
        if (gone.IsOk() && gone.GetObject()->GetID() == id)
        {
            // The definition stayed: nothing on disk is touched.
            Warning(L"Failed to delete the workspace. Please consult the event log for further "
                    L"information.");
            return;
        }
    // This reference is taken before the factory lets go of the workspace, because the background
    // task at the end still has to be started with it.
    VCM::TObjectRef<VRW::CWorkspace> held = factory->GetWorkspace();
    SetWorkspaceDeleted();
    RefreshParents(-1, true, true);
    // Fetched before the factory is detached. After RemoveMappingFactory this method uses neither
    // the factory nor the node again, only local values.
    CReposNodeFactory* reposFactory = factory->GetReposFactory();
    VCM::TObjectRef<VRW::CWorkspace> none;
    factory->SetWorkspace(none);
    if (reposFactory)
    {
        reposFactory->RemoveMappingFactory(factory);
        reposFactory->RefreshTasks();
    }
    // There are no files to remove, so the frame is told at once instead of from the completion of
    // a task.
    if (folders.empty())
    {
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->NtfWorkspaceUpdate();
        return;
    }
    // The files go in a background task; the reasons to keep a folder are told afterwards.
    auto kept = std::make_shared<std::vector<VCM::CString>>();
    auto work = [folders, others, deleteParents, kept]
    { *kept = RemoveWorkspaceFolders(folders, others, deleteParents); };
    auto done = [kept]
    {
        CFrameBase* frame = wxGetApp().GetFrame();
        for (const VCM::CString& text : *kept)
            if (frame)
                frame->DisplayWarningMsg(text);
        if (auto* real = dynamic_cast<CFrame*>(frame))
            real->NtfWorkspaceUpdate();
    };
    // If the task does not start, the completion part is called directly. The list of reasons is
    // still empty then, so all it does is send the workspace update to the frame.
    if (!CWorkspaceTask::Start(held, work, done))
        done();
}

// ---- move ----

void CMappingFolderNode::MoveWorkspace(CPerspectivePtr psp)
{
    // Runs in three stages: check that the workspace can be moved, ask until a usable empty folder
    // is chosen, then do the move in a background task.
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VCM::CFilePath root;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!workspace || !attached.IsOk())
        {
            Warning(L"The workspace is invalid.");
            return;
        }
        // A move has one source and one target folder, so a workspace with several mapped paths is
        // refused.
        if (!workspace->IsSimpleWorkspace())
        {
            Warning(L"You can't move a multipath workspace.");
            return;
        }
        // An empty relative path is turned into the external path of the workspace root, which
        // becomes the folder first shown in the dialog.
        root.Parse(workspace->MakeExternalPath(VCM::CFilePath()));
    }
    catch (const EBaseException& error)
    {
        Warning(error.GetErrorMessage());
        return;
    }
    // Refuses early, before the user picks a folder. Another task may still begin while the dialog
    // is open, which is why the result of Start is tested as well.
    if (CWorkspaceNodeFactory::IsLongTaskRunning(workspace))
    {
        Warning(L"Another task is still running on this workspace.");
        return;
    }
    std::vector<VCM::CFilePath> roots = OtherWorkspaceRoots(0);
    VCM::CString last = root.GeneratePath();
    VCM::CFilePath target;
    wxWindow* parent = psp.GetPerspective() ? psp->GetWxWnd() : wxGetApp().GetVisibleFrame();
    // The loop ends in two ways only: Cancel leaves the method, and a folder that passes each test
    // leaves the loop. A rejected choice shows the dialog again.
    for (;;)
    {
        wxDirDialog dialog(parent, L"Select an empty directory to move the workspace into.", last);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const VCM::CString chosen = dialog.GetPath();
        // Remembered before the tests, so after a rejection the dialog opens at the folder just
        // chosen and not at the workspace root again.
        last = chosen;
        VCM::CFilePath folder;
        // An empty choice, one that does not parse or one without path items is asked for again
        // without a message.
        if (chosen.IsEmpty() || !folder.Parse(chosen) || folder.GetItemCount() == 0)
            continue;
        bool inside = false;
        for (const VCM::CFilePath& other : roots)
            if (folder.IsSupersetOf(other))
                inside = true;
        if (inside)
        {
            Warning(VCM::CString().Format(L"The folder '%s' is part of another workspace. You "
                                          L"cannot move a workspace into another workspace.",
                                          chosen.wc_str()));
            continue;
        }
        // The folder has to exist before it can be opened and tested for being empty, so a missing
        // one is created first.
        if (!VCM::EnsureDirectoryExists(chosen.wc_str(), true, 0777))
        {
            Warning(VCM::CString().Format(L"Failed to create folder '%s'", chosen.wc_str()));
            continue;
        }
        wxDir dir(chosen);
        if (!dir.IsOpened())
            continue;
        if (dir.HasFiles() || dir.HasSubDirs())
        {
            Warning(VCM::CString().Format(L"The folder '%s' contains files and/or folders. You "
                                          L"must select an empty folder.",
                                          chosen.wc_str()));
            continue;
        }
        // Set only after the last test, so the move never sees a rejected folder.
        target = folder;
        break;
    }
    CMappingFolderNodePtr self(this);
    // Starts as true, and only a Move that returns 0 makes it false. An exception or an invalid
    // workspace reference therefore counts as a failure without any further code.
    auto failed = std::make_shared<bool>(true);
    VCM::TObjectRef<VRW::CWorkspace> held = factory->GetWorkspace();
    auto work = [held, target, failed]
    {
        CWorkerServerWait wait;
        try
        {
            if (held.IsOk())
                *failed = held.GetObject()->Move(target) != 0;
        }
        catch (const EBaseException& error)
        {
            // The details go to the log; the user gets the short message from the completion part.
            wxLogError(L"Move ended: %s", error.GetErrorMessage().wc_str());
        }
    };
    auto done = [self, psp, failed]() mutable
    {
        if (*failed)
            Warning(L"Failed to move workspace");
        // The node may no longer be valid when the task ends, so it is tested before use. The
        // failure message comes first and is shown either way.
        if (!self.IsOk())
            return;
        // The text and the children are brought up to date after a failed move too, not just after
        // a successful one.
        self->UpdateTreeText();
        self->Refresh(-1, true, true);
        if (psp.GetPerspective())
            psp->RefreshRepos();
    };
    if (!CWorkspaceTask::Start(held, work, done))
        Warning(L"Another task is still running on this workspace.");
}

// ---- exclude ----

void CMappingFolderNode::Exclude(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return;
    VCM::CArray<CNodePtr> self;
    self.Add(CNodePtr(this));
    // Copied now, because the revert and the delete below may change or remove what the node
    // stands for, while the exclusion still needs the path.
    const VCM::CFilePath path = GetFilePath();
    // The revert runs first, here, so that the folder is deleted and excluded only after it.
    if (IsFolderBeingAdded())
    {
        // For a folder that is only being added, the revert takes back the add, so there is
        // nothing to delete and the exclusion follows directly.
        factory->FileRevert(self, false, true);
        factory->ExcludeFolderPath(psp, path);
        return;
    }
    factory->FileRevert(self, false, true);
    // The path is excluded only if the delete reports success; otherwise the folder stays in the
    // workspace's view.
    if (factory->FileDelete(self, false))
        factory->ExcludeFolderPath(psp, path);
}

} // namespace TARNIX::VWX
