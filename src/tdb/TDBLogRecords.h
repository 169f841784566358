#pragma once

#include <cstdint>

#include "tdb/TDBLogPage.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB
{

// One pending table operation of a transaction: the latest value for one key of one table,
// with the net command that brings a log reader from the state before the first merged
// operation to the state after the last.
class CLogRecord
{
public:
    CLogRecord() = default;

    // Fills the entry; the merge count is left as it is (0 for a new or cleared entry).
    void Set(const VCM::CString& table, TCommand command, bool flag, const VCM::CDataBuffer& key,
             const VCM::CDataBuffer& record);
    // Merges a later operation on the same table and key; false when it is not for this entry.
    bool Update(const VCM::CString& table, TCommand command, bool flag, const VCM::CDataBuffer& key,
                const VCM::CDataBuffer& record);
    // Marks the entry free; key and record keep their storage for reuse.
    void Clear();

    bool IsFree() const { return m_eCommand == cmdNone; }
    const VCM::CString& GetTable() const { return m_strTable; }
    TCommand GetCommand() const { return m_eCommand; }
    const VCM::CDataBuffer& GetKey() const { return m_bufKey; }
    const VCM::CDataBuffer& GetRecord() const { return m_bufRecord; }
    bool GetFlag() const { return m_bTableFlag; }
    unsigned int GetMergeCount() const { return m_nMergeCount; }

private:
    VCM::CString m_strTable; // whole table name, any length; empty when free
    TCommand m_eCommand =
        cmdNone;               // cmdAddRecord, cmdUpdateRecord or cmdDeleteRecord; none when free
    VCM::CDataBuffer m_bufKey; // the record key
    VCM::CDataBuffer m_bufRecord;   // the latest record value; empty for a delete
    unsigned int m_nMergeCount = 0; // later operations merged in; 0 for a new or cleared entry
    bool m_bTableFlag = false;      // the table's auto-increment option, logged with the command
    bool m_bExistedBefore = false;  // the key was present before the first operation (it was
                                    // not an add); decides add versus update after a delete
};

// Pool of at most 16 pending table operations of one transaction. Repeated changes of one key
// merge into one entry, so a transaction that changes a few keys often logs one command per key.
class CLogRecords
{
public:
    static constexpr int kMaxEntries = 16;

    CLogRecords() = default;
    // A copy starts empty: entries belong to one transaction.
    CLogRecords(const CLogRecords&) {}
    // Assignment leaves the pool as it is, for the same reason.
    CLogRecords& operator=(const CLogRecords&) { return *this; }
    ~CLogRecords();

    // Merges into an entry, fills a free one or adds one; false when the pool is full and
    // nothing merged.
    bool UpdateOrAdd(const VCM::CString& table, TCommand command, bool flag,
                     const VCM::CDataBuffer& key, const VCM::CDataBuffer& record);
    // Sorts the entries by merge count (fewest first) and returns the index from which the
    // caller writes entries out: half the number of entries.
    unsigned int GetFlushPosition();
    static int CompareRecords(CLogRecord* const* a, CLogRecord* const* b);
    void ClearAll();

    int GetSize() const { return m_aRecords.GetSize(); }
    CLogRecord* GetAt(int index) const { return m_aRecords.GetAt(index); }

private:
    VCM::CArray<CLogRecord*> m_aRecords; // owned entries, never more than kMaxEntries
};

} // namespace TARNIX::TDB
