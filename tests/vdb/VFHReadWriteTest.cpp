/*
 * Runs the read and write streams over in-memory data and compares the result with tables, with
 * OpenSSL and with the text that went in. Many cases are repeated over several piece, step or
 * split sizes, because a CR LF, a character or a keyword may be cut between two calls and the
 * result must stay the same. ReadBlob and WriteBlob do a whole pass in one call; a test builds its
 * stream by hand when it asks for the stream's state or reads in its own steps. A stream is opened
 * or filled, given flags and encodings, and only then used, and a written blob is compared after
 * Close.
 */
#include "VFHStreamHelpers.h"

#include "vcm/VCMBinaryData.h"
#include "vfh/VFHMemReadStream.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <random>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

CMemReadStream* MemStream(const std::string& data, unsigned short flags, TEncoding in,
                          TEncoding out)
{
    // One byte more than the data, so that an empty text still asks malloc for a real block. The
    // true below goes with a malloc block; the diff file tests pass false with one from new[].
    unsigned char* block = static_cast<unsigned char*>(std::malloc(data.size() + 1));
    std::memcpy(block, data.data(), data.size());
    CMemReadStream* stream = new CMemReadStream(block, data.size(), true);
    stream->SetFlags(flags);
    stream->SetEncoding(in, out);
    return stream;
}

} // namespace

TEST(ReadStream, LineEndsGiveOneLfInEveryUnitSize)
{
    // CR LF counts as one line end, but CR CR and LF CR count as two each, which is why the
    // expected text has two double feeds.
    const std::u32string input = U"a\r\nb\rc\r\rd\n\r";
    const std::u32string expected = U"a\nb\nc\n\nd\n\n";
    // The steps are multiples of the output unit, so a Read buffer has room for at least one whole
    // unit, four bytes in UTF-32.
    for (TEncoding out : {ENC_UTF8, ENC_UTF16, ENC_UTF32})
        for (unsigned short lineFlag : {0, int(STREAM_CRLF), int(STREAM_LF)})
            for (size_t piece : {1, 2, 3, 5, 512})
                for (size_t step : {UnitOf(out), 2 * UnitOf(out), size_t(4096)})
                    EXPECT_EQ(ReadBlob(Encode(input, ENC_UTF8),
                                       static_cast<unsigned short>(STREAM_TEXT | lineFlag),
                                       ENC_UTF8, out, piece, step),
                              Encode(expected, out))
                        << out << " " << lineFlag << " " << piece << " " << step;
}

TEST(ReadStream, DisabledLineEndsPassAndDecideTheStyle)
{
    const unsigned short flags = STREAM_TEXT | STREAM_DISABLE_LINE_ENDINGS;
    for (size_t piece : {1, 2, 512})
    {
        // The first line end decides the style, whatever follows. With pieces of 2 the CR and its
        // LF arrive separately, as "x\r" and "\ny", and must still count as CR LF.
        CDBReadStream crlf;
        crlf.Open(new CMemReadPeer("x\r\ny\n", piece), flags);
        crlf.SetEncoding(ENC_UTF8, ENC_UTF8);
        EXPECT_EQ(ReadAll(crlf), "x\r\ny\n");
        EXPECT_FALSE(crlf.HasLinuxLineEndings());
        CDBReadStream lf;
        lf.Open(new CMemReadPeer("x\ny\r\n", piece), flags);
        lf.SetEncoding(ENC_UTF8, ENC_UTF8);
        EXPECT_EQ(ReadAll(lf), "x\ny\r\n");
        EXPECT_TRUE(lf.HasLinuxLineEndings());
    }
}

TEST(ReadStream, LfOfAPendingCrFillingTheBufferKeepsTheNextCharacter)
{
    CDBReadStream stream;
    stream.Open(new CMemReadPeer("a\rb", 512), STREAM_TEXT);
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    // Room for just 'a' and the LF that stands for the CR. The stream has to look at 'b' to know
    // that no LF follows the CR, so it must keep 'b' for the next Read.
    char buffer[2];
    ASSERT_EQ(stream.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "a\n");
    ASSERT_EQ(stream.Read(buffer, 2), 1u);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(stream.Read(buffer, 2), 0u);
}

