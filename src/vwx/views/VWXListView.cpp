/*
 * Shows a node's children as rows of a virtual list: the control stores no cells but asks the
 * OnGetItem functions for text, image and colours at every paint. The rows are node IDs in
 * m_aRowIDs, with m_mRowOfID as reverse index, and SetRows replaces both together. Refresh only
 * queues work; DoRefresh later decides whether InsertItems must collect the children again. Routed
 * menu commands go first to the list's own handlers, then to the nodes through Route, then to the
 * main window. Nodes are looked up by ID at each use, since one may go between two events.
 */
#include "vwx/views/VWXListView.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXDnDDataObject.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXViewHooks.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterObject.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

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

// wxLC_VIRTUAL is added whatever style the caller passes, since the rows exist only as IDs in
// m_aRowIDs and no cell text is handed to the control. The list stays empty until Populate gives
// it columns.
CListView::CListView(wxWindow* parent, CPerspectivePtr perspective, int type, int id, long style,
                     unsigned int flags)
    : CSavableListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style | wxLC_VIRTUAL,
                       wxDefaultValidator, VCM::CString(wxListCtrlNameStr), flags),
      IWndDetail(perspective, type, false), m_oPerspective(perspective), m_nType(type)
{
    Bind(wxEVT_LIST_COL_CLICK, &CListView::OnColClick, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &CListView::OnColEndDrag, this);
    Bind(wxEVT_SIZE, &CListView::OnSize, this);
    Bind(wxEVT_MOTION, &CListView::OnMouseMoved, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CListView::OnListItemActivated, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CListView::OnListBeginDrag, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) { OnContextMenu(event); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { OnLeftDown(event); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) { OnMouseClick(event); });
    Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent& event) { OnMouseClick(event); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { OnKeyDown(event); });
    Bind(wxEVT_MENU, &CListView::OnEditCheck, this, CMENU_CHECK);
    Bind(wxEVT_MENU, &CListView::OnEditUncheck, this, CMENU_UNCHECK);
    Bind(wxEVT_MENU, &CListView::OnFileExportList, this, CMENU_SAVE_LIST_AS);
    Bind(wxEVT_MENU, &CListView::OnOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_MENU, &CListView::OnOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
    Bind(wxEVT_UPDATE_UI, &CListView::OnUpdateEditCheck, this, CMENU_CHECK);
    Bind(wxEVT_UPDATE_UI, &CListView::OnUpdateEditCheck, this, CMENU_UNCHECK);
    Bind(wxEVT_UPDATE_UI, &CListView::OnUpdateTrue, this, CMENU_SAVE_LIST_AS);
    Bind(wxEVT_UPDATE_UI, &CListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_UPDATE_UI, &CListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
}

CListView::~CListView()
{
    m_bDestroying = true;
    // Taken off the application's and the frame's lists while the object is still whole, so that
    // neither of them calls a list that is gone.
    wxGetApp().RemoveDeferredRefresh(this);
    if (CFrameBase* frame = Frame())
        frame->UnregisterNodeWindow(this);
    m_aPending.RemoveAll();
}

CNodePtr CListView::GetNode() const
{
    // An m_nNodeID of 0 stands for no node. The handle comes out empty as well when the node has
    // gone since, so IsOk has to be tested before the node is used.
    return CNodePtr(m_nNodeID ? CNode::FindNode(m_nNodeID) : nullptr);
}

CNodePtr CListView::GetItemNode(long row) const
{
    // A row of -1, which GetNextItem and HitTest return for none, gives an empty handle, so their
    // results can be passed straight in.
    if (row < 0 || row >= static_cast<long>(m_aRowIDs.size()))
        return CNodePtr();
    return CNodePtr(CNode::FindNode(m_aRowIDs[static_cast<size_t>(row)]));
}

long CListView::GetItemData(long row) const
{
    if (row < 0 || row >= static_cast<long>(m_aRowIDs.size()))
        return 0;
    return static_cast<long>(m_aRowIDs[static_cast<size_t>(row)]);
}

// Gives the row only when it lies at or after from: a child in row 5 is found from 3, but the
// answer from 6 is -1. The child is dereferenced without a test, so the handle must not be empty.
long CListView::FindRow(CNodePtr child, long from) const
{
    const auto found = m_mRowOfID.find(child->GetID());
    if (found == m_mRowOfID.end() || found->second < from)
        return -1;
    return found->second;
}

// Replaces the rows in one go. The IDs and their index are filled before the item count is set, so
// whatever the control asks for after that is answered from the new rows. An ID in selected or
// focused that no longer has a row is passed over.
void CListView::SetRows(std::vector<unsigned int>&& ids, const std::set<unsigned int>& selected,
                        unsigned int focused)
{
    m_aRowIDs = std::move(ids);
    m_mRowOfID.clear();
    m_mRowOfID.reserve(m_aRowIDs.size());
    // emplace keeps the first entry, so an ID that occurs twice is found at its first row.
    for (size_t row = 0; row < m_aRowIDs.size(); ++row)
        m_mRowOfID.emplace(m_aRowIDs[row], static_cast<long>(row));
    SetItemCount(static_cast<long>(m_aRowIDs.size()));
    if (m_aRowIDs.empty())
        return;
    // Selection and focus follow the nodes, not the row numbers.
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (unsigned int id : selected)
    {
        const auto found = m_mRowOfID.find(id);
        if (found != m_mRowOfID.end())
            SetItemState(found->second, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    if (focused)
    {
        const auto found = m_mRowOfID.find(focused);
        if (found != m_mRowOfID.end())
            SetItemState(found->second, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    RefreshItems(0, static_cast<long>(m_aRowIDs.size()) - 1);
}

// Notes IDs, not row numbers, because SetRows may give a node another row; 0 in focused means that
// no row had the focus.
void CListView::TakeSelection(std::set<unsigned int>& selected, unsigned int& focused) const
{
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.insert(static_cast<unsigned int>(GetItemData(row)));
    const long current = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    focused = current >= 0 ? static_cast<unsigned int>(GetItemData(current)) : 0;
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
        // Widths of -1 and -2 are markers: -1 fits the contents, while -2 fits the header for now
        // and lets SetColumnWidths widen the column into the room left over. Anything else is
        // passed on as the width itself.
        const int width = GetNode()->GetListColWidth(i);
        const long at = InsertColumn(
            next, GetNode()->GetListColHeader(i), GetNode()->GetListColFormat(i),
            width == -1 ? wxLIST_AUTOSIZE : (width == -2 ? wxLIST_AUTOSIZE_USEHEADER : width));
        next = at + 1;
    }
    if (m_nColumns == 0)
    {
        // A node without columns still gets a blank one as wide as the window, and m_nColumns
        // becomes 1, because 0 makes InsertItems and Refresh return at once.
        InsertColumn(0, L"", wxLIST_FORMAT_LEFT, GetClientSize().GetWidth());
        m_nColumns = 1;
    }
    InsertItems();
}

// Rebuilds the rows from the node's children: notes scroll position, selection and focus, collects
// the children that pass the filter, hands them to SetRows, then sorts, scrolls back and fits the
// columns. While m_bRebuilding is set, a further call returns without doing anything.
void CListView::InsertItems()
{
    if (!GetNode().IsOk() || m_nColumns == 0 || m_bRebuilding)
        return;
    CNodePtr node = GetNode();
    wxWindowUpdateLocker lock(this);
    const bool hadRows = GetItemCount() > 0;
    m_bRebuilding = true;
    long top = -1;
    long bottom = -1;

    // The rows shown stay the same by index.
    if (hadRows)
    {
        top = GetTopItem();
        // Both ends of the page are noted: with top 40 and 20 rows a page, bottom is 59. A list at
        // its very top needs only its top row back.
        if (top > 0)
            bottom = top + GetCountPerPage() - 1;
    }
    // Selection and focus are carried by node ID: a row that stays keeps them, a child whose
    // row had to go and comes back (further down) gets them again.
    std::set<unsigned int> selected;
    unsigned int focused = 0;
    TakeSelection(selected, focused);

    wxWindow* window = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    const int windowId = window ? window->GetId() : 0;
    std::vector<unsigned int> ids;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstFilteredListChildItem(child, pos, windowId); more;
         more = node->GetNextFilteredListChildItem(child, pos, windowId))
        if (child.IsOk() && DisplayNodeInList(node, child))
            ids.push_back(child->GetID());

    // A short list is merged: a row found again further down keeps its place and the rows
    // before it go; a child without a row is inserted after the last row placed. A longer
    // list is laid out afresh in the children's order.
    bool inserted = false;
    // Only the decision whether to sort hangs on this: either way SetRows takes the IDs in the
    // children's order. With more than 100 old rows any child at all counts as inserted; exactly
    // 100 still go through the comparison below.
    if (m_aRowIDs.size() > static_cast<size_t>(MERGE_LIMIT))
        inserted = !ids.empty();
    else
    {
        size_t current = 0;
        // Each search starts after the last match. Old rows 1 2 3 and children 1 3 give no
        // insertion; children 1 3 2 match 1 and 3, find no 2 after them and set inserted.
        for (unsigned int id : ids)
        {
            size_t found = current;
            while (found < m_aRowIDs.size() && m_aRowIDs[found] != id)
                ++found;
            if (found < m_aRowIDs.size())
                current = found + 1;
            else
                inserted = true;
        }
    }
    SetRows(std::move(ids), selected, focused);

    m_nSortCol = static_cast<signed char>(node->GetSortCol());
    // Removals alone leave the remaining rows in their order, so only an insertion calls for a
    // sort. A list of 1000 rows or more stays in the children's order.
    if (inserted && m_nSortCol >= 0 && GetItemCount() < SORT_LIMIT)
    {
        wxGetApp().BeginBusyCursor();
        SortRows();
    }
    if (top >= 0 && GetItemCount() > 0)
    {
        // There may be fewer rows now, so both ends are held to the last one: with 30 rows left,
        // 40 and 59 both become 29. Asking for the top and then the bottom brings the old page
        // back when both rows still exist.
        EnsureVisible(std::min(top, static_cast<long>(GetItemCount() - 1)));
        if (bottom >= 0)
            EnsureVisible(std::min(bottom, static_cast<long>(GetItemCount() - 1)));
    }
    // Widths the user dragged are left alone, except that a list going from no rows to some is
    // fitted, since there was nothing to measure before.
    if (!m_bUserWidths || (!hadRows && GetItemCount() > 0))
        SetColumnWidths();
    m_bRebuilding = false;
    // Only a list on the screen speaks for the window: one filled behind another perspective or
    // page would leave its count beside what is in front. A list that comes to the front shows
    // its count then.
    if (CFrameBase* frame = Frame(); frame && IsShownOnScreen())
        frame->SetListStatusText(GetListStatusText());
}

VCM::CString CListView::GetListStatusText()
{
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return VCM::CString();
    const VCM::CString text = node->GetStatusText();
    // A filter that hides rows makes the node's own count (of all its children) wrong for what
    // is on the screen: the list says how many of them it shows.
    wxWindow* window = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    const int windowId = window ? window->GetId() : 0;
    CFilterObject* filter = node->GetRawFilterObject();
    if (text.IsEmpty() || !filter || filter->GetWindowID() != windowId || !filter->HasFilter())
        return text;
    // Counts the unfiltered children through the same DisplayNodeInList test as InsertItems, so
    // the two numbers can be compared: 12 rows out of 340 such children give "12 of 340 Items",
    // and equal numbers mean that the filter hides nothing.
    long all = 0;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstListChildItem(child, pos); more;
         more = node->GetNextListChildItem(child, pos))
        if (child.IsOk() && DisplayNodeInList(node, child))
            ++all;
    if (all == GetItemCount())
        return text;
    VCM::CString shown;
    shown.Format(L"%ld of %ld Items", GetItemCount(), all);
    return shown;
}

// ---- what a row shows, asked when it is drawn ----

wxString CListView::OnGetItemText(long row, long column) const
{
    CDrawingRowScope drawing;
    CNodePtr node = GetNode();
    CNodePtr child = GetItemNode(row);
    if (!node.IsOk() || !child.IsOk() || column < 0 || column >= m_nColumns)
        return wxString();
    wxString text = node->GetChildListColTxt(child, static_cast<int>(column));
    // A cell shows the first line only: "Fix\nMore" gives "Fix". A text that starts with a line
    // feed is left whole, since cutting there would empty the cell.
    const size_t feed = text.find(L'\n');
    if (feed != wxString::npos && feed > 0)
        text.erase(feed);
    return text;
}

// The numbers must suit the image list that Initialise sets: with check boxes on, node image 3
// gives 6 when ticked and 7 when empty. A child that CanCheck refuses shows the empty box even if
// it counts as checked.
int CListView::OnGetItemImage(long row) const
{
    CDrawingRowScope drawing;
    CNodePtr node = GetNode();
    CNodePtr child = GetItemNode(row);
    if (!node.IsOk() || !child.IsOk())
        return -1;
    // With check boxes, image 2i shows node image i ticked and 2i + 1 empty, selected or not.
    if (m_bChecks)
        return 2 * node->GetChildListImage(child, false) +
               (child->CanCheck(node) && child->IsChecked() ? 0 : 1);
    // The control redraws a row whose selection changes, so a selected row shows the image
    // its node gives for the selected state.
    const bool selected = (GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
    return node->GetChildListImage(child, selected);
}

int CListView::OnGetItemColumnImage(long row, long column) const
{
    return column == 0 ? OnGetItemImage(row) : -1;
}

// Fills the one m_oAttr and returns its address, so a result holds only until the next call for
// any row, and the getters below read from it at once. Null means that the row has the list's own
// colours and font.
wxItemAttr* CListView::OnGetItemAttr(long row) const
{
    CDrawingRowScope drawing;
    CNodePtr child = GetItemNode(row);
    if (!child.IsOk() || !GetNode().IsOk())
        return nullptr;
    m_oAttr = wxItemAttr();
    wxColour* own = nullptr;
    CFrameBase* frame = Frame();
    if (child->GetListItemColour(own) && own)
        m_oAttr.SetBackgroundColour(*own);
    else if (frame)
    {
        switch (GetNode()->GetChildListItemColourEnum(child))
        {
        case 1:
            m_oAttr.SetBackgroundColour(frame->GetBeingChangedColour());
            break;
        case 2:
            m_oAttr.SetBackgroundColour(frame->GetBeingChangedByOthersColour());
            break;
        case 3:
            m_oAttr.SetBackgroundColour(frame->GetLockedByOthersColour());
            break;
        case 4:
            m_oAttr.SetBackgroundColour(frame->GetConflictColour());
            break;
        case 5:
            m_oAttr.SetBackgroundColour(frame->GetOutOfDateColour());
            break;
        default:
            break;
        }
        if (frame->IsNodeBeingCut(child))
            m_oAttr.SetTextColour(*wxLIGHT_GREY);
    }
    // The face follows the node at every paint: a row whose node is no longer bold (a local
    // changesets row emptied by a submit) is drawn normal again.
    if (child->IsBold())
    {
        wxFont font = GetFont();
        font.SetWeight(wxFONTWEIGHT_BOLD);
        m_oAttr.SetFont(font);
    }
    return m_oAttr.HasColours() || m_oAttr.HasFont() ? &m_oAttr : nullptr;
}

wxColour CListView::GetItemTextColour(long row) const
{
    wxItemAttr* attr = OnGetItemAttr(row);
    return attr && attr->HasTextColour() ? attr->GetTextColour() : GetForegroundColour();
}

wxFont CListView::GetItemFont(long row) const
{
    wxItemAttr* attr = OnGetItemAttr(row);
    return attr && attr->HasFont() ? attr->GetFont() : GetFont();
}

wxColour CListView::GetItemBackgroundColour(long row) const
{
    wxItemAttr* attr = OnGetItemAttr(row);
    return attr && attr->HasBackgroundColour() ? attr->GetBackgroundColour()
                                               : GetBackgroundColour();
}

// Fits the columns in steps: contents and header for those marked -1 or -2, leftover room for the
// first one marked -2, then a lone column to the window. Other columns keep their width. The node
// must exist here, which InsertItems has checked.
void CListView::SetColumnWidths()
{
    m_nSingleColMinWidth = 0;
    std::map<int, int> widths;
    // Reads through the map: a width worked out but not yet set takes the place of the control's,
    // and a column asked for the first time is read once and kept.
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
        SetColumnWidth(i, GetItemCount() > 0 ? FitContentsWidth(i) : wxLIST_AUTOSIZE);
        widths.erase(i);
        if (declared > 0)
        {
            // The header text plus 10 is the lower bound. A first column measured at 80 becomes
            // 100; if its header text is 95 wide it needs 105 and gets that.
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
        if (GetNode()->GetListColWidth(i) != -2)
            continue;
        int others = 0;
        for (int j = 0; j < GetColumnCount(); ++j)
            if (j != i)
                others += width(j);
        // In a window 600 wide, other columns of 100 and 150 leave 350: a column of 200 grows to
        // that, one of 400 stays. Only the first column marked -2 gets the room, hence the break.
        const int rest = GetClientSize().GetWidth() - others;
        if (rest > width(i))
            widths[i] = rest;
        break;
    }
    // A lone column spans the window, as it does on every resize.
    if (GetColumnCount() == 1)
        widths[0] = std::max(GetClientSize().GetWidth(), std::max(width(0), m_nSingleColMinWidth));
    for (const auto& entry : widths)
        if (GetColumnWidth(entry.first) != entry.second)
            SetColumnWidth(entry.first, entry.second);
}

int CListView::FitContentsWidth(int column) const
{
    // The control's own fitting measures the rows in sight, in the control's font whatever
    // face a row is drawn in, and makes a drawing context for every row it measures, which
    // costs more than the rest of a fill of a long list; here one context measures each
    // distinct text once. The margins are the control's: 5 after an image, 10 after the
    // widest row; the rows are the page in sight and one more.
    constexpr int kImageMargin = 5;
    constexpr int kColumnMargin = 10;
    const long rows = GetItemCount();
    if (rows <= 0)
        return kColumnMargin;
    // With top row 10 and 20 rows a page, rows 10 to 30 are measured if the list has that many.
    // The clamp keeps the start inside the list whatever top row the control reports.
    const long first = std::clamp(GetTopItem(), 0L, rows - 1);
    const long last = std::min(rows - 1, first + std::max(0, GetCountPerPage()));
    wxClientDC dc(const_cast<CListView*>(this));
    dc.SetFont(GetFont());
    int imageWidth = 0, imageHeight = 0;
    wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL);
    if (images && images->GetImageCount() > 0)
        images->GetSize(0, imageWidth, imageHeight);
    std::unordered_map<std::wstring, int> measured;
    int widest = 0;
    for (long row = first; row <= last; ++row)
    {
        int width = 0;
        if (images && OnGetItemColumnImage(row, column) != -1)
            width += imageWidth + kImageMargin;
        const wxString text = OnGetItemText(row, column);
        if (!text.empty())
        {
            auto found = measured.find(text.ToStdWstring());
            if (found == measured.end())
                found =
                    measured.emplace(text.ToStdWstring(), dc.GetTextExtent(text).GetWidth()).first;
            width += found->second;
        }
        widest = std::max(widest, width);
    }
    return widest + kColumnMargin;
}

// ---- sorting ----

int wxCALLBACK CListView::SortFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data)
{
    // The comparison is static, so the view arrives as a number in data; the items are node IDs.
    // The column comes from the view's m_nSortCol, which has to be set before sorting.
    CListView* view = reinterpret_cast<CListView*>(data);
    if (view->m_nSortCol < 0 || !view->GetNode().IsOk())
        return 0;
    CNodePtr a(CNode::FindNode(static_cast<unsigned int>(item1)));
    CNodePtr b(CNode::FindNode(static_cast<unsigned int>(item2)));
    if (!a.IsOk() || !b.IsOk())
        return 0;
    return view->GetNode()->Sort(a, b, static_cast<char>(view->m_nSortCol));
}

// Swaps the arguments rather than reversing the sorted rows, so in the stable sort equal rows keep
// their order in both directions.
int wxCALLBACK CListView::SortReverseFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr data)
{
    return SortFunction(item2, item1, data);
}

