#include "tdb/TDBLogFile.h"

#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"
#include "vcm/VCMUtils.h"

#include <wx/filefn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace TARNIX::TDB
{

CLogFile::CWorkerThread* CLogFile::s_poWorkerThread = nullptr;

namespace
{

// Serialises creating, counting and destroying the one worker.
std::mutex s_workerRegistry;

long long RealNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

unsigned int Adler(const unsigned char* data, unsigned long length)
{
    return VCM::Adler32(1, data, length);
}

} // namespace

// --- log file ----------------------------------------------------------------------------------

CLogFile::CLogFile()
{
    std::memset(m_header, 0, sizeof m_header);
    long long now = RealNowMs();
    m_nLogGrowthTime = now - 31000;
    m_nImageGrowthTime = now - 31000;
}

CLogFile::~CLogFile()
{
    if (m_bRegistered)
    {
        m_bRegistered = false;
        CWorkerThread::Release(this);
    }
}

long long CLogFile::Now() const
{
    return m_nTestNow ? m_nTestNow : RealNowMs();
}

int CLogFile::LocalHour() const
{
    if (m_nTestHour >= 0)
        return m_nTestHour;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour;
}

void CLogFile::SetClockForTest(long long nowMs, int localHour)
{
    VCM::CAutoMutex guard(m_mutex);
    m_nTestNow = nowMs;
    m_nTestHour = localHour;
}

void CLogFile::SetGrowthTimesForTest(long long logMs, long long imageMs)
{
    VCM::CAutoMutex guard(m_mutex);
    m_nLogGrowthTime = logMs;
    m_nImageGrowthTime = imageMs;
}

unsigned int CLogFile::HeaderGet(unsigned int offset) const
{
    return VCM::GetBE32(m_header + offset);
}

void CLogFile::HeaderPut(unsigned int offset, unsigned int value)
{
    VCM::PutBE32(m_header + offset, value);
}

unsigned long long CLogFile::GetRecoveryStart() const
{
    unsigned long long pos = HeaderGet(8) | (static_cast<unsigned long long>(HeaderGet(12)) << 32);
    return pos < LOG_FIRST_PAGE ? LOG_FIRST_PAGE : pos;
}

void CLogFile::SetRecoveryStart(unsigned long long pos)
{
    HeaderPut(8, static_cast<unsigned int>(pos));
    HeaderPut(12, static_cast<unsigned int>(pos >> 32));
}

void CLogFile::SealHeader()
{
    m_header[24] = 1;
    HeaderPut(28, m_nChangeCounter);
    HeaderPut(0, Adler(m_header + 4, LOG_HEADER_SIZE - 4));
}

void CLogFile::WriteHeader()
{
    SealHeader();
    FILE_Write(0, m_header, LOG_HEADER_SIZE);
    std::memcpy(m_written, m_header, LOG_HEADER_SIZE);
    m_bHeaderWritePending = false;
    m_bCountersPending = false;
}

bool CLogFile::HeaderWriteNeeded() const
{
    // Serial, recovery start, snapshot and in-use flag must reach the file as they change.
    if (std::memcmp(m_header + 4, m_written + 4, 12) != 0 ||
        std::memcmp(m_header + 20, m_written + 20, 8) != 0)
        return true;
    // The counters may wait for the next header write, the detach or the close, once the
    // file's change counter has moved since the open: a user who re-attaches after this
    // process ended without a detach still sees that the database changed.
    const unsigned int written = VCM::GetBE32(m_written + 28);
    return written == m_nOpenCounter && HeaderGet(28) != written;
}

bool CLogFile::HeaderChecksumOK() const
{
    return HeaderGet(0) == Adler(m_header + 4, LOG_HEADER_SIZE - 4);
}

bool CLogFile::Register()
{
    m_bRegistered = true;
    if (!CWorkerThread::Acquire())
    {
        m_bRegistered = false;
        return false;
    }
    return true;
}

bool CLogFile::Initialise(CDatabase* db, const VCM::CString& logPath, unsigned int serial,
                          unsigned int snapshot)
{
    // Nobody else reaches the log before it is registered, so recovery may finish its work on
    // the database between two holds of the log's mutex.
    TRecoveryWork work;
    unsigned int adoptSerial = 0; // the log's serial number, for the data file to take on
    bool fresh = false;           // the log is new or shorter than its header
    {
        VCM::CAutoMutex guard(m_mutex);
        m_strLogName = wxString::Format(L"%s.tlf", logPath.wc_str());
        m_strImageName = wxString::Format(L"%s.tpf", logPath.wc_str());

        bool exists = wxFileExists(m_strLogName);
        unsigned int dbSerial = (exists && db) ? db->GetLogSerialNo() : 0;
        unsigned int wanted = serial > dbSerial ? serial : dbSerial;
        if (wanted == 0)
            wanted = 1;
        m_nOpenTime = Now();

        if (!FILE_Open(m_strLogName.wc_str(), false) || !FILE_Attach() ||
            !m_imageFile.FILE_Open(m_strImageName.wc_str(), false) || !m_imageFile.FILE_Attach())
        {
            FILE_Close();
            m_imageFile.FILE_Close();
            return false;
        }

        fresh = !exists || FILE_GetSize() < static_cast<long>(LOG_HEADER_SIZE);
        if (fresh)
        {
            std::memset(m_header, 0, sizeof m_header);
            HeaderPut(4, wanted);
            HeaderPut(20, snapshot);
            WriteHeader();
        }
        else
        {
            FILE_Read(0, m_header, LOG_HEADER_SIZE);
            VCM::CString dbName = db ? db->GetDataFileName() : m_strLogName;
            if (!HeaderChecksumOK())
                throw EDatabaseError(dbName, ERR_CORRUPT_LOG_HEADER);
            // A recovery start past the log's end is no place this log ever wrote: the open
            // would grow the file, step by step, to reach it.
            if (GetRecoveryStart() > static_cast<unsigned long long>(FILE_GetSize()))
                throw EDatabaseError(dbName, ERR_CORRUPT_LOG_HEADER);
            if (dbSerial != 0 && HeaderGet(4) > dbSerial)
                throw EDatabaseError(dbName, ERR_LOG_NEWER_THAN_DATABASE);
            if (HeaderGet(4) < wanted)
            {
                HeaderPut(4, wanted);
                m_bHeaderChanged = true;
            }
            if (HeaderGet(20) < snapshot)
            {
                HeaderPut(20, snapshot);
                m_bHeaderChanged = true;
            }
            if (db && HeaderGet(4) != dbSerial)
                adoptSerial = HeaderGet(4);
        }
    }
    // Before recovery, which may write page 2 again from an image.
    if (adoptSerial)
        db->SetLogSerialNo(adoptSerial);
    {
        VCM::CAutoMutex guard(m_mutex);

        m_nLogSize = static_cast<unsigned long long>(FILE_GetSize());
        m_nImageSize = static_cast<unsigned long long>(m_imageFile.FILE_GetSize());
        m_nWritePos = GetRecoveryStart();
        m_nChangeCounter = HeaderGet(28);
        m_nOpenCounter = m_nChangeCounter;
        if (!fresh)
        {
            FILE_Read(0, m_written, LOG_HEADER_SIZE);
            m_bCountersPending = false;
        }
        m_nImagePos = 0;
        m_page.Reset();
        m_nLastPagePos = 0;
        // Beyond the recovery start lies only what recovery reads before anything is
        // written, and beyond the log's end only stale bytes; the page-image file holds
        // nothing a later transaction needs once recovery is done.
        m_nLogFilled = m_nWritePos;
        m_nImageFilled = 0;
        m_bImageBlocksNew = false;
        m_bImagesRideLogSync = m_imageFile.FILE_FlushCovers(*this);

        DoRecovery(db, work);
    }
    FinishRecovery(db, work);
    {
        VCM::CAutoMutex guard(m_mutex);
        if (m_nWritePos > m_nLogFilled)
            m_nLogFilled = m_nWritePos;
        // The open, not the first commit, pays for the room the next pages go to.
        CheckWrite(m_nWritePos, CLogPage::kBufferSize);
    }
    if (!Register())
        return false;
    VCM::CAutoMutex guard(m_mutex);
    if (m_bHeaderChanged)
    {
        guard.Unlock();
        SignalWorker();
    }
    return true;
}

void CLogFile::Close()
{
    FlushLog(false, false, false);
    {
        VCM::CAutoMutex guard(m_mutex);
        m_bHeaderWritePending |= m_bCountersPending;
    }
    FlushBufferData(true);
    if (m_bRegistered)
    {
        m_bRegistered = false;
        CWorkerThread::Release(this);
    }
    VCM::CAutoMutex guard(m_mutex);
    m_imageFile.FILE_Close();
    FILE_Close();
    m_nLastPagePos = 0;
}

bool CLogFile::ReOpen()
{
    if (!m_bRegistered && !Register())
        return false;
    VCM::CAutoMutex guard(m_mutex);
    if (!FILE_Open(m_strLogName.wc_str(), false) || !FILE_Attach() ||
        !m_imageFile.FILE_Open(m_strImageName.wc_str(), false) || !m_imageFile.FILE_Attach())
        return false;
    // The files may have been cut or moved meanwhile: nothing past the log's end or the last
    // image is known to be allocated any more.
    m_nLogFilled = m_nWritePos;
    m_nImageFilled = m_nImagePos;
    m_bImageBlocksNew = true;
    m_bImagesRideLogSync = m_imageFile.FILE_FlushCovers(*this);
    return true;
}

void CLogFile::PrepareForDetach()
{
    VCM::CAutoMutex guard(m_mutex);
    m_bHeaderWritePending |= m_bCountersPending;
    if (m_bHeaderWritePending || m_page.HasCommands())
    {
        FlushBufferData(true);
        FILE_Flush();
        m_imageFile.FILE_Flush();
    }
    FILE_Detach();
    m_imageFile.FILE_Detach();
    // Another user may write the log while it is detached.
    m_nLastPagePos = 0;
}

void CLogFile::Attach()
{
    VCM::CAutoMutex guard(m_mutex);
    if (FILE_IsDetached() && FILE_Attach())
        m_imageFile.FILE_Attach();
}

bool CLogFile::HasChangedSinceDetach()
{
    FILE_Read(0, m_header, LOG_HEADER_SIZE);
    std::memcpy(m_written, m_header, LOG_HEADER_SIZE);
    m_bCountersPending = false;
    if (!HeaderChecksumOK())
        throw EDatabaseError(static_cast<const CTable*>(nullptr),
                             ERR_CORRUPT_LOG_HEADER_AFTER_DETACH);
    return HeaderGet(28) != m_nChangeCounter;
}

bool CLogFile::IsReadyForAutoTruncation()
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_nWritePos <= LOG_FIRST_PAGE)
        return false;
    const unsigned long long limit = 67108864ull;
    if (m_nOpenTime == 0)
        return m_nWritePos > limit;
    int hour = LocalHour();
    if (hour >= 0 && hour <= 5 && Now() - m_nLogGrowthTime > 86400000ll)
        return true;
    return m_nWritePos > limit;
}

