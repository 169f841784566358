/*
 * Merges two edited texts against their base and checks the chunk list, the verdict on conflicts
 * and the bytes written. Merge loads the three texts, calls DoMerge, copies the chunks, lets
 * WriteToFile write a temporary file and reads it back. Ten builds both the inputs and the
 * expected texts, and Tiles checks that the chunks account for each line of all three texts. The
 * MergeOracle tests give the same texts to git merge-file and diff3 and compare the results.
 */
#include "vcm/VCMMergeManager.h"
#include "vcm/VCMDiffTestUtil.h"
#include "vfh/VFHDiffTestStreams.h"
#include "vfh/VFHFileWriteStream.h"

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::VCM;
using namespace TARNIX::TEST;
using namespace TARNIX::TEST::DIFF;

namespace
{

// Holds copies, so the result can be examined after the manager, the three files and the temporary
// directory of Merge are gone.
struct TMerged
{
    bool m_bClean = false;              // DoMerge found no conflict
    std::vector<int> m_aKinds;          // chunk kinds in order
    std::string m_strText;              // the merged text as written
    std::vector<TMergeChunk> m_aChunks; // the chunk list
};

// The parameters after the texts default to a plain merge with line feeds: preferFile1 settles
// conflicts in favour of the first text, review puts markers also around changes that both sides
// made alike, and linux set to false writes CR LF.
TMerged Merge(const std::wstring& base, const std::wstring& one, const std::wstring& two,
              bool preferFile1 = false, bool review = false, bool linux = true)
{
    CDiffFile b;
    CDiffFile f1;
    CDiffFile f2;
    Load(b, Split(base));
    Load(f1, Split(one));
    Load(f2, Split(two));
    CMergeManager merge;
    TMerged out;
    // Has to come first: it fills the chunk list that is copied below and that the writing relies
    // on.
    out.m_bClean = merge.DoMerge(b, f1, f2, preferFile1);
    for (int i = 0; i < merge.GetMergeChunks().GetCount(); ++i)
    {
        out.m_aKinds.push_back(merge.GetMergeChunks()[i].m_nType);
        out.m_aChunks.push_back(merge.GetMergeChunks()[i]);
    }
    CTempDir dir;
    const std::string path = dir.Sub("merged.txt");
    VFH::CFileWriteStream stream;
    // Only an expectation, because the asserting form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(stream.Open(wxString::FromUTF8(path).wc_str(),
                            VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_BOM, 0));
    // The writer gets the three files again to take the lines from them. The name and the number
    // passed here come back in the markers, as "<<<<<<< mine" and ">>>>>>> 7".
    EXPECT_TRUE(merge.WriteToFile(b, f1, f2, &stream, L"mine", 7, VFH::ENC_UTF8, linux, review));
    // The file is read only after closing, when all output has reached it.
    stream.Close();
    out.m_strText = CTempDir::ReadFile(path);
    return out;
}

// Ten long numbered lines, with lines replaced by number (one-based).
std::wstring Ten(std::initializer_list<std::pair<int, const wchar_t*>> changes = {},
                 bool finalLineFeed = true)
{
    TLines lines;
    for (int i = 1; i <= 10; ++i)
        lines.push_back(L"base text line " + std::to_wstring(i));
    // The number must be 1 to 10, as nothing checks it. The text may itself contain line feeds,
    // and the expected conflict blocks use this to put five lines in the place of one.
    for (const auto& [n, text] : changes)
        lines[n - 1] = text;
    // Join leaves the last line without a line feed, so the ending is added only when asked for.
    std::wstring text = Join(lines);
    return finalLineFeed ? text + L"\n" : text;
}

