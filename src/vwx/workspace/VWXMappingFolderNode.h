#pragma once

// The node of one folder of a workspace (kind 11), and of the workspace itself: the top-level
// node, kept under key 0, which stands for the workspace in its tree, its pages, the tool bars
// and its perspective. It shows the workspace's name, stream and changes, its status against
// the server, and lists the workspace's folders and files (VWXMappingFolderRefresh.cpp).
//
// Server status (top-level node): 0 not determined, 1 up to date, 2 out of date; worked out
// from the database on demand, never by a call to the server. A failure to read the status is
// shown once and kept until the next refresh.
//
// Children: a folder whose stored listing is large is filled beside the event loop
// (VWXMappingFolderFill.h): the refresh that starts the fill keeps the current children, and
// the fill's last step refreshes the folder again with the nodes it made. Smaller folders, and
// every refresh off the GUI thread, list at once.

#include "vro/VROFileEnum.h"
#include "vwxworkspace/VWXMappingFolderItemNode.h"

#include <functional>
#include <memory>

namespace TARNIX::VRO
{
struct TCustomAction;
}

namespace TARNIX::VWX
{

class CFolderFill;

class CMappingFolderNode : public CMappingFolderItemNode
{
public:
    // Tree images.
    static constexpr EImageId IMAGE_NONE_WS = static_cast<EImageId>(0);
    static constexpr EImageId IMAGE_UP_TO_DATE = static_cast<EImageId>(5);
    static constexpr EImageId IMAGE_FOLDER_SELECTED = static_cast<EImageId>(19);
    static constexpr EImageId IMAGE_FOLDER = static_cast<EImageId>(20);
    static constexpr EImageId IMAGE_MISSING_SELECTED = static_cast<EImageId>(25);
    static constexpr EImageId IMAGE_MISSING = static_cast<EImageId>(26);
    static constexpr EImageId IMAGE_MAPPED = static_cast<EImageId>(83);
    static constexpr EImageId IMAGE_LOCKED_BY_US = static_cast<EImageId>(85);
    static constexpr EImageId IMAGE_OUT_OF_DATE = static_cast<EImageId>(96);

    CMappingFolderNode(CWorkspaceNodeFactory* factory, const VRO::TFolder& folder,
                       unsigned int parentFolderID, const VCM::CFilePath& path);
    ~CMappingFolderNode() override;

    bool IsTopLevelFolder() const { return m_bTopLevel; }
    // The folder ID; the top-level node first takes the workspace's root folder.
    unsigned int GetFolderID();
    unsigned int GetParentFolderID() const { return m_nParentFolderID; }
    VCM::CString GetFolderName() const { return m_tFolder.m_strName; }
    CWorkspaceNodeFactory* GetFactory() const { return GetMappingFactory(); }
    void CheckFolderID();
    // Takes the record again; a new path replaces the node's.
    void UpdateFolder(const VRO::TFolder& folder, const VCM::CFilePath& path);
    void UpdateTreeText();
    // The workspace was deleted through this node: it shows and lists nothing from now on.
    void SetWorkspaceDeleted();
    bool IsWorkspaceDeleted() const { return m_bWorkspaceDeleted; }

    VCM::CString GetStreamPath() const;
    VCM::CString GetDisplayStreamType() const;
    VCM::CString GetFriendlyName() const;
    VCM::CString GetLocalPath() const;
    int GetChangesCount();
    bool IsMappedFolder(int& index);
    // The folder is a path-map source or lies inside one.
    bool IsInMappedFolder() const;

    void UpdateServerStatus();
    void UpdateServerStatusIfNecessary();
    int GetServerStatus();
    // Takes the status again from what the server last reported into the database; false
    // offline. True when it changed.
    bool RefreshServerStatus(bool flag);
    // The same question (flag false) of a refresh of the top-level node, asked in the
    // background (VWXWorkspaceStatusRequest.h): what the server last reported shows meanwhile,
    // and an answer that changed something refreshes the whole tree, which asks nothing again.
    void AskServerStatus();
    // A fill beside the event loop runs (VWXMappingFolderFill.h): the children are those of
    // before it until it has published.
    bool IsFilling() const { return m_pFill != nullptr; }
    unsigned int GetFolderCount() const { return m_nFolderCount; }
    unsigned int GetFileCount() const { return m_nFileCount; }

    // ---- CNode ----
    VCM::CString GetStatusText() override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    void PerformRefresh(bool defer) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetTabTxt() override;
    VCM::CString GetToolTipTxt() override;
    int GetListItemColourEnum() override;
    bool IsBold() override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    // Commands on several listed items go to the factory's router and its enable rule.
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    VCM::CString GetNameColTxt() override { return GetTreeTxt(); }

