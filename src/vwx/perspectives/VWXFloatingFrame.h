#pragma once

// A floating frame: a top-level window of its own that shows one view, one node's window or
// one raw window outside the main window. It is a frame and a perspective (type 6) at once,
// so everything that opens a window in a perspective can open it here.
//
// Life: hidden after construction, shown by one of the open operations, closing while a close
// request is handled, then pending delete (no longer counted as the active floating frame)
// until its next idle event destroys it. A modal frame disables every other top-level window
// from its construction until it closes.
//
// Menu commands and update-UI requests go to the main window's command routing first.

#include "vwx/perspectives/VWXPerspective.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

class wxWindowDisabler;

namespace TARNIX::VWX
{

class CDiffStatusbar;
class CDlgConfig;

class CFloatingFrame : public wxFrame, public CPerspective
{
public:
    explicit CFloatingFrame(bool modal);
    ~CFloatingFrame() override;

    using CPerspective::OpenRawWnd;
    using CPerspective::OpenWndDetail;
    using CPerspective::Refresh;
    void OpenWindow(CNodePtr node, int mode, unsigned int displayFlags) override;
    void OpenWndDetail(int kind, IWndDetail* view, const VCM::CString& title,
                       const VCM::CString& tip, EImageId image) override;
    void OpenRawWnd(int kind, wxWindow* window, const VCM::CString& title, const VCM::CString& tip,
                    EImageId image) override;
    // Moves the window into the frame and shows it there as the frame's one window.
    void OpenRawWindow(wxWindow* window, const VCM::CString& title, IWndDetail* view, CNodePtr);
    bool CloseWindow(wxWindow* window) override;
    CReposNodePtr GetReposNode() override { return CReposNodePtr(); }
    wxWindow* GetWxWnd() override { return this; }
    void HandleClose(wxCloseEvent& event) override;
    bool ProcessEvent(wxEvent& event) override;
    // Showing the frame remembers the control of its own that was given the keyboard while the
    // frame was being made: the toolkit gets it once the frame is brought to the front.
    bool Show(bool show = true) override;

    // The title of a frame that shows the node's window: the node's title, else (a kind that
    // keeps none) its text in the tree; empty for no node.
    static VCM::CString TitleOf(CNodePtr node);

    bool IsPendingDelete() const { return m_bPendingDelete; }
    CDiffStatusbar* GetDiffStatusBar() const { return m_pStatusBar; }
    bool IsModalFrame() const { return m_pDisabler != nullptr; }
    // The settings name the frame keeps its geometry under; empty before it was sized.
    VCM::CString GetSettingsName() const;

private:
    // Applies the stored geometry once, while the frame is not shown, under the settings name
    // of the view the frame hosts (null: none) and lays the frame's display area out to it.
    void ApplyInitialSize(IWndDetail* view);
    // The shown window of the frame, just shown, takes the keyboard unless a control of the
    // frame has it already. The program's record names it at once: what gives the keyboard
    // back afterwards (a pop-up menu's command, the busy cursor's end, a server call's
    // progress) finds it in the new window and leaves it there, and the frame, brought to the
    // front, keeps it.
    void TakeKeyboard(wxWindow* window);
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnCharHook(wxKeyEvent& event);

    CDiffStatusbar* m_pStatusBar = nullptr;        // the frame's status bar; owned by it
    std::unique_ptr<CDlgConfig> m_pSettings;       // made when the frame is first sized
    bool m_bClosing = false;                       // a close request is being handled
    bool m_bPendingDelete = false;                 // closed; destroyed at the next idle
    bool m_bShownOnce = false;                     // its first showing, which keeps its place
    std::unique_ptr<wxWindowDisabler> m_pDisabler; // held while a modal frame is open
    wxWeakRef<wxWindow> m_pShowFocus;   // had the keyboard as the frame was shown; until activated
    wxWeakRef<wxWindow> m_pOpenerFocus; // another window's control that had it as the frame was
                                        // made: it has it back when the frame goes
};

} // namespace TARNIX::VWX
