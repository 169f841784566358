#pragma once

// Workspace database tables of the streams the workspace knows, the workspace's clients, the
// files clients hold locked and the scripts the server distributed. The workspace core and
// the update code write them. Every field has options 0.
//
// Stream names (options 7 of VCM::IsValidFieldName: digits, letters, other characters):
//   1. a name that is empty after removing trailing white space is invalid;
//   2. any character is allowed except the double quote, '#', '*', '/', '\', ':', '<', '>',
//      '?', '^', '`' and '|';
//   3. a space may be neither the first nor the last character.
//
// Lock flags of a client lock (TClientLocksRecord::LockType), kept by the workspace's lock
// code: 0x01 exclusive, 0x02 being changed, 0x04 checked out, 0x08 pending review,
// 0x10 shelved, 0x20 part of a current changeset, 0x40 out of date. Property 0 of an out-of-date
// lock holds the 32-bit server reference of the change that made the file out of date.
//
// A stream whose deletion is pending has ParentID all bits set, or a Name that begins with
// the 18 characters "\pendingdeletion$$".

#include "vcm/VCMArray.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// ParentID of a stream being deleted.
constexpr unsigned int STREAM_PARENT_PENDING_DELETE = 0xFFFFFFFFu;
// Name prefix of a stream being deleted.
extern const wchar_t* const STREAM_PENDING_DELETE_MARKER;

// "stream": one row per stream or stream folder the workspace knows.
struct TStreamRecord : TRecord<TStreamRecord>
{
    unsigned int ID = 0;                    // auto-increment key: stream ID
    unsigned int ParentID = 0;              // parent stream or folder; all bits: being deleted
    unsigned int RootFolderID = 0;          // root folder of the stream
    unsigned int BaseChangeRefNo = 0;       // changeset reference the stream is based on
    unsigned int LastChangeRefNo = 0;       // last changeset reference
    unsigned int LastParentRefNo = 0;       // last reference taken from the parent
    VCM::CString Name;                      // unique within its parent
    VCM::CString Description;               // description
    VCM::CArray<unsigned int> BaseStreams;  // base streams in lookup order
    VCM::CArray<unsigned int> ChildStreams; // child streams
    VCM::CProperties Props;                 // 0: status generation paths; 1: ignore paths
    unsigned char IsFolder = 0;             // 1 for a stream folder

    void* GetFieldAddress(int field) override;

    static unsigned int GetValidNameOptions();
    static bool IsValidName(const VCM::CString& name);
    // Repairs in place; false only for a blank name.
    static bool MakeValidName(VCM::CString& name);
    bool IsPendingDelete() const;
    // Texts of properties 0 and 1, empty when absent; the workspace core owns their format.
    VCM::CString GetSCCStatusGenPaths() const;
    VCM::CString GetIgnorePaths() const;
};

// "wsclient": the clients of the workspace; the workspace core writes it.
struct TWSClientRecord : TRecord<TWSClientRecord>
{
    VCM::CIdentity Identity; // client identity
    VCM::CString Name;       // client name
    VCM::CProperties Props;  // 1: default change ID (text)

    void* GetFieldAddress(int field) override;

    VCM::CString GetDefaultChangeId() const;
};

// "clientlocks": one row per file a client of a workspace holds locked; the lock code of the
// workspace writes it.
struct TClientLocksRecord : TRecord<TClientLocksRecord>
{
    unsigned int FileID = 0;          // locked file
    VCM::CIdentity ClientIdentity;    // client holding the lock
    VCM::CIdentity WorkspaceIdentity; // workspace of that client
    unsigned int ChangeID = 0;        // changeset the lock belongs to
    unsigned int Item = 0;            // item within it
    VCM::CProperties Props;           // 0: out-of-date reference (header comment)
    unsigned char LockType = 0;       // lock flags (header comment)

    void* GetFieldAddress(int field) override;
};

// Table "stream", auto-increment. Index 0 unique (ID); 1 unique (ParentID, Name); stored
// query "_findpendingdel": every non-folder stream whose name begins with the marker.
class CStreamTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "wsclient". Index 0 unique (Identity).
class CWSClientTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "clientlocks". Index 0 unique (FileID, WorkspaceIdentity, ClientIdentity); 1 unique
// (WorkspaceIdentity, FileID).
class CClientLocksTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "script": ScriptID (UInt16), Version (UInt16), Script (String4, the text). Index 0
// unique (ScriptID). Its users declare their own record class.
class CScriptTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

} // namespace TARNIX::VDB
