/*
 * Runs the import wizard and the import itself. Finish does not close the wizard: it starts a
 * worker, whose thread part does the import and whose completion part reports the outcome, shows
 * the log and ends the modal loop. The wizard owns the provider that the pages and the worker use,
 * so it must outlive both. The failure text and the count of failed changesets pass from the
 * thread to the GUI without a lock, because the GUI part reads them only after the thread has
 * ended.
 */
#include "vwxadmin/VWXReposImportWizard.h"

#include "mce/MCEConvertEngine.h"
#include "mce/MCEProvider.h"
#include "vcm/VCMException.h"
#include "vrm/VRMCancellableWait.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"

#include <wx/ffile.h>
#include <wx/log.h>

#include <exception>

namespace TARNIX::VWX
{

namespace
{

VCM::CString ImportHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_SERVERS, 5, VCM::CString());
}

} // namespace

wxBEGIN_EVENT_TABLE(CReposImportWizard, CWizard) EVT_IDLE(CReposImportWizard::OnIdle)
    wxEND_EVENT_TABLE()

        CReposImportWizard::CReposImportWizard(wxWindow* parent, CReposNodeFactory* factory)
    : CWizard(parent, L"Repository Import Wizard", ImportHelp().wc_str(), L"WizReposImport", 4,
              CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory)
{
}

CReposImportWizard::~CReposImportWizard()
{
    // An import still running ends before the members it works on go.
    CWindowTaskWorker::EndTasksOf(this);
    m_pLogGuard.reset();
    // Gives the last provider back through Destroy. It must come after the tasks have ended, since
    // detection and import both work on the provider.
    SetProvider(nullptr);
}

bool CReposImportWizard::Run()
{
    // The pages are built and chained once, on the first run; a later run reuses them with what
    // they hold.
    if (!m_pProviderPage)
    {
        m_pProviderPage = new CReposImportProviderPage(this);
        m_pPropsPage = new CReposImportPropsPage(this);
        CWizardPage::Chain(m_pProviderPage, m_pPropsPage);
        m_pStreamsPage = new CReposImportStreamsPage(this);
        CWizardPage::Chain(m_pPropsPage, m_pStreamsPage);
    }
    m_bImported = false;
    m_strFailure.Empty();
    // OK from the base class is not enough, because OnImportFinished closes with OK after a failed
    // import too. Changesets that could not be imported do not count as failure: an import with
    // three of them still answers true.
    return CWizard::Run(m_pProviderPage) && m_bImported && m_strFailure.IsEmpty();
}

void CReposImportWizard::SetProvider(MCE::CProvider* provider)
{
    // Passing the provider already held changes nothing; without this test it would be destroyed
    // and then kept.
    if (m_pProvider && m_pProvider != provider)
        m_pProvider->Destroy();
    m_pProvider = provider;
}

bool CReposImportWizard::ShouldWriteToLog() const
{
    return m_pProviderPage && m_pProviderPage->ShowLog();
}

void CReposImportWizard::OpenLog()
{
    m_bShowLog = true;
    wxWakeUpIdle();
}

