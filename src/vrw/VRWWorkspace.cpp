/*
 * Builds a workspace from its mapping definition, translates paths between stream folders and
 * local roots, and opens and closes the workspace database as attaches come and go. The first
 * Attach takes the shared lock and calls OpenForFirstAttach, which settles leftovers of earlier
 * runs, initialises the database and ends in CheckForRebase; that step may load a newer definition
 * and replace the database object. Detach undoes this when the count returns to 0. The database
 * path worked out by LoadDefinition is the base from which the folders for edits, temporaries and
 * notes are cut. The path lookups depend on the order SortPathMaps gives the pairs, so every
 * change to the maps must end with a sort.
 */
#include "vrw/VRWWorkspace.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <unistd.h>

#include <sys/stat.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

const CFilePath s_oEmptyPath;

CWorkspace::CWorkspace(VRO::CReposViewProxy* proxy, const VDB::TMappingRecord& definition,
                       VDB::TLineEnding lineEnding, bool downloadHistoric)
    : m_pReposViewProxy(proxy), m_eLineEnding(lineEnding), m_bDownloadHistoric(downloadHistoric)
{
    AddProxyRef(m_pReposViewProxy);
    m_nMappingID = definition.ID;
    m_bDatabaseInHome = definition.DBStoredInHomeDir();
    LoadDefinition(definition);
}

CWorkspace::~CWorkspace()
{
    // The database object goes before the lock is released, so no other process can get the
    // workspace for a switch while this one still has its database open.
    m_pWriteTemporaries = nullptr;
    delete m_pDatabase;
    m_pDatabase = nullptr;
    ReleaseLock();
    if (m_nLockFd >= 0)
        ::close(m_nLockFd);
    // SetReposViewProxy swaps the pointer without counting, so the reference given back here is on
    // whichever proxy is held now, not necessarily the one the constructor was given.
    ReleaseProxyRef(m_pReposViewProxy);
}

// Runs from the constructor and again from CheckForRebase when the definition has a newer version.
// The database path comes from the definition's own pair order, since GetDBPath reads the entries
// itself: its first root need not be the first one in m_aoPathMapDests once the pairs are sorted.
void CWorkspace::LoadDefinition(const VDB::TMappingRecord& definition)
{
    m_nStreamID = definition.StreamID;
    m_nVersion = definition.GetVersion();
    m_strStreamName = definition.Stream;
    m_bLockedByUs = definition.IsLockedByUs();
    m_strFriendlyName = definition.GetFriendlyName();
    m_strProjectsPath = definition.GetProjectsPath();
    m_nStreamDataID = definition.GetStreamDataID();
    m_nStreamType = definition.GetStreamType();
    m_tLastSubmitTime = definition.GetLastSubmitTime();
    m_tLastSyncTime = definition.GetLastSyncTime();
    m_bOutOfSync = definition.IsOutOfSync();
    m_bReadOnly = definition.GetReadOnly();
    m_bMonitored = definition.IsMonitored();
    m_bMultiUser = definition.IsMultiUser();
    m_strDatabasePath = GetDBPath(definition);
    definition.GetMultiPathEntries(m_aoPathMapSources, m_aoPathMapDests);
    SortPathMaps();
}

void CWorkspace::AddRef()
{
    m_nRefCount.fetch_add(1);
}

void CWorkspace::ReleaseRef()
{
    // A failed exchange reloads current, so the loop decides again on the fresh count. With a
    // count of 2 and two threads releasing, one takes it from 2 to 1; the other's exchange fails,
    // sees 1, takes it to 0 and deletes. Nothing may touch a member after the delete.
    int current = m_nRefCount.load();
    while (current > 0)
    {
        if (m_nRefCount.compare_exchange_weak(current, current - 1))
        {
            if (current == 1)
                delete this;
            return;
        }
    }
}

