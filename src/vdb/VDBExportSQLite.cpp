/*
 * Moves tables out of and into an SQLite database for the engine-neutral copy. The walk over
 * tarnix_schema_tables reads one table's stored description at a time and pairs it with an export
 * peer, which yields records in primary-key order, or the revisions, fragment references and
 * fragments of a binary store. The import peer replaces whatever the destination holds under the
 * same name, takes records through one prepared insert, and for an ordinary table writes the
 * describing schema rows only in Close. Export cursors run on connections of their own, while
 * table and schema writes go through the handle of the caller's transaction. For a hashed store
 * the references must all arrive before the fragments, because each fragment's count is worked out
 * from them.
 */
#include "vdb/VDBExportSQLite.h"

#include <sqlite3.h>

#include <memory>

#include "vcm/VCMDigest.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteBinPeer.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHStreamBase.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

namespace
{

// Position of an SQLite export walk: the statement over tarnix_schema_tables.
// The walk stays positioned between calls, so it runs on a connection of its own.
struct TSQLiteExportWalk
{
    explicit TSQLiteExportWalk(CDatabaseSQLite& db) : m_oConnection(db) {}

    CSQLiteWalkConnection m_oConnection; // outlives the statement
    CQuery m_oTables;                    // on m_oConnection
};

// Appends to both arrays without clearing them, so the caller empties them first. The table name
// is bound as a parameter and not put into the SQL text, which lets this run before
// CheckImportSchema has accepted the name.
void ReadStoredSchema(sqlite3* db, const CString& name, VCM::CArray<TFieldDetails>& fields,
                      VCM::CArray<TIndexDetails>& indexes)
{
    CQuery q;
    // The order by fieldno matters: a field's place in the array is the number that the stored
    // indexes use for it, and also its column number in SELECT * during export.
    q.Prepare(nullptr, db,
              CString(L"SELECT [name],[type],[options] FROM [tarnix_schema_fields] WHERE "
                      L"[tbname]=? ORDER BY [fieldno]"));
    q.SetParameterData(1, String4, &name);
    while (q.MoveNext())
    {
        TFieldDetails f;
        unsigned char type = 0;
        q.GetColumnData(0, String4, &f.m_strName);
        q.GetColumnData(1, UInt8, &type);
        q.GetColumnData(2, UInt16, &f.m_nOptions);
        f.m_eType = static_cast<TFieldType>(type);
        fields.Add(f);
    }
    CQuery x;
    x.Prepare(nullptr, db,
              CString(L"SELECT * FROM [tarnix_schema_indexes] WHERE [tbname]=? ORDER BY "
                      L"[indexno]"));
    // The order by indexno puts the primary key at position 0, where the export peer looks for its
    // sort order.
    x.SetParameterData(1, String4, &name);
    while (x.MoveNext())
    {
        // The columns follow the order in which Close binds them: 0 is the table name, 1 the index
        // number, 2 the duplicates flag, 3 the field count, and the field numbers start at 4.
        TIndexDetails d;
        unsigned char duplicates = 0, count = 0;
        x.GetColumnData(2, UInt8, &duplicates);
        x.GetColumnData(3, UInt8, &count);
        // The count comes from the file and bounds the column numbers read below, so a value above
        // INDEX_MAX_FIELDS is refused before the loop can ask for columns that hold no index
        // field.
        if (count > INDEX_MAX_FIELDS)
            throw EDatabaseError(name, CString(L"Invalid field count in a stored index"));
        // Only the first count slots are real. With a count of 2 and slots 2, 0, 0, ... the index
        // covers fields 2 and 0, and the remaining zeros are padding.
        for (int k = 0; k < count; ++k)
        {
            unsigned char field = 0;
            x.GetColumnData(4 + k, UInt8, &field);
            d.m_anFields.Add(static_cast<short>(field));
        }
        d.m_bDuplicates = duplicates != 0;
        indexes.Add(d);
    }
}

} // namespace

