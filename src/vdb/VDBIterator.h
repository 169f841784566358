#pragma once

// Cursors over one index of one open table, and the typed front end used with a table's
// record class.
//
// CSV form of one record (OutputAsCSV / ReadFromCSV), by the bound table's field definitions:
//   Int8                      signed decimal
//   UInt8, UInt16, UInt32     unsigned decimal
//   String1, String2, String4 the text in double quotes; a double quote or a backslash inside
//                             it is written with a backslash before it
//   UInt32Array               "[" numbers in unsigned decimal separated by "," "]"
//   Properties                "[" entries separated by ",": identifier in unsigned decimal,
//                             ":", each value byte as two lower-case hexadecimal digits "]"
//   all other types           nothing
// Values are separated by "," and the line ends with "\r\n"; the line is in the C library's
// multibyte encoding. A line is read back if and only if:
//   1. after one optional "\r" and one optional "\n" the stream is not at its end;
//   2. every number is a run of decimal digits (an Int8 may start with "-") ended by "\r",
//      ",", ":", "]" or the end of the stream, and fits its field (Int8 -128 to 255, UInt8 up
//      to 255, UInt16 up to 65535, UInt32 up to 4294967295, a property identifier up to 65535);
//   3. every text starts with a double quote, a backslash makes the next byte literal, the
//      closing quote is followed by "\r", "," or the end, and the bytes decode;
//   4. every list starts with "[" and ends with "]"; each property entry is an identifier
//      ended by ":" and whole hexadecimal digit pairs (a digit that is none counts as 0)
//      ended by "," or "]";
//   5. a field written empty is followed by "," unless it is the last one.
// Reading replaces numbers, texts and number lists; a property entry replaces or adds that
// identifier in the record's list, an entry without digits as a value of length 0, so that a
// line written from a list reads back as the same list.

#include <cstdint>
#include <initializer_list>

class wxInputStream;
class wxOutputStream;

namespace TARNIX::VDB
{

class CTable;
class CTransaction;
class TRecordBase;

enum TKeyFilterType : unsigned int
{
    KeyFilterNone = 0,  // every record
    KeyFilterEqual = 1, // the first n key fields equal the filter's
    KeyFilterGTE = 2,   // at or after the filter in key order, walking forward
    KeyFilterLTE = 3    // at or before the filter in key order, walking backwards
};

class CIteratorPeer
{
public:
    virtual ~CIteratorPeer() {}
    virtual CTable* GetTable() const = 0;
    virtual void DB_AddNew() = 0;
    virtual bool DB_GetFirst(TRecordBase* record, bool forUpdate) = 0;
    virtual bool DB_GetLast(TRecordBase* record, bool forUpdate) = 0;
    virtual bool DB_GetNext(TRecordBase* record, bool forUpdate) = 0;
    virtual bool DB_GetPrevious(TRecordBase* record, bool forUpdate) = 0;
    virtual bool DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater) = 0;
    virtual bool DB_ExecSP(TRecordBase* record, int unused) = 0;
    virtual void DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type) = 0;
    virtual void DB_KeyFilterReset() = 0;
    virtual void DB_SetTopCount(int count) = 0;
    virtual bool DB_GetLTE(TRecordBase* record, bool forUpdate) = 0;
    virtual void DB_Add(TRecordBase* record, bool forUpdate) = 0;
    virtual void DB_Delete(TRecordBase* record) = 0;
    virtual void DB_Update(TRecordBase* record, bool forUpdate, bool writeThrough) = 0;
    virtual void DB_ClearRecord(TRecordBase* record) = 0;
    // Outside a transaction: key lookups read the engine alone, neither consulting nor
    // filling a record cache. Engines without one ignore it.
    virtual void DB_BypassCache() {}
    // Walks not for update fill only the fields whose bits are set (bit n: field n; fields
    // from 64 on are always read); 0 reads whole records again. Engines that read whole
    // records anyway ignore it.
    virtual void DB_ReadFieldsOnly(std::uint64_t) {}
    // Whether DB_Update finds the stored row by the record's key alone, so that a record
    // known to be as stored needs no read for update before its update. False for engines
    // whose update writes at the record the read for update made current.
    virtual bool DB_UpdatesByKey() const { return false; }
};

// The mask of the named fields of a table's records, for ReadFieldsOnly; 0 (whole records)
// when one of them is not among its first 64.
std::uint64_t FieldMask(const CTable* table, std::initializer_list<const wchar_t*> names);

// Owner of one engine cursor. Without a cursor (no table, or a closed one) reads are false
// and writes do nothing.
class CIteratorBase
{
public:
    CIteratorBase() {}
    CIteratorBase(CTable* table, int index, CTransaction* txn);
    // Copies bind the same table, index and transaction with a cursor of their own, which
    // starts unpositioned.
    CIteratorBase(const CIteratorBase& other);
    CIteratorBase& operator=(const CIteratorBase& other);
    ~CIteratorBase();

    void Close();
    bool IsOpen() const;
    CTable* GetTable() const { return m_pTable; }
    int GetIndex() const { return m_nIndex; }
    CIteratorPeer* GetPeer() const { return m_pPeer; }

