/*
 * Checks text encoding detection from the incremental UTF-8 scan up to whole buffers, files and
 * open descriptors. IsValidUTF8 feeds bytes into a TUTF8EncodingState that carries over from call
 * to call, SetEndOfFile closes that state once the data is known to be complete, and
 * ChooseEncoding or IsValidAscii turns its flags and counts into an answer. Random data is
 * compared with a plain reference walk, and tables pin the choice rules and their thresholds. The
 * buffer and file tests depend on the locale of the process, while the ChooseEncoding tests pass
 * the system encoding in themselves.
 */
#include "vcm/VCMEncodingDetect.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;
using namespace TARNIX::VFH;

namespace
{

using Bytes = std::vector<unsigned char>;

// Copies by the string's length, so embedded NULs survive as long as the string itself was built
// with an explicit length.
Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Picks the shortest form by range and spreads the bits in groups of six, highest first. For
// 0x1F600 the lead is F0 (no bits left above 18), followed by 9F, 98 and 80. There is no range
// check: surrogates and values above 0x10FFFF must be kept out by the caller.
void AppendUTF8(Bytes& out, unsigned int cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<unsigned char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<unsigned char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<unsigned char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<unsigned char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
}

// Reference scan over the whole data at once, written from the rules rather than as a state
// machine: walk sequence by sequence.
struct TReference
{
    bool valid = true;
    bool multiByte = false;
    bool nul = false;
    // Kept apart from valid because a sequence cut by the end of the data becomes an error only
    // when no more data can follow.
    bool openAtEnd = false;
    uint64_t nonText = 0;
};

TReference ReferenceScan(const Bytes& data)
{
    TReference r;
    // The first NUL bounds both later passes. It also clears valid, so the sequence walk is
    // skipped entirely and multiByte stays false.
    size_t end = data.size();
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == 0)
        {
            end = i;
            r.nul = true;
            r.valid = false;
            break;
        }
    for (size_t i = 0; i < end; ++i)
    {
        const unsigned char c = data[i];
        // Tab, line feed, form feed and carriage return count as text, and so does 0x7F. Each byte
        // from 0x80 up counts by itself, so C3 A9 adds 2 even though it is one valid character.
        // This pass runs to the end even when the sequences turn out to be invalid.
        if (c >= 0x80 || (c < 0x20 && c != 9 && c != 10 && c != 12 && c != 13))
            ++r.nonText;
    }
    size_t i = 0;
    while (r.valid && i < end)
    {
        const unsigned char c = data[i];
        // Length from the lead byte alone; 0 means the byte cannot start a sequence, which covers
        // stray continuations (0x80 to 0xBF) and 0xF5 to 0xFF. Only lead and continuation patterns
        // are checked, so E0 80 80 passes as valid here.
        size_t need = c < 0x80                   ? 1
                      : (c & 0xE0) == 0xC0       ? 2
                      : (c & 0xF0) == 0xE0       ? 3
                      : (c >= 0xF0 && c <= 0xF4) ? 4
                                                 : 0;
        if (need == 0)
        {
            r.valid = false;
            break;
        }
        if (i + need > end)
        {
            // Cut by the end of the data: the bytes present must still be continuations.
            for (size_t k = i + 1; k < end; ++k)
                if ((data[k] & 0xC0) != 0x80)
                    r.valid = false;
            r.openAtEnd = true;
            break;
        }
        for (size_t k = 1; k < need; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                r.valid = false;
        // Reached only by complete sequences: data ending in a lone C2 leaves this false.
        if (need > 1)
            r.multiByte = true;
        i += need;
    }
    return r;
}

TUTF8EncodingState ScanInPieces(const Bytes& data, std::mt19937& rng)
{
    TUTF8EncodingState state;
    size_t pos = 0;
    while (pos < data.size())
    {
        // Pieces of 0 to 8 bytes split sequences at arbitrary points and include empty calls,
        // which must leave the state intact. Feeding goes on after a NUL, so the scan also has to
        // cope with data arriving once it has stopped.
        const size_t n = std::min<size_t>(rng() % 9, data.size() - pos);
        IsValidUTF8(data.data() + pos, n, state);
        pos += n;
    }
    return state;
}

// The default threshold is the percentage of non-text bytes tolerated in data that is not valid
// UTF-8.
TEncoding Detect(const Bytes& data, TEncoding preferred = ENC_UNKNOWN, bool* mark = nullptr,
                 unsigned int threshold = 5)
{
    return GetBufferEncodingType(data.data(), data.size(), threshold, preferred, mark);
}

} // namespace

