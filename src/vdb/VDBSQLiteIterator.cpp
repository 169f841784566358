/*
 * Moves records between a table and SQLite: a cursor picks or generates a statement for the wanted
 * read or write, binds the record's fields and steps rows back into the record. Reads by primary
 * key try the record cache first, and rows read inside a transaction are overlaid with its pending
 * cached updates. Statements circulate through the database's statement cache, so each must go
 * back under the key it was looked up with. Inserts into suitable auto-increment tables are held
 * in a batch shared through the table peer and written many rows at a time.
 */
#include "vdb/VDBSQLiteIterator.h"

#include <sqlite3.h>

#include <algorithm>

#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

// Lookups after which a cursor with too few cache hits stops consulting the cache.
constexpr unsigned int CACHE_LOOKUP_WINDOW = 100;
// The hit count must exceed this: with 5 hits by the time the window is used up both counters
// start again, with 4 the cursor gives up the cache.
constexpr unsigned int CACHE_MIN_HITS = 4;
// Tables of at most this many rows are loaded into the cache whole.
constexpr unsigned int FULL_LOAD_LIMIT = 999;

// Says which column types may take part in a key filter. DB_KeyFilter asks before it accepts a
// filter and BindFilter asks again when binding, so a type added here must also be one that
// SetParameterData can bind.
bool IsFilterType(TFieldType type)
{
    switch (type)
    {
    case UInt8:
    case UInt16:
    case UInt32:
    case String1:
    case String2:
    case String4:
    case Timestamp:
    case Identity:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- held inserts ------------------------------------------------------------------------

namespace
{
// The held rows' statement in the statement cache, under the table peer: this kind and key.
constexpr unsigned int BATCH_STATEMENT_KEY = 0x42415443;
} // namespace

CInsertBatch::CInsertBatch(CTablePeerSQLite* table, sqlite3* db)
    : CHeldRows(table, db), m_pTablePeer(table)
{
    m_oInsert.SetHolder();
}

CInsertBatch::~CInsertBatch()
{
    GiveBackStatement();
}

// Counts the rows inserted one by one and starts numbering only at the SINGLE_ROWS-th, so a short
// run of inserts never pays for building the batch statement. From then on the count stays at the
// limit, and every further call takes the next key from the row just inserted: last = 41 makes 42
// the next one.
void CInsertBatch::Inserted(long long last)
{
    if (m_nSingles < SINGLE_ROWS && ++m_nSingles < SINGLE_ROWS)
        return;
    m_nNextID = last + 1;
    Register();
}

// Rows held so far are written first, because their parameters are bound in the old statement.
// That statement must also go back before m_nCapacity changes, as the capacity is part of its key
// in the statement cache.
void CInsertBatch::TakeStatement(size_t columns, const CString& sql)
{
    Write();
    GiveBackStatement();
    // "INSERT INTO t (a,b) SELECT column2,column3 FROM (VALUES (1,?,?),(2,?,?)) WHERE
    // column1<=?": the last parameter says how many of the rows go in, so one statement
    // writes every number of them.
    const int values = sql.Find(L") VALUES (");
    if (values < 0 || columns == 0)
        throw EDatabaseError(m_pTablePeer->GetMainTable(), CString(L"Invalid insert statement"));
    m_nColumns = columns;
    // The capacity keeps the row parameters at 900 or fewer: with 7 columns 900 / 7 gives 128
    // rows, or MAX_ROWS if that is smaller. A table of more than 900 columns would get 0 here and
    // is raised to one row.
    m_nCapacity = static_cast<unsigned int>(std::min<size_t>(MAX_ROWS, 900 / columns));
    if (m_nCapacity == 0)
        m_nCapacity = 1;
    sqlite3* db = GetDB();
    CDatabaseSQLite* database = m_pTablePeer->GetDatabase();
    if (sqlite3_stmt* cached = database->LookupStatement(db, SQLiteCacheInsert, BATCH_STATEMENT_KEY,
                                                         m_nCapacity, 0, m_pTablePeer))
    {
        m_oInsert.TakeCachedStatement(cached);
        return;
    }
    // The position found is that of the closing parenthesis of the column list, so one more
    // character is taken to keep it. Everything from VALUES on is replaced.
    CString text = sql.Left(static_cast<size_t>(values) + 1) + L" SELECT ";
    // In SQLite column1 of a VALUES list is the first value, here the row's number, so the table's
    // own columns begin at column2.
    for (size_t c = 0; c < columns; ++c)
        text += CString().Format(c ? L",column%zu" : L"column%zu", c + 2);
    text += L" FROM (VALUES ";
    for (unsigned int r = 0; r < m_nCapacity; ++r)
    {
        text += CString().Format(r ? L",(%u" : L"(%u", r + 1);
        for (size_t c = 0; c < columns; ++c)
            text += L",?";
        text += L")";
    }
    // The plain question marks number themselves from 1, so the row limit takes the number after
    // the last of them: 10 rows of 3 columns use 1 to 30 and the limit is ?31. Write binds it
    // under the same formula.
    text += CString().Format(L") WHERE column1<=?%zu", m_nCapacity * columns + 1);
    m_oInsert.Prepare(m_pTablePeer->GetMainTable(), db, text);
}

// Row r, counted from 0, begins at parameter r * count + 1: with 4 columns the third row starts at
// 9. The counters move only after the binding succeeded, so a row that throws halfway is not
// counted; its parameters are bound over by the next row or cut off by the row limit.
void CInsertBatch::Add(const TRecordBase* record, const CQuery::TFieldBind* binds, size_t count,
                       const char* base)
{
    m_oInsert.BindRow(record, binds, count, base, false, static_cast<int>(m_nRows * count) + 1);
    ++m_nRows;
    ++m_nNextID;
}

// Parameters past the held rows may still carry values of an earlier, fuller batch. The limit
// keeps them out: with 7 rows held only those with column1 <= 7 are inserted. The rows were bound
// before the Reset below, which therefore has to leave bound values in place.
void CInsertBatch::Write()
{
    if (m_nRows == 0)
        return;
    // Rows that fail stay held: SQLite took none of them, and the commit fails on them too.
    const unsigned int rows = m_nRows;
    m_oInsert.Reset();
    m_oInsert.SetParameterData(static_cast<int>(m_nCapacity * m_nColumns) + 1, UInt32, &rows);
    m_oInsert.MoveNext();
    m_oInsert.Reset();
    m_nRows = 0;
}

// Without forget only the rows go out, and numbering and statement stay for the next Add. With
// forget the known next key is dropped as well, so keys come from SQLite again until another
// single insert reports one through Inserted.
void CInsertBatch::WriteHeldRows(bool forget)
{
    Write();
    if (!forget)
        return;
    m_nNextID = 0;
    // Only a registered holder keeps a statement: the transaction's end gives it back, before
    // the connection may be closed.
    GiveBackStatement();
    Unregister();
}

// Rows still held are dropped here, not written, so a commit has to write them before it reaches
// this point. The next key is dropped too, since it was known only under this transaction's write
// lock.
void CInsertBatch::EndTransaction()
{
    m_nRows = 0;
    m_nNextID = 0;
    // The connection goes back to the pool: the statement waits in its cache.
    GiveBackStatement();
}

// Does nothing when no statement is held, so the several paths that end a batch may each call it.
// The statement is reset before it goes back, and the key must match the one TakeStatement used
// for its lookup, including the capacity.
void CInsertBatch::GiveBackStatement()
{
    if (m_oInsert.IsClosed())
        return;
    m_oInsert.Reset();
    m_pTablePeer->GetDatabase()->ReleaseStatement(m_oInsert.ReleaseStatement(), SQLiteCacheInsert,
                                                  BATCH_STATEMENT_KEY, m_nCapacity, 0,
                                                  m_pTablePeer);
}

// ---- the cursor ---------------------------------------------------------------------------

CIteratorPeerSQLite::CIteratorPeerSQLite(CTablePeerSQLite* table, int index, CTransaction* txn,
                                         bool keepKeys)
    : CSQLGenerator(table->GetSQLDialect()), m_pTablePeer(table), m_pTxn(txn), m_nIndex(index),
      m_pFields(table->GetMainTable()->GetFieldDefs()),
      m_nFieldCount(table->GetMainTable()->GetFieldCount()),
      m_bAutoIncrement(table->GetMainTable()->GetFileDef()->m_bAutoIncrement), m_bKeepKeys(keepKeys)
{
    table->GetDatabase()->IncrementActiveObjects();
    // The generated statements read and write the table alone; a stored query may read others.
    for (CQuery* query : {&m_oInsert, &m_oUpdate, &m_oUpdateKept, &m_oDelete})
        query->SetOwner(table);
    if (!IsStoredQueryIndex())
        m_oQuery.SetOwner(table);
}

// The insert and update statements return to the cache under the fixed keys that DB_Add and
// TakeUpdate look up. GiveBackCurrent then returns the read statement and the walk connection. The
// active-object count drops last, when nothing borrowed by this cursor is still out.
CIteratorPeerSQLite::~CIteratorPeerSQLite()
{
    CDatabaseSQLite* db = m_pTablePeer->GetDatabase();
    db->ReleaseStatement(m_oInsert.ReleaseStatement(), SQLiteCacheInsert, 0, 0, 0, m_pTablePeer);
    db->ReleaseStatement(m_oUpdate.ReleaseStatement(), SQLiteCacheUpdate, 0, 0, 0, m_pTablePeer);
    db->ReleaseStatement(m_oUpdateKept.ReleaseStatement(), SQLiteCacheUpdateKept, 0, 0, 0,
                         m_pTablePeer);
    GiveBackCurrent();
    if (m_pFilterRecord)
        m_pFilterRecord->Delete();
    db->DecrementActiveObjects();
}

CTable* CIteratorPeerSQLite::GetTable() const
{
    return m_pTablePeer->GetMainTable();
}

sqlite3* CIteratorPeerSQLite::Connection() const
{
    return m_pTablePeer->GetConnection(m_pTxn);
}

// Inside a transaction everything runs on its connection, where its own uncommitted rows are
// visible. Outside one, only the plain equal lookup may use the shared connection, as DB_GetByKey
// resets it at once; anything that can stay positioned gets a walk connection. That one is
// borrowed on first need and kept until GiveBackCurrent.
sqlite3* CIteratorPeerSQLite::ConnectionFor(int kind)
{
    if (m_pTxn || (kind == QUERY_EQUAL && !IsStoredQueryIndex()))
        return Connection();
    if (!m_pWalkDB)
        m_pWalkDB = m_pTablePeer->GetDatabase()->TakeWalkHandle();
    return m_pWalkDB;
}

// Call this only after the read statement has left m_oQuery, since the statement belongs to this
// connection. Clearing the pointer makes ConnectionFor borrow a new one for the next walk.
void CIteratorPeerSQLite::ReleaseWalkConnection()
{
    if (!m_pWalkDB)
        return;
    m_pTablePeer->GetDatabase()->ReleaseWalkHandle(m_pWalkDB);
    m_pWalkDB = nullptr;
}

bool CIteratorPeerSQLite::IsStoredQueryIndex() const
{
    return GetTable()->GetIndexDefs()[m_nIndex].m_pszQueryName != nullptr;
}

void CIteratorPeerSQLite::Stat(TStatisticsUpdate update, unsigned int value)
{
    const TStatisticsCount counts[] = {{update, value}};
    Stats(counts, 1);
}

void CIteratorPeerSQLite::Stats(const TStatisticsCount* counts, size_t count)
{
    m_pTablePeer->GetDatabase()->UpdateStatistics(m_pTablePeer, counts, count, m_oStats);
}

// Looks at the first index alone, so a field that only a secondary index holds answers false. The
// update routines rely on this to bind key fields separately, after the fields being set.
bool CIteratorPeerSQLite::IsIndexField(int field) const
{
    const TIndexDef& primary = GetTable()->GetIndexDefs()[0];
    for (int k = 0; k < primary.m_nFieldCount; ++k)
        if (primary.m_anFields[k] == field)
            return true;
    return false;
}

// ---- statements ---------------------------------------------------------------------------

bool CIteratorPeerSQLite::CacheKindOf(int state, TSQLiteCacheType& kind, unsigned int& key2) const
{
    key2 = 0;
    // A stored query index has a single cache kind whatever read is asked for, with the index
    // number in the key telling several stored queries of one table apart.
    if (IsStoredQueryIndex())
    {
        kind = SQLiteCacheFirst;
        return true;
    }
    switch (state)
    {
    case QUERY_EQUAL:
        kind = SQLiteCacheEqual;
        return true;
    case QUERY_FIRST:
        kind = SQLiteCacheFirst;
        return true;
    case QUERY_GREATER_EQUAL:
        kind = SQLiteCacheAtOrAfter;
        return true;
    case QUERY_LESS_EQUAL:
        kind = SQLiteCacheAtOrBefore;
        return true;
    case QUERY_KEY_FILTER:
        if (m_eFilterType < KeyFilterEqual || m_eFilterType > KeyFilterLTE)
            return false;
        // The subtraction needs KeyFilterEqual to be 1 and the filter types to stand in the same
        // order as the cache kinds: type 2 gives 4 + 1 = 5. The field count goes into the key
        // because a filter on one field and one on two fields are different statements.
        kind = static_cast<TSQLiteCacheType>(SQLiteCacheFilterEQ + (m_eFilterType - 1));
        key2 = static_cast<unsigned int>(m_nFilterFields);
        return true;
    // Other states, among them the descending walk QUERY_LAST, have no cache kind. Their
    // statements are prepared anew each time and dropped afterwards.
    default:
        return false;
    }
}

// Ends whatever read is current and leaves the cursor unpositioned. The cache key is worked out
// from the held kind, the filter type and the filter field count, so a caller must come here
// before it changes the filter; changing it first would file the statement under a key that does
// not describe it. The walk statistics end first because they read the held kind, and the
// connection goes back last because the statement was on it.
void CIteratorPeerSQLite::GiveBackCurrent()
{
    EndScanStats();
    if (!m_oQuery.IsClosed())
    {
        TSQLiteCacheType kind;
        unsigned int key2 = 0;
        if (CacheKindOf(m_nHeldKind, kind, key2))
            m_pTablePeer->GetDatabase()->ReleaseStatement(m_oQuery.ReleaseStatement(), kind,
                                                          static_cast<unsigned int>(m_nIndex), key2,
                                                          m_nHeldTop, m_pTablePeer);
        else
            m_oQuery.TakeCachedStatement(nullptr);
    }
    ReleaseWalkConnection();
    m_nQueryState = 0;
    m_nHeldKind = 0;
}

void CIteratorPeerSQLite::CloseSteppedStatement()
{
    if (m_oQuery.IsExecuted())
        GiveBackCurrent();
}

// Makes m_oQuery hold the statement for the wanted read and binds it when a record is given. A
// forward or backward request keeps any statement already current, which is how a walk goes on
// from a keyed start. A bound request keeps a statement of the same kind without binding it again,
// so its caller must bind the new key itself or call GiveBackCurrent beforehand.
void CIteratorPeerSQLite::CheckQuery(TQueryType type, TRecordBase* record, bool forUpdate)
{
    int kind = type;
    if (type == QUERY_FORWARD || type == QUERY_BACKWARD)
    {
        // After DB_Add the cursor has no position, so stepping on is refused. DB_GetFirst clears
        // the state beforehand and may therefore start a walk right after an insert.
        if (m_nQueryState == QUERY_STATE_ADDED)
            throw EDatabaseError(GetTable(),
                                 CString(type == QUERY_FORWARD ? L"Invalid query state"
                                                               : L"Invalid query state(2)"));
        if (m_nQueryState != 0)
            return;
        kind = m_eFilterType != KeyFilterNone ? QUERY_KEY_FILTER
               : type == QUERY_FORWARD        ? QUERY_FIRST
                                              : QUERY_LAST;
    }
    else if (kind == m_nQueryState)
        return;
    GiveBackCurrent();
    if (kind == QUERY_KEY_FILTER &&
        (m_eFilterType < KeyFilterEqual || m_eFilterType > KeyFilterLTE))
        throw EDatabaseError(GetTable(), CString(L"Invalid db filter type"));
    sqlite3* db = ConnectionFor(kind);
    TSQLiteCacheType cacheKind;
    unsigned int key2 = 0;
    sqlite3_stmt* cached = nullptr;
    const unsigned int top = static_cast<unsigned int>(m_nTopCount);
    // The lookup names the connection because a prepared SQLite statement runs only on the
    // connection it was prepared on. The top count is in the key as well, since it goes into the
    // generated text.
    if (CacheKindOf(kind, cacheKind, key2))
        cached = m_pTablePeer->GetDatabase()->LookupStatement(
            db, cacheKind, static_cast<unsigned int>(m_nIndex), key2, top, m_pTablePeer);
    if (cached)
        m_oQuery.TakeCachedStatement(cached);
    else
    {
        CString sql = GenerateQuery(GetTable(), static_cast<TQueryType>(kind), m_nIndex,
                                    m_nTopCount, m_eFilterType, m_nFilterFields, forUpdate);
        Stat(kind == QUERY_KEY_FILTER ? STATS_FILTER_PREPARE
             : kind == QUERY_EQUAL    ? STATS_GET_EQUAL_PREPARE
                                      : STATS_SCAN_PREPARE);
        m_oQuery.Prepare(GetTable(), db, sql);
    }
    // The state and the held kind start equal but part later: DB_GetFirst and DB_ExecSP clear the
    // state while the statement is still held. The held kind and top count go on describing the
    // statement, so GiveBackCurrent can still file it correctly.
    m_nQueryState = kind;
    m_nHeldKind = kind;
    m_nHeldTop = top;
    // First and last walks have no key to bind. A null record means that the caller binds, as
    // StepKeyed does for lookups and stored queries.
    if (kind == QUERY_KEY_FILTER)
        BindFilter();
    else if (kind != QUERY_FIRST && kind != QUERY_LAST && record)
        BindIndexFields(m_oQuery, record, 0);
    if (IsStoredQueryIndex())
        m_nQueryState = QUERY_FIRST;
}

void CIteratorPeerSQLite::BindRecordField(CQuery& query, int parameter, int field,
                                          const TFieldDef* fields, const TRecordBase* record)
{
    const TFieldType type = fields[field].m_eType;
    if (type == Int64 || type > SHA256)
        throw EDatabaseError(GetTable(),
                             CString(L"Invalid column type when copying data to record"));
    const void* value = record->GetFieldAddress(field);
    if (field == 0 && m_bAutoIncrement && !m_bKeepKeys && (type == UInt16 || type == UInt32))
        value = nullptr; // SQLite assigns the next row identifier
    query.SetParameterData(parameter, type, value);
}

// Works out once per record class how its fields are bound, so that later rows of the class need
// no GetFieldAddress call for each field. With the base part at 1000 and a value at 1024 the
// offset is 24. A single value outside the object turns offsets off for the class, and DB_Add then
// passes a null base.
void CIteratorPeerSQLite::MakeInsertBinds(const TRecordBase* record)
{
    // As MakeReads takes the offsets: from the record's base part, for values inside the object.
    const CTable* table = GetTable();
    const TFieldDef* fields = table->GetFieldDefs();
    const int count = table->GetFieldCount();
    const std::uintptr_t size = record->GetRecordSize();
    const std::uintptr_t object =
        reinterpret_cast<std::uintptr_t>(dynamic_cast<const void*>(record));
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(record);
    bool inside = size != 0;
    std::vector<CQuery::TFieldBind> binds;
    binds.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const TFieldType type = fields[i].m_eType;
        if (type == Int64 || type > SHA256)
            throw EDatabaseError(GetTable(),
                                 CString(L"Invalid column type when copying data to record"));
        CQuery::TFieldBind bind{i, type};
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(record->GetFieldAddress(i));
        if (inside && value >= object && value - object < size)
            bind.m_nOffset = static_cast<std::ptrdiff_t>(value - base);
        else
            inside = false;
        binds.push_back(bind);
    }
    // The members are replaced only after every field was accepted, so an unsupported type leaves
    // the binds of the earlier class usable and still matched to m_pInsertClass.
    m_aInsertBinds = std::move(binds);
    m_pInsertClass = &typeid(*record);
    m_bInsertByOffset = inside;
}

void CIteratorPeerSQLite::BindIndexFields(CQuery& query, const TRecordBase* record, int offset)
{
    const TIndexDef& def = GetTable()->GetIndexDefs()[m_nIndex];
    const TFieldDef* fields = GetTable()->GetFieldDefs();
    for (int k = 0; k < def.m_nFieldCount; ++k)
    {
        const int field = def.m_anFields[k];
        query.SetParameterData(offset + k + 1, fields[field].m_eType,
                               record->GetFieldAddress(field));
    }
}

// Binds the leading filter fields from the cursor's own copy of the filter record. The caller may
// therefore change its record during the walk, and in fact does when the walk reads its rows into
// it.
void CIteratorPeerSQLite::BindFilter()
{
    const TIndexDef& def = GetTable()->GetIndexDefs()[m_nIndex];
    const TFieldDef* fields = GetTable()->GetFieldDefs();
    for (int k = 0; k < m_nFilterFields; ++k)
    {
        const int field = def.m_anFields[k];
        if (!IsFilterType(fields[field].m_eType))
            throw EDatabaseError(GetTable(),
                                 CString(L"Invalid column type when setting key filter"));
        m_oQuery.SetParameterData(k + 1, fields[field].m_eType,
                                  m_pFilterRecord->GetFieldAddress(field));
    }
}

void CIteratorPeerSQLite::MakeReads(TRecordBase* record, std::uint64_t wanted)
{
    const int* columns = m_pTablePeer->GetColumnIndexes();
    // The values are found by their offsets when each lies inside the record object: then
    // they are at the same place in every record of its class. The offsets are taken from
    // the record's base part, which lies at the same place in the object too.
    const std::uintptr_t size = record->GetRecordSize();
    const std::uintptr_t object = reinterpret_cast<std::uintptr_t>(dynamic_cast<void*>(record));
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(record);
    bool inside = size != 0;
    m_aReads.clear();
    // Bit i of the mask asks for field i and a mask of 0 asks for all. A mask of 5 reads fields 0
    // and 2, plus every field from 64 up, which has no bit of its own. The test for 64 must stay
    // before the shift, because shifting a 64-bit value by 64 or more is undefined.
    for (int i = 0; i < m_nFieldCount; ++i)
        if (wanted == 0 || i >= 64 || (wanted >> i & 1u) != 0)
        {
            CQuery::TColumnRead read{i, columns[i], m_pFields[i].m_eType};
            const std::uintptr_t value =
                reinterpret_cast<std::uintptr_t>(record->GetFieldAddress(i));
            if (inside && value >= object && value - object < size)
                read.m_nOffset = static_cast<std::ptrdiff_t>(value - base);
            else
                inside = false;
            m_aReads.push_back(read);
        }
    m_nReadsMask = wanted;
    m_pReadsClass = &typeid(*record);
    m_bReadsByOffset = inside;
}

inline bool CIteratorPeerSQLite::StepInto(TRecordBase* record, bool* dirty, bool overlayPending,
                                          std::uint64_t wanted)
{
    // The read plan fits one record class and one field mask, so either of them changing builds a
    // new one. Comparing the address of the type information keeps this check cheap enough for
    // every row.
    if (&typeid(*record) != m_pReadsClass || wanted != m_nReadsMask)
        MakeReads(record, wanted);
    char* const base = m_bReadsByOffset ? reinterpret_cast<char*>(record) : nullptr;
    if (!m_oQuery.StepRow(record, m_aReads.data(), m_aReads.size(), base))
        return false;
    // Pending updates live in a transaction's cache: outside one there are none.
    const bool replaced =
        overlayPending && m_pTxn && m_pTablePeer->CheckForDirtyCache(m_pTxn, record);
    if (dirty)
        *dirty = replaced;
    return true;
}

// The record is both input and output: its key fields are bound first and the row found then
// overwrites it. When the caller has already seen that the cache holds nothing for the key, the
// overlay with pending updates is skipped. The statement is left positioned for a caller that
// walks on.
bool CIteratorPeerSQLite::StepKeyed(TRecordBase* record, bool cacheRow, bool cacheMissed)
{
    m_oQuery.Reset();
    BindIndexFields(m_oQuery, record, 0);
    bool dirty = false;
    if (!StepInto(record, &dirty, !cacheMissed))
        return false;
    // A row replaced by a pending update is the transaction's, not yet SQLite's.
    if (cacheRow && !dirty && m_pTablePeer->IsCacheEnabled())
        m_pTablePeer->SavedCachedRecord(m_pTxn, record, false);
    return true;
}

// A lookup that throws is still counted, but without a time. The rows entry stands last in the
// array, so a lookup that finds nothing leaves it out by passing 2 entries instead of 3.
bool CIteratorPeerSQLite::CountedLookup(TRecordBase* record, bool cacheRow, bool cacheMissed)
{
    ResetTimer();
    bool row = false;
    try
    {
        row = StepKeyed(record, cacheRow, cacheMissed);
    }
    catch (...)
    {
        Stat(STATS_GET_EQUAL);
        throw;
    }
    const TStatisticsCount counts[] = {
        {STATS_GET_EQUAL, 0}, {STATS_GET_EQUAL_TIME, GetTimer()}, {STATS_GET_EQUAL_ROWS, 0}};
    Stats(counts, row ? 3 : 2);
    return row;
}

template <typename TWrite>
void CIteratorPeerSQLite::CountedWrite(TStatisticsUpdate counter, TStatisticsUpdate timeCounter,
                                       TWrite&& write)
{
    ResetTimer();
    try
    {
        write();
    }
    catch (...)
    {
        Stat(counter);
        throw;
    }
    const TStatisticsCount counts[] = {{counter, 0}, {timeCounter, GetTimer()}};
    Stats(counts, 2);
}

void CIteratorPeerSQLite::WriteHeldRows()
{
    // The rows another cursor added since the walk began are there for its next step, as
    // they are when written at once.
    if (m_pTxn && CHeldRows::AnyRegistered())
        CHeldRows::WriteAllOn(Connection(), IsStoredQueryIndex() ? nullptr : m_pTablePeer, false);
}

// Moves updates that so far exist only in the cache into SQLite. Reads by a secondary index, a
// range or a stored query need this first, because SQLite chooses and orders rows by its stored
// values. An equal lookup by primary key can do without, as StepInto lays the pending copy over
// the row.
void CIteratorPeerSQLite::FlushPending()
{
    m_pTablePeer->FlushCachedUpdates(m_pTxn);
}

// ---- positioning --------------------------------------------------------------------------

void CIteratorPeerSQLite::DB_AddNew()
{
    // Only marks the cursor: the next DB_Update sees the flag, clears it and inserts the record
    // instead of updating one.
    m_bAddNew = true;
    CloseSteppedStatement();
}

bool CIteratorPeerSQLite::DB_GetFirst(TRecordBase* record, bool forUpdate)
{
    if (IsStoredQueryIndex())
        throw EDatabaseError(GetTable(),
                             CString(L"Trying to GetFirst on a Stored Procedure index"));
    // Clearing the state makes CheckQuery choose the walk afresh. Otherwise it would keep a lookup
    // statement as current, or throw after an insert.
    m_nQueryState = 0;
    CloseSteppedStatement();
    FlushPending();
    CheckQuery(QUERY_FORWARD, record, forUpdate);
    m_oQuery.Reset();
    Stat(m_nHeldKind == QUERY_KEY_FILTER ? STATS_FILTER : STATS_SCAN);
    BeginScanStats();
    const bool row = StepInto(record, nullptr, true, WalkFields(forUpdate));
    if (row)
        ++m_nScanRows;
    else
        EndScanStats();
    // With a top count of 1 there is no further row to fetch, so the statement is reset now and
    // does not stay standing on its row with a read snapshot open.
    if (m_nTopCount == 1 && m_oQuery.IsExecuted())
    {
        EndScanStats();
        m_oQuery.Reset();
    }
    return row;
}

bool CIteratorPeerSQLite::DB_GetNext(TRecordBase* record, bool forUpdate)
{
    // A walk under way keeps its statement (what CheckQuery finds for it).
    if (m_nQueryState == 0 || m_nQueryState == QUERY_STATE_ADDED)
        StartNext(record, forUpdate);
    else
        WriteHeldRows();
    if (StepInto(record, nullptr, true, WalkFields(forUpdate)))
    {
        ++m_nScanRows;
        return true;
    }
    EndNext();
    return false;
}

void CIteratorPeerSQLite::StartNext(TRecordBase* record, bool forUpdate)
{
    if (m_nQueryState == 0)
        BeginScanStats();
    CheckQuery(QUERY_FORWARD, record, forUpdate);
}

void CIteratorPeerSQLite::EndNext()
{
    EndScanStats();
    // A finished walk from the start gives its walk connection back for other cursors: a
    // GetNext after it starts the same walk afresh either way. Walks from a bound key keep
    // their statement, which such a GetNext runs again.
    if (m_pWalkDB && !IsStoredQueryIndex() &&
        (m_nHeldKind == QUERY_FIRST || m_nHeldKind == QUERY_KEY_FILTER))
        GiveBackCurrent();
    else if (m_oQuery.IsExecuted())
        m_oQuery.Reset();
}

// A walk still being timed is closed first, so one that was abandoned halfway is counted with the
// rows it did deliver.
void CIteratorPeerSQLite::BeginScanStats()
{
    EndScanStats();
    m_bScanTiming = true;
    m_nScanRows = 0;
    ResetTimer();
}

void CIteratorPeerSQLite::EndScanStats()
{
    // Rows and time of a walk are counted once when it ends, not at every row.
    if (!m_bScanTiming)
        return;
    m_bScanTiming = false;
    const bool filtered = m_nHeldKind == QUERY_KEY_FILTER;
    CDatabaseSQLite* db = m_pTablePeer->GetDatabase();
    if (m_nScanRows)
        db->UpdateStatistics(m_pTablePeer, filtered ? STATS_FILTER_ROWS : STATS_SCAN_ROWS,
                             m_nScanRows);
    db->UpdateStatistics(m_pTablePeer, filtered ? STATS_FILTER_TIME : STATS_SCAN_TIME, GetTimer());
    m_nScanRows = 0;
}

bool CIteratorPeerSQLite::DB_GetLast(TRecordBase* record, bool forUpdate)
{
    if (IsStoredQueryIndex())
        return false;
    // Always the descending walk, whatever statement an earlier call left current.
    if (m_nQueryState != QUERY_LAST || m_eFilterType != KeyFilterNone)
        GiveBackCurrent();
    FlushPending();
    CheckQuery(QUERY_BACKWARD, record, forUpdate);
    m_oQuery.Reset();
    return StepInto(record, nullptr, true, WalkFields(forUpdate));
}

// Steps whatever statement is current, so the direction is that statement's own. On an
// unpositioned cursor without a filter CheckQuery picks the descending walk, and the first call
// delivers the last row.
bool CIteratorPeerSQLite::DB_GetPrevious(TRecordBase* record, bool forUpdate)
{
    CheckQuery(QUERY_BACKWARD, record, forUpdate);
    WriteHeldRows();
    const bool row = StepInto(record, nullptr, true, WalkFields(forUpdate));
    if (!row && m_oQuery.IsExecuted())
        m_oQuery.Reset();
    return row;
}

void CIteratorPeerSQLite::InitialCacheLoad(TRecordBase* record)
{
    unsigned int rows = 0;
    {
        CQuery count;
        count.Prepare(GetTable(), m_pTablePeer->GetDatabase()->GetDB(),
                      CString(L"SELECT COUNT(*) FROM ") +
                          PreprocessIdentifier(m_pTablePeer->GetName()));
        if (count.MoveNext())
            count.GetColumnData(0, UInt32, &rows);
    }
    CDatabaseSQLite* db = m_pTablePeer->GetDatabase();
    // Old entries go before the size is judged, so the cache is never marked full on top of stale
    // rows. 999 rows are still loaded whole; 1000 are not, and the table is then marked as not
    // fully loaded, which makes a cache miss go on to SQLite.
    m_pTablePeer->RemoveCacheEntries(nullptr);
    // A load into a committed set that may not be filled would answer misses wrongly.
    if (rows > FULL_LOAD_LIMIT || !db->IsCommittedCachingEnabled())
    {
        m_pTablePeer->HaveFullyLoadedCache(false);
        return;
    }
    // The load walks through a copy because the caller's record holds the key it is about to look
    // up.
    TRecordBase* scratch = record->Clone();
    // The cache holds whole records.
    const std::uint64_t readFields = m_nReadFields;
    m_nReadFields = 0;
    db->BeginCacheLoad(m_pTablePeer);
    try
    {
        for (bool row = DB_GetFirst(scratch, false); row; row = DB_GetNext(scratch, false))
            m_pTablePeer->SavedCachedRecord(nullptr, scratch, false);
    }
    catch (...)
    {
        db->EndCacheLoad(m_pTablePeer);
        scratch->Delete();
        m_nReadFields = readFields;
        throw;
    }
    db->EndCacheLoad(m_pTablePeer);
    scratch->Delete();
    m_nReadFields = readFields;
    // Asked again after the walk: if caching of committed rows went off meanwhile, rows may be
    // absent, and a full mark would turn their misses into "no such record".
    m_pTablePeer->HaveFullyLoadedCache(db->IsCommittedCachingEnabled());
}

bool CIteratorPeerSQLite::DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater)
{
    if (IsStoredQueryIndex())
        throw EDatabaseError(GetTable(),
                             CString(L"Trying to GetByKey on a Stored Procedure index"));
    bool cacheMissed = false; // no entry of the key, pending or not, in the cache
    if (m_nIndex == 0 && m_bUseCache && !forUpdate && !orGreater && m_pTablePeer->IsCacheEnabled())
    {
        if (!m_pTxn && m_pTablePeer->NeedInitialCacheLoad())
            InitialCacheLoad(record);
        if (TRecordBase* hit = m_pTablePeer->LookupCachedRecord(m_pTxn, record, false))
        {
            // A hit may be the mark of a record deleted in the cache. It counts as a hit but
            // answers false, without asking SQLite.
            ++m_nCacheHits;
            Stat(STATS_GET_EQUAL_CACHED);
            return hit != DELETED_RECORD;
        }
        if (m_pTablePeer->IsCacheFullyLoaded())
            return false;
        cacheMissed = true;
        // Only misses outside a transaction advance this counter. It is compared before it is
        // raised, so the 101st miss is the one that judges the hits. The result then holds for
        // this cursor alone.
        if (!m_pTxn && m_nCacheLookups++ >= CACHE_LOOKUP_WINDOW)
        {
            if (m_nCacheHits > CACHE_MIN_HITS)
                m_nCacheHits = m_nCacheLookups = 0;
            else
                m_bUseCache = false;
        }
    }
    else if (m_nIndex == 0 && forUpdate && !orGreater && m_pTxn && m_pTablePeer->IsCacheEnabled())
    {
        // A locked read takes no lock of its own here: the transaction holds SQLite's write
        // lock from BEGIN on. The row it would read is replaced by the transaction's pending
        // copy when there is one, so that copy is the answer; without one the row read needs
        // no second look for it.
        if (m_pTablePeer->LookupCachedRecord(m_pTxn, record, true) != nullptr)
        {
            Stat(STATS_GET_EQUAL_CACHED);
            return true;
        }
        cacheMissed = true;
    }
    // A lookup statement of the same kind that is not positioned is bound again, not
    // exchanged through the statement cache.
    CloseSteppedStatement();
    if (m_nIndex != 0 || orGreater)
        FlushPending();
    // StepKeyed binds the key, so the statement is not bound here as well.
    CheckQuery(orGreater ? QUERY_GREATER_EQUAL : QUERY_EQUAL, nullptr, forUpdate);
    const bool cacheRow = m_bUseCache && m_bStoreReads;
    // The statement stays positioned after an at-or-after read, so DB_GetNext can walk on from the
    // row found. The equal lookup below is reset instead, which keeps no snapshot standing on a
    // connection that other reads share.
    if (orGreater)
        return StepKeyed(record, cacheRow, cacheMissed);
    const bool row = CountedLookup(record, cacheRow, cacheMissed);
    m_oQuery.Reset();
    return row;
}

