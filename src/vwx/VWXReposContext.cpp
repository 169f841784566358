#include "vwx/VWXReposContext.h"

namespace TARNIX::VWX
{

namespace
{
IReposContextSource* s_pSource = nullptr; // installed by the server tree; not owned
}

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
    if (!repos.IsOk() || !s_pSource)
        return false;
    if (!s_pSource->GetReposContext(repos, context) || !context.pRepos || !context.pConnection)
    {
        context = TReposContext();
        return false;
    }
    return true;
}

bool GetWorkspaceTexts(CMappingFolderNodePtr workspace, TWorkspaceTexts& texts)
{
    texts = TWorkspaceTexts();
    if (!workspace.IsOk() || !s_pSource)
        return false;
    return s_pSource->GetWorkspaceTexts(workspace, texts);
}

} // namespace TARNIX::VWX
