#include "common/TestTempDir.h"

#include "vrw/VRWDiskLookAhead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace TARNIX::TEST
{

namespace
{

void SetFileTime(const std::string& path, long time)
{
    utimbuf times{time, time};
    ASSERT_EQ(0, ::utime(path.c_str(), &times));
}

// Every name of a folder with what the look at it must find, on several threads and on none.
TEST(CDiskLookAheadTest, FindsEachListedFileAsStatSeesIt)
{
    for (unsigned int threads : {1u, 3u})
    {
        SCOPED_TRACE(threads);
        CTempDir dir;
        SetFileTime(dir.WriteFile("a/one.txt", "1"), 1600000001);
        SetFileTime(dir.WriteFile("a/two.txt", "2"), 1600000002);
        SetFileTime(dir.WriteFile("b/three.txt", "3"), 1600000003);
        ASSERT_EQ(0, ::symlink("one.txt", dir.Sub("a/link").c_str())); // followed, as stat does
        ::mkdir(dir.Sub("c").c_str(), 0755);

        VRW::CDiskLookAhead look;
        look.AddFolder(dir.Sub("a"), {L"one.txt", L"missing.txt", L"link", L"two.txt",
                                      L"../b/three.txt", L"..", L""});
        look.AddFolder(dir.Sub("b"), {L"three.txt"});
        look.AddFolder(dir.Sub("nowhere"), {L"one.txt"});
        look.Start(threads);
        look.Finish();

        struct TCase
        {
            std::string m_strFolder;
            size_t m_nPosition;
            const wchar_t* m_pszName;
            bool m_bFound;  // the look has an answer
            bool m_bExists; // and something is there
            long m_nTime;
        };
        const TCase cases[] = {
            {"a", 0, L"one.txt", true, true, 1600000001},
            {"a", 1, L"missing.txt", true, false, 0},
            {"a", 2, L"link", true, true, 1600000001},
            {"a", 3, L"two.txt", true, true, 1600000002},
            {"a", 4, L"../b/three.txt", false, false, 0}, // not a plain name of the folder
            {"a", 5, L"..", false, false, 0},
            {"a", 6, L"", false, false, 0},
            {"a", 7, L"one.txt", false, false, 0}, // past the names
            {"b", 0, L"three.txt", true, true, 1600000003},
            {"c", 0, L"one.txt", false, false, 0},       // a folder never added
            {"nowhere", 0, L"one.txt", false, false, 0}, // could not be opened
        };
        for (const TCase& c : cases)
        {
            SCOPED_TRACE(c.m_strFolder + " " + std::to_string(c.m_nPosition));
            const VRW::CDiskLookAhead::TFound* found =
                look.Find(look.FolderAt(dir.Sub(c.m_strFolder)), c.m_nPosition);
            ASSERT_EQ(c.m_bFound, found != nullptr);
            if (found)
            {
                EXPECT_EQ(VCM::CString(c.m_pszName).utf8_str().data(), found->m_strNative);
                EXPECT_EQ(c.m_bExists, found->m_bExists);
                if (c.m_bExists)
                {
                    EXPECT_EQ(c.m_nTime, found->m_nTime);
                }
            }
        }
    }
}

// Nothing is answered before the lookups are done, and a look never started is done by
// Finish on the caller's thread.
TEST(CDiskLookAheadTest, AnswersOnlyOnceFinished)
{
    CTempDir dir;
    SetFileTime(dir.WriteFile("a/one.txt", "1"), 1600000001);
    VRW::CDiskLookAhead look;
    look.AddFolder(dir.Sub("a"), {L"one.txt"});
    EXPECT_EQ(VRW::CDiskLookAhead::kNoFolder, look.FolderAt(dir.Sub("a")));
    look.Finish();
    const VRW::CDiskLookAhead::TFound* found = look.Find(look.FolderAt(dir.Sub("a")), 0);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1600000001, found->m_nTime);
}

} // namespace

} // namespace TARNIX::TEST
