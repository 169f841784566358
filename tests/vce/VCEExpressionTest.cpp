/*
 * Checks conditions as text and as decisions: trees built from nodes or read by the factory are
 * exported, read again and compared, and comparisons are evaluated over literals, absent operands
 * and the fields of a property bag. Import returns the root in a unique_ptr, while operands are
 * handed to their condition with plain new and are not deleted here. The bag is passed by pointer,
 * so the tests declare it before the tree that reads it. The remapping test also passes ID maps
 * into the read, and the tests on malformed text state what a damaged text still yields.
 */
#include "vce/VCEExpressionFactory.h"

#include "VCETestBag.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCE;
using TARNIX::TEST::CCountingBag;
using TARNIX::VCM::CString;

namespace
{

// The exact text of "field 0x20000 equals 5": 131072 is 0x20000 in decimal, and TYPE 1 is how
// kInteger is written. A change of element order or spacing in Export breaks the comparison with
// this constant.
const wchar_t* const kTypeIs5 =
    L"<COND><LHS><DB><FIELD>131072</FIELD><TYPE>1</TYPE></DB></LHS><RHS><INT>5</INT></RHS>"
    L"<OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>";

// Reads a tree and gives the caller ownership; the pointer is empty when the text holds no
// readable expression. Maps left null mean that IDs stay as written. The factory dies on return,
// so the tree must not depend on it.
std::unique_ptr<IExpression> Import(const CString& text, IExpressionPropBag* bag = nullptr,
                                    const TIDMap* types = nullptr, const TIDMap* fields = nullptr,
                                    const TIDMap* states = nullptr)
{
    CExpressionFactory factory;
    return std::unique_ptr<IExpression>(
        factory.ImportExpression(text, bag, types, fields, states, false, false));
}

// Returns a plain owning pointer, because the condition constructors and setters take their
// operands that way. A caller that does not pass it on has to delete it.
IExpression* Field(unsigned int id, IExpression::TType type, IExpressionPropBag* bag = nullptr)
{
    return new CExpressionDBField(id, type, bag);
}

// A random tree of every node class; conditions may lack operands and carry any operator.
class CTreeMaker
{
public:
    explicit CTreeMaker(unsigned int seed) : m_oRandom(seed) {}

    // Builds a subtree that the caller owns. At depth 0 the pick covers kinds 0 to 3, which are
    // leaves, so the recursion ends; above that, kinds 4 and 5 both make a condition, one draw in
    // three.
    IExpression* Make(int depth)
    {
        int kind = Pick(depth > 0 ? 6 : 4);
        switch (kind)
        {
        case 0:
            return new CExpressionBool(Pick(2) == 1);
        case 1:
            return new CExpressionInteger(Value());
        case 2:
        {
            // Awkward texts with loose brackets, but none with a complete tag of the format:
            // Export throws on those, and the round trip needs a text. An unknown name such as <x>
            // is allowed.
            static const wchar_t* const texts[] = {
                L"", L"abc", L"<", L">", L"a<>b", L"<x>", L"</", L"12 ab", L"\u00e4\u20ac", L" "};
            return new CExpressionString(texts[Pick(10)]);
        }
        case 3:
        {
            // Type 7 takes part too. AggregateTypesAndResults shows such a field being unequal
            // even to 0, and here it must survive the round trip like the others.
            static const unsigned int types[] = {0, 1, 2, 3, 7};
            return Field(Value(), static_cast<IExpression::TType>(types[Pick(5)]));
        }
        default:
        {
            // The round trip compares text, not operator numbers. A number outside the table, like
            // 77 in the first test, is written as <></> and reads back as none, so the operator
            // may change while the text stays the same.
            static const unsigned int ops[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42};
            auto* c = new CExpressionCondition();
            c->SetOperator(static_cast<TOperatorType>(ops[Pick(11)]));
            // One time in eight the operand stays absent, which must export as an empty element
            // and read back as absent.
            if (Pick(8) != 0)
                c->SetLhs(Make(depth - 1));
            if (Pick(8) != 0)
                c->SetRhs(Make(depth - 1));
            return c;
        }
        }
    }

private:
    // Gives 0 to n - 1, as the distribution includes both its ends; n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_oRandom); }
    // A third of the draws use the whole 32-bit range. The rest come from borders where faults
    // gather: the 16-bit limit, pseudo-field IDs, and the change of sign between 0x7FFFFFFF and
    // 0x80000000.
    unsigned int Value()
    {
        static const unsigned int values[] = {
            0, 1, 5, 65535, 0x10000, 0x40000, 0x7FFFFFFF, 0x80000000, 4294967294, 4294967295};
        return Pick(3) == 0 ? static_cast<unsigned int>(m_oRandom()) : values[Pick(10)];
    }