TEST(VCMEncodingDetect, PieceWiseScanMatchesReferenceOnRandomData)
{
    // The fixed seed makes every run draw the same data, so the round number printed on failure is
    // enough to find the case again.
    std::mt19937 rng(1234);
    // Byte pools biased towards the interesting patterns: leads, continuations, controls.
    const unsigned char pool[] = {'a',  ' ',  '\n', '\t', 0x01, 0x7F, 0x80, 0xBF, 0xC2,
                                  0xDF, 0xE0, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0x00};
    for (int round = 0; round < 3000; ++round)
    {
        Bytes data;
        const size_t length = rng() % 24;
        const bool withNul = rng() % 4 == 0;
        for (size_t i = 0; i < length; ++i)
        {
            // The NUL is last in the pool, and shortening the range by one excludes it. Only about
            // one round in four may draw it; otherwise most of the longer inputs would end early
            // and test little of the sequence logic.
            unsigned char c = pool[rng() % (sizeof(pool) - (withNul ? 0 : 1))];
            data.push_back(c);
        }
        const TReference ref = ReferenceScan(data);
        TUTF8EncodingState state = ScanInPieces(data, rng);
        ASSERT_EQ(state.m_bValidUTF8, ref.valid) << round;
        ASSERT_EQ(state.m_bBinary, ref.nul) << round;
        ASSERT_EQ(state.m_bStop, ref.nul) << round;
        ASSERT_EQ(state.m_nNonTextBytes, ref.nonText) << round;
        // The total covers all bytes handed in, including those after a NUL, whereas the non-text
        // count stops at the NUL.
        ASSERT_EQ(state.m_nTotalBytes, data.size()) << round;
        if (ref.valid)
        {
            // Compared for valid data only, since the reference stops at the first bad sequence
            // and its flag then says nothing about the rest.
            ASSERT_EQ(state.m_bMultiByte, ref.multiByte) << round;
        }
        // Before this call an open sequence still counts as valid; afterwards it does not. The
        // order of the two validity checks therefore matters.
        state.SetEndOfFile();
        ASSERT_EQ(state.m_bValidUTF8, ref.valid && !ref.openAtEnd) << round;
    }
}

