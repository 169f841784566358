#pragma once

// The iterator peer of the native engine: walks one index of a table and keeps every
// secondary-index table in step with the primary table on each insert, update and delete.
//
// Secondary-index record (engine table "T_i", see VDBNativeDatabase.h):
// | part | content                                                                      |
// |------|------------------------------------------------------------------------------|
// | key  | the index key (VDBNativeRecord.h), plus the engine's u32 sequence number in   |
// |      | an index that allows duplicates                                              |
// | data | the record's stored primary key                                              |
//
// Reading through index i >= 1: the index entry gives the primary key, which must be found in
// the primary table (else ERefIntegrityError).
//
// Key filters compare key bytes field by field, as the SQL engine compares columns: with a
// filter over n key fields, a key passes when
//   KeyFilterEqual  its first n fields equal the filter's;
//   KeyFilterGTE    its first n - 1 fields equal the filter's and field n is at or after it;
//   KeyFilterLTE    its first n - 1 fields equal the filter's and field n is at or before it
//                   (the walk runs backwards).
// A walk stops at the first key that does not pass. A top count limits the records one walk
// returns.
//
// Changing records: the stored record at the current primary key is read again under the write
// lock, so the index entries removed are always those of the record as stored, whatever the
// caller changed in its copy. An update never changes the primary key (EDatabaseError). After a
// change, the next step of a walk continues from the key it stood on.

#include <functional>
#include <memory>
#include <vector>

#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBIterator.h"

namespace TARNIX::TDB
{
class CCursor;
class CTransaction;
} // namespace TARNIX::TDB

namespace TARNIX::VDB
{

class CTablePeerNative;
class CNativeSchema;

// Inserts a record and its index entries: the keys are built and checked first, then the
// primary record (numbered by the engine when autoIncrement), then each index entry. cursor(i)
// gives the cursor of engine table i. primaryKey and data receive what was stored.
void InsertNativeRecord(const CNativeSchema& schema,
                        const std::function<TDB::CCursor&(int)>& cursor, TRecordBase& record,
                        bool autoIncrement, VCM::CDataBuffer& primaryKey, VCM::CDataBuffer& data);

class CIteratorPeerNative : public CIteratorPeer
{
public:
    // Throws EDatabaseNotAttached when txn is given and the database is detached.
    CIteratorPeerNative(CTablePeerNative* peer, int index, CTransaction* txn);
    ~CIteratorPeerNative() override;
    CIteratorPeerNative(const CIteratorPeerNative&) = delete;
    CIteratorPeerNative& operator=(const CIteratorPeerNative&) = delete;

    // Closes every cursor, releasing its locks.
    void Close();

    CTable* GetTable() const override;
    void DB_AddNew() override;
    bool DB_GetFirst(TRecordBase* record, bool forUpdate) override;
    bool DB_GetLast(TRecordBase* record, bool forUpdate) override;
    bool DB_GetNext(TRecordBase* record, bool forUpdate) override;
    bool DB_GetPrevious(TRecordBase* record, bool forUpdate) override;
    bool DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater) override;
    bool DB_ExecSP(TRecordBase*, int) override { return false; }
    void DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type) override;
    void DB_KeyFilterReset() override { m_eFilter = KeyFilterNone; }
    void DB_SetTopCount(int count) override;
    bool DB_GetLTE(TRecordBase* record, bool forUpdate) override;
    void DB_Add(TRecordBase* record, bool forUpdate) override;
    void DB_Delete(TRecordBase* record) override;
    void DB_Update(TRecordBase* record, bool forUpdate, bool writeThrough) override;
    void DB_ClearRecord(TRecordBase* record) override;

private:
    enum TMove
    {
        MoveFirst,
        MoveLast,
        MoveNext,
        MovePrevious
    };

    const CNativeSchema& Schema() const;
    TDB::CCursor& Cursor(int i);
    TDB::CTransaction* EngineTxn() const;
    // Positions the walked index and loads the record; false at the end.
    bool Step(TMove move, TRecordBase* record, bool forUpdate, bool filtered);
    // Makes (key, data) of the walked index the position and loads its record; true.
    bool Land(const VCM::CDataBuffer& key, const VCM::CDataBuffer& data, TRecordBase* record,
              bool forUpdate);
    // The record of the walked index entry just read (m_oKey / m_oData) into record.
    void Load(TRecordBase* record, bool forUpdate);
    bool PassFilter(const VCM::CDataBuffer& key);
    // Finds the entry (key, primary key) of secondary index i and deletes it; false when absent.
    bool DeleteIndexEntry(int i, const VCM::CDataBuffer& key, const VCM::CDataBuffer& primary);
    // Reads the stored record at m_oPrimaryKey under the write lock into a copy of record.
    std::unique_ptr<TRecordBase, void (*)(TRecordBase*)> ReadStored(const TRecordBase* record);
    void RequireCurrent() const;

    CTablePeerNative* m_pPeer; // not owned; null makes every cursor fail
    CTransaction* m_pTxn;      // not owned; null reads outside a transaction
    int m_nIndex;              // the index walked
    std::vector<std::unique_ptr<TDB::CCursor>> m_apCursors; // per engine table, opened lazily
    VCM::CDataBuffer m_oKey;                  // key of the walked index at the position
    VCM::CDataBuffer m_oData;                 // data read with it
    VCM::CDataBuffer m_oPrimaryKey;           // stored primary key of the current record
    VCM::CDataBuffer m_oRecord;               // encoded current record
    VCM::CDataBuffer m_oFilter;               // filter key: the first m_nFilterFields fields
    size_t m_nFilterPrefix = 0;               // bytes of its first m_nFilterFields - 1 fields
    TKeyFilterType m_eFilter = KeyFilterNone; // KeyFilterNone when no filter applies
    int m_nTopCount = 0;                      // records one walk may return; 0 no limit
    int m_nReturned = 0;                      // records counted against it
    bool m_bInsert = false;                   // set by DB_AddNew: the next update adds
    bool m_bPositioned = false;               // the walked cursor stands on m_oKey
    bool m_bRepositionWalk = false;           // a change moved the cursors since
    bool m_bCurrent = false;                  // m_oPrimaryKey names the current record
};

} // namespace TARNIX::VDB
