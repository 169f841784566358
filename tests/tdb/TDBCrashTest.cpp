// Crash and I/O-fault loops: a child process runs a deterministic sequence of transactions
// (records and journaled file operations) and dies at a random moment or after an injected
// write or fsync failure; the parent reopens the database, lets recovery run and checks that
// the state is exactly the one after the last transaction the child saw commit, or after the
// one it was committing.

#include "common/TestTempDir.h"
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBDatabaseChecker.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::Buffer;
using TEST::Bytes;
using TEST::Wide;

namespace
{

// What the database and its folder hold.
struct TState
{
    std::map<std::string, std::string> m_records; // table "t"
    std::map<std::string, std::string> m_files;   // names in the folder "w"
    bool operator==(const TState& o) const
    {
        return m_records == o.m_records && m_files == o.m_files;
    }
};

enum TOpKind
{
    ePut,
    eErase,
    eEdit,
    eAdd,
    eDelete,
};

struct TOp
{
    TOpKind m_eKind;
    std::string m_strKey;   // record key, or the file slot
    std::string m_strValue; // record value, or the new file content
};

// The operations of transaction `i`: a function of the seed, i and the record count alone
// (`records` changes, or 0 for a random 1 to 6).
std::vector<TOp> Plan(unsigned int seed, int i, int records = 0)
{
    std::mt19937 rng(seed * 1000003u + static_cast<unsigned int>(i));
    std::vector<TOp> ops;
    if (records <= 0)
        records = 1 + static_cast<int>(rng() % 6);
    else
        rng();
    for (int j = 0; j < records; ++j)
    {
        char key[16];
        std::snprintf(key, sizeof key, "k%03u", static_cast<unsigned int>(rng() % 150));
        if (rng() % 5 == 0)
            ops.push_back({eErase, key, ""});
        else
        {
            size_t length = rng() % 8 == 0 ? 1200 + rng() % 5000 : 5 + rng() % 200;
            ops.push_back(
                {ePut, key,
                 std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i)});
        }
    }
    if (rng() % 10 < 7)
    {
        std::string slot = "f" + std::to_string(rng() % 6);
        switch (rng() % 3)
        {
        case 0:
            ops.push_back({eEdit, slot, "edit " + std::to_string(i)});
            break;
        case 1:
            ops.push_back({eAdd, "n" + std::to_string(i), "add " + std::to_string(i)});
            break;
        default:
            ops.push_back({eDelete, slot, ""});
            break;
        }
    }
    return ops;
}

void ApplyToModel(TState& state, const std::vector<TOp>& ops)
{
    for (const TOp& op : ops)
    {
        switch (op.m_eKind)
        {
        case ePut:
            state.m_records[op.m_strKey] = op.m_strValue;
            break;
        case eErase:
            state.m_records.erase(op.m_strKey);
            break;
        case eEdit:
        case eAdd:
            state.m_files[op.m_strKey] = op.m_strValue;
            break;
        case eDelete:
            state.m_files.erase(op.m_strKey);
            break;
        }
    }
}

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// The copy a file edit of transaction i prepares.
std::string CopyName(const std::string& slot, int i)
{
    return slot + ".c" + std::to_string(i);
}

void ApplyToDatabase(CDatabase* db, CTransaction* txn, const std::string& folder,
                     const std::vector<TOp>& ops, int i)
{
    CTable table;
    table.Open(db, L"t", txn, 0);
    TEST::DeclareRawRecords(db, table, txn);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    for (const TOp& op : ops)
    {
        std::string target = folder + "/" + op.m_strKey;
        switch (op.m_eKind)
        {
        case ePut:
        {
            VCM::CDataBuffer k = Buffer(op.m_strKey), r = Buffer(op.m_strValue), found;
            if (cursor->GetEqual(k, found, true))
                cursor->Update(r, false);
            else
            {
                k = Buffer(op.m_strKey);
                cursor->Add(k, r, false);
            }
            break;
        }
        case eErase:
        {
            VCM::CDataBuffer k = Buffer(op.m_strKey), found;
            if (cursor->GetEqual(k, found, true))
                cursor->Delete(false);
            break;
        }
        case eEdit:
        {
            std::string copy = folder + "/" + CopyName(op.m_strKey, i);
            WriteFile(copy, op.m_strValue);
            txn->FileEdit(Wide(target), Wide(copy));
            break;
        }
        case eAdd:
            WriteFile(target, op.m_strValue);
            txn->FileAdd(Wide(target));
            break;
        case eDelete:
            txn->FileDelete(Wide(target));
            break;
        }
    }
}

