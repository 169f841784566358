/*
 * Walks the engine's table catalogue to hand out one table at a time for export, and rebuilds
 * tables from imported records or revision streams. An export walk keeps its place in a
 * TExportContext owned by the database, and the caller's position is that object's address. The
 * import peer opens and empties its target tables in its constructor, takes field values in schema
 * order, inserts a record at EndAddRecord and writes the schema catalogue in Close. Both
 * directions identify a table's schema records by the root page of its primary engine table.
 */
#include "vdb/VDBNativeExport.h"

#include <wx/log.h>

#include <cstring>

#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMReport.h"
#include "vdb/VDBBinPeerNative.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBException.h"
#include "vdb/VDBNativeCursor.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHStreamBase.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

// The catalogue cursor is created without a transaction and belongs to the context, which gives it
// back through the same services object.
TExportContext::TExportContext(CDatabaseNative* db)
    : m_pDatabase(db),
      m_pCatalogue(static_cast<TDB::CCursor*>(
          TDB::CDatabase::GetServices()->CreateCatalogueCursor(db->GetDB(), nullptr)))
{
}

TExportContext::~TExportContext()
{
    TDB::CDatabase::GetServices()->DestroyCursor(m_pCatalogue);
}

// A null pos starts a new walk and replaces the context of an earlier one; a later call must pass
// back the pos it was given, or it throws. At the end the context is freed and pos is null again,
// so the next call starts over. On success the caller receives peer as a raw pointer from new.
bool CDatabaseNative::GetNextExportTable(__POSITION*& pos, CString& name, TTableType& type,
                                         CTableExportPeer*& peer,
                                         VCM::CArray<TFieldDetails>& fields,
                                         VCM::CArray<TIndexDetails>& indexes, bool)
{
    peer = nullptr;
    fields.RemoveAll();
    indexes.RemoveAll();
    if (!pos)
    {
        if (!m_pDB)
            return false;
        // Both schema tables are checked before a context exists, so a refused start leaves pos
        // null.
        TDB::CTable probe;
        if (!probe.Exists(m_pDB.get(), NATIVE_SCHEMA_TABLE))
        {
            VCM::ReportError(L"Database does not have a schema table");
            return false;
        }
        if (!probe.Exists(m_pDB.get(), NATIVE_INDEX_TABLE))
        {
            VCM::ReportError(L"Database does not have an index table");
            return false;
        }
        m_pExport = std::make_unique<TExportContext>(this);
        pos = reinterpret_cast<__POSITION*>(m_pExport.get());
    }
    if (!m_pExport || reinterpret_cast<__POSITION*>(m_pExport.get()) != pos)
        throw EDatabaseError(CString(L"<none>"), CString(L"Unknown export position"));
    TExportContext& ctx = *m_pExport;
    CDataBuffer key, data;
    for (;;)
    {
        bool found = ctx.m_bStarted ? ctx.m_pCatalogue->GetNext(key, data, false)
                                    : ctx.m_pCatalogue->GetFirst(key, data, false);
        // Set before the result is looked at, so every continue below moves on with GetNext
        // instead of reading the first entry again.
        ctx.m_bStarted = true;
        if (!found)
        {
            m_pExport.reset();
            pos = nullptr;
            return false;
        }
        name = TDB::CTable::GetNameFromKey(key);
        // Names starting with '$' are the database's own tables, such as "$schema" and "$fileops".
        // The 6 bytes are the u32 root page and the u16 options read below.
        if (name.empty() || name[0] == L'$' || data.GetLength() < 6)
            continue;
        unsigned int root = 0;
        unsigned short options = 0;
        data.Rewind();
        data.Get(root);
        data.Get(options);
        if (!ReadSchema(root, fields, indexes))
        {
            CString text;
            text.DoFormatUnicode(L"The schema records of table '%s' are damaged", name);
            throw EDatabaseError(name, text);
        }
        // The import opens revision stores with TABLE_NO_ADD_LOG and record tables without it, so
        // this bit tells the two apart.
        type = (options & TDB::TABLE_NO_ADD_LOG) ? TableTypeBinary : TableTypeRecords;
        // Record tables without fields are the secondary-index tables, rebuilt by every import.
        if (fields.GetSize() == 0 && type == TableTypeRecords)
        {
            // Keeps index records read for a skipped table from reaching the caller along with the
            // next one.
            indexes.RemoveAll();
            continue;
        }
        auto table = std::make_unique<TDB::CTable>();
        // Opened with the options stored in the catalogue, which is where UsesAutoIncKey later
        // finds its flag.
        table->Open(m_pDB.get(), name.wc_str(), nullptr, options);
        peer = new CTableExportPeerNative(std::move(table));
        return true;
    }
}

