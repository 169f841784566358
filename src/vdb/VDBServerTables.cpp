#include "vdb/VDBServerTables.h"

#include <wx/string.h>

#include "vcm/VCMUtils.h"
#include "vdb/VDBFieldList.h"

namespace TARNIX::VDB
{

// ---- repositories ----

VCM::CString TRepositoryRecord::GetName() const
{
    const int bar = Name.Find(L'|');
    return bar < 0 ? Name : VCM::CString(Name.Left(bar));
}

void TRepositoryRecord::GetName(VCM::CString& name, VCM::CString& prefix) const
{
    const int bar = Name.Find(L'|');
    if (bar < 0)
    {
        name = Name;
        prefix.clear();
        return;
    }
    const VCM::CString all(Name); // name or prefix may be Name itself
    name = all.Left(bar);
    prefix = all.Mid(bar + 1);
}

void TRepositoryRecord::SetName(const VCM::CString& name, const VCM::CString& prefix)
{
    if (prefix.empty())
    {
        Name = name;
        return;
    }
    VCM::CString joined;
    joined.Format(L"%s|%s", name.wc_str(), prefix.wc_str());
    Name = joined;
}

void TRepositoryRecord::GenReposDBPrefix(VCM::CString& text)
{
    wxString result;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar ch = *it;
        result += (wxIsalnum(ch) || ch == L'_') ? ch : wxUniChar(L'_');
    }
    text = result;
}

// ---- reports ----

bool TReportRecord::operator==(const TReportRecord& other) const
{
    return ID == other.ID && ParentID == other.ParentID && IsFolder == other.IsFolder &&
           Name == other.Name && Description == other.Description &&
           IssueViewID == other.IssueViewID && Flags == other.Flags &&
           ParamType == other.ParamType && ParamFlags == other.ParamFlags && XSLT == other.XSLT &&
           IntermediaryXSLT == other.IntermediaryXSLT && FileExtension == other.FileExtension &&
           !(Props != other.Props);
}

// ---- issue types and fields ----

bool TIssueTypeRecord::operator==(const TIssueTypeRecord& other) const
{
    return ID == other.ID && Name == other.Name && CreationAction == other.CreationAction &&
           DisplayField == other.DisplayField && IssueRefFormat == other.IssueRefFormat &&
           ValidChildIssueUsers == other.ValidChildIssueUsers &&
           ValidChildIssueTypes == other.ValidChildIssueTypes;
}

unsigned int TIssueTypeRecord::GetDefaultSubmissionAction() const
{
    unsigned int value = 0;
    Props.GetProperty(6, value);
    return value;
}

void TIssueTypeRecord::SetDefaultSubmissionAction(unsigned int action)
{
    Props.SetProperty(6, action);
}

unsigned int TIssueTypeRecord::GetGlobalIssueNo() const
{
    unsigned int value = 1;
    Props.GetProperty(7, value);
    return value;
}

void TIssueTypeRecord::SetGlobalIssueNo(unsigned int number)
{
    Props.SetProperty(7, number);
}

bool TIssueTypeRecord::GetXRCNeedsUpdate() const
{
    bool value = true;
    Props.GetProperty(8, value);
    return value;
}

void TIssueTypeRecord::SetXRCNeedsUpdate(bool needed)
{
    Props.SetProperty(8, needed);
}

bool TIssueFieldRecord::operator==(const TIssueFieldRecord& other) const
{
    return ID == other.ID && Type == other.Type && Name == other.Name && Label == other.Label &&
           Default == other.Default && ValueType == other.ValueType &&
           MultiLine == other.MultiLine && MaxChars == other.MaxChars &&
           MinValue == other.MinValue && MaxValue == other.MaxValue && Values == other.Values;
}

VCM::CString TIssueFieldRecord::GetVisibilityFieldCondition() const
{
    VCM::CString text;
    Properties.GetProperty(0, text);
    return text;
}

void TIssueFieldRecord::SetVisibilityFieldCondition(const VCM::CString& condition)
{
    Properties.SetProperty(0, condition);
}

VCM::CString TIssueFieldRecord::GetModifyFieldCondition() const
{
    VCM::CString text;
    Properties.GetProperty(1, text);
    return text;
}

void TIssueFieldRecord::SetModifyFieldCondition(const VCM::CString& condition)
{
    Properties.SetProperty(1, condition);
}

