/*
 * Keeps a byte queue in one linear buffer, between a read and a write position, and frames
 * messages in it behind a 2- or 6-byte length header. With compression or decompression on, the
 * queue feeds a second queue, its stage, through zlib: writers fill the outer queue, and readers
 * take from the last stage once pending bytes are pumped along. Pointers handed out are given back
 * through the matching Finalise call, since those counts decide whether a buffer may be moved,
 * freed or reset. No lock is taken here, so callers must not use one queue from two threads at
 * once.
 */
#include "vcm/VCMRingBuffer.h"

#include "vcm/VCMByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace TARNIX::VCM
{

namespace
{

constexpr unsigned long long kInitialCapacity = 131072; // a new queue, and after shrinking
constexpr unsigned long long kPreferredSize = 16384;    // default reference of the fill level
constexpr unsigned long long kMinFree = 4096;           // free bytes a write pointer should offer
constexpr unsigned long long kCompressBatch = 512;      // send side: deflate from this many bytes
constexpr unsigned long long kShrinkAbove = 1048576;    // an empty buffer above this is replaced
constexpr unsigned long long kCompactReadPos = 65535;   // housekeeping compacts above both of these
constexpr unsigned long long kCompactWritePos = 98303;

unsigned long ClampLong(unsigned long long n)
{
    return n > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(n);
}

// zlib counts in 32 bits, so a larger run is cut here and the caller's loop takes the rest on its
// next pass.
uInt ClampZ(unsigned long long n)
{
    return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
}

} // namespace

struct CRingBuffer::TRetired
{
    unsigned char* m_pData; // owned buffer that a handed-out pointer may still point into
    TRetired* m_pNext;      // next retired buffer, or null
};

// The number is zlib's return code, so corrupt input (Z_DATA_ERROR) reads "Buffer compression
// failure (-3)". Inflating reports its failures through this type too.
CString EBufferCompressException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Buffer compression failure (%d)", m_nCode);
    return text;
}

// Nothing is allocated yet: the buffer comes with the first GetPtrForWrite, the zlib stream with
// the first compression step.
CRingBuffer::CRingBuffer()
    : m_pBuffer(nullptr), m_nReadPos(0), m_nWritePos(0), m_nDataEnd(0),
      m_nCapacity(kInitialCapacity), m_nFillLevel(0), m_nByRefReads(0), m_nReadPtrs(0),
      m_nWritePtrs(0), m_pStream(nullptr), m_bStreamInflate(false), m_pStage(nullptr),
      m_nPreferredSize(kPreferredSize), m_bStageActive(false), m_bDecompressing(false),
      m_bFlushEachBatch(false), m_nLastHeader(0), m_pRetired(nullptr)
{
}

CRingBuffer::~CRingBuffer()
{
    EndStream();
    // The stage owns its own stage in turn, so this deletes the whole chain.
    delete m_pStage;
    delete[] m_pBuffer;
    while (m_pRetired)
    {
        TRetired* next = m_pRetired->m_pNext;
        delete[] m_pRetired->m_pData;
        delete m_pRetired;
        m_pRetired = next;
    }
}

// Follows active stages only. A stage that exists but is switched off is passed over, and the
// queue then serves its own bytes.
CRingBuffer* CRingBuffer::EndOfChain()
{
    CRingBuffer* queue = this;
    while (queue->m_bStageActive && queue->m_pStage)
        queue = queue->m_pStage;
    return queue;
}

const CRingBuffer* CRingBuffer::EndOfChain() const
{
    const CRingBuffer* queue = this;
    while (queue->m_bStageActive && queue->m_pStage)
        queue = queue->m_pStage;
    return queue;
}

// Runs from this queue outwards, so what one step puts into a stage is there when the loop reaches
// that stage.
void CRingBuffer::PumpChain()
{
    // Each queue moves its pending bytes in its own direction: a receive queue never deflates
    // what it received, nor a send queue inflates what it is about to send.
    for (CRingBuffer* queue = this; queue->m_bStageActive && queue->m_pStage;
         queue = queue->m_pStage)
    {
        if (queue->m_bDecompressing)
            queue->DecompressToBuffer();
        else
            queue->CompressToBuffer();
    }
}

