#include "vwx/perspectives/VWXNotebookPsp.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/frame/VWXHTMLWindow.h"
#include "vwx/frame/VWXLocationBar.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

bool s_bProcessingEvents = false;

namespace
{

bool FloatByOption(int kind)
{
    return VRO::COptionsConfig().FloatWindowByDefault(
        static_cast<VRO::COptionsConfig::TFloatingWnd>(kind));
}

// Clears the routing flag on every way out.
struct TRouting
{
    TRouting() { s_bProcessingEvents = true; }
    ~TRouting() { s_bProcessingEvents = false; }
};

// The windows within `window` that Tab stops at, in the order of the window tree: controls
// that take the keyboard, and windows of their own drawing that do (a page of links, a
// drawn pane; not an empty plain panel); not tool bars, and only the shown pages of a
// notebook. The tab rows of the perspective's notebook follow its shown page (so that Tab from
// the tree still goes straight into the page): there the arrows switch pages, as in a desktop
// notebook's tabs, and a page opened behind the shown one is reached from the keyboard. Other
// tab strips are passed over.
void CollectTabStops(wxWindow* window, std::vector<wxWindow*>& stops)
{
    if (!window || window->IsTopLevel() || !window->IsShownOnScreen() || !window->IsEnabled())
        return;
    if (dynamic_cast<wxToolBar*>(window) || dynamic_cast<wxAuiTabCtrl*>(window))
        return;
    const bool book = dynamic_cast<wxBookCtrlBase*>(window) != nullptr;
    if (!book && dynamic_cast<wxControl*>(window) && !dynamic_cast<wxStaticBox*>(window))
    {
        if (window->AcceptsFocusFromKeyboard())
            stops.push_back(window);
        return;
    }
    const size_t before = stops.size();
    for (wxWindow* child : window->GetChildren())
        CollectTabStops(child, stops);
    if (auto* notebook = dynamic_cast<CNotebook*>(window))
        for (wxWindow* child : notebook->GetChildren())
            if (auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
                tabs && tabs->IsShownOnScreen() && tabs->GetPageCount() > 0)
                stops.push_back(tabs);
    if (stops.size() == before && !book && window->GetChildren().empty() &&
        window->GetClassInfo() != wxCLASSINFO(wxPanel) && window->AcceptsFocusFromKeyboard())
        stops.push_back(window);
}

// A page a command opened takes the keyboard into its first control (the list, the text box),
// unless something within it has it already; a page shown for a selection leaves it where the
// user moves through the selection.
void TakeKeyboardInto(wxWindow* page)
{
    if (!page)
        return;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == page || page->IsDescendant(focus)))
        return;
    std::vector<wxWindow*> stops;
    CollectTabStops(page, stops);
    if (!stops.empty())
        stops.front()->SetFocus();
}

// The log pane of the main window that holds `window`, while it is shown.
wxWindow* ShownLogPane(wxWindow* window)
{
    auto* frame = dynamic_cast<CFrameBase*>(window ? wxGetTopLevelParent(window) : nullptr);
    wxWindow* log = frame ? frame->GetLogPane() : nullptr;
    return log && log->IsShownOnScreen() && log->IsEnabled() ? log : nullptr;
}

// A text the user edits that takes Tab itself.
bool TakesTab(wxWindow* window)
{
    auto* text = dynamic_cast<wxTextCtrl*>(window);
    return text && text->HasFlag(wxTE_PROCESS_TAB) && text->IsEditable();
}

} // namespace

wxWindow* CNotebookPsp::TreeWindow() const
{
    return m_pCtrler && m_pCtrler->GetTreeView() ? dynamic_cast<wxWindow*>(m_pCtrler->GetTreeView())
                                                 : nullptr;
}