    std::mt19937 m_oRandom; // fixed seed per test, so failures repeat
};

} // namespace

TEST(VCEText, ExampleIsWrittenByteForByte)
{
    // The same text must come out of a tree built by hand and out of one read from text, so a
    // mistake shared by reader and writer still shows against the constant.
    CExpressionCondition typeIs5(nullptr, Field(0x20000, IExpression::kInteger),
                                 new CExpressionInteger(5), kOperatorEquals);
    EXPECT_EQ(typeIs5.Export(), CString(kTypeIs5));
    auto back = Import(kTypeIs5);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Export(), CString(kTypeIs5));

    EXPECT_EQ(CExpressionBool(true).Export(), CString(L"<BOOL>1</BOOL>"));
    EXPECT_EQ(CExpressionString(L"a b").Export(), CString(L"<STR>a b</STR>"));
    // None has a written form of its own, a tag pair with an empty name, so the OPERATOR element
    // is not left blank. Unknown numbers share that form.
    EXPECT_EQ(IOperator::Export(kOperatorNone), CString(L"<></>"));
    EXPECT_EQ(IOperator::Export(static_cast<TOperatorType>(77)), CString(L"<></>"));
}

TEST(VCEText, GeneratedTreesExportStably)
{
    CTreeMaker maker(20261217);
    for (int round = 0; round < 400; ++round)
    {
        // Depth runs from 0 to 6 over the rounds, so single leaves and deep trees both occur. The
        // types are compared as well, since equal text alone would not show a node read back as
        // another class.
        std::unique_ptr<IExpression> tree(maker.Make(round % 7));
        CString text = tree->Export();
        auto back = Import(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->Export(), text);
        EXPECT_EQ(back->GetExpressionType(), tree->GetExpressionType());
        EXPECT_EQ(back->GetType(), tree->GetType());
    }
}

TEST(VCEText, LiteralsAndOperatorsReadBack)
{
    // 4294967294 is 2^32 - 2, which is -2 as a signed 32-bit number. The text carries the signed
    // form, and reading it has to restore the same 32 bits, hence the unsigned cast in the check
    // below.
    CExpressionInteger minusTwo(4294967294u);
    EXPECT_EQ(minusTwo.Export(), CString(L"<INT>-2</INT>"));
    EXPECT_EQ(minusTwo.GetStringValue(), CString(L"-2"));
    auto back = Import(minusTwo.Export());
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<uint32_t>(back->GetIntValue()), 4294967294u);

    for (const wchar_t* text : {L"a < b", L"a > b", L"<", L">>", L"x<>y"})
    {
        // Brackets are not special by themselves. Even x<>y, which holds the opening tag used for
        // the operator none, passes as plain text.
        auto s = Import(CExpressionString(text).Export());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetStringValue(), CString(text));
    }
    // The operator none reads back as none; tags are case-sensitive.
    EXPECT_EQ(CExpressionFactory::ImportOperator(L"<></>"), kOperatorNone);
    EXPECT_EQ(CExpressionFactory::ImportOperator(L"<operator_equals></operator_equals>"),
              kOperatorNone);
    EXPECT_EQ(CExpressionFactory::ImportOperator(L"<OPERATOR_OR></OPERATOR_OR>"), kOperatorOR);
    // The brackets must face the right way; a known name between > and < is not a tag.
    EXPECT_EQ(CExpressionFactory::ImportOperator(L">OPERATOR_OR<"), kOperatorNone);
    EXPECT_EQ(IOperator::GetOperatorDescription(kOperatorMoreThanEqual),
              CString(L"is more than or equal to"));
    EXPECT_EQ(IOperator::GetOperatorDescription(static_cast<TOperatorType>(12)),
              CString(L"[Unknown Operator]"));
    // Here none yields a null pointer, although Export writes <></> for it, so a caller has to
    // test the result before using it as text.
    EXPECT_EQ(IOperator::GetTagFromType(kOperatorNone), nullptr);

    // Names outside the table and incomplete tags read as nothing.
    for (const wchar_t* text : {L"", L"COND", L"<cond></cond>", L">x<INT>", L"<X>1</X>"})
        EXPECT_FALSE(Import(text)) << CString(text);
}

