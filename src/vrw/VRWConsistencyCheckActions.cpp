// The second step of the consistency check: the kept entries of an analysis recorded as local
// changes in one change-proxy transaction.
//
// Order: new folders, new files, edited files, missing files (deleted, or restored from the
// database), missing folders (deleted, deepest first as the analysis lists them; in restore
// mode restored with the files), moves, unchanged check-outs, then the read-only corrections,
// which act on the disk at once and stay done whatever becomes of the transaction. A failed
// entry is reported and the others go on; the transaction is committed all the same and the
// result tells that not everything was applied (ACTIONS_PARTIAL).
//
// The change proxy pulls no locks first: a lock pull may give up pending changes, and this
// step records changes the user chose to keep.

#include "vrw/VRWConsistencyCheck.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMHooks.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWUpdateQueueWSPauser.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_CANCELLED = 0x33;
constexpr TMsgID MSG_ADD_FILE_FAILED = 0x400000A4;
constexpr TMsgID MSG_EDIT_FAILED = 0x400000A5;
constexpr TMsgID MSG_DELETE_FAILED = 0x400000A6;
constexpr TMsgID MSG_UNDO_FAILED = 0x400000A7;
constexpr TMsgID MSG_WRITABLE_FAILED = 0x400000A8;
constexpr TMsgID MSG_READONLY_FAILED = 0x400000A9;
constexpr TMsgID MSG_COMMIT_FAILED = 0x400000AA;
constexpr TMsgID MSG_NO_CHANGE_PROXY = 0x400000AB;
constexpr TMsgID MSG_ACTIONS_FAILED = 0x400000AC;
constexpr TMsgID MSG_ADD_FOLDER_FAILED = 0x400000E1;
constexpr TMsgID MSG_DELETE_FOLDER_FAILED = 0x400000E2;
constexpr TMsgID MSG_MOVE_FAILED = 0x40000115;
constexpr TMsgID MSG_RESTORE_FAILED = 0x40000116;

// Check-outs of lists shorter than this keep the head revision's data with the item.
constexpr int kHeadRevDataLimit = 50;

// One pointer shared by all checks in the process. It stays null until SetRestorerSource is
// called, and while it is null RestoreMissing reports every entry as failed.
CConsistencyCheck::TRestorerSource s_pRestorerSource = nullptr;

// Ends the progress display at most once: the flag is cleared even when there is no proxy to tell,
// so a second call does nothing. PerformActions calls it on each way out after BeginCheck.
void EndActionDisplay(VRM::CProgressBarAuto& bar)
{
    if (bar.m_bBegun && bar.m_poProxy)
        bar.m_poProxy->OnProgressEnd();
    bar.m_bBegun = false;
}

} // namespace

// ---- the update-queue guard ----

CUpdateQueueWSPauser::CUpdateQueueWSPauser(VCM::TObjectRef<CWorkspace> workspace)
    : m_oWorkspace(workspace)
{
    // Paired with the destructor, so updates resume on every way out of the guarded scope,
    // exceptions included.
    Notify(VRM::CUpdateQueue::UPDATE_PAUSE);
}

CUpdateQueueWSPauser::~CUpdateQueueWSPauser()
{
    Notify(VRM::CUpdateQueue::UPDATE_RESUME);
}

// Queues a pause or resume entry that names the workspace by its ID in decimal text, so ID 17 is
// sent as "17". Without a queue instance or a valid workspace nothing is sent. Both are looked at
// again on each call, not remembered from the constructor.
void CUpdateQueueWSPauser::Notify(int kind)
{
    VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance;
    if (!queue || !m_oWorkspace.IsOk())
        return;
    CString id;
    id.Format(L"%u", m_oWorkspace.GetObject()->GetID());
    queue->QueueUpdate(static_cast<VRM::CUpdateQueue::TUpdateType>(kind), id.wc_str(), true);
}

// ---- actions ----

void CConsistencyCheck::SetRestorerSource(TRestorerSource source)
{
    // Replaces the earlier source for later restores; null takes it away again.
    s_pRestorerSource = source;
}

// Sends one message that names the path. It changes neither the progress nor the result, so
// callers clear their own done flag and still call EndEntry.
void CConsistencyCheck::Report(unsigned int id, const CFilePath& path)
{
    if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
        connection->ReportMessage(id, ReportText(path));
}

