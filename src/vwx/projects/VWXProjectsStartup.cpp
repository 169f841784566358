#include "vwxprojects/VWXProjectsStartup.h"

#include "vwx/VWXFrame.h"
#include "vwx/VWXServerTree.h"
#include "vwxprojects/VWXProjectItemNodes.h"
#include "vwxprojects/VWXProjectItemViews.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsPsp.h"

namespace TARNIX::VWX
{

void InstallProjectsWindows()
{
    CReposNodeFactory::SetNodeMaker<>(NODE_PROJECTS, [](CReposNodeFactory& factory)
                                      { return MadeNode(new CProjectsNode(&factory)); });
    CReposNodeFactory::SetNodeMaker<unsigned int>(
        NODE_PROJECT_BACKLOG, [](CReposNodeFactory& factory, const unsigned int& projectID)
        { return MadeNode(new CProjectBacklogNode(&factory, projectID)); });
    CReposNodeFactory::SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        {
            CStreamTypeNode* node = MakeStreamTypeNode(&factory, item);
            return node ? MadeNode(node) : TMadeNode();
        },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamTypeNode*>(node)->UpdateData(item); });
    InstallProjectItemViews();
    CFrame::SetPerspectiveCreator(PSP_PROJECTS,
                                  [](wxWindow* parent, CReposNodePtr repos) -> CPerspective* {
                                      return repos.IsOk() ? new CProjectsPsp(parent, repos)
                                                          : nullptr;
                                  });
}

} // namespace TARNIX::VWX
