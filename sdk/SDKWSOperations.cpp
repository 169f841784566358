// Whole-workspace operations on a workspace handle: update to the latest state of the stream,
// synchronise the files with the database, delete, submit (plainly, as an import, or selected
// items) and the consistency check. Each runs its core operation to the end on the calling
// thread, under the library mutex, and reports through the handle's connection.
//
// Deleting files never touches "/", the home folder or a root that holds, or lies inside,
// another workspace of the repository; links inside a root are removed as links. Whatever is
// left on disk makes the deletion fail (the definition is gone all the same). A workspace that
// an open transaction holds is not deleted at all.

#include "sdk/SDKWorkspaces.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROSubmitState.h"
#include "vroops/VROSyncState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWWorkspacePtr.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// The common frame: library mutex, lookup, entry trace, the body inside a catch that records
// the error on the handle's connection, exit trace.
template <typename T, typename F>
uint32_t RunWorkspaceOperation(void* workspace, T&& traceEntry, F&& body)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    TWorkspacePtr* ws = LookupWorkspace(workspace);
    traceEntry();
    if (!ws || !ws->m_oWorkspace.IsOk())
    {
        Trace(L"  ** Workspace not found!\n");
        return tnxFailure;
    }
    CConnectionHandle handle(ws->m_pConnection);
    if (!handle.IsValid())
    {
        Trace(L"  ** Workspace not found!\n");
        return tnxFailure;
    }
    uint32_t result = tnxFailure;
    handle.Proxy().ForgetFirstError();
    try
    {
        result = body(handle, *ws);
        // A failure the operation reported as messages, not as an exception: the first error
        // message, which says the cause, is the record the caller reads.
        if (result == tnxFailure && !handle.Proxy().GetFirstError().empty())
            handle.HandleError(handle.Proxy().GetFirstError());
    }
    catch (const EBaseException& e)
    {
        Trace(L"  ** Handled exception '%s'\n", e.GetErrorMessage().wc_str());
        handle.HandleException(e);
        result = tnxFailure;
    }
    catch (const std::exception& e)
    {
        const VCM::CString text(e.what(), wxConvLibc);
        Trace(L"  ** Handled exception '%s'\n", text.wc_str());
        handle.HandleError(text);
        result = tnxFailure;
    }
    catch (...)
    {
        Trace(L"  ** Handled exception '%s'\n", L"Unexpected error");
        handle.HandleError(L"Unexpected error");
        result = tnxFailure;
    }
    Trace(L"  Returns %d\n", result);
    return result;
}

// The online view of the workspace's repository; empty when none can be had.
VCM::TObjectInvokeRef<VRO::CReposView> WorkspaceView(VRW::CWorkspace& workspace)
{
    VRO::CReposViewProxy* repos = workspace.GetReposViewProxy();
    return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
}

// Brings the workspace's files in line with its database: to the latest recorded state for an
// empty change id, else to that local changeset's state.
bool Synchronise(VRW::CWorkspacePtr& workspace, const VCM::CString& changeID)
{
    VRO::CSyncState sync(workspace, nullptr);
    sync.AddRootFolders();
    const bool synced =
        changeID.IsEmpty() ? sync.SyncToLatest(false) : sync.SyncToChangeset(changeID);
    if (synced && sync.Finalise())
        return sync.GetFilesFailed() == 0;
    sync.Cleanup();
    return false;
}

// The submit of one local changeset, with the import details when given.
struct TSubmitArgs
{
    const char* m_pszChangeID;
    const char* m_pszDescription;
    const VCM::CArray<unsigned int>* m_pSelected; // null: every item
    const char* m_pszImportUser;                  // used when m_bImport
    TTNXDateTime m_tImportDate;
    bool m_bImport;
};

uint32_t Submit(VRW::CWorkspace& core, const TSubmitArgs& args)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = WorkspaceView(core);
    if (!view.IsOk())
        return tnxFailure;
    VRW::CWorkspacePtr workspace(&core);
    if (!workspace.IsOk())
        return tnxFailure;
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*view.GetObject(), workspace, FromMultibyte(args.m_pszChangeID));
    if (!submit.IsOk())
        return tnxFailure;
    if (args.m_bImport)
        submit->EnableImport(ConvertDateTimeToTimestamp(args.m_tImportDate),
                             FromMultibyte(args.m_pszImportUser));
    const unsigned char result =
        submit->SubmitToServer(FromMultibyte(args.m_pszDescription), args.m_pSelected, nullptr,
                               nullptr, nullptr, VCM::CString(), VCM::CString());
    return result == VRO::CSubmitState::RESULT_DONE ? tnxSuccess : tnxFailure;
}

