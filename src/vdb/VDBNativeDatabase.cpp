/*
 * Connects the database layer to the native storage engine: it opens the database, maps each index
 * of a table to an engine table, keeps a catalogue of fields and indexes, and runs transactions
 * that carry a file journal. CDatabaseNative owns the engine database, and the table and
 * transaction peers it creates reach the engine through it. A transaction stores its file
 * operations in the same engine transaction as the records, commits, and later drops the stored
 * rows. Rows that are still there after an interrupted run are replayed by SetJournalRoot, which
 * therefore has to follow Open.
 */
#include "vdb/VDBNativeDatabase.h"

#include <sys/stat.h>

#include <functional>

#include <wx/log.h>

#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMReport.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBBinPeerNative.h"
#include "vdb/VDBException.h"
#include "vdb/VDBNativeCursor.h"
#include "vdb/VDBNativeExport.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

// The first two tables form the catalogue, with one record per field and one per index, both keyed
// by the table's root page and a running number. The third holds pending file operations under
// engine-assigned numbers.
const wchar_t* const NATIVE_SCHEMA_TABLE = L"$schema";
const wchar_t* const NATIVE_INDEX_TABLE = L"$indexes";
const wchar_t* const NATIVE_FILEOPS_TABLE = L"$fileops";

CDatabase* CreateNativeDatabase()
{
    return new CDatabaseNative();
}

namespace
{

// A null transaction stays null, which the engine calls here take as working outside a
// transaction.
TDB::CTransaction* EngineTxn(CTransaction* txn)
{
    return txn ? static_cast<TDB::CTransaction*>(txn->GetDbTxn()) : nullptr;
}

// The table identifier comes first, so all records of one table lie together in key order and in
// ascending number: (7,0), (7,1), (8,0). DeleteSchema and ReadNativeSchema rely on this to start
// at number 0 and stop at the first foreign key.
void CatalogueKey(unsigned int tableID, unsigned int number, CDataBuffer& key)
{
    key.Reset();
    key.Add(tableID);
    key.Add(number);
}

bool KeyHasTable(const CDataBuffer& key, unsigned int tableID)
{
    // A key too short to hold an identifier belongs to no table, so a scan that meets one ends
    // instead of reading past the buffer.
    if (key.GetLength() < 4)
        return false;
    return VCM::GetBE32(key.GetBuffer()) == tableID;
}

// Deletes every record of an engine table.
void DeleteAllRecords(TDB::CTable& table, TDB::CTransaction* txn)
{
    // Each turn asks for the first record again, so the loop does not depend on where a delete
    // leaves the cursor. It ends when the table is empty.
    std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
    CDataBuffer key, data;
    while (cursor->GetFirst(key, data, true))
        cursor->Delete(true);
}

} // namespace

// Never returns normally. Lock timeouts and deadlocks both become ETimoutError, so a caller
// handles them alike; whatever is neither of these nor a duplicate key ends as a plain
// EDatabaseError carrying the engine's message.
void RaiseEngineError(CTable* table, const TDB::EDatabaseError& error)
{
    // The same types the SQLite peer raises for the same failures.
    if (dynamic_cast<const TDB::EDuplicateKey*>(&error))
        throw EDuplicateKey(table);
    if (dynamic_cast<const TDB::ELockTimeout*>(&error) ||
        dynamic_cast<const TDB::EDeadlock*>(&error))
        throw ETimoutError(table, error.GetErrorMessage());
    if (table)
        throw EDatabaseError(table, error.GetErrorMessage());
    // Without a table of the layer the engine's table name is the best there is.
    const CString& name = error.GetTableName();
    throw EDatabaseError(name.empty() ? CString(L"<none>") : name, error.GetErrorMessage());
}

// Engine table 0 carries the bare table name and holds the records; a secondary index adds its
// number. For a table "Orders", index 0 opens "Orders" and index 2 opens "Orders_2".
std::unique_ptr<TDB::CTable> OpenEngineTable(TDB::CDatabase* db, const CString& table, int index,
                                             TDB::CTransaction* txn, unsigned short options)
{
    CString name = table;
    if (index > 0)
        name.DoFormatUnicode(L"%s_%d", table, index);
    auto engine = std::make_unique<TDB::CTable>();
    engine->Open(db, name.wc_str(), txn, options);
    return engine;
}

CDatabaseNative::CDatabaseNative() {}

