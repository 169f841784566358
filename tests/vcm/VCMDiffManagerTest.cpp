#include "VCMDiffTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace TARNIX::VCM;
using namespace TARNIX::TEST::DIFF;

namespace
{

std::vector<TRun> Diff(const TLines& a, const TLines& b, bool ws = false, bool nocase = false)
{
    CDiffFile f1;
    CDiffFile f2;
    Load(f1, a, ws, nocase);
    Load(f2, b, ws, nocase);
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    return Runs(diff);
}

const std::wstring L1 = L"first line of the text";
const std::wstring L2 = L"second line of the text";
const std::wstring L3 = L"third line of the text";
const std::wstring L4 = L"fourth line of the text";
const std::wstring NEW = L"a newly inserted line";

} // namespace

TEST(DiffManager, RunListsOfTheDocumentedCases)
{
    struct TCase
    {
        const char* m_pszName;
        TLines m_a;
        TLines m_b;
        std::vector<TRun> m_runs;
    };
    const TCase cases[] = {
        {"identical", {L1, L2, L3}, {L1, L2, L3}, {{0, 0, 3}}},
        {"nothing common", {L1, L2}, {L3, L4, NEW}, {{0, 0, 0}, {2, 3, 0}}},
        {"both empty", {}, {}, {{0, 0, 0}}},
        {"empty against lines", {}, {L1, L2, L3}, {{0, 0, 0}, {0, 3, 0}}},
        {"lines against empty", {L1, L2}, {}, {{0, 0, 0}, {2, 0, 0}}},
        {"insert after second", {L1, L2, L3}, {L1, L2, NEW, L3}, {{0, 0, 2}, {2, 3, 1}}},
        {"delete middle", {L1, L2, L3}, {L1, L3}, {{0, 0, 1}, {2, 1, 1}}},
        {"short lines insert",
         {L"a", L"b", L"c"},
         {L"a", L"b", L"x", L"c"},
         {{0, 0, 0}, {2, 3, 1}}},
        {"four equal against three", {L1, L1, L1, L1}, {L1, L1, L1}, {{0, 0, 0}, {1, 0, 3}}},
        {"blank middle", {L1, L"", L2}, {L3, L"", L4}, {{0, 0, 0}, {3, 3, 0}}},
        {"brace middle", {L1, L"  }", L2}, {L3, L"  }", L4}, {{0, 0, 0}, {3, 3, 0}}},
        {"long middle", {L1, L2, L3}, {L4, L2, NEW}, {{0, 0, 0}, {1, 1, 1}, {3, 3, 0}}},
        {"swapped short", {L"a", L"b"}, {L"b", L"a"}, {{0, 0, 0}, {2, 2, 0}}},
        {"final empty line against an inner one",
         {L"keep this line", L""},
         {L"keep this line", L"", L"another long line"},
         {{0, 0, 2}, {2, 3, 0}}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::vector<TRun> runs = Diff(c.m_a, c.m_b);
        EXPECT_EQ(runs, c.m_runs);
        EXPECT_EQ(CheckRuns(runs, c.m_a, c.m_b), "");
    }
}

TEST(DiffManager, WhitespaceAndCaseOptionsDecideEquality)
{
    const TLines a = {L1, L"int  value\t= 1;", L2};
    const TLines b = {L1, L"int value = 1;", L2};
    EXPECT_EQ(Diff(a, b, true, false), (std::vector<TRun>{{0, 0, 3}}));
    EXPECT_EQ(Diff(a, b, false, false).size(), 2u);
    const TLines c = {L1, L"INT VALUE = 1;", L2};
    EXPECT_EQ(Diff(b, c, false, true), (std::vector<TRun>{{0, 0, 3}}));
    EXPECT_EQ(Diff(b, c, false, false).size(), 2u);
    // Only ASCII letters fold.
    EXPECT_EQ(
        Diff({L1, L"\u00e9t\u00e9 du texte", L2}, {L1, L"\u00c9T\u00c9 DU TEXTE", L2}, false, true)
            .size(),
        2u);
    // Each text normalised by its own options: plain upper-case text without blanks equals
    // text hashed with both options, whatever the parity of the skipped blanks.
    CDiffFile plain;
    CDiffFile folded;
    Load(plain, {L"FIRSTLINEOFTEXT", L"INTVALUE=1;", L"LASTLINEOFTEXTS"});
    Load(folded, {L"first line of text", L"int value = 1;", L"last  line of texts"}, true, true);
    CDiffManager diff;
    diff.DoDiff(plain, folded);
    EXPECT_EQ(Runs(diff), (std::vector<TRun>{{0, 0, 3}}));
}

TEST(DiffManager, LinesWithEqualHashesButDifferentTextDiffer)
{
    CDiffFile probe;
    // These pairs collide under the line hash; the diff must still see the change.
    const std::pair<std::wstring, std::wstring> pairs[] = {{L"v = 111;", L"v = 030;"},
                                                           {L"abba", L"baab"}};
    for (const auto& [x, y] : pairs)
    {
        ASSERT_EQ(probe.HashAlg(x.c_str(), false, false), probe.HashAlg(y.c_str(), false, false));
        const TLines a = {L1, L2, x, L3, L4};
        const TLines b = {L1, L2, y, L3, L4};
        const std::vector<TRun> runs = Diff(a, b);
        EXPECT_EQ(runs, (std::vector<TRun>{{0, 0, 2}, {3, 3, 2}}));
        EXPECT_EQ(CheckRuns(runs, a, b), "");
    }
}

TEST(DiffManager, RandomTextsGiveValidMinimalRuns)
{
    // With every line longer than 10 visible characters no run is dropped, so the common
    // lines must be a longest common subsequence.
    std::mt19937 rng(11);
    CDiffManager diff; // reused: its search arrays persist between comparisons
    for (int round = 0; round < 600; ++round)
    {
        const int vocabulary = 2 + static_cast<int>(rng() % 30);
        const TLines a = RandomLines(rng, static_cast<int>(rng() % 60), vocabulary);
        const TLines b = round % 2 ? RandomLines(rng, static_cast<int>(rng() % 60), vocabulary)
                                   : Mutate(rng, a, static_cast<int>(rng() % 12), vocabulary);
        CDiffFile f1;
        CDiffFile f2;
        Load(f1, a);
        Load(f2, b);
        diff.DoDiff(f1, f2);
        const std::vector<TRun> runs = Runs(diff);
        ASSERT_EQ(CheckRuns(runs, a, b), "") << "round " << round;
        ASSERT_EQ(CommonLines(runs), ReferenceLCS(a, b)) << "round " << round;
    }
}

TEST(DiffManager, ShortLinesKeepValidRuns)
{
    // Short lines exercise the significance filter and the run extension.
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round)
    {
        TLines a;
        TLines b;
        const wchar_t* words[] = {L"", L"}", L"{", L"x", L"  ", L"return 0;"};
        for (int i = static_cast<int>(rng() % 30); i > 0; --i)
            a.push_back(words[rng() % 6]);
        for (int i = static_cast<int>(rng() % 30); i > 0; --i)
            b.push_back(words[rng() % 6]);
        ASSERT_EQ(CheckRuns(Diff(a, b), a, b), "") << "round " << round;
    }
}

TEST(DiffManager, LargeDifferentTextsStayBoundedAndValid)
{
    // Two long texts over two lines only: the edit distance is huge and the divide and
    // conquer deep, which must neither take quadratic time nor overflow the stack.
    std::mt19937 rng(3);
    TLines a;
    TLines b;
    for (int i = 0; i < 30000; ++i)
    {
        a.push_back(rng() % 2 ? L"alpha alpha alpha" : L"beta beta beta");
        b.push_back(rng() % 2 ? L"alpha alpha alpha" : L"beta beta beta");
    }
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<TRun> runs = Diff(a, b);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(CheckRuns(runs, a, b), "");
    EXPECT_GT(CommonLines(runs), 15000);
    // Quadratic time would take hours; a normal run, loaded and sanitized, takes seconds.
    EXPECT_LT(seconds.count(), 60.0);
}