// ---- project items ----

bool TStreamDataRecord::IsValidName(const VCM::CString& name)
{
    return VCM::IsValidFieldName(name, GetValidNameOptions());
}

bool TStreamDataRecord::MakeValidName(VCM::CString& name)
{
    VCM::CString repaired;
    if (!VCM::IsValidFieldName(name, GetValidNameOptions(), true, repaired))
        return false;
    name = repaired;
    return true;
}

void TStreamDataRecord::Resolve()
{
    OwnerID = 0;
    IsActive = 0;
    State = 1;
}

unsigned int TStreamDataRecord::GetProjectID() const
{
    return Type == 0 ? ID : ProjectID;
}

unsigned int TStreamDataRecord::GetVersionID() const
{
    return Type == 1 ? ID : VersionID;
}

unsigned int TStreamDataRecord::GetProjectTaskID() const
{
    unsigned int value = 0;
    Props.GetProperty(0, value);
    return value;
}

void TStreamDataRecord::SetProjectTaskID(unsigned int id)
{
    Props.SetProperty(0, id);
}

VCM::CString TStreamDataRecord::GetURL() const
{
    VCM::CString text;
    Props.GetProperty(1, text);
    return text;
}

void TStreamDataRecord::SetURL(const VCM::CString& url)
{
    Props.SetProperty(1, url);
}

VCM::CTimestamp TStreamDataRecord::GetCreationTime() const
{
    unsigned int seconds = 0;
    if (Props.GetProperty(2, seconds))
    {
        const VCM::CTimestamp stored(static_cast<long>(seconds), 0);
        if (!stored.IsZero())
            return stored;
    }
    return VCM::CTimestamp(1980, 1, 1, 0, 0, 0, 0);
}

void TStreamDataRecord::SetCreationTime(const VCM::CTimestamp& time)
{
    Props.SetProperty(2, static_cast<unsigned int>(time.GetUTC()));
}

unsigned int TStreamDataRecord::GetCreationVersionID() const
{
    unsigned int value = 0;
    Props.GetProperty(3, value);
    return value;
}

void TStreamDataRecord::SetCreationVersionID(unsigned int id)
{
    Props.SetProperty(3, id);
}

bool TStreamDataRecord::GetFolderIDForType(const unsigned char& t, unsigned& id) const
{
    id = 0;
    const bool present = Props.GetProperty(static_cast<unsigned short>(1000 + t), id);
    return present && id != 0;
}

void TStreamDataRecord::SetFolderIDForType(const unsigned char& t, const unsigned& id)
{
    Props.SetProperty(static_cast<unsigned short>(1000 + t), id);
}

// Statistics categories, as "matched / not matched", where matched means the item was
// created in the version it now belongs to (property 3 not 0 and equal to VersionID):
//
//   Type                         state 0 active  state 0 inactive  1        2        3
//   2 feature with a stream      8 / 2           7 / 1             10 / 4   11 / 5   9 / 3
//   3 task                       20 / 14         19 / 13           22 / 16  23 / 17  21 / 15
//
// Anything else (other types, states above 3, a feature without stream) counts nowhere: 0.
unsigned int TStreamDataRecord::GetStatsUpdateType() const
{
    static const unsigned int s_anBase[2][5] = {
        {2, 1, 4, 5, 3},      // feature: active 0, inactive 0, 1, 2, 3
        {14, 13, 16, 17, 15}, // task
    };
    int row;
    if (Type == 2 && (CreateNewStream != 0 || StreamID != 0))
        row = 0;
    else if (Type == 3)
        row = 1;
    else
        return 0;
    if (State > 3)
        return 0;
    const int column = State == 0 ? (IsActive ? 0 : 1) : static_cast<int>(State) + 1;
    const unsigned int creationVersion = GetCreationVersionID();
    const bool matched = creationVersion != 0 && creationVersion == VersionID;
    return s_anBase[row][column] + (matched ? 6 : 0);
}

// ---- stream components ----

namespace
{

unsigned int U32Or0(const VCM::CProperties& props, unsigned short id)
{
    unsigned int value = 0;
    props.GetProperty(id, value);
    return value;
}

bool FlagOrFalse(const VCM::CProperties& props, unsigned short id)
{
    bool value = false;
    props.GetProperty(id, value);
    return value;
}

} // namespace

