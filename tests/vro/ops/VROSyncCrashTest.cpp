// A child syncs many files with an interim commit before every file and is killed with
// SIGKILL at random moments. The parent reopens the workspace (recovery completes a commit's
// stored file operations) and checks that every file holds its old content or its new revision
// whole, that the committed entries agree with the disk, that no temporary of the sync is left
// among the files, that the integrity checker finds nothing, and that a rerun completes the sync.

#include "VROSyncFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace TARNIX::TEST
{

namespace
{

constexpr int kFiles = 60;

std::string OldOf(int k)
{
    return "old " + std::to_string(k) + "\n";
}

std::string NewOf(int k)
{
    return "new content of file " + std::to_string(k) + "\n" + std::string(300 + k * 41, 'n');
}

std::string NameOf(int k)
{
    return "f" + std::to_string(k) + ".txt";
}

class CSyncCrashTest : public CSyncFixture
{
protected:
    void SetUp() override
    {
        CSyncFixture::SetUp();
        std::vector<TSyncItem> adds;
        std::vector<TSyncItem> edits;
        for (int k = 0; k < kFiles; ++k)
        {
            const std::wstring name = VCM::CString(NameOf(k).c_str(), wxConvUTF8).ToStdWstring();
            const unsigned int id = ServerFile(name.c_str(), {{OldOf(k)}, {NewOf(k)}});
            m_aIDs.push_back(id);
            adds.emplace_back(0, id, m_nRoot, "/" + NameOf(k), 0, 1);
            edits.emplace_back(1, id, m_nRoot, "/" + NameOf(k), 1, 2);
        }
        Changeset(1, adds);
        Changeset(2, edits);
        ASSERT_TRUE(Sync("cs1"));
        m_pSync.reset();
    }

    // The child: "S" once attached, then the sync to latest; exits 0 when it completed.
    [[noreturn]] void Child(int fd)
    {
        int code = 1;
        {
            VRW::CWorkspacePtr attached(&Workspace());
            VRO::CSyncState sync(attached, nullptr);
            sync.SetInterimCommitMs(0);
            sync.AddRootFolders();
            (void)!::write(fd, "S\n", 2);
            if (sync.SyncToLatest(false) && sync.Finalise())
                code = 0;
        }
        ::_exit(code);
    }

    // Runs the child, killing it killUs after it started (never when killUs is negative);
    // true when it completed the sync.
    bool RunAndKill(int killUs)
    {
        int fds[2];
        EXPECT_EQ(0, ::pipe(fds));
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close(fds[0]);
            Child(fds[1]);
        }
        ::close(fds[1]);
        char buffer[16];
        (void)!::read(fds[0], buffer, sizeof buffer);
        if (killUs >= 0)
        {
            ::usleep(static_cast<useconds_t>(killUs));
            ::kill(pid, SIGKILL);
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Every file old or new whole; every committed entry what the disk holds. The number of
    // files already new.
    int CheckFiles()
    {
        const std::map<std::string, unsigned int> entries = Entries(m_nRoot);
        int fresh = 0;
        for (int k = 0; k < kFiles; ++k)
        {
            const std::string disk = Disk("/" + NameOf(k));
            const std::string hash = Sha1Hex(disk);
            const bool isOld = hash == Sha1Hex(OldOf(k));
            const bool isNew = hash == Sha1Hex(NewOf(k));
            EXPECT_TRUE(isOld || isNew) << NameOf(k) << " holds " << disk.size() << " bytes";
            fresh += isNew ? 1 : 0;
            auto entry = entries.find(NameOf(k));
            EXPECT_NE(entry, entries.end()) << NameOf(k);
            if (entry == entries.end() || (entry->second & 0x80000000u))
                continue;
            EXPECT_EQ(entry->second == 2 ? NewOf(k) : OldOf(k), disk) << NameOf(k);
        }
        return fresh;
    }

    std::vector<unsigned int> m_aIDs; // the files, in name order of k
};

TEST_P(CSyncCrashTest, KilledAtRandomMomentsLeavesEachFileOldOrNewWhole)
{
    std::mt19937 random(static_cast<unsigned int>(GetParam()) * 104729u + 7u);
    bool completed = false;
    int rounds = 0;
    while (!completed && rounds < 16)
    {
        ++rounds;
        m_pHandle.reset();
        DB().Close();
        const int killUs = rounds >= 14 ? -1 : static_cast<int>(random() % 120000);
        completed = RunAndKill(killUs);
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        SCOPED_TRACE("round " + std::to_string(rounds) + ", killed after " +
                     std::to_string(killUs) + " us");
        CheckFiles();
        ExpectIntegrityClean(DB());
        // The temporaries of the killed sync went with the first attach after it.
        for (const auto& [path, what] : Snapshot())
            EXPECT_EQ(std::string::npos, path.find('~')) << path << " (" << what << ")";
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(completed);
    EXPECT_EQ(kFiles, CheckFiles());
    // A completed sync leaves nothing to do.
    ASSERT_TRUE(Sync(""));
    EXPECT_TRUE(FilePlan().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CSyncCrashTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
