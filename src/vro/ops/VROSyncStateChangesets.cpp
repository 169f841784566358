// Sync changeset planning: the changesets between the selection's sync levels and the target,
// and the workspace's local changesets, become per-folder actions (VROSyncState.h).
//
// An item undoes its changeset when the target is below the changeset's RefNo, else applies
// it. Applied items are recorded with overwrite (the latest new revision wins), undone ones
// without (the earliest undone base revision wins). Local changesets count with RefNo 0 when
// syncing to latest (applied) and 0xFFFFFFFF otherwise (undone).

#include "vroops/VROSyncState.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

enum TItemType : unsigned short
{
    ITEM_FILE_ADD = 0,
    ITEM_FILE_EDIT = 1,
    ITEM_FOLDER_ADD = 2,
    ITEM_FILE_DELETE = 3,
    ITEM_FOLDER_DELETE = 4,
};

bool PathExists(const CString& path)
{
    std::string native;
    struct stat st;
    return !path.empty() && VCM::ToFileSystemName(path, native) &&
           ::lstat(native.c_str(), &st) == 0;
}

} // namespace

unsigned int CSyncState::DestinationFolderID(const CFilePath& path)
{
    VRW::CWSDatabase& db = *m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> folders(&db.GetUserFolderTable(), 0,
                                                   m_wsSyncProxy->GetTransaction());
    VDB::TUserFolderRecord destination;
    const unsigned int id =
        db.GetUserFolder(folders, destination, path, false, true, false, nullptr, CString());
    folders.Close();
    return id;
}

bool CSyncState::MovedOwnAdd(const TChangeItem& item)
{
    // The workspace's own add coming back, of a file the user has moved into another folder
    // since: the destination lists it (with the revision the move checked in), and the pending
    // move keeps it there.
    VDB::CTransaction* const transaction = m_wsSyncProxy->GetTransaction();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> own;
    VRW::CChangeItemProxy* itemProxy = m_pWalkItemsTxn == transaction ? m_pWalkItems : nullptr;
    if (!itemProxy)
    {
        own = m_workspace->GetChangeItemProxy(transaction);
        itemProxy = own.GetObject();
    }
    VDB::TChangeItemRecord pending;
    if (!itemProxy || !itemProxy->GetItem(item.m_nFileID, true, pending, false) ||
        pending.Type != VRW::CHANGE_ITEM_FILE_EDIT || pending.RenamePath.GetItemCount() == 0 ||
        pending.RenamePath.IsPathSame(item.m_oPath))
        return false;
    VDB::TUserFolderRecord* folder = CachedFolder(DestinationFolderID(pending.RenamePath), true);
    unsigned int revision = 0;
    long modTime = 0;
    return folder && FindEntry(*folder, item.m_nFileID, revision, modTime);
}

bool CSyncState::ProcessChangesets(unsigned int target, unsigned int lower, unsigned int upper)
{
    if (target == lower && target == upper)
        return true;
    unsigned int from = 0;
    unsigned int to = 0;
    if (target > upper)
    {
        from = lower + 1;
        to = target;
    }
    else
    {
        to = upper;
        from = target < lower ? target : lower + 1;
    }
    if (lower == 0xFFFFFFFFu && target > upper)
        from = 0; // nothing selected held a level: everything up to the target
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = m_workspace->GetChangesBetweenRefs(from, to);
    if (!changes.IsOk())
        return true;
    // One reader of the pending change items for every add of the walk, instead of one made
    // (and its index of the file items read) for each; it goes with the walk.
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> walkItems =
        m_workspace->GetChangeItemProxy(m_wsSyncProxy->GetTransaction());
    struct TWalkItems
    {
        CSyncState& sync;
        ~TWalkItems()
        {
            sync.m_pWalkItems = nullptr;
            sync.m_pWalkItemsTxn = nullptr;
        }
    } walkScope{*this};
    m_pWalkItems = walkItems.GetObject();
    m_pWalkItemsTxn = m_wsSyncProxy->GetTransaction();
    unsigned int count = 0;
    for (bool more = changes->GetFirst(); more; more = changes->GetNext())
        ++count;
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    unsigned int j = 0;
    for (bool more = changes->GetFirst(); more; more = changes->GetNext())
    {
        ++j;
        const VDB::TChangeRecord record = changes->GetRecord();
        // A pending merge or unshelve waits for its own integration: its items are the user's
        // work to come, not revisions the disk has to be brought to.
        if (record.StreamID == VRW::WS_STREAM_PARENT && !record.IsMergeChange())
            ProcessChangeset(target, *changes.GetObject(), record.RefNo, true, false);
        if (connection)
        {
            connection->OnProgressUpdate(
                static_cast<int>(std::min(j, count) * 100 / std::max(count, 1u)), nullptr);
        }
    }
    return true;
}