CDatabaseNative::~CDatabaseNative() {}

unsigned int CDatabaseNative::GetOpenFlags(const TConnectParams& params)
{
    unsigned int flags = 0;
    if (CDatabaseFactory::IsFlagSet(params, L"create"))
        flags |= TDB::DB_CREATE;
    if (CDatabaseFactory::IsFlagSet(params, L"truncatelog"))
        flags |= TDB::DB_TRUNCATE_LOG;
    if (CDatabaseFactory::IsFlagSet(params, L"nobinaries"))
        flags |= TDB::DB_NO_BINARIES;
    if (CDatabaseFactory::IsFlagSet(params, L"logbindata"))
        flags |= TDB::DB_LOG_BIN_DATA;
    if (CDatabaseFactory::IsFlagSet(params, L"logtableops"))
        flags |= TDB::DB_LOG_TABLE_OPS;
    return flags;
}

bool CDatabaseNative::Open(const TConnectParams& params)
{
    CString path;
    // A second Open on an open database is refused rather than replacing the engine under the
    // peers that use it. A missing or empty path fails the same way.
    if (m_pDB || !params.Lookup(CString(L"path"), path) || path.empty())
        return false;
    CString logPath;
    params.Lookup(CString(L"logpath"), logPath);
    auto db = std::make_unique<TDB::CDatabase>();
    // The cache-size argument is not used by the engine.
    if (!db->Initialise(path.wc_str(), 256, GetOpenFlags(params),
                        logPath.empty() ? nullptr : logPath.wc_str()))
        return false;
    // The member is set only after Initialise has succeeded, so a failed Open leaves the object
    // closed and it can be tried again.
    m_pDB = std::move(db);
    return true;
}

bool CDatabaseNative::SetJournalRoot(const VCM::CFilePath& root)
{
    // The root must be in place before the replay, because the stored paths are checked against
    // it. With no database open only the root is kept and true is returned, without any replay.
    m_oJournalRoot = root;
    return !m_pDB || CompleteStoredFileOps();
}

// Returns true when nothing was pending or every stored operation was completed, and false when
// one was unreadable or failed. Engine errors leave as exceptions after the transaction is
// aborted.
bool CDatabaseNative::CompleteStoredFileOps()
{
    TDB::CTable probe;
    if (!probe.Exists(m_pDB.get(), NATIVE_FILEOPS_TABLE))
        return true;
    TDB::CTransaction* txn = m_pDB->BeginTransaction(NATIVE_LOCK_TIMEOUT);
    try
    {
        TDB::CTable table;
        table.Open(m_pDB.get(), NATIVE_FILEOPS_TABLE, txn, TDB::TABLE_AUTO_INCREMENT);
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
        // Read whole first: a step is judged by the operations after it.
        std::vector<TFileOp> ops;
        CDataBuffer key, data;
        unsigned int unreadable = 0;
        for (bool more = cursor->GetFirst(key, data, true); more;
             more = cursor->GetNext(key, data, true))
        {
            TFileOp op{FileOpAdd, CString(), CString()};
            unsigned int number = 0, type = 0;
            data.Rewind();
            try
            {
                // The leading number is read only to move on to the type; StoreFileOp writes the
                // fields in this same order.
                data.Get(number);
                data.Get(type);
                data.GetString4(op.m_strPath1);
                data.GetString4(op.m_strPath2);
            }
            catch (const EBaseException&)
            {
                ++unreadable; // a damaged record: the others still run
                continue;
            }
            // The check has to come before the cast below, so that only values up to the last
            // known operation ever become a TFileOpType.
            if (type > FileOpFolderDelete)
            {
                ++unreadable; // not an operation this journal writes
                continue;
            }
            op.m_eType = static_cast<TFileOpType>(type);
            ops.push_back(op);
        }
        // The journal checks every path against the root before it touches anything. Each
        // operation is written to be run again safely; one that fails is reported and
        // dropped, as a commit that ran to its end would have done.
        CString failures = CFileJournal(m_oJournalRoot).PerformReplay(ops);
        if (unreadable != 0)
        {
            CString line;
            line.DoFormatUnicode(L"%u stored operation(s) could not be read\n", unreadable);
            failures += line;
        }
        if (!failures.empty())
            VCM::ReportError(L"Completing a file operation of an earlier commit failed: %s",
                             failures.wc_str());
        // All rows go, including the unreadable and the failed ones, so the next start does not
        // meet and report them again.
        while (cursor->GetFirst(key, data, true))
            cursor->Delete(true);
        // The cursor was opened under txn, and a successful Commit deletes the transaction, so the
        // cursor has to be gone first.
        cursor.reset();
        txn->Commit(false, nullptr);
        return failures.empty();
    }
    catch (...)
    {
        // The abort keeps the rows stored, so a later SetJournalRoot replays the whole list,
        // including operations that were already carried out this time.
        txn->Abort();
        throw;
    }
}

