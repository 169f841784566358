#pragma once

// The kinds of node that only the issue administration windows make and read, and their
// handles: "Issue Admin", an issue type, and of a type its fields list, its state transition
// matrix, its form editor and a field. A kind of this family goes here, not into the program's
// list (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The numbers are
// fixed as the program's are, and none of them is used there. The states and actions lists of a
// type and their records (51, 52, 56, 57) stay in the program's list: the check lists of issue
// states and actions (vwx/issuecontrols/VWXIssueCheckCtrls.h), a part of the foundation that the
// report parameters use too, read those lists' rows by kind. The places of all this family's
// kinds in the connection factory and their getters: vwxissueadmin/VWXIssueAdminNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_ISSUE_ADMIN = static_cast<TNodeType>(48);
inline constexpr TNodeType NODE_ISSUE_ADMIN_TYPE = static_cast<TNodeType>(49);
inline constexpr TNodeType NODE_ISSUE_ADMIN_FIELDS = static_cast<TNodeType>(50);
inline constexpr TNodeType NODE_ISSUE_ADMIN_STM = static_cast<TNodeType>(53);
inline constexpr TNodeType NODE_ISSUE_ADMIN_FORM_EDITOR = static_cast<TNodeType>(54);
inline constexpr TNodeType NODE_ISSUE_ADMIN_FIELD = static_cast<TNodeType>(55);

class CIssueAdminNode;
class CIssueAdminTypeNode;
class CIssueAdminFieldsNode;
class CIssueAdminSTMNode;
class CIssueAdminFormEditorNode;
class CIssueAdminFieldNode;
using CIssueAdminNodePtr = CTypedNodePtr<CIssueAdminNode, NODE_ISSUE_ADMIN, PLAIN>;
using CIssueAdminTypeNodePtr = CTypedNodePtr<CIssueAdminTypeNode, NODE_ISSUE_ADMIN_TYPE, PLAIN>;
using CIssueAdminFieldsNodePtr =
    CTypedNodePtr<CIssueAdminFieldsNode, NODE_ISSUE_ADMIN_FIELDS, PLAIN>;
using CIssueAdminSTMNodePtr = CTypedNodePtr<CIssueAdminSTMNode, NODE_ISSUE_ADMIN_STM, PLAIN>;
using CIssueAdminFormEditorNodePtr =
    CTypedNodePtr<CIssueAdminFormEditorNode, NODE_ISSUE_ADMIN_FORM_EDITOR, PLAIN>;
using CIssueAdminFieldNodePtr = CTypedNodePtr<CIssueAdminFieldNode, NODE_ISSUE_ADMIN_FIELD, PLAIN>;

} // namespace TARNIX::VWX
