#include "tdb/TDBTransaction.h"
#include "common/TestTempDir.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBProgress.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::Buffer;
using TEST::Bytes;
using TEST::Wide;

namespace
{

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A native database on the engine's own transactions in a temporary folder.
class TransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEngineServices();
        m_strBase = m_dir.Sub("db");
        Open(DB_CREATE | DB_LOG_TABLE_OPS);
    }
    void TearDown() override
    {
        CUnixFile::SetFaultPlan(0, 0);
        m_db.reset();
    }

    void Open(unsigned int flags)
    {
        m_db.reset();
        m_db = std::make_unique<CDatabase>();
        VCM::CString path(m_strBase.c_str());
        ASSERT_TRUE(m_db->Initialise(path.wc_str(), 64, flags, nullptr));
    }

    void Put(CTransaction* txn, const std::string& key, const std::string& value)
    {
        CTable table;
        table.Open(m_db.get(), L"t", txn, 0);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        VCM::CDataBuffer k = Buffer(key), r = Buffer(value), found;
        if (cursor->GetEqual(k, found, true))
            cursor->Update(r, false);
        else
        {
            k = Buffer(key);
            cursor->Add(k, r, false);
        }
    }

    void Erase(CTransaction* txn, const std::string& key)
    {
        CTable table;
        table.Open(m_db.get(), L"t", txn, 0);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        VCM::CDataBuffer k = Buffer(key), found;
        if (cursor->GetEqual(k, found, true))
            cursor->Delete(false);
    }

    std::map<std::string, std::string> Contents() { return TEST::TableRecords(m_db.get(), L"t"); }

    // Pages marked in use in the first bit-set group, up to the file's page count.
    unsigned int PagesInUse()
    {
        unsigned int n = 0;
        for (unsigned int p = 1; p <= m_db->GetPageCount() && p < 32608; ++p)
            n += m_db->IsPageInUse(p) ? 1 : 0;
        return n;
    }

    // Commands of this session's log, in order.
    std::vector<TCommandData> LogCommands()
    {
        std::vector<TCommandData> out;
        CLogFile* log = m_db->GetLog();
        unsigned long long pos = LOG_FIRST_PAGE;
        CLogPage page;
        while (log->GetNextLogPage(pos, page))
        {
            TCommandData data;
            unsigned short offset = 0;
            for (bool ok = page.GetFirstCmd(offset, data); ok; ok = page.GetNextCmd(offset, data))
                out.push_back(data);
        }
        return out;
    }

    TEST::CTempDir m_dir;
    std::string m_strBase;
    std::unique_ptr<CDatabase> m_db;
};

// Random transactions against a map: committed ones survive a reopen, aborted ones leave
// neither records nor allocated pages behind.
TEST_F(TransactionTest, RandomCommitsAndAbortsMatchReferenceAfterReopen)
{
    std::mt19937 rng(7);
    std::map<std::string, std::string> model;
    for (int round = 0; round < 60; ++round)
    {
        unsigned int before = PagesInUse();
        std::map<std::string, std::string> next = model;
        CTransaction* txn = m_db->BeginTransaction(0);
        int ops = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < ops; ++i)
        {
            std::string key = "k" + std::to_string(rng() % 300);
            if (rng() % 4 == 0)
            {
                Erase(txn, key);
                next.erase(key);
            }
            else
            {
                std::string value(1 + rng() % (rng() % 8 == 0 ? 3000 : 60),
                                  static_cast<char>('a' + round % 26));
                Put(txn, key, value);
                next[key] = value;
            }
        }
        if (rng() % 3 == 0)
        {
            txn->Abort();
            ASSERT_EQ(before, PagesInUse()) << "round " << round;
        }
        else
        {
            txn->Commit(false, nullptr);
            model = next;
        }
        ASSERT_EQ(model, Contents()) << "round " << round;
        if (round % 20 == 19)
        {
            Open(DB_LOG_TABLE_OPS);
            ASSERT_EQ(model, Contents()) << "after reopen, round " << round;
        }
    }
}