bool CIteratorPeerSQLite::DB_ExecSP(TRecordBase* record, int)
{
    if (!IsStoredQueryIndex())
        throw EDatabaseError(GetTable(),
                             CString(L"Trying to Execute a Stored Procedure on a normal index"));
    CloseSteppedStatement();
    m_nQueryState = 0;
    CheckQuery(QUERY_EQUAL, nullptr, m_pTxn != nullptr); // bound by StepKeyed
    // Preparing the statement ran nothing yet, so flushing here is early enough for the query to
    // see the pending updates. The statement is not reset after its first row, and DB_GetNext
    // fetches the remaining ones.
    FlushPending();
    return CountedLookup(record, true, false);
}

void CIteratorPeerSQLite::DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type)
{
    const TIndexDef& def = GetTable()->GetIndexDefs()[m_nIndex];
    const TFieldDef* fields = GetTable()->GetFieldDefs();
    // All checks come before the first change, so a refused filter leaves the previous filter and
    // its walk as they were.
    if (fieldCount < 1 || fieldCount > def.m_nFieldCount)
        throw EDatabaseError(GetTable(), CString(L"Invalid field count of a key filter"));
    for (int k = 0; k < fieldCount; ++k)
        if (!IsFilterType(fields[def.m_anFields[k]].m_eType))
            throw EDatabaseError(GetTable(), CString(L"Invalid column type for key filter"));
    // Has to run while the old filter type and field count are still set, as they form the key
    // under which the old statement is cached.
    GiveBackCurrent();
    m_eFilterType = type;
    m_nFilterFields = fieldCount;
    m_nTopCount = 0;
    if (m_pFilterRecord)
        m_pFilterRecord->Delete();
    m_pFilterRecord = record->Clone();
}

