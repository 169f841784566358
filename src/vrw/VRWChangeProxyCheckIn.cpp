// Ending a check-out: the undo that gives the file its head revision back.

#include "vcm/VCMDigest.h"
#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_UNDO_FAILED = 0x80000151;
constexpr unsigned int MSG_UNDO_NO_FOLDER = 0x80000152;
constexpr unsigned int MSG_UNDO_NOT_LISTED = 0x80000153;
constexpr unsigned int MSG_UNDO_NO_HEAD = 0x80000154;
constexpr unsigned int MSG_UNDO_NOT_RESTORED = 0x80000158;
constexpr unsigned int MSG_UNDO_NO_ITEM = 0x800001dd;
constexpr unsigned int MSG_UNDO_RENAMED = 0x4000005a;
constexpr unsigned int MSG_RESTORED = 0x13;
constexpr unsigned int MSG_NOTHING_TO_RESTORE = 0x15;
constexpr unsigned short ITEM_LOCAL_NEW_REVISION = 4;

CString Decimal(unsigned int value)
{
    CString text;
    text.DoFormatUnicode(L"%u", value);
    return text;
}
} // namespace

unsigned int LocalNewRevision(const VDB::TChangeItemRecord& item)
{
    unsigned int revision = 0;
    item.Props.GetProperty(ITEM_LOCAL_NEW_REVISION, revision);
    return revision;
}

void CChangeProxy::SetListedModTime(CFilePath& path, unsigned int fileID, const CString& local)
{
    if (!GetParentFolderID(path, false, true, true, CString()))
        return;
    if (__POSITION* const at = m_userFolder.Files.FindItemPosition(fileID))
        m_userFolder.Files.SetItemModTime(at,
                                          static_cast<long>(VCM::GetFileModificationTime(local)));
}

void CChangeProxy::JournalReadOnly(const CString& local, const CString& type)
{
    const VDB::TMIMERecord* const record = m_workspace->GetDB()->GetMIMERecordFromType(type);
    if (m_workspace->IsReadOnly() && !(record && record->IsWriteable()) &&
        VCM::CheckFileExists(local.wc_str()) && !VCM::IsSymbolicLink(local))
        m_pTransaction->FileMakeReadonly(local);
}

unsigned int CChangeProxy::UndoFileCheckout(CFilePath& path, bool report)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (!GetParentFolderID(path, false, true, true, CString()))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_FOLDER, ReportText(path));
            return tnxFileFailure;
        }
        unsigned int fileID = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        if (path.GetItemCount() == 0 ||
            !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, fileID, revision, syncLevel,
                                         modTime))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NOT_LISTED, ReportText(path));
            return tnxFileNotControlled;
        }
        const CString text = ReportText(path);
        VDB::TChangeItemRecord item;
        if (!m_changeItemProxy->GetItem(fileID, true, item, true))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_ITEM, text);
            return tnxFileNotCheckedOut;
        }
        if (item.Type >= CHANGE_ITEM_FOLDER_ADD)
            return tnxFileFailure;
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        if (!m_workspace->GetDB()->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter,
                                                     m_fileRevIter, false))
        {
            if (connection)
                connection->ReportMessage(MSG_UNDO_NO_HEAD, text);
            return tnxFileFailure;
        }
        m_changeItemProxy->GetLockProxy()->UnsetFileAsCheckedOut(fileID);
        if (item.Type == CHANGE_ITEM_FILE_EDIT && LocalNewRevision(item) == 0)
        {
            if (item.RenamePath.GetItemCount() != 0)
            {
                if (connection)
                    connection->ReportMessage(MSG_UNDO_RENAMED, path.GeneratePath());
                return tnxFileFailure;
            }
            m_changeItemProxy->DeleteItem(item);
        }

        return RestoreCheckedOutFile(path, fileID, file, head, report);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_UNDO_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

