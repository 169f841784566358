#include "vwx/services/VWXChangesetTaskPages.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
