#pragma once

// The node: every object the program shows in a tree, a list or a tab. A node has a
// process-wide ID (handed out 1, 2, 3 ... in construction order, never reused), a kind
// (TNodeType), display texts and an image, property bits, and its place in the node graph:
// its children in display order, its parents (a node may hang under several), and two lists
// of nodes linked to it that follow its changes.
//
// Children are produced lazily by the node itself (DoRefreshEx, else DoRefresh) the first time
// somebody iterates or counts them; later refreshes merge the fresh list into the current one
// by node ID, so a node that stays keeps its identity and everything hanging below it.
//
// Ownership. The factory that made a node owns it; parents, children, links and handles do
// not. A node goes away only through Delete (queued, carried out at idle time by DoDelete,
// which hands it to its factory's RemoveNode, or deletes it when it has no factory). Before it
// goes, it takes itself out of the parent lists of all its children and the child lists of
// all its parents, and off the main window's node clipboard, so nothing is left naming a node
// that is gone. The link lists hold plain pointers: whoever adds a link removes it.
//
// Refresh (depth 0: this node; n > 0: n more levels; -1: the initialised subtree; force:
// produce again even when initialised; defer: leave it to the main window's idle time when it
// takes such requests now):
// 1. Refresh(depth, force, defer): PerformRefresh when forced or not initialised; then for -1,
//    the subtree request is queued (defer) or every initialised child is refreshed at -1; for
//    n > 0, every child at n - 1.
// 2. PerformRefresh: sets the initialised flag first (a producer that counts its own children
//    does not recurse), produces a new list, and merges it. A merge that finds the same nodes
//    in the same order changes nothing and redraws nothing. A producer that throws is reported
//    in the log pane; the current children stay as they were (a passing server failure must
//    not empty a tree). A producer whose listing did not come (the user cancelled the wait,
//    or the server failed and the producer said so) calls KeepCurrentChildren: nothing is
//    merged, the current children stay, and nothing more is reported (a cancel that escapes
//    the producer as VRM::EProgressCancel is taken the same way). A producer that reads a long
//    listing beside the event loop keeps the current children the same way and refreshes the
//    node again once the listing is there (the workspace folders, VWXMappingFolderFill.h).
// 3. Merge: a current child missing from the new list loses this parent, and is emptied when
//    that leaves it without parents; a new child gets this parent. Any change, a first
//    production, or the main window's force flag takes the new list and redraws the node.
//
// Everything here runs on the GUI thread.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/object.h>

class wxColour;

namespace TARNIX::VCM
{
class CBuffer;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CCommonMenu;
class CFilterObject;
class CNodeFactory;
class IWndDetail;

// Property bits of a node.
enum TNodeProperty : unsigned int
{
    NODE_PROP_TREE_LEAF = 0x01, // never shows children in a tree
    NODE_PROP_CAN_OPEN = 0x02,  // can be opened in a new tab or window
    NODE_PROP_CAN_CUT = 0x04,   // can be cut to the node clipboard
    NODE_PROP_CAN_COPY = 0x08,  // can be copied to the node clipboard
    NODE_PROP_CAN_PASTE = 0x10, // takes a paste from the node clipboard
};

class CNode : public wxObject
{
    wxDECLARE_ABSTRACT_CLASS(CNode);

public:
    // Command identifiers the node base handles itself; a derived node's own table may name
    // the same commands again.
    enum TNodeCommand : unsigned int
    {
        CMD_SAVE_LIST_AS = 20144,
        CMD_COPY = CMDID_COPY,
        CMD_PASTE = 20300,
        CMD_CUT = CMDID_CUT,
    };

