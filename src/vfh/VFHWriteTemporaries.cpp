/*
 * Keeps a process-wide list of watches and tells them, on the reporting thread, when a temporary
 * is made or ended. Registering and unregistering change the list under an exclusive lock, while
 * notifications walk it under a shared one, so several threads can report at once.
 * CreateNotedTemporary drives the exclusive creation so that one call has at most one candidate
 * noted at a time. The name test stands apart and touches no shared state.
 */
#include "vfh/VFHWriteTemporaries.h"

#include "vcm/VCMFileUtils.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace TARNIX::VFH
{

namespace
{

struct TWatches
{
    std::shared_mutex m_oMutex;
    std::vector<IWriteTemporaryWatch*> m_apWatches; // guarded by m_oMutex
    std::atomic<size_t> m_nCount{0};                // m_apWatches.size(), read without the lock
};

TWatches& Watches()
{
    static TWatches watches;
    return watches;
}

template <typename TCall>
void Tell(const TCall& call)
{
    TWatches& watches = Watches();
    // Most programs watch nothing: no lock for them.
    if (watches.m_nCount.load(std::memory_order_acquire) == 0)
        return;
    std::shared_lock<std::shared_mutex> lock(watches.m_oMutex);
    // The shared lock is held across the callbacks, so a watch must not register or unregister
    // from inside Made or Ended: the exclusive lock would wait for this thread's own shared one.
    for (IWriteTemporaryWatch* watch : watches.m_apWatches)
        call(*watch);
}

} // namespace

void WatchWriteTemporaries(IWriteTemporaryWatch* watch)
{
    TWatches& watches = Watches();
    std::unique_lock<std::shared_mutex> lock(watches.m_oMutex);
    watches.m_apWatches.push_back(watch);
    watches.m_nCount.store(watches.m_apWatches.size(), std::memory_order_release);
}

void UnwatchWriteTemporaries(IWriteTemporaryWatch* watch)
{
    TWatches& watches = Watches();
    std::unique_lock<std::shared_mutex> lock(watches.m_oMutex);
    auto& list = watches.m_apWatches;
    // Drops every entry of this pointer, so one call undoes repeated registrations.
    list.erase(std::remove(list.begin(), list.end(), watch), list.end());
    watches.m_nCount.store(list.size(), std::memory_order_release);
}

bool IsWriteTemporaryItem(const std::string& name)
{
    static const char kMark[] = ".tnx-";
    const size_t mark = sizeof kMark - 1;
    const size_t digits = 12;
    // The shortest match has 2 + 5 + 12 = 19 bytes, as in ".a.tnx-0123456789ab", where the mark
    // starts at 2. Shorter names must leave here, or the unsigned subtraction below could wrap.
    if (name.size() < 2 + mark + digits || name[0] != '.')
        return false;
    const size_t at = name.size() - digits - mark;
    if (name.compare(at, mark, kMark) != 0)
        return false;
    return std::all_of(name.end() - digits, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void NoteWriteTemporaryMade(const std::string& nativeTemp)
{
    Tell([&](IWriteTemporaryWatch& watch) { watch.Made(nativeTemp); });
}

void NoteWriteTemporaryEnded(const std::string& nativeTemp)
{
    Tell([&](IWriteTemporaryWatch& watch) { watch.Ended(nativeTemp); });
}

int CreateNotedTemporary(const std::function<std::string(unsigned long attempt)>& candidate,
                         std::string& nativeTemp, int mode, unsigned long maxAttempts)
{
    std::string noted;
    const int fd = VCM::CreateExclusiveFsFile(
        [&](unsigned long attempt)
        {
            if (!noted.empty())
                NoteWriteTemporaryEnded(noted); // the one before was taken by someone else
            noted = candidate(attempt);
            if (!noted.empty())
                NoteWriteTemporaryMade(noted);
            return noted;
        },
        nativeTemp, mode, maxAttempts);
    // The lambda ends a candidate only when asked for the next one, so after a failure the last is
    // still noted.
    if (fd < 0 && !noted.empty())
        NoteWriteTemporaryEnded(noted);
    return fd;
}

} // namespace TARNIX::VFH
