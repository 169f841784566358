// Recording the deletion of files: a deleted revision that keeps the full text, the name moved
// to the folder revision's deleted files, a file-delete item, and the disk file removed at
// commit; a pending add is undone instead.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_DELETE_FAILED = 0x80000134;
constexpr unsigned int MSG_DELETE_ADDED_IN_DOUBT = 0x800003f6; // E1014 (path)
constexpr unsigned int MSG_DELETE_NO_FOLDER = 0x80000135;
constexpr unsigned int MSG_DELETE_NOT_LISTED = 0x80000136;
constexpr unsigned int MSG_UNADD_NO_STREAM = 0x80000137;
constexpr unsigned int MSG_UNADD_NO_REVISION = 0x80000138;
constexpr unsigned int MSG_UNADD_NO_FILE = 0x80000139;
constexpr unsigned int MSG_DELETE_FOLDER_MISSING = 0x800001a5;
constexpr unsigned int MSG_DELETE_NO_FOLDER_REV = 0x800001a6;
constexpr unsigned int MSG_DELETE_OTHER_ITEM = 0x800001a9;
constexpr unsigned int MSG_DELETE_LOCKED_BY_OTHERS = 0x400000bc;
constexpr unsigned int MSG_DELETE_CHANGED_BY_OTHERS = 0x400000bb;
constexpr unsigned int MSG_DELETE_PENDING_REVIEW = 0x400000ae;
constexpr unsigned int MSG_DELETE_NO_FILE = 0x400000af;
constexpr unsigned int MSG_DELETE_NO_HEAD = 0x400000b0;
constexpr unsigned int MSG_DELETE_NO_LOCAL_REVS = 0x400000b1;
constexpr unsigned int MSG_DELETE_NO_HEAD_REV = 0x400000b2;
constexpr unsigned int MSG_DELETE_NO_DELTA_SLOT = 0x400000b3;
constexpr unsigned int MSG_DELETE_NO_TEXT_SLOT = 0x400000b4;
constexpr unsigned int MSG_DELETE_NO_CONTENT = 0x400000b5;
constexpr unsigned int MSG_REDELETE_NO_FOLDER = 0x80000274;
constexpr unsigned int MSG_REDELETE_FAILED = 0x80000275;
// These are bits in a revision's Options. A head with 0x02 that is turned into a delta first
// becomes 0x06 and then 0x04, once its full text has been removed.
constexpr unsigned int REV_FULL_TEXT = 0x02;
constexpr unsigned int REV_REVERSE_DELTA = 0x04;
constexpr unsigned int REV_COPY_OF_INTEG = 0x10;
// These are property ids, not bits to be combined. Each names one revision number stored in the
// change item's Props.
constexpr unsigned short ITEM_SERVER_BASE = 1;
constexpr unsigned short ITEM_SERVER_NEW = 2;
constexpr unsigned short ITEM_LOCAL_NEW = 4;
constexpr size_t kCopyBlock = 512;
// Content of this size or more is not held in memory for a delta. The deleted revision still gets
// its full text, and the old head keeps the form it had.
constexpr size_t kDeltaLimit = 500000;

CString Decimal(unsigned int value)
{
    CString text;
    text.DoFormatUnicode(L"%u", value);
    return text;
}

// The value starts at zero so that a property that was not stored reads as 0. For ITEM_LOCAL_NEW
// the callers take 0 to mean that there are no local revisions.
unsigned int Prop32(const VDB::TChangeItemRecord& item, unsigned short id)
{
    unsigned int value = 0;
    item.Props.GetProperty(id, value);
    return value;
}
} // namespace

namespace
{
void ReportDelete(VRM::IConnectionProxyBase* connection, unsigned int id, const CString& a1,
                  const CString& a2 = CString())
{
    if (connection)
        connection->ReportMessage(id, a1, a2);
}
} // namespace

