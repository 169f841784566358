// The bulk paths of the streams (plain UTF-8 decoded in one pass, text between line ends handed
// out in one copy) against the general per-character path as the reference: random byte
// streams, mostly plain text with rare invalid bytes, NULs, CRs, byte-order marks and keyword
// signs, read and written with random flags, encodings, piece sizes and read steps, must give
// the same bytes and the same exception at the same place.

#include "VFHStreamHelpers.h"
#include "common/TestTempDir.h"

#include "vcm/VCMException.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileReadStream.h"

#include <gtest/gtest.h>

#include <random>
#include <typeinfo>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

// What a whole read or write gave: the bytes up to the end or the failure, and the failure.
struct TOutcome
{
    std::string m_strBytes; // bytes handed out (read) or stored (write)
    std::string m_strError; // exception class and message; empty when none was raised

    bool operator==(const TOutcome& other) const
    {
        return m_strBytes == other.m_strBytes && m_strError == other.m_strError;
    }
};

std::ostream& operator<<(std::ostream& out, const TOutcome& outcome)
{
    return out << outcome.m_strBytes.size() << " bytes, error '" << outcome.m_strError << "'";
}

std::string Describe(const EBaseException& error)
{
    return std::string(typeid(error).name()) + ": " +
           std::string(error.GetErrorMessage().utf8_str().data());
}

// A stream of len bytes: mostly ASCII text and valid characters of every length, with rare
// pieces the plain decoder must refuse or the line-end code must handle one by one.
std::string RandomBytes(std::mt19937& rng, size_t length)
{
    static const std::string s_aUnusual[] = {
        "\r",
        "\r\n",
        "\r\r",
        std::string(1, '\0'),
        "\x80",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x80\x80",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xC3",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "$Id$",
        "$Revision: 3 $",
    };
    static const std::string s_aValid[] = {"\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                           "\xEF\xBF\xBD", "\xDF\xBF",     "\xF4\x8F\xBF\xBF"};
    static const std::string s_aMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF",
                                           std::string("\xFF\xFE\0\0", 4), "\xEF\xBB"};
    const unsigned rareness = 50 + rng() % 2000; // one unusual piece in about this many
    std::string out;
    if (rng() % 6 == 0)
        out += s_aMarks[rng() % 5];
    while (out.size() < length)
    {
        const unsigned pick = rng() % rareness;
        if (pick == 0)
            out += s_aUnusual[rng() % (sizeof(s_aUnusual) / sizeof(s_aUnusual[0]))];
        else if (pick < 8)
            out += s_aValid[rng() % (sizeof(s_aValid) / sizeof(s_aValid[0]))];
        else if (pick < 12)
            out += '\n';
        else
            out += static_cast<char>(' ' + rng() % 95);
    }
    return out;
}

struct TCase
{
    std::string m_strData;   // the stored bytes
    unsigned short m_wFlags; // open flags
    TEncoding m_tIn;         // declared input encoding
    TEncoding m_tOut;        // output encoding
    bool m_bNullChars;       // HandleNullChars
    size_t m_nPiece;         // bytes the blob peer hands out per read
    size_t m_nStep;          // bytes per Read call (a multiple of the output unit)
};

TCase RandomCase(std::mt19937& rng)
{
    static const TEncoding s_aIn[] = {ENC_UTF8, ENC_UTF8, ENC_UTF8, ENC_DETECT};
    static const TEncoding s_aOut[] = {ENC_UTF32,   ENC_UTF32,  ENC_UTF16,
                                       ENC_ISO8859, ENC_SYSTEM, ENC_UTF8};
    static const size_t s_aSteps[] = {1, 2, 3, 4, 7, 64, 1000, 4096, 65536};
    TCase c;
    const size_t length = rng() % 4 == 0 ? rng() % 12000 : rng() % 600;
    c.m_strData = RandomBytes(rng, length);
    c.m_wFlags = STREAM_TEXT;
    if (rng() % 3 == 0)
        c.m_wFlags |= STREAM_CRLF;
    else if (rng() % 2 == 0)
        c.m_wFlags |= STREAM_LF;
    if (rng() % 6 == 0)
        c.m_wFlags |= STREAM_DISABLE_LINE_ENDINGS;
    if (rng() % 6 == 0)
        c.m_wFlags |= STREAM_KEYWORD;
    if (rng() % 6 == 0)
        c.m_wFlags |= STREAM_FORCE_CONVERT;
    c.m_tIn = s_aIn[rng() % 4];
    c.m_tOut = s_aOut[rng() % 6];
    c.m_bNullChars = rng() % 2 == 0;
    c.m_nPiece = rng() % 3 == 0 ? 1 + rng() % 16 : 1 + rng() % 5000;
    c.m_nStep = s_aSteps[rng() % 9] * UnitOf(c.m_tOut);
    return c;
}

void Prepare(CReadStream& stream, const TCase& c, bool bulk)
{
    stream.SetEncoding(c.m_tIn, c.m_tOut);
    stream.HandleNullChars(c.m_bNullChars);
    stream.SetKeywordValues(7, VCM::CTimestamp(1262304000L, 0), L"id");
    stream.UseBulkPaths(bulk);
}

