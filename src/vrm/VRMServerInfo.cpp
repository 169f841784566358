#include "vrm/VRMServerInfo.h"

#include "vcm/VCMEncryptor.h"
#include "vcm/VCMNetwork.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMException.h"

#include <wx/log.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

namespace TARNIX::VRM
{

using VCM::CString;
using VDB::CIterator;
using VDB::TConnectionRecord;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
// One slice of a wait for the write lock that the caller may end.
constexpr unsigned int kLockSliceMs = 200;

CString TextOf(const wchar_t* text)
{
    return CString(text ? text : L"");
}

// The process-wide connection database; EConnectDBNotInitialised when there is none.
CConnectDB& RequireConnectDB()
{
    CConnectDB* db = CConnectDB::GetDB();
    if (!db)
        throw EConnectDBNotInitialised();
    return *db;
}

// Runs one database operation of an entry: failures of the database layer are logged with
// the operation's message and answered with false.
template <typename Work>
bool RunLogged(const wchar_t* failureFormat, Work work)
{
    try
    {
        return work();
    }
    catch (EBaseException& e)
    {
        VCM::CString text;
        text.Format(failureFormat, e.GetErrorMessage());
        VCM::ReportError(L"%s", text.wc_str());
        return false;
    }
}

// What one reading operation holds: the guard, then a cursor on "connection" by ID without a
// transaction.
struct TConnectionRead
{
    TConnectionRead()
        : m_rDB(RequireConnectDB()), m_oGuard(&m_rDB),
          m_oRows(&m_rDB.m_oConnectionTable, 0, nullptr)
    {
    }
    CConnectDB& m_rDB;                    // the process-wide connection database
    CConnectDBAutoAttach m_oGuard;        // holds it attached until the cursor is gone
    CIterator<TConnectionRecord> m_oRows; // by index 0 (ID)
};

// What one writing operation holds: the guard, one transaction, and a cursor on "connection"
// by ID inside it; destroyed in the reverse order, so an uncommitted transaction is aborted
// before the guard detaches.
struct TConnectionWrite
{
    explicit TConnectionWrite(unsigned int lockTimeoutMs = kLockTimeoutMs)
        : m_rDB(RequireConnectDB()), m_oGuard(&m_rDB), m_oTxn(m_rDB.GetDatabase(), lockTimeoutMs),
          m_oRows(&m_rDB.m_oConnectionTable, 0, &m_oTxn)
    {
    }
    // Positions on the row with that ID, read for update; false when it is gone.
    bool FindForUpdate(unsigned int id, TConnectionRecord& row)
    {
        row.ID = id;
        return m_oRows.GetEqual(&row, true);
    }
    CConnectDB& m_rDB;                    // the process-wide connection database
    CConnectDBAutoAttach m_oGuard;        // holds it attached until the rest is gone
    VDB::CTransaction m_oTxn;             // aborted unless committed
    CIterator<TConnectionRecord> m_oRows; // by index 0 (ID), inside m_oTxn
};

// Runs one write of an entry, given the lock time-out of its transaction: at once with the
// whole time-out, or, with a test of whether to go on, again after each slice that timed out
// until the whole time-out has passed. A write that timed out changed nothing, so it can run
// again. False without a log line when the test ended the wait.
template <typename Write>
bool RunWrite(const wchar_t* failureFormat, const CServerInfo::TKeepWaiting& keepWaiting,
              Write write)
{
    if (!keepWaiting)
        return RunLogged(failureFormat, [&] { return write(kLockTimeoutMs); });
    bool ended = false;
    const bool written =
        RunLogged(failureFormat,
                  [&]
                  {
                      const auto start = std::chrono::steady_clock::now();
                      for (;;)
                      {
                          try
                          {
                              return write(kLockSliceMs);
                          }
                          catch (VDB::ETimoutError&)
                          {
                              const auto waited = std::chrono::steady_clock::now() - start;
                              if (waited >= std::chrono::milliseconds(kLockTimeoutMs))
                                  throw;
                              if (!keepWaiting())
                              {
                                  ended = true;
                                  return false;
                              }
                          }
                      }
                  });
    return written && !ended;
}

const wchar_t* const kGetFailed = L"Failed to get server info.  Unhandled database exception '%s'.";

} // namespace