// What the steps of a delete hand on to each other, in the order they fill it.
struct CChangeProxy::TDelete
{
    // Starts as a failure, so a step may simply return false. A step can also end the delete early
    // with success, so false from a step does not by itself mean failure.
    unsigned int m_nResult = tnxFileFailure; // the answer once a step ends the delete
    CString text;                            // the path as reports name it
    unsigned int fileID = 0;                 // the file, as its user folder lists it
    VDB::TFolderRecord folder;               // its folder
    // Created by CheckDeletable and then changed by RecordDelete or, for a pending add, by
    // UndoAdd. Both must work on this same revision.
    VDB::TFolderRevRecord folderRev;         // the folder's new Local revision
    VDB::TChangeRecord change;               // the changeset that gets the delete
    // Stays true when there is no connection or the server is older than 2007.3. From that version
    // on, the repository's access bits decide, and a missing repository proxy means no lock.
    bool lockOnDelete = true;                // a delete takes the file's lock
    VDB::TFileRecord file;                   // the file record
    unsigned int head = 0;                   // the file's Local head revision
    unsigned int parentHead = 0;             // its head in the parent stream
    VDB::TFileRevRecord headRev;             // the Local head's record
    VDB::TFileRevRecord deleted;             // the deleted revision, once added
};

// Chains the steps so that each runs only if those before it returned true, and returns what they
// left in m_nResult. Exceptions are reported here and become tnxFileFailure.
unsigned int CChangeProxy::DeleteFile(CFilePath& path, VCM::TIntegrations* integrations,
                                      const CString& changeID, bool deleteFromDisk)
{
    // The path is copied first because SettleDeletePendingItem may switch it back to the name
    // before a rename. The disk file is still to be found under the path the caller gave.
    const CFilePath given = path;
    TDelete del;
    try
    {
        if (CheckDeletable(path, changeID, del) &&
            SettleDeletePendingItem(path, changeID, deleteFromDisk, del) &&
            FindDeleteHead(changeID, del) && AddDeletedRevision(path, integrations, del) &&
            RecordDelete(path, integrations, del))
            FinishDelete(given, path, changeID, deleteFromDisk, del);
        return del.m_nResult;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_DELETE_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Refuses the delete for an unlisted, doubtful, locked or reviewed file before anything is
// changed, then creates the folder revision that the later steps edit.
bool CChangeProxy::CheckDeletable(CFilePath& path, const CString& changeID, TDelete& d)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    if (!GetParentFolderID(path, false, true, false, changeID))
    {
        d.m_nResult = MissingFolderResult();
        if (d.m_nResult == tnxFileNotControlled)
            ReportDelete(connection, MSG_DELETE_NO_FOLDER, ReportText(path));
        return false;
    }
    unsigned int listedRev = 0, syncLevel = 0;
    long modTime = 0;
    if (path.GetItemCount() == 0 ||
        !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, d.fileID, listedRev, syncLevel,
                                     modTime))
    {
        ReportDelete(connection, MSG_DELETE_NOT_LISTED, ReportText(path));
        d.m_nResult = tnxFileNotControlled;
        return false;
    }
    d.text = ReportText(path);
    // Added by a submit in doubt: the number the record holds may be another file's on the
    // server by now (VRWSubmitDoubt.h).
    if (AddedInDoubt(*db, m_pTransaction, false, d.fileID))
    {
        ReportDelete(connection, MSG_DELETE_ADDED_IN_DOUBT, d.text);
        return false;
    }
    if (db->GetStreamFolder(m_folderIter, m_folderRevIter, d.folder, d.folderRev, path,
                            m_localStream.ID, 0, false, false, false) == 0)
    {
        ReportDelete(connection, MSG_DELETE_FOLDER_MISSING, d.text);
        return false;
    }
    // The changeset must be known before the folder revision is created, because that revision is
    // stamped with its RefNo.
    m_changeItemProxy->GetChange(changeID, d.change, false, true);

    if (connection && connection->IsServerVersionAtLeast(2007, 3, true))
    {
        VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
        d.lockOnDelete = repos && (repos->GetReposAccess() & VRO::ACCESS_LOCK_ON_DELETE) != 0;
    }
    {
        CString names;
        bool lockedByOthers = false;
        // A lock held by others refuses the delete in any case. If others have merely changed the
        // file, the delete is refused only when it would take the lock itself.
        if (m_changeItemProxy->GetLockProxy()->IsFileBeingChangedByOthers(d.fileID, false, names,
                                                                          lockedByOthers))
        {
            if (lockedByOthers)
            {
                ReportDelete(connection, MSG_DELETE_LOCKED_BY_OTHERS, d.text, names);
                d.m_nResult = tnxFileIsLocked;
                return false;
            }
            if (d.lockOnDelete)
            {
                ReportDelete(connection, MSG_DELETE_CHANGED_BY_OTHERS, d.text, names);
                d.m_nResult = tnxFileIsLocked;
                return false;
            }
        }
    }
    {
        // A local record is used here because d.file is loaded later, after a revert may have
        // changed the database. A missing record passes this test and is refused in
        // FindDeleteHead.
        VDB::TFileRecord file;
        file.ID = d.fileID;
        if (m_fileIter.GetEqual(&file) && file.IsPendingReview())
        {
            ReportDelete(connection, MSG_DELETE_PENDING_REVIEW, d.text);
            d.m_nResult = tnxFileUnderReview;
            return false;
        }
    }
    // Comes after all the refusals above, so that a delete they turn down leaves no new folder
    // revision behind.
    if (!CreateNewFolderRevRec(d.folder, d.folderRev, d.change.RefNo))
    {
        ReportDelete(connection, MSG_DELETE_NO_FOLDER_REV, d.text);
        return false;
    }
    return true;
}