// The peer's constructor does the opening and emptying, so the table's earlier contents are
// already removed within txn when this returns.
CTableImportPeer* CDatabaseNative::BeginImportTable(CTransaction* txn, const CString& name,
                                                    TTableType type,
                                                    VCM::CArray<TFieldDetails>& fields,
                                                    VCM::CArray<TIndexDetails>& indexes,
                                                    bool useAutoInc, unsigned int nextAutoInc)
{
    return new CTableImportPeerNative(this, txn, name, type, fields, indexes, useAutoInc,
                                      nextAutoInc);
}

// Members are initialised in declaration order, so m_pTable must stay declared ahead of m_pCursor,
// whose initialiser uses it.
CTableExportPeerNative::CTableExportPeerNative(std::unique_ptr<TDB::CTable> table)
    : m_pTable(std::move(table)), m_pCursor(m_pTable->GetCursor(nullptr))
{
}

CTableExportPeerNative::~CTableExportPeerNative()
{
    // The cursor was obtained from the table and has to go while the table still exists.
    m_pCursor.reset();
}

bool CTableExportPeerNative::GetFirstRecord(CDataBuffer& data)
{
    CDataBuffer key;
    return m_pCursor->GetFirst(key, data, false);
}

bool CTableExportPeerNative::GetNextRecord(CDataBuffer& data)
{
    CDataBuffer key;
    return m_pCursor->GetNext(key, data, false);
}

// Clearing the flag makes the shared step below call GetFirst, so the walk can be restarted at any
// point.
bool CTableExportPeerNative::GetFirstBinRecord(unsigned int& file, unsigned int& stream,
                                               unsigned int& revision, VFH::CDBReadStream*& content)
{
    m_bStarted = false;
    return GetNextBinRecord(file, stream, revision, content);
}

bool CTableExportPeerNative::GetNextBinRecord(unsigned int& file, unsigned int& stream,
                                              unsigned int& revision, VFH::CDBReadStream*& content)
{
    content = nullptr;
    CDataBuffer key, record;
    bool found = m_bStarted ? m_pCursor->GetNext(key, record, false)
                            : m_pCursor->GetFirst(key, record, false);
    m_bStarted = true;
    if (!found)
        return false;
    // The key is three u32 values, file, stream and revision, hence the 12 bytes. The record
    // itself yields only where the content begins and how long it is; the bytes are read through
    // the stream.
    unsigned long long first = 0;
    unsigned long length = 0;
    if (key.GetLength() < 12 || !CBinWritePeerNative::ParseRecord(record, first, length))
        throw EDatabaseError(m_pTable->GetName(), CString(L"A revision record is damaged"));
    key.Rewind();
    key.Get(file);
    key.Get(stream);
    key.Get(revision);
    // The stream reads through a raw pointer to this peer's table, so it must be finished with
    // before the peer is destroyed.
    content = new VFH::CDBReadStream();
    return content->Open(new CBinReadPeerNative(m_pTable.get(), first, length), VFH::STREAM_RAW);
}

// Together with GetNextAutoInc this supplies the useAutoInc and nextAutoInc values that
// BeginImportTable takes.
bool CTableExportPeerNative::UsesAutoIncKey()
{
    return (m_pTable->GetOptions() & TDB::TABLE_AUTO_INCREMENT) != 0;
}

unsigned int CTableExportPeerNative::GetNextAutoInc()
{
    return m_pTable->GetNextAutoInc();
}

