#include "vfh/VFHReadStream.h"

#include "vcm/VCMTimestamp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace TARNIX::VFH
{

using VCM::CString;

namespace
{

const unsigned int END_OF_DATA = 0xFFFFFFFFu;

// Whether the bytes could still grow into a byte-order mark longer than they are, so that
// the decision must wait for more data.
bool IsMarkPrefix(const unsigned char* data, size_t length)
{
    static const unsigned char s_aMarks[][4] = {{0xEF, 0xBB, 0xBF, 0},
                                                {0xFF, 0xFE, 0x00, 0x00},
                                                {0xFE, 0xFF, 0, 0},
                                                {0x00, 0x00, 0xFE, 0xFF}};
    static const size_t s_aLengths[] = {3, 4, 2, 4};
    for (size_t m = 0; m < 4; ++m)
        if (length < s_aLengths[m] && std::memcmp(data, s_aMarks[m], length) == 0)
            return true;
    return false;
}

// Pairs the read direction converts (input row, output column).
bool ReadPairSupported(TEncoding input, TEncoding output)
{
    switch (input)
    {
    case ENC_UTF8:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_UTF32 ||
               output == ENC_SYSTEM || output == ENC_ISO8859;
    case ENC_UTF16:
        return output == ENC_UTF8 || output == ENC_UTF32 || output == ENC_SYSTEM;
    case ENC_UTF32:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_SYSTEM;
    case ENC_SYSTEM:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_UTF32 ||
               output == ENC_SYSTEM;
    case ENC_ISO8859:
        return output == ENC_UTF8 || output == ENC_UTF16 || output == ENC_UTF32 ||
               output == ENC_ISO8859;
    default:
        return false;
    }
}

template <typename T>
unsigned int LoadUnit(const unsigned char* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

template <typename T>
void StoreUnit(unsigned char* data, unsigned int value)
{
    const T unit = static_cast<T>(value);
    std::memcpy(data, &unit, sizeof(T));
}

// Units before the first CR among count units of T at data (count when there is none).
template <typename T>
size_t UnitsBeforeCR(const unsigned char* data, size_t count)
{
    if constexpr (sizeof(T) == 1)
    {
        const void* cr = std::memchr(data, '\r', count);
        return cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - data) : count;
    }
    else if constexpr (sizeof(T) == sizeof(wchar_t))
    {
        if (reinterpret_cast<uintptr_t>(data) % alignof(wchar_t) == 0)
        {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
            const wchar_t* cr = std::wmemchr(text, L'\r', count);
            return cr ? static_cast<size_t>(cr - text) : count;
        }
    }
    size_t i = 0;
    while (i < count && LoadUnit<T>(data + i * sizeof(T)) != L'\r')
        ++i;
    return i;
}

} // namespace

CString EInflateException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Invalid inflate return code (%d)", m_nCode);
    return text;
}

CString EReadException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Failed to read from file '%s'", m_strPath);
    return text;
}

CReadStream::CReadStream()
    : m_wFlags(0), m_nBufferEnd(0), m_nBufferPos(0), m_nSourceBytes(0), m_pLineBuffer(nullptr),
      m_nLineBufferSize(128), m_bCalcHash(false), m_bHashStarted(false), m_bPendingCR(false),
      m_bFirstChunk(true), m_bHadMark(false), m_bLastWasCR(false), m_bHeldUnit(false),
      m_nHeldUnit(0)
{
}

CReadStream::~CReadStream()
{
    delete[] m_pLineBuffer;
}

bool CReadStream::HasLinuxLineEndings() const
{
    if (m_wFlags & STREAM_DISABLE_LINE_ENDINGS)
        return m_bLinuxLineEndings;
    return (m_wFlags & STREAM_LF) != 0;
}

bool CReadStream::NeedsConverting()
{
    if (!(m_wFlags & STREAM_TEXT))
        return false;
    if ((m_wFlags & STREAM_FORCE_CONVERT) && m_tInputEncoding != ENC_DETECT &&
        m_tOutputEncoding != ENC_DETECT)
        return true;
    return m_tInputEncoding != m_tOutputEncoding;
}

