#include "vwx/views/VWXTreeView.h"

#include "vcm/VCMException.h"
#include "vrm/VRMClock.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXDnDDataObject.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXViewHooks.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

uint64_t s_nStopWatchStart = 0; // clock reading (microseconds) at the last restart

CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

// A child's tree image: as its parent shows it, or its own without a parent.
int TreeImage(CNodePtr parent, CNodePtr child, bool selected)
{
    return parent.IsOk() ? parent->GetChildTreeImage(child, selected)
                         : child->GetTreeImage(selected);
}

void RestartStopWatch()
{
    s_nStopWatchStart = VRM::ClockNowMicroseconds();
}

// Takes only node drags of this program; the dragged IDs decide, never the node clipboard.
class CTreeViewDnDDropTarget : public wxDropTarget
{
public:
    explicit CTreeViewDnDDropTarget(CTreeView* view)
        : wxDropTarget(new CDnDDataObject), m_pTreeView(view)
    {
    }

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override
    {
        const wxDragResult base = wxDropTarget::OnDragOver(x, y, def);
        if (base != def)
            return base;
        return Accepts(x, y) ? def : wxDragNone;
    }
    bool OnDrop(wxCoord x, wxCoord y) override { return m_pTreeView->DropItemAt(x, y).IsOk(); }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override
    {
        const wxTreeItemId item = m_pTreeView->DropItemAt(x, y);
        if (!item.IsOk())
            return wxDragNone;
        // The drag's data replaces what the object holds; after the drop it is emptied, so
        // a drop whose data cannot be read finds no nodes rather than an earlier drag's.
        GetData();
        CDnDDataObject* data = static_cast<CDnDDataObject*>(GetDataObject());
        CNodePtr target = m_pTreeView->GetNodeFromItemId(item);
        wxDragResult result = wxDragNone;
        if (target.IsOk() && data->CanDrop(target))
            result = data->DoDrop(target) ? def : wxDragError;
        data->SetData(0, nullptr);
        return result;
    }

private:
    // While dragging, the data cannot be read yet: only the target item is checked here, and
    // the dragged IDs are checked at the drop.
    bool Accepts(wxCoord x, wxCoord y)
    {
        const wxTreeItemId item = m_pTreeView->DropItemAt(x, y);
        return item.IsOk() && m_pTreeView->GetNodeFromItemId(item).IsOk();
    }

    CTreeView* m_pTreeView; // the view served; owns this target
};

} // namespace

long TreeStopWatchTime()
{
    return static_cast<long>((VRM::ClockNowMicroseconds() - s_nStopWatchStart) / 1000);
}

// ---- item data ----

CTreeViewItemData::CTreeViewItemData(const wxTreeItemId& item, CNodePtr node)
    : m_nNodeID(node->GetID())
{
    SetId(item);
}

namespace
{
std::pmr::memory_resource& ItemDataPool()
{
    // Never destroyed: a view may outlive the statics at the program's end.
    static auto* pool = new CBlockPool();
    return *pool;
}
} // namespace

void* CTreeViewItemData::operator new(size_t size)
{
    return ItemDataPool().allocate(size, alignof(CTreeViewItemData));
}

void CTreeViewItemData::operator delete(void* data, size_t size)
{
    ItemDataPool().deallocate(data, size, alignof(CTreeViewItemData));
}

CNodePtr CTreeViewItemData::GetNode() const
{
    return CNodePtr(CNode::FindNode(m_nNodeID));
}

// ---- construction ----

long CTreeView::GetStyle(long style)
{
    CFrameBase* frame = Frame();
    if (!frame || frame->GetGUITheme() != VCM::GUI_THEME_DARK)
        style |= wxTR_TWIST_BUTTONS;
    if (style & wxTR_HIDE_ROOT)
        style |= wxTR_NO_LINES | wxTR_LINES_AT_ROOT;
    else
        style |= wxTR_NO_LINES;
    return style;
}

