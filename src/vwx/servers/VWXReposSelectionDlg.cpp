#include "vwxservers/VWXReposSelectionDlg.h"
#include "vwx/services/VWXCommandIds.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXRegServerWizard.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

namespace TARNIX::VWX
{

namespace
{
const int ID_REGISTER_SERVER = 20117;
}

// ---- tree ----

CReposSelectTreeView::CReposSelectTreeView(wxWindow* parent)
    : CTreeView(parent, CPerspectivePtr(), CNodePtr(GetServerNodeFactory()->GetNavRootNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT)
{
}

bool CReposSelectTreeView::IsBlocked(unsigned int command)
{
    switch (command)
    {
    case CMDID_UPDATE:
    case CMDID_CREATE_WORKSPACE:
    case CMDID_IMPORT:
    case CMDID_CUSTOM_ACTIONS:
        return true;
    default:
        return false;
    }
}

bool CReposSelectTreeView::UpdateUI(CNodePtr node, unsigned int command)
{
    return !IsBlocked(command) && CTreeView::UpdateUI(node, command);
}

bool CReposSelectTreeView::ProcessEvent(wxEvent& event)
{
    if (event.GetEventType() == wxEVT_MENU && IsBlocked(static_cast<unsigned int>(event.GetId())))
        return true;
    if (event.GetEventType() == wxEVT_UPDATE_UI &&
        IsBlocked(static_cast<unsigned int>(event.GetId())))
    {
        static_cast<wxUpdateUIEvent&>(event).Enable(false);
        return true;
    }
    return CTreeView::ProcessEvent(event);
}

// ---- dialog ----

CReposSelectionDlg::CReposSelectionDlg(wxWindow* parent) : m_oConfig(L"ReposSelDlg", 0, 0)
{
    Create(parent, wxID_ANY, L"Repository Selection", wxDefaultPosition, wxSize(600, 400),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox");
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
    CNavRootNodePtr root = GetServerNodeFactory()->GetNavRootNode();
    if (root.IsOk())
        root->Refresh(1, true, false);
    m_pTree = new CReposSelectTreeView(this);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticText(this, wxID_ANY, L"Please select the repository you want to work on:"), 0,
        wxALL | wxEXPAND, 10);
    sizer->Add(m_pTree, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_REGISTER_SERVER, L"Re&gister Server"));
    buttons->AddStretchSpacer(1);
    auto* ok = new wxButton(this, wxID_OK, L"&OK");
    ok->SetDefault();
    buttons->Add(ok);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 10);
    sizer->Add(buttons, 0, wxALL | wxEXPAND, 10);
    SetSizer(sizer);
    Layout();

    Bind(wxEVT_BUTTON, &CReposSelectionDlg::OnRegisterServer, this, ID_REGISTER_SERVER);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CReposSelectionDlg::OnTreeItemActivated, this);
    Bind(wxEVT_UPDATE_UI, &CReposSelectionDlg::OnUpdateOK, this, wxID_OK);
}

CReposSelectionDlg::~CReposSelectionDlg()
{
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
}

CReposNodePtr CReposSelectionDlg::GetSelectedRepos()
{
    CNodePtr selected = m_pTree ? m_pTree->GetSelectedNode() : CNodePtr();
    if (!selected.IsOk() || selected->GetType() != NODE_NAV_REPOS)
        return CReposNodePtr();
    CReposNodeFactory* factory = static_cast<CNavReposNode*>(selected.GetNode())->GetReposFactory();
    return factory ? factory->GetReposNode() : CReposNodePtr();
}

void CReposSelectionDlg::StartOnServer(uint32_t serverID)
{
    m_nStartServer = serverID;
}

void CReposSelectionDlg::OnPreModal()
{
    m_pTree->PopulateIfNecessary(true);
    // A server just registered is the one the user came to choose from.
    VRM::CServerInfo start;
    if (m_nStartServer != 0 && start.GetByID(m_nStartServer) && Preselect(start, 0, false))
    {
        WaitForFirstRepos(start);
        return;
    }
    uint32_t serverID = 0;
    uint32_t reposID = 0;
    VRO::COptionsConfig().GetPspLastRepository(serverID, reposID);
    // The repository used last, when its server answers; else the first server that answers:
    // a registration whose server is gone is no choice to start on.
    VRM::CServerInfo last;
    const bool haveLast = serverID != 0 && last.GetByID(serverID);
    if (serverID != 0 && !haveLast)
        return; // a server no longer registered: nothing is chosen for the user
    if (haveLast && Preselect(last, reposID, true))
        return;
    VRM::CServerInfo server;
    for (bool more = server.GetFirst(); more; more = server.GetNext())
        if (Preselect(server, 0, true))
            return;
    if (haveLast)
        Preselect(last, reposID, false);
    else if (server.GetFirst())
        Preselect(server, 0, false);
}

