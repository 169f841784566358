// Sync planning: selection, entry points, change-reference limits, recording of actions and of
// sync levels (VROSyncState.h).

#include "vroops/VROSyncState.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

// Nesting of folder listings beyond which a listing is taken as a cycle.
constexpr int kMaxDepth = 512;

// Uses lstat, so a symbolic link to a folder answers false, as do an empty path, one with no file
// system name and one where nothing is found.
bool IsDirectory(const CString& path)
{
    std::string native;
    if (path.empty() || !VCM::ToFileSystemName(path, native))
        return false;
    struct stat st;
    return ::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// a is later than b, both in UTC.
bool IsLater(const VCM::CTimestamp& a, const VCM::CTimestamp& b)
{
    // The first field that differs decides, which needs GetUTCFields to put the most significant
    // field first. Equal times fall through to false, so SyncToDateTime still takes in a change
    // stamped exactly at the requested time.
    unsigned short fa[7];
    unsigned short fb[7];
    a.GetUTCFields(fa);
    b.GetUTCFields(fb);
    for (int i = 0; i < 7; ++i)
        if (fa[i] != fb[i])
            return fa[i] > fb[i];
    return false;
}

// The contents come as long runs of data messages: for the life of the scope the connection
// receives them on a thread of its own while this one writes them away.
class CReadAheadScope
{
public:
    explicit CReadAheadScope(VRM::IConnectionProxyBase* proxy)
    {
        // With a null proxy the reference stays unset, and constructor and destructor both do
        // nothing.
        if (proxy)
            m_oConnection = proxy->GetRawConnection();
        if (m_oConnection.IsOk())
            m_oConnection->SetReadAhead(true);
    }
    ~CReadAheadScope()
    {
        if (m_oConnection.IsOk())
            m_oConnection->SetReadAhead(false);
    }
    // A copy's destructor would switch read-ahead off while the first scope still relies on it.
    CReadAheadScope(const CReadAheadScope&) = delete;
    CReadAheadScope& operator=(const CReadAheadScope&) = delete;

private:
    // Held so that the destructor switches off read-ahead on the same connection the constructor
    // switched it on for.
    VCM::TObjectInvokeRef<VRM::CConnection> m_oConnection;
};

} // namespace

// Shared by all CSyncState objects. While it is null, CheckSyncProxy has no queue to give, and a
// fetch that needs a download ends without writing the file.
CSyncState::TQueueFactory CSyncState::s_pfnQueueFactory = nullptr;

// To be called before the first fetch that needs a download. An object keeps the queue it has made
// in m_serverSyncProxy, so a factory set later does not change that object's queue.
void CSyncState::SetDownloadQueueFactory(TQueueFactory factory)
{
    s_pfnQueueFactory = factory;
}

CSyncState::CSyncState(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction)
    : m_workspace(workspace)
{
    m_wsSyncProxy = m_workspace->GetSyncProxy(transaction);
    m_lockProxy = m_workspace->GetLockProxy(nullptr);
    m_commitTimer = std::chrono::steady_clock::now();
    m_nCreationMask = VCM::CreationMask();
    // WriteFetchedFile asks whether a revision is only on the server, and queues a download for
    // it, only when this flag is set. Without a connection the flag keeps its initial value.
    if (VRM::IConnectionProxyBase* connection = m_workspace->GetConnection())
        m_bDownloadRevisions = connection->IsServerVersionAtLeast(2008, 4, 0, false);
}

CSyncState::~CSyncState()
{
    try
    {
        Cleanup();
    }
    catch (EBaseException&)
    {
        // A destructor must not throw; the transaction below takes back what was not committed.
    }
    // What was not committed goes with the transaction, its temporaries with it.
    if (m_workspace.IsOk())
        if (VRW::CSyncTemporaryLog* notes = m_workspace->GetSyncTemporaryLog())
            notes->Forget();
}

