/*
 * Moves the settings of the form's sizers into property bags and back. When writing, the grid sets
 * its column and row counts first, because the growable indices are checked against them, and
 * calls the base class last. Growable indices are held twice: in the element's own lists as
 * entered, and in the toolkit's sizer as far as they fit the grid. Through the bag they travel as
 * comma-separated text.
 */
#include "vwe/VWESizers.h"

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

// The toolkit orientation and the element kind both come from the one flag, so the two bases
// agree.
CBoxSizer::CBoxSizer(CDisplayPanel* canvas, CCtrlBase* parent, bool vertical)
    : wxBoxSizer(vertical ? wxVERTICAL : wxHORIZONTAL),
      CSizerCtrlBase(canvas, parent, vertical ? VERTICAL_BOX_SIZER : HORIZONTAL_BOX_SIZER)
{
}

CString CBoxSizer::GetTreeText()
{
    return CString().Format(L"Box Sizer - %s",
                            GetOrientation() == wxVERTICAL ? L"Vertical" : L"Horizontal");
}

int CBoxSizer::GetChildAlignment() const
{
    return GetOrientation() == wxVERTICAL ? 0 : 1;
}

// Starts with two columns, no gaps and a row count of 0, which lets the toolkit work out the rows
// from the children.
CFlexGridSizer::CFlexGridSizer(CDisplayPanel* canvas, CCtrlBase* parent)
    : wxFlexGridSizer(2, 0, 0), CSizerCtrlBase(canvas, parent, FLEX_GRID_SIZER)
{
}

void CFlexGridSizer::GetProperties(CProperties& bag)
{
    CSizerCtrlBase::GetProperties(bag);
    bag.AddNumericProperty(L"Sizer", L"Columns", L"The number of columns in the sizer", GetCols());
    bag.AddNumericProperty(L"Sizer", L"Rows", L"The number of rows in the sizer", GetRows());
    bag.AddNumericProperty(L"Sizer", L"Column Spacing", L"The gap between the columns in the sizer",
                           GetVGap());
    bag.AddNumericProperty(L"Sizer", L"Row Spacing", L"The gap between the rows in the sizer",
                           GetHGap());
    bag.AddStringProperty(L"Sizer", L"Growable Cols", L"The Columns in the sizer that will grow",
                          CreateStringFromArray(m_aGrowableCols));
    bag.AddStringProperty(L"Sizer", L"Growable Rows", L"The Rows in the sizer that will grow",
                          CreateStringFromArray(m_aGrowableRows));
}

// Columns are handled before rows, and each check sees the counts as they are at that moment. With
// 2 columns and 0 rows, a bag of 0 columns and 3 rows keeps the 2 columns and then sets 3 rows.
void CFlexGridSizer::UpdateFromProperties(CProperties& bag)
{
    CPropertyNode* node = nullptr;
    // A grid with neither columns nor rows is refused by the toolkit; a stored 0 columns
    // leaves the count as it is.
    if (bag.GetPropertyByName(L"Columns", node, true) && (node->m_nValue > 0 || GetRows() > 0) &&
        node->m_nValue >= 0)
        SetCols(node->m_nValue);
    if (bag.GetPropertyByName(L"Rows", node, true) && node->m_nValue >= 0 &&
        (node->m_nValue > 0 || GetCols() > 0))
        SetRows(node->m_nValue);
    if (bag.GetPropertyByName(L"Column Spacing", node, true))
        SetVGap(node->m_nValue);
    if (bag.GetPropertyByName(L"Row Spacing", node, true))
        SetHGap(node->m_nValue);
    if (bag.GetPropertyByName(L"Growable Cols", node, true))
    {
        // The old indices are taken out of the toolkit's sizer while the list still holds them;
        // the refill below overwrites it.
        for (int i = 0; i < m_aGrowableCols.GetCount(); ++i)
            if (IsColGrowable(m_aGrowableCols[i]))
                RemoveGrowableCol(m_aGrowableCols[i]);
        FillArrayFromString(m_aGrowableCols, node->m_strValue);
        // The list may hold more than the sizer gets. With 2 columns, "0,0,5" makes column 0
        // growable once and passes over 5, yet the list keeps all three and shows them again in
        // the grid. A column count of 0 sets no upper bound. With proportion 0 throughout, the
        // growable columns share the spare room equally.
        for (int i = 0; i < m_aGrowableCols.GetCount(); ++i)
            if (!IsColGrowable(m_aGrowableCols[i]) &&
                (GetCols() == 0 || m_aGrowableCols[i] < static_cast<unsigned int>(GetCols())))
                AddGrowableCol(m_aGrowableCols[i], 0);
    }
    if (bag.GetPropertyByName(L"Growable Rows", node, true))
    {
        for (int i = 0; i < m_aGrowableRows.GetCount(); ++i)
            if (IsRowGrowable(m_aGrowableRows[i]))
                RemoveGrowableRow(m_aGrowableRows[i]);
        FillArrayFromString(m_aGrowableRows, node->m_strValue);
        for (int i = 0; i < m_aGrowableRows.GetCount(); ++i)
            if (!IsRowGrowable(m_aGrowableRows[i]) &&
                (GetRows() == 0 || m_aGrowableRows[i] < static_cast<unsigned int>(GetRows())))
                AddGrowableRow(m_aGrowableRows[i], 0);
    }
    CSizerCtrlBase::UpdateFromProperties(bag);
}

CString CFlexGridSizer::CreateStringFromArray(const CArray<unsigned int>& list)
{
    CString text;
    for (int i = 0; i < list.GetCount(); ++i)
        text = CString().Format(L"%s%d,", text, list[i]);
    // The loop leaves a comma after the last index: 0 and 2 give "0,2,", cut to "0,2". An empty
    // list has no comma to cut.
    if (!text.IsEmpty())
        text.RemoveLast();
    return text;
}

// For example, "1, x,,70000,3," gives 1, 0, 3: the last comma is dropped, "x" and 70000 are
// skipped and the empty piece counts as 0. Order and duplicates are kept.
void CFlexGridSizer::FillArrayFromString(CArray<unsigned int>& list, const CString& text)
{
    list.RemoveAll();
    CString rest = text;
    // Commas at the end produce no piece.
    while (!rest.IsEmpty() && rest.Last() == L',')
        rest.RemoveLast();
    if (rest.IsEmpty())
        return;
    // The '\0' switches off wxSplit's escape character, so a backslash is plain text.
    wxArrayString pieces = wxSplit(rest, L',', L'\0');
    for (wxString piece : pieces)
    {
        piece.Trim(true).Trim(false);
        const CString number(piece);
        if (!number.IsNumber(false))
            continue;
        long value = 0;
        if (!number.IsEmpty() && !number.ToLong(&value))
            continue;
        // Indices are never negative, and the toolkit checks them only in debug builds.
        if (value < 0 || value > 0xFFFF)
            continue;
        list.Add(static_cast<unsigned int>(value));
    }
}

} // namespace TARNIX::VWE