void CListView::SortRows()
{
    if (!GetNode().IsOk() || m_aRowIDs.size() < 2)
        return;
    auto compare =
        GetNode()->IsSortReverse() ? &CListView::SortReverseFunction : &CListView::SortFunction;
    const wxIntPtr self = reinterpret_cast<wxIntPtr>(this);
    std::set<unsigned int> selected;
    unsigned int focused = 0;
    TakeSelection(selected, focused);
    std::vector<unsigned int> ids = m_aRowIDs;
    std::stable_sort(
        ids.begin(), ids.end(),
        [compare, self](unsigned int a, unsigned int b)
        { return compare(static_cast<wxIntPtr>(a), static_cast<wxIntPtr>(b), self) < 0; });
    SetRows(std::move(ids), selected, focused);
}

void CListView::OnColClick(wxListEvent& event)
{
    if (!m_bColSort || !GetNode().IsOk())
        return;
    const int column = static_cast<signed char>(event.GetColumn());
    m_nSortCol = static_cast<signed char>(column);
    // The node keeps column and direction, and InsertItems reads them back from it. A click on
    // column 2 while the node sorts by 2 turns the direction; a click on 3 sorts by 3 forwards.
    if (column != GetNode()->GetSortCol())
        GetNode()->SetSortCol(static_cast<char>(column), false);
    else
        GetNode()->SetSortCol(static_cast<char>(column), !GetNode()->IsSortReverse());
    wxGetApp().BeginBusyCursor();
    SortRows();
}

