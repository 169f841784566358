#pragma once

// The save action of the changeset window of a submitted changeset: every list that shows the
// changeset is read again (its parents, forced and deferred to idle time).

#include "vwx/nodes/VWXNodePtr.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VWX
{

class CChangesetDlgRefreshParentsFunctor : public CChangesetDlgFunctor
{
public:
    explicit CChangesetDlgRefreshParentsFunctor(CNodePtr node) : m_oNode(node) {}
    // Refreshes the node's parents; nothing when the node went meanwhile.
    void Implement() override
    {
        if (m_oNode.IsOk())
            m_oNode->RefreshParents(0, true, true);
    }

private:
    CNodePtr m_oNode; // not owned
};

} // namespace TARNIX::VWX
