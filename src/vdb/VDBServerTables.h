#pragma once

// Tables of the server's repository database that share the client's table catalogue. The
// client never opens them; it uses their records as values: issue types and fields feed the
// issue-reference generator and the issue-tracking objects; project items (stream data),
// their history, stream cross references and stream components are exchanged with the
// server. Repository, report, lock, client-identity and workspace-change records are declared
// with their tables only.
//
// Every field has options 0. Every record starts with zero numbers and empty texts, arrays,
// paths, identities, integration lists and property lists, except Type of the project-item
// records, which starts at 6 (none). Properties are big-endian numbers, one-byte flags and
// UTF-8 texts with a terminating zero byte.
//
// Project-item types (TStreamType, VDBStreamType.h; Type of "streamdata" and
// "streamdatahistory"): 0 project, 1 version, 2 feature, 3 task, 4 release, 5 folder, 6 none.
//
// Properties of TStreamDataRecord::Props:
//
//   id        value                                        when absent
//   0         32-bit project task ID                       0
//   1         text: URL                                    empty
//   2         32-bit creation time, seconds since 1970 UTC 1 January 1980
//   3         32-bit creation version ID                   0
//   1000 + t  32-bit folder ID for folder type t (a byte)  0
//
// Properties of TIssueTypeRecord::Props: 6 32-bit default submission action (0), 7 32-bit
// global issue number $G (1), 8 flag: the form layout needs regenerating (true).
// Properties of TIssueFieldRecord::Properties: 0 visibility condition, 1 modify condition
// (texts of the issue-tracking subsystem's condition expressions; empty when absent).
// Properties of TStreamComponentRecord::Props: 0 32-bit value copied into the component value,
// 1 flag, 2 32-bit value.

#include "vcm/VCMArray.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// "repos": the repositories of the server; the server writes it.
class CRepositoryTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TRepositoryRecord : public TRecord<TRepositoryRecord>
{
public:
    // Name before the first "|" (all of it without one).
    VCM::CString GetName() const;
    void GetName(VCM::CString& name, VCM::CString& prefix) const;
    // Name = name, or "name|prefix" when prefix is not empty.
    void SetName(const VCM::CString& name, const VCM::CString& prefix);
    // Makes text usable as a database prefix: every character but letters, digits and "_"
    // becomes "_".
    static void GenReposDBPrefix(VCM::CString& text);
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;           // repository ID
    VCM::CString Name;             // name, or "name|database prefix"
    unsigned int Options = 0;      // repository option bits (server-defined)
    VCM::CArray<unsigned int> ACL; // access list of the repository (server-defined)
};

// "reports": saved report definitions and their folders; the server writes it.
class CReportTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Category of a report template.
enum TReportType : unsigned int
{
    REPORT_TYPE_NONE = 0,
    REPORT_TYPE_GENERAL = 1,
    REPORT_TYPE_ISSUE = 2,
    REPORT_TYPE_ISSUE_TREND = 3,
    REPORT_TYPE_TASK = 4,
};

class TReportRecord : public TRecord<TReportRecord>
{
public:
    // How a report's output is produced.
    enum ExportType : unsigned int
    {
        EXPORT_CUSTOM = 0,              // its own stylesheet, straight to the output
        EXPORT_CUSTOM_INTERMEDIARY = 1, // its own stylesheet, then its intermediary one
        EXPORT_STANDARD = 2,            // its stylesheet makes a matrix; a standard one renders it
    };

    // Every field but StreamID and Params.
    bool operator==(const TReportRecord& other) const;
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;           // report or folder ID
    unsigned int ParentID = 0;     // folder it lies in (0: top)
    unsigned char IsFolder = 0;    // 1 for a folder of reports
    VCM::CString Name;             // name
    VCM::CString Description;      // description
    unsigned int StreamID = 0;     // stream the report runs on
    unsigned int IssueViewID = 0;  // issue view the report runs on
    unsigned int Flags = 0;        // report flags (server-defined)
    unsigned short ParamType = 0;  // TReportParamType bits (VDBException.h): parameters asked for
    unsigned int ParamFlags = 0;   // parameter flags (server-defined)
    VCM::CString XSLT;             // style sheet producing the output
    VCM::CString IntermediaryXSLT; // style sheet of the intermediate step
    VCM::CString Params;           // parameter text
    VCM::CString FileExtension;    // extension of the output file
    VCM::CProperties Props;        // report parameters: CReportProperties (VDBReportProperties.h)
};

