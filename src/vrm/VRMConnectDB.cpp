#include "vrm/VRMConnectDB.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMHooks.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMException.h"
#include "vrm/VRMServerInfo.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

namespace TARNIX::VRM
{

using VCM::CString;

CConnectDB* s_poConnectDB = nullptr;

namespace
{

// Set once at load time by the client options; constant-initialised, so it is null before.
std::atomic<IBaseDatabaseDirSource*> s_pBaseDirSource{nullptr};

} // namespace

void CConnectDB::SetBaseDatabaseDirSource(IBaseDatabaseDirSource* source)
{
    s_pBaseDirSource.store(source);
}

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
// A folder made for the database: its files hold passwords in reversible form.
constexpr int kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Extensions of every file the two engines keep for one base path.
const wchar_t* const kFileSuffixes[] = {L".db",  L".db-wal", L".db-shm", L"_blob.db",
                                        L".tdf", L".tbf",    L".tlf",    L".tpf"};

std::string FileSystemName(const CString& path)
{
    std::string name;
    if (!VCM::ToFileSystemName(path, name))
        name.clear();
    return name;
}

// Makes sure the folder that will hold path exists.
void EnsureFolderOf(const CString& path)
{
    const CString folder = wxFileName(path).GetPath();
    if (!folder.empty() && !wxDirExists(folder))
        VCM::EnsureDirectoryExists(folder.wc_str(), true, kFolderMode);
}

// Creates an empty main file readable by its owner only, so the engine's companions (which
// take the main file's mode) start out the same.
void PrecreateOwnerOnly(const CString& file)
{
    const std::string name = FileSystemName(file);
    if (name.empty())
        return;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0)
        ::close(fd);
}

bool FileExists(const CString& path)
{
    return wxFileName::FileExists(path);
}

} // namespace

CConnectDB::CConnectDB(const VCM::CFilePath& path) : m_oPath(path)
{
    s_poConnectDB = this;
}

CConnectDB::~CConnectDB()
{
    CloseTables();
    delete m_pDatabase;
    m_pDatabase = nullptr;
    if (s_poConnectDB == this)
        s_poConnectDB = nullptr;
}

void CConnectDB::CloseTables()
{
    m_oConnectionTable.Close();
    m_oMappingTable.Close();
    m_oUserReposTable.Close();
    m_oUserIssueTypeTable.Close();
    m_oUserIssueTable.Close();
    m_oTaskTable.Close();
    m_oClientConfigTable.Close();
}

bool CConnectDB::DoesSQLiteDBFileExist(const CString& path)
{
    if (FileExists(path + L".db"))
        return true;
    EnsureFolderOf(path);
    return false;
}

bool CConnectDB::DoesDBFileExist(const CString& path)
{
    if (FileExists(path + L".tdf"))
        return true;
    EnsureFolderOf(path);
    return false;
}

CString CConnectDB::GetConnectionString(const CServerInfo& entry)
{
    CString text;
    text.Format(L"%s@%s", entry.GetUsername(), entry.GetHostname());
    return text;
}

bool CConnectDB::IsDBAttached()
{
    return m_pDatabase && !m_pDatabase->IsDetached();
}

void CConnectDB::Detach()
{
    if (m_pDatabase)
        m_pDatabase->Detach();
}

