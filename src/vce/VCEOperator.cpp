/*
 * Translates operators between enum value, tag and description, and applies them to two
 * expressions. One table, indexed by operator value, serves the translation in both directions.
 * GetResult first reduces the two operand types to one aggregate type, which decides whether an
 * operator applies and, for equality, through which getter both sides are read. HoldsTag checks
 * text against the same table and the element names, and LeadingNumber reads the number a text
 * starts with.
 */
#include "vce/VCEExpressionFactory.h"

#include <cwchar>
#include <string_view>

namespace TARNIX::VCE
{

// GetTagFromType hands out these texts and GetTypeFromTag recognises them, so a changed spelling
// makes conditions exported with the old one unreadable here.
const wchar_t* const IOperator::s_pszOperatorEqualsTag = L"OPERATOR_EQUALS";
const wchar_t* const IOperator::s_pszOperatorNotEqualsTag = L"OPERATOR_NOTEQUALS";
const wchar_t* const IOperator::s_pszOperatorContainsTag = L"OPERATOR_CONTAINS";
const wchar_t* const IOperator::s_pszOperatorLessThanTag = L"OPERATOR_LESSTHAN";
const wchar_t* const IOperator::s_pszOperatorMoreThanTag = L"OPERATOR_MORETHAN";
const wchar_t* const IOperator::s_pszOperatorLessThanEqualTag = L"OPERATOR_LESSTHANEQUAL";
const wchar_t* const IOperator::s_pszOperatorMoreThanEqualTag = L"OPERATOR_MORETHANEQUAL";
const wchar_t* const IOperator::s_pszOperatorANDTag = L"OPERATOR_AND";
const wchar_t* const IOperator::s_pszOperatorORTag = L"OPERATOR_OR";

namespace
{

// Tag and description by operator value 0..8.
struct TOperatorEntry
{
    const wchar_t* const* m_ppszTag; // the tag constant
    const wchar_t* m_pszDescription; // shown in the condition editors
};

// A row's position is its operator's enum value: GetTypeFromTag casts the index to TOperatorType,
// and the other lookups index by the value. Inserting or reordering rows without changing the enum
// would silently swap operators.
const TOperatorEntry s_aoOperators[] = {
    {&IOperator::s_pszOperatorEqualsTag, L"is equal to"},
    {&IOperator::s_pszOperatorNotEqualsTag, L"is not equal to"},
    {&IOperator::s_pszOperatorContainsTag, L"contains"},
    {&IOperator::s_pszOperatorLessThanTag, L"is less than"},
    {&IOperator::s_pszOperatorMoreThanTag, L"is more than"},
    {&IOperator::s_pszOperatorLessThanEqualTag, L"is less than or equal to"},
    {&IOperator::s_pszOperatorMoreThanEqualTag, L"is more than or equal to"},
    {&IOperator::s_pszOperatorANDTag, L"AND"},
    {&IOperator::s_pszOperatorORTag, L"OR"},
};
constexpr unsigned int kOperatorCount = sizeof(s_aoOperators) / sizeof(s_aoOperators[0]);

// Element names of the text form; with the operator tags, the names a string must not hold.
const wchar_t* const s_apszElementNames[] = {L"COND", L"BOOL", L"INT",      L"STR",   L"DB",
                                             L"LHS",  L"RHS",  L"OPERATOR", L"FIELD", L"TYPE"};

// The comparison is exact and case-sensitive: DB is a tag name, db is not.
bool IsTagName(std::wstring_view name)
{
    for (const wchar_t* element : s_apszElementNames)
        if (name == element)
            return true;
    for (const TOperatorEntry& entry : s_aoOperators)
        if (name == *entry.m_ppszTag)
            return true;
    return false;
}

bool IsBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\r' || ch == L'\v' || ch == L'\f';
}

} // namespace

TOperatorType IOperator::GetTypeFromTag(const VCM::CString& tag)
{
    for (unsigned int i = 0; i < kOperatorCount; ++i)
        if (tag == *s_aoOperators[i].m_ppszTag)
            return static_cast<TOperatorType>(i);
    return kOperatorNone;
}

// Returns null for a value without a table row, so callers must test the result before using it as
// text.
const wchar_t* IOperator::GetTagFromType(TOperatorType op)
{
    return op < kOperatorCount ? *s_aoOperators[op].m_ppszTag : nullptr;
}

const wchar_t* IOperator::GetOperatorDescription(TOperatorType op)
{
    return op < kOperatorCount ? s_aoOperators[op].m_pszDescription : L"[Unknown Operator]";
}

// The operator is written as an element without content, such as <OPERATOR_AND></OPERATOR_AND>. A
// value without a table row gives <></>, because a null must not reach the format.
VCM::CString IOperator::Export(TOperatorType op)
{
    const wchar_t* tag = GetTagFromType(op);
    VCM::CString text;
    text.Format(L"<%s></%s>", tag ? tag : L"", tag ? tag : L"");
    return text;
}

