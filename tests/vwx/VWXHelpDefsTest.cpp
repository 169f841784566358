// Help locations: chapter and section numbers written with their leading zeros, the first
// section being the chapter's own page, the anchor as given, in either book; and every page the
// program opens read against the table of help topics.

#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXHelpTopics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using TARNIX::CHelpDefsHelper;

// Checks the help locations twice over: first by calling the location functions with fixed
// chapters and sections, then by reading the program's own sources as text. For the second part,
// HelpCalls turns each request it recognises into a THelpCall, and the last test compares that
// list with s_aHelpTopics in both directions. The chapter numbers come from the compiled
// enumerators, so the two parts agree on what a chapter constant means. Section 0 runs through the
// second part as a wildcard: a section that the text alone does not give.
TEST(HelpDefs, LocationsOfBothBooks)
{
    struct TCase
    {
        // Plain integers, so that one row can be cast to the chapter type of either book and can
        // also hold numbers that are no real chapter.
        int chapter, section;
        const wchar_t* anchor;
        // The location expected in the user guide; the one for the administration guide is derived
        // from it below.
        const char* user;
    };
    // The rows sit on the edges of the format. Section 1 drops the section part (11, 1 gives
    // ch11.html), while section 0 keeps it (ch00s00). 9 and 10 lie on either side of the padding:
    // ch09s09, but ch10s10. A negative number gets the zero in front of its sign, so -1 becomes
    // 0-1.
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
        // Converted to a narrow string, so that it compares with the expected literal and a
        // failure prints both as readable text.
        EXPECT_EQ(
            std::string(CHelpDefsHelper::GetHelpFilePath(chapter, c.section, c.anchor).utf8_str()),
            c.user);
        // The books differ in the name before the colon alone, so swapping the first 17 characters
        // gives the other expectation: tarnix-user-guide:ch11s04.html becomes
        // tarnix-admin-guide:ch11s04.html.
        std::string admin = c.user;
        admin.replace(0, std::string("tarnix-user-guide").size(), "tarnix-admin-guide");
        EXPECT_EQ(std::string(CHelpDefsHelper::GetHelpFilePath(
                                  static_cast<CHelpDefsHelper::TAdminGuideChapter>(c.chapter),
                                  c.section, c.anchor)
                                  .utf8_str()),
                  admin);
        // The variant that takes the book's name and bare integers must agree with the typed one,
        // for the odd numbers too.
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
        // The enum type, not an int: it is what selects the administration guide's overload of
        // GetHelpFilePath.
        C::TAdminGuideChapter chapter;
        int section;
        const char* location;
    };
    // The expected pages are spelled out, so these rows also pin the enumerators' values. The
    // numbers jump from 10 (file types) to 13 (event log); an enumerator inserted or reordered
    // without its number would move the later pages and fail here.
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
    // The # is not supplied when it is missing, so a caller has to pass it as part of the anchor.
    EXPECT_EQ(std::string(C::GetHelpFilePath(C::ADMIN_CHAPTER_EVENT_LOG, 2, L"x").utf8_str()),
              "tarnix-admin-guide:ch13s02.htmlx");
}

namespace
{

using TARNIX::THelpBook;

// A request for a help page in the program's code: the file, the book and chapter, and the
// section when the code gives it as a number (0 when it computes it).
struct THelpCall
{
    // The bare file name without its directory, since that is what gets compared with the table's
    // m_pszFile.
    std::string m_strFile;
    THelpBook m_eBook;
    int m_nChapter;
    int m_nSection;
};

// Gives 0 for anything but a plain run of digits: "12" gives 12, while "section", "-1", "2 + n"
// and an empty text give 0, which the callers take as "computed in the code".
int Number(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit) ? std::stoi(text) : 0;
}

