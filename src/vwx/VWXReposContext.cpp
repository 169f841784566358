#include "vwx/VWXReposContext.h"

#include "vwx/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{
IReposContextSource* s_pSource = nullptr; // installed by a test; not owned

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

bool GetReposContext(CReposNodePtr repos, TReposContext& context)
{
    context = TReposContext();
    if (!repos.IsOk())
        return false;
    const bool found =
        s_pSource ? s_pSource->GetReposContext(repos, context) : LookUpReposContext(repos, context);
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
    if (!workspace.IsOk() || !s_pSource)
        return false;
    return s_pSource->GetWorkspaceTexts(workspace, texts);
}

} // namespace TARNIX::VWX
