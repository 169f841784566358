/*
 * Registers the merge node kinds with the repository and stream factories and fetches nodes of
 * those kinds through typed handles. The installer puts each row in the table of the factory that
 * its getter asks. A getter then builds a key, passes it with the kind and the records a maker
 * needs, and wraps the answer in the handle for that kind. The key decides which requests share a
 * node, so it must hold what tells two nodes of one kind apart and nothing that changes during a
 * node's life.
 */
#include "vwxmerge/VWXMergeNodeRows.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"

#include <type_traits>
#include <utility>

namespace TARNIX::VWX
{

namespace
{

// The rows, in the ranks of the factories' own tables: the rule lists among the repository's
// keyed records, the two lists to merge among its single lists, the changesets along a rule
// among a stream's keyed records.
constexpr TNodeRow s_aReposRows[] = {
    {NODE_MERGE_PATH_MERGED_CHANGESETS, TNodePattern::KEYED, true, 13},
    {NODE_MERGE_PATH_UNMERGED_CHANGESETS, TNodePattern::KEYED, true, 14},
    {NODE_MERGE_PATH_PARTIAL_CHANGESETS, TNodePattern::KEYED, true, 15},
    {NODE_MERGE_PATH_EXCLUDED_CHANGESETS, TNodePattern::KEYED, true, 17},
    {NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS, TNodePattern::KEYED, true, 18},
    {NODE_MERGE_CHANGESETS, TNodePattern::SINGLE, false, 59},
    {NODE_MERGE_ISSUES, TNodePattern::SINGLE, false, 59},
};
// Keyed by rule and changeset together, see GetMergePathChangesetNode; the repository's keyed rows
// use the rule alone.
constexpr TNodeRow s_aStreamRows[] = {
    {NODE_MERGE_PATH_CHANGESET, TNodePattern::KEYED, true, 9},
};

// The rule's ID is the whole key. For a rule with ID 7 the merged and the unmerged list both get
// key 7, and the kind passed beside it keeps them apart.
TNodeKey RuleKey(const VRO::TMergePath& rule)
{
    TNodeKey key;
    key.id = rule.ID;
    return key;
}

// The kind is read from the handle type, so a getter cannot ask for one kind and wrap the answer
// as another. The rule goes in twice: its ID as the key, the full record as data for the node.
template <class THandle>
THandle RuleList(CReposNodeFactory& factory, const VRO::TMergePath& rule)
{
    return HandleOf<THandle>(
        factory.Nodes().Get<CReposNodeFactory>(THandle::KIND, RuleKey(rule), rule));
}

} // namespace

void InstallMergeNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
    SetNodeRows(services.Get<CStreamNodeMakers>(), s_aStreamRows);
}

CMergeChangesetsNodePtr GetMergeChangesetsNode(CReposNodeFactory& factory)
{
    // An empty key is enough because the repository has one such list; the kind alone identifies
    // it.
    return HandleOf<CMergeChangesetsNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_MERGE_CHANGESETS, TNodeKey()));
}

CMergeIssuesNodePtr GetMergeIssuesNode(CReposNodeFactory& factory)
{
    return HandleOf<CMergeIssuesNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_MERGE_ISSUES, TNodeKey()));
}

CMergePathMergedChangesetsNodePtr GetMergePathMergedChangesetsNode(CReposNodeFactory& factory,
                                                                   const VRO::TMergePath& rule)
{
    return RuleList<CMergePathMergedChangesetsNodePtr>(factory, rule);
}

CMergePathUnmergedChangesetsNodePtr GetMergePathUnmergedChangesetsNode(CReposNodeFactory& factory,
                                                                       const VRO::TMergePath& rule)
{
    return RuleList<CMergePathUnmergedChangesetsNodePtr>(factory, rule);
}

CMergePathExcludedChangesetsNodePtr GetMergePathExcludedChangesetsNode(CReposNodeFactory& factory,
                                                                       const VRO::TMergePath& rule)
{
    return RuleList<CMergePathExcludedChangesetsNodePtr>(factory, rule);
}

CMergePathInProgressChangesetsNodePtr
GetMergePathInProgressChangesetsNode(CReposNodeFactory& factory, const VRO::TMergePath& rule)
{
    return RuleList<CMergePathInProgressChangesetsNodePtr>(factory, rule);
}

CMergePathPartialChangesetsNodePtr GetMergePathPartialChangesetsNode(CReposNodeFactory& factory,
                                                                     const VRO::TMergePath& rule)
{
    return RuleList<CMergePathPartialChangesetsNodePtr>(factory, rule);
}

CMergePathChangesetNodePtr GetMergePathChangesetNode(CStreamNodeFactory& factory,
                                                     const VRO::TMergePath& rule,
                                                     const VRO::TChange& change,
                                                     unsigned short state)
{
    // Both parts are needed: changeset 120 along rule 7 and along rule 9 must be two nodes, as
    // each has its own state. The state stays out of the key, so moving the changeset from
    // unmerged to pending finds the same node again instead of making a second one.
    TNodeKey key;
    key.id = rule.ID;
    key.text = change.m_strChangeID;
    return HandleOf<CMergePathChangesetNodePtr>(
        factory.Nodes().Get<CStreamNodeFactory, VRO::TMergePath, VRO::TChange, unsigned short>(
            NODE_MERGE_PATH_CHANGESET, key, rule, change, state));
}

} // namespace TARNIX::VWX
