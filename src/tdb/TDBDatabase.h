#pragma once

// One open native database: the data file P".tdf" of 4096-byte pages, its page cache, its
// write-ahead log L".tlf" / L".tpf" (L = P unless a log path is given), its optional
// large-object file P".tbf", page allocation through bit-set pages and the log serial number.
//
// Fixed pages of the data file (page layouts in TDBPage.h):
//   page                 role
//   1                    first bit-set page; covers pages 1 .. 32608
//   1 + k x 32608, k>=1  further bit-set pages, each covering the 32608 pages from itself
//   2                    root of the table catalogue; its parent field holds the log serial
//                        number (a stored 0 reads as 1)
//   any other            table pages
//
// Bit i of the bit-set page of group k stands for page 1 + k x 32608 + i; bit 0 is the bit-set
// page itself. A new first bit-set page has pages 1 and 2 in use, a later one only itself.
//
// Catalogue record: key = the table name as a string key; record = u32 root page, u16 options
// without 0x0010 (big-endian).
//
// A page read back from the file is accepted by the rules of TDBPage.h; a bit-set page is
// further refused unless its flags carry 0x0008 (1014 while allocating, 1015 otherwise).
//
// Bit sets on disk. Recovery replays the allocations and releases the log holds since its
// recovery start onto the bit-set pages as the file holds them, so what must stay true is:
//   1. a bit-set page is written with an allocation only once the cmdAllocPage that logs it
//      is durable (a sync of the log covered it): otherwise a power loss could keep the bit
//      while losing the command, and the page would never be handed out again;
//   2. the recovery start moves past an allocation only once its bit is on disk.
// CommitBitsetChanges keeps 1 by leaving such bits out of the copy it writes (the page stays
// dirty, so a later store adds them); a checkpoint keeps 2 by syncing the log and storing the
// bit sets first when any are left out.

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBCache.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBPage.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CFilePath;
}
#include <map>

namespace TARNIX::TDB
{

class CBinaryFile;
class CLogFile;
class CTable;
class CTransaction;

// Open flags of CDatabase::Initialise.
constexpr unsigned int DB_CREATE = 0x01;
constexpr unsigned int DB_TRUNCATE_LOG = 0x02;
constexpr unsigned int DB_READ_ONLY = 0x04;
constexpr unsigned int DB_NO_BINARIES = 0x08;
constexpr unsigned int DB_LOG_BIN_DATA = 0x20;
constexpr unsigned int DB_LOG_TABLE_OPS = 0x40;

// What the database needs of the transaction and table modules, which build on it. The
// engine's own implementation (GetEngineServices, TDBTransaction.h) serves unless a test
// installs another for the process (CDatabase::SetServices; null restores the engine's).
class IDatabaseServices
{
public:
    virtual CTransaction* CreateTransaction(CDatabase* db, unsigned int number) = 0;
    // Commits both phases; the transaction is deleted when it succeeds.
    virtual void CommitTransaction(CTransaction* txn) = 0;
    // Deletes a finished transaction object.
    virtual void DestroyTransaction(CTransaction* txn) = 0;
    virtual ICacheTransaction* GetCacheTransaction(CTransaction* txn) = 0;
    // Logs a page allocation / a release that takes effect at commit.
    virtual void RecordAllocPage(CTransaction* txn, unsigned int page) = 0;
    virtual void RecordFreePage(CTransaction* txn, unsigned int page) = 0;
    // A cursor of the transaction on the catalogue, owner of page reads.
    virtual ICacheCursor* CreateCatalogueCursor(CDatabase* db, CTransaction* txn) = 0;
    virtual void DestroyCursor(ICacheCursor* cursor) = 0;
    // Catalogue: root page by name (0 when absent; txn may be null), entry of a table, and
    // removal of a table's entry returning the root page it named (0 when none).
    virtual VCM::CString GetTableName(const CTable* table) = 0;
    virtual unsigned int FindTableRoot(CDatabase* db, const VCM::CString& name,
                                       CTransaction* txn) = 0;
    virtual void AddTableRecord(CDatabase* db, CTransaction* txn, CTable* table) = 0;
    virtual unsigned int RemoveTableRecord(CDatabase* db, CTransaction* txn, CTable* table) = 0;

protected:
    ~IDatabaseServices() = default;
};

class CDatabase : public CUnixFile, public ICacheDatabase, public IBinaryLog
{
public:
    CDatabase();
    ~CDatabase() override;

