/*
 * Converts text between encodings one chunk at a time: bytes in m_oInBuffer become wide characters
 * in m_oWideBuffer, then bytes of the output encoding in m_oOutBuffer. ConvertPair and the named
 * conversions at the end lead to ConvertChunk, which tries a bulk path for plain UTF-8 and
 * otherwise runs Decode and then Encode. A character cut by the end of a chunk waits in
 * m_oCarryBuffer and is put before the next chunk, so chunks must come in order, with
 * m_bFinalChunk set for the last one. DetectEncoding() belongs before the first conversion,
 * AddUnicodeBOM after it. Data that cannot be converted raises EConversionException through Fail.
 */
#include "vfh/VFHStreamBase.h"

#include "vcm/VCMEncodingDetect.h"
#include "vcm/VCMUtf8.h"

#include <wx/strconv.h>

#include <cstdint>
#include <cstring>

namespace TARNIX::VFH
{

using VCM::CString;

namespace
{

// Encodings without a case of their own, UTF-32 and the big endian ones included, fall to
// ISO-8859-1. Callers therefore have to keep them away: ConvertChunk and Encode treat UTF-32
// themselves, and ConvertPair refuses the big endian ones.
const wxMBConv& ConverterFor(TEncoding encoding)
{
    static const wxMBConvUTF16LE s_oUTF16;
    switch (encoding)
    {
    case ENC_UTF8:
        return wxConvUTF8;
    case ENC_UTF16:
        return s_oUTF16;
    case ENC_SYSTEM:
        return wxConvLibc;
    default:
        return wxConvISO8859_1;
    }
}

// Bytes at the end of a UTF-8 chunk that begin a sequence the chunk does not complete.
size_t IncompleteUTF8Tail(const unsigned char* data, size_t length)
{
    // Walks back to the last lead byte and compares the length it announces with the bytes
    // present. A chunk ending in E2 82 stops at back = 2 with needed = 3, so 2 bytes are held;
    // with E2 82 AC it stops at back = 3 and nothing is held.
    for (size_t back = 1; back <= 3 && back <= length; ++back)
    {
        const unsigned char byte = data[length - back];
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: look further back for the lead
        size_t needed = 1;
        if (byte >= 0xF0)
            needed = 4;
        else if (byte >= 0xE0)
            needed = 3;
        else if (byte >= 0xC0)
            needed = 2;
        return needed > back ? back : 0;
    }
    // The last three bytes are all continuation bytes, or the chunk is shorter and holds nothing
    // else. No sequence of up to four bytes can still be open after three of them, so the decoder
    // gets them as they are and judges them.
    return 0;
}

// Decodes UTF-8 that holds nothing unusual: only strict shortest forms (VCMUtf8's rules) and no
// NUL byte. False at the first byte outside that, with count unset. On what it accepts the
// general decoder and its character check give the same characters, so a caller may fall back
// to them for the whole chunk and get exactly what they would have given.
bool DecodePlainUTF8(const unsigned char* data, size_t length, wchar_t* out, size_t& count)
{
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    size_t i = 0;
    size_t n = 0;
    while (i < length)
    {
        // Eight ASCII bytes, none of them NUL, at a time: most text is mostly ASCII.
        if (i + 8 <= length)
        {
            uint64_t word;
            std::memcpy(&word, data + i, sizeof(word));
            // Subtracting 1 from a zero byte gives 0xFF, which sets its high bit, while 0x41 gives
            // 0x40 and stays clear; bytes from 0x80 up show through word itself. A borrow can flag
            // a 0x01 above a zero byte too, but then the word is refused anyway.
            if (((word | ((word - ONES) & ~word)) & HIGHS) == 0)
            {
                for (size_t k = 0; k < 8; ++k)
                    out[n + k] = static_cast<wchar_t>(data[i + k]);
                i += 8;
                n += 8;
                continue;
            }
        }
        const unsigned char byte = data[i];
        if (byte != 0 && byte < 0x80)
        {
            out[n++] = static_cast<wchar_t>(byte);
            ++i;
            continue;
        }
        uint32_t ch = 0;
        const size_t bytes = VCM::Utf8DecodeChar(data + i, length - i, ch);
        // NUL is refused although it is valid UTF-8, because only the general path knows whether
        // to replace it or to fail.
        if (bytes == 0 || ch == 0)
            return false;
        out[n++] = static_cast<wchar_t>(ch);
        i += bytes;
    }
    count = n;
    return true;
}

// Whether the bytes are UTF-8 that holds nothing unusual, by the rules of DecodePlainUTF8:
// such text decodes and encodes again to the same bytes on the general path.
bool IsPlainUTF8(const unsigned char* data, size_t length)
{
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    // A word holds only ASCII other than NUL when no byte has its high bit or is zero.
    const auto plain = [](uint64_t word)
    { return ((word | ((word - ONES) & ~word)) & HIGHS) == 0; };
    size_t i = 0;
    while (i < length)
    {
        // Thirty-two bytes at a time through runs of ASCII, then eight.
        while (i + 32 <= length)
        {
            uint64_t w[4];
            std::memcpy(w, data + i, sizeof(w));
            // i stays at the start of the block, and the eight-byte step below finds the place
            // within it.
            if (!(plain(w[0]) && plain(w[1]) && plain(w[2]) && plain(w[3])))
                break;
            i += 32;
        }
        // The block loop may have consumed exactly the rest, and data[i] would then lie past the
        // end.
        if (i >= length)
            break;
        if (i + 8 <= length)
        {
            uint64_t word;
            std::memcpy(&word, data + i, sizeof(word));
            // For "AB" followed by C3 A9, the lowest flagged bit is bit 23, in byte 2, so i moves
            // on by 23 / 8 = 2 and lands on C3. This counts on the first byte in memory being the
            // lowest of the word, as on a little-endian machine.
            const uint64_t flagged = (word | ((word - ONES) & ~word)) & HIGHS;
            if (flagged == 0)
            {
                i += 8;
                continue;
            }
            // The lowest flagged byte is the first that is not plain ASCII (a borrow only
            // flags bytes above a zero one).
            i += static_cast<size_t>(__builtin_ctzll(flagged)) / 8;
        }
        // After a jump this byte is NUL or not ASCII; the ASCII test below serves the last bytes,
        // when fewer than eight are left.
        const unsigned char byte = data[i];
        if (byte != 0 && byte < 0x80)
        {
            ++i;
            continue;
        }
        // Two-byte characters, the commonest outside ASCII, are taken here.
        if (byte >= 0xC2 && byte <= 0xDF && i + 1 < length && (data[i + 1] & 0xC0) == 0x80)
        {
            // Leads C2 to DF with one continuation byte give U+0080 to U+07FF, which holds no NUL,
            // surrogate or overlong form, so the decoder is not needed.
            i += 2;
            continue;
        }
        uint32_t ch = 0;
        const size_t bytes = VCM::Utf8DecodeChar(data + i, length - i, ch);
        if (bytes == 0 || ch == 0)
            return false;
        i += bytes;
    }
    return true;
}

} // namespace

const wchar_t* GetEncodingString(TEncoding encoding)
{
    switch (encoding)
    {
    case ENC_UTF8:
        return L"UTF-8";
    case ENC_UTF16:
        return L"UTF-16";
    case ENC_UTF32:
        return L"UTF-32";
    case ENC_SYSTEM:
        return L"system";
    case ENC_BINARY:
        return L"binary";
    case ENC_ISO8859:
        return L"ISO-8859";
    case ENC_UTF16_BE:
        return L"UTF-16 (big endian)";
    case ENC_UTF32_BE:
        return L"UTF-32 (big endian)";
    default:
        return L"unknown";
    }
}

CString EConversionException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Text conversion error - invalid data (%s to %s)", GetEncodingString(m_tInput),
                GetEncodingString(m_tOutput));
    return text;
}

