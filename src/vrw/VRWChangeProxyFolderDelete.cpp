// Recording the deletion of whole folders: the content file by file, then the folder itself
// (an added folder's add is undone instead). The journaled removal of a folder path takes
// only folders that hold no files, so a file nobody asked to delete keeps its folder.

#include "vcm/VCMException.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <utility>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
// Deleting a folder runs in two passes over its tree: one that only looks for checked-out files,
// then one that records deletions from the deepest folders upwards. Listing a folder and recording
// its deletion share the held user folder record and the database iterators, so names are copied
// out before the recursion, and a folder's parent is looked up only after its content is done.
// What is recorded for the folder itself depends on whether it already has a change item. Failures
// are reported where they are found and travel up as nonzero results, zero being success.
constexpr unsigned int MSG_FOLDER_HAS_CHECKOUTS = 0x80000143;
constexpr unsigned int MSG_CHECKOUT_TEST_FAILED = 0x80000144;
constexpr unsigned int MSG_CHECKED_OUT_FILE = 0x80000145;
constexpr unsigned int MSG_CONTENT_NOT_DELETED = 0x80000146;
constexpr unsigned int MSG_FOLDER_DELETE_FAILED = 0x80000147;
constexpr unsigned int MSG_FOLDER_NO_PARENT = 0x80000148;
constexpr unsigned int MSG_FOLDER_NOT_LISTED = 0x80000149;
constexpr unsigned int MSG_FOLDER_NO_RECORD = 0x8000014a;
constexpr unsigned int MSG_CONTENTS_FAILED = 0x8000014f;
constexpr unsigned int MSG_CONTENTS_NOT_CONTROLLED = 0x80000150;
constexpr unsigned int MSG_FOLDER_NO_PARENT_REV = 0x800001a8;
constexpr unsigned int MSG_FOLDER_NO_NEW_REV = 0x800001a7;
constexpr unsigned int MSG_FOLDER_OTHER_ITEM = 0x800001a9;
constexpr unsigned int MSG_UNADD_PARENT_REV = 0x800002f5;
constexpr unsigned int MSG_DELETE_PARENT_REV = 0x800002f6;
constexpr unsigned int MSG_REDELETE_NO_PARENT = 0x8000027c;
constexpr unsigned int MSG_REDELETE_FAILED = 0x8000027d;

void ReportPath(VRM::IConnectionProxyBase* connection, unsigned int id, const CFilePath& path)
{
    if (connection)
        connection->ReportMessage(id, ReportText(path));
}

// Works on a copy, so the loops below can build one child after another from the same unchanged
// parent path.
CFilePath Child(const CFilePath& path, const CString& name)
{
    CFilePath child = path;
    child.Add(name);
    return child;
}

} // namespace

// Appends the names to the caller's lists, which are not cleared first, and returns false when no
// record is found for the path. Callers get copies rather than the record because they recurse or
// delete while walking the lists, and both move the shared iterator.
bool CChangeProxy::ListUserFolder(const CFilePath& path, TFolderListing& folders,
                                  TFileListing& files)
{
    // The order matters: the held record is dealt with first, then dropped by clearing its ID and
    // path, because the lookup below moves m_userFolderIter to another folder. Members left
    // describing the old folder would no longer match the iterator's position.
    UpdateUserFolderRec();
    m_userFolder.FolderID = 0;
    m_userFolderPath.Empty();
    VDB::TUserFolderRecord record;
    if (m_workspace->GetDB()->GetUserFolder(m_userFolderIter, record, path, true, false, false,
                                            nullptr, CString()) == 0)
        return false;
    CString name;
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    for (__POSITION* at = record.SubFolders.GetStartPosition(); at;)
    {
        record.SubFolders.GetNextItem(at, name, id);
        folders.push_back(name);
    }
    for (__POSITION* at = record.Files.GetStartPosition(); at;)
    {
        // Only the name and ID are kept; the other three values are fetched because GetNextItem
        // hands them all out together.
        record.Files.GetNextItem(at, name, id, revision, syncLevel, modTime);
        files.emplace_back(name, id);
    }
    return true;
}

