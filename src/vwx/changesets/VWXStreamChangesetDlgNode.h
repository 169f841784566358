#pragma once

// A changeset submitted to a stream, shown in the changeset window for an action (kind 32; 0
// views it): the links of the changeset integration page, of the annotated history, of an
// issue's history and of a file history revision open it. The node has no children and exists
// to build that window: every display request makes a new window with new stream data. The
// stream's node factory makes a new node at every request.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CStreamChangesetDlgNode : public CNode
{
public:
    CStreamChangesetDlgNode(CStreamNodeFactory* factory, const VRO::TChange& change, int action);
    ~CStreamChangesetDlgNode() override;

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;
    CStreamNodeFactory* GetStreamFactory() const;
    const VRO::TChange& GetChange() const { return m_tChange; }
    int GetAction() const { return m_nAction; }

private:
    VRO::TChange m_tChange; // the node's own copy
    int m_nAction;          // the changeset window's action
};

// Registers the node's maker with the stream factory.
void InstallStreamChangesetDlgNode(CServices& services);

} // namespace TARNIX::VWX
