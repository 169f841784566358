#pragma once

// Workspace database tables of changesets and their items: "change" with "citems" for the
// changesets under way and pending, the same schemas opened as "lchanges" and "lcitems" for
// local changesets, and "citem_action", the queue of changeset and item actions still to be
// sent to the server. The change-recording code writes them.
//
// Properties of a changeset (TChangeRecord::Props), numbers 32-bit big-endian:
//   4     item count
//   5     flag: merge changeset
//   8     20-byte client identity
//   1000  onward: the changeset's integrations (CChangeIntegrations, base 1000; layout in
//         VDBChangeIntegrations.h)
// The change-recording code keeps further ids of its own.
//
// Change item types (TChangeItemRecord::Type, numbered by the change-recording code): 0 file
// add, 1 file edit, 3 file delete; 2 and every type above 3 are not file items.
//
// Properties of a change item (TChangeItemRecord::Props):
//   0 flag: reinstate; 1 base revision; 2 new revision; 3 local base revision;
//   4 local new revision; 5 merge base hash (SHA-1, 20 bytes); 6 merge new hash (20 bytes);
//   7 the message that left an item of the server's out of the workspace (u32; absent for an
//   item taken; such an item names no file or folder record, VRWRefusedItems.h).
//
// Properties of a queued action (TChangeItemActionRecord::Props):
//   1 latest integrated revision of the item's file.

#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// What a queued action does (TChangeItemActionRecord::Action).
enum TWSChangeItemAction : unsigned char
{
    WSChangeItemActionAdd = 0,    // changeset or item added
    WSChangeItemActionUpdate = 1, // changeset or item updated
    WSChangeItemActionDelete = 2  // changeset or item deleted
};

// Change item property 7 (header comment).
constexpr unsigned short CHANGE_ITEM_PROP_REFUSED = 7;

// "change" (and "lchanges"): one row per changeset of the workspace.
struct TChangeRecord : TRecord<TChangeRecord>
{
    unsigned int ID = 0;          // auto-increment key: local changeset ID
    VCM::CString ChangeID;        // changeset name (the change reference text)
    unsigned int RefNo = 0;       // server reference number once submitted
    unsigned int ParentRefNo = 0; // reference number in the parent stream
    unsigned int StreamID = 0;    // stream
    unsigned int ClientID = 0;    // client
    unsigned int MappingID = 0;   // workspace mapping
    unsigned int NextItem = 1;    // number the next item receives
    VCM::CTimestamp Timestamp;    // time of the changeset
    VCM::CString Description;     // description
    VCM::CString Client;          // client name text
    VCM::CProperties Props;       // ids in the header comment

    void* GetFieldAddress(int field) override;

    unsigned int GetItemCount() const;
    bool IsMergeChange() const;
    VCM::CIdentity GetClientIdentity() const;
    void SetClientIdentity(const VCM::CIdentity& identity);
};

// "citems" (and "lcitems"): one row per item of a changeset.
struct TChangeItemRecord : TRecord<TChangeItemRecord>
{
    unsigned int ChangeID = 0;        // ID of the owning changeset
    unsigned int Item = 0;            // item number within it
    unsigned int Options = 0;         // item option bits of the change-recording code
    unsigned short Type = 0;          // item type (header comment); 0, 1 and 3 are file items
    unsigned int FolderID = 0;        // folder
    unsigned int FileID = 0;          // file
    VCM::CFilePath Path;              // path
    VCM::CFilePath RenamePath;        // new path of a move
    VCM::CProperties Props;           // ids in the header comment
    VCM::CString MIMEType;            // file type
    VCM::TIntegrations PartialIntegs; // partial integrations of the item

    void* GetFieldAddress(int field) override;

    bool IsFileItemType() const;
    // Every field but Props.
    bool operator==(const TChangeItemRecord& other) const;
    bool operator!=(const TChangeItemRecord& other) const { return !operator==(other); }

    bool Reinstate() const;
    void SetReinstate(bool value);
    void SetBaseRevision(unsigned int revision);
    unsigned int GetNewRevision() const;
    void SetNewRevision(unsigned int revision);
    void SetLocalBaseRevision(unsigned int revision);
    void SetLocalNewRevision(unsigned int revision);
    void SetMergeBaseHash(const unsigned char* digest);
    void SetMergeNewHash(const unsigned char* digest);
};

// "citem_action": one row per changeset or item action still to be sent to the server.
struct TChangeItemActionRecord : TRecord<TChangeItemActionRecord>
{
    unsigned int ID = 0;            // auto-increment key
    VCM::CString ChangeIdentity;    // the changeset's ChangeID text
    unsigned int ChangeID = 0;      // the changeset's ID
    unsigned int Item = 0;          // item number; 0 for a changeset-level action
    VCM::CString ChangeDescription; // description (changeset-level actions only)
    unsigned short ItemType = 0;    // the item's Type
    unsigned int ItemLockFlags = 0; // lock flags; bit 0 makes the action mandatory
    unsigned int ItemFileID = 0;    // file
    unsigned int ItemFolderID = 0;  // folder
    VCM::CFilePath ItemFilePath;    // the item's Path
    VCM::CFilePath ItemRenamePath;  // the item's RenamePath
    VCM::CString ItemMIMEType;      // the item's MIMEType
    VCM::CProperties Props;         // 1: latest integrated revision
    unsigned char NotMandatory = 0; // 1: may be dropped; 0: must reach the server
    unsigned char Action = 0;       // TWSChangeItemAction

    void* GetFieldAddress(int field) override;

    // A changeset-level action; ID and Props stay as they are.
    void SetChange(TWSChangeItemAction action, const TChangeRecord& change);
    // An item action; ID stays, property 1 is set.
    void SetChangeItem(TWSChangeItemAction action, const TChangeRecord& change,
                       const TChangeItemRecord& item, unsigned int lockFlags, unsigned int fileID,
                       unsigned int folderID, unsigned int latestIntegratedRev);
};

// Table "change" (also "lchanges"), auto-increment. Indexes: 0 unique (ID); 1 unique
// (ChangeID); 2 unique (RefNo); 3 unique (StreamID, RefNo); 4 duplicates (ParentRefNo);
// stored query "allchanges_v2" (pattern in Description's place): the 1000 newest changesets
// whose Client, Description or ChangeID match, or all when the pattern is empty.
class CChangeTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "citems" (also "lcitems"). Index 0 unique (ChangeID, Item).
class CChangeItemTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// Table "citem_action", auto-increment. Indexes: 0 unique (ID); 1 duplicates
// (ChangeIdentity); 2 unique (ChangeID, Item); 3 duplicates (NotMandatory).
class CChangeItemActionTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

} // namespace TARNIX::VDB
