// Undoing the pending changes of whole folders: a folder's own add or delete, then its content
// file by file; deleted folders above a path come back first.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
// Reported without failing the revert: the folder is already listed again in the database when its
// directory turns out not to be creatable.
constexpr unsigned int MSG_FOLDER_NOT_RESTORED_ON_DISK = 0x4000003f;
constexpr unsigned int MSG_FOLDER_NOT_IN_PARENT = 0x800001ce;
constexpr unsigned int MSG_FOLDER_REVERT_OTHER_ITEM = 0x800001cf;
constexpr unsigned int MSG_ADDED_FOLDER_DELETED = 0x800001d0;
constexpr unsigned int MSG_DELETED_FOLDER_PRESENT = 0x800001d1;
constexpr unsigned int MSG_FOLDER_REVERT_NO_PARENT = 0x800001d2;
constexpr unsigned int MSG_FOLDER_REVERT_FAILED = 0x800001d3;
constexpr unsigned int MSG_FOLDER_REVERT_NO_PARENT_REV = 0x800001d5;
constexpr unsigned int MSG_CONTENTS_REVERT_FAILED = 0x800001d6;
constexpr unsigned int MSG_CONTENTS_NO_FOLDER = 0x800001d7;
constexpr unsigned int MSG_CONTENTS_NO_REV = 0x800001d8;
constexpr unsigned int MSG_UNADD_NO_PARENT = 0x800001d9;

CFilePath Child(const CFilePath& path, const CString& name)
{
    CFilePath child = path;
    child.Add(name);
    return child;
}

} // namespace

unsigned int CChangeProxy::RevertFolder(CFilePath& path, bool recursive, bool deleteAdded)
{
    return DoRevertFolder(path, recursive, deleteAdded);
}

