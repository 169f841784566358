#pragma once

// One unit of work on a native database. Its changed pages stay write-locked in the cache; its
// page allocations and releases, table operations, large-object streams and file-system
// operations go to the write-ahead log; a two-phase commit makes them take effect together, an
// abort undoes them.
//
// Commit order (what must be on disk before the next step may touch the disk):
//   phase 1  every changed page's image goes to the page-image file with a cmdDataPage
//            command; the begin command becomes cmdTxnPreCommit1. Nothing durable yet.
//   point    the large-object pages the transaction stored are written (every dirty extent,
//            also one a page handle still points into) and synced, the page-image file is
//            synced, then the begin command becomes cmdTxnPreCommit2 and the log is synced:
//            the commit point. Until the sync returns, no data page has been overwritten;
//            after it, recovery redoes the transaction, whose records may point to those
//            large-object pages (recovery does not rewrite them).
//   phase 2  released pages are cleared in the bit sets, the file-system operations are
//            carried out, the bit-set pages and data pages are written. A transaction with
//            file operations then syncs the data files and only then turns its begin command
//            into cmdTxnCommit, telling recovery to leave it alone. Any other leaves the sync
//            to the next checkpoint (at close, or once the page-image file or the log has
//            grown by IMAGE_REUSE_THRESHOLD while no transaction runs); until then recovery
//            redoes it from its images. A commit therefore costs two syncs: images, then log.
//
// The file-system operations a transaction records take effect only after the commit point,
// so a crash before it leaves the disk as it was. Each records absolute paths, which must lie
// under the database's file root (CDatabase::GetFileRoot); recovery refuses any other path
// read back from a log.
//
// A transaction and its cursors are used by one thread at a time.

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBCache.h"
#include "tdb/TDBLogPage.h"
#include "tdb/TDBLogRecords.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CDataBuffer;
}

namespace TARNIX::TDB
{

class CDatabase;
class ICommitProgress;
class IDatabaseServices;

// Isolation levels; the engine has only one.
enum TIsolationLevel
{
    eIsolationDefault = 0,
};

// States of a transaction.
enum TTxnState : unsigned int
{
    eTxnActive = 0,
    eTxnPhase1 = 1,       // commit phase 1 running
    eTxnPrepared = 2,     // commit phase 1 done
    eTxnPhase2 = 3,       // commit phase 2 running
    eTxnAborted = 4,      // the abort mark is written
    eTxnNothing = 5,      // nothing to commit
    eTxnCommitFailed = 6, // committed in the log, but a later step failed; only deletion is left
};

class CTransaction : public ICacheTransaction, public IBinaryTransaction
{
public:
    // Made by CDatabase::BeginTransaction, which owns the numbering.
    CTransaction(CDatabase* db, unsigned int number);
    // Aborts a transaction that has not ended, swallowing any error of the abort.
    virtual ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    virtual CDatabase* GetDatabase() const { return m_pDatabase; }
    // A data page handed out to this transaction (CDatabase::AllocateNewPage).
    virtual void AllocPage(unsigned int page);
    // A page given up by this transaction; its bit is cleared when the transaction commits.
    virtual void FreePage(unsigned int page);
    // A table operation for the log; tables call it only when they have a name.
    virtual void WriteTableOp(TCommand command, const VCM::CString& table, bool autoIncrement,
                              const VCM::CDataBuffer& key, const VCM::CDataBuffer& record);
    virtual void WriteDeleteRecord(const VCM::CString& table, bool autoIncrement,
                                   const VCM::CDataBuffer& key);
    // Logging of a large-object stream; the handle is assigned by the log.
    virtual void WriteBeginBinData(const VCM::CString& table, unsigned int fileID,
                                   unsigned int streamID, unsigned int revision,
                                   unsigned int& handle);
    virtual void WriteBinData(unsigned int handle, const unsigned char* data, unsigned long length);
    virtual void WriteEndBinData(unsigned int handle);

    // IBinaryTransaction
    void AllocBinaryPage(unsigned long long page) override;
    void FreeBinaryPage(unsigned long long page);

    // File-system operations carried out after the commit point (or undone at abort). A path
    // outside the database's file root is refused with 1019.
    void FileAdd(const VCM::CString& path);
    void FileEdit(const VCM::CString& target, const VCM::CString& copy);
    void FileRename(const VCM::CString& from, const VCM::CString& to);
    void FileDelete(const VCM::CString& path);
    void FileMakeReadonly(const VCM::CString& path);
    void FileMakeWriteable(const VCM::CString& path);
    void FolderAdd(const VCM::CString& path);
    void FolderDelete(const VCM::CString& path);