TEST_F(TransactionTest, NothingToCommitWritesNothing)
{
    unsigned long long end = m_db->GetLog()->GetWritePosition();
    size_t commands = LogCommands().size();
    m_db->BeginTransaction(0)->Commit(false, nullptr);
    m_db->BeginTransaction(0)->Abort();
    delete m_db->BeginTransaction(0);
    EXPECT_EQ(end, m_db->GetLog()->GetWritePosition());
    EXPECT_EQ(commands, LogCommands().size());
}

TEST_F(TransactionTest, ChangedPageStillHeldByCursorFailsPhaseOneAndAbortRollsBack)
{
    CTransaction* setup = m_db->BeginTransaction(0);
    Put(setup, "a", "1");
    setup->Commit(false, nullptr);
    unsigned int before = PagesInUse();

    CTransaction* txn = m_db->BeginTransaction(0);
    CTable table;
    table.Open(m_db.get(), L"u", txn, 0); // allocates a root page
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    VCM::CDataBuffer k = Buffer("x"), r = Buffer("y");
    cursor->Add(k, r, true);
    try
    {
        txn->Commit(false, nullptr);
        FAIL() << "commit with a held page succeeded";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1004, e.GetCode());
    }
    cursor.reset();
    txn->Abort();
    EXPECT_EQ(before, PagesInUse());
    CTable probe;
    EXPECT_FALSE(probe.Exists(m_db.get(), L"u"));
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}}), Contents());
}

TEST_F(TransactionTest, TableOperationsAreLoggedOnlyWithTheOption)
{
    CTransaction* txn = m_db->BeginTransaction(0);
    Put(txn, "a", "1");
    txn->Commit(false, nullptr);
    txn = m_db->BeginTransaction(0);
    Erase(txn, "a");
    txn->Commit(false, nullptr);
    int deletes = 0;
    for (const TCommandData& c : LogCommands())
        if (c.m_eCommand == cmdDeleteRecord)
        {
            ++deletes;
            EXPECT_EQ(0u, c.m_bufRecord.GetLength());
            EXPECT_EQ("a", Bytes(c.m_bufKey));
        }
    EXPECT_EQ(1, deletes);

    Open(0);
    unsigned long long end = m_db->GetLog()->GetWritePosition();
    txn = m_db->BeginTransaction(0);
    Put(txn, "b", "2");
    Erase(txn, "b");
    txn->Commit(false, nullptr);
    CLogFile* log = m_db->GetLog();
    CLogPage page;
    for (unsigned long long pos = end; log->GetNextLogPage(pos, page);)
    {
        TCommandData data;
        unsigned short offset = 0;
        for (bool ok = page.GetFirstCmd(offset, data); ok; ok = page.GetNextCmd(offset, data))
            EXPECT_TRUE(data.m_eCommand < cmdAddRecord || data.m_eCommand > cmdDeleteRecord);
    }
}

// Records what a commit reports, as a progress display would see it.
class CRecordingProgress final : public ICommitProgress
{
public:
    void BeginCommitSteps(int steps) override
    {
        ++m_nBegins;
        m_nSteps = steps;
    }
    void CommitStep() override { ++m_nCurrent; }
    void EndCommitSteps() override { ++m_nEnds; }

    int m_nBegins = 0;  // BeginCommitSteps calls
    int m_nEnds = 0;    // EndCommitSteps calls; must equal m_nBegins after a commit
    int m_nSteps = 0;   // steps announced by the last BeginCommitSteps
    int m_nCurrent = 0; // steps reported so far; never above m_nSteps
};

TEST_F(TransactionTest, ProgressCountsStepsAndRestoresCancel)
{
    CRecordingProgress progress;
    CTransaction* txn = m_db->BeginTransaction(0);
    for (int i = 0; i < 200; ++i)
        Put(txn, "key" + std::to_string(i), std::string(100, 'v'));
    txn->Commit(false, &progress);
    EXPECT_EQ(1, progress.m_nBegins);
    EXPECT_EQ(1, progress.m_nEnds);
    EXPECT_GT(progress.m_nSteps, 0);
    EXPECT_EQ(progress.m_nSteps, progress.m_nCurrent);

    // A commit with nothing to write still gives the display back its cancel setting.
    CRecordingProgress empty;
    m_db->BeginTransaction(0)->Commit(false, &empty);
    EXPECT_EQ(empty.m_nBegins, empty.m_nEnds);
}