// Every call of CHelpDefsHelper in the sources below src/, and the calls of the two wrappers
// that take the chapter and section from their callers (the stream wizard's AdminHelp, the
// client options' HelpLocation).
std::vector<THelpCall> HelpCalls()
{
    using C = CHelpDefsHelper;
    // Maps a constant's name as spelled in the sources to its book and compiled value. A constant
    // that the program starts to use must be added here, or the lookup below reports a failure.
    const std::map<std::string, std::pair<THelpBook, int>> chapters = {
        {"CHAPTER_SERVERS", {THelpBook::USER_GUIDE, C::CHAPTER_SERVERS}},
        {"CHAPTER_PROJECTS", {THelpBook::USER_GUIDE, C::CHAPTER_PROJECTS}},
        {"CHAPTER_TASKS", {THelpBook::USER_GUIDE, C::CHAPTER_TASKS}},
        {"CHAPTER_FILES", {THelpBook::USER_GUIDE, C::CHAPTER_FILES}},
        {"CHAPTER_DIFF", {THelpBook::USER_GUIDE, C::CHAPTER_DIFF}},
        {"CHAPTER_CONSISTENCY", {THelpBook::USER_GUIDE, C::CHAPTER_CONSISTENCY}},
        {"CHAPTER_OPTIONS", {THelpBook::USER_GUIDE, C::CHAPTER_OPTIONS}},
        {"CHAPTER_WORKSPACES", {THelpBook::USER_GUIDE, C::CHAPTER_WORKSPACES}},
        {"ADMIN_CHAPTER_REPOSITORIES", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_REPOSITORIES}},
        {"ADMIN_CHAPTER_PROJECTS", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_PROJECTS}},
        {"ADMIN_CHAPTER_ISSUE_TRACKING", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_ISSUE_TRACKING}},
        {"ADMIN_CHAPTER_STREAMS", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_STREAMS}},
        {"ADMIN_CHAPTER_MERGING", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_MERGING}},
        {"ADMIN_CHAPTER_SHARED_FOLDERS", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_SHARED_FOLDERS}},
        {"ADMIN_CHAPTER_USERS_AND_GROUPS",
         {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_USERS_AND_GROUPS}},
        {"ADMIN_CHAPTER_POLICIES", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_POLICIES}},
        {"ADMIN_CHAPTER_GLOBAL_PROPERTIES",
         {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_GLOBAL_PROPERTIES}},
        {"ADMIN_CHAPTER_FILE_TYPES", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_FILE_TYPES}},
        {"ADMIN_CHAPTER_EVENT_LOG", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_EVENT_LOG}},
        {"ADMIN_CHAPTER_REPORTS", {THelpBook::ADMIN_GUIDE, C::ADMIN_CHAPTER_REPORTS}},
    };
    // Group 1 is a named chapter constant; otherwise group 2 is the enum type of a cast and group
    // 3 the single word or number being cast. Group 4 is the section argument up to the next
    // comma, without its trailing space. The optional spaces fit text whose white space has
    // already been collapsed.
    const std::regex direct(
        R"(CHelpDefsHelper::GetHelpFilePath\( ?(?:CHelpDefsHelper::(\w+)|static_cast<CHelpDefsHelper::(TUserGuideChapter|TAdminGuideChapter)> ?\( ?(\w+) ?\)) ?, ?([^,]+?) ?,)");
    // Both wrapper patterns accept digits only, so the wrappers' own definitions, with typed
    // parameters, are not taken for calls.
    const std::regex adminWrapper(R"(\bAdminHelp\( ?(\d+) ?, ?(\d+) ?\))");
    const std::regex optionsWrapper(R"(\bHelpLocation\( ?(\d+) ?\))");
    std::vector<THelpCall> calls;
    // The iterator throws if the directory does not exist, which ends the test as a failure.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(TARNIX_TEST_SOURCE_DIR) / "src"))
    {
        // The helper's own source is skipped, as it is not a window asking for a page.
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp" ||
            name == "VWXHelpDefs.cpp")
            continue;
        std::ifstream in(entry.path());
        std::stringstream raw;
        raw << in.rdbuf();
        // One line, single spaces: a call's arguments may be wrapped anywhere.
        const std::string text = std::regex_replace(raw.str(), std::regex(R"(\s+)"), " ");
        // The matches point into text, which therefore has to be a named string that outlives the
        // loop.
        for (std::sregex_iterator it(text.begin(), text.end(), direct), end; it != end; ++it)
        {
            const std::smatch& m = *it;
            THelpCall call{name, THelpBook::USER_GUIDE, 0, Number(m[4])};
            if (m[1].matched)
            {
                const auto found = chapters.find(m[1]);
                EXPECT_NE(found, chapters.end()) << name << ": " << m[1];
                // The failure is already recorded; going on would dereference the end iterator.
                if (found == chapters.end())
                    continue;
                call.m_eBook = found->second.first;
                call.m_nChapter = found->second.second;
            }
            else
            {
                call.m_eBook =
                    m[2] == "TUserGuideChapter" ? THelpBook::USER_GUIDE : THelpBook::ADMIN_GUIDE;
                // A number in the cast is kept as the chapter, while a variable gives 0.
                call.m_nChapter = Number(m[3]);
                // The wrapper itself: its callers are read below.
                if (call.m_nChapter == 0)
                    continue;
            }
            calls.push_back(call);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), adminWrapper), end; it != end; ++it)
            calls.push_back({name, THelpBook::ADMIN_GUIDE, Number((*it)[1]), Number((*it)[2])});
        // HelpLocation passes no chapter, so its calls are read only in files whose name starts
        // with VWXOptions, where the chapter is CHAPTER_OPTIONS.
        if (name.rfind("VWXOptions", 0) == 0)
            for (std::sregex_iterator it(text.begin(), text.end(), optionsWrapper), end; it != end;
                 ++it)
                calls.push_back(
                    {name, THelpBook::USER_GUIDE, C::CHAPTER_OPTIONS, Number((*it)[1])});
    }
    return calls;
}

