/*
 * Fills the slots of the shared services through which code outside the workspace family makes,
 * looks up, updates and refreshes workspace nodes. The lookups start from a node or a workspace ID
 * and go through the node factories to the workspace or its repository. They keep no state of
 * their own, so one static object answers for all workspaces. Until the install function has run,
 * these slots do not lead here.
 */
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceManage.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePerspectives.h"
#include "vwxworkspace/VWXWorkspaceTaskListView.h"

namespace TARNIX::VWX
{

namespace
{
// The workspace lookups of the tool bars and the main window, for real workspace nodes: the
// top-level node's workspace, found through its factory.
class CWorkspaceLookups final : public IReposContextSource
{
public:
    virtual ~CWorkspaceLookups() = default;

    bool GetReposContext(CReposNodePtr, TReposContext&) override { return false; }

    bool GetWorkspaceTexts(CMappingFolderNodePtr node, TWorkspaceTexts& texts) override
    {
        // A null node, a folder below the top and a deleted workspace all end here, with texts
        // left as the caller passed it.
        VRW::CWorkspace* workspace = WorkspaceOf(node);
        if (!workspace)
            return false;
        texts.strFriendlyName = workspace->GetDisplayName();
        texts.strStreamPath = workspace->GetDisplayStreamPath();
        // The local path is the target of the first mapping, index 0; further mappings do not show
        // in it.
        texts.strLocalPath = workspace->GetPathMapDest(0).GeneratePath();
        return true;
    }

    bool GetWorkspaceID(CMappingFolderNodePtr node, unsigned int& id) override
    {
        VRW::CWorkspace* workspace = WorkspaceOf(node);
        // ID 0 stands for no workspace: id is overwritten even on failure, so a caller never keeps
        // an old value.
        id = workspace ? workspace->GetID() : 0;
        return id != 0;
    }

    CMappingFolderNodePtr GetWorkspaceNode(CReposNodePtr repos, unsigned int id) override
    {
        // repos must be set, since it is used untested; a missing factory, view or list after it
        // gives an empty node.
        CReposNodeFactory* factory = repos->GetFactory();
        VRO::CReposViewProxy* view = factory ? factory->GetRepos() : nullptr;
        VRW::CWorkspaceEnum* list = view ? view->GetWorkspaceEnum() : nullptr;
        if (!list)
            return CMappingFolderNodePtr();
        VCM::TObjectRef<VRW::CWorkspace> workspace = list->GetWorkspaceByID(id);
        return workspace.IsOk() ? factory->GetMappingNode(workspace) : CMappingFolderNodePtr();
    }

    CReposNodePtr GetWorkspaceRepos(CMappingFolderNodePtr node) override
    {
        // Not filtered through WorkspaceOf, so a folder below the top or a node of a deleted
        // workspace still finds its repository.
        CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
        CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
        return repos ? repos->GetReposNode() : CReposNodePtr();
    }

private:
    // The workspace of a top-level node; null for any other node or a deleted workspace.
    static VRW::CWorkspace* WorkspaceOf(CMappingFolderNodePtr node)
    {
        // IsOk has to come first, as the other two tests go through the node.
        if (!node.IsOk() || !node->IsTopLevelFolder() || node->IsWorkspaceDeleted())
            return nullptr;
        return node->GetWorkspaceObject();
    }
};

// The services are given its address, so it needs static lifetime.
CWorkspaceLookups s_oLookups;
} // namespace

void InstallWorkspaceWindows(CServices& services)
{
    services.Get<CMappingNodeMakers>().m_fFactory =
        [](CReposNodeFactory* owner,
           VCM::TObjectRef<VRW::CWorkspace> workspace) -> CMappingNodeFactory*
    { return new CWorkspaceNodeFactory(owner, std::move(workspace)); };
    services.Get<CReposContextSources>().m_pLookups = &s_oLookups;
    // Update All: each workspace in a background task without preview, the next one started
    // when this one has ended well.
    services.Get<CReposNodeOpeners>().m_fWorkspaceUpdater =
        [](CNodePtr node, CPerspectivePtr psp, std::function<void(bool)> done)
    {
        CMappingFolderNodePtr root(node);
        // For a node that is no top-level workspace folder the chain stops before DoAsyncUpdate:
        // the result is false and done is never called.
        return root.IsOk() && root->IsTopLevelFolder() &&
               root->DoAsyncUpdate(psp, true, false, 0, false, std::move(done), false);
    };
    InstallWorkspaceManagement(services);
    InstallWorkspacePerspectives(services);
    services.Get<CWorkspaceOpeners>().m_fTaskListView = [](wxWindow* parent, unsigned int streamID,
                                                           unsigned int workspaceID) -> CListView*
    { return new CWorkspaceTaskListView(parent, streamID, workspaceID); };
    InstallGetFiles(services);
    // The editor checked a file out as the user typed: the workspace's tree shows it.
    services.Get<CViewMakers>().m_fWorkspaceRefresher = [](CMappingNodeFactory* factory)
    {
        if (factory)
            factory->Refresh(true);
    };
}

} // namespace TARNIX::VWX