CTreeView::CTreeView(wxWindow* parent, CPerspectivePtr psp, CNodePtr node, long style)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, GetStyle(style)),
      // Listed with its perspective, or with the main window without one, so that a node's
      // refresh reaches its item (a workspace's "Local Changesets" after an add or a submit)
      // in every tree that shows it.
      IWndDetail(psp, WND_TREE, false), m_oPerspective(psp)
{
    SetNode(node);
    AddRoot(L"Tarnix");
    SetDropTarget(new CTreeViewDnDDropTarget(this));
    RestartStopWatch();
    CreateAccelerators();
    if (CFrameBase* frame = Frame())
    {
        SetBackgroundColour(frame->GetThemeBackgroundColour());
        SetForegroundColour(frame->GetThemeForegroundColour());
    }

    Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& e) { OnTreeItemMenu(e); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnLeftDown(e); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { OnMouseClick(e); });
    Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& e) { OnMouseClick(e); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnKeyDown(e); });
    Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent& e) { OnTreeItemRightClick(e); });
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CTreeView::OnItemExpanding, this);
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CTreeView::OnItemExpanded, this);
    Bind(wxEVT_TREE_DELETE_ITEM, &CTreeView::OnItemDeleted, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CTreeView::OnTreeBeginDrag, this);
    Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) { OnSelChanged(e); });
    Bind(wxEVT_MENU, &CTreeView::OnOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_MENU, &CTreeView::OnOpenNewWindow, this, CMENU_OPEN_NEW_WINDOW);
    Bind(wxEVT_UPDATE_UI, &CTreeView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_UPDATE_UI, &CTreeView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnDoubleClick(e); });
    Bind(wxEVT_IDLE,
         [this](wxIdleEvent& e)
         {
             // An expansion whose expanded event never came (vetoed elsewhere) thaws here.
             while (m_nExpansionFreezes > 0 && !m_bInExpanding)
                 EndExpansionFreeze();
             OnIdle(e);
         });
    // A paint and the user's input (the control finds the row under the pointer and moves by
    // rows' places) see the rows an opening left unplaced placed. Bound last, so that these
    // run before the view's other handlers of the same events.
    const auto place = [this](wxEvent& e)
    {
        PlaceDueRows();
        e.Skip();
    };
    const auto bindPlace = [&](const auto&... types) { (Bind(types, place), ...); };
    bindPlace(wxEVT_PAINT, wxEVT_KEY_DOWN, wxEVT_CHAR, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP,
              wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MOTION);
}

CTreeView::~CTreeView()
{
    // The items go here, while this view still takes its events, and their deletions are told
    // to no one (ProcessEvent): nothing outside the view keeps its items, and what the view
    // kept of them goes with it. Left to the control, every item would send an event through
    // the handlers of the view, its parents and the application, and the view would keep its
    // maps in step item by item.
    m_bDestroying = true;
    m_oNodeItems.clear();
    m_oMoreNodeItems.clear();
    m_oMenuItem = wxTreeItemId();
    m_oPendingSelItem = wxTreeItemId();
    // The scrolling's handler stands before the view in the chain of handlers: taken off first
    // (as the scrolling's own end takes it off), it no longer sees every deletion on its way.
    DeleteEvtHandler();
    DeleteAllItems();
    wxGetApp().RemoveDeferredRefresh(this);
}

void CTreeView::CreateAccelerators()
{
    SetViewAccelerators(*this);
}

// ---- population ----

void CTreeView::Populate()
{
    CNodePtr node = GetNode();
    const wxTreeItemId root = GetRootItem();
    if (node.IsOk() && root.IsOk())
        SetItemNode(root, node);
    if (CFrameBase* frame = Frame())
        SetImageList(frame->GetImageList());
    if (!node.IsOk())
    {
        DeleteAllItems();
        m_oNodeItems.clear();
        m_oMoreNodeItems.clear();
        AddRoot(L"");
        return;
    }
    m_eRootMark = ERootMark::Watched;
    // However Populate ends, the mark ends with it.
    struct TMarkEnd
    {
        ERootMark& m_rMark;
        ~TMarkEnd() { m_rMark = ERootMark::None; }
    } markEnd{m_eRootMark};
    try
    {
        node->Refresh(0, true, false);
    }
    catch (EBaseException& e)
    {
        wxLogWarning(L"Handled exception whilst refreshing tree (%s)",
                     wxString(e.GetErrorMessage()));
    }
    UpdateItem(CNodePtr(), root, node);
    // Where the node's refresh reached this view (a view listed with its perspective or the
    // main window, the refresh not deferred), the root's children were merged with the list
    // just read: merging them again would find nothing to change. (A population inside,
    // which ends the mark, leaves this one to merge again.)
    if (m_eRootMark != ERootMark::Merged || GetRootItem() != root)
        DoItemExpanding(node, root);
    else if (!m_bRefreshing)
        RunQueuedRefreshes();
    if (!HasFlag(wxTR_HIDE_ROOT) && GetRootItem() == root)
    {
        // The root's opening finds its children merged a moment ago (when a merge of them
        // completed here): its expanding event merges them only if one has run since.
        if (m_eRootMark == ERootMark::Merged)
            m_eRootMark = ERootMark::Opening;
        else
            m_eRootMark = ERootMark::None;
        Expand(root);
    }
}

