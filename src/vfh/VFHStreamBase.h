#pragma once

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMException.h"
#include "vfh/VFHEncoding.h"

#include <cstddef>

namespace TARNIX::VFH
{

// Open flags given to every stream's Open (16-bit word, kept by the stream).
constexpr unsigned short STREAM_TEXT = 0x0001;            // encoding, line-end and keyword work
constexpr unsigned short STREAM_ZLIB = 0x0002;            // stored data is zlib-compressed
constexpr unsigned short STREAM_CRLF = 0x0004;            // line ends are CR LF
constexpr unsigned short STREAM_LF = 0x0008;              // line ends are LF
constexpr unsigned short STREAM_EXPAND_TABS = 0x0010;     // ReadLine turns a tab into 4 spaces
constexpr unsigned short STREAM_DELETE_ON_CLOSE = 0x0020; // file read stream deletes its file
constexpr unsigned short STREAM_RAW = 0x0040;             // text mode off even with STREAM_TEXT
constexpr unsigned short STREAM_KEYWORD = 0x0100;         // read collapses, write expands keywords
constexpr unsigned short STREAM_EXPAND_KEYWORDS = 0x0200; // a read stream expands instead
constexpr unsigned short STREAM_DISABLE_BOM = 0x0400;     // a write stream writes no mark
constexpr unsigned short STREAM_FORCE_CONVERT = 0x0800;   // read converts even equal encodings
constexpr unsigned short STREAM_DISABLE_LINE_ENDINGS = 0x1000; // line ends pass unchanged
constexpr unsigned short STREAM_SNAPPY = 0x2000; // the blob peer compresses with Snappy

// Display name of an encoding; "unknown" for 6, 7 and any value above 9.
const wchar_t* GetEncodingString(TEncoding encoding);

// Text could not be converted: invalid data for the encodings in force.
class EConversionException : public EBaseException
{
public:
    EConversionException(TEncoding input, TEncoding output) : m_tInput(input), m_tOutput(output) {}
    VCM::CString GetErrorMessage() const override;
    TEncoding GetInputEncoding() const { return m_tInput; }
    TEncoding GetOutputEncoding() const { return m_tOutput; }

private:
    TEncoding m_tInput;  // encoding of the data entering the stream
    TEncoding m_tOutput; // encoding of the data leaving it
};

// The pair of encodings cannot be converted at all.
class EEncodingException : public EBaseException
{
public:
    EEncodingException(TEncoding input, TEncoding output) : m_tInput(input), m_tOutput(output) {}
    VCM::CString GetErrorMessage() const override;
    TEncoding GetInputEncoding() const { return m_tInput; }
    TEncoding GetOutputEncoding() const { return m_tOutput; }

private:
    TEncoding m_tInput;  // encoding of the data entering the stream
    TEncoding m_tOutput; // encoding of the data leaving it
};

// What every read and write stream shares: the encodings, the buffers in which one chunk is
// converted, the observed line-end style, and the conversions between encodings.
//
// A chunk is converted as a whole: decoded into 32-bit characters, then encoded. A chunk may
// end inside a character (a cut UTF-8 or system multibyte sequence, one half of a UTF-16
// surrogate pair, an odd byte of UTF-16 or UTF-32); those trailing bytes (at most three) are
// carried to the next chunk, so the result never depends on where the data was cut. The chunk
// that ends the data (m_bFinalChunk) carries nothing: an incomplete character there is
// invalid data.
//
// Byte-order marks (bytes at the start of the data):
// | encoding             | bytes       |
// |----------------------|-------------|
// | UTF-8                | EF BB BF    |
// | UTF-32 little-endian | FF FE 00 00 |
// | UTF-16 little-endian | FF FE       |
// | UTF-16 big-endian    | FE FF       |
// | UTF-32 big-endian    | 00 00 FE FF |
// Marks are tested in the order UTF-8, UTF-32 LE, UTF-16 LE, UTF-16 BE, UTF-32 BE; no
// conversion routine writes or removes one (AddUnicodeBOM and DetectEncoding do).
class CStreamBase
{
public:
    CStreamBase();
    virtual ~CStreamBase();
    CStreamBase(const CStreamBase&) = delete;
    CStreamBase& operator=(const CStreamBase&) = delete;

    virtual bool HasLinuxLineEndings() const { return m_bLinuxLineEndings; }
    // Whether a chunk must go through a conversion routine.
    virtual bool NeedsConverting() = 0;

    // Input: the data entering the stream; output: the data leaving it. A system output
    // becomes the locale's own encoding; a UTF-8 locale then allows no byte-order mark.
    void SetEncoding(TEncoding input, TEncoding output);
    TEncoding GetInputEncoding() const { return m_tInputEncoding; }
    TEncoding GetOutputEncoding() const { return m_tOutputEncoding; }

    // The C library locale's encoding: 0, 1, 2, or 3 for any non-Unicode one.
    static TEncoding GetSystemEncoding();