bool CReadStream::FastRead(const void*&, size_t&)
{
    return false;
}

bool CReadStream::ConvertNeeded(bool outputKnown)
{
    if (!IsTextMode())
        return false;
    if (outputKnown)
        return m_tOutputEncoding != ENC_DETECT;
    // STREAM_FORCE_CONVERT asks for validation of equal encodings too.
    return m_tOutputEncoding != m_tInputEncoding || NeedsConverting();
}

void CReadStream::ResetReadState()
{
    m_nSourceBytes = 0;
    m_nBufferPos = 0;
    m_nBufferEnd = 0;
    m_bPendingCR = false;
    m_bFirstChunk = true;
    m_bHadMark = false;
    m_bNullCharsReplaced = false;
    m_bLastWasCR = false;
    m_bHeldUnit = false;
    m_bHashStarted = false;
    // The digest starts afresh: bytes still owed to it are of no use now.
    m_nDeferFrom = 0;
    m_nDeferTo = 0;
    m_bBlockChunk = false;
    m_bChunkAhead = false;
    m_bAheadBroken = false;
    m_nAheadHashed = 0;
    m_nAheadHandedOut = 0;
    m_oKeyword.Clear();
    ResetCarry();
}

size_t CReadStream::Convert()
{
    if (!IsTextMode())
        return m_oInBuffer.GetSize();

    if (m_bFirstChunk)
    {
        TakeCarry();
        // A chunk too short to tell a mark from text waits for the next one.
        if (!m_bFinalChunk && IsMarkPrefix(m_oInBuffer.GetData(), m_oInBuffer.GetSize()))
        {
            m_oCarryBuffer.SetData(m_oInBuffer.GetData(), m_oInBuffer.GetSize());
            m_oInBuffer.SetSize(0);
            m_oOutBuffer.SetSize(0);
            return 0;
        }
        m_bFirstChunk = false;
        const size_t before = m_oInBuffer.GetSize();
        // The mark decides the input encoding and is no part of the text.
        const TEncoding input = DetectEncoding();
        m_bHadMark = m_oInBuffer.GetSize() < before;
        SetEncoding(input, m_tOutputEncoding);
    }

    size_t produced = 0;
    if (!NeedsConverting())
    {
        m_oOutBuffer.SetData(m_oInBuffer.GetData(), m_oInBuffer.GetSize());
        produced = m_oOutBuffer.GetSize();
    }
    else
    {
        TEncoding input = m_tInputEncoding;
        if (input == ENC_BINARY && m_bHandleNullChars)
            input = ENC_ISO8859;
        if (!ReadPairSupported(input, m_tOutputEncoding) ||
            !ConvertPair(input, m_tOutputEncoding, produced))
            throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    }
    return produced;
}

bool CReadStream::Refill()
{
    while (m_nBufferPos >= m_nBufferEnd)
    {
        const unsigned long long before = m_nSourceBytes;
        ReadIntoBuffer();
        if (m_nBufferPos < m_nBufferEnd)
            return true;
        if (m_nSourceBytes != before)
            continue;
        // The source has ended; bytes still carried are the data's last piece and must
        // convert completely.
        if (m_oCarryBuffer.GetSize() == 0)
            return false;
        m_oInBuffer.SetSize(0);
        m_bFinalChunk = true;
        size_t produced = 0;
        try
        {
            produced = Convert();
        }
        catch (...)
        {
            m_bFinalChunk = false;
            ResetCarry();
            throw;
        }
        m_bFinalChunk = false;
        ResetCarry();
        m_nBufferEnd = produced;
        m_nBufferPos = 0;
        return produced > 0;
    }
    return true;
}

void CReadStream::StartDigest()
{
    if (!m_bHashStarted)
    {
        m_oDigest.Init();
        m_bHashStarted = true;
    }
}

