/*
 * Forwards reference counting and lookups to a repository view proxy, tolerating null: the
 * reference helpers act on the proxy passed in, the getters on the workspace's own.
 */
#include "vrw/VRWWorkspace.h"

#include "vro/VROReposViewProxy.h"

// What the workspace asks of its repository view proxy.

namespace TARNIX::VRW
{

void CWorkspace::AddProxyRef(VRO::CReposViewProxy* proxy)
{
    if (proxy)
        proxy->AddRef();
}

void CWorkspace::ReleaseProxyRef(VRO::CReposViewProxy* proxy)
{
    if (proxy)
        proxy->ReleaseRef();
}

VRM::IConnectionProxyBase* CWorkspace::GetConnection() const
{
    return m_pReposViewProxy ? m_pReposViewProxy->GetConnection() : nullptr;
}

// Without a proxy the ID is 0.
unsigned int CWorkspace::GetReposID() const
{
    return m_pReposViewProxy ? m_pReposViewProxy->GetID() : 0;
}

} // namespace TARNIX::VRW
