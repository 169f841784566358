// Sync file writing: one file revision produced on disk for a planned action, from the
// workspace database or through the server's download queue, and the interim commits
// (VROSyncState.h).
//
// Temporary of a file: "<file>.tnx~" and a number from 0 upward, created exclusively beside
// the file (never through a link). Where that name would be longer than an item of a path or
// a name of the file system holds, the temporary is "<the name's first characters>.tnx~" and
// the number, in the same folder (VRW::SyncTemporaryStem).
// It receives the content and its final mode, and the transaction journals FileEdit(file,
// temporary): the commit renames it over the file, an abort deletes it.

#include "vroops/VROSyncState.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMHooks.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vroops/VROSyncFileStream.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <wx/log.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr size_t kCopyBlock = 2048;
// Longest link target taken from a revision.
constexpr size_t kMaxLinkTarget = 4096;

std::string Native(const CString& path)
{
    std::string native;
    if (!VCM::ToFileSystemName(path, native))
        native.clear();
    return native;
}

// The time a download's file gets when its type keeps none of its own: the clock's second,
// as CTimestamp::Now gives it, without the local-time round trip.
VCM::CTimestamp NowToTheSecond()
{
    return VCM::CTimestamp(static_cast<long>(std::time(nullptr)), 0);
}

// Execute bits of the type are added to a file's mode, never removed.
mode_t WithTypeExecBits(mode_t mode, const VCM::TObjectInvokeRef<VRW::CMIMEType>& type)
{
    if (type.IsOk())
    {
        if (type->IsOwnerExec())
            mode |= S_IXUSR;
        if (type->IsGroupExec())
            mode |= S_IXGRP;
        if (type->IsWorldExec())
            mode |= S_IXOTH;
    }
    return mode;
}

} // namespace

bool CSyncState::DiskHoldsRevision(const CString& diskPath, unsigned int fileID,
                                   unsigned int revision)
{
    if (revision == 0)
        return false;
    VCM::TObjectInvokeRef<VRW::CFileRevision> rev =
        m_wsSyncProxy->GetFileRevision(fileID, revision);
    if (!rev.IsOk())
        return false;
    return DiskHoldsRevision(diskPath, *rev.GetObject(), revision);
}

bool CSyncState::DiskHoldsRevision(const CString& diskPath, VRW::CFileRevision& rev,
                                   unsigned int revision)
{
    if (revision == 0)
        return false;
    const unsigned int fileID = rev.GetFileID();
    VCM::TObjectInvokeRef<VRW::CMIMEType> type = m_wsSyncProxy->GetMIMEType(rev);
    // A link the sync could not make (its target leads out of the root) stands as a plain
    // file holding the target, and is judged by its content like any file.
    if (type.IsOk() && type->IsSymbolicLink() && VCM::IsSymbolicLink(diskPath))
        return !VRW::CWorkspace::IsSymLinkChanged(diskPath, rev.GetRecord());

    // The revision's digest: the stored one, else made from its content.
    unsigned char expected[20];
    static const unsigned char kNone[20] = {};
    if (std::memcmp(rev.GetFileHash(), kNone, 20) != 0)
        std::memcpy(expected, rev.GetFileHash(), 20);
    else
    {
        std::unique_ptr<VFH::CReadStream> content(
            m_wsSyncProxy->GenerateRev(CFilePath(), fileID, revision));
        if (!content)
            return false;
        if (type.IsOk() && !type->IsBinary())
            content->SetEncoding(type->GetStorageEncoding(), type->GetStorageEncoding());
        VCM::CSHA1Digest sha;
        sha.Init();
        char buffer[kCopyBlock];
        for (size_t n; (n = content->Read(buffer, sizeof buffer, false)) > 0;)
            sha.Update(reinterpret_cast<unsigned char*>(buffer), static_cast<unsigned long>(n));
        std::memcpy(expected, sha.GetDigest().GetData(), 20);
    }

    const unsigned short options =
        type.IsOk() ? m_workspace->GetDB()->GetFileRevOptions(*type.GetObject()) : 0;
    unsigned int encoding = VFH::ENC_BINARY;
    unsigned int storage = VFH::ENC_BINARY;
    if (type.IsOk() && !type->IsBinary())
    {
        encoding = type->GetEncodingType();
        storage = type->GetStorageEncoding();
    }
    TDiskDigest& memo = m_diskDigest;
    if (memo.bOn && memo.bValid && memo.strPath == diskPath && memo.wOptions == options &&
        memo.nEncoding == encoding && memo.nStorage == storage)
        return std::memcmp(memo.abyDigest, expected, 20) == 0;
    // The integration's checks may have read the file a moment ago.
    VRW::CRecentDigests& recent = m_workspace->GetRecentDigests();
    const VRW::CRecentDigests::TReading reading{options, encoding, storage};
    unsigned char digest[20];
    try
    {
        if (!recent.Digest(diskPath, reading, digest))
            return false;
    }
    catch (EBaseException&)
    {
        return false;
    }
    if (memo.bOn)
    {
        memo.bValid = true;
        memo.strPath = diskPath;
        memo.wOptions = options;
        memo.nEncoding = encoding;
        memo.nStorage = storage;
        std::memcpy(memo.abyDigest, digest, 20);
    }
    return std::memcmp(digest, expected, 20) == 0;
}