// Clears away a change item the file already has. True means that an ordinary delete can follow.
// False means the delete is over, and m_nResult says whether it succeeded.
bool CChangeProxy::SettleDeletePendingItem(CFilePath& path, const CString& changeID,
                                           bool deleteFromDisk, TDelete& d)
{
    VDB::TChangeItemRecord pending;
    if (!m_changeItemProxy->GetItem(d.fileID, true, pending, true))
        return true;
    if (pending.Type == CHANGE_ITEM_FILE_ADD)
    {
        // Undoing the add is the whole delete here: no deleted revision and no delete item are
        // made, and UndoAdd's result is the answer.
        d.m_nResult = UndoAdd(path, d.fileID, pending, d.folderRev, changeID);
        return false;
    }
    if (pending.Type != CHANGE_ITEM_FILE_EDIT)
    {
        ReportDelete(GetConnection(), MSG_DELETE_OTHER_ITEM, d.text);
        return false;
    }
    if (const unsigned int result = RevertEditForDelete(path, d.fileID, pending, deleteFromDisk))
    {
        d.m_nResult = result;
        return false;
    }
    // For a reinstated file the revert has already undone the reinstatement, so nothing is left to
    // delete and the call ends with success.
    if (pending.Reinstate())
    {
        d.m_nResult = tnxFileSuccess;
        return false;
    }
    // The revert has also undone the rename, so the later steps must use the former name. If a.txt
    // was renamed to b.txt, the caller passes b.txt, while the delete item and folder lists get
    // a.txt.
    if (pending.RenamePath.GetItemCount() != 0)
        path = pending.Path;
    return true;
}

// Finds the local head that the deleted revision will follow and the parent stream's head. If the
// file has no revisions in the local stream yet, they are created here.
bool CChangeProxy::FindDeleteHead(const CString& changeID, TDelete& d)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    // Fetched again because the step before may have removed an item from the changeset, so the
    // copy from CheckDeletable could be out of date.
    m_changeItemProxy->GetChange(changeID, d.change, false, true);
    d.file.ID = d.fileID;
    if (!m_fileIter.GetEqual(&d.file, true))
    {
        ReportDelete(connection, MSG_DELETE_NO_FILE, d.text);
        return false;
    }
    unsigned int streamID = 0;
    if (d.file.FindStreamInfo(m_localStream, streamID, d.head) < 0)
    {
        ReportDelete(connection, MSG_DELETE_NO_HEAD, d.text);
        return false;
    }
    // The parent stream must hold the file itself; asked before anything is written, so a
    // refusal leaves the old head as it was.
    unsigned int parentStream = 0;
    // FindStreamInfo can succeed with a stream other than the one asked for. A result of zero or
    // more is therefore not enough, and the stream ID is compared as well.
    if (d.file.FindStreamInfo(m_parentStream, parentStream, d.parentHead) < 0 ||
        parentStream != m_parentStream.ID)
    {
        ReportDelete(connection, MSG_DELETE_NO_CONTENT, d.text);
        return false;
    }
    if (streamID != m_localStream.ID)
    {
        VDB::TFileRevRecord last;
        if (!db->CreateLocalFileRevisions(d.file, streamID, d.head, m_localStream, last, m_fileIter,
                                          m_fileRevIter))
        {
            ReportDelete(connection, MSG_DELETE_NO_LOCAL_REVS, d.text);
            return false;
        }
        // From here on the head is counted in the local stream. If the file was found at revision
        // 7 of the parent stream and the last local revision created is 1, head becomes 1 while
        // parentHead stays 7.
        d.head = last.Revision;
    }
    d.headRev.ID = d.fileID;
    d.headRev.StreamID = m_localStream.ID;
    d.headRev.Revision = d.head;
    if (!m_fileRevIter.GetEqual(&d.headRev, true))
    {
        ReportDelete(connection, MSG_DELETE_NO_HEAD_REV, d.text);
        return false;
    }
    // StoreDeletedContent rewrites the storage that this record's key names, so the key must be
    // that of this file in the local stream.
    TARNIX_INVARIANT(d.headRev.ID == d.fileID && d.headRev.StreamID == m_localStream.ID);
    return true;
}

