#pragma once

// The tree-list view: a node as the one top-level row, its descendants below it, each row
// with the node's columns. Levels load when their row is expanded; a refresh merges a node's
// current children into the existing rows, so rows whose nodes stay keep their expansion,
// selection and subtrees (the same merge as the tree view's). One row selected at most; no
// check boxes, no drag and drop.
//
// Rows. The view keeps the tree of rows itself (each row the ID of its node, never a pointer)
// and shows the rows of the expanded levels through a virtual report list: the texts and
// images of a row are asked of its node only when the row is drawn, and expanding, merging or
// collapsing a level of 100,000 rows costs one pass over them. Column 0 draws the row's depth
// as indentation with an expander ("+" closed, "-" open) before the text; a click on the
// expander, Right and Left, or "+" and "-" open and close a row; Enter or a double click on a
// row with children opens or closes it, on a row without children activates its node. A click
// on a column header shows each level sorted by that column's texts (again: backwards); the
// rows themselves keep the node's order, so merges are not disturbed by it.
//
// The rows are named by wxTreeListItem handles, valid while their row exists. A row is found
// by node ID: one row per node in the usual case, several only for a node shown more than
// once. A refresh asked while the view refreshes or expands is queued and run when that ends.
// A view made without a perspective lists itself with the main window, so node refreshes
// reach it.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXListCtrlBase.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/listbase.h>
#include <wx/treelist.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace TARNIX
{
class EBaseException;
}

namespace TARNIX::VWX
{

class CTreeListView : public CListCtrlBase, public IWndDetail
{
public:
    CTreeListView(wxWindow* parent, CPerspectivePtr psp);
    ~CTreeListView() override;

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }

    void Populate() override;
    // What the status bar says of the view: its node's text (empty for a node that counts
    // nothing).
    VCM::CString GetListStatusText();
    using CListCtrlBase::Refresh; // the window's own repaint stays callable
    void Refresh(CNodePtr node, bool recursive) override;
    void DoRefresh() override {}
    void OnNavigateAway(bool closing) override;
    virtual bool SyncToNode(CNodePtr node);
    virtual bool SelectNode(CNodePtr node);
    virtual bool GetFirstChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos);
    virtual bool GetNextChildItem(CNodePtr node, CNodePtr& child, unsigned int& pos);
    virtual bool IncludeChildNode(CNodePtr) { return true; }
    virtual VCM::CString GetColumnText(int col, CNodePtr node);
    virtual void SaveColWidths();
    virtual int GetItemImage(CNodePtr node, bool expanded);
    virtual void DoItemSelected(const wxTreeListItem&, bool) {}
    wxWindow* GetWxWnd() override { return this; }

    CNodePtr GetSelectedNode() const;
    CNodePtr GetNodeFromItemId(const wxTreeListItem& item) const;
    bool GetItemIdFromNode(CNodePtr node, wxTreeListItem& item) const;
    bool GetItemIdsFromNode(CNodePtr node, std::vector<wxTreeListItem>& items) const;
    // The top-level row; invalid before Populate.
    wxTreeListItem GetTopItem() const;

    // ---- the rows, as a tree ----
    // The hidden row above the top-level row.
    wxTreeListItem GetRootItem() const;
    wxTreeListItem GetItemParent(const wxTreeListItem& item) const;
    wxTreeListItem GetFirstChild(const wxTreeListItem& item) const;
    wxTreeListItem GetNextSibling(const wxTreeListItem& item) const;
    // What a cell shows: its node's column text; empty for a placeholder.
    VCM::CString GetItemText(const wxTreeListItem& item, int col = 0);
    bool IsExpanded(const wxTreeListItem& item) const;
    // Opens a row as a click on its expander does: its node loads its children first.
    void Expand(const wxTreeListItem& item);
    void Collapse(const wxTreeListItem& item);
    // The one selected row; invalid when none is selected.
    wxTreeListItem GetSelection() const;
    // Selects a row (shown once its ancestors are open).
    void Select(const wxTreeListItem& item);
    // The list row that shows a row now; -1 when it is in a closed level.
    long GetListRow(const wxTreeListItem& item) const;

    wxTreeListItem AppendItem(const wxTreeListItem& parent, CNodePtr node);
    wxTreeListItem PrependItem(const wxTreeListItem& parent, CNodePtr node);
    wxTreeListItem InsertItem(const wxTreeListItem& parent, const wxTreeListItem& previous,
                              CNodePtr node);
    wxTreeListItem AppendDummyItem(const wxTreeListItem& parent);
    void DeleteItem(const wxTreeListItem& item);
    void DeleteAllItems();
    void UpdateItem(const wxTreeListItem& item, CNodePtr node);
    void DoItemExpanding(CNodePtr node, const wxTreeListItem& item);
    void DoRefresh(CNodePtr node, const wxTreeListItem& item, bool recursive, bool forced);
    void DoRefreshChildren(CNodePtr node, const wxTreeListItem& item, bool forced);
    void ClearNodeItemMap();

    bool ProcessEvent(wxEvent& event) override;
    // The pop-up menu of the selected row (what a right click shows): at the pointer, or below
    // the row when the keyboard asked for it.
    void ShowContextMenu(bool byKeyboard = false);
    void CreateAccelerators();

    struct TRow;

