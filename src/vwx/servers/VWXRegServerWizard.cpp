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

#include <cstdarg>
#include <functional>
#include <mutex>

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

// The registration already stored for the server, port, authentication and user of info (the
// server's name in any case), read into same; false when there is none. A new registration of
// it takes that one's place instead of standing beside it as a copy.
bool FindSameRegistration(const VRM::CServerInfo& info, VRM::CServerInfo& same)
{
    if (info.IsLocalServer())
        return false;
    for (bool more = same.GetFirst(); more; more = same.GetNext())
        if (!same.IsLocalServer() && same.GetServer().IsSameAs(info.GetServer(), false) &&
            same.GetPort() == info.GetPort() &&
            same.GetAuthenticationType() == info.GetAuthenticationType() &&
            same.GetUsername() == info.GetUsername())
            return true;
    return false;
}

// Stores what the wizard filled in into same, the registration it takes the place of.
void TakeInto(const VRM::CServerInfo& info, VRM::CServerInfo& same)
{
    same.SetHostname(info.GetHostname());
    same.SetUseSSL(info.GetUseSSL());
    same.SetPromptForPsw(info.GetPromptForPsw());
    same.SetPassword(info.GetPassword().wc_str());
    same.SetAutoConnect(info.ShouldAutoConnect());
    same.SetAutoConnectAfterFailure(info.ShouldAutoConnectAfterFailure());
}

void Warn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// The proxy of the connection test: its messages go to the main window's log as any proxy's,
// and the last warning or error is kept, so that the wizard, which covers the log, can say why
// the test failed.
class CTestConnectionProxy final : public VRM::CConnectionProxyGUI
{
public:
    using VRM::CConnectionProxyGUI::CConnectionProxyGUI;

    void DoDisplayWarningMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep(1, format, args);
        va_end(args);
    }
    void DoDisplayWarningMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep(1, VCM::CString(wxString::FromUTF8(format)).wc_str(), args);
        va_end(args);
    }
    void DoDisplayErrorMsg(const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep(2, format, args);
        va_end(args);
    }
    void DoDisplayErrorMsgA(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        Keep(2, VCM::CString(wxString::FromUTF8(format)).wc_str(), args);
        va_end(args);
    }
    // The last error, else the last warning; empty when neither came.
    VCM::CString GetProblem() const
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_strError.empty() ? m_strWarning : m_strError;
    }

private:
    void Keep(int kind, const wchar_t* format, va_list args)
    {
        VCM::CString text;
        text.FormatV(format, args);
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            (kind == 2 ? m_strError : m_strWarning) = text;
        }
        if (kind == 2)
            CConnectionProxyGUI::DoDisplayErrorMsg(L"%s", text.wc_str());
        else
            CConnectionProxyGUI::DoDisplayWarningMsg(L"%s", text.wc_str());
    }

    mutable std::mutex m_oMutex; // the messages come from the connection's thread too
    VCM::CString m_strWarning;
    VCM::CString m_strError;
};

} // namespace

CRegServerWizard::CRegServerWizard(wxWindow* parent, const VRM::CServerInfo& info)
    : CWizard(parent, L"Register Server",
              CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TUserGuideChapter>(1),
                                               2, L"#id374762")
                  .wc_str(),
              WIZARD_KEY, 1, CDlgConfig::SIZE_LARGE),
      m_pInfo(new VRM::CServerInfo(info)), m_bUpdate(info.IsValid())
{
    m_pTypePage = new CRegServerTypePage(this, info);
    m_pSelPage = new CRegServerSelPage(this, info);
    m_pAuthPage = new CRegServerAuthPage(this, info);
    m_pUserPage = new CRegServerUserPage(this, info);
    m_pFwellPage = new CRegServerFwellPage(this);
    // With a server registered already, a server answering on the network makes the shared
    // kind without evaluation the first choice. The search runs in the background from now
    // on (the server page lists what it finds) and the type page takes its first answer as
    // it comes, so that the wizard opens at once. With nothing registered yet the answer
    // changes nothing on the type page.
    VRM::CServerInfo any;
    m_bSearchDecides = !m_bUpdate && any.GetFirst();
    if (m_bSearchDecides)
    {
        m_pSelPage->StartSearch();
        m_pTypePage->WatchSearch();
    }
    CWizardPage::Chain(m_pTypePage, m_pSelPage);
    CWizardPage::Chain(m_pSelPage, m_pAuthPage);
    CWizardPage::Chain(m_pAuthPage, m_pUserPage);
    CWizardPage::Chain(m_pAuthPage, m_pFwellPage);
}

