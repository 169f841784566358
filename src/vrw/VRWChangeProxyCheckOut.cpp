// Checking files out into a local changeset, and the exclusive locks of files that already
// have a change item.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROReposAccess.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_EDIT_FAILED = 0x8000011a;
constexpr unsigned int MSG_EDIT_NO_FOLDER = 0x8000011b;
constexpr unsigned int MSG_EDIT_PENDING_REVIEW = 0x400000ad;
constexpr unsigned int MSG_EDIT_LOCKED_BY_OTHERS = 0x400000ba;
constexpr unsigned int MSG_EDIT_CHANGED_BY_OTHERS = 0x400000b9;
constexpr unsigned int MSG_EDIT_DELETED = 0x800001ae;
constexpr unsigned int MSG_EDIT_OTHER_ITEM = 0x800001af;
constexpr unsigned int MSG_EDIT_CHANGED_BEFORE = 0x400000dc;
constexpr unsigned int MSG_REEDIT_FAILED = 0x80000290;
constexpr unsigned int MSG_LOCK_LOCKED_BY_OTHERS = 0x400000be;
constexpr unsigned int MSG_LOCK_CHANGED_BY_OTHERS = 0x400000bd;
constexpr unsigned int MSG_LOCK_FAILED = 0x8000011e;
constexpr unsigned int MSG_UNLOCK_FAILED = 0x800002ac;
constexpr unsigned int MSG_EDIT_ADDED_IN_DOUBT = 0x800003f6; // E1014 (path)
// This flag shares the listed revision number's top bit. CheckEditable masks it off before the
// number is used as a base revision or a lookup key, so a listed 0x80000005 is handled as revision
// 5.
constexpr unsigned int REVISION_PENDING = 0x80000000;        // a requested, unrecorded download
// FinishEdit counts each check-out it finishes until it reaches this number, whether or not the
// disk check was asked for. After that no disk comparison is made.
constexpr int kEditCheckLimit = 25;

// Without a connection the message is dropped. The outcome does not depend on it, because callers
// carry it in the result code.
void Report(VRM::IConnectionProxyBase* connection, unsigned int id, const CString& a1,
            const CString& a2 = CString())
{
    if (connection)
        connection->ReportMessage(id, a1, a2);
}
} // namespace

// What the steps of a check-out hand on to each other, in the order they fill it.
struct CChangeProxy::TEdit
{
    // Starts as a failure, so a step that returns false without setting it ends the check-out as
    // failed. A step that wants a more exact answer must set it before returning.
    unsigned int m_nResult = tnxFileFailure; // the answer once a step ends the check-out
    bool lock = false;                       // the check-out takes the file's lock
    CString text;                            // the path as reports name it
    unsigned int fileID = 0;                 // the file, as its user folder lists it
    unsigned int revision = 0;               // the revision listed there
    long modTime = 0;                        // the time listed there
    VDB::TFileRecord file;                   // the file record, when haveFile
    // When this stays false, the pending-review test and the auto-lock question are skipped rather
    // than treated as errors.
    bool haveFile = false;
    VCM::TObjectInvokeRef<CLockProxy> locks; // the workspace's locks
};

