// The repository context of the main window and the perspectives it shows: choosing the
#include "vwx/services/VWXServices.h"
// repository at start and on demand, finding or making each kind of perspective, the panel
// that shows one at a time, the perspective's windows menu, and which perspective commands
// are offered.
//
// The context is a repository node of the server tree: its factory gives the repository view
// and the server's connection (GetReposContext). A connection that should connect on its own
// connects in the background when its repository becomes the context: nothing here waits for
// a server. Choosing the repository: the last one ("PSPRepository") when it is still there,
// else the only repository of the only server when the server already knows it, else the
// selection step (the dialog; without one the choice counts as cancelled).

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXRegistrationWrite.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/controls/VWXMenuMnemonics.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXSplitPerspective.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"

#include <wx/dataview.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textentry.h>
#include <wx/treectrl.h>

#include <functional>
#include <map>
#include <memory>

namespace TARNIX::VWX
{

namespace
{

CFrameSteps& Steps()
{
    return Services().Get<CFrameSteps>();
}

} // namespace

void CFrameSteps::SetPerspectiveCreator(TPspType type, CFrame::TPspCreator creator)
{
    if (creator)
        m_aPerspectives[type] = std::move(creator);
    else
        m_aPerspectives.erase(type);
}

bool CFrame::HasPerspectiveCreator(TPspType type)
{
    if (type == PSP_WORKSPACE)
        return static_cast<bool>(Steps().m_fWorkspacePerspective);
    return Steps().m_aPerspectives.count(type) != 0;
}

bool CFrame::HasRegisterServerStep()
{
    return static_cast<bool>(Steps().m_fRegisterServer);
}

bool CFrame::HasSelectReposStep()
{
    return static_cast<bool>(Steps().m_fSelectRepos);
}

// ---- the repository context ----

bool CFrame::IsReposContextUsable() const
{
    TReposContext context;
    return VWX::GetReposContext(m_oReposContext, context);
}

void CFrame::InitialiseRepos()
{
    ShowLog();
    uint32_t serverID = 0;
    uint32_t reposID = 0;
    VRO::COptionsConfig().GetPspLastRepository(serverID, reposID);
    CReposNodePtr candidate;
    VRM::CServerInfo info;
    if (serverID != 0 && info.GetByID(serverID))
    {
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(info);
        VRM::IConnectionProxyBase* connection = node.IsOk() ? node->GetConnection() : nullptr;
        VRO::CReposViewProxy* repos = nullptr;
        if (connection && connection->GetReposByID(reposID, repos) && repos)
            candidate = node->GetFactory()->GetReposNode(repos);
    }
    if (candidate.IsOk())
        SetReposContext(candidate, false);
    else
        SelectRepository(true, nullptr);
}

void CFrame::SetReposContext(CReposNodePtr repos, bool force)
{
    const bool changed = force || !m_oReposContext.IsOk() || !repos.IsOk() ||
                         repos.GetNode() != m_oReposContext.GetNode();
    TReposContext context;
    const bool usable = VWX::GetReposContext(repos, context);
    if (changed)
    {
        if (m_oReposContext.IsOk())
            SetActiveReposPspCtx();
        m_oReposContext = repos;
        if (m_pPerspectivesTB)
        {
            m_pPerspectivesTB->SetRepos(repos);
            FitToPerspectives();
        }
        if (usable)
        {
            SetTARNIXTitle(GetReposTitle(repos));
            repos->Refresh(0, false, true);
            VRM::CServerInfo& server = context.pConnection->GetServerInfo();
            VRO::COptionsConfig().SetPspLastRepository(server.GetID(), context.pRepos->GetID());
            // Written off the GUI thread: another program may hold the registrations.
            SetServerAsDefault(server);
        }
        else
            SetTARNIXTitle(VCM::CString());
        GetActiveReposPspCtx();
        Layout();
    }
    // A server that connects on its own does so now, in the background.
    if (usable && !context.pConnection->IsConnected() && context.pConnection->ShouldAutoConnect())
        ConnectInBackground(context.pConnection, 0);
}

CReposNodePtr CFrame::GetReposContextWithSelect(wxWindow* parent)
{
    if (!m_oReposContext.IsOk())
        SelectRepository(false, parent);
    return m_oReposContext;
}

void CFrame::RegisterServer(wxWindow* parent)
{
    RunRegisterServerStep(parent);
}

unsigned int CFrame::RunRegisterServerStep(wxWindow* parent)
{
    if (!parent)
        parent = wxGetApp().GetVisibleFrame();
    unsigned int registered = 0;
    if (!Steps().m_fRegisterServer || !Steps().m_fRegisterServer(parent, registered))
        return 0;
    return registered;
}

CReposNodePtr CFrame::OnlyRepository()
{
    VRM::CServerInfo info;
    if (!info.GetFirst())
        return CReposNodePtr();
    VRM::CServerInfo next;
    if (next.GetFirst() && next.GetNext())
        return CReposNodePtr();
    CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(info);
    VRM::IConnectionProxyBase* connection = node.IsOk() ? node->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = nullptr;
    VRO::CReposViewProxy* second = nullptr;
    unsigned int pos = 0;
    // The repositories the server is known to have; a server asked for none is not waited
    // for here.
    if (!connection || !connection->GetFirstRepos(repos, pos) ||
        connection->GetNextRepos(second, pos))
        return CReposNodePtr();
    return node->GetFactory()->GetReposNode(repos);
}

void CFrame::SelectRepository(bool autoSelect, wxWindow* parent)
{
    SelectRepository(autoSelect, parent, true);
}

namespace
{

// With exactly one server registered whose repositories are not known yet (a first
// registration), connects to learn them, under the connect's progress window; a server that
// has none offers to create one. True when one was created: it is the context then.
bool LearnOnlyServersRepositories(wxWindow* parent)
{
    VRM::CServerInfo info;
    VRM::CServerInfo next;
    if (!info.GetFirst() || (next.GetFirst() && next.GetNext()))
        return false;
    CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(info);
    VRM::IConnectionProxyBase* connection = node.IsOk() ? node->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    if (!connection || connection->GetFirstRepos(repos, pos))
        return false;
    if (!ConnectWithProgress(connection, parent ? parent : wxGetApp().GetVisibleFrame()))
        return false;
    pos = 0;
    return !connection->GetFirstRepos(repos, pos) && node->CreateRepository();
}

} // namespace

void CFrame::SelectRepository(bool autoSelect, wxWindow* parent, bool offerRegistration)
{
    // A selection asked for while the selection is open (a repository deleted from its tree)
    // is that open one: its tree shows what is left to choose from, and no registration or
    // creation of a repository opens over it.
    if (m_bSelectingRepos)
        return;
    VRM::CServerInfo any;
    if (offerRegistration && !any.GetFirst())
        RegisterServer(parent);
    if (LearnOnlyServersRepositories(parent))
        return;
    if (autoSelect)
    {
        CReposNodePtr only = OnlyRepository();
        if (only.IsOk())
        {
            SetReposContext(only, false);
            return;
        }
    }
    CReposNodePtr chosen;
    int answer = wxID_CANCEL;
    if (Steps().m_fSelectRepos)
    {
        // The step may run a dialog or connect; the wait it makes is its own.
        TSelectReposStep step = Steps().m_fSelectRepos;
        m_bSelectingRepos = true;
        try
        {
            answer = step(parent ? parent : wxGetApp().GetVisibleFrame(), chosen);
        }
        catch (...)
        {
            m_bSelectingRepos = false;
            throw;
        }
        m_bSelectingRepos = false;
    }
    if (answer == wxID_OK)
        SetReposContext(chosen, false);
    else if (!m_oReposContext.IsOk())
    {
        SetReposContext(CReposNodePtr(), false);
        // A window with nothing open says what opens something (a first start whose wizard
        // was cancelled would leave it blank).
        VRM::CServerInfo registered;
        SetTARNIXStatusText(registered.GetFirst()
                                ? L"No repository: File, Select Repository (Ctrl+R)"
                                : L"No server: File, Register Server (Ctrl+G)");
    }
}

void CFrame::SetActiveReposPspCtx()
{
    // Nothing is remembered without a usable repository.
    TReposContext context;
    CPerspective* active = GetActivePerspective().GetPerspective();
    if (!VWX::GetReposContext(m_oReposContext, context) || !active)
        return;
    CDlgConfig settings(L"Main", static_cast<int>(context.pRepos->GetID()), 0);
    settings.Write(L"Active Psp", static_cast<long>(active->GetType()));
    // The workspace shown in the perspective tool bar's workspace box.
    unsigned int wsID = 0;
    if (m_pPerspectivesTB && GetWorkspaceID(m_pPerspectivesTB->GetWorkspace(), wsID))
        settings.Write(L"Active WS", static_cast<long>(wsID));
}

void CFrame::GetActiveReposPspCtx()
{
    unsigned int access = 0;
    long type = PSP_ADMIN;
    bool knownBits = false;
    CMappingFolderNodePtr ws;
    TReposContext context;
    if (VWX::GetReposContext(m_oReposContext, context))
    {
        knownBits = !context.pConnection->IsConnected() ||
                    context.pConnection->IsServerVersionAtLeast(2009, 2, false);
        access = context.pRepos->GetReposAccess();
        type = PSP_PROJECTS;
        const CDlgConfig settings(L"Main", static_cast<int>(context.pRepos->GetID()), 0);
        long wsID = 0;
        if (settings.Read(L"Active Psp", &type) && settings.Read(L"Active WS", &wsID, 0) &&
            wsID > 0)
            ws = GetWorkspaceNode(m_oReposContext, static_cast<unsigned int>(wsID));
    }
    if (!m_pMainPanel)
        return;
    const TPspType kind = static_cast<TPspType>(type);
    bool done = false;
    if (ws.IsOk() && kind == PSP_WORKSPACE && HasPerspectiveCreator(PSP_WORKSPACE))
    {
        // Made at idle; the workspace's repository is the context already.
        CreateWorkspacePerspective(ws);
        done = true;
    }
    switch (kind)
    {
    case PSP_MY_WORKSPACES:
    case PSP_ISSUES:
    case PSP_REPORTS:
    case PSP_STREAMS:
    case PSP_ADMIN:
    case PSP_MERGE_MANAGER:
    case PSP_PROJECTS:
    case PSP_MY_WORK:
        if (CPerspective::IsPSPShown(kind, access, knownBits))
            done = ShowPerspectiveOfType(kind, m_oReposContext) != nullptr;
        break;
    default:
        // A workspace perspective comes back with its workspace; without one the fallback.
        break;
    }
    if (!done && CPerspective::IsPSPShown(PSP_PROJECTS, access, knownBits))
        done = ShowPerspectiveOfType(PSP_PROJECTS, m_oReposContext) != nullptr;
    if (!done)
        ShowPerspectiveOfType(PSP_MY_WORKSPACES, m_oReposContext);
}

bool CFrame::EnablePsp(TPspType type, bool needsConnection)
{
    TReposContext context;
    if (!VWX::GetReposContext(m_oReposContext, context) || !HasPerspectiveCreator(type))
        return false;
    const bool connected = context.pConnection->IsConnected();
    if (needsConnection && !connected)
        return false;
    const bool knownBits =
        !connected || context.pConnection->IsServerVersionAtLeast(2009, 2, false);
    return CPerspective::IsPSPShown(type, context.pRepos->GetReposAccess(), knownBits);
}

// ---- finding and making perspectives ----

CPerspective* CFrame::FindOrCreatePerspective(TPspType type, CReposNodePtr repos, bool byTypeOnly,
                                              bool& existed)
{
    existed = false;
    const VCM::CArray<CPerspective*>& all = GetPerspectives();
    for (int i = 0; i < all.GetSize(); ++i)
    {
        CPerspective* psp = all[i];
        if (psp->GetType() != type)
            continue;
        if (byTypeOnly || psp->GetReposNode().GetNode() == repos.GetNode())
        {
            existed = true;
            return psp;
        }
    }
    auto found = Steps().m_aPerspectives.find(type);
    if (found == Steps().m_aPerspectives.end() || !m_pMainPanel)
        return nullptr;
    // A copy: the creator may register another creator.
    TPspCreator creator = found->second;
    CPerspective* psp = creator(m_pMainPanel, type == PSP_ADMIN ? CReposNodePtr() : repos);
    if (psp)
        psp->Populate();
    return psp;
}

CPerspective* CFrame::ShowPerspectiveOfType(TPspType type, CReposNodePtr repos)
{
    bool existed = false;
    CPerspective* psp = FindOrCreatePerspective(type, repos, type == PSP_ADMIN, existed);
    if (!psp)
        return nullptr;
    if (existed && (type == PSP_MY_WORKSPACES || type == PSP_MY_WORK || type == PSP_ADMIN))
        psp->RefreshRepos();
    SelectPerspective(CPerspectivePtr(psp), true);
    return psp;
}

void CFrame::CreateMyWorkspacesPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_MY_WORKSPACES, repos);
}