    bool DB_GetFirst(TRecordBase* record, bool forUpdate);
    bool DB_GetLast(TRecordBase* record, bool forUpdate);
    // Inline: the call of every row of a walk.
    bool DB_GetNext(TRecordBase* record, bool forUpdate)
    {
        return m_pPeer && m_pPeer->DB_GetNext(record, forUpdate);
    }
    bool DB_GetPrevious(TRecordBase* record, bool forUpdate);
    bool DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater);
    bool DB_GetLTE(TRecordBase* record, bool forUpdate);
    bool DB_ExecSP(TRecordBase* record, int unused);
    void DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type);
    void DB_KeyFilterReset();
    void DB_SetTopCount(int count);
    void DB_AddNew();
    void DB_Add(TRecordBase* record, bool forUpdate);
    void DB_Update(TRecordBase* record, bool forUpdate);
    void DB_Delete(TRecordBase* record);
    void DB_ClearRecord(TRecordBase* record);
    // For a walk that reads many records once, which a record cache would only churn: key
    // lookups outside a transaction go to the engine alone. Inside a transaction they still
    // consult the cache, where its own pending updates live, but rows read from the engine
    // are not stored in it.
    void BypassCache();
    // For a walk that needs a few fields of many records: GetFirst, GetNext, GetLast and
    // GetPrevious not for update fill only the fields of the mask (bit n: field n), the
    // others keep what the record held. Such a record is not whole: it is never written
    // back. Key lookups and walks for update still read whole records; 0 ends it.
    void ReadFieldsOnly(std::uint64_t fields);
    // Whether an update needs no read for update before it (see the peer's DB_UpdatesByKey);
    // false without a cursor.
    bool UpdatesByKey() const { return m_pPeer && m_pPeer->DB_UpdatesByKey(); }

    // Writes the record as one CSV line; false without a table, when a text has no form in
    // the multibyte encoding, or when the stream takes fewer bytes than the line.
    bool OutputAsCSV(TRecordBase* record, wxOutputStream* stream);
    // Reads one CSV line into the record; false at the end of the stream or at a value that
    // does not parse (the fields before it are then already changed).
    bool ReadFromCSV(TRecordBase* record, wxInputStream* stream);

private:
    void Bind();
    // Counts a write of the table, also for the transaction's rollback (CTable::NoteWrite,
    // CTransaction::NoteWritten).
    void NoteWrite();

    CTable* m_pTable = nullptr;       // not owned; null when unbound or closed
    CTransaction* m_pTxn = nullptr;   // not owned; null reads outside a transaction
    CIteratorPeer* m_pPeer = nullptr; // owned; null when the table is null or closed
    int m_nIndex = 0;                 // index definition that orders the walk
};

template <typename T>
class CIterator
{
public:
    CIterator() {}
    CIterator(CTable* table, int index, CTransaction* txn) : m_oBase(table, index, txn) {}

    bool IsOpen() const { return m_oBase.IsOpen(); }
    void Close() { m_oBase.Close(); }
    bool GetFirst(T* r, bool forUpdate = false) { return m_oBase.DB_GetFirst(r, forUpdate); }
    bool GetLast(T* r, bool forUpdate = false) { return m_oBase.DB_GetLast(r, forUpdate); }
    bool GetNext(T* r, bool forUpdate = false) { return m_oBase.DB_GetNext(r, forUpdate); }
    bool GetPrevious(T* r, bool forUpdate = false) { return m_oBase.DB_GetPrevious(r, forUpdate); }
    bool GetLTE(T* r, bool forUpdate = false) { return m_oBase.DB_GetLTE(r, forUpdate); }
    bool GetEqual(T* r, bool forUpdate = false) { return m_oBase.DB_GetByKey(r, forUpdate, false); }
    bool GetGTE(T* r, bool forUpdate = false) { return m_oBase.DB_GetByKey(r, forUpdate, true); }
    bool ExecSP(T* r, int unused = 0) { return m_oBase.DB_ExecSP(r, unused); }
    void SetKeyFilter(T* r, int fieldCount, TKeyFilterType type)
    {
        m_oBase.DB_KeyFilter(r, fieldCount, type);
    }
    void ResetKeyFilter() { m_oBase.DB_KeyFilterReset(); }
    void SetTopCount(int count) { m_oBase.DB_SetTopCount(count); }
    void AddNew() { m_oBase.DB_AddNew(); }
    void Add(T* r, bool forUpdate = false) { m_oBase.DB_Add(r, forUpdate); }
    void Update(T* r, bool forUpdate = false) { m_oBase.DB_Update(r, forUpdate); }
    void Delete(T* r) { m_oBase.DB_Delete(r); }
    void ClearRecord(T* r) { m_oBase.DB_ClearRecord(r); }
    void BypassCache() { m_oBase.BypassCache(); }
    void ReadFieldsOnly(std::uint64_t fields) { m_oBase.ReadFieldsOnly(fields); }
    bool UpdatesByKey() const { return m_oBase.UpdatesByKey(); }
    CIteratorBase& GetBase() { return m_oBase; }

private:
    CIteratorBase m_oBase; // the untyped cursor
};

} // namespace TARNIX::VDB
