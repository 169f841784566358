/*
 * Keeps a wxTreeListCtrl in step with a tree of nodes. Populate builds the columns and the top
 * row; DoItemExpanding, which also serves rows the user opens, then loads one level through
 * DoRefresh and DoRefreshChildren. Rows are made through FinishNewItem and removed through
 * DeleteItem, which keep the two ID maps current for Refresh to find rows by. While m_bRefreshing
 * is set, Refresh only queues and ProcessEvent routes nothing to nodes. Otherwise a routed command
 * tries the view's own handlers, the view's node, the selected node and then the main window.
 */
#include "vwx/VWXTreeListView.h"

#include "vcm/VCMException.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXCommonMenu.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXNode.h"
#include "vwx/VWXViewCommon.h"
#include "vwx/VWXViewHooks.h"

#include <wx/log.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

// Sets a flag for a scope and puts back what it was.
class CFlagScope
{
public:
    // Restoring the old value rather than false lets scopes nest: an expansion inside a running
    // refresh finds true and puts back true, so the outer refresh still counts as running.
    explicit CFlagScope(bool& flag) : m_rFlag(flag), m_bWas(flag) { flag = true; }
    ~CFlagScope() { m_rFlag = m_bWas; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_rFlag;
    bool m_bWas;
};

} // namespace

// The node must be valid, as its ID is read at once.
CTreeListViewItemData::CTreeListViewItemData(const wxTreeListItem& item, CNodePtr node)
    : m_oItem(item), m_nNodeID(node->GetID())
{
}

CNodePtr CTreeListViewItemData::GetNode() const
{
    return CNodePtr(CNode::FindNode(m_nNodeID));
}