TEST(VCEText, StringHoldingATagIsRefused)
{
    // Opening or closing tags, at the start or in the middle, are all refused. Written unescaped,
    // a literal </STR> would end its own element early and the rest of the text would be read
    // differently.
    const wchar_t* const refused[] = {L"</STR>",         L"a<RHS>b", L"</LHS>", L"<COND>",
                                      L"x<OPERATOR_OR>", L"<TYPE>",  L"</DB>"};
    for (const wchar_t* text : refused)
    {
        // Constructing the literal succeeds; the check comes when it is exported or handed to a
        // condition. The setters and the constructor below refuse it at once, so the error shows
        // where the operand is added.
        CExpressionString literal(text);
        EXPECT_THROW(literal.Export(), EConditionTextError) << CString(text);

        CExpressionCondition c;
        c.SetLhs(new CExpressionString(L"kept"));
        EXPECT_THROW(c.SetLhs(new CExpressionString(text)), EConditionTextError);
        EXPECT_THROW(c.SetRhs(new CExpressionString(text)), EConditionTextError);
        // A refused operand leaves the condition as it was: the check has to come before the old
        // left operand is replaced, and the right one stays absent.
        EXPECT_EQ(c.GetLhs()->GetStringValue(), CString(L"kept"));
        EXPECT_EQ(c.GetRhs(), nullptr);
        EXPECT_THROW(CExpressionCondition(nullptr, Field(1, IExpression::kString),
                                          new CExpressionString(text), kOperatorEquals),
                     EConditionTextError);
    }
    try
    {
        CExpressionString(L"a</STR>").Export();
    }
    catch (const EConditionTextError& e)
    {
        // The message must quote the offending text, so that a user can tell which literal to
        // change.
        EXPECT_NE(e.GetErrorMessage().Find(L"a</STR>"), -1);
    }
    // A server text may hold one; it reads without complaint and is refused on the way out.
    auto s = Import(L"<STR>a<INT>1</INT></STR>");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetStringValue(), CString(L"a<INT>1</INT>"));
    EXPECT_THROW(s->Export(), EConditionTextError);
    // Near misses stay byte for byte.
    for (const wchar_t* text : {L"<>", L"</>", L"<str>", L"<STR", L"STR>", L"<STRX>"})
        EXPECT_NO_THROW(CExpressionString(text).Export()) << CString(text);
}

