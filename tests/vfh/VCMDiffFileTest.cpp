#include "vcm/VCMDiffTestUtil.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHStreamBase.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TARNIX;
using namespace TARNIX::VCM;
using namespace TARNIX::TEST::DIFF;

namespace
{

// Flag words of the streams the loader is given: line ends passed unchanged, and the text
// modes of the real callers, whose reads convert line ends.
const unsigned short STREAM_MODES[] = {
    VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_LINE_ENDINGS,
    VFH::STREAM_TEXT | VFH::STREAM_LF,
    VFH::STREAM_TEXT | VFH::STREAM_CRLF,
};

// A text stream over UTF-8 bytes that hands out wide characters.
std::unique_ptr<VFH::CMemReadStream>
TextStream(const std::string& bytes, unsigned short flags = VFH::STREAM_TEXT | VFH::STREAM_LF |
                                                            VFH::STREAM_DISABLE_LINE_ENDINGS)
{
    unsigned char* data = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::memcpy(data, bytes.data(), bytes.size());
    auto stream = std::make_unique<VFH::CMemReadStream>(data, bytes.size(), false);
    stream->SetFlags(flags);
    stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    return stream;
}

TLines LinesOf(CDiffFile& file)
{
    TLines lines;
    for (int i = 0; i < file.GetNoLines(); ++i)
        lines.push_back(file.GetLineText(i, false).GetCString().ToStdWstring());
    return lines;
}

std::string Numbered(int count, bool finalLineFeed)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += std::to_string(i);
        if (i + 1 < count || finalLineFeed)
            text += '\n';
    }
    return text;
}

} // namespace

TEST(DiffFile, ReadsLinesWithTheFinalLineFeedAsAnEmptyLine)
{
    const struct
    {
        std::string m_strText;
        TLines m_lines;
    } cases[] = {
        {"", {}},
        {"\n", {L"", L""}},
        {"one", {L"one"}},
        {"one\ntwo\n", {L"one", L"two", L""}},
        {"one\r\ntwo", {L"one", L"two"}},
        {"one\rtwo", {L"one\rtwo"}},
        {"one\rtwo\n", {L"one\rtwo", L""}},
        {"\r", {L"\r"}},
        {"x\r", {L"x\r"}},
        {"a\r\r\nb", {L"a\r", L"b"}},
        {"\r\n\r\n", {L"", L"", L""}},
        {"\n\r", {L"", L"\r"}},
        {"caf\xc3\xa9\n\n", {L"caf\u00e9", L"", L""}},
    };
    // Whatever the stream would make of line ends, the lines are those of the bytes, and
    // the stream's flags are as they were afterwards.
    for (const unsigned short flags : STREAM_MODES)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.m_strText + " flags " + std::to_string(flags));
            CDiffFile file;
            auto stream = TextStream(c.m_strText, flags);
            file.ReadFileData(stream.get(), false);
            EXPECT_EQ(LinesOf(file), c.m_lines);
            EXPECT_FALSE(file.HasTooManyLines());
            EXPECT_EQ(stream->GetFlags(), flags);
        }
    }
}

TEST(DiffFile, KeywordsCollapseWhileLineEndsStay)
{
    for (const unsigned short flags : STREAM_MODES)
    {
        SCOPED_TRACE(flags);
        CDiffFile file;
        auto stream = TextStream("x\r$Revision: 12$\r\ny\r",
                                 static_cast<unsigned short>(flags | VFH::STREAM_KEYWORD));
        file.ReadFileData(stream.get(), false);
        EXPECT_EQ(LinesOf(file), (TLines{L"x\r$Revision:$", L"y\r"}));
    }
}

