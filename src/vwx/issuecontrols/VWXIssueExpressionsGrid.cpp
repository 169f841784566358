/*
 * Shows a condition as grid rows and turns the rows back into condition text. The constructor
 * reads a stored text into row cells and CIssueExpression records. DoNew, DoAmend and DoDelete
 * then change cells and records together, and GetFilter builds the text from both. The link and
 * the brackets live in the cells alone, while the comparison lives in the record at the same
 * index, so rows and records must stay in step. The exception is a kept text: m_strKeptText is
 * then filled, the grid has one grey line and there are no records.
 */
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"

#include "vce/VCEConditionRows.h"
#include "vce/VCEExpressionFactory.h"
#include "vce/VCEIssuePropBag.h"
#include "vdb/VDBIssueRecord.h"
#include "vwx/app/VWXApplication.h"

#include <wx/settings.h>

#include <algorithm>

namespace TARNIX::VWX
{

const wchar_t* const PSZ_OPENING_BRACKETS0 = L"";
const wchar_t* const PSZ_OPENING_BRACKETS1 = L"(";
const wchar_t* const PSZ_OPENING_BRACKETS2 = L"((";
const wchar_t* const PSZ_OPENING_BRACKETS3 = L"(((";
const wchar_t* const PSZ_CLOSING_BRACKETS0 = L"";
const wchar_t* const PSZ_CLOSING_BRACKETS1 = L")";
const wchar_t* const PSZ_CLOSING_BRACKETS2 = L"))";
const wchar_t* const PSZ_CLOSING_BRACKETS3 = L")))";

namespace
{

enum
{
    kColLink = 0,
    kColOpen = 1,
    kColExpression = 2,
    kColClose = 3,
};

// The index is the number of brackets, so CountOf and the two bracket setters depend on this
// order.
const wchar_t* const kOpening[] = {PSZ_OPENING_BRACKETS0, PSZ_OPENING_BRACKETS1,
                                   PSZ_OPENING_BRACKETS2, PSZ_OPENING_BRACKETS3};
const wchar_t* const kClosing[] = {PSZ_CLOSING_BRACKETS0, PSZ_CLOSING_BRACKETS1,
                                   PSZ_CLOSING_BRACKETS2, PSZ_CLOSING_BRACKETS3};

const wchar_t* const kKeptLine = L"This condition cannot be shown as rows; it is kept as stored.";

// The search starts at 1 because 0 is also the answer for a text that is not in the table: "(("
// gives 2, and both an empty cell and an unknown text give 0.
int CountOf(const wxString& text, const wchar_t* const (&texts)[4])
{
    for (int i = 1; i < 4; ++i)
        if (text == texts[i])
            return i;
    return 0;
}

// Fills the link cells and their choice lists and is also what GetCompoundOperator compares with,
// so a link is recognised by exactly the text shown.
wxString LinkText(VCE::TOperatorType op)
{
    return VCE::IOperator::GetOperatorDescription(op);
}

} // namespace

wxBEGIN_EVENT_TABLE(CIssueExpressionsGrid, wxGrid) EVT_SIZE(CIssueExpressionsGrid::OnSize)
    EVT_GRID_CELL_LEFT_DCLICK(CIssueExpressionsGrid::OnCellLeftDClick) wxEND_EVENT_TABLE()

