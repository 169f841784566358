#include "vdb/VDBServerTables.h"

#include <wx/string.h>

#include "vcm/VCMUtils.h"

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

void* TRepositoryRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Name;
    case 2:
        return &Options;
    case 3:
        return &ACL;
    default:
        return nullptr;
    }
}

const TFileDef* CRepositoryTable::GetFileDef() const
{
    static const TFileDef def = {L"repos", true};
    return &def;
}

const TFieldDef* CRepositoryTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},       // repository ID
        {L"Name", String1, 0},    // name, or "name|database prefix"
        {L"Options", UInt32, 0},  // repository option bits (server-defined)
        {L"ACL", UInt32Array, 0}, // access list of the repository (server-defined)
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TReportRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &ParentID;
    case 2:
        return &IsFolder;
    case 3:
        return &Name;
    case 4:
        return &Description;
    case 5:
        return &StreamID;
    case 6:
        return &IssueViewID;
    case 7:
        return &Flags;
    case 8:
        return &ParamType;
    case 9:
        return &ParamFlags;
    case 10:
        return &XSLT;
    case 11:
        return &IntermediaryXSLT;
    case 12:
        return &Params;
    case 13:
        return &FileExtension;
    case 14:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CReportTable::GetFileDef() const
{
    static const TFileDef def = {L"reports", true};
    return &def;
}

const TFieldDef* CReportTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},                // report or folder ID
        {L"ParentID", UInt32, 0},          // folder it lies in (0: top)
        {L"IsFolder", UInt8, 0},           // 1 for a folder of reports
        {L"Name", String1, 0},             // name
        {L"Description", String2, 0},      // description
        {L"StreamID", UInt32, 0},          // stream the report runs on
        {L"IssueViewID", UInt32, 0},       // issue view the report runs on
        {L"Flags", UInt32, 0},             // report flags (server-defined)
        {L"ParamType", UInt16, 0},         // TReportParamType bits (VDBException.h)
        {L"ParamFlags", UInt32, 0},        // parameter flags (server-defined)
        {L"XSLT", String4, 0},             // style sheet producing the output
        {L"IntermediaryXSLT", String4, 0}, // style sheet of the intermediate step
        {L"Params", String4, 0},           // parameter text
        {L"FileExtension", String2, 0},    // extension of the output file
        {L"Props", Properties, 0},         // CReportProperties (VDBReportProperties.h)
        {nullptr, Int8, 0},
    };
    return defs;
}

const TIndexDef* CReportTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID: by ID
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

void* TIssueTypeRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Name;
    case 2:
        return &CreationAction;
    case 3:
        return &DisplayField;
    case 4:
        return &IssueRefFormat;
    case 5:
        return &xxxNextIssueNo;
    case 6:
        return &ValidChildIssueUsers;
    case 7:
        return &ValidChildIssueTypes;
    case 8:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CIssueTypeTable::GetFileDef() const
{
    static const TFileDef def = {L"issue_type", true};
    return &def;
}

const TFieldDef* CIssueTypeTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},                        // issue type ID
        {L"Name", String1, 0},                     // name
        {L"CreationAction", UInt32, 0},            // action that creates an issue
        {L"DisplayField", UInt32, 0},              // field shown as the issue's title
        {L"IssueRefFormat", String1, 0},           // issue reference format (VDBReposConfig.h)
        {L"xxxNextIssueNo", UInt32, 0},            // retired; kept in the layout
        {L"ValidChildIssueUsers", UInt32Array, 0}, // users allowed to add child issues
        {L"ValidChildIssueTypes", UInt32Array, 0}, // issue types allowed as children
        {L"Props", Properties, 0},                 // ids 6, 7, 8 in VDBServerTables.h
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TIssueFieldRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Type;
    case 2:
        return &Name;
    case 3:
        return &Label;
    case 4:
        return &Default;
    case 5:
        return &ValueType;
    case 6:
        return &MultiLine;
    case 7:
        return &MaxChars;
    case 8:
        return &MinValue;
    case 9:
        return &MaxValue;
    case 10:
        return &Values;
    case 11:
        return &Properties;
    default:
        return nullptr;
    }
}

