// Help locations: chapter and section numbers written with their leading zeros, the first
// section being the chapter's own page, the anchor as given, in either book.

#include "vwx/VWXHelpDefs.h"

#include <gtest/gtest.h>

using TARNIX::CHelpDefsHelper;

TEST(HelpDefs, LocationsOfBothBooks)
{
    struct TCase
    {
        int chapter, section;
        const wchar_t* anchor;
        const char* user;
    };
    const TCase cases[] = {
        {11, 1, L"", "tarnix-user-guide:ch11.html"},
        {11, 4, L"", "tarnix-user-guide:ch11s04.html"},
        {1, 2, L"#id374762", "tarnix-user-guide:ch01s02.html#id374762"},
        {14, 12, L"", "tarnix-user-guide:ch14s12.html"},
        {9, 9, L"", "tarnix-user-guide:ch09s09.html"},
        {10, 10, L"", "tarnix-user-guide:ch10s10.html"},
        {0, 0, L"", "tarnix-user-guide:ch00s00.html"},
        {-1, -1, L"", "tarnix-user-guide:ch0-1s0-1.html"},
    };
    for (const TCase& c : cases)
    {
        const auto chapter = static_cast<CHelpDefsHelper::TUserGuideChapter>(c.chapter);
        EXPECT_EQ(
            std::string(CHelpDefsHelper::GetHelpFilePath(chapter, c.section, c.anchor).utf8_str()),
            c.user);
        std::string admin = c.user;
        admin.replace(0, std::string("tarnix-user-guide").size(), "tarnix-admin-guide");
        EXPECT_EQ(std::string(CHelpDefsHelper::GetHelpFilePath(
                                  static_cast<CHelpDefsHelper::TAdminGuideChapter>(c.chapter),
                                  c.section, c.anchor)
                                  .utf8_str()),
                  admin);
        EXPECT_EQ(CHelpDefsHelper::GetRealHelpFilePath(L"tarnix-user-guide", c.chapter, c.section,
                                                       c.anchor),
                  CHelpDefsHelper::GetHelpFilePath(chapter, c.section, c.anchor));
    }
}