        CIssueExpressionsGrid::CIssueExpressionsGrid(wxWindow* parent, TConnectionRef connection,
                                                     unsigned int typeID, const wxPoint& pos,
                                                     const wxSize& size,
                                                     const VCM::CString& condition)
    : wxGrid(parent, wxID_ANY, pos, size, wxWANTS_CHARS | wxBORDER_SUNKEN),
      m_rConnection(std::move(connection)), m_nTypeID(typeID)
{
    CreateGrid(0, 4, wxGridSelectRows);
    SetColLabelSize(17);
    SetRowLabelSize(0);
    SetLabelFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    const wchar_t* const titles[] = {L"AND/OR", L"(", L"Expression", L")"};
    const int widths[] = {55, 25, 25, 25};
    for (int col = 0; col < 4; ++col)
    {
        SetColLabelValue(col, titles[col]);
        SetColSize(col, widths[col]);
    }
    SetGridLineColour(wxColour(0xD3, 0xD3, 0xD3));
    // An empty condition leaves the grid without rows and m_bIncludeType at its default of true.
    if (!condition.IsEmpty())
        ReadCondition(condition);
}

CIssueExpressionsGrid::~CIssueExpressionsGrid() = default;

// Returns the index of the new row, or -1 when the grid could not append it. No record is added
// here; AppendRecordRow supplies it, and GetFilter needs one for every row.
int CIssueExpressionsGrid::CreateRow()
{
    if (!AppendRows(1))
        return -1;
    const int row = GetNumberRows() - 1;
    // The first row has nothing above it to be joined to, so its link cell stays blank and locked.
    if (row == 0)
    {
        SetCellValue(row, kColLink, wxEmptyString);
        SetReadOnly(row, kColLink, true);
    }
    else
    {
        const wxString links[] = {LinkText(VCE::kOperatorAND), LinkText(VCE::kOperatorOR)};
        // The last argument forbids free text, so the user can pick only a listed link. The cell
        // takes ownership of the editor.
        SetCellEditor(row, kColLink, new wxGridCellChoiceEditor(2, links, false));
        SetCellValue(row, kColLink, links[0]);
    }
    const wxString opening[] = {kOpening[0], kOpening[1], kOpening[2], kOpening[3]};
    const wxString closing[] = {kClosing[0], kClosing[1], kClosing[2], kClosing[3]};
    SetCellEditor(row, kColOpen, new wxGridCellChoiceEditor(4, opening, false));
    // The expression changes only through the dialog, which keeps the cell in line with its
    // record.
    SetReadOnly(row, kColExpression, true);
    SetCellEditor(row, kColClose, new wxGridCellChoiceEditor(4, closing, false));
    return row;
}

// Sums opening minus closing brackets row by row and stops once the sum is negative. Rows with
// "((", ")" and ")" run 2, 1, 0 and pass. A row with ")" followed by one with "(" reaches -1 and
// is refused although the totals agree. A grid without rows passes.
bool CIssueExpressionsGrid::ValidateBrackets()
{
    int depth = 0;
    for (int row = 0; row < GetNumberRows() && depth >= 0; ++row)
        depth += GetInnerBracketCount(row) - GetOuterBracketCount(row);
    if (depth == 0)
        return true;
    wxGetApp().DisplayMessage(L"The opening and closing brackets are inconsistent. Ensure that "
                              L"each open bracket has a corresponding closing bracket.",
                              wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
    return false;
}

VCE::TOperatorType CIssueExpressionsGrid::GetCompoundOperator(int row)
{
    const wxString text = GetCellValue(row, kColLink);
    if (text == LinkText(VCE::kOperatorAND))
        return VCE::kOperatorAND;
    if (text == LinkText(VCE::kOperatorOR))
        return VCE::kOperatorOR;
    // The blank link of the first row ends here.
    return VCE::kOperatorNone;
}

// An operator other than AND or OR blanks the cell.
void CIssueExpressionsGrid::SetCompoundOperator(int row, VCE::TOperatorType op)
{
    SetCellValue(row, kColLink,
                 op == VCE::kOperatorAND || op == VCE::kOperatorOR ? LinkText(op) : wxString());
}

int CIssueExpressionsGrid::GetInnerBracketCount(int row)
{
    return CountOf(GetCellValue(row, kColOpen), kOpening);
}

void CIssueExpressionsGrid::SetInnerBracketCount(int row, int count)
{
    // A count outside 0 to 3 is shown as three brackets, so 5 gives "(((".
    SetCellValue(row, kColOpen, kOpening[count >= 0 && count <= 3 ? count : 3]);
}

int CIssueExpressionsGrid::GetOuterBracketCount(int row)
{
    return CountOf(GetCellValue(row, kColClose), kClosing);
}

void CIssueExpressionsGrid::SetOuterBracketCount(int row, int count)
{
    SetCellValue(row, kColClose, kClosing[count >= 0 && count <= 3 ? count : 3]);
}

// Builds the rows first and then proves them by writing them back. If the rewritten text does not
// match the stored one, everything built is thrown away and the stored text is kept, so a
// condition is not altered merely by being opened.
void CIssueExpressionsGrid::ReadCondition(const VCM::CString& condition)
{
    const VCE::TConditionReading reading = VCE::CConditionRows::Read(condition);
    m_bIncludeType = reading.bIncludeType;
    bool shown = reading.bShown;
    VCE::CExpressionFactory factory;
    // Every field the parser reads is bound to a bag: an empty issue and the bag over it,
    // declared before the nodes so that they outlive every node parsed below.
    VDB::TIssueRecord issue;
    VCE::CIssuePropBag bag(&issue);
    std::vector<VCE::TConditionRow> rewritten;
    for (const VCE::TConditionRow& row : reading.aRows)
    {
        std::unique_ptr<VCE::IExpression> node(
            factory.ImportExpression(row.strComparison, &bag, nullptr, nullptr, nullptr));
        auto* comparison = dynamic_cast<VCE::CExpressionCondition*>(node.get());
        auto record = std::make_unique<CIssueExpression>(comparison, m_rConnection);
        // The row counts as shown only when its record writes the comparison it came from.
        VCE::TConditionRow again = row;
        // NewExpression throws when a value holds a condition tag. The row's comparison is then
        // left empty for the check below, and the exception does not escape from the grid's
        // constructor.
        try
        {
            std::unique_ptr<VCE::CExpressionCondition> written(record->NewExpression());
            again.strComparison = written->Export();
        }
        catch (const VCE::EConditionTextError&)
        {
            again.strComparison.Empty();
        }
        rewritten.push_back(again);
        AppendRecordRow(std::move(record), row.eLink, row.nOpen, row.nClose);
    }
    // Write must come first because it fills the text that is compared. Without rows there is
    // nothing to compare, and the result of the reading stands.
    if (shown && !rewritten.empty())
    {
        VCM::CString text;
        shown = VCE::CConditionRows::Write(rewritten, m_nTypeID, true, text) &&
                VCE::CConditionRows::SameBesideTypeTest(text, condition);
    }
    if (!shown)
    {
        // Rows may already have been appended, so cells and records are both cleared before the
        // kept line takes row 0.
        if (GetNumberRows() > 0)
            DeleteRows(0, GetNumberRows());
        m_aRecords.clear();
        // The constructor passes only a non-empty condition, so a non-empty m_strKeptText can
        // serve as the flag for the kept state.
        m_strKeptText = condition;
        ShowKeptLine();
    }
}

void CIssueExpressionsGrid::AppendRecordRow(std::unique_ptr<CIssueExpression> record,
                                            VCE::TOperatorType link, int open, int close)
{
    const int row = CreateRow();
    if (row < 0)
        return;
    // The record is read before it is moved into m_aRecords below; after the move the pointer is
    // null.
    SetCellValue(row, kColExpression, record->GetExpressionTxt());
    SetInnerBracketCount(row, open);
    SetOuterBracketCount(row, close);
    // The first row's link is ignored, and for later rows whatever is not OR becomes AND.
    if (row > 0)
        SetCompoundOperator(row, link == VCE::kOperatorOR ? VCE::kOperatorOR : VCE::kOperatorAND);
    m_aRecords.push_back(std::move(record));
}

// Expects an empty grid, since it formats row 0. The line has no record, so the row count is 1
// while the record count is 0.
void CIssueExpressionsGrid::ShowKeptLine()
{
    if (!AppendRows(1))
        return;
    for (int col = 0; col < 4; ++col)
        SetReadOnly(0, col, true);
    SetCellValue(0, kColExpression, kKeptLine);
    SetCellTextColour(0, kColExpression, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
}

void CIssueExpressionsGrid::DropKeptLine()
{
    // Without a kept text the rows are real ones and must not be deleted.
    if (m_strKeptText.IsEmpty())
        return;
    m_strKeptText.Empty();
    if (GetNumberRows() > 0)
        DeleteRows(0, GetNumberRows());
}

bool CIssueExpressionsGrid::GetFilter(VCM::CString& text, bool textWhenEmpty)
{
    // Closing the open cell editor saves its choice into the cell; otherwise the loop below would
    // read the old link or bracket.
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    text.Empty();
    // A kept text is returned before the bracket check and regardless of textWhenEmpty.
    if (!m_strKeptText.IsEmpty())
    {
        text = m_strKeptText;
        return true;
    }
    if (!ValidateBrackets())
        return false;
    std::vector<VCE::TConditionRow> rows;
    rows.reserve(m_aRecords.size());
    try
    {
        for (int row = 0; row < GetNumberRows(); ++row)
        {
            VCE::TConditionRow entry;
            entry.eLink = GetCompoundOperator(row);
            entry.nOpen = GetInnerBracketCount(row);
            entry.nClose = GetOuterBracketCount(row);
            std::unique_ptr<VCE::CExpressionCondition> node(
                m_aRecords[static_cast<size_t>(row)]->NewExpression());
            entry.strComparison = node->Export();
            rows.push_back(entry);
        }
    }
    catch (const VCE::EConditionTextError&)
    {
        wxGetApp().DisplayMessage(L"A value of the condition contains a condition tag and cannot "
                                  L"be stored.",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    return VCE::CConditionRows::Write(rows, m_nTypeID, textWhenEmpty, text);
}

// The condition is both the dialog's starting value and its result. With the built-in dialog it is
// unchanged unless the user presses OK.
bool CIssueExpressionsGrid::RunDialog(const VCM::CString& title, CIssueExpression& condition)
{
    if (m_fnDialog)
        return m_fnDialog(this, title, condition);
    CIssueExpressionDlg dialog(this, m_rConnection, m_nTypeID, title, condition);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    condition = dialog.GetExpression();
    return true;
}

// Tries fully selected rows, then the first selected block, then the cursor row if something is
// selected. A block from row 2 to row 4 gives 2, 3, 4. The result is not sorted here.
std::vector<int> CIssueExpressionsGrid::SelectedRows() const
{
    std::vector<int> rows;
    for (int row : GetSelectedRows())
        rows.push_back(row);
    if (rows.empty())
    {
        const wxGridCellCoordsArray top = GetSelectionBlockTopLeft();
        const wxGridCellCoordsArray bottom = GetSelectionBlockBottomRight();
        if (!top.empty() && !bottom.empty())
            for (int row = top[0].GetRow(); row <= bottom[0].GetRow(); ++row)
                rows.push_back(row);
    }
    if (rows.empty() && GetNumberRows() > 0 && GetGridCursorRow() >= 0 && IsSelection())
        rows.push_back(GetGridCursorRow());
    return rows;
}

void CIssueExpressionsGrid::DoNew()
{
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    CIssueExpression condition;
    if (!RunDialog(L"Create Issue Expression", condition))
        return;
    // Done only after the dialog is accepted, so Cancel leaves the kept text alone. It must
    // precede the append, because the kept line occupies row 0 and the new record will have index
    // 0.
    DropKeptLine();
    AppendRecordRow(std::make_unique<CIssueExpression>(condition), VCE::kOperatorAND, 0, 0);
}

void CIssueExpressionsGrid::DoAmend()
{
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    // The kept line has no record to amend.
    if (!m_strKeptText.IsEmpty())
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || rows.front() >= static_cast<int>(m_aRecords.size()))
        return;
    const int row = rows.front();
    // The dialog works on a copy, so cancelling leaves the record as it was.
    CIssueExpression condition = *m_aRecords[static_cast<size_t>(row)];
    if (!RunDialog(L"Amend Issue Expression", condition))
        return;
    *m_aRecords[static_cast<size_t>(row)] = condition;
    SetCellValue(row, kColExpression, condition.GetExpressionTxt());
}

void CIssueExpressionsGrid::DoDelete()
{
    if (IsCellEditControlEnabled())
        DisableCellEditControl();
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (!m_strKeptText.IsEmpty())
    {
        // Deleting the line of a kept text empties the condition.
        DropKeptLine();
        return;
    }
    // Exactly the selected rows, from the bottom so that the indexes stay valid.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Noted before the deletions, since afterwards the indexes no longer tell whether row 0 was
    // among them.
    const bool first = rows.front() == 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        if (*it >= static_cast<int>(m_aRecords.size()))
            continue;
        // Row and record go together. With rows 1 and 3 selected, 3 goes first and row 1 keeps its
        // index.
        DeleteRows(*it, 1);
        m_aRecords.erase(m_aRecords.begin() + *it);
    }
    // The row that moved up still has its AND/OR editor and text. It gets the blank, locked link
    // cell that CreateRow gives a first row; a leftover "OR" would otherwise be read as the link
    // of row 0.
    if (first && GetNumberRows() > 0)
    {
        SetCellEditor(0, kColLink, nullptr);
        SetCellValue(0, kColLink, wxEmptyString);
        SetReadOnly(0, kColLink, true);
    }
    ClearSelection();
}

void CIssueExpressionsGrid::OnSize(wxSizeEvent& event)
{
    // The other three columns take 55 + 25 + 25 = 105, and 5 more are left spare. A width of 400
    // gives the expression 290, while 120 would give 10 and is raised to 50.
    const int width = event.GetSize().GetWidth() - 110;
    SetColSize(kColExpression, std::max(width, 50));
    // The toolkit lays its own windows out from the same event.
    event.Skip();
}

void CIssueExpressionsGrid::OnCellLeftDClick(wxGridEvent& event)
{
    // In the link and bracket columns a double click is left to the cell editors.
    if (event.GetCol() == kColExpression)
        DoAmend();
}

} // namespace TARNIX::VWX
