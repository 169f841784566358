#pragma once

// Byte queue of one direction of a server connection.
//
// The socket side moves raw bytes in and out through pointer pairs (GetPtrForWrite /
// FinaliseWrite, GetPtrForRead / FinaliseRead); the message side writes and takes whole frames.
// Once the server asks for it, a queue is switched to a compressed mode: it then owns a second
// queue, its stage. On the send side everything written is deflated into the stage, and the
// socket takes bytes from the stage; on the receive side the socket's bytes are inflated into
// the stage, and frames are taken from the stage. "The end of the chain" below is the first
// queue, following the stages, whose stage is not active.
//
// Frame (all numbers big-endian; n is the body length):
//
//   offset  size  meaning
//   0       2     n, when n < 0xFFFF
//   --- or ---
//   0       2     0xFFFF (escape: a 32-bit length follows; also used for n == 0xFFFF)
//   2       4     n, when n >= 0xFFFF
//   h       n     the body (h is 2 or 6)
//
// A frame at the read position is complete if and only if:
//   1. at least 2 bytes are unread, and
//   2. when the first word is 0xFFFF, at least 6 bytes are unread, and
//   3. at least h + n bytes are unread.
// Nothing is ever read from beyond the unread range, whatever length a header declares, and
// no memory is allocated on the strength of a declared length: the queue only grows with bytes
// that have actually arrived.
//
// Compressed mode: the send side deflates at level 1. Without the flush-each-batch flag each
// batch is one complete zlib stream (header, data, adler32); with it the connection carries one
// zlib stream with a sync flush after every batch. The receive side inflates any sequence of
// zlib streams, back to back.
//
// Inflating pauses while the stage is three-quarters full and already holds a complete frame
// for the reader; it goes on while the frame at the stage's read position is incomplete, since
// otherwise a frame that straddles the three-quarter mark could never be completed.
//
// Pointers handed out (write pointers, read pointers, frames by reference) stay valid until
// they are given back: while any is out, making room never compacts, and a buffer replaced by
// a larger one is kept until the last of them is given back.

#include "vcm/VCMException.h"

struct z_stream_s;

namespace TARNIX::VCM
{

// A zlib failure of the connection stream's compression stage.
class EBufferCompressException : public TARNIX::EBaseException
{
public:
    explicit EBufferCompressException(int code) : m_nCode(code) {}
    EBufferCompressException(const EBufferCompressException& other)
        : EBaseException(other), m_nCode(other.m_nCode)
    {
    }
    EBufferCompressException& operator=(const EBufferCompressException& other)
    {
        m_nCode = other.m_nCode;
        return *this;
    }
    ~EBufferCompressException() override {}

    // "Buffer compression failure (%d)" with the zlib code.
    CString GetErrorMessage() const override;
    int GetCode() const { return m_nCode; }

private:
    int m_nCode; // zlib's result code, e.g. -3 for corrupt compressed data
};

class CRingBuffer
{
public:
    CRingBuffer();
    ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // Raw bytes -------------------------------------------------------------------------------

    // Makes room and hands out the free space after the write position; false only when no
    // byte is free.
    bool GetPtrForWrite(char*& data, unsigned long& length);
    // n bytes were written at the pointer last handed out (at most its length).
    void FinaliseWrite(unsigned long n);
    // Copies n bytes in; true when all were written.
    bool Write(const char* data, unsigned long n);
    // Hands out the unread range at the end of the chain (after deflating pending bytes);
    // false when it is empty.
    bool GetPtrForRead(char*& data, unsigned long& length);
    // n bytes of the range last handed out were consumed (at most its length).
    void FinaliseRead(unsigned long n);
    // True when no queue of the chain holds unread bytes.
    bool IsEmpty() const;
    // Unread bytes of this queue alone.
    unsigned long GetByteCount() const
    {
        return static_cast<unsigned long>(m_nWritePos - m_nReadPos);
    }
    // Inflates what can be inflated, then the stage's unread bytes (0 without a stage).
    unsigned long GetAvailableDecompressed();

    // Frames ----------------------------------------------------------------------------------

    // Writes a frame; false when the body does not fit a 32-bit length (nothing is written) or
    // the body could not be written.
    bool WriteMsg(const void* data, unsigned long n);
    // True when a whole frame is unread at the end of the chain; n receives its body length
    // whenever the header is complete, even when the body is not.
    bool PeekMsg(unsigned int& n);
    // Copies the body of the complete frame at the read position (body length n, as PeekMsg
    // reported) out and consumes the frame. False, with nothing consumed, when the frame is not
    // complete or its body length is not n.
    bool ReadMsg(char* data, unsigned int n);
    // As ReadMsg, but hands out a pointer to the body inside the buffer, valid until
    // FinaliseReadMsgByRef.
    bool ReadMsgByRef(char*& data, unsigned int n);
    // Gives back one frame handed out by ReadMsgByRef.
    void FinaliseReadMsgByRef(unsigned int n);
    // Undoes the last ReadMsg of a frame with body length n.
    void RewindMsg(unsigned int n);
    // The incomplete frame at the read position, whose header is in (body length n, as
    // PeekMsg reported): have receives how many of its body bytes are unread. When take is
    // given (room for at least have bytes), they are copied there and the header and those
    // bytes are consumed. False, with nothing consumed, when the frame is complete, its header
    // not all in, or its body length not n.
    bool ReadMsgStart(unsigned int n, unsigned long& have, char* take = nullptr);