unsigned int CChangeProxy::RestoreCheckedOutFile(CFilePath& path, unsigned int fileID,
                                                 const VDB::TFileRecord& file,
                                                 const VDB::TFileRevRecord& head, bool report)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString text = ReportText(path);
    // Whether the file differs from its head is decided by its content alone: an edit
    // made within the second the listing recorded keeps its time.
    const CString local = m_workspace->MakeExternalPath(path);
    UpdateUserFolderRec();
    const bool exists = !local.empty() && VCM::CheckFileExists(local.wc_str());
    const bool differs = exists && m_workspace->IsFileChanged(path, tnxCheckDigest,
                                                              m_pTransaction) != tnxFileUnchanged;
    if (differs)
    {
        const VCM::CFileEditTempPath temp(m_workspace->EditTempStem(local));
        if (temp.GetText().empty() || !m_workspace->GetDB()->GenerateFileRevFile(
                                          temp.GetText(), path, file, head, m_localStream,
                                          m_fileRevIter, m_pTransaction, false, local))
        {
            if (!temp.GetText().empty())
                ::unlink(temp.GetText().utf8_str());
            if (connection)
                connection->ReportMessage(MSG_UNDO_NOT_RESTORED, text, Decimal(head.Revision));
            return tnxFileFailure;
        }
        m_pTransaction->FileEdit(local, temp.GetText());
        JournalReadOnlyAfterEdit(local, temp.GetText(), head.MIMEType);
        if (connection)
            connection->ReportMessage(MSG_RESTORED, local);
        if (VRM::CUpdateQueue::s_poInstance)
            QueueUpdate(1, local);
        SetListedModTime(path, fileID, temp.GetText());
    }
    else
    {
        if (report && connection)
            connection->ReportMessage(MSG_NOTHING_TO_RESTORE, local);
        if (!local.empty())
        {
            JournalReadOnly(local, head.MIMEType);
            if (VRM::CUpdateQueue::s_poInstance)
                QueueUpdate(1, local);
            SetListedModTime(path, fileID, local);
        }
    }
    return tnxFileSuccess;
}

void CChangeProxy::JournalReadOnlyAfterEdit(const CString& local, const CString& temp,
                                            const CString& type)
{
    // The rule is asked of the content that the commit puts in place.
    const VDB::TMIMERecord* const record = m_workspace->GetDB()->GetMIMERecordFromType(type);
    if (m_workspace->IsReadOnly() && !(record && record->IsWriteable()) &&
        !VCM::IsSymbolicLink(temp))
        m_pTransaction->FileMakeReadonly(local);
}

} // namespace TARNIX::VRW

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int MSG_CHECKIN_FAILED = 0x80000120;
constexpr unsigned int MSG_CHECKIN_NO_FOLDER = 0x80000121;
constexpr unsigned int MSG_CHECKIN_NOT_LISTED = 0x80000122;
constexpr unsigned int MSG_CHECKIN_NOT_CHECKED_OUT = 0x80000123;
constexpr unsigned int MSG_CHECKIN_NO_ITEM = 0x80000125;
constexpr unsigned int MSG_CHECKIN_NO_HEAD = 0x80000126;
constexpr unsigned int MSG_CHECKIN_NO_FILE = 0x8000012b;
constexpr unsigned int MSG_CHECKIN_NO_DELTA = 0x8000012c;
constexpr unsigned int MSG_CHECKIN_HEAD_GONE = 0x80000131;
constexpr unsigned int MSG_CHECKIN_NO_LOCAL_REVS = 0x800001f5;
constexpr unsigned int MSG_CHECKIN_OUT_OF_DATE = 0x400003e5;
constexpr unsigned int REVISION_PENDING = 0x80000000; // a requested, unrecorded download
constexpr unsigned int MSG_CHECKIN_FILE_GONE = 0x800002fa;
constexpr unsigned int REV_FULL_TEXT = 0x02;
constexpr unsigned int REV_REVERSE_DELTA = 0x04;
constexpr unsigned int REV_COPY_OF_INTEG = 0x10;
constexpr unsigned int REV_LOCAL_COPY = 0x40;
constexpr unsigned short kCheckinItemLocalNew = 4; // change item: the local new revision
constexpr unsigned short ITEM_REINSTATE = 0;
constexpr unsigned short ITEM_SEND_AS_DELTA = 7;
constexpr unsigned short STRICT_CONVERSION = 0x0800;
constexpr unsigned long long kBigFile = 500000;
constexpr unsigned int MSG_CHECKIN_NOT_CONVERTED = 0x8000030b;
constexpr unsigned int MSG_CHECKIN_NO_REWRITE = 0x8000012e;
constexpr size_t kLinkMax = 512;
constexpr size_t kCopyBlock = 1024;
constexpr size_t kRewriteBlock = 1028;