bool TStreamComponentRecord::operator==(const TStreamComponentRecord& other) const
{
    return ID == other.ID && SrcStreamID == other.SrcStreamID &&
           SrcStreamPath == other.SrcStreamPath && DstStreamID == other.DstStreamID &&
           DstStreamPath == other.DstStreamPath && U32Or0(Props, 0) == U32Or0(other.Props, 0) &&
           FlagOrFalse(Props, 1) == FlagOrFalse(other.Props, 1) &&
           U32Or0(Props, 2) == U32Or0(other.Props, 2);
}

// ---- definitions ----

#define TARNIX_REPOSITORY_FIELDS(X)                                                                \
    X(ID, UInt32, 0)       /* repository ID */                                                     \
    X(Name, String1, 0)    /* name, or "name|database prefix" */                                   \
    X(Options, UInt32, 0)  /* repository option bits (server-defined) */                           \
    X(ACL, UInt32Array, 0) /* access list of the repository (server-defined) */
TARNIX_VDB_DEFINE_FIELDS(TRepositoryRecord, CRepositoryTable, TARNIX_REPOSITORY_FIELDS)
#undef TARNIX_REPOSITORY_FIELDS

const TFileDef* CRepositoryTable::GetFileDef() const
{
    static const TFileDef def = {L"repos", true};
    return &def;
}

const TIndexDef* CRepositoryTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {false, 1, {1}, nullptr, nullptr, nullptr}, // Name: by Name
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_REPORT_FIELDS(X)                                                                    \
    X(ID, UInt32, 0)                /* report or folder ID */                                      \
    X(ParentID, UInt32, 0)          /* folder it lies in (0: top) */                               \
    X(IsFolder, UInt8, 0)           /* 1 for a folder of reports */                                \
    X(Name, String1, 0)             /* name */                                                     \
    X(Description, String2, 0)      /* description */                                              \
    X(StreamID, UInt32, 0)          /* stream the report runs on */                                \
    X(IssueViewID, UInt32, 0)       /* issue view the report runs on */                            \
    X(Flags, UInt32, 0)             /* report flags (server-defined) */                            \
    X(ParamType, UInt16, 0)         /* TReportParamType bits (VDBException.h) */                   \
    X(ParamFlags, UInt32, 0)        /* parameter flags (server-defined) */                         \
    X(XSLT, String4, 0)             /* style sheet producing the output */                         \
    X(IntermediaryXSLT, String4, 0) /* style sheet of the intermediate step */                     \
    X(Params, String4, 0)           /* parameter text */                                           \
    X(FileExtension, String2, 0)    /* extension of the output file */                             \
    X(Props, Properties, 0)         /* CReportProperties (VDBReportProperties.h) */
TARNIX_VDB_DEFINE_FIELDS(TReportRecord, CReportTable, TARNIX_REPORT_FIELDS)
#undef TARNIX_REPORT_FIELDS

const TFileDef* CReportTable::GetFileDef() const
{
    static const TFileDef def = {L"reports", true};
    return &def;
}

const TIndexDef* CReportTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_ISSUE_TYPE_FIELDS(X)                                                                \
    X(ID, UInt32, 0)                        /* issue type ID */                                    \
    X(Name, String1, 0)                     /* name */                                             \
    X(CreationAction, UInt32, 0)            /* action that creates an issue */                     \
    X(DisplayField, UInt32, 0)              /* field shown as the issue's title */                 \
    X(IssueRefFormat, String1, 0)           /* issue reference format (VDBReposConfig.h) */        \
    X(xxxNextIssueNo, UInt32, 0)            /* retired; kept in the layout */                      \
    X(ValidChildIssueUsers, UInt32Array, 0) /* users allowed to add child issues */                \
    X(ValidChildIssueTypes, UInt32Array, 0) /* issue types allowed as children */                  \
    X(Props, Properties, 0)                 /* ids 6, 7, 8 in VDBServerTables.h */
TARNIX_VDB_DEFINE_FIELDS(TIssueTypeRecord, CIssueTypeTable, TARNIX_ISSUE_TYPE_FIELDS)
#undef TARNIX_ISSUE_TYPE_FIELDS

const TFileDef* CIssueTypeTable::GetFileDef() const
{
    static const TFileDef def = {L"issue_type", true};
    return &def;
}

