#pragma once

// Transactions of the database layer and the engine peer behind each.
//
// A transaction carries, besides its record changes, a journal of file operations on the
// workspace; they touch the disk only once the database changes are committed (see
// VDBFileJournal.h for the order every engine follows).

#include "vcm/VCMString.h"

#include <vector>

namespace TARNIX::VRM
{
class CProgressHelper;
}

namespace TARNIX::VDB
{

class CDatabase;
class CTable;
class CTransaction;

enum TIsolationLevel : unsigned int
{
    IsolationNormal = 0, // shares the database with other transactions
    IsolationSingle = 1  // waits until no other transaction of the database is active
};

// Called by the engine once its commit has completed.
class CCommitFunctor
{
public:
    virtual ~CCommitFunctor() {}
    virtual void OnCommitted() = 0;
};

class CTransactionPeer
{
public:
    virtual ~CTransactionPeer() {}
    virtual CTransaction* GetTxn() = 0;
    virtual void SetTxn(CTransaction* txn) = 0;
    // Engine handle (native: the engine transaction; SQLite: the transaction's connection).
    virtual void* GetTxnHandle() = 0;
    virtual bool ChangeIsolation(TIsolationLevel level, unsigned int timeout) = 0;
    virtual void Commit(bool deferWrites, VRM::CProgressHelper* progress,
                        CCommitFunctor* functor) = 0;
    virtual void CommitPhase1(bool deferWrites, VRM::CProgressHelper* progress,
                              CCommitFunctor* functor) = 0;
    virtual void CommitPhase2(bool deferWrites, VRM::CProgressHelper* progress,
                              CCommitFunctor* functor) = 0;
    virtual void Abort() = 0;
    virtual void FileAdd(const VCM::CString& path) = 0;
    virtual void FileEdit(const VCM::CString& path, const VCM::CString& newContent) = 0;
    virtual void FileDelete(const VCM::CString& path) = 0;
    virtual void FileRename(const VCM::CString& from, const VCM::CString& to) = 0;
    virtual void FileMakeReadonly(const VCM::CString& path) = 0;
    virtual void FileMakeWriteable(const VCM::CString& path) = 0;
    virtual void FolderAdd(const VCM::CString& path) = 0;
    virtual void FolderDelete(const VCM::CString& path) = 0;
    // About count new contents (FileEdit) are to come before the commit: engines that make
    // them durable at the commit may choose how by it. Nothing else depends on it.
    virtual void ExpectFileEdits(size_t) {}
};

// Owner of one engine transaction; aborts it unless committed.
class CTransaction
{
public:
    // How the commit meets the disk. COMMIT_DURABLE: it returns once the changes are on the
    // disk. COMMIT_DURABLE_LATER: it returns once the engine holds them, and they reach the
    // disk shortly after, or with the next durable commit; a crash of the machine in between
    // loses them whole. Only for records whose loss the next steps of their owner mend.
    enum TDurability
    {
        COMMIT_DURABLE,
        COMMIT_DURABLE_LATER
    };

    // timeout bounds lock waits in milliseconds (callers pass 60000).
    CTransaction(CDatabase* db, unsigned int timeout, TDurability durability = COMMIT_DURABLE);
    // Takes over other's database and peer; other is left without a peer.
    CTransaction(CTransaction& other);
    ~CTransaction();
    CTransaction& operator=(const CTransaction&) = delete;

    void Commit(bool deferWrites = false, VRM::CProgressHelper* progress = nullptr,
                CCommitFunctor* functor = nullptr);
    // Makes the database changes durable; the transaction stays open for phase 2.
    void CommitPhase1(bool deferWrites = false, VRM::CProgressHelper* progress = nullptr,
                      CCommitFunctor* functor = nullptr);
    // Performs the journaled file operations and releases the transaction.
    void CommitPhase2(bool deferWrites = false, VRM::CProgressHelper* progress = nullptr,
                      CCommitFunctor* functor = nullptr);
    void Abort();
    bool ChangeIsolation(TIsolationLevel level, unsigned int timeout);
    void* GetDbTxn() const;
    CTransactionPeer* GetPeer() const { return m_pPeer; }
    CDatabase* GetDatabase() const { return m_pDatabase; }

    void FileAdd(const VCM::CString& path);
    void FileEdit(const VCM::CString& path, const VCM::CString& newContent);
    void FileDelete(const VCM::CString& path);
    void FileRename(const VCM::CString& from, const VCM::CString& to);
    void FileMakeReadonly(const VCM::CString& path);
    void FileMakeWriteable(const VCM::CString& path);
    void FolderAdd(const VCM::CString& path);
    void FolderDelete(const VCM::CString& path);
    // See CTransactionPeer::ExpectFileEdits.
    void ExpectFileEdits(size_t count)
    {
        if (m_pPeer)
            m_pPeer->ExpectFileEdits(count);
    }

    // The tables written through iterators of this transaction: when it ends without its
    // commit (an abort, a failed commit, its destruction) each one's write count moves, for
    // what was read of it meanwhile is gone. Tables outlive the transactions that write them.
    void NoteWritten(CTable* table)
    {
        if (m_aWritten.empty() || m_aWritten.back() != table)
            NoteWrittenAnew(table);
    }

private:
    CTransactionPeer& Peer();
    void DropPeer();
    void NoteWrittenAnew(CTable* table);
    // Moves the write count of each table written (NoteWritten), then forgets them.
    void NoteRolledBack();

    CDatabase* m_pDatabase;          // not owned
    CTransactionPeer* m_pPeer;       // owned; null after commit, abort or hand-over
    std::vector<CTable*> m_aWritten; // not owned; each once (NoteWritten)
};

} // namespace TARNIX::VDB