// True when the non-empty ranges of each text follow each other and cover it.
bool Tiles(const TMerged& m, int base, int one, int two)
{
    // Each counter holds the line at which the next range of its text has to start.
    int pb = 0;
    int p1 = 0;
    int p2 = 0;
    for (const TMergeChunk& c : m.m_aChunks)
    {
        // The start of an empty range is not compared, since a chunk without lines in a text takes
        // nothing from it. A gap or an overlap makes the next non-empty range start elsewhere than
        // its counter.
        if ((c.m_nBaseLength && c.m_nBaseStart != pb) ||
            (c.m_nFile1Length && c.m_nFile1Start != p1) ||
            (c.m_nFile2Length && c.m_nFile2Start != p2))
            return false;
        pb += c.m_nBaseLength;
        p1 += c.m_nFile1Length;
        p2 += c.m_nFile2Length;
    }
    // Lines missing after the last chunk leave no wrong start behind; only the totals show them.
    return pb == base && p1 == one && p2 == two;
}

} // namespace

TEST(MergeManager, ChunksOfTheDocumentedCases)
{
    const struct
    {
        const char* m_pszName;
        std::wstring m_strBase;
        std::wstring m_strOne;
        std::wstring m_strTwo;
        std::vector<int> m_aKinds;
        bool m_bClean;
    } cases[] = {
        {"identical", Ten(), Ten(), Ten(), {S_SAME}, true},
        {"identical short", L"a\nb\n", L"a\nb\n", L"a\nb\n", {S_SAME}, true},
        {"apart",
         Ten(),
         Ten({{3, L"file one line 3"}}),
         Ten({{8, L"file two line 8"}}),
         {S_SAME, S_FILE_1, S_SAME, S_FILE_2, S_SAME},
         true},
        {"conflict",
         Ten(),
         Ten({{3, L"file one line 3"}}),
         Ten({{3, L"file two line 3"}}),
         {S_SAME, S_CONFLICT, S_SAME},
         false},
        {"same change",
         Ten(),
         Ten({{3, L"both changed 3"}}),
         Ten({{3, L"both changed 3"}}),
         {S_SAME, S_FILE_12, S_SAME},
         true},
        {"brace between",
         Ten({{4, L"}"}}),
         Ten({{4, L"}"}, {3, L"file one line 3"}}),
         Ten({{4, L"}"}, {5, L"file two line 5"}}),
         {S_SAME, S_CONFLICT, S_SAME},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const TMerged m = Merge(c.m_strBase, c.m_strOne, c.m_strTwo);
        EXPECT_EQ(m.m_aKinds, c.m_aKinds);
        EXPECT_EQ(m.m_bClean, c.m_bClean);
        const TLines b = Split(c.m_strBase);
        // The line counts come from Split, the same function that prepares the texts for loading,
        // so both sides count an ending line feed alike.
        EXPECT_TRUE(Tiles(m, static_cast<int>(b.size()), static_cast<int>(Split(c.m_strOne).size()),
                          static_cast<int>(Split(c.m_strTwo).size())));
    }
    const TMerged brace = Merge(Ten({{4, L"}"}}), Ten({{4, L"}"}, {3, L"file one line 3"}}),
                                Ten({{4, L"}"}, {5, L"file two line 5"}}));
    // Ends the test if the count is wrong, because the next lines read the chunk at index 1.
    ASSERT_EQ(brace.m_aChunks.size(), 3u);
    EXPECT_EQ(brace.m_aChunks[1].m_nBaseStart, 2);
    EXPECT_EQ(brace.m_aChunks[1].m_nBaseLength, 3);
}

TEST(MergeManager, WrittenTexts)
{
    EXPECT_EQ(
        Merge(Ten(), Ten({{3, L"file one line 3"}}), Ten({{3, L"file two line 3"}})).m_strText,
        Utf8(Ten({{3, L"<<<<<<< mine\nfile one line 3\n=======\nfile two line 3\n>>>>>>> 7"}})));
    const std::wstring same = Ten({{3, L"both changed 3"}});
    // A change that both sides made is written once and without markers. In the review merge that
    // follows, it is shown as a block with the same line in both halves.
    EXPECT_EQ(Merge(Ten(), same, same).m_strText, Utf8(same));
    EXPECT_EQ(
        Merge(Ten(), same, same, false, true).m_strText,
        Utf8(Ten({{3, L"<<<<<<< mine\nboth changed 3\n=======\nboth changed 3\n>>>>>>> 7"}})));
    // With prefer file 1 the conflicting region comes from file 1.
    const TMerged preferred =
        Merge(Ten(), Ten({{3, L"file one line 3"}}), Ten({{3, L"file two line 3"}}), true);
    // The preference already acts in DoMerge: the region is listed as a change of file 1 and not
    // as a conflict, and the merge counts as clean. The line of file 2 is dropped.
    EXPECT_TRUE(preferred.m_bClean);
    EXPECT_EQ(preferred.m_aKinds, (std::vector<int>{S_SAME, S_FILE_1, S_SAME}));
    EXPECT_EQ(preferred.m_strText, Utf8(Ten({{3, L"file one line 3"}})));
    // CR LF endings on request.
    EXPECT_EQ(Merge(L"base line one\nbase line two\n", L"base line one\nbase line two\n",
                    L"changed line one\nbase line two\n", false, false, false)
                  .m_strText,
              "changed line one\r\nbase line two\r\n");
}

TEST(MergeManager, OneSideUnchangedGivesTheOtherExactly)
{
    // Including whether the text ends with a line feed, and deletions at the end.
    const std::wstring base = Ten({}, false);
    // The base ends without a line feed. The variants add one, change the last line, cut the text
    // to two lines, to nothing or to a single line feed, or share no line with the base.
    const std::wstring variants[] = {Ten({{5, L"changed five"}}, true),
                                     Ten({{5, L"changed five"}}, false),
                                     Ten({}, true),
                                     L"base text line 1\nbase text line 2",
                                     L"",
                                     L"x",
                                     L"\n",
                                     Ten({{10, L"changed ten"}}, false)};
    for (const std::wstring& v : variants)
    {
        SCOPED_TRACE(Utf8(v));
        EXPECT_EQ(Merge(base, base, v).m_strText, Utf8(v));
        EXPECT_EQ(Merge(base, v, base).m_strText, Utf8(v));
        // Here the roles are exchanged: the variant is the base and the unchanged side, and the
        // ten lines are the edit. A variant that deleted lines at the end now tests adding them
        // there.
        EXPECT_EQ(Merge(v, v, base).m_strText, Utf8(base));
    }
}

TEST(MergeManager, TextsReadFromStreamsMergeToTheirOwnBytes)
{
    // Loaded as the integration loads them, through streams whose reads would convert line
    // ends: a merge where nobody changed anything must not change the bytes.
    const std::string texts[] = {"one\rtwo\n", "lone\r\rcarriage\r", "\r", "a\n\rb\n"};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        CDiffFile b;
        CDiffFile f1;
        CDiffFile f2;
        LoadBytes(b, text);
        LoadBytes(f1, text);
        LoadBytes(f2, text);
        CMergeManager merge;
        // With three equal texts any conflict or changed byte can come only from loading, merging
        // or writing.
        EXPECT_TRUE(merge.DoMerge(b, f1, f2, false));
        CTempDir dir;
        const std::string path = dir.Sub("merged.txt");
        VFH::CFileWriteStream stream;
        ASSERT_TRUE(stream.Open(wxString::FromUTF8(path).wc_str(),
                                VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_BOM, 0));
        // Line ends are written as line feeds. A carriage return that loading had taken for a line
        // end would come out as a line feed, and the comparison below would fail.
        EXPECT_TRUE(merge.WriteToFile(b, f1, f2, &stream, L"mine", 7, VFH::ENC_UTF8, true, false));
        stream.Close();
        EXPECT_EQ(CTempDir::ReadFile(path), text);
    }
}

