#pragma once

// The consistency check: compares a workspace's files on disk with its database, shows the
// differences page by page, and records the checked corrections as local changes.
//
// The comparison and the correction each run as a background task; while one runs the wizard
// takes no input and cannot be closed (Close, Cancel and Escape are refused), since the
// task's completion comes back to it. What a task needs of the pages is copied when it
// starts. The toolkit's log is suspended while the correction runs and resumed however it
// ends. Files found moved or renamed are listed as pairs on the renamed page (between the
// missing and the unchanged files); the ticked pairs are recorded as moves.
//
// Modes 1 (an add of folders): only new files and folders are looked for, the comparison
// starts as the wizard opens, and the check boxes are not stored.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxworkspace/VWXWorkspaceNodeTypes.h"

#include <functional>
#include <memory>

class wxButton;
class wxCheckBox;
class wxRadioButton;

namespace TARNIX::VRW
{
class CConsistencyCheck;
class CWorkspace;
} // namespace TARNIX::VRW

namespace TARNIX::VWX
{

class CConsistencyResultsNode;
class CConsistencyWizard;
class CListView;
class CMappingNodeFactory;

class CConsistencyWelcomeWizPage : public CWizardPage
{
public:
    CConsistencyWelcomeWizPage(CConsistencyWizard* wizard, unsigned int modes);

    CWizardPage* GetNext() override;
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;

    bool IsNewCheck() const { return m_bNew; }
    bool IsEditedCheck() const { return m_bEdited; }
    bool IsMissingCheck() const { return m_bMissing; }
    bool IsUnchangedCheck() const { return m_bUnchanged; }
    bool IsReadonlyCheck() const { return m_bReadonly; }
    bool IsWriteableCheck() const { return m_bWriteable; }
    // Checked "chkForce" means a quick comparison.
    bool IsForceCheck() const { return !m_bQuick; }
    // The flags the boxes stand for, as stored.
    unsigned int GetStoredFlags() const;

private:
    void InitializeChecks(unsigned int modes);
    void IntegrateCheckBox(wxCheckBox* box, bool* value);
    void DoNewChecked(bool show);
    void OnNewChecked(wxCommandEvent& event);
    void OnBtnFilters(wxCommandEvent& event);

    CConsistencyWizard* m_pWizard;
    unsigned int m_nModes;
    bool m_bNew = false;
    bool m_bEdited = false;
    bool m_bMissing = false;
    bool m_bUnchanged = false;
    bool m_bReadonly = false;
    bool m_bWriteable = false;
    bool m_bQuick = true;
    bool m_bWritableAllowed = true; // the workspace keeps checked-in files read-only
};

// The base of the result pages: a check-box list of one kind of finding.
class CConsistencyWizPageBase : public CWizardPage
{
public:
    // index: the page's place among the result pages (0 new ... 5 writable).
    CConsistencyWizPageBase(CConsistencyWizard* wizard, int index, const wchar_t* title,
                            const wchar_t* question, const wchar_t* description, bool header,
                            int helpSection);
    ~CConsistencyWizPageBase() override;

    CWizardPage* GetPrev() override;
    CWizardPage* GetNext() override;
    void GetHelp() override;
    void OnCreateControls() override;

    void SetFiles(const VCM::CArray<VCM::CFilePath>& files, unsigned int type, bool fileTypes);
    void SetFiles(const VCM::CArray<VCM::CFilePath>& files,
                  const VCM::CArray<VCM::CFilePath>& folders, unsigned int type, bool fileTypes,
                  const VCM::CArray<VCM::CString>* types = nullptr);
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files);
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files, VCM::CArray<VCM::CString>& types);
    void GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders);
    // A row is checked.
    virtual bool HasItems() const;
    void PopulateList() { m_bListNeedsRefresh = true; }

    CConsistencyWizard* GetParent() const { return m_pWizard; }
    const VCM::CString& GetDescription() const { return m_strDescription; }
    CListView* GetListView() const { return m_pList; }
    wxButton* GetCheckAllBtn() const { return m_pCheckAll; }
    wxButton* GetUncheckAllBtn() const { return m_pUncheckAll; }
    // The file and folder results; null on a page whose node is of another kind.
    CConsistencyResultsNode* GetResultsNode() const;
    CNode* GetNode() const { return m_pNode; }
    // The list shows the node, which the page deletes with itself or a later node.
    void SetNode(CNode* node);

protected:
    void AddListAndButtons(wxSizer* sizer, int buttonBorder);

private:
    void OnIdle(wxIdleEvent& event);

    CConsistencyWizard* m_pWizard;
    int m_nIndex;
    int m_nHelpSection;
    VCM::CString m_strDescription;
    CListView* m_pList = nullptr;
    wxButton* m_pCheckAll = nullptr;
    wxButton* m_pUncheckAll = nullptr;
    CNode* m_pNode = nullptr; // owned: deleted with the page
    bool m_bListNeedsRefresh = false;
};

class CConsistencyMissingWizPage : public CConsistencyWizPageBase
{
public:
    explicit CConsistencyMissingWizPage(CConsistencyWizard* wizard);
    void OnCreateControls() override;
    bool OnExit(CWizard::TDirection direction) override;
    bool IsDeleteFiles() const { return m_bDeleteFiles; }
    bool IsGetFiles() const { return m_bGetFiles; }

private:
    bool m_bDeleteFiles = false;
    bool m_bGetFiles = false;
};

