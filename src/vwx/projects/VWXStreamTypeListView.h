#pragma once

// The list view of a project item (window type 22): a status filter combo box above the list
// of the item's tasks and features (its list node, VWXStreamTypeListNode.h). The perspective
// pools these views: one handed back on navigating away is emptied and reused by the next
// item that opens a list. A view whose layout did not load says so once and stays an empty
// panel: it never reaches a list or combo box it does not have.

#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

class wxComboBox;
class wxCommandEvent;

namespace TARNIX::VWX
{

class CListView;

class CStreamTypeListView : public wxPanel, public IWndDetail
{
public:
    CStreamTypeListView(wxWindow* parent, CPerspectivePtr perspective);
    ~CStreamTypeListView() override;

    virtual void Initialise();

    void OnNavigateAway(bool closing) override;
    using wxPanel::Refresh; // the window's own repaint stays callable
    void Refresh(CNodePtr node, bool deep) override;
    void SetNode(CNodePtr node) override;
    wxWindow* GetWxWnd() override { return this; }
    void Populate() override;

    CListView* GetListView() const { return m_pList; }
    wxComboBox* GetFilterCtrl() const { return m_pFilter; }
    CStreamTypeListNodePtr GetListNode() const;

    // The list node of a node a project item view shows (the "Projects" node and item nodes
    // have one); empty for any other node.
    static CStreamTypeListNodePtr ListNodeOf(CNodePtr node);

private:
    void OnSetFilter(wxCommandEvent& event);

    CListView* m_pList = nullptr;
    wxComboBox* m_pFilter = nullptr;
    unsigned int m_nListNodeID = 0; // the list node shown, by node ID; 0 none
};

} // namespace TARNIX::VWX
