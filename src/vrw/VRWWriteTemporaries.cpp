/*
 * Keeps a per-process file of notes naming the write temporaries made under given roots, and
 * clears up from such files what earlier processes left behind. A log registers with VFH as a
 * watch; Made then appends a record, and Ended counts down and may empty the file, both sharing
 * one descriptor and two counters under a mutex. Sweep needs no log object: it reads the notes
 * back through CSyncTemporaryLog::Read, checks each name by form and by resolved folder, and
 * finally drops the notes.
 */
#include "vrw/VRWWriteTemporaries.h"

#include "vrw/VRWSyncTemporaries.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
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

// The root as given and as it resolves, each ending in '/'.
void AddRoot(const std::string& root, std::vector<std::string>& out)
{
    if (root.empty() || root[0] != '/')
        return;
    auto add = [&out](std::string path)
    {
        if (path.back() != '/')
            path += '/';
        // A root with no link in it resolves to itself and is kept once.
        for (const std::string& known : out)
            if (known == path)
                return;
        out.push_back(std::move(path));
    };
    add(root);
    char resolved[PATH_MAX];
    // A root that does not exist cannot be resolved, so only its given form is kept.
    if (::realpath(root.c_str(), resolved))
        add(resolved);
}

bool Under(const std::string& path, const std::vector<std::string>& roots)
{
    // The closing '/' of a root keeps "/work2/x" from matching "/work/"; the size test leaves out
    // the root itself.
    for (const std::string& root : roots)
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0)
            return true;
    return false;
}

