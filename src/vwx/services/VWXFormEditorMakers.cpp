#include "vwx/services/VWXFormEditorMakers.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