// Refuses the whole deletion before anything is recorded if a file at any depth is checked out.
// When a file is the reason, the connection gets two messages: one naming the file, from
// FolderHasCheckouts, and the one for the requested folder here.
unsigned int CChangeProxy::DeleteFolder(CFilePath& path, const CString& changeID,
                                        bool deleteFromDisk)
{
    if (FolderHasCheckouts(path))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_FOLDER_HAS_CHECKOUTS, ReportText(path));
        return tnxFileFailure;
    }
    if (const unsigned int result = DoDeleteFolder(path, changeID, deleteFromDisk))
        return result;
    // DoDeleteFolder doesn't journal the removal of the folder it is given; its caller does that
    // afterwards. For a/b/c, deleting a journals c, then b, and finally a here, so a folder
    // follows the ones inside it.
    if (deleteFromDisk)
    {
        const CString local = m_workspace->MakeExternalPath(path);
        if (!local.empty() && path.GetItemCount() != 0)
            m_pTransaction->FileDelete(local);
    }
    return tnxFileSuccess;
}

// Goes depth first and stops at the first checked-out file. A folder that can't be listed counts
// as having no checkouts; DoDeleteFolderContents lists it again later and returns
// tnxFileNotControlled for it.
bool CChangeProxy::FolderHasCheckouts(const CFilePath& path)
{
    try
    {
        TFolderListing folders;
        TFileListing files;
        if (!ListUserFolder(path, folders, files))
            return false;
        for (const CString& name : folders)
            if (FolderHasCheckouts(Child(path, name)))
                return true;
        VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
        for (const auto& file : files)
            if (locks->IsFileCheckedOut(file.second))
            {
                if (VRM::IConnectionProxyBase* const connection = GetConnection())
                    connection->ReportMessage(MSG_CHECKED_OUT_FILE, ReportText(path), file.first);
                return true;
            }
        return false;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_CHECKOUT_TEST_FAILED, ReportText(path));
        // An unanswered question counts as a checkout, so an error while testing blocks the
        // deletion instead of letting it go ahead. In a nested call the true passes straight up,
        // without a further message from the outer levels.
        return true;
    }
}

