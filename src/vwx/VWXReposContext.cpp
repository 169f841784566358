/*
 * Answers questions about repository and workspace nodes through two file-wide source pointers.
 * Repository context and title come from the source set by SetReposContextSource, or from the node
 * itself when none is set, with no second try. Workspace questions go to that source first and
 * then to the one set by SetWorkspaceLookups. Neither pointer is owned, so each must be reset
 * before its object dies.
 */
#include "vwx/VWXReposContext.h"

#include "vwx/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{
IReposContextSource* s_pSource = nullptr;  // installed by a test; not owned
IReposContextSource* s_pLookups = nullptr; // the workspace family's; not owned

// A real repository node: its factory's view and the connection of its server.
bool LookUpReposContext(CReposNodePtr repos, TReposContext& context)
{
    CReposNodeFactory* factory = repos->GetFactory();
    if (!factory)
        return false;
    context.pRepos = factory->GetRepos();
    context.pConnection = factory->GetConnection();
    return true;
}
} // namespace

void SetReposContextSource(IReposContextSource* source)
{
    s_pSource = source;
}

IReposContextSource* GetReposContextSource()
{
    return s_pSource;
}

void SetWorkspaceLookups(IReposContextSource* lookups)
{
    s_pLookups = lookups;
}

bool GetReposContext(CReposNodePtr repos, TReposContext& context)
{
    // Cleared before any check, so a failed lookup never leaves the caller's earlier pointers in
    // place.
    context = TReposContext();
    if (!repos.IsOk())
        return false;
    const bool found =
        s_pSource ? s_pSource->GetReposContext(repos, context) : LookUpReposContext(repos, context);
    // A half-filled answer counts as a failure: a view with a null connection gives false and both
    // pointers null.
    if (!found || !context.pRepos || !context.pConnection)
    {
        context = TReposContext();
        return false;
    }
    return true;
}

VCM::CString GetReposTitle(CReposNodePtr repos)
{
    if (!repos.IsOk())
        return VCM::CString();
    return s_pSource ? s_pSource->GetReposTitle(repos) : repos->GetTitle();
}

bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts)
{
    texts = TWorkspaceTexts();
    if (!workspace.IsOk())
        return false;
    if (s_pSource && s_pSource->GetWorkspaceTexts(workspace, texts))
        return true;
    // The first source may have written some texts before it returned false; they must not mix
    // with the second's.
    texts = TWorkspaceTexts();
    return s_pLookups && s_pLookups->GetWorkspaceTexts(workspace, texts);
}

bool GetWorkspaceID(CMappingFolderNodePtr workspace, unsigned int& id)
{
    id = 0;
    if (!workspace.IsOk())
        return false;
    // An ID of 0 is no answer even when the source returns true, so the second source is still
    // asked.
    if (s_pSource && s_pSource->GetWorkspaceID(workspace, id) && id != 0)
        return true;
    id = 0;
    return s_pLookups && s_pLookups->GetWorkspaceID(workspace, id) && id != 0;
}

CMappingFolderNodePtr GetWorkspaceNode(CReposNodePtr repos, unsigned int id)
{
    if (!repos.IsOk() || id == 0)
        return CMappingFolderNodePtr();
    CMappingFolderNodePtr node =
        s_pSource ? s_pSource->GetWorkspaceNode(repos, id) : CMappingFolderNodePtr();
    if (!node.IsOk() && s_pLookups)
        node = s_pLookups->GetWorkspaceNode(repos, id);
    return node;
}

CReposNodePtr GetWorkspaceRepos(CMappingFolderNodePtr workspace)
{
    if (!workspace.IsOk())
        return CReposNodePtr();
    CReposNodePtr repos = s_pSource ? s_pSource->GetWorkspaceRepos(workspace) : CReposNodePtr();
    if (!repos.IsOk() && s_pLookups)
        repos = s_pLookups->GetWorkspaceRepos(workspace);
    return repos;
}

} // namespace TARNIX::VWX