    // Both phases. Each deletes the transaction when it completes; an error leaves it for
    // Abort (or deletion), which rolls it back when the commit point was not reached.
    void Commit(bool defer, ICommitProgress* progress);
    void CommitPhase1(bool unused, ICommitProgress* progress);
    void CommitPhase2(bool defer, ICommitProgress* progress);
    // Rolls back and deletes the transaction unless it is being destroyed.
    void Abort();
    int ChangeIsolation(TIsolationLevel, unsigned int) { return 0; }

    void FlushPendingTableOps();
    void WriteTxnBegin();
    void EnsureTxnBegun();

    // ICacheTransaction
    unsigned int GetTxnNumber() const override { return m_nNumber; }
    ICacheTransaction* GetWaitingFor() const override { return m_pWaitingFor; }
    void SetWaitingFor(ICacheTransaction* other) override { m_pWaitingFor = other; }
    bool IsEnding() const override;
    void AddModifiedPage(unsigned int page) override;
    void RemovePage(unsigned int page) override;

    unsigned int GetState() const { return m_nState; }
    const VCM::CArray<unsigned int>& GetPageList() const { return m_pages; }
    unsigned long long GetBeginPosition() const { return m_nBeginPos; }
    int GetDeferredCount() const { return m_nDeferred; }

protected:
    // A stand-in bound to no database (test doubles of the table code); it logs nothing.
    CTransaction();

private:
    // One recorded file-system operation, kept for phase 2 and the abort.
    struct TFileOp
    {
        TCommand m_eCommand = cmdNone; // cmdFileAdd .. cmdFileWriteable, cmdFolderAdd/Delete
        VCM::CString m_strFirst;       // as logged: the copy of an edit, the old name of a move
        VCM::CString m_strSecond;      // the edited target, the new name; empty otherwise
    };

    void RequireActive();
    void CheckUnderRoot(const VCM::CString& path);
    void LogFileOp(TCommand command, const VCM::CString& first, const VCM::CString& second);
    void ProgressStep(ICommitProgress* progress);
    void RestoreCancel(ICommitProgress* progress);
    // Refuses, before the commit point, file operations whose sources are gone.
    void CheckFileOpSources();
    // Carries out the recorded file operations; false when one failed (each is logged).
    bool CarryOutFileOps(ICommitProgress* progress, VCM::CString& failure);
    void WriteCommittedPages(ICommitProgress* progress);
    void SyncDataFiles();
    // Everything after the commit point failed: the cache takes the new versions so the
    // process sees what recovery will restore, and the database refuses writers until reopened.
    void PublishAfterFailure();
    void RollBack();
    void ReleaseAllPages(bool discard);
    void Finish();

    CDatabase* m_pDatabase = nullptr;               // not owned; null for a stand-in
    unsigned int m_nNumber = 0;                     // given at creation; 0 once ended
    unsigned long long m_nBeginPos = 0;             // log page of the begin command; 0 until logged
    unsigned short m_nBeginOffset = 0;              // offset of the begin command in that page
    int m_nDeferred = 0;                            // logged operations that act at commit
    VCM::CArray<unsigned int> m_pages;              // write-locked pages, first-lock order, unique
    VCM::CArray<unsigned int> m_allocated;          // data pages handed out, undone at abort
    VCM::CArray<unsigned int> m_freed;              // data pages released at commit
    VCM::CArray<unsigned long long> m_binAllocated; // large-object pages handed out
    VCM::CArray<unsigned long long> m_binFreed;     // large-object pages released at commit
    VCM::CArray<TFileOp> m_fileOps;                 // file operations in log order
    CLogRecords m_pending;                          // table operations not yet logged
    unsigned int m_nState = eTxnActive;             // TTxnState
    ICacheTransaction* m_pWaitingFor = nullptr;     // set and cleared by the cache
    bool m_bDestroying = false;                     // the destructor runs, or deletion is under way
    bool m_bEnded = false;                          // committed or aborted; nothing is left to undo
    bool m_bFileOpUnlogged = false;                 // a file operation the log refused: abort only
    bool m_bPhase2Follows = false;                  // Commit runs both phases back to back
};

// The engine's own transaction and table services: what every database uses unless
// CDatabase::SetServices put others in their place.
IDatabaseServices& GetEngineServices();
// Puts the engine's own services back after a replacement (tests); never needed otherwise.
void InstallEngineServices();

// Named moments of a commit, for crash tests: the hook a test installs runs at each, on the
// committing thread; none is installed otherwise.
//   "commit-point"  the log holds the transaction as committed; nothing of phase 2 has run
using TCommitPointHook = void (*)(const char* point);
void SetCommitPointHook(TCommitPointHook hook);

} // namespace TARNIX::TDB
