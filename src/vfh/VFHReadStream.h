#pragma once

#include "vcm/VCMDigest.h"
#include "vcm/VCMTextStream.h"
#include "vfh/VFHKeyword.h"
#include "vfh/VFHStreamBase.h"

#include <utility>
#include <vector>

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::VFH
{

// Compressed data is corrupt or ends early; carries zlib's result code.
class EInflateException : public EBaseException
{
public:
    explicit EInflateException(int code) : m_nCode(code) {}
    VCM::CString GetErrorMessage() const override;
    int GetCode() const { return m_nCode; }

private:
    int m_nCode; // zlib's result code (Z_DATA_ERROR, Z_BUF_ERROR for data cut short, ...)
};

// The source of a read stream could not be opened or read.
class EReadException : public EBaseException
{
public:
    explicit EReadException(const VCM::CString& path) : m_strPath(path) {}
    VCM::CString GetErrorMessage() const override;
    const VCM::CString& GetPath() const { return m_strPath; }

private:
    VCM::CString m_strPath; // the file (or source description) that failed
};

// Abstract input stream. Subclasses fetch raw chunks (ReadIntoBuffer); this class hands them
// out unchanged or as converted text: encoding conversion, line ends (CR LF, a lone CR and
// CR followed by anything each give one LF, unless STREAM_DISABLE_LINE_ENDINGS), keywords
// collapsed or expanded, lines as wide text, and a running SHA-1 of what it hands out.
//
// Units: the caller's data is in units of the output encoding: 1 byte for UTF-8, system,
// ISO-8859 and detect, 2 for UTF-16, 4 for UTF-32; buffer lengths are multiples of the unit.
//
// In text mode a byte-order mark at the start of the data decides the input encoding and is
// removed: the text handed out never begins with one. HadByteOrderMark tells whether it did.
class CReadStream : public CStreamBase, public VCM::ITextSource
{
public:
    CReadStream();
    ~CReadStream() override;

    bool HasLinuxLineEndings() const override;
    bool NeedsConverting() override;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Rewind() = 0;
    virtual void GetModificationTime(VCM::CTimestamp& time) const = 0;
    // Hands out the source's own next piece without copying; false where unsupported.
    virtual bool FastRead(const void*& data, size_t& length);
    // Fetches the next chunk into the buffers and converts it; m_nSourceBytes stays as it
    // was only when the source has ended.
    virtual void ReadIntoBuffer() = 0;

    // Bytes placed in buffer; 0 only at the end of the data. endOfData: the caller declares
    // the data ended, so that a keyword candidate still open is handed out.
    size_t Read(void* buffer, size_t length, bool endOfData = false);
    // Bytes copied without text processing.
    size_t ReadRaw(void* buffer, size_t length);
    // The raw bytes buffered and not handed out yet, refilled first when none are: data views
    // length bytes (0 only at the end of the data), which stay where they lie until the next
    // read of any kind, PeekRaw included. false, with nothing read, in text mode.
    bool PeekRaw(const void*& data, size_t& length);
    // Hands out the first n bytes of the last PeekRaw's view (n at most its length) as ReadRaw
    // would have copied them: the digest has them, or counts them, the same way.
    void SkipRaw(size_t n);
    bool ReadExact(void* buffer, size_t length);
    // Next 32-bit character of the converted data; 0xFFFFFFFF at the end.
    unsigned int ReadCharacter();
    // Next line of UTF-32 text (CR before the LF removed); false at the end with nothing read.
    bool ReadLine(VCM::CString& line, bool& lineEnd);
    // Whether a line equals "<<<<<<< label".
    bool HasCmdLineConflicts(const VCM::CString& label);

    // From a file revision record of the database layer: its Revision and Timestamp. The
    // record is a template because that layer lies above this one.
    template <class TRecord, class = decltype(unsigned(std::declval<const TRecord&>().Revision)),
              class = decltype(VCM::CTimestamp(std::declval<const TRecord&>().Timestamp))>
    void SetKeywordValues(const TRecord& record, const VCM::CString& id)
    {
        SetKeywordValues(record.Revision, record.Timestamp, id);
    }
    void SetKeywordValues(unsigned int revision, const VCM::CTimestamp& time,
                          const VCM::CString& id);

    // The digest of the bytes handed out, finished.
    const VCM::TSHA1Digest& GetHash();
    // Reads everything, closes, and returns the finished digest.
    const VCM::TSHA1Digest& CalculateHash();

    void EnableTextMode();
    void DisableTextMode();
    void HandleNullChars(bool on) { m_bHandleNullChars = on; }
    void ForceKeywordExpansion();
    bool ConvertNeeded(bool outputKnown);
    // Converts the chunk in m_oInBuffer into m_oOutBuffer; returns the converted size.
    size_t Convert();

    unsigned short GetFlags() const { return m_wFlags; }
    void SetFlags(unsigned short flags) { m_wFlags = flags; }
    void SetCalcHash(bool on) { m_bCalcHash = on; }
    // The hash of a long content is computed beside the reader (VCMDigest.h) rather than in
    // each read; GetHash waits for it. Set before the first read.
    void SetHashInBackground(bool on) { m_oDigest.SetBackground(on); }
    // For a caller that reads raw, in order and to the end (a submit's data messages): each
    // chunk read for the digest beside the reader goes to it as soon as it is read, instead of
    // once it has all been handed out, so that the digest runs beside the reading from its
    // first bytes. GetHash then raises (ECryptoError) unless every byte the digest took was
    // handed out, by raw reads alone: a digest of bytes not handed out is never given. Set
    // before the first read, with SetHashInBackground.
    void SetHashAhead(bool on) { m_bHashAhead = on; }
    // A known keyword was collapsed since the data was opened or rewound.
    bool KeywordsFound() const { return m_oKeyword.IsFound(); }
    // The data began with a byte-order mark (removed); known once the first chunk was
    // converted in text mode.
    bool HadByteOrderMark() const { return m_bHadMark; }
    bool IsTextMode() const { return (m_wFlags & STREAM_TEXT) && !(m_wFlags & STREAM_RAW); }

    // The stream as the foundation's text readers see it.
    size_t SourceRead(void* buffer, size_t length) override { return Read(buffer, length, false); }
    size_t SourceReadLineEndsAsTheyStand(void* buffer, size_t length) override;
    TEncoding SourceInputEncoding() const override { return GetInputEncoding(); }
    TEncoding SourceOutputEncoding() const override { return GetOutputEncoding(); }
    void SourceSetOutputEncoding(TEncoding output) override
    {
        SetEncoding(GetInputEncoding(), output);
    }
    // Raises EEncodingException with both encodings.
    void SourceRequireWideText() const override;
    bool SourceExpandsTabs() const override { return (m_wFlags & STREAM_EXPAND_TABS) != 0; }
    void SourceHandleNullChars(bool on) override { HandleNullChars(on); }
    // Only a file knows its size before it is read.
    bool SourceSize(unsigned long long&) const override { return false; }

protected:
    // Back to the state before the first chunk: buffers, carried bytes, pending CR, digest.
    void ResetReadState();
    void FeedDigest(const void* data, size_t length);
    // Ends the digest of a closed stream (the digest of no data when nothing was read).
    void FinishDigestOnClose();
    // Where a source that hashes beside the reader puts its next raw chunk of size bytes; the
    // caller then views them in m_oOutBuffer. The chunk before, when ReadRaw handed all of it
    // out, goes to the digest as it lies instead of being copied into its pieces.
    unsigned char* TakeChunkBlock(size_t size);
    // The next chunk is put elsewhere: the bytes of the block still owed to the digest go in.
    void ReleaseChunkBlock();
    // Whether TakeChunkBlock is worth asking for: hashing beside the reader, raw bytes out.
    bool WantsChunkBlock() const
    {
        return m_bCalcHash && m_oDigest.IsBackground() && !IsTextMode();
    }
    // With SetHashAhead: the chunk just read into the block of TakeChunkBlock, of length
    // bytes, goes to the digest now. The block's bytes stay where m_oOutBuffer views them: the
    // digest keeps the block until the next TakeChunkBlock, which is only asked for once the
    // chunk has all been handed out.
    void GiveChunkBlockAhead(size_t length);

    unsigned short m_wFlags;              // open flags; the owner may change them between reads
    unsigned long long m_nBufferEnd;      // converted bytes in m_oOutBuffer
    unsigned long long m_nBufferPos;      // bytes of m_oOutBuffer consumed; refill at m_nBufferEnd
    unsigned long long m_nSourceBytes;    // bytes taken from the source (compressed ones if zlib)
    wchar_t* m_pLineBuffer;               // line being built by ReadLine; owned, null until needed
    unsigned long long m_nLineBufferSize; // capacity of m_pLineBuffer in characters
    VCM::CSHA1Digest m_oDigest;           // SHA-1 of the bytes handed out
    CKeyword m_oKeyword;                  // keyword state
    bool m_bCalcHash;                     // feed m_oDigest; the owner sets it before reading
    bool m_bHashStarted;                  // m_oDigest has been started
    bool m_bPendingCR;                    // a CR was read whose LF has not been handed out yet
    bool m_bFirstChunk;                   // the next converted chunk starts the data (mark test)
    bool m_bHadMark;                      // the first chunk began with a byte-order mark
    bool m_bLastWasCR;                    // the last character handed out was CR (style test)
    bool m_bHeldUnit;                     // m_nHeldUnit waits to be handed out before anything
    unsigned int m_nHeldUnit;             // a unit kept back when the LF of a pending CR filled
                                          // the caller's buffer
    // The chunk a source put in place for the digest (TakeChunkBlock), and the bytes of it
    // ReadRaw handed out that the digest has not been fed yet: [m_nDeferFrom, m_nDeferTo).
    VCM::TDigestBlock m_aBlock;
    size_t m_nDeferFrom = 0;
    size_t m_nDeferTo = 0;
    bool m_bBlockChunk = false; // the current chunk is m_aBlock's
    // Hashing ahead (SetHashAhead): the bytes given to the digest as they were read, and of
    // those the bytes handed out since; GetHash gives a digest only while both are equal and
    // no other read took bytes of a chunk given ahead.
    bool m_bHashAhead = false;             // SetHashAhead(true) was asked
    bool m_bChunkAhead = false;            // the current chunk went to the digest as it was read
    bool m_bAheadBroken = false;           // bytes of a chunk given ahead were handed out otherwise
    unsigned long long m_nAheadHashed = 0; // bytes of the chunks given ahead
    // Of m_nAheadHashed, the bytes ReadRaw handed out; never above it.
    unsigned long long m_nAheadHandedOut = 0;

private:
    // The n bytes at the read position, at bytes in m_oOutBuffer, are handed out raw: the
    // digest's part, then the position moves past them.
    void HandOutRaw(const unsigned char* bytes, size_t n);
    // Feeds the bytes of m_aBlock that ReadRaw handed out and the digest has not had yet.
    void FlushDeferred();
    // The digest begins once, at the first bytes it is given.
    void StartDigest();
    // Refills until converted bytes are buffered; false once the source has ended.
    bool Refill();
    // At least one whole unit of unit bytes is buffered (joining a cut one with the next
    // chunk); false at the end of the data, EConversionException for a cut unit there.
    bool EnsureUnit(unsigned int unit);
    // Unit size in bytes of the output, and the encoding used for keyword bytes.
    unsigned int OutputUnit(int& byteEncoding);
    template <typename T>
    size_t DoRead(T* out, size_t capacity, int byteEncoding);
    void ExpandLine(unsigned long long needed);
    // The next character for ReadLine after keyword handling; 0xFFFFFFFF at the end.
    unsigned int NextLineCharacter();
};

} // namespace TARNIX::VFH
