#pragma once

// The merge windows' part of the program's start-up.

namespace TARNIX::VWX
{

// Registers the makers of the merge lists (the changesets and the issues to merge) and the
// openers of the merge wizards: from a workspace (changesets, issues), from a stream or the
// Merges node (into a stream on the server).
void InstallMergeWindows();

} // namespace TARNIX::VWX
