#pragma once

// One registered server connection as the user sees it, stored as a row of the table
// "connection" of the user's connection database (VDBConnectTables.h).
//
// Entry and row (DoPut writes, DoGet reads):
//
// | row column or property      | entry member                                              |
// |-----------------------------|-----------------------------------------------------------|
// | ID                          | record ID (assigned by the database on insertion)         |
// | ServerID                    | written: GetServerID(); not read back                     |
// | ServerName                  | server name                                               |
// | UserName                    | user name                                                 |
// | OriginalHostName            | registered host name                                      |
// | Password                    | written empty; not read                                   |
// | CertCommonName              | certificate common name                                   |
// | DefaultRepos                | default repository                                        |
// | ConnectionAccess            | kept in the record; DoPut and DoGet leave it alone        |
// | ServerPort                  | port                                                      |
// | AuthType                    | authentication type, one byte                             |
// | UseSSL                      | use SSL                                                   |
// | StorePassword               | prompt for password                                       |
// | IsDefault                   | is default                                                |
// | AutoConnect                 | auto-connect                                              |
// | property 0                  | directory name                                            |
// | property 1                  | password digest (see below)                               |
// | property 2, 3               | identity, connection identity                             |
// | property 4, 5               | auto-connect after failure, local server                  |
//
// Host name. It is the client host name the login presents and the client name names: an entry
// read back presents this machine's fully qualified name, wherever the registration was made.
//
// Password. The clear password lives in memory only. The digest is SHA-1 over the bytes of the
// user name followed by those of the password, each text in the C library's multibyte form cut
// to as many bytes as it has characters (the server's own form: ASCII texts count whole); the
// server checks challenge answers against the same digest, so an entry read back logs in with
// the digest alone. DoPut writes
// the digest of the user name and password the entry holds at that moment (an entry read back
// has no clear password and writes the digest it read). For plain-password authentication
// (type 3) the client must send the password itself, so property 1 holds it enciphered instead
// (VCM::CEncryptor::SimpleEncrypt, 20 bytes; read back, the entry holds the password and its
// digest again) under the key text "<port>:<user name>@<registered host name>". That key comes
// from the same row, so the row alone gives the password back: the connection database is
// therefore readable by its owner only. A type-3 password the block cannot hold (over 20
// characters, or characters beyond Latin-1) is refused: writing the entry fails.
//
// Every database operation holds a CConnectDBAutoAttach guard, writes inside one transaction
// (60000 ms lock time-out) and walks "connection" by index 0 (ID). Add and Update may instead
// be given a test of whether to go on waiting for the write lock: they then wait for it in
// short slices, asking between slices, up to the same 60000 ms, so that a caller on another
// thread can end the wait. Database failures are
// logged at error level with the operation's message (never with a password) and reported as
// false; the entry is then unchanged.

#include "vcm/VCMDigest.h"
#include "vcm/VCMString.h"
#include "vdb/VDBConnectTables.h"

#include <functional>

namespace TARNIX::VRM
{

class CConnectDB;

// How the user authenticates on a server.
enum TAuthentication : unsigned int
{
    AUTH_PASSWORD = 0,      // password, challenge-response
    AUTH_CERTIFICATE = 1,   // certificate
    AUTH_DOMAIN = 2,        // domain authentication
    AUTH_UNIX_PASSWORD = 3, // plain password: the client keeps the password itself
};

class CServerInfo
{
public:
    static constexpr unsigned short DEFAULT_PORT = 2010;
    static constexpr unsigned short LOCAL_SERVER_PORT = 8010;

    CServerInfo();
    // Null texts count as empty; host fills both the registered and the current host name.
    // The password digest is not computed.
    CServerInfo(const wchar_t* server, TAuthentication auth, const wchar_t* user,
                const wchar_t* host, unsigned short port, bool useSSL, bool promptForPassword,
                const wchar_t* password, const wchar_t* certCommonName, bool autoConnect,
                bool autoConnectAfterFailure, bool localServer);
    // Copies every member, taking the server name and the port as GetServer and GetPort give
    // them (a copied local entry holds "Local Server" and 8010).
    CServerInfo(const CServerInfo& other);
    CServerInfo& operator=(const CServerInfo& other);
    virtual ~CServerInfo();

    // Same server name, user name and host name.
    bool operator==(const CServerInfo& other) const;

    // "Local Server" for a local entry, else the server name.
    VCM::CString GetServer() const;
    // 8010 for a local entry, else the port.
    unsigned short GetPort() const;
    // "[local]" for a local entry; else name (empty when null) followed by the suffix of the
    // authentication type: " [<user>:password]", " [certificate]", " [domain auth]",
    // " [<user>:unix-password]", or " [unknown]".
    VCM::CString GetServerID(const wchar_t* name) const;
    // GetServerID of the directory name, or of the server name when that is empty.
    VCM::CString GetServerID() const;
    VCM::CString GetDisplayName() const { return GetServerID(); }
    bool IsDefault() const { return m_bIsDefault; }

    // Stores the password and recomputes the digest (written rows recompute it too, should the
    // user name change afterwards).
    void SetPassword(const wchar_t* password);
    // The password digest of a user name and password (the header comment's form).
    static void ComputePwdHash(const VCM::CString& user, const VCM::CString& password,
                               unsigned char* digest);

    // Answers whether a write should go on waiting for the database's lock; called on the
    // writing thread between the slices of the wait.
    using TKeepWaiting = std::function<bool()>;

