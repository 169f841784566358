#include "vro/VROChangeEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxmerge/VWXMergeManagerPsp.h"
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
void SetRuleListMaker(TNodeType type)
{
    CReposNodeFactory::SetNodeMaker<VRO::TMergePath>(
        type,
        [](CReposNodeFactory& factory, const VRO::TMergePath& rule)
        { return MadeNode(new TList(&factory, rule)); },
        [](void* node, const VRO::TMergePath& rule)
        { static_cast<TList*>(node)->UpdateMergePath(rule); });
}

} // namespace

void InstallMergeRuleWindows(CServices& services)
{
    CReposNodeFactory::SetKeptMaker(NODE_MERGE_PATHS, [](CReposNodeFactory& factory)
                                    { return MadeNode(new CMergePathsNode(&factory)); });
    SetRuleListMaker<CMergePathNode>(NODE_MERGE_PATH);
    SetRuleListMaker<CMergePathMergedChangesetsNode>(NODE_MERGE_PATH_MERGED_CHANGESETS);
    SetRuleListMaker<CMergePathUnmergedChangesetsNode>(NODE_MERGE_PATH_UNMERGED_CHANGESETS);
    SetRuleListMaker<CMergePathPendingChangesetsNode>(NODE_MERGE_PATH_PENDING_CHANGESETS);
    SetRuleListMaker<CMergePathExcludedChangesetsNode>(NODE_MERGE_PATH_EXCLUDED_CHANGESETS);
    SetRuleListMaker<CMergePathInProgressChangesetsNode>(NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS);
    SetRuleListMaker<CMergePathPartialChangesetsNode>(NODE_MERGE_PATH_PARTIAL_CHANGESETS);
    CReposNodeFactory::SetNodeMaker<>(
        NODE_ALL_PENDING_MERGE_CHANGESETS, [](CReposNodeFactory& factory)
        { return MadeNode(new CAllPendingMergeChangesetsNode(&factory)); });
    CReposNodeFactory::SetPendingCountRefresher(
        [](CAllPendingMergeChangesetsNodePtr node)
        {
            if (node.IsOk())
                node->RefreshCount();
        });
    CReposNodeFactory::SetNodeMaker<>(NODE_MERGES, [](CReposNodeFactory& factory)
                                      { return MadeNode(new CMergesNode(&factory)); });
    CStreamNodeFactory::SetNodeMaker<>(NODE_STREAM_PENDING_MERGES,
                                       [](CStreamNodeFactory& factory) {
                                           return MadeNode(new CStreamPendingMergesNode(&factory));
                                       });
    CStreamNodeFactory::SetNodeMaker<>(NODE_SRC_MERGE_RULES, [](CStreamNodeFactory& factory)
                                       { return MadeNode(new CSrcMergeRulesNode(&factory)); });
    CStreamNodeFactory::SetNodeMaker<>(NODE_DST_MERGE_RULES, [](CStreamNodeFactory& factory)
                                       { return MadeNode(new CDstMergeRulesNode(&factory)); });
    CStreamNodeFactory::SetNodeMaker<VRO::TMergePath, VRO::TChange, unsigned short>(
        NODE_MERGE_PATH_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TMergePath& rule, const VRO::TChange& change,
           const unsigned short& state)
        { return MadeNode(new CMergePathChangesetNode(&factory, rule, change, state)); },
        [](void* node, const VRO::TMergePath& rule, const VRO::TChange& change,
           const unsigned short& state)
        { static_cast<CMergePathChangesetNode*>(node)->Update(rule, change, state); });
    CFrame::SetPerspectiveCreator(PSP_MERGE_MANAGER,
                                  [](wxWindow* parent, CReposNodePtr repos) -> CPerspective* {
                                      return repos.IsOk() ? new CMergeManagerPsp(parent, repos)
                                                          : nullptr;
                                  });
    services.Get<CStreamSheetPages>().m_fMergeRulesPage =
        [](CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        auto* page = new CStreamPropSheetMergePathsPg(sheet, repos, stream);
        return TStreamMergeRulesPage{page, page};
    };
}

} // namespace TARNIX::VWX