    // ---- menus, rename and the stream lock (VWXMappingFolderMenu.cpp) ----
    // The workspace's menu on the top-level node and mapped folders; the item menu elsewhere.
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;
    // The workspace's custom actions, asked of the server once while connected; at most 99,
    // with the command IDs 20001 upward.
    void GetCustomActions();
    void ResetCustomActions() { m_bCustomActionsLoaded = false; }
    bool CustomActionsLoaded() const { return m_bCustomActionsLoaded; }
    const VCM::CArray<VRO::TCustomAction>& GetLoadedCustomActions() const;
    const VCM::CArray<unsigned int>& GetCustomActionIDs() const { return m_anCustomActionIDs; }
    // A local changeset of the workspace adds this folder.
    bool IsFolderBeingAdded();
    // Asks for a new name and records the rename; "/", "." and ".." are refused.
    void OnRename();
    // Locks or unlocks the workspace's stream on the server, the connection's progress up.
    void LockStream(bool lock);

    // ---- the folder commands (VWXMappingFolderCommands.cpp) ----
    // True for every command of the folder menus, whatever its outcome.
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;

    // ---- update, switch and submit (VWXWorkspaceUpdate.cpp) ----
    // Called once on the GUI thread when a background update ended (true: it updated).
    using TUpdateDone = std::function<void(bool updated)>;
    // Starts a background update (the preview first unless newWorkspace); false when it did
    // not start. One long task runs on a workspace at a time.
    bool DoAsyncUpdate(CPerspectivePtr psp, bool refresh, bool newWorkspace, unsigned int taskID,
                       bool quiet, TUpdateDone done = TUpdateDone(), bool preview = true);
    // Runs the update on the calling thread; off the GUI thread its completion runs on the GUI
    // thread, waited for. False when it cannot be prepared. `taskHeld`: the caller holds the
    // workspace's long task (a submit updating first), which the update then runs inside.
    bool DoSynchronousUpdate(CPerspectivePtr psp, bool refresh, bool newWorkspace,
                             unsigned int taskID, bool quiet, bool taskHeld = false);
    // Switch Workspace: checks, the property sheet's stream, then a background rebase.
    void DoRebase(CPerspectivePtr psp);
    bool DoAsyncRebase(CPerspectivePtr psp, unsigned int streamID, bool syncFiles,
                       bool ignoreLocalChanges);
    // Fix Workspace: the database rebuilt on its own stream in a background task, then an
    // update (also after a failed rebuild).
    void DoFix(CPerspectivePtr psp);
    void DoSubmit(CPerspectivePtr psp);
    void DoConsistencyCheck();
    void DoAddTask();

    // ---- paste (VWXMappingFolderPaste.cpp) ----
    void DoEditPaste() override;

private:
    // Folder commands of the top-level node (VWXMappingFolderCommands.cpp).
    void ViewOutstandingChanges(CPerspectivePtr psp);
    void RunCustomActions();
    void SaveStatistics();
    void RunProperties();
    void DeleteWorkspace();
    void MoveWorkspace(CPerspectivePtr psp);
    void Exclude(CPerspectivePtr psp);

    bool m_bTopLevel;                    // built with folder ID 0: the workspace itself
    VRO::TFolder m_tFolder;              // ID and name used
    unsigned int m_nParentFolderID;      // 0 for the top-level node
    VCM::CString m_strTreeText;          // the workspace's display name (top-level node)
    int m_nChangesCount = -1;            // -1: not counted since the last refresh
    bool m_bMappedChecked = false;       // IsMappedFolder compared the path maps
    bool m_bMapped = false;              // its answer
    int m_nMappedIndex = 0;              // the path map whose source this folder is
    bool m_bWorkspaceDeleted = false;    // deleted through this node
    bool m_bStatusFailed = false;        // reading the status failed since the last refresh
    bool m_bStatusAnswered = false;      // the next refresh is the one the server's answer asked
    unsigned int m_nFolderCount = 0;     // counted by the last refresh
    unsigned int m_nFileCount = 0;       // counted by the last refresh
    int m_nServerStatus = 0;             // 0 not determined, 1 up to date, 2 out of date
    bool m_bCustomActionsLoaded = false; // the actions of the current connection are held
    std::unique_ptr<VCM::CArray<VRO::TCustomAction>> m_atCustomActions; // never null
    VCM::CArray<unsigned int> m_anCustomActionIDs;                      // one a held action
    std::shared_ptr<CFolderFill> m_pFill; // the fill beside the event loop; null when none
};

} // namespace TARNIX::VWX