void CFrame::CreateMyWorkPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_MY_WORK, repos);
}

void CFrame::CreateStreamsPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_STREAMS, repos);
}

void CFrame::CreateProjectsPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_PROJECTS, repos);
}

void CFrame::CreateMergeManagerPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_MERGE_MANAGER, repos);
}

void CFrame::CreateIssuesPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_ISSUES, repos);
}

void CFrame::CreateReportsPerspective(CReposNodePtr repos)
{
    ShowPerspectiveOfType(PSP_REPORTS, repos);
}

void CFrame::CreateAdminPerspective()
{
    ShowPerspectiveOfType(PSP_ADMIN, CReposNodePtr());
}

void CFrame::CreateWorkspacePerspective(CMappingFolderNodePtr ws)
{
    m_oPendingWorkspace = ws;
    wxWakeUpIdle();
}

CPerspective* CFrame::FindWorkspacePerspective(CMappingFolderNodePtr ws) const
{
    if (!ws.IsOk())
        return nullptr;
    const VCM::CArray<CPerspective*>& all = GetPerspectives();
    for (int i = 0; i < all.GetSize(); ++i)
        if (GetPerspectiveWorkspace(all[i]).GetNode() == ws.GetNode())
            return all[i];
    return nullptr;
}

void CFrame::CreateWorkspacePerspectiveNow(CMappingFolderNodePtr ws)
{
    if (!ws.IsOk() || m_bClosing)
        return;
    CPerspective* psp = FindWorkspacePerspective(ws);
    const bool existed = psp != nullptr;
    if (!psp && m_pPerspectivesTB && m_pMainPanel && Steps().m_fWorkspacePerspective)
    {
        // A copy: the creator may register another creator.
        TWsPspCreator creator = Steps().m_fWorkspacePerspective;
        psp = creator(m_pMainPanel, ws);
        if (psp)
        {
            psp->Populate();
            m_pPerspectivesTB->AddWorkspace(ws);
        }
    }
    // A workspace of another repository brings its repository along.
    CReposNodePtr repos = GetWorkspaceRepos(ws);
    if (repos.IsOk() && repos.GetNode() != m_oReposContext.GetNode())
        SetReposContext(repos, false);
    // The context switch may have shown another perspective; this one goes to the front.
    if (psp && IsRegisteredPerspective(psp))
        SelectPerspective(CPerspectivePtr(psp), existed);
    if (m_pPerspectivesTB)
        m_pPerspectivesTB->SetWorkspace(ws);
}

