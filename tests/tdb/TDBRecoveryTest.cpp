#include "common/TestTempDir.h"
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBDatabaseChecker.h"
#include "tdb/TDBError.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::Buffer;
using TEST::Bytes;
using TEST::Wide;

namespace
{

unsigned int Be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

class RecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallEngineServices(); }

    std::unique_ptr<CDatabase> Open(const std::string& name, unsigned int flags)
    {
        auto db = std::make_unique<CDatabase>();
        if (!db->Initialise(Wide(m_dir.Sub(name)).wc_str(), 64, flags, nullptr))
            return nullptr;
        return db;
    }

    // Puts a hand-made page at the recovery start of a closed database's log, as a crash
    // would have left it.
    void PlantLogPage(const std::string& name, CLogPage& page)
    {
        std::string log = m_dir.Sub(name) + ".tlf";
        int fd = ::open(log.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        unsigned char header[LOG_HEADER_SIZE];
        ASSERT_EQ(static_cast<ssize_t>(sizeof header), ::pread(fd, header, sizeof header, 0));
        unsigned long long start =
            Be32(header + 8) | (static_cast<unsigned long long>(Be32(header + 12)) << 32);
        if (start < LOG_FIRST_PAGE)
            start = LOG_FIRST_PAGE;
        page.CalculateCRC();
        ASSERT_EQ(static_cast<ssize_t>(CLogPage::kBufferSize),
                  ::pwrite(fd, page.GetBuffer(), CLogPage::kBufferSize, static_cast<off_t>(start)));
        ::close(fd);
    }

    void ExpectOpenRaises(const std::string& name, TErrorCode code)
    {
        try
        {
            Open(name, 0);
            ADD_FAILURE() << "open succeeded, expected " << code;
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(code, e.GetCode()) << e.GetErrorMessage().ToStdString();
        }
    }

    TEST::CTempDir m_dir;
};

TEST_F(RecoveryTest, MalformedLiveLogStopsTheOpen)
{
    Open("stray", DB_CREATE).reset();
    CLogPage stray;
    ASSERT_TRUE(stray.WriteFileCmd(cmdFileAdd, 7, Wide(m_dir.Sub("x")), VCM::CString()));
    VCM::CDataBuffer bytes = Buffer(std::string(300, 'r'));
    ASSERT_TRUE(stray.WriteCmdContinuation(bytes, 0));
    PlantLogPage("stray", stray);
    ExpectOpenRaises("stray", 1086);

    // A long record whose pieces are followed by another command before it is complete.
    Open("short", DB_CREATE).reset();
    CLogPage cut;
    VCM::CDataBuffer key = Buffer("k"), record = Buffer(std::string(1000, 'q'));
    ASSERT_TRUE(cut.WriteCmd(7, Wide("t"), cmdAddRecord, false, key, record));
    ASSERT_TRUE(cut.WriteCmdContinuation(record, 256));
    ASSERT_TRUE(cut.WriteCmdContinuation(record, 512));
    ASSERT_TRUE(cut.WriteFileCmd(cmdFileAdd, 7, Wide(m_dir.Sub("x")), VCM::CString()));
    PlantLogPage("short", cut);
    ExpectOpenRaises("short", 1085);
}

