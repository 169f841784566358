// A child records a script of check-outs, undos, reverts, renames, deletes and a folder
// delete, each committed on its own, and is killed at a random moment. Reopened, the workspace
// holds the state after the last reported commit or after the one under way, and the disk
// agrees with it: a file holds its revision unless checked out, a reverted file holds the
// revision whole, a renamed file is at exactly one of its places, read-only bits are as
// recorded, and nothing is deleted whose deletion was not committed.

#include "VRWChangeOpsFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

constexpr int kFiles = 6;

enum TStepKind
{
    STEP_EDIT,          // check out (the user then writes an edit)
    STEP_UNDO,          // undo the check-out: the revision comes back
    STEP_DELETE,        // delete from disk
    STEP_FOLDER_DELETE, // delete "sub" from disk
    STEP_REVERT,        // revert the check-out: the user's edit is kept as a revision
    STEP_RENAME,        // rename fK.txt to gK.txt on disk
};

struct TStep
{
    TStepKind kind;
    int file; // index into the root files; -1 for the folder
};

// The state a file is in after a prefix of the script.
enum TFileState
{
    FILE_CLEAN,
    FILE_CHECKED_OUT,
    FILE_DELETED,
    FILE_RENAMED,
};

std::vector<TStep> Script()
{
    std::vector<TStep> steps;
    for (int k = 0; k < kFiles; ++k)
    {
        steps.push_back({STEP_EDIT, k});
        steps.push_back({STEP_UNDO, k});
        steps.push_back({STEP_EDIT, k});
        if (k % 2 == 0)
            steps.push_back({STEP_DELETE, k});
        else
        {
            steps.push_back({STEP_REVERT, k});
            steps.push_back({STEP_RENAME, k});
        }
    }
    steps.push_back({STEP_FOLDER_DELETE, -1});
    return steps;
}

// Root files 0..kFiles-1, then the folder (index kFiles: clean or deleted).
std::vector<TFileState> Expected(const std::vector<TStep>& steps, size_t done)
{
    std::vector<TFileState> state(kFiles + 1, FILE_CLEAN);
    for (size_t i = 0; i < done && i < steps.size(); ++i)
    {
        const TStep& step = steps[i];
        switch (step.kind)
        {
        case STEP_EDIT:
            state[step.file] = FILE_CHECKED_OUT;
            break;
        case STEP_UNDO:
            state[step.file] = FILE_CLEAN;
            break;
        case STEP_DELETE:
            state[step.file] = FILE_DELETED;
            break;
        case STEP_FOLDER_DELETE:
            state[kFiles] = FILE_DELETED;
            break;
        case STEP_REVERT:
            state[step.file] = FILE_CLEAN;
            break;
        case STEP_RENAME:
            state[step.file] = FILE_RENAMED;
            break;
        }
    }
    return state;
}

std::wstring Name(int k)
{
    return L"f" + std::to_wstring(k) + L".txt";
}
std::wstring NewName(int k)
{
    return L"g" + std::to_wstring(k) + L".txt";
}
std::string Text(int k)
{
    return "revision of file " + std::to_string(k) + "\n";
}

class CChangeOpsCrashTest : public CChangeOpsFixture
{
protected:
    void SetUp() override
    {
        CChangeOpsFixture::SetUp();
        for (int k = 0; k < kFiles; ++k)
            m_aIDs.push_back(File(Name(k).c_str(), Text(k)));
        m_nSub = Folder(m_nRoot, L"sub", L"sub");
        m_nSubA = FileAt(m_nSub, L"sub/a.txt", L"a.txt", "a\n");
        m_tRoots.WriteFile("ws/sub/mine.txt", "mine\n");
    }

