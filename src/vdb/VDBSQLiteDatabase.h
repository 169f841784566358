#pragma once

// The SQLite storage engine: a database of two SQLite files, opened with
// "type=sqlite;path=<base>;..." (keys "create", "client", "proxy", "compatbinaries").
//
// Files:
//   <base>.db       main file, write-ahead-log mode: every table, the schema tables below and
//                   the stored file-operation journal
//   <base>_blob.db  fragment contents of hashed revision tables (VDBSQLiteBinPeer.h); always on
//                   connections of its own, never attached to the main ones
//
// Schema tables of the main file (one row per table, field and index; written by the table
// peer when it creates or extends a table):
//   tarnix_schema_tables  (name, isbinary, isautoinc)                  key (name)
//   tarnix_schema_fields  (tbname, fieldno, name, type, options)       key (tbname, fieldno)
//   tarnix_schema_indexes (tbname, indexno, duplicates, fldcount, fld0 .. fld9)
//                                                                      key (tbname, indexno)
//   fld8 and fld9 are added to files that were created with eight key-field columns.
//
// File images ("image=<name>" with "create"): a main file made once in the process, closed
// and kept in memory under a name (KeepFileImage), is written as the new file whose path does
// not exist yet, before the open; the opener then opens its tables as on an existing file,
// which FindTable answers from what was read of the image's tables when it was kept. Only a
// client database without a fragment file is kept, and only a client database starts from it.
// An existing file opened with "image=<name>" and "imagetables" is one whose tables the opener
// knows to be the image's (HoldsImageTables of the object that had it open, and nothing else
// opened it since): its first transaction's FindTable answers from the image too.
//
// PRAGMA user_version of the main file: 0 in files whose UInt32 columns may still hold values
// from 2^31 up as their negative twins (older stores); UNSIGNED_VALUES_VERSION once every
// UInt32 column of the schema tables' record tables, and the key columns of binary tables,
// were rewritten to the unsigned value at open.
//
// Stored file-operation journal of the main file (see VDBFileJournal.h for when it runs):
//   tarnix_ws_fileops (id INTEGER PRIMARY KEY, op INT, fname1 VARCHAR(256),
//                      fname2 VARCHAR(256), txnid INTEGER)
//   Rows are written inside the transaction that records them, so they commit with its
//   records; txnid tells the rows of one transaction apart. They are deleted once performed.
//   Rows left by a commit that was cut short are performed when the owner names the folder
//   the journal's paths belong under (SetJournalRoot; each operation is safe to repeat); a
//   path read back from the file that does not lie under that folder is not touched.
//
// Connections. With "client" set and "proxy" unset every thread shares one main connection
// (key 0), which is opened in SQLite's serialized mode because GUI and worker threads read
// through it at once; otherwise each instance key has its own, without SQLite's mutex.
// Transactions run on connections of their own, and so do the walks of cursors outside a
// transaction (TakeWalkHandle), so that a walk left standing holds back no other read. Idle
// connections close after five to ten minutes (two generations of handle sets).
//
// Lock order: the factory's instance-map mutex, then the database mutex, then the record
// cache's mutex, then the statement cache's mutex.

#include <sqlite3.h>
#include <wx/datetime.h>
#include <wx/stopwatch.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMutex.h"
#include "vdb/VDBDatabaseCached.h"
#include "vdb/VDBSQLGenerator.h"
#include "vdb/VDBSQLiteLogFlush.h"

namespace TARNIX::VDB
{

class CTablePeerSQLite;
class CTransactionPeerSQLite;

// Kind of a statement in the statement cache (stored with three keys and the table peer).
enum TSQLiteCacheType : unsigned int
{
    SQLiteCacheEqual = 0,      // equal lookup / fragment read
    SQLiteCacheFirst = 1,      // forward scan, stored query, revision rows
    SQLiteCacheInsert = 2,     // INSERT
    SQLiteCacheUpdate = 3,     // UPDATE
    SQLiteCacheFilterEQ = 4,   // key filter, equal
    SQLiteCacheFilterGTE = 5,  // key filter, at or after; revision-row delete
    SQLiteCacheFilterLTE = 6,  // key filter, at or before
    SQLiteCacheAtOrAfter = 7,  // first key at or after a key
    SQLiteCacheAtOrBefore = 8, // last key at or before a key
    SQLiteCacheUpdateKept = 9  // UPDATE of the unindexed fields while the indexed ones hold
};

class CDatabaseSQLite : public CDatabaseAbstractCached, public CSQLGenerator
{
public:
    // user_version of a main file whose UInt32 columns hold unsigned values only.
    static constexpr int UNSIGNED_VALUES_VERSION = 1;
    // Statements the statement cache keeps at most.
    static constexpr size_t STATEMENT_CACHE_SIZE = 64;

