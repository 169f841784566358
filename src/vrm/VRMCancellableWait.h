#pragma once

// Waits on the server that the user can end. While a CCancellableWait lives on a thread, the
// connection waits of that thread (a method call's wait for its reply, a list's wait for its
// records, a request object's wait for its answer) ask it once per pump whether to go on: its
// poll lets the program's events run and answers whether the user cancelled. A wait told to
// stop gives up what it waited for (an answer that still arrives is dropped) and throws
// EProgressCancel; once told, the scope stays cancelled, so every later wait in it stops at
// once. Without a scope the waits go on as before: a caller that makes waits cancellable
// also catches what they throw.
//
// Scopes nest; the innermost one of the thread answers. A scope belongs to the thread that
// made it. A wait inside a pump of the connection (a message handler's own call) is never
// ended and never lets events run: a cancel thrown there would fail the dispatch and drop the
// connection; the wait around the pump takes the cancel once the handler returned.
//
// A thread may also carry a stop of its own (SetThreadStop): once that flag is up, every wait
// of the thread ends as cancelled, whatever scope it is in, so that a background task whose
// window or program goes never keeps either waiting on the server.

#include <atomic>
#include <functional>

namespace TARNIX::VRM
{

class IConnectionProxyBase;

class CCancellableWait
{
public:
    // poll: lets the program's events run once and answers true to end the wait.
    explicit CCancellableWait(std::function<bool()> poll);
    ~CCancellableWait();
    CCancellableWait(const CCancellableWait&) = delete;
    CCancellableWait& operator=(const CCancellableWait&) = delete;

    // Called by the waits once per pump: true when the innermost scope of this thread says
    // to stop (or said so before); false without a scope.
    static bool Cancelled();
    // The same on a thread with a scope; on a thread without one (a background task's), for a
    // wait of a connection (proxy not null), whether the program's progress has a cancel
    // pending. Never inside a pump. A task whose waits must outlast the user's Cancel opens a
    // scope that never cancels.
    static bool Cancelled(const IConnectionProxyBase* proxy);
    // What tells whether the program's progress has a cancel pending (any thread may call it);
    // the GUI installs it, a program without one has none.
    using TCancelProbe = bool (*)();
    static void SetProgressCancelProbe(TCancelProbe probe);
    // The probe installed now (null: none), so that one put in its place can be undone.
    static TCancelProbe GetProgressCancelProbe();
    // The stop of the calling thread (null: none); the flag must outlive the thread's waits.
    static void SetThreadStop(const std::atomic<bool>* stop);
    // Whether the calling thread's stop is up.
    static bool ThreadStopped();
    // Whether a scope is open on this thread.
    static bool IsOpen();
    // Whether a wait in this scope was told to stop.
    bool WasCancelled() const { return m_bCancelled; }
    // Bracket a pump of the connection on this thread (the connection's own bookkeeping).
    static void EnterPump();
    static void LeavePump();

private:
    std::function<bool()> m_fnPoll;       // asked once per pump
    CCancellableWait* m_pOuter = nullptr; // the scope this one hides
    bool m_bCancelled = false;            // a poll answered true
};

} // namespace TARNIX::VRM
