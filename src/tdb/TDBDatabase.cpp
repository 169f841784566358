/*
 * Keeps a paged data file, its allocation bit sets, page cache, log and optional companion binary
 * file working together through open, checkpoint, detach and close. Pages are numbered from 1; a
 * page is reserved in a bit set, changed through the cache, and reaches disk with a checksum
 * through WritePage. m_mutex guards the bit sets, the transaction counts and the detach state. The
 * rule behind most of the ordering is that a page's allocation must be durable in the log before
 * its bit reaches the data file, and that data files are synced before a checkpoint moves the
 * recovery start.
 */
#include "tdb/TDBDatabase.h"

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFileOps.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMReport.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace TARNIX::TDB
{

namespace
{

// Services a test put in place of the engine's own; null means the engine's.
std::atomic<IDatabaseServices*> s_pServices{nullptr};
// Owned here: AllocInstance replaces it and DeleteInstance frees it, neither under a lock.
CAttachList* s_pAttachList = nullptr;

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Group g covers BITSET_PAGE_BITS pages, and its first page is the bit set itself. Group 0 starts
// at page 1, group 1 at page BITSET_PAGE_BITS + 1; bit b of a group stands for this page plus b.
unsigned int FirstPageOfGroup(int group)
{
    return 1u + static_cast<unsigned int>(group) * BITSET_PAGE_BITS;
}

IDatabaseServices& Services()
{
    return *CDatabase::GetServices();
}

// Cursor handed back by the services, destroyed on every way out.
class CCursorHold
{
public:
    CCursorHold(CDatabase* db, CTransaction* txn)
        : m_pCursor(Services().CreateCatalogueCursor(db, txn))
    {
    }
    // The services are looked up again here, so they must not be replaced while a cursor is held,
    // or a different object would be asked to destroy it.
    ~CCursorHold() { Services().DestroyCursor(m_pCursor); }
    // Two holders of one cursor would destroy it twice.
    CCursorHold(const CCursorHold&) = delete;
    CCursorHold& operator=(const CCursorHold&) = delete;
    ICacheCursor* Get() const { return m_pCursor; }

private:
    ICacheCursor* m_pCursor; // owned through the services
};

} // namespace

// Takes effect for every database at once; passing null brings the engine's own services back.
void CDatabase::SetServices(IDatabaseServices* services)
{
    s_pServices = services;
}

IDatabaseServices* CDatabase::GetServices()
{
    // Nothing has to be installed before the first transaction: the engine's own services
    // serve every database unless a test replaced them.
    IDatabaseServices* services = s_pServices.load();
    return services ? services : &GetEngineServices();
}

// The last extension is placed 31 seconds in the past, outside the 30-second window of
// EnsurePageCreated, so the first growth of the file uses the starting step and not a doubled one.
CDatabase::CDatabase() : m_nLastExtension(NowMs() - 31000)
{
    CancelQueuedDetach();
}

CDatabase::~CDatabase()
{
    CancelQueuedDetach();
    ReleaseBitsets();
    delete m_pBinaryFile;
    m_pBinaryFile = nullptr;
    // Close clears m_bInitialised, so a database that was closed properly is not checkpointed a
    // second time here.
    if (m_bInitialised && m_bLogEnabled && m_pLog)
    {
        // An exception must not leave a destructor.
        try
        {
            CheckpointLog();
        }
        catch (...)
        {
            // The next open recovers from the previous checkpoint instead.
        }
    }
    delete m_pLog;
    m_pLog = nullptr;
    delete m_pCache;
    m_pCache = nullptr;
    FILE_Close();
}

// The worker thread knows a database by its address, so a queued request has to be withdrawn
// before the object goes away.
void CDatabase::CancelQueuedDetach()
{
    if (CLogFile::s_poWorkerThread)
        CLogFile::s_poWorkerThread->CancelDetach(this);
}

void CDatabase::SyncDataFiles()
{
    // A failed sync raises: the checkpoint must not move the recovery start past pages the
    // disk may not hold.
    FILE_Sync();
    if (m_pBinaryFile)
        m_pBinaryFile->FILE_Sync();
}

// A checkpoint moves the log's recovery start past everything logged so far, so the data
// files must hold all committed pages on disk before the header saying so can reach it.
void CDatabase::CheckpointLog()
{
    // Both lists are pruned before the test; calling them inside the condition would skip the
    // binary file whenever the first one returned true.
    const bool pages = PruneUndurable();
    const bool binaryPages = m_pBinaryFile && m_pBinaryFile->PruneUndurable();
    if ((pages || binaryPages) && FILE_IsOpen() && !FILE_IsDetached())
    {
        // A running transaction's allocations are about to fall behind the recovery start:
        // their commands must be durable and their bits on disk first.
        m_pLog->FlushLog(false, false, true);
        // The flush has made the logged allocations durable, so the bits that earlier writes left
        // out can now go to disk.
        CommitBitsetChanges();
        if (m_pBinaryFile)
        {
            m_pBinaryFile->CommitBitsetChanges();
            m_pBinaryFile->FlushExtents(true);
        }
    }
    if (FILE_IsOpen() && !FILE_IsDetached())
        SyncDataFiles();
    m_pLog->FlushLog((m_nFlags & DB_TRUNCATE_LOG) != 0, true, true);
}

// Opens in a fixed order: cache, data file, binary file, log, then the first pages of a new file.
// The path has no extension, so "orders" opens "orders.tdf", and it also names the log unless
// logPath is given. On a database that is already open the call re-attaches if it is detached or
// being detached, and throws otherwise.
bool CDatabase::Initialise(const wchar_t* path, unsigned long cachePages, unsigned int flags,
                           const wchar_t* logPath)
{
    if (m_bInitialised)
    {
        if (IsDetached())
            return ReAttach();
        throw EDatabaseError(VCM::CString(path), ERR_ALREADY_INITIALISED);
    }
    m_nFlags = flags;
    m_bNeedsRecovery = false;

    delete m_pCache;
    m_pCache = new CDataCache();
    if (!m_pCache->Initialise(this, cachePages))
        return false;

    m_strDataFile = wxString::Format(L"%s.tdf", path);
    m_strLogPath = (logPath && *logPath) ? VCM::CString(logPath) : VCM::CString(path);
    if (m_strFileRoot.empty())
        m_strFileRoot = wxFileName(m_strDataFile).GetPath();

    bool existed = wxFileExists(m_strDataFile);
    if (!existed && !(flags & DB_CREATE))
        return false;
    if (!WaitForFileOpen())
        return false;

    if (!(flags & DB_NO_BINARIES))
    {
        m_strBasePath = path;
        delete m_pBinaryFile;
        m_pBinaryFile = new CBinaryFile();
        m_pBinaryFile->SetLog(this);
        bool ok = false;
        try
        {
            ok = m_pBinaryFile->Initialise(path, flags);
        }
        catch (const EDatabaseError&)
        {
            ok = false;
        }
        // The database opens without a binary file if that one fails, so users of m_pBinaryFile
        // must expect null. ReOpen, in contrast, reports such a failure.
        if (!ok)
        {
            delete m_pBinaryFile;
            m_pBinaryFile = nullptr;
        }
    }
    // LoadBitset compares page numbers with this count to tell existing pages from new ones, so it
    // has to be set before the log starts recovery. The division drops an incomplete last page.
    m_nPageCount = static_cast<unsigned int>(FILE_GetSize() / PAGE_SIZE);

    if (!(flags & DB_READ_ONLY))
    {
        delete m_pLog;
        m_pLog = new CLogFile();
        if (!m_pLog->Initialise(this, m_strLogPath, 1, 1))
        {
            m_bLogEnabled = false;
            FILE_Close();
            return false;
        }
    }

    // A creation cut short by a crash leaves an empty data file behind; recovery has run by
    // now, so a file that is still empty gets its first pages as a new one would.
    if (!existed || FILE_GetSize() == 0)
    {
        InitialiseDatabase();
        // The number is stored in the header of page 2, which exists only once InitialiseDatabase
        // has committed.
        SetLogSerialNo(m_pLog ? m_pLog->GetSerialNo() : 1);
    }
    // Recovery or creation may have lengthened the file since the first count.
    m_nPageCount = static_cast<unsigned int>(FILE_GetSize() / PAGE_SIZE);
    m_bInitialised = true;
    return true;
}

// Creates page 1, the bit set of group 0, and page 2, an empty leaf that serves as root and whose
// header also carries the log serial number. Both are made in one transaction.
void CDatabase::InitialiseDatabase()
{
    CTransaction* txn = nullptr;
    try
    {
        txn = BeginTransaction(0);
    }
    catch (const EDatabaseError&)
    {
        // A failed start is turned into a null transaction, so callers see the one initialisation
        // error whatever the cause was.
        txn = nullptr;
    }
    if (!txn)
        throw EDatabaseError(static_cast<const CTable*>(nullptr),
                             ERR_INITIALISE_WITHOUT_TRANSACTION);
    {
        // The scopes end each page before the cursor is destroyed, and the cursor before the
        // transaction is committed.
        CCursorHold cursor(this, txn);
        {
            CPage first(this, GetEmptyPageData(cursor.Get(), 1), true, false);
            first.InitBitset(true);
        }
        {
            CPage root(this, GetEmptyPageData(cursor.Get(), 2), true, false);
            root.InitLeaf(0, 0, 0, true);
        }
    }
    Services().CommitTransaction(txn);
}

void CDatabase::Close()
{
    // The checkpoint still writes bit sets and syncs the data files, so it has to come before the
    // bit sets are released and the files closed.
    if (m_pLog)
    {
        if (m_bLogEnabled && m_bInitialised)
            CheckpointLog();
        m_pLog->Close();
    }
    ReleaseBitsets();
    if (m_pBinaryFile)
        m_pBinaryFile->FILE_Close();
    FILE_Close();
    delete m_pCache;
    m_pCache = nullptr;
    // Lets Initialise open the object again and keeps the destructor from running another
    // checkpoint.
    m_bInitialised = false;
}

// The reopened file is locked as at the first open, so another process cannot write it
// beside this one.
bool CDatabase::ReOpen()
{
    if (!FILE_Open(m_strDataFile.wc_str(), false) || !FILE_Attach())
        return false;
    bool ok = true;
    if (!(m_nFlags & DB_READ_ONLY))
    {
        delete m_pLog;
        m_pLog = new CLogFile();
        ok = m_pLog->Initialise(this, m_strLogPath, 1, 1);
    }
    if (!(m_nFlags & DB_NO_BINARIES))
    {
        delete m_pBinaryFile;
        m_pBinaryFile = new CBinaryFile();
        m_pBinaryFile->SetLog(this);
        // A failure here is returned to the caller, but the data file and the log stay open.
        if (!m_pBinaryFile->Initialise(m_strBasePath.wc_str(), m_nFlags))
        {
            delete m_pBinaryFile;
            m_pBinaryFile = nullptr;
            ok = false;
        }
    }
    return ok;
}

// Used when the file may have changed while detached: the page count is read afresh, the search
// for free pages restarts at group 0, and cached pages are thrown away for a new 64-page cache.
void CDatabase::ReInitialiseCache()
{
    m_nPageCount = static_cast<unsigned int>(FILE_GetSize() / PAGE_SIZE);
    m_nBitsetSearch = 0;
    delete m_pCache;
    m_pCache = new CDataCache();
    m_pCache->Initialise(this, 64);
}

bool CDatabase::WaitForFileOpen()
{
    return FILE_Open(m_strDataFile.wc_str(), false) && FILE_Attach();
}

// Only queues the request; DoDetach does the work. From then on the database counts as detached
// and RequireOpen refuses new work, until ReAttach withdraws the request. Without a worker thread
// nothing is queued.
void CDatabase::Detach()
{
    VCM::CAutoMutex guard(m_mutex);
    // IsDetached locks m_mutex again on the same thread, so the mutex has to be recursive.
    if (IsDetached())
        throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_ALREADY_DETACHED);
    if (!m_bDetachRequested && CLogFile::s_poWorkerThread)
    {
        CLogFile::s_poWorkerThread->SignalDetach(this);
        // Set after the signal but still under the mutex: DoDetach cannot get the lock in between
        // and mistake the request for a cancelled one.
        m_bDetachRequested = true;
    }
}