void CIteratorPeerSQLite::DB_KeyFilterReset()
{
    GiveBackCurrent();
    m_nTopCount = 0;
    m_eFilterType = KeyFilterNone;
    m_nFilterFields = 0;
    if (m_pFilterRecord)
        m_pFilterRecord->Delete();
    m_pFilterRecord = nullptr;
}

void CIteratorPeerSQLite::DB_SetTopCount(int count)
{
    // The held statement was made for the old top count, so it goes back and the next read takes
    // or prepares one for the new count.
    GiveBackCurrent();
    m_nTopCount = count < 0 ? 0 : count;
}

bool CIteratorPeerSQLite::DB_GetLTE(TRecordBase* record, bool forUpdate)
{
    if (IsStoredQueryIndex())
        return false;
    // Needed even when the last read was of this same kind: CheckQuery would keep that statement
    // with the old key bound to it and simply step on.
    GiveBackCurrent();
    FlushPending();
    CheckQuery(QUERY_LESS_EQUAL, record, forUpdate);
    return StepInto(record);
}

// ---- writing ------------------------------------------------------------------------------

void CIteratorPeerSQLite::DB_Add(TRecordBase* record, bool)
{
    if (!m_pTxn)
        throw EDatabaseError(GetTable(), CString(L"Need transaction for adding records"));
    sqlite3* db = Connection();
    if (&typeid(*record) != m_pInsertClass)
        MakeInsertBinds(record);
    // A record without fields has no first type; Int64 stands in because it is neither of the two
    // types SQLite may number.
    const TFieldType first = m_aInsertBinds.empty() ? Int64 : m_aInsertBinds[0].m_eType;
    const bool assigned = m_bAutoIncrement && !m_bKeepKeys && (first == UInt16 || first == UInt32);
    const char* const base = m_bInsertByOffset ? reinterpret_cast<const char*>(record) : nullptr;
    const bool batch = assigned && IsBatchable();
    // The batch belongs to one connection. The cursor keeps its pointer between rows and asks the
    // table peer again only when the connection differs.
    if (batch && (m_pBatch == nullptr || m_pBatch->GetDB() != db))
        m_pBatch = m_pTablePeer->BatchFor(db);
    if (batch && m_pBatch->IsCounting())
    {
        CountedWrite(STATS_INSERT, STATS_INSERT_TIME,
                     [&]
                     {
                         const size_t columns = m_aInsertBinds.size();
                         if (m_pBatch->NeedsStatement(columns))
                             m_pBatch->TakeStatement(columns,
                                                     GenerateInsertQuery(GetTable(), false));
                         auto* key = static_cast<unsigned int*>(record->GetFieldAddress(0));
                         // The caller sees the new key at once although the row is only held. If
                         // binding fails the earlier key is put back, so the record does not keep
                         // a key that no row uses.
                         const unsigned int given = *key;
                         *key = m_pBatch->NextID();
                         try
                         {
                             m_pBatch->Add(record, m_aInsertBinds.data(), columns, base);
                         }
                         catch (...)
                         {
                             *key = given;
                             throw;
                         }
                         m_pBatch->WriteIfFull();
                     });
    }
    else
    {
        if (m_oInsert.IsClosed())
        {
            if (sqlite3_stmt* cached = m_pTablePeer->GetDatabase()->LookupStatement(
                    db, SQLiteCacheInsert, 0, 0, 0, m_pTablePeer))
                m_oInsert.TakeCachedStatement(cached);
            else
            {
                m_oInsert.Prepare(GetTable(), db, GenerateInsertQuery(GetTable(), false));
                Stat(STATS_INSERT_PREPARE);
            }
        }
        m_oInsert.Reset();
        m_oInsert.BindRow(record, m_aInsertBinds.data(), m_aInsertBinds.size(), base, assigned);
        CountedWrite(STATS_INSERT, STATS_INSERT_TIME, [&] { m_oInsert.MoveNext(); });
        if (m_bAutoIncrement)
        {
            // SQLite reports the last insert on the connection, so this must be read before
            // anything else is inserted on it.
            const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);
            *static_cast<unsigned int*>(record->GetFieldAddress(0)) =
                static_cast<unsigned int>(rowid);
            // The transaction holds the write lock: the keys after this one are known.
            if (batch)
                m_pBatch->Inserted(rowid);
        }
    }
    // The order matters: GiveBackCurrent sets the state to 0, so the added state can only be set
    // after it.
    GiveBackCurrent();
    m_nQueryState = QUERY_STATE_ADDED;
    if (m_pTablePeer->IsCacheEnabled() && KeepsInsertedRow(record))
        m_pTablePeer->SavedCachedRecord(m_pTxn, record, false);
}

