// Folders that enter a workspace's pending work: the folder lookup's creation of missing
// folders, and the local folder revisions they and the other operations write.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_INITIAL_UPDATE_NOT_DONE = 0x40000001;
constexpr unsigned int MSG_PARENT_NO_LOCAL_HEAD = 0x80000160;
constexpr unsigned int MSG_NO_FOLDER_REVISION = 0x800001AD;
constexpr unsigned int MSG_NEW_FOLDER_UNREADABLE = 0x80000163;
constexpr unsigned int MSG_FOLDER_ADD_FAILED = 0x8000015F;
// Has the same value as MSG_FOLDER_ADD_FAILED, so a refused link is reported under the same id as
// a failed add.
constexpr unsigned int MSG_FOLDER_IS_LINK = 0x8000015F;
constexpr unsigned int MSG_PATH_FOLDER_MISSING = 0x8000032B;
constexpr unsigned int MSG_PATH_FOLDER_NOT_CREATED = 0x8000032C;
constexpr unsigned int MSG_PATH_FOLDER_NOT_REINSTATED = 0x8000032D;
constexpr unsigned int MSG_READD_NO_FOLDER = 0x8000027A;
constexpr unsigned int MSG_READD_FAILED = 0x8000027B;
constexpr unsigned int MSG_REINSTATE_ANCESTOR_MISSING = 0x80000291;
constexpr unsigned int MSG_REINSTATE_NO_HOLDING_FOLDER = 0x800001BD;
constexpr unsigned int MSG_REINSTATE_NO_FOLDER = 0x800001BC;
constexpr unsigned int MSG_REINSTATE_NO_STREAM_ENTRY = 0x800001BB;
constexpr unsigned int MSG_REINSTATE_PARENT_NOT_IN_STREAM = 0x800001BA;
constexpr unsigned int MSG_REINSTATE_HAS_ITEM = 0x800001B9;
constexpr unsigned int MSG_REINSTATE_NO_FOLDER_REVISION = 0x800001B8;
constexpr unsigned int MSG_REINSTATE_PARENT_REVISION_UNREADABLE = 0x800002F3;
constexpr unsigned int MSG_REINSTATE_FOLDER_FAILED = 0x800001BE;
constexpr unsigned int MSG_NAME_TOO_LONG = 0x800003AC;
} // namespace

// Makes sure that the folders along a path exist in the pending work, walking down from the root.
// m_userFolder.FolderID is the cursor: AddPathItem expects the current folder's id there and
// leaves the next one's. For a/b it starts at the root's id, then holds a's, then b's.
unsigned int CChangeProxy::AddFolder(CFilePath& path, const CString& changeID, bool createOnDisk)
{
    ForgetAddFolder();
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    // Entries still held in m_userFolder are written back first, because the record is reused as
    // the cursor below and they would be lost.
    UpdateUserFolderRec();
    // A negative result means that no item is too long. The whole path is tested before the walk,
    // so a name that cannot be held deep in the path does not leave the folders above it added.
    if (UnholdableItem(path) >= 0)
    {
        if (connection)
            connection->ReportMessage(MSG_NAME_TOO_LONG, ReportText(path));
        return tnxFileFailure;
    }
    const CString external = m_workspace->MakeExternalPath(path);
    // Tests the full path; links further up are met by AddPathItem during the walk.
    if (!external.empty() && VCM::IsSymbolicLink(external))
        return tnxFileFailure;
    // The held record walks the path; no later lookup may take it for its own.
    m_userFolderPath.Empty();
    m_userFolder.FolderID = db->GetRootFolderID();
    m_bUserFolderModified = false;
    if (path.GetItemCount() == 0)
        return tnxFileSuccess;
    // Built before the walk, since looking up an item may change its spelling in path. Messages
    // thus show the path as it was asked for.
    const CString text = ReportText(path);
    CFilePath prefix;
    // Stops at the first item that fails. Folders already added for earlier items are not taken
    // back here.
    for (unsigned long index = 0; index < path.GetItemCount(); ++index)
        if (!AddPathItem(path, index, prefix, text, changeID, createOnDisk))
            return tnxFileFailure;
    m_userFolderPath.Empty();
    m_bUserFolderModified = false;
    return tnxFileSuccess;
}

