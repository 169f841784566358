#pragma once

// What the main window knows of the program's other windows, and the main-window services
// that views, dialogs and the connection proxy call: the stack of open modal dialogs, the
// floating frames and the active one, the images and icons, the theme and change colours,
// the help viewer and the message displays. Windows are remembered by weak reference, so a
// window that went away (and a toolkit identifier given to a new window since) is never taken
// for a listed one.
//
// The base is what runs while the program has no main window of its own: the services below
// do nothing, and displays are dropped. The main window derives from it and overrides them.

#include "vcm/VCMArray.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/colour.h>
#include <wx/iconbndl.h>
#include <wx/weakref.h>

#include <memory>

class wxCloseEvent;
class wxContextMenuEvent;
class wxHtmlHelpController;
class wxImageList;
class wxListCtrl;
class wxPoint;
class wxSize;
class wxTopLevelWindow;
class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CCommonMenu;
class CImageFactory;
class CMultiProgressEvent;
class CPerspective;
class CPspInitResizeEvent;
class IWndDetail;

// Tool-bar image size of the main window.
enum TToolbarState : int
{
    TOOLBAR_SMALL = 0,
    TOOLBAR_LARGE = 1,
};

class CFrameBase
{
public:
    CFrameBase();
    virtual ~CFrameBase();
    CFrameBase(const CFrameBase&) = delete;
    CFrameBase& operator=(const CFrameBase&) = delete;

    // ---- main-window services (nothing without a main window) ----
    // The main window itself; null for the base.
    virtual wxWindow* GetFrameWindow() { return nullptr; }
    // Builds the window after it was made (start-up).
    virtual void Initialise() {}
    // Restores the last repository or asks for one (start-up).
    virtual void InitialiseRepos() {}
    virtual void OnQueryEndSession(wxCloseEvent&) {}
    // Whether the window is one of the main window's embedded panels.
    virtual bool IsEmbeddedPanel(wxWindow*) const { return false; }
    virtual void LaunchAssociatedEditor(const VCM::CString&) {}
    virtual void EndNonModalDialog(wxWindow* dialog);
    // Messages for the log; any thread.
    virtual void DisplayInfoMsg(const wxString&) {}
    virtual void DisplayNtfMsg(const wxString&) {}
    virtual void DisplayWarningMsg(const wxString&) {}
    virtual void DisplayErrorMsg(const wxString&, bool) {}
    virtual void SetToolbarStatus(TToolbarState state) { m_eToolbarState = state; }
    // Runs the register-server wizard over the window (null: the visible frame).
    virtual void RegisterServer(wxWindow*) {}
    // A server notification (message 16) arrived for the proxy; GUI thread.
    virtual void OnNotification(VRM::IConnectionProxyBase*, unsigned int, unsigned int,
                                unsigned int)
    {
    }
    virtual void SetTARNIXStatusText(const VCM::CString&) {}
    // The status text of a list just filled (its count of files or items): it belongs to the
    // list's perspective and goes when another comes to the front.
    virtual void SetListStatusText(const VCM::CString& text) { SetTARNIXStatusText(text); }
    virtual void NtfConnectionStatus() {}
    // Shows the log window.
    virtual void ActivateLogView() {}
    // The log window reports its message counts to every frame's status bar; nothing where the
    // window has no log.
    virtual void NotifyLogChanges() {}
    // The log pane below the perspectives; null where the window has none.
    virtual wxWindow* GetLogPane() const { return nullptr; }
    // Hands a progress event back to the proxy that sent it; GUI thread. Exceptions thrown
    // there stay here.
    virtual void OnMultiProgress(CMultiProgressEvent& event) { DispatchMultiProgress(event); }
    static void DispatchMultiProgress(CMultiProgressEvent& event);