// A process killed while it wrote the pieces of a long record out page by page leaves a log
// that ends inside the record. Nothing can have committed after it, so the log ends before it:
// the database opens, goes on, and opens again.
TEST_F(RecoveryTest, LogEndingInsideALongRecordEndsBeforeIt)
{
    {
        auto db = Open("cut", DB_CREATE | DB_LOG_TABLE_OPS);
        CTransaction* txn = db->BeginTransaction(0);
        CTable table;
        table.Open(db.get(), L"t", txn, 0);
        TEST::DeclareRawRecords(db.get(), table, txn);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        VCM::CDataBuffer k = Buffer("a"), r = Buffer("value of a");
        cursor->Add(k, r, false);
        cursor.reset();
        txn->Commit(false, nullptr);
    }
    CLogPage cut;
    VCM::CDataBuffer key = Buffer("k"), record = Buffer(std::string(1000, 'q'));
    ASSERT_TRUE(cut.WriteTxnCmd(cmdTxnBegin, 9, nullptr));
    ASSERT_TRUE(cut.WriteCmd(9, Wide("t"), cmdAddRecord, false, key, record));
    ASSERT_TRUE(cut.WriteCmdContinuation(record, 256));
    ASSERT_TRUE(cut.WriteCmdContinuation(record, 512));
    PlantLogPage("cut", cut);
    pid_t pid = ::fork();
    if (pid == 0)
    {
        int code = 1;
        try
        {
            auto db = Open("cut", DB_LOG_TABLE_OPS);
            if (db && TEST::TableRecords(db.get(), L"t").size() == 1)
            {
                CTransaction* txn = db->BeginTransaction(0);
                CTable table;
                table.Open(db.get(), L"t", txn, 0);
                std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
                VCM::CDataBuffer k = Buffer("b"), r = Buffer(std::string(700, 'b'));
                cursor->Add(k, r, false);
                cursor.reset();
                txn->Commit(false, nullptr);
                // Ends without closing: the next open recovers what was logged after the cut
                // record.
                ::_exit(0);
            }
        }
        catch (...)
        {
            code = 2;
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the first open after the cut";
    const std::map<std::string, std::string> expected{{"a", "value of a"},
                                                      {"b", std::string(700, 'b')}};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "recovering open" : "clean open");
        std::unique_ptr<CDatabase> db;
        ASSERT_NO_THROW(db = Open("cut", DB_LOG_TABLE_OPS));
        ASSERT_TRUE(db);
        EXPECT_EQ(expected, TEST::TableRecords(db.get(), L"t"));
    }
}

