#include "vdb/VDBConnectTables.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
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

const TFileDef s_oConnectionFile = {L"connection", true};

const TFieldDef s_aoConnectionFields[] = {
    {L"ID", UInt32, 0},                // 0 auto-increment key
    {L"ServerID", String1, 0},         // 1 server's identifier text
    {L"ServerName", String1, 0},       // 2 host the client connects to
    {L"UserName", String1, 0},         // 3 login name
    {L"OriginalHostName", String1, 0}, // 4 host as first entered
    {L"Password", String1, 0},         // 5 enciphered password only (connection registry)
    {L"CertCommonName", String1, 0},   // 6 accepted certificate common name
    {L"DefaultRepos", String1, 0},     // 7 repository opened first
    {L"Properties", Properties, 0},    // 8 ids in VDBConnectTables.h (server entries)
    {L"ConnectionAccess", UInt32, 0},  // 9 access rights on the connection
    {L"ServerPort", UInt16, 0},        // 10 TCP port
    {L"AuthType", UInt8, 0},           // 11 TAuthentication of the server entries
    {L"UseSSL", UInt8, 0},             // 12 1: TLS
    {L"StorePassword", UInt8, 0},      // 13 1: ask for the password when connecting
    {L"IsDefault", UInt8, 0},          // 14 1: default connection
    {L"AutoConnect", UInt8, 0},        // 15 1: connect at start-up
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoConnectionIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: ID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- mapping --------------------------------------------------------------------------------

const TFileDef s_oMappingFile = {L"mapping", true};

const TFieldDef s_aoMappingFields[] = {
    {L"ID", UInt32, 0},           // 0 auto-increment key: workspace (mapping) ID
    {L"ConnectionID", UInt32, 0}, // 1 row of "connection"
    {L"ReposID", UInt32, 0},      // 2 repository on that server
    {L"Stream", String1, 0},      // 3 stream path entered when added
    {L"Path", String1, 0},        // 4 workspace database without extension (workspace list)
    {L"StreamID", UInt32, 0},     // 5 stream
    {L"Props", Properties, 0},    // 6 ids in VDBConnectTables.h
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoMappingIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},   // 0 primary: ID
    {true, 2, {1, 2}, nullptr, nullptr, nullptr}, // 1 workspaces of a repository
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_repos -----------------------------------------------------------------------------

const TFileDef s_oUserReposFile = {L"user_repos", false};

const TFieldDef s_aoUserReposFields[] = {
    {L"ConnectionID", UInt32, 0}, // 0 row of "connection"
    {L"ReposID", UInt32, 0},      // 1 repository on that server
    {L"Name", String1, 0},        // 2 repository name
    {L"Access", UInt32, 0},       // 3 the user's access word (bits of the repository view)
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoUserReposIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr}, // 0 primary: connection, repository
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_issue_type ------------------------------------------------------------------------

const TFileDef s_oUserIssueTypeFile = {L"user_issue_type", false};

const TFieldDef s_aoUserIssueTypeFields[] = {
    {L"ConnectionID", UInt32, 0}, // 0 row of "connection"
    {L"xxxReposID", UInt32, 0},   // 1 retired; kept for the stored layout
    {L"TypeID", UInt32, 0},       // 2 issue type on that server
    {L"Name", String1, 0},        // 3 issue type name
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoUserIssueTypeIndexes[] = {
    {false, 2, {0, 2}, nullptr, nullptr, nullptr}, // 0 primary: connection, type
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- user_issue -----------------------------------------------------------------------------

const TFileDef s_oUserIssueFile = {L"user_issue", false};

const TFieldDef s_aoUserIssueFields[] = {
    {L"ConnectionID", UInt32, 0},    // 0 row of "connection"
    {L"ReposID", UInt32, 0},         // 1 repository
    {L"TypeID", UInt32, 0},          // 2 issue type
    {L"IssueID", UInt32, 0},         // 3 issue
    {L"IssueRef", String1, 0},       // 4 reference text
    {L"Description", String1, 0},    // 5 description
    {L"StateID", UInt32, 0},         // 6 state
    {L"State", String1, 0},          // 7 state name
    {L"OwnerID", UInt32, 0},         // 8 owning user
    {L"Owner", String1, 0},          // 9 owning user's name
    {L"Image", UInt8, 0},            // 10 image number
    {L"ActiveMappingID", UInt32, 0}, // 11 mapping working on it, 0 for none
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoUserIssueIndexes[] = {
    {false, 4, {0, 1, 2, 3}, nullptr, nullptr, nullptr},  // 0 primary: by type
    {false, 4, {0, 1, 11, 3}, nullptr, nullptr, nullptr}, // 1 issues of a workspace
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- clientconfig ---------------------------------------------------------------------------

const TFileDef s_oClientConfigFile = {L"clientconfig", true};

const TFieldDef s_aoClientConfigFields[] = {
    {L"ID", UInt32, 0},         // 0 auto-increment key
    {L"Identity", Identity, 0}, // 1 client the settings belong to
    {L"Props", Properties, 0},  // 2 settings, opaque to the database layer
    {nullptr, UInt32, 0},
};

const TIndexDef s_aoClientConfigIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: ID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// Property ids of a mapping.
enum : unsigned short
{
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
    MAP_ROOT_PAIRS = 8000
};

const unsigned int DEFAULT_STREAM_TYPE = 6;

CTimestamp SecondsProperty(const VCM::CProperties& props, unsigned short id)
{
    return CTimestamp(static_cast<long>(GetPropUInt32(props, id, 0)), 0);
}

void SetNowProperty(VCM::CProperties& props, unsigned short id)
{
    CTimestamp now;
    now.Now();
    props.SetProperty(id, static_cast<unsigned int>(now.GetUTC()));
}

} // namespace

void* TConnectionRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &ServerID;
    case 2:
        return &ServerName;
    case 3:
        return &UserName;
    case 4:
        return &OriginalHostName;
    case 5:
        return &Password;
    case 6:
        return &CertCommonName;
    case 7:
        return &DefaultRepos;
    case 8:
        return &Properties;
    case 9:
        return &ConnectionAccess;
    case 10:
        return &ServerPort;
    case 11:
        return &AuthType;
    case 12:
        return &UseSSL;
    case 13:
        return &StorePassword;
    case 14:
        return &IsDefault;
    case 15:
        return &AutoConnect;
    default:
        return nullptr;
    }
}

void* TMappingRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &ConnectionID;
    case 2:
        return &ReposID;
    case 3:
        return &Stream;
    case 4:
        return &Path;
    case 5:
        return &StreamID;
    case 6:
        return &Props;
    default:
        return nullptr;
    }
}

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