unsigned int CLogFile::GetSerialNo()
{
    VCM::CAutoMutex guard(m_mutex);
    return HeaderGet(4);
}

void CLogFile::SetSerialNo(unsigned int serial)
{
    VCM::CAutoMutex guard(m_mutex);
    HeaderPut(4, serial);
    m_bHeaderChanged = true;
}

unsigned int CLogFile::GetSnapshotNo()
{
    VCM::CAutoMutex guard(m_mutex);
    return HeaderGet(20);
}

unsigned long long CLogFile::GetWritePosition()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nWritePos;
}

unsigned long long CLogFile::GetImagePosition()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nImagePos;
}

unsigned long long CLogFile::GetLogSize()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nLogSize;
}

unsigned long long CLogFile::GetImageSize()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nImageSize;
}

unsigned int CLogFile::GetChangeCounter()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nChangeCounter;
}

int CLogFile::GetActiveTransactions()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nActiveTxns;
}

unsigned long long CLogFile::GetAppendCount()
{
    return m_nAppended.load();
}

unsigned long long CLogFile::GetDurableCount()
{
    return m_nDurable.load();
}

void CLogFile::SignalWorker()
{
    if (s_poWorkerThread)
        s_poWorkerThread->SignalWrite(this);
}

// --- appending ---------------------------------------------------------------------------------

