/*
 * Transfers attachment contents between local files and the server, and holds back an open form's
 * changes until they are committed. A download opens its target, requests the contents and waits
 * while OnListMsg writes the blocks and moves m_nDownload to done or failed. An upload registers
 * the list with the connection, and OnQueueData sends one block per call until m_nUpload says done
 * or failed; only then is the final call made. The pending class records changes by attachment ID
 * and mirrors them in the list, and CommitPending replays them through the same add, update,
 * delete and upload methods.
 */
#include "vro/VROIssueFileEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueFileEnum, CEnumBaseCore);
wxIMPLEMENT_ABSTRACT_CLASS(CIssueFilePendingEnum, CIssueFileEnum);

namespace
{

// Binary contents pass as they are; text is converted, with LF line ends.
unsigned short StreamFlags(VFH::TEncoding encoding)
{
    return encoding == VFH::ENC_BINARY ? 0 : VFH::STREAM_TEXT | VFH::STREAM_LF;
}

VCM::CString Decimal(unsigned int value)
{
    return VCM::CString().Format(L"%u", value);
}

// Up to n bytes, fewer only at the end of the data.
size_t ReadBlock(VFH::CReadStream& stream, unsigned char* out, size_t n)
{
    // A single Read may give fewer bytes than asked for, so only a step of 0 counts as the end;
    // this keeps every block but the last full.
    size_t got = 0;
    while (got < n)
    {
        const size_t step = stream.Read(out + got, n - got);
        if (step == 0)
            break;
        got += step;
    }
    return got;
}

} // namespace

CIssueFileEnum::CIssueFileEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TIssueFile>(proxy, handle)
{
}

// Defined here, where the stream classes are complete; the header only forward-declares them, and
// unique_ptr needs the full type to delete them.
CIssueFileEnum::~CIssueFileEnum() = default;

void CIssueFileEnum::Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2)
{
    // Without a proxy there is nobody to report to, and the message is dropped.
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, VCM::CSmartString(a1), VCM::CSmartString(a2));
}

void CIssueFileEnum::ReportException(EBaseException& e, unsigned int id, const VCM::CString& a1)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportException(e, id, VCM::CSmartString(a1));
}

bool CIssueFileEnum::GetFirst(unsigned int issueID, TIssueFile& file, unsigned int& pos)
{
    if (issueID != m_nIssueID)
    {
        // Stored before the reset because GetFilterSet takes the issue from this member when the
        // records are requested again.
        m_nIssueID = issueID;
        Reset();
    }
    return GetFirst(file, pos);
}

void CIssueFileEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    filter.SetIssueID(m_nIssueID);
}

bool CIssueFileEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TIssueFile& rec)
{
    // The order of the fields must match the reads in PopulateTypeFromMsg.
    msg.Add(rec.ID);
    msg.Add(rec.IssueID);
    msg.Add(rec.Name);
    msg.Add(rec.MIMEType);
    return true;
}

bool CIssueFileEnum::PopulateTypeFromMsg(TIssueFile& rec, VCM::CBuffer& msg)
{
    // A record message that cannot be read throws from the dispatch; the stored record of an
    // add's reply must not throw out of the add.
    if ((msg.GetMsgCode() & VRM::kReplyBit) == 0)
    {
        msg.Get(rec.ID);
        msg.Get(rec.IssueID);
        msg.Get(rec.Name);
        msg.Get(rec.MIMEType);
        return true;
    }
    // Read into a separate record first, so a reply that breaks off halfway leaves the caller's
    // record whole.
    TIssueFile read;
    try
    {
        msg.Get(read.ID);
        msg.Get(read.IssueID);
        msg.Get(read.Name);
        msg.Get(read.MIMEType);
    }
    catch (EBaseException&)
    {
        return false;
    }
    rec = read;
    // ProcessPendingInfo clears this flag before an add and tests it afterwards; it stays false
    // when the reply could not be read.
    m_bReplyRecordRead = true;
    return true;
}

void CIssueFileEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case ISSUE_FILE_MSG_DATA:
        // Drops blocks that come after a failed write or when no download runs; m_pWrite may be
        // null then.
        if (m_nDownload != TRANSFER_RECEIVING)
            return;
        try
        {
            VCM::CBinaryData block;
            msg.Get(block);
            m_pWrite->Write(block.GetData(), block.GetSize());
        }
        catch (EBaseException&)
        {
            // The exception stops here and becomes a state: the wait in GetFileData ends, and
            // later blocks are ignored.
            m_nDownload = TRANSFER_FAILED;
        }
        return;
    case ISSUE_FILE_MSG_DATA_END:
        // Only a download still receiving can become done. After a failed write the end message
        // must not turn an incomplete file into a success.
        if (m_nDownload == TRANSFER_RECEIVING)
            m_nDownload = TRANSFER_DONE;
        return;
    case ISSUE_FILE_MSG_DATA_FAILED:
        m_nDownload = TRANSFER_FAILED;
        return;
    default:
        CEnumBaseCore::OnListMsg(msg);
    }
}

unsigned char CIssueFileEnum::GetFileData(unsigned int fileID, const VCM::CString& path,
                                          VFH::TEncoding encoding)
{
    m_pWrite.reset();
    unsigned char result = 1;
    try
    {
        m_pWrite = std::make_unique<VFH::CFileWriteStream>();
        // Text kept in the server's UTF-8 is written as it comes: no byte-order mark goes in
        // front of it (text converted to UTF-16 begins with its mark).
        const unsigned short flags =
            encoding == VFH::ENC_UTF8
                ? static_cast<unsigned short>(StreamFlags(encoding) | VFH::STREAM_DISABLE_BOM)
                : StreamFlags(encoding);
        if (!m_pWrite->Open(path.wc_str(), flags, 0))
        {
            Report(kMsgAttachmentTargetUnwritable, Decimal(fileID), path);
            m_pWrite.reset();
            return 1;
        }
        // Text arrives in UTF-8 and is written in the attachment's own encoding.
        m_pWrite->SetEncoding(VFH::ENC_UTF8, encoding);
        // Set before the request goes out, because OnListMsg accepts blocks in this state only.
        m_nDownload = TRANSFER_RECEIVING;
        VCM::CBuffer msg;
        msg.Add(fileID);
        SendMsg(ISSUE_FILE_MSG_DOWNLOAD, msg);
        // Done is 3 and failed is 4, so either ends the wait, while receiving, which is 1, keeps
        // it going.
        if (!WaitForList([this] { return m_nDownload >= TRANSFER_DONE; }))
        {
            Report(kMsgAttachmentDownloadLost, Decimal(fileID));
            m_nDownload = TRANSFER_FAILED;
        }
        if (m_nDownload == TRANSFER_DONE)
        {
            // Puts the complete contents in place of the target.
            m_pWrite->Close();
            // Reached only when Close did not throw; an error while closing is reported below and
            // answers 1.
            result = 0;
        }
        else
            Report(kMsgAttachmentDownloadFailed, Decimal(fileID));
    }
    catch (EBaseException& e)
    {
        ReportException(e, kMsgAttachmentDownloadError, Decimal(fileID));
        result = 1;
    }
    // A stream not closed leaves the target as it was.
    m_pWrite.reset();
    m_nDownload = 0;
    return result;
}

