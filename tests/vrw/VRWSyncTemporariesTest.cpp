// The notes of the sync's temporaries on real files: what a sweep after a death removes (noted
// names, and numbered files of a noted stem still as the sync makes them) and what it never
// touches (the user's files, links, folders, a temporary already given its mode and not noted),
// with names that hold a line feed, and notes cut short.

#include "vrw/VRWSyncTemporaries.h"
#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace TARNIX::TEST
{

namespace
{

class CSyncTemporariesTest : public ::testing::Test
{
protected:
    std::string Make(const std::string& name, mode_t mode, const std::string& content = "")
    {
        const std::string path = m_tDir.Sub(name);
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }
    bool Exists(const std::string& name) const
    {
        struct stat st = {};
        return ::lstat(m_tDir.Sub(name).c_str(), &st) == 0;
    }
    std::string Notes() const { return m_tDir.Sub("synctemps"); }

    CTempDir m_tDir;
};

TEST_F(CSyncTemporariesTest, ASweepRemovesWhatTheNotesNameAndNothingElse)
{
    const std::string stem = m_tDir.Sub("a.txt~a.txt");
    Make("a.txt", 0644, "the user's file\n");
    Make("a.txt~a.txt0", 0600);            // made, its name's note cut off by the death
    Make("a.txt~a.txt1", 0644, "given\n"); // given its mode, noted by name below
    Make("a.txt~a.txt2", 0644, "mine\n");  // the user's own file of that form, never noted
    Make("a.txt~a.txtx", 0600);            // not a number
    ASSERT_EQ(0, ::symlink("a.txt", m_tDir.Sub("a.txt~a.txt3").c_str()));
    ASSERT_EQ(0, ::mkdir(m_tDir.Sub("a.txt~a.txt4").c_str(), 0700));
    const std::string odd = Make("line\nfeed~line\nfeed0", 0644, "x");
    {
        VRW::CSyncTemporaryLog log(Notes());
        log.NoteStem(stem);
        log.NoteName(stem + "1");
        log.NoteName(odd);
        log.NoteName(m_tDir.Sub("gone~gone0")); // renamed into place before the death
    }
    // A note the death cut short.
    {
        const int fd = ::open(Notes().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        const char partial[] = {'N', 50, 0, 0, 0, '/', 'x'};
        ASSERT_EQ(static_cast<ssize_t>(sizeof partial), ::write(fd, partial, sizeof partial));
        ::close(fd);
    }
    ASSERT_EQ(4u, VRW::CSyncTemporaryLog::Read(Notes()).size());

    EXPECT_EQ(3u, VRW::CSyncTemporaryLog::Sweep(Notes()));
    EXPECT_FALSE(Exists("a.txt~a.txt0"));
    EXPECT_FALSE(Exists("a.txt~a.txt1"));
    EXPECT_FALSE(Exists("line\nfeed~line\nfeed0"));
    for (const char* kept :
         {"a.txt", "a.txt~a.txt2", "a.txt~a.txtx", "a.txt~a.txt3", "a.txt~a.txt4"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_EQ("the user's file\n", CTempDir::ReadFile(m_tDir.Sub("a.txt")));
    EXPECT_FALSE(Exists("synctemps"));
    // Nothing noted, nothing to do.
    EXPECT_EQ(0u, VRW::CSyncTemporaryLog::Sweep(Notes()));
}

TEST_F(CSyncTemporariesTest, TheEndOfASyncForgetsItsNotes)
{
    VRW::CSyncTemporaryLog log(Notes());
    log.NoteStem(m_tDir.Sub("b~b"));
    EXPECT_TRUE(Exists("synctemps"));
    log.Forget();
    EXPECT_FALSE(Exists("synctemps"));
    Make("b~b0", 0600);
    EXPECT_EQ(0u, VRW::CSyncTemporaryLog::Sweep(Notes()));
    EXPECT_TRUE(Exists("b~b0"));
}

} // namespace

} // namespace TARNIX::TEST