std::vector<wxWindow*> CNotebookPsp::GetTabStops() const
{
    // The controller's tree, then the panes of the notebook, then the rest of the controller.
    std::vector<wxWindow*> stops;
    CollectTabStops(TreeWindow(), stops);
    CollectTabStops(m_pNotebook, stops);
    std::vector<wxWindow*> rest;
    CollectTabStops(m_pCtrler ? m_pCtrler->GetWxWnd() : nullptr, rest);
    for (wxWindow* window : rest)
        if (std::find(stops.begin(), stops.end(), window) == stops.end())
            stops.push_back(window);
    // The main window's log pane below the perspective closes the round while it is shown.
    if (wxWindow* log = ShownLogPane(m_pNotebook))
        stops.push_back(log);
    return stops;
}

bool CNotebookPsp::MoveTabStop(bool forward)
{
    const std::vector<wxWindow*> stops = GetTabStops();
    if (stops.empty())
        return false;
    wxWindow* focus = wxWindow::FindFocus();
    // The stop that holds the keyboard; from anywhere else (a tool bar, the filter field) Tab
    // goes to the first stop and Shift+Tab to the last.
    auto at = std::find_if(stops.begin(), stops.end(),
                           [focus](wxWindow* stop)
                           { return focus && (focus == stop || stop->IsDescendant(focus)); });
    size_t next;
    if (at == stops.end())
        next = forward ? 0 : stops.size() - 1;
    else
    {
        const size_t index = static_cast<size_t>(at - stops.begin());
        next = forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size();
    }
    stops[next]->SetFocus();
    // A page of links is entered at its first link going forward, at its last coming back.
    if (auto* links = dynamic_cast<CLinkHtmlWindow*>(stops[next]))
        links->EnterKeyboardLinks(forward);
    return true;
}

void CNotebookPsp::OnTabKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown() ||
        TakesTab(wxWindow::FindFocus()))
    {
        event.Skip();
        return;
    }
    // Within a page of links Tab goes from link to link, and past the last on to the next pane.
    const bool forward = !event.ShiftDown();
    if (auto* links = dynamic_cast<CLinkHtmlWindow*>(wxWindow::FindFocus());
        links && links->MoveKeyboardLink(forward))
        return;
    if (!MoveTabStop(forward))
        event.Skip();
}

CNotebookPsp::CNotebookPsp(TPspType type, const VCM::CString& title, EImageId image,
                           CReposNodePtr repos, CMappingFolderNodePtr workspace, unsigned int flags)
    : CSplitPerspective(type, title, image, flags), m_oRepos(repos), m_oWorkspace(workspace)
{
}

CNotebookPsp::~CNotebookPsp()
{
    delete m_pCtrler;
}

void CNotebookPsp::Populate()
{
    CSplitPerspective::Populate();
    if (m_pCtrler)
        m_pCtrler->Populate();
}

void CNotebookPsp::OnInitialize()
{
    if (m_pCtrler)
        m_pCtrler->OnInitialize();
}

