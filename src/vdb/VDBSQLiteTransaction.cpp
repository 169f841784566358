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
                                               unsigned int timeout, const VCM::CFilePath& root)
    : CTransactionPeerJournaled(root), m_pDatabase(database), m_pDB(db)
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
    m_pDatabase->ReleaseStatement(m_oJournalInsert.ReleaseStatement(), SQLiteCacheInsert,
                                  JOURNAL_STATEMENT_KEY, 0, 0, nullptr);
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
    // Housekeeping, the end of instance keys and other commits wait until this one is done.
    CAutoMutex factoryLock(*CDatabaseFactory::GetInstanceMapMutex());
    CAutoMutex databaseLock(m_pDatabase->GetDBMutex());
    CAutoMutex cacheLock(m_pDatabase->GetCacheMutex());
    m_pDatabase->OnTxnCommit(this);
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
    m_pDatabase->OnTxnAbort(this, true);
    // A COMMIT that failed may already have rolled the transaction back.
    if (!sqlite3_get_autocommit(m_pDB))
        ExecOn(m_pDB, L"ROLLBACK TRANSACTION");
}

void CTransactionPeerSQLite::StoreFileOp(const TFileOp& op)
{
    if (m_oJournalInsert.IsClosed())
    {
        // Writers hold SQLite's write lock from BEGIN on, so the number is this
        // transaction's alone.
        CQuery next;
        next.Prepare(nullptr, m_pDB,
                     CString(L"SELECT IFNULL(MAX(txnid),0)+1 FROM tarnix_ws_fileops"));
        next.MoveNext();
        next.GetColumnData(0, Int64, &m_nJournalTxnID);
        if (sqlite3_stmt* cached = m_pDatabase->LookupStatement(
                m_pDB, SQLiteCacheInsert, JOURNAL_STATEMENT_KEY, 0, 0, nullptr))
            m_oJournalInsert.TakeCachedStatement(cached);
        else
            m_oJournalInsert.Prepare(nullptr, m_pDB,
                                     CString(L"INSERT INTO tarnix_ws_fileops "
                                             L"(op,fname1,fname2,txnid) VALUES (?,?,?,?);"));
    }
    m_oJournalInsert.Reset();
    const unsigned int code = op.m_eType;
    m_oJournalInsert.SetParameterData(1, UInt32, &code);
    m_oJournalInsert.SetParameterData(2, String4, &op.m_strPath1);
    m_oJournalInsert.SetParameterData(3, String4, &op.m_strPath2);
    m_oJournalInsert.SetParameterData(4, Int64, &m_nJournalTxnID);
    m_oJournalInsert.MoveNext();
}

void CTransactionPeerSQLite::ForgetStoredFileOps()
{
    if (m_nJournalTxnID == 0)
        return;
    try
    {
        CQuery forget;
        forget.Prepare(nullptr, m_pDB, CString(L"DELETE FROM tarnix_ws_fileops WHERE txnid=?"));
        forget.SetParameterData(1, Int64, &m_nJournalTxnID);
        forget.MoveNext();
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