// Returns true if the file is detached on return. False means the mutex was busy, the request had
// been withdrawn by ReAttach, or a step failed; failures are reported and not thrown. The lock is
// taken with TryLock, so each way out has to unlock by hand.
bool CDatabase::DoDetach()
{
    if (!m_mutex.TryLock())
        return false;
    if (FILE_IsDetached())
    {
        m_mutex.Unlock();
        return true;
    }
    if (!m_bDetachRequested)
    {
        m_mutex.Unlock();
        return false;
    }
    bool ok = true;
    try
    {
        if (m_pBinaryFile)
            m_pBinaryFile->Detach();
        if (m_bLogEnabled && m_pLog)
        {
            CheckpointLog();
            m_pLog->PrepareForDetach();
        }
        // Comes last, because CheckpointLog skips the sync and the bit-set writes once the data
        // file is detached.
        FILE_Detach();
    }
    catch (const EBaseException& e)
    {
        VCM::ReportError(L"Unhandled exception detaching database '%s' (%s)",
                         m_strDataFile.wc_str(), e.GetErrorMessage().wc_str());
        ok = false;
    }
    catch (...)
    {
        VCM::ReportError(L"Unhandled exception detaching database '%s'", m_strDataFile.wc_str());
        ok = false;
    }
    // Cleared after a failure too, so a database whose file is still attached can be used again
    // and a later Detach can queue a new request.
    m_bDetachRequested = false;
    m_mutex.Unlock();
    return ok;
}

