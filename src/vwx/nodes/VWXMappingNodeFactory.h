#pragma once

// The node factory of one workspace, as the rest of the program sees it. The workspace window
// family makes the factory (through the maker it registers, SetMaker); the repository factory
// keeps one per workspace ID (VWXServerTree.h) and deletes them with itself.
//
// What it keeps. Every node of the workspace: its folders and files (versioned, unversioned,
// deleted), a file's history and its revisions, and the nodes other families build on the
// workspace (changesets and their items, the changeset dialog nodes, My Tasks of a changeset,
// active issues, the workspace's changes and issues pages). Each kind has one row in
// s_aMappingKinds: how it is kept (one node, one node per number or text key, or a list) and
// when the destructor deletes it. The same key always gives the same node; a kind of another
// family is made and updated by the maker that family registers (SetKindMaker); without one
// its getter gives an empty handle. The factory remembers each node's key by node ID, so a
// removal never has to ask a node of a class it does not know.
//
// Life. RemoveNode forgets and deletes one node; when that leaves the factory without any node
// it withdraws from its repository factory and deletes itself. Handles never own.
//
// Threads. Everything runs on the GUI thread. A background task copies what it needs
// (GetWorkspace, the repository, the connection) on the GUI thread before it starts.

#include "vcm/VCMArray.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/nodes/VWXNodeFactory.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/nodes/VWXServerTree.h"

#include <functional>
#include <map>

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VDB
{
struct TFileRevRecord;
struct TChangeRecord;
struct TChangeItemRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TChange;
struct TChangeItem;
struct TFile;
struct TFolder;
struct TDeletedFile;
struct TDeletedFolder;
} // namespace TARNIX::VRO

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CChangesetDlgResolveData;
class CCommonMenu;
class CStreamNodeFactory;
class IWndDetail;

// How the factory keeps the nodes of a kind.
enum TMappingKeep : int
{
    KEEP_SINGLE = 0, // one node, made on first request
    KEEP_NUMBER = 1, // one node per number (an ID)
    KEEP_TEXT = 2,   // one node per text (a change ID, a path, "%s/%d", "%d/%d/%d")
    KEEP_LIST = 3,   // a new node at every request, in creation order
};

struct TMappingKind
{
    TNodeType m_eType;
    TMappingKeep m_eKeep;
};

// Every kind the workspace factory keeps, in the order its destructor deletes them: the local
// changesets and their items first (an item unlinks itself from the workspace node it stands
// for), then the integration and pending changesets, the folders and files, the history, My
// Tasks, the dialog nodes and the single nodes.
inline constexpr TMappingKind s_aMappingKinds[] = {
    {NODE_CURRENT_CHANGESET, KEEP_TEXT},
    {NODE_CURRENT_CHANGESET_FILE_ITEM, KEEP_NUMBER},
    {NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, KEEP_NUMBER},
    {NODE_CURRENT_CHANGESET_FOLDER_ITEM, KEEP_NUMBER},
    {NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM, KEEP_NUMBER},
    {NODE_INTEG_CHANGESET, KEEP_TEXT},
    {NODE_INTEG_CHANGESET_ITEM, KEEP_TEXT},
    {NODE_PENDING_CHANGESET, KEEP_TEXT},
    {NODE_PENDING_CHANGESET_ITEM, KEEP_TEXT},
    {NODE_MAPPING_FILE, KEEP_NUMBER},
    {NODE_MAPPING_FOLDER, KEEP_NUMBER},
    {NODE_MAPPING_CLIENT_FILE, KEEP_TEXT},
    {NODE_MAPPING_CLIENT_FOLDER, KEEP_TEXT},
    {NODE_MAPPING_DEL_FILE, KEEP_NUMBER},
    {NODE_MAPPING_DEL_FOLDER, KEEP_NUMBER},
    {NODE_WS_FILE_HISTORY, KEEP_NUMBER},
    {NODE_WS_FILE_HISTORY_SUBMITTED_REV, KEEP_TEXT},
    {NODE_WS_FILE_HISTORY_LOCAL_REV, KEEP_TEXT},
    {NODE_CHANGESET_MY_TASKS, KEEP_NUMBER},
    {NODE_WS_CHANGESET_DLG, KEEP_LIST},
    {NODE_MY_CHANGESETS, KEEP_SINGLE},
    {NODE_INTEG_CHANGESETS, KEEP_SINGLE},
    {NODE_PENDING_CHANGESETS, KEEP_SINGLE},
    {NODE_ACTIVE_ISSUES, KEEP_SINGLE},
    {NODE_WORKSPACE_CHANGES, KEEP_SINGLE},
    {NODE_WORKSPACE_ISSUES, KEEP_SINGLE},
};

