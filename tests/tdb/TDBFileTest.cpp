#include "tdb/TDBFile.h"
#include "tdb/TDBError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/TestTempDir.h"
#include "vcm/VCMTimestamp.h"

using namespace TARNIX::TDB;
using TARNIX::VCM::CString;

namespace
{

CString Wide(const std::string& path)
{
    return CString::FromUTF8(path.c_str());
}

int CodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const EDatabaseError& e)
    {
        return e.GetCode();
    }
    return 0;
}

// Runs body in a child process and returns its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CUnixFileTest, OpenCreatesOwnerOnlyAndStoresNameOnSuccess)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("db.tdf");
    CUnixFile file;
    EXPECT_FALSE(file.FILE_Open(Wide(path).wc_str(), true));
    EXPECT_TRUE(file.FILE_GetName().empty());
    EXPECT_FALSE(file.FILE_IsOpen());
    EXPECT_FALSE(file.FILE_Open(nullptr, false));
    EXPECT_FALSE(file.FILE_Open(Wide(dir.Sub("missing/x")).wc_str(), false));

    const mode_t old = umask(0);
    const bool opened = file.FILE_Open(Wide(path).wc_str(), false);
    umask(old);
    ASSERT_TRUE(opened);
    EXPECT_EQ(file.FILE_GetName(), Wide(path));
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An existing file opens with existingOnly; closing leaves the closed state.
    CUnixFile again;
    EXPECT_TRUE(again.FILE_Open(Wide(path).wc_str(), true));
    again.FILE_Close();
    EXPECT_FALSE(again.FILE_IsOpen());
    EXPECT_EQ(again.FILE_Flush(), 0);
    EXPECT_FALSE(again.FILE_Attach());
    EXPECT_NO_THROW(again.FILE_Detach());
    EXPECT_TRUE(again.FILE_GetModTime().IsZero());
}

TEST(CUnixFileTest, PositionedTransfersSizesAndErrors)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("db.tbf");
    CUnixFile file;
    ASSERT_TRUE(file.FILE_Open(Wide(path).wc_str(), false));
    EXPECT_EQ(file.FILE_GetSize(), 0);
    EXPECT_FALSE(file.FILE_IsCreated(0));

    // Writing past the end extends the file; the gap reads as zeros.
    const std::string tail(100, 'T');
    file.FILE_Write(8192, tail.data(), tail.size());
    EXPECT_EQ(file.FILE_GetSize(), 8292);
    EXPECT_TRUE(file.FILE_IsCreated(8291));
    EXPECT_FALSE(file.FILE_IsCreated(8292));

    std::vector<char> buffer(4096, 'x');
    EXPECT_EQ(file.FILE_Read(0, buffer.data(), buffer.size()), 4096);
    EXPECT_EQ(std::vector<char>(4096, 0), buffer);
    EXPECT_EQ(file.FILE_Read(8192, buffer.data(), buffer.size()), 100);
    EXPECT_EQ(std::string(buffer.data(), 100), tail);

    struct
    {
        std::function<void()> action;
        int code;
    } failures[] = {
        {[&] { file.FILE_Read(8292, buffer.data(), 16); }, 1088},
        {[&] { file.FILE_Read(1ULL << 63, buffer.data(), 16); }, 1087},
        {[&] { file.FILE_Write(1ULL << 63, buffer.data(), 16); }, 1089},
        {[&] { file.FILE_Truncate(1ULL << 63); }, 1093},
    };
    for (const auto& f : failures)
    {
        EXPECT_EQ(CodeOf(f.action), f.code);
    }
    try
    {
        file.FILE_Read(9000, buffer.data(), 16);
        ADD_FAILURE();
    }
    catch (const EDatabaseError& e)
    {
        const std::string message(e.GetErrorMessage().utf8_str().data());
        EXPECT_EQ(message.rfind("[TDB1088] Failed to read from file: ", 0), 0u) << message;
        EXPECT_NE(message.find("(" + path + ":)"), std::string::npos) << message;
    }

    EXPECT_EQ(file.FILE_Truncate(4096), 0);
    EXPECT_EQ(file.FILE_GetSize(), 4096);
    EXPECT_EQ(file.FILE_Flush(), 0);
    const long now = TARNIX::VCM::CTimestamp().Now().GetUTC();
    EXPECT_LE(std::labs(file.FILE_GetModTime().GetUTC() - now), 5L);

    // A closed file object raises on size queries instead of touching another descriptor.
    file.FILE_Close();
    EXPECT_EQ(CodeOf([&] { file.FILE_GetSize(); }), 1092);
    EXPECT_EQ(CodeOf([&] { file.FILE_IsCreated(0); }), 1091);
}

TEST(CUnixFileTest, DescriptorZeroIsAnOpenFile)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("zero.tdf");
    const int status = InChild(
        [&]
        {
            close(0);
            CUnixFile file;
            if (!file.FILE_Open(Wide(path).wc_str(), false) || !file.FILE_IsOpen())
            {
                return 1;
            }
            if (fcntl(0, F_GETFD) < 0)
            {
                return 2; // the file did not get descriptor 0: nothing tested
            }
            file.FILE_Write(0, "abc", 3);
            char back[3] = {};
            if (file.FILE_Read(0, back, 3) != 3 || std::memcmp(back, "abc", 3) != 0)
            {
                return 3;
            }
            if (!file.FILE_Attach())
            {
                return 4;
            }
            file.FILE_Close();
            return fcntl(0, F_GETFD) < 0 ? 0 : 5; // closing really closed descriptor 0
        });
    EXPECT_EQ(status, 0);
}

