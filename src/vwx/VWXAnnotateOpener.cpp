#include "vwx/VWXAnnotateOpener.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
