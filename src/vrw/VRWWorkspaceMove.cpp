#include "vrw/VRWWorkspace.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vrw/VRWWSDatabase.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Moving a workspace to another root, and deleting its database.
//
// A move is all or nothing: the root folder is renamed (rename(2), so never across file
// systems and never onto a folder that holds anything), then every file of a home-folder
// database is renamed to the name the new root gives it, and only then is the definition
// rewritten. A step that fails undoes the renames before it, so the workspace is left where
// it was with its database and definition.

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
constexpr unsigned int kReleaseWaitMs = 5000;

constexpr TMsgID MSG_MOVE_NOT_SIMPLE = 0x40000101;
constexpr TMsgID MSG_MOVE_FAILED = 0x40000102;
constexpr TMsgID MSG_MOVE_TARGET_IN_USE = 0x40000103;
constexpr TMsgID MSG_MOVE_NO_DEFINITION = 0x80000362;
constexpr TMsgID MSG_MOVE_EXCEPTION = 0x80000363;
constexpr TMsgID MSG_DATABASE_FILE_NOT_REMOVED = 0x400000DD;

// Every file either engine keeps for a database path, and the name a replaced SQLite file
// carries for a moment during a stream switch.
const wchar_t* const kDatabaseSuffixes[] = {
    L".db",      L".db-wal",      L".db-shm",      L".db-journal",      L".db-old",
    L"_blob.db", L"_blob.db-wal", L"_blob.db-shm", L"_blob.db-journal", L".tdf",
    L".tbf",     L".tlf",         L".tpf",
};

// Stream switches build the new database beside the old one under this suffix.
const wchar_t* const kRebaseSuffix = L"_rb";

CString Suffixed(const CString& base, const wchar_t* suffix)
{
    CString text;
    text.Format(L"%s%s", base, suffix);
    return text;
}

bool Native(const CString& path, std::string& out)
{
    return !path.empty() && VCM::ToFileSystemName(path, out);
}

// lstat: a link counts as what it is, never as its target.
bool Exists(const CString& path)
{
    std::string native;
    struct stat st;
    return Native(path, native) && ::lstat(native.c_str(), &st) == 0;
}

// What lies at the path a workspace's root is to be moved to.
enum class ETarget
{
    MISSING,      // nothing
    EMPTY_FOLDER, // a folder that holds nothing
    OCCUPIED,     // anything else: a folder that holds something, a file, a link
};

ETarget TargetState(const CString& path)
{
    std::string native;
    if (!Native(path, native))
        return ETarget::OCCUPIED;
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0)
        return errno == ENOENT ? ETarget::MISSING : ETarget::OCCUPIED;
    if (!S_ISDIR(st.st_mode))
        return ETarget::OCCUPIED;
    DIR* const folder = ::opendir(native.c_str());
    if (!folder)
        return ETarget::OCCUPIED;
    ETarget state = ETarget::EMPTY_FOLDER;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        {
            state = ETarget::OCCUPIED;
            break;
        }
    ::closedir(folder);
    return state;
}

bool Rename(const CString& from, const CString& to)
{
    std::string a;
    std::string b;
    return Native(from, a) && Native(to, b) && ::rename(a.c_str(), b.c_str()) == 0;
}

// The renames done so far, undone in reverse order unless the move went through.
class CRenameLog
{
public:
    CRenameLog() = default;
    CRenameLog(const CRenameLog&) = delete;
    CRenameLog& operator=(const CRenameLog&) = delete;
    ~CRenameLog()
    {
        if (m_bKeep)
            return;
        for (auto it = m_aDone.rbegin(); it != m_aDone.rend(); ++it)
            Rename(it->second, it->first);
    }
    bool Do(const CString& from, const CString& to)
    {
        if (!Rename(from, to))
            return false;
        m_aDone.emplace_back(from, to);
        return true;
    }
    void Keep() { m_bKeep = true; }

private:
    std::vector<std::pair<CString, CString>> m_aDone; // (from, to) in the order done
    bool m_bKeep = false;                             // the move went through
};

} // namespace

namespace
{
// The database's files renamed after the root, when its name follows the root: every file of
// either engine goes, and none may replace a file of another workspace. False when they could
// not all be moved (what was renamed is renamed back by the log).
bool MoveDatabaseFiles(CRenameLog& renames, const CString& oldDB, const CString& newDB)
{
    if (newDB == oldDB)
        return true;
    for (const wchar_t* suffix : kDatabaseSuffixes)
        if (Exists(Suffixed(newDB, suffix)))
            return false;
    for (const wchar_t* suffix : kDatabaseSuffixes)
        if (Exists(Suffixed(oldDB, suffix)) &&
            !renames.Do(Suffixed(oldDB, suffix), Suffixed(newDB, suffix)))
            return false;
    return true;
}

CString MappingText(unsigned int mappingID)
{
    CString id;
    id.Format(L"%d", static_cast<int>(mappingID));
    return id;
}
} // namespace