template <typename F>
void CLogFile::Append(F append)
{
    if (m_bRecordCut)
        throw EDatabaseError(m_strLogName, ERR_REOPEN_TO_RECOVER);
    if (!append(m_page))
    {
        FlushBufferData(true);
        if (!append(m_page))
            throw EDatabaseError(m_strLogName, ERR_LOG_COMMAND_TOO_LONG);
    }
    ++m_nAppended;
}

void CLogFile::WriteTxnBegin(unsigned long long& pos, unsigned short& offset, unsigned int txn)
{
    {
        VCM::CAutoMutex guard(m_mutex);
        if (m_bRecovering)
            return;
        ++m_nActiveTxns;
        unsigned short at = 0;
        Append([&](CLogPage& p) { return p.WriteTxnCmd(cmdTxnBegin, txn, &at); });
        pos = m_nWritePos;
        offset = at;
    }
    SignalWorker();
}

#define TDB_APPEND(expr)                                                                           \
    do                                                                                             \
    {                                                                                              \
        {                                                                                          \
            VCM::CAutoMutex guard(m_mutex);                                                        \
            if (m_bRecovering)                                                                     \
                return;                                                                            \
            Append([&](CLogPage& p) { return expr; });                                             \
        }                                                                                          \
        SignalWorker();                                                                            \
    } while (false)

void CLogFile::WriteAllocPage(unsigned int txn, unsigned int page)
{
    TDB_APPEND(p.WritePageCmd(cmdAllocPage, txn, page));
}

void CLogFile::WriteFreedPage(unsigned int txn, unsigned int page)
{
    TDB_APPEND(p.WritePageCmd(cmdFreedPage, txn, page));
}

void CLogFile::WriteAllocBinaryPage(unsigned int txn, unsigned long long page)
{
    TDB_APPEND(p.WriteBinPageCmd(cmdAllocBinaryPage, txn, page));
}

void CLogFile::WriteFreedBinaryPage(unsigned int txn, unsigned long long page)
{
    TDB_APPEND(p.WriteBinPageCmd(cmdFreedBinaryPage, txn, page));
}

void CLogFile::WriteFileAdd(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileAdd, txn, path, VCM::CString()));
}

void CLogFile::WriteFileEdit(unsigned int txn, const VCM::CString& target, const VCM::CString& copy)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileEdit, txn, copy, target));
}

