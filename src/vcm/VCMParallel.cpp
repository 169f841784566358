#include "vcm/VCMParallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace TARNIX::VCM
{

namespace
{

// The pool: workers wait for a new generation, take slices until none is left, and count
// themselves out; the caller takes slices too and waits until every worker is out.
class CPool
{
public:
    CPool(unsigned int workers, CPool* previous) : m_pPrevious(previous), m_nWorkers(workers)
    {
        for (unsigned int i = 0; i < workers; ++i)
            std::thread([this] { Serve(); }).detach();
    }

    // False when a split is running already: the caller works alone.
    bool Split(size_t count, size_t slice, IParallelWork& work)
    {
        std::unique_lock<std::mutex> busy(m_oBusy, std::try_to_lock);
        if (!busy.owns_lock())
            return false;
        bool sleeping = false;
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_pWork = &work;
            m_nCount = count;
            m_nSlice = slice;
            m_nNext.store(0);
            m_nOut.store(m_nWorkers);
            m_nGeneration.fetch_add(1);
            sleeping = m_nSleeping != 0;
        }
        if (sleeping)
            m_oStart.notify_all();
        Take(work, count, slice);
        // The workers finish their last slices at about the same time as the caller.
        while (m_nOut.load() != 0)
            std::this_thread::yield();
        m_pWork = nullptr;
        return true;
    }

private:
    void Take(IParallelWork& work, size_t count, size_t slice)
    {
        for (;;)
        {
            const size_t begin = m_nNext.fetch_add(slice);
            if (begin >= count)
                return;
            work.Run(begin, std::min(count, begin + slice));
        }
    }
    void Serve()
    {
        unsigned long long seen = 0;
        for (;;)
        {
            // A split that follows soon is taken without sleeping: splits come in runs.
            for (int spin = 0; spin < 2000 && m_nGeneration.load() == seen; ++spin)
                std::this_thread::yield();
            IParallelWork* work = nullptr;
            size_t count = 0;
            size_t slice = 0;
            {
                std::unique_lock<std::mutex> lock(m_oMutex);
                ++m_nSleeping;
                m_oStart.wait(lock, [&] { return m_nGeneration.load() != seen; });
                --m_nSleeping;
                seen = m_nGeneration.load();
                work = m_pWork;
                count = m_nCount;
                slice = m_nSlice;
            }
            if (work)
                Take(*work, count, slice);
            m_nOut.fetch_sub(1);
        }
    }

    [[maybe_unused]] CPool* const m_pPrevious; // a pool of the parent process, kept reachable
    const unsigned int m_nWorkers;             // threads serving the pool
    std::mutex m_oBusy;                        // held by the caller of the running split
    std::mutex m_oMutex;                       // guards everything below but m_nNext
    std::condition_variable m_oStart;          // a new generation was published
    IParallelWork* m_pWork = nullptr;          // the running split's work; null between splits
    size_t m_nCount = 0;                       // its item count
    size_t m_nSlice = 1;                       // items per slice
    std::atomic<size_t> m_nNext{0};            // first item of the next slice to take
    std::atomic<unsigned int> m_nOut{0};       // workers still on the running split
    std::atomic<unsigned long long> m_nGeneration{0}; // splits published so far
    unsigned int m_nSleeping = 0;                     // workers waiting on m_oStart
};

std::mutex g_oPoolMutex;  // guards the pool's creation
CPool* g_pPool = nullptr; // the process's pool; never freed, as its threads never stop
pid_t g_nPoolProcess = 0; // the process that made it

CPool* Pool()
{
    std::lock_guard<std::mutex> lock(g_oPoolMutex);
    const pid_t self = ::getpid();
    if (!g_pPool || g_nPoolProcess != self)
    {
        // A forked child has the parent's memory but none of its threads: a pool of its own.
        const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned int workers = std::min(3u, cores - 1);
        g_pPool = workers ? new CPool(workers, g_pPool) : nullptr;
        g_nPoolProcess = self;
    }
    return g_pPool;
}

thread_local bool t_bInSplit = false; // this thread runs work of a split

} // namespace

void ParallelFor(size_t count, size_t slice, size_t minimum, IParallelWork& work)
{
    slice = std::max<size_t>(slice, 1);
    if (count < minimum || count <= slice || t_bInSplit)
    {
        if (count)
            work.Run(0, count);
        return;
    }
    CPool* pool = Pool();
    t_bInSplit = true;
    const bool split = pool && pool->Split(count, slice, work);
    t_bInSplit = false;
    if (!split)
        work.Run(0, count);
}

} // namespace TARNIX::VCM
