// Sync actions: folders created and listed, files written, updated and deleted, folders
// deleted, in four phases over the planned action lists (VROSyncState.h).

#include "vroops/VROSyncState.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMUpdateQueue.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

bool FileExists(const CString& path)
{
    std::string native;
    struct stat st;
    return !path.empty() && VCM::ToFileSystemName(path, native) &&
           ::lstat(native.c_str(), &st) == 0;
}

// A symbolic link itself stands at the path, wherever it points.
bool IsLinkAt(const CString& path)
{
    std::string native;
    struct stat st;
    return !path.empty() && VCM::ToFileSystemName(path, native) &&
           ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder the sync deletes (ACTION_DELETE) takes everything below it: the folders planned
// into it (an add and a delete of its parent in the same changesets) are not made, nor those
// planned into them, whether or not the deleted folder was ever on disk. The folder actions
// are keyed by the parent's number, so what goes is found by number, never by path: a new
// folder at a deleted one's path stays.
template <typename TMap>
void DropAddsBelowDeletedFolders(TMap& folderActions)
{
    std::set<unsigned int> gone;
    for (const auto& [key, list] : folderActions)
        for (const auto& action : list)
            if (action.nAction == CSyncState::ACTION_DELETE)
                gone.insert(action.nID);
    std::vector<unsigned int> pending(gone.begin(), gone.end());
    while (!pending.empty())
    {
        const auto below = folderActions.find(pending.back());
        pending.pop_back();
        if (below == folderActions.end())
            continue;
        auto& list = below->second;
        for (const auto& action : list)
            if (CSyncState::MakesFolder(action.nAction) && gone.insert(action.nID).second)
                pending.push_back(action.nID);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const auto& action)
                                  { return CSyncState::MakesFolder(action.nAction); }),
                   list.end());
    }
}

// A delete (ACTION_DELETE or ACTION_DROP_ENTRY) moves ahead of the earlier actions of other files
// at its path, so the file an add or edit puts there is never the one it removes; it stays behind
// any action of its own file.
template <typename TList>
void DeletesFirstAtTheirPaths(TList& list)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].nAction != CSyncState::ACTION_DELETE &&
            list[i].nAction != CSyncState::ACTION_DROP_ENTRY)
            continue;
        size_t to = i;
        for (size_t j = i; j-- > 0 && list[j].nID != list[i].nID;)
            if (list[j].path == list[i].path)
                to = j;
        if (to != i)
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(to),
                        list.begin() + static_cast<std::ptrdiff_t>(i),
                        list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

// Looks at the names the file actions are about to look at, ahead of them on a thread of its
// own, so that the kernel's name cache holds the answer (for a first sync: nothing is there)
// when each fetch looks for itself. Only the cache is warmed: every fetch still makes its own
// look and acts on what that finds. The caller hands the names over in batches, a bounded
// stretch ahead of its fetches; the thread is stopped and joined when the warmer goes.
class CNameWarmer
{
public:
    // Fewer file actions than this are looked at by their fetches alone.
    static constexpr size_t kAtLeast = 256;
    // File actions whose names are handed over ahead of the one being fetched.
    static constexpr size_t kAhead = 4096;

    CNameWarmer() = default;
    ~CNameWarmer()
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_bStop.store(true, std::memory_order_relaxed);
        }
        m_oWake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    CNameWarmer(const CNameWarmer&) = delete;
    CNameWarmer& operator=(const CNameWarmer&) = delete;

    // File-system names to look at, in the order of their fetches.
    void Add(std::vector<std::string> names)
    {
        if (names.empty() || m_bNoThread)
            return;
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_batches.push_back(std::move(names));
        }
        if (!m_thread.joinable())
        {
            try
            {
                m_thread = std::thread([this] { Run(); });
            }
            catch (const std::system_error&)
            {
                // No thread: the fetches look at their names as they always did.
                m_bNoThread = true;
                std::lock_guard<std::mutex> lock(m_oMutex);
                m_batches.clear();
            }
            return;
        }
        m_oWake.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        for (;;)
        {
            m_oWake.wait(lock, [this]
                         { return m_bStop.load(std::memory_order_relaxed) || !m_batches.empty(); });
            if (m_bStop.load(std::memory_order_relaxed))
                return;
            const std::vector<std::string> names = std::move(m_batches.front());
            m_batches.pop_front();
            lock.unlock();
            struct stat st;
            for (const std::string& name : names)
            {
                if (m_bStop.load(std::memory_order_relaxed))
                    return;
                (void)::lstat(name.c_str(), &st);
            }
            lock.lock();
        }
    }

    std::mutex m_oMutex;                            // guards the batches and the stop's setting
    std::deque<std::vector<std::string>> m_batches; // handed over, not yet looked at
    std::atomic<bool> m_bStop{false};               // the warmer is going
    bool m_bNoThread = false;                       // no thread could be started: names are dropped
    std::condition_variable m_oWake;                // a batch came, or stop
    std::thread m_thread;
};

} // namespace