// Takes one step down the path. The cases are tried in order: a folder already listed, one listed
// as deleted, a link on disk, and finally a new folder. A false result ends the walk with
// m_userFolder.FolderID set to 0, so the cursor does not keep pointing at a folder halfway down.
bool CChangeProxy::AddPathItem(CFilePath& path, unsigned long index, CFilePath& prefix,
                               const CString& text, const CString& changeID, bool createOnDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    // Copied because the held record is overwritten below, while the message and the revision
    // lookup still need the starting id.
    const unsigned int current = m_userFolder.FolderID;
    auto missing = [&]()
    {
        if (connection)
            connection->ReportMessage(MSG_PATH_FOLDER_MISSING, text, ReportText(prefix),
                                      VCM::CSmartString(static_cast<int>(current)));
        m_userFolder.FolderID = 0;
        return false;
    };
    prefix.Add(path.GetItemText(index));
    VDB::TUserFolderRecord key;
    key.FolderID = current;
    if (!m_userFolderIter.GetEqual(&key))
        return missing();
    // Until here the held record may carry nothing valid but its id; the search below needs the
    // stored SubFolders.
    m_userFolder = key;
    unsigned int id = 0;
    if (m_userFolder.SubFolders.FindItem(path, index, id))
    {
        // FindItem works on path itself and may put the stored spelling there, so the last item of
        // prefix is taken again from path.
        prefix.RemoveLastItem();
        prefix.Add(path.GetItemText(index));
        m_userFolder.FolderID = id;
        return true;
    }
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord folderRev;
    if (!db->GetFolderHeadRevRec(m_localStream, current, folder, folderRev, m_folderIter,
                                 m_folderRevIter, false))
        return missing();
    // A deleted folder of this name comes back under its old id instead of getting a second folder
    // beside it.
    if (folderRev.DeletedSubFolders.FindItem(path, index, id))
    {
        prefix.RemoveLastItem();
        prefix.Add(path.GetItemText(index));
        return ReinstatePathItem(prefix, id, text, changeID);
    }
    // A link on the way is recorded once, as the link it is, and not descended through.
    if (const CString linkExternal = m_workspace->MakeExternalPath(prefix);
        !linkExternal.empty() && VCM::IsSymbolicLink(linkExternal))
    {
        // The link goes to AddFile as a file, yet the step still returns false: the path leads
        // through something that is not a folder, so the rest of it cannot be added.
        CFilePath link(prefix);
        AddFile(link, false, nullptr, false, CString(), changeID);
        UpdateUserFolderRec();
        m_userFolderPath.Empty();
        m_userFolder.FolderID = 0;
        if (connection)
            connection->ReportMessage(MSG_PATH_FOLDER_NOT_CREATED, text, ReportText(prefix));
        return false;
    }
    CFilePath created(prefix);
    // Zero means that no folder was found or made. Passing this and changeID lets the lookup
    // create the folder under the change; lookups meant just to find a folder pass nullptr and an
    // empty id.
    if (db->GetUserFolder(m_userFolderIter, m_userFolder, created, true, true, false, this,
                          changeID) == 0)
    {
        if (connection)
            connection->ReportMessage(MSG_PATH_FOLDER_NOT_CREATED, text, ReportText(prefix));
        m_userFolder.FolderID = 0;
        return false;
    }
    const CString prefixExternal = m_workspace->MakeExternalPath(prefix);
    // Without a local path there is nothing to make on disk, and the entry in the database is
    // enough.
    if (prefixExternal.empty())
        return true;
    // With createOnDisk the directory is made at once. Otherwise it is handed to the transaction,
    // and then just if nothing exists at that place yet.
    if (createOnDisk)
        VCM::EnsureDirectoryExists(prefixExternal.wc_str(), false, 0777);
    else if (!VCM::CheckFileExists(prefixExternal.wc_str()))
        m_pTransaction->FolderAdd(prefixExternal);
    return true;
}

