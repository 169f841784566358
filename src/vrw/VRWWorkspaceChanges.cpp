// Change detection of workspace files: the disk file against the workspace's record of it
// (by time or by content digest), a link's target against a revision's digest, and the
// recorded or disk content against the server revision last integrated.
//
// Times: a disk time different from the recorded one, earlier or later, is a change. A disk
// time less than two seconds old is taken as a change too: the recorded time has a
// resolution of one second, so an edit made within the second a file was recorded in would
// otherwise pass as unchanged, and whatever relies on the answer would overwrite it. A whole
// folder is judged the same way from one walk of its listing, its entries' times read
// relative to the folder opened once (VRWFolderTimes.h).
//
// Content: the disk file read as its revision's file type reads it (text conversion into
// the storage encoding, keywords collapsed), through SHA-1, never through a symbolic link
// unless the type is a link; a link's content is its whole target.
//
// Logical changes: a pending file item with a new path, a reinstatement mark or partial
// integrations changes the file whatever its content; the comparison with the server
// revision counts them only when asked to.

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWFolderTimes.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"

#include <cstring>
#include <ctime>
#include <vector>

#include <sys/stat.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_NO_HEAD = 0x8000015C;
constexpr TMsgID MSG_CHECK_FAILED = 0x80000159;
constexpr TMsgID MSG_LOGICAL_FAILED = 0x80000233;
constexpr TMsgID MSG_LOCAL_NO_FILE = 0x8000028B;
constexpr TMsgID MSG_LOCAL_FAILED = 0x8000028C;
constexpr TMsgID MSG_SERVER_NO_FILE = 0x80000197;
constexpr TMsgID MSG_SERVER_NOT_IN_STREAM = 0x80000196;
constexpr TMsgID MSG_SERVER_NO_LOCAL_REV = 0x80000195;
constexpr TMsgID MSG_SERVER_FAILED = 0x80000198;

// The file's entry in its folder's listing.
struct TListed
{
    unsigned int m_nFileID = 0;   // the file
    unsigned int m_nRevision = 0; // the revision the disk holds
    long m_nModTime = 0;          // the recorded modification time
};

// Steps shared by every check: the database, the folder, the listing. Returns 0 when the
// file was found, else the result to give.
// Read inside the caller's transaction: a listing it has just written (a check-in's new
// revision) is what the answer must be based on.
TFileResult Locate(CWorkspace& workspace, const CFilePath& path, TListed& listed,
                   VDB::CTransaction* transaction)
{
    CWSDatabase* db = workspace.GetDB();
    if (!db || !db->GetDB())
        return tnxFileFailure;
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, transaction);
    VDB::TUserFolderRecord folder;
    if (db->GetUserFolder(it, folder, path, false, false, false, nullptr, CString()) == 0)
        return tnxFileFailure;
    if (path.GetItemCount() == 0)
        return tnxFileNotControlled;
    unsigned int syncLevel = 0;
    if (!folder.Files.FindItem(CString(path.GetLastItemText()), listed.m_nFileID,
                               listed.m_nRevision, syncLevel, listed.m_nModTime))
        return tnxFileNotControlled;
    return tnxFileSuccess;
}

// The digest of the disk file as the revision's type reads it; false when it cannot be read
// (missing, or a link where the type is none).
bool DiskDigest(CWSDatabase& db, const CString& diskPath, const VDB::TFileRevRecord& rev,
                VCM::TSHA1Digest& digest, CRecentDigests& recent)
{
    const VDB::TMIMERecord* typeRecord = db.GetMIMERecordFromType(rev.MIMEType);
    const VDB::TMIMERecord type = typeRecord ? *typeRecord : VDB::TMIMERecord();
    CRecentDigests::TReading reading;
    reading.m_wOptions = db.GetFileRevOptions(type);
    reading.m_nEncoding = type.IsBinary() ? VFH::ENC_BINARY : type.GetEncodingType();
    reading.m_nStorage = type.IsBinary() ? VFH::ENC_BINARY : type.GetStorageEncoding();
    unsigned char read[VCM::TSHA1Digest::SIZE];
    if (!recent.Digest(diskPath, reading, read))
        return false;
    digest = read;
    return true;
}

bool IsLinkType(CWSDatabase& db, const VDB::TFileRevRecord& rev)
{
    const VDB::TMIMERecord* type = db.GetMIMERecordFromType(rev.MIMEType);
    return type && type->IsSymbolicLink();
}

// The file record of a listed file; when there is none, missing is reported and false given.
bool ReadListedFile(CWorkspace& workspace, const CFilePath& path, unsigned int fileID,
                    VDB::CTransaction* transaction, TMsgID missing, VDB::TFileRecord& file)
{
    VDB::CIterator<VDB::TFileRecord> files(&workspace.GetDB()->GetFileTable(), 0, transaction);
    file.ID = fileID;
    if (files.GetEqual(&file))
        return true;
    if (VRM::IConnectionProxyBase* const connection = workspace.GetConnection())
        connection->ReportMessage(missing, ReportText(path));
    return false;
}