const TFileDef* CIssueFieldTable::GetFileDef() const
{
    static const TFileDef def = {L"issue_field", true};
    return &def;
}

const TFieldDef* CIssueFieldTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},             // field ID
        {L"Type", UInt32, 0},           // issue type the field belongs to
        {L"Name", String1, 0},          // name, as $f|name| of reference formats names it
        {L"Label", String1, 0},         // label on the form
        {L"Default", String1, 0},       // default value text
        {L"ValueType", UInt8, 0},       // kind of value (issue-tracking subsystem)
        {L"MultiLine", UInt8, 0},       // 1 for a multi-line text
        {L"MaxChars", UInt32, 0},       // longest text allowed
        {L"MinValue", UInt32, 0},       // smallest number allowed
        {L"MaxValue", UInt32, 0},       // largest number allowed
        {L"Values", String2, 0},        // the choices of a list field
        {L"Properties", Properties, 0}, // 0 visibility condition, 1 modify condition (texts)
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TLockRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &StreamID;
    case 1:
        return &FileID;
    case 2:
        return &ClientID;
    case 3:
        return &MappingID;
    case 4:
        return &LockType;
    case 5:
        return &ChangeID;
    case 6:
        return &ConflictStream;
    case 7:
        return &ConflictFile;
    case 8:
        return &ConflictRev;
    case 9:
        return &Path;
    default:
        return nullptr;
    }
}

const TFileDef* CLockTable::GetFileDef() const
{
    static const TFileDef def = {L"locks2", false};
    return &def;
}

const TFieldDef* CLockTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"StreamID", UInt32, 0},       // stream of the locked file
        {L"FileID", UInt32, 0},         // locked file
        {L"ClientID", UInt32, 0},       // client holding the lock
        {L"MappingID", UInt32, 0},      // workspace of that client
        {L"LockType", UInt32, 0},       // kind of lock (server-defined)
        {L"ChangeID", String1, 0},      // changeset the lock is for
        {L"ConflictStream", UInt32, 0}, // stream of a conflicting revision
        {L"ConflictFile", UInt32, 0},   // file of a conflicting revision
        {L"ConflictRev", UInt32, 0},    // conflicting revision
        {L"Path", FilePath, 0},         // path of the file in the stream
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TClientIdentityRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Identity;
    case 2:
        return &HostName;
    case 3:
        return &UserName;
    case 4:
        return &UserID;
    case 5:
        return &Properties;
    default:
        return nullptr;
    }
}

const TFileDef* CClientIdentityTable::GetFileDef() const
{
    static const TFileDef def = {L"clientidentity", true};
    return &def;
}

const TFieldDef* CClientIdentityTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},             // client ID
        {L"Identity", Identity, 0},     // client identity
        {L"HostName", String1, 0},      // host name
        {L"UserName", String1, 0},      // user name on that host
        {L"UserID", UInt32, 0},         // user
        {L"Properties", Properties, 0}, // server-defined
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TStreamDataRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &StreamID;
    case 2:
        return &CreateFromID;
    case 3:
        return &ParentID;
    case 4:
        return &Name;
    case 5:
        return &Description;
    case 6:
        return &Type;
    case 7:
        return &ProjectID;
    case 8:
        return &VersionID;
    case 9:
        return &IsActive;
    case 10:
        return &XXXFree;
    case 11:
        return &CreateNewStream;
    case 12:
        return &OwnerID;
    case 13:
        return &Units;
    case 14:
        return &Priority;
    case 15:
        return &State;
    case 16:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CStreamDataTable::GetFileDef() const
{
    static const TFileDef def = {L"streamdata", true};
    return &def;
}

