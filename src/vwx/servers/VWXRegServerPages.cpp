#include "vwxservers/VWXRegServerPages.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxservers/VWXRegServerWizard.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

const int DEFAULT_PORT = 2010;
const int MAX_PASSWORD = 20;

VRM::CServerFinder::TSearchTarget& SearchTarget()
{
    return Services().Get<CServerSearchHooks>().m_oTarget;
}

void Warn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// Warns of the field of the page that keeps the wizard on it, and puts the keyboard there with
// its text selected, so that the user types the mended value at once.
void Warn(wxWindow* page, const char* field, const wchar_t* text)
{
    Warn(text);
    auto* control = dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID(field)));
    if (!control || !control->IsShown())
        return;
    control->SetFocus();
    control->SelectAll();
}

template <class TControl>
TControl* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<TControl*>(page->FindWindow(XRCID(name)));
}

} // namespace

VRM::CServerFinder::TSearchTarget GetServerSearchTarget()
{
    return SearchTarget();
}

// ---- type ----

CRegServerTypePage::CRegServerTypePage(CRegServerWizard* wizard, const VRM::CServerInfo& info)
    : CWizardPage(wizard, L"RegServerTypePg", L"Server Type",
                  L"Which kind of Tarnix Server do you want to use?"),
      m_pWizard(wizard)
{
    const bool existing = info.IsValid();
    if (existing)
    {
        m_bLocal = info.IsLocalServer();
        m_bShared = !m_bLocal;
    }
    else
    {
        VRM::CServerInfo any;
        m_bShared = true;
        m_bEvaluation = !(AnyServersOnNetwork() && any.GetFirst());
    }
    if (auto* local = Find<wxRadioButton>(this, "rdoLocalServer"))
    {
        local->SetValue(m_bLocal);
        local->Disable();
    }
    if (auto* shared = Find<wxRadioButton>(this, "rdoSharedServer"))
    {
        shared->Enable(!existing);
        shared->SetValidator(wxGenericValidator(&m_bShared));
    }
    if (auto* evaluation = Find<wxCheckBox>(this, "chkEvaluation"))
    {
        evaluation->Enable(!existing && m_bShared);
        evaluation->SetValidator(wxGenericValidator(&m_bEvaluation));
    }
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const struct
        {
            const char* control;
            const wchar_t* picture;
        } pictures[] = {{"bmpPersonalServer", L"RegServerPersonalServer"},
                        {"bmpSharedServer", L"RegServerSharedServer"}};
        for (const auto& picture : pictures)
        {
            auto* control = Find<wxStaticBitmap>(this, picture.control);
            const wxBitmap bitmap = frame->GetImageFactory()->GetSVGBitmap(picture.picture, 48);
            if (control && bitmap.IsOk())
                control->SetBitmap(bitmap);
        }
    }
    Bind(wxEVT_RADIOBUTTON, &CRegServerTypePage::OnRadioButton, this);
    Bind(wxEVT_CHECKBOX, &CRegServerTypePage::OnEvaluationBox, this, XRCID("chkEvaluation"));
    m_oSearchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CRegServerTypePage::OnSearchTimer, this);
}

bool CRegServerTypePage::AnyServersOnNetwork() const
{
    return m_pWizard->ServersOnNetwork();
}

void CRegServerTypePage::WatchSearch()
{
    m_oSearchTimer.Start(100);
}

void CRegServerTypePage::OnEvaluationBox(wxCommandEvent& event)
{
    m_bUserChose = true;
    event.Skip();
}

void CRegServerTypePage::OnSearchTimer(wxTimerEvent&)
{
    // Once the user has set the box or moved on, what he chose stands.
    const CWizardPage* current = m_pWizard->GetCurrentPage();
    if (m_bUserChose || (current && current != this))
    {
        m_oSearchTimer.Stop();
        return;
    }
    if (!AnyServersOnNetwork())
        return;
    m_oSearchTimer.Stop();
    VRM::CServerInfo any;
    if (!any.GetFirst())
        return;
    m_bEvaluation = false;
    if (auto* evaluation = Find<wxCheckBox>(this, "chkEvaluation"))
        evaluation->SetValue(false);
}

