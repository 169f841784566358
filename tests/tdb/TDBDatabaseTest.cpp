/*
 * These tests run CDatabase against real files in a temporary directory and check both its answers
 * and the bytes it leaves on disk. The database reaches transactions through CTestServices, which
 * the fixture installs before a test body makes a database. That service hands out CFakeTxn
 * objects as opaque pointers and casts them back when the database calls in. Page changes gather
 * in the fake transaction as a list of locked pages, and its commit writes them from the cache,
 * then the bit-set changes, then flushes the file. Tests that read the raw files first close the
 * database or commit its bits.
 */
#include "tdb/TDBDatabase.h"
#include "common/TestTempDir.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBLogFile.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{
// The tests' stand-in for the transaction module: it writes its pages at commit. The
// database only passes its pointer around, as an opaque CTransaction.
class CFakeTxn : public ICacheTransaction, public ICacheCursor
{
public:
    CFakeTxn(CDatabase* db, unsigned int number) : m_pDb(db), m_nNumber(number) {}
    virtual ~CFakeTxn() = default;
    unsigned int GetTxnNumber() const override { return m_nNumber; }
    ICacheTransaction* GetWaitingFor() const override { return m_pWaiting; }
    void SetWaitingFor(ICacheTransaction* other) override { m_pWaiting = other; }
    bool IsEnding() const override { return false; }
    // A page is listed and locked once however often it is reported, so the single unlock in
    // RemovePage or Commit balances it.
    void AddModifiedPage(unsigned int page) override
    {
        if (std::find(m_pages.begin(), m_pages.end(), page) == m_pages.end())
        {
            m_pages.push_back(page);
            m_pDb->LockPage(page, true);
        }
    }
    void RemovePage(unsigned int page) override
    {
        auto it = std::find(m_pages.begin(), m_pages.end(), page);
        if (it != m_pages.end())
        {
            m_pages.erase(it);
            m_pDb->UnlockPageForTxn(page, true);
        }
    }
    ICacheTransaction* GetCacheTransaction() const override { return const_cast<CFakeTxn*>(this); }
    const CTable* GetCacheTable() const override { return nullptr; }

    // LockAndReadPage gives a cache reference and a second lock, which ReleaseCachePageRef and
    // UnlockPage give back; UnlockPageForTxn then drops the lock held since AddModifiedPage. The
    // page is written before either lock goes, so no other user sees it half done. The flush comes
    // last so that it covers the pages and the bit-set changes alike.
    void Commit()
    {
        for (unsigned int page : m_pages)
        {
            TCacheItem* item = m_pDb->LockAndReadPage(this, page, false);
            m_pDb->WritePage(item, static_cast<unsigned short>(GetPageBytesUsed(item->m_data)));
            item->m_bNewPage = item->m_bDirty = false;
            m_pDb->GetCache()->ReleaseCachePageRef(item);
            m_pDb->UnlockPage(page, false);
            m_pDb->UnlockPageForTxn(page, false);
        }
        // Without this a second commit would write and unlock the same pages again.
        m_pages.clear();
        m_pDb->CommitBitsetChanges();
        m_pDb->FILE_Flush();
    }

    CDatabase* m_pDb;       // database of the transaction
    unsigned int m_nNumber; // its number
    ICacheTransaction* m_pWaiting = nullptr;
    std::vector<unsigned int> m_pages; // write-locked pages, first lock order
    // Filled by RecordAllocPage in allocation order for the tests to compare; Commit leaves it
    // alone.
    std::vector<unsigned int> m_allocated;
};

// Valid just for pointers made by Opaque. CFakeTxn has two base classes, so code that needs an
// interface must come through here and let the compiler adjust the pointer, not cast the opaque
// one directly.
CFakeTxn* Fake(CTransaction* txn)
{
    return reinterpret_cast<CFakeTxn*>(txn);
}
CTransaction* Opaque(CFakeTxn* txn)
{
    return reinterpret_cast<CTransaction*>(txn);
}

