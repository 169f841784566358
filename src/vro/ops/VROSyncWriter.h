#pragma once

// The writer thread of a sync's download queue: the blocks of the two transfer channels are written
// into their temporaries and hashed (SHA-1 over the bytes as received) on a thread of its own,
// while the queue's thread goes on with the next messages; every call comes from that one thread.
// Work is handed over in order through a queue bounded in bytes (a full queue makes the caller
// wait), and each file's end comes back as a completion, in the order the ends were handed over;
// everything else (the hash check, the rename, the records) stays with the caller. An idle thread
// is woken for a batch of jobs, not for each (kSyncWriterWakeBytes), so a completion may wait for
// the next jobs, a Take that waits or Flush. The bound counts the storage each queued block pins,
// not only its bytes: a block that arrives inside a received message may go over with the message's
// whole storage instead of being copied (DataInMessage), and the storage written comes back to the
// caller for the next blocks and messages, kept up to the same bound. The thread is started by the
// first transfer and touches nothing but the streams it was given and the temporaries it creates
// for them.
//
// Temporaries created here (Plan, then Create) get the first free name of a stem followed by
// 0, 1, 2, ..., and nothing that is there already (a file, a folder, a link, dangling or not)
// is opened, followed, truncated or replaced. A second thread, the creator, makes them as the
// requests are planned, ahead of their transfers, so that the file system's inode allocation
// runs beside both the receive and the writing. Where the file system allows, a temporary is
// made without a name in the stem's folder (O_TMPFILE) and linked to its name only once the
// file is whole, so the folder's lock is not held through the allocation and a file that fails
// or a process that dies leaves nothing behind; elsewhere it is created named with O_CREAT |
// O_EXCL | O_NOFOLLOW. A temporary is the writer's own until its completion is taken: a plan
// forgotten, a transfer that fails, is dropped or aborted has its temporary removed (or never
// named) here; only a completion hands one over (its name in TDone::temporary).