// Decides once per cursor whether inserts may be held back. A held row reaches SQLite later, so a
// duplicate key would be reported at some other call. That cannot happen when each unique index
// contains the freshly numbered field 0: unique (name, id) qualifies, unique (name) alone does
// not. The answer is set to no first, so every early return leaves it there.
bool CIteratorPeerSQLite::IsBatchable()
{
    if (m_nBatchable >= 0)
        return m_nBatchable == 1;
    m_nBatchable = 0;
    if (m_nFieldCount < 1 || m_pFields[0].m_eType != UInt32)
        return false;
    for (const TIndexDef* index = GetTable()->GetIndexDefs();
         index->m_nFieldCount != 0 || index->m_pszQueryName != nullptr; ++index)
    {
        if (index->m_pszQueryName != nullptr || index->m_bDuplicates)
            continue;
        bool key = false;
        for (int k = 0; k < index->m_nFieldCount; ++k)
            key = key || index->m_anFields[k] == 0;
        if (!key)
            return false;
    }
    m_nBatchable = 1;
    return true;
}

// Unused key places stay 0. The caller must have checked that the table is cached, since the key
// fields are read as 32-bit values without a look at their types, and a transaction must be set.
bool CIteratorPeerSQLite::KeepsInsertedRow(TRecordBase* record) const
{
    // A cached table's keys are the UInt32 fields of its first index, one to three of them.
    const TIndexDef& primary = GetTable()->GetIndexDefs()[0];
    unsigned int keys[3] = {};
    const int depth = primary.m_nFieldCount < 3 ? primary.m_nFieldCount : 3;
    for (int k = 0; k < depth; ++k)
        keys[k] = *static_cast<const unsigned int*>(record->GetFieldAddress(primary.m_anFields[k]));
    return m_pTablePeer->GetDatabase()->KeepsInsertedRecord(m_pTxn->GetPeer(), m_pTablePeer, keys,
                                                            depth);
}

