// The parameter texts of the trend reports, both ways: the documented examples and round
// trips, the head read without its separators, dates that leave a picker alone, the column
// references as the column dialogs write them, the user action trend's lists, and a seeded
// property test that write, read, write gives one text.

#include "vwxreports/VWXReportTrendTexts.h"
#include "vdb/VDBReportParamDtls.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Copies each wide character into one char, so the result is exact for plain ASCII, which is what
// the trend texts here are made of. The narrow form is what the comparisons hold and what a failed
// one prints.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The reference word that the column writer and reader are given. The expected texts show it as
// "issueaction", followed by a dash and the ID.
const wchar_t* const kAction = VDB::PSZ_XML_ISSUEACTION_REFID;

TEST(ReportTrendTextsTest, TheExamplesBothWays)
{
    // Period index 1 writes "week". The columns stand in one outer pair of brackets with ";"
    // between them, while the IDs in a column are separated by "," in brackets of their own.
    const std::wstring text = WriteTrendParams(
        WriteTrendDate(2011, 3, 1), WriteTrendDate(2011, 5, 31), 1,
        {WriteTrendColumn(L"Raised", kAction, {3, 9}), WriteTrendColumn(L"Cleared", kAction, {5})});
    EXPECT_EQ("2011-03-01,2011-05-31,week[Raised[issueaction-3,issueaction-9];Cleared["
              "issueaction-5]]",
              Narrow(text));
    // Index 5 lies past the five periods 0 to 4 and still writes "month", the word of index 3. An
    // empty column list keeps its brackets, so the head still has the "[" that ends its period.
    EXPECT_EQ("2011-03-01,2011-05-31,month[]",
              Narrow(WriteTrendParams(L"2011-03-01", L"2011-05-31", 5, {})));
    // Here a comma follows the period and each list has its own brackets, unlike the column form
    // above. That is why ReadTrendHead has to be told which of the two forms it reads.
    EXPECT_EQ("2011-03-01,2011-05-31,month,[user-4,user-12],[issueaction-3,issueaction-7]",
              Narrow(WriteUserActionTrendParams(L"2011-03-01", L"2011-05-31", 3, {4, 12}, {3, 7})));
    EXPECT_EQ("Open[issuestate-3,issuestate-7]",
              Narrow(WriteTrendColumn(L"Open", VDB::PSZ_XML_ISSUESTATE_REFID, {3, 7})));

    // B holds two IDs, so a comma stands inside a column. A reader that split the columns at ","
    // would find three of them instead of two.
    const std::wstring stored = L"2011-03-01,2011-05-31,week[A[issueaction-3];B[issueaction-5,"
                                L"issueaction-7]]";
    const TTrendHead head = ReadTrendHead(stored, false);
    EXPECT_EQ("2011-03-01", Narrow(head.m_strStart));
    EXPECT_EQ("2011-05-31", Narrow(head.m_strEnd));
    EXPECT_EQ(1, TrendPeriodIndex(head.m_strPeriod));
    const std::vector<std::wstring> columns = ReadTrendColumns(stored);
    ASSERT_EQ(2u, columns.size());
    EXPECT_EQ("B[issueaction-5,issueaction-7]", Narrow(columns[1]));
    std::wstring heading;
    std::vector<unsigned int> ids;
    EXPECT_TRUE(ReadTrendColumn(columns[1], kAction, heading, ids));
    EXPECT_EQ("B", Narrow(heading));
    EXPECT_EQ(ids, (std::vector<unsigned int>{5, 7}));
    // Stored and opened again: the same text, however often.
    std::wstring again = stored;
    // Each round reads what the round before wrote, so even a small change, such as a lost
    // bracket, would still show in the comparison after the loop.
    for (int round = 0; round < 3; ++round)
    {
        const TTrendHead h = ReadTrendHead(again, false);
        again = WriteTrendParams(h.m_strStart, h.m_strEnd, TrendPeriodIndex(h.m_strPeriod),
                                 ReadTrendColumns(again));
    }
    EXPECT_EQ(Narrow(stored), Narrow(again));
}

