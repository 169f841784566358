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
    : m_nMaxLineCount(0), m_bLongLine(false), m_bTooManyLines(false),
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
    const bool expandTabs = stream->SourceExpandsTabs();
    std::vector<wchar_t> piece(65536);
    std::wstring line;      // the unfinished line, when it spans pieces or tabs are expanded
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
            ReserveFor(stream, data, n, limitLines);
        }
        size_t i = 0;
        while (i < n && !stopped)
        {
            const wchar_t* feed = std::wmemchr(data + i, L'\n', n - i);
            const size_t end = feed ? static_cast<size_t>(feed - data) : n;
            if (!expandTabs && !pending && feed)
            {
                // A whole line inside the piece goes to the pool straight from it.
                size_t length = end - i;
                if (length > 0 && data[end - 1] == L'\r')
                    --length;
                take(data + i, length, true);
            }
            else
            {
                for (size_t k = i; k < end; ++k)
                {
                    if (data[k] == L'\t' && expandTabs)
                        line.append(4, L' ');
                    else
                    {
                        // The run up to the next tab (or the span's end) in one append.
                        size_t run = k + 1;
                        while (run < end && !(expandTabs && data[run] == L'\t'))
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
            }
            i = end + 1;
        }
    }
    if (!stopped && pending)
        take(line.data(), line.length(), false);
    if (!stopped && lastEnded)
        AddLine(CString());
}

void CDiffFile::ReserveFor(ITextSource* stream, const wchar_t* first, size_t count, bool limitLines)
{
    // Only a file tells its size up front; other streams grow the storage as they go.
    if (count == 0)
        return;
    unsigned long long bytes = 0;
    try
    {
        if (!stream->SourceSize(bytes))
            return;
    }
    catch (const EBaseException&)
    {
        return; // a hint only: reading reports the fault itself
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
    chars = std::min(chars, cap);
    // Lines estimated from the first piece's density, with a margin.
    size_t feeds = 0;
    for (const wchar_t* p = first; (p = std::wmemchr(p, L'\n', count - (p - first))) != nullptr;
         ++p)
        ++feeds;
    unsigned long long lines = (chars * (feeds + 1)) / count;
    lines += lines / 8 + 16;
    if (limitLines)
        lines = std::min<unsigned long long>(lines, MAX_LINES + 2);
    lines = std::min<unsigned long long>(lines, INT_MAX / 2);
    m_oPool.Reserve(static_cast<int>(chars));
    m_aLines.Reserve(static_cast<int>(lines));
}

void CDiffFile::AddLine(const CString& line)
{
    m_aLines.Add(m_oPool.AddString(line));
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
    const int count = GetNoLines();
    std::unique_ptr<unsigned[]> hashes(new unsigned[count > 0 ? count : 1]);
    for (int i = 0; i < count; ++i)
    {
        // Hashing adds nothing to the pool, so the characters stay where they are. The
        // stored length counts: a line may hold NUL characters.
        int length = 0;
        const wchar_t* text = GetLineData(i, length);
        hashes[i] = HashChars(text, static_cast<size_t>(length), ignoreWhitespace, ignoreCase);
    }
    m_pHashes = std::move(hashes);
    m_bHashIgnoreWhitespace = ignoreWhitespace;
    m_bHashIgnoreCase = ignoreCase;
}

bool CDiffFile::IsLineEqual(int line, const CDiffFile& other, int otherLine) const
{
    if (m_pHashes && other.m_pHashes && m_pHashes[line] != other.m_pHashes[otherLine])
        return false;
    int na = 0;
    int nb = 0;
    const wchar_t* a = GetLineData(line, na);
    const wchar_t* b = other.GetLineData(otherLine, nb);
    return TextsEqual(a, na, m_bHashIgnoreWhitespace, m_bHashIgnoreCase, b, nb,
                      other.m_bHashIgnoreWhitespace, other.m_bHashIgnoreCase);
}

uint64_t CDiffFile::GetLineKey(int line) const
{
    // The normalised characters two at a time, each pair through a multiply and a fold of
    // the high half into the low, then their number: lines equal under differing options
    // still key alike, and a text without options is read straight from the pool.
    int length = 0;
    const wchar_t* text = GetLineData(line, length);
    uint64_t key = 0x243F6A8885A308D3ULL;
    const auto mix = [&key](uint64_t value)
    {
        key = (key ^ value) * 0x9E3779B97F4A7C15ULL;
        key ^= key >> 32;
    };
    // A pair is the eight bytes of its two characters as they lie in memory, so that a text
    // without options is read from the pool eight bytes at a time.
    static_assert(sizeof(wchar_t) == 4, "line characters are 32-bit code units");
    const auto pair = [](wchar_t a, wchar_t b)
    {
        const wchar_t two[2] = {a, b};
        uint64_t both;
        std::memcpy(&both, two, sizeof(both));
        return both;
    };
    if (!m_bHashIgnoreWhitespace && !m_bHashIgnoreCase)
    {
        int i = 0;
        for (; i + 1 < length; i += 2)
        {
            uint64_t both;
            std::memcpy(&both, text + i, sizeof(both));
            mix(both);
        }
        if (i < length)
            mix(static_cast<uint32_t>(text[i]));
        mix(static_cast<uint64_t>(length));
        return key;
    }
    uint64_t count = 0;
    wchar_t held = 0;
    for (int i = 0; i < length; ++i)
    {
        if (m_bHashIgnoreWhitespace && IsBlank(text[i]))
            continue;
        const wchar_t ch = Fold(text[i], m_bHashIgnoreCase);
        if (count++ % 2 == 0)
            held = ch;
        else
            mix(pair(held, ch));
    }
    if (count % 2 != 0)
        mix(static_cast<uint32_t>(held));
    mix(count);
    return key;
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