void CLogFile::WriteFileRename(unsigned int txn, const VCM::CString& from, const VCM::CString& to)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileRename, txn, from, to));
}

void CLogFile::WriteFileDelete(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileDelete, txn, path, VCM::CString()));
}

void CLogFile::WriteFileReadonly(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileReadonly, txn, path, VCM::CString()));
}

void CLogFile::WriteFileWriteable(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFileWriteable, txn, path, VCM::CString()));
}

void CLogFile::WriteFolderAdd(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFolderAdd, txn, path, VCM::CString()));
}

void CLogFile::WriteFolderDelete(unsigned int txn, const VCM::CString& path)
{
    TDB_APPEND(p.WriteFileCmd(cmdFolderDelete, txn, path, VCM::CString()));
}

void CLogFile::WriteBeginBinData(unsigned int txn, const VCM::CString& table, unsigned int fileID,
                                 unsigned int streamID, unsigned int revision, unsigned int& handle)
{
    {
        VCM::CAutoMutex guard(m_mutex);
        if (m_bRecovering)
            return;
        unsigned int h = m_nNextStreamHandle++;
        Append([&](CLogPage& p)
               { return p.WriteBeginBinData(txn, table, fileID, streamID, revision, h); });
        handle = h;
    }
    SignalWorker();
}

void CLogFile::WriteBinData(unsigned int txn, unsigned int handle, const unsigned char* data,
                            unsigned long length)
{
    TDB_APPEND(p.WriteBinData(txn, handle, data, length));
}

void CLogFile::WriteEndBinData(unsigned int txn, unsigned int handle)
{
    TDB_APPEND(p.WriteEndBinData(txn, handle));
}

void CLogFile::WriteTableOp(unsigned int txn, TCommand code, const VCM::CString& table, bool flag,
                            const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    {
        VCM::CAutoMutex guard(m_mutex);
        if (m_bRecovering)
            return;
        Append([&](CLogPage& p) { return p.WriteCmd(txn, table, code, flag, key, record); });
        unsigned long length = static_cast<unsigned long>(record.GetLength());
        try
        {
            for (unsigned long offset = CLogPage::kRecordChunk; offset < length;
                 offset += CLogPage::kRecordChunk)
                Append([&](CLogPage& p) { return p.WriteCmdContinuation(record, offset); });
        }
        catch (...)
        {
            // Pieces already in the log cannot be taken back. Recovery reads a record cut
            // short at the end of the log as its end, but any command after it would make the
            // log unreadable: nothing more is appended until the database is reopened.
            m_bRecordCut = true;
            throw;
        }
    }
    SignalWorker();
}

#undef TDB_APPEND

// --- progress of a transaction -----------------------------------------------------------------

void CLogFile::ChangeBegin(unsigned long long pos, unsigned short offset, TCommand code,
                           const TError& failure, bool flushAfter)
{
    if (pos == m_nWritePos && m_page.HasCommands())
    {
        m_page.ChangeLogCmdAtPos(offset, code);
        FlushBufferData(true);
        return;
    }
    CLogPage page;
    // A small transaction's begin command usually lies on the page written last.
    if (pos == m_nLastPagePos && pos != 0)
        page = m_lastPage;
    else if (!ReadPage(pos, page))
        throw EDatabaseError(m_strLogName, failure);
    page.ChangeLogCmdAtPos(offset, code);
    WritePage(pos, page, false);
    if (flushAfter)
        FlushBufferData(true);
}

void CLogFile::WriteTxnPreCommit1(unsigned long long pos, unsigned short offset)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    ++m_nChangeCounter;
    m_bHeaderChanged = true;
    ChangeBegin(pos, offset, cmdTxnPreCommit1, ERR_PRECOMMIT1_READ, false);
}

void CLogFile::MarkTxnPreCommit1(unsigned long long pos, unsigned short offset)
{
    {
        VCM::CAutoMutex guard(m_mutex);
        if (m_bRecovering)
            return;
        if (pos == m_nWritePos && m_page.HasCommands())
        {
            ++m_nChangeCounter;
            m_bHeaderChanged = true;
            m_page.ChangeLogCmdAtPos(offset, cmdTxnPreCommit1);
            return;
        }
    }
    WriteTxnPreCommit1(pos, offset);
}

void CLogFile::WriteTxnPreCommit2(unsigned long long pos, unsigned short offset)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    // The commit point: recovery redoes a transaction whose begin command reads
    // cmdTxnPreCommit2 from the commands that follow it, so those must be in the file before
    // the changed begin command can be. A begin command on an earlier page is rewritten in
    // place; the page being filled, which holds the transaction's last commands, goes first.
    if (pos != m_nWritePos && m_page.HasCommands())
        FlushBufferData(true);
    ChangeBegin(pos, offset, cmdTxnPreCommit2, ERR_PRECOMMIT2_READ, false);
}