TEST(DiffFile, LineEndsSplitAcrossReadPiecesAndFileStreams)
{
    // The loader reads large pieces: a CR LF or a lone CR at a piece's edge, and a long
    // line over several pieces, split as everywhere else. Read from a file the way the
    // annotation and the command-line diff read (detected encoding, converting flags).
    TARNIX::TEST::CTempDir dir;
    for (const size_t at : {65535, 65536, 65537, 131071})
    {
        std::string bytes(at, 'a');
        bytes += "\r\nnext\rline\r";
        bytes += std::string(70000, 'b');
        bytes += "\rlast\n";
        const TLines expected = {std::wstring(at, L'a'),
                                 L"next\rline\r" + std::wstring(70000, L'b') + L"\rlast", L""};
        for (const unsigned short flags : STREAM_MODES)
        {
            SCOPED_TRACE(std::to_string(at) + " flags " + std::to_string(flags));
            CDiffFile memory;
            memory.ReadFileData(TextStream(bytes, flags).get(), false);
            EXPECT_EQ(LinesOf(memory), expected);

            const std::string path = dir.WriteFile("text.txt", bytes);
            VFH::CFileReadStream stream;
            ASSERT_TRUE(stream.Open(wxString::FromUTF8(path).wc_str(), flags));
            stream.SetEncoding(VFH::ENC_DETECT, VFH::ENC_UTF32);
            CDiffFile file;
            file.ReadFileData(&stream, false);
            stream.Close();
            EXPECT_EQ(LinesOf(file), expected);
            EXPECT_TRUE(file.HasLongLine());
        }
    }
}

TEST(DiffFile, AStreamPassingLineEndsTellsTheStyleOfTheDataLoaded)
{
    // Passing line ends through, the stream reports the first one loaded (also when its CR
    // and LF lie in different pieces); converting them, the style it was opened with.
    struct TCase
    {
        std::string m_strBytes;
        unsigned short m_wFlags;
        bool m_bLinux;
    };
    const unsigned short passing =
        VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_LINE_ENDINGS;
    const TCase cases[] = {
        {"a\r\nb\n", passing, false},
        {"a\nb\r\n", passing, true},
        {"no line end", passing, true},
        {std::string(65535, 'a') + "\r\nb", passing, false},
        {"a\r\nb\r\n", VFH::STREAM_TEXT | VFH::STREAM_LF, true},
        {"a\nb\n", VFH::STREAM_TEXT | VFH::STREAM_CRLF, false},
    };
    for (const TCase& c : cases)
    {
        auto stream = TextStream(c.m_strBytes, c.m_wFlags);
        CDiffFile file;
        file.ReadFileData(stream.get(), false);
        EXPECT_EQ(stream->HasLinuxLineEndings(), c.m_bLinux) << c.m_strBytes.substr(0, 12);
    }
}

TEST(DiffFile, AStreamTellsWhenItReadANulAsADot)
{
    auto stream = TextStream(std::string("a\0b\nc\n", 6));
    CDiffFile file;
    file.ReadFileData(stream.get(), false);
    ASSERT_EQ(LinesOf(file), (TLines{L"a.b", L"c", L""}));
    EXPECT_TRUE(stream->ReplacedNullChars());
    stream->Rewind();
    EXPECT_FALSE(stream->ReplacedNullChars());
    auto plain = TextStream("a\nb\n");
    file.ReadFileData(plain.get(), false);
    EXPECT_FALSE(plain->ReplacedNullChars());
}

TEST(DiffFile, LineLimitAndLongLineFlags)
{
    const struct
    {
        int m_nLines;
        bool m_bLimit;
        int m_nHeld;
        bool m_bTooMany;
    } cases[] = {
        {100001, true, 100001, true},   // 100000 lines and the notice
        {100001, false, 100001, false}, // all lines
        {100000, true, 100000, false},  // exactly at the limit: no notice
    };
    for (const auto& c : cases)
    {
        CDiffFile file;
        file.ReadFileData(TextStream(Numbered(c.m_nLines, false)).get(), c.m_bLimit);
        EXPECT_EQ(file.GetNoLines(), c.m_nHeld);
        EXPECT_EQ(file.HasTooManyLines(), c.m_bTooMany);
        const CString last = file.GetLineText(file.GetNoLines() - 1, false);
        EXPECT_EQ(last == L"Tarnix will only show the first 100000 lines for performance reasons.",
                  c.m_bTooMany);
    }
    for (const auto& [length, flag] : {std::pair<size_t, bool>{2001, true}, {2000, false}})
    {
        CDiffFile file;
        file.ReadFileData(TextStream("a\n" + std::string(length, 'x') + "\nb").get(), false);
        EXPECT_EQ(file.HasLongLine(), flag) << length;
    }
}

