/*
 * Implements the peers behind CMemDatabase, so that the layer above can run without a real engine.
 * The database holds the shared state in plain vectors: table peers create iterator peers, and
 * those read and change m_aoRows directly, with no view per transaction. A transaction peer copies
 * the rows when it is created and puts the copy back on rollback, so changes are visible to other
 * iterators before commit. File operations wait in the transaction peer and reach
 * m_aoStoredJournal at commit.
 */
#include "VDBTestMemEngine.h"

#include <algorithm>

#include "vdb/VDBException.h"

namespace TARNIX::VDB::TEST
{

namespace
{

const TFileDef s_tFileDef = {L"memtable", false};
// Positions here must match the case numbers in TMemRecord::GetFieldAddress: 0 is ID and 1 is
// Name.
const TFieldDef s_atFields[] = {{L"ID", UInt32, 0}, {L"Name", String1, 0}, {nullptr, Int8, 0}};
const TIndexDef s_atIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},
    {false, 1, {0}, L"_byname", L"SELECT 1", nullptr},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

class CMemIteratorPeer : public CIteratorPeer
{
public:
    CMemIteratorPeer(CMemDatabase* db, CTable* table) : m_pDB(db), m_pTable(table) {}
    CTable* GetTable() const override { return m_pTable; }
    void DB_AddNew() override { m_bAddNew = true; }
    bool DB_GetFirst(TRecordBase* r, bool) override { return Move(r, 0); }
    bool DB_GetLast(TRecordBase* r, bool) override
    {
        // An empty table gives position -1, which Move rejects, so no separate check is needed.
        return Move(r, static_cast<long>(Sorted().size()) - 1);
    }
    bool DB_GetNext(TRecordBase* r, bool) override { return Move(r, m_nPos + 1); }
    bool DB_GetPrevious(TRecordBase* r, bool) override { return Move(r, m_nPos - 1); }
    bool DB_GetByKey(TRecordBase* r, bool, bool orGreater) override
    {
        auto rows = Sorted();
        // The record is both input and output: its ID is taken here, before Move overwrites it
        // with the found row.
        unsigned int key = static_cast<TMemRecord*>(r)->ID;
        // Ascending order makes the first hit the nearest one. With IDs 1, 3 and 5, key 4 finds 5
        // when orGreater is set and nothing otherwise; a miss leaves the record and the position
        // unchanged.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].ID == key || (orGreater && rows[i].ID > key))
                return Move(r, static_cast<long>(i));
        return false;
    }
    bool DB_ExecSP(TRecordBase*, int) override { return false; }
    void DB_KeyFilter(TRecordBase*, int, TKeyFilterType) override {}
    void DB_KeyFilterReset() override {}
    void DB_SetTopCount(int) override {}
    bool DB_GetLTE(TRecordBase*, bool) override { return false; }
    void DB_Add(TRecordBase* r, bool) override
    {
        // The rows are in insertion order, so the duplicate check has to scan them. Throwing
        // before push_back leaves the table as it was.
        for (const TMemRecord& row : m_pDB->m_aoRows)
            if (row.ID == static_cast<TMemRecord*>(r)->ID)
                throw EDuplicateKey(m_pTable);
        m_pDB->m_aoRows.push_back(*static_cast<TMemRecord*>(r));
    }
    void DB_Delete(TRecordBase*) override {}
    void DB_Update(TRecordBase* r, bool forUpdate, bool) override
    {
        if (m_bAddNew)
        {
            // Cleared before the insert, so the flag is already down if DB_Add throws, and a retry
            // needs DB_AddNew again.
            m_bAddNew = false;
            DB_Add(r, forUpdate);
            return;
        }
        // Replaces the row of the record's key, as one UPDATE by primary key would.
        for (TMemRecord& row : m_pDB->m_aoRows)
            if (row.ID == static_cast<TMemRecord*>(r)->ID)
            {
                row = *static_cast<TMemRecord*>(r);
                return;
            }
        throw EDatabaseError(m_pTable, VCM::CString(L"Update concurrency problem"));
    }
    void DB_ClearRecord(TRecordBase* r) override
    {
        CTable::ClearRecord(m_pTable->GetFieldDefs(), r);
    }

private:
    std::vector<TMemRecord> Sorted() const
    {
        std::vector<TMemRecord> rows = m_pDB->m_aoRows;
        std::sort(rows.begin(), rows.end(),
                  [](const TMemRecord& a, const TMemRecord& b) { return a.ID < b.ID; });
        return rows;
    }
    // Shared by the positioned reads. The position is an index into a fresh sort, so rows added
    // since the last read are seen. A move drops a pending DB_AddNew, even when it finds no row.
    bool Move(TRecordBase* r, long pos)
    {
        auto rows = Sorted();
        m_bAddNew = false;
        if (pos < 0 || pos >= static_cast<long>(rows.size()))
        {
            // A miss at either end parks the position one past the last row. With three rows,
            // reading on from position 2 stores 3, and DB_GetPrevious then returns the last row
            // again.
            m_nPos = static_cast<long>(rows.size());
            return false;
        }
        m_nPos = pos;
        r->CopyFrom(&rows[pos]);
        return true;
    }