bool CDatabaseNative::IsDetached()
{
    return m_pDB && m_pDB->IsDetached();
}

bool CDatabaseNative::ReAttach()
{
    return m_pDB && m_pDB->ReAttach();
}

void CDatabaseNative::Detach()
{
    if (m_pDB)
        m_pDB->Detach();
}

CString CDatabaseNative::GetPath()
{
    return m_pDB ? m_pDB->GetDataFileName() : CString();
}

bool CDatabaseNative::IsReadOnly()
{
    return m_pDB && (m_pDB->GetFlags() & TDB::DB_READ_ONLY) != 0;
}

unsigned int CDatabaseNative::GetLogSerialNo()
{
    return m_pDB ? m_pDB->GetLogSerialNo() : 0;
}

void CDatabaseNative::SetLogSerialNo(unsigned int serial)
{
    if (m_pDB)
        m_pDB->SetLogSerialNo(serial);
}

// On failure the argument is left untouched, so a caller that needs to notice this must set it to
// a known value beforehand. The time is that of the data file alone, in whole seconds.
void CDatabaseNative::GetLastModTime(VCM::CTimestamp& time)
{
    std::string native;
    struct stat st;
    if (!m_pDB || !VCM::ToFileSystemName(m_pDB->GetDataFileName(), native) ||
        ::stat(native.c_str(), &st) != 0)
        return;
    time.Set(static_cast<long>(st.st_mtime));
}

CTablePeer* CDatabaseNative::CreateTablePeer(CTable* table)
{
    return new CTablePeerNative(this, table);
}

CTransactionPeer* CDatabaseNative::CreateTransactionPeer(unsigned int)
{
    return new CTransactionPeerNative(this, m_oJournalRoot);
}

// Writes one record per field and per index, numbered by position in the arrays. With skipExisting
// a record whose key is already there stays as it is, even if its content differs; without it the
// keys are expected to be free, which Open ensures by calling DeleteSchema first.
void CDatabaseNative::WriteSchema(TDB::CTransaction* txn, unsigned int tableID,
                                  const VCM::CArray<TFieldDetails>& fields,
                                  const VCM::CArray<TIndexDetails>& indexes, bool skipExisting)
{
    TDB::CTable schema, index;
    schema.Open(m_pDB.get(), NATIVE_SCHEMA_TABLE, txn, 0);
    index.Open(m_pDB.get(), NATIVE_INDEX_TABLE, txn, 0);
    CDataBuffer key, data, found;
    auto put = [&](TDB::CTable& table)
    {
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
        // The lookup gets a copy, so the key passed to Add is the one built by the caller whatever
        // GetEqual leaves in its argument.
        CDataBuffer probe = key;
        if (skipExisting && cursor->GetEqual(probe, found, false))
            return;
        cursor->Add(key, data, false);
    };
    for (int i = 0; i < fields.GetSize(); ++i)
    {
        CatalogueKey(tableID, static_cast<unsigned int>(i), key);
        data.Reset();
        data.AddString1(fields.GetAt(i).m_strName);
        data.Add(static_cast<unsigned int>(fields.GetAt(i).m_eType));
        data.Add(fields.GetAt(i).m_nOptions);
        put(schema);
    }
    for (int i = 0; i < indexes.GetSize(); ++i)
    {
        const TIndexDetails& def = indexes.GetAt(i);
        CatalogueKey(tableID, static_cast<unsigned int>(i), key);
        data.Reset();
        // The layout is field count, duplicates flag, then the field numbers. A unique index over
        // fields 2 and 0 is stored as short 2, byte 0, short 2, short 0, and ReadNativeSchema must
        // read exactly these widths.
        data.Add(static_cast<short>(def.m_anFields.GetSize()));
        data.Add(static_cast<unsigned char>(def.m_bDuplicates ? 1 : 0));
        for (int k = 0; k < def.m_anFields.GetSize(); ++k)
            data.Add(def.m_anFields.GetAt(k));
        put(index);
    }
}

