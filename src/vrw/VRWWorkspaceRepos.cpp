#include "vrw/VRWWorkspace.h"

// What the workspace asks of its repository view proxy. The proxy joins the tree with the
// connection code; until then a workspace stands alone: no connection, repository 0.

namespace TARNIX::VRW
{

void CWorkspace::AddProxyRef(VRO::CReposViewProxy*) {}

void CWorkspace::ReleaseProxyRef(VRO::CReposViewProxy*) {}

VRM::IConnectionProxyBase* CWorkspace::GetConnection() const
{
    return nullptr;
}

unsigned int CWorkspace::GetReposID() const
{
    return 0;
}

} // namespace TARNIX::VRW
