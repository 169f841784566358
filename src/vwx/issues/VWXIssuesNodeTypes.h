#pragma once

// The kinds of node that only the issue windows make and read, and their handles: an issue
// view and a folder of views, the search results, an attachment of an issue or a project
// item, an entry of My Issues and the repository's "Issues" node. A kind of this family goes
// here, not into the program's list (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this
// family alone. The numbers are fixed as the program's are, and none of them is used there.
// The kinds of this family that others read stay in the program's list: "Issue Views" (58, kept
// by the repository factory and listed by the repository node), an issue (62, which the merge
// of issues ticks and the changeset windows list), the attachments list (64, the project item
// sheet's files page), "My Issues" (66, the foundation's My Issues filter, the workspace pages
// and the changeset window's tasks), and a workspace's active issues (67, kept by its node
// factory). Their places in the repository factory and their getters:
// vwxissues/VWXIssuesNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_ISSUE_VIEW = static_cast<TNodeType>(59);
inline constexpr TNodeType NODE_ISSUE_VIEW_FOLDER = static_cast<TNodeType>(60);
inline constexpr TNodeType NODE_ISSUE_FIND_RESULT = static_cast<TNodeType>(61);
inline constexpr TNodeType NODE_ISSUE_FILE = static_cast<TNodeType>(63);
inline constexpr TNodeType NODE_MY_ISSUE = static_cast<TNodeType>(65);
inline constexpr TNodeType NODE_ISSUES = static_cast<TNodeType>(122);

class CIssueViewNode;
class CIssueViewFolderNode;
class CIssueFindResultNode;
class CIssueFileNode;
class CMyIssueNode;
class CIssuesNode;
using CIssueViewNodePtr = CTypedNodePtr<CIssueViewNode, NODE_ISSUE_VIEW, GUARDED>;
using CIssueViewFolderNodePtr = CTypedNodePtr<CIssueViewFolderNode, NODE_ISSUE_VIEW_FOLDER, GUARDED>;
using CIssueFindResultNodePtr = CTypedNodePtr<CIssueFindResultNode, NODE_ISSUE_FIND_RESULT, PLAIN>;
using CIssueFileNodePtr = CTypedNodePtr<CIssueFileNode, NODE_ISSUE_FILE, PLAIN>;
using CMyIssueNodePtr = CTypedNodePtr<CMyIssueNode, NODE_MY_ISSUE, GUARDED>;
using CIssuesNodePtr = CTypedNodePtr<CIssuesNode, NODE_ISSUES, GUARDED>;

} // namespace TARNIX::VWX
