/*
 * Compares small texts with CDiffManager and checks the exact bytes of its normal, context and
 * unified formats and of the file of common lines. Outputs loads two line lists, runs DoDiff once
 * and prints that one result in all three formats through Capture, which hands a FILE to a
 * callback and returns what was written. Body then checks and cuts off the two header lines, so
 * that expectations hold hunks alone. Tests that need raw bytes, a certain stream state or a
 * stream of the program do these steps themselves. DoDiff has to come before any output, and the
 * printers are given the same two files again.
 */
#include "vcm/VCMDiffTestUtil.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHDiffTestStreams.h"
#include "vfh/VFHFileWriteStream.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace TARNIX;
using namespace TARNIX::VCM;
using namespace TARNIX::TEST;
using namespace TARNIX::TEST::DIFF;

namespace
{

// Long numbered lines: no common run is ever dropped as insignificant.
TLines Numbered(int count, const wchar_t* stem = L"original line")
{
    // Numbering starts at 1, so the text of a line names its line number in the output, while its
    // index in the list is one less.
    TLines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(std::wstring(stem) + L" " + std::to_wstring(i));
    return lines;
}

// Keeps what one comparison printed, so that a test can look at several formats without comparing
// again.
struct TOutputs
{
    std::string m_strNormal;
    std::string m_strContext;
    std::string m_strUnified;
    int m_nRuns = 0;
};

CFilePath Path(const wchar_t* text)
{
    CFilePath path;
    path.Parse(text);
    return path;
}

// Fixed times keep the headers reproducible. They lie 3600 seconds apart, so a printer that
// swapped the two stamps or used one twice would fail the header check.
const CTimestamp TIME1(1700000000L, 0);
const CTimestamp TIME2(1700003600L, 0);

// The context count reaches the context and unified printers only; the normal format takes none,
// so tests of that format may pass any number.
TOutputs Outputs(const TLines& a, const TLines& b, int context)
{
    CDiffFile f1;
    CDiffFile f2;
    Load(f1, a);
    Load(f2, b);
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    TOutputs out;
    const CFilePath p1 = Path(L"src/old.txt");
    const CFilePath p2 = Path(L"src/new.txt");
    // The lambda stores the return value in out by reference while Capture runs it, because
    // Capture itself hands back only the text.
    out.m_strNormal = Capture([&](FILE* f) { out.m_nRuns = diff.OutputAsDiff(f, f1, f2); });
    out.m_strContext = Capture(
        [&](FILE* f) { diff.OutputAsDiffWithContext(f, context, f1, p1, TIME1, f2, p2, TIME2); });
    out.m_strUnified = Capture(
        [&](FILE* f) { diff.OutputAsUnifiedDiff(f, context, f1, p1, TIME1, f2, p2, TIME2); });
    return out;
}

// Uses the local time zone, so the expected headers follow the zone of the machine that runs the
// tests instead of assuming one.
std::string Stamp(const CTimestamp& time)
{
    return Utf8(time.Format(wxDateTime::Local).ToStdWstring());
}

// The unified header has the path as it was parsed, then a space before the stamp. It must stay
// separate from the context header, which expects a leading slash and a tab.
std::string UnifiedHeader()
{
    return "--- src/old.txt " + Stamp(TIME1) + "\n+++ src/new.txt " + Stamp(TIME2) + "\n";
}

std::string ContextHeader()
{
    return "*** /src/old.txt\t" + Stamp(TIME1) + "\n--- /src/new.txt\t" + Stamp(TIME2) + "\n";
}

// A wrong header is reported but does not stop the test. The min is needed because substr throws
// when its start lies past the end, which would happen with an output shorter than the header.
std::string Body(const std::string& output, const std::string& header)
{
    EXPECT_EQ(output.substr(0, header.size()), header);
    return output.substr(std::min(header.size(), output.size()));
}

} // namespace

TEST(DiffOutput, IdenticalTextsPrintOnlyTheHeaders)
{
    const TOutputs out = Outputs(Numbered(5), Numbered(5), 3);
    EXPECT_EQ(out.m_strNormal, "");
    EXPECT_EQ(out.m_strUnified, UnifiedHeader());
    EXPECT_EQ(out.m_strContext, ContextHeader());
    // The five equal lines form one run, and it is counted although nothing is printed for it: the
    // result is the number of runs, not of differences.
    EXPECT_EQ(out.m_nRuns, 1);
}

