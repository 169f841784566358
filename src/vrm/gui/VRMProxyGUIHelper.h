#pragma once

// The desktop program's side of a connection proxy's user interaction: where its messages go,
// how its progress drives the one progress dialog, and how its method calls hold the
// application's wait count. The GUI proxy owns one helper and forwards its display, progress
// and method-call operations to it.
//
// Messages: with a main window a message is queued to it as a log event (any thread); without
// one the message callback gets it on the calling thread; else it is dropped. Information
// messages can be switched off. A server notification is handed to the main window on the GUI
// thread, whichever thread pumped it, and is dropped when there is no main window then.
//
// Progress (the dialog is touched on the GUI thread only):
// 1. A worker thread posts its calls to the application as CMultiProgressEvent; the GUI thread
//    repeats them. A worker never makes the dialog: it only asks an existing one for a pending
//    cancel, and throws VRM::EProgressCancel on its own thread when there is one.
// 2. Worker updates are forwarded at most once per 500 ms; begins, ends and flag changes always.
// 3. The dialog is shown at a step's begin when asked, or by an update once the progress ran
//    more than 1000 ms and either more than 5000 ms or not yet past 75 %; at most once per
//    multi-progress.
// 4. A do-cancel change made on a worker reaches the dialog: the GUI side applies what the
//    worker decided instead of comparing it with the state the worker already stored.
// 5. Switching do-cancel back on within 10 s of the last change is ignored.
//
// Wait units: a method call or a multi-progress on the GUI thread takes one unit of the
// application's wait count and records it here; only those units are given back, so a call
// on a worker (which takes none) can never give back a unit the GUI thread holds, and the
// count is changed atomically.

#include "vcm/VCMString.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXStopWatch.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace TARNIX::VWX
{
class CMultiProgressEvent;
}

namespace TARNIX::VRM
{

// True on the GUI (main) thread.
bool CanDoProgressUpdatesInThisThread();

class CProxyGUIHelper
{
public:
    using TCallback = void (*)(TMsgType, const VCM::CString&, void*);

    // The proxy whose operations these are; its slots are called back for the operations that
    // call each other, and it is referenced by the events posted for it.
    explicit CProxyGUIHelper(IConnectionProxyBase* proxy) : m_pProxy(proxy) {}
    // Gives back the units of the application's wait count it still holds: a proxy that goes
    // inside a method call or a progress (its end never came) must not leave the application
    // waiting, which would stop its idle time from serving every connection.
    ~CProxyGUIHelper();
    CProxyGUIHelper(const CProxyGUIHelper&) = delete;
    CProxyGUIHelper& operator=(const CProxyGUIHelper&) = delete;

    // ---- messages ----
    void SetMessageCallback(TCallback callback, void* context);
    void EnableInfoMessages(bool enable) { m_bInfoMessages = enable; }
    bool InfoMessagesEnabled() const { return m_bInfoMessages; }
    // kind: 0 information, 1 warning, 2 error, 3 notification.
    void Display(int kind, const VCM::CString& text);
    void OnNotification(unsigned int first, unsigned int bits, unsigned int second);

    // ---- progress ----
    void OnMultiProgressBegin(const wchar_t* text, int steps);
    void OnMultiProgressEnd();
    void OnProgressBegin(const wchar_t* text, int range, bool allowCancel, bool showNow);
    void OnProgressUpdate(int value, const wchar_t* text);
    void OnProgressEnd();
    void OnProgressSetAllowCancel(bool allow);
    void OnProgressSetDoCancel(bool doCancel);
    bool OnProgressGetDoCancel() const;
    // The GUI thread's repeat of a posted call.
    void OnMultiProgress(VWX::CMultiProgressEvent& event);

    // ---- method calls ----
    void BeginMethodCall();
    void EndMethodCall();

    int GetHeldWaitCount() const { return m_nHeldWaits.load(); }
    int GetMultiProgressState() const { return m_nMultiState; }

private:
    void Post(VWX::CMultiProgressEvent* event);
    // state: 1 begun explicitly, 2 begun by a step.
    void BeginProgress(const wchar_t* text, int steps, int state);
    void ShowDialog();
    // A worker's update held back by the pacing: kept, and passed on once the pacing allows
    // unless a newer one is (the last value before a long wait stays on screen).
    void KeepTrailingUpdate(int value, const wchar_t* text);
    void DropTrailingUpdate();
    void PostTrailingUpdate(); // a worker's: at once
    void ArmTrailingUpdate();  // GUI thread
    void OnTrailingUpdate();   // GUI thread

    IConnectionProxyBase* m_pProxy;      // not counted: the proxy owns this helper
    TCallback m_pCallback = nullptr;     // receives messages when there is no main window
    void* m_pCallbackContext = nullptr;  // handed back to the callback
    bool m_bInfoMessages = true;         // information messages are shown
    std::atomic<int> m_nHeldWaits{0};    // units of the application's wait count held
    int m_nMultiState = 0;               // 0 none, 1 begun explicitly, 2 begun by a step
    bool m_bProgressUnit = false;        // the progress holds a unit (GUI thread)
    VWX::CStopWatch m_oShowDelay{false}; // since the current progress began (GUI thread)
    // Both threads start and read these: a worker forwards its updates and do-cancel changes.
    VWX::CSharedStopWatch m_oUpdateThrottle; // since the last update a worker forwarded
    VWX::CSharedStopWatch m_oDoCancelWatch;  // since the do-cancel state last changed
    std::atomic<bool> m_bDoCancel{true};     // last do-cancel value passed on
    bool m_bDialogShown = false;             // this proxy showed the dialog for this progress
    wxWeakRef<wxWindow> m_oFocusBefore;      // the keyboard's window as the progress began
    std::mutex m_oTrailLock;                 // guards the trailing update below
    int m_nTrailValue = 0;                   // the newest update not passed on
    VCM::CString m_strTrailText;             // its text; empty for none
    bool m_bTrailValid = false;              // there is one
    bool m_bTrailArmed = false;              // its pass-on is on its way or timed
    std::unique_ptr<wxTimer> m_pTrailTimer;  // times the pass-on (GUI thread)
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    // The window in front as the progress began (GUI thread).
    wxWeakRef<wxTopLevelWindow> m_oWindowBefore;
};

} // namespace TARNIX::VRM