// The result does not depend on the order of the operands. Bool with integer gives bool, integer
// with string gives integer, equal types give themselves, and bool with string has no common type.
// A string operand compared with the integer 12 is therefore read through GetIntValue, not as
// text.
IExpression::TType IOperator::GetAggregateType(IExpression* left, IExpression* right)
{
    if (!left || !right)
        return IExpression::kNone;
    IExpression::TType l = left->GetType();
    IExpression::TType r = right->GetType();
    switch (l)
    {
    case IExpression::kBool:
        return r == IExpression::kBool || r == IExpression::kInteger ? IExpression::kBool
                                                                     : IExpression::kNone;
    case IExpression::kInteger:
        if (r == IExpression::kBool)
            return IExpression::kBool;
        return r == IExpression::kInteger || r == IExpression::kString ? IExpression::kInteger
                                                                       : IExpression::kNone;
    case IExpression::kString:
        if (r == IExpression::kInteger)
            return IExpression::kInteger;
        return r == IExpression::kString ? IExpression::kString : IExpression::kNone;
    default:
        return IExpression::kNone;
    }
}

namespace
{

// Without a common type neither side is read and the answer is false, which also covers null
// operands.
bool AreEqual(IExpression::TType aggregate, IExpression* left, IExpression* right)
{
    switch (aggregate)
    {
    case IExpression::kString:
    {
        VCM::CString l = left->GetStringValue();
        return l == right->GetStringValue();
    }
    case IExpression::kInteger:
    {
        int32_t l = left->GetIntValue();
        return l == right->GetIntValue();
    }
    case IExpression::kBool:
    {
        bool l = left->GetBoolValue();
        return l == right->GetBoolValue();
    }
    default:
        return false;
    }
}

} // namespace

bool IOperator::GetResult(TOperatorType op, IExpression* left, IExpression* right)
{
    // A null operand yields kNone here, and no branch below reads an operand under kNone, so this
    // call stands in for a null check.
    IExpression::TType aggregate = GetAggregateType(left, right);
    switch (op)
    {
    case kOperatorEquals:
        return AreEqual(aggregate, left, right);
    case kOperatorNotEquals:
        // Being the plain negation of equality, this is true for operands without a common type,
        // such as a bool and a string.
        return !AreEqual(aggregate, left, right);
    case kOperatorContains:
    {
        // Both sides must be strings; a string with an integer aggregates to integer and gives
        // false.
        if (aggregate != IExpression::kString)
            return false;
        VCM::CString l = left->GetStringValue();
        VCM::CString r = right->GetStringValue();
        // An empty search text is contained in every string. Find returns a position, so 0 is a
        // hit at the start.
        return r.IsEmpty() || l.Find(r.wc_str()) >= 0;
    }
    case kOperatorLessThan:
    case kOperatorMoreThan:
    case kOperatorLessThanEqual:
    case kOperatorMoreThanEqual:
    {
        // Only integers are ordered. Two strings give false for all four operators, while a string
        // against an integer is compared by its integer value.
        if (aggregate != IExpression::kInteger)
            return false;
        int32_t l = left->GetIntValue();
        int32_t r = right->GetIntValue();
        if (op == kOperatorLessThan)
            return l < r;
        if (op == kOperatorMoreThan)
            return l > r;
        if (op == kOperatorLessThanEqual)
            return l <= r;
        return l >= r;
    }
    case kOperatorAND:
        // At least one side must be bool: two integers aggregate to integer and give false even
        // when both are non-zero. The right side is read only when the left is true, and for OR
        // below only when the left is false.
        return aggregate == IExpression::kBool && left->GetBoolValue() && right->GetBoolValue();
    case kOperatorOR:
        return aggregate == IExpression::kBool && (left->GetBoolValue() || right->GetBoolValue());
    default:
        return false;
    }
}

bool IOperator::HoldsTag(const VCM::CString& text)
{
    std::wstring_view s(text.wc_str(), text.length());
    // The search resumes just after the last '<', not after the '>', so a stray bracket cannot
    // hide a tag. In a<b<DB> the first pass tests "b<DB" and fails, and the second tests "DB" and
    // succeeds.
    for (size_t lt = s.find(L'<'); lt != std::wstring_view::npos; lt = s.find(L'<', lt + 1))
    {
        size_t start = lt + 1;
        // Skipping the slash makes a closing tag count like an opening one.
        if (start < s.size() && s[start] == L'/')
            ++start;
        size_t gt = s.find(L'>', start);
        // With no '>' from here on, no later '<' can be closed either, so the scan can stop.
        if (gt == std::wstring_view::npos)
            return false;
        if (IsTagName(s.substr(start, gt - start)))
            return true;
    }
    return false;
}

VCM::CString EConditionTextError::GetErrorMessage() const
{
    VCM::CString message;
    message.Format(L"The text \"%s\" cannot be part of a condition: it holds the tag of a "
                   L"condition element, which would change what the condition says",
                   m_strText);
    return message;
}

// Skips blanks, takes one optional sign and reads digits up to the first other character; without
// digits the result is 0. A negative number comes back as its 32-bit two's complement: " -12abc"
// gives 4294967284, which is -12 as int32_t.
uint32_t LeadingNumber(const VCM::CString& text)
{
    const wchar_t* p = text.wc_str();
    const wchar_t* end = p + text.length();
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == L'+' || *p == L'-'))
        negative = *p++ == L'-';
    uint32_t value = 0;
    // Too many digits wrap modulo 2^32, well defined for unsigned arithmetic: "4294967297" gives
    // 1.
    for (; p < end && *p >= L'0' && *p <= L'9'; ++p)
        value = value * 10u + static_cast<uint32_t>(*p - L'0');
    return negative ? 0u - value : value;
}

} // namespace TARNIX::VCE
