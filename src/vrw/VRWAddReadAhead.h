#pragma once

// The files of an add looked at ahead of their recording: while the recording thread writes
// the records of one file, a few threads of their own open, type and hash the files after it,
// at most a window of files ahead, so that the recording finds each file's look done.
//
// The look at a file is what the add would do itself before its records: the checks that
// decide whether the file is read at all (a name no workspace holds, the database folder, the
// ignore rules, a temporary of ours), then one opening of the regular file (never through a
// link), its type and its content digest. The look reports nothing and writes nothing: the
// recording makes every check again in its own order and reports there; it takes a look only
// for the disk path it means, and a type or a digest only when it would have chosen the same
// type and read the file under the same options.
//
// Order: files are taken by the recording in the order given; a look is started only for a
// file at most the window past the last one taken, and only once Start was called. A look not
// taken (the recording passed the file over, or was cancelled) is closed.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vdb/VDBMIMETable.h"

#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TARNIX::VFH
{
class CFileReadStream;
}

namespace TARNIX::VRW
{

// A content digest taken ahead: the type record and the read options it was taken under.
struct TAddedDigest
{
    VDB::TMIMERecord m_type;   // the type as the hash reads it
    unsigned short m_nOptions; // the read stream's options (VFHStreamBase.h)
    unsigned char m_aHash[20]; // the SHA-1 of the content as that type reads it
};

// What the look at one file found.
struct TAddLook
{
    enum TState
    {
        LOOK_NONE,    // not looked at: a check before the opening passes the file over
        LOOK_OPENED,  // a regular file, opened; m_tStat holds its state at that opening
        LOOK_MISSING, // nothing there, nor a folder of the path
        LOOK_OTHER    // not opened: m_bPresent and m_bLink tell what lstat found
    };
    TAddLook() = default;
    TAddLook(const TAddLook&) = delete;
    TAddLook& operator=(const TAddLook&) = delete;
    ~TAddLook() { CloseHandle(); }
    void CloseHandle();
    // Takes over other's findings and descriptor; other is left not looked at.
    void MoveFrom(TAddLook& other);

    TState m_eState = LOOK_NONE;
    VCM::CString m_strExternal; // the disk path looked at; empty unless looked at
    int m_nHandle = -1; // the opened file at its start, owned; -1 once the digest read it whole
    struct stat m_tStat
    {
    };                       // valid when opened
    bool m_bPresent = false; // LOOK_OTHER: something is there
    bool m_bLink = false;    // LOOK_OTHER: a symbolic link
    bool m_bTyped = false;   // m_strType holds the type chosen from the types of m_nGeneration
    unsigned long m_nGeneration = 0; // the loaded type list the type was chosen from
    VCM::CString m_strType;
    bool m_bHashed = false; // m_digest holds the content's digest (then m_nHandle is -1)
    TAddedDigest m_digest{};
};

// The added file's content as a hash of its type reads it, through the descriptor handle
// (which becomes -1 once taken; the path is opened, never through a link, when it is -1).
std::unique_ptr<VFH::CFileReadStream> OpenAddedFile(const VCM::CString& localPath,
                                                    unsigned short options,
                                                    const VDB::TMIMERecord& type, int& handle,
                                                    unsigned long long handleSize);

class CAddReadAhead
{
public:
    // A look at the file at a place of the order; runs on one of the threads, with that
    // thread's own state. Never throws.
    using TJob = std::function<void(const VCM::CFilePath& path, TAddLook& look)>;
    static constexpr size_t kNoPlace = static_cast<size_t>(-1);

    // The workspace paths of the adds, in the order they will be made.
    explicit CAddReadAhead(const std::vector<VCM::CFilePath>& paths);
    ~CAddReadAhead();
    CAddReadAhead(const CAddReadAhead&) = delete;
    CAddReadAhead& operator=(const CAddReadAhead&) = delete;

    bool IsStarted() const { return m_bStarted; }
    // Starts the looks on one thread per job (at least one job), each running its own, at most
    // window files past the last one taken. Once only.
    void Start(std::vector<TJob> jobs, size_t window);
    // The place of the next add when it is of path (the one after the last place given), and
    // the recording has moved on to it; kNoPlace for a path out of the order (which moves
    // nothing).
    size_t Next(const VCM::CFilePath& path);
    // The look at that place (given by Next), waited for; false when none was started for it.
    bool Take(size_t place, TAddLook& look);

private:
    enum TSlot
    {
        SLOT_WAITING, // no look started
        SLOT_RUNNING, // a thread looks at it
        SLOT_DONE,    // its look is in m_aLooks
        SLOT_GONE     // taken, closed, or passed by before a look started
    };
    void Work(const TJob& job);

    std::vector<VCM::CFilePath> m_aPaths;     // the order, read by the recording thread only
    std::vector<VCM::CFilePath> m_aLookPaths; // the same, each read by the thread looking at it
    std::vector<TAddLook> m_aLooks;           // one per place, written by its thread
    std::vector<TSlot> m_aSlots;              // one per place, under m_mutex
    size_t m_nTaken = 0;    // places below it the recording has moved past or is at, under m_mutex
    size_t m_nDispatch = 0; // the next place a thread takes up, under m_mutex
    size_t m_nWindow = 0;   // how far past m_nTaken looks start
    bool m_bStop = false;   // the threads end, under m_mutex
    unsigned int m_nIdle = 0; // threads waiting for a place, under m_mutex
    bool m_bStarted = false;
    std::mutex m_mutex;
    std::condition_variable m_oWork; // a place came into the window, or stop
    std::condition_variable m_oDone; // a look is done
    std::vector<std::thread> m_aThreads;
};

} // namespace TARNIX::VRW
