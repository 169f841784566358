/*
 * Connects the workspace windows to the frame and the node factories by storing creators in the
 * shared services object. Nothing is built here: each lambda runs later, when a perspective or
 * node is asked for, and receives its parent, workspace, repository or factory then.
 */
#include "vwxworkspace/VWXWorkspacePerspectives.h"
#include "vwx/services/VWXServices.h"

#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMyWorkNode.h"
#include "vwxworkspace/VWXMyWorkspacesPsp.h"
#include "vwxworkspace/VWXWorkspacePageNodes.h"
#include "vwxworkspace/VWXWsPsp.h"

namespace TARNIX::VWX
{

void InstallWorkspacePerspectives(CServices& services)
{
    InstallWorkspacePageNodes(services);
    // An empty workspace handle yields a null perspective, so the code that calls this step has to
    // expect null.
    services.Get<CFrameSteps>().m_fWorkspacePerspective =
        [](wxWindow* parent, CMappingFolderNodePtr ws) -> CPerspective*
    { return ws.IsOk() ? new CWsPsp(parent, ws) : nullptr; };
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_MY_WORKSPACES,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return new CMyWorkspacesPsp(parent, repos); });
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_MY_WORK,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return new CMyWorkPsp(parent, repos); });
    // This node belongs to a repository, so its maker goes to the repository factories' registry
    // and not to the mapping one used for the page nodes.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_WORK,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyWorkNode(&factory)); });
}

} // namespace TARNIX::VWX