void CReadStream::FeedDigest(const void* data, size_t length)
{
    // Bytes handed out before these go first.
    FlushDeferred();
    if (!m_bCalcHash || length == 0)
        return;
    if (m_bChunkAhead)
    {
        // The digest had this chunk as it was read; what is handed out of it otherwise may
        // differ from it, and cannot be taken out of the digest again.
        m_bAheadBroken = true;
        return;
    }
    StartDigest();
    m_oDigest.Update(data, static_cast<unsigned long>(length));
}

void CReadStream::FlushDeferred()
{
    if (m_nDeferTo <= m_nDeferFrom)
        return;
    const size_t from = m_nDeferFrom;
    m_nDeferFrom = m_nDeferTo;
    StartDigest();
    m_oDigest.Update(m_aBlock.data() + from, static_cast<unsigned long>(m_nDeferTo - from));
}

unsigned char* CReadStream::TakeChunkBlock(size_t size)
{
    // A chunk given ahead is the digest's already; the block it lies in may be handed out
    // again from here on, since the chunk has all been handed out.
    m_bChunkAhead = false;
    if (m_bBlockChunk && m_nDeferFrom == 0 && m_nDeferTo > 0 && m_nDeferTo == m_nBufferEnd &&
        m_nBufferPos >= m_nBufferEnd)
    {
        // ReadRaw handed the whole chunk out, in order and nothing else between.
        StartDigest();
        const size_t length = m_nDeferTo;
        m_nDeferFrom = 0;
        m_nDeferTo = 0;
        m_oDigest.UpdateBlock(std::move(m_aBlock), length);
    }
    else
        FlushDeferred();
    m_nDeferFrom = 0;
    m_nDeferTo = 0;
    if (m_aBlock.size() < size)
        m_aBlock = m_oDigest.TakeBlock(size);
    m_bBlockChunk = true;
    return m_aBlock.data();
}

void CReadStream::ReleaseChunkBlock()
{
    FlushDeferred();
    m_nDeferFrom = 0;
    m_nDeferTo = 0;
    m_bBlockChunk = false;
    m_bChunkAhead = false;
}

void CReadStream::GiveChunkBlockAhead(size_t length)
{
    m_bChunkAhead = false;
    if (!m_bHashAhead || !m_bBlockChunk || length == 0 || !m_oDigest.IsBackground())
        return;
    length = std::min(length, m_aBlock.size());
    StartDigest();
    m_nAheadHashed += length;
    m_oDigest.UpdateBlock(std::move(m_aBlock), length);
    // Taken over (or hashed at once where no thread was to be had); a block left here keeps
    // its bytes until TakeChunkBlock replaces it.
    m_aBlock.clear();
    m_bChunkAhead = true;
}

void CReadStream::FinishDigestOnClose()
{
    FlushDeferred();
    if (!m_bCalcHash)
        return;
    if (!m_bHashStarted)
        m_oDigest.Init();
    m_bHashStarted = false;
}

unsigned int CReadStream::OutputUnit(int& byteEncoding)
{
    TEncoding unit = m_tOutputEncoding;
    if (unit == ENC_DETECT && !(m_wFlags & STREAM_DISABLE_LINE_ENDINGS))
    {
        unit = DetectEncoding(m_oOutBuffer.GetData() + std::min(m_nBufferPos, m_nBufferEnd),
                              m_nBufferEnd - std::min(m_nBufferPos, m_nBufferEnd));
        if (unit == ENC_BINARY)
            unit = ENC_ISO8859;
    }
    byteEncoding = static_cast<int>(unit);
    switch (unit)
    {
    case ENC_UTF8:
    case ENC_SYSTEM:
    case ENC_ISO8859:
    case ENC_DETECT:
        return 1;
    case ENC_UTF16:
        return 2;
    case ENC_UTF32:
        return 4;
    default:
        throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    }
}

