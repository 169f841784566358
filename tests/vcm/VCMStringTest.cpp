#include "vcm/VCMSmartString.h"
#include "vcm/VCMStringPool.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

using TARNIX::VCM::CSmartString;
using TARNIX::VCM::CString;
using TARNIX::VCM::CStringPool;
using TARNIX::VCM::CStringRef;

namespace
{

std::wstring W(const CString& s)
{
    return s.ToStdWstring();
}

// A C argument list, as the trace and other variadic callers hand it on.
CString FormatList(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    return text;
}

} // namespace

TEST(CStringTest, FindFromIndex)
{
    struct
    {
        const wchar_t* text;
        const wchar_t* needle;
        int start;
        int expected;
    } cases[] = {
        {L"abxdx", L"x", 0, 2},   {L"abxdx", L"x", -5, 2},  {L"abxdx", L"x", 3, 4},
        {L"abxdx", L"x", 5, -1},  {L"abxdx", L"x", 99, -1}, {L"abxdx", L"q", 0, -1},
        {L"abcabc", L"bc", 2, 4}, {L"abcabc", L"bc", 1, 1}, {L"", L"a", 0, -1},
        {L"abc", L"", 3, -1},
    };
    for (const auto& c : cases)
    {
        CString s(c.text);
        EXPECT_EQ(s.Find(c.needle, c.start), c.expected) << c.text << " / " << c.needle;
        if (wcslen(c.needle) == 1)
        {
            EXPECT_EQ(s.Find(c.needle[0], c.start), c.expected) << c.text;
        }
    }
    EXPECT_EQ(CString(L"abc").Find(static_cast<const wchar_t*>(nullptr), 0), -1);
}

TEST(CStringTest, IsNumber)
{
    struct
    {
        const wchar_t* text;
        bool decimal;
        bool expected;
    } cases[] = {
        {L"123", false, true}, {L"-42", false, true},     {L"+", false, true},
        {L"", false, true},    {L"1.5", false, false},    {L"12a", false, false},
        {L"1.5", true, true},  {L"1.2.3", true, false},   {L"--1", false, false},
        {L"1+", false, false}, {L"\x0661", false, false}, {L" 1", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.text).IsNumber(c.decimal), c.expected) << c.text << " " << c.decimal;
}

