#include "vrw/VRWRebaseHelper.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWDiskLookAhead.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
// Top bit of a file entry's revision: a download was asked for and has not finished.
constexpr unsigned int kPendingDownload = 0x80000000u;
constexpr const wchar_t* kSCCFileName = L"mssccprj.scc";
// Threads of the look at the disk beside the filling of the new database.
constexpr unsigned int kMaxLookAheadThreads = 3;
// Files the look keeps what it found for (some 60 bytes each); a larger tree is looked at by
// the comparison itself, as it goes.
constexpr size_t kMaxLookAheadFiles = 500000;
struct ELookAheadTooLarge
{
};

// Up to four rows per listed file in a table (a short history) are walked rather than looked
// up.
size_t HeadsRowLimit(size_t files)
{
    return 4 * files + 1024;
}

// The helpers whose UpdateRebaseDB is filling a database, with it.
std::mutex s_oFillingMutex;
std::vector<std::pair<const CWSDatabase*, CRebaseHelper*>> s_aFilling;

unsigned int LookAheadThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = 0;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        processors = CPU_COUNT(&set);
    // One processor stays with the thread that fills the database.
    return static_cast<unsigned int>(
        std::clamp(processors - 1, 1, static_cast<int>(kMaxLookAheadThreads)));
}

CFilePath Child(const CFilePath& folder, const CString& name)
{
    CFilePath path = folder;
    path.Add(name);
    return path;
}

// Whether a listed name is one plain ASCII item that the workspace's checked join takes as it
// is, in any folder (not the database folder's name either). Its bytes are then its
// file-system name too. Any other name goes through the join itself.
bool IsPlainAsciiItem(const unsigned char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] >= 0x80)
            return false;
    return CFilePath::IsSafeOutsideItemAnywhere(reinterpret_cast<const char*>(bytes), n,
                                                CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
}

// What the bytes at a file-system path are, as they lie, to a SHA-1 value.
enum class ERawBytes
{
    MATCH,      // a regular file whose bytes have the value
    DIFFER,     // a regular file whose bytes do not
    NOT_A_FILE, // a link (not followed), a device, a pipe, or nothing that could be read
};

ERawBytes RawBytesAgainstHash(const std::string& native, const unsigned char* hash)
{
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ERawBytes::NOT_A_FILE;
    struct stat st;
    ERawBytes result = ERawBytes::NOT_A_FILE;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    {
        VCM::CSHA1Digest sha;
        sha.Init();
        unsigned char block[64 * 1024];
        bool read = true;
        for (;;)
        {
            const ssize_t n = ::read(fd, block, sizeof(block));
            if (n == 0)
                break;
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                read = false;
                break;
            }
            sha.Update(block, static_cast<unsigned long>(n));
        }
        if (read)
            result = std::memcmp(sha.GetDigest().GetData(), hash, 20) == 0 ? ERawBytes::MATCH
                                                                           : ERawBytes::DIFFER;
    }
    ::close(fd);
    return result;
}

// The folder's sync level and each of its files', no name made (in the stored listing itself
// where it is not loaded).
void SetWalkLevel(VDB::TUserFolderRecord& record, unsigned int level)
{
    record.SetSyncLevel(level);
}

} // namespace