TEST(ReadStream, ReadLine)
{
    // The bool tells whether a line feed ended the line. A final feed yields no further empty
    // line, a lone CR stays inside its line, and an empty text has no line at all.
    const struct
    {
        std::u32string m_strText;
        unsigned short m_wFlags;
        std::vector<std::pair<std::wstring, bool>> m_aLines;
    } cases[] = {
        {U"x\r\ny", 0, {{L"x", true}, {L"y", false}}},
        {U"", 0, {}},
        {U"\t", STREAM_EXPAND_TABS, {{L"    ", false}}},
        {U"a\rb\n\n", 0, {{L"a\rb", true}, {L"", true}}},
        {U"v $Revision: 3$\n", STREAM_KEYWORD, {{L"v $Revision:$", true}}},
    };
    for (const auto& c : cases)
        for (size_t piece : {1, 3, 512})
        {
            CDBReadStream stream;
            stream.Open(new CMemReadPeer(Encode(c.m_strText, ENC_UTF8), piece),
                        static_cast<unsigned short>(STREAM_TEXT | c.m_wFlags));
            // ReadLine hands out wide characters and therefore needs UTF-32 output; the UTF-8
            // stream at the end of this test shows the exception raised otherwise.
            stream.SetEncoding(ENC_UTF8, ENC_UTF32);
            VCM::CString line;
            bool lineEnd = false;
            for (const auto& expected : c.m_aLines)
            {
                ASSERT_TRUE(stream.ReadLine(line, lineEnd));
                EXPECT_EQ(std::wstring(line.wc_str()), expected.first);
                EXPECT_EQ(lineEnd, expected.second);
            }
            EXPECT_FALSE(stream.ReadLine(line, lineEnd));
        }
    CDBReadStream utf8;
    utf8.Open(new CMemReadPeer("x", 512), STREAM_TEXT);
    utf8.SetEncoding(ENC_UTF8, ENC_UTF8);
    VCM::CString line;
    bool lineEnd;
    // Written out instead of EXPECT_THROW because the message is compared too; ADD_FAILURE is
    // reached only when nothing was thrown.
    try
    {
        utf8.ReadLine(line, lineEnd);
        ADD_FAILURE();
    }
    catch (const EEncodingException& e)
    {
        EXPECT_EQ(e.GetErrorMessage(), L"Unsupported encoding conversion (0 0)");
    }
}

TEST(ReadStream, ConflictMarkers)
{
    CDBReadStream stream;
    stream.Open(new CMemReadPeer("a\n<<<<<<< mine\nb\n", 4), STREAM_TEXT);
    stream.SetEncoding(ENC_UTF8, ENC_UTF32);
    EXPECT_TRUE(stream.HasCmdLineConflicts(L"mine"));
    CDBReadStream other;
    // The name here merely begins with "mine", so a prefix match would wrongly report a conflict.
    other.Open(new CMemReadPeer("<<<<<<< mine2\n", 4), STREAM_TEXT);
    other.SetEncoding(ENC_UTF8, ENC_UTF32);
    EXPECT_FALSE(other.HasCmdLineConflicts(L"mine"));
}

// The digest a read stream computes is OpenSSL's SHA-1 of the bytes it handed out.
TEST(ReadStream, HashEqualsOpenSslOverTheSameBytes)
{
    std::mt19937 random(7);
    for (size_t length : {size_t(0), size_t(1), size_t(1023), size_t(5000)})
    {
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        unsigned char expected[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), expected);
        for (size_t piece : {7, 512})
        {
            CDBReadStream stream;
            // Flags of 0 ask for no text conversion, so the bytes handed out are the stored ones
            // and the digest can be compared with one taken over data.
            stream.Open(new CMemReadPeer(data, piece), 0);
            // Nothing is read beforehand: CalculateHash itself takes the stream through its data.
            const VCM::TSHA1Digest& digest = stream.CalculateHash();
            EXPECT_EQ(std::memcmp(digest.GetData(), expected, sizeof(expected)), 0) << length;
        }
    }
}

