/*
 * Turns a stream's changeset and an action number into a changeset window. The registered maker
 * builds the node from both values, the constructor derives the title from them, and GetDisplayWnd
 * later passes the same pair with the stream factory to fresh window data.
 */
#include "vwxchangesets/VWXStreamChangesetDlgNode.h"
#include "vwx/services/VWXServices.h"

#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"

namespace TARNIX::VWX
{

CStreamChangesetDlgNode::CStreamChangesetDlgNode(CStreamNodeFactory* factory,
                                                 const VRO::TChange& change, int action)
    : CNode(NODE_STREAM_CHANGESET_DLG, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), VCM::CString(), 2),
      m_tChange(change), m_nAction(action)
{
    // The title is computed once, here, from the change and action, with an empty workspace
    // pointer because the node has no workspace to name.
    SetTitle(CChangesetDlg::GetChangesetDlgTitle(static_cast<TChangesetDlgAction>(action), change,
                                                 VRW::CWorkspacePtr()));
}

CStreamChangesetDlgNode::~CStreamChangesetDlgNode() = default;

int CStreamChangesetDlgNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

CStreamNodeFactory* CStreamChangesetDlgNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

// Ignores the current window and the flags. The node keeps no pointer to the data or the window,
// so repeated calls share nothing but the stored change, action and factory.
IWndDetail* CStreamChangesetDlgNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                                   unsigned int)
{
    auto* data = new CChangesetDlgStreamData(static_cast<TChangesetDlgAction>(m_nAction), m_tChange,
                                             GetStreamFactory());
    return new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
}

void InstallStreamChangesetDlgNode(CServices& services)
{
    // The template types must match the maker's parameters after the factory: a TChange, then an
    // int action.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange, int>(
        NODE_STREAM_CHANGESET_DLG,
        [](CStreamNodeFactory& factory, const VRO::TChange& change, const int& action)
        { return MadeNode(new CStreamChangesetDlgNode(&factory, change, action)); });
}

} // namespace TARNIX::VWX
