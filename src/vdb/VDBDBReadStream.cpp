/*
 * Serves a stored blob to the stream's readers by pulling 512-byte pieces from a database peer and
 * inflating them when STREAM_ZLIB is set. Open takes the peer and clears the state of any earlier
 * use; after that ReadIntoBuffer does each refill. Bytes that need conversion land in the input
 * buffer and pass through Convert, others go straight to the output buffer. The flag for the end
 * of the compressed stream is shared by Open, ReadIntoBuffer and Rewind.
 */
#include "vdb/VDBDBReadStream.h"

#include "vdb/VDBBinPeer.h"
#include "vfh/VFHZlib.h"

namespace TARNIX::VFH
{

namespace
{

// Bytes asked of the peer per read.
const unsigned long PEER_CHUNK = 512;

} // namespace

CDBReadStream::CDBReadStream() : m_pInflate(nullptr), m_pPeer(nullptr), m_bZEnded(false) {}

CDBReadStream::~CDBReadStream()
{
    try
    {
        if (m_pPeer)
            m_pPeer->Release();
        m_pPeer = nullptr;
        ReleaseInflater();
    }
    catch (...)
    {
        // A destructor must not throw; a reading stream has nothing left to keep.
    }
}

void CDBReadStream::ReleaseInflater()
{
    if (!m_pInflate)
        return;
    // The member is cleared first, so if Release throws, no later call releases the same inflater
    // again.
    TInflateStream* inflater = m_pInflate;
    m_pInflate = nullptr;
    inflater->Release();
}

bool CDBReadStream::Open(VDB::CBinReadPeer* peer, unsigned short flags)
{
    if (!peer)
        return false;
    // Reopening with the peer already held must not release it, because the stream goes on using
    // it.
    if (m_pPeer && m_pPeer != peer)
        m_pPeer->Release();
    if (flags & STREAM_SNAPPY)
        peer->EnableSnappy();
    m_bCalcHash = false;
    m_bHashStarted = false;
    m_pPeer = peer;
    m_wFlags = flags;
    ResetReadState();
    m_bZEnded = false;
    m_oOutBuffer.Allocate(4096, false);
    m_oInBuffer.Allocate(4096, false);
    m_oOutBuffer.SetSize(0);
    m_oInBuffer.SetSize(0);
    ReleaseInflater();
    if (flags & STREAM_ZLIB)
        m_pInflate = TInflateStream::Allocate();
    return true;
}

void CDBReadStream::ReadIntoBuffer()
{
    if (!m_pPeer)
        return;
    const bool converting = ConvertNeeded(false);
    VCM::CBinaryData& target = converting ? m_oInBuffer : m_oOutBuffer;

    if (!(m_wFlags & STREAM_ZLIB))
    {
        const unsigned long n = m_pPeer->Read(target.Allocate(PEER_CHUNK, false), PEER_CHUNK);
        target.SetSize(n);
        m_nSourceBytes += n;
        // A read of 0 bytes leaves the buffer empty without calling Convert.
        m_nBufferEnd = converting ? (n > 0 ? Convert() : 0) : n;
        m_nBufferPos = 0;
        return;
    }

    m_nBufferEnd = 0;
    m_nBufferPos = 0;
    if (m_bZEnded)
        return;
    if (!m_pInflate)
        m_pInflate = TInflateStream::Allocate();
    m_pInflate->Prepare();
    const unsigned long n = m_pPeer->Read(m_oZipBuffer.Allocate(PEER_CHUNK, false), PEER_CHUNK);
    if (n == 0)
        throw EInflateException(Z_BUF_ERROR); // the blob ends inside the compressed stream
    target.SetSize(0);
    m_bZEnded = InflateInto(m_pInflate->m_oStream, m_oZipBuffer.GetData(), n, target);
    // Counts bytes as stored, so for a compressed blob this is the compressed size, not the
    // inflated one.
    m_nSourceBytes += n;
    m_nBufferEnd = converting ? Convert() : target.GetSize();
}

bool CDBReadStream::FastRead(const void*& data, size_t& length)
{
    // Compressed data is refused here because the peer's pieces would reach the caller without
    // being inflated.
    if ((m_wFlags & STREAM_ZLIB) || !m_pPeer)
        return false;
    unsigned long size = 0;
    if (!m_pPeer->FastRead(data, size))
        return false;
    length = size;
    // These bytes never pass through the buffers, so the digest has to be fed here.
    FeedDigest(data, length);
    return true;
}

void CDBReadStream::Rewind()
{
    if (m_pPeer)
        m_pPeer->Rewind();
    ResetReadState();
    m_bZEnded = false;
    // An inflater that was never initialised has no zlib state to reset.
    if (m_pInflate && m_pInflate->m_bInitialised)
    {
        const int rc = inflateReset(&m_pInflate->m_oStream);
        if (rc != Z_OK)
            throw EInflateException(rc);
    }
}

void CDBReadStream::Close()
{
    if (m_pPeer)
    {
        VDB::CBinReadPeer* peer = m_pPeer;
        m_pPeer = nullptr;
        peer->Release();
    }
    FinishDigestOnClose();
    m_oKeyword.ResetFlags();
    ReleaseInflater();
}

} // namespace TARNIX::VFH
