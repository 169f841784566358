#pragma once

// Records and keys of the native engine: how a layer record becomes the data of a primary-table
// record and the key of each of its indexes. Both forms are stored in every native database and
// read back by the export, the checker and the SQLite export (which writes the same record form).
//
// Record form: every field in field-definition order, no header, no separators, no padding;
// numbers big-endian (CDataBuffer forms, see VCMDataBuffer.h):
//
// | field type               | bytes                                                       |
// |--------------------------|-------------------------------------------------------------|
// | Int8, UInt8              | 1                                                           |
// | UInt16                   | 2                                                           |
// | UInt32                   | 4                                                           |
// | String1                  | u8 length n, n bytes of UTF-8 (at most 255 bytes)           |
// | String2                  | u16 length, UTF-8                                           |
// | String4                  | u32 length, UTF-8                                           |
// | UInt32Array              | u32 count c, c x u32                                        |
// | Binary                   | u32 length, the bytes                                       |
// | SHA1, Identity           | 20 bytes                                                    |
// | Directory, Directory2    | u32 size, the listing's bytes                               |
// | Timestamp                | 14 bytes: seven u16 fields (all zero for the unset time)    |
// | FilePath, Properties     | u16 length, the stored bytes                                |
// | Integrations             | u32 count; per integration u32 stream, u32 file,            |
// |                          | u32 revision, u32 count m, m x u32 extra revisions          |
// | any code above 16        | nothing                                                     |
//
// A record read back is accepted only when every field's bytes, count fields included, lie
// inside the data and its texts are UTF-8 (else the buffer's EDataCorruption or
// EBufferEncodingError); bytes left over after the last field are ignored.
//
// Key form of index i: its key fields in index order, each as:
//
// | field type               | key bytes                                                   |
// |--------------------------|-------------------------------------------------------------|
// | Int8, UInt8              | 1                                                           |
// | UInt16, UInt32           | 2, 4 (big-endian, so numeric order is byte order)           |
// | String1                  | UTF-8 bytes (at most 254), then one zero byte; lower-cased  |
// |                          | first when the field is FIELD_CASE_INSENSITIVE              |
// | Binary                   | u32 length, the bytes                                       |
// | SHA1, Identity           | 20 bytes                                                    |
// | Timestamp                | 14 bytes as in the record                                   |
// | every other type         | nothing                                                     |
//
// Keys are never cut: the engine stores keys of up to 255 bytes (a duplicates index appends a
// 4-byte sequence number to each), so two different keys never collide in a unique index; a
// longer key is refused when it is stored. In a secondary index (i >= 1) a FIELD_SPARSE key
// field without a value (0, empty text, empty byte block, unset timestamp, empty identity)
// means the record has no entry in that index.

#include <array>
#include <variant>
#include <vector>

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBFieldDetails.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// Most bytes of a stored key; a duplicates index leaves four of them to the sequence number.
constexpr size_t NATIVE_MAX_KEY = 255;
constexpr size_t NATIVE_DUP_SUFFIX = 4;

// The fields and indexes of one table as the native encoding needs them, taken either from a
// table's static definitions or from the details stored in a database's schema catalogue.
class CNativeSchema
{
public:
    struct TField
    {
        VCM::CString m_strName;  // for error texts only
        TFieldType m_eType;      // codes above FieldTypeLastDeclarable encode as nothing
        unsigned int m_nOptions; // FIELD_SPARSE, FIELD_CASE_INSENSITIVE
    };
    struct TIndex
    {
        std::vector<short> m_anFields; // field numbers, most significant first; all valid
        bool m_bDuplicates = false;    // the engine appends a sequence number to each key
    };

    CNativeSchema() {}
    // The real indexes only (up to the first stored query or the ending entry).
    explicit CNativeSchema(const CTable& table);
    // Refuses (EDatabaseError) an index naming a field that does not exist.
    CNativeSchema(const VCM::CString& tableName, const VCM::CArray<TFieldDetails>& fields,
                  const VCM::CArray<TIndexDetails>& indexes);

    const VCM::CString& GetTableName() const { return m_strTable; }
    int GetFieldCount() const { return static_cast<int>(m_aFields.size()); }
    int GetIndexCount() const { return static_cast<int>(m_aIndexes.size()); }
    const TField& GetField(int i) const { return m_aFields[static_cast<size_t>(i)]; }
    const TIndex& GetIndex(int i) const { return m_aIndexes[static_cast<size_t>(i)]; }

    // data = the record form of record (replacing what data held).
    void EncodeRecord(const TRecordBase& record, VCM::CDataBuffer& data) const;
    // Reads the record form from the start of data into record; lists, blocks and properties
    // are replaced.
    void DecodeRecord(VCM::CDataBuffer& data, TRecordBase& record) const;
    // key = the key of index i from the record's first fieldCount key fields (all when
    // negative). With sparse set, false when the record has no entry in a secondary index
    // (key then undefined). A key text above 254 bytes throws EStringFieldTooLong.
    bool BuildKey(int index, const TRecordBase& record, VCM::CDataBuffer& key, int fieldCount,
                  bool sparse) const;

    // Throws EDatabaseError when key is too long for the engine to store in index i.
    void CheckKeyLength(int index, const VCM::CDataBuffer& key) const;

private:
    // Appends one field's key bytes; false when it is sparse and without a value.
    bool AddKeyField(const TField& field, const void* value, VCM::CDataBuffer& key) const;

    VCM::CString m_strTable;        // table name, for error texts
    std::vector<TField> m_aFields;  // in field-definition order
    std::vector<TIndex> m_aIndexes; // index 0 is the primary key
};

// A record of a table known only by its schema (export, import, checks): one value of each
// field's member type, empty when built.
class CSchemaRecord : public TRecord<CSchemaRecord>
{
public:
    explicit CSchemaRecord(const CNativeSchema& schema);
    void* GetFieldAddress(int field) override;

private:
    using TValue = std::variant<std::monostate, char, unsigned char, unsigned short, unsigned int,
                                VCM::CString, VCM::CArray<unsigned int>, VCM::CBinaryData,
                                std::array<unsigned char, 20>, VCM::CDirectoryData, VCM::CTimestamp,
                                VCM::CFilePath, VCM::CProperties, VCM::CIdentity,
                                VCM::TIntegrations, VCM::CDirectoryData2>;
    std::vector<TValue> m_aValues; // one per schema field; monostate for undeclarable types
};

} // namespace TARNIX::VDB
