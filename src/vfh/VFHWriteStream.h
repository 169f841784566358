#pragma once

#include "vcm/VCMDigest.h"
#include "vcm/VCMTextStream.h"
#include "vfh/VFHKeyword.h"
#include "vfh/VFHStreamBase.h"

#include <utility>

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::VFH
{

// Compressing the data failed; carries zlib's result code.
class EDeflateException : public EBaseException
{
public:
    explicit EDeflateException(int code) : m_nCode(code) {}
    VCM::CString GetErrorMessage() const override;
    int GetCode() const { return m_nCode; }

private:
    int m_nCode; // zlib's result code
};

// The target of a write stream could not be written.
class EWriteException : public EBaseException
{
public:
    explicit EWriteException(const VCM::CString& path) : m_strPath(path) {}
    VCM::CString GetErrorMessage() const override;
    const VCM::CString& GetPath() const { return m_strPath; }

private:
    VCM::CString m_strPath; // the file that failed, or "<not open>"
};

// Abstract output stream. Written data is staged (keywords expanded, line ends converted)
// into a 4096-byte chunk; the subclass's Flush converts each chunk to the output encoding and
// sends it to its target, optionally deflated.
//
// Units: written data is in units of the input encoding: 1 byte for UTF-8, system, ISO-8859
// and detect, 2 for UTF-16, 4 for UTF-32; every Write is a whole number of units.
//
// Line ends in text mode (unless STREAM_DISABLE_LINE_ENDINGS):
// 1. STREAM_CRLF: LF and CR LF are written as CR LF; a lone CR stays.
// 2. Otherwise: CR LF is written as LF; a lone CR stays (a CR is never dropped).
// A CR LF pair split between two writes or two chunks is treated as one pair.
//
// Byte-order mark: unless STREAM_DISABLE_BOM is set, the first chunk in text mode gets the
// output encoding's mark (UTF-8, UTF-16 LE or BE only; none for system output in a UTF-8
// locale), whether it was converted or not. Data that already begins with that mark keeps
// the one it has: a second is never put in front of it.
class CWriteStream : public CStreamBase, public VCM::ITextSink
{
public:
    // Bytes staged before a chunk is flushed.
    static constexpr unsigned long long STAGE_SIZE = 4096;

    CWriteStream();
    ~CWriteStream() override;

    bool NeedsConverting() override;
    virtual void Close() = 0;
    // Discards what was written.
    virtual void RemoveData() = 0;
    virtual void SetModificationTime(const VCM::CTimestamp& time) = 0;
    virtual bool IsOpen() const = 0;
    // Converts, hashes and sends the staged chunk (the subclasses do the work).
    virtual void Flush(bool final);

    void Write(const void* data, size_t length);
    void WriteRaw(const void* data, size_t length);
    // UTF-32 text; with lineEnd the line end of the flags (CR LF or LF) follows.
    void WriteLine(const wchar_t* text, size_t count, bool lineEnd);
    void EnableTextMode(bool on);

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

    // The staged chunk in the output encoding (m_oOutBuffer).
    VCM::CBinaryData& Convert();

    unsigned short GetFlags() const { return m_wFlags; }
    // Whether converted data may begin with a byte-order mark (STREAM_DISABLE_BOM clear);
    // decides when set before the first chunk is converted.
    void AllowByteOrderMark(bool on)
    {
        m_wFlags = static_cast<unsigned short>(on ? m_wFlags & ~STREAM_DISABLE_BOM
                                                  : m_wFlags | STREAM_DISABLE_BOM);
    }
    void SetCalcHash(bool on) { m_bCalcHash = on; }
    // SHA-1 of the converted bytes (before compression); read after Close.
    const VCM::TSHA1Digest& GetHash() { return m_oDigest.GetDigest(); }
    unsigned long long GetWritten() const { return m_nWritten; }
    bool IsTextMode() const { return (m_wFlags & STREAM_TEXT) && !(m_wFlags & STREAM_RAW); }

    // The stream as the foundation's text writers see it.
    void SinkWrite(const void* data, size_t length) override { Write(data, length); }
    void SinkWriteLine(const wchar_t* text, size_t count, bool lineEnd) override
    {
        WriteLine(text, count, lineEnd);
    }
    void SinkSetEncoding(TEncoding input, TEncoding output) override { SetEncoding(input, output); }
    // Switches STREAM_LF or STREAM_CRLF in the flags; the other flags stay.
    void SinkSetLineEndings(bool linuxLineEndings) override;

protected:
    // Resets the staging state for new data (called by the subclasses' Open).
    void BeginData(unsigned short flags);
    // Convert() for a flush, with the digest fed; final: the chunk ends the data.
    VCM::CBinaryData& PrepareChunk(bool final);
    // After a chunk was sent: nothing is staged.
    void ChunkSent();
    // Decides the mark with the first chunk that has content (in m_oOutBuffer): the output
    // encoding's, unless disabled or already there.
    void MarkFirstChunk();
    // Stages what the text state still holds at the end of the data: an open keyword
    // candidate (unchanged) and a held-back CR.
    void FinishText();
    // Something is staged or carried that a final flush must handle.
    bool HasUnflushed() const { return m_nStaged > 0 || GetCarriedBytes() > 0; }
    void FinishDigestOnClose();

    unsigned short m_wFlags;       // open flags
    unsigned long long m_nStaged;  // bytes staged since the last flush; at most STAGE_SIZE
                                   // through Write (WriteRaw may exceed it once)
    unsigned long long m_nWritten; // bytes sent to the target (after compression)
    VCM::CSHA1Digest m_oDigest;    // SHA-1 of the converted bytes before compression
    bool m_bCalcHash;              // feed m_oDigest; the owner sets it
    bool m_bHashStarted;           // m_oDigest has been started
    CKeyword m_oKeyword;           // keyword state, running across Write calls

private:
    VCM::CBinaryData& Staging();
    // Stages one unit of unitSize bytes (no conversion), flushing first when it would not fit.
    void StageUnit(unsigned int unit, unsigned int unitSize);
    // Steps of line-end handling for one unit to stage.
    void StageText(unsigned int unit, unsigned int unitSize);
    // Stages a run of units that no line-end or keyword rule changes, as StageText would.
    void StagePlain(const unsigned char* units, size_t count, unsigned int unitSize);
    void Room(unsigned long long bytes);

    bool m_bFirstChunkDone;          // a converted chunk with content was produced (mark decided)
    bool m_bPendingCR;               // a CR waits: dropped if an LF follows, else staged
    unsigned int m_nPendingUnitSize; // unit size of the pending CR
    unsigned int m_nPrevUnit;        // the unit written before the current one (CR LF pairing)
    unsigned int m_nPrevUnit2;       // the one before that (line-end style in byte units)
};

} // namespace TARNIX::VFH
