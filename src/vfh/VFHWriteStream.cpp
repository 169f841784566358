/*
 * Takes text or raw bytes, adjusts line ends and keywords, gathers the result in a staging block
 * and turns each block into the output encoding. BeginData resets the state; Write splits text
 * into units of 1, 2 or 4 bytes, which land in the buffer that Staging picks. When the next unit
 * would pass STAGE_SIZE, Room calls the virtual Flush; an override can take the converted and
 * hashed bytes from PrepareChunk and then empty the buffers with ChunkSent. A CR, an open keyword
 * and the last two units are remembered across Write calls and chunks, so FinishText has to run
 * before the final chunk is prepared.
 */
#include "vfh/VFHWriteStream.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMTimestamp.h"

#include <algorithm>
#include <cstring>

namespace TARNIX::VFH
{

using VCM::CBinaryData;
using VCM::CString;

namespace
{

// Pairs the write direction converts (input row, output column).
bool WritePairSupported(TEncoding input, TEncoding output)
{
    // Equal encodings are absent because Convert passes them through before asking. The table is
    // narrower than the base's set of routines: ISO-8859 input to UTF-16 has a routine but is
    // refused here. An input still at ENC_DETECT is refused as well.
    switch (input)
    {
    case ENC_UTF8:
        return output == ENC_UTF16 || output == ENC_UTF32 || output == ENC_SYSTEM ||
               output == ENC_ISO8859;
    case ENC_UTF16:
        return output == ENC_UTF8 || output == ENC_UTF32 || output == ENC_SYSTEM ||
               output == ENC_ISO8859;
    case ENC_UTF32:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_SYSTEM ||
               output == ENC_ISO8859;
    case ENC_SYSTEM:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_UTF32 ||
               output == ENC_ISO8859;
    case ENC_ISO8859:
        return output == ENC_UTF8;
    default:
        return false;
    }
}

// Reads one unit in host byte order. The copy through memcpy allows data at any alignment; a
// unitSize other than 1 or 2 reads four bytes.
unsigned int LoadUnit(const unsigned char* data, unsigned int unitSize)
{
    if (unitSize == 1)
        return *data;
    if (unitSize == 2)
    {
        uint16_t value;
        std::memcpy(&value, data, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, data, 4);
    return value;
}

} // namespace

CString EDeflateException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Invalid deflate return code (%d)", m_nCode);
    return text;
}

CString EWriteException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Failed to write to file '%s'", m_strPath);
    return text;
}

CWriteStream::CWriteStream()
    : m_wFlags(0), m_nStaged(0), m_nWritten(0), m_bCalcHash(false), m_bHashStarted(false),
      m_bFirstChunkDone(false), m_bPendingCR(false), m_nPendingUnitSize(1), m_nPrevUnit(0),
      m_nPrevUnit2(0)
{
}

CWriteStream::~CWriteStream() {}

bool CWriteStream::NeedsConverting()
{
    // Without STREAM_TEXT the bytes go out unconverted even when the two encodings differ.
    return m_tInputEncoding != m_tOutputEncoding && (m_wFlags & STREAM_TEXT);
}

// The base drains nothing and leaves m_nStaged as it is, so without an override the staging buffer
// simply keeps growing.
void CWriteStream::Flush(bool) {}

void CWriteStream::BeginData(unsigned short flags)
{
    m_wFlags = flags;
    m_nWritten = 0;
    m_nStaged = 0;
    // Both buffers are emptied because the new flags may make Staging pick the other one. The
    // encodings set earlier stay in force.
    m_oInBuffer.SetSize(0);
    m_oOutBuffer.SetSize(0);
    ResetCarry();
    m_bFirstChunkDone = false;
    m_bPendingCR = false;
    m_nPrevUnit = 0;
    m_nPrevUnit2 = 0;
    m_oKeyword.Clear();
}

CBinaryData& CWriteStream::Staging()
{
    // Data that needs conversion waits in the input buffer; other data is staged directly where it
    // leaves the stream, which saves a copy. The answer can change when Convert settles the
    // encodings, so the buffer is asked for anew at each use.
    return NeedsConverting() ? m_oInBuffer : m_oOutBuffer;
}

