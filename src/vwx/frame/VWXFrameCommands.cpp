// The main window's command routing and its own commands.
//
// A command of the program's range goes first to the window that owns the open pop-up menu,
// else to the main panel and up its parent chain (where the window's own table is searched),
// then to the active perspective. An update request nobody answers disables its item when no
// perspective is active. While events are processed inside a wait, user input is swallowed.

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/dialogs/VWXAboutDlg.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <unistd.h>

namespace TARNIX::VWX
{

namespace
{

// The address of the maker's knowledge base.
VCM::CString KnowledgeBaseURL()
{
    return L"https://www.tarnix.com/knowledge-base";
}

// ProcessEvent drops what this accepts while a wait processes events. Update requests are command
// events in wxWidgets and so are dropped too, while paint, size and idle events pass and keep the
// window drawn.
bool IsUserInput(const wxEvent& event)
{
    if (event.IsCommandEvent())
        return true;
    const wxEventType type = event.GetEventType();
    return type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
           type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
           type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MIDDLE_DCLICK ||
           type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR ||
           type == wxEVT_CONTEXT_MENU;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CFrame, wxFrame)
    EVT_MENU(FRAME_CMD_REGISTER_SERVER, CFrame::OnRegisterServer)
    EVT_MENU(FRAME_CMD_SELECT_REPOS, CFrame::OnSelectRepository)
    EVT_MENU(wxID_EXIT, CFrame::OnExit)
    EVT_MENU(FRAME_CMD_REFRESH, CFrame::OnRefresh)
    EVT_MENU(FRAME_CMD_PREV_PSP, CFrame::OnPreviousPsp)
    EVT_MENU(FRAME_CMD_NEXT_PSP, CFrame::OnNextPsp)
    EVT_MENU(FRAME_CMD_TB_SMALL, CFrame::OnViewTBSmall)
    EVT_MENU(FRAME_CMD_TB_LARGE, CFrame::OnViewTBBig)
    EVT_MENU(FRAME_CMD_SHOW_LOG, CFrame::OnShowLog)
    EVT_MENU(FRAME_CMD_OPTIONS, CFrame::OnLaunchOptions)
    EVT_MENU(FRAME_CMD_USER_GUIDE, CFrame::OnLaunchHelp)
    EVT_MENU(FRAME_CMD_ADMIN_GUIDE, CFrame::OnLaunchHelp)
    EVT_MENU(FRAME_CMD_KNOWLEDGE_BASE, CFrame::OnLaunchKnowledgeBase)
    EVT_MENU_RANGE(FRAME_CMD_GS_WS, FRAME_CMD_GS_PROJECTS, CFrame::OnLaunchGettingStarted)
    EVT_MENU(wxID_ABOUT, CFrame::OnHelpAbout)
    EVT_MENU_RANGE(FRAME_CMD_PSP_WORKSPACES, FRAME_CMD_PSP_ADMIN, CFrame::OnPspCommand)
    EVT_MENU_RANGE(FRAME_CMD_PSP_MENU_FIRST, FRAME_CMD_PSP_MENU_LAST, CFrame::OnPspMenu)
    EVT_MENU_HIGHLIGHT_ALL(CFrame::OnMenuHighlight)
    EVT_UPDATE_UI(FRAME_CMD_REGISTER_SERVER, CFrame::OnUpdateRegisterServer)
    EVT_UPDATE_UI(FRAME_CMD_SELECT_REPOS, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI(wxID_EXIT, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI(FRAME_CMD_REFRESH, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI_RANGE(FRAME_CMD_PREV_PSP, FRAME_CMD_NEXT_PSP, CFrame::OnUpdateMultiplePsps)
    EVT_UPDATE_UI_RANGE(FRAME_CMD_TOOLBAR, FRAME_CMD_TB_LARGE, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI(FRAME_CMD_SHOW_LOG, CFrame::OnUpdateShowLog)
    EVT_UPDATE_UI(FRAME_CMD_OPTIONS, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI_RANGE(FRAME_CMD_USER_GUIDE, FRAME_CMD_GS_PROJECTS, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI(wxID_ABOUT, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI_RANGE(FRAME_CMD_PSP_WORKSPACES, FRAME_CMD_PSP_ADMIN, CFrame::OnUpdatePsp)
    EVT_UPDATE_UI_RANGE(FRAME_CMD_PSP_MENU_FIRST, FRAME_CMD_PSP_MENU_LAST, CFrame::OnUpdateTrue)
    EVT_UPDATE_UI(CMENU_ADVANCED, CFrame::OnUpdateTrue)
    EVT_CLOSE(CFrame::OnCloseWindow)
    EVT_SIZE(CFrame::OnSize)
wxEND_EVENT_TABLE()
    // clang-format on

    void CFrame::BindHandlers()
{
    Bind(wxEVT_MULTIPROGRESS, [this](CMultiProgressEvent& event) { OnMultiProgress(event); });
    Bind(wxEVT_IDLE, &CFrame::OnIdle, this);
    Bind(wxEVT_PSP_INITRESIZE, &CFrame::OnPspInitResize, this);
    Bind(wxEVT_LOG_MESSAGE, &CFrame::OnLogMsg, this);
    Bind(wxEVT_MAXIMIZE, [](wxMaximizeEvent& event) { event.Skip(true); });
    Bind(wxEVT_ACTIVATE, &CFrame::OnActivateFrame, this);
    // Remembers the last focused window inside this frame. Top-level windows and controls that sit
    // in another top-level window are left out, so a dialog or floating frame does not overwrite
    // it. The event is skipped first, because other handlers need it as well.
    Bind(wxEVT_CHILD_FOCUS,
         [this](wxChildFocusEvent& event)
         {
             event.Skip();
             wxWindow* window = event.GetWindow();
             if (window && !window->IsTopLevel() && wxGetTopLevelParent(window) == this)
                 m_pLastFocus = window;
         });
    // The toolkit's menus take no Tab accelerator: Ctrl+Tab and Ctrl+Shift+Tab are caught here
    // before focus navigation sees them.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             // The key is turned into the same command the menu sends and goes through
             // ProcessEvent, so it is routed like a menu pick. During a wait this hook still runs,
             // since wxEVT_CHAR_HOOK is not in IsUserInput's list, but the command made here is
             // swallowed. Returning without Skip keeps the key from moving the focus; with Alt
             // held it passes on untouched.
             if (event.GetKeyCode() == WXK_TAB && event.ControlDown() && !event.AltDown())
             {
                 wxCommandEvent command(wxEVT_MENU, event.ShiftDown() ? FRAME_CMD_PREV_PSP
                                                                      : FRAME_CMD_NEXT_PSP);
                 command.SetEventObject(this);
                 ProcessEvent(command);
                 return;
             }
             event.Skip();
         });
}

VCM::CString CFrame::GetKnowledgeBaseURL()
{
    return KnowledgeBaseURL();
}

// Returning true tells the toolkit that the event was handled, which is how input is dropped
// during a wait. Apart from that, only menu commands and update requests in the frame's own range
// take the special route.
bool CFrame::ProcessEvent(wxEvent& event)
{
    if (wxTheApp && wxGetApp().ProcessingEvents() && IsUserInput(event))
        return true;
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_MENU && type != wxEVT_UPDATE_UI)
        return wxFrame::ProcessEvent(event);
    const int id = event.GetId();
    // A command sent to the target climbs its parent chain and arrives at this method a second
    // time. The flag sends that second pass to wxFrame, where the event table is searched; without
    // it the event would be routed to the target again without end.
    if (id < FRAME_CMD_FIRST || id > FRAME_CMD_LAST || m_bRouting)
        return wxFrame::ProcessEvent(event);

    // The flag is down again on every way out, or no later command would be routed; a
    // perspective's handler that throws is reported here, once, like a view's.
    struct CRoutingGuard
    {
        bool& flag;
        ~CRoutingGuard() { flag = false; }
    } guard{m_bRouting};
    m_bRouting = true;
    auto route = [&]() -> bool
    {
        // The window that owns the pop-up menu comes first, so its own handlers decide about the
        // menu's items and commands. ShowPopupMenu clears m_pShownMenu only after it has sent the
        // command it held back. If the owner's ID finds no window any more, the main panel takes
        // its place.
        wxWindow* target = nullptr;
        if (CCommonMenu* menu = GetShownPopupMenu())
            target = wxWindow::FindWindowById(menu->GetParentWindowID());
        if (!target)
            target = m_pMainPanel;
        bool handled;
        if (target)
        {
            handled = target->GetEventHandler()->ProcessEvent(event);
        }
        else
        {
            // With no target to climb from, the frame's table is asked directly. The flag goes
            // down first, so a command raised by the handler is routed normally.
            m_bRouting = false;
            handled = wxFrame::ProcessEvent(event);
        }
        if (!handled)
        {
            CPerspectivePtr active = GetActivePerspective();
            if (CPerspective* psp = active.GetPerspective())
            {
                // For a menu command the perspective's answer counts, and a refusal is returned to
                // the caller as unhandled. An update request counts as handled once the
                // perspective has been asked, whatever it did with it.
                if (type == wxEVT_MENU)
                {
                    handled = psp->HandleCmd(id);
                }
                else
                {
                    psp->HandleUpdateUI(static_cast<wxUpdateUIEvent&>(event));
                    handled = true;
                }
            }
            else if (type == wxEVT_UPDATE_UI)
            {
                static_cast<wxUpdateUIEvent&>(event).Enable(false);
                handled = true;
            }
        }
        return handled;
    };
    try
    {
        return route();
    }
    catch (const EBaseException& e)
    {
        // The flag goes down before the report, not only when the guard is destroyed after it, so
        // commands that arrive while the report is up are routed. Returning true keeps the failed
        // command from being tried elsewhere. Exceptions of other types leave the method, with the
        // guard lowering the flag.
        m_bRouting = false;
        ReportViewException(e);
        return true;
    }
}

// ---- perspective cycling ----

VCM::CArray<CPerspective*> CFrame::GetCyclePerspectives() const
{
    // Only what the panel can show for this repository: hidden perspectives of other
    // repositories and floating frames would leave the panel empty or act elsewhere.
    VCM::CArray<CPerspective*> result;
    // The result is a list of its own in the same order, so the caller can select a perspective
    // without walking the live list.
    const VCM::CArray<CPerspective*>& all = GetPerspectives();
    for (int i = 0; i < all.GetSize(); ++i)
    {
        CPerspective* psp = all[i];
        wxWindow* window = psp->GetWxWnd();
        if (!window || window->IsTopLevel() || psp->GetType() == PSP_FLOATING)
            continue;
        // The admin perspective is not tied to a repository and takes part in every cycle. The
        // others must belong to the very node the frame has as its context; node pointers are
        // compared, not names or IDs.
        if (psp->GetType() == PSP_ADMIN ||
            psp->GetReposNode().GetNode() == m_oReposContext.GetNode())
            result.Add(psp);
    }
    return result;
}

// Selects the neighbour of the active perspective, wrapping at both ends. It is meant for steps of
// 1 and -1.
void CFrame::CyclePerspective(int step)
{
    const VCM::CArray<CPerspective*> list = GetCyclePerspectives();
    const int count = list.GetSize();
    if (count == 0)
        return;
    CPerspective* active = GetActivePerspective().GetPerspective();
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (list[i] == active)
            index = i;
    // An active perspective outside the cycle, such as a floating one, or none at all leaves the
    // index at -1: forward then starts at the first entry, backward at the last.
    int next;
    if (index < 0)
        next = step > 0 ? 0 : count - 1;
    else
        next = (index + step + count) % count;
    SelectPerspective(CPerspectivePtr(list[next]), true);
}

void CFrame::OnPreviousPsp(wxCommandEvent&)
{
    CyclePerspective(-1);
}

void CFrame::OnNextPsp(wxCommandEvent&)
{
    CyclePerspective(1);
}

// ---- commands ----

void CFrame::OnRegisterServer(wxCommandEvent&)
{
    const unsigned int registered = RunRegisterServerStep(nullptr);
    // Asked once: a cancelled registration is not offered again by the selection. The selection
    // starts on the server just registered.
    struct TJustRegistered
    {
        // The ID is set only while SelectRepository runs. It is cleared on every way out,
        // exceptions included, so a later OnSelectRepository does not start on this server.
        unsigned int& m_rID;
        ~TJustRegistered() { m_rID = 0; }
    } justRegistered{m_nJustRegistered};
    m_nJustRegistered = registered;
    SelectRepository(true, nullptr, false);
}

void CFrame::OnSelectRepository(wxCommandEvent&)
{
    SelectRepository(false, nullptr);
}

void CFrame::OnExit(wxCommandEvent&)
{
    // The argument forces the close: the close event that OnCloseWindow receives cannot be vetoed.
    Close(true);
}

void CFrame::OnRefresh(wxCommandEvent&)
{
    RefreshFrame();
}

void CFrame::OnLaunchOptions(wxCommandEvent&)
{
    COptionsPropSheet sheet(wxGetApp().GetVisibleFrame());
    sheet.RunPropertySheet();
}

void CFrame::OnLaunchHelp(wxCommandEvent& event)
{
    // Both guide commands arrive here, and the event's ID alone tells them apart.
    LaunchHelp(event.GetId() == FRAME_CMD_ADMIN_GUIDE ? VCM::CString(L"tarnix-admin-guide:")
                                                      : VCM::CString());
}

void CFrame::OnLaunchKnowledgeBase(wxCommandEvent&)
{
    const VCM::CString url = KnowledgeBaseURL();
    // Web browsers refuse to run for the administrator in a user's session and tell only a
    // terminal: the page would never come and nothing say why.
    if (::geteuid() == 0)
    {
        wxGetApp().DisplayMessage(
            L"The Knowledge Base opens in a web browser, and web browsers do not run for the "
            L"administrator (root). Start Tarnix as yourself, or open this address in a "
            L"browser:\n\n" +
                url,
            wxOK | wxICON_INFORMATION, this, L"Knowledge Base", L"");
        return;
    }
    // Both failures, running as root and having no browser to start, show the address in the
    // message, so the user can still reach the page by hand.
    if (!wxLaunchDefaultBrowser(url, 0))
        wxGetApp().DisplayMessage(L"No web browser could be started to show the Knowledge Base. "
                                  L"Open this address in a browser:\n\n" +
                                      url,
                                  wxOK | wxICON_INFORMATION, this, L"Knowledge Base", L"");
}

void CFrame::OnLaunchGettingStarted(wxCommandEvent& event)
{
    // Each command opens the page in a new floating window of its own.
    CServerNodeFactory* factory = GetServerNodeFactory();
    CNodePtr page;
    switch (event.GetId())
    {
    case FRAME_CMD_GS_WS:
        page = CNodePtr(factory->GetGettingStartedWSNode());
        break;
    case FRAME_CMD_GS_STREAM:
        page = CNodePtr(factory->GetGettingStartedStreamNode());
        break;
    case FRAME_CMD_GS_MERGING:
        page = CNodePtr(factory->GetGettingStartedMergeNode());
        break;
    case FRAME_CMD_GS_PROJECTS:
        page = CNodePtr(factory->GetGettingStartedProjectNode());
        break;
    // An unknown ID leaves before the frame below is created, so no empty window appears.
    default:
        return;
    }
    auto* floating = new CFloatingFrame(false);
    floating->OpenWindow(page, 0, 0);
}

void CFrame::OnHelpAbout(wxCommandEvent&)
{
    CAboutDlg about(this);
    about.ShowModal();
}

void CFrame::OnPspCommand(wxCommandEvent& event)
{
    // A local copy, so the creator works on one repository throughout even if the frame's context
    // changes meanwhile.
    const CReposNodePtr context = m_oReposContext;
    switch (event.GetId())
    {
    case FRAME_CMD_PSP_WORKSPACES:
        CreateMyWorkspacesPerspective(context);
        break;
    case FRAME_CMD_PSP_MY_WORK:
        CreateMyWorkPerspective(context);
        break;
    case FRAME_CMD_PSP_STREAMS:
        CreateStreamsPerspective(context);
        break;
    case FRAME_CMD_PSP_PROJECTS:
        CreateProjectsPerspective(context);
        break;
    case FRAME_CMD_PSP_MERGE:
        CreateMergeManagerPerspective(context);
        break;
    case FRAME_CMD_PSP_ISSUES:
        CreateIssuesPerspective(context);
        break;
    case FRAME_CMD_PSP_REPORTS:
        CreateReportsPerspective(context);
        break;
    case FRAME_CMD_PSP_ADMIN:
        // Takes no repository, in line with GetCyclePerspectives and OnUpdatePsp, which do not tie
        // the admin perspective to one either.
        CreateAdminPerspective();
        break;
    default:
        break;
    }
}

void CFrame::OnPspMenu(wxCommandEvent& event)
{
    // The whole ID range is handed over unchanged, and the active perspective works out which item
    // is meant. With none active the command ends here without effect.
    if (CPerspective* psp = GetActivePerspective().GetPerspective())
        psp->ProcessWindowsMenu(event.GetId());
}

// ---- update requests ----

void CFrame::OnUpdateTrue(wxUpdateUIEvent& event)
{
    // The answer matters even where nothing is tested: a request the frame left open would go on
    // to the active perspective in ProcessEvent, or disable the item when none is active.
    event.Enable(true);
}

void CFrame::OnUpdateRegisterServer(wxUpdateUIEvent& event)
{
    // Registering is a step of the server tree; without it there is nothing to run.
    event.Enable(HasRegisterServerStep());
}

void CFrame::OnUpdateMultiplePsps(wxUpdateUIEvent& event)
{
    // Counts the same list that CyclePerspective walks, so the items are enabled only when there
    // is another perspective to go to. With a single entry the step would land on that entry
    // again.
    event.Enable(GetCyclePerspectives().GetSize() > 1);
}

void CFrame::OnUpdateShowLog(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(m_bShowLog);
}

void CFrame::OnUpdatePsp(wxUpdateUIEvent& event)
{
    // Stays false for an ID without a case. A new perspective command therefore needs a case here
    // as well as in OnPspCommand, and an ID inside the range the event table gives both handlers.
    bool enable = false;
    switch (event.GetId())
    {
    case FRAME_CMD_PSP_WORKSPACES:
        enable = EnablePsp(PSP_MY_WORKSPACES, false);
        break;
    case FRAME_CMD_PSP_MY_WORK:
        enable = EnablePsp(PSP_MY_WORK, false);
        break;
    case FRAME_CMD_PSP_STREAMS:
    {
        // The repository's own perspective: open to every repository of a connection that is
        // up, whatever the access word offers the other perspectives.
        TReposContext context;
        // The order of the tests matters: the context is filled by the first call, and its
        // connection is read only when that call succeeded.
        enable = VWX::GetReposContext(m_oReposContext, context) &&
                 HasPerspectiveCreator(PSP_STREAMS) && context.pConnection->IsConnected();
        break;
    }
    case FRAME_CMD_PSP_PROJECTS:
        enable = EnablePsp(PSP_PROJECTS, true);
        break;
    case FRAME_CMD_PSP_MERGE:
        enable = EnablePsp(PSP_MERGE_MANAGER, true);
        break;
    case FRAME_CMD_PSP_ISSUES:
        enable = EnablePsp(PSP_ISSUES, true);
        break;
    case FRAME_CMD_PSP_REPORTS:
        enable = EnablePsp(PSP_REPORTS, true);
        break;
    case FRAME_CMD_PSP_ADMIN:
        // Needs only a registered creator; neither the repository context nor its connection is
        // looked at.
        enable = HasPerspectiveCreator(PSP_ADMIN);
        break;
    default:
        break;
    }
    event.Enable(enable);
}

void CFrame::OnMenuHighlight(wxMenuEvent& event)
{
    CCommonMenu* menu = GetShownPopupMenu();
    if (!menu)
    {
        // With no pop-up menu open the highlight belongs to the menu bar, and skipping the event
        // leaves its help text to wxFrame.
        event.Skip(true);
        return;
    }
    // The pop-up menu is not part of the menu bar, so its items are looked up here and their help
    // shown the same way. An ID the menu does not contain changes nothing.
    if (wxMenuItem* item = menu->FindItem(event.GetMenuId()))
        DoGiveHelp(item->GetHelp(), true);
}

} // namespace TARNIX::VWX
