/*
 * Shows a tree with columns on top of a flat virtual list. The tree is a set of linked TRow
 * records under a hidden root; ShowRows flattens the open part of it into m_aShown, and the list
 * asks for texts and images by index into that array. Changes to the tree go through RowsChanged,
 * which rebuilds at once or, inside a CBatch, when the outermost batch ends. Refreshes compare a
 * node's children with its rows and keep the rows that still match; a refresh asked for while
 * another runs is queued. Rows hold node IDs rather than nodes, so a node is looked up again at
 * each use.
 */
#include "vwx/views/VWXTreeListView.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXViewHooks.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/log.h>

#include <algorithm>

namespace TARNIX::VWX
{

// One row of the tree: a node's row, a placeholder (node ID 0) or the hidden root. The
// children are a list of their own, so a row goes in or out beside another in constant time.
struct CTreeListView::TRow
{
    // An ID and not a pointer, so a row can outlive its node: the lookup then finds nothing and
    // the row draws without text.
    unsigned int nodeID = 0; // 0: a placeholder, or the hidden root
    TRow* parent = nullptr;
    TRow* first = nullptr; // first child row
    TRow* last = nullptr;  // last child row
    TRow* prev = nullptr;  // sibling before
    TRow* next = nullptr;  // sibling after
    // The hidden root keeps -1, so the depth of a child is always its parent's plus one and equals
    // the number of indents drawn.
    int depth = -1;        // the top-level row is at 0
    bool expanded = false;
    // Not reset when the row drops out of sight, so it may be stale; GetListRow checks it against
    // m_aShown before use.
    long shown = -1; // its list row when the view showed it last
};

// Delays the rebuild of the list while rows change. Batches nest: with two open, the inner
// destructor takes the count from 2 to 1 and does nothing, the outer one reaches 0 and rebuilds
// once, provided something changed.
class CTreeListView::CBatch
{
public:
    explicit CBatch(CTreeListView& view) : m_rView(view) { ++view.m_nBatch; }
    ~CBatch()
    {
        if (--m_rView.m_nBatch == 0 && m_rView.m_bRowsChanged)
            m_rView.ShowRows();
    }
    CBatch(const CBatch&) = delete;
    CBatch& operator=(const CBatch&) = delete;

private:
    CTreeListView& m_rView;
};

namespace
{

// May be null; callers test it before use.
CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

// Sets a flag for a scope and puts back what it was.
class CFlagScope
{
public:
    // Scopes on the same flag can nest: the inner one finds true and puts true back, so the flag
    // falls when the outermost scope ends.
    explicit CFlagScope(bool& flag) : m_rFlag(flag), m_bWas(flag) { flag = true; }
    ~CFlagScope() { m_rFlag = m_bWas; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_rFlag;
    bool m_bWas;
};

// What column 0 draws for the depth and the expander.
const wchar_t* const INDENT = L"    ";
// OnLeftDown measures these same strings to find the expander, so drawing and hit test must go on
// sharing them.
const wchar_t* const CLOSED = L"\u25B8 ";
const wchar_t* const OPEN = L"\u25BE ";
// Two figure spaces take the place of the expander, so that the text of childless rows starts at
// about the same position as that of their siblings.
const wchar_t* const NO_EXPANDER = L"\u2007\u2007";

} // namespace

// The list is virtual: it stores a row count and no texts, and calls OnGetItemText and
// OnGetItemImage when it paints. Single selection matches the one m_pSelected pointer.
CTreeListView::CTreeListView(wxWindow* parent, CPerspectivePtr psp)
    : CListCtrlBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_NONE, false),
      IWndDetail(psp, IWndDetail::WND_TREE_LIST, false), m_oPerspective(psp), m_pRoot(new TRow)
{
    // The hidden root counts as open for good; Expand and Collapse both refuse to touch it.
    m_pRoot->expanded = true;
    CreateAccelerators();
    Bind(wxEVT_LIST_ITEM_SELECTED, &CTreeListView::OnListItemSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CTreeListView::OnListItemDeselected, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CTreeListView::OnListItemActivated, this);
    Bind(wxEVT_LEFT_DOWN, &CTreeListView::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CTreeListView::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTreeListView::OnContextMenu, this);
    Bind(wxEVT_LIST_COL_CLICK, &CTreeListView::OnColClick, this);
    Bind(wxEVT_MENU, &CTreeListView::OnOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_MENU, &CTreeListView::OnOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
    Bind(wxEVT_UPDATE_UI, &CTreeListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_TAB);
    Bind(wxEVT_UPDATE_UI, &CTreeListView::OnUpdateOpenNewTab, this, CMENU_OPEN_NEW_WINDOW);
}

CTreeListView::~CTreeListView()
{
    wxGetApp().RemoveDeferredRefresh(this);
    ClearNodeItemMap();
    // FreeRow does not announce a change, so no rebuild of the list starts during destruction.
    while (m_pRoot->first)
        FreeRow(m_pRoot->first);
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

// ---- the tree of rows ----

CTreeListView::TRow* CTreeListView::RowOf(const wxTreeListItem& item) const
{
    // The item's ID is the address of the TRow itself. An item is therefore valid only as long as
    // its row exists, and one kept across a refresh must be checked against the node maps before
    // it is used.
    return item.IsOk() ? reinterpret_cast<TRow*>(item.GetID()) : nullptr;
}

wxTreeListItem CTreeListView::ItemOf(TRow* row)
{
    return wxTreeListItem(reinterpret_cast<wxTreeListModelNode*>(row));
}

wxTreeListItem CTreeListView::GetRootItem() const
{
    return ItemOf(m_pRoot.get());
}

wxTreeListItem CTreeListView::GetTopItem() const
{
    // A null item when the tree is empty, because the root then has no first child.
    return ItemOf(m_pRoot->first);
}

wxTreeListItem CTreeListView::GetItemParent(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    // For a top-level row this is the hidden root, not a null item; SyncToNode stops its climb
    // there.
    return ItemOf(row ? row->parent : nullptr);
}

wxTreeListItem CTreeListView::GetFirstChild(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    return ItemOf(row ? row->first : nullptr);
}

wxTreeListItem CTreeListView::GetNextSibling(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    return ItemOf(row ? row->next : nullptr);
}

// Links a new row among the children of `parent`. With rows A and B present, `first` puts it
// before A, a `previous` of A puts it between them, and neither puts it after B. Both ends of the
// list are kept right by writing to the parent where there is no neighbour.
CTreeListView::TRow* CTreeListView::NewRow(TRow* parent, TRow* previous, bool first,
                                           unsigned int nodeID)
{
    TRow* row = new TRow;
    row->nodeID = nodeID;
    row->parent = parent;
    row->depth = parent->depth + 1;
    if (first)
        previous = nullptr;
    else if (!previous)
        previous = parent->last;
    row->prev = previous;
    row->next = previous ? previous->next : parent->first;
    (row->prev ? row->prev->next : parent->first) = row;
    (row->next ? row->next->prev : parent->last) = row;
    // Outside a batch this rebuilds the list at once, so callers that add many rows hold a CBatch.
    RowsChanged();
    return row;
}

// Frees the row with all rows below it and unlinks it. The node maps and m_aShown are not touched:
// the caller clears those entries and has the list rebuilt, otherwise they would point at freed
// memory.
void CTreeListView::FreeRow(TRow* row)
{
    while (row->first)
        FreeRow(row->first);
    if (m_pSelected == row)
        m_pSelected = nullptr;
    (row->prev ? row->prev->next : row->parent->first) = row->next;
    (row->next ? row->next->prev : row->parent->last) = row->prev;
    delete row;
}

void CTreeListView::RowsChanged()
{
    m_bRowsChanged = true;
    if (m_nBatch == 0)
        ShowRows();
}

void CTreeListView::ShowRows()
{
    // Cleared before the rebuild, so that a change reported from here on is noticed as a new one.
    m_bRowsChanged = false;
    m_aShown.clear();
    AddShownRows(m_pRoot.get());
    // The state changes below raise selection events; the flag makes the handlers ignore them, so
    // they do not overwrite m_pSelected or select the node again.
    CFlagScope setting(m_bSettingSelection);
    SetItemCount(static_cast<long>(m_aShown.size()));
    if (!m_aShown.empty())
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Row positions may have moved, so the highlight is set again from the remembered row. A
    // selected row that is not in sight stays selected but has no highlight.
    const long selected = GetListRow(ItemOf(m_pSelected));
    if (selected >= 0)
        SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxListCtrl::Refresh();
}

// Appends the rows below `parent` depth first, which puts the children of an open row directly
// after it. Sorting works on one level at a time, so rows never leave their parent.
void CTreeListView::AddShownRows(TRow* parent)
{
    auto add = [this](TRow* row)
    {
        row->shown = static_cast<long>(m_aShown.size());
        m_aShown.push_back(row);
        if (row->expanded && row->first)
            AddShownRows(row);
    };
    if (m_nSortCol < 0)
    {
        for (TRow* row = parent->first; row; row = row->next)
            add(row);
        return;
    }
    // The keys are read once before the sort. Asking the nodes inside the comparison would repeat
    // the work and could throw in the middle of sorting.
    std::vector<std::pair<VCM::CString, TRow*>> level;
    for (TRow* row = parent->first; row; row = row->next)
    {
        CNodePtr node(row->nodeID ? CNode::FindNode(row->nodeID) : nullptr);
        VCM::CString key;
        try
        {
            if (node.IsOk())
                key = GetColumnText(m_nSortCol, node);
        }
        catch (EBaseException&)
        {
            // A node that cannot give its text sorts as an empty text and keeps its row.
        }
        level.emplace_back(key, row);
    }
    const bool reverse = m_bSortReverse;
    // Rows with equal keys keep their tree order in both directions, because the reversed sort
    // swaps the operands of the comparison instead of reversing the result.
    std::stable_sort(level.begin(), level.end(),
                     [reverse](const auto& a, const auto& b)
                     {
                         return reverse ? VCM::StringCompare(b.first, a.first, true, true) < 0
                                        : VCM::StringCompare(a.first, b.first, true, true) < 0;
                     });
    for (const auto& entry : level)
        add(entry.second);
}

void CTreeListView::OnColClick(wxListEvent& event)
{
    const int col = event.GetColumn();
    if (col < 0 || col >= GetColumnCount())
        return;
    // The first click on a column sorts it forwards, the second in reverse, the third forwards
    // again. A click on another column starts forwards. This line has to come before m_nSortCol is
    // overwritten.
    m_bSortReverse = col == m_nSortCol && !m_bSortReverse;
    m_nSortCol = col;
    ShowSortIndicator(m_nSortCol, !m_bSortReverse);
    RowsChanged();
}

long CTreeListView::GetListRow(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    // A stored position counts only if m_aShown still holds this very row there. A row that was at
    // 5 before its parent closed finds another row, or the end of the array, at 5 and gives -1.
    if (!row || row->shown < 0 || row->shown >= static_cast<long>(m_aShown.size()) ||
        m_aShown[static_cast<size_t>(row->shown)] != row)
        return -1;
    return row->shown;
}

wxTreeListItem CTreeListView::AppendItem(const wxTreeListItem& parent, CNodePtr node)
{
    TRow* at = RowOf(parent);
    if (!at || !node.IsOk())
        return wxTreeListItem();
    const wxTreeListItem item = ItemOf(NewRow(at, nullptr, false, node->GetID()));
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::PrependItem(const wxTreeListItem& parent, CNodePtr node)
{
    TRow* at = RowOf(parent);
    if (!at || !node.IsOk())
        return wxTreeListItem();
    const wxTreeListItem item = ItemOf(NewRow(at, nullptr, true, node->GetID()));
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::InsertItem(const wxTreeListItem& parent,
                                         const wxTreeListItem& previous, CNodePtr node)
{
    TRow* at = RowOf(parent);
    TRow* after = RowOf(previous);
    // A `previous` with another parent is refused, as linking after it would tie two child lists
    // together. A null `previous` means the front here, whereas AppendItem goes to the end.
    if (!at || !node.IsOk() || (after && after->parent != at))
        return wxTreeListItem();
    const wxTreeListItem item = ItemOf(NewRow(at, after, !after, node->GetID()));
    FinishNewItem(item, node);
    return item;
}

wxTreeListItem CTreeListView::AppendDummyItem(const wxTreeListItem& parent)
{
    TRow* at = RowOf(parent);
    return at ? ItemOf(NewRow(at, nullptr, false, 0)) : wxTreeListItem();
}

// Gives a new row its map entry and, where needed, a placeholder child. The placeholder makes the
// expander appear and lets Expand work before the children are loaded. A leaf gets none, nor does
// a node that is loaded and known to have no children.
void CTreeListView::FinishNewItem(const wxTreeListItem& item, CNodePtr node)
{
    RegisterNodeItem(node, item);
    UpdateItem(item, node);
    if (!node->IsTreeLeaf() && !(node->IsInitialised() && node->GetChildCount() == 0))
        AppendDummyItem(item);
}

void CTreeListView::DeleteItem(const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    if (!row || row == m_pRoot.get())
        return;
    CBatch batch(*this);
    // Children go through DeleteItem as well, so that their map entries are removed with them.
    while (row->first)
        DeleteItem(ItemOf(row->first));
    // Has to happen before FreeRow, since it reads the node ID from the row.
    UnregisterNodeItem(item);
    FreeRow(row);
    RowsChanged();
}

void CTreeListView::DeleteAllItems()
{
    while (m_pRoot->first)
        FreeRow(m_pRoot->first);
    ClearNodeItemMap();
    m_pSelected = nullptr;
    RowsChanged();
}

void CTreeListView::UpdateItem(const wxTreeListItem& item, CNodePtr node)
{
    // Texts and images are asked of the node when the row is drawn: a row on the screen is
    // drawn again.
    if (!node.IsOk())
        return;
    const long row = GetListRow(item);
    // While a rebuild is pending the list positions are out of date, and the rebuild repaints
    // everything anyway.
    if (row >= 0 && !m_bRowsChanged)
        RefreshItem(row);
}

VCM::CString CTreeListView::GetItemText(const wxTreeListItem& item, int col)
{
    CNodePtr node = GetNodeFromItemId(item);
    return node.IsOk() ? GetColumnText(col, node) : VCM::CString();
}

bool CTreeListView::IsExpanded(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    return row && row->expanded;
}

void CTreeListView::Expand(const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    // A row without a child, not even a placeholder, has nothing to open.
    if (!row || row == m_pRoot.get() || row->expanded || !row->first)
        return;
    const unsigned int id = row->nodeID;
    OnItemExpanding(row);
    // The expansion may have taken the row away: look it up again.
    wxTreeListItem again;
    std::vector<wxTreeListItem> rows;
    CNodePtr node(CNode::FindNode(id));
    // Checks that this same row is still registered for the node, either as its one row or among
    // several. `row` must not be read before this holds.
    const bool live =
        (GetItemIdFromNode(node, again) && RowOf(again) == row) ||
        (GetItemIdsFromNode(node, rows) && std::find(rows.begin(), rows.end(), item) != rows.end());
    // Loading may have removed the placeholder and brought no children; the row then stays closed
    // and loses its expander.
    if (!live || !row->first)
        return;
    row->expanded = true;
    RowsChanged();
}

void CTreeListView::Collapse(const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    if (!row || row == m_pRoot.get() || !row->expanded)
        return;
    row->expanded = false;
    // A selection at any depth below the closing row moves up to that row, so that it does not
    // stay on a row out of sight.
    for (TRow* at = m_pSelected; at; at = at->parent)
        if (at->parent == row)
        {
            m_pSelected = row;
            break;
        }
    RowsChanged();
}

wxTreeListItem CTreeListView::GetSelection() const
{
    return ItemOf(m_pSelected);
}

void CTreeListView::Select(const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    // The hidden root cannot be selected; asking for it clears the selection.
    if (row == m_pRoot.get())
        row = nullptr;
    m_pSelected = row;
    // Positions are not final while a batch is open. The row is only remembered here, and ShowRows
    // highlights it at the end, without scrolling to it.
    if (m_nBatch > 0 || m_bRowsChanged)
    {
        m_bRowsChanged = true;
        return;
    }
    CFlagScope setting(m_bSettingSelection);
    if (!m_aShown.empty())
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    const long shown = GetListRow(item);
    if (shown >= 0)
    {
        SetItemState(shown, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(shown);
    }
}

// ---- what a list row shows, asked when it is drawn ----

wxString CTreeListView::Prefix(const TRow* row) const
{
    wxString prefix;
    for (int i = 0; i < row->depth; ++i)
        prefix += INDENT;
    prefix += row->first ? (row->expanded ? OPEN : CLOSED) : NO_EXPANDER;
    return prefix;
}

wxString CTreeListView::OnGetItemText(long index, long column) const
{
    if (index < 0 || index >= static_cast<long>(m_aShown.size()))
        return wxString();
    const TRow* row = m_aShown[static_cast<size_t>(index)];
    CNodePtr node(row->nodeID ? CNode::FindNode(row->nodeID) : nullptr);
    if (!node.IsOk())
        return column == 0 ? Prefix(row) : wxString();
    // Asked while the row is painted: a node that fails shows an empty cell.
    wxString text;
    try
    {
        // The cast is needed because the list calls this as a const function while GetColumnText
        // is not const.
        text = const_cast<CTreeListView*>(this)->GetColumnText(static_cast<int>(column), node);
    }
    catch (EBaseException&)
    {
        // The cell stays empty; the painting of the other rows goes on.
    }
    return column == 0 ? Prefix(row) + text : text;
}

int CTreeListView::OnGetItemImage(long index) const
{
    if (index < 0 || index >= static_cast<long>(m_aShown.size()))
        return -1;
    const TRow* row = m_aShown[static_cast<size_t>(index)];
    CNodePtr node(row->nodeID ? CNode::FindNode(row->nodeID) : nullptr);
    if (!node.IsOk())
        return -1;
    try
    {
        return const_cast<CTreeListView*>(this)->GetItemImage(node, row->expanded);
    }
    catch (EBaseException&)
    {
        return -1;
    }
}

int CTreeListView::OnGetItemColumnImage(long index, long column) const
{
    return column == 0 ? OnGetItemImage(index) : -1;
}

// ---- population ----

void CTreeListView::Populate()
{
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return;
    if (node->GetSortCol() < 0)
        node->SetSortCol(0, false);
    // Rows go before columns, so that the list has nothing to draw while its columns are replaced.
    DeleteAllItems();
    DeleteAllColumns();
    // A rebuilt view starts in the nodes' own order, whatever column was sorted before.
    m_nSortCol = -1;
    m_bSortReverse = false;
    const int columns = std::max(1, node->GetListColCount());
    for (int col = 0; col < columns; ++col)
    {
        int width = node->GetListColWidth(col);
        if (width <= 0)
            width = wxLIST_AUTOSIZE_USEHEADER;
        wxListColumnFormat align = wxLIST_FORMAT_LEFT;
        switch (node->GetListColFormat(col))
        {
        case 1:
            align = wxLIST_FORMAT_RIGHT;
            break;
        case 2:
            align = wxLIST_FORMAT_CENTRE;
            break;
        default:
            break;
        }
        InsertColumn(col, node->GetListColHeader(col), align, width);
    }
    if (CFrameBase* frame = Frame())
        SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    {
        // The batch covers the loading, opening and selecting of the top row, so the list is built
        // once at the closing brace.
        CBatch batch(*this);
        const wxTreeListItem top = AppendItem(GetRootItem(), node);
        if (!top.IsOk())
            return;
        DoItemExpanding(node, top);
        // Loading can refresh the view and replace the top row; it is opened and selected only if
        // it is still the same one.
        if (RowOf(GetTopItem()) == RowOf(top))
        {
            Expand(top);
            Select(top);
        }
    }
    // Stands after the batch because automatic widths are measured on rows the list already has.
    FitColumns();
    ShowListStatus();
}

VCM::CString CTreeListView::GetListStatusText()
{
    CNodePtr node = GetNode();
    return node.IsOk() ? node->GetStatusText() : VCM::CString();
}

void CTreeListView::ShowListStatus()
{
    // Only a view on the screen speaks for the window, as a list does: its count follows what
    // it shows, also after a refresh that brought new rows.
    if (CFrameBase* frame = Frame(); frame && IsShownOnScreen())
        frame->SetListStatusText(GetListStatusText());
}

void CTreeListView::FitColumns()
{
    // Columns without a width of their own fit the rows in sight and their header; column 0
    // keeps room for two levels more.
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return;
    for (int col = 0; col < GetColumnCount(); ++col)
    {
        if (node->GetListColWidth(col) > 0)
            continue;
        // Measures the rows first and then the header, and takes the wider. Rows of 120 and a
        // header of 80 give 180 in column 0 and 130 in any other.
        SetColumnWidth(col, wxLIST_AUTOSIZE);
        const int rows = GetColumnWidth(col);
        SetColumnWidth(col, wxLIST_AUTOSIZE_USEHEADER);
        const int header = GetColumnWidth(col);
        SetColumnWidth(col, std::max(rows, header) + (col == 0 ? 60 : 10));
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
    for (int col = 0; col < GetColumnCount(); ++col)
        node->SetListColWidth(col, GetColumnWidth(col));
}

void CTreeListView::OnNavigateAway(bool closing)
{
    // Widths are saved while the node is still set, since SetNode below takes away the place they
    // are written to.
    if (GetNode().IsOk())
        SaveColWidths();
    DeleteAllItems();
    // Refreshes still waiting belong to the node being left and must not run on the next one.
    m_oQueued.Clear();
    SetNode(CNodePtr());
    if (!closing)
        CViewHooks::ReleaseView(m_oPerspective, this);
}

// ---- rows by node ----

void CTreeListView::RegisterNodeItem(CNodePtr node, const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    if (!node.IsOk() || !row)
        return;
    const unsigned int id = node->GetID();
    auto multi = m_oNodeMultiItems.find(id);
    if (multi != m_oNodeMultiItems.end())
    {
        multi->second.push_back(row);
        return;
    }
    auto one = m_oNodeItems.find(id);
    if (one != m_oNodeItems.end())
    {
        m_oNodeMultiItems[id] = {one->second, row};
        m_oNodeItems.erase(one);
        return;
    }
    m_oNodeItems[id] = row;
}

void CTreeListView::UnregisterNodeItem(const wxTreeListItem& item)
{
    TRow* row = RowOf(item);
    if (!row || row->nodeID == 0)
        return;
    const unsigned int id = row->nodeID;
    auto one = m_oNodeItems.find(id);
    if (one != m_oNodeItems.end())
    {
        if (one->second == row)
            m_oNodeItems.erase(one);
        return;
    }
    auto multi = m_oNodeMultiItems.find(id);
    if (multi == m_oNodeMultiItems.end())
        return;
    auto& rows = multi->second;
    auto found = std::find(rows.begin(), rows.end(), row);
    if (found == rows.end())
        return;
    rows.erase(found);
    // With one row left the node moves back to the single map, where GetItemIdFromNode can find it
    // again.
    if (rows.size() == 1)
    {
        m_oNodeItems[id] = rows.front();
        m_oNodeMultiItems.erase(multi);
    }
}

CNodePtr CTreeListView::GetNodeFromItemId(const wxTreeListItem& item) const
{
    TRow* row = RowOf(item);
    return CNodePtr(row && row->nodeID ? CNode::FindNode(row->nodeID) : nullptr);
}

// Finds nodes that have exactly one row. For a node shown in several places the result is false
// and GetItemIdsFromNode has to be asked.
bool CTreeListView::GetItemIdFromNode(CNodePtr node, wxTreeListItem& item) const
{
    if (!node.IsOk())
        return false;
    auto found = m_oNodeItems.find(node->GetID());
    if (found == m_oNodeItems.end())
        return false;
    item = ItemOf(found->second);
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
    for (TRow* row : found->second)
        items.push_back(ItemOf(row));
    return true;
}

CNodePtr CTreeListView::GetSelectedNode() const
{
    return GetNodeFromItemId(GetSelection());
}

bool CTreeListView::GetFirstChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos)
{
    // The filter of the child walk depends on the top-level window, so its ID is passed along, or
    // 0 without a parent. GetNextChildItem must pass the same ID to continue the same walk.
    wxWindow* top = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    return node->GetFirstFilteredListChildItem(child, pos, top ? top->GetId() : 0);
}

bool CTreeListView::GetNextChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos)
{
    wxWindow* top = GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr;
    return node->GetNextFilteredListChildItem(child, pos, top ? top->GetId() : 0);
}

// ---- expansion and refresh ----

void CTreeListView::OnItemExpanding(TRow* row)
{
    const wxTreeListItem item = ItemOf(row);
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk())
        return;
    // Taken now because the row may be gone once the node has expanded.
    const unsigned int id = row->nodeID;
    try
    {
        node->DoTreeExpansion(m_oPerspective);
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
    }
    // The node's own expansion may have refreshed the view: the row must still be there.
    wxTreeListItem again;
    std::vector<wxTreeListItem> rows;
    if (!CNode::FindNode(id))
        return;
    if ((GetItemIdFromNode(node, again) && RowOf(again) == row) ||
        (GetItemIdsFromNode(node, rows) && std::find(rows.begin(), rows.end(), item) != rows.end()))
        DoItemExpanding(node, item);
}

// Loads the node's children and brings the rows below `item` in line with them. m_bRefreshing is
// set during both steps, so a refresh triggered from inside is queued instead of changing the rows
// halfway.
void CTreeListView::DoItemExpanding(CNodePtr node, const wxTreeListItem& item)
{
    wxGetApp().BeginBusyCursor();
    Freeze();
    {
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
    // Loading can delete the node itself, so it is looked up by ID before its rows are touched.
    if (CNode::FindNode(node->GetID()))
    {
        CFlagScope refreshing(m_bRefreshing);
        DoRefresh(node, item, false, true);
    }
    // The scopes have put the flag back by now. If it is still set, this call runs inside an outer
    // refresh, which runs the queue when it is done.
    if (!m_bRefreshing)
        RunQueuedRefreshes();
}

// Refreshes the node and the view's own node, then updates the rows. The view's node is always
// refreshed recursively from the top row; another node is updated at each of its rows. An invalid
// node refreshes just the view's node and updates no rows.
void CTreeListView::Refresh(CNodePtr node, bool recursive)
{
    if (m_bRefreshing)
    {
        if (node.IsOk())
            m_oQueued.Add(node->GetID(), recursive);
        return;
    }
    {
        CFlagScope refreshing(m_bRefreshing);
        CBatch batch(*this);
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
            if (GetTopItem().IsOk())
                DoRefresh(view, GetTopItem(), true, false);
        }
        else if (GetItemIdFromNode(node, item))
            DoRefresh(node, item, recursive, false);
        else
        {
            std::vector<wxTreeListItem> rows;
            if (GetItemIdsFromNode(node, rows))
                for (const wxTreeListItem& row : rows)
                    DoRefresh(node, row, recursive, false);
        }
    }
    // Runs after the flag and the batch are released. Inside the block above, each queued refresh
    // would be put back in the queue.
    RunQueuedRefreshes();
    ShowListStatus();
}

void CTreeListView::RunQueuedRefreshes()
{
    m_oQueued.Run([this](CNodePtr node, bool recursive) { Refresh(node, recursive); });
}

void CTreeListView::DoRefresh(CNodePtr node, const wxTreeListItem& item, bool recursive,
                              bool forced)
{
    if (!node.IsOk() || !item.IsOk())
        return;
    CAppDisabler busy;
    CBatch batch(*this);
    try
    {
        UpdateItem(item, node);
        DoRefreshChildren(node, item, forced);
        if (recursive && node->IsInitialised())
        {
            // The child items are collected first, so that the loop does not follow sibling links
            // while rows are being updated.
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
    // The rows drawn now may show new texts.
    m_bRowsChanged = true;
}

// Walks the node's children and its rows side by side, keeping the rows that match so that they
// stay open and selected. With rows A, B, C and children B, D, C: B is found and A before it is
// deleted, D is inserted after B, and C is found again. If two children swap places, one row is
// deleted and made anew, which closes it.
void CTreeListView::DoRefreshChildren(CNodePtr node, const wxTreeListItem& item, bool forced)
{
    TRow* row = RowOf(item);
    if (!row)
        return;
    if (forced)
        node->Refresh(0, false, false);
    else if (!node->IsInitialised())
        return;
    CBatch batch(*this);
    TRow* previous = nullptr;
    TRow* cursor = row->first;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstChildItem(node, child, pos); more;
         more = GetNextChildItem(node, child, pos))
    {
        if (!child.IsOk() || !IncludeChildNode(child))
            continue;
        if (cursor)
        {
            const unsigned int id = child->GetID();
            TRow* match = nullptr;
            // Searches from the cursor onwards and stops at a placeholder. Rows before the cursor
            // are already settled and must not match again.
            for (TRow* at = cursor; at && at->nodeID != 0; at = at->next)
                if (at->nodeID == id)
                {
                    match = at;
                    break;
                }
            if (match)
            {
                // The rows between the last settled row and the match belong to children that are
                // gone or moved. The next pointer is read before the row is deleted.
                TRow* gone = previous ? previous->next : row->first;
                while (gone && gone != match)
                {
                    TRow* next = gone->next;
                    DeleteItem(ItemOf(gone));
                    gone = next;
                }
                UpdateItem(ItemOf(match), child);
                previous = match;
            }
            else
                previous = RowOf(previous ? InsertItem(item, ItemOf(previous), child)
                                          : PrependItem(item, child));
        }
        else
            previous = RowOf(previous ? InsertItem(item, ItemOf(previous), child)
                                      : AppendItem(item, child));
        if (!previous)
            break;
        cursor = previous->next;
    }
    // Whatever is left after the last child is out of date, including the placeholder when
    // children have just been loaded ahead of it.
    while (cursor)
    {
        TRow* next = cursor->next;
        DeleteItem(ItemOf(cursor));
        cursor = next;
    }
}

// ---- selection ----

bool CTreeListView::SelectNode(CNodePtr node)
{
    wxTreeListItem item;
    if (!GetItemIdFromNode(node, item))
        return false;
    Select(item);
    return true;
}

// Works for a node that already has a single row; it does not load branches to find one. Returns
// true once that row was found, even if opening its parents replaced it.
bool CTreeListView::SyncToNode(CNodePtr node)
{
    wxTreeListItem item;
    if (!GetItemIdFromNode(node, item))
        return false;
    // Outermost first: each level is loaded before the one below it is opened.
    std::vector<wxTreeListItem> path;
    // The path includes the row itself, so the target is opened along with its parents.
    for (wxTreeListItem at = item; at.IsOk() && at != GetRootItem(); at = GetItemParent(at))
        path.push_back(at);
    for (auto at = path.rbegin(); at != path.rend(); ++at)
        if (!IsExpanded(*at))
            Expand(*at);
    // Looked up again because opening the levels may have replaced the row.
    if (GetItemIdFromNode(node, item))
        Select(item);
    return true;
}

void CTreeListView::OnListItemSelected(wxListEvent& event)
{
    if (m_bSettingSelection)
        return;
    const long index = event.GetIndex();
    if (index < 0 || index >= static_cast<long>(m_aShown.size()))
        return;
    m_pSelected = m_aShown[static_cast<size_t>(index)];
    // While the application is waiting, the selection is remembered but not passed on to the node.
    if (wxGetApp().GetWaitCount() != 0)
        return;
    try
    {
        DoItemSelected(ItemOf(m_pSelected), false);
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Handled exception during tree item selection (%s)",
                   wxString(e.GetErrorMessage()));
    }
    wxGetApp().EnableWindowsAfterYield(true);
}

void CTreeListView::OnListItemDeselected(wxListEvent& event)
{
    if (m_bSettingSelection)
        return;
    const long index = event.GetIndex();
    // The selection is cleared only if the row losing it is the remembered one, so a late event
    // for the old row cannot wipe out a new selection.
    if (index >= 0 && index < static_cast<long>(m_aShown.size()) &&
        m_aShown[static_cast<size_t>(index)] == m_pSelected)
        m_pSelected = nullptr;
}

void CTreeListView::OnListItemActivated(wxListEvent& event)
{
    const long index = event.GetIndex();
    if (index < 0 || index >= static_cast<long>(m_aShown.size()))
        return;
    const wxTreeListItem item = ItemOf(m_aShown[static_cast<size_t>(index)]);
    // A row with children (or a placeholder) opens or closes.
    if (GetFirstChild(item).IsOk())
    {
        if (IsExpanded(item))
            Collapse(item);
        else
            Expand(item);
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

void CTreeListView::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const long index = HitTest(event.GetPosition(), flags);
    if (index < 0 || index >= static_cast<long>(m_aShown.size()))
    {
        event.Skip();
        return;
    }
    TRow* row = m_aShown[static_cast<size_t>(index)];
    wxRect rect;
    if (!row->first || !GetItemRect(index, rect, wxLIST_RECT_LABEL))
    {
        event.Skip();
        return;
    }
    // The expander follows the indentation at the start of the row's label.
    wxString indent;
    // Rebuilds the indentation Prefix drew and measures it in the list's font. If the label starts
    // at 10, the indent is 24 wide and the expander 12, then `from` is 34 and `to` is 50, and
    // clicks from 32 to 50 open or close the row.
    for (int i = 0; i < row->depth; ++i)
        indent += INDENT;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const int from = rect.x + dc.GetTextExtent(indent).GetWidth();
    const int to = from + dc.GetTextExtent(row->expanded ? OPEN : CLOSED).GetWidth() + 4;
    if (event.GetX() < from - 2 || event.GetX() > to)
    {
        event.Skip();
        return;
    }
    // The event is not skipped here, so a click on the expander does not also select the row.
    if (row->expanded)
        Collapse(ItemOf(row));
    else
        Expand(ItemOf(row));
}

void CTreeListView::OnKeyDown(wxKeyEvent& event)
{
    TRow* row = m_pSelected;
    // Shift+F10 opens the row's pop-up menu as the Menu key does.
    if (row && event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)
    {
        ShowContextMenu(true);
        return;
    }
    if (!row || event.HasAnyModifiers())
    {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode())
    {
    case WXK_RIGHT:
    case WXK_NUMPAD_ADD:
    case '+':
        // Right opens a closed row and, on an open one, steps to the first child; the plus keys
        // only open. The key counts as handled even if nothing happens, so the list does not react
        // to it as well.
        if (row->first && !row->expanded)
            Expand(ItemOf(row));
        else if (row->expanded && row->first && event.GetKeyCode() == WXK_RIGHT)
            Select(ItemOf(row->first));
        return;
    case WXK_LEFT:
    case WXK_NUMPAD_SUBTRACT:
    case '-':
        // Left closes an open row, otherwise it goes to the parent. A top-level row stays where it
        // is, because its parent is the hidden root.
        if (row->expanded)
            Collapse(ItemOf(row));
        else if (row->parent != m_pRoot.get() && event.GetKeyCode() == WXK_LEFT)
            Select(ItemOf(row->parent));
        return;
    default:
        event.Skip();
    }
}

// ---- menus and commands ----

void CTreeListView::ShowContextMenu(bool byKeyboard)
{
    SetFocus();
    CCommonMenu menu(this, false, false, true);
    const wxTreeListItem item = GetSelection();
    if (item.IsOk())
    {
        try
        {
            // The row is announced as selected before the menu is filled, so the entries are built
            // for the current selection.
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
    CFrameBase* frame = Frame();
    if (!frame)
        return;
    if (!byKeyboard)
    {
        frame->PopupMenu(menu);
        return;
    }
    wxRect rect;
    const auto shown = std::find(m_aShown.begin(), m_aShown.end(), m_pSelected);
    // If the selected row is not in the list, the menu is placed with an empty rectangle.
    if (!m_pSelected || shown == m_aShown.end() ||
        !GetItemRect(static_cast<long>(shown - m_aShown.begin()), rect, wxLIST_RECT_LABEL))
        rect = wxRect();
    frame->PopupMenuAt(menu, *this, rect);
}

void CTreeListView::OnOpenNewTab(wxCommandEvent& event)
{
    CNodePtr node = GetSelectedNode();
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
            // The view's node is asked first and may take the command for its child; the selected
            // node gets it only if the view's node declines.
            const bool handled = (view.IsOk() && view->OnChildListCmd(id, m_oPerspective, node)) ||
                                 node->OnListCmd(id, m_oPerspective);
            wxGetApp().EnableWindowsAfterYield(true);
            return handled;
        }
        if ((view.IsOk() && view->OnChildListUpdateUI(id, node)) || node->OnListUpdateUI(id))
        {
            static_cast<wxUpdateUIEvent&>(event).Enable(true);
            return true;
        }
        return false;
    }
    catch (EBaseException& e)
    {
        ReportViewException(e);
        // A node that fails while its entry is being updated leaves the entry disabled. Returning
        // true ends the routing, so the event is not passed on after an error was reported.
        if (!command)
            static_cast<wxUpdateUIEvent&>(event).Enable(false);
        return true;
    }
}

bool CTreeListView::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    const bool command = type == wxEVT_MENU;
    // While rows are being refreshed, or for events outside the routed command range, the normal
    // handling applies and no node is asked.
    if (m_bRefreshing || (!command && type != wxEVT_UPDATE_UI) ||
        event.GetId() < ROUTED_FIRST_COMMAND || event.GetId() > ROUTED_LAST_COMMAND)
        return CListCtrlBase::ProcessEvent(event);
    // The order decides who wins: the view's own handlers, such as the new tab command, then the
    // nodes through Route, and the main window last.
    if (ProcessEventLocally(event))
        return true;
    if (Route(event, command))
        return true;
    return ForwardToMainWindow(event);
}

} // namespace TARNIX::VWX