    // ---- modal dialogs ----
    void RunModalDialog(wxWindow* dialog);
    void EndModalDialog();
    int HaveModalDialogs() const { return m_aModalDlgs.GetSize(); }
    // The most recent dialog still there, or null.
    wxWindow* GetTopModalDlg() const;
    void DestroyNonModalDlgs();
    int GetNonModalDialogCount() const { return m_aNonModalDlgs.GetSize(); }

    // ---- floating frames ----
    void RegisterFloatingFrame(wxTopLevelWindow* frame);
    bool UnregisterFloatingFrame(wxTopLevelWindow* frame);
    void ActivateFloatingFrame(wxTopLevelWindow* frame);
    void DisableFrameRegistration(bool disable) { m_bFrameRegistration = !disable; }
    wxTopLevelWindow* GetActiveFloatingFrame() const { return m_pActiveFloatingFrame.get(); }
    void DestroyFloatingFrames();
    int GetFloatingFrameCount() const { return m_aFloatingFrames.GetSize(); }

    // ---- images and icons ----
    CImageFactory* GetImageFactory();
    // The shared image list of tree, list and tab images, indexed by EImageId; owned here.
    wxImageList* GetImageList();
    // Every node image twice: 2i with a ticked box beside it, 2i + 1 with an empty one.
    wxImageList* GetCheckedImageList();
    wxBitmap GetMessageBoxBitmap(unsigned int style);
    wxIconBundle GetIconFromBmp(const wxBitmap& bitmap);
    TToolbarState GetToolbarStatus() const { return m_eToolbarState; }
    VCM::TGUITheme GetGUITheme() const { return m_eTheme; }

    // ---- colours ----
    const wxColour& GetThemeBackgroundColour() const { return m_oThemeBackground; }
    const wxColour& GetThemeForegroundColour() const { return m_oThemeForeground; }
    const wxColour& GetBeingChangedColour();
    const wxColour& GetBeingChangedByOthersColour();
    const wxColour& GetLockedByOthersColour();
    const wxColour& GetConflictColour();
    const wxColour& GetOutOfDateColour();
    void LoadColours();
    void ReloadChangeColours() { m_bColoursLoaded = false; }

    // ---- help ----
    // "book:section", or a section of the user guide; an empty section shows the contents.
    void LaunchHelp(const VCM::CString& topic);
    // The book file and the section LaunchHelp opens for a topic.
    static void SplitHelpTopic(const VCM::CString& topic, VCM::CString& book,
                               VCM::CString& section);

    VCM::CString GetTempFilePath(const VCM::CString& extension);

    // The icons of an image (0: the application's; the others until the tree images come).
    wxIconBundle GetIconFromID(int image);
    // The logo in the header of every wizard.
    wxBitmap GetWizardLogoBitmap();

    // ---- node clipboard ----
    // Nodes leaving and entering the clipboard are redrawn (SetDirty(false)).
    void SetCopyNodes(const VCM::CArray<CNodePtr>& nodes, bool cut);
    void EmptyCopyNodes();
    void AddCopyNode(CNodePtr node) { m_aCopyNodes.Add(node); }
    void GetCopyNodes(VCM::CArray<CNodePtr>& nodes, bool& cut) const;
    const VCM::CArray<CNodePtr>& GetCopyNodes() const { return m_aCopyNodes; }
    bool HaveCopiedItems() const { return m_aCopyNodes.GetSize() > 0; }
    bool IsNodeBeingCut(CNodePtr node) const { return m_bCutNodes && m_aCopyNodes.Find(node); }

