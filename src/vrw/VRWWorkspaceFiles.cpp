// Listings and details of workspace files, built from the local stream's records and the disk.
//
// A listing is one folder's user-folder record walked once: its sub-folders, and for each
// file entry the file record, the head revision's type, the client locks and the disk time.
// Disk times are read relative to the folder, opened once per listing, and never through a
// symbolic link; an entry whose name is not a plain item (empty, ".", "..", a separator, NUL,
// a database folder name) has no disk time, as if the file were missing.
//
// State bits (VRO::TFile::m_nState):
//   0x0001  checked out here         0x0040  this client's lock is exclusive
//   0x0002  locked by others         0x0080  this client's lock is out of date
//   0x0010  being added              0x0100  modified on disk
//   0x0020  being changed here
// Modified: the disk time differs from the recorded one, earlier or later (a restored older
// copy is as much a change as an edit); a file missing from disk or checked out is never
// marked, and nothing is marked in a workspace that keeps checked-in files read-only.

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"

#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_LISTED_NO_FILE = 0x80000168;
constexpr TMsgID MSG_ONE_FILE_NO_FILE = 0x80000261;
constexpr TMsgID MSG_LISTING_FAILED = 0x80000166;
constexpr TMsgID MSG_DETAILS_NO_FOLDER = 0x80000220;
constexpr TMsgID MSG_DETAILS_NO_FILE = 0x8000021F;
constexpr TMsgID MSG_DETAILS_FAILED = 0x80000221;

constexpr unsigned int kDownloadPending = 0x80000000;

enum TFileState : unsigned short
{
    STATE_CHECKED_OUT = 0x0001,
    STATE_LOCKED_BY_OTHERS = 0x0002,
    STATE_ADDING = 0x0010,
    STATE_BEING_CHANGED = 0x0020,
    STATE_LOCKED_BY_ME = 0x0040,
    STATE_OUT_OF_DATE = 0x0080,
    STATE_MODIFIED = 0x0100,
};

// Whether a disk time counts as a modification of the recorded one. The listing keeps the
// low 32 bits of the recorded time.
bool IsModified(long long diskTime, long recorded)
{
    return diskTime != 0 && static_cast<int>(diskTime) != static_cast<int>(recorded);
}

long long PathModTime(const CString& diskPath)
{
    std::string name;
    struct stat info;
    if (diskPath.empty() || !VCM::ToFileSystemName(diskPath, name) ||
        ::lstat(name.c_str(), &info) != 0)
        return 0;
    return static_cast<long long>(info.st_mtime);
}

// What a listing asks of the client locks, read once per listing. A workspace without any
// lock row answers every question without a query.
class CLockQuestions
{
public:
    CLockQuestions(CWorkspace& workspace, CWSDatabase& db)
    {
        VDB::CIterator<VDB::TClientLocksRecord> rows(&db.GetClientLocksTable(), 0, nullptr);
        VDB::TClientLocksRecord row;
        if (!rows.GetFirst(&row, false))
            return;
        m_pProxy = workspace.GetLockProxy(nullptr);
        if (const VCM::CIdentity* client = db.GetClientIdentity(nullptr))
            m_oClient = *client;
    }

    // Lock flags of this client on the file; true when it is changing it.
    bool Ours(unsigned int fileID, unsigned int& flags)
    {
        flags = 0;
        return m_pProxy.IsOk() && m_pProxy.GetObject()->IsFileBeingChanged(
                                      fileID, m_oClient, &flags, nullptr, nullptr);
    }
    bool Others(unsigned int fileID, CString& names)
    {
        names.clear();
        bool lockedByOthers = false;
        return m_pProxy.IsOk() && m_pProxy.GetObject()->IsFileBeingChangedByOthers(
                                      fileID, false, names, lockedByOthers);
    }

private:
    VCM::TObjectInvokeRef<CLockProxy> m_pProxy; // null: no lock rows at all
    VCM::CIdentity m_oClient;                   // this client
};