// Withdraws a pending request first; if the file was never detached, that is all there is to do.
// Otherwise what happens next depends on whether the log changed while the file was detached.
bool CDatabase::ReAttach()
{
    VCM::CAutoMutex guard(m_mutex);
    m_bDetachRequested = false;
    CancelQueuedDetach();
    if (!FILE_IsDetached())
        return true;
    if (!FILE_Attach())
        return false;
    if (m_pLog)
    {
        m_pLog->Attach();
        if (m_pLog->HasChangedSinceDetach())
        {
            // Bit sets, cached pages and the binary file's state describe the file as it was
            // before the detach. They are dropped unwritten and rebuilt, since writing them back
            // would overwrite newer pages. If the log has not changed, all of them are kept.
            ReleaseBitsets();
            ReInitialiseCache();
            bool ok = true;
            if (m_pBinaryFile)
            {
                delete m_pBinaryFile;
                m_pBinaryFile = new CBinaryFile();
                m_pBinaryFile->SetLog(this);
                ok = m_pBinaryFile->Initialise(m_strBasePath.wc_str(), m_nFlags);
                if (!ok)
                {
                    delete m_pBinaryFile;
                    m_pBinaryFile = nullptr;
                }
            }
            delete m_pLog;
            m_pLog = new CLogFile();
            if (!m_pLog->Initialise(this, m_strLogPath, 1, 1))
                return false;
            // False here means only the binary file could not be reopened; data file and log are
            // attached.
            return ok;
        }
    }
    if (m_pBinaryFile)
        m_pBinaryFile->Attach();
    return true;
}

