// The tree view's reactions to the user: delayed opening, item menus, command routing,
// read-only mode, drags and the selection as a path.

#include "vcm/VCMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXDnDDataObject.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXViewHooks.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXTreeView.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// A selection opens its window once it has rested longer than this.
constexpr long OPEN_DELAY_MS = 100;
// After a menu, an item is expanded to show what a command made only below this many children.
constexpr int MENU_EXPAND_LIMIT = 100;

CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

} // namespace

// ---- opening ----

void CTreeView::OpenWindow(CNodePtr node, int mode)
{
    if (!node.IsOk())
        return;
    if (node->RefreshOnSelection())
        node->Refresh(0, true, false);
    if (node.IsOk() && CNode::FindNode(node->GetID()))
        CViewHooks::OpenWindow(m_oPerspective, node, mode);
}

void CTreeView::DoItemSelected(const wxTreeItemId& item, int mode)
{
    if (!item.IsOk())
        return;
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk())
        return;
    try
    {
        OpenWindow(node, mode);
    }
    catch (EBaseException& e)
    {
        wxLogWarning(L"Handled exception whilst refreshing tree (%s)",
                     wxString(e.GetErrorMessage()));
    }
}

void CTreeView::OnSelChanged(wxTreeEvent& event)
{
    m_oPendingSelItem = event.GetItem();
    m_lPendingSelTime = TreeStopWatchTime();
    event.Skip();
}

void CTreeView::OpenSelectionNow()
{
    if (!GetSelection().IsOk())
        return;
    m_oPendingSelItem = wxTreeItemId();
    DoItemSelected(GetSelection(), VIEW_OPEN_NEVER_FLOATING);
}

void CTreeView::OnLeftDown(wxMouseEvent& event)
{
    if (m_bReadOnly)
        return;
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL)))
    {
        m_oPendingSelItem = item;
        m_lPendingSelTime = TreeStopWatchTime();
    }
    event.Skip();
}

void CTreeView::OnMouseClick(wxMouseEvent& event)
{
    if (!m_bReadOnly)
        event.Skip();
}

void CTreeView::OnKeyDown(wxKeyEvent& event)
{
    if (m_bReadOnly)
        return;
    // Shift+F10 opens the item's pop-up menu as the Menu key does, below the item.
    if (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)
    {
        if (GetSelection().IsOk())
            ShowItemMenu(GetSelection(), true);
        return;
    }
    // The tree turns the Menu key into its item menu event, which a right click also sends.
    m_bMenuKey = event.GetKeyCode() == WXK_MENU || event.GetKeyCode() == WXK_WINDOWS_MENU;
    // Return opens the selected item's window again, as a click on it does (a workspace
    // root selected when it was made shows its files anew); in a dialog it is the dialog's.
    const int key = event.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
        GetSelection().IsOk() && !dynamic_cast<wxDialog*>(wxGetTopLevelParent(this)))
    {
        m_oPendingSelItem = GetSelection();
        m_lPendingSelTime = TreeStopWatchTime() - OPEN_DELAY_MS - 1;
        return;
    }
    event.Skip();
}

void CTreeView::OnTreeItemRightClick(wxTreeEvent& event)
{
    m_oPendingSelItem = wxTreeItemId();
    m_lPendingSelTime = 0;
    m_oMenuItem = event.GetItem();
    m_bMenuKey = false;
}

void CTreeView::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_oPendingSelItem.IsOk() || TreeStopWatchTime() <= m_lPendingSelTime + OPEN_DELAY_MS)
    {
        if (m_oPendingSelItem.IsOk())
            event.RequestMore();
        return;
    }
    const wxTreeItemId item = m_oPendingSelItem;
    m_oPendingSelItem = wxTreeItemId();
    DoItemSelected(item, VIEW_OPEN_NEVER_FLOATING);
}

void CTreeView::OnItemExpanding(wxTreeEvent& event)
{
    // The control lays the whole tree out again once the item is open, and a thaw does the
    // same: frozen from here until the item is open (its expanded event), the rebuild of its
    // children and the opening cost one layout of the tree instead of three.
    Freeze();
    ++m_nExpansionFreezes;
    const bool was = m_bInExpanding;
    m_bInExpanding = true;
    DoItemExpanding(event.GetItem());
    m_bInExpanding = was;
    if (!event.IsAllowed())
        EndExpansionFreeze();
}

void CTreeView::OnItemExpanded(wxTreeEvent& event)
{
    event.Skip();
    EndExpansionFreeze(true);
}