// The revision of the file the server holds: its entry of the parent stream at its latest
// integrated revision. tnxFileBeingAdded when the parent stream has no entry for it,
// tnxFileFailure when that revision cannot be read, else tnxFileSuccess.
TFileResult ReadServerRevision(CWSDatabase& db, VDB::TFileRecord& file,
                               VDB::CIterator<VDB::TFileRevRecord>& revisions,
                               VDB::CTransaction* transaction, VDB::TFileRevRecord& rev)
{
    const VDB::TStreamRecord* parent = db.GetParentStreamRecord();
    unsigned int holder = 0;
    unsigned int head = 0;
    if (!parent || file.FindStreamInfo(*parent, holder, head) < 0)
        return tnxFileBeingAdded;
    rev.ID = file.ID;
    rev.StreamID = holder;
    rev.Revision = db.FindLatestIntegratedRev(file, transaction);
    if (rev.Revision == 0 || !revisions.GetEqual(&rev))
        return tnxFileFailure;
    return tnxFileSuccess;
}

} // namespace

TFileResult CWorkspace::IsFileChanged(const CFilePath& path, TCheckType type,
                                      VDB::CTransaction* transaction, unsigned char* digestOut)
{
    TListed listed;
    const TFileResult located = Locate(*this, path, listed, transaction);
    if (located != tnxFileSuccess)
        return located;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase& db = *GetDB();
    try
    {
        const CString diskPath = MakeExternalPath(path);
        if (type == tnxCheckModTime || type == tnxCheckTimeThenDigest)
        {
            long long modTime = 0;
            unsigned int mode = 0;
            bool isLink = false;
            if (diskPath.empty() || !GetDiskFileInfo(diskPath, modTime, mode, isLink))
                modTime = 0;
            const TFileResult byTime =
                JudgeByTime(modTime, listed.m_nModTime, static_cast<long long>(std::time(nullptr)));
            if (type == tnxCheckModTime || byTime != tnxFileChanged)
                return byTime;
        }
        else if (type != tnxCheckDigest)
            return tnxFileFailure;

        const VDB::TStreamRecord* local = db.GetLocalStreamRecord();
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, transaction);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, transaction);
        VDB::TFileRecord file;
        VDB::TFileRevRecord rev;
        if (!local ||
            !db.GetFileHeadRevRec(*local, listed.m_nFileID, file, rev, files, revisions, false))
        {
            if (connection)
                connection->ReportMessage(MSG_NO_HEAD, ReportText(path));
            return tnxFileFailure;
        }
        if (IsLinkType(db, rev))
            return IsSymLinkChanged(diskPath, rev) ? tnxFileChanged : tnxFileUnchanged;
        VCM::TSHA1Digest digest;
        if (!DiskDigest(db, diskPath, rev, digest, m_oRecentDigests))
            return tnxFileChanged; // missing, or replaced by a link
        if (digestOut)
            std::memcpy(digestOut, digest.GetData(), VCM::TSHA1Digest::SIZE);
        return std::memcmp(digest.GetData(), rev.RevHash, sizeof rev.RevHash) == 0
                   ? tnxFileUnchanged
                   : tnxFileChanged;
    }
    catch (VFH::EConversionException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CHECK_FAILED, ReportText(path));
        return tnxFileChanged;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CHECK_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

TFileResult CWorkspace::GetFolderChangesByTime(const CFilePath& folder,
                                               std::vector<TListedChange>& changes)
{
    CWSDatabase* db = GetDB();
    if (!db || !db->GetDB())
    {
        changes.clear();
        return tnxFileFailure;
    }
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        if (db->GetUserFolder(it, record, folder, true, false, false, nullptr, CString()) == 0)
        {
            changes.clear();
            return tnxFileFailure;
        }
        CDiskFolder disk;
        disk.Open(MakeExternalPath(folder));
        JudgeListedFiles(record, disk, static_cast<long long>(std::time(nullptr)), changes, true);
        return tnxFileSuccess;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CHECK_FAILED, ReportText(folder));
        changes.clear();
        return tnxFileFailure;
    }
}

bool CWorkspace::IsSymLinkChanged(const CString& diskPath, const VDB::TFileRevRecord& rev)
{
    VCM::CBinaryData target;
    if (diskPath.empty() || !ReadLinkTarget(diskPath, target))
        return true;
    VCM::CSHA1Digest sha;
    sha.Init();
    sha.Update(target.GetData(), static_cast<unsigned long>(target.GetSize()));
    return std::memcmp(sha.GetDigest().GetData(), rev.RevHash, sizeof rev.RevHash) != 0;
}