CTableImportPeerNative::CTableImportPeerNative(CDatabaseNative* db, CTransaction* txn,
                                               const CString& name, TTableType type,
                                               const VCM::CArray<TFieldDetails>& fields,
                                               const VCM::CArray<TIndexDetails>& indexes,
                                               bool useAutoInc, unsigned int nextAutoInc)
    : m_pDatabase(db), m_pTxn(txn ? static_cast<TDB::CTransaction*>(txn->GetDbTxn()) : nullptr),
      m_aFields(fields), m_aIndexes(indexes), m_bBinary(type == TableTypeBinary)
{
    if (m_bBinary)
    {
        if (!IsValidStoredName(name))
            CheckImportSchema(name, fields, indexes); // throws the refusal
        m_apTables.push_back(OpenEngineTable(db->GetDB(), name, 0, m_pTxn,
                                             TDB::TABLE_NO_ADD_LOG | TDB::TABLE_KEEP_KEY));
        // Cursor(i) indexes this vector without growing it, so it must be sized before the first
        // call.
        m_apCursors.resize(1);
        // Every revision stored before goes, pages included.
        CDataBuffer key, record;
        // RemoveData takes the current first revision away, so asking for the first again reaches
        // the next one, and the loop ends when the store is empty.
        while (Cursor(0).GetFirst(key, record, false))
        {
            unsigned int file = 0, stream = 0, revision = 0;
            key.Rewind();
            key.Get(file);
            key.Get(stream);
            key.Get(revision);
            CBinWritePeerNative(m_apTables[0].get(), m_pTxn, file, stream, revision).RemoveData();
        }
        return;
    }
    // Checked before any engine table is opened, so a refused schema creates and empties nothing.
    CheckImportSchema(name, fields, indexes);
    if (indexes.GetSize() == 0)
        throw EDatabaseError(name, CString(L"A table without a primary index cannot be imported"));
    m_oSchema = CNativeSchema(name, fields, indexes);
    for (int i = 0; i < m_oSchema.GetIndexCount(); ++i)
    {
        // Keep-key preserves the source's numbers. With the option values 16, 1 and 2, an
        // auto-increment table whose second index allows duplicates opens "T" with 16 + 1 = 17 and
        // "T_1" with 16 + 2 = 18.
        unsigned short options = TDB::TABLE_KEEP_KEY;
        if (i == 0 && useAutoInc)
            options |= TDB::TABLE_AUTO_INCREMENT;
        if (m_oSchema.GetIndex(i).m_bDuplicates)
            options |= TDB::TABLE_DUPLICATES;
        m_apTables.push_back(OpenEngineTable(db->GetDB(), name, i, m_pTxn, options));
    }
    m_apCursors.resize(m_apTables.size());
    for (int i = 0; i < m_oSchema.GetIndexCount(); ++i)
    {
        CDataBuffer key, data;
        TDB::CCursor& cursor = Cursor(i);
        // Each deletion makes another entry the first, so the loop needs no GetNext and stops at
        // an empty table.
        while (cursor.GetFirst(key, data, true))
            cursor.Delete(true);
    }
    // With kept keys the engine assigns no numbers during the import, so the counter for later
    // inserts is set explicitly.
    if (useAutoInc)
        m_apTables[0]->SetNextAutoInc(&Cursor(0), nextAutoInc);
}

CTableImportPeerNative::~CTableImportPeerNative()
{
    m_apCursors.clear();
}

// Cursors are made on first use, inside the import's transaction, and then reused for every record
// until Close or the destructor drops them.
TDB::CCursor& CTableImportPeerNative::Cursor(int i)
{
    auto& cursor = m_apCursors[static_cast<size_t>(i)];
    if (!cursor)
        cursor.reset(m_apTables[static_cast<size_t>(i)]->GetCursor(m_pTxn));
    return *cursor;
}

// Returns null for a record table. The unique_ptr frees the stream if Open throws; after release
// the caller owns it.
VFH::CDBWriteStream* CTableImportPeerNative::AddBinData(unsigned int file, unsigned int stream,
                                                        unsigned int revision)
{
    if (!m_bBinary)
        return nullptr;
    auto out = std::make_unique<VFH::CDBWriteStream>();
    out->Open(new CBinWritePeerNative(m_apTables[0].get(), m_pTxn, file, stream, revision),
              VFH::STREAM_RAW);
    return out.release();
}

// The destructor does not write the schema, so an import must end here: a record table without
// field records is skipped by the export. A revision store without fields needs no description and
// returns early.
void CTableImportPeerNative::Close()
{
    m_apCursors.clear();
    if (m_apTables.empty() || (m_bBinary && m_aFields.GetSize() == 0))
        return;
    // The stored description replaces whatever an earlier table of that name left.
    unsigned int id = m_apTables[0]->GetRootPage();
    m_pDatabase->DeleteSchema(m_pTxn, id);
    m_pDatabase->WriteSchema(m_pTxn, id, m_aFields, m_aIndexes, false);
}