CString CWorkspace::GetDBPath(const VDB::TMappingRecord& definition)
{
    VCM::CArray<CFilePath> sources;
    VCM::CArray<CFilePath> roots;
    definition.GetMultiPathEntries(sources, roots);
    // The first root names the database in both layouts. A root "/home/u/my work" gives
    // "_home_u_my_work" in the home layout and "/home/u/my work/.tarnix/workspace" in the other.
    const CString root = roots.GetCount() > 0 ? roots[0].GeneratePath() : CString();
    if (definition.DBStoredInHomeDir())
    {
        CString folder;
        if (VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB())
            folder = connectDB->GetFolder();
        if (folder.empty())
            folder = VRO::COptionsConfig().GetBaseDatabaseDir();
        CString path;
        path.Format(
            L"%s%c%s", folder, L'/',
            VCM::FilePathToName(root, VCM::FPN_SEPARATORS | VCM::FPN_COLON | VCM::FPN_SPACE));
        return path;
    }
    CString dot;
    dot.Format(L"%s%c.tarnix", root, L'/');
    CString underscore;
    underscore.Format(L"%s%c_tarnix", root, L'/');
    // A root with neither folder, such as that of a new workspace, gets the dot folder; the
    // underscore folder is used only when it already exists alone.
    const CString& folder =
        !VCM::CheckFileExists(dot.wc_str()) && VCM::CheckFileExists(underscore.wc_str())
            ? underscore
            : dot;
    return CFilePath::Join(folder, L"workspace");
}

CString CWorkspace::EditsFolder() const
{
    // For "/w/.tarnix/workspace" the last separator is at 10, which gives "/w/.tarnix/edits". A
    // separator at 0 would leave an empty folder name, so it counts as having no folder; the other
    // methods that cut the path test for the same.
    const size_t folderEnd = m_strDatabasePath.rfind(L'/');
    if (folderEnd == CString::npos || folderEnd == 0)
        return CString();
    return m_strDatabasePath.substr(0, folderEnd) + L"/edits";
}

std::string CWorkspace::SyncTemporariesPath() const
{
    const size_t folderEnd = m_strDatabasePath.rfind(L'/');
    if (folderEnd == CString::npos || folderEnd == 0)
        return std::string();
    // The home folder holds the database of every workspace kept there, each under its lock
    // of its own: notes shared there would let the first attach of one workspace sweep the
    // temporaries of a sync working in another, and the end of one sync take another's notes.
    const CString path = m_bDatabaseInHome ? m_strDatabasePath + L".synctemps"
                                           : m_strDatabasePath.substr(0, folderEnd) + L"/synctemps";
    std::string native;
    if (!VCM::ToFileSystemName(path, native))
        return std::string();
    return native;
}

std::string CWorkspace::DatabaseFolder() const
{
    const size_t folderEnd = m_strDatabasePath.rfind(L'/');
    std::string native;
    if (folderEnd == CString::npos || folderEnd == 0 ||
        !VCM::ToFileSystemName(m_strDatabasePath.substr(0, folderEnd), native))
        return std::string();
    return native;
}

// Roots that cannot be written as a file-system name are left out, so the result can be shorter
// than the path maps and its indexes do not match theirs.
std::vector<std::string> CWorkspace::NativeRoots() const
{
    std::vector<std::string> roots;
    for (int i = 0; i < m_aoPathMapDests.GetCount(); ++i)
    {
        std::string native;
        if (VCM::ToFileSystemName(m_aoPathMapDests[i].GeneratePath(), native) && !native.empty())
            roots.push_back(native);
    }
    return roots;
}

std::string CWorkspace::WriteTemporariesPrefix() const
{
    const size_t folderEnd = m_strDatabasePath.rfind(L'/');
    std::string name;
    if (!m_bDatabaseInHome || folderEnd == CString::npos ||
        !VCM::ToFileSystemName(m_strDatabasePath.substr(folderEnd + 1), name))
        return CWriteTemporaryLog::kNotesPrefix;
    return name + "." + CWriteTemporaryLog::kNotesPrefix;
}

// Keeps a log that is already there, and makes none when the database folder has no native name.
void CWorkspace::WatchWriteTemporaries()
{
    const std::string folder = DatabaseFolder();
    if (!m_pWriteTemporaries && !folder.empty())
        m_pWriteTemporaries =
            std::make_unique<CWriteTemporaryLog>(folder, NativeRoots(), WriteTemporariesPrefix());
}

