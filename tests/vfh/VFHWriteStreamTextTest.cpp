// The text conversion of the write stream over a table of encodings, marks, line ends and
// keywords: one Write of a whole text, Writes of a unit at a time and of odd pieces give the
// same bytes, line ends follow an independent model, and the whole table writes the bytes the
// unit-by-unit conversion wrote (their digest is pinned).

#include "common/TestTempDir.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileWriteStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

// Characters of the samples, encoded by the test in the stream's input encoding.
std::string Encode(const std::u32string& text, TEncoding encoding)
{
    std::string out;
    for (char32_t c : text)
    {
        if (encoding == ENC_UTF16)
        {
            auto put16 = [&out](unsigned int u)
            {
                out.push_back(static_cast<char>(u & 0xFF));
                out.push_back(static_cast<char>(u >> 8));
            };
            if (c >= 0x10000)
            {
                put16(0xD800 + ((c - 0x10000) >> 10));
                put16(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
                put16(c);
        }
        else if (encoding == ENC_UTF32)
        {
            for (int b = 0; b < 4; ++b)
                out.push_back(static_cast<char>((c >> (8 * b)) & 0xFF));
        }
        else if (encoding == ENC_ISO8859)
            out.push_back(static_cast<char>(c < 0x100 ? c : '?'));
        else if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string LongLines()
{
    std::u32string text;
    for (int line = 0; line < 300; ++line)
    {
        text += std::u32string(static_cast<size_t>(line * 7 % 97), U'a' + line % 26);
        text += line % 5 == 0 ? U"\r\n" : (line % 11 == 0 ? U"\r" : U"\n");
        if (line % 13 == 0)
            text += U"$Revision$ $Id: old $ cost $5\n";
    }
    text += std::u32string(9000, U'z'); // longer than a staging block
    text += U"\r";
    return text;
}

const std::vector<std::u32string>& Samples()
{
    static const std::vector<std::u32string> samples = {
        U"",
        U"one line without an end",
        U"a\nb\nc\n",
        U"a\r\nb\r\nc\r\n",
        U"lone\rcr\r\rthen\r\n\r\nend\r",
        U"mixed\r\n\n\r\r\nx",
        U"caf\u00e9 \u00fcber\n\u00e9t\u00e9\r\n",
        U"\u4e2d\u6587\n\U0001F600 wide\r\n",
        U"$Revision$ and $Id$ and $Date: x $ and $ alone $\n",
        U"unterminated $Revision",
        U"$Revision$ $NoKeywords$ $Revision$ $Id$\n",
        U"$$$\r\n$\r$\n",
        LongLines(),
    };
    return samples;
}

struct TCase
{
    TEncoding in;
    TEncoding out;
    unsigned short flags;
};

std::vector<TCase> Cases()
{
    const TEncoding pairs[][2] = {
        {ENC_UTF8, ENC_UTF8},    {ENC_UTF8, ENC_UTF16},   {ENC_UTF8, ENC_UTF32},
        {ENC_UTF16, ENC_UTF8},   {ENC_UTF16, ENC_UTF16},  {ENC_UTF32, ENC_UTF8},
        {ENC_UTF32, ENC_UTF32},  {ENC_ISO8859, ENC_UTF8}, {ENC_ISO8859, ENC_ISO8859},
        {ENC_UTF8, ENC_ISO8859}, {ENC_DETECT, ENC_UTF8},
    };
    const unsigned short ends[] = {STREAM_LF, STREAM_CRLF, STREAM_DISABLE_LINE_ENDINGS};
    std::vector<TCase> cases;
    for (const auto& pair : pairs)
        for (unsigned short end : ends)
            for (unsigned short mark : {static_cast<unsigned short>(0), STREAM_DISABLE_BOM})
                for (unsigned short keyword : {static_cast<unsigned short>(0), STREAM_KEYWORD})
                    cases.push_back(
                        {pair[0], pair[1],
                         static_cast<unsigned short>(STREAM_TEXT | end | mark | keyword)});
    return cases;
}

// Writes the input in pieces of `piece` bytes (0: one Write) and returns the file's bytes, or
// "<error>" when the stream refuses the conversion.
std::string WriteText(const std::string& path, const TCase& c, const std::string& input,
                      size_t piece)
{
    CFileWriteStream stream;
    EXPECT_TRUE(stream.Open(VCM::CString(path.c_str(), wxConvLibc).wc_str(), c.flags, 0));
    stream.SetEncoding(c.in, c.out);
    stream.SetKeywordValues(12, VCM::CTimestamp(1700000000L, 0), L"name.txt");
    try
    {
        if (piece == 0)
            stream.Write(input.data(), input.size());
        else
            for (size_t at = 0; at < input.size(); at += piece)
                stream.Write(input.data() + at, std::min(piece, input.size() - at));
        stream.Close();
    }
    catch (EBaseException&)
    {
        stream.Close();
        return "<error>";
    }
    return CTempDir::ReadFile(path);
}

size_t UnitSize(TEncoding encoding)
{
    return encoding == ENC_UTF16 ? 2 : encoding == ENC_UTF32 ? 4 : 1;
}

// The line-end rule alone, on characters: LF drops the CR of each CR LF, CR LF adds a CR
// before each LF without one, and the third mode changes nothing.
std::u32string ModelLineEnds(const std::u32string& text, unsigned short flags)
{
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char32_t c = text[i];
        if ((flags & STREAM_LF) && c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            continue;
        if ((flags & STREAM_CRLF) && c == U'\n' && (i == 0 || text[i - 1] != U'\r'))
            out.push_back(U'\r');
        out.push_back(c);
    }
    return out;
}

} // namespace

TEST(WriteStreamText, PiecesAndLineEndsAgreeOverTheTable)
{
    CTempDir dir;
    const std::string path = dir.Sub("t");
    for (const TCase& c : Cases())
    {
        for (size_t s = 0; s < Samples().size(); ++s)
        {
            const std::u32string& sample = Samples()[s];
            const std::string input = Encode(sample, c.in == ENC_DETECT ? ENC_UTF8 : c.in);
            SCOPED_TRACE("in " + std::to_string(c.in) + " out " + std::to_string(c.out) +
                         " flags " + std::to_string(c.flags) + " sample " + std::to_string(s));
            const std::string whole = WriteText(path, c, input, 0);
            const size_t unit = UnitSize(c.in);
            // A stream that detects decides from the first piece, so only whole texts there.
            if (c.in != ENC_DETECT)
            {
                EXPECT_EQ(WriteText(path, c, input, unit), whole);
                EXPECT_EQ(WriteText(path, c, input, 3 * unit), whole);
                EXPECT_EQ(WriteText(path, c, input, 4096 - unit), whole);
            }
            // Equal encodings without keywords: the line-end model is the whole conversion,
            // behind the encoding's byte-order mark unless marks are disabled.
            const bool marked = !(c.flags & STREAM_DISABLE_BOM) && !sample.empty() &&
                                (c.out == ENC_UTF8 || c.out == ENC_UTF16);
            if (c.in == c.out && !(c.flags & STREAM_KEYWORD))
            {
                const std::string mark = !marked             ? ""
                                         : c.out == ENC_UTF8 ? "\xEF\xBB\xBF"
                                                             : "\xFF\xFE";
                EXPECT_EQ(whole, mark + Encode(ModelLineEnds(sample, c.flags), c.out));
            }
        }
    }
}

TEST(WriteStreamText, TableWritesTheUnitByUnitBytes)
{
    CTempDir dir;
    const std::string path = dir.Sub("t");
    VCM::CSHA1Digest sha;
    sha.Init();
    size_t errors = 0;
    for (const TCase& c : Cases())
        for (const std::u32string& sample : Samples())
        {
            const std::string input = Encode(sample, c.in == ENC_DETECT ? ENC_UTF8 : c.in);
            const std::string bytes = WriteText(path, c, input, 0);
            errors += bytes == "<error>";
            const std::string size = std::to_string(bytes.size()) + ";";
            sha.Update(reinterpret_cast<const unsigned char*>(size.data()),
                       static_cast<unsigned long>(size.size()));
            sha.Update(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<unsigned long>(bytes.size()));
        }
    // Only the ISO-8859-1 output of characters it lacks is refused.
    EXPECT_LT(errors, Cases().size() * Samples().size() / 8);
    std::string hex;
    const unsigned char* digest = sha.GetDigest().GetData();
    for (int i = 0; i < 20; ++i)
        hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    EXPECT_EQ(hex, "9e63cb7ff03fe8b696d71c157d5305707749b301");
}
