#pragma once

// A small in-memory engine for testing the engine-independent layer: one table of records
// kept in insertion order, transactions that snapshot it, and a durable journal list that
// stands for the engine's stored file-operation journal.

#include <memory>
#include <vector>

#include "vcm/VCMTimestamp.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBFileJournal.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB::TEST
{

// Record of the test table: ID (key), Name.
struct TMemRecord : TRecord<TMemRecord>
{
    unsigned int ID = 0;
    VCM::CString Name;
    void* GetFieldAddress(int field) override
    {
        switch (field)
        {
        case 0:
            return &ID;
        case 1:
            return &Name;
        default:
            return nullptr;
        }
    }
};

class CMemTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class CMemDatabase : public CDatabase
{
public:
    bool IsOpen() override { return true; }
    bool IsDetached() override { return false; }
    bool ReAttach() override { return true; }
    void Detach() override {}
    VCM::CString GetPath() override { return m_strPath; }
    bool IsReadOnly() override { return false; }
    bool IsClientDB() override { return false; }
    bool GetNextExportTable(__POSITION*&, VCM::CString&, TTableType&, CTableExportPeer*&,
                            VCM::CArray<TFieldDetails>&, VCM::CArray<TIndexDetails>&, bool) override
    {
        return false;
    }
    CTableImportPeer* BeginImportTable(CTransaction*, const VCM::CString&, TTableType,
                                       VCM::CArray<TFieldDetails>&, VCM::CArray<TIndexDetails>&,
                                       bool, unsigned int) override
    {
        return nullptr;
    }
    unsigned int GetLogSerialNo() override { return 1; }
    void SetLogSerialNo(unsigned int) override {}
    void GetLastModTime(VCM::CTimestamp&) override {}
    void RemoveInstance(void* key) override { m_apRemoved.push_back(key); }
    void DoMaintenance() override {}
    void ClearStatistics() override {}
    void WriteStatistics(const wchar_t*) override {}
    bool Open(const TConnectParams& params) override;
    CTablePeer* CreateTablePeer(CTable* table) override;
    CTransactionPeer* CreateTransactionPeer(unsigned int timeout) override;

    std::vector<TMemRecord> m_aoRows;       // the committed (or in-transaction) records
    std::vector<TFileOp> m_aoStoredJournal; // file operations durable but not yet performed
    VCM::CFilePath m_oRoot;                 // the workspace root journals stay under
    bool m_bFailNextCommit = false;         // the next database commit throws
    VCM::CString m_strPath;                 // "path" of the connection string
    std::vector<void*> m_apRemoved;         // instance keys RemoveInstance was called with
};

} // namespace TARNIX::VDB::TEST