void CDatabaseNative::DeleteSchema(TDB::CTransaction* txn, unsigned int tableID)
{
    for (const wchar_t* name : {NATIVE_SCHEMA_TABLE, NATIVE_INDEX_TABLE})
    {
        TDB::CTable table;
        // A catalogue table that does not exist holds nothing to remove, and the other one is
        // still handled.
        if (!table.Exists(m_pDB.get(), name))
            continue;
        table.Open(m_pDB.get(), name, txn, 0);
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
        CDataBuffer key, data;
        for (;;)
        {
            // The key is rebuilt on each turn because GetGTE overwrites it with the key it found.
            // With (7,0), (7,1) and (8,0) stored, deleting table 7 removes two records, and the
            // third search lands on (8,0) and ends the loop.
            CatalogueKey(tableID, 0, key);
            if (!cursor->GetGTE(key, data, true) || !KeyHasTable(key, tableID))
                break;
            cursor->Delete(true);
        }
    }
}

// Both lists are emptied first, then filled in key order, so a field's place in the array equals
// its number in the catalogue. Passing null for indexes skips them. A missing catalogue table
// leaves its list empty without an error, while damaged records throw.
void ReadNativeSchema(TDB::CDatabase* db, unsigned int tableID, VCM::CArray<TFieldDetails>& fields,
                      VCM::CArray<TIndexDetails>* indexes)
{
    fields.RemoveAll();
    if (indexes)
        indexes->RemoveAll();
    // Reads the records of one table identifier in key order. A key that does not ascend can
    // only come from a damaged (cyclic) leaf chain: the read ends there instead of looping.
    auto readAll = [db, tableID](const wchar_t* name, const std::function<void(CDataBuffer&)>& take)
    {
        TDB::CTable table;
        if (!table.Exists(db, name))
            return;
        table.Open(db, name, nullptr, 0);
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(nullptr));
        CDataBuffer key, data, last;
        CatalogueKey(tableID, 0, key);
        for (bool more = cursor->GetGTE(key, data, false); more && KeyHasTable(key, tableID);
             more = cursor->GetNext(key, data, false))
        {
            // For the first record last is still empty, so comparing begins with the second. An
            // equal key counts as not ascending too.
            if (last.GetLength() && key.CompareWith(last) <= 0)
                break;
            last = key;
            data.Rewind();
            take(data);
        }
    };
    readAll(NATIVE_SCHEMA_TABLE,
            [&fields](CDataBuffer& data)
            {
                TFieldDetails field;
                unsigned int type = 0;
                data.GetString1(field.m_strName);
                data.Get(type);
                data.Get(field.m_nOptions);
                field.m_eType = static_cast<TFieldType>(type);
                fields.Add(field);
            });
    if (!indexes)
        return;
    readAll(NATIVE_INDEX_TABLE,
            [indexes](CDataBuffer& data)
            {
                TIndexDetails def;
                short count = 0;
                unsigned char dup = 0;
                data.Get(count);
                data.Get(dup);
                // The count comes from disk and drives the loop below, so a negative or oversized
                // value is rejected before any field number is read.
                if (count < 0 || count > INDEX_MAX_FIELDS)
                    throw VCM::EDataCorruption();
                for (short k = 0; k < count; ++k)
                {
                    short field = 0;
                    data.Get(field);
                    def.m_anFields.Add(field);
                }
                def.m_bDuplicates = dup != 0;
                indexes->Add(def);
            });
}

// Turns the two damage exceptions into false and lets all others through. After false the arrays
// may hold the records read before the damaged one, so they should not be used.
bool CDatabaseNative::ReadSchema(unsigned int tableID, VCM::CArray<TFieldDetails>& fields,
                                 VCM::CArray<TIndexDetails>& indexes)
{
    try
    {
        ReadNativeSchema(m_pDB.get(), tableID, fields, &indexes);
    }
    catch (const VCM::EDataCorruption&)
    {
        return false;
    }
    catch (const VCM::EBufferEncodingError&)
    {
        return false;
    }
    return true;
}

CTablePeerNative::CTablePeerNative(CDatabaseNative* db, CTable* table)
    : m_pDatabase(db), m_pTable(table)
{
}

CTablePeerNative::~CTablePeerNative()
{
    Close();
}

