// The main window: how it is built (menu bar, status bar, splitter with the perspective area
// above and the log below), the log pane and tool-bar image switches, the close sequence and
// the teardown.

#include "vwx/frame/VWXFrame.h"
#include "vwx/perspectives/VWXPerspective.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <algorithm>

#ifdef __WXGTK__
#endif

namespace TARNIX::VWX
{

namespace
{

constexpr const wchar_t* kMainKey = L"Main";
constexpr const wchar_t* kTBSizeState = L"TB Size State";
constexpr const wchar_t* kShowLog = L"Show Log";
constexpr const wchar_t* kLogPosition = L"Log Position";
// Below this width the main window has not yet been given a size of anyone's.
constexpr int kLeastKnownWidth = 100;
// The place the main window being made was given (its stored one, or the middle of the screen),
// until it has been shown:
// a window manager places a new window by rules of its own, and the window is moved back
// where it was once shown. There is one main window at a time.
wxPoint g_oRestoredPlace = wxDefaultPosition;

struct TMenuRow
{
    int m_nId;               // 0: separator; -1: a submenu whose rows follow
    const wchar_t* m_pLabel; // item text before the accelerator
    const wchar_t* m_pAccel; // null: none
    const wchar_t* m_pHelp;
    wxItemKind m_eKind;
};

const TMenuRow kFileMenu[] = {
    {FRAME_CMD_REGISTER_SERVER, L"Re&gister Server", L"Ctrl+G", L"Register a new server",
     wxITEM_NORMAL},
    {0, nullptr, nullptr, nullptr, wxITEM_SEPARATOR},
    {FRAME_CMD_SELECT_REPOS, L"Select &Repository", L"Ctrl+R", L"Select the server and repository",
     wxITEM_NORMAL},
    {FRAME_CMD_CONNECT, L"Co&nnect", L"Ctrl+N", L"Connect to the server", wxITEM_NORMAL},
    {FRAME_CMD_DISCONNECT, L"&Disconnect", L"Ctrl+D", L"Disconnect from the server", wxITEM_NORMAL},
};

const TMenuRow kPerspectiveMenu[] = {
    {FRAME_CMD_PSP_MY_WORK, L"&My Tasks", L"Ctrl+1", L"Start Work", wxITEM_NORMAL},
    {FRAME_CMD_PSP_WORKSPACES, L"&Workspaces", L"Ctrl+2", L"Create or open a workspace",
     wxITEM_NORMAL},
    {FRAME_CMD_PSP_STREAMS, L"&Repository", L"Ctrl+3", L"Show all streams", wxITEM_NORMAL},
    {FRAME_CMD_PSP_PROJECTS, L"&Projects", L"Ctrl+4", L"Show all projects", wxITEM_NORMAL},
    {FRAME_CMD_PSP_MERGE, L"M&erging", L"Ctrl+5", L"Merge changesets between streams",
     wxITEM_NORMAL},
    {FRAME_CMD_PSP_ISSUES, L"&Issues", L"Ctrl+6", L"Create, edit or view issues", wxITEM_NORMAL},
    {FRAME_CMD_PSP_REPORTS, L"Rep&orts", L"Ctrl+7", L"Create or view reports", wxITEM_NORMAL},
    {FRAME_CMD_PSP_ADMIN, L"&Administration", L"Ctrl+8", L"Administration", wxITEM_NORMAL},
};

const TMenuRow kToolbarMenu[] = {
    {FRAME_CMD_TB_SMALL, L"&Show Small Images", nullptr, L"Show the toolbar with small images",
     wxITEM_CHECK},
    {FRAME_CMD_TB_LARGE, L"Show &Large Images", nullptr, L"Show the toolbar with large images",
     wxITEM_CHECK},
};

const TMenuRow kGettingStartedMenu[] = {
    {FRAME_CMD_GS_WS, L"&Navigating the GUI", nullptr,
     L"Open the 'Getting Started Guide' for navigating the GUI", wxITEM_NORMAL},
    {FRAME_CMD_GS_STREAM, L"&Streams", nullptr, L"Open the 'Getting Started Guide' for streams",
     wxITEM_NORMAL},
    {FRAME_CMD_GS_MERGING, L"&Merging", nullptr, L"Open the 'Getting Started Guide' for merging",
     wxITEM_NORMAL},
    {FRAME_CMD_GS_PROJECTS, L"&Projects", nullptr, L"Open the 'Getting Started Guide' for projects",
     wxITEM_NORMAL},
};

// GTK refuses Tab as a menu accelerator (and says so on every start). Ctrl+Tab and
// Ctrl+Shift+Tab are handled by the frame's key hook before the menu; their items carry no
// accelerator and only show the key in the place where menus show accelerators.
#ifdef __WXGTK__
using TGtkBinGetChild = void* (*)(void*);
using TGtkAccelLabelSetAccel = void (*)(void*, unsigned int, unsigned int);
using TGtkGetType = unsigned long (*)();
using TGTypeIsA = int (*)(void*, unsigned long);

struct TGtkKeyLabel
{
    TGtkBinGetChild m_pGetChild = nullptr;
    TGtkAccelLabelSetAccel m_pSetAccel = nullptr;
    TGtkGetType m_pAccelLabelType = nullptr;
    TGTypeIsA m_pIsA = nullptr;

