#include "tdb/TDBCache.h"
#include "common/TestTempDir.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBPage.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

// Data file and page-image file on disk, as the database gives them to its cache.
class CTestDatabase final : public ICacheDatabase
{
public:
    explicit CTestDatabase(const std::string& dir)
    {
        m_strName = VCM::CString::FromUTF8((dir + "/db.tdf").c_str());
        EXPECT_TRUE(m_data.FILE_Open(m_strName.wc_str(), false));
        EXPECT_TRUE(
            m_images.FILE_Open(VCM::CString::FromUTF8((dir + "/db.tpf").c_str()).wc_str(), false));
    }

    long ReadPage(unsigned int page, unsigned char* buffer) override
    {
        if (m_pBeforeRead)
            m_pBeforeRead();
        ++m_nReads;
        return m_data.FILE_Read((page - 1ull) * PAGE_SIZE, buffer, PAGE_SIZE);
    }
    const VCM::CString& GetDataFileName() const override { return m_strName; }
    void SwapOutPage(unsigned long long& location, unsigned int, unsigned int,
                     const unsigned char* data) override
    {
        if (location == 0)
            location = ++m_nImages * PAGE_SIZE;
        m_images.FILE_Write(location, data, PAGE_SIZE);
        ++m_nSwapOuts;
    }
    void SwapInPage(unsigned long long location, unsigned char* buffer) override
    {
        m_images.FILE_Read(location, buffer, PAGE_SIZE);
    }

    // Writes a leaf page holding one record under key "k".
    void WriteLeaf(unsigned int page, const std::string& value)
    {
        TCacheItem* item = new TCacheItem();
        item->m_bPrivate = item->m_bOutsidePool = true;
        item->m_nRefs = 1;
        CPage p(nullptr, item, true, false);
        p.InitLeaf(0, 0, 0, false);
        VCM::CDataBuffer k, r;
        k.AppendData("k", 1);
        r.AppendData(value.data(), value.size());
        EXPECT_EQ(0, p.AddToLeaf(nullptr, k, r, 0));
        unsigned int used = StorePageChecksum(p.GetData());
        m_data.FILE_Write((page - 1ull) * PAGE_SIZE, p.GetData(), used);
    }
    void WriteRaw(unsigned int page, const unsigned char* data)
    {
        m_data.FILE_Write((page - 1ull) * PAGE_SIZE, data, PAGE_SIZE);
    }

    std::function<void()> m_pBeforeRead; // run by every ReadPage before it reads
    std::atomic<int> m_nReads{0};        // pages read from the data file
    int m_nSwapOuts = 0;                 // page images stored
    unsigned long long m_nImages = 0;    // image slots handed out

private:
    VCM::CString m_strName;
    CUnixFile m_data;
    CUnixFile m_images;
};

class CTestTxn : public ICacheTransaction, public ICacheCursor
{
public:
    CTestTxn(CDataCache& cache, unsigned int number) : m_cache(cache), m_nNumber(number) {}
    virtual ~CTestTxn() = default; // tests own them as CTestTxn, some of them derived

    unsigned int GetTxnNumber() const override { return m_nNumber; }
    ICacheTransaction* GetWaitingFor() const override { return m_pWaitingFor; }
    void SetWaitingFor(ICacheTransaction* other) override { m_pWaitingFor = other; }
    bool IsEnding() const override { return m_bEnding; }
    void AddModifiedPage(unsigned int page) override
    {
        if (m_pages.insert(page).second)
            m_cache.LockPageForWrite(page);
    }
    void RemovePage(unsigned int page) override
    {
        if (m_pages.erase(page))
            m_cache.UnlockPageForWrite(page);
    }
    ICacheTransaction* GetCacheTransaction() const override { return const_cast<CTestTxn*>(this); }
    const CTable* GetCacheTable() const override { return nullptr; }

    // Writes `value` as the record of a leaf page through a write handle.
    void Write(unsigned int page, const std::string& value, ICacheCursor* cursor = nullptr)
    {
        m_cache.LockPageForWrite(cursor ? cursor : this, page);
        CPage p(nullptr, m_cache.FindPage(page, this, true, false), true, false);
        p.InitLeaf(0, 0, 0, false);
        VCM::CDataBuffer k, r;
        k.AppendData("k", 1);
        r.AppendData(value.data(), value.size());
        ASSERT_EQ(0, p.AddToLeaf(nullptr, k, r, 0));
    }