bool CFrame::CloseWorkspacePspTabs(CMappingFolderNodePtr ws)
{
    auto* notebook = dynamic_cast<CNotebookPsp*>(FindWorkspacePerspective(ws));
    return !notebook || notebook->CloseAllTabs();
}

// ---- selection, panel, windows menu ----

namespace
{

// A view a user moves through with the arrow keys: a tree, a list or a grid of rows.
bool IsKeyboardView(wxWindow* window)
{
    return dynamic_cast<wxTreeCtrl*>(window) || dynamic_cast<wxListCtrl*>(window) ||
           dynamic_cast<wxDataViewCtrl*>(window);
}

// A page whose links Tab walks (My Workspaces, a getting-started page).
bool IsLinkPage(wxWindow* window)
{
    return dynamic_cast<wxHtmlWindow*>(window) != nullptr;
}

// The first window under the window, in the order Tab walks, for which the test holds.
wxWindow* FirstView(wxWindow* window, bool (*test)(wxWindow*))
{
    for (wxWindow* child : window->GetChildren())
    {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (test(child) && child->IsEnabled() && child->AcceptsFocus())
            return child;
        if (wxWindow* inner = FirstView(child, test))
            return inner;
    }
    return nullptr;
}

bool IsTreeView(wxWindow* window)
{
    return dynamic_cast<wxTreeCtrl*>(window) != nullptr;
}

// The view under the window that takes the keyboard first: its first tree (a perspective's
// controller, whichever pane was made first), else its first list or grid, else (a perspective
// that is one page) its first page of links.
wxWindow* FirstKeyboardView(wxWindow* window)
{
    wxWindow* view = FirstView(window, IsTreeView);
    if (!view)
        view = FirstView(window, IsKeyboardView);
    return view ? view : FirstView(window, IsLinkPage);
}

// A perspective brought to the front takes the keyboard in its first view at once (a tree,
// list or grid; in a perspective that is one page of links, that page), unless the
// keyboard is in another window (a dialog over the main window) or in one of the
// perspective's views or entry boxes already. A tab strip or a page that the perspective
// opened of its own accord as it was made does not keep it.
void FocusPerspective(wxWindow* frame, wxWindow* window)
{
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && wxGetTopLevelParent(focus) != frame)
        return;
    bool inside = false;
    bool inView = dynamic_cast<wxTextEntry*>(focus) != nullptr;
    for (wxWindow* up = focus; up && !inside; up = up->GetParent())
    {
        inside = up == window;
        inView = inView || IsKeyboardView(up);
    }
    wxWindow* view = FirstKeyboardView(window);
    if (inside && (inView || (view && focus == view)))
        return;
    if (view)
        view->SetFocus();
    else if (!inside)
        window->SetFocus();
}

} // namespace