// Runs three steps that share one TEdit. Each step may end the check-out by returning false, and
// the answer is then whatever the step left in m_nResult. An exception from any step is reported
// here and becomes tnxFileFailure, so it does not reach the caller.
unsigned int CChangeProxy::EditFile(CFilePath& path, unsigned int options,
                                    const VCM::TIntegrations* integrations, const CString& changeID,
                                    bool reAdd)
{
    TEdit edit;
    try
    {
        // The short circuit keeps the order: no change item is recorded for a file that may not be
        // edited, and the disk file is not made writeable before its item exists.
        if (CheckEditable(path, options, changeID, reAdd, edit) &&
            RecordEditItem(path, options, integrations, changeID, reAdd, edit))
            FinishEdit(path, options, edit);
        return edit.m_nResult;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_EDIT_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

// Makes the refusals that need no change item and fills the TEdit for the later steps. On false,
// m_nResult holds the reason, or the initial failure where no closer code applies.
bool CChangeProxy::CheckEditable(CFilePath& path, unsigned int options, const CString& changeID,
                                 bool reAdd, TEdit& e)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // The lock decision; the file type is asked once the file is known.
    if (options & (EDIT_LOCK | EDIT_NO_LOCK))
        e.lock = (options & EDIT_LOCK) != 0;
    else if (VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy())
        e.lock = (repos->GetReposAccess() & VRO::ACCESS_LIMITED_SEND) == 0;

    // This has to come first: m_userFolder is searched just below, and RecordEditItem stores
    // m_userFolderID in the new item.
    if (!GetParentFolderID(path, false, true, false, changeID))
    {
        // A read that failed is the failure it is (reported), never "not controlled".
        e.m_nResult = MissingFolderResult();
        if (e.m_nResult == tnxFileNotControlled)
            Report(connection, MSG_EDIT_NO_FOLDER, ReportText(path));
        return false;
    }
    unsigned int syncLevel = 0;
    // The count is tested first because an empty path has no last item to look up. A path of three
    // items is searched by the item at index 2.
    if (path.GetItemCount() == 0 ||
        !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, e.fileID, e.revision, syncLevel,
                                     e.modTime))
    {
        e.m_nResult = tnxFileNotControlled;
        return false;
    }
    e.text = ReportText(path);
    // Added by a submit in doubt: the number the record holds may be another file's on the
    // server by now (VRWSubmitDoubt.h).
    if (AddedInDoubt(*m_workspace->GetDB(), m_pTransaction, false, e.fileID))
    {
        Report(connection, MSG_EDIT_ADDED_IN_DOUBT, e.text);
        return false;
    }

    e.file.ID = e.fileID;
    e.haveFile = m_fileIter.GetEqual(&e.file);
    if (e.haveFile && e.file.IsPendingReview())
    {
        Report(connection, MSG_EDIT_PENDING_REVIEW, e.text);
        e.m_nResult = tnxFileUnderReview;
        return false;
    }
    // Must happen before the auto-lock lookup and before RecordEditItem stores the number, since
    // both need a plain revision.
    e.revision &= ~REVISION_PENDING;
    // The file type can turn the lock on but not off. It is not consulted when EDIT_NO_LOCK was
    // given or when the lock is already decided.
    if (!(options & EDIT_NO_LOCK) && !e.lock && e.haveFile)
        e.lock = IsAutoLockRevision(e.file, e.revision);

    e.locks = m_changeItemProxy->GetLockProxy();
    // A re-add goes on even though the file is checked out, because RecordEditItem then replaces
    // the existing item.
    if (!reAdd && e.locks->IsFileCheckedOut(e.fileID))
    {
        e.m_nResult = tnxFileAlreadyCheckedOut;
        return false;
    }
    if (m_bSendChanges)
    {
        CString names;
        bool lockedByOthers = false;
        // A lock held by others ends the check-out in any case. Mere changes by others end it only
        // if this check-out wants the lock; otherwise it goes on without a message.
        if (e.locks->IsFileBeingChangedByOthers(e.fileID, !e.lock, names, lockedByOthers))
        {
            if (lockedByOthers)
            {
                Report(connection, MSG_EDIT_LOCKED_BY_OTHERS, e.text, names);
                e.m_nResult = tnxFileIsLocked;
                return false;
            }
            if (e.lock)
            {
                Report(connection, MSG_EDIT_CHANGED_BY_OTHERS, e.text, names);
                e.m_nResult = tnxFileIsLocked;
                return false;
            }
        }
    }
    return true;
}

