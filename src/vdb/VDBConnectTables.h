#pragma once

// Tables of the connection database, the one database per user beside the workspaces: the
// registered server connections, the workspace mappings, and what the user last saw per
// connection (repositories, issue types, issues) plus per-client settings. The connection
// registry and the workspace list write them; the task table is in VDBTaskTable.h.
//
// Every field has options 0. Properties are the foundation's property list (VCMProperties.h):
// numbers big-endian, flags one byte 0 or 1, texts UTF-8 with a terminating zero byte.
//
// Properties of a mapping (TMappingRecord::Props):
//
//   id         value                                           when absent
//   0          text: root folder inside the stream (one root)  empty
//   1          32-bit seconds since 1970: last submit          0
//   2          flag: download historic revisions               true
//   3          flag: database kept in the user's home folder   false
//   4          flag: workspace locked by this client           false
//   5          text: friendly name                             empty
//   6          flag: read-only workspace                       true
//   7          text: projects path                             empty
//   8          32-bit: stream-data ID worked on                0
//   9          16-bit: version                                 0
//   10         32-bit: stream type (TStreamType, stream data)  6
//   11         flag: out of sync                               false
//   12         32-bit seconds since 1970: last sync            0
//   13         flag: monitored                                 false
//   14         flag: multi-user workspace                      false
//   8000 + 2k  text: stream folder of root pair k              end of the list
//   8001 + 2k  text: local folder of root pair k               end of the list
//
// Properties of a connection (TConnectionRecord::Properties), written by the server entries:
//   0 text: directory name; 1 password digest (20 bytes); 2 identity (20 bytes);
//   3 connection identity (20 bytes); 4 flag: connect again after a failure; 5 flag: the
//   server on this machine.
// AuthType of a connection is the server entries' TAuthentication: 0 password with challenge
// and response, 1 certificate, 2 domain authentication, 3 plain password.
//
// A numeric or flag getter gives the default when its id is absent or stored with another
// width; a text getter gives the empty text when absent and throws VCM::EBufferEncodingError
// when the bytes are not UTF-8.
//
// Root pairs are read from k = 0 up to the first k whose two texts are not both present and
// both paths; a mapping without pairs yields one pair (property 0 or the empty path, Path).
// Writing n pairs removes id 8000 + 2n, which ends the list even over a longer older one.