// Judges by the write position, not by the unread count, so bytes already read still count until
// the positions are reset or compacted. With the default reference of 16384, level 2 starts at
// 8192 and level 3 at 12288; below that, level 1 means something is unread.
void CRingBuffer::UpdateFillLevel()
{
    const unsigned long long p = m_nPreferredSize;
    if (m_nWritePos >= 3 * p / 4)
        m_nFillLevel = 3;
    else if (m_nWritePos >= p / 2)
        m_nFillLevel = 2;
    else if (m_nReadPos < m_nWritePos)
        m_nFillLevel = 1;
    else
        m_nFillLevel = 0;
}

void CRingBuffer::ReleaseRetired()
{
    if (ReadersOut())
        return;
    while (m_pRetired)
    {
        TRetired* next = m_pRetired->m_pNext;
        delete[] m_pRetired->m_pData;
        delete m_pRetired;
        m_pRetired = next;
    }
}

void CRingBuffer::Grow()
{
    const unsigned long long capacity = m_nCapacity ? m_nCapacity * 2 : kMinFree;
    unsigned char* buffer = new unsigned char[capacity];
    // Copies from offset 0, spent bytes included, so the read and write positions stay valid and a
    // message just read can still be rewound.
    if (m_pBuffer && m_nDataEnd)
        std::memcpy(buffer, m_pBuffer, m_nDataEnd);
    // A reader may still hold a pointer into the old buffer, so it is parked on the retired list
    // until ReleaseRetired finds no reader out.
    if (m_pBuffer && ReadersOut())
        m_pRetired = new TRetired{m_pBuffer, m_pRetired};
    else
        delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = capacity;
}

// Moves the unread bytes to the front; the two ranges may overlap, hence memmove. Pointers into
// the buffer go stale, so callers first make sure that none is out.
void CRingBuffer::Compact()
{
    const unsigned long long unread = m_nWritePos - m_nReadPos;
    if (unread && m_nReadPos)
        std::memmove(m_pBuffer, m_pBuffer + m_nReadPos, unread);
    m_nDataEnd -= m_nReadPos;
    m_nWritePos = unread;
    m_nReadPos = 0;
    UpdateFillLevel();
}

// Compacts when little is unread, grows otherwise. With a capacity of 131072 and the write
// position at 130000, 1000 unread bytes are moved to the front, which leaves 130072 free; with
// 5000 unread the buffer doubles to 262144 instead.
void CRingBuffer::MakeRoom()
{
    const unsigned long long unread = m_nWritePos - m_nReadPos;
    // Compacting moves bytes under a pointer that is still out; growing keeps the old buffer.
    if (m_nCapacity <= kMinFree || unread > kMinFree - 1 || ReadersOut())
        Grow();
    else
        Compact();
}

// Offers the free space behind the write position. The bytes join the queue only when
// FinaliseWrite is told how many were stored, and the pointer must not be used after that.
bool CRingBuffer::GetPtrForWrite(char*& data, unsigned long& length)
{
    if (!m_pBuffer)
    {
        if (m_nCapacity == 0)
            m_nCapacity = kMinFree;
        m_pBuffer = new unsigned char[m_nCapacity];
    }
    if (m_nCapacity - m_nWritePos < kMinFree)
        MakeRoom();
    const unsigned long long free = m_nCapacity - m_nWritePos;
    if (free == 0)
        return false;
    data = reinterpret_cast<char*>(m_pBuffer + m_nWritePos);
    length = ClampLong(free);
    ++m_nWritePtrs;
    return true;
}