// A request still waiting counts as detached, so this can be true while the file is still
// attached.
bool CDatabase::IsDetached()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_bDetachRequested || FILE_IsDetached();
}

void CDatabase::RequireOpen(const TError& error)
{
    if (!FILE_IsOpen() || FILE_IsDetached() || m_bDetachRequested)
        throw EDatabaseError(static_cast<const CTable*>(nullptr), error);
}

CTransaction* CDatabase::BeginTransaction(unsigned int)
{
    VCM::CAutoMutex guard(m_mutex);
    RequireOpen(ERR_NOT_INITIALISED);
    if (m_bNeedsRecovery)
        throw EDatabaseError(m_strDataFile, ERR_REOPEN_TO_RECOVER);
    // The number and the counts move only after creation succeeded, so a throw here leaves no live
    // transaction that OnTxnDelete would wait for.
    CTransaction* txn = Services().CreateTransaction(this, m_nNextTxn);
    ++m_nNextTxn;
    m_bHadTxns = true;
    ++m_nLiveTxns;
    return txn;
}

void CDatabase::DeleteTransaction(CTransaction* txn)
{
    VCM::CAutoMutex guard(m_mutex);
    if (txn)
        Services().DestroyTransaction(txn);
}

// The content of root may be used only when the result is true. No configured root, a path that
// does not parse and a path without items all give false.
bool CDatabase::GetFileRootPath(VCM::CFilePath& root) const
{
    try
    {
        root = VCM::CFilePath();
        return !m_strFileRoot.empty() && root.Parse(m_strFileRoot) && root.GetItemCount() > 0;
    }
    catch (const EBaseException&)
    {
        root = VCM::CFilePath();
        return false;
    }
}

bool CDatabase::IsFileUnderRoot(const VCM::CString& path) const
{
    VCM::CFilePath root;
    // Without a usable root no path is accepted.
    return GetFileRootPath(root) && FileOps::IsPathAllowed(root, path, true);
}

void CDatabase::OnTxnDelete(CTransaction*)
{
    VCM::CAutoMutex guard(m_mutex);
    // Only the end of the last live transaction goes on: with three live, the first two calls
    // return here. The first test keeps the count from falling below zero.
    if (m_nLiveTxns <= 0 || --m_nLiveTxns != 0 || !m_pLog)
        return;
    // Committed transactions may still depend on their images (their data pages are not
    // synced yet); a checkpoint syncs the data files and moves the recovery start past them,
    // after which the image file can be reused and, with the truncate-log flag, the log
    // emptied. Done only now and then, not at every commit.
    if (!m_bLogEnabled || m_bNeedsRecovery || !m_pLog->IsCheckpointDue())
        return;
    try
    {
        CheckpointLog();
        // Reached only if the checkpoint did not throw, because until then recovery may still need
        // the stored images.
        m_pLog->ResetImagePosition();
    }
    catch (const EBaseException& e)
    {
        VCM::ReportError(L"Log checkpoint of database '%s' failed (%s)", m_strDataFile.wc_str(),
                         e.GetErrorMessage().wc_str());
    }
}

long CDatabase::ReadPage(unsigned int page, unsigned char* buffer)
{
    RequireOpen(ERR_NOT_INITIALISED_READING);
    // Page 1 lies at offset 0 and page 3 at 2 * PAGE_SIZE, so page 0 is not valid here. The ull
    // constant makes the arithmetic 64-bit; in 32 bits the offset would wrap in files over 4 GB.
    // The result may be less than a full page.
    return FILE_Read((page - 1ull) * PAGE_SIZE, buffer, PAGE_SIZE);
}

void CDatabase::SwapOutPage(unsigned long long& location, unsigned int txn, unsigned int page,
                            const unsigned char* data)
{
    if (!m_pLog)
        throw EDatabaseError(m_strDataFile, ERR_NO_IMAGE_LOG);
    m_pLog->SwapOutPage(location, txn, page, data);
}

unsigned long long CDatabase::GetLogAppendCount()
{
    return m_pLog ? m_pLog->GetAppendCount() : 0;
}

unsigned long long CDatabase::GetLogDurableCount()
{
    // Without a log nothing can be waiting for it, so the highest value makes every allocation
    // count as durable.
    return m_pLog ? m_pLog->GetDurableCount() : ~0ull;
}

void CDatabase::SwapInPage(unsigned long long location, unsigned char* buffer)
{
    if (!m_pLog)
        throw EDatabaseError(m_strDataFile, ERR_NO_IMAGE_LOG);
    m_pLog->SwapInPage(location, buffer);
}

void CDatabase::WritePage(unsigned int page, unsigned char* data, unsigned short length)
{
    // The first four bytes hold the checksum, so at least those are written: length 0 becomes 4,
    // and anything above PAGE_SIZE is cut to it. The checksum is stored in the caller's buffer, so
    // data must be writable.
    unsigned int used = length < 4 ? 4 : length;
    if (used > PAGE_SIZE)
        used = PAGE_SIZE;
    unsigned int sum = CalculatePageChecksum(data, used);
    VCM::PutBE32(data, sum);
    FILE_Write((page - 1ull) * PAGE_SIZE, data, used);
}

