#pragma once

#include <pthread.h>

namespace TARNIX::VCM
{

// Recursive, process-private mutex: the holder may lock it again and must unlock it as often.
class CMutex
{
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock();
    // True when the lock was taken without waiting.
    bool TryLock();
    void Unlock();

private:
    pthread_mutex_t m_mutex; // recursive
};

// Scoped lock: locks on construction, unlocks on destruction while it still holds the mutex.
class CAutoMutex
{
public:
    explicit CAutoMutex(CMutex& mutex) : m_mutex(mutex) { Lock(); }
    ~CAutoMutex() { Unlock(); }
    CAutoMutex(const CAutoMutex&) = delete;
    CAutoMutex& operator=(const CAutoMutex&) = delete;

    void Lock()
    {
        if (!m_bHolding)
        {
            m_mutex.Lock();
            m_bHolding = true;
        }
    }
    void Unlock()
    {
        if (m_bHolding)
        {
            m_bHolding = false;
            m_mutex.Unlock();
        }
    }

private:
    CMutex& m_mutex;         // not owned
    bool m_bHolding = false; // this object currently holds m_mutex (once)
};

// Wait-and-signal event. A sticky event stays signalled from Signal until Reset, so every wait
// in between returns at once; a pulse event remembers nothing and each wait waits for the next
// Signal. Signal wakes at most one waiter.
class CEvent
{
public:
    explicit CEvent(bool sticky);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Signal();
    void Reset();
    // True when woken by a signal, false on timeout; ms of 0 (or less) waits without limit.
    bool WaitFor(int ms);

private:
    pthread_cond_t m_cond;     // waits on m_mutex; timed against the monotonic clock
    pthread_mutex_t m_mutex;   // recursive; guards m_bSignalled
    bool m_bSignalled = false; // set by Signal, cleared by Reset; read by sticky waits only
    bool m_bSticky;            // the constructor's choice
};

} // namespace TARNIX::VCM
