/*
 * Ties one table definition to its stored SQLite table and to the record cache kept by the
 * database object. Opening creates the table or matches its columns to the fields, and the
 * resulting maps, one entry per field, serve field names and the schema rows written inside a
 * transaction. Insert batches are kept one per connection, and closing writes their rows before
 * statements and cache entries are let go. The cache half must be set up by EnableCaching first:
 * it decides how many key values a record has, and every later lookup, save or delete mark picks
 * its call by that number.
 */
#include "vdb/VDBSQLiteTable.h"

#include <sqlite3.h>

#include <exception>
#include <memory>

#include "vcm/VCMMutex.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteIterator.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CAutoMutex;
using VCM::CString;

namespace
{

// Stored queries and the end marker come after the real indexes.
int LeadingIndexCount(const TIndexDef* defs)
{
    // Counting ends at the first stored query or at the end marker, whose field count is 0. Two
    // indexes, a stored query and the marker give 2; an index declared behind a stored query would
    // not be counted.
    int count = 0;
    while (defs[count].m_nFieldCount != 0 && defs[count].m_pszQueryName == nullptr)
        ++count;
    return count;
}

// SQLite adds a NOT NULL column to a table that has rows only with a default.
CString WithDefault(const CString& declaration, TFieldType type)
{
    // Only NOT NULL needs a default; a nullable column is left as declared, and existing rows read
    // NULL there.
    if (declaration.Find(L"NOT NULL") < 0)
        return declaration;
    switch (type)
    {
    case String1:
    case String2:
    case String4:
    case FilePath:
        return declaration + L" DEFAULT ''";
    default:
        return declaration + L" DEFAULT 0";
    }
}

// The further rows of a multi-row VALUES list whose first row a statement text ends with.
CString ManyValues(int rows, int values)
{
    // With 3 rows of 2 values the result is ",(?,?),(?,?)": two further rows, as the caller's text
    // already ends with the first. One row gives an empty text.
    std::wstring row(L",(?");
    for (int i = 1; i < values; ++i)
        row += L",?";
    row += L')';
    std::wstring text;
    text.reserve(row.size() * static_cast<size_t>(rows));
    for (int i = 1; i < rows; ++i)
        text += row;
    return CString(text.c_str());
}

} // namespace

CTablePeerSQLite::CTablePeerSQLite(CDatabaseSQLite* database, CTable* table)
    : CSQLGenerator(database->GetSQLDialect()), m_pDatabase(database), m_pTable(table)
{
}

// Close works through m_pDatabase, so the database object has to outlive a peer that is still
// open.
CTablePeerSQLite::~CTablePeerSQLite()
{
    // Close rethrows a failed write of held rows. An exception leaving a destructor ends the
    // program, so the failure is traced here instead; callers who need to know of it call Close
    // themselves.
    try
    {
        Close();
    }
    catch (const EBaseException& e)
    {
        VCM::CDebugTrace(VCM::CDebugTrace::TRACE_DB, __FILE__, __LINE__)(
            L"Closing table '%s' failed: %s\n", m_strName, e.GetErrorMessage());
    }
}

sqlite3* CTablePeerSQLite::GetConnection(CTransaction* txn) const
{
    // A transaction brings its own connection, and work done for it must run there to see its
    // uncommitted changes. Without one the database's connection is used.
    return txn ? static_cast<sqlite3*>(txn->GetDbTxn()) : m_pDatabase->GetDB();
}