int CWorkspace::Move(const CFilePath& newRoot)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (!IsSimpleWorkspace())
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_NOT_SIMPLE);
        return 1;
    }
    const CString oldRootText = MakeExternalPath(CFilePath());
    const CString newRootText = newRoot.GeneratePath();
    // Only a missing target or an empty folder may take the workspace: rename(2) replaces an
    // empty folder and never one that holds anything.
    if (newRoot.GetItemCount() == 0 || TargetState(newRootText) == ETarget::OCCUPIED)
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_TARGET_IN_USE, newRootText);
        return 1;
    }

    try
    {
        const bool wasDetached = ReleaseForMove();
        VDB::TMappingRecord definition;
        const bool moved = MoveRootAndDefinition(newRoot, oldRootText, newRootText, definition);
        if (moved)
        {
            m_strDatabasePath = GetDBPath(definition);
            definition.GetMultiPathEntries(m_aoPathMapSources, m_aoPathMapDests);
            SortPathMaps();
            m_bDatabaseInHome = definition.DBStoredInHomeDir();
        }
        if (m_bNoDatabase)
            return moved ? 0 : 1;
        CreateDB();
        const bool opened = m_pDatabase->Init();
        if (opened && wasDetached)
            m_pDatabase->DetachFromDatabase();
        if (opened && m_nAttachCount.load() > 0)
            WatchWriteTemporaries();
        if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
            queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_WORKSPACE_ADDED,
                               MappingText(m_nMappingID).wc_str(), true);
        return moved && opened ? 0 : 1;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_MOVE_EXCEPTION);
        return 1;
    }
}

bool CWorkspace::ReleaseForMove()
{
    const bool wasDetached =
        m_pDatabase && m_pDatabase->GetDB() && m_pDatabase->GetDB()->IsDetached();
    delete m_pDatabase;
    m_pDatabase = nullptr;
    // Its notes go with the database folder; the roots change.
    m_pWriteTemporaries = nullptr;
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
    {
        unsigned int result = 0;
        queue->MakeRequest(VRM::CUpdateQueue::REQUEST_RELEASE_WORKSPACE,
                           MappingText(m_nMappingID).wc_str(), true, result, kReleaseWaitMs);
        // Time for the other users of the workspace to let go of it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return wasDetached;
}

bool CWorkspace::MoveRootAndDefinition(const CFilePath& newRoot, const CString& oldRootText,
                                       const CString& newRootText, VDB::TMappingRecord& definition)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CRenameLog renames;
    if (!renames.Do(oldRootText, newRootText))
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_FAILED, oldRootText, newRootText);
        return false;
    }
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
    definition.ID = m_nMappingID;
    if (!it.GetEqual(&definition, true))
    {
        if (connection)
            connection->ReportMessage(MSG_MOVE_NO_DEFINITION, MappingText(m_nMappingID));
        return false;
    }
    VCM::CArray<CFilePath> roots;
    for (int i = 0; i < m_aoPathMapSources.GetCount(); ++i)
        roots.Add(newRoot);
    const CString oldPath = definition.Path;
    definition.SetMultiPathEntries(m_aoPathMapSources, roots);
    if (oldPath.empty() || oldPath == oldRootText)
        definition.Path = newRootText;
    if (definition.DBStoredInHomeDir())
    {
        const CString oldDB = m_strDatabasePath;
        const CString newDB = GetDBPath(definition);
        if (!MoveDatabaseFiles(renames, oldDB, newDB))
        {
            if (connection)
                connection->ReportMessage(MSG_MOVE_FAILED, oldDB, newDB);
            return false;
        }
    }
    it.Update(&definition);
    it.Close();
    txn.Commit();
    renames.Keep();
    return true;
}

void CWorkspace::DeleteDB()
{
    // Another thread may be opening the database or be using it (a window's status question
    // about the workspace): the files go once the last attach has ended, never under it. An
    // attach that comes after this finds no database.
    std::unique_lock<std::mutex> lock(m_oAttachMutex);
    m_oAttachDone.wait(lock, [&] { return !m_bOpening; });
    if (m_nAttachCount.load() > 0)
    {
        m_bDeleteAtDetach = true;
        return;
    }
    DeleteDBNoLock();
}

void CWorkspace::DeleteDBNoLock()
{
    m_bDeleteAtDetach = false;
    delete m_pDatabase;
    m_pDatabase = nullptr;
    m_pWriteTemporaries = nullptr;
    // Every file of either engine: a write-ahead log left beside a new database of the same
    // name would be replayed into it.
    for (const wchar_t* suffix : kDatabaseSuffixes)
    {
        const CString file = Suffixed(m_strDatabasePath, suffix);
        if (Exists(file))
            DeleteWorkspaceFile(file);
    }
    SetNoDatabase();
}

void CWorkspace::DeleteWorkspaceFile(const CString& path)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    bool allowed = false;
    const CString rebase = Suffixed(m_strDatabasePath, kRebaseSuffix);
    for (const wchar_t* suffix : kDatabaseSuffixes)
        if (path == Suffixed(m_strDatabasePath, suffix) || path == Suffixed(rebase, suffix))
            allowed = true;
    std::string native;
    struct stat st;
    bool removed = false;
    if (allowed && !m_strDatabasePath.empty() && Native(path, native))
    {
        if (::lstat(native.c_str(), &st) != 0)
            removed = errno == ENOENT;
        else if (!S_ISDIR(st.st_mode))
            removed = ::unlink(native.c_str()) == 0;
    }
    if (!removed && connection)
        connection->ReportMessage(MSG_DATABASE_FILE_NOT_REMOVED, path);
}

} // namespace TARNIX::VRW