unsigned char CIssueFileEnum::UpdateFileData(unsigned int fileID, const VCM::CString& path,
                                             VFH::TEncoding encoding)
{
    VCM::CBuffer start;
    start.Add(fileID);
    SendMsg(ISSUE_FILE_MSG_UPLOAD, start);
    VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk())
        return 1;
    m_pRead.reset();
    // OnQueueData reads the file in this state only, so it is set before the list is registered
    // and the first blocks are queued.
    m_nUpload = TRANSFER_RUNNING;
    m_strUploadPath = path;
    m_eUploadEncoding = encoding;
    {
        // Registered for the upload only, whichever way it ends.
        struct TBulk
        {
            // The held reference keeps the connection alive until the destructor has unregistered
            // the list.
            VCM::TObjectInvokeRef<VRM::CConnection> m_pConnection;
            TBulk(VRM::CConnection* connection, VRM::CMsgTarget* target) : m_pConnection(connection)
            {
                m_pConnection->SetBulkTransferObject(target);
            }
            ~TBulk() { m_pConnection->SetBulkTransferObject(nullptr); }
        } bulk(connection.GetObject(), this);
        try
        {
            // Fills the send queue before the first wait. It stops when enough data is queued or
            // when OnQueueData has nothing more to send, which a short file reaches here already.
            while (!connection->HasAdequateDataQueued() && OnQueueData())
            {
            }
            while (m_nUpload < TRANSFER_DONE)
            {
                // Fetched anew each round, since handling messages may have cost the connection.
                VCM::TObjectInvokeRef<VRM::CConnection> online = GetOwnConnection(true);
                if (!online.IsOk())
                {
                    m_nUpload = TRANSFER_FAILED;
                    m_pRead.reset();
                    return 1;
                }
                online->ProcessMsgs();
                // The user's cancel: nothing more is sent, and the server, never told the
                // upload ended, keeps no attachment of it.
                if (m_nUpload < TRANSFER_DONE && VRM::CCancellableWait::Cancelled(GetConnection()))
                {
                    // Marked as failed before the throw, so that a later OnQueueData call sends
                    // nothing. The exception passes on to the caller, and TBulk unregisters the
                    // list on the way.
                    m_nUpload = TRANSFER_FAILED;
                    m_pRead.reset();
                    throw VRM::EProgressCancel();
                }
            }
        }
        catch (VRM::EServerDisconnected&)
        {
            Report(kMsgAttachmentUploadLost, VCM::CString());
            m_nUpload = TRANSFER_FAILED;
        }
    }
    m_pRead.reset();
    // A failed upload ends without the final call, so the server is not told that the contents are
    // complete.
    if (m_nUpload != TRANSFER_DONE)
        return 1;
    VCM::CBuffer done;
    return ReadResult(MethodCall(ISSUE_FILE_CALL_UPLOADED, done));
}

// Does one step per call and returns true when it is worth calling again. A file of 1500 bytes
// takes four calls: the first opens it, the next two send 1024 and 476 bytes, and the last finds
// the end and returns false.
bool CIssueFileEnum::OnQueueData()
{
    // A nested call would read from the same stream and overwrite m_oBlock while the outer call
    // still uses it.
    if (m_bInQueueData)
        return false;
    // Only a running upload reads its file: a top-up after the end sends nothing again.
    if (m_nUpload != TRANSFER_RUNNING)
    {
        if (m_nUpload == TRANSFER_FAILED)
            m_pRead.reset();
        return false;
    }
    struct TGuard
    {
        // Cleared by the destructor, so each return and exception below lets the next call in.
        bool& m_bFlag;
        explicit TGuard(bool& flag) : m_bFlag(flag) { m_bFlag = true; }
        ~TGuard() { m_bFlag = false; }
    } guard(m_bInQueueData);
    try
    {
        if (!m_pRead)
        {
            m_pRead = std::make_unique<VFH::CFileReadStream>();
            m_pRead->Open(m_strUploadPath.wc_str(), StreamFlags(m_eUploadEncoding));
            m_pRead->SetEncoding(m_eUploadEncoding, VFH::ENC_UTF8);
            return true;
        }
        unsigned char* data = m_oBlock.Allocate(kAttachmentBlock, false);
        const size_t got = ReadBlock(*m_pRead, data, kAttachmentBlock);
        // An empty file ends here on its first read, with no block sent and the upload done.
        if (got == 0)
        {
            m_pRead.reset();
            m_nUpload = TRANSFER_DONE;
            return false;
        }
        VCM::CBinaryData block;
        block.SetData(data, got);
        VCM::CBuffer msg;
        msg.Add(block, false);
        SendMsg(ISSUE_FILE_MSG_BLOCK, msg);
        return true;
    }
    catch (EBaseException& e)
    {
        ReportException(e, kMsgAttachmentUnreadable, m_strUploadPath);
        m_pRead.reset();
        // The failed state ends the loop in UpdateFileData. True is returned once more, and the
        // next call finds the state and returns false.
        m_nUpload = TRANSFER_FAILED;
        return true;
    }
}