void CLogFile::SyncBeforeCommitPoint(unsigned long long pos)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering || !FILE_IsOpen() || FILE_IsDetached())
        return;
    const bool lastPage =
        pos == m_nWritePos || (pos + CLogPage::kPageSize == m_nWritePos && !m_page.HasCommands());
    if (lastPage)
        return;
    if (m_page.HasCommands())
        FlushBufferData(true);
    FILE_StartWriteback();
    SyncImagesForLog();
    FILE_Sync();
    m_nDurable = m_nAppended.load();
}

void CLogFile::WriteTxnCommit(unsigned long long pos, unsigned short offset)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    if (m_nActiveTxns > 0)
        --m_nActiveTxns;
    ChangeBegin(pos, offset, cmdTxnCommit, ERR_COMMIT_READ, true);
    HeaderPut(16, HeaderGet(16) + 1);
    m_bHeaderChanged = true;
}

void CLogFile::WriteTxnCompleted()
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    if (m_nActiveTxns > 0)
        --m_nActiveTxns;
    HeaderPut(16, HeaderGet(16) + 1);
    m_bHeaderChanged = true;
}

void CLogFile::WriteTxnAbort(unsigned long long pos, unsigned short offset)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    ++m_nChangeCounter;
    m_bHeaderChanged = true;
    if (m_nActiveTxns > 0)
        --m_nActiveTxns;
    ChangeBegin(pos, offset, cmdTxnAbort, ERR_ABORT_READ, false);
}

// --- page images -------------------------------------------------------------------------------

void CLogFile::WriteDataPage(unsigned long long& imagePos, unsigned int txn, unsigned int page,
                             const unsigned char* data, unsigned long length)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bRecovering)
        return;
    if (imagePos == 0)
    {
        CheckPreImageWrite(PAGE_SIZE);
        imagePos = m_nImagePos;
        m_nImagePos += PAGE_SIZE;
    }
    m_imageFile.FILE_Write(imagePos, data, length);
    m_bImagesUnsynced = true;
    unsigned int sum = Adler(data, length);
    unsigned long long at = imagePos;
    Append([&](CLogPage& p) { return p.WriteDataCmd(cmdDataPage, txn, page, at, sum); });
}

void CLogFile::SwapOutPage(unsigned long long& imagePos, unsigned int, unsigned int,
                           const unsigned char* data)
{
    VCM::CAutoMutex guard(m_mutex);
    if (imagePos == 0)
    {
        CheckPreImageWrite(PAGE_SIZE);
        imagePos = m_nImagePos;
        m_nImagePos += PAGE_SIZE;
    }
    m_imageFile.FILE_Write(imagePos, data, PAGE_SIZE);
    m_bImagesUnsynced = true;
}

void CLogFile::SwapInPage(unsigned long long imagePos, unsigned char* buffer)
{
    VCM::CAutoMutex guard(m_mutex);
    long n = m_imageFile.FILE_Read(imagePos, buffer, PAGE_SIZE);
    if (n < static_cast<long>(PAGE_SIZE))
        throw EDatabaseError(m_imageFile, ERR_SHORT_IMAGE_READ);
}

void CLogFile::StartImageWriteback()
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_bImagesUnsynced)
        m_imageFile.FILE_StartWriteback();
}

void CLogFile::SyncImagesForLog()
{
    if (!m_bImagesUnsynced)
        return;
    // Where the log's sync flushes the whole device, images that overwrite allocated blocks
    // need only have reached the device before it; new blocks need their own sync.
    if (m_bImagesRideLogSync && !m_bImageBlocksNew)
        m_imageFile.FILE_SyncDataVia();
    else
        m_imageFile.FILE_Sync();
    m_bImagesUnsynced = false;
    m_bImageBlocksNew = false;
}

void CLogFile::FillAhead(CUnixFile& file, unsigned long long& filled, unsigned long long end,
                         unsigned long long size)
{
    static const unsigned char zeros[65536] = {};
    constexpr unsigned long long kWindow = 1ull << 20;
    unsigned long long upTo = (end + kWindow - 1) / kWindow * kWindow;
    if (upTo > size)
        upTo = size;
    if (upTo < end)
        upTo = end;
    while (filled < upTo)
    {
        unsigned long long n = upTo - filled;
        if (n > sizeof zeros)
            n = sizeof zeros;
        file.FILE_Write(filled, zeros, static_cast<unsigned long>(n));
        filled += n;
    }
}

void CLogFile::ResetImagePosition()
{
    VCM::CAutoMutex guard(m_mutex);
    m_nImagePos = 0;
}

namespace
{
std::atomic<unsigned long long> s_nImageReuseThreshold{IMAGE_REUSE_THRESHOLD};
}

bool CLogFile::IsImageReuseDue()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nImagePos >= s_nImageReuseThreshold.load();
}

bool CLogFile::IsCheckpointDue()
{
    VCM::CAutoMutex guard(m_mutex);
    // Logged bytes count as images do: a transaction may log much (large-object data, table
    // operations) and change few pages, and its log must not grow unchecked for want of
    // images.
    const unsigned long long threshold = s_nImageReuseThreshold.load();
    return m_nImagePos >= threshold || m_nWritePos >= GetRecoveryStart() + threshold;
}

