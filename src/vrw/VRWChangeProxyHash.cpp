// Revision hashes of workspace files, head-revision data, and the change queries of a change
// proxy.
//
// A revision's hash is the SHA-1 of its content as the read stream of its file type delivers
// it (VFHReadStream.h): converted text with normalised line ends and folded keywords for text
// types, the bytes as they are for binary types, the target text (at most 512 bytes) for a
// symbolic link. Content a type cannot read is retried under another type:
//
//   attempt  type's encoding   retried as             its encoding must be   options
//   0        UTF-8             "text/plain"           system                 as they were
//   0        system            "text/utf-8"           UTF-8                  as they were
//   0        ISO-8859          "application/generic"  binary                 strict off, raw on
//   1        UTF-8 or system   "application/generic"  binary                 strict off, raw on
//   otherwise the hash fails.
//
// Head-revision data copies the unchanged workspace file into the full-text table so that the
// revision can be had without the server; the copy is kept only when its digest is the
// revision's hash (when the revision has one), so a file that changed in the meantime never
// passes for the revision.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHMemReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWAddReadAhead.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <wx/log.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_KEYWORD_FILE_NOT_OPENED = 0x80000119;
constexpr unsigned int MSG_HEAD_REV_UNREADABLE = 0x80000353;
constexpr unsigned int MSG_FULL_TEXT_NOT_WRITTEN = 0x80000130;

constexpr unsigned int FILEREV_OPTION_FULL_TEXT = 0x02;
constexpr unsigned int FILEREV_OPTION_COPY = 0x10;
constexpr unsigned int FILEREV_OPTION_NOT_STORED = 0x20;

constexpr size_t kHashBlock = 4096;
constexpr size_t kCopyBlock = 1024;
constexpr size_t kLinkTargetMax = 512;

const wchar_t* const kSymlinkType = L"application/symlink";
const wchar_t* const kGenericType = L"application/generic";

// The type a content is retried under, and the encoding that type must have; null: none.
const wchar_t* RetryType(int attempt, VFH::TEncoding encoding, VFH::TEncoding& required)
{
    if (attempt == 0 && encoding == VFH::ENC_UTF8)
    {
        required = VFH::ENC_SYSTEM;
        return L"text/plain";
    }
    if (attempt == 0 && encoding == VFH::ENC_SYSTEM)
    {
        required = VFH::ENC_UTF8;
        return L"text/utf-8";
    }
    if ((attempt == 0 && encoding == VFH::ENC_ISO8859) ||
        (attempt == 1 && (encoding == VFH::ENC_UTF8 || encoding == VFH::ENC_SYSTEM)))
    {
        required = VFH::ENC_BINARY;
        return kGenericType;
    }
    return nullptr;
}

