#pragma once

// The choice of the workspace to work in for a project item or a stream: the user's
// workspaces of the repository (the one already on the item's stream chosen first). OK makes
// sure the workspace is on the right stream: it creates the item's linked stream when the item
// has none, switches the workspace to that stream when it is on another one (renaming it with
// the stream when its name followed the old one) and opens the workspace's perspective. "New
// Workspace" makes a new one for the item instead. Each refusal leaves the dialog open as it
// was; a linked stream made stays made, so a second OK goes straight to the switch. The
// server's work runs under the connection's cancellable progress; meanwhile another OK does
// nothing.

#include "vwx/dialogs/VWXDialog.h"
#include "vwx/views/VWXListView.h"

#include <memory>

namespace TARNIX::VWX
{

class CDlgConfig;
class CFilterCtrl;
class CReposNodeFactory;

// The workspace roots of My Workspaces.
class CWorkspaceSelectionListCtrl : public CListView
{
public:
    explicit CWorkspaceSelectionListCtrl(wxWindow* parent);

    bool DisplayNodeInList(CNodePtr parent, CNodePtr child) override;
    // Focuses and selects the first workspace on the stream.
    void SetSelection(const unsigned& streamID);
    // Focuses and selects the workspace.
    void SetSelectedWorkspace(const unsigned& workspaceID);
};

class CWorkspaceSelectionDlg : public CDialog
{
public:
    CWorkspaceSelectionDlg(wxWindow* parent, CReposNodeFactory* factory, const unsigned& streamID,
                           const unsigned& streamDataID);
    ~CWorkspaceSelectionDlg() override;

    void OnPreModal() override;
    // Accepts the chosen workspace; false (the dialog stays) after a refusal.
    virtual bool OnOk();

    unsigned int GetSelectedWorkspace() const { return m_nSelectedWorkspace; }
    bool AssociateTask() const { return m_bAssociateTask; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    CWorkspaceSelectionListCtrl* GetList() const { return m_pList; }
    // A switch to another stream runs in the background.
    bool IsSwitching() const { return m_bSwitching; }
    // The end of the switch: the rename, then the workspace's perspective and the dialog's end.
    void SwitchDone(int result, bool followed, unsigned int nodeID);

private:
    bool DoOk();
    void Accept(CMappingFolderNodePtr node);
    // The linked stream of the item; false after a refusal.
    bool CreateLinkedStream();
    void Refuse(const wchar_t* message);
    void OnItemActivated(wxListEvent& event);
    // With nothing chosen, chooses row (or the row the keyboard is on, else the first), for a
    // key that moves; false when something was chosen already or there is no row.
    bool ChooseKeyboardRow(long row);
    void OnOkButton(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnOkUpdateUI(wxUpdateUIEvent& event);
    void OnNewUpdateUI(wxUpdateUIEvent& event);

    CReposNodeFactory* m_pFactory;                  // not owned
    CWorkspaceSelectionListCtrl* m_pList = nullptr; // made when shown; a child window
    CFilterCtrl* m_pFilter = nullptr;               // a child window
    unsigned int m_nStreamID;
    unsigned int m_nStreamDataID;
    unsigned int m_nSelectedWorkspace = 0;
    std::unique_ptr<CDlgConfig> m_pSettings;
    bool m_bAssociateTask = true;
    bool m_bBusy = false;      // OK's work is under way
    bool m_bSwitching = false; // the switch's task runs
};

} // namespace TARNIX::VWX
