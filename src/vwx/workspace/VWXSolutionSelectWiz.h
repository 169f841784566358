#pragma once

// The choice of a solution file stored in a stream and of the workspace to work on it in: the
// first page browses the stream's folders for solution files (".sln" in any case), fetching
// each folder from the server once, under the connection's cancellable progress; the second
// picks one of the user's workspaces or makes a new one on the stream (or for the task).

#include "vcm/VCMRefCounted.h"
#include "vwx/dialogs/VWXWizard.h"

#include <wx/treebase.h>

class wxTreeCtrl;
class wxListEvent;
class wxTreeEvent;

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CSolutionSelectWizSLNPage;
class CSolutionSelectWizWSPage;
class CWorkspacePropSheet;
class CWorkspaceSelectionListCtrl;

class CSolutionSelectWiz : public CWizard
{
public:
    CSolutionSelectWiz(wxWindow* parent, CReposNodeFactory* factory, unsigned int streamID,
                       unsigned int taskID);
    ~CSolutionSelectWiz() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    unsigned int GetTaskID() const { return m_nTaskID; }
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const { return m_oWorkspace; }
    void SetWorkspace(VCM::TObjectRef<VRW::CWorkspace> workspace);
    // Runs the wizard from the solution page; true when it ended with Finish.
    using CWizard::Run;
    bool Run();
    CSolutionSelectWizSLNPage* GetSolutionPage() const { return m_pSolutionPage; }
    CSolutionSelectWizWSPage* GetWorkspacePage() const { return m_pWorkspacePage; }

private:
    CSolutionSelectWizSLNPage* m_pSolutionPage = nullptr; // child windows
    CSolutionSelectWizWSPage* m_pWorkspacePage = nullptr;
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nStreamID;
    unsigned int m_nTaskID;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the chosen one; one reference
};

// A folder or solution file of the tree, by its path in the stream.
class TSLNStreamFolderData : public wxTreeItemData
{
public:
    TSLNStreamFolderData(const VCM::CString& parentPath, const VCM::CString& name);

    const VCM::CString& GetPath() const { return m_strPath; }
    bool IsExpanded() const { return m_bExpanded; }
    void SetExpanded() { m_bExpanded = true; }
    bool IsValidSolution() const { return m_bValidSolution; }
    void SetValidSolution() { m_bValidSolution = true; }

private:
    VCM::CString m_strPath;
    bool m_bExpanded = false;
    bool m_bValidSolution = false;
};

class CSolutionSelectWizSLNPage : public CWizardPage
{
public:
    explicit CSolutionSelectWizSLNPage(CSolutionSelectWiz* wizard);

    void OnCreateControls() override;
    // Lists the folders and solution files of the stream folder under the item.
    void ProcessStreamFolder(const VCM::CString& path, const wxTreeItemId& parent);
    wxTreeCtrl* GetTree() const { return m_pTree; }
    // The chosen solution's stream path; empty when none is chosen.
    VCM::CString GetSelectedSolution() const;
    // The folders listed so far (each fetched once).
    int GetListingCount() const { return m_nListings; }

private:
    void OnTreeItemExpanding(wxTreeEvent& event);

    CSolutionSelectWiz* m_pWiz;
    wxTreeCtrl* m_pTree = nullptr;
    bool m_bSolutionSelected = false;
    bool m_bListing = false;
    int m_nListings = 0;
};

class CSolutionSelectWizWSPage : public CWizardPage
{
public:
    explicit CSolutionSelectWizWSPage(CSolutionSelectWiz* wizard);
    ~CSolutionSelectWizWSPage() override;

    void OnCreateControls() override;
    CWorkspaceSelectionListCtrl* GetList() const { return m_pList; }

private:
    void OnItemActivated(wxListEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnNewUpdateUI(wxUpdateUIEvent& event);

    CSolutionSelectWiz* m_pWiz;
    CWorkspaceSelectionListCtrl* m_pList = nullptr; // a child window
    std::unique_ptr<CWorkspacePropSheet> m_pSheet;  // of the last New
};

} // namespace TARNIX::VWX