void CWriteStream::EnableTextMode(bool on)
{
    // Both bits are cleared first, so exactly one of STREAM_TEXT and STREAM_RAW is set afterwards.
    m_wFlags = static_cast<unsigned short>(m_wFlags & ~(STREAM_TEXT | STREAM_RAW));
    m_wFlags = static_cast<unsigned short>(m_wFlags | (on ? STREAM_TEXT : STREAM_RAW));
}

void CWriteStream::Room(unsigned long long bytes)
{
    // A block filled exactly to STAGE_SIZE is not flushed yet; that happens when the next unit
    // asks for room.
    if (m_nStaged + bytes > STAGE_SIZE)
    {
        Staging().SetSize(m_nStaged);
        Flush(false);
    }
}

void CWriteStream::StageUnit(unsigned int unit, unsigned int unitSize)
{
    Room(unitSize);
    unsigned char bytes[4];
    if (unitSize == 1)
        bytes[0] = static_cast<unsigned char>(unit);
    else if (unitSize == 2)
    {
        const uint16_t value = static_cast<uint16_t>(unit);
        std::memcpy(bytes, &value, 2);
    }
    else
    {
        const uint32_t value = unit;
        std::memcpy(bytes, &value, 4);
    }
    Staging().Append(bytes, unitSize);
    m_nStaged += unitSize;
}

void CWriteStream::StageText(unsigned int c, unsigned int unitSize)
{
    // The two earlier units are saved before c replaces them. As they outlive a Write call, a CR
    // ending one call and an LF opening the next are still seen as a pair.
    const unsigned int before = m_nPrevUnit;
    const unsigned int beforeThat = m_nPrevUnit2;
    m_nPrevUnit2 = m_nPrevUnit;
    m_nPrevUnit = c;

    if (m_wFlags & STREAM_DISABLE_LINE_ENDINGS)
    {
        // Only the first LF decides the observed style. UTF-16 CR LF read as bytes is 0D 00 0A 00:
        // at 0A the previous unit is 00 and the one before it 0D, so the style is CR LF.
        if (c == L'\n' && !m_bLineEndingsKnown)
        {
            m_bLineEndingsKnown = true;
            // In byte units the CR of UTF-16 text lies two bytes before the LF.
            m_bLinuxLineEndings =
                unitSize == 1 ? (before != L'\r' && beforeThat != L'\r') : before != L'\r';
        }
        StageUnit(c, unitSize);
        return;
    }
    if (m_wFlags & STREAM_CRLF)
    {
        if (c == L'\n' && before != L'\r')
        {
            // Space for both units is reserved at once, so a flush falls before the CR and never
            // between CR and LF.
            Room(2ull * unitSize);
            StageUnit(L'\r', unitSize);
        }
        StageUnit(c, unitSize);
        // STREAM_LF is not tested: text without STREAM_CRLF gets LF handling.
        return;
    }
    // LF line ends: the CR of a CR LF pair goes; any other CR is data and stays.
    if (c == L'\r')
    {
        // A second CR proves that the held one was data. For CR CR LF the first CR is staged here,
        // the second is held and then dropped at the LF, leaving CR LF.
        if (m_bPendingCR)
            StageUnit(L'\r', m_nPendingUnitSize);
        m_bPendingCR = true;
        m_nPendingUnitSize = unitSize;
        return;
    }
    if (c == L'\n')
    {
        m_bPendingCR = false;
        StageUnit(c, unitSize);
        return;
    }
    if (m_bPendingCR)
    {
        Room(2ull * unitSize);
        StageUnit(L'\r', m_nPendingUnitSize);
        m_bPendingCR = false;
    }
    StageUnit(c, unitSize);
}

