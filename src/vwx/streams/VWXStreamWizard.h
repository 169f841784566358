#pragma once

// The stream wizard: a new stream (empty, in a stream folder or at the top), a child of a stream
// starting from one of its changesets (keeping or dropping the shared-folder links it copies),
// or a new stream folder. Constructed, run and destroyed by a command handler; Finish sends
// the one create request, and a refused request keeps the wizard open on its last page with
// a box that says why.
//
// Pages and their order:
//   child of a given stream:   name, changeset and location, [shared folders], farewell
//   new stream in a folder:    type, name, then farewell (empty stream) or changeset,
//                              [shared folders], farewell (child of the chosen stream)
//   new stream folder:         name, farewell
// The shared-folder page shows only when the parent has shared folders (asked once per
// parent, servers from 2008.3).

#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXWizard.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CStreamTreeCtrl;
class CStreamWizardFromPage;
class CStreamWizardNamePage;
class CStreamWizardChangesetPage;
class CStreamWizardComponentPage;
class CStreamWizardFarewellPage;

class CStreamWizard : public CWizard
{
public:
    // A child of the stream; initialChange empty: the user chooses the changeset.
    CStreamWizard(wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& parent_,
                  const VCM::CString& initialChange);
    // A stream (or, with folder set, a stream folder) in the stream folder folderID (0: top).
    CStreamWizard(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int folderID, bool folder,
                  bool offerUpload);
    ~CStreamWizard() override;

    using CWizard::Run;
    // Builds the pages still missing and runs from the first; true after Finish.
    bool Run();
    bool CreatedWorkspace() const { return m_bCreatedWorkspace; }
    VCM::CString GetStreamName() const;
    unsigned int GetParentStreamID() const { return m_bHasParent ? m_tParent.m_nID : 0; }
    VCM::CString GetChangeID() const;
    VCM::CString GetStreamPath();
    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    bool HasComponents();
    bool HasParent() const { return m_bHasParent; }
    bool HasFolder() const { return m_bHasFolder; }
    bool IsStreamFolderMode() const { return m_bStreamFolder; }
    const VRO::TStream& GetParentStream() const { return m_tParent; }
    const VCM::CString& GetInitChangeID() const { return m_strInitChange; }
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }
    void SetParentStream(const VRO::TStream& stream);
    void SetNoParentStream();
    void SetParentFolderID(const unsigned int& id) { m_nParentFolder = id; }
    unsigned int GetParentFolderID() const { return m_nParentFolder; }
    // The new stream's ID after a successful Finish.
    unsigned int GetNewStreamID() const { return m_nNewStream; }

    CStreamWizardFromPage* GetFromPage() const { return m_pFromPage; }
    CStreamWizardNamePage* GetNamePage() const { return m_pNamePage; }
    CStreamWizardChangesetPage* GetChangesetPage() const { return m_pChangesetPage; }
    CStreamWizardComponentPage* GetComponentPage() const { return m_pComponentPage; }
    CStreamWizardFarewellPage* GetFarewellPage() const { return m_pFarewellPage; }

    // Told in a box over the wizard, which stays open.
    void ReportError(const VCM::CString& text);

private:
    bool ServerAtLeast(int major, int minor);
    // The shared-folder answer: whether the new stream drops the parent's links.
    bool RemoveLinks();

    VRO::CReposViewProxy* m_pRepos; // not owned
    VRO::TStream m_tParent;         // the parent stream when m_bHasParent
    unsigned int m_nParentFolder = 0;
    VCM::CString m_strInitChange;
    bool m_bHasParent;
    bool m_bHasFolder;
    bool m_bStreamFolder;
    bool m_bOfferUpload;
    bool m_bComponentsLoaded = false;
    bool m_bHasComponents = false;
    bool m_bCreatedWorkspace = false;
    unsigned int m_nNewStream = 0;
    CStreamWizardFromPage* m_pFromPage = nullptr; // pages: children of the wizard
    CStreamWizardNamePage* m_pNamePage = nullptr;
    CStreamWizardChangesetPage* m_pChangesetPage = nullptr;
    CStreamWizardComponentPage* m_pComponentPage = nullptr;
    CStreamWizardFarewellPage* m_pFarewellPage = nullptr;
};

class CStreamWizardFromPage : public CWizardPage
{
public:
    explicit CStreamWizardFromPage(CStreamWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    CStreamTreeCtrl* GetPicker() const { return m_pPicker; }

private:
    void OnComponentStream(wxCommandEvent& event);
    void OnFromStream(wxCommandEvent& event);

    CStreamWizard* m_pStreamWizard;
    CStreamTreeCtrl* m_pPicker = nullptr;
    bool m_bFromStream = false;
};

class CStreamWizardNamePage : public CWizardPage
{
public:
    explicit CStreamWizardNamePage(CStreamWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    const VCM::CString& GetStreamName() const { return m_strName; }
    const VCM::CString& GetDescription() const { return m_strDescription; }

private:
    CStreamWizard* m_pStreamWizard;
    VCM::CString m_strName;
    VCM::CString m_strDescription;
};

class CStreamWizardChangesetPage : public CWizardPage
{
public:
    explicit CStreamWizardChangesetPage(CStreamWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool HasNext() override { return true; }
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;

    bool StartFromLatestChangeset() const { return m_bStartFromLatest; }
    VCM::CString GetChangeID() const { return m_tChange.m_strChangeID; }
    unsigned int GetChangeRefNo() const { return m_tChange.m_nRefNo; }
    const VCM::CString& GetStreamPath() const { return m_strLocation; }

    wxTextCtrl* GetChangesetField() const { return m_pChangeset; }
    wxButton* GetChangesetButton() const { return m_pSelect; }
    wxRadioButton* GetLatestButton() const { return m_pLatest; }
    wxRadioButton* GetSelectedButton() const { return m_pSelected; }
    CStreamTreeCtrl* GetFolderPicker() const { return m_pFolders; }

private:
    void OnSelectChangeset(wxCommandEvent& event);
    void OnUseLatest(wxCommandEvent& event);
    void OnUseSelected(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);

    CStreamWizard* m_pStreamWizard;
    wxTextCtrl* m_pChangeset = nullptr;
    wxButton* m_pSelect = nullptr;
    CStreamTreeCtrl* m_pFolders = nullptr;
    wxRadioButton* m_pLatest = nullptr;
    wxRadioButton* m_pSelected = nullptr;
    bool m_bStartFromLatest;
    bool m_bUseSelected;
    VCM::CString m_strChangeID;
    VRO::TChange m_tChange;
    unsigned int m_nParentFolder = 0;
    VCM::CString m_strLocation;
    wxBoxSizer* m_pPageSizer = nullptr;
    wxBoxSizer* m_pChangesetSizer = nullptr;
    wxBoxSizer* m_pFolderSizer = nullptr;
    bool m_bRefreshPending = false;
};

class CStreamWizardComponentPage : public CWizardPage
{
public:
    explicit CStreamWizardComponentPage(CStreamWizard* wizard);
    CWizardPage* GetPrev() override;
    void GetHelp() override;
    bool OnEnter(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    bool RemoveComponent();
    wxCheckBox* GetCheckBox() const { return m_pRemove; }

private:
    CStreamWizard* m_pStreamWizard;
    wxCheckBox* m_pRemove = nullptr;
    bool m_bRemove = false;
};

class CStreamWizardFarewellPage : public CWizardFarewellPage
{
public:
    explicit CStreamWizardFarewellPage(CStreamWizard* wizard);
    CWizardPage* GetPrev() override;

private:
    CStreamWizard* m_pStreamWizard;
};

} // namespace TARNIX::VWX