void CRingBuffer::FinaliseWrite(unsigned long n)
{
    if (m_nWritePtrs > 0)
        --m_nWritePtrs;
    // A count beyond the free space is cut, so the write position can't pass the capacity.
    const unsigned long long n64 = std::min<unsigned long long>(n, m_nCapacity - m_nWritePos);
    m_nWritePos += n64;
    m_nDataEnd = std::max(m_nDataEnd, m_nWritePos);
    UpdateFillLevel();
    // Received bytes are inflated at once. Bytes to send wait until 512 have gathered, which
    // compresses better than tiny pieces; a smaller rest is moved when a reader pumps the chain.
    if (m_bStageActive && m_pStage)
    {
        if (m_bDecompressing)
            DecompressToBuffer();
        else if (GetByteCount() >= kCompressBatch)
            CompressToBuffer();
    }
}

// Each pass gets at least one byte of room, so the loop ends. When it answers false, earlier
// chunks may already be in the queue.
bool CRingBuffer::Write(const char* data, unsigned long n)
{
    while (n > 0)
    {
        char* target = nullptr;
        unsigned long room = 0;
        if (!GetPtrForWrite(target, room))
            return false;
        const unsigned long chunk = std::min(room, n);
        std::memcpy(target, data, chunk);
        FinaliseWrite(chunk);
        data += chunk;
        n -= chunk;
    }
    return true;
}

// Answers false when nothing can be read; otherwise the caller owes one FinaliseRead, where 0
// gives the pointer back without consuming anything.
bool CRingBuffer::GetPtrForRead(char*& data, unsigned long& length)
{
    PumpChain();
    CRingBuffer* end = EndOfChain();
    if (end->m_nWritePos == end->m_nReadPos)
        return false;
    data = reinterpret_cast<char*>(end->m_pBuffer + end->m_nReadPos);
    length = ClampLong(end->m_nWritePos - end->m_nReadPos);
    ++end->m_nReadPtrs;
    return true;
}

void CRingBuffer::FinaliseRead(unsigned long n)
{
    // Pumping may grow the last stage while the pointer is out. Growing keeps all offsets, so n
    // still counts from the same read position.
    PumpChain();
    CRingBuffer* end = EndOfChain();
    if (end->m_nReadPtrs > 0)
        --end->m_nReadPtrs;
    end->m_nReadPos += std::min<unsigned long long>(n, end->m_nWritePos - end->m_nReadPos);
    end->UpdateFillLevel();
    end->ReleaseRetired();
}

// Looks at pending bytes here and in the active stages without pumping; whatever zlib holds
// internally is not seen.
bool CRingBuffer::IsEmpty() const
{
    if (m_nWritePos != m_nReadPos)
        return false;
    if (m_bStageActive && m_pStage)
        return m_pStage->IsEmpty();
    return true;
}

unsigned long CRingBuffer::GetAvailableDecompressed()
{
    if (!m_pStage)
        return 0;
    if (m_bStageActive && m_bDecompressing)
        DecompressToBuffer();
    return m_pStage->GetByteCount();
}

bool CRingBuffer::WriteMsg(const void* data, unsigned long n)
{
    // A body whose length does not fit the 32-bit field would be framed with a wrong length
    // and desynchronise the stream; refuse it whole.
    if (static_cast<unsigned long long>(n) > 0xFFFFFFFFull)
        return false;
    unsigned char header[6];
    unsigned int size;
    // 0xFFFF in the short field announces the long form, so a body of 65534 bytes is the longest
    // with a 2-byte header. One of 65535 bytes gets FF FF 00 00 FF FF.
    if (n < 0xFFFF)
    {
        PutBE16(header, static_cast<uint16_t>(n));
        size = 2;
    }
    else
    {
        header[0] = 0xFF;
        header[1] = 0xFF;
        PutBE32(header + 2, static_cast<uint32_t>(n));
        size = 6;
    }
    if (!Write(reinterpret_cast<const char*>(header), size))
        return false;
    return Write(static_cast<const char*>(data), n);
}