    CMemDatabase* m_pDB; // not owned
    CTable* m_pTable;    // not owned
    long m_nPos = -1;    // index into the sorted rows; -1 before the first read
    bool m_bAddNew = false;
};

class CMemTablePeer : public CTablePeer
{
public:
    CMemTablePeer(CMemDatabase* db, CTable* table) : m_pDB(db), m_pTable(table) {}
    bool Open(const wchar_t* name, CTransaction*, bool, bool) override
    {
        m_strName = name;
        // The name "missing" makes opening fail on purpose. Other names open the same rows, even
        // those for which Exists returns false.
        return m_strName != L"missing";
    }
    void Close() override {}
    void Delete(CTransaction*) override { m_pDB->m_aoRows.clear(); }
    bool Exists(CTransaction*, const wchar_t* name) const override
    {
        return VCM::CString(name) == L"memtable";
    }
    void SetNextAutoInc(CTransaction*, unsigned int) override {}
    CIteratorPeer* CreateIteratorPeer(int, CTransaction*) override
    {
        return new CMemIteratorPeer(m_pDB, m_pTable);
    }
    CBinReadPeer* GetBinReadPeer(CTransaction*, unsigned, unsigned, unsigned) override
    {
        return nullptr;
    }
    CBinWritePeer* GetBinWritePeer(CTransaction*, unsigned, unsigned, unsigned) override
    {
        return nullptr;
    }
    const wchar_t* GetName() override { return m_strName.wc_str(); }
    const wchar_t* GetNameNoSchema() override { return m_strName.wc_str(); }
    const wchar_t* GetSchemaWithSeperator() override { return L""; }
    const wchar_t* GetFieldName(int field) const override
    {
        return m_pTable->GetFieldDefs()[field].m_pszName;
    }
    void EnableCaching(unsigned short) override {}
    CTable* GetMainTable() const override { return m_pTable; }

private:
    CMemDatabase* m_pDB;    // not owned
    CTable* m_pTable;       // not owned
    VCM::CString m_strName; // the name the table was opened under
};

class CMemTxnPeer : public CTransactionPeerJournaled
{
public:
    explicit CMemTxnPeer(CMemDatabase* db)
        : CTransactionPeerJournaled(db->m_oRoot), m_pDB(db), m_aoSnapshot(db->m_aoRows)
    {
    }
    // The rows have to be restored here, because m_aoSnapshot is gone by the time the base
    // destructor runs.
    ~CMemTxnPeer() override
    {
        if (!IsFinished())
            m_pDB->m_aoRows = m_aoSnapshot;
    }
    void* GetTxnHandle() override { return m_pDB; }
    bool ChangeIsolation(TIsolationLevel, unsigned int) override { return false; }

protected:
    void CommitDatabase(bool) override
    {
        // The failure happens once: the flag drops before the throw, and nothing has been added to
        // the stored journal at that point.
        if (m_pDB->m_bFailNextCommit)
        {
            m_pDB->m_bFailNextCommit = false;
            throw EDatabaseError(VCM::CString(L"memtable"), VCM::CString(L"disk full"));
        }
        m_pDB->m_aoStoredJournal.insert(m_pDB->m_aoStoredJournal.end(), m_aoPending.begin(),
                                        m_aoPending.end());
    }
    void RollbackDatabase() override { m_pDB->m_aoRows = m_aoSnapshot; }
    void StoreFileOp(const TFileOp& op) override { m_aoPending.push_back(op); }
    void ForgetStoredFileOps() override { m_pDB->m_aoStoredJournal.clear(); }

private:
    CMemDatabase* m_pDB;                  // not owned
    std::vector<TMemRecord> m_aoSnapshot; // the rows when the transaction began
    std::vector<TFileOp> m_aoPending;     // stored operations, durable at commit
};

} // namespace

const TFileDef* CMemTable::GetFileDef() const
{
    return &s_tFileDef;
}

const TFieldDef* CMemTable::GetFieldDefs() const
{
    return s_atFields;
}

const TIndexDef* CMemTable::GetIndexDefs() const
{
    return s_atIndexes;
}

bool CMemDatabase::Open(const TConnectParams& params)
{
    return params.Lookup(VCM::CString(L"path"), m_strPath);
}

CTablePeer* CMemDatabase::CreateTablePeer(CTable* table)
{
    return new CMemTablePeer(this, table);
}

CTransactionPeer* CMemDatabase::CreateTransactionPeer(unsigned int)
{
    return new CMemTxnPeer(this);
}

} // namespace TARNIX::VDB::TEST