    CNode(TNodeType type, CNodeFactory* factory, EImageId, EImageId image,
          const VCM::CString& title, unsigned int properties);
    ~CNode() override;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // ---- identity and properties ----
    unsigned int GetID() const { return m_nID; }
    // The live node with the ID; null when there is none (any more).
    static CNode* FindNode(unsigned int id);
    TNodeType GetType() const { return m_eType; }
    CNodeFactory* GetFactory() const { return m_pFactory; }
    unsigned int GetProperties() const { return m_nProperties; }
    bool IsTreeLeaf() const { return (m_nProperties & NODE_PROP_TREE_LEAF) != 0; }
    void SetIsTreeLeaf(bool on) { SetProperty(NODE_PROP_TREE_LEAF, on); }
    bool CanOpen() const { return (m_nProperties & NODE_PROP_CAN_OPEN) != 0; }
    bool CanCut() const { return (m_nProperties & NODE_PROP_CAN_CUT) != 0; }
    void SetCanCut(bool on) { SetProperty(NODE_PROP_CAN_CUT, on); }
    bool CanCopy() const { return (m_nProperties & NODE_PROP_CAN_COPY) != 0; }
    void SetCanCopy(bool on) { SetProperty(NODE_PROP_CAN_COPY, on); }
    bool CanPaste() const { return (m_nProperties & NODE_PROP_CAN_PASTE) != 0; }
    void SetTitle(const VCM::CString& title) { m_strTitle = title; }
    bool IsChecked() const { return m_bChecked; }
    void SetCanColSort(bool on) { m_bCanColSort = on; }
    bool CanColSort() const { return m_bCanColSort; }
    void SetSortCol(char col, bool reverse)
    {
        m_nSortCol = static_cast<signed char>(col);
        m_bSortReverse = reverse;
    }
    int GetSortCol() const { return m_nSortCol; }
    bool IsSortReverse() const { return m_bSortReverse; }
    void SetRefreshOnSelection(bool on) { m_bRefreshOnSelection = on; }
    bool RefreshOnSelection() const { return m_bRefreshOnSelection; }
    void SetSupportsMultiSelectMenu(bool on) { m_bMultiSelectMenu = on; }
    bool SupportsMultiSelectMenu() const { return m_bMultiSelectMenu; }
    // Set by a producer that could not reach the server; cleared before each production.
    void SetNeedOnlineConnection() { m_bNeedsOnline = true; }
    bool NeedsOnlineConnection() const { return m_bNeedsOnline; }
    // Set by a producer whose listing did not come (see Refresh above); cleared before each
    // production.
    void KeepCurrentChildren() { m_bKeepChildren = true; }
    void SetAlwaysEnableFilter(bool on) { m_bAlwaysEnableFilter = on; }
    bool AlwaysEnableFilter() const { return m_bAlwaysEnableFilter; }
    void SetDisplayWndIsPrimary(bool on) { m_bDisplayWndPrimary = on; }
    bool DisplayWndIsPrimary() const { return m_bDisplayWndPrimary; }
    bool IsInitialised() const { return m_bInitialised; }

    // ---- the graph ----
    bool HasParents() const { return m_aParents.GetSize() > 0; }
    // Produce lazily, then count every child, shown or not.
    int GetChildCount();
    int GetChildCount(const TNodeType& type);
    // The displayable children: a child that is shown only with children and has none is
    // skipped.
    bool GetFirstChildItem(CNodePtr& child, unsigned int& pos);
    bool GetNextChildItem(CNodePtr& child, unsigned int& pos);
    bool GetFirstParent(CNodePtr& parent, unsigned int& pos);
    bool GetNextParent(CNodePtr& parent, unsigned int& pos);
    // This node and all its ancestors, each once, every ancestor before its descendants.
    void GetAllParents(VCM::CArray<CNodePtr>& out);
    void AddParent(CNodePtr parent) { m_aParents.Add(parent); }
    void RemoveParent(CNodePtr parent);
    void AddLink(CNode* node, bool refresh);
    void RemoveLink(CNode* node);
    // Whether `node` is a parent (depth 1) or an ancestor within `depth` levels.
    bool IsChildOf(CNodePtr node, int depth);
    void SetChildrenChecked(bool checked);
    // The list children the node's filter lets through, when the filter belongs to the
    // window `windowId` and holds a text; else every list child.
    bool GetFirstFilteredListChildItem(CNodePtr& child, unsigned int& pos, int windowId);
    bool GetNextFilteredListChildItem(CNodePtr& child, unsigned int& pos, int windowId);
    // The current children, as last produced (no production).
    const VCM::CArray<CNodePtr>& GetChildren() const { return m_aChildren; }
    const VCM::CArray<CNodePtr>& GetParents() const { return m_aParents; }

