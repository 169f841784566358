#pragma once

// The wizard that turns a report into a template of the server's: details and category, the
// parameter type, the parameters the template supports (for a type other than "None") and a
// summary. Finish downloads the report's stylesheets and adds the template with them.

#include "vro/VROReport.h"
#include "vwx/dialogs/VWXWizard.h"

#include <wx/checklst.h>

class wxChoice;
class wxComboBox;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReportTemplateWizard;

class CReportTemplateParamFlagsCtrl : public wxCheckListBox
{
public:
    explicit CReportTemplateParamFlagsCtrl(wxWindow* parent);

    // Every parameter the type supports, ticked, in table order.
    void Populate(VDB::TReportParamType type);
    unsigned int GetFlags() const;

private:
    VCM::CArray<unsigned int> m_aBits; // per item
};

class CReportTemplateWizGenPg : public CWizardPage
{
public:
    explicit CReportTemplateWizGenPg(CReportTemplateWizard* wizard);

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetTemplateName() const { return VCM::CString(m_strName.wc_str()); }
    VCM::CString GetTemplateDescription() const { return VCM::CString(m_strDescription.wc_str()); }
    VDB::TReportType GetTemplateType() const;

private:
    CReportTemplateWizard* m_pWizard;
    wxString m_strName;
    wxString m_strDescription;
    wxChoice* m_pType = nullptr;
    VCM::CArray<VDB::TReportType> m_aTypes; // per choice item
};

class CReportTemplateWizParamTypePg : public CWizardPage
{
public:
    explicit CReportTemplateWizParamTypePg(CReportTemplateWizard* wizard);

    void OnCreateControls() override;
    CWizardPage* GetNext() override;
    // 1 when nothing is chosen.
    VDB::TReportParamType GetParamType() const;

private:
    CReportTemplateWizard* m_pWizard;
    wxComboBox* m_pParamType = nullptr;
    VCM::CArray<VDB::TReportParamType> m_aTypes; // per item
};

class CReportTemplateWizParamFlagsPg : public CWizardPage
{
public:
    explicit CReportTemplateWizParamFlagsPg(CReportTemplateWizard* wizard);

    bool OnEnter(CWizard::TDirection direction) override;
    unsigned int GetParamFlags() const { return m_pList->GetFlags(); }
    CReportTemplateParamFlagsCtrl* GetList() const { return m_pList; }

private:
    CReportTemplateWizard* m_pWizard;
    CReportTemplateParamFlagsCtrl* m_pList;
    VDB::TReportParamType m_nFilledFor = 1;
};

class CReportTemplateWizFarewellPg : public CWizardFarewellPage
{
public:
    explicit CReportTemplateWizFarewellPg(CReportTemplateWizard* wizard);
    CWizardPage* GetPrev() override;

private:
    CReportTemplateWizard* m_pWizard;
};

class CReportTemplateWizard : public CWizard
{
public:
    CReportTemplateWizard(wxWindow* parent, VRO::CReposViewProxy* repos,
                          const VRO::TReport& report);
    ~CReportTemplateWizard() override;

    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    using CWizard::Run;
    // True when the template was added.
    virtual bool Run();
    void MakePages();

    const VRO::TReport& GetOrigReport() const { return m_tReport; }
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }
    VDB::TReportParamType GetParamType() const;
    const VRO::TReportTemplate& GetTemplate() const { return m_tTemplate; }
    CReportTemplateWizGenPg* GetGenPg() const { return m_pGenPg; }
    CReportTemplateWizParamTypePg* GetParamTypePg() const { return m_pParamTypePg; }
    CReportTemplateWizParamFlagsPg* GetParamFlagsPg() const { return m_pParamFlagsPg; }
    CReportTemplateWizFarewellPg* GetFarewellPg() const { return m_pFarewellPg; }

private:
    VRO::CReposViewProxy* m_pRepos; // not owned
    VRO::TReport m_tReport;
    VRO::TReportTemplate m_tTemplate;
    CReportTemplateWizGenPg* m_pGenPg = nullptr;
    CReportTemplateWizParamTypePg* m_pParamTypePg = nullptr;
    CReportTemplateWizParamFlagsPg* m_pParamFlagsPg = nullptr;
    CReportTemplateWizFarewellPg* m_pFarewellPg = nullptr;
};

} // namespace TARNIX::VWX
