#include "tdb/TDBTransaction.h"

#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFileOps.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBProgress.h"
#include "tdb/TDBTable.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMReport.h"

#include <wx/log.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>

namespace TARNIX::TDB
{

namespace
{

// The engine's own services: the table module's catalogue half completed with transactions.
class CEngineServices final : public CTableServices
{
public:
    CTransaction* CreateTransaction(CDatabase* db, unsigned int number) override
    {
        return new CTransaction(db, number);
    }
    void CommitTransaction(CTransaction* txn) override { txn->Commit(false, nullptr); }
    void DestroyTransaction(CTransaction* txn) override { delete txn; }
};

std::atomic<TCommitPointHook> s_pCommitPointHook{nullptr};

void CommitPoint(const char* point)
{
    if (const TCommitPointHook hook = s_pCommitPointHook.load())
        hook(point);
}

CLogFile& RequireLog(CDatabase* db)
{
    CLogFile* log = db ? db->GetLog() : nullptr;
    if (!log)
        throw EDatabaseError(db ? db->GetDataFileName() : VCM::CString(L"unknown"),
                             ERR_NOT_INITIALISED);
    return *log;
}

// Cursor of the transaction on the catalogue, owner of the page reads of a commit phase.
class CCommitCursor
{
public:
    CCommitCursor(CDatabase* db, CTransaction* txn)
        : m_pCursor(CDatabase::GetServices()->CreateCatalogueCursor(db, txn))
    {
    }
    ~CCommitCursor() { CDatabase::GetServices()->DestroyCursor(m_pCursor); }
    CCommitCursor(const CCommitCursor&) = delete;
    CCommitCursor& operator=(const CCommitCursor&) = delete;
    ICacheCursor* Get() const { return m_pCursor; }

private:
    ICacheCursor* m_pCursor; // owned through the services
};

// A page read under a read lock, released on every way out.
class CReadHold
{
public:
    CReadHold(CDatabase* db, ICacheCursor* cursor, unsigned int page)
        : m_pDb(db), m_nPage(page), m_pItem(db->LockAndReadPage(cursor, page, false))
    {
    }
    ~CReadHold()
    {
        m_pDb->GetCache()->ReleaseCachePageRef(m_pItem);
        m_pDb->UnlockPage(m_nPage, false);
    }
    CReadHold(const CReadHold&) = delete;
    CReadHold& operator=(const CReadHold&) = delete;
    TCacheItem* Get() const { return m_pItem; }

private:
    CDatabase* m_pDb;     // database of the page
    unsigned int m_nPage; // the page read
    TCacheItem* m_pItem;  // the transaction's version, one reference held
};

} // namespace

IDatabaseServices& GetEngineServices()
{
    // Made on first use; the language makes that thread-safe.
    static CEngineServices services;
    return services;
}

void InstallEngineServices()
{
    CDatabase::SetServices(nullptr);
}

void SetCommitPointHook(TCommitPointHook hook)
{
    s_pCommitPointHook.store(hook);
}

CTransaction::CTransaction() = default;

CTransaction::CTransaction(CDatabase* db, unsigned int number) : m_pDatabase(db), m_nNumber(number)
{
}

CTransaction::~CTransaction()
{
    m_pWaitingFor = nullptr;
    if (!m_pDatabase)
        return;
    m_bDestroying = true;
    if (!m_bEnded)
    {
        try
        {
            Abort();
        }
        catch (...)
        {
            // A destroyed transaction cannot report; its begin command tells recovery the rest.
        }
    }
    m_pDatabase->OnTxnDelete(this);
}

bool CTransaction::IsEnding() const
{
    return (m_nState >= eTxnPhase1 && m_nState <= eTxnAborted) || m_nState == eTxnCommitFailed;
}

void CTransaction::RequireActive()
{
    if (m_nState != eTxnActive)
        throw EDatabaseError(m_pDatabase ? m_pDatabase->GetDataFileName() : VCM::CString(),
                             ERR_TRANSACTION_NOT_ACTIVE);
}

// --- page list -----------------------------------------------------------------------------

void CTransaction::AddModifiedPage(unsigned int page)
{
    if (m_pages.Find(page))
        return;
    m_pages.Add(page);
    m_pDatabase->LockPage(page, true);
}

void CTransaction::RemovePage(unsigned int page)
{
    // The cache gives up only pages this transaction never changed: their private version is
    // the committed one, and kept as such it spares the next reader a read from the file.
    if (m_pages.RemoveValue(page))
        m_pDatabase->UnlockPageForTxn(page, false);
}

// --- logging -------------------------------------------------------------------------------

void CTransaction::WriteTxnBegin()
{
    RequireLog(m_pDatabase).WriteTxnBegin(m_nBeginPos, m_nBeginOffset, m_nNumber);
}

void CTransaction::EnsureTxnBegun()
{
    if (m_nBeginPos == 0)
        WriteTxnBegin();
}

void CTransaction::AllocPage(unsigned int page)
{
    if (!m_pDatabase)
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteAllocPage(m_nNumber, page);
    m_pages.RemoveValue(page);
    m_allocated.Add(page);
}

void CTransaction::FreePage(unsigned int page)
{
    if (!m_pDatabase)
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteFreedPage(m_nNumber, page);
    m_pages.RemoveValue(page);
    m_freed.Add(page);
    ++m_nDeferred;
}

void CTransaction::AllocBinaryPage(unsigned long long page)
{
    if (!m_pDatabase)
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteAllocBinaryPage(m_nNumber, page);
    m_binAllocated.Add(page);
}

void CTransaction::FreeBinaryPage(unsigned long long page)
{
    if (!m_pDatabase)
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteFreedBinaryPage(m_nNumber, page);
    m_binFreed.Add(page);
    ++m_nDeferred;
}

void CTransaction::CheckUnderRoot(const VCM::CString& path)
{
    if (!m_pDatabase->IsFileUnderRoot(path))
        throw EDatabaseError(path, ERR_FILE_OPERATION_OUTSIDE_ROOT);
}

void CTransaction::LogFileOp(TCommand command, const VCM::CString& first,
                             const VCM::CString& second)
{
    if (!m_pDatabase)
        return;
    RequireActive();
    CheckUnderRoot(first);
    if (!second.empty())
        CheckUnderRoot(second);
    switch (command)
    {
    case cmdFileAdd:
    case cmdFileEdit:
    case cmdFileRename:
    case cmdFileDelete:
    case cmdFileReadonly:
    case cmdFileWriteable:
    case cmdFolderAdd:
    case cmdFolderDelete:
        break;
    default:
        return;
    }
    // Recorded before it is logged: the caller has already made the added file or the copy
    // of an edit, and when the log refuses the command only the abort still removes it.
    TFileOp op;
    op.m_eCommand = command;
    op.m_strFirst = first;
    op.m_strSecond = second;
    m_fileOps.Add(op);
    try
    {
        EnsureTxnBegun();
        CLogFile& log = RequireLog(m_pDatabase);
        switch (command)
        {
        case cmdFileAdd:
            log.WriteFileAdd(m_nNumber, first);
            break;
        case cmdFileEdit:
            log.WriteFileEdit(m_nNumber, second, first);
            break;
        case cmdFileRename:
            log.WriteFileRename(m_nNumber, first, second);
            break;
        case cmdFileDelete:
            log.WriteFileDelete(m_nNumber, first);
            break;
        case cmdFileReadonly:
            log.WriteFileReadonly(m_nNumber, first);
            break;
        case cmdFileWriteable:
            log.WriteFileWriteable(m_nNumber, first);
            break;
        case cmdFolderAdd:
            log.WriteFolderAdd(m_nNumber, first);
            break;
        default:
            log.WriteFolderDelete(m_nNumber, first);
            break;
        }
    }
    catch (...)
    {
        // Recovery would not know the operation: the transaction can only be rolled back.
        m_bFileOpUnlogged = true;
        throw;
    }
    ++m_nDeferred;
}

void CTransaction::FileAdd(const VCM::CString& path)
{
    LogFileOp(cmdFileAdd, path, VCM::CString());
}

void CTransaction::FileEdit(const VCM::CString& target, const VCM::CString& copy)
{
    LogFileOp(cmdFileEdit, copy, target);
}

void CTransaction::FileRename(const VCM::CString& from, const VCM::CString& to)
{
    LogFileOp(cmdFileRename, from, to);
}

void CTransaction::FileDelete(const VCM::CString& path)
{
    LogFileOp(cmdFileDelete, path, VCM::CString());
}

void CTransaction::FileMakeReadonly(const VCM::CString& path)
{
    LogFileOp(cmdFileReadonly, path, VCM::CString());
}

void CTransaction::FileMakeWriteable(const VCM::CString& path)
{
    LogFileOp(cmdFileWriteable, path, VCM::CString());
}

void CTransaction::FolderAdd(const VCM::CString& path)
{
    LogFileOp(cmdFolderAdd, path, VCM::CString());
}

void CTransaction::FolderDelete(const VCM::CString& path)
{
    LogFileOp(cmdFolderDelete, path, VCM::CString());
}

void CTransaction::WriteBeginBinData(const VCM::CString& table, unsigned int fileID,
                                     unsigned int streamID, unsigned int revision,
                                     unsigned int& handle)
{
    if (!m_pDatabase || !(m_pDatabase->GetFlags() & DB_LOG_BIN_DATA))
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteBeginBinData(m_nNumber, table, fileID, streamID, revision, handle);
}

void CTransaction::WriteBinData(unsigned int handle, const unsigned char* data,
                                unsigned long length)
{
    if (!m_pDatabase || !(m_pDatabase->GetFlags() & DB_LOG_BIN_DATA))
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteBinData(m_nNumber, handle, data, length);
}

void CTransaction::WriteEndBinData(unsigned int handle)
{
    if (!m_pDatabase || !(m_pDatabase->GetFlags() & DB_LOG_BIN_DATA))
        return;
    EnsureTxnBegun();
    RequireLog(m_pDatabase).WriteEndBinData(m_nNumber, handle);
}

void CTransaction::WriteTableOp(TCommand command, const VCM::CString& table, bool autoIncrement,
                                const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    if (!m_pDatabase || !(m_pDatabase->GetFlags() & DB_LOG_TABLE_OPS))
        return;
    if (m_pending.UpdateOrAdd(table, command, autoIncrement, key, record))
        return;
    EnsureTxnBegun();
    CLogFile& log = RequireLog(m_pDatabase);
    for (int i = static_cast<int>(m_pending.GetFlushPosition()); i < m_pending.GetSize(); ++i)
    {
        CLogRecord* entry = m_pending.GetAt(i);
        if (entry->IsFree())
            continue;
        log.WriteTableOp(m_nNumber, entry->GetCommand(), entry->GetTable(), entry->GetFlag(),
                         entry->GetKey(), entry->GetRecord());
        entry->Clear();
    }
    m_pending.UpdateOrAdd(table, command, autoIncrement, key, record);
}

void CTransaction::WriteDeleteRecord(const VCM::CString& table, bool autoIncrement,
                                     const VCM::CDataBuffer& key)
{
    WriteTableOp(cmdDeleteRecord, table, autoIncrement, key, VCM::CDataBuffer());
}

void CTransaction::FlushPendingTableOps()
{
    if (!m_pDatabase)
        return;
    bool any = false;
    for (int i = 0; i < m_pending.GetSize(); ++i)
        any = any || !m_pending.GetAt(i)->IsFree();
    if (!any)
        return;
    EnsureTxnBegun();
    CLogFile& log = RequireLog(m_pDatabase);
    for (int i = 0; i < m_pending.GetSize(); ++i)
    {
        CLogRecord* entry = m_pending.GetAt(i);
        if (entry->IsFree() || entry->GetTable().empty())
            continue;
        log.WriteTableOp(m_nNumber, entry->GetCommand(), entry->GetTable(), entry->GetFlag(),
                         entry->GetKey(), entry->GetRecord());
    }
    m_pending.ClearAll();
}

// --- progress ------------------------------------------------------------------------------

void CTransaction::ProgressStep(ICommitProgress* progress)
{
    if (progress)
        progress->CommitStep();
}

void CTransaction::RestoreCancel(ICommitProgress* progress)
{
    if (progress)
        progress->EndCommitSteps();
}

// --- commit --------------------------------------------------------------------------------

void CTransaction::Commit(bool defer, ICommitProgress* progress)
{
    m_bPhase2Follows = true;
    CommitPhase1(false, progress);
    m_bPhase2Follows = false;
    CommitPhase2(defer, progress);
}

void CTransaction::CommitPhase1(bool, ICommitProgress* progress)
{
    RequireActive();
    if (m_bFileOpUnlogged)
        throw EDatabaseError(m_pDatabase->GetDataFileName(), ERR_TRANSACTION_NOT_ACTIVE);
    if (progress)
        progress->BeginCommitSteps(2 * m_pages.GetCount() + m_nDeferred);
    if (m_nBeginPos == 0 && m_pages.GetCount() == 0 && m_nDeferred == 0)
    {
        m_nState = eTxnNothing;
        return;
    }
    CLogFile& log = RequireLog(m_pDatabase);
    EnsureTxnBegun();
    FlushPendingTableOps();
    log.FlushLog(false, false, false);
    m_nState = eTxnPhase1;

    // A file operation whose source is already gone would fail after the commit point, where
    // nothing can be rolled back any more; refusing it here lets the caller abort cleanly.
    CheckFileOpSources();

    CDataCache* cache = m_pDatabase->GetCache();
    {
        CCommitCursor cursor(m_pDatabase, this);
        for (int i = 0; i < m_pages.GetCount();)
        {
            unsigned int page = m_pages[i];
            CReadHold hold(m_pDatabase, cursor.Get(), page);
            TCacheItem* item = hold.Get();
            if (!m_pDatabase->PreCommitLockCheck(item))
                throw EDatabaseError(m_pDatabase->GetDataFileName(), ERR_PRE_COMMIT_LOCK_CHECK);
            unsigned long long location = cache->GetPageSwapLocation(page);
            if (location == 0 && !item->m_bDirty)
            {
                m_pages.RemoveAt(i);
                m_pDatabase->UnlockPageForTxn(page, false);
                continue;
            }
            // An image the cache swapped out carries no log command yet: every changed page
            // is logged here, or recovery after the commit point would not know it.
            log.WriteDataPage(location, m_nNumber, page, item->m_data, PAGE_SIZE);
            cache->SetPageSwapLocation(page, location);
            item->m_bDirty = false;
            ProgressStep(progress);
            ++i;
        }
    }
    log.StartImageWriteback();
    if (m_bPhase2Follows)
        log.MarkTxnPreCommit1(m_nBeginPos, m_nBeginOffset);
    else
        log.WriteTxnPreCommit1(m_nBeginPos, m_nBeginOffset);
    log.FlushLog(false, false, false);
    m_nState = eTxnPrepared;
}

void CTransaction::CheckFileOpSources()
{
    // Names made or taken by earlier operations of this transaction.
    std::map<std::wstring, bool> overlay;
    auto exists = [&overlay](const VCM::CString& path)
    {
        auto it = overlay.find(path.ToStdWstring());
        return it != overlay.end() ? it->second : FileOps::Exists(path);
    };
    for (int i = 0; i < m_fileOps.GetCount(); ++i)
    {
        const TFileOp& op = m_fileOps[i];
        if (op.m_eCommand != cmdFileEdit && op.m_eCommand != cmdFileRename)
        {
            if (op.m_eCommand == cmdFileDelete)
                overlay[op.m_strFirst.ToStdWstring()] = false;
            continue;
        }
        if (!exists(op.m_strFirst))
            throw EDatabaseError(op.m_strFirst, ERR_FILE_OPERATION_SOURCE_MISSING);
        if (!FileOps::SameName(op.m_strFirst, op.m_strSecond))
            overlay[op.m_strFirst.ToStdWstring()] = false;
        overlay[op.m_strSecond.ToStdWstring()] = true;
    }
}

bool CTransaction::CarryOutFileOps(ICommitProgress* progress, VCM::CString& failure)
{
    bool ok = true;
    if (m_fileOps.GetCount() == 0)
        return ok; // the root path costs a parse of the folder name
    VCM::CFilePath root;
    bool rooted = m_pDatabase->GetFileRootPath(root);
    for (int i = 0; i < m_fileOps.GetCount(); ++i)
    {
        const TFileOp& op = m_fileOps[i];
        VCM::CString text;
        bool done = true;
        if (!rooted)
        {
            text = wxString::Format(L"File operation outside the database folder: %s",
                                    op.m_strFirst.wc_str());
            done = false;
        }
        else
            done = FileOps::CarryOut(root, op.m_eCommand, op.m_strFirst, op.m_strSecond, &text);
        if (!done)
        {
            VCM::ReportError(L"%s", text.wc_str());
            if (ok)
                failure = text;
            ok = false;
        }
        ProgressStep(progress);
    }
    return ok;
}

void CTransaction::WriteCommittedPages(ICommitProgress* progress)
{
    CCommitCursor cursor(m_pDatabase, this);
    while (m_pages.GetCount() > 0)
    {
        unsigned int page = m_pages[0];
        {
            CReadHold hold(m_pDatabase, cursor.Get(), page);
            TCacheItem* item = hold.Get();
            m_pDatabase->EnsurePageNotBeingRead(page);
            m_pDatabase->WritePage(item,
                                   static_cast<unsigned short>(GetPageBytesUsed(item->m_data)));
            item->m_bNewPage = false;
            item->m_bDirty = false;
        }
        m_pages.RemoveAt(0);
        m_pDatabase->UnlockPageForTxn(page, false);
        ProgressStep(progress);
    }
}

void CTransaction::SyncDataFiles()
{
    m_pDatabase->FILE_Sync();
    if (CBinaryFile* binary = m_pDatabase->GetBinaryFile())
        binary->FILE_Sync();
}

void CTransaction::PublishAfterFailure()
{
    m_pDatabase->SetLogEnabled(false);
    m_pDatabase->SetNeedsRecovery();
    ReleaseAllPages(false);
    m_nState = eTxnCommitFailed;
}

void CTransaction::CommitPhase2(bool defer, ICommitProgress* progress)
{
    if (m_nState == eTxnNothing)
    {
        RestoreCancel(progress);
        Finish();
        return;
    }
    if (m_nState != eTxnPrepared)
        throw EDatabaseError(m_pDatabase->GetDataFileName(), ERR_TRANSACTION_NOT_PREPARED);
    CLogFile& log = RequireLog(m_pDatabase);
    m_nState = eTxnPhase2;

    // The large-object pages the new records point to must be on disk before the log can
    // say the transaction stands. The images go with the log's own sync: recovery takes the
    // transaction as committed only when they arrived whole.
    try
    {
        CBinaryFile* binary = m_pDatabase->GetBinaryFile();
        if (binary && m_binAllocated.GetCount() > 0)
        {
            binary->FlushExtents(true);
            binary->FILE_Sync();
        }
        log.SyncBeforeCommitPoint(m_nBeginPos);
    }
    catch (...)
    {
        m_nState = eTxnPrepared;
        throw;
    }

    VCM::CString failure;
    bool fileOpsOK = true;
    try
    {
        // From here on the transaction counts as committed, whatever reaches the disk: the
        // begin command can no longer be marked aborted.
        log.WriteTxnPreCommit2(m_nBeginPos, m_nBeginOffset);
        log.FlushLog(false, false, true);
        CommitPoint("commit-point");

        for (int i = 0; i < m_freed.GetCount(); ++i)
        {
            m_pDatabase->FreePage(m_freed[i]);
            ProgressStep(progress);
        }
        CBinaryFile* binary = m_pDatabase->GetBinaryFile();
        for (int i = 0; i < m_binFreed.GetCount(); ++i)
        {
            if (binary)
                binary->FreePage(m_binFreed[i]);
            ProgressStep(progress);
        }
        fileOpsOK = CarryOutFileOps(progress, failure);

        m_pDatabase->CommitBitsetChanges();
        if (binary)
        {
            binary->CommitBitsetChanges();
            binary->FlushExtents(true);
        }
        if (!defer)
        {
            WriteCommittedPages(progress);
            m_nNumber = 0;
            if (m_fileOps.GetCount() > 0)
            {
                // The commit mark tells recovery to leave the transaction alone, so the data
                // pages it would otherwise restore must be on disk first. File operations
                // are never left for a later redo: the disk may have changed by then.
                SyncDataFiles();
                log.WriteTxnCommit(m_nBeginPos, m_nBeginOffset);
            }
            else
            {
                // The data pages reach the disk with the next checkpoint; until then
                // recovery redoes the transaction from its images.
                log.WriteTxnCompleted();
            }
            log.FlushLog(false, false, false);
        }
        else
        {
            // The images stay the only durable copy: the transaction keeps its commit point
            // and the log is not checkpointed past it.
            m_pDatabase->SetLogEnabled(false);
            ReleaseAllPages(false);
            m_nNumber = 0;
        }
    }
    catch (...)
    {
        PublishAfterFailure();
        RestoreCancel(progress);
        throw;
    }
    RestoreCancel(progress);
    if (!fileOpsOK)
    {
        // The database changes stand; the caller learns which file step did not happen.
        m_nState = eTxnCommitFailed;
        m_nNumber = 0;
        throw EDatabaseError(m_pDatabase->GetDataFileName(), failure.wc_str(),
                             ERR_FILE_OPERATION_FAILED.m_nCode);
    }
    Finish();
}

// --- abort ---------------------------------------------------------------------------------

void CTransaction::ReleaseAllPages(bool discard)
{
    while (m_pages.GetCount() > 0)
    {
        unsigned int page = m_pages[m_pages.GetCount() - 1];
        m_pages.RemoveAt(m_pages.GetCount() - 1);
        m_pDatabase->UnlockPageForTxn(page, discard);
    }
}

void CTransaction::RollBack()
{
    CLogFile& log = RequireLog(m_pDatabase);
    EnsureTxnBegun();
    log.WriteTxnAbort(m_nBeginPos, m_nBeginOffset);
    m_nState = eTxnAborted;

    for (int i = 0; i < m_allocated.GetCount(); ++i)
        m_pDatabase->FreePage(m_allocated[i]);
    m_allocated.RemoveAll();
    for (int i = 0; i < m_freed.GetCount(); ++i)
        m_pDatabase->UnlockPageForTxn(m_freed[i], true);
    m_freed.RemoveAll();
    CBinaryFile* binary = m_pDatabase->GetBinaryFile();
    if (binary)
        for (int i = 0; i < m_binAllocated.GetCount(); ++i)
            binary->FreePage(m_binAllocated[i]);
    m_binAllocated.RemoveAll();
    VCM::CFilePath root;
    if (m_pDatabase->GetFileRootPath(root))
        for (int i = 0; i < m_fileOps.GetCount(); ++i)
        {
            const TFileOp& op = m_fileOps[i];
            VCM::CString text;
            if (!FileOps::Undo(root, op.m_eCommand, op.m_strFirst, &text))
                VCM::ReportError(L"%s", text.wc_str());
        }
    m_fileOps.RemoveAll();

    m_pDatabase->CommitBitsetChanges();
    if (binary)
    {
        binary->CommitBitsetChanges();
        binary->FlushExtents(true);
    }
}

void CTransaction::Abort()
{
    if (!m_pDatabase || m_bEnded)
        return;
    bool nothing = m_nBeginPos == 0 && m_pages.GetCount() == 0 && m_nDeferred == 0 &&
                   m_fileOps.GetCount() == 0;
    bool beforeCommitPoint = m_nState == eTxnActive || m_nState == eTxnPhase1 ||
                             m_nState == eTxnPrepared || m_nState == eTxnNothing;
    try
    {
        if (!nothing && beforeCommitPoint && m_nState != eTxnNothing)
            RollBack();
        ReleaseAllPages(true);
        m_nNumber = 0;
        if (!nothing && m_pDatabase->GetLog())
            m_pDatabase->GetLog()->FlushLog(false, false, false);
    }
    catch (...)
    {
        // The pages go back all the same; recovery rolls the rest back at the next open.
        try
        {
            ReleaseAllPages(true);
        }
        catch (...)
        {
            // Recovery at the next open rolls back whatever pages stay held.
        }
        m_pDatabase->SetLogEnabled(false);
        m_pDatabase->SetNeedsRecovery();
        Finish();
        throw;
    }
    Finish();
}

void CTransaction::Finish()
{
    m_bEnded = true;
    m_nNumber = 0;
    if (m_bDestroying)
        return;
    m_bDestroying = true;
    m_pDatabase->DeleteTransaction(this);
}

} // namespace TARNIX::TDB
