/*
 * Routes each question about a repository or workspace node to whoever can answer it. Repository
 * questions go to the test's source, else to the node itself; workspace questions go to the test's
 * source, else to the installed lookups, and come back false or empty when neither is there. Both
 * pointers are read from the shared services group at each call, and empty handles are turned away
 * before a source is asked.
 */
#include "vwx/app/VWXReposContext.h"
#include "vwx/services/VWXServices.h"

#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{
CReposContextSources& Sources()
{
    return Services().Get<CReposContextSources>();
}

// Who answers the workspace lookups: a test's source (whose handles may name no node), else
// the workspace family.
IReposContextSource* WorkspaceSource()
{
    return Sources().m_pSource ? Sources().m_pSource : Sources().m_pLookups;
}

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

IReposContextSource* GetReposContextSource()
{
    return Sources().m_pSource;
}

// Looks at m_pLookups alone: with only a test's source set this is false, although the workspace
// lookups are answered.
bool HasWorkspaceLookups()
{
    return Sources().m_pLookups != nullptr;
}

bool GetReposContext(CReposNodePtr repos, TReposContext& context)
{
    context = TReposContext();
    if (!repos.IsOk())
        return false;
    const bool found = Sources().m_pSource ? Sources().m_pSource->GetReposContext(repos, context)
                                           : LookUpReposContext(repos, context);
    // A source may report success with one pointer missing, or fail with one already set; clearing
    // again gives callers both pointers or neither.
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
    return Sources().m_pSource ? Sources().m_pSource->GetReposTitle(repos) : repos->GetTitle();
}

bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts)
{
    texts = TWorkspaceTexts();
    IReposContextSource* source = WorkspaceSource();
    if (!workspace.IsOk() || !source)
        return false;
    return source->GetWorkspaceTexts(workspace, texts);
}

bool GetWorkspaceID(CMappingFolderNodePtr workspace, unsigned int& id)
{
    id = 0;
    IReposContextSource* source = WorkspaceSource();
    // Id 0 counts as no workspace, so a source that answers true with 0 still yields false;
    // GetWorkspaceNode refuses 0 likewise.
    return workspace.IsOk() && source && source->GetWorkspaceID(workspace, id) && id != 0;
}

CMappingFolderNodePtr GetWorkspaceNode(CReposNodePtr repos, unsigned int id)
{
    IReposContextSource* source = WorkspaceSource();
    if (!repos.IsOk() || id == 0 || !source)
        return CMappingFolderNodePtr();
    return source->GetWorkspaceNode(repos, id);
}

CReposNodePtr GetWorkspaceRepos(CMappingFolderNodePtr workspace)
{
    IReposContextSource* source = WorkspaceSource();
    if (!workspace.IsOk() || !source)
        return CReposNodePtr();
    return source->GetWorkspaceRepos(workspace);
}

} // namespace TARNIX::VWX
