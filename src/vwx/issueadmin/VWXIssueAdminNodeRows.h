#pragma once

// The issue administration windows' kinds in the connection node factory: "Issue Admin", the
// list it keeps one of (its access bit, place under the connection node and destruction rank),
// the rows of an issue type's nodes, its lists and their records (the states and actions lists
// and records, whose numbers the program's list holds, included), registered at start-up with
// their makers, and the getters over them. Each getter answers an empty handle when no maker is
// registered or the maker made nothing.

#include "vwxissueadmin/VWXIssueAdminNodeTypes.h"

namespace TARNIX::VRO
{
struct TIssueAction;
struct TIssueField;
struct TIssueState;
struct TIssueType;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CServices;

// Adds this family's kept kind and record rows to the connection factory's.
void InstallIssueAdminNodeRows(CServices& services);

// The server's "Issue Admin"; one, kept by the factory.
CIssueAdminNodePtr GetIssueAdminNode(CConnectionNodeFactory& factory);

// The nodes of a type, one per type ID: the type's own takes the newer record when asked for
// again, its lists keep the record of their making.
CIssueAdminTypeNodePtr GetIssueAdminTypeNode(CConnectionNodeFactory& factory,
                                             const VRO::TIssueType& type);
CIssueAdminFieldsNodePtr GetIssueAdminFieldsNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueType& type);
CIssueAdminStatesNodePtr GetIssueAdminStatesNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueType& type);
CIssueAdminActionsNodePtr GetIssueAdminActionsNode(CConnectionNodeFactory& factory,
                                                   const VRO::TIssueType& type);
CIssueAdminSTMNodePtr GetIssueAdminSTMNode(CConnectionNodeFactory& factory,
                                           const VRO::TIssueType& type);
CIssueAdminFormEditorNodePtr GetIssueAdminFormEditorNode(CConnectionNodeFactory& factory,
                                                         const VRO::TIssueType& type);
// The node of one of a type's lists (kinds 50 to 54) as a generic handle; empty for another
// kind.
CNodePtr GetIssueAdminListNode(CConnectionNodeFactory& factory, TNodeType kind,
                               const VRO::TIssueType& type);

// A field's, a state's and an action's node, one per record ID; found again it takes the
// newer record. `creation`: the action creates issues of its type.
CIssueAdminFieldNodePtr GetIssueAdminFieldNode(CConnectionNodeFactory& factory,
                                               const VRO::TIssueField& field);
CIssueAdminStateNodePtr GetIssueAdminStateNode(CConnectionNodeFactory& factory,
                                               const VRO::TIssueState& state);
CIssueAdminActionNodePtr GetIssueAdminActionNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueAction& action, bool creation);

} // namespace TARNIX::VWX
