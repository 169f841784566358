#pragma once

// The five node classes of a condition tree (VCEExpression.h has the text form).
//
//   class                GetType        kind  bool value          int value       string value
//   CExpressionBool      kBool          3     the value           0 or 1          "0" or "1"
//   CExpressionInteger   kInteger       1     value != 0          the value       signed decimal
//   CExpressionString    kString        3     text not empty      leading number  the text
//   CExpressionDBField   declared type  2     bag's bool          see below       bag's text
//   CExpressionCondition kBool          0     operator result     0               empty
//
// A record field of declared type kString reads its int value as the leading number of the
// bag's text, every other declared type as the bag's int value. A record field or condition
// without a bag reads false, 0 and empty.
//
// Absent operands (a condition read from text without an LHS or RHS element, or with one that
// is not a node) are false and unequal to everything, export as an empty element and restrict
// no field of an index scan.

#include "vce/VCEExpression.h"

#include "vcm/VCMMap.h"

#include <string_view>

namespace TARNIX::VCE
{

class CExpressionFactory;

// Maps of IDs applied while a text is read (issue type, field and state IDs); null: none.
using TIDMap = VCM::CMap<unsigned int, unsigned int>;

class CExpressionBool : public IExpression
{
public:
    explicit CExpressionBool(bool value) : m_bValue(value) {}
    // From the element's content: true when its leading number is not 0.
    CExpressionBool(const VCM::CString& content, CExpressionFactory* factory);

    TType GetType() override { return kBool; }
    bool GetBoolValue() override { return m_bValue; }
    int32_t GetIntValue() override { return m_bValue ? 1 : 0; }
    VCM::CString GetStringValue() override;
    VCM::CString Export() const override;

private:
    bool m_bValue; // the literal
};

class CExpressionInteger : public IExpression
{
public:
    explicit CExpressionInteger(unsigned int value) : m_nValue(value) {}
    // From the element's content; with remapAsType (else remapAsState) and that map given, a
    // value found in the map is replaced by its mapped value.
    CExpressionInteger(const VCM::CString& content, CExpressionFactory* factory,
                       const TIDMap* typeMap, const TIDMap* stateMap, bool remapAsType,
                       bool remapAsState);

    TType GetType() override { return kInteger; }
    bool GetBoolValue() override { return m_nValue != 0; }
    int32_t GetIntValue() override { return static_cast<int32_t>(m_nValue); }
    VCM::CString GetStringValue() override;
    VCM::CString Export() const override;
    int GetExpressionType() override { return kKindInteger; }

    unsigned int GetValue() const { return m_nValue; }

private:
    unsigned int m_nValue; // the literal, written as its signed 32-bit reading
};

class CExpressionString : public IExpression
{
public:
    explicit CExpressionString(const VCM::CString& text) : m_strText(text) {}
    // From the element's content; with remapAsType (else remapAsState) and that map given, a
    // text with a leading number N other than 0 becomes N, mapped when the map holds it.
    CExpressionString(const VCM::CString& content, CExpressionFactory* factory,
                      const TIDMap* typeMap, const TIDMap* stateMap, bool remapAsType,
                      bool remapAsState);

    TType GetType() override { return kString; }
    bool GetBoolValue() override { return !m_strText.IsEmpty(); }
    int32_t GetIntValue() override { return static_cast<int32_t>(LeadingNumber(m_strText)); }
    VCM::CString GetStringValue() override { return m_strText; }
    // Throws EConditionTextError when the text holds a tag.
    VCM::CString Export() const override;

    const VCM::CString& GetText() const { return m_strText; }

private:
    VCM::CString m_strText; // the literal, verbatim
};

class CExpressionDBField : public IExpression
{
public:
    static const wchar_t* const s_pszFieldIdxTag; // "FIELD"
    static const wchar_t* const s_pszTypeTag;     // "TYPE"

    CExpressionDBField(unsigned int field, TType type, IExpressionPropBag* bag)
        : m_nField(field), m_eType(type), m_pBag(bag)
    {
    }
    // From the element's content; with a field map, an own field ID (at most 0xFFFF) found in
    // it is replaced, pseudo-fields never.
    CExpressionDBField(const VCM::CString& content, CExpressionFactory* factory,
                       IExpressionPropBag* bag, const TIDMap* fieldMap);

    TType GetType() override { return m_eType; }
    bool GetBoolValue() override;
    int32_t GetIntValue() override;
    VCM::CString GetStringValue() override;
    VCM::CString Export() const override;
    int GetExpressionType() override { return kKindDBField; }

