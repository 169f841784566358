// Reverting the pending change of a file: an add undone, a delete brought back, an edit
// returned to the latest revision integrated from the parent stream (the user's changed
// content kept as a local revision first), a reinstate deleted again and a move taken back.
// Content that replaces a file is written beside it and put in place by the commit.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <unistd.h>

#include <ctime>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
// Message ids for the reports made here. The MSG_REVERT_ ids belong to RevertFile, MSG_UNDELETE_
// to RevertDelete, MSG_RESTORE_ to RestoreServerRevision, MSG_UNREINSTATE_ to UndoReinstate and
// MSG_REINSTATE_ to ReinstateRejectedFile. The two MSG_MOVE_BACK_ ids are split between RevertEdit
// and MoveBack.
constexpr unsigned int MSG_REVERT_FAILED = 0x800001c7;
constexpr unsigned int MSG_REVERT_NO_FOLDER = 0x800001c6;
constexpr unsigned int MSG_REVERT_NO_FILE = 0x8000019d;
constexpr unsigned int MSG_REVERT_PENDING_REVIEW = 0x400000b8;
constexpr unsigned int MSG_REVERT_NO_ITEM = 0x29;
constexpr unsigned int MSG_REVERT_OTHER_ITEM = 0x800001b2;
constexpr unsigned int MSG_UNDELETE_NO_FOLDER_REV = 0x800001c4;
constexpr unsigned int MSG_UNDELETE_NOT_DELETED = 0x800001c9;
constexpr unsigned int MSG_UNDELETE_NO_ITEM = 0x28;
constexpr unsigned int MSG_UNDELETE_OTHER_ITEM = 0x800001cb;
constexpr unsigned int MSG_UNDELETE_NO_HEAD = 0x800001cc;
constexpr unsigned int MSG_UNDELETE_NOT_WRITTEN = 0x800001cd;
constexpr unsigned int MSG_RESTORE_NO_PARENT = 0x8000019c;
constexpr unsigned int MSG_RESTORE_NO_REVISION = 0x8000019b;
constexpr unsigned int MSG_RESTORE_NOT_WRITTEN = 0x8000019a;
constexpr unsigned int MSG_RESTORED_FROM_SERVER = 0x14;
constexpr unsigned int MSG_UNREINSTATE_NO_FOLDER = 0x800001c1;
constexpr unsigned int MSG_UNREINSTATE_NO_REV = 0x800002f4;
constexpr unsigned int MSG_MOVE_BACK_NO_FOLDER = 0x80000266;
constexpr unsigned int MSG_MOVE_BACK_OCCUPIED = 0x800003DE;
constexpr unsigned int MSG_REINSTATE_NO_FOLDER = 0x800001ab;
constexpr unsigned int MSG_REINSTATE_NO_FILE = 0x800001b7;
constexpr unsigned int MSG_REINSTATE_NO_HEAD = 0x800001b6;
constexpr unsigned int MSG_REINSTATE_NO_STREAM_FOLDER = 0x800001b5;
constexpr unsigned int MSG_REINSTATE_FAILED = 0x800001ac;

CString Decimal(unsigned int value)
{
    CString text;
    text.DoFormatUnicode(L"%u", value);
    return text;
}

// True when something is at the local path. Links are tested separately, so one the existence
// check does not report still counts. An empty path, meaning no local place for the file, counts
// as free.
bool Occupied(const CString& local)
{
    return !local.empty() && (VCM::CheckFileExists(local.wc_str()) || VCM::IsSymbolicLink(local));
}
} // namespace

