#pragma once

// The tree view of nodes: one root node, its children turned into items only when an item is
// expanded or refreshed. Many views derive from it and adapt it through its virtual
// operations.
//
// Items. Every item that shows a node carries a CTreeViewItemData holding the node's ID, never
// a pointer: an item whose node has gone finds no node. Only the bare root of a view without a
// node has no data. A collapsed item whose node may have children shows its expand button
// before any child item is made (the control's mark, no child item): its first opening lists
// them, and a node found to have none loses the button. The view finds the items of a node through
// a map by node ID (IDs are never reused, so a new node can never find the item of a gone one). A
// node listed under more than one parent has an item under each: every one of them is found,
// refreshed and let go on its own.
//
// Refresh (DoRefreshChildren) merges an item's child items with the node's current children:
// the item of a child that is still there, in the same relative order, stays with its
// expansion, selection and subtree; items passed over on the way and items of vanished
// children are deleted; new children get new, collapsed items. A refresh asked while the view
// is refreshing is queued and run when the running one ends.
//
// Interaction: a selection opens the node's window once it has rested for more than 100 ms
// (the program's clock); a right click opens the item's menu without opening it; commands go
// to the view's root node (its rule for the child), then to the target node, then to the main
// window; drags carry node IDs (CDnDDataObject) or, for a node standing for a local file,
// that file; drops take only node drags of this program.
//
// A view made without a perspective lists itself with the main window, so node refreshes
// reach it, and takes itself off again when destroyed.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXBlockPool.h"
#include "vwx/views/VWXViewCommon.h"

#include <wx/treectrl.h>

#include <memory_resource>
#include <unordered_map>
#include <utility>
#include <vector>

class wxStopWatch;

namespace TARNIX
{
class EBaseException;
}

namespace TARNIX::VWX
{

class CDnDDataObject;

// Reading of the clock shared by every tree view, in milliseconds; restarted at 0 by every
// tree view's construction.
long TreeStopWatchTime();

class CTreeViewItemData : public wxTreeItemData
{
public:
    CTreeViewItemData(const wxTreeItemId& item, CNodePtr node);
    // The node shown; empty when it has gone.
    CNodePtr GetNode() const;
    unsigned int GetNodeID() const { return m_nNodeID; }

    // From a pool of the GUI thread, where every item is made and deleted: one for each row,
    // made beside the control's own, they would otherwise scatter the rows the control walks
    // at each layout.
    static void* operator new(size_t size);
    static void operator delete(void* data, size_t size);

private:
    unsigned int m_nNodeID; // ID of the node shown; never 0
};

class CTreeView : public wxTreeCtrl, public IWndDetail
{
public:
    CTreeView(wxWindow* parent, CPerspectivePtr psp, CNodePtr node, long style);
    ~CTreeView() override;

    // The root node; empty when none was given or it has gone.
    CPerspectivePtr GetPerspective() const { return m_oPerspective; }

    // ---- population and refresh ----
    void Populate() override;
    // Brings the item of the node up to date (recursive: every loaded level below it). A
    // request made while the view refreshes is run after it.
    using wxTreeCtrl::Refresh; // the window's own repaint stays callable
    void Refresh(CNodePtr node, bool recursive) override;
    void DoRefresh() override {}
    wxWindow* GetWxWnd() override { return this; }
    void DoRefresh(CNodePtr node, const wxTreeItemId& item, bool recursive, bool forced);
    void DoRefreshChildren(CNodePtr node, const wxTreeItemId& item, bool forced);
    void DoItemExpanding(const wxTreeItemId& item);
    void DoItemExpanding(CNodePtr node, const wxTreeItemId& item);
    void ExpandNode(CNodePtr node);
    void UpdateItem(CNodePtr parent, const wxTreeItemId& item, CNodePtr node);
    virtual VCM::CString GetTreeTxt(CNodePtr parent, CNodePtr node);