// Without a connection the message is dropped silently, so callers must signal failure through
// their return value as well.
void CSyncState::Report(unsigned int id, const CString& a1, const CString& a2, const CString& a3,
                        const CString& a4)
{
    if (VRM::IConnectionProxyBase* connection = m_workspace->GetConnection())
        connection->ReportMessage(id, a1, a2, a3, a4);
}

// Selects the source folder of each path mapping that the local stream knows; a source for which
// the lookup gives ID 0 is passed over. The parent is given as 0, which exempts these folders from
// the parent record check in GetChangeRefLimits.
void CSyncState::AddRootFolders()
{
    VRW::CWSDatabase& db = *m_workspace->GetDB();
    for (int n = 0; n < m_workspace->GetPathMapCount(); ++n)
    {
        const CFilePath& source = m_workspace->GetPathMapSource(n);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0,
                                                   m_wsSyncProxy->GetTransaction());
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&db.GetFolderRevTable(), 0,
                                                        m_wsSyncProxy->GetTransaction());
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord revision;
        const unsigned int id = db.GetStreamFolder(folders, revisions, folder, revision, source,
                                                   VRW::WS_STREAM_LOCAL, 0, true, false, false);
        if (id != 0)
            AddFolder(id, 0, source);
    }
}

// The three arrays are parallel: one index names the same folder in each, so they must grow
// together. A parentID of 0 means that no parent record is required.
void CSyncState::AddFolder(unsigned int folderID, unsigned int parentID, const CFilePath& path)
{
    m_folderIDs.Add(folderID);
    m_folderParentIDs.Add(parentID);
    m_folderPaths.Add(path);
}

// Parallel arrays again. Here parentID is the folder whose record lists the file: both the limits
// pass and SetFileSyncLevel look the file up there, so 0 does not mean "no parent" as it does for
// folders.
void CSyncState::AddFile(unsigned int fileID, unsigned int parentID, const CFilePath& path)
{
    m_fileIDs.Add(fileID);
    m_fileParentIDs.Add(parentID);
    m_filePaths.Add(path);
}

// With force, listed entries that have a revision are planned for writing even when they are not
// pending, and JudgeFileOnDisk may replace a changed file that has no pending change. The other
// two entry points leave m_bForce as it is.
bool CSyncState::SyncToLatest(bool force)
{
    m_bForce = force;
    // Target 0 stands for the latest state; StartSyncCommon puts the last integrated change in its
    // place.
    return StartSyncCommon(0, CString());
}

bool CSyncState::SyncToChangeset(const CString& changeID)
{
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change = m_workspace->GetChangeByID(changeID);
    if (!change.IsOk())
    {
        Report(MSG_NO_CHANGESET, changeID);
        return false;
    }
    if (change->GetRecord().ID == 0)
        return false;
    return StartSyncCommon(change->GetRecord().RefNo, change->GetRecord().ChangeID);
}

// Takes the last integrated change that is not later than the given time. With changes 5, 6 and 7
// made at 10:00, 11:00 and 12:00, a time of 11:30 gives target 6. The walk stops at the first
// later change, so it relies on the changes being listed in order of time.
bool CSyncState::SyncToDateTime(const VCM::CTimestamp& when)
{
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = m_workspace->GetIntegChanges();
    unsigned int target = 0;
    CString changeID;
    bool any = false;
    bool later = false;
    if (changes.IsOk())
        for (bool more = changes->GetFirst(); more; more = changes->GetNext())
        {
            const VDB::TChangeRecord& record = changes->GetRecord();
            any = true;
            if (IsLater(record.Timestamp, when))
            {
                later = true;
                break;
            }
            target = record.RefNo;
            changeID = record.ChangeID;
        }
    // A date before every integrated change names no state of the workspace: syncing to the
    // latest instead would replace what the user asked to see with the newest files.
    if (any && later && target == 0)
    {
        Report(MSG_DATE_BEFORE_FIRST, when.Format(wxDateTime::Local));
        return false;
    }
    // With no integrated change at all the target is still 0 here, and the call becomes a sync to
    // the latest.
    return StartSyncCommon(target, changeID);
}

