/*
 * Implements the plug-in nodes of a connection's factory and the shared behaviour of connection
 * and repository nodes. A connection node's refresh asks its factory for the plug-ins list, which
 * is created on demand and kept. The factory owns these nodes as raw pointers and hands out
 * handles to them, so they end either in RemovePluginNode or in its destructor.
 */
#include "vwx/VWXServerTree.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXRootNodes.h"

namespace TARNIX::VWX
{

// ---- connection node factory: plug-ins ----

CConnectionNodeFactory::~CConnectionNodeFactory()
{
    for (auto& entry : m_oPlugins)
        delete entry.second;
    m_oPlugins.clear();
    delete m_pPluginsNode;
    m_pPluginsNode = nullptr;
}

CPluginsNodePtr CConnectionNodeFactory::GetPluginsNode()
{
    if (!m_pPluginsNode)
        m_pPluginsNode = new CPluginsNode(this);
    return CPluginsNodePtr(m_pPluginsNode);
}

// Keyed by ID alone: two calls with ID 7 give the same node, the second call only updating its
// details, so handles from earlier refreshes keep pointing at the current node.
CPluginNodePtr CConnectionNodeFactory::GetPluginNode(const VRO::TPluginDetails& details)
{
    auto found = m_oPlugins.find(details.ID);
    if (found != m_oPlugins.end())
    {
        found->second->UpdatePlugin(details);
        return CPluginNodePtr(found->second);
    }
    CPluginNode* node = new CPluginNode(this, details);
    m_oPlugins[details.ID] = node;
    return CPluginNodePtr(node);
}

bool CConnectionNodeFactory::RemovePluginNode(CNode* node)
{
    if (node && node == m_pPluginsNode)
    {
        // Forgotten before the delete, so the factory never holds a dead pointer and
        // GetPluginsNode can make a new list later. The nodes in the plug-in map stay.
        m_pPluginsNode = nullptr;
        delete node;
        return true;
    }
    for (auto it = m_oPlugins.begin(); it != m_oPlugins.end(); ++it)
        if (it->second == node)
        {
            // Erasing invalidates the iterator, which is harmless only because the loop is left at
            // once.
            m_oPlugins.erase(it);
            delete node;
            return true;
        }
    return false;
}

// ---- connection node base ----

CConnectionNodeBase::CConnectionNodeBase(TNodeType type, CConnectionNodeFactory* factory)
    : CNode(type, factory, IMAGE_SERVER, IMAGE_SERVER, VCM::CString(), NODE_PROP_CAN_OPEN)
{
}

CConnectionNodeFactory* CConnectionNodeBase::GetFactory() const
{
    return static_cast<CConnectionNodeFactory*>(CNode::GetFactory());
}

VCM::CString CConnectionNodeBase::GetTreeTxt()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    return connection ? connection->GetServerInfo().GetDisplayName() : VCM::CString();
}

EImageId CConnectionNodeBase::GetTreeImage(bool selected)
{
    return selected ? IMAGE_SERVER_OPEN : IMAGE_SERVER;
}

bool CConnectionNodeBase::IsBold()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection)
        return false;
    uint32_t server = 0;
    uint32_t repository = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, repository);
    // Only the server ID counts; the repository ID is fetched because the call delivers both.
    return connection->GetServerInfo().GetID() == server;
}

bool CConnectionNodeBase::DoRefreshEx(VCM::CArray<CNodePtr>&)
{
    return true;
}

bool CConnectionNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!CConnectionNodeBase::DoRefreshEx(children))
        return false;
    VRM::IConnectionProxyBase* connection = GetConnection();
    CConnectionNodeFactory* factory = GetFactory();
    // The access bit is tested before GetPluginsNode runs, so a user without it does not cause the
    // list node to be created here.
    if (connection && factory && (connection->GetConnectionAccess() & 0x4000))
        children.Add(CNodePtr(factory->GetPluginsNode()));
    return true;
}

// ---- repository node ----

CReposNode::CReposNode(CReposNodeFactory* factory, const VCM::CString& name)
    : CNode(NODE_REPOS, factory, IMAGE_REPOSITORY, IMAGE_REPOSITORY, name, NODE_PROP_CAN_OPEN)
{
}

CReposNodeFactory* CReposNode::GetFactory() const
{
    // The downcast relies on the constructor, which accepts only a CReposNodeFactory; a null
    // factory stays null.
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

} // namespace TARNIX::VWX