// The lock and disk steps shared by listings and details: being changed, exclusive, checked
// out, modified, out of date and (unless skipped) locked by others.
void ApplyLockAndDisk(VRO::TFile& entry, CLockQuestions& locks, bool checkTimes, long long diskTime,
                      long recorded, bool askOthers, bool keepNames)
{
    unsigned int flags = 0;
    if (locks.Ours(entry.m_nID, flags))
    {
        entry.m_nState |= STATE_BEING_CHANGED;
        if (flags & LOCK_EXCLUSIVE)
            entry.m_nState |= STATE_LOCKED_BY_ME;
        if (flags & LOCK_CHECKED_OUT)
            entry.m_nState |= STATE_CHECKED_OUT;
    }
    if (checkTimes && (flags & LOCK_CHECKED_OUT) == 0 && IsModified(diskTime, recorded))
        entry.m_nState |= STATE_MODIFIED;
    if (flags & LOCK_OUT_OF_DATE)
        entry.m_nState |= STATE_OUT_OF_DATE;
    if (!askOthers)
        return;
    CString names;
    if (locks.Others(entry.m_nID, names))
    {
        entry.m_nState |= STATE_LOCKED_BY_OTHERS;
        if (keepNames)
            entry.m_strLockedBy = names;
    }
}

// The record lookups of one entry: its head revision and type, or the adding state for a
// file the local stream does not hold.
struct TEntryLookup
{
    bool m_bRecord = false; // the file record exists
    bool m_bHeld = false;   // the local stream (or its base) holds the file
};

TEntryLookup LookUp(const VDB::TStreamRecord& local, VDB::CIterator<VDB::TFileRecord>& files,
                    VDB::CIterator<VDB::TFileRevRecord>& revisions, VRO::TFile& entry,
                    bool withType)
{
    TEntryLookup result;
    VDB::TFileRecord file;
    file.ID = entry.m_nID;
    if (!files.GetEqual(&file))
        return result;
    result.m_bRecord = true;
    unsigned int holder = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(local, holder, head) < 0)
    {
        entry.m_nState = STATE_ADDING;
        entry.m_nHeadRevision = 0;
        return result;
    }
    result.m_bHeld = true;
    entry.m_nHeadRevision = head;
    if (withType)
    {
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = holder;
        rev.Revision = head;
        if (revisions.GetEqual(&rev))
            entry.m_strMIMEType = rev.MIMEType;
    }
    return result;
}

} // namespace

VRO::CFileEnum* CWorkspace::GetFileEnum(const CFilePath& path, bool isFolder, unsigned int flags)
{
    unsigned int folderID = 0;
    return GetFileEnum(path, folderID, isFolder, flags);
}

namespace
{

// What the steps of a folder's listing share: the folder's user folder record, the cursors
// over the file records, and the listing they fill.
struct TListing
{
    TListing(CWorkspace& workspace, CWSDatabase& database, const VDB::TStreamRecord& localStream,
             VDB::TUserFolderRecord& listed, VRO::CFileEnum& list)
        : db(database), local(localStream), folder(listed),
          files(&database.GetFileTable(), 0, nullptr),
          revisions(&database.GetFileRevTable(), 0, nullptr), locks(workspace, database),
          listing(list), connection(workspace.GetConnection())
    {
        // A listing reads each file's records once: a record cache would only churn.
        files.BypassCache();
        revisions.BypassCache();
    }