void CTreeView::SetItemNode(const wxTreeItemId& item, CNodePtr node)
{
    // The control does not free what an item held before (a populated tree populated again);
    // the node it showed no longer finds it.
    if (auto* old = static_cast<CTreeViewItemData*>(GetItemData(item)))
    {
        RemoveNodeItem(old->GetNodeID(), item);
        delete old;
    }
    SetItemData(item, new CTreeViewItemData(item, node));
    AddNodeItem(node->GetID(), item);
}

void CTreeView::AddNodeItem(unsigned int id, const wxTreeItemId& item)
{
    auto [first, added] = m_oNodeItems.try_emplace(id, item);
    if (added || first->second == item || IsNodeItem(id, item))
        return;
    m_oMoreNodeItems.emplace(id, item);
}

void CTreeView::RemoveNodeItem(unsigned int id, const wxTreeItemId& item)
{
    auto first = m_oNodeItems.find(id);
    if (first == m_oNodeItems.end())
        return;
    // Only a node with a first item can have more.
    auto [from, to] = m_oMoreNodeItems.equal_range(id);
    if (first->second == item)
    {
        if (from == to)
            m_oNodeItems.erase(first);
        else
        {
            first->second = from->second;
            m_oMoreNodeItems.erase(from);
        }
        return;
    }
    for (auto at = from; at != to; ++at)
        if (at->second == item)
        {
            m_oMoreNodeItems.erase(at);
            return;
        }
}

bool CTreeView::IsNodeItem(unsigned int id, const wxTreeItemId& item) const
{
    auto first = m_oNodeItems.find(id);
    if (first == m_oNodeItems.end())
        return false;
    if (first->second == item)
        return true;
    auto [from, to] = m_oMoreNodeItems.equal_range(id);
    return std::any_of(from, to, [&item](const auto& entry) { return entry.second == item; });
}

VCM::CString CTreeView::GetTreeTxt(CNodePtr parent, CNodePtr node)
{
    if (parent.IsOk())
        return parent->GetChildTreeTxt(node);
    if (node.IsOk())
        return node->GetTreeTxt();
    return VCM::CString();
}

void CTreeView::UpdateItem(CNodePtr parent, const wxTreeItemId& item, CNodePtr node)
{
    if (!item.IsOk() || !node.IsOk())
        return;
    const VCM::CString text = GetTreeTxt(parent, node);
    if (GetItemText(item) != text)
        SetItemText(item, text);
    // Only what changed: the tree control measures the item again at every change, which
    // made refreshing a long level slow.
    const int image = TreeImage(parent, node, false);
    const int selected = TreeImage(parent, node, true);
    if (GetItemImage(item, wxTreeItemIcon_Normal) != image)
        SetItemImage(item, image, wxTreeItemIcon_Normal);
    if (GetItemImage(item, wxTreeItemIcon_Selected) != selected)
        SetItemImage(item, selected, wxTreeItemIcon_Selected);
    if (IsBold(item) != node->IsBold())
        SetItemBold(item, node->IsBold());
}

// ---- items ----

void CTreeView::FinishNewItem(const wxTreeItemId& item, CNodePtr child)
{
    if (!item.IsOk())
        return;
    SetItemBold(item, child->IsBold());
    SetItemNode(item, child);
    // The expand button of a node that may have children; its first opening lists them.
    if (!child->IsTreeLeaf() && !(child->IsInitialised() && child->GetChildCount() == 0))
        SetItemHasChildren(item, true);
}

wxTreeItemId CTreeView::InsertItem(CNodePtr parent, const wxTreeItemId& parentItem,
                                   const wxTreeItemId& after, CNodePtr child)
{
    const wxTreeItemId item =
        wxTreeCtrl::InsertItem(parentItem, after, GetTreeTxt(parent, child),
                               TreeImage(parent, child, false), TreeImage(parent, child, true));
    FinishNewItem(item, child);
    return item;
}