    // Control ---------------------------------------------------------------------------------

    // Send side: bytes queued so far go out uncompressed; everything written from now on is
    // deflated. flushEachBatch keeps one zlib stream with a sync flush after every batch.
    bool EnableCompression(bool flushEachBatch);
    // Receive side: every byte already queued and every byte arriving from now on is inflated.
    bool EnableDecompression();
    // Highest fill level (0 to 3) of this queue and its stages.
    int GetState() const;
    // For level 2 or 3: how many bytes may still be written before GetState reaches it (the
    // write that brings it there is the one that crosses this count); 0 when it is there
    // already, or for any other level. Making room can move the write position: asked after
    // GetPtrForWrite, it holds for that write area.
    unsigned long long GetBytesBeforeLevel(int level) const;
    // Housekeeping: forgets consumed bytes, replaces an empty buffer above 1 MiB by one of the
    // capacity a new queue gets (128 KiB, or the preferred size when larger), compacts.
    void CheckForShrink();
    // Reference size of the fill level; also the capacity when no buffer exists yet, and the
    // least capacity an oversized buffer shrinks to.
    void SetPreferredBufferSize(unsigned long size);
    // Back to a plain, empty queue; the next enable starts a new zlib stream.
    void Reset();

    // Inspection, for housekeeping decisions and tests.
    unsigned long long GetCapacity() const { return m_nCapacity; }
    unsigned long long GetReadPos() const { return m_nReadPos; }
    unsigned long long GetWritePos() const { return m_nWritePos; }

    // Header size of a frame with body length n.
    static unsigned int HeaderSize(unsigned long long n) { return n >= 0xFFFF ? 6 : 2; }

private:
    CRingBuffer* EndOfChain();
    const CRingBuffer* EndOfChain() const;
    // Brings every active stage of the chain up to date (deflate or inflate, by direction).
    void PumpChain();
    // Body length and header size of the frame at the read position; false when the header is
    // incomplete. complete receives whether the whole frame is unread.
    bool ParseFrame(unsigned long long& n, unsigned int& header, bool& complete) const;
    bool HasCompleteFrame() const;
    // Whether a read pointer or a frame by reference points into the buffer.
    bool ReadersOut() const { return m_nByRefReads > 0 || m_nReadPtrs > 0; }
    void MakeRoom();
    void Grow();
    void Compact();
    void ReleaseRetired();
    void UpdateFillLevel();
    void CompressToBuffer();
    void DecompressToBuffer();
    void EndStream();
    // Makes m_pStream an inflate (or deflate) stream, ending one of the other direction.
    void StartStream(bool inflate);

    unsigned char* m_pBuffer;            // the queued bytes; null until first written
    unsigned long long m_nReadPos;       // first unread byte; never above m_nWritePos
    unsigned long long m_nWritePos;      // first free byte; never above m_nCapacity
    unsigned long long m_nDataEnd;       // highest write position since emptied/compacted/moved
    unsigned long long m_nCapacity;      // size of m_pBuffer (or of the buffer to be allocated)
    int m_nFillLevel;                    // 0..3, recomputed after every change of the positions
    int m_nByRefReads;                   // frames handed out by pointer and not yet given back
    int m_nReadPtrs;                     // read pointers handed out and not yet finalised
    int m_nWritePtrs;                    // write pointers handed out and not yet finalised
    z_stream_s* m_pStream;               // deflate or inflate state; null until first used
    bool m_bStreamInflate;               // m_pStream was started with inflateInit (else deflate)
    CRingBuffer* m_pStage;               // owned; compressed (send) or inflated (receive) bytes
    unsigned long long m_nPreferredSize; // reference size of the fill level
    bool m_bStageActive;                 // writes and reads pass through m_pStage
    bool m_bDecompressing;               // m_pStage holds inflated data (receive side)
    bool m_bFlushEachBatch;              // send side: one continuous stream, sync flush per batch
    unsigned int m_nLastHeader;          // header size of the frame last taken by ReadMsg; 0: none
    struct TRetired;
    TRetired* m_pRetired; // replaced buffers still pointed into; freed once no pointer is out
};

} // namespace TARNIX::VCM
