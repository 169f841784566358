#include "vro/VROConnectionLists.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROUserEnum.h"

namespace TARNIX::VRO
{

// The connection does not yet keep the lists the server names at login: there is none to
// hand out.
CUserEnum* GetConnectionUserEnum(VRM::IConnectionProxyBase*)
{
    return nullptr;
}

CGroupEnum* GetConnectionGroupEnum(VRM::IConnectionProxyBase*)
{
    return nullptr;
}

} // namespace TARNIX::VRO
