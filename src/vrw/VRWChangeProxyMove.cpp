// Recording the move or rename of a file: checked out, its item given the new path, checked in
// again, and its name moved from one folder listing to the other. Every refusal is decided
// before the first listing is rewritten; the disk follows at commit only.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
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
constexpr unsigned int MSG_MOVE_NOT_CHECKED_OUT = 0x8000013d;
constexpr unsigned int MSG_MOVE_NO_FOLDER = 0x8000013f;
constexpr unsigned int MSG_MOVE_NOT_LISTED = 0x80000140;
constexpr unsigned int MSG_MOVE_DELETED = 0x80000142;
constexpr unsigned int MSG_MOVE_NO_ITEM = 0x800001b1;
constexpr unsigned int MSG_MOVE_NOT_RECORDED = 0x800001b0;
constexpr unsigned int MSG_MOVE_LOST_ENTRY = 0x80000265;
constexpr unsigned int MSG_RENAME_CLASH = 0x8000028d;
constexpr unsigned int MSG_MOVE_CLASH = 0x800002c4;
constexpr unsigned int MSG_MOVE_NO_DEST_REV = 0x800002c8;
constexpr unsigned int MSG_MOVE_NO_SOURCE_HEAD = 0x800002ce;
constexpr unsigned int MSG_MOVE_NO_DEST_HEAD = 0x800002cf;
constexpr unsigned int MSG_MOVE_NO_SOURCE_REV = 0x800002d0;
constexpr unsigned int MSG_MOVE_SOURCE_REV_GONE = 0x800002ef;
constexpr unsigned int MSG_MOVE_DEST_FOLDER_GONE = 0x800002f0;
constexpr unsigned int MSG_MOVE_DEST_REV_GONE = 0x800002f1;
constexpr unsigned int MSG_MOVE_PATH_IN_USE = 0x4000010f;
constexpr unsigned int MSG_MOVE_NAME_DELETED = 0x400000e7;
constexpr unsigned int MSG_MOVE_NO_SOURCE_ON_DISK = 0x40000113;
constexpr unsigned int MSG_MOVE_FAILED = 0x8000013e;
constexpr unsigned int MSG_NAME_TOO_LONG = 0x800003AC;
constexpr unsigned int MSG_FOLDER_NOT_CONTROLLED = 0x40000110;
constexpr unsigned int MSG_MOVE_BOTH_ON_DISK = 0x40000114;

// Whether a user folder's listing holds the name for the file.
[[maybe_unused]] bool ListedAs(VCM::CDirectoryData2& files, const CString& name,
                               unsigned int fileID)
{
    // A name held by a different file does not count, so the id is compared as well. The revision,
    // sync level and time are filled because the lookup hands them back, and are then dropped.
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    return files.FindItem(name, id, revision, syncLevel, modTime) && id == fileID;
}

// The folder is the path without its last item: a/b/x gives a/b, and a path of one item gives the
// empty path. An empty path comes back unchanged, since there is no item to remove.
CFilePath FolderOf(const CFilePath& path)
{
    CFilePath folder = path;
    if (folder.GetItemCount() != 0)
        folder.RemoveLastItem();
    return folder;
}

} // namespace

// The guard around DoMoveFile: it turns a refused name or an exception into a reported
// tnxFileFailure, so callers such as MoveFolder need to look at the result alone. Changes made
// through the transaction before an exception are not undone here; that is left to whoever owns
// the transaction.
unsigned int CChangeProxy::MoveFile(const CFilePath& from, const CFilePath& to,
                                    const CString& changeID, bool onDisk, bool reAdd)
{
    // Tested before DoMoveFile runs, so a path with an item that cannot be held is refused with
    // nothing looked up or recorded. A negative answer means no such item was found; 0 is already
    // a hit, on the first index.
    if (UnholdableItem(to) >= 0)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_NAME_TOO_LONG, ReportText(to));
        return tnxFileFailure;
    }
    try
    {
        return DoMoveFile(from, to, changeID, onDisk, reAdd);
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_MOVE_FAILED, ReportText(from));
        return tnxFileFailure;
    }
}

