// Recording the move or rename of a file: checked out, its item given the new path, checked in
// again, and its name moved from one folder listing to the other. Every refusal is decided
// before the first listing is rewritten; the disk follows at commit only.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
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

CFilePath FolderOf(const CFilePath& path)
{
    CFilePath folder = path;
    if (folder.GetItemCount() != 0)
        folder.RemoveLastItem();
    return folder;
}

} // namespace

unsigned int CChangeProxy::MoveFile(const CFilePath& from, const CFilePath& to,
                                    const CString& changeID, bool onDisk, bool reAdd)
{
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
    UpdateUserFolderRec();
    m_userFolder.FolderID = 0;
    ForgetUserFolderPath();
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord rev;
    if (!db->GetFolderHeadRevRec(m_localStream, sourceID, folder, rev, m_folderIter,
                                 m_folderRevIter, false))
        return tnxFileFailure;
    const TNamedIDs files = SortedNames(rev.Files);
    const TNamedIDs folders = SortedNames(rev.SubFolders);
    for (const auto& entry : files)
    {
        CFilePath source = from, target = to;
        source.Add(entry.first);
        target.Add(entry.first);
        if (const unsigned int result = MoveFile(source, target, changeID, onDisk, true))
            return result;
    }
    for (const auto& entry : folders)
    {
        CFilePath source = from, target = to;
        source.Add(entry.first);
        target.Add(entry.first);
        if (const unsigned int result = MoveFolder(source, target, changeID, true, onDisk))
            return result;
    }
    return keepSource ? static_cast<unsigned int>(tnxFileSuccess)
                      : DeleteFolder(from, changeID, onDisk);
}

