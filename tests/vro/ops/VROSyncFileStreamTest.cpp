// The sync's in-place temporary stream writes what the general file stream writes, sets the
// time and the mode it is given and refuses compressed content.

#include "vroops/VROSyncFileStream.h"
#include "common/TestTempDir.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHStreamBase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

using VFH::TEncoding;

struct TCase
{
    const char* name;
    unsigned short flags;
    TEncoding from;
    TEncoding to;
    std::string content;
};

void Fill(VFH::CWriteStream& stream, const TCase& c)
{
    stream.SetEncoding(c.from, c.to);
    stream.SetKeywordValues(7, VCM::CTimestamp(1262304000L, 0), L"lib/a.c");
    // Written in uneven pieces so line ends and characters are split across writes.
    for (size_t at = 0; at < c.content.size(); at += 3)
        stream.Write(c.content.data() + at, std::min<size_t>(3, c.content.size() - at));
}

TEST(CSyncFileStreamTest, WritesWhatTheFileStreamWrites)
{
    std::string large;
    for (int i = 0; i < 3000; ++i)
        large += "line " + std::to_string(i) + "\r\n";
    const TCase cases[] = {
        {"binary", 0, VFH::ENC_BINARY, VFH::ENC_BINARY, std::string("a\0b\r\nc", 6)},
        {"lf", VFH::STREAM_TEXT | VFH::STREAM_LF, VFH::ENC_UTF8, VFH::ENC_UTF8, "a\r\nb\nc\r\n"},
        {"crlf", VFH::STREAM_TEXT | VFH::STREAM_CRLF, VFH::ENC_UTF8, VFH::ENC_UTF8, "a\nb\n"},
        {"utf16", VFH::STREAM_TEXT, VFH::ENC_UTF8, VFH::ENC_UTF16, "gr\xC3\xBC\xC3\x9F\n"},
        {"keyword", VFH::STREAM_TEXT | VFH::STREAM_KEYWORD, VFH::ENC_UTF8, VFH::ENC_UTF8,
         "// $Revision$ $Id$\n"},
        {"large", VFH::STREAM_TEXT | VFH::STREAM_LF, VFH::ENC_UTF8, VFH::ENC_UTF8, large},
        {"empty", VFH::STREAM_TEXT, VFH::ENC_UTF8, VFH::ENC_UTF8, ""},
    };
    // The final mode given, in turn: none (the file keeps its 0600), read-only, executable.
    const unsigned int modes[] = {0, 0444, 0755};
    CTempDir dir;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned int mode = modes[static_cast<size_t>(&c - cases) % 3];
        const std::string general = dir.Sub(std::string(c.name) + ".general");
        const std::string direct = dir.Sub(std::string(c.name) + ".direct");
        {
            VFH::CFileWriteStream stream;
            ASSERT_TRUE(stream.Open(VCM::CString(general.c_str()).wc_str(), c.flags, 0));
            Fill(stream, c);
            stream.Close();
        }
        {
            const int fd = ::open(direct.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            VRO::CSyncFileStream stream;
            ASSERT_TRUE(stream.Open(fd, c.flags));
            stream.SetFinalMode(mode);
            Fill(stream, c);
            stream.SetModificationTime(VCM::CTimestamp(1262304000L, 0));
            stream.Close();
            EXPECT_FALSE(stream.IsOpen());
        }
        EXPECT_EQ(CTempDir::ReadFile(general), CTempDir::ReadFile(direct));
        struct stat info;
        ASSERT_EQ(0, ::stat(direct.c_str(), &info));
        EXPECT_EQ(1262304000, info.st_mtime);
        EXPECT_EQ(info.st_mode & 07777, mode ? mode : 0600u);
    }
}

TEST(CSyncFileStreamTest, RefusesCompressedContentAndReportsAFailedWrite)
{
    CTempDir dir;
    const int fd = ::open(dir.Sub("z").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    VRO::CSyncFileStream stream;
    EXPECT_FALSE(stream.Open(fd, VFH::STREAM_ZLIB));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Open(-1, 0));

    // A descriptor that cannot be written fails the write rather than reporting success.
    const int readOnly = ::open(dir.Sub("z").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ASSERT_TRUE(stream.Open(readOnly, 0));
    stream.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    EXPECT_THROW(
        {
            stream.Write("data", 4);
            stream.Close();
        },
        VFH::EWriteException);
    ::close(fd);
}

} // namespace

} // namespace TARNIX::TEST