// A local folder held open while its files are looked at: each look resolves one name
// instead of the whole path.
class CLocalFolder
{
public:
    explicit CLocalFolder(const CString& local)
    {
        if (!local.empty() && VCM::ToFileSystemName(local, m_strNative) && !m_strNative.empty())
            m_nFD = ::open(m_strNative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_strNative += '/';
    }
    ~CLocalFolder()
    {
        if (m_nFD >= 0)
            ::close(m_nFD);
    }
    CLocalFolder(const CLocalFolder&) = delete;
    CLocalFolder& operator=(const CLocalFolder&) = delete;

    // The folder's file-system path with a slash at the end.
    const std::string& Native() const { return m_strNative; }

    // stat of the file-system path, through the open folder when the path names an entry of
    // it; false when there is nothing there.
    bool Stat(const std::string& native, struct stat& st) const
    {
        if (m_nFD >= 0 && native.size() > m_strNative.size() &&
            native.compare(0, m_strNative.size(), m_strNative) == 0 &&
            native.find('/', m_strNative.size()) == std::string::npos)
            return ::fstatat(m_nFD, native.c_str() + m_strNative.size(), &st, 0) == 0;
        return ::stat(native.c_str(), &st) == 0;
    }

    // stat of the entry of that file-system name in the folder.
    bool StatName(const std::string& name, struct stat& st) const
    {
        if (m_nFD >= 0)
            return ::fstatat(m_nFD, name.c_str(), &st, 0) == 0;
        return ::stat((m_strNative + name).c_str(), &st) == 0;
    }

private:
    std::string m_strNative; // the folder's file-system path with a slash at the end
    int m_nFD = -1;          // open on it; -1 when it could not be opened
};

CRebaseHelper::CRebaseHelper(CWorkspace* workspace, unsigned int newStreamID)
    : m_pWorkspace(workspace), m_pConnection(workspace ? workspace->GetConnection() : nullptr),
      m_nNewStreamID(newStreamID)
{
    if (m_pConnection)
        m_pConnection->OnMultiProgressBegin(L"Switching Workspace", 7);
}

CRebaseHelper::~CRebaseHelper()
{
    FinishOldHeads();
    ReleaseIterators();
    if (m_pConnection)
        m_pConnection->OnMultiProgressEnd();
}

void CRebaseHelper::ReleaseIterators()
{
    m_pOldFolders.reset();
    m_pNewFolders.reset();
    m_pOldFiles.reset();
    m_pNewFiles.reset();
    m_pOldRevisions.reset();
    m_pNewRevisions.reset();
}

CRebaseHelper* CRebaseHelper::FillingDatabase(const CWSDatabase* db)
{
    std::lock_guard<std::mutex> lock(s_oFillingMutex);
    for (const auto& [filled, helper] : s_aFilling)
        if (filled == db)
            return helper;
    return nullptr;
}

bool CRebaseHelper::UpdateRebaseDB()
{
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    if (!server || !m_pWorkspace)
    {
        FinishOldHeads();
        return true;
    }
    // The heads the update reads of the database it fills are handed here while it runs.
    struct TFilling
    {
        std::pair<const CWSDatabase*, CRebaseHelper*> m_oEntry;
        explicit TFilling(std::pair<const CWSDatabase*, CRebaseHelper*> entry) : m_oEntry(entry)
        {
            std::lock_guard<std::mutex> lock(s_oFillingMutex);
            s_aFilling.push_back(m_oEntry);
        }
        ~TFilling()
        {
            std::lock_guard<std::mutex> lock(s_oFillingMutex);
            s_aFilling.erase(std::find(s_aFilling.begin(), s_aFilling.end(), m_oEntry));
        }
    };
    m_oHandedNewHeads = THeads();
    bool updated = false;
    {
        const TFilling filling({m_pWorkspace->GetDB(), this});
        try
        {
            updated = server->UpdateAndIntegrate(*m_pWorkspace, m_nNewStreamID);
        }
        catch (...)
        {
            FinishOldHeads();
            throw;
        }
    }
    // The old database's heads were read beside the update: the thread ends with it, before
    // anything else looks at the old database.
    FinishOldHeads();
    return !updated;
}

bool CRebaseHelper::SyncNewContent()
{
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    return server && m_pWorkspace && server->SyncToLatest(*m_pWorkspace);
}

void CRebaseHelper::Step(unsigned int& counter)
{
    ++counter;
    if (m_pConnection)
        m_pConnection->OnProgressUpdate(static_cast<int>(counter), nullptr);
}

bool CRebaseHelper::CompareUserFolders(CWSDatabase* oldDB, CWSDatabase* newDB)
{
    FinishOldHeads();
    if (!oldDB || !newDB || !oldDB->GetDB() || !newDB->GetDB())
        return false;
    m_pOldDB = oldDB;
    m_pNewDB = newDB;
    m_pOldFolders = std::make_unique<VDB::CIterator<VDB::TUserFolderRecord>>(
        &oldDB->GetUserFolderTable(), 0, nullptr);
    m_pOldFiles =
        std::make_unique<VDB::CIterator<VDB::TFileRecord>>(&oldDB->GetFileTable(), 0, nullptr);
    m_pOldRevisions = std::make_unique<VDB::CIterator<VDB::TFileRevRecord>>(
        &oldDB->GetFileRevTable(), 0, nullptr);
    // The walk reads every folder, file and head revision once: a record cache would only
    // churn. The new folders are written back, so their cursor keeps the cache.
    m_pOldFolders->BypassCache();
    m_pOldFiles->BypassCache();
    m_pOldRevisions->BypassCache();

    const CFilePath root;
    size_t files = 0;
    unsigned int count = 0;
    if (m_pLookAhead && m_pLookAheadDB == oldDB)
    {
        // The look-ahead walked the same tree.
        m_pLookAhead->Finish();
        count = m_nLookAheadFolders;
        files = m_nLookAheadFiles;
    }
    else
    {
        m_pLookAhead.reset();
        VDB::CIterator<VDB::TUserFolderRecord> it(&oldDB->GetUserFolderTable(), 0, nullptr);
        it.BypassCache();
        count = CountSubFolders(oldDB, it, root, files);
    }
    LoadBothHeads(oldDB, newDB, HeadsRowLimit(files));
    SwitchPoint("heads");

    VDB::CTransaction txn(newDB->GetDB(), kLockTimeoutMs);
    if (m_pConnection)
        m_pConnection->OnProgressBegin(L"Comparing User Folders", static_cast<int>(count), false,
                                       false);
    bool ok = false;
    try
    {
        m_pNewFolders = std::make_unique<VDB::CIterator<VDB::TUserFolderRecord>>(
            &newDB->GetUserFolderTable(), 0, &txn);
        m_pNewFiles =
            std::make_unique<VDB::CIterator<VDB::TFileRecord>>(&newDB->GetFileTable(), 0, &txn);
        m_pNewRevisions = std::make_unique<VDB::CIterator<VDB::TFileRevRecord>>(
            &newDB->GetFileRevTable(), 0, &txn);
        m_pNewFiles->BypassCache();
        m_pNewRevisions->BypassCache();
        unsigned int counter = 0;
        ok = ProcessSubFolder(counter, &txn, oldDB, newDB, root);
        SwitchPoint("walked");
        ReleaseIterators();
        if (ok && m_bHasCommitRecord && !WriteSwitchRecord(*newDB, txn, &m_oCommitRecord))
            ok = false;
        if (ok)
            txn.Commit();
        else
            txn.Abort();
    }
    catch (...)
    {
        ReleaseIterators();
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
        throw;
    }
    if (m_pConnection)
        m_pConnection->OnProgressEnd();
    return ok;
}

void CRebaseHelper::StartDiskLookAhead(CWSDatabase* oldDB)
{
    m_pLookAhead.reset();
    m_pLookAheadDB = nullptr;
    if (!oldDB || !oldDB->GetDB() || oldDB->GetDB()->IsDetached() || !m_pWorkspace)
        return;
    // A switch's workspace maps its root alone: the walk's folders lie below that one root,
    // taken here so that the walk beside the update needs nothing of the workspace.
    m_bLookAheadMapped = m_pWorkspace->IsSimpleWorkspace() &&
                         m_pWorkspace->MakeExternalFilePath(CFilePath(), m_oLookAheadRoot);
    StartOldHeads(oldDB);
}

bool CRebaseHelper::WalkForLookAhead(CWSDatabase* oldDB)
{
    m_pLookAhead = std::make_unique<CDiskLookAhead>();
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&oldDB->GetUserFolderTable(), 0, nullptr);
        it.BypassCache();
        size_t files = 0;
        m_nLookAheadFolders = CountSubFolders(oldDB, it, CFilePath(), files, true);
        m_nLookAheadFiles = files;
    }
    catch (EBaseException&)
    {
        // The comparison looks at each file itself.
        m_pLookAhead.reset();
        return false;
    }
    catch (ELookAheadTooLarge&)
    {
        m_pLookAhead.reset();
        return false;
    }
    m_pLookAheadDB = oldDB;
    m_pLookAhead->Start(LookAheadThreads());
    return true;
}

