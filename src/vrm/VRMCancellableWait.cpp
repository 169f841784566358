#include "vrm/VRMCancellableWait.h"

#include <utility>

namespace TARNIX::VRM
{

namespace
{
thread_local CCancellableWait* t_pInnermost = nullptr; // this thread's innermost scope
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
    if (!scope)
        return false;
    if (!scope->m_bCancelled && scope->m_fnPoll && scope->m_fnPoll())
        scope->m_bCancelled = true;
    return scope->m_bCancelled;
}

} // namespace TARNIX::VRM