    // Child: runs the script, writing 2n before step n commits and 2n+1 after. Never returns.
    [[noreturn]] void RunScript(int fd)
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        VRW::CWorkspacePtr attached(workspace.GetObject());
        const std::vector<TStep> steps = Script();
        for (size_t n = 0; n < steps.size(); ++n)
        {
            const TStep& step = steps[n];
            TChangeProxyRef proxy = workspace.GetObject()->GetChangeProxy(nullptr, false);
            if (!proxy.IsOk())
                ::_exit(3);
            proxy->SetSendChanges(false);
            VCM::CFilePath path = WSPath(step.file >= 0 ? Name(step.file).c_str() : L"sub");
            unsigned int result = 1;
            switch (step.kind)
            {
            case STEP_EDIT:
                result = proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(),
                                         false);
                break;
            case STEP_UNDO:
                result = proxy->UndoFileCheckout(path, false);
                break;
            case STEP_DELETE:
                result = proxy->DeleteFile(path, nullptr, VCM::CString(), true);
                break;
            case STEP_FOLDER_DELETE:
                result = proxy->DeleteFolder(path, VCM::CString(), true);
                break;
            case STEP_REVERT:
                result = proxy->RevertFile(path, 0, false);
                break;
            case STEP_RENAME:
                result = proxy->MoveFile(path, WSPath(NewName(step.file).c_str()), VCM::CString(),
                                         true, false);
                break;
            }
            if (result != 0)
                ::_exit(4);
            const unsigned int before = static_cast<unsigned int>(2 * n);
            if (::write(fd, &before, sizeof(before)) != static_cast<ssize_t>(sizeof(before)))
                ::_exit(5);
            if (proxy->Commit() != 0)
                ::_exit(6);
            proxy = TChangeProxyRef();
            const unsigned int after = before + 1;
            if (::write(fd, &after, sizeof(after)) != static_cast<ssize_t>(sizeof(after)))
                ::_exit(5);
            // The user edits a file once it is checked out.
            if (step.kind == STEP_EDIT && n % 3 == 0)
            {
                // Written beside the file and renamed over it, so a kill leaves either text.
                const std::string target = Disk(Name(step.file).c_str());
                m_tRoots.WriteFile("ws/edit.tmp", "the user's edit\n");
                if (::rename((RootText() + "/edit.tmp").c_str(), target.c_str()) != 0)
                    ::_exit(7);
            }
        }
        ::_exit(0);
    }

    // What the database says of each file, checked against the disk on the way.
    std::vector<TFileState> Observed()
    {
        std::vector<TFileState> state;
        for (int k = 0; k < kFiles; ++k)
        {
            SCOPED_TRACE(k);
            const std::wstring name = Name(k);
            const VDB::TChangeItemRecord* item = ItemOf(m_aIDs[k]);
            const bool listed = Listed(name.c_str());
            const bool onDisk = CTempDir::Exists(Disk(name.c_str()));
            const std::wstring moved = NewName(k);
            if (Listed(moved.c_str()))
            {
                EXPECT_FALSE(listed);
                EXPECT_TRUE(item && item->Type == VRW::CHANGE_ITEM_FILE_EDIT &&
                            item->RenamePath.IsEqualTo(WSPath(moved.c_str()), true));
                EXPECT_FALSE(onDisk);
                EXPECT_EQ(Text(k), Content(moved.c_str()));
                EXPECT_FALSE(Writable(moved.c_str()));
                EXPECT_EQ(0, MyFlags(m_aIDs[k]) & VRW::LOCK_CHECKED_OUT);
                state.push_back(FILE_RENAMED);
            }
            else if (!listed)
            {
                EXPECT_TRUE(item && item->Type == VRW::CHANGE_ITEM_FILE_DELETE);
                EXPECT_FALSE(onDisk);
                state.push_back(FILE_DELETED);
            }
            else if (item)
            {
                EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, item->Type);
                EXPECT_NE(0, MyFlags(m_aIDs[k]) & VRW::LOCK_CHECKED_OUT);
                EXPECT_TRUE(onDisk);
                EXPECT_TRUE(Writable(name.c_str()));
                const std::string content = Content(name.c_str());
                EXPECT_TRUE(content == Text(k) || content == "the user's edit\n") << content;
                state.push_back(FILE_CHECKED_OUT);
            }
            else
            {
                EXPECT_FALSE(CTempDir::Exists(Disk(moved.c_str())));
                EXPECT_EQ(-1, MyFlags(m_aIDs[k]));
                // Never a mix: the revision whole.
                EXPECT_EQ(Text(k), Content(name.c_str()));
                EXPECT_FALSE(Writable(name.c_str()));
                state.push_back(FILE_CLEAN);
            }
        }
        const bool subDeleted = ItemOf(m_nSubA) != nullptr;
        EXPECT_EQ(subDeleted, !CTempDir::Exists(Disk(L"sub/a.txt")));
        state.push_back(subDeleted ? FILE_DELETED : FILE_CLEAN);
        // The user's own file is never taken.
        EXPECT_EQ("mine\n", CTempDir::ReadFile(Disk(L"sub/mine.txt")));
        return state;
    }

    // seed 0: the script runs to its end before the kill.
    void KillAndCheck(unsigned int seed)
    {
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        std::mt19937 random(seed);
        int fds[2];
        ASSERT_EQ(0, ::pipe(fds));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            ::close(fds[0]);
            RunScript(fds[1]);
        }
        ::close(fds[1]);
        const std::vector<TStep> steps = Script();
        const unsigned int wait = seed == 0
                                      ? static_cast<unsigned int>(2 * steps.size())
                                      : random() % static_cast<unsigned int>(2 * steps.size());
        unsigned int last = 0;
        bool any = false;
        unsigned int marker = 0;
        for (unsigned int seen = 0;
             seen < wait && ::read(fds[0], &marker, sizeof(marker)) == sizeof(marker); ++seen)
        {
            last = marker;
            any = true;
        }
        ::usleep(static_cast<useconds_t>(random() % 20000));
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &marker, sizeof(marker)) == sizeof(marker))
        {
            last = marker;
            any = true;
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0)
            << "child ended with " << WEXITSTATUS(status);

        // Steps committed for certain, and whether the next one was under way.
        const size_t done = any ? (last % 2 == 1 ? last / 2 + 1 : last / 2) : 0;
        const bool underWay = any && last % 2 == 0;

        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        const std::vector<TFileState> observed = Observed();
        const bool matches = observed == Expected(steps, done) ||
                             (underWay && observed == Expected(steps, done + 1));
        EXPECT_TRUE(matches) << "killed after " << done << " steps"
                             << (underWay ? ", one under way" : "");
    }

    std::vector<unsigned int> m_aIDs;
    unsigned int m_nSub = 0;
    unsigned int m_nSubA = 0;
};

TEST_P(CChangeOpsCrashTest, KilledEarly)
{
    KillAndCheck(7 + static_cast<unsigned int>(GetParam()));
}

TEST_P(CChangeOpsCrashTest, TheWholeScriptEndsInItsLastState)
{
    KillAndCheck(0);
}

TEST_P(CChangeOpsCrashTest, KilledLate)
{
    KillAndCheck(20261217 + static_cast<unsigned int>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeOpsCrashTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