bool CSyncState::ProcessCurrentChangesets(unsigned int target)
{
    if (m_bForce)
        return true;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = m_workspace->GetLocalChanges();
    if (!changes.IsOk())
        return true;
    for (bool more = changes->GetFirst(); more; more = changes->GetNext())
        ProcessChangeset(target, *changes.GetObject(), m_bToLatest ? 0 : 0xFFFFFFFFu, m_bToLatest,
                         true);
    return true;
}

bool CSyncState::ProcessChangeset(unsigned int target, VRW::CChangeEnum& changeset,
                                  unsigned int refNo, bool overwrite, bool current)
{
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items =
        changeset.GetItems(m_wsSyncProxy->GetTransaction());
    if (!items.IsOk())
        return true;
    for (bool more = items->GetFirst(); more; more = items->GetNext())
    {
        // The plan takes no item's time.
        const TChangeItem* item = items->GetItem(false);
        // An item the workspace left out brings nothing to disk.
        if (!item || item->m_nRefused != 0)
            continue;
        bool relevant = false;
        for (int i = 0; i < m_folderPaths.GetCount() && !relevant; ++i)
            relevant = item->m_oPath.IsSupersetOf(m_folderPaths[i]);
        if (!relevant && item->m_nType == ITEM_FOLDER_ADD)
        {
            for (int i = 0; i < m_filePaths.GetCount() && !relevant; ++i)
                relevant = m_filePaths[i].IsSupersetOf(item->m_oPath);
        }
        else if (!relevant && item->m_nType != ITEM_FOLDER_DELETE)
        {
            for (int i = 0; i < m_fileIDs.GetCount() && !relevant; ++i)
                relevant = m_fileIDs[i] == item->m_nFileID;
        }
        // A folder item's number is a folder's: a file of the same number is not changed.
        if (current && item->m_nFileID != 0 && item->m_nType != ITEM_FOLDER_ADD &&
            item->m_nType != ITEM_FOLDER_DELETE)
            m_localItemFiles.push_back(item->m_nFileID);
        if (relevant)
            ProcessItem(target, refNo, *item, overwrite, current);
    }
    return true;
}

void CSyncState::ProcessItem(unsigned int target, unsigned int refNo, const TChangeItem& item,
                             bool overwrite, bool current)
{
    const bool undo = target < refNo;
    const bool write = overwrite && !undo;
    TAction action;
    action.path = item.m_oPath;
    action.nID = item.m_nFileID;
    action.nParentID = item.m_nFolderID;
    switch (item.m_nType)
    {
    case ITEM_FILE_ADD:
        PlanFileAdd(item, current, undo, write, action);
        return;
    case ITEM_FILE_DELETE:
        if (m_wsSyncProxy->IsFileUnderReview(item.m_nFileID))
            return;
        action.nAction = undo ? ACTION_WRITE : ACTION_DELETE;
        action.nRevision = item.m_nLocalBaseRevision;
        AddFolderFileAction(item.m_nFolderID, action, write, false);
        return;
    case ITEM_FILE_EDIT:
        if (m_wsSyncProxy->IsFileUnderReview(item.m_nFileID))
            return;
        if (undo)
        {
            action.nAction = ACTION_WRITE;
            action.nRevision = item.m_nLocalBaseRevision;
            AddFolderFileAction(item.m_nFolderID, action, write, false);
            return;
        }
        if (current || item.m_oRenamePath.GetItemCount() == 0)
            PlanFileEdit(item, write, action);
        else
            PlanSubmittedRename(item, write, action);
        return;
    case ITEM_FOLDER_ADD:
        action.nAction = undo ? ACTION_DELETE : ACTION_WRITE;
        action.nRevision = 1;
        AddFolderFolderAction(item.m_nFolderID, action, write);
        return;
    case ITEM_FOLDER_DELETE:
        action.nAction = undo ? ACTION_WRITE : ACTION_DELETE;
        action.nRevision = item.m_nLocalBaseRevision;
        AddFolderFolderAction(item.m_nFolderID, action, write);
        return;
    default:
        return;
    }
}