CSyncTemporaryLog* CWorkspace::GetSyncTemporaryLog()
{
    // Several threads may ask for the log first; the lock lets one of them make it. A missing path
    // is not remembered, so the next call tries again. The log stays owned by the workspace.
    std::lock_guard<std::mutex> lock(m_oSyncTemporariesMutex);
    if (!m_pSyncTemporaries)
    {
        const std::string path = SyncTemporariesPath();
        if (path.empty())
            return nullptr;
        m_pSyncTemporaries = std::make_unique<CSyncTemporaryLog>(path);
    }
    return m_pSyncTemporaries.get();
}

CString CWorkspace::EditTempStem(const CString& local) const
{
    const size_t folderEnd = m_strDatabasePath.rfind(L'/');
    const size_t leaf = local.rfind(L'/');
    // A database kept in the home folder lies outside every root of the workspace, where the
    // commit may write nothing: even a root below the home folder keeps its copies beside them.
    if (m_bDatabaseInHome || local.empty() || leaf == CString::npos || folderEnd == CString::npos ||
        folderEnd == 0)
        return local;
    const CString folder = m_strDatabasePath.substr(0, folderEnd);
    const size_t rootEnd = folder.rfind(L'/');
    if (rootEnd == CString::npos)
        return local;
    // The trailing separator is kept so that only whole folder names match: with the database in
    // "/w/.tarnix" the root is "/w/", which "/w/src/a.c" starts with and "/work/a.c" does not. The
    // first then gets the stem "/w/.tarnix/edits/a.c".
    const CString root = folder.substr(0, rootEnd + 1);
    if (local.compare(0, root.length(), root) != 0)
        return local;
    const CString edits = EditsFolder();
    struct stat there = {};
    struct stat here = {};
    // The folder must exist before its device can be read, hence the order of the tests. The
    // devices are compared because a rename cannot cross file systems; a mount point below the
    // root therefore keeps its copies beside the file.
    if (!VCM::EnsureDirectoryExists(edits.wc_str(), false, 0777) ||
        ::stat(edits.utf8_str().data(), &there) != 0 ||
        ::stat(local.substr(0, leaf + 1).utf8_str().data(), &here) != 0 ||
        here.st_dev != there.st_dev)
        return local;
    // The commit renames the copy into the file's folder: one that refuses it refuses the
    // copy now, beside the file, before anything is committed.
    if (::access(local.substr(0, leaf + 1).utf8_str().data(), W_OK) != 0)
        return local;
    return edits + local.substr(leaf);
}

CWSDatabase* CWorkspace::GetDB()
{
    if (!m_pDatabase && !m_bNoDatabase)
        CreateDB();
    return m_pDatabase;
}

// Deletes the old object first, so a pointer taken from GetDB earlier is no longer valid after
// this call. The new object is not open until Init is called on it.
void CWorkspace::CreateDB()
{
    delete m_pDatabase;
    m_pDatabase = new CWSDatabase(this, m_strDatabasePath.wc_str());
}

