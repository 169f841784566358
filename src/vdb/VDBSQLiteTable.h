#pragma once

// The SQLite side of one open table: creates the table from its definitions (or adds the
// columns the definitions gained, matched by name), records it in the schema tables, makes
// its cursors and revision peers, and is the table's side of the record cache.
//
// Record cache: only tables whose first index holds one to three UInt32 fields are cached;
// the cache key is those fields' values in index order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMString.h"
#include "vdb/VDBSQLGenerator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTable.h"

struct sqlite3;

namespace TARNIX::VDB
{

class CDatabaseSQLite;
class CBinReadPeerSQLite;
class CInsertBatch;
class CQuery;

enum : unsigned short
{
    CACHE_BY_KEY = 1,   // EnableCaching: cache records by their primary key
    CACHE_FULL_LOAD = 2 // EnableCaching: load a small table whole at its first lookup
};

class CTablePeerSQLite : public CTablePeer, public CSQLGenerator
{
public:
    CTablePeerSQLite(CDatabaseSQLite* database, CTable* table);
    ~CTablePeerSQLite() override;

    bool Open(const wchar_t* name, CTransaction* txn, bool keepKeys, bool binary) override;
    void Close() override;
    void Delete(CTransaction* txn) override;
    bool Exists(CTransaction* txn, const wchar_t* name) const override;
    void SetNextAutoInc(CTransaction*, unsigned int) override {}
    CIteratorPeer* CreateIteratorPeer(int index, CTransaction* txn) override;
    CBinReadPeer* GetBinReadPeer(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                                 unsigned int revision) override;
    CBinWritePeer* GetBinWritePeer(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                                   unsigned int revision) override;
    const wchar_t* GetName() override { return m_strName.wc_str(); }
    const wchar_t* GetNameNoSchema() override { return m_strName.wc_str(); }
    const wchar_t* GetSchemaWithSeperator() override { return L""; }
    const wchar_t* GetFieldName(int field) const override;
    void EnableCaching(unsigned short flags) override;
    CTable* GetMainTable() const override { return m_pTable; }
    bool IsCacheFullyLoaded() override;
    bool UsingDataHashing() override { return !m_bNoHashing; }
    void CheckDataHashes(IIntegReport* report, CTransaction* txn) override;
    void DoGarbageCollection(CTransaction* txn) override;
    void FastCopyRevision(CTransaction* txn, unsigned int fromFile, unsigned int fromStream,
                          unsigned int fromRevision, unsigned int toFile, unsigned int toStream,
                          unsigned int toRevision) override;

    CDatabaseSQLite* GetDatabase() const { return m_pDatabase; }
    const VCM::CString& GetNameString() const { return m_strName; }
    bool IsOpen() const { return m_bOpen; }
    // The connection statements of txn run on: the transaction's, else the caller's key's.
    sqlite3* GetConnection(CTransaction* txn) const;
    void ReleaseReadPeer(CBinReadPeerSQLite* peer);
    // Stored bytes of one fragment in the blob file.
    void ReadSegment(CTransaction* txn, const VCM::TSHA256Digest& digest, VCM::CBinaryData& out);
    void WriteSegment(CTransaction* txn, const VCM::TSHA256Digest& digest,
                      const VCM::CBinaryData& data);
    void FlushFile() {}
    // Binary tables: the quoted names of the revision table (also the blob file's table) and
    // of the fragment table.
    const VCM::CString& GetQuotedName() const { return m_strQuoted; }
    const VCM::CString& GetQuotedFrags() const { return m_strQuotedFrags; }
    // A statement of this peer from the database's statement cache, else prepared from sql.
    // true when it had to be prepared.
    bool TakeStatement(CQuery& query, sqlite3* db, unsigned int kind, unsigned int key,
                       const VCM::CString& sql);
    // Gives a statement taken with TakeStatement back to the cache.
    void ReturnStatement(CQuery& query, unsigned int kind, unsigned int key);
    // Position of the field's column in the rows of "SELECT *" on the table.
    int GetColumnIndex(int field) const { return m_anColumnIndex[static_cast<size_t>(field)]; }
    // Every field's column position, in field order.
    const int* GetColumnIndexes() const { return m_anColumnIndex.data(); }