void CIteratorPeerSQLite::DB_Update(TRecordBase* record, bool forUpdate, bool writeThrough)
{
    if (!m_pTxn)
        throw EDatabaseError(GetTable(), CString(L"Need transaction for updating records"));
    if (m_bAddNew)
    {
        m_bAddNew = false;
        DB_Add(record, forUpdate);
        return;
    }
    // The update only becomes a pending cache entry here. SQLite gets it with a later flush, so a
    // row that no longer exists is not noticed at this call.
    if (!writeThrough && m_pTablePeer->IsCacheEnabled() && m_bUseCache)
    {
        m_pTablePeer->SavedCachedRecord(m_pTxn, record, true);
        Stat(STATS_UPDATE_CACHED);
        return;
    }
    // The fields of the other indexes rarely change in an update: while they hold, SQLite need
    // not rewrite those indexes' entries of the row.
    const bool tryKept = HasKeptUpdate() && m_pTablePeer->WantsKeptUpdate();
    // The statement is taken before the timed part, so preparing it does not count as update time.
    // RunFullUpdate takes the full one itself when the kept update matched nothing.
    if (tryKept)
        TakeUpdate(m_oUpdateKept, SQLiteCacheUpdateKept, true);
    else
        TakeUpdate(m_oUpdate, SQLiteCacheUpdate, false);
    bool done = false;
    CountedWrite(STATS_UPDATE, STATS_UPDATE_TIME,
                 [&]
                 {
                     if (tryKept)
                     {
                         done = RunKeptUpdate(record);
                         m_pTablePeer->CountKeptUpdate(!done);
                     }
                     if (!done)
                         RunFullUpdate(record);
                 });
    // Exactly one row has to change. None means that the row with this primary key is not there,
    // which the kept update alone could not tell from a changed indexed field.
    if (!done && m_oUpdate.GetAffectedRowCount() != 1)
        throw EDatabaseError(GetTable(), CString(L"Update concurrency problem"));
    if (!writeThrough && m_pTablePeer->IsCacheEnabled())
        m_pTablePeer->SavedCachedRecord(m_pTxn, record, false);
}