    // ---- nodes and their windows ----
    // Redraws every registered view that shows the node.
    virtual void RefreshNodeWindows(CNodePtr node, bool deep);
    void RegisterNodeWindow(IWndDetail* view);
    void UnregisterNodeWindow(IWndDetail* view);
    // A node is being destroyed: nothing the main window keeps may name it afterwards. The
    // base drops it from the clipboard; the main window also from its queues.
    virtual void ForgetNode(CNode* node);
    // Deferred node refreshes: the base takes none, so nodes refresh at once.
    virtual bool SupportIdleNodeRefresh() { return false; }
    virtual void SetNodeNeedsRefresh(CNodePtr node, bool subtree);
    virtual void FlagNodeHasBeenRefreshed(CNodePtr, bool) {}
    // While set, every node refresh counts as a change.
    virtual bool GetForceRefresh() { return false; }
    virtual void RegisterWaitingForAsyncMethodCall(CNode*, VRM::IConnectionProxyBase*, unsigned int)
    {
    }
    virtual void DeregisterNotificationSink(CNode*) {}

    // ---- pop-up menus ----
    // Shows the menu at the mouse position, over the focused window when that lies in another
    // top-level window, else over the main window, where the menu is remembered while it is
    // up (its commands go first to the window it was opened for). False when nothing could
    // show it.
    virtual bool PopupMenu(CCommonMenu& menu);
    // Shows the menu as PopupMenu does, but below an item of a control, for a menu asked for by
    // the keyboard (the Menu key, Shift+F10): `item` is the item's rectangle in the control's
    // client coordinates, empty for none (the control's top left then). The place is held
    // inside the control's visible part, so an item scrolled half out still gets its menu
    // beside it.
    bool PopupMenuAt(CCommonMenu& menu, wxWindow& control, const wxRect& item);
    // Shows the menu of a list control for its context-menu event: one from the keyboard (the
    // event carries no place) below the row the keyboard is on (else the first selected row,
    // else the list's top left), one from the mouse at the pointer.
    bool PopupListMenu(CCommonMenu& menu, wxListCtrl& list, const wxContextMenuEvent& event);
    // The row of a list a keyboard menu opens below, in the list's client coordinates: the
    // focused row when it is selected, else the first selected one; empty for none.
    static wxRect GetKeyboardMenuRow(wxListCtrl& list);
    // Where a menu below `item` opens when the control's visible part is `client` (both in the
    // control's client coordinates): the item's left edge under its foot, held inside `client`.
    static wxPoint GetKeyboardMenuPlace(const wxRect& client, const wxRect& item);
    // The menu being shown over the main window; null for none.
    CCommonMenu* GetShownPopupMenu() const { return m_pShownMenu; }
    // While PopupMenu shows a menu: the control of the main window that had the keyboard when
    // the menu opened (the menu holds the focus meanwhile); else null.
    wxWindow* GetPopupMenuFocus() const { return m_pShownMenu ? m_pMenuFocus.get() : nullptr; }
    // While a menu is shown: where it was asked to open, in screen coordinates;
    // wxDefaultPosition for the mouse pointer or when no menu is shown.
    wxPoint GetPopupMenuPlace() const { return m_oMenuPlace; }
    // Whether PopupMenu shows a menu now, over the main window or over another one. Nothing
    // may bring a window forward meanwhile: the menu would lie under it, unseen.
    bool IsPopupMenuUp() const { return m_bMenuUp; }

