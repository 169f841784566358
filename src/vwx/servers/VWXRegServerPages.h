#pragma once

// The input pages of the register-server wizard: the server type, the server with the servers
// answering on the local network, the authentication kind, and the user name with password.
// Each page keeps what it edits in members of its own, moved to and from its controls by the
// toolkit's validators; the wizard reads them through the accessors when the farewell page is
// entered. A page that was never shown answers with the registration's own values, so that
// editing a registration never blanks what the user did not see.

#include "vcm/VCMString.h"
#include "vrm/VRMServerFinder.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/dialogs/VWXWizard.h"

#include <wx/timer.h>

class wxListCtrl;
class wxListEvent;
class wxRadioButton;

namespace TARNIX::VWX
{

class CRegServerWizard;

// Where the pages look for servers, in the program's services (VWXServices.h): the system's
// discovery addresses unless a test sets another.
struct CServerSearchHooks
{
    VRM::CServerFinder::TSearchTarget m_oTarget;
};
VRM::CServerFinder::TSearchTarget GetServerSearchTarget();

class CRegServerTypePage : public CWizardPage
{
public:
    CRegServerTypePage(CRegServerWizard* wizard, const VRM::CServerInfo& info);

    CWizardPage* GetNext() override;
    bool IsLocalServer() const { return m_bLocal; }
    bool IsEvalServer() const { return m_bShared && m_bEvaluation; }
    // Whether a server has answered the wizard's search so far (new registrations only).
    bool AnyServersOnNetwork() const;
    // Watches the wizard's search while the page is shown: the first server that answers
    // clears the evaluation box, unless the user has set it himself.
    void WatchSearch();

private:
    void OnRadioButton(wxCommandEvent& event);
    void OnEvaluationBox(wxCommandEvent& event);
    void OnSearchTimer(wxTimerEvent& event);

    CRegServerWizard* m_pWizard;
    bool m_bLocal = false;      // an existing local registration; never chosen here
    bool m_bEvaluation = false; // "chkEvaluation": the evaluation account
    bool m_bShared = false;     // "rdoSharedServer"
    bool m_bUserChose = false;  // the user set the evaluation box: the search leaves it
    wxTimer m_oSearchTimer;     // the watch of the search
};

class CRegServerSelPage : public CWizardPage
{
public:
    CRegServerSelPage(CRegServerWizard* wizard, const VRM::CServerInfo& info);
    ~CRegServerSelPage() override;

    void SelectFirstCtrl() override;
    CWizardPage* GetNext() override;
    virtual CWizardPage* GetPrevious();
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;

    const VCM::CString& GetServer() const { return m_strServer; }
    // The port typed, 0 while it is not a whole number from 1 to 65535.
    int GetPortNo() const;
    const VCM::CString& GetHostname() const { return m_strHostname; }
    bool GetAutoConnect() const { return m_bAutoConnect; }
    bool GetAutoConnectAfterFailure() const { return m_bAutoConnectAfterFailure; }
    bool CheckServerConnection() { return true; }
    wxListCtrl* GetServerList() const { return m_pList; }
    // Starts the search for servers on the network, once; the first showing starts it too.
    void StartSearch();
    // The servers the search has found so far.
    int GetFoundCount() const { return m_bSearching ? m_oFinder.GetServerCount() : 0; }

    void OnTimer(wxTimerEvent& event);

private:
    void OnListItemSelected(wxListEvent& event);

    CRegServerWizard* m_pWizard;
    wxListCtrl* m_pList = nullptr;   // "lstServers"; null until the controls are made
    VRM::CServerFinder m_oFinder;    // runs from StartSearch until the page goes
    bool m_bSearching = false;       // the finder's thread runs
    int m_nListed = 0;               // finder entries already in the list
    VCM::CString m_strServer;        // "edtName"
    VCM::CString m_strHostname;      // this machine's name; no control
    VCM::CString m_strPort;          // "edtPort", as typed; checked on Next
    bool m_bAutoConnect;             // "chkAutoConnect"
    bool m_bAutoConnectAfterFailure; // "chkAutoConnectAfterFailure"
    wxTimer m_oTimer;                // the list refresh, every second
    VRM::CServerInfo m_oInfo;        // the registration given
};

class CRegServerAuthPage : public CWizardPage
{
public:
    CRegServerAuthPage(CRegServerWizard* wizard, const VRM::CServerInfo& info);

    CWizardPage* GetNext() override;
    VRM::TAuthentication GetAuthenticationType() const;
    bool GetUsingSSL() const { return m_bSSL; }
    void UpdateRadio(wxRadioButton* button, bool* flag);

private:
    void OnRadioEvent(wxCommandEvent& event);

    CRegServerWizard* m_pWizard;
    bool m_bCertificate;  // kind 1 of the registration; no control
    bool m_bDomain;       // kind 2 of the registration; no control
    bool m_bPassword;     // "rdoPassword"
    bool m_bUnixPassword; // "rdoUnixPassword"
    bool m_bSSL;          // the registration's flag; its control is hidden
};

class CRegServerUserPage : public CWizardPage
{
public:
    CRegServerUserPage(CRegServerWizard* wizard, const VRM::CServerInfo& info);

    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;
    const VCM::CString& GetUsername() const { return m_strUser; }
    const VCM::CString& GetPassword() const { return m_strPassword; }
    // An existing registration whose password fields were left empty keeps its credential.
    bool KeepsCredential() const;

private:
    CRegServerWizard* m_pWizard;
    VCM::CString m_strUser;             // "edtUser"
    VCM::CString m_strPassword;         // "edtPassword"
    VCM::CString m_strConfirmation;     // "edtPasswordConfirmation"
    VCM::CString m_strStoredUser;       // the registration's user name
    VRM::TAuthentication m_eStoredKind; // the registration's kind
    bool m_bExisting;                   // the registration is in the database
};

} // namespace TARNIX::VWX