void CListView::OnColEndDrag(wxListEvent& event)
{
    m_bUserWidths = true;
    event.Skip();
}

void CListView::OnSize(wxSizeEvent& event)
{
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
    // An ID waits once, however often its node changes. The deep flag holds for the whole batch,
    // so a single deep request makes DoRefresh treat all waiting nodes as deep.
    if (node.IsOk() && !m_aPending.Find(node->GetID()))
        m_aPending.Add(node->GetID());
    if (deep)
        m_bDeepRefresh = true;
    wxGetApp().AddDeferredRefresh(this);
}

void CListView::DoRefresh()
{
    // With no ID waiting there is no node to judge by, so the rows are rebuilt without asking.
    // Otherwise the first node that concerns this list is enough, since one rebuild covers them
    // all.
    bool rebuild = m_aPending.GetSize() == 0;
    for (int i = 0; i < m_aPending.GetSize() && !rebuild; ++i)
        if (NeedRefreshForNode(CNodePtr(CNode::FindNode(m_aPending[i])), m_bDeepRefresh))
            rebuild = true;
    m_aPending.RemoveAll();
    m_bDeepRefresh = false;
    if (rebuild)
        InsertItems();
}

bool CListView::NeedRefreshForNode(CNodePtr node, bool deep)
{
    if (m_bFrozen || m_nColumns == 0 || !node.IsOk())
        return false;
    // A change counts when it hits the list's node or a child with a row; a deep one also counts
    // when the list's node lies below the changed one. A new child has no row yet, so its own ID
    // does not bring it in: the refresh has to name its parent.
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
    const bool missed = m_bMissedRefresh;
    m_bMissedRefresh = false;
    if (rebuild || missed)
        InsertItems();
}

