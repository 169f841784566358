#pragma once

// The kinds of node that only the merge windows make and read, and their handles: the lists of
// changesets and issues to merge into a workspace, a merge rule's lists of changesets by state
// and a changeset along a rule. A kind of this family goes here, not into the program's list
// (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The numbers are
// fixed as the program's are, and none of them is used there. Their factories' rows and
// getters: vwxmerge/VWXMergeNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_MERGE_CHANGESETS = static_cast<TNodeType>(96);
inline constexpr TNodeType NODE_MERGE_ISSUES = static_cast<TNodeType>(100);
inline constexpr TNodeType NODE_MERGE_PATH_MERGED_CHANGESETS = static_cast<TNodeType>(137);
inline constexpr TNodeType NODE_MERGE_PATH_UNMERGED_CHANGESETS = static_cast<TNodeType>(138);
inline constexpr TNodeType NODE_MERGE_PATH_EXCLUDED_CHANGESETS = static_cast<TNodeType>(140);
inline constexpr TNodeType NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS = static_cast<TNodeType>(141);
inline constexpr TNodeType NODE_MERGE_PATH_PARTIAL_CHANGESETS = static_cast<TNodeType>(142);
inline constexpr TNodeType NODE_MERGE_PATH_CHANGESET = static_cast<TNodeType>(143);

class CMergeChangesetsNode;
class CMergeIssuesNode;
class CMergePathMergedChangesetsNode;
class CMergePathUnmergedChangesetsNode;
class CMergePathExcludedChangesetsNode;
class CMergePathInProgressChangesetsNode;
class CMergePathPartialChangesetsNode;
class CMergePathChangesetNode;
using CMergeChangesetsNodePtr = CTypedNodePtr<CMergeChangesetsNode, NODE_MERGE_CHANGESETS, PLAIN>;
using CMergeIssuesNodePtr = CTypedNodePtr<CMergeIssuesNode, NODE_MERGE_ISSUES, PLAIN>;
using CMergePathMergedChangesetsNodePtr =
    CTypedNodePtr<CMergePathMergedChangesetsNode, NODE_MERGE_PATH_MERGED_CHANGESETS, PLAIN>;
using CMergePathUnmergedChangesetsNodePtr =
    CTypedNodePtr<CMergePathUnmergedChangesetsNode, NODE_MERGE_PATH_UNMERGED_CHANGESETS, PLAIN>;
using CMergePathExcludedChangesetsNodePtr =
    CTypedNodePtr<CMergePathExcludedChangesetsNode, NODE_MERGE_PATH_EXCLUDED_CHANGESETS, PLAIN>;
using CMergePathInProgressChangesetsNodePtr =
    CTypedNodePtr<CMergePathInProgressChangesetsNode, NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS,
                  PLAIN>;
using CMergePathPartialChangesetsNodePtr =
    CTypedNodePtr<CMergePathPartialChangesetsNode, NODE_MERGE_PATH_PARTIAL_CHANGESETS, PLAIN>;
using CMergePathChangesetNodePtr =
    CTypedNodePtr<CMergePathChangesetNode, NODE_MERGE_PATH_CHANGESET, GUARDED>;

} // namespace TARNIX::VWX
