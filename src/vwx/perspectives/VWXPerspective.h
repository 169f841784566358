#pragma once

// The perspective: one task area of the main window (My Work, Workspaces, one workspace,
// Streams, Projects, Merging, Issues, Reports, Administration) or the content of a floating
// frame. The base is itself a hosted view (window type 19) without a window of its own; each
// concrete perspective also derives from a toolkit window and supplies GetWxWnd.
//
// What the base keeps:
// - the views it hosts (node windows, in registration order), through which node refreshes,
//   freezing, thawing and pre-submit notices reach them;
// - one display panel in which one view at a time is shown (OpenWindow, OpenRawWnd);
// - pools of released list, tree-list and project-item views, by weak reference: a pooled
//   window that went away is skipped, and a window is handed out only as the class the pool
//   is for (the toolkit reuses window ids, so ids alone could name another window);
// - the navigation history of displayed nodes, by node ID (Back, Forward, Up).
//
// History rules. SetDisplayNode appends the node after every kept entry and moves the index
// to the end, unless a navigation (Back, Forward, Up) is under way, which the next
// SetDisplayNode consumes. Entries whose node has gone are dropped before every navigation
// and enabling, so Back and Forward never reach a deleted node. The history keeps at most
// HISTORY_LIMIT entries; the oldest go first.
//
// Replacing the shown window asks it to close first (an editor with unsaved text may refuse);
// a window that refuses stays shown and the new one is not opened. Replaced windows are
// hidden and destroyed at idle time, never inside the call: the call may come from that
// window's own event handler.
//
// Editors, difference views and project-item views are made by the makers their parts
// register (VWXViewMakers.h); without one, a warning and nothing opened.

#include "vcm/VCMArray.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/event.h>
#include <wx/weakref.h>

class wxToolBarBase;
class wxMenu;
class wxUpdateUIEvent;
class wxCloseEvent;
class wxPanel;

namespace TARNIX::VCM
{
class CFilePath;
}
namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CDiffHeaders;
class CListView;
class CTreeListView;
class CMappingNodeFactory;
class CTreeView;

// Kinds of perspectives.
enum TPspType : int
{
    PSP_MY_WORKSPACES = 0,
    PSP_WORKSPACE = 1,
    PSP_ISSUES = 2,
    PSP_REPORTS = 3,
    PSP_STREAMS = 4,
    PSP_ADMIN = 5,
    PSP_FLOATING = 6,
    PSP_UNUSED = 7,
    PSP_MERGE_MANAGER = 8,
    PSP_PROJECTS = 9,
    PSP_MY_WORK = 10,
};

// Constructor flags of a perspective.
enum TPspFlags : unsigned int
{
    PSP_FLAG_SPLIT_TOOLBAR = 4, // a notebook perspective shows the split tool bar
    PSP_FLAG_WINDOWS_MENU = 16, // the perspective has a Windows menu
};

// Navigation commands of every perspective.
enum TPspCommand : int
{
    PSP_CMD_CONNECT = 20112,
    PSP_CMD_DISCONNECT = 20113,
    PSP_CMD_CONNECT_TOGGLE = 20114,
    PSP_CMD_SELECT_REPOS = 20122,
    PSP_CMD_BACK = 20295,
    PSP_CMD_FORWARD = 20296,
    PSP_CMD_UP = 20297,
};

class CPerspective : public IWndDetail
{
public:
    static constexpr int HISTORY_LIMIT = 200;

    CPerspective(TPspType type, const VCM::CString& title, EImageId image, unsigned int flags);
    ~CPerspective() override;

    // ---- hosted-view part ----
    // Every view is asked; false when any of them answered false.
    bool OnPreSubmit() override;
    void Populate() override { RefreshWnd(); }

