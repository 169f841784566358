#pragma once

// The new policy set wizard: the scope (all repositories or one; within one repository all
// streams or one; all users, one group or one user) and a name. A scope that already has a
// set is refused at Finish; the set is then added through the connection's policy-set list,
// with the ID of the set to copy (0: none), which the server takes from 2006.4 on. A choice
// with nothing to choose is refused at Next. Every server wait runs under the connection's
// progress.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"

#include <map>

class wxChoice;
class wxTextCtrl;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CNewPolicySetReposPg;
class CNewPolicySetStreamPg;
class CNewPolicySetUserPg;
class CNewPolicySetNamePg;

class CNewPolicySetWizard : public CWizard
{
public:
    static constexpr int ID_ALL = 5103;
    static constexpr int ID_ONE = 5104;
    static constexpr int ID_USER = 5114;

    CNewPolicySetWizard(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                        unsigned int copyFromID);

    using CWizard::Run;
    // True only when a policy set was added on the server.
    bool Run();
    VCM::CString GetFarewellText() override;
    bool OnFinished() override;

    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }
    CNewPolicySetReposPg* GetReposPg() const { return m_pReposPg; }
    CNewPolicySetStreamPg* GetStreamPg() const { return m_pStreamPg; }
    CNewPolicySetUserPg* GetUserPg() const { return m_pUserPg; }
    CNewPolicySetNamePg* GetNamePg() const { return m_pNamePg; }
    bool IsRestrictedToRepository() const;
    unsigned int GetReposID() const;
    bool CanUseStream() const;
    bool IsRestrictedToStream() const;
    unsigned int GetStreamID() const;
    bool IsRestrictedToUser() const;
    unsigned int GetUserID() const;
    bool IsRestrictedToGroup() const;
    unsigned int GetGroupID() const;
    VCM::CString GetPolicysetName() const;
    VCM::CString GetDescription() const;
    // The ID the server gave the set added; 0 before.
    unsigned int GetAddedID() const { return m_nAddedID; }

private:
    VRM::IConnectionProxyBase* m_pConnection; // not owned
    unsigned int m_nCopyFromID;
    CNewPolicySetReposPg* m_pReposPg = nullptr; // pages: owned by the window
    CNewPolicySetStreamPg* m_pStreamPg = nullptr;
    CNewPolicySetUserPg* m_pUserPg = nullptr;
    CNewPolicySetNamePg* m_pNamePg = nullptr;
    CWizardFarewellPage* m_pFarewell = nullptr;
    unsigned int m_nAddedID = 0;
};

class CNewPolicySetReposPg : public CWizardPage
{
public:
    explicit CNewPolicySetReposPg(CNewPolicySetWizard* wizard);

    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;
    bool IsRestrictedToRepository() const { return !m_bAll; }
    bool CanUseStream() const { return !m_bAll; }
    unsigned int GetReposID() const;
    wxChoice* GetChoice() const { return m_pChoice; }

private:
    void OnUseAllRepos(wxCommandEvent& event);
    void OnUseOneRepos(wxCommandEvent& event);

    [[maybe_unused]] CNewPolicySetWizard* m_pWizard;
    wxChoice* m_pChoice = nullptr;
    bool m_bAll = true;
};

class CNewPolicySetStreamPg : public CWizardPage
{
public:
    explicit CNewPolicySetStreamPg(CNewPolicySetWizard* wizard);

    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    void PopulateStreamCmb();
    bool IsRestrictedToStream() const { return !m_bAll; }
    unsigned int GetStreamID() const;
    // The name of a stream listed; "[UNKNOWN]" for another.
    VCM::CString GetStreamName(unsigned int id) const;
    wxChoice* GetChoice() const { return m_pChoice; }

private:
    void OnUseAllRepos(wxCommandEvent& event);
    void OnUseOneRepos(wxCommandEvent& event);

    CNewPolicySetWizard* m_pWizard;
    wxChoice* m_pChoice = nullptr;
    bool m_bAll = true;
    std::map<unsigned int, VCM::CString> m_mNames; // of the streams listed
};

class CNewPolicySetUserPg : public CWizardPage
{
public:
    explicit CNewPolicySetUserPg(CNewPolicySetWizard* wizard);

    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    bool IsRestrictedToUser() const { return m_bUser; }
    bool IsRestrictedToGroup() const { return m_bGroup; }
    unsigned int GetUserID() const;
    unsigned int GetGroupID() const;
    // Names from the lists read when the page was made; "[UNKNOWN]" for an ID not in them.
    VCM::CString GetUserName(unsigned int id) const;
    VCM::CString GetGroupName(unsigned int id) const;
    wxChoice* GetUserChoice() const { return m_pUsers; }
    wxChoice* GetGroupChoice() const { return m_pGroups; }

private:
    void OnUseAllUsers(wxCommandEvent& event);
    void OnUseOneGroup(wxCommandEvent& event);
    void OnUseOneUser(wxCommandEvent& event);

    CNewPolicySetWizard* m_pWizard;
    wxChoice* m_pGroups = nullptr;
    wxChoice* m_pUsers = nullptr;
    bool m_bAll = true;
    bool m_bGroup = false;
    bool m_bUser = false;
    std::map<unsigned int, VCM::CString> m_mUsers;
    std::map<unsigned int, VCM::CString> m_mGroups;
};

class CNewPolicySetNamePg : public CWizardPage
{
public:
    explicit CNewPolicySetNamePg(CNewPolicySetWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;

    VCM::CString GetPolicysetName() const;
    VCM::CString GetDescription() const;
    wxTextCtrl* GetNameCtrl() const { return m_pName; }
    wxTextCtrl* GetDescriptionCtrl() const { return m_pDescription; }

private:
    wxTextCtrl* m_pName = nullptr;
    wxTextCtrl* m_pDescription = nullptr;
};

} // namespace TARNIX::VWX