protected:
    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;
    int OnGetItemColumnImage(long row, long column) const override;

private:
    // Puts GetListStatusText in the status bar when the view is on the screen.
    void ShowListStatus();
    // Structural changes inside a batch are shown once, when the outermost batch ends.
    class CBatch;
    TRow* RowOf(const wxTreeListItem& item) const;
    static wxTreeListItem ItemOf(TRow* row);
    TRow* NewRow(TRow* parent, TRow* previous, bool first, unsigned int nodeID);
    void FreeRow(TRow* row);
    void RegisterNodeItem(CNodePtr node, const wxTreeListItem& item);
    void UnregisterNodeItem(const wxTreeListItem& item);
    void FinishNewItem(const wxTreeListItem& item, CNodePtr node);
    // Lays the open rows out as list rows again when the tree changed, carrying the selection.
    void ShowRows();
    // Lists the open rows under the row, each level in the order the header asks.
    void AddShownRows(TRow* parent);
    void FitColumns();
    void OnColClick(wxListEvent& event);
    void RowsChanged();
    void RunQueuedRefreshes();
    bool Route(wxEvent& event, bool command);
    void OnItemExpanding(TRow* row);
    void OnListItemSelected(wxListEvent& event);
    void OnListItemDeselected(wxListEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The keyboard's menu event has no position.
    void OnContextMenu(wxContextMenuEvent& event)
    {
        ShowContextMenu(event.GetPosition() == wxDefaultPosition);
    }
    void OnOpenNewTab(wxCommandEvent& event);
    void OnUpdateOpenNewTab(wxUpdateUIEvent& event);
    // The texts column 0 draws before the node's text: indentation and expander.
    wxString Prefix(const TRow* row) const;

    CPerspectivePtr m_oPerspective;                       // owner; may be empty
    bool m_bRefreshing = false;                           // an expansion or refresh runs
    std::unordered_map<unsigned int, TRow*> m_oNodeItems; // node ID -> its one row
    // node ID -> every row, for nodes shown by two rows or more (never by fewer)
    std::unordered_map<unsigned int, std::vector<TRow*>> m_oNodeMultiItems;
    std::unique_ptr<TRow> m_pRoot;    // hidden; its one child is the top-level row
    TRow* m_pSelected = nullptr;      // the selected row; null: none
    std::vector<TRow*> m_aShown;      // the list's rows: the rows of the open levels in order
    bool m_bRowsChanged = false;      // m_aShown is behind the tree
    int m_nBatch = 0;                 // open batches
    bool m_bSettingSelection = false; // the view itself moves the list's selection
    int m_nSortCol = -1;              // column whose header sorts each level; -1: node order
    bool m_bSortReverse = false;      // that column sorts backwards
    CRefreshQueue m_oQueued;          // refreshes asked meanwhile
};

} // namespace TARNIX::VWX
