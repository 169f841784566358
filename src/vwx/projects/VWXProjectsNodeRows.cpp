/*
 * Enters this family's node kinds in the two factories' tables and finds or makes nodes through
 * them. Each getter forms a key, asks the factory's node table for the kind and key, and wraps the
 * answer in a typed handle. The key is an ID, a text taken from the record, or empty for a kind
 * with a single node. The record or ID travels along as the argument for making the node. The rows
 * must be installed before a getter is used.
 */
#include "vwxprojects/VWXProjectsNodeRows.h"

#include "vro/VROStreamData.h"
#include "vro/VROStreamDataHistory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{

// The rows, in the ranks of the factories' own tables: the item's nodes among the
// repository's keyed records, around the project items, tasks and backlogs the foundation
// lists; the releases node after the repository's kept folders; the work submitted to a stream
// among a stream's single lists.
constexpr TNodeRow s_aReposRows[] = {
    {NODE_STREAM_DATA_HISTORY, TNodePattern::KEYED, true, 20},
    {NODE_STREAM_DATA_HISTORY_ACTIVITY, TNodePattern::KEYED, true, 21},
    {NODE_STREAM_DATA_HISTORY_ITEM, TNodePattern::KEYED, true, 22},
    {NODE_STREAM_DATA_CREATION_HIERARCHY, TNodePattern::KEYED, true, 23},
    {NODE_STREAM_TYPE_FILES, TNodePattern::KEYED, false, 28},
    {NODE_STREAM_ASSIGN_TASKS, TNodePattern::KEYED, false, 31},
    {NODE_STREAM_TYPE_CHANGESET, TNodePattern::KEYED, true, 32},
    {NODE_STREAM_TYPE_RELEASE, TNodePattern::KEYED, true, 33},
    {NODE_STREAM_TYPE_CHILD_RELEASES, TNodePattern::KEYED, false, 34},
    {NODE_STREAM_TYPE_CHILD_FEATURES, TNodePattern::KEYED, false, 35},
    {NODE_PROJECT_REPORT, TNodePattern::KEYED, false, 36},
    {NODE_VERSION_REPORT, TNodePattern::KEYED, false, 37},
    {NODE_STREAM_TYPE_RELEASES, TNodePattern::SINGLE, true, 61},
};
// These go to the stream factories' table, so the rank 10 is counted apart from the ranks above.
constexpr TNodeRow s_aStreamRows[] = {
    {NODE_STREAM_TYPE_CHANGESETS, TNodePattern::SINGLE, false, 10},
};

// A node kept per item ID and made from the item's record.
template <class THandle>
THandle ItemNode(CReposNodeFactory& factory, const VRO::TStreamData& item)
{
    // The kind comes from the handle type, so the node asked for and the handle returned can't
    // disagree. The ID is unique only within a kind: item 42 has one history node and a separate
    // version report node.
    return HandleOf<THandle>(
        factory.Nodes().Get<CReposNodeFactory>(THandle::KIND, IdKey(item.ID), item));
}

// A node kept per ID and made from the ID.
template <class THandle>
THandle IdNode(CReposNodeFactory& factory, unsigned int id)
{
    // For callers that hold no record: the ID serves both as the key and as the argument for
    // making the node.
    return HandleOf<THandle>(factory.Nodes().Get<CReposNodeFactory>(THandle::KIND, IdKey(id), id));
}

} // namespace

// Call once the services exist and before the first getter. The repository rows and the stream
// rows go to separate maker tables, matching the factory each getter takes.
void InstallProjectsNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
    SetNodeRows(services.Get<CStreamNodeMakers>(), s_aStreamRows);
}

CStreamDataHistoryNodePtr GetStreamDataHistoryNode(CReposNodeFactory& factory,
                                                   const VRO::TStreamData& item)
{
    return ItemNode<CStreamDataHistoryNodePtr>(factory, item);
}

CStreamDataHistoryActivityNodePtr GetStreamDataHistoryActivityNode(CReposNodeFactory& factory,
                                                                   const VRO::TStreamData& item)
{
    // Keyed by text instead of the item's ID, so records that give the same project and version
    // key share one activity node.
    return HandleOf<CStreamDataHistoryActivityNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_STREAM_DATA_HISTORY_ACTIVITY, TextKey(item.GetProjectVersionNodeKey()), item));
}

CStreamDataCreationHierarchyNodePtr GetStreamDataCreationHierarchyNode(CReposNodeFactory& factory,
                                                                       const VRO::TStreamData& item)
{
    return ItemNode<CStreamDataCreationHierarchyNodePtr>(factory, item);
}

