/*
 * Keeps the marked workspaces in one set without a lock, by address only, so a mark does not keep
 * its workspace alive.
 */
#include "vwx/app/VWXWorkspaceLongTasks.h"

#include <set>

namespace TARNIX::VWX
{

namespace
{
std::set<const VRW::CWorkspace*>& LongTasks()
{
    static std::set<const VRW::CWorkspace*> held;
    return held;
}
} // namespace

bool BeginWorkspaceLongTask(const VRW::CWorkspace* workspace)
{
    // Testing and marking are one step: insert reports false when the workspace was already there.
    return LongTasks().insert(workspace).second;
}

void EndWorkspaceLongTask(const VRW::CWorkspace* workspace)
{
    LongTasks().erase(workspace);
}

bool IsWorkspaceLongTask(const VRW::CWorkspace* workspace)
{
    return LongTasks().count(workspace) != 0;
}

} // namespace TARNIX::VWX
