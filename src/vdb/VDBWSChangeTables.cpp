/*
 * Defines three tables of local changesets: the changesets, their items, and the actions recorded
 * for a changeset or an item. Each table class returns static file, field and index definitions,
 * and each field macro feeds both the definitions and the record's field lookup. Values without a
 * column of their own, such as revisions and merge hashes, live in the Props field under numeric
 * ids and are reached through small accessors. SetChange and SetChangeItem build action records by
 * copying from changeset and item records, so those must be filled in first.
 */
#include "vdb/VDBWSChangeTables.h"

#include "vdb/VDBFieldList.h"
#include "vdb/VDBRecordProps.h"

namespace TARNIX::VDB
{

namespace
{

// The second value marks the key as auto-increment: true here and for the actions, whose first
// field is a generated ID, false for the items, whose key is made of the changeset's ID and an
// item number.
const TFileDef s_oChangeFile = {L"change", true};

// The order of the entries is the field numbering that the index list below and the field lookup
// rely on. A new field in the middle would shift the later positions, so that an index on {9}
// would no longer mean Description.
#define TARNIX_CHANGE_FIELDS(X)                                                                    \
    X(ID, UInt32, 0)           /* 0 auto-increment key */                                          \
    X(ChangeID, String1, 0)    /* 1 change reference text */                                       \
    X(RefNo, UInt32, 0)        /* 2 server reference once submitted */                             \
    X(ParentRefNo, UInt32, 0)  /* 3 reference in the parent stream */                              \
    X(StreamID, UInt32, 0)     /* 4 stream */                                                      \
    X(ClientID, UInt32, 0)     /* 5 client */                                                      \
    X(MappingID, UInt32, 0)    /* 6 workspace mapping */                                           \
    X(NextItem, UInt32, 0)     /* 7 next item number, 1 in a new changeset */                      \
    X(Timestamp, Timestamp, 0) /* 8 time of the changeset */                                       \
    X(Description, String2, 0) /* 9 description */                                                 \
    X(Client, String1, 0)      /* 10 client name */                                                \
    X(Props, Properties, 0)    /* 11 ids in VDBWSChangeTables.h */
const TFieldDef s_aoChangeFields[] = {
    TARNIX_CHANGE_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// The leading flag is true where duplicates are allowed, then come the number of key fields and
// their positions; {4, 2} is StreamID, then RefNo. The entry with SQL texts is a query rather than
// a plain key: it has one text in the SQL Server dialect (TOP, LEN) and one in the SQLite dialect
// (LIMIT, length). Both must select the same rows, so a change to one belongs in the other too.
// Newest means highest ID, not latest Timestamp.
const TIndexDef s_aoChangeIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},    // 0 primary: ID
    {false, 1, {1}, nullptr, nullptr, nullptr},    // 1 by reference text
    {false, 1, {2}, nullptr, nullptr, nullptr},    // 2 by server reference
    {false, 2, {4, 2}, nullptr, nullptr, nullptr}, // 3 by stream and reference
    {true, 1, {3}, nullptr, nullptr, nullptr},     // 4 by parent reference
    // The 1000 newest changesets matching a LIKE pattern (all for an empty one).
    {true,
     1,
     {9},
     L"allchanges_v2",
     L"SELECT TOP(1000) changes.* FROM @prefixchange AS changes WHERE ((LEN(@p1) = 0) OR "
     L"(ASCII(@p1) = 0) OR (Client LIKE @p1) OR (Description LIKE @p1) OR (ChangeID LIKE @p1)) "
     L"ORDER BY ID DESC;",
     L"SELECT changes.* FROM @prefixchange AS changes WHERE ((length(@p1) = 0) OR (Client LIKE "
     L"@p1) OR (Description LIKE @p1) OR (ChangeID LIKE @p1)) ORDER BY ID DESC LIMIT 1000;"},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oChangeItemFile = {L"citems", false};

#define TARNIX_CHANGE_ITEM_FIELDS(X)                                                               \
    X(ChangeID, UInt32, 0)            /* 0 owning changeset's ID */                                \
    X(Item, UInt32, 0)                /* 1 item number */                                          \
    X(Options, UInt32, 0)             /* 2 item option bits */                                     \
    X(Type, UInt16, 0)                /* 3 item type: 0 file add, 1 edit, 3 delete */              \
    X(FolderID, UInt32, 0)            /* 4 folder */                                               \
    X(FileID, UInt32, 0)              /* 5 file */                                                 \
    X(Path, FilePath, 0)              /* 6 path */                                                 \
    X(RenamePath, FilePath, 0)        /* 7 new path of a move */                                   \
    X(Props, Properties, 0)           /* 8 ids in VDBWSChangeTables.h */                           \
    X(MIMEType, String1, 0)           /* 9 file type */                                            \
    X(PartialIntegs, Integrations, 0) /* 10 partial integrations */
const TFieldDef s_aoChangeItemFields[] = {
    TARNIX_CHANGE_ITEM_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// ChangeID leads the key, so the items of one changeset lie together, ordered by item number. The
// same item number may occur in different changesets, but not twice in one.
const TIndexDef s_aoChangeItemIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr}, // 0 primary: the items of a changeset
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// The option bit of ItemMIMEType has no meaning to this layer; it is kept as stored.
const unsigned int ACTION_MIME_OPTION = 1u << 22;

const TFileDef s_oChangeItemActionFile = {L"citem_action", true};

#define TARNIX_CHANGE_ITEM_ACTION_FIELDS(X)                                                        \
    X(ID, UInt32, 0)                             /* 0 auto-increment key */                        \
    X(ChangeIdentity, String1, 0)                /* 1 changeset reference text */                  \
    X(ChangeID, UInt32, 0)                       /* 2 changeset ID */                              \
    X(Item, UInt32, 0)                           /* 3 item, 0 for the changeset */                 \
    X(ChangeDescription, String2, 0)             /* 4 changeset description */                     \
    X(ItemType, UInt16, 0)                       /* 5 the item's Type */                           \
    X(ItemLockFlags, UInt32, 0)                  /* 6 lock flags; bit 0: mandatory */              \
    X(ItemFileID, UInt32, 0)                     /* 7 file */                                      \
    X(ItemFolderID, UInt32, 0)                   /* 8 folder */                                    \
    X(ItemFilePath, FilePath, 0)                 /* 9 path */                                      \
    X(ItemRenamePath, FilePath, 0)               /* 10 new path of a move */                       \
    X(ItemMIMEType, String1, ACTION_MIME_OPTION) /* 11 file type */                                \
    X(Props, Properties, 0)                      /* 12 1: latest integrated revision */            \
    X(NotMandatory, UInt8, 0)                    /* 13 1: may be dropped */                        \
    X(Action, UInt8, 0)                          /* 14 TWSChangeItemAction */
const TFieldDef s_aoChangeItemActionFields[] = {
    TARNIX_CHANGE_ITEM_ACTION_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

// Index 2 also covers the changeset's own action, stored as item 0: for changeset 7, (7, 0) is the
// changeset and (7, 3) its item 3, and a second row with either pair would be a duplicate. Index 3
// puts mandatory rows first because NotMandatory is 0 for them and 1 for the others.
const TIndexDef s_aoChangeItemActionIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},    // 0 primary: ID
    {true, 1, {1}, nullptr, nullptr, nullptr},     // 1 actions of a changeset by text
    {false, 2, {2, 3}, nullptr, nullptr, nullptr}, // 2 one action per item
    {true, 1, {13}, nullptr, nullptr, nullptr},    // 3 mandatory ones first
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// Ids of the values kept in Props. Each record type has its own Props, so a number may repeat
// across types: 1 is the base revision in an item and the latest integrated revision in an action.
// The ids are stored with the rows, so renumbering one would make existing rows read wrongly.
enum : unsigned short
{
    CHANGE_ITEM_COUNT = 4,
    CHANGE_IS_MERGE = 5,
    CHANGE_CLIENT_IDENTITY = 8,
    ITEM_REINSTATE = 0,
    ITEM_BASE_REVISION = 1,
    ITEM_NEW_REVISION = 2,
    ITEM_LOCAL_BASE_REVISION = 3,
    ITEM_LOCAL_NEW_REVISION = 4,
    ITEM_MERGE_BASE_HASH = 5,
    ITEM_MERGE_NEW_HASH = 6,
    ACTION_LATEST_INTEG_REVISION = 1
};

// Length in bytes of a SHA-1 digest. The hash setters receive a bare pointer and pass this size
// on, so the caller's buffer must hold at least 20 bytes.
const unsigned int SHA1_SIZE = 20;

} // namespace

// Expands the same field list into GetFieldAddress, so a field number leads to the member that the
// definition at that position describes. The macro is no longer needed after this and is
// undefined.
TARNIX_VDB_DEFINE_FIELD_ADDRESS(TChangeRecord, TARNIX_CHANGE_FIELDS)
#undef TARNIX_CHANGE_FIELDS

unsigned int TChangeRecord::GetItemCount() const
{
    // The last argument is the fallback: a changeset that has no stored count reports 0, which
    // looks the same as a stored 0.
    return GetPropUInt32(Props, CHANGE_ITEM_COUNT, 0);
}

bool TChangeRecord::IsMergeChange() const
{
    return GetPropFlag(Props, CHANGE_IS_MERGE, false);
}

VCM::CIdentity TChangeRecord::GetClientIdentity() const
{
    return GetPropIdentity(Props, CHANGE_CLIENT_IDENTITY);
}

void TChangeRecord::SetClientIdentity(const VCM::CIdentity& identity)
{
    SetPropIdentity(Props, CHANGE_CLIENT_IDENTITY, identity);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TChangeItemRecord, TARNIX_CHANGE_ITEM_FIELDS)
#undef TARNIX_CHANGE_ITEM_FIELDS

bool TChangeItemRecord::IsFileItemType() const
{
    // Type 2 and values above 3 give false.
    return Type == 0 || Type == 1 || Type == 3;
}

bool TChangeItemRecord::operator==(const TChangeItemRecord& other) const
{
    // Props is not compared, so items that differ only in their revisions, merge hashes or
    // reinstate flag count as equal. Code that must notice such a change has to compare those
    // values itself.
    return ChangeID == other.ChangeID && Item == other.Item && Options == other.Options &&
           Type == other.Type && FolderID == other.FolderID && FileID == other.FileID &&
           Path.IsEqualTo(other.Path, true) && RenamePath.IsEqualTo(other.RenamePath, true) &&
           MIMEType == other.MIMEType && PartialIntegs == other.PartialIntegs;
}

bool TChangeItemRecord::Reinstate() const
{
    return GetPropFlag(Props, ITEM_REINSTATE, false);
}
void TChangeItemRecord::SetReinstate(bool value)
{
    Props.SetProperty(ITEM_REINSTATE, value);
}
void TChangeItemRecord::SetBaseRevision(unsigned int revision)
{
    Props.SetProperty(ITEM_BASE_REVISION, revision);
}
unsigned int TChangeItemRecord::GetNewRevision() const
{
    // Returns 0 when no new revision has been set, so 0 cannot be told apart from a missing value.
    return GetPropUInt32(Props, ITEM_NEW_REVISION, 0);
}
void TChangeItemRecord::SetNewRevision(unsigned int revision)
{
    Props.SetProperty(ITEM_NEW_REVISION, revision);
}
void TChangeItemRecord::SetLocalBaseRevision(unsigned int revision)
{
    // The local revisions have ids of their own, so setting them leaves the values of
    // SetBaseRevision and SetNewRevision as they were.
    Props.SetProperty(ITEM_LOCAL_BASE_REVISION, revision);
}
void TChangeItemRecord::SetLocalNewRevision(unsigned int revision)
{
    Props.SetProperty(ITEM_LOCAL_NEW_REVISION, revision);
}
void TChangeItemRecord::SetMergeBaseHash(const unsigned char* digest)
{
    SetPropBytes(Props, ITEM_MERGE_BASE_HASH, digest, SHA1_SIZE);
}
void TChangeItemRecord::SetMergeNewHash(const unsigned char* digest)
{
    SetPropBytes(Props, ITEM_MERGE_NEW_HASH, digest, SHA1_SIZE);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TChangeItemActionRecord, TARNIX_CHANGE_ITEM_ACTION_FIELDS)
#undef TARNIX_CHANGE_ITEM_ACTION_FIELDS

void TChangeItemActionRecord::SetChange(TWSChangeItemAction action, const TChangeRecord& change)
{
    // The changeset is referenced twice, by its text and by its numeric ID, because the table has
    // an index on each. The action's own ID is not set here, since it is the generated key of the
    // row.
    ChangeIdentity = change.ChangeID;
    ChangeID = change.ID;
    // Item 0 marks the row as belonging to the changeset itself. The item fields below are reset
    // so that a record used before for an item does not carry its paths, type or lock flags into
    // this row.
    Item = 0;
    // An action on the whole changeset is never mandatory, whichever action it is.
    NotMandatory = 1;
    Action = action;
    ChangeDescription = change.Description;
    ItemType = 0;
    ItemLockFlags = 0;
    ItemFileID = 0;
    ItemFolderID = 0;
    ItemFilePath.Empty();
    ItemRenamePath.Empty();
    ItemMIMEType.clear();
}

void TChangeItemActionRecord::SetChangeItem(TWSChangeItemAction action, const TChangeRecord& change,
                                            const TChangeItemRecord& item, unsigned int lockFlags,
                                            unsigned int fileID, unsigned int folderID,
                                            unsigned int latestIntegratedRev)
{
    ChangeIdentity = change.ChangeID;
    ChangeID = change.ID;
    Item = item.Item;
    // Mandatory, stored as 0, if the action is a delete or bit 0 of the lock flags is set. For an
    // action other than delete, flags 3 give 0 because 3 & 1 is 1, while flags 2 give 1; a delete
    // gives 0 even with flags 0.
    NotMandatory = (action == WSChangeItemActionDelete || (lockFlags & 1) != 0) ? 0 : 1;
    Action = action;
    // Only the changeset's own row carries the description; clearing it here also removes what an
    // earlier SetChange left in a reused record.
    ChangeDescription.clear();
    ItemType = item.Type;
    ItemLockFlags = lockFlags;
    // File and folder come from the arguments, not from item.FileID and item.FolderID, so the
    // caller decides which IDs the action records.
    ItemFileID = fileID;
    ItemFolderID = folderID;
    ItemFilePath = item.Path;
    ItemRenamePath = item.RenamePath;
    ItemMIMEType = item.MIMEType;
    // This revision has no column, so it is stored in Props and written on each call, even when it
    // is 0.
    Props.SetProperty(ACTION_LATEST_INTEG_REVISION, latestIntegratedRev);
}

const TFileDef* CChangeTable::GetFileDef() const
{
    // The definitions are constants with static lifetime, so the pointers returned by these
    // getters stay valid and must not be freed.
    return &s_oChangeFile;
}
const TFieldDef* CChangeTable::GetFieldDefs() const
{
    return s_aoChangeFields;
}
const TIndexDef* CChangeTable::GetIndexDefs() const
{
    return s_aoChangeIndexes;
}

const TFileDef* CChangeItemTable::GetFileDef() const
{
    return &s_oChangeItemFile;
}
const TFieldDef* CChangeItemTable::GetFieldDefs() const
{
    return s_aoChangeItemFields;
}
const TIndexDef* CChangeItemTable::GetIndexDefs() const
{
    return s_aoChangeItemIndexes;
}

const TFileDef* CChangeItemActionTable::GetFileDef() const
{
    return &s_oChangeItemActionFile;
}
const TFieldDef* CChangeItemActionTable::GetFieldDefs() const
{
    return s_aoChangeItemActionFields;
}
const TIndexDef* CChangeItemActionTable::GetIndexDefs() const
{
    return s_aoChangeItemActionIndexes;
}

} // namespace TARNIX::VDB
