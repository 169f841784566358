#pragma once

// The kinds of node that only the administration windows make and read, and their handles: the
// event log and an event, a policy set, a file type, the server's scripts and a script. A kind
// of this family goes here, not into the program's list (vwx/nodes/VWXNodeTypes.h), so that a
// new one rebuilds this family alone. The numbers are fixed as the program's are, and none of
// them is used there. Their places in the node factories and their getters:
// vwxadmin/VWXAdminNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_EVENT_LOG = static_cast<TNodeType>(72);
inline constexpr TNodeType NODE_EVENT = static_cast<TNodeType>(73);
inline constexpr TNodeType NODE_POLICY_SET = static_cast<TNodeType>(75);
inline constexpr TNodeType NODE_MIME = static_cast<TNodeType>(77);
inline constexpr TNodeType NODE_SCRIPTS = static_cast<TNodeType>(80);
inline constexpr TNodeType NODE_SCRIPT = static_cast<TNodeType>(81);

class CEventLogNode;
class CEventNode;
class CPolicySetNode;
class CMIMENode;
class CScriptsNode;
class CScriptNode;
using CEventLogNodePtr = CTypedNodePtr<CEventLogNode, NODE_EVENT_LOG, PLAIN>;
using CEventNodePtr = CTypedNodePtr<CEventNode, NODE_EVENT, PLAIN>;
using CPolicySetNodePtr = CTypedNodePtr<CPolicySetNode, NODE_POLICY_SET, GUARDED>;
using CMIMENodePtr = CTypedNodePtr<CMIMENode, NODE_MIME, PLAIN>;
using CScriptsNodePtr = CTypedNodePtr<CScriptsNode, NODE_SCRIPTS, PLAIN>;
using CScriptNodePtr = CTypedNodePtr<CScriptNode, NODE_SCRIPT, GUARDED>;

} // namespace TARNIX::VWX