// Adds the revision that stands for the deletion and makes it the local head. The content is
// stored before the record is added, so failing to store it leaves no deleted revision without
// content.
bool CChangeProxy::AddDeletedRevision(const CFilePath& path, const VCM::TIntegrations* integrations,
                                      TDelete& d)
{
    VDB::TFileRevRecord& deleted = d.deleted;
    deleted.ID = d.fileID;
    deleted.StreamID = m_localStream.ID;
    // One above the local head, so a head of 1 gives 2. RecordDelete relies on this when it
    // subtracts 1 to get the base revision.
    deleted.Revision = d.head + 1;
    deleted.ChangeRef = d.change.RefNo;
    deleted.Options = REV_FULL_TEXT;
    deleted.Timestamp.Now();
    // Hash and MIME type are taken over unchanged because the deleted revision has the same
    // content as the head.
    std::memcpy(deleted.RevHash, d.headRev.RevHash, sizeof(deleted.RevHash));
    deleted.MIMEType = d.headRev.MIMEType;

    // If the head merely refers to an integrated revision, the deleted one can refer to the same
    // revision and no content is written. When the caller supplies integrations, the content is
    // stored in full instead.
    if (!integrations && (d.headRev.Options & REV_COPY_OF_INTEG))
    {
        deleted.Options = REV_COPY_OF_INTEG;
        deleted.SetIntegRevision(d.headRev.GetIntegRevision());
    }
    else if (!StoreDeletedContent(path, d.file, d.headRev, deleted, d.text))
        return false;

    if (integrations)
        deleted.Integrations = *integrations;
    m_fileRevIter.Add(&deleted);
    // The file record is read afresh, since the revisions created for the local stream may have
    // changed it after d.file was loaded.
    VDB::TFileRecord stored;
    stored.ID = d.fileID;
    unsigned int localStream = 0, localHead = 0;
    if (m_fileIter.GetEqual(&stored, true))
    {
        const int at = stored.FindStreamInfo(m_localStream, localStream, localHead);
        // The returned index is about to be used for writing. Without the stream test, the new
        // head number could overwrite that of another stream.
        if (at < 0 || localStream != m_localStream.ID)
        {
            ReportDelete(GetConnection(), MSG_DELETE_NO_CONTENT, d.text);
            return false;
        }
        stored.HeadRevisions.SetAt(at, deleted.Revision);
        m_fileIter.Update(&stored);
    }
    return true;
}