// The prefix and a number: notes of some process.
bool IsNotesName(const char* name, const std::string& prefix)
{
    // With the prefix matched, name is at least that long, so reading the character after it stays
    // in bounds. "writetemps.4711" passes; "writetemps." and "writetemps.47a" do not.
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || name[prefix.size()] == '\0')
        return false;
    for (const char* c = name + prefix.size(); *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The placeholder a revision is written into beside its file before it is renamed over it:
// "<name>.tnx-" and 12 lower-case hexadecimal digits, "-" and the attempt's number.
bool IsRevisionPlaceholder(const std::string& item)
{
    // The size counts the dash itself, so the limit of 4 allows attempt numbers of one to three
    // digits.
    const size_t dash = item.rfind('-');
    if (dash == std::string::npos || dash + 1 == item.size() || item.size() - dash > 4)
        return false;
    for (size_t i = dash + 1; i < item.size(); ++i)
        if (item[i] < '0' || item[i] > '9')
            return false;
    const std::string stem = item.substr(0, dash);
    static const char kMark[] = ".tnx-";
    const size_t mark = sizeof kMark - 1;
    const size_t digits = 12;
    if (stem.size() < 1 + mark + digits)
        return false;
    // For "a.txt.tnx-0123456789ab-7" the stem has 22 characters, so the mark is looked for at 22 -
    // 12 - 5 = 5, right after "a.txt". The size test above keeps this subtraction from wrapping
    // and demands at least one character of file name.
    const size_t at = stem.size() - digits - mark;
    if (stem.compare(at, mark, kMark) != 0)
        return false;
    return std::all_of(stem.end() - digits, stem.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes one noted temporary: its folder must resolve under a root, the name must have the
// form of a write stream's temporary or a revision's placeholder and be a regular file there.
bool RemoveNoted(const std::string& temp, const std::vector<std::string>& resolvedRoots)
{
    const size_t slash = temp.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string item = temp.substr(slash + 1);
    if (!VFH::IsWriteTemporaryItem(item) && !IsRevisionPlaceholder(item))
        return false;
    char folder[PATH_MAX];
    // Resolving the folder first makes the root test apply to the real place, even where a link
    // below a root leads outside it.
    if (!::realpath(temp.substr(0, slash).c_str(), folder))
        return false;
    std::string inside(folder);
    inside += '/';
    inside += item;
    if (!Under(inside, resolvedRoots))
        return false;
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    // Both calls go through the folder's descriptor, so they act in the same folder even if its
    // path is renamed meanwhile. A link is examined as a link and fails the regular file test.
    const bool removed = ::fstatat(fd, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(st.st_mode) && ::unlinkat(fd, item.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

CWriteTemporaryLog::CWriteTemporaryLog(const std::string& folder,
                                       const std::vector<std::string>& roots,
                                       const std::string& prefix)
    : m_strPath(folder + "/" + prefix + std::to_string(::getpid()))
{
    for (const std::string& root : roots)
        AddRoot(root, m_astrRoots);
    // Registered last, once m_astrRoots is complete: Covers reads the roots without the mutex,
    // which holds only while they never change after this.
    VFH::WatchWriteTemporaries(this);
}

CWriteTemporaryLog::~CWriteTemporaryLog()
{
    // The watch ends before the descriptor is closed; m_nFd keeps its number, so a later Made
    // would write to it.
    VFH::UnwatchWriteTemporaries(this);
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (m_nFd >= 0)
    {
        ::close(m_nFd);
        // A stream still open keeps its note for the sweep.
        if (m_nOpen == 0)
            ::unlink(m_strPath.c_str());
    }
}

bool CWriteTemporaryLog::Covers(const std::string& nativeTemp) const
{
    return Under(nativeTemp, m_astrRoots);
}

void CWriteTemporaryLog::Made(const std::string& nativeTemp)
{
    if (!Covers(nativeTemp))
        return;
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Counted even if the notes cannot be opened, so that the matching Ended balances it.
    ++m_nOpen;
    // Opened at the first covered temporary, so a process that makes none leaves no notes file.
    if (m_nFd < 0)
        m_nFd =
            ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_nFd < 0)
        return; // the temporary is then only at risk as it was before
    // A path of 20 bytes gives a record of 1 + 4 + 20 = 25 bytes.
    std::string record(1, 'N');
    const auto length = static_cast<uint32_t>(nativeTemp.size());
    record.append(reinterpret_cast<const char*>(&length), sizeof length);
    record += nativeTemp;
    if (::write(m_nFd, record.data(), record.size()) > 0)
        m_nWritten += record.size();
}

void CWriteTemporaryLog::Ended(const std::string& nativeTemp)
{
    if (!Covers(nativeTemp))
        return;
    std::lock_guard<std::mutex> lock(m_oMutex);
    // An Ended without its Made must not wrap the unsigned count, which would keep the notes from
    // being emptied.
    if (m_nOpen > 0)
        --m_nOpen;
    // Emptying with a temporary still open would lose its note. O_APPEND makes the next record
    // start at the new end, offset 0; without it a gap of zero bytes would precede the record. If
    // truncation fails, the byte count stays and a later Ended tries again.
    if (m_nOpen == 0 && m_nFd >= 0 && m_nWritten > kCompactBytes && ::ftruncate(m_nFd, 0) == 0)
        m_nWritten = 0;
}

bool CWriteTemporaryLog::HasNotes(const std::string& folder, const std::string& prefix)
{
    bool found = false;
    if (DIR* const dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (IsNotesName(entry->d_name, prefix))
            {
                found = true;
                break;
            }
        ::closedir(dir);
    }
    return found;
}

// The process ID in a notes name is not tested for being alive: notes of a running process, this
// one included, would be swept along with its open temporaries.
unsigned int CWriteTemporaryLog::Sweep(const std::string& folder,
                                       const std::vector<std::string>& roots,
                                       const std::string& prefix)
{
    // Only resolved forms are needed here, as RemoveNoted compares resolved folders; a root that
    // does not resolve is left out.
    std::vector<std::string> resolvedRoots;
    for (const std::string& root : roots)
    {
        char resolved[PATH_MAX];
        if (!root.empty() && root[0] == '/' && ::realpath(root.c_str(), resolved))
        {
            std::string path(resolved);
            if (path.back() != '/')
                path += '/';
            resolvedRoots.push_back(std::move(path));
        }
    }
    // The paths are collected first, so the folder is not changed while it is being read.
    std::vector<std::string> notes;
    if (DIR* const dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (IsNotesName(entry->d_name, prefix))
                notes.push_back(folder + "/" + entry->d_name);
        ::closedir(dir);
    }
    unsigned int removed = 0;
    for (const std::string& path : notes)
    {
        // A path noted several times in one file is tried once.
        std::set<std::string> names;
        for (const CSyncTemporaryLog::TNote& note : CSyncTemporaryLog::Read(path))
            if (note.m_cKind == 'N' && !note.m_strText.empty())
                names.insert(note.m_strText);
        if (!resolvedRoots.empty())
            for (const std::string& name : names)
                if (RemoveNoted(name, resolvedRoots))
                    ++removed;
        ::unlink(path.c_str());
    }
    return removed;
}

} // namespace TARNIX::VRW
