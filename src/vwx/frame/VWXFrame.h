#pragma once

// The main window of the program: menu bar, perspective area above a log pane, status bar;
// the routing of every command of the program's range; the repository context and the
// perspectives it shows; the work deferred to idle time (node refreshes, asynchronous
// results, server notifications, perspectives to destroy); the title, the status text and
// the messages of the whole program.
//
// Perspectives come from creators that their modules register per kind; a kind without a
// creator has its command disabled and is passed over when a repository's front perspective
// is restored. Registering a server and choosing a repository are steps of the server tree,
// registered the same way; without them Register Server is disabled and the selection
// answers "cancelled".
//
// Threads. The four message displays, NtfConnectionStatus, OnNotification and
// SetNodePendingDirty may be called on any thread: they record or post, and everything that
// touches a window or a node runs on the GUI thread.

#include "vcm/VCMArray.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class wxMenu;
class wxMenuBar;
class wxPanel;
class wxSplitterWindow;
class wxImageList;

namespace TARNIX::VCM
{
class CBuffer;
}

namespace TARNIX::VWX
{

class CPerspectivesTB;

class CDiffStatusbar;
class CDlgConfig;
enum TPspType : int;
class CListLog;
class CLogMessageEvent;

// Commands of the main menu.
enum TFrameCommand : int
{
    FRAME_CMD_FIRST = 20000,
    FRAME_CMD_LAST = 20393,
    FRAME_CMD_CONNECT = 20112,
    FRAME_CMD_DISCONNECT = 20113,
    FRAME_CMD_REGISTER_SERVER = 20117,
    FRAME_CMD_SELECT_REPOS = 20122,
    FRAME_CMD_OPTIONS = 20160,
    FRAME_CMD_TOOLBAR = 20261,
    FRAME_CMD_TB_SMALL = 20262,
    FRAME_CMD_TB_LARGE = 20263,
    FRAME_CMD_SHOW_LOG = 20264,
    FRAME_CMD_REFRESH = 20265,
    FRAME_CMD_PSP_MENU_FIRST = 20272,
    FRAME_CMD_PSP_MENU_LAST = 20278,
    FRAME_CMD_USER_GUIDE = 20279,
    FRAME_CMD_ADMIN_GUIDE = 20280,
    FRAME_CMD_KNOWLEDGE_BASE = 20281,
    FRAME_CMD_GS_WS = 20282,
    FRAME_CMD_GS_MERGING = 20283,
    FRAME_CMD_GS_STREAM = 20284,
    FRAME_CMD_GS_PROJECTS = 20285,
    FRAME_CMD_PSP_WORKSPACES = 20287,
    FRAME_CMD_PSP_MY_WORK = 20288,
    FRAME_CMD_PSP_STREAMS = 20289,
    FRAME_CMD_PSP_PROJECTS = 20290,
    FRAME_CMD_PSP_MERGE = 20291,
    FRAME_CMD_PSP_ISSUES = 20292,
    FRAME_CMD_PSP_REPORTS = 20293,
    FRAME_CMD_PSP_ADMIN = 20294,
    FRAME_CMD_BACK = 20295,
    FRAME_CMD_FORWARD = 20296,
    FRAME_CMD_UP = 20297,
    FRAME_CMD_PREV_PSP = 20298,
    FRAME_CMD_NEXT_PSP = 20299,
};

class CFrame : public wxFrame, public CFrameBase
{
public:
    // Makes a perspective of one kind for a repository (empty for the Administration kind).
    using TPspCreator = std::function<CPerspective*(wxWindow* parent, CReposNodePtr repos)>;
    // Makes the perspective of one workspace.
    using TWsPspCreator = std::function<CPerspective*(wxWindow* parent, CMappingFolderNodePtr ws)>;
    // Registers a server; true when one was registered, registeredID then its registration's.
    using TRegisterServerStep = std::function<bool(wxWindow* parent, unsigned int& registeredID)>;
    // Lets the user choose a repository; wxID_OK with the choice, anything else for cancel.
    using TSelectReposStep = std::function<int(wxWindow* parent, CReposNodePtr& chosen)>;

