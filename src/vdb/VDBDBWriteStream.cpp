/*
 * Sends written data to a database blob peer, either as converted or deflated on the way. Flush
 * takes the staged chunk from PrepareChunk and writes it directly, or runs it through DeflateInto,
 * whose output CSink passes to the peer. The final flush also closes and deletes the peer, so the
 * stream counts as closed from then on.
 */
#include "vdb/VDBDBWriteStream.h"

#include "vdb/VDBBinPeer.h"
#include "vfh/VFHZlib.h"

namespace TARNIX::VFH
{

namespace
{

// Size of one piece of deflate output handed to the peer.
const size_t ZIP_PIECE = 256;

} // namespace

// Counts what it hands over, so with STREAM_ZLIB m_nWritten grows by compressed bytes. With pieces
// of at most 256 bytes, 600 bytes of output take at least three Put calls.
class CDBWriteStream::CSink final : public IDeflateSink
{
public:
    explicit CSink(CDBWriteStream& stream) : m_rStream(stream) {}
    void Put(const unsigned char* data, size_t length) override
    {
        m_rStream.m_pPeer->Write(data, static_cast<unsigned long>(length));
        m_rStream.m_nWritten += length;
    }

private:
    CDBWriteStream& m_rStream; // the stream whose peer receives the output
};

CDBWriteStream::CDBWriteStream() : m_pPeer(nullptr), m_pDeflate(nullptr) {}

CDBWriteStream::~CDBWriteStream()
{
    delete m_pPeer;
    m_pPeer = nullptr;
    try
    {
        ReleaseDeflater();
    }
    catch (...)
    {
        // A destructor must not throw; the peer is gone and the deflater holds only buffers.
    }
}

void CDBWriteStream::ReleaseDeflater()
{
    if (!m_pDeflate)
        return;
    TDeflateStream* deflater = m_pDeflate;
    m_pDeflate = nullptr;
    deflater->Release();
}

bool CDBWriteStream::Open(VDB::CBinWritePeer* peer, unsigned short flags)
{
    m_bCalcHash = false;
    m_bHashStarted = false;
    if (m_pPeer != peer)
        delete m_pPeer;
    m_pPeer = peer;
    // A null peer is accepted, but the stream then stays closed and Flush throws EWriteException.
    if (peer && (flags & STREAM_SNAPPY))
        peer->EnableSnappy();
    m_oOutBuffer.Allocate(STAGE_SIZE, false);
    m_oInBuffer.Allocate(STAGE_SIZE, false);
    BeginData(flags);
    ReleaseDeflater();
    if (flags & STREAM_ZLIB)
        m_pDeflate = TDeflateStream::Allocate();
    return true;
}

void CDBWriteStream::Flush(bool final)
{
    if (!m_pPeer)
        throw EWriteException(L"<not open>");
    VCM::CBinaryData& chunk = PrepareChunk(final);
    if (!(m_wFlags & STREAM_ZLIB))
    {
        if (chunk.GetSize() > 0)
            m_pPeer->Write(chunk.GetData(), static_cast<unsigned long>(chunk.GetSize()));
        m_nWritten += chunk.GetSize();
    }
    else
    {
        if (!m_pDeflate)
            m_pDeflate = TDeflateStream::Allocate();
        m_pDeflate->Prepare();
        CSink sink(*this);
        // Runs even for an empty chunk, since the final call must still write the end of the zlib
        // stream.
        DeflateInto(m_pDeflate->m_oStream, chunk.GetData(), chunk.GetSize(), final, m_oZipBuffer,
                    ZIP_PIECE, sink);
    }
    ChunkSent();
    if (final)
    {
        // The member is cleared before the peer is closed, so a failing Close leaves the stream
        // closed and the peer is deleted exactly once.
        VDB::CBinWritePeer* peer = m_pPeer;
        m_pPeer = nullptr;
        try
        {
            peer->Close();
        }
        catch (...)
        {
            delete peer;
            throw;
        }
        delete peer;
    }
}

void CDBWriteStream::Close()
{
    if (!m_pPeer)
        return;
    // Must come before the final flush, which gives up the peer; a Flush after that would throw.
    FinishText();
    Flush(true);
    FinishDigestOnClose();
    m_oKeyword.ResetFlags();
    ReleaseDeflater();
}

void CDBWriteStream::RemoveData()
{
    if (!m_pPeer)
        return;
    // Data still staged is not flushed, and a later Close finds no peer and does nothing.
    VDB::CBinWritePeer* peer = m_pPeer;
    m_pPeer = nullptr;
    try
    {
        peer->RemoveData();
    }
    catch (...)
    {
        delete peer;
        throw;
    }
    delete peer;
}

bool CDBWriteStream::RevisionDataExists()
{
    return m_pPeer ? m_pPeer->RevisionDataExists() : false;
}

void CDBWriteStream::RemoveRevisionData(VDB::CBinWritePeer* other)
{
    // Works on other alone and leaves the stream's own peer untouched. The caller must not use
    // other afterwards, even when an exception comes out.
    if (!other)
        return;
    try
    {
        other->RemoveAllRevisions();
    }
    catch (...)
    {
        delete other;
        throw;
    }
    delete other;
}

} // namespace TARNIX::VFH