void CRebaseHelper::StartOldHeads(CWSDatabase* oldDB)
{
    FinishOldHeads();
    m_oEarlyOldHeads = THeads();
    m_pEarlyOldDB = nullptr;
    m_pOldHeadsFailure = nullptr;
    const VDB::TStreamRecord* const local = oldDB->GetLocalStreamRecord();
    if (!local)
        return;
    // The thread has the old database to itself until FinishOldHeads: the update writes the
    // new one, and nothing looks at the old one before the comparison. The switch holds the
    // old one exclusively, for its thread: the reader takes that over while it walks the old
    // tree for the look-ahead and reads the heads.
    m_pEarlyOldDB = oldDB;
    const auto read = [this, oldDB, stream = *local]
    {
        try
        {
            if (!oldDB->GetDB()->TakeExclusiveOwnership())
                return; // not walked nor read: the comparison does both
            if (!WalkForLookAhead(oldDB))
                return; // the comparison reads the heads
            VDB::CIterator<VDB::TFileRecord> files(&oldDB->GetFileTable(), 0, nullptr);
            VDB::CIterator<VDB::TFileRevRecord> revisions(&oldDB->GetFileRevTable(), 0, nullptr);
            files.BypassCache();
            revisions.BypassCache();
            LoadHeads(&stream, files, revisions, HeadsRowLimit(m_nLookAheadFiles),
                      m_oEarlyOldHeads);
        }
        catch (...)
        {
            m_pOldHeadsFailure = std::current_exception();
        }
    };
    try
    {
        m_oOldHeadsReader = std::thread(read);
    }
    catch (const std::system_error&)
    {
        m_pEarlyOldDB = nullptr; // no thread to be had: the comparison walks and reads them
    }
}

void CRebaseHelper::FinishOldHeads()
{
    if (!m_oOldHeadsReader.joinable())
        return;
    m_oOldHeadsReader.join();
    if (m_pEarlyOldDB && m_pEarlyOldDB->GetDB())
        m_pEarlyOldDB->GetDB()->TakeExclusiveOwnership();
    if (m_pOldHeadsFailure)
    {
        // The comparison reads them itself, and meets the fault there if it lasts.
        m_pOldHeadsFailure = nullptr;
        m_oEarlyOldHeads = THeads();
        m_pEarlyOldDB = nullptr;
    }
}

bool CRebaseHelper::LookedAhead(const CLocalFolder& folder, size_t lookFolder, size_t position,
                                const CString& local, bool& exists, long& time) const
{
    if (!m_pLookAhead)
        return false;
    const std::string& prefix = folder.Native();
    const CDiskLookAhead::TFound* const found = m_pLookAhead->Find(lookFolder, position);
    if (!found)
        return false;
    // Only the file that was looked at, at the path the checked join makes for the listed
    // name, takes what was found.
    std::string native;
    if (local.empty() || !VCM::ToFileSystemName(local, native) ||
        native.size() != prefix.size() + found->m_strNative.size() ||
        native.compare(0, prefix.size(), prefix) != 0 ||
        native.compare(prefix.size(), std::string::npos, found->m_strNative) != 0)
        return false;
    exists = found->m_bExists;
    time = found->m_bExists ? found->m_nTime : 0;
    return true;
}

unsigned int CRebaseHelper::CountSubFolders(CWSDatabase* db, const CFilePath& path)
{
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, nullptr);
    it.BypassCache();
    size_t files = 0;
    return CountSubFolders(db, it, path, files);
}

unsigned int CRebaseHelper::CountSubFolders(CWSDatabase* db,
                                            VDB::CIterator<VDB::TUserFolderRecord>& it,
                                            const CFilePath& path, size_t& files, bool collect)
{
    VDB::TUserFolderRecord record;
    if (db->GetUserFolder(it, record, path, true, false, false, nullptr, CString()) == 0)
        return 0;
    std::vector<CString> names;
    size_t listed = 0;
    // The stored listing's names as they stand, in its order, where every one is plain ASCII:
    // the listing itself is not loaded.
    VCM::CArray<VCM::CDirectoryData2::TRawItem> raw;
    bool plain = record.Files.GetRawItems(raw);
    for (int i = 0; plain && i < raw.GetCount(); ++i)
        for (unsigned int b = 0; plain && b < raw[i].m_nNameBytes; ++b)
            plain = raw[i].m_pName[b] != 0 && raw[i].m_pName[b] < 0x80;
    if (plain)
    {
        listed = static_cast<size_t>(raw.GetCount());
        // Each byte is the character: widened in place, no conversion asked for.
        std::wstring wide;
        names.reserve(collect ? listed : 0);
        for (int i = 0; collect && i < raw.GetCount(); ++i)
        {
            wide.assign(raw[i].m_pName, raw[i].m_pName + raw[i].m_nNameBytes);
            names.emplace_back(wxString(wide.data(), wide.size()));
        }
    }
    for (__POSITION* at = plain ? nullptr : record.Files.GetStartPosition(); at; ++listed)
    {
        CString name;
        unsigned int id = 0, revision = 0, level = 0;
        long time = 0;
        record.Files.GetNextItem(at, name, id, revision, level, time);
        if (collect)
            names.push_back(name);
    }
    files += listed;
    if (collect)
    {
        if (files > kMaxLookAheadFiles)
            throw ELookAheadTooLarge();
        std::string native;
        CFilePath external;
        const bool mapped =
            m_bLookAheadMapped &&
            (path.GetItemCount() == 0
                 ? (external = m_oLookAheadRoot, true)
                 : external.AssignUnderRoot(m_oLookAheadRoot, path,
                                            CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER));
        const CString local = mapped ? external.GeneratePath() : CString();
        if (!names.empty() && !local.empty() && VCM::ToFileSystemName(local, native) &&
            !native.empty())
            m_pLookAhead->AddFolder(std::move(native), std::move(names));
    }
    unsigned int count = 1;
    __POSITION* position = record.SubFolders.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int id = 0;
        record.SubFolders.GetNextItem(position, name, id);
        count += CountSubFolders(db, it, Child(path, name), files, collect);
    }
    return count;
}