CTreeListView::CTreeListView(wxWindow* parent, CPerspectivePtr psp)
    : wxTreeListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_oPerspective(psp)
{
    if (!psp.GetPerspective())
        if (CFrameBase* frame = Frame())
        {
            frame->RegisterNodeWindow(this);
            // Remembered so that the destructor takes back only a registration that was really
            // made.
            m_bRegistered = true;
        }
    CreateAccelerators();
    Bind(wxEVT_TREELIST_ITEM_EXPANDING, &CTreeListView::OnItemExpanding, this);
    Bind(wxEVT_TREELIST_ITEM_CONTEXT_MENU, &CTreeListView::OnTreeItemRightClick, this);
    Bind(wxEVT_TREELIST_ITEM_ACTIVATED, &CTreeListView::OnTreeItemActivated, this);
    Bind(wxEVT_TREELIST_SELECTION_CHANGED, &CTreeListView::OnItemSelected, this);
    Bind(wxEVT_MENU, &CTreeListView::OnOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_MENU, &CTreeListView::OnOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
    Bind(wxEVT_UPDATE_UI, &CTreeListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_UPDATE_UI, &CTreeListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
}

CTreeListView::~CTreeListView()
{
    wxGetApp().RemoveDeferredRefresh(this);
    if (m_bRegistered)
        if (CFrameBase* frame = Frame())
            frame->UnregisterNodeWindow(this);
    ClearNodeItemMap();
}

void CTreeListView::CreateAccelerators()
{
    SetViewAccelerators(*this);
}

void CTreeListView::ClearNodeItemMap()
{
    m_oNodeItems.clear();
    m_oNodeMultiItems.clear();
}

// ---- population ----

void CTreeListView::Populate()
{
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return;
    // A negative sort column is replaced by column 0 before any row is made.
    if (node->GetSortCol() < 0)
        node->SetSortCol(0, false);
    // DeleteAllItems is the control's own and does not pass through DeleteItem, so the maps must
    // be emptied here or they would keep handles of rows that no longer exist.
    ClearNodeItemMap();
    DeleteAllItems();
    ClearColumns();
    // A node that reports 0 columns still gets one, so that the tree has a column to appear in.
    const int columns = std::max(1, node->GetListColCount());
    for (int col = 0; col < columns; ++col)
    {
        int width = node->GetListColWidth(col);
        if (width <= 0)
            width = wxCOL_WIDTH_AUTOSIZE;
        wxAlignment align = wxALIGN_LEFT;
        // Format 1 is right-aligned and 2 centred; other values stay left-aligned.
        switch (node->GetListColFormat(col))
        {
        case 1:
            align = wxALIGN_RIGHT;
            break;
        case 2:
            align = wxALIGN_CENTRE;
            break;
        default:
            break;
        }
        VCM::CString header = node->GetListColHeader(col);
        AppendColumn(header, width, align, wxCOL_RESIZABLE | wxCOL_SORTABLE);
    }
    // SetImageList leaves ownership with the caller, so the frame's list must outlive its use
    // here.
    if (CFrameBase* frame = Frame())
        SetImageList(frame->GetImageList());
    m_oTopItem = AppendItem(GetRootItem(), node);
    if (!m_oTopItem.IsOk())
        return;
    // Merges in the first level before the row is opened. This can also run queued refreshes, and
    // DeleteItem clears m_oTopItem when it removes that row, hence the second test below.
    DoItemExpanding(node, m_oTopItem);
    if (m_oTopItem.IsOk())
    {
        Expand(m_oTopItem);
        Select(m_oTopItem);
    }
}

VCM::CString CTreeListView::GetColumnText(int col, CNodePtr node)
{
    return node->GetListColTxt(col);
}

int CTreeListView::GetItemImage(CNodePtr node, bool expanded)
{
    return node->GetTreeImage(expanded);
}

void CTreeListView::SaveColWidths()
{
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return;
    // Populate asks the node for these widths when it next builds the columns.
    for (unsigned int col = 0; col < GetColumnCount(); ++col)
        node->SetListColWidth(static_cast<int>(col), GetColumnWidth(col));
}

void CTreeListView::OnNavigateAway(bool closing)
{
    // Widths are read first, while the view still has its node; SetNode below takes it away.
    if (GetNode().IsOk())
        SaveColWidths();
    DeleteAllItems();
    ClearNodeItemMap();
    m_oTopItem = wxTreeListItem();
    m_oQueued.Clear();
    SetNode(CNodePtr());
    if (!closing)
        CViewHooks::ReleaseView(m_oPerspective, this);
}

// ---- rows ----

void CTreeListView::RegisterNodeItem(CNodePtr node, const wxTreeListItem& item)
{
    if (!node.IsOk())
        return;
    // An ID is in one map at a time. For node 7, row A gives m_oNodeItems[7] = A; row B moves both
    // to m_oNodeMultiItems[7] = {A, B} and erases the single entry; row C is then appended to that
    // list.
    const unsigned int id = node->GetID();
    auto multi = m_oNodeMultiItems.find(id);
    if (multi != m_oNodeMultiItems.end())
    {
        multi->second.push_back(item);
        return;
    }
    auto one = m_oNodeItems.find(id);
    if (one != m_oNodeItems.end())
    {
        // The old row is copied into the list before the erase, which makes the iterator invalid.
        m_oNodeMultiItems[id] = {one->second, item};
        m_oNodeItems.erase(one);
        return;
    }
    m_oNodeItems[id] = item;
}

void CTreeListView::UnregisterNodeItem(const wxTreeListItem& item)
{
    // Placeholder rows carry no data and were never registered.
    auto* data = static_cast<CTreeListViewItemData*>(GetItemData(item));
    if (!data)
        return;
    const unsigned int id = data->GetNodeID();
    auto one = m_oNodeItems.find(id);
    if (one != m_oNodeItems.end())
    {
        if (one->second == item)
            m_oNodeItems.erase(one);
        return;
    }
    auto multi = m_oNodeMultiItems.find(id);
    if (multi == m_oNodeMultiItems.end())
        return;
    auto& rows = multi->second;
    auto found = std::find(rows.begin(), rows.end(), item);
    if (found == rows.end())
        return;
    rows.erase(found);
    // With one row left, the ID goes back to the single map, the only one GetItemIdFromNode
    // searches. From {A, B}, removing A leaves m_oNodeItems[7] = B and no list.
    if (rows.size() == 1)
    {
        m_oNodeItems[id] = rows.front();
        m_oNodeMultiItems.erase(multi);
    }
}

// Completes a row just made by the control; the node must be valid. The control takes ownership of
// the item data and deletes it with the row.
void CTreeListView::FinishNewItem(const wxTreeListItem& item, CNodePtr node)
{
    if (!item.IsOk())
        return;
    RegisterNodeItem(node, item);
    SetItemData(item, new CTreeListViewItemData(item, node));
    UpdateItem(item, node);
    // The placeholder child lets a row be expanded before its node is loaded. It is left out for a
    // leaf and for a loaded node known to have no children. An unloaded node gets one even if it
    // later proves empty; the merge then removes it.
    if (!node->IsTreeLeaf() && !(node->IsInitialised() && node->GetChildCount() == 0))
        AppendDummyItem(item);
}

wxTreeListItem CTreeListView::AppendItem(const wxTreeListItem& parent, CNodePtr node)
{
    // The base class is named because this class's AppendItem hides the inherited one. Text and
    // images start empty (-1 is no image) and are filled in by FinishNewItem.
    const wxTreeListItem item = wxTreeListCtrl::AppendItem(parent, L"", -1, -1);
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::PrependItem(const wxTreeListItem& parent, CNodePtr node)
{
    const wxTreeListItem item = wxTreeListCtrl::PrependItem(parent, L"", -1, -1);
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::InsertItem(const wxTreeListItem& parent,
                                         const wxTreeListItem& previous, CNodePtr node)
{
    const wxTreeListItem item = wxTreeListCtrl::InsertItem(parent, previous, L"", -1, -1);
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::AppendDummyItem(const wxTreeListItem& parent)
{
    return wxTreeListCtrl::AppendItem(parent, L"", -1, -1);
}

void CTreeListView::DeleteItem(const wxTreeListItem& item)
{
    if (!item.IsOk())
        return;
    // Children go first, one by one, because the control's own delete would drop the whole subtree
    // and leave the descendants' handles in the maps. The first child is asked for anew each time,
    // as the previous one has just been deleted.
    for (wxTreeListItem child = GetFirstChild(item); child.IsOk(); child = GetFirstChild(item))
        DeleteItem(child);
    // Must come before the control's delete, since the node ID is read from the row's data.
    UnregisterNodeItem(item);
    if (item == m_oTopItem)
        m_oTopItem = wxTreeListItem();
    wxTreeListCtrl::DeleteItem(item);
}

void CTreeListView::UpdateItem(const wxTreeListItem& item, CNodePtr node)
{
    if (!item.IsOk() || !node.IsOk())
        return;
    for (unsigned int col = 0; col < GetColumnCount(); ++col)
    {
        const VCM::CString text = GetColumnText(static_cast<int>(col), node);
        // Cells whose text is unchanged are not written again.
        if (GetItemText(item, col) != text)
            SetItemText(item, col, text);
    }
    SetItemImage(item, GetItemImage(node, false), GetItemImage(node, true));
}

// Gives an empty pointer for an invalid item, a placeholder row and a row whose node has gone, so
// callers need only one test.
CNodePtr CTreeListView::GetNodeFromItemId(const wxTreeListItem& item) const
{
    if (!item.IsOk())
        return CNodePtr();
    auto* data = static_cast<CTreeListViewItemData*>(GetItemData(item));
    return data ? data->GetNode() : CNodePtr();
}

// Finds only a node with exactly one row. A node with several gives false here and is found by
// GetItemIdsFromNode.
bool CTreeListView::GetItemIdFromNode(CNodePtr node, wxTreeListItem& item) const
{
    if (!node.IsOk())
        return false;
    auto found = m_oNodeItems.find(node->GetID());
    if (found == m_oNodeItems.end())
        return false;
    item = found->second;
    return true;
}

bool CTreeListView::GetItemIdsFromNode(CNodePtr node, std::vector<wxTreeListItem>& items) const
{
    items.clear();
    if (!node.IsOk())
        return false;
    auto found = m_oNodeMultiItems.find(node->GetID());
    if (found == m_oNodeMultiItems.end())
        return false;
    // The caller gets a copy, so it can delete or add rows while walking the list.
    items = found->second;
    return true;
}

CNodePtr CTreeListView::GetSelectedNode() const
{
    return GetNodeFromItemId(GetSelection());
}

bool CTreeListView::GetFirstChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos)
{
    wxWindow* top = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    return node->GetFirstFilteredListChildItem(child, pos, top ? top->GetId() : 0);
}

bool CTreeListView::GetNextChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos)
{
    wxWindow* top = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    return node->GetNextFilteredListChildItem(child, pos, top ? top->GetId() : 0);
}

// ---- expansion and refresh ----

void CTreeListView::OnItemExpanding(wxTreeListEvent& event)
{
    const wxTreeListItem item = event.GetItem();
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk())
        return;
    try
    {
        node->DoTreeExpansion(m_oPerspective);
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
    }
    // DoTreeExpansion can run code that removes the node, so it is looked up by ID again before
    // its children are loaded. A failed expansion, once reported, also comes this way.
    if (GetNodeFromItemId(item).IsOk())
        DoItemExpanding(node, item);
}

void CTreeListView::DoItemExpanding(CNodePtr node, const wxTreeListItem& item)
{
    wxGetApp().BeginBusyCursor();
    Freeze();
    {
        // Refreshes asked for while the node loads are queued, so they do not change rows in the
        // middle of the expansion.
        CFlagScope refreshing(m_bRefreshing);
        try
        {
            node->Refresh(0, false, false);
        }
        catch (EBaseException& e)
        {
            if (CFrameBase* frame = Frame())
                frame->DisplayWarningMsg(e.GetErrorMessage());
        }
    }
    Thaw();
    // The node may have gone during its own refresh; the merge runs only while its ID can still be
    // found.
    if (CNode::FindNode(node->GetID()))
    {
        CFlagScope refreshing(m_bRefreshing);
        DoRefresh(node, item, false, true);
    }
    // False here means that this was the outermost operation. Inside another one the flag is still
    // true, and the outer one runs the queue when it ends.
    if (!m_bRefreshing)
        RunQueuedRefreshes();
}

void CTreeListView::Refresh(CNodePtr node, bool recursive)
{
    if (m_bRefreshing)
    {
        // Only the ID is stored, so a queued request does not depend on the node living until it
        // runs.
        if (node.IsOk())
            m_oQueued.Add(node->GetID(), recursive);
        return;
    }
    {
        CFlagScope refreshing(m_bRefreshing);
        CNodePtr view = GetNode();
        try
        {
            if (node.IsOk())
                node->Refresh(0, false, false);
            if (view.IsOk())
                view->Refresh(0, false, false);
        }
        catch (EBaseException& e)
        {
            wxLogWarning(L"Handled exception whilst refreshing tree (%s)",
                         wxString(e.GetErrorMessage()));
        }
        wxTreeListItem item;
        if (node.IsOk() && view.IsOk() && node == view)
        {
            // The view's own node is refreshed recursively whatever the caller asked for.
            if (m_oTopItem.IsOk())
                DoRefresh(view, m_oTopItem, true, false);
        }
        else if (GetItemIdFromNode(node, item))
            DoRefresh(node, item, recursive, false);
        else
        {
            std::vector<wxTreeListItem> rows;
            // Reached when the node has no single row: either it has several, and each is
            // refreshed, or it has none and nothing more happens.
            if (GetItemIdsFromNode(node, rows))
                for (const wxTreeListItem& row : rows)
                    DoRefresh(node, row, recursive, false);
        }
    }
    // Must stay outside the flag's scope: with the flag still set, Refresh would put the requests
    // straight back into the queue.
    RunQueuedRefreshes();
}

void CTreeListView::RunQueuedRefreshes()
{
    m_oQueued.Run([this](CNodePtr node, bool recursive) { Refresh(node, recursive); });
}

// Updates the row, merges its children and, when recursive, goes down into loaded nodes.
// Exceptions are caught at each level, so a failure in one subtree does not stop its siblings from
// being refreshed.
void CTreeListView::DoRefresh(CNodePtr node, const wxTreeListItem& item, bool recursive,
                              bool forced)
{
    if (!node.IsOk() || !item.IsOk())
        return;
    CAppDisabler busy;
    try
    {
        UpdateItem(item, node);
        DoRefreshChildren(node, item, forced);
        if (recursive && node->IsInitialised())
        {
            // The child rows are gathered before any is refreshed, so the walk does not depend on
            // siblings staying in place meanwhile. Placeholders among them give no node and are
            // passed over.
            std::vector<wxTreeListItem> children;
            for (wxTreeListItem child = GetFirstChild(item); child.IsOk();
                 child = GetNextSibling(child))
                children.push_back(child);
            for (const wxTreeListItem& child : children)
                if (CNodePtr childNode = GetNodeFromItemId(child); childNode.IsOk())
                    DoRefresh(childNode, child, recursive, forced);
        }
    }
    catch (EBaseException& e)
    {
        wxLogWarning(L"Handled exception whilst refreshing tree (%s)",
                     wxString(e.GetErrorMessage()));
    }
}

void CTreeListView::DoRefreshChildren(CNodePtr node, const wxTreeListItem& item, bool forced)
{
    // An expansion forces the load. Otherwise an unloaded node is left alone and keeps its
    // placeholder until its row is opened.
    if (forced)
        node->Refresh(0, false, false);
    else if (!node->IsInitialised())
        return;
    // previous is the last row put in place and cursor the first old row after it. With rows A B C
    // and children B D: B matches, so A is deleted; D matches nothing and goes in after B; C is
    // left over and deleted, giving B D.
    wxTreeListItem previous;
    wxTreeListItem cursor = GetFirstChild(item);
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstChildItem(node, child, pos); more;
         more = GetNextChildItem(node, child, pos))
    {
        if (!child.IsOk() || !IncludeChildNode(child))
            continue;
        if (cursor.IsOk())
        {
            const unsigned int id = child->GetID();
            wxTreeListItem match;
            // The search only looks forward. With rows A B and children B A, A is deleted when B
            // matches and then made anew, so it loses its expansion and subtree.
            for (wxTreeListItem at = cursor; at.IsOk(); at = GetNextSibling(at))
            {
                auto* data = static_cast<CTreeListViewItemData*>(GetItemData(at));
                // A row without data is the placeholder, which can match no node. It stays behind
                // the new rows until the final loop deletes it.
                if (!data)
                    break;
                if (data->GetNodeID() == id)
                {
                    match = at;
                    break;
                }
            }
            if (match.IsOk())
            {
                // Old rows between the last placed one and the match are no longer wanted at this
                // place.
                wxTreeListItem gone =
                    previous.IsOk() ? GetNextSibling(previous) : GetFirstChild(item);
                while (gone.IsOk() && gone != match)
                {
                    // The sibling is read before the delete, after which the row can no longer be
                    // asked for it.
                    const wxTreeListItem next = GetNextSibling(gone);
                    DeleteItem(gone);
                    gone = next;
                }
                UpdateItem(match, child);
                previous = match;
            }
            else
                previous =
                    previous.IsOk() ? InsertItem(item, previous, child) : PrependItem(item, child);
        }
        else
            previous = AppendItem(item, child);
        if (!previous.IsOk())
            break;
        cursor = GetNextSibling(previous);
    }
    // Rows still left belong to children that are gone or now excluded, or are the placeholder.
    while (cursor.IsOk())
    {
        const wxTreeListItem next = GetNextSibling(cursor);
        DeleteItem(cursor);
        cursor = next;
    }
}

// ---- selection ----

bool CTreeListView::SelectNode(CNodePtr node)
{
    wxTreeListItem item;
    // No rows are loaded or opened to reach the node: one without a single row of its own gives
    // false and leaves the selection as it was.
    if (!GetItemIdFromNode(node, item))
        return false;
    Select(item);
    return true;
}

bool CTreeListView::SyncToNode(CNodePtr node)
{
    wxTreeListItem item;
    if (!GetItemIdFromNode(node, item))
        return false;
    Select(item);
    // Starts at the row itself, so it is opened along with its ancestors, and stops at the
    // control's hidden root.
    for (wxTreeListItem at = item; at.IsOk() && at != GetRootItem(); at = GetItemParent(at))
        if (!IsExpanded(at))
            Expand(at);
    return true;
}

void CTreeListView::OnItemSelected(wxTreeListEvent& event)
{
    // Selection changes that arrive while the application's wait count is not 0 are ignored.
    if (wxGetApp().GetWaitCount() != 0)
        return;
    try
    {
        DoItemSelected(event.GetItem(), false);
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Handled exception during tree item selection (%s)",
                   wxString(e.GetErrorMessage()));
    }
    wxGetApp().EnableWindowsAfterYield(true);
}

