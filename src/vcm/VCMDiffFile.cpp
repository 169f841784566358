#include "vcm/VCMDiffFile.h"
#include "vcm/VCMException.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace TARNIX::VCM
{

namespace
{

const wchar_t* const PSZ_TOO_MANY_LINES =
    L"Tarnix will only show the first 100000 lines for performance reasons.";

bool IsBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t';
}

wchar_t Fold(wchar_t ch, bool ignoreCase)
{
    return (ignoreCase && ch >= L'a' && ch <= L'z') ? static_cast<wchar_t>(ch - 32) : ch;
}

// Equality of two line texts, each normalised by its own options as its hash was.
bool TextsEqual(const wchar_t* a, int na, bool wsA, bool caseA, const wchar_t* b, int nb, bool wsB,
                bool caseB)
{
    if (!wsA && !wsB && !caseA && !caseB)
        return na == nb && (na == 0 || std::wmemcmp(a, b, na) == 0);
    int i = 0;
    int j = 0;
    for (;;)
    {
        while (wsA && i < na && IsBlank(a[i]))
            ++i;
        while (wsB && j < nb && IsBlank(b[j]))
            ++j;
        if (i == na || j == nb)
            return i == na && j == nb;
        if (Fold(a[i], caseA) != Fold(b[j], caseB))
            return false;
        ++i;
        ++j;
    }
}

} // namespace

CDiffFile::CDiffFile()
    : m_nMaxLineCount(0), m_bLongLine(false), m_bTooManyLines(false), m_bHashed(false),
      m_bHashIgnoreWhitespace(false), m_bHashIgnoreCase(false)
{
}

CDiffFile::~CDiffFile() {}

void CDiffFile::ReadFileData(ITextSource* stream, bool limitLines)
{
    Reset();
    m_bLongLine = false;
    m_bTooManyLines = false;
    // The lenient mode must not outlive this call, also when the stream throws.
    struct CLenient
    {
        ITextSource* m_pStream; // the stream switched to lenient reading
        ~CLenient() { m_pStream->SourceHandleNullChars(false); }
    } lenient{stream};
    stream->SourceHandleNullChars(true);

    // The stream's text is taken in large pieces and split here, as ReadLine splits it (a CR
    // directly before the LF removed, a lone CR kept in its line, tabs expanded when the
    // stream asks for it): one call per piece instead of one per character. Line ends reach
    // the split as they stand: a converting read would turn a lone CR into a line break, and
    // a text merged or compared from such lines would differ from the file it came from.
    stream->SourceRequireWideText();
    if (stream->SourceExpandsTabs())
        ReadExpandingTabs(stream, limitLines);
    else
        ReadInPlace(stream, limitLines);
}

void CDiffFile::ReadInPlace(ITextSource* stream, bool limitLines)
{
    // The pieces are read straight into the pool, one after the other, and each line stays
    // where it was read: its line feed (and a CR before it) becomes its terminator. Nothing
    // is copied after the stream's own conversion.
    constexpr int PIECE = 65536; // characters asked for per read
    ReservePool(stream, limitLines);
    int lineStart = m_oPool.GetUsed(); // pool offset of the line being read
    bool lastEnded = false;            // the last line taken ended with a line feed
    bool reserved = false;             // room for the whole line array was asked for
    for (;;)
    {
        const int room = m_oPool.GetCapacity() - m_oPool.GetUsed();
        // Room for a piece and the last line's terminator; doubling when a stream tells no
        // size or understates it.
        wchar_t* const tail =
            m_oPool.Tail(room > PIECE ? room - 1 : std::max(PIECE, m_oPool.GetUsed()) + 1);
        const int ask = std::min(m_oPool.GetCapacity() - m_oPool.GetUsed() - 1, 1 << 24);
        const size_t n = stream->SourceReadLineEndsAsTheyStand(tail, static_cast<size_t>(ask) *
                                                                         sizeof(wchar_t)) /
                         sizeof(wchar_t);
        if (n == 0)
            break;
        const int pieceStart = m_oPool.GetUsed();
        m_oPool.Claim(static_cast<int>(n));
        if (!reserved)
        {
            reserved = true;
            ReserveLines(stream, tail, n, limitLines);
        }
        wchar_t* const buffer = m_oPool.GetBuffer();
        const int pieceEnd = pieceStart + static_cast<int>(n);
        int at = pieceStart;
        while (at < pieceEnd)
        {
            wchar_t* const feed =
                std::wmemchr(buffer + at, L'\n', static_cast<size_t>(pieceEnd - at));
            if (!feed)
                break;
            const int end = static_cast<int>(feed - buffer);
            int length = end - lineStart;
            *feed = L'\0';
            if (length > 0 && buffer[end - 1] == L'\r')
            {
                buffer[end - 1] = L'\0';
                --length;
            }
            if (length > LONG_LINE)
                m_bLongLine = true;
            if (limitLines && GetNoLines() >= MAX_LINES)
            {
                AddLine(PSZ_TOO_MANY_LINES);
                m_bTooManyLines = true;
                return;
            }
            m_aLines.Add(CStringRef(&m_oPool, lineStart, length));
            lastEnded = true;
            lineStart = end + 1;
            at = end + 1;
        }
    }
    const int used = m_oPool.GetUsed();
    if (lineStart < used)
    {
        // The last line, not ended by a line feed: its terminator goes after it.
        const int length = used - lineStart;
        if (length > LONG_LINE)
            m_bLongLine = true;
        if (limitLines && GetNoLines() >= MAX_LINES)
        {
            AddLine(PSZ_TOO_MANY_LINES);
            m_bTooManyLines = true;
            return;
        }
        *m_oPool.Tail(1) = L'\0';
        m_oPool.Claim(1);
        m_aLines.Add(CStringRef(&m_oPool, lineStart, length));
        return;
    }
    if (lastEnded)
        AddLine(CString());
}