void CTreeView::EndExpansionFreeze(bool opened)
{
    if (m_nExpansionFreezes == 0)
        return;
    --m_nExpansionFreezes;
    // Only the last thaw of the window reaches DoThaw; an outer freeze still held thaws later
    // the control's own way.
    m_bOpenedThaw = opened;
    Thaw();
    m_bOpenedThaw = false;
}

void CTreeView::DoThaw()
{
    if (!m_bOpenedThaw)
    {
        wxTreeCtrl::DoThaw();
        return;
    }
    wxTreeCtrlBase::DoThaw();
    // The window painted again, its rows placed first; the opening left the control marked
    // for its idle-time layout, which places them too and brings the scroll range in line.
    m_bPlacesDue = true;
    wxWindow::Refresh();
}

void CTreeView::PlaceDueRows() const
{
    if (!m_bPlacesDue)
        return;
    auto* self = const_cast<CTreeView*>(this);
    self->m_bPlacesDue = false;
    // The control's own layout (idle time, a scroll to an item) has placed every row since the
    // opening marked it for layout.
    if (m_dirty)
        self->CalculatePositions();
}

bool CTreeView::GetBoundingRect(const wxTreeItemId& item, wxRect& rect, bool textOnly) const
{
    PlaceDueRows();
    return wxTreeCtrl::GetBoundingRect(item, rect, textOnly);
}

wxTreeItemId CTreeView::DoTreeHitTest(const wxPoint& point, int& flags) const
{
    PlaceDueRows();
    return wxTreeCtrl::DoTreeHitTest(point, flags);
}

void CTreeView::OnUpdateOpenNewTab(wxUpdateUIEvent& event)
{
    CNodePtr node = GetNodeFromItemId(GetSelection());
    event.Enable(node.IsOk() && node->CanOpen());
}

// ---- item menu ----

int CTreeView::CountDescendants(const wxTreeItemId& item) const
{
    return item.IsOk() ? static_cast<int>(GetChildrenCount(item, true)) : 0;
}

void CTreeView::OnTreeItemMenu(wxTreeEvent& event)
{
    const bool byKeyboard = m_bMenuKey;
    m_bMenuKey = false;
    ShowItemMenu(event.GetItem(), byKeyboard);
}

void CTreeView::ShowItemMenu(const wxTreeItemId& item, bool byKeyboard)
{
    SetFocus();
    m_oMenuItem = item;
    CNodePtr node = GetNodeFromItemId(item);
    const unsigned int nodeID = node.IsOk() ? node->GetID() : 0;
    int before = 0;
    {
        CCommonMenu menu(this, false, false, false);
        try
        {
            if (node.IsOk())
                node->PopulateTreeMenu(menu);
            menu.Finalise(node, GetNode(), this);
        }
        catch (EBaseException& e)
        {
            ReportViewException(e);
            m_oMenuItem = wxTreeItemId();
            return;
        }
        before = CountDescendants(item);
        wxGetApp().EnableWindowsAfterYield(false);
        wxRect rect;
        if (byKeyboard && !GetBoundingRect(item, rect, true))
            rect = wxRect();
        // The menu's command may destroy this tree (the window that holds it closed): nothing
        // of it is touched after the menu unless it is still there.
        const wxWeakRef<wxWindow> self(this);
        if (CFrameBase* frame = Frame())
        {
            if (byKeyboard)
                frame->PopupMenuAt(menu, *this, rect);
            else
                frame->PopupMenu(menu);
        }
        if (!self)
            return;
    }
    // The command is done, or runs in the background: either way the menu's item is no
    // longer the target of later commands (they go to the selection).
    m_oMenuItem = wxTreeItemId();
    if (wxGetApp().GetWaitCount() != 0)
        return;
    CNode* live = nodeID ? CNode::FindNode(nodeID) : nullptr;
    if (!live)
        return;
    const wxTreeItemId again = GetItemFromNode(CNodePtr(live));
    if (!again.IsOk())
        return;
    // A closed item that shows its expand button before its children are listed counts as one
    // below it: opened, it lists what the command loaded.
    int after = CountDescendants(again);
    if (after == 0 && ItemHasChildren(again))
        after = 1;
    if (after > before && live->GetChildCount() < MENU_EXPAND_LIMIT)
        Expand(again);
}

// ---- command routing ----