// Subfolders go first, each through DoDeleteFolder, which calls back into this method for the next
// level down. The files directly in the folder follow, and the first one that fails ends the loop
// with its result.
unsigned int CChangeProxy::DoDeleteFolderContents(const CFilePath& path, const CString& changeID,
                                                  bool deleteFromDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        TFolderListing folders;
        TFileListing files;
        if (!ListUserFolder(path, folders, files))
        {
            if (connection)
                connection->ReportMessage(MSG_CONTENTS_NOT_CONTROLLED, ReportText(path));
            return tnxFileNotControlled;
        }
        for (const CString& name : folders)
        {
            // A named variable is needed because DoDeleteFolder takes its path by non-const
            // reference, which can't bind to the temporary that Child returns.
            CFilePath child = Child(path, name);
            const unsigned int result = DoDeleteFolder(child, changeID, deleteFromDisk);
            if (deleteFromDisk && result != 0)
                return result;
            // Only folders without files go at commit: files that stay keep their folder.
            const CString local = m_workspace->MakeExternalPath(child);
            if (!local.empty())
                m_pTransaction->FileDelete(local);
        }
        for (const auto& file : files)
        {
            CFilePath child = Child(path, file.first);
            if (const unsigned int result = DeleteFile(child, nullptr, changeID, deleteFromDisk))
                return result;
        }
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CONTENTS_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Content goes first, and the folder's own record only after that succeeds. Exceptions are
// reported and turned into tnxFileFailure, so the recursion above has to check result codes only.
unsigned int CChangeProxy::DoDeleteFolder(CFilePath& path, const CString& changeID,
                                          bool deleteFromDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (const unsigned int result = DoDeleteFolderContents(path, changeID, deleteFromDisk))
        {
            // An uncontrolled folder was already reported while its content was being listed, so
            // only other failures get this extra message.
            if (result != tnxFileNotControlled)
                ReportPath(connection, MSG_CONTENT_NOT_DELETED, path);
            return result;
        }
        // Looked up only now, since listing and deleting the content has moved the held user
        // folder and the iterators that FindFolderToDelete fills and relies on.
        unsigned int folderID = 0;
        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (const unsigned int result =
                FindFolderToDelete(path, changeID, folderID, parent, parentRev))
            return result;
        VDB::TChangeItemRecord item;
        const bool hasItem = m_changeItemProxy->GetItem(folderID, false, item, true);
        VDB::TChangeRecord change;
        // With an existing item, the change it belongs to supplies the RefNo for the parent's new
        // revision. The change asked for is used when there is no item, or when the item's own
        // change isn't found. In the no-item case change.ID is also the row the new delete item is
        // added to.
        if (!hasItem || !m_changeItemProxy->GetChangeFromID(item.ChangeID, change, false))
            m_changeItemProxy->GetChange(changeID, change, false, true);
        if (!CreateNewFolderRevRec(parent, parentRev, change.RefNo))
        {
            ReportPath(connection, MSG_FOLDER_NO_NEW_REV, path);
            return tnxFileFailure;
        }
        if (!hasItem)
            return RecordFolderDelete(path, changeID, folderID, parent.ID, change.ID, parentRev);
        // An existing item is acceptable only if it is the folder's own add, which can be undone.
        // Any other type is refused, as it can't be turned into a delete by the steps below.
        if (item.Type != CHANGE_ITEM_FOLDER_ADD)
        {
            ReportPath(connection, MSG_FOLDER_OTHER_ITEM, path);
            return tnxFileFailure;
        }
        return UndoFolderAdd(path, changeID, folderID, item, parentRev);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FOLDER_DELETE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Fills folderID, parent and parentRev for the calls that follow. GetParentFolderID has to come
// first because it loads the parent into m_userFolder, whose SubFolders then give the ID by name.
// A path without items is refused before its last name is asked for. A name that isn't listed
// gives tnxFileNotControlled, the other problems tnxFileFailure.
unsigned int CChangeProxy::FindFolderToDelete(CFilePath& path, const CString& changeID,
                                              unsigned int& folderID, VDB::TFolderRecord& parent,
                                              VDB::TFolderRevRecord& parentRev)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (path.GetItemCount() == 0 || !GetParentFolderID(path, false, true, false, changeID))
    {
        ReportPath(connection, MSG_FOLDER_NO_PARENT, path);
        return tnxFileFailure;
    }
    if (!m_userFolder.SubFolders.FindItem(path.GetLastItemText(), folderID))
    {
        ReportPath(connection, MSG_FOLDER_NOT_LISTED, path);
        return tnxFileNotControlled;
    }
    if (m_workspace->GetDB()->GetStreamFolder(m_folderIter, m_folderRevIter, parent, parentRev,
                                              path, m_localStream.ID, 0, false, false, false) == 0)
    {
        ReportPath(connection, MSG_FOLDER_NO_PARENT_REV, path);
        return tnxFileFailure;
    }
    TARNIX_INVARIANT(folderID != 0);
    return tnxFileSuccess;
}

// Takes the folder out of the parent's revision, then removes its revisions in the local stream,
// its change item and its folder record. No delete item is written. A missing parent revision is
// remembered in result while the remaining steps still run.
unsigned int CChangeProxy::UndoFolderAdd(CFilePath& path, const CString& changeID,
                                         unsigned int folderID, VDB::TChangeItemRecord& item,
                                         VDB::TFolderRevRecord& parentRev)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    unsigned int result = tnxFileSuccess;
    if (m_folderRevIter.GetEqual(&parentRev, true))
    {
        parentRev.SubFolders.RemoveItem(folderID);
        m_folderRevIter.Update(&parentRev);
    }
    else
    {
        ReportPath(connection, MSG_UNADD_PARENT_REV, path);
        result = tnxFileFailure;
    }
    VDB::TFolderRevRecord rev;
    rev.ID = folderID;
    rev.Stream = m_localStream.ID;
    rev.Revision = 1;
    // Each pass seeks the first revision at or after the key in rev, and rev then holds the record
    // found. With revisions 1 and 2, the first pass deletes 1, the next seek lands on 2, and the
    // one after reaches another folder or stream, or nothing, and ends the loop. Revisions in
    // other streams stay.
    while (m_folderRevIter.GetGTE(&rev, true) && rev.ID == folderID &&
           rev.Stream == m_localStream.ID)
        m_folderRevIter.Delete(&rev);
    m_changeItemProxy->DeleteItem(item);
    VDB::TFolderRecord folder;
    folder.ID = folderID;
    if (!m_folderIter.GetEqual(&folder, true))
    {
        ReportPath(connection, MSG_FOLDER_NO_RECORD, path);
        return tnxFileFailure;
    }
    m_folderIter.Delete(&folder);
    ForgetSubFolder(path, changeID, folderID);
    return result;
}

