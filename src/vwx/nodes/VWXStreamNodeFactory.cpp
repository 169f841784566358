/*
 * Finds or makes the tree nodes of one stream. A node getter builds a key from the record it is
 * given and asks the instance's table, which finds a kept node or runs the maker registered for
 * the kind and its argument types. The makers, the factory maker and the slow-merge busy test lie
 * in the program's services and are shared by the stream factories, while the table and its nodes
 * belong to one instance. A family therefore has to register its makers before nodes of its kinds
 * are asked for. RemoveNode takes nodes out again.
 */
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMFilePath.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{
namespace
{

// The stream tree's kinds: how each is kept and when it goes (lower ranks first).
constexpr TNodeRow s_aStreamRows[] = {
    {NODE_STREAM_FILE, TNodePattern::KEYED, true, 1},
    {NODE_STREAM_DEL_FILE, TNodePattern::KEYED, true, 1},
    {NODE_STREAM_FOLDER, TNodePattern::KEYED, true, 1},
    // 1: deleted folders (the stream windows')
    {NODE_CHANGESET_ITEM, TNodePattern::KEYED, true, 0},
    {NODE_CHANGESET, TNodePattern::KEYED, true, 1},
    {NODE_SHELVE_CHANGESET, TNodePattern::KEYED, true, 2},
    // 3-5, 7, 9, 10: the items of shelvesets, reviews, clobber changesets and reported changesets,
    // the clobber changesets, shelveset windows and feature completion (the changeset windows')
    {NODE_REVIEW_CHANGESET, TNodePattern::KEYED, true, 4},
    {NODE_SERVER_CURRENT_CHANGESET, TNodePattern::KEYED, true, 6},
    {NODE_FILE_HISTORY_REV, TNodePattern::KEYED, true, 8},
    {NODE_FILE_HISTORY_PARENT_STREAM, TNodePattern::KEYED, true, 8},
    {NODE_FILE_HISTORY_CHILD_STREAM, TNodePattern::KEYED, true, 8},
    {NODE_LINKED_COMPONENT, TNodePattern::KEYED, true, 8},
    {NODE_COMPONENT, TNodePattern::KEYED, true, 8},
    // 8, 9: a folder's links to shared folders and one link (the stream windows')
    {NODE_SRC_MERGE_RULES, TNodePattern::SINGLE, false, 10},
    {NODE_DST_MERGE_RULES, TNodePattern::SINGLE, false, 10},
    {NODE_STREAM_FILE_HISTORY, TNodePattern::KEYED, false, 9},
    {NODE_CHANGESET_LINKED_TASKS, TNodePattern::KEYED, false, 9},
    {NODE_STREAM_CHANGESET_DLG, TNodePattern::NOT_KEPT, false, 9},
    {NODE_REVIEW_CHANGESET_DLG, TNodePattern::NOT_KEPT, false, 9},
    {NODE_ARCHIVED_CHANGESETS, TNodePattern::SINGLE, false, 10},
    // 10: the work submitted to a project item's stream (the projects windows')
    {NODE_SERVER_CURRENT_CHANGESETS, TNodePattern::SINGLE, false, 10},
    {NODE_SHELVE_CHANGESETS, TNodePattern::SINGLE, false, 10},
    {NODE_REVIEW_CHANGESETS, TNodePattern::SINGLE, false, 10},
    {NODE_STREAM_PENDING_MERGES, TNodePattern::SINGLE, false, 10},
    {NODE_COMPONENTS, TNodePattern::SINGLE, false, 10},
    // 10: Manage Shared Folders (the stream windows')
    {NODE_SLOW_MERGE_CHANGESET, TNodePattern::SINGLE, true, 10},
    {NODE_STREAM, TNodePattern::SINGLE, false, 11},
};

// Returns the slot itself, not a copy, so a maker registered later is seen by the next call. The
// slot is an empty function until a family fills it.
CStreamNodeFactory::TMaker& StreamFactoryMaker()
{
    return Services().Get<CStreamNodeMakers>().m_fFactory;
}

CStreamNodeFactory::TBusyTest& SlowMergeBusyTest()
{
    return Services().Get<CStreamNodeBusyTests>().m_fSlowMerge;
}

} // namespace

// The cast is needed because a std::function converts to bool only explicitly; an empty slot gives
// false.
bool CStreamNodeFactory::HasSlowMergeBusyTest()
{
    return static_cast<bool>(SlowMergeBusyTest());
}

// Looks at the kept node first, because Get would hand that same node out again with the new
// destination and change IDs while its present user still works with it.
TMadeNode CStreamNodeFactory::GetFreeSlowMergeNode(const unsigned int& dstStreamID,
                                                   const VCM::CArray<VCM::CString>& changeIDs)
{
    const TMadeNode kept = m_oNodes.Find(NODE_SLOW_MERGE_CHANGESET);
    // The order matters: the test is asked only about an existing node, and only after the slot is
    // known to be filled, as calling an empty std::function throws. With no test registered, a
    // kept node counts as free.
    if (kept.object && SlowMergeBusyTest() && SlowMergeBusyTest()(kept.object))
        return TMadeNode();
    // The argument types are spelled out because makers are told apart by their signature; they
    // must be the same types the family registered its maker with. The empty key suits a SINGLE
    // row.
    return m_oNodes.Get<CStreamNodeFactory, unsigned int, VCM::CArray<VCM::CString>>(
        NODE_SLOW_MERGE_CHANGESET, TNodeKey(), dstStreamID, changeIDs);
}

// Registers the maker of plain changeset nodes with its updater, which gives a node found again
// the new record. The updater casts an untyped pointer without a check, so the object handed to it
// has to be a CChangesetNode; GetChangesetNode relies on the same.
CStreamNodeMakers::CStreamNodeMakers()
{
    SetNodeMaker<VRO::TChange>(
        NODE_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CChangesetNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CChangesetNode*>(node)->UpdateChange(change); });
}