// Start with a null pos and pass it back unchanged: it is really a pointer to the heap-allocated
// walk. At the end of the list, and on an exception while a table is being described, the walk is
// deleted and pos is set to null. When the result is true, the new peer belongs to the caller. The
// name is written before it is checked, so it means nothing to the caller after an exception.
bool SQLiteGetNextExportTable(CDatabaseSQLite& db, __POSITION*& pos, CString& name,
                              TTableType& type, CTableExportPeer*& peer,
                              VCM::CArray<TFieldDetails>& fields,
                              VCM::CArray<TIndexDetails>& indexes)
{
    peer = nullptr;
    fields.RemoveAll();
    indexes.RemoveAll();
    sqlite3* conn = db.GetDB();
    auto* walk = reinterpret_cast<TSQLiteExportWalk*>(pos);
    if (!walk)
    {
        // The unique_ptr holds the walk until its statement is prepared. If Prepare throws, the
        // walk is freed and pos is still null, so the caller has nothing to release.
        auto fresh = std::make_unique<TSQLiteExportWalk>(db);
        fresh->m_oTables.Prepare(nullptr, fresh->m_oConnection.Get(),
                                 CString(L"SELECT [name],[isbinary],[isautoinc] FROM "
                                         L"[tarnix_schema_tables] ORDER BY [name] COLLATE "
                                         L"BINARY"));
        walk = fresh.release();
        pos = reinterpret_cast<__POSITION*>(walk);
    }
    // A table that cannot be described ends the walk: its position is released here, since
    // nothing can go on from it.
    try
    {
        if (!walk->m_oTables.MoveNext())
        {
            delete walk;
            pos = nullptr;
            return false;
        }
        unsigned char binary = 0, autoInc = 0;
        walk->m_oTables.GetColumnData(0, String4, &name);
        walk->m_oTables.GetColumnData(1, UInt8, &binary);
        walk->m_oTables.GetColumnData(2, UInt8, &autoInc);
        // A binary store has no field or index description to read, so both arrays go back empty
        // and only the name is checked.
        if (binary)
        {
            if (!IsValidStoredName(name))
                CheckImportSchema(name, fields, indexes); // throws the refusal
            type = TableTypeBinary;
            peer = new CTableExportPeerSQLite(db, name);
            return true;
        }
        type = TableTypeRecords;
        ReadStoredSchema(conn, name, fields, indexes);
        // Names from the file reach SQL only once they are known to be plain identifiers.
        CheckImportSchema(name, fields, indexes);
        // The export peer builds its ORDER BY from index 0. Without at least one field there, the
        // clause would be empty and the statement would not compile.
        if (indexes.GetSize() == 0 || indexes.GetAt(0).m_anFields.GetSize() == 0)
            throw EDatabaseError(name, CString(L"The stored table has no primary key"));
        // Stays 0 for a table without an automatic key. Otherwise the largest value of field 0 is
        // taken, so keys 1, 2 and 7 give 7, which lets the destination carry on numbering from
        // there.
        unsigned int highest = 0;
        if (autoInc && fields.GetSize() > 0)
        {
            CSQLGenerator quote(SQLDialectSQLite);
            CString sql = CString(L"SELECT MAX(") +
                          quote.PreprocessIdentifier(fields.GetAt(0).m_strName.wc_str()) + L")";
            sql += CString(L" FROM ") + quote.PreprocessIdentifier(name.wc_str());
            CQuery max;
            max.Prepare(nullptr, conn, sql);
            if (max.MoveNext())
                max.GetColumnData(0, UInt32, &highest);
        }
        peer = new CTableExportPeerSQLite(db, name, fields, indexes, autoInc != 0, highest);
        return true;
    }
    catch (...)
    {
        delete walk;
        pos = nullptr;
        throw;
    }
}

// All the preparing work, dropping the earlier table included, happens in the constructor. If it
// throws, no peer exists to be closed, and what was already done is left for the caller's
// transaction to undo. On success the caller owns the peer.
CTableImportPeer* SQLiteBeginImportTable(CDatabaseSQLite& db, CTransaction* txn,
                                         const CString& name, TTableType type,
                                         VCM::CArray<TFieldDetails>& fields,
                                         VCM::CArray<TIndexDetails>& indexes, bool useAutoInc,
                                         unsigned int nextAutoInc)
{
    return new CTableImportPeerSQLite(db, txn, name, type, fields, indexes, useAutoInc,
                                      nextAutoInc);
}

