#pragma once

// The user's connection database: the registered servers, the workspace mappings, what the
// user last saw per connection, the user's tasks and the per-client settings (tables in
// VDBConnectTables.h and VDBTaskTable.h).
//
// Location: the base path (without extension) is the path given at construction, or else
// "<base database folder>/connections" with the folder of the client options. Files:
//   <path>.db    SQLite main file (with its "-wal" and "-shm" companions)
//   <path>.tdf   native engine data file (with ".tbf", ".tlf", ".tpf")
// Engine, by the files present:
//   the SQLite file, or neither   "type=sqlite;path=<path>;create=1;"
//   only the native file          "type=native;path=<path>;create=1;truncatelog=1;nobinaries=1"
// so a new database is always SQLite and an older native one keeps being opened natively.
// A path holding ";", "," or "=" is refused: the connection string has no way to quote them.
//
// The database holds passwords in reversible form, so a folder made for it is created with
// mode 0700 and its files are kept at mode 0600 (tightened on every open).
//
// The database stays detached (its files let go) between uses. Whoever uses it holds a
// CConnectDBAutoAttach guard for the length of the work: guards are counted on the database,
// across threads too, and the first one attaches (opening the database the first time) while
// the last one detaches. A database attached by hand (Initialise outside any guard) is left to
// whoever attached it; one that a last guard failed to detach (queries still active) is
// detached by the next last guard.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBTaskTable.h"

namespace TARNIX::VDB
{
class CDatabase;
}

namespace TARNIX::VRM
{

class CServerInfo;
class CConnectDB;
class IConnectionProxyBase;

// What the connection database needs of the client options (module VRO, which lies above): the
// base database folder, "BaseDatabaseDir", worked out and made when it is not set; empty when
// there is none. The core's hook file installs the client options' source
// (src/mce/MCECoreHooks.cpp).
class IBaseDatabaseDirSource
{
public:
    virtual VCM::CString GetBaseDatabaseDir() = 0;

protected:
    ~IBaseDatabaseDirSource() = default;
};

// The process-wide connection database; set by every constructor, cleared by the destructor.
extern CConnectDB* s_poConnectDB;

class CConnectDB
{
public:
    // An empty path means the default location. The object becomes the process-wide one.
    explicit CConnectDB(const VCM::CFilePath& path);
    ~CConnectDB();
    CConnectDB(const CConnectDB&) = delete;
    CConnectDB& operator=(const CConnectDB&) = delete;

    // Opens the database the first time (creating and upgrading its tables), reattaches it
    // later. False when it can't be opened, when it is already attached, and on any failure
    // of the database layer; a failed first open leaves no database behind, so the next call
    // tries again.
    bool Initialise();
    // There is a database and it is not detached.
    bool IsDBAttached();
    // Asks the database to let go of its files; raises the database's error when queries are
    // still active.
    void Detach();
    static CConnectDB* GetDB() { return s_poConnectDB; }
    // The source of the default location's folder; null leaves a database without a path
    // unopened. The source must outlive every connection database.
    static void SetBaseDatabaseDirSource(IBaseDatabaseDirSource* source);
    // "<user name>@<host name>" of the entry.
    static VCM::CString GetConnectionString(const CServerInfo& entry);
    // Whether path + ".db" exists; when not, makes sure the folder of path exists.
    static bool DoesSQLiteDBFileExist(const VCM::CString& path);
    // Whether path + ".tdf" exists; when not, makes sure the folder of path exists.
    static bool DoesDBFileExist(const VCM::CString& path);

    VDB::CDatabase* GetDatabase() const { return m_pDatabase; }
    // The connection proxy of the program's current server (not counted; the proxy clears
    // itself before it goes away).
    void SetConnection(IConnectionProxyBase* proxy) { m_pConnection = proxy; }
    // Clears the current proxy only when it is this one.
    void UnsetConnection(IConnectionProxyBase* proxy)
    {
        if (m_pConnection == proxy)
            m_pConnection = nullptr;
    }
    IConnectionProxyBase* GetConnection() const { return m_pConnection; }
    // The folder of the database, recorded by the first successful Initialise.
    const VCM::CString& GetFolder() const { return m_strFolder; }
    // The base path Initialise last worked out (no extension).
    const VCM::CString& GetBasePath() const { return m_strBasePath; }

    VDB::CConnectionTable m_oConnectionTable;       // "connection"
    VDB::CMappingTable m_oMappingTable;             // "mapping"
    VDB::CUserReposTable m_oUserReposTable;         // "user_repos"
    VDB::CUserIssueTypeTable m_oUserIssueTypeTable; // "user_issue_type"
    VDB::CUserIssueTable m_oUserIssueTable;         // "user_issue"
    VDB::CTaskTable m_oTaskTable;                   // "myprojectitems"
    VDB::CClientConfigTable m_oClientConfigTable;   // "clientconfig"

private:
    friend class CConnectDBAutoAttach;

    bool Open();
    void CloseTables();
    // Takes group and other access away from the database's files that exist.
    void RestrictFiles() const;

    VDB::CDatabase* m_pDatabase = nullptr;         // owned; null until a first open succeeds
    IConnectionProxyBase* m_pConnection = nullptr; // current connection proxy; not counted
    bool m_bInitialised = false;                   // a first open has succeeded
    VCM::CFilePath m_oPath;                        // path given at construction; empty: default
    VCM::CString m_strFolder;                      // folder of the database
    VCM::CString m_strBasePath;                    // base path of the files, no extension
    VCM::CMutex m_oGuardMutex;                     // guards m_nGuards and the attach or detach
    unsigned int m_nGuards = 0;                    // guards holding the database attached
    bool m_bHeldByGuards = false; // attached by a guard and not yet detached by one
};

// Holds the connection database attached for its lifetime.
class CConnectDBAutoAttach
{
public:
    // Attaches at once; throws EConnectDBNotInitialised when the database can't be had.
    explicit CConnectDBAutoAttach(CConnectDB* db);
    // Detaches when this is the last guard; a failure is logged, never thrown.
    ~CConnectDBAutoAttach();
    CConnectDBAutoAttach(const CConnectDBAutoAttach&) = delete;
    CConnectDBAutoAttach& operator=(const CConnectDBAutoAttach&) = delete;

    // Nothing without a database or when this guard already counts.
    void Attach();
    // Gives this guard's count back; the last one detaches the database and may raise its
    // error (the guard no longer counts either way).
    void Detach();
    bool IsAttached() const { return m_bAttached; }

private:
    CConnectDB* m_pConnectDB; // not owned; null guards nothing
    bool m_bAttached = false; // this guard counts among the database's guards
};

} // namespace TARNIX::VRM
