// Ending a check-out: the undo that gives the file its head revision back.

#include "vcm/VCMDigest.h"
#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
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
            if (!item.RenamePath.GetItemCount() == 0)
            {
                if (connection)
                    connection->ReportMessage(MSG_UNDO_RENAMED, path.GeneratePath());
                return tnxFileFailure;
            }
            m_changeItemProxy->DeleteItem(item);
        }

        // Whether the file differs from its head is decided by its content alone: an edit
        // made within the second the listing recorded keeps its time.
        const CString local = m_workspace->MakeExternalPath(path);
        UpdateUserFolderRec();
        const bool exists = !local.empty() && VCM::CheckFileExists(local.wc_str());
        const bool differs =
            exists &&
            m_workspace->IsFileChanged(path, tnxCheckDigest, m_pTransaction) != tnxFileUnchanged;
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
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_UNDO_FAILED, ReportText(path));
        return tnxFileFailure;
    }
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
        // In the new encoding, the file begins with a byte-order mark when it had one.
        CopyKeepingMark(content, out, kCopyBlock);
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

unsigned int CChangeProxy::CheckinFile(CFilePath& path, const CCheckinParams& params)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto report = [connection](unsigned int id, const CString& a1, const CString& a2 = CString())
    {
        if (connection)
            connection->ReportMessage(id, a1, a2);
    };
    try
    {
        CWSDatabase* const db = m_workspace->GetDB();
        if (!GetParentFolderID(path, false, true, false, CString()))
        {
            report(MSG_CHECKIN_NO_FOLDER, ReportText(path));
            return tnxFileNotControlled;
        }
        unsigned int fileID = 0, listedRev = 0, syncLevel = 0;
        long modTime = 0;
        if (path.GetItemCount() == 0 ||
            !m_userFolder.Files.FindItem(path, path.GetItemCount() - 1, fileID, listedRev,
                                         syncLevel, modTime))
        {
            report(MSG_CHECKIN_NOT_LISTED, ReportText(path));
            return tnxFileNotControlled;
        }
        const CString text = ReportText(path);
        VDB::TChangeItemRecord item;
        VDB::TChangeRecord change;
        if (!m_changeItemProxy->GetItem(fileID, true, item, true) ||
            !m_changeItemProxy->GetChangeFromID(item.ChangeID, change, false))
        {
            report(MSG_CHECKIN_NO_ITEM, text);
            return tnxFileNotCheckedOut;
        }
        VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
        if (!locks->IsFileCheckedOut(fileID))
        {
            report(MSG_CHECKIN_NOT_CHECKED_OUT, text);
            return tnxFileNotCheckedOut;
        }
        bool reinstate = false;
        item.Props.GetProperty(ITEM_REINSTATE, reinstate);
        if (params.m_bUndoIfUnchanged && item.PartialIntegs.GetCount() == 0 &&
            (item.Type == CHANGE_ITEM_FILE_ADD || item.MIMEType.empty()) &&
            item.RenamePath.GetItemCount() == 0 && !reinstate)
        {
            UpdateUserFolderRec();
            if (m_workspace->IsFileChanged(path, tnxCheckDigest, m_pTransaction) ==
                tnxFileUnchanged)
                return params.m_bKeepCheckedOut ? static_cast<unsigned int>(tnxFileSuccess)
                                                : UndoFileCheckout(path, true);
            if (!GetParentFolderID(path, false, true, false, CString()))
            {
                report(MSG_CHECKIN_NO_FOLDER, text);
                return tnxFileNotControlled;
            }
        }
        if (item.Type == CHANGE_ITEM_FILE_EDIT && IsCheckoutOutOfDate(fileID, listedRev))
        {
            // Its content would take the place of the newer revision and undo the changes
            // made since; the file stays checked out, as it is, until they are merged in.
            report(MSG_CHECKIN_OUT_OF_DATE, text, Decimal(listedRev & ~REVISION_PENDING));
            return tnxFileCheckInConflict;
        }
        if (!params.m_bKeepCheckedOut)
            locks->UnsetFileAsCheckedOut(fileID);

        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        if (!db->GetFileHeadRevRec(m_localStream, fileID, file, head, m_fileIter, m_fileRevIter,
                                   false))
        {
            report(MSG_CHECKIN_NO_HEAD, text);
            return tnxFileFailure;
        }
        if (head.StreamID != m_localStream.ID)
        {
            VDB::TFileRevRecord last;
            if (!db->CreateLocalFileRevisions(file, head.StreamID, head.Revision, m_localStream,
                                              last, m_fileIter, m_fileRevIter))
            {
                report(MSG_CHECKIN_NO_LOCAL_REVS, text);
                return tnxFileFailure;
            }
            head = last;
        }

        VDB::TFileRevRecord next;
        next.MIMEType = item.MIMEType.empty() ? head.MIMEType : item.MIMEType;
        const VDB::TMIMERecord* found = db->GetMIMERecordFromType(next.MIMEType);
        VDB::TMIMERecord type = found ? *found : VDB::TMIMERecord();
        const unsigned short options = db->GetFileRevOptions(type);
        CString local = m_workspace->MakeExternalPath(path);

        std::unique_ptr<VFH::CReadStream> content;
        CString pending; // the content the commit puts at the workspace path, when not there
        bool isLink = false;
        bool linkOfTextType = false;
        struct stat st = {};
        // The content is read where a caller put it for this check-in, else from the file.
        CString source = m_strCheckinSource.empty() ? local : m_strCheckinSource;
        const std::string native(source.utf8_str());
        if (!native.empty() && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        {
            isLink = true;
            linkOfTextType = !type.IsSymbolicLink();
            char target[kLinkMax];
            const ssize_t n = ::readlink(native.c_str(), target, sizeof(target));
            const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
            unsigned char* copy = new unsigned char[length ? length : 1];
            std::memcpy(copy, target, length);
            auto* memory = new VFH::CMemReadStream(copy, length, false);
            memory->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            content.reset(memory);
            next.Timestamp = VCM::CTimestamp(VCM::GetFileModificationTime(source), 0);
        }
        else
        {
            if (type.IsSymbolicLink() && !native.empty() && ::lstat(native.c_str(), &st) == 0)
            {
                // A regular file where a link was recorded: its type is found afresh.
                VRO::COptionsConfig config;
                next.MIMEType = db->GetMIMETypeOfFile(source, config.ReadEntireFileOnAdd(),
                                                      config.FileAddBinaryTolerance());
                item.MIMEType = next.MIMEType;
                found = db->GetMIMERecordFromType(next.MIMEType);
                type = found ? *found : VDB::TMIMERecord();
            }
            if (source.empty() || !VCM::CheckFileExists(source.wc_str()))
            {
                // The edit may have moved the file.
                CString moved;
                if (item.RenamePath.GetItemCount() != 0)
                    moved = m_workspace->MakeExternalPath(item.RenamePath);
                else if (item.Path != path)
                    moved = m_workspace->MakeExternalPath(item.Path);
                if (moved.empty() || !VCM::CheckFileExists(moved.wc_str()))
                {
                    report(MSG_CHECKIN_NO_FILE, text, local);
                    return tnxFileFailure;
                }
                local = moved;
                source = moved;
            }
            auto* disk = new VFH::CFileReadStream();
            content.reset(disk);
            if (!disk->Open(source.wc_str(), static_cast<unsigned short>(
                                                 db->GetFileRevOptions(type) | STRICT_CONVERSION)))
            {
                report(MSG_CHECKIN_NO_FILE, text, local);
                return tnxFileFailure;
            }
            disk->SetNoFollow(true);
            if (type.IsBinary())
                disk->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            else
                disk->SetEncoding(type.GetEncodingType(), type.GetStorageEncoding());

            // A text whose bytes are in another encoding than its type's is read as what it
            // is, and the workspace file becomes the type's encoding with the commit.
            const VFH::TEncoding wanted = type.GetEncodingType();
            if (params.m_bCheckEncoding && !type.IsBinary() && wanted != VFH::ENC_DETECT)
            {
                VRO::COptionsConfig config;
                const VFH::TEncoding actual =
                    VCM::GetFileEncodingType(source.wc_str(), config.ReadEntireFileOnAdd(),
                                             config.FileAddBinaryTolerance(), wanted);
                // The system encoding counts as what it stands for.
                const auto resolved = [](VFH::TEncoding e)
                { return e == VFH::ENC_SYSTEM ? VCM::GetSystemEncoding() : e; };
                if (actual != VFH::ENC_BINARY && actual != VFH::ENC_UNKNOWN &&
                    resolved(actual) != resolved(wanted))
                {
                    disk->SetEncoding(actual, type.GetStorageEncoding());
                    CString converted;
                    try
                    {
                        converted = ConvertToTypeEncoding(*m_workspace.GetObject(), *db, path,
                                                          local, *disk, type);
                    }
                    catch (VFH::EEncodingException&)
                    {
                        if (connection)
                            connection->ReportMessage(MSG_CHECKIN_NOT_CONVERTED, text,
                                                      head.MIMEType, next.MIMEType, CString());
                        return tnxFileFailure;
                    }
                    catch (VFH::EConversionException&)
                    {
                        if (connection)
                            connection->ReportMessage(MSG_CHECKIN_NOT_CONVERTED, text,
                                                      head.MIMEType, next.MIMEType, CString());
                        return tnxFileFailure;
                    }
                    if (!converted.empty())
                    {
                        VCM::SetReplacementFileMode(converted.wc_str(), local.wc_str(),
                                                    VCM::ReplaceWriteKept);
                        m_pTransaction->FileEdit(local, converted);
                        pending = converted;
                    }
                    disk->Rewind();
                }
            }
        }
        (void)options;

        if (!m_fileRevIter.GetEqual(&head, true))
        {
            report(MSG_CHECKIN_HEAD_GONE, text, Decimal(head.Revision));
            return tnxFileFailure;
        }
        VDB::TFileRevRecord stored = head;
        stored.MIMEType = next.MIMEType;
        const CString readFrom = m_strCheckinSource.empty() ? local : m_strCheckinSource;
        if (!isLink)
            stored.Timestamp = VCM::CTimestamp(VCM::GetFileModificationTime(readFrom), 0);
        else
            stored.Timestamp = next.Timestamp;
        // A local-copy head is overwritten only while it is this change's own placeholder (the
        // add's revision, or the one this edit checked in before). One a submit sent keeps its
        // number and hash until an update pairs it with the server's revision, which the next
        // submit names as its base: the new content gets a revision of its own.
        unsigned int ownNew = 0;
        item.Props.GetProperty(kCheckinItemLocalNew, ownNew);
        const bool placeholder = (head.Options & REV_LOCAL_COPY) &&
                                 (item.Type == CHANGE_ITEM_FILE_ADD || ownNew == head.Revision);
        const bool addNew = isLink || !placeholder;
        bool deltaDue = false;
        if (addNew)
        {
            stored.Revision = head.Revision + 1;
            stored.Options = params.m_bUseLocalCopy ? REV_LOCAL_COPY : REV_FULL_TEXT;
            deltaDue = !params.m_bUseLocalCopy && (head.Options & REV_FULL_TEXT);
        }
        else
            stored.Options = params.m_bUseLocalCopy ? REV_LOCAL_COPY : REV_FULL_TEXT;
        stored.ChangeRef = change.RefNo;
        stored.ChangeItem = 0;
        stored.SetIntegRevision(params.m_nLinkServerRev);
        stored.Integrations = item.PartialIntegs;
        item.SetLocalNewRevision(stored.Revision);

        const unsigned char* known = (type.IsBinary() || type.GetEncodingType() == VFH::ENC_DETECT)
                                         ? params.GetHash()
                                         : nullptr;
        unsigned long long bytes = 0;
        if (!CopyRevisionData(content.get(), stored, item, path, bytes,
                              reinterpret_cast<const unsigned char(*)[20]>(known)))
            return tnxFileFailure;
        // Expanded keywords were folded while reading: the file is written again for the new
        // revision. Decided on the type the content was stored as.
        const VDB::TMIMERecord* const storedType = db->GetMIMERecordFromType(stored.MIMEType);
        const bool rewriteKeywords = !isLink && storedType && storedType->IsKeyword() &&
                                     !storedType->IsBinary() && content->KeywordsFound();
        content.reset();

        VRO::COptionsConfig config;
        bool sendDelta = false;
        if (deltaDue && (bytes < kBigFile || config.SendDeltasForBigFiles()))
        {
            std::unique_ptr<VFH::CReadStream> newText(
                db->GetReadFileStream(stored, false, false, m_pTransaction));
            VCM::CBinaryData delta, forward;
            if (!newText ||
                !db->GenerateDeltaFor(path, file, head.Revision, newText.get(), m_localStream,
                                      m_fileRevIter, &delta, &forward, m_pTransaction))
            {
                report(MSG_CHECKIN_NO_DELTA, text, Decimal(head.Revision));
                return tnxFileFailure;
            }
            newText.reset();
            if (!m_fileRevIter.GetEqual(&head, true))
            {
                report(MSG_CHECKIN_HEAD_GONE, text, Decimal(head.Revision));
                return tnxFileFailure;
            }
            // A delta is kept only when it saves a quarter of the content at least.
            if (static_cast<unsigned long long>(delta.GetSize()) < bytes * 75 / 100)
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
            report(MSG_CHECKIN_HEAD_GONE, text, Decimal(head.Revision));
            return tnxFileFailure;
        }
        item.Props.SetProperty(ITEM_SEND_AS_DELTA, sendDelta);

        if (linkOfTextType && db->GetMIMERecordFromType(L"application/symlink"))
        {
            stored.MIMEType = L"application/symlink";
            item.MIMEType = stored.MIMEType;
        }
        if (addNew)
        {
            m_fileRevIter.Update(&head);
            m_fileRevIter.Add(&stored);
        }
        else
            m_fileRevIter.Update(&stored);

        VDB::TFileRecord record;
        record.ID = fileID;
        if (!m_fileIter.GetEqual(&record, true))
        {
            report(MSG_CHECKIN_FILE_GONE, text);
            return tnxFileFailure;
        }
        for (int i = 0; i < record.Streams.GetCount(); ++i)
            if (record.Streams[i] == m_localStream.ID)
            {
                record.HeadRevisions.SetAt(i, stored.Revision);
                break;
            }
        m_fileIter.Update(&record);
        m_changeItemProxy->UpdateItem(item);

        if (__POSITION* const at = m_userFolder.Files.FindItemPosition(fileID))
        {
            m_userFolder.Files.SetItemRevision(at, stored.Revision);
            m_userFolder.Files.SetItemModTime(
                at, static_cast<long>(VCM::GetFileModificationTime(readFrom)));
        }
        if (rewriteKeywords)
        {
            if (pending.empty())
                pending = readFrom;
            CString rewritten;
            if (!RewriteKeywords(*m_workspace.GetObject(), *db, path, pending, local, stored,
                                 *storedType, rewritten))
            {
                report(MSG_CHECKIN_NO_REWRITE, text, rewritten.empty() ? local : rewritten);
                return tnxFileFailure;
            }
            VCM::SetReplacementFileMode(rewritten.wc_str(), local.wc_str(), VCM::ReplaceWriteKept);
            m_pTransaction->FileEdit(local, rewritten);
        }
        if (!params.m_bKeepCheckedOut)
        {
            const VDB::TMIMERecord* final = db->GetMIMERecordFromType(stored.MIMEType);
            if (m_workspace->IsReadOnly() && !(final && final->IsWriteable()) &&
                VCM::CheckFileExists(readFrom.wc_str()) && !VCM::IsSymbolicLink(readFrom))
                m_pTransaction->FileMakeReadonly(local);
        }
        if (VRM::CUpdateQueue::s_poInstance)
            QueueUpdate(1, local);
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CHECKIN_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

} // namespace TARNIX::VRW