void CDatabase::WritePage(TCacheItem* item, unsigned short length)
{
    TARNIX_INVARIANT(IsSoundPageImage(item->m_data));
    // The file is extended first, since the growth may write a page of zeros at its new end.
    if (item->m_bNewPage)
        EnsurePageCreated(item->m_nPage);
    WritePage(item->m_nPage, item->m_data, length);
}

// Grows the file in steps to avoid extending it for each new page. The step starts at 512 pages
// and doubles up to 4096 while extensions follow each other within 30 seconds; after a longer
// pause it falls back to 512.
void CDatabase::EnsurePageCreated(unsigned int page)
{
    if (m_nPageCount >= page)
        return;
    long long now = NowMs();
    if (now - m_nLastExtension < 30000)
    {
        if (m_nGrowthStep == 0)
            m_nGrowthStep = 512;
        else if (m_nGrowthStep < 4096)
            m_nGrowthStep *= 2;
    }
    else
        m_nGrowthStep = 512;

    // Rounds up to the next multiple of the step: page 700 with step 512 gives 700 + 512 - 188 =
    // 1024. A page already on a multiple gets a whole step more, so 1024 gives 1536.
    unsigned int count = page + m_nGrowthStep - (page % m_nGrowthStep);
    unsigned int first = FirstPageOfGroup(static_cast<int>((page - 1) / BITSET_PAGE_BITS));
    // Growth stops at the last page of the group. The page after it is the next group's bit set,
    // which LoadBitset sets up only while its number is above m_nPageCount; growing past it would
    // make it look like an existing page.
    if (count - first > BITSET_PAGE_BITS - 1)
        count = first + BITSET_PAGE_BITS - 1;
    // Writing the last page is enough to give the file its length. When the target is the
    // requested page itself, the caller writes it next.
    if (count != page)
    {
        unsigned char zero[PAGE_SIZE] = {};
        WritePage(count, zero, static_cast<unsigned short>(PAGE_SIZE));
    }
    m_nPageCount = count;
    m_nLastExtension = now;
}

TCacheItem* CDatabase::LockAndReadPage(ICacheCursor* cursor, unsigned int page, bool forWrite)
{
    const CTable* table = cursor ? cursor->GetCacheTable() : nullptr;
    if (!m_pCache)
        throw EDatabaseError(table, ERR_NOT_INITIALISED_LOCKING);
    TCacheItem* item = m_pCache->LockAndFindPage(cursor, page, forWrite, false);
    if (!item)
    {
        // The caller gets no item to release, so the page lock is given up before the throw.
        UnlockPage(page, forWrite);
        throw EDatabaseError(table, ERR_CACHE_PAGE_ALLOCATION);
    }
    return item;
}

TCacheItem* CDatabase::GetEmptyPageData(ICacheCursor* cursor, unsigned int page)
{
    const CTable* table = cursor ? cursor->GetCacheTable() : nullptr;
    if (!m_pCache)
        throw EDatabaseError(table, ERR_NOT_INITIALISED_LOCKING);
    TCacheItem* item = m_pCache->LockAndFindPage(cursor, page, true, true);
    if (!item)
    {
        m_pCache->UnlockPageForWrite(page);
        throw EDatabaseError(table, ERR_CACHE_PAGE_ALLOCATION);
    }
    // Marked as changed at once, before the caller has filled the page.
    item->m_bDirty = true;
    return item;
}

// Does nothing without a cache, whereas LockAndReadPage and GetEmptyPageData throw in that case.
void CDatabase::LockPage(unsigned int page, bool write)
{
    if (!m_pCache)
        return;
    if (write)
        m_pCache->LockPageForWrite(page);
    else
        m_pCache->LockPageForRead(page);
}

void CDatabase::UnlockPage(unsigned int page, bool write)
{
    if (!m_pCache)
        return;
    if (write)
        m_pCache->UnlockPageForWrite(page);
    else
        m_pCache->UnlockPageForRead(page);
}

void CDatabase::UnlockPageForTxn(unsigned int page, bool discard)
{
    if (m_pCache)
        m_pCache->UnlockPageForTxn(page, discard);
}

void CDatabase::EnsurePageNotBeingRead(unsigned int page)
{
    if (m_pCache)
        m_pCache->EnsurePageNotBeingRead(page);
}

bool CDatabase::PreCommitLockCheck(TCacheItem* item)
{
    return m_pCache && item && m_pCache->PreCommitLockCheck(item->m_nPage);
}

// Bits not yet written are lost. The list of undurable pages describes these bit sets and has to
// go with them.
void CDatabase::ReleaseBitsets()
{
    VCM::CAutoMutex guard(m_mutex);
    m_bitsets.RemoveAll();
    m_undurable.clear();
}