    void Finish(bool commit)
    {
        m_bEnding = true;
        std::set<unsigned int> pages;
        pages.swap(m_pages);
        for (unsigned int page : pages)
            m_cache.UnlockPageForTxn(page, !commit);
    }

    std::set<unsigned int> m_pages;

private:
    CDataCache& m_cache;
    unsigned int m_nNumber;
    ICacheTransaction* m_pWaitingFor = nullptr;
    bool m_bEnding = false;
};

// A transaction that, like the engine's, discards the private version of a page it gives up.
class CDiscardingTxn : public CTestTxn
{
public:
    CDiscardingTxn(CDataCache& cache, unsigned int number) : CTestTxn(cache, number), m_c(cache) {}
    void RemovePage(unsigned int page) override
    {
        if (m_pages.erase(page))
            m_c.UnlockPageForTxn(page, true);
    }

private:
    CDataCache& m_c; // cache whose lock the transaction gives back
};

// A second cursor of a transaction.
class CTestCursor final : public ICacheCursor
{
public:
    explicit CTestCursor(CTestTxn& txn) : m_txn(txn) {}
    ICacheTransaction* GetCacheTransaction() const override { return &m_txn; }
    const CTable* GetCacheTable() const override { return nullptr; }

private:
    CTestTxn& m_txn;
};

CPage ReadHandle(CDataCache& cache, unsigned int page, ICacheTransaction* txn = nullptr)
{
    cache.LockPageForRead(page);
    try
    {
        return CPage(nullptr, cache.FindPage(page, txn, false, false), false, false);
    }
    catch (...)
    {
        cache.UnlockPageForRead(page);
        throw;
    }
}

std::string Value(CPage& page)
{
    VCM::CDataBuffer k, r;
    bool continued;
    if (!page.SearchLeaf(CPage::eFirst, k, r, continued))
        return "<none>";
    return std::string(r.GetBuffer(), r.GetLength());
}

std::string ReadValue(CDataCache& cache, unsigned int page, ICacheTransaction* txn = nullptr)
{
    CPage p = ReadHandle(cache, page, txn);
    return Value(p);
}

int ErrorCode(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const EDatabaseError& e)
    {
        return e.GetCode();
    }
    return 0;
}

struct TDBCacheLocks : public ::testing::Test
{
    TDBCacheLocks() : db(dir.Path())
    {
        for (unsigned int page = 1; page <= 40; ++page)
            db.WriteLeaf(page, "v0-" + std::to_string(page));
        cache.Initialise(&db, 256);
        // A wait that should end by a release never nears the bound; one that does not end
        // fails the case with the timeout's error.
        cache.SetLockTimeout(60000);
    }
    TEST::CTempDir dir;
    CTestDatabase db;
    CDataCache cache;
};

} // namespace

TEST_F(TDBCacheLocks, ReadersSeeCommittedVersionOwnerSeesItsOwn)
{
    CTestTxn writer(cache, 1);
    EXPECT_EQ("v0-3", ReadValue(cache, 3));
    writer.Write(3, "new");
    // Another reader does not wait and sees the committed version; the owner sees its own,
    // also when it only reads.
    EXPECT_EQ("v0-3", ReadValue(cache, 3));
    CTestTxn other(cache, 2);
    EXPECT_EQ("v0-3", ReadValue(cache, 3, &other));
    EXPECT_EQ("new", ReadValue(cache, 3, &writer));
    EXPECT_EQ(&writer, cache.GetTxnForPage(3));

    // A reader holding the old version keeps it across the commit; new readers get the new.
    CPage held = ReadHandle(cache, 3);
    EXPECT_TRUE(cache.PreCommitLockCheck(3));
    writer.Finish(true);
    EXPECT_EQ("v0-3", Value(held));
    EXPECT_EQ("new", ReadValue(cache, 3));
    EXPECT_EQ(nullptr, cache.GetTxnForPage(3));

    // An abort throws the private version away.
    CTestTxn aborter(cache, 3);
    aborter.Write(4, "gone");
    aborter.Finish(false);
    EXPECT_EQ("v0-4", ReadValue(cache, 4));
}