bool IsLink(const CString& localPath)
{
    struct stat st;
    return ::lstat(localPath.utf8_str().data(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Removes a keyword rewrite file that is no longer wanted.
void Discard(std::unique_ptr<VFH::CFileWriteStream>& rewrite, const CString& name)
{
    rewrite.reset();
    if (!name.empty())
        ::unlink(name.utf8_str().data());
}
} // namespace

std::unique_ptr<VFH::CFileReadStream> OpenAddedFile(const CString& localPath,
                                                    unsigned short options,
                                                    const VDB::TMIMERecord& type, int& handle,
                                                    unsigned long long handleSize)
{
    auto file = std::make_unique<VFH::CFileReadStream>();
    file->SetNoFollow(true);
    file->Open(localPath.wc_str(), options);
    file->AdoptHandle(handle, handleSize);
    handle = -1;
    file->SetEncoding(type.GetEncodingType(), type.GetStorageEncoding());
    return file;
}

namespace
{
// Opens the content a hash attempt reads: a link's target text, else the file, through the
// descriptor given on the first attempt (handle becomes -1 once taken). The revision takes
// the content's time, and modified the file's (for a descriptor given with the revision's
// time set, that time).
std::unique_ptr<VFH::CReadStream>
OpenHashedContent(const CString& localPath, unsigned short options, const VDB::TMIMERecord& type,
                  int& handle, unsigned long long handleSize, VDB::TFileRevRecord& rev,
                  VCM::CTimestamp& modified)
{
    std::unique_ptr<VFH::CReadStream> stream;
    // A caller that opened the descriptor may have put its time in the revision already.
    const bool given = handle >= 0 && !type.IsSymbolicLink() && !rev.Timestamp.IsZero();
    if (type.IsSymbolicLink())
    {
        // The target text is the content; a path that is no link has none.
        char target[kLinkTargetMax];
        const ssize_t length = ::readlink(localPath.utf8_str().data(), target, sizeof(target));
        const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, target, size);
        stream = std::make_unique<VFH::CMemReadStream>(copy, size, true);
        stream->SetEncoding(VFH::ENC_SYSTEM, VFH::ENC_SYSTEM);
        rev.Timestamp =
            VCM::CTimestamp(static_cast<long>(VCM::GetFileModificationTime(localPath)), 0);
    }
    else
    {
        // The first attempt reads the descriptor given; a retry opens the path again.
        stream = OpenAddedFile(localPath, options, type, handle, handleSize);
    }
    stream->SetCalcHash(true);
    if (given)
        modified = rev.Timestamp; // seen by the caller on this descriptor
    else if (!type.IsSymbolicLink())
    {
        stream->GetModificationTime(modified);
        rev.Timestamp = modified;
    }
    return stream;
}
} // namespace

bool CChangeProxy::CalculateRevHash(const CFilePath& path, const CString& localPath,
                                    VDB::TFileRevRecord& rev, CString& mimeType, int handle,
                                    unsigned long long handleSize, const TAddedDigest* prepared)
{
    // Closed on every way out unless a read stream took it over.
    struct TOwnedHandle
    {
        int m_nHandle; // -1 once closed or handed on
        ~TOwnedHandle()
        {
            if (m_nHandle >= 0)
                ::close(m_nHandle);
        }
    } given{handle};
    CWSDatabase* const db = m_workspace->GetDB();
    unsigned short options = db->GetFileRevOptions(rev);
    const VDB::TMIMERecord* const found = db->GetMIMERecordFromType(rev.MIMEType);
    static const VDB::TMIMERecord kNoType;
    const VDB::TMIMERecord& known = found ? *found : kNoType;

    // A digest taken ahead on an opening of the file (never through a link) under this very
    // type and these options is the one the first attempt would take; a keyword type's hash
    // writes a rewrite, so it is always taken here. The caller put that opening's time in rev.
    if (prepared && given.m_nHandle < 0 && !known.IsSymbolicLink() && !known.IsKeyword() &&
        prepared->m_nOptions == (options | VFH::STREAM_FORCE_CONVERT) && prepared->m_type == known)
    {
        std::memcpy(rev.RevHash, prepared->m_aHash, sizeof(rev.RevHash));
        return false;
    }
    // The hash below may change the type it reads with: a copy of its own.
    VDB::TMIMERecord type = known;

    // A descriptor opened without following links names no link.
    if (given.m_nHandle < 0 && IsLink(localPath) && !type.IsSymbolicLink())
    {
        const VDB::TMIMERecord* const link = db->GetMIMERecordFromType(kSymlinkType);
        if (!link || link->Type.empty() || !link->IsSymbolicLink())
        {
            VCM::ReportWarning(L"Cannot add a symbolic link with an application/symlink filetype");
            return true;
        }
        type = *link;
        rev.MIMEType = kSymlinkType;
    }
    options |= VFH::STREAM_FORCE_CONVERT;

    for (int attempt = 0;; ++attempt)
    {
        std::unique_ptr<VFH::CFileWriteStream> rewrite;
        CString rewriteName;
        VCM::CTimestamp modified;
        std::unique_ptr<VFH::CReadStream> stream =
            OpenHashedContent(localPath, options, type, given.m_nHandle, handleSize, rev, modified);
        unsigned char block[kHashBlock];
        try
        {
            if (type.IsKeyword())
            {
                if (!OpenKeywordRewrite(path, type, rev, *stream, rewrite, rewriteName))
                    return true;
                stream->Rewind();
            }
            for (size_t n; (n = stream->Read(block, sizeof(block))) != 0;)
                if (rewrite)
                    rewrite->Write(block, n);
        }
        catch (VFH::EConversionException&)
        {
            Discard(rewrite, rewriteName);
            if (!RetryHashType(path, attempt, type, mimeType, options))
                return true;
            continue;
        }

        stream->Close();
        std::memcpy(rev.RevHash, stream->GetHash().GetData(), sizeof(rev.RevHash));
        if (rewrite)
        {
            rewrite->SetModificationTime(modified);
            rewrite->Close();
            VCM::SetReplacementFileMode(rewriteName.wc_str(), localPath.wc_str(),
                                        VCM::ReplaceWriteKept);
            m_pTransaction->FileEdit(localPath, rewriteName);
        }
        return false;
    }
}

bool CChangeProxy::OpenKeywordRewrite(const CFilePath& path, const VDB::TMIMERecord& type,
                                      const VDB::TFileRevRecord& rev, VFH::CReadStream& stream,
                                      std::unique_ptr<VFH::CFileWriteStream>& rewrite,
                                      CString& rewriteName)
{
    unsigned char block[kHashBlock];
    try
    {
        while (stream.Read(block, sizeof(block)) != 0)
        {
        }
    }
    catch (VFH::EConversionException&)
    {
        // Text the type's encoding cannot read expands no keywords: KeywordsFound answers
        // below.
    }
    if (!stream.KeywordsFound())
        return true;
    CWSDatabase* const db = m_workspace->GetDB();
    // The rewrite file is new, made beside the workspace file, and written only when writing
    // there cannot leave the workspace.
    const CString external = m_workspace->MakeExternalPath(path);
    const VCM::CFileEditTempPath temporary(m_workspace->EditTempStem(external));
    rewriteName = temporary.GetText();
    CFilePath target;
    CFilePath root;
    bool opened = !rewriteName.empty() && target.Parse(rewriteName) &&
                  m_workspace->GetRootForPath(path, root) && target.IsWriteSafeUnder(root) &&
                  !IsLink(rewriteName);
    if (opened)
    {
        // The user's file keeps its form: only the keyword values change. Its line ends stay
        // where the type keeps them, and it begins with a byte-order mark exactly when it did.
        rewrite = std::make_unique<VFH::CFileWriteStream>();
        const unsigned short writeOptions = type.IsBinary() ? 0x0101 : db->GetFileRevOptions(type);
        opened = rewrite->Open(rewriteName.wc_str(), writeOptions, 0);
    }
    if (!opened)
    {
        Discard(rewrite, rewriteName);
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_KEYWORD_FILE_NOT_OPENED, ReportText(path), rewriteName);
        return false;
    }
    rewrite->SetEncoding(type.GetStorageEncoding(), type.GetEncodingType());
    rewrite->AllowByteOrderMark(stream.HadByteOrderMark());
    rewrite->SetKeywordValues(rev, db->GetKeywordFileID(path));
    return true;
}

