#include "VRWStreamSwitchFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

TEST_P(CStreamSwitchTest, SwitchesToTheOtherStreamAndBackKeepingTheUsersWork)
{
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false)) << Shown();
    EXPECT_EQ(kStreamB, Workspace().GetStreamID());
    EXPECT_EQ(1, m_oServer.m_nUpdates);
    EXPECT_EQ(1, m_oServer.m_nSyncs);
    const VDB::TMappingRecord onB = LoadDefinition(m_oDefinition.ID);
    EXPECT_EQ(kStreamB, onB.StreamID);
    EXPECT_EQ(m_oDefinition.GetVersion() + 1, onB.GetVersion());
    EXPECT_EQ(ExpectedOnB(), ReadTree(RootText()));
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(kStreamB, DatabaseStream(DB()));
    }
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();

    // Back to A: A's files again, the user's work as it was.
    m_oWorkspace = Reopen();
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamA, true, false));
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    EXPECT_EQ(m_oDefinition.GetVersion() + 2, LoadDefinition(m_oDefinition.ID).GetVersion());
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();
    EXPECT_FALSE(CTempDir::Exists(RootText() + "/newB"));
}

TEST_P(CStreamSwitchTest, RebuildKeepsStreamVersionAndDisk)
{
    m_oServer.m_aStreams[kStreamA]["later.txt"] = "came later\n";
    ASSERT_EQ(0, Workspace().RebaseToStream(kStreamA, false, true)) << Shown();
    const VDB::TMappingRecord stored = LoadDefinition(m_oDefinition.ID);
    EXPECT_EQ(kStreamA, stored.StreamID);
    EXPECT_EQ(m_oDefinition.GetVersion(), stored.GetVersion());
    // Nothing on disk was touched: no comparison, no sync.
    EXPECT_EQ(0, m_oServer.m_nSyncs);
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();
}

// Each refusal or failure: the result, the message, and what it leaves (definition, disk,
// database files).
struct TFailureCase
{
    const char* m_pName;     // the case
    unsigned int m_nStream;  // asked for
    bool m_bContent;         // switchContent
    const wchar_t* m_pShown; // the message expected
    bool m_bOnB;             // the switch committed nonetheless
    void (*m_pArrange)(const std::string& root, CFakeSwitchServer&, int& lockFd);
};

class CStreamSwitchFailureTest : public CStreamSwitchTest
{
public:
    void RunCase(const TFailureCase& c)
    {
        SCOPED_TRACE(c.m_pName);
        int lockFd = -1;
        if (c.m_pArrange)
            c.m_pArrange(RootText(), m_oServer, lockFd);
        EXPECT_EQ(1, Workspace().RebaseToStream(c.m_nStream, c.m_bContent, false));
        if (c.m_pShown)
        {
            EXPECT_TRUE(WasShown(c.m_pShown)) << Shown();
        }
        if (lockFd >= 0)
            ::close(lockFd);
        const VDB::TMappingRecord stored = LoadDefinition(m_oDefinition.ID);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (c.m_bOnB)
        {
            EXPECT_EQ(kStreamB, stored.StreamID);
        }
        else
        {
            EXPECT_EQ(kStreamA, stored.StreamID);
            EXPECT_EQ(m_oDefinition.GetVersion(), stored.GetVersion());
            EXPECT_EQ(m_oOnA, ReadTree(RootText()));
        }
        ExpectCleanFolder();
        // Whatever happened, the workspace opens on the stream its definition names.
        m_oWorkspace = Reopen();
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(stored.StreamID, DatabaseStream(DB()));
    }
};

