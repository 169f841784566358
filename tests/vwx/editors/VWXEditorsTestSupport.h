#pragma once

// What the editors' tests share.

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{

// The text of a message box: the toolkit's, or the program's own with a never-ask-again box
// (whose label wraps: its line breaks read as blanks).
inline wxString BoxText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    wxString label;
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("stcMessage"))))
        label = text->GetLabel();
    label.Replace(L"\n", L" ");
    return label;
}

// Whether a message box offers Cancel.
inline bool BoxHasCancel(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return (box->GetMessageDialogStyle() & wxCANCEL) != 0;
    wxWindow* cancel = dialog->FindWindow(XRCID("btnCancel"));
    return cancel && cancel->IsShown();
}

} // namespace TARNIX::TEST
