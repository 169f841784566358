#pragma once

// The kinds of node that only the workspace windows make and read, and their handles: the
// results of a consistency check. A kind of this family goes here, not into the program's list
// (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The numbers are
// fixed as the program's are, and none of them is used there.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_CONSISTENCY_RESULTS = static_cast<TNodeType>(107);
inline constexpr TNodeType NODE_CONSISTENCY_RESULT_FILE = static_cast<TNodeType>(108);
inline constexpr TNodeType NODE_CONSISTENCY_RESULT_FOLDER = static_cast<TNodeType>(109);
inline constexpr TNodeType NODE_CONSISTENCY_RENAMED_RESULTS = static_cast<TNodeType>(110);
inline constexpr TNodeType NODE_CONSISTENCY_RESULT_RENAMED_FILE = static_cast<TNodeType>(111);

class CConsistencyResultsNode;
class CConsistencyResultFileNode;
class CConsistencyResultFolderNode;
class CConsistencyRenamedResultsNode;
class CConsistencyResultRenamedFileNode;
using CConsistencyResultsNodePtr =
    CTypedNodePtr<CConsistencyResultsNode, NODE_CONSISTENCY_RESULTS, GUARDED>;
using CConsistencyResultFileNodePtr =
    CTypedNodePtr<CConsistencyResultFileNode, NODE_CONSISTENCY_RESULT_FILE, GUARDED>;
using CConsistencyResultFolderNodePtr =
    CTypedNodePtr<CConsistencyResultFolderNode, NODE_CONSISTENCY_RESULT_FOLDER, PLAIN>;
using CConsistencyRenamedResultsNodePtr =
    CTypedNodePtr<CConsistencyRenamedResultsNode, NODE_CONSISTENCY_RENAMED_RESULTS, GUARDED>;
using CConsistencyResultRenamedFileNodePtr =
    CTypedNodePtr<CConsistencyResultRenamedFileNode, NODE_CONSISTENCY_RESULT_RENAMED_FILE, PLAIN>;

} // namespace TARNIX::VWX