uint32_t RunSubmit(void* workspace, const wchar_t* format, const TSubmitArgs& args)
{
    return RunWorkspaceOperation(
        workspace,
        [&]
        {
            Trace(format, workspace, args.m_pszChangeID ? args.m_pszChangeID : "",
                  args.m_pszDescription ? args.m_pszDescription : "");
        },
        [&](CConnectionHandle&, TWorkspacePtr& ws)
        { return Submit(*ws.m_oWorkspace.GetObject(), args); });
}

// The folder a workspace keeps its database in, below its root.
const char* const kDatabaseFolder = ".tarnix";

// Whether the path names an existing thing (a link counts as itself).
bool Exists(const VCM::CFilePath& path)
{
    struct stat st;
    const std::string text(path.GeneratePath().utf8_str());
    return ::lstat(text.c_str(), &st) == 0;
}

// Folders whose removal would take what is not the workspace's: the file-system root and the
// home folder.
bool IsProtectedFolder(const VCM::CFilePath& path)
{
    if (path.GetItemCount() == 0)
        return true;
    VCM::CFilePath home;
    return home.Parse(VCM::CString(wxGetHomeDir())) && home == path;
}

// Removes the empty folders above root, nearest first, up to the first that holds anything or
// is protected.
void DeleteEmptyParents(VCM::CFilePath path)
{
    while (path.GetItemCount() > 1)
    {
        path.RemoveLastItem();
        if (IsProtectedFolder(path) || !Exists(path) ||
            !VCM::DeleteFolder(path.GeneratePath().wc_str(), false, false))
            return;
    }
}

// Whether a folder below path (links not followed) holds a workspace database folder: the
// root of another workspace, of whatever repository or connection.
bool HoldsWorkspaceBelow(const std::string& path, int depth)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = found ? nullptr : ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = path + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (name == kDatabaseFolder)
            found = depth > 0;
        else
            found = HoldsWorkspaceBelow(full, depth + 1);
    }
    ::closedir(dir);
    return found;
}

// Deletes one root of a deleted workspace; false when anything of it remains.
bool DeleteRoot(VRW::CWorkspaceEnum& list, const VCM::CFilePath& root, bool emptyParents)
{
    if (IsProtectedFolder(root))
    {
        Trace(L"  ** Root '%s' is not deleted\n", root.GeneratePath().wc_str());
        return false;
    }
    VCM::CArray<VCM::CFilePath> roots;
    roots.Add(root);
    bool inside = false;
    VCM::CFilePath other;
    if (list.CheckForExistingWorkspaces(roots, false, inside, other))
    {
        Trace(L"  ** Root '%s' holds another workspace\n", root.GeneratePath().wc_str());
        return false;
    }
    if (HoldsWorkspaceBelow(std::string(root.GeneratePath().utf8_str()), 0))
    {
        Trace(L"  ** Root '%s' holds another workspace\n", root.GeneratePath().wc_str());
        return false;
    }
    const bool gone = VCM::DeleteFolder(root.GeneratePath().wc_str(), true, true);
    if (gone && emptyParents)
        DeleteEmptyParents(root);
    return gone && !Exists(root);
}

} // namespace

