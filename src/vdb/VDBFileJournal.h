#pragma once

// The file-operation journal of a transaction, and the transaction-peer base that decides, for
// every engine, when the journaled operations touch the disk.
//
// Order of a commit (the same on every engine):
//   1. Recording: each operation is appended in call order; the engine also stores it inside
//      its own transaction (StoreFileOp), so it becomes durable together with the records.
//      Nothing happens on disk.
//   2. Phase 1: the new content of every edit is made durable (synced in the background
//      from the moment the edit is recorded, and again then for a file changed since; a
//      failure throws before anything is committed), then the engine commits the record changes and
//      the stored journal together (CommitDatabase). A failure here leaves the disk untouched; the
//      caller aborts.
//   3. Phase 2: only now are the operations performed, in recording order. Each one is
//      written so that running it again after it took effect changes nothing, so a run cut
//      short (a crash) is completed from the stored journal at the next open. The files that
//      renames replace and deletions remove are freed on worker threads while the next
//      operations run; the commit returns only once they are all freed. A failed
//      operation does not stop the others; afterwards the stored journal is dropped
//      (ForgetStoredFileOps) and the failures are thrown together as EFileJournalError, the
//      database staying committed.
//   4. Abort before phase 1: the engine rolls back, then the operations are undone in reverse
//      recording order (added files and the new content of edits are deleted, added folders
//      removed when empty). Abort after phase 1 can no longer undo the records, so it
//      completes phase 2 instead: disk and database then still agree.
//
// Operations at commit: the steps shared with the native engine's logged file commands, with
// their rules (TDBFileOps.h): paths checked against the root right before each step, a folder
// deletion that never removes a file, and a step that finds its work already done counting as
// done, so a journal cut short can be run again from its start.
//   FileAdd(p)        nothing: the caller wrote the file
//   FileEdit(t, s)    s is renamed over t, replacing it atomically
//   FileDelete(p)     a file is removed; a folder is deleted as by FolderDelete
//   FileRename(f, t)  f is renamed to t, replacing a file at t atomically
//   FileMakeReadonly(p) / FileMakeWriteable(p)   write permission taken away / given
//   FolderAdd(p)      the folder is created (mode 0775) unless it exists
//   FolderDelete(p)   subfolders that hold no file are removed, then the folder when empty;
//                     a folder that still holds a file stays
//
// Paths: when the journal has a root, every path must lie below it; a path is refused when it
// is recorded outside the root, and checked again with CFilePath::IsWriteSafeUnder right
// before it is touched, so a journal read back from a database file cannot reach outside it.

#include <utility>
#include <vector>

#include "tdb/TDBFileOps.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

// Operation codes; stored in engine journals, so the numbers are fixed.
enum TFileOpType : unsigned int
{
    FileOpAdd = 0,
    FileOpEdit = 1,
    FileOpDelete = 2,
    FileOpRename = 3,
    FileOpMakeReadonly = 4,
    FileOpMakeWriteable = 5,
    FileOpFolderAdd = 6,
    FileOpFolderDelete = 7
};

struct TFileOp
{
    TFileOp() = default;
    TFileOp(TFileOpType type, const VCM::CString& path1, const VCM::CString& path2)
        : m_eType(type), m_strPath1(path1), m_strPath2(path2)
    {
    }
    TFileOp(const TFileOp&) = default;
    TFileOp& operator=(const TFileOp&) = default;
    // A move hands the paths' text over (CString itself copies it), so a journal that grows
    // never copies the paths it holds.
    TFileOp(TFileOp&& other) noexcept : m_eType(other.m_eType)
    {
        m_strPath1.swap(other.m_strPath1);
        m_strPath2.swap(other.m_strPath2);
    }
    TFileOp& operator=(TFileOp&& other) noexcept
    {
        m_eType = other.m_eType;
        m_strPath1.swap(other.m_strPath1);
        m_strPath2.swap(other.m_strPath2);
        return *this;
    }

    TFileOpType m_eType = FileOpAdd; // what to do
    VCM::CString m_strPath1; // the path acted on (edit: the file replaced; rename: the old path)
    VCM::CString m_strPath2; // edit: the file holding the new content; rename: the new path;
                             // empty for the other operations
};

class CFileJournal
{
public:
    // root: the folder every path must stay under; empty for none.
    explicit CFileJournal(const VCM::CFilePath& root = VCM::CFilePath());

    // Refuses (EDatabaseError) a path outside the root; otherwise appends.
    void Record(const TFileOp& op);
    // Throws what Record would throw for op; records nothing.
    void CheckRecordable(const TFileOp& op) const;
    const std::vector<TFileOp>& GetOps() const { return m_aoOps; }
    void Clear() { m_aoOps.clear(); }