CNodeKindMakers& CStreamNodeFactory::NodeMakers()
{
    return Services().Get<CStreamNodeMakers>().m_oNodes;
}

// Copies the stream's record, so the caller's may go away afterwards. The table gets the function
// NodeMakers and reaches the shared makers through it, and it refers to the static rows instead of
// rows built per instance.
CStreamNodeFactory::CStreamNodeFactory(CReposNodeFactory* owner, const VRO::TStream& stream)
    : m_pOwner(owner), m_pStream(std::make_unique<VRO::TStream>(stream)),
      m_oNodes(*this, &NodeMakers, s_aStreamRows, std::size(s_aStreamRows), L"stream")
{
}

// Members go in reverse order of declaration: the table with its nodes first, then the stream's
// record, so the record still exists while the nodes are deleted.
CStreamNodeFactory::~CStreamNodeFactory() = default;

// Lists the fixed rows first, then the rows the families registered. Nothing is filtered, so a
// kind with a row in both places would appear twice.
std::vector<TNodeType> CStreamNodeFactory::GetMadeKinds()
{
    std::vector<TNodeType> kinds;
    for (const TNodeRow& row : s_aStreamRows)
        kinds.push_back(row.type);
    for (const TNodeRow& row : NodeMakers().Rows())
        kinds.push_back(row.type);
    return kinds;
}

bool CStreamNodeFactory::HasMaker()
{
    return static_cast<bool>(StreamFactoryMaker());
}

CStreamNodeFactory* CStreamNodeFactory::Make(CReposNodeFactory& owner, const VRO::TStream& stream)
{
    return StreamFactoryMaker() ? StreamFactoryMaker()(owner, stream) : nullptr;
}

// Assigns into the existing record, so references obtained from GetStream stay valid and show the
// new values.
void CStreamNodeFactory::UpdateStream(const VRO::TStream& stream)
{
    *m_pStream = stream;
}

// The key stays empty since the row is NOT_KEPT and there is nothing to find again.
CNodePtr CStreamNodeFactory::GetStreamChangesetDlgNode(const VRO::TChange& change, int action)
{
    return CNodePtr(m_oNodes
                        .Get<CStreamNodeFactory, VRO::TChange, int>(NODE_STREAM_CHANGESET_DLG,
                                                                    TNodeKey(), change, action)
                        .node);
}