TEST(MergeManager, ConflictAtTheEndKeepsTheTextsEnding)
{
    // The final line feed is the ending of the side's last line, not an empty line inside
    // the block; a text without one does not gain one after the closing marker.
    EXPECT_EQ(Merge(L"x\n", L"y\n", L"z\n").m_strText, "<<<<<<< mine\ny\n=======\nz\n>>>>>>> 7\n");
    // None of the three texts ends with a line feed, so the closing marker is the last thing in
    // the file.
    EXPECT_EQ(Merge(L"x", L"y", L"z").m_strText, "<<<<<<< mine\ny\n=======\nz\n>>>>>>> 7");
    // The first line is the same in all three texts but too short to stand as a common stretch, so
    // it is drawn into the conflict and appears in both halves. The sides may differ in length,
    // here two lines against three.
    EXPECT_EQ(Merge(L"a\nx\n", L"a\ny\n", L"a\nz\nw\n").m_strText,
              "<<<<<<< mine\na\ny\n=======\na\nz\nw\n>>>>>>> 7\n");
}

TEST(MergeManager, RandomMergesTileTheTextsAndNeverCrash)
{
    // The fixed seed gives the same rounds in each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(99);
    // Empty lines, braces and single letters produce many repeated and insignificant matches, the
    // hardest input for lining up three texts. The two longer entries provide matches that can
    // count.
    const wchar_t* words[] = {L"", L"}", L"{", L"x", L"return value;", L"long enough line here"};
    for (int round = 0; round < 300; ++round)
    {
        TLines base;
        // The length is 0 to 24 lines, so empty bases occur too.
        for (int i = static_cast<int>(rng() % 25); i > 0; --i)
            base.push_back(words[rng() % 6]);
        const auto vary = [&](const TLines& from)
        {
            // Makes up to three edits on a copy, so both versions start from the same base.
            TLines out = from;
            for (int e = static_cast<int>(rng() % 4); e > 0; --e)
            {
                // The position may be one past the last line, which is valid for inserting but not
                // for erasing. The check on the size therefore turns a deletion there into an
                // insertion, which also covers an empty list.
                const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
                if (rng() % 2 && at < out.size())
                    out.erase(out.begin() + static_cast<long>(at));
                else
                    out.insert(out.begin() + static_cast<long>(at), words[rng() % 6]);
            }
            return out;
        };
        const TLines one = vary(base);
        const TLines two = vary(base);
        const TMerged m = Merge(Join(base), Join(one), Join(two));
        // The counts are taken from the joined and split texts, the form in which Merge loads
        // them, as the lists themselves need not have the same length.
        ASSERT_TRUE(Tiles(m, static_cast<int>(Split(Join(base)).size()),
                          static_cast<int>(Split(Join(one)).size()),
                          static_cast<int>(Split(Join(two)).size())))
            << "round " << round;
        // Only with one side unchanged is the exact result known in advance: it must be the other
        // text. The remaining rounds are checked for complete chunks alone.
        if (m.m_bClean && one == base)
        {
            ASSERT_EQ(m.m_strText, Utf8(Join(two))) << "round " << round;
        }
    }
}

