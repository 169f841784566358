// The active-issue question before a workspace's local changes are recorded, and the reset of
// the workspace's custom actions.

#include "vro/VROReposAccess.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vcm/VCMException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssue.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The repository asks for no issue type, or one of the workspace's active issues is of a type
// it asks for.
bool HasRequiredIssueType(VRW::CWorkspace& workspace, VRO::CReposViewProxy& repos)
{
    std::vector<unsigned int> required;
    try
    {
        VRW::CWorkspacePtr attached(&workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace.GetDB() : nullptr;
        if (!db)
            return true;
        VDB::CIterator<VDB::TReposConfigRecord> it(&db->GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord config;
        if (!it.GetFirst(&config))
            return true;
        for (int i = 0; i < config.RequiredIssueTypes.GetCount(); ++i)
            required.push_back(config.RequiredIssueTypes[i]);
    }
    catch (const EBaseException&)
    {
        return true;
    }
    if (required.empty())
        return true;
    VRO::CUserIssueEnum* issues = repos.GetUserIssueEnum();
    if (!issues)
        return false;
    VRO::TUserIssue issue;
    for (bool more = issues->GetFirst(issue); more; more = issues->GetNext(issue))
        if (issue.ActiveMappingID == workspace.GetID() &&
            std::find(required.begin(), required.end(), issue.TypeID) != required.end())
            return true;
    return false;
}
} // namespace

bool CWorkspaceNodeFactory::CheckActiveIssues()
{
    VRO::CReposViewProxy* repos = GetRepos();
    VRW::CWorkspace* workspace = m_tWorkspace.GetObject();
    if (!repos || !workspace || (repos->GetReposAccess() & VRO::ACCESS_ISSUES) == 0)
        return true;
    VRO::COptionsConfig options;
    if (!options.PromptActiveIssueCreate() || HasRequiredIssueType(*workspace, *repos))
        return true;
    // The selection of issues comes with the issue windows; without them nothing is asked.
    const TActiveIssuePrompt& prompt = Services().Get<CActiveIssueOpeners>().m_fSelection;
    if (!prompt)
        return true;
    CFrameBase* frame = wxGetApp().GetFrame();
    VCM::CArray<unsigned int> chosen;
    const int answer = prompt(frame ? frame->GetFrameWindow() : nullptr, m_pReposFactory,
                              workspace->GetID(), chosen);
    if (answer == wxID_OK && chosen.GetCount() > 0)
        repos->ActivateIssues(chosen, workspace->GetID());
    else if (answer == wxID_CANCEL)
        options.SetPromptActiveIssueCreate(false);
    return true;
}

void CWorkspaceNodeFactory::ResetCustomActions()
{
    // A root not made yet reads them when it is.
    CMappingFolderNodePtr root(FindKept(NODE_MAPPING_FOLDER, NumberKey(0)));
    if (root.IsOk())
        root->ResetCustomActions();
}

} // namespace TARNIX::VWX