// Pending batches.

CIssueFilePendingEnum::CIssueFilePendingEnum(VRM::IConnectionProxyBase* proxy,
                                             unsigned short handle)
    : CIssueFileEnum(proxy, handle)
{
}

void CIssueFilePendingEnum::BeginPending()
{
    // Entries not yet sent are discarded together with the list, and the provisional IDs are
    // worked out afresh for the new batch.
    m_mPending.RemoveAll();
    Reset();
    m_nNextFileID = 0;
}

unsigned int CIssueFilePendingEnum::GetNextFileID()
{
    // Only the first request of a batch walks the list for its highest ID. With 12, 15 and 9
    // listed it gives 16, then 17 without another walk; an empty list starts at 1.
    if (m_nNextFileID == 0)
    {
        TIssueFile rec;
        unsigned int pos = 0;
        for (bool more = GetFirst(rec, pos); more; more = GetNext(rec, pos))
            if (rec.ID > m_nNextFileID)
                m_nNextFileID = rec.ID;
    }
    return ++m_nNextFileID;
}

void CIssueFilePendingEnum::AddPending(TIssueFile& file)
{
    // The ID must be set before the record is copied, as it is both the key of the entry and part
    // of the stored file.
    file.ID = GetNextFileID();
    TPendingInfo info;
    info.Type = PENDING_ADD;
    info.File = file;
    m_mPending.SetAt(file.ID, info);
    AddRec(file);
}

void CIssueFilePendingEnum::UpdatePending(const TIssueFile& file)
{
    TPendingInfo* info = nullptr;
    if (m_mPending.GetPtrAt(file.ID, info))
    {
        // An update revives a deleted entry. An add stays an add, because the server does not know
        // the attachment yet, and contents already chosen stay with the entry.
        if (info->Type == PENDING_DELETE)
            info->Type = PENDING_UPDATE;
        info->File = file;
    }
    else
    {
        TPendingInfo added;
        added.Type = PENDING_UPDATE;
        added.File = file;
        m_mPending.SetAt(file.ID, added);
    }
    UpdateRec(file);
}

void CIssueFilePendingEnum::DeletePending(unsigned int fileID)
{
    TPendingInfo* info = nullptr;
    if (m_mPending.GetPtrAt(fileID, info))
    {
        // An attachment the server never saw leaves nothing to send: its provisional ID may
        // belong to another issue's attachment there.
        if (info->Type == PENDING_ADD)
            m_mPending.RemoveAt(fileID);
        else
            info->Type = PENDING_DELETE;
    }
    else
    {
        TPendingInfo added;
        added.Type = PENDING_DELETE;
        added.File.ID = fileID;
        m_mPending.SetAt(fileID, added);
    }
    // Taken out of the list in either case, even when the entry itself is dropped.
    DeleteRec(fileID);
}

void CIssueFilePendingEnum::UpdateFileDataPending(unsigned int fileID, const VCM::CString& path,
                                                  VFH::TEncoding encoding)
{
    TPendingInfo* info = nullptr;
    if (m_mPending.GetPtrAt(fileID, info))
    {
        // The type is kept: contents chosen for a new attachment stay with its add and are
        // uploaded once the add has succeeded.
        info->DataPath = path;
        info->Encoding = encoding;
        return;
    }
    TPendingInfo added;
    added.Type = PENDING_UPDATE;
    added.File.ID = fileID;
    added.DataPath = path;
    added.Encoding = encoding;
    m_mPending.SetAt(fileID, added);
}

