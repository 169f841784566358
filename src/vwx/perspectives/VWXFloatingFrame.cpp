#include "vwx/perspectives/VWXFloatingFrame.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{

CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

} // namespace

CFloatingFrame::CFloatingFrame(bool modal)
    : wxFrame(wxGetApp().GetVisibleFrame(), wxID_ANY, wxEmptyString, wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      CPerspective(PSP_FLOATING, VCM::CString(), IMAGE_NONE, 5)
{
    Hide();
    m_pOpenerFocus = wxGetApp().GetKeyboardControl();
    if (CFrameBase* frame = Frame())
        frame->RegisterFloatingFrame(this);
    wxGetApp().EnableWindowsAfterYield(true);
    if (modal)
        m_pDisabler = std::make_unique<wxWindowDisabler>(this);
    m_pStatusBar = new CDiffStatusbar(this);
    SetStatusBar(m_pStatusBar);
    if (CFrameBase* frame = Frame())
        SetIcons(frame->GetImageFactory()->GetTarnixIcon());
    RefreshWnd();
    // The new status bar shows the counts of the messages logged before it was made.
    if (CFrameBase* frame = Frame())
        frame->NotifyLogChanges();

    Bind(wxEVT_MENU, &CFloatingFrame::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    // Buttons of the program's commands only: the buttons of a dialog hosted here keep theirs.
    Bind(wxEVT_BUTTON, &CFloatingFrame::OnCmd, this, ROUTED_FIRST_COMMAND, ROUTED_LAST_COMMAND);
    Bind(wxEVT_UPDATE_UI, &CFloatingFrame::OnUpdateUI, this, ROUTED_FIRST_COMMAND,
         ROUTED_LAST_COMMAND);
    Bind(wxEVT_ACTIVATE, &CFloatingFrame::OnActivate, this);
    Bind(wxEVT_CLOSE_WINDOW, &CFloatingFrame::OnClose, this);
    Bind(wxEVT_IDLE, &CFloatingFrame::OnIdle, this);
    Bind(wxEVT_CHAR_HOOK, &CFloatingFrame::OnCharHook, this);
}

void CFloatingFrame::OnCharHook(wxKeyEvent& event)
{
    // A page to read (Getting Started, a help page) closes with Escape or Ctrl+W, as a
    // dialog would; so does any other window opened in a frame of its own with Escape (a
    // view's own refusal to close still holds), except while the keyboard is in a text box,
    // where Escape belongs to the text (a label being edited, a search typed).
    IWndDetail* view = GetDisplayIWnd();
    const bool page = view && view->GetType() == IWndDetail::WND_HOME_PAGE;
    const int key = event.GetKeyCode();
    const bool escape = key == WXK_ESCAPE && !event.HasAnyModifiers();
    const bool ctrlW = (key == 'W' || key == 'w') && event.GetModifiers() == wxMOD_CONTROL;
    const wxWindow* focus = wxWindow::FindFocus();
    const bool inText = focus && (dynamic_cast<const wxTextEntry*>(focus) ||
                                  dynamic_cast<const wxTextCtrl*>(focus));
    if ((page && (escape || ctrlW)) || (escape && !inText))
    {
        Close();
        return;
    }
    event.Skip();
}

CFloatingFrame::~CFloatingFrame()
{
    // A frame destroyed without a close (the main window's end) still gives the other
    // windows back.
    m_pDisabler.reset();
    if (CFrameBase* frame = Frame())
        frame->UnregisterFloatingFrame(this);
    if (wxWindow* opener = m_pOpenerFocus.get(); opener && wxGetTopLevelParent(opener) != this)
        wxGetApp().ReturnFocusLater(opener, true);
}

VCM::CString CFloatingFrame::TitleOf(CNodePtr node)
{
    if (!node.IsOk())
        return VCM::CString();
    // Many kinds keep no title of their own (a stream, a folder of a stream or of streams):
    // their text in the tree names them.
    VCM::CString title = node->GetTitle();
    if (title.IsEmpty())
        title = node->GetTreeTxt();
    return title;
}

VCM::CString CFloatingFrame::GetSettingsName() const
{
    return m_pSettings ? m_pSettings->GetKey() : VCM::CString();
}

void CFloatingFrame::ApplyInitialSize(IWndDetail* view)
{
    if (IsShown() || m_pSettings)
        return;
    VCM::CString name;
    if (view)
        name = view->GetFloatingDlgName();
    if (name.empty())
        name = L"Generic";
    m_pSettings = std::make_unique<CDlgConfig>(name, 0, 0);
    m_pSettings->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_LARGE);
    // The display area follows at once, though the frame is hidden: a window laid out in it
    // from now on gets the frame's size, not the first one of a frame just made.
    Layout();
}

void CFloatingFrame::OpenWindow(CNodePtr node, int mode, unsigned int displayFlags)
{
    if (mode < LAUNCH_CURRENT || mode > LAUNCH_CURRENT_FIXED)
        return;
    // A frame just made is a few pixels large: the view is made and filled in it at a size of
    // use, which the remembered geometry replaces below.
    if (!IsShown() && !m_pSettings)
    {
        SetSize(FromDIP(wxSize(800, 600)));
        Layout();
    }
    // The frame shows the node in itself: a float request opens it here, not in yet
    // another frame.
    CPerspective::OpenWindow(node, mode == LAUNCH_FLOAT ? LAUNCH_CURRENT : mode, displayFlags);
    ApplyInitialSize(GetDisplayIWnd());
    if (node.IsOk())
    {
        SetTitle(TitleOf(node));
        if (CFrameBase* frame = Frame())
            SetIcons(frame->GetIconFromID(node->GetTreeImage(true)));
    }
    Show();
    if (IsIconized())
        Iconize(false);
    if (IsMaximized())
    {
        Maximize(false);
        Maximize(true);
    }
    if (IWndDetail* view = GetDisplayIWnd())
        TakeKeyboard(view->GetWxWnd());
    if (IsEnabled() && mode != LAUNCH_FLOAT)
        wxGetApp().AddDeferredWindowRaise(this);
}

void CFloatingFrame::OpenWndDetail(int, IWndDetail* view, const VCM::CString& title,
                                   const VCM::CString&, EImageId image)
{
    if (!view)
        return;
    SetTitle(title);
    if (CFrameBase* frame = Frame())
        SetIcons(frame->GetIconFromID(image));
    OpenRawWindow(view->GetWxWnd(), title, view, CNodePtr());
    // The shown window refused to go: the view was given up.
    if (GetDisplayIWnd() != view)
        return;
    view->GetWxWnd()->Show();
    view->PopulateIfNecessary(true);
    Show();
    wxGetApp().AddDeferredWindowRaise(this);
}

void CFloatingFrame::OpenRawWnd(int, wxWindow* window, const VCM::CString& title,
                                const VCM::CString&, EImageId)
{
    OpenRawWindow(window, title, nullptr, CNodePtr());
}

void CFloatingFrame::OpenRawWindow(wxWindow* window, const VCM::CString& title, IWndDetail* view,
                                   CNodePtr)
{
    if (!window)
        return;
    // The frame has its size before the window is laid out in it. A window that comes from
    // elsewhere (a notebook's page) is laid out already: one pass at the small size of a frame
    // just made would squeeze it for good (a splitter moves its sash up to fit its lower pane
    // in, and keeps it there when the frame grows).
    ApplyInitialSize(view);
    window->Reparent(GetContainingWnd());
    if (view)
        CPerspective::OpenWndDetail(view);
    else
        CPerspective::OpenRawWnd(window);
    SetTitle(title);
    Show();
    TakeKeyboard(window);
}

void CFloatingFrame::TakeKeyboard(wxWindow* window)
{
    // A control of its own given the keyboard while the window was made keeps it.
    if (wxWindow* focus = wxWindow::FindFocus();
        focus && focus != this && wxGetTopLevelParent(focus) == this)
        return;
    if (!window || window == this || wxGetTopLevelParent(window) != this || !IsShown())
        return;
    window->SetFocus();
}

bool CFloatingFrame::CloseWindow(wxWindow* window)
{
    DoNavigateAway(window);
    SetDisplayIWnd(nullptr);
    // Possibly called from the hosted window's own handler: the frame goes at idle time.
    Hide();
    m_pDisabler.reset();
    // The keyboard goes back to the opener now, not only once the frame is gone: the work the
    // close starts (the update after a submit, its progress) takes the opener for the control
    // to give the keyboard back to, not the hidden frame's.
    if (wxWindow* opener = m_pOpenerFocus.get(); opener && wxGetTopLevelParent(opener) != this)
        wxGetApp().ReturnFocusLater(opener, true);
    if (CFrameBase* frame = Frame())
        frame->UnregisterFloatingFrame(this);
    if (!wxTheApp->IsScheduledForDestruction(this))
        Destroy();
    return true;
}

void CFloatingFrame::HandleClose(wxCloseEvent& event)
{
    if (!Close(false) && event.CanVeto())
        event.Veto(true);
}

bool CFloatingFrame::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU || type == wxEVT_UPDATE_UI)
        if (CFrameBase* frame = Frame())
            if (wxWindow* main = frame->GetFrameWindow())
                if (main != this && main->GetEventHandler()->ProcessEvent(event))
                    return true;
    return wxFrame::ProcessEvent(event);
}

