/*
 * Makes the node that stands for one shelveset and opens the changeset window on it. The installer
 * registers a maker under the node kind; the maker builds the node from a factory and a change,
 * and a display request turns the stored change into window data for a new dialog.
 */
#include "vwxchangesets/VWXViewShelvesetChangesetDlgNode.h"
#include "vwx/services/VWXServices.h"

#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetsNodeTypes.h"

namespace TARNIX::VWX
{

CViewShelvesetChangesetDlgNode::CViewShelvesetChangesetDlgNode(CStreamNodeFactory* factory,
                                                               const VRO::TChange& change)
    : CNode(NODE_VIEW_SHELVESET_CHANGESET_DLG, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), VCM::CString(), 2),
      m_tChange(change)
{
    // Worked out once, with an empty workspace pointer, because the node is given no workspace.
    SetTitle(
        CChangesetDlg::GetChangesetDlgTitle(CSDLG_VIEW_SHELVESET, change, VRW::CWorkspacePtr()));
}

CViewShelvesetChangesetDlgNode::~CViewShelvesetChangesetDlgNode() = default;

int CViewShelvesetChangesetDlgNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

CStreamNodeFactory* CViewShelvesetChangesetDlgNode::GetStreamFactory() const
{
    // This unchecked downcast rests on the constructor, which accepts nothing but a
    // CStreamNodeFactory and passes it to CNode.
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

IWndDetail* CViewShelvesetChangesetDlgNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                                          unsigned int)
{
    // Neither object is freed here: the data goes to the dialog, and the dialog to the caller.
    auto* data = new CChangesetDlgViewShelvesetData(m_tChange, GetStreamFactory());
    return new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
}

void InstallViewShelvesetChangesetDlgNode(CServices& services)
{
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_VIEW_SHELVESET_CHANGESET_DLG,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CViewShelvesetChangesetDlgNode(&factory, change)); });
}

} // namespace TARNIX::VWX