    // The steps the families lend (CFrameSteps); the workspace kind counts as having a creator
    // once the workspace perspective's is set.
    static bool HasPerspectiveCreator(TPspType type);
    static bool HasRegisterServerStep();
    static bool HasSelectReposStep();
    // The knowledge-base address the Help menu opens.
    static VCM::CString GetKnowledgeBaseURL();

    CFrame();
    ~CFrame() override;

    // ---- construction, layout and close ----
    wxWindow* GetFrameWindow() override { return this; }
    void Initialise() override;
    void PopulateMenuBar();
    void PopulateStatusBar();
    void ConstructMainScreen();
    bool IsClosing() const override { return m_bClosing; }
    void OnQueryEndSession(wxCloseEvent& event) override;
    void EndNonModalDialog(wxWindow* dialog) override;
    void SetToolbarStatus(TToolbarState state) override;
    bool GetModalState() const { return false; }
    bool InVisualStudio() { return false; }
    void ShowLog();
    bool IsLogShown() const { return m_bShowLog; }
    // The first showing keeps the menu bar out of the window until the window manager has
    // given the window its frame and real size (see the definition).
    bool Show(bool show = true) override;
    wxPanel* GetMainPanel() const { return m_pMainPanel; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    wxMenuBar* GetFrameMenuBar() const { return m_pMenuBar; }

    // ---- command routing ----
    bool ProcessEvent(wxEvent& event) override;

    // ---- repository context and perspectives ----
    void InitialiseRepos() override;
    void SetReposContext(CReposNodePtr repos, bool force);
    CReposNodePtr GetReposContext() const { return m_oReposContext; }
    CReposNodePtr GetReposContextWithSelect(wxWindow* parent);
    void SelectRepository(bool autoSelect, wxWindow* parent);
    void CreateMyWorkspacesPerspective(CReposNodePtr repos);
    void CreateMyWorkPerspective(CReposNodePtr repos);
    void CreateStreamsPerspective(CReposNodePtr repos);
    void CreateProjectsPerspective(CReposNodePtr repos);
    void CreateMergeManagerPerspective(CReposNodePtr repos);
    void CreateIssuesPerspective(CReposNodePtr repos);
    void CreateReportsPerspective(CReposNodePtr repos);
    void CreateAdminPerspective();
    void CreateWorkspacePerspective(CMappingFolderNodePtr ws) override;
    void CreateWorkspacePerspectiveNow(CMappingFolderNodePtr ws);
    // Closes every tab of the workspace's perspective; false when a tab refused.
    bool CloseWorkspacePspTabs(CMappingFolderNodePtr ws);
    void SelectPerspective(CPerspectivePtr psp, bool refresh) override;
    void UpdatePspPanel();
    // The status bar as the perspective brought to the front has it: the text of the list it
    // shows, else empty.
    void ShowPerspectiveStatus(CPerspective& perspective);
    void UpdateWindowsMenu(CPerspectivePtr psp);
    // Takes the keys of the perspective's menu from the window's own menu items that share them.
    void LendKeysTo(const wxMenu& menu);
    // Shows the perspective tool of the id pressed and the others released (0: none).
    void UnTogglePspButtons(unsigned int toolId);
    CPerspectivesTB* GetPerspectivesTB() const { return m_pPerspectivesTB; }
    void UnregisterPerspective(CPerspectivePtr psp, bool deleteIt) override;
    void OnPspRegistered(CPerspectivePtr psp) override;
    void SetActiveReposPspCtx();
    void GetActiveReposPspCtx();
    bool EnablePsp(TPspType type, bool needsConnection);
    // Whether the context has what the repository-bound rules need.
    bool IsReposContextUsable() const;
    // The repository node of the only repository of the only registered server, as far as
    // the server is known without waiting for it; empty otherwise.
    static CReposNodePtr OnlyRepository();
    // The registration step over parent (the visible frame when null); the registration's ID,
    // 0 when none was made.
    unsigned int RunRegisterServerStep(wxWindow* parent);
    // The selection; offerRegistration: register a server first when none is (false right
    // after the registration was asked for).
    void SelectRepository(bool autoSelect, wxWindow* parent, bool offerRegistration);
    const VCM::CString& GetWindowsMenuTitle() const { return m_strWindowsMenuTitle; }
    // The registered workspace perspective of the workspace; null when none.
    CPerspective* FindWorkspacePerspective(CMappingFolderNodePtr ws) const;
    // Perspectives waiting to be destroyed at idle time.
    int GetPerspectivesToDeleteCount() const { return m_aPspToDelete.GetSize(); }

    // ---- idle duties, node refresh, asynchronous results, notifications ----
    void OnIdle(wxIdleEvent& event);
    bool SupportIdleNodeRefresh() override;
    void SetNodeNeedsRefresh(CNodePtr node, bool recursive) override;
    void FlagNodeHasBeenRefreshed(CNodePtr node, bool recursive) override;
    void SetNodePendingDirty(CNodePtr node);
    bool GetForceRefresh() override { return m_bForceRefresh; }
    void SetForceRefresh(bool force) { m_bForceRefresh = force; }
    bool ProcessAsyncMethods();
    void RegisterWaitingForAsyncMethodCall(CNode* node, VRM::IConnectionProxyBase* proxy,
                                           unsigned int requestId) override;
    void OnNotification(VRM::IConnectionProxyBase* proxy, unsigned int firstKey, unsigned int bits,
                        unsigned int secondKey) override;
    // Adds a registration; the node receives the collected bits at idle time.
    void RegisterNotificationSink(CNode* node, VRM::IConnectionProxyBase* proxy,
                                  unsigned int firstKey, unsigned int secondKey, unsigned int mask);
    void DeregisterNotificationSink(CNode* node) override;
    void ForgetNode(CNode* node) override;
    // After a workspace was created, changed, locked or deleted: a workspace perspective whose
    // workspace is gone leaves the front (it is not closed), then the workspace tool bar is
    // filled again.
    void NtfWorkspaceUpdate();
    // After a repository was deleted: every perspective of it leaves the front and is
    // destroyed.
    void NtfReposDelete(unsigned int reposId);
    void RefreshFrame();
    // Queue contents, by node ID (for the views and the tests).
    VCM::CArray<unsigned int> GetRefreshQueue() const;
    VCM::CArray<unsigned int> GetRecursiveRefreshQueue() const;
    VCM::CArray<unsigned int> GetDirtyQueue() const;
    int GetPendingAsyncCallCount() const { return m_aAsyncMethods.GetSize(); }

    // ---- connection status, title and status text ----
    void NtfConnectionStatus() override;
    void UpdateConnectionStatus();
    int GetConnectionStatusUpdates() const { return m_nStatusUpdates; }
    void SetTARNIXTitle(const VCM::CString& text);
    void SetTARNIXStatusText(const VCM::CString& text) override;
    void SetTARNIXStatusText(CNodePtr node);
    void SetListStatusText(const VCM::CString& text) override;
    CDiffStatusbar* GetDiffStatusBar() const;
    void RegisterServer(wxWindow* parent) override;
    // The registration the Register Server command made, while the selection that follows it
    // runs (it starts there, not on the repository used last); 0 at any other time.
    unsigned int GetJustRegisteredServer() const { return m_nJustRegistered; }

    // ---- messages and the log window ----
    void DisplayInfoMsg(const wxString& text) override;
    void DisplayNtfMsg(const wxString& text) override;
    void DisplayWarningMsg(const wxString& text) override;
    void DisplayErrorMsg(const wxString& text, bool modal) override;
    void DoDisplayInfoMsg(const wxString& text);
    void DoDisplayNtfMsg(const wxString& text);
    void DoDisplayWarningMsg(const wxString& text);
    void DoDisplayErrorMsg(const wxString& text, bool modal);
    void ActivateLogView() override;
    void NotifyLogChanges() override;
    // Messages are still written into the log pane while false, which then opens only once
    // every caller that held it back has let it go again (calls pair up: false, then true).
    void SetDisplayLogWindow(bool display);
    bool IsLogWindowHeld() const { return m_nLogWindowHeld > 0; }
    CListLog* GetListLog() const { return m_pListLog; }
    wxWindow* GetLogPane() const override;

private:
    // When perspectives[index] is the active one, the front goes to the first of the list
    // (to the second when it is the first, to a new Administration perspective when it is
    // alone).
    void MovePerspectiveAway(const VCM::CArray<CPerspective*>& perspectives, int index);
    // Brings the log pane up for a message, unless it is held back (SetDisplayLogWindow).
    void ShowLogForMessage();
    void OnIdleReleaseMenuBar(wxIdleEvent& event);
    void ReleaseMenuBar();
    // The sash gravity that keeps the two panes' shares as the window is resized.
    void KeepLogShare();
    // A window at the place it was given without a stored one grows to the width its
    // perspectives bar needs, as far as the screen has room; once the user sized it, it stays.
    void FitToPerspectives();
    // One asynchronous call and the nodes waiting for its result (by ID: a node deleted
    // meanwhile is never reached).
    struct TAsyncMethodItem
    {
        VCM::CArray<unsigned int> m_aNodes;            // waiting nodes, in registration order
        VRM::IConnectionProxyBase* m_pProxy = nullptr; // not owned
        unsigned int m_nRequestId = 0;
    };
    // One node's interest in the notifications of a connection.
    struct TNotificationItem
    {
        VRM::IConnectionProxyBase* m_pProxy = nullptr; // not owned
        CNode* m_pNode = nullptr;                      // not owned; dropped when it is deleted
        unsigned int m_nFirstKey = 0;                  // 0: any
        unsigned int m_nSecondKey = 0;                 // 0: any
        unsigned int m_nMask = 0;
        unsigned int m_nPending = 0;
    };

    // Event handlers (routing table in VWXFrameCommands.cpp).
    void OnShowLog(wxCommandEvent& event);
    void OnViewTBSmall(wxCommandEvent& event);
    void OnViewTBBig(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnRegisterServer(wxCommandEvent& event);
    void OnSelectRepository(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnPreviousPsp(wxCommandEvent& event);
    void OnNextPsp(wxCommandEvent& event);
    void OnLaunchOptions(wxCommandEvent& event);
    void OnLaunchHelp(wxCommandEvent& event);
    void OnLaunchKnowledgeBase(wxCommandEvent& event);
    void OnLaunchGettingStarted(wxCommandEvent& event);
    void OnHelpAbout(wxCommandEvent& event);
    void OnPspCommand(wxCommandEvent& event);
    void OnPspMenu(wxCommandEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event);
    void OnUpdateRegisterServer(wxUpdateUIEvent& event);
    void OnUpdateMultiplePsps(wxUpdateUIEvent& event);
    void OnUpdateShowLog(wxUpdateUIEvent& event);
    void OnUpdatePsp(wxUpdateUIEvent& event);
    void OnMenuHighlight(wxMenuEvent& event);
    void OnPspInitResize(CPspInitResizeEvent& event);
    void OnLogMsg(CLogMessageEvent& event);

    void BindHandlers();
    // The window brought to the front gives the toolkit the control of its own that had the
    // keyboard (disabling the window for a dialog or a server call's progress took it away),
    // or, with none left, the front perspective's first view.
    void OnActivateFrame(wxActivateEvent& event);
    void ReturnKeyboard();
    void PostMessage(int type, const wxString& text, bool modal);
    // The perspectives Previous and Next walk: the context's own in the main panel and
    // Administration.
    VCM::CArray<CPerspective*> GetCyclePerspectives() const;
    void CyclePerspective(int step);
    // Finds the perspective of the kind for the repository, or makes it; null when the kind
    // has no creator. existed tells which.
    CPerspective* FindOrCreatePerspective(TPspType type, CReposNodePtr repos, bool byTypeOnly,
                                          bool& existed);
    CPerspective* ShowPerspectiveOfType(TPspType type, CReposNodePtr repos);
    void ClearIdleQueues();
    void RunIdleDuties(bool& more);
    void DestroyPendingPerspectives();

    mutable VCM::CMutex m_oRefreshLock;            // guards the node queues; recursive
    CDiffStatusbar* m_pStatusBar = nullptr;        // owned by the window
    wxMenuBar* m_pMenuBar = nullptr;               // owned by the window
    wxMenu* m_pViewMenu = nullptr;                 // owned by the menu bar
    VCM::CString m_strWindowsMenuTitle;            // the perspective's menu in the bar; empty: none
    wxPanel* m_pMainPanel = nullptr;               // parent of every perspective window
    CPerspectivesTB* m_pPerspectivesTB = nullptr;  // the window's tool bar; a child window
    wxSplitterWindow* m_pSplitter = nullptr;       // main panel above, log below
    CListLog* m_pListLog = nullptr;                // owned by the splitter
    VCM::CArray<TAsyncMethodItem> m_aAsyncMethods; // in registration order
    VCM::CArray<TNotificationItem> m_aNotifications; // in registration order
    bool m_bNotificationPending = false;             // some registration has bits
    bool m_bIdleRefresh = true;                      // deferred refreshes are taken
    VCM::CArray<CNodePtr> m_aRefreshNodes;           // refresh without children
    VCM::CArray<CNodePtr> m_aRecursiveRefreshNodes;  // refresh the whole subtree
    VCM::CArray<CNodePtr> m_aDirtyNodes;             // mark dirty
    VCM::CArray<unsigned int> m_aPendingDirtyIds;    // from any thread; see m_oDirtyLock
    mutable VCM::CMutex m_oDirtyLock;                // guards m_aPendingDirtyIds
    VCM::CArray<wxWeakRef<wxWindow>> m_aPspToDelete; // destroyed at idle
    CMappingFolderNodePtr m_oPendingWorkspace;       // made at idle; empty: none
    bool m_bRouting = false;                         // a main-range command is routed
    bool m_bSelectingRepos = false;                  // the repository selection is open
    unsigned int m_nJustRegistered = 0;              // see GetJustRegisteredServer
    bool m_bClosing = false;                         // session ending or window going
    std::atomic<bool> m_bConnectionStatus{false};    // a status report is waiting
    bool m_bShowLog = false;                         // the log pane is shown
    int m_nLogWindowHeld = 0;                        // SetDisplayLogWindow(false) not yet undone
    bool m_bLogWanted = false;                       // a message came while it was held
    bool m_bForceRefresh = false;                    // refreshes count as changes
    CReposNodePtr m_oReposContext;                   // empty: no repository
    std::unique_ptr<CDlgConfig> m_pSettings;         // "Main"
    VCM::CString m_strPendingStatus;                 // shown at the next idle pass
    bool m_bPendingOfList = false;       // m_strPendingStatus is a list's (SetListStatusText)
    bool m_bShownOfList = false;         // the status bar shows a list's text
    int m_nStatusUpdates = 0;            // UpdateConnectionStatus calls
    bool m_bMenuBarHeld = false;         // hidden until the first showing ends
    bool m_bPanesHeld = false;           // the splitter of the panes, hidden with it
    bool m_bMenuBarReleaseBound = false; // OnIdleReleaseMenuBar bound, for the frame's life
    int m_nFittedWidth = 0;              // the width inside the edges FitToPerspectives gave; -1: a
                                         //   stored or user's size
    int m_nFittedOuter = 0;              // the outer width it gave with it
    std::vector<int> m_aFittedWidths;    // every width, inside or outside the edges, the window
                                         //   was given while fitted
    wxWeakRef<wxWindow> m_pLastFocus;    // the control of this window that last had the keyboard

    // Items of the window's own menus whose key the perspective's menu holds while it is in the
    // bar: their ids and full labels, given back when it goes.
    std::vector<std::pair<int, wxString>> m_aLentKeys;

    wxDECLARE_EVENT_TABLE();
};

// The steps of the main window that the families fill in the program's services
// (VWXServices.h); the window reads the application's.
struct CFrameSteps
{
    // An empty creator takes the kind's away.
    void SetPerspectiveCreator(TPspType type, CFrame::TPspCreator creator);

    std::map<int, CFrame::TPspCreator> m_aPerspectives;
    CFrame::TWsPspCreator m_fWorkspacePerspective;
    CFrame::TRegisterServerStep m_fRegisterServer;
    CFrame::TSelectReposStep m_fSelectRepos;
};

} // namespace TARNIX::VWX