bool CSyncState::DiskHoldsRecordedRevision(const TAction& action, const CString& diskPath,
                                           unsigned int& revision, VRW::CFileRevision* held)
{
    revision = 0;
    VDB::TUserFolderRecord* folder = CachedFolder(action.nParentID, false);
    if (!folder)
        return false;
    CString name;
    long modTime = 0;
    if (!FindEntry(*folder, action.nID, revision, modTime, &name))
        return false;
    revision &= kRevisionMask;
    if (name != CString(action.path.GetLastItemText()))
        return false;
    if (held && revision == action.nRevision)
        return DiskHoldsRevision(diskPath, *held, revision);
    return DiskHoldsRevision(diskPath, action.nID, revision);
}

namespace
{

// Keeps the disk digest of one fetch's checks, and drops it when the fetch is done with them.
class CDiskDigestScope
{
public:
    CDiskDigestScope(bool& on, bool& valid) : m_bOn(on), m_bValid(valid)
    {
        m_bOn = true;
        m_bValid = false;
    }
    ~CDiskDigestScope() { End(); }
    void End() { m_bOn = m_bValid = false; }
    CDiskDigestScope(const CDiskDigestScope&) = delete;
    CDiskDigestScope& operator=(const CDiskDigestScope&) = delete;

private:
    bool& m_bOn;
    bool& m_bValid;
};

} // namespace

// What the steps of a fetch hand on to each other, in the order they fill it.
struct CSyncState::TFetch
{
    unsigned int m_nAnswer = 0;                       // what the fetch answers once a step ends it
    VCM::TObjectInvokeRef<VRW::CFileRevision> m_oRev; // the revision fetched
    VCM::TObjectInvokeRef<VRW::CMIMEType> m_oType;    // its type (an empty record without one)
    CFilePath m_oLocal;                               // the file's path on disk
    CFilePath m_oRoot;                                // the workspace root that holds it
    CString m_strReal;                                // m_oLocal's text
    struct stat m_tOld = {};                          // what is at the name, when m_bExists
    bool m_bExists = false;                           // something is at the name
    bool m_bLinkAway = false; // a link there dangles or leads out of the root
    CString m_strStem;        // the stem of the file's temporaries
    mode_t m_nMode = 0;       // the mode the file will have
};