// Returns false when the peer is already open or the table could not be created; other SQL
// failures raise.
bool CTablePeerSQLite::Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary)
{
    if (m_bOpen)
        return false;
    // The name is set before anything else because the lookup, the create statements and the
    // schema rows below all read m_strName.
    m_strName = name ? CString(name) : CString(m_pTable->GetFileDef()->m_pszName);
    sqlite3* db = GetConnection(txn);
    // Outside a transaction the file is asked table by table, and a table made so is one the
    // database's view of its tables does not know of.
    if (!txn)
        m_pDatabase->ForgetTables();
    const CDatabaseSQLite::TTableFound found = m_pDatabase->FindTable(txn, m_strName);
    if (binary)
        OpenBinaryTable(txn, db, found);
    else if (!OpenRecordTable(txn, db, found))
        return false;
    // Comes after the table is opened, since the schema rows carry the column names that
    // OpenRecordTable collects. Without a transaction no schema rows are checked or written.
    if (txn)
        RecordSchema(txn, db, binary, found);
    m_bKeepKeys = keepKeys;
    // Set last, so that a failure or exception above leaves the peer closed and Open can be called
    // again.
    m_bOpen = true;
    return true;
}

bool CTablePeerSQLite::ExecAtomically(sqlite3* db, const std::vector<CString>& statements)
{
    // Rows held back must not go in under the savepoint, whose rollback would take them.
    CHeldRows::WriteAllOn(db, nullptr, true);
    // A savepoint works in both cases: inside a transaction it nests, outside it starts one that
    // the release commits.
    if (sqlite3_exec(db, "SAVEPOINT tarnix_create", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    for (const CString& statement : statements)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, statement.utf8_str().data(), nullptr, nullptr, &error) != SQLITE_OK)
        {
            VCM::CDebugTrace(VCM::CDebugTrace::TRACE_DB, __FILE__,
                             __LINE__)(L"Creating table '%s' failed: %s\n", m_strName,
                                       CString(wxString::FromUTF8(error ? error : "")));
            // The message belongs to SQLite's allocator and is freed only after the trace has read
            // it; sqlite3_free accepts null.
            sqlite3_free(error);
            // ROLLBACK TO undoes the statements but leaves the savepoint itself open. The RELEASE
            // after it is what removes it; otherwise a transaction begun by the savepoint would
            // stay open.
            sqlite3_exec(db, "ROLLBACK TO tarnix_create", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE tarnix_create", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_exec(db, "RELEASE tarnix_create", nullptr, nullptr, nullptr);
    return true;
}

bool CTablePeerSQLite::OpenRecordTable(CTransaction* txn, sqlite3* db,
                                       const CDatabaseSQLite::TTableFound& found)
{
    // Fills two lists indexed by field number: m_astrColumns with the column's real name and
    // m_anColumnIndex with its position in the table. Both are emptied first, so a second Open
    // does not append to the entries of an earlier one.
    const TFieldDef* fields = m_pTable->GetFieldDefs();
    const int fieldCount = CTable::CountFields(fields);
    m_astrColumns.clear();
    m_anColumnIndex.clear();
    // The database's view decides when it has one; otherwise SQLite is asked through Exists.
    if (found.m_bKnown ? !found.m_bExists : !Exists(txn, m_strName.wc_str()))
    {
        // The table and its indexes are made together or not at all, so a table never
        // exists without the indexes its definitions ask for.
        VCM::CArray<CString> indexes;
        std::vector<CString> statements;
        // This call also fills indexes, so it has to come before the loop that reads them. The
        // table's statement goes first because the index statements refer to the table.
        statements.push_back(GetTableCreateSQL(m_strName.wc_str(), nullptr, m_pTable, indexes));
        for (int i = 0; i < indexes.GetSize(); ++i)
            statements.push_back(indexes[i]);
        if (!ExecAtomically(db, statements))
            return false;
        for (int i = 0; i < fieldCount; ++i)
        {
            m_astrColumns.push_back(CString(fields[i].m_pszName));
            m_anColumnIndex.push_back(i);
        }
        m_pDatabase->NoteTableColumns(txn, m_strName, m_astrColumns);
        return true;
    }
    // Columns are matched to fields by position, whatever the columns are called: stored
    // files made by other clients name them in their own way. A field beyond the last column
    // gains one at the end.
    std::vector<CString> existing;
    if (found.m_bKnown)
        existing = found.m_astrColumns;
    else
    {
        CQuery info;
        info.Prepare(m_pTable, db, CString(L"SELECT name FROM pragma_table_info(?)"));
        info.SetParameterData(1, String1, &m_strName);
        while (info.MoveNext())
        {
            CString column;
            info.GetColumnData(0, String1, &column);
            existing.push_back(column);
        }
    }
    // Mostly the columns are the fields, in their order.
    bool same = existing.size() == static_cast<size_t>(fieldCount);
    // The test of same comes first in the condition, so existing is not indexed when the two
    // counts differ.
    for (int i = 0; same && i < fieldCount; ++i)
        same = existing[static_cast<size_t>(i)] == fields[i].m_pszName;
    if (same)
    {
        m_astrColumns = existing;
        for (int i = 0; i < fieldCount; ++i)
            m_anColumnIndex.push_back(i);
        return true;
    }
    // One exception: columns that all carry the names of distinct fields are this program's
    // own. Where they stand in the fields' order, name and position agree; in another order
    // they are a table that earlier versions extended by name (a field declared between others
    // got its column at the end), and such a table keeps its matching by name.
    std::vector<int> byName(static_cast<size_t>(fieldCount), -1);
    // Fields A, B, C over columns A, C, B give byName 0, 2, 1, so B is read from column 2. One
    // column that names no field, as in A, X, turns name matching off for the whole table, and all
    // fields go by position.
    bool matchByName = true;
    for (size_t c = 0; matchByName && c < existing.size(); ++c)
    {
        int field = -1;
        for (int i = 0; field < 0 && i < fieldCount; ++i)
            if (existing[c].CompareNoCase(fields[i].m_pszName) == 0)
                field = i;
        // A second column for the same field also fails the test. Names are compared without case,
        // as SQLite compares column names, so "Id" and "ID" mean the same field.
        matchByName = field >= 0 && byName[static_cast<size_t>(field)] < 0;
        if (matchByName)
            byName[static_cast<size_t>(field)] = static_cast<int>(c);
    }
    const CString table(PreprocessIdentifier(m_strName.wc_str()));
    // Holds existing by reference, so it also sees the columns added earlier in the loop below.
    auto taken = [&existing](const CString& name)
    {
        for (const CString& column : existing)
            if (column.CompareNoCase(name) == 0)
                return true;
        return false;
    };
    bool added = false;
    for (int i = 0; i < fieldCount; ++i)
    {
        // By position, 3 columns and 5 fields give 0, 1, 2 and then -1 twice, so two columns are
        // added. By name, -1 marks a field whose name no column carries, wherever it is declared.
        int position = matchByName                                ? byName[static_cast<size_t>(i)]
                       : static_cast<size_t>(i) < existing.size() ? i
                                                                  : -1;
        if (position < 0)
        {
            // The new column takes the field's name, unless a column of another field already
            // carries it.
            CString column(fields[i].m_pszName);
            // If "Size" is taken, "Size_2" is tried, then "Size_3", until a name is free.
            for (int n = 2; taken(column); ++n)
                column.Format(L"%s_%d", fields[i].m_pszName, n);
            // Taken before the push, the size is the index the new entry gets. ALTER TABLE ADD
            // appends too, so list and table keep agreeing on positions.
            position = static_cast<int>(existing.size());
            existing.push_back(column);
            // A copy, so that the shared field definition keeps its name. It points into column,
            // which must stay alive and unchanged until the declaration has been built.
            TFieldDef named = fields[i];
            named.m_pszName = column.wc_str();
            CString declaration =
                WithDefault(GetFieldDeclaration(named, false, named.m_nOptions), named.m_eType);
            CQuery alter;
            alter.Prepare(m_pTable, db, CString(L"ALTER TABLE ") + table + L" ADD " + declaration);
            alter.MoveNext();
            added = true;
        }
        m_astrColumns.push_back(existing[static_cast<size_t>(position)]);
        m_anColumnIndex.push_back(position);
    }
    // existing goes in table order and may hold more columns than there are fields, whereas
    // m_astrColumns goes in field order. The database's view is given the table order, which the
    // next open matches against.
    if (added)
        m_pDatabase->NoteTableColumns(txn, m_strName, existing);
    return true;
}

void CTablePeerSQLite::RecordSchema(CTransaction* txn, sqlite3* db, bool binary,
                                    const CDatabaseSQLite::TTableFound& known)
{
    const wchar_t* name = m_strName.wc_str();
    // For a table already recorded only the numbers of field and index rows are compared. With 6
    // field rows stored and 7 fields defined, everything is removed and written anew; a changed
    // type or option with equal numbers is not noticed. A binary table needs just its own row.
    bool found = known.m_bRecorded;
    if (!known.m_bKnown)
    {
        CQuery check;
        check.Prepare(m_pTable, db, GetSchemaCheckSQL(name, nullptr));
        found = check.MoveNext();
    }
    const TFieldDef* fields = m_pTable->GetFieldDefs();
    const TIndexDef* indexes = m_pTable->GetIndexDefs();
    const int fieldCount = binary ? 0 : CTable::CountFields(fields);
    const int indexCount = binary ? 0 : LeadingIndexCount(indexes);
    bool write = !found;
    if (found && !binary && known.m_bKnown)
        write = known.m_nFieldRows != static_cast<unsigned int>(fieldCount) ||
                known.m_nIndexRows != static_cast<unsigned int>(indexCount);
    else if (found && !binary)
    {
        auto countDiffers = [&](const CString& sql, int expected)
        {
            CQuery count;
            count.Prepare(m_pTable, db, sql);
            // A count query without a row is taken as no difference, so it does not cause a
            // rewrite.
            if (!count.MoveNext())
                return false;
            unsigned int value = 0;
            count.GetColumnData(0, UInt32, &value);
            return value != static_cast<unsigned int>(expected);
        };
        write = countDiffers(GetSchemaFieldCountSQL(name, nullptr), fieldCount) ||
                countDiffers(GetSchemaIndexCountSQL(name, nullptr), indexCount);
    }
    if (!write)
        return;
    // Rows known not to be there need no removing.
    const bool cleanups[] = {!known.m_bKnown || known.m_bRecorded,
                             !known.m_bKnown || known.m_nFieldRows != 0,
                             !known.m_bKnown || known.m_nIndexRows != 0};
    // Old rows go before any insert below, so they never stand beside the new ones. Numbers 0, 1
    // and 2 are the table's row, its field rows and its index rows.
    for (size_t i = 0; i < 3; ++i)
        if (cleanups[i])
        {
            CQuery cleanup;
            cleanup.Prepare(m_pTable, db,
                            i == 0   ? GetSchemaCleanupSQL(name, nullptr)
                            : i == 1 ? GetSchemaCleanupFieldsSQL(name, nullptr)
                                     : GetSchemaCleanupIndexesSQL(name, nullptr));
            cleanup.MoveNext();
        }
    m_pDatabase->NoteSchemaRecords(txn, m_strName, static_cast<unsigned int>(fieldCount),
                                   static_cast<unsigned int>(indexCount));
    CQuery tableRow;
    tableRow.Prepare(m_pTable, db, GetSchemaTableInsertSQL(nullptr));
    // The flags are made one byte wide because binding as UInt8 reads a single byte through the
    // pointer given.
    const unsigned char isBinary = binary ? 1 : 0;
    const unsigned char isAutoInc = m_pTable->GetFileDef()->m_bAutoIncrement ? 1 : 0;
    tableRow.SetParameterData(1, String1, &m_strName);
    tableRow.SetParameterData(2, UInt8, &isBinary);
    tableRow.SetParameterData(3, UInt8, &isAutoInc);
    tableRow.MoveNext();
    if (binary)
        return;
    // The rows of each schema table in one statement, in the order they always had.
    constexpr int kFieldValues = 5;
    // The insert text already contains its first row, so it must not run for an empty list.
    if (fieldCount > 0)
    {
        CQuery fieldRows;
        fieldRows.Prepare(m_pTable, db,
                          GetSchemaFieldInsertSQL(nullptr) + ManyValues(fieldCount, kFieldValues));
        for (int i = 0; i < fieldCount; ++i)
        {
            // Parameters count from 1: field 2 starts at 10 and fills parameters 11 to 15.
            const int at = i * kFieldValues;
            const unsigned char number = static_cast<unsigned char>(i);
            const unsigned char type = static_cast<unsigned char>(fields[i].m_eType);
            // The schema column holds the low 16 bits of the options; higher ones are not
            // recorded.
            const unsigned short options =
                static_cast<unsigned short>(fields[i].m_nOptions & 0xFFFF);
            fieldRows.SetParameterData(at + 1, String1, &m_strName);
            fieldRows.SetParameterData(at + 2, UInt8, &number);
            // The column's actual name is recorded, which differs from the field's where the table
            // was matched by position or a suffix was added.
            fieldRows.SetParameterData(at + 3, String1, &m_astrColumns[i]);
            fieldRows.SetParameterData(at + 4, UInt8, &type);
            fieldRows.SetParameterData(at + 5, UInt16, &options);
        }
        fieldRows.MoveNext();
    }
    constexpr int kIndexValues = 4 + INDEX_MAX_FIELDS;
    if (indexCount > 0)
    {
        CQuery indexRows;
        indexRows.Prepare(m_pTable, db,
                          GetSchemaIndexInsertSQL(nullptr) + ManyValues(indexCount, kIndexValues));
        for (int i = 0; i < indexCount; ++i)
        {
            const int at = i * kIndexValues;
            const TIndexDef& def = indexes[i];
            const unsigned char number = static_cast<unsigned char>(i);
            const unsigned char duplicates = def.m_bDuplicates ? 1 : 0;
            const unsigned char count = static_cast<unsigned char>(def.m_nFieldCount);
            indexRows.SetParameterData(at + 1, String1, &m_strName);
            indexRows.SetParameterData(at + 2, UInt8, &number);
            indexRows.SetParameterData(at + 3, UInt8, &duplicates);
            indexRows.SetParameterData(at + 4, UInt8, &count);
            // Every slot is bound, also those beyond the index's own field count, because each row
            // has a fixed number of parameters. The count bound before tells how many are in use.
            for (int f = 0; f < INDEX_MAX_FIELDS; ++f)
            {
                const unsigned short field = static_cast<unsigned short>(def.m_anFields[f]);
                indexRows.SetParameterData(at + 5 + f, UInt16, &field);
            }
        }
        indexRows.MoveNext();
    }
}

CInsertBatch* CTablePeerSQLite::BatchFor(sqlite3* db)
{
    // One batch per connection, made on first use. The vector holds pointers, so a batch keeps its
    // address when the list grows and cursors can go on using what they were given.
    std::lock_guard<std::mutex> lock(m_oBatchMutex);
    for (const auto& batch : m_apBatches)
        if (batch->GetDB() == db)
            return batch.get();
    m_apBatches.push_back(std::make_unique<CInsertBatch>(this, db));
    return m_apBatches.back().get();
}

void CTablePeerSQLite::Close()
{
    if (!m_bOpen)
        return;
    // Cleared before anything can fail, so a second Close, such as the destructor's, returns at
    // once even after the first one raised.
    m_bOpen = false;
    // Rows held back reach SQLite before the table's statements and pending updates go; the
    // batches themselves stay for the cursors that know them.
    std::exception_ptr firstError;
    // Held until Close returns, so BatchFor on another thread waits and cannot add a batch
    // meanwhile.
    std::lock_guard<std::mutex> lock(m_oBatchMutex);
    for (const auto& batch : m_apBatches)
    {
        try
        {
            batch->WriteHeldRows(true);
        }
        catch (...)
        {
            // One failing batch must not keep the others from being written, so the first error is
            // kept and later ones are dropped.
            if (!firstError)
                firstError = std::current_exception();
        }
        // A failed write leaves its rows held; this drops them, so nothing remains registered for
        // a closed table.
        batch->EndTransaction();
    }
    m_pDatabase->ClearStatisticsForPeer(this);
    m_pDatabase->FlushStatementsForTable(this);
    if (m_bManaged)
    {
        m_pDatabase->RemoveManagedFileTable(this);
        m_bManaged = false;
    }
    m_pDatabase->RemoveAndUpdateCacheEntriesForPeer(this);
    // Raised only after all the clean-up, so the peer is fully closed even when the caller gets an
    // exception.
    if (firstError)
        std::rethrow_exception(firstError);
}

void CTablePeerSQLite::Delete(CTransaction* txn)
{
    if (!m_bOpen)
        return;
    m_pDatabase->FlushStatementsForTable(this);
    m_pDatabase->ForgetTables();
    sqlite3* db = GetConnection(txn);
    {
        CQuery drop;
        drop.Prepare(m_pTable, db,
                     CString(L"DROP TABLE ") + PreprocessIdentifier(m_strName.wc_str()));
        drop.MoveNext();
    }
    // If these rows stayed, a later table of the same name would count as recorded, and
    // RecordSchema would keep them whenever the numbers match.
    for (const wchar_t* sql : {L"DELETE FROM [tarnix_schema_tables] WHERE [name]=?",
                               L"DELETE FROM [tarnix_schema_indexes] WHERE [tbname]=?",
                               L"DELETE FROM [tarnix_schema_fields] WHERE [tbname]=?"})
    {
        CQuery remove;
        remove.Prepare(m_pTable, db, CString(sql));
        remove.SetParameterData(1, String1, &m_strName);
        remove.MoveNext();
    }
    // Closed by the delete, the peer never goes through Close: nothing of it may stay under
    // its address for a later peer there.
    m_pDatabase->RemoveCacheEntriesForPeer(txn ? txn->GetPeer() : nullptr, this);
    // Entries are kept apart by transaction peer, with null for work outside one. Under a
    // transaction both sets have to go; without one the call above already removed the null set.
    if (txn)
        m_pDatabase->RemoveCacheEntriesForPeer(nullptr, this);
    m_pDatabase->ClearStatisticsForPeer(this);
    m_bOpen = false;
    if (m_bManaged)
    {
        m_pDatabase->RemoveManagedFileTable(this);
        m_bManaged = false;
    }
}

bool CTablePeerSQLite::Exists(CTransaction* txn, const wchar_t* name) const
{
    // A null name stands for the definition's name, not for the one the peer was opened under, so
    // OpenRecordTable passes m_strName.
    return m_pDatabase->DoesTableExist(txn,
                                       CString(name ? name : m_pTable->GetFileDef()->m_pszName));
}

CIteratorPeer* CTablePeerSQLite::CreateIteratorPeer(int index, CTransaction* txn)
{
    return new CIteratorPeerSQLite(this, index, txn, m_bKeepKeys);
}

const wchar_t* CTablePeerSQLite::GetFieldName(int field) const
{
    // The number is that of a field, not of a stored column, and the list is filled by
    // OpenRecordTable; before that every number is out of range.
    if (field < 0 || field >= static_cast<int>(m_astrColumns.size()))
        throw EArrayIndexOutOfRange(field);
    return m_astrColumns[static_cast<size_t>(field)].wc_str();
}

// ---- record cache -------------------------------------------------------------------------

void CTablePeerSQLite::EnableCaching(unsigned short flags)
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    // Stays 0 unless the first index qualifies below. CacheKeys then returns 0, and the keyed
    // cache methods fall to their default branch and do nothing.
    m_nCacheKeyCount = 0;
    m_nCacheFlags = flags;
    m_anTimestampFields.clear();
    for (int i = 0; m_pTable->GetFieldDefs()[i].m_pszName; ++i)
        if (m_pTable->GetFieldDefs()[i].m_eType == Timestamp)
            m_anTimestampFields.push_back(i);
    m_bInitialLoadPending = false;
    m_bFullyLoaded = false;
    if (flags & CACHE_BY_KEY)
    {
        // Cache keys are one to three unsigned integers taken from the first index. An index over
        // three UInt32 fields gives 3; one over a UInt32 and a text gives 0, not 1, since part of
        // a key could match several records.
        const TIndexDef& first = m_pTable->GetIndexDefs()[0];
        bool allUInt32 =
            first.m_pszQueryName == nullptr && first.m_nFieldCount >= 1 && first.m_nFieldCount <= 3;
        const TFieldDef* fields = m_pTable->GetFieldDefs();
        for (int i = 0; allUInt32 && i < first.m_nFieldCount; ++i)
            allUInt32 = fields[first.m_anFields[i]].m_eType == UInt32;
        if (allUInt32)
            m_nCacheKeyCount = first.m_nFieldCount;
    }
    // Nothing is loaded here. The flag makes the next NeedInitialCacheLoad answer true, and
    // whoever asked does the loading.
    if (flags & CACHE_FULL_LOAD)
        m_bInitialLoadPending = true;
}

bool CTablePeerSQLite::IsCacheFullyLoaded()
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    // A full load counts only for the attach sequence it belongs to; once the database's number
    // moves on, the answer is false although the flag is still set.
    return m_bFullyLoaded && m_nAttachSequence == m_pDatabase->GetAttachSequence();
}

