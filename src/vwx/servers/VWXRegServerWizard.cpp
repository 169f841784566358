#include "vwxservers/VWXRegServerWizard.h"

#include "vcm/VCMException.h"
#include "vcm/VCMRefCounted.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXRegistrationWrite.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXRegServerPages.h"

#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::VWX
{

namespace
{

// The evaluation account's built-in values, the defaults of its two settings.
const wchar_t* const EVALUATION_USER = L"BfmxGrpdozlnd8";
const wchar_t* const EVALUATION_PASSWORD = L"vardox";
const wchar_t* const WIZARD_KEY = L"WizRegisterServer";

VCM::CString EvaluationSetting(const wchar_t* key, const wchar_t* fallback)
{
    VCM::CString value;
    if (!CDlgConfig(WIZARD_KEY, 0, 0).Read(key, &value) || value.empty())
        value = fallback;
    return value;
}

void Warn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
}

} // namespace

CRegServerWizard::CRegServerWizard(wxWindow* parent, const VRM::CServerInfo& info)
    : CWizard(parent, L"Register Server",
              CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TUserGuideChapter>(1),
                                               2, L"#id374762")
                  .wc_str(),
              WIZARD_KEY, 1, CDlgConfig::SIZE_LARGE),
      m_pInfo(new VRM::CServerInfo(info)), m_bUpdate(info.IsValid())
{
    // The probe runs before the pages are built, behind a window that keeps the program
    // running; only its answer reaches the type page. With nothing registered yet its answer
    // changes nothing, so it is not made.
    VRM::CServerInfo any;
    if (!m_bUpdate && any.GetFirst())
        m_bServersOnNetwork = ProbeServersOnNetwork(parent);
    m_pTypePage = new CRegServerTypePage(this, info);
    m_pSelPage = new CRegServerSelPage(this, info);
    m_pAuthPage = new CRegServerAuthPage(this, info);
    m_pUserPage = new CRegServerUserPage(this, info);
    m_pFwellPage = new CRegServerFwellPage(this);
    CWizardPage::Chain(m_pTypePage, m_pSelPage);
    CWizardPage::Chain(m_pSelPage, m_pAuthPage);
    CWizardPage::Chain(m_pAuthPage, m_pUserPage);
    CWizardPage::Chain(m_pAuthPage, m_pFwellPage);
}

CRegServerWizard::~CRegServerWizard() = default;

bool CRegServerWizard::Run()
{
    return CWizard::Run(m_pTypePage);
}

VRM::CServerInfo CRegServerWizard::GetServerInfo() const
{
    return *m_pInfo;
}

bool CRegServerWizard::IsLocalKind() const
{
    return m_pTypePage && m_pTypePage->IsLocalServer();
}

bool CRegServerWizard::IsEvaluationKind() const
{
    return !IsLocalKind() && m_pTypePage && m_pTypePage->IsEvalServer();
}

VCM::CString CRegServerWizard::GetServer() const
{
    return m_pSelPage ? m_pSelPage->GetServer() : VCM::CString();
}

int CRegServerWizard::GetPortNumber() const
{
    return m_pSelPage ? m_pSelPage->GetPortNo() : 0;
}

VCM::CString CRegServerWizard::GetHostname() const
{
    return m_pSelPage ? m_pSelPage->GetHostname() : VCM::CString();
}

bool CRegServerWizard::GetAutoConnect() const
{
    return m_pSelPage ? m_pSelPage->GetAutoConnect() : true;
}

bool CRegServerWizard::GetAutoConnectAfterFailure() const
{
    return m_pSelPage && m_pSelPage->GetAutoConnectAfterFailure();
}

VRM::TAuthentication CRegServerWizard::GetAuthenticationType() const
{
    return m_pAuthPage ? m_pAuthPage->GetAuthenticationType() : VRM::AUTH_PASSWORD;
}

bool CRegServerWizard::GetUsingSSL() const
{
    return m_pAuthPage && m_pAuthPage->GetUsingSSL();
}

VCM::CString CRegServerWizard::GetUsername() const
{
    return m_pUserPage ? m_pUserPage->GetUsername() : VCM::CString();
}

VCM::CString CRegServerWizard::GetPassword() const
{
    return m_pUserPage ? m_pUserPage->GetPassword() : VCM::CString();
}

VCM::CString CRegServerWizard::GetFarewellText()
{
    VCM::CString text;
    if (IsLocalKind())
        return L"Registering Local Server that will be used only by me";
    const wxString server = GetServer();
    if (IsEvaluationKind())
    {
        text.Printf(L"Registering server %s for evaluation.%sWill setup connections for "
                    L"BfmxGrpdozlnd8.",
                    server, L"\n");
        return text;
    }
    const int port = GetPortNumber();
    switch (GetAuthenticationType())
    {
    case VRM::AUTH_PASSWORD:
        text.Printf(L"Registering server '%s' on port %d.%sWe will prove our identity using "
                    L"Password authentication%sOur username is '%s'.",
                    server, port, L"\n", L"\n", wxString(GetUsername()));
        break;
    case VRM::AUTH_CERTIFICATE:
        text.Printf(L"Registering server '%s' on port %d.%sWe will prove our identity using "
                    L"Certificate authentication",
                    server, port, L"\n");
        break;
    case VRM::AUTH_DOMAIN:
        text.Printf(L"Registering server '%s' on port %d.%sWe will prove our identity using "
                    L"Windows Domain authentication",
                    server, port, L"\n");
        break;
    case VRM::AUTH_UNIX_PASSWORD:
        text.Printf(L"Registering server '%s' on port %d.%sWe will prove our identity using "
                    L"Unix Password authentication%sOur username is '%s'.",
                    server, port, L"\n", L"\n", wxString(GetUsername()));
        break;
    default:
        break;
    }
    return text;
}