std::map<std::string, std::string> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (dirent* entry = ::readdir(dir))
    {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            out[name] = TEST::CTempDir::ReadFile(folder + "/" + name);
    }
    ::closedir(dir);
    return out;
}

// Pages reachable from the catalogue: every table's tree with its continuation chains.
void CollectPages(CDatabase* db, std::set<unsigned int>& pages)
{
    // Pages to visit, with whether they belong to the catalogue.
    std::vector<std::pair<unsigned int, bool>> pending{{CATALOGUE_ROOT_PAGE, true}};
    while (!pending.empty())
    {
        auto [pageNo, catalogue] = pending.back();
        pending.pop_back();
        ASSERT_TRUE(pages.insert(pageNo).second) << "page reached twice " << pageNo;
        CPage page(db, db->LockAndReadPage(nullptr, pageNo, false), false, false);
        if (page.IsLeaf())
        {
            unsigned short pos = PAGE_HEADER_SIZE;
            while (pos != 0 && pos < page.GetBytesUsed())
            {
                VCM::CDataBuffer key, data;
                unsigned short descriptor = 0;
                page.GetNextLeafPair(pos, key, data, descriptor);
                if (descriptor == 0x8004)
                {
                    const unsigned char* b =
                        reinterpret_cast<const unsigned char*>(data.GetBuffer());
                    for (unsigned int c = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) |
                                          (unsigned(b[2]) << 8) | b[3];
                         c != 0;)
                    {
                        ASSERT_TRUE(pages.insert(c).second) << "chain page twice " << c;
                        CPage chain(db, db->LockAndReadPage(nullptr, c, false), false, false);
                        c = chain.GetNextPageNo();
                    }
                }
                if (catalogue)
                {
                    const unsigned char* b =
                        reinterpret_cast<const unsigned char*>(data.GetBuffer());
                    pending.push_back({(unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) |
                                           (unsigned(b[2]) << 8) | b[3],
                                       false});
                }
            }
        }
        else
        {
            pending.push_back({page.GetInitialPtrToIndex(), catalogue});
            unsigned short pos = 24;
            while (pos != 0 && pos < page.GetBytesUsed())
            {
                VCM::CDataBuffer key;
                unsigned int child = 0;
                page.GetNextIndexKeyPair(pos, key, child);
                if (child == 0)
                    break;
                pending.push_back({child, catalogue});
            }
        }
    }
}

// The one check after every recovery: the file is whole (every page in use is reachable and
// every reachable page in use), and records and files are those of one of the allowed states.
// Returns the index of the matching state, -1 when none matches. Leftovers the dying child may
// have made before logging them (the copy or added file of the transaction it was running)
// are removed first.
int CheckRecoveredDatabase(CDatabase* db, const std::string& folder,
                           const std::vector<TState>& allowed, int inFlight)
{
    {
        CDatabaseChecker checker;
        checker.m_nOutputMode = 0;
        EXPECT_EQ(0, checker.DoReport(db, nullptr)) << checker.m_strReport.utf8_str();
    }
    std::set<unsigned int> pages{1};
    CollectPages(db, pages);
    if (::testing::Test::HasFatalFailure())
        return -1;
    unsigned int top = std::max(db->GetPageCount(), *pages.rbegin()) + 1;
    for (unsigned int p = 1; p < top && p < 32608; ++p)
        EXPECT_EQ(pages.count(p) != 0, db->IsPageInUse(p)) << "page " << p;

    TState found;
    found.m_records = TEST::TableRecords(db, L"t");
    found.m_files = ReadFolder(folder);
    for (size_t k = 0; k < allowed.size(); ++k)
    {
        TState trimmed = found;
        const std::string suffix = ".c" + std::to_string(inFlight);
        for (auto it = trimmed.m_files.begin(); inFlight > 0 && it != trimmed.m_files.end();)
        {
            const std::string& name = it->first;
            bool copy = name.size() > suffix.size() &&
                        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
            bool added = name == "n" + std::to_string(inFlight) && !allowed[k].m_files.count(name);
            it = (copy || added) ? trimmed.m_files.erase(it) : std::next(it);
        }
        if (trimmed == allowed[k])
        {
            for (const auto& [name, content] : found.m_files)
                if (!trimmed.m_files.count(name))
                    ::unlink((folder + "/" + name).c_str());
            return static_cast<int>(k);
        }
    }
    for (const auto& [key, value] : found.m_records)
        if (!allowed[0].m_records.count(key) || allowed[0].m_records.at(key) != value)
            ADD_FAILURE() << "record " << key << " = " << value.substr(0, 20) << "...";
    for (const auto& [key, value] : allowed[0].m_records)
        if (!found.m_records.count(key))
            ADD_FAILURE() << "record missing " << key;
    for (const auto& [name, content] : found.m_files)
        ADD_FAILURE() << "file " << name << " = " << content;
    for (const auto& [name, content] : allowed[0].m_files)
        ADD_FAILURE() << "expected file " << name << " = " << content;
    return -1;
}

