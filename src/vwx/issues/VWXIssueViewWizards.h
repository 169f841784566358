#pragma once

// The wizards that make a new issue view (a name page, then one filter page per issue type in
// the order the server lists the types) and a new view folder (a name page) under a folder of
// the repository's view tree. Finish adds the record under the connection's progress; a refused
// add keeps the wizard open on its last page with the message, so nothing typed is lost.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/issuecontrols/VWXIssueExpression.h"

#include <map>
#include <vector>

class wxCommandEvent;
class wxUpdateUIEvent;

namespace TARNIX::VRO
{
struct TIssueType;
struct TIssueView;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CIssueExpressionsGrid;
class CReposNodeFactory;
class CNewIssueViewWizard;
class CNewIssueViewFolderWizard;

class CNewIssueViewNamePg : public CWizardPage
{
public:
    explicit CNewIssueViewNamePg(CNewIssueViewWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetViewName() const { return VCM::CString(m_strName); }

private:
    wxString m_strName;
};

class CNewIssueViewFilterPg : public CWizardPage
{
public:
    CNewIssueViewFilterPg(CNewIssueViewWizard* wizard, const VRO::TIssueType& type,
                          TConnectionRef connection);
    bool OnExit(CWizard::TDirection direction) override;
    bool Exclude() const { return m_bExclude; }
    VCM::CString GetViewFilter() const { return m_strFilter; }
    CIssueExpressionsGrid* GetGrid() const { return m_pGrid; }

    void OnNew(wxCommandEvent& event);
    void OnAmend(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnExclude(wxCommandEvent& event);
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnUpdateSelected(wxUpdateUIEvent& event);

private:
    CNewIssueViewWizard* m_pWizard;
    VCM::CString m_strFilter;
    CIssueExpressionsGrid* m_pGrid = nullptr;
    bool m_bExclude = false;
    wxDECLARE_EVENT_TABLE();
};

class CNewIssueViewWizard : public CWizard
{
public:
    CNewIssueViewWizard(wxWindow* parent, CReposNodeFactory* factory, unsigned int userID,
                        unsigned int parentID);
    ~CNewIssueViewWizard() override;

    // Makes the pages and runs the wizard; true when the view was added.
    using CWizard::Run;
    bool Run();
    bool OnFinished() override;
    // Whether any filter page includes its type.
    bool CheckTypeIncluded() const;

    CNewIssueViewNamePg* GetNamePg() const { return m_pNamePg; }
    // The filter pages by issue type ID, in ascending ID order.
    const std::map<unsigned int, CNewIssueViewFilterPg*>& GetFilterPages() const
    {
        return m_mFilterPgs;
    }
    // The filter pages in the order they are shown.
    const std::vector<CNewIssueViewFilterPg*>& GetPageOrder() const { return m_aOrder; }

private:
    CReposNodeFactory* m_pFactory;
    unsigned int m_nUserID;
    unsigned int m_nParentID;
    CNewIssueViewNamePg* m_pNamePg = nullptr;
    std::map<unsigned int, CNewIssueViewFilterPg*> m_mFilterPgs;
    std::vector<CNewIssueViewFilterPg*> m_aOrder;
};

class CNewIssueViewFolderNamePg : public CWizardPage
{
public:
    explicit CNewIssueViewFolderNamePg(CNewIssueViewFolderWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetFolderName() const { return VCM::CString(m_strName); }

private:
    wxString m_strName;
};

class CNewIssueViewFolderWizard : public CWizard
{
public:
    CNewIssueViewFolderWizard(wxWindow* parent, CReposNodeFactory* factory, unsigned int userID,
                              unsigned int parentID);
    ~CNewIssueViewFolderWizard() override;

    using CWizard::Run;
    bool Run();
    bool OnFinished() override;
    CNewIssueViewFolderNamePg* GetNamePg() const { return m_pNamePg; }

private:
    CReposNodeFactory* m_pFactory;
    unsigned int m_nUserID;
    unsigned int m_nParentID;
    CNewIssueViewFolderNamePg* m_pNamePg = nullptr;
};

// Adds the record to the repository's view list under the connection's progress; the message
// of a refusal (or of an offline repository) is shown. True when added.
bool AddNewIssueView(CReposNodeFactory* factory, VRO::TIssueView& record);

} // namespace TARNIX::VWX