const TIndexDef* CIssueTypeTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {false, 1, {1}, nullptr, nullptr, nullptr}, // Name: by Name
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_ISSUE_FIELD_FIELDS(X)                                                               \
    X(ID, UInt32, 0)             /* field ID */                                                    \
    X(Type, UInt32, 0)           /* issue type the field belongs to */                             \
    X(Name, String1, 0)          /* name, as $f|name| of reference formats names it */             \
    X(Label, String1, 0)         /* label on the form */                                           \
    X(Default, String1, 0)       /* default value text */                                          \
    X(ValueType, UInt8, 0)       /* kind of value (issue-tracking subsystem) */                    \
    X(MultiLine, UInt8, 0)       /* 1 for a multi-line text */                                     \
    X(MaxChars, UInt32, 0)       /* longest text allowed */                                        \
    X(MinValue, UInt32, 0)       /* smallest number allowed */                                     \
    X(MaxValue, UInt32, 0)       /* largest number allowed */                                      \
    X(Values, String2, 0)        /* the choices of a list field */                                 \
    X(Properties, Properties, 0) /* 0 visibility condition, 1 modify condition (texts) */
TARNIX_VDB_DEFINE_FIELDS(TIssueFieldRecord, CIssueFieldTable, TARNIX_ISSUE_FIELD_FIELDS)
#undef TARNIX_ISSUE_FIELD_FIELDS

const TFileDef* CIssueFieldTable::GetFileDef() const
{
    static const TFileDef def = {L"issue_field", true};
    return &def;
}

const TIndexDef* CIssueFieldTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {true, 1, {1}, nullptr, nullptr, nullptr},  // Type: the fields of one issue type
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_LOCK_FIELDS(X)                                                                      \
    X(StreamID, UInt32, 0)       /* stream of the locked file */                                   \
    X(FileID, UInt32, 0)         /* locked file */                                                 \
    X(ClientID, UInt32, 0)       /* client holding the lock */                                     \
    X(MappingID, UInt32, 0)      /* workspace of that client */                                    \
    X(LockType, UInt32, 0)       /* kind of lock (server-defined) */                               \
    X(ChangeID, String1, 0)      /* changeset the lock is for */                                   \
    X(ConflictStream, UInt32, 0) /* stream of a conflicting revision */                            \
    X(ConflictFile, UInt32, 0)   /* file of a conflicting revision */                              \
    X(ConflictRev, UInt32, 0)    /* conflicting revision */                                        \
    X(Path, FilePath, 0)         /* path of the file in the stream */
TARNIX_VDB_DEFINE_FIELDS(TLockRecord, CLockTable, TARNIX_LOCK_FIELDS)
#undef TARNIX_LOCK_FIELDS

const TFileDef* CLockTable::GetFileDef() const
{
    static const TFileDef def = {L"locks2", false};
    return &def;
}

const TIndexDef* CLockTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {true, 2, {0, 1}, nullptr, nullptr, nullptr},    // StreamID, FileID: the locks of one file
        {true, 3, {2, 3, 1}, nullptr, nullptr, nullptr}, // the locks of one workspace
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

const TFileDef* CLockTable_2005_3::GetFileDef() const
{
    static const TFileDef def = {L"locks", false};
    return &def;
}

const TFieldDef* CLockTable_2005_3::GetFieldDefs() const
{
    return CLockTable().GetFieldDefs(); // the same layout as "locks2"
}

const TIndexDef* CLockTable_2005_3::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {true, 2, {0, 1}, nullptr, nullptr, nullptr},     // StreamID, FileID: the locks of one file
        {false, 3, {2, 3, 1}, nullptr, nullptr, nullptr}, // a workspace's lock on a file
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_CLIENT_IDENTITY_FIELDS(X)                                                           \
    X(ID, UInt32, 0)             /* client ID */                                                   \
    X(Identity, Identity, 0)     /* client identity */                                             \
    X(HostName, String1, 0)      /* host name */                                                   \
    X(UserName, String1, 0)      /* user name on that host */                                      \
    X(UserID, UInt32, 0)         /* user */                                                        \
    X(Properties, Properties, 0) /* server-defined */
TARNIX_VDB_DEFINE_FIELDS(TClientIdentityRecord, CClientIdentityTable, TARNIX_CLIENT_IDENTITY_FIELDS)
#undef TARNIX_CLIENT_IDENTITY_FIELDS