bool CTablePeerSQLite::NeedInitialCacheLoad()
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    if (!IsCacheEnabled())
        return false;
    const unsigned int sequence = m_pDatabase->GetAttachSequence();
    if (!m_bInitialLoadPending && m_nAttachSequence == sequence)
        return false;
    // Noted under the lock before answering, so one caller gets the task. With 4 stored and the
    // database at 5, the first call returns true and stores 5, and the next returns false.
    m_bInitialLoadPending = false;
    m_nAttachSequence = sequence;
    return true;
}

void CTablePeerSQLite::HaveFullyLoadedCache(bool loaded)
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    // Without CACHE_FULL_LOAD the cache is never called complete, even if a caller reports a
    // finished load.
    m_bFullyLoaded = loaded && (m_nCacheFlags & CACHE_FULL_LOAD) != 0;
}

int CTablePeerSQLite::CacheKeys(const TRecordBase* record, unsigned int* keys) const
{
    const TIndexDef& first = m_pTable->GetIndexDefs()[0];
    // Reading the fields as unsigned int is right because EnableCaching admits only UInt32 key
    // fields. The caller's array needs room for three.
    for (unsigned int i = 0; i < m_nCacheKeyCount; ++i)
        keys[i] = *static_cast<const unsigned int*>(record->GetFieldAddress(first.m_anFields[i]));
    return static_cast<int>(m_nCacheKeyCount);
}