// Splits the non-key fields once: those in no other index are set, those in one are only compared.
// With fields 0 to 4, primary key (0) and a second index on (2), fields 1, 3 and 4 are set and 2
// is kept. If either group is empty there is nothing to gain and only the full update is used.
// State 0 means undecided, 1 no, 2 yes.
bool CIteratorPeerSQLite::HasKeptUpdate()
{
    if (m_nKeptState != 0)
        return m_nKeptState == 2;
    m_nKeptState = 1;
    const TIndexDef* indexes = GetTable()->GetIndexDefs();
    const int count = GetTable()->GetFieldCount();
    std::vector<int> set;
    std::vector<int> kept;
    for (int i = 0; i < count; ++i)
    {
        if (IsIndexField(i))
            continue;
        bool indexed = false;
        for (int x = 1; !indexed && indexes[x].m_nFieldCount != 0; ++x)
        {
            if (indexes[x].m_pszQueryName != nullptr)
                continue;
            for (int k = 0; k < indexes[x].m_nFieldCount; ++k)
                indexed = indexed || indexes[x].m_anFields[k] == i;
        }
        (indexed ? kept : set).push_back(i);
    }
    if (set.empty() || kept.empty())
        return false;
    m_anSet = std::move(set);
    m_anKept = std::move(kept);
    m_nKeptState = 2;
    return true;
}

