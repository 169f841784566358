#include "vwx/VWXStreamSheetPages.h"

#include <utility>

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
