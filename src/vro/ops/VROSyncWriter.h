#pragma once

// The writer thread of a sync's download queue: the blocks of the two transfer channels are
// written into their temporaries and hashed (SHA-1 over the bytes as received) on a thread of
// its own, while the queue's thread goes on with the next messages. Work is handed over in
// order through a queue bounded in bytes (a full queue makes the caller wait), and each file's
// end comes back as a completion, in the order the ends were handed over; everything else (the
// hash check, the rename, the records) stays with the caller. The thread is started by the
// first transfer and touches nothing but the streams it was given and the temporaries it
// creates for them.
//
// Temporaries created here (Create): the first free name of a stem followed by 0, 1, 2, ...,
// made with O_CREAT | O_EXCL | O_NOFOLLOW, so nothing that is there already (a file, a folder,
// a link, dangling or not) is opened, followed or truncated. Such a temporary is the thread's
// own until its completion is taken: a transfer that fails, is dropped or aborted has its
// temporary removed here; only a completion hands one over (its name in TDone::temporary).

#include "vcm/VCMDigest.h"
#include "vcm/VCMTimestamp.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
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

// Bytes of blocks handed over and not yet written before Data waits.
constexpr size_t kSyncWriterLimit = 16u << 20;
// Names of a stem tried before Create gives up.
constexpr unsigned long kSyncTemporaryAttempts = 1000;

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
    // The same into a stream prepared without its file (CSyncFileStream::Prepare): the thread
    // creates the temporary from stem (header comment) and attaches it first.
    void Create(int channel, unsigned int requestID, std::unique_ptr<CSyncFileStream> stream,
                std::string stem);
    // A block of the channel's transfer (copied); waits while the queue is full.
    void Data(int channel, const unsigned char* data, size_t size);
    // The channel's transfer is complete: the file gets time (zero: none) and is closed, and a
    // completion follows.
    void End(int channel, const VCM::CTimestamp& time);
    // The channel's transfer is abandoned: its stream is closed, no completion follows.
    void Drop(int channel);
    // The next completion into done: false when none is there (wait: none is still to come).
    bool Take(TDone& done, bool wait);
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
        CSyncFileStream* pAttach = nullptr; // stream itself, when its file is still to create
        std::string stem;                   // the temporary's stem when pAttach is set
        std::vector<unsigned char> data;
        VCM::CTimestamp time;
    };
    struct TSlot
    {
        std::unique_ptr<VFH::CWriteStream> stream; // the transfer's file; none once it failed
        VCM::CSHA1Digest digest;                   // over the bytes as received
        unsigned int nRequestID = 0;
        std::exception_ptr error; // the first failure of the transfer
        bool bConversion = false; // that failure was the conversion
        std::string temporary;    // created here for the transfer; empty: none
        bool bCreateFailed = false;
        std::string tried; // the last name Create tried, when it failed
        int nErrno = 0;    // and why
    };

    void Push(TJob job);
    void Run();
    void Perform(TJob& job);
    void Open(TSlot& slot, TJob& job);
    // Closes the slot's stream and removes its temporary: the transfer is over unfinished.
    static void Discard(TSlot& slot);

    mutable std::mutex m_mutex;
    std::condition_variable m_oWork;  // a job was queued, or stop
    std::condition_variable m_oSpace; // bytes left the queue, or the thread went idle
    std::condition_variable m_oDone;  // a completion arrived
    std::deque<TJob> m_jobs;          // handed over, oldest first
    std::deque<TDone> m_done;         // completions not taken, oldest first
    std::vector<std::vector<unsigned char>> m_spare; // block buffers written, for reuse
    size_t m_nBytes = 0;                             // block bytes in m_jobs
    size_t m_nOutstanding = 0;                       // ends handed over and not taken
    bool m_bBusy = false;                            // the thread is performing a job
    bool m_bStop = false;                            // the thread is to end
    TSlot m_slots[2];                                // the thread's own: one per channel
    std::thread m_thread;                            // started by the first Begin
};

} // namespace TARNIX::VRO
