#pragma once

// The parameter controls of the action trend (32) and state distribution (128) reports: the
// period, its start and end, and named columns each of a set of issue actions or states; and
// the dialogs that make one column. Their texts: VWXReportTrendTexts.h.

#include "vro/VROIssueRecords.h"
#include "vro/VROReport.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/services/VWXServices.h"
#include "vwxreports/VWXReportParamsCtrl.h"

#include <wx/datetime.h>
#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

class wxChoice;
class wxDatePickerCtrl;
class wxListCtrl;
class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CMultiTypeActionSelectionCtrl;
class CMultiTypeStateSelectionCtrl;

// The issue types and their actions or states, read once from the server.
struct TTrendIssueLists
{
    bool m_bRead = false;
    std::vector<VRO::TIssueType> m_aTypes;
    std::vector<VRO::TIssueAction> m_aActions;
    std::vector<VRO::TIssueState> m_aStates;
};

class CReportTrendParamsCtrl : public wxPanel, public CReportParamsCtrlBase
{
public:
    ~CReportTrendParamsCtrl() override;

    VCM::CString GetParams() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    wxWindow* GetWindow() override { return this; }
    bool IsOk() const override;

    // 0 day ... 4 year; 5 with no choice.
    unsigned int GetPeriodType() const;
    void SetDefaultStartAndEndDates();
    void SetColumnWidths();
    // Adds (row -1) or replaces the column of the text; false when the text has no heading.
    bool AddColFromParam(const std::wstring& column, long row);
    // The column texts in row order.
    std::vector<std::wstring> GetColumns() const;
    wxListCtrl* GetList() const { return m_pList; }
    wxChoice* GetPeriod() const { return m_pPeriod; }
    wxDatePickerCtrl* GetStart() const { return m_pStart; }
    wxDatePickerCtrl* GetEnd() const { return m_pEnd; }
    bool IsLoaded() const { return m_bLoaded; }
    bool HasLayout() const { return m_bLayout; }

    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnPeriodSelected(wxCommandEvent& event);

protected:
    CReportTrendParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly,
                           const wchar_t* panel, const wchar_t* second, bool actions);

    // The column dialog on `text`: 5100 with the new text.
    int RunColumnDialog(std::wstring& text);
    const TTrendIssueLists& Lists();
    std::wstring Describe(const std::vector<unsigned int>& ids);
    void Move(int by);

    wxListCtrl* m_pList = nullptr;
    wxChoice* m_pPeriod = nullptr;
    wxDatePickerCtrl* m_pStart = nullptr;
    wxDatePickerCtrl* m_pEnd = nullptr;
    bool m_bLoaded = false;
    bool m_bLayout = false;
    VRO::TReport m_tReport;
    unsigned int m_nTemplateID = 0;
    std::vector<std::wstring> m_aColumnTexts; // rows point in by index; never shrinks
    bool m_bActions;                          // actions (else states)
    TTrendIssueLists m_tLists;
};

class CReportActionTrendParamsCtrl : public CReportTrendParamsCtrl
{
public:
    CReportActionTrendParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);
};

class CReportStateDistributionParamsCtrl : public CReportTrendParamsCtrl
{
public:
    CReportStateDistributionParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);
};

// One column of a trend report: a heading and the actions or states it counts.
class CReportIssueColDlg : public CDialog
{
public:
    ~CReportIssueColDlg() override;

    int ShowModal() override;
    VCM::CString GetParams() const;
    bool IsLoaded() const { return m_bLoaded; }
    wxWindow* GetSelectionWindow() const;
    // The IDs the selection holds now.
    std::vector<unsigned int> GetIDs() const;

protected:
    CReportIssueColDlg(wxWindow* parent, CReposNodeFactory* factory, const VCM::CString& column,
                       bool actions);

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    [[maybe_unused]] CReposNodeFactory* m_pFactory; // not owned
    bool m_bActions;
    CMultiTypeActionSelectionCtrl* m_pActions = nullptr;
    CMultiTypeStateSelectionCtrl* m_pStates = nullptr;
    wxString m_strName;
    VCM::CString m_strColumn;
    bool m_bLoaded = false;
};

class CReportIssueActionsColDlg : public CReportIssueColDlg
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ReportIssueActionsColDlg";
    CReportIssueActionsColDlg(wxWindow* parent, CReposNodeFactory* factory,
                              const VCM::CString& column)
        : CReportIssueColDlg(parent, factory, column, true)
    {
    }
};

class CReportIssueStatesColDlg : public CReportIssueColDlg
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ReportIssueStatesColDlg";
    CReportIssueStatesColDlg(wxWindow* parent, CReposNodeFactory* factory,
                             const VCM::CString& column)
        : CReportIssueColDlg(parent, factory, column, false)
    {
    }
};

// Today on the end picker and today less the period's span (day 2 weeks, week 8, fortnight
// 16, month a year, year 5 years; none for 5) on the start picker.
void ApplyTrendDefaultDates(unsigned int period, wxDatePickerCtrl* start, wxDatePickerCtrl* end);

// Registers the trend controls in the chooser's table.
void RegisterTrendParamsCtrls(CServices& services);

// The day the default dates of CReportTrendParamsCtrl count back from, in the program's services;
// today unless set (tests).
struct CReportTrendHooks
{
    std::function<wxDateTime()> m_fToday;
};

} // namespace TARNIX::VWX