const char* BookName(THelpBook book)
{
    return book == THelpBook::USER_GUIDE ? "user guide" : "administration guide";
}

} // namespace

// Every help page the program's code asks for is one of the table's, asked for by the file the
// table names, and every page of the table is asked for there: a window whose Help opens
// another book or chapter than its own fails here, and so does a table that lists a page no
// window opens.
TEST(HelpDefs, EveryPageTheProgramOpensIsTheTablesOwn)
{
    const std::vector<THelpCall> calls = HelpCalls();
    // With no calls the first loop below would pass without checking anything, so the test stops
    // here and names the directory.
    ASSERT_GT(calls.size(), 50u) << "the sources were not found under " << TARNIX_TEST_SOURCE_DIR;
    for (const THelpCall& call : calls)
    {
        // A call with a known section needs a row with exactly that section; one with section 0 is
        // satisfied by a row with the same file, book and chapter.
        const bool listed =
            std::any_of(std::begin(TARNIX::s_aHelpTopics), std::end(TARNIX::s_aHelpTopics),
                        [&](const TARNIX::THelpTopic& topic)
                        {
                            return call.m_strFile == topic.m_pszFile &&
                                   call.m_eBook == topic.m_eBook &&
                                   call.m_nChapter == topic.m_nChapter &&
                                   (call.m_nSection == 0 || call.m_nSection == topic.m_nSection);
                        });
        EXPECT_TRUE(listed) << call.m_strFile << " opens " << BookName(call.m_eBook) << " chapter "
                            << call.m_nChapter << " section " << call.m_nSection;
    }
    for (const TARNIX::THelpTopic& topic : TARNIX::s_aHelpTopics)
    {
        // The same match from the table's side. One call with a computed section counts for each
        // row of its file, book and chapter: a call for chapter 4, section 0 covers both a row for
        // section 2 and one for section 9.
        const bool asked =
            std::any_of(calls.begin(), calls.end(),
                        [&](const THelpCall& call)
                        {
                            return call.m_strFile == topic.m_pszFile &&
                                   call.m_eBook == topic.m_eBook &&
                                   call.m_nChapter == topic.m_nChapter &&
                                   (call.m_nSection == 0 || call.m_nSection == topic.m_nSection);
                        });
        EXPECT_TRUE(asked) << topic.m_pszWindow << " (" << topic.m_pszFile << ") never opens "
                           << BookName(topic.m_eBook) << " chapter " << topic.m_nChapter
                           << " section " << topic.m_nSection;
        // Numbering starts at 1, section 1 being the chapter's own page, and 0 is kept for calls
        // whose section is computed.
        EXPECT_GE(topic.m_nChapter, 1);
        EXPECT_GE(topic.m_nSection, 1);
    }
}
