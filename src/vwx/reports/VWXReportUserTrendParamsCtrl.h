#pragma once

// The parameter control of the user action trend report (64): the period, its start and end,
// the users and groups it covers and the issue actions it counts. Its text:
// VWXReportTrendTexts.h.

#include "vro/VROReport.h"
#include "vwxreports/VWXReportParamsCtrl.h"

#include <wx/panel.h>

#include <vector>

class wxChoice;
class wxDatePickerCtrl;
class wxListCtrl;

namespace TARNIX::VRO
{
struct TUser;
struct TGroup;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReportUserActionTrendParamsCtrl : public wxPanel, public CReportParamsCtrlBase
{
public:
    CReportUserActionTrendParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);
    ~CReportUserActionTrendParamsCtrl() override;

    VCM::CString GetParams() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    wxWindow* GetWindow() override { return this; }
    bool IsOk() const override;

    unsigned int GetPeriodType() const;
    void AddUser(const VRO::TUser& user);
    void AddGroup(const VRO::TGroup& group);
    // The users' and groups' IDs in row order.
    std::vector<unsigned int> GetUsers() const;
    const std::vector<unsigned int>& GetActions() const { return m_aActions; }
    wxListCtrl* GetList() const { return m_pList; }
    bool HasLayout() const { return m_bLayout; }

    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnSelectActions(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);

private:
    void Move(int by);
    void SetColumnWidths();

    wxListCtrl* m_pList = nullptr; // "lstUsers"
    wxChoice* m_pPeriod = nullptr;
    wxDatePickerCtrl* m_pStart = nullptr;
    wxDatePickerCtrl* m_pEnd = nullptr;
    bool m_bLoaded = false;
    bool m_bLayout = false;
    std::vector<unsigned int> m_aActions;
    VRO::TReport m_tReport;
    unsigned int m_nTemplateID = 0;
};

} // namespace TARNIX::VWX