// Moves a folder by adding the destination, moving the files one at a time through MoveFile, and
// then calling itself for each subfolder. The first result that is not success ends the walk and
// is returned as it is; entries moved by then stay moved in the transaction. Exceptions from the
// folder calls made here pass to the caller, while those inside a file's move are already turned
// into a failure by MoveFile.
unsigned int CChangeProxy::MoveFolder(CFilePath& from, CFilePath& to, const CString& changeID,
                                      bool keepSource, bool onDisk)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, m_pTransaction);
    VDB::TUserFolderRecord record;
    if (db->GetUserFolder(it, record, from, true, false, false, nullptr, CString()) == 0)
    {
        if (connection)
            connection->ReportMessage(MSG_FOLDER_NOT_CONTROLLED, ReportText(from));
        return tnxFileNotControlled;
    }
    // Kept aside because the same record is filled again by the lookup of the destination below.
    const unsigned int sourceID = record.FolderID;
    // A destination not yet controlled is added first, in the changeset that gets the move.
    if (const unsigned int added = AddFolder(to, changeID, false))
        return added;
    if (db->GetUserFolder(it, record, to, true, false, false, nullptr, CString()) == 0)
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_NO_FOLDER, ReportText(from));
        return tnxFileFailure;
    }
    // The held user folder is put away and its identity cleared, so the file moves below look
    // their folder up anew instead of going on with a record from before AddFolder.
    UpdateUserFolderRec();
    m_userFolder.FolderID = 0;
    ForgetUserFolderPath();
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord rev;
    if (!db->GetFolderHeadRevRec(m_localStream, sourceID, folder, rev, m_folderIter,
                                 m_folderRevIter, false))
        return tnxFileFailure;
    // Both name lists are taken before the first move. Each move takes an entry out of this
    // folder's listing and works through the same folder iterators, so walking the stored listing
    // while moving would not be reliable.
    const TNamedIDs files = SortedNames(rev.Files);
    const TNamedIDs folders = SortedNames(rev.SubFolders);
    for (const auto& entry : files)
    {
        CFilePath source = from, target = to;
        source.Add(entry.first);
        target.Add(entry.first);
        // The disk flag is handed on per file, so each file gets its own rename at commit. The
        // last argument lets the check-out treat the file as a re-add where that applies.
        if (const unsigned int result = MoveFile(source, target, changeID, onDisk, true))
            return result;
    }
    for (const auto& entry : folders)
    {
        CFilePath source = from, target = to;
        source.Add(entry.first);
        target.Add(entry.first);
        // Nested calls keep their source, because the outermost call deletes the whole tree once.
        // Moving p to q with a file p/a/f moves f to q/a/f, the call for p/a returns without
        // deleting, and the call for p then deletes p.
        if (const unsigned int result = MoveFolder(source, target, changeID, true, onDisk))
            return result;
    }
    // Deleting comes last: by now the listed files and subfolders have been moved, so the deletion
    // meets a folder whose files are already listed elsewhere.
    return keepSource ? static_cast<unsigned int>(tnxFileSuccess)
                      : DeleteFolder(from, changeID, onDisk);
}

namespace
{
// Without a connection the report is dropped, and the refusal shows in the result alone.
void ReportMove(VRM::IConnectionProxyBase* connection, unsigned int id, const CString& a1,
                const CString& a2 = CString())
{
    if (connection)
        connection->ReportMessage(id, a1, a2);
}
} // namespace

// What the steps of a move hand on to each other, in the order they fill it.
struct CChangeProxy::TMove
{
    TMove(CWSDatabase& db, VDB::CTransaction* transaction, const CFilePath& fromPath,
          const CFilePath& toPath)
        : from(fromPath), to(toPath), destIter(&db.GetUserFolderTable(), 0, transaction)
    {
    }

