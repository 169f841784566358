#include "vrw/VRWAddReadAhead.h"

#include "common/TestDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

using VRW::CAddReadAhead;
using VRW::TAddLook;

std::vector<VCM::CFilePath> Paths(size_t count)
{
    std::vector<VCM::CFilePath> paths;
    for (size_t i = 0; i < count; ++i)
    {
        VCM::CFilePath path;
        EXPECT_TRUE(path.Parse(VCM::CString().Format(L"/f%d", static_cast<int>(i))));
        paths.push_back(path);
    }
    return paths;
}

size_t PlaceOf(const VCM::CFilePath& path)
{
    return static_cast<size_t>(std::stoul(path.GeneratePath().ToStdString().substr(2)));
}

// The recording's ways through the order: every place taken, every other one passed by, and
// a stop half-way. Each look holds a descriptor: none stays open once the look-ahead is gone,
// every look starts within the window past the place last taken, and each place is looked at
// once at most.
TEST(CAddReadAheadTest, LooksComeWithinTheWindowOnceEachAndCloseWhenNotTaken)
{
    struct
    {
        const char* m_pName;
        size_t m_nStep;  // places taken: every m_nStep-th, the others passed by
        size_t m_nUntil; // the recording stops before this place
    } cases[] = {{"all", 1, 300}, {"every other", 2, 300}, {"stopped", 1, 120}};
    const size_t count = 300;
    const size_t window = 8;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const size_t open = OpenDescriptorCount();
        std::atomic<size_t> reached{0}; // one past the place the recording is at, set first
        std::atomic<bool> outside{false};
        std::mutex seenMutex;
        std::multiset<size_t> seen;
        {
            CAddReadAhead ahead(Paths(count));
            const std::vector<VCM::CFilePath> paths = Paths(count);
            TAddLook none;
            EXPECT_FALSE(ahead.Take(0, none)); // nothing before Start
            // The first place is looked at by the recording itself, before Start.
            reached = 1;
            EXPECT_EQ(0u, ahead.Next(paths[0]));
            const CAddReadAhead::TJob job = [&](const VCM::CFilePath& path, TAddLook& look)
            {
                const size_t place = PlaceOf(path);
                if (place >= reached + window)
                    outside = true;
                {
                    std::lock_guard<std::mutex> lock(seenMutex);
                    seen.insert(place);
                }
                look.m_nHandle = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                look.m_eState = TAddLook::LOOK_OPENED;
                look.m_strExternal = path.GeneratePath();
            };
            ahead.Start({job, job, job}, window);
            for (size_t i = 1; i < c.m_nUntil; ++i)
            {
                reached = i + 1;
                // A path out of the order moves nothing.
                EXPECT_EQ(CAddReadAhead::kNoPlace, ahead.Next(paths[(i + 5) % count]));
                ASSERT_EQ(i, ahead.Next(paths[i]));
                if (i % c.m_nStep != 0)
                    continue;
                TAddLook look;
                ASSERT_TRUE(ahead.Take(i, look));
                EXPECT_EQ(paths[i].GeneratePath(), look.m_strExternal);
                EXPECT_GE(look.m_nHandle, 0);
                TAddLook again;
                EXPECT_FALSE(ahead.Take(i, again)); // taken once
            }
        }
        EXPECT_FALSE(outside);
        EXPECT_EQ(0u, seen.count(0));
        // A place passed by may be passed before its look started.
        for (size_t place = 1; place < c.m_nUntil; ++place)
            if (place % c.m_nStep == 0)
                EXPECT_EQ(1u, seen.count(place)) << place;
            else
                EXPECT_GE(1u, seen.count(place)) << place;
        for (size_t place : seen)
            EXPECT_LT(place, c.m_nUntil + window);
        EXPECT_EQ(open, OpenDescriptorCount());
    }
}

} // namespace

} // namespace TARNIX::TEST