TEST(VCMEncodingDetect, WellFormedTextOfEveryPlaneIsUTF8)
{
    // Characters above U+FFFF (four-byte sequences) are text like any other.
    std::mt19937 rng(99);
    // Inclusive bounds, hence the + 1 when drawing. The gaps leave out the surrogates 0xD800 to
    // 0xDFFF, the controls 0x7F to 0x9F, and 0xFFFE and 0xFFFF.
    const unsigned int ranges[][2] = {
        {0x20, 0x7E}, {0xA0, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    for (int round = 0; round < 500; ++round)
    {
        Bytes data;
        for (int i = 0; i < 40; ++i)
        {
            const auto& range = ranges[rng() % 5];
            AppendUTF8(data, range[0] + rng() % (range[1] - range[0] + 1));
        }
        TUTF8EncodingState state = ScanInPieces(data, rng);
        state.SetEndOfFile();
        ASSERT_TRUE(state.m_bValidUTF8) << round;
        ASSERT_EQ(Detect(data), ENC_UTF8) << round;
    }
    Bytes emoji = B("smile ");
    AppendUTF8(emoji, 0x1F600);
    AppendUTF8(emoji, 0x10FFFF);
    EXPECT_EQ(Detect(emoji), ENC_UTF8);
    // A state that has seen no bytes gives no evidence for UTF-8, so the system encoding passed in
    // wins.
    EXPECT_EQ(ChooseEncoding(TUTF8EncodingState(), 5, ENC_UNKNOWN, ENC_SYSTEM), ENC_SYSTEM);
}

TEST(VCMEncodingDetect, BufferTable)
{
    // The tests run in a UTF-8 locale, so rule A applies to every preference.
    std::string hundred(100, 'x');
    // A lone 0xA0 is a continuation without a lead, so both strings are invalid UTF-8 and the
    // threshold decides. With 100 bytes the count equals the percentage: 5 still passes at
    // threshold 5, 6 does not.
    std::string five = hundred, six = hundred;
    for (int i = 0; i < 5; ++i)
        five[i * 10] = static_cast<char>(0xA0);
    for (int i = 0; i < 6; ++i)
        six[i * 10] = static_cast<char>(0xA0);
    // FF FE 00 00 has to be tested before FF FE, because the UTF-32 mark begins with the UTF-16
    // one. The UTF-16 literal is split in two since a hex escape would otherwise swallow the A
    // that follows it.
    const struct
    {
        std::string data;
        TEncoding expected;
        bool mark;
    } cases[] = {
        {"", ENC_UTF8, false},
        {"plain ascii\r\n", ENC_UTF8, false},
        {"\xEF\xBB\xBFtext", ENC_UTF8, true},
        {std::string("\xFF\xFE\0\0A\0\0\0", 8), ENC_UTF32, true},
        {std::string("\xFF\xFE"
                     "A\0",
                     4),
         ENC_UTF16, true},
        {"\xFE\xFF", ENC_UTF16_BE, true},
        {std::string("\0\0\xFE\xFF", 4), ENC_UTF32_BE, true},
        // Too short for a UTF-32 mark: scanned, and its NUL makes it binary.
        {std::string("\0\0\xFE", 3), ENC_BINARY, false},
        {std::string("caf\xC3\xA9 \0 more", 11), ENC_BINARY, false},
        {"caf\xC3\xA9", ENC_UTF8, false},
        // A sequence cut at the end of a buffer does not count against it.
        {"ab\xE2\x82", ENC_UTF8, false},
        {five, ENC_SYSTEM, false},
        {six, ENC_BINARY, false},
        {"\xF8\x88\x80\x80\x80", ENC_BINARY, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.data));
        // Starts as the opposite of the expected value, so a call that fails to write the flag is
        // caught.
        bool mark = !c.mark;
        EXPECT_EQ(Detect(B(c.data), ENC_UNKNOWN, &mark), c.expected);
        EXPECT_EQ(mark, c.mark);
    }
    // A preferred binary decides at once and leaves the flag alone.
    bool untouched = true;
    EXPECT_EQ(Detect(B("\xEF\xBB\xBF"), ENC_BINARY, &untouched), ENC_BINARY);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(GetBufferEncodingType(nullptr, 0, 5, ENC_UNKNOWN), ENC_UTF8);
}

TEST(VCMEncodingDetect, ChoiceRulesForAnEightBitLocale)
{
    struct TCase
    {
        std::string data;
        TEncoding preferred;
        TEncoding system;
        TEncoding expected;
    };
    const std::string latin = "caf\xE9!"; // not UTF-8; 1 of 5 bytes non-text: 20 percent
    // Under rule B, plain ASCII does not prove UTF-8 and the preferred or system encoding stays; a
    // complete multi-byte character is what switches to UTF-8. With ISO-8859 preferred, the 20
    // percent of non-text bytes in latin is accepted although the threshold is 5, but a NUL still
    // means binary.
    const TCase cases[] = {
        // Rule A: preferred UTF-8, or a Unicode locale.
        {"", ENC_UTF8, ENC_SYSTEM, ENC_UTF8},
        {"ascii", ENC_UTF8, ENC_SYSTEM, ENC_UTF8},
        {latin, ENC_UTF8, ENC_SYSTEM, ENC_BINARY},
        {latin, ENC_UNKNOWN, ENC_UTF16, ENC_BINARY},
        // Rule B, preferred ISO-8859.
        {"", ENC_ISO8859, ENC_SYSTEM, ENC_ISO8859},
        {"caf\xC3\xA9", ENC_ISO8859, ENC_SYSTEM, ENC_UTF8},
        {latin, ENC_ISO8859, ENC_SYSTEM, ENC_ISO8859},
        {std::string("a\0b", 3), ENC_ISO8859, ENC_SYSTEM, ENC_BINARY},
        // Rule B, any other preference.
        {"", ENC_UNKNOWN, ENC_SYSTEM, ENC_SYSTEM},
        {"ascii", ENC_SYSTEM, ENC_SYSTEM, ENC_SYSTEM},
        {"caf\xC3\xA9", ENC_UNKNOWN, ENC_SYSTEM, ENC_UTF8},
        {latin, ENC_UNKNOWN, ENC_SYSTEM, ENC_BINARY},
        {std::string("a\0b", 3), ENC_UNKNOWN, ENC_SYSTEM, ENC_BINARY},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.data) + " preferred " + std::to_string(c.preferred) +
                     " system " + std::to_string(c.system));
        TUTF8EncodingState state;
        // The temporary vector lives until the end of the full expression, so the pointer is good
        // for this call only.
        IsValidUTF8(B(c.data).data(), c.data.size(), state);
        EXPECT_EQ(ChooseEncoding(state, 5, c.preferred, c.system), c.expected);
    }
    // A higher threshold lets the same Latin-1 text pass as 8-bit text.
    TUTF8EncodingState state;
    IsValidUTF8(B(latin).data(), latin.size(), state);
    EXPECT_EQ(ChooseEncoding(state, 20, ENC_UNKNOWN, ENC_SYSTEM), ENC_SYSTEM);
    EXPECT_EQ(ChooseEncoding(state, 20, ENC_UTF8, ENC_SYSTEM), ENC_SYSTEM);
}

