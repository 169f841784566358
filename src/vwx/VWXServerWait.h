#pragma once

// The GUI thread's cancellable wait on the server (VRMCancellableWait.h) under the program's
// one progress dialog. While it lives, every wait of a server call on the GUI thread lets the
// program's events run once per pump, so the windows repaint and the dialog takes its Cancel,
// and ends with VRM::EProgressCancel once the user cancelled: Cancel, Escape, or the dialog's
// close box. Events run only while the progress dialog is up and keeps the other windows
// disabled, never inside another yield or inside idle time; without the dialog the waits run
// as before and are never cancelled.
//
// The caller keeps the proxy's progress up (with Cancel allowed) for the scope's length,
// catches what the waits throw, and asks WasCancelled afterwards: a wait that a callee caught
// was cancelled all the same.

#include <cstdint>
#include <memory>

namespace TARNIX::VRM
{
class CCancellableWait;
}

namespace TARNIX::VWX
{

class CProgressServerWait
{
public:
    // showAfterMs: 0 leaves the dialog to the proxy's progress; otherwise a wait that lasts
    // that long by the program's clock (VRMClock.h) shows the dialog, hidden until then, so
    // that a quick answer never flashes it (and never moves the focus).
    explicit CProgressServerWait(unsigned int showAfterMs = 0);
    ~CProgressServerWait();
    CProgressServerWait(const CProgressServerWait&) = delete;
    CProgressServerWait& operator=(const CProgressServerWait&) = delete;

    bool WasCancelled() const;

private:
    bool m_bDialogSeen = false;                     // the progress dialog was there
    uint64_t m_nShowAt = 0;                         // clock time to show it; 0: never
    std::unique_ptr<VRM::CCancellableWait> m_pWait; // the thread's scope
};

} // namespace TARNIX::VWX