namespace TARNIX::SDK
{

TUpdateOutcome UpdateWorkspace(VRO::CReposView& view, const VCM::TObjectRef<VRW::CWorkspace>& ws,
                               VRO::TIntegType integration, bool commandLine)
{
    VRW::CWorkspace& core = *ws.GetObject();
    VRW::CWorkspacePtr attached(ws);
    if (!attached.IsOk())
        return UPDATE_REFUSED;
    {
        VCM::TObjectInvokeRef<VRO::CUpdateState> update =
            view.BeginUpdate(core.GetID(), core.GetStreamID(), core, 0);
        if (!update.IsOk())
            return UPDATE_REFUSED;
        if (!update->Start())
        {
            // Ends the failed update with the server and drops what it downloaded with its
            // hold of the workspace database at once: the server may keep the state's handle
            // long after this call.
            update->Cleanup(false);
            update->CancelChangesAndDelete();
            return UPDATE_REFUSED;
        }
        if (!update->Finalise())
        {
            update->CancelChangesAndDelete();
            // Committed or not (a confirmation lost after the commit), the files follow what
            // the database holds.
            Synchronise(attached, VCM::CString());
            return UPDATE_INCOMPLETE;
        }
    }
    // The pending changesets are integrated one by one; one that leaves conflicts stays
    // pending and turns the result into a warning.
    bool integrated = false;
    bool conflicts = false;
    {
        VRO::CReposViewProxy* repos = core.GetReposViewProxy();
        VRO::CIntegState integ(repos ? repos->GetConnection() : nullptr, ws, false, VCM::CString());
        integrated = integ.Start(integration, commandLine, 0);
        if (integrated)
            integ.Finalise();
        else
            integ.Cleanup();
        conflicts = integ.HasConflicts();
    }
    const bool synced = Synchronise(attached, VCM::CString());
    if (!integrated || !synced)
        return UPDATE_INCOMPLETE;
    return conflicts ? UPDATE_CONFLICTS : UPDATE_DONE;
}

uint32_t UpdateStatus(TUpdateOutcome outcome)
{
    switch (outcome)
    {
    case UPDATE_DONE:
        return tnxSuccess;
    case UPDATE_CONFLICTS:
        return tnxUpdateWarnings;
    default:
        return tnxFailure;
    }
}

} // namespace TARNIX::SDK