TEST(VCMEncodingDetect, IsValidAscii)
{
    // The E9 in the last two rows is 1 byte of 4, exactly 25 percent, which shows that the
    // threshold is inclusive. A NUL or a complete multi-byte character fails even at 100.
    const struct
    {
        std::string data;
        unsigned int threshold;
        bool expected;
    } cases[] = {
        {"", 0, true},
        {"plain\ttext\n", 0, true},
        {"caf\xC3\xA9", 100, false}, // real UTF-8 is not ASCII
        {std::string("a\0", 2), 100, false},
        {"caf\xE9", 25, true},
        {"caf\xE9", 24, false},
    };
    for (const auto& c : cases)
    {
        TUTF8EncodingState state;
        IsValidUTF8(B(c.data).data(), c.data.size(), state);
        EXPECT_EQ(state.IsValidAscii(c.threshold), c.expected) << testing::PrintToString(c.data);
    }
}

TEST(VCMEncodingDetect, Files)
{
    TARNIX::TEST::CTempDir dir;
    auto detect = [&](const std::string& name, bool fullScan, bool* mark = nullptr)
    {
        // The wide string belongs to a temporary that lasts until the call returns; storing the
        // pointer first would leave it dangling.
        return GetFileEncodingType(wxString::FromUTF8(dir.Sub(name)).wc_str(), fullScan, 5,
                                   ENC_UNKNOWN, mark);
    };
    dir.WriteFile("empty", "");
    dir.WriteFile("utf32", std::string("\xFF\xFE\0\0H\0\0\0i\0\0\0", 12));
    dir.WriteFile("utf16", std::string("\xFF\xFE"
                                       "A\0",
                                       4));
    std::string cut(1000, 'a');
    cut += "\xE2\x82";
    dir.WriteFile("cut", cut);
    // A NUL past the first 16384 bytes is seen only by a full scan.
    std::string lateNul(20000, 'a');
    lateNul[17000] = '\0';
    dir.WriteFile("latenul", lateNul);
    std::string lateEmoji(600, 'b');
    lateEmoji += "\xF0\x9F\x98\x80";
    dir.WriteFile("emoji", lateEmoji);

    bool mark = true;
    EXPECT_EQ(detect("empty", true, &mark), ENC_UTF8);
    EXPECT_FALSE(mark);
    EXPECT_EQ(detect("utf32", false, &mark), ENC_UTF32);
    EXPECT_TRUE(mark);
    EXPECT_EQ(detect("utf16", true, &mark), ENC_UTF16);
    EXPECT_TRUE(mark);
    // The quick scan treats the data as possibly continuing, so the open sequence is forgiven. The
    // full scan below knows that the file ends there.
    EXPECT_EQ(detect("cut", false, &mark), ENC_UTF8);
    EXPECT_FALSE(mark);
    EXPECT_EQ(detect("cut", true), ENC_SYSTEM); // invalid at the end; 2 of 1002 non-text
    EXPECT_EQ(detect("latenul", false), ENC_UTF8);
    EXPECT_EQ(detect("latenul", true), ENC_BINARY);
    EXPECT_EQ(detect("emoji", true), ENC_UTF8);

    // Set to true so that the check below proves a failed open resets the flag.
    mark = true;
    EXPECT_EQ(detect("missing", true, &mark), ENC_UNKNOWN);
    EXPECT_FALSE(mark);
    EXPECT_EQ(detect("", true), ENC_UNKNOWN); // the folder itself cannot be read as a file
    // A preferred binary is returned without needing the file, unlike the missing file above,
    // which gives ENC_UNKNOWN.
    EXPECT_EQ(GetFileEncodingType(L"/nonexistent/file", false, 5, ENC_BINARY), ENC_BINARY);
}