// Switches sending off for one call and gives both flags back their values afterwards.
class CChangeProxy::CQuietSend
{
public:
    // Both flags are saved in the initialiser list, before the body clears them.
    explicit CQuietSend(CChangeProxy& proxy)
        : m_rProxy(proxy), m_bSend(proxy.m_bSendChanges),
          m_bQueue(proxy.m_changeItemProxy->GetQueueActions())
    {
        proxy.m_bSendChanges = false;
        proxy.m_changeItemProxy->SetQueueActions(false);
    }
    // Runs on an exception as well as on a normal return. It puts back the saved values instead of
    // plain true, so a nested use does not switch sending on too early.
    ~CQuietSend()
    {
        m_rProxy.m_bSendChanges = m_bSend;
        m_rProxy.m_changeItemProxy->SetQueueActions(m_bQueue);
    }
    // A copy would restore the flags a second time when it is destroyed, possibly in the middle of
    // the quiet call.
    CQuietSend(const CQuietSend&) = delete;
    CQuietSend& operator=(const CQuietSend&) = delete;

private:
    CChangeProxy& m_rProxy;
    bool m_bSend;
    bool m_bQueue;
};

// Finds what is pending for the path and hands it to the matching method: RevertDelete for a name
// no longer listed, RevertAdd for an add, RevertEdit for an edit. Moves and reinstates arrive as
// edits, since their items have the edit type with RenamePath or the reinstate flag set. An
// EBaseException is reported and becomes tnxFileFailure.
unsigned int CChangeProxy::RevertFile(const CFilePath& path, unsigned int fileIDHint,
                                      bool deleteAdded)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CFilePath p = path;
    try
    {
        // The file may lie in a folder that is itself pending delete. Those deletes are reverted
        // first and the folder is looked up once more; if reverting them fails, the second lookup
        // is skipped.
        if (!GetParentFolderID(p, false, true, false, CString()) &&
            (RevertParentFolderDeletes(p) != tnxFileSuccess ||
             !GetParentFolderID(p, false, true, false, CString())))
        {
            if (connection)
                connection->ReportMessage(MSG_REVERT_NO_FOLDER, ReportText(p));
            return tnxFileFailure;
        }
        unsigned int fileID = 0;
        // May change the last part of p to the name the file is listed under, so the code below
        // works with p and not with path. A file missing from the list is treated as a pending
        // delete.
        if (!FindListedFile(p, fileIDHint, fileID))
            return RevertDelete(p);

        VDB::TFileRecord file;
        file.ID = fileID;
        if (!m_fileIter.GetEqual(&file))
        {
            if (connection)
                connection->ReportMessage(MSG_REVERT_NO_FILE, Decimal(fileID));
            return tnxFileFailure;
        }
        if (file.IsPendingReview())
        {
            if (connection)
                connection->ReportMessage(MSG_REVERT_PENDING_REVIEW, ReportText(p));
            return tnxFileUnderReview;
        }
        VDB::TChangeItemRecord item;
        // A listed file without a pending item has nothing to revert, which is reported but counts
        // as success.
        if (!m_changeItemProxy->GetItem(fileID, true, item, true))
        {
            if (connection)
                connection->ReportMessage(MSG_REVERT_NO_ITEM, ReportText(p));
            return tnxFileSuccess;
        }
        if (item.Type == CHANGE_ITEM_FILE_ADD)
            return RevertAdd(p, item, deleteAdded);
        if (item.Type != CHANGE_ITEM_FILE_EDIT)
        {
            if (connection)
                connection->ReportMessage(MSG_REVERT_OTHER_ITEM, ReportText(p));
            return tnxFileFailure;
        }
        return RevertEdit(p, fileID, item);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REVERT_FAILED, ReportText(p));
        return tnxFileFailure;
    }
}

// Searches by id first, because the file may be listed under another name than the caller knows.
// With p as a/old.txt, hint 7 and file 7 listed as new.txt, p becomes a/new.txt. A hint of 0, or
// one not in the list, falls back to the name in p. The scan writes each id it passes into fileID,
// so fileID counts only when the result is true.
bool CChangeProxy::FindListedFile(CFilePath& p, unsigned int fileIDHint, unsigned int& fileID)
{
    unsigned int revision = 0, syncLevel = 0;
    long modTime = 0;
    bool found = false;
    if (fileIDHint != 0)
        for (__POSITION* at = m_userFolder.Files.GetStartPosition(); at && !found;)
        {
            CString name;
            m_userFolder.Files.GetNextItem(at, name, fileID, revision, syncLevel, modTime);
            if (fileID == fileIDHint)
            {
                found = true;
                p.RemoveLastItem();
                p.Add(name);
            }
        }
    // The count is tested first because an empty path has no last part to look up.
    if (!found)
        found =
            p.GetItemCount() != 0 && m_userFolder.Files.FindItem(p, p.GetItemCount() - 1, fileID,
                                                                 revision, syncLevel, modTime);
    return found;
}

