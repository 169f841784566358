// Our diff output checked by programs no one here wrote: GNU patch must turn text 1 into
// text 2 with our normal and context output (and with the unified output once its
// two-character prefixes are narrowed to one), and the common-line count must equal that of
// GNU diff --minimal where every line is long enough that no common run is dropped.
//
// The programs work on the texts' lines as our engine holds them, each ended by a line feed
// (ModelBytes): the empty last line after a final line feed is a line of its own there, as
// it is in every hunk we print.

#include "VCMDiffTestUtil.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace TARNIX;
using namespace TARNIX::VCM;
using namespace TARNIX::TEST;
using namespace TARNIX::TEST::DIFF;

namespace
{

class DiffOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveProgram("patch") || !HaveProgram("diff"))
            GTEST_SKIP() << "GNU patch and diff are needed (scripts/install-deps.sh)";
    }

    // The output of one format written to a file of the folder.
    std::string Write(const std::string& name, const std::string& content)
    {
        return m_oDir.WriteFile(name, content);
    }

    // Applies a diff of the given format to text 1; empty when patch reported anything odd
    // (rejects, fuzz or offsets), else "ok" when the result equals text 2.
    std::string Apply(const std::string& format, const std::string& diffText,
                      const std::string& text1, const std::string& text2)
    {
        const std::string a = Write("a.txt", text1);
        const std::string d = Write("d.diff", diffText);
        const std::string out = m_oDir.Sub("out.txt");
        const std::string log = m_oDir.Sub("patch.log");
        std::remove(out.c_str());
        const int status = RunProgram(
            {"patch", format, "-F0", "--no-backup-if-mismatch", "-r", "-", "-o", out, a, d}, log);
        const std::string report = CTempDir::ReadFile(log);
        if (status != 0 || report.find("offset") != std::string::npos ||
            report.find("fuzz") != std::string::npos)
            return "patch: " + report;
        return CTempDir::ReadFile(out) == text2 ? "ok" : "patched text differs";
    }

    // Lines GNU diff --minimal keeps in common between the two texts.
    int MinimalCommon(const std::string& text1, const std::string& text2, int lines1)
    {
        const std::string a = Write("a.txt", text1);
        const std::string b = Write("b.txt", text2);
        const std::string out = m_oDir.Sub("minimal.diff");
        RunProgram({"diff", "--minimal", a, b}, out);
        std::istringstream in(CTempDir::ReadFile(out));
        int deleted = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("< ", 0) == 0)
                ++deleted;
        return lines1 - deleted;
    }

    // Checks one pair in every format, the context and unified ones with each number of
    // context lines given; minimal: also compare the common-line count.
    void CheckPair(const TLines& a, const TLines& b, bool minimal, const std::string& what,
                   std::initializer_list<int> contexts = {0, 1, 3})
    {
        SCOPED_TRACE(what);
        const std::string text1 = ModelBytes(a);
        const std::string text2 = ModelBytes(b);
        CDiffFile f1;
        CDiffFile f2;
        Load(f1, a);
        Load(f2, b);
        CDiffManager diff;
        diff.DoDiff(f1, f2);
        CFilePath p1;
        p1.Parse(L"a.txt");
        CFilePath p2;
        p2.Parse(L"b.txt");
        const CTimestamp time(1700000000L, 0);

        const std::string normal = Capture([&](FILE* f) { diff.OutputAsDiff(f, f1, f2); });
        EXPECT_EQ(Apply("--normal", normal, text1, text2), "ok") << normal;
        for (int context : contexts)
        {
            SCOPED_TRACE("context " + std::to_string(context));
            const std::string ctx =
                Capture([&](FILE* f)
                        { diff.OutputAsDiffWithContext(f, context, f1, p1, time, f2, p2, time); });
            if (ctx.find("***************") != std::string::npos)
            {
                EXPECT_EQ(Apply("--context", ctx, text1, text2), "ok") << ctx;
            }
            std::string unified = Capture(
                [&](FILE* f) { diff.OutputAsUnifiedDiff(f, context, f1, p1, time, f2, p2, time); });
            if (unified.find("@@") != std::string::npos)
            {
                EXPECT_EQ(Apply("--unified", Narrow(unified), text1, text2), "ok") << unified;
            }
        }
        if (minimal)
        {
            EXPECT_EQ(CommonLines(Runs(diff)),
                      MinimalCommon(text1, text2, static_cast<int>(a.size())));
        }
    }

    // The unified output with each line prefix narrowed to the one character patch reads.
    static std::string Narrow(const std::string& unified)
    {
        std::istringstream in(unified);
        std::string out;
        for (std::string line; std::getline(in, line);)
        {
            if (line.size() >= 2 && (line[0] == ' ' || line[0] == '-' || line[0] == '+') &&
                line[1] == ' ' && line.rfind("--- ", 0) != 0 && line.rfind("+++ ", 0) != 0)
                line.erase(1, 1);
            out += line + "\n";
        }
        return out;
    }

    CTempDir m_oDir; // texts, diffs and patch results
};

// Lines that end the text with a line feed.
TLines WithFinalLineFeed(TLines lines)
{
    lines.push_back(L"");
    return lines;
}

} // namespace