TEST(ReadStream, MemoryStreamAndAppendFromStream)
{
    std::string data(3000, 'm');
    std::unique_ptr<CMemReadStream> raw(MemStream(data, 0, ENC_UTF8, ENC_UTF8));
    size_t total = 0;
    char buffer[512];
    while (size_t n = raw->Read(buffer, sizeof(buffer)))
        total += n;
    EXPECT_EQ(total, 3000u);
    EXPECT_EQ(raw->Read(buffer, sizeof(buffer)), 0u);
    raw->Rewind();
    EXPECT_EQ(ReadAll(*raw), data);

    std::unique_ptr<CMemReadStream> five(MemStream(std::string(5000, 'x'), 0, ENC_UTF8, ENC_UTF8));
    VCM::CBinaryData block;
    // The limit is not exact: with 1000 given, 1024 bytes are kept and the result is false. The
    // stream is at its end afterwards, so the caller can't go on reading the rest.
    EXPECT_FALSE(block.AppendFromStream(five.get(), 1000));
    EXPECT_EQ(block.GetSize(), 1024u);
    EXPECT_EQ(five->Read(buffer, sizeof(buffer)), 0u);

    // A mark removed by a conversion is removed again after Rewind, and the stream tells
    // that the data had one.
    std::unique_ptr<CMemReadStream> marked(
        MemStream("\xEF\xBB\xBFhi", STREAM_TEXT, ENC_UTF8, ENC_UTF32));
    // The mark is noticed only while reading, so the answer is false until the first pass.
    EXPECT_FALSE(marked->HadByteOrderMark());
    EXPECT_EQ(ReadAll(*marked), Encode(U"hi", ENC_UTF32));
    EXPECT_TRUE(marked->HadByteOrderMark());
    marked->Rewind();
    EXPECT_EQ(ReadAll(*marked), Encode(U"hi", ENC_UTF32));
    EXPECT_TRUE(marked->HadByteOrderMark());
    const struct
    {
        const char* m_szData;
        TEncoding m_tIn, m_tOut;
        bool m_bMark;
    } marks[] = {
        {"\xEF\xBB\xBFhi", ENC_DETECT, ENC_UTF32, true},
        {"\xFF\xFEh\0", ENC_UTF16, ENC_UTF32, true},
        {"hi", ENC_UTF8, ENC_UTF32, false},
        {"", ENC_UTF8, ENC_UTF32, false},
        {"\xEF\xBBhi", ENC_ISO8859, ENC_UTF32, false},
    };
    for (const auto& m : marks)
    {
        // strlen stops at the zero byte that is the high half of the UTF-16 'h', giving 3; the
        // added 1 restores the full four bytes.
        std::unique_ptr<CMemReadStream> stream(MemStream(
            std::string(m.m_szData, std::strlen(m.m_szData) + (m.m_tIn == ENC_UTF16 ? 1 : 0)),
            STREAM_TEXT, m.m_tIn, m.m_tOut));
        ReadAll(*stream);
        EXPECT_EQ(m.m_bMark, stream->HadByteOrderMark()) << m.m_szData;
    }
}

