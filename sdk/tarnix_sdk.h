/*
 * The Tarnix client SDK: flat C functions over server connections, users,
 * groups, policies, events, file types, repositories, streams and their content, stream types,
 * issues and workspaces, and the functions a server-side plug-in host calls.
 *
 * Plain C (C99 and later, and C++). Every record is allocated by the caller; its fields come
 * in the order given here and have fixed widths.
 *
 * Who frees what:
 *  - Every string the library hands out (a char pointer field of a record, a char pointer
 *    out-parameter, the text given to a message callback) is a block of its own from the C
 *    allocator; the receiver releases it with free(). The library keeps no reference to it,
 *    so it stays valid after the connection is destroyed.
 *  - When a call returns any status other than tnxSuccess and tnxTooManyEntries, the string
 *    fields of its record are null: there is nothing to free.
 *  - A connection handle is released with TNX_DestroyConnection. Repository handles belong
 *    to their connection and are never released; they answer as unknown once it is destroyed.
 *  - Query, list and value-set handles are released by their destroy functions, an open
 *    revision by TNX_CloseStream. Those of a connection answer as unknown once it is
 *    destroyed and can still be released.
 *
 * Text arguments are read in the multibyte encoding of the C library's current locale, and
 * returned texts are written in it. The library never changes the process's locale.
 *
 * Status values: see TTNXStatus. Calls on a connection keep the last error for
 * TNX_GetErrorStatus. Calls without a connection argument (the connection list, the handle
 * destroy and copy functions and the TNXSERVER_ functions) have no error record.
 * A handle that is unknown, destroyed, of another kind or of a destroyed connection gives
 * tnxFailure (or the function's failure value); a null out-pointer gives tnxInvalidArgument.
 *
 * Threads: any thread may call the library; calls run one at a time, except the system-event
 * wait and wake-up, TNX_SetTraceMask and the unlocked TNXSERVER_ functions.
 */
#ifndef TARNIX_SDK_H
#define TARNIX_SDK_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TNX_API __attribute__((visibility("default")))
#else
#define TNX_API
#endif