CServerInfo::CServerInfo()
    : m_strServer(L"localhost"), m_eAuthentication(AUTH_PASSWORD), m_nPort(DEFAULT_PORT),
      m_bUseSSL(false), m_bPromptForPassword(false), m_bIsDefault(false), m_bAutoConnect(true),
      m_bAutoConnectAfterFailure(false), m_bLocalServer(false)
{
    std::memset(m_abyPwdHash, 0, sizeof(m_abyPwdHash));
}

CServerInfo::CServerInfo(const wchar_t* server, TAuthentication auth, const wchar_t* user,
                         const wchar_t* host, unsigned short port, bool useSSL,
                         bool promptForPassword, const wchar_t* password,
                         const wchar_t* certCommonName, bool autoConnect,
                         bool autoConnectAfterFailure, bool localServer)
    : m_strServer(TextOf(server)), m_eAuthentication(auth), m_strUsername(TextOf(user)),
      m_strRegisteredHostname(TextOf(host)), m_strHostname(TextOf(host)), m_nPort(port),
      m_strPassword(TextOf(password)), m_strCertCommonName(TextOf(certCommonName)),
      m_bUseSSL(useSSL), m_bPromptForPassword(promptForPassword), m_bIsDefault(false),
      m_bAutoConnect(autoConnect), m_bAutoConnectAfterFailure(autoConnectAfterFailure),
      m_bLocalServer(localServer)
{
    std::memset(m_abyPwdHash, 0, sizeof(m_abyPwdHash));
}

CServerInfo::CServerInfo(const CServerInfo& other)
{
    CopyFrom(other);
}