    // Stores the entry as a new row with a new connection identity.
    bool Add();
    // Writes the entry over its row; false when the row is gone.
    bool Update();
    // As above, waiting for the lock while keepWaiting answers true; false, nothing written
    // and nothing logged, once it answered false.
    bool Add(const TKeepWaiting& keepWaiting);
    bool Update(const TKeepWaiting& keepWaiting);
    // Deletes the row with the entry's workspace mappings and repository rows; false when
    // the row is gone. Issue and task rows of the connection stay.
    bool Delete();
    // As above, waiting for the lock while keepWaiting answers true; false, nothing deleted
    // and nothing logged, once it answered false.
    bool Delete(const TKeepWaiting& keepWaiting);
    // Reads the row with that ID.
    bool GetByID(unsigned int id);
    // Walk the rows in ID order, each success overwriting the entry. GetNext after a row
    // that has since been deleted gives the first row after it.
    bool GetFirst();
    bool GetNext();
    // Reads the first row marked as default.
    bool GetDefault();
    // Makes this entry the only default; false (nothing changed) when that fails.
    bool SetAsDefault();
    // As above, waiting for the lock while keepWaiting answers true; false, nothing changed
    // and nothing logged, once it answered false.
    bool SetAsDefault(const TKeepWaiting& keepWaiting);

    // Throws EPasswordNotStorable for a type-3 password without a stored form.
    void DoPut(VDB::TConnectionRecord& row);
    void DoGet(const VDB::TConnectionRecord& row);

    unsigned int GetID() const { return m_tRecord.ID; }
    bool IsValid() const { return m_tRecord.ID > 0; }
    TAuthentication GetAuthenticationType() const { return m_eAuthentication; }
    void SetAuthenticationType(TAuthentication type) { m_eAuthentication = type; }
    const VCM::CString& GetUsername() const { return m_strUsername; }
    void SetUsername(const VCM::CString& name) { m_strUsername = name; }
    const VCM::CString& GetHostname() const { return m_strHostname; }
    void SetHostname(const VCM::CString& name) { m_strHostname = name; }
    const VCM::CString& GetRegisteredHostname() const { return m_strRegisteredHostname; }
    void SetServer(const VCM::CString& name) { m_strServer = name; }
    void SetPortNo(unsigned short port) { m_nPort = port; }
    const VCM::CString& GetPassword() const { return m_strPassword; }
    const unsigned char* GetPwdHash() const { return m_abyPwdHash; }
    const VCM::CString& GetDirectoryName() const { return m_strDirectoryName; }
    void SetDirectoryName(const VCM::CString& name) { m_strDirectoryName = name; }
    const VCM::CString& GetCertCommonName() const { return m_strCertCommonName; }
    void SetCertCommonName(const VCM::CString& name) { m_strCertCommonName = name; }
    const VCM::CString& GetDefaultRepos() const { return m_strDefaultRepos; }
    void SetDefaultRepos(const VCM::CString& name) { m_strDefaultRepos = name; }
    bool GetUseSSL() const { return m_bUseSSL; }
    void SetUseSSL(bool value) { m_bUseSSL = value; }
    bool GetPromptForPsw() const { return m_bPromptForPassword; }
    void SetPromptForPsw(bool value) { m_bPromptForPassword = value; }
    bool ShouldAutoConnect() const { return m_bAutoConnect; }
    void SetAutoConnect(bool value) { m_bAutoConnect = value; }
    bool ShouldAutoConnectAfterFailure() const { return m_bAutoConnectAfterFailure; }
    void SetAutoConnectAfterFailure(bool value) { m_bAutoConnectAfterFailure = value; }
    bool IsLocalServer() const { return m_bLocalServer; }
    void SetLocalServer(bool value) { m_bLocalServer = value; }
    const VCM::CIdentity& GetIdentity() const { return m_oIdentity; }
    void SetIdentity(const VCM::CIdentity& identity) { m_oIdentity = identity; }
    VCM::CIdentity& GetConnectionIdentity() { return m_oConnectionIdentity; }
    unsigned int GetConnectionAccess() const { return m_tRecord.ConnectionAccess; }
    void SetConnectionAccess(unsigned int access) { m_tRecord.ConnectionAccess = access; }
    // "<user name>@<host name>".
    VCM::CString GetClientName() const;
    // The process-wide connection database, or null.
    static CConnectDB* GetConnectDB();

private:
    // The key text of the enciphered type-3 password.
    VCM::CString PasswordKey() const;
    void CopyFrom(const CServerInfo& other);

    VCM::CString m_strServer;             // host name or address of the server
    VCM::CString m_strDirectoryName;      // replaces the server name in the ID when not empty
    TAuthentication m_eAuthentication;    // any value; unknown ones show " [unknown]"
    VCM::CString m_strUsername;           // login name on the server
    VCM::CString m_strRegisteredHostname; // client host name recorded with the entry
    VCM::CString m_strHostname;           // client host name now; this machine's once read
    unsigned short m_nPort;               // server port
    VCM::CString m_strPassword;           // clear password, in memory only, never logged
    unsigned char m_abyPwdHash[20];       // SHA-1 digest (type 3 rows hold the cipher instead)
    VCM::CString m_strCertCommonName;     // name expected in the server's certificate
    VCM::CString m_strDefaultRepos;       // repository opened first
    bool m_bUseSSL;                       // connect with TLS
    bool m_bPromptForPassword;            // ask for the password at each connect
    bool m_bIsDefault;                    // the default entry; at most one row has it
    bool m_bAutoConnect;                  // connect without asking
    bool m_bAutoConnectAfterFailure;      // connect again after a failed attempt
    bool m_bLocalServer;                  // the server on this machine
    VCM::CIdentity m_oIdentity;           // identity kept in property 2
    VCM::CIdentity m_oConnectionIdentity; // made new by Add; property 3
    VDB::TConnectionRecord m_tRecord;     // the row as last read or written; ID 0 before
};

} // namespace TARNIX::VRM
