// The merge tool's model: the form of the result chosen from the inputs, conflicts, the
// mappings between the sides and the merged text, and the chunks' merged ranges and hand-edit
// marks following insertions and deletions. After every change the chunks tile the merged
// text in order.

#include "vwm/VWMMergeData.h"
#include "common/TestTempDir.h"
#include "vfh/VFHFileReadStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST::MergeDataCases
{
namespace
{

using VCM::TMergeChunk;
using VWM::CMergeData;

// Empty when the chunks tile [0, total) in order, else what is wrong.
std::string Tiling(const CMergeData& data, long long total)
{
    long long next = 0;
    const auto& chunks = data.GetMergeChunks();
    for (int i = 0; i < chunks.GetSize(); ++i)
    {
        if (chunks[i].m_nMergedStart != next)
            return "chunk " + std::to_string(i) + " starts at " +
                   std::to_string(chunks[i].m_nMergedStart) + ", not " + std::to_string(next);
        if (chunks[i].m_nMergedLength < 0)
            return "chunk " + std::to_string(i) + " has a negative count";
        next += chunks[i].m_nMergedLength;
    }
    return next == total ? "" : "the chunks end at " + std::to_string(next);
}

// Chunks with the merged counts given, laid end to end (kinds alternate file 1 / file 2).
void Lay(CMergeData& data, const std::vector<int>& counts)
{
    auto& chunks = data.GetMergeChunks();
    chunks.RemoveAll();
    int start = 0;
    for (size_t i = 0; i < counts.size(); ++i)
    {
        TMergeChunk c;
        c.m_nType = i % 2 ? VCM::S_FILE_2 : VCM::S_FILE_1;
        c.m_nFile1Start = start;
        c.m_nFile1Length = counts[i];
        c.m_nFile2Start = start;
        c.m_nFile2Length = counts[i];
        c.m_nMergedStart = start;
        c.m_nMergedLength = counts[i];
        chunks.Add(c);
        start += counts[i];
    }
}

class MergeDataTest : public ::testing::Test
{
protected:
    // A read stream over a file of those bytes, opened as the merge callers open them.
    std::unique_ptr<VFH::CFileReadStream> Open(const std::string& name, const std::string& bytes,
                                               VFH::TEncoding encoding)
    {
        auto stream = std::make_unique<VFH::CFileReadStream>();
        EXPECT_TRUE(stream->Open(wxString::FromUTF8(m_tDir.WriteFile(name, bytes)).wc_str(),
                                 VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS));
        stream->SetEncoding(encoding, VFH::ENC_UTF32);
        return stream;
    }
    CTempDir m_tDir;
};

TEST_F(MergeDataTest, TheResultTakesFile2sFormWhereFile2ChangedItElseFile1s)
{
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("a\0\n\0", 4);
    struct TCase
    {
        const char* m_pszName;
        std::string m_aBytes[3];
        VFH::TEncoding m_aEncodings[3];
        VFH::TEncoding m_eEncoding;
        bool m_bLinux;
        bool m_bMark;
    };
    const TCase cases[] = {
        {"file 1 in UTF-16",
         {"a\n", utf16, "a\n"},
         {VFH::ENC_UTF8, VFH::ENC_DETECT, VFH::ENC_UTF8},
         VFH::ENC_UTF16,
         true,
         true},
        {"base CR LF, file 2 LF",
         {"a\r\nb\r\n", "a\r\nc\r\n", "a\nb\n"},
         {VFH::ENC_UTF8, VFH::ENC_UTF8, VFH::ENC_UTF8},
         VFH::ENC_UTF8,
         true,
         false},
        {"all CR LF",
         {"a\r\n", "b\r\n", "a\r\n"},
         {VFH::ENC_UTF8, VFH::ENC_UTF8, VFH::ENC_UTF8},
         VFH::ENC_UTF8,
         false,
         false},
        {"file 2 in ISO-8859-1",
         {"a\n", "a\n", "\xe9\n"},
         {VFH::ENC_UTF8, VFH::ENC_UTF8, VFH::ENC_ISO8859},
         VFH::ENC_ISO8859,
         true,
         false},
        {"UTF-8 marks on file 1 only",
         {"a\n",
          "\xef\xbb\xbf"
          "a\n",
          "a\n"},
         {VFH::ENC_DETECT, VFH::ENC_DETECT, VFH::ENC_DETECT},
         VFH::ENC_UTF8,
         true,
         true},
    };
    for (const TCase& c : cases)
    {
        auto base = Open("base", c.m_aBytes[0], c.m_aEncodings[0]);
        auto one = Open("one", c.m_aBytes[1], c.m_aEncodings[1]);
        auto two = Open("two", c.m_aBytes[2], c.m_aEncodings[2]);
        CMergeData data;
        data.Init(base.get(), one.get(), two.get());
        EXPECT_EQ(data.GetOutputEncoding(), c.m_eEncoding) << c.m_pszName;
        EXPECT_EQ(data.HasLinuxLineEndings(), c.m_bLinux) << c.m_pszName;
        EXPECT_EQ(data.HasByteOrderMark(), c.m_bMark) << c.m_pszName;
    }
}

TEST_F(MergeDataTest, ConflictsAndTheMappingsBetweenSidesAndMergedText)
{
    // Three equal inputs: no conflict; one changed differently on both sides: a conflict.
    auto merge = [&](const std::string& base, const std::string& one, const std::string& two,
                     CMergeData& data)
    {
        auto b = Open("b", base, VFH::ENC_UTF8);
        auto f1 = Open("1", one, VFH::ENC_UTF8);
        auto f2 = Open("2", two, VFH::ENC_UTF8);
        data.Init(b.get(), f1.get(), f2.get());
        data.GenerateMergeChunks(false, false);
    };
    {
        CMergeData data;
        merge("a\nb\nc\n", "a\nb\nc\n", "a\nb\nc\n", data);
        EXPECT_FALSE(data.HasConflict());
    }
    CMergeData data;
    EXPECT_FALSE(data.HasConflict()) << "no chunk";
    merge("a\nb\nc\nd\ne\nf\ng\nh\n", "a\nB\nc\nd\ne\nf\ng\nh\n", "a\nb2\nc\nd\ne\nf\ng\nh\n",
          data);
    EXPECT_TRUE(data.HasConflict());

    // The mappings, on laid-out chunks: 3 file-2 lines showing 1 merged line.
    Lay(data, {2, 3, 4});
    TMergeChunk& middle = data.GetMergeChunks()[1];
    middle.m_nMergedLength = 1;
    data.GetMergeChunks()[2].m_nMergedStart = 3;
    unsigned line = 99;
    EXPECT_FALSE(data.GetMergeLineFromFile12(-1, -1, line));
    EXPECT_EQ(line, 0u);
    for (const auto& [side, merged] : std::vector<std::pair<int, unsigned>>{{2, 2}, {3, 3}, {4, 3}})
    {
        ASSERT_TRUE(data.GetMergeLineFromFile12(-1, side, line));
        EXPECT_EQ(line, merged) << side;
    }
    // File 1 wins when given.
    ASSERT_TRUE(data.GetMergeLineFromFile12(5, 0, line));
    EXPECT_EQ(line, 3u);
    EXPECT_FALSE(data.GetMergeLineFromFile12(-1, 9, line));
    int index = -7;
    TMergeChunk* chunk = nullptr;
    EXPECT_FALSE(data.GetChunkFromFile12(-1, -1, index, chunk));
    EXPECT_EQ(index, -7);
    ASSERT_TRUE(data.GetChunkFromFile12(-1, 4, index, chunk));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(chunk, &middle);
    EXPECT_FALSE(data.GetChunkFromFile12(40, 0, index, chunk));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(chunk, &data.GetMergeChunks()[2]);

    // Back from the merged text: the line just past a chunk belongs to it.
    Lay(data, {2, 2, 3});
    data.GetMergeChunks()[0].m_nFile1Length = 3;
    int one = 0;
    int two = 0;
    ASSERT_TRUE(data.GetFile12LinesFromMerge(2, one, two));
    EXPECT_EQ(one, 2) << "three file-1 lines: offset 2 is one of them";
    EXPECT_EQ(two, -1) << "two file-2 lines: offset 2 is none";
    ASSERT_TRUE(data.GetFile12LinesFromMerge(6, one, two));
    EXPECT_EQ(one, 6);
    EXPECT_FALSE(data.GetFile12LinesFromMerge(8, one, two));
}

TEST_F(MergeDataTest, InsertionsDeletionsAndHandEditsMoveTheRanges)
{
    CMergeData data;
    VWM::TMergeStatus status = VCM::S_SAME;
    bool modified = true;

    // A line break typed in the middle of a 4-line chunk: 5 lines, the later chunks down one,
    // the touched lines marked.
    Lay(data, {3, 4, 2, 5});
    data.OnMergeLineCountChange(5, 1);
    data.SetModifiedLines(5, 2);
    EXPECT_EQ(data.GetMergeChunks()[1].m_nMergedLength, 5);
    EXPECT_EQ(data.GetMergeChunks()[2].m_nMergedStart, 8);
    EXPECT_EQ(Tiling(data, 15), "");
    ASSERT_TRUE(data.GetMergeLineStatus(6, status, modified));
    EXPECT_EQ(status, VCM::S_FILE_2);
    EXPECT_TRUE(modified);
    ASSERT_TRUE(data.GetMergeLineStatus(7, status, modified));
    EXPECT_FALSE(modified);
    // An insertion above the marks moves them with their lines.
    data.OnMergeLineCountChange(3, 2);
    ASSERT_TRUE(data.GetMergeLineStatus(7, status, modified));
    EXPECT_TRUE(modified);
    ASSERT_TRUE(data.GetMergeLineStatus(5, status, modified));
    EXPECT_FALSE(modified);
    EXPECT_EQ(Tiling(data, 17), "");

    // Six lines deleted from the last line of a 3-line chunk, over a 2-line chunk, into a
    // third: 2, 0 (its marks gone) and 3 lines fewer; every later chunk up by six.
    Lay(data, {4, 3, 2, 5, 4});
    data.SetModifiedLines(7, 2);  // the 2-line chunk
    data.SetModifiedLines(9, 1);  // the first line of the third
    data.SetModifiedLines(12, 1); // the fourth line of the third: it stays
    data.OnMergeLineCountChange(6, -6);
    const auto& c = data.GetMergeChunks();
    EXPECT_EQ(c[1].m_nMergedLength, 2);
    EXPECT_EQ(c[2].m_nMergedLength, 0);
    EXPECT_TRUE(data.GetModifiedLines(2).empty());
    EXPECT_EQ(c[3].m_nMergedStart, 6);
    EXPECT_EQ(c[3].m_nMergedLength, 2);
    EXPECT_EQ(c[4].m_nMergedStart, 8);
    EXPECT_EQ(Tiling(data, 12), "");
    const std::vector<VWM::TModifiedLines> marks = data.GetModifiedLines(3);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].m_nCount, 0u) << "the deleted first line's mark holds no line";
    ASSERT_TRUE(data.GetMergeLineStatus(6, status, modified));
    EXPECT_TRUE(modified) << "the surviving mark moved up with its line";
    ASSERT_TRUE(data.GetMergeLineStatus(7, status, modified));
    EXPECT_FALSE(modified);

    // Beyond the end of the merged text nothing changes.
    data.OnMergeLineCountChange(12, 3);
    data.OnMergeLineCountChange(40, -3);
    data.SetModifiedLines(12, 1);
    EXPECT_EQ(Tiling(data, 12), "");
    EXPECT_FALSE(data.GetMergeLineStatus(12, status, modified));

    // A new merge drops the marks of the old chunks.
    Lay(data, {3});
    data.SetModifiedLines(0, 1);
    auto b = Open("b", "x\n", VFH::ENC_UTF8);
    auto f1 = Open("1", "x\n", VFH::ENC_UTF8);
    auto f2 = Open("2", "x\n", VFH::ENC_UTF8);
    data.Init(b.get(), f1.get(), f2.get());
    data.GenerateMergeChunks(false, false);
    EXPECT_TRUE(data.GetModifiedLines(0).empty());
}