    static void SetServices(IDatabaseServices* services);
    // Never null.
    static IDatabaseServices* GetServices();

    bool Initialise(const wchar_t* path, unsigned long cachePages, unsigned int flags,
                    const wchar_t* logPath);
    void InitialiseDatabase();
    void Close();
    bool ReOpen();
    void ReInitialiseCache();
    bool WaitForFileOpen();

    void Detach();
    bool DoDetach();
    bool ReAttach();
    bool IsDetached();

    CTransaction* BeginTransaction(unsigned int unused);
    void DeleteTransaction(CTransaction* txn);

    // ICacheDatabase
    long ReadPage(unsigned int page, unsigned char* buffer) override;
    const VCM::CString& GetDataFileName() const override { return m_strDataFile; }
    void SwapOutPage(unsigned long long& location, unsigned int txn, unsigned int page,
                     const unsigned char* data) override;
    void SwapInPage(unsigned long long location, unsigned char* buffer) override;
    // The log's counts for the large-object file (all durable without a log).
    unsigned long long GetLogAppendCount() override;
    unsigned long long GetLogDurableCount() override;

    void WritePage(unsigned int page, unsigned char* data, unsigned short length);
    void WritePage(TCacheItem* item, unsigned short length);
    void EnsurePageCreated(unsigned int page);
    // Cursors of the table module derive from ICacheCursor.
    TCacheItem* LockAndReadPage(ICacheCursor* cursor, unsigned int page, bool forWrite);
    TCacheItem* GetEmptyPageData(ICacheCursor* cursor, unsigned int page);
    void LockPage(unsigned int page, bool write);
    void UnlockPage(unsigned int page, bool write);
    void UnlockPageForTxn(unsigned int page, bool discard);
    void EnsurePageNotBeingRead(unsigned int page);
    bool PreCommitLockCheck(TCacheItem* item);

    unsigned int AllocateNewPage(CTransaction* txn);
    void FreePage(unsigned int page);
    void SetPageInUse(unsigned int page);
    bool IsPageInUse(unsigned int page);
    void CommitBitsetChanges();
    // True for the bit-set pages 1 + k x 32608.
    static bool IsBitsetPage(unsigned int page)
    {
        return page && (page - 1) % BITSET_PAGE_BITS == 0;
    }
    // Recovery: the bit-set page `page` held `image` (4096 bytes) at this point of the log;
    // the allocations and releases logged after it are replayed on top, and the result is
    // stored by the next CommitBitsetChanges.
    void RestoreBitset(unsigned int page, const unsigned char* image);

    unsigned int GetTableRootPage(CTable* table, CTransaction* txn);
    unsigned int GetTableRootPage(const wchar_t* name, CTransaction* txn);
    void AddTable(CTransaction* txn, CTable* table);
    void RemoveTableRootPage(CTable* table, CTransaction* txn);

    unsigned int GetLogSerialNo();
    void SetLogSerialNo(unsigned int serial);

    bool TruncateLog(unsigned int keep);
    bool DoLogTruncation(unsigned int keep);

    bool BeginBackup() { return false; }
    bool EndBackup() { return false; }
    bool DisableDBProcessing() { return true; }
    bool DisableTxnProcessing(CTransaction*, unsigned int) { return true; }
    void EnableDBProcessing() {}
    void EnableTxnProcessing() {}
    void ProcessSnapshotTable() {}
    void OnTxnCreate(CTransaction*) {}
    // Called by every transaction as it is destroyed; the last one lets the page-image file
    // be reused from its start.
    void OnTxnDelete(CTransaction* txn);
    void OnBeginReadPage() {}
    void OnEndReadPage() {}
    bool IsTxnLocked() { return false; }
    bool HasCurrentTxns() { return m_bHadTxns; }
    bool Rename(const VCM::CString&) { return false; }

    // Folder under which journaled file operations may act: set before Initialise, else the
    // data file's folder. Paths read back from a log are held to it as well.
    void SetFileRoot(const VCM::CString& root) { m_strFileRoot = root; }
    const VCM::CString& GetFileRoot() const { return m_strFileRoot; }
    // The file root as a path; false (and an empty root) when there is none, in which case no
    // file operation may be carried out.
    bool GetFileRootPath(VCM::CFilePath& root) const;
    // True when writing, renaming or deleting at the absolute path cannot leave the file root.
    bool IsFileUnderRoot(const VCM::CString& path) const;
    // A commit failed after its commit point: the process no longer matches the disk, so no
    // further transaction begins until the database is reopened (and recovered).
    void SetNeedsRecovery() { m_bNeedsRecovery = true; }
    bool NeedsRecovery() const { return m_bNeedsRecovery; }