// Opens an ordinary table for reading. The schema copy kept here decides how each column is
// decoded later, and index 0 must have at least one field, which SQLiteGetNextExportTable checks
// beforehand.
CTableExportPeerSQLite::CTableExportPeerSQLite(CDatabaseSQLite& db, const CString& name,
                                               const VCM::CArray<TFieldDetails>& fields,
                                               const VCM::CArray<TIndexDetails>& indexes,
                                               bool autoInc, unsigned int highestKey)
    : m_oConnection(db), m_oSchema(name, fields, indexes), m_bAutoInc(autoInc),
      m_nHighestKey(highestKey)
{
    CSQLGenerator quote(SQLDialectSQLite);
    CString order;
    // Builds the sort list from the primary key, with a comma before each name but the first: key
    // fields 2 and 0 give the quoted name of field 2, a comma, then the quoted name of field 0.
    for (short field : m_oSchema.GetIndex(0).m_anFields)
    {
        order += order.empty() ? L"" : L",";
        order += quote.PreprocessIdentifier(fields.GetAt(field).m_strName.wc_str());
    }
    CString sql = CString(L"SELECT * FROM ") + quote.PreprocessIdentifier(name.wc_str());
    m_oQuery.Prepare(nullptr, m_oConnection.Get(), sql + L" ORDER BY " + order);
}

// Turns the current row into the record form by way of a schema record: the columns are read into
// its fields, then EncodeRecord writes them to data. At the end of the table data is left
// untouched.
bool CTableExportPeerSQLite::GetNextRecord(CDataBuffer& data)
{
    if (!m_oQuery.MoveNext())
        return false;
    // A new record for each row, so no value of the previous row can remain in a field that is not
    // filled.
    CSchemaRecord record(m_oSchema);
    // Column i is field i, because the table is read with SELECT * and its columns stand in field
    // order. A field for which the record offers no address is passed over.
    for (int i = 0; i < m_oSchema.GetFieldCount(); ++i)
        if (void* p = record.GetFieldAddress(i))
            m_oQuery.GetColumnData(i, m_oSchema.GetField(i).m_eType, p);
    m_oSchema.EncodeRecord(record, data);
    return true;
}

// Opens a revision store. Single revisions are read through the CBinaryTable, while the listing
// statements run on this peer's own connection. m_pDB is taken from m_oConnection, so that member
// has to be declared, and thus initialised, before it.
CTableExportPeerSQLite::CTableExportPeerSQLite(CDatabaseSQLite& db, const CString& name)
    : m_oConnection(db), m_bAutoInc(false), m_nHighestKey(0), m_pDB(m_oConnection.Get()),
      m_pBinary(std::make_unique<CBinaryTable>())
{
    m_pBinary->OpenBinary(&db, name.wc_str(), nullptr);
    if (!m_pBinary->IsOpen())
        throw EDatabaseError(name, CString(L"The revision store cannot be opened"));
    CSQLGenerator quote(SQLDialectSQLite);
    // DISTINCT is needed because a hashed store keeps one row per fragment: a revision cut into
    // three fragments has three rows but must be handed out once.
    m_oQuery.Prepare(nullptr, m_pDB,
                     CString(L"SELECT DISTINCT [fileid],[streamid],[revision] FROM ") +
                         quote.PreprocessIdentifier(name.wc_str()) +
                         L" ORDER BY [fileid],[streamid],[revision]");
}

// Defined here, where CBinaryTable is a complete type, as the unique_ptr needs in order to delete
// it.
CTableExportPeerSQLite::~CTableExportPeerSQLite() = default;

// Moves the revision listing on by one row and opens that revision's content. On an ordinary
// table, or after the last revision, it returns false with a null content.
bool CTableExportPeerSQLite::GetFirstBinRecord(unsigned int& file, unsigned int& stream,
                                               unsigned int& revision, VFH::CDBReadStream*& content)
{
    content = nullptr;
    if (!m_pBinary || !m_oQuery.MoveNext())
        return false;
    m_oQuery.GetColumnData(0, UInt32, &file);
    m_oQuery.GetColumnData(1, UInt32, &stream);
    m_oQuery.GetColumnData(2, UInt32, &revision);
    // Assigned before the stream is opened, so the caller owns the object even when the exception
    // below is thrown.
    content = new VFH::CDBReadStream();
    // A hashed store hands out the verified, uncompressed bytes; the destination stores
    // them in its own layout.
    if (!content->Open(m_pBinary->ReadFile(nullptr, file, stream, revision), VFH::STREAM_RAW))
    {
        CString text;
        text.DoFormatUnicode(L"Revision %u of file %u in stream %u cannot be read", revision, file,
                             stream);
        throw EDatabaseError(m_pBinary->GetName(), text);
    }
    return true;
}