// Opens one engine table per index definition and, when a transaction is given, records the table
// in the catalogue if needed. Returns false when the peer is already open or the database is not.
// A given name replaces the one in the file definition, for the index tables as well.
bool CTablePeerNative::Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary)
{
    return CallEngine(
        m_pTable,
        [&]() -> bool
        {
            if (m_bOpen || !m_pDatabase->GetDB())
                return false;
            const TFileDef* file = m_pTable->GetFileDef();
            CString tableName = name ? CString(name) : CString(file->m_pszName);
            TDB::CTransaction* etxn = EngineTxn(txn);
            const TIndexDef* defs = m_pTable->GetIndexDefs();
            int count = CTable::CountIndexes(defs);
            // The tables are collected in a local list, so if opening a later one throws, those
            // already opened are released and the peer stays closed.
            std::vector<std::unique_ptr<TDB::CTable>> tables;
            for (int i = 0; i < count; ++i)
            {
                unsigned short options = 0;
                if (keepKeys)
                    options |= TDB::TABLE_KEEP_KEY;
                if (binary)
                    options |= TDB::TABLE_NO_ADD_LOG;
                // Only engine table 0 numbers records; the index tables take their keys from the
                // record.
                if (i == 0 && file->m_bAutoIncrement)
                    options |= TDB::TABLE_AUTO_INCREMENT;
                if (defs[i].m_bDuplicates)
                    options |= TDB::TABLE_DUPLICATES;
                tables.push_back(
                    OpenEngineTable(m_pDatabase->GetDB(), tableName, i, etxn, options));
            }
            if (etxn && !tables.empty())
            {
                TDB::CTable probe;
                bool catalogued = probe.Exists(m_pDatabase->GetDB(), NATIVE_SCHEMA_TABLE) &&
                                  probe.Exists(m_pDatabase->GetDB(), NATIVE_INDEX_TABLE);
                // An existing table is catalogued as well when either catalogue table is missing.
                // Otherwise its entry stays as it was written, even if the definitions have
                // changed since.
                if (tables[0]->IsCreated() || !catalogued)
                {
                    VCM::CArray<TFieldDetails> fields;
                    VCM::CArray<TIndexDetails> indexes;
                    const TFieldDef* fdefs = m_pTable->GetFieldDefs();
                    for (int i = 0; fdefs && fdefs[i].m_pszName; ++i)
                    {
                        TFieldDetails f;
                        f.m_strName = fdefs[i].m_pszName;
                        f.m_eType = fdefs[i].m_eType;
                        // The catalogue stores options as 16 bits, so higher bits are dropped:
                        // 0x10003 is stored as 0x0003.
                        f.m_nOptions = static_cast<unsigned short>(fdefs[i].m_nOptions & 0xFFFF);
                        fields.Add(f);
                    }
                    // Only real indexes: a stored query's parameters are no index, and an import
                    // would otherwise build a unique index over them.
                    for (int i = 0; i < count; ++i)
                    {
                        TIndexDetails d;
                        d.m_bDuplicates = defs[i].m_bDuplicates;
                        // The cap matches the limit ReadNativeSchema enforces, so an entry written
                        // here is never rejected there for its field count.
                        for (int k = 0; k < defs[i].m_nFieldCount && k < INDEX_MAX_FIELDS; ++k)
                            d.m_anFields.Add(defs[i].m_anFields[k]);
                        indexes.Add(d);
                    }
                    // The root page of engine table 0 serves as the table's identifier in the
                    // catalogue; Delete uses the same value to find the entry again.
                    unsigned int id = tables[0]->GetRootPage();
                    // Old records under this identifier must go first. If five fields were
                    // recorded before and three are written now, numbers 3 and 4 would otherwise
                    // remain and be read as fields.
                    m_pDatabase->DeleteSchema(etxn, id);
                    m_pDatabase->WriteSchema(etxn, id, fields, indexes, false);
                }
            }
            m_apTables = std::move(tables);
            m_oSchema = CNativeSchema(*m_pTable);
            m_strName = tableName;
            // With keepKeys the caller supplies the primary keys, so the peer does not report
            // itself as numbering records even if the definition asks for it.
            m_bAutoInc = file->m_bAutoIncrement && !keepKeys;
            m_bOpen = true;
            return true;
        });
}