CNodePtr CStreamNodeFactory::GetServerCurrentChangesetNode(const VRO::TChange& change)
{
    TNodeKey key;
    // The numeric change number is the key here and for shelvesets and reviews; submitted
    // changesets use the ID text instead.
    key.id = change.m_nChangeID;
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory, VRO::TChange>(NODE_SERVER_CURRENT_CHANGESET, key, change)
            .node);
}

CNodePtr CStreamNodeFactory::GetArchivedChangesetsNode()
{
    return CNodePtr(m_oNodes.Get<CStreamNodeFactory>(NODE_ARCHIVED_CHANGESETS, TNodeKey()).node);
}

void CStreamNodeFactory::RefreshChangesets()
{
    // Kind 158 is the projects family's list of the work submitted to the stream's item.
    constexpr TNodeType kStreamTypeChangesets = static_cast<TNodeType>(158);
    // FindKeptNode only looks, so a list nobody has opened is not made just to be refreshed. It
    // suits these kinds because each has a single node.
    for (TNodeType type : {NODE_ARCHIVED_CHANGESETS, kStreamTypeChangesets})
        if (CNode* node = FindKeptNode(type))
            node->Refresh(0, true, true);
}

CNodePtr CStreamNodeFactory::GetShelveChangesetsNode()
{
    return CNodePtr(m_oNodes.Get<CStreamNodeFactory>(NODE_SHELVE_CHANGESETS, TNodeKey()).node);
}

CNodePtr CStreamNodeFactory::GetShelveChangesetNode(const VRO::TChange& change)
{
    TNodeKey key;
    key.id = change.m_nChangeID;
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory, VRO::TChange>(NODE_SHELVE_CHANGESET, key, change).node);
}

CNodePtr CStreamNodeFactory::GetReviewChangesetsNode()
{
    return CNodePtr(m_oNodes.Get<CStreamNodeFactory>(NODE_REVIEW_CHANGESETS, TNodeKey()).node);
}

CNodePtr CStreamNodeFactory::GetReviewChangesetNode(const VRO::TChange& change)
{
    TNodeKey key;
    key.id = change.m_nChangeID;
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory, VRO::TChange>(NODE_REVIEW_CHANGESET, key, change).node);
}

CNodePtr CStreamNodeFactory::GetReviewChangesetDlgNode(const VRO::TChange& change, int action,
                                                       const VRO::TIssue& issue,
                                                       unsigned int number)
{
    return CNodePtr(m_oNodes
                        .Get<CStreamNodeFactory, VRO::TChange, int, VRO::TIssue, unsigned int>(
                            NODE_REVIEW_CHANGESET_DLG, TNodeKey(), change, action, issue, number)
                        .node);
}

// Takes the object pointer, not the generic node, since the handle needs the derived type. The
// static cast holds only while makers of this kind produce CChangesetNode objects.
CChangesetNodePtr CStreamNodeFactory::GetChangesetNode(const VRO::TChange& change)
{
    TNodeKey key;
    key.text = change.m_strChangeID;
    return CChangesetNodePtr(static_cast<CChangesetNode*>(
        m_oNodes.Get<CStreamNodeFactory, VRO::TChange>(NODE_CHANGESET, key, change).object));
}

// Shares its kind with the linked tasks of changesets, but the key and the maker's one argument
// are a stream ID.
CChangesetLinkedTasksNodePtr CStreamNodeFactory::GetUnmergedDatasNode(const unsigned int& streamID)
{
    TNodeKey key;
    key.id = streamID;
    return CChangesetLinkedTasksNodePtr(static_cast<CChangesetLinkedTasksNode*>(
        m_oNodes.Get<CStreamNodeFactory, unsigned int>(NODE_CHANGESET_LINKED_TASKS, key, streamID)
            .object));
}

CNodePtr CStreamNodeFactory::GetChangesetItemNode(const VRO::TChangeItem& item)
{
    TNodeKey key;
    // The slash keeps keys apart: item 13 of changeset "1" is "1/13" and item 3 of "11" is "11/3",
    // where plain joining would give "113" for both.
    key.text = VCM::CString().Format(L"%s/%d", item.m_strChangeID.wc_str(),
                                     static_cast<int>(item.m_nItemNo));
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory, VRO::TChangeItem>(NODE_CHANGESET_ITEM, key, item).node);
}