// A child's report: "B<i>" before it commits transaction i, "C<i>" once the commit returned,
// "A<i>" once it was rolled back before its commit point, "E<text>" for an error.
struct TReport
{
    int m_nLastCommitted = 0; // highest i reported committed
    int m_nInFlight = 0;      // i begun after it and not reported committed; 0 when none
    std::string m_strError;   // the error that ended the child; empty when none
    std::set<int> m_aborted;  // i rolled back before its commit point ("A<i>")
};

// Reads the child's lines until one begins transaction `begun` (or the pipe ends); returns
// what was read.
std::string ReadUntilBegun(int fd, int begun)
{
    const std::string marker = "B" + std::to_string(begun) + "\n";
    std::string text;
    char buffer[256];
    ssize_t n;
    while (text.find(marker) == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

TReport ReadReport(int fd, std::string text = std::string())
{
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    TReport report;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;
        int i = std::atoi(text.c_str() + pos + 1);
        if (text[pos] == 'E')
            report.m_strError = text.substr(pos + 1, end - pos - 1);
        else if (text[pos] == 'A')
        {
            report.m_aborted.insert(i);
            if (report.m_nInFlight == i)
                report.m_nInFlight = 0;
        }
        else if (text[pos] == 'C')
        {
            report.m_nLastCommitted = i;
            report.m_nInFlight = 0;
        }
        else
            report.m_nInFlight = i;
        pos = end + 1;
    }
    return report;
}

void Report(int fd, char what, int i)
{
    char line[32];
    int n = std::snprintf(line, sizeof line, "%c%d\n", what, i);
    ssize_t ignored = ::write(fd, line, static_cast<size_t>(n));
    (void)ignored;
}

// Reports the exception being handled as "E<text>".
void ReportFailure(int fd)
{
    std::string text = "unknown failure";
    try
    {
        throw;
    }
    catch (const EBaseException& e)
    {
        text = e.GetErrorMessage().ToStdString();
    }
    catch (const std::exception& e)
    {
        text = e.what();
    }
    catch (...)
    {
    }
    for (char& ch : text)
        if (ch == '\n')
            ch = ' ';
    text = "E" + text + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
}

// A count or seed from the environment (the long runs of scripts/crash-trials.sh), else the
// given default.
unsigned int FromEnvironment(const char* name, unsigned int fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    return static_cast<unsigned int>(std::strtoul(value, nullptr, 10));
}

// RunAndKill: the kill is timed from the start of the child, before it has opened the
// database.
constexpr int KILL_FROM_START = -2;

class CrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEngineServices();
        m_dir = MakeFolder();
        m_strFolder = m_dir->Sub("w");
        ::mkdir(m_strFolder.c_str(), 0775);
        m_strBase = m_dir->Sub("db");
    }

    std::unique_ptr<CDatabase> OpenDatabase(unsigned int flags)
    {
        auto db = std::make_unique<CDatabase>();
        db->SetFileRoot(Wide(m_dir->Path()));
        if (!db->Initialise(Wide(m_strBase).wc_str(), 64, flags | m_nFlags, nullptr))
            return nullptr;
        return db;
    }

    // The child: transactions first .. last, reported through fd. With `tidy`, a failure
    // closes the database in order before the process ends; without, it ends at once.
    [[noreturn]] void RunChild(int fd, int first, int last, long writeFault, long syncFault,
                               bool tidy)
    {
        CUnixFile::SetFaultPlan(writeFault, syncFault);
        // Checkpoints and the reuse of the page-image file come every few commits.
        CLogFile::SetImageReuseThresholdForTest(8 * PAGE_SIZE);
        std::unique_ptr<CDatabase> db;
        try
        {
            db = OpenDatabase(DB_CREATE);
            if (!db)
            {
                ssize_t ignored = ::write(fd, "Eopen failed\n", 13);
                (void)ignored;
                ::_exit(2);
            }
            for (int i = first; i <= last; ++i)
            {
                CTransaction* txn = db->BeginTransaction(0);
                // Every other transaction commits in one call, which lets the commit point
                // carry the first write of a begin page; the others in two.
                const bool inOne = i % 2 == 0;
                bool pastCommitPoint = false;
                try
                {
                    Report(fd, 'B', i);
                    ApplyToDatabase(db.get(), txn, m_strFolder, Plan(m_nSeed, i, m_nRecords), i);
                    if (inOne)
                    {
                        try
                        {
                            txn->Commit(false, nullptr);
                        }
                        catch (...)
                        {
                            const unsigned int state = txn->GetState();
                            pastCommitPoint =
                                state != eTxnActive && state != eTxnPhase1 && state != eTxnPrepared;
                            throw;
                        }
                        Report(fd, 'C', i);
                        continue;
                    }
                    txn->CommitPhase1(false, nullptr);
                }
                catch (...)
                {
                    ReportFailure(fd);
                    if (!tidy)
                        ::_exit(3);
                    if (!m_bCarryOn || pastCommitPoint)
                    {
                        txn->Abort();
                        throw;
                    }
                    // Before its commit point the transaction is rolled back, whatever the
                    // abort itself meets.
                    try
                    {
                        txn->Abort();
                    }
                    catch (...)
                    {
                    }
                    Report(fd, 'A', i);
                    continue;
                }
                try
                {
                    txn->CommitPhase2(false, nullptr);
                }
                catch (...)
                {
                    ReportFailure(fd);
                    if (!tidy)
                        ::_exit(3);
                    txn->Abort();
                    throw;
                }
                Report(fd, 'C', i);
            }
            if (m_bCarryOn)
                ::_exit(0); // dies with the database open: nothing is checkpointed
        }
        catch (...)
        {
            ReportFailure(fd);
            if (!tidy)
                ::_exit(3);
        }
        try
        {
            db.reset();
        }
        catch (...)
        {
        }
        ::_exit(0);
    }

    // Forks a child for transactions first .. last; once it has begun transaction
    // first + killAfter, kills it after killUs microseconds (never when killAfter is negative)
    // and returns what it reported. Waiting for the child's own progress keeps the number of
    // commits at risk the same on a slow machine.
    TReport RunAndKill(int first, int last, int killAfter, int killUs, long writeFault,
                       long syncFault, bool tidy)
    {
        int fds[2];
        EXPECT_EQ(0, ::pipe(fds));
        pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close(fds[0]);
            RunChild(fds[1], first, last, writeFault, syncFault, tidy);
        }
        ::close(fds[1]);
        std::string text;
        if (killAfter >= 0 || killAfter == KILL_FROM_START)
        {
            if (killAfter >= 0)
                text = ReadUntilBegun(fds[0], first + killAfter);
            ::usleep(static_cast<useconds_t>(killUs));
            ::kill(pid, SIGKILL);
        }
        TReport report = ReadReport(fds[0], text);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return report;
    }

    // Reopens, recovers and checks; advances the model to the state found.
    void Verify(const TReport& report, const std::string& what)
    {
        SCOPED_TRACE(what + ": committed " + std::to_string(report.m_nLastCommitted) +
                     ", in flight " + std::to_string(report.m_nInFlight));
        KeepFilesOnFailure keep(*this, what);
        std::vector<TState> allowed;
        while (m_nModelTxn < report.m_nLastCommitted)
        {
            ++m_nModelTxn;
            if (!report.m_aborted.count(m_nModelTxn))
                ApplyToModel(m_model, Plan(m_nSeed, m_nModelTxn, m_nRecords));
        }
        allowed.push_back(m_model);
        if (report.m_nInFlight > 0)
        {
            TState next = m_model;
            ApplyToModel(next, Plan(m_nSeed, report.m_nInFlight, m_nRecords));
            allowed.push_back(next);
        }
        std::unique_ptr<CDatabase> db;
        try
        {
            db = OpenDatabase(DB_CREATE);
        }
        catch (const EBaseException& e)
        {
            FAIL() << what << ": reopen raised " << e.GetErrorMessage().ToStdString();
        }
        ASSERT_TRUE(db) << what;
        int match = -1;
        try
        {
            match = CheckRecoveredDatabase(db.get(), m_strFolder, allowed, report.m_nInFlight);
        }
        catch (const EBaseException& e)
        {
            FAIL() << what << ": check raised " << e.GetErrorMessage().ToStdString();
        }
        ASSERT_GE(match, 0) << what << ": committed " << report.m_nLastCommitted << ", in flight "
                            << report.m_nInFlight;
        if (match == 1)
        {
            m_model = allowed[1];
            m_nModelTxn = report.m_nInFlight;
        }
        db.reset();
        if (!m_bRecheckFromDisk)
            return;
        // What recovery left must also be what the files hold: a second open reads the bit
        // sets and pages back from disk, with nothing left to recover.
        try
        {
            db = OpenDatabase(DB_CREATE);
            ASSERT_TRUE(db) << what << ": second open";
            ASSERT_EQ(0, CheckRecoveredDatabase(db.get(), m_strFolder, {m_model}, 0))
                << what << ": after a second open";
        }
        catch (const EBaseException& e)
        {
            FAIL() << what << ": second open raised " << e.GetErrorMessage().ToStdString();
        }
        db.reset();
    }

    // The n-th write or fsync fails, for n = 1, 2, ... below limit until a short run gets
    // through unharmed.
    void FailEveryWriteAndSync(long limit);

    // Copies the database files as the child left them to the folder TARNIX_CRASH_KEEP names
    // (when it is set) if the check fails, for a closer look.
    struct KeepFilesOnFailure
    {
        KeepFilesOnFailure(CrashTest& test, const std::string& what) : m_test(test)
        {
            const char* keep = std::getenv("TARNIX_CRASH_KEEP");
            if (!keep || !*keep)
                return;
            m_strTarget = std::string(keep) + "/" + std::to_string(::getpid()) + "-" +
                          std::to_string(s_nKept++);
            ::mkdir(keep, 0775);
            ::mkdir(m_strTarget.c_str(), 0775);
            for (const char* extension : {".tdf", ".tlf", ".tpf"})
                m_saved[extension] = TEST::CTempDir::ReadFile(m_test.m_strBase + extension);
            m_saved["what"] = what;
        }
        ~KeepFilesOnFailure()
        {
            if (m_strTarget.empty() || !::testing::Test::HasFailure())
            {
                if (!m_strTarget.empty())
                    ::rmdir(m_strTarget.c_str());
                return;
            }
            for (const auto& [name, bytes] : m_saved)
                WriteFile(m_strTarget + "/db" + name, bytes);
        }
        static inline int s_nKept = 0;
        CrashTest& m_test;
        std::string m_strTarget;
        std::map<std::string, std::string> m_saved;
    };

    // Starts again with no database and an empty folder; the plans follow the new seed.
    void StartFresh(unsigned int seed)
    {
        for (const char* extension : {".tdf", ".tbf", ".tlf", ".tpf"})
            ::unlink((m_strBase + extension).c_str());
        for (const auto& [name, content] : ReadFolder(m_strFolder))
            ::unlink((m_strFolder + "/" + name).c_str());
        m_nSeed = seed;
        m_model = TState();
        m_nModelTxn = 0;
    }

    // A killed process loses nothing the kernel holds, so the loops run in memory where the
    // system offers it: syncs cost nothing there and many more commits fit the time. The long
    // runs also run on the disk of TMPDIR (TARNIX_CRASH_DISK set).
    static std::unique_ptr<TEST::CTempDir> MakeFolder()
    {
        const char* old = std::getenv("TMPDIR");
        std::string saved = old ? old : "";
        const char* disk = std::getenv("TARNIX_CRASH_DISK");
        struct stat st;
        if (!(disk && *disk) && ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
            ::access("/dev/shm", W_OK) == 0)
            ::setenv("TMPDIR", "/dev/shm", 1);
        auto dir = std::make_unique<TEST::CTempDir>();
        if (old)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        return dir;
    }

    std::unique_ptr<TEST::CTempDir> m_dir;
    std::string m_strFolder;
    std::string m_strBase;
    unsigned int m_nSeed = 11;
    TState m_model;                  // state after transaction m_nModelTxn
    int m_nModelTxn = 0;             // last transaction the database is known to hold
    unsigned int m_nFlags = 0;       // open flags beside DB_CREATE, in parent and child
    int m_nRecords = 0;              // record changes per transaction; 0 = 1 to 6 at random
    bool m_bRecheckFromDisk = false; // Verify opens a second time and checks again
    // A child in tidy mode aborts a transaction that failed before its commit point, goes on
    // with the next ones and ends without closing the database.
    bool m_bCarryOn = false;
};