CWizardPage* CRegServerTypePage::GetNext()
{
    if (m_bLocal)
        return m_pWizard->GetFwellPage();
    return m_pWizard->GetSelPage();
}

void CRegServerTypePage::OnRadioButton(wxCommandEvent& event)
{
    if (auto* evaluation = Find<wxCheckBox>(this, "chkEvaluation"))
        evaluation->Enable(event.GetId() == XRCID("rdoSharedServer"));
}

// ---- server ----

CRegServerSelPage::CRegServerSelPage(CRegServerWizard* wizard, const VRM::CServerInfo& info)
    : CWizardPage(wizard, L"RegServerServerPg", L"Server Details",
                  L"Please select a Tarnix Server that you wish to connect to"),
      m_pWizard(wizard), m_oFinder(GetServerSearchTarget()),
      m_bAutoConnect(info.ShouldAutoConnect()),
      m_bAutoConnectAfterFailure(info.ShouldAutoConnectAfterFailure()), m_oInfo(info)
{
    // Read now, not on the first showing: a registration whose server page is never shown
    // (a local one) keeps its server, host and port.
    if (info.IsValid())
    {
        m_strServer = info.GetServer();
        m_strHostname = info.GetHostname();
        m_strPort.Printf(L"%u", static_cast<unsigned int>(info.GetPort()));
    }
    else
    {
        m_strHostname = wxGetFullHostName().Lower();
        m_strPort.Printf(L"%d", DEFAULT_PORT);
    }
    m_oTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CRegServerSelPage::OnTimer, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CRegServerSelPage::OnListItemSelected, this,
         XRCID("lstServers"));
}

CRegServerSelPage::~CRegServerSelPage()
{
    m_oTimer.Stop();
    if (m_bSearching)
        m_oFinder.SignalClose();
}

int CRegServerSelPage::GetPortNo() const
{
    long port = 0;
    if (!m_strPort.Strip(wxString::both).ToLong(&port) || port < 1 || port > 65535)
        return 0;
    return static_cast<int>(port);
}

void CRegServerSelPage::OnCreateControls()
{
    m_oTimer.Start(1000);
    m_pList = Find<wxListCtrl>(this, "lstServers");
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 200);
        m_pList->InsertColumn(1, L"Host", wxLIST_FORMAT_LEFT, 200);
        m_pList->InsertColumn(2, L"Port", wxLIST_FORMAT_LEFT, 60);
    }
    if (auto* name = Find<wxTextCtrl>(this, "edtName"))
        name->SetValidator(wxGenericValidator(static_cast<wxString*>(&m_strServer)));
    if (auto* port = Find<wxTextCtrl>(this, "edtPort"))
        port->SetValidator(wxGenericValidator(static_cast<wxString*>(&m_strPort)));
    if (auto* check = Find<wxCheckBox>(this, "chkAutoConnect"))
        check->SetValidator(wxGenericValidator(&m_bAutoConnect));
    if (auto* check = Find<wxCheckBox>(this, "chkAutoConnectAfterFailure"))
        check->SetValidator(wxGenericValidator(&m_bAutoConnectAfterFailure));
    StartSearch();
    TransferDataToWindow();
}

void CRegServerSelPage::StartSearch()
{
    if (m_bSearching)
        return;
    m_bSearching = m_oFinder.Create() == wxTHREAD_NO_ERROR && m_oFinder.Run() == wxTHREAD_NO_ERROR;
}

void CRegServerSelPage::SelectFirstCtrl()
{
    if (m_pList)
    {
        const int width = m_pList->GetSize().GetWidth();
        if (width > 500)
        {
            m_pList->SetColumnWidth(0, (width - 100) / 2);
            m_pList->SetColumnWidth(1, (width - 100) / 2);
            m_pList->SetColumnWidth(2, 60);
        }
    }
    CWizardPage::SelectFirstCtrl();
}

CWizardPage* CRegServerSelPage::GetNext()
{
    if (m_pWizard->IsEvaluationKind())
        return m_pWizard->GetFwellPage();
    return m_pWizard->GetAuthPage();
}

