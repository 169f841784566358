#include "vdb/VDBSQLiteTransaction.h"

#include "vcm/VCMMutex.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteDatabase.h"

namespace TARNIX::VDB
{

using VCM::CAutoMutex;
using VCM::CString;

namespace
{

void ExecOn(sqlite3* db, const wchar_t* sql, unsigned int retryLimit = CQuery::DEFAULT_RETRY_LIMIT)
{
    CQuery query;
    query.Prepare(nullptr, db, CString(sql));
    query.SetRetryLimit(retryLimit);
    while (query.MoveNext())
    {
    }
}

// The journal-row insert in the statement cache: no table peer, this kind and key.
constexpr unsigned int JOURNAL_STATEMENT_KEY = 0x4A524E4C;

} // namespace

CTransactionPeerSQLite::CTransactionPeerSQLite(sqlite3* db, CDatabaseSQLite* database,
                                               unsigned int timeout, const VCM::CFilePath& root,
                                               bool lazy)
    : CTransactionPeerJournaled(root), m_pDatabase(database), m_pDB(db), m_bLazy(lazy)
{
    try
    {
        database->OnTxnBegin(this, false, timeout);
    }
    catch (...)
    {
        database->ReleaseHandle(db, true);
        throw;
    }
    try
    {
        // A pooled connection never carries an open transaction into a new one.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
        database->PrepareTxnConnection(db, lazy);
        ExecOn(db, L"BEGIN IMMEDIATE TRANSACTION", timeout);
    }
    catch (...)
    {
        database->OnTxnAbort(this, false);
        database->ReleaseHandle(db, true);
        throw;
    }
    database->OnTxnBegin(this, true, timeout);
}

CTransactionPeerSQLite::~CTransactionPeerSQLite()
{
    if (!IsFinished())
    {
        try
        {
            Abort();
        }
        catch (const EBaseException&)
        {
            // A destroyed transaction rolls back silently.
        }
    }
    for (size_t kind = 0; kind < kInsertKinds; ++kind)
        m_pDatabase->ReleaseStatement(m_aoJournalInsert[kind].ReleaseStatement(), SQLiteCacheInsert,
                                      JOURNAL_STATEMENT_KEY, static_cast<unsigned int>(kind), 0,
                                      nullptr);
    m_pDatabase->ReleaseHandle(m_pDB, true);
}

bool CTransactionPeerSQLite::ChangeIsolation(TIsolationLevel level, unsigned int timeout)
{
    if (level != IsolationSingle)
        return true;
    return m_pDatabase->IsolateSingleTxn(timeout);
}

void CTransactionPeerSQLite::CommitDatabase(bool)
{
    // Rows held back for statements of many rows go in first (CHeldRows).
    CHeldRows::WriteAllOn(m_pDB, nullptr, true);
    InsertPending(nullptr); // the journal's last rows, committed with the records below
    // Housekeeping, the end of instance keys and other commits wait until this one is done.
    CAutoMutex factoryLock(*CDatabaseFactory::GetInstanceMapMutex());
    CAutoMutex databaseLock(m_pDatabase->GetDBMutex());
    CAutoMutex cacheLock(m_pDatabase->GetCacheMutex());
    m_pDatabase->OnTxnCommit(this);
    CHeldRows::WriteAllOn(m_pDB, nullptr, true);
    ExecOn(m_pDB, L"COMMIT TRANSACTION");
    // The records are committed: nothing after this may make the caller abort, which would
    // undo the journaled file operations of a committed transaction.
    try
    {
        m_pDatabase->OnTxnCommitted(this);
    }
    catch (const EBaseException& e)
    {
        VCM::CDebugTrace(VCM::CDebugTrace::TRACE_DB, __FILE__, __LINE__)(L"After the commit: %s\n",
                                                                         e.GetErrorMessage());
    }
}

void CTransactionPeerSQLite::RollbackDatabase()
{
    CHeldRows::EndAllOn(m_pDB);
    m_pDatabase->OnTxnAbort(this, true);
    // A COMMIT that failed may already have rolled the transaction back.
    if (!sqlite3_get_autocommit(m_pDB))
        ExecOn(m_pDB, L"ROLLBACK TRANSACTION");
}

void CTransactionPeerSQLite::StoreFileOp(const TFileOp& op)
{
    // The rows go in a statement of many at a time; those still owed at the commit go in
    // right before it (CommitDatabase), so every row is committed with the records as before,
    // and none is needed before then: an uncommitted transaction leaves nothing to complete.
    if (GetJournal().GetOps().size() + 1 - m_nStored >= kInsertRows[0])
        InsertPending(&op);
}

void CTransactionPeerSQLite::InsertPending(const TFileOp* next)
{
    const std::vector<TFileOp>& ops = GetJournal().GetOps();
    const size_t total = ops.size() + (next ? 1 : 0);
    const TFileOp* rows[kInsertRows[0]];
    for (size_t kind = 0; kind < kInsertKinds; ++kind)
        while (total - m_nStored >= kInsertRows[kind])
        {
            for (size_t i = 0; i < kInsertRows[kind]; ++i)
                rows[i] = m_nStored + i < ops.size() ? &ops[m_nStored + i] : next;
            InsertRows(kind, rows);
            m_nStored += kInsertRows[kind];
        }
}

void CTransactionPeerSQLite::InsertRows(size_t kind, const TFileOp* const* ops)
{
    const size_t count = kInsertRows[kind];
    if (m_nJournalTxnID == 0)
    {
        // Writers hold SQLite's write lock from BEGIN on, so the number is this
        // transaction's alone.
        CQuery next;
        next.Prepare(nullptr, m_pDB,
                     CString(L"SELECT IFNULL(MAX(txnid),0)+1 FROM tarnix_ws_fileops"));
        next.MoveNext();
        next.GetColumnData(0, Int64, &m_nJournalTxnID);
    }
    CQuery& insert = m_aoJournalInsert[kind];
    if (insert.IsClosed())
    {
        if (sqlite3_stmt* cached =
                m_pDatabase->LookupStatement(m_pDB, SQLiteCacheInsert, JOURNAL_STATEMENT_KEY,
                                             static_cast<unsigned int>(kind), 0, nullptr))
            insert.TakeCachedStatement(cached);
        else
        {
            CString sql(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) VALUES (?,?,?,?)");
            for (size_t i = 1; i < count; ++i)
                sql += L",(?,?,?,?)";
            insert.Prepare(nullptr, m_pDB, sql + L";");
        }
    }
    insert.Reset();
    unsigned int codes[kInsertRows[0]];
    for (size_t i = 0; i < count; ++i)
    {
        const int first = static_cast<int>(i * 4);
        codes[i] = ops[i]->m_eType;
        insert.SetParameterData(first + 1, UInt32, &codes[i]);
        insert.SetParameterData(first + 2, String4, &ops[i]->m_strPath1);
        insert.SetParameterData(first + 3, String4, &ops[i]->m_strPath2);
        insert.SetParameterData(first + 4, Int64, &m_nJournalTxnID);
    }
    insert.MoveNext();
}

void CTransactionPeerSQLite::ForgetStoredFileOps()
{
    if (m_nJournalTxnID == 0)
        return;
    try
    {
        // Mostly the table holds this transaction's rows alone; it is then emptied as a whole,
        // which SQLite does page by page instead of row by row. The look for other commits'
        // rows and the deletion are one transaction, so none can come in between.
        ExecOn(m_pDB, L"BEGIN IMMEDIATE TRANSACTION");
        try
        {
            long long others = 1;
            {
                CQuery look;
                look.Prepare(nullptr, m_pDB,
                             CString(L"SELECT EXISTS (SELECT 1 FROM tarnix_ws_fileops "
                                     L"WHERE txnid IS NOT ?)"));
                look.SetParameterData(1, Int64, &m_nJournalTxnID);
                if (look.MoveNext())
                    look.GetColumnData(0, Int64, &others);
            }
            {
                CQuery forget;
                if (others != 0)
                {
                    forget.Prepare(nullptr, m_pDB,
                                   CString(L"DELETE FROM tarnix_ws_fileops WHERE txnid=?"));
                    forget.SetParameterData(1, Int64, &m_nJournalTxnID);
                }
                else
                    forget.Prepare(nullptr, m_pDB, CString(L"DELETE FROM tarnix_ws_fileops"));
                forget.MoveNext();
            }
            ExecOn(m_pDB, L"COMMIT TRANSACTION");
        }
        catch (...)
        {
            if (!sqlite3_get_autocommit(m_pDB))
                sqlite3_exec(m_pDB, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            throw;
        }
    }
    catch (const EBaseException& e)
    {
        // The rows stay and are performed again at the next open, which changes nothing.
        VCM::CDebugTrace(VCM::CDebugTrace::TRACE_DB, __FILE__,
                         __LINE__)(L"Dropping the file journal failed: %s\n", e.GetErrorMessage());
    }
    m_nJournalTxnID = 0;
}

} // namespace TARNIX::VDB
