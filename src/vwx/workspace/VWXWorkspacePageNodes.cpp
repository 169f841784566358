/*
 * Builds the children of two root nodes, one for a workspace's changesets and one for its issues,
 * whenever a refresh asks for them. Both nodes get back to the workspace factory that made them
 * and request their children from it, dropping empty handles on the way into the list. The install
 * function registers a maker for each root kind, which passes the calling factory to the new node.
 */
#include "vwxworkspace/VWXWorkspacePageNodes.h"
#include "vwx/services/VWXServices.h"

#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

namespace TARNIX::VWX
{

namespace
{
void AddPageChild(VCM::CArray<CNodePtr>& children, const CNodePtr& node)
{
    if (node.IsOk())
        children.Add(node);
}

// The constructors accept the general factory type, so the workspace type is recovered at run
// time. With any other factory this gives null, and the refresh adds no children.
CWorkspaceNodeFactory* PageFactoryOf(const CNode& node)
{
    return dynamic_cast<CWorkspaceNodeFactory*>(node.GetFactory());
}
} // namespace

CWorkspaceChangesNode::CWorkspaceChangesNode(CMappingNodeFactory* factory)
    : CNode(NODE_WORKSPACE_CHANGES, factory, IMAGE, IMAGE, L"Changes", NODE_PROP_CAN_OPEN)
{
}

CWorkspaceChangesNode::~CWorkspaceChangesNode() = default;

void CWorkspaceChangesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    auto* factory = PageFactoryOf(*this);
    if (!factory)
        return;
    AddPageChild(children, factory->GetSingleNode(NODE_MY_CHANGESETS));
    AddPageChild(children, factory->GetSingleNode(NODE_PENDING_CHANGESETS));
    AddPageChild(children, factory->GetSingleNode(NODE_INTEG_CHANGESETS));
}

CWorkspaceIssuesNode::CWorkspaceIssuesNode(CMappingNodeFactory* factory)
    : CNode(NODE_WORKSPACE_ISSUES, factory, IMAGE, IMAGE, L"Issues", NODE_PROP_CAN_OPEN)
{
}

CWorkspaceIssuesNode::~CWorkspaceIssuesNode() = default;

void CWorkspaceIssuesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    auto* factory = PageFactoryOf(*this);
    if (!factory)
        return;
    AddPageChild(children, factory->GetSingleNode(NODE_ACTIVE_ISSUES));
    // The repository's nodes come from a second factory; without it the page still has the active
    // issues added above.
    if (CReposNodeFactory* repos = factory->GetReposFactory())
    {
        // Nodes of the repository's table, made by their families' makers (none: left out).
        repos->GetMyIssuesNode();
        repos->GetMyReviewsNode();
        // The lookups must follow the two getters, whose results are dropped: each finds by kind
        // the node that a getter put in the table.
        AddPageChild(children, CNodePtr(repos->FindTableNode(NODE_MY_ISSUES)));
        AddPageChild(children, CNodePtr(repos->FindTableNode(NODE_MY_REVIEWS)));
    }
}

void InstallWorkspacePageNodes(CServices& services)
{
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_WORKSPACE_CHANGES, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CWorkspaceChangesNode(&factory)); });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_WORKSPACE_ISSUES, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CWorkspaceIssuesNode(&factory)); });
}

} // namespace TARNIX::VWX