// ExtractTag returns the content of the first matching element at the outer level. Closed siblings
// are skipped whole, which is why the RHS inside the LHS is passed over and "outer" is found. An
// element without a close runs to the end of the text. The result is empty both for a missing
// element and for an empty one, so a caller cannot tell them apart.
TEST(VCEText, ExtractTagCases)
{
    struct TCase
    {
        const wchar_t* tag;
        const wchar_t* text;
        const wchar_t* content;
    } cases[] = {
        {L"COND", L"x<COND>a<COND>b</COND>c</COND>y", L"a<COND>b</COND>c"},
        {L"RHS", L"<LHS><COND><LHS>1</LHS><RHS>inner</RHS></COND></LHS><RHS>outer</RHS>", L"outer"},
        {L"INT", L"<INT>12", L"12"},
        {L"INT", L"<INT>1<INT>2</INT>", L"1<INT>2"},
        {L"TYPE", L"<FIELD>3</FIELD>", L""},
        {L"FIELD", L"</FIELD><FIELD>3</FIELD>", L"3"},
        {L"A", L"<B><A>1</A></B>", L""},
        {L"A", L"<B>x<A>1</A>", L"1"}, // an unclosed element is not skipped
        // Once one close is missing the others are still found where they are.
        {L"A", L"<B><C>x</C><B><A>1</A><C>y</C>", L"1"},
        {L"A", L"<B><C><B>x</C><A>1</A></B>", L""},
        {L"A", L"<B></B>x<B><C><A>2</A>", L"2"},
        {L"A", L"<C></C><B><C><C>x</C><A>3</A>", L"3"},
        {L"A", L"<A", L""},
        {L"", L"<></>", L""},
        {L"", L"<>z</>", L"z"},
    };
    // In the row <INT>1<INT>2</INT> the inner opening tag uses up the one close, so no balanced
    // end exists; the content then stops at that close, giving 1<INT>2 and not the rest of the
    // text.
    for (const TCase& c : cases)
        EXPECT_EQ(CExpressionFactory::ExtractTag(c.tag, c.text), CString(c.content))
            << CString(c.tag) << " in " << CString(c.text);
}

// Leading white space and one sign are accepted, and digits are read up to the first other
// character; "- 5" gives 0 because a space follows the sign. Too large a number wraps modulo 2^32
// instead of stopping at a limit: 4294967296 becomes 0, and 26 nines become 57 * 2^26 - 1 =
// 3825205247.
TEST(VCEText, LeadingNumbers)
{
    struct TCase
    {
        const wchar_t* text;
        uint32_t value;
    } cases[] = {
        {L"", 0},           {L"abc", 0},
        {L"12 word", 12},   {L"  -3", 0xFFFFFFFDu},
        {L"+7x", 7},        {L"\t42", 42},
        {L"- 5", 0},        {L"4294967295", 4294967295u},
        {L"4294967296", 0}, {L"99999999999999999999999999", 3825205247u},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << CString(c.text);
}

TEST(VCEText, RemapsTypesStatesAndFields)
{
    TIDMap types;
    // ID 5 is in both the type map and the state map with different targets, 9 and 6, so a lookup
    // in the wrong map gives a visibly wrong result.
    types.SetAt(5, 9);
    TIDMap states;
    states.SetAt(5, 6);
    states.SetAt(3, 4);
    TIDMap fields;
    fields.SetAt(12, 13);
    // This entry must have no effect. 0x40000 is a pseudo-field, and the last check expects it to
    // keep its ID although the map offers 1.
    fields.SetAt(0x40000, 1);

    auto compare = [](unsigned int field, const wchar_t* rhs)
    {
        CString text;
        text.Format(L"<COND><LHS><DB><FIELD>%u</FIELD><TYPE>1</TYPE></DB></LHS><RHS>%s</RHS>"
                    L"<OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>",
                    field, rhs);
        return text;
    };
    // The field on the left chooses the map for the literal on the right: types for 0x20000,
    // states for 0x30000, none for the others. A text is translated by its leading number, so "5
    // apples" becomes "9". Without an entry "8x" still shrinks to "8", while "none", which has no
    // leading number, stays whole.
    struct TCase
    {
        unsigned int field;
        const wchar_t* rhs;
        const wchar_t* expected; // right operand's text after reading
    } cases[] = {
        {0x20000, L"<INT>5</INT>", L"9"},   {0x30000, L"<INT>5</INT>", L"6"},
        {0x40000, L"<INT>5</INT>", L"5"},   {12, L"<INT>5</INT>", L"5"},
        {0x20000, L"<INT>7</INT>", L"7"},   {0x20000, L"<STR>5 apples</STR>", L"9"},
        {0x30000, L"<STR>3x</STR>", L"4"},  {0x30000, L"<STR>8x</STR>", L"8"},
        {0x20000, L"<STR>0</STR>", L"0"},   {0x20000, L"<STR>none</STR>", L"none"},
        {0x20000, L"<STR>005</STR>", L"9"},
    };
    for (const TCase& c : cases)
    {
        // All the maps have the same pointer type, so the compiler accepts them in any order; the
        // read expects types, fields, states.
        auto tree = Import(compare(c.field, c.rhs), nullptr, &types, &fields, &states);
        auto* cond = dynamic_cast<CExpressionCondition*>(tree.get());
        ASSERT_TRUE(cond && cond->GetRhs());
        EXPECT_EQ(cond->GetRhs()->GetStringValue(), CString(c.expected))
            << c.field << " " << CString(c.rhs);
    }
    // Nested comparisons are translated at any depth; own field IDs map, pseudo-fields not.
    CString nested = L"<COND><LHS>" + compare(0x20000, L"<INT>5</INT>") + L"</LHS><RHS>" +
                     compare(12, L"<INT>5</INT>") + L"</RHS><OPERATOR><OPERATOR_AND>" +
                     L"</OPERATOR_AND></OPERATOR></COND>";
    auto tree = Import(nested, nullptr, &types, &fields, &states);
    auto* top = dynamic_cast<CExpressionCondition*>(tree.get());
    ASSERT_TRUE(top);
    auto* left = dynamic_cast<CExpressionCondition*>(top->GetLhs());
    auto* right = dynamic_cast<CExpressionCondition*>(top->GetRhs());
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->GetRhs()->GetIntValue(), 9);
    // Only the field ID changes on this side, from 12 to 13. Its literal 5 would stay 5, since
    // field 12 holds neither a type nor a state.
    EXPECT_EQ(dynamic_cast<CExpressionDBField*>(right->GetLhs())->GetFieldIdx(), 13u);
    auto owner =
        Import(L"<DB><FIELD>262144</FIELD><TYPE>1</TYPE></DB>", nullptr, nullptr, &fields, nullptr);
    EXPECT_EQ(dynamic_cast<CExpressionDBField*>(owner.get())->GetFieldIdx(), 0x40000u);
}

