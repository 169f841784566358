#pragma once

// Tables declared by static schema definitions, their records, and the engine peer behind an
// open table.
//
// A table class returns three static arrays:
//   1. the file definition: table name and whether field 0 (a UInt32) is assigned by the
//      database on insert;
//   2. the field definitions, ended by an entry whose name is null;
//   3. the index definitions: real indexes first (index 0 is the primary key), then stored
//      queries (a non-null query name; their key fields are the query's parameters), then an
//      ending entry with field count 0 and no query name. At most 10 key fields per index.
// A record class has exactly one value per field, of the member type of its field type, and
// hands the engines each one through GetFieldAddress.

#include "vcm/VCMString.h"

#include <atomic>
#include <cstddef>
#include <typeinfo>

namespace TARNIX::VDB
{

class CDatabase;
class CTransaction;
class CIteratorPeer;
class CBinReadPeer;
class CBinWritePeer;
class IIntegReport;

// Field types of table definitions (stored in schema tables: the numbers are fixed).
enum TFieldType : unsigned int
{
    Int8 = 0,          // signed char
    UInt8 = 1,         // unsigned char
    UInt16 = 2,        // unsigned short
    UInt32 = 3,        // unsigned int
    String1 = 4,       // VCM::CString, stored with a 1-byte length
    String2 = 5,       // VCM::CString, 2-byte length
    String4 = 6,       // VCM::CString, 4-byte length
    UInt32Array = 7,   // VCM::CArray<unsigned int>
    Binary = 8,        // VCM::CBinaryData
    SHA1 = 9,          // unsigned char[20]
    Directory = 10,    // VCM::CDirectoryData
    Timestamp = 11,    // VCM::CTimestamp
    FilePath = 12,     // VCM::CFilePath
    Properties = 13,   // VCM::CProperties
    Identity = 14,     // VCM::CIdentity
    Integrations = 15, // VCM::TIntegrations
    Directory2 = 16,   // VCM::CDirectoryData2
    // Codes the SQLite statements bind for columns no table definition declares.
    Int64 = 17,  // long long
    SHA256 = 18, // unsigned char[32]
    FieldTypeLastDeclarable = Directory2
};

// Field option bits; the others carry no meaning in this layer.
enum : unsigned int
{
    FIELD_SPARSE = 1,          // zero / empty means no value; such records skip secondary indexes
    FIELD_CASE_INSENSITIVE = 2 // the text is lower-cased when it forms a key
};

struct TFileDef
{
    const wchar_t* m_pszName; // table name, also the engine table's name
    bool m_bAutoIncrement;    // field 0 is a UInt32 assigned by the database on insert
};

struct TFieldDef
{
    const wchar_t* m_pszName; // column name; null ends the array
    TFieldType m_eType;       // declared types only (0 to 16); others are skipped
    unsigned int m_nOptions;  // FIELD_SPARSE, FIELD_CASE_INSENSITIVE; other bits unused
};

enum
{
    INDEX_MAX_FIELDS = 10 // key fields one index may have
};

struct TIndexDef
{
    bool m_bDuplicates;                  // several records may share the key
    unsigned short m_nFieldCount;        // key fields (query parameters); 0 + no name ends
    short m_anFields[INDEX_MAX_FIELDS];  // field numbers, most significant first
    const wchar_t* m_pszQueryName;       // null for an index; names a stored query
    const wchar_t* m_pszQueryText;       // the query in the server dialect
    const wchar_t* m_pszQueryTextSQLite; // the SQLite text; null: m_pszQueryText serves both
};

// Base of every record class.
class TRecordBase
{
public:
    virtual ~TRecordBase() = 0;
    // A new copy of the same class, owned by the caller.
    virtual TRecordBase* Clone() const = 0;
    virtual void Delete() { delete this; }
    // Assigns every value from other, which is of the same class.
    virtual void CopyFrom(const TRecordBase* other) = 0;
    // The value of field i (definition order), of its field's member type; null past the end.
    // A value that lies inside the record object is the same member in every record of the
    // class, so that a cursor finds a row's values by their offsets once for a walk.
    virtual void* GetFieldAddress(int field) = 0;
    // The size of the record's class when this is the whole object (the most derived class),
    // so that a value inside it can be told from one elsewhere; 0 when not known.
    virtual size_t GetRecordSize() const { return 0; }
    const void* GetFieldAddress(int field) const
    {
        return const_cast<TRecordBase*>(this)->GetFieldAddress(field);
    }
};

// Clone and CopyFrom of a record class T (derive as: struct TX : TRecord<TX>).
template <typename T>
class TRecord : public TRecordBase
{
public:
    TRecordBase* Clone() const override { return new T(static_cast<const T&>(*this)); }
    void CopyFrom(const TRecordBase* other) override
    {
        static_cast<T&>(*this) = *static_cast<const T*>(other);
    }
    size_t GetRecordSize() const override { return typeid(*this) == typeid(T) ? sizeof(T) : 0; }
};

class CTablePeer;

class CTable
{
public:
    explicit CTable(CDatabase* db = nullptr) : m_pDatabase(db) {}
    virtual ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    virtual const TFileDef* GetFileDef() const = 0;
    virtual const TFieldDef* GetFieldDefs() const = 0;
    virtual const TIndexDef* GetIndexDefs() const = 0;