class CTestServices final : public IDatabaseServices
{
public:
    CTransaction* CreateTransaction(CDatabase* db, unsigned int number) override
    {
        return Opaque(new CFakeTxn(db, number));
    }
    void CommitTransaction(CTransaction* txn) override
    {
        CDatabase* db = Fake(txn)->m_pDb;
        Fake(txn)->Commit();
        db->DeleteTransaction(txn);
    }
    void DestroyTransaction(CTransaction* txn) override
    {
        // Read before the delete, because the database still has to be told once the object is
        // gone.
        CDatabase* db = Fake(txn)->m_pDb;
        delete Fake(txn);
        db->OnTxnDelete(nullptr);
    }
    ICacheTransaction* GetCacheTransaction(CTransaction* txn) override { return Fake(txn); }
    void RecordAllocPage(CTransaction* txn, unsigned int page) override
    {
        Fake(txn)->m_allocated.push_back(page);
    }
    void RecordFreePage(CTransaction*, unsigned int) override {}
    ICacheCursor* CreateCatalogueCursor(CDatabase*, CTransaction* txn) override
    {
        return Fake(txn);
    }
    // The cursor handed out above is the transaction itself, so deleting it here would free a
    // transaction still in use.
    void DestroyCursor(ICacheCursor*) override {}
    VCM::CString GetTableName(const CTable*) override { return VCM::CString(); }
    unsigned int FindTableRoot(CDatabase*, const VCM::CString&, CTransaction*) override
    {
        return 0;
    }
    void AddTableRecord(CDatabase*, CTransaction*, CTable*) override {}
    unsigned int RemoveTableRecord(CDatabase*, CTransaction*, CTable*) override { return 0; }
};

CTestServices g_services;

std::string ReadBytes(const std::string& path)
{
    return TEST::CTempDir::ReadFile(path);
}

// Reads four bytes, highest first; at + 3 must lie inside the string. The casts to unsigned char
// stop a byte such as 0x80 from being sign-extended to 0xFFFFFF80 where char is signed. Shifting
// the result right by 16 leaves the two-byte field at the same offset.
unsigned int Be32(const std::string& s, size_t at)
{
    return (unsigned(static_cast<unsigned char>(s[at])) << 24) |
           (unsigned(static_cast<unsigned char>(s[at + 1])) << 16) |
           (unsigned(static_cast<unsigned char>(s[at + 2])) << 8) |
           unsigned(static_cast<unsigned char>(s[at + 3]));
}

class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { CDatabase::SetServices(&g_services); }
    VCM::CString Path(const char* name = "db") const
    {
        return VCM::CString::FromUTF8(m_dir.Sub(name).c_str());
    }
    TEST::CTempDir m_dir;
};

TEST_F(DatabaseTest, CreateLaysOutFirstPagesAndReopens)
{
    {
        CDatabase db;
        ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
        EXPECT_TRUE(db.IsInitialised());
        EXPECT_EQ(1u, db.GetLogSerialNo());
    }
    // The block above has destroyed the database, so its files are complete. Pages count from 1,
    // so page n starts at (n - 1) * 4096 and page 2 at byte 4096.
    std::string data = ReadBytes(m_dir.Sub("db.tdf"));
    ASSERT_GE(data.size(), 2u * 4096);
    EXPECT_EQ(0x03, static_cast<unsigned char>(data[20])); // pages 1 and 2 in use
    EXPECT_EQ(0x0008u, Be32(data, 16) >> 16);
    EXPECT_EQ(0x0003u, Be32(data, 4096 + 16) >> 16); // root leaf
    EXPECT_EQ(1u, Be32(data, 4096 + 12));            // serial of the new log
    EXPECT_TRUE(wxFileExists(m_dir.Sub("db.tlf")));
    EXPECT_TRUE(wxFileExists(m_dir.Sub("db.tpf")));

    CDatabase again;
    ASSERT_TRUE(again.Initialise(Path().wc_str(), 256, DB_NO_BINARIES, nullptr));
    EXPECT_THROW(again.Initialise(Path().wc_str(), 256, DB_NO_BINARIES, nullptr), EDatabaseError);
}

TEST_F(DatabaseTest, MissingWithoutCreateFailsAndCreatesNothing)
{
    CDatabase db;
    EXPECT_FALSE(db.Initialise(Path().wc_str(), 256, 0, nullptr));
    EXPECT_FALSE(wxFileExists(m_dir.Sub("db.tdf")));
    EXPECT_FALSE(wxFileExists(m_dir.Sub("db.tlf")));
}