// One journaled file operation, committed or aborted, and what the folder holds afterwards.
struct TFileCase
{
    const char* m_szName;
    bool m_bCommit;
    std::map<std::string, std::string> m_before; // files ("name" -> content; "dir/" a folder)
    std::function<void(CTransaction*, const TEST::CTempDir&)> m_op;
    std::map<std::string, std::string> m_after;
};

std::map<std::string, std::string> Listing(const TEST::CTempDir& dir,
                                           const std::vector<std::string>& names)
{
    std::map<std::string, std::string> out;
    for (const std::string& name : names)
    {
        std::string path = dir.Sub(name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        out[name] = S_ISDIR(st.st_mode) ? "<dir>" : TEST::CTempDir::ReadFile(path);
    }
    return out;
}

TEST_F(TransactionTest, FileOperationsTakeEffectAtCommitAndAreUndoneAtAbort)
{
    auto S = [](const TEST::CTempDir& d, const char* n) { return VCM::CString(d.Sub(n).c_str()); };
    std::vector<TFileCase> cases = {
        {"edit commit",
         true,
         {{"T", "old"}, {"C", "new"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileEdit(S(d, "T"), S(d, "C")); },
         {{"T", "new"}}},
        {"edit abort",
         false,
         {{"T", "old"}, {"C", "new"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileEdit(S(d, "T"), S(d, "C")); },
         {{"T", "old"}}},
        {"rename case only",
         true,
         {{"f", "x"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileRename(S(d, "f"), S(d, "F")); },
         {{"F", "x"}}},
        {"rename replaces",
         true,
         {{"a", "1"}, {"b", "2"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileRename(S(d, "a"), S(d, "b")); },
         {{"b", "1"}}},
        {"delete empty folder",
         true,
         {{"e/", ""}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileDelete(S(d, "e")); },
         {}},
        {"delete file",
         true,
         {{"a", "1"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileDelete(S(d, "a")); },
         {}},
        {"add abort",
         false,
         {{"a", "1"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileAdd(S(d, "a")); },
         {}},
        {"folder add commit",
         true,
         {},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FolderAdd(S(d, "e")); },
         {{"e", "<dir>"}}},
        {"folder add abort keeps files",
         false,
         {{"e/a", "1"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FolderAdd(S(d, "e")); },
         {{"e", "<dir>"}, {"e/a", "1"}}},
        {"delete abort keeps file",
         false,
         {{"a", "1"}},
         [&](CTransaction* t, const TEST::CTempDir& d) { t->FileDelete(S(d, "a")); },
         {{"a", "1"}}},
    };
    std::vector<std::string> names = {"T", "C", "f", "F", "a", "b", "e", "e/a"};
    for (const TFileCase& c : cases)
    {
        TEST::CTempDir dir;
        for (const auto& [name, content] : c.m_before)
        {
            if (name.back() == '/')
                ::mkdir(dir.Sub(name.substr(0, name.size() - 1)).c_str(), 0775);
            else
                dir.WriteFile(name, content);
        }
        CDatabase db;
        db.SetFileRoot(VCM::CString(dir.Path().c_str()));
        VCM::CString path(dir.Sub("db").c_str());
        ASSERT_TRUE(db.Initialise(path.wc_str(), 64, DB_CREATE, nullptr));
        CTransaction* txn = db.BeginTransaction(0);
        c.m_op(txn, dir);
        if (c.m_bCommit)
            txn->Commit(false, nullptr);
        else
            txn->Abort();
        EXPECT_EQ(c.m_after, Listing(dir, names)) << c.m_szName;
    }
}

TEST_F(TransactionTest, FileOperationWithMissingSourceFailsBeforeTheCommitPoint)
{
    m_dir.WriteFile("T", "old");
    CTransaction* txn = m_db->BeginTransaction(0);
    Put(txn, "a", "1");
    txn->FileEdit(VCM::CString(m_dir.Sub("T").c_str()), VCM::CString(m_dir.Sub("C").c_str()));
    try
    {
        txn->Commit(false, nullptr);
        FAIL() << "edit without its copy committed";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1018, e.GetCode());
    }
    txn->Abort();
    EXPECT_TRUE(Contents().empty());
    EXPECT_EQ("old", TEST::CTempDir::ReadFile(m_dir.Sub("T")));
}

// The caller makes the copy of an edit or the added file before it hands the operation over;
// when the log refuses the command, the abort must still remove what the caller made, and the
// transaction must not commit without the command in the log.
TEST_F(TransactionTest, FileOperationTheLogRefusesIsUndoneAtAbort)
{
    // A folder so deep that the two paths of one command cannot fit a log page together.
    std::string deep;
    for (int i = 0; i < 32; ++i)
    {
        deep += std::string(i ? "/" : "") + std::string(120, static_cast<char>('a' + i % 26));
        ASSERT_EQ(0, ::mkdir(m_dir.Sub(deep).c_str(), 0775));
    }
    const std::string target = m_dir.WriteFile(deep + "/T", "old");
    const std::string copy = m_dir.Sub(deep + "/C");
    for (bool edit : {true, false})
    {
        SCOPED_TRACE(edit ? "edit" : "add");
        m_dir.WriteFile(deep + "/C", "new");
        CTransaction* txn = m_db->BeginTransaction(0);
        Put(txn, "a", "1");
        try
        {
            if (edit)
                txn->FileEdit(VCM::CString(target.c_str()), VCM::CString(copy.c_str()));
            else
                txn->FileRename(VCM::CString(copy.c_str()), VCM::CString(target.c_str()));
            ADD_FAILURE() << "a command longer than a log page was taken";
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(1005, e.GetCode());
        }
        EXPECT_THROW(txn->Commit(false, nullptr), EDatabaseError);
        txn->Abort();
        EXPECT_EQ(edit, !FileExists(copy)) << "an edit's copy goes, a renamed file stays";
        EXPECT_EQ("old", TEST::CTempDir::ReadFile(target));
        EXPECT_TRUE(Contents().empty());
    }
    // The database goes on as before.
    CTransaction* txn = m_db->BeginTransaction(0);
    Put(txn, "b", "2");
    txn->Commit(false, nullptr);
    Open(DB_LOG_TABLE_OPS);
    EXPECT_EQ(1u, Contents().size());
}

TEST_F(TransactionTest, FileOperationOutsideTheDatabaseFolderIsRefused)
{
    TEST::CTempDir other;
    std::string victim = other.WriteFile("keep", "precious");
    CTransaction* txn = m_db->BeginTransaction(0);
    for (const std::string& path :
         {victim, m_dir.Sub("../x"), std::string("relative"), m_dir.Path()})
    {
        try
        {
            txn->FileDelete(VCM::CString(path.c_str()));
            ADD_FAILURE() << "accepted " << path;
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(1019, e.GetCode()) << path;
        }
    }
    txn->Commit(false, nullptr);
    EXPECT_TRUE(FileExists(victim));
}

// Every write of phase 2 comes at or after the commit point. One that fails: the caller hears
// of it, the process keeps the committed version, no writer begins until a reopen, and the
// reopen recovers a whole version.
TEST_F(TransactionTest, WriteFailureInPhaseTwoKeepsCommittedVersions)
{
    for (long n = 1;; ++n)
    {
        Open(DB_LOG_TABLE_OPS);
        CTransaction* txn = m_db->BeginTransaction(0);
        Put(txn, "a", "1");
        txn->Commit(false, nullptr);

        txn = m_db->BeginTransaction(0);
        Put(txn, "a", "2");
        txn->CommitPhase1(false, nullptr);
        CUnixFile::SetFaultPlan(n, 0);
        bool failed = false;
        try
        {
            txn->CommitPhase2(false, nullptr);
        }
        catch (const EDatabaseError&)
        {
            failed = true;
        }
        CUnixFile::SetFaultPlan(0, 0);
        if (!failed)
        {
            ASSERT_GT(n, 2) << "phase 2 wrote nothing";
            break;
        }
        txn->Abort();
        EXPECT_EQ("2", Contents()["a"]) << "write " << n;
        try
        {
            m_db->BeginTransaction(0);
            ADD_FAILURE() << "a writer began on a database that needs recovery, write " << n;
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(1007, e.GetCode());
        }
        // A failure while the commit point itself was being written leaves the outcome to
        // what reached the disk; recovery makes it one of the two, whole.
        Open(DB_LOG_TABLE_OPS);
        std::string recovered = Contents()["a"];
        EXPECT_TRUE(recovered == "1" || recovered == "2") << "after recovery, write " << n;
    }
}

// A transaction whose commands fill several log pages rewrites its begin page, an earlier one,
// to reach its commit point. The pages after it must be durable before that rewrite can be:
// one device flush may keep the rewritten page and lose the others. A failing sync there
// still finds the transaction before its commit point, so it rolls back, in the process and
// after a reopen.
TEST_F(TransactionTest, SyncFailureBeforeTheCommitPointOfALongTransactionRollsBack)
{
    CTransaction* txn = m_db->BeginTransaction(0);
    Put(txn, "a", "1");
    txn->Commit(false, nullptr);

    txn = m_db->BeginTransaction(0);
    for (int i = 0; i < 40; ++i)
        Put(txn, "k" + std::to_string(i), std::string(900, 'x'));
    const unsigned long long begin = txn->GetBeginPosition();
    txn->CommitPhase1(false, nullptr);
    ASSERT_GT(m_db->GetLog()->GetWritePosition(), begin + CLogPage::kPageSize)
        << "the transaction fits one log page";
    CUnixFile::SetFaultPlan(0, 1);
    EXPECT_THROW(txn->CommitPhase2(false, nullptr), EDatabaseError);
    CUnixFile::SetFaultPlan(0, 0);
    txn->Abort();
    EXPECT_EQ(1u, Contents().size());
    txn = m_db->BeginTransaction(0);
    Put(txn, "b", "2");
    txn->Commit(false, nullptr);
    Open(DB_LOG_TABLE_OPS);
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}), Contents());
}

// A checkpoint moves the log's recovery start past every committed transaction, so the data
// files must be durable first. A sync of them that fails is reported and leaves the recovery
// start where it was; the transaction is still there after a reopen.
TEST_F(TransactionTest, SyncFailureOfTheDataFilesAtACheckpointKeepsTheRecoveryStart)
{
    CTransaction* txn = m_db->BeginTransaction(0);
    Put(txn, "a", "1");
    txn->Commit(false, nullptr);
    // Bytes 8 to 15 of the log's header: the recovery start, as two big-endian halves.
    const auto recoveryStart = [this]()
    { return TEST::CTempDir::ReadFile(m_strBase + ".tlf").substr(8, 8); };
    const std::string start = recoveryStart();
    CUnixFile::SetFaultPlan(0, 1);
    EXPECT_THROW(m_db->Close(), EDatabaseError);
    CUnixFile::SetFaultPlan(0, 0);
    EXPECT_EQ(start, recoveryStart());
    Open(DB_LOG_TABLE_OPS);
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}}), Contents());
}

} // namespace

