// Every hook of libtarnix-core: what a lower layer calls and cannot name, installed from here
// and nowhere else. Each entry names the layer that calls the hook and what the hook is. A layer
// that finds one empty before this ran fails loudly in a debug build (VCM::CheckHook).
//
// Not installed here:
// - TDB::EDatabaseError::SetTableNamer: the native engine's tables install their own namer into
//   its errors when the first table is made (tdb, TDBTable.cpp).
// - VRM::CPerspectivePtr::SetHooks, VRM::SetAppHooks: the GUI's (src/vrm/gui/VRMGUIHooks.cpp and
//   the application object); without a GUI a perspective handle stays empty.
// - TDB::SetCommitPointHook, VRW::SetSwitchPointHook, VRO::CSyncProxy::SetClocks: seams of the
//   crash and timing tests, empty (or the real clocks) in every program.

#include "mce/MCECoreHooks.h"

#include "vcm/VCMHooks.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMMsgTarget.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROAnnotateState.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vroops/VROConsistencyRestorer.h"
#include "vroops/VROMergeState.h"
#include "vroops/VROQuickMergeState.h"
#include "vroops/VROSlowMergeState.h"
#include "vroops/VROStreamSwitchServer.h"
#include "vroops/VROSubmitState.h"
#include "vroops/VROSyncProxy.h"
#include "vroops/VROSyncState.h"
#include "vroops/VROUnshelveState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWReposHooks.h"
#include "vrw/VRWStreamSwitchServer.h"

#include <wx/log.h>

#include <mutex>

namespace TARNIX::MCE
{

namespace
{

// vcm: the reports of core code (VCMReport.h) go to the toolkit's log, which the GUI shows in
// its log window and a console program writes to standard error.
void ReportToToolkitLog(VCM::EReportLevel level, const VCM::CString& text)
{
    if (level == VCM::EReportLevel::Error)
        wxLogError(L"%s", text.wc_str());
    else
        wxLogWarning(L"%s", text.wc_str());
}

void InstallDatabaseEngines()
{
    // Before SQLite's first use.
    VDB::ConfigureSQLiteLibrary();
    // vdb: CDatabaseFactory::Create makes a database of "type=sqlite" or "type=native".
    VDB::CDatabaseFactory::RegisterEngine(L"sqlite", &VDB::CreateSQLiteDatabase);
    VDB::CDatabaseFactory::RegisterEngine(L"native", &VDB::CreateNativeDatabase);
    // vdb: CDatabaseFactory::PerformHousekeeping (called in the GUI application's idle time)
    // does the housekeeping of every SQLite database of the process.
    VDB::CDatabaseFactory::SetHousekeepingHook(&VDB::CDatabaseSQLite::PerformHousekeeping);
}

void InstallConnectionHooks()
{
    // vrm: CConnectDB opens the connection database in the options' base database folder.
    VRM::CConnectDB::SetBaseDatabaseDirSource(VRO::GetOptionsBaseDatabaseDir());
    // vrm: a method call at its time limit goes on waiting when the options say "NoTimeout".
    VRM::CMsgTarget::SetNoTimeoutOptionReader(
        [] { return VRO::COptionsConfig().NoMethodCallTimeout(); });
    // vrm: the login follows a proxy referral unless the options say to ignore it.
    VRM::CConnectionImpl::SetIgnoreProxyReferralsReader(
        [] { return VRO::COptionsConfig().IgnoreProxyReferrals(); });
    // vrm: CConnectionImpl::Refresh resets the record lists it keeps.
    VRM::CConnectionImpl::SetListReset(&VRO::ResetConnectionList);
    // vrm: CConnectionImpl's global permission setters reset the repositories' stream lists.
    VRM::CConnectionImpl::SetStreamListsReset(&VRO::ResetReposStreamLists);
    // vrm: CConnectionImpl::HavePermission asks the group list whether a user belongs to a group.
    VRM::CConnectionImpl::SetGroupMemberCheck(&VRO::IsConnectionGroupMember);
    // vro: CConnectionProxy::FindReposForPath asks each repository's workspaces for the path.
    VRM::CConnectionProxy::SetWorkspaceFinder(&VRW::FindReposWorkspace);
}

// vrm: the connection makes the object the server names (FindObjectType) from these classes.
void RegisterObjectClasses()
{
    // The record lists, the repository view, project items, issues and reports (vro).
    VRO::RegisterObjectTypes();
    // The remote operations (vroops).
    VRM::RegisterObjectClass<VRO::CAnnotateState>(VRM::OBJECT_ANNOTATE_STATE);
    VRM::RegisterObjectClass<VRO::CChangeItemSyncEnum>(VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
    VRM::RegisterObjectClass<VRO::CMergeState>(VRM::OBJECT_MERGE_STATE);
    VRM::RegisterObjectClass<VRO::CQuickMergeState>(VRM::OBJECT_QUICK_MERGE_STATE);
    VRM::RegisterObjectClass<VRO::CSlowMergeState>(VRM::OBJECT_SLOW_MERGE_STATE);
    VRM::RegisterObjectClass<VRO::CSubmitState>(VRM::OBJECT_SUBMIT_STATE);
    VRM::RegisterObjectClass<VRO::CSyncProxy>(VRM::OBJECT_SYNC_PROXY);
    VRM::RegisterObjectClass<VRO::CUnshelveState>(VRM::OBJECT_UNSHELVE_STATE);
    VRM::RegisterObjectClass<VRO::CUpdateState>(VRM::OBJECT_UPDATE_STATE);
}

void InstallRepositoryHooks()
{
    // vro: CReposViewProxy makes, reloads and releases its repository's workspace list.
    VRO::CReposViewProxy::SetWorkspaceListHook(&VRW::ReposWorkspaceList);
    // vro: CReposView::UpdateUserTasks brings the user's task list in line with the repository.
    VRO::CReposView::SetTaskSynchroniser(&VRW::SynchroniseReposTasks);
    // vro: CReposView::BeginSubmit gives the new submit object its workspace and changeset.
    VRO::CReposView::SetSubmitDetailsHook(&VRO::GiveSubmitDetails);
}

void InstallWorkspaceHooks()
{
    // vrw: CChangeItemSyncProxy reaches the server's change item object through the view.
    VRW::CChangeItemSyncProxy::SetSyncObjectSource(
        [](VRO::CReposView& view) -> VRW::IChangeItemSync*
        { return VRO::CChangeItemSyncEnum::FromView(view); });
    // vrw: CConsistencyCheck's restore mode writes missing items back through a sync.
    VRW::CConsistencyCheck::SetRestorerSource(&VRO::MakeMissingItemsRestorer);
    // vrw: a stream switch and a rebase ask the server side for updates, syncs and unshelves.
    VRW::IStreamSwitchServer::Install(VRO::GetStreamSwitchServer());
    // vroops: CSyncState asks for the queue of its downloads.
    VRO::CSyncState::SetDownloadQueueFactory(&VRO::MakeSyncDownloadQueue);
}

} // namespace

void InstallCoreHooks()
{
    static std::once_flag s_oOnce;
    std::call_once(s_oOnce,
                   []
                   {
                       VCM::SetReportSink(&ReportToToolkitLog);
                       InstallDatabaseEngines();
                       InstallConnectionHooks();
                       RegisterObjectClasses();
                       InstallRepositoryHooks();
                       InstallWorkspaceHooks();
                       VCM::MarkHooksInstalled(VCM::EHookLibrary::Core);
                   });
}

} // namespace TARNIX::MCE