const TFileDef* CClientIdentityTable::GetFileDef() const
{
    static const TFileDef def = {L"clientidentity", true};
    return &def;
}

const TIndexDef* CClientIdentityTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},   // ID: by ID
        {true, 1, {1}, nullptr, nullptr, nullptr},    // Identity: by identity
        {true, 2, {2, 3}, nullptr, nullptr, nullptr}, // HostName, UserName: by host and user
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

// The values of a stream item, which its history rows record as well.
#define TARNIX_STREAM_ITEM_FIELDS(X)                                                               \
    X(StreamID, UInt32, 0)       /* stream of the item (0: none) */                                \
    X(CreateFromID, UInt32, 0)   /* item it was created from */                                    \
    X(ParentID, UInt32, 0)       /* parent item */                                                 \
    X(Name, String1, 0)          /* name, at most 256 characters */                                \
    X(Description, String2, 0)   /* description */                                                 \
    X(Type, UInt8, 0)            /* TStreamType (VDBServerTables.h) */                             \
    X(ProjectID, UInt32, 0)      /* owning project */                                              \
    X(VersionID, UInt32, 0)      /* owning version */                                              \
    X(IsActive, UInt8, 0)        /* active flag */                                                 \
    X(XXXFree, UInt8, 0)         /* retired; kept in the layout */                                 \
    X(CreateNewStream, UInt8, 0) /* a stream is to be created for the item */                      \
    X(OwnerID, UInt32, 0)        /* owner (user) */                                                \
    X(Units, UInt8, 0)           /* units */                                                       \
    X(Priority, UInt8, 0)        /* priority */                                                    \
    X(State, UInt32, 0)          /* state */
#define TARNIX_STREAM_DATA_FIELDS(X)                                                               \
    X(ID, UInt32, 0) /* item ID */                                                                 \
    TARNIX_STREAM_ITEM_FIELDS(X)                                                                   \
    X(Props, Properties, 0) /* ids in VDBServerTables.h */
TARNIX_VDB_DEFINE_FIELDS(TStreamDataRecord, CStreamDataTable, TARNIX_STREAM_DATA_FIELDS)
#undef TARNIX_STREAM_DATA_FIELDS

const TFileDef* CStreamDataTable::GetFileDef() const
{
    static const TFileDef def = {L"streamdata", true};
    return &def;
}

const TIndexDef* CStreamDataTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},    // ID: by ID
        {true, 2, {3, 14}, nullptr, nullptr, nullptr}, // ParentID, Priority: children of an item
        {true, 4, {6, 12, 14, 0}, nullptr, nullptr, nullptr}, // by type and owner
        {true, 4, {7, 8, 9, 14}, nullptr, nullptr, nullptr},  // by project and version
        // _parentname(ParentID, Name): items under @p1 named @p2, ignoring case.
        {false,
         2,
         {3, 4},
         L"_parentname",
         L"SELECT * FROM @prefixstreamdata\n"
         L"WHERE [parentid]=@p1 AND lower([name])=lower(@p2)\n",
         nullptr},
        // _streamid1(StreamID): items of stream @p1 that are not tasks.
        {false,
         1,
         {1},
         L"_streamid1",
         L"SELECT * FROM @prefixstreamdata WHERE [streamid]=@p1 AND Type<>3\n",
         nullptr},
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

unsigned int TStreamDataHistoryRecord::GetChangeFlags() const
{
    unsigned int flags = 0;
    Props.GetProperty(3, flags);
    return flags;
}

void TStreamDataHistoryRecord::SetChangeFlags(unsigned int flags)
{
    Props.SetProperty(3, flags);
}

unsigned int TStreamDataHistoryRecord::GetCopiedFromID() const
{
    unsigned int id = 0;
    Props.GetProperty(4, id);
    return id;
}

void TStreamDataHistoryRecord::SetCopied(const unsigned& id)
{
    if (id != 0)
        SetChangeFlags(GetChangeFlags() | 0x100);
    Props.SetProperty(4, id);
}