unsigned int CChangeProxy::RecordFolderDelete(CFilePath& path, const CString& changeID,
                                              unsigned int folderID, unsigned int parentID,
                                              unsigned int changeRowID,
                                              VDB::TFolderRevRecord& parentRev)
{
    // FolderID is the parent and FileID the deleted folder itself. ReDeleteFolder fills its item
    // the same way, so both must change together.
    VDB::TChangeItemRecord added;
    added.Type = CHANGE_ITEM_FOLDER_DELETE;
    added.Path = path;
    added.FolderID = parentID;
    added.FileID = folderID;
    added.SetLocalBaseRevision(0);
    // Added before the parent is touched: if this fails, the parent's lists still show the folder
    // as present.
    if (m_changeItemProxy->AddItem(changeRowID, added) != 0)
        return tnxFileFailure;
    unsigned int result = tnxFileSuccess;
    if (m_folderRevIter.GetEqual(&parentRev, true))
    {
        // The entry moves from one list to the other instead of vanishing, which keeps the name
        // and ID where ReDeleteFolder can find them.
        parentRev.SubFolders.RemoveItem(folderID);
        parentRev.DeletedSubFolders.AddItem(path.GetLastItemText(), folderID);
        m_folderRevIter.Update(&parentRev);
    }
    else
    {
        ReportPath(GetConnection(), MSG_DELETE_PARENT_REV, path);
        result = tnxFileFailure;
    }
    ForgetSubFolder(path, changeID, folderID);
    return result;
}

void CChangeProxy::ForgetSubFolder(CFilePath& path, const CString& changeID, unsigned int folderID)
{
    // Held again for the parent: the records written since may have moved the held one.
    if (GetParentFolderID(path, false, true, false, changeID))
        m_userFolder.SubFolders.RemoveItem(folderID);
}

// Records the delete item again for a folder the parent's revision already lists as deleted. Only
// the item is added; the parent's lists are left as they are and the content isn't visited.
unsigned int CChangeProxy::ReDeleteFolder(CFilePath& path, const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (path.GetItemCount() == 0 || m_workspace->GetDB()->GetStreamFolder(
                                            m_folderIter, m_folderRevIter, parent, parentRev, path,
                                            m_localStream.ID, 0, false, false, true) == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REDELETE_NO_PARENT, ReportText(path));
            return tnxFileFailure;
        }
        unsigned int folderID = 0;
        // The name must be among the deleted subfolders, as this is the only source of the ID. A
        // folder that isn't there fails without a message.
        if (!parentRev.DeletedSubFolders.FindItem(path.GetLastItemText(), folderID))
            return tnxFileFailure;
        VDB::TChangeRecord change;
        m_changeItemProxy->GetChange(changeID, change, false, true);
        VDB::TChangeItemRecord item;
        item.Type = CHANGE_ITEM_FOLDER_DELETE;
        item.Path = path;
        item.FolderID = parent.ID;
        item.FileID = folderID;
        return m_changeItemProxy->AddItem(change.ID, item) == 0 ? tnxFileSuccess : tnxFileFailure;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REDELETE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

} // namespace TARNIX::VRW