unsigned int CChangeProxy::DoMoveFile(const CFilePath& fromPath, const CFilePath& to,
                                      const CString& changeID, bool onDisk, bool reAdd)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto report = [connection](unsigned int id, const CString& a1, const CString& a2 = CString())
    {
        if (connection)
            connection->ReportMessage(id, a1, a2);
    };
    CFilePath from = fromPath;
    if (from.IsEqualTo(to, true))
        return tnxFileSuccess;
    UpdateUserFolderRec();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString fromText = ReportText(from);
    if (to.GetItemCount() == 0 || from.GetItemCount() == 0)
    {
        report(MSG_MOVE_NO_FOLDER, fromText);
        return tnxFileFailure;
    }
    const CString newName = to.GetLastItemText();
    const bool otherFolder = !from.IsPathSame(to);
    VDB::CIterator<VDB::TUserFolderRecord> destIter(&db->GetUserFolderTable(), 0, m_pTransaction);
    VDB::TUserFolderRecord dest;
    if (otherFolder &&
        db->GetUserFolder(destIter, dest, to, false, false, false, nullptr, CString()) == 0)
    {
        // A destination not yet controlled is added, in the changeset that gets the move; a
        // folder missing on disk is created at commit, before the rename.
        CFilePath folder = FolderOf(to);
        if (AddFolder(folder, changeID, false) != tnxFileSuccess ||
            db->GetUserFolder(destIter, dest, to, false, false, false, nullptr, CString()) == 0)
        {
            report(MSG_MOVE_NO_FOLDER, fromText);
            return tnxFileFailure;
        }
        UpdateUserFolderRec();
    }

    // The refusals come before the check-out, so a refused move records nothing. A file
    // that is not listed (not controlled, or marked for deletion) is refused by the
    // check-out itself.
    unsigned int fileID = 0;
    {
        unsigned int revision = 0, syncLevel = 0;
        long modTime = 0;
        if (!GetParentFolderID(from, false, true, false, changeID) ||
            !m_userFolder.Files.FindItem(from.GetLastItemText(), fileID, revision, syncLevel,
                                         modTime))
        {
            if (EditFile(from, EDIT_HEAD_REV_DATA, nullptr, changeID, reAdd) ==
                tnxFileNotControlled)
                return tnxFileNotControlled;
            report(MSG_MOVE_NOT_CHECKED_OUT, fromText);
            return tnxFileFailure;
        }
    }
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    if (otherFolder ? dest.Files.FindItem(newName, id, revision, syncLevel, modTime)
                    : m_userFolder.Files.FindItem(newName, id, revision, syncLevel, modTime))
    {
        if (otherFolder)
            report(MSG_MOVE_CLASH, ReportText(FolderOf(to)), newName);
        else
            report(MSG_RENAME_CLASH, from.GetLastItemText(), newName);
        return tnxFileFailure;
    }
    const CString fileName = from.GetLastItemText();

    // No item of another file or folder may already claim the new path.
    VDB::TChangeItemRecord other;
    for (bool more = m_changeItemProxy->GetFirstItem(0, other, false, false); more;
         more = m_changeItemProxy->GetNextItem(other, false))
        if (other.FileID != fileID && other.Path == to)
        {
            report(MSG_MOVE_PATH_IN_USE, fromText, ReportText(to));
            return tnxFileFailure;
        }

    // The listings the move rewrites, checked before anything is written.
    VDB::TFolderRecord source, target;
    VDB::TFolderRevRecord sourceRev, targetRev;
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, source, sourceRev, from,
                            m_localStream.ID, 0, false, false, false) == 0)
    {
        report(MSG_MOVE_NO_SOURCE_HEAD, fileName);
        return tnxFileFailure;
    }
    if (!otherFolder && sourceRev.DeletedFiles.FindItem(newName, id))
    {
        report(MSG_MOVE_NAME_DELETED, ReportText(to));
        return tnxFileFailure;
    }
    if (otherFolder)
    {
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, target, targetRev, to,
                                m_localStream.ID, 0, false, false, false) == 0)
        {
            report(MSG_MOVE_NO_DEST_HEAD, fileName);
            return tnxFileFailure;
        }
        if (targetRev.DeletedFiles.FindItem(newName, id))
        {
            report(MSG_MOVE_NAME_DELETED, ReportText(to));
            return tnxFileFailure;
        }
    }

    // On disk the file moves at commit; something already at the new place is never
    // replaced, so such a move is refused before anything is recorded.
    const CString diskFrom = onDisk ? m_workspace->MakeExternalPath(from) : CString();
    const CString diskTo = onDisk ? m_workspace->MakeExternalPath(to) : CString();
    bool moveOnDisk = false;
    if (onDisk)
    {
        const bool diskFromThere = !diskFrom.empty() && (VCM::CheckFileExists(diskFrom.wc_str()) ||
                                                         VCM::IsSymbolicLink(diskFrom));
        const bool diskToThere = !diskTo.empty() && (VCM::CheckFileExists(diskTo.wc_str()) ||
                                                     VCM::IsSymbolicLink(diskTo));
        if (diskFromThere && diskToThere)
        {
            report(MSG_MOVE_BOTH_ON_DISK, diskFrom, diskTo);
            return tnxFileFailure;
        }
        if (!diskFromThere)
            report(MSG_MOVE_NO_SOURCE_ON_DISK, diskFrom);
        moveOnDisk = diskFromThere && !diskTo.empty();
    }

    bool wasCheckedOut = false;
    switch (const unsigned int edit = EditFile(from, EDIT_HEAD_REV_DATA, nullptr, changeID, reAdd))
    {
    case tnxFileSuccess:
        break;
    case tnxFileNotControlled:
        return tnxFileNotControlled;
    case tnxFileAlreadyCheckedOut:
        wasCheckedOut = true;
        break;
    default:
        (void)edit;
        report(MSG_MOVE_NOT_CHECKED_OUT, fromText);
        return tnxFileFailure;
    }
    if (!GetParentFolderID(from, false, true, false, changeID))
    {
        report(MSG_MOVE_NO_FOLDER, fromText);
        return tnxFileFailure;
    }
    if (!m_userFolder.Files.FindItem(fileName, id, revision, syncLevel, modTime) || id != fileID)
    {
        report(MSG_MOVE_NOT_LISTED, fromText);
        return tnxFileNotControlled;
    }

    VDB::TChangeItemRecord item;
    if (!m_changeItemProxy->GetItem(fileID, true, item, true))
    {
        report(MSG_MOVE_NO_ITEM, fromText);
        return tnxFileFailure;
    }
    switch (item.Type)
    {
    case CHANGE_ITEM_FILE_DELETE:
        report(MSG_MOVE_DELETED, fromText);
        return tnxFileFailure;
    case CHANGE_ITEM_FILE_EDIT:
        if (to.IsEqualTo(item.Path, true))
            item.RenamePath = CFilePath();
        else
            item.RenamePath = to;
        break;
    case CHANGE_ITEM_FILE_ADD:
        item.Path = to;
        break;
    default:
        report(MSG_MOVE_NOT_RECORDED, fromText);
        return tnxFileFailure;
    }
    m_changeItemProxy->UpdateItem(item);

    if (CheckinFile(from, CCheckinParams().KeepCheckedOut(wasCheckedOut).UndoIfUnchanged(false)) !=
        tnxFileSuccess)
    {
        report(MSG_MOVE_NOT_RECORDED, fromText);
        return tnxFileFailure;
    }
    if (!GetParentFolderID(from, false, true, false, changeID) ||
        !m_userFolder.Files.FindItem(fileName, id, revision, syncLevel, modTime) || id != fileID)
    {
        report(MSG_MOVE_LOST_ENTRY, fromText);
        return tnxFileFailure;
    }
    m_userFolder.Files.RemoveItemWithRev(fileID);

    VDB::TChangeRecord change;
    m_changeItemProxy->GetChange(changeID, change, false, true);
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, source, sourceRev, from,
                            m_localStream.ID, 0, false, false, false) == 0 ||
        !CreateNewFolderRevRec(source, sourceRev, change.RefNo))
    {
        report(MSG_MOVE_NO_SOURCE_REV, fromText);
        return tnxFileFailure;
    }
    if (!m_folderRevIter.GetEqual(&sourceRev, true))
    {
        report(MSG_MOVE_SOURCE_REV_GONE, fileName);
        return tnxFileFailure;
    }
    sourceRev.Files.RemoveItem(fileID);
    if (!otherFolder)
        sourceRev.Files.AddItem(newName, fileID);
    m_folderRevIter.Update(&sourceRev);

    if (otherFolder)
    {
        // The entry keeps its own revision, sync level and time, as a rename in place does.
        if (db->GetUserFolder(destIter, dest, to, false, false, true, nullptr, CString()) == 0)
        {
            report(MSG_MOVE_DEST_FOLDER_GONE, fileName);
            return tnxFileFailure;
        }
        dest.Files.AddItem(newName, fileID, revision, syncLevel, modTime);
        destIter.Update(&dest);
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, target, targetRev, to,
                                m_localStream.ID, 0, false, false, false) == 0)
        {
            report(MSG_MOVE_NO_DEST_HEAD, fileName);
            return tnxFileFailure;
        }
        if (!CreateNewFolderRevRec(target, targetRev, change.RefNo))
        {
            report(MSG_MOVE_NO_DEST_REV, fromText);
            return tnxFileFailure;
        }
        if (!m_folderRevIter.GetEqual(&targetRev, true))
        {
            report(MSG_MOVE_DEST_REV_GONE, fileName);
            return tnxFileFailure;
        }
        targetRev.Files.AddItem(newName, fileID);
        m_folderRevIter.Update(&targetRev);
        // The held record of the source folder is read afresh by the next lookup.
        ForgetUserFolderPath();
    }
    else
        m_userFolder.Files.AddItem(newName, fileID, revision, syncLevel, modTime);

    if (moveOnDisk)
        m_pTransaction->FileRename(diskFrom, diskTo);
    return tnxFileSuccess;
}

} // namespace TARNIX::VRW