TRecordBase* CTablePeerSQLite::LookupCachedRecord(CTransaction* txn, TRecordBase* record,
                                                  bool pendingOnly)
{
    unsigned int k[3];
    CTransactionPeer* peer = txn ? txn->GetPeer() : nullptr;
    switch (CacheKeys(record, k))
    {
    case 1:
        return m_pDatabase->LookupCachedRecord(peer, this, k[0], record, pendingOnly);
    case 2:
        return m_pDatabase->LookupCachedRecord(peer, this, k[0], k[1], record, pendingOnly);
    case 3:
        return m_pDatabase->LookupCachedRecord(peer, this, k[0], k[1], k[2], record, pendingOnly);
    default:
        return nullptr;
    }
}

void CTablePeerSQLite::SavedCachedRecord(CTransaction* txn, const TRecordBase* record, bool pending)
{
    // The cache answers keyed reads in the engine's place, so it keeps what the engine gives
    // back: timestamps as their stored text holds them.
    std::unique_ptr<TRecordBase> stored;
    // The record is cloned at the first timestamp that would read back differently, and later ones
    // change the same clone. A time of 12:30:45.250 is cached as 12:30:45, while the caller's
    // record keeps its milliseconds.
    for (const int field : m_anTimestampFields)
    {
        VCM::CTimestamp kept;
        if (!StoredTimestampDiffers(
                *static_cast<const VCM::CTimestamp*>(record->GetFieldAddress(field)), kept))
            continue;
        if (!stored)
            stored.reset(record->Clone());
        *static_cast<VCM::CTimestamp*>(stored->GetFieldAddress(field)) = kept;
    }
    // stored lives to the end of the method, so the pointer stays good through the save.
    if (stored)
        record = stored.get();
    // The keys are the record's own; the save takes the cache mutex itself.
    unsigned int k[3];
    CTransactionPeer* peer = txn ? txn->GetPeer() : nullptr;
    switch (CacheKeys(record, k))
    {
    case 1:
        m_pDatabase->SaveCachedRecord(peer, this, k[0], record, pending);
        break;
    case 2:
        m_pDatabase->SaveCachedRecord(peer, this, k[0], k[1], record, pending);
        break;
    case 3:
        m_pDatabase->SaveCachedRecord(peer, this, k[0], k[1], k[2], record, pending);
        break;
    default:
        break;
    }
}

