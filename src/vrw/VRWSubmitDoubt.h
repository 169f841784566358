#pragma once

// Submits in doubt. A server from 2006.1 may keep a changeset only once the client has told it
// (submit message 11) that its own side is committed. A submit cut off between its phase 1 (the
// workspace records the changeset as submitted) and the server's answer to message 11 leaves
// the changeset recorded as submitted here while the server may have dropped it: nothing is
// lost on disk, but it would be neither pending nor on the server.
//
// So the submit writes, in its own transaction before phase 1 commits it, what it takes out of
// the changeset: the changeset as it was, and every item it sent as it sent it (after the
// item's check-in). The record goes once the server has answered message 11. One that is left
// (a kill, a lost connection, a server that answers message 11 one way only) is settled by the
// next update that completes (CUpdateProxy::Commit): a changeset that comes back as the
// workspace's own drops it; one that does not makes its items pending again, in the changeset
// of the same name (made again when it is gone), so that the next submit sends them. An item
// whose file has a newer pending change already stays out: that change holds it. A stream
// switch, whose new database never sees the old stream's changesets, runs that update of the
// old stream first, so that what is pending again is carried with the rest.
//
// A server that dropped the changeset may hand its numbers out again: a number the submit gave
// to a file or folder it added that comes back on another add (another user's, or a later
// submit's of this workspace) shows the changeset dropped, and that record lets go of the
// number at once (CSubmitState::TakeServerID, CUpdateProxy::ForgetReusedDoubtID). Until an
// update has settled the submit, nothing that names a file or folder it added may go out: the
// number the record holds may be another file's on the server now, and the path may name
// nothing there. So a check-out or a delete of such a file is refused, and so is a submit or a
// shelve of a changeset with an item of such a file or folder, or of anything placed in such a
// folder (TDoubtAdds); the user is told to update first.
//
// Tables (the schemas of "lchanges" and "lcitems"):
//   "schanges"  one row per record: the changeset's fields as they were, but ID (the record's
//               own number), ChangeID ("submit/<RefNo>"; the changeset's RefNo is kept in RefNo
//               and never handed out twice) and StreamID (the server stream it went to);
//               property 100 the changeset's ID, 101 its change id text.
//   "scitems"   one row per item sent: the item as it was sent, ChangeID the record's number;
//               property 100 the SHA-1 (20 bytes) of the revision an edit sent.

#include "vdb/VDBWSChangeTables.h"

#include <set>
#include <vector>

namespace TARNIX::VDB
{
class CTransaction;
template <typename T>
class CIterator;
} // namespace TARNIX::VDB

namespace TARNIX::VRW
{

class CWSDatabase;

enum TSubmitDoubtProp : unsigned short
{
    DOUBT_PROP_CHANGE_ID = 100,   // record: the changeset's ID
    DOUBT_PROP_CHANGE_NAME = 101, // record: its change id text
    DOUBT_PROP_SENT_HASH = 100,   // item: SHA-1 of the revision an edit sent
};

struct TSubmitInDoubt
{
    VDB::TChangeRecord m_oRecord;                 // the row of "schanges"
    std::vector<VDB::TChangeItemRecord> m_aItems; // its rows of "scitems", in item order
};

// Writes the record of the changeset inside the submit's transaction; its number. The items
// follow one by one as they are sent (AddSubmitInDoubtItem, on an iterator of "scitems" on the
// same transaction).
unsigned int RecordSubmitInDoubt(CWSDatabase& db, VDB::CTransaction* txn,
                                 const VDB::TChangeRecord& change, unsigned int serverStream);
void AddSubmitInDoubtItem(VDB::CIterator<VDB::TChangeItemRecord>& rows, unsigned int record,
                          VDB::TChangeItemRecord item);
// Drops a record in a transaction of its own, whose commit does not wait for the disk (a
// record back after a crash of the machine is settled like any other); false when it could
// not (it then waits for the next update).
bool DropSubmitInDoubt(CWSDatabase& db, unsigned int record);
// Every record with its items.
std::vector<TSubmitInDoubt> ReadSubmitsInDoubt(CWSDatabase& db, VDB::CTransaction* txn);
// Removes a record and its items.
void DeleteSubmitInDoubt(CWSDatabase& db, VDB::CTransaction* txn, unsigned int record);
// The server handed serverID to the file (folder: the folder) localID added: the records of
// other files (folders) that a submit in doubt added and that hold the same number; that
// submit's changeset was dropped and the number handed out again, so they must let go of it.
std::vector<unsigned int> StaleDoubtAdds(CWSDatabase& db, VDB::CTransaction* txn, bool folder,
                                         unsigned int serverID, unsigned int localID);

// The files and folders the submits in doubt added, as their items name them.
struct TDoubtAdds
{
    std::set<unsigned int> m_files;         // local IDs of the added files
    std::set<unsigned int> m_folders;       // local IDs of the added folders
    std::vector<VCM::CFilePath> m_aFolders; // the added folders' paths

    bool IsEmpty() const { return m_files.empty() && m_folders.empty(); }
    // Whether the change item changes one of them or places something in one of the folders:
    // its file (folder), the folder that holds it, or the path it moves to.
    bool Holds(const VDB::TChangeItemRecord& item) const;
};
TDoubtAdds ReadDoubtAdds(CWSDatabase& db, VDB::CTransaction* txn);
// Whether a submit in doubt added the file (folder: the folder) of the local ID.
bool AddedInDoubt(CWSDatabase& db, VDB::CTransaction* txn, bool folder, unsigned int localID);

// Own submits not yet brought back. The server tells a submit neither the revisions it made nor
// their numbers: the workspace learns them when its changeset comes back in an update, marked
// as its own. Until then an edit or a delete of a file the submit added, edited or moved has no
// server revision to name as its base (or names one the server has gone past). So a submit
// that commits counts itself in the config record, in its own transaction; every update that
// commits sets the count back to 0, and the next submit brings the workspace's own changesets
// in first while the count is not 0 (CReposView::CatchUpOwnSubmits). A submit that fails on
// the client's side once the server has every item counts itself too, in a transaction of its
// own after its rollback: the server may keep that changeset, and the update that brings it
// back takes the items still pending here as submitted (CUpdateProxy::AdoptPendingItem), so
// that the next submit does not send them again.
void CountOwnSubmit(CWSDatabase& db, VDB::CTransaction* txn);
unsigned int OwnSubmitsNotBack(CWSDatabase& db);

} // namespace TARNIX::VRW
