#pragma once

// The tables of the connection and repository node factories: one row per kind they keep
// beyond their own slots, in the order they destroy them. For the factories' sources only.

#include "vwx/nodes/VWXNodeTable.h"

#include <cstddef>

namespace TARNIX::VWX
{

// The connection factory's record nodes, whose rows are all the window families'. Its plug-in
// nodes go after the ranks up to kConnectionRanksBeforePlugins, and its single nodes after all
// of them.
constexpr unsigned int kConnectionRanksBeforePlugins = 5;

// The repository factory's nodes. Its stream node factories go first; its kept folder nodes
// after the ranks up to kReposRanksBeforeFolders; the rest, and last the repository node,
// after them.
extern const TNodeRow g_aReposNodeRows[];
extern const size_t g_nReposNodeRows;
constexpr unsigned int kReposRanksBeforeFolders = 60;

} // namespace TARNIX::VWX