// Records the delete item and moves the file's name within the folder revision. The item comes
// first, so a refused item leaves the folder lists unchanged.
bool CChangeProxy::RecordDelete(const CFilePath& path, const VCM::TIntegrations* integrations,
                                TDelete& d)
{
    VDB::TChangeItemRecord item;
    item.Type = CHANGE_ITEM_FILE_DELETE;
    item.Path = path;
    item.FolderID = m_userFolderID;
    item.FileID = d.fileID;
    // Local and server revisions are numbered separately. With a local head of 1 and a parent head
    // of 7, the item gets local base 1 and new 2, server base 7 and new 8.
    item.SetLocalBaseRevision(d.deleted.Revision - 1);
    item.Props.SetProperty(ITEM_SERVER_BASE, d.parentHead);
    item.SetLocalNewRevision(d.deleted.Revision);
    item.Props.SetProperty(ITEM_SERVER_NEW, d.parentHead + 1);
    if (integrations)
        item.PartialIntegs.MergeWith(*integrations, 0);
    // Without an item nothing could bring the file back: the delete is refused (the
    // change-item proxy has said why) and the disk file stays.
    if (m_changeItemProxy->AddItem(d.change.ID, item) != 0)
        return false;

    // Read again so that the lists are changed in the record as it is stored now, not in the copy
    // made before the earlier steps.
    if (m_folderRevIter.GetEqual(&d.folderRev, true))
    {
        // The entry moves from one list to the other within a single update, so the stored
        // revision does not show the file in both lists or in neither.
        d.folderRev.Files.RemoveItem(d.fileID);
        d.folderRev.DeletedFiles.AddItem(path.GetLastItemText(), d.fileID);
        m_folderRevIter.Update(&d.folderRev);
        unsigned int listed = 0;
        TARNIX_INVARIANT(d.folderRev.DeletedFiles.FindItem(path.GetLastItemText(), listed));
    }
    return true;
}

// Runs once the item and the revision are recorded. If the lock is refused, its result becomes
// that of the delete, and both the disk file and the user folder's entry stay.
void CChangeProxy::FinishDelete(const CFilePath& given, CFilePath& path, const CString& changeID,
                                bool deleteFromDisk, TDelete& d)
{
    d.m_nResult = tnxFileSuccess;
    if (d.lockOnDelete)
        d.m_nResult = AddFileLock(d.fileID, d.text, false);
    if (d.m_nResult != tnxFileSuccess)
        return;
    if (deleteFromDisk)
    {
        const CString local = m_workspace->MakeExternalPath(given);
        // The link test is separate so that a symbolic link is removed even if the existence check
        // does not find its target.
        if (!local.empty() && (VCM::CheckFileExists(local.wc_str()) || VCM::IsSymbolicLink(local)))
            m_pTransaction->FileDelete(local);
    }
    // The folder is looked up again for the path as it now stands, because a revert or rename may
    // have changed which folder m_userFolder holds. The entry is removed by file ID, not by name.
    if (GetParentFolderID(path, false, true, false, changeID))
        m_userFolder.Files.RemoveItemWithRev(d.fileID);
}

