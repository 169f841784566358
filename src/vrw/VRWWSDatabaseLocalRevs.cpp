// Revisions the workspace produces itself: integrated copies of another stream's revisions,
// deltas between a stored revision and new content, stored revisions written back to disk,
// and the core's temporary files.
//
// Writing a revision to a file never touches the file until the new content is complete:
// the revision is regenerated first, written to a new file beside the target (created
// exclusively, never through a link) with its final mode and time, and renamed over the
// target. A failure at any step leaves the old file as it was. A symbolic link in the place
// of the target is replaced, not followed.

#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMReport.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteTemporaries.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_COPY_SOURCE_MISSING = 0x800001F4;
constexpr TMsgID MSG_DELTA_NO_STORED = 0x8000016A;
constexpr TMsgID MSG_DELTA_NO_CONTENT = 0x8000016B;
constexpr TMsgID MSG_DELTA_REVERSE_FAILED = 0x8000016C;
constexpr TMsgID MSG_DELTA_FORWARD_FAILED = 0x8000016D;
constexpr TMsgID MSG_DELTA_EXCEPTION = 0x80000169;
constexpr TMsgID MSG_NOT_READ_ONLY = 0x4000003C;

std::string FsName(const CString& text)
{
    const wxCharBuffer name = text.mb_str(wxConvLibc);
    return name.data() ? std::string(name.data()) : std::string();
}

// A new name beside target for the content that will replace it; "" when none is free.
std::string SiblingName(const std::string& target, unsigned long attempt)
{
    unsigned char random[6];
    VCM::GenerateRandomBytes(random, sizeof random);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tnx-%02x%02x%02x%02x%02x%02x-%lu", random[0], random[1],
                  random[2], random[3], random[4], random[5], attempt);
    return target + suffix;
}

// The core's temporary folder of this process, removed at its exit when nothing is left in it
// (a child that inherited the name leaves it to its parent).
struct TCoreTempFolder
{
    CString m_strPath;
    pid_t m_nOwner = 0;
    ~TCoreTempFolder()
    {
        if (!m_strPath.empty() && m_nOwner == ::getpid())
            ::rmdir(m_strPath.utf8_str().data());
    }
};

} // namespace

CString CWSDatabase::GetCoreTempFolder()
{
    static std::mutex lock;
    static TCoreTempFolder made;
    CString& folder = made.m_strPath;
    std::lock_guard<std::mutex> guard(lock);
    if (!folder.empty() && wxFileName::DirExists(folder))
        return folder;
    unsigned char random[8];
    VCM::GenerateRandomBytes(random, sizeof random);
    CString name;
    name.Format(L"tarnix-client-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                random[3], random[4], random[5], random[6], random[7]);
    VCM::CTempDir dir(CString(wxFileName::GetTempDir()), name);
    if (!dir.EnsureExists(false, 0700))
        return CString();
    folder = dir;
    made.m_nOwner = ::getpid();
    return folder;
}

bool CWSDatabase::CreateLocalFileRevisions(VDB::TFileRecord& file, unsigned int sourceStream,
                                           unsigned int count, const VDB::TStreamRecord& target,
                                           VDB::TFileRevRecord& rev,
                                           VDB::CIterator<VDB::TFileRecord>& files,
                                           VDB::CIterator<VDB::TFileRevRecord>& revisions)
{
    for (unsigned int i = 1; i <= count; ++i)
    {
        rev = VDB::TFileRevRecord();
        rev.ID = file.ID;
        rev.StreamID = sourceStream;
        rev.Revision = i;
        if (!revisions.GetEqual(&rev))
        {
            if (VRM::IConnectionProxyBase* connection = GetConnection())
                connection->ReportMessage(MSG_COPY_SOURCE_MISSING, RevNumberText(file.ID),
                                          RevNumberText(i));
            return false;
        }
        rev.StreamID = target.ID;
        rev.Options = VDB::FILEREV_OPTION_COPY_OF_INTEG;
        rev.Revision = i;
        rev.SetIntegRevision(i);
        revisions.Add(&rev);
    }
    if (files.GetEqual(&file, true))
    {
        file.Streams.Add(target.ID);
        file.HeadRevisions.Add(count);
        files.Update(&file);
    }
    return true;
}

namespace
{

// The delta that makes target from reference, in out; false when the codec fails.
bool CompressDelta(const VCM::CBinaryData& target, const VCM::CBinaryData& reference,
                   VCM::CBinaryData& out)
{
    uint8_t* delta = nullptr;
    uint64_t size = 0;
    if (zd_compress1(target.GetData(), target.GetSize(), reference.GetData(), reference.GetSize(),
                     &delta, &size) != ZD_OK)
        return false;
    out.SetData(delta, static_cast<size_t>(size));
    std::free(delta);
    return true;
}

} // namespace

bool CWSDatabase::GenerateDeltaFor(const CFilePath& path, const VDB::TFileRecord& file,
                                   unsigned int revision, VFH::CReadStream* content,
                                   const VDB::TStreamRecord& stream,
                                   VDB::CIterator<VDB::TFileRevRecord>&, VCM::CBinaryData* reverse,
                                   VCM::CBinaryData* forward, VDB::CTransaction* transaction)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const auto fail = [&](TMsgID id)
    {
        if (connection)
            connection->ReportMessage(id, RevNumberText(file.ID), RevNumberText(revision));
        return false;
    };
    try
    {
        if (const TMsgID missing =
                ReadDeltaSides(path, file, revision, content, stream, transaction))
            return fail(missing);
        if (reverse && !CompressDelta(m_oDeltaNew, m_oDeltaStored, *reverse))
            return fail(MSG_DELTA_REVERSE_FAILED);
        if (forward && !CompressDelta(m_oDeltaStored, m_oDeltaNew, *forward))
        {
            // A delta the caller asked for and did not get is a failure.
            fail(MSG_DELTA_FORWARD_FAILED);
            forward->SetSize(0);
            return false;
        }
        return true;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DELTA_EXCEPTION, RevNumberText(file.ID),
                                        RevNumberText(revision));
        return false;
    }
}