template <typename T>
size_t CReadStream::DoRead(T* out, size_t capacity, int byteEncoding)
{
    const unsigned char* in = m_oOutBuffer.GetData() + m_nBufferPos;
    const size_t available =
        m_nBufferPos < m_nBufferEnd ? (m_nBufferEnd - m_nBufferPos) / sizeof(T) : 0;
    const bool keywords = (m_wFlags & STREAM_KEYWORD) != 0;
    const bool expand = (m_wFlags & STREAM_EXPAND_KEYWORDS) != 0;
    const bool keepLineEnds = (m_wFlags & STREAM_DISABLE_LINE_ENDINGS) != 0;
    unsigned char* target = reinterpret_cast<unsigned char*>(out);
    // Keyword output exists only while keywords are processed (or were, before the flags
    // changed); other streams skip asking for it per unit.
    const bool keywordOutput = keywords || m_oKeyword.HasPendingOutput();
    // Without keywords and with line ends converted, every unit but CR is handed out as it
    // is while no CR is pending: such runs go out in one copy.
    const bool runs = m_bBulkPaths && !keywordOutput && !keepLineEnds;

    size_t used = 0;
    size_t produced = 0;
    while (produced < capacity)
    {
        if (runs && !m_bHeldUnit && !m_bPendingCR && used < available)
        {
            const size_t room = std::min(capacity - produced, available - used);
            const size_t run = UnitsBeforeCR<T>(in + used * sizeof(T), room);
            if (run > 0)
            {
                std::memcpy(target + produced * sizeof(T), in + used * sizeof(T), run * sizeof(T));
                produced += run;
                used += run;
                continue;
            }
        }
        unsigned int c;
        if (m_bHeldUnit)
        {
            c = m_nHeldUnit;
            m_bHeldUnit = false;
        }
        else if (keywordOutput && m_oKeyword.HasPendingOutput())
        {
            c = m_oKeyword.GetOutputUnit(sizeof(T), byteEncoding);
        }
        else
        {
            if (used >= available)
                break;
            c = LoadUnit<T>(in + used * sizeof(T));
            if (keywordOutput && m_oKeyword.IsInKeyword())
            {
                const wchar_t ch = static_cast<wchar_t>(c);
                const bool taken =
                    expand ? m_oKeyword.AddCharacter(ch) : m_oKeyword.AddReadCharacter(ch);
                if (taken)
                    ++used;
                continue;
            }
            ++used;
            if (keywords && c == L'$' && m_oKeyword.IsEnabled())
            {
                m_oKeyword.StartKeyword();
                continue;
            }
        }

        if (keepLineEnds)
        {
            if (c == L'\n' && !m_bLineEndingsKnown)
            {
                m_bLineEndingsKnown = true;
                m_bLinuxLineEndings = !m_bLastWasCR;
            }
            m_bLastWasCR = c == L'\r';
            StoreUnit<T>(target + produced++ * sizeof(T), c);
            continue;
        }
        // CR LF, a lone CR and CR before anything else each give one LF, whatever the unit
        // size, so that a CR LF file reads alike in every output encoding.
        if (c == L'\n')
        {
            m_bPendingCR = false;
            StoreUnit<T>(target + produced++ * sizeof(T), L'\n');
        }
        else if (c == L'\r')
        {
            if (m_bPendingCR)
                StoreUnit<T>(target + produced++ * sizeof(T), L'\n');
            m_bPendingCR = true;
        }
        else
        {
            if (m_bPendingCR)
            {
                StoreUnit<T>(target + produced++ * sizeof(T), L'\n');
                m_bPendingCR = false;
                if (produced >= capacity)
                {
                    m_bHeldUnit = true;
                    m_nHeldUnit = c;
                    break;
                }
            }
            StoreUnit<T>(target + produced++ * sizeof(T), c);
        }
    }
    m_nBufferPos += used * sizeof(T);
    return produced;
}

