#pragma once

#include "vfh/VFHReadStream.h"

namespace TARNIX::VDB
{
class CBinReadPeer;
}

namespace TARNIX::VFH
{

struct TInflateStream;

// The blob streams are part of the database layer, whose binary peers they drive; they keep
// the stream module's namespace (TARNIX::VFH), by which their callers know them.

// Read stream over a stored blob, fetched through the database layer's read peer 512 bytes
// at a time.
//
// Stored form: with STREAM_ZLIB one zlib stream (RFC 1950) of the data, else the data. The
// compressed form is valid only when its stream ends before the blob does; a blob that ends
// first raises EInflateException with Z_BUF_ERROR. Bytes after the stream's end are ignored.
class CDBReadStream : public CReadStream
{
public:
    CDBReadStream();
    ~CDBReadStream() override;

    // Takes ownership of peer (a peer still held is released first); false without a peer.
    bool Open(VDB::CBinReadPeer* peer, unsigned short flags);
    // The peer's own next piece, bypassing the stream's buffers; false with STREAM_ZLIB.
    bool FastRead(const void*& data, size_t& length) override;
    void Rewind() override;
    void Close() override;
    bool IsOpen() const override { return m_pPeer != nullptr; }
    void GetModificationTime(VCM::CTimestamp&) const override {}
    void ReadIntoBuffer() override;

private:
    void ReleaseInflater();

    VCM::CBinaryData m_oZipBuffer; // compressed bytes of the current read
    TInflateStream* m_pInflate;    // pooled inflater, held while open with STREAM_ZLIB
    VDB::CBinReadPeer* m_pPeer;    // the peer, owned until released; null when closed
    bool m_bZEnded;                // the compressed stream has reached its end
};

// Frees every idle pooled inflater (at program exit).
void InflateCleanup();

} // namespace TARNIX::VFH