// Brings back one deleted folder on the path, without its content, and sets the walk's cursor on
// it. The cursor must be set here because RecordReinstatedFolder leaves m_userFolder.FolderID at
// 0.
bool CChangeProxy::ReinstatePathItem(const CFilePath& prefix, unsigned int id, const CString& text,
                                     const CString& changeID)
{
    const CString prefixExternal = m_workspace->MakeExternalPath(prefix);
    CFilePath again(prefix);
    if (ReinstateFolder(id, again, false, changeID) != 0)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_PATH_FOLDER_NOT_REINSTATED, text, ReportText(prefix));
        m_userFolder.FolderID = 0;
        return false;
    }
    // Written back before FolderID is changed below, so held entries cannot end up under the
    // reinstated folder's id.
    UpdateUserFolderRec();
    m_userFolderPath.Empty();
    if (!prefixExternal.empty())
        m_pTransaction->FolderAdd(prefixExternal);
    m_userFolder.FolderID = id;
    return true;
}

// Finds the user-folder record for a path without creating folders. It uses an iterator of its own
// and the caller's record, so m_userFolder and m_userFolderIter are not moved by the lookup.
// Returns 0 when nothing is found.
unsigned int CChangeProxy::ReadHoldingFolder(const CFilePath& path, VDB::TUserFolderRecord& holder)
{
    // Its own lookup reads the table: this proxy's held entries go there first.
    UpdateUserFolderRec();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> folders(&db->GetUserFolderTable(), 0, m_pTransaction);
    return db->GetUserFolder(folders, holder, path, false, false, false, nullptr, CString());
}

// Walks the folders above the path from the top, leaving out the path itself: for a/b/c it checks
// a, then a/b. Returns false if one of them is neither known nor listed as deleted in its parent.
bool CChangeProxy::ReinstateDeletedAncestors(const CFilePath& path, const CString& changeID)
{
    CWSDatabase* const db = m_workspace->GetDB();
    // Deleted folders on the way come back first. A folder without a user-folder record is
    // looked for among the deleted folders of its parent.
    for (unsigned long depth = 1; depth < path.GetItemCount(); ++depth)
    {
        CFilePath ancestor;
        for (unsigned long i = 0; i < depth; ++i)
            ancestor.Add(path.GetItemText(i));
        // Repeated in each round, because reinstating the previous ancestor may have changed the
        // held record, and the lookup below overwrites it.
        UpdateUserFolderRec();
        m_userFolderPath.Empty();
        if (db->GetUserFolder(m_userFolderIter, m_userFolder, ancestor, true, false, false, nullptr,
                              CString()) != 0)
            continue;
        VDB::TFolderRecord up;
        VDB::TFolderRevRecord upRev;
        unsigned int deletedID = 0;
        // With the first flag after the 0 false, the lookup yields the folder that holds ancestor,
        // not ancestor itself; that is why its last name is then searched in upRev.
        // RevertParentFolderDeletes passes true there and gets the folder itself.
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, up, upRev, ancestor, WS_STREAM_LOCAL,
                                0, false, false, false) == 0 ||
            !upRev.DeletedSubFolders.FindItem(ancestor.GetLastItemText(), deletedID))
            return false;
        ReinstateFolder(deletedID, ancestor, false, changeID);
    }
    // The held record may carry this proxy's earlier entries: written back before it is let
    // go.
    UpdateUserFolderRec();
    m_userFolder.FolderID = 0;
    m_userFolderPath.Empty();
    return true;
}

unsigned int CChangeProxy::ReAddFolder(const CFilePath& path, const CString& changeID)
{
    ForgetAddFolder();
    return ReAddItem(path, changeID, false, VCM::TIntegrations(), MSG_READD_NO_FOLDER,
                     MSG_READD_FAILED);
}