bool CChangeProxy::RetryHashType(const CFilePath& path, int attempt, VDB::TMIMERecord& type,
                                 CString& mimeType, unsigned short& options)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VFH::TEncoding required = VFH::ENC_BINARY;
    const wchar_t* const retry = RetryType(attempt, type.GetEncodingType(), required);
    if (!retry)
        return false;
    const VDB::TMIMERecord* const next = db->GetMIMERecordFromType(retry);
    type = next ? *next : VDB::TMIMERecord();
    mimeType = retry;
    if (!next || type.GetEncodingType() != required)
        return false;
    if (required == VFH::ENC_BINARY)
        options =
            static_cast<unsigned short>((options & ~VFH::STREAM_FORCE_CONVERT) | VFH::STREAM_RAW);
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->DisplayWarningMsg(L"Retrying add of file '%s' using filetype '%s'",
                                      ReportText(path), CString(retry));
    return true;
}

unsigned int CChangeProxy::CreateHeadRevDataIfNecessary(const VDB::TFileRecord& file,
                                                        VDB::TChangeItemRecord& item,
                                                        const CFilePath& path)
{
    if (m_nHeadRevDataCount > 4)
        return 0;
    ++m_nHeadRevDataCount;
    CWSDatabase* const db = m_workspace->GetDB();
    const VDB::TStreamRecord* const local = db->GetLocalStreamRecord();
    if (!local)
        return 0;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(*local, streamID, head) < 0)
        return 0;
    VDB::TFileRevRecord rev;
    rev.ID = file.ID;
    rev.StreamID = streamID;
    rev.Revision = head;
    // A local revision that stands for a parent-stream revision leads to it, once.
    for (int step = 0; step < 2; ++step)
    {
        if (!m_fileRevIter.GetEqual(&rev))
            return 0;
        if (rev.Options & FILEREV_OPTION_NOT_STORED)
        {
            UpdateUserFolderRec();
            if (m_workspace->IsFileChanged(path, tnxCheckModTime, m_pTransaction) !=
                tnxFileUnchanged)
            {
                UpdateUserFolderRec();
                if (m_workspace->IsFileChanged(path, tnxCheckDigest, m_pTransaction) !=
                    tnxFileUnchanged)
                    return 0;
            }
            return CreateHeadRevData(rev, item, path);
        }
        if (!(rev.Options & FILEREV_OPTION_COPY) || rev.StreamID != WS_STREAM_LOCAL)
            return 0;
        const unsigned int integrated = rev.GetIntegRevision();
        rev = VDB::TFileRevRecord();
        rev.ID = file.ID;
        rev.StreamID = WS_STREAM_PARENT;
        rev.Revision = integrated;
    }
    return 0;
}