void CLogFile::SetImageReuseThresholdForTest(unsigned long long bytes)
{
    s_nImageReuseThreshold = bytes ? bytes : IMAGE_REUSE_THRESHOLD;
}

void CLogFile::CheckPreImageWrite(unsigned long length)
{
    if (length >= PAGE_SIZE)
        m_nImagePos = m_nImagePos + PAGE_SIZE - (m_nImagePos % PAGE_SIZE);
    if (m_nImagePos + length > m_nImageSize)
    {
        long long now = Now();
        if (now - m_nImageGrowthTime < 30000)
        {
            if (m_nImageGrowthStep <= 1048575)
                m_nImageGrowthStep *= 2;
        }
        else
            m_nImageGrowthStep = 65536;
        // One step may not reach a far position; grow until it does.
        do
            m_nImageSize = m_nImageSize + m_nImageGrowthStep - (m_nImageSize % m_nImageGrowthStep);
        while (m_nImagePos + length > m_nImageSize);
        unsigned char zero = 0;
        m_imageFile.FILE_Write(m_nImageSize - 1, &zero, 1);
        m_bImagesUnsynced = true;
        m_bImageBlocksNew = true;
        m_nImageGrowthTime = now;
    }
    // Everything from the fill mark on lies past the last image given out, so zeros harm
    // no image still needed.
    if (m_nImagePos + length > m_nImageFilled)
    {
        FillAhead(m_imageFile, m_nImageFilled, m_nImagePos + length, m_nImageSize);
        m_bImagesUnsynced = true;
        m_bImageBlocksNew = true;
    }
}

void CLogFile::CheckWrite(unsigned long long pos, unsigned long length)
{
    if (pos + length > m_nLogSize)
    {
        long long now = Now();
        if (m_nLogGrowthTime == 0 || now - m_nLogGrowthTime >= 30000)
            m_nLogGrowthStep = 65536;
        else
            m_nLogGrowthStep *= 2;
        do
            m_nLogSize = m_nLogSize + m_nLogGrowthStep - (m_nLogSize % m_nLogGrowthStep);
        while (pos + length > m_nLogSize);
        unsigned char zero = 0;
        FILE_Write(m_nLogSize - 1, &zero, 1);
        m_nLogGrowthTime = now;
    }
    // Past the fill mark lies nothing of the log: it is at or beyond the write position.
    if (pos + length > m_nLogFilled)
    {
        FillAhead(*this, m_nLogFilled, pos + length, m_nLogSize);
        // The blocks are allocated as the zeros are written out; syncing them now keeps the
        // allocation out of the commits that follow.
        FILE_Sync();
    }
}

void CLogFile::WritePage(unsigned long long pos, CLogPage& page, bool terminate)
{
    page.CalculateCRC();
    unsigned long n = terminate ? CLogPage::kBufferSize : CLogPage::kPageSize;
    CheckWrite(pos, n);
    FILE_Write(pos, page.GetBuffer(), n);
    if (&page != &m_lastPage)
        m_lastPage = page;
    m_nLastPagePos = pos;
    page.Reset();
}

// --- flushing ----------------------------------------------------------------------------------

bool CLogFile::FlushBufferData(bool force)
{
    VCM::CAutoMutex guard(m_mutex);
    if (!FILE_IsOpen() || FILE_IsDetached())
        return force;
    // The header reaches the disk with the next durable flush: what it records between
    // checkpoints (change and commit counters) needs no sync of its own, and a checkpoint,
    // which moves the recovery start, always syncs.
    if (m_bHeaderWritePending)
        WriteHeader();
    if (m_page.HasCommands() && (force || m_page.GetUsed() > 3071))
    {
        WritePage(m_nWritePos, m_page, true);
        m_nWritePos += CLogPage::kPageSize;
        return true;
    }
    return force;
}

