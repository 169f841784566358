/*
 * Builds the server tree's nodes on request and owns them through nested factories: one for the
 * whole tree, one per server connection and one per repository. A getter looks in a slot, map or
 * node table, makes the node on a miss and returns a handle around the stored pointer, so repeated
 * requests give the same node. Kinds without a slot of their own come from makers registered in
 * the shared services, and a connection kind has to be registered before its maker. Removal runs
 * the other way: the owner forgets the pointer, then deletes the node. Destructors work from the
 * leaves inwards, because repositories reach their connection through the connection node, which
 * goes last.
 */
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTreeRows.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// The keys of the temporary workspaces' factories: far above any listed workspace's ID.
constexpr unsigned int kTemporaryMappingKeys = 0xFFFF0000u;

// Makes the node of a slot on first request and keeps it there.
template <class TNode, class TFactory>
TNode* FindOrMake(TNode*& slot, TFactory* factory)
{
    // The slot is a reference to the factory's own member, so the pointer stored here is the one
    // that later calls, Forget and DeleteSlot see.
    if (!slot)
        slot = new TNode(factory);
    return slot;
}

// Empties the slot when it holds the node.
template <class TNode>
void Forget(TNode*& slot, CNode* node)
{
    // Only the pointer is dropped; deleting the node stays with the caller. An empty slot matches
    // nothing, not even a null node.
    if (slot && static_cast<CNode*>(slot) == node)
        slot = nullptr;
}

// Deleting a null pointer does nothing and the slot is null afterwards, so a second call does no
// harm, as when Empty() runs once by request and again from the destructor.
template <class TNode>
void DeleteSlot(TNode*& slot)
{
    delete slot;
    slot = nullptr;
}

// Returns the owning pointer itself rather than the factory, so that a caller can see whether a
// factory exists without making one.
std::unique_ptr<CServerNodeFactory>& TheServerFactory()
{
    static std::unique_ptr<CServerNodeFactory> factory;
    return factory;
}

} // namespace

// The static pointer keeps ownership: callers must not delete what they get.
CServerNodeFactory* GetServerNodeFactory()
{
    std::unique_ptr<CServerNodeFactory>& factory = TheServerFactory();
    if (!factory)
        factory = std::make_unique<CServerNodeFactory>();
    return factory.get();
}

// The factory object outlives its nodes here, so pointers from GetServerNodeFactory() stay valid
// and the next request fills the slots again. If no factory was made yet, none is made just to be
// emptied.
void EmptyServerNodeFactory()
{
    if (TheServerFactory())
        TheServerFactory()->Empty();
}

// ---- server node factory ----

CServerNodeFactory::~CServerNodeFactory()
{
    Empty();
}

CRootNodePtr CServerNodeFactory::GetRootNode()
{
    return CRootNodePtr(FindOrMake(m_pRoot, this));
}

CNavRootNodePtr CServerNodeFactory::GetNavRootNode()
{
    return CNavRootNodePtr(FindOrMake(m_pNavRoot, this));
}

CGettingStartedWSNodePtr CServerNodeFactory::GetGettingStartedWSNode()
{
    return CGettingStartedWSNodePtr(FindOrMake(m_pGuideWS, this));
}

CGettingStartedStreamNodePtr CServerNodeFactory::GetGettingStartedStreamNode()
{
    return CGettingStartedStreamNodePtr(FindOrMake(m_pGuideStream, this));
}

CGettingStartedMergeNodePtr CServerNodeFactory::GetGettingStartedMergeNode()
{
    return CGettingStartedMergeNodePtr(FindOrMake(m_pGuideMerge, this));
}

CGettingStartedProjectNodePtr CServerNodeFactory::GetGettingStartedProjectNode()
{
    return CGettingStartedProjectNodePtr(FindOrMake(m_pGuideProject, this));
}

CCreateProjectStreamViewNodePtr CServerNodeFactory::GetCreateProjectStreamViewNode()
{
    return CCreateProjectStreamViewNodePtr(FindOrMake(m_pProjectStream, this));
}

