/*
 * Shows nodes and plain windows as tabs, with a record for each page that ties its window to a
 * view and a node. SetCurrentPage follows the browsing: it reuses or replaces a page where it can
 * and adds one otherwise, while AddNewPage and AddNewWindow open further pages. Closing takes two
 * steps: DoPageClose asks the page and drops its record, then the page itself is taken out. A
 * change of selection only sets a flag, and HandleIdle later tells the perspective which node and
 * view are shown. The perspective's pointer can be null and is tested before use.
 */
#include "vwx/controls/VWXNotebook.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXListView.h"

#include <wx/aui/framemanager.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

// The tab control and its frame hold their pages; wxAuiNotebook keeps both private, so the
// pane of a page is found through the manager's panes and the tab controls among them.
int DockToDirection(int dock)
{
    switch (dock)
    {
    case wxAUI_DOCK_TOP:
        return wxTOP;
    case wxAUI_DOCK_RIGHT:
        return wxRIGHT;
    case wxAUI_DOCK_BOTTOM:
        return wxBOTTOM;
    case wxAUI_DOCK_LEFT:
        return wxLEFT;
    // A centre pane has no side and gives 0, the same value GetWndDirection returns for a page it
    // cannot place.
    default:
        return 0;
    }
}

// While it lives, a page shown in the notebook for a view outside it (the tree whose
// selection it shows) leaves the keyboard in that view: the notebook would put it on its tab
// strip, and the user's next arrow key would move the tabs instead of the tree.
class CKeepOutsideFocus
{
public:
    explicit CKeepOutsideFocus(wxWindow* notebook)
    {
        wxWindow* focus = wxWindow::FindFocus();
        // Walks up from the focused window; meeting the notebook means the focus is inside it, and
        // nothing is remembered or restored.
        for (wxWindow* up = focus; up; up = up->GetParent())
            if (up == notebook)
                return;
        m_oBefore = focus;
    }
    ~CKeepOutsideFocus()
    {
        // The weak reference turns empty if the window was destroyed in the meantime, and a window
        // no longer on screen must not get the keyboard back.
        if (m_oBefore && wxWindow::FindFocus() != m_oBefore.get() && m_oBefore->IsShownOnScreen())
            m_oBefore->SetFocus();
    }

private:
    wxWeakRef<wxWindow> m_oBefore; // the focus outside the notebook; empty when it was inside
};

} // namespace

// Keeps the node's ID instead of the node, with 0 for a page that has none; GetNode looks the node
// up afresh on every call.
CNotebook::TPageInfo::TPageInfo(IWndDetail* view, CNodePtr node)
    : m_pView(view), m_nNodeID(node.IsOk() ? node->GetID() : 0)
{
}

CNodePtr CNotebook::TPageInfo::GetNode() const
{
    return CNodePtr(m_nNodeID ? CNode::FindNode(m_nNodeID) : nullptr);
}

CNotebook::CNotebook(wxWindow* parent, CPerspectivePtr perspective)
    : CNotebookBase(parent, NOTEBOOK_ID, wxDefaultPosition, wxDefaultSize, NOTEBOOK_STYLE),
      m_oPerspective(perspective)
{
    m_pTabMenu = new wxMenu;
    m_pTabMenu->Append(CMD_TAB_CLOSE, L"&Close", L"Close this tab");
    m_pTabMenu->Append(CMD_TAB_CLOSE_ALL, L"Close All &But This", L"Close all other tabs");
    m_pTabMenu->AppendSeparator();
    m_pTabMenu->Append(CMD_TAB_FLOAT, L"&Float", L"Float the active window");

    Bind(wxEVT_MENU, &CNotebook::OnTabMenuClose, this, CMD_TAB_CLOSE);
    Bind(wxEVT_MENU, &CNotebook::OnTabMenuCloseAll, this, CMD_TAB_CLOSE_ALL);
    Bind(wxEVT_MENU, &CNotebook::OnTabMenuFloat, this, CMD_TAB_FLOAT);
    Bind(wxEVT_UPDATE_UI, &CNotebook::OnUpdateTrue, this, CMD_TAB_CLOSE);
    Bind(wxEVT_UPDATE_UI, &CNotebook::OnUpdateTabMenuCloseAll, this, CMD_TAB_CLOSE_ALL);
    Bind(wxEVT_UPDATE_UI, &CNotebook::OnUpdateTrue, this, CMD_TAB_FLOAT);
    // Notebook events climb from child windows to their parents, so the ID keeps out those of a
    // notebook with another ID inside a page.
    Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CNotebook::OnPageClose, this, NOTEBOOK_ID);
    Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CNotebook::OnPageChanged, this, NOTEBOOK_ID);
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, &CNotebook::OnTabRightUp, this, NOTEBOOK_ID);
    // A char hook reaches this window before the focused child handles the key, which lets
    // OnTabStripKey act ahead of the tab control.
    Bind(wxEVT_CHAR_HOOK, &CNotebook::OnTabStripKey, this);
    Bind(wxEVT_IDLE, &CNotebook::HandleIdle, this);
}

