// The main window's node services: the node clipboard, the views outside perspectives, the
// refresh hooks and pop-up menus.

#include "vwx/frame/VWXFrameBase.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXMenuMnemonics.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

void RedrawAll(const VCM::CArray<CNodePtr>& nodes)
{
    // A redraw may change the clipboard; work on a copy.
    const VCM::CArray<CNodePtr> copy(nodes);
    for (int i = 0; i < copy.GetSize(); ++i)
        if (copy[i].IsOk())
            copy[i]->SetDirty(false);
}

} // namespace

void CFrameBase::SetCopyNodes(const VCM::CArray<CNodePtr>& nodes, bool cut)
{
    RedrawAll(m_aCopyNodes);
    m_aCopyNodes = nodes;
    m_bCutNodes = cut;
    RedrawAll(m_aCopyNodes);
}

void CFrameBase::EmptyCopyNodes()
{
    const VCM::CArray<CNodePtr> old(m_aCopyNodes);
    m_aCopyNodes.RemoveAll();
    m_bCutNodes = false;
    RedrawAll(old);
}

void CFrameBase::GetCopyNodes(VCM::CArray<CNodePtr>& nodes, bool& cut) const
{
    nodes = m_aCopyNodes;
    cut = m_bCutNodes;
}

void CFrameBase::RefreshNodeWindows(CNodePtr node, bool deep)
{
    const VCM::CArray<CPerspective*> perspectives(m_aPerspectives);
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (m_aPerspectives.Find(perspectives[i]))
            perspectives[i]->RefreshNodeWindows(node, deep);
    // A floating frame that shows the node follows its title.
    for (int i = 0; i < m_aFloatingFrames.GetSize(); ++i)
        if (auto* frame = dynamic_cast<CFloatingFrame*>(m_aFloatingFrames[i].get()))
            if (node.IsOk() && frame->GetDisplayIWnd() &&
                frame->GetDisplayIWnd()->GetNode() == node)
                frame->SetTitle(CFloatingFrame::TitleOf(node));
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]))
            views[i]->Refresh(node, deep);
}

void CFrameBase::RegisterNodeWindow(IWndDetail* view)
{
    if (view && !m_aNodeWindows.Find(view))
        m_aNodeWindows.Add(view);
}

void CFrameBase::UnregisterNodeWindow(IWndDetail* view)
{
    m_aNodeWindows.RemoveValue(view);
}

void CFrameBase::ForgetNode(CNode* node)
{
    // By pointer: the node is half gone, its ID is still readable but nothing else is asked.
    for (int i = m_aCopyNodes.GetSize() - 1; i >= 0; --i)
        if (m_aCopyNodes[i].GetNode() == node)
            m_aCopyNodes.RemoveAt(i);
    if (m_aCopyNodes.GetSize() == 0)
        m_bCutNodes = false;
}

void CFrameBase::SetNodeNeedsRefresh(CNodePtr node, bool subtree)
{
    if (node.IsOk())
        node->Refresh(subtree ? -1 : 0, true, false);
}

namespace
{

// Takes the tool tips off the windows under the pointer and the focused one, and off the
// windows around them: a tip shown there would stay on screen over the menu.
void HideToolTips(wxWindow* focus)
{
    wxPoint pointer;
    for (wxWindow* start : {wxFindWindowAtPointer(pointer), focus})
        for (wxWindow* window = start; window; window = window->GetParent())
        {
            if (window->GetToolTip())
                window->UnsetToolTip();
            if (window->IsTopLevel())
                break;
        }
}

} // namespace

bool CFrameBase::PopupMenu(CCommonMenu& menu)
{
    return ShowPopupMenu(menu, wxDefaultPosition);
}

bool CFrameBase::PopupMenuAt(CCommonMenu& menu, wxWindow& control, const wxRect& item)
{
    const wxRect client(wxPoint(0, 0), control.GetClientSize());
    return ShowPopupMenu(menu, control.ClientToScreen(GetKeyboardMenuPlace(client, item)));
}