    CDatabaseSQLite();
    ~CDatabaseSQLite() override;
    CDatabaseSQLite(const CDatabaseSQLite&) = delete;
    CDatabaseSQLite& operator=(const CDatabaseSQLite&) = delete;

    bool IsOpen() override;
    bool IsDetached() override;
    bool ReAttach() override;
    void Detach() override;
    bool ReopenExclusive() override;
    bool TakeExclusiveOwnership() override;
    void SetDeferredDurability(bool defer) override;
    VCM::CString GetPath() override { return m_strMainPath; }
    bool IsReadOnly() override { return false; }
    bool IsClientDB() override { return m_bClient; }
    bool GetNextExportTable(__POSITION*& pos, VCM::CString& name, TTableType& type,
                            CTableExportPeer*& peer, VCM::CArray<TFieldDetails>& fields,
                            VCM::CArray<TIndexDetails>& indexes, bool binaries) override;
    CTableImportPeer* BeginImportTable(CTransaction* txn, const VCM::CString& name, TTableType type,
                                       VCM::CArray<TFieldDetails>& fields,
                                       VCM::CArray<TIndexDetails>& indexes, bool binaries,
                                       unsigned int options) override;
    unsigned int GetLogSerialNo() override { return 1; }
    void SetLogSerialNo(unsigned int) override {}
    void GetLastModTime(VCM::CTimestamp& time) override;
    void RemoveInstance(void* key) override;
    void DoMaintenance() override;
    bool Open(const TConnectParams& params) override;
    CTablePeer* CreateTablePeer(CTable* table) override;
    CTransactionPeer* CreateTransactionPeer(unsigned int timeout) override;
    CTransactionPeer* CreateLazyTransactionPeer(unsigned int timeout) override;
    // Counts re-attachments; a change means cached state may be stale.
    virtual unsigned int GetAttachSequence();

    // The calling key's main connection, opened on first use.
    sqlite3* GetDB();
    // A connection for a transaction or for plain use; raises EDatabaseError when none opens.
    sqlite3* DuplicateHandle(bool forTransaction);
    void ReleaseHandle(sqlite3* db, bool forTransaction);
    // A cursor's own connection for a walk outside a transaction, with a cache of its own:
    // a statement left standing in a walk holds a snapshot of the log, and on a connection
    // that other reads share (the thread's, or the one of a client database), every later
    // read would see that snapshot and miss the commits made since. Raises EDatabaseError
    // when none opens. The exclusive owner's walks run on its one connection.
    sqlite3* TakeWalkHandle();
    // Gives a walk connection back; its statements must be reset (they stay cached).
    void ReleaseWalkHandle(sqlite3* db);
    // The transaction's blob connection (its own write transaction), or the calling key's.
    sqlite3* GetBlobDB(CTransaction* txn);
    // Schedules deleting a fragment's stored bytes: with a transaction after its main commit,
    // so a crash never leaves a fragment row whose bytes are gone; without one at once.
    void DeleteBlobData(CTransaction* txn, const VCM::CString& table,
                        const VCM::TSHA256Digest& digest);
    // Cancels a scheduled delete of the bytes (they are wanted again); true when one was due.
    bool CancelBlobDelete(CTransaction* txn, const VCM::CString& table,
                          const VCM::TSHA256Digest& digest);

    // The cached statement (now the caller's) or null.
    sqlite3_stmt* LookupStatement(sqlite3* db, TSQLiteCacheType kind, unsigned int key1,
                                  unsigned int key2, unsigned int key3, CTablePeer* table);
    void ReleaseStatement(sqlite3_stmt* statement, TSQLiteCacheType kind, unsigned int key1,
                          unsigned int key2, unsigned int key3, CTablePeer* table);
    void FlushStatementsForTable(CTablePeer* table);
    unsigned int GetCachedStatementCount();

