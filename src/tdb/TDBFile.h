#pragma once

#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::TDB
{

struct TError;

// The engine's one way to a file on disk: positioned reads and writes, size, truncation,
// flushing, and an advisory lock that keeps two users off one database file. Base of the data
// file, the large-object file and the log file (which holds a second one for its page images).
//
// Lock: a write lock on bytes 0 to 1023 (start 0 from the beginning, length 1024). On Linux it
// is an open-file-description lock, so closing another descriptor of the same file in this
// process does not drop it, and a second open of the file in this process is excluded too;
// elsewhere it is a process record lock.
//
// Every failure raises EDatabaseError named by the file (1051, 1087 to 1093); opening and
// attaching report failure by their result.
class CUnixFile
{
public:
    CUnixFile();
    virtual ~CUnixFile();
    CUnixFile(const CUnixFile&) = delete;
    CUnixFile& operator=(const CUnixFile&) = delete;

    // Opens name read-write, creating it owner-only (0600) unless existingOnly. The name is
    // stored only on success. Any open descriptor is closed first.
    bool FILE_Open(const wchar_t* name, bool existingOnly);
    void FILE_Close();
    // Takes the lock, retrying with growing sleeps; false when no file is open or it stays
    // held by another user through every attempt.
    bool FILE_Attach();
    // Releases the lock; nothing when no file is open.
    void FILE_Detach();

    void FILE_Write(unsigned long long offset, const void* data, unsigned long length);
    // Bytes read, fewer than length near the end; reading at or past the end raises 1088.
    long FILE_Read(unsigned long long offset, void* buffer, unsigned long length);
    // True when offset lies below the file size.
    bool FILE_IsCreated(unsigned long long offset) const;
    long FILE_GetSize() const;
    // Last modification in whole seconds; unset when no file is open.
    VCM::CTimestamp FILE_GetModTime() const;
    // fsync result; 0 when no file is open.
    int FILE_Flush();
    // fsync that raises 1020 when the file does not reach the disk; nothing when none is open.
    void FILE_Sync();
    // 0 on success (failure raises 1093).
    int FILE_Truncate(unsigned long long length);

    // Hands the file's written data to the device without waiting for it; nothing where the
    // system offers no such call. A hint only: durability still needs a sync.
    void FILE_StartWriteback();
    // Waits until the file's written data has reached the device, without a cache flush of
    // its own and without metadata (1020 when it does not). Only sound for data that
    // overwrites blocks already allocated and synced, and only when a later sync of a file
    // for which FILE_FlushCovers holds flushes the device; everywhere else this is a full
    // sync.
    void FILE_SyncDataVia();
    // True when a sync of other makes this file's data, once FILE_SyncDataVia returned, as
    // durable as its own sync would: both lie on one local block device whose file system
    // writes overwritten data in place and flushes the whole device cache on every sync.
    bool FILE_FlushCovers(const CUnixFile& other) const;

    const VCM::CString& FILE_GetName() const { return m_strName; }
    bool FILE_IsOpen() const { return m_nDescriptor >= 0; }
    bool FILE_IsDetached() const { return m_bDetached; }

    // Test fault injection, process-wide: the writeAt-th FILE_Write and the syncAt-th fsync
    // from now on fail as an I/O error would (counting from 1; 0 = never). Off unless a test
    // switches it on.
    static void SetFaultPlan(long writeAt, long syncAt);
    // True once a planned fault has fired since the last SetFaultPlan.
    static bool FaultFired();
    // fdatasync (fsync where the system has none) of a descriptor the caller holds, counted
    // by the fault plan like the syncs of open files: 0, or -1 with errno set.
    static int SyncDescriptor(int descriptor);
    // syncfs of the file system a descriptor lies on, counted by the fault plan as a sync: 0,
    // or -1 with errno set (ENOSYS where the system has no such call).
    static int SyncFileSystem(int descriptor);
    // True where SyncFileSystem reports every write-back error on the file system since the
    // descriptor was opened (Linux 5.8 and later), so that it can stand in for the syncs of
    // the files written there.
    static bool FileSystemSyncReportsErrors();
    // True where a sync of the file system a descriptor lies on writes and flushes the data
    // and metadata of every file there (local ext2/3/4, XFS, Btrfs and F2FS; tmpfs, which
    // keeps nothing on a device); false for network and user-space file systems and anything
    // else, whose files are synced one by one.
    static bool FileSystemSyncCovers(int descriptor);

    // Attach tries attempts times, sleeping stepMs x the attempt number after each failure;
    // 50 and 100 give the standard wait of about 127.5 s.
    void FILE_SetAttachRetry(int attempts, unsigned int stepMs);

private:
    // False when no file is open or offset lies beyond what the system can address.
    bool SeekTo(unsigned long long offset) const;
    // The error with the operating system's reason for "%s" (RaiseAt: the position for "%u").
    [[noreturn]] void Raise(const TError& error) const;
    [[noreturn]] void RaiseAt(unsigned long long offset, const TError& error) const;
    bool SetLock(bool lock) const;

    VCM::CString m_strName;             // full file name; set only by a successful open
    mutable VCM::CMutex m_mutex;        // serialises seek-and-transfer pairs and size queries
    int m_nDescriptor = -1;             // POSIX descriptor; -1 when closed (0 is a valid one)
    bool m_bDetached = false;           // lock released by FILE_Detach, not yet retaken
    int m_nAttachAttempts = 50;         // tries of FILE_Attach; at least 1
    unsigned int m_nAttachStepMs = 100; // sleep after failed try k is k x this
};

} // namespace TARNIX::TDB
