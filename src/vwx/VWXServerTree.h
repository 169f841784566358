#pragma once

// The top of the server tree as the node framework sees it: the application's one server node
// factory, the node factory of each server connection and of each repository, and the bases of
// the connection and repository nodes. The factories find or make their nodes on request and
// own them; the server tree fills in what is abstract here.
//
// What this layer implements itself: the connection factory's plug-in nodes (one per plug-in
// ID, kept and updated across refreshes), the connection node base's texts, image and bold
// rule, and the connection node's plug-ins child.

#include "vcm/VCMString.h"
#include "vwx/VWXNode.h"
#include "vwx/VWXNodeFactory.h"

#include <map>

namespace TARNIX::VRM
{
class CServerInfo;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TPluginDetails;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CServerNodeFactory : public CNodeFactory
{
public:
    // The one root node, made on first request and kept.
    virtual CRootNodePtr GetRootNode() = 0;
    // The one navigation root, made on first request.
    virtual CNavRootNodePtr GetNavRootNode() = 0;
    // The connection node of a registered server (found by server ID or made with its own
    // connection node factory); empty when none can be made.
    virtual CConnectionNodePtr GetConnectionNode(const VRM::CServerInfo& server) = 0;
    virtual CGettingStartedWSNodePtr GetGettingStartedWSNode() = 0;
    virtual CGettingStartedStreamNodePtr GetGettingStartedStreamNode() = 0;
    virtual CGettingStartedMergeNodePtr GetGettingStartedMergeNode() = 0;
    virtual CGettingStartedProjectNodePtr GetGettingStartedProjectNode() = 0;
    virtual CCreateProjectStreamViewNodePtr GetCreateProjectStreamViewNode() = 0;
    // Releases every connection node factory and every node of the server tree.
    virtual void Empty() = 0;
    CConnectionNodeFactory* GetConnectionFactory() override { return nullptr; }
};

class CConnectionNodeFactory : public CNodeFactory
{
public:
    ~CConnectionNodeFactory() override;

    virtual CConnectionNodePtr GetConnectionNode() = 0;
    // The connection's one navigation node, made on first request.
    virtual CNavConnectionNodePtr GetNavConnectionNode() = 0;
    // The navigation node when it was made; empty otherwise.
    virtual CNavConnectionNodePtr GetNavConnectionNodeRaw() = 0;
    // The repository node of a repository view (found by repository ID or made with its
    // repository node factory); empty when none results.
    virtual CReposNodePtr GetReposNode(VRO::CReposViewProxy* repos) = 0;
    // The connection proxy; null when there is none.
    virtual VRM::IConnectionProxyBase* GetConnection() = 0;
    // Forgets cached texts and refreshes the connection node (subtree, forced, deferred).
    virtual void Refresh() = 0;
    CConnectionNodeFactory* GetConnectionFactory() override { return this; }

    // The connection's one plug-ins list node, made on first request.
    CPluginsNodePtr GetPluginsNode();
    // The node kept for the plug-in's ID, given the new details, or a new one kept under it.
    CPluginNodePtr GetPluginNode(const VRO::TPluginDetails& details);

protected:
    // For RemoveNode: takes a plug-in or plug-ins node out of the factory and destroys it;
    // false when the node is neither.
    bool RemovePluginNode(CNode* node);

private:
    CPluginsNode* m_pPluginsNode = nullptr;          // owned; null until asked for
    std::map<unsigned int, CPluginNode*> m_oPlugins; // plug-in ID -> its node; owned
};

class CReposNodeFactory : public CNodeFactory
{
public:
    virtual CReposNodePtr GetReposNode() = 0;
    // The repository's one navigation node, made on first request.
    virtual CNavReposNodePtr GetNavReposNode() = 0;
    // The repository view proxy; may be null.
    virtual VRO::CReposViewProxy* GetRepos() const = 0;
    // The connection proxy of the repository's server; may be null.
    virtual VRM::IConnectionProxyBase* GetConnection() = 0;
};

// Base of the connection node (type 1) and the navigation connection node (type 130): images
// 19 and 20, the server's display name, bold for the server of the last repository context.
class CConnectionNodeBase : public CNode
{
public:
    CConnectionNodeBase(TNodeType type, CConnectionNodeFactory* factory);

    CConnectionNodeFactory* GetFactory() const;
    // The node's connection proxy; null for none.
    virtual VRM::IConnectionProxyBase* GetConnection() const = 0;

    VCM::CString GetTitle() override { return GetTreeTxt(); }
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetTabTxt() override { return GetTreeTxt(); }
    VCM::CString GetToolTipTxt() override { return GetTreeTxt(); }
    // True for the server stored in "PSPRepository".
    bool IsBold() override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
};

// The connection node of a server.
class CConnectionNode : public CConnectionNodeBase
{
public:
    explicit CConnectionNode(CConnectionNodeFactory* factory)
        : CConnectionNodeBase(NODE_CONNECTION, factory)
    {
    }
    // Adds the plug-ins list when the user's access word on the connection has bit 0x4000.
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
};

// The repository node of a repository view.
class CReposNode : public CNode
{
public:
    CReposNode(CReposNodeFactory* factory, const VCM::CString& name);
    // Null when the node is detached from its factory.
    CReposNodeFactory* GetFactory() const;
};

} // namespace TARNIX::VWX
