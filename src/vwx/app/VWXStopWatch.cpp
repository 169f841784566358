/*
 * Keeps elapsed time as a start point on the microsecond clock, so that a reading is one
 * subtraction and a pause is made up for afterwards by moving that start point.
 */
#include "vwx/app/VWXStopWatch.h"

#include "vrm/VRMClock.h"

namespace TARNIX::VWX
{

CStopWatch::CStopWatch(bool running)
{
    Start();
    if (!running)
        Pause();
}

void CStopWatch::Start(long startMs)
{
    m_nStartUs = VRM::ClockNowMicroseconds() - static_cast<uint64_t>(startMs) * 1000;
    m_nPauseCount = 0;
}

void CStopWatch::Pause()
{
    if (m_nPauseCount++ == 0)
        m_nPauseUs = VRM::ClockNowMicroseconds();
}

void CStopWatch::Resume()
{
    if (m_nPauseCount == 0)
        return;
    // Only the Resume matching the outermost Pause moves the start: started at 1000, paused at
    // 5000 and resumed at 9000, it becomes 5000, so the 4000 microseconds spent paused never
    // count.
    if (--m_nPauseCount == 0)
        m_nStartUs += VRM::ClockNowMicroseconds() - m_nPauseUs;
}

long CStopWatch::Time() const
{
    const uint64_t now = m_nPauseCount ? m_nPauseUs : VRM::ClockNowMicroseconds();
    return static_cast<long>((now - m_nStartUs) / 1000);
}

CSharedStopWatch::CSharedStopWatch() : m_nStartUs(VRM::ClockNowMicroseconds()) {}

void CSharedStopWatch::Start()
{
    m_nStartUs.store(VRM::ClockNowMicroseconds(), std::memory_order_relaxed);
}

long CSharedStopWatch::Time() const
{
    return static_cast<long>(
        (VRM::ClockNowMicroseconds() - m_nStartUs.load(std::memory_order_relaxed)) / 1000);
}

unsigned long ClockSeconds()
{
    return static_cast<unsigned long>(VRM::ClockNowMicroseconds() / 1000000);
}

} // namespace TARNIX::VWX