    // Starts as failure, so a step that returns false without setting it answers failure. Steps
    // set it where the answer is to be tnxFileNotControlled.
    unsigned int m_nResult = tnxFileFailure;         // the answer once a step ends the move
    CFilePath from;                                  // the file's path before the move
    // A reference, unlike from: the caller's path has to outlive the move, which holds because
    // DoMoveFile keeps this struct on its own stack.
    const CFilePath& to;                             // its path after
    CString fromText;                                // the path as reports name it
    CString fileName;                                // the file's name before the move
    CString newName;                                 // its name after
    bool otherFolder = false;                        // the file leaves its folder
    // Separate from the held m_userFolder, so the destination's record can be read and updated
    // while the source folder stays held.
    VDB::CIterator<VDB::TUserFolderRecord> destIter; // over the user folders, at dest
    VDB::TUserFolderRecord dest; // the destination's user folder, when otherFolder
    unsigned int fileID = 0;     // the file, as its user folder lists it
    // Read after the check-out and again after the check-in, since either may change them; the
    // values of the last reading go into the new entry.
    unsigned int revision = 0;   // the revision, sync level and time its listing holds
    unsigned int syncLevel = 0;
    long modTime = 0;
    CString diskFrom; // the disk paths, when the disk follows
    CString diskTo;
    bool moveOnDisk = false;                    // the commit renames diskFrom to diskTo
    bool wasCheckedOut = false;                 // the file was checked out before the move
    VDB::TFolderRecord source, target;          // the folders whose listings change
    VDB::TFolderRevRecord sourceRev, targetRev; // their Local head revisions
    unsigned int changeRef = 0; // the changeset's number, once the listings are rewritten
};

unsigned int CChangeProxy::DoMoveFile(const CFilePath& fromPath, const CFilePath& to,
                                      const CString& changeID, bool onDisk, bool reAdd)
{
    if (fromPath.IsEqualTo(to, true))
        return tnxFileSuccess;
    UpdateUserFolderRec();
    TMove move(*m_workspace->GetDB(), m_pTransaction, fromPath, to);
    // The order matters: the first three steps find the destination and decide refusals, the next
    // two record the new path in the change item, and the last two rewrite the listings. The first
    // step to return false stops the chain, having reported its reason, and no disk rename is
    // queued.
    if (FindMoveDestination(changeID, move) && CheckMoveAllowed(changeID, reAdd, move) &&
        CheckMoveOnDisk(onDisk, move) && CheckOutForMove(changeID, reAdd, move) &&
        CheckInMove(changeID, move) && MoveSourceListing(changeID, move) && MoveTargetListing(move))
    {
        if (move.moveOnDisk)
            m_pTransaction->FileRename(move.diskFrom, move.diskTo);
        return tnxFileSuccess;
    }
    return move.m_nResult;
}

bool CChangeProxy::FindMoveDestination(const CString& changeID, TMove& m)
{
    CWSDatabase* const db = m_workspace->GetDB();
    m.fromText = ReportText(m.from);
    if (m.to.GetItemCount() == 0 || m.from.GetItemCount() == 0)
    {
        ReportMove(GetConnection(), MSG_MOVE_NO_FOLDER, m.fromText);
        return false;
    }
    m.newName = m.to.GetLastItemText();
    m.fileName = m.from.GetLastItemText();
    // Decides which listings change. From a/x to a/y one folder swaps a name; from a/x to b/x the
    // entry leaves a and enters b, and dest and target come into use.
    m.otherFolder = !m.from.IsPathSame(m.to);
    if (m.otherFolder &&
        db->GetUserFolder(m.destIter, m.dest, m.to, false, false, false, nullptr, CString()) == 0)
    {
        // A destination not yet controlled is added, in the changeset that gets the move; a
        // folder missing on disk is created at commit, before the rename.
        CFilePath folder = FolderOf(m.to);
        // The lookup is repeated after AddFolder because the first one found nothing and left no
        // usable record in dest.
        if (AddFolder(folder, changeID, false) != tnxFileSuccess ||
            db->GetUserFolder(m.destIter, m.dest, m.to, false, false, false, nullptr, CString()) ==
                0)
        {
            ReportMove(GetConnection(), MSG_MOVE_NO_FOLDER, m.fromText);
            return false;
        }
        UpdateUserFolderRec();
    }
    return true;
}