wxTreeItemId CTreeView::PrependItem(CNodePtr parent, const wxTreeItemId& parentItem, CNodePtr child)
{
    const wxTreeItemId item =
        wxTreeCtrl::PrependItem(parentItem, GetTreeTxt(parent, child),
                                TreeImage(parent, child, false), TreeImage(parent, child, true));
    FinishNewItem(item, child);
    return item;
}

wxTreeItemId CTreeView::AppendItem(CNodePtr parent, const wxTreeItemId& parentItem, CNodePtr child)
{
    const wxTreeItemId item =
        wxTreeCtrl::AppendItem(parentItem, GetTreeTxt(parent, child),
                               TreeImage(parent, child, false), TreeImage(parent, child, true));
    FinishNewItem(item, child);
    return item;
}

void CTreeView::DeleteItemNodeRef(const wxTreeItemId& item)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie))
        DeleteItemNodeRef(child);
    if (auto* data = static_cast<CTreeViewItemData*>(GetItemData(item)))
        RemoveNodeItem(data->GetNodeID(), item);
}

void CTreeView::DeleteItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    DeleteItemNodeRef(item);
    // The item or one below it may be the current one.
    const wxTreeItemId current = m_oMenuItem.IsOk() ? m_oMenuItem : GetSelection();
    bool reselect = false;
    for (wxTreeItemId at = current; at.IsOk(); at = GetItemParent(at))
        if (at == item)
        {
            reselect = true;
            break;
        }
    // A pending item at or below it is let go as the control deletes it (OnItemDeleted).
    if (reselect)
    {
        m_oMenuItem = wxTreeItemId();
        const wxTreeItemId parent = GetItemParent(item);
        const bool hiddenRoot = parent == GetRootItem() && HasFlag(wxTR_HIDE_ROOT);
        if (parent.IsOk() && !hiddenRoot)
        {
            SelectItem(parent);
            m_oPendingSelItem = wxTreeItemId();
            DoItemSelected(parent, VIEW_OPEN_NEVER_FLOATING);
        }
    }
    Delete(item);
}

void CTreeView::OnItemDeleted(wxTreeEvent& event)
{
    event.Skip();
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk())
        return;
    // Every item deleted, the ones below a deleted item too, comes here on its own while it
    // still stands, its data still on it.
    if (m_oMenuItem == item)
        m_oMenuItem = wxTreeItemId();
    if (m_oPendingSelItem == item)
        m_oPendingSelItem = wxTreeItemId();
    if (auto* data = static_cast<CTreeViewItemData*>(GetItemData(item)))
        RemoveNodeItem(data->GetNodeID(), item);
}

bool CTreeView::GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    if (!parent->GetFirstTreeChildItem(child, cookie))
        return false;
    if (child.IsOk() && IncludeChildNode(child))
        return true;
    return GetNextChildItem(parent, child, cookie);
}

bool CTreeView::GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    while (parent->GetNextTreeChildItem(child, cookie))
        if (child.IsOk() && IncludeChildNode(child))
            return true;
    return false;
}

// ---- expansion and refresh ----

void CTreeView::DoItemExpanding(const wxTreeItemId& item)
{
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
    // Populate opening the root it has just filled: the children are as merged, unless the
    // expansion's own work had them merged again meanwhile (then once more, as it always is).
    const bool fresh = m_eRootMark == ERootMark::Opening && item == GetRootItem();
    if (!fresh && GetNodeFromItemId(item).IsOk())
        DoItemExpanding(node, item);
    m_oMenuItem = wxTreeItemId();
}

void CTreeView::DoItemExpanding(CNodePtr node, const wxTreeItemId& item)
{
    if (!node.IsOk())
        return;
    Freeze();
    if (m_bBusyCursorOnRefresh)
        wxGetApp().BeginBusyCursor();
    try
    {
        // The merge counts as a refresh too: a refresh asked meanwhile (the parent of a deleted
        // selection, opened, refreshing itself) runs after it, never on the items it is still
        // working through.
        const bool was = m_bRefreshing;
        m_bRefreshing = true;
        try
        {
            if (!node->IsInitialised())
                node->Refresh(0, false, false);
            DoRefresh(node, item, false, true);
        }
        catch (...)
        {
            m_bRefreshing = was;
            throw;
        }
        m_bRefreshing = was;
    }
    catch (EBaseException& e)
    {
        if (CFrameBase* frame = Frame())
            frame->DisplayWarningMsg(e.GetErrorMessage());
    }
    Thaw();
    if (!m_bRefreshing)
        RunQueuedRefreshes();
}

