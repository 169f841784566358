#pragma once

// The register-server wizard: registers a server in the connection database or changes a
// registration. Pages: type, server, authentication, user, farewell; which of them a
// registration visits depends on its kind:
//
// | kind       | condition                               | pages                             |
// |------------|-----------------------------------------|-----------------------------------|
// | local      | an existing local registration          | type, farewell                    |
// | evaluation | shared, "chkEvaluation" set             | type, server, farewell            |
// | shared     | otherwise                               | type, server, authentication, user |
// |            |                                         | (skipped for kind 2), farewell    |
//
// The record is filled from the pages each time the farewell page is entered and written to
// the database only by Finish; Cancel leaves the database as it was. The connection test runs
// in the background behind the program's connect window and changes nothing stored.
//
// The evaluation account. An evaluation registration logs in with an account the wizard
// supplies: its user name and password are two settings of the GUI state file (group
// "WizRegisterServer", keys "EvaluationUser" and "EvaluationPassword"), read when the record
// is filled and never shown, logged or traced. The two texts that name the account keep the
// built-in name whatever the setting holds.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"

#include <memory>

namespace TARNIX::VRM
{
class CServerInfo;
enum TAuthentication : unsigned int;
} // namespace TARNIX::VRM

namespace TARNIX::VWX
{

class CRegServerTypePage;
class CRegServerSelPage;
class CRegServerAuthPage;
class CRegServerUserPage;
class CRegServerFwellPage;

class CRegServerWizard : public CWizard
{
public:
    CRegServerWizard(wxWindow* parent, const VRM::CServerInfo& info);
    ~CRegServerWizard() override;

    // Runs from the type page; true when finished and the record was stored.
    using CWizard::Run;
    bool Run();
    VRM::CServerInfo GetServerInfo() const;
    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    void UpdateServerInfo();
    // Connects once with the record as the summary shows it; true when the login succeeded.
    bool TestConnection();

    CRegServerTypePage* GetTypePage() const { return m_pTypePage; }
    CRegServerSelPage* GetSelPage() const { return m_pSelPage; }
    CRegServerAuthPage* GetAuthPage() const { return m_pAuthPage; }
    CRegServerUserPage* GetUserPage() const { return m_pUserPage; }
    CRegServerFwellPage* GetFwellPage() const { return m_pFwellPage; }

    VCM::CString GetServer() const;
    int GetPortNumber() const;
    VCM::CString GetHostname() const;
    bool GetAutoConnect() const;
    bool GetAutoConnectAfterFailure() const;
    VRM::TAuthentication GetAuthenticationType() const;
    bool GetUsingSSL() const;
    VCM::CString GetUsername() const;
    VCM::CString GetPassword() const;
    bool GetPromptForPsw() const { return false; }

    bool IsLocalKind() const;
    bool IsEvaluationKind() const;
    // Whether a server has answered the search the wizard started with (new registrations
    // with a server registered already); false for an existing record.
    bool ServersOnNetwork() const;
    bool IsUpdate() const { return m_bUpdate; }

private:
    std::unique_ptr<VRM::CServerInfo> m_pInfo; // the record; filled by UpdateServerInfo
    CRegServerTypePage* m_pTypePage = nullptr; // the pages are windows of the wizard
    CRegServerSelPage* m_pSelPage = nullptr;
    CRegServerAuthPage* m_pAuthPage = nullptr;
    CRegServerUserPage* m_pUserPage = nullptr;
    CRegServerFwellPage* m_pFwellPage = nullptr;
    bool m_bUpdate;                // the given record was registered: Finish updates it
    bool m_bSearchDecides = false; // the search's first answer may change the type page
};

class CRegServerFwellPage : public CWizardPage
{
public:
    explicit CRegServerFwellPage(CRegServerWizard* wizard);

    CWizardPage* GetPrev() override;
    bool OnEnter(CWizard::TDirection direction) override;
    void OnTestConnection(wxCommandEvent& event);

private:
    CRegServerWizard* m_pWizard;
};

// Registers a new server with the wizard; once it is stored, the server trees list it and it
// connects in the background. True when a server was registered (its record then in
// registered, when given). A registration of a server, port and user already registered takes
// the older one's place.
bool RegisterNewServer(wxWindow* parent, VRM::CServerInfo* registered = nullptr);
// Changes a registration with the wizard; true (the record stored in info) when finished.
bool EditRegistration(wxWindow* parent, VRM::CServerInfo& info);

} // namespace TARNIX::VWX