bool CChangeProxy::CheckMoveAllowed(const CString& changeID, bool reAdd, TMove& m)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    // The refusals come before the check-out, so a refused move records nothing. A file
    // that is not listed (not controlled, or marked for deletion) is refused by the
    // check-out itself.
    {
        // These locals are throwaway. The listing's revision, sync level and time are taken into
        // the move after the check-out, while the file id found here is kept to verify the later
        // lookups.
        unsigned int revision = 0, syncLevel = 0;
        long modTime = 0;
        if (!GetParentFolderID(m.from, false, true, false, changeID) ||
            !m_userFolder.Files.FindItem(m.fileName, m.fileID, revision, syncLevel, modTime))
        {
            // Called for its answer, to tell a file that is not controlled from other reasons for
            // a missing entry. The move ends here whatever it returns.
            if (EditFile(m.from, EDIT_HEAD_REV_DATA, nullptr, changeID, reAdd) ==
                tnxFileNotControlled)
            {
                m.m_nResult = tnxFileNotControlled;
                return false;
            }
            ReportMove(connection, MSG_MOVE_NOT_CHECKED_OUT, m.fromText);
            return false;
        }
    }
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    // The name is looked for in the listing that would receive it: for a/x to b/y, y in b's; for
    // a/x to a/y, y in a's, which the lookup above left in m_userFolder.
    if (m.otherFolder ? m.dest.Files.FindItem(m.newName, id, revision, syncLevel, modTime)
                      : m_userFolder.Files.FindItem(m.newName, id, revision, syncLevel, modTime))
    {
        if (m.otherFolder)
            ReportMove(connection, MSG_MOVE_CLASH, ReportText(FolderOf(m.to)), m.newName);
        else
            ReportMove(connection, MSG_RENAME_CLASH, m.fileName, m.newName);
        return false;
    }

    // No item of another file or folder may already claim the new path.
    VDB::TChangeItemRecord other;
    // The file's own item is let through, so a move can be taken back: with a/x renamed to a/y,
    // its edit item still has the path a/x, and moving a/y to a/x must not be refused for it.
    for (bool more = m_changeItemProxy->GetFirstItem(0, other, false, false); more;
         more = m_changeItemProxy->GetNextItem(other, false))
        if (other.FileID != m.fileID && other.Path == m.to)
        {
            ReportMove(connection, MSG_MOVE_PATH_IN_USE, m.fromText, ReportText(m.to));
            return false;
        }

    // The listings the move rewrites, checked before anything is written.
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, m.source, m.sourceRev, m.from,
                            m_localStream.ID, 0, false, false, false) == 0)
    {
        ReportMove(connection, MSG_MOVE_NO_SOURCE_HEAD, m.fileName);
        return false;
    }
    // A name in the deleted list of the receiving folder is refused too, although the file listing
    // no longer shows it. A rename in place tests the source folder; a move to another folder
    // tests the target below.
    if (!m.otherFolder && m.sourceRev.DeletedFiles.FindItem(m.newName, id))
    {
        ReportMove(connection, MSG_MOVE_NAME_DELETED, ReportText(m.to));
        return false;
    }
    if (m.otherFolder)
    {
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, m.target, m.targetRev, m.to,
                                m_localStream.ID, 0, false, false, false) == 0)
        {
            ReportMove(connection, MSG_MOVE_NO_DEST_HEAD, m.fileName);
            return false;
        }
        if (m.targetRev.DeletedFiles.FindItem(m.newName, id))
        {
            ReportMove(connection, MSG_MOVE_NAME_DELETED, ReportText(m.to));
            return false;
        }
    }
    return true;
}

bool CChangeProxy::CheckMoveOnDisk(bool onDisk, TMove& m)
{
    // On disk the file moves at commit; something already at the new place is never
    // replaced, so such a move is refused before anything is recorded.
    if (!onDisk)
        return true;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    m.diskFrom = m_workspace->MakeExternalPath(m.from);
    m.diskTo = m_workspace->MakeExternalPath(m.to);
    // Either test is enough, so a symbolic link counts as present even where the existence test
    // does not see it.
    const bool diskFromThere = !m.diskFrom.empty() && (VCM::CheckFileExists(m.diskFrom.wc_str()) ||
                                                       VCM::IsSymbolicLink(m.diskFrom));
    const bool diskToThere = !m.diskTo.empty() && (VCM::CheckFileExists(m.diskTo.wc_str()) ||
                                                   VCM::IsSymbolicLink(m.diskTo));
    if (diskFromThere && diskToThere)
    {
        ReportMove(connection, MSG_MOVE_BOTH_ON_DISK, m.diskFrom, m.diskTo);
        return false;
    }
    // A missing source is reported but does not stop the move. With the file already at the new
    // place, or at neither, the move is recorded and no rename is queued.
    if (!diskFromThere)
        ReportMove(connection, MSG_MOVE_NO_SOURCE_ON_DISK, m.diskFrom);
    // Both conditions are needed: FileRename gets a source that was seen on disk and a destination
    // path that is not empty.
    m.moveOnDisk = diskFromThere && !m.diskTo.empty();
    return true;
}

