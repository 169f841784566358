#pragma once

// Typing a path into the toolkit's own file dialog as a user does: the dialog of the GTK port
// passes the modal hook twice for one showing (its own ShowModal and the dialog's it calls), and
// it takes its Save or Open button out of use until it has looked at what the name field holds,
// so a Return typed at once is lost. The path is typed once per showing, and Return waits for
// the button.

#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXToolkitFunction.h"

#include <wx/dialog.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{

// Whether the dialog is on screen and its accepting button (Save or Open) takes a Return.
inline bool FileDialogTakesReturn(wxDialog* dialog)
{
    using TButton = void* (*)(void*, int);
    using TState = int (*)(void*);
    static const TButton button =
        VWX::ToolkitFunction<TButton>("gtk_dialog_get_widget_for_response");
    static const TState sensitive = VWX::ToolkitFunction<TState>("gtk_widget_is_sensitive");
    static const TState mapped = VWX::ToolkitFunction<TState>("gtk_widget_get_mapped");
    void* widget = dialog->GetHandle();
    if (!button || !sensitive || !mapped || !widget)
        return dialog->IsShownOnScreen();
    void* accept = button(widget, -3); // GTK_RESPONSE_ACCEPT
    return mapped(widget) && accept && sensitive(accept);
}

// Types the path into the file dialog's name field over what it holds and Return once the
// dialog takes it; busy is the caller's, set while a call types (the second pass of the hook
// finds it set, or the dialog gone). False when the dialog never came to take the Return.
inline bool TypeIntoFileDialog(wxDialog* dialog, const wxString& path, bool& busy)
{
    if (busy)
        return true;
    busy = true;
    bool typed = false;
    wxUIActionSimulator keys;
    if (WaitUntil([dialog] { return dialog->IsShownOnScreen(); }, 20))
    {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(path.utf8_str());
        typed = WaitUntil([dialog] { return FileDialogTakesReturn(dialog); }, 20);
        if (typed)
            keys.Char(WXK_RETURN);
    }
    busy = false;
    return typed;
}

} // namespace TARNIX::TEST
