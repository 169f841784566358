#include "vrw/VRWAddReadAhead.h"

#include "vcm/VCMInvariant.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace TARNIX::VRW
{

void TAddLook::CloseHandle()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
}

void TAddLook::MoveFrom(TAddLook& other)
{
    CloseHandle();
    // The texts are handed over, not copied: the look is taken once, on the recording
    // thread, and other keeps nothing that is read again.
    m_eState = other.m_eState;
    m_strExternal = std::move(other.m_strExternal);
    m_nHandle = other.m_nHandle;
    m_tStat = other.m_tStat;
    m_bPresent = other.m_bPresent;
    m_bLink = other.m_bLink;
    m_bTyped = other.m_bTyped;
    m_nGeneration = other.m_nGeneration;
    m_strType = std::move(other.m_strType);
    m_bHashed = other.m_bHashed;
    m_digest = std::move(other.m_digest);
    other.m_bHashed = false;
    other.m_nHandle = -1;
    other.m_eState = LOOK_NONE;
}

CAddReadAhead::CAddReadAhead(const std::vector<VCM::CFilePath>& paths)
    : m_aPaths(paths), m_aLookPaths(paths), m_aLooks(paths.size()),
      m_aSlots(paths.size(), SLOT_WAITING)
{
}

CAddReadAhead::~CAddReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_oWork.notify_all();
    for (std::thread& thread : m_aThreads)
        thread.join();
    // The looks not taken close their descriptors as they go.
}

void CAddReadAhead::Start(std::vector<TJob> jobs, size_t window)
{
    TARNIX_INVARIANT(!m_bStarted && !jobs.empty());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The place the recording is at was looked at by the recording itself.
        for (size_t place = m_nDispatch; place < m_nTaken && place < m_aSlots.size(); ++place)
            m_aSlots[place] = SLOT_GONE;
        m_nDispatch = std::max(m_nDispatch, m_nTaken);
        m_nWindow = std::max<size_t>(window, 1);
    }
    m_bStarted = true;
    for (TJob& job : jobs)
        m_aThreads.emplace_back([this, job = std::move(job)] { Work(job); });
}

void CAddReadAhead::Work(const TJob& job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        ++m_nIdle;
        m_oWork.wait(lock,
                     [this] {
                         return m_bStop || (m_nDispatch < m_aSlots.size() &&
                                            m_nDispatch < m_nTaken + m_nWindow);
                     });
        --m_nIdle;
        if (m_bStop)
            return;
        const size_t place = m_nDispatch++;
        // A place the recording has passed by, or is past, gets no look.
        if (m_aSlots[place] != SLOT_WAITING || place + 1 < m_nTaken)
        {
            m_aSlots[place] = SLOT_GONE;
            continue;
        }
        m_aSlots[place] = SLOT_RUNNING;
        lock.unlock();
        job(m_aLookPaths[place], m_aLooks[place]);
        lock.lock();
        if (place + 1 < m_nTaken)
        {
            // The recording went past it meanwhile: nobody will take it.
            m_aLooks[place].CloseHandle();
            m_aSlots[place] = SLOT_GONE;
        }
        else
            m_aSlots[place] = SLOT_DONE;
        m_oDone.notify_all();
    }
}

size_t CAddReadAhead::Next(const VCM::CFilePath& path)
{
    // m_aPaths and the count of places taken are the recording thread's own: only it moves
    // m_nTaken, under the lock for the threads that read it.
    size_t next = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        next = m_nTaken;
    }
    if (next >= m_aPaths.size() || !m_aPaths[next].IsEqualTo(path, true))
        return kNoPlace;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The places before the one now wanted are passed by: their looks are closed, and a
        // look still running is closed by its thread.
        for (size_t place = next > 0 ? next - 1 : 0; place < next; ++place)
        {
            if (m_aSlots[place] == SLOT_DONE)
                m_aLooks[place].CloseHandle();
            if (m_aSlots[place] != SLOT_RUNNING)
                m_aSlots[place] = SLOT_GONE;
        }
        m_nTaken = next + 1;
        // Idle threads are woken once a batch of places (or all that are left) came into
        // the window, not at every place: a wake-up costs the recording more than a look.
        // Half the window: the threads are still half a window ahead when woken, and each
        // wake-up (a system call waking every idle thread) serves that many places.
        const size_t batch = std::max<size_t>(m_nWindow / 2, 1);
        const size_t wanted = std::min(m_nDispatch + batch, m_aSlots.size());
        wake = m_nIdle > 0 && m_nDispatch < m_aSlots.size() && m_nTaken + m_nWindow >= wanted;
    }
    if (wake)
        m_oWork.notify_all();
    return next;
}

bool CAddReadAhead::Take(size_t place, TAddLook& look)
{
    if (!m_bStarted || place == kNoPlace || place >= m_aSlots.size())
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Within the window of the place taken last: a thread will come to it unless it was
    // passed by.
    m_oDone.wait(lock,
                 [&] { return m_aSlots[place] == SLOT_DONE || m_aSlots[place] == SLOT_GONE; });
    if (m_aSlots[place] != SLOT_DONE)
        return false;
    look.MoveFrom(m_aLooks[place]);
    m_aSlots[place] = SLOT_GONE;
    return true;
}

} // namespace TARNIX::VRW
