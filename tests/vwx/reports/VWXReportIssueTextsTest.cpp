// The parameter texts of the issue reports, both ways: the documented examples of new
// reports, a stored text read back, the documented losses (issuefield-0, unknown fields, keys
// no row offers or the template does not allow), the parts of the types and custom fields,
// and a seeded property test that write, read, write gives one text.

#include "vwxreports/VWXReportIssueTexts.h"
#include "vdb/VDBReportParamDtls.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string N(const std::wstring& text)
{
    // Copies each wide character into one char, which is right for ASCII. The texts compared here
    // consist of ASCII keys, digits and punctuation.
    return std::string(text.begin(), text.end());
}

constexpr unsigned int kAll = 0xFFFFFFFFu;
// A column is one int: the fixed columns have negative numbers and a positive number is the id of
// an issue field, so one list can hold both in any order.
constexpr int kRef = -1, kState = -2, kOwner = -3, kTotalTime = -9;

// For reads in which no field should be dropped as unknown.
bool AnyField(unsigned int)
{
    return true;
}

TEST(ReportIssueTextsTest, NewReportsStartWithTheDefaultsOfTheirType)
{
    EXPECT_EQ("issuetype-3[ref,issuefield-17,state,owner,total-time]",
              N(WriteIssuePart(VDB::PSZ_XML_ISSUETYPE_REFID, 3,
                               WriteIssueColumnList(DefaultIssueColumns(2, kAll, 17)))));
    // Without a display field, passed as 0, the place is still written, as issuefield-0.
    EXPECT_EQ("issuetype-4[ref,issuefield-0,state,owner,total-time]",
              N(WriteIssuePart(VDB::PSZ_XML_ISSUETYPE_REFID, 4,
                               WriteIssueColumnList(DefaultIssueColumns(2, kAll, 0)))));
    const std::wstring list = WriteIssueColumnList(DefaultIssueColumns(4, kAll, 17));
    EXPECT_EQ("issueaction-8[ref,issuefield-17,operator,date,changeset];issueaction-9[ref,"
              "issuefield-17,operator,date,changeset]",
              N(JoinIssueParts({WriteIssuePart(VDB::PSZ_XML_ISSUEACTION_REFID, 8, list),
                                WriteIssuePart(VDB::PSZ_XML_ISSUEACTION_REFID, 9, list)})));
    // The template's flags hold back what it does not support.
    EXPECT_EQ("ref,owner", N(WriteIssueColumnList(DefaultIssueColumns(2, 0x1 | 0x8, 17))));
}

TEST(ReportIssueTextsTest, TheExampleReadsBackAndTheLossesStayLosses)
{
    // The empty part in the middle leaves no trace: the joined text has one semicolon, not two.
    const std::wstring text =
        JoinIssueParts({WriteIssuePart(VDB::PSZ_XML_ISSUETYPE_REFID, 3,
                                       WriteIssueColumnList({kRef, kState, kOwner, 17})),
                        L"",
                        WriteIssuePart(VDB::PSZ_XML_ISSUETYPE_REFID, 5,
                                       WriteIssueColumnList({kRef, kTotalTime}))});
    EXPECT_EQ("issuetype-3[ref,state,owner,issuefield-17];issuetype-5[ref,total-time]", N(text));
    std::wstring list;
    // The list receives what stands between the brackets, without the id and without the brackets.
    ASSERT_TRUE(FindIssuePart(text, VDB::PSZ_XML_ISSUETYPE_REFID, 3, list));
    EXPECT_EQ(ReadIssueColumnList(list, 2, kAll, AnyField),
              (std::vector<int>{kRef, kState, kOwner, 17}));
    // The id is compared whole, so the part of issuetype-3 does not answer for 33.
    EXPECT_FALSE(FindIssuePart(text, VDB::PSZ_XML_ISSUETYPE_REFID, 33, list));

    const std::set<unsigned int> fields{17};
    auto known = [&](unsigned int id) { return fields.count(id) > 0; };
    // A bad key costs only itself. In the second row 99 is not in the set and goes, while 17 after
    // it stays; an empty key between two commas is passed over too.
    const std::pair<const wchar_t*, std::vector<int>> cases[] = {
        {L"ref,issuefield-0,state", {kRef, kState}},
        {L"ref,issuefield-99,issuefield-17", {kRef, 17}},
        {L"ref,nosuch,,changeid,operator", {kRef}}, // changeid and operator: not for Issue
        {L"total-time", {kTotalTime}},
        {L"issuefield-x", {}},
        {L"", {}},
    };
    for (const auto& [text2, columns] : cases)
        EXPECT_EQ(ReadIssueColumnList(text2, 2, kAll, known), columns) << N(text2);
    // A key the template does not allow is dropped.
    EXPECT_EQ(ReadIssueColumnList(L"ref,state", 2, 0x1, known), (std::vector<int>{kRef}));
}

TEST(ReportIssueTextsTest, PartsOfTypesAndCustomFields)
{
    std::wstring list;
    // A part cut off before its closing bracket still counts, and its list runs to the end of the
    // text.
    EXPECT_TRUE(FindIssuePart(L"issuetype-3[ref", VDB::PSZ_XML_ISSUETYPE_REFID, 3, list));
    EXPECT_EQ("ref", N(list));
    unsigned int field = 0;
    const std::wstring text = L"issuefield-7[ref];issuefield-12[state,owner]";
    // Part 7 comes first but the predicate refuses it, so the search goes on to 12 and returns
    // both the id and its list.
    EXPECT_TRUE(FindIssueFieldPart(
        text, [](unsigned int id) { return id == 12; }, field, list));
    EXPECT_EQ(12u, field);
    EXPECT_EQ("state,owner", N(list));
    EXPECT_FALSE(FindIssueFieldPart(
        text, [](unsigned int) { return false; }, field, list));
    // Without an opening bracket there is no part, even though the predicate would take the field.
    EXPECT_FALSE(FindIssueFieldPart(L"issuefield-7", AnyField, field, list));
    // A part without columns is not written at all, rather than as "issuefield-7[]".
    EXPECT_EQ("", N(WriteIssuePart(VDB::PSZ_XML_ISSUEFIELD_REFID, 7, L"")));
}

TEST(ReportIssueTextsTest, WriteReadWriteGivesOneText)
{
    // The candidates come from the table itself, up to its end row, so a column added there for
    // type 0x4 joins the test. The cast brings out the sign of the unsigned id.
    std::vector<int> pseudo;
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if ((row->nTypes & 0x4) && static_cast<int32_t>(row->nColumnID) < 0)
            pseudo.push_back(static_cast<int32_t>(row->nColumnID));
    // The fixed seed gives the same lists on each run, so a failing round can be repeated.
    std::mt19937 random(41229);
    for (int round = 0; round < 300; ++round)
    {
        // Lists have 0 to 6 columns, the empty one included. About a third are field ids from 1 to
        // 5000; 0 is kept out because issuefield-0 does not read back. The same column may come
        // twice and must then be read twice.
        std::vector<int> columns(random() % 7);
        for (int& column : columns)
            column = random() % 3 == 0 ? static_cast<int>(1 + random() % 5000)
                                       : pseudo[random() % pseudo.size()];
        const std::wstring list = WriteIssueColumnList(columns);
        const std::vector<int> read = ReadIssueColumnList(list, 0x4, kAll, AnyField);
        EXPECT_EQ(read, columns);
        EXPECT_EQ(N(list), N(WriteIssueColumnList(read)));
    }
}

} // namespace
} // namespace TARNIX::TEST
