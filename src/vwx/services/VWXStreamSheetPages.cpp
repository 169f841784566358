#include "vwx/services/VWXStreamSheetPages.h"

#include <utility>

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