// DeleteFile takes the file out of control; what then happens on disk is queued in the
// transaction. The file is removed if deleteAdded is set or the add came from an integration, and
// otherwise stays as an ordinary writeable file.
unsigned int CChangeProxy::RevertAdd(CFilePath& p, const VDB::TChangeItemRecord& item,
                                     bool deleteAdded)
{
    const bool fromIntegration = item.PartialIntegs.GetCount() != 0;
    if (const unsigned int result = DeleteFile(p, nullptr, CString(), true))
        return result;
    const CString local = m_workspace->MakeExternalPath(p);
    if (!local.empty() && Occupied(local))
    {
        if (deleteAdded || fromIntegration)
            m_pTransaction->FileDelete(local);
        else if (!VCM::IsSymbolicLink(local))
            m_pTransaction->FileMakeWriteable(local);
    }
    return tnxFileSuccess;
}

// Works in a fixed order: refuse an occupied move target, settle a checked-out file, bring content
// and type back to the server's, then undo the reinstate or the move. The last step comes after
// the content because RestoreServerRevision still works on the file at its present path.
unsigned int CChangeProxy::RevertEdit(CFilePath& p, unsigned int fileID,
                                      VDB::TChangeItemRecord& item)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
    const CString local = m_workspace->MakeExternalPath(p);
    // Taken from the item as it was on entry. The steps below can delete the stored item and
    // EditFile can open a new one, yet the final step still depends on these values.
    const bool reinstate = item.Reinstate();
    const CFilePath before = item.Path;
    const CFilePath moved = item.RenamePath;

    // A move back never lands on something at the old place.
    if (moved.GetItemCount() != 0)
    {
        const CString target = m_workspace->MakeExternalPath(before);
        // Equal paths are let through, since what stands at the target is then the file itself.
        // The test comes before any record is touched, so a refusal changes nothing.
        if (!before.IsEqualTo(p, false) && Occupied(target))
        {
            if (connection)
                connection->ReportMessage(MSG_MOVE_BACK_OCCUPIED, ReportText(before));
            return tnxFileFailure;
        }
    }

    if (locks->IsFileCheckedOut(fileID))
    {
        unsigned int result = tnxFileSuccess;
        UpdateUserFolderRec();
        const bool exists = Occupied(local);
        // A file that exists and differs is checked in, which keeps the user's content as a local
        // revision. A missing or unchanged file has nothing to keep, so its checkout is undone.
        if (exists &&
            m_workspace->IsFileChanged(p, tnxCheckTimeThenDigest, m_pTransaction) == tnxFileChanged)
        {
            // This check-in is just a step of the revert, so sending is off while it runs.
            CQuietSend quiet(*this);
            result = CheckinFile(p, CCheckinParams());
        }
        else
            result = UndoFileCheckout(p, false);
        if (result != tnxFileSuccess)
            return result;
    }
    UpdateUserFolderRec();
    const TFileResult state = m_workspace->IsFileChangedFromServer(p, m_pTransaction);
    VDB::TChangeItemRecord current;
    // Read again because the check-in or undo above can have altered or removed the item.
    const bool stillListed = m_changeItemProxy->GetItem(fileID, true, current, true);
    // With content equal to the server's, dropping the item is enough. An item that carries a
    // MIMEType takes the longer way even then, because RestoreServerRevision is what puts the
    // server revision's type back.
    if (state == tnxFileUnchanged && item.MIMEType.empty())
    {
        if (stillListed)
            m_changeItemProxy->DeleteItem(current);
        // A check-in of the reverted change (a shelve checks its files in first) may have left
        // a local head revision naming that change; the content is the server's, and so is
        // the revision again.
        RelinkUnchangedToServerRevision(fileID);
    }
    else
    {
        // RestoreServerRevision ends in a check-in, so the file has to be checked out with a
        // pending item again. The check-in or undo above may have ended that state.
        if (!stillListed || !locks->IsFileCheckedOut(fileID))
        {
            CQuietSend quiet(*this);
            if (const unsigned int result = EditFile(p, 0, nullptr, CString(), false))
                return result;
        }
        // EditFile may have created a new item, so the current one is fetched before it is passed
        // on.
        if (!m_changeItemProxy->GetItem(fileID, true, current, true))
            return tnxFileFailure;
        if (const unsigned int result = RestoreServerRevision(p, fileID, current))
            return result;
    }
    // Undoing a reinstate leaves the file deleted, so this returns before any move is taken back.
    if (reinstate)
        return UndoReinstate(p, fileID);
    if (moved.GetItemCount() == 0)
        return tnxFileSuccess;
    return MoveBack(p, fileID, before);
}