TEST_F(DatabaseTest, AllocationFreeAndSecondGroup)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    CTransaction* txn = db.BeginTransaction(0);
    // Pages 1 and 2 are taken at creation, so 3 is the lowest free number.
    EXPECT_EQ(3u, db.AllocateNewPage(txn));
    EXPECT_EQ(4u, db.AllocateNewPage(txn));
    EXPECT_EQ((std::vector<unsigned int>{3, 4}), Fake(txn)->m_allocated);
    db.FreePage(3);
    EXPECT_FALSE(db.IsPageInUse(3));
    // The freed page is handed out again before page 5 is touched.
    EXPECT_EQ(3u, db.AllocateNewPage(txn));

    // Fill group 0: the next page comes from group 1, whose bit-set page is created on disk
    // and never handed out.
    for (unsigned int p = 5; p <= 32608; ++p)
        db.SetPageInUse(p);
    // The bits start at byte 20 of a bit-set page, so one group covers (4096 - 20) * 8 = 32608
    // pages. Page 32609 is therefore the first of group 1 and holds its bits, which leaves 32610
    // as the first one to give out.
    unsigned int next = db.AllocateNewPage(txn);
    EXPECT_EQ(32610u, next);
    EXPECT_TRUE(db.IsPageInUse(32609));
    // Needed before the raw read below, which looks for the new bits in the page image.
    db.CommitBitsetChanges();
    db.DeleteTransaction(txn);
    unsigned char page[4096];
    ASSERT_EQ(4096, db.ReadPage(32609, page));
    EXPECT_EQ(0, CheckPageImage(page));
    EXPECT_EQ(0x03, page[20]); // itself and the page just handed out
}

TEST_F(DatabaseTest, GrowthStepsAndGroupBoundary)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    unsigned int count = db.GetPageCount();
    EXPECT_EQ(512u, count); // first growth after creation: 512 pages
    db.EnsurePageCreated(count + 1);
    EXPECT_EQ(1024u, db.GetGrowthStep()); // within 30 s: doubled
    EXPECT_EQ(1024u, db.GetPageCount());  // next multiple of the step above the page
    db.EnsurePageCreated(1024);
    EXPECT_EQ(1024u, db.GetPageCount()); // already held: nothing
    db.SetLastExtensionTimeForTest(0);   // long ago: back to 512
    // With a step of 512 the next multiple above 2049 is 5 * 512 = 2560.
    db.EnsurePageCreated(2049);
    EXPECT_EQ(512u, db.GetGrowthStep());
    EXPECT_EQ(2560u, db.GetPageCount());
    for (int i = 0; i < 8; ++i)
        db.EnsurePageCreated(db.GetPageCount() + 1);
    EXPECT_EQ(4096u, db.GetGrowthStep()); // stops doubling at 4096
    // The eight rounds give 3072, 4096, 8192 and then 4096 more each time, up to 28672. Page 32601
    // would round up to 32768, so the group limit of 32608 has to cut it short.
    db.EnsurePageCreated(32601);
    EXPECT_EQ(32608u, db.GetPageCount()); // never into the next group
    EXPECT_EQ(32608ll * 4096, db.FILE_GetSize());
}

TEST_F(DatabaseTest, LogSerialGoesThroughTheCache)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    // The catalogue root is cached; a later commit of it must keep the new serial.
    CTransaction* txn = db.BeginTransaction(0);
    // Brings page 2 into the cache, then returns the reference and the lock, so that
    // SetLogSerialNo meets an already cached copy.
    TCacheItem* item = db.LockAndReadPage(Fake(txn), 2, false);
    db.GetCache()->ReleaseCachePageRef(item);
    db.UnlockPage(2, false);
    db.SetLogSerialNo(7);
    EXPECT_EQ(7u, db.GetLogSerialNo());
    {
        // The serial sits in the parent field of page 2. Changing the flags makes the commit write
        // the whole page, so a stale cached copy would put the old serial 1 back on disk. The
        // block ends the CPage before Commit locks the page again.
        CPage root(&db, db.LockAndReadPage(Fake(txn), 2, true), true, false);
        EXPECT_EQ(7u, root.GetParentPageNo());
        root.SetFlags(PAGE_FLAG_LEAF | PAGE_FLAG_ROOT);
        root.SetDirty();
    }
    Fake(txn)->Commit();
    db.DeleteTransaction(txn);
    EXPECT_EQ(7u, db.GetLogSerialNo());

    // A zero parent field reads as 1.
    db.SetLogSerialNo(0);
    EXPECT_EQ(1u, db.GetLogSerialNo());
}

