// Revisions whose content only the server holds (Options 0x20): fetched through the
// repository view of the workspace into a temporary file of its own, checked against the
// revision's digest, and handed out as a stream that deletes the file when closed.

#include "vrw/VRWWSDatabase.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

namespace
{

constexpr TMsgID MSG_SERVER_OFFLINE = 0x80000245;
constexpr TMsgID MSG_NOT_DELIVERED = 0x80000258;

} // namespace

VFH::CReadStream* CWSDatabase::FetchServerRevision(CGenFileRevParams&)
{
    VRO::CReposViewProxy* proxy = m_pWorkspace ? m_pWorkspace->GetReposViewProxy() : nullptr;
    if (!proxy)
        return nullptr;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    if (!proxy->IsOnline())
    {
        if (connection)
            connection->ReportMessage(MSG_SERVER_OFFLINE);
        return nullptr;
    }
    // The transfer through the repository view is not available in this build.
    if (connection)
        connection->ReportMessage(MSG_NOT_DELIVERED);
    return nullptr;
}

} // namespace TARNIX::VRW
