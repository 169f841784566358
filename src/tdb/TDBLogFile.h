#pragma once

// Write-ahead log of one native database: the log file ".tlf" (a 512-byte header, then log pages
// of 4096 bytes at 512 + k x 4096, layout in TDBLogPage.h) and the page-image file ".tpf"
// (raw 4096-byte page images at multiples of 4096, never at 0; no header).
//
// Log header (integers big-endian):
//   offset size meaning
//   0      4    adler32 (zlib, start 1) of bytes 4 .. 511
//   4      4    log serial number, at least 1
//   8      4    low 32 bits of the recovery start position
//   12     4    high 32 bits of the recovery start position
//   16     4    transactions committed through this log
//   20     4    snapshot number
//   24     1    in use: 1 whenever the header is written; 0 lets the open skip the recovery scan
//   25     3    zero
//   28     4    change counter (raised by every commit start and abort)
//   32     480  zero
//
// A header read from disk is accepted when:
//   1. its checksum matches bytes 4 .. 511;
//   2. its serial number is not above the database's (page 2 of the data file);
// a recovery start position below 512 reads as 512.
//
// The end of the log is the first page slot whose checksum word is 0: the page currently last
// is always written with four zero bytes behind it.
//
// One process-wide worker thread writes out current pages that have waited long enough,
// writes and flushes pending headers, and carries out queued database detaches.

#include "tdb/TDBFile.h"
#include "tdb/TDBLogPage.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

