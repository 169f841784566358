#pragma once

// The database layer on the native page engine: the database ("type=native"), the peer of one
// table, and the peer of one transaction.
//
// Connection-string keys: "path" (required; the data file is path".tdf"), "logpath" (log files
// named after it instead of the path), and the flags "create", "truncatelog", "nobinaries",
// "logtableops", "logbindata" (set when present and reading as a non-zero number). The engine
// is never opened read-only.
//
// Engine tables of one layer table T: T itself holds the records keyed by index 0 (record and
// key forms in VDBNativeRecord.h); secondary index i (1 and up) is the engine table "T_i"
// mapping the index key to the primary key. Options passed when opening them:
//   1   auto-increment: T of a table whose field 0 the database assigns
//   2   duplicates: an index that allows them (the engine appends a u32 sequence number)
//   16  keep keys: Open's keep-keys flag (the engine does not assign numbers)
//   8   large-object table: revision stores
//
// Schema catalogue, two engine tables of the same database ("$schema", "$indexes"); integers
// big-endian, the table identifier is the root page of T's primary engine table:
//
// "$schema", one record per field:
// | part | offset | size  | meaning                                         |
// |------|--------|-------|-------------------------------------------------|
// | key  | 0      | 4     | table identifier                                |
// | key  | 4      | 4     | field number, from 0                            |
// | data | 0      | 1 + n | field name: u8 length n, then UTF-8             |
// | data | 1 + n  | 4     | field type (TFieldType)                         |
// | data | 5 + n  | 2     | field options, low 16 bits                      |
//
// "$indexes", one record per real index (stored queries are not catalogued):
// | part | offset | size  | meaning                                         |
// |------|--------|-------|-------------------------------------------------|
// | key  | 0      | 4     | table identifier                                |
// | key  | 4      | 4     | index number, from 0                            |
// | data | 0      | 2     | field count k (signed)                          |
// | data | 2      | 1     | 1 when the index allows duplicates, else 0      |
// | data | 3      | 2 x k | the field numbers (signed)                      |
//
// A catalogue record read back is accepted only when its data holds all the bytes its lengths
// and counts announce; the export refuses a table whose records are not.
//
// File operations of a transaction are journaled by CTransactionPeerJournaled and carried out
// after the engine commit, exactly as on SQLite (the shared steps of TDBFileOps.h: a folder
// delete never removes a file and never follows a symbolic link). The journal is stored with
// the records in the engine table "$fileops" (auto-increment key, the order of recording), so a
// run cut short by a crash is completed once the owner of the reopened database names the
// folder the paths belong under (SetJournalRoot), and only within it:
// | part | offset | size  | meaning                                           |
// |------|--------|-------|---------------------------------------------------|
// | key  | 0      | 4     | number, assigned by the engine                    |
// | data | 0      | 4     | the same number                                   |
// | data | 4      | 4     | operation (TFileOpType)                           |
// | data | 8      | 4 + n | first path: u32 length n, UTF-8                   |
// | data | 12 + n | 4 + m | second path: u32 length m, UTF-8 (may be empty)   |

#include <memory>
#include <vector>

#include "tdb/TDBError.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBFieldDetails.h"
#include "vdb/VDBFileJournal.h"
#include "vdb/VDBNativeRecord.h"
#include "vdb/VDBTable.h"

namespace TARNIX::TDB
{
class CDatabase;
class CTable;
class CCursor;
class CTransaction;
} // namespace TARNIX::TDB

namespace TARNIX::VDB
{

struct TExportContext;

// Names of the schema catalogue tables.
extern const wchar_t* const NATIVE_SCHEMA_TABLE;
extern const wchar_t* const NATIVE_INDEX_TABLE;

// Opens (inside txn: creates when missing) engine table index of layer table `table`: the
// primary table for index 0, "table_index" for a secondary index.
std::unique_ptr<TDB::CTable> OpenEngineTable(TDB::CDatabase* db, const VCM::CString& table,
                                             int index, TDB::CTransaction* txn,
                                             unsigned short options);

// The one reader of the schema catalogue: the field records of table identifier tableID in
// field order, and with indexes its index records too (read outside any transaction; a
// missing catalogue table holds none). A record that does not hold what its lengths announce
// throws VCM::EDataCorruption (or VCM::EBufferEncodingError for a bad text); what was read
// before it stays in the lists.
void ReadNativeSchema(TDB::CDatabase* db, unsigned int tableID, VCM::CArray<TFieldDetails>& fields,
                      VCM::CArray<TIndexDetails>* indexes);

// Errors at the boundary to the engine, one story on both engines: a caller catches what the
// SQLite peer raises for the same failure. The engine's duplicate key becomes EDuplicateKey,
// its lock time-out and deadlock ETimoutError, every other engine error (corruption, file
// access) EDatabaseError whose text is the engine's own rendered message.
[[noreturn]] void RaiseEngineError(CTable* table, const TDB::EDatabaseError& error);
// Runs f, an engine call made for `table` (null when none), translating the engine's errors.
template <typename F>
decltype(auto) CallEngine(CTable* table, F&& f)
{
    try
    {
        return f();
    }
    catch (const TDB::EDatabaseError& error)
    {
        RaiseEngineError(table, error);
    }
}

// Lock waits of every engine transaction end after this many milliseconds.
constexpr unsigned int NATIVE_LOCK_TIMEOUT = 60000;

class CDatabaseNative : public CDatabase
{
public:
    CDatabaseNative();
    ~CDatabaseNative() override;

