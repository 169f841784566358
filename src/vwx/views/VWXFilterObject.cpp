/*
 * Keeps the filter's text and column; only SetFilterString reaches the node, so a column chosen
 * through SetSelection redraws nothing until a text is set.
 */
#include "vwx/views/VWXFilterObject.h"

#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

CFilterObject::CFilterObject(CPerspectivePtr psp, CNodePtr node)
    : m_oPerspective(psp), m_oNode(node)
{
}

void CFilterObject::SetFilterString(const VCM::CString& text)
{
    m_strFilter = text;
    if (m_oNode.IsOk())
        m_oNode->SetDirty(false);
}

void CFilterObject::SetSelection(int id, const VCM::CString& label)
{
    m_nSelection = id;
    m_strDescription.Format(L"Filter '%s'", label);
}

} // namespace TARNIX::VWX
