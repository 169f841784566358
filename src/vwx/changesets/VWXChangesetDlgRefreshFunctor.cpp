/*
 * Refreshes the held node once a save is done, checking first that it still exists.
 */
#include "vwxchangesets/VWXChangesetDlgRefreshFunctor.h"

#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

CChangesetDlgRefreshFunctor::~CChangesetDlgRefreshFunctor() = default;

void CChangesetDlgRefreshFunctor::Implement()
{
    if (m_oNode.IsOk())
        m_oNode->Refresh(0, true, false);
}

} // namespace TARNIX::VWX