unsigned int CSyncState::GetFileRevision(const TAction& action, long& time, bool overwrite)
{
    time = 0;
    m_bLastPathRefused = false;
    m_bLastKept = false;
    CheckInterimCommit();
    // The folders this fetch finds are known to its own checks only.
    VCM::CCheckedFolders::CStep checks(m_checkedFolders);
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    try
    {
        TFetch fetch;
        if (!FindFetchTarget(action, fetch))
            return fetch.m_nAnswer;
        {
            CDiskDigestScope digestScope(m_diskDigest.bOn, m_diskDigest.bValid);
            if (fetch.m_bExists && !JudgeFileOnDisk(action, overwrite, fetch, time))
                return fetch.m_nAnswer;
        }
        if (!PrepareFetchFolder(action, fetch))
            return fetch.m_nAnswer;
        WriteFetchedFile(action, fetch, time);
        return fetch.m_nAnswer;
    }
    catch (VRM::EProgressCancel&)
    {
        throw;
    }
    catch (VRM::EServerDisconnected& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DISCONNECTED, VRW::ReportText(action.path),
                                        Decimal(action.nRevision));
        return 0;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FETCH_FAILED, VRW::ReportText(action.path),
                                        Decimal(action.nRevision));
        return 0;
    }
}

bool CSyncState::FindFetchTarget(const TAction& action, TFetch& fetch)
{
    fetch.m_oRev = m_wsSyncProxy->GetFileRevision(action.nID, action.nRevision);
    if (!fetch.m_oRev.IsOk())
    {
        fetch.m_nAnswer = 0xFFFFFFFFu;
        return false;
    }
    fetch.m_oType = m_wsSyncProxy->GetMIMEType(*fetch.m_oRev.GetObject());
    if (!fetch.m_oType.IsOk())
        fetch.m_oType =
            VCM::TObjectInvokeRef<VRW::CMIMEType>(new VRW::CMIMEType(VDB::TMIMERecord()));

    // The one checked join; a name from the server that is refused goes nowhere. The
    // file's own name is replaced by a rename, never written through, so a link there is
    // judged below; a link in a folder on the way refuses the path.
    if (!m_workspace->MakeExternalFilePath(action.path, fetch.m_oLocal, &fetch.m_oRoot) ||
        !fetch.m_oLocal.IsWriteSafeUnder(fetch.m_oRoot, false, &m_checkedFolders))
    {
        Report(MSG_NO_ROOT, Decimal(action.nRevision), VRW::ReportText(action.path));
        m_bLastPathRefused = true;
        return false;
    }
    // A file lies below its root, never at it.
    TARNIX_INVARIANT(fetch.m_oLocal.GetItemCount() > fetch.m_oRoot.GetItemCount());
    fetch.m_strReal = fetch.m_oLocal.GeneratePath();
    const std::string realNative = Native(fetch.m_strReal);
    // The check above has just looked at the file's own name.
    unsigned int seen = 0;
    if (!realNative.empty() && m_checkedFolders.LastItem(realNative, fetch.m_bExists, seen))
        fetch.m_tOld.st_mode = static_cast<mode_t>(seen);
    else
        fetch.m_bExists = !realNative.empty() && ::lstat(realNative.c_str(), &fetch.m_tOld) == 0;
    // A link at the path that dangles or leads out of the root is replaced only as the
    // workspace's own revision (or one this sync deleted there): a link the user made is
    // not kept and checked out through.
    fetch.m_bLinkAway = fetch.m_bExists && S_ISLNK(fetch.m_tOld.st_mode) &&
                        !fetch.m_oLocal.IsWriteSafeUnder(fetch.m_oRoot, true, &m_checkedFolders);
    return true;
}

