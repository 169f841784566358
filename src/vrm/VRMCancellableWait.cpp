/*
 * Tells a waiting thread whether to give up, from thread-local state and one process-wide probe.
 * Scopes form a stack through their outer pointers, so they must be destroyed in reverse order of
 * creation. The order of the checks matters: a running pump rules out any cancel, then comes the
 * thread's stop, then the innermost scope, and the probe counts only when there is neither.
 */
#include "vrm/VRMCancellableWait.h"

#include <atomic>
#include <utility>

namespace TARNIX::VRM
{

namespace
{
thread_local CCancellableWait* t_pInnermost = nullptr;           // this thread's innermost scope
thread_local int t_nPumps = 0;                                   // pumps of this thread, nested
thread_local const std::atomic<bool>* t_pStop = nullptr;         // this thread's own stop
std::atomic<CCancellableWait::TCancelProbe> s_pfnProbe{nullptr}; // the GUI's progress
} // namespace

CCancellableWait::CCancellableWait(std::function<bool()> poll)
    : m_fnPoll(std::move(poll)), m_pOuter(t_pInnermost)
{
    t_pInnermost = this;
}

CCancellableWait::~CCancellableWait()
{
    t_pInnermost = m_pOuter;
}

bool CCancellableWait::Cancelled()
{
    CCancellableWait* scope = t_pInnermost;
    if (t_nPumps > 0)
        return false;
    if (ThreadStopped())
    {
        // Recorded in the scope too, so WasCancelled reports it and the scope stays cancelled even
        // if the stop is taken away.
        if (scope)
            scope->m_bCancelled = true;
        return true;
    }
    if (!scope)
        return false;
    // The poll is not asked again after its first true; an empty function never cancels.
    if (!scope->m_bCancelled && scope->m_fnPoll && scope->m_fnPoll())
        scope->m_bCancelled = true;
    return scope->m_bCancelled;
}

bool CCancellableWait::Cancelled(const IConnectionProxyBase* proxy)
{
    if (t_nPumps > 0)
        return false;
    // A thread with a scope (or a stop) of its own follows it alone.
    if (t_pInnermost || ThreadStopped())
        return Cancelled();
    const TCancelProbe probe = s_pfnProbe.load(std::memory_order_acquire);
    return proxy && probe && probe();
}

void CCancellableWait::SetProgressCancelProbe(TCancelProbe probe)
{
    s_pfnProbe.store(probe, std::memory_order_release);
}

CCancellableWait::TCancelProbe CCancellableWait::GetProgressCancelProbe()
{
    return s_pfnProbe.load(std::memory_order_acquire);
}

void CCancellableWait::SetThreadStop(const std::atomic<bool>* stop)
{
    t_pStop = stop;
}

bool CCancellableWait::ThreadStopped()
{
    return t_pStop && t_pStop->load(std::memory_order_acquire);
}

bool CCancellableWait::IsOpen()
{
    return t_pInnermost != nullptr;
}

// Counts rather than flags: leaving a nested pump goes from 2 to 1, and the outer one still blocks
// cancelling.
void CCancellableWait::EnterPump()
{
    ++t_nPumps;
}

void CCancellableWait::LeavePump()
{
    --t_nPumps;
}

} // namespace TARNIX::VRM