// One transaction's end writes the large-object bit set while another's allocation exists only
// in the log's unwritten page. The child dies right then; after recovery no page may stay in
// use that no committed transaction holds.
TEST_F(CrashTest, LargeObjectBitsetCarriesOnlyDurableAllocationsAcrossAKill)
{
    const std::string pagesFile = m_dir->Sub("pages");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        int code = 3;
        try
        {
            std::unique_ptr<CDatabase> db = OpenDatabase(DB_CREATE);
            CBinaryFile* binary = db ? db->GetBinaryFile() : nullptr;
            if (binary)
            {
                auto write = [binary](CTransaction* txn)
                {
                    TBinaryPage* page = binary->AllocNewPage(txn);
                    unsigned long long number = page->m_nPage;
                    binary->WritePage(page);
                    return number;
                };
                CTransaction* setup = db->BeginTransaction(0);
                unsigned long long kept = write(setup);
                setup->Commit(false, nullptr);
                CTransaction* rolledBack = db->BeginTransaction(0);
                CTransaction* running = db->BeginTransaction(0);
                unsigned long long freed = write(rolledBack);
                unsigned long long unlogged = write(running);
                FILE* out = std::fopen(pagesFile.c_str(), "w");
                std::fprintf(out, "%llu %llu %llu\n", kept, freed, unlogged);
                std::fclose(out);
                rolledBack->Abort();
                code = 0;
            }
        }
        catch (...)
        {
        }
        ::_exit(code); // dies with both the running transaction and the database open
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    unsigned long long kept = 0, freed = 0, unlogged = 0;
    FILE* in = std::fopen(pagesFile.c_str(), "r");
    ASSERT_TRUE(in);
    ASSERT_EQ(3, std::fscanf(in, "%llu %llu %llu", &kept, &freed, &unlogged));
    std::fclose(in);

    std::unique_ptr<CDatabase> db = OpenDatabase(0);
    ASSERT_TRUE(db);
    CBinaryFile* binary = db->GetBinaryFile();
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->IsPageInUse(kept));
    EXPECT_FALSE(binary->IsPageInUse(freed));
    EXPECT_FALSE(binary->IsPageInUse(unlogged))
        << "the bit set on disk carried an allocation no log record gives back";
    // The next allocation hands out a page that is free again.
    CTransaction* txn = db->BeginTransaction(0);
    TBinaryPage* page = binary->AllocNewPage(txn);
    EXPECT_NE(kept, page->m_nPage);
    binary->WritePage(page);
    txn->Commit(false, nullptr);
}