void CDiffFile::ReadExpandingTabs(ITextSource* stream, bool limitLines)
{
    std::vector<wchar_t> piece(65536);
    std::wstring line;      // the unfinished line, its tabs expanded
    bool pending = false;   // characters of an unfinished line were read
    bool lastEnded = false; // the last line taken ended with a line feed
    bool stopped = false;   // the line limit was reached
    bool reserved = false;  // room for the whole text was asked for
    const auto take = [&](const wchar_t* text, size_t length, bool ended)
    {
        if (length > static_cast<size_t>(LONG_LINE))
            m_bLongLine = true;
        if (limitLines && GetNoLines() >= MAX_LINES)
        {
            AddLine(PSZ_TOO_MANY_LINES);
            m_bTooManyLines = true;
            stopped = true;
            return;
        }
        m_aLines.Add(m_oPool.AddString(text, static_cast<int>(length)));
        lastEnded = ended;
        line.clear();
        pending = false;
    };
    while (!stopped)
    {
        const size_t n =
            stream->SourceReadLineEndsAsTheyStand(piece.data(), piece.size() * sizeof(wchar_t)) /
            sizeof(wchar_t);
        if (n == 0)
            break;
        const wchar_t* const data = piece.data();
        if (!reserved)
        {
            reserved = true;
            ReservePool(stream, limitLines);
            ReserveLines(stream, data, n, limitLines);
        }
        size_t i = 0;
        while (i < n && !stopped)
        {
            const wchar_t* feed = std::wmemchr(data + i, L'\n', n - i);
            const size_t end = feed ? static_cast<size_t>(feed - data) : n;
            for (size_t k = i; k < end; ++k)
            {
                if (data[k] == L'\t')
                    line.append(4, L' ');
                else
                {
                    // The run up to the next tab (or the span's end) in one append.
                    size_t run = k + 1;
                    while (run < end && data[run] != L'\t')
                        ++run;
                    line.append(data + k, run - k);
                    k = run - 1;
                }
                pending = true;
            }
            if (feed)
            {
                if (!line.empty() && line.back() == L'\r')
                    line.pop_back();
                take(line.data(), line.length(), true);
            }
            i = end + 1;
        }
    }
    if (!stopped && pending)
        take(line.data(), line.length(), false);
    if (!stopped && lastEnded)
        AddLine(CString());
}