void CWorkspace::SetNoDatabase()
{
    m_bNoDatabase = true;
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

bool CWorkspace::OpenForFirstAttach(bool outsideSwitch)
{
    CWSDatabase* database = GetDB();
    if (!database)
        return false;
    // A database whose last detach failed is still open: it serves the attach as it is, where
    // opening it again would be refused for good.
    if (database->IsInitialised())
        return true;
    if (outsideSwitch)
    {
        // A switch ended by a crash: finished before the engine is chosen from the files, or
        // its leftovers removed.
        if (!FinishInterruptedSwitch())
            return false;
        // Finishing a switch can delete the database object, so the pointer taken above must be
        // fetched again before use.
        database = GetDB();
        if (!database)
            return false;
    }
    if (!database->Init())
        return false;
    if (outsideSwitch)
    {
        // A database just made has its folder only now: the lock is taken from here on.
        TakeSharedLock();
        SweepEditCopies();
        WatchWriteTemporaries();
        // Runs before the check below, which compares the stored version with the one in memory
        // and should find the finished definition.
        CompleteSwitchDefinition();
    }
    return CheckForRebase();
}

// The mutex guards only the bookkeeping, not the opening itself. A thread first waits for another
// thread's switch, then for an opening under way, then either joins the count or becomes the
// opener. Attaches made by the switching thread pass the first wait, as it would otherwise wait
// for itself.
void CWorkspace::Attach()
{
    std::unique_lock<std::mutex> lock(m_oAttachMutex);
    // A switch replaces the database under the workspace: other threads wait for its end.
    const auto switchOver = [&]
    { return !m_bSwitching || std::this_thread::get_id() == m_oSwitchThread; };
    if (!switchOver())
    {
        m_nWaitingForSwitch.fetch_add(1);
        m_oAttachDone.wait(lock, switchOver);
        m_nWaitingForSwitch.fetch_sub(1);
    }
    if (m_bOpening)
    {
        // Another thread is opening the database: its outcome is ours.
        const unsigned int openings = m_nOpenings;
        m_oAttachDone.wait(lock, [&] { return !m_bOpening; });
        // Failure is shared only when an opening really ended and nobody is attached. If the
        // opening succeeded but its owner has already detached again, the count is 0 without a
        // failure, and this thread goes on to open the database itself.
        if (m_nOpenings != openings && m_bLastOpeningFailed && m_nAttachCount.load() == 0)
            throw EWorkspaceNotInitialised();
    }
    if (m_nAttachCount.load() > 0)
    {
        m_nAttachCount.fetch_add(1);
        return;
    }
    // From here m_bOpening stands in for the mutex: other attachers and detachers wait on
    // m_oAttachDone until it is cleared.
    m_bOpening = true;
    const bool outsideSwitch = !m_bSwitching;
    lock.unlock();
    bool opened = false;
    try
    {
        // During a switch the workspace lock belongs to the switch, so an attach from its thread
        // neither takes it nor gives it back on failure.
        opened = (!outsideSwitch || TakeSharedLock()) && OpenForFirstAttach(outsideSwitch);
        if (!opened && outsideSwitch)
            ReleaseLock();
    }
    catch (...)
    {
        if (outsideSwitch)
            ReleaseLock();
        // The flag must be cleared and the waiters woken before the exception leaves, or they
        // would wait forever.
        lock.lock();
        m_bOpening = false;
        ++m_nOpenings;
        m_bLastOpeningFailed = true;
        m_oAttachDone.notify_all();
        throw;
    }
    lock.lock();
    m_bOpening = false;
    ++m_nOpenings;
    m_bLastOpeningFailed = !opened;
    // Set under the mutex before the waiters wake, so they find a count above 0 and add
    // themselves: one opener and two waiters end at 3.
    if (opened)
        m_nAttachCount.store(1);
    m_oAttachDone.notify_all();
    if (!opened)
        throw EWorkspaceNotInitialised();
}

void CWorkspace::Detach()
{
    std::unique_lock<std::mutex> lock(m_oAttachMutex);
    m_oAttachDone.wait(lock, [&] { return !m_bOpening; });
    if (m_nAttachCount.load() <= 0)
        return;
    // fetch_sub returns the count before the decrement: 3 means two attaches remain, and 1 means
    // this was the last. The mutex stays held from here to the end, so a new Attach cannot begin
    // until the database is detached and the lock released.
    if (m_nAttachCount.fetch_sub(1) > 1)
        return;
    // The lock goes after the detach, whatever the detach throws.
    struct CRelease
    {
        CWorkspace* m_pWorkspace;
        ~CRelease()
        {
            if (!m_pWorkspace->m_bSwitching)
                m_pWorkspace->ReleaseLock();
        }
    } release{this};
    if (CWSDatabase* const database = GetDB())
        database->DetachFromDatabase();
    // When the detach throws, this and the deletion are skipped and left for a later last detach.
    m_pWriteTemporaries = nullptr;
    if (m_bDeleteAtDetach)
        DeleteDBNoLock();
}

bool CWorkspace::CheckForRebase()
{
    CWSDatabase* const database = GetDB();
    if (!database || !database->GetDB())
        return true;
    // Starts as the time last seen, so a call that leaves it alone counts as no change. The
    // comparison spares the connection database a lookup on each first attach.
    VCM::CTimestamp modified = m_tDatabaseTimeSeen;
    database->GetDB()->GetLastModTime(modified);
    if (m_bDatabaseTimeSeen && modified == m_tDatabaseTimeSeen)
        return true;
    m_tDatabaseTimeSeen = modified;
    m_bDatabaseTimeSeen = true;

    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return true;
    VDB::TMappingRecord definition;
    bool found = false;
    try
    {
        VRM::CConnectDBAutoAttach attach(connectDB);
        definition.ID = m_nMappingID;
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, nullptr);
        found = it.GetEqual(&definition);
    }
    catch (EBaseException&)
    {
        // An unreadable connection database does not fail the attach; the workspace carries on
        // with the definition it has.
        return true;
    }
    if (!found || definition.GetVersion() <= m_nVersion)
        return true;

    LoadDefinition(definition);
    if (definition.DBStoredInHomeDir())
        m_bDatabaseInHome = true;
    // Must follow LoadDefinition, which sets the path the new object is made with.
    CreateDB();
    // A reopening that fails fails the attach that asked for it.
    if (!m_pDatabase->Init())
        return false;
    // Records the time of the reopened database, as the next first attach would otherwise take it
    // for a change and look the definition up again.
    VCM::CTimestamp reopened = m_tDatabaseTimeSeen;
    m_pDatabase->GetDB()->GetLastModTime(reopened);
    m_tDatabaseTimeSeen = reopened;
    return true;
}

