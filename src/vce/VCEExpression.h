#pragma once

// Condition expressions of the issue tracking: the visibility and modify conditions of issue
// fields, the per-type filters of issue views and the "My Issues" filter. A condition is a
// tree of IExpression nodes; the server stores and evaluates its one-line text form.
//
// Text form (no white space, attributes, declaration or character escaping; numbers decimal):
//
//   node             element   content
//   boolean literal  BOOL      0 or 1
//   integer literal  INT       the value as a signed 32-bit decimal ("-2" for 4294967294)
//   string literal   STR       the text, verbatim
//   record field     DB        <FIELD>id</FIELD><TYPE>declared type</TYPE>
//   condition        COND      <LHS>left</LHS><RHS>right</RHS><OPERATOR>operator</OPERATOR>
//   operator         its tag   nothing ("<OPERATOR_EQUALS></OPERATOR_EQUALS>"); the operator
//                              "none" has no tag and is written "<></>"
//
// Example, the issue type is 5:
//   <COND><LHS><DB><FIELD>131072</FIELD><TYPE>1</TYPE></DB></LHS><RHS><INT>5</INT></RHS>
//   <OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>   (one line)
//
// Since nothing is escaped, a string literal whose text holds the opening or closing tag of an
// element or operator ("</STR>", "<RHS>", ...) would change the structure the server reads.
// Such a text is refused (EConditionTextError) when it is exported and when it is given to a
// condition as an operand; every other text, "<" and ">" included, is written byte for byte.
//
// Field IDs shared by condition texts and property bags: below 0x10000 the fields of an issue
// type; the pseudo-fields 0x10000 issue ID, 0x20000 issue type, 0x30000 state, 0x40000 owner
// (user or group ID).

#include "vcm/VCMArray.h"
#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

#include <cstdint>

namespace TARNIX::VCE
{

// Pseudo-fields of an issue record (IDs of a type's own fields lie below kFieldIssueID).
enum : unsigned int
{
    kFieldIssueID = 0x10000,   // the issue's ID
    kFieldIssueType = 0x20000, // its issue type
    kFieldState = 0x30000,     // its state
    kFieldOwner = 0x40000,     // its owner, a user or group ID
    kMaxOwnFieldID = 0xFFFF,   // the highest ID of an issue type's own field
};

// The operator of a condition; values above 8 are "none". The underlying type is fixed so
// that any stored value is a valid enumerator.
enum TOperatorType : uint32_t
{
    kOperatorEquals = 0,
    kOperatorNotEquals = 1,
    kOperatorContains = 2,
    kOperatorLessThan = 3,
    kOperatorMoreThan = 4,
    kOperatorLessThanEqual = 5,
    kOperatorMoreThanEqual = 6,
    kOperatorAND = 7,
    kOperatorOR = 8,
    kOperatorNone = 9,
};

// The source of field values for record fields: the record a bag currently presents. A
// condition only reads and writes values through it and never owns it.
class IExpressionPropBag
{
public:
    virtual ~IExpressionPropBag() = default;
    virtual bool GetBoolValue(unsigned int field) = 0;
    virtual int32_t GetIntValue(unsigned int field) = 0;
    virtual VCM::CString GetStringValue(unsigned int field) = 0;
    // Sets a field of the presented record: builds the key an index scan starts at.
    virtual void SetIntValue(unsigned int field, unsigned int value) = 0;
    // Given the fields a condition restricts (in collection order, repeats possible): when an
    // index serves them, writes its number to index, replaces indexFields with its fields in
    // key order and answers true.
    virtual bool CanIndex(const VCM::CArray<int>& fields, int& index,
                          VCM::CArray<int>& indexFields) = 0;
};

// One node of a condition tree. Nodes are allocated one by one and deleted through the
// virtual destructor; a condition owns its operands.
class IExpression
{
public:
    // Value type of a node. kNone only results from IOperator::GetAggregateType (no common
    // type); a record field read from text may declare any number.
    enum TType : uint32_t
    {
        kBool = 0,
        kInteger = 1,
        kString = 2,
        kNone = 3,
    };
    // Node kinds answered by GetExpressionType.
    enum TKind
    {
        kKindCondition = 0,
        kKindInteger = 1,
        kKindDBField = 2,
        kKindOther = 3, // boolean and string literals
    };

