/*
 * Runs a transaction by forwarding calls to an engine peer created from the database, while
 * keeping a list of the tables written. A commit goes through two phases; success in the second, a
 * file journal error there or an abort ends the transaction by deleting the peer, after which
 * calls that go through Peer() throw. Rolling back moves the write counts of the listed tables,
 * whereas a finished commit just forgets the list. Other commit failures keep the peer, so the
 * transaction can still be aborted.
 */
#include "vdb/VDBTransaction.h"

#include "vdb/VDBDatabase.h"
#include "vdb/VDBException.h"
#include "vdb/VDBTable.h"

#include <algorithm>

namespace TARNIX::VDB
{

// A null db gives a transaction without a peer: Commit, Abort and the file calls then throw, while
// ChangeIsolation returns false and GetDbTxn returns null.
CTransaction::CTransaction(CDatabase* db, unsigned int timeout, TDurability durability)
    : m_pDatabase(db),
      m_pPeer(!db                                  ? nullptr
              : durability == COMMIT_DURABLE_LATER ? db->CreateLazyTransactionPeer(timeout)
                                                   : db->CreateTransactionPeer(timeout))
{
    if (m_pPeer)
        m_pPeer->SetTxn(this);
}

CTransaction::CTransaction(CTransaction& other)
    : m_pDatabase(other.m_pDatabase), m_pPeer(other.m_pPeer),
      m_aWritten(std::move(other.m_aWritten))
{
    // Without a peer, other's destructor returns at once and does not abort the transaction handed
    // over.
    other.m_pPeer = nullptr;
    other.m_aWritten.clear();
    // Until this call the peer still refers to other as its transaction.
    if (m_pPeer)
        m_pPeer->SetTxn(this);
}

CTransaction::~CTransaction()
{
    if (!m_pPeer)
        return;
    NoteRolledBack();
    // An exception leaving a destructor would end the program, so an EBaseException from the abort
    // is swallowed.
    try
    {
        m_pPeer->Abort();
    }
    catch (const EBaseException&)
    {
        // A destroyed transaction rolls back silently; a committed database part that still
        // owes file operations keeps them in its journal for the next open.
    }
    DropPeer();
}

CTransactionPeer& CTransaction::Peer()
{
    if (!m_pPeer)
        throw EDatabaseError(VCM::CString(L"<none>"),
                             VCM::CString(L"The transaction has already ended"));
    return *m_pPeer;
}

void CTransaction::DropPeer()
{
    delete m_pPeer;
    m_pPeer = nullptr;
}

void CTransaction::NoteWrittenAnew(CTable* table)
{
    // A transaction writes a few tables: the list stays short.
    if (std::find(m_aWritten.begin(), m_aWritten.end(), table) == m_aWritten.end())
        m_aWritten.push_back(table);
}

void CTransaction::NoteRolledBack()
{
    for (CTable* const table : m_aWritten)
        table->NoteWrite();
    m_aWritten.clear();
}

void CTransaction::Commit(bool deferWrites, VRM::CProgressHelper* progress, CCommitFunctor* functor)
{
    // If phase 1 throws, phase 2 is not reached and the peer stays, for Abort or the destructor to
    // roll back.
    CommitPhase1(deferWrites, progress, functor);
    CommitPhase2(deferWrites, progress, functor);
}

void CTransaction::CommitPhase1(bool deferWrites, VRM::CProgressHelper* progress,
                                CCommitFunctor* functor)
{
    CTransactionPeer& peer = Peer();
    try
    {
        peer.CommitPhase1(deferWrites, progress, functor);
    }
    catch (...)
    {
        // What the engine kept of a failed commit is not known here.
        NoteRolledBack();
        throw;
    }
}

void CTransaction::CommitPhase2(bool deferWrites, VRM::CProgressHelper* progress,
                                CCommitFunctor* functor)
{
    CTransactionPeer& peer = Peer();
    try
    {
        peer.CommitPhase2(deferWrites, progress, functor);
    }
    catch (const EFileJournalError&)
    {
        // The database is committed; only file operations failed. The transaction is over.
        m_aWritten.clear();
        // Dropping the peer before the rethrow keeps the destructor from aborting a database part
        // that is already committed.
        DropPeer();
        throw;
    }
    catch (...)
    {
        NoteRolledBack();
        throw;
    }
    m_aWritten.clear();
    DropPeer();
}

void CTransaction::Abort()
{
    CTransactionPeer& peer = Peer();
    NoteRolledBack();
    try
    {
        peer.Abort();
    }
    catch (...)
    {
        // The peer is released even when its abort fails, so a second Abort throws from Peer()
        // instead of reaching the engine again.
        DropPeer();
        throw;
    }
    DropPeer();
}

bool CTransaction::ChangeIsolation(TIsolationLevel level, unsigned int timeout)
{
    return m_pPeer ? m_pPeer->ChangeIsolation(level, timeout) : false;
}

void* CTransaction::GetDbTxn() const
{
    return m_pPeer ? m_pPeer->GetTxnHandle() : nullptr;
}

void CTransaction::FileAdd(const VCM::CString& path)
{
    Peer().FileAdd(path);
}

void CTransaction::FileEdit(const VCM::CString& path, const VCM::CString& newContent)
{
    Peer().FileEdit(path, newContent);
}

void CTransaction::FileDelete(const VCM::CString& path)
{
    Peer().FileDelete(path);
}

void CTransaction::FileRename(const VCM::CString& from, const VCM::CString& to)
{
    Peer().FileRename(from, to);
}

void CTransaction::FileMakeReadonly(const VCM::CString& path)
{
    Peer().FileMakeReadonly(path);
}

void CTransaction::FileMakeWriteable(const VCM::CString& path)
{
    Peer().FileMakeWriteable(path);
}

void CTransaction::FolderAdd(const VCM::CString& path)
{
    Peer().FolderAdd(path);
}

void CTransaction::FolderDelete(const VCM::CString& path)
{
    Peer().FolderDelete(path);
}

} // namespace TARNIX::VDB