CNotebook::~CNotebook()
{
    m_aPages.clear();
    // PopupMenu does not take ownership of the menu, so it is freed here.
    delete m_pTabMenu;
}

wxBitmap CNotebook::GetImageBitmap(int image)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame ? frame->GetImageList() : nullptr;
    // An index outside the list gives an empty bitmap, and the tab then shows no picture.
    if (!images || image < 0 || image >= images->GetImageCount())
        return wxNullBitmap;
    return images->GetBitmap(image);
}

// ---- records ----

bool CNotebook::GetPageInfo(wxWindow* page, TPageInfo& out) const
{
    // When the page has no record, the caller's out value is left untouched.
    const auto found = m_aPages.find(page);
    if (found == m_aPages.end())
        return false;
    out = found->second;
    return true;
}

void CNotebook::SetPageInfo(wxWindow* page, const TPageInfo& info)
{
    if (page)
        m_aPages[page] = info;
}

void CNotebook::RemovePageInfo(wxWindow* page)
{
    m_aPages.erase(page);
}

// ---- placement ----

wxWindow* CNotebook::GetPageForReplacement()
{
    // Finds the page that SetCurrentPage may give to another node: the selected one first,
    // otherwise the first in page order. A page qualifies only if its node exists and its display
    // window is not primary, so windows added without a node are never replaced. With null the
    // caller opens a new page.
    const int selection = GetSelection();
    if (selection < 0)
        return nullptr;
    wxWindow* page = GetPage(static_cast<size_t>(selection));
    TPageInfo info;
    GetPageInfo(page, info);
    if (info.GetNode().IsOk() && !info.GetNode()->DisplayWndIsPrimary())
        return page;
    for (size_t i = 0; i < GetPageCount(); ++i)
    {
        TPageInfo other;
        if (GetPageInfo(GetPage(i), other) && other.GetNode().IsOk() &&
            !other.GetNode()->DisplayWndIsPrimary())
            return GetPage(i);
    }
    return nullptr;
}

int CNotebook::GetWndDirection(wxWindow* page)
{
    wxAuiTabCtrl* tabs = nullptr;
    int index = -1;
    if (!page || !FindTab(page, &tabs, &index) || !tabs)
        return 0;
    // The tab control's parent is the pane window the manager lays out.
    wxWindow* frame = tabs->GetParent();
    // Once the user splits the notebook, each group of tabs lies in a pane of its own, and the
    // pane's dock side is the direction of all its pages.
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
    {
        wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.window == frame || pane.window == tabs)
            return pane.IsOk() ? DockToDirection(pane.dock_direction) : 0;
    }
    // The tab frame is not itself a window: match the tab control's place.
    for (size_t i = 0; i < panes.GetCount(); ++i)
    {
        wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.IsOk() && pane.window && pane.rect.Contains(tabs->GetPosition()))
            return DockToDirection(pane.dock_direction);
    }
    return 0;
}

wxWindow* CNotebook::FindPageWithDirection(int direction)
{
    // Searches from the end, so the page found is the last one on that side.
    for (int i = static_cast<int>(GetPageCount()) - 1; i >= 0; --i)
        if (GetWndDirection(GetPage(static_cast<size_t>(i))) == direction)
            return GetPage(static_cast<size_t>(i));
    return nullptr;
}

// Picks the page whose tab group a new page should join, on the other side from the selected one:
// the right when the selection is in the centre, the centre otherwise. For example, with pages 0
// and 1 in the centre, page 2 on the right and page 0 selected, the result is 2. It is -1 when
// that side has no page.
int CNotebook::GetPageForInsert()
{
    int target = 0;
    const int selection = GetSelection();
    if (selection >= 0 && GetWndDirection(GetPage(static_cast<size_t>(selection))) == 0)
        target = wxRIGHT;
    wxWindow* page = FindPageWithDirection(target);
    return page ? GetPageIndex(page) : -1;
}

// ---- adding ----

