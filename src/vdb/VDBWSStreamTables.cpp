/*
 * Gives the table layer the layout of four workspace tables (streams, clients, file locks and
 * scripts) and lets stream and client records interpret their own fields. Three of the layouts
 * come from a field macro expanded twice, once into the column definitions and once into the
 * record's field address lookup, so column number and member stay in step. The table classes hand
 * out pointers to these constant arrays. Indexes name columns by position, so a field inserted or
 * moved in a list means renumbering the indexes that follow it.
 */
#include "vdb/VDBWSStreamTables.h"

#include "vcm/VCMUtils.h"
#include "vdb/VDBFieldList.h"
#include "vdb/VDBRecordProps.h"

namespace TARNIX::VDB
{

using VCM::CString;

// The doubled backslash is one character in the text, so a marked name begins with
// \pendingdeletion$$ and may continue with anything. The _findpendingdel query repeats this text
// in its LIKE pattern; change both together.
const wchar_t* const STREAM_PENDING_DELETE_MARKER = L"\\pendingdeletion$$";

namespace
{

const TFileDef s_oStreamFile = {L"stream", true};

#define TARNIX_STREAM_FIELDS(X)                                                                    \
    X(ID, UInt32, 0)                /* 0 auto-increment key */                                     \
    X(ParentID, UInt32, 0)          /* 1 parent stream or folder; all bits: being deleted */       \
    X(RootFolderID, UInt32, 0)      /* 2 root folder */                                            \
    X(BaseChangeRefNo, UInt32, 0)   /* 3 changeset reference based on */                           \
    X(LastChangeRefNo, UInt32, 0)   /* 4 last changeset reference */                               \
    X(LastParentRefNo, UInt32, 0)   /* 5 last reference from the parent */                         \
    X(Name, String1, 0)             /* 6 unique within the parent */                               \
    X(Description, String2, 0)      /* 7 description */                                            \
    X(BaseStreams, UInt32Array, 0)  /* 8 base streams, lookup order */                             \
    X(ChildStreams, UInt32Array, 0) /* 9 child streams */                                          \
    X(Props, Properties, 0)         /* 10 0: status generation paths; 1: ignore paths */           \
    X(IsFolder, UInt8, 0)           /* 11 1: stream folder */
// The array is handed out as a bare pointer without a count, so the entry with the null name has
// to stay last; its UInt32 is only filler.
const TFieldDef s_aoStreamFields[] = {
    TARNIX_STREAM_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Index 1 is ParentID followed by Name, so the same name may occur under two different parents.
// The stored query goes by name and skips stream folders; a stream marked only through its
// ParentID is not returned by it, although IsPendingDelete accepts that one too.
const TIndexDef s_aoStreamIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},    // 0 primary: ID
    {false, 2, {1, 6}, nullptr, nullptr, nullptr}, // 1 a name within its parent
    // Streams left behind by an unfinished deletion.
    {false,
     0,
     {0},
     L"_findpendingdel",
     L"SELECT * FROM @prefixstream WHERE IsFolder = 0 AND Name LIKE '\\pendingdeletion$$%';",
     nullptr},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oWSClientFile = {L"wsclient", false};

#define TARNIX_WS_CLIENT_FIELDS(X)                                                                 \
    X(Identity, Identity, 0) /* 0 client identity */                                               \
    X(Name, String1, 0)      /* 1 client name */                                                   \
    X(Props, Properties, 0)  /* 2 1: default change ID */
const TFieldDef s_aoWSClientFields[] = {
    TARNIX_WS_CLIENT_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// The identity alone is the key. Name is in no index, so two clients may carry the same name.
const TIndexDef s_aoWSClientIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: Identity
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oClientLocksFile = {L"clientlocks", false};

#define TARNIX_CLIENT_LOCKS_FIELDS(X)                                                              \
    X(FileID, UInt32, 0)              /* 0 locked file */                                          \
    X(ClientIdentity, Identity, 0)    /* 1 client holding it */                                    \
    X(WorkspaceIdentity, Identity, 0) /* 2 that client's workspace */                              \
    X(ChangeID, UInt32, 0)            /* 3 changeset of the lock */                                \
    X(Item, UInt32, 0)                /* 4 item within it */                                       \
    X(Props, Properties, 0)           /* 5 0: out-of-date reference */                             \
    X(LockType, UInt8, 0)             /* 6 lock flags (VDBWSStreamTables.h) */
const TFieldDef s_aoClientLocksFields[] = {
    TARNIX_CLIENT_LOCKS_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Column numbers give the key order: {0, 2, 1} is FileID, WorkspaceIdentity, ClientIdentity. A
// client holding one file from two workspaces therefore has two rows. Index 1 starts with the
// workspace, so its locks are found without knowing the files.
const TIndexDef s_aoClientLocksIndexes[] = {
    {false, 3, {0, 2, 1}, nullptr, nullptr, nullptr}, // 0 primary: the holders of a file
    {false, 2, {2, 0}, nullptr, nullptr, nullptr},    // 1 the locks of a workspace
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oScriptFile = {L"script", false};

// Written out by hand instead of through a field macro, so these positions have to be kept in step
// with the record's field addresses separately.
const TFieldDef s_aoScriptFields[] = {
    {L"ScriptID", UInt16, 0}, // 0 script number on the server
    {L"Version", UInt16, 0},  // 1 version distributed
    {L"Script", String4, 0},  // 2 the script text
    {nullptr, UInt32, 0},
};

// Version is not part of the key, so a script has one row and two versions of it cannot be stored
// side by side.
const TIndexDef s_aoScriptIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: ScriptID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// Shared by GetValidNameOptions, IsValidName and MakeValidName, so the options reported to callers
// are the ones names are checked against.
const unsigned int STREAM_NAME_OPTIONS =
    VCM::FIELDNAME_DIGITS | VCM::FIELDNAME_LETTERS | VCM::FIELDNAME_PUNCTUATION;

} // namespace

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TStreamRecord, TARNIX_STREAM_FIELDS)
#undef TARNIX_STREAM_FIELDS

unsigned int TStreamRecord::GetValidNameOptions()
{
    return STREAM_NAME_OPTIONS;
}

bool TStreamRecord::IsValidName(const CString& name)
{
    return VCM::IsValidFieldName(name, STREAM_NAME_OPTIONS);
}

// Works on a separate string, so name keeps its old text when false is returned. Different inputs
// can end up equal: repaired texts a/b and a\b both become a_b, and uniqueness within the parent
// is not checked here.
bool TStreamRecord::MakeValidName(CString& name)
{
    CString repaired;
    if (!VCM::IsValidFieldName(name, STREAM_NAME_OPTIONS, true, repaired))
        return false;
    // Runs after the check so that the result holds no path separator. This also means a name made
    // here cannot start with the pending deletion marker, whose first character is a backslash.
    for (size_t i = 0; i < repaired.length(); ++i)
        if (repaired[i] == L'/' || repaired[i] == L'\\')
            repaired.SetChar(i, L'_');
    name = repaired;
    return true;
}

// Either sign is enough: the reserved ParentID value or the marker at the start of the name.
// IsFolder is not looked at.
bool TStreamRecord::IsPendingDelete() const
{
    return ParentID == STREAM_PARENT_PENDING_DELETE ||
           Name.StartsWith(STREAM_PENDING_DELETE_MARKER);
}

CString TStreamRecord::GetSCCStatusGenPaths() const
{
    return GetPropText(Props, 0);
}

CString TStreamRecord::GetIgnorePaths() const
{
    return GetPropText(Props, 1);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TWSClientRecord, TARNIX_WS_CLIENT_FIELDS)
#undef TARNIX_WS_CLIENT_FIELDS

CString TWSClientRecord::GetDefaultChangeId() const
{
    // Property numbers belong to the record type: 1 is the default change ID here but the ignore
    // paths in a stream.
    return GetPropText(Props, 1);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TClientLocksRecord, TARNIX_CLIENT_LOCKS_FIELDS)
#undef TARNIX_CLIENT_LOCKS_FIELDS

const TFileDef* CStreamTable::GetFileDef() const
{
    return &s_oStreamFile;
}
const TFieldDef* CStreamTable::GetFieldDefs() const
{
    return s_aoStreamFields;
}
const TIndexDef* CStreamTable::GetIndexDefs() const
{
    return s_aoStreamIndexes;
}

const TFileDef* CWSClientTable::GetFileDef() const
{
    return &s_oWSClientFile;
}
const TFieldDef* CWSClientTable::GetFieldDefs() const
{
    return s_aoWSClientFields;
}
const TIndexDef* CWSClientTable::GetIndexDefs() const
{
    return s_aoWSClientIndexes;
}

const TFileDef* CClientLocksTable::GetFileDef() const
{
    return &s_oClientLocksFile;
}
const TFieldDef* CClientLocksTable::GetFieldDefs() const
{
    return s_aoClientLocksFields;
}
const TIndexDef* CClientLocksTable::GetIndexDefs() const
{
    return s_aoClientLocksIndexes;
}

const TFileDef* CScriptTable::GetFileDef() const
{
    return &s_oScriptFile;
}
const TFieldDef* CScriptTable::GetFieldDefs() const
{
    return s_aoScriptFields;
}
const TIndexDef* CScriptTable::GetIndexDefs() const
{
    return s_aoScriptIndexes;
}

} // namespace TARNIX::VDB
