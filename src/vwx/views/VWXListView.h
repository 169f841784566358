#pragma once

// The list view: the children of one node as the rows of a report list, one column per column
// the node declares. The node supplies everything (texts, colours, bold rows, order, widths);
// the view holds no node of its own.
//
// Rows. The control is a virtual report list: the view keeps the ID of the child each row
// shows in an array of its own (never a pointer: a row whose node has gone finds nothing, and
// rows own nothing that could leak), and the texts, images, colours and bold face of a row are
// asked of the node only when the row is drawn. Filling or merging 100,000 rows therefore
// costs one pass over the children, not one toolkit row each.
//
// Rebuild (InsertItems) merges the rows with the node's filtered children: a row that still
// shows a child stays in place with its selection and focus; rows that came before a child's
// row are deleted (their selection and focus carried over by node ID to the row inserted for
// that node later); rows left at the end go. A list of more than 100 rows is rebuilt whole,
// carrying selection, focus and the visible rows over by node ID and row index.
//
// Refresh protocol: Refresh(node, deep) collects nodes and queues the view for the
// application's idle time; DoRefresh rebuilds when a collected node is the view's node, is
// shown by a row, or (deep) lies above the view's node. A refresh asked while the view is
// frozen is remembered and carried out when it thaws. The view keeps the IDs of the nodes it
// names, so a node that goes away while shown or pending is simply not found.

