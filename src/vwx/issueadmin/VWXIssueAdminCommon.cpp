/*
 * Shows the refusals, errors and warnings of the issue administration dialogs and runs their
 * server calls so that a failed one comes with a message.
 */
#include "vwxissueadmin/VWXIssueAdminCommon.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

void AdminRefuse(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

void AdminError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

void AdminWarning(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

bool AdminCall(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
               const std::function<void()>& call, VCM::CString& error)
{
    // Cleared first, so that text left from an earlier call cannot be taken for this one's.
    error.clear();
    if (RunUsersCall(proxy, text, call, &error))
        return true;
    // A failure without text is reported as a cancel, so callers can show the error as it is.
    if (error.IsEmpty())
        error = L"The server call was cancelled.";
    return false;
}

} // namespace TARNIX::VWX