unsigned int CWSDatabase::ReadDeltaSides(const CFilePath& path, const VDB::TFileRecord& file,
                                         unsigned int revision, VFH::CReadStream* content,
                                         const VDB::TStreamRecord& stream,
                                         VDB::CTransaction* transaction)
{
    CGenFileRevParams p;
    p.SetFileRecord(file);
    p.SetStreamID(stream.ID);
    p.SetRevision(revision);
    p.SetPath(path);
    p.m_pTransaction = transaction;
    std::unique_ptr<VFH::CReadStream> stored(GenerateFileRev(p));
    const unsigned long long limit = GetMaxRevisionSize();
    if (!stored || !ReadWholeStream(*stored, m_oDeltaStored, limit, nullptr))
        return MSG_DELTA_NO_STORED;
    if (!content || !ReadWholeStream(*content, m_oDeltaNew, limit, nullptr))
        return MSG_DELTA_NO_CONTENT;
    return 0;
}

bool CWSDatabase::GenerateFileRevFile(const CFilePath& path, const VDB::TFileRecord& file,
                                      const VDB::TFileRevRecord& rev,
                                      const VDB::TStreamRecord& stream,
                                      VDB::CIterator<VDB::TFileRevRecord>& revisions,
                                      VDB::CTransaction* transaction, bool readOnly)
{
    if (!m_pWorkspace)
        return false;
    CFilePath local;
    CFilePath root;
    if (!m_pWorkspace->MakeExternalFilePath(path, local, &root))
        return false;
    // Nothing is written where a link on the way leads out of the workspace.
    if (!local.IsWriteSafeUnder(root))
        return false;
    return GenerateFileRevFile(local.GeneratePath(), path, file, rev, stream, revisions,
                               transaction, readOnly);
}

