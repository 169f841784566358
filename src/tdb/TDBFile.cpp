/*
 * Gives the engine one file through a POSIX descriptor: positioned reads and writes, a lock
 * between users of the file, and several strengths of flushing to disk. FILE_Open must succeed
 * before the rest is useful, and FILE_Attach then takes the lock that FILE_Detach releases. Reads,
 * writes and size queries hold the object's mutex, while the flushes do not. Failed system calls
 * leave errno for Raise or RaiseAt, which turn it into an EDatabaseError naming the file. A
 * process-wide fault plan can make one chosen write or sync fail for tests.
 */
#include "tdb/TDBFile.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "tdb/TDBError.h"
#include "vcm/VCMOSError.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::TDB
{

namespace
{

constexpr off_t kLockLength = 1024;  // bytes 0..1023 carry the lock
constexpr mode_t kCreateMode = 0600; // workspace data and scrambled credentials: owner only

} // namespace

CUnixFile::CUnixFile() = default;

CUnixFile::~CUnixFile()
{
    FILE_Close();
}

// Closes the current file first, so a failed open leaves the object without a descriptor. The
// members change only after open() has succeeded.
bool CUnixFile::FILE_Open(const wchar_t* name, bool existingOnly)
{
    FILE_Close();
    if (!name || !*name)
    {
        return false;
    }
    const wxString wide(name);
    const wxCharBuffer narrow = wide.mb_str(wxConvLibc);
    if (!narrow.data() || narrow.length() == 0)
    {
        return false; // not representable in the C library's encoding
    }
    int flags = O_RDWR | O_CLOEXEC;
    if (!existingOnly)
    {
        flags |= O_CREAT;
    }
    int fd;
    do
    {
        fd = ::open(narrow.data(), flags, kCreateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        return false;
    }
    m_nDescriptor = fd;
    m_strName = wide;
    m_bDetached = false;
    return true;
}

void CUnixFile::FILE_Close()
{
    // Resetting the descriptor to -1 makes a second close do nothing, as when the destructor
    // follows an explicit FILE_Close. The name is kept, so a later error can still tell which file
    // it concerns.
    if (m_nDescriptor >= 0)
    {
        ::close(m_nDescriptor);
        m_nDescriptor = -1;
    }
}

// Sets or clears the lock without waiting: a range held elsewhere fails at once, and FILE_Attach
// does the waiting. With open-file-description locks, two separate opens in one process also
// exclude each other; the F_SETLK fallback works per process and does not separate them.
bool CUnixFile::SetLock(bool lock) const
{
    struct flock fl = {};
    fl.l_type = lock ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = kLockLength;
#ifdef F_OFD_SETLK
    fl.l_pid = 0; // required for open-file-description locks
    const int command = F_OFD_SETLK;
#else
    fl.l_pid = ::getpid();
    const int command = F_SETLK;
#endif
    int result;
    do
    {
        result = ::fcntl(m_nDescriptor, command, &fl);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool CUnixFile::FILE_Attach()
{
    if (m_nDescriptor < 0)
    {
        return false;
    }
    // The pause grows with each refusal. With 3 attempts and a step of 10 ms it sleeps 10, 20 and
    // 30 ms, so giving up takes about 60 ms. Every failure of SetLock counts as a refusal,
    // whatever its cause.
    for (int attempt = 1; attempt <= m_nAttachAttempts; ++attempt)
    {
        if (SetLock(true))
        {
            m_bDetached = false;
            return true;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long long>(m_nAttachStepMs) * attempt));
    }
    return false;
}

void CUnixFile::FILE_Detach()
{
    if (m_nDescriptor < 0)
    {
        return;
    }
    if (!SetLock(false))
    {
        // Saved at once, because building the text may change errno.
        const int error = errno;
        VCM::CString text;
        text.Format(ERR_UNLOCK_FAILED.m_pszText, error);
        throw EDatabaseError(m_strName, text.wc_str(), ERR_UNLOCK_FAILED.m_nCode);
    }
    m_bDetached = true;
}

void CUnixFile::FILE_SetAttachRetry(int attempts, unsigned int stepMs)
{
    // At least one attempt remains, so FILE_Attach tries the lock even when given 0 or a negative
    // number. A step of 0 retries without a pause.
    m_nAttachAttempts = attempts < 1 ? 1 : attempts;
    m_nAttachStepMs = stepMs;
}

bool CUnixFile::SeekTo(unsigned long long offset) const
{
    // The offset is unsigned and off_t is signed, so a larger value would turn negative in the
    // casts of the callers. errno is set by hand because no system call has failed here, yet the
    // callers raise with a system reason.
    if (offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
    {
        errno = EOVERFLOW;
        return false;
    }
    if (m_nDescriptor < 0)
    {
        errno = EBADF;
        return false;
    }
    // Transfers are positioned (pread / pwrite): no seek is needed, only a position the
    // system can address.
    return true;
}

void CUnixFile::Raise(const TError& error) const
{
    // Built before the other objects, while errno still belongs to the failed call. The error's
    // text must hold exactly one "%s" for it.
    const VCM::CFormattedOSError reason;
    VCM::CString text;
    text.Format(error.m_pszText, reason);
    throw EDatabaseError(m_strName, text.wc_str(), error.m_nCode);
}

void CUnixFile::RaiseAt(unsigned long long offset, const TError& error) const
{
    const VCM::CFormattedOSError reason;
    VCM::CString text;
    // The text's "%u" takes 32 bits, so only the low half of the offset is shown: 4294967301
    // appears as 5.
    text.Format(error.m_pszText, static_cast<unsigned int>(offset & 0xFFFFFFFFu), reason);
    throw EDatabaseError(m_strName, text.wc_str(), error.m_nCode);
}

namespace
{

// Test fault plan; all zero in normal use.
std::atomic<long> s_nWriteFaultAt{0};   // writes left until the failing one; 0 = none
std::atomic<long> s_nSyncFaultAt{0};    // fsyncs left until the failing one; 0 = none
std::atomic<bool> s_bFaultFired{false}; // a planned fault has fired

// True when this operation is the planned failure.
bool FaultDue(std::atomic<long>& counter)
{
    long left = counter.load(std::memory_order_relaxed);
    while (left > 0)
    {
        // A failed exchange reloads left and the loop tries again, so each operation takes exactly
        // one count even among threads. From 3 the calls leave 2, 1 and 0, and the third one
        // fails. The counter then stays at 0, so a plan fires once.
        if (counter.compare_exchange_weak(left, left - 1))
        {
            if (left == 1)
            {
                s_bFaultFired = true;
                return true;
            }
            return false;
        }
    }
    return false;
}

} // namespace

void CUnixFile::SetFaultPlan(long writeAt, long syncAt)
{
    // A value of 1 fails the very next operation and 0 plans no fault. The sync count is shared by
    // all the flushing calls that ask FaultDue, across all files.
    s_nWriteFaultAt = writeAt;
    s_nSyncFaultAt = syncAt;
    s_bFaultFired = false;
}

bool CUnixFile::FaultFired()
{
    return s_bFaultFired;
}

int CUnixFile::SyncDescriptor(int descriptor)
{
    if (FaultDue(s_nSyncFaultAt))
    {
        errno = EIO;
        return -1;
    }
    int result;
    do
#if defined(__linux__)
        result = ::fdatasync(descriptor);
#else
        result = ::fsync(descriptor);
#endif
    while (result < 0 && errno == EINTR);
    return result;
}

int CUnixFile::SyncFileSystem(int descriptor)
{
    // Draws on the same count as the single-file syncs, so a planned sync fault can land here as
    // well.
    if (FaultDue(s_nSyncFaultAt))
    {
        errno = EIO;
        return -1;
    }
#if defined(__linux__)
    int result;
    do
        result = ::syncfs(descriptor);
    while (result < 0 && errno == EINTR);
    return result;
#else
    (void)descriptor;
    errno = ENOSYS;
    return -1;
#endif
}

bool CUnixFile::FileSystemSyncReportsErrors()
{
#if defined(__linux__)
    // Before Linux 5.8 syncfs could return success although writing back had failed. A release
    // such as "5.4.0" gives false, "5.8.0" and "6.1.0" give true, and one that cannot be parsed
    // gives false. The answer is worked out once per process.
    static const bool reports = []
    {
        struct utsname name;
        unsigned int major = 0, minor = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%u.%u", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
#else
    return false;
#endif
}

void CUnixFile::FILE_Write(unsigned long long offset, const void* data, unsigned long length)
{
    VCM::CAutoMutex hold(m_mutex);
    // Tested before anything is transferred, so a planned fault leaves the file's content as it
    // was.
    if (FaultDue(s_nWriteFaultAt))
    {
        errno = EIO;
        Raise(ERR_WRITE_FAILED);
    }
    if (!SeekTo(offset))
    {
        RaiseAt(offset, ERR_SEEK_FOR_WRITE);
    }
    const char* from = static_cast<const char*>(data);
    unsigned long done = 0;
    // pwrite may take only part of the data. If 4096 of 8192 bytes go out, the next turn writes
    // the other 4096 at offset + 4096. An error midway throws with the earlier part already in the
    // file.
    while (done < length)
    {
        const ssize_t n =
            ::pwrite(m_nDescriptor, from + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // A write of 0 bytes sets no errno; without a value here the message would carry a
            // stale reason, and looping on could go on forever.
            if (n == 0)
            {
                errno = ENOSPC;
            }
            Raise(ERR_WRITE_FAILED);
        }
        done += static_cast<unsigned long>(n);
    }
}

long CUnixFile::FILE_Read(unsigned long long offset, void* buffer, unsigned long length)
{
    VCM::CAutoMutex hold(m_mutex);
    if (!SeekTo(offset))
    {
        RaiseAt(offset, ERR_SEEK_FOR_READ);
    }
    char* to = static_cast<char*>(buffer);
    unsigned long done = 0;
    while (done < length)
    {
        const ssize_t n =
            ::pread(m_nDescriptor, to + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0)
        {
            Raise(ERR_READ_FAILED);
        }
        if (n == 0)
        {
            break; // end of file
        }
        done += static_cast<unsigned long>(n);
    }
    // A short read is a valid result, but reading nothing is an error. In a file of 1000 bytes,
    // 600 bytes asked at 800 return 200, and at 1000 the call throws. Callers must therefore
    // compare the result with the length they need.
    if (done == 0 && length > 0)
    {
        // End of file is no system error, so an older errno must not show up as the reason.
        errno = 0;
        Raise(ERR_READ_FAILED);
    }
    return static_cast<long>(done);
}

bool CUnixFile::FILE_IsCreated(unsigned long long offset) const
{
    VCM::CAutoMutex hold(m_mutex);
    // Moving the descriptor's own position is harmless, since pread and pwrite do not use it.
    const off_t end = ::lseek(m_nDescriptor, 0, SEEK_END);
    if (end < 0)
    {
        Raise(ERR_SEEK_TEST_FAILED);
    }
    // The offset must lie inside the file: with a size of 4096, 4095 is created and 4096 is not.
    return offset < static_cast<unsigned long long>(end);
}

long CUnixFile::FILE_GetSize() const
{
    VCM::CAutoMutex hold(m_mutex);
    const off_t end = ::lseek(m_nDescriptor, 0, SEEK_END);
    if (end < 0)
    {
        Raise(ERR_SIZE_FAILED);
    }
    return static_cast<long>(end);
}

VCM::CTimestamp CUnixFile::FILE_GetModTime() const
{
    VCM::CTimestamp result;
    if (m_nDescriptor < 0)
    {
        return result;
    }
    struct stat st = {};
    if (::fstat(m_nDescriptor, &st) != 0)
    {
        Raise(ERR_STAT_FAILED);
    }
    result.Set(static_cast<long>(st.st_mtime));
    return result;
}

int CUnixFile::FILE_Flush()
{
    // With no file open there is nothing to flush, so this counts as success and FILE_Sync returns
    // quietly too.
    if (m_nDescriptor < 0)
    {
        return 0;
    }
    if (FaultDue(s_nSyncFaultAt))
    {
        errno = EIO;
        return -1;
    }
#if defined(__linux__)
    // The files grow in steps written ahead, so the data and the size are what must reach
    // the disk; the other metadata (times) need no journal commit of their own.
    return ::fdatasync(m_nDescriptor);
#else
    return ::fsync(m_nDescriptor);
#endif
}

void CUnixFile::FILE_Sync()
{
    if (FILE_Flush() != 0)
        Raise(ERR_FLUSH_FAILED);
}

void CUnixFile::FILE_StartWriteback()
{
#if defined(__linux__)
    // Offset 0 with length 0 means the whole file. This only starts the writing and ignores the
    // result, so nothing may be taken as durable afterwards.
    if (m_nDescriptor >= 0)
        ::sync_file_range(m_nDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void CUnixFile::FILE_SyncDataVia()
{
#if defined(__linux__)
    if (m_nDescriptor < 0)
        return;
    if (FaultDue(s_nSyncFaultAt))
    {
        errno = EIO;
        Raise(ERR_FLUSH_FAILED);
    }
    // Waits for writes under way, starts the remaining ones and waits for those too.
    // sync_file_range commits no metadata and does not flush the device's cache, so durability
    // still depends on a later flush that reaches the same device.
    const unsigned int all =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    int result;
    do
        result = ::sync_file_range(m_nDescriptor, 0, 0, all);
    while (result < 0 && errno == EINTR);
    if (result != 0)
        Raise(ERR_FLUSH_FAILED);
#else
    FILE_Sync();
#endif
}

#if defined(__linux__)
namespace
{

constexpr long kExt4Magic = 0xEF53; // also ext2 and ext3, which share the super block
constexpr long kXfsMagic = 0x58465342;
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kBtrfsMagic = 0x9123683E;
constexpr long kF2fsMagic = 0xF2F52010;

// The super-block options of the mount on a device, from the process's mount table.
std::string SuperOptions(dev_t device)
{
    std::FILE* table = std::fopen("/proc/self/mountinfo", "r");
    if (!table)
        return "?";
    char wanted[32];
    // The spaces on both sides make the match exact: " 8:1 " is found neither in " 8:17 " nor in "
    // 18:1 ".
    std::snprintf(wanted, sizeof wanted, " %u:%u ", major(device), minor(device));
    std::string found = "?";
    char line[4096];
    while (std::fgets(line, sizeof line, table))
    {
        if (!std::strstr(line, wanted))
            continue;
        // "... - fstype source super-options"
        const char* dash = std::strstr(line, " - ");
        // The options are the last field, so the text after the last space is taken, including the
        // line's newline. That does not disturb the substring searches made on it.
        const char* options = dash ? std::strrchr(dash, ' ') : nullptr;
        found = options ? options + 1 : "?";
        break;
    }
    std::fclose(table);
    return found;
}

} // namespace
#endif

bool CUnixFile::FileSystemSyncCovers(int descriptor)
{
#if defined(__linux__)
    struct statfs fs = {};
    if (::fstatfs(descriptor, &fs) != 0)
        return false;
    const long type = static_cast<long>(fs.f_type);
    // Only the listed file systems count; another type or a failed query gives false.
    return type == kExt4Magic || type == kXfsMagic || type == kTmpfsMagic || type == kBtrfsMagic ||
           type == kF2fsMagic;
#else
    (void)descriptor;
    return false;
#endif
}

bool CUnixFile::FILE_FlushCovers(const CUnixFile& other) const
{
#if defined(__linux__)
    struct stat mine = {}, theirs = {};
    struct statfs fs = {};
    // One flush can stand for both files only on the same device. Every check that fails from here
    // on also answers false, which costs an extra sync rather than durability.
    if (m_nDescriptor < 0 || other.m_nDescriptor < 0 || ::fstat(m_nDescriptor, &mine) != 0 ||
        ::fstat(other.m_nDescriptor, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
        ::fstatfs(m_nDescriptor, &fs) != 0)
        return false;
    const long type = static_cast<long>(fs.f_type);
    if (type == kTmpfsMagic)
        return true; // nothing of it reaches a device anyway
    if (type == kXfsMagic)
        return true;
    if (type != kExt4Magic)
        return false; // copy-on-write, network and user-space file systems: each file alone
    // Journalled data is durable only with a journal commit, which a sync of another file
    // need not make; an asynchronous journal commit need not flush the device before it.
    int flags = 0;
    if (::ioctl(m_nDescriptor, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_JOURNAL_DATA_FL))
        return false;
    const std::string options = SuperOptions(mine.st_dev);
    // An unreadable mount table yields "?", which is treated like an unsuitable mount.
    return options != "?" && options.find("data=journal") == std::string::npos &&
           options.find("journal_async_commit") == std::string::npos;
#else
    (void)other;
    return false;
#endif
}

int CUnixFile::FILE_Truncate(unsigned long long length)
{
    if (length > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
    {
        errno = EFBIG;
        Raise(ERR_TRUNCATE_FAILED);
    }
    int result;
    do
    {
        // A length beyond the present end extends the file, and the added part reads as zeros.
        // Failure is reported by the exception, so the returned value is always 0.
        result = ::ftruncate(m_nDescriptor, static_cast<off_t>(length));
    } while (result < 0 && errno == EINTR);
    if (result != 0)
    {
        Raise(ERR_TRUNCATE_FAILED);
    }
    return 0;
}

} // namespace TARNIX::TDB