CConnectionNodePtr CServerNodeFactory::GetConnectionNode(const VRM::CServerInfo& server)
{
    // A hit returns the node as it stands; the server info passed in is used only when a new node
    // is made.
    auto found = m_oConnections.find(server.GetID());
    if (found != m_oConnections.end())
        return CConnectionNodePtr(found->second);
    // Until the node is known to be good the unique_ptr owns the factory, so the early return
    // below deletes it together with whatever it made.
    auto factory = std::make_unique<CConnectionNodeFactory>(this);
    CConnectionNodePtr node = factory->GetConnectionNode(server);
    if (!node.IsOk())
        return node;
    // The map holds the node, not the factory. Empty() finds its way back through the node's
    // GetFactory().
    m_oConnections[server.GetID()] = node.GetNode();
    factory.release(); // reached through its node from now on
    return node;
}

VCM::CArray<CConnectionNode*> CServerNodeFactory::GetConnectionNodes() const
{
    // A copy of the pointers in order of server ID. It does not own the nodes and does not follow
    // later changes of the map.
    VCM::CArray<CConnectionNode*> nodes;
    for (const auto& entry : m_oConnections)
        nodes.Add(entry.second);
    return nodes;
}

// Looks up only: unlike GetConnectionNode() it makes nothing and gives null for a server without a
// node.
CConnectionNode* CServerNodeFactory::FindConnectionNode(unsigned int serverID) const
{
    auto found = m_oConnections.find(serverID);
    return found == m_oConnections.end() ? nullptr : found->second;
}

void CServerNodeFactory::RemoveNode(CNode* node)
{
    // A node sits in one slot at most, so the other calls change nothing. The slot is cleared
    // before the delete, so that it does not point to a dying node.
    Forget(m_pRoot, node);
    Forget(m_pNavRoot, node);
    Forget(m_pGuideWS, node);
    Forget(m_pGuideStream, node);
    Forget(m_pGuideMerge, node);
    Forget(m_pGuideProject, node);
    Forget(m_pProjectStream, node);
    delete node;
}

void CServerNodeFactory::Empty()
{
    // The map is taken first: a factory's nodes may ask this one while they go.
    std::map<unsigned int, CConnectionNode*> connections;
    connections.swap(m_oConnections);
    // Deleting the factory also deletes its connection node, which is the very node of this entry;
    // deleting the node here as well would free it twice.
    for (auto& entry : connections)
        delete entry.second->GetFactory();
    DeleteSlot(m_pRoot);
    DeleteSlot(m_pNavRoot);
    DeleteSlot(m_pGuideWS);
    DeleteSlot(m_pGuideMerge);
    DeleteSlot(m_pGuideStream);
    DeleteSlot(m_pGuideProject);
    DeleteSlot(m_pProjectStream);
}

// ---- connection node factory ----

namespace
{

// The administration lists a connection factory keeps one node of are the window families'
// (CConnectionNodeMakers::SetKeptKind): access bits, places among the connection node's children
// and destruction ranks as TKeptKind says.
bool IsKeptKind(TNodeType type)
{
    return Services().Get<CConnectionNodeMakers>().FindKeptKind(type) != nullptr;
}

// One map of makers serves all connection factories; the nodes made from it are kept by each
// factory separately, in m_oKept.
std::map<unsigned int, CConnectionNodeFactory::TKeptMaker>& KeptMakers()
{
    return Services().Get<CConnectionNodeMakers>().m_aKept;
}

// A factory's kept nodes: one node per kind, made at the first request by the maker registered
// for the kind and kept (owned) until the factory removes or deletes it. Makers are set for
// kinds of the factory's table only; an empty maker takes the kind's away.
template <class TMaker>
void SetMakerOf(std::map<unsigned int, TMaker>& makers, bool known, TNodeType type, TMaker maker)
{
    if (!known)
        return;
    if (maker)
        makers[type] = std::move(maker);
    else
        makers.erase(type);
}

// Deletes the kept node of one kind, if there is one; the map forgets it first.
void DeleteKeptOf(std::map<unsigned int, TMadeNode>& kept, TNodeType type)
{
    auto found = kept.find(type);
    if (found == kept.end())
        return;
    // The pointer is copied out first, because the erase makes the iterator invalid. With the
    // entry gone before the delete, a lookup made while the node is destroyed finds nothing.
    CNode* node = found->second.node;
    kept.erase(found);
    delete node;
}

// Forgets a kept node that is deleted elsewhere.
void ForgetKeptOf(std::map<unsigned int, TMadeNode>& kept, const CNode* node)
{
    for (auto found = kept.begin(); found != kept.end(); ++found)
        if (found->second.node == node)
        {
            // The loop must end here: the erased iterator can't be advanced.
            kept.erase(found);
            return;
        }
}

// The one path by which both connection and repository factories get their kept nodes. The cache
// is asked before the makers, so a node already made stays available after its maker is taken
// away. A failure is not remembered: the result is empty and the next request tries again.
template <class TFactory>
TMadeNode GetKeptOf(TFactory& factory, std::map<unsigned int, TMadeNode>& kept,
                    const std::map<unsigned int, typename TFactory::TKeptMaker>& makers, bool known,
                    const wchar_t* what, TNodeType type)
{
    auto found = kept.find(type);
    if (found != kept.end())
        return found->second;
    auto maker = makers.find(type);
    if (maker == makers.end() || !known)
    {
        wxLogTrace(L"tarnix", L"No maker for %ls node kind %u", what, static_cast<unsigned>(type));
        return TMadeNode();
    }
    // The entry is written only after the maker returns. A maker may ask the factory for other
    // kinds, but asking for its own would call it again without end.
    TMadeNode made = maker->second(factory);
    // Both pointers are needed: node is what gets deleted and compared, object is what the typed
    // getters cast to the concrete class.
    if (!made.node || !made.object)
        return TMadeNode();
    kept[type] = made;
    return made;
}

} // namespace

