#pragma once

// Copying a database table by table, also from one engine to the other, without the program's
// static table classes: the source describes each table from its own stored schema and hands
// out an export peer that yields its records; the destination creates the table from that
// description and takes the records through an import peer, which rebuilds every index.
//
// One table (what CopyDatabase does):
//   1. source GetNextExportTable -> name, type, fields, indexes, export peer;
//   2. destination BeginImportTable with them and the export peer's UsesAutoIncKey and
//      GetNextAutoInc, inside the destination transaction;
//   3. ordinary table: per record of GetFirstRecord / GetNextRecord (record form of
//      VDBNativeRecord.h): BeginAddRecord, one Add...Field per field in field order with the
//      decoded value, EndAddRecord;
//      binary store: per GetFirstBinRecord / GetNextBinRecord: AddBinData with the three
//      numbers, the content copied into the returned stream, both closed;
//      hashed store (UsesDataHashing of both peers): every GetNextFragRef to
//      ProcessFragRefRecord, then every GetNextFragment to ProcessFragment; a hashed store whose
//      destination is not hashed travels as revision streams, since fragments fit no other
//      layout;
//   4. Close on the import peer, both peers destroyed.
// The destination transaction is committed after the last table; any error aborts it.
//
// Names of tables and fields come from a database file: importers check them
// (IsValidStoredName) before they name anything with them.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vdb/VDBFieldDetails.h"

namespace TARNIX::VCM
{
class CBinaryData;
class CDataBuffer;
class CDirectoryData;
class CDirectoryData2;
class CFilePath;
class CIdentity;
class CProperties;
class CTimestamp;
class TIntegrations;
struct TSHA256Digest;
} // namespace TARNIX::VCM

namespace TARNIX::VFH
{
class CDBReadStream;
class CDBWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VDB
{

class CDatabase;
class CTransaction;
class CNativeSchema;
class TRecordBase;

enum TTableType : unsigned int
{
    TableTypeRecords = 0, // an ordinary table
    TableTypeBinary = 1   // a binary revision store
};

// One table being read from the source.
class CTableExportPeer
{
public:
    virtual ~CTableExportPeer() {}
    // The next record in the record form; false at the end.
    virtual bool GetFirstRecord(VCM::CDataBuffer& data) = 0;
    virtual bool GetNextRecord(VCM::CDataBuffer& data) = 0;
    // The next revision and a new stream over its bytes (the caller's, even on false).
    virtual bool GetFirstBinRecord(unsigned int& file, unsigned int& stream, unsigned int& revision,
                                   VFH::CDBReadStream*& content) = 0;
    virtual bool GetNextBinRecord(unsigned int& file, unsigned int& stream, unsigned int& revision,
                                  VFH::CDBReadStream*& content) = 0;
    virtual bool UsesAutoIncKey() = 0;
    // The last number the table assigned.
    virtual unsigned int GetNextAutoInc() = 0;
    virtual bool UsesDataHashing() = 0;
    virtual bool GetNextFragRef(unsigned int& file, unsigned int& stream, unsigned int& revision,
                                unsigned int& fragment, VCM::TSHA256Digest& hash,
                                unsigned int& length) = 0;
    virtual bool GetNextFragment(VCM::TSHA256Digest& hash, unsigned short& type,
                                 VCM::CBinaryData& data, unsigned int& references) = 0;
};

// One table being written into the destination.
class CTableImportPeer
{
public:
    virtual ~CTableImportPeer() {}
    virtual void Close() = 0;
    virtual void BeginAddRecord() = 0;
    virtual void AddInt8Field(char value) = 0;
    virtual void AddUInt8Field(unsigned char value) = 0;
    virtual void AddUInt16Field(unsigned short value) = 0;
    virtual void AddUInt32Field(unsigned int value) = 0;
    virtual void AddString1Field(const VCM::CString& value) = 0;
    virtual void AddString2Field(const VCM::CString& value) = 0;
    virtual void AddString4Field(const VCM::CString& value) = 0;
    virtual void AddTimestampField(const VCM::CTimestamp& value) = 0;
    virtual void AddFilePathField(const VCM::CFilePath& value) = 0;
    virtual void AddBinaryField(const VCM::CBinaryData& value) = 0;
    virtual void AddSHA1Field(const unsigned char* value) = 0;
    virtual void AddUInt32Array(const VCM::CArray<unsigned int>& value) = 0;
    virtual void AddDirectoryField(VCM::CDirectoryData& value) = 0;
    virtual void AddDirectory2Field(VCM::CDirectoryData2& value) = 0;
    virtual void AddPropertiesField(const VCM::CProperties& value) = 0;
    virtual void AddIntegrationsField(const VCM::TIntegrations& value) = 0;
    // Identity fields travel like every other type, so that none is dropped on the way.
    virtual void AddIdentityField(const VCM::CIdentity& value) = 0;
    virtual void EndAddRecord() = 0;
    // A stream for one revision's bytes (the caller's to close and delete); null for an
    // ordinary table.
    virtual VFH::CDBWriteStream* AddBinData(unsigned int file, unsigned int stream,
                                            unsigned int revision) = 0;
    // True when the new store is hashed and so takes fragment references and fragments.
    virtual bool UsesDataHashing() { return false; }
    virtual void ProcessFragRefRecord(unsigned int file, unsigned int stream, unsigned int revision,
                                      unsigned int fragment, const VCM::TSHA256Digest& hash,
                                      unsigned int length) = 0;
    virtual void ProcessFragment(const VCM::TSHA256Digest& hash, unsigned short type,
                                 unsigned int references, const VCM::CBinaryData& data) = 0;
};

// A table or field name read from a database file may name things: 1 to 128 characters,
// letters, digits, "_" and "$", not starting with a digit.
bool IsValidStoredName(const VCM::CString& name);
// Throws EDatabaseError unless the table name and every field name are valid stored names, the
// table name does not begin with an engine's reserved "sqlite_" or "tarnix_" (any case), and
// every index names existing fields.
void CheckImportSchema(const VCM::CString& name, const VCM::CArray<TFieldDetails>& fields,
                       const VCM::CArray<TIndexDetails>& indexes);

// Feeds one record (record form, decoded by the schema's field types) to an import peer:
// BeginAddRecord, one Add...Field per field, EndAddRecord.
void ImportRecord(const CNativeSchema& schema, VCM::CDataBuffer& data, CTableImportPeer& peer);

// Counts of one copy, for the caller's report.
struct TCopyStats
{
    int m_nTables = 0;        // tables copied
    long long m_nRecords = 0; // records and revisions copied
};

// Copies every table of source into destination inside one destination transaction, which is
// committed at the end; any error aborts it and passes on.
TCopyStats CopyDatabase(CDatabase& source, CDatabase& destination);

} // namespace TARNIX::VDB