void CWriteStream::Write(const void* data, size_t length)
{
    if (!IsTextMode())
    {
        WriteRaw(data, length);
        return;
    }
    TEncoding unitEncoding = m_tInputEncoding;
    if (unitEncoding == ENC_DETECT && !(m_wFlags & STREAM_DISABLE_LINE_ENDINGS))
    {
        // The detected encoding only picks the unit size and the form of keyword output for this
        // call; Convert decides for itself on a stream still at ENC_DETECT. With line ends
        // disabled no detection is needed, and the data is handled byte by byte.
        unitEncoding = DetectEncoding(static_cast<const unsigned char*>(data), length);
        if (unitEncoding == ENC_BINARY)
            unitEncoding = ENC_ISO8859;
    }
    unsigned int unitSize;
    switch (unitEncoding)
    {
    case ENC_UTF8:
    case ENC_SYSTEM:
    case ENC_ISO8859:
    case ENC_DETECT:
        unitSize = 1;
        break;
    case ENC_UTF16:
        unitSize = 2;
        break;
    case ENC_UTF32:
        unitSize = 4;
        break;
    default:
        throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    }
    // A partial unit cannot be staged and must not vanish.
    if (length % unitSize != 0)
        throw EConversionException(m_tInputEncoding, m_tOutputEncoding);

    const unsigned char* in = static_cast<const unsigned char*>(data);
    const size_t count = length / unitSize;
    const bool keywords = (m_wFlags & STREAM_KEYWORD) != 0;
    const int byteEncoding = static_cast<int>(unitEncoding);
    // Units the line-end or keyword handling looks at; every other unit is staged as it is.
    unsigned int lineSpecial = L'\r';
    if (m_wFlags & (STREAM_DISABLE_LINE_ENDINGS | STREAM_CRLF))
        lineSpecial = L'\n';
    size_t i = 0;
    for (;;)
    {
        // Runs of ordinary units are staged in one copy. This must wait while a CR is held, since
        // the next unit decides its fate, and while a keyword is being collected or its output is
        // pending, since that text comes first.
        if (!m_bPendingCR &&
            !(keywords && (m_oKeyword.HasPendingOutput() || m_oKeyword.IsInKeyword())))
        {
            const bool dollarSpecial = keywords && m_oKeyword.IsEnabled();
            const bool lineSeen = (m_wFlags & STREAM_DISABLE_LINE_ENDINGS) && m_bLineEndingsKnown;
            size_t end = i;
            while (end < count)
            {
                const unsigned int u = LoadUnit(in + end * unitSize, unitSize);
                // Once line ends pass unchanged and the style is known, an LF needs no more
                // attention and only a dollar sign can end the run.
                if ((u == lineSpecial && !lineSeen) || (u == L'$' && dollarSpecial))
                    break;
                ++end;
            }
            if (end > i)
            {
                StagePlain(in + i * unitSize, end - i, unitSize);
                i = end;
                // The next pass finds either a special unit at i, giving an empty run that falls
                // through to the per-unit code, or the end of the input.
                continue;
            }
        }
        unsigned int c;
        // Pending keyword output is drained before more input is read, and also after the input
        // has run out. It passes through StageText like other text, so its line ends are adjusted
        // too.
        if (keywords && m_oKeyword.HasPendingOutput())
        {
            c = m_oKeyword.GetOutputUnit(unitSize, byteEncoding);
        }
        else
        {
            if (i >= count)
                break;
            c = LoadUnit(in + i * unitSize, unitSize);
            ++i;
            if (keywords)
            {
                if (m_oKeyword.IsInKeyword())
                {
                    m_oKeyword.AddCharacter(static_cast<wchar_t>(c));
                    continue;
                }
                if (c == L'$' && m_oKeyword.IsEnabled())
                {
                    m_oKeyword.StartKeyword();
                    continue;
                }
            }
        }
        StageText(c, unitSize);
    }
    Staging().SetSize(m_nStaged);
}