void CTablePeerSQLite::CacheDeletedRecord(CTransaction* txn, const TRecordBase* record)
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    unsigned int k[3];
    CTransactionPeer* peer = txn ? txn->GetPeer() : nullptr;
    switch (CacheKeys(record, k))
    {
    case 1:
        // A marker is saved under the key instead of a record, so the cache can tell a deleted
        // record from one it does not know.
        m_pDatabase->SaveCachedRecord(peer, this, k[0], DELETED_RECORD, false);
        break;
    case 2:
        m_pDatabase->SaveCachedRecord(peer, this, k[0], k[1], DELETED_RECORD, false);
        break;
    case 3:
        m_pDatabase->SaveCachedRecord(peer, this, k[0], k[1], k[2], DELETED_RECORD, false);
        break;
    default:
        break;
    }
}

bool CTablePeerSQLite::CheckForDirtyCache(CTransaction* txn, TRecordBase* record)
{
    // Outside a transaction the answer is always false.
    if (!txn || !IsCacheEnabled())
        return false;
    unsigned int k[3];
    CTransactionPeer* peer = txn->GetPeer();
    switch (CacheKeys(record, k))
    {
    case 1:
        return m_pDatabase->CheckForDirtyCache(peer, this, k[0], record);
    case 2:
        return m_pDatabase->CheckForDirtyCache(peer, this, k[0], k[1], record);
    case 3:
        return m_pDatabase->CheckForDirtyCache(peer, this, k[0], k[1], k[2], record);
    default:
        return false;
    }
}

