#include "vwx/VWXFormEditorMakers.h"

namespace TARNIX::VWX
{

} // namespace TARNIX::VWX