void CFrame::OnActivateFrame(wxActivateEvent& event)
{
    event.Skip();
    if (event.GetActive() && !m_bClosing)
        CallAfter(&CFrame::ReturnKeyboard);
}

void CFrame::ReturnKeyboard()
{
    if (m_bClosing || !IsActive() || !IsEnabled())
        return;
    wxWindow* focus = wxWindow::FindFocus();
    const auto usable = [this](wxWindow* window)
    {
        return window && window != this && !window->IsTopLevel() &&
               wxGetTopLevelParent(window) == this && window->IsShownOnScreen() &&
               window->IsEnabled() && window->AcceptsFocus();
    };
    // The program's record names a control of this window: the toolkit may have dropped it.
    if (usable(focus))
    {
        focus->SetFocus();
        return;
    }
    if (focus && focus != this && wxGetTopLevelParent(focus) == this)
        return;
    if (usable(m_pLastFocus.get()))
    {
        m_pLastFocus->SetFocus();
        return;
    }
    CPerspective* perspective = GetActivePerspective().GetPerspective();
    if (wxWindow* window = perspective ? perspective->GetWxWnd() : nullptr;
        window && !window->IsTopLevel())
        if (wxWindow* view = FirstKeyboardView(window))
            view->SetFocus();
}

void CFrame::SelectPerspective(CPerspectivePtr psp, bool refresh)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !IsRegisteredPerspective(perspective))
        return;
    UpdatePspPanel();
    if (refresh)
        perspective->RefreshWnd();
    const VCM::CArray<CPerspective*>& all = GetPerspectives();
    for (int i = 0; i < all.GetSize(); ++i)
    {
        wxWindow* window = all[i]->GetWxWnd();
        if (!window)
            continue;
        if (all[i] == perspective)
            window->Show(true);
        else if (!window->IsTopLevel())
            window->Hide();
    }
    if (m_pMainPanel)
        m_pMainPanel->Layout();
    // The base shows, hides and posts the initialise-and-resize event, and makes it active.
    CFrameBase::SelectPerspective(psp, false);
    UpdateWindowsMenu(psp);
    UnTogglePspButtons(static_cast<unsigned int>(perspective->GetToolBarBtnID()));
    ShowPerspectiveStatus(*perspective);
    if (wxWindow* window = perspective->GetWxWnd(); window && !window->IsTopLevel())
        FocusPerspective(this, window);
}

