/*
 * Stores revisions of chosen bytes through a binary table's write peers, reads them back through
 * its read peers, and checks with direct SQL how the bytes were laid out. In the hashed layout the
 * main database holds one row per fragment plus a reference count per digest, while a separate
 * blob database holds the bytes, so many tests query both. A fixture opens the table in a
 * committed transaction, and each test then stores, damages, removes or copies revisions and looks
 * at rows, counts and errors. A second fixture runs on a client database, where fragments are not
 * hashed. Failures are provoked by editing rows directly or by making SQLite refuse a commit.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/thread.h>

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "VDBTestDatabase.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteBinPeer.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CString;

namespace
{

using TBytes = std::vector<unsigned char>;

// The low byte of each generator draw, so a seed gives the same bytes on every run. Such data does
// not shrink when compressed, and different seeds keep the fragments of different revisions from
// sharing a digest.
TBytes Random(size_t n, unsigned int seed)
{
    std::mt19937 gen(seed);
    TBytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(gen());
    return out;
}

// Appends whole 28-byte lines until there are enough, then cuts: for n = 100 it builds 112 bytes
// and keeps 100. The result compresses well, and a shorter text is a prefix of a longer one.
TBytes Text(size_t n)
{
    TBytes out;
    const std::string line = "a line of text that repeats\n";
    while (out.size() < n)
        out.insert(out.end(), line.begin(), line.end());
    out.resize(n);
    return out;
}

// Keeps each formatted error in the order it was reported, so a test can check both the number of
// errors and the wording of a particular one. Ordinary output lines are dropped.
class CReport : public IIntegReport
{
public:
    void OutputLine(const wchar_t*, ...) override {}
    void OutputError(const wchar_t* format, ...) override
    {
        wchar_t text[512];
        va_list args;
        va_start(args, format);
        std::vswprintf(text, 512, format, args);
        va_end(args);
        m_astrErrors.push_back(text);
    }
    std::vector<std::wstring> m_astrErrors;
};

// A binary table "revision" on a database opened with the given connection string.
class RevisionTest : public ::testing::Test
{
protected:
    explicit RevisionTest(const wchar_t* connection = L"type=sqlite;path=%s;create=1")
        : m_db(connection)
    {
        CTransaction txn(m_db.Get(), 60000);
        m_table.OpenBinary(m_db.Get(), L"revision", &txn);
        txn.Commit();
    }

    // The cast is unchecked, so a fixture must be given a connection string of type sqlite, as
    // both fixtures here are.
    CDatabaseSQLite* SQLite() { return static_cast<CDatabaseSQLite*>(m_db.Get()); }

    // Writes the bytes in pieces of the given size (0: one call) and commits.
    void Store(unsigned int file, unsigned int stream, unsigned int revision, const TBytes& bytes,
               size_t piece = 0, bool snappy = false)
    {
        CTransaction txn(m_db.Get(), 60000);
        Store(&txn, file, stream, revision, bytes, piece, snappy);
        txn.Commit();
    }
    // Leaves the commit to the caller, which lets a test make that commit fail. With a piece size
    // the last call gets the remainder: 65537 bytes in pieces of 1000 are 65 full calls and one of
    // 537. Empty bytes make one call of length 0 when piece is 0, but no call at all otherwise,
    // and a peer that was not written to stores no revision.
    void Store(CTransaction* txn, unsigned int file, unsigned int stream, unsigned int revision,
               const TBytes& bytes, size_t piece = 0, bool snappy = false)
    {
        std::unique_ptr<CBinWritePeer> w(m_table.WriteFile(txn, file, stream, revision));
        if (snappy)
            w->EnableSnappy();
        if (piece == 0)
            w->Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
        else
            for (size_t at = 0; at < bytes.size(); at += piece)
                w->Write(bytes.data() + at,
                         static_cast<unsigned long>(std::min(piece, bytes.size() - at)));
        w->Close();
    }

    // Reads with Read in pieces of the given size; throws what the peer throws.
    TBytes Load(unsigned int file, unsigned int stream, unsigned int revision, size_t piece = 7,
                bool snappy = false)
    {
        // The result is null for a revision that does not exist. The check is an EXPECT with an
        // early return because ASSERT macros cannot be used in a function that returns a value.
        CBinReadPeer* r = m_table.ReadFile(nullptr, file, stream, revision);
        EXPECT_NE(nullptr, r);
        if (!r)
            return {};
        // Read peers are given back with Release, not delete. The deleter does this also when Read
        // throws, which the damage test relies on.
        std::unique_ptr<CBinReadPeer, void (*)(CBinReadPeer*)> peer(r, [](CBinReadPeer* p)
                                                                    { p->Release(); });
        if (snappy)
            peer->EnableSnappy();
        TBytes out;
        std::vector<unsigned char> buffer(piece);
        while (unsigned long n = peer->Read(buffer.data(), static_cast<unsigned long>(piece)))
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        return out;
    }

    // Takes each block through the pointer the peer hands out and copies it before asking for the
    // next. The revision must exist, as the peer is used without a null check.
    TBytes FastLoad(unsigned int file, unsigned int stream, unsigned int revision,
                    bool snappy = false)
    {
        CBinReadPeer* peer = m_table.ReadFile(nullptr, file, stream, revision);
        if (snappy)
            peer->EnableSnappy();
        TBytes out;
        const void* data = nullptr;
        unsigned long n = 0;
        while (peer->FastRead(data, n))
            out.insert(out.end(), static_cast<const unsigned char*>(data),
                       static_cast<const unsigned char*>(data) + n);
        peer->Release();
        return out;
    }

    std::vector<long long> Main(const wchar_t* sql) { return QueryColumn0(SQLite()->GetDB(), sql); }
    // The blob database has a table named revision as well, but its rows are stored fragments with
    // their bytes, one per digest, not the fragments of each revision.
    std::vector<long long> Blob(const wchar_t* sql)
    {
        return QueryColumn0(SQLite()->GetBlobDB(nullptr), sql);
    }
    void Exec(sqlite3* db, const char* sql)
    {
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql;
    }

    // A read of a revision left part way, outside a transaction: a revision committed after
    // it is found at once, and the read goes on to the end of its bytes.
    void CheckAReadLeftPartWayHidesNoCommit()
    {
        // 204800 bytes make four hashed fragments, three of 65536 and one of 8192, so stopping
        // after 102400 bytes leaves the peer inside the second one with more still to fetch.
        const TBytes first = Random(200 * 1024, 11);
        Store(1, 1, 1, first);
        CBinReadPeer* r = m_table.ReadFile(nullptr, 1, 1, 1);
        ASSERT_NE(nullptr, r);
        std::unique_ptr<CBinReadPeer, void (*)(CBinReadPeer*)> peer(r, [](CBinReadPeer* p)
                                                                    { p->Release(); });
        TBytes read(100 * 1024);
        size_t got = 0;
        while (got < read.size())
        {
            // One call may return fewer bytes than asked for, so the loop goes on until the half
            // is full; 0 would mean the revision ended too early.
            const unsigned long n =
                peer->Read(read.data() + got, static_cast<unsigned long>(read.size() - got));
            ASSERT_NE(0u, n);
            got += n;
        }

        const TBytes second = Text(1000);
        Store(1, 1, 2, second);
        EXPECT_EQ(second, Load(1, 1, 2));
        // Read again on another thread, because a database that is not a client database gives
        // each thread its own connection, while a client database shares one.
        std::thread([&] { EXPECT_EQ(second, Load(1, 1, 2)); }).join();

        std::vector<unsigned char> buffer(4096);
        while (unsigned long n = peer->Read(buffer.data(), static_cast<unsigned long>(4096)))
            read.insert(read.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_EQ(first, read);
    }

    // Declared before the table so that it is constructed first and destroyed last: the table goes
    // while its database still exists.
    CTestDatabase m_db;
    CBinaryTable m_table;
};

// The same table on a client database, which uses the plain layout without digests or reference
// counts.
class PlainRevisionTest : public RevisionTest
{
protected:
    PlainRevisionTest() : RevisionTest(L"type=sqlite;path=%s;create=1;client=1") {}
};

} // namespace

// Checks both sides of the limit: 65536 bytes stay one fragment, and one byte more adds a fragment
// of length 1. Writing in pieces of 1000 must give the same cut, since otherwise equal content
// would get different digests and not be shared.
TEST_F(RevisionTest, HashedFragmentsAreCutAt64KiBHoweverTheBytesArrive)
{
    ASSERT_TRUE(m_table.UsingDataHashing());
    const TBytes exact = Random(65536, 1);
    const TBytes over = Random(65537, 2);
    Store(1, 1, 1, exact);
    Store(1, 1, 2, over);
    Store(1, 1, 3, over, 1000);
    EXPECT_EQ(std::vector<long long>({65536}),
              Main(L"SELECT len FROM revision WHERE revision=1 ORDER BY fragment"));
    EXPECT_EQ(std::vector<long long>({65536, 1}),
              Main(L"SELECT len FROM revision WHERE revision=2 ORDER BY fragment"));
    EXPECT_EQ(std::vector<long long>({65536, 1}),
              Main(L"SELECT len FROM revision WHERE revision=3 ORDER BY fragment"));
    EXPECT_EQ(exact, Load(1, 1, 1));
    EXPECT_EQ(over, Load(1, 1, 2, 10));
    EXPECT_EQ(over, FastLoad(1, 1, 3));
    // Revisions 2 and 3 share both digests: one stored copy each, two references.
    EXPECT_EQ(std::vector<long long>({1, 2, 2}),
              Main(L"SELECT refs FROM revision_frags ORDER BY refs"));
}

TEST_F(RevisionTest, CompressedOnlyWhenSmallerAndRepeatsCountedOncePerRevision)
{
    Store(1, 1, 1, Random(5000, 3));
    Store(1, 1, 2, Text(5000));
    // Type 0 marks bytes stored as they are and 1 compressed ones: the random revision stays raw,
    // the text shrinks.
    EXPECT_EQ(std::vector<long long>({0, 1}),
              Main(L"SELECT f.type FROM revision r JOIN revision_frags f ON r.sha256=f.sha256 "
                   L"ORDER BY r.revision"));
    // Three identical fragments: three rows in the main table, but one digest whose count is 1, as
    // a revision counts once however often it repeats a fragment.
    const TBytes zeros(3 * 65536, 0);
    Store(2, 1, 1, zeros);
    EXPECT_EQ(std::vector<long long>({3}), Main(L"SELECT count(*) FROM revision WHERE fileid=2"));
    EXPECT_EQ(std::vector<long long>({1}),
              Main(L"SELECT f.refs FROM revision_frags f WHERE sha256=(SELECT sha256 FROM "
                   L"revision WHERE fileid=2 LIMIT 1)"));
    // Removing the revision gives the count back exactly, so collection can take it.
    {
        CTransaction txn(m_db.Get(), 60000);
        std::unique_ptr<CBinWritePeer> w(m_table.WriteFile(&txn, 2, 1, 1));
        ASSERT_TRUE(w->RevisionDataExists());
        w->RemoveData();
        w.reset();
        m_table.DoGarbageCollection(&txn);
        txn.Commit();
    }
    // What remains are the fragments of the random and the text revision; the shared zero fragment
    // is gone from both databases.
    EXPECT_EQ(std::vector<long long>({2}), Main(L"SELECT count(*) FROM revision_frags"));
    EXPECT_EQ(std::vector<long long>({2}), Blob(L"SELECT count(*) FROM revision"));
    EXPECT_EQ(Text(5000), Load(1, 1, 2));
}

TEST_F(RevisionTest, EmptyAndMissingRevisions)
{
    {
        CTransaction txn(m_db.Get(), 60000);
        std::unique_ptr<CBinWritePeer> none(m_table.WriteFile(&txn, 1, 1, 1));
        none->Close(); // never written: nothing stored
        std::unique_ptr<CBinWritePeer> empty(m_table.WriteFile(&txn, 1, 1, 2));
        // A write of length 0 is still a write: it creates a revision with one row of length 0,
        // which can be opened and reads as empty, unlike the missing one above.
        empty->Write(nullptr, 0);
        empty->Close();
        txn.Commit();
    }
    EXPECT_EQ(nullptr, m_table.ReadFile(nullptr, 1, 1, 1));
    EXPECT_EQ(nullptr, m_table.ReadFile(nullptr, 9, 9, 9));
    EXPECT_EQ(std::vector<long long>({0}), Main(L"SELECT len FROM revision WHERE revision=2"));
    EXPECT_TRUE(Load(1, 1, 2).empty());
}

TEST_F(RevisionTest, RemoveAllRevisionsKeepsOtherStreams)
{
    for (auto [stream, revision] : {std::pair{2u, 1u}, {2u, 9u}, {3u, 1u}})
        Store(5, stream, revision, Text(100 + revision));
    {
        CTransaction txn(m_db.Get(), 60000);
        std::unique_ptr<CBinWritePeer> w(m_table.WriteFile(&txn, 5, 2, 9));
        // The peer was opened for revision 9, yet revision 1 of the same stream goes too; stream 3
        // of the same file must stay.
        w->RemoveAllRevisions();
        w.reset();
        txn.Commit();
    }
    EXPECT_EQ(nullptr, m_table.ReadFile(nullptr, 5, 2, 1));
    EXPECT_EQ(nullptr, m_table.ReadFile(nullptr, 5, 2, 9));
    EXPECT_EQ(Text(101), Load(5, 3, 1));
}

TEST_F(RevisionTest, DamageIsReportedWhileReading)
{
    // 70000 bytes give fragment 0 of 65536 bytes and fragment 1 of 4464. Deleting 1 and then
    // copying the remaining row as number 2 leaves the sequence 0, 2, so the reader meets a gap in
    // the middle, not just an early end.
    Store(1, 1, 1, Random(70000, 4));
    Store(1, 1, 2, Text(3000));
    Exec(SQLite()->GetDB(), "DELETE FROM revision WHERE revision=1 AND fragment=1");
    Exec(SQLite()->GetDB(), "INSERT INTO revision SELECT fileid,streamid,revision,2,sha256,len "
                            "FROM revision WHERE revision=1");
    try
    {
        Load(1, 1, 1, 100000);
        ADD_FAILURE() << "read a revision without its fragment 1";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(CString(L"Data fragment possibly missing"), e.GetText());
    }
    // Replaces the bytes of every stored fragment with four others while the digests in the main
    // database stay. The text was stored compressed, so either the decompression or the digest
    // check may notice first, and both errors are accepted.
    Exec(SQLite()->GetBlobDB(nullptr), "UPDATE revision SET data=x'00112233'");
    try
    {
        Load(1, 1, 2);
        ADD_FAILURE() << "read changed fragment bytes";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_TRUE(e.GetText() == L"Data fragment hash mismatch" ||
                    e.GetText() == L"Decompression Error")
            << e.GetText().utf8_str().data();
    }
}

TEST_F(RevisionTest, FastCopySharesFragmentsAndCountsEachDigestOnce)
{
    Store(1, 1, 1, TBytes(3 * 65536, 7));
    {
        CTransaction txn(m_db.Get(), 60000);
        // The source file, stream and revision come first, then the target. The copy adds three
        // rows but raises the count from 1 to 2, not by three, matching the way a stored revision
        // is counted.
        m_table.FastCopyRevision(&txn, 1, 1, 1, 2, 1, 1);
        // Copying a revision that does not exist throws, and the transaction can still commit the
        // copy made before it.
        EXPECT_THROW(m_table.FastCopyRevision(&txn, 9, 9, 9, 3, 1, 1), EDatabaseError);
        txn.Commit();
    }
    EXPECT_EQ(std::vector<long long>({3}), Main(L"SELECT count(*) FROM revision WHERE fileid=2"));
    EXPECT_EQ(std::vector<long long>({2}), Main(L"SELECT refs FROM revision_frags"));
    EXPECT_EQ(TBytes(3 * 65536, 7), Load(2, 1, 1));
}

TEST_F(RevisionTest, CollectionStopsAtAZeroRefFragmentStillInUse)
{
    Store(1, 1, 1, Text(100));
    // Makes the count disagree with the rows: a revision still uses the fragment. Collection must
    // compare with the actual use and throw, not delete bytes that are needed.
    Exec(SQLite()->GetDB(), "UPDATE revision_frags SET refs=0");
    CTransaction txn(m_db.Get(), 60000);
    try
    {
        m_table.DoGarbageCollection(&txn);
        ADD_FAILURE() << "collected a fragment in use";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_NE(std::wstring::npos,
                  std::wstring(e.GetText().wc_str()).find(L"apparent ref count of 1"));
    }
}

TEST_F(RevisionTest, CollectedBytesGoOnlyAfterTheMainCommit)
{
    Store(1, 1, 1, Text(100));
    auto collect = [&](bool commit)
    {
        CTransaction txn(m_db.Get(), 60000);
        std::unique_ptr<CBinWritePeer> w(m_table.WriteFile(&txn, 1, 1, 1));
        w->RemoveData();
        w.reset();
        m_table.DoGarbageCollection(&txn);
        if (commit)
            txn.Commit();
        else
        {
            sqlite3* conn = static_cast<sqlite3*>(txn.GetDbTxn());
            // A commit hook that returns nonzero makes SQLite turn the COMMIT into a rollback,
            // which gives a failure exactly at the main commit.
            sqlite3_commit_hook(
                conn, [](void*) { return 1; }, nullptr);
            EXPECT_THROW(txn.Commit(), EDatabaseError);
            // The hook belongs to the connection, not to the transaction, so it is taken off again
            // to let later commits on this connection through.
            sqlite3_commit_hook(conn, nullptr, nullptr);
        }
    };
    // A failed main commit keeps the fragment row, and so its bytes must stay as well.
    collect(false);
    EXPECT_EQ(std::vector<long long>({1}), Main(L"SELECT count(*) FROM revision_frags"));
    EXPECT_EQ(std::vector<long long>({1}), Blob(L"SELECT count(*) FROM revision"));
    EXPECT_EQ(Text(100), Load(1, 1, 1));
    collect(true);
    EXPECT_EQ(std::vector<long long>({0}), Main(L"SELECT count(*) FROM revision_frags"));
    EXPECT_EQ(std::vector<long long>({0}), Blob(L"SELECT count(*) FROM revision"));
}

TEST_F(RevisionTest, NewBytesOfAFailedCommitAreFoundAndRemovedByTheCheck)
{
    {
        CTransaction txn(m_db.Get(), 60000);
        Store(&txn, 1, 1, 1, Text(100));
        sqlite3* conn = static_cast<sqlite3*>(txn.GetDbTxn());
        sqlite3_commit_hook(
            conn, [](void*) { return 1; }, nullptr);
        EXPECT_THROW(txn.Commit(), EDatabaseError);
        sqlite3_commit_hook(conn, nullptr, nullptr);
    }
    // The bytes committed first, nothing refers to them.
    EXPECT_EQ(std::vector<long long>({0}), Main(L"SELECT count(*) FROM revision_frags"));
    // New bytes are committed before the main rows, so a failure between the two leaves unused
    // bytes, not a row whose bytes are missing.
    EXPECT_EQ(std::vector<long long>({1}), Blob(L"SELECT count(*) FROM revision"));
    Store(2, 1, 1, Text(300));
    // Two fragment rows without bytes, one with a count of 0 and one with a count of 2. Together
    // with the orphaned bytes from the failed commit they make the three errors expected below;
    // the 300-byte revision is sound and adds none.
    Exec(SQLite()->GetDB(),
         "INSERT INTO revision_frags VALUES (x'"
         "0000000000000000000000000000000000000000000000000000000000000001',0,0)");
    Exec(SQLite()->GetDB(),
         "INSERT INTO revision_frags VALUES (x'"
         "0000000000000000000000000000000000000000000000000000000000000002',0,2)");
    CReport check;
    // Without a transaction the check only reports, so all three fragment rows are still there
    // afterwards.
    m_table.CheckDataHashes(&check, nullptr);
    EXPECT_EQ(3u, check.m_astrErrors.size());
    EXPECT_EQ(std::vector<long long>({3}), Main(L"SELECT count(*) FROM revision_frags"));
    CReport repair;
    {
        CTransaction txn(m_db.Get(), 60000);
        // With a transaction it also repairs: the row with count 0 and the orphaned bytes go. The
        // row with count 2 is reported but kept, which leaves two fragment rows and one stored
        // blob.
        m_table.CheckDataHashes(&repair, &txn);
        txn.Commit();
    }
    ASSERT_EQ(3u, repair.m_astrErrors.size());
    EXPECT_NE(std::wstring::npos, repair.m_astrErrors[0].find(L"(fixed)"));
    EXPECT_EQ(std::wstring::npos, repair.m_astrErrors[1].find(L"(fixed)")); // refs 2 stays
    EXPECT_NE(std::wstring::npos, repair.m_astrErrors[2].find(L"ref for hash"));
    EXPECT_EQ(std::vector<long long>({2}), Main(L"SELECT count(*) FROM revision_frags"));
    EXPECT_EQ(std::vector<long long>({1}), Blob(L"SELECT count(*) FROM revision"));
    EXPECT_EQ(Text(300), Load(2, 1, 1));
}

TEST_F(PlainRevisionTest, PlainFragmentsAndSnappyReadBackThroughEitherRead)
{
    ASSERT_FALSE(m_table.UsingDataHashing());
    const TBytes over = Random(65537, 5);
    // In the plain layout one large call stays one fragment, even past 65536 bytes. The same bytes
    // in 17 calls of at most 4096 are gathered into two fragments, not 17.
    Store(1, 1, 1, over);
    Store(1, 1, 2, over, 4096);
    EXPECT_EQ(std::vector<long long>({1}), Main(L"SELECT count(*) FROM revision WHERE revision=1"));
    EXPECT_EQ(std::vector<long long>({2}), Main(L"SELECT count(*) FROM revision WHERE revision=2"));
    EXPECT_EQ(over, Load(1, 1, 1));
    EXPECT_EQ(over, FastLoad(1, 1, 2));
    const TBytes text = Text(200000);
    Store(1, 1, 3, text, 0, true);
    EXPECT_EQ(text, FastLoad(1, 1, 3, true));
    EXPECT_EQ(text, Load(1, 1, 3, 5000, true)); // Read decodes as FastRead does
    // Maintenance has nothing to do on the plain layout.
    CReport report;
    m_table.CheckDataHashes(&report, nullptr);
    EXPECT_TRUE(report.m_astrErrors.empty());
}

TEST(BinaryTableTest, AClosedTableDoesNothing)
{
    // A table that was not opened returns from maintenance and copying before it touches its
    // arguments, so null is accepted there. Reading has no result to give and throws.
    CBinaryTable table;
    EXPECT_FALSE(table.UsingDataHashing());
    table.DoGarbageCollection(nullptr);
    table.FastCopyRevision(nullptr, 1, 1, 1, 2, 2, 2);
    table.CheckDataHashes(nullptr, nullptr);
    EXPECT_THROW(table.ReadFile(nullptr, 1, 1, 1), EDatabaseError);
}

TEST_F(RevisionTest, DetachingKeepsTheBytesOfARunningTransaction)
{
    CTransaction txn(m_db.Get(), 60000);
    Store(&txn, 1, 1, 1, Text(5000));
    m_db->Detach();
    // The pause gives housekeeping the chance to act on the detached database. The transaction has
    // not committed yet, so its bytes must survive this and be readable after the reattach and
    // commit.
    wxThread::Sleep(600);
    CDatabaseFactory::PerformHousekeeping();
    ASSERT_TRUE(m_db->ReAttach());
    txn.Commit();
    EXPECT_EQ(Text(5000), Load(1, 1, 1));
}

TEST_F(RevisionTest, AReadLeftPartWayHidesNoLaterCommit)
{
    CheckAReadLeftPartWayHidesNoCommit();
}

TEST_F(PlainRevisionTest, AReadLeftPartWayHidesNoLaterCommit)
{
    CheckAReadLeftPartWayHidesNoCommit();
}
