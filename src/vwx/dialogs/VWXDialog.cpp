#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXWindowPlace.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// The window whose keyboard focus a control had: its top-level parent.
wxWindow* TopOf(wxWindow* window)
{
    return window ? wxGetTopLevelParent(window) : nullptr;
}

// The Help button of a dialog: a property sheet's (wxID_HELP) or a wizard's ("btnHelp"); null
// when it has none that is shown and enabled.
wxButton* HelpButton(wxWindow* dialog)
{
    for (const int id : {static_cast<int>(wxID_HELP), static_cast<int>(XRCID("btnHelp"))})
        if (auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id)))
            if (button->IsShown() && button->IsEnabled())
                return button;
    return nullptr;
}

} // namespace

CDialog::CDialog()
{
    Bind(wxEVT_CHAR_HOOK, &CDialog::OnCharHook, this);
}

CDialog::CDialog(wxWindow* parent, int id, const VCM::CString& title, const wxPoint& position,
                 const wxSize& size, long style, const VCM::CString& name)
    : wxDialog(parent, id, title, position, size, style, name)
{
    Bind(wxEVT_CHAR_HOOK, &CDialog::OnCharHook, this);
}

void CDialog::OnCharHook(wxKeyEvent& event)
{
    // F1 is the key of help everywhere: in a dialog it asks for the help of that dialog (and of
    // its page shown), as its Help button does; the main window's F1 never reaches a modal one.
    if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers())
        if (wxButton* help = HelpButton(this))
        {
            // Pressed once the key is over: the help viewer holds the keyboard in a loop of its
            // own over a modal dialog, and run inside the key's handler GTK would hand the
            // key's release to a viewer already gone (and complain).
            wxWeakRef<wxButton> button(help);
            CallAfter(
                [button]
                {
                    if (wxButton* pressed = button.get())
                    {
                        wxCommandEvent click(wxEVT_BUTTON, pressed->GetId());
                        click.SetEventObject(pressed);
                        pressed->GetEventHandler()->ProcessEvent(click);
                    }
                });
            return;
        }
    event.Skip();
}

int CDialog::ShowModal()
{
    CApplication& app = wxGetApp();
    if (!GetIcon().IsOk())
        if (CFrameBase* frame = app.GetFrame())
        {
            const wxIconBundle& icons = frame->GetImageFactory()->GetTarnixIcon();
            if (!icons.IsEmpty())
                SetIcons(icons);
        }
    // The control that has the keyboard now gets it back at the end; a command of a pop-up
    // menu runs while the menu holds the focus: the control it was opened on.
    wxWeakRef<wxWindow> focused(app.GetKeyboardControl());
    if (focused.get() && TopOf(focused.get()) == this)
    {
        // Focused as it was made: the control before it, or the one a menu was opened on.
        CFrameBase* frame = app.GetFrame();
        focused = frame ? frame->GetPopupMenuFocus() : nullptr;
    }
    CDialogShowModalHelper registration(this);
    OnPreModal();
    app.EnableWindowsAfterYield(false);
    app.AddDeferredWindowRaise(this);
    m_bStarting = true;
    m_bEndAsked = false;
    const int result = wxDialog::ShowModal();
    m_bStarting = false;
    OnPostModal(result);
    if (focused.get())
        app.ReturnFocusLater(focused.get());
    return result;
}

void CDialog::EndModal(int retCode)
{
    if (m_bOpening)
    {
        m_bEndAsked = true;
        m_nEndCode = retCode;
        return;
    }
    wxDialog::EndModal(retCode);
}

bool CDialog::Show(bool show)
{
    // The place the dialog was given (centred on its owner, or its stored one) is where it
    // stands once shown, whatever place the window manager chose for a new window. It is
    // kept at the size it has once the toolkit showed it: a layout fitted before then is
    // fitted again as the dialog shows, and the size from before would grow it afterwards.
    if (show && !IsShown())
    {
        const wxPoint place = GetPosition();
        const bool result = ShowNow(show);
        KeepPlaceOnceShown(this, place);
        return result;
    }
    return ShowNow(show);
}

bool CDialog::ShowNow(bool show)
{
    if (!show || !m_bStarting)
        return wxDialog::Show(show);
    // The first showing of ShowModal, before the toolkit's modal loop runs: a close kept
    // meanwhile comes once the loop runs.
    m_bStarting = false;
    m_bOpening = true;
    const bool result = wxDialog::Show(show);
    m_bOpening = false;
    if (m_bEndAsked)
    {
        m_bEndAsked = false;
        const int code = m_nEndCode;
        wxWeakRef<CDialog> self(this);
        CallAfter(
            [self, code]()
            {
                if (self.get() && self->IsModal())
                    self->EndModal(code);
            });
    }
    return result;
}

CDialogShowModalHelper::CDialogShowModalHelper(wxWindow* dialog) : m_bRegistered(false)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->RunModalDialog(dialog);
        m_bRegistered = true;
    }
}

CDialogShowModalHelper::~CDialogShowModalHelper()
{
    if (!m_bRegistered)
        return;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->EndModalDialog();
}

void CWindow::AttachCtrl(const wchar_t* placeholderName, wxWindow* control)
{
    if (!control)
        return;
    wxXmlResource::Get()->AttachUnknownControl(placeholderName, control, nullptr);
}

} // namespace TARNIX::VWX