void CFrame::ShowPerspectiveStatus(CPerspective& perspective)
{
    // The text the bar shows (the last list's count of files or items, a message seen) belongs
    // to what was in front, and goes with it; so does a list's text not shown yet. A message
    // not shown yet (the connection just made) still shows. The perspective now in front shows
    // the text of the list it shows; a list it fills later sets its own.
    if (perspective.GetWxWnd() && perspective.GetWxWnd()->IsTopLevel())
        return;
    if (m_bPendingOfList)
        m_strPendingStatus.Empty();
    if (m_pStatusBar)
        m_pStatusBar->Clear();
    IWndDetail* view = perspective.GetDisplayIWnd();
    VCM::CString text;
    if (auto* list = dynamic_cast<CListView*>(view))
        text = list->GetListStatusText();
    else if (auto* treeList = dynamic_cast<CTreeListView*>(view))
        text = treeList->GetListStatusText();
    if (!text.IsEmpty())
        SetListStatusText(text);
}

void CFrame::UnTogglePspButtons(unsigned int toolId)
{
    if (m_pPerspectivesTB)
        m_pPerspectivesTB->ToggleTools(toolId);
}

void CFrame::UpdatePspPanel()
{
    if (!m_pMainPanel)
        return;
    wxSizer* sizer = m_pMainPanel->GetSizer();
    if (sizer)
        sizer->Clear(false);
    else
        sizer = new wxBoxSizer(wxVERTICAL);
    const VCM::CArray<CPerspective*>& all = GetPerspectives();
    for (int i = 0; i < all.GetSize(); ++i)
    {
        wxWindow* window = all[i]->GetWxWnd();
        if (window && !window->IsTopLevel() && window->GetParent() == m_pMainPanel)
            sizer->Add(window, 1, wxEXPAND, 0);
    }
    if (m_pMainPanel->GetSizer() != sizer)
        m_pMainPanel->SetSizer(sizer, true);
    Layout();
}