bool CSyncState::JudgeFileOnDisk(const TAction& action, bool overwrite, TFetch& fetch, long& time)
{
    const CString& real = fetch.m_strReal;
    const auto pathText = [&action] { return VRW::ReportText(action.path); };
    fetch.m_nAnswer = 0;
    if (S_ISDIR(fetch.m_tOld.st_mode))
    {
        Report(MSG_CANNOT_OPEN, Decimal(action.nRevision), pathText());
        return false;
    }
    // The revision found above: nothing was written since.
    if (DiskHoldsRevision(real, *fetch.m_oRev.GetObject(), action.nRevision))
    {
        time = static_cast<long>(VCM::GetFileModificationTime(real));
        fetch.m_nAnswer = action.nRevision;
        return false;
    }
    // A file the user is changing is never replaced, unless the disk holds the
    // revision this workspace last recorded there and the head moved past it (an
    // integration merged into the user's checked-in text): that revision is stored,
    // so writing its successor loses nothing, and keeping the disk would leave the
    // merge behind for the user's next check-in to undo.
    unsigned int recorded = 0;
    const bool onRecord =
        DiskHoldsRecordedRevision(action, real, recorded, fetch.m_oRev.GetObject());
    if (HasPendingChange(action.nID) && !(onRecord && recorded < action.nRevision))
    {
        Report(MSG_PENDING_KEPT, pathText());
        time = static_cast<long>(VCM::GetFileModificationTime(real));
        m_bLastKept = true;
        fetch.m_nAnswer = action.nRevision;
        return false;
    }
    // Replaced only when the disk holds what this workspace last wrote there.
    bool replaceable = false;
    bool deletedHere = false;
    for (int i = 0; i < m_deletedPaths.GetCount() && !replaceable; ++i)
        if (m_deletedPaths[i] == real)
        {
            deletedHere = true;
            replaceable = DiskHoldsRevision(real, m_deletedFiles[i], m_deletedRevisions[i]);
        }
    if (!replaceable)
        replaceable = onRecord;
    if (!replaceable && fetch.m_bLinkAway)
    {
        Report(MSG_NO_ROOT, Decimal(action.nRevision), pathText());
        m_bLastPathRefused = true;
        return false;
    }
    // A forced sync is the user's word that the server's revision goes over a file
    // changed without a check-out; files being changed were kept above.
    if (!replaceable && overwrite && m_bForce)
        replaceable = true;
    if (replaceable)
        return true;
    if (overwrite || deletedHere)
    {
        Report(MSG_KEPT_CHANGED, pathText());
        time = static_cast<long>(VCM::GetFileModificationTime(real));
    }
    else
    {
        if (m_nMsgLimit == 0 || m_nModifiedMsgCount < m_nMsgLimit)
            Report(MSG_KEPT_MODIFIED, pathText());
        ++m_nModifiedMsgCount;
    }
    m_checkoutPaths.Add(action.path);
    m_bLastKept = true;
    fetch.m_nAnswer = action.nRevision;
    return false;
}

bool CSyncState::PrepareFetchFolder(const TAction& action, TFetch& fetch)
{
    const CFilePath& local = fetch.m_oLocal;
    fetch.m_nAnswer = 0;
    // Folders on the way that are not there yet (the parent of a selected file), made
    // only for a path whose every name, and whose temporaries, the file system holds.
    CFilePath parent(local);
    parent.RemoveLastItem();
    fetch.m_strStem = VRW::SyncTemporaryStem(fetch.m_strReal, local.GetLastItemText());
    if ((!parent.IsWriteSafeUnder(fetch.m_oRoot, true, &m_checkedFolders) &&
         parent.GetItemCount() > fetch.m_oRoot.GetItemCount()) ||
        VRW::UnholdableItem(local) >= 0 || Native(fetch.m_strStem).size() + 3 >= PATH_MAX)
    {
        m_bLastPathRefused = true;
        Report(MSG_NO_ROOT, Decimal(action.nRevision), VRW::ReportText(action.path));
        return false;
    }
    m_checkedFolders.EnsureFolder(parent, 0777);
    // Noted before it is made, so that a death before the commit leaves nothing of it.
    if (VRW::CSyncTemporaryLog* notes = m_workspace->GetSyncTemporaryLog())
        notes->NoteStem(Native(fetch.m_strStem));

    // The mode the file will have: that of the file replaced, else a new file's; write
    // taken away in read-only mode unless the type is writeable or the file replaced was
    // writeable (a checked-out file stays so).
    const struct stat& old = fetch.m_tOld;
    const bool regular = fetch.m_bExists && S_ISREG(old.st_mode);
    mode_t mode = regular ? (old.st_mode & 0777) : (0666 & ~static_cast<mode_t>(m_nCreationMask));
    const bool wasWriteable = regular && (old.st_mode & S_IWUSR);
    if (m_workspace->IsReadOnly() && !fetch.m_oType->IsWriteable() && !wasWriteable)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    fetch.m_nMode = mode;
    TARNIX_INVARIANT((fetch.m_nMode & ~static_cast<mode_t>(0777)) == 0);
    return true;
}