    IExpression() = default;
    IExpression(const IExpression&) = delete;
    IExpression& operator=(const IExpression&) = delete;
    virtual ~IExpression() = default;

    virtual TType GetType() = 0;
    virtual bool GetBoolValue() = 0;
    virtual int32_t GetIntValue() = 0;
    virtual VCM::CString GetStringValue() = 0;
    // The node's text form; throws EConditionTextError for a string that holds a tag.
    virtual VCM::CString Export() const = 0;
    // Appends the text form to out (what is appended before a throw is unspecified). A
    // condition writes its operands straight into out, so that writing a tree copies each
    // character once, however deep the tree.
    virtual void ExportTo(VCM::CString& out) const { out += Export(); }
    // Index planning (only conditions plan; see CExpressionCondition).
    virtual bool CanIndex() { return false; }
    virtual int GetIndex() { return 0; }
    virtual int GetIndexedFields() { return 0; }
    virtual void InitialiseFieldForIndex() {}
    virtual bool FinishedIndex() const { return false; }
    virtual int GetExpressionType() { return kKindOther; }
};

// Operators have no instances: their table, text and truth values.
class IOperator
{
public:
    IOperator() = delete;

    static const wchar_t* const s_pszOperatorEqualsTag;        // "OPERATOR_EQUALS"
    static const wchar_t* const s_pszOperatorNotEqualsTag;     // "OPERATOR_NOTEQUALS"
    static const wchar_t* const s_pszOperatorContainsTag;      // "OPERATOR_CONTAINS"
    static const wchar_t* const s_pszOperatorLessThanTag;      // "OPERATOR_LESSTHAN"
    static const wchar_t* const s_pszOperatorMoreThanTag;      // "OPERATOR_MORETHAN"
    static const wchar_t* const s_pszOperatorLessThanEqualTag; // "OPERATOR_LESSTHANEQUAL"
    static const wchar_t* const s_pszOperatorMoreThanEqualTag; // "OPERATOR_MORETHANEQUAL"
    static const wchar_t* const s_pszOperatorANDTag;           // "OPERATOR_AND"
    static const wchar_t* const s_pszOperatorORTag;            // "OPERATOR_OR"

    // The operator whose tag equals the text (case-sensitive), else kOperatorNone.
    static TOperatorType GetTypeFromTag(const VCM::CString& tag);
    // The tag; null for kOperatorNone and every value above it.
    static const wchar_t* GetTagFromType(TOperatorType op);
    // "is equal to", ...; "[Unknown Operator]" above 8.
    static const wchar_t* GetOperatorDescription(TOperatorType op);
    // The operator's element with empty content; a missing tag leaves the name empty.
    static VCM::CString Export(TOperatorType op);

    // Common value type of two operands (left read first): bool/bool, bool/int, int/bool give
    // kBool; int/int kInteger; int/string, string/int kInteger; string/string kString; every
    // other pair, and an absent operand, kNone.
    static IExpression::TType GetAggregateType(IExpression* left, IExpression* right);
    // Truth value of op applied to the operands; the left operand's getters are read before
    // the right one's, and AND and OR never read the right operand once the left decides.
    // Operands without a common type (an absent one included) are unequal and nothing else.
    static bool GetResult(TOperatorType op, IExpression* left, IExpression* right);

    // True when the text holds the opening or closing tag of an element or operator, which
    // a string literal must not (nothing is escaped in the text form).
    static bool HoldsTag(const VCM::CString& text);
};

// A string literal holding a tag was to be exported or put into a condition.
class EConditionTextError : public EBaseException
{
public:
    explicit EConditionTextError(const VCM::CString& text) : m_strText(text) {}
    VCM::CString GetErrorMessage() const override;
    const VCM::CString& GetText() const { return m_strText; }

private:
    VCM::CString m_strText; // the refused text
};

// The leading number of a text: a decimal integer after optional blanks and an optional sign,
// up to the first other character; 0 without digits. Taken modulo 2^32, so a negative number
// yields its two's complement and a long run of digits never overflows.
uint32_t LeadingNumber(const VCM::CString& text);

} // namespace TARNIX::VCE