    bool DoesTableExist(CTransaction* txn, const VCM::CString& name);
    bool DoesBlobTableExist(CTransaction* txn, const VCM::CString& name);

    // What the file holds of a table, for its opening in a transaction: read for all tables
    // at once, the first time a transaction asks, and kept up to date by the openings until
    // the transaction ends. A file this object made holds nothing yet: it is not asked.
    struct TTableFound
    {
        bool m_bKnown = false;                   // false: the opening asks the file itself
        bool m_bExists = false;                  // the table is in the file
        std::vector<VCM::CString> m_astrColumns; // its columns, in their order
        bool m_bRecorded = false;                // its row in tarnix_schema_tables is there
        unsigned int m_nFieldRows = 0;           // its rows in tarnix_schema_fields
        unsigned int m_nIndexRows = 0;           // its rows in tarnix_schema_indexes
    };
    TTableFound FindTable(CTransaction* txn, const VCM::CString& name);
    // The table's opening in the transaction made it or added columns: it now has these.
    void NoteTableColumns(CTransaction* txn, const VCM::CString& name,
                          const std::vector<VCM::CString>& columns);
    // The table's opening in the transaction wrote its schema records anew.
    void NoteSchemaRecords(CTransaction* txn, const VCM::CString& name, unsigned int fields,
                           unsigned int indexes);
    // Something else than a table's opening changes or may change tables: what was read of
    // them is read again, and a file made by this object is asked like any other from now on.
    void ForgetTables();

    void AddManagedFileTable(CTablePeerSQLite* table);
    void RemoveManagedFileTable(CTablePeerSQLite* table);
    void IncrementActiveObjects() { ++m_nActiveQueries; }
    void DecrementActiveObjects() { --m_nActiveQueries; }
    int GetActiveObjects() const { return m_nActiveQueries; }
    // Connections are kept per instance key.
    bool IsMultiDBInstance() const { return !m_bClient || m_bProxy; }
    bool IsCompatBinaries() const { return m_bCompatBinaries; }
    bool SetJournalRoot(const VCM::CFilePath& root) override;
    VCM::CMutex& GetDBMutex() { return m_oDBMutex; }
    // Waits for every checkpoint asked of the flusher so far, and nothing more: on return none
    // is under way, and the main file holds what they moved. The flusher's thread stays.
    void WaitForLogFlush();

    // Keeps the main file of db, a client database just made and filled with tables, as the
    // image under name, with its tables as they are now: db is deleted (closed, its log moved
    // into the main file) and its files removed. False when it could not be kept (no image).
    static bool KeepFileImage(const VCM::CString& name, CDatabase* db);
    static bool HasFileImage(const VCM::CString& name);
    // True once this object's file was written from an image (test hook).
    bool IsMadeFromImage() const { return m_bMadeFromImage; }
    // The file's tables are the image's, and this object has changed none of them since it
    // wrote or was told so (a table made, a column added, schema records written, ForgetTables).
    bool HoldsImageTables();

    // Housekeeping of every SQLite database of the process (idle time).
    static void PerformHousekeeping();
    void DoHousekeeping();
    // Test hook, process-wide: the local hour housekeeping reads (-1 = the real one).
    static void SetHourForTest(int hour);

    // Transaction hooks. counted: the transaction is (to be) counted as active.
    void OnTxnBegin(CTransactionPeerSQLite* peer, bool counted, unsigned int timeout);
    // Gives a transaction's connection, before its BEGIN, the durability the database is in.
    // lazy: the transaction's commit need not wait for the disk.
    void PrepareTxnConnection(sqlite3* db, bool lazy = false);
    void OnTxnCommit(CTransactionPeerSQLite* peer);
    void OnTxnCommitted(CTransactionPeerSQLite* peer);
    void OnTxnAbort(CTransactionPeerSQLite* peer, bool counted);
    // Waits until the caller's transaction is the only active one; false on time-out.
    bool IsolateSingleTxn(unsigned int timeout);

private:
    struct TCacheItem
    {
        sqlite3* m_pDB;           // connection the statement belongs to
        sqlite3_stmt* m_pStmt;    // owned while cached
        TSQLiteCacheType m_eKind; // with the keys and the peer: what the statement is
        unsigned int m_anKeys[3]; // the kind's three keys (index, field count, top count)
        CTablePeer* m_pTable;     // not owned; null for the transaction journal
    };

