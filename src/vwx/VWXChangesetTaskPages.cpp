#include "vwx/VWXChangesetTaskPages.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