#include <wx/thread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace TARNIX::TDB
{

class CDatabase;
class IBlobWriters;

constexpr unsigned int LOG_HEADER_SIZE = 512;
constexpr unsigned long long LOG_FIRST_PAGE = 512;
// Bytes of page images given out before the image position is worth resetting.
constexpr unsigned long long IMAGE_REUSE_THRESHOLD = 4ull << 20;

class CLogFile : public CUnixFile
{
public:
    class CWorkerThread;

    CLogFile();
    ~CLogFile() override;

    // Opens or creates both files, checks or writes the header, runs recovery and registers
    // with the worker. False when a file cannot be opened or locked or the worker cannot start.
    bool Initialise(CDatabase* db, const VCM::CString& logPath, unsigned int serial,
                    unsigned int snapshot);
    void Close();
    bool ReOpen();
    void PrepareForDetach();
    void Attach();
    bool HasChangedSinceDetach();
    bool IsReadyForAutoTruncation();
    unsigned int GetSerialNo();
    void SetSerialNo(unsigned int serial);
    unsigned int GetSnapshotNo();

    // Appending commands.
    void WriteTxnBegin(unsigned long long& pos, unsigned short& offset, unsigned int txn);
    void WriteAllocPage(unsigned int txn, unsigned int page);
    void WriteFreedPage(unsigned int txn, unsigned int page);
    void WriteAllocBinaryPage(unsigned int txn, unsigned long long page);
    void WriteFreedBinaryPage(unsigned int txn, unsigned long long page);
    void WriteFileAdd(unsigned int txn, const VCM::CString& path);
    void WriteFileEdit(unsigned int txn, const VCM::CString& target, const VCM::CString& copy);
    void WriteFileRename(unsigned int txn, const VCM::CString& from, const VCM::CString& to);
    void WriteFileDelete(unsigned int txn, const VCM::CString& path);
    void WriteFileReadonly(unsigned int txn, const VCM::CString& path);
    void WriteFileWriteable(unsigned int txn, const VCM::CString& path);
    void WriteFolderAdd(unsigned int txn, const VCM::CString& path);
    void WriteFolderDelete(unsigned int txn, const VCM::CString& path);
    void WriteBeginBinData(unsigned int txn, const VCM::CString& table, unsigned int fileID,
                           unsigned int streamID, unsigned int revision, unsigned int& handle);
    void WriteBinData(unsigned int txn, unsigned int handle, const unsigned char* data,
                      unsigned long length);
    void WriteEndBinData(unsigned int txn, unsigned int handle);
    void WriteTableOp(unsigned int txn, TCommand code, const VCM::CString& table, bool flag,
                      const VCM::CDataBuffer& key, const VCM::CDataBuffer& record);

    // Moving a transaction's begin command along its states.
    void WriteTxnPreCommit1(unsigned long long pos, unsigned short offset);
    // The same for a commit whose second phase follows at once: a begin command on the page
    // being filled changes there only and reaches the file with the commit point, in one
    // write. Read back before that, cmdTxnBegin and cmdTxnPreCommit1 both roll the
    // transaction back, so a write of its own would only be overwritten.
    void MarkTxnPreCommit1(unsigned long long pos, unsigned short offset);
    void WriteTxnPreCommit2(unsigned long long pos, unsigned short offset);
    // Before the begin command at pos moves to the commit point: when the transaction's
    // commands go on past its begin page, those pages and the images are made durable
    // first, so that a power loss cannot keep the changed begin page without them. A
    // transaction on one page needs nothing: a torn write of that page fails its checksum.
    void SyncBeforeCommitPoint(unsigned long long pos);
    void WriteTxnCommit(unsigned long long pos, unsigned short offset);
    // A transaction ended after its commit point without a commit mark: its data pages are
    // written but not yet synced, so recovery redoes it from its images until the next
    // checkpoint. Only the counters move.
    void WriteTxnCompleted();
    void WriteTxnAbort(unsigned long long pos, unsigned short offset);

    // Page images.
    void WriteDataPage(unsigned long long& imagePos, unsigned int txn, unsigned int page,
                       const unsigned char* data, unsigned long length);
    void SwapOutPage(unsigned long long& imagePos, unsigned int txn, unsigned int page,
                     const unsigned char* data);
    void SwapInPage(unsigned long long imagePos, unsigned char* buffer);
    // Lets new images start again at the front of the page-image file. Only the database
    // calls it, once no transaction exists any more and a checkpoint has moved the recovery
    // start past every image: until then a running transaction may own images (swapped-out
    // pages), and a committed one whose data pages are not yet synced needs its images for
    // recovery.
    void ResetImagePosition();
    // Enough images have been given out since the last reset to make a checkpoint worth it.
    bool IsImageReuseDue();
    // Enough images, or enough log since the recovery start, for a checkpoint to be worth it;
    // a log emptied at checkpoints then stays within about that size while it is open.
    bool IsCheckpointDue();
    // Test hook, process-wide: the image bytes, and the log bytes since the recovery start,
    // that make a checkpoint due (0 = the default).
    static void SetImageReuseThresholdForTest(unsigned long long bytes);

    // With sync, the current page (when it holds commands) is written, then the page-image
    // file and the log file reach the disk before this returns: a caller may rely on
    // everything logged so far surviving a power loss. Images and log may arrive in either
    // order; recovery takes a transaction as committed only when every image it names is
    // whole.
    void FlushLog(bool reset, bool setStart, bool sync);
    // Hands the images written so far to the device without waiting, so that they travel
    // while the commit goes on; the next synchronous FlushLog still waits for them.
    void StartImageWriteback();
    bool FlushBufferData(bool force);
    bool ReadPage(unsigned long long pos, CLogPage& page);
    bool GetNextLogPage(unsigned long long& pos, CLogPage& page);
    // A page at pos that reads whole (checksum right, or right after a torn state change).
    bool IsWholePageAt(unsigned long long pos, CLogPage& page);

    // Recovery at open and re-application of a foreign log (TDBLogRecovery.cpp). Recovery
    // reads the log under the log's mutex and leaves the database's allocation steps in
    // `work`; FinishRecovery applies them without the log's mutex (the database takes its own
    // mutex before the log's, never after) and then moves the recovery start.
    struct TRecoveryWork;
    void DoRecovery(CDatabase* db, TRecoveryWork& work);
    void FinishRecovery(CDatabase* db, TRecoveryWork& work);
    // True when the log from pos to its end is well formed; a long record whose continuations
    // are missing raises 1085.
    bool CheckLogContent(unsigned long long pos);
    // Writes the page image a cmdDataPage names into the data file (1079 on a bad checksum).
    void RecoverPage(CDatabase* db, TCommandData& command);
    // Reads the image a cmdDataPage names into image (4096 bytes); true when it is there and
    // matches the command's checksum.
    bool ImageIsWhole(const TCommandData& command, unsigned char* image);
    // Replays the table operations and large-object streams of the committed transactions of
    // another copy's log "%s.tlf" of logPath through one transaction of db, the large-object
    // streams through writers that `blobs` makes. Called on a log object of its own.
    // 0 applied; 1 serial number does not fit; 2 content not well formed; 3 no such log.
    int ReApply(CDatabase* db, const VCM::CString& logPath, IBlobWriters& blobs);

    // State for the database, recovery and tests.
    unsigned long long GetWritePosition();
    unsigned long long GetImagePosition();
    unsigned long long GetLogSize();
    unsigned long long GetImageSize();
    unsigned int GetChangeCounter();
    int GetActiveTransactions();
    // Commands appended since the object was made, and how many of them a sync of the log
    // file has made durable (never more than the first).
    unsigned long long GetAppendCount();
    unsigned long long GetDurableCount();
    bool IsRegistered() const { return m_bRegistered; }
    const VCM::CString& GetLogFileName() const { return m_strLogName; }
    const VCM::CString& GetImageFileName() const { return m_strImageName; }
    CUnixFile& GetImageFile() { return m_imageFile; }
    // Test hooks: the clock the growth and truncation rules read (ms since the epoch; 0 =
    // the real clock) and the local hour used by auto truncation (-1 = the real one).
    void SetClockForTest(long long nowMs, int localHour);
    void SetGrowthTimesForTest(long long logMs, long long imageMs);

    static CWorkerThread* s_poWorkerThread;

    void WritePage(unsigned long long pos, CLogPage& page, bool terminate);
    void CheckWrite(unsigned long long pos, unsigned long length);
    void CheckPreImageWrite(unsigned long length);
    // Test hook: whether a sync of the log also settles the page images written before it
    // (decided from the file system at open).
    bool ImagesRideLogSync() const { return m_bImagesRideLogSync; }

private:
    friend class CWorkerThread;

    long long Now() const;
    int LocalHour() const;
    // Header field access on m_header.
    unsigned int HeaderGet(unsigned int offset) const;
    void HeaderPut(unsigned int offset, unsigned int value);
    unsigned long long GetRecoveryStart() const;
    void SetRecoveryStart(unsigned long long pos);
    void SealHeader();
    // Seals and writes the header, no sync.
    void WriteHeader();
    // True when the header holds a change that must reach the file at once (see the .cpp).
    bool HeaderWriteNeeded() const;
    bool HeaderChecksumOK() const;
    // Appends with one retry on a fresh page; `append` returns false when it does not fit.
    template <typename F>
    void Append(F append);
    void SignalWorker();
    void ChangeBegin(unsigned long long pos, unsigned short offset, TCommand code,
                     const TError& failure, bool flushAfter);
    bool Register();
    // Writes zeros from the fill mark of a file up to at least `end`, so that later writes
    // there overwrite allocated blocks and their syncs carry no allocation.
    static void FillAhead(CUnixFile& file, unsigned long long& filled, unsigned long long end,
                          unsigned long long size);
    void SyncImagesForLog();

    VCM::CMutex m_mutex;                           // guards every field below and file access
    VCM::CString m_strLogName;                     // "%s.tlf" of the log path
    VCM::CString m_strImageName;                   // "%s.tpf" of the log path
    unsigned char m_header[LOG_HEADER_SIZE];       // in-memory copy of the header
    unsigned char m_written[LOG_HEADER_SIZE] = {}; // the header as last written or read
    unsigned int m_nOpenCounter = 0;               // change counter found in the file at open
    CLogPage m_page;                               // page being filled; belongs at m_nWritePos
    CUnixFile m_imageFile;                         // the ".tpf" file
    CLogPage m_lastPage;                   // copy of the page last written, at m_nLastPagePos
    unsigned long long m_nLastPagePos = 0; // 0 = no copy
    unsigned long long m_nLogFilled = 0;   // log bytes below this are allocated (zeros or pages)
    unsigned long long m_nImageFilled = 0; // the same for the page-image file
    unsigned long long m_nLogSize = 0;     // length the log file has been extended to
    unsigned long long m_nImageSize = 0;   // length the image file has been extended to
    unsigned long long m_nWritePos = LOG_FIRST_PAGE; // log position of m_page; >= 512
    unsigned long long m_nImagePos = 0;              // end of the last image given out; 0 = reset
    long long m_nLogGrowthTime;                      // ms of the last log extension or reset
    long long m_nImageGrowthTime;                    // ms of the last image-file extension or reset
    long long m_nOpenTime = 0;                       // ms of the last Initialise; 0 = unset
    unsigned long long m_nLogGrowthStep = 65536;     // current log extension step
    unsigned long long m_nImageGrowthStep = 65536;   // current image-file extension step
    unsigned int m_nNextStreamHandle = 1;            // handle of the next large-object stream
    // Changed under m_mutex, read without it: the database and the large-object file ask
    // while holding their own mutexes.
    std::atomic<unsigned long long> m_nAppended{0}; // commands appended by this object
    std::atomic<unsigned long long> m_nDurable{0};  // m_nAppended at the last log sync
    int m_nActiveTxns = 0;                          // begun and not yet committed or aborted
    unsigned int m_nChangeCounter = 0;              // mirrored into header offset 28
    bool m_bRecovering = false;                     // recovery runs: appends do nothing
    bool m_bHeaderChanged = false;                  // m_header differs from the file
    bool m_bHeaderWritePending = false;             // header prepared, waits for the worker
    bool m_bCountersPending = false;                // only the counters differ from the file
    bool m_bImagesUnsynced = false;    // the image file was written after its last sync
    bool m_bImageBlocksNew = false;    // blocks were added to it since its last full sync
    bool m_bImagesRideLogSync = false; // FILE_FlushCovers of the image file by the log
    bool m_bRegistered = false;        // holds one reference on the worker
    bool m_bReApplyMode = false;       // reading a foreign log: no write-position bound
    bool m_bRecordCut = false;         // a failed write cut a long record: appends refused
    long long m_nTestNow = 0;          // test clock in ms; 0 = real clock
    int m_nTestHour = -1;              // test local hour; -1 = real hour
};

// The allocation steps recovery found, in log order, for FinishRecovery.
struct CLogFile::TRecoveryWork
{
    enum TStep : unsigned char
    {
        eSetInUse,       // data-file page
        eFree,           // data-file page
        eRestoreBitset,  // data-file bit-set page from m_bitsetImages[m_nImage]
        eBinarySetInUse, // large-object page
        eBinaryFree,     // large-object page
    };
    struct TBitStep
    {
        TStep m_eStep;
        unsigned long long m_nPage;
        size_t m_nImage;
    };
    std::vector<TBitStep> m_steps;
    std::vector<std::vector<unsigned char>> m_bitsetImages;
    unsigned int m_nNextTxn = 1; // number the database's next transaction takes
    bool m_bRan = false;         // the log held a recovery to finish
    bool m_bAny = false;         // it held commands
};

// The process's one log worker ("Tarnix Logfile worker"). Exists while a log is registered.
class CLogFile::CWorkerThread : public wxThread
{
public:
    CWorkerThread();
    ~CWorkerThread() override;

    // Registration; both serialised process-wide with creation and destruction of the worker.
    // Acquire returns false when the thread cannot be started.
    static bool Acquire();
    static void Release(CLogFile* log);

    void AddRef();
    void SignalWrite(CLogFile* log);
    void SignalDetach(CDatabase* db);
    void CancelDetach(CDatabase* db);
    void SignalClose();
    int GetRefCount();
    bool IsQueued(CLogFile* log);

protected:
    ExitCode Entry() override;

private:
    // Wakes the thread; the flag keeps a signal given while nobody waits.
    void Wake();

    VCM::CMutex m_mutex;                        // guards the lists, count and close flag
    std::mutex m_wakeMutex;                     // guards m_bWake
    std::condition_variable m_wakeCondition;    // waited on by the thread for m_bWake
    bool m_bWake = false;                       // work arrived since the thread last looked
    bool m_bCloseAsked = false;                 // guarded by m_wakeMutex: SignalClose was called
    bool m_bStarted = false;                    // guarded by m_wakeMutex: the thread runs Entry
    std::condition_variable m_startedCondition; // waited on by Acquire for m_bStarted
    VCM::CArray<CLogFile*> m_logs;              // logs whose page or header waits to be written
    VCM::CArray<CDatabase*> m_detaches;         // databases waiting to be detached
    int m_nRefs = 0;                            // registered log files
    bool m_bClose = false;                      // the thread is to end
};

} // namespace TARNIX::TDB