    // Record cache side (see the header comment).
    bool IsCacheEnabled() const { return m_nCacheKeyCount != 0; }
    bool NeedInitialCacheLoad();
    void HaveFullyLoadedCache(bool loaded);
    // Null: not cached; DELETED_RECORD: deleted in the transaction; else record, filled.
    TRecordBase* LookupCachedRecord(CTransaction* txn, TRecordBase* record, bool pendingOnly);
    void SavedCachedRecord(CTransaction* txn, const TRecordBase* record, bool pending);
    void CacheDeletedRecord(CTransaction* txn, const TRecordBase* record);
    // True when the transaction holds a pending update of the record's key; record then
    // takes its contents.
    bool CheckForDirtyCache(CTransaction* txn, TRecordBase* record);
    void FlushCachedUpdates(CTransaction* txn);
    void RemoveCacheEntries(CTransaction* txn);
    // The rows held back for the table on the connection (CInsertBatch), made on first use;
    // it lives as long as this peer.
    CInsertBatch* BatchFor(sqlite3* db);

    // Whether an update is first tried with the statement that keeps the indexed fields. A
    // try that finds them changed is a statement run in vain, so the table stops trying once
    // they change in more than a quarter of its updates.
    bool WantsKeptUpdate() const;
    // Counts one try; changed: the indexed fields had changed and the full update followed.
    void CountKeptUpdate(bool changed);

private:
    // found: what the database's view of its tables knows of this one (FindTable).
    bool OpenRecordTable(CTransaction* txn, sqlite3* db, const CDatabaseSQLite::TTableFound& found);
    void OpenBinaryTable(CTransaction* txn, sqlite3* db, const CDatabaseSQLite::TTableFound& found);
    void RecordSchema(CTransaction* txn, sqlite3* db, bool binary,
                      const CDatabaseSQLite::TTableFound& found);
    // Runs the statements as one: all of them take effect or none (savepoint).
    bool ExecAtomically(sqlite3* db, const std::vector<VCM::CString>& statements);
    int CacheKeys(const TRecordBase* record, unsigned int* keys) const;

    CDatabaseSQLite* m_pDatabase;            // not owned
    CTable* m_pTable;                        // not owned
    VCM::CString m_strName;                  // set by Open
    std::vector<VCM::CString> m_astrColumns; // column name of each field, in field order
    std::vector<int> m_anColumnIndex;        // column position of each field, in field order
    unsigned int m_nCacheKeyCount = 0;       // 0: not cached; else UInt32 key fields (1 to 3)
    unsigned short m_nCacheFlags = 0;        // as given to EnableCaching
    std::vector<int> m_anTimestampFields;    // fields of type Timestamp; set by EnableCaching
    unsigned int m_nAttachSequence = 0;      // database's attach sequence at the last (re)load
    bool m_bInitialLoadPending = false;      // a full load is due at the next lookup
    bool m_bFullyLoaded = false;             // the cache holds the whole table
    bool m_bOpen = false;
    std::atomic<std::uint64_t> m_nKeptTries{0};  // updates tried keeping the indexed fields
    std::atomic<std::uint64_t> m_nKeptMisses{0}; // of them, those that found them changed
    bool m_bKeepKeys = false;                    // records carry their own auto-increment keys
    bool m_bNoHashing = false;                   // binary table in the plain layout
    bool m_bManaged = false;                     // registered as a managed file table
    VCM::CString m_strQuoted;                    // binary tables: the table name quoted
    VCM::CString m_strQuotedFrags;               // binary tables: "<name>_frags" quoted
    std::mutex m_oBatchMutex;                    // guards m_apBatches
    std::vector<std::unique_ptr<CInsertBatch>> m_apBatches; // by connection; see BatchFor
};

} // namespace TARNIX::VDB