    TGtkKeyLabel()
    {
        FindToolkitFunction(m_pGetChild, "gtk_bin_get_child");
        FindToolkitFunction(m_pSetAccel, "gtk_accel_label_set_accel");
        FindToolkitFunction(m_pAccelLabelType, "gtk_accel_label_get_type");
        FindToolkitFunction(m_pIsA, "g_type_check_instance_is_a");
    }
    bool IsOk() const { return m_pGetChild && m_pSetAccel && m_pAccelLabelType && m_pIsA; }
};

const TGtkKeyLabel& GtkKeyLabel()
{
    static const TGtkKeyLabel functions;
    return functions;
}

bool ShowsKeysItself()
{
    return GtkKeyLabel().IsOk();
}

void ShowKeyBeside(wxMenuItem* item, bool shift)
{
    constexpr unsigned int kGdkKeyTab = 0xff09;
    constexpr unsigned int kGdkShiftMask = 1U << 0;
    constexpr unsigned int kGdkControlMask = 1U << 2;
    const TGtkKeyLabel& gtk = GtkKeyLabel();
    void* widget = item ? item->GetMenuItem() : nullptr;
    void* label = widget ? gtk.m_pGetChild(widget) : nullptr;
    if (!label || !gtk.m_pIsA(label, gtk.m_pAccelLabelType()))
        return;
    gtk.m_pSetAccel(label, kGdkKeyTab, kGdkControlMask | (shift ? kGdkShiftMask : 0));
}
#else
bool ShowsKeysItself()
{
    return false;
}

void ShowKeyBeside(wxMenuItem*, bool) {}
#endif

void AppendRows(wxMenu* menu, const TMenuRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const TMenuRow& row = rows[i];
        if (row.m_eKind == wxITEM_SEPARATOR)
        {
            menu->AppendSeparator();
            continue;
        }
        wxString text(row.m_pLabel);
        const bool tabKey = row.m_pAccel && wxString(row.m_pAccel).EndsWith(L"+Tab");
        if (row.m_pAccel && !(tabKey && ShowsKeysItself()))
            text << L"\t" << row.m_pAccel;
        wxMenuItem* item = menu->Append(row.m_nId, text, row.m_pHelp, row.m_eKind);
        if (tabKey && ShowsKeysItself())
            ShowKeyBeside(item, wxString(row.m_pAccel).StartsWith(L"Ctrl+Shift+"));
    }
}

template <size_t N>
void AppendRows(wxMenu* menu, const TMenuRow (&rows)[N])
{
    AppendRows(menu, rows, N);
}

void AppendItem(wxMenu* menu, int id, const wchar_t* label, const wchar_t* accel,
                const wchar_t* help)
{
    const TMenuRow row = {id, label, accel, help, wxITEM_NORMAL};
    AppendRows(menu, &row, 1);
}

} // namespace