bool CRebaseHelper::ProcessSubFolder(unsigned int& counter, VDB::CTransaction* transaction,
                                     CWSDatabase* oldDB, CWSDatabase* newDB, const CFilePath& path)
{
    // The sync that follows brings the disk to the new database's last integrated change, and
    // what the walk leaves is the disk at that change already: a kept file holds its head
    // revision, every other entry stays marked for download. So each folder the walk writes
    // back, and each only the new tree has, is recorded at that level: the sync then fetches
    // the marked entries and makes the missing folders, with no changesets to walk. (The
    // update's copy gave them the server's reference, which no local changeset shares.)
    m_nWalkLevel = 0;
    {
        VDB::CIterator<VDB::TReposConfigRecord> configs(&newDB->GetConfigTable(), 0, transaction);
        VDB::TReposConfigRecord config;
        if (configs.GetFirst(&config))
            m_nWalkLevel = config.LastIntegChangeRef;
    }
    return ProcessFolder(counter, transaction, oldDB, newDB, path, nullptr);
}

void CRebaseHelper::LevelNewOnlyFolders(const VDB::TUserFolderRecord& newRecord,
                                        VDB::TUserFolderRecord* oldRecord, int depth)
{
    // Nesting beyond this is a listing that lists itself: its folders keep their level and
    // the sync walks the changesets for them.
    constexpr int kMaxDepth = 512;
    if (depth > kMaxDepth)
        return;
    VCM::CDirectoryData subFolders = newRecord.SubFolders;
    for (__POSITION* position = subFolders.GetStartPosition(); position;)
    {
        CString name;
        unsigned int id = 0;
        subFolders.GetNextItem(position, name, id);
        unsigned int oldID = 0;
        // A name the old tree lists too is the walk's own.
        if (id == 0 || (oldRecord && oldRecord->SubFolders.FindItem(name, oldID)))
            continue;
        VDB::TUserFolderRecord record;
        record.FolderID = id;
        if (!m_pNewFolders->GetEqual(&record, true))
            continue;
        SetWalkLevel(record, m_nWalkLevel);
        m_pNewFolders->Update(&record);
        LevelNewOnlyFolders(record, nullptr, depth + 1);
    }
}

bool CRebaseHelper::ProcessFolder(unsigned int& counter, VDB::CTransaction* transaction,
                                  CWSDatabase* oldDB, CWSDatabase* newDB, const CFilePath& path,
                                  const TFolderIDs* ids)
{
    // A subfolder's records are read by the IDs its parents list, which is where the lookup
    // by path leads; the folder the walk starts from is looked up by its path.
    VDB::TUserFolderRecord oldRecord;
    if (ids)
    {
        oldRecord.FolderID = ids->m_nOld;
        if (ids->m_nOld == 0 || !m_pOldFolders->GetEqual(&oldRecord))
            return false;
    }
    else if (oldDB->GetUserFolder(*m_pOldFolders, oldRecord, path, true, false, false, nullptr,
                                  CString()) == 0)
        return false;
    VDB::TUserFolderRecord newRecord;
    bool inNewTree = false;
    if (ids)
    {
        newRecord.FolderID = ids->m_nNew;
        inNewTree = ids->m_nNew != 0 && m_pNewFolders->GetEqual(&newRecord, true);
    }
    else
        inNewTree = newDB->GetUserFolder(*m_pNewFolders, newRecord, path, true, false, true,
                                         nullptr, CString()) != 0;
    if (!inNewTree)
    {
        DeleteOrigSubFolder(counter, oldDB, transaction, path);
        Step(counter);
        return true;
    }

    const CString folderLocal = m_pWorkspace->MakeExternalPath(path);
    const CLocalFolder folder(folderLocal);
    const size_t lookFolder =
        m_pLookAhead && folder.Native().size() > 1
            ? m_pLookAhead->FolderAt(folder.Native().substr(0, folder.Native().size() - 1))
            : CDiskLookAhead::kNoFolder;
    if (!CompareFilesMerged(transaction, newDB, path, folderLocal, folder, lookFolder, oldRecord,
                            newRecord))
        CompareFilesByName(transaction, newDB, path, folder, lookFolder, oldRecord, newRecord);
    if (m_nWalkLevel != 0)
        SetWalkLevel(newRecord, m_nWalkLevel);
    m_pNewFolders->Update(&newRecord);

    __POSITION* position = oldRecord.SubFolders.GetStartPosition();
    while (position)
    {
        CString name;
        TFolderIDs sub;
        oldRecord.SubFolders.GetNextItem(position, name, sub.m_nOld);
        if (!newRecord.SubFolders.FindItem(name, sub.m_nNew))
            sub.m_nNew = 0;
        if (!ProcessFolder(counter, transaction, oldDB, newDB, Child(path, name), &sub))
            return false;
    }
    if (m_nWalkLevel != 0)
        LevelNewOnlyFolders(newRecord, &oldRecord, 0);
    Step(counter);
    return true;
}