void CFloatingFrame::OnCmd(wxCommandEvent& event)
{
    HandleCmd(event.GetId());
}

void CFloatingFrame::OnUpdateUI(wxUpdateUIEvent& event)
{
    HandleUpdateUI(event);
}

void CFloatingFrame::OnActivate(wxActivateEvent& event)
{
    if (CFrameBase* frame = Frame())
        frame->ActivateFloatingFrame(event.GetActive() && !m_bPendingDelete ? this : nullptr);
    // The control given the keyboard while the frame was being made (before it was shown, or
    // while a server call's progress held the windows) has it in the program's record alone,
    // or the toolkit gave the frame's first control the keyboard as it showed the frame: the
    // control gets it now, or typed keys would reach nothing (or the wrong control) until a
    // click.
    if (event.GetActive() && !m_bPendingDelete)
    {
        wxWindow* focus = m_pShowFocus.get();
        m_pShowFocus = nullptr;
        if (!focus || !focus->IsShownOnScreen() || !focus->IsEnabled())
            focus = wxWindow::FindFocus();
        if (focus && focus != this && wxGetTopLevelParent(focus) == this)
            focus->SetFocus();
        else if (IWndDetail* view = GetDisplayIWnd())
            TakeKeyboard(view->GetWxWnd());
    }
    event.Skip();
}