unsigned long long CDiffFile::SizeInChars(ITextSource* stream, bool limitLines)
{
    // Only a file tells its size up front; other streams grow the storage as they go.
    unsigned long long bytes = 0;
    try
    {
        if (!stream->SourceSize(bytes))
            return 0;
    }
    catch (const EBaseException&)
    {
        return 0; // a hint only: reading reports the fault itself
    }
    // Characters never outnumber the bytes they are decoded from (a compressed file
    // understates them, and the storage then grows as usual). A line feed becomes the
    // line's terminator, so the characters are room enough for the terminators too.
    unsigned long long chars = bytes;
    const VFH::TEncoding input = stream->SourceInputEncoding();
    if (input == VFH::ENC_UTF16)
        chars /= 2;
    else if (input == VFH::ENC_UTF32)
        chars /= 4;
    chars += 128; // the final terminator and the notice line of the line limit
    // A display load keeps only the first lines: room for them, not for a huge file.
    const unsigned long long cap =
        limitLines ? (1ULL << 22) : static_cast<unsigned long long>(INT_MAX / 2);
    return std::min(chars, cap);
}

void CDiffFile::ReservePool(ITextSource* stream, bool limitLines)
{
    const unsigned long long chars = SizeInChars(stream, limitLines);
    if (chars > 0)
        m_oPool.Reserve(static_cast<int>(chars));
}

void CDiffFile::ReserveLines(ITextSource* stream, const wchar_t* first, size_t count,
                             bool limitLines)
{
    if (count == 0)
        return;
    const unsigned long long chars = SizeInChars(stream, limitLines);
    if (chars == 0)
        return;
    // Lines estimated from the density of the first piece's start, with a margin.
    count = std::min<size_t>(count, 65536);
    size_t feeds = 0;
    for (const wchar_t* p = first; (p = std::wmemchr(p, L'\n', count - (p - first))) != nullptr;
         ++p)
        ++feeds;
    unsigned long long lines = (chars * (feeds + 1)) / count;
    lines += lines / 8 + 16;
    if (limitLines)
        lines = std::min<unsigned long long>(lines, MAX_LINES + 2);
    lines = std::min<unsigned long long>(lines, INT_MAX / 2);
    m_aLines.Reserve(static_cast<int>(lines));
}

void CDiffFile::AddLine(const CString& line)
{
    m_aLines.Add(m_oPool.AddString(line));
    // Hashes made before would lack the new line: they are made again when asked for.
    m_pHashes.reset();
}

void CDiffFile::Reset()
{
    ClearLineArray();
    m_oPool.Reset();
}

void CDiffFile::ClearLineArray()
{
    m_aLines.RemoveAll(false);
    m_pHashes.reset();
    m_bHashed = false;
}

const wchar_t* CDiffFile::GetLineData(int line, int& length) const
{
    const CStringRef& ref = m_aLines.GetAt(line);
    length = ref.GetLength();
    return static_cast<const wchar_t*>(ref);
}

CStringRef CDiffFile::GetLineText(int line, bool expandTabs)
{
    const CStringRef& ref = m_aLines.GetAt(line);
    if (!expandTabs || !m_pTabReplacement)
        return ref;
    int length = 0;
    const wchar_t* text = GetLineData(line, length);
    if (!std::wmemchr(text, L'\t', length))
        return ref;
    CString expanded;
    expanded.reserve(length + m_pTabReplacement->length() * 4);
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == L'\t')
            expanded += *m_pTabReplacement;
        else
            expanded += text[i];
    }
    return m_oPool.AddString(expanded);
}

unsigned CDiffFile::GetLineCharCount(int line, bool nonBlank) const
{
    int length = 0;
    const wchar_t* text = GetLineData(line, length);
    if (!nonBlank)
        return static_cast<unsigned>(length);
    unsigned count = 0;
    for (int i = 0; i < length; ++i)
    {
        if (!IsBlank(text[i]))
            ++count;
    }
    return count;
}

