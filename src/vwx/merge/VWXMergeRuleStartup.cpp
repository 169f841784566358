/*
 * Registers how the merge rule windows are made, so that the node factories, the frame and the
 * stream property sheet can create them by type without naming their classes.
 * InstallMergeRuleWindows stores small functions in the shared services; nothing is built until
 * one of them is called. Repository node types go to CReposNodeMakers and stream node types to
 * CStreamNodeMakers, and each maker receives the factory that its node belongs to. Types tied to a
 * rule or changeset also get an update function, which brings an existing node up to date with a
 * newer record.
 */
#include "vro/VROChangeEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxmerge/VWXMergeManagerPsp.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergePathLists.h"
#include "vwxmerge/VWXMergePathNode.h"
#include "vwxmerge/VWXMergeStartup.h"
#include "vwxmerge/VWXPendingMergesNodes.h"
#include "vwxmerge/VWXStreamMergePathsPg.h"

namespace TARNIX::VWX
{

namespace
{

// A rule list's maker and update, by its class.
template <class TList>
void SetRuleListMaker(CServices& services, TNodeType type)
{
    // The node arrives as void*, so the cast is right only if the type is registered with the very
    // class its maker creates. TList needs a constructor from factory and rule, and an
    // UpdateMergePath.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TMergePath>(
        type,
        [](CReposNodeFactory& factory, const VRO::TMergePath& rule)
        { return MadeNode(new TList(&factory, rule)); },
        [](void* node, const VRO::TMergePath& rule)
        { static_cast<TList*>(node)->UpdateMergePath(rule); });
}

} // namespace

// The registered functions capture nothing, so they stay valid after this call returns; what they
// need arrives as arguments.
void InstallMergeRuleWindows(CServices& services)
{
    InstallMergeNodeRows(services);
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_MERGE_PATHS,
        [](CReposNodeFactory& factory) { return MadeNode(new CMergePathsNode(&factory)); });
    // The rule node is not a changeset list, but it has the same constructor and UpdateMergePath,
    // so the same template fits.
    SetRuleListMaker<CMergePathNode>(services, NODE_MERGE_PATH);
    SetRuleListMaker<CMergePathMergedChangesetsNode>(services, NODE_MERGE_PATH_MERGED_CHANGESETS);
    SetRuleListMaker<CMergePathUnmergedChangesetsNode>(services,
                                                       NODE_MERGE_PATH_UNMERGED_CHANGESETS);
    SetRuleListMaker<CMergePathPendingChangesetsNode>(services, NODE_MERGE_PATH_PENDING_CHANGESETS);
    SetRuleListMaker<CMergePathExcludedChangesetsNode>(services,
                                                       NODE_MERGE_PATH_EXCLUDED_CHANGESETS);
    SetRuleListMaker<CMergePathInProgressChangesetsNode>(services,
                                                         NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS);
    SetRuleListMaker<CMergePathPartialChangesetsNode>(services, NODE_MERGE_PATH_PARTIAL_CHANGESETS);
    // Made from the factory alone: with no record behind the node, there is no update function.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_ALL_PENDING_MERGE_CHANGESETS, [](CReposNodeFactory& factory)
        { return MadeNode(new CAllPendingMergeChangesetsNode(&factory)); });
    services.Get<CReposNodeHooks>().m_fPendingCountRefresher =
        [](CAllPendingMergeChangesetsNodePtr node)
    {
        // The handle may be empty, in which case there is no count to refresh.
        if (node.IsOk())
            node->RefreshCount();
    };
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MERGES,
        [](CReposNodeFactory& factory) { return MadeNode(new CMergesNode(&factory)); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_STREAM_PENDING_MERGES, [](CStreamNodeFactory& factory)
        { return MadeNode(new CStreamPendingMergesNode(&factory)); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_SRC_MERGE_RULES,
        [](CStreamNodeFactory& factory) { return MadeNode(new CSrcMergeRulesNode(&factory)); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_DST_MERGE_RULES,
        [](CStreamNodeFactory& factory) { return MadeNode(new CDstMergeRulesNode(&factory)); });
    // The template arguments fix the order of rule, changeset and state for both functions. The
    // state is part of the update, so a node follows its changeset from one state to another.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TMergePath, VRO::TChange, unsigned short>(
        NODE_MERGE_PATH_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TMergePath& rule, const VRO::TChange& change,
           const unsigned short& state)
        { return MadeNode(new CMergePathChangesetNode(&factory, rule, change, state)); },
        [](void* node, const VRO::TMergePath& rule, const VRO::TChange& change,
           const unsigned short& state)
        { static_cast<CMergePathChangesetNode*>(node)->Update(rule, change, state); });
    // An empty repository node yields no perspective, so the caller has to expect null. The return
    // type is spelled out because the expression itself has the derived class's type.
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_MERGE_MANAGER,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return repos.IsOk() ? new CMergeManagerPsp(parent, repos) : nullptr; });
    services.Get<CStreamSheetPages>().m_fMergeRulesPage =
        [](CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        auto* page = new CStreamPropSheetMergePathsPg(sheet, repos, stream);
        // One page object fills both members, so they refer to the same page and not to two.
        return TStreamMergeRulesPage{page, page};
    };
}

} // namespace TARNIX::VWX