// A statement already held by the cursor stays. The kept variant needs m_anSet and m_anKept
// filled, so HasKeptUpdate must have answered true before.
void CIteratorPeerSQLite::TakeUpdate(CQuery& query, TSQLiteCacheType kind, bool kept)
{
    if (!query.IsClosed())
        return;
    sqlite3* db = Connection();
    if (sqlite3_stmt* cached =
            m_pTablePeer->GetDatabase()->LookupStatement(db, kind, 0, 0, 0, m_pTablePeer))
        query.TakeCachedStatement(cached);
    else
    {
        query.Prepare(GetTable(), db,
                      kept ? GenerateKeptUpdateQuery(GetTable(), m_anSet, m_anKept)
                           : GenerateUpdateQuery(GetTable()));
        Stat(STATS_UPDATE_PREPARE);
    }
}

// Parameters run as set fields, primary key, kept fields. In a table where 1, 3 and 4 are set and
// 2 is kept, these are parameters 1 to 3, then key 0 as 4 and field 2 as 5. False means that no
// row had both this key and these indexed values, and DB_Update then runs the full update.
bool CIteratorPeerSQLite::RunKeptUpdate(const TRecordBase* record)
{
    m_oUpdateKept.Reset();
    const TFieldDef* fields = GetTable()->GetFieldDefs();
    int parameter = 1;
    for (int field : m_anSet)
        BindRecordField(m_oUpdateKept, parameter++, field, fields, record);
    const TIndexDef& primary = GetTable()->GetIndexDefs()[0];
    for (int k = 0; k < primary.m_nFieldCount; ++k)
    {
        const int field = primary.m_anFields[k];
        m_oUpdateKept.SetParameterData(parameter++, fields[field].m_eType,
                                       record->GetFieldAddress(field));
    }
    for (int field : m_anKept)
        BindRecordField(m_oUpdateKept, parameter++, field, fields, record);
    m_oUpdateKept.MoveNext();
    return m_oUpdateKept.GetAffectedRowCount() == 1;
}

