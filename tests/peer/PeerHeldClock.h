#pragma once

// A clock for a test that holds the client's thread at one look at its clock, as a loaded
// machine or a stopped process would hold it, while the peer moves the clock on.

#include "peer/PeerClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace TARNIX::TEST
{

// The client's clock, with one read held: once armed, the test thread's next read stops there
// until the peer lets it go, as a client held up by a loaded machine or a stopped process
// would; it then reads the peer's clock, moved on meanwhile. The peer's clock is installed
// again at the end.
class CHeldClock final : public VRM::IClock
{
public:
    explicit CHeldClock(CPeerClock& peer) : m_rPeer(peer) { VRM::SetClock(this); }
    ~CHeldClock()
    {
        LetGo();
        VRM::SetClock(&m_rPeer);
    }
    CHeldClock(const CHeldClock&) = delete;
    CHeldClock& operator=(const CHeldClock&) = delete;
    uint64_t NowMicroseconds() override
    {
        if (std::this_thread::get_id() == m_oTest && m_bArmed.exchange(false))
        {
            std::unique_lock<std::mutex> lock(m_oMutex);
            m_bHolding = true;
            m_oChanged.notify_all();
            // Bounded, so that a broken test ends instead of hanging.
            m_oChanged.wait_for(lock, std::chrono::minutes(1), [this] { return m_bLetGo; });
        }
        return m_rPeer.NowMicroseconds();
    }
    void Arm() { m_bArmed = true; }
    // True once the test thread stopped at the clock; false when it did not within a minute.
    bool WaitForHeld()
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        return m_oChanged.wait_for(lock, std::chrono::minutes(1), [this] { return m_bHolding; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bLetGo = true;
        m_oChanged.notify_all();
    }

private:
    CPeerClock& m_rPeer;
    const std::thread::id m_oTest = std::this_thread::get_id();
    std::atomic<bool> m_bArmed{false};
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    bool m_bHolding = false;
    bool m_bLetGo = false;
};

// The client's clock, moved on once: the test thread's first read at which `reached` holds
// moves the peer's clock forward by the given time, as if the thread had been held up that
// long just before. The peer's clock is installed again at the end.
class CJumpClock final : public VRM::IClock
{
public:
    CJumpClock(CPeerClock& peer, uint64_t jump, std::function<bool()> reached)
        : m_rPeer(peer), m_nJump(jump), m_fnReached(std::move(reached))
    {
        VRM::SetClock(this);
    }
    ~CJumpClock() { VRM::SetClock(&m_rPeer); }
    CJumpClock(const CJumpClock&) = delete;
    CJumpClock& operator=(const CJumpClock&) = delete;
    uint64_t NowMicroseconds() override
    {
        if (!m_bJumped && std::this_thread::get_id() == m_oTest && m_fnReached())
        {
            m_bJumped = true;
            m_rPeer.Advance(m_nJump);
        }
        return m_rPeer.NowMicroseconds();
    }
    bool Jumped() const { return m_bJumped; }

private:
    CPeerClock& m_rPeer;
    const uint64_t m_nJump;
    const std::function<bool()> m_fnReached;
    const std::thread::id m_oTest = std::this_thread::get_id();
    std::atomic<bool> m_bJumped{false};
};

} // namespace TARNIX::TEST
