#include "vdb/VDBSQLiteTable.h"

#include <sqlite3.h>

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
    int count = 0;
    while (defs[count].m_nFieldCount != 0 && defs[count].m_pszQueryName == nullptr)
        ++count;
    return count;
}

// SQLite adds a NOT NULL column to a table that has rows only with a default.
CString WithDefault(const CString& declaration, TFieldType type)
{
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

} // namespace

CTablePeerSQLite::CTablePeerSQLite(CDatabaseSQLite* database, CTable* table)
    : CSQLGenerator(database->GetSQLDialect()), m_pDatabase(database), m_pTable(table)
{
}

CTablePeerSQLite::~CTablePeerSQLite()
{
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
    return txn ? static_cast<sqlite3*>(txn->GetDbTxn()) : m_pDatabase->GetDB();
}

bool CTablePeerSQLite::Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary)
{
    if (m_bOpen)
        return false;
    m_strName = name ? CString(name) : CString(m_pTable->GetFileDef()->m_pszName);
    sqlite3* db = GetConnection(txn);
    if (binary)
        OpenBinaryTable(txn, db);
    else if (!OpenRecordTable(txn, db))
        return false;
    if (txn)
        RecordSchema(txn, db, binary);
    m_bKeepKeys = keepKeys;
    m_bOpen = true;
    return true;
}

