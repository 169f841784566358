#pragma once

// Stopwatches and seconds of the GUI, read from the one clock of the program (vrm/VRMClock.h),
// so that tests move time forward instead of waiting for it.

#include <atomic>
#include <cstdint>

namespace TARNIX::VWX
{

class CStopWatch
{
public:
    // Running from now, or paused at 0.
    explicit CStopWatch(bool running = true);

    // Restarts from startMs, running.
    void Start(long startMs = 0);
    // Nested: each Pause needs its Resume.
    void Pause();
    void Resume();
    // Milliseconds counted so far.
    long Time() const;

private:
    uint64_t m_nStartUs = 0; // clock time at which the count would have been 0
    uint64_t m_nPauseUs = 0; // clock time of the outermost Pause; valid while paused
    int m_nPauseCount = 0;   // nested pauses; 0 while running
};

// A stopwatch that the GUI thread and a worker thread may both restart and read: no pause.
class CSharedStopWatch
{
public:
    CSharedStopWatch();
    void Start();
    long Time() const;

private:
    std::atomic<uint64_t> m_nStartUs;
};

// Whole seconds of the clock, for times that only differences are taken of.
unsigned long ClockSeconds();

} // namespace TARNIX::VWX