unsigned CDiffFile::HashChars(const wchar_t* text, size_t length, bool ignoreWhitespace,
                              bool ignoreCase)
{
    // Adler-32 of the characters' four bytes each, least significant first: bytes c0..c3
    // add s = c0 + c1 + c2 + c3 to the first sum and 4 * first + w, w = 4 c0 + 3 c1 + 2 c2 + c3,
    // to the second.
    static_assert(sizeof(wchar_t) == 4, "line characters are 32-bit code units");
    constexpr uint64_t BASE = 65521;
    uint64_t first = 1;
    uint64_t second = 0;
    size_t i = 0;
    if (!ignoreWhitespace && !ignoreCase)
    {
        // Every character counts: over a block of n characters the second sum grows by
        // 4 n first + sum of (4 (n - 1 - j) s_j + w_j), which sums independently per
        // character (and so in vector lanes). 32-bit sums stay exact over 256 characters.
        // Characters below U+0100 have s = c0 and w = 4 c0; a block holding any other
        // character is summed again byte by byte.
        constexpr size_t BLOCK = 256;
        while (i < length)
        {
            const uint32_t n = static_cast<uint32_t>(std::min(length - i, BLOCK));
            const wchar_t* block = text + i;
            uint32_t sums = 0;     // sum of s_j
            uint32_t weighted = 0; // sum of j s_j
            uint32_t inner = 0;    // sum of w_j
            uint32_t bits = 0;     // every character's bits
            for (uint32_t j = 0; j < n; ++j)
            {
                const uint32_t v = static_cast<uint32_t>(block[j]);
                bits |= v;
                sums += v;
                weighted += j * v;
            }
            inner = 4 * sums;
            if (bits >= 0x100)
            {
                sums = 0;
                weighted = 0;
                inner = 0;
                for (uint32_t j = 0; j < n; ++j)
                {
                    const uint32_t v = static_cast<uint32_t>(block[j]);
                    const uint32_t c0 = v & 0xFF;
                    const uint32_t c1 = (v >> 8) & 0xFF;
                    const uint32_t c2 = (v >> 16) & 0xFF;
                    const uint32_t c3 = v >> 24;
                    const uint32_t sum = c0 + c1 + c2 + c3;
                    sums += sum;
                    weighted += j * sum;
                    inner += 4 * c0 + 3 * c1 + 2 * c2 + c3;
                }
            }
            second += 4 * static_cast<uint64_t>(n) * first +
                      4 * (static_cast<uint64_t>(n - 1) * sums - weighted) + inner;
            first += sums;
            first %= BASE;
            second %= BASE;
            i += n;
        }
        return static_cast<unsigned>((second << 16) | first);
    }
    // Characters skipped or folded one at a time. 64-bit sums stay exact over a block of
    // BLOCK characters (each adds below 2^10 to the first sum), so the modulus is taken once
    // per block.
    constexpr size_t BLOCK = 4096;
    while (i < length)
    {
        const size_t stop = std::min(length, i + BLOCK);
        for (; i < stop; ++i)
        {
            const wchar_t ch = text[i];
            if (ignoreWhitespace && IsBlank(ch))
                continue;
            const uint32_t v = static_cast<uint32_t>(Fold(ch, ignoreCase));
            const uint64_t c0 = v & 0xFF;
            const uint64_t c1 = (v >> 8) & 0xFF;
            const uint64_t c2 = (v >> 16) & 0xFF;
            const uint64_t c3 = v >> 24;
            second += 4 * first + 4 * c0 + 3 * c1 + 2 * c2 + c3;
            first += c0 + c1 + c2 + c3;
        }
        first %= BASE;
        second %= BASE;
    }
    return static_cast<unsigned>((second << 16) | first);
}

unsigned CDiffFile::HashAlg(const wchar_t* text, bool ignoreWhitespace, bool ignoreCase)
{
    return HashChars(text, text ? std::wcslen(text) : 0, ignoreWhitespace, ignoreCase);
}

void CDiffFile::GenerateHash(bool ignoreWhitespace, bool ignoreCase)
{
    m_pHashes.reset();
    m_bHashed = true;
    m_bHashIgnoreWhitespace = ignoreWhitespace;
    m_bHashIgnoreCase = ignoreCase;
}

const unsigned* CDiffFile::GetFileHashes() const
{
    if (!m_bHashed || m_pHashes)
        return m_pHashes.get();
    const int count = GetNoLines();
    std::unique_ptr<unsigned[]> hashes(new unsigned[count > 0 ? count : 1]);
    for (int i = 0; i < count; ++i)
    {
        // The stored length counts: a line may hold NUL characters.
        int length = 0;
        const wchar_t* text = GetLineData(i, length);
        hashes[i] = HashChars(text, static_cast<size_t>(length), m_bHashIgnoreWhitespace,
                              m_bHashIgnoreCase);
    }
    m_pHashes = std::move(hashes);
    return m_pHashes.get();
}

bool CDiffFile::IsLineEqual(int line, const CDiffFile& other, int otherLine) const
{
    // Hashes already made reject most unequal lines at once; the texts decide.
    if (m_pHashes && other.m_pHashes && m_pHashes[line] != other.m_pHashes[otherLine])
        return false;
    int na = 0;
    int nb = 0;
    const wchar_t* a = GetLineData(line, na);
    const wchar_t* b = other.GetLineData(otherLine, nb);
    return TextsEqual(a, na, m_bHashIgnoreWhitespace, m_bHashIgnoreCase, b, nb,
                      other.m_bHashIgnoreWhitespace, other.m_bHashIgnoreCase);
}