// Makes the latest integrated server revision the new local head by checking its content in from a
// temporary file. If the file is not in the parent stream or has no such revision, that is
// reported with a success result, and RevertEdit goes on to undo the move or reinstate.
unsigned int CChangeProxy::RestoreServerRevision(CFilePath& p, unsigned int fileID,
                                                 VDB::TChangeItemRecord& item)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TFileRecord file;
    file.ID = fileID;
    unsigned int streamID = 0, head = 0;
    if (!m_fileIter.GetEqual(&file) || file.FindStreamInfo(m_parentStream, streamID, head) < 0)
    {
        if (connection)
            connection->ReportMessage(MSG_RESTORE_NO_PARENT, ReportText(p));
        return tnxFileSuccess;
    }
    VDB::TFileRevRecord server;
    server.ID = fileID;
    server.StreamID = streamID;
    // Uses the latest integrated revision, not the parent's head, which may be further on. If the
    // parent is at 9 and 7 was the last one integrated, 7 is restored and nothing newer is pulled
    // in.
    server.Revision = db->FindLatestIntegratedRev(file, m_pTransaction);
    if (!m_fileRevIter.GetEqual(&server))
    {
        if (connection)
            connection->ReportMessage(MSG_RESTORE_NO_REVISION, ReportText(p),
                                      Decimal(server.Revision));
        return tnxFileSuccess;
    }
    // Stored before CheckinFile runs, so the pending item already has the server's type at
    // check-in.
    item.MIMEType = server.MIMEType;
    m_changeItemProxy->UpdateItem(item);

    // The server's content goes beside the file; the commit puts it in place, so an abort or
    // a failed push leaves the user's file as it is.
    const CString local = m_workspace->MakeExternalPath(p);
    const VCM::CFileEditTempPath temp(m_workspace->EditTempStem(local));
    if (temp.GetText().empty() ||
        !db->GenerateFileRevFile(temp.GetText(), p, file, server, m_parentStream, m_fileRevIter,
                                 m_pTransaction, false, local))
    {
        // The temporary file has not been given to the transaction yet, so a partly written one
        // must be removed here.
        if (!temp.GetText().empty())
            ::unlink(temp.GetText().utf8_str());
        if (connection)
            connection->ReportMessage(MSG_RESTORE_NOT_WRITTEN, ReportText(p),
                                      Decimal(server.Revision));
        return tnxFileSuccess;
    }
    m_pTransaction->FileEdit(local, temp.GetText());
    // Until the commit the local path still holds the user's content, so the check-in is pointed
    // at the temporary file. This is a member that outlives the call: it is cleared on the normal
    // path and on an exception, or a later check-in would read from this file.
    m_strCheckinSource = temp.GetText();
    unsigned int result = tnxFileSuccess;
    try
    {
        // The new revision is linked to the server revision. UndoIfUnchanged is turned off because
        // a revision is wanted here, even if the check-in finds no difference.
        result = CheckinFile(
            p, CCheckinParams().LinkWithServerRev(server.Revision).UndoIfUnchanged(false));
    }
    catch (...)
    {
        m_strCheckinSource.Empty();
        throw;
    }
    m_strCheckinSource.Empty();
    if (result != tnxFileSuccess)
        return result;
    // The file now matches the server, so an item still present after the check-in is dropped to
    // end the pending change.
    VDB::TChangeItemRecord done;
    if (m_changeItemProxy->GetItem(fileID, true, done, true))
        m_changeItemProxy->DeleteItem(done);
    // The submitted item that made the server revision names the new local head again.
    RelinkServerItem(fileID, server);
    if (connection)
        connection->ReportMessage(MSG_RESTORED_FROM_SERVER, local);
    return tnxFileSuccess;
}