TEST(CStringTest, GetFirstLines)
{
    struct
    {
        const wchar_t* text;
        int lines;
        const wchar_t* expected;
    } cases[] = {
        {L"a\nb\nc", 2, L"a\nb"}, {L"a\nb\nc", 5, L"a\nb\nc"}, {L"a\nb\nc", 0, L""},
        {L"a\nb\nc", -3, L"a"},   {L"a\nb\nc", 1, L"a"},       {L"", 2, L""},
        {L"\n\n", 2, L"\n"},      {L"abc", 1, L"abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(CString(c.text).GetFirstLines(c.lines)), c.expected) << c.lines;
}

TEST(CStringTest, Wrap)
{
    struct
    {
        const wchar_t* text;
        int width;
        const wchar_t* expected;
    } cases[] = {
        {L"aaa bbb ccc", 5, L"aaa\nbbb\nccc"},
        {L"abcdefgh ij", 3, L"abcdefgh\nij"},
        {L"short", 5, L"short"},
        {L"short text", 99, L"short text"},
        {L"a b c", -1, L"a b c"},
        {L"ab\ncd ef", 4, L"ab\ncd\nef"},
        {L"one two three four", 9, L"one two\nthree\nfour"},
        {L"a b", 0, L"a\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(CString(c.text).Wrap(c.width)), c.expected) << c.text << " @" << c.width;
}

TEST(CStringTest, FormatTypedArguments)
{
    const wchar_t* nullWide = nullptr;
    CString holder(L"%s%n%d");
    struct
    {
        CString result;
        const wchar_t* expected;
    } cases[] = {
        {CString().Format(L"%d-%u-%s", -3, 7u, L"x"), L"-3-7-x"},
        {CString().Format("%5.2f|%-4d|%04d", 3.14159, 7, 42), L" 3.14|7   |0042"},
        {CString().Format(L"%x %X %o", 255, 255u, 8), L"ff FF 10"},
        {CString().Format(L"%x", -1), L"ffffffff"},
        {CString().Format(L"%lld", -9223372036854775807LL - 1), L"-9223372036854775808"},
        {CString().Format(L"%c%c", 'A', L'\x263A'), L"A\x263A"},
        {CString().Format(L"%s", "h\xc3\xa9llo"), L"h\xe9llo"},
        {CString().Format(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abc"), L"[   ab][ab   ][ab]"},
        {CString().Format(L"%2$s %1$s %2$s", L"a", L"b"), L"b a b"},
        {CString().Format(L"%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 2.25), L"   1|2  |2.2"},
        {CString().Format(L"100%% %q"), L"100% %q"},
        {CString().Format(L"%s", CString(L"%s%d")), L"%s%d"},
        {CString().Format(L"%s|%s", wxString(L"wx"), std::string("std")), L"wx|std"},
        {CString().Format(L"%s", holder.c_str()), L"%s%n%d"},
        {CString().Format(L"%s", nullWide), L"(null)"},
        {CString().Format(L"%d %s", true, false), L"1 0"},
        // Arguments that do not fit their conversion are shown in their natural form.
        {CString().Format(L"%s", 42), L"42"},
        {CString().Format(L"%d", L"abc"), L"abc"},
        {CString().Format(L"%f", 2), L"2.000000"},
        {CString().Format(L"%d", 1.5), L"1.5"},
        {CString().Format(L"%c", L"text"), L"text"},
        // Missing arguments render nothing; %n never writes.
        {CString().Format(L"a%sb%dc"), L"abc"},
        {CString().Format(L"x%ny", 5), L"xy"},
        {CString().Format(L"%d"), L""},
        {CString().Format(L"tail %"), L"tail %"},
        {CString().Format(L"%u", static_cast<unsigned short>(65535)), L"65535"},
        {CString().Format(L"%d", 4000000000u), L"-294967296"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(c.result), c.expected);

    // A huge field width is clamped instead of allocating without bound.
    CString wide;
    wide.Format(L"%999999999d", 1);
    EXPECT_LE(wide.GetLength(), 4096);
    EXPECT_GT(wide.GetLength(), 100);

    // Formatting a string from itself replaces its content with the result.
    CString self(L"abc");
    self.Format(L"<%s>", self);
    EXPECT_EQ(W(self), L"<abc>");
    EXPECT_EQ(W(CString().DoFormatUnicode(L"local/%d", 12)), L"local/12");
}

TEST(CStringTest, FormatCArgumentList)
{
    // "%s" and "%c" take wide text and wide characters, whatever their flags and width; an
    // explicit length and "%%" stay as written.
    const wchar_t* name = L"f\u00e9\u20acx";
    EXPECT_EQ(W(FormatList(L"opened %s", name)), L"opened f\u00e9\u20acx");
    EXPECT_EQ(W(FormatList(L"[%-6s|%3c]", L"ab", static_cast<wint_t>(L'\u00e9'))),
              L"[ab    |  \u00e9]");
    EXPECT_EQ(W(FormatList(L"%ls %d%% %s", L"w", 5, L"z")), L"w 5% z");
    EXPECT_EQ(W(FormatList(L"%.2s/%u", L"abc", 7u)), L"ab/7");
    EXPECT_EQ(W(FormatList(nullptr)), L"");
}

TEST(CStringTest, ComparisonAndAssignment)
{
    CString a(L"Abc");
    EXPECT_TRUE(a == CString(L"Abc"));
    EXPECT_TRUE(a != L"abc");
    EXPECT_TRUE(a == wxString(L"Abc"));
    EXPECT_FALSE(a == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(CString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(a.CompareNoCase(L"aBC"), 0);
    EXPECT_GT(a.CompareNoCase(nullptr), 0);
    EXPECT_EQ(CString().CompareNoCase(nullptr), 0);
    EXPECT_LT(a.Compare(L"abc"), 0);

    CString embedded(wxString(L"a\0b", 3));
    EXPECT_FALSE(embedded == CString(L"a"));
    EXPECT_EQ(embedded.GetLength(), 3);

    CString ascii;
    ascii = "plain";
    EXPECT_EQ(W(ascii), L"plain");
    ascii += L'!';
    ascii += static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(W(ascii), L"plain!");
    ascii = std::as_const(ascii);
    EXPECT_EQ(W(ascii), L"plain!");

    EXPECT_EQ(a.GetAt(0), L'A');
    EXPECT_EQ(a[2], L'c');
    EXPECT_EQ(a.GetAt(3), 0);
    EXPECT_EQ(a.GetAt(-1), 0);
    EXPECT_EQ(W(CString(L'x', 3)), L"xxx");
    EXPECT_EQ(W(CString(L"  t  ").TrimLeft()), L"t  ");
    EXPECT_EQ(W(CString(L"  t  ").TrimRight()), L"  t");
}

// Texts taken over (moved) keep their content, also from themselves, and leave the text
// they came from empty and usable; containers that move their elements keep every text.
TEST(CStringTest, TakingOverText)
{
    const std::wstring longText(200, L'x');
    CString a(longText.c_str());
    CString b(std::move(a));
    EXPECT_EQ(W(b), longText);
    EXPECT_TRUE(a.empty());
    a += L"again";
    EXPECT_EQ(W(a), L"again");

    CString c(L"short");
    c = std::move(b);
    EXPECT_EQ(W(c), longText);
    EXPECT_TRUE(b.empty());
    CString& self = c;
    c = std::move(self);
    EXPECT_EQ(W(c), longText);

    wxString toolkit(L"from the toolkit, long enough to live on the heap");
    CString d(std::move(toolkit));
    EXPECT_EQ(W(d), L"from the toolkit, long enough to live on the heap");
    EXPECT_TRUE(toolkit.empty());
    d = wxString(L"a") + L"b";
    EXPECT_EQ(W(d), L"ab");
    wxString& base = d;
    d = std::move(base);
    EXPECT_EQ(W(d), L"ab");

    std::vector<CString> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back(CString(std::wstring(static_cast<size_t>(i) + 1, L'a' + i % 26).c_str()));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(W(texts[i]), std::wstring(static_cast<size_t>(i) + 1, L'a' + i % 26));
}

TEST(CStringPoolTest, ReferencesSurviveGrowth)
{
    CStringPool pool;
    EXPECT_EQ(pool.GetCapacity(), 8192);
    std::vector<CStringRef> refs;
    std::vector<std::wstring> texts;
    for (int i = 0; i < 50; ++i)
    {
        texts.push_back(L"entry-" + std::to_wstring(i));
        refs.push_back(pool.AddString(CString(texts.back().c_str())));
    }
    CStringRef big = pool.AddString(CString(L'z', 10000));
    EXPECT_EQ(pool.GetCapacity(), 16384);
    for (size_t i = 0; i < refs.size(); ++i)
    {
        EXPECT_EQ(W(refs[i].GetCString()), texts[i]);
        EXPECT_EQ(refs[i].GetLength(), static_cast<int>(texts[i].size()));
    }
    EXPECT_EQ(big.GetLength(), 10000);

    // A string taken from the pool itself can be added again while the pool grows.
    CStringPool tight;
    CStringRef first = tight.AddString(CString(L'q', 8000));
    CStringRef again = tight.AddString(static_cast<const wchar_t*>(first));
    EXPECT_EQ(first, again);
    EXPECT_EQ(tight.GetCapacity(), 16384);

    CStringRef part = pool.AddString(L"abcdef", 3);
    CStringRef none = pool.AddString(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(W(part.GetCString()), L"abc");
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(W(none.GetCString()), L"");

    CStringPool copy(pool);
    pool.Reset();
    EXPECT_EQ(pool.GetCapacity(), 16384);
    EXPECT_EQ(pool.GetUsed(), 0);
    CStringRef fresh = pool.AddString(L"new");
    EXPECT_EQ(W(CSmartString(fresh)), L"new");
    EXPECT_EQ(W(CString(copy.GetString(0))), L"entry-0");
    copy = std::as_const(copy);
    EXPECT_EQ(W(CString(copy.GetString(0))), L"entry-0");
}

// Pools and reference arrays from 2 MiB on are placed on large pages; growing across that
// size, copying and assigning between small and large pools keep every string (and the
// sanitizers check that each block is freed as it was allocated).
TEST(CStringPoolTest, LargePoolsGrowCopyAndAssignLikeSmallOnes)
{
    CStringPool pool;
    pool.Reserve(100);
    std::vector<CStringRef> refs;
    const CString line(L'x', 1000);
    for (int i = 0; i < 3000; ++i) // 3 M characters: across 2 MiB as the pool doubles
        refs.push_back(pool.AddString(line));
    EXPECT_GE(pool.GetCapacity() * sizeof(wchar_t), 8u << 20);
    EXPECT_EQ(W(refs[2999].GetCString()), W(line));
    CStringPool copy(pool);
    CStringPool small;
    small.AddString(L"small");
    small = copy;         // small gets a large block
    copy = CStringPool(); // and copy a small one
    EXPECT_EQ(small.GetUsed(), pool.GetUsed());
    EXPECT_EQ(W(CString(small.GetString(1001))), W(line));
    EXPECT_EQ(copy.GetUsed(), 0);

    std::unique_ptr<CStringRef[]> many(new CStringRef[300000]); // several MiB of references
    many[299999] = refs[0];
    EXPECT_EQ(many[299999].GetLength(), 1000);
}

TEST(CStringPoolTest, OwnTextReferencesAndSmartStrings)
{
    CStringRef own(CString(L"own"));
    EXPECT_EQ(own.GetLength(), 3);
    EXPECT_EQ(W(CString(static_cast<const wchar_t*>(own))), L"own");
    EXPECT_EQ(W(own.GetCString()), L"own");

    CStringPool pool;
    CStringRef a = pool.AddString(L"same");
    CStringRef b = pool.AddString(L"same");
    CStringRef c = pool.AddString(L"other");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    own = a;
    EXPECT_TRUE(own == a);
    own = CString(L"mine");
    EXPECT_EQ(W(own.GetCString()), L"mine");

    EXPECT_EQ(W(CSmartString(-7)), L"-7");
    EXPECT_EQ(W(CSmartString(static_cast<const wchar_t*>(nullptr))), L"");
    EXPECT_EQ(W(CSmartString(CString(L"s"))), L"s");
    EXPECT_EQ(W(CSmartString(wxString(L"w"))), L"w");
    EXPECT_EQ(W(CString().Format(L"%s=%s", a, own)), L"same=mine");
}
