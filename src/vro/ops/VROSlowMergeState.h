#pragma once

// A slow merge: the server prepares a merge of changesets of a source stream into a
// destination stream (or the rollback of a changeset within its own stream), sends the
// client the changeset's items and every file revision the merge needs, and completes the
// merge once the client has sent back the merged result item by item. The repository view
// asks for it (BeginSlowMerge); the server makes its peer and this object (object type 46).
// The received data lives in a private temporary workspace, so that the remote integration
// engine treats the changeset like the one pending changeset of a workspace.
//
// Outgoing messages ("call": blocking, the reply begins with a result byte, 0 success):
// | code | kind    | body                                                                    |
// |------|---------|-------------------------------------------------------------------------|
// | 0    | call    | u32 destination stream, string last change reference, u32 source       |
// |      |         | stream, bool rollback, bool pass-through                                |
// | 1    | call    | string description of the merged changeset (BeginSubmitData)           |
// | 2    | call    | none (Finalise); after result 0 an optional string                     |
// | 3    | one-way | u32 item: file add taken                                                |
// | 4    | one-way | u32 item: file edit whose merged data follows as stream messages 5     |
// | 5    | stream  | data of the merged file (chunked, compressed from 2012.2)               |
// | 6    | one-way | 20-byte SHA-1 of the data sent as 5                                     |
// | 7    | one-way | u32 item: file edit taken without conflict (no data)                    |
// | 8    | one-way | u32 item: file delete taken                                             |
// | 9    | one-way | u32 item: folder add taken                                              |
// | 10   | one-way | none: failure notice, also the release of the server object            |
// | 11   | one-way | string change reference to merge (before Start, servers from 2009.2)    |
// | 12   | one-way | u32 item: folder delete taken                                           |
//
// Incoming messages:
// | code   | body                                                  | handling               |
// |--------|-------------------------------------------------------|------------------------|
// | 0      | -                                                     | failed on the server   |
// | 1      | -                                                     | download complete      |
// | 2      | -                                                     | ended by the server    |
// | 3      | string change ref, u32 parent ref, u32 (ignored),     | initial data: the      |
// |        | string client, string description, time stamp        | temporary workspace    |
// | 4      | u32 file, path, string type, int kind, int flag       | begin file add         |
// | 6      | u32 file, path, string type, int kind, int copy flag, | begin file edit        |
// |        | for kind 0 from 2009.2 when bytes remain: new path    |                        |
// | 8      | u32 file, path, string type, int kind, int flag       | begin file delete      |
// | 5,7,9  | 20-byte SHA-1 of the revision's data                  | end of the revision    |
// | 10     | byte block                                            | data of the revision   |
// | 11, 12 | u32 folder, path                                      | folder add, delete     |
// | 13-35, | report texts (table in the source)                    | one report each        |
// | 37-45  |                                                       |                        |
// | 36, 46-| -                                                     | message-target base    |
// Replies (code | 0x8000) always go to the base.
//
// The codes by name: the unnamed enumeration of CSlowMergeState (METHOD_..., MSG_...) for the
// messages sent, and for the messages received the table below, from which the enumeration
// CSlowMergeState::TRxCode, the dispatch, the report of each server message and the progress
// all come. One row per message, in code order: name, code, kind (CONTROL: handled in every
// state of the download; DOWNLOAD: stores into the download, refused before the initial data;
// PATH_REPORT: a path, reported with the row's message; REPORT: its own case in
// ReportServerMsg; BASE: to the message-target base), whether it moves the progress (STEP) or
// not (NONE), and the message reported (0: none).
#define TARNIX_SLOW_MERGE_RX_MESSAGES(X)                                                           \
    X(RX_FAILED, 0, CONTROL, NONE, 0)                                                              \
    X(RX_COMPLETE, 1, CONTROL, NONE, 0)                                                            \
    X(RX_ENDED, 2, CONTROL, NONE, 0)                                                               \
    X(RX_INITIAL_DATA, 3, CONTROL, NONE, 0)                                                        \
    X(RX_BEGIN_FILE_ADD, 4, DOWNLOAD, STEP, 0)                                                     \
    X(RX_END_FILE_ADD, 5, DOWNLOAD, NONE, 0)                                                       \
    X(RX_BEGIN_FILE_EDIT, 6, DOWNLOAD, STEP, 0)                                                    \
    X(RX_END_FILE_EDIT, 7, DOWNLOAD, NONE, 0)                                                      \
    X(RX_BEGIN_FILE_DELETE, 8, DOWNLOAD, STEP, 0)                                                  \
    X(RX_END_FILE_DELETE, 9, DOWNLOAD, NONE, 0)                                                    \
    X(RX_FILE_DATA, 10, DOWNLOAD, NONE, 0)                                                         \
    X(RX_FOLDER_ADD, 11, DOWNLOAD, STEP, 0)                                                        \
    X(RX_FOLDER_DELETE, 12, DOWNLOAD, STEP, 0)                                                     \
    X(RX_PATH_REPORT_13, 13, PATH_REPORT, NONE, 0x80000357)                                        \
    X(RX_PATH_REPORT_14, 14, PATH_REPORT, NONE, 0x80000358)                                        \
    X(RX_PATH_REPORT_15, 15, PATH_REPORT, NONE, 0x80000354)                                        \
    X(RX_PATH_REPORT_16, 16, PATH_REPORT, NONE, 0x80000355)                                        \
    X(RX_PATH_REPORT_17, 17, PATH_REPORT, NONE, 0x80000356)                                        \
    X(RX_PATH_REPORT_18, 18, PATH_REPORT, NONE, 0x400000fe)                                        \
    X(RX_PATH_REPORT_19, 19, PATH_REPORT, NONE, 0x400000fd)                                        \
    X(RX_REPORT_20, 20, REPORT, NONE, 0x8000033f)                                                  \
    X(RX_PATH_REPORT_21, 21, PATH_REPORT, NONE, 0x400000ee)                                        \
    X(RX_PATH_REPORT_22, 22, PATH_REPORT, NONE, 0x400000ef)                                        \
    X(RX_PATH_REPORT_23, 23, PATH_REPORT, NONE, 0x400000f0)                                        \
    X(RX_PATH_REPORT_24, 24, PATH_REPORT, NONE, 0x400000f1)                                        \
    X(RX_PATH_REPORT_25, 25, PATH_REPORT, NONE, 0x400000f2)                                        \
    X(RX_PATH_REPORT_26, 26, PATH_REPORT, NONE, 0x80000340)                                        \
    X(RX_PATH_REPORT_27, 27, PATH_REPORT, NONE, 0x80000341)                                        \
    X(RX_PATH_REPORT_28, 28, PATH_REPORT, NONE, 0x80000342)                                        \
    X(RX_REPORT_29, 29, REPORT, NONE, 0x80000343)                                                  \
    X(RX_REPORT_30, 30, REPORT, NONE, 0x80000344)                                                  \
    X(RX_PATH_REPORT_31, 31, PATH_REPORT, NONE, 0x80000345)                                        \
    X(RX_PATH_REPORT_32, 32, PATH_REPORT, NONE, 0x400000f3)                                        \
    X(RX_REPORT_33, 33, REPORT, NONE, 0x80000346)                                                  \
    X(RX_REPORT_34, 34, REPORT, NONE, 0x80000347)                                                  \
    X(RX_REPORT_35, 35, REPORT, NONE, 0xc0000005)                                                  \
    X(RX_TO_BASE_36, 36, BASE, NONE, 0)                                                            \
    X(RX_PATH_REPORT_37, 37, PATH_REPORT, NONE, 0x400000f5)                                        \
    X(RX_PATH_REPORT_38, 38, PATH_REPORT, NONE, 0x400000f6)                                        \
    X(RX_PATH_REPORT_39, 39, PATH_REPORT, NONE, 0x400000f7)                                        \
    X(RX_PATH_REPORT_40, 40, PATH_REPORT, NONE, 0x400000f8)                                        \
    X(RX_PATH_REPORT_41, 41, PATH_REPORT, NONE, 0x400000f9)                                        \
    X(RX_PATH_REPORT_42, 42, PATH_REPORT, NONE, 0x400000fa)                                        \
    X(RX_PATH_REPORT_43, 43, PATH_REPORT, NONE, 0x400000fb)                                        \
    X(RX_PATH_REPORT_44, 44, PATH_REPORT, NONE, 0x4000010b)                                        \
    X(RX_REPORT_45, 45, REPORT, NONE, 0x4000010e)
