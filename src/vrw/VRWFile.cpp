/*
 * Answers queries on a file or folder by combining the row copied at construction with rows read
 * from the workspace database during the call. Stream questions start at FindStreamInfo, which
 * gives the stream that really holds the file and its head there; both then form the key of the
 * revision row. Status gathers bits from the lock proxy, the folder listing and the disk. A folder
 * turns a listed name into a file object, which then answers on its own.
 */
#include "vrw/VRWFile.h"

#include "vdb/VDBIterator.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

// Drops the top bit of a listed revision before the test for zero: 0x80000005 counts as 5, while
// 0x80000000 counts as no revision.
constexpr unsigned int kRevisionBits = 0x7FFFFFFF;

// The revision record of a file by exact key; empty when missing.
VCM::TObjectInvokeRef<CFileRevision> MakeRevision(CWorkspacePtr& workspace, CFile* file,
                                                  unsigned int streamID, unsigned int revision)
{
    CWSDatabase* const db = workspace->GetDB();
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
    // ID, stream and revision form the whole key; GetEqual fills in the other fields when the row
    // exists.
    VDB::TFileRevRecord rev;
    rev.ID = file->GetID();
    rev.StreamID = streamID;
    rev.Revision = revision;
    if (!revisions.GetEqual(&rev))
        return VCM::TObjectInvokeRef<CFileRevision>();
    return VCM::TObjectInvokeRef<CFileRevision>(
        new CFileRevision(file, file->GetWorkspace(), file->GetPath(), rev));
}

} // namespace

CFile::CFile(const CWorkspacePtr& workspace, const CFilePath& path, const VDB::TFileRecord& record)
    : m_oWorkspace(workspace.GetObject()), m_oPath(path), m_oRecord(record)
{
}

// Defined here because the header only forward-declares CWorkspace, whose full type is known in
// this file when the held count is given up.
CFile::~CFile() = default;

VCM::TObjectInvokeRef<CFileRevision> CFile::GetRevision(unsigned int revision, bool parentStream)
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CFileRevision>();
    CWSDatabase* const db = workspace->GetDB();
    const VDB::TStreamRecord* stream =
        parentStream ? db->GetParentStreamRecord() : db->GetLocalStreamRecord();
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!stream || m_oRecord.FindStreamInfo(*stream, holder, head) < 0)
        return VCM::TObjectInvokeRef<CFileRevision>();
    // With a head of 7, a request for 0 or 7 looks up 7, and 8 gives an empty reference. A head of
    // 0 leaves nothing to look up.
    const unsigned int wanted = revision != 0 ? revision : head;
    if (wanted == 0 || wanted > head)
        return VCM::TObjectInvokeRef<CFileRevision>();
    // The key takes holder, not the stream asked for: a file seen through another stream has its
    // revision rows under that stream's ID.
    return MakeRevision(workspace, this, holder, wanted);
}

unsigned int CFile::GetServerHeadRev()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return 0;
    const VDB::TStreamRecord* parent = workspace->GetDB()->GetParentStreamRecord();
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!parent || m_oRecord.FindStreamInfo(*parent, holder, head) < 0)
        return 0;
    // A head of 1 in the parent itself also gives 1, so that result alone does not tell the two
    // cases apart.
    return holder == WS_STREAM_PARENT ? head : 1;
}

VCM::TObjectInvokeRef<CFileRevision> CFile::GetLocalLastIntegratedRev()
{
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CFileRevision>();
    CWSDatabase* const db = workspace->GetDB();
    const VDB::TStreamRecord* local = db->GetLocalStreamRecord();
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!local || m_oRecord.FindStreamInfo(*local, holder, head) < 0)
        return VCM::TObjectInvokeRef<CFileRevision>();
    // No local revisions exist to search when the file is only seen through another stream, so the
    // parent side answers.
    if (holder != WS_STREAM_LOCAL)
        return GetRevision(head, true);
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
    // Walks from newest to oldest, so the first hit is the latest integration. The unsigned
    // counter stops at 0 without wrapping: a head of 3 tries 3, 2, 1, and a head of 0 tries
    // nothing. Missing rows are skipped.
    for (unsigned int r = head; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        rev.ID = m_oRecord.ID;
        rev.StreamID = WS_STREAM_LOCAL;
        rev.Revision = r;
        if (revisions.GetEqual(&rev) && rev.GetIntegRevision() != 0)
            return VCM::TObjectInvokeRef<CFileRevision>(
                new CFileRevision(this, m_oWorkspace, m_oPath, rev));
    }
    const VDB::TStreamRecord* parent = db->GetParentStreamRecord();
    // Reuses holder and head, which now describe the parent. Here the parent must hold the file
    // itself; one reached through a further stream gives an empty reference.
    if (!parent || m_oRecord.FindStreamInfo(*parent, holder, head) < 0 ||
        holder != WS_STREAM_PARENT)
        return VCM::TObjectInvokeRef<CFileRevision>();
    return GetRevision(head, true);
}

