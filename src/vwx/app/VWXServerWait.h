#pragma once

// The one wait of the GUI thread on the server, or on work that ends elsewhere (a background
// task, a thread), under the program's one progress dialog. Every nested event loop and every
// pump of the program's windows is this class; nothing else runs the events from inside a
// handler.
//
// What holds while a wait lives:
// 1. Input never reaches the windows that were there when the wait began, shown or hidden (a
//    wizard its Finish closed before the work waits): clicks, keys, menu
//    and tool commands and close requests posted or sent to them are dropped, from the wait's
//    first moment. The progress dialog, the wait's own window and the windows opened while it
//    runs (a message its work shows) take input as usual.
// 2. A Cancel click (the stock Cancel, a layout's "btnCancel", the button Escape presses),
//    Escape or a close request that such a window gets is the user's cancel: every wait
//    running ends cancelled, the progress dialog is told (so a background task's waits end
//    too), and the event itself is handed back to its window, once per window and only while
//    that window is shown, when the outermost wait has ended; so a dialog that waited closes
//    with the user's Cancel, never twice, and a second OK or a menu command never runs inside
//    the wait.
// 3. The windows keep painting: in Run all along; in a server wait from its first moment,
//    before its progress dialog is up by their paints and the user's input alone (the input
//    of 1 and 2 is taken as it comes, so that Escape cancels from the first moment, while the
//    windows still take it; other input, posted events and commands never run inside the
//    caller of a quick answer), then all the events once per pump of the call; never inside
//    another yield or inside idle time.
// 4. The caller gets one answer: WasCancelled, or Run's outcome.
//
// As a server scope (the waits of the thread's server calls, VRMCancellableWait.h) each wait
// of a call ends with VRM::EProgressCancel once the user cancelled: Cancel, Escape, or the
// dialog's close box. The caller keeps the proxy's progress up (with Cancel allowed) for the
// scope's length, catches what the waits throw, and asks WasCancelled afterwards: a wait that
// a callee caught was cancelled all the same.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

namespace TARNIX::VRM
{
class CCancellableWait;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

class wxDialog;
class wxGUIEventLoop;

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

    // A server wait of the scope was cancelled, or the user cancelled the wait.
    bool WasCancelled() const;

    enum TEnd
    {
        WAIT_FINISHED,  // Finish was called
        WAIT_CANCELLED, // the user cancelled (only when Run was told to end at the cancel)
    };
    // Runs the program's events until Finish is called (at once when it was already). own:
    // the wait's own window, which keeps its input (null: none). The other windows that were
    // there are disabled meanwhile and still paint. endAtCancel: the user's cancel ends the
    // run too (the work goes on without a waiter and must hold what it needs).
    TEnd Run(wxWindow* own, bool endAtCancel);
    // Shows own, the wait's own window, modally and answers its end code: the same wait as
    // Run's, the window ending it itself; the user's cancel in another window presses own's
    // Cancel (its escape button), or ends it with wxID_CANCEL when it has none.
    int RunModal(wxDialog* own);
    // Ends Run; on the GUI thread only.
    void Finish();
    // The user's cancel from the wait's own window; ends Run when it ends at the cancel.
    void Cancel();
    bool IsFinished() const { return m_bFinished; }

    // Whether a wait runs on the GUI thread.
    static bool IsWaiting();
    // Lets the windows paint what they have to, and nothing else: no input, posted event or
    // command runs (the GUI thread only; nothing inside another yield).
    static void Repaint();

private:
    friend class CWaitGuard;
    void OnUserCancel();

    bool m_bDialogSeen = false;                     // the progress dialog was there
    bool m_bUserCancel = false;                     // the user cancelled this wait
    bool m_bFinished = false;                       // Finish was called
    bool m_bEndAtCancel = false;                    // Run ends at the user's cancel
    uint64_t m_nShowAt = 0;                         // clock time to show it; 0: never
    wxWindow* m_pOwn = nullptr;                     // the wait's own window, input kept
    wxGUIEventLoop* m_pLoop = nullptr;              // Run's loop while it runs
    wxDialog* m_pModal = nullptr;                   // RunModal's window while it runs
    std::vector<wxWeakRef<wxWindow>> m_aBlocked;    // top-level windows there at the start
    std::unique_ptr<VRM::CCancellableWait> m_pWait; // the thread's scope
};

// Brackets what a list asks of its nodes to draw a row. A row is drawn from what its node
// holds: a server lookup inside would disable and enable the windows, which draws the row
// again, and so on for ever. The lookups check it (a fault in a debug build).
class CDrawingRowScope
{
public:
    CDrawingRowScope() { ++s_nDepth; }
    ~CDrawingRowScope() { --s_nDepth; }
    CDrawingRowScope(const CDrawingRowScope&) = delete;
    CDrawingRowScope& operator=(const CDrawingRowScope&) = delete;
    static bool IsDrawing() { return s_nDepth > 0; }

private:
    static int s_nDepth; // GUI thread only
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
