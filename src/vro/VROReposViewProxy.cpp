#include "vro/VROReposViewProxy.h"

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

CReposViewProxy::CReposViewProxy(VRM::IConnectionProxyBase* connection,
                                 const VDB::TUserReposRecord& record)
    : m_tRecord(record), m_pConnection(connection)
{
    if (m_pConnection)
        m_bOnline = m_pConnection->IsConnected() || m_pConnection->ShouldAutoConnect();
}

CReposViewProxy::~CReposViewProxy() {}

void CReposViewProxy::UpdateRec(const VDB::TUserReposRecord& record)
{
    m_tRecord = record;
}

void CReposViewProxy::GoOnline()
{
    const bool wasOnline = m_bOnline;
    m_bOnline = true;
    m_bWentOffline = false;
    if (!wasOnline && m_pConnection)
        m_pConnection->GoOnline();
}

void CReposViewProxy::GoOffline()
{
    m_bOnline = false;
    m_bWentOffline = true;
}

void CReposViewProxy::Closedown() {}

void CReposViewProxy::Refresh() {}

} // namespace TARNIX::VRO
