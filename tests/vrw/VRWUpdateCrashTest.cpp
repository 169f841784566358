// A child process applies a scripted run of updates (one changeset each: adds, edits as full
// text and as deltas, moves, deletes, reinstates, folder adds and deletes, touching a file the
// user checked out and edited, one edited without check-out and the name of an unversioned
// file) and is killed with SIGKILL at random moments, commits included. The parent reopens the
// workspace and checks that exactly the updates up to the last one committed (or also the one
// under way) are there and nothing of a later one, that the integrity checker finds nothing,
// that every stored revision regenerates to its hash, and that the three files keep their
// bytes; reruns then end where an uninterrupted run ends.

#include "VRWUpdateScriptFixture.h"

#include <random>

namespace TARNIX::TEST
{

namespace
{

class CUpdateCrashTest : public CUpdateScriptFixture
{
protected:
    // What an uninterrupted run leaves after step k: the model's heads and listings, one
    // changeset per update with its items, nothing else; the user's files as they were.
    void ExpectStateAfter(int k)
    {
        ExpectParentStreamAfter(k);
        for (const auto& [name, bytes] : m_aDisk)
            EXPECT_EQ(bytes, ReadAll(RootText() + name)) << name;
    }
};

TEST_P(CUpdateCrashTest, KilledAtRandomMomentsLeavesTheLastCommitOrTheOneUnderWay)
{
    ExpectStateAfter(0);
    std::mt19937 random(static_cast<unsigned int>(GetParam()) * 104729u + 3u);
    int applied = 0;
    int rounds = 0;
    while (applied < kSteps && rounds < 80)
    {
        ++rounds;
        m_pAttached.reset();
        DB().Close();
        const int first = applied + 1;
        const int killAt = rounds >= 60 ? 0 : first + static_cast<int>(random() % 2);
        const int killUs = static_cast<int>(random() % 6000);
        bool failed = false;
        const int committed = RunAndKill(first, killAt > kSteps ? 0 : killAt, killUs, failed);
        ASSERT_FALSE(failed) << "an update of the script failed in round " << rounds;
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());

        SCOPED_TRACE("round " + std::to_string(rounds) + ", committed " +
                     std::to_string(committed));
        const int found = Applied();
        ASSERT_GE(found, committed);
        ASSERT_LE(found, std::min(committed + 1, kSteps));
        applied = found;
        ExpectIntegrityClean(DB());
        ExpectStateAfter(applied);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(kSteps, applied);
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateCrashTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