#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMTimestamp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRO
{

class CSyncFileStream;

// Bytes of storage of blocks handed over and not yet written before Data waits.
constexpr size_t kSyncWriterLimit = 16u << 20;
// Names of a stem tried before Create gives up.
constexpr unsigned long kSyncTemporaryAttempts = 1000;
// Plans waiting before Plan wakes an idle creator. Below that the writer thread wakes it, off
// the caller's thread: when it is itself woken for a batch of jobs, and when a transfer needs
// its temporary. The creator then makes every plan waiting, so one wake serves many.
constexpr size_t kSyncPlanWake = 32;
// An idle writer thread is woken once this much block storage, or this many ends, have been
// queued since it went idle, or a job is queued when the first one it has not been woken for
// waited this long; not for every job: it then performs all that is queued, so one wake
// serves many blocks and files; at most kSyncWriterWakeEnds - 1 ends, and less than
// kSyncWriterWakeBytes of storage, wait so for more jobs. A drop, a Take that waits, a call that
// would wait for room, Flush and Abort wake it whatever is queued.
constexpr size_t kSyncWriterWakeBytes = 1u << 20;
constexpr size_t kSyncWriterWakeEnds = 8;
constexpr std::chrono::milliseconds kSyncWriterWakeDelay{10};

class CSyncWriter
{
public:
    // A file's end: its digest, or the failure met while writing or closing it.
    struct TDone
    {
        unsigned int nRequestID = 0;
        std::exception_ptr error;  // null when the file was written and closed
        bool bConversion = false;  // the failure was the type's conversion
        VCM::TSHA1Digest digest{}; // of the bytes as received; only when error is null
        // The temporary the thread created for the file (file-system form), now the taker's;
        // empty when it created none or removed it again because the file failed.
        std::string temporary;
        // The mode the thread gave that temporary through its descriptor after the last write
        // (CSyncFileStream::SetFinalMode), before it named it; 0 when it gave none.
        unsigned int nMode = 0;
        // Create found no free name or could not create one: tried is the last name tried,
        // nErrno the system's reason. error is set as well.
        bool bCreateFailed = false;
        std::string tried;
        int nErrno = 0;
    };

    CSyncWriter() = default;
    ~CSyncWriter();
    CSyncWriter(const CSyncWriter&) = delete;
    CSyncWriter& operator=(const CSyncWriter&) = delete;

    // A transfer begins on channel (0 or 1) into stream, replacing what the channel had.
    void Begin(int channel, unsigned int requestID, std::unique_ptr<VFH::CWriteStream> stream);
    // The temporary of request requestID is to be created from stem (header comment); the
    // creator starts on it with the next plans, or as soon as its transfer begins.
    void Plan(unsigned int requestID, std::string stem);
    // The request will not begin: its temporary goes, made or not.
    void Forget(unsigned int requestID);
    // A transfer begins as Begin into a stream prepared without its file
    // (CSyncFileStream::Prepare): the request's planned temporary is attached first, once
    // made. Without a plan, or when it could not be made, the transfer fails.
    void Create(int channel, unsigned int requestID, std::unique_ptr<CSyncFileStream> stream);
    // A block of the channel's transfer (copied); waits while the queue is full.
    void Data(int channel, const unsigned char* data, size_t size);
    // A block of the channel's transfer that lies within msg's bytes (size bytes at data). When
    // msg holds its heap block alone, the block goes to the thread inside msg's storage and msg
    // is left an empty message in a spare buffer of earlier blocks (for the next received
    // frame to be written into); otherwise, or when data is not within msg, as Data. Waits
    // while the queue is full.
    void DataInMessage(int channel, VCM::CBuffer& msg, const unsigned char* data, size_t size);
    // The channel's transfer is complete: the file gets time (zero: none) and is closed, and a
    // completion follows.
    void End(int channel, const VCM::CTimestamp& time);
    // The channel's transfer is abandoned: its stream is closed, no completion follows.
    void Drop(int channel);
    // The next completion into done: false when none is there (wait: none is still to come).
    // A Take that waits first wakes the thread for what is queued.
    bool Take(TDone& done, bool wait);
    // Wakes the thread for what is queued, if it is idle with jobs waiting: ends handed over
    // come back without a Take that waits.
    void Flush();
    // Ends handed over whose completion was not taken.
    size_t Outstanding() const;
    // Discards everything handed over and not done, closes every stream and drops the
    // completions not taken, removing the temporaries the thread created for all of them;
    // returns once the thread is idle.
    void Abort();

private:
    enum class EKind
    {
        Begin,
        Data,
        End,
        Drop,
    };
    struct TJob
    {
        EKind kind = EKind::Data;
        int nChannel = 0;
        unsigned int nRequestID = 0;
        std::unique_ptr<VFH::CWriteStream> stream;
        CSyncFileStream* pAttach = nullptr; // stream itself, when it takes a planned temporary
        // Data: the storage holding the block's nSize bytes from nOffset; null for the others.
        std::unique_ptr<VCM::CBuffer> block;
        size_t nOffset = 0;
        size_t nSize = 0;
        size_t nHeld = 0; // the storage's capacity, counted in m_nBytes while queued
        VCM::CTimestamp time;
    };
    struct TSlot
    {
        std::unique_ptr<VFH::CWriteStream> stream; // the transfer's file; none once it failed
        VCM::CSHA1Digest digest;                   // over the bytes as received
        unsigned int nRequestID = 0;
        std::exception_ptr error;        // the first failure of the transfer
        bool bConversion = false;        // that failure was the conversion
        std::string temporary;           // created here for the transfer; empty: none
        CSyncFileStream* pOwn = nullptr; // stream, when it writes a temporary created here
        bool bCreateFailed = false;
        std::string tried; // the last name Create tried, when it failed
        int nErrno = 0;    // and why
        int nLinkFd = -1;  // the unnamed temporary, named from stem once whole; -1: none
        std::string stem;  // its stem
    };

    // A planned temporary: being made until bDone, then its descriptor (or the failure).
    struct TMade
    {
        bool bDone = false;
        int fd = -1;           // open for writing; -1 when it could not be made
        bool bUnnamed = false; // fd has no name yet: it gets one of stem once whole
        std::string stem;      // the plan's stem
        std::string name;      // the named temporary, when made so
        std::string tried;     // the last name tried, when not made
        int nErrno = 0;        // and why
    };
    struct TPlan
    {
        unsigned int nRequestID = 0;
        std::string stem;
    };

    void Push(TJob job);
    // Under m_mutex: whether the idle thread is to be woken for the jobs queued; clears
    // m_bIdle when so, so that it is woken once. The caller notifies m_oWork.
    bool WakeLocked(bool always);
    // A spare storage for the caller's next block or message, or a new empty one.
    std::unique_ptr<VCM::CBuffer> TakeSpare();
    void Run();
    void RunCreator();
    // Wakes an idle creator for the plans waiting, if any.
    void WakeCreator();
    void Perform(TJob& job);
    // The jobs of a transfer: its stream opened (or its temporary taken from the creator),
    // a block written and counted in the digest, and the end: the stream closed with its
    // time (a closed stream's digest in done), an unnamed temporary named, and the outcome
    // queued for the caller. A failure stays with the slot until the end reports it.
    void Open(TSlot& slot, TJob& job);
    void WriteBlock(TSlot& slot, const TJob& job);
    static void CloseWritten(TSlot& slot, const VCM::CTimestamp& time, TDone& done);
    static void NameUnnamed(TSlot& slot);
    void Finish(TSlot& slot, const TJob& job);
    // Closes the slot's stream and removes its temporary: the transfer is over unfinished.
    static void Discard(TSlot& slot);
    // Closes and removes a temporary made and not taken.
    static void Remove(TMade& made);

    mutable std::mutex m_mutex;
    std::condition_variable m_oWork;  // a job was queued, or stop
    std::condition_variable m_oSpace; // bytes left the queue, or the thread went idle
    std::condition_variable m_oDone;  // a completion arrived
    std::deque<TJob> m_jobs;          // handed over, oldest first
    std::deque<TDone> m_done;         // completions not taken, oldest first
    // m_done's size, set with it under m_mutex; read without the lock by a Take that does not
    // wait, so that the caller's look after every message does not contend with the thread.
    std::atomic<size_t> m_nReady{0};
    // Block storage written, for reuse, oldest first; each held alone
    // (VCM::CBuffer::HoldsBlockAlone).
    std::deque<std::unique_ptr<VCM::CBuffer>> m_spare;
    size_t m_nSpareBytes = 0; // their capacity, at most the queue's bound
    // The caller's: the newest spare when the last job was queued, for the next block; null
    // when there was none.
    std::unique_ptr<VCM::CBuffer> m_pNextSpare;
    size_t m_nBytes = 0;       // storage capacity of the blocks in m_jobs (TJob::nHeld)
    size_t m_nOutstanding = 0; // ends handed over and not taken; the caller's thread's alone
    bool m_bBusy = false;      // the thread is performing a job
    // The thread waits on m_oWork and no wake was sent since: a job queued now waits until
    // one is (WakeLocked). Set by the thread only, cleared by whoever wakes it.
    bool m_bIdle = false;
    size_t m_nWakeBytes = 0; // block storage queued since the thread was last woken
    size_t m_nWakeEnds = 0;  // ends queued since then
    // When the first job queued since the thread went idle was queued; set while m_bIdle.
    std::chrono::steady_clock::time_point m_tWakeFirst;
    bool m_bStop = false; // the thread is to end
    TSlot m_slots[2];     // the thread's own: one per channel
    std::thread m_thread; // started by the first Begin
    // The creator's own lock, apart from the jobs': it guards what follows.
    std::mutex m_createMutex;
    std::condition_variable m_oPlan;      // plans are waiting to be made, or stop
    std::condition_variable m_oMade;      // a plan was made or forgotten, or stop
    std::deque<TPlan> m_plans;            // planned and not started, oldest first
    std::map<unsigned int, TMade> m_made; // by request: planned and not taken
    bool m_bCreating = false;             // the creator is making a temporary
    bool m_bCreatorStop = false;          // the creator is to end
    std::thread m_creator;                // started by the first Plan
};

} // namespace TARNIX::VRO
