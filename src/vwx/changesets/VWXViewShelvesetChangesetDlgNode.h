#pragma once

// A shelveset shown read-only in the changeset window (kind 34). The node has no children and
// exists to build that window: every display request makes a new window with new
// view-shelveset data. The stream's node factory makes one per request and keeps it until it
// is removed.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CViewShelvesetChangesetDlgNode : public CNode
{
public:
    CViewShelvesetChangesetDlgNode(CStreamNodeFactory* factory, const VRO::TChange& change);
    ~CViewShelvesetChangesetDlgNode() override;

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;
    CStreamNodeFactory* GetStreamFactory() const;
    const VRO::TChange& GetChange() const { return m_tChange; }

private:
    VRO::TChange m_tChange; // the shelveset; the node's own copy
};

// Registers the node's maker with the stream factory (part of InstallChangesetNodes).
void InstallViewShelvesetChangesetDlgNode(CServices& services);

} // namespace TARNIX::VWX