bool CNotebook::AddPage(wxWindow* page, const wxString& caption, const wxString& toolTip,
                        bool select, const wxBitmap& bitmap)
{
    const bool added = wxAuiNotebook::AddPage(page, caption, select, wxBitmapBundle(bitmap));
    // The base class appends, so the new page has the last index.
    if (added)
        SetPageToolTip(GetPageCount() - 1, toolTip);
    return added;
}

bool CNotebook::InsertPage(wxWindow* after, wxWindow* page, const wxString& caption,
                           const wxString& toolTip, bool select, const wxBitmap& bitmap)
{
    const int index = after ? GetPageIndex(after) : wxNOT_FOUND;
    if (index < 0)
        return false;
    wxWindow* remembered = nullptr;
    // Remembered by window and not by index, because the insertion moves later pages. If page 3 is
    // selected and the new page goes in after page 1, the selected one becomes page 4.
    if (!select && GetSelection() >= 0)
        remembered = GetPage(static_cast<size_t>(GetSelection()));
    // wxAuiNotebook inserts into the active tab group; selecting the neighbour first makes its
    // group the active one.
    SetSelection(static_cast<size_t>(index));
    const bool added = wxAuiNotebook::InsertPage(static_cast<size_t>(index) + 1, page, caption,
                                                 select, wxBitmapBundle(bitmap));
    if (added)
        SetPageToolTip(static_cast<size_t>(index) + 1, toolTip);
    if (remembered)
    {
        const int again = GetPageIndex(remembered);
        if (again >= 0)
            SetSelection(static_cast<size_t>(again));
    }
    return added;
}

// Shows the node in the page that may be replaced, or in a new one. The node decides the view and
// may return the candidate, the view already in that page. If it does, the tab is only relabelled;
// if it returns another view, the new page goes in beside the old one, which is discarded at the
// end. Without a view from the node, the perspective's list view serves, and without either
// nothing is shown.
void CNotebook::SetCurrentPage(CNodePtr node, unsigned int displayFlags)
{
    if (!node.IsOk())
        return;
    // Declared ahead of every step that can move the focus, so that its destructor runs at each
    // return after them.
    const CKeepOutsideFocus keep(this);
    CPerspective* psp = m_oPerspective.GetPerspective();
    wxWindow* old = GetPageForReplacement();
    TPageInfo oldInfo;
    const bool oldHasRecord = old && GetPageInfo(old, oldInfo);
    IWndDetail* candidate = oldHasRecord ? oldInfo.m_pView : nullptr;
    // The old view is told before the node is asked for its window, while it still shows the
    // previous node. False marks a page that is being navigated and not closed; DoPageClose passes
    // true.
    if (candidate)
        candidate->OnNavigateAway(false);

    IWndDetail* view = node->GetDisplayWnd(m_oPerspective, candidate, displayFlags);
    if (view && view == candidate && psp)
        psp->ReuseWindow(candidate->GetWxWnd());
    if (!view && psp)
        view = psp->GetListView(candidate);
    if (!view)
        return;
    if (psp)
    {
        psp->SetDisplayIWnd(view);
        psp->SetDisplayNode(node);
    }
    wxWindow* window = view->GetWxWnd();
    bool replacing = false;
    bool newPage = false;
    if (oldHasRecord)
    {
        // Written even if the old page is about to go, so that until then its record names the new
        // view and not the one being replaced.
        SetPageInfo(old, TPageInfo{view, node});
        if (window == old)
        {
            const int index = GetPageIndex(old);
            SetPageText(static_cast<size_t>(index), node->GetTabTxt());
            SetPageToolTip(static_cast<size_t>(index), node->GetToolTipTxt());
            SetPageBitmap(static_cast<size_t>(index),
                          wxBitmapBundle(GetImageBitmap(node->GetTabImage(true))));
            if (GetSelection() != index)
                SetSelection(static_cast<size_t>(index));
        }
        else
            replacing = true;
    }
    else
        newPage = true;

    view->SetNode(node);
    if ((replacing || newPage) && window)
    {
        SetPageInfo(window, TPageInfo{view, node});
        const wxBitmap bitmap = GetImageBitmap(node->GetTabImage(true));
        if (window->GetParent() != this)
            window->Reparent(this);
        if (replacing)
        {
            // Puts the new page in the old one's tab group, directly after it. With the old page
            // at 2 the new one gets 3, and moves to 2 when the old one is discarded.
            SetSelection(static_cast<size_t>(GetPageIndex(old)));
            InsertPage(old, window, node->GetTabTxt(), node->GetToolTipTxt(), true, bitmap);
        }
        else
        {
            // Selecting a page of the wanted side makes its tab group active, and AddPage then
            // appends there. With -1 the new page joins the group that is already active.
            const int insert = GetPageForInsert();
            if (insert >= 0)
                SetSelection(static_cast<size_t>(insert));
            AddPage(window, node->GetTabTxt(), node->GetToolTipTxt(), false, bitmap);
            const int index = GetPageIndex(window);
            if (index >= 0)
                SetSelection(static_cast<size_t>(index));
        }
    }
    view->SetNode(node);
    view->PopulateIfNecessary(true);
    view->Refresh(node, false);
    if (replacing)
    {
        // The old page goes only after the new one is in place and filled, so the notebook is not
        // left empty in between. Its close question is not asked on this path.
        RemovePageInfo(old);
        const int index = GetPageIndex(old);
        if (index >= 0)
            DiscardPage(index);
    }
}