void CFrame::LendKeysTo(const wxMenu& menu)
{
    // One key, one command: the perspective's command acts on what its perspective shows, so
    // while its menu is in the bar a window command on the same key gives the key up.
    std::vector<std::unique_ptr<wxAcceleratorEntry>> held;
    for (const wxMenuItem* item : menu.GetMenuItems())
        if (wxAcceleratorEntry* accel = item->GetAccel())
            held.emplace_back(accel);
    if (held.empty())
        return;
    std::function<void(wxMenu&)> walk = [&](wxMenu& own)
    {
        for (wxMenuItem* item : own.GetMenuItems())
        {
            if (item->IsSubMenu())
            {
                walk(*item->GetSubMenu());
                continue;
            }
            const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (!accel)
                continue;
            for (const auto& other : held)
            {
                if (other->GetFlags() != accel->GetFlags() ||
                    other->GetKeyCode() != accel->GetKeyCode())
                    continue;
                const wxString label = item->GetItemLabel();
                m_aLentKeys.emplace_back(item->GetId(), label);
                item->SetItemLabel(label.BeforeFirst(L'\t'));
                break;
            }
        }
    };
    for (size_t i = 0; i < m_pMenuBar->GetMenuCount(); ++i)
        walk(*m_pMenuBar->GetMenu(i));
}

