/*
 * Shows the children of one node as list rows and keeps them current. Populate builds the columns
 * from the node, and InsertItems then merges its children into the rows; each row carries its
 * child's node ID as item data, which lookup and sorting resolve through CNode::FindNode. Refresh
 * just records node IDs and queues the view, and DoRefresh later decides whether a rebuild is due.
 * While the view is frozen, a refresh is reduced to a flag that ThawWnd acts on. OnNavigateAway
 * empties the view, and its zero column count keeps refreshes out until Populate runs again.
 */
#include "vwx/VWXListView.h"

#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXNode.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <map>

namespace TARNIX::VWX
{

namespace
{

// Rows above this count are rebuilt whole instead of merged.
constexpr int MERGE_LIMIT = 100;
// Rebuilds that inserted rows sort only below this count.
constexpr int SORT_LIMIT = 1000;

CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

} // namespace

CListView::CListView(wxWindow* parent, CPerspectivePtr perspective, int type, int id, long style,
                     unsigned int flags)
    : CSavableListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                       VCM::CString(wxListCtrlNameStr), flags),
      m_oPerspective(perspective), m_nType(type)
{
    Bind(wxEVT_LIST_COL_CLICK, &CListView::OnColClick, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &CListView::OnColEndDrag, this);
    Bind(wxEVT_SIZE, &CListView::OnSize, this);
}

CListView::~CListView()
{
    m_bDestroying = true;
    // Taken off the queue so that no deferred refresh reaches a destroyed view.
    wxGetApp().RemoveDeferredRefresh(this);
    if (CFrameBase* frame = Frame())
        frame->UnregisterNodeWindow(this);
    m_aPending.RemoveAll();
}

CNodePtr CListView::GetNode() const
{
    // The view holds an ID, not the node, and looks it up at each call; ID 0 means no node is
    // shown.
    return CNodePtr(m_nNodeID ? CNode::FindNode(m_nNodeID) : nullptr);
}

CNodePtr CListView::GetItemNode(long row) const
{
    if (row < 0 || row >= GetItemCount())
        return CNodePtr();
    return CNodePtr(CNode::FindNode(static_cast<unsigned int>(GetItemData(row))));
}

long CListView::FindRow(CNodePtr child, long from) const
{
    // The child must be valid, as it is dereferenced at once. The search is linear from the given
    // row, and a negative start counts as 0.
    const unsigned int id = child->GetID();
    for (long row = std::max(0L, from); row < GetItemCount(); ++row)
        if (static_cast<unsigned int>(GetItemData(row)) == id)
            return row;
    return -1;
}

// ---- columns and rows ----

void CListView::Populate()
{
    if (!GetNode().IsOk())
        return;
    if (m_bSingleSelFollowsNode)
        SetSingleStyle(wxLC_SINGLE_SEL, !GetNode()->SupportsMultiSelectMenu());
    m_bColSort = GetNode()->CanColSort();
    m_nColumns = GetNode()->GetListColCount();

    DeleteAllColumns();
    long next = 0;
    for (int i = 0; i < m_nColumns; ++i)
    {
        // A node width of -1 fits the column to its content and -2 to its header; SetColumnWidths
        // later refines both.
        const int width = GetNode()->GetListColWidth(i);
        const long at = InsertColumn(
            next, GetNode()->GetListColHeader(i), GetNode()->GetListColFormat(i),
            width == -1 ? wxLIST_AUTOSIZE : (width == -2 ? wxLIST_AUTOSIZE_USEHEADER : width));
        next = at + 1;
    }
    if (m_nColumns == 0)
    {
        // A node without columns still gets one untitled column across the client area. Setting
        // the count to 1 matters, because InsertItems and Refresh do nothing at 0.
        InsertColumn(0, L"", wxLIST_FORMAT_LEFT, GetClientSize().GetWidth());
        m_nColumns = 1;
    }
    InsertItems();
}

