#pragma once

// The native engine's blob peers. A blob is a chain of large-object pages (TDBBinaryFile.h)
// named by one record of a blob table:
//
//   key (12 bytes)                    record (12 bytes)
//   offset size meaning               offset size meaning
//   0      4    file identifier       0      8    first large-object page; 0 for an empty blob
//   4      4    stream identifier     8      4    length of the blob in bytes
//   8      4    revision
//
// (all big-endian). A blob of length n fills ceil(n / 500) pages; the tail of the last page is
// zero and its next field 0.

#include "tdb/TDBBlobWriter.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBBinPeer.h"

namespace TARNIX::TDB
{
class CCursor;
class CTable;
class CTransaction;
struct TBinaryPage;
} // namespace TARNIX::TDB

namespace TARNIX::VDB
{

class CBinReadPeerNative : public CBinReadPeer
{
public:
    // Reads the blob of `length` bytes starting at large-object page `first` of the table's
    // database.
    CBinReadPeerNative(TDB::CTable* table, unsigned long long first, unsigned long length);
    ~CBinReadPeerNative() override = default;

    unsigned long Read(unsigned char* buffer, unsigned long length) override;
    bool FastRead(const void*&, unsigned long&) override { return false; }
    void Rewind() override;
    void EnableSnappy() override {}
    // Deletes the peer.
    void Release() override;

private:
    TDB::CTable* m_pTable;          // not owned; its database holds the large-object file
    unsigned long long m_nFirst;    // first page of the blob; 0 for an empty one
    unsigned long m_nLength;        // bytes of the blob as recorded
    unsigned long long m_nPage;     // page read next; 0 at the end of the chain
    unsigned int m_nOffset = 0;     // bytes of m_nPage already delivered, below 500
    unsigned long m_nDelivered = 0; // bytes delivered since the start; never above m_nLength
};

class CBinWritePeerNative : public CBinWritePeer
{
public:
    CBinWritePeerNative(TDB::CTable* table, TDB::CTransaction* txn, unsigned int fileID,
                        unsigned int streamID, unsigned int revision);
    // Without Close the pages written stay unreferenced; the transaction's abort frees them.
    ~CBinWritePeerNative() override;

    void Write(const unsigned char* data, unsigned long length) override;
    void Close() override;
    bool RevisionDataExists() override;
    void RemoveData() override;
    void RemoveAllRevisions() override;
    void EnableSnappy() override {}

    // The blob table's key and record of a blob (layout above).
    static void MakeKey(unsigned int fileID, unsigned int streamID, unsigned int revision,
                        VCM::CDataBuffer& key);
    static bool ParseRecord(const VCM::CDataBuffer& record, unsigned long long& first,
                            unsigned long& length);

private:
    void StartPage();
    // Frees the chain a record names and deletes the record at the cursor's position.
    void RemoveAt(TDB::CCursor& cursor, const VCM::CDataBuffer& record);

    TDB::CTable* m_pTable;               // not owned
    TDB::CTransaction* m_pTxn;           // not owned; every page and record belongs to it
    unsigned int m_nFileID;              // key of the blob
    unsigned int m_nStreamID;            // key of the blob
    unsigned int m_nRevision;            // key of the blob
    TDB::TBinaryPage* m_pPage = nullptr; // page being filled; null before the first write
    unsigned int m_nFill = 0;            // data bytes in m_pPage, at most 500
    unsigned long long m_nFirst = 0;     // first page of the blob; 0 until the first write
    unsigned long m_nLength = 0;         // bytes written
    unsigned int m_nHandle = 0;          // log stream handle; 0 when the log does not carry blobs
    bool m_bBegun = false;               // the start of the stream has been logged
};

// The blob writers a native log's re-application (TDB::CLogFile::ReApply) needs: each one is a
// raw blob write stream (no text conversion) over a CBinWritePeerNative, so a replayed blob is
// stored exactly as the original stored it.
class CNativeBlobWriters final : public TDB::IBlobWriters
{
public:
    TDB::IBlobWriter* CreateBlobWriter(TDB::CTable* table, TDB::CTransaction* txn,
                                       unsigned int fileID, unsigned int streamID,
                                       unsigned int revision) override;
};

} // namespace TARNIX::VDB
