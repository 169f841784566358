#include "tdb/TDBLogFile.h"
#include "common/TestTempDir.h"
#include "tdb/TDBError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

unsigned int Be32(const std::string& s, size_t at)
{
    return (unsigned(static_cast<unsigned char>(s[at])) << 24) |
           (unsigned(static_cast<unsigned char>(s[at + 1])) << 16) |
           (unsigned(static_cast<unsigned char>(s[at + 2])) << 8) |
           unsigned(static_cast<unsigned char>(s[at + 3]));
}

class LogFileTest : public ::testing::Test
{
protected:
    VCM::CString Path() const { return VCM::CString::FromUTF8(m_dir.Sub("db").c_str()); }
    std::string Log() const { return TEST::CTempDir::ReadFile(m_dir.Sub("db.tlf")); }
    TEST::CTempDir m_dir;
};

TEST_F(LogFileTest, NewLogHeaderFirstPageAndEndMark)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 0, 3));
    std::string bytes = Log();
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(1u, Be32(bytes, 4));  // serial at least 1
    EXPECT_EQ(0u, Be32(bytes, 8));  // recovery start reads as 512
    EXPECT_EQ(3u, Be32(bytes, 20)); // snapshot
    EXPECT_EQ(1, bytes[24]);        // in use
    EXPECT_EQ(512u, log.GetWritePosition());

    unsigned long long pos = 0;
    unsigned short offset = 0;
    log.WriteTxnBegin(pos, offset, 9);
    EXPECT_EQ(512u, pos);
    EXPECT_TRUE(log.FlushBufferData(true));
    bytes = Log();
    ASSERT_GE(bytes.size(), 4612u);
    EXPECT_NE(0u, Be32(bytes, 512));
    EXPECT_EQ(0u, Be32(bytes, 4608)); // end of the log
    CLogPage page;
    ASSERT_TRUE(log.ReadPage(512, page));
    TCommandData cmd;
    unsigned short at = 0;
    ASSERT_TRUE(page.GetFirstCmd(at, cmd));
    EXPECT_EQ(cmdTxnBegin, cmd.m_eCommand);
    EXPECT_EQ(9u, cmd.m_nTxnNo);
    log.Close();
}

// A begin command on the current page changes there and goes out at once; one on an earlier
// page is rewritten in place without moving the end mark.
TEST_F(LogFileTest, ProgressRewritesTheBeginCommand)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    unsigned long long pos1 = 0, pos2 = 0;
    unsigned short off1 = 0, off2 = 0;
    log.WriteTxnBegin(pos1, off1, 1);
    log.WriteTxnPreCommit1(pos1, off1); // current page: written at once
    EXPECT_EQ(4608u, log.GetWritePosition());
    log.WriteTxnBegin(pos2, off2, 2);
    EXPECT_EQ(4608u, pos2);
    log.WriteTxnPreCommit2(pos1, off1); // earlier page
    log.WriteTxnCommit(pos1, off1);
    log.WriteTxnAbort(pos2, off2);
    EXPECT_EQ(2u, log.GetChangeCounter());

    struct
    {
        unsigned long long pos;
        TCommand code;
    } expected[] = {{512, cmdTxnCommit}, {4608, cmdTxnAbort}};
    for (const auto& e : expected)
    {
        CLogPage page;
        ASSERT_TRUE(log.ReadPage(e.pos, page)) << e.pos;
        TCommandData cmd;
        unsigned short at = 0;
        ASSERT_TRUE(page.GetFirstCmd(at, cmd));
        EXPECT_EQ(e.code, cmd.m_eCommand) << e.pos;
    }
    log.FlushLog(false, false, true);
    std::string bytes = Log();
    EXPECT_EQ(1u, Be32(bytes, 16)); // one committed
    EXPECT_EQ(2u, Be32(bytes, 28)); // change counter on disk
    log.Close();
}

