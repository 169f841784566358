#pragma once

// The one clock that every wait of the server connection reads: the method-call limit, the
// wait for a system event and the wait for the login. Tests install a clock they can move
// forward, so that no test has to sit out a limit.

#include <cstdint>

namespace TARNIX::VRM
{

// What the connection's waits need of a clock: microseconds that never go backwards.
class IClock
{
public:
    virtual uint64_t NowMicroseconds() = 0;

protected:
    ~IClock() = default;
};

// The installed clock's time; the system's monotonic clock while none is installed.
uint64_t ClockNowMicroseconds();
// Installs a clock for the whole process (null: the monotonic clock again). The clock must
// outlive every wait that may read it; reading it is safe from any thread.
void SetClock(IClock* clock);

} // namespace TARNIX::VRM
