// The space a workspace's database takes while another user edits its one file again and
// again, against the stateful test server on both engines: a workspace that keeps no history
// needs the file's newest revision only, and its database files stay within a bound of what
// they took after ten updates, however many updates came. The native engine's write-ahead log
// (".tlf", ".tpf") is counted apart: it holds the engine's recent commits, not the workspace's
// data, and is emptied at checkpoints, so it stays within a bound of its own while the
// workspace is open and is back to its smallest once the database is closed.
// TARNIX_SPACE_STEPS sets the number of updates (default 60) and prints the sizes.

#include "VROTestServerSides.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

// Bytes of the files below a folder, but the native engine's log.
unsigned long long DatabaseFolderBytes(const std::string& folder)
{
    unsigned long long bytes = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        const auto endsWith = [&name](const char* suffix)
        { return name.size() >= 4 && name.compare(name.size() - 4, 4, suffix) == 0; };
        if (name == "." || name == ".." || endsWith(".tlf") || endsWith(".tpf"))
            continue;
        const std::string path = folder + "/" + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        bytes += S_ISDIR(st.st_mode) ? DatabaseFolderBytes(path)
                                     : static_cast<unsigned long long>(st.st_size);
    }
    ::closedir(dir);
    return bytes;
}

// Bytes of the native engine's log file in a folder (0 when there is none).
unsigned long long LogFileBytes(const std::string& folder)
{
    struct stat st = {};
    if (::stat((folder + "/workspace.tlf").c_str(), &st) != 0)
        return 0;
    return static_cast<unsigned long long>(st.st_size);
}

// The log may take this much while the workspace is open: the commits since the last
// checkpoint, which come once a few megabytes of page images or log have been written.
constexpr unsigned long long kOpenLogBound = 4ull << 20;
// What an emptied log keeps of its file.
constexpr unsigned long long kEmptyLogBytes = 65536;

// A text of about 32 kB that no other step's text shares a line with, so that no two
// revisions share a fragment.
std::string SpaceStepText(int step)
{
    std::string text;
    for (int line = 0; line < 640; ++line)
        text += "step " + std::to_string(step) + " line " + std::to_string(line) +
                " of the file another user edits again and again\n";
    return text;
}

class CWorkspaceSpace : public CTestServerSides
{
};

TEST_P(CWorkspaceSpace, ADatabaseStaysBoundedWhileOneFileIsUpdatedAgainAndAgain)
{
    const char* given = std::getenv("TARNIX_SPACE_STEPS");
    const int steps = given ? std::atoi(given) : 60;
    LogIn();
    TModelSubmitResult result;
    std::string why;
    TModelSubmitItem add;
    add.m_strPath = "/f.txt";
    add.m_strContent = SpaceStepText(0);
    add.m_strType = "text/plain";
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's", {add}, result, why)) << why;
    // A workspace that keeps no history: the newest revision of each file is all it needs.
    MakeSide(m_oB, "space", m_oDefinition, false);
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    const std::string dbFolder = m_oB.m_strRoot + "/.tarnix";
    unsigned long long afterTen = 0;
    unsigned long long logAfterTen = 0, logMost = 0;
    for (int step = 1; step <= steps; ++step)
    {
        TModelSubmitItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_strPath = "/f.txt";
        edit.m_nBase = m_oServed.m_oModel.FindFileAt(5, "/f.txt")->m_aRevisions.back().m_nRevision;
        edit.m_strContent = SpaceStepText(step);
        edit.m_strType = "text/plain";
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's", {edit}, result, why)) << why;
        conflicts = true;
        ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
        const unsigned long long log = LogFileBytes(dbFolder);
        logMost = std::max(logMost, log);
        if (step == 10)
        {
            afterTen = DatabaseFolderBytes(dbFolder);
            logAfterTen = log;
        }
        if (given && step % 100 == 0)
            std::printf("log after %d updates: %llu bytes\n", step, log);
    }
    const unsigned long long logOpen = LogFileBytes(dbFolder);
    m_oB.m_pAttached.reset();
    m_oB.DB().Close();
    const unsigned long long after = DatabaseFolderBytes(dbFolder);
    const unsigned long long logClosed = LogFileBytes(dbFolder);
    m_oB.m_pAttached = std::make_unique<VRW::CWorkspacePtr>(m_oB.m_oWorkspace.GetObject());
    const unsigned long long needed = SpaceStepText(steps).size();
    if (given)
        std::printf("database after 10 updates: %llu bytes; after %d: %llu bytes; the file: %llu "
                    "bytes\nlog after 10 updates: %llu bytes; after %d: %llu bytes (at most %llu); "
                    "closed: %llu bytes\n%s",
                    afterTen, steps, after, needed, logAfterTen, steps, logOpen, logMost, logClosed,
                    Shell("ls -la '" + dbFolder + "'").c_str());
    EXPECT_EQ(SpaceStepText(steps), ReadAll(Path(m_oB, "f.txt")));
    // Bounded by the size after ten updates (what the tables themselves take), whatever the
    // number of updates.
    EXPECT_LT(after, afterTen + 10 * needed);
    if (GetParam() == ENGINE_NATIVE)
    {
        EXPECT_LT(logMost, kOpenLogBound);
        EXPECT_LE(logClosed, kEmptyLogBytes);
    }
    ExpectIntegrityClean(m_oB.DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CWorkspaceSpace, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