// A new file beside the workspace file that a write cannot lead out of the workspace; empty
// when none could be made.
CString SafeTemporary(CWorkspace& workspace, const CFilePath& path, const CString& local)
{
    const VCM::CFileEditTempPath temporary(workspace.EditTempStem(local));
    CFilePath target;
    CFilePath root;
    if (temporary.GetText().empty())
        return CString();
    if (!target.Parse(temporary.GetText()) || !workspace.GetRootForPath(path, root) ||
        !target.IsWriteSafeUnder(root) || VCM::IsSymbolicLink(temporary.GetText()))
    {
        ::unlink(temporary.GetText().utf8_str());
        return CString();
    }
    return temporary.GetText();
}

// The workspace file written again in the type's own encoding: the bytes are read as the
// encoding found, copied as they are otherwise (keywords untouched), into a temporary that
// the commit puts in place. Empty when the temporary cannot be made or opened: the file
// stays as it is. Conversion errors are raised.
CString ConvertToTypeEncoding(CWorkspace& workspace, CWSDatabase& db, const CFilePath& path,
                              const CString& local, VFH::CReadStream& content,
                              const VDB::TMIMERecord& type)
{
    const CString temp = SafeTemporary(workspace, path, local);
    if (temp.empty())
        return temp;
    VFH::CFileWriteStream out;
    const unsigned short options =
        static_cast<unsigned short>(db.GetFileRevOptions(type) & ~VFH::STREAM_KEYWORD);
    if (!out.Open(temp.wc_str(), options, 0))
    {
        ::unlink(temp.utf8_str());
        return CString();
    }
    const unsigned short flags = content.GetFlags();
    content.SetFlags(static_cast<unsigned short>(flags & ~VFH::STREAM_KEYWORD));
    try
    {
        out.SetEncoding(type.GetStorageEncoding(), type.GetEncodingType());
        // In the type's encoding, the file takes the byte-order mark the type gives it: the
        // mark it had belonged to the encoding it leaves.
        char block[kCopyBlock];
        for (size_t n; (n = content.Read(block, sizeof(block))) > 0;)
            out.Write(block, n);
        out.Close();
    }
    catch (...)
    {
        content.SetFlags(flags);
        ::unlink(temp.utf8_str());
        throw;
    }
    content.SetFlags(flags);
    return temp;
}

// The file that the commit leaves at the workspace path, written again with its keywords
// expanded for the new revision and with the revision's time, into a temporary; false when
// the temporary cannot be made.
bool RewriteKeywords(CWorkspace& workspace, CWSDatabase& db, const CFilePath& path,
                     const CString& from, const CString& local, const VDB::TFileRevRecord& rev,
                     const VDB::TMIMERecord& type, CString& temp)
{
    temp = SafeTemporary(workspace, path, local);
    if (temp.empty())
        return false;
    VFH::CFileReadStream in;
    in.SetNoFollow(true);
    VFH::CFileWriteStream out;
    if (!in.Open(from.wc_str(), static_cast<unsigned short>(db.GetFileRevOptions(type) |
                                                            VFH::STREAM_FORCE_CONVERT)) ||
        !out.Open(temp.wc_str(), db.GetFileRevOptions(type), 0))
    {
        ::unlink(temp.utf8_str());
        return false;
    }
    try
    {
        in.SetEncoding(type.GetEncodingType(), type.GetStorageEncoding());
        out.SetEncoding(type.GetStorageEncoding(), type.GetEncodingType());
        out.SetKeywordValues(rev, db.GetKeywordFileID(path));
        // Only the keyword values change: the file keeps or lacks its byte-order mark.
        CopyKeepingMark(in, out, kRewriteBlock);
        in.Close();
        out.SetModificationTime(rev.Timestamp);
        out.Close();
    }
    catch (...)
    {
        ::unlink(temp.utf8_str());
        throw;
    }
    return true;
}
} // namespace

