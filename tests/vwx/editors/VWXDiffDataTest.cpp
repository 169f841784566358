// The rows of the side-by-side views: aligned pairs of two texts and of a merge's chunks,
// their blocks and counts, the intra-line edit scripts, and on random pairs of texts the
// invariants every view relies on (each line once and in order, blocks disjoint, scripts that
// rebuild both lines).

#include "vwx/diff/VWXDiffData.h"
#include "vcm/VCMDiffFile.h"
#include "vcm/VCMMergeManager.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHStreamBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST::DiffDataCases
{
namespace
{

using VCM::CDiffFile;
using VWX::CDiffData;

// Refills a file from plain strings, so one object can serve several cases of a test. The flag
// decides whether the hashes ignore case; a test that wants case ignored throughout must pass the
// same flag to GenerateLinePairs.
void Fill(CDiffFile& file, const std::vector<std::wstring>& lines, bool ignoreCase = false)
{
    file.Reset();
    for (const std::wstring& line : lines)
        file.AddLine(VCM::CString(line.c_str()));
    // Hashing comes last because it has to cover the lines just added.
    file.GenerateHash(false, ignoreCase);
}

std::wstring Script(const CDiffData& data, unsigned pair)
{
    return data.GetIntraLineEdits(pair);
}

// Splits a script into its operations; false when it does not parse.
bool ParseScript(const std::wstring& script, std::vector<std::pair<wchar_t, int>>& ops)
{
    // Drops the operations of an earlier call. When a bad operation is met, those parsed before it
    // stay in the list.
    ops.clear();
    size_t i = 0;
    while (i < script.size())
    {
        const wchar_t op = script[i++];
        if (op != L'S' && op != L'L' && op != L'R')
            return false;
        // A letter needs at least one digit after it: "S" alone is refused, while "S0" passes, as
        // scripts for lines without a common beginning start with it.
        if (i >= script.size() || script[i] < L'0' || script[i] > L'9')
            return false;
        long long count = 0;
        while (i < script.size() && script[i] >= L'0' && script[i] <= L'9')
            count = count * 10 + (script[i++] - L'0');
        // 100000 itself still passes.
        if (count > 100000)
            return false;
        ops.emplace_back(op, static_cast<int>(count));
    }
    // An empty script ends here with no operations and counts as parsed.
    return true;
}

// Folds ASCII letters alone, so é stays as it is. That agrees with the case below in which É and é
// do not match even with case ignored.
wchar_t Fold(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// The S and L segments rebuild the left line, S and R the right; S segments alike.
void ExpectRebuilds(const std::wstring& script, const std::wstring& left, const std::wstring& right,
                    bool ignoreCase)
{
    std::vector<std::pair<wchar_t, int>> ops;
    // A failed ASSERT leaves this helper, not the calling test, so the caller goes on with its
    // next row.
    ASSERT_TRUE(ParseScript(script, ops)) << script;
    // Positions in the left and right line. For "S0L1R1S2" over "abc" and "xbc", S0 moves nothing,
    // L1 takes 'a' to 1, R1 takes 'b' to 1, and S2 compares "bc" and brings both to 3.
    size_t a = 0;
    size_t b = 0;
    for (const auto& [op, count] : ops)
    {
        const size_t n = static_cast<size_t>(count);
        if (op == L'S')
        {
            // Both bounds are checked before the loop indexes the lines, since a count that is too
            // large would read past their ends.
            ASSERT_LE(a + n, left.size()) << script;
            ASSERT_LE(b + n, right.size()) << script;
            for (size_t k = 0; k < n; ++k)
            {
                const wchar_t l = ignoreCase ? Fold(left[a + k]) : left[a + k];
                const wchar_t r = ignoreCase ? Fold(right[b + k]) : right[b + k];
                ASSERT_EQ(l, r) << script << " at " << a + k;
            }
            a += n;
            b += n;
        }
        else if (op == L'L')
        {
            // A left segment moves the left position and leaves the right one, so the next shared
            // segment compares characters at different offsets.
            ASSERT_LE(a + n, left.size()) << script;
            a += n;
        }
        else
        {
            ASSERT_LE(b + n, right.size()) << script;
            b += n;
        }
    }
    // Without these two checks a script that stops early would pass. They also mean that an empty
    // script rebuilds nothing but two empty lines.
    EXPECT_EQ(a, left.size()) << script;
    EXPECT_EQ(b, right.size()) << script;
}

// The same three objects are refilled for case after case, so the expectations also show that a
// new generation replaces the rows and blocks of the one before.
TEST(DiffDataTest, TwoFilesGiveRowsBlocksAndCounts)
{
    CDiffFile file1;
    CDiffFile file2;
    CDiffData data;

    // Identical texts: matching rows only.
    Fill(file1, {L"one", L"two", L"three"});
    Fill(file2, {L"one", L"two", L"three"});
    // The last two arguments are the percentage an intra-line script must reach to be kept and the
    // tab width.
    data.GenerateLinePairs(file1, file2, false, 70, 4);
    ASSERT_EQ(data.GetNoOfLinePairs(), 3u);
    EXPECT_EQ(data.GetDiffTotal(), 0u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(data.GetStatus1(i), VWX::LINE_STATUS_MATCHING);
        EXPECT_EQ(data.GetDiffCount(i), 0u);
        EXPECT_EQ(data.GetLineNo1(i), static_cast<int>(i));
        EXPECT_EQ(data.GetLineNo2(i), static_cast<int>(i));
    }

    // Nothing against three lines: three added rows, missing on the left.
    Fill(file1, {});
    Fill(file2, {L"a", L"b", L"c"});
    data.GenerateLinePairs(file1, file2, false, 70, 4);
    ASSERT_EQ(data.GetNoOfLinePairs(), 3u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(data.GetStatus1(i), VWX::LINE_STATUS_ADDED);
        EXPECT_EQ(data.GetStatus2(i), VWX::LINE_STATUS_MISSING);
        // A line number of -1 marks the side that has no line in this row.
        EXPECT_EQ(data.GetLineNo1(i), -1);
        // GetDiffCount is a running count of the blocks begun up to the row, so the three rows of
        // this single block all give 1.
        EXPECT_EQ(data.GetDiffCount(i), 1u);
    }
    ASSERT_EQ(data.GetDiffTotal(), 1u);
    // The bounds of a block are row indexes, and both belong to the block: 0 to 2 is three rows.
    EXPECT_EQ(data.GetDiffBlocks()[0].m_nFirst, 0);
    EXPECT_EQ(data.GetDiffBlocks()[0].m_nLast, 2);
    // No row has this number, so the 2 expected below can only come from the lookup.
    unsigned pair = 99;
    EXPECT_TRUE(data.GetDiffLineFromFile12(-1, 2, pair));
    EXPECT_EQ(pair, 2u);
    EXPECT_FALSE(data.GetDiffLineFromFile12(0, 2, pair));

    // Two changed lines against four: four edited rows, the last two without a left line.
    // (Common runs need more than ten non-blank characters to count.)
    Fill(file1, {L"the first line", L"alpha one", L"beta two", L"the last line"});
    Fill(file2, {L"the first line", L"gamma", L"delta", L"epsilon", L"zeta", L"the last line"});
    data.GenerateLinePairs(file1, file2, false, 70, 4);
    ASSERT_EQ(data.GetNoOfLinePairs(), 6u);
    EXPECT_EQ(data.GetDiffCount(0), 0u);
    for (unsigned i = 1; i <= 4; ++i)
    {
        EXPECT_EQ(data.GetStatus1(i), VWX::LINE_STATUS_EDITED);
        EXPECT_EQ(data.GetStatus2(i), VWX::LINE_STATUS_EDITED);
        EXPECT_EQ(data.GetDiffCount(i), 1u);
    }
    EXPECT_EQ(data.GetLineNo1(3), -1);
    EXPECT_EQ(data.GetLineNo1(4), -1);
    EXPECT_EQ(data.GetLineTxt1(4), VCM::CString(L""));
    EXPECT_EQ(data.GetLineTxt2(4), VCM::CString(L"zeta"));
    // Row 5 matches and lies behind the block, yet the count stays 1 because it includes blocks
    // already passed.
    EXPECT_EQ(data.GetDiffCount(5), 1u);
    EXPECT_TRUE(data.GetDiffLineFromFile12(-1, 4, pair));
    EXPECT_EQ(pair, 4u);
    // The numbers of a matching row may differ between the sides: the last line is 3 on the left
    // and 5 on the right, and both sit in row 5.
    EXPECT_TRUE(data.GetDiffLineFromFile12(3, 5, pair));
    EXPECT_EQ(pair, 5u);

    // Deleted lines read as missing on the right; tabs come expanded.
    Fill(file1, {L"kept line one", L"\tgone", L"kept line two"});
    Fill(file2, {L"kept line one", L"kept line two"});
    // The tab width is 2 here, so the leading tab of "\tgone" comes back as two spaces.
    data.GenerateLinePairs(file1, file2, false, 70, 2);
    ASSERT_EQ(data.GetNoOfLinePairs(), 3u);
    EXPECT_EQ(data.GetStatus1(1), VWX::LINE_STATUS_MISSING);
    EXPECT_EQ(data.GetStatus2(1), VWX::LINE_STATUS_DELETED);
    int line = 0;
    VCM::CString text;
    data.GetLineInfo1(1, line, text);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(text, VCM::CString(L"  gone"));
    data.GetLineInfo2(1, line, text);
    EXPECT_EQ(line, -1);
    // Three rows have the indexes 0 to 2, so 3 is the first one out of range and must throw.
    EXPECT_ANY_THROW(data.GetStatus1(3));
}

// Building and keeping are separate steps: BuildIntraLineScript knows no percentage and gives a
// script for any pair, and GenerateLinePairs then decides whether the row keeps it.
TEST(DiffDataTest, IntraLineScriptsAndTheirThreshold)
{
    struct TCase
    {
        const wchar_t* m_pLeft;
        const wchar_t* m_pRight;
        bool m_bIgnoreCase;
        unsigned short m_nPercent;
        const wchar_t* m_pBuilt; // the script as built
        // Blanks are not counted as matched. "value = 1;" against "value = 2;" shares S8 and S1,
        // nine characters, but two of them are blanks, which leaves 7.
        int m_nMatched;
        const wchar_t* m_pKept; // what the row keeps
    };
    // The first two cases differ in the percentage alone: two of three characters match, about 66
    // percent, so the same script is dropped at 70 and kept at 60.
    const TCase cases[] = {
        {L"abc", L"xbc", false, 70, L"S0L1R1S2", 2, L""},
        {L"abc", L"xbc", false, 60, L"S0L1R1S2", 2, L"S0L1R1S2"},
        {L"Abc ", L"abc", true, 70, L"S3L1", 3, L"S3L1"},
        {L"Abc ", L"abc", false, 70, L"S0L1R1S2L1", 2, L""},
        // An accented capital never matches its small letter.
        {L"\u00C9bcd", L"\u00E9bcd", true, 50, L"S0L1R1S3", 3, L"S0L1R1S3"},
        {L"value = 1;", L"value = 2;", false, 70, L"S8L1R1S1", 7, L"S8L1R1S1"},
        {L"abc", L"abcdef", false, 40, L"S3R3", 3, L"S3R3"},
        {L"", L"", false, 70, L"", 0, L""},
    };
    for (const TCase& c : cases)
    {
        // Starts at a value no case expects, so a count left unset shows up even where 0 is right.
        int matched = -1;
        const std::wstring built = VWX::BuildIntraLineScript(
            c.m_pLeft, static_cast<int>(std::wcslen(c.m_pLeft)), c.m_pRight,
            static_cast<int>(std::wcslen(c.m_pRight)), c.m_bIgnoreCase, matched);
        EXPECT_EQ(built, c.m_pBuilt) << c.m_pLeft << " / " << c.m_pRight;
        EXPECT_EQ(matched, c.m_nMatched) << c.m_pLeft << " / " << c.m_pRight;

        CDiffFile file1;
        CDiffFile file2;
        // Both files are hashed with case kept, also for the cases that ignore it; the flag goes
        // to GenerateLinePairs alone.
        Fill(file1, {L"same", c.m_pLeft, L"end"});
        Fill(file2, {L"same", c.m_pRight, L"end"});
        CDiffData data;
        data.GenerateLinePairs(file1, file2, c.m_bIgnoreCase, c.m_nPercent, 4);
        // The kept script is compared where the two lines come out as the edited middle row. The
        // script as built has been compared above in every case.
        if (data.GetNoOfLinePairs() == 3u && data.GetStatus1(1) == VWX::LINE_STATUS_EDITED)
        {
            EXPECT_EQ(Script(data, 1), c.m_pKept) << c.m_pLeft << " / " << c.m_pRight;
        }
    }

    // Rows of 500 characters or more get no script, shorter ones do.
    for (const int length : {499, 500})
    {
        const std::wstring left(static_cast<size_t>(length), L'a');
        std::wstring right = left;
        // One character differs in a line of 499 or 500, so the percentage is met by far and the
        // length alone can decide whether there is a script.
        right[10] = L'b';
        CDiffFile file1;
        CDiffFile file2;
        Fill(file1, {left});
        Fill(file2, {right});
        CDiffData data;
        data.GenerateLinePairs(file1, file2, false, 70, 4);
        ASSERT_EQ(data.GetNoOfLinePairs(), 1u);
        EXPECT_EQ(Script(data, 0).empty(), length == 500) << length;
    }
}

TEST(DiffDataTest, MergeChunksGiveRowsPerKindAndFreshConflictBlocks)
{
    CDiffFile file1;
    CDiffFile file2;
    Fill(file1, {L"s0", L"s1", L"one changed", L"c1", L"c1b", L"n1", L"del"});
    Fill(file2, {L"s0", L"s1", L"one changed!", L"c2", L"n2", L"add"});
    // Builds a chunk from its kind and the start and length on both sides. A side without lines
    // has length 0, and its start may then be -1.
    auto chunk = [](int type, int s1, int n1, int s2, int n2)
    {
        VCM::TMergeChunk c;
        c.m_nType = type;
        c.m_nFile1Start = s1;
        c.m_nFile1Length = n1;
        c.m_nFile2Start = s2;
        c.m_nFile2Length = n2;
        return c;
    };
    // A chunk gives as many rows as its longer side has lines: 2 + 1 + 2 + 1 + 1 + 1 makes the
    // eight rows expected below.
    VCM::CArray<VCM::TMergeChunk> chunks;
    chunks.Add(chunk(VCM::S_SAME, 0, 2, 0, 2));
    // One line on each side, like the S_FILE_2 chunk two further on, but the kinds read
    // differently: this row comes out as edited, that one as neutral.
    chunks.Add(chunk(VCM::S_FILE_1, 2, 1, 2, 1));
    chunks.Add(chunk(VCM::S_CONFLICT, 3, 2, 3, 1));
    chunks.Add(chunk(VCM::S_FILE_2, 5, 1, 4, 1));
    chunks.Add(chunk(VCM::S_FILE_12, 6, 1, -1, 0));
    chunks.Add(chunk(VCM::S_FILE_2, -1, 0, 5, 1));
    // A chunk with no lines on either side gives no rows and no block.
    chunks.Add(chunk(VCM::S_FILE_1, 7, 0, 6, 0));

    CDiffData data;
    data.GenerateLinePairs(chunks, file1, file2, false, 60, 4);
    const VWX::TLineStatus expected[] = {
        VWX::LINE_STATUS_MATCHING, VWX::LINE_STATUS_MATCHING, VWX::LINE_STATUS_EDITED,
        VWX::LINE_STATUS_CONFLICT, VWX::LINE_STATUS_CONFLICT, VWX::LINE_STATUS_NEUTRAL,
        VWX::LINE_STATUS_DELETED,  VWX::LINE_STATUS_ADDED,
    };
    ASSERT_EQ(data.GetNoOfLinePairs(), std::size(expected));
    for (unsigned i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(data.GetLinePair(i).m_nStatus, expected[i]) << i;
    // "one changed" is 11 characters long and wholly shared; the right line adds the exclamation
    // mark.
    EXPECT_EQ(Script(data, 2), L"S11R1");
    EXPECT_EQ(Script(data, 3), L"") << "conflict rows carry no script";
    // The conflict has two lines on the left and one on the right, so its second row lacks a right
    // line.
    EXPECT_EQ(data.GetLineNo2(4), -1);
    // Rows 2 to 7 all differ and touch each other, yet they form five blocks, because every chunk
    // with differing lines makes its own.
    EXPECT_EQ(data.GetDiffTotal(), 5u);
    ASSERT_EQ(data.GetConflictTotal(), 1u);
    // Conflicts have a running count of their own: row 2 lies before the conflict and gives 0, row
    // 7 behind it gives 1.
    EXPECT_EQ(data.GetConflictCount(2), 0u);
    EXPECT_EQ(data.GetConflictCount(7), 1u);
    EXPECT_EQ(data.GetDiffCount(4), 2u);
    EXPECT_FALSE(data.HasLongLine());

    // Regenerated without the conflict: only the new generation's blocks are left.
    chunks[2] = chunk(VCM::S_FILE_1, 3, 2, 3, 1);
    data.GenerateLinePairs(chunks, file1, file2, false, 60, 4);
    EXPECT_EQ(data.GetConflictTotal(), 0u);
    EXPECT_EQ(data.GetConflictCount(7), 0u);
    // The changed chunk is still a difference, so the total stays 5 while the conflict list
    // becomes empty.
    EXPECT_EQ(data.GetDiffTotal(), 5u);
    data.ClearLinePairArray();
    EXPECT_EQ(data.GetNoOfLinePairs(), 0u);
    EXPECT_EQ(data.GetDiffTotal(), 0u);
}

std::unique_ptr<VFH::CMemReadStream> TextStream(const std::string& bytes)
{
    // An empty text still gets a buffer of one byte; the stream is told the true length of 0.
    unsigned char* data = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::memcpy(data, bytes.data(), bytes.size());
    auto stream = std::make_unique<VFH::CMemReadStream>(data, bytes.size(), false);
    stream->SetFlags(VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_LINE_ENDINGS);
    stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    return stream;
}

TEST(DiffDataTest, LongLinesAndCutTextsAreReportedWhicheverFileHasThem)
{
    // The long line is the second one, behind a short line, so looking at the first line would not
    // find it.
    const std::string longText = "short\n" + std::string(2001, 'x') + "\n";
    std::string manyText;
    // The loop includes MAX_LINES itself and so writes one line more than that number.
    for (int i = 0; i <= CDiffFile::MAX_LINES; ++i)
        manyText += "l\n";
    struct TCase
    {
        const std::string* m_pFirst;
        const std::string* m_pSecond;
        bool m_bLong;
        bool m_bMany;
    };
    const std::string plain = "short\n";
    // Each oversized text is put first and then second, so a check that looks at one file alone
    // fails one of the cases.
    const TCase cases[] = {
        {&plain, &plain, false, false},   {&longText, &plain, true, false},
        {&plain, &longText, true, false}, {&manyText, &plain, false, true},
        {&plain, &manyText, false, true},
    };
    for (const TCase& c : cases)
    {
        CDiffFile file1;
        CDiffFile file2;
        // The temporary stream lives until the end of this statement, so the file must have taken
        // what it needs when ReadFileData returns.
        file1.ReadFileData(TextStream(*c.m_pFirst).get(), true);
        file2.ReadFileData(TextStream(*c.m_pSecond).get(), true);
        file1.GenerateHash(false, false);
        file2.GenerateHash(false, false);
        CDiffData data;
        data.GenerateLinePairs(file1, file2, false, 70, 4);
        EXPECT_EQ(data.HasLongLine(), c.m_bLong);
        EXPECT_EQ(data.HasTooManyLines(), c.m_bMany);
    }
}

TEST(DiffDataTest, RandomPairsKeepEveryLineInOrderAndScriptsRebuildBothLines)
{
    // A fixed seed gives the same numbers on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // The words include blanks, a tab and two spellings that differ in case, so that tab expansion
    // and case folding take part.
    const wchar_t* const words[] = {L"int", L"x",  L"return",   L"  ", L"Value", L"value", L"{",
                                    L"}",   L"\t", L"foo(bar)", L";",  L"= 1",   L"= 2"};
    auto randomLine = [&]
    {
        std::wstring line;
        // Zero to five words; zero gives an empty line.
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            line += words[rng() % std::size(words)];
        return line;
    };
    for (int round = 0; round < 200; ++round)
    {
        std::vector<std::wstring> lines1;
        const int count = static_cast<int>(rng() % 30);
        for (int i = 0; i < count; ++i)
            lines1.push_back(randomLine());
        std::vector<std::wstring> lines2;
        for (const std::wstring& line : lines1)
        {
            // Of ten values, 0 deletes the line, 1 puts a new line before it, 2 edits it, and the
            // rest copy it unchanged.
            const unsigned r = rng() % 10;
            if (r == 0)
                continue;
            // The original line still follows the new one, because 1 also reaches the last else
            // below.
            if (r == 1)
                lines2.push_back(randomLine());
            if (r == 2)
            {
                std::wstring edited = line;
                // The added 1 allows an insertion at the end of the line and keeps the modulo from
                // dividing by zero when the line is empty.
                edited.insert(rng() % (edited.size() + 1), words[rng() % std::size(words)]);
                lines2.push_back(edited);
            }
            else
                lines2.push_back(line);
        }
        // Hashes, row statuses and the comparison in ExpectRebuilds must agree on case, so the one
        // flag goes to all of them.
        const bool ignoreCase = round % 2 == 1;
        CDiffFile file1;
        CDiffFile file2;
        Fill(file1, lines1, ignoreCase);
        Fill(file2, lines2, ignoreCase);
        CDiffData data;
        data.GenerateLinePairs(file1, file2, ignoreCase, static_cast<unsigned short>(rng() % 90),
                               4);

        // The line number expected next on each side. Rows without a line on a side leave its
        // counter alone.
        int next1 = 0;
        int next2 = 0;
        int matching = 0;
        std::vector<int> inBlock(data.GetNoOfLinePairs(), 0);
        // Starting at -1 lets the first block begin at row 0. The strict comparison below keeps
        // blocks in order and disjoint, though they may touch.
        int previousLast = -1;
        for (int b = 0; b < static_cast<int>(data.GetDiffTotal()); ++b)
        {
            const CDiffData::TLineBlock& block = data.GetDiffBlocks()[b];
            ASSERT_GT(block.m_nFirst, previousLast);
            ASSERT_LE(block.m_nFirst, block.m_nLast);
            for (int i = block.m_nFirst; i <= block.m_nLast; ++i)
                inBlock[static_cast<size_t>(i)] = 1;
            previousLast = block.m_nLast;
        }
        for (unsigned i = 0; i < data.GetNoOfLinePairs(); ++i)
        {
            const CDiffData::TLinePair& pair = data.GetLinePair(i);
            if (pair.m_nLeftLine >= 0)
            {
                ASSERT_EQ(pair.m_nLeftLine, next1++);
            }
            if (pair.m_nRightLine >= 0)
            {
                ASSERT_EQ(pair.m_nRightLine, next2++);
            }
            if (pair.m_nStatus == VWX::LINE_STATUS_MATCHING)
            {
                ++matching;
                // Together with the else branch this makes the blocks cover exactly the rows that
                // do not match.
                EXPECT_EQ(inBlock[i], 0);
            }
            else
                EXPECT_EQ(inBlock[i], 1);
            const std::wstring script = Script(data, i);
            if (!script.empty())
            {
                // This limit is checked for the scripts that rows keep, not for those built afresh
                // below.
                EXPECT_LT(script.size(), 64u);
                // Scripts count characters of the row texts, where tabs are already expanded, so
                // lines1 and lines2 would not fit here.
                ExpectRebuilds(script, data.GetLineTxt1(i).ToStdWstring(),
                               data.GetLineTxt2(i).ToStdWstring(), ignoreCase);
            }
            // Every script as built, kept or not, rebuilds both lines.
            int matched = 0;
            const std::wstring left = data.GetLineTxt1(i).ToStdWstring();
            const std::wstring right = data.GetLineTxt2(i).ToStdWstring();
            ExpectRebuilds(VWX::BuildIntraLineScript(left.c_str(), static_cast<int>(left.size()),
                                                     right.c_str(), static_cast<int>(right.size()),
                                                     ignoreCase, matched),
                           left, right, ignoreCase);
        }
        // The loop has shown that numbers rise by one from 0; reaching the line count as well
        // proves that none is missing or repeated.
        ASSERT_EQ(next1, static_cast<int>(lines1.size()));
        ASSERT_EQ(next2, static_cast<int>(lines2.size()));
        // Each line of a common run must give one matching row, so the lengths of the runs add up
        // to the number of matching rows.
        int runLines = 0;
        for (int r = 0; r < data.GetLCSList().GetCount(); ++r)
            runLines += data.GetLCSList()[r].m_nLength;
        EXPECT_EQ(matching, runLines);
    }
}

} // namespace
} // namespace TARNIX::TEST::DiffDataCases
