#pragma once

// The property sheet of one report: General, Projects, Streams, Issue View, Dates, Components,
// XSLT and Security, Projects and Issue View by the user's repository access and XSLT only for
// a report with a parameter type. It edits a copy of the stored record; OK writes the record
// and then, when changed, the permissions. Pages the sheet does not show leave their part of
// the record as it was stored.

#include "vro/VROReport.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <wx/checklst.h>

class wxChoice;
class wxDatePickerCtrl;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CReportParamsCtrlBase;
class CReportPropSheet;
class IIssueViewTree;
class IStreamTree;
class CStreamSelectionInterface;

class CReportPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetGenPg(CReportPropSheet* sheet);
    ~CReportPropSheetGenPg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;

    VCM::CString GetReportName() const;
    VCM::CString GetReportDescription() const;
    VCM::CString GetReportFileExtension() const;
    VDB::TReportRecord::ExportType GetReportExportType() const;

private:
    CReportPropSheet* m_pSheet;
    wxString m_strName;
    wxString m_strDescription;
    wxString m_strFileExtension;
    VCM::CArray<VDB::TReportRecord::ExportType> m_aExportTypes; // per row of "cmbType"
};

// The users and groups that may use a report (type 16) or a report folder (type 32).
class CReportAccessPgBase : public CPropertySheetPageBase, public CPermissionsCtrl
{
public:
    CReportAccessPgBase(CPropertySheetBase* sheet, VDB::TPermissionType type,
                        const VRO::TReport& record, VRO::CReposViewProxy* repos);
    ~CReportAccessPgBase() override;

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

private:
    VDB::TPermissionType m_eType;
    const VRO::TReport& m_rRecord;
    VRO::CReposViewProxy* m_pRepos;
};

class CReportPropSheetAccessPg : public CReportAccessPgBase
{
public:
    explicit CReportPropSheetAccessPg(CReportPropSheet* sheet);
};

class CReportPropSheetStreamPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetStreamPg(CReportPropSheet* sheet);
    ~CReportPropSheetStreamPg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    // 0: all streams.
    unsigned int GetStreamID() const;
    IStreamTree* GetTree() const { return m_pTree; }

private:
    void OnIncludeStream(wxCommandEvent& event);
    void UpdateEnabling();

    CReportPropSheet* m_pSheet;
    bool m_bIncludeAll = true;
    unsigned int m_nStoredID = 0; // kept while the tree names no stream
    IStreamTree* m_pTree = nullptr;
};

class CReportPropSheetProjectPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetProjectPg(CReportPropSheet* sheet);
    ~CReportPropSheetProjectPg() override;

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    // 0: all project items; 0xFFFFFFFF: chosen at generation.
    unsigned int GetStreamDataID();

private:
    void OnIncludeProject(wxCommandEvent& event);
    void UpdateEnabling();

    CReportPropSheet* m_pSheet;
    CStreamSelectionInterface* m_pTree = nullptr;
    bool m_bIncludeAll = true;
    bool m_bAskAtGeneration = false;
    unsigned int m_nStoredID = 0;
};

class CReportPropSheetIssueViewPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetIssueViewPg(CReportPropSheet* sheet);
    ~CReportPropSheetIssueViewPg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    // 0: asked at generation.
    unsigned int GetIssueViewID() const;
    IIssueViewTree* GetTree() const { return m_pTree; }

private:
    void OnDynamicIssueView(wxCommandEvent& event);
    void UpdateEnabling();

    CReportPropSheet* m_pSheet;
    bool m_bAskAtGeneration = true;
    unsigned int m_nStoredID = 0;
    IIssueViewTree* m_pTree = nullptr;
};

class CReportPropSheetDatePg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetDatePg(CReportPropSheet* sheet);
    ~CReportPropSheetDatePg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;

    VDB::TReportDateType GetStartDateType() const;
    VDB::TReportDateType GetEndDateType() const;
    VDB::TReportDateType GetIntervalType() const;
    VCM::CTimestamp GetStartDateAt() const;
    VCM::CTimestamp GetEndDateAt() const;
    VDB::TReportInterval GetInterval() const;

