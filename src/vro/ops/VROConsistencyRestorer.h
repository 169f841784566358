#pragma once

// The consistency check's restore mode as the sync layer gives it
// (src/vro/ops/VROConsistencyRestorer.cpp).

#include "vrw/VRWConsistencyCheck.h"

#include <memory>

namespace TARNIX::VRO
{

// A restorer that syncs just the missing items, on the change proxy's transaction
// (CConsistencyCheck::SetRestorerSource, installed by the core's hook file).
std::unique_ptr<VRW::IMissingItemsRestorer>
MakeMissingItemsRestorer(VRW::CWorkspacePtr& workspace, VDB::CTransaction* transaction);

} // namespace TARNIX::VRO
