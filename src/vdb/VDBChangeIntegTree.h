#pragma once

// The integrations of a changeset as the tree the changeset window shows: below each entry
// (the changeset itself is parent 0) first its changeset integrations, each followed by its
// own subtree, then its issue integrations. The lists come from the server or a workspace
// record, so the walk never trusts their shape: an entry that is its own ancestor, or that
// was placed already, is left out, and the tree stops at a bounded depth. Every entry is
// placed at most once, so the walk ends after at most as many steps as there are entries.

#include "vdb/VDBChangeIntegrations.h"

#include <vector>

namespace TARNIX::VDB
{

struct TChangeIntegTreeEntry
{
    int m_nParent = -1;     // index of the parent entry in the walk's result; -1: the root
    int m_nDepth = 1;       // 1 for the children of the root
    bool m_bIssue = false;  // an issue integration, else a changeset integration
    TChangeInteg m_tChange; // when not an issue
    TIssueInteg m_tIssue;   // when an issue
};

// The deepest level the walk goes to.
constexpr int kChangeIntegTreeMaxDepth = 64;

// The entries in the order of the walk (parents before their children).
std::vector<TChangeIntegTreeEntry> WalkChangeIntegTree(const CChangeIntegrations& integrations);

} // namespace TARNIX::VDB