void CLogFile::FlushLog(bool reset, bool setStart, bool sync)
{
    VCM::CAutoMutex guard(m_mutex);
    bool wanted = m_bHeaderChanged || sync || (reset && m_nWritePos != LOG_FIRST_PAGE);
    if (!wanted || !FILE_IsOpen() || FILE_IsDetached() || m_strLogName.empty())
        return;

    // A durable flush covers what is logged so far, including the page being filled.
    if (sync && !reset && m_page.HasCommands())
    {
        WritePage(m_nWritePos, m_page, true);
        m_nWritePos += CLogPage::kPageSize;
    }
    if (reset)
    {
        // The log starts again at its first page, and its end is only the end mark behind
        // the last page written. That mark goes out with the page in one write, but a kill
        // or a power loss can tear the write and keep the page without it: a page of the
        // last round still whole behind it would then be read as the log's continuation, and
        // recovery would carry out its commands again. So every page the last round may
        // have written is cleared now, up to the fill mark (beyond it lies nothing of the
        // log); the part past 64 KiB is cut off below.
        static const unsigned char zeros[4096] = {};
        CheckWrite(LOG_FIRST_PAGE, 4);
        const unsigned long long end = std::min<unsigned long long>(m_nLogFilled, 65536);
        for (unsigned long long pos = LOG_FIRST_PAGE; pos < end;)
        {
            const unsigned long n =
                static_cast<unsigned long>(std::min<unsigned long long>(sizeof zeros, end - pos));
            FILE_Write(pos, zeros, n);
            pos += n;
        }
        m_nWritePos = LOG_FIRST_PAGE;
        m_page.Reset();
        m_nLastPagePos = 0;
        if (setStart)
            SetRecoveryStart(LOG_FIRST_PAGE);
    }
    else if (setStart)
        SetRecoveryStart(m_nWritePos);
    SealHeader();

    if (sync)
    {
        // Log and images travel to the device together; the order in which they arrive does
        // not matter, since recovery checks every image a committed transaction names. The
        // header needs no sync of its own: it moves the recovery start only past data
        // already synced.
        if (m_bHeaderWritePending || HeaderWriteNeeded())
            WriteHeader();
        else
            m_bCountersPending = true;
        FILE_StartWriteback();
        SyncImagesForLog();
        FILE_Sync();
        // Everything appended so far was in the pages just synced.
        m_nDurable = m_nAppended.load();
    }
    else if (m_bHeaderWritePending || HeaderWriteNeeded())
    {
        m_bHeaderWritePending = true;
        guard.Unlock();
        SignalWorker();
        guard.Lock();
    }
    else
        m_bCountersPending = true;
    if (reset && m_nLogSize > LOG_FIRST_PAGE && m_nWritePos == LOG_FIRST_PAGE &&
        !m_page.HasCommands())
    {
        if (m_bHeaderWritePending)
        {
            WriteHeader();
            FILE_Flush();
        }
        if (m_nLogSize > 65536)
            FILE_Truncate(65536);
        if (m_nImageSize > 65536)
            m_imageFile.FILE_Truncate(65536);
        if (m_nLogFilled > 65536)
            m_nLogFilled = 65536;
        if (m_nImageFilled > 65536)
            m_nImageFilled = 65536;
        m_nLogSize = m_nImageSize = 65536;
        m_nLogGrowthStep = m_nImageGrowthStep = 65536;
        m_nWritePos = LOG_FIRST_PAGE;
        m_nImagePos = 0;
        m_nLogGrowthTime = m_nImageGrowthTime = Now();
    }
    m_bHeaderChanged = false;
}

bool CLogFile::ReadPage(unsigned long long pos, CLogPage& page)
{
    VCM::CAutoMutex guard(m_mutex);
    if (pos >= m_nLogSize)
        return false;
    if (!m_bRecovering && !m_bReApplyMode && pos > m_nWritePos)
        return false;
    if (pos == m_nWritePos && m_page.HasCommands())
    {
        page = m_page;
        page.CalculateCRC();
        return true;
    }
    long n = FILE_Read(pos, page.GetBuffer(), CLogPage::kPageSize);
    if (n < static_cast<long>(CLogPage::kPageSize) || page.HasZeroCRC())
        return false;
    if (page.CheckCRC())
        return true;
    if (m_bRecovering || m_bReApplyMode)
    {
        // A power loss can tear a page write: a begin command rewritten in place is read as
        // its old or its new state, and a last page whose first write tore was never synced,
        // so its commit never returned and the log ends before it.
        if (page.RepairTornStateChange())
            return true;
        CLogPage next;
        if (!IsWholePageAt(pos + CLogPage::kPageSize, next))
            return false;
    }
    throw EDatabaseError(m_strLogName, ERR_INVALID_LOG_PAGE_CRC);
}

bool CLogFile::IsWholePageAt(unsigned long long pos, CLogPage& page)
{
    if (pos + CLogPage::kPageSize > m_nLogSize)
        return false;
    long n = FILE_Read(pos, page.GetBuffer(), CLogPage::kPageSize);
    return n == static_cast<long>(CLogPage::kPageSize) && !page.HasZeroCRC() &&
           (page.CheckCRC() || page.RepairTornStateChange());
}

bool CLogFile::GetNextLogPage(unsigned long long& pos, CLogPage& page)
{
    if (pos == 0)
        pos = LOG_FIRST_PAGE;
    if (!ReadPage(pos, page) || page.HasZeroCRC())
        return false;
    pos += CLogPage::kPageSize;
    return true;
}

// --- worker ------------------------------------------------------------------------------------

CLogFile::CWorkerThread::CWorkerThread() : wxThread(wxTHREAD_JOINABLE)
{
    s_poWorkerThread = this;
}

CLogFile::CWorkerThread::~CWorkerThread()
{
    if (s_poWorkerThread == this)
        s_poWorkerThread = nullptr;
}