//
// A download is accepted only whole. It is refused, with a report and the failure notice
// (message 10, state failed), and nothing of it is kept, when:
//   1. any message 4 to 12, or 1, arrives before the initial data, or the initial data
//      arrives twice;
//   2. data or an end arrives with no revision begun, or message 1 arrives while a revision
//      is still open or one was left unfinished;
//   3. a handler fails in any way (its own report, or 0x80000065 for an exception);
//   4. the received digest differs from the data received;
//   5. the server says nothing about the merge for the method-call limit (unless the option
//      "NoTimeout" lifts it) while Start waits.
// The download transaction is committed by message 1 only; a failed download is rolled back
// by Cleanup.
//
// Revision slots of the temporary workspace database, (StreamID, Revision) under the file ID:
// | slot        | stream | revision | filled by                                         |
// |-------------|--------|----------|---------------------------------------------------|
// | incoming    | 1      | 1        | add kind 0, edit kind 0, delete kind 1            |
// | common base | 2      | 1        | edit kind 1                                       |
// | destination | 2      | 2        | edit kind 2                                       |
// | other       | 0      | 0        | any other kind (nothing reads it)                 |
// Change items ("citems") are numbered by the file or folder ID: item types 0 add, 1 edit,
// 3 delete, 2 folder add, 4 folder delete.
//
// The temporary folder: "Merge" (or "Merge-<hex>") in the base folder given to Start, made
// on the initial data with mode 0700 by one mkdir that fails on an existing name (another
// name is then tried), so nothing planted there is ever used. Only a folder this object made
// is removed again.
//
// Threads: handlers run inside whichever pump dispatches them (the waiting task, or the GUI's
// idle loop pumping the same connection; pumps are serialised). What the wait reads (state,
// sign of life, a cancel) is atomic.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMMessageTable.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMString.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMMsgTarget.h"
#include "vrw/VRWWorkspacePtr.h"