namespace
{

// The order of two raw listing names: their bytes, a shorter name first where one begins the
// other.
int CompareRawNames(const VCM::CDirectoryData2::TRawItem& a,
                    const VCM::CDirectoryData2::TRawItem& b)
{
    const unsigned int common = std::min(a.m_nNameBytes, b.m_nNameBytes);
    const int bytes = common ? std::memcmp(a.m_pName, b.m_pName, common) : 0;
    if (bytes != 0)
        return bytes;
    return a.m_nNameBytes < b.m_nNameBytes ? -1 : (a.m_nNameBytes > b.m_nNameBytes ? 1 : 0);
}

// Whether no ID is listed twice.
bool EachIDOnce(const VCM::CArray<VCM::CDirectoryData2::TRawItem>& items)
{
    std::vector<unsigned int> ids(static_cast<size_t>(items.GetCount()));
    for (int j = 0; j < items.GetCount(); ++j)
        ids[static_cast<size_t>(j)] = items[j].m_nID;
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// Whether the listed file of that name is on disk and its time: as the look-ahead found it
// when it looked at that entry under that name, else asked of the folder.
void LookUpListedFile(const CDiskLookAhead* lookAhead, size_t lookFolder, size_t entry,
                      const CLocalFolder& folder, const std::string& name, bool& exists,
                      long& diskTime)
{
    const CDiskLookAhead::TFound* const found =
        lookAhead ? lookAhead->Find(lookFolder, entry) : nullptr;
    if (found && found->m_strNative == name)
    {
        exists = found->m_bExists;
        diskTime = found->m_bExists ? found->m_nTime : 0;
        return;
    }
    struct stat st;
    exists = folder.StatName(name, st);
    diskTime = exists ? static_cast<long>(st.st_mtime) : 0;
}

} // namespace

bool CRebaseHelper::CompareFilesMerged(VDB::CTransaction* transaction, CWSDatabase* newDB,
                                       const CFilePath& path, const CString& folderLocal,
                                       const CLocalFolder& folder, size_t lookFolder,
                                       VDB::TUserFolderRecord& oldRecord,
                                       VDB::TUserFolderRecord& newRecord)
{
    if (folderLocal.empty())
        return false;
    // The new listing is changed in its own blob: it must not be one another record reads.
    newRecord.Files.EnsureBufferSpace(0);
    VCM::CArray<VCM::CDirectoryData2::TRawItem> olds;
    VCM::CArray<VCM::CDirectoryData2::TRawItem> news;
    if (!oldRecord.Files.GetRawItems(olds) || !newRecord.Files.GetRawItems(news))
        return false;
    const int oldCount = olds.GetCount();
    const int newCount = news.GetCount();
    for (int i = 0; i < oldCount; ++i)
        if (!IsPlainAsciiItem(olds[i].m_pName, olds[i].m_nNameBytes))
            return false;
    // The entry a kept file changes is the first of its ID in the new listing: with every ID
    // listed once, the one of its name.
    const bool idsOnce = EachIDOnce(news);
    std::string name;
    bool kept = false;
    int j = 0;
    for (int i = 0; i < oldCount; ++i)
    {
        const VCM::CDirectoryData2::TRawItem& old = olds[i];
        // Both listings are in name order: the new one is walked along the old one.
        int order = 1;
        while (j < newCount && (order = CompareRawNames(news[j], old)) < 0)
            ++j;
        const bool inNew = j < newCount && order == 0;
        name.assign(reinterpret_cast<const char*>(old.m_pName), old.m_nNameBytes);
        bool exists = false;
        long diskTime = 0;
        LookUpListedFile(m_pLookAhead.get(), lookFolder, static_cast<size_t>(i), folder, name,
                         exists, diskTime);
        if (!inNew || !KeepsFile(old.m_nID, old.m_nModTime, news[j].m_nID, exists, diskTime))
        {
            const CString local =
                m_pWorkspace->MakeExternalPath(Child(path, CString(name.c_str(), wxConvUTF8)));
            DeleteLocalCopy(transaction, local, exists, old.m_nID);
            continue;
        }
        const VCM::CDirectoryData2::TRawItem& entry = news[j];
        const unsigned int revision = entry.m_nRevision & ~kPendingDownload;
        if (!idsOnce || !newRecord.Files.SetRawItemValues(entry, revision, old.m_nModTime))
            if (__POSITION* at = newRecord.Files.FindItemPosition(entry.m_nID))
            {
                newRecord.Files.SetItemRevision(at, revision);
                newRecord.Files.SetItemModTime(at, old.m_nModTime);
            }
        kept = true;
    }
    // The folder's status file, asked once for the folder rather than for each file kept.
    if (kept && newDB->ShouldCreateSCCFile(folderLocal.wc_str()))
        newDB->CreateMSSCCPROJFile(folderLocal.wc_str());
    return true;
}

void CRebaseHelper::CompareFilesByName(VDB::CTransaction* transaction, CWSDatabase* newDB,
                                       const CFilePath& path, const CLocalFolder& folder,
                                       size_t lookFolder, VDB::TUserFolderRecord& oldRecord,
                                       VDB::TUserFolderRecord& newRecord)
{
    __POSITION* position = oldRecord.Files.GetStartPosition();
    for (size_t listed = 0; position; ++listed)
    {
        CString name;
        unsigned int oldID = 0, oldRevision = 0, oldSync = 0;
        long oldTime = 0;
        oldRecord.Files.GetNextItem(position, name, oldID, oldRevision, oldSync, oldTime);
        unsigned int newID = 0, newRevision = 0, newSync = 0;
        long newTime = 0;
        const bool inNew = newRecord.Files.FindItem(name, newID, newRevision, newSync, newTime);
        // Each file costs one path, one look at the disk and at most one read of each head
        // revision; the disk file is read only when it is to go.
        const CString local = m_pWorkspace->MakeExternalPath(Child(path, name));
        bool exists = false;
        long diskTime = 0;
        if (!LookedAhead(folder, lookFolder, listed, local, exists, diskTime))
            diskTime = LocalModTime(local, exists, &folder);
        if (!inNew || !KeepsFile(oldID, oldTime, newID, exists, diskTime))
        {
            DeleteLocalCopy(transaction, local, exists, oldID);
            continue;
        }
        if (__POSITION* entry = newRecord.Files.FindItemPosition(newID))
        {
            newRecord.Files.SetItemRevision(entry, newRevision & ~kPendingDownload);
            newRecord.Files.SetItemModTime(entry, oldTime);
        }
        if (!local.empty() && newDB->ShouldCreateSCCFile(local.wc_str()))
            newDB->CreateMSSCCPROJFile(m_pWorkspace->MakeExternalPath(path).wc_str());
    }
}

void CRebaseHelper::DeleteOrigSubFolder(unsigned int& counter, CWSDatabase* oldDB,
                                        VDB::CTransaction* transaction, const CFilePath& path)
{
    VDB::TUserFolderRecord record;
    if (oldDB->GetUserFolder(*m_pOldFolders, record, path, true, false, false, nullptr,
                             CString()) != 0)
    {
        __POSITION* position = record.Files.GetStartPosition();
        while (position)
        {
            CString name;
            unsigned int id = 0, revision = 0, syncLevel = 0;
            long modTime = 0;
            record.Files.GetNextItem(position, name, id, revision, syncLevel, modTime);
            AddOldFileDeletion(transaction, path, name, id);
        }
        position = record.SubFolders.GetStartPosition();
        while (position)
        {
            CString name;
            unsigned int id = 0;
            record.SubFolders.GetNextItem(position, name, id);
            DeleteOrigSubFolder(counter, oldDB, transaction, Child(path, name));
        }
    }
    // The status file is ours: it goes without a content check.
    const CString scc = m_pWorkspace->MakeExternalPath(Child(path, CString(kSCCFileName)));
    if (!scc.empty() && VCM::CheckFileExists(scc.wc_str()))
        transaction->FileDelete(scc);
    // The folder goes only when nothing is left in it; never the root itself.
    const CString local = m_pWorkspace->MakeExternalPath(path);
    if (path.GetItemCount() > 0 && !local.empty())
        transaction->FolderDelete(local);
    Step(counter);
}

bool CRebaseHelper::ReadHeadRevision(CWSDatabase* db, VDB::CIterator<VDB::TFileRecord>& files,
                                     VDB::CIterator<VDB::TFileRevRecord>& revisions,
                                     unsigned int fileID, VDB::TFileRevRecord& revision)
{
    VDB::TFileRecord file;
    file.ID = fileID;
    if (fileID == 0 || !files.GetEqual(&file))
        return false;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(*db->GetLocalStreamRecord(), streamID, head) < 0)
        return false;
    revision.ID = fileID;
    revision.StreamID = streamID;
    revision.Revision = head;
    return revisions.GetEqual(&revision);
}