// "issue_type": issue types; the server writes it, the issue-reference generator reads it.
class CIssueTypeTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TIssueTypeRecord : public TRecord<TIssueTypeRecord>
{
public:
    // ID, Name, CreationAction, DisplayField, IssueRefFormat and both arrays.
    bool operator==(const TIssueTypeRecord& other) const;
    unsigned int GetDefaultSubmissionAction() const; // property 6; 0 when absent
    void SetDefaultSubmissionAction(unsigned int action);
    unsigned int GetGlobalIssueNo() const; // property 7 ($G); 1 when absent
    void SetGlobalIssueNo(unsigned int number);
    bool GetXRCNeedsUpdate() const; // property 8; true when absent
    void SetXRCNeedsUpdate(bool needed);
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;                            // issue type ID
    VCM::CString Name;                              // name
    unsigned int CreationAction = 0;                // action that creates an issue
    unsigned int DisplayField = 0;                  // field shown as the issue's title
    VCM::CString IssueRefFormat;                    // issue reference format (VDBReposConfig.h)
    unsigned int xxxNextIssueNo = 0;                // retired; kept in the layout
    VCM::CArray<unsigned int> ValidChildIssueUsers; // users allowed to add child issues
    VCM::CArray<unsigned int> ValidChildIssueTypes; // issue types allowed as children
    VCM::CProperties Props;                         // ids 6, 7, 8 in the header comment
};

// "issue_field": the fields of each issue type; the server writes it.
class CIssueFieldTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TIssueFieldRecord : public TRecord<TIssueFieldRecord>
{
public:
    // Every field but Properties.
    bool operator==(const TIssueFieldRecord& other) const;
    // Condition expressions of the issue-tracking subsystem; empty when absent.
    VCM::CString GetVisibilityFieldCondition() const; // property 0
    void SetVisibilityFieldCondition(const VCM::CString& condition);
    VCM::CString GetModifyFieldCondition() const; // property 1
    void SetModifyFieldCondition(const VCM::CString& condition);
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;         // field ID
    unsigned int Type = 0;       // issue type the field belongs to
    VCM::CString Name;           // name, as $f|name| of reference formats names it
    VCM::CString Label;          // label on the form
    VCM::CString Default;        // default value text
    unsigned char ValueType = 0; // kind of value (issue-tracking subsystem)
    unsigned char MultiLine = 0; // 1 for a multi-line text
    unsigned int MaxChars = 0;   // longest text allowed
    unsigned int MinValue = 0;   // smallest number allowed
    unsigned int MaxValue = 0;   // largest number allowed
    VCM::CString Values;         // the choices of a list field
    VCM::CProperties Properties; // 0 visibility condition, 1 modify condition (texts)
};

// "locks2": file locks of the current layout; the server writes it.
class CLockTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TLockRecord : public TRecord<TLockRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int StreamID = 0;       // stream of the locked file
    unsigned int FileID = 0;         // locked file
    unsigned int ClientID = 0;       // client holding the lock
    unsigned int MappingID = 0;      // workspace of that client
    unsigned int LockType = 0;       // kind of lock (server-defined)
    VCM::CString ChangeID;           // changeset the lock is for
    unsigned int ConflictStream = 0; // stream of a conflicting revision
    unsigned int ConflictFile = 0;   // file of a conflicting revision
    unsigned int ConflictRev = 0;    // conflicting revision
    VCM::CFilePath Path;             // path of the file in the stream
};

// "locks": file locks of the older layout (one lock per workspace and file).
class CLockTable_2005_3 : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};
// "clientidentity": client machines known to the server; the server writes it.
class CClientIdentityTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TClientIdentityRecord : public TRecord<TClientIdentityRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;         // client ID
    VCM::CIdentity Identity;     // client identity
    VCM::CString HostName;       // host name
    VCM::CString UserName;       // user name on that host
    unsigned int UserID = 0;     // user
    VCM::CProperties Properties; // server-defined
};