// Reads the header at the read position without consuming it. False means that the header itself
// is not all there and the outputs must not be used; a partial body gives true with complete
// false. Bytes 00 05 give n = 5 and header = 2, while FF FF 00 01 00 00 give n = 65536 and header
// = 6.
bool CRingBuffer::ParseFrame(unsigned long long& n, unsigned int& header, bool& complete) const
{
    const unsigned long long unread = m_nWritePos - m_nReadPos;
    if (unread < 2)
        return false;
    const unsigned char* p = m_pBuffer + m_nReadPos;
    const unsigned int first = GetBE16(p);
    if (first != 0xFFFF)
    {
        n = first;
        header = 2;
    }
    else
    {
        if (unread < 6)
            return false;
        n = GetBE32(p + 2);
        header = 6;
    }
    // Can't wrap below zero, as unread was checked against the header size above.
    complete = unread - header >= n;
    return true;
}

bool CRingBuffer::HasCompleteFrame() const
{
    unsigned long long n = 0;
    unsigned int header = 0;
    bool complete = false;
    return ParseFrame(n, header, complete) && complete;
}

// Sets n as soon as the header is there, even when it answers false for a partial body; with a
// partial header n is left alone. ReadMsgStart needs that length for a frame still arriving.
bool CRingBuffer::PeekMsg(unsigned int& n)
{
    PumpChain();
    const CRingBuffer* end = EndOfChain();
    unsigned long long length = 0;
    unsigned int header = 0;
    bool complete = false;
    if (!end->ParseFrame(length, header, complete))
        return false;
    n = static_cast<unsigned int>(length);
    return complete;
}

// Takes a whole frame or nothing: n must equal the framed length that PeekMsg gave, and data must
// hold n bytes.
bool CRingBuffer::ReadMsg(char* data, unsigned int n)
{
    PumpChain();
    CRingBuffer* end = EndOfChain();
    unsigned long long length = 0;
    unsigned int header = 0;
    bool complete = false;
    if (!end->ParseFrame(length, header, complete) || !complete || length != n)
        return false;
    if (n)
        std::memcpy(data, end->m_pBuffer + end->m_nReadPos + header, n);
    end->m_nReadPos += header + length;
    // Remembered for RewindMsg, which must step back over this header as well as the body.
    end->m_nLastHeader = header;
    end->UpdateFillLevel();
    return true;
}

// Serves only a frame whose body is still incomplete. With take null it just reports how many body
// bytes are here; otherwise it consumes the header and those bytes. The rest of the body then
// follows without a header, so it must be read as raw bytes before the next framed read. As have
// is below n here, room for n bytes is enough.
bool CRingBuffer::ReadMsgStart(unsigned int n, unsigned long& have, char* take)
{
    PumpChain();
    CRingBuffer* end = EndOfChain();
    unsigned long long length = 0;
    unsigned int header = 0;
    bool complete = false;
    if (!end->ParseFrame(length, header, complete) || complete || length != n)
        return false;
    const unsigned long long unread = end->m_nWritePos - end->m_nReadPos - header;
    have = static_cast<unsigned long>(unread);
    if (!take)
        return true;
    if (have)
        std::memcpy(take, end->m_pBuffer + end->m_nReadPos + header, have);
    end->m_nReadPos += header + unread;
    end->UpdateFillLevel();
    end->ReleaseRetired();
    return true;
}

// Hands out the body in place and moves the read position past it at once. The bytes stay put
// until FinaliseReadMsgByRef, because m_nByRefReads holds off CheckForShrink, which could
// otherwise reset the queue under them.
bool CRingBuffer::ReadMsgByRef(char*& data, unsigned int n)
{
    PumpChain();
    CRingBuffer* end = EndOfChain();
    unsigned long long length = 0;
    unsigned int header = 0;
    bool complete = false;
    if (!end->ParseFrame(length, header, complete) || !complete || length != n)
        return false;
    data = reinterpret_cast<char*>(end->m_pBuffer + end->m_nReadPos + header);
    end->m_nReadPos += header + length;
    end->m_nLastHeader = 0;
    ++end->m_nByRefReads;
    end->UpdateFillLevel();
    return true;
}

