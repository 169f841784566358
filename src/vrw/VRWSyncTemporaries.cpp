/*
 * Appends length-prefixed notes of temporaries to a log file while a sync runs, and deletes it
 * when the sync ends normally. If the log survives, Sweep parses it through Read, unlinks the
 * files noted by name, then scans the folder of each noted stem for numbered leftovers. Note and
 * Forget share one descriptor under the mutex, while Read and Sweep are static and work from the
 * path alone.
 */
#include "vrw/VRWSyncTemporaries.h"

#include <cstdint>
#include <cstring>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRW
{

namespace
{

// A name the sync gives a temporary of the stem: the stem's last name and a number.
bool IsNumberedName(const char* entry, const std::string& base)
{
    // A match over the whole base means the entry is at least that long, so the pointer below
    // stays inside it.
    if (std::strncmp(entry, base.c_str(), base.size()) != 0)
        return false;
    const char* digits = entry + base.size();
    size_t count = 0;
    for (; digits[count] != '\0'; ++count)
        if (digits[count] < '0' || digits[count] > '9')
            return false;
    // For base "a.tmp", "a.tmp12" passes with count 2, while "a.tmp" itself and any name with
    // eight or more digits do not.
    return count > 0 && count <= 7;
}

} // namespace

void CSyncTemporaryLog::Note(char kind, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Opened at the first note, so a sync that notes nothing creates no file; a failed open is
    // tried again at the next note.
    if (m_nFd < 0)
        m_nFd =
            ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_nFd < 0)
        return;
    std::string record(1, kind);
    const auto length = static_cast<uint32_t>(text.size());
    record.append(reinterpret_cast<const char*>(&length), sizeof length);
    record += text;
    (void)!::write(m_nFd, record.data(), record.size());
}

void CSyncTemporaryLog::Forget()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (m_nFd >= 0)
    {
        ::close(m_nFd);
        // A later note then opens a new file instead of writing to a closed descriptor.
        m_nFd = -1;
        ::unlink(m_strPath.c_str());
    }
}

std::vector<CSyncTemporaryLog::TNote> CSyncTemporaryLog::Read(const std::string& path)
{
    std::vector<TNote> notes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return notes;
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    size_t at = 0;
    // at never passes the end, so the unsigned subtraction cannot wrap: a note "S", 3, "abc" moves
    // it from 0 to 5, then to 8.
    while (bytes.size() - at >= 1 + sizeof(uint32_t))
    {
        const char kind = bytes[at];
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 1, sizeof length);
        at += 1 + sizeof length;
        if ((kind != 'S' && kind != 'N') || length > bytes.size() - at)
            break; // cut short by the death, or not ours
        notes.push_back({kind, bytes.substr(at, length)});
        at += length;
    }
    return notes;
}

unsigned int CSyncTemporaryLog::Sweep(const std::string& path)
{
    const std::vector<TNote> notes = Read(path);
    unsigned int removed = 0;
    // The sets drop repeated notes, so each path is tried once.
    std::set<std::string> names;
    for (const TNote& note : notes)
        if (note.m_cKind == 'N' && !note.m_strText.empty())
            names.insert(note.m_strText);
    for (const std::string& name : names)
    {
        struct stat st = {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(name.c_str()) == 0)
            ++removed;
    }
    std::set<std::string> stems;
    for (const TNote& note : notes)
        if (note.m_cKind == 'S')
            stems.insert(note.m_strText);
    for (const std::string& stem : stems)
    {
        const size_t slash = stem.rfind('/');
        // A stem needs a folder and a last name: "/a" gives "/" and "a", while "a" and "dir/" are
        // skipped.
        if (slash == std::string::npos || slash + 1 >= stem.size())
            continue;
        const std::string folder = slash == 0 ? std::string("/") : stem.substr(0, slash);
        const std::string base = stem.substr(slash + 1);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* const dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir)
        {
            // Without a DIR to own it, the descriptor must be closed here; otherwise closedir
            // closes it.
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // Names are collected first and unlinked after the scan, so the folder does not change
        // under readdir.
        std::vector<std::string> found;
        while (const dirent* entry = ::readdir(dir))
        {
            struct stat st = {};
            // Made by the sync and never given its content's mode: a name of a temporary whose
            // note of the name the death cut off.
            if (IsNumberedName(entry->d_name, base) &&
                ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600)
                found.emplace_back(entry->d_name);
        }
        for (const std::string& name : found)
            if (::unlinkat(fd, name.c_str(), 0) == 0)
                ++removed;
        ::closedir(dir);
    }
    ::unlink(path.c_str());
    return removed;
}

} // namespace TARNIX::VRW