void CWorkspace::AddPathMap(const CFilePath& source, const CFilePath& destination)
{
    m_aoPathMapSources.Add(source);
    m_aoPathMapDests.Add(destination);
    SortPathMaps();
}

// Both arrays are swapped together, because index i must name the same pair in each. A longer text
// sorts above its own prefix, so "src", "src/lib" become "src/lib", "src", and a file below
// "src/lib" meets the more specific pair first. Equal texts are not swapped and keep their order.
void CWorkspace::SortPathMaps()
{
    const int count = m_aoPathMapSources.GetCount();
    for (int end = count - 1; end > 0; --end)
        for (int i = 0; i < end; ++i)
        {
            const CString first = m_aoPathMapSources[i].GeneratePath();
            const CString second = m_aoPathMapSources[i + 1].GeneratePath();
            if (first.CompareNoCase(second.wc_str()) < 0)
            {
                const CFilePath source = m_aoPathMapSources[i];
                m_aoPathMapSources[i] = m_aoPathMapSources[i + 1];
                m_aoPathMapSources[i + 1] = source;
                const CFilePath destination = m_aoPathMapDests[i];
                m_aoPathMapDests[i] = m_aoPathMapDests[i + 1];
                m_aoPathMapDests[i + 1] = destination;
            }
        }
}

// The reference points into the array, so it holds only until the maps are next added to, sorted
// or reloaded.
const CFilePath& CWorkspace::GetPathMapSource(int n) const
{
    return n >= 0 && n < m_aoPathMapSources.GetCount() ? m_aoPathMapSources[n] : s_oEmptyPath;
}

const CFilePath& CWorkspace::GetPathMapDest(int n) const
{
    return n >= 0 && n < m_aoPathMapDests.GetCount() ? m_aoPathMapDests[n] : s_oEmptyPath;
}

bool CWorkspace::ManagesPath(const CFilePath& local, CFilePath* root,
                             CFilePath* workspacePath) const
{
    for (int i = 0; i < m_aoPathMapDests.GetCount(); ++i)
    {
        CFilePath rest;
        // True when local lies at or below the root; rest receives the items after it. With "/w"
        // mapped to "src", "/w/a/b.c" leaves "a/b.c" and gives the workspace path "src/a/b.c".
        if (!local.IsSupersetOf(m_aoPathMapDests[i], &rest, false))
            continue;
        if (workspacePath)
        {
            CFilePath result = m_aoPathMapSources[i];
            result.Append(rest);
            *workspacePath = result;
        }
        if (root)
            *root = m_aoPathMapDests[i];
        return true;
    }
    return false;
}

