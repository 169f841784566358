// What the database layer costs on top of SQLite: inserts, point lookups and scans of one
// table through typed iterators, against the same SQL run directly on SQLite in this program.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "vcm/VCMString.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTable.h"
#include "vdb/VDBTransaction.h"

#include "bench_pair_clock.h"

using namespace TARNIX;
using namespace TARNIX::VDB;

namespace
{

constexpr unsigned int ROWS = 10000;

struct TBenchRow : TRecord<TBenchRow>
{
    unsigned int ID = 0;
    unsigned int Parent = 0;
    VCM::CString Name;
    unsigned int Value = 0;
    void* GetFieldAddress(int field) override
    {
        switch (field)
        {
        case 0:
            return &ID;
        case 1:
            return &Parent;
        case 2:
            return &Name;
        case 3:
            return &Value;
        default:
            return nullptr;
        }
    }
};

class CBenchTable : public CTable
{
public:
    explicit CBenchTable(const wchar_t* name) : m_tFile{name, false} {}
    const TFileDef* GetFileDef() const override { return &m_tFile; }
    const TFieldDef* GetFieldDefs() const override
    {
        static const TFieldDef fields[] = {{L"ID", UInt32, 0},
                                           {L"Parent", UInt32, 0},
                                           {L"Name", String1, 0},
                                           {L"Value", UInt32, 0},
                                           {nullptr, Int8, 0}};
        return fields;
    }
    const TIndexDef* GetIndexDefs() const override
    {
        static const TIndexDef indexes[] = {{false, 1, {0}, nullptr, nullptr, nullptr},
                                            {false, 0, {0}, nullptr, nullptr, nullptr}};
        return indexes;
    }

private:
    TFileDef m_tFile; // the table's own name
};

// One database with a filled table "filled" (ROWS rows), its folder removed at exit.
struct TBenchDB
{
    std::string m_strFolder;
    std::unique_ptr<CDatabase> m_pDB;
    CBenchTable m_oFilled{L"filled"};
    sqlite3* m_pDirect = nullptr; // a connection of its own for the direct SQL