    // ---- items ----
    wxTreeItemId InsertItem(CNodePtr parent, const wxTreeItemId& parentItem,
                            const wxTreeItemId& after, CNodePtr child);
    wxTreeItemId PrependItem(CNodePtr parent, const wxTreeItemId& parentItem, CNodePtr child);
    wxTreeItemId AppendItem(CNodePtr parent, const wxTreeItemId& parentItem, CNodePtr child);
    void DeleteItem(const wxTreeItemId& item);
    void DeleteItemNodeRef(const wxTreeItemId& item);
    virtual bool GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie);
    virtual bool GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie);
    virtual bool IncludeChildNode(CNodePtr) { return true; }

    // ---- lookups and selection ----
    CNodePtr GetNodeFromItemId(const wxTreeItemId& item) const;
    // The item showing the node (of several, the first made that still stands); invalid when
    // it has none.
    wxTreeItemId GetItemFromNode(CNodePtr node) const;
    // Every item showing the node, the one GetItemFromNode finds first; empty when none does.
    std::vector<wxTreeItemId> GetItemsFromNode(CNodePtr node) const;
    virtual CNodePtr GetSelectedNode();
    virtual void SelectNode(CNodePtr node) { SelectNodeIfPossible(node); }
    virtual bool SelectNodeIfPossible(CNodePtr node);
    // Opens the selected item's window at once, in place of the one a selection opens after
    // its short delay (a node a perspective selects as it is first shown).
    void OpenSelectionNow();
    // The item whose menu was opened last; invalid otherwise.
    wxTreeItemId GetSelectedItem() const { return m_oMenuItem; }
    void SetReadOnly(bool on) { m_bReadOnly = on; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetBusyCursorOnRefresh(bool on) { m_bBusyCursorOnRefresh = on; }
    int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override;

    // ---- interaction ----
    bool ProcessEvent(wxEvent& event) override;
    // Whether the command is enabled for the node in this tree: the root node's child rule
    // first, then the node's own.
    virtual bool UpdateUI(CNodePtr node, unsigned int id);
    virtual void OpenWindow(CNodePtr node, int mode);
    virtual void DoItemSelected(const wxTreeItemId& item, int mode);
    // The selection as item texts from below the root down, each followed by "|".
    VCM::CString ExportSelection();
    // Selects the item of such a path, loading levels on the way; false (and the deepest
    // match selected) when a part matches nothing.
    bool ImportSelection(const VCM::CString& path);
    void CreateAccelerators();
    // Handlers, virtual so derived views replace them.
    virtual void OnIdle(wxIdleEvent& event);
    virtual void OnDoubleClick(wxMouseEvent& event) { event.Skip(); }
    virtual void OnLeftDown(wxMouseEvent& event);
    virtual void OnMouseClick(wxMouseEvent& event);
    virtual void OnKeyDown(wxKeyEvent& event);
    virtual void OnSelChanged(wxTreeEvent& event);
    virtual void OnTreeItemRightClick(wxTreeEvent& event);
    virtual void OnTreeItemMenu(wxTreeEvent& event);
    // The item menu of an item (what OnTreeItemMenu shows): at the pointer, or below the item
    // when the keyboard asked for it.
    void ShowItemMenu(const wxTreeItemId& item, bool byKeyboard = false);

    // The item a drop at the point (client coordinates) would go to; invalid for none.
    wxTreeItemId DropItemAt(int x, int y);

    // The rows an opening left to be placed are placed before their places are read.
    bool GetBoundingRect(const wxTreeItemId& item, wxRect& rect,
                         bool textOnly = false) const override;

protected:
    static long GetStyle(long style);
    // The thaw that ends an expansion's freeze leaves the rows to be placed when they are next
    // needed (a paint, the user's input, a place asked for) and the scroll range to the
    // control's next idle time: placing them at once walks every row of the tree, at every
    // folder opened, so that opening many folders in a row (all of a level) walked the tree
    // once a folder. Every other thaw is the control's.
    void DoThaw() override;
    wxTreeItemId DoTreeHitTest(const wxPoint& point, int& flags) const override;

private:
    void OnItemExpanding(wxTreeEvent& event);
    void OnItemExpanded(wxTreeEvent& event);
    // Places the rows an opening left unplaced, if any.
    void PlaceDueRows() const;
    // Every item the control deletes, however it goes (a merge, an emptied tree, a dialog
    // clearing its tree), passes here: nothing the view keeps may name it afterwards.
    void OnItemDeleted(wxTreeEvent& event);
    // Ends the freeze an expanding event began, if one is still held; `opened`: the item is
    // open now (its expanded event), so the thaw lays the tree out as an unfrozen opening does.
    void EndExpansionFreeze(bool opened = false);
    void OnTreeBeginDrag(wxTreeEvent& event);
    void OnOpenNewTab(wxCommandEvent&) { DoItemSelected(GetSelectedItem(), 1); }
    void OnOpenNewWindow(wxCommandEvent&) { DoItemSelected(GetSelectedItem(), 3); }
    void OnUpdateOpenNewTab(wxUpdateUIEvent& event);
    void SetItemNode(const wxTreeItemId& item, CNodePtr node);
    // The map's entries of a node's item: added (once), taken off (the next item of the node,
    // if any, becomes its first), and whether the item is still one of the node's.
    void AddNodeItem(unsigned int id, const wxTreeItemId& item);
    void RemoveNodeItem(unsigned int id, const wxTreeItemId& item);
    bool IsNodeItem(unsigned int id, const wxTreeItemId& item) const;
    void FinishNewItem(const wxTreeItemId& item, CNodePtr child);
    void RunQueuedRefreshes();
    int CountDescendants(const wxTreeItemId& item) const;
    CNodePtr CommandTarget();

    CPerspectivePtr m_oPerspective; // owner; may be empty
    // The map's entries, kept together apart from the control's rows.
    CBlockPool m_oNodeItemPool;
    std::pmr::unordered_map<unsigned int, wxTreeItemId> m_oNodeItems{
        &m_oNodeItemPool}; // node ID -> its first item
    // node ID -> its other items, for a node shown under more than one parent (rare: kept apart
    // so that the common lookup stays one entry a node)
    std::unordered_multimap<unsigned int, wxTreeItemId> m_oMoreNodeItems;
    wxTreeItemId m_oMenuItem;           // item of the menu being shown; invalid otherwise and
                                        //   once the item is deleted
    bool m_bMenuKey = false;            // the Menu key is down: the item menu it brings is
                                        //   shown at the item, not at the pointer
    bool m_bRefreshing = false;         // a refresh or expansion runs
    wxTreeItemId m_oPendingSelItem;     // item to open at idle time; invalid: none, also
                                        //   once the item is deleted
    long m_lPendingSelTime = 0;         // TreeStopWatchTime() when it was recorded
    bool m_bReadOnly = false;           // clicks and keys change nothing
    bool m_bBusyCursorOnRefresh = true; // refreshes hold the application busy
    CRefreshQueue m_oQueued;            // refreshes asked while refreshing
    int m_nExpansionFreezes = 0;        // freezes held from an expanding event to its expanded
    bool m_bInExpanding = false;        // the expanding event's handler runs
    bool m_bOpenedThaw = false;         // the thaw running ends an expansion's freeze with the
                                        //   item open
    bool m_bPlacesDue = false;          // an opening's rows are still to be placed
    bool m_bDestroying = false;         // the destructor deletes the items
    // Populate's mark on the root's children: set, it follows each merge of them until
    // Populate ends, so that a merge just done is not done again.
    enum class ERootMark
    {
        None,    // no mark: every opening merges
        Watched, // set, no merge since
        Merged,  // a merge of the root's children completed since the mark was set
        Opening, // Populate opens the root whose children it has just merged, none since
    };
    ERootMark m_eRootMark = ERootMark::None;
};

} // namespace TARNIX::VWX