bool CChangeProxy::IsCheckoutOutOfDate(unsigned int fileID, unsigned int listed)
{
    // The listed revision is the one the workspace file was made from: every write of the file
    // and every check-in moves it on, and neither the sync nor the integration moves it past a
    // file held checked out.
    listed &= ~REVISION_PENDING;
    VDB::TFileRecord file;
    VDB::TFileRevRecord head;
    if (listed == 0 || !m_workspace->GetDB()->GetFileHeadRevRec(m_localStream, fileID, file, head,
                                                                m_fileIter, m_fileRevIter, false))
        return false;
    if (listed >= head.Revision)
        return false;
    VDB::TFileRevRecord old;
    old.ID = fileID;
    old.StreamID = head.StreamID;
    old.Revision = listed;
    if (!m_fileRevIter.GetEqual(&old))
        return false;
    // The newer revisions may have given the content back; without hashes they count as changed.
    return !old.HasHash() || !head.HasHash() ||
           std::memcmp(old.RevHash, head.RevHash, sizeof(old.RevHash)) != 0;
}

namespace
{
void ReportCheckin(VRM::IConnectionProxyBase* connection, unsigned int id, const CString& a1,
                   const CString& a2 = CString())
{
    if (connection)
        connection->ReportMessage(id, a1, a2);
}
} // namespace

// What the steps of a check-in hand on to each other, in the order they fill it.
struct CChangeProxy::TCheckin
{
    unsigned int m_nResult = tnxFileFailure; // the answer once a step ends the check-in
    CString m_strText;                       // the path as reports name it
    unsigned int m_nFileID = 0;              // the file, as its user folder lists it
    unsigned int m_nListedRev = 0;           // the revision listed there
    VDB::TChangeItemRecord m_item;           // the file's pending change item
    VDB::TChangeRecord m_change;             // its changeset
    VDB::TFileRecord m_file;                 // the file record
    VDB::TFileRevRecord m_head;              // the Local head revision, once found
    VDB::TFileRevRecord m_next;              // the type and (for a link) time of the new content
    VDB::TMIMERecord m_type;                 // the type the content is read as
    CString m_strLocal;                      // the workspace file (where an edit moved it)
    std::unique_ptr<VFH::CReadStream> m_pContent; // the new content, open for reading
    CString m_strPending; // the content the commit puts at the workspace path, if not there
    bool m_bLink = false; // the content is a symbolic link's target
    bool m_bLinkOfTextType = false;  // ... recorded under a type that is no link's
    VDB::TFileRevRecord m_stored;    // the revision the content is stored as
    bool m_bAddNew = false;          // m_stored is a new revision above m_head
    bool m_bDeltaDue = false;        // m_head may become a reverse delta of m_stored
    unsigned long long m_nBytes = 0; // the stored content's size
    const VDB::TMIMERecord* m_pStoredType = nullptr; // the type m_stored is stored as
    bool m_bRewriteKeywords = false; // the workspace file is written again with the keywords
    CString m_strReadFrom;           // where the content was read
};

