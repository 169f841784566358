#include "vwx/VWXChangesetTaskPages.h"

namespace TARNIX::VWX
{

CChangesetTaskPages::TPage CChangesetTaskPages::s_fLinkedTasks;
CChangesetTaskPages::TWindow CChangesetTaskPages::s_fLinkedTasksWindow;

} // namespace TARNIX::VWX
