// A workspace made fresh after the stream's changesets were submitted, through the workspace
// list as a user's new workspace is, on both engines: its first update names those changesets,
// so a sync goes back to any of them and forward again, and the disk then equals the stream
// as the server held it after that changeset (SHA-1 of every file). A file the user edited on
// disk keeps its bytes.

#include "VROTestServerSides.h"

namespace TARNIX::TEST
{

namespace
{

class CFreshSyncToChangeset : public CTestServerSides
{
protected:
    // Syncs the whole workspace to the changeset (empty: the latest), as the workspace's sync
    // command does: the sync's result.
    bool SyncTo(TSide& side, const std::string& changeID)
    {
        VRO::CSyncState sync(*side.m_pAttached, nullptr);
        sync.AddRootFolders();
        const bool ok = changeID.empty()
                            ? sync.SyncToLatest(false)
                            : sync.SyncToChangeset(VCM::CString(changeID.c_str(), wxConvUTF8));
        if (!ok)
        {
            sync.Cleanup();
            return false;
        }
        return sync.Finalise() && sync.GetFilesFailed() == 0;
    }
    std::string LastChange() const
    {
        return std::to_string(m_oServed.m_oModel.GetLastChange(m_oServed.m_nMainStream));
    }
    // Alice's three changesets: a.txt and sub/c.txt; a.txt edited and later.txt added; sub/c.txt
    // deleted. The stream after each, in order.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> ThreeChangesets()
    {
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> states;
        Write(m_oA, "a.txt", "one\n");
        AddFile(m_oA, "a.txt", L"text/plain");
        AddFolder(m_oA, "sub");
        Write(m_oA, "sub/c.txt", "see\n");
        AddFile(m_oA, "sub/c.txt", L"text/plain");
        EXPECT_EQ(0, Submit(m_oA, L"first")) << Shown();
        states.emplace_back(LastChange(), Model());
        CheckOut(m_oA, "a.txt");
        Write(m_oA, "a.txt", "two\n");
        Write(m_oA, "later.txt", "later\n");
        AddFile(m_oA, "later.txt", L"text/plain");
        EXPECT_EQ(0, Submit(m_oA, L"second")) << Shown();
        states.emplace_back(LastChange(), Model());
        Record(m_oA,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path = WSPath("sub/c.txt");
                   EXPECT_EQ(0u, proxy.DeleteFile(path, nullptr, VCM::CString(), true));
               });
        EXPECT_EQ(0, Submit(m_oA, L"third")) << Shown();
        states.emplace_back(LastChange(), Model());
        return states;
    }
};

TEST_P(CFreshSyncToChangeset, GoesBackToEachChangesetAndForwardAgain)
{
    LogIn();
    const auto states = ThreeChangesets();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(states[0].second, states[1].second);
    ASSERT_NE(states[1].second, states[2].second);

    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(states[2].second, Disk(m_oB));
    for (const auto& [changeID, content] : {states[0], states[2], states[1], states[0]})
    {
        SCOPED_TRACE("changeset " + changeID);
        EXPECT_TRUE(SyncTo(m_oB, changeID)) << ShownTo(m_oB);
        EXPECT_EQ(content, Disk(m_oB));
        ExpectIntegrityClean(m_oB.DB());
    }
    EXPECT_TRUE(SyncTo(m_oB, std::string())) << ShownTo(m_oB);
    EXPECT_EQ(states[2].second, Disk(m_oB));

    // A changeset the stream never had is refused and changes nothing.
    const auto before = Disk(m_oB);
    EXPECT_FALSE(SyncTo(m_oB, "999999"));
    const std::string shown = ShownTo(m_oB);
    EXPECT_NE(std::string::npos, shown.find("999999")) << shown;
    EXPECT_EQ(before, Disk(m_oB));
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

TEST_P(CFreshSyncToChangeset, AFileEditedOnDiskKeepsItsBytes)
{
    LogIn();
    const auto states = ThreeChangesets();
    ASSERT_FALSE(HasFailure());
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    ASSERT_FALSE(HasFatalFailure());
    Write(m_oB, "a.txt", "bob's own words\n");
    EXPECT_TRUE(SyncTo(m_oB, states[0].first)) << ShownTo(m_oB);
    EXPECT_EQ("bob's own words\n", ReadAll(Path(m_oB, "a.txt")));
    // The rest went back.
    auto expected = states[0].second;
    auto disk = Disk(m_oB);
    expected.erase("/a.txt");
    disk.erase("/a.txt");
    EXPECT_EQ(expected, disk);
}

INSTANTIATE_TEST_SUITE_P(Engines, CFreshSyncToChangeset,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