// What a getter of another family's kind was given; each kind reads its own fields.
struct TMappingKindArgs
{
    const VRO::TChange* m_pChange = nullptr;           // changesets, dialog nodes
    const VRO::TChangeItem* m_pItem = nullptr;         // changeset items
    CChangesetDlgResolveData* m_pResolve = nullptr;    // pending changesets and items
    bool m_bFlag = false;                              // pending changesets
    int m_nAction = 0;                                 // dialog nodes: the dialog's action
    const VCM::CArray<unsigned int>* m_pIDs = nullptr; // dialog nodes: the item IDs
    unsigned int m_nNumber = 0;                        // My Tasks: the changeset number
};

class CMappingNodeFactory;

// Makes a node of another family's kind for the factory, or updates one found again.
using TMappingKindMaker =
    std::function<TMadeNode(CMappingNodeFactory& factory, const TMappingKindArgs& args)>;
using TMappingKindUpdater = std::function<void(TMadeNode node, const TMappingKindArgs& args)>;

// What a local changeset item (kinds 42 to 45) tells the workspace factory.
class IMappingLinkedItem
{
public:
    // The workspace file or folder node the item stands for; empty when none.
    virtual CNodePtr GetLinkNode() = 0;
    // False when the item has no change ID.
    virtual bool GetChangeItem(VRO::TChangeItem& item) = 0;

protected:
    ~IMappingLinkedItem() = default;
};

// What the workspace's commands need of a changeset node (server changesets, kind 37, and
// current local changesets, kind 38): the update preview and the submit of the default one.
class IMappingChangeset
{
public:
    // False when the node holds no changeset.
    virtual bool GetChangeRecord(VRO::TChange& change) = 0;
    // Opens the changeset dialog to submit the changeset (a current local changeset).
    virtual void SubmitChanges(CPerspectivePtr psp) = 0;
    // The same with the workspace file IDs the dialog starts with chosen; checks: the
    // option-driven preparation (revert of unchanged files, consistency check) first.
    virtual void SubmitChosen(CPerspectivePtr psp, const VCM::CArray<unsigned int>&, bool)
    {
        SubmitChanges(psp);
    }

protected:
    ~IMappingChangeset() = default;
};

class CMappingNodeFactory : public CNodeFactory
{
public:
    ~CMappingNodeFactory() override = default;

    using TMaker = std::function<CMappingNodeFactory*(CReposNodeFactory* owner,
                                                      VCM::TObjectRef<VRW::CWorkspace> workspace)>;
    // The workspace family's maker (CMappingNodeMakers::m_fFactory); Make gives null without
    // one.
    static bool HasMaker();
    static CMappingNodeFactory* Make(CReposNodeFactory* owner,
                                     VCM::TObjectRef<VRW::CWorkspace> workspace);
    // The maker and updater of another family's kind (a row of s_aMappingKinds), as
    // CMappingNodeMakers::SetKindMaker registered them; null without.
    static const TMappingKindMaker* GetKindMaker(TNodeType type);
    static const TMappingKindUpdater* GetKindUpdater(TNodeType type);
    // The kind's row; null for a kind the factory does not keep.
    static const TMappingKind* FindKind(TNodeType type);
    // Opens the file history window of a workspace file's history node (kind 30, reached
    // through IWSFileHistory, VWXWSFileHistoryParts.h) in the perspective; registered by the
    // family that brings the window. Without one the history opens nothing.
    using THistoryWindowOpener = std::function<IWndDetail*(CPerspectivePtr psp, CNodePtr history)>;
    static const THistoryWindowOpener& GetHistoryWindowOpener();

    // ---- the workspace and its owners ----
    virtual void SetWorkspace(VCM::TObjectRef<VRW::CWorkspace>& workspace) = 0;
    // Empty once the workspace was deleted.
    virtual VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const = 0;
    virtual CReposNodeFactory* GetReposFactory() = 0;
    virtual VRO::CReposViewProxy* GetRepos() = 0;
    virtual VRM::IConnectionProxyBase* GetConnection() = 0;
    // Null until the stream browser brings stream factories, or when the stream is unknown.
    virtual CStreamNodeFactory* GetStreamFactory() = 0;
    virtual unsigned int GetSynchronisedChangesetRef() = 0;
    virtual void ResetSynchronisedChangesetRef() = 0;

