#include "vwx/VWXServerWait.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXMultiProgressDlg.h"

#include <wx/evtloop.h>
#include <wx/thread.h>

namespace TARNIX::VWX
{

namespace
{

// One poll of a wait: lets the events run under the dialog; true once the user cancelled. seen:
// the dialog was there before (its going away, by its close box, is a cancel).
// showAt: the clock time from which a hidden dialog is shown; 0 never.
bool Poll(bool& seen, uint64_t showAt)
{
    CApplication& app = wxGetApp();
    CMultiProgressDlg* dialog = app.GetProgressWindowRaw();
    if (!dialog)
        return seen;
    seen = true;
    if (showAt != 0 && !dialog->IsShown() && !app.ProcessingEvents() &&
        VRM::ClockNowMicroseconds() >= showAt)
    {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && !loop->IsYielding())
        {
            dialog->ShowIfApplicable();
            dialog->CentreOnParent(wxBOTH);
        }
    }
    if (dialog->IsShown() && app.IsProgressDlgActive() && !app.ProcessingEvents())
    {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && !loop->IsYielding())
            app.YieldForProcessEvents();
        dialog = app.GetProgressWindowRaw();
        if (!dialog)
            return true;
    }
    return dialog->IsPendingCancel();
}

} // namespace

CProgressServerWait::CProgressServerWait(unsigned int showAfterMs)
    : m_nShowAt(showAfterMs == 0 ? 0 : VRM::ClockNowMicroseconds() + uint64_t(showAfterMs) * 1000),
      m_pWait(std::make_unique<VRM::CCancellableWait>(
          [this]() { return wxTheApp && wxIsMainThread() && Poll(m_bDialogSeen, m_nShowAt); }))
{
}

CProgressServerWait::~CProgressServerWait() = default;

bool CProgressServerWait::WasCancelled() const
{
    return m_pWait->WasCancelled();
}

bool RunCancellableLookup(VRM::IConnectionProxyBase* connection, const wchar_t* text,
                          const std::function<void()>& lookup)
{
    if (VRM::CCancellableWait::IsOpen() || !connection || !wxTheApp || !wxIsMainThread())
    {
        lookup();
        return true;
    }
    bool cancelled = false;
    try
    {
        connection->OnProgressBegin(text, 0, true, false);
    }
    catch (VRM::EProgressCancel&)
    {
        // A cancel still pending from before: nothing is asked.
        connection->OnProgressEnd();
        return false;
    }
    try
    {
        CProgressServerWait waits(300);
        try
        {
            lookup();
        }
        catch (VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        // A wait that a callee caught was cancelled all the same.
        cancelled = cancelled || waits.WasCancelled();
    }
    catch (...)
    {
        connection->OnProgressEnd();
        throw;
    }
    connection->OnProgressEnd();
    return !cancelled;
}

} // namespace TARNIX::VWX
