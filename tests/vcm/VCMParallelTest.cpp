// Splitting work over the pool: every item is run exactly once, also for splits asked for
// from inside a split, from several threads at once, and in a child made by fork.

#include "vcm/VCMParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace TARNIX::VCM;

namespace
{

// Keeps one atomic counter per item, because slices may run on several threads at once. With
// nested set, each slice also starts a split of its own over 50 items and checks it before
// returning.
class CCount final : public IParallelWork
{
public:
    explicit CCount(size_t count, bool nested = false) : m_aRuns(count), m_bNested(nested) {}
    void Run(size_t begin, size_t end) override
    {
        for (size_t i = begin; i < end; ++i)
            ++m_aRuns[i];
        if (m_bNested)
        {
            CCount inner(50);
            ParallelFor(50, 4, 8, inner);
            m_bInnerOk = m_bInnerOk && inner.EachOnce();
        }
    }
    // Meaningful once ParallelFor has returned. With a count of 0 there is no counter to fail, so
    // the answer is true.
    bool EachOnce() const
    {
        for (const auto& runs : m_aRuns)
            if (runs.load() != 1)
                return false;
        return true;
    }
    std::atomic<bool> m_bInnerOk{true};

private:
    std::vector<std::atomic<int>> m_aRuns;
    bool m_bNested;
};

TEST(Parallel, EveryItemRunsOnce)
{
    const struct
    {
        // The cases cover no items, fewer items than one slice (7 of 8), an uneven split (1000 by
        // 7 leaves 6 over), a count below the minimum (1000 under 2000) and slices of a single
        // item.
        size_t m_nCount, m_nSlice, m_nMinimum;
    } cases[] = {{0, 8, 1}, {1, 8, 1}, {7, 8, 1}, {1000, 7, 1}, {1000, 32, 2000}, {100000, 1, 1}};
    for (const auto& c : cases)
    {
        CCount work(c.m_nCount);
        ParallelFor(c.m_nCount, c.m_nSlice, c.m_nMinimum, work);
        EXPECT_TRUE(work.EachOnce()) << c.m_nCount << " " << c.m_nSlice;
    }
    CCount nested(300, true);
    ParallelFor(300, 10, 1, nested);
    EXPECT_TRUE(nested.EachOnce());
    EXPECT_TRUE(nested.m_bInnerOk.load());
}

TEST(Parallel, ConcurrentSplitsAndAForkedChild)
{
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&good]
            {
                for (int round = 0; round < 50; ++round)
                {
                    CCount work(500);
                    ParallelFor(500, 16, 1, work);
                    // The bool adds 0 or 1, so 4 threads with 50 rounds reach 200 if no round
                    // failed.
                    good += work.EachOnce();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(200, good.load());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // After fork the child has the calling thread alone, without any worker threads of the parent,
    // and its split must still finish.
    if (child == 0)
    {
        CCount work(5000);
        ParallelFor(5000, 16, 1, work);
        ::_exit(work.EachOnce() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