TEST(ReportTrendTextsTest, TheHeadIsReadOnlyUpToItsSeparators)
{
    // One text with the head expected from it. m_bUser marks the user action form, whose period
    // ends at a comma; in the column form it ends at "[".
    struct TCase
    {
        const wchar_t* m_pszText;
        bool m_bUser;
        const char* m_pszStart;
        const char* m_pszEnd;
        int m_nPeriod;
    };
    // A field counts once the separator after it is there. "a,b,year" has no "[", so its period is
    // not taken and the index falls back to 3, month; "a,b,year[" gives 4. A lone start date
    // without its comma stays empty, and an unknown word such as "hour" gives 3 as well.
    const TCase cases[] = {
        {L"2011-03-01", false, "", "", 3},
        {L"2011-03-01,2011-05-31", false, "2011-03-01", "", 3},
        {L"a,b,year", false, "a", "b", 3},
        {L"a,b,year[", false, "a", "b", 4},
        {L"a,b,day,[user-1],[]", true, "a", "b", 0},
        {L"a,b,fortnight[x]", true, "a", "b", 3},
        {L",,hour[", false, "", "", 3},
    };
    for (const TCase& test : cases)
    {
        const TTrendHead head = ReadTrendHead(test.m_pszText, test.m_bUser);
        EXPECT_EQ(test.m_pszStart, Narrow(head.m_strStart)) << Narrow(test.m_pszText);
        EXPECT_EQ(test.m_pszEnd, Narrow(head.m_strEnd)) << Narrow(test.m_pszText);
        EXPECT_EQ(test.m_nPeriod, TrendPeriodIndex(head.m_strPeriod)) << Narrow(test.m_pszText);
    }
}

TEST(ReportTrendTextsTest, OnlyRealDaysSetAPicker)
{
    // 2012 is a leap year, so 29 February is a real day; the same day of 2011 is among the refused
    // ones below.
    int y = 0, m = 0, d = 0;
    EXPECT_TRUE(ReadTrendDate(L"2012-02-29", y, m, d));
    EXPECT_EQ(2012, y);
    EXPECT_EQ(2, m);
    EXPECT_EQ(29, d);
    // Both the form and the calendar count: "2011-3-1" lacks its leading zeros, "2011-04-31" is
    // well formed but April has 30 days, and month 0 is refused like month 13.
    for (const wchar_t* bad : {L"0000-00-00", L"2011-13-01", L"2011-02-29", L"2011-04-31",
                               L"2011-3-1", L"", L"yyyy-mm-dd", L"2011-00-10"})
        EXPECT_FALSE(ReadTrendDate(bad, y, m, d)) << Narrow(bad);
}

TEST(ReportTrendTextsTest, HeadingsThatWouldSplitAreRefused)
{
    // Spaces and round brackets separate nothing in the column text, so a heading may hold them.
    EXPECT_TRUE(IsValidTrendHeading(L"Raised"));
    EXPECT_TRUE(IsValidTrendHeading(L"Done (all)"));
    // The four characters are the separators of the column text: a heading "A;B" would come back
    // as two columns. The empty heading is refused too, in line with ReadTrendColumn, which does
    // not read "[issueaction-3]".
    for (const wchar_t* bad : {L"", L"A,B", L"A;B", L"A[", L"B]"})
        EXPECT_FALSE(IsValidTrendHeading(bad)) << Narrow(bad);
}

TEST(ReportTrendTextsTest, ColumnReferencesAsTheyStand)
{
    struct TCase
    {
        const wchar_t* m_pszColumn;
        bool m_bRead;
        const char* m_pszHeading;
        std::vector<unsigned int> m_aIDs;
    };
    // An ID counts once a "," or "]" closes it, so the unclosed list yields 3 and loses 4. The
    // word before the dash is passed over rather than compared: eleven x's, as long as
    // "issueaction", still give 8. A reference without a number reads as 0 and is kept, while the
    // empty item between two commas is dropped.
    const TCase cases[] = {
        {L"[issueaction-3]", false, "", {}},
        {L"A", false, "", {}},
        {L"A[]", true, "A", {}},
        {L"A[issueaction-3,issueaction-4", true, "A", {3}},
        {L"A[xxxxxxxxxxx-8]", true, "A", {8}},
        {L"A[issueaction-x]", true, "A", {0}},
        {L"A[issueaction-3,,issueaction-5]", true, "A", {3, 5}},
    };
    for (const TCase& test : cases)
    {
        // Made anew for each case, so the refused columns are compared with an empty heading and
        // no IDs instead of what the case before left behind.
        std::wstring heading;
        std::vector<unsigned int> ids;
        EXPECT_EQ(test.m_bRead, ReadTrendColumn(test.m_pszColumn, kAction, heading, ids))
            << Narrow(test.m_pszColumn);
        EXPECT_EQ(test.m_pszHeading, Narrow(heading));
        EXPECT_EQ(test.m_aIDs, ids) << Narrow(test.m_pszColumn);
    }
}

