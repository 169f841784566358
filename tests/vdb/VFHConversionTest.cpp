#include "VFHStreamHelpers.h"

#include "common/TestTempDir.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHMemReadStream.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

// Text holding one-, two-, three- and four-byte UTF-8 characters (a UTF-16 surrogate pair).
const std::u32string s_strUnicode = U"ab\u00e9\u20ac\U0001F600x\u4e2d\u6587\U00010348 end";
// Text every encoding can hold, ISO-8859-1 included.
const std::u32string s_strLatin = U"caf\u00e9 na\u00efve \u00ff\u00a0z";

struct TPair
{
    TEncoding m_tIn;
    TEncoding m_tOut;
};

const std::u32string& SampleFor(const TPair& pair)
{
    return pair.m_tIn == ENC_ISO8859 || pair.m_tOut == ENC_ISO8859 ? s_strLatin : s_strUnicode;
}

std::u32string Repeat(const std::u32string& text, size_t times)
{
    std::u32string out;
    for (size_t i = 0; i < times; ++i)
    {
        out += text;
        out += static_cast<char32_t>(U'0' + i % 10);
    }
    return out;
}

} // namespace

TEST(StreamBase, EncodingNamesAndMessages)
{
    EXPECT_STREQ(GetEncodingString(ENC_UTF8), L"UTF-8");
    EXPECT_STREQ(GetEncodingString(ENC_UTF16_BE), L"UTF-16 (big endian)");
    EXPECT_STREQ(GetEncodingString(ENC_DETECT), L"unknown");
    EXPECT_STREQ(GetEncodingString(static_cast<TEncoding>(12)), L"unknown");
    EXPECT_EQ(EConversionException(ENC_UTF8, ENC_UTF32).GetErrorMessage(),
              L"Text conversion error - invalid data (UTF-8 to UTF-32)");
    EXPECT_EQ(EEncodingException(ENC_ISO8859, ENC_SYSTEM).GetErrorMessage(),
              L"Unsupported encoding conversion (5 3)");
}

TEST(StreamBase, SystemOutputInUtf8LocaleHasNoMark)
{
    ASSERT_EQ(CStreamBase::GetSystemEncoding(), ENC_UTF8);
    // A write stream converting UTF-32 to system text (UTF-8 here) writes no mark; to UTF-8
    // named as such it does.
    const std::string text = Encode(U"A", ENC_UTF32);
    EXPECT_EQ(WriteBlob(text, STREAM_TEXT, ENC_UTF32, ENC_SYSTEM), "A");
    EXPECT_EQ(WriteBlob(text, STREAM_TEXT, ENC_UTF32, ENC_UTF8), "\xEF\xBB\xBF"
                                                                 "A");
}

// Every pair the read direction converts gives the reference encoding, whatever piece size
// the source hands out: cut UTF-8 sequences, surrogate pairs and odd bytes are carried.
TEST(StreamBase, ReadConversionIsIndependentOfChunkBoundaries)
{
    const TPair pairs[] = {
        {ENC_UTF8, ENC_UTF16},    {ENC_UTF8, ENC_UTF32},    {ENC_UTF8, ENC_SYSTEM},
        {ENC_UTF8, ENC_ISO8859},  {ENC_UTF16, ENC_UTF8},    {ENC_UTF16, ENC_UTF32},
        {ENC_UTF16, ENC_SYSTEM},  {ENC_UTF32, ENC_UTF8},    {ENC_UTF32, ENC_UTF16},
        {ENC_UTF32, ENC_SYSTEM},  {ENC_SYSTEM, ENC_UTF8},   {ENC_SYSTEM, ENC_UTF16},
        {ENC_SYSTEM, ENC_UTF32},  {ENC_SYSTEM, ENC_SYSTEM}, {ENC_ISO8859, ENC_UTF8},
        {ENC_ISO8859, ENC_UTF16}, {ENC_ISO8859, ENC_UTF32}, {ENC_ISO8859, ENC_ISO8859}};
    const unsigned short flags = STREAM_TEXT | STREAM_DISABLE_LINE_ENDINGS | STREAM_FORCE_CONVERT;
    for (const TPair& pair : pairs)
    {
        const std::u32string& text = SampleFor(pair);
        const std::string stored = Encode(text, pair.m_tIn);
        const std::string expected = Encode(text, pair.m_tOut);
        for (size_t piece = 1; piece <= 24; ++piece)
            ASSERT_EQ(ReadBlob(stored, flags, pair.m_tIn, pair.m_tOut, piece), expected)
                << pair.m_tIn << "->" << pair.m_tOut << " piece " << piece;
    }
}