void CTreeView::ExpandNode(CNodePtr node)
{
    const wxTreeItemId item = GetItemFromNode(node);
    if (!item.IsOk())
        return;
    Expand(item);
    if (GetItemFromNode(node) == item)
        DoItemExpanding(node, item);
}

void CTreeView::Refresh(CNodePtr node, bool recursive)
{
    if (m_bRefreshing)
    {
        // Asked from inside a refresh (a node refreshed by the view refreshing another that
        // this view shows): run it when the current one ends, once per node.
        if (node.IsOk())
            m_oQueued.Add(node->GetID(), recursive);
        return;
    }
    m_bRefreshing = true;
    // Every item of the node; an item that a refresh of another one deleted is passed over.
    const std::vector<wxTreeItemId> items = GetItemsFromNode(node);
    CNodePtr root = GetNode();
    if (!items.empty())
    {
        const unsigned int id = node->GetID();
        for (const wxTreeItemId& item : items)
            if (IsNodeItem(id, item))
                DoRefresh(node, item, recursive, false);
    }
    else if (recursive && node.IsOk() && root.IsOk() && root->IsChildOf(node, 999999))
        DoRefresh(root, GetRootItem(), true, false);
    m_bRefreshing = false;
    RunQueuedRefreshes();
}

void CTreeView::RunQueuedRefreshes()
{
    m_oQueued.Run([this](CNodePtr node, bool recursive) { Refresh(node, recursive); });
}