CServerInfo& CServerInfo::operator=(const CServerInfo& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CServerInfo::~CServerInfo() {}

void CServerInfo::CopyFrom(const CServerInfo& other)
{
    m_strServer = other.GetServer();
    m_strDirectoryName = other.m_strDirectoryName;
    m_eAuthentication = other.m_eAuthentication;
    m_strUsername = other.m_strUsername;
    m_strRegisteredHostname = other.m_strRegisteredHostname;
    m_strHostname = other.m_strHostname;
    m_nPort = other.GetPort();
    m_strPassword = other.m_strPassword;
    std::memcpy(m_abyPwdHash, other.m_abyPwdHash, sizeof(m_abyPwdHash));
    m_strCertCommonName = other.m_strCertCommonName;
    m_strDefaultRepos = other.m_strDefaultRepos;
    m_bUseSSL = other.m_bUseSSL;
    m_bPromptForPassword = other.m_bPromptForPassword;
    m_bIsDefault = other.m_bIsDefault;
    m_bAutoConnect = other.m_bAutoConnect;
    m_bAutoConnectAfterFailure = other.m_bAutoConnectAfterFailure;
    m_bLocalServer = other.m_bLocalServer;
    m_oIdentity = other.m_oIdentity;
    m_oConnectionIdentity = other.m_oConnectionIdentity;
    m_tRecord = other.m_tRecord;
}

bool CServerInfo::operator==(const CServerInfo& other) const
{
    return m_strServer == other.m_strServer && m_strUsername == other.m_strUsername &&
           m_strHostname == other.m_strHostname;
}

CString CServerInfo::GetServer() const
{
    return m_bLocalServer ? CString(L"Local Server") : m_strServer;
}

unsigned short CServerInfo::GetPort() const
{
    return m_bLocalServer ? LOCAL_SERVER_PORT : m_nPort;
}

CString CServerInfo::GetServerID(const wchar_t* name) const
{
    if (m_bLocalServer)
        return CString(L"[local]");
    CString id = TextOf(name);
    CString suffix;
    switch (m_eAuthentication)
    {
    case AUTH_PASSWORD:
        suffix.Format(L" [%s:password]", m_strUsername);
        break;
    case AUTH_CERTIFICATE:
        suffix = L" [certificate]";
        break;
    case AUTH_DOMAIN:
        suffix = L" [domain auth]";
        break;
    case AUTH_UNIX_PASSWORD:
        suffix.Format(L" [%s:unix-password]", m_strUsername);
        break;
    default:
        suffix = L" [unknown]";
        break;
    }
    id += suffix;
    return id;
}

CString CServerInfo::GetServerID() const
{
    return GetServerID(m_strDirectoryName.empty() ? m_strServer.wc_str()
                                                  : m_strDirectoryName.wc_str());
}

CString CServerInfo::GetClientName() const
{
    CString name;
    name.Format(L"%s@%s", m_strUsername, m_strHostname);
    return name;
}

CConnectDB* CServerInfo::GetConnectDB()
{
    return CConnectDB::GetDB();
}

void CServerInfo::SetPassword(const wchar_t* password)
{
    m_strPassword = TextOf(password);
    ComputePwdHash(m_strUsername, m_strPassword, m_abyPwdHash);
}

namespace
{

// The bytes of one text as the server digests them: the C library's multibyte form of its
// characters, at most as many bytes as the text has characters. A character whose bytes would
// pass that limit, or that the locale cannot encode, ends the bytes; nothing is cut in half.
std::string LoginBytes(const VCM::CString& text)
{
    const size_t limit = text.length();
    std::string bytes;
    bytes.reserve(limit);
    std::mbstate_t state{};
    char piece[MB_LEN_MAX];
    for (const wchar_t c : text)
    {
        const size_t n = std::wcrtomb(piece, c, &state);
        if (n == static_cast<size_t>(-1) || bytes.size() + n > limit)
            break;
        bytes.append(piece, n);
    }
    return bytes;
}

} // namespace

void CServerInfo::ComputePwdHash(const VCM::CString& user, const VCM::CString& password,
                                 unsigned char* out)
{
    // This is the digest the server keeps for the user and checks the challenge answer
    // against, so it must be computed byte for byte as the server does: the locale's
    // multibyte form, cut to one byte per character. A name or password beyond ASCII thus
    // counts only with its first bytes; any other form would refuse such a user's login.
    const std::string userBytes = LoginBytes(user);
    const std::string passBytes = LoginBytes(password);
    VCM::CSHA1Digest digest;
    digest.Init();
    digest.Update(userBytes.data(), static_cast<unsigned long>(userBytes.size()));
    digest.Update(passBytes.data(), static_cast<unsigned long>(passBytes.size()));
    std::memcpy(out, digest.GetDigest().GetData(), 20);
}

CString CServerInfo::PasswordKey() const
{
    CString key;
    key.Format(L"%u:%s@%s", static_cast<unsigned int>(m_nPort), m_strUsername,
               m_strRegisteredHostname);
    return key;
}

void CServerInfo::DoPut(TConnectionRecord& row)
{
    // The digest goes with the user name and password as they are now, whatever order they
    // were set in; without the clear password (an entry read back) the digest read stays.
    unsigned char digest[20];
    std::memcpy(digest, m_abyPwdHash, sizeof(digest));
    if (!m_strPassword.empty())
        ComputePwdHash(m_strUsername, m_strPassword, digest);
    unsigned char stored[20];
    std::memcpy(stored, digest, sizeof(stored));
    if (m_eAuthentication == AUTH_UNIX_PASSWORD &&
        !VCM::CEncryptor::SimpleEncrypt(m_strPassword, PasswordKey(), stored))
        throw EPasswordNotStorable();
    std::memcpy(m_abyPwdHash, digest, sizeof(digest));

    row.ServerID = GetServerID();
    row.ServerName = m_strServer;
    row.UserName = m_strUsername;
    row.OriginalHostName = m_strRegisteredHostname;
    row.Password = CString();
    row.CertCommonName = m_strCertCommonName;
    row.DefaultRepos = m_strDefaultRepos;
    row.ServerPort = m_nPort;
    row.AuthType = static_cast<unsigned char>(m_eAuthentication);
    row.UseSSL = m_bUseSSL ? 1 : 0;
    row.StorePassword = m_bPromptForPassword ? 1 : 0;
    row.IsDefault = m_bIsDefault ? 1 : 0;
    row.AutoConnect = m_bAutoConnect ? 1 : 0;
    row.SetDirectoryName(m_strDirectoryName);
    row.SetPwdHash(stored);
    row.SetIdentity(m_oIdentity);
    row.SetConnectionIdentity(m_oConnectionIdentity);
    row.SetAutoConnectAfterFailure(m_bAutoConnectAfterFailure);
    row.SetLocalServer(m_bLocalServer);
}

void CServerInfo::DoGet(const TConnectionRecord& row)
{
    m_tRecord = row;
    m_strServer = row.ServerName;
    m_strUsername = row.UserName;
    m_strRegisteredHostname = row.OriginalHostName;
    m_strHostname = VCM::GetFullyQualifiedHostname();
    m_strCertCommonName = row.CertCommonName;
    m_strDefaultRepos = row.DefaultRepos;
    m_nPort = row.ServerPort;
    m_eAuthentication = static_cast<TAuthentication>(row.AuthType);
    m_bUseSSL = row.UseSSL != 0;
    m_bPromptForPassword = row.StorePassword != 0;
    m_bIsDefault = row.IsDefault != 0;
    m_bAutoConnect = row.AutoConnect != 0;
    m_strDirectoryName = row.GetDirectoryName();
    std::memset(m_abyPwdHash, 0, sizeof(m_abyPwdHash));
    row.GetPwdHash(m_abyPwdHash);
    m_oIdentity = row.GetIdentity();
    m_oConnectionIdentity = row.GetConnectionIdentity();
    m_bAutoConnectAfterFailure = row.GetAutoConnectAfterFailure();
    m_bLocalServer = row.GetLocalServer();
    m_strPassword = CString();
    // A plain password comes back deciphered; in memory the entry then holds its digest, as an
    // entry given the password does.
    if (m_eAuthentication == AUTH_UNIX_PASSWORD &&
        VCM::CEncryptor::SimpleDeencrypt(m_abyPwdHash, PasswordKey(), m_strPassword))
        ComputePwdHash(m_strUsername, m_strPassword, m_abyPwdHash);
}

bool CServerInfo::Add()
{
    return Add(TKeepWaiting());
}

bool CServerInfo::Add(const TKeepWaiting& keepWaiting)
{
    const VCM::CIdentity previous = m_oConnectionIdentity;
    const bool added =
        RunWrite(L"Failed to add server info.  Unhandled database exception '%s'.", keepWaiting,
                 [&](unsigned int lockTimeoutMs)
                 {
                     TConnectionWrite write(lockTimeoutMs);
                     m_oConnectionIdentity.Generate();
                     TConnectionRecord row = m_tRecord;
                     row.ID = 0;
                     DoPut(row);
                     write.m_oRows.Add(&row);
                     write.m_oTxn.Commit();
                     m_tRecord = row;
                     return true;
                 });
    if (!added)
        m_oConnectionIdentity = previous;
    return added;
}

bool CServerInfo::Update()
{
    return Update(TKeepWaiting());
}

bool CServerInfo::Update(const TKeepWaiting& keepWaiting)
{
    return RunWrite(L"Failed to update server info.  Unhandled database exception '%s'.",
                    keepWaiting,
                    [&](unsigned int lockTimeoutMs)
                    {
                        TConnectionWrite write(lockTimeoutMs);
                        TConnectionRecord row;
                        if (!write.FindForUpdate(m_tRecord.ID, row))
                            return false;
                        TConnectionRecord updated = m_tRecord;
                        DoPut(updated);
                        write.m_oRows.Update(&updated);
                        write.m_oTxn.Commit();
                        m_tRecord = updated;
                        return true;
                    });
}

bool CServerInfo::Delete()
{
    return Delete(TKeepWaiting());
}

bool CServerInfo::Delete(const TKeepWaiting& keepWaiting)
{
    return RunWrite(
        L"Failed to delete server info.  Unhandled database exception '%s'.", keepWaiting,
        [&](unsigned int lockTimeoutMs)
        {
            TConnectionWrite write(lockTimeoutMs);
            TConnectionRecord row;
            if (!write.FindForUpdate(m_tRecord.ID, row))
                return false;
            write.m_oRows.Delete(&row);

            VDB::TMappingRecord mapping;
            mapping.ConnectionID = row.ID;
            CIterator<VDB::TMappingRecord> mappings(&write.m_rDB.m_oMappingTable, 1, &write.m_oTxn);
            mappings.SetKeyFilter(&mapping, 1, VDB::KeyFilterEqual);
            while (mappings.GetFirst(&mapping, true))
                mappings.Delete(&mapping);

            VDB::TUserReposRecord repos;
            repos.ConnectionID = row.ID;
            CIterator<VDB::TUserReposRecord> repositories(&write.m_rDB.m_oUserReposTable, 0,
                                                          &write.m_oTxn);
            repositories.SetKeyFilter(&repos, 1, VDB::KeyFilterEqual);
            while (repositories.GetFirst(&repos, true))
                repositories.Delete(&repos);

            write.m_oTxn.Commit();
            return true;
        });
}

bool CServerInfo::GetByID(unsigned int id)
{
    return RunLogged(kGetFailed,
                     [&]
                     {
                         TConnectionRead read;
                         TConnectionRecord row;
                         row.ID = id;
                         if (!read.m_oRows.GetEqual(&row))
                             return false;
                         DoGet(row);
                         return true;
                     });
}

bool CServerInfo::GetFirst()
{
    if (!CConnectDB::GetDB())
        return false;
    return RunLogged(kGetFailed,
                     [&]
                     {
                         TConnectionRead read;
                         TConnectionRecord row;
                         if (!read.m_oRows.GetFirst(&row))
                             return false;
                         DoGet(row);
                         return true;
                     });
}

bool CServerInfo::GetNext()
{
    return RunLogged(kGetFailed,
                     [&]
                     {
                         TConnectionRead read;
                         TConnectionRecord row;
                         row.ID = m_tRecord.ID;
                         if (!read.m_oRows.GetGTE(&row))
                             return false;
                         // Past this entry's own row; a row deleted meanwhile leaves the next one
                         // in its place.
                         if (row.ID == m_tRecord.ID && !read.m_oRows.GetNext(&row))
                             return false;
                         DoGet(row);
                         return true;
                     });
}

bool CServerInfo::GetDefault()
{
    return RunLogged(L"Failed to get default server info.  Unhandled database exception '%s'.",
                     [&]
                     {
                         TConnectionRead read;
                         TConnectionRecord row;
                         for (bool found = read.m_oRows.GetFirst(&row); found;
                              found = read.m_oRows.GetNext(&row))
                             if (row.IsDefault)
                             {
                                 DoGet(row);
                                 return true;
                             }
                         return false;
                     });
}

bool CServerInfo::SetAsDefault()
{
    return SetAsDefault(TKeepWaiting());
}

bool CServerInfo::SetAsDefault(const TKeepWaiting& keepWaiting)
{
    const bool wasDefault = m_bIsDefault;
    const bool done = RunWrite(
        L"Failed to set default server info.  Unhandled database exception '%s'.", keepWaiting,
        [&](unsigned int lockTimeoutMs)
        {
            TConnectionWrite write(lockTimeoutMs);
            TConnectionRecord row;
            for (bool found = write.m_oRows.GetFirst(&row, true); found;
                 found = write.m_oRows.GetNext(&row, true))
                if (row.IsDefault && row.ID != m_tRecord.ID)
                {
                    row.IsDefault = 0;
                    write.m_oRows.Update(&row);
                }
            m_bIsDefault = true;
            TConnectionRecord own = m_tRecord;
            const bool ownFound = m_tRecord.ID != 0 && write.FindForUpdate(m_tRecord.ID, row);
            if (ownFound)
            {
                DoPut(own);
                write.m_oRows.Update(&own);
            }
            write.m_oTxn.Commit();
            if (ownFound)
                m_tRecord = own;
            return true;
        });
    if (!done)
        m_bIsDefault = wasDefault;
    return done;
}

} // namespace TARNIX::VRM