namespace
{

// Gives the tests a directory and runs whichever of the two tools the machine has, so that the
// merge is measured against independent results.
class MergeOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bGit = HaveProgram("git");
        m_bDiff3 = HaveProgram("diff3");
        // One tool is enough. Skipping in SetUp keeps the test body from running, where an empty
        // list of results would pass without comparing anything.
        if (!m_bGit && !m_bDiff3)
            GTEST_SKIP() << "git or diff3 is needed (scripts/install-deps.sh)";
    }

    // The merged text of each available tool, with whether it found conflicts.
    std::vector<std::pair<std::string, bool>> Theirs(const std::string& base,
                                                     const std::string& one, const std::string& two)
    {
        const std::string b = m_oDir.WriteFile("base.txt", base);
        const std::string f1 = m_oDir.WriteFile("one.txt", one);
        const std::string f2 = m_oDir.WriteFile("two.txt", two);
        const std::string out = m_oDir.Sub("theirs.txt");
        std::vector<std::pair<std::string, bool>> results;
        if (m_bGit)
        {
            // Both tools take the base in the middle, between the two versions. With -p, git
            // prints the result and leaves the first file untouched. A status other than 0 means
            // conflicts, or an error, and both count as a failed merge here.
            const int status = RunProgram({"git", "merge-file", "-p", f1, b, f2}, out);
            // Read at once, since diff3 writes to the same file next.
            results.emplace_back(CTempDir::ReadFile(out), status != 0);
        }
        if (m_bDiff3)
        {
            const int status = RunProgram({"diff3", "-m", f1, b, f2}, out);
            results.emplace_back(CTempDir::ReadFile(out), status != 0);
        }
        return results;
    }

    CTempDir m_oDir;       // the three texts and the tools' results
    bool m_bGit = false;   // git merge-file runs
    bool m_bDiff3 = false; // diff3 runs
};

} // namespace