TEST_F(LogFileTest, ImagePositionsGrowthAndReset)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    unsigned char data[4096] = {1, 2, 3};
    std::vector<unsigned long long> positions;
    for (unsigned int p = 0; p < 3; ++p)
    {
        unsigned long long at = 0;
        log.SwapOutPage(at, 1, 10 + p, data);
        positions.push_back(at);
    }
    EXPECT_EQ((std::vector<unsigned long long>{4096, 12288, 20480}), positions);
    unsigned long long again = positions[1];
    data[0] = 42;
    log.SwapOutPage(again, 1, 11, data); // in place
    EXPECT_EQ(12288u, again);
    unsigned char back[4096];
    log.SwapInPage(12288, back);
    EXPECT_EQ(42, back[0]);

    // Growth of the image file: doubling within 30 s, 65536 after.
    log.ResetImagePosition();
    const long long now = 1000000000;
    struct
    {
        long long last;
        unsigned long long size;
    } cases[] = {{now - 10000, 131072}, {now - 40000, 131072}};
    for (const auto& c : cases)
    {
        CLogFile fresh;
        TEST::CTempDir dir;
        ASSERT_TRUE(fresh.Initialise(nullptr, VCM::CString::FromUTF8(dir.Sub("g").c_str()), 1, 1));
        fresh.SetClockForTest(now, -1);
        fresh.SetGrowthTimesForTest(0, 0);
        unsigned long long at = 0;
        // Eight images fill a 65536-byte file (one free slot between each); the ninth needs
        // room beyond it.
        for (int i = 0; i < 8; ++i)
            fresh.SwapOutPage(at = 0, 1, 1, data);
        EXPECT_EQ(65536u, fresh.GetImageSize());
        fresh.SetGrowthTimesForTest(now, c.last);
        at = 0;
        fresh.SwapOutPage(at, 1, 1, data);
        EXPECT_EQ(69632u, at);
        EXPECT_EQ(c.size, fresh.GetImageSize());
        fresh.Close();
    }
    log.Close();
}

TEST_F(LogFileTest, SyncFlushPutsTheCurrentPageOnDisk)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    log.WriteAllocPage(5, 77);
    log.FlushLog(false, false, true);
    std::string bytes = Log();
    ASSERT_GE(bytes.size(), 4612u);
    EXPECT_NE(0u, Be32(bytes, 512)); // the page with the command is in the file
    EXPECT_EQ(0u, Be32(bytes, 4608));
    log.Close();
}

TEST_F(LogFileTest, ResetShrinksBothFiles)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    unsigned char data[4096] = {};
    for (int i = 0; i < 40; ++i)
    {
        log.WriteAllocPage(1, static_cast<unsigned int>(i));
        log.FlushBufferData(true);
        unsigned long long at = 0;
        log.SwapOutPage(at, 1, 1, data);
    }
    EXPECT_GT(log.GetLogSize(), 65536u);
    log.FlushLog(true, true, false);
    EXPECT_EQ(512u, log.GetWritePosition());
    EXPECT_EQ(65536u, log.GetLogSize());
    EXPECT_EQ(65536u, log.GetImageSize());
    std::string bytes = Log();
    EXPECT_EQ(65536u, bytes.size());
    EXPECT_EQ(0u, Be32(bytes, 512));
    log.Close();
}

TEST_F(LogFileTest, AutoTruncationRule)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    EXPECT_FALSE(log.IsReadyForAutoTruncation()); // nothing logged
    log.WriteAllocPage(1, 1);
    log.FlushBufferData(true);
    const long long now = 2000000000000;
    log.SetGrowthTimesForTest(now - 25 * 3600 * 1000ll, now);
    struct
    {
        int hour;
        bool ready;
    } cases[] = {{3, true}, {7, false}, {0, true}, {6, false}};
    for (const auto& c : cases)
    {
        log.SetClockForTest(now, c.hour);
        EXPECT_EQ(c.ready, log.IsReadyForAutoTruncation()) << c.hour;
    }
    log.Close();
}

TEST_F(LogFileTest, HeaderChecks)
{
    {
        CLogFile log;
        ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
        log.Close();
    }
    std::string bytes = Log();
    bytes[40] = 1; // breaks the checksum
    m_dir.WriteFile("db.tlf", bytes);
    CLogFile log;
    try
    {
        log.Initialise(nullptr, Path(), 1, 1);
        FAIL();
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1017, e.GetCode());
    }
}