void CSyncState::WriteFetchedFile(const TAction& action, TFetch& fetch, long& time)
{
    VCM::TObjectInvokeRef<VRW::CFileRevision>& rev = fetch.m_oRev;
    VCM::TObjectInvokeRef<VRW::CMIMEType>& type = fetch.m_oType;
    const CString& real = fetch.m_strReal;
    const mode_t mode = fetch.m_nMode;
    fetch.m_nAnswer = 0;
    unsigned int serverRevision = 0;
    const bool download = m_bDownloadRevisions &&
                          m_wsSyncProxy->IsRevisionOnlyOnServer(*rev.GetObject(), serverRevision);
    ISyncDownloadQueue* queue = download ? CheckSyncProxy() : nullptr;
    if (download && !queue)
        return;
    // A download's temporary is created by the queue's writer, beside the transfer; only a
    // second download of one file gets its own here. (What arrives compressed is expanded as
    // it is received: a workspace file's options never ask for compressed storage.)
    // Every name of the stem lies in the file's folder, checked with the file above; the
    // name itself is only ever made where nothing is.
    if (download &&
        m_plannedTemps
            .try_emplace(fetch.m_strStem, TPlannedTemp{real, static_cast<unsigned int>(mode)})
            .second)
    {
        VCM::CTimestamp stamp;
        if (type->RestoreModificationTime())
            stamp = rev->GetRecord().Timestamp;
        else
            stamp = NowToTheSecond();
        // The rename is journaled when the download completes (PostProcessFileRevision).
        queue->AddFileSyncCreating(action.nParentID, std::move(rev), action.path, serverRevision,
                                   std::move(fetch.m_strStem), stamp, WithTypeExecBits(mode, type));
        (fetch.m_bExists ? m_nFilesUpdated : m_nFilesAdded)++;
        fetch.m_nAnswer = action.nRevision | kPending;
        return;
    }

    CString temp;
    if (!MakeFetchTemporary(action, fetch, temp))
        return;
    if (download)
    {
        VCM::CTimestamp stamp;
        if (type->RestoreModificationTime())
            stamp = rev->GetRecord().Timestamp;
        else
            stamp = NowToTheSecond();
        // The rename is journaled when the download completes (PostProcessFileRevision).
        queue->AddFileSync(action.nParentID, rev, action.path, serverRevision, temp, stamp);
        (fetch.m_bExists ? m_nFilesUpdated : m_nFilesAdded)++;
        fetch.m_nAnswer = action.nRevision | kPending;
        return;
    }

    WriteFetchedTemporary(action, fetch, temp, time);
}

bool CSyncState::MakeFetchTemporary(const TAction& action, const TFetch& fetch, CString& temp)
{
    const int fd = VCM::CreateExclusiveFile(
        [&](unsigned long attempt)
        {
            CString candidate;
            candidate.Format(L"%s%lu", fetch.m_strStem.wc_str(), attempt);
            return candidate;
        },
        temp, 0600, 1000);
    if (fd < 0)
    {
        Report(MSG_CANNOT_OPEN, Decimal(action.nRevision), VRW::ReportText(action.path));
        return false;
    }
    ::close(fd);
    CFilePath tempPath;
    if (!tempPath.Parse(temp) || !tempPath.IsWriteSafeUnder(fetch.m_oRoot, true, &m_checkedFolders))
    {
        ::unlink(Native(temp).c_str());
        Report(MSG_NO_ROOT, Decimal(action.nRevision), VRW::ReportText(action.path));
        return false;
    }
    m_tempModes[temp] = fetch.m_nMode;
    m_tempTargets[temp] = fetch.m_strReal;
    return true;
}