bool CLogFile::CWorkerThread::Acquire()
{
    std::lock_guard<std::mutex> registry(s_workerRegistry);
    if (s_poWorkerThread)
    {
        s_poWorkerThread->AddRef();
        return true;
    }
    CWorkerThread* worker = new CWorkerThread();
    worker->AddRef();
    if (worker->Create() != wxTHREAD_NO_ERROR || worker->Run() != wxTHREAD_NO_ERROR)
    {
        delete worker;
        return false;
    }
    // Back only once the thread runs: a thread still starting when the process ends (a short
    // run on a busy machine) would start while the toolkit's statics it reads are torn down.
    std::unique_lock<std::mutex> lock(worker->m_wakeMutex);
    worker->m_startedCondition.wait(lock, [worker] { return worker->m_bStarted; });
    return true;
}

// The last release joins the thread before its object goes: the thread may be inside a
// flush or a detach, and nothing it uses may vanish under it.
void CLogFile::CWorkerThread::Release(CLogFile* log)
{
    std::lock_guard<std::mutex> registry(s_workerRegistry);
    CWorkerThread* worker = s_poWorkerThread;
    if (!worker)
        return;
    worker->m_mutex.Lock();
    if (worker->m_logs.Find(log))
    {
        try
        {
            log->FlushBufferData(true);
        }
        catch (...)
        {
            // The log reports its own write errors to its callers; the worker lets it go.
        }
        worker->m_logs.RemoveValue(log);
        while (worker->m_logs.RemoveValue(log))
        {
        }
    }
    int refs = worker->m_nRefs--;
    if (refs > 1)
    {
        worker->m_mutex.Unlock();
        return;
    }
    worker->SignalClose();
    worker->m_mutex.Unlock();
    worker->Wait();
    delete worker;
}

void CLogFile::CWorkerThread::AddRef()
{
    VCM::CAutoMutex guard(m_mutex);
    ++m_nRefs;
}

int CLogFile::CWorkerThread::GetRefCount()
{
    VCM::CAutoMutex guard(m_mutex);
    return m_nRefs;
}

bool CLogFile::CWorkerThread::IsQueued(CLogFile* log)
{
    VCM::CAutoMutex guard(m_mutex);
    return m_logs.Find(log);
}

void CLogFile::CWorkerThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bWake = true;
    }
    m_wakeCondition.notify_one();
}

void CLogFile::CWorkerThread::SignalWrite(CLogFile* log)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_logs.Find(log))
        return;
    m_logs.Add(log);
    Wake();
}

void CLogFile::CWorkerThread::SignalDetach(CDatabase* db)
{
    VCM::CAutoMutex guard(m_mutex);
    if (m_detaches.Find(db))
        return;
    m_detaches.Add(db);
    Wake();
}

void CLogFile::CWorkerThread::CancelDetach(CDatabase* db)
{
    VCM::CAutoMutex guard(m_mutex);
    while (m_detaches.RemoveValue(db))
    {
    }
}

void CLogFile::CWorkerThread::SignalClose()
{
    VCM::CAutoMutex guard(m_mutex);
    m_bClose = true;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bCloseAsked = true;
    }
    Wake();
}

wxThread::ExitCode CLogFile::CWorkerThread::Entry()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_bStarted = true;
    }
    m_startedCondition.notify_all();
    m_mutex.Lock();
    VCM::SetThreadName(L"Tarnix Logfile worker");
    int sleeps = 0;
    while (!m_bClose)
    {
        bool pending = false;
        for (int i = 0; i < m_logs.GetCount();)
        {
            pending = true;
            bool done = true;
            try
            {
                done = m_logs[i]->FlushBufferData(sleeps > 10);
            }
            catch (...)
            {
                // A failing write is met again by the log's own callers; the worker must
                // not stop for it.
                done = true;
            }
            if (done)
            {
                m_logs.RemoveAt(i);
                sleeps = 0;
                pending = false;
            }
            else
                ++i;
        }
        if (m_detaches.GetCount() > 0)
        {
            if (sleeps < 5)
                pending = true;
            else
            {
                for (int i = 0; i < m_detaches.GetCount();)
                {
                    if (m_detaches[i]->DoDetach())
                        m_detaches.RemoveAt(i);
                    else
                    {
                        pending = true;
                        ++i;
                    }
                }
            }
        }
        if (pending || m_logs.GetCount() > 0)
        {
            m_mutex.Unlock();
            {
                // The pause between tries ends early for a close only, which then ends the
                // thread at once instead of holding the closing thread for the rest of the
                // pause; other work waits for its end, so that the pauses still count time.
                std::unique_lock<std::mutex> lock(m_wakeMutex);
                m_wakeCondition.wait_for(lock, std::chrono::milliseconds(100),
                                         [this] { return m_bCloseAsked; });
            }
            ++sleeps;
            m_mutex.Lock();
            continue;
        }
        if (m_bClose)
            break;
        m_mutex.Unlock();
        sleeps = 0;
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wakeCondition.wait(lock, [this] { return m_bWake; });
            m_bWake = false;
        }
        m_mutex.Lock();
    }
    m_mutex.Unlock();
    return static_cast<ExitCode>(nullptr);
}

} // namespace TARNIX::TDB
