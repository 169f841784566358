// The digests of files read a moment ago: given out only while the file is in the state it
// was read in, and never kept for a file changed too recently to tell a later write apart.

#include "vrw/VRWRecentDigests.h"
#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using TARNIX::TEST::CTempDir;
using TARNIX::VRW::CRecentDigests;

namespace
{

TARNIX::VCM::CString W(const std::string& s)
{
    return TARNIX::VCM::CString(wxString::FromUTF8(s.c_str()));
}

// Stamps the file as a read of it would, remembers a digest of 20 x mark for it; false when
// the stamp refuses.
bool StampAndRemember(CRecentDigests& recent, const std::string& path,
                      const CRecentDigests::TReading& reading, unsigned char mark)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat stamp;
    const bool kept = CRecentDigests::StampBeforeRead(fd, stamp);
    ::close(fd);
    if (kept)
    {
        unsigned char digest[20];
        std::fill(std::begin(digest), std::end(digest), mark);
        recent.Remember(W(path), reading, stamp, digest);
    }
    return kept;
}

} // namespace

TEST(CRecentDigestsTest, ADigestIsGivenOutOnlyWhileTheFileStaysAsItWasRead)
{
    struct TCase
    {
        const char* m_pName;
        std::function<void(const CTempDir&, const std::string&)> m_fnAfterRead;
        bool m_bOtherReading; // looked up as another way of reading
        bool m_bFound;
    };
    const TCase cases[] = {
        {"untouched", [](const CTempDir&, const std::string&) {}, false, true},
        {"read another way", [](const CTempDir&, const std::string&) {}, true, false},
        {"rewritten, same size",
         [](const CTempDir&, const std::string& p)
         {
             FILE* f = std::fopen(p.c_str(), "wb");
             std::fputs("ABCD", f);
             std::fclose(f);
         },
         false, false},
        {"made read-only", [](const CTempDir&, const std::string& p) { ::chmod(p.c_str(), 0444); },
         false, false},
        {"replaced by a rename",
         [](const CTempDir& d, const std::string& p)
         { std::rename(d.WriteFile("g", "abcd").c_str(), p.c_str()); },
         false, false},
        {"replaced by a link",
         [](const CTempDir& d, const std::string& p)
         {
             d.WriteFile("target", "abcd");
             ::unlink(p.c_str());
             ::symlink("target", p.c_str());
         },
         false, false},
        {"deleted", [](const CTempDir&, const std::string& p) { ::unlink(p.c_str()); }, false,
         false},
    };
    const CRecentDigests::TReading reading{3, 1, 2};
    const CRecentDigests::TReading other{3, 1, 1};
    CTempDir dir;
    CRecentDigests recent;
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(cases); ++i)
        files.push_back(dir.WriteFile("f" + std::to_string(i), "abcd"));
    // A file written a moment ago is not kept: a write in the same clock tick would not tell.
    EXPECT_FALSE(StampAndRemember(recent, files[0], reading, 0x5a));
    std::this_thread::sleep_for(std::chrono::milliseconds(CRecentDigests::kSettledMs + 50));
    for (const std::string& file : files)
        ASSERT_TRUE(StampAndRemember(recent, file, reading, 0x5a));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.m_pName);
        CTempDir scratch;
        c.m_fnAfterRead(scratch, files[i]);
        unsigned char digest[20] = {};
        EXPECT_EQ(c.m_bFound,
                  recent.Find(W(files[i]), c.m_bOtherReading ? other : reading, digest));
        if (c.m_bFound)
        {
            EXPECT_EQ(0x5a, digest[19]);
        }
    }
}
