// Two users add a file of the same name: B's add is still pending when A's submit of the same
// name comes in. B's update takes A's file and keeps B's bytes on disk as B's change to it
// (checked out, reported), so that B's later updates keep bringing A's changesets and B's
// submit sends B's bytes as an edit of the file both now share. Against the stateful test
// server, on both workspace engines.

#include "VROTestServerSides.h"

namespace TARNIX::TEST
{

namespace
{

class CSameNameAdd : public CTestServerSides
{
};

TEST_P(CSameNameAdd, APendingAddOfANameTheServerBringsStaysAChangeAndLaterUpdatesArrive)
{
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    LogIn();
    Write(m_oA, "a.txt", "a, first\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();

    // B adds c.txt and keeps it pending; A adds and submits its own c.txt.
    Write(m_oB, "c.txt", "B's c\n");
    AddFile(m_oB, "c.txt", L"text/plain");
    Write(m_oA, "c.txt", "A's c\n");
    AddFile(m_oA, "c.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"A's c")) << Shown();
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();

    ShownTo(m_oB);
    conflicts = true;
    EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    const std::string told = ShownTo(m_oB);
    EXPECT_NE(std::string::npos, told.find("c.txt")) << told;
    EXPECT_EQ(std::string::npos, told.find("could not be integrated")) << told;
    // B's bytes stay, as B's change of the file A added.
    EXPECT_EQ("B's c\n", ReadAll(Path(m_oB, "c.txt")));
    ExpectIntegrityClean(m_oB.DB());

    // A's later changesets keep arriving while B's change waits.
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "a, second\n");
    ASSERT_EQ(0, Submit(m_oA, L"a again")) << Shown();
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    conflicts = true;
    EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ("a, second\n", ReadAll(Path(m_oB, "a.txt")));
    EXPECT_EQ("B's c\n", ReadAll(Path(m_oB, "c.txt")));
    ExpectIntegrityClean(m_oB.DB());

    // B's submit sends its bytes as an edit of the shared file; A's update brings them.
    ASSERT_EQ(0, Submit(m_oB, L"B's c")) << Shown();
    conflicts = true;
    EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oB));
    ExpectConsistent(m_oB);
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oA));
    EXPECT_EQ("B's c\n", ReadAll(Path(m_oA, "c.txt")));
    ExpectConsistent(m_oA);
    ExpectIntegrityClean(m_oA.DB());
    ExpectIntegrityClean(m_oB.DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CSameNameAdd, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
