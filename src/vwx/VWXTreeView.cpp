#include "vwx/VWXTreeView.h"

#include "vwx/VWXNode.h"

namespace TARNIX::VWX
{

CTreeView::CTreeView(wxWindow* parent, wxWindowID id, CPerspectivePtr psp)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE),
      m_oPerspective(psp)
{
}

bool CTreeView::UpdateUI(CNodePtr node, unsigned int id)
{
    if (m_oNode.IsOk() && m_oNode->OnChildTreeUpdateUI(id, node))
        return true;
    return node.IsOk() && node->OnTreeUpdateUI(id);
}

} // namespace TARNIX::VWX