// Answers false on every path, also when the import has started, because the wizard has to stay
// open while the worker uses it. OnImportFinished closes it.
bool CReposImportWizard::OnFinished()
{
    // Nothing to import with: say so and stay.
    if (!m_pProvider)
    {
        wxGetApp().DisplayMessage(L"Please select a provider to import with.",
                                  wxOK | wxICON_EXCLAMATION, this, VCM::CString(), VCM::CString());
        return false;
    }
    if (IsImporting())
        return false;
    // Set before the worker exists, because this guard is also what IsImporting tests: it blocks a
    // second Finish and holds back the log at idle time.
    m_pLogGuard = std::make_unique<wxLogNull>();
    auto* worker = new CImportWorker(this);
    if (worker->Failed())
    {
        delete worker;
        m_pLogGuard.reset();
        m_strFailure = L"The import could not be started.";
        wxGetApp().DisplayMessage(m_strFailure, wxOK | wxICON_ERROR, this, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    return false;
}

void CReposImportWizard::DoImport()
{
    if (!m_pProvider)
        return;
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    if (repos)
        view = repos->GetReposViewOnline();
    if (!view.IsOk())
    {
        m_pProvider->WriteLog(L"Failed to connect to server");
        m_strFailure = L"Failed to connect to the server.";
        return;
    }
    bool established = false;
    m_nFailedChanges = 0;
    {
        // The engine lives only in this block, so its count is read before the block ends, and the
        // engine is gone before the streams are refreshed.
        MCE::CConvertEngine engine(view, m_pProvider);
        established = engine.EstablishActions();
        if (established)
            while (!VRM::CCancellableWait::ThreadStopped() && engine.ProcessNextAction() == 0)
            {
            }
        m_nFailedChanges = engine.GetFailedChangeCount();
    }
    if (!established)
        m_strFailure = L"The import could not establish what to import.";
    // Told to stop, the windows that would show the refresh are going.
    if (m_pFactory && !VRM::CCancellableWait::ThreadStopped())
    {
        CNodePtr streams = m_pFactory->GetKeptNode(NODE_STREAMS);
        if (streams.IsOk())
            streams->Refresh(-1, true, true);
    }
}

void CReposImportWizard::SetFailureFromWorker(const VCM::CString& why)
{
    m_strFailure.Format(L"Import ended: %s", why);
    // The text goes in as an argument and not as the format, so a percent sign in an error message
    // is written as it stands.
    if (m_pProvider)
        m_pProvider->WriteLog(L"%s", m_strFailure.wc_str());
}

void CReposImportWizard::OnImportFinished()
{
    // Released first, so that IsImporting is false again and logging works while the messages
    // below are shown.
    m_pLogGuard.reset();
    m_bImported = true;
    if (!m_strFailure.IsEmpty())
    {
        VCM::CString text = m_strFailure;
        if (m_pProvider && m_pProvider->HasLog())
            text += L"\nThe provider's log is " + m_pProvider->GetLogPath() + L".";
        wxGetApp().DisplayMessage(text, wxOK | wxICON_ERROR, this, VCM::CString(), VCM::CString());
    }
    else if (m_nFailedChanges > 0)
    {
        // The import went on past them: the history it made has gaps the user must know of.
        VCM::CString text;
        if (m_nFailedChanges == 1)
            text = L"1 changeset could not be imported.";
        else
            text.Format(L"%u changesets could not be imported.", m_nFailedChanges);
        if (m_pProvider && m_pProvider->HasLog())
            text += L"\nThe import log lists each of them with its reason: " +
                    m_pProvider->GetLogPath() + L".";
        else
            text += L"\nTick \"Write a log of the import\" on the wizard's first page to have "
                    L"each of them listed with its reason.";
        wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, this, VCM::CString(),
                                  VCM::CString());
    }
    // The wizard goes with its modal loop: the log opens now, not at a later idle time.
    m_bShowLog = true;
    ShowLog();
    if (IsModal())
        EndModal(wxID_OK);
}

void CReposImportWizard::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // During an import the provider is still writing its log, so a pending request waits until the
    // import is over.
    if (!IsImporting())
        ShowLog();
}

void CReposImportWizard::ShowLog()
{
    if (!m_bShowLog)
        return;
    // Cleared before anything else, so one request opens at most one window, even if idle events
    // arrive meanwhile or there is no log to show.
    m_bShowLog = false;
    if (!m_pProvider || !m_pProvider->HasLog())
        return;
    // The closing line is written before the file is read. If the file cannot be opened, the
    // window still appears, with empty text.
    m_pProvider->WriteLog(L"End of Import");
    const VCM::CString path = m_pProvider->GetLogPath();
    wxString text;
    wxFFile file(path, L"r");
    if (file.IsOpened())
        file.ReadAll(&text, *wxConvCurrent);
    auto* frame = new CFloatingFrame(false);
    frame->OpenEditor(text, path, L"Import Log");
}

// ---- the import's worker ----

CImportWorker::CImportWorker(CReposImportWizard* wizard)
    : CWindowTaskWorker(wizard, wizard, static_cast<TPart>(&CReposImportWizard::OnImportWork),
                        static_cast<TPart>(&CReposImportWizard::OnImportDone), nullptr),
      m_pWizard(wizard)
{
}

CImportWorker* CImportWorker::FindFor(const CReposImportWizard* wizard)
{
    if (!wxTheApp)
        return nullptr;
    // The application's list holds workers of other kinds too, so the cast picks out imports and
    // the comparison picks this wizard's.
    for (ICommandWorker* worker = wxGetApp().GetFirstCommandWorker(); worker;
         worker = worker->m_pNextWorker)
        if (auto* import = dynamic_cast<CImportWorker*>(worker);
            import && import->m_pWizard == wizard)
            return import;
    return nullptr;
}

// Turns an exception from the import into the failure text, so the completion part can report it
// on the GUI thread. One that left the thread's work part would not reach the user as a message.
void CReposImportWizard::OnImportWork(void*)
{
    try
    {
        DoImport();
    }
    catch (const EBaseException& error)
    {
        SetFailureFromWorker(error.GetErrorMessage());
    }
    catch (const std::exception& error)
    {
        SetFailureFromWorker(VCM::CString(error.what(), wxConvUTF8));
    }
    catch (...)
    {
        SetFailureFromWorker(L"unknown error");
    }
}

void CReposImportWizard::OnImportDone(void*)
{
    OnImportFinished();
}

} // namespace TARNIX::VWX