TEST_F(DiffOracle, RandomPairsApplyAndAreMinimal)
{
    // Texts with and without a final line feed, empty ones among them.
    std::mt19937 rng(2024);
    for (int round = 0; round < 100; ++round)
    {
        const int context = (round / 3) % 3 == 2 ? 3 : (round / 3) % 3;
        const int vocabulary = 2 + static_cast<int>(rng() % 40);
        const TLines base = RandomLines(rng, static_cast<int>(rng() % 80), vocabulary);
        const TLines other = round % 3 == 0
                                 ? RandomLines(rng, static_cast<int>(rng() % 80), vocabulary)
                                 : Mutate(rng, base, 1 + static_cast<int>(rng() % 15), vocabulary);
        const bool ended1 = rng() % 4 != 0;
        const bool ended2 = rng() % 4 != 0;
        CheckPair(ended1 ? WithFinalLineFeed(base) : base,
                  ended2 ? WithFinalLineFeed(other) : other, true, "round " + std::to_string(round),
                  {context});
        if (HasFailure())
            return;
    }
}

TEST_F(DiffOracle, RandomShortLinePairsApply)
{
    // Blank lines, braces and one-letter lines: the significance filter drops short runs and
    // the one-line extension moves run edges, so only the patch results are compared.
    std::mt19937 rng(31);
    const wchar_t* words[] = {L"",   L"}",         L"{",    L"x",
                              L"  ", L"return 0;", L"a\rb", L"a long enough line of text"};
    for (int round = 0; round < 100; ++round)
    {
        const int context = (round / 3) % 3 == 2 ? 3 : (round / 3) % 3;
        TLines a;
        TLines b;
        for (int i = static_cast<int>(rng() % 25); i > 0; --i)
            a.push_back(words[rng() % 8]);
        b = rng() % 2 ? Mutate(rng, a, 1 + static_cast<int>(rng() % 6), 3) : TLines();
        for (int i = b.empty() ? static_cast<int>(rng() % 25) : 0; i > 0; --i)
            b.push_back(words[rng() % 8]);
        CheckPair(a, b, false, "round " + std::to_string(round), {context});
        if (HasFailure())
            return;
    }
}

TEST_F(DiffOracle, ContextHunkAtTheEndIsTheOneGnuDiffPrints)
{
    const TLines a = Split(L"keep this line\nold line here\n");
    const TLines b = Split(L"keep this line\nnew line here\n");
    CDiffFile f1;
    CDiffFile f2;
    Load(f1, a);
    Load(f2, b);
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    CFilePath path;
    path.Parse(L"a.txt");
    const CTimestamp time(1700000000L, 0);
    const std::string ours = Capture(
        [&](FILE* f) { diff.OutputAsDiffWithContext(f, 3, f1, path, time, f2, path, time); });
    const std::string one = Write("one.txt", ModelBytes(a));
    const std::string two = Write("two.txt", ModelBytes(b));
    const std::string out = m_oDir.Sub("gnu.diff");
    ASSERT_EQ(RunProgram({"diff", "-c", one, two}, out), 1);
    const std::string gnu = CTempDir::ReadFile(out);
    const auto hunks = [](const std::string& text)
    { return text.substr(std::min(text.find("***************"), text.size())); };
    EXPECT_EQ(hunks(ours), hunks(gnu));
    EXPECT_NE(hunks(ours).find("*** 1,3 ****"), std::string::npos) << ours;
    CheckPair(a, b, true, "the example");
}

TEST_F(DiffOracle, LargeSourceLikePairsAreMinimal)
{
    // Rewrites of several thousand lines with large edit distances, as between distant
    // revisions of a source file: the search must not give up before it finds a longest
    // common subsequence.
    std::mt19937 rng(11);
    int serial = 0;
    const struct
    {
        int m_nLines;
        int m_nKeepPercent;
    } cases[] = {{7415, 25}, {4000, 50}, {3000, 80}, {6000, 10}};
    for (const auto& c : cases)
    {
        const TLines base = WithFinalLineFeed(SourceLikeLines(rng, c.m_nLines, serial));
        const TLines other = RewriteBlocks(rng, base, c.m_nKeepPercent, serial);
        const std::string what =
            std::to_string(base.size()) + " against " + std::to_string(other.size()) + " lines";
        SCOPED_TRACE(what);
        CDiffFile f1;
        CDiffFile f2;
        Load(f1, base);
        Load(f2, other);
        CDiffManager diff;
        diff.DoDiff(f1, f2);
        const std::vector<TRun> runs = Runs(diff);
        EXPECT_EQ(CheckRuns(runs, base, other), "");
        EXPECT_EQ(CommonLines(runs), MinimalCommon(ModelBytes(base), ModelBytes(other),
                                                   static_cast<int>(base.size())));
    }
}

TEST_F(DiffOracle, RealSourceFilesApply)
{
    // Our own sources: real code with blank lines, braces and short lines, where the
    // significance filter applies, so only the patch results are compared.
    const char* data = std::getenv("TARNIX_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::string root = data; // <root>/tests/data
    root = root.substr(0, root.find_last_of('/'));
    root = root.substr(0, root.find_last_of('/'));
    const std::string folder = root + "/src/vcm";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 4u);
    std::mt19937 rng(7);
    const auto load = [&](const std::string& name)
    {
        const std::string bytes = CTempDir::ReadFile(folder + "/" + name);
        return Split(wxString::FromUTF8(bytes.data(), bytes.size()).ToStdWstring());
    };
    for (size_t i = 0; i + 1 < names.size() && i < 8; ++i)
    {
        const TLines a = load(names[i]);
        const TLines b = load(names[i + 1]);
        if (a.empty() || b.empty() || !a.back().empty() || !b.back().empty())
            continue;
        CheckPair(a, b, false, names[i] + " against " + names[i + 1]);
        TLines edited = Mutate(rng, TLines(a.begin(), a.end() - 1), 20, 10);
        CheckPair(a, WithFinalLineFeed(edited), false, names[i] + " edited");
        if (HasFailure())
            return;
    }
}
