/*
 * Checks the conversion between condition rows (a link, brackets and one comparison each) and the
 * XML text of an expression tree. Write turns rows plus an issue type number into text, and Read
 * turns text back into rows or reports that rows cannot show it. The helpers build the expected
 * trees from the engine's own nodes and export them, so results are compared as text, character by
 * character. Two literal texts pin the format itself, and generated rows go through Write, Read
 * and the engine's import and export.
 */
#include "vce/VCEConditionRows.h"
#include "vce/VCEExpressionFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace TARNIX::VCE;
using TARNIX::VCM::CString;

namespace
{

// The test for type number 5, spelled out by hand so that the literal expectations do not depend
// on the exporter that Wrap goes through. The field number here has to agree with kFieldIssueType,
// because output of Write is compared with both.
const wchar_t* const kTypeTest5 =
    L"<COND><LHS><DB><FIELD>131072</FIELD><TYPE>1</TYPE></DB></LHS><RHS><INT>5</INT></RHS>"
    L"<OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>";

// Returns text and not a node because a row carries its comparison as a string; Node makes a tree
// of it again. No caller keeps the pointer it passes as constant, so give each call a newly
// created node.
CString Compare(unsigned int field, IExpression::TType refType, IExpression* constant,
                TOperatorType op = kOperatorEquals)
{
    CExpressionCondition node(nullptr, new CExpressionDBField(field, refType, nullptr), constant,
                              op);
    return node.Export();
}

// The link joins a row to the one before it, so on the first row it has no effect on the tree.
TConditionRow Row(const CString& comparison, TOperatorType link = kOperatorAND, int open = 0,
                  int close = 0)
{
    TConditionRow row;
    row.eLink = link;
    row.nOpen = open;
    row.nClose = close;
    row.strComparison = comparison;
    return row;
}

CString A()
{
    return Compare(1, IExpression::kString, new CExpressionString(L"a"));
}
CString B()
{
    return Compare(2, IExpression::kString, new CExpressionString(L"b"));
}
CString C()
{
    return Compare(3, IExpression::kString, new CExpressionString(L"c"));
}

// The tree of the rows as the engine exports it: C(type test 5, body, AND).
CString Wrap(IExpression* body)
{
    // The type number is fixed at 5, so a text from Wrap can only equal what Write produces for
    // type 5.
    CExpressionCondition test(
        nullptr, new CExpressionDBField(kFieldIssueType, IExpression::kInteger, nullptr),
        new CExpressionInteger(5), kOperatorEquals);
    CExpressionFactory factory;
    // The test above lives on the stack; exporting and importing it yields a heap node, like the
    // other children given to a condition here.
    IExpression* copy = factory.ImportExpression(test.Export(), nullptr, nullptr, nullptr, nullptr);
    CExpressionCondition outer(nullptr, copy, body, kOperatorAND);
    return outer.Export();
}

IExpression* Node(const CString& comparison)
{
    CExpressionFactory factory;
    return factory.ImportExpression(comparison, nullptr, nullptr, nullptr, nullptr);
}

IExpression* Cond(IExpression* left, IExpression* right, TOperatorType op)
{
    return new CExpressionCondition(nullptr, left, right, op);
}

IExpression* True()
{
    return new CExpressionBool(true);
}

// The size assertion leaves only this helper, not the calling test, and keeps the loop from
// indexing past the shorter list.
void ExpectSameRows(const std::vector<TConditionRow>& expected,
                    const std::vector<TConditionRow>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The first row's link is not compared: nothing stands before it, so the text cannot carry
        // it, and the generated rows give it a random one.
        if (i > 0)
        {
            EXPECT_EQ(expected[i].eLink, actual[i].eLink);
        }
        EXPECT_EQ(expected[i].nOpen, actual[i].nOpen);
        EXPECT_EQ(expected[i].nClose, actual[i].nClose);
        EXPECT_EQ(expected[i].strComparison, actual[i].strComparison);
    }
}

} // namespace