// Stages a run that needs no line-end or keyword work. The count must be at least 1, as the first
// unit is read unconditionally.
void CWriteStream::StagePlain(const unsigned char* units, size_t count, unsigned int unitSize)
{
    // The per-unit staging's bookkeeping: the last two units, and a flush wherever staging the
    // next unit would pass the staging block.
    if (count >= 2)
    {
        m_nPrevUnit2 = LoadUnit(units + (count - 2) * unitSize, unitSize);
        m_nPrevUnit = LoadUnit(units + (count - 1) * unitSize, unitSize);
    }
    else
    {
        m_nPrevUnit2 = m_nPrevUnit;
        m_nPrevUnit = LoadUnit(units, unitSize);
    }
    while (count > 0)
    {
        Room(unitSize);
        // At least one unit is staged per pass, so the loop ends even if Flush freed no space.
        // Otherwise only whole units that fit are taken: with 10 bytes free and 4-byte units, two
        // units or 8 bytes go in.
        size_t fit = 1;
        if (m_nStaged + unitSize <= STAGE_SIZE)
            fit = std::min<size_t>(count, (STAGE_SIZE - m_nStaged) / unitSize);
        const size_t bytes = fit * unitSize;
        CBinaryData& staging = Staging();
        staging.SetSize(m_nStaged);
        staging.Append(units, bytes);
        m_nStaged += bytes;
        units += bytes;
        count -= fit;
    }
}

void CWriteStream::WriteRaw(const void* data, size_t length)
{
    // A CR held back by line-end handling comes before these bytes.
    if (m_bPendingCR)
    {
        m_bPendingCR = false;
        StageUnit(L'\r', m_nPendingUnitSize);
    }
    CBinaryData& staging = Staging();
    staging.SetSize(m_nStaged);
    // Raw data is appended whole and never split, so a block may exceed STAGE_SIZE before it is
    // flushed.
    staging.Append(data, length);
    m_nStaged += length;
    if (m_nStaged >= STAGE_SIZE)
        Flush(false);
}

void CWriteStream::WriteLine(const wchar_t* text, size_t count, bool lineEnd)
{
    // The count is in characters, not bytes. The input encoding must have units as wide as
    // wchar_t, and the line end below is written in 32-bit units to match.
    Write(text, count * sizeof(wchar_t));
    if (!lineEnd)
        return;
    if (m_wFlags & STREAM_CRLF)
    {
        const uint32_t crlf[2] = {L'\r', L'\n'};
        // Going through WriteRaw keeps the line end out of StageText, which could otherwise alter
        // it. A CR that ends the text is therefore staged as data and not merged with the line
        // end.
        WriteRaw(crlf, sizeof(crlf));
    }
    else
    {
        const uint32_t lf = L'\n';
        WriteRaw(&lf, sizeof(lf));
    }
}

// Releases what was held back in the hope of more input: a keyword that was never closed and a
// trailing CR. Without this call before the final chunk, both would be missing from the output.
void CWriteStream::FinishText()
{
    if (m_oKeyword.IsInKeyword())
    {
        m_oKeyword.EndOfFile();
        unsigned int unitSize = 1;
        if (m_tInputEncoding == ENC_UTF16)
            unitSize = 2;
        else if (m_tInputEncoding == ENC_UTF32)
            unitSize = 4;
        while (m_oKeyword.HasPendingOutput())
            StageUnit(m_oKeyword.GetOutputUnit(unitSize, m_tInputEncoding), unitSize);
    }
    if (m_bPendingCR)
    {
        m_bPendingCR = false;
        StageUnit(L'\r', m_nPendingUnitSize);
    }
    Staging().SetSize(m_nStaged);
}

void CWriteStream::MarkFirstChunk()
{
    // An empty chunk does not count as the first, so the mark still goes in front of the first
    // real bytes.
    if (m_bFirstChunkDone || m_oOutBuffer.GetSize() == 0)
        return;
    m_bFirstChunkDone = true;
    if ((m_wFlags & STREAM_DISABLE_BOM) || !m_bAddBOM)
        return;
    static const unsigned char s_abyUTF8[] = {0xEF, 0xBB, 0xBF};
    static const unsigned char s_abyUTF16LE[] = {0xFF, 0xFE};
    static const unsigned char s_abyUTF16BE[] = {0xFE, 0xFF};
    const unsigned char* mark = nullptr;
    size_t length = 0;
    if (m_tOutputEncoding == ENC_UTF8)
        mark = s_abyUTF8, length = sizeof(s_abyUTF8);
    else if (m_tOutputEncoding == ENC_UTF16)
        mark = s_abyUTF16LE, length = sizeof(s_abyUTF16LE);
    else if (m_tOutputEncoding == ENC_UTF16_BE)
        mark = s_abyUTF16BE, length = sizeof(s_abyUTF16BE);
    // Data that begins with the mark already (a revision stored with it) keeps that one.
    if (mark && m_oOutBuffer.GetSize() >= length &&
        std::memcmp(m_oOutBuffer.GetData(), mark, length) == 0)
        return;
    AddUnicodeBOM();
}