const TFieldDef* CStreamDataTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},             // item ID
        {L"StreamID", UInt32, 0},       // stream of the item (0: none)
        {L"CreateFromID", UInt32, 0},   // item it was created from
        {L"ParentID", UInt32, 0},       // parent item
        {L"Name", String1, 0},          // name, at most 256 characters
        {L"Description", String2, 0},   // description
        {L"Type", UInt8, 0},            // TStreamType (VDBServerTables.h)
        {L"ProjectID", UInt32, 0},      // owning project
        {L"VersionID", UInt32, 0},      // owning version
        {L"IsActive", UInt8, 0},        // active flag
        {L"XXXFree", UInt8, 0},         // retired; kept in the layout
        {L"CreateNewStream", UInt8, 0}, // a stream is to be created for the item
        {L"OwnerID", UInt32, 0},        // owner (user)
        {L"Units", UInt8, 0},           // units
        {L"Priority", UInt8, 0},        // priority
        {L"State", UInt32, 0},          // state
        {L"Props", Properties, 0},      // ids in VDBServerTables.h
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TStreamDataHistoryRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &UserID;
    case 2:
        return &Timestamp;
    case 3:
        return &ChangeRef;
    case 4:
        return &StreamDataID;
    case 5:
        return &StreamID;
    case 6:
        return &CreateFromID;
    case 7:
        return &ParentID;
    case 8:
        return &Name;
    case 9:
        return &Description;
    case 10:
        return &Type;
    case 11:
        return &ProjectID;
    case 12:
        return &VersionID;
    case 13:
        return &IsActive;
    case 14:
        return &XXXFree;
    case 15:
        return &CreateNewStream;
    case 16:
        return &OwnerID;
    case 17:
        return &Units;
    case 18:
        return &Priority;
    case 19:
        return &State;
    case 20:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CStreamDataHistoryTable::GetFileDef() const
{
    static const TFileDef def = {L"streamdatahistory", true};
    return &def;
}

const TFieldDef* CStreamDataHistoryTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},             // history row ID
        {L"UserID", UInt32, 0},         // user who made the change
        {L"Timestamp", Timestamp, 0},   // time of the change
        {L"ChangeRef", UInt32, 0},      // changeset reference of the change
        {L"StreamDataID", UInt32, 0},   // item that changed
        {L"StreamID", UInt32, 0},       // stream of the item (0: none)
        {L"CreateFromID", UInt32, 0},   // item it was created from
        {L"ParentID", UInt32, 0},       // parent item
        {L"Name", String1, 0},          // name, at most 256 characters
        {L"Description", String2, 0},   // description
        {L"Type", UInt8, 0},            // TStreamType (VDBServerTables.h)
        {L"ProjectID", UInt32, 0},      // owning project
        {L"VersionID", UInt32, 0},      // owning version
        {L"IsActive", UInt8, 0},        // active flag
        {L"XXXFree", UInt8, 0},         // retired; kept in the layout
        {L"CreateNewStream", UInt8, 0}, // a stream is to be created for the item
        {L"OwnerID", UInt32, 0},        // owner (user)
        {L"Units", UInt8, 0},           // units
        {L"Priority", UInt8, 0},        // priority
        {L"State", UInt32, 0},          // state
        {L"Props", Properties, 0},      // 3 change flags, 4 item copied from
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TStreamXRefRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &StreamDataID;
    case 1:
        return &StreamID;
    case 2:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CStreamXRefTable::GetFileDef() const
{
    static const TFileDef def = {L"streamxref", false};
    return &def;
}

const TFieldDef* CStreamXRefTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"StreamDataID", UInt32, 0}, // project item
        {L"StreamID", UInt32, 0},     // its stream
        {L"Props", Properties, 0},    // server-defined
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TStreamComponentRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &SrcStreamID;
    case 2:
        return &SrcStreamPath;
    case 3:
        return &DstStreamID;
    case 4:
        return &DstStreamPath;
    case 5:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CStreamComponentTable::GetFileDef() const
{
    static const TFileDef def = {L"streamcomponents", true};
    return &def;
}

const TFieldDef* CStreamComponentTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},              // component ID
        {L"SrcStreamID", UInt32, 0},     // stream that owns the folder
        {L"SrcStreamPath", FilePath, 0}, // the shared folder in it
        {L"DstStreamID", UInt32, 0},     // stream that shows it
        {L"DstStreamPath", FilePath, 0}, // where it shows
        {L"Props", Properties, 0},       // 0 32-bit value, 1 flag, 2 32-bit value
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TWSChangeRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &StreamID;
    case 2:
        return &Client;
    case 3:
        return &Workspace;
    case 4:
        return &Change;
    case 5:
        return &Path;
    case 6:
        return &Timestamp;
    case 7:
        return &Description;
    case 8:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CWSChangeTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_change", true};
    return &def;
}