// Shows the text of a new step at the position reached so far. The count runs on through all steps
// and is not reset here.
void CConsistencyCheck::BeginAction(const wchar_t* text)
{
    m_oActionProgress.UpdateCheck(m_nProgressPosition, text);
}

// Must be called once for each entry, failed ones too, because the total given to BeginCheck
// counts entries and not successes. The null text goes with a change of position only.
void CConsistencyCheck::EndEntry()
{
    ++m_nProgressPosition;
    m_oActionProgress.UpdateCheck(m_nProgressPosition, nullptr);
}

// The lists PerformActions was given, as the steps of its transaction read them.
struct CConsistencyCheck::TActionLists
{
    // All members but restoreMissing are references to PerformActions' arguments, so the struct
    // must not outlive that call. It is filled by position, and many neighbours have the same
    // type: two lists swapped in the initialiser would still compile, so keep both orders the
    // same.
    const CArray<CFilePath>& newFiles;
    const CArray<CString>& newFileTypes;
    const CArray<CFilePath>& newFolders;
    const CArray<CFilePath>& editedFiles;
    const CArray<CFilePath>& missingFiles;
    const CArray<CFilePath>& missingFolders;
    const bool restoreMissing;
    const CArray<CFilePath>& movedNewFiles;
    const CArray<CFilePath>& movedOrigFiles;
    const CArray<CFilePath>& unchangedFiles;
    const CArray<CFilePath>& readonlyFiles;
    const CArray<CFilePath>& writableFiles;
    const CString& changeID;
};

// Runs all steps on one change proxy and turns the outcome into a result code: ACTIONS_NOTHING
// when every list was empty, ACTIONS_FAILED when there was no workspace or proxy, the commit
// failed or an exception came through, and otherwise ACTIONS_APPLIED or ACTIONS_PARTIAL.
int CConsistencyCheck::PerformActions(
    const CArray<CFilePath>& newFiles, const CArray<CString>& newFileTypes,
    const CArray<CFilePath>& newFolders, const CArray<CFilePath>& editedFiles,
    const CArray<CFilePath>& missingFiles, const CArray<CFilePath>& missingFolders,
    bool restoreMissing, const CArray<CFilePath>& movedNewFiles,
    const CArray<CFilePath>& movedOrigFiles, const CArray<CFilePath>& unchangedFiles,
    const CArray<CFilePath>& readonlyFiles, const CArray<CFilePath>& writableFiles,
    const CString& changeID)
{
    if (!m_workspace.IsOk())
        return ACTIONS_FAILED;
    const TActionLists lists{newFiles,       newFileTypes,   newFolders,     editedFiles,
                             missingFiles,   missingFolders, restoreMissing, movedNewFiles,
                             movedOrigFiles, unchangedFiles, readonlyFiles,  writableFiles,
                             changeID};
    // Fetched outside the try block because the handlers below report through it too. It may be
    // null, so each use tests it.
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    // Counts the EndEntry calls to come. The file types and the original paths of moves are left
    // out, as they only go with an entry already counted: 3 new files with 3 types and 2 moves
    // make 5. A new list needs its count here as well as its step.
    const int total = newFiles.GetCount() + newFolders.GetCount() + editedFiles.GetCount() +
                      missingFiles.GetCount() + missingFolders.GetCount() +
                      movedNewFiles.GetCount() + unchangedFiles.GetCount() +
                      readonlyFiles.GetCount() + writableFiles.GetCount();
    m_oActionProgress.BeginCheck(L"Applying changes to files", total);
    m_nProgressPosition = 0;

    int result = ACTIONS_FAILED;
    try
    {
        // Declared before the proxy and so destroyed after it: updates resume only once the proxy
        // reference is gone. When an exception is thrown, both are gone before a handler runs.
        CUpdateQueueWSPauser pauser{VCM::TObjectRef<CWorkspace>(m_workspace.GetObject())};
        // The proxy pulls the server's locks first when online: the deletes and check-outs
        // recorded here ask the lock table whether another workspace holds the file.
        VCM::TObjectInvokeRef<CChangeProxy> proxy = m_workspace->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
        {
            if (connection)
                connection->ReportMessage(MSG_NO_CHANGE_PROXY);
            // This return passes by the call at the end of the method, so the display has to be
            // ended here.
            EndActionDisplay(m_oActionProgress);
            return ACTIONS_FAILED;
        }
        CChangeProxy& changes = *proxy.GetObject();
        bool any = false;
        const bool allDone = ApplyActionLists(lists, changes, any);
        // Tells "no entries at all" from "entries that failed". With every list empty the commit
        // is skipped.
        if (!any)
            result = ACTIONS_NOTHING;
        else if (changes.Commit(false) != 0)
        {
            if (connection)
                connection->ReportMessage(MSG_COMMIT_FAILED);
            result = ACTIONS_FAILED;
        }
        else
            result = allDone ? ACTIONS_APPLIED : ACTIONS_PARTIAL;
        // Also reached for ACTIONS_NOTHING and ACTIONS_PARTIAL; only a failed run leaves the last
        // sync time as it was.
        if (result != ACTIONS_FAILED)
            m_workspace->SetLastSyncTime();
    }
    catch (VRM::EProgressCancel&)
    {
        // Stands before the general handler so that a cancel gets its own message. A cancel thrown
        // by a step has skipped the commit.
        if (connection)
            connection->ReportMessage(MSG_CANCELLED);
        result = ACTIONS_FAILED;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportMessage(MSG_ACTIONS_FAILED, e.GetErrorMessage());
        result = ACTIONS_FAILED;
    }
    EndActionDisplay(m_oActionProgress);
    return result;
}