void CSyncState::WriteFetchedTemporary(const TAction& action, TFetch& fetch, const CString& temp,
                                       long& time)
{
    const auto pathText = [&action] { return VRW::ReportText(action.path); };
    VCM::TObjectInvokeRef<VRW::CFileRevision>& rev = fetch.m_oRev;
    VCM::TObjectInvokeRef<VRW::CMIMEType>& type = fetch.m_oType;
    bool retry = false;
    bool written = WriteFileRevision(temp, rev, static_cast<int>(type->GetEncodingType()),
                                     rev->GetFileOptions(), action, retry);
    if (!written && retry)
    {
        // The stored bytes as they are: no mark in front of text the type cannot hold.
        written = WriteFileRevision(
            temp, rev, static_cast<int>(VFH::ENC_UTF8),
            static_cast<unsigned short>(rev->GetFileOptions() | VFH::STREAM_DISABLE_BOM), action,
            retry);
        if (!written && retry)
            Report(MSG_ENCODING, pathText(), Decimal(action.nRevision));
    }
    if (!written)
    {
        ::unlink(Native(temp).c_str());
        m_tempTargets.erase(temp);
        m_tempModes.erase(temp);
        return;
    }
    time = static_cast<long>(VCM::GetFileModificationTime(temp));
    // The temporary was replaced or removed since it was written: the file stays as it was.
    if (!PostProcessFileRevision(action.nParentID, rev, temp, type, VCM::CTimestamp(time, 0)))
    {
        Report(MSG_CANNOT_OPEN, Decimal(action.nRevision), pathText());
        time = 0;
        return;
    }
    (fetch.m_bExists ? m_nFilesUpdated : m_nFilesAdded)++;
    fetch.m_nAnswer = action.nRevision;
}

bool CSyncState::WriteFileRevision(const CString& target,
                                   VCM::TObjectInvokeRef<VRW::CFileRevision> revision, int encoding,
                                   unsigned short options, const TAction& action, bool& retry)
{
    retry = false;
    const CString pathText = VRW::ReportText(action.path);
    VCM::TObjectInvokeRef<VRW::CMIMEType> type = m_wsSyncProxy->GetMIMEType(*revision.GetObject());
    try
    {
        // The temporary is ours, made exclusively a moment ago: its content is written in place
        // (no second temporary beside it); compressed content goes through the file stream.
        CSyncFileStream direct;
        VFH::CFileWriteStream general;
        VFH::CWriteStream* stream = &direct;
        if (!(options & VFH::STREAM_ZLIB))
        {
            const int fd = CSyncFileStream::OpenTemporary(Native(target), false);
            if (fd < 0 || !direct.Open(fd, options))
            {
                if (fd >= 0)
                    ::close(fd);
                Report(MSG_CANNOT_OPEN, Decimal(action.nRevision), pathText);
                return false;
            }
        }
        else
        {
            stream = &general;
            if (!general.Open(target.wc_str(), options, 0))
            {
                Report(MSG_CANNOT_OPEN, Decimal(action.nRevision), pathText);
                return false;
            }
        }
        VFH::CWriteStream& out = *stream;
        const bool binary = !type.IsOk() || type->IsBinary();
        if (binary)
            out.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        else
            out.SetEncoding(type->GetStorageEncoding(), static_cast<VFH::TEncoding>(encoding));
        m_wsSyncProxy->InitKeywordValues(&out, action.path, revision->GetRecord());
        std::unique_ptr<VFH::CReadStream> content(
            m_wsSyncProxy->GenerateRev(action.path, action.nID, action.nRevision));
        if (!content)
        {
            Report(MSG_CANNOT_GENERATE, Decimal(action.nRevision), pathText);
            return false;
        }
        if (!binary)
            content->SetEncoding(type->GetStorageEncoding(), type->GetStorageEncoding());
        char buffer[kCopyBlock];
        for (size_t n; (n = content->Read(buffer, sizeof buffer, false)) > 0;)
            out.Write(buffer, n);
        if (type.IsOk() && type->RestoreModificationTime() &&
            !revision->GetRecord().Timestamp.IsZero())
            out.SetModificationTime(revision->GetRecord().Timestamp);
        out.Close();
        return true;
    }
    catch (VFH::EConversionException&)
    {
        retry = true;
        return false;
    }
    catch (VFH::EEncodingException&)
    {
        retry = true;
        return false;
    }
}

