/*
 * Defines the stored layout of the connection database's tables and reads and writes the values
 * that connection and mapping records keep in property lists. Each field list macro is expanded
 * twice, once into the field definitions and once into the record's GetFieldAddress, so both
 * number the fields alike. The table classes hand the static file, field and index definitions to
 * their CTable base. The property getters and setters work on the record in memory only; none of
 * them writes a row. A mapping's root folders take the most care: they are a variable-length run
 * of property pairs that ends at the first gap.
 */
#include "vdb/VDBConnectTables.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBFieldList.h"
#include "vdb/VDBRecordProps.h"

namespace TARNIX::VDB
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;
using VCM::CTimestamp;

// ---- connection ------------------------------------------------------------------------------

namespace
{

// The flag marks a table whose key is an auto-increment number; the tables keyed by ids from the
// server have false here.
const TFileDef s_oConnectionFile = {L"connection", true};

// The position of an X line is the field number that the index definitions below use as key, so
// inserting or moving a line also shifts those keys. The type must have the width of the record
// member of the same name, for example UInt16 for the unsigned short ServerPort, because values
// are reached through the member's address.
#define TARNIX_CONNECTION_FIELDS(X)                                                                \
    X(ID, UInt32, 0)                /* 0 auto-increment key */                                     \
    X(ServerID, String1, 0)         /* 1 server's identifier text */                               \
    X(ServerName, String1, 0)       /* 2 host the client connects to */                            \
    X(UserName, String1, 0)         /* 3 login name */                                             \
    X(OriginalHostName, String1, 0) /* 4 host as first entered */                                  \
    X(Password, String1, 0)         /* 5 enciphered password only (connection registry) */         \
    X(CertCommonName, String1, 0)   /* 6 accepted certificate common name */                       \
    X(DefaultRepos, String1, 0)     /* 7 repository opened first */                                \
    X(Properties, Properties, 0)    /* 8 ids in VDBConnectTables.h (server entries) */             \
    X(ConnectionAccess, UInt32, 0)  /* 9 access rights on the connection */                        \
    X(ServerPort, UInt16, 0)        /* 10 TCP port */                                              \
    X(AuthType, UInt8, 0)           /* 11 TAuthentication of the server entries */                 \
    X(UseSSL, UInt8, 0)             /* 12 1: TLS */                                                \
    X(StorePassword, UInt8, 0)      /* 13 1: ask for the password when connecting */               \
    X(IsDefault, UInt8, 0)          /* 14 1: default connection */                                 \
    X(AutoConnect, UInt8, 0)        /* 15 1: connect at start-up */
// The entry with the null name ends the array, as no count is kept beside it.
const TFieldDef s_aoConnectionFields[] = {
    TARNIX_CONNECTION_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// An entry holds the flag that permits equal keys, the number of key fields and the field numbers
// in key order. An entry with 0 key fields ends the list, and the position of an entry is its
// index number.
const TIndexDef s_aoConnectionIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: ID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- mapping --------------------------------------------------------------------------------

const TFileDef s_oMappingFile = {L"mapping", true};

#define TARNIX_MAPPING_FIELDS(X)                                                                   \
    X(ID, UInt32, 0)           /* 0 auto-increment key: workspace (mapping) ID */                  \
    X(ConnectionID, UInt32, 0) /* 1 row of "connection" */                                         \
    X(ReposID, UInt32, 0)      /* 2 repository on that server */                                   \
    X(Stream, String1, 0)      /* 3 stream path entered when added */                              \
    X(Path, String1, 0)        /* 4 workspace database without extension (workspace list) */       \
    X(StreamID, UInt32, 0)     /* 5 stream */                                                      \
    X(Props, Properties, 0)    /* 6 ids in VDBConnectTables.h */
// The end marker follows the macro call without a comma, so each expanded entry has to bring its
// own.
const TFieldDef s_aoMappingFields[] = {
    TARNIX_MAPPING_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Index 1 reads as: equal keys permitted, 2 key fields, field 1 (ConnectionID) before field 2
// (ReposID). It cannot be unique, since a user may have several workspaces of the same repository.
const TIndexDef s_aoMappingIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},   // 0 primary: ID
    {true, 2, {1, 2}, nullptr, nullptr, nullptr}, // 1 workspaces of a repository
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_repos -----------------------------------------------------------------------------

const TFileDef s_oUserReposFile = {L"user_repos", false};

#define TARNIX_USER_REPOS_FIELDS(X)                                                                \
    X(ConnectionID, UInt32, 0) /* 0 row of "connection" */                                         \
    X(ReposID, UInt32, 0)      /* 1 repository on that server */                                   \
    X(Name, String1, 0)        /* 2 repository name */                                             \
    X(Access, UInt32, 0)       /* 3 the user's access word (bits of the repository view) */
const TFieldDef s_aoUserReposFields[] = {
    TARNIX_USER_REPOS_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// A repository ID is unique only on its own server, so the connection has to be part of the key.
// With the connection first, the rows of one connection also lie together in the index.
const TIndexDef s_aoUserReposIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr}, // 0 primary: connection, repository
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_issue_type ------------------------------------------------------------------------

const TFileDef s_oUserIssueTypeFile = {L"user_issue_type", false};

// The retired field still holds position 1. Without it TypeID would become field 1 and Name field
// 2, and the primary key {0, 2} would then run over the name.
#define TARNIX_USER_ISSUE_TYPE_FIELDS(X)                                                           \
    X(ConnectionID, UInt32, 0) /* 0 row of "connection" */                                         \
    X(xxxReposID, UInt32, 0)   /* 1 retired; kept for the stored layout */                         \
    X(TypeID, UInt32, 0)       /* 2 issue type on that server */                                   \
    X(Name, String1, 0)        /* 3 issue type name */
const TFieldDef s_aoUserIssueTypeFields[] = {
    TARNIX_USER_ISSUE_TYPE_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// The key steps over the retired field 1: field 0 is ConnectionID and field 2 is TypeID.
const TIndexDef s_aoUserIssueTypeIndexes[] = {
    {false, 2, {0, 2}, nullptr, nullptr, nullptr}, // 0 primary: connection, type
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_issue -----------------------------------------------------------------------------

const TFileDef s_oUserIssueFile = {L"user_issue", false};

#define TARNIX_USER_ISSUE_FIELDS(X)                                                                \
    X(ConnectionID, UInt32, 0)    /* 0 row of "connection" */                                      \
    X(ReposID, UInt32, 0)         /* 1 repository */                                               \
    X(TypeID, UInt32, 0)          /* 2 issue type */                                               \
    X(IssueID, UInt32, 0)         /* 3 issue */                                                    \
    X(IssueRef, String1, 0)       /* 4 reference text */                                           \
    X(Description, String1, 0)    /* 5 description */                                              \
    X(StateID, UInt32, 0)         /* 6 state */                                                    \
    X(State, String1, 0)          /* 7 state name */                                               \
    X(OwnerID, UInt32, 0)         /* 8 owning user */                                              \
    X(Owner, String1, 0)          /* 9 owning user's name */                                       \
    X(Image, UInt8, 0)            /* 10 image number */                                            \
    X(ActiveMappingID, UInt32, 0) /* 11 mapping working on it, 0 for none */
const TFieldDef s_aoUserIssueFields[] = {
    TARNIX_USER_ISSUE_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Index 1 puts ActiveMappingID (field 11) before IssueID (field 3), so the issues of one workspace
// are neighbours and those with mapping 0 form a group of their own. Neither index permits equal
// keys. In index 1 the type is not part of the key, so one issue ID can stand only once under the
// same connection, repository and mapping.
const TIndexDef s_aoUserIssueIndexes[] = {
    {false, 4, {0, 1, 2, 3}, nullptr, nullptr, nullptr},  // 0 primary: by type
    {false, 4, {0, 1, 11, 3}, nullptr, nullptr, nullptr}, // 1 issues of a workspace
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- clientconfig ---------------------------------------------------------------------------

const TFileDef s_oClientConfigFile = {L"clientconfig", true};

#define TARNIX_CLIENT_CONFIG_FIELDS(X)                                                             \
    X(ID, UInt32, 0)         /* 0 auto-increment key */                                            \
    X(Identity, Identity, 0) /* 1 client the settings belong to */                                 \
    X(Props, Properties, 0)  /* 2 settings, opaque to the database layer */
const TFieldDef s_aoClientConfigFields[] = {
    TARNIX_CLIENT_CONFIG_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Only ID is indexed. The index neither helps to find a row by its Identity nor keeps two rows
// from having the same one.
const TIndexDef s_aoClientConfigIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: ID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// Property ids of a mapping.
enum : unsigned short
{
    // These numbers are stored with each mapping row. A changed number would make existing rows
    // lose the value or read another one in its place, so a new property needs an unused number
    // below the root pairs.
    MAP_ROOT_PATH = 0,
    MAP_LAST_SUBMIT = 1,
    MAP_DOWNLOAD_HISTORIC = 2,
    MAP_DB_IN_HOME = 3,
    MAP_LOCKED_BY_US = 4,
    MAP_FRIENDLY_NAME = 5,
    MAP_READ_ONLY = 6,
    MAP_PROJECTS_PATH = 7,
    MAP_STREAM_DATA_ID = 8,
    MAP_VERSION = 9,
    MAP_STREAM_TYPE = 10,
    MAP_OUT_OF_SYNC = 11,
    MAP_LAST_SYNC = 12,
    MAP_MONITORED = 13,
    MAP_MULTI_USER = 14,
    // First id of the root pairs, which take two ids each: pair 0 has 8000 and 8001, pair 1 has
    // 8002 and 8003. Ids from here up to 65535 belong to the pairs.
    MAP_ROOT_PAIRS = 8000
};

// Stream type reported for a mapping that has none stored.
const unsigned int DEFAULT_STREAM_TYPE = 6;

// An absent property gives second 0, so a caller cannot tell "never happened" from the start of
// 1970.
CTimestamp SecondsProperty(const VCM::CProperties& props, unsigned short id)
{
    return CTimestamp(static_cast<long>(GetPropUInt32(props, id, 0)), 0);
}

void SetNowProperty(VCM::CProperties& props, unsigned short id)
{
    CTimestamp now;
    now.Now();
    // Only whole seconds are kept. The cast selects the 32-bit form that SecondsProperty reads; a
    // value of another width would come back as 0.
    props.SetProperty(id, static_cast<unsigned int>(now.GetUTC()));
}

} // namespace

// Stands outside the unnamed namespace because it defines a member of a record declared in
// TARNIX::VDB. It is the second and last use of the field list, which is therefore undefined right
// after it.
TARNIX_VDB_DEFINE_FIELD_ADDRESS(TConnectionRecord, TARNIX_CONNECTION_FIELDS)
#undef TARNIX_CONNECTION_FIELDS

namespace
{

enum : unsigned short
{
    // These ids are numbered apart from those of a mapping: 0 is the directory name here and the
    // root path there. They do not clash, since each record has its own property list.
    CONNECTION_PROP_DIRECTORY = 0,
    CONNECTION_PROP_PWD_HASH = 1,
    CONNECTION_PROP_IDENTITY = 2,
    CONNECTION_PROP_CONNECTION_IDENTITY = 3,
    CONNECTION_PROP_AUTO_CONNECT_AFTER_FAILURE = 4,
    CONNECTION_PROP_LOCAL_SERVER = 5,
};

} // namespace

CString TConnectionRecord::GetDirectoryName() const
{
    return GetPropText(Properties, CONNECTION_PROP_DIRECTORY);
}

void TConnectionRecord::SetDirectoryName(const CString& name)
{
    Properties.SetProperty(CONNECTION_PROP_DIRECTORY, name);
}

// The result tells whether a digest was read; check it before using the bytes. The array bound in
// the parameter is not enforced by the language, so the caller must provide room for 20 bytes.
bool TConnectionRecord::GetPwdHash(unsigned char digest[20]) const
{
    return Properties.GetSHA1Property(CONNECTION_PROP_PWD_HASH, digest);
}

void TConnectionRecord::SetPwdHash(const unsigned char digest[20])
{
    // The length has to stay 20, the size of a SHA-1 digest, because GetPwdHash reads the property
    // back as one.
    SetPropBytes(Properties, CONNECTION_PROP_PWD_HASH, digest, 20);
}

VCM::CIdentity TConnectionRecord::GetIdentity() const
{
    return GetPropIdentity(Properties, CONNECTION_PROP_IDENTITY);
}

void TConnectionRecord::SetIdentity(const VCM::CIdentity& identity)
{
    SetPropIdentity(Properties, CONNECTION_PROP_IDENTITY, identity);
}

VCM::CIdentity TConnectionRecord::GetConnectionIdentity() const
{
    return GetPropIdentity(Properties, CONNECTION_PROP_CONNECTION_IDENTITY);
}

void TConnectionRecord::SetConnectionIdentity(const VCM::CIdentity& identity)
{
    SetPropIdentity(Properties, CONNECTION_PROP_CONNECTION_IDENTITY, identity);
}

bool TConnectionRecord::GetAutoConnectAfterFailure() const
{
    return GetPropFlag(Properties, CONNECTION_PROP_AUTO_CONNECT_AFTER_FAILURE, false);
}

void TConnectionRecord::SetAutoConnectAfterFailure(bool value)
{
    // The bool argument selects the one-byte flag form. An int passed here could be stored wider,
    // and GetPropFlag would then answer with its default.
    Properties.SetProperty(CONNECTION_PROP_AUTO_CONNECT_AFTER_FAILURE, value);
}

bool TConnectionRecord::GetLocalServer() const
{
    return GetPropFlag(Properties, CONNECTION_PROP_LOCAL_SERVER, false);
}

void TConnectionRecord::SetLocalServer(bool value)
{
    Properties.SetProperty(CONNECTION_PROP_LOCAL_SERVER, value);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TMappingRecord, TARNIX_MAPPING_FIELDS)
#undef TARNIX_MAPPING_FIELDS

CString TMappingRecord::GetRootPath() const
{
    return GetPropText(Props, MAP_ROOT_PATH);
}
void TMappingRecord::SetRootPath(const CString& path)
{
    Props.SetProperty(MAP_ROOT_PATH, path);
}
CTimestamp TMappingRecord::GetLastSubmitTime() const
{
    return SecondsProperty(Props, MAP_LAST_SUBMIT);
}
void TMappingRecord::SetLastSubmitTime()
{
    SetNowProperty(Props, MAP_LAST_SUBMIT);
}
bool TMappingRecord::GetDownloadHistoric() const
{
    // Absent means true, so turning the download off needs an explicitly stored false; removing
    // the property would turn it on again.
    return GetPropFlag(Props, MAP_DOWNLOAD_HISTORIC, true);
}
void TMappingRecord::SetDownloadHistoric(bool value)
{
    Props.SetProperty(MAP_DOWNLOAD_HISTORIC, value);
}
bool TMappingRecord::DBStoredInHomeDir() const
{
    return GetPropFlag(Props, MAP_DB_IN_HOME, false);
}
void TMappingRecord::StoreDBInHomeDir(bool value)
{
    Props.SetProperty(MAP_DB_IN_HOME, value);
}
bool TMappingRecord::IsLockedByUs() const
{
    return GetPropFlag(Props, MAP_LOCKED_BY_US, false);
}
void TMappingRecord::SetIsLockedByUs(bool value)
{
    Props.SetProperty(MAP_LOCKED_BY_US, value);
}
CString TMappingRecord::GetFriendlyName() const
{
    return GetPropText(Props, MAP_FRIENDLY_NAME);
}
void TMappingRecord::SetFriendlyName(const CString& name)
{
    Props.SetProperty(MAP_FRIENDLY_NAME, name);
}
bool TMappingRecord::GetReadOnly() const
{
    // A mapping without this property counts as read-only. Code that creates a writable workspace
    // has to call SetReadOnly(false).
    return GetPropFlag(Props, MAP_READ_ONLY, true);
}
void TMappingRecord::SetReadOnly(bool value)
{
    Props.SetProperty(MAP_READ_ONLY, value);
}
CString TMappingRecord::GetProjectsPath() const
{
    return GetPropText(Props, MAP_PROJECTS_PATH);
}
void TMappingRecord::SetProjectsPath(const CString& path)
{
    Props.SetProperty(MAP_PROJECTS_PATH, path);
}
unsigned int TMappingRecord::GetStreamDataID() const
{
    return GetPropUInt32(Props, MAP_STREAM_DATA_ID, 0);
}
void TMappingRecord::SetStreamDataID(unsigned int id)
{
    Props.SetProperty(MAP_STREAM_DATA_ID, id);
}
unsigned short TMappingRecord::GetVersion() const
{
    // The result of GetProperty is not looked at: the initial 0 is what the caller gets when no
    // version is stored.
    unsigned short value = 0;
    Props.GetProperty(MAP_VERSION, value);
    return value;
}
void TMappingRecord::SetVersion(unsigned short version)
{
    SetPropUInt16(Props, MAP_VERSION, version);
}
unsigned int TMappingRecord::GetStreamType() const
{
    // A missing type is not reported as 0 but as the default, so callers cannot see whether the
    // type was ever stored.
    return GetPropUInt32(Props, MAP_STREAM_TYPE, DEFAULT_STREAM_TYPE);
}
void TMappingRecord::SetStreamType(unsigned int type)
{
    Props.SetProperty(MAP_STREAM_TYPE, type);
}
bool TMappingRecord::IsOutOfSync() const
{
    return GetPropFlag(Props, MAP_OUT_OF_SYNC, false);
}
void TMappingRecord::SetIsOutOfSync(bool value)
{
    Props.SetProperty(MAP_OUT_OF_SYNC, value);
}
CTimestamp TMappingRecord::GetLastSyncTime() const
{
    return SecondsProperty(Props, MAP_LAST_SYNC);
}
void TMappingRecord::SetLastSyncTime()
{
    // Kept under its own id, so a sync leaves the time of the last submit alone.
    SetNowProperty(Props, MAP_LAST_SYNC);
}
bool TMappingRecord::IsMonitored() const
{
    return GetPropFlag(Props, MAP_MONITORED, false);
}
void TMappingRecord::SetIsMonitored(bool value)
{
    Props.SetProperty(MAP_MONITORED, value);
}
bool TMappingRecord::IsMultiUser() const
{
    return GetPropFlag(Props, MAP_MULTI_USER, false);
}
void TMappingRecord::SetIsMultiUser(bool value)
{
    Props.SetProperty(MAP_MULTI_USER, value);
}

// Returns the root folders as two parallel arrays: entry k of one belongs to entry k of the other.
// The stored pairs are used when there is at least one; otherwise a single pair is made from the
// root path and Path, so the result is never empty.
void TMappingRecord::GetMultiPathEntries(CArray<CFilePath>& streamFolders,
                                         CArray<CFilePath>& localFolders) const
{
    // Both arrays are emptied first, since entries left by the caller would shift the pairs and
    // defeat the test for an empty result below.
    streamFolders.RemoveAll();
    localFolders.RemoveAll();
    // The bound keeps both ids of a pair within 16 bits. The last k is 28767, with ids 65534 and
    // 65535; one more would wrap round to id 0, which is the root path.
    for (unsigned int k = 0; MAP_ROOT_PAIRS + 2 * k + 1 <= 0xFFFF; ++k)
    {
        const auto id = static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * k);
        CFilePath stream;
        CFilePath local;
        // A pair counts only when both halves can be read, and nothing is added before that, so
        // the arrays stay equally long. With ids 8000 to 8002 present and 8003 absent, the result
        // is one pair and the lone 8002 is ignored.
        if (!Props.GetProperty(id, stream) ||
            !Props.GetProperty(static_cast<unsigned short>(id + 1), local))
            break;
        streamFolders.Add(stream);
        localFolders.Add(local);
    }
    // Once pairs are stored, the root path property and Path no longer take part in the result.
    if (streamFolders.GetSize() > 0)
        return;
    CFilePath stream;
    const CString root = GetRootPath();
    // With no root path the stream folder stays a default-constructed CFilePath, and no empty text
    // is parsed.
    if (!root.empty())
        stream.Parse(root);
    CFilePath local;
    // Without pairs, the Path field itself serves as the local folder.
    local.Parse(Path);
    streamFolders.Add(stream);
    localFolders.Add(local);
}

// Stores pair k under ids 8000 + 2k and 8001 + 2k, replacing what was there. The root path
// property and Path are not changed. Passing two empty arrays removes id 8000, after which
// GetMultiPathEntries goes back to the single pair made from those two.
void TMappingRecord::SetMultiPathEntries(const CArray<CFilePath>& streamFolders,
                                         const CArray<CFilePath>& localFolders)
{
    const int n = streamFolders.GetSize();
    // Checked before the first write, so unequal arrays leave the properties as they were. The
    // exception carries the smaller count, which is the first index that one of the arrays lacks:
    // for 3 stream and 2 local folders it is 2.
    if (localFolders.GetSize() != n)
        throw EArrayIndexOutOfRange(n < localFolders.GetSize() ? n : localFolders.GetSize());
    for (int k = 0; k < n; ++k)
    {
        const auto id = static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * k);
        Props.SetProperty(id, streamFolders[k].GeneratePath());
        Props.SetProperty(static_cast<unsigned short>(id + 1), localFolders[k].GeneratePath());
    }
    // Removing the id after the last pair ends the list. If 4 pairs were stored and 2 are written
    // now, 8004 goes away and reading stops there; 8005 to 8007 remain in the property list but
    // are not reached.
    Props.RemoveProperty(static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * n));
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TUserReposRecord, TARNIX_USER_REPOS_FIELDS)
#undef TARNIX_USER_REPOS_FIELDS

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TUserIssueTypeRecord, TARNIX_USER_ISSUE_TYPE_FIELDS)
#undef TARNIX_USER_ISSUE_TYPE_FIELDS

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TUserIssueRecord, TARNIX_USER_ISSUE_FIELDS)
#undef TARNIX_USER_ISSUE_FIELDS

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TClientConfigRecord, TARNIX_CLIENT_CONFIG_FIELDS)
#undef TARNIX_CLIENT_CONFIG_FIELDS