void CRebaseHelper::THeads::Begin(const VDB::TStreamRecord& local, const VDB::CTable& files,
                                  const VDB::CTable& revisions, bool types)
{
    *this = THeads();
    m_bTypes = types;
    m_pFiles = &files;
    m_pRevisions = &revisions;
    m_nFileWrites = files.GetWriteCount();
    m_nRevisionWrites = revisions.GetWriteCount();
    m_nLocalID = local.ID;
    for (int b = 0; b < local.BaseStreams.GetSize(); ++b)
        m_aLocalBases.push_back(local.BaseStreams[b]);
}

void CRebaseHelper::THeads::AddFile(const VDB::TFileRecord& file, const VDB::TStreamRecord& local)
{
    THead head;
    head.m_nFileID = file.ID;
    if (file.ID != 0 && file.FindStreamInfo(local, head.m_nStreamID, head.m_nRevision) >= 0)
        m_aHeads.push_back(head);
}

void CRebaseHelper::THeads::SortFiles()
{
    std::sort(m_aHeads.begin(), m_aHeads.end(),
              [](const THead& a, const THead& b) { return a.m_nFileID < b.m_nFileID; });
}

void CRebaseHelper::THeads::AddRevision(const VDB::TFileRevRecord& revision)
{
    const auto at =
        std::lower_bound(m_aHeads.begin(), m_aHeads.end(), revision.ID,
                         [](const THead& head, unsigned int id) { return head.m_nFileID < id; });
    if (at == m_aHeads.end() || at->m_nFileID != revision.ID ||
        at->m_nStreamID != revision.StreamID || at->m_nRevision != revision.Revision)
        return;
    at->m_bFound = true;
    std::memcpy(at->m_aHash, revision.RevHash, sizeof(at->m_aHash));
    if (!m_bTypes)
        return;
    // The type of the revision before is mostly this one's too.
    if (m_nLastType >= m_aTypes.size() || m_aTypes[m_nLastType] != revision.MIMEType)
    {
        m_nLastType = static_cast<size_t>(
            std::find(m_aTypes.begin(), m_aTypes.end(), revision.MIMEType) - m_aTypes.begin());
        if (m_nLastType == m_aTypes.size())
            m_aTypes.push_back(revision.MIMEType);
    }
    at->m_nType = static_cast<unsigned int>(m_nLastType);
}

void CRebaseHelper::THeads::End(bool loaded)
{
    if (!loaded)
    {
        m_aHeads = std::vector<THead>();
        m_aTypes.clear();
    }
    m_bLoaded = loaded;
    m_bRead = true;
}

bool CRebaseHelper::THeads::StillHold(CWSDatabase* db) const
{
    if (!m_bRead || !db || m_pFiles != &db->GetFileTable() ||
        m_pRevisions != &db->GetFileRevTable() || !m_pFiles->ReadsAsStoredSince(m_nFileWrites) ||
        !m_pRevisions->ReadsAsStoredSince(m_nRevisionWrites))
        return false;
    const VDB::TStreamRecord* const local = db->GetLocalStreamRecord();
    if (!local || local->ID != m_nLocalID ||
        static_cast<size_t>(local->BaseStreams.GetSize()) != m_aLocalBases.size())
        return false;
    for (size_t b = 0; b < m_aLocalBases.size(); ++b)
        if (local->BaseStreams[static_cast<int>(b)] != m_aLocalBases[b])
            return false;
    return true;
}