CNodePtr CTreeView::CommandTarget()
{
    CNodePtr target = GetNodeFromItemId(m_oMenuItem);
    if (!target.IsOk())
        target = GetNodeFromItemId(GetSelection());
    return target;
}

bool CTreeView::UpdateUI(CNodePtr node, unsigned int id)
{
    CNodePtr root = GetNode();
    if (root.IsOk() && root->OnChildTreeUpdateUI(id, node))
        return true;
    return node.IsOk() && node->OnTreeUpdateUI(id);
}

bool CTreeView::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    // The items of a view being destroyed go without a word (see the destructor).
    if (m_bDestroying && type == wxEVT_TREE_DELETE_ITEM)
        return true;
    const bool command = type == wxEVT_MENU;
    if (m_bRefreshing || (!command && type != wxEVT_UPDATE_UI) ||
        event.GetId() < ROUTED_FIRST_COMMAND || event.GetId() > ROUTED_LAST_COMMAND)
        return wxTreeCtrl::ProcessEvent(event);
    if (ProcessEventLocally(event))
        return true;
    const unsigned int id = static_cast<unsigned int>(event.GetId());
    CNodePtr target = CommandTarget();
    if (target.IsOk())
    {
        try
        {
            if (command)
            {
                CNodePtr root = GetNode();
                const bool handled =
                    (root.IsOk() && root->OnChildTreeCmd(id, m_oPerspective, target)) ||
                    target->OnTreeCmd(id, m_oPerspective);
                if (handled)
                    return true;
            }
            else if (UpdateUI(target, id))
            {
                static_cast<wxUpdateUIEvent&>(event).Enable(true);
                return true;
            }
        }
        catch (EBaseException& e)
        {
            ReportViewException(e);
            if (!command)
                static_cast<wxUpdateUIEvent&>(event).Enable(false);
            return true;
        }
    }
    return ForwardToMainWindow(event);
}

// ---- drag and drop ----

wxTreeItemId CTreeView::DropItemAt(int x, int y)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(wxPoint(x, y), flags);
    if (!item.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                   wxTREE_HITTEST_ONITEMINDENT | wxTREE_HITTEST_ONITEMRIGHT)))
        return wxTreeItemId();
    return GetNodeFromItemId(item).IsOk() ? item : wxTreeItemId();
}

void CTreeView::OnTreeBeginDrag(wxTreeEvent& event)
{
    CNodePtr node = GetNodeFromItemId(event.GetItem());
    if (!node.IsOk())
        return;
    const VCM::CString file = node->GetFileDnDSource();
    if (!file.IsEmpty())
    {
        wxFileDataObject files;
        files.AddFile(file);
        wxDropSource source(files, this);
        source.DoDragDrop(wxDrag_CopyOnly);
        return;
    }
    if (!node->CanDrag())
        return;
    CDnDDataObject nodes;
    nodes.Add(node);
    wxDropSource source(nodes, this);
    source.DoDragDrop(wxDrag_CopyOnly);
}

// ---- the selection as a path ----

VCM::CString CTreeView::ExportSelection()
{
    VCM::CString path;
    for (wxTreeItemId item = GetSelection(); item.IsOk() && item != GetRootItem();
         item = GetItemParent(item))
    {
        VCM::CString next;
        next.Format(L"%s|%s", GetItemText(item), path);
        path = next;
    }
    return path;
}

bool CTreeView::ImportSelection(const VCM::CString& path)
{
    if (path.IsEmpty())
        return false;
    std::vector<wxString> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = path.find(L'|', start);
        if (bar == wxString::npos)
        {
            if (start < path.length())
                parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, bar - start));
        start = bar + 1;
    }
    wxTreeItemId current = GetRootItem();
    for (const wxString& part : parts)
    {
        wxTreeItemId match;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(current, cookie); child.IsOk();
             child = GetNextChild(current, cookie))
            if (GetItemText(child).IsSameAs(part, false))
            {
                match = child;
                break;
            }
        if (!match.IsOk())
        {
            if (current != GetRootItem() || !HasFlag(wxTR_HIDE_ROOT))
                SelectItem(current);
            return false;
        }
        current = match;
        if (CNodePtr node = GetNodeFromItemId(current); node.IsOk())
        {
            try
            {
                node->DoTreeExpansion(m_oPerspective);
            }
            catch (EBaseException& e)
            {
                ReportViewException(e);
            }
            DoItemExpanding(node, current);
        }
    }
    SelectItem(current);
    EnsureVisible(current);
    return true;
}

} // namespace TARNIX::VWX