TEST_F(MergeOracle, NonOverlappingEditsMergeAsTheToolsDo)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 30; ++round)
    {
        // Long distinct lines; the versions edit disjoint regions with unchanged lines
        // between them, where both tools and this merge agree.
        const int count = 12 + static_cast<int>(rng() % 40);
        TLines base;
        for (int i = 0; i < count; ++i)
            base.push_back(L"base line " + std::to_wstring(i) + L" with some text");
        TLines one = base;
        TLines two = base;
        int changes = 0;
        // Steps of 3 to 6 lines leave at least two unchanged lines between neighbouring edits. The
        // bound leaves the last line of the base alone.
        for (int at = static_cast<int>(rng() % 3); at + 1 < count;
             at += 3 + static_cast<int>(rng() % 4))
        {
            // The edits go to the two sides in turn, starting with the first, so neighbouring
            // edits belong to different sides.
            TLines& side = (changes++ % 2) ? two : one;
            const size_t pos = static_cast<size_t>(at) - (count - side.size());
            switch (rng() % 3)
            {
            case 0:
                side[pos] = L"edited line " + std::to_wstring(at) + L" of one side";
                break;
            case 1:
                side.erase(side.begin() + static_cast<long>(pos));
                break;
            default:
                side.insert(side.begin() + static_cast<long>(pos),
                            L"inserted line " + std::to_wstring(at) + L" here");
                // Inserted at the same position, so this line ends up above the one just added.
                side.insert(side.begin() + static_cast<long>(pos),
                            L"another inserted " + std::to_wstring(at));
                break;
            }
        }
        const std::wstring b = Join(base) + L"\n";
        const std::wstring o = Join(one) + L"\n";
        const std::wstring t = Join(two) + L"\n";
        const TMerged ours = Merge(b, o, t);
        EXPECT_TRUE(ours.m_bClean) << "round " << round;
        for (const auto& [text, conflicts] : Theirs(Utf8(b), Utf8(o), Utf8(t)))
        {
            EXPECT_FALSE(conflicts) << "round " << round;
            EXPECT_EQ(ours.m_strText, text) << "round " << round;
        }
        // Leaves after the first bad round, once both tools have been compared, so that one cause
        // does not fill the log with up to thirty failures.
        if (HasFailure())
            return;
    }
}

TEST_F(MergeOracle, ToolsDifferOnlyWhereAnInsignificantStretchSeparatesTheEdits)
{
    const std::wstring base = Ten({{4, L"}"}});
    const std::wstring one = Ten({{4, L"}"}, {3, L"file one line 3"}});
    const std::wstring two = Ten({{4, L"}"}, {5, L"file two line 5"}});
    const std::wstring both = Ten({{4, L"}"}, {3, L"file one line 3"}, {5, L"file two line 5"}});
    // The brace does not count as a separating line here, so the merge reports a conflict where
    // the tools take both edits. The loop below records that difference as intended behaviour.
    EXPECT_FALSE(Merge(base, one, two).m_bClean);
    for (const auto& [text, conflicts] : Theirs(Utf8(base), Utf8(one), Utf8(two)))
    {
        EXPECT_FALSE(conflicts);
        EXPECT_EQ(text, Utf8(both));
    }
    // The same edits around a significant line merge alike.
    const std::wstring sbase = Ten();
    const std::wstring sone = Ten({{3, L"file one line 3"}});
    const std::wstring stwo = Ten({{5, L"file two line 5"}});
    const TMerged ours = Merge(sbase, sone, stwo);
    EXPECT_TRUE(ours.m_bClean);
    for (const auto& [text, conflicts] : Theirs(Utf8(sbase), Utf8(sone), Utf8(stwo)))
    {
        EXPECT_FALSE(conflicts);
        EXPECT_EQ(ours.m_strText, text);
    }
}