// A child dies right at the commit point of a transaction that stored a large-object page,
// while a handle still points into the page's extent: the bit-set page the allocation holds,
// or also the open page of another transaction. The reopened database holds the committed
// page whole, in use.
TEST_F(CrashTest, LargeObjectPagesOfATransactionKilledAtItsCommitPointAreOnDisk)
{
    for (const bool otherOpen : {false, true})
    {
        SCOPED_TRACE(otherOpen ? "another transaction's page open" : "the bit set held");
        StartFresh(m_nSeed);
        const std::string pagesFile = m_dir->Sub("pages");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            std::unique_ptr<CDatabase> db = OpenDatabase(DB_CREATE);
            CBinaryFile* binary = db ? db->GetBinaryFile() : nullptr;
            if (!binary)
                ::_exit(3);
            CTransaction* other = db->BeginTransaction(0);
            TBinaryPage* open = otherOpen ? binary->AllocNewPage(other) : nullptr;
            CTransaction* txn = db->BeginTransaction(0);
            TBinaryPage* page = binary->AllocNewPage(txn);
            const unsigned long long number = page->m_nPage;
            for (unsigned int i = BINARY_PAGE_DATA; i < BINARY_PAGE_SIZE; ++i)
                page->m_pData[i] = static_cast<unsigned char>(i * 7);
            page->SetNextPage(0);
            binary->WritePage(page);
            FILE* out = std::fopen(pagesFile.c_str(), "w");
            std::fprintf(out, "%llu %llu\n", number, open ? open->m_nPage : 0ull);
            std::fclose(out);
            SetCommitPointHook(
                [](const char* point)
                {
                    if (std::strcmp(point, "commit-point") == 0)
                        ::kill(::getpid(), SIGKILL);
                });
            txn->Commit(false, nullptr);
            ::_exit(4); // the hook did not run
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        unsigned long long number = 0, open = 0;
        FILE* in = std::fopen(pagesFile.c_str(), "r");
        ASSERT_TRUE(in);
        ASSERT_EQ(2, std::fscanf(in, "%llu %llu", &number, &open));
        std::fclose(in);
        if (otherOpen)
        {
            ASSERT_EQ((number - 1) / BINARY_EXTENT_PAGES, (open - 1) / BINARY_EXTENT_PAGES);
        }

        std::unique_ptr<CDatabase> db = OpenDatabase(0);
        ASSERT_TRUE(db);
        CBinaryFile* binary = db->GetBinaryFile();
        ASSERT_TRUE(binary);
        EXPECT_TRUE(binary->IsPageInUse(number));
        if (otherOpen)
        {
            EXPECT_FALSE(binary->IsPageInUse(open));
        }
        TBinaryPage* page = nullptr;
        try
        {
            page = binary->ReadPage(number, false);
        }
        catch (const EDatabaseError& error)
        {
            ADD_FAILURE() << "the committed page is not on disk: " << error.GetCode();
        }
        if (!page)
            continue;
        EXPECT_EQ(0u, page->GetNextPage());
        unsigned int wrong = 0;
        for (unsigned int i = BINARY_PAGE_DATA; i < BINARY_PAGE_SIZE; ++i)
            wrong += page->m_pData[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(0u, wrong);
        binary->ReleasePage(page);
    }
}

TEST_F(CrashTest, KilledAtRandomMomentsRecoversCommittedTransactionsWhole)
{
    std::mt19937 rng(5);
    // Each round kills the child somewhere inside one of its first dozen transactions: while
    // it logs, at the commit point, or while it writes pages and carries out file steps.
    for (int round = 0; round < 30; ++round)
    {
        TReport report =
            RunAndKill(m_nModelTxn + 1, m_nModelTxn + 400, static_cast<int>(rng() % 12),
                       static_cast<int>(rng() % 3000), 0, 0, false);
        Verify(report, "round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(m_nModelTxn, 25);
}

// Transactions of 16 record changes on a database that logs every table operation: long
// records go to the log as continuations over several log pages. Trials start new databases
// (killed while being created or in their first transactions) and reuse recovered ones; each
// recovered database must check clean, again after a second open, and carry the next child's
// transactions without an error. scripts/crash-trials.sh runs thousands of these under load.
TEST_F(CrashTest, KilledWhileLoggingTableOperationsRecoversNewAndReopenedDatabases)
{
    // The long runs try other open flags too (TARNIX_CRASH_FLAGS, "0x" for hexadecimal).
    const char* flags = std::getenv("TARNIX_CRASH_FLAGS");
    m_nFlags = flags && *flags ? static_cast<unsigned int>(std::strtoul(flags, nullptr, 0))
                               : DB_LOG_TABLE_OPS;
    m_nRecords = 16;
    m_bRecheckFromDisk = true;
    const unsigned int seed = FromEnvironment("TARNIX_CRASH_SEED", 17);
    const unsigned int trials = FromEnvironment("TARNIX_CRASH_TRIALS", 120);
    std::mt19937 rng(seed);
    for (unsigned int trial = 0; trial < trials; ++trial)
    {
        const bool fresh = trial == 0 || rng() % 4 == 0;
        if (fresh)
            StartFresh(rng());
        int killAfter = static_cast<int>(rng() % 4);
        int killUs = static_cast<int>(rng() % 4000);
        if (fresh && rng() % 3 == 0)
        {
            killAfter = KILL_FROM_START;
            killUs = static_cast<int>(rng() % 30000);
        }
        const std::string what = "seed " + std::to_string(seed) + " trial " +
                                 std::to_string(trial) + (fresh ? " (new database)" : "");
        TReport report =
            RunAndKill(m_nModelTxn + 1, m_nModelTxn + 400, killAfter, killUs, 0, 0, false);
        EXPECT_EQ("", report.m_strError) << what << ": the child failed";
        Verify(report, what);
        if (HasFailure())
            return;
    }
}

// The n-th write or fsync fails, for n = 1, 2, ... until a short run gets through unharmed;
// the child either dies at once or closes the database in order. Each time the database must
// open, recover and hold one of the allowed states.
void CrashTest::FailEveryWriteAndSync(long limit)
{
    // A base of committed transactions, so recovery also has older work to keep.
    Verify(RunAndKill(1, 3, -1, 0, 0, 0, true), "base");
    ASSERT_EQ(3, m_nModelTxn);
    for (int kind = 0; kind < 2; ++kind)
    {
        for (long n = 1; n < limit; ++n)
        {
            bool tidy = n % 2 == 0;
            int first = m_nModelTxn + 1;
            TReport report =
                RunAndKill(first, first + 1, -1, 0, kind == 0 ? n : 0, kind == 1 ? n : 0, tidy);
            Verify(report, (kind == 0 ? "write " : "fsync ") + std::to_string(n));
            if (HasFatalFailure())
                return;
            if (report.m_nLastCommitted == first + 1)
                break;
        }
    }
}

TEST_F(CrashTest, EveryFailingWriteOrSyncRecoversToAConsistentState)
{
    FailEveryWriteAndSync(400);
}

// The same with every table operation logged: a failing write can fall between the pieces of
// a long record.
TEST_F(CrashTest, EveryFailingWriteOrSyncWhileLoggingTableOperationsRecovers)
{
    m_nFlags = DB_LOG_TABLE_OPS;
    m_nRecords = 16;
    m_bRecheckFromDisk = true;
    FailEveryWriteAndSync(3000);
}

// A process that meets a failing write rolls the transaction back and goes on with the next
// ones before it dies: what the failure left in the log must not keep the database from
// opening, and the work committed after it must be there.
TEST_F(CrashTest, TransactionsAfterAFailedWriteRecoverWhileLoggingTableOperations)
{
    m_nFlags = DB_LOG_TABLE_OPS;
    m_nRecords = 16;
    m_bRecheckFromDisk = true;
    Verify(RunAndKill(1, 3, -1, 0, 0, 0, true), "base");
    ASSERT_EQ(3, m_nModelTxn);
    m_bCarryOn = true;
    for (int kind = 0; kind < 2; ++kind)
    {
        for (long n = 1; n < 3000; ++n)
        {
            int first = m_nModelTxn + 1;
            TReport report =
                RunAndKill(first, first + 2, -1, 0, kind == 0 ? n : 0, kind == 1 ? n : 0, true);
            Verify(report, (kind == 0 ? "write " : "fsync ") + std::to_string(n));
            if (HasFatalFailure())
                return;
            if (report.m_nLastCommitted == first + 2 && report.m_aborted.empty())
                break;
        }
    }
}

} // namespace