    CWSDatabase& db;
    const VDB::TStreamRecord& local; // the workspace's Local stream
    VDB::TUserFolderRecord& folder;  // the folder listed
    VDB::CIterator<VDB::TFileRecord> files;
    VDB::CIterator<VDB::TFileRevRecord> revisions;
    CLockQuestions locks;
    VRO::CFileEnum& listing;
    VRM::IConnectionProxyBase* connection;
    CString diskPath;        // the path asked for, on disk
    bool checkTimes = false; // the disk's times are compared with the listed ones
    bool failed = false;     // a listed file has no record (reported)
};

void ListSubFolders(TListing& l)
{
    CString name;
    unsigned int id = 0;
    for (__POSITION* pos = l.folder.SubFolders.GetStartPosition(); pos;)
    {
        l.folder.SubFolders.GetNextItem(pos, name, id);
        VRO::TFolder entry;
        entry.m_nID = id;
        entry.m_strName = name;
        l.listing.AddFolder(entry);
    }
}

void ListFolderFiles(CWorkspace& workspace, const CFilePath& path, bool isFolder,
                     unsigned int flags, TListing& l)
{
    CFilePath folderPath(path);
    if (!isFolder && folderPath.GetItemCount() > 0)
        folderPath.RemoveLastItem();
    CDiskFolder disk;
    if (l.checkTimes && (flags & CWorkspace::FILE_ENUM_QUICK) == 0)
        disk.Open(isFolder ? l.diskPath : workspace.MakeExternalPath(folderPath));
    CString name;
    unsigned int id = 0;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    for (__POSITION* pos = l.folder.Files.GetStartPosition(); pos;)
    {
        l.folder.Files.GetNextItem(pos, name, id, revision, syncLevel, modTime);
        if (revision == kDownloadPending)
            continue;
        VRO::TFile entry;
        entry.m_nID = id;
        entry.m_strName = name;
        entry.m_nRevision = (revision & kDownloadPending) ? 0 : revision;
        entry.m_tModified = VCM::CTimestamp(modTime, 0);
        if ((flags & CWorkspace::FILE_ENUM_QUICK) == 0)
        {
            const TEntryLookup found = LookUp(l.local, l.files, l.revisions, entry, true);
            if (!found.m_bRecord)
            {
                if (l.connection)
                    l.connection->ReportMessage(MSG_LISTED_NO_FILE, ReportText(folderPath), name);
                l.failed = true;
            }
            else if (found.m_bHeld)
                ApplyLockAndDisk(entry, l.locks, l.checkTimes,
                                 l.checkTimes ? disk.ModTime(name) : 0, modTime, true, true);
        }
        l.listing.AddFile(entry);
    }
}

void ListOneFile(const CFilePath& path, unsigned int flags, TListing& l)
{
    const CString name(path.GetLastItemText());
    unsigned int id = 0;
    unsigned int revision = 0;
    unsigned int syncLevel = 0;
    long modTime = 0;
    if (!l.folder.Files.FindItem(name, id, revision, syncLevel, modTime) ||
        (revision & ~kDownloadPending) == 0)
        return;
    VRO::TFile entry;
    entry.m_nID = id;
    entry.m_strName = name;
    entry.m_nRevision = (revision & kDownloadPending) ? 0 : revision;
    const TEntryLookup found = LookUp(l.local, l.files, l.revisions, entry, true);
    if (!found.m_bRecord)
    {
        if (l.connection)
            l.connection->ReportMessage(MSG_ONE_FILE_NO_FILE, ReportText(path));
        l.failed = true;
    }
    else if (found.m_bHeld)
        ApplyLockAndDisk(entry, l.locks, l.checkTimes, l.checkTimes ? PathModTime(l.diskPath) : 0,
                         modTime, (flags & CWorkspace::FILE_ENUM_QUICK) == 0, true);
    l.listing.AddFile(entry);
}

void ListDeletedItems(unsigned int folderID, unsigned int flags, TListing& l)
{
    VDB::CIterator<VDB::TFolderRecord> folderRecords(&l.db.GetFolderTable(), 0, nullptr);
    VDB::CIterator<VDB::TFolderRevRecord> folderRevs(&l.db.GetFolderRevTable(), 0, nullptr);
    VDB::TFolderRecord record;
    VDB::TFolderRevRecord head;
    if (!l.db.GetFolderHeadRevRec(l.local, folderID, record, head, folderRecords, folderRevs,
                                  false))
        return;
    CString name;
    unsigned int id = 0;
    if (flags & CWorkspace::FILE_ENUM_FOLDERS)
        for (__POSITION* pos = head.DeletedSubFolders.GetStartPosition(); pos;)
        {
            head.DeletedSubFolders.GetNextItem(pos, name, id);
            VRO::TDeletedFolder entry;
            entry.m_nID = id;
            entry.m_strName = name;
            l.listing.AddDeletedFolder(entry);
        }
    if (flags & CWorkspace::FILE_ENUM_FILES)
        for (__POSITION* pos = head.DeletedFiles.GetStartPosition(); pos;)
        {
            head.DeletedFiles.GetNextItem(pos, name, id);
            VRO::TDeletedFile entry;
            entry.m_nID = id;
            entry.m_strName = name;
            l.listing.AddDeletedFile(entry);
        }
}

} // namespace

VRO::CFileEnum* CWorkspace::GetFileEnum(const CFilePath& path, unsigned int& folderID,
                                        bool isFolder, unsigned int flags)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return nullptr;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    std::unique_ptr<VRO::CFileEnum, void (*)(VRO::CFileEnum*)> listing(
        nullptr, [](VRO::CFileEnum* list) { list->Release(); });
    try
    {
        const VDB::TStreamRecord* local = db->GetLocalStreamRecord();
        if (!local)
            return nullptr;
        if (path.GetItemCount() == 0 && local->RootFolderID == 0)
            return new VRO::CFileEnum(nullptr, 0);

        VDB::CIterator<VDB::TUserFolderRecord> folders(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord folder;
        folderID =
            db->GetUserFolder(folders, folder, path, isFolder, false, false, nullptr, CString());
        if (folderID == 0)
            return nullptr;
        listing.reset(new VRO::CFileEnum(nullptr, 0));
        TListing steps(*this, *db, *local, folder, *listing);
        if (flags & FILE_ENUM_FOLDERS)
            ListSubFolders(steps);
        steps.diskPath = MakeExternalPath(path);
        steps.checkTimes = DoFileModChecks() && !steps.diskPath.empty();
        if (flags & FILE_ENUM_FILES)
            ListFolderFiles(*this, path, isFolder, flags, steps);
        if ((flags & FILE_ENUM_ONE_FILE) && path.GetItemCount() > 0)
            ListOneFile(path, flags, steps);
        if ((flags & (FILE_ENUM_FOLDERS | FILE_ENUM_FILES)) &&
            VRO::COptionsConfig().ShowDeletedMappingItems())
            ListDeletedItems(folderID, flags, steps);
        if (steps.failed)
            return nullptr;
        return listing.release();
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_LISTING_FAILED, ReportText(path));
        return nullptr;
    }
}