// Creates an edit item if the file has none, or extends the pending add or edit it finds. The lock
// is requested only for a new item. False leaves the disk file untouched, since FinishEdit is then
// skipped.
bool CChangeProxy::RecordEditItem(const CFilePath& path, unsigned int options,
                                  const VCM::TIntegrations* integrations, const CString& changeID,
                                  bool reAdd, TEdit& e)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VDB::TChangeItemRecord item;
    if (!m_changeItemProxy->GetItem(e.fileID, true, item, true))
    {
        VDB::TChangeRecord change;
        m_changeItemProxy->GetChange(changeID, change, false, true);
        item = VDB::TChangeItemRecord();
        item.Type = CHANGE_ITEM_FILE_EDIT;
        item.FolderID = m_userFolderID;
        item.FileID = e.fileID;
        item.Path = path;
        item.SetLocalBaseRevision(e.revision);
        if (integrations)
            item.PartialIntegs = *integrations;
        // Zero means the step succeeded. It runs before AddItem, so a failure here returns with no
        // item recorded.
        if ((options & EDIT_HEAD_REV_DATA) && e.haveFile)
            if (const unsigned int result = CreateHeadRevDataIfNecessary(e.file, item, path))
            {
                e.m_nResult = result;
                return false;
            }
        // A refused item leaves the file as it was: no check-out, nothing made writeable.
        if (m_changeItemProxy->AddItem(change.ID, item) != 0)
            return false;
        // The lock comes after AddItem because it belongs to a file that has a change item. The
        // check for others is switched off here, as CheckEditable has already made it where
        // m_bSendChanges calls for it.
        if (e.lock)
            if (const unsigned int result = AddFileLock(e.fileID, e.text, false))
            {
                e.m_nResult = result;
                return false;
            }
        return true;
    }
    switch (item.Type)
    {
    case CHANGE_ITEM_FILE_ADD:
    case CHANGE_ITEM_FILE_EDIT:
        if (integrations)
        {
            // The item is a copy read from the database, so the merged integrations count only
            // once UpdateItem has written it back.
            item.PartialIntegs.MergeWith(*integrations, 0);
            m_changeItemProxy->UpdateItem(item);
        }
        if (reAdd)
        {
            // Read before DeleteItem gets the record, so that the item returns to the changeset it
            // was in, which need not be the one changeID names.
            const unsigned int changeOfItem = item.ChangeID;
            m_changeItemProxy->DeleteItem(item);
            if (m_changeItemProxy->AddItem(changeOfItem, item) != 0)
                return false;
        }
        return true;
    case CHANGE_ITEM_FILE_DELETE:
        Report(connection, MSG_EDIT_DELETED, e.text);
        return false;
    default:
        Report(connection, MSG_EDIT_OTHER_ITEM, e.text);
        return false;
    }
}

// Last step, reached once the item is recorded. If the workspace has no external path for the
// file, or nothing is on disk, it still succeeds and skips the disk work.
void CChangeProxy::FinishEdit(const CFilePath& path, unsigned int options, TEdit& e)
{
    e.locks->SetFileAsCheckedOut(e.fileID);
    const CString external = m_workspace->MakeExternalPath(path);
    const bool exists = !external.empty() && VCM::CheckFileExists(external.wc_str());
    // A link has no mode of its own: the change would reach what it names, which may lie
    // outside the root.
    if (exists && !VCM::IsSymbolicLink(external))
        m_pTransaction->FileMakeWriteable(external);

    if (m_nEditCheckCount < kEditCheckLimit)
    {
        ++m_nEditCheckCount;
        // The cheap time comparison comes before IsFileChanged, which may need a digest. A file
        // that was touched but has the same content thus gives no message. The message is a notice
        // and does not change the result.
        if ((options & EDIT_CHECK_DISK) && exists &&
            VCM::GetFileModificationTime(external) != e.modTime &&
            m_workspace->IsFileChanged(path, tnxCheckTimeThenDigest, nullptr) == tnxFileChanged)
            Report(GetConnection(), MSG_EDIT_CHANGED_BEFORE, e.text);
    }
    if (VRM::CUpdateQueue::s_poInstance && !external.empty())
        QueueUpdate(1, external);
    e.m_nResult = tnxFileSuccess;
}