CWizardPage* CRegServerSelPage::GetPrevious()
{
    return m_pWizard->GetTypePage();
}

bool CRegServerSelPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (m_strServer.Strip(wxString::both).empty())
    {
        Warn(this, "edtName", L"You must specify a server.");
        return false;
    }
    // The registration keeps a 16-bit port: anything else would name another port.
    if (GetPortNo() == 0)
    {
        Warn(this, "edtPort", L"The port must be a whole number from 1 to 65535.");
        return false;
    }
    return CheckServerConnection();
}

void CRegServerSelPage::OnTimer(wxTimerEvent&)
{
    if (!IsShown() || !m_pList)
        return;
    const int count = m_oFinder.GetServerCount();
    for (int index = m_nListed; index < count; ++index)
    {
        VRM::CServerFinder::TServerInfo entry;
        if (!m_oFinder.GetServerInfo(static_cast<unsigned short>(index), entry))
            break;
        const long row = m_pList->InsertItem(m_pList->GetItemCount(), wxString());
        if (m_strServer.empty())
        {
            TransferDataFromWindow();
            if (m_strServer.empty())
            {
                m_strServer = entry.m_strHost;
                m_strPort.Printf(L"%u", entry.m_nPort);
                TransferDataToWindow();
            }
        }
        m_pList->SetItem(row, 0, entry.m_strName);
        m_pList->SetItem(row, 1, entry.m_strHost);
        m_pList->SetItem(row, 2, wxString::Format(L"%d", static_cast<int>(entry.m_nPort)));
    }
    m_nListed = count;
}

void CRegServerSelPage::OnListItemSelected(wxListEvent&)
{
    if (!m_pList)
        return;
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    TransferDataFromWindow();
    m_strServer = m_pList->GetItemText(row, 1);
    long port = 0;
    m_pList->GetItemText(row, 2).ToLong(&port);
    m_strPort.Printf(L"%ld", port);
    TransferDataToWindow();
}

// ---- authentication ----

CRegServerAuthPage::CRegServerAuthPage(CRegServerWizard* wizard, const VRM::CServerInfo& info)
    : CWizardPage(wizard, L"RegServerAuthenticationPg", L"Select Authentication Type",
                  L"How will you prove your identity to the Server?"),
      m_pWizard(wizard), m_bCertificate(info.GetAuthenticationType() == VRM::AUTH_CERTIFICATE),
      m_bDomain(info.GetAuthenticationType() == VRM::AUTH_DOMAIN),
      m_bPassword(info.GetAuthenticationType() == VRM::AUTH_PASSWORD),
      m_bUnixPassword(info.GetAuthenticationType() == VRM::AUTH_UNIX_PASSWORD),
      m_bSSL(info.GetUseSSL())
{
    for (const char* name : {"rdoDomain", "lblDomain", "rdoSSL", "lblSSL", "chkUseSSL"})
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Hide();
    UpdateRadio(Find<wxRadioButton>(this, "rdoPassword"), &m_bPassword);
    UpdateRadio(Find<wxRadioButton>(this, "rdoUnixPassword"), &m_bUnixPassword);
    Bind(wxEVT_RADIOBUTTON, &CRegServerAuthPage::OnRadioEvent, this);
}

void CRegServerAuthPage::UpdateRadio(wxRadioButton* button, bool* flag)
{
    if (!button)
        return;
    button->SetValidator(wxGenericValidator(flag));
    wxFont bold = button->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    button->SetFont(bold);
    static int s_nCharHeight = 0; // the bold font's character height, measured once
    wxClientDC dc(button);
    dc.SetFont(bold);
    if (s_nCharHeight == 0)
        s_nCharHeight = dc.GetCharHeight();
    const wxSize label = dc.GetTextExtent(button->GetLabel());
    const wxSize size(label.x + s_nCharHeight + GetCharWidth(), std::max(label.y, s_nCharHeight));
    button->SetMinSize(wxSize(std::max(size.x, button->GetBestSize().x),
                              std::max(size.y, button->GetBestSize().y)));
}