bool CFrameBase::PopupListMenu(CCommonMenu& menu, wxListCtrl& list, const wxContextMenuEvent& event)
{
    if (event.GetPosition() != wxDefaultPosition)
        return PopupMenu(menu);
    return PopupMenuAt(menu, list, GetKeyboardMenuRow(list));
}

wxRect CFrameBase::GetKeyboardMenuRow(wxListCtrl& list)
{
    long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0 || !(list.GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
        row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    wxRect rect;
    if (row < 0 || !list.GetItemRect(row, rect))
        return wxRect();
    return rect;
}

wxPoint CFrameBase::GetKeyboardMenuPlace(const wxRect& client, const wxRect& item)
{
    if (item.IsEmpty())
        return client.GetTopLeft();
    const int x = std::max(client.GetLeft(), std::min(item.GetLeft(), client.GetRight()));
    const int y = std::max(client.GetTop(), std::min(item.GetBottom() + 1, client.GetBottom()));
    return wxPoint(x, y);
}

namespace
{

// Holds back the command a pop-up menu sends while the toolkit still runs the menu's loop, and
// sends it again once that loop has ended. Inside the loop the toolkit reports the menu's window
// as the one with the keyboard, whatever a dialog the command opens has focused: a wizard would
// then move its focus off the page, and every later question of the focus would be answered
// wrongly until the dialog closed.
class CHeldMenuCommand
{
public:
    explicit CHeldMenuCommand(CCommonMenu& menu) : m_rMenu(menu)
    {
        m_rMenu.Bind(wxEVT_MENU, &CHeldMenuCommand::OnCommand, this);
    }
    ~CHeldMenuCommand() { m_rMenu.Unbind(wxEVT_MENU, &CHeldMenuCommand::OnCommand, this); }
    CHeldMenuCommand(const CHeldMenuCommand&) = delete;
    CHeldMenuCommand& operator=(const CHeldMenuCommand&) = delete;

    // Sends the command held, if any, as the menu would have: to the menu, then to the window
    // it was shown over. Whether there was one.
    bool Send(wxWindow& shower)
    {
        m_rMenu.Unbind(wxEVT_MENU, &CHeldMenuCommand::OnCommand, this);
        if (m_nID == wxID_NONE)
            return false;
        const int id = m_nID;
        m_nID = wxID_NONE;
        wxMenuInvokingWindowSetter invoker(m_rMenu, &shower);
        m_rMenu.SendEvent(id, m_nChecked);
        return true;
    }

private:
    void OnCommand(wxCommandEvent& event)
    {
        m_nID = event.GetId();
        const wxMenuItem* item = m_rMenu.FindItem(m_nID);
        m_nChecked = item && item->IsCheckable() ? event.GetInt() : -1;
    }

    CCommonMenu& m_rMenu;
    int m_nID = wxID_NONE; // the command taken while the menu's loop ran; wxID_NONE: none
    int m_nChecked = -1;   // its item's new check state; -1 for an item that has none
};

} // namespace

namespace
{
// Whether the window, or one of its parents, is being destroyed or waits for it: a command
// that replaced it (a list a new page took the place of) left it to the next idle round.
bool IsGoing(wxWindow* window)
{
    for (wxWindow* at = window; at; at = at->IsTopLevel() ? nullptr : at->GetParent())
        if (at->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(at)))
            return true;
    return false;
}
} // namespace