// Opens a page for the node without looking for one to replace. Returns the view, or null when the
// node is not valid or neither it nor the perspective has a view.
IWndDetail* CNotebook::AddNewPage(CNodePtr node, unsigned int options, unsigned int displayFlags)
{
    CPerspective* psp = m_oPerspective.GetPerspective();
    IWndDetail* view = nullptr;
    if (node.IsOk())
    {
        view = node->GetDisplayWnd(m_oPerspective, nullptr, displayFlags);
        if (!view && psp)
            view = psp->GetListView(nullptr);
    }
    wxWindow* window = view ? view->GetWxWnd() : nullptr;
    if (window)
    {
        if (psp)
            psp->ReuseWindow(window);
        // The record is in place before the page is added, because adding can select the page and
        // HandleIdle needs the record to sync it.
        SetPageInfo(window, TPageInfo{view, node});
        if (window->GetParent() != this)
            window->Reparent(this);
        if (node.IsOk())
            AddPage(window, node->GetTabTxt(), node->GetToolTipTxt(), (options & OPT_SELECT) != 0,
                    GetImageBitmap(node->GetTabImage(true)));
        else
            AddPage(window, wxEmptyString, wxEmptyString, (options & OPT_SELECT) != 0,
                    GetImageBitmap(0));
    }
    if (view)
    {
        view->SetNode(node);
        view->PopulateIfNecessary(true);
        view->Refresh(node, false);
    }
    return view;
}

// Takes a ready-made window, with or without a view. OPT_FLOAT puts it in a frame of its own and
// never touches the tabs; OPT_MODAL counts only together with it. A window that is already a page
// is not added twice, only selected when OPT_SELECT asks for it.
void CNotebook::AddNewWindow(wxWindow* window, const VCM::CString& caption,
                             const VCM::CString& toolTip, EImageId image, unsigned int options,
                             IWndDetail* view)
{
    if (options & OPT_FLOAT)
    {
        if (!window)
            return;
        CFloatingFrame* frame = new CFloatingFrame((options & OPT_MODAL) != 0);
        frame->OpenRawWindow(window, caption, view, CNodePtr());
        window->Show();
        if (view)
            view->PopulateIfNecessary(true);
        frame->Show();
        wxGetApp().AddDeferredWindowRaise(frame);
        return;
    }
    if (!window)
        return;
    const int existing = GetPageIndex(window);
    if (existing >= 0)
    {
        if (options & OPT_SELECT)
            SetSelection(static_cast<size_t>(existing));
        return;
    }
    // The empty node keeps GetPageForReplacement from ever choosing this page.
    SetPageInfo(window, TPageInfo{view, CNodePtr()});
    if (window->GetParent() != this)
        window->Reparent(this);
    // Added unselected even with OPT_SELECT; the selection comes last, when the window has its
    // size and its view is filled.
    AddPage(window, caption, toolTip, false, GetImageBitmap(image));
    window->SetSize(GetSize());
    wxSizeEvent size(GetSize());
    size.SetEventObject(this);
    // ProcessEvent handles the size event at once, so the layout is done before the view is
    // filled.
    GetEventHandler()->ProcessEvent(size);
    if (view && (options & OPT_SELECT))
        view->PopulateIfNecessary(true);
    window->Show();
    if (options & OPT_SELECT)
    {
        const int index = GetPageIndex(window);
        if (index >= 0)
            SetSelection(static_cast<size_t>(index));
    }
}

// ---- closing ----