void CNotebookPsp::RefreshWnd()
{
    CPerspective::RefreshWnd();
    wxWindow* base = GetPanel();
    if (!base)
        return;
    if (!GetSplitter())
    {
        CreateSplitter(base);
        // Tab and Shift+Tab go round the panes in a fixed order, past the tool bars.
        GetSplitter()->Bind(wxEVT_CHAR_HOOK, &CNotebookPsp::OnTabKey, this);
    }
    if (!m_pDisplayPanel)
    {
        m_pDisplayPanel = new wxPanel(GetSplitter(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTAB_TRAVERSAL | wxBORDER_SIMPLE);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        if (ShowToolbar())
            CreateFilterTB(m_pDisplayPanel, sizer);
        // Where the user is: the shown node's path, each step a click away. The bar keeps to
        // its width; a new width rebuilds the steps that fit.
        m_pLocationBar = new CLocationBar(m_pDisplayPanel, CPerspectivePtr(this));
        m_pLocationBar->SetMinSize(
            wxSize(-1, CLocationBar::SEPARATOR_HEIGHT + 2 * CLocationBar::MARGIN));
        m_pLocationBar->Bind(wxEVT_SIZE,
                             [bar = m_pLocationBar](wxSizeEvent& event)
                             {
                                 event.Skip();
                                 bar->DoRefreshItems();
                             });
        sizer->Add(m_pLocationBar, 0, wxEXPAND);
        m_pNotebook = new CNotebook(m_pDisplayPanel, CPerspectivePtr(this));
        sizer->Add(m_pNotebook, 1, wxEXPAND);
        m_pDisplayPanel->SetSizer(sizer);
    }
    RefreshToolbar();
    CreateControllerIfNecessary();
    wxSizer* sizer = base->GetSizer();
    if (sizer)
        sizer->Clear(false);
    else
        sizer = new wxBoxSizer(wxVERTICAL);
    if (!GetSplitter()->IsSplit())
        GetSplitter()->SplitVertically(m_pCtrlerPanel, m_pDisplayPanel, 0);
    sizer->Add(GetSplitter(), 1, wxEXPAND);
    if (base->GetSizer() != sizer)
        base->SetSizer(sizer, true);
    GetWxWnd()->Layout();
}

void CNotebookPsp::CreateControllerIfNecessary()
{
    if (m_pCtrlerPanel)
        return;
    m_pCtrlerPanel = new wxPanel(GetSplitter(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_SIMPLE);
    m_pCtrlerPanel->SetBackgroundColour(*wxWHITE);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    if (GetTBReposNode().IsOk())
        CreateReposTB(m_pCtrlerPanel, sizer);
    if (!m_pCtrler)
        m_pCtrler = CreateCtrler(m_pCtrlerPanel);
    if (m_pCtrler && m_pCtrler->GetWxWnd())
        sizer->Add(m_pCtrler->GetWxWnd(), 1, wxEXPAND);
    m_pCtrlerPanel->SetSizer(sizer);
}

wxWindow* CNotebookPsp::GetContainingWnd()
{
    if (m_pNotebook && m_pNotebook->IsShown())
        return m_pNotebook;
    return wxGetApp().GetVisibleFrame();
}

void CNotebookPsp::OpenWindow(CNodePtr node, int mode, unsigned int displayFlags)
{
    if (!m_pNotebook)
        return;
    if (node.IsOk() && mode == LAUNCH_CURRENT &&
        FloatByOption(IWndDetail::GetFloatingWndOptionType(node->GetDisplayWndType())))
        mode = LAUNCH_FLOAT;
    switch (mode)
    {
    case LAUNCH_NEW_TAB:
        m_pNotebook->AddNewPage(node, 0, displayFlags);
        break;
    case LAUNCH_NEW_PAGE:
        m_pNotebook->AddNewPage(node, CNotebook::OPT_SELECT, displayFlags);
        TakeKeyboardInto(m_pNotebook->GetCurrentPage());
        break;
    case LAUNCH_FLOAT:
    {
        CFloatingFrame* frame = new CFloatingFrame(false);
        frame->OpenWindow(node, LAUNCH_CURRENT, displayFlags);
        break;
    }
    case LAUNCH_CURRENT:
        m_pNotebook->SetCurrentPage(node, displayFlags);
        TakeKeyboardInto(m_pNotebook->GetCurrentPage());
        break;
    case LAUNCH_CURRENT_FIXED:
        m_pNotebook->SetCurrentPage(node, displayFlags);
        break;
    default:
        break;
    }
}

bool CNotebookPsp::CloseWindow(wxWindow* window)
{
    if (!m_pNotebook || !window)
        return false;
    const int index = m_pNotebook->GetPageIndex(window);
    if (index < 0)
        return false;
    // A page closed from its own keys (Escape on a form, its Cancel) takes the keyboard with
    // it: the tree it was opened from gets it back, else the toolkit hands it to the first
    // control of the window, the perspective tool bar.
    wxWindow* focus = wxWindow::FindFocus();
    const bool hadKeyboard = focus && (focus == window || window->IsDescendant(focus));
    m_pNotebook->RemovePageInfo(window);
    if (!m_pNotebook->RemovePage(static_cast<size_t>(index)))
        return false;
    const bool closed = CPerspective::CloseWindow(window);
    wxWindow* tree = TreeWindow();
    if (hadKeyboard && tree && tree->IsShownOnScreen() && tree->IsEnabled())
        tree->SetFocus();
    return closed;
}

void CNotebookPsp::OpenWndDetail(int kind, IWndDetail* view, const VCM::CString& title,
                                 const VCM::CString& tip, EImageId image)
{
    if (!view)
        return;
    if (!m_pNotebook)
    {
        // Before the first population there is no notebook: the base decides.
        CPerspective::OpenWndDetail(kind, view, title, tip, image);
        return;
    }
    m_pNotebook->AddNewWindow(view->GetWxWnd(), title, tip, image,
                              FloatByOption(kind) ? CNotebook::OPT_FLOAT : CNotebook::OPT_SELECT,
                              view);
}

void CNotebookPsp::OpenRawWnd(int kind, wxWindow* window, const VCM::CString& title,
                              const VCM::CString& tip, EImageId image)
{
    if (!window)
        return;
    if (!m_pNotebook)
    {
        CPerspective::OpenRawWnd(kind, window, title, tip, image);
        return;
    }
    m_pNotebook->AddNewWindow(window, title, tip, image,
                              FloatByOption(kind) ? CNotebook::OPT_FLOAT : CNotebook::OPT_SELECT,
                              nullptr);
}

void CNotebookPsp::RefreshNodeWindows(CNodePtr node, bool deep)
{
    // Refreshes of the root, the repository's connection or the repository itself come with
    // the repository nodes; here a node's own windows follow its texts.
    if (m_pNotebook && node.IsOk())
    {
        const VCM::CArray<IWndDetail*> views(GetNodeWindows());
        for (int i = 0; i < views.GetSize(); ++i)
        {
            if (!GetNodeWindows().Find(views[i]) || !(views[i]->GetNode() == node))
                continue;
            const int index = m_pNotebook->GetPageIndex(views[i]->GetWxWnd());
            if (index < 0)
                continue;
            m_pNotebook->SetPageText(static_cast<size_t>(index), node->GetTabTxt());
            m_pNotebook->SetPageToolTip(static_cast<size_t>(index), node->GetToolTipTxt());
            m_pNotebook->SetPageBitmap(
                static_cast<size_t>(index),
                wxBitmapBundle(CNotebook::GetImageBitmap(node->GetTabImage(true))));
        }
    }
    CSplitPerspective::RefreshNodeWindows(node, deep);
}

void CNotebookPsp::SetDisplayNode(CNodePtr node)
{
    CSplitPerspective::SetDisplayNode(node);
    if (m_pCtrler)
        m_pCtrler->SetDisplayNode(node);
    if (m_pLocationBar)
        m_pLocationBar->SetCurrentNode(node);
}

bool CNotebookPsp::HandleCmd(int id)
{
    if (s_bProcessingEvents)
        return false;
    // The repository bar's Select Repository goes on to the main window whatever the
    // controller shows: routed to a server selected there, the same number would create a
    // repository, which it means only in a server's pop-up menu.
    if (id == PSP_CMD_SELECT_REPOS)
        return false;
    TRouting routing;
    if (HandleBaseCmd(id))
        return true;
    if (wxWindow* focus = wxWindow::FindFocus())
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(focus);
        if (focus->GetEventHandler()->ProcessEvent(event))
            return true;
    }
    return CSplitPerspective::HandleCmd(id);
}

void CNotebookPsp::HandleUpdateUI(wxUpdateUIEvent& event)
{
    if (s_bProcessingEvents)
        return;
    TRouting routing;
    if (HandleBaseUpdateUI(static_cast<unsigned int>(event.GetId())))
    {
        event.Enable(true);
        return;
    }
    if (wxWindow* focus = wxWindow::FindFocus())
        if (focus->GetEventHandler()->ProcessEvent(event))
            return;
    CSplitPerspective::HandleUpdateUI(event);
}

void CNotebookPsp::HandleClose(wxCloseEvent& event)
{
    if (m_pNotebook)
    {
        m_pNotebook->HandleClose(event);
        if (event.GetVeto())
            return;
    }
    CSplitPerspective::HandleClose(event);
}

bool CNotebookPsp::CloseAllTabs()
{
    return m_pNotebook ? m_pNotebook->CloseAllTabs(-1) : true;
}

} // namespace TARNIX::VWX