void CConnectDB::RestrictFiles() const
{
    for (const wchar_t* suffix : kFileSuffixes)
    {
        const std::string name = FileSystemName(m_strBasePath + suffix);
        struct stat info;
        if (name.empty() || ::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (info.st_mode & (S_IRWXG | S_IRWXO))
            ::chmod(name.c_str(), info.st_mode & S_IRWXU);
    }
}

bool CConnectDB::Initialise()
{
    try
    {
        if (m_bInitialised)
            return m_pDatabase && m_pDatabase->IsDetached() && m_pDatabase->ReAttach();
        if (Open())
        {
            m_bInitialised = true;
            return true;
        }
    }
    catch (EBaseException& e)
    {
        VCM::ReportError(L"Failed to open the connection database '%s': %s", m_strBasePath.wc_str(),
                         e.GetErrorMessage().wc_str());
    }
    // Nothing of a failed first open stays, so the next guard tries again.
    if (!m_bInitialised)
    {
        CloseTables();
        delete m_pDatabase;
        m_pDatabase = nullptr;
    }
    return false;
}

bool CConnectDB::Open()
{
    CloseTables();
    delete m_pDatabase;
    m_pDatabase = nullptr;

    const CString given = m_oPath.GeneratePath();
    if (!given.empty())
    {
        m_strBasePath = given;
        m_strFolder = wxFileName(m_strBasePath).GetPath();
    }
    else
    {
        IBaseDatabaseDirSource* const source = s_pBaseDirSource.load();
        VCM::CheckHook(source != nullptr, VCM::EHookLibrary::Core, "base database folder");
        m_strFolder = source ? source->GetBaseDatabaseDir() : CString();
        // Without a folder the database would land in the root folder.
        if (m_strFolder.empty())
            return false;
        m_strBasePath = VCM::CFilePath::Join(m_strFolder, L"connections");
    }
    if (m_strBasePath.find_first_of(L";,=") != CString::npos)
    {
        VCM::ReportError(L"The connection database path '%s' holds ';', ',' or '=', which a "
                         L"connection string cannot carry.",
                         m_strBasePath.wc_str());
        return false;
    }

    const bool sqliteExists = DoesSQLiteDBFileExist(m_strBasePath);
    const bool nativeExists = DoesDBFileExist(m_strBasePath);
    CString connection;
    if (nativeExists && !sqliteExists)
        connection.Format(L"type=native;path=%s;create=1;truncatelog=1;nobinaries=1",
                          m_strBasePath);
    else
    {
        if (!sqliteExists)
            PrecreateOwnerOnly(m_strBasePath + L".db");
        connection.Format(L"type=sqlite;path=%s;create=1;", m_strBasePath);
    }

    m_pDatabase = VDB::CDatabaseFactory::Create(connection.wc_str());
    if (!m_pDatabase)
        return false;
    RestrictFiles();

    // A new database gets all its tables in one transaction. So does one whose file exists
    // without them (its first creation never committed): tables are created only inside one.
    std::unique_ptr<VDB::CTransaction> txn;
    bool complete = sqliteExists || nativeExists;
    VDB::CTable* const first[] = {&m_oConnectionTable, &m_oMappingTable, &m_oUserReposTable,
                                  &m_oUserIssueTypeTable, &m_oUserIssueTable};
    for (VDB::CTable* table : first)
        complete = complete && table->Exists(m_pDatabase, nullptr);
    if (!complete)
        txn = std::make_unique<VDB::CTransaction>(m_pDatabase, kLockTimeoutMs);

    bool opened = true;
    auto open = [&](VDB::CTable& table)
    {
        table.Open(m_pDatabase, nullptr, txn.get(), false);
        opened = opened && table.IsOpen();
    };
    for (VDB::CTable* table : first)
        open(*table);

    if (!txn && !m_oTaskTable.Exists(m_pDatabase, nullptr))
        txn = std::make_unique<VDB::CTransaction>(m_pDatabase, kLockTimeoutMs);
    open(m_oTaskTable);

    if (!m_oClientConfigTable.Exists(m_pDatabase, txn.get()))
    {
        // A database from before the client settings: its issue caches are rebuilt from the
        // server, so they are emptied with the upgrade.
        if (!txn)
            txn = std::make_unique<VDB::CTransaction>(m_pDatabase, kLockTimeoutMs);
        VDB::TUserIssueRecord issue;
        VDB::CIterator<VDB::TUserIssueRecord> issues(&m_oUserIssueTable, 0, txn.get());
        while (issues.GetFirst(&issue, true))
            issues.Delete(&issue);
        VDB::TUserIssueTypeRecord type;
        VDB::CIterator<VDB::TUserIssueTypeRecord> types(&m_oUserIssueTypeTable, 0, txn.get());
        while (types.GetFirst(&type, true))
            types.Delete(&type);
    }
    open(m_oClientConfigTable);

    if (!opened)
    {
        VCM::ReportError(L"The tables of the connection database '%s' could not be opened.",
                         m_strBasePath.wc_str());
        return false;
    }
    if (txn)
        txn->Commit();
    return true;
}

CConnectDBAutoAttach::CConnectDBAutoAttach(CConnectDB* db) : m_pConnectDB(db)
{
    Attach();
}

CConnectDBAutoAttach::~CConnectDBAutoAttach()
{
    try
    {
        Detach();
    }
    catch (EBaseException& e)
    {
        VCM::ReportError(L"Failed to detach the connection database: %s",
                         e.GetErrorMessage().wc_str());
    }
}

void CConnectDBAutoAttach::Attach()
{
    if (!m_pConnectDB || m_bAttached)
        return;
    VCM::CAutoMutex lock(m_pConnectDB->m_oGuardMutex);
    if (m_pConnectDB->m_nGuards == 0)
    {
        if (!m_pConnectDB->IsDBAttached())
        {
            if (!m_pConnectDB->Initialise())
                throw EConnectDBNotInitialised();
        }
        // Attached by hand: whoever did so detaches it. One left attached by a guard whose
        // detach failed is taken over, so the next last guard tries again.
        else if (!m_pConnectDB->m_bHeldByGuards)
            return;
        m_pConnectDB->m_bHeldByGuards = true;
    }
    ++m_pConnectDB->m_nGuards;
    m_bAttached = true;
}

void CConnectDBAutoAttach::Detach()
{
    if (!m_bAttached)
        return;
    m_bAttached = false;
    VCM::CAutoMutex lock(m_pConnectDB->m_oGuardMutex);
    if (--m_pConnectDB->m_nGuards == 0)
    {
        m_pConnectDB->Detach();
        m_pConnectDB->m_bHeldByGuards = false;
    }
}

} // namespace TARNIX::VRM