    // Prepends the output encoding's mark (UTF-8, UTF-16 LE or BE only) when allowed.
    void AddUnicodeBOM();
    // The encoding of the stream's data, decided once from its first chunk.
    TEncoding DetectEncoding(const unsigned char* data, size_t length);
    // Input encoding of m_oInBuffer's chunk: a leading mark decides it and is removed.
    TEncoding DetectEncoding();
    // A NUL byte in system or ISO-8859 input becomes "." with m_bHandleNullChars, else fails.
    void CheckForNullChar();
    // Whether a NUL was replaced by "." since the data was opened or rewound: what was read
    // is then not the data's own text.
    bool ReplacedNullChars() const { return m_bNullCharsReplaced; }

    // Conversions of m_oInBuffer into m_oOutBuffer; each returns the bytes produced.
    size_t ConvertUTF8ToUTF8();
    size_t ConvertUTF8ToUTF16();
    size_t ConvertUTF8ToUTF32();
    size_t ConvertUTF8ToSystem();
    size_t ConvertUTF8ToISO();
    size_t ConvertUTF16ToUTF8();
    size_t ConvertUTF16ToUTF32();
    size_t ConvertUTF16ToSystem();
    size_t ConvertUTF16ToISO();
    size_t ConvertUTF32ToUTF8();
    size_t ConvertUTF32ToUTF16();
    size_t ConvertUTF32ToSystem();
    size_t ConvertUTF32ToISO();
    size_t ConvertSystemToUTF8();
    size_t ConvertSystemToUTF16();
    size_t ConvertSystemToUTF32();
    size_t ConvertSystemToSystem();
    size_t ConvertSystemToISO();
    size_t ConvertISOToUTF8();
    size_t ConvertISOToUTF16();
    size_t ConvertISOToUTF32();
    size_t ConvertISOToISO();

    // Bytes of an unfinished character held back for the next chunk.
    size_t GetCarriedBytes() const { return m_oCarryBuffer.GetSize(); }

    // The bulk paths (plain UTF-8 decoded in one pass, text between line ends handed out in
    // one copy) are on unless switched off here; off, everything takes the general
    // per-character path, whose results and exceptions they match exactly. For checking the
    // one against the other.
    void UseBulkPaths(bool on) { m_bBulkPaths = on; }

protected:
    // Runs the conversion routine for the pair; false when the pair has none.
    bool ConvertPair(TEncoding input, TEncoding output, size_t& produced);
    // Forgets carried bytes, as at the start of new data.
    void ResetCarry() { m_oCarryBuffer.SetSize(0); }
    // Puts the carried bytes in front of the chunk in m_oInBuffer and empties the carry.
    void TakeCarry();

    VCM::CBinaryData m_oOutBuffer;     // converted bytes: what leaves the stream
    VCM::CBinaryData m_oInBuffer;      // the current chunk before conversion
    VCM::CBinaryData m_oWideBuffer;    // the chunk as 32-bit characters between decode and encode
    VCM::CBinaryData m_oCarryBuffer;   // at most 3 bytes of a character cut at the chunk's end
    bool m_bLinuxLineEndings;          // the observed line-end style is LF (false: CR LF)
    bool m_bLineEndingsKnown;          // the style was decided by the first line end seen
    bool m_bHandleNullChars;           // a NUL becomes "." instead of failing
    bool m_bNullCharsReplaced = false; // a NUL became "." since opening or rewinding
    TEncoding m_tInputEncoding;        // encoding of the data entering the stream
    TEncoding m_tOutputEncoding;       // encoding of the data leaving the stream
    TEncoding m_tDetectedEncoding;     // first DetectEncoding(data, length) result, kept
    bool m_bAddBOM;                    // a byte-order mark may be added to the output
    bool m_bFinalChunk;                // the chunk in m_oInBuffer ends the data: carry nothing
    bool m_bBulkPaths;                 // the bulk paths may be taken (true but in checks)

private:
    // Bytes at the end of m_oInBuffer that begin a character the chunk does not complete and
    // wait for the next chunk (UTF-8 and UTF-16 input; none in the final chunk).
    size_t TailToCarry(TEncoding input) const;
    // UTF-8 input to any other encoding when the chunk holds only plain text (see
    // DecodePlainUTF8); false when it does not, leaving the chunk, carry taken, to the
    // general path.
    bool ConvertPlainUTF8(TEncoding output, size_t& produced);
    // UTF-8 input to UTF-8 when the chunk holds only plain text: copied as it is; false as
    // ConvertPlainUTF8 answers it.
    bool CopyPlainUTF8(size_t& produced);
    // Decodes m_oInBuffer (after the carried bytes) into m_oWideBuffer; returns characters.
    size_t Decode(TEncoding input, TEncoding output);
    // Encodes count characters of m_oWideBuffer (or of the wide input) into m_oOutBuffer.
    size_t Encode(TEncoding output, const wchar_t* text, size_t count);
    size_t ConvertChunk(TEncoding input, TEncoding output);
    // Every character must be one a converter can encode; NUL follows m_bHandleNullChars.
    void CheckCharacters(wchar_t* text, size_t count);
    [[noreturn]] void Fail() const;
};

} // namespace TARNIX::VFH
