#pragma once

// Checkpoints of a SQLite database's write-ahead log on a thread of their own, each on a
// connection of its own: the pages the log holds move into the main file, the log is flushed
// before and the main file after, while the committer goes on. A commit on a connection with
// synchronous FULL is durable once its own flush of the log returns; the checkpoint only keeps
// the log short, and carries to the disk what commits that did not wait for it left in the log.
//
// Requests made while a checkpoint runs are served together by one more after it. The object
// takes none of the database's locks, so the database may wait for it under them. The thread
// ends with Stop (the database's close) and starts again with the next request; a child made
// by fork, which has no copy of it, starts its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace TARNIX::VDB
{

class CSQLiteLogFlush
{
public:
    CSQLiteLogFlush();
    ~CSQLiteLogFlush();
    CSQLiteLogFlush(const CSQLiteLogFlush&) = delete;
    CSQLiteLogFlush& operator=(const CSQLiteLogFlush&) = delete;

    // Asks for a checkpoint of the database file at path (UTF-8) after everything committed so
    // far. judge: its outcome decides the record cache (TakeIncomplete). beforeCommits: the
    // next commits wait for it (WaitOwed). False when no thread could be had: nothing runs.
    bool Request(const std::string& path, bool judge, bool beforeCommits);
    // Waits for the checkpoints that commits must wait for.
    void WaitOwed();
    // Waits for every checkpoint asked for so far.
    void WaitAll();
    // Waits for every checkpoint asked for and ends the thread. Not at the same time as
    // Request (the database calls both under its mutex).
    void Stop();
    // True once when a checkpoint asked to judge has found the log not moved whole since the
    // last call: busy, frames left behind, or no connection to be had.
    bool TakeIncomplete();

private:
    friend struct TLogFlushFork;
    void Run();
    // Around a fork: the checkpoint under way ends first, and none begins until the fork is
    // done, so that no thread is inside SQLite when the child is made. Returns with the lock.
    void HoldForFork();
    // In a child made by fork: the parent's thread has no copy here, and it may have held the
    // lock or waited on the conditions; the child starts afresh. Before the lock is taken.
    void ForgetForeignThread();

    std::mutex m_oMutex;
    std::condition_variable m_oWake; // a request or the stop
    std::condition_variable m_oDone; // a checkpoint finished
    std::unique_ptr<std::thread> m_pThread;
    std::atomic<pid_t> m_nOwner{0}; // the process that started m_pThread; read unlocked
    std::string m_strPath;          // the file of the checkpoints asked for
    std::uint64_t m_nAsked = 0;     // requests so far
    std::uint64_t m_nDone = 0;      // requests served by finished checkpoints
    std::uint64_t m_nOwed = 0;      // the last request that commits wait for
    bool m_bJudge = false;          // a request not begun asks for a verdict
    bool m_bIncomplete = false;     // a verdict not taken: the cache goes off
    bool m_bStop = false;
};

} // namespace TARNIX::VDB