bool CTablePeerSQLite::ExecAtomically(sqlite3* db, const std::vector<CString>& statements)
{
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
            sqlite3_free(error);
            sqlite3_exec(db, "ROLLBACK TO tarnix_create", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE tarnix_create", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_exec(db, "RELEASE tarnix_create", nullptr, nullptr, nullptr);
    return true;
}

bool CTablePeerSQLite::OpenRecordTable(CTransaction* txn, sqlite3* db)
{
    const TFieldDef* fields = m_pTable->GetFieldDefs();
    const int fieldCount = CTable::CountFields(fields);
    m_astrColumns.clear();
    m_anColumnIndex.clear();
    if (!Exists(txn, m_strName.wc_str()))
    {
        // The table and its indexes are made together or not at all, so a table never
        // exists without the indexes its definitions ask for.
        VCM::CArray<CString> indexes;
        std::vector<CString> statements;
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
        return true;
    }
    // Columns are matched to fields by name; a field without a column gains one.
    std::vector<CString> existing;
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
    const CString table(PreprocessIdentifier(m_strName.wc_str()));
    for (int i = 0; i < fieldCount; ++i)
    {
        CString column;
        int position = -1;
        for (size_t c = 0; c < existing.size(); ++c)
            if (existing[c].CompareNoCase(fields[i].m_pszName) == 0)
            {
                column = existing[c];
                position = static_cast<int>(c);
            }
        if (position < 0)
        {
            position = static_cast<int>(existing.size());
            existing.push_back(CString(fields[i].m_pszName));
            column = fields[i].m_pszName;
            CString declaration = WithDefault(
                GetFieldDeclaration(fields[i], false, fields[i].m_nOptions), fields[i].m_eType);
            CQuery alter;
            alter.Prepare(m_pTable, db, CString(L"ALTER TABLE ") + table + L" ADD " + declaration);
            alter.MoveNext();
        }
        m_astrColumns.push_back(column);
        m_anColumnIndex.push_back(position);
    }
    return true;
}

void CTablePeerSQLite::RecordSchema(CTransaction* txn, sqlite3* db, bool binary)
{
    (void)txn;
    const wchar_t* name = m_strName.wc_str();
    bool found = false;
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
    if (found && !binary)
    {
        auto countDiffers = [&](const CString& sql, int expected)
        {
            CQuery count;
            count.Prepare(m_pTable, db, sql);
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
    for (const CString& sql :
         {GetSchemaCleanupSQL(name, nullptr), GetSchemaCleanupFieldsSQL(name, nullptr),
          GetSchemaCleanupIndexesSQL(name, nullptr)})
    {
        CQuery cleanup;
        cleanup.Prepare(m_pTable, db, sql);
        cleanup.MoveNext();
    }
    CQuery tableRow;
    tableRow.Prepare(m_pTable, db, GetSchemaTableInsertSQL(nullptr));
    const unsigned char isBinary = binary ? 1 : 0;
    const unsigned char isAutoInc = m_pTable->GetFileDef()->m_bAutoIncrement ? 1 : 0;
    tableRow.SetParameterData(1, String1, &m_strName);
    tableRow.SetParameterData(2, UInt8, &isBinary);
    tableRow.SetParameterData(3, UInt8, &isAutoInc);
    tableRow.MoveNext();
    if (binary)
        return;
    CQuery fieldRow;
    fieldRow.Prepare(m_pTable, db, GetSchemaFieldInsertSQL(nullptr));
    for (int i = 0; i < fieldCount; ++i)
    {
        const unsigned char number = static_cast<unsigned char>(i);
        const unsigned char type = static_cast<unsigned char>(fields[i].m_eType);
        const unsigned short options = static_cast<unsigned short>(fields[i].m_nOptions & 0xFFFF);
        fieldRow.Reset();
        fieldRow.SetParameterData(1, String1, &m_strName);
        fieldRow.SetParameterData(2, UInt8, &number);
        fieldRow.SetParameterData(3, String1, &m_astrColumns[i]);
        fieldRow.SetParameterData(4, UInt8, &type);
        fieldRow.SetParameterData(5, UInt16, &options);
        fieldRow.MoveNext();
    }
    CQuery indexRow;
    indexRow.Prepare(m_pTable, db, GetSchemaIndexInsertSQL(nullptr));
    for (int i = 0; i < indexCount; ++i)
    {
        const TIndexDef& def = indexes[i];
        const unsigned char number = static_cast<unsigned char>(i);
        const unsigned char duplicates = def.m_bDuplicates ? 1 : 0;
        const unsigned char count = static_cast<unsigned char>(def.m_nFieldCount);
        indexRow.Reset();
        indexRow.SetParameterData(1, String1, &m_strName);
        indexRow.SetParameterData(2, UInt8, &number);
        indexRow.SetParameterData(3, UInt8, &duplicates);
        indexRow.SetParameterData(4, UInt8, &count);
        for (int f = 0; f < INDEX_MAX_FIELDS; ++f)
        {
            const unsigned short field = static_cast<unsigned short>(def.m_anFields[f]);
            indexRow.SetParameterData(5 + f, UInt16, &field);
        }
        indexRow.MoveNext();
    }
}

void CTablePeerSQLite::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    m_pDatabase->ClearStatisticsForPeer(this);
    m_pDatabase->FlushStatementsForTable(this);
    if (m_bManaged)
    {
        m_pDatabase->RemoveManagedFileTable(this);
        m_bManaged = false;
    }
    m_pDatabase->RemoveAndUpdateCacheEntriesForPeer(this);
}

void CTablePeerSQLite::Delete(CTransaction* txn)
{
    if (!m_bOpen)
        return;
    m_pDatabase->FlushStatementsForTable(this);
    sqlite3* db = GetConnection(txn);
    {
        CQuery drop;
        drop.Prepare(m_pTable, db,
                     CString(L"DROP TABLE ") + PreprocessIdentifier(m_strName.wc_str()));
        drop.MoveNext();
    }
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
    return m_pDatabase->DoesTableExist(txn,
                                       CString(name ? name : m_pTable->GetFileDef()->m_pszName));
}

CIteratorPeer* CTablePeerSQLite::CreateIteratorPeer(int index, CTransaction* txn)
{
    return new CIteratorPeerSQLite(this, index, txn, m_bKeepKeys);
}

const wchar_t* CTablePeerSQLite::GetFieldName(int field) const
{
    if (field < 0 || field >= static_cast<int>(m_astrColumns.size()))
        throw EArrayIndexOutOfRange(field);
    return m_astrColumns[static_cast<size_t>(field)].wc_str();
}

// ---- record cache -------------------------------------------------------------------------

void CTablePeerSQLite::EnableCaching(unsigned short flags)
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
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
        const TIndexDef& first = m_pTable->GetIndexDefs()[0];
        bool allUInt32 =
            first.m_pszQueryName == nullptr && first.m_nFieldCount >= 1 && first.m_nFieldCount <= 3;
        const TFieldDef* fields = m_pTable->GetFieldDefs();
        for (int i = 0; allUInt32 && i < first.m_nFieldCount; ++i)
            allUInt32 = fields[first.m_anFields[i]].m_eType == UInt32;
        if (allUInt32)
            m_nCacheKeyCount = first.m_nFieldCount;
    }
    if (flags & CACHE_FULL_LOAD)
        m_bInitialLoadPending = true;
}

bool CTablePeerSQLite::IsCacheFullyLoaded()
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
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
    m_bInitialLoadPending = false;
    m_nAttachSequence = sequence;
    return true;
}

void CTablePeerSQLite::HaveFullyLoadedCache(bool loaded)
{
    CAutoMutex lock(m_pDatabase->GetCacheMutex());
    m_bFullyLoaded = loaded && (m_nCacheFlags & CACHE_FULL_LOAD) != 0;
}

int CTablePeerSQLite::CacheKeys(const TRecordBase* record, unsigned int* keys) const
{
    const TIndexDef& first = m_pTable->GetIndexDefs()[0];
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
    return misses < 16 || misses * 4 <= m_nKeptTries.load(std::memory_order_relaxed);
}

void CTablePeerSQLite::CountKeptUpdate(bool changed)
{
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
    if (IsCacheEnabled())
        m_pDatabase->RemoveCacheEntriesForPeer(txn ? txn->GetPeer() : nullptr, this);
}

} // namespace TARNIX::VDB