// Counts the messages asked for, not those shown. With a limit of 3 the first three calls answer
// true, the fourth reports once that the limit is reached and answers false, and later ones answer
// false silently. A limit of 0 means no limit.
bool CSyncState::CheckMessageLimit()
{
    const unsigned int before = m_nMsgCount++;
    if (m_nMsgLimit == 0 || before < m_nMsgLimit)
        return true;
    if (before == m_nMsgLimit)
        Report(MSG_LIMIT);
    return false;
}

// The order matters: the limits pass fills the folder cache and plans the pending, forced and
// missing items, the changesets add to that plan, the actions carry it out, and only then are sync
// levels recorded. Levels set earlier would claim files that were not yet fetched.
bool CSyncState::StartSyncCommon(unsigned int target, const CString& changeID)
{
    {
        COptionsConfig options;
        m_nMsgLimit = options.IsFetchAllMessages() ? 0 : options.FetchMessageCount();
    }
    // An empty selection is a success: no message is sent and no level is touched.
    if (m_folderIDs.GetCount() == 0 && m_fileIDs.GetCount() == 0)
        return true;
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    if (connection && CheckMessageLimit())
        Report(MSG_STARTED);

    unsigned int lower = 0xFFFFFFFFu;
    m_nUpperChangeRef = 0;
    if (target == 0)
    {
        // Must be set before the limits pass, because AddFolderFileAction reads it to decide
        // whether a newer revision may replace a planned one.
        m_bToLatest = true;
        target = m_wsSyncProxy->GetLastIntegratedChange();
    }
    else
        m_bToLatest = false;

    bool progress = false;
    try
    {
        // Leaves before OnProgressBegin, so no OnProgressEnd is owed on this path.
        if (!GetChangeRefLimits(target, lower, m_nUpperChangeRef))
            return false;
        CString text;
        if (m_bToLatest)
            text = L"Synchronising files to latest";
        else
            text.Format(L"Syncronising files to changeset '%s'", changeID.wc_str());
        m_strProgressText = text;
        if (connection)
        {
            connection->OnProgressBegin(text.wc_str(), 200, true, false);
            progress = true;
        }
        // The interval to the next interim commit is counted from here, not from the object's
        // construction, so time spent selecting or in the limits pass does not use it up.
        m_commitTimer = std::chrono::steady_clock::now();
        ProcessChangesets(target, lower, m_nUpperChangeRef);
        if (!m_bForce)
            ProcessCurrentChangesets(target);
        bool result;
        {
            // The inner block ends read-ahead before the levels are recorded, and also when
            // ProcessActions throws.
            CReadAheadScope readAhead(connection);
            result = ProcessActions(target);
        }
        if (result)
            result = SetSyncLevel(target);
        // Must follow SetSyncLevel, which stamps the target on whole folders. If a file noted as
        // failed at level 42 was stamped 50, it goes back to 42 here, so the next sync's lower
        // limit reaches down to it again.
        if (result)
            RestoreFailedLevels();
        if (progress)
            connection->OnProgressEnd();
        return result;
    }
    catch (VRM::EProgressCancel&)
    {
        Report(MSG_CANCELLED);
        Cleanup();
        if (progress)
            connection->OnProgressEnd();
        return false;
    }
    catch (EBaseException& e)
    {
        if (progress)
            connection->OnProgressEnd();
        if (connection)
            connection->ReportException(e, MSG_SYNC_FAILED);
        Cleanup();
        return false;
    }
}