CFrame::CFrame()
    : wxFrame(nullptr, wxID_ANY, L"Tarnix", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE),
      m_pSettings(std::make_unique<CDlgConfig>(kMainKey, 0, 0))
{
    const wxIconBundle& icons = GetImageFactory()->GetTarnixIcon();
    if (!icons.IsEmpty())
        SetIcons(icons);
    BindHandlers();
}

CFrame::~CFrame()
{
    SetToolBar(nullptr);
    m_bClosing = true;
    CApplication& app = wxGetApp();
    if (app.GetFrame() == this)
        app.SetFrame(nullptr);
    // Perspective windows go before the frame parts they would tell.
    DestroyChildren();
}

void CFrame::Initialise()
{
    PopulateMenuBar();
    PopulateStatusBar();
    ConstructMainScreen();
    if (VRO::COptionsConfig().NoMethodCallTimeout())
        DisplayInfoMsg(L"Method call timeouts have been disabled.");
}

void CFrame::PopulateMenuBar()
{
#ifdef __WXMAC__
    wxApp::s_macAboutMenuItemId = wxID_ABOUT;
    wxApp::s_macPreferencesMenuItemId = FRAME_CMD_OPTIONS;
    wxApp::s_macExitMenuItemId = wxID_EXIT;
#endif

    auto* file = new wxMenu;
    AppendRows(file, kFileMenu);
#ifndef __WXMAC__
    // Without an application menu of the platform, the File menu ends the program.
    file->AppendSeparator();
    file->Append(wxID_EXIT, L"E&xit", L"Exit the program");
#endif

    auto* view = new wxMenu;
    AppendItem(view, FRAME_CMD_REFRESH, L"&Refresh", L"F5", L"Refresh the active window");
    view->AppendSeparator();
    AppendItem(view, FRAME_CMD_BACK, L"&Back", L"Alt+Left", L"Navigate to the previous window");
    AppendItem(view, FRAME_CMD_FORWARD, L"&Forward", L"Alt+Right", L"Navigate to the next window");
    AppendItem(view, FRAME_CMD_UP, L"&Up", L"Alt+Up", L"Navigate to the parent window");
    view->AppendSeparator();
    AppendItem(view, FRAME_CMD_PREV_PSP, L"&Previous Perspective", L"Ctrl+Shift+Tab",
               L"Navigate to the previous perspective");
    AppendItem(view, FRAME_CMD_NEXT_PSP, L"&Next Perspective", L"Ctrl+Tab",
               L"Navigate to the next perspective");
    auto* perspectives = new wxMenu;
    AppendRows(perspectives, kPerspectiveMenu);
    view->Append(wxID_ANY, L"P&erspective", perspectives, wxEmptyString);
    view->AppendSeparator();
    auto* toolbar = new wxMenu;
    AppendRows(toolbar, kToolbarMenu);
    view->Append(FRAME_CMD_TOOLBAR, L"&Toolbar", toolbar, wxEmptyString);
    view->AppendSeparator();
    view->Append(FRAME_CMD_SHOW_LOG, L"Show &Log", L"Show/Hide the Log Window", wxITEM_CHECK);
    AppendItem(view, FRAME_CMD_OPTIONS, L"&Options", L"Ctrl+O", L"Launch the options dialog");

    auto* help = new wxMenu;
    AppendItem(help, FRAME_CMD_USER_GUIDE, L"&User Guide", L"F1", L"Launch the User Guide");
    AppendItem(help, FRAME_CMD_ADMIN_GUIDE, L"A&dmin Guide", nullptr,
               L"Launch the Administration Guide");
    AppendItem(help, FRAME_CMD_KNOWLEDGE_BASE, L"&Knowledge Base", nullptr,
               L"Go to the Online Knowledge Base");
    auto* started = new wxMenu;
    AppendRows(started, kGettingStartedMenu);
    help->Append(wxID_ANY, L"&Getting Started", started, wxEmptyString);
    help->AppendSeparator();
    AppendItem(help, wxID_ABOUT, L"&About", nullptr, L"Launch the about dialog");

    m_pMenuBar = new wxMenuBar;
    m_pMenuBar->Append(file, L"&File");
    m_pMenuBar->Append(view, L"&View");
    m_pMenuBar->Append(help, L"&Help");
    m_pViewMenu = view;
    SetMenuBar(m_pMenuBar);

    m_pViewMenu->Check(FRAME_CMD_TB_SMALL, GetToolbarStatus() == TOOLBAR_SMALL);
    m_pViewMenu->Check(FRAME_CMD_TB_LARGE, GetToolbarStatus() == TOOLBAR_LARGE);
    m_pViewMenu->Check(FRAME_CMD_SHOW_LOG, m_bShowLog);
}

