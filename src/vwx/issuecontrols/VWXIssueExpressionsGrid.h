#pragma once
// The editor of one condition of one issue type: a grid of rows, each one comparison joined to
// the rows above by AND or OR, with up to three brackets on either side (the row model is
// vce/VCEConditionRows.h). Its users place it in a sizer, call DoNew, DoAmend and DoDelete from
// their own buttons and GetFilter on OK.
//
// A stored text that cannot be shown as rows is kept: the grid says so in one line, and until a
// row is added, changed or deleted GetFilter gives the stored text back unchanged.

#include "vwx/issuecontrols/VWXIssueExpression.h"

#include <wx/grid.h>

#include <functional>
#include <memory>
#include <vector>

namespace TARNIX::VWX
{

extern const wchar_t* const PSZ_OPENING_BRACKETS0; // ""
extern const wchar_t* const PSZ_OPENING_BRACKETS1; // "("
extern const wchar_t* const PSZ_OPENING_BRACKETS2; // "(("
extern const wchar_t* const PSZ_OPENING_BRACKETS3; // "((("
extern const wchar_t* const PSZ_CLOSING_BRACKETS0; // ""
extern const wchar_t* const PSZ_CLOSING_BRACKETS1; // ")"
extern const wchar_t* const PSZ_CLOSING_BRACKETS2; // "))"
extern const wchar_t* const PSZ_CLOSING_BRACKETS3; // ")))"

class CIssueExpressionsGrid : public wxGrid
{
public:
    CIssueExpressionsGrid(wxWindow* parent, TConnectionRef connection, unsigned int typeID,
                          const wxPoint& pos, const wxSize& size, const VCM::CString& condition);
    ~CIssueExpressionsGrid() override;

    // The condition text of the rows; false (text empty) after the bracket message.
    bool GetFilter(VCM::CString& text, bool textWhenEmpty);
    void DoNew();
    void DoAmend();
    void DoDelete();
    bool IncludeType() const { return m_bIncludeType; }
    // Whether the stored text could not be shown as rows (and is kept while untouched).
    bool IsStoredTextKept() const { return !m_strKeptText.IsEmpty(); }
    // The row records, one per row.
    int GetRecordCount() const { return static_cast<int>(m_aRecords.size()); }
    const CIssueExpression& GetRecord(int row) const
    {
        return *m_aRecords[static_cast<size_t>(row)];
    }

    int CreateRow();
    bool ValidateBrackets();
    VCE::TOperatorType GetCompoundOperator(int row);
    void SetCompoundOperator(int row, VCE::TOperatorType op);
    int GetInnerBracketCount(int row);
    void SetInnerBracketCount(int row, int count);
    int GetOuterBracketCount(int row);
    void SetOuterBracketCount(int row, int count);

    void OnSize(wxSizeEvent& event);
    void OnCellLeftDClick(wxGridEvent& event);

    // The dialog DoNew and DoAmend show; tests put in their own.
    using TDialogRunner = std::function<bool(CIssueExpressionsGrid* grid, const VCM::CString& title,
                                             CIssueExpression& condition)>;
    void SetDialogRunner(TDialogRunner runner) { m_fnDialog = std::move(runner); }

private:
    void ReadCondition(const VCM::CString& condition);
    void AppendRecordRow(std::unique_ptr<CIssueExpression> record, VCE::TOperatorType link,
                         int open, int close);
    void ShowKeptLine();
    void DropKeptLine();
    bool RunDialog(const VCM::CString& title, CIssueExpression& condition);
    std::vector<int> SelectedRows() const;

    TConnectionRef m_rConnection;
    unsigned int m_nTypeID;
    std::vector<std::unique_ptr<CIssueExpression>> m_aRecords; // one per row
    bool m_bIncludeType = true;
    VCM::CString m_strKeptText; // a stored text the rows cannot show; empty once touched
    TDialogRunner m_fnDialog;
    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