void CListView::OnNavigateAway(bool closing)
{
    if (!GetNode().IsOk())
        return;
    // Must come before the columns are deleted and m_nNodeID is cleared: afterwards there are
    // neither widths to read nor a node to store them in.
    if (m_bUserWidths)
        for (int i = 0; i < GetColumnCount(); ++i)
            GetNode()->SetListColWidth(i, GetColumnWidth(i));
    SetRows(std::vector<unsigned int>(), std::set<unsigned int>(), 0);
    DeleteAllColumns();
    m_nNodeID = 0;
    m_nColumns = 0;
    m_aPending.RemoveAll();
    wxGetApp().RemoveDeferredRefresh(this);
    // Replaced, not closed: a reusable list goes back to its perspective's pool.
    if (!closing)
        if (CPerspective* psp = m_oPerspective.GetPerspective())
            psp->ReleaseListView(this);
}

} // namespace TARNIX::VWX

namespace TARNIX::VWX
{

namespace
{

// With no row selected, Route aims a command at the list's own node. These two are held back
// there, or Delete without a selection would be meant for the container.
bool IsDestructive(int id)
{
    return id == CMENU_DELETE || id == CMENU_CUT;
}

} // namespace

void CListView::Initialise()
{
    SetViewAccelerators(*this);
    // OnGetItemImage counts in pairs when check boxes are on, so the image list has to be the one
    // with ticked and empty pictures. m_bChecks must therefore be set before this call.
    if (m_bChecks)
        if (CFrameBase* frame = Frame())
            SetImageList(frame->GetCheckedImageList(), wxIMAGE_LIST_SMALL);
}

void CListView::GetSelectedChangeItems(VCM::CArray<unsigned int>& items, bool checked) const
{
    // Only what the user sees: a child the filter hides (or that has no row) is never taken,
    // so a submit cannot carry items the user did not see.
    items.RemoveAll();
    for (long row = 0; row < GetItemCount(); ++row)
    {
        CNodePtr child = GetItemNode(row);
        // Goes by the tick, not the highlight: checked true takes the ticked rows, false the
        // others.
        if (!child.IsOk() || child->IsChecked() != checked)
            continue;
        switch (child.GetType())
        {
        case NODE_CURRENT_CHANGESET_FILE_ITEM:
        case NODE_CURRENT_CHANGESET_DEL_FILE_ITEM:
        case NODE_CURRENT_CHANGESET_FOLDER_ITEM:
        case NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM:
            if (auto* item = dynamic_cast<IChangeItemNumber*>(child.GetNode()))
                items.Add(item->GetChangeItemNo());
            break;
        case NODE_PENDING_CHANGESET_ITEM:
            if (auto* item = dynamic_cast<IPendingItemNumber*>(child.GetNode()))
                items.Add(item->GetItemNo());
            break;
        default:
            break;
        }
    }
}

void CListView::GetSelectedNodes(VCM::CArray<CNodePtr>& nodes) const
{
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        nodes.Add(GetItemNode(row));
}

// Offers a command, or the question whether to enable it, to the nodes. Several selected rows go
// to the list's node as a group; a single row is tried through that node and then by itself; with
// none selected the list's node takes the row's place. True means that the event goes no further,
// false that the main window gets it.
bool CListView::Route(wxEvent& event, bool command)
{
    const unsigned int id = static_cast<unsigned int>(event.GetId());
    wxUpdateUIEvent* update = command ? nullptr : static_cast<wxUpdateUIEvent*>(&event);
    CNodePtr node = GetNode();
    VCM::CArray<CNodePtr> selected;
    GetSelectedNodes(selected);
    try
    {
        if (selected.GetSize() > 1)
        {
            if (!node.IsOk() || !node->SupportsMultiSelectMenu())
                return false;
            if (command)
                return node->OnListMultiCmd(id, selected, m_oPerspective);
            if (!node->OnListMultiUpdateUI(id, selected))
                return false;
            update->Enable(true);
            return true;
        }
        CNodePtr target = selected.GetSize() == 1 ? selected[0] : node;
        if (!target.IsOk() || !node.IsOk())
            return false;
        if (selected.GetSize() == 0 && IsDestructive(static_cast<int>(id)))
            return false;
        if (command)
        {
            const int windowId = GetId();
            // The first that handles the command ends the chain: the list's node on behalf of the
            // child, then the child itself, then the multiple-selection handler with an array of
            // one.
            bool handled = node->OnChildListCmd(id, m_oPerspective, target) ||
                           target->OnListCmd(id, m_oPerspective);
            if (!handled && node->SupportsMultiSelectMenu())
            {
                VCM::CArray<CNodePtr> one;
                one.Add(target);
                handled = node->OnListMultiCmd(id, one, m_oPerspective);
            }
            // The command may have closed the view: look it up again by its id.
            if (handled && RefreshOnCmd() && wxWindow::FindWindowById(windowId) == this)
                InsertItems();
            return handled;
        }
        if (node->OnChildListUpdateUI(id, target) || target->OnListUpdateUI(id))
        {
            update->Enable(true);
            return true;
        }
        return false;
    }
    catch (EBaseException& e)
    {
        // Counts as handled, so a failed command is reported and not tried again by the main
        // window; a menu entry whose question failed is disabled.
        ReportViewException(e);
        if (update)
            update->Enable(false);
        return true;
    }
}

bool CListView::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    const bool command = type == wxEVT_MENU;
    if ((!command && type != wxEVT_UPDATE_UI) || event.GetId() < ROUTED_FIRST_COMMAND ||
        event.GetId() > ROUTED_LAST_COMMAND)
        return CSavableListCtrl::ProcessEvent(event);
    // The list's own bindings go first, and the nodes see only what these leave. Events outside
    // the routed range have already taken the toolkit's normal way above.
    if (ProcessEventLocally(event))
        return true;
    if (Route(event, command))
        return true;
    return ForwardToMainWindow(event);
}