TEST(VCEText, NestingIsBoundedAndOrderIsFree)
{
    // Builds a chain nested through the left operands, with AND and a true right operand at each
    // level. The result is true only if every level was read, so one lost condition turns the
    // whole tree false.
    auto nest = [](int levels)
    {
        std::wstring text;
        for (int i = 0; i < levels; ++i)
            text += L"<COND><LHS>";
        text += L"<BOOL>1</BOOL>";
        for (int i = 0; i < levels; ++i)
            text += L"</LHS><RHS><BOOL>1</BOOL></RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND>"
                    L"</OPERATOR></COND>";
        return CString(text.c_str());
    };
    auto deepest = Import(nest(CExpressionFactory::kMaxNesting));
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(deepest->GetBoolValue());
    EXPECT_EQ(deepest->Export(), nest(CExpressionFactory::kMaxNesting));
    // One level more: the innermost condition is absent, so the whole conjunction is false.
    auto over = Import(nest(CExpressionFactory::kMaxNesting + 1));
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->GetBoolValue());
    // Elements in another order, with text around them.
    auto shuffled = Import(L"junk<COND><OPERATOR><OPERATOR_LESSTHAN></OPERATOR_LESSTHAN>"
                           L"</OPERATOR>x<RHS><INT>3</INT></RHS><LHS><INT>2</INT></LHS></COND>");
    ASSERT_TRUE(shuffled);
    // Operands are bound by their tags, not by their position: 2 < 3 holds, while 3 < 2 would not.
    EXPECT_TRUE(shuffled->GetBoolValue());
}