// The transaction that creates a database logs its first bit-set page as a page image. When a
// crash leaves that transaction to be redone, the image must not replace the bit set: the
// allocations of the transactions after it would be lost, and their pages handed out again.
TEST_F(RecoveryTest, RedoOfTheCreatingTransactionKeepsLaterAllocations)
{
    auto value = [](int i) { return "value " + std::to_string(i) + std::string(300, 'v'); };
    auto fill = [&](CDatabase* db, int from, int to)
    {
        CTransaction* txn = db->BeginTransaction(0);
        CTable table;
        table.Open(db, L"t", txn, 0);
        TEST::DeclareRawRecords(db, table, txn);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        for (int i = from; i < to; ++i)
        {
            VCM::CDataBuffer k = Buffer("k" + std::to_string(1000 + i)), r = Buffer(value(i));
            cursor->Add(k, r, false);
        }
        cursor.reset();
        txn->Commit(false, nullptr);
    };
    auto expected = [&](int to)
    {
        std::map<std::string, std::string> records;
        for (int i = 0; i < to; ++i)
            records["k" + std::to_string(1000 + i)] = value(i);
        return records;
    };
    pid_t pid = ::fork();
    if (pid == 0)
    {
        int code = 1;
        try
        {
            auto db = Open("young", DB_CREATE);
            for (int t = 0; t < 3; ++t)
                fill(db.get(), t * 20, t * 20 + 20);
            // Ends without closing: nothing has been checkpointed since the database was
            // created.
            ::_exit(0);
        }
        catch (...)
        {
            code = 2;
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    {
        std::unique_ptr<CDatabase> db;
        ASSERT_NO_THROW(db = Open("young", 0));
        ASSERT_TRUE(db);
    }
    // What recovery stored, read back by an open with nothing left to recover.
    auto db = Open("young", 0);
    ASSERT_TRUE(db);
    CDatabaseChecker checker;
    checker.m_nOutputMode = 0;
    EXPECT_EQ(0, checker.DoReport(db.get(), nullptr)) << checker.m_strReport.utf8_str();
    EXPECT_EQ(expected(60), TEST::TableRecords(db.get(), L"t"));
    fill(db.get(), 60, 120);
    EXPECT_EQ(expected(120), TEST::TableRecords(db.get(), L"t"));
    CDatabaseChecker again;
    again.m_nOutputMode = 0;
    EXPECT_EQ(0, again.DoReport(db.get(), nullptr)) << again.m_strReport.utf8_str();
}

// The commit point can reach the disk before the page images do; the commit only returns once
// both have. A crash in between must leave the transaction rolled back, not a database that
// cannot open, and a commit whose images did arrive is still redone.
TEST_F(RecoveryTest, CommitCutOffBeforeItsImagesArrivedIsRolledBack)
{
    for (bool imagesLost : {true, false})
    {
        SCOPED_TRACE(imagesLost ? "images lost" : "images whole");
        const std::string name = imagesLost ? "lost" : "whole";
        auto add = [](CDatabase* db, const std::string& key)
        {
            CTransaction* txn = db->BeginTransaction(0);
            CTable table;
            table.Open(db, L"t", txn, 0);
            TEST::DeclareRawRecords(db, table, txn);
            std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
            VCM::CDataBuffer k = Buffer(key), r = Buffer("value of " + key);
            cursor->Add(k, r, false);
            cursor.reset();
            return txn;
        };
        Open(name, DB_CREATE).reset();
        pid_t pid = ::fork();
        if (pid == 0)
        {
            int code = 1;
            try
            {
                // "a" is checkpointed by the close; the commit of "b" stops at the image sync,
                // after its commit point went to the log.
                auto db = Open(name, 0);
                add(db.get(), "a")->Commit(false, nullptr);
                db.reset();
                db = Open(name, 0);
                CTransaction* txn = add(db.get(), "b");
                CUnixFile::SetFaultPlan(0, 1);
                txn->Commit(false, nullptr);
            }
            catch (const EDatabaseError& e)
            {
                code = e.GetCode() == 1020 ? 0 : 4;
            }
            catch (...)
            {
                code = 5;
            }
            ::_exit(code);
        }
        int status = -1;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(0, WEXITSTATUS(status));

        if (imagesLost)
        {
            std::string images = m_dir.Sub(name) + ".tpf";
            int fd = ::open(images.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            off_t size = ::lseek(fd, 0, SEEK_END);
            std::string zeros(static_cast<size_t>(size), '\0');
            ASSERT_EQ(static_cast<ssize_t>(size), ::pwrite(fd, zeros.data(), zeros.size(), 0));
            ::close(fd);
        }

        std::unique_ptr<CDatabase> db;
        ASSERT_NO_THROW(db = Open(name, 0));
        ASSERT_TRUE(db);
        std::map<std::string, std::string> expected{{"a", "value of a"}};
        if (!imagesLost)
            expected["b"] = "value of b";
        EXPECT_EQ(expected, TEST::TableRecords(db.get(), L"t"));
        CDatabaseChecker checker;
        checker.m_nOutputMode = 0;
        EXPECT_EQ(0, checker.DoReport(db.get(), nullptr)) << checker.m_strReport.utf8_str();
        // The database goes on from there.
        add(db.get(), "c")->Commit(false, nullptr);
        EXPECT_EQ(imagesLost ? 2u : 3u, TEST::TableRecords(db.get(), L"t").size());
    }
}

// A power loss can tear the last writes of the log. A begin command rewritten in place reads as
// its old or its new state, a torn last page ends the log, and only damage with whole pages
// behind it still stops the open.
// A log header that passes its checksum but starts recovery past the log's end (or anywhere
// the file never reached) is refused as a corrupt header, at once: the open never grows the
// file to reach it.
TEST_F(RecoveryTest, RecoveryStartPastTheLogsEndIsACorruptHeader)
{
    for (const unsigned long long start : {1ULL << 20, 1ULL << 40, ~0ULL})
    {
        SCOPED_TRACE(start);
        const std::string name = "far" + std::to_string(start % 1000);
        Open(name, DB_CREATE).reset();
        const std::string log = m_dir.Sub(name) + ".tlf";
        const int fd = ::open(log.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        unsigned char header[LOG_HEADER_SIZE];
        ASSERT_EQ(static_cast<ssize_t>(sizeof header), ::pread(fd, header, sizeof header, 0));
        for (int i = 0; i < 4; ++i)
        {
            header[8 + i] = static_cast<unsigned char>(start >> (24 - 8 * i));
            header[12 + i] = static_cast<unsigned char>(start >> (56 - 8 * i));
        }
        const uLong sum = adler32(adler32(0L, Z_NULL, 0), header + 4, LOG_HEADER_SIZE - 4);
        for (int i = 0; i < 4; ++i)
            header[i] = static_cast<unsigned char>(sum >> (24 - 8 * i));
        ASSERT_EQ(static_cast<ssize_t>(sizeof header), ::pwrite(fd, header, sizeof header, 0));
        ::close(fd);
        ExpectOpenRaises(name, ERR_CORRUPT_LOG_HEADER.m_nCode);
        struct stat st;
        ASSERT_EQ(0, ::stat(log.c_str(), &st));
        EXPECT_EQ(size, st.st_size); // not grown
    }
}

TEST_F(RecoveryTest, TornLogPagesAfterAPowerLossStillOpen)
{
    enum TTear
    {
        eOldSumNewState, // the rewrite to the commit point tore: rolled back
        eNewSumOldState, // the same the other way round: redone
        eTornLastPage,
        eDamageInTheMiddle
    };
    for (TTear tear : {eOldSumNewState, eNewSumOldState, eTornLastPage, eDamageInTheMiddle})
    {
        SCOPED_TRACE(static_cast<int>(tear));
        const std::string name = "torn" + std::to_string(static_cast<int>(tear));
        Open(name, DB_CREATE).reset();
        pid_t pid = ::fork();
        if (pid == 0)
        {
            // A commit stopped at its sync: its commit point and images are written, its data
            // pages are not. It is the only transaction since the last checkpoint.
            auto db = Open(name, 0);
            CTransaction* txn = db->BeginTransaction(0);
            CTable table;
            table.Open(db.get(), L"t", txn, 0);
            TEST::DeclareRawRecords(db.get(), table, txn);
            std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
            VCM::CDataBuffer k = Buffer("a"), r = Buffer("value");
            cursor->Add(k, r, false);
            cursor.reset();
            CUnixFile::SetFaultPlan(0, 1);
            try
            {
                txn->Commit(false, nullptr);
            }
            catch (const EDatabaseError& e)
            {
                ::_exit(e.GetCode() == 1020 ? 0 : 4);
            }
            ::_exit(5);
        }
        int status = -1;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        std::string log = m_dir.Sub(name) + ".tlf";
        int fd = ::open(log.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        unsigned char header[LOG_HEADER_SIZE];
        ASSERT_EQ(static_cast<ssize_t>(sizeof header), ::pread(fd, header, sizeof header, 0));
        const off_t start = std::max<off_t>(LOG_FIRST_PAGE, Be32(header + 8));
        CLogPage first;
        ASSERT_EQ(4096, ::pread(fd, first.GetBuffer(), 4096, start));
        ASSERT_TRUE(first.CheckCRC());
        unsigned short at = CLogPage::kFirstCmd, begin = 0;
        TCommandData cmd;
        for (unsigned short here = at; first.DecodeCmd(at, cmd) == eDecodeOK; here = at)
            if (cmd.m_eCommand == cmdTxnPreCommit2)
            {
                begin = here;
                break;
            }
        ASSERT_NE(0, begin);
        off_t end = start;
        for (unsigned char word[4]; ::pread(fd, word, 4, end) == 4 && Be32(word) != 0;)
            end += 4096;

        CLogPage page = first;
        switch (tear)
        {
        case eOldSumNewState:
            page.GetBuffer()[begin] = cmdTxnPreCommit1;
            page.CalculateCRC();
            ASSERT_EQ(4, ::pwrite(fd, page.GetBuffer(), 4, start));
            break;
        case eNewSumOldState:
        {
            unsigned char old = cmdTxnPreCommit1;
            ASSERT_EQ(1, ::pwrite(fd, &old, 1, start + begin));
            break;
        }
        case eTornLastPage:
        case eDamageInTheMiddle:
        {
            std::string garbage(4096, '\x5a');
            ASSERT_EQ(4096, ::pwrite(fd, garbage.data(), 4096, end));
            if (tear == eDamageInTheMiddle)
            {
                ASSERT_EQ(4096, ::pwrite(fd, first.GetBuffer(), 4096, end + 4096));
            }
            break;
        }
        }
        ::close(fd);

        if (tear == eDamageInTheMiddle)
        {
            ExpectOpenRaises(name, 1084);
            continue;
        }
        std::unique_ptr<CDatabase> db;
        ASSERT_NO_THROW(db = Open(name, 0));
        ASSERT_TRUE(db);
        auto records = TEST::TableRecords(db.get(), L"t");
        if (tear == eOldSumNewState)
            EXPECT_TRUE(records.empty());
        else
            EXPECT_EQ((std::map<std::string, std::string>{{"a", "value"}}), records);
        CDatabaseChecker checker;
        checker.m_nOutputMode = 0;
        EXPECT_EQ(0, checker.DoReport(db.get(), nullptr)) << checker.m_strReport.utf8_str();
    }
}

// With the log cut back at every checkpoint, the log starts again at its first page, over the
// pages of the round before. A kill can tear the write of a page: the page is kept, the end
// mark behind it is not. What follows must not be a whole page of the round before, or
// recovery reads it as the log's continuation and carries out older work after newer.
namespace
{
std::string s_strTornFrom; // database the commit-point hook copies
std::string s_strTornTo;   // the copy, as a kill at the commit point leaves it
std::string s_strTornTail; // log bytes from 4096 on as they were before the page was written

void CopyTornAtCommitPoint(const char* point)
{
    if (std::strcmp(point, "commit-point") != 0)
        return;
    for (const char* extension : {".tdf", ".tlf", ".tpf"})
    {
        std::string bytes = TEST::CTempDir::ReadFile(s_strTornFrom + extension);
        if (std::strcmp(extension, ".tlf") == 0)
            bytes.replace(4096, s_strTornTail.size(), s_strTornTail);
        FILE* out = std::fopen((s_strTornTo + extension).c_str(), "wb");
        if (!out)
            return;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}
} // namespace

// Transactions that log much and change few pages (here large-object data logged with the
// records that name it) make a checkpoint due by their log alone: a log emptied at
// checkpoints stays within about the threshold while the database is open, and every
// committed record survives, both a reopen and a kill after the last commit (the files copied
// as the process leaves them). Without the truncate-log flag the log is kept whole.
TEST_F(RecoveryTest, LogThatGrowsWithFewImagesIsCheckpointedWhileOpen)
{
    const unsigned long long threshold = 256 * 1024;
    struct TThreshold
    {
        explicit TThreshold(unsigned long long bytes)
        {
            CLogFile::SetImageReuseThresholdForTest(bytes);
        }
        ~TThreshold() { CLogFile::SetImageReuseThresholdForTest(0); }
    } keepThreshold(threshold);
    const std::string data(64 * 1024, 'd');
    struct TCase
    {
        const char* name;
        unsigned int flags;
    };
    for (const TCase& c : {TCase{"emptied", DB_TRUNCATE_LOG}, TCase{"kept", 0u}})
    {
        SCOPED_TRACE(c.name);
        const unsigned int flags = c.flags | DB_LOG_BIN_DATA;
        std::map<std::string, std::string> written;
        unsigned long long most = 0;
        {
            auto db = Open(c.name, DB_CREATE | flags);
            ASSERT_TRUE(db);
            for (int i = 0; i < 40; ++i)
            {
                CTransaction* txn = db->BeginTransaction(0);
                CTable table;
                table.Open(db.get(), L"t", txn, 0);
                TEST::DeclareRawRecords(db.get(), table, txn);
                unsigned int handle = 0;
                table.WriteBeginBinData(txn, 1, 1, static_cast<unsigned int>(i), handle);
                // In pieces of a large-object page's size, as the large-object writer logs them.
                for (size_t at = 0; at < data.size(); at += 2048)
                    table.WriteBinData(txn, handle,
                                       reinterpret_cast<const unsigned char*>(data.data() + at),
                                       2048);
                table.WriteEndBinData(txn, handle);
                {
                    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
                    const std::string key = "k" + std::to_string(100 + i);
                    VCM::CDataBuffer k = Buffer(key), r = Buffer("v" + key);
                    cursor->Add(k, r, false);
                    written[key] = "v" + key;
                }
                txn->Commit(false, nullptr);
                most = std::max(most, db->GetLog()->GetWritePosition());
            }
            CLogFile* log = db->GetLog();
            if (c.flags & DB_TRUNCATE_LOG)
            {
                EXPECT_LT(most, 2 * threshold);
                EXPECT_LT(log->GetLogSize(), 4 * threshold);
            }
            else
                EXPECT_GT(log->GetWritePosition(), 40 * data.size());
            const std::string killed = std::string(c.name) + "-killed";
            for (const char* extension : {".tdf", ".tbf", ".tlf", ".tpf"})
            {
                const std::string bytes = TEST::CTempDir::ReadFile(m_dir.Sub(c.name) + extension);
                FILE* out = std::fopen((m_dir.Sub(killed) + extension).c_str(), "wb");
                ASSERT_TRUE(out);
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            }
            auto recovered = Open(killed, flags);
            ASSERT_TRUE(recovered);
            EXPECT_EQ(written, TEST::TableRecords(recovered.get(), L"t"));
        }
        auto reopened = Open(c.name, flags);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(written, TEST::TableRecords(reopened.get(), L"t"));
    }
}

TEST_F(RecoveryTest, TornFirstPageAfterTheLogStartedAgainEndsTheLog)
{
    const unsigned int flags = DB_TRUNCATE_LOG | DB_NO_BINARIES;
    auto put = [](CDatabase* db, int from, int to, std::map<std::string, std::string>& records)
    {
        CTransaction* txn = db->BeginTransaction(0);
        CTable table;
        table.Open(db, L"t", txn, 0);
        TEST::DeclareRawRecords(db, table, txn);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        for (int i = from; i < to; ++i)
        {
            // Long records: each on a continuation chain of its own.
            const std::string key = "k" + std::to_string(100 + i);
            const std::string value = std::string(3000, static_cast<char>('a' + i % 26));
            VCM::CDataBuffer k = Buffer(key), r = Buffer(value);
            cursor->Add(k, r, false);
            records[key] = value;
        }
        cursor.reset();
        return txn;
    };
    // The images of the first transaction make a checkpoint due at its end.
    CLogFile::SetImageReuseThresholdForTest(8 * PAGE_SIZE);
    std::map<std::string, std::string> before, after;
    auto db = Open("restart", DB_CREATE | flags);
    ASSERT_TRUE(db);
    put(db.get(), 0, 12, before)->Commit(false, nullptr);
    ASSERT_EQ(LOG_FIRST_PAGE, db->GetLog()->GetWritePosition()) << "no checkpoint came";
    after = before;
    // The next page is written at 512 with its end mark at 4608, across two blocks of the file;
    // the tear keeps the first block only.
    s_strTornFrom = m_dir.Sub("restart");
    s_strTornTo = m_dir.Sub("torn");
    s_strTornTail = TEST::CTempDir::ReadFile(s_strTornFrom + ".tlf").substr(4096, 516);
    ASSERT_EQ(516u, s_strTornTail.size());
    CTransaction* txn = put(db.get(), 12, 13, after);
    SetCommitPointHook(CopyTornAtCommitPoint);
    txn->Commit(false, nullptr);
    SetCommitPointHook(nullptr);
    db.reset();
    CLogFile::SetImageReuseThresholdForTest(0);
    // The torn page itself still reads whole: only what lies behind it decides.
    const std::string tornLog = TEST::CTempDir::ReadFile(s_strTornTo + ".tlf");
    ASSERT_GE(tornLog.size(), LOG_FIRST_PAGE + CLogPage::kPageSize);
    CLogPage first;
    std::memcpy(first.GetBuffer(), tornLog.data() + LOG_FIRST_PAGE, CLogPage::kPageSize);
    ASSERT_TRUE(first.CheckCRC());

    std::unique_ptr<CDatabase> torn;
    ASSERT_NO_THROW(torn = Open("torn", flags));
    ASSERT_TRUE(torn);
    CDatabaseChecker checker;
    checker.m_nOutputMode = 0;
    EXPECT_EQ(0, checker.DoReport(torn.get(), nullptr)) << checker.m_strReport.utf8_str();
    const auto records = TEST::TableRecords(torn.get(), L"t");
    EXPECT_TRUE(records == before || records == after) << records.size() << " records";
}

// A bit-set page is rewritten in place, so a power loss can tear it. The database still opens
// and goes on without ever giving out a page in use, and a checker repair makes the bits exact.
TEST_F(RecoveryTest, TornBitsetPageIsRebuiltWithoutLosingAPage)
{
    auto value = [](int i) { return "value " + std::to_string(i) + std::string(40, 'v'); };
    auto fill = [&](CDatabase* db, int from, int to)
    {
        CTransaction* txn = db->BeginTransaction(0);
        CTable table;
        table.Open(db, L"t", txn, 0);
        TEST::DeclareRawRecords(db, table, txn);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        for (int i = from; i < to; ++i)
        {
            char key[16];
            std::snprintf(key, sizeof key, "k%07d", (i * 7919) % 100000);
            VCM::CDataBuffer k = Buffer(key), r = Buffer(value(i));
            cursor->Add(k, r, false);
        }
        cursor.reset();
        txn->Commit(false, nullptr);
    };
    auto expected = [&](int to)
    {
        std::map<std::string, std::string> records;
        for (int i = 0; i < to; ++i)
        {
            char key[16];
            std::snprintf(key, sizeof key, "k%07d", (i * 7919) % 100000);
            records[key] = value(i);
        }
        return records;
    };
    {
        auto db = Open("bits", DB_CREATE);
        fill(db.get(), 0, 3000);
    }
    {
        // Half of the page from its new version, half from its old one.
        int fd = ::open((m_dir.Sub("bits") + ".tdf").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        std::string torn(512, '\x77');
        ASSERT_EQ(512, ::pwrite(fd, torn.data(), torn.size(), 2048));
        ::close(fd);
    }
    {
        std::unique_ptr<CDatabase> db;
        ASSERT_NO_THROW(db = Open("bits", 0));
        ASSERT_TRUE(db);
        ASSERT_NO_THROW(fill(db.get(), 3000, 6000));
        EXPECT_EQ(expected(6000), TEST::TableRecords(db.get(), L"t"));
        CDatabaseChecker repair;
        repair.m_nOutputMode = 0;
        repair.m_bFix = true;
        repair.DoReport(db.get(), nullptr);
    }
    auto db = Open("bits", 0);
    ASSERT_TRUE(db);
    CDatabaseChecker checker;
    checker.m_nOutputMode = 0;
    EXPECT_EQ(0, checker.DoReport(db.get(), nullptr)) << checker.m_strReport.utf8_str();
    EXPECT_EQ(expected(6000), TEST::TableRecords(db.get(), L"t"));
    fill(db.get(), 6000, 7000);
    EXPECT_EQ(expected(7000), TEST::TableRecords(db.get(), L"t"));
}

} // namespace

// The prepared copy of a file edit, still there when recovery reads the edit: a transaction
// between its commit point and its commit mark has the edit carried out again; one that never
// reached its commit point, and one that committed, have the copy removed.
TEST_F(RecoveryTest, EditCopyIsPlacedOrRemovedByHowFarItsTransactionGot)
{
    const struct
    {
        const char* m_szName;
        TCommand m_eState;
        const char* m_szTarget; // the edited file afterwards
    } cases[] = {
        {"begun", cmdTxnBegin, "old"},
        {"precommit", cmdTxnPreCommit2, "new"},
        {"committed", cmdTxnCommit, "old"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_szName);
        const std::string name = c.m_szName;
        const std::string target = m_dir.WriteFile(name + ".txt", "old");
        const std::string copy = m_dir.WriteFile(name + ".txt~copy", "new");
        {
            auto db = std::make_unique<CDatabase>();
            db->SetFileRoot(Wide(m_dir.Path()));
            ASSERT_TRUE(db->Initialise(Wide(m_dir.Sub(name)).wc_str(), 64, DB_CREATE, nullptr));
        }
        CLogPage page;
        ASSERT_TRUE(page.WriteTxnCmd(c.m_eState, 9, nullptr));
        ASSERT_TRUE(page.WriteFileCmd(cmdFileEdit, 9, Wide(copy), Wide(target)));
        PlantLogPage(name, page);
        auto db = std::make_unique<CDatabase>();
        db->SetFileRoot(Wide(m_dir.Path()));
        ASSERT_TRUE(db->Initialise(Wide(m_dir.Sub(name)).wc_str(), 64, 0, nullptr));
        EXPECT_FALSE(TEST::CTempDir::Exists(copy)) << "the edit's copy was left behind";
        EXPECT_EQ(c.m_szTarget, TEST::CTempDir::ReadFile(target));
    }
}
