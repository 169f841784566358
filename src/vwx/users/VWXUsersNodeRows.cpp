#include "vwxusers/VWXUsersNodeRows.h"

#include "vrm/VRMConnectionAccess.h"
#include "vro/VROUserEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include <type_traits>
#include <utility>

namespace TARNIX::VWX
{

namespace
{

// The lists, shown under the connection node while the access word has the user
// administration bit (users first, then groups; both lists is never shown there), destroyed
// first of all the kept lists. The records, in the ranks of the factory's own table: first of
// all.
constexpr TKeptKind s_aKeptKinds[] = {
    {NODE_USERS, VRM::CONNECTION_ACCESS_USERS, 1, 1},
    {NODE_GROUPS, VRM::CONNECTION_ACCESS_USERS, 2, 2},
    {NODE_USERS_AND_GROUPS, 0, 0, 3},
};
constexpr TNodeRow s_aRows[] = {
    {NODE_USER, TNodePattern::KEYED, true, 1},
    {NODE_GROUP, TNodePattern::KEYED, true, 2},
};

template <class THandle, class TRecord>
THandle RecordNode(CConnectionNodeFactory& factory, const TRecord& record)
{
    if (!factory.HasConnectionNode())
        return THandle();
    TNodeKey key;
    key.id = record.m_nID;
    return HandleOf<THandle>(
        factory.Nodes().Get<CConnectionNodeFactory>(THandle::KIND, key, record));
}

} // namespace

void InstallUsersNodeRows(CServices& services)
{
    for (const TKeptKind& kind : s_aKeptKinds)
        services.Get<CConnectionNodeMakers>().SetKeptKind(kind);
    SetNodeRows(services.Get<CConnectionNodeMakers>(), s_aRows);
}

CUsersNodePtr GetUsersNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CUsersNodePtr>(factory.GetKept(NODE_USERS));
}

CGroupsNodePtr GetGroupsNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CGroupsNodePtr>(factory.GetKept(NODE_GROUPS));
}

CUsersAndGroupsNodePtr GetUsersAndGroupsNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CUsersAndGroupsNodePtr>(factory.GetKept(NODE_USERS_AND_GROUPS));
}

CUserNodePtr GetUserNode(CConnectionNodeFactory& factory, const VRO::TUser& user)
{
    return RecordNode<CUserNodePtr>(factory, user);
}

CGroupNodePtr GetGroupNode(CConnectionNodeFactory& factory, const VRO::TGroup& group)
{
    return RecordNode<CGroupNodePtr>(factory, group);
}

} // namespace TARNIX::VWX