    unsigned int GetFieldIdx() const { return m_nField; }

private:
    unsigned int m_nField;      // field ID (own field below 0x10000, or a pseudo-field)
    TType m_eType;              // declared type; any number when read from text
    IExpressionPropBag* m_pBag; // not owned; null reads false, 0 and empty
};

class CExpressionCondition : public IExpression
{
public:
    static const wchar_t* const s_pszLhsTag;      // "LHS"
    static const wchar_t* const s_pszRhsTag;      // "RHS"
    static const wchar_t* const s_pszOperatorTag; // "OPERATOR"

    // No bag, no operands, operator none.
    CExpressionCondition() = default;
    // Takes ownership of both operands, also when it throws: a string operand that holds a
    // tag is refused with EConditionTextError, and both operands are deleted.
    CExpressionCondition(IExpressionPropBag* bag, IExpression* left, IExpression* right,
                         TOperatorType op);
    // From the element's content: the operands read with the same bag and maps, the right one
    // remapped as a type (state) when the left one is the issue-type (state) field.
    CExpressionCondition(const VCM::CString& content, CExpressionFactory* factory,
                         IExpressionPropBag* bag, const TIDMap* typeMap, const TIDMap* fieldMap,
                         const TIDMap* stateMap);
    // Deletes both operands with their subtrees; never the bag.
    ~CExpressionCondition() override;

    TType GetType() override { return kBool; }
    bool GetBoolValue() override;
    int32_t GetIntValue() override { return 0; }
    VCM::CString GetStringValue() override { return VCM::CString(); }
    VCM::CString Export() const override;
    void ExportTo(VCM::CString& out) const override;
    int GetExpressionType() override { return kKindCondition; }

    IExpression* GetLhs() const { return m_pLhs; }
    IExpression* GetRhs() const { return m_pRhs; }
    TOperatorType GetOperator() const { return m_eOperator; }
    // Replace an operand, deleting the one replaced (when it is another object). Ownership of
    // the new operand passes in every case: a string that holds a tag is deleted and refused
    // with EConditionTextError, and the old operand stays.
    void SetLhs(IExpression* operand);
    void SetRhs(IExpression* operand);
    void SetOperator(TOperatorType op) { m_eOperator = op; }

    // Index planning of a record store (store protocol, in this order): CanIndex(); when
    // true, GetIndex() and GetIndexedFields() choose the index and key length;
    // InitialiseFieldForIndex() writes the start key into the bag's record; the store
    // positions at that key and, for each record in key order, ends when FinishedIndex() and
    // keeps the record when GetBoolValue(). When CanIndex() is false every record is tested.
    //
    // Ranges are inclusive unsigned bounds of each field; only comparisons of an integer
    // record field with an integer literal, joined by AND at any depth, narrow the scan, and
    // every range holds every value the comparison (signed) accepts.
    bool CanIndex() override;
    int GetIndex() override { return m_nIndex; }
    int GetIndexedFields() override { return m_aIndexFields.GetCount(); }
    void InitialiseFieldForIndex() override;
    bool FinishedIndex() const override;
    // Collects the ranges of this condition into the index arrays (starting from empty).
    bool GetIndexFields();

    const VCM::CArray<int>& GetIndexFieldIDs() const { return m_aIndexFields; }
    const VCM::CArray<unsigned int>& GetRangeLows() const { return m_aRangeLow; }
    const VCM::CArray<unsigned int>& GetRangeHighs() const { return m_aRangeHigh; }

private:
    friend class CExpressionFactory;
    struct TFromView
    {
    };
    // The text constructor on a view into the text read.
    CExpressionCondition(TFromView, std::wstring_view content, CExpressionFactory* factory,
                         IExpressionPropBag* bag, const TIDMap* typeMap, const TIDMap* fieldMap,
                         const TIDMap* stateMap);
    static void Check(IExpression* operand);
    void Collect(IExpression* operand, bool& result);

    IExpressionPropBag* m_pBag = nullptr;      // not owned; indexing needs one
    IExpression* m_pLhs = nullptr;             // owned; null when absent
    IExpression* m_pRhs = nullptr;             // owned; null when absent
    TOperatorType m_eOperator = kOperatorNone; // any value; above 8 is none
    int m_nIndex = 0;                          // index number the bag chose
    VCM::CArray<int> m_aIndexFields;           // restricted (then indexed) field IDs
    VCM::CArray<unsigned int> m_aRangeLow;     // inclusive low per field, parallel
    VCM::CArray<unsigned int> m_aRangeHigh;    // inclusive high per field, parallel
};

} // namespace TARNIX::VCE