#include "vcm/VCMArray.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VCM
{
class CFilePath;
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// "connection": one row per registered server connection; the connection registry writes it.
struct TConnectionRecord : TRecord<TConnectionRecord>
{
    unsigned int ID = 0;               // auto-increment key
    VCM::CString ServerID;             // the server's own identifier text
    VCM::CString ServerName;           // host name or address the client connects to
    VCM::CString UserName;             // login name on that server
    VCM::CString OriginalHostName;     // host name as first entered, before any redirect
    VCM::CString Password;             // only ever the enciphered form, never the clear text
    VCM::CString CertCommonName;       // accepted certificate common name
    VCM::CString DefaultRepos;         // repository opened first on this connection
    VCM::CProperties Properties;       // ids in the header comment
    unsigned int ConnectionAccess = 0; // access rights granted on this connection
    unsigned short ServerPort = 0;     // TCP port of the server
    unsigned char AuthType = 0;        // TAuthentication of the server entries (header)
    unsigned char UseSSL = 0;          // 1: connect with TLS
    unsigned char StorePassword = 0;   // 1: ask for the password when connecting
    unsigned char IsDefault = 0;       // 1: the default connection (at most one row)
    unsigned char AutoConnect = 0;     // 1: connect at start-up

    void* GetFieldAddress(int field) override;
};

// "mapping": one row per workspace known to this user; the workspace list writes it.
struct TMappingRecord : TRecord<TMappingRecord>
{
    unsigned int ID = 0;           // auto-increment key: the workspace (mapping) ID
    unsigned int ConnectionID = 0; // row of "connection"
    unsigned int ReposID = 0;      // repository ID on that server
    VCM::CString Stream;           // stream path entered when the workspace was added
    VCM::CString Path;             // workspace database, no extension; the root without pairs
    unsigned int StreamID = 0;     // stream ID
    VCM::CProperties Props;        // the ids in the header comment

    void* GetFieldAddress(int field) override;

    VCM::CString GetRootPath() const;
    void SetRootPath(const VCM::CString& path);
    // The stored seconds with 0 ms (0 seconds when absent).
    VCM::CTimestamp GetLastSubmitTime() const;
    // Stores the current time.
    void SetLastSubmitTime();
    bool GetDownloadHistoric() const;
    void SetDownloadHistoric(bool value);
    bool DBStoredInHomeDir() const;
    void StoreDBInHomeDir(bool value);
    bool IsLockedByUs() const;
    void SetIsLockedByUs(bool value);
    VCM::CString GetFriendlyName() const;
    void SetFriendlyName(const VCM::CString& name);
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    VCM::CString GetProjectsPath() const;
    void SetProjectsPath(const VCM::CString& path);
    unsigned int GetStreamDataID() const;
    void SetStreamDataID(unsigned int id);
    unsigned short GetVersion() const;
    void SetVersion(unsigned short version);
    unsigned int GetStreamType() const;
    void SetStreamType(unsigned int type);
    bool IsOutOfSync() const;
    void SetIsOutOfSync(bool value);
    VCM::CTimestamp GetLastSyncTime() const;
    void SetLastSyncTime();
    bool IsMonitored() const;
    void SetIsMonitored(bool value);
    bool IsMultiUser() const;
    void SetIsMultiUser(bool value);

    void GetMultiPathEntries(VCM::CArray<VCM::CFilePath>& streamFolders,
                             VCM::CArray<VCM::CFilePath>& localFolders) const;
    // Both arrays hold the same number of pairs; otherwise EArrayIndexOutOfRange is thrown
    // before anything is stored.
    void SetMultiPathEntries(const VCM::CArray<VCM::CFilePath>& streamFolders,
                             const VCM::CArray<VCM::CFilePath>& localFolders);
};

// "user_repos": the repositories of a connection as last seen; the connection code refreshes
// it from the server and deletes a connection's rows with the connection.
struct TUserReposRecord : TRecord<TUserReposRecord>
{
    unsigned int ConnectionID = 0; // row of "connection"
    unsigned int ReposID = 0;      // repository ID on that server
    VCM::CString Name;             // repository name
    unsigned int Access = 0;       // the user's access word for it (bits of the repository view)

    void* GetFieldAddress(int field) override;
};

// "user_issue_type": the issue types of a connection as last seen; refreshed from the server.
struct TUserIssueTypeRecord : TRecord<TUserIssueTypeRecord>
{
    unsigned int ConnectionID = 0; // row of "connection"
    unsigned int xxxReposID = 0;   // retired; kept so the stored layout stays the same
    unsigned int TypeID = 0;       // issue type ID on that server
    VCM::CString Name;             // issue type name

    void* GetFieldAddress(int field) override;
};

// "user_issue": the user's issues with the texts needed to show them offline; the repository
// view brings it in line with the server's issue filter.
struct TUserIssueRecord : TRecord<TUserIssueRecord>
{
    unsigned int ConnectionID = 0;    // row of "connection"
    unsigned int ReposID = 0;         // repository
    unsigned int TypeID = 0;          // issue type
    unsigned int IssueID = 0;         // issue ID
    VCM::CString IssueRef;            // issue reference text
    VCM::CString Description;         // issue description
    unsigned int StateID = 0;         // state ID
    VCM::CString State;               // state name
    unsigned int OwnerID = 0;         // owning user ID
    VCM::CString Owner;               // owning user name
    unsigned char Image = 0;          // image number shown beside it
    unsigned int ActiveMappingID = 0; // mapping whose workspace works on it (0: none)

    void* GetFieldAddress(int field) override;
};

// "clientconfig": per-client settings keyed by a client identity; written by the client code
// that owns the settings.
struct TClientConfigRecord : TRecord<TClientConfigRecord>
{
    unsigned int ID = 0;     // auto-increment key
    VCM::CIdentity Identity; // the client the settings belong to
    VCM::CProperties Props;  // settings; no id is read or written by the database layer

    void* GetFieldAddress(int field) override;
};

// Table "connection", auto-increment. Index 0 unique (ID).
class CConnectionTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "mapping", auto-increment. Index 0 unique (ID); 1 duplicates (ConnectionID, ReposID).
class CMappingTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "user_repos". Index 0 unique (ConnectionID, ReposID).
class CUserReposTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "user_issue_type". Index 0 unique (ConnectionID, TypeID).
class CUserIssueTypeTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "user_issue". Index 0 unique (ConnectionID, ReposID, TypeID, IssueID); 1 unique
// (ConnectionID, ReposID, ActiveMappingID, IssueID).
class CUserIssueTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "clientconfig", auto-increment. Index 0 unique (ID).
class CClientConfigTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

} // namespace TARNIX::VDB