unsigned int CFile::GetStatus(CString* lockOwner)
{
    // Cleared before any early return, so the caller never reads an old name.
    if (lockOwner)
        lockOwner->clear();
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return 0;
    CWSDatabase* const db = workspace->GetDB();
    unsigned int status = 0;
    VCM::TObjectInvokeRef<CLockProxy> locks = workspace->GetLockProxy(nullptr);
    // Stays 0 without a lock proxy, which keeps the out-of-date test below valid in that case too.
    unsigned int flags = 0;
    const VCM::CIdentity* client = db->GetClientIdentity(nullptr);
    const bool changing =
        locks.IsOk() && locks->IsFileBeingChanged(m_oRecord.ID, client ? *client : VCM::CIdentity(),
                                                  &flags, nullptr, nullptr);
    if (changing)
    {
        status |= FILE_STATUS_BEING_CHANGED;
        if (flags & LOCK_CHECKED_OUT)
            status |= FILE_STATUS_CHECKED_OUT;
        if (flags & LOCK_EXCLUSIVE)
            status |= FILE_STATUS_EXCLUSIVE;
    }
    // Tested outside the block above, so this bit does not depend on the row being changed.
    if (flags & LOCK_OUT_OF_DATE)
        status |= FILE_STATUS_OUT_OF_DATE;

    // An empty path has no last item to look up in a folder listing.
    if (m_oPath.GetItemCount() > 0)
    {
        VDB::CIterator<VDB::TUserFolderRecord> folders(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord folder;
        unsigned int id = 0;
        unsigned int revision = 0;
        unsigned int syncLevel = 0;
        long recorded = 0;
        if (db->GetUserFolder(folders, folder, m_oPath, false, false, false, nullptr, CString()) !=
                0 &&
            folder.Files.FindItem(CString(m_oPath.GetLastItemText()), id, revision, syncLevel,
                                  recorded) &&
            (revision & kRevisionBits) != 0)
        {
            // A disk time that differs either way is a change; a missing file has none.
            long long modTime = 0;
            unsigned int mode = 0;
            bool isLink = false;
            const CString diskPath = workspace->MakeExternalPath(m_oPath);
            // Both times are cut to int before comparing, so the different widths of long long and
            // long do not count as a change.
            if (!diskPath.empty() && GetDiskFileInfo(diskPath, modTime, mode, isLink) &&
                static_cast<int>(modTime) != static_cast<int>(recorded))
                status |= FILE_STATUS_MODIFIED;
        }
    }

    CString names;
    bool lockedByOthers = false;
    // Asked separately from this workspace's own row, so a file can be both checked out here and
    // changed elsewhere.
    if (locks.IsOk() &&
        locks->IsFileBeingChangedByOthers(m_oRecord.ID, false, names, lockedByOthers))
    {
        status |= FILE_STATUS_CHANGED_ELSEWHERE;
        if (lockOwner)
            *lockOwner = names;
    }
    return status;
}

CFolder::CFolder(const CWorkspacePtr& workspace, const CFilePath& path,
                 const VDB::TUserFolderRecord& record)
    : m_oWorkspace(workspace.GetObject()), m_oPath(path), m_oRecord(record)
{
}

CFolder::~CFolder() = default;

VCM::TObjectInvokeRef<CFile> CFolder::GetFile(const CString& name)
{
    unsigned int id = 0;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    // Works on the copied listing, so an unlisted name is answered without attaching the
    // workspace.
    if (!m_oRecord.Files.FindItem(name, id, revision, syncLevel, modTime) ||
        (revision & kRevisionBits) == 0)
        return VCM::TObjectInvokeRef<CFile>();
    CWorkspacePtr workspace(m_oWorkspace);
    if (!workspace.IsOk())
        return VCM::TObjectInvokeRef<CFile>();
    VDB::CIterator<VDB::TFileRecord> files(&workspace->GetDB()->GetFileTable(), 0, nullptr);
    VDB::TFileRecord file;
    file.ID = id;
    // The ID comes from the snapshot but the record is read now; a row gone since then gives an
    // empty reference.
    if (!files.GetEqual(&file))
        return VCM::TObjectInvokeRef<CFile>();
    CFilePath path(m_oPath);
    path.Add(name);
    return VCM::TObjectInvokeRef<CFile>(new CFile(workspace, path, file));
}

} // namespace TARNIX::VRW
