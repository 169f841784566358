#pragma once

// The repository import wizard: choose a converter plug-in, fill in its properties, look at
// the streams it will create, and import its history into the repository on a thread of its
// own while the program stays live. The wizard stays open, disabled, until the import ends,
// then closes with OK and shows the provider's log. A failed import says what failed and
// where the log is, and Run answers false.

#include "vcm/VCMString.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXWizard.h"

#include <memory>

class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxLogNull;
class wxTreeCtrl;
class wxTreeItemId;

namespace TARNIX::MCE
{
class CProvider;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CReposImportProviderPage;
class CReposImportPropsPage;
class CReposImportStreamsPage;

class CReposImportWizard : public CWizard
{
public:
    CReposImportWizard(wxWindow* parent, CReposNodeFactory* factory);
    ~CReposImportWizard() override;

    // True only after an import ran to its end.
    using CWizard::Run;
    bool Run();
    // Releases the current provider (exactly once) and keeps the new one (may be null).
    void SetProvider(MCE::CProvider* provider);
    MCE::CProvider* GetProvider() const { return m_pProvider; }
    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    bool ShouldWriteToLog() const;
    // The provider's log opens at the next idle time.
    void OpenLog();
    bool OnFinished() override;
    // The import; on the worker's thread. It ends after the action it is in once the worker
    // is told to stop.
    void DoImport();
    // The worker's thread ended by an error; on that thread.
    void SetFailureFromWorker(const VCM::CString& why);
    // On the GUI thread once the worker's thread has ended.
    void OnImportFinished();
    bool IsImporting() const { return m_pLogGuard != nullptr; }
    // What the last import ended with: empty when it went through.
    const VCM::CString& GetFailure() const { return m_strFailure; }
    // The changesets of the last import that could not be replayed.
    unsigned int GetFailedChangeCount() const { return m_nFailedChanges; }

    CReposImportProviderPage* GetProviderPage() const { return m_pProviderPage; }
    CReposImportPropsPage* GetPropsPage() const { return m_pPropsPage; }
    CReposImportStreamsPage* GetStreamsPage() const { return m_pStreamsPage; }

    // The provider's log in a window of its own, once asked for (OpenLog) and when it has one.
    void ShowLog();

private:
    void OnIdle(wxIdleEvent& event);
    friend class CImportWorker;
    // The two parts of the import's worker: DoImport on its thread, whatever it throws kept
    // as the import's failure; OnImportFinished on the GUI thread after it.
    void OnImportWork(void* data);
    void OnImportDone(void* data);

    CReposNodeFactory* m_pFactory; // not owned
    CReposImportProviderPage* m_pProviderPage = nullptr;
    CReposImportPropsPage* m_pPropsPage = nullptr;
    CReposImportStreamsPage* m_pStreamsPage = nullptr;
    MCE::CProvider* m_pProvider = nullptr;  // owned; given back through Destroy
    std::unique_ptr<wxLogNull> m_pLogGuard; // only while an import runs
    bool m_bShowLog = false;
    bool m_bImported = false;
    VCM::CString m_strFailure;         // written by the worker, read after it ended
    unsigned int m_nFailedChanges = 0; // the same; the engine's count of failed changesets

    wxDECLARE_EVENT_TABLE();
};

// The import's thread: a window task of the application (its bases the command worker and the
// thread, VWXWindowTaskWorker.h) whose work part is the wizard's import and whose completion
// part, at idle time once the thread is joined, is the wizard's end of it. The application's
// task list owns it as every window task: it deletes itself after its completion; the
// wizard's going, the main window's and the program's end tell it to stop (the import ends
// after the action it is in, a server wait at once), join it and delete it without its
// completion.
class CImportWorker final : public CWindowTaskWorker
{
public:
    explicit CImportWorker(CReposImportWizard* wizard);
    CReposImportWizard* GetWizard() const { return m_pWizard; }
    // The worker of the wizard's import while it is listed; null when none is.
    static CImportWorker* FindFor(const CReposImportWizard* wizard);

private:
    CReposImportWizard* m_pWizard; // not owned
};

class CReposImportProviderPage : public CWizardPage
{
public:
    explicit CReposImportProviderPage(CReposImportWizard* wizard);
    bool ShowLog() const;
    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    wxListCtrl* GetList() const { return m_pList; }

private:
    CReposImportWizard* m_pImport;
    wxListCtrl* m_pList = nullptr;
    wxCheckBox* m_pLog = nullptr;
};

class CReposImportPropsPage : public CWizardPage
{
public:
    explicit CReposImportPropsPage(CReposImportWizard* wizard);
    void OnCreateControls() override;
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    void OnListItemActivate(wxListEvent& event);
    // Edits the row as its activation does.
    void ActivateRow(long row);
    wxListCtrl* GetList() const { return m_pList; }

private:
    CReposImportWizard* m_pImport;
    wxListCtrl* m_pList = nullptr;
    VCM::CString m_strPassword; // one for every password property; never stored
};

class CReposImportStreamsPage : public CWizardPage
{
public:
    // Levels below which detection gives up: a stream listed under itself would never end.
    static constexpr int MAX_DEPTH = 64;

    explicit CReposImportStreamsPage(CReposImportWizard* wizard);
    ~CReposImportStreamsPage() override;
    void OnCreateControls() override;
    bool OnEnter(CWizard::TDirection direction) override;
    void OnSearchWorker(void* data);
    void OnSearchWorkerCompleted(void* data);
    wxTreeCtrl* GetTree() const { return m_pTree; }
    bool IsDetecting() const { return m_bDetecting; }

private:
    struct TDetected;

    CReposImportWizard* m_pImport;
    wxTreeCtrl* m_pTree = nullptr;
    bool m_bDetecting = false;
};

class CReposImportPropEditDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ReposImportPropEditDlg";
    CReposImportPropEditDlg(wxWindow* parent, const VCM::CString& label, const VCM::CString& value,
                            int type);
    VCM::CString GetValue() const { return m_strValue; }
    void OnBrowse(wxCommandEvent& event);

private:
    VCM::CString m_strLabel;
    VCM::CString m_strValue;
    [[maybe_unused]] int m_nType;
};

class CReposImportPassEditDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ReposImportPasswordPropEditDlg";
    CReposImportPassEditDlg(wxWindow* parent, const VCM::CString& password,
                            const VCM::CString& repeated);
    VCM::CString GetPassValue() const { return m_strPassword; }
    VCM::CString GetRptPassValue() const { return m_strRepeated; }
    void ClearPasswords();

private:
    VCM::CString m_strPassword;
    VCM::CString m_strRepeated;
};

} // namespace TARNIX::VWX