    // ---- nodes ----
    virtual CMappingFolderNodePtr GetMappingNode() = 0;
    // The same top folder node as a generic handle, for the foundation, which knows its class
    // by name only (the repository node lists it among its children).
    virtual CNodePtr GetMappingRootNode() = 0;
    virtual CMappingFileNodePtr GetMappingFileNode(const VRO::TFile& file,
                                                   unsigned int parentFolderID,
                                                   const VCM::CFilePath& path, bool create) = 0;
    virtual CMappingFolderNodePtr GetMappingFolderNode(const VRO::TFolder& folder,
                                                       unsigned int parentFolderID,
                                                       const VCM::CFilePath& path) = 0;
    virtual CMappingClientFileNodePtr GetMappingClientFileNode(const VCM::CFilePath& path) = 0;
    virtual CMappingClientFolderNodePtr GetMappingClientFolderNode(const VCM::CFilePath& path) = 0;
    virtual CMappingDelFileNodePtr GetMappingDelFileNode(const VRO::TDeletedFile& file,
                                                         unsigned int parentFolderID,
                                                         const VCM::CFilePath& path) = 0;
    virtual CMappingDelFolderNodePtr GetMappingDelFolderNode(const VRO::TDeletedFolder& folder,
                                                             unsigned int parentFolderID,
                                                             const VCM::CFilePath& path) = 0;
    // The workspace node a local changeset's item stands for, as a generic handle (for the
    // families that know its class by name only): by the item's type its file (at the rename
    // path when it moved), folder, deleted-file or deleted-folder node. Empty when none is
    // found; a deleted item's node is found without touching the disk.
    virtual CNodePtr GetLinkedItemNode(const VRO::TChangeItem&) { return CNodePtr(); }
    virtual CWSFileHistoryNodePtr GetWSFileHistoryNode(const VCM::CFilePath& path,
                                                       unsigned int fileID, EImageId image) = 0;
    virtual CWSFileHistorySubmittedRevNodePtr
    GetFileHistorySubmittedRevNode(const VDB::TFileRevRecord& rev, const VCM::CFilePath& path,
                                   unsigned int value, const VDB::TChangeRecord& change,
                                   const VDB::TChangeItemRecord& item) = 0;
    virtual CWSFileHistoryLocalRevNodePtr
    GetFileHistoryLocalRevNode(const VDB::TFileRevRecord& rev, const VCM::CFilePath& path) = 0;

    // Other families' kinds, made by their makers; empty without one.
    virtual CCurrentChangesetNodePtr GetCurrentChangesetNode(const VRO::TChange& change) = 0;
    virtual CCurrentChangesetFileItemNodePtr
    GetCurrentChangesetFileItemNode(const VRO::TChangeItem& item) = 0;
    virtual CCurrentChangesetDelFileItemNodePtr
    GetCurrentChangesetDelFileItemNode(const VRO::TChangeItem& item) = 0;
    virtual CCurrentChangesetFolderItemNodePtr
    GetCurrentChangesetFolderItemNode(const VRO::TChangeItem& item) = 0;
    virtual CCurrentChangesetDelFolderItemNodePtr
    GetCurrentChangesetDelFolderItemNode(const VRO::TChangeItem& item) = 0;
    virtual CIntegChangesetNodePtr GetIntegChangesetNode(const VRO::TChange& change) = 0;
    virtual CIntegChangesetItemNodePtr GetIntegChangesetItemNode(const VRO::TChangeItem& item) = 0;
    virtual CPendingChangesetNodePtr GetPendingChangesetNode(const VRO::TChange& change,
                                                             CChangesetDlgResolveData* resolve,
                                                             bool flag) = 0;
    // The same pending changeset node (made when missing) as a generic handle, for the
    // families that know its class by name only; empty without it.
    virtual CNodePtr GetPendingChangesetRow(const VRO::TChange&) { return CNodePtr(); }
    virtual CPendingChangesetItemNodePtr
    GetPendingChangesetItemNode(const VRO::TChangeItem& item,
                                CChangesetDlgResolveData* resolve) = 0;
    virtual CWSChangesetDlgNodePtr GetWSChangesetDlgNode(const VRO::TChange& change, int action,
                                                         const VCM::CArray<unsigned int>& ids) = 0;
    virtual CChangesetMyTasksNodePtr GetChangesetMyTasksNode(unsigned int changeNumber) = 0;
    // The same node (made when missing) as a generic handle, for the families that know its
    // class by name only; empty without it.
    virtual CNodePtr GetChangesetMyTasksRow(unsigned int) { return CNodePtr(); }
    virtual CMyChangesetsNodePtr GetMyChangesetsNode() = 0;
    // The same node (made when missing) as a generic handle, for the families that know its
    // class by name only; empty without it.
    virtual CNodePtr GetMyChangesetsRow() { return CNodePtr(); }
    virtual CIntegChangesetsNodePtr GetIntegChangesetsNode() = 0;
    virtual CPendingChangesetsNodePtr GetPendingChangesetsNode() = 0;
    virtual CActiveIssuesNodePtr GetActiveIssuesNode() = 0;
    virtual CWorkspaceIssuesNodePtr GetWorkspaceIssuesNode() = 0;
    virtual CWorkspaceChangesNodePtr GetWorkspaceChangesNode() = 0;