size_t CReadStream::Read(void* buffer, size_t length, bool endOfData)
{
    if (!IsTextMode())
        return ReadRaw(buffer, length);

    for (;;)
    {
        bool ended = m_nBufferPos >= m_nBufferEnd && !Refill();
        int byteEncoding = 0;
        const unsigned int unit = OutputUnit(byteEncoding);
        if (!ended)
            ended = !EnsureUnit(unit);
        const size_t capacity = length / unit;
        if (capacity == 0)
            return 0;
        if ((endOfData || ended) && m_oKeyword.IsInKeyword())
            m_oKeyword.EndOfFile();

        size_t produced = 0;
        unsigned char* out = static_cast<unsigned char*>(buffer);
        switch (unit)
        {
        case 1:
            produced = DoRead(out, capacity, byteEncoding);
            break;
        case 2:
            produced = DoRead(reinterpret_cast<uint16_t*>(out), capacity, byteEncoding);
            break;
        default:
            produced = DoRead(reinterpret_cast<uint32_t*>(out), capacity, byteEncoding);
            break;
        }
        // A CR that ends the data still ends a line.
        if (produced == 0 && ended && m_bPendingCR)
        {
            m_bPendingCR = false;
            if (unit == 1)
                StoreUnit<uint8_t>(out, L'\n');
            else if (unit == 2)
                StoreUnit<uint16_t>(out, L'\n');
            else
                StoreUnit<uint32_t>(out, L'\n');
            produced = 1;
        }
        if (produced > 0)
        {
            FeedDigest(buffer, produced * unit);
            return produced * unit;
        }
        if (ended)
            return 0;
    }
}

size_t CReadStream::ReadRaw(void* buffer, size_t length)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t copied = 0;
    while (copied < length)
    {
        if (m_nBufferPos >= m_nBufferEnd && !Refill())
            break;
        const size_t n = std::min<unsigned long long>(length - copied, m_nBufferEnd - m_nBufferPos);
        std::memcpy(out + copied, m_oOutBuffer.GetData() + m_nBufferPos, n);
        HandOutRaw(out + copied, n);
        copied += n;
    }
    return copied;
}

bool CReadStream::PeekRaw(const void*& data, size_t& length)
{
    if (IsTextMode())
        return false;
    data = nullptr;
    length = 0;
    if (m_nBufferPos >= m_nBufferEnd && !Refill())
        return true;
    data = m_oOutBuffer.GetData() + m_nBufferPos;
    length = static_cast<size_t>(m_nBufferEnd - m_nBufferPos);
    return true;
}

void CReadStream::SkipRaw(size_t n)
{
    n = std::min<unsigned long long>(n, m_nBufferEnd - m_nBufferPos);
    if (n > 0)
        HandOutRaw(m_oOutBuffer.GetData() + m_nBufferPos, n);
}

void CReadStream::HandOutRaw(const unsigned char* bytes, size_t n)
{
    if (m_bChunkAhead && m_bCalcHash)
        m_nAheadHandedOut += n; // the digest had these bytes as they were read
    else if (m_bBlockChunk && m_bCalcHash)
    {
        // The digest has these bytes later from the block itself (TakeChunkBlock); bytes
        // another reader took between are not the digest's, as they never were.
        if (m_nDeferTo != m_nBufferPos)
        {
            FlushDeferred();
            m_nDeferFrom = m_nBufferPos;
        }
        m_nDeferTo = m_nBufferPos + n;
    }
    else
        FeedDigest(bytes, n);
    m_nBufferPos += n;
}

bool CReadStream::ReadExact(void* buffer, size_t length)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length)
    {
        const size_t n = Read(out + done, length - done, false);
        if (n == 0)
            break;
        done += n;
    }
    return done == length;
}

