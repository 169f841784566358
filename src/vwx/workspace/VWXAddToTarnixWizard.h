#pragma once

// The folder import: puts a local folder under version control in one wizard. It makes sure
// there is a stream (the one given, the stream linked to a project item, or a new stream in a
// stream folder), creates a workspace that maps the stream's root onto the folder, records the
// ticked folders and files as adds of a new local changeset, submits it as "Initial file add"
// and brings the workspace up to date.
//
// Pages: the destination (only when neither a stream nor a project item was given), the
// source folder, then the files found. Leaving the source page lists the folder in a background
// task (VWXAddToTarnixListing.h: no links followed, no database folders, nothing of a nested
// workspace, hidden entries unticked), cancellable at the progress dialog.
//
// Finish runs every step in one background task under the multi-step progress dialog,
// cancellable between steps. What a step made stays made and is not made again: a second
// Finish after a failure resumes at the failed step (the stream, the workspace and the local
// changeset already there are used). The wizard closes only after a successful submit; it
// says what stands otherwise.
//
// Files of the stream that the first update would write over a same-named file of the folder
// (a stream that already holds files): the folder's bytes are kept aside before the update and
// put back afterwards, recorded as an edit of the stream's file, so nothing the user had is
// replaced.
//
// The repository is the caller's when it names one; otherwise the main window's current one
// (the user picks one when there is none).

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/services/VWXServices.h"

#include <atomic>
#include <memory>
#include <vector>

class wxButton;
class wxTextCtrl;
class wxTreeCtrl;

namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CAddToTarnixWizard;
class CConsistencyResultsNode;
class CListView;
class CReposNodeFactory;
class IStreamSelectionPanel;
struct TImportListing;

class CAddToTarnixWizSrcFolderPg : public CWizardPage
{
public:
    explicit CAddToTarnixWizSrcFolderPg(CAddToTarnixWizard* wizard);
    ~CAddToTarnixWizSrcFolderPg() override;

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    // True when the field names a folder that can be imported; otherwise the field is red with
    // the reason as its tool tip.
    bool UpdatePathWarnings();

    wxTextCtrl* GetPathField() const;
    // The listing runs (the page waits for it).
    bool IsListing() const { return m_bListing; }
    void OnListWorker(void* data);
    void OnListWorkerCompleted(void* data);

private:
    void OnSelectFolder(wxCommandEvent& event);
    void OnEditPath(wxCommandEvent& event);

    CAddToTarnixWizard* m_pWizard;
    bool m_bListing = false;
};

class CAddToTarnixWizDstStreamPg : public CWizardPage
{
public:
    explicit CAddToTarnixWizDstStreamPg(CAddToTarnixWizard* wizard);
    ~CAddToTarnixWizDstStreamPg() override;

    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;

    bool IsProjectsMode() const { return m_pPanel != nullptr; }
    // The stream folder tree of the folder mode; null in the projects mode.
    wxTreeCtrl* GetFolderTree() const { return m_pTree; }
    // Refills the tree from the repository's stream list, selecting the folder.
    void RefreshFolders(unsigned int selectID);
    // The selected stream folder; false (with a warning when asked) when nothing is selected.
    bool GetSelectedFolder(unsigned int& folderID, bool warn);

private:
    // projects: the page picks a project item (its question says so).
    CAddToTarnixWizDstStreamPg(CAddToTarnixWizard* wizard, bool projects);
    void OnNew(wxCommandEvent& event);

    CAddToTarnixWizard* m_pWizard;
    IStreamSelectionPanel* m_pPanel = nullptr; // projects mode: a child window
    wxTreeCtrl* m_pTree = nullptr;             // folder mode: a child window
};

class CAddToTarnixWizFilesPg : public CWizardPage
{
public:
    explicit CAddToTarnixWizFilesPg(CAddToTarnixWizard* wizard);
    ~CAddToTarnixWizFilesPg() override;

    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files) const;
    void GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders) const;
    CListView* GetListView() const { return m_pList; }
    CConsistencyResultsNode* GetResultsNode() const { return m_pResults; }

private:
    CAddToTarnixWizard* m_pWizard;
    CListView* m_pList = nullptr;
    CConsistencyResultsNode* m_pResults = nullptr; // owned: deleted with the page
};

class CAddToTarnixWizard : public CWizard
{
public:
    // Into the stream linked to a project item (made when it has none).
    CAddToTarnixWizard(wxWindow* parent, VCM::CArray<VCM::CFilePath>& files,
                       VCM::CArray<VCM::CFilePath>& folders, const VRO::TStreamData& item);
    // Into an existing stream.
    CAddToTarnixWizard(wxWindow* parent, VCM::CArray<VCM::CFilePath>& files,
                       VCM::CArray<VCM::CFilePath>& folders, unsigned int streamID,
                       const VCM::CString& streamName);
    ~CAddToTarnixWizard() override;

