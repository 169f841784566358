#include "vwxadmin/VWXAdminNodeRows.h"

#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionAccess.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include <type_traits>
#include <utility>

namespace TARNIX::VWX
{

namespace
{

// The lists, each shown under the connection node while the access word has its bit, in the
// program's places, and destroyed in its ranks (the event log, policy sets and scripts before
// the plug-ins list, the file types after it). The records, in the ranks of the factories' own
// tables.
constexpr TKeptKind s_aKeptKinds[] = {
    {NODE_POLICY_SETS, VRM::CONNECTION_ACCESS_POLICY_SETS, 3, 5},
    {NODE_MIME_ADMIN, VRM::CONNECTION_ACCESS_FILE_TYPES, 4, 9},
    {NODE_EVENT_LOG, VRM::CONNECTION_ACCESS_EVENT_LOG, 5, 4},
    {NODE_SCRIPTS, VRM::CONNECTION_ACCESS_SCRIPTS, 7, 6},
};
constexpr TNodeRow s_aConnectionRows[] = {
    {NODE_EVENT, TNodePattern::KEYED, true, 3},
    {NODE_POLICY_SET, TNodePattern::KEYED, true, 4},
    {NODE_SCRIPT, TNodePattern::KEYED, false, 5},
    {NODE_MIME, TNodePattern::KEYED, true, 15},
};
constexpr TNodeRow s_aReposRows[] = {
    {NODE_MIME, TNodePattern::KEYED, true, 6},
};

TNodeKey TypeKey(const VDB::TMIMERecord& type)
{
    TNodeKey key;
    key.text = type.Type;
    return key;
}

} // namespace

void InstallAdminNodeRows(CServices& services)
{
    for (const TKeptKind& kind : s_aKeptKinds)
        services.Get<CConnectionNodeMakers>().SetKeptKind(kind);
    SetNodeRows(services.Get<CConnectionNodeMakers>(), s_aConnectionRows);
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
}

CEventLogNodePtr GetEventLogNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CEventLogNodePtr>(factory.GetKept(NODE_EVENT_LOG));
}

CScriptsNodePtr GetScriptsNode(CConnectionNodeFactory& factory)
{
    return HandleOf<CScriptsNodePtr>(factory.GetKept(NODE_SCRIPTS));
}

CEventNodePtr GetEventNode(CConnectionNodeFactory& factory, const VRO::TEvent& event)
{
    if (!factory.HasConnectionNode())
        return CEventNodePtr();
    return HandleOf<CEventNodePtr>(
        factory.Nodes().Get<CConnectionNodeFactory>(NODE_EVENT, IdKey(event.m_nID), event));
}

CPolicySetNodePtr GetPolicySetNode(CConnectionNodeFactory& factory, const VRO::TPolicySet& set)
{
    return HandleOf<CPolicySetNodePtr>(
        factory.Nodes().Get<CConnectionNodeFactory>(NODE_POLICY_SET, IdKey(set.m_nID), set));
}

CScriptNodePtr GetScriptNode(CConnectionNodeFactory& factory, unsigned short id,
                             const wchar_t* name)
{
    return HandleOf<CScriptNodePtr>(
        factory.Nodes().Get<CConnectionNodeFactory>(NODE_SCRIPT, IdKey(id), id, name));
}

CMIMENodePtr GetMIMENode(CConnectionNodeFactory& factory, const VDB::TMIMERecord& type)
{
    return HandleOf<CMIMENodePtr>(
        factory.Nodes().Get<CConnectionNodeFactory>(NODE_MIME, TypeKey(type), type));
}

CMIMENodePtr GetMIMENode(CReposNodeFactory& factory, const VDB::TMIMERecord& type)
{
    return HandleOf<CMIMENodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_MIME, TypeKey(type), type));
}

} // namespace TARNIX::VWX