TEST(WriteStream, LineEnds)
{
    // With STREAM_CRLF an existing CR LF is not doubled and a lone CR stays. Without a line flag
    // LF is stored, and only the CR directly before the LF is dropped, so CR CR LF becomes CR LF.
    // The CR that ends the second input must not get lost at Close.
    const struct
    {
        unsigned short m_wFlags;
        const char* m_szIn;
        const char* m_szOut;
    } cases[] = {
        {STREAM_CRLF, "a\nb\r\nc\rd", "a\r\nb\r\nc\rd"},
        {STREAM_LF, "a\nb\r\nc\rd\r", "a\nb\nc\rd\r"},
        {0, "a\r\n\r\r\nb", "a\n\r\nb"},
        {STREAM_DISABLE_LINE_ENDINGS, "a\r\nb\rc\n", "a\r\nb\rc\n"},
    };
    // A split of 1 puts CR and LF into separate Write calls, so the stream has to remember the CR
    // from one call to the next.
    for (const auto& c : cases)
        for (size_t split = 1; split <= 4; ++split)
            EXPECT_EQ(WriteBlob(c.m_szIn,
                                static_cast<unsigned short>(STREAM_TEXT | STREAM_DISABLE_BOM |
                                                            c.m_wFlags),
                                ENC_UTF8, ENC_UTF8, split),
                      c.m_szOut)
                << c.m_szIn << " " << split;
    // In UTF-32 units too; across the 4096-byte staging boundary.
    std::u32string longText(1023, U'x');
    // The 1023 characters take 4092 bytes, so the CR fills the first 4096 and the LF starts the
    // next chunk.
    longText += U"\r\ny";
    EXPECT_EQ(
        WriteBlob(Encode(longText, ENC_UTF32), STREAM_TEXT | STREAM_CRLF, ENC_UTF32, ENC_UTF32),
        Encode(longText, ENC_UTF32));
}

TEST(WriteStream, ChunksAndMarks)
{
    // WriteBlob assigns the whole record, so the second call replaces the sizes of the first
    // instead of adding to them.
    TBlob blob;
    WriteBlob(std::string(10000, 't'), STREAM_TEXT | STREAM_DISABLE_BOM, ENC_UTF8, ENC_UTF8, 0,
              &blob);
    EXPECT_EQ(blob.m_aWriteSizes, (std::vector<size_t>{4096, 4096, 1808}));
    // The mark goes in front of the first chunk only.
    WriteBlob(std::string(10000, 't'), STREAM_TEXT, ENC_UTF8, ENC_UTF8, 0, &blob);
    EXPECT_EQ(blob.m_aWriteSizes, (std::vector<size_t>{4099, 4096, 1808}));
    EXPECT_EQ(blob.m_strBytes, "\xEF\xBB\xBF" + std::string(10000, 't'));

    EXPECT_EQ(WriteBlob("ab", STREAM_TEXT, ENC_UTF8, ENC_UTF8), "\xEF\xBB\xBF"
                                                                "ab");
    EXPECT_EQ(WriteBlob("ab", STREAM_TEXT | STREAM_DISABLE_BOM, ENC_UTF8, ENC_UTF8), "ab");
    EXPECT_EQ(WriteBlob(Encode(U"ab", ENC_UTF32), STREAM_TEXT, ENC_UTF32, ENC_UTF16),
              "\xFF\xFE" + Encode(U"ab", ENC_UTF16));
    EXPECT_EQ(
        WriteBlob(Encode(U"ab", ENC_UTF32), STREAM_TEXT | STREAM_DISABLE_BOM, ENC_UTF32, ENC_UTF16),
        Encode(U"ab", ENC_UTF16));
    EXPECT_EQ(WriteBlob("ab", STREAM_TEXT, ENC_UTF8, ENC_UTF32), Encode(U"ab", ENC_UTF32));
    // The mark travels with the first chunk, so an empty text leaves an empty blob, not a lone
    // mark.
    EXPECT_EQ(WriteBlob("", STREAM_TEXT, ENC_UTF32, ENC_UTF16), "");
}