private:
    void OnRadioButton(wxCommandEvent& event);
    void UpdateEnabling();

    CReportPropSheet* m_pSheet;
    bool m_bStartAll = true, m_bStartAt = false, m_bStartAsk = false;
    bool m_bEndAll = true, m_bEndAt = false, m_bEndAsk = false;
    bool m_bIntervalAuto = true, m_bIntervalAt = false, m_bIntervalAsk = false;
    wxDatePickerCtrl* m_pStart = nullptr;
    wxDatePickerCtrl* m_pEnd = nullptr;
    wxChoice* m_pInterval = nullptr;
};

// The XML components as ticks; rows the user's access does not offer keep their stored bits.
class CReportFiltersCtrl : public wxCheckListBox
{
public:
    CReportFiltersCtrl(wxWindow* parent, unsigned int flags, bool readOnly, unsigned int access);
    ~CReportFiltersCtrl() override;

    // The bits of the ticked rows.
    unsigned int GetReportFilters() const;
    // Every bit a row of the list stands for.
    unsigned int GetOfferedBits() const;

private:
    VCM::CArray<unsigned int> m_aValues; // per row
};

class CReportPropSheetMandPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetMandPg(CReportPropSheet* sheet);
    ~CReportPropSheetMandPg() override;

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    // The ticked rows, and the stored bits of the rows not offered.
    unsigned int GetFlags() const;
    CReportFiltersCtrl* GetList() const { return m_pList; }

private:
    CReportPropSheet* m_pSheet;
    CReportFiltersCtrl* m_pList = nullptr;
};

class CReportPropSheetXSLTPg : public CPropertySheetPageBase
{
public:
    explicit CReportPropSheetXSLTPg(CReportPropSheet* sheet);
    ~CReportPropSheetXSLTPg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

    bool HasControl() const { return m_pCtrl != nullptr; }
    // Without a control: the stored text and properties.
    VCM::CString GetParams() const;
    VDB::CReportProperties GetProperties() const;
    CReportParamsCtrlBase* GetControl() const { return m_pCtrl; }

private:
    CReportPropSheet* m_pSheet;
    CReportParamsCtrlBase* m_pCtrl = nullptr; // a child window; null: none for the type
};

class CReportPropSheet : public CTreeBookPropertySheet
{
public:
    CReportPropSheet(wxWindow* parent, CReposNodeFactory* factory, unsigned int reportID,
                     bool readOnly);
    ~CReportPropSheet() override;

    // 5101 without showing anything when the report could not be read.
    int RunPropertySheet() override;
    bool OnOk() override;

    const VRO::TReport& GetUpdatedReport() const { return m_tUpdated; }
    const VRO::TReport& GetOrigReport() const { return m_tStored; }
    VRO::CReposViewProxy* GetReposProxy() const;
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    unsigned int GetReposAccess() const;
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsFound() const { return m_bFound; }

    CReportPropSheetGenPg* GetGenPg() const { return m_pGenPg; }
    CReportPropSheetProjectPg* GetProjectPg() const { return m_pProjectPg; }
    CReportPropSheetStreamPg* GetStreamPg() const { return m_pStreamPg; }
    CReportPropSheetIssueViewPg* GetIssueViewPg() const { return m_pIssueViewPg; }
    CReportPropSheetDatePg* GetDatePg() const { return m_pDatePg; }
    CReportPropSheetMandPg* GetMandPg() const { return m_pMandPg; }
    CReportPropSheetXSLTPg* GetXSLTPg() const { return m_pXSLTPg; }
    CReportPropSheetAccessPg* GetAccessPg() const { return m_pAccessPg; }

private:
    void CommonConstruct();

    CReposNodeFactory* m_pFactory; // not owned
    CReportPropSheetGenPg* m_pGenPg = nullptr;
    CReportPropSheetProjectPg* m_pProjectPg = nullptr;
    CReportPropSheetStreamPg* m_pStreamPg = nullptr;
    CReportPropSheetIssueViewPg* m_pIssueViewPg = nullptr;
    CReportPropSheetDatePg* m_pDatePg = nullptr;
    CReportPropSheetMandPg* m_pMandPg = nullptr;
    CReportPropSheetXSLTPg* m_pXSLTPg = nullptr;
    CReportPropSheetAccessPg* m_pAccessPg = nullptr;
    bool m_bReadOnly;
    bool m_bFound = false; // the report was read
    VRO::TReport m_tStored;
    VRO::TReport m_tUpdated;
};

} // namespace TARNIX::VWX