    bool IsInitialised() const { return m_bInitialised; }
    unsigned int GetFlags() const { return m_nFlags; }
    bool IsLogEnabled() const { return m_bLogEnabled; }
    void SetLogEnabled(bool enabled) { m_bLogEnabled = enabled; }
    CLogFile* GetLog() const { return m_pLog; }
    CBinaryFile* GetBinaryFile() const { return m_pBinaryFile; }
    CDataCache* GetCache() const { return m_pCache; }
    const VCM::CString& GetLogPath() const { return m_strLogPath; }
    const VCM::CString& GetBasePath() const { return m_strBasePath; }
    unsigned int GetPageCount() const { return m_nPageCount; }
    unsigned int GetNextTxnNumber() const { return m_nNextTxn; }
    void SetNextTxnNumber(unsigned int number) { m_nNextTxn = number; }
    // Test hooks on the growth clock (ms since the epoch).
    void SetLastExtensionTimeForTest(long long ms) { m_nLastExtension = ms; }
    unsigned int GetGrowthStep() const { return m_nGrowthStep; }

private:
    // Forgets the allocations the log has made durable; true when any are left.
    bool PruneUndurable();
    // Loaded bit-set page of group g, loading (or formatting) groups up to it.
    CPage& GetBitset(int group, const TError& corrupt);
    // Appends the bit-set page of the next group: `image` when given, else read from the
    // file (formatted when the file does not reach it yet).
    void LoadBitset(const unsigned char* image);
    // Fills a bit-set page that failed its check with every page of its group the file holds.
    void RebuildBitset(CPage& page, int group);
    void ReleaseBitsets();
    void RequireOpen(const TError& error);
    // Data file and large-object file on disk before a log checkpoint may point past them.
    void SyncDataFiles();
    void CheckpointLog();
    void CancelQueuedDetach();

    bool m_bInitialised = false;          // a successful Initialise, not yet closed
    VCM::CString m_strDataFile;           // "%s.tdf" of the path
    VCM::CString m_strLogPath;            // log path given, else the path
    VCM::CString m_strBasePath;           // the path without extension
    VCM::CString m_strFileRoot;           // root of journaled file operations
    CLogFile* m_pLog = nullptr;           // owned; none for a read-only database
    CBinaryFile* m_pBinaryFile = nullptr; // owned; none with nobinaries or on failure
    CDataCache* m_pCache = nullptr;       // owned
    VCM::CArray<CPage> m_bitsets;         // element k = bit-set page of group k
    int m_nBitsetSearch = 0;              // group where allocation starts searching
    VCM::CMutex m_mutex;                  // transactions, detach state, bit-set pages
    long long m_nLastExtension;           // ms of the last file growth
    unsigned int m_nPageCount = 0;        // pages the file is known to hold
    unsigned int m_nGrowthStep = 64;      // pages added by the last growth
    unsigned int m_nNextTxn = 1;          // number of the next transaction
    unsigned int m_nFlags = 0;            // open flags
    bool m_bLogEnabled = true;            // the log may be flushed at close and detach
    bool m_bDetachRequested = false;      // Detach queued, not yet carried out
    bool m_bHadTxns = false;              // a transaction has been begun on the object
    bool m_bNeedsRecovery = false;        // set by a failed commit; cleared by Initialise
    int m_nLiveTxns = 0;                  // transactions begun and not yet destroyed
    // Allocations of this process whose cmdAllocPage may not be durable yet: page -> the
    // log's append count once the command was appended. An entry goes when the log's durable
    // count reaches it or the page is freed.
    std::map<unsigned int, unsigned long long> m_undurable;
};

// Empty placeholder for the list of attached databases.
class CAttachList
{
public:
    CAttachList() {}
    ~CAttachList() {}
    bool Open() { return false; }
    void Close() {}
    void DumpListToScreen() {}
    static bool AllocInstance();
    static void DeleteInstance();
};

} // namespace TARNIX::TDB