// Gives the enum values as numbers, which keeps apart encodings that GetEncodingString can only
// call unknown, such as ENC_DETECT.
CString EEncodingException::GetErrorMessage() const
{
    CString text;
    text.Format(L"Unsupported encoding conversion (%d %d)", static_cast<int>(m_tInput),
                static_cast<int>(m_tOutput));
    return text;
}

CStreamBase::CStreamBase()
    : m_bLinuxLineEndings(true), m_bLineEndingsKnown(false), m_bHandleNullChars(false),
      m_tInputEncoding(ENC_UNKNOWN), m_tOutputEncoding(ENC_UNKNOWN),
      m_tDetectedEncoding(ENC_UNKNOWN), m_bAddBOM(true), m_bFinalChunk(false), m_bBulkPaths(true)
{
}

CStreamBase::~CStreamBase() {}

TEncoding CStreamBase::GetSystemEncoding()
{
    return VCM::GetSystemEncoding();
}

// Only the output side of ENC_SYSTEM is resolved to a concrete encoding; an ENC_SYSTEM input stays
// and is decoded with the C library's converter. When the system encoding turns out to be UTF-8 no
// byte-order mark is added, whereas an explicit ENC_UTF8 output keeps it.
void CStreamBase::SetEncoding(TEncoding input, TEncoding output)
{
    m_tInputEncoding = input;
    m_tOutputEncoding = output;
    m_bAddBOM = true;
    if (output == ENC_SYSTEM)
    {
        m_tOutputEncoding = GetSystemEncoding();
        if (m_tOutputEncoding == ENC_UTF8)
            m_bAddBOM = false;
    }
}