// Destroys the engine tables, so the bare table pointers handed to binary readers and writers must
// not be used afterwards. Closing a closed peer changes nothing.
void CTablePeerNative::Close()
{
    m_apTables.clear();
    m_bOpen = false;
}

void CTablePeerNative::Delete(CTransaction* txn)
{
    CallEngine(m_pTable,
               [&]() -> void
               {
                   // A table opened as binary carries TABLE_NO_ADD_LOG and is left alone without
                   // an error, as is a peer that is not open.
                   if (!m_bOpen || (m_apTables[0]->GetOptions() & TDB::TABLE_NO_ADD_LOG))
                       return;
                   TDB::CTransaction* etxn = EngineTxn(txn);
                   // The catalogue entry goes first, while engine table 0 still exists to give its
                   // root page. Each table is then emptied before it is dropped. If a step throws,
                   // Close is not reached and the peer stays open.
                   m_pDatabase->DeleteSchema(etxn, m_apTables[0]->GetRootPage());
                   for (auto& table : m_apTables)
                   {
                       DeleteAllRecords(*table, etxn);
                       table->DeleteTable(etxn);
                   }
                   Close();
               });
}

bool CTablePeerNative::Exists(CTransaction*, const wchar_t* name) const
{
    if (!m_pDatabase->GetDB())
        return false;
    TDB::CTable probe;
    return probe.Exists(m_pDatabase->GetDB(), name ? name : m_pTable->GetFileDef()->m_pszName);
}

void CTablePeerNative::SetNextAutoInc(CTransaction* txn, unsigned int value)
{
    CallEngine(m_pTable,
               [&]() -> void
               {
                   if (!m_bOpen)
                       return;
                   std::unique_ptr<TDB::CCursor> cursor(GetCursor(EngineTxn(txn), 0));
                   m_apTables[0]->SetNextAutoInc(cursor.get(), value);
               });
}

CIteratorPeer* CTablePeerNative::CreateIteratorPeer(int index, CTransaction* txn)
{
    return new CIteratorPeerNative(this, index, txn);
}

// Returns null when the peer is closed, no record matches the three numbers, or the record cannot
// be parsed. The cursor only serves to find the position and length of the data and is released on
// return.
CBinReadPeer* CTablePeerNative::GetBinReadPeer(CTransaction* txn, unsigned int fileID,
                                               unsigned int streamID, unsigned int revision)
{
    if (!m_bOpen)
        return nullptr;
    std::unique_ptr<TDB::CCursor> cursor(GetCursor(EngineTxn(txn), 0));
    CDataBuffer key, record;
    CBinWritePeerNative::MakeKey(fileID, streamID, revision, key);
    unsigned long long first = 0;
    unsigned long length = 0;
    if (!cursor->GetEqual(key, record, false) ||
        !CBinWritePeerNative::ParseRecord(record, first, length))
        return nullptr;
    return new CBinReadPeerNative(m_apTables[0].get(), first, length);
}

CBinWritePeer* CTablePeerNative::GetBinWritePeer(CTransaction* txn, unsigned int fileID,
                                                 unsigned int streamID, unsigned int revision)
{
    if (!m_bOpen)
        return nullptr;
    return new CBinWritePeerNative(m_apTables[0].get(), EngineTxn(txn), fileID, streamID, revision);
}

// The stored name outlives Close, so the open flag decides: a closed peer gives null instead of
// the name it last had.
const wchar_t* CTablePeerNative::GetName()
{
    return m_bOpen ? m_strName.wc_str() : nullptr;
}

const wchar_t* CTablePeerNative::GetFieldName(int field) const
{
    const TFieldDef* defs = m_pTable->GetFieldDefs();
    if (field < 0 || field >= CTable::CountFields(defs))
        return nullptr;
    return defs[field].m_pszName;
}

// The caller owns the cursor and must destroy it. A closed peer or an index out of range gives
// null, so callers that have not checked m_bOpen must test the result.
TDB::CCursor* CTablePeerNative::GetCursor(TDB::CTransaction* txn, int i) const
{
    if (!m_bOpen || i < 0 || i >= GetEngineTableCount())
        return nullptr;
    return m_apTables[static_cast<size_t>(i)]->GetCursor(txn);
}