TEST(DiffFile, LinesReadInPlaceStayWhenThePoolGrowsAndIsReused)
{
    // One object read again and again, texts small and large, with and without a final line
    // feed: the lines stay where they were read while the pool grows under them (a memory
    // stream tells no size, so the pool doubles as it goes), and a reused pool holds nothing
    // of the text before.
    TARNIX::TEST::CTempDir dir;
    CDiffFile file;
    for (const int count : {3, 50000, 1, 200000, 0, 7})
    {
        for (const bool finalFeed : {true, false})
        {
            SCOPED_TRACE(std::to_string(count) + (finalFeed ? " ended" : " open"));
            std::string bytes;
            TLines expected;
            for (int i = 0; i < count; ++i)
            {
                const std::string line = "line " + std::to_string(i) + (i % 3 ? "\r" : "");
                bytes += line;
                if (i + 1 < count || finalFeed)
                    bytes += i % 2 ? "\r\n" : "\n";
                // A CR directly before the LF goes (the line's own when the line feed
                // comes alone), a CR with no line feed after it stays.
                std::wstring text(line.begin(), line.end());
                if (i % 2 == 0 && !text.empty() && text.back() == L'\r' &&
                    (i + 1 < count || finalFeed))
                    text.pop_back();
                expected.push_back(text);
            }
            if (count > 0 && finalFeed)
                expected.push_back(L"");
            file.ReadFileData(TextStream(bytes).get(), false);
            ASSERT_EQ(LinesOf(file), expected);

            const std::string path = dir.WriteFile("text.txt", bytes);
            VFH::CFileReadStream stream;
            ASSERT_TRUE(
                stream.Open(wxString::FromUTF8(path).wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF));
            stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
            file.ReadFileData(&stream, false);
            stream.Close();
            ASSERT_EQ(LinesOf(file), expected);
            for (int i = 0; i < file.GetNoLines(); ++i)
            {
                // Each line is terminated where it lies: read as a C string it is the line.
                int length = 0;
                const wchar_t* text = file.GetLineData(i, length);
                ASSERT_EQ(std::wcslen(text), static_cast<size_t>(length)) << i;
            }
        }
    }
}

TEST(DiffFile, HashesAreMadeWhenAskedForAndKeysFollowTheOptions)
{
    // The hashes come when first asked for, for every line the text holds then, under the
    // options of the last GenerateHash; none before it.
    CDiffFile file;
    file.AddLine(L"first");
    EXPECT_FALSE(file.HasHashes());
    EXPECT_EQ(file.GetFileHashes(), nullptr);
    file.GenerateHash(true, true);
    file.AddLine(L"Se Cond");
    ASSERT_TRUE(file.HasHashes());
    const unsigned* hashes = file.GetFileHashes();
    ASSERT_NE(hashes, nullptr);
    EXPECT_EQ(hashes[0], file.HashAlg(L"first", true, true));
    EXPECT_EQ(hashes[1], file.HashAlg(L"SECOND", false, false));
    // A line added after the hashes were made has its own when they are asked for again,
    // and the comparison of it reads no hash beyond them.
    file.AddLine(L"third");
    ASSERT_NE(file.GetFileHashes(), nullptr);
    EXPECT_EQ(file.GetFileHashes()[2], file.HashAlg(L"THIRD", false, false));
    CDiffFile other;
    other.AddLine(L"THIRD");
    other.GenerateHash(true, true);
    other.GetFileHashes();
    EXPECT_TRUE(file.IsLineEqual(2, other, 0));
    file.Reset();
    EXPECT_FALSE(file.HasHashes());

    // A line's key is that of its characters as the options leave them, whatever their
    // number against the key's blocks of four.
    for (size_t n = 0; n <= 11; ++n)
    {
        std::wstring plain;
        std::wstring spread;
        for (size_t i = 0; i < n; ++i)
        {
            plain += static_cast<wchar_t>(L'A' + i);
            spread += i % 2 ? L" \t" : L"";
            spread += static_cast<wchar_t>(L'a' + i);
        }
        SCOPED_TRACE(n);
        const int plainLength = static_cast<int>(plain.size());
        const int spreadLength = static_cast<int>(spread.size());
        EXPECT_EQ(CDiffFile::KeyOf(spread.c_str(), spreadLength, true, true),
                  CDiffFile::KeyOf(plain.c_str(), plainLength, false, false));
        if (n > 0)
        {
            EXPECT_NE(CDiffFile::KeyOf(spread.c_str(), spreadLength, false, false),
                      CDiffFile::KeyOf(plain.c_str(), plainLength, false, false));
        }
        EXPECT_NE(CDiffFile::KeyOf(plain.c_str(), plainLength, false, false),
                  CDiffFile::KeyOf((plain + L"A").c_str(), plainLength + 1, false, false));
    }
}