// Tells whether the file type of a given revision asks for locking. Revision 0 stands for the
// head: with a head of 9, a call with 0 looks up revision 9. Any record that is missing gives
// false, meaning no automatic lock.
bool CChangeProxy::IsAutoLockRevision(const VDB::TFileRecord& file, unsigned int revision)
{
    unsigned int streamID = 0, head = 0;
    if (file.FindStreamInfo(m_localStream, streamID, head) < 0)
        return false;
    VDB::TFileRevRecord rev;
    rev.ID = file.ID;
    // The stream found may differ from the local one when the file has no local revisions, so the
    // revision is looked up in the stream that FindStreamInfo returned.
    rev.StreamID = streamID;
    rev.Revision = revision != 0 ? revision : head;
    if (!m_fileRevIter.GetEqual(&rev))
        return false;
    const VDB::TMIMERecord* const type = m_workspace->GetDB()->GetMIMERecordFromType(rev.MIMEType);
    return type && type->IsAutoLock();
}

// Checks the file out, then links the new edit item to the file's head revision. A nonzero answer
// from EditFile, such as tnxFileAlreadyCheckedOut, is passed on at once and the link is not tried.
unsigned int CChangeProxy::ReEditFile(CFilePath& path, unsigned int options,
                                      const VCM::TIntegrations* integrations,
                                      const CString& changeID)
{
    if (const unsigned int result = EditFile(path, options, integrations, changeID, false))
        return result;
    try
    {
        unsigned int fileID = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        VDB::TChangeItemRecord item;
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        // Each lookup feeds the next: folder, file ID, item, head revision. A pending add passes
        // EditFile but fails the type test here, and so ends in the failure message below.
        if (GetParentFolderID(path, false, true, true, changeID) && path.GetItemCount() != 0 &&
            m_userFolder.Files.FindItem(path.GetLastItemText(), fileID, revision, syncLevel,
                                        modTime) &&
            m_changeItemProxy->GetItem(fileID, true, item, true) &&
            item.Type == CHANGE_ITEM_FILE_EDIT &&
            m_workspace->GetDB()->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter,
                                                    m_fileRevIter, false))
        {
            item.SetLocalNewRevision(head.Revision);
            item.MIMEType = head.MIMEType;
            m_changeItemProxy->UpdateItem(item);
            return tnxFileSuccess;
        }
    }
    catch (EBaseException&)
    {
        // reported below, as every failure of the link
    }
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(MSG_REEDIT_FAILED, ReportText(path));
    return tnxFileFailure;
}

// Asks for the exclusive lock of a file. With checkOthers, a change by others refuses it just as
// their lock does; only the message differs. The check-out and the delete pass false because they
// make that test themselves.
unsigned int CChangeProxy::AddFileLock(unsigned int fileID, const CString& pathText,
                                       bool checkOthers)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (checkOthers)
    {
        CString names;
        bool lockedByOthers = false;
        if (m_changeItemProxy->GetLockProxy()->IsFileBeingChangedByOthers(fileID, false, names,
                                                                          lockedByOthers))
        {
            Report(connection,
                   lockedByOthers ? MSG_LOCK_LOCKED_BY_OTHERS : MSG_LOCK_CHANGED_BY_OTHERS,
                   pathText, names);
            return tnxFileIsLocked;
        }
    }
    // LockFile answers 0 for success. Its second argument chooses between locking, as here, and
    // unlocking, as in RemoveFileLock.
    if (m_changeItemProxy->LockFile(fileID, true, true) == 0)
        return tnxFileSuccess;
    Report(connection, MSG_LOCK_FAILED, pathText);
    return tnxFileFailure;
}

unsigned int CChangeProxy::RemoveFileLock(unsigned int fileID, const CString& pathText)
{
    if (m_changeItemProxy->LockFile(fileID, false, true) == 0)
        return tnxFileSuccess;
    Report(GetConnection(), MSG_UNLOCK_FAILED, pathText);
    return tnxFileFailure;
}

} // namespace TARNIX::VRW