    // ---- server results ----
    void RegisterWaitingForAsyncMethodCall(VRM::IConnectionProxyBase* proxy, unsigned int call);
    void DeregisterNotificationSink();

    // ---- refresh and life ----
    void RefreshParents(int depth, bool force, bool defer);
    // Queues the node for deletion at idle time; it stays usable until then.
    void Delete();
    // The deletion itself (idle time): children left without another parent are queued too.
    void DoDelete();

    // ---- export ----
    // The list's rows as CSV (UTF-8 with a byte-order mark, CR LF, every field quoted with
    // its quotes doubled); false when the file cannot be written.
    bool OutputListAsCSV(const VCM::CString& path);
    // One CSV line of fields, without the line end.
    static VCM::CString FormatCSVLine(const VCM::CArray<VCM::CString>& fields);

    // ---- virtual operations ----
    virtual void Refresh(int depth, bool force, bool defer);
    virtual void Empty();
    virtual void SetDirty(bool deep);
    virtual void SetParentsDirty(bool deep);
    virtual int GetDisplayWndType() { return 0; }
    virtual IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                      unsigned int displayFlags);
    virtual VCM::CString GetTitle() { return m_strTitle; }
    virtual VCM::CString GetStatusText();
    virtual VCM::CString GetListColTxt(int col);
    virtual int GetTreeSortCol() const { return -1; }
    virtual bool CanCheck(CNodePtr) { return true; }
    virtual void SetChecked(bool checked, bool) { m_bChecked = checked; }
    virtual int Sort(CNodePtr a, CNodePtr b, char col);
    virtual void PerformRefresh(bool defer);
    virtual VCM::CString GetTreeTxt() { return m_strTitle; }
    virtual VCM::CString GetChildTreeTxt(CNodePtr child);
    virtual EImageId GetTreeImage(bool) { return m_eImage; }
    virtual EImageId GetChildTreeImage(CNodePtr child, bool selected);
    virtual VCM::CString GetTabTxt() { return GetTreeTxt(); }
    virtual EImageId GetTabImage(bool selected) { return GetTreeImage(selected); }
    virtual VCM::CString GetToolTipTxt();
    // Row colour state: 0 none, 1 being changed, 2 being changed by others, 3 locked by
    // others, 4 conflict, 5 out of date.
    virtual int GetListItemColourEnum() { return 0; }
    virtual int GetChildListItemColourEnum(CNodePtr child) const;
    virtual bool GetListItemColour(wxColour*&) const { return false; }
    virtual VCM::CString GetToolTip() { return VCM::CString(); }
    virtual bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos);
    virtual bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos);
    virtual bool IsBold() { return false; }
    virtual bool GetFirstListChildItem(CNodePtr& child, unsigned int& pos);
    virtual bool GetNextListChildItem(CNodePtr& child, unsigned int& pos);
    virtual int GetListColCount() const { return 0; }
    virtual VCM::CString GetListColHeader(int) const { return VCM::CString(); }
    virtual int GetListColWidth(int col) const;
    virtual int GetListColFormat(int) const { return 0; }
    virtual EImageId GetListImage(bool selected) { return GetTreeImage(selected); }
    virtual EImageId GetChildListImage(CNodePtr child, bool selected);
    virtual VCM::CString GetChildListColTxt(CNodePtr child, int col);
    virtual void DeleteFilterObject();
    virtual bool CanDrag() { return false; }
    virtual bool CanDrop(const VCM::CArray<CNodePtr>&) { return false; }
    virtual bool DoDrop(const VCM::CArray<CNodePtr>&) { return false; }
    virtual void DoRefresh(VCM::CArray<CNodePtr>&) {}
    virtual bool DoRefreshEx(VCM::CArray<CNodePtr>&) { return false; }
    virtual void DoTreeExpansion(CPerspectivePtr) {}
    virtual bool OnTreeCmd(unsigned int id, CPerspectivePtr psp);
    virtual bool OnTreeActivateItem(CPerspectivePtr) { return false; }
    virtual bool OnTreeUpdateUI(unsigned int id);
    virtual void PopulateTreeMenu(CCommonMenu&) {}
    virtual bool OnChildTreeUpdateUI(unsigned int, CNodePtr) { return false; }
    virtual bool OnChildTreeCmd(unsigned int, CPerspectivePtr, CNodePtr) { return false; }
    virtual void SetListColWidth(int col, int width);
    virtual void SetListImage(EImageId image) { m_eImage = image; }
    virtual bool OnListCmd(unsigned int id, CPerspectivePtr psp) { return OnTreeCmd(id, psp); }
    virtual bool OnListActivateItem(CPerspectivePtr psp) { return OnTreeActivateItem(psp); }
    virtual bool OnListUpdateUI(unsigned int id) { return OnTreeUpdateUI(id); }
    virtual void PopulateListMenu(CCommonMenu& menu) { PopulateTreeMenu(menu); }
    virtual bool OnChildListUpdateUI(unsigned int id, CNodePtr child)
    {
        return OnChildTreeUpdateUI(id, child);
    }
    virtual bool OnChildListCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child)
    {
        return OnChildTreeCmd(id, psp, child);
    }
    // A local file the node stands for, which a view can drag out; empty for none.
    virtual VCM::CString GetFileDnDSource() { return VCM::CString(); }
    virtual bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                CPerspectivePtr psp);
    virtual bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes);
    virtual void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes);
    virtual void OnChildChecked(CNodePtr, bool) {}
    virtual bool OnlyDisplayedWithChildren() const { return false; }
    virtual void OnAsyncMethodComplete(unsigned int, VCM::CBuffer&) {}
    virtual void OnNotifications(unsigned int) {}
    // The node's list filter, made on first demand when the node has children (or the filter
    // is always enabled); null otherwise.
    virtual CFilterObject* GetFilterObject(CPerspectivePtr psp);
    virtual CFilterObject* GetRawFilterObject() { return m_pFilter; }
    virtual void ConstructFilterObject(CPerspectivePtr psp);
    virtual void DoEditPaste() {}