bool CFloatingFrame::Show(bool show)
{
    if (show && !IsShown())
    {
        if (wxWindow* focus = wxWindow::FindFocus();
            focus && focus != this && wxGetTopLevelParent(focus) == this)
            m_pShowFocus = focus;
        // The place the frame was given (centred on the window it was opened from, or its
        // stored one) is where it stands once shown, whatever place a window manager chooses
        // for a new window (a corner of the screen), at the size the toolkit showed it with.
        const bool keep = m_pSettings && !m_bShownOnce;
        const wxPoint place = GetPosition();
        m_bShownOnce = true;
        const bool result = wxFrame::Show(show);
        if (keep)
            KeepPlaceOnceShown(this, place);
        return result;
    }
    return wxFrame::Show(show);
}

void CFloatingFrame::OnClose(wxCloseEvent& event)
{
    if (m_bClosing || m_bPendingDelete)
        return;
    m_bClosing = true;
    if (IWndDetail* view = GetDisplayIWnd())
        if (wxWindow* window = view->GetWxWnd())
            if (!AskWindowToClose(window, !event.CanVeto()) && event.CanVeto())
            {
                // A window without a close handler of its own agrees; only a handler that
                // vetoes keeps the frame.
                event.Veto(true);
                m_bClosing = false;
                return;
            }
    if (CFrameBase* frame = Frame())
        frame->UnregisterFloatingFrame(this);
    m_pDisabler.reset();
    if (m_pSettings)
        m_pSettings->Finalise(static_cast<wxTopLevelWindow*>(this));
    m_bPendingDelete = true;
    m_bClosing = false;
    Hide();
    wxWakeUpIdle();
}

void CFloatingFrame::OnIdle(wxIdleEvent&)
{
    if (m_bPendingDelete && !wxTheApp->IsScheduledForDestruction(this))
        Destroy();
}

} // namespace TARNIX::VWX
