// Help locations: chapter and section numbers written with their leading zeros, the first
// section being the chapter's own page, the anchor as given, in either book.

#include "vwx/app/VWXHelpDefs.h"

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

// Every page of the administration guide that a dialog opens, from its chapter and section.
TEST(HelpDefs, AdministrationGuidePages)
{
    using C = CHelpDefsHelper;
    struct TCase
    {
        C::TAdminGuideChapter chapter;
        int section;
        const char* location;
    };
    const TCase cases[] = {
        {C::ADMIN_CHAPTER_REPOSITORIES, 3, "tarnix-admin-guide:ch01s03.html"},
        {C::ADMIN_CHAPTER_REPOSITORIES, 5, "tarnix-admin-guide:ch01s05.html"},
        {C::ADMIN_CHAPTER_REPOSITORIES, 6, "tarnix-admin-guide:ch01s06.html"},
        {C::ADMIN_CHAPTER_PROJECTS, 1, "tarnix-admin-guide:ch02.html"},
        {C::ADMIN_CHAPTER_PROJECTS, 3, "tarnix-admin-guide:ch02s03.html"},
        {C::ADMIN_CHAPTER_PROJECTS, 4, "tarnix-admin-guide:ch02s04.html"},
        {C::ADMIN_CHAPTER_PROJECTS, 5, "tarnix-admin-guide:ch02s05.html"},
        {C::ADMIN_CHAPTER_ISSUE_TRACKING, 1, "tarnix-admin-guide:ch03.html"},
        {C::ADMIN_CHAPTER_ISSUE_TRACKING, 4, "tarnix-admin-guide:ch03s04.html"},
        {C::ADMIN_CHAPTER_STREAMS, 2, "tarnix-admin-guide:ch04s02.html"},
        {C::ADMIN_CHAPTER_STREAMS, 3, "tarnix-admin-guide:ch04s03.html"},
        {C::ADMIN_CHAPTER_STREAMS, 6, "tarnix-admin-guide:ch04s06.html"},
        {C::ADMIN_CHAPTER_STREAMS, 9, "tarnix-admin-guide:ch04s09.html"},
        {C::ADMIN_CHAPTER_STREAMS, 10, "tarnix-admin-guide:ch04s10.html"},
        {C::ADMIN_CHAPTER_MERGING, 4, "tarnix-admin-guide:ch05s04.html"},
        {C::ADMIN_CHAPTER_MERGING, 6, "tarnix-admin-guide:ch05s06.html"},
        {C::ADMIN_CHAPTER_MERGING, 7, "tarnix-admin-guide:ch05s07.html"},
        {C::ADMIN_CHAPTER_SHARED_FOLDERS, 1, "tarnix-admin-guide:ch06.html"},
        {C::ADMIN_CHAPTER_USERS_AND_GROUPS, 2, "tarnix-admin-guide:ch07s02.html"},
        {C::ADMIN_CHAPTER_USERS_AND_GROUPS, 3, "tarnix-admin-guide:ch07s03.html"},
        {C::ADMIN_CHAPTER_POLICIES, 2, "tarnix-admin-guide:ch08s02.html"},
        {C::ADMIN_CHAPTER_POLICIES, 3, "tarnix-admin-guide:ch08s03.html"},
        {C::ADMIN_CHAPTER_GLOBAL_PROPERTIES, 1, "tarnix-admin-guide:ch09.html"},
        {C::ADMIN_CHAPTER_FILE_TYPES, 2, "tarnix-admin-guide:ch10s02.html"},
        {C::ADMIN_CHAPTER_EVENT_LOG, 2, "tarnix-admin-guide:ch13s02.html"},
        {C::ADMIN_CHAPTER_REPORTS, 2, "tarnix-admin-guide:ch14s02.html"},
        {C::ADMIN_CHAPTER_REPORTS, 4, "tarnix-admin-guide:ch14s04.html"},
        {C::ADMIN_CHAPTER_REPORTS, 6, "tarnix-admin-guide:ch14s06.html"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(std::string(C::GetHelpFilePath(c.chapter, c.section, L"").utf8_str()),
                  c.location);
    // An anchor goes straight after the page name, as it is.
    EXPECT_EQ(
        std::string(C::GetHelpFilePath(C::ADMIN_CHAPTER_USERS_AND_GROUPS, 3, L"#top").utf8_str()),
        "tarnix-admin-guide:ch07s03.html#top");
    EXPECT_EQ(std::string(C::GetHelpFilePath(C::ADMIN_CHAPTER_EVENT_LOG, 2, L"x").utf8_str()),
              "tarnix-admin-guide:ch13s02.htmlx");
}
