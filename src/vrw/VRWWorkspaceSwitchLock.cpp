// The workspace lock: "%s.lck" beside the database (%s the database path), locked with flock.
// Every process that has the workspace attached holds it shared, from its first attach to
// its last detach; a stream switch holds it exclusive, so it never starts while another
// process works in the workspace, and no other process opens the database while the switch
// replaces it. Within one process all handles of a workspace share one lock, and the switch
// keeps other threads out by the attach lock (VRWWorkspace.cpp); the thread that switches
// may hold the workspace attached itself (its lock is converted for the switch and back).

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMFileUtils.h"
#include "vrm/VRMClock.h"
#include "vrw/VRWWSDatabase.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TARNIX::VRW
{

namespace
{

// How long a first attach waits for a switch of another process before it gives up, on the
// clock every wait of the client reads (tests move it forward).
constexpr uint64_t kAttachWaitMicroseconds = 5000000;
constexpr auto kPoll = std::chrono::milliseconds(20);

} // namespace

bool CWorkspace::OpenLockFile()
{
    if (m_nLockFd >= 0)
        return true;
    VCM::CString path;
    path.Format(L"%s.lck", m_strDatabasePath);
    std::string native;
    if (m_strDatabasePath.empty() || !VCM::ToFileSystemName(path, native))
        return false;
    m_nLockFd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return m_nLockFd >= 0;
}

bool CWorkspace::TakeSharedLock()
{
    // No folder yet: no database either, and nothing a switch could be replacing.
    if (!OpenLockFile())
        return true;
    const uint64_t start = VRM::ClockNowMicroseconds();
    while (::flock(m_nLockFd, LOCK_SH | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        if (VRM::ClockNowMicroseconds() - start >= kAttachWaitMicroseconds)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void CWorkspace::ReleaseLock()
{
    if (m_nLockFd >= 0)
        ::flock(m_nLockFd, LOCK_UN);
}

void CWorkspace::SweepEditCopies()
{
    // Called at the first attach, after the database completed the file operations of a
    // commit cut short: a copy still there belongs to a transaction that never committed.
    std::string folder;
    const VCM::CString edits = EditsFolder();
    const std::string syncTemporaries = SyncTemporariesPath();
    struct stat noted = {};
    const bool syncDied = !syncTemporaries.empty() && ::lstat(syncTemporaries.c_str(), &noted) == 0;
    const std::string databaseFolder = DatabaseFolder();
    const std::string writePrefix = WriteTemporariesPrefix();
    const bool writeDied =
        !databaseFolder.empty() && CWriteTemporaryLog::HasNotes(databaseFolder, writePrefix);
    // A database in the home folder keeps no copies there (EditTempStem).
    const bool editCopies =
        !m_bDatabaseInHome && !edits.empty() && VCM::ToFileSystemName(edits, folder);
    if (m_nLockFd < 0 || !m_pDatabase || !m_pDatabase->IsJournalSettled() ||
        (!editCopies && !syncDied && !writeDied))
        return;
    // Converting the shared lock is not atomic: a refused exclusive one may have cost it.
    if (::flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0)
    {
        TakeSharedLock(); // another process has the workspace attached
        return;
    }
    // The temporaries of a sync that died before its commit: its committed renames are done.
    if (syncDied)
        CSyncTemporaryLog::Sweep(syncTemporaries);
    // And those of write streams that were open: each is only a temporary of a rename that
    // never came.
    if (writeDied)
        CWriteTemporaryLog::Sweep(databaseFolder, NativeRoots(), writePrefix);
    if (!editCopies)
    {
        TakeSharedLock();
        return;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (DIR* const dir = fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        std::vector<std::string> copies;
        while (const dirent* entry = ::readdir(dir))
        {
            struct stat st = {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                copies.emplace_back(entry->d_name);
        }
        for (const std::string& name : copies)
            ::unlinkat(fd, name.c_str(), 0);
        ::closedir(dir);
    }
    else if (fd >= 0)
        ::close(fd);
    TakeSharedLock();
}

bool CWorkspace::BeginSwitch()
{
    std::unique_lock<std::mutex> lock(m_oAttachMutex);
    m_oAttachDone.wait(lock, [&] { return !m_bOpening; });
    if (m_bSwitching || !OpenLockFile())
        return false;
    // Converting a shared lock is not atomic: a refused exclusive one may have cost the shared
    // one, which this thread's attaches (a caller that holds the workspace) still need.
    if (::flock(m_nLockFd, LOCK_EX | LOCK_NB) != 0)
    {
        if (m_nAttachCount.load() > 0)
            ::flock(m_nLockFd, LOCK_SH | LOCK_NB);
        return false;
    }
    m_bSwitching = true;
    m_oSwitchThread = std::this_thread::get_id();
    return true;
}

void CWorkspace::EndSwitch()
{
    std::unique_lock<std::mutex> lock(m_oAttachMutex);
    m_oAttachDone.wait(lock, [&] { return !m_bOpening; });
    ::flock(m_nLockFd, m_nAttachCount.load() > 0 ? LOCK_SH : LOCK_UN);
    m_bSwitching = false;
    m_oSwitchThread = std::thread::id();
    m_oAttachDone.notify_all();
}

} // namespace TARNIX::VRW