    // The repository the caller's stream or item belongs to; without one Run takes the main
    // window's current repository.
    void SetRepository(CReposNodeFactory* factory, VRO::CReposViewProxy* repository);

    using CWizard::Run;
    // True when the wizard was finished (the files submitted).
    bool Run();
    bool OnFinished() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }
    const VCM::CString& GetStreamName() const { return m_strStreamName; }
    void SetStreamName(const VCM::CString& name) { m_strStreamName = name; }
    unsigned int GetParentFolder() const { return m_nParentFolderID; }
    void SetParentFolder(unsigned int id) { m_nParentFolderID = id; }
    void SetProjectDetails(const VRO::TStreamData& item) { m_oStreamData = item; }
    const VRO::TStreamData& GetProjectDetails() const { return m_oStreamData; }
    VCM::CArray<VCM::CFilePath>& GetFiles() { return m_rFiles; }
    VCM::CArray<VCM::CFilePath>& GetFolders() { return m_rFolders; }
    std::vector<bool>& GetHiddenFiles() { return m_aHiddenFiles; }
    std::vector<bool>& GetHiddenFolders() { return m_aHiddenFolders; }
    const VCM::CFilePath& GetSourceFolder() const { return m_oSourceFolder; }
    void SetSourceFolder(const VCM::CFilePath& folder) { m_oSourceFolder = folder; }
    // The stream the files go to once it is known (0 before).
    unsigned int GetStreamID() const { return m_nStreamID; }
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const;
    // A background task runs: the wizard takes no input and refuses to close.
    bool IsTaskRunning() const { return m_bTaskRunning; }
    void SetTaskRunning(bool running);
    // The roots of every workspace of this machine.
    std::vector<VCM::CFilePath> GetWorkspaceRoots() const;

    CAddToTarnixWizSrcFolderPg* GetSourcePage() const { return m_pSource; }
    CAddToTarnixWizDstStreamPg* GetDestinationPage() const { return m_pDestination; }
    CAddToTarnixWizFilesPg* GetFilesPage() const { return m_pFiles; }

    // The steps of Finish, each done once.
    enum TStep : int
    {
        STEP_STREAM = 0,
        STEP_WORKSPACE,
        STEP_FIRST_UPDATE,
        STEP_ADDS,
        STEP_SUBMIT,
        STEP_LAST_UPDATE,
        STEP_DONE,
    };
    int GetNextStep() const { return m_nNextStep; }

    void OnFinishWorker(void* data);
    void OnFinishWorkerCompleted(void* data);

private:
    void Init();
    void OnClose(wxCloseEvent& event);
    void OnCancelPressed(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnFinishedTask(wxCommandEvent& event);

    unsigned int m_nParentFolderID = 0;       // the stream folder of a new stream
    VCM::CString m_strStreamName;             // the stream's (and the workspace's) name
    VCM::CFilePath m_oSourceFolder;           // the folder imported; empty until the source page
    VRO::TStreamData m_oStreamData;           // the project item, when the files go to its stream
    unsigned int m_nStreamID = 0;             // the stream given, or the one made by Finish
    CReposNodeFactory* m_pFactory = nullptr;  // not owned
    VRO::CReposViewProxy* m_pRepos = nullptr; // not owned
    CAddToTarnixWizDstStreamPg* m_pDestination = nullptr;
    CAddToTarnixWizSrcFolderPg* m_pSource = nullptr;
    CAddToTarnixWizFilesPg* m_pFiles = nullptr;
    VCM::CArray<VCM::CFilePath>& m_rFiles;   // the caller's: what the source page found
    VCM::CArray<VCM::CFilePath>& m_rFolders; // the caller's
    std::vector<bool> m_aHiddenFiles;        // per file of m_rFiles: starts unticked
    std::vector<bool> m_aHiddenFolders;      // per folder of m_rFolders
    unsigned int m_nWorkspaceID = 0;         // the workspace made by Finish (0 before)
    VCM::CString m_strChangeID;              // its local changeset (empty before)
    bool m_bStreamMade = false;              // Finish made the stream (it starts empty)
    int m_nNextStep = STEP_STREAM;           // where Finish goes on
    bool m_bTaskRunning = false;
    bool m_bSucceeded = false;
};

// Registers the import wizard with the stream node and the stream wizard.
void InstallFolderImport(CServices& services);

} // namespace TARNIX::VWX
