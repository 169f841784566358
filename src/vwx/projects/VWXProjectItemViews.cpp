/*
 * Connects the project item nodes and views to the rest of the client by storing functions that
 * create them. A factory or perspective asks for a kind by its number and gets an object back
 * without knowing its class. Nodes belonging to a repository go into CReposNodeMakers, the
 * changeset list of a stream into CStreamNodeMakers, and the two windows into CViewMakers.
 */
#include "vwxprojects/VWXProjectItemViews.h"

#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxprojects/VWXProjectReportNodes.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"
#include "vwxprojects/VWXStreamTypeChartView.h"
#include "vwxprojects/VWXStreamTypeFilesNode.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeListView.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

namespace TARNIX::VWX
{

// None of the stored lambdas captures anything, so they stay valid after this function returns and
// take all they need from their arguments. The template arguments of SetNodeMaker are the key
// types of a kind, and code that asks for the kind has to use the same ones.
void InstallProjectItemViews(CServices& services)
{
    // Two functions are given for this kind: one makes the node, the other hands new data to a
    // node that already exists. The void pointer carries no type, so the cast must name the class
    // made in the function beside it; change both together.
    services.Get<CReposNodeMakers>().SetNodeMaker<CStreamTypeNodePtr>(
        NODE_STREAM_TYPE_LIST,
        [](CReposNodeFactory& factory, const CStreamTypeNodePtr& item)
        { return MadeNode(new CStreamTypeListNode(&factory, item)); },
        [](void* node, const CStreamTypeNodePtr& item)
        { static_cast<CStreamTypeListNode*>(node)->UpdateDataNode(item); });
    // The report kinds have no update function. A report node keeps the record it was made with,
    // and its refresh uses that record's id to fetch new statistics.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_VERSION_REPORT, [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CVersionReportNode(&factory, item)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_PROJECT_REPORT, [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CProjectReportNode(&factory, item)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE_RELEASES,
        [](CReposNodeFactory& factory, const VRO::TStreamData& task)
        { return MadeNode(new CStreamTypeReleasesNode(&factory, task)); },
        [](void* node, const VRO::TStreamData& task)
        { static_cast<CStreamTypeReleasesNode*>(node)->UpdateData(task); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE_RELEASE,
        [](CReposNodeFactory& factory, const VRO::TStreamData& release)
        { return MadeNode(new CStreamTypeReleaseNode(&factory, release)); },
        [](void* node, const VRO::TStreamData& release)
        { static_cast<CStreamTypeReleaseNode*>(node)->UpdateData(release); });
    // The two child lists are keyed by the item's id alone, so no record is needed to ask for them
    // and none has to be brought up to date.
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_STREAM_TYPE_CHILD_RELEASES, [](CReposNodeFactory& factory, const unsigned int& id)
        { return MadeNode(new CStreamTypeChildReleasesNode(&factory, id)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_STREAM_TYPE_CHILD_FEATURES, [](CReposNodeFactory& factory, const unsigned int& id)
        { return MadeNode(new CStreamTypeChildFeaturesNode(&factory, id)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<CStreamTypeNodePtr>(
        NODE_STREAM_TYPE_FILES, [](CReposNodeFactory& factory, const CStreamTypeNodePtr& item)
        { return MadeNode(new CStreamTypeFilesNode(&factory, item)); });
    // The key has a second part here, the merged flag, so makers and updaters take both values in
    // the same order.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData, bool>(
        NODE_STREAM_TYPE_CHANGESET,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item, const bool& merged)
        { return MadeNode(new CStreamTypeChangesetNode(&factory, item, merged)); },
        [](void* node, const VRO::TStreamData& item, const bool& merged)
        { static_cast<CStreamTypeChangesetNode*>(node)->UpdateData(item, merged); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_DATA_HISTORY_ACTIVITY,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CStreamDataHistoryActivityNode(&factory, item)); },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamDataHistoryActivityNode*>(node)->UpdateData(item); });
    // Registered with the stream makers, unlike the kinds above: this node is built by a
    // CStreamNodeFactory, and its constructor takes that factory.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE_CHANGESETS,
        [](CStreamNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CStreamTypeChangesetsNode(&factory, item)); },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamTypeChangesetsNode*>(node)->UpdateData(item); });
    // Each view is created and then initialised before it is returned, so the caller never
    // receives a half-built window.
    services.Get<CViewMakers>().m_fProjectItems = [](wxWindow* parent, CPerspectivePtr perspective,
                                                     int type) -> IWndDetail*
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
        // Null tells the caller that the type is not one of the two project item windows.
        return nullptr;
    };
}

} // namespace TARNIX::VWX
