/*
 * Builds the nodes of a condition tree from text, answers their values for the record behind a
 * bag, and writes the tree back as text. Reading runs top down: a condition cuts its content into
 * three views and hands the operand views to the factory, which comes back here for nested
 * conditions. Evaluation goes through the condition's operator to its operands, and record fields
 * ask the bag at each call, so one tree can test record after record. A condition owns its
 * operands but not the bag, which must outlive the tree.
 */
#include "vce/VCEExpressionFactory.h"

namespace TARNIX::VCE
{

const wchar_t* const CExpressionDBField::s_pszFieldIdxTag = L"FIELD";
const wchar_t* const CExpressionDBField::s_pszTypeTag = L"TYPE";
const wchar_t* const CExpressionCondition::s_pszLhsTag = L"LHS";
const wchar_t* const CExpressionCondition::s_pszRhsTag = L"RHS";
const wchar_t* const CExpressionCondition::s_pszOperatorTag = L"OPERATOR";

namespace
{

// Goes through the signed reading so that an ID above 0x7FFFFFFF gets the same text as in the
// exports: 0xFFFFFFFF becomes "-1".
VCM::CString SignedDecimal(uint32_t value)
{
    VCM::CString text;
    text.Format(L"%d", static_cast<int32_t>(value));
    return text;
}

// The value a remap flag asks for: looked up in the type map (else the state map); a value
// not found stays.
uint32_t Remap(uint32_t value, const TIDMap* typeMap, const TIDMap* stateMap, bool remapAsType,
               bool remapAsState)
{
    const TIDMap* map = nullptr;
    // A type flag without a type map falls through to the state map; with both flags and both maps
    // set, the type map wins.
    if (remapAsType && typeMap)
        map = typeMap;
    else if (remapAsState && stateMap)
        map = stateMap;
    unsigned int mapped = 0;
    if (map && map->Lookup(value, mapped))
        return mapped;
    return value;
}

// Tells whether a map applies at all, not whether it holds the value. A string literal needs the
// difference, because it is rewritten even when its number is not in the map.
bool Remaps(const TIDMap* typeMap, const TIDMap* stateMap, bool remapAsType, bool remapAsState)
{
    return (remapAsType && typeMap) || (remapAsState && stateMap);
}

} // namespace

// Boolean literal.

CExpressionBool::CExpressionBool(const VCM::CString& content, CExpressionFactory*)
    : m_bValue(LeadingNumber(content) != 0)
{
}

VCM::CString CExpressionBool::GetStringValue()
{
    return m_bValue ? L"1" : L"0";
}

VCM::CString CExpressionBool::Export() const
{
    VCM::CString text;
    text.Format(L"<%s>%d</%s>", CExpressionFactory::s_pszExpressionBoolTag, m_bValue ? 1 : 0,
                CExpressionFactory::s_pszExpressionBoolTag);
    return text;
}

// Integer literal.

CExpressionInteger::CExpressionInteger(const VCM::CString& content, CExpressionFactory*,
                                       const TIDMap* typeMap, const TIDMap* stateMap,
                                       bool remapAsType, bool remapAsState)
    : m_nValue(Remap(LeadingNumber(content), typeMap, stateMap, remapAsType, remapAsState))
{
}

VCM::CString CExpressionInteger::GetStringValue()
{
    return SignedDecimal(m_nValue);
}

VCM::CString CExpressionInteger::Export() const
{
    VCM::CString text;
    text.Format(L"<%s>%d</%s>", CExpressionFactory::s_pszExpressionIntegerTag,
                static_cast<int32_t>(m_nValue), CExpressionFactory::s_pszExpressionIntegerTag);
    return text;
}

// String literal.

CExpressionString::CExpressionString(const VCM::CString& content, CExpressionFactory*,
                                     const TIDMap* typeMap, const TIDMap* stateMap,
                                     bool remapAsType, bool remapAsState)
    : m_strText(content)
{
    if (!Remaps(typeMap, stateMap, remapAsType, remapAsState))
        return;
    uint32_t number = LeadingNumber(content);
    // A leading number of 0 leaves the text verbatim, so a map entry for 0 reaches integer
    // literals but not strings.
    if (number == 0)
        return;
    // Whatever follows the number is dropped: with 12 mapped to 40, "12 abc" becomes "40", and
    // without an entry for 12 it becomes "12".
    m_strText = SignedDecimal(Remap(number, typeMap, stateMap, remapAsType, remapAsState));
}

VCM::CString CExpressionString::Export() const
{
    // The text is written without escaping, so a tag inside it would be read back as an element.
    // The constructors accept such a text, which makes this the last point to refuse it.
    if (IOperator::HoldsTag(m_strText))
        throw EConditionTextError(m_strText);
    const wchar_t* tag = CExpressionFactory::s_pszExpressionStringTag;
    VCM::CString text;
    text.Format(L"<%s>%s</%s>", tag, m_strText, tag);
    return text;
}

// Record field.

CExpressionDBField::CExpressionDBField(const VCM::CString& content, CExpressionFactory*,
                                       IExpressionPropBag* bag, const TIDMap* fieldMap)
    : m_nField(LeadingNumber(CExpressionFactory::ExtractTag(s_pszFieldIdxTag, content))),
      m_eType(
          static_cast<TType>(LeadingNumber(CExpressionFactory::ExtractTag(s_pszTypeTag, content)))),
      m_pBag(bag)
{
    unsigned int mapped = 0;
    // The bound comes before the lookup, so a map entry for a pseudo-field such as 0x20000 has no
    // effect and the condition constructor can still recognise that field afterwards.
    if (fieldMap && m_nField <= kMaxOwnFieldID && fieldMap->Lookup(m_nField, mapped))
        m_nField = mapped;
}

bool CExpressionDBField::GetBoolValue()
{
    return m_pBag && m_pBag->GetBoolValue(m_nField);
}

int32_t CExpressionDBField::GetIntValue()
{
    if (!m_pBag)
        return 0;
    // The text is parsed here instead of asking for the bag's int value, so a stored "12 days"
    // compares as 12.
    if (m_eType == kString)
        return static_cast<int32_t>(LeadingNumber(m_pBag->GetStringValue(m_nField)));
    return m_pBag->GetIntValue(m_nField);
}

VCM::CString CExpressionDBField::GetStringValue()
{
    return m_pBag ? m_pBag->GetStringValue(m_nField) : VCM::CString();
}

VCM::CString CExpressionDBField::Export() const
{
    // The declared type is written as its plain number, so a type outside the known ones survives
    // the export. Field 0x20000 is written as 131072.
    const wchar_t* db = CExpressionFactory::s_pszExpressionDBFieldTag;
    VCM::CString text;
    text.Format(L"<%s><%s>%d</%s><%s>%d</%s></%s>", db, s_pszFieldIdxTag,
                static_cast<int32_t>(m_nField), s_pszFieldIdxTag, s_pszTypeTag,
                static_cast<int32_t>(m_eType), s_pszTypeTag, db);
    return text;
}

// Condition.

CExpressionCondition::CExpressionCondition(IExpressionPropBag* bag, IExpression* left,
                                           IExpression* right, TOperatorType op)
    : m_pBag(bag), m_pLhs(left), m_pRhs(right), m_eOperator(op)
{
    try
    {
        Check(left);
        Check(right);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the operands
        // taken over are released here.
        delete m_pLhs;
        // One node may serve as both operands; it must be deleted once only.
        if (m_pRhs != m_pLhs)
            delete m_pRhs;
        throw;
    }
}

// The view borrows the characters of the content, which stay alive until the delegated constructor
// has returned.
CExpressionCondition::CExpressionCondition(const VCM::CString& content, CExpressionFactory* factory,
                                           IExpressionPropBag* bag, const TIDMap* typeMap,
                                           const TIDMap* fieldMap, const TIDMap* stateMap)
    : CExpressionCondition(TFromView(), std::wstring_view(content.wc_str(), content.length()),
                           factory, bag, typeMap, fieldMap, stateMap)
{
}

CExpressionCondition::CExpressionCondition(TFromView, std::wstring_view content,
                                           CExpressionFactory* factory, IExpressionPropBag* bag,
                                           const TIDMap* typeMap, const TIDMap* fieldMap,
                                           const TIDMap* stateMap)
    : m_pBag(bag)
{
    // Stands in when the caller passes no factory; it lives on the stack until the whole subtree
    // has been read.
    CExpressionFactory local;
    if (!factory)
        factory = &local;
    const std::wstring_view parts[] = {s_pszLhsTag, s_pszRhsTag, s_pszOperatorTag};
    std::wstring_view contents[3];
    // The order of the names fixes the meaning of the results: 0 left, 1 right, 2 operator. An
    // element that is missing leaves its view empty, which then reads as a null operand or as
    // operator none.
    CExpressionFactory::ExtractTagsView(content, parts, contents, 3);
    // The left operand has to be read first, since it decides how the right one is translated.
    m_pLhs = factory->ImportView(contents[0], bag, typeMap, fieldMap, stateMap, false, false);
    bool remapAsType = false;
    bool remapAsState = false;
    if (auto* field = dynamic_cast<CExpressionDBField*>(m_pLhs))
    {
        // With a type map of 5 to 9, issue type compared with literal 5 reads as a comparison with
        // 9. Without the map the flag stays off and the literal is kept.
        if (typeMap && field->GetFieldIdx() == kFieldIssueType)
            remapAsType = true;
        else if (stateMap && field->GetFieldIdx() == kFieldState)
            remapAsState = true;
    }
    try
    {
        m_pRhs = factory->ImportView(contents[1], bag, typeMap, fieldMap, stateMap, remapAsType,
                                     remapAsState);
    }
    catch (...)
    {
        // Only the left operand exists at this point, and no destructor will run to free it.
        delete m_pLhs;
        throw;
    }
    m_eOperator = CExpressionFactory::ImportOperator(
        VCM::CString(wxString(contents[2].data(), contents[2].size())));
}

CExpressionCondition::~CExpressionCondition()
{
    delete m_pLhs;
    if (m_pRhs != m_pLhs)
        delete m_pRhs;
}

// Looks at the operand itself and not into a nested condition. A null operand fails the cast and
// passes, so absent operands are accepted.
void CExpressionCondition::Check(IExpression* operand)
{
    if (auto* text = dynamic_cast<CExpressionString*>(operand))
        if (IOperator::HoldsTag(text->GetText()))
            throw EConditionTextError(text->GetText());
}

void CExpressionCondition::SetLhs(IExpression* operand)
{
    // Without this exit the code below would delete the very node it is about to store.
    if (operand == m_pLhs)
        return;
    try
    {
        Check(operand);
    }
    catch (...)
    {
        // A refused node that is also the right operand is still in use by this condition and must
        // survive.
        if (operand != m_pRhs)
            delete operand;
        throw;
    }
    // When both sides share a node, say A, setting the left to B keeps A alive as the right
    // operand.
    if (m_pLhs != m_pRhs)
        delete m_pLhs;
    m_pLhs = operand;
}

// Mirrors SetLhs with the sides exchanged, including the handling of a node shared by both.
void CExpressionCondition::SetRhs(IExpression* operand)
{
    if (operand == m_pRhs)
        return;
    try
    {
        Check(operand);
    }
    catch (...)
    {
        if (operand != m_pLhs)
            delete operand;
        throw;
    }
    if (m_pRhs != m_pLhs)
        delete m_pRhs;
    m_pRhs = operand;
}

bool CExpressionCondition::GetBoolValue()
{
    return IOperator::GetResult(m_eOperator, m_pLhs, m_pRhs);
}

VCM::CString CExpressionCondition::Export() const
{
    VCM::CString text;
    ExportTo(text);
    return text;
}

// Appends to one buffer handed down the tree, so a nested condition is not copied again at each
// level. A string operand that throws leaves the buffer partly written; Export then discards its
// local text.
void CExpressionCondition::ExportTo(VCM::CString& out) const
{
    const wchar_t* cond = CExpressionFactory::s_pszExpressionConditionTag;
    const auto open = [&out](const wchar_t* tag)
    {
        out += L'<';
        out += tag;
        out += L'>';
    };
    const auto close = [&out](const wchar_t* tag)
    {
        out += L"</";
        out += tag;
        out += L'>';
    };
    open(cond);
    // The operand elements are written even for null operands, which read back as absent.
    open(s_pszLhsTag);
    if (m_pLhs)
        m_pLhs->ExportTo(out);
    close(s_pszLhsTag);
    open(s_pszRhsTag);
    if (m_pRhs)
        m_pRhs->ExportTo(out);
    close(s_pszRhsTag);
    open(s_pszOperatorTag);
    out += IOperator::Export(m_eOperator);
    close(s_pszOperatorTag);
    close(cond);
}

} // namespace TARNIX::VCE
