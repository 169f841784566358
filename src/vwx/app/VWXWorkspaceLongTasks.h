#pragma once

// The mark of a workspace's long task, one at a time for every window that starts one: the
// workspace family's updates, switches, waits and reverts as much as the changeset windows'
// submits, shelves, unshelves and integrations. Begin: false when another holds it already.
// GUI thread only.

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

bool BeginWorkspaceLongTask(const VRW::CWorkspace* workspace);
void EndWorkspaceLongTask(const VRW::CWorkspace* workspace);
bool IsWorkspaceLongTask(const VRW::CWorkspace* workspace);

} // namespace TARNIX::VWX
