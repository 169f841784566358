#pragma once

#include "vfh/VFHWriteStream.h"

namespace TARNIX::VDB
{
class CBinWritePeer;
}

namespace TARNIX::VFH
{

struct TDeflateStream;

// The blob streams are part of the database layer, whose binary peers they drive; they keep
// the stream module's namespace (TARNIX::VFH), by which their callers know them.

// Write stream into a stored blob through the database layer's write peer. With STREAM_ZLIB
// the blob is one zlib stream (RFC 1950, deflate level 3) of the converted data, handed to
// the peer in pieces of at most 256 bytes; without it the converted data itself. The blob is
// recorded when the stream is closed (the final flush closes the peer); a stream destroyed
// without Close records nothing.
class CDBWriteStream : public CWriteStream
{
public:
    CDBWriteStream();
    ~CDBWriteStream() override;

    // Takes ownership of peer (a peer still held is deleted unrecorded). Always true.
    bool Open(VDB::CBinWritePeer* peer, unsigned short flags);
    void Flush(bool final) override;
    void Close() override;
    // Deletes the peer's blob and gives the peer up.
    void RemoveData() override;
    void SetModificationTime(const VCM::CTimestamp&) override {}
    bool IsOpen() const override { return m_pPeer != nullptr; }

    bool RevisionDataExists();
    // Deletes the blobs of every revision of other's file and stream, then deletes other.
    void RemoveRevisionData(VDB::CBinWritePeer* other);

private:
    class CSink;
    void ReleaseDeflater();

    VDB::CBinWritePeer* m_pPeer;   // the peer, owned; null when closed
    VCM::CBinaryData m_oZipBuffer; // one piece of deflate output
    TDeflateStream* m_pDeflate;    // pooled deflater, held while open with STREAM_ZLIB
};

// Frees every idle pooled deflater (at program exit).
void DeflateCleanup();

} // namespace TARNIX::VFH
