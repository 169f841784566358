#pragma once

#include "vwx/services/VWXServices.h"

// The merge windows' part of the program's start-up.

namespace TARNIX::VWX
{

// Registers the makers of the merge lists (the changesets and the issues to merge) and the
// openers of the merge wizards: from a workspace (changesets, issues), from a stream or the
// Merges node (into a stream on the server). Then InstallMergeRuleWindows.
void InstallMergeWindows(CServices& services);

// Registers the makers of the merge rules with their changeset lists, the merge-rule
// changesets, the pending merges, the Merges node and the Merge Manager perspective, and a
// stream folder's "Merge Rules" page with the stream property sheet (CStreamSheetPages); and the
// rows of the family's node kinds in the factories' tables (InstallMergeNodeRows).
void InstallMergeRuleWindows(CServices& services);

} // namespace TARNIX::VWX