    // ---- perspective operations ----
    virtual void OnInitialize() {}
    // Opens the node's window by launch mode (TWndLaunchMode); modes above 4 open nothing.
    virtual void OpenWindow(CNodePtr node, int mode, unsigned int displayFlags);
    virtual void SelectNode(CNodePtr node) { OpenWindow(node, LAUNCH_CURRENT, 0); }
    // Builds the display panel inside GetWxWnd().
    virtual void RefreshWnd();
    virtual CReposNodePtr GetReposNode() = 0;
    virtual void RefreshRepos() {}
    // The window new views are made in: the panel when it is shown, else the visible frame.
    virtual wxWindow* GetContainingWnd();
    virtual void NtfPspChange() {}
    // Pools of reusable views.
    virtual CListView* GetListView(IWndDetail* current);
    virtual void ReleaseListView(CListView* view);
    virtual IWndDetail* GetOfflineView(IWndDetail* current);
    // The tree-list view (window type 2): the current view when it is one, else a new one.
    virtual CTreeListView* GetTreeListView(IWndDetail* current);
    // Project-item list (window type 22) and chart (23) views: the current view when it is
    // one, else a pooled one, else a new one from the registered maker (null without one).
    virtual IWndDetail* GetStreamTypeListView(IWndDetail* current);
    virtual void ReleaseStreamTypeListView(IWndDetail* view);
    virtual IWndDetail* GetStreamTypeChartView(IWndDetail* current);
    virtual void ReleaseStreamTypeChartView(IWndDetail* view);
    // The built-in editor on a file (title: its display name, tip: its path), on a new text
    // in an encoding, or on a given text; shown by the editors' floating option.
    virtual void OpenEditor(VRM::IConnectionProxyBase* proxy, const VCM::CString& title,
                            const VCM::CString& tip, const VDB::TMIMERecord& type, bool editable,
                            EImageId image, VCM::TObjectRef<VRW::CWorkspace> workspace,
                            const VCM::CFilePath& path, CMappingNodeFactory* factory);
    virtual void OpenEditor(const VCM::CString& title, const VCM::CString& tip,
                            VFH::TEncoding encoding, bool flag, EImageId image);
    virtual void OpenEditor(const VCM::CString& text, const VCM::CString& tip,
                            const VCM::CString& title);
    // The built-in difference view of the two streams, read before the call returns.
    virtual void DisplayDiffWindow(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* left,
                                   const VCM::CString& leftName, VFH::CReadStream* right,
                                   const VCM::CString& rightName, const VDB::TMIMERecord& leftType,
                                   const VDB::TMIMERecord& rightType, const CDiffHeaders& headers);
    // A window the caller keeps using is taken out of every pool.
    virtual void ReuseWindow(wxWindow* window);
    // Leaves and destroys a window of the perspective; true when done.
    virtual bool CloseWindow(wxWindow* window);
    virtual void FreezeDisplayWindow();
    virtual void ThawDisplayWindow(bool flag);
    virtual bool DisplayNodeInList(CNodePtr, CNodePtr) { return true; }
    virtual void OnSize() {}
    // Shows a view or a raw window in the display panel.
    virtual IWndDetail* OpenWndDetail(IWndDetail* view);
    virtual void OpenRawWnd(wxWindow* window);
    // Floats the view or window when the options float its kind (VRO's TFloatingWnd), else
    // shows it in place.
    virtual void OpenWndDetail(int kind, IWndDetail* view, const VCM::CString& title,
                               const VCM::CString& tip, EImageId image);
    virtual void OpenRawWnd(int kind, wxWindow* window, const VCM::CString& title,
                            const VCM::CString& tip, EImageId image);
    virtual void PopulateToolbar(wxToolBarBase* toolbar);
    virtual void PopulateWindowsMenu(wxMenu*, VCM::CString&) {}
    virtual void ProcessWindowsMenu(int) {}
    virtual void RefreshNodeWindows(CNodePtr node, bool deep);
    virtual void SetDisplayNode(CNodePtr node);
    virtual bool HandleCmd(int id) { return HandleBaseCmd(id); }
    virtual void HandleUpdateUI(wxUpdateUIEvent& event);
    virtual void HandleClose(wxCloseEvent&) {}
    virtual bool HandleBaseCmd(int id);
    virtual bool HandleBaseUpdateUI(unsigned int id);

    // ---- accessors ----
    TPspType GetType() const { return m_eType; }
    const VCM::CString& GetTitle() const { return m_strTitle; }
    EImageId GetImage() const { return m_eImage; }
    wxWindow* GetPanel() const { return m_pPanel; }
    long GetTopLevelWindowID();
    bool ShowToolbar() const { return (m_nFlags & PSP_FLAG_SPLIT_TOOLBAR) != 0; }
    bool HasWindowsMenu() const { return (m_nFlags & PSP_FLAG_WINDOWS_MENU) != 0; }
    unsigned int GetFlags() const { return m_nFlags; }
    void InitializeIfNecessary();
    bool IsInitialised() const { return m_bInitialised; }
    void RegisterNodeWindow(IWndDetail* view);
    void UnregisterNodeWindow(IWndDetail* view);
    const VCM::CArray<IWndDetail*>& GetNodeWindows() const { return m_aNodeWindows; }
    CNodePtr GetDisplayNode() const;
    void SetDisplayIWnd(IWndDetail* view) { m_pDisplayView = view; }
    IWndDetail* GetDisplayIWnd() const { return m_pDisplayView; }
    void DoNavigateAway(wxWindow* window);
    int GetToolBarBtnID() const { return GetToolBarBtnID(m_eType); }
    static int GetToolBarBtnID(TPspType type);
    static bool IsPSPShown(const TPspType& type, const unsigned int& access, bool newServer);
    // Adds a normal tool unless the bar has one with the id: the picture in the normal size
    // when `small` is set, else in the large size.
    static void AddTBTool(wxToolBarBase* toolbar, int id, bool small, ETBImageId image,
                          const wchar_t* label, const wchar_t* help);
    // Whether the tool bars show the normal pictures: every tool-bar state but the large one
    // (and no main window) does.
    static bool IsSmallToolbar();