// Counterpart of RestoreServerRevision for content that already matches: no file is written, only
// the links between revision and change item are corrected. If there is no parent stream or
// integrated revision, it returns without a report.
void CChangeProxy::RelinkUnchangedToServerRevision(unsigned int fileID)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TFileRecord file;
    file.ID = fileID;
    unsigned int streamID = 0, head = 0;
    if (!m_fileIter.GetEqual(&file) || file.FindStreamInfo(m_parentStream, streamID, head) < 0)
        return;
    VDB::TFileRevRecord server;
    server.ID = fileID;
    server.StreamID = streamID;
    server.Revision = db->FindLatestIntegratedRev(file, m_pTransaction);
    // Revision 0 stands for no integrated revision, so there is nothing to link to.
    if (server.Revision != 0 && m_fileRevIter.GetEqual(&server))
        RelinkServerItem(fileID, server);
}

// Ties the local head and the server revision's change item together from both sides. If server
// revision 7 was made by item 3 of a change and the local head is 12, item 3 gets 12 as its local
// new revision, and local revision 12 gets that change and item 3 as its origin.
void CChangeProxy::RelinkServerItem(unsigned int fileID, const VDB::TFileRevRecord& server)
{
    VDB::TFileRecord file;
    file.ID = fileID;
    unsigned int streamID = 0, head = 0;
    if (!m_fileIter.GetEqual(&file) || file.FindStreamInfo(m_localStream, streamID, head) < 0)
        return;
    UpdateChangeItemLocalNewRevision(server.ChangeRef, server.ChangeItem, head);
    // The new local head is the server revision again, made by its changeset: the reverted
    // changeset that the check-in named may be gone by the commit.
    VDB::TFileRevRecord local;
    local.ID = fileID;
    local.StreamID = streamID;
    local.Revision = head;
    // Written only when the origin differs, which spares an update when the link is already right.
    if (m_fileRevIter.GetEqual(&local) &&
        (local.ChangeRef != server.ChangeRef || local.ChangeItem != server.ChangeItem))
    {
        local.ChangeRef = server.ChangeRef;
        local.ChangeItem = server.ChangeItem;
        m_fileRevIter.Update(&local);
    }
}

