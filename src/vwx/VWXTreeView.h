#pragma once

// The tree view of nodes: one item per node, children produced when an item is expanded.
// For now it carries its root node and the enabling rule its pop-up menus and command
// routing share.

#include "vrm/VRMPerspectivePtr.h"
#include "vwx/VWXNodePtr.h"
#include "vwx/VWXWndDetail.h"

#include <wx/treectrl.h>

namespace TARNIX::VWX
{

class CTreeView : public wxTreeCtrl, public IWndDetail
{
public:
    CTreeView(wxWindow* parent, wxWindowID id, CPerspectivePtr psp);

    void SetNode(CNodePtr node) { m_oNode = node; }
    CNodePtr GetNode() const { return m_oNode; }
    CPerspectivePtr GetPerspective() const { return m_oPerspective; }

    // Whether the command is enabled for the node in this tree: the root node's child rule
    // first, then the node's own.
    virtual bool UpdateUI(CNodePtr node, unsigned int id);

    void DoRefresh() override {}
    wxWindow* GetWxWnd() override { return this; }

private:
    CPerspectivePtr m_oPerspective; // the perspective the view belongs to; may be empty
    CNodePtr m_oNode;               // the root node
};

} // namespace TARNIX::VWX