    // The history as node IDs, oldest first, and the index of the current entry.
    const VCM::CArray<unsigned int>& GetHistory() const { return m_aHistory; }
    int GetHistoryIndex() const { return m_nHistoryIndex; }
    // Pool sizes (live entries).
    int GetListPoolSize() const;
    int GetStreamTypeListPoolSize() const { return LiveCount(m_aStreamTypeListPool); }
    int GetStreamTypeChartPoolSize() const { return LiveCount(m_aStreamTypeChartPool); }

protected:
    // Destroys the window at idle time; it is hidden and out of every pool at once.
    void DeferDestroy(wxWindow* window);
    void SetPanel(wxWindow* panel) { m_pPanel = panel; }
    // Shows the window in the panel in place of the shown one, which is asked to close first;
    // false (the window given up) when it refuses or there is no panel.
    bool ShowInPanel(wxWindow* window);

private:
    // Drops history entries whose node has gone, keeping the index on the same entry (or the
    // one before it when that went).
    void PruneHistory();
    void Navigate(int index);
    // The last live window of the pool that is of class T, taken out; null when none.
    template <class T>
    T* TakeFromPool(VCM::CArray<wxWeakRef<wxWindow>>& pool);
    IWndDetail* GetProjectItemView(IWndDetail* current, int type,
                                   VCM::CArray<wxWeakRef<wxWindow>>& pool);
    void ReleaseProjectItemView(IWndDetail* view, VCM::CArray<wxWeakRef<wxWindow>>& pool);
    static void ForgetIn(VCM::CArray<wxWeakRef<wxWindow>>& pool, wxWindow* window);
    static int LiveCount(const VCM::CArray<wxWeakRef<wxWindow>>& pool);

    VCM::CArray<IWndDetail*> m_aNodeWindows;          // registered views, no duplicates
    TPspType m_eType;                                 // kind; fixed
    VCM::CString m_strTitle;                          // caption; the sash key of a split one
    EImageId m_eImage;                                // image in the main window's list
    wxWindow* m_pPanel = nullptr;                     // display panel; child of GetWxWnd()
    unsigned int m_nDisplayNodeID = 0;                // node displayed; 0: none
    IWndDetail* m_pDisplayView = nullptr;             // view in the panel; not owned
    VCM::CArray<wxWeakRef<wxWindow>> m_aListPool;     // released list views, last reused first
    VCM::CArray<wxWeakRef<wxWindow>> m_aTreeListPool; // released tree-list views
    VCM::CArray<wxWeakRef<wxWindow>> m_aStreamTypeListPool;  // released project-item lists
    VCM::CArray<wxWeakRef<wxWindow>> m_aStreamTypeChartPool; // released project-item charts
    VCM::CArray<unsigned int> m_aHistory;                    // node IDs, oldest first
    int m_nHistoryIndex = 0;                                 // current entry; 0 when empty
    unsigned int m_nFlags;                                   // TPspFlags
    bool m_bInitialised = false;                             // OnInitialize ran
    bool m_bNavigating = false; // the next SetDisplayNode keeps history
};

// The left-hand controller of a notebook perspective.
class CPspCtrler
{
public:
    explicit CPspCtrler(CPerspectivePtr perspective) : m_oPerspective(perspective) {}
    virtual ~CPspCtrler() = default;
    CPspCtrler(const CPspCtrler&) = delete;
    CPspCtrler& operator=(const CPspCtrler&) = delete;

    virtual void Populate();
    virtual void OnInitialize() {}
    virtual void SetDisplayNode(CNodePtr node);
    virtual wxWindow* GetWxWnd() = 0;
    virtual CTreeView* GetTreeView() = 0;

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }

private:
    CPerspectivePtr m_oPerspective; // the perspective the controller belongs to
};

// Asks the main window to initialise (unless size-only) and size a perspective later.
class CPspInitResizeEvent : public wxEvent
{
public:
    CPspInitResizeEvent(CPerspectivePtr perspective = CPerspectivePtr(), bool sizeOnly = false);
    wxEvent* Clone() const override { return new CPspInitResizeEvent(*this); }

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }
    bool IsSizeOnly() const { return m_bSizeOnly; }

private:
    CPerspectivePtr m_oPerspective; // the perspective to initialise and size
    bool m_bSizeOnly;               // true: only OnSize
};

wxDECLARE_EVENT(wxEVT_PSP_INITRESIZE, CPspInitResizeEvent);

// Asks a hosted window whether it may close: true when nothing handles the close event (a
// plain window has nothing to lose) or the handler did not veto it. Forced: it cannot veto.
bool AskWindowToClose(wxWindow* window, bool force);

// The GUI's side of the perspective handle (CPerspectivePtr::SetHooks, installed by the GUI's
// hook file): a new floating frame for a handle that has none, and the window that holds a
// perspective (the visible main frame for none).
CPerspective* MakeFloatingPerspective();
wxWindow* PerspectiveContainingWnd(CPerspective* psp);

} // namespace TARNIX::VWX