// Brings a deleted file back in three places: the folder revision, the disk through
// PlaceUndeletedFile, and the user's folder list. The checks on the folder, the name and the item
// come before the first change to a record.
unsigned int CChangeProxy::RevertDelete(CFilePath& p)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString text = ReportText(p);
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord folderRev;
    if (!db->GetFolderHeadRevRec(m_localStream, m_userFolderID, folder, folderRev, m_folderIter,
                                 m_folderRevIter, true))
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_NO_FOLDER_REV, text);
        return tnxFileFailure;
    }
    unsigned int fileID = 0;
    const CString name = p.GetItemCount() != 0 ? CString(p.GetLastItemText()) : CString();
    // The deleted list gives the file id from the name, which the user's folder list can no longer
    // supply.
    if (!folderRev.DeletedFiles.FindItem(name, fileID))
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_NOT_DELETED, text);
        return tnxFileFailure;
    }
    VDB::TChangeItemRecord item;
    // Without a pending item the delete is not an open change, so there is nothing to take back
    // and the file stays deleted.
    if (!m_changeItemProxy->GetItem(fileID, true, item, true))
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_NO_ITEM, text);
        return tnxFileSuccess;
    }
    if (item.Type != CHANGE_ITEM_FILE_DELETE)
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_OTHER_ITEM, text);
        return tnxFileFailure;
    }
    m_changeItemProxy->DeleteItem(item);
    // The id moves from one list to the other and both edits go out in a single update, so the
    // stored revision does not show the file as both present and deleted.
    folderRev.DeletedFiles.RemoveItem(fileID);
    folderRev.Files.AddItem(name, fileID);
    m_folderRevIter.Update(&folderRev);
    VDB::TFileRecord file;
    VDB::TFileRevRecord head;
    if (!db->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter, m_fileRevIter, false))
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_NO_HEAD, text);
        return tnxFileFailure;
    }
    const CString local = m_workspace->MakeExternalPath(p);
    long listedTime = 0;
    if (!PlaceUndeletedFile(p, local, file, head, listedTime))
    {
        if (connection)
            connection->ReportMessage(MSG_UNDELETE_NOT_WRITTEN, text, Decimal(head.Revision));
        return tnxFileFailure;
    }
    // Lists the file at its local head revision, with the time PlaceUndeletedFile read from the
    // content on disk.
    m_userFolder.Files.AddItem(name, fileID, head.Revision, m_userFolder.SyncLevel, listedTime);
    RelinkLatestIntegrated(fileID, file);
    // Queued only if an update queue exists and the file has a local path.
    if (VRM::CUpdateQueue::s_poInstance && !local.empty())
        QueueUpdate(1, local);
    return tnxFileSuccess;
}

// Writes the local head revision for an undeleted file and returns its modification time in
// listedTime. A path that is already taken also gives true, with the time of what is there; false
// means the content could not be generated.
bool CChangeProxy::PlaceUndeletedFile(const CFilePath& p, const CString& local,
                                      const VDB::TFileRecord& file, const VDB::TFileRevRecord& head,
                                      long& listedTime)
{
    // Written beside the file and put in place at commit. Something the user placed at the
    // path since the delete is never overwritten.
    if (Occupied(local))
    {
        listedTime = static_cast<long>(VCM::GetFileModificationTime(local));
        return true;
    }
    const VCM::CFileEditTempPath temp(m_workspace->EditTempStem(local));
    if (temp.GetText().empty() ||
        !m_workspace->GetDB()->GenerateFileRevFile(temp.GetText(), p, file, head, m_localStream,
                                                   m_fileRevIter, m_pTransaction, true, local))
    {
        if (!temp.GetText().empty())
            ::unlink(temp.GetText().utf8_str());
        return false;
    }
    // Read from the temporary file because nothing stands at the local path until the commit.
    listedTime = static_cast<long>(VCM::GetFileModificationTime(temp.GetText()));
    m_pTransaction->FileEdit(local, temp.GetText());
    return true;
}

// Does the same linking as RelinkUnchangedToServerRevision, but with the file record RevertDelete
// has already loaded. It does nothing if the parent stream does not have the file.
void CChangeProxy::RelinkLatestIntegrated(unsigned int fileID, const VDB::TFileRecord& file)
{
    unsigned int streamID = 0, parentHead = 0;
    VDB::TFileRevRecord server;
    server.ID = fileID;
    if (file.FindStreamInfo(m_parentStream, streamID, parentHead) < 0)
        return;
    server.StreamID = streamID;
    server.Revision = m_workspace->GetDB()->FindLatestIntegratedRev(file, m_pTransaction);
    if (m_fileRevIter.GetEqual(&server))
        RelinkServerItem(fileID, server);
}

