#pragma once

// The workspace property sheet: creates a workspace on a stream or a project item, or shows
// and changes an existing one (its name, read-only flag and stream). One page, the general
// page, holds every control and checks the input; the sheet applies it on OK.
//
// Creating: every check that can refuse runs before anything reaches the server or the disk;
// the server calls (a project item's stream, the task start) run with the connection's
// progress up, pumping and cancellable; the workspace is added, then its first update starts
// and the sheet closes (a failed update is reported by the update itself; the workspace
// stays). The page's choices become the defaults of the next workspace only once the
// workspace exists.
//
// Changing: a changed name or read-only flag is written; another stream switches the
// workspace in the background task of Switch Workspace (its failure reported there).

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;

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

class CReposNodeFactory;
class CWorkspacePropSheetGenPg;
class CStreamSelectionInterface;

class CWorkspacePropSheet : public CPropertySheetBase
{
public:
    // A new workspace on the stream (0: the one last used here, in repositories without
    // projects) and its folder (empty: the whole stream).
    CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos, unsigned int streamID,
                        const VCM::CFilePath& streamFolder);
    // A new workspace on the project item; asyncUpdate false makes the first update wait.
    CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos, const VRO::TStreamData& item,
                        bool asyncUpdate);
    // An existing workspace.
    CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos,
                        VCM::TObjectRef<VRW::CWorkspace> workspace);
    ~CWorkspacePropSheet() override;

    int RunPropertySheet() override;
    bool OnOk() override;
    bool FinaliseChanges();

    void EnableStreamChange(bool enable) { m_bStreamChangeEnabled = enable; }
    bool StreamChangeEnabled() const { return m_bStreamChangeEnabled; }
    void EnableDeferredChanges() { m_bDeferredChanges = true; }
    void DisableAutoRebase() { m_bAutoRebase = false; }
    bool IsAmend() const { return m_bAmend; }
    bool IsAsyncUpdate() const { return m_bAsyncUpdate; }
    unsigned int GetStreamID() const;
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const { return m_oWorkspace; }
    unsigned int GetNewMappingID() const { return m_nNewMappingID; }
    VRO::TStreamData GetStreamData() const { return m_tStreamData; }
    const VCM::CFilePath& GetDefaultPath() const { return m_oStreamFolder; }
    VRO::CReposViewProxy* GetRepos() const;
    CReposNodeFactory* GetReposFactory() const { return m_pRepos; }
    CWorkspacePropSheetGenPg* GetGeneralPage() const { return m_pGenPage; }

private:
    bool CreateWorkspace();
    bool ApplyChanges();
    bool RunFirstUpdate();

    CReposNodeFactory* m_pRepos;                   // not owned
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // edited, or created by OK
    CWorkspacePropSheetGenPg* m_pGenPage = nullptr;
    unsigned int m_nNewMappingID = 0;
    VRO::TStreamData m_tStreamData; // the project item, or only the stream to preselect
    VCM::CFilePath m_oStreamFolder;
    bool m_bStreamChangeEnabled = true;
    bool m_bDeferredChanges = false;
    bool m_bAmend = false;
    bool m_bAsyncUpdate = true;
    bool m_bAutoRebase = true;
    bool m_bCreated = false; // OK created the workspace: a second OK never creates again
};

class CWorkspacePropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CWorkspacePropSheetGenPg(CWorkspacePropSheet* sheet);

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    bool OnOk() override;
    // The choices stored as the next workspace's defaults (after the workspace exists).
    void StoreDefaults();

    unsigned int GetStreamId() const { return m_nStreamID; }
    VCM::CArray<VCM::CFilePath> GetRootPaths() const { return m_aRootPaths; }
    VCM::CArray<VCM::CFilePath> GetMappedPaths() const { return m_aMappedPaths; }
    const VCM::CString& GetStreamName() const { return m_strStreamName; }
    bool GetDownloadHistoric() const { return m_bDownloadHistoric; }
    bool GetStoreInHome() const { return m_bStoreInHome; }
    bool GetReadOnly() const { return m_bReadOnly; }
    bool IsMultiUser() const { return m_bMultiUser; }
    bool GetMonitored() const { return m_bMonitored; }
    VCM::CString GetFriendlyName() const;
    int GetLineEnding() const;
    unsigned int GetTaskID() const;
    CStreamSelectionInterface* GetPicker() const { return m_pPicker; }
    const VCM::CString& GetProposedFolder() const { return m_strProposedFolder; }

    // The proposal for the picker's selection (run at idle after a selection change).
    void SetDefaultPath();
    void UpdatePathWarnings();
    // The server calls OK needs (a project item's stream, the task start), after every check
    // passed; false (told) when one failed or was cancelled.
    bool PrepareOnServer();

private:
    void ShowHideAdvanced(bool toggle, bool show);
    void CheckPathIsUnique(VCM::CFilePath& path, VCM::CString& name);
    bool IsPathUnique(const VCM::CFilePath& path);
    void ForceDatabaseInHomeDirectory(bool force);
    void ResetMappedPaths(const VCM::CFilePath& streamFolder);
    bool DeleteOldWorkspace(const VCM::CString& databasePath);
    bool IsInsideWorkspace(const VCM::CFilePath& folder);

    void OnTreeSelChanging(wxTreeEvent& event);
    void OnSelectionChanged(wxEvent& event);
    void OnSelectDir(wxCommandEvent& event);
    void OnMultiPath(wxCommandEvent& event);
    void OnUpdateUIMultiPath(wxUpdateUIEvent& event);
    void OnAdvanced(wxCommandEvent& event);
    void OnEditPath(wxCommandEvent& event);
    void OnEditName(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);

    CStreamSelectionInterface* m_pPicker = nullptr; // its window is a child
    unsigned int m_nStreamID = 0;
    VCM::CString m_strStreamName;
    VRO::TStreamData m_tSelectedItem;
    wxTextCtrl* m_pDirectory = nullptr;
    wxTextCtrl* m_pFriendlyName = nullptr;
    wxButton* m_pSelectDir = nullptr;
    wxStaticText* m_pTextPath = nullptr;
    CWorkspacePropSheet* m_pSheet;
    bool m_bControlsCreated = false;
    bool m_bDirectoryEdited = false;
    bool m_bNameEdited = false;
    bool m_bSettingText = false;
    VCM::CString m_strLastFolderName;
    bool m_bStoreInHome = true;
    bool m_bMultiUser = false;
    bool m_bDownloadHistoric = false;
    bool m_bReadOnly = true;
    bool m_bMonitored = false;
    int m_nLineEnding = 1;
    wxCheckBox* m_pStoreInHome = nullptr;
    VCM::CArray<VCM::CFilePath> m_aRootPaths;   // stream folders
    VCM::CArray<VCM::CFilePath> m_aMappedPaths; // local folders, same indexes
    VCM::CString m_strProposedFolder;
    VCM::CFilePath m_oSelectFolder; // the stream folder to preselect
    bool m_bSelectingProgrammatically = false;
    bool m_bSelectionChanged = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