const TFailureCase kFailures[] = {
    {"update fails", kStreamB, true, nullptr, false,
     [](const std::string&, CFakeSwitchServer& server, int&) { server.m_bFailUpdate = true; }},
    {"another stream without its files", kStreamB, false, L"W0973", false, nullptr},
    {"held by another process", kStreamB, true, L"W0236", false,
     [](const std::string& root, CFakeSwitchServer&, int& lockFd)
     {
         // A second open file description takes the lock as another process would.
         lockFd = ::open((root + "/.tarnix/workspace.lck").c_str(), O_RDWR | O_CREAT, 0666);
         ASSERT_GE(lockFd, 0);
         ASSERT_EQ(0, ::flock(lockFd, LOCK_SH));
     }},
    {"sync fails after the commit", kStreamB, true, L"W0974", true,
     [](const std::string&, CFakeSwitchServer& server, int&) { server.m_bFailSync = true; }},
};

TEST_P(CStreamSwitchFailureTest, FailuresLeaveTheWorkspaceWhollyOnOneStream)
{
    for (const TFailureCase& c : kFailures)
    {
        TearDown();
        SetUp();
        RunCase(c);
    }
}

TEST_P(CStreamSwitchTest, WorkspaceOfTwoRootsIsRefused)
{
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    MakeWorkspace(GetParam(), {{L"", m_tRoots.Sub("one")}, {L"sub", m_tRoots.Sub("two")}});
    EXPECT_EQ(1, Workspace().RebaseToStream(kStreamB, true, false));
    EXPECT_TRUE(WasShown(L"W0236"));
    EXPECT_EQ(0, m_oServer.m_nUpdates);
}

// The switch runs in a child killed at a named point; the first attach afterwards finds the
// workspace wholly on A or wholly on B, and a rerun completes the switch.
struct TCrashPoint
{
    const char* m_pPoint; // where the child dies
    bool m_bOnB;          // the switch had committed
};

const TCrashPoint kCrashPoints[] = {
    {"updated", false},          {"compared", true},     {"synced", true},  {"closed", true},
    {"renamed-companion", true}, {"renamed-main", true}, {"swapped", true},
};

const char* s_pKillAt = nullptr;

void KillAtPoint(const char* point)
{
    if (s_pKillAt && std::strcmp(point, s_pKillAt) == 0)
        ::kill(::getpid(), SIGKILL);
}

TEST_P(CStreamSwitchTest, CrashAtEachPointLeavesOneStreamAndARerunFinishes)
{
    for (const TCrashPoint& crash : kCrashPoints)
    {
        SCOPED_TRACE(crash.m_pPoint);
        TearDown();
        SetUp();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            s_pKillAt = crash.m_pPoint;
            VRW::SetSwitchPointHook(&KillAtPoint);
            VCM::TObjectRef<VRW::CWorkspace> child = Reopen();
            child.GetObject()->RebaseToStream(kStreamB, true, false);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ran past " << crash.m_pPoint;

        m_oWorkspace = Reopen();
        {
            VRW::CWorkspacePtr attached(&Workspace());
            const unsigned int expected = crash.m_bOnB ? kStreamB : kStreamA;
            EXPECT_EQ(expected, Workspace().GetStreamID());
            EXPECT_EQ(expected, DatabaseStream(DB()));
            EXPECT_EQ(expected, LoadDefinition(m_oDefinition.ID).StreamID);
        }
        const TTree disk = ReadTree(RootText());
        if (!crash.m_bOnB)
        {
            EXPECT_EQ(m_oOnA, disk);
        }
        // The user's work is on disk whatever the point.
        EXPECT_EQ("base a\nmine\n", disk.at("edited.txt"));
        EXPECT_EQ("e\nmine too\n", disk.at("onlyA/edit.txt"));
        EXPECT_EQ("not versioned\n", disk.at("notes.txt"));
        EXPECT_EQ(0u, disk.count("gone.txt") * crash.m_bOnB);

        // A rerun (a switch, or a sync on B) brings the disk to B.
        if (crash.m_bOnB)
        {
            VRW::CWorkspacePtr attached(&Workspace());
            ASSERT_TRUE(m_oServer.SyncToLatest(Workspace()));
        }
        else
            ASSERT_EQ(0, Workspace().RebaseToStream(kStreamB, true, false));
        EXPECT_EQ(ExpectedOnB(), ReadTree(RootText()));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        ExpectCleanFolder();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CStreamSwitchTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, CStreamSwitchFailureTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
