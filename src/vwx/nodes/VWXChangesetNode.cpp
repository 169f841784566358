/*
 * Presents one changeset record as a tree node and a list row. The texts and the image are worked
 * out from the node's own copy of the record at each call, so UpdateChange only has to replace
 * that copy and mark the node dirty.
 */
#include "vwx/nodes/VWXChangesetNode.h"

#include "vcm/VCMUtils.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId kChangesetImage = static_cast<EImageId>(28);
constexpr EImageId kMergeChangesetImage = static_cast<EImageId>(100);
} // namespace

// The text handed to the base is empty and its image is the plain one; GetTreeTxt and GetTreeImage
// supply the real ones from the record.
CChangesetNode::CChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change)
    : CNode(NODE_CHANGESET, factory, kChangesetImage, kChangesetImage, VCM::CString(), 3),
      m_pStreamFactory(factory), m_pChange(std::make_unique<VRO::TChange>(change))
{
}

CChangesetNode::~CChangesetNode() = default;

void CChangesetNode::UpdateChange(const VRO::TChange& change)
{
    if (*m_pChange == change)
        return;
    *m_pChange = change;
    // Comes after the assignment, so a redraw finds the new record.
    SetDirty(false);
}

VCM::CString CChangesetNode::GetChangeID() const
{
    return m_pChange->m_strChangeID;
}

VCM::CString CChangesetNode::GetTreeTxt()
{
    return m_pChange->m_strChangeID + VCM::GetBriefDescription(m_pChange->m_strDescription, true);
}

VCM::CString CChangesetNode::GetTitle()
{
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

EImageId CChangesetNode::GetTreeImage(bool)
{
    return m_pChange->m_bIsMergeChange ? kMergeChangesetImage : kChangesetImage;
}

VCM::CString CChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_REFNO_COL:
        return m_pChange->m_strChangeID;
    case N_DESC_COL:
        return VCM::GetBriefDescription(m_pChange->m_strDescription, false);
    case N_CLIENT_COL:
        return m_pChange->m_strClientName;
    case N_DATE_COL:
        // Shown in the user's own time zone, so one changeset can read differently on two
        // machines.
        return m_pChange->m_tTime.Format(wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

VCM::CString CChangesetNode::GetFullDescription()
{
    return m_pChange->m_strDescription;
}

} // namespace TARNIX::VWX