void CListView::InsertItems()
{
    // The rebuilding flag stops a nested call from changing rows while the merge below holds row
    // indexes. It is cleared near the end, so an early return added in between would block later
    // rebuilds.
    if (!GetNode().IsOk() || m_nColumns == 0 || m_bRebuilding)
        return;
    CNodePtr node = GetNode();
    wxWindowUpdateLocker lock(this);
    const bool hadRows = GetItemCount() > 0;
    m_bRebuilding = true;
    VCM::CArray<unsigned int> selected;
    unsigned int focused = 0;
    long top = -1;
    long bottom = -1;

    // Rows deleted and inserted again on the way could scroll the list: keep the same rows
    // in sight by index.
    if (hadRows)
    {
        top = GetTopItem();
        if (top > 0)
            bottom = top + GetCountPerPage() - 1;
    }
    // A long list is emptied first, so each child takes the insert branch and no row search is
    // needed. Selection and focus are noted by node ID, since row indexes do not survive.
    if (GetItemCount() > MERGE_LIMIT)
    {
        for (long row = 0; row < GetItemCount(); ++row)
        {
            const unsigned int id = static_cast<unsigned int>(GetItemData(row));
            if (GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
                selected.Add(id);
            if (GetItemState(row, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED)
                focused = id;
        }
        DeleteAllItems();
    }

    wxWindow* window = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    const int windowId = window ? window->GetId() : 0;
    bool inserted = false;
    long current = 0;
    long last = -1;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstFilteredListChildItem(child, pos, windowId); more;
         more = node->GetNextFilteredListChildItem(child, pos, windowId))
    {
        if (!child.IsOk() || !DisplayNodeInList(node, child))
            continue;
        // Searching starts behind the last placed row. With rows A B C D and children A C B, A
        // stays, C is found at row 2 and B before it is deleted, then B is inserted again behind
        // C, and the closing loop removes D.
        long row = current < GetItemCount() ? FindRow(child, current) : -1;
        if (row >= 0)
        {
            UpdateNodeItem(row, child);
            // Rows between the last placed one and the match are gone or come later in the node's
            // order. Their selection and focus are noted before deletion, in case the child is
            // inserted again further on.
            while (row > last + 1)
            {
                const long gone = last + 1;
                const unsigned int id = static_cast<unsigned int>(GetItemData(gone));
                if (GetItemState(gone, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
                    selected.Add(id);
                if (focused == 0 &&
                    (GetItemState(gone, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED))
                    focused = id;
                DeleteItem(gone);
                // Each deletion moves the matched row up by one, so its index has to follow.
                --row;
            }
            last = row;
        }
        else
        {
            last = InsertNodeItem(last + 1, child);
            const unsigned int id = child->GetID();
            if (id == focused)
                SetItemState(last, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            if (selected.Find(id))
                SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            inserted = true;
        }
        current = last + 1;
    }
    // Rows left behind the last placed child have no child any more; with no children at all, last
    // is -1 and the list is emptied.
    while (GetItemCount() > last + 1)
        DeleteItem(last + 1);

    m_nSortCol = static_cast<signed char>(node->GetSortCol());
    // Inserted rows stand in the node's child order, so the sort column has to be applied again. A
    // merge that inserted nothing skips the sort.
    if (inserted && m_nSortCol >= 0 && GetItemCount() < SORT_LIMIT)
    {
        wxGetApp().BeginBusyCursor();
        SortRows();
    }
    if (top >= 0 && GetItemCount() > 0)
    {
        // Showing the old top and then the old bottom restores the view. With top 40 and 20 rows
        // per page, bottom is 59; if 50 rows remain, the calls go to 40 and 49.
        EnsureVisible(std::min(top, static_cast<long>(GetItemCount() - 1)));
        if (bottom >= 0)
            EnsureVisible(std::min(bottom, static_cast<long>(GetItemCount() - 1)));
    }
    // Widths set by the user are kept, except when an empty list gets its first rows, as there was
    // no content to measure before.
    if (!m_bUserWidths || (!hadRows && GetItemCount() > 0))
        SetColumnWidths();
    m_bRebuilding = false;
    if (CFrameBase* frame = Frame())
        frame->SetTARNIXStatusText(node->GetStatusText());
}

long CListView::InsertNodeItem(long index, CNodePtr child)
{
    if (!GetNode().IsOk())
        return -1;
    const long row = InsertItem(index, L"", -1);
    // This ID is what FindRow, GetItemNode and SortFunction read back, so it must be set before
    // the row is searched for or sorted.
    SetItemData(row, static_cast<long>(child->GetID()));
    SetRowContent(row, child, true);
    return row;
}

void CListView::UpdateNodeItem(long row, CNodePtr child)
{
    SetRowContent(row, child, false);
}

void CListView::SetRowContent(long row, CNodePtr child, bool newRow)
{
    // Images come with the main window's image lists; a check box shows the child's state.
    SetNodeBackgroundColour(row, child, newRow);
    for (int i = 0; i < m_nColumns; ++i)
    {
        wxString text = GetNode()->GetChildListColTxt(child, i);
        // A cell shows its first line: "Fixed\nsee notes" becomes "Fixed". A text that starts with
        // the line feed is left whole, as cutting it would leave nothing.
        const size_t feed = text.find(L'\n');
        if (feed != wxString::npos && feed > 0)
            text.erase(feed);
        SetItem(row, i, text, -1);
    }
    if (child->IsBold())
    {
        wxFont font = GetItemFont(row);
        if (!font.IsOk())
            font = GetFont();
        font.SetWeight(wxFONTWEIGHT_BOLD);
        SetItemFont(row, font);
    }
}

void CListView::SetNodeBackgroundColour(long row, CNodePtr child, bool newRow)
{
    wxColour* own = nullptr;
    // A colour the child supplies itself takes precedence, and the return skips both the state
    // colours and the grey text of a cut node.
    if (child->GetListItemColour(own) && own)
    {
        SetItemBackgroundColour(row, *own);
        return;
    }
    CFrameBase* frame = Frame();
    if (!frame)
        return;
    switch (GetNode()->GetChildListItemColourEnum(child))
    {
    case 1:
        SetItemBackgroundColour(row, frame->GetBeingChangedColour());
        break;
    case 2:
        SetItemBackgroundColour(row, frame->GetBeingChangedByOthersColour());
        break;
    case 3:
        SetItemBackgroundColour(row, frame->GetLockedByOthersColour());
        break;
    case 4:
        SetItemBackgroundColour(row, frame->GetConflictColour());
        break;
    case 5:
        SetItemBackgroundColour(row, frame->GetOutOfDateColour());
        break;
    default:
        // An updated row may still carry the colour of an earlier state, so it is set back to the
        // theme; a new row has nothing to undo.
        if (!newRow)
            SetItemBackgroundColour(row, frame->GetThemeBackgroundColour());
        break;
    }
    if (frame->IsNodeBeingCut(child))
        SetItemTextColour(row, *wxLIGHT_GREY);
    else if (!newRow)
        SetItemTextColour(row, frame->GetThemeForegroundColour());
}

void CListView::SetColumnWidths()
{
    m_nSingleColMinWidth = 0;
    // Holds the widths as planned, which may differ from the control's until the last loop applies
    // them. A column not yet in the map is read from the control once.
    std::map<int, int> widths;
    auto width = [&](int col)
    {
        auto found = widths.find(col);
        if (found != widths.end())
            return found->second;
        return widths[col] = GetColumnWidth(col);
    };
    wxClientDC dc(this);
    const int declared = GetNode()->GetListColCount();
    const int n = std::max(1, declared);
    for (int i = 0; i < n && i < GetColumnCount(); ++i)
    {
        const int nodeWidth = GetNode()->GetListColWidth(i);
        if (nodeWidth != -1 && nodeWidth != -2)
            continue;
        SetColumnWidth(i, wxLIST_AUTOSIZE);
        widths.erase(i);
        if (declared > 0)
        {
            // The header text plus 10 pixels is the least width, and column 0 first gains 20.
            // Content of 60 in column 0 becomes 80, and a header of 90 then raises it to 100.
            const int header = dc.GetTextExtent(GetNode()->GetListColHeader(i)).GetWidth() + 10;
            if (i == 0)
                widths[0] = width(0) + 20;
            if (width(i) < header)
                widths[i] = header;
        }
        if (n == 1)
            m_nSingleColMinWidth = width(i);
    }
    for (int i = 0; i < n && i < GetColumnCount(); ++i)
    {
        // The first column of width -2 takes the space left over, and the break leaves later ones
        // alone. With a client width of 500 and 300 used by the others, a width of 120 grows to
        // 200; it is not shrunk when less is left.
        if (GetNode()->GetListColWidth(i) != -2)
            continue;
        int others = 0;
        for (int j = 0; j < GetColumnCount(); ++j)
            if (j != i)
                others += width(j);
        const int rest = GetClientSize().GetWidth() - others;
        if (rest > width(i))
            widths[i] = rest;
        break;
    }
    for (const auto& entry : widths)
        if (GetColumnWidth(entry.first) != entry.second)
            SetColumnWidth(entry.first, entry.second);
}

// ---- sorting ----

int wxCALLBACK CListView::SortFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data)
{
    // The control passes the item data of two rows, which are node IDs, and the view pointer given
    // by SortRows. A node that cannot be found compares as equal.
    CListView* view = reinterpret_cast<CListView*>(data);
    if (view->m_nSortCol < 0 || !view->GetNode().IsOk())
        return 0;
    CNodePtr a(CNode::FindNode(static_cast<unsigned int>(item1)));
    CNodePtr b(CNode::FindNode(static_cast<unsigned int>(item2)));
    if (!a.IsOk() || !b.IsOk())
        return 0;
    return view->GetNode()->Sort(a, b, static_cast<char>(view->m_nSortCol));
}

int wxCALLBACK CListView::SortReverseFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data)
{
    // Swapping the arguments reverses the order without touching the node's own comparison.
    return SortFunction(item2, item1, data);
}

void CListView::SortRows()
{
    if (!GetNode().IsOk())
        return;
    SortItems(GetNode()->IsSortReverse() ? &CListView::SortReverseFunction
                                         : &CListView::SortFunction,
              reinterpret_cast<wxIntPtr>(this));
}

void CListView::OnColClick(wxListEvent& event)
{
    if (!m_bColSort || !GetNode().IsOk())
        return;
    const int column = static_cast<signed char>(event.GetColumn());
    m_nSortCol = static_cast<signed char>(column);
    // A click on the current sort column flips the direction, and a click on another starts
    // forward. Sorted by column 2, a click on 2 reverses it and a click on 3 sorts forward by 3.
    if (column != GetNode()->GetSortCol())
        GetNode()->SetSortCol(static_cast<char>(column), false);
    else
        GetNode()->SetSortCol(static_cast<char>(column), !GetNode()->IsSortReverse());
    wxGetApp().BeginBusyCursor();
    SortRows();
}

void CListView::OnColEndDrag(wxListEvent& event)
{
    // From here on rebuilds keep the widths, and OnNavigateAway stores them in the node.
    m_bUserWidths = true;
    event.Skip();
}

void CListView::OnSize(wxSizeEvent& event)
{
    // A lone column follows the window's width but does not get narrower than the minimum
    // SetColumnWidths measured for it.
    if (GetColumnCount() == 1)
        SetColumnWidth(0, std::max(GetClientSize().GetWidth(), m_nSingleColMinWidth));
    event.Skip();
}

// ---- refresh protocol ----

void CListView::Refresh(CNodePtr node, bool deep)
{
    if (m_nColumns == 0)
        return;
    if (m_bFrozen)
    {
        m_bMissedRefresh = true; // carried out at the thaw
        return;
    }
    // Each ID is kept once. A call without a node adds none, and if the list is still empty in
    // DoRefresh, that means an unconditional rebuild.
    if (node.IsOk() && !m_aPending.Find(node->GetID()))
        m_aPending.Add(node->GetID());
    // One deep request makes the whole pending batch deep.
    if (deep)
        m_bDeepRefresh = true;
    wxGetApp().AddDeferredRefresh(this);
}

void CListView::DoRefresh()
{
    bool rebuild = m_aPending.GetSize() == 0;
    for (int i = 0; i < m_aPending.GetSize() && !rebuild; ++i)
        if (NeedRefreshForNode(CNodePtr(CNode::FindNode(m_aPending[i])), m_bDeepRefresh))
            rebuild = true;
    // The requests are cleared before the rebuild, so one that arrives during InsertItems is kept
    // for the next round.
    m_aPending.RemoveAll();
    m_bDeepRefresh = false;
    if (rebuild)
        InsertItems();
}

bool CListView::NeedRefreshForNode(CNodePtr node, bool deep)
{
    if (m_bFrozen || m_nColumns == 0 || !node.IsOk())
        return false;
    // A change matters here if it concerns the shown node or a child that has a row. A deep one
    // also counts when the shown node lies below the changed node.
    if (node == GetNode() || FindRow(node, 0) >= 0)
        return true;
    return deep && GetNode().IsOk() && GetNode()->IsChildOf(node, 999999);
}

void CListView::FreezeWnd()
{
    m_bFrozen = true;
}

void CListView::ThawWnd(bool rebuild)
{
    m_bFrozen = false;
    // Refreshes missed while frozen left no node IDs, so one of them is enough to rebuild even if
    // the caller did not ask for it.
    const bool missed = m_bMissedRefresh;
    m_bMissedRefresh = false;
    if (rebuild || missed)
        InsertItems();
}

void CListView::OnNavigateAway(bool closing)
{
    if (!GetNode().IsOk())
        return;
    // The widths must be stored while the columns and the node ID still exist; both are cleared
    // below.
    if (m_bUserWidths)
        for (int i = 0; i < GetColumnCount(); ++i)
            GetNode()->SetListColWidth(i, GetColumnWidth(i));
    DeleteAllItems();
    DeleteAllColumns();
    m_nNodeID = 0;
    m_nColumns = 0;
    m_aPending.RemoveAll();
    wxGetApp().RemoveDeferredRefresh(this);
    (void)closing; // the perspectives' pools take reusable lists back
}

} // namespace TARNIX::VWX
