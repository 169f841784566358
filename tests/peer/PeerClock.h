#pragma once

// A clock for the client's waits that the scripted peer can move forward: the monotonic clock
// plus an offset, so that a test sees a limit run out without waiting for it.

#include "vrm/VRMClock.h"

#include <atomic>
#include <chrono>

namespace TARNIX::TEST
{

class CPeerClock final : public VRM::IClock
{
public:
    uint64_t NowMicroseconds() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()) +
               m_nOffset.load();
    }
    void Advance(uint64_t microseconds) { m_nOffset += microseconds; }

    // Installs the clock for the scope of the object.
    class CInstall
    {
    public:
        explicit CInstall(CPeerClock& clock) { VRM::SetClock(&clock); }
        ~CInstall() { VRM::SetClock(nullptr); }
        CInstall(const CInstall&) = delete;
        CInstall& operator=(const CInstall&) = delete;
    };

private:
    std::atomic<uint64_t> m_nOffset{0}; // microseconds added so far
};

} // namespace TARNIX::TEST
