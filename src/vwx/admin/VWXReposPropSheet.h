#pragma once

// The property sheet of one repository: its name and change ID formats (General), who may do
// what at its root (File, Stream, Report and Issue View Security), which issues submits
// require (Issue Requirements) and its custom actions, the last four as its access word
// allows. Nothing is written before OK, which sends each changed item in a fixed order, one
// call each: a refused rename or format write leaves the later formats to be written but
// skips every permission and custom-action step; a false OK keeps the sheet open.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxButton;
class wxTextCtrl;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposPropSheetGenPg;
class CReposPropSheetSecurityPg;
class CReposPropSheetStreamSecurityPg;
class CReposPropSheetIssueSecurityPg;
class CReposPropSheetReportSecurityPg;
class CReposPropSheetIssueViewSecurityPg;
class IStreamSheetStep;

class CReposPropSheet : public CTreeBookPropertySheet
{
public:
    CReposPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos);

    bool OnOk() override;
    // True when OK renamed the repository; its new name in `name`.
    bool HaveRenamedRepos(VCM::CString& name);
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }

    CReposPropSheetGenPg* GetGeneralPage() const { return m_pGeneral; }
    CReposPropSheetSecurityPg* GetFilePage() const { return m_pFile; }
    CReposPropSheetStreamSecurityPg* GetStreamPage() const { return m_pStream; }
    CReposPropSheetIssueSecurityPg* GetIssuePage() const { return m_pIssues; }
    CReposPropSheetReportSecurityPg* GetReportPage() const { return m_pReports; }
    CReposPropSheetIssueViewSecurityPg* GetIssueViewPage() const { return m_pIssueViews; }
    CPropertySheetPageBase* GetCustomActionsPage() const { return m_pActions; }

private:
    VRO::CReposViewProxy* m_pRepos; // not owned
    CReposPropSheetGenPg* m_pGeneral = nullptr;
    CReposPropSheetSecurityPg* m_pFile = nullptr;
    CReposPropSheetStreamSecurityPg* m_pStream = nullptr;
    CReposPropSheetIssueSecurityPg* m_pIssues = nullptr;
    CReposPropSheetReportSecurityPg* m_pReports = nullptr;
    CReposPropSheetIssueViewSecurityPg* m_pIssueViews = nullptr;
    CPropertySheetPageBase* m_pActions = nullptr; // from the custom actions' page maker
    IStreamSheetStep* m_pActionsStep = nullptr;
    bool m_bRenameDone = false;
};

class CReposPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CReposPropSheetGenPg(CReposPropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

    VCM::CString GetReposName() const { return m_strName; }
    VCM::CString GetChangeFormat() const { return m_strChangeFormat; }
    VCM::CString GetVersionChangeFormat() const { return m_strVersionFormat; }
    // The formats were read from the repository; formats never read are never sent.
    bool FormatsLoaded() const { return m_bFormatsLoaded; }
    // The version change ID format has its row (servers from 2013.2).
    bool HasVersionFormat() const { return m_bVersionRow; }
    bool IsReadOnly() const { return m_bReadOnly; }

    void OnAdd(wxCommandEvent& event);
    void OnAddVersion(wxCommandEvent& event);
    // The placeholder choices each Add offers: their names, in order.
    static VCM::CArray<VCM::CString> PlaceholderNames(bool version);

private:
    void AppendPlaceholder(bool version);

    CReposPropSheet* m_pSheet;
    VCM::CString m_strName;
    VCM::CString m_strChangeFormat;
    VCM::CString m_strVersionFormat;
    bool m_bFormatsLoaded = false;
    bool m_bVersionRow = false;
    bool m_bReadOnly = true;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