bool CNotebook::DoPageClose(int index)
{
    // Asks the page to close and, if it agrees, tells its view, hides the window and drops the
    // record. The page stays in the notebook: the caller has to remove it, with DiscardPage or, in
    // OnPageClose, by letting the event through. An index out of range counts as closed, so
    // callers check the index before they discard.
    if (index < 0 || index >= static_cast<int>(GetPageCount()))
        return true;
    wxWindow* page = GetPage(static_cast<size_t>(index));
    if (page && !AskWindowToClose(page, false))
        return false;
    TPageInfo info;
    if (page && GetPageInfo(page, info))
    {
        if (info.m_pView)
            info.m_pView->OnNavigateAway(true);
        page->Hide();
        RemovePageInfo(page);
    }
    return true;
}

// Takes a page out without asking, so DoPageClose must come first where the user has a say. The
// index must be valid.
void CNotebook::DiscardPage(int index)
{
    wxWindow* page = GetPage(static_cast<size_t>(index));
    // RemovePage only detaches the window; it still exists and is used below.
    RemovePage(static_cast<size_t>(index));
    if (!page)
        return;
    page->Hide();
    if (CPerspective* psp = m_oPerspective.GetPerspective())
    {
        psp->ReuseWindow(page);
        // The perspective must not go on naming a view whose window is about to be destroyed.
        if (psp->GetDisplayIWnd() && psp->GetDisplayIWnd()->GetWxWnd() == page)
            psp->SetDisplayIWnd(nullptr);
    }
    // Destruction waits for idle time, so a handler of this window that is still running can
    // finish. The check keeps a window from being scheduled twice.
    if (!wxTheApp->IsScheduledForDestruction(page))
        wxTheApp->ScheduleForDestruction(page);
}

// Closes every page but the one at keep; -1 spares none. A page that refuses stays open and makes
// the result false, but the rest are still asked.
bool CNotebook::CloseAllTabs(int keep)
{
    bool all = true;
    // Counts down so that removing a page does not move those still to come. The kept page may
    // shift, but only once the loop is below its index.
    for (int i = static_cast<int>(GetPageCount()) - 1; i >= 0; --i)
    {
        if (i == keep)
            continue;
        if (DoPageClose(i))
            DiscardPage(i);
        else
            all = false;
    }
    return all;
}

void CNotebook::HandleClose(wxCloseEvent& event)
{
    // A page may ask the user in a dialog, whose event loop also sends idle events; the flag stops
    // HandleIdle from filling views and changing the perspective meanwhile.
    m_bClosing = true;
    for (size_t i = 0; i < GetPageCount(); ++i)
    {
        wxWindow* page = GetPage(i);
        // When the close cannot be vetoed, the pages are told so through the second argument and
        // their answers are ignored.
        if (!AskWindowToClose(page, !event.CanVeto()) && event.CanVeto())
        {
            event.Veto(true);
            SetSelection(i);
        }
    }
    m_bClosing = false;
}

void CNotebook::OnPageClose(wxAuiNotebookEvent& event)
{
    // Without a veto wxAuiNotebook goes on to remove the page itself, so DiscardPage is not called
    // here.
    if (!DoPageClose(event.GetSelection()))
        event.Veto();
}

void CNotebook::OnTabMenuClose(wxCommandEvent&)
{
    const int selection = GetSelection();
    if (selection >= 0 && DoPageClose(selection))
        DiscardPage(selection);
}

void CNotebook::OnTabMenuCloseAll(wxCommandEvent&)
{
    CloseAllTabs(GetSelection());
}

void CNotebook::OnTabMenuFloat(wxCommandEvent&)
{
    const int selection = GetSelection();
    if (selection < 0)
        return;
    wxWindow* page = GetPage(static_cast<size_t>(selection));
    TPageInfo info;
    // Record and caption are copied now, because moving the window into the frame erases both from
    // the notebook.
    if (!GetPageInfo(page, info))
        return;
    const wxString caption = GetPageText(static_cast<size_t>(selection));
    if (CPerspective* psp = m_oPerspective.GetPerspective())
        if (psp->GetDisplayIWnd() == info.m_pView)
            psp->SetDisplayIWnd(nullptr);
    CFloatingFrame* frame = new CFloatingFrame(false);
    // Re-parenting takes the page out of the notebook (RemoveChild).
    frame->OpenRawWindow(page, caption, info.m_pView, info.GetNode());
    if (info.m_pView)
        info.m_pView->PopulateIfNecessary(true);
    wxGetApp().AddDeferredWindowRaise(frame);
}