namespace
{

// Puts a symbolic link to the content's first line at the target, through a new sibling
// renamed over it; false, reported, when there is no target text or the link cannot be made.
bool PlaceLinkRevision(VFH::CReadStream& content, const CString& name, const std::string& target)
{
    VCM::CBinaryData text;
    if (!ReadWholeStream(content, text, 1u << 20, nullptr))
        return false;
    std::string link(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
    const size_t end = link.find_first_of("\r\n");
    if (end != std::string::npos)
        link.resize(end);
    if (link.empty() || link.find('\0') != std::string::npos)
    {
        // No target to point at: the file stays as it is.
        VCM::ReportWarning(L"Failed to create symbolic link '%s' (%d)", name.wc_str(), EINVAL);
        return false;
    }
    for (unsigned long attempt = 0; attempt < 100; ++attempt)
    {
        const std::string temp = SiblingName(target, attempt);
        if (::symlink(link.c_str(), temp.c_str()) != 0)
        {
            if (errno == EEXIST)
                continue;
            VCM::ReportWarning(L"Failed to create symbolic link '%s' (%d)", name.wc_str(), errno);
            return false;
        }
        if (::rename(temp.c_str(), target.c_str()) != 0)
        {
            const int error = errno;
            ::unlink(temp.c_str());
            VCM::ReportWarning(L"Failed to create symbolic link '%s' (%d)", name.wc_str(), error);
            return false;
        }
        return true;
    }
    return false;
}

// Writes the content into the temporary in the type's form, keywords expanded; false, with
// the temporary removed, when it cannot be written.
bool WriteRevisionTemporary(VFH::CReadStream& content, const std::string& temp,
                            const VDB::TMIMERecord& type, unsigned short options,
                            const VDB::TFileRevRecord& rev, const CWSDatabase& db,
                            const CFilePath& path)
{
    const CString tempText(temp.c_str(), wxConvLibc);
    bool written = false;
    try
    {
        VFH::CFileWriteStream out;
        if (out.Open(tempText.wc_str(), options, 0))
        {
            out.SetKeywordValues(rev, db.GetKeywordFileID(path));
            if (!type.IsBinary())
                out.SetEncoding(type.GetStorageEncoding(), type.GetEncodingType());
            else
                out.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            const VFH::TEncoding storage = type.GetStorageEncoding();
            content.SetEncoding(storage, storage);
            CopyStream(content, out);
            if (type.HasFlag('t') && !rev.Timestamp.IsZero())
                out.SetModificationTime(rev.Timestamp);
            out.Close();
            written = true;
        }
    }
    catch (EBaseException&)
    {
        written = false;
    }
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

// The mode: that of the file replaced (made writable), else a new file's; then the type's
// execute bits, and the write bits removed for a read-only file.
mode_t RevisionFileMode(const VDB::TMIMERecord& type, const CString& source, bool readOnly)
{
    unsigned int exec = 0;
    if (type.IsOwnerExec())
        exec |= S_IXUSR;
    if (type.IsGroupExec())
        exec |= S_IXGRP;
    if (type.IsWorldExec())
        exec |= S_IXOTH;
    return static_cast<mode_t>(VCM::ReplacementFileMode(
        source.wc_str(), readOnly ? VCM::ReplaceReadOnly : VCM::ReplaceWritable, exec));
}

} // namespace

bool CWSDatabase::GenerateFileRevFile(const CString& name, const CFilePath& path,
                                      const VDB::TFileRecord& file, const VDB::TFileRevRecord& rev,
                                      const VDB::TStreamRecord&,
                                      VDB::CIterator<VDB::TFileRevRecord>&,
                                      VDB::CTransaction* transaction, bool readOnly,
                                      const CString& replaces)
{
    const std::string target = FsName(name);
    if (target.empty())
        return false;
    const VDB::TMIMERecord* typeRecord = GetMIMERecordFromType(rev.MIMEType);
    const VDB::TMIMERecord type = typeRecord ? *typeRecord : VDB::TMIMERecord();
    unsigned short options = GetFileRevOptions(type);
    // The user's file keeps the byte-order mark it has, which its revision does not hold.
    if (!replaces.empty() && (options & VFH::STREAM_TEXT) && !type.IsSymbolicLink() &&
        FileBeginsWithMark(replaces))
        options = static_cast<unsigned short>(options & ~VFH::STREAM_DISABLE_BOM);

    // The content first: a revision that cannot be rebuilt leaves the file alone.
    CGenFileRevParams p;
    p.SetFileRecord(file);
    p.SetStreamID(rev.StreamID);
    p.SetRevision(rev.Revision);
    p.m_oFileRev = rev;
    p.SetPath(path);
    p.m_pTransaction = transaction;
    std::unique_ptr<VFH::CReadStream> content(GenerateFileRev(p));
    if (!content)
        return false;
    if (type.IsSymbolicLink())
        return PlaceLinkRevision(*content, name, target);

    // A new file beside the target, created exclusively; it is ours alone until renamed.
    std::string temp;
    // Noted as the write streams' temporaries are, from before it exists until it is renamed
    // over the target or removed: a process killed in between leaves it for the next first
    // attach to remove.
    const int fd = VFH::CreateNotedTemporary(
        [&](unsigned long attempt) { return SiblingName(target, attempt); }, temp, 0600, 100);
    if (fd < 0)
        return false;
    ::close(fd);
    struct TNoted
    {
        const std::string& m_strTemp;
        ~TNoted() { VFH::NoteWriteTemporaryEnded(m_strTemp); }
    } noted{temp};
    if (!WriteRevisionTemporary(*content, temp, type, options, rev, *this, path))
        return false;

    // A copy the commit renames over the file takes the file's mode, not its own
    // placeholder's.
    const mode_t mode = RevisionFileMode(type, replaces.empty() ? name : replaces, readOnly);
    bool readOnlyFailed = false;
    if (::chmod(temp.c_str(), mode) != 0)
    {
        if (readOnly)
            readOnlyFailed = true;
        else
            VCM::ReportWarning(L"Failed to chmod '%s'", name.wc_str());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    if (readOnlyFailed)
        if (VRM::IConnectionProxyBase* connection = GetConnection())
            connection->ReportMessage(MSG_NOT_READ_ONLY, name);
    return true;
}

VFH::CFileWriteStream* CWSDatabase::GetTempFile(CString& name, bool text, VFH::TEncoding source,
                                                VFH::TEncoding target)
{
    const CString folder = GetCoreTempFolder();
    if (folder.empty())
        return nullptr;
    const VCM::CTempFilePath file(folder, L"tmp");
    if (file.empty() || !wxFileName::FileExists(file))
        return nullptr;
    name = file;
    auto stream = std::make_unique<VFH::CFileWriteStream>();
    const unsigned short flags =
        static_cast<unsigned short>(VFH::STREAM_RAW | (text ? VFH::STREAM_TEXT : 0));
    if (!stream->Open(name.wc_str(), flags, 0))
        return nullptr;
    stream->SetEncoding(source, target);
    return stream.release();
}

} // namespace TARNIX::VRW
