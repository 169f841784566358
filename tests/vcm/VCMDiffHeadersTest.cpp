/*
 * Checks the title and the two header texts that CDiffHeaders yields, first for a table of
 * constructions, then after copying and assignment. Each table row pairs an object built in place
 * with the three strings expected from its getters, so a new case needs only a new row.
 */
#include "vcm/VCMDiffHeaders.h"

#include <gtest/gtest.h>

using namespace TARNIX::VCM;
using namespace TARNIX::VWX;

TEST(DiffHeaders, HeadersAndTitles)
{
    const struct
    {
        const char* m_pszName;
        CDiffHeaders m_oHeaders;
        // Without an explicit title, the part after the last slash is used: "docs/readme.txt" as
        // second text gives "readme.txt: Differences". The three-text form shows its first text
        // unchanged.
        const wchar_t* m_pszTitle;
        // Kinds 7 and -1 expect empty headers, though the title still comes from the path.
        const wchar_t* m_pszHeader1;
        const wchar_t* m_pszHeader2;
    } cases[] = {
        {"two revisions", CDiffHeaders(L"src/main.c", 3, 4), L"main.c: Differences",
         L"Revision 3 of 'src/main.c'", L"Revision 4 of 'src/main.c'"},
        {"revision against local", CDiffHeaders(L"src/main.c", HFT_REVISION, 5, HFT_LOCAL, 0),
         L"main.c: Differences", L"Revision 5 of 'src/main.c'", L"Local Version of 'src/main.c'"},
        {"base against new", CDiffHeaders(L"a/b.txt", HFT_BASE, 0, HFT_NEW, 0),
         L"b.txt: Differences", L"Base Version of 'a/b.txt'", L"New Version of 'a/b.txt'"},
        {"merged", CDiffHeaders(L"m.txt", HFT_MERGED, 0, HFT_LOCAL, 0), L"m.txt: Differences",
         L"Merged Version of 'm.txt'", L"Local Version of 'm.txt'"},
        {"two texts", CDiffHeaders(L"Left side", L"docs/readme.txt"), L"readme.txt: Differences",
         L"Left side", L"docs/readme.txt"},
        {"titled", CDiffHeaders(L"My title", L"src/x.c", L"src/y.c"), L"My title", L"src/x.c",
         L"src/y.c"},
        {"default", CDiffHeaders(), L": Differences", L"", L""},
        // Texts are data: format directives in them are shown, never interpreted.
        {"format characters", CDiffHeaders(L"%s%d%n %x", L"100% done %s"),
         L"100% done %s: Differences", L"%s%d%n %x", L"100% done %s"},
        {"format characters in a file name", CDiffHeaders(L"dir/%s.c", 1, 2), L"%s.c: Differences",
         L"Revision 1 of 'dir/%s.c'", L"Revision 2 of 'dir/%s.c'"},
        {"unknown kind",
         CDiffHeaders(L"f", static_cast<THeaderFileType>(7), 1, static_cast<THeaderFileType>(-1),
                      2),
         L"f: Differences", L"", L""},
    };
    for (const auto& c : cases)
    {
        // EXPECT_EQ does not stop the loop, so the trace tells which row a failure belongs to.
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(c.m_oHeaders.GetTitle(), CString(c.m_pszTitle));
        EXPECT_EQ(c.m_oHeaders.GetFile1Header(), CString(c.m_pszHeader1));
        EXPECT_EQ(c.m_oHeaders.GetFile2Header(), CString(c.m_pszHeader2));
    }
}

TEST(DiffHeaders, CopiesAreIndependentValues)
{
    CDiffHeaders a(L"title", L"one", L"two");
    CDiffHeaders b(L"src/main.c", 1, 2);
    // The assignment must replace everything b held; changing a afterwards must not reach b.
    b = a;
    a = CDiffHeaders(L"x/y", 7, 8);
    EXPECT_EQ(b.GetTitle(), CString(L"title"));
    EXPECT_EQ(b.GetFile2Header(), CString(L"two"));
    // Self-assignment through a const reference must leave the texts intact.
    b = std::as_const(b);
    EXPECT_EQ(b.GetFile1Header(), CString(L"one"));
    const CDiffHeaders c(a);
    EXPECT_EQ(c.GetFile1Header(), CString(L"Revision 7 of 'x/y'"));
}
