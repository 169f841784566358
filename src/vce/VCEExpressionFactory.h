#pragma once

// Reading condition texts (the text form is in VCEExpression.h).
//
// Reading never reports and never throws for what the text holds: malformed text degrades to
// absent nodes and zero values. Rules:
//   1. The first element of a text decides its node; text before, after and between elements
//      is ignored, and the order of elements inside a condition or record field is free.
//   2. A text without a complete tag, or whose first element's name is not one of BOOL, INT,
//      STR, DB, COND (case-sensitive), reads as null.
//   3. Missing or empty BOOL, INT, FIELD or TYPE content reads as 0; a missing or unknown
//      operator as none; a missing LHS or RHS leaves that operand absent.
//   4. Conditions nested deeper than kMaxNesting read as absent, so that a hostile text cannot
//      exhaust the stack; the system itself writes one level per group of a user.
//   5. A text reads as no more conditions than it has COND tags: where elements left open
//      give the operands of a condition overlapping parts of the text, the conditions past
//      that number read as absent, so the tree never grows beyond the text.
//
// Remapping: with a type (state) map, the right operand of every condition whose left operand
// is the record field 0x20000 (0x30000) is translated, at any depth; with a field map, every
// record field with an own field ID.

#include "vce/VCEExpressionNodes.h"

#include <string_view>

namespace TARNIX::VCE
{

class CExpressionFactory
{
public:
    static const wchar_t* const s_pszExpressionConditionTag; // "COND"
    static const wchar_t* const s_pszExpressionBoolTag;      // "BOOL"
    static const wchar_t* const s_pszExpressionIntegerTag;   // "INT"
    static const wchar_t* const s_pszExpressionStringTag;    // "STR"
    static const wchar_t* const s_pszExpressionDBFieldTag;   // "DB"

    // Deepest nesting of conditions a text is read with.
    static constexpr int kMaxNesting = 512;

    // A new tree owned by the caller, or null. The bag goes to every record field and
    // condition; the maps are optional; the flags ask for the literal itself to be translated
    // (set only for the right operand of a type or state comparison).
    IExpression* ImportExpression(const VCM::CString& text, IExpressionPropBag* bag,
                                  const TIDMap* typeMap, const TIDMap* fieldMap,
                                  const TIDMap* stateMap, bool remapAsType = false,
                                  bool remapAsState = false);

    // Content of the first element of that name at the outermost level of the text. Elements
    // of other names are skipped whole, balancing nested elements of their own name, so a
    // wanted name nested inside another element is never found. The content ends at the last
    // closing tag that balanced the element, or at the end of the text when none closed it;
    // empty when there is no such element.
    static VCM::CString ExtractTag(const wchar_t* tag, const VCM::CString& text);

    // What reading does inside, on views into the text read so that nested content is never
    // copied: ImportExpression and ExtractTag on a view, and ExtractTag of up to four distinct
    // names in one pass (contents[i] for tags[i], left as it is when there is none).
    IExpression* ImportView(std::wstring_view text, IExpressionPropBag* bag, const TIDMap* typeMap,
                            const TIDMap* fieldMap, const TIDMap* stateMap, bool remapAsType,
                            bool remapAsState);
    static std::wstring_view ExtractTagView(std::wstring_view tag, std::wstring_view text);
    static void ExtractTagsView(std::wstring_view text, const std::wstring_view* tags,
                                std::wstring_view* contents, int count);

    // The operator named by the first tag of the text; none without a tag or for a name
    // outside the table.
    static TOperatorType ImportOperator(const VCM::CString& text);
};

} // namespace TARNIX::VCE
