#pragma once

// The tree-list view: a node as the one top-level row, its descendants below it, each row
// with the node's columns. Levels load when their row is expanded; a refresh merges a node's
// current children into the existing rows, so rows whose nodes stay keep their expansion,
// selection and subtrees (the same merge as the tree view's). One row selected at most; no
// check boxes, no drag and drop.
//
// Rows carry the ID of their node (never a pointer) and are found by node ID: one row per node
// in the usual case, several only for a node shown more than once. A refresh asked while the
// view refreshes or expands is queued and run when that ends. A view made without a
// perspective lists itself with the main window, so node refreshes reach it.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/VWXNodePtr.h"
#include "vwx/VWXViewCommon.h"
#include "vwx/VWXWndDetail.h"

#include <wx/treelist.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace TARNIX
{
class EBaseException;
}

namespace TARNIX::VWX
{

class CTreeListViewItemData : public wxClientData
{
public:
    CTreeListViewItemData(const wxTreeListItem& item, CNodePtr node);
    // The node shown; empty when it has gone.
    CNodePtr GetNode() const;
    unsigned int GetNodeID() const { return m_nNodeID; }
    wxTreeListItem GetItem() const { return m_oItem; }

private:
    wxTreeListItem m_oItem; // the row
    unsigned int m_nNodeID; // ID of the node shown; never 0
};

class CTreeListView : public wxTreeListCtrl, public IWndDetail
{
public:
    CTreeListView(wxWindow* parent, CPerspectivePtr psp);
    ~CTreeListView() override;

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }

    void Populate() override;
    void Refresh(CNodePtr node, bool recursive) override;
    void DoRefresh() override {}
    virtual void OnNavigateAway(bool closing);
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
    wxTreeListItem GetTopItem() const { return m_oTopItem; }

    wxTreeListItem AppendItem(const wxTreeListItem& parent, CNodePtr node);
    wxTreeListItem PrependItem(const wxTreeListItem& parent, CNodePtr node);
    wxTreeListItem InsertItem(const wxTreeListItem& parent, const wxTreeListItem& previous,
                              CNodePtr node);
    wxTreeListItem AppendDummyItem(const wxTreeListItem& parent);
    void DeleteItem(const wxTreeListItem& item);
    void UpdateItem(const wxTreeListItem& item, CNodePtr node);
    void DoItemExpanding(CNodePtr node, const wxTreeListItem& item);
    void DoRefresh(CNodePtr node, const wxTreeListItem& item, bool recursive, bool forced);
    void DoRefreshChildren(CNodePtr node, const wxTreeListItem& item, bool forced);
    void ClearNodeItemMap();

    bool ProcessEvent(wxEvent& event) override;
    // The pop-up menu of the selected row (what a right click shows).
    void ShowContextMenu();
    void CreateAccelerators();

private:
    void RegisterNodeItem(CNodePtr node, const wxTreeListItem& item);
    void UnregisterNodeItem(const wxTreeListItem& item);
    void FinishNewItem(const wxTreeListItem& item, CNodePtr node);
    void RunQueuedRefreshes();
    bool Route(wxEvent& event, bool command);
    void OnItemExpanding(wxTreeListEvent& event);
    void OnTreeItemRightClick(wxTreeListEvent&) { ShowContextMenu(); }
    void OnTreeItemActivated(wxTreeListEvent& event);
    void OnItemSelected(wxTreeListEvent& event);
    void OnOpenNewTab(wxCommandEvent& event);
    void OnUpdateOpenNewTab(wxUpdateUIEvent& event);

    CPerspectivePtr m_oPerspective;                                // owner; may be empty
    bool m_bRegistered = false;                                    // listed with the main window
    bool m_bRefreshing = false;                                    // an expansion or refresh runs
    std::unordered_map<unsigned int, wxTreeListItem> m_oNodeItems; // node ID -> its one row
    // node ID -> every row, for nodes shown by two rows or more (never by fewer)
    std::unordered_map<unsigned int, std::vector<wxTreeListItem>> m_oNodeMultiItems;
    wxTreeListItem m_oTopItem; // the view node's row
    CRefreshQueue m_oQueued;   // refreshes asked meanwhile
};

} // namespace TARNIX::VWX
