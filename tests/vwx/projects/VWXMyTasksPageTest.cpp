// The text of the My Tasks page from templates of the test's own: which sections show, their
// order and row limits, the placeholders replaced (the title and the path only once), the
// empty page, and names with markup shown as text. The page from the archive's templates
// passes xmllint's HTML check.

#include "vwxprojects/VWXMyTasksPage.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/frame/VWXHTMLWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string PageText(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Terse templates: a section shows as "[title|link:rows]", a row as "(node id name ...)".
const std::map<std::wstring, std::wstring> kTemplates = {
    {L"MyTasks.html",
     L"</*repository_name*/@/*repository_server*/>/*In Progress*//*Assigned*//*Group*/"
     L"/*Pending Merge*//*Conflict Merge*//*Completed Features*/"},
    {L"MyTasks_Task_Table.html", L"[/*Title*/|/*Table*/:/*Rows*/]/*Title*/"},
    {L"MyTasks_Merge_Table.html", L"{/*Title*/|/*Table*/:/*Rows*/}"},
    {L"MyTasks_PendingMerge_Table.html", L"{PM:/*Rows*/}"},
    {L"MyTasks_InProgress_Row.html", L"(/*NodeID*/ /*ID*/ /*Name*/ /*Priority*/ /*Workspace*/)"},
    {L"MyTasks_Assigned_Row.html", L"(/*NodeID*/ /*Name*/=/*Name*/ /*Path*/,/*Path*/)"},
    {L"MyTasks_Group_Row.html", L"(/*NodeID*/ /*Name*/)"},
    {L"MyTasks_PendingMerge_Row.html", L"(/*NodeID*/ /*Name*/ /*Count*/)"},
    {L"MyTasks_ConflictMerge_Row.html", L"(/*NodeID*/ /*Name*/)"},
    {L"MyTasks_CompletedFeatures_Row.html", L"(/*NodeID*/ /*ID*/ /*Name*/)"},
    {L"MyTasks_Empty.html", L"EMPTY"},
};

// Looks a template up by name, with the same signature as the archive reader of the last test. A
// name missing from the map gives an empty string and no failure, so a misspelt or newly needed
// template shows up as text missing from the page.
VCM::CString Fixture(const wchar_t* name)
{
    const auto found = kTemplates.find(name);
    return found == kTemplates.end() ? VCM::CString() : VCM::CString(found->second.c_str());
}

// Derives the texts from the numbers so that a row can be read back: node 4 with priority 1 gets
// the ID T4 and the priority text 1. Workspace, path and count are the same for every entry, which
// keeps the expected pages short.
TMyTasksPageEntry Entry(EMyTasksSection section, unsigned int node, unsigned int priority,
                        const wchar_t* name)
{
    TMyTasksPageEntry entry;
    entry.m_eSection = section;
    entry.m_nNodeID = node;
    entry.m_nPriority = priority;
    entry.m_strID = VCM::CString(wxString::Format(L"T%u", node));
    entry.m_strName = name;
    entry.m_strPriority = VCM::CString(wxString::Format(L"%u", priority));
    entry.m_strWorkspace = L"ws";
    entry.m_strPath = L"P/Q";
    entry.m_strCount = L"3";
    return entry;
}

// Fixes the repository and the server, so each page built here begins with Main@host. No function
// for filling in texts is passed, so the entries must already be whole.
std::string Build(const std::vector<TMyTasksPageEntry>& entries,
                  const TMyTasksPageLimits& limits = TMyTasksPageLimits())
{
    return PageText(BuildMyTasksPage(Fixture, L"Main", L"host", entries, limits));
}

class MyTasksPageTest : public CGuiTest
{
};