bool CFrame::Show(bool show)
{
#ifdef __WXGTK__
    // Under a window manager the toolkit holds the first showing back until it knows the
    // window's frame, and meanwhile lays the window out at a width of two pixels: the menu bar
    // squeezed below its least width makes GTK complain on every start. The bar stays hidden
    // through that first layout and comes back once the showing has happened.
    if (show && !IsShown() && m_pMenuBar && !m_bMenuBarHeld)
    {
        m_bMenuBarHeld = true;
        m_pMenuBar->Show(false);
        // So do the perspectives' bar, whose tools and picker would be squeezed alike, and the
        // panes with their own bars and lists.
        if (m_pPerspectivesTB)
            m_pPerspectivesTB->Hold(true);
        m_bPanesHeld = m_pSplitter && m_pSplitter->IsShown();
        if (m_bPanesHeld)
            m_pSplitter->Show(false);
        // Bound once and idle while no bar is held: unbound from within the frame's idle
        // dispatch, the frame's table would change under a nested loop's dispatch of it.
        if (!m_bMenuBarReleaseBound)
        {
            Bind(wxEVT_IDLE, &CFrame::OnIdleReleaseMenuBar, this);
            m_bMenuBarReleaseBound = true;
        }
    }
#endif
    const bool changed = wxFrame::Show(show);
#ifdef __WXGTK__
    // Without a window manager the showing happened at once: the bar is back before anything
    // is laid out against the taller window.
    if (m_bMenuBarHeld && !m_deferShow)
        ReleaseMenuBar();
#endif
    return changed;
}

void CFrame::ReleaseMenuBar()
{
    if (!m_bMenuBarHeld)
        return;
    m_bMenuBarHeld = false;
    wxPoint place;
    if (g_oRestoredPlace != wxDefaultPosition && !IsMaximized() && !IsFullScreen() &&
        FramePlace(this, place))
    {
        // Wholly on the display at the size the window has now, which may have grown since it
        // was placed.
        const int display = wxDisplay::GetFromPoint(g_oRestoredPlace);
        const wxRect room =
            wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display))
                .GetClientArea();
        const wxSize size = GetSize();
        wxPoint restored = g_oRestoredPlace;
        restored.x = std::max(room.GetLeft(), std::min(restored.x, room.GetRight() + 1 - size.x));
        restored.y = std::max(room.GetTop(), std::min(restored.y, room.GetBottom() + 1 - size.y));
        if (place != restored)
            MoveFrame(this, restored);
    }
    g_oRestoredPlace = wxDefaultPosition;
    if (m_pMenuBar)
        m_pMenuBar->Show(true);
    if (m_pPerspectivesTB)
        m_pPerspectivesTB->Hold(false);
    if (m_bPanesHeld && m_pSplitter)
        m_pSplitter->Show(true);
    m_bPanesHeld = false;
    SendSizeEvent();
}

void CFrame::OnIdleReleaseMenuBar(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bMenuBarHeld)
        return;
#ifdef __WXGTK__
    // The showing ends with an event of the window manager, after which idle time comes; the
    // window has its own size only with a later one.
    if (m_deferShow || GetClientSize().GetWidth() < kLeastKnownWidth)
        return;
#endif
    ReleaseMenuBar();
}

