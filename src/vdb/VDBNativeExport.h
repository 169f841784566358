#pragma once

// The native engine's side of export and import (the protocol is in VDBExport.h).
//
// Export walks the engine's table catalogue in key (name) order and reports the tables the
// layer made: names starting with "$" (the schema catalogue) are skipped, and so is every table
// without "$schema" records, which covers the secondary-index tables "T_i" (the importer
// rebuilds them from the records). A table is type 1 when its engine options include 8.
//
// A revision store (engine option 8) travels as revision streams: its import empties the store,
// freeing every page chain, and writes each revision through the native blob writer.
//
// Import of an ordinary table: the primary engine table and one "T_i" per secondary index are
// opened or created with the keep-keys option (16), plus 1 for an auto-increment table and 2
// for an index that allows duplicates, and emptied; the counter is set to the source's last
// number. Each record is encoded and keyed exactly as the native cursor does
// (InsertNativeRecord). Close replaces the table's "$schema" and "$indexes" records.

#include <memory>
#include <vector>

#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBExport.h"
#include "vdb/VDBNativeRecord.h"

namespace TARNIX::TDB
{
class CCursor;
class CTable;
class CTransaction;
} // namespace TARNIX::TDB

namespace TARNIX::VDB
{

class CDatabaseNative;

// Position of a native export walk: a read cursor on the engine's table catalogue.
struct TExportContext
{
    TExportContext(CDatabaseNative* db);
    ~TExportContext();
    TExportContext(const TExportContext&) = delete;
    TExportContext& operator=(const TExportContext&) = delete;

    CDatabaseNative* m_pDatabase; // not owned
    TDB::CCursor* m_pCatalogue;   // owned through the engine's services; reads only
    bool m_bStarted = false;      // the first catalogue entry has been read
};

class CTableExportPeerNative : public CTableExportPeer
{
public:
    // Takes the opened engine table.
    explicit CTableExportPeerNative(std::unique_ptr<TDB::CTable> table);
    ~CTableExportPeerNative() override;

    bool GetFirstRecord(VCM::CDataBuffer& data) override;
    bool GetNextRecord(VCM::CDataBuffer& data) override;
    bool GetFirstBinRecord(unsigned int& file, unsigned int& stream, unsigned int& revision,
                           VFH::CDBReadStream*& content) override;
    bool GetNextBinRecord(unsigned int& file, unsigned int& stream, unsigned int& revision,
                          VFH::CDBReadStream*& content) override;
    bool UsesAutoIncKey() override;
    unsigned int GetNextAutoInc() override;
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
    std::unique_ptr<TDB::CTable> m_pTable;   // the engine table read
    std::unique_ptr<TDB::CCursor> m_pCursor; // outside any transaction
    bool m_bStarted = false;                 // a revision record has been read
};

class CTableImportPeerNative : public CTableImportPeer
{
public:
    // Creates or empties the engine tables (see the header comment); refuses invalid names.
    CTableImportPeerNative(CDatabaseNative* db, CTransaction* txn, const VCM::CString& name,
                           TTableType type, const VCM::CArray<TFieldDetails>& fields,
                           const VCM::CArray<TIndexDetails>& indexes, bool useAutoInc,
                           unsigned int nextAutoInc);
    ~CTableImportPeerNative() override;

    void Close() override;
    void BeginAddRecord() override;
    void AddInt8Field(char value) override;
    void AddUInt8Field(unsigned char value) override;
    void AddUInt16Field(unsigned short value) override;
    void AddUInt32Field(unsigned int value) override;
    void AddString1Field(const VCM::CString& value) override;
    void AddString2Field(const VCM::CString& value) override;
    void AddString4Field(const VCM::CString& value) override;
    void AddTimestampField(const VCM::CTimestamp& value) override;
    void AddFilePathField(const VCM::CFilePath& value) override;
    void AddBinaryField(const VCM::CBinaryData& value) override;
    void AddSHA1Field(const unsigned char* value) override;
    void AddUInt32Array(const VCM::CArray<unsigned int>& value) override;
    void AddDirectoryField(VCM::CDirectoryData& value) override;
    void AddDirectory2Field(VCM::CDirectoryData2& value) override;
    void AddPropertiesField(const VCM::CProperties& value) override;
    void AddIntegrationsField(const VCM::TIntegrations& value) override;
    void AddIdentityField(const VCM::CIdentity& value) override;
    void EndAddRecord() override;
    // A revision stream of a binary store (the caller's); null for an ordinary table.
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
    // The next field's value, which must be of one of the given types.
    template <typename T>
    T& NextField(TFieldType a, TFieldType b = static_cast<TFieldType>(~0u));
    TDB::CCursor& Cursor(int i);

    CDatabaseNative* m_pDatabase;                           // not owned
    TDB::CTransaction* m_pTxn;                              // the destination's engine transaction
    CNativeSchema m_oSchema;                                // from the given details
    VCM::CArray<TFieldDetails> m_aFields;                   // written to "$schema" at Close
    VCM::CArray<TIndexDetails> m_aIndexes;                  // written to "$indexes" at Close
    std::vector<std::unique_ptr<TDB::CTable>> m_apTables;   // [0] primary, [i] index i
    std::vector<std::unique_ptr<TDB::CCursor>> m_apCursors; // per engine table, in the txn
    std::unique_ptr<CSchemaRecord> m_pRecord;               // the record being added
    int m_nNextField = 0;                                   // field the next Add...Field fills
    bool m_bBinary;                                         // a revision store, no records
    VCM::CDataBuffer m_oKey, m_oData;                       // reused across records
};

} // namespace TARNIX::VDB