// Works on the converted bytes already in m_oOutBuffer, so it belongs after the first chunk's
// conversion and must run once: each call puts another mark in front. The size that conversion
// returned does not count the mark. UTF-32 output gets none.
void CStreamBase::AddUnicodeBOM()
{
    if (!m_bAddBOM)
        return;
    static const unsigned char s_abyUTF8[] = {0xEF, 0xBB, 0xBF};
    static const unsigned char s_abyUTF16LE[] = {0xFF, 0xFE};
    static const unsigned char s_abyUTF16BE[] = {0xFE, 0xFF};
    switch (m_tOutputEncoding)
    {
    case ENC_UTF8:
        m_oOutBuffer.Prepend(s_abyUTF8, sizeof(s_abyUTF8));
        break;
    case ENC_UTF16:
        m_oOutBuffer.Prepend(s_abyUTF16LE, sizeof(s_abyUTF16LE));
        break;
    case ENC_UTF16_BE:
        m_oOutBuffer.Prepend(s_abyUTF16BE, sizeof(s_abyUTF16BE));
        break;
    default:
        break;
    }
}

TEncoding CStreamBase::DetectEncoding(const unsigned char* data, size_t length)
{
    // The first definite answer holds for later calls, whatever data they bring. ENC_UNKNOWN
    // doubles as "not decided yet", so an undecided result is tried again with the next data.
    if (m_tDetectedEncoding != ENC_UNKNOWN)
        return m_tDetectedEncoding;
    m_tDetectedEncoding = m_tInputEncoding;
    if (m_tDetectedEncoding != ENC_DETECT)
        return m_tDetectedEncoding;
    m_tDetectedEncoding = VCM::GetBufferEncodingType(data, length, 5, ENC_UNKNOWN);
    return m_tDetectedEncoding;
}

// Looks at the chunk in m_oInBuffer and removes a mark found there, so it suits only the start of
// the data: further on, the same bytes would be content and be lost. A mark overrules even an
// input encoding that was set explicitly. The result is returned, not stored.
TEncoding CStreamBase::DetectEncoding()
{
    TEncoding encoding = m_tInputEncoding;
    if (encoding == ENC_DETECT)
        encoding = VCM::GetBufferEncodingType(m_oInBuffer.GetData(), m_oInBuffer.GetSize(), 5,
                                              ENC_UNKNOWN);
    const unsigned char* data = m_oInBuffer.GetData();
    const size_t size = m_oInBuffer.GetSize();
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        m_oInBuffer.TrimLeft(3);
        return ENC_UTF8;
    }
    // Must come before the UTF-16 test, since FF FE 00 00 also begins with FF FE; taken as UTF-16
    // it would leave 00 00, a NUL character, at the start of the text.
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0)
    {
        m_oInBuffer.TrimLeft(4);
        return ENC_UTF32;
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    {
        m_oInBuffer.TrimLeft(2);
        return ENC_UTF16;
    }
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
    {
        m_oInBuffer.TrimLeft(2);
        return ENC_UTF16_BE;
    }
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xFE && data[3] == 0xFF)
    {
        m_oInBuffer.TrimLeft(4);
        return ENC_UTF32_BE;
    }
    return encoding;
}

// Reports the encodings set on the stream, which need not be the pair a directly called conversion
// works with.
void CStreamBase::Fail() const
{
    throw EConversionException(m_tInputEncoding, m_tOutputEncoding);
}

// Replaces byte for byte, so the size stays the same. It fits only encodings where a zero byte is
// a character by itself: in UTF-16 the letter A is 41 00.
void CStreamBase::CheckForNullChar()
{
    const size_t size = m_oInBuffer.GetSize();
    unsigned char* data = m_oInBuffer.Allocate(size, true);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] != 0)
            continue;
        if (!m_bHandleNullChars)
            Fail();
        data[i] = '.';
        m_bNullCharsReplaced = true;
    }
}

