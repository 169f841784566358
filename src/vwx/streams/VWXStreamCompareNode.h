#pragma once

// The node behind a stream comparison window: two compare points, left and right, kept as
// they were given; each opening builds a new compare panel on them (the compare tool's, through
// CViewMakers::m_fComparePanel). An empty right point is chosen in the panel.

#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamCompareNode : public CNode
{
public:
    CStreamCompareNode(CReposNodeFactory* factory, const VCM::CString& left,
                       const VCM::CString& right);

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    CReposNodeFactory* GetReposFactory() const;
    const VCM::CString& GetLeft() const { return m_strLeft; }
    const VCM::CString& GetRight() const { return m_strRight; }

private:
    VCM::CString m_strLeft;
    VCM::CString m_strRight;
};

} // namespace TARNIX::VWX
