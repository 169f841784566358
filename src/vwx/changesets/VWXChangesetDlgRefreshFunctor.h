#pragma once

// The save action that refreshes one node at once after the changeset window saved: the
// repository node after a review or a shelveset opened from the user's lists.

#include "vwx/nodes/VWXNodePtr.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VWX
{

class CChangesetDlgRefreshFunctor : public CChangesetDlgFunctor
{
public:
    explicit CChangesetDlgRefreshFunctor(CNodePtr node) : m_oNode(node) {}
    ~CChangesetDlgRefreshFunctor() override;
    // Refreshes the node's children now (forced, not deferred); nothing when it went.
    void Implement() override;

private:
    CNodePtr m_oNode; // not owned; may have gone meanwhile
};

} // namespace TARNIX::VWX