bool CReposSelectionDlg::Preselect(const VRM::CServerInfo& server, uint32_t reposID, bool connected)
{
    CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(server);
    CConnectionNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    CNavConnectionNodePtr nav = factory ? factory->GetNavConnectionNode() : CNavConnectionNodePtr();
    if (!nav.IsOk())
        return false;
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    if (connected && !(connection && connection->IsConnected()))
        return false;
    nav->Refresh(0, true, false);
    m_pTree->ExpandNode(CNodePtr(nav));
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    const bool found = connection && (reposID != 0 ? connection->GetReposByID(reposID, repos)
                                                   : connection->GetFirstRepos(repos, pos));
    CReposNodePtr reposNode = found && repos ? factory->GetReposNode(repos) : CReposNodePtr();
    if (reposNode.IsOk() && reposNode->GetFactory())
        m_pTree->SelectNode(CNodePtr(reposNode->GetFactory()->GetNavReposNode()));
    else
        m_pTree->SelectNode(CNodePtr(nav));
    return true;
}

void CReposSelectionDlg::WaitForFirstRepos(const VRM::CServerInfo& server)
{
    m_nWaitingServer = 0;
    m_oWaitingOn = CNodePtr();
    if (GetSelectedRepos().IsOk())
        return;
    CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(server);
    CConnectionNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    if (!factory)
        return;
    m_nWaitingServer = server.GetID();
    m_oWaitingOn = m_pTree->GetSelectedNode();
}

void CReposSelectionDlg::SelectWaitedForRepos()
{
    if (m_nWaitingServer == 0)
        return;
    // The user chose something else meanwhile: that stays.
    if (m_pTree->GetSelectedNode().GetNode() != m_oWaitingOn.GetNode())
    {
        m_nWaitingServer = 0;
        m_oWaitingOn = CNodePtr();
        return;
    }
    VRM::CServerInfo server;
    if (!server.GetByID(m_nWaitingServer))
    {
        m_nWaitingServer = 0;
        return;
    }
    CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(server);
    CConnectionNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    if (!connection || !connection->GetFirstRepos(repos, pos) || !repos)
        return;
    CReposNodePtr reposNode = factory->GetReposNode(repos);
    if (!reposNode.IsOk() || !reposNode->GetFactory())
        return;
    CNodePtr target(reposNode->GetFactory()->GetNavReposNode());
    if (CNavConnectionNodePtr nav = factory->GetNavConnectionNode(); nav.IsOk())
    {
        nav->Refresh(0, true, false);
        m_pTree->ExpandNode(CNodePtr(nav));
    }
    m_pTree->SelectNode(target);
    // Until the tree lists it, it is tried again at the next pass.
    if (m_pTree->GetSelectedNode().GetNode() == target.GetNode())
    {
        m_nWaitingServer = 0;
        m_oWaitingOn = CNodePtr();
    }
}

void CReposSelectionDlg::OnPostModal(int result)
{
    if (result != wxID_OK)
        return;
    CReposNodePtr repos = GetSelectedRepos();
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* view = factory ? factory->GetRepos() : nullptr;
    if (!connection || !view)
        return;
    const unsigned int serverID = connection->GetServerInfo().GetID();
    const unsigned int reposID = view->GetID();
    if (serverID != 0 && reposID != 0)
        VRO::COptionsConfig().SetPspLastRepository(serverID, reposID);
}

void CReposSelectionDlg::OnRegisterServer(wxCommandEvent&)
{
    // What the main window's Register Server runs: the wizard, then the new server connects.
    VRM::CServerInfo registered;
    const bool made = RegisterNewServer(nullptr, &registered);
    CNavRootNodePtr root = GetServerNodeFactory()->GetNavRootNode();
    if (root.IsOk())
        root->Refresh(0, true, true);
    // The server just registered is the one to pick from, not the one selected before.
    if (made && Preselect(registered, 0, false))
        WaitForFirstRepos(registered);
}

void CReposSelectionDlg::OnTreeItemActivated(wxTreeEvent& event)
{
    if (GetSelectedRepos().IsOk())
        EndModal(wxID_OK);
    else
        event.Skip();
}

void CReposSelectionDlg::OnUpdateOK(wxUpdateUIEvent& event)
{
    SelectWaitedForRepos();
    event.Enable(GetSelectedRepos().IsOk());
}

int RunReposSelection(wxWindow* parent, CReposNodePtr& chosen)
{
    CReposSelectionDlg dialog(parent);
    // Right after the main window's Register Server, the new registration is where it starts.
    if (const auto* frame = dynamic_cast<const CFrame*>(wxGetApp().GetFrame()))
        dialog.StartOnServer(frame->GetJustRegisteredServer());
    const int result = dialog.ShowModal();
    if (result == wxID_OK)
        chosen = dialog.GetSelectedRepos();
    return result;
}

} // namespace TARNIX::VWX