TEST_F(MergeDataTest, RandomInsertionsAndDeletionsKeepTheTiling)
{
    std::mt19937 random(20261228);
    for (int round = 0; round < 200; ++round)
    {
        CMergeData data;
        std::vector<int> counts;
        long long total = 0;
        for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
        {
            counts.push_back(static_cast<int>(random() % 5));
            total += counts.back();
        }
        Lay(data, counts);
        for (int step = 0; step < 20 && total > 0; ++step)
        {
            const unsigned line = static_cast<unsigned>(random() % total);
            if (random() % 2)
            {
                const int added = 1 + static_cast<int>(random() % 4);
                const long long before = data.GetMergeChunks().GetSize();
                data.OnMergeLineCountChange(line, added);
                data.SetModifiedLines(line, static_cast<unsigned>(added));
                total += added;
                EXPECT_EQ(data.GetMergeChunks().GetSize(), before);
            }
            else
            {
                const long long deleted = std::min<long long>(1 + random() % 6, total - line);
                data.OnMergeLineCountChange(line, -static_cast<int>(deleted));
                total -= deleted;
            }
            ASSERT_EQ(Tiling(data, total), "") << "round " << round << " step " << step;
            for (unsigned l = 0; l < total; ++l)
            {
                VWM::TMergeStatus status;
                bool modified;
                ASSERT_TRUE(data.GetMergeLineStatus(l, status, modified)) << l;
            }
        }
    }
}

} // namespace
} // namespace TARNIX::TEST::MergeDataCases
