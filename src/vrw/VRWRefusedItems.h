#pragma once

// The items of the server's changesets that a workspace left out because it cannot hold them:
// a path with an item that is no plain name (empty, ".", "..", a separator or NUL inside it, a
// drive, the database folder), a name longer than an item of a workspace holds
// (VCM::CFilePath::kMaxItemChars characters, kMaxNameBytes bytes), a name another item of its
// folder holds already, an edit of a revision of the file that the workspace does not have,
// an add or an edit whose content is not the content the server announced for it, a delete
// that the workspace's records of the file cannot take, and the later changes of such an
// item. The item is reported once, as
// it is left out, and noted here; the rest of its changeset and every later changeset are taken
// as usual, so that one item never stops the updates. The consistency check lists the noted
// items among those it cannot examine, and the change item itself keeps the message that left
// it out (change item property 7, CHANGE_ITEM_REFUSED).
//
// Kept in the workspace database's "config" record, property WSCONFIG_REFUSED_ITEMS (22,
// VRWWSDatabase.h), as entries
// back to back (big-endian):
//
//   offset  size  meaning
//   0       4     the server's ID of the item's file or folder; 0 when it has none
//   4       4     the message that left it out
//   8       2     n, the byte count of the path's stored form
//   10      n     the path's stored form (VCMFilePath.h): items in UTF-8, each ended by a zero
//
// An entry is read if and only if its 10-byte head and its n bytes lie within the value and n
// is at least 2; reading stops at the first entry that breaks this (what follows is dropped at
// the next write). One server ID and path are noted once. At most kMaxRefusedItems entries are
// kept and the value never exceeds kMaxRefusedBytes: the oldest entries go first. A delete of
// the item from the server forgets its entry.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vdb/VDBWSChangeTables.h"

#include <cstddef>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
class TReposConfigRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRW
{

class CWSDatabase;

// Change item property (u32): the message that left the item out; absent for an item taken.
constexpr unsigned short CHANGE_ITEM_REFUSED = VDB::CHANGE_ITEM_PROP_REFUSED;

constexpr size_t kMaxRefusedItems = 512;
constexpr size_t kMaxRefusedBytes = 60000;

// Messages of a refusal that no Part numbers.
enum TRefusedItemMsg : unsigned int
{
    MSG_REFUSED_TOO_LONG = 0x400003C5, // path, characters, bytes: a name no item holds
    MSG_REFUSED_BAD_NAME = 0x400003C6, // path: an item that is no plain name
    MSG_REFUSED_NO_BASE = 0x400003C7,  // path, revision: an edit of a revision not here
    MSG_REFUSED_LATER = 0x400003C8,    // path: a change of an item left out earlier
    MSG_REFUSED_UNKNOWN = 0x400003C9,  // path: a change of a file the workspace never had
    MSG_REFUSED_CONTENT = 0x400003D2,  // path: an add or edit whose content is not as announced
    MSG_REFUSED_DELETE = 0x400003D3,   // path: a delete the file's records cannot take
    MSG_REFUSED_DELTA = 0x400003D9,    // path, bytes: an edit whose delta is over the bound
};

struct TRefusedItem
{
    unsigned int m_nServerID = 0; // the server's ID of its file or folder; 0: none
    unsigned int m_nMessage = 0;  // the message that left it out
    VCM::CFilePath m_oPath;       // its path in the workspace, as the server named it
};

// The entries of the record's property (above); none when it has none.
std::vector<TRefusedItem> ReadRefusedItems(const VDB::TReposConfigRecord& config);
std::vector<TRefusedItem> ReadRefusedItems(const void* data, size_t n);
// Replaces the property with the entries, newest last, dropping the oldest beyond the bounds.
void WriteRefusedItems(VDB::TReposConfigRecord& config, std::vector<TRefusedItem> items);

// The list of the workspace database through the transaction (none without a config record).
std::vector<TRefusedItem> LoadRefusedItems(CWSDatabase& db, VDB::CTransaction* txn);
// Notes the item in the record; true when it was not noted before (the record changed and the
// item is to be reported), false when it was.
bool NoteRefusedItem(VDB::TReposConfigRecord& config, const TRefusedItem& item);
// Forgets the entries of the server ID; true when there was one (the record changed).
bool ForgetRefusedItem(VDB::TReposConfigRecord& config, unsigned int serverID);
// Whether an entry names the server ID (0 never matches).
bool IsRefusedItem(const std::vector<TRefusedItem>& items, unsigned int serverID);

// Why no workspace can hold the path: MSG_REFUSED_BAD_NAME for an item that is no plain name
// (or does not decode), MSG_REFUSED_TOO_LONG for a name beyond the limits, 0 when it can.
// An empty path is refused as no name. With item, the index of the item refused.
unsigned int PathRefusal(const VCM::CFilePath& path, unsigned long* item = nullptr);

} // namespace TARNIX::VRW