    // Performs every operation in recording order; returns the failures, one line each
    // (empty when all succeeded).
    VCM::CString PerformCommit() const;
    // Undoes every operation in reverse order; returns the failures as PerformCommit does.
    VCM::CString PerformAbort() const;
    // One operation at commit; false with the reason in error. Running it again after it took
    // effect succeeds and changes nothing. With released, the files it replaces or deletes are
    // freed by released's workers; folders, when given, keeps the root's name between the
    // operations one thread performs (TDB::FileOps::CarryOut).
    bool PerformCommitOp(const TFileOp& op, VCM::CString& error,
                         TDB::FileOps::CReleasedFiles* released = nullptr,
                         VCM::CCheckedFolders* folders = nullptr) const;
    // Makes the new content of every edit durable before the commit that journals its rename,
    // through syncer (which saw each edit recorded) or on the spot when there is none; returns
    // the failures, one line each (empty when all reached the disk).
    VCM::CString SyncNewContents(TDB::FileOps::CContentSyncer* syncer) const;
    bool PerformAbortOp(const TFileOp& op, VCM::CString& error) const;
    // Completes the stored journal of a commit cut short, running ops from their start as
    // at commit. Operations after the crash point may have run already, so a step that
    // fails because the file it leaves is gone counts as done when a later operation deletes
    // that file or renames it away. Returns the other failures, one line each.
    VCM::CString PerformReplay(const std::vector<TFileOp>& ops) const;
    // The path is acceptable for this journal (below the root when there is one).
    bool IsPathAllowed(const VCM::CString& path, bool forWrite) const;

private:
    // The transaction checks each operation before its engine stores it, and appends it here
    // without checking it a second time.
    friend class CTransactionPeerJournaled;
    void Append(TFileOp&& op) { m_aoOps.push_back(std::move(op)); }
    // The path is acceptable for recording; parsed receives its items when there is a root.
    bool IsRecordable(const VCM::CString& path, VCM::CFilePath& parsed) const;
    // True when second is recordable as IsRecordable would find it, told without parsing it:
    // first, recordable and parsed into items items, names a file in a folder below the root,
    // and second is the same folder's text followed by a name of ASCII that is an item of its
    // own and acceptable there. False when that cannot be told so (IsRecordable then decides).
    bool IsRecordableBeside(const VCM::CString& first, unsigned long items,
                            const VCM::CString& second) const;

    VCM::CFilePath m_oRoot;       // every path stays below it; empty: no restriction
    std::vector<TFileOp> m_aoOps; // in recording order
    // The first path CheckRecordable found recordable last, with a root, and the number of
    // its items; 0 items: none yet. Whether a path is recordable depends on the root alone.
    mutable VCM::CString m_strLastFirst;
    mutable unsigned long m_nLastFirstItems = 0;
};

// Transaction peer base that carries the journal and the commit order above; an engine
// supplies the database side through the protected hooks.
class CTransactionPeerJournaled : public CTransactionPeer
{
public:
    explicit CTransactionPeerJournaled(const VCM::CFilePath& root = VCM::CFilePath());

    CTransaction* GetTxn() override { return m_pTxn; }
    void SetTxn(CTransaction* txn) override { m_pTxn = txn; }
    void Commit(bool deferWrites, VRM::CProgressHelper* progress, CCommitFunctor* functor) override;
    void CommitPhase1(bool deferWrites, VRM::CProgressHelper* progress,
                      CCommitFunctor* functor) override;
    void CommitPhase2(bool deferWrites, VRM::CProgressHelper* progress,
                      CCommitFunctor* functor) override;
    void Abort() override;
    void FileAdd(const VCM::CString& path) override;
    void FileEdit(const VCM::CString& path, const VCM::CString& newContent) override;
    void ExpectFileEdits(size_t count) override { m_oSyncer.Expect(count); }
    void FileDelete(const VCM::CString& path) override;
    void FileRename(const VCM::CString& from, const VCM::CString& to) override;
    void FileMakeReadonly(const VCM::CString& path) override;
    void FileMakeWriteable(const VCM::CString& path) override;
    void FolderAdd(const VCM::CString& path) override;
    void FolderDelete(const VCM::CString& path) override;

    bool IsFinished() const { return m_eState == StateFinished; }
    const CFileJournal& GetJournal() const { return m_oJournal; }

protected:
    // Commits the record changes and the stored journal as one; throws on failure.
    virtual void CommitDatabase(bool deferWrites) = 0;
    // Rolls the record changes and the stored journal back.
    virtual void RollbackDatabase() = 0;
    // Stores one recorded operation inside the open engine transaction, at the latest in
    // CommitDatabase before the records are committed.
    virtual void StoreFileOp(const TFileOp&) {}
    // Drops the stored journal once its operations were performed.
    virtual void ForgetStoredFileOps() {}
    // Last step of phase 2 (write deferred pages, release locks).
    virtual void ReleaseTransaction(bool) {}

private:
    enum TState
    {
        StateOpen,              // records and journal may still change
        StateDatabaseCommitted, // phase 1 done; the file operations are owed
        StateFinished           // committed and performed, or aborted
    };

    void RecordOp(TFileOpType type, const VCM::CString& path1, const VCM::CString& path2);
    void FinishCommit(bool deferWrites, CCommitFunctor* functor);

    CTransaction* m_pTxn = nullptr; // the owner; set by SetTxn
    CFileJournal m_oJournal;        // the operations recorded so far
    TState m_eState = StateOpen;    // moves only forward
    // Syncs the new content of each edit as it is recorded, so phase 1 finds it on disk; it
    // has the journal's root, so a path the journal took needs no second check there.
    TDB::FileOps::CContentSyncer m_oSyncer;
};

} // namespace TARNIX::VDB
