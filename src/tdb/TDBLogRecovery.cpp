// Recovery of the live log at open, the content check, and re-application of another copy's
// log.
//
// Recovery decides each transaction's fate from its begin command, which lies before all its
// other commands and shows the furthest state it reached:
//   not reached (begin, pre-commit 1, abort)  rolled back: its allocations are undone, pages it
//                                             freed stay in use, prepared edit copies go
//   reached, not committed (pre-commit 2)     redone: its images are written, its freed pages
//                                             freed, its file operations carried out again
//   committed                                 its allocations and frees are applied again,
//                                             and an edit copy still left over goes
//
// Two rules keep a redo from undoing later work:
//   1. Page images: only the last image of each page among the redone transactions is
//      written, and none when a committed transaction logged the page after it (that
//      transaction synced its data pages before its commit mark, so the file already holds
//      the newer version).
//   2. File commands: a path named again by any later command of the log is left alone by the
//      redo and by the removal of a rolled-back edit copy: a later transaction may have reused
//      the name for a file of its own.
// Every path read from the log must lie under the database's file root; any other is skipped.
// After a recovery that found commands, the data files are synced and the recovery start moves
// to the end of the log, so the page-image file may be reused.

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBBlobWriter.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBFileOps.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMReport.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace TARNIX::TDB
{

namespace
{

bool IsTableOp(TCommand c)
{
    return c == cmdAddRecord || c == cmdUpdateRecord || c == cmdDeleteRecord;
}

bool IsFileCommand(TCommand c)
{
    return (c >= cmdFileAdd && c <= cmdFileWriteable) || c == cmdFolderAdd || c == cmdFolderDelete;
}

// Reads the commands of a log forwards from a position, page after page.
class CLogReader
{
public:
    CLogReader(CLogFile& log, unsigned long long pos) : m_log(log), m_nPos(pos) {}

    // The next command; false at the end of the log. A malformed command sets m_bMalformed
    // and ends its page.
    bool Next(TCommandData& data)
    {
        for (;;)
        {
            if (m_bHavePage)
            {
                TDecodeResult result = m_page.DecodeCmd(m_nOffset, data);
                if (result == eDecodeOK)
                {
                    ++m_nIndex;
                    return true;
                }
                if (result == eDecodeMalformed)
                    m_bMalformed = true;
                m_bHavePage = false;
                m_bPageEnded = true;
                continue;
            }
            if (!m_log.GetNextLogPage(m_nPos, m_page))
                return false;
            m_bHavePage = true;
            m_nOffset = CLogPage::kFirstCmd;
        }
    }

    // Completes a table operation's record from the continuations that follow it; 1085 when
    // they are missing.
    void CompleteRecord(TCommandData& data, const VCM::CString& logName)
    {
        if (!TryCompleteRecord(data, logName))
            throw EDatabaseError(logName, L"Expected continuation data in logfile during reapply",
                                 1085);
    }

    // The same, but false when the log ends before the record is complete.
    bool TryCompleteRecord(TCommandData& data, const VCM::CString& logName)
    {
        size_t length = data.m_bufRecord.GetLength();
        if (length <= CLogPage::kRecordChunk)
            return true;
        VCM::CDataBuffer full;
        full.AppendData(data.m_bufRecord.GetBuffer(), CLogPage::kRecordChunk);
        while (full.GetLength() < length)
        {
            if (!Next(m_continuation))
                return false;
            if (m_continuation.m_eCommand != cmdContinuation)
                throw EDatabaseError(logName, ERR_MISSING_CONTINUATION);
            size_t n = m_continuation.m_bufRecord.GetLength();
            if (n > length - full.GetLength())
                n = length - full.GetLength();
            full.AppendData(m_continuation.m_bufRecord.GetBuffer(), n);
        }
        data.m_bufRecord = full;
        return true;
    }

    // True once since the last call when a page has ended.
    bool TakePageEnd()
    {
        bool ended = m_bPageEnded;
        m_bPageEnded = false;
        return ended;
    }

    unsigned long long Position() const { return m_nPos; }
    size_t Index() const { return m_nIndex; }
    bool Malformed() const { return m_bMalformed; }

private:
    CLogFile& m_log;              // the log read
    unsigned long long m_nPos;    // position of the next page to read
    CLogPage m_page;              // page being decoded
    TCommandData m_continuation;  // decoded continuations
    unsigned short m_nOffset = 0; // next command's offset in m_page
    size_t m_nIndex = 0;          // commands returned so far
    bool m_bHavePage = false;     // m_page holds commands still to decode
    bool m_bPageEnded = false;    // a page ended since TakePageEnd
    bool m_bMalformed = false;    // a malformed command was met
};

// Transactions' outcomes as their begin commands show them.
struct TOutcomes
{
    VCM::CMap<unsigned int, bool> m_reached;   // passed the commit point
    VCM::CMap<unsigned int, bool> m_committed; // committed
    unsigned int m_nHighest = 0;               // largest transaction number met
    // Begin commands, by command index, of transactions whose commit point reached the disk
    // before all their images did: the crash came before their commit finished, so they
    // count as not reached.
    std::set<size_t> m_incomplete;

    // Takes a begin command, the index-th command read; false for any other command.
    bool Take(const TCommandData& c, size_t index)
    {
        if (c.m_eCommand < cmdTxnBegin || c.m_eCommand > cmdTxnAbort)
            return false;
        if (c.m_nTxnNo > m_nHighest)
            m_nHighest = c.m_nTxnNo;
        if ((c.m_eCommand == cmdTxnPreCommit2 && !m_incomplete.count(index)) ||
            c.m_eCommand == cmdTxnCommit)
            m_reached.SetAt(c.m_nTxnNo, true);
        else
            m_reached.RemoveAt(c.m_nTxnNo);
        if (c.m_eCommand == cmdTxnCommit)
            m_committed.SetAt(c.m_nTxnNo, true);
        return true;
    }
    bool Reached(unsigned int txn) const
    {
        bool value = false;
        return m_reached.Lookup(txn, value);
    }
    bool Committed(unsigned int txn) const
    {
        bool value = false;
        return m_committed.Lookup(txn, value);
    }
};

} // namespace

bool CLogFile::CheckLogContent(unsigned long long pos)
{
    CLogReader reader(*this, pos);
    TCommandData data;
    bool bad = false;
    while (reader.Next(data))
    {
        if (reader.TakePageEnd() && (bad || reader.Malformed()))
            return false;
        if (data.m_eCommand == cmdContinuation)
            bad = true;
        else if (IsTableOp(data.m_eCommand) && !reader.TryCompleteRecord(data, m_strLogName))
        {
            // The log ends inside a long record: the process died while its pieces went out
            // page by page. Nothing can have committed after an unfinished command, so at
            // recovery the log ends before it; a foreign log must be whole.
            if (!m_bRecovering)
                throw EDatabaseError(m_strLogName, ERR_MISSING_CONTINUATION);
            break;
        }
    }
    return !bad && !reader.Malformed();
}

bool CLogFile::ImageIsWhole(const TCommandData& command, unsigned char* image)
{
    if (command.m_nImagePos == 0 || command.m_nImagePos >= m_nImageSize)
        return false;
    long n = m_imageFile.FILE_Read(command.m_nImagePos, image, PAGE_SIZE);
    return n == static_cast<long>(PAGE_SIZE) &&
           VCM::Adler32(1, image, PAGE_SIZE) == command.m_nImageChecksum;
}

void CLogFile::RecoverPage(CDatabase* db, TCommandData& command)
{
    unsigned char image[PAGE_SIZE];
    if (!ImageIsWhole(command, image))
        throw EDatabaseError(m_strLogName, ERR_INVALID_PREIMAGE_CRC);
    db->WritePage(command.m_nPage, image, static_cast<unsigned short>(PAGE_SIZE));
}

void CLogFile::DoRecovery(CDatabase* db, TRecoveryWork& work)
{
    VCM::CAutoMutex guard(m_mutex);
    const unsigned long long start = m_nWritePos;
    if (m_header[24] == 0 || !db)
    {
        FlushLog(true, false, false);
        return;
    }
    m_bRecovering = true;
    struct TClear
    {
        bool& m_bFlag;
        ~TClear() { m_bFlag = false; }
    } clear{m_bRecovering};

    if (!CheckLogContent(start))
        throw EDatabaseError(m_strLogName, ERR_INVALID_LOG_CONTENT);

    // Last mention of each path, by command index (rule 2).
    std::unordered_map<std::wstring, size_t> lastMention;
    {
        CLogReader reader(*this, start);
        TCommandData c;
        while (reader.Next(c))
        {
            if (!IsFileCommand(c.m_eCommand))
                continue;
            lastMention[c.m_strPath1.ToStdWstring()] = reader.Index();
            if (!c.m_strPath2.empty())
                lastMention[c.m_strPath2.ToStdWstring()] = reader.Index();
        }
    }
    auto mentionedLater = [&lastMention](const VCM::CString& path, size_t index)
    {
        auto it = lastMention.find(path.ToStdWstring());
        return it != lastMention.end() && it->second > index;
    };

    TOutcomes outcomes;
    {
        // A transaction is redone only when all its images arrived: its commit returned only
        // after they did.
        TOutcomes marks;
        std::map<unsigned int, size_t> beginOf; // transaction -> index of its begin command
        CLogReader reader(*this, start);
        TCommandData c;
        unsigned char image[PAGE_SIZE];
        while (reader.Next(c))
        {
            if (marks.Take(c, reader.Index()))
            {
                beginOf[c.m_nTxnNo] = reader.Index();
                continue;
            }
            if (c.m_eCommand != cmdDataPage || !marks.Reached(c.m_nTxnNo) ||
                marks.Committed(c.m_nTxnNo))
                continue;
            auto begin = beginOf.find(c.m_nTxnNo);
            if (begin != beginOf.end() && !ImageIsWhole(c, image))
            {
                if (outcomes.m_incomplete.insert(begin->second).second)
                    VCM::ReportWarning(L"Transaction %u of '%s' was cut off in its commit; its "
                                       L"changes are rolled back",
                                       c.m_nTxnNo, m_strLogName.wc_str());
            }
        }
    }
    VCM::CMap<unsigned int, unsigned int> owners;             // page -> last allocator
    VCM::CMap<unsigned long long, unsigned int> binaryOwners; // large-object page -> allocator
    std::map<unsigned int, TCommandData> images;              // page -> image to write (rule 1)
    CBinaryFile* binary = db->GetBinaryFile();
    auto step = [&work](TRecoveryWork::TStep what, unsigned long long page) {
        work.m_steps.push_back({what, page, 0});
    };
    CLogReader reader(*this, start);
    TCommandData c;
    bool any = false;
    while (reader.Next(c))
    {
        any = true;
        if (outcomes.Take(c, reader.Index()))
            continue;
        const bool R = outcomes.Reached(c.m_nTxnNo);
        const bool C = outcomes.Committed(c.m_nTxnNo);
        const size_t index = reader.Index();
        switch (c.m_eCommand)
        {
        case cmdAllocPage:
            step(R ? TRecoveryWork::eSetInUse : TRecoveryWork::eFree, c.m_nPage);
            owners.SetAt(c.m_nPage, c.m_nTxnNo);
            break;
        case cmdFreedPage:
        {
            unsigned int owner = 0;
            if (R)
                step(TRecoveryWork::eFree, c.m_nPage);
            else if (!(owners.Lookup(c.m_nPage, owner) && owner == c.m_nTxnNo))
                step(TRecoveryWork::eSetInUse, c.m_nPage);
            break;
        }
        case cmdAllocBinaryPage:
            if (!binary)
                break;
            step(R ? TRecoveryWork::eBinarySetInUse : TRecoveryWork::eBinaryFree, c.m_nBinaryPage);
            binaryOwners.SetAt(c.m_nBinaryPage, c.m_nTxnNo);
            break;
        case cmdFreedBinaryPage:
        {
            if (!binary)
                break;
            unsigned int owner = 0;
            if (R)
                step(TRecoveryWork::eBinaryFree, c.m_nBinaryPage);
            else if (!(binaryOwners.Lookup(c.m_nBinaryPage, owner) && owner == c.m_nTxnNo))
                step(TRecoveryWork::eBinarySetInUse, c.m_nBinaryPage);
            break;
        }
        case cmdDataPage:
            if (CDatabase::IsBitsetPage(c.m_nPage))
            {
                // Only the transaction that creates the database logs a bit-set page, so
                // every allocation since lies later in this log: the image is where their
                // replay starts. Written over the bit set at the end, it would lose them.
                unsigned char image[PAGE_SIZE];
                if (R && !C)
                {
                    if (!ImageIsWhole(c, image))
                        throw EDatabaseError(m_strLogName, ERR_INVALID_PREIMAGE_CRC);
                    work.m_steps.push_back(
                        {TRecoveryWork::eRestoreBitset, c.m_nPage, work.m_bitsetImages.size()});
                    work.m_bitsetImages.emplace_back(image, image + PAGE_SIZE);
                }
            }
            else if (R && !C)
                images[c.m_nPage] = c;
            else if (C)
                images.erase(c.m_nPage);
            break;
        case cmdBeginBinData:
        case cmdBinData:
        case cmdEndBinData:
            if (c.m_nStreamHandle >= m_nNextStreamHandle)
                m_nNextStreamHandle = c.m_nStreamHandle + 1;
            break;
        default:
            break;
        }
        if (!IsFileCommand(c.m_eCommand))
            continue;
        VCM::CFilePath root;
        if (!db->GetFileRootPath(root) || !db->IsFileUnderRoot(c.m_strPath1) ||
            (!c.m_strPath2.empty() && !db->IsFileUnderRoot(c.m_strPath2)))
            continue;
        // Failures of file steps are not reported: recovery has nobody to tell, and the
        // database itself is consistent either way.
        if (R && !C)
        {
            if (mentionedLater(c.m_strPath1, index))
                continue;
            bool needsSource = c.m_eCommand == cmdFileEdit || c.m_eCommand == cmdFileRename;
            if (needsSource && !FileOps::Exists(c.m_strPath1))
                continue;
            FileOps::CarryOut(root, c.m_eCommand, c.m_strPath1, c.m_strPath2, nullptr);
        }
        else if (c.m_eCommand == cmdFileEdit && !mentionedLater(c.m_strPath1, index))
            FileOps::Undo(root, cmdFileEdit, c.m_strPath1, nullptr);
    }
    for (auto& [page, command] : images)
        RecoverPage(db, command);

    m_nWritePos = reader.Position();
    m_page.Reset();
    m_bRecovering = false;
    work.m_nNextTxn = outcomes.m_nHighest + 1;
    work.m_bAny = any;
    work.m_bRan = true;
}

void CLogFile::FinishRecovery(CDatabase* db, TRecoveryWork& work)
{
    if (!work.m_bRan)
        return;
    CBinaryFile* binary = db->GetBinaryFile();
    for (const TRecoveryWork::TBitStep& s : work.m_steps)
    {
        const auto page = static_cast<unsigned int>(s.m_nPage);
        switch (s.m_eStep)
        {
        case TRecoveryWork::eSetInUse:
            db->SetPageInUse(page);
            break;
        case TRecoveryWork::eFree:
            db->FreePage(page);
            break;
        case TRecoveryWork::eRestoreBitset:
            db->RestoreBitset(page, work.m_bitsetImages[s.m_nImage].data());
            break;
        case TRecoveryWork::eBinarySetInUse:
            if (binary)
                binary->SetPageInUse(s.m_nPage);
            break;
        case TRecoveryWork::eBinaryFree:
            if (binary)
                binary->FreePage(s.m_nPage);
            break;
        }
    }
    db->CommitBitsetChanges();
    db->SetNextTxnNumber(work.m_nNextTxn);
    if (binary)
    {
        binary->CommitBitsetChanges();
        binary->FlushExtents(true);
    }
    if (work.m_bAny)
    {
        // What recovery wrote must be on disk before the log stops pointing at it.
        db->FILE_Sync();
        if (binary)
            binary->FILE_Sync();
        FlushLog(false, true, true);
    }
    else
        FlushLog(false, false, false);
}

// --- re-application --------------------------------------------------------------------------

int CLogFile::ReApply(CDatabase* db, const VCM::CString& logPath, IBlobWriters& blobs)
{
    VCM::CAutoMutex guard(m_mutex);
    m_strLogName = wxString::Format(L"%s.tlf", logPath.wc_str());
    if (!wxFileExists(m_strLogName))
        return 3;
    if (!FILE_Open(m_strLogName.wc_str(), true))
        return 3;
    struct TClose
    {
        CLogFile& m_log;
        ~TClose()
        {
            m_log.m_bReApplyMode = false;
            m_log.FILE_Close();
        }
    } close{*this};
    if (FILE_GetSize() < static_cast<long>(LOG_HEADER_SIZE) ||
        FILE_Read(0, m_header, LOG_HEADER_SIZE) < static_cast<long>(LOG_HEADER_SIZE) ||
        !HeaderChecksumOK())
        throw EDatabaseError(db->GetDataFileName(), ERR_CORRUPT_LOG_HEADER);
    // A copy takes the logs of its original in the order they were written: the log written
    // while the original held serial number s fits a copy that holds s, and leaves it at s + 1.
    const unsigned int serial = HeaderGet(4);
    if (serial != db->GetLogSerialNo())
        return 1;
    m_nLogSize = static_cast<unsigned long long>(FILE_GetSize());
    m_nImageSize = 0;
    m_nWritePos = LOG_FIRST_PAGE;
    m_nImagePos = 0;
    m_page.Reset();
    m_nLastPagePos = 0;
    m_bReApplyMode = true;
    if (!CheckLogContent(LOG_FIRST_PAGE))
        return 2;

    CTransaction* txn = db->BeginTransaction(0);
    std::map<std::wstring, std::unique_ptr<CTable>> tables;
    std::map<std::wstring, std::unique_ptr<CCursor>> cursors;
    // Writers of the open large-object streams by stream handle; released on every way out.
    struct TReleaseWriter
    {
        void operator()(IBlobWriter* writer) const { writer->Release(); }
    };
    std::map<unsigned int, std::unique_ptr<IBlobWriter, TReleaseWriter>> streams;
    auto table = [&](const VCM::CString& name, unsigned short options) -> CTable*
    {
        std::unique_ptr<CTable>& slot = tables[name.ToStdWstring()];
        if (!slot)
        {
            slot = std::make_unique<CTable>(LogicalPageZero);
            slot->Open(db, name.wc_str(), txn, options);
        }
        return slot.get();
    };
    auto cursor = [&](const VCM::CString& name, CTable* t) -> CCursor*
    {
        std::unique_ptr<CCursor>& slot = cursors[name.ToStdWstring()];
        if (!slot)
            slot.reset(t->GetCursor(txn));
        return slot.get();
    };
    // Highest key replayed into each auto-increment table: the copy's counter must not hand
    // them out again.
    std::map<std::wstring, unsigned int> highestKeys;
    try
    {
        TOutcomes outcomes;
        CLogReader reader(*this, LOG_FIRST_PAGE);
        TCommandData c;
        while (reader.Next(c))
        {
            if (outcomes.Take(c, reader.Index()))
                continue;
            if (IsTableOp(c.m_eCommand))
                reader.CompleteRecord(c, m_strLogName);
            // Only what reached its commit point in the other copy belongs in this one.
            if (!outcomes.Reached(c.m_nTxnNo))
                continue;
            if (IsTableOp(c.m_eCommand))
            {
                // An auto-increment table keeps the keys the original handed out.
                CTable* t = table(c.m_strTable,
                                  c.m_bTableFlag ? (TABLE_AUTO_INCREMENT | TABLE_KEEP_KEY) : 0);
                CCursor* k = cursor(c.m_strTable, t);
                VCM::CDataBuffer key = c.m_bufKey, found;
                if (c.m_eCommand == cmdAddRecord)
                {
                    k->Add(key, c.m_bufRecord, false);
                    if (c.m_bTableFlag && c.m_bufKey.GetLength() >= 4)
                    {
                        unsigned int value = VCM::GetBE32(c.m_bufKey.GetBuffer());
                        unsigned int& highest = highestKeys[c.m_strTable.ToStdWstring()];
                        if (value > highest)
                            highest = value;
                    }
                }
                else if (k->GetEqual(key, found, true))
                {
                    if (c.m_eCommand == cmdUpdateRecord)
                        k->Update(c.m_bufRecord, false);
                    else
                        k->Delete(false);
                }
            }
            else if (c.m_eCommand == cmdBeginBinData)
            {
                CTable* t = table(c.m_strTable, TABLE_NO_ADD_LOG);
                std::unique_ptr<IBlobWriter, TReleaseWriter> writer(
                    blobs.CreateBlobWriter(t, txn, c.m_nFileID, c.m_nStreamID, c.m_nRevision));
                if (writer)
                    streams[c.m_nStreamHandle] = std::move(writer);
            }
            else if (c.m_eCommand == cmdBinData)
            {
                auto it = streams.find(c.m_nStreamHandle);
                if (it != streams.end())
                    it->second->Write(c.m_binData.GetData(),
                                      static_cast<unsigned long>(c.m_binData.GetSize()));
            }
            else if (c.m_eCommand == cmdEndBinData)
            {
                auto it = streams.find(c.m_nStreamHandle);
                if (it != streams.end())
                {
                    it->second->Close();
                    streams.erase(it);
                }
            }
        }
        streams.clear();
        for (const auto& [name, highest] : highestKeys)
        {
            CTable* t = tables[name].get();
            CCursor* k = t ? cursor(VCM::CString(name.c_str()), t) : nullptr;
            if (k && highest > t->GetNextAutoInc(k))
                t->SetNextAutoInc(k, highest);
        }
        cursors.clear();
        tables.clear();
        txn->Commit(false, nullptr);
    }
    catch (...)
    {
        streams.clear();
        cursors.clear();
        tables.clear();
        txn->Abort();
        throw;
    }
    db->SetLogSerialNo(serial + 1);
    if (CLogFile* own = db->GetLog())
        own->SetSerialNo(serial + 1);
    return 0;
}

} // namespace TARNIX::TDB