unsigned int CChangeProxy::CreateHeadRevData(VDB::TFileRevRecord& rev, VDB::TChangeItemRecord& item,
                                             const CFilePath& path)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    const CString local = m_workspace->MakeExternalPath(path);
    const VDB::TMIMERecord* const found = db->GetMIMERecordFromType(rev.MIMEType);
    const VDB::TMIMERecord type = found ? *found : VDB::TMIMERecord();

    VDB::TFileRevRecord stored = rev;
    if (!m_fileRevIter.GetEqual(&stored, true))
    {
        if (connection)
            connection->ReportMessage(MSG_HEAD_REV_UNREADABLE, ReportText(path));
        return 1;
    }
    std::unique_ptr<VFH::CReadStream> stream;
    if (type.IsSymbolicLink())
    {
        char target[kLinkTargetMax];
        const ssize_t length = ::readlink(local.utf8_str().data(), target, sizeof(target));
        if (length < 0)
            return 0;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(length ? length : 1));
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, target, static_cast<size_t>(length));
        stream = std::make_unique<VFH::CMemReadStream>(copy, static_cast<size_t>(length), true);
    }
    else
    {
        auto file = std::make_unique<VFH::CFileReadStream>();
        file->SetNoFollow(true);
        file->Open(local.wc_str(), static_cast<unsigned short>(db->GetFileRevOptions(rev) |
                                                               VFH::STREAM_FORCE_CONVERT));
        file->SetEncoding(type.GetEncodingType(), type.GetStorageEncoding());
        stream = std::move(file);
    }

    // The copy is made first and kept only when it is the revision: marked stored with the
    // same digest, or, for a revision without one, whatever the file held.
    VDB::TFileRevRecord copy = stored;
    copy.Options = (copy.Options & ~(FILEREV_OPTION_FULL_TEXT | FILEREV_OPTION_NOT_STORED)) |
                   FILEREV_OPTION_FULL_TEXT;
    unsigned long long bytes = 0;
    bool copied = false;
    try
    {
        copied = CopyRevisionData(stream.get(), copy, item, path, bytes, nullptr);
    }
    catch (EBaseException&)
    {
        copied = false;
    }
    const bool matches = copied && (!stored.HasHash() || std::memcmp(copy.RevHash, stored.RevHash,
                                                                     sizeof(copy.RevHash)) == 0);
    if (!matches)
    {
        if (copied)
        {
            // Not the revision after all: its slot is emptied again.
            std::unique_ptr<VFH::CWriteStream> slot(
                db->GetWriteFileStream(stored, false, false, m_pTransaction));
            if (slot)
                slot->RemoveData();
        }
        return copied ? 0 : 1;
    }
    stored.Options = copy.Options;
    if (!stored.HasHash())
        std::memcpy(stored.RevHash, copy.RevHash, sizeof(stored.RevHash));
    m_fileRevIter.Update(&stored);
    rev = stored;
    return 0;
}

