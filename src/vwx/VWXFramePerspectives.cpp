// The repository context of the main window and the perspectives it shows: choosing the
// repository at start and on demand, finding or making each kind of perspective, the panel
// that shows one at a time, the perspective's windows menu, and which perspective commands
// are offered.
//
// Repository nodes do not yet give their factory, connection or repository: a context is
// never usable, so every repository-bound rule takes its no-repository answer (no access
// bits, nothing remembered per repository, no automatic connect), and the front perspective
// restored is Administration, then My Workspaces, when their kinds have creators.

#include "vwx/VWXApplication.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXPerspective.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <map>

namespace TARNIX::VWX
{

namespace
{

struct TFrameSteps
{
    std::map<int, CFrame::TPspCreator> m_aCreators;
    CFrame::TRegisterServerStep m_fRegister;
    CFrame::TSelectReposStep m_fSelect;
};

TFrameSteps& Steps()
{
    static TFrameSteps steps;
    return steps;
}

} // namespace

void CFrame::SetPerspectiveCreator(TPspType type, TPspCreator creator)
{
    if (creator)
        Steps().m_aCreators[type] = std::move(creator);
    else
        Steps().m_aCreators.erase(type);
}

bool CFrame::HasPerspectiveCreator(TPspType type)
{
    return Steps().m_aCreators.count(type) != 0;
}

void CFrame::SetRegisterServerStep(TRegisterServerStep step)
{
    Steps().m_fRegister = std::move(step);
}

bool CFrame::HasRegisterServerStep()
{
    return static_cast<bool>(Steps().m_fRegister);
}

void CFrame::SetSelectReposStep(TSelectReposStep step)
{
    Steps().m_fSelect = std::move(step);
}

// ---- the repository context ----

bool CFrame::IsReposContextUsable() const
{
    return false;
}

void CFrame::InitialiseRepos()
{
    ShowLog();
    // A last repository can only be found again through the server tree's nodes; without
    // them the choice is asked for.
    SelectRepository(true, nullptr);
}

void CFrame::SetReposContext(CReposNodePtr repos, bool force)
{
    const bool changed = force || !m_oReposContext.IsOk() || !repos.IsOk() ||
                         repos.GetNode() != m_oReposContext.GetNode();
    if (changed)
    {
        if (m_oReposContext.IsOk())
            SetActiveReposPspCtx();
        m_oReposContext = repos;
        // The title names the repository once its node can tell it; until then the window
        // carries the product name alone.
        SetTARNIXTitle(VCM::CString());
        GetActiveReposPspCtx();
        Layout();
    }
}

CReposNodePtr CFrame::GetReposContextWithSelect(wxWindow* parent)
{
    if (!m_oReposContext.IsOk())
        SelectRepository(false, parent);
    return m_oReposContext;
}

void CFrame::RegisterServer(wxWindow* parent)
{
    if (!parent)
        parent = wxGetApp().GetVisibleFrame();
    if (Steps().m_fRegister)
        Steps().m_fRegister(parent);
}

void CFrame::SelectRepository(bool autoSelect, wxWindow* parent)
{
    (void)autoSelect; // the single-server shortcut needs the server tree's nodes
    CReposNodePtr chosen;
    int answer = wxID_CANCEL;
    if (Steps().m_fSelect)
    {
        // The step may run a dialog or connect; the wait it makes is its own.
        TSelectReposStep step = Steps().m_fSelect;
        answer = step(parent ? parent : wxGetApp().GetVisibleFrame(), chosen);
    }
    if (answer == wxID_OK)
        SetReposContext(chosen, false);
    else if (!m_oReposContext.IsOk())
        SetReposContext(CReposNodePtr(), false);
}

void CFrame::SetActiveReposPspCtx()
{
    // Nothing is remembered without a usable repository.
    if (!IsReposContextUsable() || !GetActivePerspective().GetPerspective())
        return;
}

void CFrame::GetActiveReposPspCtx()
{
    const unsigned int access = 0;
    const bool knownBits = false;
    const TPspType type = PSP_ADMIN;
    if (!m_pMainPanel)
        return;
    bool done = false;
    if (CPerspective::IsPSPShown(type, access, knownBits))
        done = ShowPerspectiveOfType(type, m_oReposContext) != nullptr;
    if (!done && CPerspective::IsPSPShown(PSP_PROJECTS, access, knownBits))
        done = ShowPerspectiveOfType(PSP_PROJECTS, m_oReposContext) != nullptr;
    if (!done)
        ShowPerspectiveOfType(PSP_MY_WORKSPACES, m_oReposContext);
}

bool CFrame::EnablePsp(TPspType type, bool needsConnection)
{
    (void)needsConnection;
    if (!IsReposContextUsable() || !HasPerspectiveCreator(type))
        return false;
    return CPerspective::IsPSPShown(type, 0, true);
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
    auto found = Steps().m_aCreators.find(type);
    if (found == Steps().m_aCreators.end() || !m_pMainPanel)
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

void CFrame::CreateWorkspacePerspectiveNow(CMappingFolderNodePtr)
{
    // Workspace perspectives come with the workspace module, which registers nothing yet.
}

bool CFrame::CloseWorkspacePspTabs(CMappingFolderNodePtr)
{
    // No workspace perspective exists to refuse.
    return true;
}

// ---- selection, panel, windows menu ----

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
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !perspective->HasWindowsMenu())
        return;
    auto* menu = new wxMenu;
    VCM::CString title;
    perspective->PopulateWindowsMenu(menu, title);
    if (menu->GetMenuItemCount() > 0 && !title.IsEmpty())
    {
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
    HandlePspInitResize(event);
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
