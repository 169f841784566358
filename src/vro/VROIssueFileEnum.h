#pragma once

// The attachments of one issue (a generic record list) with the upload and download of their
// contents, and the pending variant (object type 36) that collects changes while an issue
// form is open and sends them when it is saved.
//
// Record: ID u32, IssueID u32, Name string, MIMEType string. The request's filter set
// carries the issue ID.
//
// Contents messages besides the generic list's:
// | direction   | code | kind        | body                         | meaning                   |
// |-------------|------|-------------|------------------------------|---------------------------|
// | to server   | 5    | one-way     | attachment u32               | new contents follow       |
// | to server   | 6    | one-way     | byte block, 1-1024 bytes     | one block of them         |
// | to server   | 7    | method call | empty                        | all sent; reply: result   |
// | to server   | 8    | one-way     | attachment u32               | send me the contents      |
// | from server | 3    |             | byte block                   | one block of the contents |
// | from server | 4    |             | none                         | the contents are complete |
// | from server | 5    |             | none                         | they cannot be sent       |
//
// Upload rules:
// 1. Blocks are what the file gives after conversion to UTF-8 (binary files as they are):
//    1024 bytes each, the last one shorter, none for an empty file; call 7 follows the last.
// 2. The list is the connection's bulk-transfer object only while its upload runs, and is
//    unregistered on every way out. The pump reads the file in upload state 0 only and never
//    re-enters itself.
// 3. An upload that could not run (no connection, unreadable file) answers 1 without call 7.
// Download rules:
// 4. The contents go to a file beside the target, which takes its place only when the server
//    said they are complete and every block was written; otherwise the target is untouched.
// Pending rules:
// 5. An attachment added and deleted within one batch leaves no entry: its provisional ID is
//    never sent.
// 6. CommitPending drops every entry once it was sent successfully; failed ones stay for the
//    next save.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMMap.h"
#include "vro/VROEnumBase.h"

#include <memory>

namespace TARNIX::VFH
{
class CFileReadStream;
class CFileWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRO
{

struct TIssueFile
{
    unsigned int ID = 0;      // given by the server; provisional in a pending batch
    unsigned int IssueID = 0; // the issue it belongs to
    VCM::CString Name;
    VCM::CString MIMEType;
};

enum TIssueFileMsg : unsigned short
{
    ISSUE_FILE_MSG_UPLOAD = 5,
    ISSUE_FILE_MSG_BLOCK = 6,
    ISSUE_FILE_CALL_UPLOADED = 7,
    ISSUE_FILE_MSG_DOWNLOAD = 8,
    ISSUE_FILE_MSG_DATA = 3,
    ISSUE_FILE_MSG_DATA_END = 4,
    ISSUE_FILE_MSG_DATA_FAILED = 5,
};

// Reports of the transfers.
constexpr unsigned int kMsgAttachmentUnreadable = 0x80000293;
constexpr unsigned int kMsgAttachmentUploadLost = 0x80000294;
constexpr unsigned int kMsgAttachmentTargetUnwritable = 0x80000365;
constexpr unsigned int kMsgAttachmentDownloadFailed = 0x80000366;
constexpr unsigned int kMsgAttachmentDownloadLost = 0x80000367;
constexpr unsigned int kMsgAttachmentDownloadError = 0x80000368;

// Largest block of contents in one message.
constexpr size_t kAttachmentBlock = 1024;

class CIssueFileEnum : public CEnumBase<TIssueFile>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueFileEnum);

public:
    CIssueFileEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CIssueFileEnum() override;

    using CEnumBase<TIssueFile>::GetFirst;
    // Another issue than the one listed makes the list fetch again.
    bool GetFirst(unsigned int issueID, TIssueFile& file, unsigned int& pos);
    unsigned int GetIssueID() const { return m_nIssueID; }

    unsigned char UpdateFileData(unsigned int fileID, const VCM::CString& path,
                                 VFH::TEncoding encoding);
    virtual unsigned char GetFileData(unsigned int fileID, const VCM::CString& path,
                                      VFH::TEncoding encoding);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TIssueFile& rec) override;
    bool PopulateTypeFromMsg(TIssueFile& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TIssueFile& rec) override { return rec.ID; }
    void GetFilterSet(VDB::CFilterSet& filter) override;
    bool OnQueueData() override;

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    enum TTransfer
    {
        TRANSFER_RUNNING = 0,   // upload under way
        TRANSFER_RECEIVING = 1, // download under way
        TRANSFER_DONE = 3,
        TRANSFER_FAILED = 4,
    };
    void Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2 = VCM::CString());
    void ReportException(EBaseException& e, unsigned int id, const VCM::CString& a1);

    unsigned int m_nIssueID = 0;                         // the issue listed
    int m_nDownload = 0;                                 // TTransfer of the download; 0 none
    std::unique_ptr<VFH::CFileWriteStream> m_pWrite;     // the download's target
    int m_nUpload = TRANSFER_DONE;                       // TTransfer of the upload
    VCM::CString m_strUploadPath;                        // the file being uploaded
    VFH::TEncoding m_eUploadEncoding = VFH::ENC_UNKNOWN; // its encoding
    std::unique_ptr<VFH::CFileReadStream> m_pRead;       // open while its blocks are sent
    VCM::CBinaryData m_oBlock;                           // the block being sent
    bool m_bInQueueData = false;                         // OnQueueData is running (rule 2)

protected:
    bool m_bReplyRecordRead = false; // the last reply's stored record was read
};

class CIssueFilePendingEnum : public CIssueFileEnum
{
    wxDECLARE_ABSTRACT_CLASS(CIssueFilePendingEnum);

public:
    enum TPendingType
    {
        PENDING_NONE = 0,
        PENDING_ADD = 1,
        PENDING_UPDATE = 2,
        PENDING_DELETE = 3,
    };
    struct TPendingInfo
    {
        TPendingType Type = PENDING_NONE;
        TIssueFile File;                            // only ID set for deletes and data updates
        VCM::CString DataPath;                      // contents to upload; empty none
        VFH::TEncoding Encoding = VFH::ENC_UNKNOWN; // of that file
    };

    CIssueFilePendingEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void BeginPending();
    // Gives file the next provisional ID.
    void AddPending(TIssueFile& file);
    void UpdatePending(const TIssueFile& file);
    void DeletePending(unsigned int fileID);
    void UpdateFileDataPending(unsigned int fileID, const VCM::CString& path,
                               VFH::TEncoding encoding);
    // 0 when every entry was sent, 1 when one failed (rule 6).
    unsigned char CommitPending(unsigned int issueID);
    bool HasPendingChanges() const { return m_mPending.GetCount() > 0; }
    unsigned int GetNextFileID();
    // Contents chosen locally and not yet sent are copied from their file.
    unsigned char GetFileData(unsigned int fileID, const VCM::CString& path,
                              VFH::TEncoding encoding) override;

    unsigned char ProcessPendingInfo(TPendingInfo& info);
    unsigned char ProcessPendingInfoData(TPendingInfo& info);

private:
    VCM::CMap<unsigned int, TPendingInfo> m_mPending; // by attachment ID
    unsigned int m_nNextFileID = 0;                   // 0 until computed for the batch
};

} // namespace TARNIX::VRO