CStreamTypeReleaseNodePtr GetStreamTypeReleaseNode(CReposNodeFactory& factory,
                                                   const VRO::TStreamData& item)
{
    return ItemNode<CStreamTypeReleaseNodePtr>(factory, item);
}

CVersionReportNodePtr GetVersionReportNode(CReposNodeFactory& factory, const VRO::TStreamData& item)
{
    return ItemNode<CVersionReportNodePtr>(factory, item);
}

CProjectReportNodePtr GetProjectReportNode(CReposNodeFactory& factory, const VRO::TStreamData& item)
{
    return ItemNode<CProjectReportNodePtr>(factory, item);
}

CStreamDataHistoryItemNodePtr GetStreamDataHistoryItemNode(CReposNodeFactory& factory,
                                                           const VRO::TStreamDataHistory& entry)
{
    // The key is the entry's own history ID, not the item's, since one item can have many entries.
    return HandleOf<CStreamDataHistoryItemNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_STREAM_DATA_HISTORY_ITEM, IdKey(entry.HistoryID), entry));
}

CStreamAssignTasksNodePtr GetStreamAssignTasksNode(CReposNodeFactory& factory,
                                                   unsigned int streamID)
{
    // The key is a stream ID, not a project item's ID as in the getters that take a record.
    return IdNode<CStreamAssignTasksNodePtr>(factory, streamID);
}

CStreamTypeChangesetNodePtr GetStreamTypeChangesetNode(CReposNodeFactory& factory,
                                                       const VRO::TStreamData& item, bool flag)
{
    // Keyed by a text the record supplies; two records that give the same text lead to the same
    // node.
    return HandleOf<CStreamTypeChangesetNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_STREAM_TYPE_CHANGESET, TextKey(item.GetChangesetNodeKey()), item, flag));
}

CStreamTypeChildReleasesNodePtr GetStreamTypeChildReleasesNode(CReposNodeFactory& factory,
                                                               unsigned int id)
{
    return IdNode<CStreamTypeChildReleasesNodePtr>(factory, id);
}

CStreamTypeChildFeaturesNodePtr GetStreamTypeChildFeaturesNode(CReposNodeFactory& factory,
                                                               unsigned int id)
{
    return IdNode<CStreamTypeChildFeaturesNodePtr>(factory, id);
}

CStreamTypeReleasesNodePtr GetStreamTypeReleasesNode(CReposNodeFactory& factory,
                                                     const VRO::TStreamData& task)
{
    // Must be asked before Get, which makes a missing node; asked afterwards, a new node would
    // look like an old one.
    const bool existed = factory.Nodes().Find(NODE_STREAM_TYPE_RELEASES).node != nullptr;
    TMadeNode made =
        factory.Nodes().Get<CReposNodeFactory>(NODE_STREAM_TYPE_RELEASES, TNodeKey(), task);
    // Only a node found again is retitled here; a new one keeps the title it was made with. If the
    // node was made for task 'Import' and is now asked for with 'Export', the same node becomes
    // "Show Releases for task 'Export'". The null test covers a Get that yields no node.
    if (existed && made.node)
    {
        VCM::CString title;
        title.Format(L"Show Releases for task '%s'", task.Name.wc_str());
        made.node->SetTitle(title);
    }
    return HandleOf<CStreamTypeReleasesNodePtr>(made);
}

CStreamTypeFilesNodePtr GetStreamTypeFilesNode(CReposNodeFactory& factory, CStreamTypeNodePtr item)
{
    // The key is read back from the factory's tables, not from the item's record, so only nodes
    // this factory keeps are accepted. The "Projects" node is tried first and its own key is
    // replaced by ID 0; a project item kept under ID 42 passes that test by and keeps key 42. An
    // empty handle is turned away before its node is touched.
    TNodeKey key;
    if (item.IsOk() && factory.Nodes().KeyOf(NODE_PROJECTS, item.GetNode(), key))
        key = IdKey(0);
    else if (!item.IsOk() || !factory.Nodes().KeyOf(NODE_STREAM_TYPE, item.GetNode(), key))
        return CStreamTypeFilesNodePtr();
    return HandleOf<CStreamTypeFilesNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_STREAM_TYPE_FILES, key, item));
}

CStreamTypeChangesetsNodePtr GetStreamTypeChangesetsNode(CStreamNodeFactory& factory,
                                                         const VRO::TStreamData& item)
{
    // The factory passed in already stands for one stream, so the key is empty and a different
    // item of that stream reaches the same node.
    return HandleOf<CStreamTypeChangesetsNodePtr>(
        factory.Nodes().Get<CStreamNodeFactory, VRO::TStreamData>(NODE_STREAM_TYPE_CHANGESETS,
                                                                  TNodeKey(), item));
}

} // namespace TARNIX::VWX
