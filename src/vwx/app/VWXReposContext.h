#pragma once

// What the tool bars and pages need to know of a repository node and of a workspace node: the
// repository view and server connection behind a repository node (its factory's), and the
// texts, id and repository of a workspace. Without a source installed the repository node's own
// factory answers (the server tree's); a test installs a source of its own. What is known of
// workspaces comes only from a source until the workspace nodes tell it.

#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

// The repository view and the connection of the repository's server; both set or the lookup
// fails.
struct TReposContext
{
    VRO::CReposViewProxy* pRepos = nullptr;           // not owned
    VRM::IConnectionProxyBase* pConnection = nullptr; // not owned
};

// Display name, mapped stream path and local folder of a workspace.
struct TWorkspaceTexts
{
    VCM::CString strFriendlyName;
    VCM::CString strStreamPath;
    VCM::CString strLocalPath;
};

// What the tool bars and pages ask of the server tree.
class IReposContextSource
{
public:
    // False unless the handle is set, its node has a factory and the factory has both a
    // repository view and a connection.
    virtual bool GetReposContext(CReposNodePtr repos, TReposContext& context) = 0;
    // False for an empty handle.
    virtual bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts) = 0;
    // The repository's title; empty when none is known.
    virtual VCM::CString GetReposTitle(CReposNodePtr) { return VCM::CString(); }
    // The id of the workspace behind a workspace node; false when the node has none.
    virtual bool GetWorkspaceID(CMappingFolderNodePtr, unsigned int&) { return false; }
    // The repository's node for its workspace of that id; empty when the repository's
    // workspace list has no such workspace.
    virtual CMappingFolderNodePtr GetWorkspaceNode(CReposNodePtr, unsigned int)
    {
        return CMappingFolderNodePtr();
    }
    // The repository node a workspace node belongs to; empty when unknown.
    virtual CReposNodePtr GetWorkspaceRepos(CMappingFolderNodePtr) { return CReposNodePtr(); }

protected:
    ~IReposContextSource() = default;
};

// The sources of the answers, a group of the program's services (VWXServices.h); GUI thread.
// m_pSource: a test's source (null: none). m_pLookups: the answers for real workspace nodes,
// installed by the workspace family at start-up; the workspace lookups ask it while no source
// is installed. Neither is owned.
struct CReposContextSources
{
    IReposContextSource* m_pSource = nullptr;
    IReposContextSource* m_pLookups = nullptr;
};
IReposContextSource* GetReposContextSource();
bool HasWorkspaceLookups();
bool GetReposContext(CReposNodePtr repos, TReposContext& context);
bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts);
// The repository node's title ("Repository '%s'"); empty for an empty handle.
VCM::CString GetReposTitle(CReposNodePtr repos);
// Workspace lookups as the source answers them; false or empty for empty handles.
bool GetWorkspaceID(CMappingFolderNodePtr workspace, unsigned int& id);
CMappingFolderNodePtr GetWorkspaceNode(CReposNodePtr repos, unsigned int id);
CReposNodePtr GetWorkspaceRepos(CMappingFolderNodePtr workspace);

} // namespace TARNIX::VWX