TEST(DiffOutput, NormalFormatCommands)
{
    const TLines three = Numbered(3);
    TLines appended = three;
    appended.push_back(L"appended line");
    TLines replaced = three;
    replaced[1] = L"replacement line";
    const struct
    {
        const char* m_pszName;
        TLines m_a;
        TLines m_b;
        std::string m_strExpected;
    } cases[] = {
        {"delete first", three, {three[1], three[2]}, "1d0\n< original line 1\n"},
        {"append", three, appended, "3a4\n> appended line\n"},
        {"replace middle", three, replaced, "2d2\n< original line 2\n2a2\n> replacement line\n"},
        {"delete two",
         Numbered(4),
         {L"original line 1", L"original line 4"},
         "2,3d1\n< original line 2\n< original line 3\n"},
        {"insert two",
         {three[0]},
         {three[0], L"new one", L"new two"},
         "1a2,3\n> new one\n> new two\n"},
        // The empty last line of a text ending with a line feed matches an empty line inside
        // the other text like any empty line.
        {"after the final line feed",
         {L"keep this line", L""},
         {L"keep this line", L"", L"another long line"},
         "2a3\n> another long line\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(Outputs(c.m_a, c.m_b, 3).m_strNormal, c.m_strExpected);
    }
}

TEST(DiffOutput, LoneCarriageReturnStaysInsideItsLine)
{
    CDiffFile f1;
    CDiffFile f2;
    LoadBytes(f1, "x\ry");
    LoadBytes(f2, "x\rz");
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    EXPECT_EQ(Capture([&](FILE* f) { diff.OutputAsDiff(f, f1, f2); }),
              "1d1\n< x\ry\n1a1\n> x\rz\n");
}

TEST(DiffOutput, UnifiedHunks)
{
    TLines eight = Numbered(8);
    TLines eightChanged = eight;
    eightChanged[1] = L"changed line 2";
    eightChanged[3] = L"changed line 4";
    EXPECT_EQ(Body(Outputs(eight, eightChanged, 3).m_strUnified, UnifiedHeader()),
              "@@ -1,7 +1,7 @@\n"
              "  original line 1\n"
              "- original line 2\n"
              "+ changed line 2\n"
              "  original line 3\n"
              "- original line 4\n"
              "+ changed line 4\n"
              "  original line 5\n"
              "  original line 6\n"
              "  original line 7\n");

    TLines six = Numbered(6);
    TLines sixChanged = six;
    sixChanged[5] = L"changed line 6";
    EXPECT_EQ(Body(Outputs(six, sixChanged, 3).m_strUnified, UnifiedHeader()),
              "@@ -3,4 +3,4 @@\n"
              "  original line 3\n"
              "  original line 4\n"
              "  original line 5\n"
              "- original line 6\n"
              "+ changed line 6\n");
}

TEST(DiffOutput, ChangesShareAHunkWhenFewerThanTwiceTheContextLiesBetween)
{
    const TLines twenty = Numbered(20);
    // Takes line numbers counted from 1 and returns just the hunk headers, since only the grouping
    // matters here.
    const auto hunkHeaders = [&](int first, int second)
    {
        TLines changed = twenty;
        changed[first - 1] = L"changed line A";
        changed[second - 1] = L"changed line B";
        const std::string unified = Outputs(twenty, changed, 3).m_strUnified;
        std::vector<std::string> headers;
        std::istringstream in(unified);
        // A search from the back limited to position 0 can match only at the start of a line. Text
        // lines begin with a space, a minus or a plus, so they are not picked up.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("@@", 0) == 0)
                headers.push_back(line);
        return headers;
    };
    EXPECT_EQ(hunkHeaders(3, 10), (std::vector<std::string>{"@@ -1,6 +1,6 @@", "@@ -7,7 +7,7 @@"}));
    EXPECT_EQ(hunkHeaders(3, 9), (std::vector<std::string>{"@@ -1,12 +1,12 @@"}));
}

TEST(DiffOutput, ContextFormatHunk)
{
    TLines eight = Numbered(8);
    TLines changed = eight;
    changed[1] = L"changed line 2";
    changed.erase(changed.begin() + 5);
    EXPECT_EQ(Body(Outputs(eight, changed, 1).m_strContext, ContextHeader()), "***************\n"
                                                                              "*** 1,3 ****\n"
                                                                              "  original line 1\n"
                                                                              "! original line 2\n"
                                                                              "  original line 3\n"
                                                                              "--- 1,3 ----\n"
                                                                              "  original line 1\n"
                                                                              "! changed line 2\n"
                                                                              "  original line 3\n"
                                                                              "***************\n"
                                                                              "*** 5,7 ****\n"
                                                                              "  original line 5\n"
                                                                              "- original line 6\n"
                                                                              "  original line 7\n"
                                                                              "--- 5,6 ----\n");
}

TEST(DiffOutput, HunksAtTheTextEndsKeepTheirContext)
{
    // The empty last line after a final line feed is trailing context like any line: a
    // hunk with less trailing than leading context would be taken to end the text.
    const TLines old = {L"keep this line", L"old line here", L""};
    const TLines now = {L"keep this line", L"new line here", L""};
    const TOutputs out = Outputs(old, now, 3);
    // The empty third line shows as its two-character prefix alone and counts in the range, hence
    // 1,3 on both sides.
    EXPECT_EQ(Body(out.m_strContext, ContextHeader()), "***************\n"
                                                       "*** 1,3 ****\n"
                                                       "  keep this line\n"
                                                       "! old line here\n"
                                                       "  \n"
                                                       "--- 1,3 ----\n"
                                                       "  keep this line\n"
                                                       "! new line here\n"
                                                       "  \n");
    EXPECT_EQ(Body(out.m_strUnified, UnifiedHeader()), "@@ -1,3 +1,3 @@\n"
                                                       "  keep this line\n"
                                                       "- old line here\n"
                                                       "+ new line here\n"
                                                       "  \n");

    // A side of no lines is placed by the line before it: without context, and into or out
    // of an empty text.
    const TLines three = Numbered(3);
    TLines inserted = three;
    inserted.insert(inserted.begin() + 2, L"inserted line");
    const struct
    {
        const char* m_pszName;
        TLines m_a;
        TLines m_b;
        int m_nContext;
        std::string m_strHunk;
    } cases[] = {
        {"insert without context", three, inserted, 0, "@@ -2,0 +3,1 @@\n+ inserted line\n"},
        {"delete without context", inserted, three, 0, "@@ -3,1 +2,0 @@\n- inserted line\n"},
        {"into an empty text", {}, {L"only line"}, 3, "@@ -0,0 +1,1 @@\n+ only line\n"},
        {"out to an empty text", {L"only line"}, {}, 3, "@@ -1,1 +0,0 @@\n- only line\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(Body(Outputs(c.m_a, c.m_b, c.m_nContext).m_strUnified, UnifiedHeader()),
                  c.m_strHunk);
    }
}

TEST(DiffOutput, CommonLinesReproduceTheSharedEnding)
{
    // Written through a stream of the program into a file; the text ending is kept.
    CTempDir dir;
    // In the second pair only one text ends with a line feed, and the common text still has to end
    // with one.
    const struct
    {
        std::wstring m_strA;
        std::wstring m_strB;
        std::string m_strCommon;
    } cases[] = {
        {L"shared line one\nonly in a one\nshared line two\n",
         L"shared line one\nshared line two\n", "shared line one\nshared line two\n"},
        {L"shared line one\nshared line two", L"shared line one\nshared line two\n",
         "shared line one\nshared line two\n"},
    };
    for (const auto& c : cases)
    {
        CDiffFile f1;
        CDiffFile f2;
        Load(f1, Split(c.m_strA));
        Load(f2, Split(c.m_strB));
        CDiffManager diff;
        diff.DoDiff(f1, f2);
        const std::string path = dir.Sub("common.txt");
        VFH::CFileWriteStream stream;
        // Stops the test on failure, since writing needs an open stream. The flags match the
        // expected bytes: plain line feeds and nothing in front of the first line.
        ASSERT_TRUE(stream.Open(wxString::FromUTF8(path).wc_str(),
                                VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_BOM, 0));
        stream.SetEncoding(VFH::ENC_UTF32, VFH::ENC_UTF8);
        EXPECT_TRUE(diff.WriteCommonFile(f1, f2, &stream));
        // Closed before the file is read back, so that no output is still held by the stream.
        stream.Close();
        EXPECT_EQ(CTempDir::ReadFile(path), c.m_strCommon);
    }
}

// A stream that is not yet oriented is written as bytes from a block of the writer's own; a
// wide-oriented one through the C library's wide output. Both give the locale's text, also
// for characters beyond ASCII, NULs, format signs in the text and outputs larger than one
// block.
TEST(DiffOutput, ByteAndWideStreamsReceiveTheSameText)
{
    TLines a = Numbered(6000);
    TLines b = a;
    b[1] = L"caf\u00e9 \u20ac \U0001F600 100% %s %ls";
    // Built in pieces because a single literal would be cut at the NUL when it is turned into a
    // string.
    b[2] = std::wstring(L"nul") + L'\0' + L"inside";
    // Changing every other line leaves one common line between changes. The normal format then
    // prints thousands of short commands, while with context 2 the changes stay within one hunk.
    for (size_t i = 10; i < b.size(); i += 2)
        b[i] = L"changed \u00fc line " + std::to_wstring(i);
    CDiffFile f1;
    CDiffFile f2;
    Load(f1, a);
    for (const std::wstring& line : b) // whole lines, the NUL and what follows it included
        f2.AddLine(CString(wxString(line.data(), line.size())));
    // These lines were added one by one and not through Load, so the hashes are made here, before
    // DoDiff. The tests that use Load need no such call.
    f2.GenerateHash(false, false);
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    // A path beyond ASCII puts such a character into the headers too, not only into the text
    // lines.
    const CFilePath p1 = Path(L"src/\u00e4ltere.txt");
    const CFilePath p2 = Path(L"src/new.txt");
    const auto normal = [&](FILE* f) { diff.OutputAsDiff(f, f1, f2); };
    const auto context = [&](FILE* f)
    { diff.OutputAsDiffWithContext(f, 2, f1, p1, TIME1, f2, p2, TIME2); };
    const auto unified = [&](FILE* f)
    { diff.OutputAsUnifiedDiff(f, 2, f1, p1, TIME1, f2, p2, TIME2); };
    // Each lambda has a type of its own; std::function brings them into one array.
    const std::function<void(FILE*)> outputs[] = {normal, context, unified};
    for (const auto& output : outputs)
    {
        const std::string bytes = Capture(output);
        const std::string wide = Capture(
            [&](FILE* f)
            {
                // The orientation must be set before the first output, because a stream keeps the
                // one it gets first. The assertion leaves only this lambda, so a failure shows up
                // again as different texts below.
                ASSERT_GT(std::fwide(f, 1), 0);
                output(f);
            });
        // Keeps the input honest: below 131072 bytes the comparison would no longer prove anything
        // about long outputs.
        EXPECT_GT(bytes.size(), 65536u * 2);
        EXPECT_EQ(bytes, wide);
    }
    const std::string text = Capture(normal);
    const std::string start = "2,3d3\n< original line 2\n< original line 3\n3a2,3\n"
                              "> caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 100% %s %ls\n> nul" +
                              std::string(1, '\0') + "inside\n";
    EXPECT_EQ(text.substr(0, start.size()), start);

    // What the caller wrote to a byte stream before stays in front of the diff.
    const std::string prefixed = Capture(
        [&](FILE* f)
        {
            // This text may still sit in the buffer of the stream when the diff starts, so a
            // writer that went around the buffer without flushing it would put the two in the
            // wrong order.
            std::fputs("header\n", f);
            normal(f);
        });
    EXPECT_EQ(prefixed, "header\n" + text);
}

// A character without a UTF-8 form (only lines added by hand can hold one) is written as
// U+FFFD; the rest of the line stays.
TEST(DiffOutput, CharacterWithoutUtf8FormBecomesTheReplacementCharacter)
{
    // 0xD800 is half of a surrogate pair and is not a character by itself. It is made by a cast
    // because the language does not accept it as an escape in a literal. The expected bytes EF BF
    // BD are U+FFFD in UTF-8.
    const TOutputs out =
        Outputs({L"first line of text"}, {std::wstring(L"bad ") + wchar_t(0xD800) + L" end"}, 3);
    EXPECT_EQ(out.m_strNormal, "1d1\n< first line of text\n1a1\n> bad \xEF\xBF\xBD end\n");
}