namespace
{

enum TLogicalChange
{
    LOGICAL_NONE,
    LOGICAL_CHANGED,
    LOGICAL_FAILED, // reported
};

TLogicalChange FindLogicalChange(CWorkspace& workspace, const CFilePath& path,
                                 VDB::CTransaction* transaction, CChangeItemProxy* changeItems)
{
    TListed listed;
    if (Locate(workspace, path, listed, transaction) != tnxFileSuccess)
        return LOGICAL_NONE;
    try
    {
        const VCM::TObjectInvokeRef<CChangeItemProxy> items =
            changeItems ? VCM::TObjectInvokeRef<CChangeItemProxy>(changeItems)
                        : workspace.GetChangeItemProxy(transaction);
        VDB::TChangeItemRecord item;
        if (!items.IsOk() || !items->GetItem(listed.m_nFileID, true, item, false))
            return LOGICAL_NONE;
        const bool logical = item.IsFileItemType() && item.FileID == listed.m_nFileID &&
                             (item.RenamePath.GetItemCount() != 0 || item.Reinstate() ||
                              item.PartialIntegs.GetCount() != 0);
        return logical ? LOGICAL_CHANGED : LOGICAL_NONE;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* const connection = workspace.GetConnection())
            connection->ReportException(e, MSG_LOGICAL_FAILED, ReportText(path));
        return LOGICAL_FAILED;
    }
}

} // namespace

bool CWorkspace::IsFileChangedLogically(const CFilePath& path, VDB::CTransaction* transaction,
                                        CChangeItemProxy* changeItems)
{
    return FindLogicalChange(*this, path, transaction, changeItems) == LOGICAL_CHANGED;
}

TFileResult CWorkspace::IsLocalFileChangedFromServer(const CFilePath& path,
                                                     VDB::CTransaction* transaction,
                                                     bool countLogical,
                                                     CChangeItemProxy* changeItems)
{
    TListed listed;
    const TFileResult located = Locate(*this, path, listed, transaction);
    if (located != tnxFileSuccess)
        return located;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase& db = *GetDB();
    try
    {
        VDB::TFileRecord file;
        if (!ReadListedFile(*this, path, listed.m_nFileID, transaction, MSG_LOCAL_NO_FILE, file))
            return tnxFileFailure;
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, transaction);
        VDB::TFileRevRecord rev;
        const TFileResult server = ReadServerRevision(db, file, revisions, transaction, rev);
        if (server != tnxFileSuccess)
            return server;
        const CString diskPath = MakeExternalPath(path);
        bool same = false;
        if (IsLinkType(db, rev))
            same = !IsSymLinkChanged(diskPath, rev);
        else
        {
            VCM::TSHA1Digest digest;
            if (!DiskDigest(db, diskPath, rev, digest, m_oRecentDigests))
            {
                // The file cannot be read: an error, as the caller must not take it as either.
                if (connection)
                    connection->ReportMessage(MSG_LOCAL_FAILED, ReportText(path));
                return tnxFileFailure;
            }
            same = std::memcmp(digest.GetData(), rev.RevHash, sizeof rev.RevHash) == 0;
        }
        if (!same || !countLogical)
            return same ? tnxFileUnchanged : tnxFileChanged;
        // Asked in the caller's transaction, so that a move, reinstatement or integration it
        // has recorded and not yet committed counts. A check that failed proves nothing: the
        // answer must not let a caller drop a pending change as an unchanged file.
        switch (FindLogicalChange(*this, path, transaction, changeItems))
        {
        case LOGICAL_NONE:
            return tnxFileUnchanged;
        case LOGICAL_CHANGED:
            return tnxFileChanged;
        case LOGICAL_FAILED:
            break;
        }
        return tnxFileFailure;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_LOCAL_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

TFileResult CWorkspace::IsFileChangedFromServer(const CFilePath& path,
                                                VDB::CTransaction* transaction)
{
    TListed listed;
    const TFileResult located = Locate(*this, path, listed, transaction);
    if (located != tnxFileSuccess)
        return located;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase& db = *GetDB();
    try
    {
        VDB::TFileRecord file;
        if (!ReadListedFile(*this, path, listed.m_nFileID, transaction, MSG_SERVER_NO_FILE, file))
            return tnxFileFailure;
        const VDB::TStreamRecord* local = db.GetLocalStreamRecord();
        unsigned int holder = 0;
        unsigned int head = 0;
        if (!local || file.FindStreamInfo(*local, holder, head) < 0)
        {
            if (connection)
                connection->ReportMessage(MSG_SERVER_NOT_IN_STREAM, ReportText(path));
            return tnxFileFailure;
        }
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, transaction);
        VDB::TFileRevRecord localRev;
        localRev.ID = file.ID;
        localRev.StreamID = holder;
        localRev.Revision = listed.m_nRevision;
        if (!revisions.GetEqual(&localRev))
        {
            if (connection)
                connection->ReportMessage(MSG_SERVER_NO_LOCAL_REV, ReportText(path),
                                          RevNumberText(listed.m_nRevision));
            return tnxFileFailure;
        }
        VDB::TFileRevRecord serverRev;
        const TFileResult server = ReadServerRevision(db, file, revisions, transaction, serverRev);
        if (server != tnxFileSuccess)
            return server;
        if (std::memcmp(localRev.RevHash, serverRev.RevHash, sizeof localRev.RevHash) != 0)
            return tnxFileChanged;
        return localRev.MIMEType == serverRev.MIMEType ? tnxFileUnchanged : tnxFileChanged;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_SERVER_FAILED, ReportText(path));
        return tnxFileFailure;
    }
}

} // namespace TARNIX::VRW