extern "C"
{

    TNX_API uint32_t TNX_WSUpdateToLatest(TNXHANDLE workspace)
    {
        return RunWorkspaceOperation(
            workspace, [&] { Trace(L"TNX_WSUpdateToLatest(0x%p)\n", workspace); },
            [&](CConnectionHandle&, TWorkspacePtr& ws) -> uint32_t
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view =
                    WorkspaceView(*ws.m_oWorkspace.GetObject());
                if (!view.IsOk())
                    return tnxFailure;
                // A caller of the library has no merge window: what merges cleanly is merged,
                // and what does not is written into the file between conflict markers beside
                // a copy of the caller's bytes, so that the caller can resolve it there and
                // submit, as the first update of a new workspace does.
                return UpdateStatus(UpdateWorkspace(*view.GetObject(), ws.m_oWorkspace,
                                                    VRO::IntegTypeAutoMerge, true));
            });
    }

    TNX_API uint32_t TNX_WSSynchronise(TNXHANDLE workspace, const char* changeID)
    {
        return RunWorkspaceOperation(
            workspace, [&] { Trace(L"TNX_WSSynchronise(0x%p)\n", workspace); },
            [&](CConnectionHandle&, TWorkspacePtr& ws) -> uint32_t
            {
                VRW::CWorkspacePtr attached(ws.m_oWorkspace);
                if (!attached.IsOk())
                    return tnxFailure;
                return Synchronise(attached, FromMultibyte(changeID)) ? tnxSuccess : tnxFailure;
            });
    }

    TNX_API uint32_t TNX_WSDelete(TNXHANDLE workspace, uint32_t deleteFiles,
                                  uint32_t deleteEmptyParents)
    {
        return RunWorkspaceOperation(
            workspace,
            [&]
            {
                Trace(L"TNX_WSDelete(0x%p,%d,%d)\n", workspace, static_cast<int>(deleteFiles),
                      static_cast<int>(deleteEmptyParents));
            },
            [&](CConnectionHandle& handle, TWorkspacePtr& ws) -> uint32_t
            {
                VRW::CWorkspace& core = *ws.m_oWorkspace.GetObject();
                // The deletion frees the workspace database under whoever has it open.
                if (core.GetAttachCount() > 0)
                {
                    Trace(L"  ** Workspace in use\n");
                    handle.HandleError(L"The workspace is in use by an open transaction; "
                                       L"destroy the transaction first");
                    return tnxFailure;
                }
                VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list =
                    GetWorkspaceList(handle, core.GetReposViewProxy());
                if (!list.IsOk())
                    return tnxFailure;
                VCM::CArray<VCM::CFilePath> roots;
                if (deleteFiles)
                    roots = core.GetMappedPathsDests();
                list->DeleteWorkspace(core.GetID());
                bool whole = true;
                for (int i = 0; i < roots.GetCount(); ++i)
                    whole =
                        DeleteRoot(*list.GetObject(), roots[i], deleteEmptyParents != 0) && whole;
                return whole ? tnxSuccess : tnxFailure;
            });
    }

    TNX_API uint32_t TNX_SubmitChanges(TNXHANDLE workspace, const char* changeID,
                                       const char* description)
    {
        const TSubmitArgs args = {changeID, description, nullptr, nullptr, {}, false};
        return RunSubmit(workspace, L"TNX_SubmitChanges(0x%p,'%s','%s')\n", args);
    }

    TNX_API uint32_t TNX_SubmitImportChanges(TNXHANDLE workspace, const char* changeID,
                                             const char* description, const char* importUser,
                                             TTNXDateTime importDate)
    {
        const TSubmitArgs args = {changeID, description, nullptr, importUser, importDate, true};
        return RunSubmit(workspace, L"TNX_SubmitImportChanges(0x%p,'%s','%s')\n", args);
    }

    TNX_API uint32_t TNX_SubmitSelectedChanges(TNXHANDLE workspace, const char* changeID,
                                               const char* description,
                                               const TTNXChangeItemID* items, uint32_t count)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_SubmitSelectedChanges(0x%p,'%s','%s',changes=%d)\n", workspace,
              changeID ? changeID : "", description ? description : "", static_cast<int>(count));
        if (!items || count == 0)
        {
            Trace(L"  Returns %d\n", static_cast<uint32_t>(tnxInvalidArgument));
            return tnxInvalidArgument;
        }
        VCM::CArray<unsigned int> selected;
        for (uint32_t i = 0; i < count; ++i)
        {
            Trace(L"TNX_SubmitSelectedChanges - Change ID: %ld\n", static_cast<long>(items[i].nID));
            selected.Add(items[i].nID);
        }
        const TSubmitArgs args = {changeID, description, &selected, nullptr, {}, false};
        return RunWorkspaceOperation(
            workspace, [] {},
            [&](CConnectionHandle&, TWorkspacePtr& ws)
            { return Submit(*ws.m_oWorkspace.GetObject(), args); });
    }

    TNX_API uint32_t TNX_CheckConsistency(TNXHANDLE workspace)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        TWorkspacePtr* ws = LookupWorkspace(workspace);
        if (!ws || !ws->m_oWorkspace.IsOk())
            return tnxFailure;
        CConnectionHandle handle(ws->m_pConnection);
        if (!handle.IsValid())
            return tnxFailure;
        return Guard(handle, static_cast<uint32_t>(tnxFailure),
                     [&]() -> uint32_t
                     {
                         VRW::CWorkspacePtr attached(ws->m_oWorkspace);
                         if (!attached.IsOk())
                             return tnxFailure;
                         VRW::CConsistencyCheck check(attached);
                         VCM::CArray<VCM::CFilePath> folders;
                         folders.Add(VCM::CFilePath());
                         const VCM::CArray<VCM::CFilePath> none;
                         if (!check.Analyse(folders, 0x1 | 0x2 | 0x4 | 0x8, false, none, none))
                         {
                             wxLogError(L"Failed to analyse files for check consistency");
                             return tnxFailure;
                         }
                         const int result = check.PerformActions(
                             check.GetNewFiles(), VCM::CArray<VCM::CString>(),
                             check.GetNewFolders(), check.GetEditedFiles(), check.GetMissingFiles(),
                             check.GetMissingFolders(), false, check.GetMovedNewFiles(),
                             check.GetMovedOrigFiles(), check.GetUnchangedFiles(),
                             check.GetReadonlyFiles(), check.GetWritableFiles(), VCM::CString());
                         if (result == VRW::CConsistencyCheck::ACTIONS_APPLIED ||
                             result == VRW::CConsistencyCheck::ACTIONS_NOTHING)
                             return tnxSuccess;
                         wxLogError(L"Failed to perform actions for check consistency");
                         return tnxFailure;
                     });
    }

} // extern "C"
