#pragma once

// What the tool bars and pages need to know of a repository node and of a workspace node: the
// repository view and server connection behind a repository node (its factory's), and the
// texts of a workspace. Without a source installed the repository node's own factory answers
// (the server tree's); a test installs a source of its own. Workspace texts come only from a
// source until the workspace nodes tell them.

#include "vcm/VCMString.h"
#include "vwx/VWXNodePtr.h"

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

protected:
    ~IReposContextSource() = default;
};

// The source in use (null: none); GUI thread.
void SetReposContextSource(IReposContextSource* source);
IReposContextSource* GetReposContextSource();
bool GetReposContext(CReposNodePtr repos, TReposContext& context);
bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts);
// The repository node's title ("Repository '%s'"); empty for an empty handle.
VCM::CString GetReposTitle(CReposNodePtr repos);

} // namespace TARNIX::VWX