CTransactionPeerNative::CTransactionPeerNative(CDatabaseNative* db, const VCM::CFilePath& root)
    : CTransactionPeerJournaled(root), m_pDatabase(db)
{
    if (!db->GetDB())
        throw EDatabaseError(CString(L"<none>"), CString(L"The native database is not open"));
    // The engine transaction starts with the peer and stays open until CommitDatabase,
    // RollbackDatabase or the destructor ends it.
    m_pEngineTxn =
        CallEngine(nullptr, [db] { return db->GetDB()->BeginTransaction(NATIVE_LOCK_TIMEOUT); });
}

CTransactionPeerNative::~CTransactionPeerNative()
{
    if (!m_pEngineTxn)
        return;
    try
    {
        RollbackDatabase();
    }
    catch (const EBaseException&)
    {
        // Destruction rolls back silently, as the engine's own transaction does.
    }
}

void CTransactionPeerNative::CommitDatabase(bool)
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   // Both engine phases: the record changes are durable before any journaled file
                   // operation touches the disk. The engine deletes its transaction when the commit
                   // succeeds.
                   m_pEngineTxn->Commit(false, nullptr);
                   // Reached only when Commit returns. If it throws, the pointer stays set, and a
                   // rollback or the destructor still aborts the transaction.
                   m_pEngineTxn = nullptr;
               });
}

// The row is written in the transaction that holds the record changes, so both become durable
// together or vanish together on rollback. That is what lets a later start complete the file
// operations of a commit that was interrupted.
void CTransactionPeerNative::StoreFileOp(const TFileOp& op)
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   TDB::CTable table;
                   table.Open(m_pDatabase->GetDB(), NATIVE_FILEOPS_TABLE, m_pEngineTxn,
                              TDB::TABLE_AUTO_INCREMENT);
                   std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(m_pEngineTxn));
                   CDataBuffer key, data;
                   // The zero is a placeholder that the engine replaces with the next number. Add
                   // leaves the stored key in this buffer, which is why it is rewound and read
                   // back below.
                   key.Add(0u);
                   data.Add(0u);
                   data.Add(static_cast<unsigned int>(op.m_eType));
                   data.AddString4(op.m_strPath1);
                   data.AddString4(op.m_strPath2);
                   cursor->Add(key, data, false);
                   key.Rewind();
                   unsigned int number = 0;
                   key.Get(number);
                   m_anStoredOps.push_back(number);
               });
}

// Runs in a transaction of its own, because CommitDatabase has already ended the one that stored
// the rows. An engine failure here is only a warning, since the commit itself has succeeded.
void CTransactionPeerNative::ForgetStoredFileOps()
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   if (m_anStoredOps.empty() || !m_pDatabase->GetDB())
                       return;
                   // Declared outside the try block so that the handler can tell whether there is
                   // a transaction to abort; it is still null if BeginTransaction throws.
                   TDB::CTransaction* txn = nullptr;
                   try
                   {
                       txn = m_pDatabase->GetDB()->BeginTransaction(NATIVE_LOCK_TIMEOUT);
                       {
                           TDB::CTable table;
                           table.Open(m_pDatabase->GetDB(), NATIVE_FILEOPS_TABLE, txn,
                                      TDB::TABLE_AUTO_INCREMENT);
                           // The inner block destroys the cursor and the table before the commit,
                           // which deletes the transaction they were opened with.
                           std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
                           for (unsigned int number : m_anStoredOps)
                           {
                               CDataBuffer key, data;
                               key.Add(number);
                               // A row that is no longer there is passed over, and the remaining
                               // numbers are still handled.
                               if (cursor->GetEqual(key, data, true))
                                   cursor->Delete(true);
                           }
                       }
                       txn->Commit(false, nullptr);
                   }
                   catch (const EBaseException& e)
                   {
                       // The rows stay and are carried out again at the next open, which changes
                       // nothing.
                       if (txn)
                           txn->Abort();
                       VCM::ReportWarning(L"Dropping the file journal failed: %s",
                                          e.GetErrorMessage().wc_str());
                   }
                   // The list is emptied after a failure too, so a second call does not try the
                   // same rows again.
                   m_anStoredOps.clear();
               });
}

void CTransactionPeerNative::RollbackDatabase()
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   TDB::CTransaction* txn = m_pEngineTxn;
                   // Cleared before the abort, so a second rollback or the destructor does
                   // nothing, even if Abort throws.
                   m_pEngineTxn = nullptr;
                   if (txn)
                       txn->Abort(); // deletes the transaction
               });
}

} // namespace TARNIX::VDB
