#include "vcm/VCMMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using TARNIX::VCM::CAutoMutex;
using TARNIX::VCM::CEvent;
using TARNIX::VCM::CMutex;

namespace
{

long long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

} // namespace

TEST(CMutexTest, RecursiveAndExclusive)
{
    CMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the holder may lock again
    std::atomic<bool> otherGot{true};
    std::thread([&] { otherGot = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    mutex.Unlock();
    mutex.Unlock();
    std::thread(
        [&]
        {
            otherGot = mutex.TryLock();
            if (otherGot)
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGot);

    // Many threads incrementing under the scoped lock lose no update.
    long counter = 0;
    std::thread threads[4];
    for (auto& t : threads)
        t = std::thread(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    CAutoMutex lock(mutex);
                    CAutoMutex again(mutex);
                    ++counter;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);

    // A scoped lock released early does not unlock twice.
    {
        CAutoMutex lock(mutex);
        lock.Unlock();
        lock.Unlock();
        std::thread(
            [&]
            {
                otherGot = mutex.TryLock();
                if (otherGot)
                    mutex.Unlock();
            })
            .join();
        EXPECT_TRUE(otherGot);
        lock.Lock();
        lock.Lock();
    }
    std::thread(
        [&]
        {
            otherGot = mutex.TryLock();
            if (otherGot)
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGot);
}

TEST(CEventTest, StickyAndPulseWaits)
{
    CEvent sticky(true);
    sticky.Signal();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(sticky.WaitFor(0));
    // Signalled: the wait returns at once, nowhere near its minute.
    EXPECT_TRUE(sticky.WaitFor(60000));
    EXPECT_LT(ElapsedMs(start), 30000);
    sticky.Reset();
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sticky.WaitFor(300));
    EXPECT_GE(ElapsedMs(start), 290);

    // A pulse given while nobody waits is not remembered.
    CEvent pulse(false);
    pulse.Signal();
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pulse.WaitFor(300));
    EXPECT_GE(ElapsedMs(start), 290);

    // A signal from another thread wakes a waiter of either kind.
    for (bool isSticky : {true, false})
    {
        CEvent event(isSticky);
        std::atomic<bool> woke{false};
        std::thread waiter([&] { woke = event.WaitFor(60000); });
        // Signalled until it wakes (a pulse before the wait began wakes nobody).
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!woke && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            event.Signal();
        }
        waiter.join();
        EXPECT_TRUE(woke) << isSticky;
    }
}