unsigned int CChangeProxy::CheckinFile(CFilePath& path, const CCheckinParams& params)
{
    TCheckin checkin;
    try
    {
        if (StartCheckin(path, params, checkin) && FindCheckinHead(checkin) &&
            OpenCheckinContent(path, params, checkin) &&
            StoreCheckinContent(path, params, checkin) && KeepCheckinDelta(path, checkin) &&
            RecordCheckin(checkin))
            FinishCheckin(path, params, checkin);
        return checkin.m_nResult;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportException(e, MSG_CHECKIN_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

bool CChangeProxy::StartCheckin(CFilePath& path, const CCheckinParams& params, TCheckin& c)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    c.m_nResult = tnxFileNotControlled;
    if (!GetParentFolderID(path, false, true, false, CString()))
    {
        c.m_nResult = MissingFolderResult();
        if (c.m_nResult == tnxFileNotControlled)
            ReportCheckin(connection, MSG_CHECKIN_NO_FOLDER, ReportText(path));
        return false;
    }
    unsigned int syncLevel = 0;
    long modTime = 0;
    if (path.GetItemCount() == 0 ||
        !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, c.m_nFileID, c.m_nListedRev,
                                     syncLevel, modTime))
    {
        ReportCheckin(connection, MSG_CHECKIN_NOT_LISTED, ReportText(path));
        return false;
    }
    c.m_strText = ReportText(path);
    c.m_nResult = tnxFileNotCheckedOut;
    if (!m_changeItemProxy->GetItem(c.m_nFileID, true, c.m_item, true) ||
        !m_changeItemProxy->GetChangeFromID(c.m_item.ChangeID, c.m_change, false))
    {
        ReportCheckin(connection, MSG_CHECKIN_NO_ITEM, c.m_strText);
        return false;
    }
    VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
    if (!locks->IsFileCheckedOut(c.m_nFileID))
    {
        ReportCheckin(connection, MSG_CHECKIN_NOT_CHECKED_OUT, c.m_strText);
        return false;
    }
    bool reinstate = false;
    c.m_item.Props.GetProperty(ITEM_REINSTATE, reinstate);
    if (params.m_bUndoIfUnchanged && c.m_item.PartialIntegs.GetCount() == 0 &&
        (c.m_item.Type == CHANGE_ITEM_FILE_ADD || c.m_item.MIMEType.empty()) &&
        c.m_item.RenamePath.GetItemCount() == 0 && !reinstate)
    {
        UpdateUserFolderRec();
        if (m_workspace->IsFileChanged(path, tnxCheckDigest, m_pTransaction) == tnxFileUnchanged)
        {
            c.m_nResult = params.m_bKeepCheckedOut ? static_cast<unsigned int>(tnxFileSuccess)
                                                   : UndoFileCheckout(path, true);
            return false;
        }
        if (!GetParentFolderID(path, false, true, false, CString()))
        {
            c.m_nResult = MissingFolderResult();
            if (c.m_nResult == tnxFileNotControlled)
                ReportCheckin(connection, MSG_CHECKIN_NO_FOLDER, c.m_strText);
            return false;
        }
    }
    if (c.m_item.Type == CHANGE_ITEM_FILE_EDIT && IsCheckoutOutOfDate(c.m_nFileID, c.m_nListedRev))
    {
        // Its content would take the place of the newer revision and undo the changes
        // made since; the file stays checked out, as it is, until they are merged in.
        ReportCheckin(connection, MSG_CHECKIN_OUT_OF_DATE, c.m_strText,
                      Decimal(c.m_nListedRev & ~REVISION_PENDING));
        c.m_nResult = tnxFileCheckInConflict;
        return false;
    }
    if (!params.m_bKeepCheckedOut)
        locks->UnsetFileAsCheckedOut(c.m_nFileID);
    c.m_nResult = tnxFileFailure;
    return true;
}

bool CChangeProxy::FindCheckinHead(TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    if (!db->GetFileHeadRevRec(m_localStream, c.m_nFileID, c.m_file, c.m_head, m_fileIter,
                               m_fileRevIter, false))
    {
        ReportCheckin(GetConnection(), MSG_CHECKIN_NO_HEAD, c.m_strText);
        return false;
    }
    if (c.m_head.StreamID != m_localStream.ID)
    {
        VDB::TFileRevRecord last;
        if (!db->CreateLocalFileRevisions(c.m_file, c.m_head.StreamID, c.m_head.Revision,
                                          m_localStream, last, m_fileIter, m_fileRevIter))
        {
            ReportCheckin(GetConnection(), MSG_CHECKIN_NO_LOCAL_REVS, c.m_strText);
            return false;
        }
        c.m_head = last;
    }
    TARNIX_INVARIANT(c.m_head.ID == c.m_nFileID && c.m_head.StreamID == m_localStream.ID);
    return true;
}

bool CChangeProxy::OpenCheckinContent(const CFilePath& path, const CCheckinParams& params,
                                      TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    c.m_next.MIMEType = c.m_item.MIMEType.empty() ? c.m_head.MIMEType : c.m_item.MIMEType;
    const VDB::TMIMERecord* found = db->GetMIMERecordFromType(c.m_next.MIMEType);
    c.m_type = found ? *found : VDB::TMIMERecord();
    c.m_strLocal = m_workspace->MakeExternalPath(path);
    struct stat st = {};
    // The content is read where a caller put it for this check-in, else from the file.
    CString source = m_strCheckinSource.empty() ? c.m_strLocal : m_strCheckinSource;
    const std::string native(source.utf8_str());
    if (!native.empty() && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        c.m_bLink = true;
        c.m_bLinkOfTextType = !c.m_type.IsSymbolicLink();
        char target[kLinkMax];
        const ssize_t n = ::readlink(native.c_str(), target, sizeof(target));
        const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
        unsigned char* copy = new unsigned char[length ? length : 1];
        std::memcpy(copy, target, length);
        auto* memory = new VFH::CMemReadStream(copy, length, false);
        memory->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        c.m_pContent.reset(memory);
        c.m_next.Timestamp = VCM::CTimestamp(VCM::GetFileModificationTime(source), 0);
        return true;
    }
    if (c.m_type.IsSymbolicLink() && !native.empty() && ::lstat(native.c_str(), &st) == 0)
    {
        // A regular file where a link was recorded: its type is found afresh.
        VRO::COptionsConfig config;
        c.m_next.MIMEType = db->GetMIMETypeOfFile(source, config.ReadEntireFileOnAdd(),
                                                  config.FileAddBinaryTolerance());
        c.m_item.MIMEType = c.m_next.MIMEType;
        found = db->GetMIMERecordFromType(c.m_next.MIMEType);
        c.m_type = found ? *found : VDB::TMIMERecord();
    }
    if (source.empty() || !VCM::CheckFileExists(source.wc_str()))
    {
        // The edit may have moved the file.
        CString moved;
        if (c.m_item.RenamePath.GetItemCount() != 0)
            moved = m_workspace->MakeExternalPath(c.m_item.RenamePath);
        else if (c.m_item.Path != path)
            moved = m_workspace->MakeExternalPath(c.m_item.Path);
        if (moved.empty() || !VCM::CheckFileExists(moved.wc_str()))
        {
            ReportCheckin(GetConnection(), MSG_CHECKIN_NO_FILE, c.m_strText, c.m_strLocal);
            return false;
        }
        c.m_strLocal = moved;
        source = moved;
    }
    auto* disk = new VFH::CFileReadStream();
    c.m_pContent.reset(disk);
    if (!disk->Open(source.wc_str(), static_cast<unsigned short>(db->GetFileRevOptions(c.m_type) |
                                                                 STRICT_CONVERSION)))
    {
        ReportCheckin(GetConnection(), MSG_CHECKIN_NO_FILE, c.m_strText, c.m_strLocal);
        return false;
    }
    disk->SetNoFollow(true);
    if (c.m_type.IsBinary())
        disk->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        disk->SetEncoding(c.m_type.GetEncodingType(), c.m_type.GetStorageEncoding());
    return ConvertCheckinEncoding(path, params, source, *disk, c);
}

bool CChangeProxy::ConvertCheckinEncoding(const CFilePath& path, const CCheckinParams& params,
                                          const CString& source, VFH::CFileReadStream& disk,
                                          TCheckin& c)
{
    // A text whose bytes are in another encoding than its type's is read as what it
    // is, and the workspace file becomes the type's encoding with the commit.
    const VDB::TMIMERecord& type = c.m_type;
    const VFH::TEncoding wanted = type.GetEncodingType();
    if (!params.m_bCheckEncoding || type.IsBinary() || wanted == VFH::ENC_DETECT)
        return true;
    VRO::COptionsConfig config;
    const VFH::TEncoding actual = VCM::GetFileEncodingType(
        source.wc_str(), config.ReadEntireFileOnAdd(), config.FileAddBinaryTolerance(), wanted);
    // The system encoding counts as what it stands for.
    const auto resolved = [](VFH::TEncoding e)
    { return e == VFH::ENC_SYSTEM ? VCM::GetSystemEncoding() : e; };
    if (actual == VFH::ENC_BINARY || actual == VFH::ENC_UNKNOWN ||
        resolved(actual) == resolved(wanted))
        return true;
    CWSDatabase* const db = m_workspace->GetDB();
    disk.SetEncoding(actual, type.GetStorageEncoding());
    CString converted;
    bool convertible = true;
    try
    {
        converted =
            ConvertToTypeEncoding(*m_workspace.GetObject(), *db, path, c.m_strLocal, disk, type);
    }
    catch (VFH::EEncodingException&)
    {
        convertible = false;
    }
    catch (VFH::EConversionException&)
    {
        convertible = false;
    }
    if (!convertible)
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_CHECKIN_NOT_CONVERTED, c.m_strText, c.m_head.MIMEType,
                                      c.m_next.MIMEType, CString());
        return false;
    }
    if (!converted.empty())
    {
        VCM::SetReplacementFileMode(converted.wc_str(), c.m_strLocal.wc_str(),
                                    VCM::ReplaceWriteKept);
        m_pTransaction->FileEdit(c.m_strLocal, converted);
        c.m_strPending = converted;
    }
    disk.Rewind();
    return true;
}