void CListView::DoEditCheck(bool check)
{
    VCM::CArray<CNodePtr> selected;
    GetSelectedNodes(selected);
    CNodePtr node = GetNode();
    for (int i = 0; i < selected.GetSize(); ++i)
    {
        if (!selected[i].IsOk())
            continue;
        selected[i]->SetChecked(check, true);
        if (node.IsOk())
            node->OnChildChecked(selected[i], check);
    }
    InsertItems();
}

// Reaches only children with a row, so one that a filter hides is not touched here. Unlike
// DoEditCheck it does not tell the list's node through OnChildChecked.
void CListView::CheckAllItems(bool check)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (CNodePtr child = GetItemNode(row); child.IsOk())
            child->SetChecked(check, false);
    InsertItems();
}

void CListView::OnUpdateOpenNewTab(wxUpdateUIEvent& event)
{
    VCM::CArray<CNodePtr> selected;
    GetSelectedNodes(selected);
    event.Enable(selected.GetSize() == 1 && selected[0].IsOk() && selected[0]->CanOpen());
}

void CListView::OnOpenNewTab(wxCommandEvent& event)
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    CNodePtr node = GetItemNode(row);
    if (!node.IsOk() || !m_oPerspective.GetPerspective())
        return;
    try
    {
        CViewHooks::OpenWindow(m_oPerspective, node,
                               event.GetId() == CMENU_OPEN_NEW_TAB ? VIEW_OPEN_NEW_PAGE
                                                                   : VIEW_OPEN_FLOATING);
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
    }
}

