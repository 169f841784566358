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
// A revision store travels as revision streams: export reads each revision through the store
// (a hashed store gives its verified, uncompressed bytes), and import makes the store anew (its
// table, its fragment table and the fragment bytes of the blob file dropped or emptied first)
// and writes every revision in the layout the destination chooses.

#include <memory>

#include "vdb/VDBExport.h"
#include "vdb/VDBNativeRecord.h"
#include "vdb/VDBSQLGenerator.h"
#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB
{

class CBinaryTable;
class CDatabaseSQLite;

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
    bool UsesDataHashing() override { return false; }
    bool GetNextFragRef(unsigned int&, unsigned int&, unsigned int&, unsigned int&,
                        VCM::TSHA256Digest&, unsigned int&) override
    {
        return false;
    }
    bool GetNextFragment(VCM::TSHA256Digest&, unsigned short&, VCM::CBinaryData&,
                         unsigned int&) override
    {
        return false;
    }

private:
    CNativeSchema m_oSchema;                 // the table's stored description
    bool m_bAutoInc;                         // field 0 is assigned by the database
    unsigned int m_nHighestKey;              // largest field 0 in use (auto-increment tables)
    CQuery m_oQuery;                         // SELECT * in primary-key order, or the revision keys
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
    void ProcessFragRefRecord(unsigned int, unsigned int, unsigned int, unsigned int,
                              const VCM::TSHA256Digest&, unsigned int) override
    {
    }
    void ProcessFragment(const VCM::TSHA256Digest&, unsigned short, unsigned int,
                         const VCM::CBinaryData&) override
    {
    }

private:
    void Bind(TFieldType type, const void* value);
    void Run(const VCM::CString& sql);

    sqlite3* m_pDB;                          // the transaction's connection
    VCM::CString m_strName;                  // the table, checked by IsValidStoredName
    VCM::CArray<TFieldDetails> m_aFields;    // as created (names made distinct)
    VCM::CArray<TIndexDetails> m_aIndexes;   // as created
    bool m_bAutoInc;                         // field 0 is an auto-increment key
    CQuery m_oInsert;                        // the record insert
    int m_nNextParameter = 1;                // parameter the next Add...Field binds
    CTransaction* m_pTxn = nullptr;          // the destination transaction (revision stores)
    std::unique_ptr<CBinaryTable> m_pBinary; // the new revision store; null for records
};

} // namespace TARNIX::VDB
