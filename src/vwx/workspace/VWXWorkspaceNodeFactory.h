#pragma once

// The workspace family's node factory of one workspace (the interface and the table of kinds:
// vwx/VWXMappingNodeFactory.h). Every kind is kept in one store, a row per kind of the table;
// each node's row and key are remembered by node ID for its removal.

#include "vcm/VCMRefCounted.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"

#include <functional>
#include <map>
#include <vector>

class wxWindow;

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory : public CMappingNodeFactory
{
public:
    CWorkspaceNodeFactory(CReposNodeFactory* reposFactory,
                          VCM::TObjectRef<VRW::CWorkspace> workspace);
    // Deletes every node still kept, row by row in the order of the table.
    ~CWorkspaceNodeFactory() override;
    CWorkspaceNodeFactory(const CWorkspaceNodeFactory&) = delete;
    CWorkspaceNodeFactory& operator=(const CWorkspaceNodeFactory&) = delete;

    // ---- CNodeFactory ----
    // Forgets and deletes the node; a factory left without nodes withdraws from its
    // repository factory and deletes itself.
    void RemoveNode(CNode* node) override;
    CConnectionNodeFactory* GetConnectionFactory() override;

    // ---- the workspace and its owners ----
    void SetWorkspace(VCM::TObjectRef<VRW::CWorkspace>& workspace) override;
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const override { return m_tWorkspace; }
    CReposNodeFactory* GetReposFactory() override { return m_pReposFactory; }
    VRO::CReposViewProxy* GetRepos() override;
    VRM::IConnectionProxyBase* GetConnection() override;
    // The factory of the workspace's stream, kept by the repository's factory: the one made,
    // else made through the stream's node; null without a stream or its maker. GUI thread.
    CStreamNodeFactory* GetStreamFactory() override;
    unsigned int GetSynchronisedChangesetRef() override;
    void ResetSynchronisedChangesetRef() override;
    // The repository's access word; 0 without a repository.
    unsigned int GetReposAccess();
    // The stream ID of the workspace held; 0 without one.
    unsigned int GetStreamID() const;
    // The user agreed to remove other developers' locks in the workspace's stream: asked once
    // for as long as the factory lives.
    bool UnlockAgreed() const { return m_bUnlockAgreed; }
    void SetUnlockAgreed() { m_bUnlockAgreed = true; }

    // ---- nodes ----
    CMappingFolderNodePtr GetMappingNode() override;
    CNodePtr GetMappingRootNode() override;
    CNodePtr GetLinkedItemNode(const VRO::TChangeItem& item) override;
    CMappingFileNodePtr GetMappingFileNode(const VRO::TFile& file, unsigned int parentFolderID,
                                           const VCM::CFilePath& path, bool create) override;
    CMappingFolderNodePtr GetMappingFolderNode(const VRO::TFolder& folder,
                                               unsigned int parentFolderID,
                                               const VCM::CFilePath& path) override;
    CMappingClientFileNodePtr GetMappingClientFileNode(const VCM::CFilePath& path) override;
    CMappingClientFolderNodePtr GetMappingClientFolderNode(const VCM::CFilePath& path) override;
    CMappingDelFileNodePtr GetMappingDelFileNode(const VRO::TDeletedFile& file,
                                                 unsigned int parentFolderID,
                                                 const VCM::CFilePath& path) override;
    CMappingDelFolderNodePtr GetMappingDelFolderNode(const VRO::TDeletedFolder& folder,
                                                     unsigned int parentFolderID,
                                                     const VCM::CFilePath& path) override;
    CWSFileHistoryNodePtr GetWSFileHistoryNode(const VCM::CFilePath& path, unsigned int fileID,
                                               EImageId image) override;
    CWSFileHistorySubmittedRevNodePtr
    GetFileHistorySubmittedRevNode(const VDB::TFileRevRecord& rev, const VCM::CFilePath& path,
                                   unsigned int value, const VDB::TChangeRecord& change,
                                   const VDB::TChangeItemRecord& item) override;
    CWSFileHistoryLocalRevNodePtr GetFileHistoryLocalRevNode(const VDB::TFileRevRecord& rev,
                                                             const VCM::CFilePath& path) override;

    CCurrentChangesetNodePtr GetCurrentChangesetNode(const VRO::TChange& change) override;
    CCurrentChangesetFileItemNodePtr
    GetCurrentChangesetFileItemNode(const VRO::TChangeItem& item) override;
    CCurrentChangesetDelFileItemNodePtr
    GetCurrentChangesetDelFileItemNode(const VRO::TChangeItem& item) override;
    CCurrentChangesetFolderItemNodePtr
    GetCurrentChangesetFolderItemNode(const VRO::TChangeItem& item) override;
    CCurrentChangesetDelFolderItemNodePtr
    GetCurrentChangesetDelFolderItemNode(const VRO::TChangeItem& item) override;
    CIntegChangesetNodePtr GetIntegChangesetNode(const VRO::TChange& change) override;
    CIntegChangesetItemNodePtr GetIntegChangesetItemNode(const VRO::TChangeItem& item) override;
    CPendingChangesetNodePtr GetPendingChangesetNode(const VRO::TChange& change,
                                                     CChangesetDlgResolveData* resolve,
                                                     bool flag) override;
    CNodePtr GetPendingChangesetRow(const VRO::TChange& change) override;
    CPendingChangesetItemNodePtr
    GetPendingChangesetItemNode(const VRO::TChangeItem& item,
                                CChangesetDlgResolveData* resolve) override;
    CWSChangesetDlgNodePtr GetWSChangesetDlgNode(const VRO::TChange& change, int action,
                                                 const VCM::CArray<unsigned int>& ids) override;
    CChangesetMyTasksNodePtr GetChangesetMyTasksNode(unsigned int changeNumber) override;
    CNodePtr GetChangesetMyTasksRow(unsigned int changeNumber) override;
    CMyChangesetsNodePtr GetMyChangesetsNode() override;
    CNodePtr GetMyChangesetsRow() override { return GetSingleNode(NODE_MY_CHANGESETS); }
    CIntegChangesetsNodePtr GetIntegChangesetsNode() override;
    CPendingChangesetsNodePtr GetPendingChangesetsNode() override;
    CActiveIssuesNodePtr GetActiveIssuesNode() override;
    CWorkspaceIssuesNodePtr GetWorkspaceIssuesNode() override;
    CWorkspaceChangesNodePtr GetWorkspaceChangesNode() override;

    // The single node of another family's kind (made on first request) as a generic handle;
    // empty without its maker.
    CNodePtr GetSingleNode(TNodeType type);
    // The kept node of the kind and key as a generic handle; empty when none is kept.
    CNodePtr FindKept(TNodeType type, const VCM::CString& key) const;
    // The single node of the kind when it was made; empty otherwise.
    CNodePtr FindSingle(TNodeType type) const { return FindKept(type, VCM::CString()); }

    // ---- upkeep ----
    bool IsEmpty() const override;
    void Refresh(bool idle) override;
    void RefreshParentNodes(CNodePtr node) override;
    void RefreshParentNodes(const VCM::CArray<CNodePtr>& nodes) override;
    void ExcludeFolderPath(CPerspectivePtr psp, const VCM::CFilePath& path) override;
    // ---- pending changesets and conflicts (VWXWorkspaceUpdate.cpp) ----
    void IntegratePendingChanges(CPerspectivePtr psp, unsigned int changeID,
                                 bool synchronous) override;
    bool LaunchConflictDlg(CPerspectivePtr psp) override;

    // The stored custom actions of the workspace's folders are read again when next shown.
    void ResetCustomActions() override;

    // ---- item menu ----
    void PopulateMappingItemMenu(CCommonMenu& menu) override;
    bool OnMappingItemMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;

    // ---- the item router and the file commands (VWXWorkspaceFileCommands.cpp) ----
    // True when the command is one the factory carries out on the nodes, whatever its outcome.
    bool OnMappingItemCmd(unsigned int id, CNodePtr node, CPerspectivePtr perspective);
    bool OnMappingItemMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                               CPerspectivePtr perspective) override;
    // Each command records its work through one change proxy and commits once; nothing is
    // recorded when it stops early.
    // A selection holding a folder goes to the consistency wizard (new files only,
    // CWorkspaceOpeners) instead; the command then ends with false.
    bool FileAdd(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    // The paths checked out are appended to `checkedOut` when given (files locked by another
    // developer are left out).
    bool FileEdit(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                  VCM::CArray<VCM::CFilePath>* checkedOut = nullptr);
    bool FileCheckin(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    bool FileUndo(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    bool FileDelete(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    // Moves the items into the versioned folder `target` (one item may also be renamed by the
    // destination text). A destination that exists already, or that names "." or "..", is
    // refused with nothing changed; unversioned items move on disk after the commit.
    bool FileMove(const VCM::CArray<CNodePtr>& nodes, bool refresh, CNodePtr target);
    bool FileMoveTo(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                    const VCM::CString& destination);
    // This client's exclusive locks taken or given back; refusals are reported by the proxy.
    void FileLock(const VCM::CArray<CNodePtr>& nodes);
    void FileUnlock(const VCM::CArray<CNodePtr>& nodes);
    bool FileReinstate(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    // Asks first, then reverts in a background task (`sameThread`: at once, for callers that
    // must see the outcome); the nodes are refreshed when it completes. One long task runs on
    // a workspace at a time: false while another does.
    bool FileRevert(const VCM::CArray<CNodePtr>& nodes, bool refresh, bool sameThread) override;
    // Opens the submit dialog of the first selected file's local changeset with the selected
    // files of that changeset chosen; true when it was opened.
    bool FileSubmit(CPerspectivePtr perspective, const VCM::CArray<CNodePtr>& selection);
    // A long task runs on the workspace.
    static bool IsLongTaskRunning(const VRW::CWorkspace* workspace);
    // Synchronise the selected versioned files and folders (VWXWorkspaceFileSync.cpp) in the
    // background while the window waits: to the latest revisions leaving current files alone,
    // or by the choice of the sync details dialog (latest forced, a changeset, a date and
    // time); a given changeID syncs to that changeset without the dialog. True when the sync
    // was committed; the parents are refreshed after a success, and by the detailed sync after
    // a failure too.
    bool FileSyncLatest(const VCM::CArray<CNodePtr>& nodes, bool refresh);
    bool FileSyncDetailed(const VCM::CArray<CNodePtr>& nodes, bool refresh,
                          const VCM::CString& changeID) override;
    bool UpdateWorkspace(CPerspectivePtr psp) override;
    bool UpdateWorkspaceHere(CNodePtr root) override;
    // Marks the start and the end of a long task of the workspace (update, switch, fix, move,
    // delete, integration): false when another runs, and nothing is marked then.
    static bool BeginLongTask(const VRW::CWorkspace* workspace);
    static void EndLongTask(const VRW::CWorkspace* workspace);
    // Before local changes are recorded: offers to make issues active for the workspace when
    // the repository tracks issues (access 0x2), the option asks for it and the workspace has
    // no active issue of a type the repository requires; never stops the command (true).
    // Cancel switches the option off. VWXWorkspaceActiveIssues.cpp.
    bool CheckActiveIssues();
    // The issue windows' selection of issues to make active for the workspace: the modal
    // result, the chosen issue IDs in `chosen`. Without it nothing is asked. The slot is
    // CActiveIssueOpeners::m_fSelection (vwx/VWXActiveIssueOpeners.h), which the issue windows
    // fill at start-up.
    using TActiveIssuePrompt =
        std::function<int(wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID,
                          VCM::CArray<unsigned int>& chosen)>;
    // The properties of the selected files (local-changeset items stand for their files): one
    // file's own sheet, or one sheet for all whose chosen type is recorded for each file of
    // another type (VWXWorkspaceFileProps.cpp). Nothing without a file.
    void OnEditProperties(const VCM::CArray<CNodePtr>& nodes);
    // The versioned file paths of the selection, folders expanded to their files of the state
    // (0 checked out, 1 not); `expanded` tells whether a folder was.
    void GetFilePaths(const VCM::CArray<CNodePtr>& nodes, int state,
                      VCM::CArray<VCM::CFilePath>& paths, bool& expanded);

    // The keys of the kinds kept by a number, a path text or several numbers.
    static VCM::CString NumberKey(unsigned int number);
    static VCM::CString ItemKey(const VCM::CString& changeID, unsigned int itemNo);
    static VCM::CString RevisionKey(unsigned int id, unsigned int stream, unsigned int revision);

private:
    struct TSyncTarget;
    bool SyncNodes(const VCM::CArray<CNodePtr>& nodes, bool refresh, bool refreshOnFailure,
                   const TSyncTarget& target);
    // One row of the table: the nodes by key, or the list in creation order.
    struct TRow
    {
        std::map<VCM::CString, TMadeNode> m_oByKey;
        std::vector<TMadeNode> m_aList;
    };
    TRow& RowOf(TNodeType type);
    const TRow* RowOf(TNodeType type) const;
    // Keeps a node made for the key (lists: appended).
    void Keep(TNodeType type, const VCM::CString& key, TMadeNode made);
    // The node kept under the key; an empty one when none.
    TMadeNode Find(TNodeType type, const VCM::CString& key) const;
    // Another family's kind: the kept node brought up to date by the kind's updater, or a new
    // one from the kind's maker; empty without a maker.
    TMadeNode GetForeign(TNodeType type, const VCM::CString& key, const TMappingKindArgs& args);

    CReposNodeFactory* m_pReposFactory;            // the owner; not owned
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace; // empty once the workspace was deleted
    unsigned int m_nSynchronisedChangesetRef = 0;  // 0: not read yet
    bool m_bUnlockAgreed = false;                  // the lock removal question had Yes
    std::vector<TRow> m_aRows;                     // one per row of s_aMappingKinds
    std::map<unsigned int, std::pair<TNodeType, VCM::CString>> m_oKeys; // node ID -> row, key
};

} // namespace TARNIX::VWX
