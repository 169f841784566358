#pragma once

// The private folder a target keeps its files in for the length of the process:
// "<TMPDIR or /tmp>/<prefix>-XXXXXX", removed with what it holds when the process ends, so that
// neither a replay in the test suite nor a long fuzzing run leaves folders behind. Targets whose
// databases commit every input are several times faster in a folder in memory, which TMPDIR
// may name.

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace TARNIX::FUZZ
{

namespace TempFolderDetail
{
// Never freed: the folders are removed at exit, after which nothing may use the list.
inline std::vector<std::string>& Made()
{
    static auto* s_pMade = new std::vector<std::string>;
    return *s_pMade;
}

inline void RemoveAll()
{
    for (const std::string& folder : Made())
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}
} // namespace TempFolderDetail

// A new folder as above; the run ends when none can be made.
inline std::string MakeTempFolder(const char* prefix)
{
    static std::mutex s_oLock;
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(&templ[0]))
        std::abort();
    std::lock_guard<std::mutex> hold(s_oLock);
    if (TempFolderDetail::Made().empty())
        std::atexit(&TempFolderDetail::RemoveAll);
    TempFolderDetail::Made().push_back(templ);
    return templ;
}

} // namespace TARNIX::FUZZ