// Common preparation for reinstating a file or a folder. Returns 0 when all is ready, otherwise
// the message id from messages that the caller has to report; nothing is reported here. On success
// start holds the item's stream and head revision and the holding folder with its revision, and
// change is the change to record under.
unsigned int CChangeProxy::StartReinstate(CFilePath& path, const CString& changeID, unsigned int id,
                                          bool isFile, const TReinstateMessages& messages,
                                          TReinstateStart& start, VDB::TChangeRecord& change)
{
    // Must precede the parent lookup: a path below a deleted folder has no parent to find until
    // that folder is back.
    if (!ReinstateDeletedAncestors(path, changeID))
        return messages.m_nAncestorMissing;
    if (!GetParentFolderID(path, false, true, false, changeID))
        return messages.m_nNoHoldingFolder;
    if (isFile)
    {
        start.m_file.ID = id;
        if (!m_fileIter.GetEqual(&start.m_file))
            return messages.m_nNoItem;
        if (start.m_file.FindStreamInfo(m_localStream, start.m_nStreamID, start.m_nHead) < 0)
            return messages.m_nNoStreamEntry;
    }
    else
    {
        VDB::TFolderRecord folder;
        folder.ID = id;
        if (!m_folderIter.GetEqual(&folder))
            return messages.m_nNoItem;
        // A negative index means no entry. The stream found need not be the local one, so
        // m_nStreamID is kept with m_nHead: the revision number means nothing without its stream.
        if (folder.FindStreamInfo(m_localStream, start.m_nStreamID, start.m_nHead) < 0)
            return messages.m_nNoStreamEntry;
    }
    if (m_workspace->GetDB()->GetStreamFolder(m_folderIter, m_folderRevIter, start.m_holder,
                                              start.m_holderRev, path, WS_STREAM_LOCAL, 0, false,
                                              false, false) == 0)
        return messages.m_nHolderNotInStream;
    if (!m_changeItemProxy->GetChange(changeID, change, false, true))
        return messages.m_nFailed;
    return 0;
}

// Brings a deleted folder back as a pending add that keeps its id and history. The holding folder
// first gets a revision belonging to this change, then the folder is recorded in it, then its
// directory is made and, if recursive, its deleted content follows through ReinstateFolderContent,
// which calls back here for subfolders.
unsigned int CChangeProxy::ReinstateFolder(unsigned int folderID, CFilePath& path, bool recursive,
                                           const CString& changeID)
{
    ForgetAddFolder();
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString text = ReportText(path);
    auto refuse = [&](unsigned int id)
    {
        if (connection)
            connection->ReportMessage(id, text);
        return static_cast<unsigned int>(tnxFileFailure);
    };
    try
    {
        // The root is listed in no folder, so it cannot be reinstated.
        if (path.GetItemCount() == 0)
            return refuse(MSG_REINSTATE_NO_HOLDING_FOLDER);
        static const TReinstateMessages messages = {MSG_REINSTATE_ANCESTOR_MISSING,
                                                    MSG_REINSTATE_NO_HOLDING_FOLDER,
                                                    MSG_REINSTATE_NO_FOLDER,
                                                    MSG_REINSTATE_NO_STREAM_ENTRY,
                                                    MSG_REINSTATE_PARENT_NOT_IN_STREAM,
                                                    MSG_REINSTATE_FOLDER_FAILED};
        TReinstateStart start;
        VDB::TChangeRecord change;
        // A nonzero result is the id of the message to report, not a file result, so it goes
        // through refuse.
        if (const unsigned int refused =
                StartReinstate(path, changeID, folderID, false, messages, start, change))
            return refuse(refused);
        {
            VDB::TChangeItemRecord existing;
            if (m_changeItemProxy->GetItem(folderID, false, existing, false))
            {
                // A pending folder delete is undone by reverting it; any other item is
                // refused.
                if (existing.Type == CHANGE_ITEM_FOLDER_DELETE)
                    return DoRevertFolder(path, recursive, false);
                return refuse(MSG_REINSTATE_HAS_ITEM);
            }
        }
        // Afterwards m_holderRev is a local revision of this change, so moving the folder between
        // its lists does not alter an earlier revision.
        if (!CreateNewFolderRevRec(start.m_holder, start.m_holderRev, change.RefNo))
            return refuse(MSG_REINSTATE_NO_FOLDER_REVISION);
        if (!RecordReinstatedFolder(path, folderID, change, start))
            return tnxFileFailure;
        const CString external = m_workspace->MakeExternalPath(path);
        if (!external.empty())
            VCM::EnsureDirectoryExists(external.wc_str(), false, 0777);
        if (recursive)
            return ReinstateFolderContent(path, folderID, start, changeID);
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REINSTATE_FOLDER_FAILED, text);
        return tnxFileFailure;
    }
}