    // ---- perspectives ----
    // True once the main window has started closing; views then skip unregistering.
    virtual bool IsClosing() const { return false; }
    // Appends a perspective not yet listed, after OnPspRegistered.
    void RegisterPerspective(CPerspectivePtr psp);
    // Posts the perspective's initialise-and-resize event to the main window.
    virtual void OnPspRegistered(CPerspectivePtr psp);
    // Takes the perspective out of the list; when it was the active one and others remain,
    // the last registered one is selected. hideLater: its window is hidden at idle time.
    virtual void UnregisterPerspective(CPerspectivePtr psp, bool hideLater);
    // Shows the perspective's window, hides the other perspectives' windows of the main
    // window, makes it active and posts its initialise-and-resize event.
    virtual void SelectPerspective(CPerspectivePtr psp, bool refresh);
    // The initialise-and-resize event: the registered perspective it names is initialised
    // once (unless size-only) and sized.
    void HandlePspInitResize(CPspInitResizeEvent& event);
    const VCM::CArray<CPerspective*>& GetPerspectives() const { return m_aPerspectives; }
    CPerspectivePtr GetActivePerspective() const { return CPerspectivePtr(m_pActivePsp); }
    bool IsRegisteredPerspective(const CPerspective* psp) const;
    // Freezes (thaws) every perspective's views and every registered view.
    void FreezeDisplayWindow();
    void ThawDisplayWindow(bool flag);
    // A themed tab control: an AUI notebook in the light and dark themes, a native one in
    // the classic theme; tabs on top or at the bottom.
    wxWindow* CreateNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                             bool tabsOnTop);
    // One image of the tool-bar strips (normal or large, enabled or disabled).
    virtual wxBitmap GetToolbarBitmap(ETBImageId image);
    virtual wxBitmap GetToolbarDisabledBitmap(ETBImageId image);
    virtual wxBitmap GetBigToolbarBitmap(ETBImageId image);
    virtual wxBitmap GetBigToolbarDisabledBitmap(ETBImageId image);
    // Selects the workspace's perspective at idle time, making it when none is open; the base
    // has no workspace perspectives.
    virtual void CreateWorkspacePerspective(CMappingFolderNodePtr) {}

private:
    // PopupMenu and PopupMenuAt: `screen` is the place, wxDefaultPosition for the pointer.
    bool ShowPopupMenu(CCommonMenu& menu, const wxPoint& screen);

    std::unique_ptr<CImageFactory> m_pImageFactory;             // made on first use
    std::unique_ptr<wxImageList> m_pImageList;                  // made on first use
    std::unique_ptr<wxImageList> m_pCheckedImageList;           // made on first use
    wxHtmlHelpController* m_pHelp = nullptr;                    // made on first use, kept
    VCM::CArray<wxWeakRef<wxWindow>> m_aModalDlgs;              // most recent last
    VCM::CArray<wxWeakRef<wxWindow>> m_aNonModalDlgs;           // nothing adds to it yet
    VCM::CArray<wxWeakRef<wxTopLevelWindow>> m_aFloatingFrames; // open floating frames
    wxWeakRef<wxTopLevelWindow> m_pActiveFloatingFrame;         // null: none
    bool m_bFrameRegistration = true;                           // false while a pop-up menu is up
    TToolbarState m_eToolbarState = TOOLBAR_SMALL;              // from "TB Size State" of "Main"
    wxColour m_oThemeBackground;                                // by the GUI theme
    wxColour m_oThemeForeground;                                // by the GUI theme
    wxColour m_oBeingChanged;                                   // change colours: valid once
    wxColour m_oBeingChangedByOthers;                           //   m_bColoursLoaded is set
    wxColour m_oLockedByOthers;
    wxColour m_oConflict;
    wxColour m_oOutOfDate;
    bool m_bColoursLoaded = false;                    // the change colours are read
    VCM::TGUITheme m_eTheme = VCM::GUI_THEME_CLASSIC; // read once at construction
    VCM::CArray<CNodePtr> m_aCopyNodes;               // the node clipboard
    bool m_bCutNodes = false;                         // the clipboard holds cut nodes
    VCM::CArray<IWndDetail*> m_aNodeWindows;          // views outside perspectives; not owned
    CCommonMenu* m_pShownMenu = nullptr;              // set only while PopupMenu shows it
    wxWeakRef<wxWindow> m_pMenuFocus;                 // the keyboard's control meanwhile
    wxPoint m_oMenuPlace = wxDefaultPosition;         // of the menu shown; screen coordinates
    bool m_bMenuUp = false;                           // true only while PopupMenu shows a menu
    VCM::CArray<CPerspective*> m_aPerspectives;       // registered, in registration order
    CPerspective* m_pActivePsp = nullptr;             // the selected one; null: none
};

} // namespace TARNIX::VWX