bool CChangeProxy::StoreCheckinContent(const CFilePath& path, const CCheckinParams& params,
                                       TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    if (!m_fileRevIter.GetEqual(&c.m_head, true))
    {
        ReportCheckin(GetConnection(), MSG_CHECKIN_HEAD_GONE, c.m_strText,
                      Decimal(c.m_head.Revision));
        return false;
    }
    VDB::TFileRevRecord& stored = c.m_stored;
    stored = c.m_head;
    stored.MIMEType = c.m_next.MIMEType;
    c.m_strReadFrom = m_strCheckinSource.empty() ? c.m_strLocal : m_strCheckinSource;
    if (!c.m_bLink)
        stored.Timestamp = VCM::CTimestamp(VCM::GetFileModificationTime(c.m_strReadFrom), 0);
    else
        stored.Timestamp = c.m_next.Timestamp;
    // A local-copy head is overwritten only while it is this change's own placeholder (the
    // add's revision, or the one this edit checked in before). One a submit sent keeps its
    // number and hash until an update pairs it with the server's revision, which the next
    // submit names as its base: the new content gets a revision of its own.
    unsigned int ownNew = 0;
    c.m_item.Props.GetProperty(kCheckinItemLocalNew, ownNew);
    const bool placeholder = (c.m_head.Options & REV_LOCAL_COPY) &&
                             (c.m_item.Type == CHANGE_ITEM_FILE_ADD || ownNew == c.m_head.Revision);
    c.m_bAddNew = c.m_bLink || !placeholder;
    if (c.m_bAddNew)
    {
        stored.Revision = c.m_head.Revision + 1;
        c.m_bDeltaDue = !params.m_bUseLocalCopy && (c.m_head.Options & REV_FULL_TEXT);
    }
    stored.Options = params.m_bUseLocalCopy ? REV_LOCAL_COPY : REV_FULL_TEXT;
    stored.ChangeRef = c.m_change.RefNo;
    stored.ChangeItem = 0;
    stored.SetIntegRevision(params.m_nLinkServerRev);
    stored.Integrations = c.m_item.PartialIntegs;
    c.m_item.SetLocalNewRevision(stored.Revision);

    const unsigned char* known =
        (c.m_type.IsBinary() || c.m_type.GetEncodingType() == VFH::ENC_DETECT) ? params.GetHash()
                                                                               : nullptr;
    if (!CopyRevisionData(c.m_pContent.get(), stored, c.m_item, path, c.m_nBytes,
                          reinterpret_cast<const unsigned char(*)[20]>(known)))
        return false;
    // Expanded keywords were folded while reading: the file is written again for the new
    // revision. Decided on the type the content was stored as.
    c.m_pStoredType = db->GetMIMERecordFromType(stored.MIMEType);
    c.m_bRewriteKeywords = !c.m_bLink && c.m_pStoredType && c.m_pStoredType->IsKeyword() &&
                           !c.m_pStoredType->IsBinary() && c.m_pContent->KeywordsFound();
    c.m_pContent.reset();
    TARNIX_INVARIANT(stored.ID == c.m_head.ID && stored.StreamID == c.m_head.StreamID &&
                     stored.Revision == c.m_head.Revision + (c.m_bAddNew ? 1 : 0));
    return true;
}

