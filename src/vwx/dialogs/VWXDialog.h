#pragma once

// The base of every dialog: its modal run keeps the main window's stack of modal dialogs in
// step (so that a busy cursor disables the dialog on top while background work runs), ends a
// stale busy cursor and has the dialog raised once shown; once it is closed, the control that
// had the keyboard before (or the one that a pop-up menu whose command opened it was shown
// for) has it again as soon as its window takes input. CWindow::AttachCtrl puts a control made
// in code in place of a placeholder of an XRC layout. F1 presses the dialog's Help button, when it
// has one that takes input.

#include "vcm/VCMString.h"

#include <wx/dialog.h>

namespace TARNIX::VWX
{

class CDialog : public wxDialog
{
public:
    // No window yet: the caller loads it from its layout resource.
    CDialog();
    CDialog(wxWindow* parent, int id, const VCM::CString& title, const wxPoint& position,
            const wxSize& size, long style, const VCM::CString& name);

    int ShowModal() override;
    virtual void OnPreModal() {}
    virtual void OnPostModal(int) {}
    // A close asked while the dialog is being shown, before its modal loop runs (a first
    // page or control that reads from the server pumps the events, so Cancel or Escape can
    // come then), is kept and done once the loop runs: asked earlier, the toolkit would drop
    // it and the dialog stay open.
    void EndModal(int retCode) override;
    bool Show(bool show = true) override;

private:
    // The toolkit's showing or hiding, the first showing of ShowModal included.
    bool ShowNow(bool show);
    void OnCharHook(wxKeyEvent& event);

    bool m_bStarting = false; // ShowModal has not shown the dialog yet
    bool m_bOpening = false;  // ShowModal is showing it, before its modal loop runs
    bool m_bEndAsked = false; // EndModal came meanwhile, with the code below
    int m_nEndCode = 0;
};

// Keeps a dialog on the main window's modal stack for the guard's lifetime.
class CDialogShowModalHelper
{
public:
    explicit CDialogShowModalHelper(wxWindow* dialog);
    ~CDialogShowModalHelper();
    CDialogShowModalHelper(const CDialogShowModalHelper&) = delete;
    CDialogShowModalHelper& operator=(const CDialogShowModalHelper&) = delete;

private:
    bool m_bRegistered; // a main window took the dialog
};

class CWindow
{
public:
    CWindow() = delete;
    // Puts control in place of the placeholder of that name among the children of the
    // control's parent; nothing for a null control or a name without a placeholder.
    static void AttachCtrl(const wchar_t* placeholderName, wxWindow* control);
};

} // namespace TARNIX::VWX
