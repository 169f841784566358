/*
 * Answers a keyed box from its stored settings before it is shown, and stores the answer
 * afterwards if the check box is ticked.
 */
#include "vwx/dialogs/VWXMsgBox.h"

#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/defs.h>

namespace TARNIX::VWX
{

bool CMessageBox::Initialise(int& result)
{
    if (GetKey().empty())
        return false;
    CDlgConfig config(GetKey(), 0, 0);
    bool show = true;
    config.Read(L"show", &show, true);
    if (show)
    {
        AddCheckbox(kDontShowAgainCheckbox, _("Don't show this dialog again"), false);
        return false;
    }
    long stored = 0;
    // A stored No counts only if this box has a No button; an OK-only box with the same key
    // answers OK.
    if (config.Read(L"retcode", &stored) && stored == wxID_NO && (GetStyle() & wxNO))
        result = wxID_NO;
    else
        result = (GetStyle() & wxOK) ? wxID_OK : wxID_YES;
    return true;
}

void CMessageBox::Finalise(int result)
{
    // Cancel is not remembered.
    if (result != wxID_YES && result != wxID_OK && result != wxID_NO)
        return;
    if (GetKey().empty() || !GetCheckboxValue(kDontShowAgainCheckbox))
        return;
    CDlgConfig config(GetKey(), 0, 0);
    config.Write(L"show", false);
    config.Write(L"retcode", static_cast<long>(result));
}

} // namespace TARNIX::VWX