bool CChangeProxy::KeepCheckinDelta(const CFilePath& path, TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TFileRevRecord& head = c.m_head;
    VRO::COptionsConfig config;
    bool sendDelta = false;
    if (c.m_bDeltaDue && (c.m_nBytes < kBigFile || config.SendDeltasForBigFiles()))
    {
        std::unique_ptr<VFH::CReadStream> newText(
            db->GetReadFileStream(c.m_stored, false, false, m_pTransaction));
        VCM::CBinaryData delta, forward;
        if (!newText ||
            !db->GenerateDeltaFor(path, c.m_file, head.Revision, newText.get(), m_localStream,
                                  m_fileRevIter, &delta, &forward, m_pTransaction))
        {
            ReportCheckin(GetConnection(), MSG_CHECKIN_NO_DELTA, c.m_strText,
                          Decimal(head.Revision));
            return false;
        }
        newText.reset();
        if (!m_fileRevIter.GetEqual(&head, true))
        {
            ReportCheckin(GetConnection(), MSG_CHECKIN_HEAD_GONE, c.m_strText,
                          Decimal(head.Revision));
            return false;
        }
        // A delta is kept only when it saves a quarter of the content at least.
        if (static_cast<unsigned long long>(delta.GetSize()) < c.m_nBytes * 75 / 100)
        {
            std::unique_ptr<VFH::CWriteStream> deltaOut(
                db->GetWriteFileStream(head, true, false, m_pTransaction));
            if (deltaOut)
            {
                deltaOut->Write(delta.GetData(), delta.GetSize());
                deltaOut->Close();
                if (!(head.Options & REV_COPY_OF_INTEG))
                {
                    head.Options &= ~REV_FULL_TEXT;
                    std::unique_ptr<VFH::CWriteStream> textOut(
                        db->GetWriteFileStream(head, false, false, m_pTransaction));
                    if (textOut)
                    {
                        textOut->RemoveData();
                        textOut->Close();
                    }
                }
                head.Options |= REV_REVERSE_DELTA;
                sendDelta = true;
            }
        }
    }
    else if (!m_fileRevIter.GetEqual(&head, true))
    {
        ReportCheckin(GetConnection(), MSG_CHECKIN_HEAD_GONE, c.m_strText, Decimal(head.Revision));
        return false;
    }
    c.m_item.Props.SetProperty(ITEM_SEND_AS_DELTA, sendDelta);
    return true;
}

