#include "vwxstreams/VWXStreamsStartup.h"

#include "vro/VROChangeEnum.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXServerTree.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsPsp.h"

namespace TARNIX::VWX
{

void InstallStreamsWindows()
{
    CStreamNodeFactory::SetMaker(
        [](CReposNodeFactory& owner, const VRO::TStream& stream) -> CStreamNodeFactory*
        { return new CStreamTreeFactory(&owner, stream); });
    CStreamTreeFactory::RegisterNodeMakers();
    CReposNodeFactory::SetKeptMaker(NODE_STREAMS, [](CReposNodeFactory& factory)
                                    { return MadeNode(new CStreamsNode(&factory)); });
    CReposNodeFactory::SetKeptMaker(NODE_STREAM_HIERARCHY, [](CReposNodeFactory& factory)
                                    { return MadeNode(new CStreamHierarchyNode(&factory)); });
    CReposNodeFactory::SetNodeMaker<VRO::TChange>(
        NODE_STREAM_PLACEHOLDER,
        [](CReposNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CStreamPlaceholderNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CStreamPlaceholderNode*>(node)->UpdatePlaceholder(change); });
    CFrame::SetPerspectiveCreator(PSP_STREAMS,
                                  [](wxWindow* parent, CReposNodePtr repos) -> CPerspective* {
                                      return repos.IsOk() ? new CStreamsPsp(parent, repos)
                                                          : nullptr;
                                  });
}

} // namespace TARNIX::VWX