// The one test behind the stream-side lookups, so they agree on which pair manages a path. The
// index is not checked; callers keep it within the maps.
bool CWorkspace::PathMapCovers(int n, const CFilePath& workspacePath, CFilePath* rest) const
{
    return workspacePath.IsSupersetOf(m_aoPathMapSources[n], rest, false);
}

bool CWorkspace::ManagesPathSrc(const CFilePath& workspacePath) const
{
    for (int i = 0; i < m_aoPathMapSources.GetCount(); ++i)
        if (PathMapCovers(i, workspacePath, nullptr))
            return true;
    return false;
}

bool CWorkspace::GetRootForPath(const CFilePath& workspacePath, CFilePath& root) const
{
    for (int i = 0; i < m_aoPathMapSources.GetCount(); ++i)
        if (PathMapCovers(i, workspacePath, nullptr))
        {
            root = m_aoPathMapDests[i];
            return true;
        }
    return false;
}

// The first covering pair decides: when the path is refused under its root, no wider pair is
// tried. By then root has already been written, so callers must go by the return value.
bool CWorkspace::MakeExternalFilePath(const CFilePath& workspacePath, CFilePath& local,
                                      CFilePath* root) const
{
    for (int i = 0; i < m_aoPathMapSources.GetCount(); ++i)
    {
        CFilePath rest;
        if (!PathMapCovers(i, workspacePath, &rest))
            continue;
        if (root)
            *root = m_aoPathMapDests[i];
        // The path is the mapped folder itself, so the answer is the root and there are no item
        // names to check.
        if (rest.GetItemCount() == 0)
        {
            local = m_aoPathMapDests[i];
            return true;
        }
        // Workspace paths come from the server and the database: they reach the disk only
        // as plain names below the root, never into the workspace's database folder.
        return local.AssignUnderRoot(m_aoPathMapDests[i], rest,
                                     CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
    }
    return false;
}

CString CWorkspace::MakeExternalPath(const CFilePath& workspacePath) const
{
    CFilePath local;
    if (!MakeExternalFilePath(workspacePath, local))
        return CString();
    return local.GeneratePath();
}

// True without any pair, or with a single pair that maps the stream's root.
bool CWorkspace::IsSimpleWorkspace() const
{
    const int count = m_aoPathMapSources.GetCount();
    return count == 0 || (count == 1 && m_aoPathMapSources[0].GetItemCount() == 0);
}

CString CWorkspace::GetDisplayName() const
{
    if (!m_strFriendlyName.empty())
        return m_strFriendlyName;
    // Index 0 is the first pair in sorted order; a root "/home/u/game" shows as "game".
    const CFilePath& root = GetPathMapDest(0);
    if (root.GetItemCount() == 0)
        return CString();
    return CString(root.GetLastItemText());
}

CString CWorkspace::GetDisplayStreamPath() const
{
    return m_strProjectsPath.empty() ? m_strStreamName : m_strProjectsPath;
}

CString CWorkspace::GetDisplayStreamType() const
{
    static const wchar_t* const kNames[] = {L"Project", L"Version", L"Feature",
                                            L"Task",    L"Release", L"Folder"};
    // The names stand in the order of the type numbers, 0 to 5. The type is unsigned, so this one
    // test covers every other value, including 6 for a plain stream, which falls through to
    // "Stream".
    if (m_nStreamType < sizeof(kNames) / sizeof(kNames[0]))
        return CString(kNames[m_nStreamType]);
    return CString(L"Stream");
}

unsigned int CWorkspace::GetRootFolderID()
{
    // Looks at the member instead of calling GetDB, so asking for the ID never creates a database
    // object.
    if (!m_pDatabase)
        return 0;
    return m_pDatabase->GetStreamRecord(WS_STREAM_LOCAL)->RootFolderID;
}

} // namespace TARNIX::VRW