// The write direction stages 4096 bytes per chunk: characters cut by that boundary, or by
// the caller's Write calls, convert whole.
TEST(StreamBase, WriteConversionIsIndependentOfWriteAndChunkBoundaries)
{
    const TPair pairs[] = {
        {ENC_UTF8, ENC_UTF16},   {ENC_UTF8, ENC_UTF32},  {ENC_UTF8, ENC_ISO8859},
        {ENC_UTF16, ENC_UTF8},   {ENC_UTF16, ENC_UTF32}, {ENC_UTF16, ENC_ISO8859},
        {ENC_UTF32, ENC_UTF8},   {ENC_UTF32, ENC_UTF16}, {ENC_UTF32, ENC_SYSTEM},
        {ENC_SYSTEM, ENC_UTF16}, {ENC_ISO8859, ENC_UTF8}};
    const unsigned short flags = STREAM_TEXT | STREAM_DISABLE_LINE_ENDINGS | STREAM_DISABLE_BOM;
    for (const TPair& pair : pairs)
    {
        const std::u32string text = Repeat(SampleFor(pair), 400);
        const std::string data = Encode(text, pair.m_tIn);
        const std::string expected = Encode(text, pair.m_tOut);
        const size_t unit = UnitOf(pair.m_tIn);
        for (size_t split = 1; split <= 9; ++split)
            ASSERT_EQ(WriteBlob(data, flags, pair.m_tIn, pair.m_tOut, split * unit), expected)
                << pair.m_tIn << "->" << pair.m_tOut << " split " << split;
        ASSERT_EQ(WriteBlob(data, flags, pair.m_tIn, pair.m_tOut, 4093 * unit), expected);
    }
}

TEST(StreamBase, InvalidDataRaisesWithBothEncodings)
{
    const struct
    {
        std::string m_strBytes;
        TEncoding m_tIn;
        TEncoding m_tOut;
    } cases[] = {
        {"ab\xFFxyz", ENC_UTF8, ENC_UTF32},                     // invalid byte inside the chunk
        {"abc\xE2\x82", ENC_UTF8, ENC_UTF32},                   // cut sequence at the very end
        {Bytes({0x3D, 0xD8, 0x41, 0x00}), ENC_UTF16, ENC_UTF8}, // unpaired high surrogate
        {Bytes({0x00, 0xDE}), ENC_UTF16, ENC_UTF8},             // lone low surrogate
        {Bytes({0x41, 0x00, 0x42}), ENC_UTF16, ENC_UTF8},       // odd byte at the end
        {Bytes({0x41, 0, 0, 0, 0x42, 0}), ENC_UTF32, ENC_UTF8}, // partial UTF-32 unit
        {Bytes({0, 0, 0x11, 0}), ENC_UTF32, ENC_UTF8},          // beyond U+10FFFF
        {"a\xC3\xA9", ENC_UTF8, ENC_ISO8859},                   // fits ISO-8859-1: valid (check)
        {"\xE2\x82\xAC", ENC_UTF8, ENC_ISO8859},                // U+20AC has no ISO-8859-1 byte
        {std::string("a\0b", 3), ENC_ISO8859, ENC_UTF8},        // NUL without HandleNullChars
        {"ab\x80"
         "cd",
         ENC_UTF8, ENC_UTF8}, // forced conversion validates
    };
    for (const auto& c : cases)
    {
        for (size_t piece : {1, 2, 3, 512})
        {
            const unsigned short flags = STREAM_TEXT | STREAM_FORCE_CONVERT;
            if (c.m_strBytes == "a\xC3\xA9")
            {
                EXPECT_EQ(ReadBlob(c.m_strBytes, flags, c.m_tIn, c.m_tOut, piece), "a\xE9");
                continue;
            }
            try
            {
                ReadBlob(c.m_strBytes, flags, c.m_tIn, c.m_tOut, piece);
                ADD_FAILURE() << "no error for case " << c.m_tIn << "->" << c.m_tOut;
            }
            catch (const EConversionException& e)
            {
                EXPECT_EQ(e.GetInputEncoding(), c.m_tIn);
                EXPECT_EQ(e.GetOutputEncoding(), c.m_tOut);
            }
        }
    }
}