void CFrame::PopulateStatusBar()
{
    m_pStatusBar = new CDiffStatusbar(this);
    SetStatusBar(m_pStatusBar);
}

wxWindow* CFrame::GetLogPane() const
{
    return m_pListLog;
}

void CFrame::ConstructMainScreen()
{
    // Without a stored place the window starts in the middle of the screen, whole.
    if (!m_pSettings->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_LARGE))
    {
        Centre(wxBOTH);
        // Counted inside the window's edges: the window manager's frame, guessed before the
        // window is first shown and known once it is (the first start shows the register
        // wizard first), changes the outer width and not this one.
        m_nFittedWidth = GetClientSize().GetWidth();
        m_nFittedOuter = GetSize().GetWidth();
        m_aFittedWidths = {m_nFittedWidth, m_nFittedOuter};
        g_oRestoredPlace = GetPosition();
    }
    else
    {
        m_nFittedWidth = -1;
        g_oRestoredPlace = GetPosition();
    }
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D,
                                       L"splitter");
    m_pMainPanel = new wxPanel(m_pSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pListLog = new CListLog(m_pSplitter);
    // The log pane is the last stop of the perspective's round of panes: Tab from it goes on
    // to the perspective's first pane, Shift+Tab back to its last, never to the tool bar.
    m_pListLog->Bind(wxEVT_CHAR_HOOK,
                     [this](wxKeyEvent& event)
                     {
                         auto* psp =
                             dynamic_cast<CNotebookPsp*>(GetActivePerspective().GetPerspective());
                         if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() &&
                             !event.AltDown() && psp && psp->MoveTabStop(!event.ShiftDown()))
                             return;
                         event.Skip();
                     });
    // From outside the perspective and the log pane (the tool bars, or no control at all, as
    // when the toolkit dropped the keyboard) Tab goes to the perspective's first pane and
    // Shift+Tab to its last: the tool bar's buttons would otherwise keep Tab among themselves.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             auto* psp = dynamic_cast<CNotebookPsp*>(GetActivePerspective().GetPerspective());
             wxWindow* focus = wxWindow::FindFocus();
             wxWindow* pane = psp ? psp->GetWxWnd() : nullptr;
             const auto within = [focus](wxWindow* window)
             { return window && focus && (focus == window || window->IsDescendant(focus)); };
             if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() && !event.AltDown() &&
                 pane && !within(pane) && !within(m_pListLog) &&
                 (!focus || wxGetTopLevelParent(focus) == this) &&
                 psp->MoveTabStop(!event.ShiftDown()))
                 return;
             event.Skip();
         });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The perspective tool bar shows only while there is a repository context.
    m_pPerspectivesTB = new CPerspectivesTB(this);
    SetToolBar(m_pPerspectivesTB);
    // Perspectives offered once the user logged in, the workspace combo made with the first
    // workspace and a label drawn bold all widen the bar: the window at its default place grows
    // with it, whenever that happens.
    m_pPerspectivesTB->SetWholeWidthHook([this] { FitToPerspectives(); });
    m_pPerspectivesTB->SetRepos(CReposNodePtr());
    m_pSplitter->SplitHorizontally(m_pMainPanel, m_pListLog, 0);
    m_pSplitter->SetMinimumPaneSize(20);
    m_pSplitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED,
                      [this](wxSplitterEvent& event)
                      {
                          event.Skip();
                          CallAfter([this]() { KeepLogShare(); });
                      });
    sizer->Add(m_pSplitter, 1, wxEXPAND, 0);
    SetSizer(sizer);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    // The stored size was applied before the panes existed.
    Layout();
    // The split above was placed before the window had its real height; the panes follow the
    // show-log flag from here on, so a message before the first repository context opens the
    // log pane at its proper place instead of leaving the perspectives a strip of 20 pixels.
    ShowLog();
}