void CSyncState::DropTemporaries()
{
    for (auto& [temp, real] : m_tempTargets)
    {
        const std::string native = Native(temp);
        if (!native.empty())
            ::unlink(native.c_str());
    }
    m_tempTargets.clear();
    m_tempModes.clear();
    m_plannedTemps.clear();
}

bool CSyncState::AdoptTemporary(const CString& stem, TPlannedTemp& plan)
{
    auto found = m_plannedTemps.find(stem);
    if (found == m_plannedTemps.end())
        return false;
    // The plan is done with: it goes with the temporary straight to its placing.
    plan = std::move(found->second);
    m_plannedTemps.erase(found);
    return true;
}

bool CSyncState::PostProcessAdopted(const TPlannedTemp& plan, unsigned int folderID,
                                    const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                                    const CString& target, const std::string* nativeTarget,
                                    const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                                    const VCM::CTimestamp& time, unsigned int givenMode)
{
    return PlaceTemporary(plan.strTarget, plan.nMode, target,
                          nativeTarget ? *nativeTarget : Native(target), folderID, revision, type,
                          time, givenMode);
}

bool CSyncState::PostProcessFileRevision(unsigned int folderID,
                                         const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                                         const CString& target,
                                         const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                                         const VCM::CTimestamp& time, unsigned int givenMode)
{
    auto found = m_tempTargets.find(target);
    if (found == m_tempTargets.end())
        return true; // nothing this sync asked for
    const CString real = std::move(found->second);
    m_tempTargets.erase(found);
    const std::string tempNative = Native(target);
    mode_t mode = 0;
    auto modeFound = m_tempModes.find(target);
    if (modeFound != m_tempModes.end())
    {
        mode = modeFound->second;
        m_tempModes.erase(modeFound);
    }
    else
        mode = 0666 & ~static_cast<mode_t>(m_nCreationMask);
    return PlaceTemporary(real, static_cast<unsigned int>(mode), target, tempNative, folderID,
                          revision, type, time, givenMode);
}

