#pragma once

// A transaction of the SQLite engine: a connection of its own inside
// "BEGIN IMMEDIATE TRANSACTION", the stored file-operation journal of the main file
// (VDBSQLiteDatabase.h), written many rows to a statement as operations are recorded and the
// rest right before the COMMIT, and the commit order of VDBFileJournal.h: the record cache's
// pending updates and the blob file's new fragment bytes first, then the main file's COMMIT, and
// only then the file operations and the blob file's deletions.

#include <sqlite3.h>

#include "vdb/VDBFileJournal.h"
#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB
{

class CDatabaseSQLite;

class CTransactionPeerSQLite : public CTransactionPeerJournaled
{
public:
    // Begins on db, waiting up to timeout ms for an isolation and for SQLite's write lock;
    // raises EDatabaseError (the connection is given back) when that fails.
    // root: the folder journaled paths must lie under (empty: no restriction). lazy: the
    // commit does not wait for the disk (CTransaction::COMMIT_DURABLE_LATER).
    CTransactionPeerSQLite(sqlite3* db, CDatabaseSQLite* database, unsigned int timeout,
                           const VCM::CFilePath& root, bool lazy = false);
    ~CTransactionPeerSQLite() override;

    void* GetTxnHandle() override { return m_pDB; }
    bool ChangeIsolation(TIsolationLevel level, unsigned int timeout) override;

    sqlite3* GetConnection() const { return m_pDB; }
    // Still counted among the database's active transactions.
    bool IsCounted() const { return m_bCounted; }
    void SetCounted(bool counted) { m_bCounted = counted; }
    bool IsLazy() const { return m_bLazy; }

protected:
    void CommitDatabase(bool deferWrites) override;
    void RollbackDatabase() override;
    void StoreFileOp(const TFileOp& op) override;
    void ForgetStoredFileOps() override;

private:
    // Journal rows go in by statements of this many rows, the last ones of a commit
    // by fewer (kInsertRows[i] rows each; largest first, the last of one row).
    static constexpr size_t kInsertRows[] = {64, 8, 1};
    static constexpr size_t kInsertKinds = sizeof(kInsertRows) / sizeof(kInsertRows[0]);

    // Inserts the journal's operations not stored yet, followed by next when given.
    void InsertPending(const TFileOp* next);
    // Inserts kInsertRows[kind] operations by the statement of that kind.
    void InsertRows(size_t kind, const TFileOp* const* ops);

    CDatabaseSQLite* m_pDatabase; // not owned
    sqlite3* m_pDB;               // the transaction's connection; given back at destruction
    CQuery m_aoJournalInsert[kInsertKinds]; // by kind, prepared when first needed
    long long m_nJournalTxnID = 0;          // txnid of this transaction's journal rows; 0: none yet
    size_t m_nStored = 0;                   // the journal's first operations that are rows already
    bool m_bCounted = false;                // counted as active by the database
    bool m_bLazy = false;                   // the commit does not wait for the disk
};

} // namespace TARNIX::VDB
