#pragma once

// The kinds of node that only the users windows make and read, and their handles: the server's
// lists of users, of groups and of both, and a user's and a group's record. A kind of this
// family goes here, not into the program's list (vwx/nodes/VWXNodeTypes.h), so that a new one
// rebuilds this family alone. The numbers are fixed as the program's are, and none of them is
// used there. Their place in the connection factory and their getters:
// vwxusers/VWXUsersNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_GROUPS = static_cast<TNodeType>(3);
inline constexpr TNodeType NODE_GROUP = static_cast<TNodeType>(4);
inline constexpr TNodeType NODE_USERS = static_cast<TNodeType>(5);
inline constexpr TNodeType NODE_USER = static_cast<TNodeType>(6);
inline constexpr TNodeType NODE_USERS_AND_GROUPS = static_cast<TNodeType>(7);

class CGroupsNode;
class CGroupNode;
class CUsersNode;
class CUserNode;
class CUsersAndGroupsNode;
using CGroupsNodePtr = CTypedNodePtr<CGroupsNode, NODE_GROUPS, PLAIN>;
using CGroupNodePtr = CTypedNodePtr<CGroupNode, NODE_GROUP, GUARDED>;
using CUsersNodePtr = CTypedNodePtr<CUsersNode, NODE_USERS, PLAIN>;
using CUserNodePtr = CTypedNodePtr<CUserNode, NODE_USER, GUARDED>;
using CUsersAndGroupsNodePtr = CTypedNodePtr<CUsersAndGroupsNode, NODE_USERS_AND_GROUPS, PLAIN>;

} // namespace TARNIX::VWX