#define TARNIX_STREAM_DATA_HISTORY_FIELDS(X)                                                       \
    X(ID, UInt32, 0)           /* history row ID */                                                \
    X(UserID, UInt32, 0)       /* user who made the change */                                      \
    X(Timestamp, Timestamp, 0) /* time of the change */                                            \
    X(ChangeRef, UInt32, 0)    /* changeset reference of the change */                             \
    X(StreamDataID, UInt32, 0) /* item that changed */                                             \
    TARNIX_STREAM_ITEM_FIELDS(X)                                                                   \
    X(Props, Properties, 0) /* 3 change flags, 4 item copied from */
TARNIX_VDB_DEFINE_FIELDS(TStreamDataHistoryRecord, CStreamDataHistoryTable,
                         TARNIX_STREAM_DATA_HISTORY_FIELDS)
#undef TARNIX_STREAM_DATA_HISTORY_FIELDS
#undef TARNIX_STREAM_ITEM_FIELDS

const TFileDef* CStreamDataHistoryTable::GetFileDef() const
{
    static const TFileDef def = {L"streamdatahistory", true};
    return &def;
}

const TIndexDef* CStreamDataHistoryTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},       // ID: by ID
        {false, 2, {4, 0}, nullptr, nullptr, nullptr},    // StreamDataID, ID: history of one item
        {false, 3, {3, 4, 0}, nullptr, nullptr, nullptr}, // by changeset
        // _timestamp_v2(Timestamp): rows at or after @p1, oldest first.
        {false,
         1,
         {2},
         L"_timestamp_v2",
         L"SELECT * FROM @prefixstreamdatahistory \n"
         L"WHERE [Timestamp]>=@p1\n"
         L"ORDER BY Timestamp ASC",
         nullptr},
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_STREAM_X_REF_FIELDS(X)                                                              \
    X(StreamDataID, UInt32, 0) /* project item */                                                  \
    X(StreamID, UInt32, 0)     /* its stream */                                                    \
    X(Props, Properties, 0)    /* server-defined */
TARNIX_VDB_DEFINE_FIELDS(TStreamXRefRecord, CStreamXRefTable, TARNIX_STREAM_X_REF_FIELDS)
#undef TARNIX_STREAM_X_REF_FIELDS

const TFileDef* CStreamXRefTable::GetFileDef() const
{
    static const TFileDef def = {L"streamxref", false};
    return &def;
}

const TIndexDef* CStreamXRefTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},    // StreamDataID: by item
        {false, 2, {1, 0}, nullptr, nullptr, nullptr}, // StreamID, StreamDataID: by stream
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_STREAM_COMPONENT_FIELDS(X)                                                          \
    X(ID, UInt32, 0)              /* component ID */                                               \
    X(SrcStreamID, UInt32, 0)     /* stream that owns the folder */                                \
    X(SrcStreamPath, FilePath, 0) /* the shared folder in it */                                    \
    X(DstStreamID, UInt32, 0)     /* stream that shows it */                                       \
    X(DstStreamPath, FilePath, 0) /* where it shows */                                             \
    X(Props, Properties, 0)       /* 0 32-bit value, 1 flag, 2 32-bit value */
TARNIX_VDB_DEFINE_FIELDS(TStreamComponentRecord, CStreamComponentTable,
                         TARNIX_STREAM_COMPONENT_FIELDS)
#undef TARNIX_STREAM_COMPONENT_FIELDS

const TFileDef* CStreamComponentTable::GetFileDef() const
{
    static const TFileDef def = {L"streamcomponents", true};
    return &def;
}

const TIndexDef* CStreamComponentTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {true, 1, {3}, nullptr, nullptr, nullptr},  // DstStreamID: components shown in a stream
        {true, 1, {1}, nullptr, nullptr, nullptr},  // SrcStreamID: components taken from a stream
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_WS_CHANGE_FIELDS(X)                                                                 \
    X(ID, UInt32, 0)           /* row ID */                                                        \
    X(StreamID, UInt32, 0)     /* stream */                                                        \
    X(Client, Identity, 0)     /* client identity */                                               \
    X(Workspace, Identity, 0)  /* workspace identity */                                            \
    X(Change, String1, 0)      /* changeset name in the workspace */                               \
    X(Path, FilePath, 0)       /* workspace path */                                                \
    X(Timestamp, Timestamp, 0) /* last change */                                                   \
    X(Description, String2, 0) /* description */                                                   \
    X(Props, Properties, 0)    /* server-defined */