TEST(WriteStream, StyleLineAndUnsupportedInput)
{
    CDBWriteStream stream;
    TBlob blob;
    stream.Open(new CMemWritePeer(blob), STREAM_TEXT | STREAM_DISABLE_LINE_ENDINGS);
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    stream.Write("x\ry\n", 4);
    EXPECT_FALSE(stream.HasLinuxLineEndings());
    stream.Close();

    TBlob lines;
    CDBWriteStream wide;
    wide.Open(new CMemWritePeer(lines), STREAM_TEXT | STREAM_CRLF);
    wide.SetEncoding(ENC_UTF32, ENC_UTF32);
    wide.WriteLine(L"abc", 3, true);
    wide.Close();
    // Three characters plus CR and LF make five units of four bytes.
    EXPECT_EQ(lines.m_strBytes.size(), 20u);

    CDBWriteStream bigEndian;
    TBlob unused;
    bigEndian.Open(new CMemWritePeer(unused), STREAM_TEXT);
    // SetEncoding accepts the pair; the unsupported input shows only at the first Write.
    bigEndian.SetEncoding(ENC_UTF16_BE, ENC_UTF8);
    EXPECT_THROW(bigEndian.Write("ab", 2), EEncodingException);
}

// Model test: what a write stream stored, read back with the inverse settings, is what went
// in, for random text, encodings, line ends, keywords, compression and piece sizes.
TEST(StreamRoundTrip, RandomTextComesBackAsWritten)
{
    std::mt19937 random(20100101);
    // There is no CR, because reading would turn a lone one into LF and the text could not come
    // back. The others take one to four bytes in UTF-8, one needs two UTF-16 units, and '$', ':'
    // and 'R' make broken keyword starts likely.
    const char32_t alphabet[] = {U'a',      U'Z',      U' ',          U'\n', U'$', U':',
                                 U'\u00e9', U'\u20ac', U'\U0001F600', U'\t', U'R'};
    const TEncoding encodings[] = {ENC_UTF8, ENC_UTF16, ENC_UTF32};
    for (int round = 0; round < 150; ++round)
    {
        std::u32string text;
        // Every tenth round may reach 8999 characters and so run over several 4096-byte chunks;
        // the others stay below 300.
        const size_t length = random() % (round % 10 == 0 ? 9000 : 300);
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        // STREAM_KEYWORD is not set in this test, so these must pass through both streams
        // unchanged.
        if (random() % 3 == 0)
            text += U" $Revision:$ $Id:$ ";
        const TEncoding caller = encodings[random() % 3];
        const TEncoding stored = encodings[random() % 3];
        unsigned short flags = STREAM_TEXT;
        if (random() % 2)
            flags |= STREAM_ZLIB;
        if (random() % 2)
            flags |= STREAM_DISABLE_BOM;
        const bool crlf = random() % 2;
        // Writing: LF text becomes CR LF in the store, or stays LF.
        const unsigned short writeFlags =
            static_cast<unsigned short>(flags | (crlf ? STREAM_CRLF : STREAM_LF));
        // Splits are whole units of the caller's encoding, though one may still fall between the
        // two UTF-16 units of a single character.
        const std::string blob = WriteBlob(Encode(text, caller), writeFlags, caller, stored,
                                           UnitOf(caller) * (1 + random() % 7));
        // The peer's piece is counted in bytes and may cut a stored unit anywhere. The read flags
        // name no line style, since CR LF comes back as LF in any case.
        const std::string back = ReadBlob(blob, flags, stored, caller, 1 + random() % 600,
                                          UnitOf(caller) * (1 + random() % 50));
        // Equal encodings are read back unconverted: the mark the write gave stays.
        std::string expected = Encode(text, caller);
        // UTF-32 gets no mark when written, hence the empty string for it; an empty text has none
        // either.
        if (caller == stored && !(flags & STREAM_DISABLE_BOM) && !text.empty())
            expected = (caller == ENC_UTF8    ? std::string("\xEF\xBB\xBF")
                        : caller == ENC_UTF16 ? std::string("\xFF\xFE")
                                              : std::string()) +
                       expected;
        // Stops at the first failing round, as later ones would add little; the fixed seed makes
        // the round number enough to repeat it.
        ASSERT_EQ(back, expected) << "round " << round;
    }
}