// Gives a pointer into the cache, or null. With read false only records already loaded are found;
// the later steps use it so, and therefore depend on the limits pass having loaded their folders.
// A record just read starts clean, and SaveUserFolderRecs skips it until MarkDirty is called.
VDB::TUserFolderRecord* CSyncState::CachedFolder(unsigned int folderID, bool read)
{
    auto found = m_userFolders.find(folderID);
    if (found != m_userFolders.end())
        return &found->second;
    if (!read)
        return nullptr;
    VDB::TUserFolderRecord record;
    if (!m_wsSyncProxy->GetUserFolderRecord(folderID, record))
        return nullptr;
    m_userFolderDirty[folderID] = false;
    return &m_userFolders.emplace(folderID, record).first->second;
}

// Besides finding the range of sync levels, this pass loads the folder records into the cache and
// adds the first actions to the plan. A selected file whose folder has no record fails the whole
// sync.
bool CSyncState::GetChangeRefLimits(unsigned int target, unsigned int& lower, unsigned int& upper)
{
    lower = 0xFFFFFFFFu;
    upper = 0;
    for (int i = 0; i < m_folderIDs.GetCount(); ++i)
        GetFolderChangeRefLimits(m_folderPaths[i], m_folderIDs[i], target, lower, upper, 0);
    for (int i = 0; i < m_fileIDs.GetCount(); ++i)
        if (!GetFileChangeRefLimits(m_filePaths[i], m_fileIDs[i], m_fileParentIDs[i], lower, upper))
            return false;
    // The parent of a selected folder is not visited by the walk above, so its record is loaded
    // here, while a missing one can still stop the sync before anything is written.
    for (int i = 0; i < m_folderIDs.GetCount(); ++i)
    {
        const unsigned int parent = m_folderParentIDs[i];
        if (parent == 0 || CachedFolder(parent, false))
            continue;
        if (!CachedFolder(parent, true))
        {
            Report(MSG_NO_PARENT_RECORD);
            return false;
        }
    }
    return true;
}

void CSyncState::PlanMissingFolder(const CFilePath& path, unsigned int folderID,
                                   unsigned int parentID)
{
    // A plain file or a link standing at the folder's name does not count as the folder, so the
    // action is planned then too.
    if (IsDirectory(m_workspace->MakeExternalPath(path)))
        return;
    TAction action;
    action.nAction = ACTION_WRITE;
    action.nRevision = 1;
    action.path = path;
    action.nID = folderID;
    action.nParentID = parentID;
    AddFolderFolderAction(parentID, action, false);
}

