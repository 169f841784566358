#pragma once

// The folder pairs of a workspace (CWorkspaceRootFolderDlg, layout "WorkspaceRootFolderDlg"):
// one row per stream folder ("/" for the stream root, "/src/lib" below it) and its local
// folder, added, edited and deleted; no two rows map one stream folder (compared without
// case). One pair (CWorkspaceFolderPathDlg, layout "WorkspaceFolderDlg"): a folder of the
// stream and the local folder, proposed below a base folder; names from the server join the
// base as plain folder names (".", "..", "\" never lead elsewhere).

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;
class wxTreeEvent;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class IStreamFolderTree;

class CWorkspaceRootFolderDlg : public CDialog
{
public:
    CWorkspaceRootFolderDlg(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int streamID,
                            const VCM::CString& proposedFolder,
                            VCM::CArray<VCM::CFilePath> streamFolders,
                            VCM::CArray<VCM::CFilePath> localFolders, bool amend, bool storeInHome);
    ~CWorkspaceRootFolderDlg() override;

    // Read in this order after OK: the stream folders (also finds the stream root's row),
    // the local folders, whether a row maps the stream root.
    VCM::CArray<VCM::CFilePath> GetRootPaths();
    VCM::CArray<VCM::CFilePath> GetMappedPaths() const;
    bool HasRoot() const { return m_bHasRoot; }
    void FindRootPath();
    bool HasDuplicates(const VCM::CString& streamFolder, long except = -1) const;

    // The button actions, as their clicks run them; the pair dialog is opened modally.
    void DoAdd();
    void DoEdit();
    void DoDelete();
    wxListCtrl* GetList() const { return m_pList; }

    // The column-0 text of a stream folder.
    static VCM::CString StreamFolderText(const VCM::CFilePath& folder);

private:
    void AddRow(const VCM::CString& stream, const VCM::CString& local);
    void SortRows();
    bool AddOrEditError(const VCM::CString& local, const VCM::CString& stream, long except);
    void UpdateButtons();
    void OnListItemSelected(wxListEvent& event);

    wxListCtrl* m_pList = nullptr;
    VRO::CReposViewProxy* m_pRepos;
    unsigned int m_nStreamID;
    VCM::CString m_strProposedFolder;
    bool m_bAmend;
    bool m_bStoreInHome;
    bool m_bHasRoot = false;
    VCM::CString m_strRootLocalFolder;
    wxButton* m_pEdit = nullptr;
    wxButton* m_pDelete = nullptr;
    wxButton* m_pOK = nullptr;
    long m_nSelectedRow = -1;
};

class CWorkspaceFolderPathDlg : public CDialog
{
public:
    CWorkspaceFolderPathDlg(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int streamID,
                            const VCM::CString& treeRootLabel, const VCM::CString& baseFolder,
                            bool editing);
    ~CWorkspaceFolderPathDlg() override;

    void SetDefaultPath();
    // "/" followed by the chosen folder ("/" for the root or none).
    VCM::CString GetRootPath() const;
    VCM::CString GetMappedPath() const;
    wxTextCtrl* GetDirectory() const { return m_pDirectory; }
    IStreamFolderTree* GetTree() const { return m_pTree; }

    // The local folder of a stream folder below the base: each item of the path a plain
    // folder name, "." and ".." and backslashes made "_".
    static VCM::CString ProposeBelow(const VCM::CString& base, const VCM::CString& streamPath);

private:
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnEditPath(wxCommandEvent& event);
    void OnSelectDir(wxCommandEvent& event);

    IStreamFolderTree* m_pTree = nullptr; // a child window
    wxTextCtrl* m_pDirectory = nullptr;
    bool m_bDirectoryEdited = false;
    bool m_bSettingText = false;
    VCM::CString m_strBaseFolder;
    bool m_bEditing;
};

} // namespace TARNIX::VWX
