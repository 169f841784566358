#pragma once

// The parameter controls of the changeset reports: the columns of the report (all six
// types), the users it covers (by-user types) and its base and target streams (release
// notes); and the dialog that offers further columns. Their texts: VWXReportChangesetTexts.h.

#include "vro/VROReport.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/services/VWXServices.h"
#include "vwxreports/VWXReportParamsCtrl.h"

#include <wx/panel.h>

#include <cstdint>
#include <vector>

class wxListCtrl;
class wxListEvent;
class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CReportChangesetParamsCtrl : public wxPanel, public CReportParamsCtrlBase
{
public:
    CReportChangesetParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly,
                               const wchar_t* xrcPanel);
    ~CReportChangesetParamsCtrl() override;

    VCM::CString GetParams() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    wxWindow* GetWindow() override { return this; }
    bool IsOk() const override;

    void AddReportColumn(uint32_t param);
    void AddReportColumnFromParam(const VCM::CString& key);
    void SetColumnWidths();
    // The columns in list order.
    std::vector<uint32_t> GetColumns() const;
    wxListCtrl* GetColumnList() const { return m_pList; }
    bool IsLoaded() const { return m_bLoaded; }

    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);

protected:
    // Whether the columns of a stored text can be read (the issue lists are there online).
    bool CanReadStored();
    bool CheckColumns() const;
    void Move(int by);
    virtual void OnUpdatePreview(wxUpdateUIEvent& event);

    wxListCtrl* m_pList = nullptr; // "lstColumns"; null without the layout
    VRO::TReport m_tReport;
    unsigned int m_nTemplateID = 0;
    VDB::TReportParamType m_nType = 1;
    bool m_bLoaded = false; // the layout was there

private:
    void OnSize(wxSizeEvent& event);
};

class CReportUserChangesetParamsCtrl : public CReportChangesetParamsCtrl
{
public:
    CReportUserChangesetParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);

    VCM::CString GetParams() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    bool IsOk() const override;
    const std::vector<unsigned int>& GetUsers() const { return m_aUsers; }
    void OnSelectUsers(wxCommandEvent& event);

private:
    std::vector<unsigned int> m_aUsers;
};

class CReportRlsNoteChangesetParamsCtrl : public CReportChangesetParamsCtrl
{
public:
    CReportRlsNoteChangesetParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);

    VCM::CString GetParams() const override;
    VDB::CReportProperties GetProperties() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    bool IsOk() const override;
    void SetStreamLabels();
    void SetStreams(unsigned int base, unsigned int target);
    void OnBaseStream(wxCommandEvent& event);
    void OnTargetStream(wxCommandEvent& event);

protected:
    void OnUpdatePreview(wxUpdateUIEvent& event) override;

private:
    unsigned int m_nBaseStream = 0;
    unsigned int m_nTargetStream = 0;
};

// The columns a changeset report may add: those of its type not yet present.
class CReportChangesetParamSelectionDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ReportChangesetParamSelectionDlg";

    CReportChangesetParamSelectionDlg(wxWindow* parent, CReposNodeFactory* factory,
                                      VDB::TReportParamType type,
                                      const std::vector<uint32_t>& current);
    ~CReportChangesetParamSelectionDlg() override;

    // 5101 with a message when the layout cannot be had.
    int ShowModal() override;
    // The selected rows from top to bottom; true.
    bool GetSelectedParams(std::vector<uint32_t>& params) const;
    void SetColumnWidths();
    wxListCtrl* GetList() const { return m_pList; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpdateOk(wxUpdateUIEvent& event);
    void OnActivated(wxListEvent& event);

    wxListCtrl* m_pList = nullptr;
    [[maybe_unused]] CReposNodeFactory* m_pFactory; // not owned
    bool m_bLoaded = false;
};

// Registers the changeset controls in the chooser's table.
void RegisterChangesetParamsCtrls(CServices& services);

} // namespace TARNIX::VWX