// The worker writes a page nobody flushed, and the last release ends and destroys it.
TEST_F(LogFileTest, WorkerFlushesAndEndsWithTheLastLog)
{
    CLogFile* a = new CLogFile();
    CLogFile* b = new CLogFile();
    TEST::CTempDir other;
    ASSERT_TRUE(a->Initialise(nullptr, Path(), 1, 1));
    ASSERT_TRUE(b->Initialise(nullptr, VCM::CString::FromUTF8(other.Sub("b").c_str()), 1, 1));
    ASSERT_NE(nullptr, CLogFile::s_poWorkerThread);
    int refs = CLogFile::s_poWorkerThread->GetRefCount();

    // Many signals from several threads: none may be lost, each page goes out.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [a, t]
            {
                for (int i = 0; i < 50; ++i)
                    a->WriteAllocPage(static_cast<unsigned int>(t), static_cast<unsigned int>(i));
            });
    for (auto& w : writers)
        w.join();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CLogFile::s_poWorkerThread->IsQueued(a) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(CLogFile::s_poWorkerThread->IsQueued(a));
    EXPECT_EQ(0u, Be32(Log(), a->GetWritePosition())); // end mark behind the last page
    EXPECT_GT(a->GetWritePosition(), 512u);

    a->Close();
    EXPECT_EQ(refs - 1, CLogFile::s_poWorkerThread->GetRefCount());
    delete a; // closed before: no second release
    EXPECT_EQ(refs - 1, CLogFile::s_poWorkerThread->GetRefCount());
    if (refs == 2)
    {
        delete b;
        EXPECT_EQ(nullptr, CLogFile::s_poWorkerThread);
    }
    else
        delete b;
}

// The change counter tells a user who re-attaches whether the database changed meanwhile. Its
// first move after the open reaches the file with the next flush, later ones may wait, and
// detach and close leave the file with the last value; a checkpoint is written at once.
TEST_F(LogFileTest, CountersReachTheFileWhenAnotherUserCouldLookAtThem)
{
    auto commitOne = [](CLogFile& log, unsigned int txn)
    {
        unsigned long long pos = 0;
        unsigned short offset = 0;
        log.WriteTxnBegin(pos, offset, txn);
        log.WriteAllocPage(txn, 100 + txn);
        log.WriteTxnPreCommit1(pos, offset);
        log.WriteTxnPreCommit2(pos, offset);
        log.FlushLog(false, false, true);
        log.WriteTxnCompleted();
        log.FlushLog(false, false, false);
    };
    {
        CLogFile log;
        ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
        commitOne(log, 1);
        EXPECT_EQ(1u, Be32(Log(), 28)) << "the first change is in the file";
        for (unsigned int t = 2; t <= 5; ++t)
            commitOne(log, t);
        EXPECT_EQ(5u, log.GetChangeCounter());
        log.PrepareForDetach();
        EXPECT_EQ(5u, Be32(Log(), 28)) << "a detach leaves the last value";
        EXPECT_FALSE(log.HasChangedSinceDetach());
        log.Attach();
        commitOne(log, 6);
        commitOne(log, 7);
        log.FlushLog(false, true, true); // checkpoint
        std::string bytes = Log();
        EXPECT_EQ(log.GetWritePosition(), Be32(bytes, 8)) << "the recovery start moved";
        EXPECT_EQ(7u, Be32(bytes, 28));
        commitOne(log, 8);
        log.Close();
        bytes = Log();
        EXPECT_EQ(8u, Be32(bytes, 28)) << "a close leaves the last value";
        EXPECT_EQ(8u, Be32(bytes, 16)) << "committed count";
    }
    // Opened again, the first change once more reaches the file at once.
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    commitOne(log, 9);
    EXPECT_EQ(9u, Be32(Log(), 28));
    log.Close();
}

// Syncs of the log and the page-image file must not carry block allocations: both files are
// written ahead with zeros, never left with holes where pages go next.
TEST_F(LogFileTest, FilesAreAllocatedAheadOfTheirWrites)
{
    CLogFile log;
    ASSERT_TRUE(log.Initialise(nullptr, Path(), 1, 1));
    unsigned char data[4096] = {7};
    unsigned long long lastImage = 0;
    for (unsigned int i = 0; i < 300; ++i)
    {
        log.WriteAllocPage(1, i);
        log.FlushBufferData(true);
        lastImage = 0;
        log.SwapOutPage(lastImage, 1, i, data);
    }
    log.FlushLog(false, false, true);
    auto firstHole = [](const std::string& path)
    {
        int fd = ::open(path.c_str(), O_RDONLY);
        off_t hole = ::lseek(fd, 0, SEEK_HOLE);
        ::close(fd);
        return static_cast<unsigned long long>(hole);
    };
    EXPECT_GE(firstHole(m_dir.Sub("db.tlf")), log.GetWritePosition() + 4096);
    EXPECT_GE(firstHole(m_dir.Sub("db.tpf")), lastImage + 4096);
    // What the pages read back is what was written; the zeros are only ahead of them.
    CLogPage page;
    EXPECT_TRUE(log.ReadPage(log.GetWritePosition() - 4096, page));
    unsigned char back[4096] = {};
    log.SwapInPage(lastImage, back);
    EXPECT_EQ(7, back[0]);
    log.Close();
}

} // namespace