bool CChangeProxy::RecordCheckin(TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TFileRevRecord& stored = c.m_stored;
    if (c.m_bLinkOfTextType && db->GetMIMERecordFromType(L"application/symlink"))
    {
        stored.MIMEType = L"application/symlink";
        c.m_item.MIMEType = stored.MIMEType;
    }
    if (c.m_bAddNew)
    {
        m_fileRevIter.Update(&c.m_head);
        m_fileRevIter.Add(&stored);
    }
    else
        m_fileRevIter.Update(&stored);

    VDB::TFileRecord record;
    record.ID = c.m_nFileID;
    if (!m_fileIter.GetEqual(&record, true))
    {
        ReportCheckin(GetConnection(), MSG_CHECKIN_FILE_GONE, c.m_strText);
        return false;
    }
    for (int i = 0; i < record.Streams.GetCount(); ++i)
        if (record.Streams[i] == m_localStream.ID)
        {
            record.HeadRevisions.SetAt(i, stored.Revision);
            break;
        }
    m_fileIter.Update(&record);
    m_changeItemProxy->UpdateItem(c.m_item);

    if (__POSITION* const at = m_userFolder.Files.FindItemPosition(c.m_nFileID))
    {
        m_userFolder.Files.SetItemRevision(at, stored.Revision);
        m_userFolder.Files.SetItemModTime(
            at, static_cast<long>(VCM::GetFileModificationTime(c.m_strReadFrom)));
    }
    return true;
}

void CChangeProxy::FinishCheckin(const CFilePath& path, const CCheckinParams& params, TCheckin& c)
{
    CWSDatabase* const db = m_workspace->GetDB();
    const CString& local = c.m_strLocal;
    if (c.m_bRewriteKeywords)
    {
        if (c.m_strPending.empty())
            c.m_strPending = c.m_strReadFrom;
        CString rewritten;
        if (!RewriteKeywords(*m_workspace.GetObject(), *db, path, c.m_strPending, local, c.m_stored,
                             *c.m_pStoredType, rewritten))
        {
            ReportCheckin(GetConnection(), MSG_CHECKIN_NO_REWRITE, c.m_strText,
                          rewritten.empty() ? local : rewritten);
            return;
        }
        VCM::SetReplacementFileMode(rewritten.wc_str(), local.wc_str(), VCM::ReplaceWriteKept);
        m_pTransaction->FileEdit(local, rewritten);
    }
    if (!params.m_bKeepCheckedOut)
    {
        const VDB::TMIMERecord* final = db->GetMIMERecordFromType(c.m_stored.MIMEType);
        if (m_workspace->IsReadOnly() && !(final && final->IsWriteable()) &&
            VCM::CheckFileExists(c.m_strReadFrom.wc_str()) && !VCM::IsSymbolicLink(c.m_strReadFrom))
            m_pTransaction->FileMakeReadonly(local);
    }
    if (VRM::CUpdateQueue::s_poInstance)
        QueueUpdate(1, local);
    c.m_nResult = tnxFileSuccess;
}

} // namespace TARNIX::VRW