// "Renamed Files": pairs of a file's new path and the path the workspace expects it at.
class CConsistencyRenamedWizPage : public CConsistencyWizPageBase
{
public:
    explicit CConsistencyRenamedWizPage(CConsistencyWizard* wizard);

    // The pairs of the last check (new paths, old paths); the node is made once.
    void SetFiles(const VCM::CArray<VCM::CFilePath>& newPaths,
                  const VCM::CArray<VCM::CFilePath>& oldPaths);
    // The ticked pairs, new and old paths at matching positions.
    void GetSelectedFiles(VCM::CArray<VCM::CFilePath>& newPaths,
                          VCM::CArray<VCM::CFilePath>& oldPaths) const;
    // Empty unless the page's node is a renamed-results node.
    CConsistencyRenamedResultsNodePtr GetRenamedResultsNode() const;
};

class CConsistencyFwellWizPage : public CWizardFarewellPage
{
public:
    explicit CConsistencyFwellWizPage(CConsistencyWizard* wizard);
    CWizardPage* GetPrev() override;

private:
    CConsistencyWizard* m_pWizard;
};

class CConsistencyWizard : public CWizard
{
public:
    enum TResultPage : int
    {
        PAGE_NEW = 0,
        PAGE_EDITED,
        PAGE_MISSING,
        PAGE_RENAMED,
        PAGE_UNCHANGED,
        PAGE_READONLY,
        PAGE_WRITABLE,
        PAGE_COUNT,
    };

    CConsistencyWizard(wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths,
                       CMappingNodeFactory* factory, const VCM::CString& changesetName,
                       unsigned int modes);
    ~CConsistencyWizard() override;

    // True when it was finished and the corrections recorded.
    using CWizard::Run;
    bool Run();
    // Starts the comparison; the pages' values are copied here.
    bool Start();

    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const;
    unsigned int GetWorkspaceID() const;
    unsigned int GetModes() const { return m_nModes; }
    bool HasCheckerFinished() const { return m_bCheckerFinished; }
    // The last comparison finished with the lists and the mode the welcome page now asks for.
    bool HasCheckedTheChoice() const;
    // A background task runs: the wizard refuses to close.
    bool IsTaskRunning() const { return m_bTaskRunning; }

    CConsistencyWelcomeWizPage* GetWelcomePage() const { return m_pWelcome; }
    CConsistencyWizPageBase* GetResultPage(int index) const { return m_aResults[index]; }
    CConsistencyMissingWizPage* GetMissingPage() const { return m_pMissing; }
    CConsistencyRenamedWizPage* GetRenamedPage() const { return m_pRenamed; }
    CConsistencyFwellWizPage* GetFwellPage() const { return m_pFarewell; }
    bool HaveFiles(int index) const;
    // Moves or renames the comparison found.
    int GetMovedCount() const { return m_nMoved; }

    unsigned int GetAnalyseOptions() const;
    VCM::CString GetFarewellText() override;
    bool OnFinished() override;

    // The consistency filters' sheet of a workspace, from the welcome page; registered by the
    // family that brings it (without one "Filters" is disabled).
    using TFiltersOpener = std::function<void(wxWindow* parent, unsigned int workspaceID)>;
    static const TFiltersOpener& GetFiltersOpener();

    // The first result page after (before) the index that has a checked row; null for none.
    CWizardPage* NextResultPage(int after) const;
    CWizardPage* PrevResultPage(int before) const;

    // The task parts.
    void OnCheckWorker(void* data);
    void OnCheckWorkerCompleted(void* data);
    void OnPerformWorker(void* data);
    void OnPerformWorkerCompleted(void* data);

private:
    void UpdatePageCheckLists(struct TCheckWorkerParams& params);
    void OnWorkerCompleted(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCancelPressed(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CConsistencyWelcomeWizPage* m_pWelcome = nullptr;
    CConsistencyWizPageBase* m_aResults[PAGE_COUNT] = {};
    CConsistencyMissingWizPage* m_pMissing = nullptr;
    CConsistencyRenamedWizPage* m_pRenamed = nullptr;
    CConsistencyFwellWizPage* m_pFarewell = nullptr;
    VCM::CArray<VCM::CFilePath> m_aPaths;
    VCM::CString m_strChangesetName;
    std::unique_ptr<VRW::CConsistencyCheck> m_pCheck; // the last completed comparison
    CMappingNodeFactory* m_pFactory;                  // not owned
    unsigned int m_nModes;
    bool m_bCheckerFinished = false;
    bool m_bPerformSucceeded = false;
    bool m_bForce = false;
    unsigned int m_nCheckedOptions = 0; // GetAnalyseOptions() of the last comparison started
    bool m_bTaskRunning = false;
    bool m_bLogSuspended = false;
    int m_nMoved = 0;
};

// The opener of CConsistencyWizard that its family fills in the program's services.
struct CConsistencyWizardOpeners
{
    CConsistencyWizard::TFiltersOpener m_fFilters;
};

} // namespace TARNIX::VWX
