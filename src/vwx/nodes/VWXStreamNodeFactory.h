#pragma once

// The node factory of one stream of a repository: the stream's node and the nodes of its tree
// (folders, files and deleted items by their IDs, history, changesets, shelvesets, reviews,
// file history entries, pending merges). The
// repository's node factory keeps one per stream ID and deletes it with itself; the stream
// browser's family supplies the class (SetMaker). The kinds it keeps are on one table, so
// that the family's getters find, make, remove and delete them as the other factories do.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/nodes/VWXNodeFactory.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/nodes/VWXNodeTable.h"

#include <functional>
#include <memory>
#include <vector>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TChange;
struct TChangeItem;
struct TFolder;
struct THistoryItem;
struct TMergePath;
struct TIssue;
class TStreamData;
struct TStream;
class TStreamData;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamNodeFactory : public CNodeFactory
{
public:
    CStreamNodeFactory(CReposNodeFactory* owner, const VRO::TStream& stream);
    // Deletes the table's nodes, in its ranks.
    ~CStreamNodeFactory() override;
    CStreamNodeFactory(const CStreamNodeFactory&) = delete;
    CStreamNodeFactory& operator=(const CStreamNodeFactory&) = delete;

    // Makes the factory of a stream; registered once by the stream browser's family
    // (CStreamNodeMakers::m_fFactory).
    using TMaker =
        std::function<CStreamNodeFactory*(CReposNodeFactory& owner, const VRO::TStream& stream)>;
    static bool HasMaker();
    // The factory the registered maker makes; null without a maker.
    static CStreamNodeFactory* Make(CReposNodeFactory& owner, const VRO::TStream& stream);

