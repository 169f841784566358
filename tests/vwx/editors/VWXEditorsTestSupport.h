#pragma once

// What the editors' tests share (a message box's text: VWXMessageBoxText.h).

#include "vwx/VWXMessageBoxText.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{

// Whether a message box offers Cancel.
inline bool BoxHasCancel(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return (box->GetMessageDialogStyle() & wxCANCEL) != 0;
    wxWindow* cancel = dialog->FindWindow(XRCID("btnCancel"));
    return cancel && cancel->IsShown();
}

} // namespace TARNIX::TEST