    // Connections of one generation; a connection is in at most one collection of one set.
    struct TDBInstances
    {
        std::map<std::uint64_t, sqlite3*> m_mapMain;        // by instance key
        std::map<std::uint64_t, sqlite3*> m_mapBlob;        // by instance key
        std::map<CTransactionPeer*, sqlite3*> m_mapBlobTxn; // by transaction peer
        std::vector<sqlite3*> m_apFreePlain;                // at most four
        std::vector<sqlite3*> m_apFreeTxn;                  // at most two
        std::vector<sqlite3*> m_apFreeWalk;                 // at most four
    };

    // A fragment's stored bytes to delete after a transaction's main commit.
    struct TBlobDelete
    {
        VCM::CString m_strTable;      // the binary table (its blob-file table)
        VCM::TSHA256Digest m_tDigest; // the fragment whose bytes go
    };

    // The calling thread's connection key; takes the factory's lock, so it is looked up
    // before the database mutex is taken.
    std::uint64_t CurrentKey() const;
    sqlite3* DuplicateHandleFor(std::uint64_t key, bool forTransaction);
    sqlite3* OpenConnection(const VCM::CString& path, int flags);
    void FreeConnection(sqlite3* db);
    // Whether the connection's commits wait for the disk; under m_oDBMutex.
    void SetConnectionDeferred(sqlite3* db, bool deferred);
    // Waits for the flush of the log that the end of a deferral started.
    void JoinLogFlush();
    // After a commit: the log moves into the main file on the flusher's thread; its verdict on
    // the record cache comes with a later commit or maintenance.
    void FlushLogAfterCommit(bool lazy);
    // The record cache goes off when a checkpoint asked to judge found the log not moved whole.
    void TakeLogFlushVerdict();
    // A transaction peer; lazy: its commit need not wait for the disk, where the file allows.
    CTransactionPeer* MakeTransactionPeer(unsigned int timeout, bool lazy);
    void CloseSet(TDBInstances& set);
    // keepTransactions: the blob connections of running transactions stay open.
    void CloseAllConnections(bool keepTransactions);
    // Moves the running transactions' blob connections of both sets into one set.
    void KeepTransactionBlobs(TDBInstances& into);
    void FinalizeAllStatements();
    void FinalizeStatementsWhere(const std::function<bool(const TCacheItem&)>& which);
    sqlite3* TakeBlobTxn(CTransactionPeer* peer);
    // Runs one statement text on a connection through the statement layer.
    void Exec(sqlite3* db, const wchar_t* sql, unsigned int retryLimit = 15000);
    void CreateSchema(sqlite3* db);
    void UpgradeUnsignedColumns(sqlite3* db);
    bool CompleteStoredJournal(sqlite3* db, const VCM::CFilePath& root); // false: one failed
    // The tables of the file as the transaction's connection sees them; under m_oDBMutex.
    void ReadTables(sqlite3* db);
    // The transaction ends: what it saw of the tables goes with it.
    void EndTableView(CTransactionPeer* peer);
    void RunBlobDeletes(const std::vector<TBlobDelete>& deletes);