// Writes the reinstatement in three places: the change item, the user-folder records of holder and
// folder, and the holder's revision. The change item comes first, and its failure is the one case
// that returns false, before the other two are touched.
bool CChangeProxy::RecordReinstatedFolder(const CFilePath& path, unsigned int folderID,
                                          const VDB::TChangeRecord& change, TReinstateStart& start)
{
    const CString name = path.GetLastItemText();
    VDB::TChangeItemRecord item;
    item.Type = CHANGE_ITEM_FOLDER_ADD;
    item.Options = 0;
    // Still the holding folder's id, as left by the parent lookup in StartReinstate.
    item.FolderID = m_userFolderID;
    item.FileID = folderID;
    item.Path = path;
    item.SetLocalBaseRevision(start.m_nHead);
    // Tells a later revert that this add was a deleted folder: DoRevertFolder then has it put back
    // into DeletedSubFolders instead of just dropping it.
    item.SetReinstate(true);
    if (m_changeItemProxy->AddItem(change.ID, item) != 0)
        return false;

    m_userFolder.SubFolders.AddItem(name, folderID);
    m_bUserFolderModified = true;
    // The flag set above marks the held record as changed; it has to be written while it still
    // stands for the holding folder.
    UpdateUserFolderRec();
    m_userFolderPath.Empty();

    VDB::TUserFolderRecord own;
    own.FolderID = folderID;
    // An existing record is kept with its entries and gets a new sync level; otherwise a blank one
    // is added.
    if (m_userFolderIter.GetEqual(&own, true))
    {
        own.SetSyncLevel(change.RefNo);
        m_userFolderIter.Update(&own);
    }
    else
    {
        own = VDB::TUserFolderRecord();
        own.FolderID = folderID;
        own.SetSyncLevel(change.RefNo);
        m_userFolderIter.Add(&own);
    }
    m_userFolder.FolderID = 0;

    VDB::TFolderRevRecord& parentRev = start.m_holderRev;
    // Read again for the update, since m_folderRevIter may have moved since the revision was made.
    // If that fails it is reported, and the result is still true because the item and the
    // user-folder records are in place.
    if (m_folderRevIter.GetEqual(&parentRev, true))
    {
        parentRev.DeletedSubFolders.RemoveItem(folderID);
        parentRev.SubFolders.AddItem(name, folderID);
        m_folderRevIter.Update(&parentRev);
    }
    else if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(MSG_REINSTATE_PARENT_REVISION_UNREADABLE, ReportText(path));
    return true;
}

// Reinstates what was deleted inside the folder, subfolders first. The listing comes from the
// stream and head that StartReinstate noted, so it is the state before this operation. Nested
// calls add newer revisions of this same folder as they take entries off its deleted list.
unsigned int CChangeProxy::ReinstateFolderContent(const CFilePath& path, unsigned int folderID,
                                                  const TReinstateStart& start,
                                                  const CString& changeID)
{
    VDB::TFolderRevRecord own;
    own.ID = folderID;
    own.Stream = start.m_nStreamID;
    own.Revision = start.m_nHead;
    // No such revision means no listing to follow, which counts as success.
    if (!m_folderRevIter.GetEqual(&own))
        return tnxFileSuccess;
    CString entry;
    unsigned int id = 0;
    // The loop runs over own, a local copy, so nested calls can move m_folderRevIter and rewrite
    // revisions without disturbing the position. An empty list gives a null start position and no
    // rounds.
    for (__POSITION* pos = own.DeletedSubFolders.GetStartPosition(); pos;)
    {
        own.DeletedSubFolders.GetNextItem(pos, entry, id);
        CFilePath sub(path);
        sub.Add(entry);
        if (const unsigned int result = ReinstateFolder(id, sub, true, changeID))
            return result;
    }
    for (__POSITION* pos = own.DeletedFiles.GetStartPosition(); pos;)
    {
        own.DeletedFiles.GetNextItem(pos, entry, id);
        CFilePath sub(path);
        sub.Add(entry);
        if (const unsigned int result = ReinstateFile(id, sub, nullptr, changeID, false))
            return result;
    }
    return tnxFileSuccess;
}