bool CSyncState::FindEntry(VDB::TUserFolderRecord& folder, unsigned int fileID,
                           unsigned int& revision, long& modTime, CString* name)
{
    __POSITION* position = folder.Files.FindItemPosition(fileID);
    if (!position)
        return false;
    CString listed;
    unsigned int id = 0, level = 0;
    folder.Files.GetNextItem(position, listed, id, revision, level, modTime);
    if (name)
        *name = listed;
    return true;
}

bool CSyncState::HasPendingChange(unsigned int fileID)
{
    if (std::find(m_localItemFiles.begin(), m_localItemFiles.end(), fileID) !=
        m_localItemFiles.end())
        return true;
    // The disk is the workspace's: in a shared workspace a file another of its clients is
    // changing is as pending as one of ours.
    return m_lockProxy.IsOk() && (m_lockProxy->GetWorkspaceLockFlags(fileID) &
                                  (VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT)) != 0;
}

bool CSyncState::IsCheckedOutHere(unsigned int fileID)
{
    // Checked out as the check-out test of one client counts it (being changed and checked
    // out), by whichever client of this workspace holds the file.
    constexpr unsigned int checkedOut = VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT;
    return m_lockProxy.IsOk() &&
           (m_lockProxy->GetWorkspaceLockFlags(fileID) & checkedOut) == checkedOut;
}

// The progress of the actions, the second hundred of the sync's scale: one unit per folder
// group and per file action, with the files and bytes put in place so far as the step's text.
// Reported when the position moves (at most a hundred times) or a tenth of a second went by,
// and at the end: a sync of many small files spends next to nothing on its progress, what is
// shown when the sync waits is what it reached, and the user's cancel is taken between files.
struct CSyncState::TActionProgress
{
    VRM::IConnectionProxyBase* connection = nullptr;
    const CSyncState* sync = nullptr;
    unsigned int total = 0; // folder groups and file actions
    unsigned int done = 0;  // gone through so far
    unsigned int files = 0; // file actions that write a file
    int position = -1;      // the last one reported
    std::chrono::steady_clock::time_point last;

    void Step()
    {
        ++done;
        if (!connection || total == 0)
            return;
        const int now = static_cast<int>(std::min(done, total) * 100ull / total + 100);
        const auto clock = std::chrono::steady_clock::now();
        const bool due = clock - last >= std::chrono::milliseconds(100);
        if (now == position && !due && done < total)
            return;
        position = now;
        if (due)
            last = clock;
        const CString text = files > 0 ? FilesText(sync->m_strProgressText, sync->m_nFilesPlaced,
                                                   files, sync->m_nBytesPlaced)
                                       : CString();
        connection->OnProgressUpdate(now, files > 0 ? text.wc_str() : nullptr);
    }
};