// Undoes one folder's pending add or delete and, if asked, the changes below it. The order
// matters: a deleted folder is listed again before its content is handled, because the content is
// looked up by path through it, while an added folder leaves its parent last, after the content no
// longer needs it.
unsigned int CChangeProxy::DoRevertFolder(CFilePath& path, bool recursive, bool deleteAdded)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // Without a connection the failure is still returned, just not reported. The path is captured
    // by reference, so the text shows the path as it stands when the message is sent.
    auto report = [connection, &path](unsigned int id)
    {
        if (connection)
            connection->ReportMessage(id, ReportText(path));
    };
    CWSDatabase* const db = m_workspace->GetDB();
    try
    {
        // An empty path means the root folder. It has no parent to be listed in, so the change
        // item steps are skipped and its content is reverted whatever recursive says.
        if (path.GetItemCount() == 0)
            return DoRevertFolderContents(path, db->GetRootFolderID(), deleteAdded);
        // If the parent cannot be found, the deleted folders above are brought back and the lookup
        // is repeated. For a/b/c with a pending delete on a, the first lookup fails, a is restored
        // and the second lookup can succeed. The steps below depend on it, as they take the
        // parent's id from m_userFolderID.
        if (!GetParentFolderID(path, false, true, false, CString()) &&
            (RevertParentFolderDeletes(path) != tnxFileSuccess ||
             !GetParentFolderID(path, false, true, false, CString())))
        {
            report(MSG_FOLDER_REVERT_NO_PARENT);
            return tnxFileFailure;
        }
        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (!db->GetFolderHeadRevRec(m_localStream, m_userFolderID, parent, parentRev, m_folderIter,
                                     m_folderRevIter, true))
        {
            report(MSG_FOLDER_REVERT_NO_PARENT_REV);
            return tnxFileFailure;
        }
        const CString name = path.GetLastItemText();
        unsigned int folderID = 0;
        // The live list is searched first, so a name standing in both lists counts as present.
        // Whichever list matches supplies folderID.
        const bool present = parentRev.SubFolders.FindItem(name, folderID);
        if (!present && !parentRev.DeletedSubFolders.FindItem(name, folderID))
        {
            report(MSG_FOLDER_NOT_IN_PARENT);
            return tnxFileFailure;
        }

        VDB::TChangeItemRecord item;
        const bool hasItem = m_changeItemProxy->GetItem(folderID, false, item, true);
        // An added folder must still be listed, a deleted one listed deleted.
        const bool addUndone = hasItem && item.Type == CHANGE_ITEM_FOLDER_ADD;
        const bool deleteUndone = hasItem && item.Type == CHANGE_ITEM_FOLDER_DELETE;
        if (hasItem && !addUndone && !deleteUndone)
        {
            report(MSG_FOLDER_REVERT_OTHER_ITEM);
            return tnxFileFailure;
        }
        // The item and the parent's listing must agree before anything of this folder is changed.
        // For instance, an add item for a folder found in DeletedSubFolders is refused with
        // MSG_ADDED_FOLDER_DELETED.
        if ((addUndone && !present) || (deleteUndone && present))
        {
            report(addUndone ? MSG_ADDED_FOLDER_DELETED : MSG_DELETED_FOLDER_PRESENT);
            return tnxFileFailure;
        }
        // Taken from the item before the item is deleted; RemoveUnaddedFolder needs it at the end.
        const bool reinstated = addUndone && item.Reinstate();
        if (hasItem)
            m_changeItemProxy->DeleteItem(item);
        if (deleteUndone)
            RestoreDeletedFolder(path, folderID, parentRev);

        unsigned int result = tnxFileSuccess;
        // A folder found deleted without a change item was not deleted by pending work.
        // DoRevertFolderContents passes such entries in too; they skip the content here and come
        // out as tnxFileSuccess.
        if (recursive && (present || hasItem))
            result = DoRevertFolderContents(path, folderID, deleteAdded);

        // Skipped when the content failed to revert, so the folder stays listed around whatever is
        // left in it.
        if (result == tnxFileSuccess && addUndone)
            RemoveUnaddedFolder(path, folderID, reinstated, deleteAdded);
        return result;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FOLDER_REVERT_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Moves the folder from the parent's deleted list back to the live one under its old id. The
// caller must have m_folderRevIter standing on parentRev and the parent held in m_userFolder,
// since both are changed here without a new lookup.
void CChangeProxy::RestoreDeletedFolder(CFilePath& path, unsigned int folderID,
                                        VDB::TFolderRevRecord& parentRev)
{
    const CString name = path.GetLastItemText();
    parentRev.SubFolders.AddItem(name, folderID);
    parentRev.DeletedSubFolders.RemoveItem(folderID);
    m_folderRevIter.Update(&parentRev);
    m_userFolder.SubFolders.AddItem(name, folderID);
    const CString local = m_workspace->MakeExternalPath(path);
    // The empty test comes first, so no directory is attempted without a local path. Either
    // failure is reported, and the listing made above stands.
    if (local.empty() || !VCM::EnsureDirectoryExists(local.wc_str(), true, 0777))
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_FOLDER_NOT_RESTORED_ON_DISK, ReportText(path));
}

void CChangeProxy::RemoveUnaddedFolder(CFilePath& path, unsigned int folderID, bool reinstated,
                                       bool deleteAdded)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TFolderRecord parent;
    VDB::TFolderRevRecord parentRev;
    // Looked up and read afresh, because reverting the content in between used the same iterators
    // and the same held user folder for other folders.
    if (!GetParentFolderID(path, false, true, false, CString()) ||
        !db->GetFolderHeadRevRec(m_localStream, m_userFolderID, parent, parentRev, m_folderIter,
                                 m_folderRevIter, true))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_UNADD_NO_PARENT, ReportText(path));
        return;
    }
    parentRev.SubFolders.RemoveItem(folderID);
    const CString local = m_workspace->MakeExternalPath(path);
    // A reinstated folder goes back to being deleted. The journal removes a folder only when
    // nothing is left in it, so files nobody reverted stay with their folder.
    if (reinstated)
        parentRev.DeletedSubFolders.AddItem(path.GetLastItemText(), folderID);
    // Goes through the transaction instead of deleting at once. A plain add reverted with
    // deleteAdded false loses its listing here but keeps its directory on disk.
    if ((reinstated || deleteAdded) && !local.empty())
        m_pTransaction->FileDelete(local);
    m_folderRevIter.Update(&parentRev);
    m_userFolder.SubFolders.RemoveItem(folderID);
}

