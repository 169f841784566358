#include "vwxprojects/VWXProjectItemViews.h"

#include "vwx/VWXServerTree.h"
#include "vwx/VWXViewMakers.h"
#include "vwxprojects/VWXProjectReportNodes.h"
#include "vwxprojects/VWXStreamTypeChartView.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeListView.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

namespace TARNIX::VWX
{

void InstallProjectItemViews()
{
    CReposNodeFactory::SetNodeMaker<CStreamTypeNodePtr>(
        NODE_STREAM_TYPE_LIST,
        [](CReposNodeFactory& factory, const CStreamTypeNodePtr& item)
        { return MadeNode(new CStreamTypeListNode(&factory, item)); },
        [](void* node, const CStreamTypeNodePtr& item)
        { static_cast<CStreamTypeListNode*>(node)->UpdateDataNode(item); });
    CReposNodeFactory::SetNodeMaker<VRO::TStreamData>(
        NODE_VERSION_REPORT, [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CVersionReportNode(&factory, item)); });
    CReposNodeFactory::SetNodeMaker<VRO::TStreamData>(
        NODE_PROJECT_REPORT, [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CProjectReportNode(&factory, item)); });
    CReposNodeFactory::SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE_RELEASES,
        [](CReposNodeFactory& factory, const VRO::TStreamData& task)
        { return MadeNode(new CStreamTypeReleasesNode(&factory, task)); },
        [](void* node, const VRO::TStreamData& task)
        { static_cast<CStreamTypeReleasesNode*>(node)->UpdateData(task); });
    CReposNodeFactory::SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE_RELEASE,
        [](CReposNodeFactory& factory, const VRO::TStreamData& release)
        { return MadeNode(new CStreamTypeReleaseNode(&factory, release)); },
        [](void* node, const VRO::TStreamData& release)
        { static_cast<CStreamTypeReleaseNode*>(node)->UpdateData(release); });
    CViewMakers::SetProjectItemMaker(
        [](wxWindow* parent, CPerspectivePtr perspective, int type) -> IWndDetail*
        {
            if (type == IWndDetail::WND_STREAM_TYPE_LIST)
            {
                auto* view = new CStreamTypeListView(parent, perspective);
                view->Initialise();
                return view;
            }
            if (type == IWndDetail::WND_STREAM_TYPE_CHART)
            {
                auto* view = new CStreamTypeChartView(parent, perspective);
                view->Initialise();
                return view;
            }
            return nullptr;
        });
}

} // namespace TARNIX::VWX