// A descriptor already open gives what the path gives, on contents cut at every boundary the
// two reads have (the scan's blocks, the descriptor's larger pieces, the quick scan's limit),
// and leaves the descriptor's offset where it was.
TEST(VCMEncodingDetect, DescriptorReadsAsThePath)
{
    TARNIX::TEST::CTempDir dir;
    std::mt19937 rng(11);
    std::vector<std::string> contents = {"", "\xEF\xBB\xBFx", std::string("\xFF\xFE\0\0", 4)};
    // Sizes lie just below, on and above 512 and 16384. For kind 1, size 513 puts C3 at offset 511
    // and A9 at 512, splitting the character between blocks. For kind 2, size 16384 has its NUL as
    // the last byte within the quick scan's limit, and 16385 has it just beyond.
    for (size_t size : {511u, 512u, 513u, 16383u, 16384u, 16385u, 32769u, 70000u})
        for (int kind = 0; kind < 4; ++kind)
        {
            std::string text(size, 'a');
            if (kind == 1 && size > 2) // a character across the end of a piece
                text.replace(size - 2, 2, "\xC3\xA9");
            if (kind == 2) // a late NUL
                text[size - 1] = '\0';
            // About a third of the bytes are bare continuations, 0x80 to 0xBF, far above the 5
            // percent threshold.
            if (kind == 3)
                for (char& c : text)
                    c = static_cast<char>(rng() % 3 ? 'a' + rng() % 26 : 0x80 + rng() % 64);
            contents.push_back(text);
        }
    for (size_t i = 0; i < contents.size(); ++i)
    {
        const std::string name = "f" + std::to_string(i);
        dir.WriteFile(name, contents[i]);
        const wxString path = wxString::FromUTF8(dir.Sub(name));
        // One descriptor serves all six combinations below, so each call must read from the start
        // of the file whatever the earlier ones did.
        const int handle = ::open(dir.Sub(name).c_str(), O_RDONLY);
        ASSERT_GE(handle, 0);
        for (bool fullScan : {false, true})
            for (TEncoding preferred : {ENC_UNKNOWN, ENC_UTF8, ENC_ISO8859})
            {
                // The two flags start out different, so they can only agree if at least one call
                // has written its flag.
                bool pathMark = true;
                bool handleMark = false;
                EXPECT_EQ(GetDescriptorEncodingType(handle, fullScan, 5, preferred, &handleMark),
                          GetFileEncodingType(path.wc_str(), fullScan, 5, preferred, &pathMark))
                    << i << " " << fullScan << " " << preferred;
                EXPECT_EQ(handleMark, pathMark) << i;
            }
        // Seeking by 0 from the current position only reports the offset.
        EXPECT_EQ(::lseek(handle, 0, SEEK_CUR), 0);
        ::close(handle);
    }
    EXPECT_EQ(GetDescriptorEncodingType(-1, true, 5, ENC_UNKNOWN), ENC_UNKNOWN);
}
