#include "vwx/services/VWXMergeOpeners.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
