#pragma once

// The record a stream switch keeps in a workspace database (property 21 of its "config"
// record, VRWWSDatabase.h), so that what the switch has done survives a crash. Earlier builds
// kept it as property 14, which is the count of unshelves: a valid record found there is read
// and moved to its own place before the count is written.
//
// In the database the workspace works on, state 1 lists the shelvesets that hold the local
// changesets a switch took off it: the record is written in the transaction that reverts each
// shelved changeset, so the revert and the shelveset's ID become durable together. In the
// database a switch builds (the "_rb" path), state 2 marks the switch as committed: it is
// written in the transaction of the folder comparison (the first change on disk), or, when
// the disk is not compared, in a transaction of its own after the update.
//
// Byte layout (big-endian):
//   offset  size  meaning
//   0       4     "TSWR"
//   4       1     format, 1
//   5       1     state: 1 shelved in this database, 2 switch committed into this database
//   6       2     definition version the workspace has once the switch is complete
//   8       4     stream the workspace was on
//   12      4     stream the workspace switches to
//   16      4     n, the number of shelvesets still to restore
//   20      8n    per shelveset, in the order they are restored: u32 its ID, u32 flags
//                 (bit 0: unshelved into this database as a pending changeset, to be
//                 integrated; the other bits 0)
//   20+8n   4     CRC-32 (zlib) of bytes 0 .. 19+8n
//
// A record is valid if and only if:
//   1. it is exactly 24 + 8n bytes long and n is at most kMaxShelvesets;
//   2. magic and format are as above and the state is 1 or 2;
//   3. no shelveset ID is 0, none appears twice, and no flag but bit 0 is set;
//   4. the CRC matches.
// Anything else is no record: the database holds no switch.
//
// Restoring an entry (exactly once, also across crashes): without bit 0 the shelveset is
// fetched and committed as a pending changeset naming it, then bit 0 is written; with bit 0
// that changeset is integrated when it is still there (a missing one was integrated already),
// the shelveset is deleted on the server and the entry dropped. A changeset left with conflicts
// stays pending for the user, its shelveset on the server, and so does the entry: the shelveset is
// deleted once the changeset has been integrated. When a switch carries the entries into its
// new database, bit 0 is cleared for each changeset still pending in the old one (it stays
// behind with that database; the new one fetches the shelveset again).

#include "vcm/VCMArray.h"

#include <cstddef>
#include <vector>

namespace TARNIX::VCM
{
class CProperties;
}

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRW
{

class CWSDatabase;

struct TSwitchRecord
{
    enum TState : unsigned char
    {
        STATE_SHELVED = 1,  // the database the shelvesets were taken off
        STATE_COMMITTED = 2 // the database a committed switch built
    };
    static constexpr unsigned int kMaxShelvesets = 8000; // keeps a record within one property

    struct TEntry
    {
        unsigned int m_nID = 0;    // shelveset on the server; never 0
        bool m_bUnshelved = false; // its changeset was committed into this database
    };

    TState m_eState = STATE_SHELVED; // where the record lives (above)
    unsigned short m_nVersion = 0;   // definition version after the switch
    unsigned int m_nOldStreamID = 0; // stream switched from
    unsigned int m_nNewStreamID = 0; // stream switched to (the same for a rebuild)
    std::vector<TEntry> m_aEntries;  // not yet restored; IDs unique

    std::vector<unsigned char> Encode() const;
    // False, record untouched, unless the bytes are a valid record.
    bool Decode(const unsigned char* data, size_t size);
};

// The record of an open database (its "config" record, read in the transaction or on its
// own); false when it holds none or only an invalid one.
bool ReadSwitchRecord(CWSDatabase& db, VDB::CTransaction* transaction, TSwitchRecord& record);
// Writes the record, or removes it (null), in the transaction; false without a "config"
// record.
bool WriteSwitchRecord(CWSDatabase& db, VDB::CTransaction& transaction,
                       const TSwitchRecord* record);
// Moves a valid record an earlier build kept as property 14 of the properties (a "config"
// record's) to its own place, unless one is there already; property 14 is then free for the
// count of unshelves.
void MoveEarlierSwitchRecord(VCM::CProperties& props);

} // namespace TARNIX::VRW
