#pragma once

// The Submit Issues wizard, run before a workspace changeset goes to the server: which of the
// issues active in the workspace go with it, the action performed on each, who owns each issue
// afterwards, and one description and completion time for all of them. It changes nothing
// itself; the submit carries the choices.
//
// Every choice lives in the pages' own records (the check states and the chosen candidate of
// each row), never only in a toolkit control, so GetDetails reads a copy that no window owns.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROUserIssue.h"
#include "vwx/dialogs/VWXWizard.h"

#include <memory>
#include <vector>

class wxCheckListBox;
class wxListCtrl;
class wxListEvent;

namespace TARNIX::VWX
{

class CMappingNodeFactory;
class CReposNodeFactory;
class CUserIssueActionMgr;
class CIssueSubmitWizIssuesPg;
class CIssueSubmitWizActionsPg;
class CIssueSubmitWizEndUsersPg;
class CIssueSubmitWizDescriptionPg;
class CIssueSubmitWizFarewellPg;

struct TIssueActions
{
    VRO::TUserIssue m_tIssue;
    VCM::CArray<VRO::TIssueAction> m_aActions; // in the order of the state's valid actions
    unsigned int m_nDefaultAction = 0;         // the type's default submit action
};

struct TIssueEndUser
{
    bool m_bGroup = false; // also for "[None]"
    unsigned int m_nID = 0;
    VCM::CString m_strName;
};

struct TIssueEndUsers
{
    VRO::TUserIssue m_tIssue;
    VCM::CArray<TIssueEndUser> m_aUsers;
};

class CIssueSubmitWizard : public CWizard
{
public:
    CIssueSubmitWizard(wxWindow* parent, CMappingNodeFactory* factory,
                       const VCM::CString& description, bool forced);
    // The same for the workspace of that ID in the repository.
    CIssueSubmitWizard(wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID,
                       const VCM::CString& description, bool forced);
    ~CIssueSubmitWizard() override;

    using CWizard::Run;
    virtual bool Run();
    bool ShowIssuesPage(bool recompute);
    bool ShowActionsPage(bool recompute);
    bool ShowEndUsersPage(bool recompute);
    bool ShowDescriptionPage(bool recompute);
    VCM::CString GetFarewellText() override;
    bool GetDetails(VCM::CArray<VRO::TIssue>& issues, VCM::CArray<unsigned int>& actionIDs,
                    VCM::CArray<unsigned int>& endUserIDs, VCM::CString& description,
                    VCM::CString& completionTime);
    bool CheckMandatoryFields(const VRO::TUserIssue& issue, const VRO::TIssueAction& action);
    bool OnFinished() override;

    bool IsForced() const { return m_bForced; }
    CMappingNodeFactory* GetMappingFactory() const { return m_pFactory; }
    CReposNodeFactory* GetReposFactory() const { return m_pRepos; }
    unsigned int GetWorkspaceID() const { return m_nWorkspaceID; }
    const VCM::CString& GetDefaultDescription() const { return m_strDescription; }
    CIssueSubmitWizIssuesPg* GetIssuesPage() const { return m_pIssues; }
    CIssueSubmitWizActionsPg* GetActionsPage() const { return m_pActions; }
    CIssueSubmitWizEndUsersPg* GetEndUsersPage() const { return m_pEndUsers; }
    CIssueSubmitWizDescriptionPg* GetDescriptionPage() const { return m_pDescription; }
    CIssueSubmitWizFarewellPg* GetFarewellPage() const { return m_pFarewell; }
    // The page after or before a page, as the decisions say.
    CWizardPage* NextAfter(int page);
    CWizardPage* PrevBefore(int page);
    // Opens the issue in a window of its own.
    void OpenIssue(unsigned int issueID);

    // The hours of one issue's action when they are shared between `count` issues, read and
    // written with a "." whatever the user's locale.
    static VCM::CString ShareOfHours(const VCM::CString& hours, int count);

private:
    CMappingNodeFactory* m_pFactory; // not owned; may be null
    CReposNodeFactory* m_pRepos;     // not owned
    unsigned int m_nWorkspaceID;
    VCM::CString m_strDescription;
    bool m_bForced;
    bool m_bIssuesShown = false;
    bool m_bActionsNeeded = false;
    bool m_bEndUsersNeeded = false;
    bool m_bDescriptionNeeded = false;
    std::unique_ptr<CUserIssueActionMgr> m_pActionMgr;
    CIssueSubmitWizIssuesPg* m_pIssues = nullptr;
    CIssueSubmitWizActionsPg* m_pActions = nullptr;
    CIssueSubmitWizEndUsersPg* m_pEndUsers = nullptr;
    CIssueSubmitWizDescriptionPg* m_pDescription = nullptr;
    CIssueSubmitWizFarewellPg* m_pFarewell = nullptr;
    bool m_bOnStack = false;
};

class CIssueSubmitWizIssuesPg : public CWizardPage
{
public:
    static constexpr int ID_EDIT_ISSUE = 20126;
    static constexpr int ID_ACTIVATE_ISSUE = 20118;