CBinaryData& CWriteStream::Convert()
{
    if (!IsTextMode())
        return m_oOutBuffer;
    if (m_tInputEncoding == m_tOutputEncoding)
    {
        MarkFirstChunk();
        return m_oOutBuffer;
    }

    if (!m_bFirstChunkDone)
    {
        TEncoding input = m_tInputEncoding;
        TEncoding output = m_tOutputEncoding;
        if (input == ENC_DETECT)
            input = VCM::GetBufferEncodingType(m_oInBuffer.GetData(), m_oInBuffer.GetSize(), 5,
                                               ENC_UNKNOWN);
        if (output == ENC_DETECT)
            output = ENC_ISO8859;
        // Only a decision changes the encodings (and so the mark rule of a system output).
        if (input != m_tInputEncoding || output != m_tOutputEncoding)
            SetEncoding(input, output);
        if (m_tInputEncoding == m_tOutputEncoding)
        {
            // The encodings have just become equal, so from now on Staging picks m_oOutBuffer.
            // This chunk was staged in m_oInBuffer and has to be moved over by hand.
            m_oOutBuffer.SetData(m_oInBuffer.GetData(), m_oInBuffer.GetSize());
            m_oInBuffer.SetSize(0);
            MarkFirstChunk();
            return m_oOutBuffer;
        }
    }
    size_t produced = 0;
    if (!WritePairSupported(m_tInputEncoding, m_tOutputEncoding) ||
        !ConvertPair(m_tInputEncoding, m_tOutputEncoding, produced))
        throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    // A chunk may yield nothing when all its bytes are carried as part of an unfinished character;
    // the first chunk is then still to come.
    if (produced > 0)
        MarkFirstChunk();
    return m_oOutBuffer;
}

CBinaryData& CWriteStream::PrepareChunk(bool final)
{
    m_bFinalChunk = final;
    try
    {
        Convert();
    }
    catch (...)
    {
        // The flag is cleared on failure too; left set, it would make a later conversion treat a
        // character cut at the chunk's end as invalid.
        m_bFinalChunk = false;
        throw;
    }
    m_bFinalChunk = false;
    if (m_bCalcHash && m_oOutBuffer.GetSize() > 0)
    {
        if (!m_bHashStarted)
        {
            m_oDigest.Init();
            m_bHashStarted = true;
        }
        // The digest covers the bytes that leave the stream, after conversion and including any
        // byte-order mark.
        m_oDigest.Update(m_oOutBuffer.GetData(),
                         static_cast<unsigned long>(m_oOutBuffer.GetSize()));
    }
    return m_oOutBuffer;
}

void CWriteStream::ChunkSent()
{
    // The carry is left alone, because the bytes of a cut character belong to the next chunk.
    m_nStaged = 0;
    m_oInBuffer.SetSize(0);
    m_oOutBuffer.SetSize(0);
}

void CWriteStream::FinishDigestOnClose()
{
    // When no chunk had any bytes, the digest was never initialized; doing it here makes it valid
    // for empty data.
    if (m_bCalcHash && !m_bHashStarted)
    {
        m_oDigest.Init();
        m_bHashStarted = true;
    }
}

void CWriteStream::SinkSetLineEndings(bool linuxLineEndings)
{
    // Clearing both bits first matters because StageText tests STREAM_CRLF, and a leftover bit
    // would win over LF.
    m_wFlags = static_cast<unsigned short>(m_wFlags & ~(STREAM_CRLF | STREAM_LF));
    m_wFlags = static_cast<unsigned short>(m_wFlags | (linuxLineEndings ? STREAM_LF : STREAM_CRLF));
}

void CWriteStream::SetKeywordValues(unsigned int revision, const VCM::CTimestamp& time,
                                    const CString& id)
{
    m_oKeyword.SetValues(revision, time, id);
}

} // namespace TARNIX::VFH
