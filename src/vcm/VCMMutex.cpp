/*
 * Wraps POSIX mutexes and condition variables. CMutex passes its calls straight to a recursive
 * mutex, while CEvent pairs a flag with a condition variable, both used under the event's own
 * mutex. Signal and Reset change the flag, and WaitFor either tests it (sticky) or just sleeps
 * until woken (pulse).
 */
#include "vcm/VCMMutex.h"

#include <cerrno>
#include <ctime>

namespace TARNIX::VCM
{

namespace
{

void InitRecursive(pthread_mutex_t& mutex)
{
    pthread_mutexattr_t attr;
    // The attributes matter only while the mutex is being initialised, so they can be destroyed
    // right after.
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_PRIVATE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

} // namespace

CMutex::CMutex()
{
    InitRecursive(m_mutex);
}

CMutex::~CMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void CMutex::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

// Success counts as one more lock and needs its own Unlock, also when the calling thread already
// held the mutex.
bool CMutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void CMutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

CEvent::CEvent(bool sticky) : m_bSticky(sticky)
{
    // Deadlines run on the monotonic clock so that a change of the wall clock neither stretches
    // nor cuts a wait.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Has to be the clock WaitFor reads, since the deadline is an absolute time.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
    InitRecursive(m_mutex);
}

CEvent::~CEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void CEvent::Signal()
{
    pthread_mutex_lock(&m_mutex);
    // Set under the mutex, so a sticky waiter can't miss it between testing the flag and going to
    // sleep.
    m_bSignalled = true;
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void CEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    m_bSignalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool CEvent::WaitFor(int ms)
{
    pthread_mutex_lock(&m_mutex);
    timespec deadline{};
    if (ms > 0)
    {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        // The wait rejects a nanosecond part of a full second or more. For 2500 ms from 10.7 s, 12
        // s and 1200000000 ns become 13 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    bool result;
    if (m_bSticky)
    {
        // A wake-up with the flag clear, for instance after a quick Reset, waits again; the
        // deadline is absolute, so this doesn't prolong the wait.
        while (!m_bSignalled)
        {
            int rc = ms > 0 ? pthread_cond_timedwait(&m_cond, &m_mutex, &deadline)
                            : pthread_cond_wait(&m_cond, &m_mutex);
            if (rc == ETIMEDOUT)
                break;
        }
        // A signal that arrives just as the time runs out still counts.
        result = m_bSignalled;
    }
    else
    {
        int rc = ms > 0 ? pthread_cond_timedwait(&m_cond, &m_mutex, &deadline)
                        : pthread_cond_wait(&m_cond, &m_mutex);
        result = rc != ETIMEDOUT;
    }
    pthread_mutex_unlock(&m_mutex);
    return result;
}

} // namespace TARNIX::VCM