// Each entry maps a page to the log's append count just after its allocation was recorded, and is
// dropped once the durable count reaches it. With entries 5 at 40 and 9 at 55 and a durable count
// of 50, page 5 leaves, page 9 stays, and the result is true.
bool CDatabase::PruneUndurable()
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_undurable.empty())
        return false;
    const unsigned long long durable = m_pLog ? m_pLog->GetDurableCount() : ~0ull;
    for (auto it = m_undurable.begin(); it != m_undurable.end();)
        it = it->second <= durable ? m_undurable.erase(it) : std::next(it);
    return !m_undurable.empty();
}

// Appends the bit set of the next group, so the list has no gaps and its index is the group
// number. The content comes from the given image, from a fresh page if the file ends before it, or
// from disk; a short or damaged page is rebuilt.
void CDatabase::LoadBitset(const unsigned char* image)
{
    int g = m_bitsets.GetCount();
    unsigned int pageNo = FirstPageOfGroup(g);
    TCacheItem* item = new TCacheItem();
    // Bit-set pages live outside the cache's pool with a reference of their own, and are written
    // by CommitBitsetChanges.
    item->m_bOutsidePool = true;
    item->m_bPrivate = true;
    item->m_nRefs = 1;
    item->m_nPage = pageNo;
    CPage page(this, item, true, false);
    if (image)
    {
        std::memcpy(item->m_data, image, PAGE_SIZE);
        // The file may hold a different version, so the image still has to be written.
        item->m_bDirty = true;
    }
    else if (pageNo > m_nPageCount)
    {
        page.InitBitset(false);
        WritePage(pageNo, item->m_data, static_cast<unsigned short>(PAGE_SIZE));
        item->m_bDirty = false;
    }
    else
    {
        long n = ReadPage(pageNo, item->m_data);
        if (n < static_cast<long>(PAGE_SIZE) || CheckPageImage(item->m_data) != 0)
            RebuildBitset(page, g);
    }
    m_bitsets.Add(page);
}

void CDatabase::RestoreBitset(unsigned int page, const unsigned char* image)
{
    VCM::CAutoMutex guard(m_mutex);
    const int group = static_cast<int>((page - 1) / BITSET_PAGE_BITS);
    // Earlier groups are loaded first because the list is filled in order. The target group is
    // left out, so its copy in the file is not read only to be replaced by the image.
    while (m_bitsets.GetCount() < group)
        LoadBitset(nullptr);
    if (m_bitsets.GetCount() == group)
    {
        LoadBitset(image);
        return;
    }
    TCacheItem* item = m_bitsets[group].GetCacheItem();
    std::memcpy(item->m_data, image, PAGE_SIZE);
    // Anything derived from the old content no longer matches the restored image.
    item->DropOffsets();
    item->m_bDirty = true;
}

// Loads all groups up to the wanted one. Callers hold m_mutex for the call and for as long as they
// use the returned page.
CPage& CDatabase::GetBitset(int group, const TError& corrupt)
{
    while (m_bitsets.GetCount() <= group)
        LoadBitset(nullptr);
    CPage& page = m_bitsets[group];
    if (!(page.GetFlags() & PAGE_FLAG_BITSET))
        throw EDatabaseError(static_cast<const CTable*>(nullptr), corrupt);
    return page;
}

void CDatabase::RebuildBitset(CPage& page, int group)
{
    // A bit-set page is rewritten in place, so a power loss can tear it. Its exact bits could
    // only come from a walk of every table; until a check repairs them, every page the file
    // holds counts as in use: space may stay unused, but no page in use is given out twice.
    // Recovery then replays the allocations and releases logged since the last checkpoint.
    const unsigned int first = FirstPageOfGroup(group);
    page.InitBitset(group == 0);
    // Stops at the end of the file or of the group, whichever comes first. With 700 pages in the
    // file, group 0 gets bits 0 to 699 set.
    for (unsigned int p = first; p <= m_nPageCount && p - first < BITSET_PAGE_BITS; ++p)
        page.SetPageInUse(p - first);
    VCM::ReportWarning(L"Bit-set page %u of database '%s' was damaged and is rebuilt; unused pages "
                       L"stay allocated until the database is checked and repaired",
                       first, m_strDataFile.wc_str());
}

// Searches from the first group that may have room. When all groups are full, GetBitset adds a new
// one, so the loop ends by extending the range. Without a transaction the allocation is neither
// logged nor tracked as undurable.
unsigned int CDatabase::AllocateNewPage(CTransaction* txn)
{
    VCM::CAutoMutex guard(m_mutex);
    for (;;)
    {
        int group = m_nBitsetSearch;
        CPage& bitset = GetBitset(group, ERR_CORRUPT_BITSET_ALLOCATING);
        unsigned int bit = bitset.GetFreePage();
        // Bit 0 is the bit-set page itself and can never be handed out, so 0 means the group is
        // full.
        if (bit == 0)
        {
            ++m_nBitsetSearch;
            continue;
        }
        unsigned int page = FirstPageOfGroup(group) + bit;
        if (txn)
        {
            try
            {
                Services().RecordAllocPage(txn, page);
            }
            catch (...)
            {
                // Not logged, so nothing would ever free it again.
                bitset.FreePage(bit);
                throw;
            }
            // Read after the command was recorded, so the count includes it. Until the log is
            // durable up to this point, CommitBitsetChanges keeps the bit off the disk.
            if (m_pLog)
                m_undurable[page] = m_pLog->GetAppendCount();
        }
        return page;
    }
}

