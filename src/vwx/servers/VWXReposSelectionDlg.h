#pragma once

// The dialog in which the user picks the repository to work on: the registered servers with
// their repositories, a button that registers a further server, OK and Cancel. It pre-selects
// the repository remembered in "PSPRepository" when its server answers (else the first
// repository of the first server that answers, else the remembered or the first one as it is),
// and remembers the one chosen with OK; a server registered from it, or by the Register Server
// that opened it, is selected, and its first repository once it is known. Servers connect in
// the background when expanded.

#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/views/VWXTreeView.h"

#include <cstdint>

class wxTreeEvent;
class wxUpdateUIEvent;

namespace TARNIX::VRM
{
class CServerInfo;
}

namespace TARNIX::VWX
{

// The selection's tree: the navigation tree of the servers, without the commands that make
// no sense inside this modal dialog.
class CReposSelectTreeView : public CTreeView
{
public:
    explicit CReposSelectTreeView(wxWindow* parent);

    bool UpdateUI(CNodePtr node, unsigned int command) override;
    // A blocked command given by key or menu does nothing here.
    bool ProcessEvent(wxEvent& event) override;
    // Update all workspaces, create a workspace, import and custom actions; every other
    // command (delete too) is the node's to answer, as in the main window.
    static bool IsBlocked(unsigned int command);
};

class CReposSelectionDlg : public CDialog
{
public:
    explicit CReposSelectionDlg(wxWindow* parent);
    ~CReposSelectionDlg() override;

    // The repository of the selected item; empty for anything else.
    CReposNodePtr GetSelectedRepos();
    void OnPreModal() override;
    void OnPostModal(int result) override;
    CReposSelectTreeView* GetTreeView() const { return m_pTree; }
    // The server to start on instead of the remembered repository (0: the remembered one), set
    // before ShowModal: a registration just made.
    void StartOnServer(uint32_t serverID);

private:
    // Expands the server and selects its repository (0: its first; none yet: the server);
    // false when the server has no node, or has no connection up and connected is asked.
    bool Preselect(const VRM::CServerInfo& server, uint32_t reposID, bool connected);
    // With the server's item selected for want of a known repository (a registration still
    // connecting), its first repository is selected as soon as its connection knows it, unless
    // the user has chosen another item by then.
    void WaitForFirstRepos(const VRM::CServerInfo& server);
    void SelectWaitedForRepos();
    void OnRegisterServer(wxCommandEvent& event);
    void OnTreeItemActivated(wxTreeEvent& event);
    void OnUpdateOK(wxUpdateUIEvent& event);

    CDlgConfig m_oConfig;                    // "ReposSelDlg"
    CReposSelectTreeView* m_pTree = nullptr; // a child of the dialog
    uint32_t m_nStartServer = 0;             // StartOnServer
    uint32_t m_nWaitingServer = 0;           // WaitForFirstRepos; 0: none
    CNodePtr m_oWaitingOn;                   // the item selected while it waits
};

// Runs the selection for the main window: wxID_OK with the chosen repository, else cancel.
int RunReposSelection(wxWindow* parent, CReposNodePtr& chosen);

} // namespace TARNIX::VWX
