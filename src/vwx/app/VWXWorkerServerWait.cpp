/*
 * Decides for a worker thread's server waits whether to give up, by asking the progress dialog.
 * Poll is the callback of the wait scope and runs on the worker. Showing the dialog is queued to
 * the GUI thread.
 */
#include "vwx/app/VWXWorkerServerWait.h"

#include "vrm/VRMCancellableWait.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"

namespace TARNIX::VWX
{

namespace
{
constexpr auto kShowAfter = std::chrono::milliseconds(1000);
} // namespace

CWorkerServerWait::CWorkerServerWait()
    : m_pWait(std::make_unique<VRM::CCancellableWait>([this]() { return Poll(); })),
      m_pLive(std::make_shared<std::atomic<bool>>(true)), m_tStart(std::chrono::steady_clock::now())
{
}

CWorkerServerWait::~CWorkerServerWait()
{
    m_pLive->store(false);
}

bool CWorkerServerWait::WasCancelled() const
{
    return m_pWait->WasCancelled();
}

bool CWorkerServerWait::Poll()
{
    if (!wxTheApp)
        return false;
    // Only asked, never touched: the dialog answers from another thread by trying its lock.
    CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
    // No dialog yet means carry on; no dialog after one was seen means it was closed, which counts
    // as a cancel.
    if (!dialog)
        return m_bDialogSeen;
    m_bDialogSeen = true;
    if (dialog->IsPendingCancel())
        return true;
    // The second runs from the construction of this object, and the flag limits it to one request.
    if (!m_bShowAsked && std::chrono::steady_clock::now() - m_tStart >= kShowAfter)
    {
        m_bShowAsked = true;
        // The queued call holds its own share of the flag and not this object, which may be gone
        // by the time it runs.
        std::shared_ptr<std::atomic<bool>> live = m_pLive;
        wxTheApp->CallAfter(
            [live]
            {
                if (!live->load())
                    return;
                if (CMultiProgressDlg* shown = wxGetApp().GetProgressWindowRaw())
                    if (!shown->IsShown())
                    {
                        shown->ShowIfApplicable();
                        shown->CentreOnParent(wxBOTH);
                    }
            });
    }
    return false;
}

} // namespace TARNIX::VWX