TEST(ConditionRows, WritesTheExampleTextsByteForByte)
{
    CString text;
    ASSERT_TRUE(CConditionRows::Write({}, 5, true, text));
    EXPECT_EQ(CString(L"<COND><LHS>") + kTypeTest5 +
                  L"</LHS><RHS><BOOL>1</BOOL></RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND>"
                  L"</OPERATOR></COND>",
              text);
    // The text still holds the previous result, so finding it empty shows that Write replaces the
    // content and does not append.
    ASSERT_TRUE(CConditionRows::Write({}, 5, false, text));
    EXPECT_TRUE(text.IsEmpty());

    // The field is declared as an integer, yet its constant is a string node, so the text must say
    // STR around the 3 while the type number 5 is written as INT.
    const CString state = Compare(kFieldState, IExpression::kInteger, new CExpressionString(L"3"));
    ASSERT_TRUE(CConditionRows::Write({Row(state)}, 5, false, text));
    EXPECT_EQ(CString(L"<COND><LHS>") + kTypeTest5 +
                  L"</LHS><RHS><COND><LHS><COND><LHS><DB><FIELD>196608</FIELD><TYPE>1</TYPE></DB>"
                  L"</LHS><RHS><STR>3</STR></RHS><OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS>"
                  L"</OPERATOR></COND></LHS><RHS><BOOL>1</BOOL></RHS><OPERATOR><OPERATOR_AND>"
                  L"</OPERATOR_AND></OPERATOR></COND></RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND>"
                  L"</OPERATOR></COND>",
              text);

    // a, OR b, AND c: a OR (b AND c); no precedence between the links.
    ASSERT_TRUE(CConditionRows::Write({Row(A()), Row(B(), kOperatorOR), Row(C(), kOperatorAND)}, 5,
                                      true, text));
    // Each link joins its row to all that follows on the same level, so the tree leans to the
    // right. The last row is paired by AND with a true constant: c becomes (c AND true), b takes
    // that as its right side, and a is joined to the whole by OR.
    EXPECT_EQ(
        Wrap(Cond(Node(A()), Cond(Node(B()), Cond(Node(C()), True(), kOperatorAND), kOperatorAND),
                  kOperatorOR)),
        text);

    // "(" a, OR b ")", AND c: (a OR b) AND c.
    ASSERT_TRUE(CConditionRows::Write(
        {Row(A(), kOperatorAND, 1), Row(B(), kOperatorOR, 0, 1), Row(C(), kOperatorAND)}, 5, true,
        text));
    // A bracket is a level of its own, so b, the last row inside it, gets a true constant just as
    // c does outside. The finished group then becomes the left side of c's AND.
    EXPECT_EQ(Wrap(Cond(Cond(Node(A()), Cond(Node(B()), True(), kOperatorAND), kOperatorOR),
                        Cond(Node(C()), True(), kOperatorAND), kOperatorAND)),
              text);
}

TEST(ConditionRows, BracketsMustNeverFallBelowZero)
{
    CString text = L"kept";
    // The totals balance, but the first row closes what nothing opened.
    EXPECT_FALSE(CConditionRows::Write({Row(A(), kOperatorAND, 0, 1), Row(B(), kOperatorAND, 1)}, 5,
                                       true, text));
    // Refused rows must clear the output as well; the text was filled beforehand to show this.
    EXPECT_TRUE(text.IsEmpty());
    // Two opened and one closed leaves a depth of 1 at the end, which is refused just like a
    // negative depth.
    EXPECT_FALSE(CConditionRows::Write({Row(A(), kOperatorAND, 2, 1)}, 5, true, text));
    EXPECT_TRUE(CConditionRows::Write({Row(A(), kOperatorAND, 2, 2)}, 5, true, text));
}

