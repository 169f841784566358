#include "vwx/VWXDialog.h"

#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXImageFactory.h"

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

// The control that had the keyboard before the last modal dialog, until it has it back, and
// the idle rounds it may still wait for while its window takes input but does not show it.
wxWeakRef<wxWindow> s_oFocusReturn;
int s_nFocusReturnTries = 0;

// True when nothing is left to do for the control that had the keyboard: it has it back, it
// is gone, or another control or window took the focus meanwhile.
bool SettleFocusReturn()
{
    wxWindow* window = s_oFocusReturn.get();
    if (!window || (wxTheApp && wxTheApp->IsScheduledForDestruction(window)))
        return true;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == window || (focus && focus != TopOf(window)))
        return true;
    // The work started at the dialog's end may keep the window disabled a while.
    if (!window->IsEnabled() || !TopOf(window)->IsEnabled())
        return false;
    if (!window->IsShownOnScreen())
        return --s_nFocusReturnTries <= 0;
    window->SetFocus();
    return true;
}

void OnIdleReturnFocus(wxIdleEvent& event)
{
    event.Skip();
    if (!SettleFocusReturn())
        return;
    s_oFocusReturn = nullptr;
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_IDLE, &OnIdleReturnFocus);
}

// Gives the keyboard back to control at the next idle rounds, once its window takes input
// again. Disabling a window while a dialog runs over it (or while the work started at its end
// runs) leaves that window without a focused control: the arrows would reach nothing until
// the user clicked.
void ReturnFocusLater(wxWindow* control)
{
    if (!wxTheApp)
        return;
    s_oFocusReturn = control;
    s_nFocusReturnTries = 20;
    wxTheApp->Unbind(wxEVT_IDLE, &OnIdleReturnFocus);
    wxTheApp->Bind(wxEVT_IDLE, &OnIdleReturnFocus);
}

} // namespace

CDialog::CDialog(wxWindow* parent, int id, const VCM::CString& title, const wxPoint& position,
                 const wxSize& size, long style, const VCM::CString& name)
    : wxDialog(parent, id, title, position, size, style, name)
{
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
    wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
    if (!focused.get() || focused->IsTopLevel())
        if (CFrameBase* frame = app.GetFrame())
            if (wxWindow* control = frame->GetPopupMenuFocus())
                focused = control;
    if (focused.get() && (focused->IsTopLevel() || TopOf(focused.get()) == this))
        focused = nullptr;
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
        ReturnFocusLater(focused.get());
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