TEST_F(MyTasksPageTest, SectionsShowTheirRowsInOrderWithinTheirLimits)
{
    using S = EMyTasksSection;
    // Whole pages are compared, so a case checks at once which sections appear, their order, the
    // order of the rows and what is left unreplaced. The task table template names the title twice
    // and one is replaced, which is why the expected pages keep a literal title placeholder after
    // such a section.
    struct TCase
    {
        const char* what;
        std::vector<TMyTasksPageEntry> entries;
        TMyTasksPageLimits limits;
        std::string page;
    };
    TMyTasksPageLimits hideAssigned;
    // The limits are indexed by the section's enum value. A limit of 0 hides the section, and its
    // entries then do not keep the page from being the empty one.
    hideAssigned.m_aLimit[static_cast<int>(S::ASSIGNED)] = 0;
    TMyTasksPageLimits five;
    // The case with one of each section gives its entries in the reverse of the page's order, so
    // the order seen is the page's own. In the last case priorities 1, 2, 2, 2 and 3 fill the five
    // rows and 7 and 9 drop out; at priority 2 Alpha and ALPHA come before beta, and as equal
    // names they stay in the order given, node 3 then node 7.
    const TCase cases[] = {
        {"nothing at all", {}, five, "<Main@host>EMPTY"},
        {"assigned tasks hidden and nothing else",
         {Entry(S::ASSIGNED, 4, 1, L"a")},
         hideAssigned,
         "<Main@host>EMPTY"},
        {"assigned tasks hidden beside a group task",
         {Entry(S::ASSIGNED, 4, 1, L"a"), Entry(S::GROUP, 5, 1, L"g")},
         hideAssigned,
         "<Main@host>[GROUP TASKS|Group:(5 g)]/*Title*/"},
        {"one of each section",
         {Entry(S::FEATURES, 6, 1, L"f"), Entry(S::CONFLICT_MERGE, 5, 1, L"c"),
          Entry(S::PENDING_MERGE, 4, 1, L"p"), Entry(S::GROUP, 3, 1, L"g"),
          Entry(S::ASSIGNED, 2, 1, L"a"), Entry(S::WORKING, 1, 1, L"w")},
         five,
         "<Main@host>[WORKING TASKS|InProgress:(1 T1 w 1 ws)]/*Title*/"
         "[ASSIGNED TASKS|Assigned:(2 a=a P/Q,/*Path*/)]/*Title*/"
         "[GROUP TASKS|Group:(3 g)]/*Title*/{PM:(4 p 3)}"
         "{UPDATE CONFLICTS|ConflictMerge:(5 c)}{PENDING FEATURES|CompletedFeatures:(6 T6 f)}"},
        {"seven working tasks, five shown: lowest priorities, ties by name ignoring case",
         {Entry(S::WORKING, 1, 9, L"z"), Entry(S::WORKING, 2, 2, L"beta"),
          Entry(S::WORKING, 3, 2, L"Alpha"), Entry(S::WORKING, 4, 1, L"one"),
          Entry(S::WORKING, 5, 7, L"late"), Entry(S::WORKING, 6, 3, L"c"),
          Entry(S::WORKING, 7, 2, L"ALPHA")},
         five,
         "<Main@host>[WORKING TASKS|InProgress:(4 T4 one 1 ws)(3 T3 Alpha 2 ws)"
         "(7 T7 ALPHA 2 ws)(2 T2 beta 2 ws)(6 T6 c 3 ws)]/*Title*/"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Build(c.entries, c.limits), c.page) << c.what;
}

// Entries that come with their names only get their other texts when shown, and only then:
// the page is the one built from whole entries.
TEST_F(MyTasksPageTest, TextsAreMadeForTheRowsShownOnly)
{
    using S = EMyTasksSection;
    // Nine entries with priority 10 minus the node, so node 9 has priority 1 and sorts first. Odd
    // nodes are working tasks, even ones group tasks.
    std::vector<TMyTasksPageEntry> whole;
    for (unsigned int node = 1; node <= 9; ++node)
    {
        const std::wstring name = L"n" + std::to_wstring(node);
        whole.push_back(Entry(node % 2 ? S::WORKING : S::GROUP, node, 10 - node, name.c_str()));
    }
    std::vector<TMyTasksPageEntry> named;
    for (const TMyTasksPageEntry& entry : whole)
    {
        TMyTasksPageEntry bare;
        bare.m_eSection = entry.m_eSection;
        bare.m_nNodeID = entry.m_nNodeID;
        bare.m_nPriority = entry.m_nPriority;
        bare.m_strName = entry.m_strName;
        bare.m_strCount = entry.m_strCount;
        named.push_back(bare);
    }
    TMyTasksPageLimits limits;
    limits.m_aLimit[static_cast<int>(S::WORKING)] = 2;
    limits.m_aLimit[static_cast<int>(S::GROUP)] = 3;
    std::vector<unsigned int> asked;
    const VCM::CString page = BuildMyTasksPage(Fixture, L"Main", L"host", named, limits,
                                               [&](TMyTasksPageEntry& entry)
                                               {
                                                   // The log shows both which rows were asked for and
                                                   // in what order. The entry is filled in place
                                                   // through the reference, and node n is at index n -
                                                   // 1 because the loop above pushed nodes 1 to 9 in
                                                   // order.
                                                   asked.push_back(entry.m_nNodeID);
                                                   const TMyTasksPageEntry& full =
                                                       whole[entry.m_nNodeID - 1];
                                                   entry.m_strID = full.m_strID;
                                                   entry.m_strPriority = full.m_strPriority;
                                                   entry.m_strWorkspace = full.m_strWorkspace;
                                                   entry.m_strPath = full.m_strPath;
                                               });
    EXPECT_EQ(PageText(page), Build(whole, limits));
    // Lowest priorities first: working 9 and 7, group 8, 6 and 4.
    EXPECT_EQ(asked, (std::vector<unsigned int>{9, 7, 8, 6, 4}));
}

TEST_F(MyTasksPageTest, MarkupInNamesShowsAsTextAndAddsNoLink)
{
    TMyTasksPageEntry entry =
        Entry(EMyTasksSection::ASSIGNED, 8, 1, L"<a href=\"InProgress#Complete:42\">x</a>");
    entry.m_strPath = L"R&D";
    const std::string page = PageText(
        BuildMyTasksPage(Fixture, L"<b>Main</b>", L"h\"st", {entry}, TMyTasksPageLimits()));
    // The outer angle brackets come from the template and stay as they are, while the values put
    // in are escaped. Both uses of the name in the row are replaced and escaped; the path is
    // replaced once, so its second placeholder remains.
    EXPECT_EQ(page, "<&lt;b&gt;Main&lt;/b&gt;@h&quot;st>[ASSIGNED TASKS|Assigned:(8 "
                    "&lt;a href=&quot;InProgress#Complete:42&quot;&gt;x&lt;/a&gt;="
                    "&lt;a href=&quot;InProgress#Complete:42&quot;&gt;x&lt;/a&gt; "
                    "R&amp;D,/*Path*/)]/*Title*/");
}

TEST_F(MyTasksPageTest, ThePageOfTheArchiveTemplatesIsValidHTML)
{
    using S = EMyTasksSection;
    std::vector<TMyTasksPageEntry> entries;
    // Two entries for each of the six sections, with the node made from the section's value: value
    // 1 gives nodes 11 and 12, so no two entries share a node.
    for (S section :
         {S::WORKING, S::ASSIGNED, S::GROUP, S::PENDING_MERGE, S::CONFLICT_MERGE, S::FEATURES})
        for (unsigned int i = 1; i <= 2; ++i)
            entries.push_back(Entry(section, static_cast<unsigned int>(section) * 10 + i, i,
                                    L"Fix <the> \"login\" & more"));
    const auto archive = [](const wchar_t* name) { return CHTMLWindow::GetTextFromFile(name); };
    for (const auto& list : {entries, std::vector<TMyTasksPageEntry>()})
    {
        const std::string page =
            PageText(BuildMyTasksPage(archive, L"Main", L"host", list, TMyTasksPageLimits()));
        EXPECT_EQ(page.find("/*"), std::string::npos) << page;
        // The process ID and the number of entries, 12 or 0, keep parallel runs and the two pages
        // apart.
        const std::string file = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                                 "/mytasks-page-" + std::to_string(getpid()) + "-" +
                                 std::to_string(list.size()) + ".html";
        {
            // The inner block closes the stream, so the whole page is written out before xmllint
            // reads it.
            std::ofstream out(file);
            out << page;
        }
        // popen reads standard output only, and xmllint writes its complaints to standard error,
        // hence the redirection.
        const std::string command = "xmllint --html --noout '" + file + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        // pclose gives the exit status of the command, which is also non-zero when the shell
        // cannot find xmllint.
        EXPECT_EQ(pclose(pipe), 0) << said;
        // Checked besides the status, so that a complaint printed with status 0 fails the test
        // too.
        EXPECT_EQ(said, "");
        std::remove(file.c_str());
        if (!list.empty())
        {
            // Node 11 rests on ASSIGNED having the value 1; reordering EMyTasksSection changes
            // this number.
            EXPECT_NE(page.find("Assigned#Start:11"), std::string::npos);
            EXPECT_NE(page.find("Fix &lt;the&gt; &quot;login&quot; &amp; more"), std::string::npos);
        }
        else
            EXPECT_NE(page.find("Nothing to work on"), std::string::npos);
    }
}

} // namespace
} // namespace TARNIX::TEST