namespace
{

// The line key's state: the characters four at a time in two lanes, each lane's eight bytes
// through a multiply and a fold of the high half into the low, so that the two chains run
// side by side; then what is left and the number of characters.
class CLineKey
{
public:
    // Four characters as they lie in memory.
    void Block(const wchar_t* four)
    {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, four, sizeof(x));
        std::memcpy(&y, four + 2, sizeof(y));
        m_nA = (m_nA ^ x) * 0x9E3779B97F4A7C15ULL;
        m_nB = (m_nB ^ y) * 0xC2B2AE3D27D4EB4FULL;
        m_nA ^= m_nA >> 32;
        m_nB ^= m_nB >> 29;
    }
    // The last up to three characters and the count of all.
    uint64_t End(const wchar_t* rest, size_t left, uint64_t count)
    {
        wchar_t four[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < left; ++i)
            four[i] = rest[i];
        if (left > 0)
            Block(four);
        uint64_t key = (m_nA ^ (m_nB << 31 | m_nB >> 33) ^ count) * 0x9E3779B97F4A7C15ULL;
        return key ^ (key >> 32);
    }

private:
    uint64_t m_nA = 0x243F6A8885A308D3ULL; // lane of the first two characters of each four
    uint64_t m_nB = 0x13198A2E03707344ULL; // lane of the last two
};

} // namespace

uint64_t CDiffFile::KeyOf(const wchar_t* text, int length, bool ignoreWhitespace, bool ignoreCase)
{
    // The normalised characters: lines equal under differing options still key alike, and a
    // text without options is read straight from the pool.
    static_assert(sizeof(wchar_t) == 4, "line characters are 32-bit code units");
    CLineKey key;
    if (!ignoreWhitespace && !ignoreCase)
    {
        const size_t n = static_cast<size_t>(length);
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            key.Block(text + i);
        return key.End(text + i, n - i, n);
    }
    wchar_t held[4];
    size_t pending = 0;
    uint64_t count = 0;
    for (int i = 0; i < length; ++i)
    {
        if (ignoreWhitespace && IsBlank(text[i]))
            continue;
        held[pending++] = Fold(text[i], ignoreCase);
        ++count;
        if (pending == 4)
        {
            key.Block(held);
            pending = 0;
        }
    }
    return key.End(held, pending, count);
}

bool CDiffFile::SameText(const wchar_t* a, int na, const CDiffFile& fa, const wchar_t* b, int nb,
                         const CDiffFile& fb)
{
    return TextsEqual(a, na, fa.m_bHashIgnoreWhitespace, fa.m_bHashIgnoreCase, b, nb,
                      fb.m_bHashIgnoreWhitespace, fb.m_bHashIgnoreCase);
}

uint64_t CDiffFile::GetLineKey(int line) const
{
    int length = 0;
    const wchar_t* text = GetLineData(line, length);
    return KeyOf(text, length, m_bHashIgnoreWhitespace, m_bHashIgnoreCase);
}

void CDiffFile::ExpandTabs(unsigned short width)
{
    m_pTabReplacement.reset(new CString(L' ', width));
}

void CDiffFile::WriteFileData(ITextSink* stream)
{
    for (int i = 0; i < GetNoLines(); ++i)
    {
        int length = 0;
        const wchar_t* text = GetLineData(i, length);
        if (length > 0)
            stream->SinkWrite(text, static_cast<size_t>(length) * sizeof(wchar_t));
    }
}

CDiffFileXMLParser::CDiffFileXMLParser() {}

CDiffFileXMLParser::~CDiffFileXMLParser() {}

void CDiffFileXMLParser::AddFormattedLine(const CString& line)
{
    m_oDiffFile.AddLine(line);
}

void CDiffFileXMLParser::ResetFormatter()
{
    m_oDiffFile.Reset();
}

bool CDiffFileXMLParser::ProcessMoreLines() const
{
    const unsigned max = m_oDiffFile.GetMaxLineCount();
    return max == 0 || static_cast<unsigned>(m_oDiffFile.GetNoLines()) <= max;
}

} // namespace TARNIX::VCM
