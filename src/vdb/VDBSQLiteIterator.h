#pragma once

// The SQLite cursor: each positioning call selects one generated statement (its "current
// statement") and steps it; rows are copied into records field by field, and writes run
// generated INSERT, UPDATE and DELETE statements. Statements are reused through the
// database's statement cache.
//
// What holds:
//   1. A key filter stays set until DB_KeyFilterReset or the next DB_KeyFilter: every scan
//      that starts afresh (DB_GetFirst, DB_GetLast, DB_GetNext from a fresh cursor) is
//      filtered while it is set.
//   2. DB_GetFirst always starts the ascending statement, DB_GetLast the descending one.
//   3. Inside a transaction every row read is checked against the transaction's pending
//      cached updates, whether or not this cursor still consults the cache for lookups.
//   4. Pending cached updates reach SQLite before any statement other than an index-0 equal
//      lookup runs, so SQL ordering and filtering see them.
//   5. Outside a transaction, a statement that may stay positioned (every kind but an equal
//      lookup, which is reset before the call returns) runs on a connection of the cursor's
//      own, so that a walk left standing holds no snapshot that other reads would share.
//   6. Inside a transaction, rows whose key SQLite would assign may be held back (CInsertBatch)
//      with the keys SQLite would give them; every statement that could see them, a walk
//      under way stepping on included, runs only after they reached SQLite (CHeldRows).

#include <chrono>
#include <typeinfo>
#include <vector>

#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLGenerator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB
{

class CTablePeerSQLite;

// Rows of one table added in a transaction whose keys SQLite would assign (AUTOINCREMENT):
// once SQLite has assigned one in the transaction, the next keys are given here, each one past
// the last, as SQLite gives them (the larger of the greatest key and the table's sequence,
// plus one), and the rows reach SQLite in statements of many rows with those keys (CHeldRows
// says when). Only tables where no constraint but the key can fail are held so.
class CInsertBatch final : public CHeldRows
{
public:
    // Rows of one statement at most.
    static constexpr unsigned int MAX_ROWS = 32;
    // Rows inserted singly before rows are held.
    static constexpr unsigned int SINGLE_ROWS = 8;

    CInsertBatch(CTablePeerSQLite* table, sqlite3* db);
    ~CInsertBatch() override;

    // Keys are given here: SQLite assigned one in this transaction, and no statement that may
    // have written the table ran since.
    bool IsCounting() const { return m_nNextID != 0 && m_nNextID <= 0xFFFFFFFFu; }
    // SQLite has just assigned `last` to a row of the table: the next keys follow it, once
    // the table took a few rows singly on the connection (a transaction of a few rows is not
    // worth the statement of many).
    void Inserted(long long last);
    unsigned int NextID() const { return static_cast<unsigned int>(m_nNextID); }
    // Whether rows of that many values need the statement made first (TakeStatement).
    bool NeedsStatement(size_t columns) const
    {
        return m_oInsert.IsClosed() || m_nColumns != columns;
    }
    // Writes what is held and makes the statement for rows of that many values from sql, the
    // table's one-row insert.
    void TakeStatement(size_t columns, const VCM::CString& sql);
    // Binds the record, which holds NextID() as its key, as the next row: the record's count
    // fields, as CQuery::BindRow binds them. A failed bind leaves nothing held.
    void Add(const TRecordBase* record, const CQuery::TFieldBind* binds, size_t count,
             const char* base);
    // Writes the rows once a statement is full.
    void WriteIfFull()
    {
        if (m_nRows == m_nCapacity)
            Write();
    }
    bool IsHolding() const override { return m_nRows != 0; }

    void WriteHeldRows(bool forget) override;
    void EndTransaction() override;

private:
    void Write();
    void GiveBackStatement();

    CTablePeerSQLite* m_pTablePeer; // not owned
    CQuery m_oInsert;               // the rows' statement; taken at the first row held
    size_t m_nColumns = 0;          // bound values of a row
    unsigned int m_nCapacity = 0;   // rows of m_oInsert
    unsigned int m_nRows = 0;       // rows bound and not written
    long long m_nNextID = 0;        // the key the next row gets; 0: not counting
    unsigned int m_nSingles = 0;    // rows inserted singly, up to SINGLE_ROWS
};

class CIteratorPeerSQLite : public CIteratorPeer, public CSQLGenerator
{
public:
    using CQuery = VDB::CQuery;

    // Query state right after DB_Add.
    static constexpr int QUERY_STATE_ADDED = 11;

    CIteratorPeerSQLite(CTablePeerSQLite* table, int index, CTransaction* txn, bool keepKeys);
    ~CIteratorPeerSQLite() override;

    CTable* GetTable() const override;
    void DB_AddNew() override;
    bool DB_GetFirst(TRecordBase* record, bool forUpdate) override;
    bool DB_GetLast(TRecordBase* record, bool forUpdate) override;
    bool DB_GetNext(TRecordBase* record, bool forUpdate) override;
    bool DB_GetPrevious(TRecordBase* record, bool forUpdate) override;
    bool DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater) override;
    bool DB_ExecSP(TRecordBase* record, int unused) override;
    void DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type) override;
    void DB_KeyFilterReset() override;
    void DB_SetTopCount(int count) override;
    bool DB_GetLTE(TRecordBase* record, bool forUpdate) override;
    void DB_Add(TRecordBase* record, bool forUpdate) override;
    void DB_Delete(TRecordBase* record) override;
    void DB_Update(TRecordBase* record, bool forUpdate, bool writeThrough) override;
    void DB_ClearRecord(TRecordBase* record) override;
    void DB_BypassCache() override;
    void DB_ReadFieldsOnly(std::uint64_t fields) override { m_nReadFields = fields; }
    // An update binds the record's key, or keeps the record as the transaction's pending copy.
    bool DB_UpdatesByKey() const override { return true; }

    // The statistics' clock is read twice for every write and lookup: the steady clock is a
    // plain read of the system's, without a stopwatch's pause bookkeeping.
    void ResetTimer() { m_tTimerStart = std::chrono::steady_clock::now(); }
    unsigned int GetTimer() const
    {
        return static_cast<unsigned int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - m_tTimerStart)
                                             .count());
    }
    // The cursor still consults the record cache for index-0 lookups.
    bool IsUsingCache() const { return m_bUseCache; }

