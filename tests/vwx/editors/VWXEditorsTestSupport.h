#pragma once

// What the editors' tests share.

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{

// The text of a message box: the toolkit's, or the program's own with a never-ask-again box.
inline wxString BoxText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return box->GetMessage();
    if (auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("stcMessage"))))
        return text->GetLabel();
    return wxString();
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