CString CSyncState::FilesText(const CString& step, unsigned int placed, unsigned int files,
                              unsigned long long bytes)
{
    CString size;
    if (bytes < 1024)
        size.Format(L"%llu bytes", bytes);
    else if (bytes < 1024ull * 1024)
        size.Format(L"%.1f KB", static_cast<double>(bytes) / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        size.Format(L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        size.Format(L"%.2f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    CString text;
    text.Format(L"%s (%u of %u files written, %s)", step.wc_str(), std::min(placed, files), files,
                size.wc_str());
    return text;
}

namespace
{

// Hands the names of the file actions to a name warmer a stretch ahead of the loop that acts
// on them; does nothing for fewer actions than the warmer is worth.
class CWarmAhead
{
public:
    CWarmAhead(CSyncState::TActionMap& actions, VRW::CWorkspace& workspace)
        : m_actions(actions), m_workspace(workspace), m_folder(actions.end())
    {
        size_t files = 0;
        for (const auto& [key, list] : actions)
            files += list.size();
        if (files >= CNameWarmer::kAtLeast)
        {
            m_warmer = std::make_unique<CNameWarmer>();
            m_folder = actions.begin();
        }
    }

    // The loop has come to its reached-th file action: the names up to a stretch beyond it
    // are handed over.
    void Reach(size_t reached)
    {
        if (!m_warmer)
            return;
        std::vector<std::string> names;
        while (m_warmed < reached + CNameWarmer::kAhead && m_folder != m_actions.end())
        {
            const CSyncState::TActionList& actions = m_folder->second;
            if (m_index >= actions.size())
            {
                ++m_folder;
                m_index = 0;
                continue;
            }
            const CSyncState::TAction& action = actions[m_index++];
            ++m_warmed;
            CFilePath local;
            std::string native;
            if (CSyncState::Writes(action.nAction) &&
                m_workspace.MakeExternalFilePath(action.path, local) &&
                VCM::ToFileSystemName(local.GeneratePath(), native))
                names.push_back(std::move(native));
        }
        m_warmer->Add(std::move(names));
    }

private:
    CSyncState::TActionMap& m_actions;
    VRW::CWorkspace& m_workspace;
    std::unique_ptr<CNameWarmer> m_warmer;     // none for few actions
    CSyncState::TActionMap::iterator m_folder; // the group whose names go next
    size_t m_index = 0;                        // the next action of that group
    size_t m_warmed = 0; // file actions whose names were handed over (or that have none)
};

} // namespace

bool CSyncState::ProcessActions(unsigned int target)
{
    TActionProgress progress;
    progress.connection = m_workspace->GetConnection();
    progress.sync = this;
    size_t fileActions = 0;
    for (const auto& [key, list] : m_fileActions)
    {
        fileActions += list.size();
        for (const TAction& action : list)
            progress.files += Writes(action.nAction) ? 1 : 0;
    }
    progress.total = static_cast<unsigned int>(m_folderActions.size() + fileActions);
    DropAddsBelowDeletedFolders(m_folderActions);
    std::vector<unsigned int> refused;
    bool ok = MakeActionFolders(target, refused);
    if (VRM::CUpdateQueue* queue = VRM::CUpdateQueue::s_poInstance)
        queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_PAUSE, Decimal(m_workspace->GetID()).wc_str(),
                           true);
    ok = ok && ListNewFolders(target, refused, progress);
    if (ok)
        PlaceUnplacedFileActions();
    // Each file written comes with a new content for the commit to make durable.
    if (VDB::CTransaction* txn = m_wsSyncProxy->GetTransaction())
        txn->ExpectFileEdits(progress.files);
    ok = ok && ApplyFileActions(target, progress);
    ok = ok && DeleteActionFolders(target, progress);
    return ok;
}

bool CSyncState::MakeActionFolders(unsigned int target, std::vector<unsigned int>& refused)
{
    for (auto& [key, list] : m_folderActions)
    {
        bool groupOk = true;
        for (const TAction& action : list)
        {
            if (!MakesFolder(action.nAction))
                continue;
            // Where no root holds the folder, its name is refused or a link on the way leads
            // out of the root, nothing is made: reported, and the sync goes on without it. A
            // link at the folder's own name is never made or followed into: it goes first
            // when it is the file this sync deletes there, else the folder is refused.
            VCM::CCheckedFolders::CStep checks(m_checkedFolders);
            VCM::CFilePath local;
            VCM::CFilePath root;
            if (!m_workspace->MakeExternalFilePath(action.path, local, &root) ||
                !local.IsWriteSafeUnder(root, false, &m_checkedFolders) ||
                (IsLinkAt(local.GeneratePath()) && !RemoveDeletedLink(key, action, local)))
            {
                Report(MSG_NO_ROOT, Decimal(action.nRevision), VRW::ReportText(action.path));
                refused.push_back(action.nID);
                continue;
            }
            if (!CachedFolder(action.nID, true))
            {
                VDB::TUserFolderRecord record;
                record.FolderID = action.nID;
                record.ChangeLevel = target;
                record.SetSyncLevel(target);
                m_userFolders.emplace(action.nID, record);
                MarkDirty(action.nID);
            }
            TARNIX_INVARIANT(CachedFolder(action.nID, false) != nullptr);
            if (!m_checkedFolders.EnsureFolder(local, 0777))
            {
                Report(MSG_NO_ROOT, Decimal(action.nRevision), VRW::ReportText(action.path));
                groupOk = false;
            }
        }
        if (!groupOk)
            return false;
    }
    return true;
}

bool CSyncState::ListNewFolders(unsigned int target, const std::vector<unsigned int>& refused,
                                TActionProgress& progress)
{
    for (auto& [key, list] : m_folderActions)
    {
        bool ok = true;
        VDB::TUserFolderRecord* parent = CachedFolder(key, false);
        if (parent)
            for (const TAction& action : list)
            {
                if (action.nAction == ACTION_REFETCH || action.nAction == ACTION_WRITE)
                {
                    if (std::find(refused.begin(), refused.end(), action.nID) != refused.end())
                        continue;
                    ProcessActionFolderAdd(*parent, action, target);
                    MarkDirty(key);
                }
                else if (action.nAction != ACTION_DELETE)
                {
                    ok = false;
                    break;
                }
            }
        progress.Step();
        if (!ok)
            return false;
    }
    return true;
}

void CSyncState::PlaceUnplacedFileActions()
{
    auto unplaced = m_fileActions.find(0);
    if (unplaced != m_fileActions.end())
    {
        TActionList actions = std::move(unplaced->second);
        m_fileActions.erase(unplaced);
        for (TAction& action : actions)
        {
            VDB::TUserFolderRecord* record = nullptr;
            const unsigned int id = GetUserFolder(record, action.path);
            if (id == 0)
                continue;
            action.nParentID = id;
            AddFolderFileAction(id, action, false, false);
        }
    }
    TARNIX_INVARIANT(m_fileActions.count(0) == 0);
}

bool CSyncState::ApplyFileActions(unsigned int target, TActionProgress& progress)
{
    // The names the adds and edits look at first, warmed a stretch ahead of them
    // (CNameWarmer): handed over in batches as the fetches go on.
    CWarmAhead warm(m_fileActions, *m_workspace.GetObject());
    size_t reached = 0; // file actions the loop below has come to
    for (auto& [key, list] : m_fileActions)
    {
        if (!CachedFolder(key, true))
            continue;
        DeletesFirstAtTheirPaths(list);
        const size_t folderStart = reached;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (i % 1024 == 0)
            {
                reached = folderStart + i;
                warm.Reach(reached);
            }
            if (!ApplyFileAction(target, key, list[i]))
                return false;
            progress.Step();
        }
        reached = folderStart + list.size();
        MarkDirty(key);
    }
    return true;
}

bool CSyncState::ApplyFileAction(unsigned int target, unsigned int key, const TAction& listed)
{
    const TAction action = listed;
    // The record is looked up for each action: downloads and the folder's own handlers change
    // the cache.
    VDB::TUserFolderRecord& folder = *CachedFolder(key, false);
    // Marked before the action: the next file's fetch may make an interim commit, which
    // performs the deletes journaled so far and must store the record that no longer lists
    // them with it.
    MarkDirty(key);
    unsigned int revision = 0;
    long modTime = 0;
    switch (action.nAction)
    {
    case ACTION_REFETCH:
        // The entry stays pending, so a later sync tries again; the others go on.
        if (!ProcessActionFileAdd(folder, action, target))
            Report(MSG_UPDATE_FAILED, Decimal(action.nRevision), VRW::ReportText(action.path));
        return true;
    case ACTION_WRITE:
    case ACTION_WRITE_RENAMED:
        if (FindEntry(folder, action.nID, revision, modTime))
        {
            if (!ProcessActionFileEdit(folder, action))
                Report(MSG_UPDATE_FAILED, Decimal(action.nRevision), VRW::ReportText(action.path));
        }
        else if (!ProcessActionFileAdd(folder, action, target))
            Report(MSG_ADD_FAILED, VRW::ReportText(action.path));
        return true;
    case ACTION_DELETE:
        ProcessActionFileDelete(folder, action, false);
        return true;
    case ACTION_DROP_ENTRY:
        ProcessActionFileDelete(folder, action, true);
        return true;
    default:
        return false;
    }
}

bool CSyncState::DeleteActionFolders(unsigned int target, TActionProgress& progress)
{
    for (auto& [key, list] : m_folderActions)
    {
        VDB::TUserFolderRecord* parent = CachedFolder(key, false);
        if (!parent)
            continue;
        for (const TAction& action : list)
        {
            if (action.nAction < ACTION_DELETE)
                continue;
            if (action.nAction != ACTION_DELETE)
                return false;
            ProcessActionFolderDelete(*parent, action, target);
            MarkDirty(key);
            progress.Step();
        }
    }
    return true;
}

bool CSyncState::IsLinkRevision(unsigned int fileID, unsigned int revision)
{
    VCM::TObjectInvokeRef<VRW::CFileRevision> rev =
        m_wsSyncProxy->GetFileRevision(fileID, revision);
    if (!rev.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CMIMEType> type = rev->GetMIMEType();
    return type.IsOk() && type->IsSymbolicLink();
}

bool CSyncState::RemoveDeletedLink(unsigned int key, const TAction& folder, const CFilePath& local)
{
    // The deletion is journaled in phase 3, too late for the folder and the files in it; the
    // link goes now, and only when it is the revision the database holds, so nothing is lost
    // whenever the sync stops. Phase 3 then finds the name gone and drops the entry.
    auto group = m_fileActions.find(key);
    VDB::TUserFolderRecord* parent = CachedFolder(key, false);
    if (group == m_fileActions.end() || !parent)
        return false;
    const CString real = local.GeneratePath();
    for (const TAction& file : group->second)
    {
        if (file.nAction != ACTION_DELETE || !file.path.IsEqualTo(folder.path, true))
            continue;
        unsigned int revision = 0;
        long modTime = 0;
        std::string native;
        if (!FindEntry(*parent, file.nID, revision, modTime) || HasPendingChange(file.nID) ||
            !DiskHoldsRevision(real, file.nID, revision & kRevisionMask) ||
            !VCM::ToFileSystemName(real, native) || ::unlink(native.c_str()) != 0)
            return false;
        m_checkedFolders.Forget(native);
        ++m_nFilesDeleted;
        return true;
    }
    return false;
}

bool CSyncState::ProcessActionFolderAdd(VDB::TUserFolderRecord& parent, const TAction& action,
                                        unsigned int target)
{
    if (action.path.GetItemCount() == 0)
        return true;
    const CString name(action.path.GetLastItemText());
    __POSITION* position = parent.SubFolders.GetStartPosition();
    while (position)
    {
        CString listed;
        unsigned int id = 0;
        parent.SubFolders.GetNextItem(position, listed, id);
        if (id != action.nID)
            continue;
        if (listed.CmpNoCase(name) == 0)
            return true;
        parent.SubFolders.RemoveItem(id);
        break;
    }
    if (CheckMessageLimit())
        Report(MSG_FOLDER_ADDING, VRW::ReportText(action.path));
    parent.SubFolders.AddItem(name, action.nID);
    parent.ChangeLevel = target;
    return true;
}

unsigned int CSyncState::KeptRevision(unsigned int listed, unsigned int result)
{
    // A local change that the fetch kept (pending or found on disk) stays recorded on the
    // revision it was made on: its check-out is then out of date, and its check-in cannot
    // undo the revisions since.
    if (m_bLastKept && (listed & kRevisionMask) != 0)
        return listed & kRevisionMask;
    return result;
}

bool CSyncState::ProcessActionFileAdd(VDB::TUserFolderRecord& folder, const TAction& action,
                                      unsigned int target)
{
    if (m_workspace->GetConnection() && CheckMessageLimit())
        Report(MSG_ADDING, VRW::ReportText(action.path));
    long time = 0;
    const unsigned int result =
        GetFileRevision(action, time, action.nAction == ACTION_WRITE_RENAMED);
    // The handlers above may have changed the cache; the record is the cached one.
    VDB::TUserFolderRecord& record = *CachedFolder(folder.FolderID, false);
    unsigned int revision = 0;
    long modTime = 0;
    // The entry's place, looked up once: nothing below changes the listing before it is used.
    __POSITION* const position = record.Files.FindItemPosition(action.nID);
    const bool listed = position != nullptr;
    if (listed)
    {
        __POSITION* at = position;
        CString name;
        unsigned int id = 0, level = 0;
        record.Files.GetNextItem(at, name, id, revision, level, modTime);
    }
    if (result == 0)
    {
        ++m_nFilesFailed;
        // Listed as requested and not recorded, so the next sync fetches it again.
        if (action.nAction != ACTION_REFETCH && !listed && !m_bLastPathRefused)
        {
            record.Files.AddItem(CString(action.path.GetLastItemText()), action.nID,
                                 action.nRevision | kPending, 0, 0);
            MarkDirty(record.FolderID);
        }
        return false;
    }
    record.ChangeLevel = target;
    if (action.nAction == ACTION_REFETCH)
    {
        if (result != 0xFFFFFFFFu && listed)
        {
            record.Files.SetItemRevision(position, KeptRevision(revision, result));
            if (!(result & kPending))
                record.Files.SetItemModTime(position, time);
        }
        return true;
    }
    if (listed)
    {
        Report(MSG_ALREADY_LISTED, VRW::ReportText(action.path));
        return false;
    }
    if (result == 0xFFFFFFFFu)
        return true;
    record.Files.AddItem(CString(action.path.GetLastItemText()), action.nID, result, target, time);
    return true;
}

bool CSyncState::ProcessActionFileEdit(VDB::TUserFolderRecord& folder, const TAction& action)
{
    unsigned int revision = 0;
    long modTime = 0;
    if (!FindEntry(folder, action.nID, revision, modTime))
    {
        Report(MSG_NOT_LISTED, VRW::ReportText(action.path));
        return false;
    }
    if (revision == action.nRevision && !m_bForce)
        return true;
    const bool checkedOut = IsCheckedOutHere(action.nID);
    if (checkedOut)
    {
        const CString real = m_workspace->MakeExternalPath(action.path);
        const bool present = FileExists(real);
        if (present && (revision & kRevisionMask) < (action.nRevision & kRevisionMask) &&
            DiskHoldsRevision(real, action.nID, action.nRevision))
        {
            // The user's file holds the newer revision already (the workspace's own submit of
            // it come back): it lacks nothing, so the entry and the check-out move to it and
            // the disk is left alone.
            if (__POSITION* at = folder.Files.FindItemPosition(action.nID))
            {
                folder.Files.SetItemRevision(at, action.nRevision);
                MarkDirty(folder.FolderID);
            }
            m_movedCheckouts.emplace_back(action.nID, action.nRevision);
            return true;
        }
        if (!m_bForce)
        {
            Report(MSG_CHECKED_OUT, VRW::ReportText(action.path), Decimal(action.nRevision));
            // Its level is put back, so that a sync after the check-out is undone or checked
            // in brings the revision.
            if (__POSITION* at = folder.Files.FindItemPosition(action.nID))
            {
                CString name;
                unsigned int id = 0, listed = 0, level = 0;
                long listedTime = 0;
                folder.Files.GetNextItem(at, name, id, listed, level, listedTime);
                m_failedLevels.push_back({folder.FolderID, action.nID, level});
            }
            return false;
        }
        if (present)
            return true;
    }
    if (CheckMessageLimit())
        Report(MSG_UPDATING, VRW::ReportText(action.path), Decimal(action.nRevision));
    long time = 0;
    const unsigned int result = GetFileRevision(action, time, true);
    VDB::TUserFolderRecord& record = *CachedFolder(folder.FolderID, false);
    __POSITION* position = record.Files.FindItemPosition(action.nID);
    if (!position)
        return false;
    if (result == 0)
    {
        ++m_nFilesFailed;
        // The disk still holds the old revision: marked pending, the entry makes the next
        // sync fetch the file again instead of taking it as synchronised.
        record.Files.SetItemRevision(position, (revision & kRevisionMask) | kPending);
        MarkDirty(record.FolderID);
        CString name;
        unsigned int id = 0, oldRevision = 0, level = 0;
        long oldTime = 0;
        __POSITION* at = position;
        record.Files.GetNextItem(at, name, id, oldRevision, level, oldTime);
        m_failedLevels.push_back({record.FolderID, action.nID, level});
        return false;
    }
    if (result != 0xFFFFFFFFu)
    {
        record.Files.SetItemRevision(position, KeptRevision(revision, result));
        record.Files.SetItemModTime(position, time);
    }
    // A link takes no mode of its own: the change would reach the file it names, or fail the
    // commit where it names none.
    if (checkedOut && !IsLinkRevision(action.nID, action.nRevision))
        if (VDB::CTransaction* txn = m_wsSyncProxy->GetTransaction())
        {
            const CString local = m_workspace->MakeExternalPath(action.path);
            if (!local.empty())
                txn->FileMakeWriteable(local);
        }
    return true;
}

bool CSyncState::ProcessActionFileDelete(VDB::TUserFolderRecord& folder, const TAction& action,
                                         bool keepFile)
{
    unsigned int revision = 0;
    long modTime = 0;
    if (!FindEntry(folder, action.nID, revision, modTime))
        return true;
    const CString local = m_workspace->MakeExternalPath(action.path);
    const bool onDisk = FileExists(local);
    if (!keepFile && onDisk && HasPendingChange(action.nID))
    {
        // A file the user is changing stays, listed, whatever the server did with it.
        Report(MSG_PENDING_KEPT, VRW::ReportText(action.path));
        return true;
    }
    m_deletedPaths.Add(local);
    m_deletedFiles.Add(action.nID);
    m_deletedRevisions.Add(revision & kRevisionMask);
    if (CheckMessageLimit())
        Report(MSG_DELETING, local);
    folder.Files.RemoveItemWithRev(action.nID);
    if (keepFile || !onDisk)
        return true;
    if (!DiskHoldsRevision(local, action.nID, revision & kRevisionMask))
    {
        // Changed on disk since it was written: it stays, now outside version control.
        Report(MSG_KEPT_MODIFIED, VRW::ReportText(action.path));
        return true;
    }
    VCM::CFilePath localPath;
    VCM::CFilePath root;
    // The delete removes the name itself (a link as the link, wherever it points): only the
    // folders on its way must stay inside the root.
    if (!m_workspace->MakeExternalFilePath(action.path, localPath, &root) ||
        !localPath.IsWriteSafeUnder(root, false))
    {
        // A link on the way: the name it reaches is not the workspace's to delete.
        Report(MSG_NO_ROOT, Decimal(revision & kRevisionMask), VRW::ReportText(action.path));
        return true;
    }
    if (VDB::CTransaction* txn = m_wsSyncProxy->GetTransaction())
    {
        txn->FileDelete(local);
        ++m_nFilesDeleted;
    }
    return true;
}

bool CSyncState::ProcessActionFolderDelete(VDB::TUserFolderRecord& parent, const TAction& action,
                                           unsigned int target)
{
    if (!parent.SubFolders.GetStartPosition())
        return true;
    bool listed = false;
    __POSITION* position = parent.SubFolders.GetStartPosition();
    while (position && !listed)
    {
        CString name;
        unsigned int id = 0;
        parent.SubFolders.GetNextItem(position, name, id);
        listed = id == action.nID;
    }
    if (!listed)
        return true;
    if (CheckMessageLimit())
        Report(MSG_FOLDER_DELETING, VRW::ReportText(action.path));
    parent.SubFolders.RemoveItem(action.nID);
    parent.ChangeLevel = target;
    VCM::CFilePath local;
    VCM::CFilePath root;
    if (m_workspace->MakeExternalFilePath(action.path, local, &root) &&
        local.IsWriteSafeUnder(root))
        if (VDB::CTransaction* txn = m_wsSyncProxy->GetTransaction())
            txn->FolderDelete(local.GeneratePath());
    return true;
}

unsigned int CSyncState::GetUserFolder(VDB::TUserFolderRecord*& record, const CFilePath& path)
{
    const VDB::TStreamRecord* local = m_workspace->GetDB()->GetLocalStreamRecord();
    if (!local)
        return 0;
    record = CachedFolder(local->RootFolderID, false);
    if (!record)
        return local->RootFolderID;
    const unsigned long items = path.GetItemCount();
    for (unsigned long depth = 0; depth + 1 < items; ++depth)
    {
        unsigned int id = 0;
        if (!record->SubFolders.FindItem(CString(path.GetItemText(depth)), id))
            return 0;
        record = CachedFolder(id, false);
        if (!record)
            return 0;
    }
    return record->FolderID;
}

} // namespace TARNIX::VRO