#include <atomic>
#include <memory>

namespace TARNIX::VDB
{
class CFileTable;
class CTransaction;
} // namespace TARNIX::VDB

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VRO
{

class CReposViewProxy;
struct TChange;

// Reported messages of the protocol.
constexpr TMsgID kMsgSlowMergeRollbackNeedsNewerServer = 0x40000104;
constexpr TMsgID kMsgSlowMergeRefused = 0x8000033a;
constexpr TMsgID kMsgSlowMergeFailed = 0x8000033b;
constexpr TMsgID kMsgSlowMergeServerFailed = 0x8000033c;
constexpr TMsgID kMsgSlowMergeCleanupFailed = 0x8000033d;
constexpr TMsgID kMsgSlowMergeCommitFailed = 0x8000033e;
constexpr TMsgID kMsgSlowMergeCancelled = 0x400000fc;
constexpr TMsgID kMsgSlowMergeHandlerFailed = 0x80000065;
constexpr TMsgID kMsgSlowMergeDone = 0xc0000004;
// Of the local store.
constexpr TMsgID kMsgSlowMergeAddFailed = 0x80000348;
constexpr TMsgID kMsgSlowMergeEditFailed = 0x80000349;
constexpr TMsgID kMsgSlowMergeDeleteFailed = 0x8000034a;
constexpr TMsgID kMsgSlowMergeDataWithoutRevision = 0x8000034b;
constexpr TMsgID kMsgSlowMergeDataFailed = 0x8000034c;
constexpr TMsgID kMsgSlowMergeDigestMismatch = 0x8000034d;
constexpr TMsgID kMsgSlowMergeEndWithoutRevision = 0x8000034e;
constexpr TMsgID kMsgSlowMergeEndFailed = 0x8000034f;
constexpr TMsgID kMsgSlowMergeFolderAddFailed = 0x80000350;
constexpr TMsgID kMsgSlowMergeFolderDeleteFailed = 0x80000378;
// Refusals of a download that is not whole (header comment), with the message code.
constexpr TMsgID kMsgSlowMergeOutOfOrder = 0x800003b8;
constexpr TMsgID kMsgSlowMergeIncomplete = 0x800003b9;
constexpr TMsgID kMsgSlowMergeSilent = 0x800003ba;
// The temporary folder could not be made (its path).
constexpr TMsgID kMsgSlowMergeNoFolder = 0x800003bb;

class CSlowMergeState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CSlowMergeState);

