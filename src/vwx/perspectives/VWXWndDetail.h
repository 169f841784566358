#pragma once

// The interface of every window a perspective hosts: the list, tree and tree-list views, the
// HTML pages, the offline view, editors, difference windows and every perspective itself. It
// ties the window to the perspective that hosts it, to the node it shows and to a window type
// that names the kind of view.
//
// Registration. A view made with a perspective is in that perspective's list of node windows
// from its construction to its destruction, so node refreshes, freezing and pre-submit notices
// reach it; a view made without one is in the main window's list instead. Perspectives (type
// 19) are in no list. A perspective that goes away before its views detaches them first, so a
// view never reaches a perspective that is gone. A view always leaves its list when it goes,
// also while the main window closes, so a perspective that lives on keeps no stale entry.
//
// The node is kept by ID: a node its factory deleted while the view still names it reads back
// as an empty handle, never as a freed node.
//
// Lazy population, once per node binding: SetNode clears the populated and laid-out flags;
// PopulateIfNecessary(true) then populates and lays out at most once each.

#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

class wxWindow;

namespace TARNIX::VCM
{
class CString;
}

namespace TARNIX::VWX
{

class CPerspective;

// How a node's window is opened; the perspectives carry it out.
enum TWndLaunchMode : int
{
    LAUNCH_CURRENT = 0,       // the current page; floats when the window kind floats by default
    LAUNCH_NEW_TAB = 1,       // a new page behind the current one ("Open in New Tab")
    LAUNCH_NEW_PAGE = 2,      // a new page brought to the front
    LAUNCH_FLOAT = 3,         // a new floating frame ("Open in New Window")
    LAUNCH_CURRENT_FIXED = 4, // the current page, never floating
};

class IWndDetail
{
public:
    // Kinds of hosted views; the values are stored nowhere but fixed by the floating-window
    // options and the settings names of floating frames.
    enum TWndType : int
    {
        WND_UNKNOWN = -1, // a view that keeps its own registration
        WND_LIST = 0,
        WND_TREE = 1,
        WND_TREE_LIST = 2,
        WND_STREAMS = 3,
        WND_CHANGESET = 4,
        WND_EDITOR = 5,
        WND_HOME_PAGE = 6,
        WND_OFFLINE = 7,
        WND_ISSUE_STM = 8,
        WND_XRC_EDITOR = 9,
        WND_SCRIPTS = 10,
        WND_FORM_EDITOR = 11,
        WND_REPORT = 12,
        WND_ISSUE = 13,
        WND_ANNOTATE = 14,
        WND_COMPONENTS = 15,
        WND_STREAM_COMPARE = 16,
        WND_FILE_HISTORY = 17,
        WND_DIFF_OPTION = 18, // no window; the difference windows' floating option
        WND_PERSPECTIVE = 19,
        WND_UNUSED = 20,
        WND_DIFF = 21,
        WND_STREAM_TYPE_LIST = 22,
        WND_STREAM_TYPE_CHART = 23,
        WND_CREATE_PROJECT_STREAM = 24,
        WND_STREAM_SEARCH = 25,
    };

    // A view that registers nowhere by itself (type WND_UNKNOWN).
    IWndDetail();
    // A hosted view: registers with its perspective, or with the main window without one.
    // `extra` is kept for the views that pass it and read by nothing.
    IWndDetail(CPerspectivePtr perspective, int type, bool extra);
    virtual ~IWndDetail();
    IWndDetail(const IWndDetail&) = delete;
    IWndDetail& operator=(const IWndDetail&) = delete;

    // The window stops showing its node: closing when it is about to be destroyed, else it is
    // only being replaced.
    virtual void OnNavigateAway(bool /*closing*/) {}
    // A submit is about to start; a view with unsaved changes offers to save them. False
    // when the user wanted them saved and the save failed: the submit would go without them.
    virtual bool OnPreSubmit() { return true; }
    // Redraws what shows the node (deep: the change may reach below it).
    virtual void Refresh(CNodePtr, bool) {}
    // Runs a refresh that was deferred to idle time.
    virtual void DoRefresh() {}
    virtual void SetNode(CNodePtr node);
    // The node shown; empty when none is bound or it has gone.
    virtual CNodePtr GetNode() const;
    virtual void PopulateIfNecessary(bool layout);
    // The view's window.
    virtual wxWindow* GetWxWnd() = 0;
    virtual void FreezeWnd() {}
    virtual void ThawWnd(bool) {}
    virtual void Populate() {}
    virtual void DoInitialLayout() {}

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }
    int GetType() const { return m_nType; }
    bool HasBeenPopulated() const { return m_bPopulated; }
    bool GetExtra() const { return m_bExtra; }
    void LayoutIfNecessary();
    // The settings name of a floating frame showing this kind of view; empty for none.
    VCM::CString GetFloatingDlgName() const;
    static VCM::CString GetFloatingDlgName(int type);
    // The floating-window option (COptionsConfig::TFloatingWnd) of a window type.
    static int GetFloatingWndOptionType(int type);

private:
    friend class CPerspective;
    // The perspective is going away: the view is no longer in its list.
    void DetachPerspective();

    CPerspectivePtr m_oPerspective; // hosting perspective; empty: the main window's list
    int m_nType;                    // TWndType; fixed at construction
    unsigned int m_nNodeID = 0;     // node shown; 0: none
    bool m_bPopulated = false;      // Populate ran since the last SetNode
    bool m_bLaidOut = false;        // DoInitialLayout ran since the last SetNode
    bool m_bExtra = false;          // the constructor's third argument
    bool m_bRegistered = false;     // in a perspective's or the main window's list
};

} // namespace TARNIX::VWX