// Reads to the end in steps of step bytes, keeping what came before a failure.
TOutcome ReadOutcome(CReadStream& stream, size_t step)
{
    TOutcome outcome;
    std::vector<char> buffer(step);
    try
    {
        for (size_t n; (n = stream.Read(buffer.data(), step, false)) > 0;)
            outcome.m_strBytes.append(buffer.data(), n);
    }
    catch (const EBaseException& error)
    {
        outcome.m_strError = Describe(error);
    }
    return outcome;
}

TOutcome ReadThroughBlob(const TCase& c, bool bulk)
{
    CDBReadStream stream;
    stream.Open(new CMemReadPeer(c.m_strData, c.m_nPiece), c.m_wFlags);
    Prepare(stream, c, bulk);
    return ReadOutcome(stream, c.m_nStep);
}

TOutcome ReadThroughFile(const std::string& path, const TCase& c, bool bulk)
{
    CFileReadStream stream;
    stream.Open(wxString::FromUTF8(path).wc_str(), c.m_wFlags);
    Prepare(stream, c, bulk);
    return ReadOutcome(stream, c.m_nStep);
}

// Lines as ReadLine gives them (UTF-32 output only), each with its line-end flag.
TOutcome ReadLines(const TCase& c, bool bulk)
{
    CDBReadStream stream;
    stream.Open(new CMemReadPeer(c.m_strData, c.m_nPiece), c.m_wFlags);
    Prepare(stream, c, bulk);
    TOutcome outcome;
    try
    {
        VCM::CString line;
        bool lineEnd = false;
        while (stream.ReadLine(line, lineEnd))
        {
            outcome.m_strBytes.append(reinterpret_cast<const char*>(line.wc_str()),
                                      line.length() * sizeof(wchar_t));
            outcome.m_strBytes += lineEnd ? "|\n" : "|";
        }
    }
    catch (const EBaseException& error)
    {
        outcome.m_strError = Describe(error);
    }
    return outcome;
}

// The data written as UTF-8 text in Write calls of split bytes, into the output encoding.
TOutcome WriteThroughBlob(const TCase& c, bool bulk)
{
    TBlob blob;
    TOutcome outcome;
    try
    {
        CDBWriteStream stream;
        stream.Open(new CMemWritePeer(blob), c.m_wFlags & ~STREAM_KEYWORD);
        stream.SetEncoding(ENC_UTF8, c.m_tOut == ENC_UTF8 ? ENC_UTF16 : c.m_tOut);
        stream.UseBulkPaths(bulk);
        const size_t split = c.m_nPiece;
        for (size_t pos = 0; pos < c.m_strData.size(); pos += split)
            stream.Write(c.m_strData.data() + pos, std::min(split, c.m_strData.size() - pos));
        stream.Close();
    }
    catch (const EBaseException& error)
    {
        outcome.m_strError = Describe(error);
    }
    outcome.m_strBytes = blob.m_strBytes;
    return outcome;
}

} // namespace

TEST(StreamBulkPaths, RandomStreamsReadAndWriteAsThePerCharacterPathDoes)
{
    std::mt19937 rng(20261217);
    CTempDir dir;
    int failures = 0; // cases whose reference raised, so that failing input is covered too
    for (int i = 0; i < 400; ++i)
    {
        const TCase c = RandomCase(rng);
        SCOPED_TRACE(testing::Message()
                     << "case " << i << " flags " << c.m_wFlags << " " << c.m_tIn << "->"
                     << c.m_tOut << " piece " << c.m_nPiece << " step " << c.m_nStep);
        const TOutcome reference = ReadThroughBlob(c, false);
        failures += reference.m_strError.empty() ? 0 : 1;
        ASSERT_EQ(ReadThroughBlob(c, true), reference);
        if (i % 4 == 0)
        {
            const std::string path = dir.WriteFile("case.txt", c.m_strData);
            ASSERT_EQ(ReadThroughFile(path, c, true), ReadThroughFile(path, c, false));
        }
        if (c.m_tOut == ENC_UTF32 && i % 2 == 0)
        {
            ASSERT_EQ(ReadLines(c, true), ReadLines(c, false));
        }
        if (i % 3 == 0)
        {
            ASSERT_EQ(WriteThroughBlob(c, true), WriteThroughBlob(c, false));
        }
    }
    // Both outcomes must have been compared many times, or the generator has drifted.
    EXPECT_GT(failures, 40);
    EXPECT_LT(failures, 360);
}

// Every piece size over one text that holds each kind of line end and character length
// next to the chunk boundaries the piece sizes create.
TEST(StreamBulkPaths, EveryPieceSizeReadsAsThePerCharacterPathDoes)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line\r\nab\xC3\xA9\rcd\xE2\x82\xAC\r\r\xF0\x9F\x98\x80z\n";
    static const unsigned short s_aFlags[] = {STREAM_TEXT, STREAM_TEXT | STREAM_CRLF};
    for (unsigned short flags : s_aFlags)
        for (TEncoding out : {ENC_UTF32, ENC_UTF16, ENC_SYSTEM})
            for (size_t piece = 1; piece <= 24; ++piece)
            {
                const TCase c{text, flags, ENC_UTF8, out, false, piece, 7 * UnitOf(out)};
                const TOutcome reference = ReadThroughBlob(c, false);
                ASSERT_TRUE(reference.m_strError.empty()) << reference;
                ASSERT_EQ(ReadThroughBlob(c, true), reference)
                    << "flags " << flags << " out " << out << " piece " << piece;
            }
}