bool CTablePeerSQLite::WantsKeptUpdate() const
{
    const std::uint64_t misses = m_nKeptMisses.load(std::memory_order_relaxed);
    // Below 16 misses the answer is yes; from then on misses may be at most a quarter of the
    // tries. 16 misses in 64 tries still pass, 17 in 64 do not. The two counters are read
    // separately without ordering, which is enough for a choice of strategy.
    return misses < 16 || misses * 4 <= m_nKeptTries.load(std::memory_order_relaxed);
}

void CTablePeerSQLite::CountKeptUpdate(bool changed)
{
    // Each call counts as a try, and one with changed set also as a miss, so the share
    // WantsKeptUpdate tests can recover as unchanged tries add up.
    m_nKeptTries.fetch_add(1, std::memory_order_relaxed);
    if (changed)
        m_nKeptMisses.fetch_add(1, std::memory_order_relaxed);
}

void CTablePeerSQLite::FlushCachedUpdates(CTransaction* txn)
{
    if (IsCacheEnabled() && txn)
        m_pDatabase->FlushCachedUpdates(txn->GetPeer(), this, false);
}

void CTablePeerSQLite::RemoveCacheEntries(CTransaction* txn)
{
    // Unlike the flush above, this also works without a transaction and then removes the entries
    // kept under the null peer.
    if (IsCacheEnabled())
        m_pDatabase->RemoveCacheEntriesForPeer(txn ? txn->GetPeer() : nullptr, this);
}

} // namespace TARNIX::VDB