const TFileDef* CConnectionTable::GetFileDef() const
{
    // The definitions have static storage, so the returned pointers stay valid for the whole run
    // and must not be freed by the caller.
    return &s_oConnectionFile;
}
const TFieldDef* CConnectionTable::GetFieldDefs() const
{
    // No length goes with the pointer; whoever walks the array stops at the entry with the null
    // name.
    return s_aoConnectionFields;
}
const TIndexDef* CConnectionTable::GetIndexDefs() const
{
    // Here the walk ends at the entry with 0 key fields.
    return s_aoConnectionIndexes;
}

const TFileDef* CMappingTable::GetFileDef() const
{
    return &s_oMappingFile;
}
const TFieldDef* CMappingTable::GetFieldDefs() const
{
    return s_aoMappingFields;
}
const TIndexDef* CMappingTable::GetIndexDefs() const
{
    return s_aoMappingIndexes;
}

const TFileDef* CUserReposTable::GetFileDef() const
{
    return &s_oUserReposFile;
}
const TFieldDef* CUserReposTable::GetFieldDefs() const
{
    return s_aoUserReposFields;
}
const TIndexDef* CUserReposTable::GetIndexDefs() const
{
    return s_aoUserReposIndexes;
}

const TFileDef* CUserIssueTypeTable::GetFileDef() const
{
    return &s_oUserIssueTypeFile;
}
const TFieldDef* CUserIssueTypeTable::GetFieldDefs() const
{
    return s_aoUserIssueTypeFields;
}
const TIndexDef* CUserIssueTypeTable::GetIndexDefs() const
{
    return s_aoUserIssueTypeIndexes;
}

const TFileDef* CUserIssueTable::GetFileDef() const
{
    return &s_oUserIssueFile;
}
const TFieldDef* CUserIssueTable::GetFieldDefs() const
{
    return s_aoUserIssueFields;
}
const TIndexDef* CUserIssueTable::GetIndexDefs() const
{
    return s_aoUserIssueIndexes;
}

const TFileDef* CClientConfigTable::GetFileDef() const
{
    return &s_oClientConfigFile;
}
const TFieldDef* CClientConfigTable::GetFieldDefs() const
{
    return s_aoClientConfigFields;
}
const TIndexDef* CClientConfigTable::GetIndexDefs() const
{
    return s_aoClientConfigIndexes;
}

} // namespace TARNIX::VDB
