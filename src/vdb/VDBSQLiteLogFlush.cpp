#include "vdb/VDBSQLiteLogFlush.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <new>
#include <set>
#include <system_error>

namespace TARNIX::VDB
{

namespace
{

// One passive checkpoint on a connection of its own; whether it moved the whole log.
bool CheckpointOnce(const std::string& path)
{
    sqlite3* db = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                        nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout(db, 250);
        // Its close neither moves the log nor deletes it: that would take the file's
        // exclusive lock, which a reader opening the file at that moment finds busy. The
        // database's own last connection does both when it closes.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // The flushes of the log and of the main file are the checkpoint's reason to be. A
        // first read finds the log; before it the connection knows of none.
        if (sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
                SQLITE_OK)
        {
            int frames = 0;
            int moved = 0;
            whole = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                              &moved) == SQLITE_OK &&
                    frames == moved;
        }
    }
    sqlite3_close(db);
    return whole;
}

} // namespace

// Every flusher of the process, for the fork handlers. The lock and the set live until the
// process ends: a database held by a static object closes after every static of this file has
// gone.
struct TLogFlushFork
{
    static std::mutex& Mutex()
    {
        static std::mutex* const mutex = new std::mutex;
        return *mutex;
    }
    static std::set<CSQLiteLogFlush*>& All()
    {
        static std::set<CSQLiteLogFlush*>* const all = new std::set<CSQLiteLogFlush*>;
        return *all;
    }
    static void Prepare()
    {
        Mutex().lock();
        for (CSQLiteLogFlush* flush : All())
            flush->HoldForFork();
    }
    // Parent and child alike: the thread that forked holds the locks and lets them go.
    static void Release()
    {
        for (CSQLiteLogFlush* flush : All())
            flush->m_oMutex.unlock();
        Mutex().unlock();
    }
    static void Install()
    {
        static std::once_flag once;
        std::call_once(once, [] { ::pthread_atfork(&Prepare, &Release, &Release); });
    }
};

CSQLiteLogFlush::CSQLiteLogFlush()
{
    TLogFlushFork::Install();
    std::lock_guard<std::mutex> lock(TLogFlushFork::Mutex());
    TLogFlushFork::All().insert(this);
}

CSQLiteLogFlush::~CSQLiteLogFlush()
{
    // A fork meanwhile still waits for the checkpoint the stop lets finish.
    Stop();
    std::lock_guard<std::mutex> lock(TLogFlushFork::Mutex());
    TLogFlushFork::All().erase(this);
}

void CSQLiteLogFlush::HoldForFork()
{
    ForgetForeignThread();
    std::unique_lock<std::mutex> lock(m_oMutex);
    // Not on the thread object alone: a stop gives it up before the thread has served the
    // last requests, and that thread may still be inside SQLite.
    m_oDone.wait(lock, [this] { return m_nDone >= m_nAsked; });
    (void)lock.release();
}

void CSQLiteLogFlush::ForgetForeignThread()
{
    const pid_t owner = m_nOwner;
    if (owner == 0 || owner == ::getpid())
        return;
    // The thread object is left, not joined; the lock and the conditions are made anew
    // over the copies, which no thread of this process uses.
    (void)m_pThread.release();
    new (&m_oMutex) std::mutex();
    new (&m_oWake) std::condition_variable();
    new (&m_oDone) std::condition_variable();
    m_nOwner = 0;
    m_nDone = m_nAsked;
    m_bJudge = false;
    m_bStop = false;
}

bool CSQLiteLogFlush::Request(const std::string& path, bool judge, bool beforeCommits)
{
    ForgetForeignThread();
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (!m_pThread)
    {
        try
        {
            m_bStop = false;
            m_pThread = std::make_unique<std::thread>([this] { Run(); });
            m_nOwner = ::getpid();
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }
    m_strPath = path;
    ++m_nAsked;
    if (judge)
        m_bJudge = true;
    if (beforeCommits)
        m_nOwed = m_nAsked;
    m_oWake.notify_one();
    return true;
}

void CSQLiteLogFlush::WaitOwed()
{
    ForgetForeignThread();
    // On the counts alone: a thread being stopped still serves what was asked before.
    std::unique_lock<std::mutex> lock(m_oMutex);
    m_oDone.wait(lock, [this] { return m_nDone >= m_nOwed; });
}

void CSQLiteLogFlush::WaitAll()
{
    ForgetForeignThread();
    // On the counts alone: a thread being stopped still serves what was asked before.
    std::unique_lock<std::mutex> lock(m_oMutex);
    m_oDone.wait(lock, [this] { return m_nDone >= m_nAsked; });
}

void CSQLiteLogFlush::Stop()
{
    std::unique_ptr<std::thread> thread;
    ForgetForeignThread();
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (!m_pThread)
            return;
        m_bStop = true;
        m_oWake.notify_one();
        thread = std::move(m_pThread);
    }
    thread->join();
}

bool CSQLiteLogFlush::TakeIncomplete()
{
    ForgetForeignThread();
    std::lock_guard<std::mutex> lock(m_oMutex);
    const bool incomplete = m_bIncomplete;
    m_bIncomplete = false;
    return incomplete;
}

void CSQLiteLogFlush::Run()
{
    std::unique_lock<std::mutex> lock(m_oMutex);
    for (;;)
    {
        // What was asked before the stop is still served.
        m_oWake.wait(lock, [this] { return m_nDone < m_nAsked || m_bStop; });
        if (m_nDone >= m_nAsked)
            return;
        const std::uint64_t serving = m_nAsked;
        const bool judge = m_bJudge;
        m_bJudge = false;
        const std::string path = m_strPath;
        lock.unlock();
        const bool whole = CheckpointOnce(path);
        lock.lock();
        if (judge && !whole)
            m_bIncomplete = true;
        m_nDone = serving;
        m_oDone.notify_all();
    }
}

} // namespace TARNIX::VDB
