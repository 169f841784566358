#include "vcm/VCMUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace TARNIX::VCM;

namespace
{

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

TEST(VCMUtils, VersionAtLeast)
{
    const struct
    {
        unsigned int req[3];
        unsigned int actual[3];
        bool expected;
    } cases[] = {
        {{2010, 1, 0}, {2010, 1, 0}, true}, {{2010, 1, 5}, {2010, 1, 4}, false},
        {{2010, 1, 5}, {2010, 2, 0}, true}, {{2010, 3, 0}, {2010, 2, 9}, false},
        {{2010, 3, 3}, {2011, 0, 0}, true}, {{2011, 0, 0}, {2010, 99, 99}, false},
        {{0, 0, 0}, {0, 0, 0}, true},       {{1, 0, 0}, {0xFFFFFFFF, 0, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            IsVersionAtLeast(c.req[0], c.req[1], c.req[2], c.actual[0], c.actual[1], c.actual[2]),
            c.expected)
            << c.actual[0] << "." << c.actual[1] << "." << c.actual[2];
}

TEST(VCMUtils, StringCompareTable)
{
    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        bool ignoreCase;
        bool numeric;
        int sign;
    } cases[] = {
        {L"File9", L"File10", true, true, -1},
        {L"File10", L"file10", true, true, 0},
        {L"File010", L"file10", true, true, 0},
        {L"abd1", L"abc2", true, true, 1}, // leading parts differ: compared as texts
        {L"12", L"9", true, true, 1},      // all digits: both runs start at 0
        {L"File9", L"File10", true, false, 1},
        {L"File", L"File10", true, true, -1},
        {L"Abc", L"abc", false, false, -1},
        {L"Abc", L"abc", true, false, 0},
        {L"x9", L"xy10", true, true, -1}, // runs start at different indexes: texts
        // Runs far beyond any integer width still compare by value.
        {L"v99999999999999999999", L"v100000000000000000000", true, true, -1},
        {L"v100000000000000000000", L"v99999999999999999999", true, true, 1},
        {L"v4294967296", L"v0", true, true, 1},
        {L"v2147483648", L"v1", true, true, 1},
        {L"v00000000000000000000000000001", L"v1", true, true, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Sign(StringCompare(c.a, c.b, c.ignoreCase, c.numeric)), c.sign)
            << CString(c.a).utf8_str() << " / " << CString(c.b).utf8_str();
        EXPECT_EQ(Sign(StringCompare(c.b, c.a, c.ignoreCase, c.numeric)), -c.sign);
    }
}

// Without regard to case, texts order as the C library orders them, in any locale the program
// runs in: a table of cases where only case, only a letter beyond ASCII, or only the length
// differs, and every pair of texts drawn from a few letters of both cases, digits and a space,
// each compared plainly and with its trailing numbers by value.
TEST(VCMUtils, StringCompareIgnoringCaseOrdersAsTheCLibrary)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    for (const char* locale : {"C", "C.UTF-8"})
    {
        if (!std::setlocale(LC_ALL, locale))
            continue;
        SCOPED_TRACE(locale);
        std::vector<std::wstring> texts = {
            L"",     L"a",    L"A",         L"\u00c4pfel", L"\u00e4pfel", L"\u00c4pfeL", L"abc",
            L"abcd", L"ABCD", L"abC\u00e9", L"abc\u00c9",  L"Release 10", L"release 9"};
        const wchar_t letters[] = {L'a',      L'A', L'b', L'B', L'\u00e4',
                                   L'\u00c4', L'0', L'1', L'2', L' '};
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i)
        {
            std::wstring text(random() % 7, L' ');
            for (wchar_t& ch : text)
                ch = letters[random() % std::size(letters)];
            texts.push_back(text);
        }
        for (const std::wstring& a : texts)
            for (const std::wstring& b : texts)
            {
                ASSERT_EQ(Sign(StringCompare(a.c_str(), b.c_str(), true, false)),
                          Sign(wcscasecmp(a.c_str(), b.c_str())))
                    << CString(a.c_str()).utf8_str() << " / " << CString(b.c_str()).utf8_str();
                // With numbers by value: the texts before equal trailing runs compared as the
                // library compares them, the runs then by value.
                size_t startA = a.size();
                while (startA > 0 && a[startA - 1] >= L'0' && a[startA - 1] <= L'9')
                    --startA;
                size_t startB = b.size();
                while (startB > 0 && b[startB - 1] >= L'0' && b[startB - 1] <= L'9')
                    --startB;
                if (startA < a.size() && startB < b.size() && startA == startB &&
                    wcsncasecmp(a.c_str(), b.c_str(), startA) == 0)
                    continue; // the runs' order is the table's above
                ASSERT_EQ(Sign(StringCompare(a.c_str(), b.c_str(), true, true)),
                          Sign(wcscasecmp(a.c_str(), b.c_str())))
                    << CString(a.c_str()).utf8_str() << " / " << CString(b.c_str()).utf8_str();
            }
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(VCMUtils, ByteSwap)
{
    EXPECT_EQ(ByteSwapUInt64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(ByteSwapUInt64(ByteSwapUInt64(0xDEADBEEF00C0FFEEull)), 0xDEADBEEF00C0FFEEull);
}

TEST(VCMUtils, FieldNameTable)
{
    const unsigned int kNames = 7, kViews = 0x0F, kStreamData = 0x1FEF;
    const struct
    {
        const wchar_t* name;
        unsigned int flags;
        bool valid;
        const wchar_t* repaired; // null: repair gives false
    } cases[] = {
        {L"main stream", kNames, true, L"main stream"},
        {L" lead", kNames, false, L"lead"},
        {L"trail ", kNames, false, L"trail"},
        {L"a/b", kNames, false, L"a_b"},
        {L"a*b", kNames, false, L"a_b"},
        {L"a*b", kViews, true, L"a*b"},
        {L"x?y<z>|:#^`\"\\", kNames, false, L"x_y_z________"},
        {L"x?y<z>|:#\"", kStreamData, true, L"x?y<z>|:#\""},
        {L"a/b", kStreamData, false, L"a_b"},
        {L"a^b", kStreamData, false, L"a_b"},
        {L" both ", kStreamData, true, L" both"}, // trailing white space always leaves result
        {L"Stra\u00dfe \u65e5\u672c", kNames, true, L"Stra\u00dfe \u65e5\u672c"},
        {L"\u00e9t\u00e9", 0x1, false, L"___"}, // letters of any script need the letter flag
        {L"\u2603", 0, true, L"\u2603"},        // other non-ASCII characters are always allowed
        {L"123", 0x2, false, L"___"},
        {L"a.b-c", 0x2, false, L"a_b_c"},
        {L"", kNames, false, nullptr},
        {L"   ", kStreamData, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CString(c.name).utf8_str().data());
        EXPECT_EQ(IsValidFieldName(c.name, c.flags), c.valid);
        CString result;
        EXPECT_EQ(IsValidFieldName(c.name, c.flags, true, result), c.repaired != nullptr);
        if (c.repaired != nullptr)
        {
            EXPECT_EQ(result, CString(c.repaired));
        }
    }
}

TEST(VCMUtils, DecimalAndBriefDescription)
{
    const struct
    {
        const wchar_t* text;
        bool valid;
    } decimals[] = {{L"", true},    {L"12", true},     {L"1.5", true}, {L".5", true},
                    {L"5.", false}, {L"1.2.3", false}, {L"..", false}};
    for (const auto& d : decimals)
        EXPECT_EQ(IsValidDecimal(d.text), d.valid) << CString(d.text).utf8_str();

    const CString longLine = CString(L'a', 100) + L"\nsecond";
    EXPECT_EQ(GetBriefDescription(longLine, false), CString(L'a', 64));
    EXPECT_EQ(GetBriefDescription(L"Fix the build\nDetails", true), CString(L" [Fix the build]"));
    EXPECT_EQ(GetBriefDescription(L"tab\there", false), CString(L"tab"));
    EXPECT_EQ(GetBriefDescription(L"\nstarts with a break", true), CString());
    EXPECT_EQ(GetBriefDescription(L"", true), CString());
}

TEST(VCMUtils, OSDescriptionFollowsReleaseFiles)
{
    const struct
    {
        const char* file;
        const wchar_t* description;
    } files[] = {{"/etc/redhat-release", L"Redhat Linux"},
                 {"/etc/SuSE-release", L"SuSE Linux"},
                 {"/etc/mandrake-release", L"Mandriva Linux"},
                 {"/etc/debian_version", L"Debian Linux"}};
    CString expected = L"Unix";
    for (const auto& f : files)
    {
        struct stat info;
        if (stat(f.file, &info) == 0)
        {
            expected = f.description;
            break;
        }
    }
    EXPECT_EQ(GetOSDescription(), expected);
    SetThreadName(L"Tarnix test"); // a hook only: must be callable from any thread
}