// Runs the steps in their fixed order and returns false when at least one reported a failure. The
// caller must set any to false first, as it is only ever set to true here.
bool CConsistencyCheck::ApplyActionLists(const TActionLists& lists, CChangeProxy& changes,
                                         bool& any)
{
    const CString& changeID = lists.changeID;
    const bool restoreMissing = lists.restoreMissing;
    bool allDone = true;
    const auto apply = [&](bool nonEmpty, auto&& run)
    {
        if (!nonEmpty)
            return;
        // Set before the step runs, so a step whose entries all fail still counts as work. With
        // one edited file that EditFile refuses, any is true and allDone false, and a good commit
        // then gives ACTIONS_PARTIAL, not ACTIONS_NOTHING.
        any = true;
        if (!run())
            allDone = false;
    };
    apply(lists.newFolders.GetCount() > 0,
          [&] { return ProcessNewFolders(lists.newFolders, changes, changeID); });
    apply(lists.newFiles.GetCount() > 0,
          [&] { return ProcessNewFiles(lists.newFiles, lists.newFileTypes, changes, changeID); });
    apply(lists.editedFiles.GetCount() > 0,
          [&] { return ProcessEditedFiles(lists.editedFiles, changes, changeID); });
    // In restore mode the folders go through this step too, so it must also run with 0 missing
    // files and, say, 2 missing folders.
    apply(lists.missingFiles.GetCount() > 0 ||
              (restoreMissing && lists.missingFolders.GetCount() > 0),
          [&]
          {
              return ProcessMissingFiles(lists.missingFiles, lists.missingFolders, restoreMissing,
                                         changes, changeID);
          });
    // Left out in restore mode: the step above has then handled the folders, and running this one
    // would delete what was to be restored and count each folder twice.
    apply(!restoreMissing && lists.missingFolders.GetCount() > 0,
          [&] { return ProcessMissingFolders(lists.missingFolders, changes, changeID); });
    apply(lists.movedNewFiles.GetCount() > 0,
          [&] {
              return ProcessMovedFiles(lists.movedNewFiles, lists.movedOrigFiles, changes,
                                       changeID);
          });
    apply(lists.unchangedFiles.GetCount() > 0,
          [&] { return ProcessUnchangedFiles(lists.unchangedFiles, changes); });
    // These two lists are named after the state the files are in now, while the flag gives the
    // state wanted: read-only files are made writable, and the other way round. The steps record
    // nothing in the proxy but still set any, so mode changes alone lead to a commit.
    apply(lists.readonlyFiles.GetCount() > 0,
          [&] { return ProcessFileModes(lists.readonlyFiles, true); });
    apply(lists.writableFiles.GetCount() > 0,
          [&] { return ProcessFileModes(lists.writableFiles, false); });
    return allDone;
}