    void Open(CDatabase* db, const wchar_t* name, CTransaction* txn, bool keepKeys);
    // No effect when open; a null name means the file definition's. See IsOpen for the outcome.
    void Open(const wchar_t* name, CTransaction* txn, bool keepKeys);
    bool IsOpen() const { return m_pPeer != nullptr; }
    void Close();
    // Drops the engine tables and closes; nothing when closed.
    void Delete(CTransaction* txn);
    bool Exists(CDatabase* db, CTransaction* txn, const wchar_t* name = nullptr);
    void SetNextAutoInc(CTransaction* txn, unsigned int value);
    const wchar_t* GetName() const;
    const wchar_t* GetNameNoSchema() const;
    const wchar_t* GetSchemaWithSeperator() const;
    void EnableCaching(unsigned short options);
    const wchar_t* GetFieldName(int field) const;
    TFieldType GetFieldType(int field) const;
    // Size of the field's member type; 0 for a type no definition may declare.
    int GetFieldLen(int field) const;
    CIteratorPeer* CreateIteratorPeer(int index, CTransaction* txn);
    // Counts the writes of this process to the table's records through its iterators, in any
    // transaction, the rollback of a transaction that wrote it (CTransaction::NoteWritten),
    // and the table's drops and closes; each is counted before it is made. A
    // reader that sees the same count twice knows no such write came between. Writes of other
    // processes, and of other table objects, are not counted: none comes while the reader
    // holds a write transaction, and a reader keeps nothing past its commit.
    unsigned long GetWriteCount() const { return m_nWrites.load(std::memory_order_relaxed); }
    void NoteWrite() { m_nWrites.fetch_add(1, std::memory_order_relaxed); }
    // Whether the rows a cursor reads from the engine now are what keyed reads give, for a
    // reader that noted the write count `writes` (GetWriteCount): nothing was written since,
    // and the table is not answered from a fully loaded record cache, whose copies of rows a
    // transaction wrote may differ from the stored ones.
    bool ReadsAsStoredSince(unsigned long writes) const;
    CTablePeer* GetPeer() const { return m_pPeer; }
    CDatabase* GetDatabase() const { return m_pDatabase; }
    int GetIndexCount() const { return m_nIndexCount; }
    int GetFieldCount() const { return m_nFieldCount; }

    // Counts from the definitions (also usable while closed).
    static int CountIndexes(const TIndexDef* defs);
    static int CountFields(const TFieldDef* defs);
    // Member size of a field type; 0 for a code above the declarable ones.
    static int GetTypeLen(TFieldType type);
    // Resets every field of the record to its empty value (numbers 0, texts, arrays, blocks,
    // lists and directory data empty, digests and identities zero, timestamps unset).
    static void ClearRecord(const TFieldDef* defs, TRecordBase* record);

protected:
    CTablePeer* m_pPeer = nullptr;           // owned; null while closed
    CDatabase* m_pDatabase;                  // not owned; may be null until Open
    int m_nIndexCount = 0;                   // real indexes, set by Open
    int m_nFieldCount = 0;                   // field definitions, set by Open
    std::atomic<unsigned long> m_nWrites{0}; // only ever grows (GetWriteCount)
};

// Engine side of one open table.
class CTablePeer
{
public:
    virtual ~CTablePeer() {}
    // Opens or creates the engine tables; creating needs a transaction. binary: revision table.
    virtual bool Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary) = 0;
    virtual void Close() = 0;
    virtual void Delete(CTransaction* txn) = 0;
    virtual bool Exists(CTransaction* txn, const wchar_t* name) const = 0;
    virtual void SetNextAutoInc(CTransaction* txn, unsigned int value) = 0;
    virtual CIteratorPeer* CreateIteratorPeer(int index, CTransaction* txn) = 0;
    virtual CBinReadPeer* GetBinReadPeer(CTransaction* txn, unsigned int fileID,
                                         unsigned int streamID, unsigned int revision) = 0;
    virtual CBinWritePeer* GetBinWritePeer(CTransaction* txn, unsigned int fileID,
                                           unsigned int streamID, unsigned int revision) = 0;
    virtual const wchar_t* GetName() = 0;
    virtual const wchar_t* GetNameNoSchema() = 0;
    virtual const wchar_t* GetSchemaWithSeperator() = 0;
    virtual const wchar_t* GetFieldName(int field) const = 0;
    virtual void EnableCaching(unsigned short options) = 0;
    virtual CTable* GetMainTable() const = 0;
    virtual bool IsCacheFullyLoaded() { return false; }
    virtual bool UsingDataHashing() { return false; }
    virtual void CheckDataHashes(IIntegReport*, CTransaction*) {}
    virtual void DoGarbageCollection(CTransaction*) {}
    virtual void FastCopyRevision(CTransaction*, unsigned int, unsigned int, unsigned int,
                                  unsigned int, unsigned int, unsigned int)
    {
    }
};

} // namespace TARNIX::VDB