void CListView::OnListItemActivated(wxListEvent& event)
{
    if (SkipActivate())
    {
        event.Skip();
        return;
    }
    CNodePtr node = GetItemNode(event.GetIndex());
    if (!node.IsOk())
        return;
    // Even an action that returns false may have removed the node, so the handle is tested and the
    // ID looked up again before the node is opened.
    try
    {
        // A node with no action of its own opens in place of the current page.
        if (!node->OnListActivateItem(m_oPerspective) && node.IsOk() &&
            CNode::FindNode(node->GetID()) && node->CanOpen() && m_oPerspective.GetPerspective())
            CViewHooks::OpenWindow(m_oPerspective, node, VIEW_OPEN_CURRENT);
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
    }
}

void CListView::OnContextMenu(wxContextMenuEvent& event)
{
    // The event gives screen coordinates, or wxDefaultPosition when the menu was asked for from
    // the keyboard. That marker must not be converted, because ShowContextMenu tests for it.
    wxPoint point = event.GetPosition();
    if (point != wxDefaultPosition)
        point = ScreenToClient(point);
    ShowContextMenu(point);
}

void CListView::ShowContextMenu(const wxPoint& point)
{
    SetFocus();
    if (point != wxDefaultPosition)
    {
        // From the mouse: the row under it becomes the selection unless it is part of it.
        // By the rows' rectangles, which are in the control's coordinates like the point.
        long row = -1;
        const long top = std::max(0L, GetTopItem());
        // One row more than a full page is tried, to catch a last row that is only partly in
        // sight. A point below the rows leaves row at -1, which clears the selection and so leads
        // to the list's own menu.
        for (long at = top; at < GetItemCount() && at <= top + GetCountPerPage(); ++at)
        {
            wxRect rect;
            if (GetItemRect(at, rect) && rect.Contains(point))
            {
                row = at;
                break;
            }
        }
        if (row < 0 || !(GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
        {
            for (long at = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); at >= 0;
                 at = GetNextItem(at, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
                SetItemState(at, 0, wxLIST_STATE_SELECTED);
            if (row >= 0)
                SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
    }
    // From the keyboard the menu is for the rows selected now: clearing them would aim the
    // menu's commands at the container.
    CCommonMenu menu(this, m_bChecks, true, true);
    CNodePtr node = GetNode();
    VCM::CArray<CNodePtr> selected;
    GetSelectedNodes(selected);
    if (selected.GetSize() == 1)
    {
        if (selected[0].IsOk())
            selected[0]->PopulateListMenu(menu);
        else
            PopulateDefaultMenu(menu);
        menu.Finalise(selected[0], node, nullptr);
    }
    else if (selected.GetSize() > 1)
    {
        if (node.IsOk() && node->SupportsMultiSelectMenu())
        {
            node->PopulateMultiListMenu(menu, selected);
            menu.Finalise(selected, node, nullptr);
        }
        else
        {
            PopulateDefaultMenu(menu);
            menu.Finalise(CNodePtr(), CNodePtr(), nullptr);
        }
    }
    else
    {
        if (!m_bCanvasMenu)
            return;
        if (node.IsOk())
            node->PopulateListMenu(menu);
        else
            PopulateDefaultMenu(menu);
        menu.Finalise(node, CNodePtr(), nullptr);
    }
    m_pShownMenuForTest = &menu;
    // The menu's command may destroy this list (a page that takes its place): nothing of it is
    // touched after the menu unless it is still there.
    const wxWeakRef<wxWindow> self(this);
    if (CFrameBase* frame = Frame())
    {
        if (point == wxDefaultPosition)
            frame->PopupMenuAt(menu, *this, GetKeyboardMenuRow());
        else
            frame->PopupMenu(menu);
    }
    if (self)
        m_pShownMenuForTest = nullptr;
}

wxRect CListView::GetKeyboardMenuRow()
{
    return CFrameBase::GetKeyboardMenuRow(*this);
}

void CListView::OnLeftDown(wxMouseEvent& event)
{
    if (m_bReadOnly)
        return;
    if (!m_bChecks)
    {
        event.Skip();
        return;
    }
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    // The check box is the left part of the row's image, as wide as the main window's node
    // images: 16, 20 or 24 pixels by their size class.
    int boxWidth = 16;
    if (CFrameBase* frame = Frame())
        if (CImageFactory* images = frame->GetImageFactory())
            boxWidth = images->GetImageSize() == 1 ? 20 : images->GetImageSize() == 2 ? 24 : 16;
    // With a box of 16 pixels, x from 1 to 15 on the icon toggles; other clicks go on to the
    // control and select as usual. A toggle is not passed on, so it leaves the selection as it
    // was.
    if (row < 0 || !(flags & wxLIST_HITTEST_ONITEMICON) || event.GetX() <= 0 ||
        event.GetX() >= boxWidth)
    {
        event.Skip();
        return;
    }
    ToggleCheck(row);
}

void CListView::ToggleCheck(long row)
{
    CNodePtr child = GetItemNode(row);
    CNodePtr node = GetNode();
    if (!child.IsOk() || !child->CanCheck(node))
        return;
    const bool was = child->IsChecked();
    child->SetChecked(!was, true);
    // The state is read back in case the node did not take the change: only a real change repaints
    // the row, while OnChildChecked gets the present state either way.
    if (child->IsChecked() != was)
        RefreshItem(row);
    if (node.IsOk())
        node->OnChildChecked(child, child->IsChecked());
}

void CListView::OnMouseClick(wxMouseEvent& event)
{
    if (!m_bReadOnly)
        event.Skip();
}

void CListView::OnKeyDown(wxKeyEvent& event)
{
    if (m_bReadOnly)
        return;
    OnChar(event);
}

void CListView::OnChar(wxKeyEvent& event)
{
    // Shift+F10 opens the rows' pop-up menu as the Menu key does.
    if (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)
    {
        ShowContextMenu(wxDefaultPosition);
        return;
    }
    if (event.GetKeyCode() == 'A' && event.ControlDown())
    {
        SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        return;
    }
    if (event.GetKeyCode() == WXK_SPACE && m_bChecks)
    {
        // The first selected row decides for all: if it is ticked, the whole selection is
        // unticked, mixed states included. With no selection the row is -1 and nothing happens.
        const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (CNodePtr child = GetItemNode(first); child.IsOk())
            DoEditCheck(!child->IsChecked());
        return;
    }
    event.Skip();
}

void CListView::OnListBeginDrag(wxListEvent&)
{
    CDnDDataObject nodes;
    wxFileDataObject files;
    // A drag carries files or nodes, not both, and files win. Each form needs every selected row
    // to support it: among three rows, one without a file clears asFiles, and the paths gathered
    // so far go unused.
    bool asFiles = true;
    bool asNodes = true;
    int fileCount = 0;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        CNodePtr child = GetItemNode(row);
        if (!child.IsOk())
            return;
        if (asFiles)
        {
            const VCM::CString file = child->GetFileDnDSource();
            if (file.IsEmpty())
                asFiles = false;
            else
            {
                files.AddFile(file);
                ++fileCount;
            }
        }
        if (asNodes)
        {
            if (child->CanDrag())
                nodes.Add(child);
            else
                asNodes = false;
        }
    }
    if (asFiles && fileCount > 0)
    {
        wxDropSource source(files, this);
        source.DoDragDrop(wxDrag_CopyOnly);
    }
    else if (asNodes)
    {
        wxDropSource source(nodes, this);
        source.DoDragDrop(wxDrag_DefaultMove);
    }
}

void CListView::OnMouseMoved(wxMouseEvent& event)
{
    // The control must see the motion too, or it never starts a drag.
    event.Skip();
    if (!Frame())
        return;
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    CNodePtr child = GetItemNode(row);
    VCM::CString text = child.IsOk() ? child->GetToolTip() : VCM::CString();
    // At most ten lines.
    size_t at = 0;
    // Each round finds the next line feed and steps past it, but the tenth stops on it, so the cut
    // comes right after line ten. A text of 12 lines keeps 10; one of 3 lines runs into npos and
    // stays whole.
    for (int lines = 0; lines < 10 && at != wxString::npos; ++lines)
    {
        at = text.find(L'\n', at);
        if (at != wxString::npos && lines < 9)
            ++at;
    }
    if (at != wxString::npos)
        text.erase(at);
    // The tip is looked up each time: a pop-up menu takes it off the control meanwhile.
    wxToolTip* tip = GetToolTip();
    if (text.IsEmpty())
    {
        if (tip)
            UnsetToolTip();
        return;
    }
    if (tip)
        tip->SetTip(text);
    else
        SetToolTip(new wxToolTip(text));
}

} // namespace TARNIX::VWX