// Widens lower and upper by the levels of this folder and its files, after those of its subfolders
// when the sync is recursive. Both are running values shared by the whole walk, so they are only
// ever narrowed by min and max, never reset here.
bool CSyncState::GetFolderChangeRefLimits(const CFilePath& path, unsigned int folderID,
                                          unsigned int target, unsigned int& lower,
                                          unsigned int& upper, int depth)
{
    if (depth > kMaxDepth)
        return false;
    PlanMissingFolder(path, folderID, 0);
    VDB::TUserFolderRecord* record = CachedFolder(folderID, true);
    // A folder with no stored record gets an empty one, so the later steps find it in the cache.
    // It is noted as unstored because its levels could match the target by chance, and
    // SetFolderSyncLevel would then leave it unwritten.
    if (!record)
    {
        VDB::TUserFolderRecord empty;
        empty.FolderID = folderID;
        m_userFolderDirty[folderID] = false;
        m_unstoredFolders.insert(folderID);
        record = &m_userFolders.emplace(folderID, empty).first->second;
    }
    if (m_bRecursive)
    {
        // A copy: the walk below adds records to the cache.
        VCM::CDirectoryData subFolders = record->SubFolders;
        __POSITION* position = subFolders.GetStartPosition();
        while (position)
        {
            CString name;
            unsigned int subID = 0;
            subFolders.GetNextItem(position, name, subID);
            // A folder that lists itself would otherwise recurse until the depth limit.
            if (subID == folderID)
                continue;
            CFilePath subPath(path);
            subPath.Add(name);
            GetFolderChangeRefLimits(subPath, subID, target, lower, upper, depth + 1);
            PlanMissingFolder(subPath, subID, folderID);
        }
        // Looked up afresh, since the recursion has added records to the cache since the pointer
        // was taken.
        record = CachedFolder(folderID, false);
    }

    // The listing as it is stored, read once for the folder's levels and its plan.
    VCM::CArray<VCM::CDirectoryData2::TRawItem> items;
    if (record->Files.GetRawItems(items))
    {
        // The folder's own level counts along with its files'. A folder at 40 with files at 38 and
        // 45 gives low 38 and high 45.
        unsigned int low = record->SyncLevel;
        unsigned int high = record->SyncLevel;
        for (int i = 0; i < items.GetCount(); ++i)
        {
            low = std::min(low, items[i].m_nSyncLevel);
            high = std::max(high, items[i].m_nSyncLevel);
        }
        lower = std::min(lower, low);
        upper = std::max(upper, high);
        // On false nothing has been planned yet, so the loop below can plan the whole folder from
        // the decoded names without doubling an entry.
        if (PlanMarkedEntries(path, *record, items))
            return true;
    }
    else
    {
        lower = std::min(lower, record->GetMinFileSyncLevel());
        upper = std::max(upper, record->GetMaxFileSyncLevel());
    }
    VCM::CDirectoryData2 files = record->Files;
    __POSITION* position = files.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int id = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        files.GetNextItem(position, name, id, revision, syncLevel, modTime);
        // Passes over entries with no revision, and those not pending unless the sync is forced.
        // PlanMarkedEntries applies the same test in both of its loops; the three must stay alike,
        // or the plan would depend on how the names are encoded.
        if ((revision & kRevisionMask) == 0 || (!(revision & kPending) && !m_bForce))
            continue;
        TAction action;
        action.nAction = (revision & kPending) ? ACTION_REFETCH : ACTION_WRITE;
        action.nRevision = revision & kRevisionMask;
        action.path = path;
        action.path.Add(name);
        action.nID = id;
        action.nParentID = record->FolderID;
        AddFolderFileAction(record->FolderID, action, false, false);
    }
    return true;
}

// Works in two passes. The first only looks for a name with a byte of 0x80 or above among the
// entries to fetch, and gives up before an action is added; the second then builds the actions
// from plain ASCII names.
bool CSyncState::PlanMarkedEntries(const CFilePath& path, const VDB::TUserFolderRecord& record,
                                   const VCM::CArray<VCM::CDirectoryData2::TRawItem>& items)
{
    // No name decoded but those of the entries fetched: most entries are not, and are passed
    // over on their revision alone.
    const int count = items.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const VCM::CDirectoryData2::TRawItem& item = items[i];
        if ((item.m_nRevision & kRevisionMask) == 0 ||
            (!(item.m_nRevision & kPending) && !m_bForce))
            continue;
        for (unsigned int b = 0; b < item.m_nNameBytes; ++b)
            if (item.m_pName[b] >= 0x80)
                return false; // the listing's own decoding for this folder's names
    }
    std::string bytes;
    for (int i = 0; i < count; ++i)
    {
        const VCM::CDirectoryData2::TRawItem& item = items[i];
        const unsigned int revision = item.m_nRevision;
        if ((revision & kRevisionMask) == 0 || (!(revision & kPending) && !m_bForce))
            continue;
        // The raw name comes with a byte count, so it is copied first to get the terminator that
        // the conversion through c_str needs.
        bytes.assign(reinterpret_cast<const char*>(item.m_pName), item.m_nNameBytes);
        CString name;
        name = bytes.c_str();
        TAction action;
        action.nAction = (revision & kPending) ? ACTION_REFETCH : ACTION_WRITE;
        action.nRevision = revision & kRevisionMask;
        action.path = path;
        action.path.Add(name);
        action.nID = item.m_nID;
        action.nParentID = record.FolderID;
        AddFolderFileAction(record.FolderID, action, false, false);
    }
    return true;
}

