// Revision files for viewing and the merge data of change items.
//
// Revision files: "<folder>/<mapping>-<stream>-<file>#<revision>.<extension>", with the
// mapping ID of the workspace and the stream of the revision, so that the two streams of one
// workspace (whose revision numbers overlap) and other workspaces sharing the folder never
// name the same file. The extension is that of the file's last path item (empty without a
// ".", and dropped when it holds a separator or NUL). A file at the name is reused only when
// it is a regular file of this user with one link; a new one is created exclusively
// (O_EXCL | O_NOFOLLOW, mode 0600) and removed again when writing it fails. When something
// else holds the name, the next free "<name without extension>-<n>.<extension>" is taken.
//
// Merge data: table "merge", key (changeset ID, item number, slot 1 or 2), zlib-compressed;
// text types are read with LF line ends and delivered in UTF-32.

#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWorkspace.h"

#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_DATA_NO_FILE = 0x8000017C;
constexpr TMsgID MSG_DATA_NO_REVISION = 0x8000017D;
constexpr TMsgID MSG_VIEW_REGENERATION_FAILED = 0x8000017E;
constexpr TMsgID MSG_VIEW_NOT_WRITABLE = 0x8000017F;
constexpr TMsgID MSG_VIEW_FAILED = 0x8000017A;

constexpr unsigned short kMergeFlags = VFH::STREAM_RAW | VFH::STREAM_ZLIB;
constexpr unsigned short kMergeTextFlags = VFH::STREAM_TEXT | VFH::STREAM_ZLIB | VFH::STREAM_LF;

// A file at the name that may be reused: a regular file of this user's with one link.
bool IsReusable(const CString& name)
{
    std::string fs;
    struct stat info;
    return VCM::ToFileSystemName(name, fs) && ::lstat(fs.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

bool IsLink(const CString& name)
{
    std::string fs;
    struct stat info;
    return VCM::ToFileSystemName(name, fs) && ::lstat(fs.c_str(), &info) == 0 &&
           S_ISLNK(info.st_mode);
}

} // namespace

VFH::CWriteStream* CWSDatabase::GetWriteMergeStream(const VDB::TChangeItemRecord& item, bool second,
                                                    VDB::CTransaction* transaction)
{
    VDB::CBinWritePeer* peer =
        m_oMergeTable.WriteFile(transaction, item.ChangeID, item.Item, second ? 2 : 1);
    if (!peer)
        return nullptr;
    auto stream = std::make_unique<VFH::CDBWriteStream>();
    if (!stream->Open(peer, kMergeFlags))
        return nullptr;
    return stream.release();
}

VFH::CReadStream* CWSDatabase::GetReadMergeStream(unsigned int changeID, unsigned int item,
                                                  const CString& mimeType, bool second,
                                                  VDB::CTransaction* transaction)
{
    const VDB::TMIMERecord* found = GetMIMERecordFromType(mimeType);
    const VDB::TMIMERecord type = found ? *found : VDB::TMIMERecord();
    VDB::CBinReadPeer* peer = m_oMergeTable.ReadFile(transaction, changeID, item, second ? 2 : 1);
    if (!peer)
        return nullptr;
    unsigned short flags = type.IsBinary() ? kMergeFlags : kMergeTextFlags;
    if (type.IsDisableLineEndings())
        flags |= VFH::STREAM_DISABLE_LINE_ENDINGS;
    auto stream = std::make_unique<VFH::CDBReadStream>();
    if (!stream->Open(peer, flags))
        return nullptr;
    if (type.IsBinary())
        stream->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    else
        stream->SetEncoding(type.GetStorageEncoding(), VFH::ENC_UTF32);
    return stream.release();
}

bool CWSDatabase::GetFileRevData(const VDB::TStreamRecord& stream, VDB::TFileRecord& file,
                                 const unsigned int& revision, VDB::TFileRevRecord& rev,
                                 VDB::CIterator<VDB::TFileRevRecord>& it, const CFilePath& path)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    it = VDB::CIterator<VDB::TFileRevRecord>(&m_oFileRevTable, 0, nullptr);
    VDB::CIterator<VDB::TFileRecord> files(&m_oFileTable, 0, nullptr);
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!files.GetEqual(&file))
    {
        if (connection)
            connection->ReportMessage(MSG_DATA_NO_FILE, ReportText(path), RevNumberText(revision));
        return false;
    }
    VDB::TFileRevRecord found;
    found.ID = file.ID;
    if (file.FindStreamInfo(stream, holder, head) >= 0)
    {
        found.StreamID = holder;
        found.Revision = holder == stream.ID ? revision : head;
    }
    if (found.StreamID == 0 || !it.GetEqual(&found))
    {
        if (connection)
            connection->ReportMessage(MSG_DATA_NO_REVISION, ReportText(path),
                                      RevNumberText(revision));
        return false;
    }
    rev = found;
    return true;
}