bool CChangeProxy::CheckOutForMove(const CString& changeID, bool reAdd, TMove& m)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    switch (const unsigned int edit =
                EditFile(m.from, EDIT_HEAD_REV_DATA, nullptr, changeID, reAdd))
    {
    case tnxFileSuccess:
        break;
    case tnxFileNotControlled:
        m.m_nResult = tnxFileNotControlled;
        return false;
    case tnxFileAlreadyCheckedOut:
        // Remembered for CheckInMove, which leaves the file checked out if it was so before; a
        // file checked out just for the move does not stay so.
        m.wasCheckedOut = true;
        break;
    default:
        (void)edit;
        ReportMove(connection, MSG_MOVE_NOT_CHECKED_OUT, m.fromText);
        return false;
    }
    // The folder is looked up again because the check-out may have changed its listing. The id
    // must still be the one CheckMoveAllowed found, or the entry belongs to another file.
    if (!GetParentFolderID(m.from, false, true, false, changeID))
    {
        ReportMove(connection, MSG_MOVE_NO_FOLDER, m.fromText);
        return false;
    }
    unsigned int id = 0;
    if (!m_userFolder.Files.FindItem(m.fileName, id, m.revision, m.syncLevel, m.modTime) ||
        id != m.fileID)
    {
        ReportMove(connection, MSG_MOVE_NOT_LISTED, m.fromText);
        m.m_nResult = tnxFileNotControlled;
        return false;
    }

    VDB::TChangeItemRecord item;
    if (!m_changeItemProxy->GetItem(m.fileID, true, item, true))
    {
        ReportMove(connection, MSG_MOVE_NO_ITEM, m.fromText);
        return false;
    }
    // The refusing cases return before UpdateItem, so the stored item is left as it was.
    switch (item.Type)
    {
    case CHANGE_ITEM_FILE_DELETE:
        ReportMove(connection, MSG_MOVE_DELETED, m.fromText);
        return false;
    case CHANGE_ITEM_FILE_EDIT:
        // An edit keeps Path as the place the file had before its change, and the new place goes
        // into RenamePath. For a/x moved to b/y and then c/z, Path stays a/x and RenamePath ends
        // as c/z; moving back to a/x clears RenamePath, as no rename is left.
        if (m.to.IsEqualTo(item.Path, true))
            item.RenamePath = CFilePath();
        else
            item.RenamePath = m.to;
        break;
    case CHANGE_ITEM_FILE_ADD:
        // An added file has no earlier place to keep, so its item simply takes the new path and
        // RenamePath is not used.
        item.Path = m.to;
        break;
    default:
        ReportMove(connection, MSG_MOVE_NOT_RECORDED, m.fromText);
        return false;
    }
    m_changeItemProxy->UpdateItem(item);
    return true;
}

bool CChangeProxy::CheckInMove(const CString& changeID, TMove& m)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // The check-in goes by the old path, since the listings still hold the old name; the new one
    // is already in the item. Undoing an unchanged file is turned off, because a move often
    // changes no content and must be recorded all the same.
    if (CheckinFile(m.from,
                    CCheckinParams().KeepCheckedOut(m.wasCheckedOut).UndoIfUnchanged(false)) !=
        tnxFileSuccess)
    {
        ReportMove(connection, MSG_MOVE_NOT_RECORDED, m.fromText);
        return false;
    }
    unsigned int id = 0;
    // The check-in may have given the entry a new revision, so its values are read once more
    // before the entry is removed. Reading them after the removal would find nothing.
    if (!GetParentFolderID(m.from, false, true, false, changeID) ||
        !m_userFolder.Files.FindItem(m.fileName, id, m.revision, m.syncLevel, m.modTime) ||
        id != m.fileID)
    {
        ReportMove(connection, MSG_MOVE_LOST_ENTRY, m.fromText);
        return false;
    }
    // Changes the held record. For a rename in place, MoveTargetListing puts the entry back into
    // this same record, so nothing between the two may load another folder into m_userFolder.
    m_userFolder.Files.RemoveItemWithRev(m.fileID);
    TARNIX_INVARIANT(m_userFolder.Files.FindItemPosition(m.fileID) == nullptr);
    return true;
}