// "streamdata": project items (projects, versions, features, tasks, releases, folders); the server
// writes it.
class CStreamDataTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TStreamDataRecord : public TRecord<TStreamDataRecord>
{
public:
    TStreamDataRecord() {}
    explicit TStreamDataRecord(const unsigned& id) : ID(id) {}

    static int GetMaxNameSize() { return 256; }
    // Field-name options of item names: everything but "/", "\\", "^" and "`"; spaces allowed
    // at both ends.
    static unsigned int GetValidNameOptions() { return 8175; }
    static bool IsValidName(const VCM::CString& name);
    // Repairs name; false (name unchanged) for a blank name.
    static bool MakeValidName(VCM::CString& name);

    // Returns the item to the pool: no owner, inactive, state 1.
    void Resolve();
    // The item's own ID for a project (version), else ProjectID (VersionID).
    unsigned int GetProjectID() const;
    unsigned int GetVersionID() const;

    unsigned int GetProjectTaskID() const; // property 0; 0 when absent
    void SetProjectTaskID(unsigned int id);
    VCM::CString GetURL() const; // property 1; empty when absent
    void SetURL(const VCM::CString& url);
    // Property 2 holds UTC seconds; absent or unusable: 1 January 1980 00:00 UTC.
    VCM::CTimestamp GetCreationTime() const;
    void SetCreationTime(const VCM::CTimestamp& time);
    unsigned int GetCreationVersionID() const; // property 3; 0 when absent
    void SetCreationVersionID(unsigned int id);
    // Property 1000 + t; true only when present and not 0.
    bool GetFolderIDForType(const unsigned char& t, unsigned& id) const;
    void SetFolderIDForType(const unsigned char& t, const unsigned& id);

    // Statistics category: 0 for items no statistic counts; features with a stream 1 to 11,
    // tasks 13 to 23 (see the .cpp for the table).
    unsigned int GetStatsUpdateType() const;
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;               // item ID
    unsigned int StreamID = 0;         // stream of the item (0: none)
    unsigned int CreateFromID = 0;     // item it was created from
    unsigned int ParentID = 0;         // parent item
    VCM::CString Name;                 // name, at most 256 characters
    VCM::CString Description;          // description
    unsigned char Type = 6;            // TStreamType (header comment); 6 none in a new record
    unsigned int ProjectID = 0;        // owning project
    unsigned int VersionID = 0;        // owning version
    unsigned char IsActive = 0;        // active flag
    unsigned char XXXFree = 0;         // retired; kept in the layout
    unsigned char CreateNewStream = 0; // a stream is to be created for the item
    unsigned int OwnerID = 0;          // owner (user)
    unsigned char Units = 0;           // units
    unsigned char Priority = 0;        // priority
    unsigned int State = 0;            // state
    VCM::CProperties Props;            // ids in the header comment
};

// "streamdatahistory": one row per change of a project item, with the item's fields at that time;
// the server writes it.
class CStreamDataHistoryTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TStreamDataHistoryRecord : public TRecord<TStreamDataHistoryRecord>
{
public:
    void* GetFieldAddress(int field) override;

    // Property 3: the mask of what changed (0 when absent).
    unsigned int GetChangeFlags() const;
    void SetChangeFlags(unsigned int flags);
    // Property 4: the item the changed item was copied from (0 when absent).
    unsigned int GetCopiedFromID() const;
    // Records the item copied from: a non-zero id also sets the copied flag (0x100) of the
    // change mask; property 4 always receives id.
    void SetCopied(const unsigned& id);

