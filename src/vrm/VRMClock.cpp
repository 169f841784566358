#include "vrm/VRMClock.h"

#include <atomic>
#include <chrono>

namespace TARNIX::VRM
{

namespace
{

std::atomic<IClock*> s_pClock{nullptr}; // null: the monotonic clock

} // namespace

uint64_t ClockNowMicroseconds()
{
    if (IClock* clock = s_pClock.load(std::memory_order_acquire))
        return clock->NowMicroseconds();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void SetClock(IClock* clock)
{
    s_pClock.store(clock, std::memory_order_release);
}

} // namespace TARNIX::VRM
