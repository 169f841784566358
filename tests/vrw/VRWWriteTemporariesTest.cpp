// The write streams' temporaries under a workspace on real files: a child killed with streams
// open leaves temporaries that the next sweep removes, and only those (never a link, a folder,
// another name, or a place outside the roots, whether noted outright, through "..", or through
// a linked folder); streams that end leave nothing to sweep; and a workspace attached again
// after a process died inside a write finds its files as they were, without the temporary.

#include "vrw/VRWWriteTemporaries.h"
#include "common/TestTempDir.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHWriteTemporaries.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// The notes folder db lies apart from the one root, and root/out is a link to outside. A path can
// thus begin with the root's text and still name a file beyond it, which the sweep has to tell
// apart.
class CWriteTemporariesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdir makes one level at a time, so root has to come before root/sub.
        for (const char* folder : {"db", "root", "root/sub", "outside"})
            ASSERT_EQ(0, ::mkdir(m_tDir.Sub(folder).c_str(), 0700));
        ASSERT_EQ(0, ::symlink(m_tDir.Sub("outside").c_str(), m_tDir.Sub("root/out").c_str()));
    }
    std::string Db() const { return m_tDir.Sub("db"); }
    std::vector<std::string> Roots() const { return {m_tDir.Sub("root")}; }
    // The names in folder that begin with prefix.
    std::vector<std::string> Names(const std::string& folder, const std::string& prefix) const
    {
        std::vector<std::string> names;
        // A folder that does not open gives an empty list, the same answer as a folder without a
        // match.
        if (DIR* const dir = ::opendir(m_tDir.Sub(folder).c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name).rfind(prefix, 0) == 0)
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
    // Leaves the stream open with its bytes flushed to the temporary; the target keeps its old
    // content until the caller closes the stream. A failed open exits with status 3, so in a
    // forked child the parent sees a normal exit and its WIFSIGNALED assertion fails.
    static void OpenAndWrite(VFH::CFileWriteStream& stream, const std::string& path)
    {
        if (!stream.Open(VCM::CString(path.c_str(), wxConvUTF8).wc_str(), 0, 0))
            ::_exit(3);
        stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
        stream.Write("new bytes", 9);
        stream.Flush(false);
    }
    // Appends one record by hand in the layout the sweep reads: the letter N, the name's length as
    // four bytes in host order, then the name without a terminator. A name of 20 bytes gives a
    // record of 25. The first call creates the file, later ones add to its end.
    static void Note(const std::string& notes, const std::string& name)
    {
        const int fd = ::open(notes.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        std::string record(1, 'N');
        const auto length = static_cast<uint32_t>(name.size());
        record.append(reinterpret_cast<const char*>(&length), sizeof length);
        record += name;
        ASSERT_EQ(static_cast<ssize_t>(record.size()), ::write(fd, record.data(), record.size()));
        ::close(fd);
    }

    CTempDir m_tDir;
};

TEST_F(CWriteTemporariesTest, AKilledWritersTemporariesGoAtTheNextSweepAndNothingElse)
{
    m_tDir.WriteFile("root/sub/a.txt", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The log must exist before the streams open, for it takes the notes of their temporaries.
        // SIGKILL runs no destructor, so log and streams leave everything behind as a crash would.
        VRW::CWriteTemporaryLog log(Db(), Roots());
        VFH::CFileWriteStream inRoot, viaLink, outside;
        OpenAndWrite(inRoot, m_tDir.Sub("root/sub/a.txt"));
        OpenAndWrite(viaLink, m_tDir.Sub("root/out/b.txt"));
        OpenAndWrite(outside, m_tDir.Sub("outside/c.txt"));
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // One temporary lies beside each target. The one for root/out/b.txt shows up in outside,
    // because the path leads through the link.
    ASSERT_EQ(1u, Names("root/sub", ".a.txt.tnx-").size());
    ASSERT_EQ(1u, Names("outside", ".b.txt.tnx-").size());
    ASSERT_EQ(1u, Names("outside", ".c.txt.tnx-").size());
    EXPECT_TRUE(VRW::CWriteTemporaryLog::HasNotes(Db()));

    // Notes of another dead process, naming what is not ours to remove.
    const std::string forged = Db() + "/writetemps.4000000";
    m_tDir.WriteFile("victim.txt", "kept\n");
    // Both this link and the folder below bear names of the right form inside the root, so nothing
    // but their file type keeps them from being removed.
    ASSERT_EQ(0, ::symlink(m_tDir.Sub("victim.txt").c_str(),
                           m_tDir.Sub("root/.d.txt.tnx-0123456789ab").c_str()));
    ASSERT_EQ(0, ::mkdir(m_tDir.Sub("root/.e.txt.tnx-0123456789ab").c_str(), 0700));
    // A revision's placeholder a kill left before its rename: noted, removed.
    const std::string placeholder = m_tDir.WriteFile("root/sub/b.txt.tnx-0123456789ab-0", "x");
    Note(forged, placeholder);
    // Each entry breaks one condition for removal: the form of the name, the place, or being a
    // plain file. All are noted, so a note alone must not be enough.
    const std::vector<std::string> kept = {
        m_tDir.WriteFile("root/c.txt.tnx-0123456789ab-x", "not a number\n"),
        m_tDir.WriteFile("root/d.txt.tnx-0123456789ab-12345", "too long a number\n"),
        m_tDir.WriteFile("root/mine.txt", "the user's\n"),
        m_tDir.WriteFile("root/.f.txt.tnx-0123456789AB", "upper case: not ours\n"),
        m_tDir.WriteFile("root/.tnx-0123456789ab", "no name before the mark\n"),
        m_tDir.WriteFile("outside/.g.txt.tnx-0123456789ab", "outside\n"),
        m_tDir.Sub("root/.d.txt.tnx-0123456789ab"),
        m_tDir.Sub("root/.e.txt.tnx-0123456789ab"),
    };
    for (const std::string& path : kept)
        Note(forged, path);
    // The text starts with the root, but the dots lead to the outside file already in the kept
    // list; the loop over that list below shows whether it survived.
    Note(forged, m_tDir.Sub("root/sub/../../outside/.g.txt.tnx-0123456789ab"));
    Note(forged, "relative/.h.txt.tnx-0123456789ab");

    // The two are the killed stream's temporary for a.txt and the placeholder. Names that are
    // noted but left alone do not count.
    EXPECT_EQ(2u, VRW::CWriteTemporaryLog::Sweep(Db(), Roots()));
    EXPECT_TRUE(Names("root/sub", ".a.txt.tnx-").empty());
    EXPECT_FALSE(CTempDir::Exists(placeholder));
    EXPECT_EQ("old\n", CTempDir::ReadFile(m_tDir.Sub("root/sub/a.txt")));
    // Beyond the linked folder and outside the roots: not the workspace's.
    EXPECT_EQ(1u, Names("outside", ".b.txt.tnx-").size());
    EXPECT_EQ(1u, Names("outside", ".c.txt.tnx-").size());
    for (const std::string& path : kept)
    {
        // lstat looks at the link itself; stat would follow it and report on victim.txt instead.
        struct stat st = {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    }
    EXPECT_EQ("kept\n", CTempDir::ReadFile(m_tDir.Sub("victim.txt")));
    // Notes are used up by the sweep even where it left the named file in place, so a second sweep
    // has nothing to do.
    EXPECT_FALSE(VRW::CWriteTemporaryLog::HasNotes(Db()));
    EXPECT_EQ(0u, VRW::CWriteTemporaryLog::Sweep(Db(), Roots()));
}

TEST_F(CWriteTemporariesTest, StreamsThatEndLeaveNothingToSweep)
{
    {
        // The inner scope ends the log before the last checks, since HasNotes is to be false once
        // the log is gone.
        VRW::CWriteTemporaryLog log(Db(), Roots());
        // Enough closed streams for the notes to be emptied on the way.
        const size_t count = VRW::CWriteTemporaryLog::kCompactBytes / 40 + 10;
        // At 40 bytes of notes or more for a stream, the loop writes more than kCompactBytes in
        // total. A file still within that limit afterwards must have been emptied on the way.
        for (size_t i = 0; i < count; ++i)
        {
            VFH::CFileWriteStream stream;
            OpenAndWrite(stream, m_tDir.Sub("root/sub/a.txt"));
            stream.Close();
        }
        struct stat st = {};
        ASSERT_EQ(0, ::stat(log.GetPath().c_str(), &st));
        EXPECT_LE(static_cast<size_t>(st.st_size), VRW::CWriteTemporaryLog::kCompactBytes);
        {
            // Destroyed without Close: the temporary goes and the target b.txt never comes into
            // being, whereas the closed streams above did replace a.txt.
            VFH::CFileWriteStream abandoned;
            OpenAndWrite(abandoned, m_tDir.Sub("root/b.txt"));
        }
        EXPECT_EQ("new bytes", CTempDir::ReadFile(m_tDir.Sub("root/sub/a.txt")));
        EXPECT_TRUE(Names("root", ".b.txt.tnx-").empty());
        EXPECT_FALSE(CTempDir::Exists(m_tDir.Sub("root/b.txt")));
    }
    EXPECT_FALSE(VRW::CWriteTemporaryLog::HasNotes(Db()));
    EXPECT_TRUE(Names("root/sub", ".a.txt.tnx-").empty());
}

// A temporary is noted before it exists, so that no moment of a kill leaves one unknown; a
// candidate name someone else holds is ended at once and left alone.
TEST_F(CWriteTemporariesTest, ATemporaryIsNotedBeforeItIsMade)
{
    // Keeps the calls in order. Whether the file exists is asked inside Made, because by the time
    // the test looks at the list the file has been created.
    struct TWatch final : VFH::IWriteTemporaryWatch
    {
        virtual ~TWatch() = default;
        void Made(const std::string& temp) override
        {
            made.push_back(temp);
            existed.push_back(::access(temp.c_str(), F_OK) == 0);
        }
        void Ended(const std::string& temp) override { ended.push_back(temp); }
        std::vector<std::string> made, ended;
        std::vector<bool> existed;
    } watch;
    // The watch is registered by pointer to a local, so it has to be unregistered before this test
    // returns.
    VFH::WatchWriteTemporaries(&watch);
    {
        VFH::CFileWriteStream stream;
        OpenAndWrite(stream, m_tDir.Sub("root/a.txt"));
        ASSERT_EQ(watch.made.size(), 1u);
        EXPECT_FALSE(watch.existed[0]);
        EXPECT_TRUE(CTempDir::Exists(watch.made[0]));
        stream.Close();
    }
    EXPECT_EQ(watch.ended, watch.made);

    const std::string taken = m_tDir.WriteFile("root/.b.txt.tnx-000000000000", "someone else's");
    watch.made.clear();
    watch.ended.clear();
    std::string name;
    // Attempt 0 offers the name already taken, later attempts a free one, so the first creation
    // fails and the second succeeds.
    const int fd = VFH::CreateNotedTemporary(
        [&](unsigned long attempt)
        { return attempt == 0 ? taken : m_tDir.Sub("root/.b.txt.tnx-000000000001"); },
        name, 0600, 4);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(name, m_tDir.Sub("root/.b.txt.tnx-000000000001"));
    // Both candidates were announced, as the note precedes the attempt; just the refused one has
    // ended, since the other file now exists.
    EXPECT_EQ(watch.made, (std::vector<std::string>{taken, name}));
    EXPECT_EQ(watch.ended, std::vector<std::string>{taken});
    EXPECT_EQ(CTempDir::ReadFile(taken), "someone else's");
    // Creating the file by hand leaves its note open, so the caller reports the end itself.
    VFH::NoteWriteTemporaryEnded(name);
    VFH::UnwatchWriteTemporaries(&watch);
}

class CWorkspaceWriteTemporariesTest : public CWorkspaceEngineTest
{
protected:
    // A new object on the stored definition, as another process would build it; its first handle
    // is therefore a first attach.
    VCM::TObjectRef<VRW::CWorkspace> Fresh()
    {
        return VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
    }
    // Counts in the root folder itself and does not descend, which is enough for a target directly
    // under it.
    size_t Temporaries() const
    {
        size_t count = 0;
        if (DIR* const dir = ::opendir(RootText().c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
                count += VFH::IsWriteTemporaryItem(entry->d_name) ? 1 : 0;
            ::closedir(dir);
        }
        return count;
    }
};

TEST_P(CWorkspaceWriteTemporariesTest, AWriteKilledInsideTheWorkspaceLeavesNothingAtTheNextAttach)
{
    {
        // Attaching once creates the workspace's database; the handle is released before the fork.
        VRW::CWorkspacePtr handle(&MakeWorkspace(GetParam()));
    }
    // Drops the parent's object, so that the child does not inherit it and both sides start from
    // Fresh.
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    const std::string target = m_tRoots.WriteFile("ws/a.txt", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace = Fresh();
        VRW::CWorkspacePtr handle(workspace.GetObject());
        VFH::CFileWriteStream stream;
        if (!stream.Open(VCM::CString(target.c_str(), wxConvUTF8).wc_str(), 0, 0))
            ::_exit(3);
        stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
        stream.Write("new", 3);
        stream.Flush(false);
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(1u, Temporaries());

    m_oWorkspace = Fresh();
    {
        VRW::CWorkspacePtr handle(m_oWorkspace.GetObject());
        // Checked while the handle is still held, which shows that the attach removed the
        // temporary and not the detach.
        EXPECT_EQ(0u, Temporaries());
        EXPECT_EQ("old\n", CTempDir::ReadFile(target));
    }
    EXPECT_FALSE(VRW::CWriteTemporaryLog::HasNotes(RootText() + "/.tarnix"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CWorkspaceWriteTemporariesTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