namespace
{

// A bit-set page goes to disk only with allocations whose log command a sync has made durable:
// stored while another transaction's allocation is logged only in memory, it leaves that page
// free, so a power loss cannot keep the bit while the log loses the command. The bit arrives
// with the first store after a sync of the log, here the next commit's.
TEST_F(TransactionTest, BitsetOnDiskCarriesOnlyDurableAllocations)
{
    auto onDisk = [this](unsigned int page)
    {
        unsigned char buffer[PAGE_SIZE];
        EXPECT_EQ(static_cast<long>(PAGE_SIZE), m_db->ReadPage(1, buffer));
        unsigned int bit = page - 1;
        return ((buffer[PAGE_HEADER_SIZE + bit / 8] >> (bit % 8)) & 1) != 0;
    };
    CTransaction* running = m_db->BeginTransaction(0);
    const unsigned int page = m_db->AllocateNewPage(running);
    EXPECT_TRUE(m_db->IsPageInUse(page));
    // What another transaction's commit does once past its commit point.
    m_db->CommitBitsetChanges();
    EXPECT_FALSE(onDisk(page));

    CTransaction* other = m_db->BeginTransaction(0);
    Put(other, "k", "v");
    other->Commit(false, nullptr);
    EXPECT_TRUE(onDisk(page)) << "the commit point's sync made the allocation durable";

    running->Abort();
    EXPECT_FALSE(m_db->IsPageInUse(page));
    EXPECT_FALSE(onDisk(page));
    Open(DB_LOG_TABLE_OPS);
    EXPECT_FALSE(m_db->IsPageInUse(page));
}

} // namespace