bool CSyncState::GetFileChangeRefLimits(const CFilePath& path, unsigned int fileID,
                                        unsigned int folderID, unsigned int& lower,
                                        unsigned int& upper)
{
    VDB::TUserFolderRecord* record = CachedFolder(folderID, true);
    if (!record)
    {
        Report(MSG_NO_FILE_FOLDER);
        return false;
    }
    __POSITION* position = record->Files.FindItemPosition(fileID);
    if (!position)
    {
        // Only reported: the sync goes on for the rest of the selection and the limits stay
        // untouched. If the file is still not listed when the levels are recorded,
        // SetFileSyncLevel answers false.
        Report(MSG_FILE_NOT_LISTED, Decimal(fileID));
        return true;
    }
    CString name;
    unsigned int id = 0, revision = 0, syncLevel = 0;
    long modTime = 0;
    record->Files.GetNextItem(position, name, id, revision, syncLevel, modTime);
    if ((revision & kPending) || m_bForce)
    {
        TAction action;
        action.nAction = (revision & kPending) ? ACTION_REFETCH : ACTION_WRITE;
        action.nRevision = revision & kRevisionMask;
        action.path = path;
        action.nID = fileID;
        action.nParentID = record->FolderID;
        // Overwrites, so a file selected by itself replaces the revision and path that a selected
        // folder may already have planned for it.
        AddFolderFileAction(record->FolderID, action, true, false);
    }
    lower = std::min(lower, syncLevel);
    upper = std::max(upper, syncLevel);
    return true;
}

// Keeps one action per ID within the list of a key; the same ID under another key is not noticed.
// An overwrite changes the action in place, so its position in the list and its nParentID stay.
void CSyncState::AddFolderFolderAction(unsigned int key, const TAction& action, bool overwrite)
{
    TActionList& list = m_folderActions[key];
    for (TAction& present : list)
        if (present.nID == action.nID)
        {
            if (overwrite)
            {
                present.nAction = action.nAction;
                present.nRevision = action.nRevision;
                present.path = action.path;
            }
            return;
        }
    list.push_back(action);
}

// Without append, the new action is merged into one already planned for the same file. With append
// it goes to the end unexamined, so one file can have several actions that run in sequence, such
// as a delete and then a write.
void CSyncState::AddFolderFileAction(unsigned int key, const TAction& action, bool overwrite,
                                     bool append)
{
    if (action.nRevision == 0)
        return;
    TActionList& list = m_fileActions[key];
    if (append)
    {
        list.push_back(action);
        return;
    }
    size_t found = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nID == action.nID)
        {
            found = i;
            break;
        }
    if (found == list.size())
    {
        list.push_back(action);
        return;
    }
    // Without overwrite a planned action gives way only to a higher revision in a sync to the
    // latest. With revision 4 planned and 6 offered, the plan becomes 6; in a sync to a changeset
    // it stays 4.
    if (!overwrite && !(m_bToLatest && list[found].nRevision < action.nRevision))
        return;
    // When the first match is a delete, the last later action for the file is changed instead. For
    // delete then write of revision 4, a new write of revision 5 alters the write and leaves the
    // delete standing. With nothing after the delete, the delete itself is changed.
    size_t targetIndex = found;
    if (list[found].nAction == ACTION_DELETE)
        for (size_t i = found + 1; i < list.size(); ++i)
            if (list[i].nID == action.nID)
                targetIndex = i;
    TAction& target = list[targetIndex];
    target.nRevision = action.nRevision;
    target.path = action.path;
    // A refetch or a renamed write keeps its type when a write is merged into it; only revision
    // and path move on. A refetch of revision 3 merged with a write of revision 5 becomes a
    // refetch of revision 5.
    const bool keepType =
        (target.nAction == ACTION_REFETCH || target.nAction == ACTION_WRITE_RENAMED) &&
        (action.nAction == ACTION_WRITE || action.nAction == ACTION_WRITE_RENAMED);
    if (!keepType)
        target.nAction = action.nAction;
}

