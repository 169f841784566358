/*
 * Runs zlib's inflate and deflate loops over states the caller supplies, and pools idle states of
 * both kinds for reuse. A record goes through Allocate, Prepare, use and Release: Allocate hands
 * out a pooled state or a zeroed one, and Prepare starts zlib only on the latter. Release resets a
 * state before pooling it, so what the pool holds is ready for new data. Each pool has its own
 * lock, so inflating and deflating streams do not wait for each other there.
 */
#include "vfh/VFHZlib.h"

#include "vcm/VCMMutex.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"

#include <cstring>

namespace TARNIX::VFH
{

namespace
{

// Most idle states each pool keeps.
const int POOL_LIMIT = 16;

// The pools, with a lock each. The guard below empties them when the library unloads, after
// every stream is gone.
VCM::CMutex s_oInflateCritical;
VCM::CLinkedList<TInflateStream> s_oInflateFreeList;
VCM::CMutex s_oDeflateCritical;
VCM::CLinkedList<TDeflateStream> s_oDeflateFreeList;

// Its object is defined after the mutexes and lists, so it is destroyed before them and can still
// use them.
struct TPoolGuard
{
    ~TPoolGuard()
    {
        TInflateStream::ReleaseAll();
        TDeflateStream::ReleaseAll();
    }
} s_oPoolGuard;

} // namespace

bool InflateInto(z_stream& stream, const unsigned char* data, size_t length,
                 VCM::CBinaryData& target)
{
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    // First guess at the output: 100 bytes of input get 1024 bytes of room, 1000 get 4000. Too
    // small a guess only costs another round.
    size_t room = length * 4 < 1024 ? 1024 : length * 4;
    for (;;)
    {
        const size_t used = target.GetSize();
        unsigned char* out = target.Allocate(used + room, true);
        stream.next_out = out + used;
        stream.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        // Cuts the size back to what was produced, before any throw, so the next round appends
        // right behind it. With 1024 bytes of room and 24 left over, the size grows by 1000.
        target.SetSize(used + (room - stream.avail_out));
        if (rc == Z_STREAM_END)
            return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EInflateException(rc);
        // Room left over means inflate stopped for want of input. A full buffer proves nothing, as
        // zlib may still hold output, so the loop goes on even when all input is taken.
        if (stream.avail_out != 0)
        {
            if (stream.avail_in == 0)
                return false; // all input taken and all output delivered
            if (rc == Z_BUF_ERROR)
                throw EInflateException(rc);
        }
        else if (room < (1u << 20))
        {
            room *= 2;
        }
    }
}

void DeflateInto(z_stream& stream, const unsigned char* data, size_t length, bool final,
                 VCM::CBinaryData& piece, size_t pieceSize, IDeflateSink& sink)
{
    // A final call goes on without data, because zlib must still write out what it holds and the
    // end of the stream.
    if (!final && length == 0)
        return;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    unsigned char* out = piece.Allocate(pieceSize, false);
    for (;;)
    {
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(pieceSize);
        const int rc = deflate(&stream, final ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw EDeflateException(rc);
        const size_t produced = pieceSize - stream.avail_out;
        if (produced > 0)
            sink.Put(out, produced);
        // Without final, spare room shows that zlib gives no more for now, though it may keep data
        // back for a later call. A piece filled exactly needs another round, which may end in
        // Z_BUF_ERROR with nothing produced; that is normal, so this test must come before the
        // throw below.
        if (final ? rc == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0))
            return;
        if (rc == Z_BUF_ERROR && produced == 0)
            throw EDeflateException(rc);
    }
}

TInflateStream* TInflateStream::Allocate()
{
    {
        VCM::CAutoMutex lock(s_oInflateCritical);
        if (TInflateStream* idle = s_oInflateFreeList.RemoveHead())
            return idle;
    }
    TInflateStream* record = new TInflateStream;
    // Zeroing leaves zalloc, zfree and opaque null, which makes zlib use its default allocator.
    std::memset(&record->m_oStream, 0, sizeof(record->m_oStream));
    record->m_bInitialised = false;
    return record;
}

void TInflateStream::Prepare()
{
    if (m_bInitialised)
        return;
    const int rc = inflateInit(&m_oStream);
    if (rc != Z_OK)
        throw EInflateException(rc);
    // Set only after success, so a record whose start failed is deleted by Release and never
    // pooled.
    m_bInitialised = true;
}

// The caller gives up the record even when this throws, since a failed reset has already deleted
// it.
void TInflateStream::Release()
{
    if (!m_bInitialised)
    {
        delete this;
        return;
    }
    VCM::CAutoMutex lock(s_oInflateCritical);
    if (s_oInflateFreeList.GetCount() >= POOL_LIMIT)
    {
        inflateEnd(&m_oStream);
        delete this;
        return;
    }
    const int rc = inflateReset(&m_oStream);
    if (rc != Z_OK)
    {
        inflateEnd(&m_oStream);
        delete this;
        throw EInflateException(rc);
    }
    s_oInflateFreeList.AddHead(this);
}

void TInflateStream::ReleaseAll()
{
    VCM::CAutoMutex lock(s_oInflateCritical);
    while (TInflateStream* idle = s_oInflateFreeList.RemoveHead())
    {
        inflateEnd(&idle->m_oStream);
        delete idle;
    }
}

int TInflateStream::GetIdleCount()
{
    VCM::CAutoMutex lock(s_oInflateCritical);
    return s_oInflateFreeList.GetCount();
}

TDeflateStream* TDeflateStream::Allocate()
{
    {
        VCM::CAutoMutex lock(s_oDeflateCritical);
        if (TDeflateStream* idle = s_oDeflateFreeList.RemoveHead())
            return idle;
    }
    TDeflateStream* record = new TDeflateStream;
    std::memset(&record->m_oStream, 0, sizeof(record->m_oStream));
    record->m_bInitialised = false;
    return record;
}

void TDeflateStream::Prepare()
{
    if (m_bInitialised)
        return;
    // Level 3 favours speed over size. deflateReset keeps the level, so pooled records all share
    // it.
    const int rc = deflateInit(&m_oStream, 3);
    if (rc != Z_OK)
        throw EDeflateException(rc);
    m_bInitialised = true;
}

void TDeflateStream::Release()
{
    if (!m_bInitialised)
    {
        delete this;
        return;
    }
    VCM::CAutoMutex lock(s_oDeflateCritical);
    if (s_oDeflateFreeList.GetCount() >= POOL_LIMIT)
    {
        deflateEnd(&m_oStream);
        delete this;
        return;
    }
    const int rc = deflateReset(&m_oStream);
    if (rc != Z_OK)
    {
        deflateEnd(&m_oStream);
        delete this;
        throw EDeflateException(rc);
    }
    s_oDeflateFreeList.AddHead(this);
}

// Records in use are not in the list and stay untouched.
void TDeflateStream::ReleaseAll()
{
    VCM::CAutoMutex lock(s_oDeflateCritical);
    while (TDeflateStream* idle = s_oDeflateFreeList.RemoveHead())
    {
        deflateEnd(&idle->m_oStream);
        delete idle;
    }
}

int TDeflateStream::GetIdleCount()
{
    VCM::CAutoMutex lock(s_oDeflateCritical);
    return s_oDeflateFreeList.GetCount();
}

void InflateCleanup()
{
    TInflateStream::ReleaseAll();
}

void DeflateCleanup()
{
    TDeflateStream::ReleaseAll();
}

} // namespace TARNIX::VFH
