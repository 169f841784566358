#include "vwx/services/VWXAnnotateOpener.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