void CRingBuffer::FinaliseReadMsgByRef(unsigned int)
{
    CRingBuffer* end = EndOfChain();
    if (end->m_nByRefReads > 0)
    {
        --end->m_nByRefReads;
        end->ReleaseRetired();
    }
}

// Undoes the last ReadMsg, with the same n and before any housekeeping moves the positions. A
// 10-byte body that came under a 6-byte header takes the read position back by 16.
void CRingBuffer::RewindMsg(unsigned int n)
{
    CRingBuffer* end = EndOfChain();
    // A peer may frame a short body with the long header; go back over the header actually read.
    const unsigned int header = end->m_nLastHeader ? end->m_nLastHeader : HeaderSize(n);
    const unsigned long long back = static_cast<unsigned long long>(header) + n;
    end->m_nReadPos = back > end->m_nReadPos ? 0 : end->m_nReadPos - back;
    end->m_nLastHeader = 0;
    end->UpdateFillLevel();
}

// Bytes written before the switch go to the stage as they are, ahead of the compressed stream, so
// the peer receives them in order and uncompressed.
bool CRingBuffer::EnableCompression(bool flushEachBatch)
{
    if (!m_pStage)
        m_pStage = new CRingBuffer();
    if (m_bStageActive && !m_bDecompressing)
    {
        // Already compressing: what is pending belongs to the compressed stream.
        CompressToBuffer();
        m_bFlushEachBatch = flushEachBatch;
        return true;
    }
    const unsigned long long unread = m_nWritePos - m_nReadPos;
    if (unread)
    {
        m_pStage->Write(reinterpret_cast<const char*>(m_pBuffer + m_nReadPos),
                        static_cast<unsigned long>(unread));
        m_nReadPos = m_nWritePos;
        UpdateFillLevel();
    }
    m_bStageActive = true;
    m_bDecompressing = false;
    m_bFlushEachBatch = flushEachBatch;
    return true;
}

// Unread bytes are taken as the start of the compressed stream and inflated right away, so plain
// messages that came before the switch must have been read first.
bool CRingBuffer::EnableDecompression()
{
    if (!m_pStage)
        m_pStage = new CRingBuffer();
    m_bStageActive = true;
    m_bDecompressing = true;
    DecompressToBuffer();
    return true;
}

// The fullest queue of the chain decides, so a backlog in the stage shows even when this queue is
// drained.
int CRingBuffer::GetState() const
{
    int level = m_nFillLevel;
    if (m_pStage)
        level = std::max(level, m_pStage->GetState());
    return level;
}

// Tells how many more bytes this queue takes before it reaches level 2 or 3. With the default
// reference and the write position at 10000, level 3 is 2288 bytes away, while level 2 is reached
// already and gives 0.
unsigned long long CRingBuffer::GetBytesBeforeLevel(int level) const
{
    if ((level != 2 && level != 3) || GetState() >= level)
        return 0;
    // As UpdateFillLevel counts: by the write position alone.
    const unsigned long long p = m_nPreferredSize;
    const unsigned long long mark = level == 3 ? 3 * p / 4 : p / 2;
    return mark > m_nWritePos ? mark - m_nWritePos : 0;
}

