/*
 * Asks for the two names on a single page, then sends one AddRepository request. The text fields
 * write into the page's own strings through validators; OnExit checks those strings and refuses
 * the forward step until they pass. Run then reads them through GetReposName and GetStreamName and
 * goes online under a progress scope. The result code decides the ending: 0 is success, 4 is
 * missing rights, and any other value gives the general server error, unless the user cancelled.
 */
#include "vwxadmin/VWXReposWizard.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

namespace TARNIX::VWX
{

namespace
{

// Names of repositories and projects: no outer spaces and none of the path characters.
constexpr unsigned int kNameFlags = 7;

void Warn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

void WarnNamed(const wchar_t* format, const VCM::CString& name)
{
    VCM::CString text;
    text.Format(format, name);
    Warn(text);
}

VCM::CString WizardHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPOSITORIES, 3,
                                            VCM::CString());
}

} // namespace

CWizardRepos::CWizardRepos(wxWindow* parent, VRM::IConnectionProxyBase* proxy)
    : CWizard(parent, L"Repository Wizard", WizardHelp().wc_str(), L"WizRepos", 4,
              CDlgConfig::SIZE_MEDIUM),
      m_pProxy(proxy)
{
}

// Empty until the first Run has made the page; afterwards the string the page's text field was
// last transferred into. GetStreamName works the same way.
VCM::CString CWizardRepos::GetReposName() const
{
    return m_pPage ? m_pPage->GetReposName() : VCM::CString();
}

VCM::CString CWizardRepos::GetStreamName() const
{
    return m_pPage ? m_pPage->GetStreamName() : VCM::CString();
}

bool CWizardRepos::Run()
{
    // The page is made once and reused, so the strings from an earlier Run are still there when
    // the wizard is shown again.
    if (!m_pPage)
        m_pPage = new CWzPgReposStreams(this);
    if (!CWizard::Run(m_pPage))
        return false;
    wxGetApp().BeginBusyCursor();
    const VCM::CString name = GetReposName();
    const VCM::CString project = GetStreamName();
    // Starts as a failure, so a null proxy, a connection that is not online and a caught exception
    // all reach the general error message without tests of their own.
    unsigned char result = 1;
    bool cancelled = false;
    if (m_pProxy)
    {
        CServerProgressScope progress(m_pProxy, L"Creating the repository...");
        try
        {
            VCM::TObjectInvokeRef<VRM::CConnection> online = m_pProxy->GetConnectionOnline();
            if (online.IsOk())
            {
                const VCM::CArray<unsigned int> none;
                result = online->AddRepository(name, project, true, true, false, VCM::CString(),
                                               none, none, none, none);
            }
        }
        catch (const EBaseException&)
        {
            result = 1;
        }
        // Asked while the progress scope still exists. A result of 0 wins over a cancel: if the
        // server has already reported success, Run returns true.
        cancelled = result != 0 && progress.WasCancelled();
    }
    if (result == 0)
        return true;
    if (cancelled)
    {
        // The request may have reached the server: the list shows what it holds now.
        WarnNamed(L"The creation of repository '%s' was cancelled: the server may or may not "
                  L"have made it.\nThe list of repositories is read again.",
                  name);
        // m_pProxy needs no test here: cancelled can become true only inside the block that found
        // it non-null. If the tree holds no node for this server, nothing is refreshed.
        if (CConnectionNode* node =
                GetServerNodeFactory()->FindConnectionNode(m_pProxy->GetServerInfo().GetID()))
            node->Refresh(1, true, true);
        return false;
    }
    if (result == 4)
        WarnNamed(L"Unable to add repository '%s' due to insufficient access rights.\nPlease ask "
                  L"the policy administrator to enable the 'Repository Admin' policy.\n",
                  name);
    else
        WarnNamed(L"Unable to add repository '%s' due to an unexpected server error.\nPlease ask "
                  L"the administrator to check the event log",
                  name);
    return false;
}

CWzPgReposStreams::CWzPgReposStreams(CWizardRepos* wizard)
    : CWizardPage(wizard, L"Repository Details", L"What are the repository details?"),
      m_pWizardRepos(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Repository Name:"), 0, wxBOTTOM, 5);
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21), 0,
                              wxGenericValidator(&m_strReposName), L"edtReposName"),
               0, wxBOTTOM, 20);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Initial Project Name:"), 0, wxBOTTOM, 5);
    // The empty initial text does not last: when data is transferred to the window, the validator
    // puts m_strStreamName into the field, "My Project" at first.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21), 0,
                              wxGenericValidator(&m_strStreamName), L"edtProjectName"),
               0, wxBOTTOM, 20);
    SetSizer(sizer);
    Layout();
}

// Reads the strings, not the controls, so the validators must have transferred their data before
// this runs. The first failed check warns and returns false, and the lookup by name comes after
// the local checks of the repository name.
bool CWzPgReposStreams::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    if (m_strReposName.IsEmpty())
    {
        Warn(L"You must specify a name for the repository");
        return false;
    }
    if (!VCM::IsValidFieldName(m_strReposName, kNameFlags))
    {
        WarnNamed(L"'%s' is not a valid repository name", m_strReposName);
        return false;
    }
    // The limit itself is allowed: if the maximum were 50, a name of 50 characters would pass and
    // one of 51 would be refused.
    if (m_strReposName.GetLength() > VDB::TStreamDataRecord::GetMaxNameSize())
    {
        WarnNamed(L"'%s' is too long for a repository name", m_strReposName);
        return false;
    }
    VRM::IConnectionProxyBase* proxy = m_pWizardRepos->GetConnectionProxy();
    VRO::CReposViewProxy* existing = nullptr;
    // The name counts as taken only when the lookup succeeds and also hands back a repository.
    // Without a proxy the check is skipped, and Run then ends in its general error.
    if (proxy && proxy->GetReposByName(m_strReposName.wc_str(), existing) && existing)
    {
        WarnNamed(L"The repository '%s' already exists. Please specify a unique name",
                  m_strReposName);
        return false;
    }
    if (m_strStreamName.IsEmpty())
    {
        Warn(L"You must specify a name for the initial project");
        return false;
    }
    if (!VCM::IsValidFieldName(m_strStreamName, kNameFlags))
    {
        WarnNamed(L"'%s' is not a valid project name", m_strStreamName);
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