void CTreeView::DoRefresh(CNodePtr node, const wxTreeItemId& item, bool recursive, bool forced)
{
    if (!node.IsOk() || !item.IsOk())
        return;
    // The unit and the freeze go back on every way out, an exception of any kind too.
    struct TRefreshWait
    {
        bool m_bHeld;
        ~TRefreshWait()
        {
            if (m_bHeld)
                wxGetApp().DecrementWaitCount();
        }
    } wait{m_bBusyCursorOnRefresh};
    if (wait.m_bHeld)
        wxGetApp().IncrementWaitCount();
    wxWindowUpdateLocker frozen(this);
    try
    {
        UpdateItem(GetNodeFromItemId(GetItemParent(item)), item, node);
        bool rebuilt = false;
        if (node->IsInitialised())
        {
            if (forced || item == GetRootItem() || IsExpanded(item) ||
                (!node->IsTreeLeaf() && !ItemHasChildren(item) && node->GetChildCount() > 0))
            {
                DoRefreshChildren(node, item, forced);
                rebuilt = true;
            }
        }
        if (rebuilt && recursive)
        {
            std::vector<wxTreeItemId> children;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
                 child = GetNextChild(item, cookie))
                children.push_back(child);
            for (const wxTreeItemId& child : children)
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

void CTreeView::DoRefreshChildren(CNodePtr node, const wxTreeItemId& item, bool forced)
{
    // The items as they stand, read once: stepping from sibling to sibling in the tree control
    // looks each item up in its parent again, which made a long level quadratic. The items of
    // known children (those with a node; an item without one ends them) are found by their
    // node's ID.
    std::vector<wxTreeItemId> items;
    std::vector<unsigned int> ids; // the node ID of each known item
    items.reserve(GetChildrenCount(item, false));
    wxTreeItemIdValue cookie;
    for (wxTreeItemId at = GetFirstChild(item, cookie); at.IsOk(); at = GetNextChild(item, cookie))
        items.push_back(at);
    size_t knownEnd = 0; // the items of known children: those before the first without data
    ids.reserve(items.size());
    for (; knownEnd < items.size(); ++knownEnd)
    {
        auto* data = static_cast<CTreeViewItemData*>(GetItemData(items[knownEnd]));
        if (!data)
            break;
        ids.push_back(data->GetNodeID());
    }
    // The known items by (node ID, position), made at the first child that is not the next
    // item: a level merged again mostly finds each child at the next item.
    std::vector<std::pair<unsigned int, size_t>> byID;
    bool indexed = false;
    size_t cursor = 0; // the first item not yet matched
    wxTreeItemId last;
    bool any = false;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstChildItem(node, child, pos); more;
         more = GetNextChildItem(node, child, pos))
    {
        any = true;
        wxTreeItemId placed;
        // Past the known items nothing of ours is left (what is, goes below): the child is
        // appended. Inserting it after the one before would look that one up among its
        // siblings, at every child of a folder opened for the first time.
        if (cursor >= knownEnd)
            placed = AppendItem(node, item, child);
        else
        {
            // The child's item at or after the cursor; the ones before it go.
            const unsigned int id = child->GetID();
            size_t found = items.size();
            if (ids[cursor] == id)
                found = cursor;
            else
            {
                if (!indexed)
                {
                    byID.reserve(knownEnd);
                    for (size_t i = 0; i < knownEnd; ++i)
                        byID.emplace_back(ids[i], i);
                    std::sort(byID.begin(), byID.end());
                    indexed = true;
                }
                auto at = std::lower_bound(byID.begin(), byID.end(), std::make_pair(id, cursor));
                if (at != byID.end() && at->first == id)
                    found = at->second;
            }
            if (found < items.size())
            {
                for (size_t i = cursor; i < found; ++i)
                    DeleteItem(items[i]);
                UpdateItem(node, items[found], child);
                placed = items[found];
                cursor = found + 1;
            }
            else if (last.IsOk())
                placed = InsertItem(node, item, last, child);
            else
                placed = PrependItem(node, item, child);
        }
        last = placed;
        if (!placed.IsOk())
            break;
    }
    // The rest go.
    for (; cursor < items.size(); ++cursor)
        DeleteItem(items[cursor]);
    // A node found to have no children loses its expand button; a collapsed item whose node
    // was never read keeps it.
    if (!any && ItemHasChildren(item))
    {
        const bool keep =
            item != GetRootItem() && !IsExpanded(item) && !forced && !node->IsInitialised();
        if (!keep)
            SetItemHasChildren(item, false);
    }
    if (node->GetTreeSortCol() >= 0)
        SortChildren(item);
    if (item == GetRootItem() && m_eRootMark != ERootMark::None)
        m_eRootMark = ERootMark::Merged;
}

int CTreeView::OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b)
{
    CNodePtr first = GetNodeFromItemId(a);
    CNodePtr second = GetNodeFromItemId(b);
    if (!first.IsOk())
        return 1;
    if (!second.IsOk())
        return -1;
    // The node whose children these are decides their order, at every level.
    CNodePtr parent = GetNodeFromItemId(GetItemParent(a));
    if (!parent.IsOk())
        parent = GetNode();
    if (!parent.IsOk())
        return 0;
    const int col = parent->GetTreeSortCol();
    const char column = static_cast<char>(col < 0 ? 0 : col);
    return parent->IsSortReverse() ? parent->Sort(second, first, column)
                                   : parent->Sort(first, second, column);
}

// ---- lookups ----

CNodePtr CTreeView::GetNodeFromItemId(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return CNodePtr();
    auto* data = static_cast<CTreeViewItemData*>(GetItemData(item));
    return data ? data->GetNode() : CNodePtr();
}

wxTreeItemId CTreeView::GetItemFromNode(CNodePtr node) const
{
    if (!node.IsOk())
        return wxTreeItemId();
    auto found = m_oNodeItems.find(node->GetID());
    return found == m_oNodeItems.end() ? wxTreeItemId() : found->second;
}

std::vector<wxTreeItemId> CTreeView::GetItemsFromNode(CNodePtr node) const
{
    std::vector<wxTreeItemId> items;
    if (!node.IsOk())
        return items;
    const unsigned int id = node->GetID();
    auto first = m_oNodeItems.find(id);
    if (first == m_oNodeItems.end())
        return items;
    items.push_back(first->second);
    auto [from, to] = m_oMoreNodeItems.equal_range(id);
    for (auto at = from; at != to; ++at)
        items.push_back(at->second);
    return items;
}

CNodePtr CTreeView::GetSelectedNode()
{
    return GetNodeFromItemId(GetSelection());
}

bool CTreeView::SelectNodeIfPossible(CNodePtr node)
{
    const wxTreeItemId item = GetItemFromNode(node);
    if (!item.IsOk() || (item == GetRootItem() && HasFlag(wxTR_HIDE_ROOT)))
        return false;
    SelectItem(item);
    return true;
}

} // namespace TARNIX::VWX
