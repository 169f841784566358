#pragma once

// A condition of one issue type shown as rows, without windows: each row is one comparison,
// joined to the rows above it by AND or OR, with up to three opening brackets before it and up
// to three closing brackets after it. The condition grid of the issue windows edits such rows.
//
// Writing builds one tree from the rows with a stack of open nodes, row by row from the top:
// a new node N per row becomes the right operand of the node above (which takes the row's link
// as its operator); each opening bracket pushes a new node as the left operand of the top;
// the row's comparison is the left operand of the top; each closing bracket closes the top
// with TRUE as its right operand and AND; at the end every open node is closed the same way.
// The result is (issue type == the grid's type) AND body; without rows the body is TRUE.
// There is no precedence: rows a, OR b, AND c mean a OR (b AND c).
//
// Reading walks a stored text back into rows; the type test in it is not examined. A text
// counts as shown when writing its rows gives it back, the type test aside; a text that does
// not is reported so that the caller keeps it as stored instead of writing over it.
//
// Writing and reading are linear in the length of the text.

#include "vce/VCEExpression.h"

#include <vector>

namespace TARNIX::VCE
{

// Most brackets a row shows on either side.
inline constexpr int kMaxRowBrackets = 3;

struct TConditionRow
{
    TOperatorType eLink = kOperatorAND; // joins the rows above: AND or OR; row 0's is unused
    int nOpen = 0;                      // opening brackets before the comparison, 0 to 3
    int nClose = 0;                     // closing brackets after it, 0 to 3
    VCM::CString strComparison;         // the comparison's condition text (a COND element)
};

struct TConditionReading
{
    bool bShown = true;       // writing the rows gives the text back (type test aside)
    bool bIncludeType = true; // false when the text joins the type test with FALSE
    std::vector<TConditionRow> aRows;
};

class CConditionRows
{
public:
    CConditionRows() = delete;

    // The comparison of the issue type with typeID, as text.
    static VCM::CString TypeTest(unsigned int typeID);

    // The brackets are consistent when the depth, adding each row's opening and subtracting
    // its closing brackets from the top, never falls below zero and ends at zero.
    static bool BracketsConsistent(const std::vector<TConditionRow>& rows);

    // The condition text of the rows for the type. False, with an empty text, when the
    // brackets are inconsistent. Without rows the text is empty unless textWhenEmpty. Each
    // row's comparison text is written as it stands.
    static bool Write(const std::vector<TConditionRow>& rows, unsigned int typeID,
                      bool textWhenEmpty, VCM::CString& text);

    // The rows of a stored text. An empty text gives no rows and counts as shown; a text that
    // is not a condition of the written shape gives no rows and bShown false.
    static TConditionReading Read(const VCM::CString& text);

    // Whether two condition texts are the same apart from their outermost left operand (the
    // type test).
    static bool SameBesideTypeTest(const VCM::CString& first, const VCM::CString& second);
};

} // namespace TARNIX::VCE