// Housekeeping between messages: resets an empty queue, swaps an oversized buffer for a normal
// one, or compacts a long spent stretch. It also lowers the fill level, which counts spent bytes.
void CRingBuffer::CheckForShrink()
{
    // A by-reference body lies before the read position, so the queue may look empty while that
    // body is still in use.
    if (m_nByRefReads > 0)
        return;
    if (m_pStage)
        m_pStage->CheckForShrink();
    if (m_nWritePos == m_nReadPos)
    {
        // A write pointer still out would have its bytes land before the reset positions.
        if (m_nWritePtrs == 0)
        {
            m_nReadPos = m_nWritePos = m_nDataEnd = 0;
            m_nLastHeader = 0;
            // It goes back to the size a new queue gets, never below the preferred size.
            const unsigned long long normal = std::max(kInitialCapacity, m_nPreferredSize);
            if (m_pBuffer && m_nCapacity > kShrinkAbove && m_nCapacity > normal && !ReadersOut())
            {
                delete[] m_pBuffer;
                m_pBuffer = new unsigned char[normal];
                m_nCapacity = normal;
            }
        }
    }
    else if (m_nReadPos > kCompactReadPos && m_nWritePos > kCompactWritePos && !ReadersOut() &&
             m_nWritePtrs == 0)
        Compact();
    UpdateFillLevel();
    ReleaseRetired();
}

// Sets the reference for the fill levels. It also becomes the capacity as long as no buffer
// exists; a size of 0 is then replaced by 4096 at the first write.
void CRingBuffer::SetPreferredBufferSize(unsigned long size)
{
    m_nPreferredSize = size;
    if (!m_pBuffer)
        m_nCapacity = size;
    UpdateFillLevel();
}

// Drops all content and returns to a plain queue without a stage. The buffer is kept for reuse,
// but pointers into the stage die with it; ending the zlib stream lets the next one start fresh.
void CRingBuffer::Reset()
{
    m_nReadPtrs = 0;
    m_nWritePtrs = 0;
    m_bStageActive = false;
    m_bDecompressing = false;
    m_nReadPos = m_nWritePos = m_nDataEnd = 0;
    m_nLastHeader = 0;
    delete m_pStage;
    m_pStage = nullptr;
    EndStream();
    UpdateFillLevel();
    ReleaseRetired();
}

void CRingBuffer::StartStream(bool inflate)
{
    // One queue holds one zlib stream, so a change of direction ends the old one with its history.
    if (m_pStream && m_bStreamInflate != inflate)
        EndStream();
    if (m_pStream)
        return;
    // The parentheses zero the structure, which makes zlib use its default allocator.
    m_pStream = new z_stream();
    const int rc = inflate ? inflateInit(m_pStream) : deflateInit(m_pStream, 1);
    if (rc != Z_OK)
    {
        // Cleared before the throw, so EndStream never ends a stream that was not set up.
        delete m_pStream;
        m_pStream = nullptr;
        throw EBufferCompressException(rc);
    }
    m_bStreamInflate = inflate;
}

void CRingBuffer::EndStream()
{
    if (!m_pStream)
        return;
    if (m_bStreamInflate)
        inflateEnd(m_pStream);
    else
        deflateEnd(m_pStream);
    delete m_pStream;
    m_pStream = nullptr;
}

namespace
{

// Marks the stage active again however the compression step is left.
struct TStageReactivate
{
    bool& m_bActive; // the owning queue's stage-active flag
    ~TStageReactivate() { m_bActive = true; }
};

} // namespace

