#pragma once

// The SQLite side of export and import (the protocol is in VDBExport.h).
//
// Export walks tarnix_schema_tables in name order. An ordinary table is read with
// SELECT * ordered by the fields of its first index; each row becomes the native record form
// (VDBNativeRecord.h), so a record reads the same whichever engine it came from. A table whose
// schema rows name no index, a field outside the table or a name that is not a plain
// identifier is refused, never guessed at.
//
// Import of an ordinary table: an existing table of that name is dropped together with its
// schema rows, the table and its indexes are created from the details, each record is one
// INSERT, and Close records the table in the schema tables, so an imported database can be
// exported again before any program opens the table. Every name reaches SQL only after
// IsValidStoredName and through the generator's quoting.
//
// A revision store: import makes the store anew (its table, its fragment table and the
// fragment bytes of the blob file dropped or emptied first) in the layout the destination
// chooses. From a hashed store into a hashed one it travels as fragments:
//   GetNextFragRef   every revision row (fileid, streamid, revision, fragment, sha256, len) in
//                    key order;
//   GetNextFragment  every fragment row (sha256, type, refs) in digest order with its stored
//                    bytes from the blob file, compressed or not as type says.
// Import inserts the revision rows as they come; each fragment afterwards is decoded (type 0 or
// 1, at most 65536 bytes) and its digest checked before its bytes and row are stored, since the
// source file is outside input; its refs are counted from the revision rows already imported
// (revisions using the digest, each once), never taken from the source. So every revision row
// must come before the fragments. Otherwise a store travels as revision streams: a hashed
// store gives each revision's verified, uncompressed bytes and the destination writes them in
// its own layout.

#include <memory>