// False for an ordinary table too, since that has no m_pBinary. The two fragment methods below
// rely on this test before they touch the store.
bool CTableExportPeerSQLite::UsesDataHashing()
{
    return m_pBinary && m_pBinary->UsingDataHashing();
}

// Yields one row per fragment of each revision, in file, stream, revision and fragment order. It
// has a statement of its own, so it does not disturb the revision listing in m_oQuery.
bool CTableExportPeerSQLite::GetNextFragRef(unsigned int& file, unsigned int& stream,
                                            unsigned int& revision, unsigned int& fragment,
                                            VCM::TSHA256Digest& hash, unsigned int& length)
{
    if (!UsesDataHashing())
        return false;
    // Prepared on the first call only; later calls find the statement open and just step it on.
    if (m_oFragRefs.IsClosed())
    {
        CSQLGenerator quote(SQLDialectSQLite);
        m_oFragRefs.Prepare(nullptr, m_pDB,
                            CString(L"SELECT [fileid],[streamid],[revision],[fragment],[sha256],"
                                    L"[len] FROM ") +
                                quote.PreprocessIdentifier(m_pBinary->GetName()) +
                                L" ORDER BY [fileid],[streamid],[revision],[fragment]");
    }
    if (!m_oFragRefs.MoveNext())
        return false;
    m_oFragRefs.GetColumnData(0, UInt32, &file);
    m_oFragRefs.GetColumnData(1, UInt32, &stream);
    m_oFragRefs.GetColumnData(2, UInt32, &revision);
    m_oFragRefs.GetColumnData(3, UInt32, &fragment);
    m_oFragRefs.GetColumnData(4, SHA256, hash.m_abyDigest);
    m_oFragRefs.GetColumnData(5, UInt32, &length);
    return true;
}

// Joins two sources: the row in the _frags table gives digest, type and reference count, and
// ReadSegment fetches the bytes for that digest. The bytes are handed over as stored, still
// encoded as type says, and ProcessFragment decodes them to check them.
bool CTableExportPeerSQLite::GetNextFragment(VCM::TSHA256Digest& hash, unsigned short& type,
                                             VCM::CBinaryData& data, unsigned int& references)
{
    if (!UsesDataHashing())
        return false;
    if (m_oFragments.IsClosed())
    {
        CSQLGenerator quote(SQLDialectSQLite);
        m_oFragments.Prepare(
            nullptr, m_pDB,
            CString(L"SELECT [sha256],[type],[refs] FROM ") +
                quote.PreprocessIdentifier((CString(m_pBinary->GetName()) + L"_frags").wc_str()) +
                L" ORDER BY [sha256]");
    }
    if (!m_oFragments.MoveNext())
        return false;
    m_oFragments.GetColumnData(0, SHA256, hash.m_abyDigest);
    m_oFragments.GetColumnData(1, UInt16, &type);
    m_oFragments.GetColumnData(2, UInt32, &references);
    // The cast holds because the store was opened on a CDatabaseSQLite, so its peer is the SQLite
    // one.
    static_cast<CTablePeerSQLite*>(m_pBinary->GetPeer())->ReadSegment(nullptr, hash, data);
    return true;
}