// Binds all non-key fields in field order and then the primary key: with key (0) and fields 1 to
// 4, the key is parameter 5. The list of non-key fields is built on first use and kept for the
// cursor's life. DB_Update checks the number of rows changed.
void CIteratorPeerSQLite::RunFullUpdate(const TRecordBase* record)
{
    TakeUpdate(m_oUpdate, SQLiteCacheUpdate, false);
    m_oUpdate.Reset();
    if (!m_bNonKeyKnown)
    {
        const int count = GetTable()->GetFieldCount();
        for (int i = 0; i < count; ++i)
            if (!IsIndexField(i))
                m_anNonKey.push_back(i);
        m_bNonKeyKnown = true;
    }
    const TFieldDef* fields = GetTable()->GetFieldDefs();
    int parameter = 1;
    for (int field : m_anNonKey)
        BindRecordField(m_oUpdate, parameter++, field, fields, record);
    const TIndexDef& primary = GetTable()->GetIndexDefs()[0];
    for (int k = 0; k < primary.m_nFieldCount; ++k)
    {
        const int field = primary.m_anFields[k];
        m_oUpdate.SetParameterData(parameter++, fields[field].m_eType,
                                   record->GetFieldAddress(field));
    }
    m_oUpdate.MoveNext();
}

void CIteratorPeerSQLite::DB_Delete(TRecordBase* record)
{
    if (!m_pTxn)
        throw EDatabaseError(GetTable(), CString(L"Need transaction for deleting records"));
    // The delete statement is prepared once for the cursor and does not pass through the statement
    // cache, unlike inserts and updates.
    if (m_oDelete.IsClosed())
    {
        m_oDelete.Prepare(GetTable(), Connection(), GenerateDeleteQuery(GetTable()));
        Stat(STATS_DELETE_PREPARE);
    }
    CountedWrite(STATS_DELETE, STATS_DELETE_TIME,
                 [&]
                 {
                     m_oDelete.Reset();
                     const TIndexDef& primary = GetTable()->GetIndexDefs()[0];
                     for (int k = 0; k < primary.m_nFieldCount; ++k)
                     {
                         const int field = primary.m_anFields[k];
                         m_oDelete.SetParameterData(k + 1,
                                                    GetTable()->GetFieldDefs()[field].m_eType,
                                                    record->GetFieldAddress(field));
                     }
                     m_oDelete.MoveNext();
                 });
    // The mark left in the cache lets a later DB_GetByKey in the transaction answer that the
    // record is gone, and replaces a cached copy that would otherwise still be found.
    if (m_pTablePeer->IsCacheEnabled())
        m_pTablePeer->CacheDeletedRecord(m_pTxn, record);
    if (m_oDelete.GetAffectedRowCount() != 1)
        throw EDatabaseError(GetTable(), CString(L"Delete concurrency problem"));
}

void CIteratorPeerSQLite::DB_BypassCache()
{
    // Outside a transaction the cache is left alone. Inside one it is still consulted, as the
    // transaction's pending updates are found through it, but rows read from the engine are
    // no longer stored in it.
    if (!m_pTxn)
        m_bUseCache = false;
    else
        m_bStoreReads = false;
}

void CIteratorPeerSQLite::DB_ClearRecord(TRecordBase* record)
{
    CTable::ClearRecord(GetTable()->GetFieldDefs(), record);
}

} // namespace TARNIX::VDB