bool CConsistencyCheck::ProcessNewFolders(const CArray<CFilePath>& list, CChangeProxy& proxy,
                                          const CString& changeID)
{
    BeginAction(L"Adding new folders");
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        // The proxy call gets a copy, so the list's own entry is still as given when it is
        // reported. The other steps that copy their path do the same.
        CFilePath path(list[i]);
        if (proxy.AddFolder(path, changeID, false) != tnxFileSuccess)
        {
            Report(MSG_ADD_FOLDER_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

bool CConsistencyCheck::ProcessNewFiles(const CArray<CFilePath>& list, const CArray<CString>& types,
                                        CChangeProxy& proxy, const CString& changeID)
{
    BeginAction(L"Adding new files");
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        CFilePath path(list[i]);
        // Types are matched to files by index, and the type list may be shorter: with 3 files and
        // 1 type, the second and third file are added with an empty type.
        const CString type = i < types.GetCount() ? types[i] : CString();
        if (proxy.AddFile(path, true, nullptr, true, type, changeID) != tnxFileSuccess)
        {
            Report(MSG_ADD_FILE_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

bool CConsistencyCheck::ProcessEditedFiles(const CArray<CFilePath>& list, CChangeProxy& proxy,
                                           const CString& changeID)
{
    BeginAction(L"Checking out the edited files..");
    // Chosen once for the whole list by its length, not per file: 49 files are checked out with
    // the option, 50 without it.
    const unsigned int options = list.GetCount() < kHeadRevDataLimit
                                     ? static_cast<unsigned int>(CChangeProxy::EDIT_HEAD_REV_DATA)
                                     : 0u;
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        CFilePath path(list[i]);
        if (proxy.EditFile(path, options, nullptr, changeID, false) != tnxFileSuccess)
        {
            Report(MSG_EDIT_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

bool CConsistencyCheck::ProcessMissingFiles(const CArray<CFilePath>& files,
                                            const CArray<CFilePath>& folders, bool restore,
                                            CChangeProxy& proxy, const CString& changeID)
{
    BeginAction(L"Processing the missing files..");
    // The restore counts and reports its own entries. It takes no change ID; changeID is used only
    // for the deletes below.
    if (restore)
        return RestoreMissing(files, folders, proxy);
    bool done = true;
    for (int i = 0; i < files.GetCount(); ++i)
    {
        CFilePath path(files[i]);
        if (proxy.DeleteFile(path, nullptr, changeID, true) != tnxFileSuccess)
        {
            Report(MSG_DELETE_FAILED, files[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

// Looks up each missing item in the workspace's listing to get its ID and its parent folder's, and
// hands them to the restorer, folders before files. Only then does one SyncToLatest call act on
// them together. An item that is not found is reported and left out, and the others are still
// synced.
bool CConsistencyCheck::RestoreMissing(const CArray<CFilePath>& files,
                                       const CArray<CFilePath>& folders, CChangeProxy& proxy)
{
    std::unique_ptr<IMissingItemsRestorer> restorer;
    VCM::CheckHook(s_pRestorerSource != nullptr, VCM::EHookLibrary::Core, "missing items restorer");
    if (s_pRestorerSource)
        restorer = s_pRestorerSource(m_workspace, proxy.GetTransaction());
    // A source that was never set and a source that returned null both end here.
    if (!restorer)
    {
        // Nothing here can write revisions back without a sync.
        for (int i = 0; i < folders.GetCount(); ++i)
        {
            Report(MSG_RESTORE_FAILED, folders[i]);
            // Progress moves on for entries that cannot be restored too, so the steps after this
            // one start at the right position.
            EndEntry();
        }
        for (int i = 0; i < files.GetCount(); ++i)
        {
            Report(MSG_RESTORE_FAILED, files[i]);
            EndEntry();
        }
        return false;
    }
    bool done = true;
    for (int i = 0; i < folders.GetCount(); ++i)
    {
        unsigned int parentID = 0;
        // The listing has to be given back with Release, not delete, hence the deleter of its own.
        // A unique_ptr does not call its deleter for null, so a failed GetFileEnum needs no extra
        // test.
        std::unique_ptr<VRO::CFileEnum, void (*)(VRO::CFileEnum*)> listing(
            m_workspace->GetFileEnum(folders[i], parentID, false, CWorkspace::FILE_ENUM_FOLDERS),
            [](VRO::CFileEnum* list) { list->Release(); });
        VRO::TFolder folder;
        // The order of the tests matters: the listing must exist before it is searched, and a path
        // without items has no last item to look for. The folder's ID is used only after the
        // lookup has succeeded.
        if (listing && folders[i].GetItemCount() > 0 &&
            listing->GetFolderByName(CString(folders[i].GetLastItemText()).wc_str(), folder))
            restorer->AddFolder(folder.m_nID, parentID, folders[i]);
        else
        {
            Report(MSG_RESTORE_FAILED, folders[i]);
            done = false;
        }
        EndEntry();
    }
    for (int i = 0; i < files.GetCount(); ++i)
    {
        unsigned int folderID = 0;
        std::unique_ptr<VRO::CFileEnum, void (*)(VRO::CFileEnum*)> listing(
            m_workspace->GetFileEnum(files[i], folderID, false,
                                     CWorkspace::FILE_ENUM_FOLDERS | CWorkspace::FILE_ENUM_FILES),
            [](VRO::CFileEnum* list) { list->Release(); });
        VRO::TFile file;
        if (listing && files[i].GetItemCount() > 0 &&
            listing->GetFileByName(CString(files[i].GetLastItemText()).wc_str(), file))
            restorer->AddFile(file.m_nID, folderID, files[i]);
        else
        {
            Report(MSG_RESTORE_FAILED, files[i]);
            done = false;
        }
        EndEntry();
    }
    // Finalise follows a successful sync and Cleanup a failed one, never both. After a good sync
    // the result is still false if an item was not found above. A failed sync names no entries
    // here; it shows in the false return.
    if (restorer->SyncToLatest())
    {
        restorer->Finalise();
        return done;
    }
    restorer->Cleanup();
    return false;
}

// Deletes in list order without sorting, so the caller must keep a folder's subfolders ahead of
// it: "a/b" before "a".
bool CConsistencyCheck::ProcessMissingFolders(const CArray<CFilePath>& list, CChangeProxy& proxy,
                                              const CString& changeID)
{
    BeginAction(L"Processing the missing folders..");
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        CFilePath path(list[i]);
        if (proxy.DeleteFolder(path, changeID, true) != tnxFileSuccess)
        {
            Report(MSG_DELETE_FOLDER_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

// Paths are paired by index: newPaths[i] is where oldPaths[i] went. The new paths set the number
// of entries, and surplus old paths are ignored.
bool CConsistencyCheck::ProcessMovedFiles(const CArray<CFilePath>& newPaths,
                                          const CArray<CFilePath>& oldPaths, CChangeProxy& proxy,
                                          const CString& changeID)
{
    BeginAction(L"Processing the moved files..");
    bool done = true;
    for (int i = 0; i < newPaths.GetCount(); ++i)
    {
        // The index test must come first: it keeps oldPaths[i] from being read past its end. A new
        // path without an old one counts as a failed move.
        if (i >= oldPaths.GetCount() ||
            proxy.MoveFile(oldPaths[i], newPaths[i], changeID, false, false) != tnxFileSuccess)
        {
            // With 2 new paths and 1 old one, the second failure has no old path to show and is
            // reported under its new path.
            const CFilePath& named = i < oldPaths.GetCount() ? oldPaths[i] : newPaths[i];
            if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
                connection->ReportMessage(MSG_MOVE_FAILED, ReportText(named), ReportText(named));
            done = false;
        }
        EndEntry();
    }
    return done;
}

bool CConsistencyCheck::ProcessUnchangedFiles(const CArray<CFilePath>& list, CChangeProxy& proxy)
{
    BeginAction(L"Reverting the unchanged files..");
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        CFilePath path(list[i]);
        if (proxy.UndoFileCheckout(path, false) != tnxFileSuccess)
        {
            Report(MSG_UNDO_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

// Works straight on the disk files and needs no proxy. The flag is the state wanted, and it picks
// the step's text, the mode change and the failure message alike.
bool CConsistencyCheck::ProcessFileModes(const CArray<CFilePath>& list, bool writable)
{
    BeginAction(writable ? L"Making readonly files , writable.."
                         : L"Making writable files , readonly..");
    bool done = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const CString disk = m_workspace->MakeExternalPath(list[i]);
        // A mode change goes through a link to what it leads to: links are left alone.
        bool ok = !disk.empty() && !IsSymbolicLinkOnDisk(disk);
        // Keeps an empty disk path or a link from ever reaching the mode change. Both are then
        // reported as failed entries, so a link in the list makes the whole result partial.
        if (ok)
            ok = writable ? VCM::MakeFileWritable(disk.wc_str())
                          : VCM::MakeFileReadOnly(disk.wc_str());
        if (!ok)
        {
            Report(writable ? MSG_WRITABLE_FAILED : MSG_READONLY_FAILED, list[i]);
            done = false;
        }
        EndEntry();
    }
    return done;
}

} // namespace TARNIX::VRW