void CRebaseHelper::LoadBothHeads(CWSDatabase* oldDB, CWSDatabase* newDB, size_t rowLimit)
{
    // Heads read before the comparison are taken while they still hold; the others are read
    // now, a walk of each database by one thread.
    const bool oldRead = m_pEarlyOldDB == oldDB && m_oEarlyOldHeads.StillHold(oldDB);
    const bool newRead = m_oHandedNewHeads.StillHold(newDB);
    if (oldRead)
        m_oOldHeads = std::move(m_oEarlyOldHeads);
    if (newRead)
        m_oNewHeads = std::move(m_oHandedNewHeads);
    m_oEarlyOldHeads = THeads();
    m_oHandedNewHeads = THeads();
    const auto loadOld = [&]
    {
        LoadHeads(oldDB->GetLocalStreamRecord(), *m_pOldFiles, *m_pOldRevisions, rowLimit,
                  m_oOldHeads);
    };
    if (oldRead && newRead)
        return;
    // The new database's heads are read through cursors of their own: the comparison's
    // transaction has not begun, so they see what the update committed, as the transaction
    // would.
    const VDB::TStreamRecord* const newLocal = newDB->GetLocalStreamRecord();
    VDB::TStreamRecord newStream;
    if (newLocal)
        newStream = *newLocal;
    std::exception_ptr failed;
    const auto loadNew = [&]
    {
        try
        {
            VDB::CIterator<VDB::TFileRecord> files(&newDB->GetFileTable(), 0, nullptr);
            VDB::CIterator<VDB::TFileRevRecord> revisions(&newDB->GetFileRevTable(), 0, nullptr);
            files.BypassCache();
            revisions.BypassCache();
            LoadHeads(newLocal ? &newStream : nullptr, files, revisions, rowLimit, m_oNewHeads);
        }
        catch (...)
        {
            failed = std::current_exception();
        }
    };
    if (newRead || oldRead)
    {
        // One walk left: on this thread.
        if (newRead)
            loadOld();
        else
            loadNew();
        if (failed)
            std::rethrow_exception(failed);
        return;
    }
    // Both: the new database's on a thread of its own beside the old one's.
    std::thread reader;
    try
    {
        reader = std::thread(loadNew);
    }
    catch (const std::system_error&)
    {
        loadNew(); // no thread to be had: one after the other
    }
    try
    {
        loadOld();
    }
    catch (...)
    {
        if (reader.joinable())
            reader.join();
        throw;
    }
    if (reader.joinable())
        reader.join();
    if (failed)
        std::rethrow_exception(failed);
}

void CRebaseHelper::LoadHeads(const VDB::TStreamRecord* local,
                              VDB::CIterator<VDB::TFileRecord>& files,
                              VDB::CIterator<VDB::TFileRevRecord>& revisions, size_t rowLimit,
                              THeads& heads)
{
    heads = THeads();
    if (!local || !files.GetBase().GetTable() || !revisions.GetBase().GetTable())
        return;
    // The write counts are noted before the walks: a write during them moves them.
    heads.Begin(*local, *files.GetBase().GetTable(), *revisions.GetBase().GetTable());
    // The walks fill only what a head needs; the cursors read whole records again after.
    struct TWholeAgain
    {
        VDB::CIterator<VDB::TFileRecord>& m_oFiles;
        VDB::CIterator<VDB::TFileRevRecord>& m_oRevisions;
        ~TWholeAgain()
        {
            m_oFiles.ReadFieldsOnly(0);
            m_oRevisions.ReadFieldsOnly(0);
        }
    } wholeAgain{files, revisions};
    files.ReadFieldsOnly(
        VDB::FieldMask(files.GetBase().GetTable(), {L"ID", L"Streams", L"HeadRevisions"}));
    revisions.ReadFieldsOnly(
        VDB::FieldMask(revisions.GetBase().GetTable(),
                       {L"ID", L"StreamID", L"Revision", L"RevHash", L"MIMEType"}));
    size_t rows = 0;
    heads.m_aHeads.reserve(rowLimit / 4);
    VDB::TFileRecord file;
    for (bool found = files.GetFirst(&file); found; found = files.GetNext(&file))
    {
        if (++rows > rowLimit)
        {
            heads.End(false);
            return;
        }
        heads.AddFile(file, *local);
    }
    heads.SortFiles();
    rows = 0;
    VDB::TFileRevRecord revision;
    for (bool found = revisions.GetFirst(&revision); found; found = revisions.GetNext(&revision))
    {
        if (++rows > rowLimit)
        {
            heads.End(false);
            return;
        }
        heads.AddRevision(revision);
    }
    heads.End(true);
}

bool CRebaseHelper::HeadHash(bool oldSide, unsigned int fileID, unsigned char (&hash)[20],
                             CString* type)
{
    const THeads& heads = oldSide ? m_oOldHeads : m_oNewHeads;
    if (heads.m_bLoaded && (heads.m_bTypes || !type))
    {
        const auto at = std::lower_bound(heads.m_aHeads.begin(), heads.m_aHeads.end(), fileID,
                                         [](const THead& head, unsigned int id)
                                         { return head.m_nFileID < id; });
        if (fileID == 0 || at == heads.m_aHeads.end() || at->m_nFileID != fileID || !at->m_bFound)
            return false;
        std::memcpy(hash, at->m_aHash, sizeof(hash));
        if (type)
            *type = heads.m_aTypes[at->m_nType];
        return true;
    }
    CWSDatabase* const db = oldSide ? m_pOldDB : m_pNewDB;
    VDB::TFileRevRecord revision;
    if (!db || !ReadHeadRevision(db, oldSide ? *m_pOldFiles : *m_pNewFiles,
                                 oldSide ? *m_pOldRevisions : *m_pNewRevisions, fileID, revision))
        return false;
    static_assert(sizeof(revision.RevHash) == sizeof(hash), "a SHA-1 value");
    std::memcpy(hash, revision.RevHash, sizeof(hash));
    if (type)
        *type = revision.MIMEType;
    return true;
}

bool CRebaseHelper::FileIsUnchangedInNewStream(CWSDatabase* oldDB, unsigned int oldFileID,
                                               CWSDatabase* newDB, unsigned int newFileID)
{
    VDB::TFileRevRecord oldRevision;
    VDB::TFileRevRecord newRevision;
    return ReadHeadRevision(oldDB, *m_pOldFiles, *m_pOldRevisions, oldFileID, oldRevision) &&
           ReadHeadRevision(newDB, *m_pNewFiles, *m_pNewRevisions, newFileID, newRevision) &&
           std::memcmp(oldRevision.RevHash, newRevision.RevHash, sizeof(oldRevision.RevHash)) == 0;
}