bool CReadStream::EnsureUnit(unsigned int unit)
{
    for (;;)
    {
        const size_t left = m_nBufferPos < m_nBufferEnd ? m_nBufferEnd - m_nBufferPos : 0;
        if (left >= unit)
            return true;
        // A unit cut by the chunk's end is joined with the next chunk.
        unsigned char part[4];
        if (left > 0)
            std::memcpy(part, m_oOutBuffer.GetData() + m_nBufferPos, left);
        m_nBufferPos = m_nBufferEnd;
        if (!Refill())
        {
            if (left > 0)
                throw EConversionException(m_tInputEncoding, m_tOutputEncoding);
            return false;
        }
        if (left > 0)
        {
            m_oOutBuffer.SetSize(m_nBufferEnd);
            m_oOutBuffer.Prepend(part, left);
            m_nBufferEnd += left;
        }
    }
}

unsigned int CReadStream::ReadCharacter()
{
    if (!EnsureUnit(4))
        return END_OF_DATA;
    const unsigned int c = LoadUnit<uint32_t>(m_oOutBuffer.GetData() + m_nBufferPos);
    m_nBufferPos += 4;
    return c;
}

unsigned int CReadStream::NextLineCharacter()
{
    const bool keywords = (m_wFlags & STREAM_KEYWORD) != 0;
    const bool expand = (m_wFlags & STREAM_EXPAND_KEYWORDS) != 0;
    for (;;)
    {
        if (m_oKeyword.HasPendingOutput())
            return m_oKeyword.GetOutputUnit(4, ENC_UTF32);
        const unsigned int c = ReadCharacter();
        if (c == END_OF_DATA)
        {
            if (!m_oKeyword.IsInKeyword())
                return END_OF_DATA;
            m_oKeyword.EndOfFile();
            continue;
        }
        if (m_oKeyword.IsInKeyword())
        {
            const wchar_t ch = static_cast<wchar_t>(c);
            if (!(expand ? m_oKeyword.AddCharacter(ch) : m_oKeyword.AddReadCharacter(ch)))
                m_nBufferPos -= 4; // handed back: read again outside the candidate
            continue;
        }
        if (keywords && c == L'$' && m_oKeyword.IsEnabled())
        {
            m_oKeyword.StartKeyword();
            continue;
        }
        return c;
    }
}

void CReadStream::ExpandLine(unsigned long long needed)
{
    if (m_pLineBuffer && needed <= m_nLineBufferSize)
        return;
    unsigned long long size = m_nLineBufferSize ? m_nLineBufferSize : 128;
    while (size < needed)
        size *= 2;
    wchar_t* grown = new wchar_t[size];
    if (m_pLineBuffer)
    {
        std::memcpy(grown, m_pLineBuffer, m_nLineBufferSize * sizeof(wchar_t));
        delete[] m_pLineBuffer;
    }
    m_pLineBuffer = grown;
    m_nLineBufferSize = size;
}

bool CReadStream::ReadLine(CString& line, bool& lineEnd)
{
    if (!IsTextMode() || m_tOutputEncoding != ENC_UTF32)
        throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    line.clear();
    lineEnd = false;
    ExpandLine(m_nLineBufferSize);
    unsigned long long length = 0;
    bool any = false;
    for (;;)
    {
        const unsigned int c = NextLineCharacter();
        if (c == END_OF_DATA)
            break;
        any = true;
        if (c == L'\t' && (m_wFlags & STREAM_EXPAND_TABS))
        {
            ExpandLine(length + 5);
            for (int i = 0; i < 4; ++i)
                m_pLineBuffer[length++] = L' ';
            continue;
        }
        if (c == L'\n')
        {
            if (!m_bLineEndingsKnown)
            {
                m_bLineEndingsKnown = true;
                m_bLinuxLineEndings = length == 0 || m_pLineBuffer[length - 1] != L'\r';
            }
            if (length > 0 && m_pLineBuffer[length - 1] == L'\r')
                --length;
            lineEnd = true;
            break;
        }
        ExpandLine(length + 2);
        m_pLineBuffer[length++] = static_cast<wchar_t>(c);
    }
    if (length > 0)
        line.assign(m_pLineBuffer, length);
    return any;
}