// The reverse of the list change in RevertDelete: the id goes from the folder's files back to its
// deleted files. RevertEdit calls it once the content is settled. Both lookups come before the
// first change, so a failed one leaves the lists as they were.
unsigned int CChangeProxy::UndoReinstate(CFilePath& p, unsigned int fileID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord folderRev;
    if (!m_workspace->GetDB()->GetFolderHeadRevRec(m_localStream, m_userFolderID, folder, folderRev,
                                                   m_folderIter, m_folderRevIter, false))
    {
        if (connection)
            connection->ReportMessage(MSG_UNREINSTATE_NO_FOLDER, ReportText(p));
        return tnxFileFailure;
    }
    if (!m_folderRevIter.GetEqual(&folderRev, true))
    {
        if (connection)
            connection->ReportMessage(MSG_UNREINSTATE_NO_REV, ReportText(p));
        return tnxFileFailure;
    }
    folderRev.Files.RemoveItem(fileID);
    folderRev.DeletedFiles.AddItem(p.GetLastItemText(), fileID);
    m_folderRevIter.Update(&folderRev);
    const CString local = m_workspace->MakeExternalPath(p);
    // The delete is queued in the transaction, so the file stays on disk until the commit.
    if (Occupied(local))
        m_pTransaction->FileDelete(local);
    if (GetParentFolderID(p, false, true, false, CString()))
        m_userFolder.Files.RemoveItemWithRev(fileID);
    return tnxFileSuccess;
}

// Returns a moved file to the path before, first in the folder revisions and the user's lists,
// then on disk. From a/new.txt to a/old.txt one folder revision is rewritten; from a/x.txt to
// b/x.txt the id leaves a and is added to b.
unsigned int CChangeProxy::MoveBack(CFilePath& p, unsigned int fileID, const CFilePath& before)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    if (!GetParentFolderID(p, false, true, false, CString()))
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_BACK_NO_FOLDER, ReportText(p));
        return tnxFileSuccess;
    }
    unsigned int revision = 0, syncLevel = 0;
    long modTime = 0;
    // Revision, sync level and time are saved before the entry is removed, so the file can be
    // listed under its old name with the same values.
    if (__POSITION* const at = m_userFolder.Files.FindItemPosition(fileID))
    {
        CString name;
        unsigned int id = 0;
        // GetNextItem advances the position it is given, so it gets a copy.
        __POSITION* walk = at;
        m_userFolder.Files.GetNextItem(walk, name, id, revision, syncLevel, modTime);
        m_userFolder.Files.RemoveItemWithRev(fileID);
    }
    const bool sameFolder = before.IsPathSame(p);
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord folderRev;
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, folder, folderRev, p, m_localStream.ID,
                            0, false, false, false) == 0 ||
        !m_folderRevIter.GetEqual(&folderRev, true))
        return tnxFileFailure;
    // The present name is removed in both cases. For a move within one folder the old name is
    // added before the same update, so the file is not left out of the stored revision in between.
    folderRev.Files.RemoveItem(fileID);
    if (sameFolder)
        folderRev.Files.AddItem(before.GetLastItemText(), fileID);
    m_folderRevIter.Update(&folderRev);
    unsigned int result = tnxFileSuccess;
    if (sameFolder)
        m_userFolder.Files.AddItem(before.GetLastItemText(), fileID, revision, syncLevel, modTime);
    else
    {
        VDB::TFolderRecord home;
        VDB::TFolderRevRecord homeRev;
        // A missing old folder gives a failure, and then neither the user's list there nor the
        // file on disk is touched.
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, home, homeRev, before,
                                m_localStream.ID, 0, false, false, false) == 0 ||
            !m_folderRevIter.GetEqual(&homeRev, true))
            result = tnxFileFailure; // the folder was deleted meanwhile
        else
        {
            homeRev.Files.AddItem(before.GetLastItemText(), fileID);
            m_folderRevIter.Update(&homeRev);
        }
        UpdateUserFolderRec();
        VDB::TUserFolderRecord record;
        if (result == tnxFileSuccess && db->GetUserFolder(m_userFolderIter, record, before, false,
                                                          false, true, this, CString()) != 0)
        {
            record.Files.AddItem(before.GetLastItemText(), fileID, revision, syncLevel, modTime);
            m_userFolderIter.Update(&record);
        }
    }
    // Queued after the records are done and after any FileEdit that RestoreServerRevision queued
    // for the present path, so the restored content is meant to move with the file.
    if (result == tnxFileSuccess)
        m_pTransaction->FileRename(m_workspace->MakeExternalPath(p),
                                   m_workspace->MakeExternalPath(before));
    return result;
}