void CFrame::ShowLog()
{
    if (!m_pSplitter)
        return;
    if (m_bShowLog)
    {
        if (m_pSplitter->IsSplit())
            return;
        m_pListLog->Show();
        m_pSplitter->SplitHorizontally(m_pMainPanel, m_pListLog, 0);
        long position = 0;
        if (m_pSettings->Read(kLogPosition, &position, 0) && position > 0)
            m_pSplitter->SetSashPosition(static_cast<int>(position), true);
        else
            // Counted from the foot: the splitter keeps asking for it until it knows its
            // height, so a pane shown before the window is laid out still gets its 100 pixels.
            m_pSplitter->SetSashPosition(-100, true);
        // The shares are taken once the splitter has placed the sash; until then it keeps
        // the toolkit's way of placing a sash counted from the foot.
        m_pSplitter->SetSashGravity(0.0);
        CallAfter([this]() { KeepLogShare(); });
    }
    else if (m_pSplitter->IsSplit())
    {
        m_pSplitter->Unsplit(m_pListLog);
    }
}

void CFrame::FitToPerspectives()
{
    if (!m_pPerspectivesTB || m_nFittedWidth < 0 || IsMaximized() || IsFullScreen())
        return;
    const wxSize size = GetSize();
    const int inside = GetClientSize().GetWidth();
    // While the window manager maps the window the toolkit may report a width of a few pixels:
    // nobody's size, the bar tells again once it has its own.
    if (!IsShownOnScreen() || inside < kLeastKnownWidth)
        return;
    // A window manager's frame, known once the window is shown, takes its edges out of one of
    // the two widths, whichever the toolkit guessed wrong; a user's resize changes both. The
    // window manager may also answer late: until it has taken in the last width given, the
    // window reports one given before, still the program's own.
    const auto given = [this](int width)
    {
        return std::find(m_aFittedWidths.begin(), m_aFittedWidths.end(), width) !=
               m_aFittedWidths.end();
    };
    if (inside != m_nFittedWidth && size.GetWidth() != m_nFittedOuter && !given(inside) &&
        !given(size.GetWidth()))
    {
        m_nFittedWidth = -1;
        return;
    }
    const int edges = size.GetWidth() - inside;
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect room =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display)).GetClientArea();
    const int wanted = std::min(room.GetWidth(), m_pPerspectivesTB->GetWholeWidth() + edges);
    if (wanted <= size.GetWidth())
        return;
    // The window grows to the right where it stays on the screen; it moves left only as far
    // as its right edge needs. Its place is the window manager's account once it has mapped
    // the window (the toolkit's own may be one from before), the one given until then.
    wxPoint place;
    const bool mapped = FramePlace(this, place);
    if (!mapped)
        place = GetPosition();
    const int x = std::max(room.GetLeft(), std::min(place.x, room.GetRight() + 1 - wanted));
    SetSize(wanted, size.GetHeight());
    if (x != place.x)
    {
        if (mapped)
            MoveFrame(this, wxPoint(x, place.y));
        else
            Move(x, place.y);
    }
    // A first showing still held puts the window back where it was placed: there, from now.
    if (g_oRestoredPlace != wxDefaultPosition)
        g_oRestoredPlace = wxPoint(x, place.y);
    // The toolkit may take the new size in later: the width asked for is the one to compare.
    m_nFittedWidth = wanted - edges;
    m_nFittedOuter = wanted;
    m_aFittedWidths.push_back(m_nFittedWidth);
    m_aFittedWidths.push_back(m_nFittedOuter);
}

void CFrame::KeepLogShare()
{
    // A smaller window takes from both panes in their present shares, so the log keeps its
    // part instead of being squeezed to its header.
    if (!m_pSplitter || !m_pSplitter->IsSplit())
        return;
    const int height = m_pSplitter->GetClientSize().GetHeight();
    const int sash = m_pSplitter->GetSashPosition();
    if (height > 0 && sash > 0 && sash < height)
        m_pSplitter->SetSashGravity(static_cast<double>(sash) / height);
}

void CFrame::OnShowLog(wxCommandEvent& event)
{
    m_bShowLog = event.IsChecked();
    if (!m_bShowLog && m_pSplitter && m_pSplitter->IsSplit())
        m_pSettings->Write(kLogPosition, static_cast<long>(m_pSplitter->GetSashPosition()));
    ShowLog();
}