    explicit CIssueSubmitWizIssuesPg(CIssueSubmitWizard* wizard);
    void Populate();
    void GetSelectedIssues(VCM::CArray<VRO::TUserIssue>& out) const;
    // The rows as shown and their check states (tests read them).
    const std::vector<VRO::TUserIssue>& GetIssues() const { return m_aIssues; }
    void SetChecked(int row, bool checked);
    wxCheckListBox* GetList() const { return m_pList; }

    CWizardPage* GetPrev() override { return nullptr; }
    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;

    void OnEditIssue(wxCommandEvent& event);
    void OnActivateIssue(wxCommandEvent& event);

private:
    void OnUpdateEditIssue(wxUpdateUIEvent& event);
    void OnToggled(wxCommandEvent& event);

    CIssueSubmitWizard* m_pWizard;
    std::vector<VRO::TUserIssue> m_aIssues;
    std::vector<bool> m_aChecked;
    wxCheckListBox* m_pList = nullptr;
};

class CIssueSubmitWizActionsPg : public CWizardPage
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"IssueSubmitActionsPg";

    explicit CIssueSubmitWizActionsPg(CIssueSubmitWizard* wizard);
    void Populate(const VCM::CArray<TIssueActions>& entries);
    bool GetSelectedIssueAction(unsigned int issueID, VRO::TIssueAction& out) const;
    const VCM::CArray<TIssueActions>& GetEntries() const { return m_aEntries; }
    // Makes the candidate the row's choice.
    void Choose(int row, int candidate);
    wxListCtrl* GetList() const { return m_pList; }

    CWizardPage* GetPrev() override;
    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;

    void SelectAction();

private:
    void OnSelectAction(wxCommandEvent&) { SelectAction(); }
    void OnEditIssue(wxCommandEvent& event);
    void OnUpdateSelectAction(wxUpdateUIEvent& event);
    void OnUserDblClick(wxListEvent&) { SelectAction(); }
    long SelectedRow() const;

    CIssueSubmitWizard* m_pWizard;
    VCM::CArray<TIssueActions> m_aEntries;
    std::vector<int> m_aChosen; // per row, the chosen candidate; -1 none
    wxListCtrl* m_pList = nullptr;
};

class CIssueSubmitWizEndUsersPg : public CWizardPage
{
public:
    static constexpr int ID_CHANGE_USER = 5000;

    explicit CIssueSubmitWizEndUsersPg(CIssueSubmitWizard* wizard);
    void Populate(const VCM::CArray<TIssueEndUsers>& entries);
    bool GetIssueEndUser(unsigned int issueID, TIssueEndUser& out) const;
    const VCM::CArray<TIssueEndUsers>& GetEntries() const { return m_aEntries; }
    void Choose(int row, int candidate);
    wxListCtrl* GetList() const { return m_pList; }

    CWizardPage* GetPrev() override;
    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;

    void SelectEndUser();

private:
    void OnSelectEndUser(wxCommandEvent&) { SelectEndUser(); }
    void OnUpdateSelectEndUser(wxUpdateUIEvent& event);
    void OnUserDblClick(wxListEvent&) { SelectEndUser(); }
    long SelectedRow() const;

    CIssueSubmitWizard* m_pWizard;
    VCM::CArray<TIssueEndUsers> m_aEntries;
    std::vector<int> m_aChosen;
    wxListCtrl* m_pList = nullptr;
};

class CIssueSubmitWizDescriptionPg : public CWizardPage
{
public:
    explicit CIssueSubmitWizDescriptionPg(CIssueSubmitWizard* wizard);
    VCM::CString GetDescription() const { return m_strDescription; }
    VCM::CString GetCompletionTime() const { return m_strTime; }
    void SetTexts(const VCM::CString& description, const VCM::CString& time);

    CWizardPage* GetPrev() override;
    CWizardPage* GetNext() override;
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;

private:
    CIssueSubmitWizard* m_pWizard;
    wxString m_strDescription;
    wxString m_strTime;
};

class CIssueSubmitWizFarewellPg : public CWizardFarewellPage
{
public:
    explicit CIssueSubmitWizFarewellPg(CIssueSubmitWizard* wizard);
    CWizardPage* GetPrev() override;
    CWizardPage* GetNext() override { return nullptr; }

private:
    CIssueSubmitWizard* m_pWizard;
};

// Runs the wizard for a workspace's submit and fills the details the submit carries; false when
// the user cancelled.
bool RunIssueSubmitWizard(wxWindow* parent, CMappingNodeFactory* factory,
                          const VCM::CString& description, struct TIssueSubmitDetails& details);

} // namespace TARNIX::VWX
