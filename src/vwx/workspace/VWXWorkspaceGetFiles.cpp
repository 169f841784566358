// "Get Files" of a submitted changeset: the stream's files as they were after it, written into a
// folder the user chose, through a temporary workspace of the whole stream on that folder. The
// workspace is brought up to date and then synchronised back to the changeset in the background
// while the window waits with its progress and Cancel; the workspace definition and its
// database go again on every path once it was made, after a Cancel once the background task
// let go of them. The files stay in the folder.

#include "vwxworkspace/VWXWorkspaceStartup.h"

#include "vwxworkspace/VWXCommandWait.h"
#include "vwxworkspace/VWXFileCommandParts.h"

#include "vcm/VCMFileUtils.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"

#include <wx/timer.h>

#include <unistd.h>

namespace TARNIX::VWX
{

namespace
{

// How often a deletion that waits for a cancelled task looks again.
constexpr int kDeleteRetryMs = 50;

// Brings the temporary workspace up to date, files and all, and then synchronises it back to
// the changeset, in the background while the window waits with its progress and Cancel: true
// when both ran to their end and the sync was committed.
bool UpdateAndSyncBack(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                       const VCM::CString& changeID)
{
    FileCmd::TServerResult result;
    const bool ran = FileCmd::RunServerPart(
        workspace, VCM::CString().Format(L"Getting the files of changeset '%s'", changeID.wc_str()),
        L"Failed to get the files",
        [changeID](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run, FileCmd::TServerResult& out)
        {
            VRO::CReposViewProxy* repos = ws->GetReposViewProxy();
            VCM::TObjectInvokeRef<VRO::CReposView> view;
            if (repos)
                view = repos->GetReposViewOnline();
            if (!view.IsOk())
            {
                out.m_aErrors.push_back(L"Failed to connect to server");
                return;
            }
            bool conflicts = false;
            VCM::TObjectRef<VRW::CWorkspace> held(ws.GetObject());
            if (!view->UpdateToLatest(held, VRO::IntegTypeNormal, conflicts, true) ||
                run.IsCancelled())
                return;
            VRO::CSyncState sync(ws, nullptr);
            sync.AddRootFolders();
            // A cancelled sync commits nothing of what it fetched.
            if (sync.SyncToChangeset(changeID) && !run.IsCancelled())
                out.m_bCommitted = sync.Finalise() && sync.GetFilesFailed() == 0;
            else
                sync.Cleanup();
        },
        result);
    return ran && result.m_bCommitted;
}

// The workspace's lock file beside its database outlives the deletion, and with it the
// database's folder: neither belongs among the user's files. The folder goes only when the
// deletion left it empty, and only below the download folder.
void RemoveLeftovers(const VCM::CString& database, const VCM::CFilePath& folder)
{
    std::string lock, root;
    if (database.empty() || !VCM::ToFileSystemName(database + L".lck", lock) ||
        !VCM::ToFileSystemName(folder.GeneratePath(), root))
        return;
    const std::string::size_type slash = lock.rfind('/');
    if (slash == std::string::npos || lock.compare(0, root.size() + 1, root + "/") != 0)
        return;
    ::unlink(lock.c_str());
    const std::string admin = lock.substr(0, slash);
    if (admin.size() > root.size())
        ::rmdir(admin.c_str()); // fails, and so stays, when anything else is in it
}

// Deletes the temporary workspace, its definition and its database, and what the deletion
// leaves beside them, once no background task works on it: a cancelled wait returns while
// its task still waits for the server, and the workspace goes only after that task ended.
void DeleteTemporary(VRW::CWorkspaceEnum* list, unsigned int id,
                     const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                     const VCM::CFilePath& folder, bool hadAdmin)
{
    const VCM::CString database =
        workspace.IsOk() ? workspace.GetObject()->GetDatabasePath() : VCM::CString();
    auto finish = [list, id, database, folder, hadAdmin]
    {
        // The deletion tells the server first: under the one wait.
        RunCancellableLookup(list->GetConnection(), L"Deleting the temporary workspace",
                             [list, id] { list->DeleteWorkspace(id); });
        if (!hadAdmin)
            RemoveLeftovers(database, folder);
    };
    if (!workspace.IsOk() || !IsLongTask(workspace.GetObject()))
    {
        finish();
        return;
    }
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER,
                [timer, workspace, finish](wxTimerEvent&)
                {
                    if (IsLongTask(workspace.GetObject()))
                    {
                        timer->StartOnce(kDeleteRetryMs);
                        return;
                    }
                    finish();
                    wxTheApp->CallAfter([timer] { delete timer; });
                });
    timer->StartOnce(kDeleteRetryMs);
}

bool GetFilesAtChangeset(wxWindow*, CReposNodeFactory* factory, const VRO::TStream& stream,
                         const VCM::CString& changeID, const VCM::CFilePath& folder)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRW::CWorkspaceEnum* list = repos ? repos->GetWorkspaceEnum() : nullptr;
    if (!list)
        return false;
    VCM::CArray<VCM::CFilePath> streamFolders, localFolders;
    streamFolders.Add(VCM::CFilePath());
    localFolders.Add(folder);
    // A folder that is not there yet is made.
    if (!list->ValidateMappingArrays(localFolders, streamFolders, true))
        return false;
    // A folder that already holds a workspace's administration keeps all of it.
    const bool hadAdmin = FileCmd::ExistsOnDisk(folder.GeneratePath() + L"/.tarnix") ||
                          FileCmd::ExistsOnDisk(folder.GeneratePath() + L"/_tarnix");
    unsigned int id = 0;
    list->AddWorkspace(stream.m_nID, static_cast<VDB::TLineEnding>(1), stream.m_strName.wc_str(),
                       streamFolders, localFolders, &id, false, false, false,
                       VCM::CString(L"Temporary Workspace"), false, false);
    if (id == 0)
        return false;
    VCM::TObjectRef<VRW::CWorkspace> workspace = list->GetWorkspaceByID(id);
    const bool done = workspace.IsOk() && UpdateAndSyncBack(workspace, changeID);
    DeleteTemporary(list, id, workspace, folder, hadAdmin);
    if (done)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayNtfMsg(VCM::CString().Format(
                L"The '%s' files at changeset '%s' have successfully downloaded to '%s'.",
                stream.m_strName.wc_str(), changeID.wc_str(), folder.GeneratePath().wc_str()));
    return done;
}

} // namespace

void InstallGetFiles(CServices& services)
{
    services.Get<CStreamOpeners>().m_fGetFiles = &GetFilesAtChangeset;
}

} // namespace TARNIX::VWX