#ifdef __cplusplus
#define TNX_BEGIN_DECLS                                                                            \
    extern "C"                                                                                     \
    {
#define TNX_END_DECLS }
#else
#define TNX_BEGIN_DECLS
#define TNX_END_DECLS
#endif

TNX_BEGIN_DECLS

/* Status values of every TNX_ function that reports an outcome. */
enum TTNXStatus
{
    tnxSuccess = 0,           /* done; the record or out-parameter is filled */
    tnxNoItem = 1,            /* nothing (more) to return */
    tnxFailure = 2,           /* error; details through TNX_GetErrorStatus */
    tnxTooManyEntries = 3,    /* a fixed id array was cut; the record is filled otherwise */
    tnxNotConnected = 4,      /* the connection has no online server connection */
    tnxAlreadyCheckedOut = 5, /* the file is already checked out */
    tnxFileLocked = 6,        /* the file is locked */
    tnxNotControlled = 7,     /* the path is not under version control in the workspace */
    tnxUnderReview = 8,       /* the file is under review */
    tnxAccessDenied = 9,      /* the server refused for lack of permission */
    tnxInvalidPath = 10,      /* a path argument could not be parsed */
    tnxUpdateWarnings = 11,   /* the update ran to its end but left conflicts */
    tnxInvalidArgument = 12   /* a required argument is missing or empty */
};

/* Options of TNX_CreateConnection. */
#define TNX_CONNOPT_ALLOC_USING_COM 1u /* accepted, without effect */
#define TNX_CONNOPT_USE_USERDB 2u      /* reuse or record the server in the connection database */

#define MAX_GROUP_ARRAY 16

/* Opaque handles. A connection handle comes from TNX_CreateConnection(ByID); the others are
   registry values. */
typedef void* TNXCONNECTION;
typedef void* TNXHANDLE;

/* A date and time in local time; an unset time is all zeros. */
typedef struct TTNXDateTime
{
    uint32_t nYear;
    uint32_t nMonth; /* 1 to 12 */
    uint32_t nDay;
    uint32_t nHour;
    uint32_t nMinute;
    uint32_t nSecond;
} TTNXDateTime;

/* The last error of a connection (TNX_GetErrorStatus). */
typedef struct TTNXExceptionInfo
{
    uint32_t tType;   /* 0 none, 1 the server connection was lost, 2 any other error */
    char* pszMessage; /* freed by the caller; may be null */
} TTNXExceptionInfo;

/* A connection's server registration (TNX_GetConnectionDetails). */
typedef struct TTNXConnection
{
    uint32_t nID; /* 0 for a connection made without the connection database */
    char* pszServer;
    char* pszUsername;
    uint32_t nPortNo;
    uint32_t tAuthType; /* 0 password, 1 integrated, 2 host, 3 plain password */
    uint32_t bIsDefault;
} TTNXConnection;

/* One client connected to the server. */
typedef struct TTNXClientConnection
{
    char* pszConnName;
    char* pszConnClient;
    char* pszConnIPAddress;
    TTNXDateTime tConnDiscTime;
    int32_t nConnCount;
} TTNXClientConnection;

/* A queued client message (TNX_GetNextClientMessageEvent). */
typedef struct TTNXClientMessage
{
    uint32_t tType; /* 0 information or notification, 1 warning, 2 error, 3 other */
    char* pszMessage;
} TTNXClientMessage;

/* A server system event (TNX_WaitForSysEvent); fields an event type does not fill are zero. */
typedef struct TTNXSysEvent
{
    uint32_t tType;
    char* pszRepos;
    char* pszStream;
    char* pszUser;
    char* pszClient;
    char* pszAddress;
    TTNXDateTime oTimestamp;
    char* pszChangeID;
    char* pszPreChangeID;
    char* pszIssueRef;
    char* pszIssueType;
    char* pszIssueAction;
    uint32_t nEventID;
    char* pszCustomAction;
    uint16_t nCustomActionID;
    char* pszMergeStream;
    uint32_t nProjectID;
    uint32_t nVersionID;
    uint32_t nProjectItemID;
    uint32_t nOldID;
    uint32_t nNewID;
} TTNXSysEvent;

/* Kind of a user or group entry. */
typedef enum TTNXUserType
{
    tnxUserNormal = 0,
    tnxUserEveryone = 1,
    tnxUserIssueActionOperator = 2,
    tnxUserIssueOwner = 3,
    tnxUserNone = 4,
    tnxUserCreateNew = 5
} TTNXUserType;

typedef struct TTNXUser
{
    uint32_t nId;
    char* pszUserName;
    char* pszUserDesc;
    char* pszUserEmail;
    char* pszUserAuth;
    uint32_t bPasswordAuth;
    char* pszUserCertCommonName;
    char* pszUserNTCredentials;
    uint32_t bLocked;
    uint32_t anGroupId[MAX_GROUP_ARRAY]; /* unused entries 0 */
    int32_t tUserType;                   /* TTNXUserType */
} TTNXUser;

typedef struct TTNXGroup
{
    uint32_t nId;
    char* pszGroupName;
    char* pszGroupDesc;
    int32_t tUserType; /* TTNXUserType */
} TTNXGroup;

typedef struct TTNXPolicySet
{
    uint32_t nID;
    uint32_t nReposID;
    uint32_t nStreamID;
    uint32_t nUserID;
    char* pszPath;
    char* pszName;
    char* pszDescription;
} TTNXPolicySet;

/* One policy of a set: a text-valued policy fills pszDefault (bDefault 0), a yes/no policy
   bDefault (pszDefault null). */
typedef struct TTNXPolicy
{
    char* pszName;
    char* pszDescription;
    char* pszDefault;
    uint32_t bDefault;
} TTNXPolicy;

/* One entry of the server's event log. */
typedef struct TTNXEvent
{
    char* pszEventId;
    TTNXDateTime tEventDate;
    char* pszEventUser;
    char* pszEventTitle;
    char* pszEventType;
    char* pszEventClient;
    char* pszEventDescription;
    char* pszEventRepos; /* null when the connection knows no such repository */
} TTNXEvent;

typedef struct TTNXFileType
{
    char* pszType;
    char* pszDescription;
    char* pszFilters;
    char* pszFlags;
} TTNXFileType;

typedef struct TTNXCustomProperty
{
    char* pszName;
    char* pszValue;
} TTNXCustomProperty;

/* A repository of the connection; tHandle belongs to the connection. */
typedef struct TTNXRepository
{
    uint32_t nId;
    uint64_t tHandle;
    char* pszReposName;
    uint32_t nPermissions;
} TTNXRepository;

/* Lock state bits of a file (dwLockFlags of TTNXChangeItem). */
#define tnxLockExclusive 0x1u
#define tnxLockBeingChanged 0x2u
#define tnxLockCheckedOut 0x4u
#define tnxLockPendingReview 0x8u
#define tnxLockShelved 0x10u
#define tnxLockCurrentChange 0x20u
#define tnxLockOutOfDate 0x40u

/* One item (file or folder action) of a changeset. */
typedef struct TTNXChangeItem
{
    uint32_t nChangeID;
    char* pszChangeID;
    uint32_t nItem;
    int32_t nType; /* 0 file add, 1 file edit, 2 folder add, 3 file delete, 4 folder delete */
    uint32_t tFolderID;
    uint32_t tFileID;
    char* pszPath;
    char* pszRenamePath;
    uint32_t nServerBaseRevision;
    uint32_t nServerNewRevision;
    uint32_t nLocalBaseRevision;
    uint32_t nLocalNewRevision;
    TTNXDateTime oTimestamp; /* zeros for items that carry no time */
    char* pszMIMEType;
    int32_t bReinstate;
    int32_t bMerge;
    uint32_t dwLockFlags;
    int32_t bFileType; /* 1 for the item types 0, 1 and 3 */
} TTNXChangeItem;

/* The ID of one change item (nItem of TTNXChangeItem), as TNX_SubmitSelectedChanges takes a
   list of them. */
typedef struct TTNXChangeItemID
{
    uint32_t nID;
} TTNXChangeItemID;

/* A changeset, from the server or from a workspace database. */
typedef struct TTNXChangeset
{
    uint32_t nID;
    char* pszID;
    uint32_t nClientId;
    uint32_t nRefNo;
    uint32_t nServerRefNo;
    uint32_t nStreamID; /* 2 for every changeset of a workspace */
    uint32_t nMappingID;
    TTNXDateTime oTimestamp;
    char* pszDescription;
    char* pszBriefDescription;
    char* pszClientName;
    uint32_t nItemCount; /* 0 for server changesets */
    int32_t bDirtyChangeIntegs;
    int32_t bPending;
    int32_t bHasConflicts;
    int32_t bIsOurChange;
    int32_t bIsMergeChange;
    int32_t bIsDefault;
} TTNXChangeset;

/* A workspace of a repository. tHandle is a new workspace handle, released with
   TNX_ReleaseWorkspace; once its connection is destroyed it answers as unknown but can still
   be released. */
typedef struct TTNXWorkspace
{
    uint32_t nId;
    uint64_t tHandle;
    char* pszPath;
    uint32_t nStreamID;
    char* pszFriendlyName;
} TTNXWorkspace;

/* A folder of a workspace: ptHandle is a new folder handle, released with
   TNX_ReleaseWSFolder. */
typedef struct TTNXWSFolderInfo
{
    uint64_t ptHandle;
} TTNXWSFolderInfo;

/* A file of a workspace folder: ptHandle is a new file handle, released with
   TNX_ReleaseWSFile; nStatus holds the tnxFile bits. */
typedef struct TTNXWSFileInfo
{
    uint64_t ptHandle;
    uint32_t nHeadRev;
    uint32_t nStatus;
} TTNXWSFileInfo;

/* Status bits of a workspace file (TNX_GetWSFileStatus, TTNXWSFileInfo). */
#define tnxFileCheckedOut 0x1u
#define tnxFileLockedByOthers 0x2u
#define tnxFileAdding 0x10u
#define tnxFileBeingChanged 0x20u
#define tnxFileLockedByMe 0x40u
#define tnxFileOutOfDate 0x80u
#define tnxFileModified 0x100u

/* Path types of TNX_GetWSFolder: the path names the folder, or a file in the folder. */
#define tnxPathTypeFolderOnly 1
#define tnxPathTypeFullPath 2

/* An entry of a repository's stream tree (a stream or a stream folder). */
typedef struct TTNXStream
{
    uint32_t nId;
    uint32_t nParentId; /* 0 at the top level */
    char* pszName;
    char* pszDescription;
    uint32_t nRootFolderId;
    int32_t bIsFolder;
    uint32_t nLastParentRefNo;
    uint32_t nLockUserId;
    char* pszStreamPath; /* the names from the top level down, joined by "/" */
} TTNXStream;

/* An issue of a repository. */
typedef struct TTNXIssue
{
    uint32_t nId;
    char* pszRef;
    uint32_t nTypeId;
    uint32_t nStateId;
    uint32_t nUserId;         /* the user who owns the issue now */
    uint32_t nReviewChangeId; /* as the server sends it */
} TTNXIssue;

/* Sizes of the fixed id arrays of the issue records. */
#define MAX_MODIFIABLE_FIELDS 64
#define MAX_VALID_ACTIONS 16
#define MAX_VALID_END_USERS 64
#define MAX_VALID_OPERATORS 64
#define MAX_MANDATORY_FIELDS 64
#define MAX_NOTIFIED_USERS 64
#define MAX_FILTER_TYPES 32
/* Filler of the user arrays of TTNXIssueAction past the end of their lists (0 is a valid id
   there). */
#define NO_MORE_ITEMS 2000

typedef enum TTNXIssueEndUserType
{
    tnxEnduserAll = 0,
    tnxEnduserGroup = 1,
    tnxEnduserUser = 2
} TTNXIssueEndUserType;

typedef enum TTNXIssueValueType
{
    tnxIssuevalueString = 0,
    tnxIssuevalueNumber = 1,
    tnxIssuevalueBoolean = 2,
    tnxIssuevalueCustom = 3,
    tnxIssuevalueDate = 4,
    tnxIssuevalueUsers = 5,
    tnxIssuevalueUnknown = 6
} TTNXIssueValueType;

/* State images 0 to 15; images the library does not know are reported as 15. */
typedef enum TTNXIssueImage
{
    tnxIssueimgInactive1 = 0,
    tnxIssueimgLast = 15
} TTNXIssueImage;

typedef enum TTNXIssueViewType
{
    tnxIssueviewFolder = 0,
    tnxIssueviewView = 1
} TTNXIssueViewType;

/* An issue type of the connection. */
typedef struct TTNXIssueType
{
    uint32_t nId;
    char* pszName;
    char* pszIssueRefFormat;
    uint32_t nCreationAction; /* the action TNX_CreateNewIssue performs */
    uint32_t nDisplayField;
    uint32_t nDefaultSubmissionAction;
} TTNXIssueType;

/* The form layout of an issue type, as the server stores it. */
typedef struct TTNXIssueXRC
{
    char* pszXRC;
} TTNXIssueXRC;

/* A field of an issue type. */
typedef struct TTNXIssueField
{
    uint32_t nId;
    uint32_t nType; /* the issue type */
    char* pszName;
    char* pszLabel;
    char* pszDefault;
    int32_t tValueType; /* TTNXIssueValueType */
    int32_t bMultiLine;
    uint32_t nMaxChars;
    int32_t nMinValue;
    int32_t nMaxValue;
    char* pszValues; /* the choices of a custom field, separated by ";" */
} TTNXIssueField;

/* A state of an issue type; unused array entries are 0. */
typedef struct TTNXIssueState
{
    uint32_t nId;
    uint32_t nType;
    char* pszName;
    char* pszLabel;
    int32_t tImage; /* TTNXIssueImage */
    int32_t bActive;
    int32_t bChangeAccept;
    uint32_t nActivationActionId;
    uint32_t anModifiableFields[MAX_MODIFIABLE_FIELDS];
    uint32_t anValidActions[MAX_VALID_ACTIONS];
} TTNXIssueState;

/* An action of an issue type. Unused entries of the three user arrays are NO_MORE_ITEMS,
   those of anMandatoryFields 0. */
typedef struct TTNXIssueAction
{
    uint32_t nId;
    uint32_t nType;
    char* pszName;
    char* pszLabel;
    uint32_t nEndState;
    int32_t tEndUserType; /* TTNXIssueEndUserType */
    uint32_t anValidEndUsers[MAX_VALID_END_USERS];
    uint32_t anValidOperators[MAX_VALID_OPERATORS];
    uint32_t anMandatoryFields[MAX_MANDATORY_FIELDS];
    uint32_t anNotifiedUsers[MAX_NOTIFIED_USERS];
    int32_t bNeedsDescription;
    int32_t bRejectChanges;
    int32_t bRequiresChange;
    int32_t bRequiresTime;
} TTNXIssueAction;

/* An entry of a repository's issue-view tree; unused entries of anFilterTypes are 0. */
typedef struct TTNXIssueView
{
    uint32_t nId;
    uint32_t nParentId;
    char* pszName;
    int32_t tViewType; /* TTNXIssueViewType */
    uint32_t anFilterTypes[MAX_FILTER_TYPES];
    uint32_t nUserAccess; /* as the server sends it */
} TTNXIssueView;

/* A stored field value of an issue; also what TNX_AddIssueValueForUpdate reads. */
typedef struct TTNXIssueValue
{
    uint16_t nFieldValueId;
    char* pszFieldValue;
} TTNXIssueValue;

/* A subfolder of a stream folder. */
typedef struct TTNXStreamFolder
{
    uint32_t nId;
    char* pszName;
} TTNXStreamFolder;

/* A file of a stream folder; the numbers are passed on as the server gives them. */
typedef struct TTNXStreamFile
{
    uint32_t nId;
    char* pszName;
    uint32_t nHeadRev;
    uint32_t nRevision;
    TTNXDateTime tModTime;
    uint16_t nState;
    char* strLockedBy;
    uint32_t xxxnConflictRev;
    char* strMIMEType;
} TTNXStreamFile;

/* A revision of a file; tModTime is all zeros for a revision without time. */
typedef struct TTNXStreamFileRev
{
    char* pszChangeID;
    uint32_t nFileID;
    uint32_t nRevision;
    TTNXDateTime tModTime;
    char* pszFileType;
    char* pszClient;
    uint16_t tChangeItemType;
} TTNXStreamFileRev;

/* Kinds of stream types (project items). */
typedef enum TTNXStreamTypeType
{
    tnxStreamTypeProject = 0,
    tnxStreamTypeVersion = 1,
    tnxStreamTypeFeature = 2,
    tnxStreamTypeTask = 3,
    tnxStreamTypeRelease = 4,
    tnxStreamTypeFolder = 5,
    tnxStreamTypeNone = 6
} TTNXStreamTypeType;

/* Stored states of a stream type; any other value is a rejected item. */
typedef enum TTNXStreamTypeState
{
    tnxStreamTypeActive = 0,
    tnxStreamTypeCompleted = 1,
    tnxStreamTypeClosed = 2
} TTNXStreamTypeState;

/* A stream type (project item). bInheritOwnerFromParent and nUnits are the caller's: the
   library neither reads nor writes them. nPrority is 0 to 255 (only its low byte is written). */
typedef struct TTNXStreamType
{
    uint32_t nId;
    uint32_t nParentId;
    uint32_t nProjectId;
    uint32_t nVersionId;
    int32_t tType;  /* TTNXStreamTypeType */
    int32_t tState; /* TTNXStreamTypeState */
    char* pszName;
    char* pszDescription;
    int32_t bInheritOwnerFromParent;
    uint32_t nOwnerId;
    uint32_t nStreamId; /* the item's own stream, 0 for none */
    int32_t bCreateNewStream;
    uint32_t nStreamParentId;
    uint16_t nUnits;
    uint16_t nPrority;
    int32_t bIsActive; /* 1 while the item is in progress */
    char* pszUrl;
} TTNXStreamType;

/* Receives the messages of a connection: type (0 information, 1 warning, 2 error, 3 other),
   the text (the callback owns it and frees it) and the caller's data. */
typedef void (*TNXMessageCallback)(uint32_t type, char* text, void* userData);

/* The provider object of a server plug-in host: a table of operations, whose first two
   entries the library never calls. Each operation gets the provider as its first argument. */
typedef struct TTNXPluginProvider TTNXPluginProvider;
typedef struct TTNXPluginProviderOps
{
    void (*pfnReserved0)(TTNXPluginProvider* self);
    void (*pfnReserved1)(TTNXPluginProvider* self);
    uint32_t (*pfnAddPlugin)(TTNXPluginProvider* self, const char* a, const char* b, const char* c);
    uint32_t (*pfnGetPluginRequest)(TTNXPluginProvider* self, uint32_t id);
    void (*pfnSetPluginRequest)(TTNXPluginProvider* self, uint32_t id, uint32_t request);
    uint32_t (*pfnGetPluginStatus)(TTNXPluginProvider* self, uint32_t id);
    void (*pfnSetPluginStatus)(TTNXPluginProvider* self, uint32_t id, uint32_t status);
    void (*pfnLogInfo)(TTNXPluginProvider* self, const char* text);
    void (*pfnLogWarning)(TTNXPluginProvider* self, const char* text);
    void (*pfnLogError)(TTNXPluginProvider* self, const char* text);
    uint16_t (*pfnGetPortNo)(TTNXPluginProvider* self);
    void* (*pfnGetPluginPwd)(TTNXPluginProvider* self);
} TTNXPluginProviderOps;
struct TTNXPluginProvider
{
    const TTNXPluginProviderOps* pOps;
};

/* Call frame. No error record: TNX_EnsureInitialised, TNX_SetTraceMask. */
TNX_API uint32_t TNX_EnsureInitialised(void);
TNX_API void TNX_SetTraceMask(unsigned int mask);
/* Returns and clears the last error: 0 there was one, 1 none. */
TNX_API uint32_t TNX_GetErrorStatus(TNXCONNECTION connection, TTNXExceptionInfo* info);

/* Connections. The list functions have no error record. */
TNX_API uint32_t TNX_GetFirstConnection(unsigned int* id);
TNX_API uint32_t TNX_GetNextConnection(unsigned int* id);
/* Null on failure (no error record). The password is never kept in the clear. */
TNX_API TNXCONNECTION TNX_CreateConnection(const char* server, unsigned int port, int integrated,
                                           const char* user, const char* password,
                                           unsigned int flags);
TNX_API TNXCONNECTION TNX_CreateConnectionByID(unsigned int id, unsigned int reserved);
TNX_API uint32_t TNX_GetConnectionDetails(TNXCONNECTION connection, TTNXConnection* details);
TNX_API uint32_t TNX_GetConnectionExtHandle(TNXCONNECTION connection, void** out);
/* Ends a running system-event wait on the connection first. */
TNX_API void TNX_DestroyConnection(TNXCONNECTION connection);
TNX_API uint32_t TNX_ConnectToServer(TNXCONNECTION connection, unsigned int* access);
TNX_API void TNX_DisconnectFromServer(TNXCONNECTION connection);
TNX_API uint32_t TNX_IsConnected(TNXCONNECTION connection);
TNX_API uint32_t TNX_BeginBackup(TNXCONNECTION connection);
TNX_API uint32_t TNX_EndBackup(TNXCONNECTION connection);
TNX_API uint32_t TNX_MakeSnapshots(TNXCONNECTION connection);
TNX_API uint32_t TNX_GetFirstClientConnection(TNXCONNECTION connection,
                                              TTNXClientConnection* record);
TNX_API uint32_t TNX_GetNextClientConnection(TNXCONNECTION connection,
                                             TTNXClientConnection* record);
TNX_API uint32_t TNX_GetClientConnectionCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_RefreshConnection(TNXCONNECTION connection);

/* Messages of a connection go one of three ways. From TNX_CreateConnection on they go to the
   callback TNX_SetMessageCB set, and are dropped while none is set. After
   TNX_EnableClientMessageEvents(connection, 1) they are queued for
   TNX_GetNextClientMessageEvent instead (the queue keeps the oldest messages up to a limit;
   one warning then tells how many went); after TNX_EnableClientMessageEvents(connection, 0)
   they are printed to standard output. After either call the TNX_SetMessageCB callback
   receives nothing more. A failed TNX_ConnectToServer also keeps the first error message it
   showed as the connection's error record. */
TNX_API uint32_t TNX_SetMessageCB(TNXCONNECTION connection, TNXMessageCallback callback,
                                  void* userData);
TNX_API uint32_t TNX_EnableClientMessageEvents(TNXCONNECTION connection, int enable);
TNX_API uint32_t TNX_GetNextClientMessageEvent(TNXCONNECTION connection,
                                               TTNXClientMessage* message);

/* System events: waits about 5 s; 0 an event, 1 none or woken, 2 not connected or error. */
TNX_API uint32_t TNX_WaitForSysEvent(TNXCONNECTION connection, TTNXSysEvent* event);
TNX_API uint32_t TNX_WakeUpSysEvents(TNXCONNECTION connection);
TNX_API uint32_t TNX_CustomActionReply(TNXCONNECTION connection, bool handled, bool succeeded,
                                       const char* message, unsigned short id);

/* Server plug-in host. No error records. */
TNX_API void TNXSERVER_SetPluginProvider(TTNXPluginProvider* provider);
TNX_API uint32_t TNXSERVER_AddPlugin(const char* a, const char* b, const char* c, unsigned int* id);
TNX_API uint32_t TNXSERVER_GetPluginRequest(unsigned int id, unsigned int* request);
TNX_API uint32_t TNXSERVER_SetPluginRequest(unsigned int id, unsigned int request);
TNX_API uint32_t TNXSERVER_GetPluginStatus(unsigned int id, unsigned int* status);
TNX_API uint32_t TNXSERVER_SetPluginStatus(unsigned int id, unsigned int status);
/* Always 2; *out is set to 0. */
TNX_API uint32_t TNXSERVER_GetPluginConnection(unsigned int id, void** out);
TNX_API void TNXSERVER_LogInfo(const char* text);
TNX_API void TNXSERVER_LogWarning(const char* text);
TNX_API void TNXSERVER_LogError(const char* text);
TNX_API unsigned short TNXSERVER_GetPortNo(void);
TNX_API void* TNXSERVER_GetPluginPwd(void);
TNX_API void TNXSERVER_SetPluginPath(const char* folder);
/* *out gets a copy of the folder, freed by the caller. */
TNX_API void TNXSERVER_GetPluginPath(TNXCONNECTION connection, char** out);
TNX_API void TNXSERVER_ClosedownPlugins(void);

/* Repositories: the list the connection's last login brought, also after a disconnect; a
   connection that never logged in has none (tnxNoItem, no error record). TNX_IsConnected
   tells whether the list is live. */
TNX_API uint32_t TNX_GetFirstRepos(TNXCONNECTION connection, unsigned int* position,
                                   TTNXRepository* repos);
TNX_API uint32_t TNX_GetNextRepos(TNXCONNECTION connection, unsigned int* position,
                                  TTNXRepository* repos);

/* Streams of a repository (by its ID); tnxNotConnected when its view is not to be had.
   position is an opaque cursor between GetFirst and GetNext. TNX_GetStreamByName reads "\\"
   as "/" and matches names without regard to case. TNX_GetStreamCount always writes its count. */
TNX_API uint32_t TNX_RefreshStreams(TNXCONNECTION connection, unsigned int reposID);
TNX_API uint32_t TNX_GetFirstStream(TNXCONNECTION connection, unsigned int reposID, void** position,
                                    TTNXStream* stream);
TNX_API uint32_t TNX_GetNextStream(TNXCONNECTION connection, unsigned int reposID, void** position,
                                   TTNXStream* stream);
TNX_API uint32_t TNX_GetStreamCount(TNXCONNECTION connection, unsigned int reposID, int* count);
TNX_API uint32_t TNX_GetStreamById(TNXCONNECTION connection, unsigned int reposID,
                                   TTNXStream* stream, unsigned int id);
TNX_API uint32_t TNX_GetStreamByName(TNXCONNECTION connection, unsigned int reposID,
                                     TTNXStream* stream, const char* path);

/* Workspaces of a repository (its handle from TNX_GetFirstRepos). Every filled record holds a
   new workspace handle. TNX_WorkspaceForPath: 7 when no workspace manages the path. */
TNX_API uint32_t TNX_GetFirstWorkspace(TNXCONNECTION connection, TNXHANDLE repos,
                                       unsigned int* position, TTNXWorkspace* workspace);
TNX_API uint32_t TNX_GetNextWorkspace(TNXCONNECTION connection, TNXHANDLE repos,
                                      unsigned int* position, TTNXWorkspace* workspace);
TNX_API uint32_t TNX_WorkspaceForPath(TNXCONNECTION connection, TNXHANDLE repos, const char* path,
                                      TTNXWorkspace* workspace);
/* 0 the workspace manages the path, 7 it does not (or the path does not parse). */
TNX_API uint32_t TNX_DoesWSManagePath(TNXHANDLE workspace, const char* path);
/* 0 a simple workspace behind its stream, 2 otherwise. It asks nothing of the server: it
   compares the stream's state the workspace last updated to with the newest changeset the
   workspace has recorded for the stream, so another user's submit counts only once the
   workspace has learned of it (an update brings both to the same point). */
TNX_API uint32_t TNX_WSIsOutOfDate(TNXHANDLE workspace);
/* 0 released, 2 unknown handle. No error record. */
TNX_API uint32_t TNX_ReleaseWorkspace(TNXHANDLE workspace);

/* Folders and files of a workspace, by local path. Paths that hold an item "." or ".." are
   not managed. TNX_GetWSFolder: 7 the workspace does not manage the path, 2 no such folder.
   TNX_GetWSFolderFile: 2 no such file in the folder. TNX_GetWSFileStatus: 2 also for a path
   the workspace does not manage (*pnStatus 0). Folder and file handles keep their workspace
   on their own; once the connection is destroyed they answer as unknown but can still be
   released. The release functions always give 0. */
TNX_API uint32_t TNX_GetWSFolder(TNXHANDLE workspace, const char* path, uint32_t pathType,
                                 TTNXWSFolderInfo* folder);
TNX_API uint32_t TNX_ReleaseWSFolder(TNXHANDLE folder);
TNX_API uint32_t TNX_GetWSFolderFile(TNXHANDLE folder, const char* name, TTNXWSFileInfo* file);
TNX_API uint32_t TNX_ReleaseWSFile(TNXHANDLE file);
TNX_API uint32_t TNX_GetWSFileStatus(TNXHANDLE workspace, const char* path, uint32_t* pnStatus);

/* Whole-workspace operations; each runs to its end on the calling thread, reporting progress
   and messages through the connection's message callback. 0 success, 2 failure (details with
   TNX_GetErrorStatus or through the messages). TNX_WSUpdateToLatest brings the workspace to
   the latest state of its stream and synchronises its files; local edits are merged with the
   incoming ones, and where they meet the file holds both between conflict markers, with a copy
   of the local text beside it named ".#<name>.<revision>" (11). TNX_WSSynchronise brings the
   files in line with the database: a null or empty change id to the latest recorded state,
   else to that local changeset's. TNX_WSDelete removes the workspace's definition and
   database; with deleteFiles also its root folders (never "/", the home folder or a folder
   that holds another workspace), with deleteEmptyParents too the parents that became empty;
   2 when anything stays on disk, and 2 without deleting anything while a transaction of the
   workspace is open. The handle must still be released. The submits send a local
   changeset (an empty change id: the first one); TNX_SubmitSelectedChanges only the listed
   change items (12 for a null list or a count of 0). TNX_CheckConsistency records the
   differences between disk and database as local changes in the default changeset. */
TNX_API uint32_t TNX_WSUpdateToLatest(TNXHANDLE workspace);
TNX_API uint32_t TNX_WSSynchronise(TNXHANDLE workspace, const char* changeID);
TNX_API uint32_t TNX_WSDelete(TNXHANDLE workspace, uint32_t deleteFiles,
                              uint32_t deleteEmptyParents);
TNX_API uint32_t TNX_SubmitChanges(TNXHANDLE workspace, const char* changeID,
                                   const char* description);
TNX_API uint32_t TNX_SubmitImportChanges(TNXHANDLE workspace, const char* changeID,
                                         const char* description, const char* importUser,
                                         TTNXDateTime importDate);
TNX_API uint32_t TNX_SubmitSelectedChanges(TNXHANDLE workspace, const char* changeID,
                                           const char* description, const TTNXChangeItemID* items,
                                           uint32_t count);
TNX_API uint32_t TNX_CheckConsistency(TNXHANDLE workspace);

/* Workspace transactions: local changes recorded as the client records them, committed all
   at once or thrown away. TNX_CreateWSTransaction gives 0 for an unknown workspace handle or
   an error; the workspace handle may be released while the transaction is open. Always end
   with TNX_DestroyWSTransaction, which discards what was not committed. The file and folder
   operations take local paths and give 0, 5 tnxAlreadyCheckedOut, 6 tnxFileLocked,
   7 tnxNotControlled (also for a path that does not parse or that the workspace does not
   manage), 8 tnxUnderReview, or 2. TNX_MoveFile moves the file on disk at commit when onDisk
   is not 0. TNX_DeleteFile removes the file from disk at commit; of a file that is only a
   pending add it drops the add and removes the file too. The functions of a transaction
   handle record no error on a connection (TNX_GetErrorStatus does not report them); only
   TNX_CreateWSTransaction records its error on the workspace's connection. */
TNX_API TNXHANDLE TNX_CreateWSTransaction(TNXHANDLE workspace);
TNX_API uint32_t TNX_CommitWSTransaction(TNXHANDLE transaction);
TNX_API uint32_t TNX_DestroyWSTransaction(TNXHANDLE transaction);
TNX_API uint32_t TNX_CheckoutFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_CheckinFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_AddFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_DeleteFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_MoveFile(TNXHANDLE transaction, const char* from, const char* to,
                              uint32_t onDisk);
TNX_API uint32_t TNX_RevertFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_UndoCheckoutFile(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_AddFolder(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_DeleteFolder(TNXHANDLE transaction, const char* path);
TNX_API uint32_t TNX_MoveFolder(TNXHANDLE transaction, const char* from, const char* to);

/* Changesets and their items, from the server or from a workspace. A create function returns
   0 when it makes no query; a query is destroyed with its destroy function (no error record
   for create-by-copy and destroy). Workspace kinds: TNX_CreateWSChangeQueryHandle 0 a local
   changeset by number, 1 a changeset by reference number; TNX_CreateWSChangesetsQueryHandle
   0 local changesets, 1 integrated changesets. Copies of a server query walk on their own;
   copies of a workspace query share one cursor. */
TNX_API TNXHANDLE TNX_CreateChangeQueryHandle(TNXCONNECTION connection, uint32_t reposID,
                                              const char* changeID);
TNX_API TNXHANDLE TNX_CreateWSChangeQueryHandle(TNXCONNECTION connection, TNXHANDLE workspace,
                                                int32_t kind, uint32_t number);
TNX_API void TNX_DestroyChangeQueryHandle(TNXHANDLE query);
TNX_API TNXHANDLE TNX_CopyChangeQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstChangeItem(TNXCONNECTION connection, TNXHANDLE query,
                                        TTNXChangeItem* item);
TNX_API uint32_t TNX_GetNextChangeItem(TNXCONNECTION connection, TNXHANDLE query,
                                       TTNXChangeItem* item);
TNX_API uint32_t TNX_GetChangeItemCount(TNXCONNECTION connection, TNXHANDLE query, int32_t* count);
TNX_API TNXHANDLE TNX_CreateChangesetsQueryHandle(TNXCONNECTION connection, uint32_t reposID,
                                                  uint32_t streamID);
TNX_API TNXHANDLE TNX_CreateChangesetQueryHandleForName(TNXCONNECTION connection, uint32_t reposID,
                                                        const char* changeID);
TNX_API TNXHANDLE TNX_CreateChangesetQueryHandleForId(TNXCONNECTION connection, uint32_t reposID,
                                                      uint32_t changeNumber);
TNX_API TNXHANDLE TNX_CreateWSChangesetsQueryHandle(TNXCONNECTION connection, TNXHANDLE workspace,
                                                    int32_t kind);
TNX_API void TNX_DestroyChangesetsQueryHandle(TNXHANDLE query);
TNX_API TNXHANDLE TNX_CopyChangesetsQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstChangeset(TNXCONNECTION connection, TNXHANDLE query,
                                       TTNXChangeset* changeset);
TNX_API uint32_t TNX_GetNextChangeset(TNXCONNECTION connection, TNXHANDLE query,
                                      TTNXChangeset* changeset);
TNX_API uint32_t TNX_GetChangesetCount(TNXCONNECTION connection, TNXHANDLE query, int32_t* count);

/* Fetches the repository's view lists again and reads its workspace definitions anew. */
TNX_API uint32_t TNX_RefreshRepos(TNXCONNECTION connection, TNXHANDLE repos);

/* Users and groups. position is the caller's cursor between GetFirst and GetNext. */
TNX_API uint32_t TNX_GetFirstUser(TNXCONNECTION connection, unsigned int* position, TTNXUser* user);
TNX_API uint32_t TNX_GetNextUser(TNXCONNECTION connection, unsigned int* position, TTNXUser* user);
TNX_API uint32_t TNX_GetUserById(TNXCONNECTION connection, TTNXUser* user, unsigned int id);
TNX_API uint32_t TNX_GetUserCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_AddUser(TNXCONNECTION connection, const char* name, const char* password,
                             const char* description, const char* email, const char* domain,
                             const char* certName, int passwordAuth, int unixPasswordAuth);
TNX_API uint32_t TNX_DeleteUser(TNXCONNECTION connection, const char* name);
TNX_API uint32_t TNX_MapGroup(TNXCONNECTION connection, const char* user, const char* group,
                              int remove);
TNX_API uint32_t TNX_GetFirstGroup(TNXCONNECTION connection, unsigned int* position,
                                   TTNXGroup* group);
TNX_API uint32_t TNX_GetNextGroup(TNXCONNECTION connection, unsigned int* position,
                                  TTNXGroup* group);
TNX_API uint32_t TNX_GetGroupById(TNXCONNECTION connection, TTNXGroup* group, unsigned int id);
TNX_API uint32_t TNX_GetGroupCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_AddGroup(TNXCONNECTION connection, const char* name, const char* description);
TNX_API uint32_t TNX_DeleteGroup(TNXCONNECTION connection, const char* name);

/* Policies and policy sets. index is the caller's cursor into the policy table. */
TNX_API uint32_t TNX_GetFirstPolicySet(TNXCONNECTION connection, TTNXPolicySet* set);
TNX_API uint32_t TNX_GetNextPolicySet(TNXCONNECTION connection, TTNXPolicySet* set);
TNX_API uint32_t TNX_GetPolicySet(TNXCONNECTION connection, TTNXPolicySet* set, unsigned int id);
TNX_API uint32_t TNX_GetPolicySetCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_GetFirstPolicy(TNXCONNECTION connection, unsigned int setID,
                                    TTNXPolicy* policy, unsigned int* index);
TNX_API uint32_t TNX_GetNextPolicy(TNXCONNECTION connection, unsigned int setID, TTNXPolicy* policy,
                                   unsigned int* index);
TNX_API uint32_t TNX_GetPolicyCount(TNXCONNECTION connection, unsigned int setID, int* count);

/* Event log, file types (repository 0: the server's own) and custom properties. */
TNX_API uint32_t TNX_GetFirstEvent(TNXCONNECTION connection, unsigned int* position,
                                   TTNXEvent* event);
TNX_API uint32_t TNX_GetNextEvent(TNXCONNECTION connection, unsigned int* position,
                                  TTNXEvent* event);
TNX_API uint32_t TNX_GetEventCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_GetFirstFileType(TNXCONNECTION connection, unsigned int reposID,
                                      TTNXFileType* type);
TNX_API uint32_t TNX_GetNextFileType(TNXCONNECTION connection, unsigned int reposID,
                                     TTNXFileType* type);
TNX_API uint32_t TNX_GetFileType(TNXCONNECTION connection, unsigned int reposID, TTNXFileType* type,
                                 const char* name);
TNX_API uint32_t TNX_GetFileTypeCount(TNXCONNECTION connection, unsigned int reposID, int* count);
TNX_API uint32_t TNX_GetFirstCustomProperty(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int streamID, unsigned int* position,
                                            TTNXCustomProperty* property);
TNX_API uint32_t TNX_GetNextCustomProperty(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int streamID, unsigned int* position,
                                           TTNXCustomProperty* property);
TNX_API uint32_t TNX_GetCustomPropertyCount(TNXCONNECTION connection, unsigned int reposID,
                                            unsigned int streamID, int* count);
TNX_API uint32_t TNX_GetCustomPropertyValueByName(TNXCONNECTION connection, unsigned int reposID,
                                                  unsigned int streamID, const char* name,
                                                  TTNXCustomProperty* property);

/* Issues (query handles and value sets are released by their destroy functions). A view id
   of 0 selects the connected user's issues. Query creation gives 0 for a repository the
   connection does not have, a repository view that is not online or a failure. */
TNX_API TNXHANDLE TNX_CreateIssueQueryHandle(TNXCONNECTION connection, unsigned int reposID,
                                             unsigned int viewID);
TNX_API TNXHANDLE TNX_CreateAllIssuesQueryHandle(TNXCONNECTION connection, unsigned int reposID);
TNX_API void TNX_DestroyIssueQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstIssue(TNXCONNECTION connection, TNXHANDLE query, TTNXIssue* issue);
TNX_API uint32_t TNX_GetNextIssue(TNXCONNECTION connection, TNXHANDLE query, TTNXIssue* issue);
TNX_API uint32_t TNX_GetIssueCount(TNXCONNECTION connection, TNXHANDLE query, int32_t* count);
TNX_API uint32_t TNX_GetIssueById(TNXCONNECTION connection, TTNXIssue* issue, unsigned int reposID,
                                  unsigned int issueID);
TNX_API uint32_t TNX_GetIssueByRef(TNXCONNECTION connection, TTNXIssue* issue, unsigned int reposID,
                                   const char* reference);
TNX_API TNXHANDLE TNX_StartIssueSave(void);
TNX_API uint32_t TNX_AddIssueValueForUpdate(TNXHANDLE values, const TTNXIssueValue* value);
TNX_API uint32_t TNX_UpdateIssueValues(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int issueID, TNXHANDLE values);
/* values may be null; the new issue's id is written only on success. */
TNX_API uint32_t TNX_CreateNewIssue(TNXCONNECTION connection, unsigned int reposID,
                                    unsigned int typeID, TNXHANDLE values, unsigned int endUser,
                                    const char* description, int32_t time, unsigned int* newID);
TNX_API uint32_t TNX_PerformIssueAction(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int issueID, unsigned int actionID,
                                        unsigned int endUser, const char* description,
                                        int32_t time);
TNX_API uint32_t TNX_GetIssueChangeset(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int issueID, TTNXChangeset* changeset);
TNX_API void TNX_DestroyIssueValuesHandle(TNXHANDLE values);

/* Issue types, fields, states and actions of the connection; views and stored values of a
   repository's issues. Positions are the caller's; the First function sets them. */
TNX_API uint32_t TNX_GetFirstIssueType(TNXCONNECTION connection, void** position,
                                       TTNXIssueType* type);
TNX_API uint32_t TNX_GetNextIssueType(TNXCONNECTION connection, void** position,
                                      TTNXIssueType* type);
TNX_API uint32_t TNX_GetIssueTypeById(TNXCONNECTION connection, TTNXIssueType* type,
                                      unsigned int id);
/* The types received so far: the list is not waited for. */
TNX_API uint32_t TNX_GetIssueTypeCount(TNXCONNECTION connection, int* count);
TNX_API uint32_t TNX_GetIssueTypeXRC(TNXCONNECTION connection, TTNXIssueXRC* xrc,
                                     unsigned int typeID);
TNX_API uint32_t TNX_GetFirstIssueField(TNXCONNECTION connection, unsigned int typeID,
                                        void** position, TTNXIssueField* field);
TNX_API uint32_t TNX_GetNextIssueField(TNXCONNECTION connection, unsigned int typeID,
                                       void** position, TTNXIssueField* field);
TNX_API uint32_t TNX_GetIssueFieldCount(TNXCONNECTION connection, unsigned int typeID, int* count);
TNX_API uint32_t TNX_GetIssueFieldById(TNXCONNECTION connection, TTNXIssueField* field,
                                       unsigned int id);
TNX_API uint32_t TNX_GetFirstIssueState(TNXCONNECTION connection, unsigned int typeID,
                                        void** position, TTNXIssueState* state);
TNX_API uint32_t TNX_GetNextIssueState(TNXCONNECTION connection, unsigned int typeID,
                                       void** position, TTNXIssueState* state);
TNX_API uint32_t TNX_GetIssueStateCount(TNXCONNECTION connection, unsigned int typeID, int* count);
TNX_API uint32_t TNX_GetIssueStateById(TNXCONNECTION connection, TTNXIssueState* state,
                                       unsigned int id);
TNX_API uint32_t TNX_GetFirstIssueAction(TNXCONNECTION connection, unsigned int typeID,
                                         void** position, TTNXIssueAction* action);
TNX_API uint32_t TNX_GetNextIssueAction(TNXCONNECTION connection, unsigned int typeID,
                                        void** position, TTNXIssueAction* action);
TNX_API uint32_t TNX_GetIssueActionCount(TNXCONNECTION connection, unsigned int typeID, int* count);
/* An unknown id gives tnxFailure (tnxNoItem in the other ById functions). */
TNX_API uint32_t TNX_GetIssueActionById(TNXCONNECTION connection, TTNXIssueAction* action,
                                        unsigned int id);
TNX_API uint32_t TNX_GetFirstIssueView(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int parentID, unsigned int* position,
                                       TTNXIssueView* view);
TNX_API uint32_t TNX_GetNextIssueView(TNXCONNECTION connection, unsigned int reposID,
                                      unsigned int parentID, unsigned int* position,
                                      TTNXIssueView* view);
TNX_API uint32_t TNX_GetIssueViewCount(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int parentID, int* count);
TNX_API uint32_t TNX_GetIssueViewById(TNXCONNECTION connection, unsigned int reposID,
                                      TTNXIssueView* view, unsigned int viewID);
/* A path of view names separated by "/"; an unknown one gives tnxFailure. */
TNX_API uint32_t TNX_GetIssueViewByName(TNXCONNECTION connection, unsigned int reposID,
                                        TTNXIssueView* view, const char* name);
/* The position counts the values returned; it is 0 again after the last one. */
TNX_API uint32_t TNX_GetFirstIssueValue(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int issueID, unsigned int* position,
                                        TTNXIssueValue* value);
TNX_API uint32_t TNX_GetNextIssueValue(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int issueID, unsigned int* position,
                                       TTNXIssueValue* value);
TNX_API uint32_t TNX_GetIssueValueCount(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int issueID, int* count);
/* Only the low 16 bits of the field id count; a field without a value gives an empty text. */
TNX_API uint32_t TNX_GetIssueValueById(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int issueID, TTNXIssueValue* value,
                                       unsigned int fieldID);

/* Repositories and streams: creation. A refusal for lack of rights gives tnxAccessDenied. */
TNX_API uint32_t TNX_CreateRepository(TNXCONNECTION connection, const char* name);
TNX_API uint32_t TNX_CreateStream(TNXCONNECTION connection, unsigned int reposID,
                                  unsigned int parentFolderID, const char* name,
                                  const char* description, unsigned int parentStreamID,
                                  unsigned int changeRefNo);

/* The content of a stream: folder and file listings of one folder ("" is the root), one file
   by path, the revisions of a file. Query handles are released by their destroy functions. */
TNX_API TNXHANDLE TNX_CreateStreamFolderQueryHandle(TNXCONNECTION connection, unsigned int reposID,
                                                    unsigned int streamID, const char* folder);
TNX_API void TNX_DestroyStreamFolderQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstStreamFolder(TNXCONNECTION connection, TNXHANDLE query,
                                          TTNXStreamFolder* folder);
TNX_API uint32_t TNX_GetNextStreamFolder(TNXCONNECTION connection, TNXHANDLE query,
                                         TTNXStreamFolder* folder);
TNX_API TNXHANDLE TNX_CreateStreamFileQueryHandle(TNXCONNECTION connection, unsigned int reposID,
                                                  unsigned int streamID, const char* folder);
TNX_API void TNX_DestroyStreamFileQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstStreamFile(TNXCONNECTION connection, TNXHANDLE query,
                                        TTNXStreamFile* file);
TNX_API uint32_t TNX_GetNextStreamFile(TNXCONNECTION connection, TNXHANDLE query,
                                       TTNXStreamFile* file);
/* tnxNoItem when the folder or the file is not there; the name is matched without case. */
TNX_API uint32_t TNX_GetStreamFile(TNXCONNECTION connection, unsigned int reposID,
                                   unsigned int streamID, const char* path, TTNXStreamFile* file);
TNX_API TNXHANDLE TNX_CreateStreamFileRevQueryHandle(TNXCONNECTION connection, unsigned int reposID,
                                                     unsigned int streamID, unsigned int fileID);
TNX_API void TNX_DestroyStreamFileRevQueryHandle(TNXHANDLE query);
TNX_API uint32_t TNX_GetFirstStreamFileRev(TNXCONNECTION connection, TNXHANDLE query,
                                           TTNXStreamFileRev* revision);
TNX_API uint32_t TNX_GetNextStreamFileRev(TNXCONNECTION connection, TNXHANDLE query,
                                          TTNXStreamFileRev* revision);
/* The bytes of one revision: open, read until a read gives less than asked, close. A read
   writes only buffer[offset, offset + count). */
TNX_API TNXHANDLE TNX_OpenStreamFileRev(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int streamID, unsigned int fileID,
                                        unsigned int revision);
TNX_API unsigned int TNX_ReadFromStream(TNXHANDLE stream, unsigned char* buffer,
                                        unsigned int offset, unsigned int count);
TNX_API void TNX_CloseStream(TNXHANDLE stream);

/* Stream types (project items) of a repository. A list handle is released with
   TNX_DestroyStreamTypesHandle; the creators and the copy give 0 when there is no list. */
TNX_API TNXHANDLE TNX_CreateChildStreamTypesHandle(TNXCONNECTION connection, unsigned int reposID,
                                                   unsigned int parentID, unsigned int stateMask,
                                                   unsigned int options);
TNX_API TNXHANDLE TNX_CreateChangesetStreamTypesHandle(TNXCONNECTION connection,
                                                       unsigned int reposID,
                                                       unsigned int changeRefNo);
TNX_API TNXHANDLE TNX_CreateUpdatedTasksStreamTypesHandle(TNXCONNECTION connection,
                                                          unsigned int reposID, unsigned int itemID,
                                                          TTNXDateTime since);
TNX_API void TNX_DestroyStreamTypesHandle(TNXHANDLE list);
/* A handle of its own on the same list, at the same position. */
TNX_API TNXHANDLE TNX_CopyStreamTypesHandle(TNXHANDLE list);
TNX_API uint32_t TNX_GetFirstStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                        TTNXStreamType* type);
TNX_API uint32_t TNX_GetNextStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                       TTNXStreamType* type);
TNX_API uint32_t TNX_GetStreamTypeCount(TNXCONNECTION connection, TNXHANDLE list, int* count);
TNX_API uint32_t TNX_GetStreamTypeByID(TNXCONNECTION connection, unsigned int reposID,
                                       unsigned int itemID, TTNXStreamType* type);
/* 0 for none or on failure. */
TNX_API unsigned int TNX_GetStreamTypeIDFromStreamID(TNXCONNECTION connection, unsigned int reposID,
                                                     unsigned int streamID);
/* Adds the item to the list's repository; the record comes back as the server stored it. */
TNX_API uint32_t TNX_CreateStreamType(TNXCONNECTION connection, TNXHANDLE list,
                                      TTNXStreamType* type);
/* Fields the record does not carry keep the values the server has. */
TNX_API uint32_t TNX_UpdateStreamType(TNXCONNECTION connection, unsigned int reposID,
                                      const TTNXStreamType* type);
TNX_API uint32_t TNX_MoveStreamType(TNXCONNECTION connection, unsigned int reposID,
                                    const TTNXStreamType* type, const TTNXStreamType* parent);
/* Makes the item's own stream; only nStreamId of the record changes. */
TNX_API uint32_t TNX_CreateStreamTypeStream(TNXCONNECTION connection, unsigned int reposID,
                                            TTNXStreamType* type);
TNX_API uint32_t TNX_AddTaskChangeset(TNXCONNECTION connection, unsigned int reposID,
                                      unsigned int taskID, unsigned int changeRefNo);
/* Links between items and the identifiers of a plug-in system; 0 for none or on failure. */
TNX_API unsigned int TNX_GetPluginIDFromTarnixID(TNXCONNECTION connection, unsigned int reposID,
                                                 unsigned int pluginNo, unsigned int itemID);
TNX_API unsigned int TNX_GetTarnixIDFromPluginID(TNXCONNECTION connection, unsigned int reposID,
                                                 unsigned int pluginNo, unsigned int pluginItemID);
/* Replaces the item's link (0 removes it); a failure keeps the old link and is recorded for
   TNX_GetErrorStatus. */
TNX_API void TNX_SetPluginIDForTarnixID(TNXCONNECTION connection, unsigned int reposID,
                                        unsigned int pluginNo, unsigned int itemID,
                                        unsigned int pluginItemID);

/* Workspace creation: one stream folder ("" the whole stream) onto one absolute local folder.
   A path that does not parse, is relative or holds "." or ".." gives tnxInvalidPath; a
   creation the core refuses (a folder another workspace uses) gives tnxFailure and leaves
   nothing registered. TNX_CreateClientWorkspace fetches the stream's files at once: 11
   tnxUpdateWarnings when a pending changeset was left with conflicts; 2 when the update, its
   integration or the file synchronisation failed (an update refused before anything was
   written leaves nothing registered, so the call can be repeated). The options of
   TNX_CreateClientWorkspace and TNX_CreateClientWorkspaceNoUpdate come from the client
   options. */
TNX_API uint32_t TNX_CreateClientWorkspace(TNXCONNECTION connection, unsigned int reposID,
                                           unsigned int streamID, const char* streamPath,
                                           const char* localPath, const char* friendlyName);
TNX_API uint32_t TNX_CreateClientWorkspaceNoUpdate(TNXCONNECTION connection, unsigned int reposID,
                                                   unsigned int streamID, const char* streamPath,
                                                   const char* localPath, const char* friendlyName);
TNX_API uint32_t TNX_CreateClientWorkspaceAdvanced(TNXCONNECTION connection, unsigned int reposID,
                                                   unsigned int streamID, const char* streamPath,
                                                   const char* localPath, const char* friendlyName,
                                                   bool update, bool downloadHistory,
                                                   bool storeInHome, bool readOnlyCheckIn);

/* The server replaces the target folder of the target stream with the content of the source
   folder of the source stream ("" for a stream's root), as one new changeset with the
   description; text goes along unchanged, and passedID (0 for none) as a one-entry list.
   Servers before 2010.1 cannot clobber: 2, with the reason among the connection's messages. A
   path that does not parse or holds "." or ".." gives 2. */
TNX_API uint32_t TNX_StreamClobber(TNXCONNECTION connection, unsigned int reposID,
                                   const char* description, unsigned int sourceStreamID,
                                   const char* sourcePath, const char* text,
                                   unsigned int targetStreamID, const char* targetPath, int flag,
                                   unsigned int passedID);

TNX_END_DECLS

#endif /* TARNIX_SDK_H */