    unsigned int ID = 0;               // history row ID
    unsigned int UserID = 0;           // user who made the change
    VCM::CTimestamp Timestamp;         // time of the change
    unsigned int ChangeRef = 0;        // changeset reference of the change
    unsigned int StreamDataID = 0;     // item that changed
    unsigned int StreamID = 0;         // stream of the item (0: none)
    unsigned int CreateFromID = 0;     // item it was created from
    unsigned int ParentID = 0;         // parent item
    VCM::CString Name;                 // name, at most 256 characters
    VCM::CString Description;          // description
    unsigned char Type = 6;            // TStreamType (header comment); 6 none in a new record
    unsigned int ProjectID = 0;        // owning project
    unsigned int VersionID = 0;        // owning version
    unsigned char IsActive = 0;        // active flag
    unsigned char XXXFree = 0;         // retired; kept in the layout
    unsigned char CreateNewStream = 0; // a stream is to be created for the item
    unsigned int OwnerID = 0;          // owner (user)
    unsigned char Units = 0;           // units
    unsigned char Priority = 0;        // priority
    unsigned int State = 0;            // state
    VCM::CProperties Props;            // 3 change flags, 4 item copied from
};

// "streamxref": which stream belongs to which project item; the server writes it.
class CStreamXRefTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TStreamXRefRecord : public TRecord<TStreamXRefRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int StreamDataID = 0; // project item
    unsigned int StreamID = 0;     // its stream
    VCM::CProperties Props;        // server-defined
};

// "streamcomponents": shared folders: a folder of one stream shown in another; the server writes
// it.
class CStreamComponentTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TStreamComponentRecord : public TRecord<TStreamComponentRecord>
{
public:
    // The keys, paths and the values of properties 0, 1 and 2 (absent: 0, false).
    bool operator==(const TStreamComponentRecord& other) const;
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;          // component ID
    unsigned int SrcStreamID = 0; // stream that owns the folder
    VCM::CFilePath SrcStreamPath; // the shared folder in it
    unsigned int DstStreamID = 0; // stream that shows it
    VCM::CFilePath DstStreamPath; // where it shows
    VCM::CProperties Props;       // 0 32-bit value, 1 flag, 2 32-bit value
};

// "workspace_change": pending changesets of workspaces, as tracked on the server.
class CWSChangeTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TWSChangeRecord : public TRecord<TWSChangeRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;       // row ID
    unsigned int StreamID = 0; // stream
    VCM::CIdentity Client;     // client identity
    VCM::CIdentity Workspace;  // workspace identity
    VCM::CString Change;       // changeset name in the workspace
    VCM::CFilePath Path;       // workspace path
    VCM::CTimestamp Timestamp; // last change
    VCM::CString Description;  // description
    VCM::CProperties Props;    // server-defined
};

// "workspace_changeitem2": items of those pending changesets.
class CWSChangeItemTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TWSChangeItemRecord : public TRecord<TWSChangeItemRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;            // row ID
    unsigned int WSChange = 0;      // row of workspace_change
    unsigned int Item = 0;          // item number in the changeset
    unsigned short Type = 0;        // item type, as TChangeItemRecord::Type (VDBWSChangeTables.h)
    unsigned int LockFlags = 0;     // lock flags
    unsigned int Stream = 0;        // stream
    unsigned int File = 0;          // file
    unsigned int Folder = 0;        // folder
    VCM::CFilePath Path;            // path
    VCM::CFilePath RenamePath;      // new path of a rename
    VCM::CString MIME;              // file type
    unsigned char IsFwdDelta = 0;   // stored as a forward delta
    unsigned int IntegratedRev = 0; // revision integrated from
    unsigned int LatestIntegratedRev = 0; // latest revision integrated from
    unsigned char IsReinstate = 0;        // reinstates a deleted file
    unsigned int Options = 0;             // option bits
    VCM::TIntegrations Integrations;      // integration history
    VCM::CTimestamp Timestamp;            // time of the change
    unsigned char RevHash[20] = {};       // SHA-1 of the revision
    unsigned char IsCompressed = 0;       // revision data compressed
    VCM::CProperties Props;               // server-defined
};

// "workspace_changeitemaction": queued actions on pending change items.
class CWSChangeItemActionTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TWSChangeItemActionRecord : public TRecord<TWSChangeItemActionRecord>
{
public:
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;         // row ID
    unsigned int Stream = 0;     // stream
    VCM::CIdentity Client;       // client identity
    VCM::CIdentity Workspace;    // workspace identity
    unsigned int File = 0;       // file
    unsigned char Flags = 0;     // action flags
    VCM::CProperties Properties; // server-defined
    unsigned short Action = 0;   // queued action
};

} // namespace TARNIX::VDB