TEST_F(DatabaseTest, LogTruncationRotatesAndKeeps)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    db.GetLog()->Close();
    db.SetLogSerialNo(10);
    // The database and its log each hold the serial, so both are set to 10.
    db.GetLog()->SetSerialNo(10);
    for (int n = 1; n <= 9; ++n)
        m_dir.WriteFile("db_" + std::to_string(n) + ".tlf", "x");
    // Shares the prefix and ends in a number, but belongs to another database, so the clean-up
    // must leave it.
    m_dir.WriteFile("db_x_2.tlf", "other database");
    // The current log becomes db_10.tlf and the serial moves to 11. Keeping three means 8, 9 and
    // 10 stay, the renamed log included.
    ASSERT_TRUE(db.DoLogTruncation(3));
    EXPECT_EQ(11u, db.GetLogSerialNo());
    EXPECT_TRUE(wxFileExists(m_dir.Sub("db_10.tlf")));
    EXPECT_FALSE(wxFileExists(m_dir.Sub("db.tlf")));
    for (int n = 1; n <= 7; ++n)
        EXPECT_FALSE(wxFileExists(m_dir.Sub("db_" + std::to_string(n) + ".tlf"))) << n;
    for (int n = 8; n <= 9; ++n)
        EXPECT_TRUE(wxFileExists(m_dir.Sub("db_" + std::to_string(n) + ".tlf"))) << n;
    EXPECT_TRUE(wxFileExists(m_dir.Sub("db_x_2.tlf")));
    EXPECT_FALSE(db.DoLogTruncation(0)); // no current log any more
    ASSERT_TRUE(db.GetLog()->Initialise(&db, Path(), 11, 1));
    EXPECT_EQ(11u, db.GetLog()->GetSerialNo());
}

TEST_F(DatabaseTest, ReOpenTakesTheFileLock)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    db.Close();
    ASSERT_TRUE(db.ReOpen());
    CUnixFile other;
    ASSERT_TRUE(other.FILE_Open(db.GetDataFileName().wc_str(), true));
    // Keeps the wait short, as this attach is meant to fail: opening the file works, taking its
    // lock does not.
    other.FILE_SetAttachRetry(1, 1);
    EXPECT_FALSE(other.FILE_Attach());
}

TEST_F(DatabaseTest, DetachAndReAttach)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(Path().wc_str(), 256, DB_CREATE | DB_NO_BINARIES, nullptr));
    db.Detach();
    EXPECT_THROW(db.Detach(), EDatabaseError);
    EXPECT_TRUE(db.ReAttach()); // still queued: only cancelled
    EXPECT_FALSE(db.IsDetached());

    db.Detach();
    // The detach finishes in the background, so the test polls for it; the deadline turns a hang
    // into a failure.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!db.FILE_IsDetached() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(db.FILE_IsDetached());
    EXPECT_THROW(db.BeginTransaction(0), EDatabaseError);
    {
        CUnixFile other; // the lock is free while detached
        ASSERT_TRUE(other.FILE_Open(db.GetDataFileName().wc_str(), true));
        other.FILE_SetAttachRetry(1, 1);
        EXPECT_TRUE(other.FILE_Attach());
        // The lock must be given back before the database tries to take it again below.
        other.FILE_Detach();
    }
    // On an attached database the same call throws; here it succeeds and transactions can begin
    // again.
    EXPECT_TRUE(db.Initialise(Path().wc_str(), 256, DB_NO_BINARIES, nullptr)); // re-attaches
    EXPECT_FALSE(db.IsDetached());
    CTransaction* txn = db.BeginTransaction(0);
    db.DeleteTransaction(txn);
}

} // namespace