TEST(CUnixFileTest, LockExcludesOtherUsersAndSurvivesOtherDescriptorsClosing)
{
    TARNIX::TEST::CTempDir dir;
    const std::string path = dir.Sub("locked.tdf");
    CUnixFile owner;
    ASSERT_TRUE(owner.FILE_Open(Wide(path).wc_str(), false));
    ASSERT_TRUE(owner.FILE_Attach());
    EXPECT_FALSE(owner.FILE_IsDetached());

    // Another descriptor of the same file opened and closed in this process must not drop
    // the owner's lock.
    {
        CUnixFile other;
        ASSERT_TRUE(other.FILE_Open(Wide(path).wc_str(), true));
    }
    const int fd = open(path.c_str(), O_RDONLY);
    close(fd);

    auto childAttach = [&](int attempts)
    {
        return InChild(
            [&]
            {
                CUnixFile file;
                file.FILE_SetAttachRetry(attempts, 10);
                if (!file.FILE_Open(Wide(path).wc_str(), true))
                {
                    return 2;
                }
                return file.FILE_Attach() ? 0 : 1;
            });
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(childAttach(3), 1);
    // Three failures sleep 10 + 20 + 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

    // A second user in this same process is excluded as well.
    CUnixFile second;
    second.FILE_SetAttachRetry(2, 5);
    ASSERT_TRUE(second.FILE_Open(Wide(path).wc_str(), true));
    EXPECT_FALSE(second.FILE_Attach());

    // Released while the other tries: an attempt after the release succeeds. The attempts
    // last over a minute (10 ms more before each), which no release comes near.
    second.FILE_SetAttachRetry(110, 10);
    std::thread release([&] { owner.FILE_Detach(); });
    EXPECT_TRUE(second.FILE_Attach());
    release.join();
    EXPECT_TRUE(owner.FILE_IsDetached());
    EXPECT_EQ(childAttach(1), 1);
    second.FILE_Detach();
    EXPECT_EQ(childAttach(1), 0);
}

// A file system's sync stands in for its files' own syncs only where it covers them: local
// disk file systems and memory, never the kernel's own views or anything unknown.
TEST(CUnixFileTest, FileSystemSyncCoversLocalFileSystemsOnly)
{
    TARNIX::TEST::CTempDir dir;
    const struct
    {
        std::string m_strPath;
        bool m_bCovers;
    } cases[] = {{dir.Path(), true}, {"/dev/shm", true}, {"/proc", false}, {"/sys", false}};
    for (const auto& c : cases)
    {
        const int fd = ::open(c.m_strPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct statfs fs = {};
        ASSERT_EQ(0, ::fstatfs(fd, &fs));
        const long type = static_cast<long>(fs.f_type);
        // The test's own folder may lie anywhere; it counts only on the file systems named.
        const bool known = type == 0xEF53 || type == 0x58465342 || type == 0x01021994 ||
                           type == 0x9123683E || type == static_cast<long>(0xF2F52010);
        if (c.m_bCovers && !known)
        {
            ::close(fd);
            continue;
        }
        EXPECT_EQ(c.m_bCovers, CUnixFile::FileSystemSyncCovers(fd)) << c.m_strPath;
        if (c.m_bCovers && CUnixFile::FileSystemSyncReportsErrors())
        {
            EXPECT_EQ(0, CUnixFile::SyncFileSystem(fd)) << c.m_strPath;
            CUnixFile::SetFaultPlan(0, 1);
            EXPECT_EQ(-1, CUnixFile::SyncFileSystem(fd));
            EXPECT_EQ(EIO, errno);
            CUnixFile::SetFaultPlan(0, 0);
        }
        ::close(fd);
    }
    EXPECT_FALSE(CUnixFile::FileSystemSyncCovers(-1));
}

// Only files on one device of a file system that flushes the whole device on a sync may lean
// on each other's syncs.
TEST(CUnixFileTest, FlushCoversOnlyFilesOfOneDevice)
{
    TARNIX::TEST::CTempDir dir;
    CUnixFile a, b, closed;
    ASSERT_TRUE(a.FILE_Open(Wide(dir.Sub("a")).wc_str(), false));
    ASSERT_TRUE(b.FILE_Open(Wide(dir.Sub("b")).wc_str(), false));
    EXPECT_FALSE(a.FILE_FlushCovers(closed));
    EXPECT_FALSE(closed.FILE_FlushCovers(a));

    // Waiting for written data works wherever the call exists, and a planned failure shows.
    a.FILE_Write(0, "abc", 3);
    a.FILE_StartWriteback();
    EXPECT_EQ(0, CodeOf([&] { a.FILE_SyncDataVia(); }));
    CUnixFile::SetFaultPlan(0, 1);
    EXPECT_EQ(1020, CodeOf([&] { a.FILE_SyncDataVia(); }));
    CUnixFile::SetFaultPlan(0, 0);

    struct stat shm = {}, here = {};
    struct statfs fs = {};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(dir.Path().c_str(), &here) != 0 || ::statfs("/dev/shm", &fs) != 0 ||
        static_cast<long>(fs.f_type) != 0x01021994)
        GTEST_SKIP() << "no memory file system at /dev/shm";
    char name[] = "/dev/shm/tarnix-covers-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        CUnixFile memory, other;
        ASSERT_TRUE(memory.FILE_Open(Wide(name).wc_str(), true));
        ASSERT_TRUE(other.FILE_Open(Wide(name).wc_str(), true));
        EXPECT_TRUE(memory.FILE_FlushCovers(other)) << "memory file system";
        if (shm.st_dev != here.st_dev)
        {
            EXPECT_FALSE(memory.FILE_FlushCovers(a));
            EXPECT_FALSE(a.FILE_FlushCovers(memory));
        }
    }
    ::unlink(name);
}
