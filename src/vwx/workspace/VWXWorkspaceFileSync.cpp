// The sync of selected workspace files and folders: to the latest revisions (plain or forced),
// to a changeset or to a date and time. The choice is asked first; the sync state then talks to
// the server, downloads and commits on a background thread while the window waits
// (VWXCommandWait.h). A failure, an exception of the sync or a cancel commits nothing.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vwxworkspace/VWXFileCommandParts.h"

#include "vrm/VRMProgressHelper.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXSyncDetailsDlg.h"

#include <vector>

namespace TARNIX::VWX
{

namespace
{
// What a sync visits, by ID, parent ID and path.
struct TSyncItem
{
    bool m_bFolder;
    unsigned int m_nID;
    unsigned int m_nParentID;
    VCM::CFilePath m_oPath;
};

std::vector<TSyncItem> SyncItems(const VCM::CArray<CNodePtr>& nodes)
{
    std::vector<TSyncItem> items;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        if (!nodes[i].IsOk())
            continue;
        CMappingFileNodePtr file(nodes[i]);
        CMappingFolderNodePtr folder(nodes[i]);
        if (file.IsOk() && nodes[i].GetType() == NODE_MAPPING_FILE)
            items.push_back(
                {false, file->GetFileID(), file->GetParentFolderID(), file->GetFilePath()});
        else if (folder.IsOk() && nodes[i].GetType() == NODE_MAPPING_FOLDER)
            items.push_back(
                {true, folder->GetFolderID(), folder->GetParentFolderID(), folder->GetFilePath()});
    }
    return items;
}

} // namespace

// The target of a sync.
struct CWorkspaceNodeFactory::TSyncTarget
{
    enum TKind
    {
        LATEST,
        CHANGESET,
        DATE_TIME
    } m_eKind = LATEST;
    bool m_bForce = false;    // latest: every file fetched again
    VCM::CString m_strChange; // changeset: its change ID
    VCM::CTimestamp m_tWhen;  // date and time
};

bool CWorkspaceNodeFactory::SyncNodes(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                      bool refreshOnFailure, const TSyncTarget& target)
{
    if (!FileCmd::Attached(m_tWorkspace).IsOk())
        return false;
    const std::vector<TSyncItem> items = SyncItems(nodes);
    VCM::CString title = L"Synchronising to latest";
    if (target.m_eKind == TSyncTarget::DATE_TIME)
        title.Format(L"Synchronising to '%s'",
                     target.m_tWhen.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local).wc_str());
    else if (target.m_eKind == TSyncTarget::CHANGESET)
        title.Format(L"Synchronising to changeset '%s'", target.m_strChange.wc_str());
    FileCmd::TServerResult result;
    bool ran = false;
    {
        VRM::CMultiProgressBarAuto steps(GetConnection());
        steps.Begin(title.wc_str(), 2);
        ran = FileCmd::RunServerPart(
            m_tWorkspace, title, L"Failed to synchronise",
            [items, target](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run,
                            FileCmd::TServerResult& out)
            {
                VRO::CSyncState sync(ws, nullptr);
                for (const TSyncItem& item : items)
                {
                    if (item.m_bFolder)
                        sync.AddFolder(item.m_nID, item.m_nParentID, item.m_oPath);
                    else
                        sync.AddFile(item.m_nID, item.m_nParentID, item.m_oPath);
                }
                bool ok = false;
                switch (target.m_eKind)
                {
                case TSyncTarget::LATEST:
                    ok = sync.SyncToLatest(target.m_bForce);
                    break;
                case TSyncTarget::CHANGESET:
                    ok = sync.SyncToChangeset(target.m_strChange);
                    break;
                case TSyncTarget::DATE_TIME:
                    ok = sync.SyncToDateTime(target.m_tWhen);
                    break;
                }
                // A cancelled sync commits nothing of what it fetched.
                if (ok && !run.IsCancelled())
                    out.m_bCommitted = sync.Finalise();
                else
                    sync.Cleanup();
            },
            result);
    }
    const bool ok = ran && result.m_bCommitted;
    if (refresh && (ok || refreshOnFailure))
        RefreshParentNodes(nodes);
    ResetSynchronisedChangesetRef();
    return ok;
}

bool CWorkspaceNodeFactory::FileSyncLatest(const VCM::CArray<CNodePtr>& nodes, bool refresh)
{
    TSyncTarget target;
    return SyncNodes(nodes, refresh, false, target);
}

bool CWorkspaceNodeFactory::FileSyncDetailed(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                                             const VCM::CString& changeID)
{
    TSyncTarget target;
    if (changeID.IsEmpty())
    {
        CSyncDetailsDlg dialog(wxGetApp().GetVisibleFrame(), GetRepos(), m_tWorkspace);
        if (!dialog.RunDialog())
            return false;
        if (dialog.IsToLatest())
            target.m_bForce = true;
        else if (dialog.IsToChangeset())
        {
            target.m_eKind = TSyncTarget::CHANGESET;
            target.m_strChange = dialog.GetChangeID();
        }
        else if (dialog.IsToDateTime())
        {
            target.m_eKind = TSyncTarget::DATE_TIME;
            target.m_tWhen = dialog.GetTimestamp();
        }
        else
            target.m_bForce = true;
    }
    else
    {
        target.m_eKind = TSyncTarget::CHANGESET;
        target.m_strChange = changeID;
    }
    return SyncNodes(nodes, refresh, true, target);
}

} // namespace TARNIX::VWX