    bool IsOpen() override { return m_pDB != nullptr; }
    bool IsDetached() override;
    bool ReAttach() override;
    void Detach() override;
    VCM::CString GetPath() override;
    bool IsReadOnly() override;
    bool IsClientDB() override { return false; }
    bool SetJournalRoot(const VCM::CFilePath& root) override;
    bool GetNextExportTable(__POSITION*& pos, VCM::CString& name, TTableType& type,
                            CTableExportPeer*& peer, VCM::CArray<TFieldDetails>& fields,
                            VCM::CArray<TIndexDetails>& indexes, bool binaries) override;
    CTableImportPeer* BeginImportTable(CTransaction* txn, const VCM::CString& name, TTableType type,
                                       VCM::CArray<TFieldDetails>& fields,
                                       VCM::CArray<TIndexDetails>& indexes, bool useAutoInc,
                                       unsigned int nextAutoInc) override;
    unsigned int GetLogSerialNo() override;
    void SetLogSerialNo(unsigned int serial) override;
    void GetLastModTime(VCM::CTimestamp& time) override;
    void RemoveInstance(void*) override {}
    void DoMaintenance() override {}
    void ClearStatistics() override {}
    void WriteStatistics(const wchar_t*) override {}
    bool Open(const TConnectParams& params) override;
    CTablePeer* CreateTablePeer(CTable* table) override;
    CTransactionPeer* CreateTransactionPeer(unsigned int timeout) override;

    TDB::CDatabase* GetDB() const { return m_pDB.get(); }

    // The engine's option word for the connection-string keys.
    static unsigned int GetOpenFlags(const TConnectParams& params);

    // Catalogue records: one table's fields and indexes under its identifier, and their
    // removal. txn must be an engine transaction of this database.
    void WriteSchema(TDB::CTransaction* txn, unsigned int tableID,
                     const VCM::CArray<TFieldDetails>& fields,
                     const VCM::CArray<TIndexDetails>& indexes, bool skipExisting);
    void DeleteSchema(TDB::CTransaction* txn, unsigned int tableID);
    // Reads one table's catalogue records (outside any transaction); false when a record does
    // not hold what its lengths announce.
    bool ReadSchema(unsigned int tableID, VCM::CArray<TFieldDetails>& fields,
                    VCM::CArray<TIndexDetails>& indexes);

    // Carries out the stored file operations of commits cut short, then drops them.
    bool CompleteStoredFileOps(); // false when an operation failed

private:
    std::unique_ptr<TDB::CDatabase> m_pDB;     // null until Open succeeds
    VCM::CFilePath m_oJournalRoot;             // journaled paths stay below it; empty until set
    std::unique_ptr<TExportContext> m_pExport; // the export walk under way; goes before m_pDB
};

class CTablePeerNative : public CTablePeer
{
public:
    CTablePeerNative(CDatabaseNative* db, CTable* table);
    ~CTablePeerNative() override;

    bool Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary) override;
    void Close() override;
    void Delete(CTransaction* txn) override;
    bool Exists(CTransaction* txn, const wchar_t* name) const override;
    void SetNextAutoInc(CTransaction* txn, unsigned int value) override;
    CIteratorPeer* CreateIteratorPeer(int index, CTransaction* txn) override;
    CBinReadPeer* GetBinReadPeer(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                                 unsigned int revision) override;
    CBinWritePeer* GetBinWritePeer(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                                   unsigned int revision) override;
    const wchar_t* GetName() override;
    const wchar_t* GetNameNoSchema() override { return GetName(); }
    const wchar_t* GetSchemaWithSeperator() override { return L""; }
    const wchar_t* GetFieldName(int field) const override;
    void EnableCaching(unsigned short) override {}
    CTable* GetMainTable() const override { return m_pTable; }

    // A new engine cursor on engine table i (0 primary, i secondary index), owned by the
    // caller; null when i is out of range or the peer is closed.
    TDB::CCursor* GetCursor(TDB::CTransaction* txn, int i) const;
    int GetEngineTableCount() const { return static_cast<int>(m_apTables.size()); }
    TDB::CTable* GetEngineTable(int i) const { return m_apTables[static_cast<size_t>(i)].get(); }
    const CNativeSchema& GetSchema() const { return m_oSchema; }
    CDatabaseNative* GetDatabase() const { return m_pDatabase; }
    bool IsAutoIncrement() const { return m_bAutoInc; }
    bool IsOpen() const { return m_bOpen; }

private:
    CDatabaseNative* m_pDatabase;                         // not owned
    CTable* m_pTable;                                     // the served table, not owned
    std::vector<std::unique_ptr<TDB::CTable>> m_apTables; // [0] primary, [i] index i; open only
    CNativeSchema m_oSchema;                              // from the table's definitions at Open
    VCM::CString m_strName;                               // primary engine table's name when open
    bool m_bAutoInc = false;                              // the engine assigns field 0 on insert
    bool m_bOpen = false;                                 // set by a successful Open
};

class CTransactionPeerNative : public CTransactionPeerJournaled
{
public:
    CTransactionPeerNative(CDatabaseNative* db, const VCM::CFilePath& root);
    ~CTransactionPeerNative() override;

    void* GetTxnHandle() override { return m_pEngineTxn; }
    // The engine has one isolation only.
    bool ChangeIsolation(TIsolationLevel, unsigned int) override { return false; }

protected:
    void CommitDatabase(bool deferWrites) override;
    void RollbackDatabase() override;
    void StoreFileOp(const TFileOp& op) override;
    void ForgetStoredFileOps() override;

private:
    CDatabaseNative* m_pDatabase;              // not owned
    TDB::CTransaction* m_pEngineTxn = nullptr; // owned; null once committed or rolled back
    std::vector<unsigned int> m_anStoredOps;   // keys of this transaction's "$fileops" rows
};

// The engine's maker, registered with the factory as "type=native" by the core's hook file.
CDatabase* CreateNativeDatabase();

} // namespace TARNIX::VDB