bool CWSDatabase::CheckRevisionFileExists(const unsigned int& fileID, unsigned int streamID,
                                          const unsigned int& revision, const CFilePath& path,
                                          const CString& folder, CString& name)
{
    CString item;
    item.Format(L"%u-%u-%u#%u.%s", m_pWorkspace ? m_pWorkspace->GetID() : 0u, streamID, fileID,
                revision, FileNameExtension(path).wc_str());
    name = CFilePath::Join(folder, item);
    return IsReusable(name);
}

bool CWSDatabase::WriteFileRevisionToTempFile(CGenFileRevParams& p, const CFilePath& path,
                                              const CString& name)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    p.SetPath(path);
    p.m_bRaw = false;
    std::unique_ptr<VFH::CReadStream> content(GenerateFileRev(p));
    if (!content)
    {
        if (connection)
            connection->ReportMessage(MSG_VIEW_REGENERATION_FAILED, ReportText(path),
                                      RevNumberText(p.GetRevision()));
        return false;
    }
    const VDB::TMIMERecord type = p.GetMIMERec(this);
    VFH::CFileWriteStream out;
    // The write stream replaces what a link leads to: a link at the name is never written.
    if (IsLink(name) || !out.Open(name.wc_str(), GetFileRevOptions(type), 0))
    {
        if (connection)
            connection->ReportMessage(MSG_VIEW_NOT_WRITABLE, ReportText(path),
                                      RevNumberText(p.GetRevision()), name);
        return false;
    }
    const VFH::TEncoding storage = type.IsBinary() ? VFH::ENC_BINARY : type.GetStorageEncoding();
    content->SetEncoding(storage, storage);
    out.SetKeywordValues(p.m_oFileRev, GetKeywordFileID(path));
    out.SetEncoding(storage, type.IsBinary() ? VFH::ENC_BINARY : type.GetEncodingType());
    CopyStream(*content, out);
    out.Close();
    return true;
}

bool CWSDatabase::GetFileRevisionFile(CGenFileRevParams& p, const CFilePath& path, CString& name,
                                      const CString& folder)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    std::string created;
    try
    {
        if (!ResolveGenFileParams(p))
            return false;
        if (CheckRevisionFileExists(p.m_oFileRev.ID, p.m_oFileRev.StreamID, p.m_oFileRev.Revision,
                                    path, folder, name))
            return true;
        const VDB::TStreamRecord* stream = GetStreamRecord(p.m_oFileRev.StreamID);
        VDB::TFileRecord file;
        file.ID = p.m_oFileRev.ID;
        VDB::TFileRevRecord rev;
        VDB::CIterator<VDB::TFileRevRecord> it(&m_oFileRevTable, 0, nullptr);
        if (!stream || !GetFileRevData(*stream, file, p.m_oFileRev.Revision, rev, it, path))
            return false;

        // A new file of ours at the name, or beside it when something else holds it.
        const CString base = name;
        const int dot = base.Find(L'.', true);
        const CString stem =
            dot == wxNOT_FOUND ? base : CString(base.Left(static_cast<size_t>(dot)));
        const CString extension =
            dot == wxNOT_FOUND ? CString() : CString(base.Mid(static_cast<size_t>(dot)));
        const int fd = VCM::CreateExclusiveFile(
            [&](unsigned long attempt)
            {
                if (attempt == 0)
                    return base;
                CString candidate;
                candidate.Format(L"%s-%lu%s", stem.wc_str(), attempt, extension.wc_str());
                return candidate;
            },
            name, 0600, 1000);
        if (fd < 0)
        {
            if (connection)
                connection->ReportMessage(MSG_VIEW_NOT_WRITABLE, ReportText(path),
                                          RevNumberText(p.GetRevision()), name);
            return false;
        }
        ::close(fd);
        VCM::ToFileSystemName(name, created);
        if (!WriteFileRevisionToTempFile(p, path, name))
        {
            ::unlink(created.c_str());
            return false;
        }
        return true;
    }
    catch (EBaseException& e)
    {
        if (!created.empty())
            ::unlink(created.c_str());
        if (connection)
            connection->ReportException(e, MSG_VIEW_FAILED, ReportText(path),
                                        RevNumberText(p.GetRevision()));
        return false;
    }
}

} // namespace TARNIX::VRW