// Copies the head's text into the deleted revision and, if the text is small enough, reduces the
// head to a delta against it. The full text is thus stored once, at the newest revision, and the
// head can be rebuilt from there.
bool CChangeProxy::StoreDeletedContent(const CFilePath& path, const VDB::TFileRecord& file,
                                       VDB::TFileRevRecord& headRev,
                                       const VDB::TFileRevRecord& deleted, const CString& text)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(m_localStream.ID);
    params.SetRevision(headRev.Revision);
    params.SetPath(path);
    params.m_pTransaction = m_pTransaction;
    std::unique_ptr<VFH::CReadStream> content(db->GenerateFileRev(params));
    // The output is opened only if the head's content could be produced, so a failure there does
    // not leave an empty slot for the deleted revision.
    std::unique_ptr<VFH::CWriteStream> out(
        content ? db->GetWriteFileStream(deleted, false, false, m_pTransaction) : nullptr);
    if (!content || !out)
    {
        if (connection)
            connection->ReportMessage(MSG_DELETE_NO_CONTENT, text);
        return false;
    }
    std::string kept;
    bool keep = true;
    char block[kCopyBlock];
    for (;;)
    {
        const size_t n = content->ReadRaw(block, sizeof(block));
        if (n == 0)
            break;
        out->Write(block, n);
        if (keep)
        {
            kept.append(block, n);
            // Tested after the append, so the buffer can pass the limit by less than one block.
            // With full blocks, 976 of them make 499712 bytes and are kept; the next makes 500224
            // and ends the keeping.
            if (kept.size() >= kDeltaLimit)
            {
                keep = false;
                // Swapping with an empty string gives the memory back at once, which clear() need
                // not do. The loop goes on copying the rest to the output.
                std::string().swap(kept);
            }
        }
    }
    // The reader is released before the head's own storage, from which it may be reading, is
    // replaced below.
    content.reset();

    if (keep)
    {
        // The old head becomes a reverse delta of the deleted revision, whose text it equals.
        uint8_t* delta = nullptr;
        uint64_t deltaSize = 0;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(kept.data());
        // Source and target are the same bytes, so the delta describes no change. If the call does
        // not return ZD_OK, the head is left as it was and the delete still goes on.
        if (zd_compress1(bytes, kept.size(), bytes, kept.size(), &delta, &deltaSize) == ZD_OK)
        {
            // zdelta hands over a buffer that the caller must free. The holder does so on the
            // early returns below as well.
            std::unique_ptr<uint8_t, decltype(&std::free)> held(delta, &std::free);
            // The second argument selects the delta slot of the revision. The same call with
            // false, further down, opens its full text slot.
            std::unique_ptr<VFH::CWriteStream> deltaOut(
                db->GetWriteFileStream(headRev, true, false, m_pTransaction));
            if (!deltaOut)
            {
                if (connection)
                    connection->ReportMessage(MSG_DELETE_NO_DELTA_SLOT, text);
                return false;
            }
            deltaOut->Write(delta, static_cast<size_t>(deltaSize));
            // The delta is finished before the full text is removed, so the head is not without a
            // stored form at any point in between.
            deltaOut->Close();
            headRev.Options |= REV_REVERSE_DELTA;
            std::unique_ptr<VFH::CWriteStream> textOut(
                db->GetWriteFileStream(headRev, false, false, m_pTransaction));
            if (!textOut)
            {
                if (connection)
                    connection->ReportMessage(MSG_DELETE_NO_TEXT_SLOT, text);
                return false;
            }
            textOut->RemoveData();
            textOut->Close();
            // The flags must match what is now stored. A head with 0x10 ends as 0x04 just like one
            // with 0x02, and Update is what makes the change to the record last.
            headRev.Options &= ~(REV_COPY_OF_INTEG | REV_FULL_TEXT);
            m_fileRevIter.Update(&headRev);
        }
    }
    out->Close();
    return true;
}

// Gives up a pending edit so that the delete can follow. A plain edit is dropped without touching
// the disk; anything more needs a full revert, which is refused if the disk file is to stay.
// Returns tnxFileSuccess when the delete may go on.
unsigned int CChangeProxy::RevertEditForDelete(CFilePath& path, unsigned int fileID,
                                               VDB::TChangeItemRecord& item, bool deleteFromDisk)
{
    // An edit that was never checked in, moved, retyped or reinstated is given up in the
    // database alone: the deletion decides what becomes of the disk file, so the user's content
    // is never replaced by the revision first.
    if (Prop32(item, ITEM_LOCAL_NEW) == 0 && item.RenamePath.GetItemCount() == 0 &&
        item.MIMEType.empty() && !item.Reinstate() && item.PartialIntegs.GetCount() == 0)
    {
        // RevertFile is not called on this path, so the checked-out mark has to be taken off here,
        // together with the item.
        m_changeItemProxy->GetLockProxy()->UnsetFileAsCheckedOut(fileID);
        m_changeItemProxy->DeleteItem(item);
        return tnxFileSuccess;
    }
    // Anything else is reverted in full first. A file that is to stay on disk is not: the
    // revert would put the server's content over the user's.
    if (deleteFromDisk)
        return RevertFile(path, fileID, false);
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(MSG_DELETE_OTHER_ITEM, ReportText(path));
    return tnxFileFailure;
}