bool CSyncState::SetSyncLevel(unsigned int target)
{
    for (int i = 0; i < m_folderIDs.GetCount(); ++i)
        if (!SetFolderSyncLevel(m_folderIDs[i], target, 0))
            return false;
    for (int i = 0; i < m_fileIDs.GetCount(); ++i)
        if (!SetFileSyncLevel(m_fileIDs[i], m_fileParentIDs[i], target))
            return false;
    return true;
}

// A failed file whose folder is no longer cached, or which its folder no longer lists, is passed
// over. The list is emptied so that a second sync with this object does not put old levels back.
void CSyncState::RestoreFailedLevels()
{
    for (const TFailedLevel& failed : m_failedLevels)
        if (VDB::TUserFolderRecord* record = CachedFolder(failed.m_nFolderID, false))
            if (__POSITION* position = record->Files.FindItemPosition(failed.m_nFileID))
            {
                record->Files.SetItemSyncLevel(position, failed.m_nSyncLevel);
                MarkDirty(failed.m_nFolderID);
            }
    m_failedLevels.clear();
}

bool CSyncState::SetFolderSyncLevel(unsigned int folderID, unsigned int target, int depth)
{
    VDB::TUserFolderRecord* record = CachedFolder(folderID, false);
    // Nothing is loaded at this point: a folder that the earlier steps did not put in the cache
    // ends the recording with a failure.
    if (!record || depth > kMaxDepth)
    {
        Report(MSG_LEVEL_NO_FOLDER, Decimal(folderID));
        return false;
    }
    // A stored record that nothing changed, at the target already with each of its files,
    // stays as it is and is not written back. (A changed one is written anyway: its levels are
    // set without looking.)
    const auto dirty = m_userFolderDirty.find(folderID);
    // Each condition guards a needed write: changes made by the actions, a folder level off the
    // target, a record the database does not have yet, and a single file above or below the
    // target.
    const bool atTarget = (dirty == m_userFolderDirty.end() || !dirty->second) &&
                          record->SyncLevel == target && m_unstoredFolders.count(folderID) == 0 &&
                          record->GetMinFileSyncLevel() == target &&
                          record->GetMaxFileSyncLevel() == target;
    if (!atTarget)
    {
        record->SetSyncLevel(target);
        MarkDirty(folderID);
    }
    bool result = true;
    if (m_bRecursive)
    {
        VCM::CDirectoryData subFolders = record->SubFolders;
        __POSITION* position = subFolders.GetStartPosition();
        // The first subfolder that fails ends the walk; levels already set in the cache are not
        // taken back here.
        while (position && result)
        {
            CString name;
            unsigned int subID = 0;
            subFolders.GetNextItem(position, name, subID);
            if (subID != folderID)
                result = SetFolderSyncLevel(subID, target, depth + 1);
        }
    }
    return result;
}

// Sets the level of this one file and leaves the folder's own level and its other files alone,
// since they were not part of the selection. The record is marked dirty even when the level was
// already the target.
bool CSyncState::SetFileSyncLevel(unsigned int fileID, unsigned int folderID, unsigned int target)
{
    VDB::TUserFolderRecord* record = CachedFolder(folderID, false);
    if (!record)
    {
        Report(MSG_LEVEL_NO_FILE_FOLDER, Decimal(folderID));
        return false;
    }
    __POSITION* position = record->Files.FindItemPosition(fileID);
    if (!position)
    {
        Report(MSG_LEVEL_NO_FILE, Decimal(fileID));
        return false;
    }
    record->Files.SetItemSyncLevel(position, target);
    MarkDirty(folderID);
    return true;
}

} // namespace TARNIX::VRO
