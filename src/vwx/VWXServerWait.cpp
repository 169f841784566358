#include "vwx/VWXServerWait.h"

#include "vrm/VRMCancellableWait.h"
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
bool Poll(bool& seen)
{
    CApplication& app = wxGetApp();
    CMultiProgressDlg* dialog = app.GetProgressWindowRaw();
    if (!dialog)
        return seen;
    seen = true;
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

CProgressServerWait::CProgressServerWait()
    : m_pWait(std::make_unique<VRM::CCancellableWait>(
          [this]() { return wxTheApp && wxIsMainThread() && Poll(m_bDialogSeen); }))
{
}

CProgressServerWait::~CProgressServerWait() = default;

bool CProgressServerWait::WasCancelled() const
{
    return m_pWait->WasCancelled();
}

} // namespace TARNIX::VWX