void TMappingRecord::GetMultiPathEntries(CArray<CFilePath>& streamFolders,
                                         CArray<CFilePath>& localFolders) const
{
    streamFolders.RemoveAll();
    localFolders.RemoveAll();
    for (unsigned int k = 0; MAP_ROOT_PAIRS + 2 * k + 1 <= 0xFFFF; ++k)
    {
        const auto id = static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * k);
        CFilePath stream;
        CFilePath local;
        if (!Props.GetProperty(id, stream) ||
            !Props.GetProperty(static_cast<unsigned short>(id + 1), local))
            break;
        streamFolders.Add(stream);
        localFolders.Add(local);
    }
    if (streamFolders.GetSize() > 0)
        return;
    CFilePath stream;
    const CString root = GetRootPath();
    if (!root.empty())
        stream.Parse(root);
    CFilePath local;
    local.Parse(Path);
    streamFolders.Add(stream);
    localFolders.Add(local);
}

void TMappingRecord::SetMultiPathEntries(const CArray<CFilePath>& streamFolders,
                                         const CArray<CFilePath>& localFolders)
{
    const int n = streamFolders.GetSize();
    if (localFolders.GetSize() != n)
        throw EArrayIndexOutOfRange(n < localFolders.GetSize() ? n : localFolders.GetSize());
    for (int k = 0; k < n; ++k)
    {
        const auto id = static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * k);
        Props.SetProperty(id, streamFolders[k].GeneratePath());
        Props.SetProperty(static_cast<unsigned short>(id + 1), localFolders[k].GeneratePath());
    }
    Props.RemoveProperty(static_cast<unsigned short>(MAP_ROOT_PAIRS + 2 * n));
}

void* TUserReposRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ConnectionID;
    case 1:
        return &ReposID;
    case 2:
        return &Name;
    case 3:
        return &Access;
    default:
        return nullptr;
    }
}

void* TUserIssueTypeRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ConnectionID;
    case 1:
        return &xxxReposID;
    case 2:
        return &TypeID;
    case 3:
        return &Name;
    default:
        return nullptr;
    }
}

void* TUserIssueRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ConnectionID;
    case 1:
        return &ReposID;
    case 2:
        return &TypeID;
    case 3:
        return &IssueID;
    case 4:
        return &IssueRef;
    case 5:
        return &Description;
    case 6:
        return &StateID;
    case 7:
        return &State;
    case 8:
        return &OwnerID;
    case 9:
        return &Owner;
    case 10:
        return &Image;
    case 11:
        return &ActiveMappingID;
    default:
        return nullptr;
    }
}

void* TClientConfigRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Identity;
    case 2:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CConnectionTable::GetFileDef() const
{
    return &s_oConnectionFile;
}
const TFieldDef* CConnectionTable::GetFieldDefs() const
{
    return s_aoConnectionFields;
}
const TIndexDef* CConnectionTable::GetIndexDefs() const
{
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