VRM::TAuthentication CRegServerAuthPage::GetAuthenticationType() const
{
    if (m_bDomain)
        return VRM::AUTH_DOMAIN;
    if (m_bCertificate)
        return VRM::AUTH_CERTIFICATE;
    if (m_bUnixPassword)
        return VRM::AUTH_UNIX_PASSWORD;
    return VRM::AUTH_PASSWORD;
}

CWizardPage* CRegServerAuthPage::GetNext()
{
    if (m_pWizard->GetAuthenticationType() == VRM::AUTH_DOMAIN)
        return m_pWizard->GetFwellPage();
    return m_pWizard->GetUserPage();
}

void CRegServerAuthPage::OnRadioEvent(wxCommandEvent& event)
{
    TransferDataFromWindow();
    // A kind the user picked replaces a certificate or domain kind the page cannot show.
    if (event.GetId() == XRCID("rdoPassword") || event.GetId() == XRCID("rdoUnixPassword"))
        m_bCertificate = m_bDomain = false;
    UpdateWizardButtons();
}

// ---- user ----

CRegServerUserPage::CRegServerUserPage(CRegServerWizard* wizard, const VRM::CServerInfo& info)
    : CWizardPage(wizard, L"RegServerPasswordPg", L"Select User",
                  L"For password authentication you need to supply username and password"),
      m_pWizard(wizard), m_strUser(info.GetUsername()), m_strPassword(info.GetPassword()),
      m_strConfirmation(info.GetPassword()), m_strStoredUser(info.GetUsername()),
      m_eStoredKind(info.GetAuthenticationType()), m_bExisting(info.IsValid())
{
    if (!m_bExisting)
    {
        wxString user;
        if (wxGetEnv(L"USER", &user))
            m_strUser = user;
        m_strUser = m_strUser.Lower();
    }
    const struct
    {
        const char* name;
        VCM::CString* value;
    } fields[] = {{"edtUser", &m_strUser},
                  {"edtPassword", &m_strPassword},
                  {"edtPasswordConfirmation", &m_strConfirmation}};
    for (const auto& field : fields)
        if (auto* text = Find<wxTextCtrl>(this, field.name))
            text->SetValidator(wxGenericValidator(static_cast<wxString*>(field.value)));
}

CWizardPage* CRegServerUserPage::GetNext()
{
    return m_pWizard->GetFwellPage();
}

bool CRegServerUserPage::KeepsCredential() const
{
    return m_bExisting && m_strPassword.empty() && m_strConfirmation.empty() &&
           m_strUser == m_strStoredUser && m_pWizard->GetAuthenticationType() == m_eStoredKind;
}

bool CRegServerUserPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    bool ok = true;
    // Every fault is told; the keyboard goes to the first field at fault.
    const auto fault = [this, &ok](const char* field, const wchar_t* text)
    {
        if (ok)
            Warn(this, field, text);
        else
            Warn(text);
        ok = false;
    };
    if (m_strUser.empty())
        fault("edtUser", L"You must specify a username.");
    if (m_strPassword != m_strConfirmation)
        fault("edtPasswordConfirmation", L"The password and confirmation do not match.");
    if (m_strPassword.length() > static_cast<size_t>(MAX_PASSWORD))
        fault("edtPassword", L"The password cannot contain more than 20 characters.");
    if (m_pWizard->GetAuthenticationType() == VRM::AUTH_UNIX_PASSWORD)
    {
        // The registration keeps such a password enciphered, one byte per character.
        bool latin1 = true;
        for (wxUniChar c : m_strPassword)
            latin1 = latin1 && c.GetValue() <= 0xFF;
        if (!latin1)
            fault("edtPassword",
                  L"A Unix password can only contain characters of the Latin-1 set.");
    }
    // Empty fields keep the stored credential only for the same user and kind: the stored
    // digest belongs to them.
    if (ok && m_bExisting && m_strPassword.empty() && !KeepsCredential())
        fault("edtPassword",
              L"You must enter the password again for a changed username or authentication.");
    return ok;
}

} // namespace TARNIX::VWX