private:
    sqlite3* Connection() const;
    // The connection a statement of the kind runs on: outside a transaction every statement
    // that may stay positioned between calls runs on the cursor's walk connection.
    sqlite3* ConnectionFor(int kind);
    // Gives the walk connection back once no statement of the cursor is on it.
    void ReleaseWalkConnection();
    bool IsStoredQueryIndex() const;
    // Makes the statement of the requested kind current (see the class comment).
    void CheckQuery(TQueryType type, TRecordBase* record, bool forUpdate);
    // Gives the current statement back to the cache (kinds that are cached) or finalizes it.
    void GiveBackCurrent();
    bool CacheKindOf(int state, TSQLiteCacheType& kind, unsigned int& key2) const;
    void CloseSteppedStatement();
    void BindIndexFields(CQuery& query, const TRecordBase* record, int offset);
    void BindFilter();
    // Steps the current statement; a row is copied into the record, which then takes the
    // transaction's pending update of its key (dirty: whether it did). Without overlayPending
    // the caller has just found no cache entry of the key, pending or not, and none is looked
    // for again.
    // fields: the mask of the fields to fill, 0 all of them.
    bool StepInto(TRecordBase* record, bool* dirty = nullptr, bool overlayPending = true,
                  std::uint64_t fields = 0);
    // DB_GetNext's start of a walk (a fresh cursor, or one after an add) and its end.
    void StartNext(TRecordBase* record, bool forUpdate);
    void EndNext();
    // Lists the fields of the mask (0: all of them) with their result columns, for StepInto,
    // and their offsets in records of the record's class.
    void MakeReads(TRecordBase* record, std::uint64_t wanted);
    // The mask of DB_ReadFieldsOnly for a walk, none for update.
    std::uint64_t WalkFields(bool forUpdate) const { return forUpdate ? 0 : m_nReadFields; }
    // Binds the record's index fields and steps the lookup; a row read is saved into the
    // record cache when cacheRow. cacheMissed: the cache was just
    // asked for this key and held no entry a row read would be replaced by.
    bool StepKeyed(TRecordBase* record, bool cacheRow, bool cacheMissed = false);
    // StepKeyed for an equal lookup, timed and counted (lookup, row read, time) under one
    // lock; a lookup that fails is counted too.
    bool CountedLookup(TRecordBase* record, bool cacheRow, bool cacheMissed);
    // Runs a write (binds and step), timed, then counts it and its time under one lock; a
    // write that fails is counted too.
    template <typename TWrite>
    void CountedWrite(TStatisticsUpdate counter, TStatisticsUpdate timeCounter, TWrite&& write);
    // Lists every field of the record's table for the insert's parameters, with their offsets
    // in records of the record's class; raises for a type no column is written from.
    void MakeInsertBinds(const TRecordBase* record);
    // Binds the record's field as the parameter; fields are the table's field definitions.
    void BindRecordField(CQuery& query, int parameter, int field, const TFieldDef* fields,
                         const TRecordBase* record);
    void FlushPending();
    // Before a walk under way steps on: writes the rows held back that its statement reads.
    void WriteHeldRows();
    // Whether the row DB_Add has just inserted goes into the transaction's cache (see
    // CDatabaseAbstractCached::KeepsInsertedRecord).
    bool KeepsInsertedRow(TRecordBase* record) const;
    // Whether rows whose key SQLite assigns may be held back (CInsertBatch): keys of UInt32,
    // and every unique index holds the key, so that no row but one of a taken key can fail.
    bool IsBatchable();
    void InitialCacheLoad(TRecordBase* record);
    bool IsIndexField(int field) const;
    // Finds the fields the kept update sets and keeps (once); false when the table has none
    // of either, so that the full update is all there is.
    bool HasKeptUpdate();
    // Makes query the update statement of the kind, from the cache or prepared from sql.
    void TakeUpdate(CQuery& query, TSQLiteCacheType kind, bool kept);
    // The kept update of the record (see GenerateKeptUpdateQuery); false when it left the row
    // alone, as the indexed fields (or the row) had changed.
    bool RunKeptUpdate(const TRecordBase* record);
    void RunFullUpdate(const TRecordBase* record);
    void Stat(TStatisticsUpdate update, unsigned int value = 0);
    void Stats(const TStatisticsCount* counts, size_t count);
    void BeginScanStats();
    void EndScanStats();

    CTablePeerSQLite* m_pTablePeer;               // not owned
    TStatisticsSlot m_oStats;                     // m_pTablePeer's counters, as last found
    CTransaction* m_pTxn;                         // not owned; null outside a transaction
    int m_nIndex;                                 // index definition the cursor runs on
    const TFieldDef* m_pFields;                   // the table's field definitions
    int m_nFieldCount;                            // of m_pFields, as the open table counts them
    TKeyFilterType m_eFilterType = KeyFilterNone; // set until DB_KeyFilterReset
    int m_nFilterFields = 0;                      // leading index fields the filter holds
    TRecordBase* m_pFilterRecord = nullptr;       // owned copy holding the filter values; null
                                                  // without a filter
    CQuery m_oQuery;                              // the current statement
    // The cursor's own connection that m_oQuery runs on outside a transaction, taken for a
    // walk and given back when the statement goes; null when it holds none.
    sqlite3* m_pWalkDB = nullptr;
    int m_nQueryState = 0;       // TQueryType of m_oQuery; 0: none; QUERY_STATE_ADDED
    int m_nHeldKind = 0;         // TQueryType the current statement was made for
    unsigned int m_nHeldTop = 0; // top count the current statement was made with
    CQuery m_oInsert;            // prepared on first use
    // The table's held rows on the cursor's connection; null until a row may be held.
    CInsertBatch* m_pBatch = nullptr;
    int m_nBatchable = -1;     // rows with assigned keys may be held (1) or not (0); -1: not known
    CQuery m_oUpdate;          // prepared on first use
    CQuery m_oUpdateKept;      // the kept update; prepared on first use
    int m_nKeptState = 0;      // 0: not looked at; 1: no kept update; 2: m_anSet, m_anKept
    std::vector<int> m_anSet;  // non-key fields in no index, in field order
    std::vector<int> m_anKept; // non-key fields in an index other than the first
    std::vector<int> m_anNonKey;      // fields outside the primary key, in field order: what
                                      // the full update sets; found on first use
    bool m_bNonKeyKnown = false;      // m_anNonKey is filled
    CQuery m_oDelete;                 // prepared on first use
    int m_nTopCount = 0;              // 0: unlimited
    unsigned int m_nCacheHits = 0;    // lookups answered by the cache in this window
    unsigned int m_nCacheLookups = 0; // lookups outside a transaction in this window
    bool m_bUseCache = true;          // index-0 lookups consult the cache
    bool m_bStoreReads = true;        // rows a lookup reads from the engine go into the cache
    std::uint64_t m_nReadFields = 0;  // fields a walk fills (DB_ReadFieldsOnly); 0: all
    std::vector<CQuery::TColumnRead> m_aReads; // what a row fills, made for m_nReadsMask
    std::uint64_t m_nReadsMask = 0;            // the field mask m_aReads lists
    // The record class m_aReads was made for; null until it is made.
    const std::type_info* m_pReadsClass = nullptr;
    bool m_bReadsByOffset = false; // every value of m_aReads lies inside records of the class
    std::vector<CQuery::TFieldBind> m_aInsertBinds; // the insert's parameters, in field order
    // The record class m_aInsertBinds was made for; null until it is made.
    const std::type_info* m_pInsertClass = nullptr;
    bool m_bInsertByOffset = false; // every value of m_aInsertBinds lies inside the record
    std::chrono::steady_clock::time_point m_tTimerStart =
        std::chrono::steady_clock::now(); // of one operation (or one walk), for the statistics
    unsigned int m_nScanRows = 0;         // rows of the running walk not yet counted
    bool m_bScanTiming = false;           // a walk is being timed
    bool m_bAddNew = false;               // the next DB_Update adds
    bool m_bAutoIncrement = false;        // field 0 is assigned by the database
    bool m_bKeepKeys = false;             // an auto-increment key is written as the record gives it
};

} // namespace TARNIX::VDB