protected:
    CFilterObject* m_pFilter = nullptr; // made by ConstructFilterObject; frees itself, see there

private:
    void SetProperty(unsigned int bit, bool on)
    {
        m_nProperties = on ? (m_nProperties | bit) : (m_nProperties & ~bit);
    }
    // Takes this node out of its children's parent lists, its parents' child lists and the
    // node clipboard.
    void Unlink();

    CNodeFactory* m_pFactory;            // owner; null: the node deletes itself
    VCM::CArray<CNodePtr> m_aChildren;   // display order; empty until the first production
    unsigned int m_nID;                  // unique for the run, from s_tNextNodeID
    TNodeType m_eType;                   // the kind; fixed for life
    VCM::CArray<CNodePtr> m_aParents;    // in adoption order; each parent once
    VCM::CArray<CNode*> m_aRedrawLinks;  // redrawn when this node is set dirty
    VCM::CArray<CNode*> m_aRefreshLinks; // refreshed (deferred) when this node is set dirty
    VCM::CArray<int> m_aColWidths;       // -1: no width remembered
    VCM::CString m_strTitle;             // the name: tree, tab and column-0 text
    unsigned int m_nProperties;          // TNodeProperty bits
    EImageId m_eImage;                   // image in the main window's image list
    bool m_bCanColSort = true;           // clicking a header sorts
    signed char m_nSortCol = -1;         // -1: the list is not sorted
    bool m_bSortReverse = false;         // sorted in reverse
    bool m_bNeedsOnline = false;         // the last production lacked a server connection
    bool m_bKeepChildren = false;        // the production running keeps the current children
    bool m_bChecked = true;              // check-box state in check lists
    bool m_bMultiSelectMenu = false;     // the list offers a menu for several rows
    bool m_bRefreshOnSelection = true;   // selecting the node in a tree refreshes it
    bool m_bAlwaysEnableFilter = false;  // the filter bar stays enabled without children
    bool m_bDisplayWndPrimary = false;   // its window is its perspective's primary one
    bool m_bNotificationSink = false;    // listed for server notifications
    bool m_bInitialised = false;         // children produced since construction or Empty
    bool m_bRepeatedChildren = false;    // m_aChildren names some node more than once

    static unsigned int s_tNextNodeID; // the next node's ID; starts at 1
};

} // namespace TARNIX::VWX