    TBenchDB()
    {
        char folder[] = "/tmp/bench_vdb_XXXXXX";
        m_strFolder = mkdtemp(folder);
        const std::string connection = "type=sqlite;path=" + m_strFolder + "/db;create=1";
        m_pDB.reset(CDatabaseFactory::Create(
            VCM::CString(wxString::FromUTF8(connection.c_str())).wc_str()));
        CTransaction txn(m_pDB.get(), 60000);
        m_oFilled.Open(m_pDB.get(), nullptr, &txn, false);
        CIterator<TBenchRow> it(&m_oFilled, 0, &txn);
        for (unsigned int id = 1; id <= ROWS; ++id)
        {
            TBenchRow r;
            r.ID = id;
            r.Parent = id % 17;
            r.Name = L"a name of some length";
            r.Value = id * 3;
            it.Add(&r);
        }
        it.Close();
        txn.Commit();
        sqlite3_open_v2((m_strFolder + "/db.db").c_str(), &m_pDirect,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    ~TBenchDB()
    {
        sqlite3_close(m_pDirect);
        m_oFilled.Close();
        m_pDB.reset();
        for (const char* file : {"/db.db", "/db.db-wal", "/db.db-shm", "/db_blob.db"})
            unlink((m_strFolder + file).c_str());
        rmdir(m_strFolder.c_str());
    }
};

TBenchDB& DB()
{
    static TBenchDB s_tDB;
    return s_tDB;
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// ---- inserts: 1000 rows in one transaction, the table emptied between iterations ---------

void BM_LayerInsert(benchmark::State& state)
{
    CBenchTable table(L"inserts");
    {
        CTransaction txn(DB().m_pDB.get(), 60000);
        table.Open(DB().m_pDB.get(), nullptr, &txn, false);
        txn.Commit();
    }
    for (auto _ : state)
    {
        CTransaction txn(DB().m_pDB.get(), 60000);
        CIterator<TBenchRow> it(&table, 0, &txn);
        TBenchRow r;
        r.Name = L"a name of some length";
        for (unsigned int id = 1; id <= 1000; ++id)
        {
            r.ID = id;
            r.Value = id;
            it.Add(&r);
        }
        it.Close();
        txn.Commit();
        state.PauseTiming();
        Exec(DB().m_pDirect, "DELETE FROM inserts");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LayerInsert)->Unit(benchmark::kMillisecond);

void BM_DirectInsert(benchmark::State& state)
{
    sqlite3* db = DB().m_pDirect;
    Exec(db, "CREATE TABLE IF NOT EXISTS direct_inserts (ID INTEGER NOT NULL, Parent INTEGER "
             "NOT NULL, Name VARCHAR(256) NOT NULL, Value INTEGER NOT NULL, PRIMARY KEY (ID))");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO direct_inserts (ID,Parent,Name,Value) VALUES (?,?,?,?)", -1,
                       &insert, nullptr);
    for (auto _ : state)
    {
        Exec(db, "BEGIN IMMEDIATE TRANSACTION");
        for (unsigned int id = 1; id <= 1000; ++id)
        {
            sqlite3_reset(insert);
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_bind_int64(insert, 2, 0);
            sqlite3_bind_text(insert, 3, "a name of some length", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, id);
            sqlite3_step(insert);
        }
        Exec(db, "COMMIT TRANSACTION");
        state.PauseTiming();
        Exec(db, "DELETE FROM direct_inserts");
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DirectInsert)->Unit(benchmark::kMillisecond);

// ---- point lookups by key, outside a transaction -------------------------------------------

// Both lookups start from the same state of the table: the database's maintenance checkpoint
// taken, so no line reads through a log that another line's checkpoint has emptied and this
// one's has not.
void CheckpointFilled()
{
    DB().m_pDB->DoMaintenance(); // a completed checkpoint lets committed rows be cached
}

// The next key of a walk of lookups over the keys 1..keys.
unsigned int NextKey(unsigned int& id, unsigned int keys)
{
    return id++ % keys + 1;
}

__attribute__((noinline)) bool LayerLookupOne(CIterator<TBenchRow>& it, TBenchRow& r,
                                              unsigned int key)
{
    r.ID = key;
    return it.GetEqual(&r);
}

sqlite3_stmt* PrepareDirectLookup()
{
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(DB().m_pDirect, "SELECT * FROM filled WHERE ID=?", -1, &lookup, nullptr);
    return lookup;
}

// Every field but the key, which the caller has, as the layer's lookup fills its record; the
// statement is reset once its row is read, as the layer resets its lookup's. A statement left
// on its row keeps its read transaction, and with it the log's read lock: a lookup of another
// connection of this program then takes that lock without a call to the system, while every
// lookup here pays two (the lock and its release).
__attribute__((noinline)) bool DirectLookupOne(sqlite3_stmt* lookup, unsigned int key)
{
    sqlite3_bind_int64(lookup, 1, key);
    const bool row = sqlite3_step(lookup) == SQLITE_ROW;
    if (row)
    {
        benchmark::DoNotOptimize(sqlite3_column_int64(lookup, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(lookup, 2));
        benchmark::DoNotOptimize(sqlite3_column_bytes(lookup, 2));
        benchmark::DoNotOptimize(sqlite3_column_int64(lookup, 3));
    }
    sqlite3_reset(lookup);
    return row;
}

void BM_LayerLookup(benchmark::State& state)
{
    // cached: a hot set of 50 keys answered by the record cache; else keys spread over the
    // whole table, each one a statement step.
    const bool cached = state.range(0) != 0;
    CBenchTable& table = DB().m_oFilled;
    table.EnableCaching(cached ? CACHE_BY_KEY : 0);
    CheckpointFilled();
    CIterator<TBenchRow> it(&table, 0, nullptr);
    TBenchRow r;
    unsigned int id = 0;
    const unsigned int keys = cached ? 50 : ROWS;
    for (auto _ : state)
        benchmark::DoNotOptimize(LayerLookupOne(it, r, NextKey(id, keys)));
    table.EnableCaching(0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayerLookup)->Arg(0)->Arg(1)->ArgName("hot_cached");

void BM_DirectLookup(benchmark::State& state)
{
    CheckpointFilled();
    sqlite3_stmt* lookup = PrepareDirectLookup();
    unsigned int id = 0;
    const unsigned int keys = state.range(0) ? 50 : ROWS;
    for (auto _ : state)
        benchmark::DoNotOptimize(DirectLookupOne(lookup, NextKey(id, keys)));
    sqlite3_finalize(lookup);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectLookup)->Arg(0)->Arg(1)->ArgName("hot");

// The two uncached lookups above, a pass of LOOKUPS_A_PASS keys spread over the table of each
// in turn within one loop, each pass on its own clock, as BM_ScanPair runs the scans: a lookup
// takes a few microseconds, so each line apart runs its half second in a stretch of the host's
// speed of its own, and a slow stretch that falls on one line and not the other moves their
// ratio by up to half. Both sides walk the same keys in the same order from the same state.
constexpr unsigned int LOOKUPS_A_PASS = 1000;

void BM_LookupPair(benchmark::State& state)
{
    CBenchTable& table = DB().m_oFilled;
    table.EnableCaching(0);
    CheckpointFilled();
    CIterator<TBenchRow> it(&table, 0, nullptr);
    TBenchRow r;
    sqlite3_stmt* lookup = PrepareDirectLookup();
    unsigned int layerID = 0;
    unsigned int directID = 0;
    BENCH::RunPair(
        state,
        [&]
        {
            for (unsigned int n = 0; n < LOOKUPS_A_PASS; ++n)
                if (!LayerLookupOne(it, r, NextKey(layerID, ROWS)))
                {
                    state.SkipWithError("a key of the table not found by the layer");
                    return false;
                }
            return true;
        },
        [&]
        {
            for (unsigned int n = 0; n < LOOKUPS_A_PASS; ++n)
                if (!DirectLookupOne(lookup, NextKey(directID, ROWS)))
                {
                    state.SkipWithError("a key of the table not found by SQLite");
                    return false;
                }
            return true;
        });
    sqlite3_finalize(lookup);
    state.SetItemsProcessed(state.iterations() * LOOKUPS_A_PASS * 2);
}
BENCHMARK(BM_LookupPair)->Unit(benchmark::kMillisecond);

// ---- full scans in key order ----------------------------------------------------------------

unsigned int LayerScanPass(CIterator<TBenchRow>& it, TBenchRow& r)
{
    unsigned int rows = 0;
    for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
        ++rows;
    return rows;
}

sqlite3_stmt* PrepareDirectScan()
{
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(DB().m_pDirect, "SELECT * FROM filled ORDER BY ID", -1, &scan, nullptr);
    return scan;
}

unsigned int DirectScanPass(sqlite3_stmt* scan)
{
    sqlite3_reset(scan);
    unsigned int rows = 0;
    // Every column of the row, as the layer's scan fills every field of its record.
    while (sqlite3_step(scan) == SQLITE_ROW)
    {
        benchmark::DoNotOptimize(sqlite3_column_int64(scan, 0));
        benchmark::DoNotOptimize(sqlite3_column_int64(scan, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(scan, 2));
        benchmark::DoNotOptimize(sqlite3_column_bytes(scan, 2));
        benchmark::DoNotOptimize(sqlite3_column_int64(scan, 3));
        ++rows;
    }
    return rows;
}

void BM_LayerScan(benchmark::State& state)
{
    CIterator<TBenchRow> it(&DB().m_oFilled, 0, nullptr);
    TBenchRow r;
    for (auto _ : state)
        benchmark::DoNotOptimize(LayerScanPass(it, r));
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_LayerScan)->Unit(benchmark::kMillisecond);

void BM_DirectScan(benchmark::State& state)
{
    sqlite3_stmt* scan = PrepareDirectScan();
    for (auto _ : state)
        benchmark::DoNotOptimize(DirectScanPass(scan));
    sqlite3_finalize(scan);
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_DirectScan)->Unit(benchmark::kMillisecond);

// The two scans above, pass by pass in turn within one loop, each pass on its own clock. This
// host's speed halves for seconds at a time, on every processor at once; the two lines above
// each run for half a second, so one of them may fall in a slow stretch the other misses. Here
// a slow stretch falls on both, and the ratio of the two times stays the cost of the layer.
// Each iteration swaps which scan goes first.
void BM_ScanPair(benchmark::State& state)
{
    CIterator<TBenchRow> it(&DB().m_oFilled, 0, nullptr);
    TBenchRow r;
    sqlite3_stmt* scan = PrepareDirectScan();
    using TClock = std::chrono::steady_clock;
    TClock::duration layer{};
    TClock::duration direct{};
    BENCH::RunPairPasses(
        state,
        [&]
        {
            benchmark::DoNotOptimize(LayerScanPass(it, r));
            return true;
        },
        [&]
        {
            benchmark::DoNotOptimize(DirectScanPass(scan));
            return true;
        },
        layer, direct);
    sqlite3_finalize(scan);
    const auto ms = [](TClock::duration d)
    { return std::chrono::duration<double, std::milli>(d).count(); };
    state.counters["layer_ms"] = benchmark::Counter(ms(layer), benchmark::Counter::kAvgIterations);
    state.counters["direct_ms"] =
        benchmark::Counter(ms(direct), benchmark::Counter::kAvgIterations);
    state.counters["layer_per_direct"] = direct.count() > 0 ? ms(layer) / ms(direct) : 0.0;
    state.SetItemsProcessed(state.iterations() * ROWS * 2);
}
BENCHMARK(BM_ScanPair)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
