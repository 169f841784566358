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
#include <functional>
#include <memory>

namespace TARNIX::VRM
{
class CCancellableWait;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VWX
{

class CProgressServerWait
{
public:
    // showAfterMs: 0 leaves the dialog to the proxy's progress; otherwise a wait that lasts
    // that long by the program's clock (VRMClock.h) shows the dialog, hidden until then, so
    // that a quick answer never flashes it (and never moves the focus), and an answer the
    // server holds back never leaves the window without its Cancel.
    explicit CProgressServerWait(unsigned int showAfterMs = 1000);
    ~CProgressServerWait();
    CProgressServerWait(const CProgressServerWait&) = delete;
    CProgressServerWait& operator=(const CProgressServerWait&) = delete;

    bool WasCancelled() const;

private:
    bool m_bDialogSeen = false;                     // the progress dialog was there
    uint64_t m_nShowAt = 0;                         // clock time to show it; 0: never
    std::unique_ptr<VRM::CCancellableWait> m_pWait; // the thread's scope
};

// A short server lookup of the GUI thread (a stream or an item by its ID, a list a menu needs),
// made cancellable. Inside a cancellable wait the caller opened already, the lookup simply runs
// and its cancel reaches the caller (as VRM::EProgressCancel). Otherwise it runs under the
// connection's progress with Cancel, shown once the lookup has lasted 300 ms, and a wait of its
// own; false then when the user cancelled (nothing is said), true when the lookup ran to its
// end. Off the GUI thread the lookup runs as it is.
bool RunCancellableLookup(VRM::IConnectionProxyBase* connection, const wchar_t* text,
                          const std::function<void()>& lookup);

} // namespace TARNIX::VWX
