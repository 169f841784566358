/*
 * Registers where the issue administration nodes stand in the connection node factory and hands
 * those nodes out by kind and record. The install function passes two constant tables to the
 * program's CConnectionNodeMakers; the functions that build the nodes are registered apart from
 * them, by InstallIssueAdminNodes, which calls this install first. The getters then ask the
 * factory: "Issue Admin" by its kind alone, the others by kind and record ID, with the record sent
 * along for the maker or the updater.
 */
#include "vwxissueadmin/VWXIssueAdminNodeRows.h"

#include "vrm/VRMConnectionAccess.h"
#include "vro/VROIssueRecords.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{

// "Issue Admin", shown under the connection node while the access word has the issue
// administration bit, after the scripts, and destroyed after the plug-ins list. The records,
// in the ranks of the factory's own table: after the plug-in nodes, before the file types.
constexpr TKeptKind s_aKeptKinds[] = {
    {NODE_ISSUE_ADMIN, VRM::CONNECTION_ACCESS_ISSUES, 8, 8},
};
// The flag is true for the four kinds registered with an updater (type, field, state, action) and
// false for the five lists, which have none; the two places have to agree. The ranks run with the
// kind numbers, from 6 for kind 49 to 14 for kind 57.
constexpr TNodeRow s_aRows[] = {
    {NODE_ISSUE_ADMIN_TYPE, TNodePattern::KEYED, true, 6},
    {NODE_ISSUE_ADMIN_FIELDS, TNodePattern::KEYED, false, 7},
    {NODE_ISSUE_ADMIN_STATES, TNodePattern::KEYED, false, 8},
    {NODE_ISSUE_ADMIN_ACTIONS, TNodePattern::KEYED, false, 9},
    {NODE_ISSUE_ADMIN_STM, TNodePattern::KEYED, false, 10},
    {NODE_ISSUE_ADMIN_FORM_EDITOR, TNodePattern::KEYED, false, 11},
    {NODE_ISSUE_ADMIN_FIELD, TNodePattern::KEYED, true, 12},
    {NODE_ISSUE_ADMIN_STATE, TNodePattern::KEYED, true, 13},
    {NODE_ISSUE_ADMIN_ACTION, TNodePattern::KEYED, true, 14},
};

// The node of the handle's kind for the record, keyed by the record's ID.
template <class THandle, class TRecord, class... TMore>
THandle RecordNode(CConnectionNodeFactory& factory, const TRecord& record, const TMore&... more)
{
    // The kind comes from the handle's own type, so a getter cannot ask for one kind and wrap the
    // node as another. What follows the record must match the argument types its maker was
    // registered with: an action passes a bool here and is registered as <TIssueAction, bool>.
    return HandleOf<THandle>(factory.Nodes().Get<CConnectionNodeFactory>(
        THandle::KIND, IdKey(record.ID), record, more...));
}

} // namespace

void InstallIssueAdminNodeRows(CServices& services)
{
    for (const TKeptKind& kind : s_aKeptKinds)
        services.Get<CConnectionNodeMakers>().SetKeptKind(kind);
    SetNodeRows(services.Get<CConnectionNodeMakers>(), s_aRows);
}

CIssueAdminNodePtr GetIssueAdminNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CIssueAdminNodePtr>(factory.GetKept(NODE_ISSUE_ADMIN));
}

CIssueAdminTypeNodePtr GetIssueAdminTypeNode(CConnectionNodeFactory& factory,
                                             const VRO::TIssueType& type)
{
    // A type's own node and its five lists share one key, IdKey(type.ID); only the kind tells
    // these six apart.
    return RecordNode<CIssueAdminTypeNodePtr>(factory, type);
}

CIssueAdminFieldsNodePtr GetIssueAdminFieldsNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueType& type)
{
    return RecordNode<CIssueAdminFieldsNodePtr>(factory, type);
}

CIssueAdminStatesNodePtr GetIssueAdminStatesNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueType& type)
{
    return RecordNode<CIssueAdminStatesNodePtr>(factory, type);
}

CIssueAdminActionsNodePtr GetIssueAdminActionsNode(CConnectionNodeFactory& factory,
                                                   const VRO::TIssueType& type)
{
    return RecordNode<CIssueAdminActionsNodePtr>(factory, type);
}

CIssueAdminSTMNodePtr GetIssueAdminSTMNode(CConnectionNodeFactory& factory,
                                           const VRO::TIssueType& type)
{
    return RecordNode<CIssueAdminSTMNodePtr>(factory, type);
}

CIssueAdminFormEditorNodePtr GetIssueAdminFormEditorNode(CConnectionNodeFactory& factory,
                                                         const VRO::TIssueType& type)
{
    return RecordNode<CIssueAdminFormEditorNodePtr>(factory, type);
}

CNodePtr GetIssueAdminListNode(CConnectionNodeFactory& factory, TNodeType kind,
                               const VRO::TIssueType& type)
{
    // Relies on the five list kinds being consecutive, 50 to 54. Kind 55 would otherwise ask for a
    // field's node with a type's record.
    if (kind < NODE_ISSUE_ADMIN_FIELDS || kind > NODE_ISSUE_ADMIN_FORM_EDITOR)
        return CNodePtr();
    return CNodePtr(factory.Nodes().Get<CConnectionNodeFactory>(kind, IdKey(type.ID), type).node);
}

CIssueAdminFieldNodePtr GetIssueAdminFieldNode(CConnectionNodeFactory& factory,
                                               const VRO::TIssueField& field)
{
    // The field's ID is the whole key; the ID of its type is no part of it.
    return RecordNode<CIssueAdminFieldNodePtr>(factory, field);
}

CIssueAdminStateNodePtr GetIssueAdminStateNode(CConnectionNodeFactory& factory,
                                               const VRO::TIssueState& state)
{
    return RecordNode<CIssueAdminStateNodePtr>(factory, state);
}

CIssueAdminActionNodePtr GetIssueAdminActionNode(CConnectionNodeFactory& factory,
                                                 const VRO::TIssueAction& action, bool creation)
{
    // `creation` is not in the key: an action that gains or loses the mark stays the same node,
    // and the updater hands it the new flag.
    return RecordNode<CIssueAdminActionNodePtr>(factory, action, creation);
}

} // namespace TARNIX::VWX