    const VRO::TStream& GetStream() const { return *m_pStream; }
    // Takes the newer record of the stream.
    virtual void UpdateStream(const VRO::TStream& stream);
    // The stream's one node, made on first use.
    virtual CStreamNodePtr GetStreamNode() = 0;
    // The node of the stream's root folder as the stream's node keeps it, made with that node;
    // empty for a stream folder (and from a factory that keeps no folders).
    virtual CNodePtr GetRootFolderNode() { return CNodePtr(); }
    // The stream's submitted changesets (one); its class lies in the changeset family
    // (SetNodeMaker); empty without a maker.
    CNodePtr GetArchivedChangesetsNode();
    // The stream's changesets changed: its history and the work submitted to its project item
    // are listed again (forced, at idle), each only when it was made.
    void RefreshChangesets();
    virtual CStreamPendingMergesNodePtr GetStreamPendingMergesNode() = 0;
    // The stream's one slow-merge node, set to the destination stream and the changesets;
    // empty while that node is in use.
    virtual CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int& dstStreamID,
                              const VCM::CArray<VCM::CString>& changeIDs) = 0;
    // That node from the table: made or found by the maker and updater (destination, change
    // IDs) its family registered, refused (empty) while the family's busy test says it is in
    // use. The classes that implement the getter above call this.
    using TBusyTest = std::function<bool(const void* object)>;
    static bool HasSlowMergeBusyTest();
    TMadeNode GetFreeSlowMergeNode(const unsigned int& dstStreamID,
                                   const VCM::CArray<VCM::CString>& changeIDs);
    // The merge-rule lists of the stream: the rules from it and the rules into it, one each.
    // Their classes lie in the family of the merge windows (SetNodeMaker); empty without a
    // maker. A changeset along a rule is a kind of that family's own, with its row and getter
    // (vwxmerge/VWXMergeNodeRows.h).
    CSrcMergeRulesNodePtr GetSrcMergeRulesNode();
    CDstMergeRulesNodePtr GetDstMergeRulesNode();
    // The stream tree's cached custom actions become stale.
    virtual void ResetCustomActions() = 0;
    // A new changeset-dialog node (kind 32) of the changeset for the dialog action (0 view),
    // never kept, as the generic handle: its class lies in the stream browser's family, which
    // registers its maker (SetNodeMaker with the change and the action). Empty without one.
    CNodePtr GetStreamChangesetDlgNode(const VRO::TChange& change, int action);
    // The local changesets the stream's workspaces reported, kept by change number; a node
    // found again takes the record (their items are the changeset windows' own kind, with its
    // row and getter: vwxchangesets/VWXChangesetsNodeRows.h).
    CNodePtr GetServerCurrentChangesetNode(const VRO::TChange& change);
    // The stream's shelvesets, kept by change number; a node found again takes the record.
    // Their classes lie in the changeset family (SetNodeMaker); empty without a maker. Their
    // items and read-only windows are that family's own kinds.
    CNodePtr GetShelveChangesetsNode();
    CNodePtr GetShelveChangesetNode(const VRO::TChange& change);
    // The stream's "Review Changesets" (one) and its changesets under review, kept by change
    // number; a node found again takes the record. A new review changeset-dialog node (kind 33)
    // at every request, never kept: the changeset, the dialog action, the review issue and a
    // number handed on to the review data. Their classes lie in the changeset family
    // (SetNodeMaker); empty without a maker. A review's items are that family's own kind.
    CNodePtr GetReviewChangesetsNode();
    CNodePtr GetReviewChangesetNode(const VRO::TChange& change);
    CNodePtr GetReviewChangesetDlgNode(const VRO::TChange& change, int action,
                                       const VRO::TIssue& issue, unsigned int number);
    // The node of a changeset submitted to the stream, kept under its change ID text; found
    // again it takes the record. GUI thread only.
    CChangesetNodePtr GetChangesetNode(const VRO::TChange& change);
    // The user's pending merges of the items linked to a stream (the stream form of the
    // tasks of a changeset), kept by stream ID; its class lies in the family of the task
    // windows (SetNodeMaker with the stream ID). Empty without a maker. GUI thread only.
    CChangesetLinkedTasksNodePtr GetUnmergedDatasNode(const unsigned int& streamID);
    // The node of one item of such a changeset, kept by "%s/%d" (change ID, item number); found
    // again it takes the record. Empty until the family of the submitted changesets registered
    // its maker. GUI thread only.
    CNodePtr GetChangesetItemNode(const VRO::TChangeItem& item);
    // The node of one entry of a file's history: a revision (kind 1), a parent stream's entry
    // (2) or a child stream's (4), kept under its kind, stream, file and revision (the entry's
    // own file ID when the server gave one, else `fileID`); a node found again takes the new
    // entry. Empty for another kind, or when the family of the entry nodes registered no maker
    // (the makers take the entry, the file ID and the path). GUI thread only.
    CNodePtr GetFileHistoryItemNode(const VRO::THistoryItem& entry, unsigned int fileID,
                                    const VCM::CFilePath& path);
    // The node of a folder of the stream (kind 35), kept as the stream browser keeps it: under
    // the folder's ID, a node found again taking the new record. Empty until the stream browser's
    // family registered its maker. GUI thread only.
    CNodePtr GetStreamFolderNode(const VRO::TFolder& folder, const VCM::CFilePath& path);
    // The history of one file of the stream (kind 29), kept under the file ID; its class lies
    // in the changeset family (SetNodeMaker with the path, the file ID and the file's image).
    // Empty without a maker. GUI thread only.
    CNodePtr GetStreamFileHistoryNode(const VCM::CFilePath& path, unsigned int fileID,
                                      EImageId image);
    // The key text of such an entry: "kind/stream/file/revision".
    static VCM::CString FileHistoryItemKey(const VRO::THistoryItem& entry, unsigned int fileID);

    CReposNodeFactory* GetReposFactory() const { return m_pOwner; }
    VRO::CReposViewProxy* GetRepos() const;
    VRM::IConnectionProxyBase* GetConnection() const;
    CConnectionNodeFactory* GetConnectionFactory() override;
    // The node the table keeps of a kind with one node; null before it was made.
    CNode* FindKeptNode(TNodeType type) const { return m_oNodes.Find(type).node; }
    // Forgets a node of the table's kinds as its row says; deletes any other.
    void RemoveNode(CNode* node) override;

    // The nodes of the kinds below: one each (stream, history, pending merges, slow merge),
    // one per key (changesets by number, items and file history entries by their key text),
    // the shelveset views listed, the changeset dialogs not kept. Makers are registered per
    // kind as for the repository's nodes (CStreamNodeMakers::SetNodeMaker).
    // Whether a family registered the maker of the kind with the getter's argument types: the
    // commands that open such a node are closed without it.
    // Every kind of the table, and whether a maker of the kind is registered (any signature).
    static std::vector<TNodeType> GetMadeKinds();
    static bool HasMakerOfKind(TNodeType type) { return NodeMakers().HasKind(type); }
    template <class... TArgs>
    static bool HasNodeMaker(TNodeType type)
    {
        return NodeMakers().Find(
                   type, std::type_index(typeid(TNodeSignature<CStreamNodeFactory, TArgs...>))) !=
               nullptr;
    }

    // The table of the factory's nodes, for the getters of the kinds a family declares itself
    // (with their rows, CNodeKindMakers::SetRow).
    CNodeTable& Nodes() { return m_oNodes; }

protected:
    static CNodeKindMakers& NodeMakers();

private:
    CReposNodeFactory* m_pOwner;             // not owned; outlives this factory
    std::unique_ptr<VRO::TStream> m_pStream; // the stream's record
    CNodeTable m_oNodes;                     // the table's nodes; owned
};

// The makers of CStreamNodeFactory that the families register in the program's services
// (VWXServices.h); the class's own functions read the application's. The plain changeset row is
// the foundation's own, there from the start; a family may register a richer one.
struct CStreamNodeMakers
{
    CStreamNodeMakers();

    template <class... TArgs>
    void SetNodeMaker(
        TNodeType type,
        typename TNonDeduced<CNodeKindMakers::TMaker<CStreamNodeFactory, TArgs...>>::type maker,
        typename TNonDeduced<CNodeKindMakers::TUpdater<TArgs...>>::type updater = {})
    {
        m_oNodes.Set<CStreamNodeFactory, TArgs...>(type, std::move(maker), std::move(updater));
    }
    // The row of a kind its family declares, with the kind's maker.
    void SetNodeRow(const TNodeRow& row) { m_oNodes.SetRow(row); }

    CStreamNodeFactory::TMaker m_fFactory;
    CNodeKindMakers m_oNodes;
};

// The slots of CStreamNodeFactory that a family fills in the program's services (VWXServices.h);
// the class's own functions read the application's.
struct CStreamNodeBusyTests
{
    CStreamNodeFactory::TBusyTest m_fSlowMerge;
};

} // namespace TARNIX::VWX