CSrcMergeRulesNodePtr CStreamNodeFactory::GetSrcMergeRulesNode()
{
    return CSrcMergeRulesNodePtr(static_cast<CSrcMergeRulesNode*>(
        m_oNodes.Get<CStreamNodeFactory>(NODE_SRC_MERGE_RULES, TNodeKey()).object));
}

CDstMergeRulesNodePtr CStreamNodeFactory::GetDstMergeRulesNode()
{
    return CDstMergeRulesNodePtr(static_cast<CDstMergeRulesNode*>(
        m_oNodes.Get<CStreamNodeFactory>(NODE_DST_MERGE_RULES, TNodeKey()).object));
}

// Like the two getters below, answers null for a factory without an owner, so callers have to
// check.
VRO::CReposViewProxy* CStreamNodeFactory::GetRepos() const
{
    return m_pOwner ? m_pOwner->GetRepos() : nullptr;
}

VRM::IConnectionProxyBase* CStreamNodeFactory::GetConnection() const
{
    return m_pOwner ? m_pOwner->GetConnection() : nullptr;
}

CConnectionNodeFactory* CStreamNodeFactory::GetConnectionFactory()
{
    return m_pOwner ? m_pOwner->GetConnectionFactory() : nullptr;
}

// With kind 1, stream 7, revision 5 and fileID 42, an entry whose own file ID is 0 gives
// "1/7/42/5"; one with file ID 50 gives "1/7/50/5".
VCM::CString CStreamNodeFactory::FileHistoryItemKey(const VRO::THistoryItem& entry,
                                                    unsigned int fileID)
{
    return VCM::CString().Format(L"%d/%d/%d/%d", entry.m_nKind, entry.m_nSecond,
                                 entry.m_nFileID ? entry.m_nFileID : fileID, entry.m_nRevision);
}

// The path is handed to the maker but is no part of the key: the same folder ID under another path
// finds the same node.
CNodePtr CStreamNodeFactory::GetStreamFolderNode(const VRO::TFolder& folder,
                                                 const VCM::CFilePath& path)
{
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory>(NODE_STREAM_FOLDER, IdKey(folder.m_nID), folder, path)
            .node);
}

CNodePtr CStreamNodeFactory::GetFileHistoryItemNode(const VRO::THistoryItem& entry,
                                                    unsigned int fileID, const VCM::CFilePath& path)
{
    TNodeType type = NODE_NONE;
    // Turns the entry's kind into a node kind; a value other than 1, 2 or 4 returns before the
    // table is touched.
    switch (entry.m_nKind)
    {
    case 1:
        type = NODE_FILE_HISTORY_REV;
        break;
    case 2:
        type = NODE_FILE_HISTORY_PARENT_STREAM;
        break;
    case 4:
        type = NODE_FILE_HISTORY_CHILD_STREAM;
        break;
    default:
        return CNodePtr();
    }
    TNodeKey key;
    key.text = FileHistoryItemKey(entry, fileID);
    // The maker gets the caller's fileID as it came, even where the key used the entry's own file
    // ID.
    return CNodePtr(m_oNodes.Get<CStreamNodeFactory>(type, key, entry, fileID, path).node);
}

// Only the file ID identifies the node, so a request with another path or image finds the one
// already kept.
CNodePtr CStreamNodeFactory::GetStreamFileHistoryNode(const VCM::CFilePath& path,
                                                      unsigned int fileID, EImageId image)
{
    TNodeKey key;
    key.id = fileID;
    return CNodePtr(
        m_oNodes.Get<CStreamNodeFactory>(NODE_STREAM_FILE_HISTORY, key, path, fileID, image).node);
}

// The table decides first. Only a node it reports as NOT_MINE is deleted here; deleting one it
// handles as well would free it twice. Null is ignored.
void CStreamNodeFactory::RemoveNode(CNode* node)
{
    if (node && m_oNodes.Remove(node) == CNodeTable::TRemoved::NOT_MINE)
        delete node;
}

} // namespace TARNIX::VWX