void CDatabase::FreePage(unsigned int page)
{
    if (page == 0)
        return;
    {
        VCM::CAutoMutex guard(m_mutex);
        unsigned int index = page - 1;
        GetBitset(static_cast<int>(index / BITSET_PAGE_BITS), ERR_CORRUPT_BITSET)
            .FreePage(index % BITSET_PAGE_BITS);
        // The bit is already clear, so there is nothing left to hold back.
        m_undurable.erase(page);
        // An earlier group may have room again; without the reset, AllocateNewPage would not look
        // at it.
        m_nBitsetSearch = 0;
    }
    // Called after this method has given up m_mutex.
    if (m_pCache)
        m_pCache->UnlockFreePage(page);
}

void CDatabase::SetPageInUse(unsigned int page)
{
    if (page == 0)
        return;
    VCM::CAutoMutex guard(m_mutex);
    unsigned int index = page - 1;
    GetBitset(static_cast<int>(index / BITSET_PAGE_BITS), ERR_CORRUPT_BITSET)
        .SetPageInUse(index % BITSET_PAGE_BITS);
}

// The question can have side effects: all groups up to the page's are loaded, and a bit-set page
// past the end of the file is created and written.
bool CDatabase::IsPageInUse(unsigned int page)
{
    if (page == 0)
        return false;
    VCM::CAutoMutex guard(m_mutex);
    unsigned int index = page - 1;
    return GetBitset(static_cast<int>(index / BITSET_PAGE_BITS), ERR_CORRUPT_BITSET)
        .IsPageInUse(index % BITSET_PAGE_BITS);
}

void CDatabase::CommitBitsetChanges()
{
    VCM::CAutoMutex guard(m_mutex);
    PruneUndurable();
    for (int g = 0; g < m_bitsets.GetCount(); ++g)
    {
        TCacheItem* item = m_bitsets[g].GetCacheItem();
        if (!item || !item->m_bDirty)
            continue;
        // The map is sorted by page, so the two bounds cut out exactly this group's pages whose
        // allocation is not yet durable.
        const unsigned int first = FirstPageOfGroup(g);
        auto from = m_undurable.lower_bound(first);
        auto to = m_undurable.lower_bound(first + BITSET_PAGE_BITS);
        if (from == to)
        {
            WritePage(item->m_nPage, item->m_data, static_cast<unsigned short>(PAGE_SIZE));
            item->m_bDirty = false;
            continue;
        }
        // Bits whose allocation the log may still lose are left out (see the header).
        unsigned char copy[PAGE_SIZE];
        std::memcpy(copy, item->m_data, PAGE_SIZE);
        for (auto it = from; it != to; ++it)
        {
            unsigned int bit = it->first - first;
            // Bit 13 lies in byte 1 after the page header, as its bit 5, so that byte is masked
            // with 0xDF.
            copy[PAGE_HEADER_SIZE + bit / 8] &= static_cast<unsigned char>(~(1u << (bit % 8)));
        }
        // Only the copy lacks the bits. The page in memory keeps them and stays dirty, so a later
        // call writes them once the log has caught up.
        WritePage(item->m_nPage, copy, static_cast<unsigned short>(PAGE_SIZE));
    }
}

unsigned int CDatabase::GetTableRootPage(CTable* table, CTransaction* txn)
{
    return Services().FindTableRoot(this, Services().GetTableName(table), txn);
}

unsigned int CDatabase::GetTableRootPage(const wchar_t* name, CTransaction* txn)
{
    return Services().FindTableRoot(this, VCM::CString(name ? name : L""), txn);
}

void CDatabase::AddTable(CTransaction* txn, CTable* table)
{
    Services().AddTableRecord(this, txn, table);
}

void CDatabase::RemoveTableRootPage(CTable* table, CTransaction* txn)
{
    unsigned int root = Services().RemoveTableRecord(this, txn, table);
    // The root is recorded with the transaction as freed and not released here with FreePage; 0
    // means there is no root to free.
    if (root)
        Services().RecordFreePage(txn, root);
}

// The number is stored big-endian at byte 12 of page 2. A file without pages, a short read and a
// stored 0 all give 1.
unsigned int CDatabase::GetLogSerialNo()
{
    unsigned char buffer[PAGE_SIZE];
    if (!FILE_IsCreated(PAGE_SIZE))
        return 1;
    if (ReadPage(2, buffer) < static_cast<long>(PAGE_HEADER_SIZE))
        return 1;
    unsigned int serial = VCM::GetBE32(buffer + 12);
    return serial ? serial : 1;
}