// Makes the destination table ready to take data. An existing table of the same name is dropped
// with its contents, so only the transaction's rollback can bring it back. The fields and indexes
// are copied, because Close needs them again.
CTableImportPeerSQLite::CTableImportPeerSQLite(CDatabaseSQLite& db, CTransaction* txn,
                                               const CString& name, TTableType type,
                                               VCM::CArray<TFieldDetails>& fields,
                                               const VCM::CArray<TIndexDetails>& indexes,
                                               bool useAutoInc, unsigned int nextAutoInc)
    : CSQLGenerator(SQLDialectSQLite),
      m_pDB(txn ? static_cast<sqlite3*>(txn->GetDbTxn()) : nullptr), m_strName(name),
      m_bAutoInc(useAutoInc)
{
    if (!m_pDB)
        throw EDatabaseError(name, CString(L"Importing needs a transaction"));
    if (type == TableTypeBinary)
    {
        if (!IsValidStoredName(name))
            CheckImportSchema(name, fields, indexes); // throws the refusal
        // The store is made anew: its table, its fragment table and the fragment bytes in
        // the blob file all go, so nothing of an earlier import is left to collide.
        for (const CString& table : {name, CString(name + L"_frags")})
            if (db.DoesTableExist(txn, table))
                Run(CString(L"DROP TABLE ") + PreprocessIdentifier(table.wc_str()));
        if (db.DoesBlobTableExist(txn, name))
        {
            CQuery empty;
            empty.Prepare(nullptr, db.GetBlobDB(txn),
                          CString(L"DELETE FROM ") + PreprocessIdentifier(name.wc_str()));
            empty.MoveNext();
        }
        // Has to come before OpenBinary, which records the store in the schema tables; run
        // afterwards, it would delete the new row.
        Run(GetSchemaCleanupSQL(name.wc_str(), nullptr));
        m_pBinary = std::make_unique<CBinaryTable>();
        m_pBinary->OpenBinary(&db, name.wc_str(), txn);
        if (!m_pBinary->IsOpen())
            throw EDatabaseError(name, CString(L"The revision store cannot be created"));
        m_pTxn = txn;
        return;
    }
    CheckImportSchema(name, fields, indexes);
    bool found = false;
    {
        // The inner block ends the lookup before the DROP below. SQLite refuses to drop a table
        // while a read is still pending on the same connection.
        CQuery exists;
        exists.Prepare(nullptr, m_pDB,
                       CString(L"SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
        exists.SetParameterData(1, String4, &name);
        found = exists.MoveNext();
    }
    if (found)
        Run(CString(L"DROP TABLE ") + PreprocessIdentifier(name.wc_str()));
    // Rows describing an earlier table of that name would describe the wrong one.
    for (const CString& sql : {GetSchemaCleanupSQL(name.wc_str(), nullptr),
                               GetSchemaCleanupFieldsSQL(name.wc_str(), nullptr),
                               GetSchemaCleanupIndexesSQL(name.wc_str(), nullptr)})
        Run(sql);
    // Filled by GetTableCreateSQL as a second result. These statements can run only once the table
    // exists, and since they run before the first record, each insert keeps the indexes up to
    // date.
    VCM::CArray<CString> indexStatements;
    Run(GetTableCreateSQL(name.wc_str(), fields, indexes, useAutoInc, nextAutoInc, indexStatements,
                          nullptr));
    for (int i = 0; i < indexStatements.GetSize(); ++i)
        Run(indexStatements.GetAt(i));
    m_aFields = fields;
    m_aIndexes = indexes;
    // Prepared last, because SQLite compiles an INSERT against the table as it exists at that
    // moment.
    m_oInsert.Prepare(nullptr, m_pDB, GenerateInsertQueryForImport(name.wc_str(), m_aFields));
}

// Prepares one statement and steps it once, which is enough to complete SQL that returns no rows.
// It works on the transaction's handle, so the change is undone if the transaction is aborted.
void CTableImportPeerSQLite::Run(const CString& sql)
{
    CQuery q;
    q.Prepare(nullptr, m_pDB, sql);
    q.MoveNext();
}

// Makes the shared insert statement ready for new values. SQLite numbers parameters from 1, while
// result columns start at 0.
void CTableImportPeerSQLite::BeginAddRecord()
{
    m_oInsert.Reset();
    m_nNextParameter = 1;
}

// Values are matched to columns by position alone: the third call after BeginAddRecord fills
// parameter 3. Each field therefore needs exactly one call, in field order; leaving one out would
// shift all later values by one column.
void CTableImportPeerSQLite::Bind(TFieldType type, const void* value)
{
    m_oInsert.SetParameterData(m_nNextParameter++, type, value);
}

// The step performs the insert, and the reset ends the statement so that it holds nothing open
// between records.
void CTableImportPeerSQLite::EndAddRecord()
{
    m_oInsert.MoveNext();
    m_oInsert.Reset();
}

// Returns null for an ordinary table, and also when the store gives no writer for this revision,
// so the caller has to test the result. The unique_ptr frees the stream if Open throws; after that
// it belongs to the caller.
VFH::CDBWriteStream* CTableImportPeerSQLite::AddBinData(unsigned int file, unsigned int stream,
                                                        unsigned int revision)
{
    if (!m_pBinary)
        return nullptr;
    CBinWritePeer* writer = m_pBinary->WriteFile(m_pTxn, file, stream, revision);
    if (!writer)
        return nullptr;
    auto out = std::make_unique<VFH::CDBWriteStream>();
    out->Open(writer, VFH::STREAM_RAW);
    return out.release();
}

bool CTableImportPeerSQLite::UsesDataHashing()
{
    return m_pBinary && m_pBinary->UsingDataHashing();
}

// Both Process methods get the store through here, so a fragment sent to an ordinary table or an
// unhashed store ends in an exception before the cast is reached.
CTablePeerSQLite& CTableImportPeerSQLite::HashedPeer()
{
    if (!UsesDataHashing())
        throw EDatabaseError(m_strName, CString(L"Fragments fit only a hashed revision store"));
    return *static_cast<CTablePeerSQLite*>(m_pBinary->GetPeer());
}

// Writes the reference row alone, without asking whether the fragment itself is present: it
// arrives later, through ProcessFragment.
void CTableImportPeerSQLite::ProcessFragRefRecord(unsigned int file, unsigned int stream,
                                                  unsigned int revision, unsigned int fragment,
                                                  const VCM::TSHA256Digest& hash,
                                                  unsigned int length)
{
    CTablePeerSQLite& peer = HashedPeer();
    if (m_oFragRefInsert.IsClosed())
        m_oFragRefInsert.Prepare(nullptr, m_pDB,
                                 CString(L"INSERT INTO ") + peer.GetQuotedName() +
                                     L" VALUES (?,?,?,?,?,?)");
    BindRevisionRow(m_oFragRefInsert, file, stream, revision, fragment, hash, length);
    m_oFragRefInsert.MoveNext();
    m_oFragRefInsert.Reset();
}

// Accepts a fragment only if its decoded bytes match the digest it is filed under, then stores it
// in the encoded form it came in. The source's reference count is ignored and counted anew from
// the rows already imported, so every ProcessFragRefRecord call must come first.
void CTableImportPeerSQLite::ProcessFragment(const VCM::TSHA256Digest& hash, unsigned short type,
                                             unsigned int, const VCM::CBinaryData& data)
{
    CTablePeerSQLite& peer = HashedPeer();
    VCM::CBinaryData plain;
    if (!DecodeFragment(type, data.GetData(), data.GetSize(), SQLITE_FRAGMENT_SIZE, plain))
        throw EDatabaseError(m_strName,
                             CString().Format(L"Refused fragment %s: type %u does not decode",
                                              CString(VCM::CSHA256HashHexDump(hash.GetData())),
                                              static_cast<unsigned int>(type)));
    // The digest covers the decoded content, so it is computed over plain; the digest of data
    // would differ for a compressed fragment.
    VCM::CSHA256Digest sha;
    sha.Init();
    sha.Update(plain.GetData(), static_cast<unsigned long>(plain.GetSize()));
    if (sha.GetDigest() != hash)
        throw EDatabaseError(m_strName,
                             CString().Format(L"Refused fragment %s: its bytes have another digest",
                                              CString(VCM::CSHA256HashHexDump(hash.GetData()))));
    // One test serves both statements, since they are prepared together at the first fragment.
    if (m_oRefCount.IsClosed())
    {
        // Counts revisions, not rows. If revision 1 uses the fragment twice and revision 2 uses it
        // once, there are three rows but the count is 2. A fragment that no row mentions gets 0.
        m_oRefCount.Prepare(nullptr, m_pDB,
                            CString(L"SELECT COUNT(*) FROM (SELECT DISTINCT "
                                    L"[fileid],[streamid],[revision] FROM ") +
                                peer.GetQuotedName() + L" WHERE [sha256]=?)");
        m_oFragInsert.Prepare(
            nullptr, m_pDB, CString(L"INSERT INTO ") + peer.GetQuotedFrags() + L" VALUES (?,?,?)");
    }
    unsigned int refs = 0;
    m_oRefCount.Reset();
    m_oRefCount.SetParameterData(1, SHA256, hash.GetData());
    if (m_oRefCount.MoveNext())
        m_oRefCount.GetColumnData(0, UInt32, &refs);
    m_oRefCount.Reset();
    // The row first: a digest imported twice stops at its primary key before its bytes move.
    m_oFragInsert.Reset();
    m_oFragInsert.SetParameterData(1, SHA256, hash.GetData());
    m_oFragInsert.SetParameterData(2, UInt16, &type);
    m_oFragInsert.SetParameterData(3, UInt32, &refs);
    m_oFragInsert.MoveNext();
    m_oFragInsert.Reset();
    // Writes data and not plain, because the type stored in the row above tells readers how these
    // bytes are encoded.
    peer.WriteSegment(m_pTxn, hash, data);
}

CTableImportPeerSQLite::~CTableImportPeerSQLite() = default;

// Call once, after the last record or revision. For an ordinary table this writes its description;
// without those rows SQLiteGetNextExportTable would not find the table, as it lists only what
// tarnix_schema_tables names.
void CTableImportPeerSQLite::Close()
{
    if (m_pBinary)
    {
        // The store recorded itself in the schema tables when it was opened.
        m_pBinary.reset();
        return;
    }
    CQuery table;
    table.Prepare(nullptr, m_pDB, GetSchemaTableInsertSQL(nullptr));
    const unsigned char isBinary = 0;
    const unsigned char isAutoInc = m_bAutoInc ? 1 : 0;
    table.SetParameterData(1, String1, &m_strName);
    table.SetParameterData(2, UInt8, &isBinary);
    table.SetParameterData(3, UInt8, &isAutoInc);
    table.MoveNext();
    CQuery field;
    field.Prepare(nullptr, m_pDB, GetSchemaFieldInsertSQL(nullptr));
    for (int i = 0; i < m_aFields.GetSize(); ++i)
    {
        // The position in the array becomes the stored fieldno, which ReadStoredSchema sorts by to
        // restore the same order.
        const unsigned char number = static_cast<unsigned char>(i);
        const unsigned char type = static_cast<unsigned char>(m_aFields.GetAt(i).m_eType);
        field.Reset();
        field.SetParameterData(1, String1, &m_strName);
        field.SetParameterData(2, UInt8, &number);
        field.SetParameterData(3, String1, &m_aFields.GetAt(i).m_strName);
        field.SetParameterData(4, UInt8, &type);
        field.SetParameterData(5, UInt16, &m_aFields.GetAt(i).m_nOptions);
        field.MoveNext();
    }
    CQuery index;
    index.Prepare(nullptr, m_pDB, GetSchemaIndexInsertSQL(nullptr));
    for (int i = 0; i < m_aIndexes.GetSize(); ++i)
    {
        const TIndexDetails& def = m_aIndexes.GetAt(i);
        const unsigned char number = static_cast<unsigned char>(i);
        const unsigned char duplicates = def.m_bDuplicates ? 1 : 0;
        const unsigned char count = static_cast<unsigned char>(def.m_anFields.GetSize());
        index.Reset();
        index.SetParameterData(1, String1, &m_strName);
        index.SetParameterData(2, UInt8, &number);
        index.SetParameterData(3, UInt8, &duplicates);
        index.SetParameterData(4, UInt8, &count);
        // Fills every slot, since the row has a fixed number of columns. An index on fields 2 and
        // 0 binds parameter 5 to 2, parameter 6 to 0 and the rest to 0. As 0 is also a valid field
        // number, only the stored count tells padding from a field.
        for (int f = 0; f < INDEX_MAX_FIELDS; ++f)
        {
            const unsigned short value = f < def.m_anFields.GetSize()
                                             ? static_cast<unsigned short>(def.m_anFields.GetAt(f))
                                             : 0;
            index.SetParameterData(5 + f, UInt16, &value);
        }
        index.MoveNext();
    }
}

} // namespace TARNIX::VDB