// Removes what a pending add has recorded: contents, revisions, item, file record and folder
// entries. The file on disk is not touched here, and the caller's deleteFromDisk is not passed in.
unsigned int CChangeProxy::UndoAdd(CFilePath& path, unsigned int fileID,
                                   VDB::TChangeItemRecord& item, VDB::TFolderRevRecord& folderRev,
                                   const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString text = ReportText(path);
    // A null peer means that there is no delta slot to empty, which is not an error.
    if (VDB::CBinWritePeer* const peer =
            db->GetRevDeltaTable().WriteFile(m_pTransaction, fileID, m_localStream.ID, 1))
    {
        VFH::CDBWriteStream remover;
        remover.RemoveRevisionData(peer);
    }
    // Must be read before the item is deleted further down. Local revisions are numbered from 1,
    // so a value of 3 removes 1, 2 and 3, and 0 skips the loop.
    const unsigned int last = Prop32(item, ITEM_LOCAL_NEW);
    for (unsigned int n = 1; n <= last; ++n)
    {
        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.StreamID = m_localStream.ID;
        rev.Revision = n;
        std::unique_ptr<VFH::CWriteStream> slot(
            db->GetWriteFileStream(rev, false, false, m_pTransaction));
        if (!slot)
        {
            if (connection)
                connection->ReportMessage(MSG_UNADD_NO_STREAM, text, Decimal(n));
            return tnxFileFailure;
        }
        slot->RemoveData();
        // The stream is closed before the record of the revision it belongs to is deleted.
        slot.reset();
        if (!m_fileRevIter.GetEqual(&rev, true))
        {
            if (connection)
                connection->ReportMessage(MSG_UNADD_NO_REVISION, text, Decimal(n));
            return tnxFileFailure;
        }
        m_fileRevIter.Delete(&rev);
    }
    m_changeItemProxy->DeleteItem(item);
    VDB::TFileRecord file;
    file.ID = fileID;
    // The file record goes after its revisions, as the calls that clear their contents still refer
    // to the file by its ID.
    if (!m_fileIter.GetEqual(&file, true))
    {
        if (connection)
            connection->ReportMessage(MSG_UNADD_NO_FILE, text);
        return tnxFileFailure;
    }
    m_fileIter.Delete(&file);
    if (m_folderRevIter.GetEqual(&folderRev, true))
    {
        // The name is taken out of Files without being put into DeletedFiles: a file known just
        // from a pending add leaves no trace of a deletion.
        folderRev.Files.RemoveItem(fileID);
        m_folderRevIter.Update(&folderRev);
    }
    if (GetParentFolderID(path, false, true, false, changeID))
        m_userFolder.Files.RemoveItemWithRev(fileID);
    return tnxFileSuccess;
}

// Records a delete item for a deletion that the parent stream already holds, with the integrations
// to go with it. Unlike DeleteFile it creates no revision, takes no lock, and leaves the folder
// lists and the disk file alone.
unsigned int CChangeProxy::ReDeleteFile(const CFilePath& path,
                                        const VCM::TIntegrations& integrations,
                                        const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        CWSDatabase* const db = m_workspace->GetDB();
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord folderRev;
        if (db->GetStreamFolder(m_folderIter, m_folderRevIter, folder, folderRev, path,
                                m_parentStream.ID, 0, false, false, false) == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_REDELETE_NO_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        VDB::TFileRecord file;
        VDB::TFileRevRecord rev;
        const unsigned int fileID = db->GetStreamFile(m_folderIter, m_folderRevIter, file, rev,
                                                      path, m_parentStream.ID, 0, false);
        // An ID of 0 means that the path names no file in the parent stream. This case returns the
        // failure without a message.
        if (fileID == 0)
            return tnxFileFailure;
        VDB::TChangeRecord change;
        m_changeItemProxy->GetChange(changeID, change, false, true);
        VDB::TChangeItemRecord item;
        item.Type = CHANGE_ITEM_FILE_DELETE;
        item.FolderID = folder.ID;
        item.FileID = fileID;
        item.Path = path;
        // The revision found is itself the deletion, so the base is the one before it. If it is 8,
        // both the local and the server numbers become base 7 and new 8, whereas DeleteFile
        // proposes a number after the parent's head.
        item.SetLocalBaseRevision(rev.Revision - 1);
        item.Props.SetProperty(ITEM_SERVER_BASE, rev.Revision - 1);
        item.SetLocalNewRevision(rev.Revision);
        item.Props.SetProperty(ITEM_SERVER_NEW, rev.Revision);
        item.PartialIntegs.MergeWith(integrations, 0);
        // AddItem answers 0 for success, and any other value is turned into the general failure
        // code.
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
