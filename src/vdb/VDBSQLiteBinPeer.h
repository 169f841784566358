#pragma once

// Revision storage of binary tables on SQLite. A revision (file id, stream id, revision) is a
// sequence of fragments numbered 0, 1, 2, ... without gaps.
//
// Hashed layout (new tables of a database that is neither a client database nor opened with
// "compatbinaries"):
//   <name>         main file  (fileid, streamid, revision, fragment, sha256 BINARY(32), len)
//                             key (fileid, streamid, revision, fragment)
//                             sha256: SHA-256 of the fragment's uncompressed bytes;
//                             len: their count, 1 .. 65536 (0 only for the one fragment of an
//                             empty revision)
//   <name>_frags   main file  (sha256, type, refs) key (sha256)
//                             type 0: the stored bytes are the fragment; 1: they are its
//                             Snappy raw block; any other value is damage
//                             refs: revisions referring to the digest, each counted once
//                             however often the digest occurs in it (writing, removing and
//                             copying a revision all count this way)
//   <name>         blob file  (sha256, data BLOB) key (sha256): the stored bytes
// Plain layout (client databases, "compatbinaries"):
//   <name>         main file  (fileid, streamid, revision, fragment, data)
//                             data: the fragment as written; its Snappy raw block when the
//                             writer had Snappy switched on (there is no marker: a reader
//                             decodes when it has Snappy switched on too)
// An existing table keeps its layout, told apart by its column count (6 or 5).
//
// Fragments are cut at 65536 bytes; in the plain layout one write of 65536 bytes or more into
// an empty buffer is stored as one fragment of that length.
//
// Reading a fragment checks, in this order: its number is the next expected one ("Data
// fragment possibly missing"); refs is not 0; type is 0 or 1; a Snappy block decodes to at most
// 65536 bytes (plain layout: to at most 32 times its size plus 65536) ("Decompression Error");
// the digest of the bytes equals sha256 ("Data fragment hash mismatch").
//
// Crash order (see VDBSQLiteTransaction.h): new fragment bytes commit before the main file
// refers to them; bytes whose fragment row went are deleted only after the main commit. A
// crash therefore leaves at worst bytes nothing refers to, which the hash check removes.

#include <set>

#include <wx/stopwatch.h>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB
{

class CTablePeerSQLite;
class CTransaction;

// Bytes a fragment holds at most.
constexpr unsigned long SQLITE_FRAGMENT_SIZE = 0x10000;

// Decodes one stored fragment: type 0 copies, type 1 expands a Snappy raw block of at most
// limit bytes. False (out undefined) for another type, a block that does not decode, or one
// that is longer than limit.
bool DecodeFragment(unsigned int type, const void* data, size_t length, size_t limit,
                    VCM::CBinaryData& out);

// Binds one row of a hashed revision table, columns in stored order, to an insert.
void BindRevisionRow(CQuery& insert, unsigned int fileID, unsigned int streamID,
                     unsigned int revision, unsigned int fragment, const VCM::TSHA256Digest& digest,
                     unsigned int length);

class CBinWritePeerSQLite : public CBinWritePeer
{
public:
    CBinWritePeerSQLite(CTablePeerSQLite* table, CTransaction* txn, unsigned int fileID,
                        unsigned int streamID, unsigned int revision);
    ~CBinWritePeerSQLite() override;

    void Write(const unsigned char* data, unsigned long length) override;
    void Close() override;
    bool RevisionDataExists() override;
    void RemoveData() override;
    void RemoveAllRevisions() override;
    void EnableSnappy() override { m_bSnappy = true; }

    void FlushFragment(const unsigned char* data, size_t length);
    void ResetTimer() { m_oWatch.Start(); }
    unsigned int GetTimer() const { return static_cast<unsigned int>(m_oWatch.Time()); }

private:
    void FlushHashed(const unsigned char* data, size_t length);
    void FlushPlain(const unsigned char* data, size_t length);
    void Acquire(CQuery& query, unsigned int kind, unsigned int key, const VCM::CString& sql);
    void GiveBack(CQuery& query, unsigned int kind, unsigned int key);

    CTablePeerSQLite* m_pTable;       // not owned; outlives the peer
    CTransaction* m_pTxn;             // not owned; the revision is written inside it
    unsigned int m_nFileID;           // the revision's key: file id,
    unsigned int m_nStreamID;         // stream id
    unsigned int m_nRevision;         // and revision (RemoveAllRevisions walks it)
    wxStopWatch m_oWatch;             // times one flush or removal for the statistics
    unsigned int m_nNextFragment = 0; // number of the next fragment row
    VCM::CBinaryData m_oBuffer;       // bytes not yet flushed, below SQLITE_FRAGMENT_SIZE
    VCM::CBinaryData m_oScratch;      // compressed form of one fragment
    std::set<VCM::TSHA256Digest> m_setReferenced; // digests this revision already counted
    CQuery m_oRowInsert;                          // revision rows
    CQuery m_oRefUpdate;                          // refs + 1 of a known digest
    CQuery m_oFragInsert;                         // a new digest's fragment row
    bool m_bWritten = false; // Write was called: Close stores at least one fragment
    bool m_bRemoved = false; // RemoveData ran: Close stores nothing
    bool m_bSnappy = false;  // plain layout: fragments stored as Snappy blocks
};

class CBinReadPeerSQLite : public CBinReadPeer
{
public:
    CBinReadPeerSQLite(CTablePeerSQLite* table, CTransaction* txn, unsigned int fileID,
                       unsigned int streamID, unsigned int revision);
    ~CBinReadPeerSQLite() override;

    unsigned long Read(unsigned char* buffer, unsigned long length) override;
    bool FastRead(const void*& data, unsigned long& length) override;
    void Rewind() override;
    void EnableSnappy() override { m_bSnappy = true; }
    void Release() override;

    // Steps to the first row; false when the revision has none.
    bool InitialRead();
    void SetRevDetails(unsigned int fileID, unsigned int streamID, unsigned int revision);
    void ResetTimer() { m_oWatch.Start(); }
    unsigned int GetTimer() const { return static_cast<unsigned int>(m_oWatch.Time()); }

private:
    // The row for the next fragment: the first one, or the next step; false at the end.
    bool NextRow();
    // Decodes the current row into m_oOutput (see the header comment for the checks).
    void DecodeRow();
    void Bind();

    CTablePeerSQLite* m_pTable;       // not owned; outlives the peer
    CTransaction* m_pTxn;             // not owned; null reads committed revisions
    unsigned int m_nFileID;           // the revision's key: file id,
    unsigned int m_nStreamID;         // stream id
    unsigned int m_nRevision;         // and revision
    wxStopWatch m_oWatch;             // times one step for the statistics
    CQuery m_oQuery;                  // the revision's rows in fragment order
    sqlite3* m_pWalkDB = nullptr;     // the peer's own connection outside a transaction
    VCM::CBinaryData m_oOutput;       // decoded bytes not yet delivered
    VCM::CBinaryData m_oScratch;      // stored bytes of the current fragment
    size_t m_nOutputPos = 0;          // bytes of m_oOutput already delivered
    unsigned int m_nNextFragment = 0; // the fragment number the next row must carry
    bool m_bFirstRow = false;         // InitialRead stepped to a row not yet used
    bool m_bSnappy = false;           // plain layout: rows hold Snappy blocks to expand
};

} // namespace TARNIX::VDB