// Operands left open read overlapping parts of the text (an unclosed element is not
// skipped): the tree still holds no more conditions than the text has COND tags, and the read
// ends, for nesting that would double the tree at each level.
TEST(VCEText, ElementsLeftOpenNeverGrowTheTreeBeyondTheText)
{
    // The first two units alternate open operands, so two reads of a level can cover the same
    // text; unchecked, 40 levels could double the tree each time. In the last row 300 is both the
    // tag count and the minimum, so exactly 300 conditions must be kept. Lowering kMaxNesting
    // below 300 would break it.
    struct TCase
    {
        const wchar_t* unit;
        int levels;
        size_t atLeast; // conditions the read keeps
    } cases[] = {
        {L"<COND><RHS><COND><LHS>", 40, 2},
        {L"<COND><LHS><COND><RHS>", 40, 2},
        {L"<COND><LHS>", 300, 300},
    };
    for (const TCase& c : cases)
    {
        std::wstring text;
        for (int i = 0; i < c.levels; ++i)
            text += c.unit;
        text += L"<BOOL>1</BOOL>";
        size_t tags = 0;
        for (size_t at = text.find(L"<COND>"); at != std::wstring::npos;
             at = text.find(L"<COND>", at + 1))
            ++tags;
        auto tree = Import(CString(text.c_str()));
        ASSERT_TRUE(tree) << CString(c.unit);
        size_t conditions = 0;
        // The walk keeps its own list of nodes to visit, so a tree 300 levels deep needs no
        // recursion here. Leaves and absent operands are not counted.
        std::vector<IExpression*> open = {tree.get()};
        while (!open.empty())
        {
            auto* condition = dynamic_cast<CExpressionCondition*>(open.back());
            open.pop_back();
            if (!condition)
                continue;
            ++conditions;
            for (IExpression* operand : {condition->GetLhs(), condition->GetRhs()})
                if (operand)
                    open.push_back(operand);
        }
        EXPECT_LE(conditions, tags) << CString(c.unit);
        EXPECT_GE(conditions, c.atLeast) << CString(c.unit);
    }
}

// The operand types settle how values are compared. Boolean with integer compares truth values, so
// 1 equals 7; text with integer uses the leading number, so "12 x" equals 12; boolean with text
// has no common type and is just unequal. Two texts can be equal or contained, with case
// respected, but not ordered: "a" < "b" is false.
TEST(VCEEvaluate, AggregateTypesAndResults)
{
    struct TCase
    {
        const wchar_t* left;
        const wchar_t* right;
        TOperatorType op;
        bool result;
    } cases[] = {
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorEquals, false},
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorNotEquals, true},
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorContains, false},
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorLessThan, false},
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorAND, false},
        {L"<BOOL>1</BOOL>", L"<STR>1</STR>", kOperatorOR, false},
        {L"<BOOL>1</BOOL>", L"<INT>7</INT>", kOperatorEquals, true},
        {L"<INT>4294967295</INT>", L"<INT>0</INT>", kOperatorLessThan, true},
        {L"<INT>-1</INT>", L"<INT>-1</INT>", kOperatorMoreThanEqual, true},
        {L"<INT>3</INT>", L"<INT>3</INT>", kOperatorMoreThan, false},
        {L"<INT>3</INT>", L"<INT>3</INT>", kOperatorLessThanEqual, true},
        {L"<STR>12 x</STR>", L"<INT>12</INT>", kOperatorEquals, true},
        {L"<STR>Abc</STR>", L"<STR>abc</STR>", kOperatorEquals, false},
        {L"<STR>ABC</STR>", L"<STR>abc</STR>", kOperatorContains, false},
        {L"<STR>xabcx</STR>", L"<STR>abc</STR>", kOperatorContains, true},
        {L"<STR></STR>", L"<STR></STR>", kOperatorContains, true},
        {L"<STR>a</STR>", L"<STR>b</STR>", kOperatorLessThan, false},
        {L"<INT>1</INT>", L"<INT>1</INT>", kOperatorNone, false},
        {L"<INT>1</INT>", L"<INT>1</INT>", static_cast<TOperatorType>(200), false},
        {L"<DB><FIELD>1</FIELD><TYPE>7</TYPE></DB>", L"<INT>0</INT>", kOperatorEquals, false},
        {L"<DB><FIELD>1</FIELD><TYPE>7</TYPE></DB>", L"<INT>0</INT>", kOperatorNotEquals, true},
        // Absent operands: unequal and nothing else.
        {L"", L"<INT>0</INT>", kOperatorEquals, false},
        {L"<INT>0</INT>", L"", kOperatorNotEquals, true},
        {L"", L"", kOperatorOR, false},
        {L"<BOOL>1</BOOL>", L"", kOperatorOR, false},
        {L"<X>1</X>", L"<INT>1</INT>", kOperatorLessThanEqual, false},
    };
    for (const TCase& c : cases)
    {
        CString text;
        // An empty operand string produces an empty element, which reads as an absent operand.
        // That makes even OR false when the other side is true.
        text.Format(L"<COND><LHS>%s</LHS><RHS>%s</RHS><OPERATOR>%s</OPERATOR></COND>", c.left,
                    c.right, IOperator::Export(c.op));
        auto tree = Import(text);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->GetBoolValue(), c.result) << text;
    }
    EXPECT_EQ(IOperator::GetAggregateType(nullptr, nullptr), IExpression::kNone);
}