// Records a reinstate as a pending edit item with the reinstate flag; it writes no file content
// itself. RevertEdit later reads that flag to choose UndoReinstate.
unsigned int CChangeProxy::ReinstateRejectedFile(unsigned int fileID, CFilePath& path,
                                                 const VCM::TIntegrations* integrations,
                                                 const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (!GetParentFolderID(path, false, true, false, changeID))
        {
            if (connection)
                connection->ReportMessage(MSG_REINSTATE_NO_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        VDB::TFileRecord file;
        file.ID = fileID;
        if (!m_fileIter.GetEqual(&file))
        {
            if (connection)
                connection->ReportMessage(MSG_REINSTATE_NO_FILE, ReportText(path));
            return tnxFileFailure;
        }
        unsigned int streamID = 0, head = 0;
        if (file.FindStreamInfo(m_localStream, streamID, head) < 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REINSTATE_NO_HEAD, ReportText(path));
            return tnxFileFailure;
        }
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord folderRev;
        // The stream folder is looked up just to make sure it exists; its records are not used
        // afterwards.
        if (m_workspace->GetDB()->GetStreamFolder(m_folderIter, m_folderRevIter, folder, folderRev,
                                                  path, m_localStream.ID, 0, false, false,
                                                  false) == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REINSTATE_NO_STREAM_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        VDB::TChangeRecord change;
        m_changeItemProxy->GetChange(changeID, change, false, true);
        VDB::TChangeItemRecord item;
        item.Type = CHANGE_ITEM_FILE_EDIT;
        item.Path = path;
        item.FolderID = m_userFolderID;
        item.FileID = fileID;
        // Base and new revision both start at the local head, as nothing has been checked in yet:
        // with head 5 both are 5.
        item.SetLocalBaseRevision(head);
        item.SetLocalNewRevision(head);
        if (integrations)
            item.PartialIntegs = *integrations;
        item.SetReinstate(true);
        return m_changeItemProxy->AddItem(change.ID, item) == 0 ? tnxFileSuccess : tnxFileFailure;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_REINSTATE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Opens the file again under its new name through ReEditFile, then turns the resulting edit item
// into a move. No file is renamed here, so newPath must already be the listed name.
unsigned int CChangeProxy::RenameRejectedFile(const CFilePath& oldPath, CFilePath& newPath,
                                              const VCM::TIntegrations& integrations,
                                              const CString& changeID)
{
    if (const unsigned int result = ReEditFile(newPath, 0, &integrations, changeID))
        return result;
    try
    {
        if (!GetParentFolderID(newPath, false, true, false, changeID))
            return MissingFolderResult();
        unsigned int fileID = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        if (newPath.GetItemCount() == 0 ||
            !m_userFolder.Files.FindItem(newPath.GetLastItemText(), fileID, revision, syncLevel,
                                         modTime))
            return tnxFileNotControlled;
        VDB::TChangeItemRecord item;
        if (!m_changeItemProxy->GetItem(fileID, true, item, true))
            return tnxFileFailure;
        // Path holds the old place and RenamePath the new one. RevertEdit relies on this order
        // when it reads them as before and moved to take the move back.
        item.Path = oldPath;
        item.RenamePath = newPath;
        m_changeItemProxy->UpdateItem(item);
        return tnxFileSuccess;
    }
    catch (EBaseException&)
    {
        return tnxFileFailure;
    }
}

} // namespace TARNIX::VRW
