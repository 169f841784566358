#include "vwx/VWXMergeOpeners.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