public:
    // The result byte of the server's reply to Finalise, where it is no failure.
    enum TFinaliseReply : unsigned char
    {
        FINALISE_MERGED = 0,  // merged
        FINALISE_NOTHING = 5, // nothing to merge
    };

    enum TState : int
    {
        STATE_DOWNLOADING = 0,
        STATE_DOWNLOADED = 1,
        STATE_FAILED = 2,
        STATE_ENDED = 3,
    };
    enum TWriteKind : int
    {
        WRITE_NONE = 0,
        WRITE_ADD = 1,
        WRITE_EDIT = 2,
        WRITE_DELETE = 3,
    };
    enum : unsigned short
    {
        METHOD_START = 0,
        METHOD_BEGIN_SUBMIT_DATA = 1,
        METHOD_FINALISE = 2,
        MSG_FILE_ADD = 3,
        MSG_FILE_EDIT = 4,
        MSG_FILE_EDIT_DATA = 5,
        MSG_FILE_EDIT_DIGEST = 6,
        MSG_FILE_EDIT_NO_CONFLICT = 7,
        MSG_FILE_DELETE = 8,
        MSG_FOLDER_ADD = 9,
        MSG_FAILURE = 10,
        MSG_CHANGE = 11,
        MSG_FOLDER_DELETE = 12,
    };
    // Codes of the messages received (TARNIX_SLOW_MERGE_RX_MESSAGES); higher ones go to the
    // message-target base.
    enum TRxCode : unsigned short
    {
#define TARNIX_SLOW_MERGE_RX_CODE(name, code, kind, progress, report) name = code,
        TARNIX_SLOW_MERGE_RX_MESSAGES(TARNIX_SLOW_MERGE_RX_CODE)
#undef TARNIX_SLOW_MERGE_RX_CODE
    };
    // The last code of the table.
    static constexpr unsigned short RX_LAST = RX_REPORT_45;
    // A received message's row of TARNIX_SLOW_MERGE_RX_MESSAGES.
    struct TRxMessage
    {
        enum TKind : unsigned char
        {
            CONTROL,     // handled in every state of the download
            DOWNLOAD,    // stores into the download
            PATH_REPORT, // a path, reported with the row's message
            REPORT,      // its own case in ReportServerMsg
            BASE,        // to the message-target base
        };
        enum TProgress : unsigned char
        {
            NONE,
            STEP, // the progress moves before the handler runs
        };
        unsigned short code;
        TKind kind;
        TProgress progress;
        TMsgID report;
    };
    // The row of a received code; null above RX_LAST.
    static const TRxMessage* FindRxMessage(unsigned short code);

    // Name of the temporary folder in the base folder.
    static constexpr const wchar_t* kFolderName = L"Merge";

    // Made by the connection for a create-object message of type 46.
    CSlowMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CSlowMergeState() override;

    // Set by the repository view right after the object was made; not counted.
    void SetReposViewProxy(CReposViewProxy* proxy)
    {
        m_pReposViewProxy = proxy;
    }
    CReposViewProxy* GetReposViewProxy() const
    {
        return m_pReposViewProxy;
    }

    // The base folder of the temporary folder; Start sets it (a download driven without Start,
    // as by the fuzz target, sets it here). Without one no temporary workspace is made.
    void SetTempBase(const VCM::CString& base);
    // One change to merge (message 11); before Start, for servers from 2009.2.
    void SendChange(const VCM::CString& changeRef);
    // Starts the merge and waits for the download; true when it completed whole.
    bool Start(const VCM::CString& tempBase, const unsigned int& dstStreamID,
               const VCM::CString& lastChangeRef, const unsigned int& srcStreamID, bool rollback,
               bool passThrough);
    // Message 10, then failed.
    void NotifyFailure();
    // Method call 1; true when the server accepts the upload.
    bool BeginSubmitData(const VCM::CString& description);
    void SendFileAdd(const unsigned int& item);
    // The stream's whole content, then its digest; the stream computes it while it is read.
    void SendFileEdit(const unsigned int& item, VFH::CReadStream* stream);
    void SendFileEditNoConflict(const unsigned int& item);
    void SendFileDelete(const unsigned int& item);
    void SendFolderAdd(const unsigned int& item);
    void SendFolderDelete(const unsigned int& item);
    // Method call 2: true for result 0 (reported with the server's text) and for 5.
    bool Finalise();
    // Message 10: the server object may go; the state stays.
    void Release();

    // The local store. A read stream on a revision slot, owned by the caller; null when the
    // slot holds nothing.
    VFH::CReadStream* GetReadStream(const unsigned int& streamID, const unsigned int& fileID,
                                    const unsigned int& revision);
    // The merged changeset as a changeset value.
    TChange GetChange();
    // A new reference to the temporary workspace; null before the initial data.
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspaceRef() const
    {
        return m_oWorkspace;
    }
    // Rolls back what was not committed and removes the temporary workspace with its folder.
    void Cleanup();

    int GetState() const
    {
        return m_nState.load();
    }
    // The temporary folder: chosen by Start, made on the initial data.
    const VCM::CTempDir& GetTempDir() const
    {
        return m_oTempDir;
    }
    unsigned int GetProgressCounter() const
    {
        return m_nProgress;
    }

    const wchar_t* GetTxMsgCodeText(unsigned short code) override;
    void OnRxMsg(VCM::CBuffer& msg) override;

