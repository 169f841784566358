#pragma once

// The user wizard: a new user account or a change to one. Pages: the user's details, the
// ways the user authenticates, the groups (only when the server has any) and a summary.
// Nothing reaches the server before Finish; then the record goes through the connection's
// user list, followed by one membership call per group ticked or unticked on the groups page
// (only rows the page showed: a membership of a group the page never listed is kept).
//
// A password is only ever sent: the boxes show "*****" for a user who has one, an untouched
// password is sent empty (the server keeps the old one), and no password is logged, shown or
// kept beyond the wizard.

#include "vcm/VCMArray.h"
#include "vro/VROUserEnum.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwxusers/VWXCheckedIds.h"

class wxCheckBox;
class wxCheckListBox;
class wxStaticText;
class wxTextCtrl;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CWzPgUserName;
class CWzPgUserAuth;
class CWzPgUserGroups;

class CWizardUser : public CWizard
{
public:
    explicit CWizardUser(wxWindow* parent);
    CWizardUser(wxWindow* parent, const VRO::TUser& user);
    ~CWizardUser() override;

    // Builds the pages, runs the wizard and stores the result: true when Finish was pressed,
    // the record was stored and every membership call succeeded.
    using CWizard::Run;
    bool Run(VRM::IConnectionProxyBase* connection);
    // The record was stored (also when a membership call was then refused).
    bool WasStored() const { return m_bStored; }

    const VRO::TUser& GetUser() const { return m_tUser; }
    CWzPgUserName* GetNamePage() const { return m_pNamePage; }
    CWzPgUserAuth* GetAuthPage() const { return m_pAuthPage; }
    CWzPgUserGroups* GetGroupsPage() const { return m_pGroupsPage; }
    VCM::CArray<unsigned int>& GetUserGroupMap() { return m_tUser.m_aGroupIDs; }
    bool HasUserNameChanged() const;
    bool IsEdit() const { return m_bEdit; }
    VCM::CString GetFarewellText() override;

private:
    bool Store(VRM::IConnectionProxyBase* connection, bool withGroups);
    void Say(const wchar_t* format) const;

    CWzPgUserName* m_pNamePage = nullptr;
    CWzPgUserAuth* m_pAuthPage = nullptr;
    CWzPgUserGroups* m_pGroupsPage = nullptr;
    CWizardPage* m_pFarewell = nullptr;
    bool m_bEdit;
    VRO::TUser m_tUser;
    bool m_bStored = false;
};

class CWzPgUserName : public CWizardPage
{
public:
    explicit CWzPgUserName(CWizardUser* wizard);

    void OnCreateControls() override;
    VCM::CString GetUserName() const { return m_strName; }
    VCM::CString GetDescription() const { return m_strDescription; }
    VCM::CString GetEmailAddress() const { return m_strEmail; }
    bool GetIsLocked() const { return m_bLocked; }
    void SetUserName(const VCM::CString& name);
    bool HasUserNameChanged() const;
    wxTextCtrl* GetNameBox() const { return m_pName; }

private:
    [[maybe_unused]] CWizardUser* m_pWizard;
    wxString m_strName;
    wxString m_strEmail;
    wxString m_strDescription;
    bool m_bLocked;
    wxTextCtrl* m_pName = nullptr;
};

class CWzPgUserAuth : public CWizardPage
{
public:
    enum TControlID : int
    {
        ID_DOMAIN_AUTH = 20213,
        ID_PASSWORD_AUTH = 20214,
        ID_CERTIFICATE_AUTH = 20215,
        ID_PASSWORD = 20216,
    };

    explicit CWzPgUserAuth(CWizardUser* wizard);
    ~CWzPgUserAuth() override;

    bool OnExit(CWizard::TDirection direction) override;
    bool IsPassAuth() const { return m_bPassword; }
    VCM::CString GetPassword() const;
    VCM::CString GetNTCredentials() const;
    VCM::CString GetCertCommonName() const;
    bool IsUnixAuth() const { return m_bUnix; }
    bool PasswordChanged() const { return m_bPasswordChanged; }
    void EnableControls();

    void OnCheckNTAuth(wxCommandEvent& event);
    void OnCheckPassAuth(wxCommandEvent& event);
    void OnCheckCertAuth(wxCommandEvent& event);
    void OnEditPassword(wxCommandEvent& event);

    wxTextCtrl* GetPasswordBox() const { return m_pPassword; }
    wxTextCtrl* GetRepeatBox() const { return m_pRepeat; }

private:
    void BuildControls();

    CWizardUser* m_pWizard;
    bool m_bPassword;
    bool m_bDomain;
    bool m_bCertificate;
    bool m_bUnix;
    wxString m_strPassword; // read from the boxes when leaving; wiped with the page
    wxString m_strRepeat;
    wxString m_strDomain;
    wxString m_strCertificate;
    wxStaticText* m_pDomainLabel = nullptr;
    wxTextCtrl* m_pDomain = nullptr;
    wxStaticText* m_pPasswordLabel = nullptr;
    wxTextCtrl* m_pPassword = nullptr;
    wxStaticText* m_pRepeatLabel = nullptr;
    wxTextCtrl* m_pRepeat = nullptr;
    wxStaticText* m_pCertificateLabel = nullptr;
    wxTextCtrl* m_pCertificate = nullptr;
    bool m_bPasswordChanged = false;
    bool m_bReady = false;

    wxDECLARE_EVENT_TABLE();
};

class CWzPgUserGroups : public CWizardPage
{
public:
    CWzPgUserGroups(CWizardUser* wizard, VRM::IConnectionProxyBase* connection);

    bool OnExit(CWizard::TDirection direction) override;
    bool AreGroups() const { return m_oRows.GetListed().GetCount() > 0; }
    bool GetFirstRequiredId(unsigned int& id) { return m_oRows.GetFirst(id); }
    bool GetNextRequiredId(unsigned int& id) { return m_oRows.GetNext(id); }
    // The groups the page listed, in row order.
    const VCM::CArray<unsigned int>& GetListedIds() const { return m_oRows.GetListed(); }
    wxCheckListBox* GetList() const { return m_pList; }

private:
    void PopulateListBox(VRM::IConnectionProxyBase* connection);

    CWizardUser* m_pWizard;
    wxCheckListBox* m_pList = nullptr;
    CCheckedIds m_oRows;
};

} // namespace TARNIX::VWX