unsigned char CIssueFilePendingEnum::ProcessPendingInfoData(TPendingInfo& info)
{
    // An entry without contents counts as a success. After an add, File.ID is the server's ID, so
    // the record has to be sent before its contents.
    return info.DataPath.empty() ? 0 : UpdateFileData(info.File.ID, info.DataPath, info.Encoding);
}

unsigned char CIssueFilePendingEnum::ProcessPendingInfo(TPendingInfo& info)
{
    unsigned char result = 1;
    switch (info.Type)
    {
    case PENDING_DELETE:
        return Delete(info.File.ID);
    case PENDING_UPDATE:
        result = Update(info.File);
        break;
    case PENDING_ADD:
    {
        // The server may well give the number the batch had made up for the record: whether
        // its stored record was read decides, not whether the ID changed.
        m_bReplyRecordRead = false;
        result = Add(info.File);
        // Without the stored record the server's ID is unknown, and an upload now would go out
        // under the provisional one.
        if (result == 0 && !m_bReplyRecordRead)
            return VRM::kResultClientFailure; // the stored record could not be read
        // From here on the server knows it: a retry updates, never adds again.
        if (result == 0)
            info.Type = PENDING_UPDATE;
        break;
    }
    default:
        return 1;
    }
    return result != 0 ? result : ProcessPendingInfoData(info);
}

unsigned char CIssueFilePendingEnum::CommitPending(unsigned int issueID)
{
    // The keys are collected first because the loop below removes and re-inserts entries, which
    // must not happen during a walk of the map.
    VCM::CArray<unsigned int> keys;
    unsigned int key = 0;
    TPendingInfo info;
    for (TARNIX::__POSITION* pos = m_mPending.GetStartPosition(); pos;)
    {
        m_mPending.GetNextAssoc(pos, key, info);
        keys.Add(key);
    }
    unsigned char result = 0;
    for (int i = 0; i < keys.GetCount(); ++i)
    {
        if (!m_mPending.Lookup(keys[i], info))
            continue;
        // The issue passed in replaces whatever the record held while it was pending.
        info.File.IssueID = issueID;
        const unsigned char sent = ProcessPendingInfo(info);
        // Removed under the old key, since an add may have changed the ID. If entry 16 is added as
        // 40 and its upload then fails, 16 goes and 40 is kept as an update.
        m_mPending.RemoveAt(keys[i]);
        if (sent != 0)
        {
            // Kept for the next save, under the server's ID once the server gave one.
            m_mPending.SetAt(info.File.ID, info);
            // One failure does not stop the loop; the remaining entries are still sent.
            result = 1;
        }
    }
    return result;
}

unsigned char CIssueFilePendingEnum::GetFileData(unsigned int fileID, const VCM::CString& path,
                                                 VFH::TEncoding encoding)
{
    TPendingInfo info;
    // With no local contents waiting, the server's copy is fetched instead.
    if (!m_mPending.Lookup(fileID, info) || info.DataPath.empty())
        return CIssueFileEnum::GetFileData(fileID, path, encoding);
    try
    {
        VFH::CFileReadStream in;
        VFH::CFileWriteStream out;
        if (!in.Open(info.DataPath.wc_str(), StreamFlags(encoding)) ||
            !out.Open(path.wc_str(), StreamFlags(encoding), 0))
            return 1;
        // Source and target encoding are the same on both streams, so the text is copied without a
        // change of encoding.
        in.SetEncoding(encoding, encoding);
        out.SetEncoding(encoding, encoding);
        // The copy begins with a byte-order mark exactly when the file does: the first read
        // tells, before anything is written.
        unsigned char block[kAttachmentBlock];
        size_t got = ReadBlock(in, block, sizeof block);
        out.AllowByteOrderMark(in.HadByteOrderMark());
        for (; got > 0; got = ReadBlock(in, block, sizeof block))
            out.Write(block, got);
        in.Close();
        // Closing puts the copy in place of the target; an exception before this leaves the target
        // as it was.
        out.Close();
        return 0;
    }
    catch (EBaseException&)
    {
        return 1;
    }
}

} // namespace TARNIX::VRO
