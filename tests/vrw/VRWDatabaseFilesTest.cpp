#include "vrw/VRWDatabaseFiles.h"
#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

VCM::CString Text(const std::string& path)
{
    return VCM::CString(path.c_str(), wxConvUTF8);
}

// The files this process still holds open whose names were taken from them, of those that
// were below the folder.
std::vector<std::string> HeldReplacedFiles(const std::string& folder)
{
    std::vector<std::string> held;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return held;
    while (const dirent* entry = ::readdir(fds))
    {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        const std::string text(target, static_cast<size_t>(n));
        if (text.compare(0, folder.size(), folder) == 0 &&
            text.find(" (deleted)") != std::string::npos)
            held.push_back(text);
    }
    ::closedir(fds);
    return held;
}

// Waits up to five seconds for the handles on the files below the folder whose names are gone
// to be closed; the ones still open then.
std::vector<std::string> HeldAfterWaiting(const std::string& folder)
{
    std::vector<std::string> held = HeldReplacedFiles(folder);
    for (int waited = 0; !held.empty() && waited < 500; ++waited)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = HeldReplacedFiles(folder);
    }
    return held;
}

struct TSwapCase
{
    const char* m_pName;
    bool m_bNative;
    const char* m_pMain;      // the main file's suffix
    const char* m_pCompanion; // the companion's
    const char* m_pLog;       // a log of the old set that must go
};

const TSwapCase kSwapCases[] = {
    {"sqlite", false, ".db", "_blob.db", ".db-wal"},
    {"native", true, ".tdf", ".tbf", ".tlf"},
};

// The swap renames the new set over the old one and lets go of the replaced files: the old
// contents are reachable by no name and held by no handle soon after, the new ones are in
// place, and a link standing where the old main file was is replaced, never followed.
TEST(DatabaseFilesTest, SwapPutsTheNewSetInPlaceAndLetsGoOfTheReplacedFiles)
{
    for (const TSwapCase& swap : kSwapCases)
    {
        for (const bool linkedMain : {false, true})
        {
            SCOPED_TRACE(std::string(swap.m_pName) + (linkedMain ? ", linked main" : ""));
            CTempDir dir;
            const std::string base = dir.Sub("ws/workspace");
            const std::string rebase = base + "_rb";
            const std::string outside = dir.WriteFile("outside.db", "not ours\n");
            dir.WriteFile("ws/workspace" + std::string(swap.m_pCompanion),
                          std::string(256 * 1024, 'c'));
            if (linkedMain)
                ASSERT_EQ(0, ::symlink(outside.c_str(), (base + swap.m_pMain).c_str()));
            else
                dir.WriteFile("ws/workspace" + std::string(swap.m_pMain),
                              std::string(1024 * 1024, 'o'));
            dir.WriteFile("ws/workspace" + std::string(swap.m_pLog), "old log");
            dir.WriteFile("ws/workspace_rb" + std::string(swap.m_pMain), "new main");
            dir.WriteFile("ws/workspace_rb" + std::string(swap.m_pCompanion), "new companion");

            VCM::CString reason;
            ASSERT_TRUE(VRW::SwapDatabaseFiles(Text(base), swap.m_bNative, reason))
                << reason.utf8_str().data();
            EXPECT_EQ("new main", CTempDir::ReadFile(base + swap.m_pMain));
            EXPECT_EQ("new companion", CTempDir::ReadFile(base + swap.m_pCompanion));
            EXPECT_FALSE(CTempDir::Exists(base + swap.m_pLog));
            EXPECT_FALSE(CTempDir::Exists(rebase + swap.m_pMain));
            EXPECT_FALSE(CTempDir::Exists(rebase + swap.m_pCompanion));
            EXPECT_EQ("not ours\n", CTempDir::ReadFile(outside));

            // The handles on the replaced files are closed beside the caller.
            const std::vector<std::string> held = HeldAfterWaiting(dir.Path());
            EXPECT_TRUE(held.empty()) << held.front();
        }
    }
}

} // namespace

} // namespace TARNIX::TEST