TEST(ConditionRows, GeneratedRowsReadBackAsWritten)
{
    std::mt19937 random(92);
    // The last value contains angle brackets, which must survive being embedded in XML and read
    // back.
    const CString values[] = {
        Compare(7, IExpression::kString, new CExpressionString(L"free text")),
        Compare(8, IExpression::kString, new CExpressionString(L"42"), kOperatorLessThan),
        Compare(9, IExpression::kBool, new CExpressionBool(true)),
        Compare(10, IExpression::kBool, new CExpressionBool(false), kOperatorNotEquals),
        Compare(11, IExpression::kString, new CExpressionString(L"Red")),
        Compare(12, IExpression::kString, new CExpressionString(L"2026-12-28")),
        Compare(kFieldState, IExpression::kInteger, new CExpressionString(L"3")),
        Compare(kFieldOwner, IExpression::kInteger, new CExpressionString(L"17"),
                kOperatorNotEquals),
        Compare(13, IExpression::kString, new CExpressionString(L"a <b> c"), kOperatorContains),
    };
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<TConditionRow> rows;
        const int count = 1 + static_cast<int>(random() % 8);
        int depth = 0;
        for (int i = 0; i < count; ++i)
        {
            TConditionRow row = Row(values[random() % std::size(values)],
                                    random() % 2 ? kOperatorOR : kOperatorAND);
            row.nOpen = static_cast<int>(random() % 4);
            depth += row.nOpen;
            // Closing at most what is open keeps the depth from going negative, which Write would
            // refuse. With depth 2 the row closes 0 to 2, with depth 7 it closes 0 to 3. The last
            // row closes nothing yet; the loop below settles the remainder.
            const int room = depth < kMaxRowBrackets ? depth : kMaxRowBrackets;
            row.nClose = i + 1 == count ? 0 : static_cast<int>(random() % (room + 1));
            depth -= row.nClose;
            rows.push_back(row);
        }
        // The last rows close what is still open, three at most per row.
        while (depth > 0)
        {
            // With 7 still open and a last row that closes none, that row takes 3, an added row
            // takes 3 and another takes 1.
            const int close = depth < kMaxRowBrackets ? depth : kMaxRowBrackets;
            const int room = kMaxRowBrackets - rows.back().nClose;
            if (room == 0)
                rows.push_back(Row(values[0], kOperatorAND));
            // The free space is worked out again because a row may just have been appended, which
            // makes the earlier figure of 0 stale.
            const int add = close < kMaxRowBrackets - rows.back().nClose
                                ? close
                                : kMaxRowBrackets - rows.back().nClose;
            rows.back().nClose += add;
            depth -= add;
        }
        CString text;
        ASSERT_TRUE(CConditionRows::Write(rows, 9, false, text));
        const TConditionReading reading = CConditionRows::Read(text);
        ASSERT_TRUE(reading.bShown) << text.ToStdString();
        ExpectSameRows(rows, reading.aRows);

        // The engine reads the text and writes it back unchanged.
        CExpressionFactory factory;
        // The imported tree belongs to the caller, so the pointer frees it at the end of each
        // round.
        std::unique_ptr<IExpression> tree(
            factory.ImportExpression(text, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(tree);
        EXPECT_EQ(text, tree->Export());
    }
}

TEST(ConditionRows, ReadingIgnoresTheTypeAndKeepsTheIncludeFlag)
{
    CString written;
    ASSERT_TRUE(CConditionRows::Write({Row(A()), Row(B(), kOperatorOR)}, 5, false, written));
    const TConditionReading reading = CConditionRows::Read(written);
    ASSERT_TRUE(reading.bShown);
    CString for7;
    ASSERT_TRUE(CConditionRows::Write(reading.aRows, 7, false, for7));
    // Read hands back no type number, so rows read from a type 5 text can be written for type 7
    // without a trace of the 5.
    EXPECT_NE(-1, for7.Find(CConditionRows::TypeTest(7)));
    EXPECT_EQ(-1, for7.Find(CConditionRows::TypeTest(5)));
    EXPECT_TRUE(CConditionRows::SameBesideTypeTest(written, for7));

    struct TCase
    {
        const wchar_t* pszRight;
        bool bInclude;
    } const cases[] = {{L"<BOOL>1</BOOL>", true}, {L"<BOOL>0</BOOL>", false}};
    for (const TCase& c : cases)
    {
        const CString text = CString(L"<COND><LHS>") + kTypeTest5 + L"</LHS><RHS>" + c.pszRight +
                             L"</RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND></OPERATOR></COND>";
        // Without rows, the constant on the right is the include flag. Write gives an empty text
        // for no rows and a false flag, but Read also accepts the spelled-out form with 0.
        const TConditionReading bare = CConditionRows::Read(text);
        EXPECT_TRUE(bare.bShown);
        EXPECT_TRUE(bare.aRows.empty());
        EXPECT_EQ(c.bInclude, bare.bIncludeType);
    }
}

TEST(ConditionRows, TextsThatRowsCannotShowAreReported)
{
    // Four nested brackets before one row: the rows could show three only.
    const CString four =
        Wrap(Cond(Cond(Cond(Cond(Cond(Node(A()), True(), kOperatorAND), True(), kOperatorAND),
                            True(), kOperatorAND),
                       True(), kOperatorAND),
                  True(), kOperatorAND));
    // Here b is the bare right side of the OR, without the closing AND with a true constant that
    // Write gives a last row, so the shape is not one that rows stand for.
    const CString other = Wrap(Cond(Node(A()), Node(B()), kOperatorOR));
    const wchar_t* const texts[] = {
        L"not a condition",
        (L"<COND><LHS></LHS><RHS><INT>4</INT></RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND>"
         L"</OPERATOR></COND>"),
        L"<COND><LHS>",
        L"<COND><LHS></LHS><RHS><COND><LHS><DB>",
    };
    for (const CString& text : {four, other})
    {
        const TConditionReading reading = CConditionRows::Read(text);
        EXPECT_FALSE(reading.bShown);
        EXPECT_TRUE(reading.aRows.empty());
    }
    for (const wchar_t* text : texts)
    {
        SCOPED_TRACE(text);
        // Malformed or cut-off text has to come back as not shown, with no rows; an exception from
        // Read would fail the test.
        const TConditionReading reading = CConditionRows::Read(text);
        EXPECT_FALSE(reading.bShown);
        EXPECT_TRUE(reading.aRows.empty());
    }
    // Empty text counts as shown, since it is what Write produces for no rows without the include
    // flag.
    EXPECT_TRUE(CConditionRows::Read(CString()).bShown);
}