long CRebaseHelper::GetOrigFileModTime(const CFilePath& folderPath, const CString& name)
{
    bool exists = false;
    return LocalModTime(m_pWorkspace->MakeExternalPath(Child(folderPath, name)), exists);
}

long CRebaseHelper::LocalModTime(const CString& localPath, bool& exists, const CLocalFolder* folder)
{
    exists = false;
    std::string native;
    struct stat st;
    if (localPath.empty() || !VCM::ToFileSystemName(localPath, native) || native.empty() ||
        !(folder ? folder->Stat(native, st) : ::stat(native.c_str(), &st) == 0))
        return 0;
    exists = true;
    return static_cast<long>(st.st_mtime);
}

bool CRebaseHelper::DiskFileMatchesHash(const CString& localPath, const unsigned char* hash,
                                        const CString& mimeType) const
{
    if (!hash || std::all_of(hash, hash + 20, [](unsigned char byte) { return byte == 0; }))
        return false;
    // The revision's hash is made of the content as its type reads it (text converted, line
    // ends normalised, keywords folded): the disk file is read the same way, its bytes as
    // they are for binary content and a type the database does not know. A link, or content its
    // type cannot read, is never taken for the revision.
    const VDB::TMIMERecord* const type =
        m_pOldDB ? m_pOldDB->GetMIMERecordFromType(mimeType) : nullptr;
    if (type && type->IsSymbolicLink())
        return false;
    const bool text = type && !type->IsBinary();
    // Bytes that hash to the revision's value as they lie are the revision's own content: the
    // server has them, whatever reading them as their type would make of them. Text of plain
    // ASCII with LF line ends, the usual case, reads the same either way, so one plain read
    // decides; only a regular file of text that differs raw is read again through its type.
    std::string native;
    if (!VCM::ToFileSystemName(localPath, native) || native.empty())
        return false;
    const ERawBytes raw = RawBytesAgainstHash(native, hash);
    if (raw != ERawBytes::DIFFER)
        return raw == ERawBytes::MATCH;
    if (!text)
        return false;
    try
    {
        VFH::CFileReadStream stream;
        stream.SetNoFollow(true);
        stream.Open(localPath.wc_str(),
                    static_cast<unsigned short>(m_pOldDB->GetFileRevOptions(*type) |
                                                VFH::STREAM_FORCE_CONVERT));
        if (stream.GetHandle() < 0)
            return false;
        stream.SetEncoding(type->GetEncodingType(), type->GetStorageEncoding());
        const VCM::TSHA1Digest& value = stream.CalculateHash();
        return std::memcmp(value.GetData(), hash, 20) == 0;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

bool CRebaseHelper::AddOldFileDeletion(VDB::CTransaction* transaction, const CFilePath& folderPath,
                                       const CString& name, unsigned int oldFileID)
{
    const CString local = m_pWorkspace->MakeExternalPath(Child(folderPath, name));
    bool exists = false;
    LocalModTime(local, exists);
    return DeleteLocalCopy(transaction, local, exists, oldFileID);
}

bool CRebaseHelper::KeepsFile(unsigned int oldFileID, long oldTime, unsigned int newFileID,
                              bool exists, long diskTime)
{
    if (oldTime == 0 || !exists || diskTime != oldTime)
        return false;
    unsigned char oldHash[20];
    unsigned char newHash[20];
    return HeadHash(true, oldFileID, oldHash) && HeadHash(false, newFileID, newHash) &&
           std::memcmp(oldHash, newHash, sizeof(oldHash)) == 0;
}

bool CRebaseHelper::DeleteLocalCopy(VDB::CTransaction* transaction, const CString& local,
                                    bool exists, unsigned int oldFileID)
{
    if (local.empty() || !exists)
        return local.empty() ? false : true;
    // The type only for a file that is to go: its content is read as the type reads it.
    unsigned char oldHash[20];
    CString oldType;
    const bool haveOldHash = HeadHash(true, oldFileID, oldHash, &oldType);
    if (!DiskFileMatchesHash(local, haveOldHash ? oldHash : nullptr, oldType))
    {
        // Edits in no changeset are the user's work: the file stays for the sync to find.
        if (m_pConnection)
            m_pConnection->DoDisplayWarningMsg(
                L"The file '%s' has changes of its own; it is kept and not replaced by the "
                L"version of the new stream.",
                local.wc_str());
        return false;
    }
    transaction->FileDelete(local);
    return true;
}

bool CRebaseHelper::UpdateWorkspaceDB(const unsigned short& version)
{
    if (!m_pWorkspace)
        return false;
    if (m_pConnection)
        m_pConnection->OnProgressBegin(L"Updating workspace information", 1, false, false);
    bool written = false;
    try
    {
        written = WriteDefinition(*m_pWorkspace, m_nNewStreamID, version, true);
    }
    catch (...)
    {
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
        throw;
    }
    if (m_pConnection)
        m_pConnection->OnProgressEnd();
    return written;
}

bool CRebaseHelper::WriteDefinition(CWorkspace& workspace, unsigned int streamID,
                                    unsigned short version, bool withDetails)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
    VDB::TMappingRecord definition;
    definition.ID = workspace.GetID();
    if (!it.GetEqual(&definition, true))
    {
        it.Close();
        txn.Abort();
        return false;
    }
    definition.StreamID = streamID;
    definition.SetVersion(version);
    // The stream details the switch's update brought stayed in the workspace object until the
    // switch was committed.
    if (withDetails)
    {
        definition.Stream = workspace.GetName();
        definition.SetIsLockedByUs(workspace.IsLockedByUs());
        definition.SetProjectsPath(workspace.GetProjectPath());
        definition.SetStreamDataID(workspace.GetStreamDataID());
        definition.SetStreamType(workspace.GetStreamType());
    }
    it.Update(&definition);
    it.Close();
    txn.Commit();
    return true;
}

} // namespace TARNIX::VRW
