// The native database engine against SQLite 3 on the same records, in one run:
//
//   Insert/<engine>        N inserts in one transaction, committed durably
//   InsertWorkingSetCache/<engine>  the same with a cache that holds the whole table
//   Lookup/<engine>        N point lookups in random order on that table
//   Scan/<engine>          one full scan of it in key order
//   SmallCommits/<engine>  C transactions of one insert each, every commit durable
//
// Engines: Tarnix (native engine), SQLiteNormal and SQLiteFull (SQLite in WAL mode with
// synchronous NORMAL or FULL). Both get the same page cache (TDB_BENCH_CACHE pages of 4096
// bytes). Sizes come from the environment so a quick run is possible:
//   TDB_BENCH_N (records, default 1000000), TDB_BENCH_COMMITS (default 10000),
//   TDB_BENCH_CACHE (default 256, what the database layer opens the engine with), TDB_BENCH_DIR
//   (folder for the files, default /tmp).

#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;

namespace
{

// Zero, a negative number and text that is not a number all give the fallback, so callers can
// divide by the result: TDB_BENCH_N=abc means 1000000 records.
long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    long value = text ? std::atol(text) : 0;
    return value > 0 ? value : fallback;
}

// Read once: the keys of every record ask for the record count.
long Records()
{
    static const long records = Setting("TDB_BENCH_N", 1000000);
    return records;
}
long Commits()
{
    static const long commits = Setting("TDB_BENCH_COMMITS", 10000);
    return commits;
}
long CachePages()
{
    static const long pages = Setting("TDB_BENCH_CACHE", 256);
    return pages;
}
// A cache that holds the whole table with room to spare: about 74 bytes an entry in leaves
// that splits leave between half and full, plus the index pages.
long WorkingSetPages()
{
    // Allows 25 entries a page, about 1850 of 4096 bytes, which is less than a half-full leaf. A
    // million records give 41024 pages, about 160 MiB.
    return Records() / 25 + 1024;
}