unsigned long CWorkspace::GetFolderListingBytes(const CFilePath& path)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return 0;
    try
    {
        const VDB::TStreamRecord* local = db->GetLocalStreamRecord();
        if (!local || (path.GetItemCount() == 0 && local->RootFolderID == 0))
            return 0;
        VDB::CIterator<VDB::TUserFolderRecord> folders(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord folder;
        if (db->GetUserFolder(folders, folder, path, true, false, false, nullptr, CString()) == 0)
            return 0;
        return folder.SubFolders.GetSize() + folder.Files.GetSize();
    }
    catch (EBaseException&)
    {
        // The listing itself reports what fails.
        return 0;
    }
}

bool CWorkspace::GetFileDetails(const CFilePath& path, unsigned int& folderID, VRO::TFile& file)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return false;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> folders(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord folder;
        folderID =
            db->GetUserFolder(folders, folder, path, false, false, false, nullptr, CString());
        if (folderID == 0)
        {
            if (connection)
                connection->ReportMessage(MSG_DETAILS_NO_FOLDER, ReportText(path));
            return false;
        }
        if (path.GetItemCount() == 0)
            return false;
        const CString name(path.GetLastItemText());
        unsigned int id = 0;
        unsigned int revision = 0;
        unsigned int syncLevel = 0;
        long modTime = 0;
        if (!folder.Files.FindItem(name, id, revision, syncLevel, modTime))
            return false;
        file.m_nID = id;
        file.m_strName = name;
        file.m_nRevision = (revision & kDownloadPending) ? 0 : revision;
        file.m_tModified = VCM::CTimestamp(modTime, 0);

        const VDB::TStreamRecord* local = db->GetLocalStreamRecord();
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        VDB::TFileRecord record;
        record.ID = id;
        if (!local || !files.GetEqual(&record))
        {
            if (connection)
                connection->ReportMessage(MSG_DETAILS_NO_FILE, ReportText(path));
            return false;
        }
        unsigned int holder = 0;
        unsigned int head = 0;
        if (record.FindStreamInfo(*local, holder, head) < 0)
        {
            file.m_nState = STATE_ADDING;
            file.m_nHeadRevision = 0;
            return true;
        }
        file.m_nHeadRevision = head;
        file.m_nState = 0;
        const CString diskPath = MakeExternalPath(path);
        const bool checkTimes = DoFileModChecks() && !diskPath.empty();
        CLockQuestions locks(*this, *db);
        ApplyLockAndDisk(file, locks, checkTimes, checkTimes ? PathModTime(diskPath) : 0, modTime,
                         true, false);
        bool inParent = false;
        for (int i = 0; i < record.Streams.GetCount(); ++i)
            inParent = inParent || record.Streams[i] == WS_STREAM_PARENT;
        if (!inParent)
            file.m_nState |= STATE_ADDING;
        return true;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DETAILS_FAILED, ReportText(path));
        return false;
    }
}

CString CWorkspace::GetMIMETypeOfFile(unsigned int fileID, unsigned int revision)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return CString();
    const VDB::TStreamRecord* local = db->GetLocalStreamRecord();
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
    VDB::TFileRecord file;
    file.ID = fileID;
    if (!local || !files.GetEqual(&file))
        return CString();
    unsigned int holder = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(*local, holder, head) < 0)
        return CString();
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    rev.ID = fileID;
    rev.StreamID = holder;
    rev.Revision = holder == WS_STREAM_LOCAL ? (revision < head ? revision : head) : head;
    return revisions.GetEqual(&rev) ? rev.MIMEType : CString();
}

} // namespace TARNIX::VRW
