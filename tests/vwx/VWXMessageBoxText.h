#pragma once

// What a message box says, for tests that answer and record the boxes a window opens.

#include "vwx/dialogs/VWXMsgBoxDialog.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <functional>
#include <string>

namespace TARNIX::TEST
{

// A message box's text: a plain box's message; else its static texts, whose wrapped lines are
// joined again (the boxes with a key hold no line breaks of their own).
inline std::string BoxText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return std::string(box->GetMessage().utf8_str());
    wxString text;
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += label->GetLabel();
            walk(child);
        }
    };
    walk(dialog);
    text.Replace("\n", " ");
    return std::string(text.utf8_str());
}

// A plain message box or one of the program's own.
inline bool IsMessageBox(wxDialog* dialog)
{
    return dynamic_cast<wxMessageDialog*>(dialog) || dynamic_cast<VWX::CMessageBoxDialog*>(dialog);
}

} // namespace TARNIX::TEST