void CRingBuffer::CompressToBuffer()
{
    if (!m_pStage)
        return;
    StartStream(false);
    // With the flag down, this queue counts as the end of its chain and starts no second step over
    // the same bytes. The guard raises it again on every way out, a throw included.
    m_bStageActive = false;
    TStageReactivate reactivate{m_bStageActive};

    while (m_nWritePos > m_nReadPos)
    {
        const unsigned long long unread = m_nWritePos - m_nReadPos;
        const uInt input = ClampZ(unread);
        // Z_FINISH closes a complete zlib stream for the batch, and deflateReset below prepares
        // the next. Z_SYNC_FLUSH keeps one stream open across batches, and is also needed when the
        // input was cut to 32 bits and more follows.
        const int flush = (m_bFlushEachBatch || input < unread) ? Z_SYNC_FLUSH : Z_FINISH;
        m_pStream->next_in = m_pBuffer + m_nReadPos;
        m_pStream->avail_in = input;
        int rc = Z_OK;
        for (;;)
        {
            char* out = nullptr;
            unsigned long room = 0;
            if (!m_pStage->GetPtrForWrite(out, room))
                break;
            const uInt space = ClampZ(room);
            const uInt before = m_pStream->avail_in;
            m_pStream->next_out = reinterpret_cast<Bytef*>(out);
            m_pStream->avail_out = space;
            rc = deflate(m_pStream, flush);
            const uInt produced = space - m_pStream->avail_out;
            m_pStage->FinaliseWrite(produced);
            // Z_BUF_ERROR only says that this call could make no progress, so it is not treated as
            // a failure.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                break;
            // Used-up input alone is not enough: with the output space full, deflate may hold
            // more, so the loop goes on with a new pointer.
            if (m_pStream->avail_out != 0 && m_pStream->avail_in == 0)
                break;
            if (produced == 0 && before == m_pStream->avail_in)
                break; // no progress possible
        }
        const unsigned long long consumed = input - m_pStream->avail_in;
        // Advanced before the return code is judged, so that bytes zlib has taken are not fed to
        // it twice, even after a throw.
        m_nReadPos += consumed;
        UpdateFillLevel();
        if (rc == Z_STREAM_END)
            deflateReset(m_pStream);
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EBufferCompressException(rc);
        if (consumed == 0)
            break;
    }
}

void CRingBuffer::DecompressToBuffer()
{
    if (!m_pStage)
        return;
    StartStream(true);
    m_bStageActive = false;
    TStageReactivate reactivate{m_bStageActive};
    // Done first because spent bytes in the stage count towards its fill level and could make it
    // look saturated.
    m_pStage->CheckForShrink();

    // The stage is throttled at three-quarters full only while the reader has a whole frame to
    // take; an incomplete frame there is always fed, or it could never be completed.
    auto stageSaturated = [this]()
    { return m_pStage->GetState() > 2 && m_pStage->HasCompleteFrame(); };

    // What a saturated stage leaves behind stays compressed in this queue, and a later pump picks
    // it up once the reader has taken frames.
    while (m_nWritePos > m_nReadPos && !stageSaturated())
    {
        const unsigned long long unread = m_nWritePos - m_nReadPos;
        const uInt input = ClampZ(unread);
        m_pStream->next_in = m_pBuffer + m_nReadPos;
        m_pStream->avail_in = input;
        int rc = Z_OK;
        bool progress = false;
        bool stop = false;
        for (;;)
        {
            char* out = nullptr;
            unsigned long room = 0;
            if (!m_pStage->GetPtrForWrite(out, room))
            {
                stop = true;
                break;
            }
            const uInt space = ClampZ(room);
            const uInt before = m_pStream->avail_in;
            m_pStream->next_out = reinterpret_cast<Bytef*>(out);
            m_pStream->avail_out = space;
            rc = inflate(m_pStream, Z_PARTIAL_FLUSH);
            const uInt produced = space - m_pStream->avail_out;
            m_pStage->FinaliseWrite(produced);
            if (produced || before != m_pStream->avail_in)
                progress = true;
            if (rc == Z_STREAM_END)
            {
                // The peer may start a new zlib stream right after this one.
                inflateReset(m_pStream);
                if (m_pStream->avail_in == 0)
                    break;
                if (stageSaturated())
                    break;
                continue;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                break;
            if (m_pStream->avail_out != 0 && m_pStream->avail_in == 0)
                break;
            if (produced == 0 && before == m_pStream->avail_in)
                break; // no progress possible
            if (stageSaturated())
                break;
        }
        // Counts only what inflate consumed; the unused rest is offered again on the next pass or
        // the next call.
        m_nReadPos += input - m_pStream->avail_in;
        UpdateFillLevel();
        // Raised only now, so output inflated before the bad data is already in the stage and the
        // positions are consistent.
        if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END)
            throw EBufferCompressException(rc);
        if (!progress || stop)
            break;
    }
}

} // namespace TARNIX::VCM