std::string Folder()
{
    // The folder is made on the first call and stays the same for the whole process. If mkdtemp
    // fails, the files go straight into /tmp.
    static const std::string folder = []
    {
        const char* base = std::getenv("TDB_BENCH_DIR");
        std::string templ = std::string(base ? base : "/tmp") + "/tarnix-bench-tdb-XXXXXX";
        const char* made = mkdtemp(templ.data());
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// Record i: an 11-byte key visited in a scattered order, and a 60-byte value.
std::string Key(long i)
{
    char key[32];
    // 7919 is prime, so the keys are all different unless the record count is a multiple of it.
    // With a million records, i = 1 gives k0000007919 and i = 127 gives 1005713 % 1000000,
    // k0000005713.
    std::snprintf(key, sizeof key, "k%010ld", (i * 7919L) % Records());
    return key;
}

std::string Value(long i)
{
    std::string value = "value-" + std::to_string(i);
    // Pads with x to exactly 60 bytes, the length both Find methods check.
    value.resize(60, 'x');
    return value;
}

VCM::CDataBuffer Buffer(const std::string& bytes)
{
    VCM::CDataBuffer buffer;
    buffer.AppendData(bytes.data(), bytes.size());
    return buffer;
}

// A file that does not exist is no problem, as the result of remove is ignored. An empty suffix
// stands for the base path itself.
void RemoveFiles(const std::string& base, const std::vector<const char*>& suffixes)
{
    for (const char* suffix : suffixes)
        std::remove((base + suffix).c_str());
}

// --- native engine -----------------------------------------------------------------------

class CNative
{
public:
    explicit CNative(const std::string& name, long cachePages = CachePages())
        : m_strBase(Folder() + "/" + name)
    {
        // The table must start empty, and files of this name can be left over when the folder is
        // plain /tmp.
        RemoveFiles(m_strBase, {".tdf", ".tlf", ".tpf", ".tbf"});
        TDB::InstallEngineServices();
        // A named variable, so that the wide string passed to Initialise lives until the call
        // returns.
        VCM::CString path(m_strBase.c_str());
        m_bOpen = m_db.Initialise(path.wc_str(), static_cast<unsigned long>(cachePages),
                                  TDB::DB_CREATE | TDB::DB_NO_BINARIES, nullptr);
        // The table is opened in a transaction of its own, committed here, so the timed inserts do
        // not include it.
        TDB::CTransaction* txn = m_db.BeginTransaction(0);
        m_table.Open(&m_db, L"records", txn, 0);
        txn->Commit(false, nullptr);
    }
    ~CNative()
    {
        // The database is closed before its files are removed.
        m_db.Close();
        RemoveFiles(m_strBase, {".tdf", ".tlf", ".tpf", ".tbf"});
    }

    // One transaction for the whole range: the insert benchmarks pass all records at once, the
    // small commits pass a count of 1 to get one transaction a record.
    void Insert(long first, long count)
    {
        TDB::CTransaction* txn = m_db.BeginTransaction(0);
        {
            // The inner scope destroys the cursor before the transaction is committed.
            std::unique_ptr<TDB::CCursor> cursor(m_table.GetCursor(txn));
            for (long i = first; i < first + count; ++i)
            {
                VCM::CDataBuffer key = Buffer(Key(i)), record = Buffer(Value(i));
                cursor->Add(key, record, false);
            }
        }
        txn->Commit(false, nullptr);
    }

    bool Find(long i)
    {
        TDB::CCursor cursor(&m_table, nullptr);
        VCM::CDataBuffer key = Buffer(Key(i)), record;
        // The length check confirms that the value itself was read, not just that the key exists.
        return cursor.GetEqual(key, record, false) && record.GetLength() == 60;
    }

    // Counts the records in key order; the caller compares the count with what was inserted.
    long Scan()
    {
        TDB::CCursor cursor(&m_table, nullptr);
        VCM::CDataBuffer key, record;
        long n = 0;
        for (bool ok = cursor.GetFirst(key, record, false); ok;
             ok = cursor.GetNext(key, record, false))
            ++n;
        return n;
    }

private:
    std::string m_strBase;
    TDB::CDatabase m_db;
    TDB::CTable m_table;
    bool m_bOpen = false;
};

// --- SQLite ------------------------------------------------------------------------------

class CSQLite
{
public:
    CSQLite(const std::string& name, bool full, long cachePages = CachePages())
        : m_strPath(Folder() + "/" + name + ".db")
    {
        // SQLite's WAL mode keeps two more files beside the database, so all three go.
        RemoveFiles(m_strPath, {"", "-wal", "-shm"});
        sqlite3_open(m_strPath.c_str(), &m_db);
        Exec("PRAGMA journal_mode=WAL");
        Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        // A negative cache_size is in KiB, and a page of 4096 bytes is 4 KiB: 256 pages become
        // -1024, the same 1 MiB the native engine gets.
        Exec(("PRAGMA cache_size=-" + std::to_string(cachePages * 4)).c_str());
        // WITHOUT ROWID stores the rows in the primary key's own tree, so a lookup needs no second
        // search and a scan in key order no sort.
        Exec("CREATE TABLE records(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID");
        // Prepared after the table exists, since preparing a statement on an unknown table fails.
        // Both are reused for every call, so parsing is not timed.
        sqlite3_prepare_v2(m_db, "INSERT INTO records VALUES(?, ?)", -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT v FROM records WHERE k = ?", -1, &m_find, nullptr);
    }
    ~CSQLite()
    {
        // Statements go before the connection: sqlite3_close refuses to close while prepared
        // statements remain.
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_find);
        sqlite3_close(m_db);
        RemoveFiles(m_strPath, {"", "-wal", "-shm"});
    }

    void Insert(long first, long count)
    {
        // Without an explicit transaction SQLite would commit after each row, and the bulk insert
        // would measure commits instead.
        Exec("BEGIN");
        for (long i = first; i < first + count; ++i)
        {
            std::string key = Key(i), value = Value(i);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does
            // not depend on how long the string lives.
            sqlite3_bind_blob(m_insert, 1, key.data(), static_cast<int>(key.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_blob(m_insert, 2, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(m_insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(m_insert);
        }
        Exec("COMMIT");
    }

    bool Find(long i)
    {
        std::string key = Key(i);
        sqlite3_bind_blob(m_find, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        bool found = sqlite3_step(m_find) == SQLITE_ROW && sqlite3_column_bytes(m_find, 0) == 60;
        // Ends the read as well as freeing the statement for the next key; the column length is
        // taken before this, while the row is still current.
        sqlite3_reset(m_find);
        return found;
    }

    long Scan()
    {
        sqlite3_stmt* scan = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT k, v FROM records ORDER BY k", -1, &scan, nullptr);
        long n = 0;
        while (sqlite3_step(scan) == SQLITE_ROW)
        {
            // Fetches both columns and keeps the compiler from dropping the calls, as the native
            // scan also receives key and record.
            benchmark::DoNotOptimize(sqlite3_column_blob(scan, 0));
            benchmark::DoNotOptimize(sqlite3_column_blob(scan, 1));
            ++n;
        }
        sqlite3_finalize(scan);
        return n;
    }

private:
    void Exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    std::string m_strPath;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_find = nullptr;
};

// The filled tables, kept from the insert benchmark for lookups and the scan.
CNative* s_pNative = nullptr;
// The key is true for the engine with synchronous FULL and false for NORMAL.
std::map<bool, CSQLite*> s_sqlite;

// The engine comes in already opened, so only the inserts and their commit are timed. It is then
// left in the slot, filled, for the lookup and scan benchmarks.
template <typename E>
void RunInsert(benchmark::State& state, E*& slot, E* fresh)
{
    for (auto _ : state)
    {
        fresh->Insert(0, Records());
    }
    slot = fresh;
    state.SetItemsProcessed(Records());
}

void InsertTarnix(benchmark::State& state)
{
    // Must come before the new engine is made: both use the same file names, and the old one's
    // destructor would otherwise remove the new one's files. On the first run the pointer is null
    // and nothing happens.
    delete s_pNative;
    RunInsert(state, s_pNative, new CNative("insert"));
}

void InsertSQLite(benchmark::State& state)
{
    bool full = state.range(0) != 0;
    // On first use the map creates a null entry, which delete ignores. As above, the old engine
    // has to be gone before its files are made anew.
    delete s_sqlite[full];
    CSQLite* fresh = new CSQLite(full ? "full" : "normal", full);
    RunInsert(state, s_sqlite[full], fresh);
}

// The same inserts with a cache that holds the working set: the engines' own work, without
// pages going out to disk and coming back during the transaction.
template <typename E>
void RunInsertWorkingSet(benchmark::State& state, E* engine)
{
    for (auto _ : state)
        engine->Insert(0, Records());
    state.SetItemsProcessed(Records());
    // Nothing reads this table later, so the engine and its files go at once, after the timed
    // loop.
    delete engine;
}

void InsertWorkingSetTarnix(benchmark::State& state)
{
    // A file name of its own keeps this run away from the table that the lookups and the scan
    // still need.
    RunInsertWorkingSet(state, new CNative("insert-ws", WorkingSetPages()));
}

void InsertWorkingSetSQLite(benchmark::State& state)
{
    bool full = state.range(0) != 0;
    RunInsertWorkingSet(state,
                        new CSQLite(full ? "full-ws" : "normal-ws", full, WorkingSetPages()));
}

// Visits the records in another scattered order than the inserts. With a million records, i = 10
// looks up record 1047290 % 1000000 = 47290, whose key is k0000489510.
template <typename E>
void RunLookup(benchmark::State& state, E* engine)
{
    long missing = 0;
    for (auto _ : state)
        for (long i = 0; i < Records(); ++i)
            missing += engine->Find((i * 104729L) % Records()) ? 0 : 1;
    // Checked after the loop, so a failed lookup spoils the result without adding error handling
    // to the timed part.
    if (missing)
        state.SkipWithError("records missing");
    state.SetItemsProcessed(state.iterations() * Records());
}

void LookupTarnix(benchmark::State& state)
{
    RunLookup(state, s_pNative);
}
void LookupSQLite(benchmark::State& state)
{
    RunLookup(state, s_sqlite[state.range(0) != 0]);
}

// The count has to equal the number of records, so keys that collided on insert would show up here
// too.
template <typename E>
void RunScan(benchmark::State& state, E* engine)
{
    for (auto _ : state)
        if (engine->Scan() != Records())
            state.SkipWithError("scan incomplete");
    state.SetItemsProcessed(state.iterations() * Records());
}

void ScanTarnix(benchmark::State& state)
{
    RunScan(state, s_pNative);
}
void ScanSQLite(benchmark::State& state)
{
    RunScan(state, s_sqlite[state.range(0) != 0]);
}

void SmallCommitsTarnix(benchmark::State& state)
{
    // A new engine for this benchmark, opened before the timed loop and removed with its files
    // when the function returns.
    CNative engine("commits");
    for (auto _ : state)
        for (long i = 0; i < Commits(); ++i)
            engine.Insert(i, 1);
    state.SetItemsProcessed(state.iterations() * Commits());
}

void SmallCommitsSQLite(benchmark::State& state)
{
    bool full = state.range(0) != 0;
    CSQLite engine(full ? "commits-full" : "commits-normal", full);
    for (auto _ : state)
        for (long i = 0; i < Commits(); ++i)
            engine.Insert(i, 1);
    state.SetItemsProcessed(state.iterations() * Commits());
}

} // namespace

// One iteration only: a second would insert the same keys again into the filled table. Real time
// is used because waiting for the disk takes no CPU time.
BENCHMARK(InsertTarnix)
    ->Name("Insert/Tarnix")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertSQLite)
    ->Name("Insert/SQLiteNormal")
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The argument reaches the function as state.range(0): 1 chooses synchronous FULL, 0 NORMAL.
BENCHMARK(InsertSQLite)
    ->Name("Insert/SQLiteFull")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertWorkingSetTarnix)
    ->Name("InsertWorkingSetCache/Tarnix")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertWorkingSetSQLite)
    ->Name("InsertWorkingSetCache/SQLiteNormal")
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InsertWorkingSetSQLite)
    ->Name("InsertWorkingSetCache/SQLiteFull")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, and this one uses the table the matching Insert
// line leaves behind. That line must therefore come first and be included in any filter.
BENCHMARK(LookupTarnix)
    ->Name("Lookup/Tarnix")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LookupSQLite)
    ->Name("Lookup/SQLiteNormal")
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LookupSQLite)
    ->Name("Lookup/SQLiteFull")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// A scan changes nothing, so it can be repeated; like the lookups, it needs the table from the
// matching Insert line.
BENCHMARK(ScanTarnix)
    ->Name("Scan/Tarnix")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanSQLite)
    ->Name("Scan/SQLiteNormal")
    ->Arg(0)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScanSQLite)
    ->Name("Scan/SQLiteFull")
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SmallCommitsTarnix)
    ->Name("SmallCommits/Tarnix")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SmallCommitsSQLite)
    ->Name("SmallCommits/SQLiteNormal")
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SmallCommitsSQLite)
    ->Name("SmallCommits/SQLiteFull")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before anything else, so that conversions between narrow and wide text that follow the
    // locale use UTF-8 from the start.
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The kept engines are raw pointers that nothing else frees at the end, and their destructors
    // also remove the files.
    delete s_pNative;
    for (auto& [full, engine] : s_sqlite)
        delete engine;
    // rmdir removes only an empty folder, so it comes after the engines have deleted their files.
    rmdir(Folder().c_str());
    return 0;
}