CRegServerWizard::~CRegServerWizard() = default;

bool CRegServerWizard::ServersOnNetwork() const
{
    return m_bSearchDecides && m_pSelPage && m_pSelPage->GetFoundCount() > 0;
}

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
            {
                if (update)
                    return info.Update(keepWaiting);
                VRM::CServerInfo same;
                if (!FindSameRegistration(info, same))
                    return info.Add(keepWaiting);
                TakeInto(info, same);
                if (!same.Update(keepWaiting))
                    return false;
                info = same;
                return true;
            },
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
    // The wizard covers the main window's log: the answer is shown in a box over the wizard
    // as well as logged there.
    CFrameBase* frame = wxGetApp().GetFrame();
    const auto answer = [this](const VCM::CString& text, long icon)
    { wxGetApp().DisplayMessage(text, wxOK | icon, this, L"Test Connection", VCM::CString()); };
    try
    {
        VCM::TObjectInvokeRef<CTestConnectionProxy> proxy(
            new CTestConnectionProxy(*m_pInfo, false));
        proxy->SetFrame(frame);
        // In the background behind the connect window: the wizard stays live and the user
        // can cancel.
        const bool connected = ConnectWithProgress(proxy.GetObject(), this);
        if (connected && frame)
            frame->DisplayNtfMsg(L"Connection successful");
        proxy->DoClosedown();
        // A failed connection has told why; none told is a test the user cancelled.
        if (!connected && proxy->GetProblem().empty())
            return false;
        VCM::CString text;
        if (connected)
            text.Printf(L"Connection successful: server '%s' on port %d accepted the user '%s'.",
                        wxString(m_pInfo->GetServer()), static_cast<int>(m_pInfo->GetPort()),
                        wxString(m_pInfo->GetUsername()));
        else
            text.Printf(L"The connection to server '%s' on port %d failed:\n\n%s",
                        wxString(m_pInfo->GetServer()), static_cast<int>(m_pInfo->GetPort()),
                        wxString(proxy->GetProblem()));
        answer(text, connected ? wxICON_INFORMATION : wxICON_ERROR);
        return connected;
    }
    catch (EBaseException& e)
    {
        const wxString text =
            wxString::Format(L"Failed to connect to server (%s).", e.GetErrorMessage().wc_str());
        if (frame)
            frame->DisplayErrorMsg(text, false);
        answer(VCM::CString(text), wxICON_ERROR);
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

bool RegisterNewServer(wxWindow* parent, VRM::CServerInfo* registered)
{
    CRegServerWizard wizard(parent ? parent : wxGetApp().GetVisibleFrame(), VRM::CServerInfo());
    if (!wizard.Run())
        return false;
    if (registered)
        *registered = wizard.GetServerInfo();
    CServerNodeFactory* servers = GetServerNodeFactory();
    if (CRootNodePtr root = servers->GetRootNode(); root.IsOk())
        root->Refresh(0, true, true);
    if (CNavRootNodePtr root = servers->GetNavRootNode(); root.IsOk())
        root->Refresh(0, true, true);
    CConnectionNodePtr node = servers->GetConnectionNode(wizard.GetServerInfo());
    if (node.IsOk())
    {
        // A registration that took an older one's place: its connection logs in with what was
        // given now.
        VRM::CConnectionProxy* proxy = node->GetConnectionProxy();
        if (proxy && !proxy->IsConnected())
            proxy->SetServerInfo(wizard.GetServerInfo());
        node->AsyncConnect();
    }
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