// Registering a type again replaces its entry in place, so it keeps its position. Position matters
// in DeleteKept(), where kinds of equal rank go in the order they stand here.
void CConnectionNodeMakers::SetKeptKind(const TKeptKind& kind)
{
    for (TKeptKind& known : m_aKeptKinds)
        if (known.type == kind.type)
        {
            known = kind;
            return;
        }
    m_aKeptKinds.push_back(kind);
}

// The result points into the list itself, so use it at once and don't hold it across a
// SetKeptKind() call.
const TKeptKind* CConnectionNodeMakers::FindKeptKind(TNodeType type) const
{
    for (const TKeptKind& kind : m_aKeptKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// The kind must be registered with SetKeptKind() first; a maker for an unknown kind is dropped
// without notice.
void CConnectionNodeMakers::SetKeptMaker(TNodeType type, CConnectionNodeFactory::TKeptMaker maker)
{
    SetMakerOf(m_aKept, FindKeptKind(type) != nullptr, type, std::move(maker));
}

// Returned by value, so a caller such as DeleteKept() can sort its list without disturbing the
// registered order.
std::vector<TKeptKind> CConnectionNodeFactory::GetKeptKinds()
{
    return Services().Get<CConnectionNodeMakers>().KeptKinds();
}

// Lists kinds, not makers: a kept kind appears here even if no maker is set for it.
// HasMakerOfKind() answers that question.
std::vector<TNodeType> CConnectionNodeFactory::GetMadeKinds()
{
    std::vector<TNodeType> kinds;
    for (const TKeptKind& kind : GetKeptKinds())
        kinds.push_back(kind.type);
    for (const TNodeRow& row : NodeMakers().Rows())
        kinds.push_back(row.type);
    return kinds;
}

bool CConnectionNodeFactory::HasMakerOfKind(TNodeType type)
{
    return KeptMakers().count(type) != 0 || NodeMakers().HasKind(type);
}

// The cache belongs to this factory, while the makers and the table of kinds are shared through
// the services.
TMadeNode CConnectionNodeFactory::GetKept(TNodeType type)
{
    return GetKeptOf(*this, m_oKept, KeptMakers(), IsKeptKind(type), L"server", type);
}

CNodePtr CConnectionNodeFactory::GetKeptNode(TNodeType type)
{
    return CNodePtr(GetKept(type).node);
}

// Called twice by the destructor, with the plugins node deleted in between: true takes the kinds
// ranked below kPluginsRank, false takes the rest.
void CConnectionNodeFactory::DeleteKept(bool beforePlugins)
{
    std::vector<TKeptKind> kinds = GetKeptKinds();
    // Lower ranks go first. The stable sort keeps registration order among equals: ranks 2, 1, 2
    // for A, B, C are destroyed as B, A, C.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const TKeptKind& a, const TKeptKind& b) { return a.rank < b.rank; });
    for (const TKeptKind& kind : kinds)
    {
        // Compares two truth values: a rank below the limit passes when beforePlugins is true, a
        // rank equal to or above it when beforePlugins is false. So each registered kind is
        // handled in exactly one of the two passes.
        if ((kind.rank < kPluginsRank) == beforePlugins)
            DeleteKeptOf(m_oKept, kind.type);
    }
    // A list whose kind is no longer registered (the services were made again) goes last.
    if (!beforePlugins)
        while (!m_oKept.empty())
            DeleteKeptOf(m_oKept, static_cast<TNodeType>(m_oKept.begin()->first));
}

// The cast is unchecked: the maker registered for the kind must have put an object of this very
// node class in the result. If nothing could be made, the handle is built on null.
#define TARNIX_KEPT_GETTER(getter, node, handle, kind)                                             \
    handle CConnectionNodeFactory::getter()                                                        \
    {                                                                                              \
        return handle(static_cast<node*>(GetKept(kind).object));                                   \
    }
TARNIX_KEPT_GETTER(GetPolicySetsNode, CPolicySetsNode, CPolicySetsNodePtr, NODE_POLICY_SETS)
TARNIX_KEPT_GETTER(GetMIMEAdminNode, CMIMEAdminNode, CMIMEAdminNodePtr, NODE_MIME_ADMIN)
#undef TARNIX_KEPT_GETTER

CConnectionNodeFactory::~CConnectionNodeFactory()
{
    // Repository factories go first, while the connection node they reach through GetConnection()
    // still exists. The swap leaves the member empty, so a lookup or RemoveReposFactory() during
    // the deletes finds nothing and can't upset the loop.
    std::map<unsigned int, CReposNodeFactory*> repos;
    repos.swap(m_oRepos);
    for (auto& entry : repos)
        delete entry.second;
    // Factories taken out of the cache by RemoveReposFactory() are still owned here and are
    // deleted only now.
    std::vector<CReposNodeFactory*> retired;
    retired.swap(m_aRetired);
    for (CReposNodeFactory* factory : retired)
        delete factory;
    // The table's nodes go in two steps, with the plugin nodes between them; the order comes from
    // the ranks in the table.
    m_oNodes.DeleteUpTo(kConnectionRanksBeforePlugins);
    for (auto& entry : m_oPlugins)
        delete entry.second;
    m_oPlugins.clear();
    // ~0u is the largest unsigned value, so this takes whatever ranks the first step left.
    m_oNodes.DeleteUpTo(~0u);
    DeleteKept(true);
    DeleteSlot(m_pPluginsNode);
    DeleteKept(false);
    DeleteSlot(m_pConnecting);
    // The navigation node holds no proxy of its own; it goes before the node it reads.
    DeleteSlot(m_pNavConnection);
    DeleteSlot(m_pConnection);
}

// Makes the node on the first call and afterwards passes the new server info to the existing one,
// so handles already given out show the change.
CConnectionNodePtr CConnectionNodeFactory::GetConnectionNode(const VRM::CServerInfo& info)
{
    if (m_pConnection)
        m_pConnection->UpdateInfo(info);
    else
        m_pConnection = new CConnectionNode(this, info);
    return CConnectionNodePtr(m_pConnection);
}

// Makes nothing, since there is no server info to make it from: the handle is built on null until
// the overload above has run.
CConnectionNodePtr CConnectionNodeFactory::GetConnectionNode()
{
    return CConnectionNodePtr(m_pConnection);
}

CConnectingNodePtr CConnectionNodeFactory::GetConnectingNode()
{
    return CConnectingNodePtr(FindOrMake(m_pConnecting, this));
}

CNavConnectionNodePtr CConnectionNodeFactory::GetNavConnectionNode()
{
    return CNavConnectionNodePtr(FindOrMake(m_pNavConnection, this));
}

// Gives the navigation node only if there is one, where GetNavConnectionNode() would make it.
CNavConnectionNodePtr CConnectionNodeFactory::GetNavConnectionNodeRaw()
{
    return CNavConnectionNodePtr(m_pNavConnection);
}

CReposNodePtr CConnectionNodeFactory::GetReposNode(VRO::CReposViewProxy* repos)
{
    if (!repos)
        return CReposNodePtr();
    CReposNodeFactory* factory = nullptr;
    // The key is the repository's ID, not the view. A second view of repository 7 finds the
    // factory of the first and only swaps the view in, so the nodes already shown stay the same.
    auto found = m_oRepos.find(repos->GetID());
    if (found != m_oRepos.end())
    {
        factory = found->second;
        if (factory->GetRepos() != repos)
            factory->SetRepos(repos);
    }
    else if (m_pConnection)
    {
        // Reached only with a connection node in place, for the new factory gets its connection
        // through it. Otherwise the result is an empty handle.
        factory = new CReposNodeFactory(this, repos);
        m_oRepos[repos->GetID()] = factory;
    }
    return factory ? factory->GetReposNode() : CReposNodePtr();
}

// Afterwards the next GetReposNode() for the same ID makes a fresh factory. A factory that is not
// in the cache is left alone and not retired.
void CConnectionNodeFactory::RemoveReposFactory(CReposNodeFactory* factory)
{
    for (auto it = m_oRepos.begin(); it != m_oRepos.end(); ++it)
        if (it->second == factory)
        {
            m_oRepos.erase(it);
            // Windows may still hold its nodes: it lives on, out of the cache, until this
            // factory goes.
            m_aRetired.push_back(factory);
            return;
        }
}

VCM::CArray<CReposNodeFactory*> CConnectionNodeFactory::GetReposFactories() const
{
    // A copy, so a caller may remove factories while walking it. Retired ones are not included.
    VCM::CArray<CReposNodeFactory*> factories;
    for (const auto& entry : m_oRepos)
        factories.Add(entry.second);
    return factories;
}

VRM::IConnectionProxyBase* CConnectionNodeFactory::GetConnection()
{
    return m_pConnection ? m_pConnection->GetConnection() : nullptr;
}

void CConnectionNodeFactory::Refresh()
{
    // The filters are emptied before the connection node refreshes, so nothing started by that
    // refresh can pick up the old ones.
    m_aMyIssuesFilter[0].Empty();
    m_aMyIssuesFilter[1].Empty();
    // An answer asked for before the refresh is dropped when it comes.
    ++m_nMyIssuesGeneration;
    m_aMyIssuesAsked[0] = m_aMyIssuesAsked[1] = false;
    if (m_pConnection)
        m_pConnection->Refresh(-1, true, true);
}

// The possible owners are asked in turn: plugins, the node table, then the kept nodes and slots.
// The first two finish the job themselves when the node is theirs; only a node they don't know
// gets to the delete at the end.
void CConnectionNodeFactory::RemoveNode(CNode* node)
{
    // The connection node lives as long as its factory.
    if (!node || node == m_pConnection)
        return;
    if (RemovePluginNode(node))
        return;
    // Any other answer means that the table has dealt with the node, so it must not be touched or
    // deleted here.
    if (m_oNodes.Remove(node) != CNodeTable::TRemoved::NOT_MINE)
        return;
    // These do nothing when the node isn't theirs, so no check is needed to find out which one
    // held it.
    ForgetKeptOf(m_oKept, node);
    Forget(m_pConnecting, node);
    Forget(m_pNavConnection, node);
    delete node;
}

CPluginsNodePtr CConnectionNodeFactory::GetPluginsNode()
{
    return CPluginsNodePtr(FindOrMake(m_pPluginsNode, this));
}

CPluginNodePtr CConnectionNodeFactory::GetPluginNode(const VRO::TPluginDetails& details)
{
    auto found = m_oPlugins.find(details.ID);
    if (found != m_oPlugins.end())
    {
        // The kept node takes over the new details, so one plugin ID keeps one node however often
        // its details change.
        found->second->UpdatePlugin(details);
        return CPluginNodePtr(found->second);
    }
    CPluginNode* node = new CPluginNode(this, details);
    m_oPlugins[details.ID] = node;
    return CPluginNodePtr(node);
}

// True means that the node was a plugin one and is deleted already, so the caller must not use it
// again.
bool CConnectionNodeFactory::RemovePluginNode(CNode* node)
{
    // Without the null test, a null node would equal an empty slot and be reported as removed.
    if (node && node == m_pPluginsNode)
    {
        m_pPluginsNode = nullptr;
        delete node;
        return true;
    }
    // The map is keyed by plugin ID and only the node is known here, hence the search by value.
    for (auto it = m_oPlugins.begin(); it != m_oPlugins.end(); ++it)
        if (it->second == node)
        {
            m_oPlugins.erase(it);
            delete node;
            return true;
        }
    return false;
}

// ---- repository node factory ----

namespace
{

// The folders a repository factory keeps one node of, in the order it destroys them.
constexpr TNodeType s_aReposKeptKinds[] = {
    NODE_ARCHIVED_CHANGESETS_ALL,
    NODE_ISSUE_VIEWS,
    NODE_STREAMS,
    NODE_STREAM_HIERARCHY,
    NODE_MIME_ADMIN,
    NODE_REPORTS,
    NODE_MERGE_PATHS,
    NODE_COMPONENTS_ADMIN,
    NODE_REPOS_SCRIPTS,
};

// The kinds are fixed in the array above, unlike those of a connection, which are registered at
// run time.
bool IsReposKeptKind(TNodeType type)
{
    for (TNodeType kind : s_aReposKeptKinds)
        if (kind == type)
            return true;
    return false;
}

std::map<unsigned int, CReposNodeFactory::TKeptMaker>& ReposKeptMakers()
{
    return Services().Get<CReposNodeMakers>().m_aKept;
}

} // namespace

CReposNodeFactory::~CReposNodeFactory()
{
    // The workspace factories first: their nodes hang below the repository's.
    while (!m_oMappings.empty())
    {
        // One entry is taken out at a time and the loop starts again from the beginning, so it
        // still works if destroying one factory removes others from the map.
        // RemoveMappingFactory() for the one being deleted finds nothing.
        CMappingNodeFactory* mapping = m_oMappings.begin()->second;
        m_oMappings.erase(m_oMappings.begin());
        delete mapping;
    }
    std::map<unsigned int, CStreamNodeFactory*> streams;
    streams.swap(m_oStreams);
    for (auto& entry : streams)
        delete entry.second;
    // The kept folders go between two steps of the table, in the array's order.
    m_oNodes.DeleteUpTo(kReposRanksBeforeFolders);
    for (TNodeType kind : s_aReposKeptKinds)
        DeleteKeptOf(m_oKept, kind);
    m_oNodes.DeleteUpTo(~0u);
    DeleteSlot(m_pNavRepos);
    // The repository node is last, since the other nodes hang below it.
    DeleteSlot(m_pRepos);
}

// Makers for kinds outside the fixed array are ignored.
void CReposNodeMakers::SetKeptMaker(TNodeType type, CReposNodeFactory::TKeptMaker maker)
{
    SetMakerOf(m_aKept, IsReposKeptKind(type), type, std::move(maker));
}

std::vector<TNodeType> CReposNodeFactory::GetMadeKinds()
{
    std::vector<TNodeType> kinds(std::begin(s_aReposKeptKinds), std::end(s_aReposKeptKinds));
    for (size_t i = 0; i < g_nReposNodeRows; ++i)
        kinds.push_back(g_aReposNodeRows[i].type);
    for (const TNodeRow& row : NodeMakers().Rows())
        kinds.push_back(row.type);
    return kinds;
}

bool CReposNodeFactory::HasMakerOfKind(TNodeType type)
{
    return ReposKeptMakers().count(type) != 0 || NodeMakers().HasKind(type);
}

TMadeNode CReposNodeFactory::GetKept(TNodeType type)
{
    return GetKeptOf(*this, m_oKept, ReposKeptMakers(), IsReposKeptKind(type), L"repository", type);
}

CNodePtr CReposNodeFactory::GetKeptNode(TNodeType type)
{
    return CNodePtr(GetKept(type).node);
}

// Works as the connection's getters do, but on this factory's own cache. A kind found at both
// levels, such as NODE_MIME_ADMIN, therefore has one node per connection and another per
// repository.
#define TARNIX_REPOS_GETTER(getter, node, handle, kind)                                            \
    handle CReposNodeFactory::getter()                                                             \
    {                                                                                              \
        return handle(static_cast<node*>(GetKept(kind).object));                                   \
    }
TARNIX_REPOS_GETTER(GetArchivedChangesetsAllNode, CArchivedChangesetsAllNode,
                    CArchivedChangesetsAllNodePtr, NODE_ARCHIVED_CHANGESETS_ALL)
TARNIX_REPOS_GETTER(GetStreamsNode, CStreamsNode, CStreamsNodePtr, NODE_STREAMS)
TARNIX_REPOS_GETTER(GetStreamHierarchyNode, CStreamHierarchyNode, CStreamHierarchyNodePtr,
                    NODE_STREAM_HIERARCHY)
TARNIX_REPOS_GETTER(GetIssueViewsNode, CIssueViewsNode, CIssueViewsNodePtr, NODE_ISSUE_VIEWS)
TARNIX_REPOS_GETTER(GetMIMEAdminNode, CMIMEAdminNode, CMIMEAdminNodePtr, NODE_MIME_ADMIN)
TARNIX_REPOS_GETTER(GetReposScriptsNode, CReposScriptsNode, CReposScriptsNodePtr,
                    NODE_REPOS_SCRIPTS)
TARNIX_REPOS_GETTER(GetReportsNode, CReportsNode, CReportsNodePtr, NODE_REPORTS)
TARNIX_REPOS_GETTER(GetMergePathsNode, CMergePathsNode, CMergePathsNodePtr, NODE_MERGE_PATHS)
TARNIX_REPOS_GETTER(GetComponentsAdminNode, CComponentsAdminNode, CComponentsAdminNodePtr,
                    NODE_COMPONENTS_ADMIN)
#undef TARNIX_REPOS_GETTER

CReposNodePtr CReposNodeFactory::GetReposNode()
{
    // Not FindOrMake(), because the constructor also takes a name. The name is read once here and
    // is empty without a view; GetTreeTxt() asks the view afresh.
    if (!m_pRepos)
        m_pRepos = new CReposNode(this, m_oRepos.IsOk() ? m_oRepos->GetName() : VCM::CString());
    return CReposNodePtr(m_pRepos);
}

CNavReposNodePtr CReposNodeFactory::GetNavReposNode()
{
    return CNavReposNodePtr(FindOrMake(m_pNavRepos, this));
}

// May be null, so callers test it before use.
VRO::CReposViewProxy* CReposNodeFactory::GetRepos() const
{
    return m_oRepos.GetObject();
}

void CReposNodeFactory::SetRepos(VRO::CReposViewProxy* repos)
{
    // The view is replaced even when the new one is null; only the update of the workspaces below
    // depends on having a list.
    m_oRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(repos);
    // Each workspace factory works on its workspace as the new view lists it; a view without a
    // list leaves them as they are.
    VRW::CWorkspaceEnum* list = repos ? repos->GetWorkspaceEnum() : nullptr;
    if (!list)
        return;
    for (auto& [id, mapping] : m_oMappings)
    {
        // A workspace that the new list lacks keeps its factory and its old object. That includes
        // the temporary ones, whose keys match no listed ID.
        VCM::TObjectRef<VRW::CWorkspace> workspace = list->GetWorkspaceByID(id);
        if (workspace.IsOk())
            mapping->SetWorkspace(workspace);
    }
}

CMappingFolderNodePtr CReposNodeFactory::GetMappingNode(VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    // The repository's nodes work through the view the workspace was opened on, unless that is
    // a clone's: a clone's connection lives only as long as the background task that made it.
    if (workspace.IsOk())
    {
        VRW::CWorkspace* object = workspace.GetObject();
        VRO::CReposViewProxy* proxy = object->GetReposViewProxy();
        VRM::IConnectionProxyBase* connection = object->GetConnection();
        // A workspace without a connection counts as not being a clone's. The view is left alone
        // if it is already the current one, which spares the walk over all workspaces.
        if (proxy && proxy != GetRepos() && !(connection && connection->IsClone()))
            SetRepos(proxy);
    }
    // Comes after SetRepos(), which may have put the list's object for this ID into the factory:
    // this call then makes sure it works on the very workspace passed in.
    CMappingNodeFactory* mapping = GetMappingFactory(std::move(workspace));
    return mapping ? mapping->GetMappingNode() : CMappingFolderNodePtr();
}

CMappingNodeFactory*
CReposNodeFactory::GetMappingFactory(VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    if (!workspace.IsOk())
        return nullptr;
    // ID 0 can't serve as a key, since several workspaces may have it at once; those are told
    // apart by object instead.
    const unsigned int id = workspace.GetObject()->GetID();
    if (id == 0)
    {
        // A temporary workspace (each open slow merge has one) is in no list, and all of them
        // have ID 0: each keeps a factory of its own, under a key no listed workspace has, so
        // that two open merges never show each other's files.
        for (auto& [key, mapping] : m_oMappings)
            if (key >= kTemporaryMappingKeys && mapping->GetWorkspace() == workspace)
                return mapping;
        // Keys are handed out from the top down: the first temporary workspace gets 0xFFFFFFFF,
        // the second 0xFFFFFFFE, and a key that was freed is used again. The search ends at
        // 0xFFFF0000, which gives 65536 keys.
        unsigned int key = std::numeric_limits<unsigned int>::max();
        while (m_oMappings.count(key) != 0 && key > kTemporaryMappingKeys)
            --key;
        // The loop also stops at the lowest key when that is taken, so this tells a free key from
        // a full range.
        if (m_oMappings.count(key) != 0)
            return nullptr;
        CMappingNodeFactory* made = CMappingNodeFactory::Make(this, workspace);
        if (!made)
            return nullptr;
        // Stored only after Make() succeeded, so the map holds no null factories and a failed
        // attempt can be repeated.
        m_oMappings.emplace(key, made);
        return made;
    }
    // For a listed workspace the ID decides: another object with ID 12 finds the factory made for
    // the first one and is set on it, so the folder node and what hangs below it remain.
    auto found = m_oMappings.find(id);
    if (found == m_oMappings.end())
    {
        CMappingNodeFactory* made = CMappingNodeFactory::Make(this, workspace);
        if (!made)
            return nullptr;
        // emplace() returns the new entry's iterator, so both the new and the found case end in
        // the same return.
        found = m_oMappings.emplace(id, made).first;
    }
    else if (found->second->GetWorkspace() != workspace)
        found->second->SetWorkspace(workspace);
    return found->second;
}

// Only takes the factory out of the cache. It neither deletes nor retires it, unlike
// RemoveReposFactory() for repositories.
void CReposNodeFactory::RemoveMappingFactory(CMappingNodeFactory* factory)
{
    for (auto it = m_oMappings.begin(); it != m_oMappings.end(); ++it)
        if (it->second == factory)
        {
            m_oMappings.erase(it);
            return;
        }
}

VCM::CArray<CMappingNodeFactory*> CReposNodeFactory::GetMappingFactories() const
{
    VCM::CArray<CMappingNodeFactory*> factories;
    for (const auto& entry : m_oMappings)
        factories.Add(entry.second);
    return factories;
}

// Passes the question up to the connection factory and its node; null when either is absent.
VRM::IConnectionProxyBase* CReposNodeFactory::GetConnection()
{
    return m_pOwner ? m_pOwner->GetConnection() : nullptr;
}

void CReposNodeFactory::RemoveNode(CNode* node)
{
    if (!node || node == m_pRepos)
        return;
    // The table gives one of three kinds of answer: not its node, so the search goes on below;
    // kept, so the node lives on; anything else, which needs no more work here.
    switch (m_oNodes.Remove(node))
    {
    case CNodeTable::TRemoved::NOT_MINE:
        break;
    case CNodeTable::TRemoved::KEPT:
        // A project item leaves its index and lives on; the task lists show it gone.
        RefreshTasks();
        return;
    default:
        return;
    }
    ForgetKeptOf(m_oKept, node);
    Forget(m_pNavRepos, node);
    delete node;
}

// ---- repository node ----

CReposNodeFactory* CReposNode::GetFactory() const
{
    // A deleted node reports no factory, so the methods below treat it like a node without a
    // repository and give empty texts or false.
    return IsDeleted() ? nullptr : static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

VCM::CString CReposNode::GetTreeTxt()
{
    CReposNodeFactory* factory = GetFactory();
    return factory && factory->GetRepos() ? factory->GetRepos()->GetName() : VCM::CString();
}

VCM::CString CReposNode::GetTitle()
{
    CReposNodeFactory* factory = GetFactory();
    VCM::CString title;
    if (factory && factory->GetRepos())
        title.Format(L"Repository '%s'", factory->GetRepos()->GetName().wc_str());
    return title;
}

bool CReposNode::IsBold()
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // A connection can only have come from a factory, so testing it covers the factory pointer
    // used next.
    if (!connection || !factory->GetRepos())
        return false;
    // Both start at 0, so that they have a defined value whatever the options call fills in.
    uint32_t server = 0;
    uint32_t repository = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, repository);
    // Both IDs have to match: with repository 3 of server 1 stored as the last one, repository 3
    // of server 2 is not bold.
    return connection->GetServerInfo().GetID() == server &&
           factory->GetRepos()->GetID() == repository;
}

} // namespace TARNIX::VWX