TEST(StreamBase, NulCharactersBecomeDotsWhenHandled)
{
    for (TEncoding in : {ENC_ISO8859, ENC_SYSTEM, ENC_UTF16})
    {
        const std::string stored = Encode(std::u32string(U"a\0b", 3), in);
        CDBReadStream stream;
        stream.Open(new CMemReadPeer(stored, 512), STREAM_TEXT);
        stream.SetEncoding(in, ENC_UTF8);
        stream.HandleNullChars(true);
        EXPECT_EQ(ReadAll(stream), "a.b") << in;
        EXPECT_THROW(ReadBlob(stored, STREAM_TEXT, in, ENC_UTF8), EConversionException);
    }
}

TEST(StreamBase, ByteOrderMarkDecidesTheInputEncoding)
{
    const struct
    {
        std::string m_strStored;
        TEncoding m_tDeclared;
        std::string m_strExpected; // read as UTF-32
    } cases[] = {
        {Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), ENC_UTF8, Encode(U"A", ENC_UTF32)},
        {Bytes({0xFF, 0xFE, 0x41, 0}), ENC_UTF8, Encode(U"A", ENC_UTF32)},
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), ENC_ISO8859, Encode(U"A", ENC_UTF32)},
        {Bytes({0xEF, 0xBB, 0xBF}), ENC_ISO8859, ""},
    };
    for (const auto& c : cases)
        for (size_t piece = 1; piece <= 5; ++piece)
            EXPECT_EQ(ReadBlob(c.m_strStored, STREAM_TEXT, c.m_tDeclared, ENC_UTF32, piece),
                      c.m_strExpected)
                << piece;
    // Big-endian UTF-16 is recognised but not converted.
    EXPECT_THROW(ReadBlob(Bytes({0xFE, 0xFF, 0, 0x41}), STREAM_TEXT, ENC_UTF8, ENC_UTF32),
                 EEncodingException);
}

// Reading text removes a leading byte-order mark of every kind, also where the encodings
// are equal, and the mark decides the input encoding; the stream tells that there was one.
TEST(StreamBase, ReadRemovesTheMarkAndTakesItsEncoding)
{
    const struct
    {
        std::string m_strStored;
        TEncoding m_tDeclared;
        TEncoding m_tOut;
        std::string m_strExpected;
        TEncoding m_tFound; // input encoding after the read
        bool m_bMark;
    } cases[] = {
        {"\xEF\xBB\xBFline\n", ENC_UTF8, ENC_UTF8, "line\n", ENC_UTF8, true},
        {"line\n", ENC_UTF8, ENC_UTF8, "line\n", ENC_UTF8, false},
        {"\xEF\xBB\xBF", ENC_UTF8, ENC_UTF8, "", ENC_UTF8, true},
        {"\xEF\xBB\xBF\xC3\xA9", ENC_SYSTEM, ENC_UTF8, "\xC3\xA9", ENC_UTF8, true},
        {"\xEF\xBB\xBF\xC3\xA9", ENC_DETECT, ENC_UTF8, "\xC3\xA9", ENC_UTF8, true},
        {Bytes({0xFF, 0xFE, 0x41, 0}), ENC_UTF16, ENC_UTF16, Bytes({0x41, 0}), ENC_UTF16, true},
        {Bytes({0xFF, 0xFE, 0x41, 0}), ENC_UTF8, ENC_UTF16, Bytes({0x41, 0}), ENC_UTF16, true},
        {Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), ENC_UTF32, ENC_UTF32, Bytes({0x41, 0, 0, 0}),
         ENC_UTF32, true},
        {Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), ENC_UTF8, ENC_UTF8, "A", ENC_UTF32, true},
    };
    CTempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(&c - cases));
        const std::string path = dir.WriteFile("t", c.m_strStored);
        CFileReadStream stream;
        ASSERT_TRUE(stream.Open(VCM::CString(path.c_str(), wxConvLibc).wc_str(), STREAM_TEXT));
        stream.SetEncoding(c.m_tDeclared, c.m_tOut);
        EXPECT_EQ(ReadAll(stream), c.m_strExpected);
        EXPECT_EQ(stream.GetInputEncoding(), c.m_tFound);
        EXPECT_EQ(stream.HadByteOrderMark(), c.m_bMark);
        stream.Close();
    }
    // Outside text mode the bytes pass as they are; so does a stored blob read in the
    // encoding it is stored in (it is not converted).
    const std::string marked = "\xEF\xBB\xBFline";
    EXPECT_EQ(ReadBlob(marked, STREAM_RAW, ENC_UTF8, ENC_UTF8), marked);
    EXPECT_EQ(ReadBlob(marked, STREAM_TEXT, ENC_UTF8, ENC_UTF8), marked);
    EXPECT_EQ(ReadBlob(marked, STREAM_TEXT, ENC_UTF8, ENC_UTF32), Encode(U"line", ENC_UTF32));
}