private:
    void SendItem(unsigned short code, unsigned int item);
    // Pumps until the state leaves 0; false when the connection went or the server stayed
    // silent. Throws EProgressCancel for a cancel seen in a handler.
    bool Wait(bool progress);
    // A refused download: report (when id is not 0) and the failure notice.
    void Refuse(TMsgID id, unsigned short code);
    void HandleMsg(VCM::CBuffer& msg);
    void ReportServerMsg(VCM::CBuffer& msg);
    void OnServerFailed();
    void OnDownloadComplete();

    // Local store handlers, with the message after its header.
    void HandleInitialData(VCM::CBuffer& msg);
    void OnBeginFileAdd(VCM::CBuffer& msg);
    void OnBeginFileEdit(VCM::CBuffer& msg);
    void OnBeginFileDelete(VCM::CBuffer& msg);
    // What the three begin messages share; kind is 1 add, 2 edit, 3 delete.
    void BeginRevision(VCM::CBuffer& msg, int kind);
    // The steps of BeginRevision: the change item of a revision the server brings, the file
    // record it needs, the revision's record and open write stream, and (for an edit that
    // copies) the current revision's content written into it, false when it cannot be read.
    void AddIncomingItem(int kind, unsigned int fileID, const VCM::CFilePath& path,
                         const VCM::CFilePath& newPath, const VCM::CString& type);
    void EnsureFileRecord(unsigned int fileID);
    void OpenRevision(VDB::TFileRevRecord& rev);
    bool CopyCurrentRevision();
    void FinaliseWriteStream(VCM::CBuffer& msg);
    void OnFileData(VCM::CBuffer& msg);
    void OnAddFolder(VCM::CBuffer& msg);
    void OnDeleteFolder(VCM::CBuffer& msg);
    void AddFolderItem(VCM::CBuffer& msg, unsigned short type);
    // Makes the temporary folder (header comment); false when no name could be made.
    bool MakeTempFolder();
    // Drops an open write stream; a revision left unfinished marks the download incomplete.
    void DropWriteStream();

    CReposViewProxy* m_pReposViewProxy = nullptr;      // not counted; set by the view
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;     // the temporary workspace; null before 3
    VRW::CWorkspacePtr m_oWorkspacePtr;                // keeps its database attached until Cleanup
    std::unique_ptr<VDB::CTransaction> m_pTransaction; // the download; null before 3 and after 1
    // Table "file" opened to keep the keys it is given: its records carry the server's IDs.
    std::unique_ptr<VDB::CFileTable> m_pFileTable;
    std::atomic<int> m_nState{STATE_DOWNLOADING};      // a TState
    std::atomic<uint64_t> m_nMessages{0};              // messages handled: the wait's sign of life
    std::atomic<bool> m_bCancelled{false};             // a handler's progress update was cancelled
    int m_nOpenWriteKind = WRITE_NONE;                 // a TWriteKind: the revision arriving
    VCM::CBinaryData m_oData;                          // the last data block; the copy buffer
    std::unique_ptr<VFH::CWriteStream> m_pWriteStream; // the revision arriving; null when none
    VCM::CString m_strTempBase;                        // the base folder given to Start
    VCM::CTempDir m_oTempDir;                          // the temporary folder
    bool m_bFolderMade = false;                        // this object made m_oTempDir
    VDB::TFileRevRecord m_oCurrentRevision;            // the revision begun last
    bool m_bHaveCurrentRevision = false;               // m_oCurrentRevision was begun
    bool m_bIncomplete = false;                        // a revision was dropped unfinished
    bool m_bInitialData = false;                       // message 3 arrived
    VDB::TChangeRecord m_oChange;                      // the changeset being merged
    unsigned int m_nProgress = 0;                      // items begun; never reset
};

} // namespace TARNIX::VRO