void CTreeListView::OnTreeItemActivated(wxTreeListEvent& event)
{
    const wxTreeListItem item = event.GetItem();
    // A row with children, a placeholder included, is left to the default handling; only rows
    // without any activate their node.
    if (GetFirstChild(item).IsOk())
    {
        event.Skip();
        return;
    }
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk())
        return;
    try
    {
        node->OnListActivateItem(m_oPerspective);
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
    }
}

// ---- menus and commands ----

void CTreeListView::ShowContextMenu()
{
    SetFocus();
    CCommonMenu menu(this, false, false, true);
    const wxTreeListItem item = GetSelection();
    if (item.IsOk())
    {
        try
        {
            // The selection step runs before the node fills the menu. If either throws, the error
            // is reported and no menu appears; with no row selected, the menu is shown without
            // node entries.
            DoItemSelected(item, false);
            CNodePtr node = GetNodeFromItemId(item);
            if (node.IsOk())
                node->PopulateListMenu(menu);
            menu.Finalise(node, GetNode(), nullptr);
        }
        catch (EBaseException& e)
        {
            ReportViewException(e);
            return;
        }
    }
    if (CFrameBase* frame = Frame())
        frame->PopupMenu(menu);
}

void CTreeListView::OnOpenNewTab(wxCommandEvent& event)
{
    CNodePtr node = GetSelectedNode();
    // Both open commands are bound to this handler, and the event's ID decides between a new page
    // and a floating window.
    if (node.IsOk())
        CViewHooks::OpenWindow(m_oPerspective, node,
                               event.GetId() == CMENU_OPEN_NEW_TAB ? VIEW_OPEN_NEW_PAGE
                                                                   : VIEW_OPEN_FLOATING);
}