#include "vcm/VCMArray.h"
#include "vcm/VCMException.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXListCtrlBase.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace TARNIX::VWX
{

class CCommonMenu;

// What the list needs of a current changeset item (node types 42 to 45).
class IChangeItemNumber
{
public:
    virtual unsigned int GetChangeItemNo() = 0;

protected:
    ~IChangeItemNumber() = default;
};

// What the list needs of a pending changeset item (node type 47).
class IPendingItemNumber
{
public:
    virtual unsigned int GetItemNo() = 0;

protected:
    ~IPendingItemNumber() = default;
};

class CListView : public CSavableListCtrl, public IWndDetail
{
public:
    CListView(wxWindow* parent, CPerspectivePtr perspective, int type, int id, long style,
              unsigned int flags);
    ~CListView() override;

    // Installs the keyboard accelerators (check boxes must be enabled before).
    void Initialise();
    void EnableChecks(bool on) { m_bChecks = on; }
    void SetEnableSingleSelection(bool on) { m_bSingleSelFollowsNode = on; }
    void SetShowHeaderIfNecessary(bool on) { m_bShowHeaderIfNecessary = on; }
    void SetShowCanvasMenu(bool on) { m_bCanvasMenu = on; }
    void SetReadOnly(bool on) { m_bReadOnly = on; }

    void SetNode(CNodePtr node) override
    {
        IWndDetail::SetNode(node);
        m_nNodeID = node.IsOk() ? node->GetID() : 0;
    }
    // The node shown; empty when none is set or it has gone.
    CNodePtr GetNode() const override;
    CPerspectivePtr GetPerspective() const { return m_oPerspective; }
    int GetWndType() const { return m_nType; }
    int GetSortCol() const { return m_nSortCol; }
    long GetChildCount() const { return GetItemCount(); }
    // The node a row shows; empty when the row shows none or its node has gone.
    CNodePtr GetItemNode(long row) const;
    CNodePtr GetChild(long row) const { return GetItemNode(row); }
    // The ID of the child a row shows (0 for none): the rows live in the view's own array.
    long GetItemData(long row) const;
    // The colours a row is drawn in.
    wxColour GetItemTextColour(long row) const;
    wxColour GetItemBackgroundColour(long row) const;
    wxFont GetItemFont(long row) const;

    virtual void PopulateDefaultMenu(CCommonMenu&) {}
    // Whether a child of the node gets a row; all do here.
    virtual bool DisplayNodeInList(CNodePtr, CNodePtr) { return true; }

    void Populate() override;
    void InsertItems();
    // What the status bar says of the list: its node's text, or, while the list's filter hides
    // some of the node's rows, how many of them the list shows ("0 of 3 Items"); empty for a
    // node that counts nothing.
    VCM::CString GetListStatusText();
    using CSavableListCtrl::Refresh; // the window's own repaint stays callable
    void Refresh(CNodePtr node, bool deep) override;
    void DoRefresh() override;
    bool NeedRefreshForNode(CNodePtr node, bool deep);
    void FreezeWnd() override;
    void ThawWnd(bool rebuild) override;
    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }

    // Sorts the rows by the node's sort column and direction.
    void SortRows();

    // ---- interaction ----
    // Commands and update requests of the program's range go to the nodes first: the view's
    // own handlers, then (several rows) the view node's multi-selection rule, or (one row or
    // none) the view node's rule for the row's node, then that node's own; what no node
    // takes goes to the main window. With no row selected the view's node is the target, but
    // never of a destructive command: a Delete or Cut with nothing selected would hit the
    // container the user is looking into.
    bool ProcessEvent(wxEvent& event) override;
    void GetSelectedNodes(VCM::CArray<CNodePtr>& nodes) const;
    // The item numbers of the changeset items shown whose check box is as asked, in row
    // order; children without a row (filtered out) are left out.
    void GetSelectedChangeItems(VCM::CArray<unsigned int>& items, bool checked) const;
    void DoEditCheck(bool check);
    void CheckAllItems(bool check);
    // Shows the pop-up menu for the row at the point (list coordinates), or, from the
    // keyboard (wxDefaultPosition), for the rows selected now, below the row the keyboard is on.
    void ShowContextMenu(const wxPoint& point);
    // The rectangle of the selected row the keyboard is on (else of the first selected row),
    // in list coordinates; empty when no row is selected or in sight.
    wxRect GetKeyboardMenuRow();
    bool IsReadOnly() const { return m_bReadOnly; }
    // The menu ShowContextMenu is showing now; null otherwise.
    CCommonMenu* GetShownMenu() const { return m_pShownMenuForTest; }
    // The width that fits the column's rows in sight, image and text, as the control's own
    // fitting (-1) gives it.
    int FitContentsWidth(int column) const;

protected:
    // The control asks for what a row shows only when it draws the row.
    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;
    int OnGetItemColumnImage(long row, long column) const override;
    wxItemAttr* OnGetItemAttr(long row) const override;

private:
    // Shows these rows; the nodes of the IDs given get the selection and the focus.
    void SetRows(std::vector<unsigned int>&& ids, const std::set<unsigned int>& selected,
                 unsigned int focused);
    void TakeSelection(std::set<unsigned int>& selected, unsigned int& focused) const;
    void SetColumnWidths();
    long FindRow(CNodePtr child, long from) const;
    void OnColClick(wxListEvent& event);
    void OnColEndDrag(wxListEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnListBeginDrag(wxListEvent& event);
    void OnMouseMoved(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnEditCheck(wxCommandEvent&) { DoEditCheck(true); }
    void OnEditUncheck(wxCommandEvent&) { DoEditCheck(false); }
    void OnFileExportList(wxCommandEvent&) { SaveToFile(); }
    // Open in New Tab (a page behind the current one) and Open in New Window (a floating
    // frame) of the first selected row's node.
    void OnOpenNewTab(wxCommandEvent& event);
    void OnUpdateEditCheck(wxUpdateUIEvent& event) { event.Enable(GetSelectedItemCount() > 0); }
    void OnUpdateTrue(wxUpdateUIEvent& event) { event.Enable(true); }
    void OnUpdateOpenNewTab(wxUpdateUIEvent& event);
    // Runs one routed step; an exception of a node is reported and counts as handled.
    bool Route(wxEvent& event, bool command);
    // Flips the check box of a row's node in place (no rebuild) and tells the view's node.
    void ToggleCheck(long row);

protected:
    virtual void OnLeftDown(wxMouseEvent& event);
    virtual void OnMouseClick(wxMouseEvent& event);
    virtual void OnKeyDown(wxKeyEvent& event);
    virtual void OnContextMenu(wxContextMenuEvent& event);

private:
    static int wxCALLBACK SortFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr view);
    static int wxCALLBACK SortReverseFunction(wxIntPtr item1, wxIntPtr item2, wxIntPtr view);

    CPerspectivePtr m_oPerspective;             // owner perspective; may be empty
    int m_nType;                                // window type (0 for a list)
    unsigned int m_nNodeID = 0;                 // ID of the node shown; 0: none
    bool m_bColSort = true;                     // header clicks sort (the node's CanColSort)
    int m_nColumns = 0;                         // 0: not populated; stops refreshes
    signed char m_nSortCol = -1;                // copy of the node's sort column; -1 unsorted
    VCM::CArray<unsigned int> m_aPending;       // IDs named by Refresh since DoRefresh
    bool m_bDeepRefresh = false;                // a pending refresh asked for its subtree
    bool m_bChecks = false;                     // rows carry check boxes
    bool m_bSingleSelFollowsNode = true;        // Populate sets single selection from the node
    bool m_bShowHeaderIfNecessary = true;       // stored only
    bool m_bCanvasMenu = true;                  // a click on no row shows the node's menu
    bool m_bFrozen = false;                     // refreshes wait for the thaw
    bool m_bMissedRefresh = false;              // a refresh came while frozen
    bool m_bDestroying = false;                 // set by the destructor
    bool m_bRebuilding = false;                 // a rebuild runs; another is dropped
    bool m_bReadOnly = false;                   // clicks and keys are swallowed
    bool m_bUserWidths = false;                 // the user dragged a column border
    int m_nSingleColMinWidth = 0;               // width a lone column keeps
    CCommonMenu* m_pShownMenuForTest = nullptr; // set while ShowContextMenu shows it
    std::vector<unsigned int> m_aRowIDs;        // the node ID each row shows, in row order
    std::unordered_map<unsigned int, long> m_mRowOfID; // row of each ID of m_aRowIDs
    mutable wxItemAttr m_oAttr;                        // what OnGetItemAttr answered last
};

} // namespace TARNIX::VWX
