#pragma once

// A long task of one workspace: the work on a thread of its own (CWindowTaskWorker), then the
// completion on the GUI thread. The workspace is marked as running a long task from the start
// until the completion has run, so a second update, switch, fix, move, delete or revert of
// the same workspace is refused meanwhile.

#include "vcm/VCMRefCounted.h"

#include <functional>

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CWorkspaceTask
{
public:
    using TPart = std::function<void()>;
    // False (nothing run) while another long task runs on the workspace. With sameThread both
    // parts run at once on the calling thread.
    static bool Start(const VCM::TObjectRef<VRW::CWorkspace>& workspace, TPart work,
                      TPart completion, bool sameThread = false);
};

} // namespace TARNIX::VWX
