/*
 * Connects the merge lists and merge wizards to the service tables through which other windows
 * reach them. Each entry is a lambda without captures that builds its node or wizard when it is
 * called, so nothing is created at registration. The wizards live on the lambda's stack, so an
 * opener returns only after Run has ended.
 */
#include "vwxmerge/VWXMergeStartup.h"

#include "vro/VROStreamData.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxmerge/VWXFeatureMergeWiz.h"
#include "vwxmerge/VWXMergeChangesetsNode.h"
#include "vwxmerge/VWXMergeIssuesNode.h"
#include "vwxmerge/VWXMergeIssuesWiz.h"
#include "vwxmerge/VWXMergeNodeTypes.h"
#include "vwxmerge/VWXMergeWiz.h"

namespace TARNIX::VWX
{

void InstallMergeWindows(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MERGE_CHANGESETS,
        [](CReposNodeFactory& factory) { return MadeNode(new CMergeChangesetsNode(&factory)); });
    // A new node is made for the given factory on each call; it is wrapped by MadeNode, not shared
    // between factories.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MERGE_ISSUES,
        [](CReposNodeFactory& factory) { return MadeNode(new CMergeIssuesNode(&factory)); });
    services.Get<CWorkspaceOpeners>().m_fMergeIssuesWizard =
        [](wxWindow* parent, CMappingNodeFactory* factory)
    {
        CMergeIssuesWizard wizard(parent, factory);
        wizard.Run();
    };
    services.Get<CWorkspaceOpeners>().m_fMergeWizard =
        [](wxWindow* parent, CMappingNodeFactory* factory)
    {
        CMergeWizard wizard(parent, factory);
        wizard.Run();
    };
    // Passes the whole item, not just its stream ID, so the wizard can preselect that item in its
    // source picker.
    services.Get<CMergeOpeners>().m_fMergeIntoItem =
        [](wxWindow* parent, CReposNodeFactory* factory, const VRO::TStreamData& item,
           unsigned int srcStreamID)
    {
        CMergeWizard wizard(parent, factory, item, srcStreamID);
        wizard.Run();
    };
    // The one opener here that hands the result of Run back to its caller.
    services.Get<CMergeOpeners>().m_fFeatureMerge = [](wxWindow* parent, CNodePtr feature)
    {
        CFeatureMergeWizard wizard(parent, feature);
        return wizard.Run();
    };
    services.Get<CStreamOpeners>().m_fMergeWizard = [](wxWindow* parent, CReposNodeFactory* factory,
                                                       unsigned int dstStreamID,
                                                       unsigned int srcStreamID)
    {
        CMergeWizard wizard(parent, factory, dstStreamID, srcStreamID);
        wizard.Run();
    };
    InstallMergeRuleWindows(services);
}

} // namespace TARNIX::VWX