void CNotebook::OnTabRightUp(wxAuiNotebookEvent& event)
{
    const int index = event.GetSelection();
    if (index < 0)
        return;
    // The menu's commands act on the selected page: the clicked tab first.
    if (GetSelection() != index)
        SetSelection(static_cast<size_t>(index));
    PopupMenu(m_pTabMenu);
}

void CNotebook::OnTabStripKey(wxKeyEvent& event)
{
    const bool menuKey = event.GetKeyCode() == WXK_MENU && !event.HasAnyModifiers();
    const bool shiftF10 = event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT;
    wxWindow* focus = wxWindow::FindFocus();
    auto* tabs = dynamic_cast<wxAuiTabCtrl*>(focus);
    // The hook sees the keys of everything inside the pages as well. Only a focused tab strip that
    // belongs directly to this notebook is handled; all other keys pass on.
    if (!tabs || focus->GetParent() != this)
    {
        event.Skip();
        return;
    }
    if ((menuKey || shiftF10) && GetSelection() != wxNOT_FOUND)
    {
        // Opens the menu at the lower left corner of the tab strip, since the keyboard gives no
        // mouse position.
        PopupMenu(m_pTabMenu, focus->GetPosition() + wxPoint(0, focus->GetSize().y));
        return;
    }
    // In the tab row the arrows go to the tab beside the shown one and show its page, Home and
    // End to the first and the last; the keyboard stays in the row.
    const int key = event.GetKeyCode();
    const bool left = key == WXK_LEFT || key == WXK_NUMPAD_LEFT;
    const bool right = key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT;
    const bool home = key == WXK_HOME || key == WXK_NUMPAD_HOME;
    const bool end = key == WXK_END || key == WXK_NUMPAD_END;
    const int count = static_cast<int>(tabs->GetPageCount());
    if (!(left || right || home || end) || event.HasAnyModifiers() || count == 0)
    {
        event.Skip();
        return;
    }
    // These indices count within the focused tab group only, so the chosen tab is turned into a
    // notebook index through its window.
    const int active = tabs->GetActivePage();
    int next = active;
    if (home)
        next = 0;
    else if (end)
        next = count - 1;
    else if (active < 0)
        next = 0;
    else
        next = std::clamp(active + (right ? 1 : -1), 0, count - 1);
    if (next != active)
        if (wxWindow* page = tabs->GetWindowFromIdx(static_cast<size_t>(next)))
            if (const int index = GetPageIndex(page); index != wxNOT_FOUND)
                SetSelection(static_cast<size_t>(index));
    // Selecting a page can move the focus into it; taking it back lets the next arrow key work on
    // the tabs again.
    if (wxWindow::FindFocus() != tabs)
        tabs->SetFocus();
}

// Called by wxWidgets when a child is destroyed or moved to another parent. Dropping its page and
// record first keeps the notebook from holding a window that is no longer its own.
void CNotebook::RemoveChild(wxWindowBase* child)
{
    for (size_t i = 0; i < GetPageCount(); ++i)
    {
        if (GetPage(i) == child)
        {
            RemovePageInfo(GetPage(i));
            RemovePage(i);
            // The indices have shifted after the removal, and a window has one page at most.
            break;
        }
    }
    wxAuiNotebook::RemoveChild(child);
}

// ---- selection sync ----

void CNotebook::OnPageChanged(wxAuiNotebookEvent& event)
{
    // Several changes in one handler, as when SetCurrentPage swaps pages, end in a single sync for
    // the page selected last.
    m_bSyncPending = true;
    event.Skip();
}

void CNotebook::HandleIdle(wxIdleEvent& event)
{
    event.Skip();
    // The flag stays set on this return and on the one for a page without a record, so the sync is
    // tried again at a later idle event.
    if (m_bClosing || !m_bSyncPending || GetSelection() < 0)
        return;
    wxWindow* page = GetPage(static_cast<size_t>(GetSelection()));
    TPageInfo info;
    if (!GetPageInfo(page, info))
        return;
    if (info.m_pView)
        info.m_pView->PopulateIfNecessary(true);
    if (CPerspective* psp = m_oPerspective.GetPerspective())
    {
        // Nodes are compared so that a selection which SetCurrentPage already reported does not
        // set the perspective again.
        if (psp->GetDisplayNode().GetNode() != info.GetNode().GetNode())
        {
            psp->SetDisplayNode(info.GetNode());
            psp->SetDisplayIWnd(info.m_pView);
        }
    }
    m_bSyncPending = false;
}

} // namespace TARNIX::VWX
