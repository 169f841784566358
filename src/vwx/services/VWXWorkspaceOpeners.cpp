#include "vwx/services/VWXWorkspaceOpeners.h"

#include "vro/VROCustomActionEnum.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