bool CChangeProxy::MoveSourceListing(const CString& changeID, TMove& m)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TChangeRecord change;
    m_changeItemProxy->GetChange(changeID, change, false, true);
    // Kept in the move so that the target folder's new revision is made under the same changeset
    // as the source folder's.
    m.changeRef = change.RefNo;
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, m.source, m.sourceRev, m.from,
                            m_localStream.ID, 0, false, false, false) == 0 ||
        !CreateNewFolderRevRec(m.source, m.sourceRev, m.changeRef))
    {
        ReportMove(connection, MSG_MOVE_NO_SOURCE_REV, m.fromText);
        return false;
    }
    // The new revision is fetched through the iterator before it is edited, so that the Update
    // below applies to that record and to its current listing.
    if (!m_folderRevIter.GetEqual(&m.sourceRev, true))
    {
        ReportMove(connection, MSG_MOVE_SOURCE_REV_GONE, m.fileName);
        return false;
    }
    // Removed by id and added under the same id, so it stays the same file with another name. With
    // file 57 listed as x, renaming in place leaves 57 listed as y; for another folder, 57
    // disappears here and is added by MoveTargetListing.
    m.sourceRev.Files.RemoveItem(m.fileID);
    if (!m.otherFolder)
        m.sourceRev.Files.AddItem(m.newName, m.fileID);
    m_folderRevIter.Update(&m.sourceRev);
    return true;
}

bool CChangeProxy::MoveTargetListing(TMove& m)
{
    // In place, the folder revision already has the new name from MoveSourceListing, so the user
    // folder's entry is all that is left to restore.
    if (!m.otherFolder)
    {
        m_userFolder.Files.AddItem(m.newName, m.fileID, m.revision, m.syncLevel, m.modTime);
        TARNIX_INVARIANT(ListedAs(m_userFolder.Files, m.newName, m.fileID));
        return true;
    }
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    // The entry keeps its own revision, sync level and time, as a rename in place does.
    if (db->GetUserFolder(m.destIter, m.dest, m.to, false, false, true, nullptr, CString()) == 0)
    {
        ReportMove(connection, MSG_MOVE_DEST_FOLDER_GONE, m.fileName);
        return false;
    }
    m.dest.Files.AddItem(m.newName, m.fileID, m.revision, m.syncLevel, m.modTime);
    TARNIX_INVARIANT(ListedAs(m.dest.Files, m.newName, m.fileID));
    m.destIter.Update(&m.dest);
    // From here the destination's folder revision follows the pattern of the source: find the
    // head, make a new revision, fetch it, then change and store it. A failure returns with the
    // source listing and the destination's user folder already updated in the transaction.
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, m.target, m.targetRev, m.to,
                            m_localStream.ID, 0, false, false, false) == 0)
    {
        ReportMove(connection, MSG_MOVE_NO_DEST_HEAD, m.fileName);
        return false;
    }
    if (!CreateNewFolderRevRec(m.target, m.targetRev, m.changeRef))
    {
        ReportMove(connection, MSG_MOVE_NO_DEST_REV, m.fromText);
        return false;
    }
    if (!m_folderRevIter.GetEqual(&m.targetRev, true))
    {
        ReportMove(connection, MSG_MOVE_DEST_REV_GONE, m.fileName);
        return false;
    }
    m.targetRev.Files.AddItem(m.newName, m.fileID);
    m_folderRevIter.Update(&m.targetRev);
    // The held record of the source folder is read afresh by the next lookup.
    ForgetUserFolderPath();
    return true;
}

} // namespace TARNIX::VRW
