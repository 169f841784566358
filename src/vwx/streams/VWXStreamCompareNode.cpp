/*
 * Keeps the two points of a stream comparison and builds a compare panel on them through the maker
 * registered in the services.
 */
#include "vwxstreams/VWXStreamCompareNode.h"

#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"

namespace TARNIX::VWX
{

CStreamCompareNode::CStreamCompareNode(CReposNodeFactory* factory, const VCM::CString& left,
                                       const VCM::CString& right)
    : CNode(NODE_STREAM_COMPARE, factory, EImageId(114), EImageId(114), L"Stream Comparer",
            NODE_PROP_CAN_OPEN),
      m_strLeft(left), m_strRight(right)
{
}

int CStreamCompareNode::GetDisplayWndType()
{
    return IWndDetail::WND_STREAM_COMPARE;
}

CReposNodeFactory* CStreamCompareNode::GetReposFactory() const
{
    // The cast holds because the constructor accepts nothing but a CReposNodeFactory.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

IWndDetail* CStreamCompareNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CPerspective* perspective = psp.GetPerspective();
    const CViewMakers::TComparePanelMaker& maker = Services().Get<CViewMakers>().m_fComparePanel;
    // The maker is an optional service: until one is registered, or without a perspective to
    // supply the parent window, the answer is null and callers must cope with it.
    if (!perspective || !maker)
        return nullptr;
    return maker(perspective->GetContainingWnd(), psp, GetReposFactory(), m_strLeft, m_strRight);
}

} // namespace TARNIX::VWX