bool CReadStream::HasCmdLineConflicts(const CString& label)
{
    if (!IsTextMode() || m_tOutputEncoding != ENC_UTF32)
        throw EEncodingException(m_tInputEncoding, m_tOutputEncoding);
    CString marker(L"<<<<<<< ");
    marker += label;
    CString line;
    bool lineEnd = false;
    while (ReadLine(line, lineEnd))
        if (line == marker)
            return true;
    return false;
}

void CReadStream::SetKeywordValues(unsigned int revision, const VCM::CTimestamp& time,
                                   const CString& id)
{
    m_oKeyword.SetValues(revision, time, id);
}

size_t CReadStream::SourceReadLineEndsAsTheyStand(void* buffer, size_t length)
{
    // The line-end flag must not outlive this call, also when the read throws.
    struct CFlags
    {
        CReadStream* m_pStream;  // the stream switched to unconverted line ends
        unsigned short m_wFlags; // its flags before
        ~CFlags() { m_pStream->SetFlags(m_wFlags); }
    } saved{this, m_wFlags};
    SetFlags(static_cast<unsigned short>(saved.m_wFlags | STREAM_DISABLE_LINE_ENDINGS));
    // Keywords need the reading path. Without them nothing is left to do after the encoding
    // conversion, which the stream makes as it buffers each chunk, so the converted characters
    // are copied out as they are, which keeps large reads fast.
    if (saved.m_wFlags & STREAM_KEYWORD)
        return Read(buffer, length, false);
    const size_t got = ReadRaw(buffer, length);
    // A copy is short of a whole character only at the end of the data: text cut short there,
    // as the reading path reports it.
    if (IsTextMode() && GetOutputEncoding() == ENC_UTF32 && got % sizeof(wchar_t) != 0)
        throw EConversionException(GetInputEncoding(), GetOutputEncoding());
    // The first line end tells the data's style, as the reading path learns it.
    if (!m_bLineEndingsKnown && IsTextMode() && GetOutputEncoding() == ENC_UTF32)
    {
        const auto* text = static_cast<const wchar_t*>(buffer);
        for (size_t i = 0, n = got / sizeof(wchar_t); i < n; ++i)
        {
            if (text[i] == L'\n')
            {
                m_bLineEndingsKnown = true;
                m_bLinuxLineEndings = !m_bLastWasCR;
                break;
            }
            m_bLastWasCR = text[i] == L'\r';
        }
    }
    return got;
}

void CReadStream::SourceRequireWideText() const
{
    if (!IsTextMode() || GetOutputEncoding() != ENC_UTF32)
        throw EEncodingException(GetInputEncoding(), GetOutputEncoding());
}

const VCM::TSHA1Digest& CReadStream::GetHash()
{
    FlushDeferred();
    if (m_bAheadBroken || m_nAheadHandedOut != m_nAheadHashed)
        throw VCM::ECryptoError(L"SHA-1 digest of a stream",
                                L"the digest took bytes that were not handed out as read");
    return m_oDigest.GetDigest();
}

const VCM::TSHA1Digest& CReadStream::CalculateHash()
{
    m_bCalcHash = true;
    unsigned char block[512];
    while (Read(block, sizeof(block), false) > 0)
    {
    }
    Close();
    return GetHash();
}

void CReadStream::EnableTextMode()
{
    m_wFlags = static_cast<unsigned short>((m_wFlags & ~STREAM_RAW) | STREAM_TEXT | STREAM_LF);
}

void CReadStream::DisableTextMode()
{
    m_wFlags = static_cast<unsigned short>((m_wFlags | STREAM_RAW) & ~(STREAM_TEXT | STREAM_LF));
}

void CReadStream::ForceKeywordExpansion()
{
    m_wFlags = static_cast<unsigned short>(m_wFlags | STREAM_KEYWORD | STREAM_EXPAND_KEYWORDS);
}

} // namespace TARNIX::VFH