TEST(VCEEvaluate, RecordFieldsReadTheBag)
{
    CCountingBag bag;
    bag.m_oTexts[3] = L"12 apples";
    bag.m_oInts[4] = 0xFFFFFFFFu;
    bag.m_oInts[0x20000] = 5;
    CExpressionCondition text12(&bag, Field(3, IExpression::kString, &bag),
                                new CExpressionInteger(12), kOperatorEquals);
    // A text field compared with an integer gives its leading number: "12 apples" counts as 12.
    EXPECT_TRUE(text12.GetBoolValue());
    CExpressionCondition negative(&bag, Field(4, IExpression::kInteger, &bag),
                                  new CExpressionInteger(5), kOperatorLessThan);
    EXPECT_TRUE(negative.GetBoolValue());
    // The tree is kept and only the bag changes. Field 4 was -1, which is less than 5; now it is
    // 5, so a value remembered from the first evaluation would fail here.
    bag.m_oInts[4] = 5;
    EXPECT_FALSE(negative.GetBoolValue());
    // Without a bag a field reads false, 0 and empty.
    CExpressionDBField loose(3, IExpression::kString, nullptr);
    EXPECT_FALSE(loose.GetBoolValue());
    EXPECT_EQ(loose.GetIntValue(), 0);
    EXPECT_TRUE(loose.GetStringValue().IsEmpty());
}

TEST(VCEEvaluate, AndOrShortCircuit)
{
    struct TCase
    {
        TOperatorType op;
        unsigned int left; // value of field 1, compared equal to 1
        bool result;
        bool readsRight;
    } cases[] = {
        {kOperatorAND, 0, false, false},
        {kOperatorAND, 1, true, true},
        {kOperatorOR, 1, true, false},
        {kOperatorOR, 0, true, true},
    };
    for (const TCase& c : cases)
    {
        // A new bag for each case keeps the read counts apart.
        CCountingBag bag;
        bag.m_oInts[1] = c.left;
        bag.m_oInts[2] = 1;
        CExpressionCondition tree(
            &bag,
            new CExpressionCondition(&bag, Field(1, IExpression::kInteger, &bag),
                                     new CExpressionInteger(1), kOperatorEquals),
            new CExpressionCondition(&bag, Field(2, IExpression::kInteger, &bag),
                                     new CExpressionInteger(1), kOperatorEquals),
            c.op);
        EXPECT_EQ(tree.GetBoolValue(), c.result);
        // Literals do not touch the bag, so each comparison costs one read. A count of 1 shows
        // that the right side was left alone, as when 0 = 1 already settles an AND.
        EXPECT_EQ(bag.m_nReads, c.readsRight ? 2 : 1) << c.op << " " << c.left;
    }
}

TEST(VCEEvaluate, AbsentOperandsExportEmpty)
{
    CExpressionCondition empty;
    // Absent operands keep their empty elements and the operator its empty-named pair, which lets
    // this text read back into the same empty condition.
    EXPECT_EQ(empty.Export(), CString(L"<COND><LHS></LHS><RHS></RHS><OPERATOR><></></OPERATOR>"
                                      L"</COND>"));
    EXPECT_FALSE(empty.GetBoolValue());
    EXPECT_FALSE(empty.CanIndex());
    auto back = Import(empty.Export());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Export(), empty.Export());
}