// Records a new folder whose record and id were allocated beforehand: a change item first, then
// the entry in the parent, then the folder's first revision. Returns 0 on success and 1 on
// failure.
unsigned int CChangeProxy::AddFolder(CFilePath& path, unsigned int parentID, unsigned int newID,
                                     const CString& changeID)
{
    ForgetAddFolder();
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString text = ReportText(path);
    // A refused folder leaves nothing: neither its item nor the empty record allocated for it,
    // which would otherwise be committed with the caller's other work as an orphan.
    VDB::TChangeItemRecord item;
    bool itemAdded = false;
    auto refuse = [&](unsigned int id, bool withPath)
    {
        // An id of 0 cleans up without a message; it is used when AddItem has failed.
        if (connection && id != 0)
        {
            if (withPath)
                connection->ReportMessage(id, text);
            else
                connection->ReportMessage(id);
        }
        if (itemAdded)
            m_changeItemProxy->DeleteItem(item);
        VDB::TFolderRecord allocated;
        allocated.ID = newID;
        // An empty stream list marks a record that was allocated but never started. The test keeps
        // a folder that already has a revision on some stream from being deleted.
        if (m_folderIter.GetEqual(&allocated, true) && allocated.Streams.GetCount() == 0)
            m_folderIter.Delete(&allocated);
        return 1u;
    };
    try
    {
        if (!m_bInitialUpdateDone)
            return refuse(MSG_INITIAL_UPDATE_NOT_DONE, false);
        // A link met on the way is no folder: nothing is recorded for it as one, and nothing
        // is looked up through it.
        const CString external = m_workspace->MakeExternalPath(path);
        if (!external.empty() && VCM::IsSymbolicLink(external))
            return refuse(MSG_FOLDER_IS_LINK, true);
        VDB::TChangeRecord change;
        if (!m_changeItemProxy->GetChange(changeID, change, false, true))
            return refuse(MSG_FOLDER_ADD_FAILED, true);
        item.Type = CHANGE_ITEM_FOLDER_ADD;
        item.FolderID = parentID;
        item.FileID = newID;
        item.Path = path;
        if (m_changeItemProxy->AddItem(change.ID, item) != 0)
            return refuse(0, false);
        // Set after AddItem has succeeded, so refuse does not try to delete an item that was not
        // stored.
        itemAdded = true;

        if (const unsigned int refused = ListInParent(path, parentID, newID, change.RefNo))
            return refuse(refused, true);
        if (!StartNewFolder(newID, change.RefNo))
        {
            if (connection)
                connection->ReportMessage(MSG_NEW_FOLDER_UNREADABLE, text);
            return 1;
        }
        return 0;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FOLDER_ADD_FAILED, text);
        return 1;
    }
}

// Enters the new folder in a parent revision belonging to the change. Returns 0, or the message id
// for the caller to report.
unsigned int CChangeProxy::ListInParent(const CFilePath& path, unsigned int parentID,
                                        unsigned int newID, unsigned int changeRef)
{
    VDB::TFolderRecord parent;
    VDB::TFolderRevRecord parentRev;
    if (!m_workspace->GetDB()->GetFolderHeadRevRec(m_localStream, parentID, parent, parentRev,
                                                   m_folderIter, m_folderRevIter, false))
        return MSG_PARENT_NO_LOCAL_HEAD;
    if (!CreateNewFolderRevRec(parent, parentRev, changeRef))
        return MSG_NO_FOLDER_REVISION;
    const CString name = path.GetItemCount() != 0 ? CString(path.GetLastItemText()) : CString();
    if (m_folderRevIter.GetEqual(&parentRev, true))
    {
        unsigned int deletedID = 0;
        // Found by name but removed by id. If docs was deleted as 12 and is now added as 40, 12
        // leaves DeletedSubFolders and 40 enters SubFolders, so the name does not stand in both
        // lists.
        if (parentRev.DeletedSubFolders.FindItem(name, deletedID))
            parentRev.DeletedSubFolders.RemoveItem(deletedID);
        parentRev.SubFolders.AddItem(name, newID);
        m_folderRevIter.Update(&parentRev);
    }
    return 0;
}