// Writing text puts the output encoding's mark in front, for equal encodings as for a
// conversion, unless STREAM_DISABLE_BOM; never a second mark, none for UTF-32 or system output
// in a UTF-8 locale, none outside text mode and none on empty data.
TEST(StreamBase, WriteAddsTheMarkUnlessDisabled)
{
    const unsigned short text = STREAM_TEXT;
    const unsigned short off = STREAM_TEXT | STREAM_DISABLE_BOM;
    const std::string bom = "\xEF\xBB\xBF";
    const struct
    {
        std::string m_strData;
        unsigned short m_wFlags;
        TEncoding m_tIn;
        TEncoding m_tOut;
        std::string m_strExpected;
    } cases[] = {
        {"line\n", text, ENC_UTF8, ENC_UTF8, bom + "line\n"},
        {"line\n", off, ENC_UTF8, ENC_UTF8, "line\n"},
        {bom + "line\n", text, ENC_UTF8, ENC_UTF8, bom + "line\n"},
        {bom + "line\n", off, ENC_UTF8, ENC_UTF8, bom + "line\n"},
        {"", text, ENC_UTF8, ENC_UTF8, ""},
        {"line\n", static_cast<unsigned short>(STREAM_TEXT | STREAM_RAW), ENC_UTF8, ENC_UTF8,
         "line\n"},
        {Bytes({0x41, 0}), text, ENC_UTF16, ENC_UTF16, Bytes({0xFF, 0xFE, 0x41, 0})},
        {Bytes({0x41, 0}), off, ENC_UTF16, ENC_UTF16, Bytes({0x41, 0})},
        {Encode(U"A", ENC_UTF32), text, ENC_UTF32, ENC_UTF16, Bytes({0xFF, 0xFE, 0x41, 0})},
        {Encode(U"A", ENC_UTF32), text, ENC_UTF32, ENC_UTF32, Encode(U"A", ENC_UTF32)},
        {"A", text, ENC_UTF8, ENC_UTF32, Encode(U"A", ENC_UTF32)},
        {"A", text, ENC_UTF8, ENC_SYSTEM, "A"},
        {"A", text, ENC_ISO8859, ENC_ISO8859, "A"},
    };
    for (const auto& c : cases)
        for (size_t split : {size_t(0), UnitOf(c.m_tIn)})
            EXPECT_EQ(WriteBlob(c.m_strData, c.m_wFlags, c.m_tIn, c.m_tOut, split), c.m_strExpected)
                << (&c - cases) << " split " << split;
    // Text read and written again with the same encodings keeps its one mark.
    const std::string marked = bom + "line\n";
    EXPECT_EQ(WriteBlob(ReadBlob(marked, text, ENC_UTF8, ENC_UTF8), text, ENC_UTF8, ENC_UTF8),
              marked);
}