void CTreeListView::OnUpdateOpenNewTab(wxUpdateUIEvent& event)
{
    CNodePtr node = GetSelectedNode();
    event.Enable(node.IsOk() && node->CanOpen());
}

// Offers the event to the view's node first and to the selected node only if that declines. False
// means that nobody took it, or no node is selected, and lets ProcessEvent pass it on.
bool CTreeListView::Route(wxEvent& event, bool command)
{
    CNodePtr node = GetSelectedNode();
    CNodePtr view = GetNode();
    if (!node.IsOk())
        return false;
    const unsigned int id = static_cast<unsigned int>(event.GetId());
    try
    {
        if (command)
        {
            const bool handled = (view.IsOk() && view->OnChildListCmd(id, m_oPerspective, node)) ||
                                 node->OnListCmd(id, m_oPerspective);
            wxGetApp().EnableWindowsAfterYield(true);
            return handled;
        }
        if ((view.IsOk() && view->OnChildListUpdateUI(id, node)) || node->OnListUpdateUI(id))
        {
            // A node that answers an update query thereby enables the command; one that declines
            // leaves the state to the main window.
            static_cast<wxUpdateUIEvent&>(event).Enable(true);
            return true;
        }
        return false;
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
        // After a failure the command is greyed, and the event counts as handled so that the main
        // window does not act on it too.
        if (!command)
            static_cast<wxUpdateUIEvent&>(event).Enable(false);
        return true;
    }
}

bool CTreeListView::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    const bool command = type == wxEVT_MENU;
    // Only menu and update events within the routed ID range, both ends included, go on to nodes.
    // During a refresh none do, because the rows and the selection may be changing.
    if (m_bRefreshing || (!command && type != wxEVT_UPDATE_UI) ||
        event.GetId() < ROUTED_FIRST_COMMAND || event.GetId() > ROUTED_LAST_COMMAND)
        return wxTreeListCtrl::ProcessEvent(event);
    // Handlers bound on this view, such as those for the open commands, come before the nodes.
    // This call does not climb to parent windows, which would otherwise see the event before the
    // nodes do.
    if (ProcessEventLocally(event))
        return true;
    if (Route(event, command))
        return true;
    return ForwardToMainWindow(event);
}

} // namespace TARNIX::VWX