    // ---- upkeep ----
    // True when the factory keeps no node at all.
    virtual bool IsEmpty() const = 0;
    // The whole workspace tree and the repository's dependent nodes (deferred with idle).
    virtual void Refresh(bool idle) = 0;
    // The nodes and their parents; more than 100 refresh the whole workspace.
    virtual void RefreshParentNodes(CNodePtr node) = 0;
    virtual void RefreshParentNodes(const VCM::CArray<CNodePtr>& nodes) = 0;
    // The custom actions the workspace's folders keep become stale (read again when shown).
    virtual void ResetCustomActions() {}
    // Asks, then excludes the folder from version control on the server.
    virtual void ExcludeFolderPath(CPerspectivePtr psp, const VCM::CFilePath& path) = 0;
    // Integrates the workspace's pending changesets, the one of changeID first (0: the first
    // pending one), in a background task unless synchronous; remaining conflicts open the
    // first pending changeset for resolving in the perspective.
    virtual void IntegratePendingChanges(CPerspectivePtr psp, unsigned int changeID,
                                         bool synchronous) = 0;
    // Tells the user of conflicts and opens the first pending changeset for resolving; false.
    virtual bool LaunchConflictDlg(CPerspectivePtr psp) = 0;
    // Synchronises the nodes (the workspace's root folder node: the whole workspace) to the
    // named changeset without the details dialog; true when the sync was committed. The
    // workspace family's factory brings it; without it nothing is synchronised.
    virtual bool FileSyncDetailed(const VCM::CArray<CNodePtr>&, bool, const VCM::CString&)
    {
        return false;
    }
    // Asks the revert's questions, then reverts the nodes (workspace items and the items of a
    // current changeset; `sameThread`: at once) and refreshes them when `refresh`; false when
    // nothing was reverted. The workspace family's factory brings it.
    virtual bool FileRevert(const VCM::CArray<CNodePtr>&, bool, bool) { return false; }
    // The workspace's Update command on its root node: the preview, then a background update
    // in the perspective; false when it did not start.
    virtual bool UpdateWorkspace(CPerspectivePtr) { return false; }
    // The update of the root node on the calling thread, inside the workspace's long task the
    // caller holds (a submit's), its conflict dialog and the tree's refresh on the GUI thread
    // (waited for); false when it could not run.
    virtual bool UpdateWorkspaceHere(CNodePtr) { return false; }

    // ---- the item menu every workspace item shows ----
    virtual void PopulateMappingItemMenu(CCommonMenu& menu) = 0;
    virtual bool OnMappingItemMultiUpdateUI(unsigned int id,
                                            const VCM::CArray<CNodePtr>& nodes) = 0;
    // Carries out a command on a multi-selection of items as on workspace files; true when
    // the command is one the factory carries out. Without a workspace family: none.
    virtual bool OnMappingItemMultiCmd(unsigned int, const VCM::CArray<CNodePtr>&, CPerspectivePtr)
    {
        return false;
    }
};

// The makers of CMappingNodeFactory that the families register in the program's services
// (VWXServices.h); the class's own functions read the application's.
struct CMappingNodeMakers
{
    // The maker and updater of another family's kind (a row of s_aMappingKinds); an empty
    // maker takes the kind's back.
    void SetKindMaker(TNodeType type, TMappingKindMaker maker,
                      TMappingKindUpdater updater = TMappingKindUpdater());

    struct TKind
    {
        TMappingKindMaker m_fMaker;
        TMappingKindUpdater m_fUpdater;
    };
    CMappingNodeFactory::TMaker m_fFactory;
    CMappingNodeFactory::THistoryWindowOpener m_fHistoryWindow;
    std::map<unsigned int, TKind> m_aKinds;
};

} // namespace TARNIX::VWX