TEST(ReportTrendTextsTest, UserActionTrendLists)
{
    // The same two vectors serve the calls one after another. The empty results further down
    // therefore also show that the reader clears what it is given.
    std::vector<unsigned int> users, actions;
    ReadUserActionTrend(L"a,b,month,[user-4,user-12],[issueaction-3]", users, actions);
    EXPECT_EQ(users, (std::vector<unsigned int>{4, 12}));
    EXPECT_EQ(actions, (std::vector<unsigned int>{3}));
    ReadUserActionTrend(L"a,b,month,[],[]", users, actions);
    EXPECT_TRUE(users.empty());
    EXPECT_TRUE(actions.empty());
    // The two lists treat 0 differently: user 0 is dropped, while an action without a number is
    // kept as 0. References with another word, "group-3" and "state-2", are left out of both.
    ReadUserActionTrend(L"a,b,month,[user-0,group-3,user-7],[issueaction-x,state-2]", users,
                        actions);
    EXPECT_EQ(users, (std::vector<unsigned int>{7}));
    EXPECT_EQ(actions, (std::vector<unsigned int>{0}));
    // Without lists the text ends at its period, and user 7 of the call before must be gone.
    ReadUserActionTrend(L"a,b,month", users, actions);
    EXPECT_TRUE(users.empty());
}

TEST(ReportTrendTextsTest, WriteReadWriteGivesOneText)
{
    // The fixed seed repeats the same 300 cases in each run of a build, so a failing one can be
    // reproduced.
    std::mt19937 random(1229);
    const wchar_t* const headings[] = {L"Raised", L"Cleared", L"Open", L"Done (all)"};
    for (int round = 0; round < 300; ++round)
    {
        // Days stop at 28, so the date exists in every month, February included. The end is drawn
        // separately and may lie before the start, since the texts do not put the two in order.
        const std::wstring start =
            WriteTrendDate(2000 + random() % 30, 1 + random() % 12, 1 + random() % 28);
        const std::wstring end =
            WriteTrendDate(2000 + random() % 30, 1 + random() % 12, 1 + random() % 28);
        const int period = static_cast<int>(random() % 5);
        std::vector<std::wstring> columns(random() % 4);
        for (std::wstring& column : columns)
        {
            // Zero to three IDs, so columns with empty brackets take part in the round trip too.
            std::vector<unsigned int> ids(random() % 4);
            for (unsigned int& id : ids)
                id = 1 + random() % 1000;
            column = WriteTrendColumn(headings[random() % 4], kAction, ids);
        }
        const std::wstring text = WriteTrendParams(start, end, period, columns);
        const TTrendHead head = ReadTrendHead(text, false);
        EXPECT_EQ(Narrow(text), Narrow(WriteTrendParams(head.m_strStart, head.m_strEnd,
                                                        TrendPeriodIndex(head.m_strPeriod),
                                                        ReadTrendColumns(text))));
        // The users begin at 1 because the reader drops user 0, which would make the lists differ.
        // The actions may be 0, which the reader keeps.
        std::vector<unsigned int> users(random() % 4), actions(random() % 4);
        for (unsigned int& id : users)
            id = 1 + random() % 100000;
        for (unsigned int& id : actions)
            id = random() % 100000;
        const std::wstring byUser = WriteUserActionTrendParams(start, end, period, users, actions);
        std::vector<unsigned int> readUsers, readActions;
        ReadUserActionTrend(byUser, readUsers, readActions);
        EXPECT_EQ(users, readUsers);
        EXPECT_EQ(actions, readActions);
    }
}

} // namespace
} // namespace TARNIX::TEST