TEST_F(TDBCacheLocks, SecondCursorOfOneTransactionConflictsWhileTheFirstHolds)
{
    CTestTxn txn(cache, 1);
    CTestCursor second(txn);
    cache.LockPageForWrite(&txn, 5); // the first cursor's hold, plus the transaction's own
    EXPECT_FALSE(cache.PreCommitLockCheck(5));
    EXPECT_EQ(1075, ErrorCode([&] { cache.LockPageForWrite(&second, 5); }));
    cache.UnlockPageForWrite(5);
    EXPECT_TRUE(cache.PreCommitLockCheck(5));
    EXPECT_EQ(0, ErrorCode([&] { cache.LockPageForWrite(&second, 5); }));
    cache.UnlockPageForWrite(5);
    txn.Finish(true);
}

TEST_F(TDBCacheLocks, DeadlockFailsAtOnceAndTimeoutEndsTheWait)
{
    CTestTxn a(cache, 1), b(cache, 2);
    a.Write(1, "a");
    b.Write(2, "b");
    // A waits for page 2 (held by B) on another thread.
    std::promise<int> result;
    std::thread waiter([&] { result.set_value(ErrorCode([&] { a.Write(2, "a2"); })); });
    while (b.GetWaitingFor() == nullptr && a.GetWaitingFor() == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // B asking for A's page would close the cycle: it fails without waiting (a wait would end
    // in the lock timeout, 1000, a minute on).
    EXPECT_EQ(1095, ErrorCode([&] { b.Write(1, "b1"); }));
    b.Finish(true);
    waiter.join();
    EXPECT_EQ(0, result.get_future().get());
    a.Finish(true);
    EXPECT_EQ("a2", ReadValue(cache, 2));

    // Nobody releases: the wait ends with a lock timeout; the waiter keeps its own locks.
    cache.SetLockTimeout(150);
    CTestTxn c(cache, 3), d(cache, 4);
    c.Write(7, "c");
    d.Write(8, "d");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1000, ErrorCode([&] { d.Write(7, "d7"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(&d, cache.GetTxnForPage(8));
    EXPECT_EQ(nullptr, d.GetWaitingFor());
    c.Finish(true);
    d.Finish(true);
}

// True once count threads wait for the page (its write lock or its read), false when they
// are not all there within a minute.
static bool WaitForWaiters(CDataCache& cache, unsigned int page, unsigned int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (cache.GetWaiterCount(page) < count)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(TDBCacheLocks, OneUnlockWakesEveryWaiter)
{
    CTestTxn holder(cache, 1);
    holder.Write(9, "h");
    constexpr int kWaiters = 4;
    std::vector<std::unique_ptr<CTestTxn>> txns;
    for (int i = 0; i < kWaiters; ++i)
        txns.push_back(std::make_unique<CTestTxn>(cache, 10 + i));
    std::atomic<int> done{0}, failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Each waiter only reads the page under its write lock and gives it up again.
                int code = ErrorCode(
                    [&]
                    {
                        cache.LockPageForWrite(txns[i].get(), 9);
                        cache.UnlockPageForWrite(9);
                        txns[i]->Finish(true);
                    });
                if (code)
                    ++failures;
                ++done;
            });
    // Every waiter waits before the holder lets go.
    EXPECT_TRUE(WaitForWaiters(cache, 9, kWaiters));
    holder.Finish(true);
    for (std::thread& t : threads)
        t.join();
    // Every waiter got its turn: one left waiting would have ended in the lock timeout.
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kWaiters, done.load());
}

TEST_F(TDBCacheLocks, CorruptPagesAreRejectedAndWaitersOfTheFailedReadGet1073)
{
    unsigned char page[PAGE_SIZE] = {};
    page[19] = 19; // bytes used below the header
    db.WriteRaw(11, page);
    EXPECT_EQ(1009, ErrorCode([&] { ReadValue(cache, 11); }));
    page[19] = 40;
    page[0] = 0xAB; // wrong checksum
    db.WriteRaw(12, page);
    EXPECT_EQ(1010, ErrorCode([&] { ReadValue(cache, 12); }));

    // A second thread asking for the page while the first reads it shares the failure.
    std::promise<void> reading, release;
    std::shared_future<void> released = release.get_future().share();
    db.m_pBeforeRead = [&, first = std::make_shared<std::atomic<bool>>(true)]
    {
        if (first->exchange(false))
        {
            reading.set_value();
            released.wait();
        }
    };
    std::promise<int> firstResult;
    std::thread reader([&] { firstResult.set_value(ErrorCode([&] { ReadValue(cache, 12); })); });
    reading.get_future().wait();
    std::promise<int> secondResult;
    std::thread second([&] { secondResult.set_value(ErrorCode([&] { ReadValue(cache, 12); })); });
    EXPECT_TRUE(WaitForWaiters(cache, 12, 1));
    release.set_value();
    reader.join();
    second.join();
    db.m_pBeforeRead = nullptr;
    EXPECT_EQ(1010, firstResult.get_future().get());
    EXPECT_EQ(1073, secondResult.get_future().get());
    // The failure is not cached: a repaired page reads.
    db.WriteLeaf(12, "fixed");
    EXPECT_EQ("fixed", ReadValue(cache, 12));
}

TEST(TDBCache, ConfiguredPageCountBoundsTheCacheAndSwapsPrivatePages)
{
    TEST::CTempDir dir;
    CTestDatabase db(dir.Path());
    for (unsigned int page = 1; page <= 40; ++page)
        db.WriteLeaf(page, "v0-" + std::to_string(page));
    CDataCache cache;
    cache.Initialise(&db, 8);
    CTestTxn txn(cache, 1);
    for (unsigned int page = 1; page <= 30; ++page)
        txn.Write(page, "p" + std::to_string(page));
    // Reading many committed pages does not grow the cache past its bound either.
    for (unsigned int page = 31; page <= 40; ++page)
        EXPECT_EQ("v0-" + std::to_string(page), ReadValue(cache, page));
    EXPECT_LE(cache.GetEntryCount(), 8 + 1);
    EXPECT_GT(db.m_nSwapOuts, 0);
    // Swapped-out private pages come back intact for the owner; other readers get the
    // committed version, never the owner's uncommitted one.
    CTestTxn other(cache, 2);
    for (unsigned int page = 1; page <= 30; ++page)
    {
        EXPECT_EQ("p" + std::to_string(page), ReadValue(cache, page, &txn)) << page;
        EXPECT_EQ("v0-" + std::to_string(page), ReadValue(cache, page, &other)) << page;
        EXPECT_EQ("v0-" + std::to_string(page), ReadValue(cache, page)) << page;
    }
    txn.Finish(false);
    for (unsigned int page = 1; page <= 30; ++page)
        EXPECT_EQ("v0-" + std::to_string(page), ReadValue(cache, page));
    EXPECT_LE(cache.GetEntryCount(), 8 + 1);
}

// The pool is shared by all caches; a cache configured for more pages than the pool's default
// share gets them, so that a transaction's working set stays in memory.
TEST(TDBCache, CacheConfiguredAboveThePoolDefaultHoldsItsPagesWithoutSwapping)
{
    TEST::CTempDir dir;
    CTestDatabase db(dir.Path());
    const unsigned int pages = 1200;
    CDataCache cache;
    cache.Initialise(&db, pages + 64);
    CTestTxn txn(cache, 1);
    for (unsigned int page = 1; page <= pages; ++page)
    {
        cache.LockPageForWrite(&txn, page);
        CPage p(nullptr, cache.FindPage(page, &txn, true, true), true, false);
        p.InitLeaf(0, 0, 0, false);
    }
    EXPECT_EQ(0, db.m_nSwapOuts);
    EXPECT_EQ(static_cast<int>(pages), cache.GetEntryCount());
    txn.Finish(false);
}

// Giving up an unchanged page discards its private entry from inside the release of that very
// entry; the entry must not come back into the cache afterwards without its page number.
TEST_F(TDBCacheLocks, UnchangedPageGivenUpByItsTransactionLeavesNoStrayEntry)
{
    CDiscardingTxn txn(cache, 1);
    for (int round = 0; round < 3; ++round)
    {
        cache.LockPageForWrite(&txn, 5);
        {
            CPage untouched(nullptr, cache.FindPage(5, &txn, true, false), true, false);
        }
        EXPECT_EQ(0u, txn.m_pages.count(5)) << round;
        EXPECT_EQ(nullptr, cache.GetTxnForPage(5)) << round;
        // Pool entries handed to other pages meanwhile must not be the one serving page 5.
        for (unsigned int page = 6; page <= 40; ++page)
            EXPECT_EQ("v0-" + std::to_string(page), ReadValue(cache, page)) << page;
        for (bool forWrite : {false, true})
        {
            if (forWrite)
                cache.LockPageForWrite(&txn, 5);
            TCacheItem* item = cache.FindPage(5, &txn, forWrite, false);
            EXPECT_EQ(5u, item->m_nPage) << round << forWrite;
            CPage handle(nullptr, item, forWrite, false);
            EXPECT_EQ("v0-5", Value(handle));
        }
    }
    txn.Write(5, "new");
    txn.Finish(true);
    EXPECT_EQ("new", ReadValue(cache, 5));
    EXPECT_EQ("v0-6", ReadValue(cache, 6));
}

// A handle takes its lock and reference in one call and gives both back in one; copies add a
// hold, moves carry one over. Whatever the handles did, once they are gone the transaction
// holds the page exactly once again (PreCommitLockCheck) and still owns it.
TEST_F(TDBCacheLocks, HandleHoldsTakenCopiedMovedAndGivenBackInOneCallEach)
{
    CTestTxn writer(cache, 1);
    writer.Write(5, "five");
    writer.Write(6, "six");
    auto take = [&](unsigned int page)
    { return CPage(nullptr, cache.LockAndFindPage(&writer, page, true, false), true, false); };
    const std::vector<std::function<void()>> steps = {
        [&] { CPage a = take(5); },
        [&]
        {
            CPage a = take(5);
            CPage b(a);
            CPage c(std::move(b));
            EXPECT_TRUE(b.IsEmpty());
            EXPECT_EQ("five", Value(c));
        },
        [&]
        {
            CPage a = take(5), b = take(5);
            a = std::move(b); // the same page: one of the two holds goes back
            EXPECT_TRUE(b.IsEmpty());
            EXPECT_EQ("five", Value(a));
        },
        [&]
        {
            CPage a = take(5), b = take(6);
            a = std::move(b); // another page: page 5's hold goes back, page 6's moves
            EXPECT_EQ("six", Value(a));
            a = take(5);
            EXPECT_EQ("five", Value(a));
        },
        [&]
        {
            CPage a = take(5);
            CPage reader(nullptr, cache.LockAndFindPage(nullptr, 5, false, false), false, false);
            CPage b;
            b = std::move(reader);
            EXPECT_EQ("v0-5", Value(b)); // readers keep seeing the committed version
        },
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i]();
        for (unsigned int page : {5u, 6u})
        {
            EXPECT_TRUE(cache.PreCommitLockCheck(page)) << i << " " << page;
            EXPECT_EQ(&writer, cache.GetTxnForPage(page)) << i << " " << page;
        }
    }

    // A page that cannot be read gives back the handle's hold, not the transaction's own.
    unsigned char bad[PAGE_SIZE] = {};
    bad[19] = 40;
    bad[0] = 0xAB;
    db.WriteRaw(12, bad);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(1010, ErrorCode([&] { take(12); })) << round;
        EXPECT_TRUE(cache.PreCommitLockCheck(12)) << round;
        EXPECT_EQ(1010, ErrorCode([&] { cache.LockAndFindPage(nullptr, 12, false, false); }));
    }
    // A page made new is handed out zeroed and needs no read.
    int reads = db.m_nReads.load();
    {
        static const unsigned char zero[PAGE_SIZE] = {};
        TCacheItem* item = cache.LockAndFindPage(&writer, 41, true, true);
        CPage fresh(nullptr, item, true, false);
        EXPECT_EQ(0, std::memcmp(item->m_data, zero, PAGE_SIZE));
        fresh.InitLeaf(0, 0, 0, false);
    }
    EXPECT_EQ(reads, db.m_nReads.load());
    writer.Finish(true);
    EXPECT_EQ("five", ReadValue(cache, 5));
    EXPECT_EQ("six", ReadValue(cache, 6));
    EXPECT_EQ(nullptr, cache.GetTxnForPage(5));
}