const TFieldDef* CWSChangeTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},           // row ID
        {L"StreamID", UInt32, 0},     // stream
        {L"Client", Identity, 0},     // client identity
        {L"Workspace", Identity, 0},  // workspace identity
        {L"Change", String1, 0},      // changeset name in the workspace
        {L"Path", FilePath, 0},       // workspace path
        {L"Timestamp", Timestamp, 0}, // last change
        {L"Description", String2, 0}, // description
        {L"Props", Properties, 0},    // server-defined
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TWSChangeItemRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &WSChange;
    case 2:
        return &Item;
    case 3:
        return &Type;
    case 4:
        return &LockFlags;
    case 5:
        return &Stream;
    case 6:
        return &File;
    case 7:
        return &Folder;
    case 8:
        return &Path;
    case 9:
        return &RenamePath;
    case 10:
        return &MIME;
    case 11:
        return &IsFwdDelta;
    case 12:
        return &IntegratedRev;
    case 13:
        return &LatestIntegratedRev;
    case 14:
        return &IsReinstate;
    case 15:
        return &Options;
    case 16:
        return &Integrations;
    case 17:
        return &Timestamp;
    case 18:
        return RevHash;
    case 19:
        return &IsCompressed;
    case 20:
        return &Props;
    default:
        return nullptr;
    }
}

const TFileDef* CWSChangeItemTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_changeitem2", true};
    return &def;
}

const TFieldDef* CWSChangeItemTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},                  // row ID
        {L"WSChange", UInt32, 0},            // row of workspace_change
        {L"Item", UInt32, 0},                // item number in the changeset
        {L"Type", UInt16, 0},                // item type, as TChangeItemRecord::Type
        {L"LockFlags", UInt32, 0},           // lock flags
        {L"Stream", UInt32, 0},              // stream
        {L"File", UInt32, 0},                // file
        {L"Folder", UInt32, 0},              // folder
        {L"Path", FilePath, 0},              // path
        {L"RenamePath", FilePath, 0},        // new path of a rename
        {L"MIME", String1, 0},               // file type
        {L"IsFwdDelta", UInt8, 0},           // stored as a forward delta
        {L"IntegratedRev", UInt32, 0},       // revision integrated from
        {L"LatestIntegratedRev", UInt32, 0}, // latest revision integrated from
        {L"IsReinstate", UInt8, 0},          // reinstates a deleted file
        {L"Options", UInt32, 0},             // option bits
        {L"Integrations", Integrations, 0},  // integration history
        {L"Timestamp", Timestamp, 0},        // time of the change
        {L"RevHash", SHA1, 0},               // SHA-1 of the revision
        {L"IsCompressed", UInt8, 0},         // revision data compressed
        {L"Props", Properties, 0},           // server-defined
        {nullptr, Int8, 0},
    };
    return defs;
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

void* TWSChangeItemActionRecord::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Stream;
    case 2:
        return &Client;
    case 3:
        return &Workspace;
    case 4:
        return &File;
    case 5:
        return &Flags;
    case 6:
        return &Properties;
    case 7:
        return &Action;
    default:
        return nullptr;
    }
}

const TFileDef* CWSChangeItemActionTable::GetFileDef() const
{
    static const TFileDef def = {L"workspace_changeitemaction", true};
    return &def;
}

const TFieldDef* CWSChangeItemActionTable::GetFieldDefs() const
{
    static const TFieldDef defs[] = {
        {L"ID", UInt32, 0},             // row ID
        {L"Stream", UInt32, 0},         // stream
        {L"Client", Identity, 0},       // client identity
        {L"Workspace", Identity, 0},    // workspace identity
        {L"File", UInt32, 0},           // file
        {L"Flags", UInt8, 0},           // action flags
        {L"Properties", Properties, 0}, // server-defined
        {L"Action", UInt16, 0},         // queued action
        {nullptr, Int8, 0},
    };
    return defs;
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