bool CChangeProxy::CopyRevisionData(VFH::CReadStream* stream, VDB::TFileRevRecord& rev,
                                    VDB::TChangeItemRecord& item, const CFilePath& path,
                                    unsigned long long& bytes, const unsigned char (*hash)[20])
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    for (int attempt = 0;; ++attempt)
    {
        bytes = 0;
        try
        {
            if (rev.Options & FILEREV_OPTION_FULL_TEXT)
            {
                std::unique_ptr<VFH::CWriteStream> slot(
                    db->GetWriteFileStream(rev, false, false, m_pTransaction));
                if (!slot)
                {
                    if (connection)
                        connection->ReportMessage(
                            MSG_FULL_TEXT_NOT_WRITTEN, ReportText(path),
                            VCM::CSmartString(static_cast<int>(rev.Revision)));
                    return false;
                }
                slot->SetCalcHash(true);
                unsigned char block[kCopyBlock];
                for (size_t n; (n = stream->Read(block, sizeof(block))) != 0;)
                {
                    slot->Write(block, n);
                    bytes += n;
                }
                slot->Close();
                std::memcpy(rev.RevHash, slot->GetHash().GetData(), sizeof(rev.RevHash));
                return true;
            }
            if (hash)
                std::memcpy(rev.RevHash, *hash, sizeof(rev.RevHash));
            else
                std::memcpy(rev.RevHash, stream->CalculateHash().GetData(), sizeof(rev.RevHash));
            return true;
        }
        catch (VFH::EConversionException&)
        {
            if (attempt != 0)
                throw;
            rev.MIMEType = kGenericType;
            item.MIMEType = kGenericType;
            stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            stream->SetFlags(static_cast<unsigned short>(
                (stream->GetFlags() & ~(VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_RAW)) |
                VFH::STREAM_RAW));
            stream->Rewind();
        }
    }
}

unsigned int CChangeProxy::IsFileChanged(const CFilePath& path, unsigned int type,
                                         unsigned char (*hash)[20])
{
    UpdateUserFolderRec();
    return m_workspace->IsFileChanged(path, static_cast<TCheckType>(type), m_pTransaction,
                                      hash ? *hash : nullptr);
}

unsigned int CChangeProxy::IsLocalFileChangedFromServer(const CFilePath& path)
{
    UpdateUserFolderRec();
    return m_workspace->IsLocalFileChangedFromServer(path, m_pTransaction);
}

unsigned int CChangeProxy::IsFileChangedFromServer(const CFilePath& path)
{
    UpdateUserFolderRec();
    return m_workspace->IsFileChangedFromServer(path, m_pTransaction);
}

unsigned int CChangeProxy::FindLatestIntegratedRev(const VDB::TFileRecord& file)
{
    return m_workspace->GetDB()->FindLatestIntegratedRev(file, m_pTransaction);
}

void CChangeProxy::UpdateChangeItemLocalNewRevision(unsigned int changeRef, unsigned int item,
                                                    unsigned int revision)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 2, m_pTransaction);
    VDB::CIterator<VDB::TChangeItemRecord> items(&db->GetChangeItemTable(), 0, m_pTransaction);
    VDB::TChangeRecord change;
    change.RefNo = changeRef;
    if (!changes.GetEqual(&change))
        return;
    VDB::TChangeItemRecord row;
    row.ChangeID = change.ID;
    row.Item = item;
    if (!items.GetEqual(&row, true))
        return;
    row.SetLocalNewRevision(revision);
    items.Update(&row);
}

unsigned int CChangeProxy::GetUnchangedFiles(unsigned int id, VCM::CArray<CFilePath>& files,
                                             VRM::CProgressBarAuto* progress)
{
    files.RemoveAll();
    if (!m_changeItemProxy.IsOk())
        return 1;
    if (progress)
    {
        VDB::TChangeRecord change;
        if (m_changeItemProxy->GetChangeFromID(id, change, false))
            progress->Begin(L"Checking Files", static_cast<int>(change.GetItemCount()), false,
                            false);
    }
    VCM::TObjectInvokeRef<CChangeItemProxy> second =
        m_workspace->GetChangeItemProxy(m_pTransaction);
    if (!second.IsOk())
        return 1;
    UpdateUserFolderRec();
    VDB::TChangeItemRecord item;
    int seen = 0;
    for (bool more = second->GetFirstItem(id, item, false, false); more;
         more = second->GetNextItem(item, false))
    {
        if (item.IsFileItemType() && item.PartialIntegs.GetCount() == 0 && item.MIMEType.empty() &&
            m_workspace->IsLocalFileChangedFromServer(item.Path, m_pTransaction, true,
                                                      second.GetObject()) == tnxFileUnchanged)
            files.Add(item.Path);
        if (progress && progress->GetConnection())
            progress->GetConnection()->OnProgressUpdate(++seen, nullptr);
    }
    return 0;
}

} // namespace TARNIX::VRW