bool CFrameBase::ShowPopupMenu(CCommonMenu& menu, const wxPoint& screen)
{
    wxWindow* main = GetFrameWindow();
    wxWindow* focus = wxWindow::FindFocus();
    // A window on its way out shows no menu: its idle round would free it while the menu's loop
    // runs, and the menu's commands would aim at what it showed.
    if (IsGoing(focus) || IsGoing(wxWindow::FindWindowById(menu.GetParentWindowID())))
        return false;
    // The toolkit hands a right click that opened a menu to the window's outer part too once
    // the menu's loop has seen other clicks (the one that picked the command): the same click
    // asks again, before the event loop has run, and would bring the menu back over whatever
    // its command showed. One right click shows one menu: after a command picked from a menu at
    // the pointer, no other opens there until the event loop has run.
    static bool s_bMouseMenuPicked = false;
    if (screen == wxDefaultPosition && s_bMouseMenuPicked)
        return false;
    struct TMouseMenuEnd
    {
        bool m_bMouse;
        bool m_bPicked = false;
        ~TMouseMenuEnd()
        {
            if (!m_bMouse || !m_bPicked || !wxTheApp)
                return;
            s_bMouseMenuPicked = true;
            wxTheApp->CallAfter([] { s_bMouseMenuPicked = false; });
        }
    } mouseEnd{screen == wxDefaultPosition};
    HideToolTips(focus);
    // The nodes' own items and those of each type the server names come with or without
    // letters of their own: every item gets one no other item of the menu has.
    GiveMnemonics(&menu);
    struct TShown
    {
        CFrameBase& m_rFrame;
        bool m_bRegistration;
        ~TShown()
        {
            if (m_bRegistration)
                m_rFrame.DisableFrameRegistration(false);
            m_rFrame.m_bMenuUp = false;
            m_rFrame.m_pShownMenu = nullptr;
            m_rFrame.m_pMenuFocus = nullptr;
            m_rFrame.m_oMenuPlace = wxDefaultPosition;
        }
    };
    // The window that shows it takes the place in its own client coordinates.
    const auto place = [&screen](wxWindow& shower)
    { return screen == wxDefaultPosition ? wxDefaultPosition : shower.ScreenToClient(screen); };
    if (!main || (focus && focus != main && wxGetTopLevelParent(focus) != main))
    {
        // Over another top-level window, or no main window of its own: the focused window
        // shows it, else nothing can.
        if (!focus)
            return false;
        TShown shown{*this, false};
        m_bMenuUp = true;
        m_oMenuPlace = screen;
        CHeldMenuCommand held(menu);
        // Taken before the menu's loop runs: idle rounds and other events in it may free the
        // window, and a reference taken from a freed window follows it for ever.
        const wxWeakRef<wxWindow> opener(focus);
        // A frame asks about a menu's items as it opens; a dialog does not: the window the
        // menu belongs to decides them here, as the main window's controls do theirs.
        menu.UpdateUI(focus->GetEventHandler());
        const bool result = focus->PopupMenu(&menu, place(*focus));
        // The menu has closed; its command runs as any other.
        m_bMenuUp = false;
        if (!opener)
            return result;
        mouseEnd.m_bPicked = held.Send(*opener);
        // As over the main window: a window the command showed has closed, and the control
        // the menu was opened on takes the keyboard back.
        if (opener && wxTheApp)
            wxGetApp().ReturnFocusLater(opener.get());
        return result;
    }

    TShown shown{*this, true};
    m_bMenuUp = true;
    m_pShownMenu = &menu;
    m_pMenuFocus = focus;
    m_oMenuPlace = screen;
    DisableFrameRegistration(true);
    CHeldMenuCommand held(menu);
    // Before the menu's loop, which may free the control (see above).
    const wxWeakRef<wxWindow> opener(focus);
    const bool result = main->PopupMenu(&menu, place(*main));
    m_bMenuUp = false;
    mouseEnd.m_bPicked = held.Send(*main);
    // A window the command showed (a dialog, a question, the toolkit's own boxes) has closed:
    // the control the menu was opened on takes the keyboard back, unless the command gave it
    // to another control.
    if (opener && opener.get() != main && wxTheApp)
        wxGetApp().ReturnFocusLater(opener.get());
    return result;
}

} // namespace TARNIX::VWX