void CRegServerWizard::UpdateServerInfo()
{
    VRM::CServerInfo& info = *m_pInfo;
    // A local registration shows no server page: what it holds stays.
    if (!IsLocalKind())
    {
        info.SetServer(GetServer());
        info.SetHostname(GetHostname());
        info.SetPortNo(static_cast<unsigned short>(GetPortNumber()));
        info.SetAutoConnect(GetAutoConnect());
        info.SetAutoConnectAfterFailure(GetAutoConnectAfterFailure());
    }
    info.SetUseSSL(GetUsingSSL());
    info.SetPromptForPsw(GetPromptForPsw());
    if (!m_bUpdate && IsEvaluationKind())
    {
        info.SetAuthenticationType(VRM::AUTH_PASSWORD);
        info.SetUsername(EvaluationSetting(L"EvaluationUser", EVALUATION_USER));
        info.SetPassword(EvaluationSetting(L"EvaluationPassword", EVALUATION_PASSWORD).wc_str());
        return;
    }
    if (IsLocalKind())
        return;
    info.SetAuthenticationType(GetAuthenticationType());
    info.SetUsername(GetUsername());
    // Empty fields on an existing registration keep its credential (the stored digest).
    if (!(m_pUserPage && m_pUserPage->KeepsCredential()))
        info.SetPassword(GetPassword().wc_str());
}

bool CRegServerWizard::OnFinished()
{
    try
    {
        // The write may wait for another program's lock on the registrations: on a thread of
        // its own, the wizard live and the wait cancellable. A cancelled wait stores nothing
        // and leaves the wizard open.
        VRM::CServerInfo& info = *m_pInfo;
        const bool update = m_bUpdate;
        bool cancelled = false;
        const bool written = WriteRegistration(
            this, L"Register Server",
            [&info, update](const VRM::CServerInfo::TKeepWaiting& keepWaiting)
            { return update ? info.Update(keepWaiting) : info.Add(keepWaiting); },
            cancelled);
        if (written)
            return true;
        if (cancelled)
            return false;
        if (m_bUpdate)
        {
            Warn(L"Failed to update the server registration.\n\nPlease go back and check all "
                 L"the details are correct.");
            return false;
        }
        Warn(IsEvaluationKind() ? L"Failed to register the BfmxGrpdozlnd8 connection."
                                : L"Failed to register the server.\n\nPlease go back and check "
                                  L"all the details are correct.");
        return false;
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Handled exception during connection registration: %s",
                   e.GetErrorMessage().wc_str());
        return false;
    }
}

bool CRegServerWizard::TestConnection()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    try
    {
        VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> proxy(
            new VRM::CConnectionProxyGUI(*m_pInfo, false));
        proxy->SetFrame(frame);
        // In the background behind the connect window: the wizard stays live and the user
        // can cancel.
        const bool connected = ConnectWithProgress(proxy.GetObject(), this);
        if (connected && frame)
            frame->DisplayNtfMsg(L"Connection successful");
        proxy->DoClosedown();
        return connected;
    }
    catch (EBaseException& e)
    {
        if (frame)
            frame->DisplayErrorMsg(wxString::Format(L"Failed to connect to server (%s).",
                                                    e.GetErrorMessage().wc_str()),
                                   false);
        return false;
    }
}

// ---- farewell ----

CRegServerFwellPage::CRegServerFwellPage(CRegServerWizard* wizard)
    : CWizardPage(wizard, L"RegServerFarewellPg", L"Completing the Register Server Wizard",
                  L"The details of the server you will register are shown below"),
      m_pWizard(wizard)
{
    Bind(wxEVT_BUTTON, &CRegServerFwellPage::OnTestConnection, this, XRCID("btnTest"));
}

CWizardPage* CRegServerFwellPage::GetPrev()
{
    if (m_pWizard->IsLocalKind())
        return m_pWizard->GetTypePage();
    if (m_pWizard->IsEvaluationKind())
        return m_pWizard->GetSelPage();
    if (m_pWizard->GetAuthenticationType() == VRM::AUTH_DOMAIN)
        return m_pWizard->GetAuthPage();
    return m_pWizard->GetUserPage();
}

bool CRegServerFwellPage::OnEnter(CWizard::TDirection)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtText"))))
        text->SetValue(m_pWizard->GetFarewellText());
    m_pWizard->UpdateServerInfo();
    return true;
}

void CRegServerFwellPage::OnTestConnection(wxCommandEvent&)
{
    m_pWizard->TestConnection();
}

// ---- start-up steps ----

bool RegisterNewServer(wxWindow* parent)
{
    CRegServerWizard wizard(parent ? parent : wxGetApp().GetVisibleFrame(), VRM::CServerInfo());
    if (!wizard.Run())
        return false;
    CServerNodeFactory* servers = GetServerNodeFactory();
    if (CRootNodePtr root = servers->GetRootNode(); root.IsOk())
        root->Refresh(0, true, true);
    if (CNavRootNodePtr root = servers->GetNavRootNode(); root.IsOk())
        root->Refresh(0, true, true);
    CConnectionNodePtr node = servers->GetConnectionNode(wizard.GetServerInfo());
    if (node.IsOk())
        node->AsyncConnect();
    return true;
}

bool EditRegistration(wxWindow* parent, VRM::CServerInfo& info)
{
    CRegServerWizard wizard(parent ? parent : wxGetApp().GetVisibleFrame(), info);
    if (!wizard.Run())
        return false;
    info = wizard.GetServerInfo();
    return true;
}

} // namespace TARNIX::VWX