TEST(DiffFile, HashOptionsAndCharacterCounts)
{
    CDiffFile file;
    const auto hash = [&](const wchar_t* text, bool ws, bool nocase)
    { return file.HashAlg(text, ws, nocase); };
    EXPECT_EQ(hash(L"", false, false), 1u);
    EXPECT_EQ(hash(L" \t ", true, false), 1u);
    EXPECT_EQ(hash(L"Mixed Case", false, true), hash(L"MIXED CASE", false, false));
    EXPECT_NE(hash(L"\u00e9", false, true), hash(L"\u00c9", false, true));
    EXPECT_EQ(hash(L" a\tb  c ", true, false), hash(L"abc", false, false));
    EXPECT_NE(hash(L"a b", false, false), hash(L"ab", false, false));

    Load(file, {L"  {  ", L"a\tb", L""});
    EXPECT_EQ(file.GetLineCharCount(0, true), 1u);
    EXPECT_EQ(file.GetLineCharCount(0, false), 5u);
    const unsigned* hashes = file.GetFileHashes();
    ASSERT_NE(hashes, nullptr);
    EXPECT_EQ(hashes[1], hash(L"a\tb", false, false));
    EXPECT_THROW(file.GetLineText(3, false), EArrayIndexOutOfRange);
}

TEST(DiffFile, LineEqualityComparesTextsNotOnlyHashes)
{
    CDiffFile a;
    CDiffFile b;
    Load(a, {L"v = 111;", L"abba", L"same"});
    Load(b, {L"v = 030;", L"baab", L"same"});
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(a.GetFileHashes()[i], b.GetFileHashes()[i]);
        EXPECT_FALSE(a.IsLineEqual(i, b, i));
    }
    EXPECT_TRUE(a.IsLineEqual(2, b, 2));
    CDiffFile c;
    Load(c, {L"V  =  111;"}, true, true);
    CDiffFile d;
    Load(d, {L"v=111;"}, true, true);
    EXPECT_TRUE(c.IsLineEqual(0, d, 0));
}

TEST(DiffFile, TabExpansionUsesAFixedNumberOfSpaces)
{
    CDiffFile file;
    file.AddLine(L"a\tb");
    file.AddLine(L"abc\td");
    file.AddLine(L"plain");
    EXPECT_EQ(file.GetLineText(0, true).GetCString(), L"a\tb"); // no replacement yet
    file.ExpandTabs(4);
    EXPECT_EQ(file.GetLineText(0, true).GetCString(), L"a    b");
    EXPECT_EQ(file.GetLineText(1, true).GetCString(), L"abc    d");
    EXPECT_EQ(file.GetLineText(0, false).GetCString(), L"a\tb");
    file.ExpandTabs(9);
    EXPECT_EQ(file.GetLineText(0, true).GetCString(), L"a         b");
    file.ExpandTabs(0);
    EXPECT_EQ(file.GetLineText(1, true).GetCString(), L"abcd");
    EXPECT_EQ(file.GetLineText(2, true).GetCString(), L"plain");
}

TEST(DiffFile, XMLParserStopsSoonAfterTheLineCap)
{
    std::string xml = "<root>";
    for (int i = 0; i < 50; ++i)
        xml += "<item n=\"" + std::to_string(i) + "\">text</item>";
    xml += "</root>";
    CDiffFileXMLParser parser;
    parser.GetDiffFile().SetMaxLineCount(3);
    EXPECT_TRUE(parser.ParseStream(TextStream(xml).get()));
    EXPECT_GE(parser.GetDiffFile().GetNoLines(), 4);
    EXPECT_LE(parser.GetDiffFile().GetNoLines(), 6);

    CDiffFileXMLParser all;
    EXPECT_TRUE(all.ParseStream(TextStream(xml).get()));
    EXPECT_GE(all.GetDiffFile().GetNoLines(), 52);
}
