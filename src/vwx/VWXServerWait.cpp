#include "vwx/VWXServerWait.h"

#include "vrm/VRMCancellableWait.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXMultiProgressDlg.h"

#include <wx/evtloop.h>
#include <wx/thread.h>

#include <chrono>

namespace TARNIX::VWX
{

namespace
{

constexpr long long kShowAfterMs = 1000;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One poll of a wait: lets the events run under the dialog; true once the user cancelled. seen:
// the dialog was there before (its going away, by its close box, is a cancel). A dialog not
// yet up is shown once the waits lasted long enough (shown: this scope did it).
bool Poll(bool& seen, bool& shown, long long startMs)
{
    CApplication& app = wxGetApp();
    CMultiProgressDlg* dialog = app.GetProgressWindowRaw();
    if (!dialog)
        return seen;
    seen = true;
    if (!shown && !dialog->IsShown() && NowMs() - startMs >= kShowAfterMs)
    {
        shown = true;
        dialog->ShowIfApplicable();
        dialog->CentreOnParent(wxBOTH);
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

CProgressServerWait::CProgressServerWait()
    : m_nStartMs(NowMs()),
      m_pWait(std::make_unique<VRM::CCancellableWait>(
          [this]()
          { return wxTheApp && wxIsMainThread() && Poll(m_bDialogSeen, m_bShown, m_nStartMs); }))
{
}

CProgressServerWait::~CProgressServerWait() = default;

bool CProgressServerWait::WasCancelled() const
{
    return m_pWait->WasCancelled();
}

} // namespace TARNIX::VWX
