#include "vdb/VDBSQLiteDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "vcm/VCMReport.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBException.h"
#include "vdb/VDBExportSQLite.h"
#include "vdb/VDBFileJournal.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBSQLiteTransaction.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CAutoMutex;
using VCM::CDebugTrace;
using VCM::CString;

namespace
{

// Every living SQLite database; changed and walked under the factory's instance-map mutex.
std::vector<CDatabaseSQLite*>& Registry()
{
    static std::vector<CDatabaseSQLite*> s_apDatabases;
    return s_apDatabases;
}

// The file images of the process by name; changed and read under the factory's instance-map
// mutex.
template <typename TImage>
std::map<CString, std::shared_ptr<const TImage>>& Images()
{
    static std::map<CString, std::shared_ptr<const TImage>> s_mapImages;
    return s_mapImages;
}

} // namespace

CDatabase* CreateSQLiteDatabase()
{
    return new CDatabaseSQLite();
}

void ConfigureSQLiteLibrary()
{
    // SQLite's own count of the memory it holds is read by nothing here, and keeping it takes a
    // process-wide mutex around every allocation and release SQLite makes (several per statement
    // run). It can only be switched off before SQLite initializes; were it initialized already,
    // the call fails and the count stays, which changes nothing else.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

namespace
{

// Microseconds a generation of connections lasts.
constexpr long long GENERATION_MICROSECONDS = 300LL * 1000 * 1000;
// Microseconds between a detach request and closing the connections.
constexpr long long DETACH_MICROSECONDS = 500LL * 1000;
// Free connections kept for plain use, for transactions and for walks.
constexpr size_t FREE_PLAIN_KEPT = 4;
constexpr size_t FREE_TXN_KEPT = 2;
constexpr size_t FREE_WALK_KEPT = 4;
// Kibibytes of pages a transaction's connection caches: a change of some thousands of records
// stays in memory until its commit, where SQLite's default (2 MiB) writes pages out to the log
// early and reads them back.
constexpr int TXN_CACHE_KIB = 16384;

std::uint64_t ThreadKey()
{
    return static_cast<std::uint64_t>(wxThread::GetCurrentId());
}

std::string NativePath(const CString& path)
{
    wxCharBuffer buffer = path.mb_str(wxConvLibc);
    return buffer.data() ? std::string(buffer.data()) : std::string();
}

// A name read from the file as one quoted identifier, whatever it holds: a dot in it names no
// other database and a quote in it ends nothing.
CString QuotedName(const CString& name)
{
    std::wstring quoted(1, L'"');
    for (const wchar_t* at = name.wc_str(); *at; ++at)
    {
        if (*at == L'"')
            quoted += L'"';
        quoted += *at;
    }
    quoted += L'"';
    return CString(quoted.c_str());
}

// A table name as SQLite's lower() gives it (ASCII letters only); false for a name with other
// characters, whose lower-case form is not worth guessing.
bool AsciiLower(const CString& name, CString& lower)
{
    std::wstring text;
    text.reserve(name.length());
    for (const wchar_t* at = name.wc_str(); *at; ++at)
    {
        if (*at > 0x7F)
            return false;
        text += *at >= L'A' && *at <= L'Z' ? static_cast<wchar_t>(*at - L'A' + L'a') : *at;
    }
    lower = CString(text.c_str());
    return true;
}

} // namespace

CDatabaseSQLite::CDatabaseSQLite()
    : CSQLGenerator(SQLDialectSQLite), m_pCurrent(std::make_unique<TDBInstances>())
{
    CDatabaseFactory::AddDBInstance(this);
    {
        CAutoMutex lock(*CDatabaseFactory::GetInstanceMapMutex());
        Registry().push_back(this);
    }
    m_oDetachWatch.Start();
    m_oGenerationWatch.Start();
}

CDatabaseSQLite::~CDatabaseSQLite()
{
    {
        CAutoMutex lock(*CDatabaseFactory::GetInstanceMapMutex());
        auto& registry = Registry();
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    {
        CAutoMutex lock(m_oDBMutex);
        JoinLogFlush();
        FinalizeAllStatements();
        CloseAllConnections(false);
    }
    CDatabaseFactory::RemoveDBInstance(this);
}

std::uint64_t CDatabaseSQLite::CurrentKey() const
{
    if (!IsMultiDBInstance())
        return 0;
    return static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(CDatabaseFactory::LookupInstanceKey()));
}

sqlite3* CDatabaseSQLite::OpenConnection(const CString& path, int flags)
{
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(NativePath(path).c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK)
    {
        sqlite3_close(db);
        throw EDatabaseError(CString(L"<none>"),
                             CString().Format(L"Unable to open database handle: %d", result));
    }
    return db;
}

void CDatabaseSQLite::FreeConnection(sqlite3* db)
{
    if (!db)
        return;
    {
        // The last connection to close moves the log into the main file: that move is
        // flushed like every other.
        CAutoMutex lock(m_oDBMutex);
        if (m_setDeferred.count(db) != 0)
        {
            try
            {
                SetConnectionDeferred(db, false);
            }
            catch (const EBaseException&)
            {
                m_setDeferred.erase(db);
                sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
            }
        }
    }
    FinalizeStatementsWhere([db](const TCacheItem& item) { return item.m_pDB == db; });
    sqlite3_close(db);
}

void CDatabaseSQLite::SetConnectionDeferred(sqlite3* db, bool deferred)
{
    if (!db || deferred == (m_setDeferred.count(db) != 0))
        return;
    // Without automatic checkpoints too: one that does not flush the main file could let the
    // log start over while the pages it moved there are not on the disk yet.
    Exec(db, deferred ? L"PRAGMA synchronous=OFF" : L"PRAGMA synchronous=FULL");
    Exec(db, deferred ? L"PRAGMA wal_autocheckpoint=0" : L"PRAGMA wal_autocheckpoint=1000");
    if (deferred)
        m_setDeferred.insert(db);
    else
        m_setDeferred.erase(db);
}

void CDatabaseSQLite::SetDeferredDurability(bool defer)
{
    CAutoMutex lock(m_oDBMutex);
    const bool wasDeferred = m_bDeferDurability;
    m_bDeferDurability = defer;
    if (defer)
        return;
    // Connections of transactions to come are set as they begin; the idle ones now, so that
    // nothing they do from here on goes unflushed.
    const std::set<sqlite3*> deferred = m_setDeferred;
    for (sqlite3* db : deferred)
        SetConnectionDeferred(db, false);
    if (!wasDeferred)
        return;
    // What the deferral committed goes to the disk while the caller goes on: a checkpoint of
    // a connection of its own, which flushes the log, moves it into the main file and flushes
    // that. The next commit waits for it; without it, that commit's own flush of the log
    // carries the same.
    m_oLogFlush.Request(NativePath(m_strMainPath), false, true);
}

void CDatabaseSQLite::JoinLogFlush()
{
    m_oLogFlush.WaitOwed();
}

void CDatabaseSQLite::WaitForLogFlush()
{
    // On the flusher's counts alone, as commits wait: no lock of the database is needed.
    m_oLogFlush.WaitAll();
}

void CDatabaseSQLite::FlushLogAfterCommit(bool lazy)
{
    if (m_bDeferDurability)
        return;
    // The log is durable at the commit; the checkpoint only moves it into the main file (and,
    // after a lazy commit, flushes it). Whether it moved the log whole decides the record
    // cache, as of the checkpoints done so far.
    TakeLogFlushVerdict();
    const bool judge = IsCommittedCachingEnabled();
    // The exclusive owner's connection checkpoints itself as it commits; every other
    // transaction's connection leaves that to the flusher (PrepareTxnConnection).
    if (!judge && !lazy && m_bHasExclusiveOwner)
        return;
    // An exclusive owner's file opens to no other connection: its checkpoint runs here, as
    // does one for which no thread is to be had.
    if (!m_bHasExclusiveOwner && m_oLogFlush.Request(NativePath(m_strMainPath), judge, false))
        return;
    int frames = 0;
    int checkpointed = 0;
    const int result = sqlite3_wal_checkpoint_v2(GetDB(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 &frames, &checkpointed);
    if (judge && (result == SQLITE_BUSY || frames != checkpointed))
        DisableCaching();
}

void CDatabaseSQLite::TakeLogFlushVerdict()
{
    if (m_oLogFlush.TakeIncomplete() && IsCommittedCachingEnabled())
        DisableCaching();
}

void CDatabaseSQLite::PrepareTxnConnection(sqlite3* db, bool lazy)
{
    CAutoMutex lock(m_oDBMutex);
    const bool deferred = m_bDeferDurability || lazy;
    SetConnectionDeferred(db, deferred);
    // A commit that waits for the disk is durable once the log is flushed; moving the log
    // into the main file is the flusher's work after the commit (FlushLogAfterCommit). SQLite's
    // own checkpoint would do it inside the commit, on the committing thread, with a flush of
    // the log and one of the main file. The exclusive owner's one connection keeps its own.
    if (!deferred && !m_bHasExclusiveOwner)
        sqlite3_wal_autocheckpoint(db, 0);
}

void CDatabaseSQLite::CloseSet(TDBInstances& set)
{
    for (auto& entry : set.m_mapMain)
        FreeConnection(entry.second);
    for (auto& entry : set.m_mapBlob)
        FreeConnection(entry.second);
    for (auto& entry : set.m_mapBlobTxn)
        FreeConnection(entry.second);
    for (sqlite3* db : set.m_apFreePlain)
        FreeConnection(db);
    for (sqlite3* db : set.m_apFreeTxn)
        FreeConnection(db);
    for (sqlite3* db : set.m_apFreeWalk)
        FreeConnection(db);
    set = TDBInstances();
}

void CDatabaseSQLite::CloseAllConnections(bool keepTransactions)
{
    // The flusher's connection closes before the last of these, which moves the log.
    m_oLogFlush.Stop();
    std::unique_ptr<TDBInstances> fresh = std::make_unique<TDBInstances>();
    if (keepTransactions)
        KeepTransactionBlobs(*fresh);
    if (m_pPrevious)
        CloseSet(*m_pPrevious);
    m_pPrevious.reset();
    CloseSet(*m_pCurrent);
    m_pCurrent = std::move(fresh);
}

void CDatabaseSQLite::KeepTransactionBlobs(TDBInstances& into)
{
    // Closing one would roll back fragment bytes its transaction's rows are about to refer to.
    for (TDBInstances* set : {m_pCurrent.get(), m_pPrevious.get()})
        if (set)
        {
            into.m_mapBlobTxn.insert(set->m_mapBlobTxn.begin(), set->m_mapBlobTxn.end());
            set->m_mapBlobTxn.clear();
        }
}

void CDatabaseSQLite::FinalizeAllStatements()
{
    FinalizeStatementsWhere([](const TCacheItem&) { return true; });
}

void CDatabaseSQLite::FinalizeStatementsWhere(const std::function<bool(const TCacheItem&)>& which)
{
    CAutoMutex lock(m_oStatementMutex);
    for (auto it = m_lstStatements.begin(); it != m_lstStatements.end();)
    {
        if (which(*it))
        {
            sqlite3_finalize(it->m_pStmt);
            it = m_lstStatements.erase(it);
        }
        else
            ++it;
    }
}

void CDatabaseSQLite::Exec(sqlite3* db, const wchar_t* sql, unsigned int retryLimit)
{
    CQuery query;
    query.SetRetryLimit(retryLimit);
    query.Prepare(nullptr, db, CString(sql));
    while (query.MoveNext())
    {
    }
}

// ---- opening ------------------------------------------------------------------------------

bool CDatabaseSQLite::Open(const TConnectParams& params)
{
    CAutoMutex factoryLock(*CDatabaseFactory::GetInstanceMapMutex());
    CAutoMutex lock(m_oDBMutex);
    CString path;
    if (!params.Lookup(CString(L"path"), path))
        return false;
    m_strBlobPath = CString().Format(L"%s_blob.db", path);
    m_strMainPath = path + L".db";
    const bool create = CDatabaseFactory::IsFlagSet(params, L"create");
    m_bClient = CDatabaseFactory::IsFlagSet(params, L"client");
    m_bProxy = CDatabaseFactory::IsFlagSet(params, L"proxy");
    if (m_bProxy)
        m_bClient = true;
    m_bCompatBinaries = CDatabaseFactory::IsFlagSet(params, L"compatbinaries");

    // The one connection a client database shares between threads runs in SQLite's
    // serialized mode; every other connection is used by one thread at a time.
    int flags = SQLITE_OPEN_READWRITE;
    flags |= IsMultiDBInstance() ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    if (!m_bClient)
        flags |= SQLITE_OPEN_SHAREDCACHE;
    struct stat existing;
    const bool isNew = create && ::stat(NativePath(m_strMainPath).c_str(), &existing) != 0;
    const bool deferred = isNew && CDatabaseFactory::IsFlagSet(params, L"deferdurable");
    // A new file whose image this process holds is written from it: its tables, their schema
    // records and the file's settings as making them gives.
    CString imageName;
    std::shared_ptr<const TFileImage> image;
    if (isNew && m_bClient && !m_bProxy && params.Lookup(CString(L"image"), imageName))
        image = FindFileImage(imageName);
    if (image && !WriteFileImage(*image, !deferred))
        image.reset();
    // An existing file the opener knows to hold the image's tables.
    if (!isNew && m_bClient && !m_bProxy && CDatabaseFactory::IsFlagSet(params, L"imagetables") &&
        params.Lookup(CString(L"image"), imageName))
        image = FindFileImage(imageName);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(NativePath(m_strMainPath).c_str(), &db,
                        flags | (create ? SQLITE_OPEN_CREATE : 0), nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return false;
    }
    m_nOpenFlags = flags;
    m_pCurrent->m_mapMain[CurrentKey()] = db;
    if (!m_bClient)
        Exec(db, L"PRAGMA cache_size=4000;");
    // A new file that is thrown away unless it is finished: its schema and first contents
    // need not wait for the disk (SetDeferredDurability).
    if (deferred)
    {
        m_bDeferDurability = true;
        SetConnectionDeferred(db, true);
    }
    Exec(db, L"PRAGMA journal_mode=WAL;");
    // A file made here holds only what this object makes in it, until something else may
    // have made tables (ForgetTables).
    m_bMadeEmpty = isNew && !image;
    m_bMadeFromImage = isNew && image != nullptr;
    m_bImageTables = image != nullptr;
    m_pImage = image;
    CreateSchema(db);
    UpgradeUnsignedColumns(db);
    return true;
}

void CDatabaseSQLite::CreateSchema(sqlite3* db)
{
    Exec(db, GetSchemaCreateSQL().wc_str());
    Exec(db, L"CREATE TABLE IF NOT EXISTS tarnix_ws_fileops (id INTEGER PRIMARY KEY, op INT, "
             L"fname1 VARCHAR(256), fname2 VARCHAR(256), txnid INTEGER);");
    // The schema tables just made, or written from an image, have every column.
    if (m_bMadeEmpty || m_pImage)
        return;
    // Files made with eight key-field columns gain the two that index definitions may use.
    CQuery columns;
    columns.Prepare(nullptr, db, CString(L"SELECT name FROM pragma_table_info(?)"));
    const CString indexTable(L"tarnix_schema_indexes");
    columns.SetParameterData(1, String1, &indexTable);
    bool hasField8 = false;
    bool hasField9 = false;
    while (columns.MoveNext())
    {
        CString name;
        columns.GetColumnData(0, String1, &name);
        hasField8 = hasField8 || name.CompareNoCase(L"fld8") == 0;
        hasField9 = hasField9 || name.CompareNoCase(L"fld9") == 0;
    }
    if (!hasField8)
        Exec(db, L"ALTER TABLE tarnix_schema_indexes ADD fld8 TINYINT");
    if (!hasField9)
        Exec(db, L"ALTER TABLE tarnix_schema_indexes ADD fld9 TINYINT");
}

bool CDatabaseSQLite::SetJournalRoot(const VCM::CFilePath& root)
{
    sqlite3* db = GetDB();
    CAutoMutex lock(m_oDBMutex);
    m_oJournalRoot = root;
    return CompleteStoredJournal(db, root);
}

bool CDatabaseSQLite::CompleteStoredJournal(sqlite3* db, const VCM::CFilePath& root)
{
    // Operations of a commit that was cut short: the records are committed, so the files
    // must follow. Each operation is safe to repeat.
    std::vector<TFileOp> ops;
    unsigned int unknown = 0;
    {
        CQuery rows;
        rows.Prepare(nullptr, db,
                     CString(L"SELECT op,fname1,fname2 FROM tarnix_ws_fileops ORDER BY txnid,id"));
        while (rows.MoveNext())
        {
            // Read whole: a number outside the 32 bits must not pass as the operation its low
            // bits name.
            long long op = -1;
            TFileOp entry{FileOpAdd, CString(), CString()};
            rows.GetColumnData(0, Int64, &op);
            rows.GetColumnData(1, String1, &entry.m_strPath1);
            rows.GetColumnData(2, String1, &entry.m_strPath2);
            if (op < 0 || op > FileOpFolderDelete)
            {
                ++unknown; // not an operation this journal writes: dropped with the rest
                continue;
            }
            entry.m_eType = static_cast<TFileOpType>(op);
            ops.push_back(entry);
        }
    }
    if (ops.empty() && unknown == 0)
        return true;
    // The journal checks every path against the root before it touches anything.
    CString failures = CFileJournal(root).PerformReplay(ops);
    if (unknown != 0)
    {
        CString line;
        line.DoFormatUnicode(L"%u stored operation(s) could not be read\n", unknown);
        failures += line;
    }
    if (!failures.empty())
        CDebugTrace(CDebugTrace::TRACE_DB, __FILE__,
                    __LINE__)(L"Completing the file journal of '%s': %s", m_strMainPath, failures);
    Exec(db, L"DELETE FROM tarnix_ws_fileops;");
    return failures.empty();
}

void CDatabaseSQLite::UpgradeUnsignedColumns(sqlite3* db)
{
    long long version = 0;
    {
        CQuery query;
        query.Prepare(nullptr, db, CString(L"PRAGMA user_version"));
        if (query.MoveNext())
            query.GetColumnData(0, Int64, &version);
    }
    if (version >= UNSIGNED_VALUES_VERSION)
        return;
    // A new file has no values yet.
    if (m_bMadeEmpty)
    {
        Exec(db, CString().Format(L"PRAGMA user_version=%d", UNSIGNED_VALUES_VERSION).wc_str());
        return;
    }
    // Older stores wrote UInt32 values from 2^31 up as their negative twins, which SQL
    // ordering and ranges then misplace. Their columns are rewritten once, in one transaction;
    // the names come from the file, so each one is checked against the table and quoted.
    std::vector<std::pair<CString, CString>> columns;
    {
        CQuery fields;
        fields.Prepare(nullptr, db,
                       CString(L"SELECT tbname, name FROM tarnix_schema_fields WHERE type=3"));
        while (fields.MoveNext())
        {
            std::pair<CString, CString> column;
            fields.GetColumnData(0, String1, &column.first);
            fields.GetColumnData(1, String1, &column.second);
            columns.push_back(column);
        }
        CQuery binaries;
        binaries.Prepare(nullptr, db,
                         CString(L"SELECT name FROM tarnix_schema_tables WHERE isbinary<>0"));
        while (binaries.MoveNext())
        {
            CString table;
            binaries.GetColumnData(0, String1, &table);
            for (const wchar_t* column : {L"fileid", L"streamid", L"revision", L"fragment", L"len"})
                columns.emplace_back(table, CString(column));
        }
    }
    Exec(db, L"BEGIN IMMEDIATE TRANSACTION");
    try
    {
        CQuery exists;
        exists.Prepare(nullptr, db,
                       CString(L"SELECT count(*) FROM pragma_table_info(?1) WHERE name=?2"));
        for (const auto& column : columns)
        {
            exists.Reset();
            exists.SetParameterData(1, String1, &column.first);
            exists.SetParameterData(2, String1, &column.second);
            unsigned int found = 0;
            if (exists.MoveNext())
                exists.GetColumnData(0, UInt32, &found);
            if (found == 0)
                continue;
            const CString table(QuotedName(column.first));
            const CString name(QuotedName(column.second));
            Exec(db, (CString(L"UPDATE ") + table + L" SET " + name + L"=" + name +
                      L"+4294967296 WHERE " + name + L"<0")
                         .wc_str());
        }
        Exec(db, CString().Format(L"PRAGMA user_version=%d", UNSIGNED_VALUES_VERSION).wc_str());
        Exec(db, L"COMMIT TRANSACTION");
    }
    catch (...)
    {
        sqlite3_exec(db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
        throw;
    }
}

bool CDatabaseSQLite::IsOpen()
{
    CAutoMutex lock(m_oDBMutex);
    return !m_pCurrent->m_mapMain.empty();
}

bool CDatabaseSQLite::IsDetached()
{
    CAutoMutex lock(m_oDBMutex);
    return m_bDetachRequested || m_bDetached;
}

unsigned int CDatabaseSQLite::GetAttachSequence()
{
    // Read under the record cache's mutex, which comes after the database mutex.
    return m_nAttachSequence;
}

void CDatabaseSQLite::GetLastModTime(VCM::CTimestamp& time)
{
    struct stat info;
    if (::stat(NativePath(m_strMainPath).c_str(), &info) == 0)
        time = VCM::CTimestamp(static_cast<long>(info.st_mtime), 0);
}

bool CDatabaseSQLite::GetNextExportTable(__POSITION*& pos, CString& name, TTableType& type,
                                         CTableExportPeer*& peer,
                                         VCM::CArray<TFieldDetails>& fields,
                                         VCM::CArray<TIndexDetails>& indexes, bool)
{
    return SQLiteGetNextExportTable(*this, pos, name, type, peer, fields, indexes);
}

CTableImportPeer* CDatabaseSQLite::BeginImportTable(CTransaction* txn, const CString& name,
                                                    TTableType type,
                                                    VCM::CArray<TFieldDetails>& fields,
                                                    VCM::CArray<TIndexDetails>& indexes,
                                                    bool useAutoInc, unsigned int nextAutoInc)
{
    // The import makes and drops tables of its own.
    ForgetTables();
    return SQLiteBeginImportTable(*this, txn, name, type, fields, indexes, useAutoInc, nextAutoInc);
}

CTablePeer* CDatabaseSQLite::CreateTablePeer(CTable* table)
{
    return new CTablePeerSQLite(this, table);
}

CTransactionPeer* CDatabaseSQLite::CreateTransactionPeer(unsigned int timeout)
{
    return MakeTransactionPeer(timeout, false);
}

CTransactionPeer* CDatabaseSQLite::CreateLazyTransactionPeer(unsigned int timeout)
{
    return MakeTransactionPeer(timeout, true);
}

CTransactionPeer* CDatabaseSQLite::MakeTransactionPeer(unsigned int timeout, bool lazy)
{
    VCM::CFilePath root;
    {
        CAutoMutex lock(m_oDBMutex);
        root = m_oJournalRoot;
        // An exclusive owner's transactions run on its one connection, which checkpoints
        // itself: it always waits for the disk.
        lazy = lazy && !m_bHasExclusiveOwner;
    }
    return new CTransactionPeerSQLite(DuplicateHandle(true), this, timeout, root, lazy);
}

// ---- connections --------------------------------------------------------------------------

sqlite3* CDatabaseSQLite::GetDB()
{
    // The key first: the factory's lock comes before the database mutex.
    const std::uint64_t key = CurrentKey();
    CAutoMutex lock(m_oDBMutex);
    auto it = m_pCurrent->m_mapMain.find(key);
    if (it != m_pCurrent->m_mapMain.end())
        return it->second;
    if (m_pPrevious)
    {
        auto old = m_pPrevious->m_mapMain.find(key);
        if (old != m_pPrevious->m_mapMain.end())
        {
            sqlite3* db = old->second;
            m_pPrevious->m_mapMain.erase(old);
            m_pCurrent->m_mapMain[key] = db;
            return db;
        }
    }
    sqlite3* db = DuplicateHandleFor(key, false);
    m_pCurrent->m_mapMain[key] = db;
    return db;
}

sqlite3* CDatabaseSQLite::DuplicateHandle(bool forTransaction)
{
    return DuplicateHandleFor(CurrentKey(), forTransaction);
}

sqlite3* CDatabaseSQLite::DuplicateHandleFor(std::uint64_t key, bool forTransaction)
{
    CAutoMutex lock(m_oDBMutex);
    if (m_bHasExclusiveOwner && m_nExclusiveOwner == ThreadKey())
    {
        // All of the owner's work runs on its one connection, which holds the file's lock.
        auto it = m_pCurrent->m_mapMain.find(key);
        if (it != m_pCurrent->m_mapMain.end())
            return it->second;
    }
    std::vector<sqlite3*>& free =
        forTransaction ? m_pCurrent->m_apFreeTxn : m_pCurrent->m_apFreePlain;
    if (!free.empty())
    {
        sqlite3* db = free.back();
        free.pop_back();
        return db;
    }
    int flags = m_nOpenFlags;
    if (forTransaction)
    {
        // A transaction's connection is its own: no shared cache, no SQLite mutex.
        flags &= ~(SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_FULLMUTEX);
        flags |= SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
        sqlite3* db = OpenConnection(m_strMainPath, flags);
        try
        {
            Exec(db, CString().Format(L"PRAGMA cache_size=-%d", TXN_CACHE_KIB).wc_str());
        }
        catch (...)
        {
            sqlite3_close(db);
            throw;
        }
        return db;
    }
    return OpenConnection(m_strMainPath, flags);
}

void CDatabaseSQLite::ReleaseHandle(sqlite3* db, bool forTransaction)
{
    if (!db)
        return;
    CAutoMutex lock(m_oDBMutex);
    if (m_bHasExclusiveOwner)
        for (auto& entry : m_pCurrent->m_mapMain)
            if (entry.second == db)
                return; // the exclusive owner's connection stays
    std::vector<sqlite3*>& free =
        forTransaction ? m_pCurrent->m_apFreeTxn : m_pCurrent->m_apFreePlain;
    if (free.size() < (forTransaction ? FREE_TXN_KEPT : FREE_PLAIN_KEPT))
        free.push_back(db);
    else
        FreeConnection(db);
}

sqlite3* CDatabaseSQLite::TakeWalkHandle()
{
    // The key first: the factory's lock comes before the database mutex.
    const std::uint64_t key = CurrentKey();
    CAutoMutex lock(m_oDBMutex);
    if (m_bHasExclusiveOwner && m_nExclusiveOwner == ThreadKey())
    {
        // The owner's connection holds the file's lock: no other connection reads.
        auto it = m_pCurrent->m_mapMain.find(key);
        if (it != m_pCurrent->m_mapMain.end())
            return it->second;
    }
    if (!m_pCurrent->m_apFreeWalk.empty())
    {
        sqlite3* db = m_pCurrent->m_apFreeWalk.back();
        m_pCurrent->m_apFreeWalk.pop_back();
        return db;
    }
    if (m_pPrevious && !m_pPrevious->m_apFreeWalk.empty())
    {
        sqlite3* db = m_pPrevious->m_apFreeWalk.back();
        m_pPrevious->m_apFreeWalk.pop_back();
        return db;
    }
    // One cursor uses it at a time; its cache is its own, as large as the shared one.
    int flags = m_nOpenFlags & ~(SQLITE_OPEN_SHAREDCACHE | SQLITE_OPEN_FULLMUTEX);
    flags |= SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = OpenConnection(m_strMainPath, flags);
    if (!m_bClient)
    {
        try
        {
            Exec(db, L"PRAGMA cache_size=4000;");
        }
        catch (...)
        {
            sqlite3_close(db);
            throw;
        }
    }
    return db;
}

void CDatabaseSQLite::ReleaseWalkHandle(sqlite3* db)
{
    if (!db)
        return;
    CAutoMutex lock(m_oDBMutex);
    for (TDBInstances* set : {m_pCurrent.get(), m_pPrevious.get()})
        if (set)
            for (auto& entry : set->m_mapMain)
                if (entry.second == db)
                    return; // the exclusive owner's connection, lent for the walk
    if (m_pCurrent->m_apFreeWalk.size() < FREE_WALK_KEPT)
        m_pCurrent->m_apFreeWalk.push_back(db);
    else
        FreeConnection(db);
}

void CDatabaseSQLite::RemoveInstance(void* key)
{
    CAutoMutex lock(m_oDBMutex);
    const auto k = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    for (TDBInstances* set : {m_pCurrent.get(), m_pPrevious.get()})
    {
        if (!set)
            continue;
        auto main = set->m_mapMain.find(k);
        if (main != set->m_mapMain.end())
        {
            sqlite3* db = main->second;
            set->m_mapMain.erase(main);
            ReleaseHandle(db, false);
        }
        auto blob = set->m_mapBlob.find(k);
        if (blob != set->m_mapBlob.end())
        {
            FreeConnection(blob->second);
            set->m_mapBlob.erase(blob);
        }
    }
}

sqlite3* CDatabaseSQLite::TakeBlobTxn(CTransactionPeer* peer)
{
    for (TDBInstances* set : {m_pCurrent.get(), m_pPrevious.get()})
    {
        if (!set)
            continue;
        auto it = set->m_mapBlobTxn.find(peer);
        if (it != set->m_mapBlobTxn.end())
        {
            sqlite3* db = it->second;
            set->m_mapBlobTxn.erase(it);
            return db;
        }
    }
    return nullptr;
}

sqlite3* CDatabaseSQLite::GetBlobDB(CTransaction* txn)
{
    const std::uint64_t key = txn ? 0 : CurrentKey();
    CAutoMutex lock(m_oDBMutex);
    // A transaction's blob connection is its own; the shared one of a client database is
    // used by every thread, as its main connection is.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE |
                      (txn || IsMultiDBInstance() ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
    auto open = [&]()
    {
        sqlite3* db = nullptr;
        int result = sqlite3_open_v2(NativePath(m_strBlobPath).c_str(), &db, flags, nullptr);
        if (result != SQLITE_OK)
        {
            sqlite3_close(db);
            throw EDatabaseError(
                CString(L"<none>"),
                CString().Format(L"Failed to open database '%s' (%d)", m_strBlobPath, result));
        }
        return db;
    };
    if (txn && txn->GetPeer())
    {
        CTransactionPeer* peer = txn->GetPeer();
        sqlite3* db = TakeBlobTxn(peer);
        if (!db)
        {
            db = open();
            try
            {
                Exec(db, L"BEGIN IMMEDIATE TRANSACTION;");
            }
            catch (...)
            {
                FreeConnection(db);
                throw;
            }
        }
        m_pCurrent->m_mapBlobTxn[peer] = db;
        return db;
    }
    auto it = m_pCurrent->m_mapBlob.find(key);
    if (it != m_pCurrent->m_mapBlob.end())
        return it->second;
    sqlite3* db = nullptr;
    if (m_pPrevious)
    {
        auto old = m_pPrevious->m_mapBlob.find(key);
        if (old != m_pPrevious->m_mapBlob.end())
        {
            db = old->second;
            m_pPrevious->m_mapBlob.erase(old);
        }
    }
    if (!db)
        db = open();
    m_pCurrent->m_mapBlob[key] = db;
    return db;
}

void CDatabaseSQLite::DeleteBlobData(CTransaction* txn, const CString& table,
                                     const VCM::TSHA256Digest& digest)
{
    if (txn && txn->GetPeer())
    {
        CAutoMutex lock(m_oDBMutex);
        m_mapBlobDeletes[txn->GetPeer()].push_back(TBlobDelete{table, digest});
        return;
    }
    RunBlobDeletes({TBlobDelete{table, digest}});
}

bool CDatabaseSQLite::CancelBlobDelete(CTransaction* txn, const CString& table,
                                       const VCM::TSHA256Digest& digest)
{
    if (!txn || !txn->GetPeer())
        return false;
    CAutoMutex lock(m_oDBMutex);
    auto it = m_mapBlobDeletes.find(txn->GetPeer());
    if (it == m_mapBlobDeletes.end())
        return false;
    auto& list = it->second;
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](const TBlobDelete& entry)
                            { return entry.m_strTable == table && entry.m_tDigest == digest; });
    if (pos == list.end())
        return false;
    list.erase(pos);
    return true;
}

void CDatabaseSQLite::RunBlobDeletes(const std::vector<TBlobDelete>& deletes)
{
    if (deletes.empty())
        return;
    sqlite3* db = GetBlobDB(nullptr);
    CAutoMutex lock(m_oDBMutex);
    Exec(db, L"BEGIN IMMEDIATE TRANSACTION;");
    try
    {
        for (const TBlobDelete& entry : deletes)
        {
            CQuery query;
            query.Prepare(nullptr, db,
                          CString(L"DELETE FROM ") +
                              PreprocessIdentifier(entry.m_strTable.wc_str()) +
                              L" WHERE sha256 = ?");
            query.SetParameterData(1, SHA256, entry.m_tDigest.GetData());
            query.MoveNext();
        }
        Exec(db, L"COMMIT TRANSACTION;");
    }
    catch (...)
    {
        sqlite3_exec(db, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- statement cache ----------------------------------------------------------------------

sqlite3_stmt* CDatabaseSQLite::LookupStatement(sqlite3* db, TSQLiteCacheType kind,
                                               unsigned int key1, unsigned int key2,
                                               unsigned int key3, CTablePeer* table)
{
    CAutoMutex lock(m_oStatementMutex);
    for (auto it = m_lstStatements.begin(); it != m_lstStatements.end(); ++it)
    {
        if (it->m_pDB == db && it->m_eKind == kind && it->m_anKeys[0] == key1 &&
            it->m_anKeys[1] == key2 && it->m_anKeys[2] == key3 && it->m_pTable == table)
        {
            sqlite3_stmt* statement = it->m_pStmt;
            m_lstStatements.erase(it);
            return statement;
        }
    }
    return nullptr;
}

void CDatabaseSQLite::ReleaseStatement(sqlite3_stmt* statement, TSQLiteCacheType kind,
                                       unsigned int key1, unsigned int key2, unsigned int key3,
                                       CTablePeer* table)
{
    if (!statement)
        return;
    CAutoMutex lock(m_oStatementMutex);
    m_lstStatements.push_front(
        TCacheItem{sqlite3_db_handle(statement), statement, kind, {key1, key2, key3}, table});
    while (m_lstStatements.size() > STATEMENT_CACHE_SIZE)
    {
        sqlite3_finalize(m_lstStatements.back().m_pStmt);
        m_lstStatements.pop_back();
    }
}

void CDatabaseSQLite::FlushStatementsForTable(CTablePeer* table)
{
    FinalizeStatementsWhere([table](const TCacheItem& item) { return item.m_pTable == table; });
}

unsigned int CDatabaseSQLite::GetCachedStatementCount()
{
    CAutoMutex lock(m_oStatementMutex);
    return static_cast<unsigned int>(m_lstStatements.size());
}

bool CDatabaseSQLite::DoesTableExist(CTransaction* txn, const CString& name)
{
    sqlite3* db = txn ? static_cast<sqlite3*>(txn->GetDbTxn()) : GetDB();
    CQuery query;
    query.Prepare(nullptr, db,
                  CString(L"SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
    query.SetParameterData(1, String1, &name);
    return query.MoveNext();
}

bool CDatabaseSQLite::DoesBlobTableExist(CTransaction* txn, const CString& name)
{
    CQuery query;
    query.Prepare(nullptr, GetBlobDB(txn),
                  CString(L"SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
    query.SetParameterData(1, String1, &name);
    return query.MoveNext();
}

CDatabaseSQLite::TTableFound CDatabaseSQLite::FindTable(CTransaction* txn, const CString& name)
{
    TTableFound found;
    CTransactionPeer* const peer = txn ? txn->GetPeer() : nullptr;
    CString lower;
    if (!peer || !AsciiLower(name, lower))
        return found;
    CAutoMutex lock(m_oDBMutex);
    if (m_pTableViewTxn != peer)
    {
        m_pTableViewTxn = nullptr;
        m_mapTableColumns.clear();
        m_mapSchemaRecords.clear();
        if (m_pImage)
        {
            m_mapTableColumns = m_pImage->m_mapTableColumns;
            m_mapSchemaRecords = m_pImage->m_mapSchemaRecords;
        }
        else if (!m_bMadeEmpty)
            ReadTables(static_cast<sqlite3*>(txn->GetDbTxn()));
        m_pTableViewTxn = peer;
    }
    found.m_bKnown = true;
    auto table = m_mapTableColumns.find(name);
    if (table != m_mapTableColumns.end())
    {
        found.m_bExists = true;
        found.m_astrColumns = table->second;
    }
    auto records = m_mapSchemaRecords.find(lower);
    if (records != m_mapSchemaRecords.end())
    {
        found.m_bRecorded = records->second.m_bTable;
        found.m_nFieldRows = records->second.m_nFields;
        found.m_nIndexRows = records->second.m_nIndexes;
    }
    return found;
}

void CDatabaseSQLite::ReadTables(sqlite3* db)
{
    // Every table's columns in one statement, and every table's schema records counted in
    // another, in place of a few statements for each table.
    std::map<CString, std::vector<CString>> tables;
    {
        CQuery columns;
        columns.Prepare(nullptr, db,
                        CString(L"SELECT m.name, p.name FROM sqlite_master AS m, "
                                L"pragma_table_info(m.name) AS p WHERE m.type='table' "
                                L"ORDER BY m.rowid, p.cid"));
        while (columns.MoveNext())
        {
            CString table;
            CString column;
            columns.GetColumnData(0, String1, &table);
            columns.GetColumnData(1, String1, &column);
            tables[table].push_back(column);
        }
    }
    std::map<CString, TSchemaRecords> records;
    {
        CQuery counts;
        counts.Prepare(nullptr, db,
                       CString(L"SELECT 0, lower(name), 1 FROM tarnix_schema_tables UNION ALL "
                               L"SELECT 1, lower(tbname), count(*) FROM tarnix_schema_fields "
                               L"GROUP BY lower(tbname) UNION ALL "
                               L"SELECT 2, lower(tbname), count(*) FROM tarnix_schema_indexes "
                               L"GROUP BY lower(tbname)"));
        while (counts.MoveNext())
        {
            unsigned int kind = 0;
            CString table;
            unsigned int count = 0;
            counts.GetColumnData(0, UInt32, &kind);
            counts.GetColumnData(1, String1, &table);
            counts.GetColumnData(2, UInt32, &count);
            TSchemaRecords& entry = records[table];
            if (kind == 0)
                entry.m_bTable = true;
            else if (kind == 1)
                entry.m_nFields = count;
            else
                entry.m_nIndexes = count;
        }
    }
    m_mapTableColumns = std::move(tables);
    m_mapSchemaRecords = std::move(records);
}

void CDatabaseSQLite::NoteTableColumns(CTransaction* txn, const CString& name,
                                       const std::vector<CString>& columns)
{
    CAutoMutex lock(m_oDBMutex);
    m_bImageTables = false;
    if (txn && m_pTableViewTxn && m_pTableViewTxn == txn->GetPeer())
        m_mapTableColumns[name] = columns;
}

void CDatabaseSQLite::NoteSchemaRecords(CTransaction* txn, const CString& name, unsigned int fields,
                                        unsigned int indexes)
{
    CString lower;
    CAutoMutex lock(m_oDBMutex);
    m_bImageTables = false;
    if (!txn || !m_pTableViewTxn || m_pTableViewTxn != txn->GetPeer())
        return;
    if (!AsciiLower(name, lower))
    {
        ForgetTables();
        return;
    }
    TSchemaRecords& entry = m_mapSchemaRecords[lower];
    entry.m_bTable = true;
    entry.m_nFields = fields;
    entry.m_nIndexes = indexes;
}

void CDatabaseSQLite::ForgetTables()
{
    CAutoMutex lock(m_oDBMutex);
    m_bMadeEmpty = false;
    m_pImage.reset();
    m_bImageTables = false;
    m_pTableViewTxn = nullptr;
    m_mapTableColumns.clear();
    m_mapSchemaRecords.clear();
}

void CDatabaseSQLite::EndTableView(CTransactionPeer* peer)
{
    CAutoMutex lock(m_oDBMutex);
    // A transaction's end may undo tables its openings made: the next one asks the file.
    m_bMadeEmpty = false;
    m_pImage.reset();
    if (m_pTableViewTxn != peer)
        return;
    m_pTableViewTxn = nullptr;
    m_mapTableColumns.clear();
    m_mapSchemaRecords.clear();
}

void CDatabaseSQLite::AddManagedFileTable(CTablePeerSQLite* table)
{
    CAutoMutex lock(m_oDBMutex);
    m_setManagedFileTables.insert(table);
}

void CDatabaseSQLite::RemoveManagedFileTable(CTablePeerSQLite* table)
{
    CAutoMutex lock(m_oDBMutex);
    m_setManagedFileTables.erase(table);
}

// ---- file images --------------------------------------------------------------------------

std::shared_ptr<const CDatabaseSQLite::TFileImage>
CDatabaseSQLite::FindFileImage(const CString& name)
{
    CAutoMutex lock(*CDatabaseFactory::GetInstanceMapMutex());
    auto& images = Images<TFileImage>();
    auto it = images.find(name);
    return it != images.end() ? it->second : nullptr;
}

bool CDatabaseSQLite::HoldsImageTables()
{
    CAutoMutex lock(m_oDBMutex);
    return m_bImageTables;
}

bool CDatabaseSQLite::HasFileImage(const CString& name)
{
    return FindFileImage(name) != nullptr;
}

bool CDatabaseSQLite::WriteFileImage(const TFileImage& image, bool flush)
{
    // Made here, never over a file: one that appeared meanwhile is opened as it is.
    const std::string path = NativePath(m_strMainPath);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Logs beside a main file that was not there belong to no database (SQLite drops them as
    // it makes an empty file): one that stayed would be read into the image's file.
    for (const char* log : {"-wal", "-shm", "-journal"})
        ::unlink((path + log).c_str());
    const char* at = image.m_strBytes.data();
    size_t left = image.m_strBytes.size();
    bool written = true;
    while (written && left > 0)
    {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
        {
            at += n;
            left -= static_cast<size_t>(n);
        }
    }
    // A file whose commits wait for the disk has its first pages there before them; a deferred
    // one gets them with the checkpoint that ends its deferral.
    if (written && flush)
        written = ::fdatasync(fd) == 0;
    if (::close(fd) != 0)
        written = false;
    if (!written)
        ::unlink(path.c_str());
    return written;
}

bool CDatabaseSQLite::KeepFileImage(const CString& name, CDatabase* db)
{
    CDatabaseSQLite* const sqlite = dynamic_cast<CDatabaseSQLite*>(db);
    if (!sqlite)
    {
        delete db;
        return false;
    }
    auto image = std::make_shared<TFileImage>();
    bool usable = sqlite->m_bClient && !sqlite->m_bProxy;
    const std::string main = NativePath(sqlite->m_strMainPath);
    const std::string blob = NativePath(sqlite->m_strBlobPath);
    try
    {
        if (usable)
        {
            // The connection first: the factory's lock comes before the database mutex.
            sqlite3* const connection = sqlite->GetDB();
            CAutoMutex lock(sqlite->m_oDBMutex);
            sqlite->ReadTables(connection);
            image->m_mapTableColumns = sqlite->m_mapTableColumns;
            image->m_mapSchemaRecords = sqlite->m_mapSchemaRecords;
            sqlite->m_mapTableColumns.clear();
            sqlite->m_mapSchemaRecords.clear();
        }
    }
    catch (const EBaseException&)
    {
        usable = false;
    }
    // The last connection's close moves the log into the main file and removes it.
    delete sqlite;
    struct stat info;
    usable = usable && ::stat((main + "-wal").c_str(), &info) != 0 &&
             ::stat(blob.c_str(), &info) != 0 && ::stat(main.c_str(), &info) == 0;
    if (usable)
    {
        std::FILE* file = std::fopen(main.c_str(), "rb");
        usable = file != nullptr;
        if (file)
        {
            char buffer[65536];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                image->m_strBytes.append(buffer, n);
            usable =
                !std::ferror(file) && image->m_strBytes.size() == static_cast<size_t>(info.st_size);
            std::fclose(file);
        }
    }
    for (const std::string& path : {main, main + "-wal", main + "-shm", blob})
        ::unlink(path.c_str());
    if (!usable || image->m_strBytes.empty())
        return false;
    CAutoMutex lock(*CDatabaseFactory::GetInstanceMapMutex());
    Images<TFileImage>()[name] = image;
    return true;
}

// ---- detach, re-attach, exclusive use -----------------------------------------------------

void CDatabaseSQLite::Detach()
{
    CAutoMutex lock(m_oDBMutex);
    if (m_bDetached)
        return;
    if (m_nActiveQueries > 0)
        throw EDatabaseError(CString(L"<none>"),
                             CString(L"Unable to detach from database - queries still active"));
    m_bDetachRequested = true;
    // Whoever takes the files over after a detach finds the log moved as far as it was asked.
    m_oLogFlush.WaitAll();
    m_oDetachWatch.Start();
    CDebugTrace(CDebugTrace::TRACE_DB, __FILE__,
                __LINE__)(L"Signalling database '%s' to detach (detach time is %ld)\n",
                          m_strMainPath, m_oDetachWatch.Time());
}

bool CDatabaseSQLite::ReAttach()
{
    const std::uint64_t key = CurrentKey();
    CAutoMutex lock(m_oDBMutex);
    m_bDetachRequested = false;
    const bool owner = m_bHasExclusiveOwner && m_nExclusiveOwner == ThreadKey();
    if (m_bHasExclusiveOwner && !owner)
        return false;
    if (!m_bDetached)
        return true;
    m_bDetached = false;
    ++m_nAttachSequence;
    if (m_nActiveQueries > 0)
        return true;
    ClearCache();
    auto it = m_pCurrent->m_mapMain.find(key);
    if (it != m_pCurrent->m_mapMain.end())
    {
        FreeConnection(it->second);
        m_pCurrent->m_mapMain.erase(it);
    }
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(NativePath(m_strMainPath).c_str(), &db, m_nOpenFlags, nullptr);
    if (result != SQLITE_OK)
    {
        sqlite3_close(db);
        CDebugTrace(CDebugTrace::TRACE_DB, __FILE__, __LINE__)(L"Failed to reattach to '%s' (%d)\n",
                                                               m_strMainPath, result);
        return false;
    }
    if (owner)
    {
        Exec(db, L"PRAGMA locking_mode=EXCLUSIVE");
        Exec(db, L"BEGIN EXCLUSIVE");
        Exec(db, L"COMMIT");
    }
    CDebugTrace(CDebugTrace::TRACE_DB, __FILE__, __LINE__)(L"Have ReAttached to '%s'\n",
                                                           m_strMainPath);
    m_pCurrent->m_mapMain[key] = db;
    return true;
}

bool CDatabaseSQLite::ReopenExclusive()
{
    CAutoMutex factoryLock(*CDatabaseFactory::GetInstanceMapMutex());
    CAutoMutex lock(m_oDBMutex);
    if (m_nActiveQueries > 0)
        return false;
    FinalizeAllStatements();
    CloseAllConnections(true);
    m_bHasExclusiveOwner = true;
    m_nExclusiveOwner = ThreadKey();
    m_bDetached = true;
    return ReAttach();
}

bool CDatabaseSQLite::TakeExclusiveOwnership()
{
    // The owner's connection, which holds the file's lock, serves the calling thread now; a
    // database with a connection per instance has none that the thread would find.
    CAutoMutex lock(m_oDBMutex);
    if (!m_bHasExclusiveOwner)
        return true;
    if (IsMultiDBInstance())
        return false;
    m_nExclusiveOwner = ThreadKey();
    return true;
}

// ---- housekeeping -------------------------------------------------------------------------

namespace
{
std::atomic<int> s_nTestHour{-1};
}

void CDatabaseSQLite::SetHourForTest(int hour)
{
    s_nTestHour = hour;
}

void CDatabaseSQLite::PerformHousekeeping()
{
    CAutoMutex lock(*CDatabaseFactory::GetInstanceMapMutex());
    for (CDatabaseSQLite* db : Registry())
        db->DoHousekeeping();
}

void CDatabaseSQLite::DoHousekeeping()
{
    CAutoMutex lock(m_oDBMutex);
    DoMaintenance();
    if (m_bDetachRequested && !m_bDetached &&
        m_oDetachWatch.TimeInMicro().GetValue() > DETACH_MICROSECONDS - 1)
    {
        CDebugTrace(CDebugTrace::TRACE_DB, __FILE__,
                    __LINE__)(L"Detaching from '%s' (detach time is %lu)\n", m_strMainPath,
                              static_cast<unsigned long>(m_oDetachWatch.Time()));
        m_bDetached = true;
        FinalizeAllStatements();
        CloseAllConnections(true);
    }
}

void CDatabaseSQLite::DoMaintenance()
{
    // Connection keys and the ANALYZE transaction's commit need the factory's lock, which
    // comes before the database mutex.
    CAutoMutex factoryLock(*CDatabaseFactory::GetInstanceMapMutex());
    CAutoMutex lock(m_oDBMutex);
    // The cache's own ageing writes pending updates through the transaction's connection,
    // which only its own thread may use: it waits until no transaction is active.
    if (m_nActiveTransactions == 0)
        CDatabaseAbstractCached::DoMaintenance();
    if (m_oGenerationWatch.TimeInMicro().GetValue() > GENERATION_MICROSECONDS - 1)
    {
        // Connections age; a running transaction's blob connection lives until it ends.
        std::unique_ptr<TDBInstances> fresh = std::make_unique<TDBInstances>();
        KeepTransactionBlobs(*fresh);
        if (m_pPrevious)
            CloseSet(*m_pPrevious);
        m_pPrevious = std::move(m_pCurrent);
        m_pCurrent = std::move(fresh);
        m_oGenerationWatch.Start();
    }
    wxDateTime now = wxDateTime::Now();
    const int hour = s_nTestHour >= 0 ? s_nTestHour.load() : now.GetHour();
    // A transaction of this process holds the write lock the analysis would wait for, so
    // it waits for a later round of the same hour; and housekeeping never fails its caller.
    if (hour == 4 && m_nActiveTransactions == 0 &&
        (!m_oLastAnalysis.IsValid() || !m_oLastAnalysis.IsSameDate(now)))
    {
        m_oLastAnalysis = now;
        try
        {
            CTransaction txn(this, 60000);
            Exec(static_cast<sqlite3*>(txn.GetDbTxn()), L"ANALYZE main;");
            txn.Commit();
        }
        catch (const EBaseException& e)
        {
            VCM::ReportError(L"Analysis of database '%s' failed (%s)", m_strMainPath.wc_str(),
                             e.GetErrorMessage().wc_str());
        }
    }
    // A checkpoint moves committed pages into the main file: not while commits do not wait
    // for the disk. The flusher's checkpoints come first, and their verdict.
    if (!m_bDeferDurability)
    {
        m_oLogFlush.WaitAll();
        TakeLogFlushVerdict();
    }
    if (!IsCommittedCachingEnabled() && !m_bDeferDurability)
    {
        int frames = 0;
        int checkpointed = 0;
        if (sqlite3_wal_checkpoint_v2(GetDB(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                      &checkpointed) == SQLITE_OK &&
            frames == checkpointed)
            EnableCaching();
    }
}

// ---- transaction hooks --------------------------------------------------------------------

void CDatabaseSQLite::OnTxnBegin(CTransactionPeerSQLite* peer, bool counted, unsigned int timeout)
{
    CAutoMutex lock(m_oDBMutex);
    if (counted)
    {
        ++m_nActiveTransactions;
        peer->SetCounted(true);
        return;
    }
    wxStopWatch watch;
    while (m_bIsolated)
    {
        if (static_cast<unsigned long>(watch.Time()) > timeout)
            throw EDatabaseError(CString(L"<none>"),
                                 CString(L"Timeout waiting for transaction lock to finish"));
        lock.Unlock();
        wxThread::Sleep(1000);
        lock.Lock();
    }
}

void CDatabaseSQLite::OnTxnCommit(CTransactionPeerSQLite* peer)
{
    CAutoMutex lock(m_oDBMutex);
    // A commit is flushed after what came before it.
    JoinLogFlush();
    CDatabaseAbstractCached::OnTxnCommit(peer);
    // New fragment bytes become durable before the main file refers to them; the blob file's
    // deletions wait until after the main commit (OnTxnCommitted).
    if (sqlite3* blob = TakeBlobTxn(peer))
    {
        try
        {
            Exec(blob, L"COMMIT TRANSACTION");
        }
        catch (...)
        {
            sqlite3_exec(blob, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            FreeConnection(blob);
            throw;
        }
        FreeConnection(blob);
    }
    for (CTablePeerSQLite* table : m_setManagedFileTables)
        table->FlushFile();
}

void CDatabaseSQLite::OnTxnCommitted(CTransactionPeerSQLite* peer)
{
    CAutoMutex lock(m_oDBMutex);
    EndTableView(peer);
    if (peer->IsCounted())
    {
        peer->SetCounted(false);
        if (--m_nActiveTransactions == 0)
            m_bIsolated = false;
    }
    std::vector<TBlobDelete> deletes;
    auto it = m_mapBlobDeletes.find(peer);
    if (it != m_mapBlobDeletes.end())
    {
        deletes = std::move(it->second);
        m_mapBlobDeletes.erase(it);
    }
    CDatabaseAbstractCached::OnTxnCommitCleanup(peer);
    // While commits do not wait for the disk, the log stays whole until the first one that
    // does; nobody but its filler reads such a database, so its cache stays valid.
    FlushLogAfterCommit(peer->IsLazy());
    // Bytes no fragment row refers to any more; a failure only leaves unreferenced bytes,
    // which the hash check finds.
    try
    {
        RunBlobDeletes(deletes);
    }
    catch (const EBaseException& e)
    {
        CDebugTrace(CDebugTrace::TRACE_DB, __FILE__, __LINE__)(
            L"Deleting fragment data of '%s' failed: %s\n", m_strBlobPath, e.GetErrorMessage());
    }
}

void CDatabaseSQLite::OnTxnAbort(CTransactionPeerSQLite* peer, bool counted)
{
    CAutoMutex lock(m_oDBMutex);
    EndTableView(peer);
    CDatabaseAbstractCached::OnTxnAbort(peer);
    m_mapBlobDeletes.erase(peer);
    if (sqlite3* blob = TakeBlobTxn(peer))
    {
        sqlite3_exec(blob, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
        FreeConnection(blob);
    }
    if (counted && peer->IsCounted())
    {
        peer->SetCounted(false);
        if (--m_nActiveTransactions == 0)
            m_bIsolated = false;
    }
}

bool CDatabaseSQLite::IsolateSingleTxn(unsigned int timeout)
{
    CAutoMutex lock(m_oDBMutex);
    if (m_bIsolated)
        return false;
    m_bIsolated = true;
    wxStopWatch watch;
    for (;;)
    {
        if (m_nActiveTransactions < 2)
            return true;
        if (static_cast<unsigned long>(watch.Time()) > timeout)
        {
            m_bIsolated = false;
            return false;
        }
        lock.Unlock();
        wxThread::Sleep(1000);
        lock.Lock();
    }
}

} // namespace TARNIX::VDB