// Reverts everything listed in one folder, subfolders before files, and stops at the first
// failure, returning that result. What was reverted before the failure is not undone here.
unsigned int CChangeProxy::DoRevertFolderContents(const CFilePath& path, unsigned int folderID,
                                                  bool deleteAdded)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (folderID == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_CONTENTS_NO_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord rev;
        // The last argument is false where the revision is just read; callers that go on to update
        // it through m_folderRevIter pass true.
        if (!m_workspace->GetDB()->GetFolderHeadRevRec(m_localStream, folderID, folder, rev,
                                                       m_folderIter, m_folderRevIter, false))
        {
            if (connection)
                connection->ReportMessage(MSG_CONTENTS_NO_REV, ReportText(path));
            return tnxFileFailure;
        }
        // The listings are copied first: every revert below rewrites folder revisions.
        const TNamedIDs folders = SortedNames(rev.SubFolders);
        const TNamedIDs deletedFolders = SortedNames(rev.DeletedSubFolders);
        const TNamedIDs files = SortedNames(rev.Files);
        const TNamedIDs deletedFiles = SortedNames(rev.DeletedFiles);
        for (const TNamedIDs* listing : {&folders, &deletedFolders})
            for (const auto& entry : *listing)
            {
                CFilePath child = Child(path, entry.first);
                // The test relies on tnxFileSuccess being zero. DoRevertFolder finds the child
                // again by name, so live and deleted subfolders take the same call.
                if (const unsigned int result = DoRevertFolder(child, true, deleteAdded))
                    return result;
            }
        for (const auto& entry : files)
            if (const unsigned int result =
                    RevertFile(Child(path, entry.first), entry.second, deleteAdded))
                return result;
        // Deleted files are identified by path, with 0 in place of the listed id.
        for (const auto& entry : deletedFiles)
            if (const unsigned int result = RevertFile(Child(path, entry.first), 0, deleteAdded))
                return result;
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CONTENTS_REVERT_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Restores deleted folders above the path from the top down, leaving the path's own last item
// alone: for a/b/c it handles a, then a/b. Going downwards means a is back before a/b needs it as
// its parent.
unsigned int CChangeProxy::RevertParentFolderDeletes(const CFilePath& path)
{
    CWSDatabase* const db = m_workspace->GetDB();
    const unsigned long count = path.GetItemCount();
    // Written as depth + 1 <= count because count is unsigned: count - 1 would wrap for an empty
    // path. With no or one item the loop does not run and the result is success.
    for (unsigned long depth = 1; depth + 1 <= count; ++depth)
    {
        CFilePath prefix;
        for (unsigned long i = 0; i < depth; ++i)
            prefix.AddItem(path.GetItemText(i));
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord rev;
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, folder, rev, prefix,
                                m_localStream.ID, 0, true, false, false) != 0)
            continue;
        // Differs from the lookup above in its last argument alone and so also accepts a deleted
        // folder. If this one fails too, the prefix is unknown and cannot be restored.
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, folder, rev, prefix,
                                m_localStream.ID, 0, true, false, true) == 0)
            return tnxFileFailure;
        VDB::TChangeItemRecord item;
        // Just a pending delete can be reverted. A folder whose deletion has no such item makes
        // the whole call fail.
        if (!m_changeItemProxy->GetItem(folder.ID, false, item, true) ||
            item.Type != CHANGE_ITEM_FOLDER_DELETE)
            return tnxFileFailure;
        // Not recursive: the folder itself is enough to reach the path, and pending changes
        // elsewhere in it must stay.
        if (const unsigned int result = DoRevertFolder(prefix, false, false))
            return result;
    }
    return tnxFileSuccess;
}

} // namespace TARNIX::VRW