void CFrame::UpdateWindowsMenu(CPerspectivePtr psp)
{
    if (!m_pMenuBar)
        return;
    if (!m_strWindowsMenuTitle.IsEmpty())
    {
        const int index = m_pMenuBar->FindMenu(m_strWindowsMenuTitle);
        if (index != wxNOT_FOUND)
            delete m_pMenuBar->Remove(index);
    }
    m_strWindowsMenuTitle.Empty();
    for (const auto& [id, label] : m_aLentKeys)
        if (wxMenuItem* item = m_pMenuBar->FindItem(id))
            item->SetItemLabel(label);
    m_aLentKeys.clear();
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !perspective->HasWindowsMenu())
        return;
    auto* menu = new wxMenu;
    VCM::CString title;
    perspective->PopulateWindowsMenu(menu, title);
    GiveMnemonics(menu);
    if (menu->GetMenuItemCount() > 0 && !title.IsEmpty())
    {
        LendKeysTo(*menu);
        m_pMenuBar->Insert(m_pMenuBar->GetMenuCount() - 1, menu, title);
        m_strWindowsMenuTitle = title;
    }
    else
    {
        delete menu;
    }
}

void CFrame::UnregisterPerspective(CPerspectivePtr psp, bool deleteIt)
{
    CPerspective* perspective = psp.GetPerspective();
    // A perspective leaving from its destructor can no longer name its window.
    wxWindow* window = perspective && deleteIt ? perspective->GetWxWnd() : nullptr;
    const bool wasActive = perspective && GetActivePerspective().GetPerspective() == perspective;
    CFrameBase::UnregisterPerspective(psp, false);
    // While the window closes, perspectives leave without a new one being put in front.
    if (wasActive && !m_bClosing && m_pMenuBar && !GetActivePerspective().GetPerspective())
        UpdateWindowsMenu(CPerspectivePtr());
    if (deleteIt && window)
    {
        // Destroyed at idle: the call may come from the perspective's own handler.
        m_aPspToDelete.Add(wxWeakRef<wxWindow>(window));
        wxWakeUpIdle();
    }
}

void CFrame::OnPspRegistered(CPerspectivePtr psp)
{
    GetEventHandler()->AddPendingEvent(CPspInitResizeEvent(psp, false));
}

void CFrame::OnPspInitResize(CPspInitResizeEvent& event)
{
    // What a perspective opens of its own accord as it starts (a getting-started page) leaves
    // the keyboard where it was.
    const wxWeakRef<wxWindow> before(wxWindow::FindFocus());
    HandlePspInitResize(event);
    if (before && before.get() != wxWindow::FindFocus() && before->IsShownOnScreen())
        before->SetFocus();
}

void CFrame::DestroyPendingPerspectives()
{
    const VCM::CArray<wxWeakRef<wxWindow>> windows(m_aPspToDelete);
    m_aPspToDelete.RemoveAll();
    for (int i = 0; i < windows.GetSize(); ++i)
        if (wxWindow* window = windows[i].get())
        {
            window->Hide();
            window->Destroy();
        }
}

} // namespace TARNIX::VWX