#include "vdb/VDBExport.h"
#include "vdb/VDBNativeRecord.h"
#include "vdb/VDBSQLGenerator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB
{

class CBinaryTable;
class CDatabaseSQLite;
class CTablePeerSQLite;

// CDatabaseSQLite::GetNextExportTable and BeginImportTable.
bool SQLiteGetNextExportTable(CDatabaseSQLite& db, __POSITION*& pos, VCM::CString& name,
                              TTableType& type, CTableExportPeer*& peer,
                              VCM::CArray<TFieldDetails>& fields,
                              VCM::CArray<TIndexDetails>& indexes);
CTableImportPeer* SQLiteBeginImportTable(CDatabaseSQLite& db, CTransaction* txn,
                                         const VCM::CString& name, TTableType type,
                                         VCM::CArray<TFieldDetails>& fields,
                                         VCM::CArray<TIndexDetails>& indexes, bool useAutoInc,
                                         unsigned int nextAutoInc);

class CTableExportPeerSQLite : public CTableExportPeer
{
public:
    CTableExportPeerSQLite(CDatabaseSQLite& db, const VCM::CString& name,
                           const VCM::CArray<TFieldDetails>& fields,
                           const VCM::CArray<TIndexDetails>& indexes, bool autoInc,
                           unsigned int highestKey);
    // A revision store.
    CTableExportPeerSQLite(CDatabaseSQLite& db, const VCM::CString& name);
    ~CTableExportPeerSQLite() override;

    bool GetFirstRecord(VCM::CDataBuffer& data) override { return GetNextRecord(data); }
    bool GetNextRecord(VCM::CDataBuffer& data) override;
    bool GetFirstBinRecord(unsigned int&, unsigned int&, unsigned int&,
                           VFH::CDBReadStream*& content) override;
    bool GetNextBinRecord(unsigned int& f, unsigned int& s, unsigned int& r,
                          VFH::CDBReadStream*& content) override
    {
        return GetFirstBinRecord(f, s, r, content);
    }
    bool UsesAutoIncKey() override { return m_bAutoInc; }
    unsigned int GetNextAutoInc() override { return m_nHighestKey; }
    bool UsesDataHashing() override;
    bool GetNextFragRef(unsigned int& file, unsigned int& stream, unsigned int& revision,
                        unsigned int& fragment, VCM::TSHA256Digest& hash,
                        unsigned int& length) override;
    bool GetNextFragment(VCM::TSHA256Digest& hash, unsigned short& type, VCM::CBinaryData& data,
                         unsigned int& references) override;

private:
    // The walks stay positioned between calls, so they run on a connection of their own;
    // it outlives the statements below.
    CSQLiteWalkConnection m_oConnection;
    CNativeSchema m_oSchema;                 // the table's stored description
    bool m_bAutoInc;                         // field 0 is assigned by the database
    unsigned int m_nHighestKey;              // largest field 0 in use (auto-increment tables)
    CQuery m_oQuery;                         // SELECT * in primary-key order, or the revision keys
    CQuery m_oFragRefs;                      // the revision rows; prepared on first use
    CQuery m_oFragments;                     // the fragment rows; prepared on first use
    sqlite3* m_pDB = nullptr;                // m_oConnection's (revision stores)
    std::unique_ptr<CBinaryTable> m_pBinary; // the revision store; null for a record table
};

class CTableImportPeerSQLite : public CTableImportPeer, private CSQLGenerator
{
public:
    CTableImportPeerSQLite(CDatabaseSQLite& db, CTransaction* txn, const VCM::CString& name,
                           TTableType type, VCM::CArray<TFieldDetails>& fields,
                           const VCM::CArray<TIndexDetails>& indexes, bool useAutoInc,
                           unsigned int nextAutoInc);
    ~CTableImportPeerSQLite() override;

    void Close() override;
    void BeginAddRecord() override;
    void AddInt8Field(char value) override { Bind(Int8, &value); }
    void AddUInt8Field(unsigned char value) override { Bind(UInt8, &value); }
    void AddUInt16Field(unsigned short value) override { Bind(UInt16, &value); }
    void AddUInt32Field(unsigned int value) override { Bind(UInt32, &value); }
    void AddString1Field(const VCM::CString& value) override { Bind(String1, &value); }
    void AddString2Field(const VCM::CString& value) override { Bind(String2, &value); }
    void AddString4Field(const VCM::CString& value) override { Bind(String4, &value); }
    void AddTimestampField(const VCM::CTimestamp& value) override { Bind(Timestamp, &value); }
    void AddFilePathField(const VCM::CFilePath& value) override { Bind(FilePath, &value); }
    void AddBinaryField(const VCM::CBinaryData& value) override { Bind(Binary, &value); }
    void AddSHA1Field(const unsigned char* value) override { Bind(SHA1, value); }
    void AddUInt32Array(const VCM::CArray<unsigned int>& value) override
    {
        Bind(UInt32Array, &value);
    }
    void AddDirectoryField(VCM::CDirectoryData& value) override { Bind(Directory, &value); }
    void AddDirectory2Field(VCM::CDirectoryData2& value) override { Bind(Directory2, &value); }
    void AddPropertiesField(const VCM::CProperties& value) override { Bind(Properties, &value); }
    void AddIntegrationsField(const VCM::TIntegrations& value) override
    {
        Bind(Integrations, &value);
    }
    void AddIdentityField(const VCM::CIdentity& value) override { Bind(Identity, &value); }
    void EndAddRecord() override;
    VFH::CDBWriteStream* AddBinData(unsigned int file, unsigned int stream,
                                    unsigned int revision) override;
    bool UsesDataHashing() override;
    void ProcessFragRefRecord(unsigned int file, unsigned int stream, unsigned int revision,
                              unsigned int fragment, const VCM::TSHA256Digest& hash,
                              unsigned int length) override;
    // Refuses (EDatabaseError) a type other than 0 and 1 and bytes that do not decode to the
    // digest; references is ignored in favour of the imported revision rows.
    void ProcessFragment(const VCM::TSHA256Digest& hash, unsigned short type,
                         unsigned int references, const VCM::CBinaryData& data) override;

private:
    void Bind(TFieldType type, const void* value);
    void Run(const VCM::CString& sql);

    sqlite3* m_pDB;                        // the transaction's connection
    VCM::CString m_strName;                // the table, checked by IsValidStoredName
    VCM::CArray<TFieldDetails> m_aFields;  // as created (names made distinct)
    VCM::CArray<TIndexDetails> m_aIndexes; // as created
    bool m_bAutoInc;                       // field 0 is an auto-increment key
    CQuery m_oInsert;                      // the record insert
    int m_nNextParameter = 1;              // parameter the next Add...Field binds
    // The new store's peer, when it is hashed; throws otherwise.
    CTablePeerSQLite& HashedPeer();

    CTransaction* m_pTxn = nullptr;          // the destination transaction (revision stores)
    std::unique_ptr<CBinaryTable> m_pBinary; // the new revision store; null for records
    CQuery m_oFragRefInsert;                 // revision-row insert; prepared on first use
    CQuery m_oFragInsert;                    // fragment-row insert; prepared on first use
    CQuery m_oRefCount;                      // revisions using a digest; prepared on first use
};

} // namespace TARNIX::VDB