    VCM::CMutex m_oDBMutex;     // recursive; guards everything below except the statement cache
                                // and m_nActiveQueries
    VCM::CString m_strMainPath; // "<path>.db"
    VCM::CString m_strBlobPath; // "<path>_blob.db"
    int m_nOpenFlags = 0;       // flags of the main file without the create flag
    std::unique_ptr<TDBInstances> m_pCurrent;  // never null
    std::unique_ptr<TDBInstances> m_pPrevious; // previous generation; may be null
    // Guards m_lstStatements alone and is taken last: cursors that write back the record
    // cache's pending updates (under the cache mutex) reach it without the database mutex.
    VCM::CMutex m_oStatementMutex;
    std::list<TCacheItem> m_lstStatements; // newest first; at most STATEMENT_CACHE_SIZE
    std::set<CTablePeerSQLite*> m_setManagedFileTables; // told to flush after commits
    std::map<CTransactionPeer*, std::vector<TBlobDelete>> m_mapBlobDeletes; // per transaction
    int m_nActiveTransactions = 0;                  // begun and not yet counted out
    std::atomic<int> m_nActiveQueries{0};           // living cursors and revision peers
    std::atomic<unsigned int> m_nAttachSequence{0}; // re-attachments so far
    wxStopWatch m_oDetachWatch;                     // since the detach request
    wxStopWatch m_oGenerationWatch;                 // since the current generation began
    wxDateTime m_oLastAnalysis;                     // date of the last ANALYZE; invalid at first
    bool m_bHasExclusiveOwner = false;              // m_nExclusiveOwner is meaningful
    std::uint64_t m_nExclusiveOwner = 0; // thread that re-opened the database exclusively
    bool m_bDetachRequested = false;     // Detach asked; housekeeping closes the connections
    bool m_bDetached = false;            // the connections were closed; ReAttach reopens
    bool m_bClient = false;              // one shared connection (unless proxy)
    bool m_bProxy = false;               // client database used through several instance keys
    bool m_bCompatBinaries = false;      // new binary tables use the plain layout
    bool m_bIsolated = false;            // one transaction isolates itself
    bool m_bDeferDurability = false;     // commits do not wait for the disk (SetDeferredDurability)
    std::set<sqlite3*> m_setDeferred;    // connections set to commit without waiting
    // Moves the log into the main file after commits and after a deferral, off their threads.
    CSQLiteLogFlush m_oLogFlush;
    VCM::CFilePath m_oJournalRoot; // journaled paths stay below it; empty until the owner sets it
    // FindTable's view of the tables: the transaction it holds for (null: none), the tables by
    // name, their schema records by name in lower case.
    struct TSchemaRecords
    {
        bool m_bTable = false;
        unsigned int m_nFields = 0;
        unsigned int m_nIndexes = 0;
    };
    bool m_bMadeEmpty = false; // the file was made by this open and nothing else made tables
    // A file image: its bytes and its tables as FindTable's view holds them.
    struct TFileImage
    {
        std::string m_strBytes;
        std::map<VCM::CString, std::vector<VCM::CString>> m_mapTableColumns;
        std::map<VCM::CString, TSchemaRecords> m_mapSchemaRecords;
    };
    static std::shared_ptr<const TFileImage> FindFileImage(const VCM::CString& name);
    bool WriteFileImage(const TFileImage& image, bool flush);
    bool m_bMadeFromImage = false; // the file was written from an image by this open
    bool m_bImageTables = false;   // HoldsImageTables
    // The image the file was written from, until something else may have made tables.
    std::shared_ptr<const TFileImage> m_pImage;
    CTransactionPeer* m_pTableViewTxn = nullptr;
    std::map<VCM::CString, std::vector<VCM::CString>> m_mapTableColumns;
    std::map<VCM::CString, TSchemaRecords> m_mapSchemaRecords;
};

// A walk connection of the database (CDatabaseSQLite::TakeWalkHandle) for as long as the
// object lives. Declared before the statements on it, so that they go first.
class CSQLiteWalkConnection
{
public:
    explicit CSQLiteWalkConnection(CDatabaseSQLite& db)
        : m_pDatabase(&db), m_pDB(db.TakeWalkHandle())
    {
    }
    ~CSQLiteWalkConnection() { m_pDatabase->ReleaseWalkHandle(m_pDB); }
    CSQLiteWalkConnection(const CSQLiteWalkConnection&) = delete;
    CSQLiteWalkConnection& operator=(const CSQLiteWalkConnection&) = delete;

    sqlite3* Get() const { return m_pDB; }

private:
    CDatabaseSQLite* m_pDatabase; // not owned
    sqlite3* m_pDB;               // lent by the database until the object goes
};

// The engine's maker, registered with the factory as "type=sqlite" by the core's hook file.
CDatabase* CreateSQLiteDatabase();
// The SQLite library's settings for the whole process; called before SQLite's first use.
void ConfigureSQLiteLibrary();

} // namespace TARNIX::VDB