void CFrame::OnViewTBSmall(wxCommandEvent&)
{
    SetToolbarStatus(TOOLBAR_SMALL);
}

void CFrame::OnViewTBBig(wxCommandEvent&)
{
    SetToolbarStatus(TOOLBAR_LARGE);
}

void CFrame::SetToolbarStatus(TToolbarState state)
{
    CFrameBase::SetToolbarStatus(state);
    if (m_pViewMenu)
    {
        m_pViewMenu->Check(FRAME_CMD_TB_SMALL, state == TOOLBAR_SMALL);
        m_pViewMenu->Check(FRAME_CMD_TB_LARGE, state == TOOLBAR_LARGE);
    }
    // Every perspective rebuilds its tool bar.
    const VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (IsRegisteredPerspective(perspectives[i]))
            perspectives[i]->RefreshWnd();
}

void CFrame::EndNonModalDialog(wxWindow* dialog)
{
    CFrameBase::EndNonModalDialog(dialog);
    if (GetNonModalDialogCount() == 0)
        Raise();
}

void CFrame::OnQueryEndSession(wxCloseEvent& event)
{
    // Unsaved work must still be offered: perspectives answer as at a normal close, and a
    // veto keeps the session from ending.
    const VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize(); ++i)
    {
        if (!IsRegisteredPerspective(perspectives[i]))
            continue;
        perspectives[i]->HandleClose(event);
        if (event.CanVeto() && event.GetVeto())
        {
            SelectPerspective(CPerspectivePtr(perspectives[i]), true);
            return;
        }
    }
    m_bClosing = true;
}

void CFrame::OnSize(wxSizeEvent& event)
{
    event.Skip(true);
    const VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize(); ++i)
        GetEventHandler()->AddPendingEvent(
            CPspInitResizeEvent(CPerspectivePtr(perspectives[i]), true));
}

void CFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (!m_bClosing)
    {
        const VCM::CArray<CPerspective*> perspectives(GetPerspectives());
        for (int i = 0; i < perspectives.GetSize(); ++i)
        {
            if (!IsRegisteredPerspective(perspectives[i]))
                continue;
            perspectives[i]->HandleClose(event);
            if (event.GetVeto())
            {
                SelectPerspective(CPerspectivePtr(perspectives[i]), true);
                return;
            }
        }
        m_pSettings->Finalise(static_cast<wxTopLevelWindow*>(this));
        wxPoint place;
        if (!IsMaximized() && !IsIconized() && !IsFullScreen() && FramePlace(this, place))
        {
            m_pSettings->Write(L"x", static_cast<long>(place.x));
            m_pSettings->Write(L"y", static_cast<long>(place.y));
        }
        m_pSettings->Write(kTBSizeState, static_cast<long>(GetToolbarStatus()));
        m_pSettings->Write(kShowLog, m_bShowLog);
        const long position = m_bShowLog && m_pSplitter && m_pSplitter->IsSplit()
                                  ? m_pSplitter->GetSashPosition()
                                  : 0;
        m_pSettings->Write(kLogPosition, position);
    }
    // From here on the window goes: nothing may come back to it.
    m_bClosing = true;
    // The background tasks go first, while the connections they may wait on are still up.
    CWindowTaskWorker::EndAll();
    SetActiveReposPspCtx();

    SetSizer(nullptr, true);
    m_pSplitter = nullptr;
    m_pMainPanel = nullptr;
    m_pPerspectivesTB = nullptr;
    m_pListLog = nullptr;

    DestroyNonModalDlgs();
    DestroyFloatingFrames();

    m_aAsyncMethods.RemoveAll();
    m_aNotifications.RemoveAll();
    m_bNotificationPending = false;
    ClearIdleQueues();
    // Every node of the server tree goes with the window, the connections closed down.
    EmptyServerNodeFactory();

    wxGetApp().SetFrame(nullptr);
    Destroy();
}

} // namespace TARNIX::VWX
