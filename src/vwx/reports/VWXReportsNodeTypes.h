#pragma once

// The kinds of node that only the reports windows make and read, and their handles: a report
// and a report folder. A kind of this family goes here, not into the program's list
// (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The numbers are
// fixed as the program's are, and none of them is used there. The root "Reports" (93) stays in
// the program's list: the repository node shows it among its folders under its access bit and
// the repository factory keeps and destroys it with its other folders. Their rows in the
// repository factory and their getters: vwxreports/VWXReportsNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_REPORT = static_cast<TNodeType>(94);
inline constexpr TNodeType NODE_REPORT_FOLDER = static_cast<TNodeType>(95);

class CReportNode;
class CReportFolderNode;
using CReportNodePtr = CTypedNodePtr<CReportNode, NODE_REPORT, PLAIN>;
using CReportFolderNodePtr = CTypedNodePtr<CReportFolderNode, NODE_REPORT_FOLDER, PLAIN>;

} // namespace TARNIX::VWX