TARNIX_VDB_DEFINE_FIELDS(TWSChangeRecord, CWSChangeTable, TARNIX_WS_CHANGE_FIELDS)
#undef TARNIX_WS_CHANGE_FIELDS

const TFileDef* CWSChangeTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_change", true};
    return &def;
}

const TIndexDef* CWSChangeTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},          // ID: by ID
        {false, 4, {1, 2, 3, 4}, nullptr, nullptr, nullptr}, // a workspace's changeset
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_WS_CHANGE_ITEM_FIELDS(X)                                                            \
    X(ID, UInt32, 0)                  /* row ID */                                                 \
    X(WSChange, UInt32, 0)            /* row of workspace_change */                                \
    X(Item, UInt32, 0)                /* item number in the changeset */                           \
    X(Type, UInt16, 0)                /* item type, as TChangeItemRecord::Type */                  \
    X(LockFlags, UInt32, 0)           /* lock flags */                                             \
    X(Stream, UInt32, 0)              /* stream */                                                 \
    X(File, UInt32, 0)                /* file */                                                   \
    X(Folder, UInt32, 0)              /* folder */                                                 \
    X(Path, FilePath, 0)              /* path */                                                   \
    X(RenamePath, FilePath, 0)        /* new path of a rename */                                   \
    X(MIME, String1, 0)               /* file type */                                              \
    X(IsFwdDelta, UInt8, 0)           /* stored as a forward delta */                              \
    X(IntegratedRev, UInt32, 0)       /* revision integrated from */                               \
    X(LatestIntegratedRev, UInt32, 0) /* latest revision integrated from */                        \
    X(IsReinstate, UInt8, 0)          /* reinstates a deleted file */                              \
    X(Options, UInt32, 0)             /* option bits */                                            \
    X(Integrations, Integrations, 0)  /* integration history */                                    \
    X(Timestamp, Timestamp, 0)        /* time of the change */                                     \
    X(RevHash, SHA1, 0)               /* SHA-1 of the revision */                                  \
    X(IsCompressed, UInt8, 0)         /* revision data compressed */                               \
    X(Props, Properties, 0)           /* server-defined */
TARNIX_VDB_DEFINE_FIELDS(TWSChangeItemRecord, CWSChangeItemTable, TARNIX_WS_CHANGE_ITEM_FIELDS)
#undef TARNIX_WS_CHANGE_ITEM_FIELDS

const TFileDef* CWSChangeItemTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_changeitem2", true};
    return &def;
}

const TIndexDef* CWSChangeItemTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr},    // ID: by ID
        {false, 2, {1, 2}, nullptr, nullptr, nullptr}, // WSChange, Item: items of one changeset
        {true, 2, {5, 6}, nullptr, nullptr, nullptr},  // Stream, File: by stream and file
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_WS_CHANGE_ITEM_ACTION_FIELDS(X)                                                     \
    X(ID, UInt32, 0)             /* row ID */                                                      \
    X(Stream, UInt32, 0)         /* stream */                                                      \
    X(Client, Identity, 0)       /* client identity */                                             \
    X(Workspace, Identity, 0)    /* workspace identity */                                          \
    X(File, UInt32, 0)           /* file */                                                        \
    X(Flags, UInt8, 0)           /* action flags */                                                \
    X(Properties, Properties, 0) /* server-defined */                                              \
    X(Action, UInt16, 0)         /* queued action */
TARNIX_VDB_DEFINE_FIELDS(TWSChangeItemActionRecord, CWSChangeItemActionTable,
                         TARNIX_WS_CHANGE_ITEM_ACTION_FIELDS)
#undef TARNIX_WS_CHANGE_ITEM_ACTION_FIELDS

const TFileDef* CWSChangeItemActionTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_changeitemaction", true};
    return &def;
}

const TIndexDef* CWSChangeItemActionTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        // _actionsforstream(Stream): actions of stream @p1.
        {false,
         1,
         {1},
         L"_actionsforstream",
         L"SELECT * FROM @prefixworkspace_changeitemaction WHERE Stream = @p1;",
         nullptr},
        // _deleteallactions3(no parameters): empties the table.
        {false,
         0,
         {0},
         L"_deleteallactions3",
         L"DELETE FROM @prefixworkspace_changeitemaction;"
         L"SELECT * FROM @prefixworkspace_changeitemaction WHERE ID = 1;",
         nullptr},
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

} // namespace TARNIX::VDB
