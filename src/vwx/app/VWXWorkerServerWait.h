#pragma once

// The server waits of a background task's work part that the user can end with the progress
// dialog's Cancel (VRMCancellableWait.h). While it lives on the worker's thread, each wait of
// a server call there asks once per pump whether the dialog has a cancel pending (or was
// closed after it was seen) and then gives up with VRM::EProgressCancel, so an answer the
// server holds back never keeps the task, and the workspace it holds, waiting. The worker
// never touches a window: when one wait has lasted a second and the dialog is not up, it asks
// the GUI thread to show it, so the user has the Cancel to press.
//
// The work part catches what the waits throw (the core's operations catch EProgressCancel
// themselves and roll back); WasCancelled tells afterwards that the user ended it.

#include <atomic>
#include <chrono>
#include <memory>

namespace TARNIX::VRM
{
class CCancellableWait;
}

namespace TARNIX::VWX
{

class CWorkerServerWait
{
public:
    CWorkerServerWait();
    ~CWorkerServerWait();
    CWorkerServerWait(const CWorkerServerWait&) = delete;
    CWorkerServerWait& operator=(const CWorkerServerWait&) = delete;

    bool WasCancelled() const;

private:
    bool Poll();

    std::unique_ptr<VRM::CCancellableWait> m_pWait; // the thread's scope
    std::shared_ptr<std::atomic<bool>> m_pLive;     // false once the scope ended
    std::chrono::steady_clock::time_point m_tStart; // the scope's start
    bool m_bDialogSeen = false;                     // the progress dialog was there
    bool m_bShowAsked = false;                      // the GUI thread was asked to show it
};

} // namespace TARNIX::VWX