void CSyncState::PlanFileAdd(const TChangeItem& item, bool current, bool undo, bool write,
                             TAction& action)
{
    // A pending add moved into another folder keeps the folder it was added in; its path says
    // where the file is, and that folder's record lists it.
    unsigned int key = item.m_nFolderID;
    if (current)
        if (const unsigned int placed = DestinationFolderID(item.m_oPath))
            key = placed;
    action.nParentID = key;
    if (VDB::TUserFolderRecord* folder = CachedFolder(key, false))
    {
        unsigned int revision = 0;
        long modTime = 0;
        if (FindEntry(*folder, item.m_nFileID, revision, modTime) &&
            (revision & kRevisionMask) == 0)
            return;
    }
    if (!current && !undo && MovedOwnAdd(item))
        return;
    if (m_wsSyncProxy->IsFileUnderReview(item.m_nFileID))
        return;
    action.nAction = undo ? ACTION_DELETE : ACTION_WRITE;
    action.nRevision = item.m_nLocalNewRevision;
    AddFolderFileAction(key, action, write, false);
}

void CSyncState::PlanFileEdit(const TChangeItem& item, bool write, TAction& action)
{
    action.nAction = ACTION_WRITE;
    action.nRevision = item.m_nLocalNewRevision;
    unsigned int key = item.m_nFolderID;
    if (item.m_oRenamePath.GetItemCount() != 0)
    {
        action.path = item.m_oRenamePath;
        // A pending move into another folder: the item still names the folder the file was
        // checked out in, but the file now lives in the destination, whose record lists it.
        // Planned under the old folder, the file would be listed there again at its old name.
        if (!item.m_oPath.IsPathSame(item.m_oRenamePath))
        {
            key = DestinationFolderID(item.m_oRenamePath);
            action.nParentID = key;
        }
    }
    AddFolderFileAction(key, action, write, false);
}

void CSyncState::PlanSubmittedRename(const TChangeItem& item, bool write, TAction& action)
{
    // A rename in a submitted changeset: the old path first, then the new one.
    const bool caseOnly =
        item.m_oPath.IsEqualTo(item.m_oRenamePath, false) ||
        item.m_oPath.GeneratePath().CmpNoCase(item.m_oRenamePath.GeneratePath()) == 0;
    if (!(PathExists(m_workspace->MakeExternalPath(item.m_oRenamePath)) && !caseOnly))
    {
        action.nAction = caseOnly ? ACTION_DROP_ENTRY : ACTION_DELETE;
        action.nRevision = item.m_nLocalNewRevision;
        AddFolderFileAction(item.m_nFolderID, action, write, false);
    }
    TAction renamed = action;
    renamed.nAction = ACTION_WRITE_RENAMED;
    renamed.nRevision = item.m_nLocalNewRevision;
    renamed.path = item.m_oRenamePath;
    if (item.m_oPath.IsPathSame(item.m_oRenamePath))
    {
        AddFolderFileAction(item.m_nFolderID, renamed, write, true);
        return;
    }
    const unsigned int destinationID = DestinationFolderID(item.m_oRenamePath);
    if (destinationID == 0)
        return;
    renamed.nParentID = destinationID;
    AddFolderFileAction(destinationID, renamed, write, false);
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> itemProxy =
        m_workspace->GetChangeItemProxy(m_wsSyncProxy->GetTransaction());
    VDB::TChangeItemRecord pending;
    if (itemProxy.IsOk() && itemProxy->GetItem(item.m_nFileID, true, pending, true))
    {
        pending.Path = item.m_oRenamePath;
        pending.FolderID = destinationID;
        itemProxy->UpdateItem(pending);
        // The walk's reader looks again with a reader of its own from here on.
        m_pWalkItems = nullptr;
        m_pWalkItemsTxn = nullptr;
    }
}

} // namespace TARNIX::VRO