// Page 2 is changed in the cache's versions as well as on disk: a version the cache still
// holds would otherwise be written back later over the new number.
void CDatabase::SetLogSerialNo(unsigned int serial)
{
    // Only the header changes: no entry of the page moves.
    auto patch = [serial](unsigned char* data) { VCM::PutBE32(data + 12, serial); };
    unsigned char buffer[PAGE_SIZE];
    if (!m_pCache)
    {
        if (ReadPage(2, buffer) < static_cast<long>(PAGE_HEADER_SIZE))
            return;
        patch(buffer);
        WritePage(2, buffer, static_cast<unsigned short>(GetPageBytesUsed(buffer)));
        return;
    }
    m_pCache->LockPageForRead(2);
    TCacheItem* item = nullptr;
    try
    {
        item = m_pCache->FindPage(2, nullptr, false, false);
        if (!item)
            throw EDatabaseError(m_strDataFile, ERR_CACHE_PAGE_ALLOCATION);
        patch(item->m_data);
        // The disk copy is taken from the shared version, before a transaction's private one is
        // touched, so uncommitted changes are not written with it.
        std::memcpy(buffer, item->m_data, PAGE_SIZE);
        m_pCache->ReleaseCachePageRef(item);
        // Keeps the handler below from releasing the same reference twice.
        item = nullptr;
        if (ICacheTransaction* owner = m_pCache->GetTxnForPage(2))
        {
            // A transaction that has its own version of page 2 would otherwise bring the old
            // number back when it commits.
            TCacheItem* priv = m_pCache->FindPage(2, owner, true, false);
            if (priv)
            {
                patch(priv->m_data);
                priv->m_bDirty = true;
                m_pCache->ReleaseCachePageRef(priv);
            }
        }
        WritePage(2, buffer, static_cast<unsigned short>(GetPageBytesUsed(buffer)));
    }
    catch (...)
    {
        if (item)
            m_pCache->ReleaseCachePageRef(item);
        m_pCache->UnlockPageForRead(2);
        throw;
    }
    m_pCache->UnlockPageForRead(2);
}

// Starts a new log and keeps the old one under its serial number: log 7 becomes "<log>_7.tlf" and
// the new one gets 8. If the renaming fails, the old log is opened again with its old number.
bool CDatabase::TruncateLog(unsigned int keep)
{
    if (!m_pLog)
        return false;
    unsigned int serial = m_pLog->GetSerialNo();
    unsigned int snapshot = m_pLog->GetSnapshotNo();
    // The checkpoint puts everything the old log covers into the data files, so recovery does not
    // need it once it is set aside.
    if (m_bLogEnabled)
        CheckpointLog();
    // The file has to be closed before it is renamed; serial and snapshot numbers were read
    // beforehand for the reopening.
    m_pLog->Close();
    bool result = DoLogTruncation(keep);
    unsigned int next = result ? serial + 1 : serial;
    m_pLog->Initialise(this, m_strLogPath, next, snapshot);
    return result;
}

bool CDatabase::DoLogTruncation(unsigned int keep)
{
    wxString log = wxString::Format(L"%s.tlf", m_strLogPath.wc_str());
    if (!wxFileExists(log))
        return false;
    unsigned int serial = m_pLog ? m_pLog->GetSerialNo() : GetLogSerialNo();
    wxString rotated = wxString::Format(L"%s_%u.tlf", m_strLogPath.wc_str(), serial);
    if (wxFileExists(rotated))
        wxRemoveFile(rotated);
    if (!wxRenameFile(log, rotated, true))
        return false;
    SetLogSerialNo(serial + 1);
    // With keep at 0 no old log is deleted.
    if (keep == 0)
        return true;

    wxFileName base(m_strLogPath);
    wxString dir = base.GetPath();
    if (dir.empty())
        dir = L".";
    // The full name keeps a dot in the log's name: "data.v2" gives the prefix "data.v2_", where
    // the bare name would lose ".v2".
    wxString prefix = base.GetFullName() + L"_";
    wxArrayString files;
    // The flags leave out subdirectories, so only logs beside the current one are considered.
    wxDir::GetAllFiles(dir, &files, prefix + L"*.tlf", wxDIR_FILES);
    for (const wxString& file : files)
    {
        wxString name = wxFileName(file).GetName();
        if (!name.StartsWith(prefix))
            continue;
        // Only "<log>_<digits>": a longer name belongs to another database's logs.
        wxString digits = name.Mid(prefix.length());
        if (digits.empty() || !digits.IsNumber() ||
            digits.find_first_not_of(L"0123456789") != wxString::npos)
            continue;
        unsigned long number = 0;
        // Numbers too large to convert are skipped, as is 0.
        if (!digits.ToULong(&number) || number == 0)
            continue;
        // The log just set aside counts as one of those kept: with serial 10 and keep 3, logs 10,
        // 9 and 8 stay and 7 and older go. The subtraction is unsigned, so a number above the
        // serial wraps to a large value and that file goes too.
        if (static_cast<unsigned int>(serial - static_cast<unsigned int>(number)) >= keep)
            wxRemoveFile(file);
    }
    return true;
}

// An earlier instance is deleted first, so pointers to it must no longer be in use.
bool CAttachList::AllocInstance()
{
    delete s_pAttachList;
    s_pAttachList = new CAttachList();
    return false;
}

void CAttachList::DeleteInstance()
{
    delete s_pAttachList;
    s_pAttachList = nullptr;
}

} // namespace TARNIX::TDB