bool CSyncState::PlaceTemporary(const CString& real, unsigned int finalMode, const CString& target,
                                const std::string& tempNative, unsigned int folderID,
                                const VCM::TObjectInvokeRef<VRW::CFileRevision>& revision,
                                const VCM::TObjectInvokeRef<VRW::CMIMEType>& type,
                                const VCM::CTimestamp& time, unsigned int givenMode)
{
    mode_t mode = static_cast<mode_t>(finalMode);
    // The temporary is this sync's own regular file: lstat makes sure nothing else is changed.
    // A download's temporary mostly has its mode already, given by the queue's writer through
    // the descriptor it created the file with: that file needs neither a look nor a change,
    // unless it is to be read back as a link's target here.
    mode = WithTypeExecBits(mode, type);
    const bool isLink = type.IsOk() && type->IsSymbolicLink();
    // From its final mode on, only its name tells a temporary a death left (VRWSyncTemporaries.h).
    if (VRW::CSyncTemporaryLog* notes = m_workspace->GetSyncTemporaryLog())
        notes->NoteName(tempNative);
    struct stat st;
    bool looked = false;
    if (givenMode == 0 || (givenMode & 07777) != mode || isLink)
    {
        // Gone, or something else in its place (left as it is): the file is not replaced.
        if (::lstat(tempNative.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        looked = true;
        if ((st.st_mode & 07777) != mode && ::chmod(tempNative.c_str(), mode) != 0)
            VCM::ReportError(L"Unable to change file '%s' permissions (%s)", real.wc_str(),
                             wxString(std::strerror(errno)).wc_str());
    }

    const bool linked = isLink && PlaceLinkTemporary(real, target, tempNative);
    if (!linked)
    {
        VDB::CTransaction* txn = m_wsSyncProxy->GetTransaction();
        if (!txn)
        {
            // Nothing can journal the rename: the file stays as it was.
            ::unlink(tempNative.c_str());
            return false;
        }
        txn->FileEdit(real, target);
    }
    // Counted for the progress once whole and at its name (journaled).
    ++m_nFilesPlaced;
    if (looked || ::lstat(tempNative.c_str(), &st) == 0)
        m_nBytesPlaced += static_cast<unsigned long long>(st.st_size);

    if (VDB::TUserFolderRecord* record = CachedFolder(folderID, false))
        if (__POSITION* position = record->Files.FindItemPosition(revision->GetFileID()))
        {
            record->Files.SetItemRevision(position, revision->GetRecord().Revision & kRevisionMask);
            record->Files.SetItemModTime(position, time.GetUTC());
            MarkDirty(folderID);
        }
    return true;
}

bool CSyncState::PlaceLinkTemporary(const CString& real, const CString& target,
                                    const std::string& tempNative)
{
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    bool linked = false;
    CFilePath local;
    CFilePath root;
    const bool placed = local.Parse(real) && m_workspace->ManagesPath(local, &root, nullptr);
    std::string link;
    {
        FILE* file = std::fopen(tempNative.c_str(), "rb");
        if (file)
        {
            char buffer[kMaxLinkTarget + 1];
            const size_t n = std::fread(buffer, 1, kMaxLinkTarget, file);
            std::fclose(file);
            link.assign(buffer, n);
            const size_t end = link.find_first_of("\r\n");
            if (end != std::string::npos)
                link.resize(end);
        }
    }
    if (!link.empty())
    {
        const CString linkText(link.c_str(), wxConvUTF8);
        if (!placed || link.find('\0') != std::string::npos ||
            !local.IsLinkTargetInside(root, link))
        {
            // Kept as data: the target text stays in a plain file.
            if (connection)
                connection->DisplayWarningMsg(L"Failed to create symbolic link '%s' --> '%s' (%s)",
                                              real, linkText,
                                              CString(L"the target lies outside the workspace"));
        }
        else
        {
            // The link replaces the file at once; the file it replaces holds a revision the
            // database has, so nothing is lost if the sync stops before its commit.
            const std::string realNative = Native(real);
            const std::string linkTemp = Native(VCM::CreateExclusiveLink(target + L"l", link));
            if (!linkTemp.empty() && local.IsWriteSafeUnder(root, false) &&
                ::rename(linkTemp.c_str(), realNative.c_str()) == 0)
            {
                m_checkedFolders.Forget(realNative);
                ::unlink(tempNative.c_str());
                linked = true;
            }
            else
            {
                const int error = errno;
                if (!linkTemp.empty())
                    ::unlink(linkTemp.c_str());
                if (connection)
                    connection->DisplayWarningMsg(
                        L"Failed to create symbolic link '%s' --> '%s' (%s)", real, linkText,
                        CString(std::strerror(error), wxConvLibc));
            }
        }
    }
    return linked;
}

ISyncDownloadQueue* CSyncState::CheckSyncProxy()
{
    if (m_serverSyncProxy)
        return m_serverSyncProxy;
    VCM::CheckHook(s_pfnQueueFactory != nullptr, VCM::EHookLibrary::Core, "sync download queue");
    if (!s_pfnQueueFactory)
        return nullptr;
    m_serverSyncProxy = s_pfnQueueFactory(*this);
    return m_serverSyncProxy;
}

void CSyncState::CheckInterimCommit()
{
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - m_commitTimer).count() <
        m_nInterimCommitMs)
        return;
    if (m_serverSyncProxy)
        m_serverSyncProxy->WaitForAllActionsToComplete();
    // Only downloads that completed were journaled; the others are dropped with their
    // temporaries, and their entries stay pending for the next sync.
    DropTemporaries();
    SaveUserFolderRecs();
    m_wsSyncProxy->Commit(nullptr, true);
    // The commit renamed and deleted what was journaled, folders too.
    m_checkedFolders.Clear();
    ++m_nInterimCommits;
    m_commitTimer = std::chrono::steady_clock::now();
}

void CSyncState::SaveUserFolderRecs()
{
    for (auto& [id, dirty] : m_userFolderDirty)
        if (dirty)
        {
            auto found = m_userFolders.find(id);
            if (found != m_userFolders.end())
                m_wsSyncProxy->UpdateUserFolder(id, found->second);
            dirty = false;
        }
}

} // namespace TARNIX::VRO