// Checks and repairs in place, leaving count unchanged. UTF-32 input reaches it without any
// decoding, so this is where its surrogates and values beyond U+10FFFF are caught.
void CStreamBase::CheckCharacters(wchar_t* text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Unsigned, so that a value such as FF FF FF FF, negative in a signed wchar_t, compares as
        // too large instead of passing.
        const unsigned int ch = static_cast<unsigned int>(text[i]);
        if (ch == 0)
        {
            // A NUL would end the text for the converters and drop what follows.
            if (!m_bHandleNullChars)
                Fail();
            text[i] = L'.';
            m_bNullCharsReplaced = true;
        }
        else if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        {
            Fail();
        }
    }
}

// Empties the carry once it is joined, so a second call for the same chunk does nothing.
// ConvertChunk depends on this: when a bulk path gives up, Decode calls it again and finds the
// joined bytes already in m_oInBuffer.
void CStreamBase::TakeCarry()
{
    if (m_oCarryBuffer.GetSize() == 0)
        return;
    m_oInBuffer.Prepend(m_oCarryBuffer.GetData(), m_oCarryBuffer.GetSize());
    ResetCarry();
}

size_t CStreamBase::TailToCarry(TEncoding input) const
{
    // Nothing follows to complete a cut character, so its bytes go to the decoder rather than
    // being held back unnoticed.
    if (m_bFinalChunk)
        return 0;
    const unsigned char* data = m_oInBuffer.GetData();
    const size_t size = m_oInBuffer.GetSize();
    if (input == ENC_UTF8)
        return IncompleteUTF8Tail(data, size);
    // ISO-8859 has one byte per character, Decode finds a cut system character by trying, and
    // ConvertChunk splits UTF-32 itself.
    if (input != ENC_UTF16)
        return 0;
    // An odd last byte is half a unit. For 41 00 3D D8 00, keep starts at 1, the unit before it is
    // D83D, a first surrogate, so keep becomes 3 and only the letter A is decoded now.
    size_t keep = size % 2;
    if (size - keep >= 2)
    {
        const unsigned int unit = data[size - keep - 2] | (data[size - keep - 1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF)
            keep += 2; // the first half of a surrogate pair waits for its second
    }
    return keep;
}

bool CStreamBase::ConvertPlainUTF8(TEncoding output, size_t& produced)
{
    TakeCarry();
    const unsigned char* data = m_oInBuffer.GetData();
    const size_t size = m_oInBuffer.GetSize();
    const size_t length = size - TailToCarry(ENC_UTF8);
    // UTF-32 output is the decoded characters themselves: decode straight into it.
    VCM::CBinaryData& target = output == ENC_UTF32 ? m_oOutBuffer : m_oWideBuffer;
    // A byte gives at most one character, so length elements suffice; the extra one keeps the
    // allocation from being empty when all bytes are carried.
    wchar_t* wide =
        reinterpret_cast<wchar_t*>(target.Allocate((length + 1) * sizeof(wchar_t), false));
    size_t count = 0;
    // On false the input is still whole and the carry still empty, as the general path needs them;
    // the partly written target is overwritten there.
    if (!DecodePlainUTF8(data, length, wide, count))
        return false;
    // Set only after success: set earlier, the tail would be put in front of the chunk by the
    // general path's TakeCarry.
    m_oCarryBuffer.SetData(data + length, size - length);
    if (output == ENC_UTF32)
    {
        // Cuts the worst-case allocation to what was decoded: two bytes forming one character
        // leave 4 bytes, not 12.
        m_oOutBuffer.SetSize(count * sizeof(wchar_t));
        produced = m_oOutBuffer.GetSize();
    }
    else
    {
        produced = Encode(output, wide, count);
    }
    return true;
}

// Leaves the characters in m_oWideBuffer and returns their number, which may be 0 when the whole
// chunk is carried over.
size_t CStreamBase::Decode(TEncoding input, TEncoding output)
{
    TakeCarry();
    if (input == ENC_SYSTEM || input == ENC_ISO8859)
        CheckForNullChar();

    // Fetched only now, because joining the carry and replacing NULs may change the buffer.
    const unsigned char* data = m_oInBuffer.GetData();
    const size_t size = m_oInBuffer.GetSize();
    const size_t keep = TailToCarry(input);

    const wxMBConv& conv = ConverterFor(input);
    size_t length = size - keep;
    wchar_t* wide =
        reinterpret_cast<wchar_t*>(m_oWideBuffer.Allocate((length + 1) * sizeof(wchar_t), false));
    size_t count =
        length == 0 ? 0
                    : conv.ToWChar(wide, length + 1, reinterpret_cast<const char*>(data), length);
    // If the chunk ends with the first byte of a two-byte character, the first try fails and the
    // second, one byte shorter, succeeds. Invalid data further inside fails every try and ends in
    // Fail. In the final chunk a cut character is an error at once.
    if (input == ENC_SYSTEM && !m_bFinalChunk)
    {
        // A multibyte character cut at the chunk's end: hold back up to three bytes.
        for (int moved = 0; count == wxCONV_FAILED && moved < 3 && length > 0; ++moved)
        {
            --length;
            count = length == 0 ? 0
                                : conv.ToWChar(wide, length + 1,
                                               reinterpret_cast<const char*>(data), length);
        }
    }
    if (count == wxCONV_FAILED)
        Fail();
    if (input == ENC_UTF8 && output == ENC_UTF8)
    {
        // UTF-8 to UTF-8 validates by the same rules as the encoding detection.
        VCM::TUTF8EncodingState state;
        VCM::IsValidUTF8(data, length, state);
        if (!state.m_bValidUTF8)
            Fail();
    }
    // Counted from the shortened length, so this takes in the bytes held back by the retries as
    // well as those of TailToCarry.
    m_oCarryBuffer.SetData(data + length, size - length);
    CheckCharacters(wide, count);
    return count;
}

size_t CStreamBase::Encode(TEncoding output, const wchar_t* text, size_t count)
{
    if (output == ENC_UTF32)
    {
        m_oOutBuffer.SetData(text, count * sizeof(wchar_t));
        return m_oOutBuffer.GetSize();
    }
    const wxMBConv& conv = ConverterFor(output);
    // Four bytes is the most a character takes in UTF-8, and also in UTF-16 as a surrogate pair.
    // ISO-8859 needs one; the width of the system encoding is not known, so a first pass without a
    // buffer measures it.
    size_t room = count * 4;
    if (output == ENC_ISO8859)
        room = count;
    else if (output == ENC_SYSTEM)
    {
        room = count == 0 ? 0 : conv.FromWChar(nullptr, 0, text, count);
        if (room == wxCONV_FAILED)
            Fail();
    }
    char* out = reinterpret_cast<char*>(m_oOutBuffer.Allocate(room, false));
    const size_t produced = count == 0 ? 0 : conv.FromWChar(out, room, text, count);
    // Reached when the output has no code for a character, such as U+20AC in ISO-8859-1.
    if (produced == wxCONV_FAILED)
        Fail();
    m_oOutBuffer.SetSize(produced);
    return produced;
}

bool CStreamBase::CopyPlainUTF8(size_t& produced)
{
    TakeCarry();
    const unsigned char* data = m_oInBuffer.GetData();
    const size_t size = m_oInBuffer.GetSize();
    const size_t length = size - TailToCarry(ENC_UTF8);
    // Leaves before the output or the carry is touched, so that the general path can start over on
    // the joined input.
    if (!IsPlainUTF8(data, length))
        return false;
    m_oOutBuffer.SetData(data, length);
    m_oCarryBuffer.SetData(data + length, size - length);
    produced = length;
    return true;
}

size_t CStreamBase::ConvertChunk(TEncoding input, TEncoding output)
{
    // Plain UTF-8 passes the general path's checks and comes out of it as it went in: it is
    // copied. Anything else takes the general path, which decides what it gives.
    size_t produced = 0;
    if (m_bBulkPaths && input == ENC_UTF8 &&
        (output == ENC_UTF8 ? CopyPlainUTF8(produced) : ConvertPlainUTF8(output, produced)))
        return produced;
    if (input != ENC_UTF32)
    {
        const size_t count = Decode(input, output);
        return Encode(output, reinterpret_cast<const wchar_t*>(m_oWideBuffer.GetData()), count);
    }
    TakeCarry();
    const size_t size = m_oInBuffer.GetSize();
    const size_t keep = size % sizeof(wchar_t);
    // Ten bytes make two characters and leave 2 bytes, which wait for the next chunk; at the end
    // of the data they are an error.
    if (keep != 0 && m_bFinalChunk)
        Fail();
    const size_t count = (size - keep) / sizeof(wchar_t);
    wchar_t* wide =
        reinterpret_cast<wchar_t*>(m_oWideBuffer.Allocate(count * sizeof(wchar_t) + 4, false));
    // UTF-32 units are taken over as wchar_t values, so this relies on a four-byte wchar_t and the
    // machine's own byte order. The copy also gives CheckCharacters text it may write dots into.
    if (count > 0)
        std::memcpy(wide, m_oInBuffer.GetData(), count * sizeof(wchar_t));
    m_oCarryBuffer.SetData(m_oInBuffer.GetData() + size - keep, keep);
    CheckCharacters(wide, count);
    return Encode(output, wide, count);
}

// Returns false, with produced untouched, when the pair is not handled here. True with produced 0
// is possible too: the chunk then held only part of a character, now carried.
bool CStreamBase::ConvertPair(TEncoding input, TEncoding output, size_t& produced)
{
    const auto convertible = [](TEncoding e)
    {
        return e == ENC_UTF8 || e == ENC_UTF16 || e == ENC_UTF32 || e == ENC_SYSTEM ||
               e == ENC_ISO8859;
    };
    // ENC_DETECT and ENC_UNKNOWN are refused as well, so the input encoding has to be settled
    // beforehand.
    if (!convertible(input) || !convertible(output))
        return false;
    if ((input == output && (input == ENC_UTF16 || input == ENC_UTF32)) ||
        (input == ENC_ISO8859 && output == ENC_SYSTEM))
        return false;
    produced = ConvertChunk(input, output);
    return true;
}

// The pair is fixed by the function's name; the encodings set on the stream do not choose the
// conversion, they only appear in a failure's message.
#define TNX_CONVERSION(name, from, to)                                                             \
    size_t CStreamBase::name()                                                                     \
    {                                                                                              \
        return ConvertChunk(from, to);                                                             \
    }

// These are the same pairs ConvertPair accepts: UTF-16 to itself, UTF-32 to itself and ISO-8859 to
// system are absent in both places, so a change to one list concerns the other.
TNX_CONVERSION(ConvertUTF8ToUTF8, ENC_UTF8, ENC_UTF8)
TNX_CONVERSION(ConvertUTF8ToUTF16, ENC_UTF8, ENC_UTF16)
TNX_CONVERSION(ConvertUTF8ToUTF32, ENC_UTF8, ENC_UTF32)
TNX_CONVERSION(ConvertUTF8ToSystem, ENC_UTF8, ENC_SYSTEM)
TNX_CONVERSION(ConvertUTF8ToISO, ENC_UTF8, ENC_ISO8859)
TNX_CONVERSION(ConvertUTF16ToUTF8, ENC_UTF16, ENC_UTF8)
TNX_CONVERSION(ConvertUTF16ToUTF32, ENC_UTF16, ENC_UTF32)
TNX_CONVERSION(ConvertUTF16ToSystem, ENC_UTF16, ENC_SYSTEM)
TNX_CONVERSION(ConvertUTF16ToISO, ENC_UTF16, ENC_ISO8859)
TNX_CONVERSION(ConvertUTF32ToUTF8, ENC_UTF32, ENC_UTF8)
TNX_CONVERSION(ConvertUTF32ToUTF16, ENC_UTF32, ENC_UTF16)
TNX_CONVERSION(ConvertUTF32ToSystem, ENC_UTF32, ENC_SYSTEM)
TNX_CONVERSION(ConvertUTF32ToISO, ENC_UTF32, ENC_ISO8859)
TNX_CONVERSION(ConvertSystemToUTF8, ENC_SYSTEM, ENC_UTF8)
TNX_CONVERSION(ConvertSystemToUTF16, ENC_SYSTEM, ENC_UTF16)
TNX_CONVERSION(ConvertSystemToUTF32, ENC_SYSTEM, ENC_UTF32)
TNX_CONVERSION(ConvertSystemToSystem, ENC_SYSTEM, ENC_SYSTEM)
TNX_CONVERSION(ConvertSystemToISO, ENC_SYSTEM, ENC_ISO8859)
TNX_CONVERSION(ConvertISOToUTF8, ENC_ISO8859, ENC_UTF8)
TNX_CONVERSION(ConvertISOToUTF16, ENC_ISO8859, ENC_UTF16)
TNX_CONVERSION(ConvertISOToUTF32, ENC_ISO8859, ENC_UTF32)
TNX_CONVERSION(ConvertISOToISO, ENC_ISO8859, ENC_ISO8859)

#undef TNX_CONVERSION

} // namespace TARNIX::VFH
