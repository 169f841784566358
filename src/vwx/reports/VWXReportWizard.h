#pragma once

// The wizard that makes a report in a folder of a repository's report tree, empty or from one
// of the server's templates: template, details, issue view (for templates whose parameters
// read an issue view), parameters (for templates with a parameter type) and a summary. Finish
// adds the report and uploads the template's stylesheets to it.

#include "vro/VROReport.h"
#include "vwx/dialogs/VWXWizard.h"

class wxChoice;
class wxListCtrl;
class wxListEvent;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CReportParamsCtrlBase;
class CReportWizard;
class IIssueViewTree;

class CReportWizTemplatePg : public CWizardPage
{
public:
    explicit CReportWizTemplatePg(CReportWizard* wizard);
    ~CReportWizTemplatePg() override;

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;

    VDB::TReportType GetTemplateType() const;
    unsigned int GetTemplateID() const;
    // False when no template is chosen.
    bool GetTemplate(VRO::TReportTemplate& out) const;
    wxChoice* GetCategoryChoice() const { return m_pCategory; }
    wxListCtrl* GetTemplateList() const { return m_pList; }

private:
    void OnSelectTemplateType(wxCommandEvent& event);
    void OnSelectTemplate(wxListEvent& event);
    void FillTemplates();
    void FillDescription();

    CReportWizard* m_pWizard;
    wxChoice* m_pCategory = nullptr;
    wxListCtrl* m_pList = nullptr;
    wxWindow* m_pDescription = nullptr;
    wxWindow* m_pTemplateLabel = nullptr;
    wxWindow* m_pDescriptionLabel = nullptr;
    VCM::CArray<VDB::TReportType> m_aCategories; // per choice item
    VCM::CArray<unsigned int> m_aTemplateIDs;    // per list item
    wxString m_strDescription;
    VRO::TReportTemplate m_tTemplate; // ID 0: none chosen
};

class CReportWizGenPg : public CWizardPage
{
public:
    explicit CReportWizGenPg(CReportWizard* wizard);

    void OnCreateControls() override;
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    CWizardPage* GetNext() override;
    VCM::CString GetReportName() const { return VCM::CString(m_strName.wc_str()); }
    VCM::CString GetDescription() const { return VCM::CString(m_strDescription.wc_str()); }

private:
    CReportWizard* m_pWizard;
    wxString m_strName;
    wxString m_strDescription;
};

class CReportWizIssueViewPg : public CWizardPage
{
public:
    explicit CReportWizIssueViewPg(CReportWizard* wizard);
    ~CReportWizIssueViewPg() override;

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    CWizardPage* GetNext() override;
    unsigned int GetIssueViewID() const;
    IIssueViewTree* GetTree() const { return m_pTree; }

private:
    void OnDynamicIssueView(wxCommandEvent& event);

    CReportWizard* m_pWizard;
    bool m_bDynamic = true;
    IIssueViewTree* m_pTree = nullptr;
};

class CReportWizParamsPg : public CWizardPage
{
public:
    explicit CReportWizParamsPg(CReportWizard* wizard);
    ~CReportWizParamsPg() override;

    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    CWizardPage* GetPrev() override;
    VCM::CString GetParams() const;
    VDB::CReportProperties GetProperties() const;
    CReportParamsCtrlBase* GetControl() const { return m_pCtrl; }

private:
    CReportWizard* m_pWizard;
    CReportParamsCtrlBase* m_pCtrl = nullptr; // a child window; null: none
    unsigned int m_nTemplateID = 0;           // the template the control was made for
};

class CReportWizFarewellPg : public CWizardFarewellPage
{
public:
    explicit CReportWizFarewellPg(CReportWizard* wizard);
    CWizardPage* GetPrev() override;

private:
    CReportWizard* m_pWizard;
};

class CReportWizard : public CWizard
{
public:
    CReportWizard(wxWindow* parent, CReposNodeFactory* factory, unsigned int parentFolderID);
    ~CReportWizard() override;

    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    using CWizard::Run;
    // True when the report was added.
    virtual bool Run();

    bool GetTemplate(VRO::TReportTemplate& out) const;
    VRO::CReposViewProxy* GetReposProxy() const;
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    bool ShowIssueViewPg() const;
    bool ShowParamsPg() const;
    // Made on the first Run (or MakePages).
    void MakePages();
    CReportWizTemplatePg* GetTemplatePg() const { return m_pTemplatePg; }
    CReportWizGenPg* GetGenPg() const { return m_pGenPg; }
    CReportWizIssueViewPg* GetIssueViewPg() const { return m_pIssueViewPg; }
    CReportWizParamsPg* GetParamsPg() const { return m_pParamsPg; }
    CReportWizFarewellPg* GetFarewellPg() const { return m_pFarewellPg; }
    // The record Finish added.
    const VRO::TReport& GetAddedReport() const { return m_tAdded; }

private:
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nParentFolderID;
    CReportWizTemplatePg* m_pTemplatePg = nullptr;
    CReportWizGenPg* m_pGenPg = nullptr;
    CReportWizIssueViewPg* m_pIssueViewPg = nullptr;
    CReportWizParamsPg* m_pParamsPg = nullptr;
    CReportWizFarewellPg* m_pFarewellPg = nullptr;
    VRO::TReport m_tAdded;
};

} // namespace TARNIX::VWX