// Puts an allocated folder on the local stream with an empty revision 1. False means that its
// record could not be read, and then nothing is written.
bool CChangeProxy::StartNewFolder(unsigned int newID, unsigned int changeRef)
{
    VDB::TFolderRecord folder;
    folder.ID = newID;
    if (!m_folderIter.GetEqual(&folder, true))
        return false;
    // The record allocated for the folder is on no stream until now.
    TARNIX_INVARIANT(folder.Streams.FindIdx(m_localStream.ID) < 0);
    // Streams and HeadRevisions run in parallel: the same index gives a stream and its head. An
    // entry must be added to both or later heads are read for the wrong stream.
    folder.Streams.Add(m_localStream.ID);
    folder.HeadRevisions.Add(1);
    VDB::TFolderRevRecord first;
    first.ID = newID;
    first.Stream = m_localStream.ID;
    first.Revision = 1;
    first.ChangeRef = changeRef;
    m_folderRevIter.Add(&first);
    m_folderIter.Update(&folder);
    return true;
}

// Makes folderRev a local revision of the folder that carries changeRef, so the caller may edit
// its lists. Repeated calls for one change share a revision. With local head 4 from an earlier
// change, 5 is added as a copy of 4, and a second call for the same change returns at once. On
// success folder and folderRev match what was stored.
bool CChangeProxy::CreateNewFolderRevRec(VDB::TFolderRecord& folder,
                                         VDB::TFolderRevRecord& folderRev, unsigned int changeRef)
{
    ForgetAddFolder();
    // Only a revision of the local stream is the changeset's own: a parent-stream revision
    // may carry the same number and must never take local changes.
    if (folderRev.ChangeRef == changeRef && folderRev.Stream == m_localStream.ID)
        return true;
    unsigned int streamID = 0;
    unsigned int head = 0;
    // The folder is known just through another stream, so that stream's head is first copied as
    // local revision 1. The change itself then gets revision 2: a head of 7 there leads to local
    // revision 1 with the same lists and ChangeRef, then 2 with changeRef.
    if (folder.FindStreamInfo(m_localStream, streamID, head) >= 0 && streamID != m_localStream.ID)
    {
        VDB::TFolderRevRecord base;
        base.ID = folder.ID;
        base.Stream = streamID;
        base.Revision = head;
        if (m_folderRevIter.GetEqual(&base))
        {
            folderRev = base;
            folderRev.Stream = m_localStream.ID;
            folderRev.Revision = 1;
            m_folderRevIter.Add(&folderRev);
            VDB::TFolderRecord stored;
            stored.ID = folder.ID;
            if (m_folderIter.GetEqual(&stored, true))
            {
                stored.Streams.Add(m_localStream.ID);
                stored.HeadRevisions.Add(1);
                m_folderIter.Update(&stored);
                // The caller's copy must show the new stream, or the check below would not find
                // the local entry and would return false.
                folder = stored;
            }
        }
    }
    const int index = folder.FindStreamInfo(m_localStream, streamID, head);
    // Covers both a folder without any usable stream entry and a copy to the local stream that did
    // not succeed.
    if (index < 0 || streamID != m_localStream.ID)
        return false;
    // The head the caller read is the base of the new revision.
    if (folderRev.Stream != m_localStream.ID || folderRev.ID != folder.ID)
    {
        folderRev.ID = folder.ID;
        folderRev.Stream = m_localStream.ID;
        folderRev.Revision = head;
        if (!m_folderRevIter.GetEqual(&folderRev))
            return false;
        if (folderRev.ChangeRef == changeRef)
            return true;
    }
    // The number is counted up from folderRev and not from head, so a caller passing a local
    // revision must pass the newest one; an older one would give a number already taken.
    folderRev.Revision = folderRev.Revision + 1;
    folderRev.ChangeRef = changeRef;
    m_folderRevIter.Add(&folderRev);
    VDB::TFolderRecord stored;
    stored.ID = folder.ID;
    if (m_folderIter.GetEqual(&stored, true))
    {
        // The position is looked up again in the record just read, as that is the one written
        // back. Moving the head makes the new revision the one that later lookups find.
        const int at = stored.FindStreamInfo(m_localStream, streamID, head);
        if (at >= 0)
            stored.HeadRevisions.SetAt(at, folderRev.Revision);
        m_folderIter.Update(&stored);
        folder = stored;
    }
    return true;
}

} // namespace TARNIX::VRW
