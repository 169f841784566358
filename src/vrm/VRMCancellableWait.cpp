#include "vrm/VRMCancellableWait.h"

#include <utility>

namespace TARNIX::VRM
{

namespace
{
thread_local CCancellableWait* t_pInnermost = nullptr; // this thread's innermost scope
thread_local int t_nPumps = 0;                         // pumps of this thread, nested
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
    if (!scope || t_nPumps > 0)
        return false;
    if (!scope->m_bCancelled && scope->m_fnPoll && scope->m_fnPoll())
        scope->m_bCancelled = true;
    return scope->m_bCancelled;
}

void CCancellableWait::EnterPump()
{
    ++t_nPumps;
}

void CCancellableWait::LeavePump()
{
    --t_nPumps;
}

} // namespace TARNIX::VRM
