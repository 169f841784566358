#include "vwx/services/VWXStreamOpeners.h"

#include "vro/VROCustomActionEnum.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