void CTableImportPeerNative::BeginAddRecord()
{
    m_pRecord = std::make_unique<CSchemaRecord>(m_oSchema);
    m_nNextField = 0;
}

// Hands out the next field's storage, so values must be added in schema order. With fields UInt32
// and String2, AddUInt32Field fills field 0 and AddString2Field field 1; a third value gets number
// 2, which is not below the count of 2, and throws. The type check is what makes the cast from the
// untyped address valid, so each caller's T must be the storage type of the TFieldType it names.
template <typename T>
T& CTableImportPeerNative::NextField(TFieldType a, TFieldType b)
{
    if (!m_pRecord)
        BeginAddRecord();
    int field = m_nNextField++;
    if (field >= m_oSchema.GetFieldCount() ||
        (m_oSchema.GetField(field).m_eType != a && m_oSchema.GetField(field).m_eType != b))
    {
        CString text;
        text.DoFormatUnicode(L"Imported value %d does not match the table's field types", field);
        throw EDatabaseError(m_oSchema.GetTableName(), text);
    }
    return *static_cast<T*>(m_pRecord->GetFieldAddress(field));
}

void CTableImportPeerNative::AddInt8Field(char value)
{
    NextField<char>(Int8) = value;
}

void CTableImportPeerNative::AddUInt8Field(unsigned char value)
{
    NextField<unsigned char>(UInt8) = value;
}

void CTableImportPeerNative::AddUInt16Field(unsigned short value)
{
    NextField<unsigned short>(UInt16) = value;
}

void CTableImportPeerNative::AddUInt32Field(unsigned int value)
{
    NextField<unsigned int>(UInt32) = value;
}

void CTableImportPeerNative::AddString1Field(const CString& value)
{
    NextField<CString>(String1) = value;
}

void CTableImportPeerNative::AddString2Field(const CString& value)
{
    NextField<CString>(String2) = value;
}

void CTableImportPeerNative::AddString4Field(const CString& value)
{
    NextField<CString>(String4) = value;
}

void CTableImportPeerNative::AddTimestampField(const VCM::CTimestamp& value)
{
    NextField<VCM::CTimestamp>(Timestamp) = value;
}

void CTableImportPeerNative::AddFilePathField(const VCM::CFilePath& value)
{
    NextField<VCM::CFilePath>(FilePath) = value;
}

void CTableImportPeerNative::AddBinaryField(const VCM::CBinaryData& value)
{
    NextField<VCM::CBinaryData>(Binary) = value;
}

void CTableImportPeerNative::AddSHA1Field(const unsigned char* value)
{
    // The reference is to the first byte of the field's storage; value must point to at least 20
    // readable bytes.
    std::memcpy(&NextField<unsigned char>(SHA1), value, 20);
}

void CTableImportPeerNative::AddUInt32Array(const VCM::CArray<unsigned int>& value)
{
    NextField<VCM::CArray<unsigned int>>(UInt32Array) = value;
}

void CTableImportPeerNative::AddDirectoryField(VCM::CDirectoryData& value)
{
    NextField<VCM::CDirectoryData>(Directory) = value;
}

void CTableImportPeerNative::AddDirectory2Field(VCM::CDirectoryData2& value)
{
    NextField<VCM::CDirectoryData2>(Directory2) = value;
}

void CTableImportPeerNative::AddPropertiesField(const VCM::CProperties& value)
{
    NextField<VCM::CProperties>(Properties) = value;
}

void CTableImportPeerNative::AddIntegrationsField(const VCM::TIntegrations& value)
{
    NextField<VCM::TIntegrations>(Integrations) = value;
}

void CTableImportPeerNative::AddIdentityField(const VCM::CIdentity& value)
{
    NextField<VCM::CIdentity>(Identity) = value;
}

// Called with no value added, it inserts a record as CSchemaRecord's constructor left it.
void CTableImportPeerNative::EndAddRecord()
{
    if (!m_pRecord)
        BeginAddRecord();
    // Keys come from the same builder as the cursor's, so an imported table reads as if its
    // records had been added through an iterator; the source's numbers are kept.
    InsertNativeRecord(
        m_oSchema, [this](int i) -> TDB::CCursor& { return Cursor(i); }, *m_pRecord, false, m_oKey,
        m_oData);
    // Without a record, the next Add call begins a new one at field 0, so calling BeginAddRecord
    // is optional.
    m_pRecord.reset();
}

} // namespace TARNIX::VDB
