#pragma once

// The client half of the server's update operation (object type 27). The server creates it
// while the repository view's call 20 (BeginUpdate) waits; Start makes the start call and pumps
// the connection while every message the server streams is handed to the workspace's update
// proxy (VRWUpdateProxy.h), which writes it into one uncommitted transaction; Finalise commits
// it and ends the update with the server; Cleanup ends a failed one.
//
// Messages sent (one-way unless noted; fields big-endian):
//   0  call, no time limit: path (empty); u8 initial update; u32 last change reference;
//      servers 2005.4+: u32 head revisions only
//      reply: u8 result; on 0: u32 last parent change reference; u32 root folder ID; string
//      stream name; 2006.1+: u8 locked by us; 2006.2+: u16 file-type table version;
//      2010.1.4+: u32 stream-data ID, u32 stream type, string projects path
//   1  failure (once)                    2  end of the update
//   3  u32 folder ID to send again        4  u32 file ID to send again
//   5  path: a path map's source (2006.1+, before call 0)
//
// Messages received: 0 bind (u16 view handle, u32 workspace ID); 1 change; 2 change item;
// 3 change data (2005.1+: u8 delta); 4 end of item; 5 end of change; 6 folder; 7 folder
// revision with four listings and properties; 8 file; 9 file revision; 10 end of file
// revision; 11-13 begin full text / reverse delta / forward delta (2007.3+: u32 file, u32
// revision); 14 data block; 15 end of data; 16 failed; 17 complete; 18 finalised; 19 progress
// total; 20 required issue types; 21/22 missing folder/file; 23/24 status and ignore paths;
// 25 rejected changeset; 26 text; 27/28 pending-review resets; 29/35 file/folder mapping;
// 30-34 rejected items; 36/37 change and issue integrations; 41 two numbers; 38-40 ignored;
// above 41 to the method-call machinery.
//
// Protocol rules this side holds the server to (a breach fails the update once):
//   1. Message 0 binds once: a second one, a handle that is not a repository view, or a
//      workspace other than the one BeginUpdate named is refused.
//   2. Rejected items (30-34) need the local changeset of a message 25 before them.
//   3. Nothing but 18 may follow 17 and nothing at all may follow 18; data after the end
//      never reaches the released update proxy.
//   4. Paths of rejected items are plain items ("..", separators, the database folder are
//      refused), since they become disk paths.
// A change item or a listing entry whose name no workspace holds breaks no rule: the update proxy
// leaves it out and the update goes on (VRWRefusedItems.h).
//
// The codes by name: CUpdateState::TTxCode for the messages sent, and for the messages
// received the table below, from which the enumeration CUpdateState::TRxCode, the handler of
// each message, the guard of the update proxy and the reports of a failed handler all come.
// One row per message, in code order: name, code, handler (none: not handed to a handler),
// whether the handler needs the update proxy Start took (PROXY) or not (ANY), who reports an
// exception the handler throws and with which message (DISPATCH: the dispatcher, HANDLER: the
// handler, naming the change or path; THROW: none, it goes on to OnRxMsg as a protocol failure),
// and the progress a handled message makes (CHANGE: one of the changes, ITEM: one of the items,
// BLOCK: the bar moves, NONE).
#define TARNIX_UPDATE_RX_MESSAGES(X)                                                               \
    X(RX_BIND, 0, &CUpdateState::OnBind, ANY, THROW, 0, NONE)                                      \
    X(RX_CHANGE, 1, &CUpdateState::OnChange, PROXY, HANDLER, 0x8000000d, CHANGE)                   \
    X(RX_CHANGE_ITEM, 2, &CUpdateState::OnChangeItem, PROXY, HANDLER, 0x8000001c, CHANGE)          \
    X(RX_CHANGE_DATA, 3, &CUpdateState::OnChangeData, PROXY, DISPATCH, 0x8000001e, CHANGE)         \
    X(RX_END_OF_ITEM, 4, &CUpdateState::OnEndOfItem, PROXY, DISPATCH, 0x80000027, CHANGE)          \
    X(RX_END_OF_CHANGE, 5, &CUpdateState::OnEndOfChange, PROXY, THROW, 0, CHANGE)                  \
    X(RX_FOLDER, 6, &CUpdateState::OnFolder, PROXY, DISPATCH, 0x80000029, ITEM)                    \
    X(RX_FOLDER_REVISION, 7, &CUpdateState::OnFolderRevision, PROXY, DISPATCH, 0x8000002c, ITEM)   \
    X(RX_FILE, 8, &CUpdateState::OnFile, PROXY, DISPATCH, 0x8000002d, ITEM)                        \
    X(RX_FILE_REVISION, 9, &CUpdateState::OnFileRevision, PROXY, DISPATCH, 0x8000002e, ITEM)       \
    X(RX_END_OF_FILE_REVISION, 10, &CUpdateState::OnEndOfFileRevision, PROXY, DISPATCH,            \
      0x80000031, ITEM)                                                                            \
    X(RX_FULL_TEXT, 11, &CUpdateState::OnFullText, PROXY, DISPATCH, 0x80000033, NONE)              \
    X(RX_REVERSE_DELTA, 12, &CUpdateState::OnReverseDelta, PROXY, DISPATCH, 0x80000035, NONE)      \
    X(RX_FORWARD_DELTA, 13, &CUpdateState::OnForwardDelta, PROXY, DISPATCH, 0x80000037, NONE)      \
    X(RX_DATA_BLOCK, 14, &CUpdateState::OnDataBlock, PROXY, DISPATCH, 0x80000038, BLOCK)           \
    X(RX_END_OF_DATA, 15, &CUpdateState::OnEndOfData, PROXY, DISPATCH, 0x80000039, NONE)           \
    X(RX_FAILED, 16, &CUpdateState::OnFailed, ANY, THROW, 0, NONE)                                 \
    X(RX_COMPLETE, 17, &CUpdateState::OnComplete, ANY, THROW, 0, NONE)                             \
    X(RX_FINALISED, 18, nullptr, ANY, THROW, 0, NONE)                                              \
    X(RX_PROGRESS_TOTAL, 19, &CUpdateState::OnProgressTotal, ANY, THROW, 0, NONE)                  \
    X(RX_REQUIRED_ISSUE_TYPES, 20, &CUpdateState::OnRequiredIssueTypes, ANY, THROW, 0, NONE)       \
    X(RX_MISSING_FOLDER, 21, &CUpdateState::OnMissingFolder, PROXY, DISPATCH, 0x80000243, ITEM)    \
    X(RX_MISSING_FILE, 22, &CUpdateState::OnMissingFile, PROXY, DISPATCH, 0x80000236, ITEM)        \
    X(RX_STATUS_PATHS, 23, &CUpdateState::OnStatusPaths, PROXY, THROW, 0, NONE)                    \
    X(RX_IGNORE_PATHS, 24, &CUpdateState::OnIgnorePaths, PROXY, THROW, 0, NONE)                    \
    X(RX_REJECTED_CHANGESET, 25, &CUpdateState::OnRejectedChangeset, ANY, THROW, 0, NONE)          \
    X(RX_TEXT, 26, &CUpdateState::OnText, ANY, THROW, 0, NONE)                                     \
    X(RX_RESET_PENDING_FILE, 27, &CUpdateState::OnResetPendingFile, PROXY, THROW, 0, NONE)         \
    X(RX_RESET_PENDING_FOLDER, 28, &CUpdateState::OnResetPendingFolder, PROXY, THROW, 0, NONE)     \
    X(RX_FILE_MAPPING, 29, &CUpdateState::OnFileMapping, PROXY, THROW, 0, NONE)                    \
    X(RX_REJECTED_EDIT, 30, &CUpdateState::OnRejectedEdit, ANY, THROW, 0, NONE)                    \
    X(RX_REJECTED_ADD_FILE, 31, &CUpdateState::OnRejectedAddFile, ANY, THROW, 0, NONE)             \
    X(RX_REJECTED_DELETE_FILE, 32, &CUpdateState::OnRejectedDeleteFile, ANY, THROW, 0, NONE)       \
    X(RX_REJECTED_ADD_FOLDER, 33, &CUpdateState::OnRejectedAddFolder, ANY, THROW, 0, NONE)         \
    X(RX_REJECTED_DELETE_FOLDER, 34, &CUpdateState::OnRejectedDeleteFolder, ANY, THROW, 0, NONE)   \
    X(RX_FOLDER_MAPPING, 35, &CUpdateState::OnFolderMapping, PROXY, THROW, 0, NONE)                \
    X(RX_CHANGE_INTEG, 36, &CUpdateState::OnChangeInteg, ANY, THROW, 0, NONE)                      \
    X(RX_ISSUE_INTEG, 37, &CUpdateState::OnIssueInteg, ANY, THROW, 0, NONE)                        \
    X(RX_IGNORED_38, 38, nullptr, ANY, THROW, 0, NONE)                                             \
    X(RX_IGNORED_39, 39, nullptr, ANY, THROW, 0, NONE)                                             \
    X(RX_IGNORED_40, 40, nullptr, ANY, THROW, 0, NONE)                                             \
    X(RX_NUMBERS, 41, &CUpdateState::OnNumbers, ANY, THROW, 0, NONE)

#include "vcm/VCMArray.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vrm/VRMMsgTarget.h"
#include "vrw/VRWWorkspacePtr.h"

#include <chrono>

namespace TARNIX::VCM
{
class CBuffer;
class CFilePath;
} // namespace TARNIX::VCM

namespace TARNIX::VRW
{
class CUpdateProxy;
class CChangeProxy;
class CWorkspace;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

class CReposView;

class CUpdateState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CUpdateState);

public:
    enum TState : int
    {
        STATE_RUNNING = 0,
        STATE_COMPLETE = 1, // the server has sent all data
        STATE_FAILED = 2,
        STATE_FINALISED = 3, // the server confirmed the end
    };

    // Codes of the messages sent (the table above).
    enum TTxCode : unsigned short
    {
        TX_START = 0,        // the call that starts the download
        TX_FAILURE = 1,      // the update failed (once)
        TX_END = 2,          // the end of the update
        TX_FOLDER_AGAIN = 3, // u32 folder ID to send again
        TX_FILE_AGAIN = 4,   // u32 file ID to send again
        TX_PATH_MAP = 5,     // path: a path map's source
    };

    // Codes of the messages received (TARNIX_UPDATE_RX_MESSAGES); higher ones go to the
    // method-call machinery.
    enum TRxCode : unsigned short
    {
#define TARNIX_UPDATE_RX_CODE(name, code, handler, needs, reporter, failure, progress) name = code,
        TARNIX_UPDATE_RX_MESSAGES(TARNIX_UPDATE_RX_CODE)
#undef TARNIX_UPDATE_RX_CODE
    };

    CUpdateState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CUpdateState() override;

    // The download; true when the state is complete.
    bool Start();
    bool BeginProcessing();
    // The steps of BeginProcessing: the workspace's update proxy (false, reported, without
    // one); the path maps told to the server (from 2006.1); the progress opened; the start's
    // reply read (false, reported, when the server refused the update).
    bool PrepareUpdateProxy();
    void SendPathMaps();
    void BeginUpdateProgress();
    bool ReadStartReply(VCM::CBuffer& reply);
    void SendMissingFolderFiles();
    // Tells the server of the failure, once.
    void NotifyFailure();
    void InitialisePendingChanges(const VCM::CString& description);
    // True only when the update was committed and the server confirmed its end. A download
    // that failed, user folders that cannot be copied and a rejected changeset that cannot be
    // recorded commit nothing (the server hears of the failure); a connection lost while the
    // confirmation is awaited leaves the committed update in place and answers false.
    bool Finalise();
    // Ends a failed update with the server.
    void Cleanup(bool);
    // Takes only the workspace's own changesets: the first changeset that is not its own ends
    // the update as failed, quietly, with nothing of it kept (ForeignChangeSeen then answers
    // true). An update that brings in a submit's own revisions without the changes of others.
    void SetOwnChangesOnly(bool only)
    {
        m_bOwnChangesOnly = only;
    }
    bool ForeignChangeSeen() const
    {
        return m_bForeignChange;
    }
    // Drops the workspace and both proxies at once, discarding what was not committed; the
    // object itself goes with its last reference.
    void CancelChangesAndDelete();

    void OnRxMsg(VCM::CBuffer& msg) override;

    TState GetState() const
    {
        return m_eState;
    }
    const VRW::CWorkspacePtr& GetWorkspace() const
    {
        return m_workspace;
    }
    unsigned int GetProgressDone() const
    {
        return m_nProgressDone;
    }
    unsigned int GetProgressTotal() const
    {
        return m_nProgressTotal;
    }
    unsigned int GetBytesReceived() const
    {
        return m_nBytesReceived;
    }

    // The workspace that BeginUpdate names while its call waits (one per thread).
    static VRW::CWorkspace* GetPendingWorkspace();

    // The arguments of the transfer summary: size, seconds and rate texts for bytes received
    // in the milliseconds given.
    static void FormatTransfer(unsigned int bytes, long long milliseconds, VCM::CString& size,
                               VCM::CString& seconds, VCM::CString& rate);

private:
    // Binds a state without a server, for the replay of recorded traffic.
    friend class CUpdateStateReplay;
    friend class CReposView;
    static void SetPendingWorkspace(VRW::CWorkspace* workspace);

    // A received message's row of TARNIX_UPDATE_RX_MESSAGES.
    struct TRxMessage
    {
        enum TNeeds : unsigned char
        {
            ANY,   // the handler runs without the update proxy
            PROXY, // the update proxy must be there: without it the message breaks the protocol
        };
        enum TReporter : unsigned char
        {
            THROW,    // an exception goes on to OnRxMsg (a protocol failure)
            DISPATCH, // Dispatch reports it with m_nFailure and fails the update
            HANDLER,  // the handler reports it with m_nFailure and what it names
        };
        enum TProgress : unsigned char
        {
            NONE,
            CHANGE, // one of the changes (IncrementChangeProgress)
            ITEM,   // one of the items (IncrementProgress)
            BLOCK,  // the bar moves, nothing is counted (PingProgress)
        };

        unsigned short m_nCode;
        // False: the update fails (at once, or already did). Null: the message is not handed to
        // a handler (OnRxMsg takes it, or nobody).
        bool (CUpdateState::*m_pfnHandler)(VCM::CBuffer& msg);
        TNeeds m_eNeeds;
        TReporter m_eReporter;
        unsigned int m_nFailure; // reported with an exception of the handler; 0 for THROW
        TProgress m_eProgress;   // once the handler returned true
    };
    static const TRxMessage s_aRxMessages[];
    // The row of a received code; null above the table.
    static const TRxMessage* FindRxMessage(unsigned short code);

    void Dispatch(const TRxMessage& message, VCM::CBuffer& msg);
    // The handlers of TARNIX_UPDATE_RX_MESSAGES, in its order.
    bool OnBind(VCM::CBuffer& msg);
    bool OnChange(VCM::CBuffer& msg);
    bool OnChangeItem(VCM::CBuffer& msg);
    bool OnChangeData(VCM::CBuffer& msg);
    bool OnEndOfItem(VCM::CBuffer& msg);
    bool OnEndOfChange(VCM::CBuffer& msg);
    bool OnFolder(VCM::CBuffer& msg);
    bool OnFolderRevision(VCM::CBuffer& msg);
    bool OnFile(VCM::CBuffer& msg);
    bool OnFileRevision(VCM::CBuffer& msg);
    bool OnEndOfFileRevision(VCM::CBuffer& msg);
    bool OnFullText(VCM::CBuffer& msg);
    bool OnReverseDelta(VCM::CBuffer& msg);
    bool OnForwardDelta(VCM::CBuffer& msg);
    bool OnDataBlock(VCM::CBuffer& msg);
    bool OnEndOfData(VCM::CBuffer& msg);
    bool OnFailed(VCM::CBuffer& msg);
    bool OnComplete(VCM::CBuffer& msg);
    bool OnProgressTotal(VCM::CBuffer& msg);
    bool OnRequiredIssueTypes(VCM::CBuffer& msg);
    bool OnMissingFolder(VCM::CBuffer& msg);
    bool OnMissingFile(VCM::CBuffer& msg);
    bool OnStatusPaths(VCM::CBuffer& msg);
    bool OnIgnorePaths(VCM::CBuffer& msg);
    bool OnRejectedChangeset(VCM::CBuffer& msg);
    bool OnText(VCM::CBuffer& msg);
    bool OnResetPendingFile(VCM::CBuffer& msg);
    bool OnResetPendingFolder(VCM::CBuffer& msg);
    bool OnFileMapping(VCM::CBuffer& msg);
    bool OnRejectedEdit(VCM::CBuffer& msg);
    bool OnRejectedAddFile(VCM::CBuffer& msg);
    bool OnRejectedDeleteFile(VCM::CBuffer& msg);
    bool OnRejectedAddFolder(VCM::CBuffer& msg);
    bool OnRejectedDeleteFolder(VCM::CBuffer& msg);
    bool OnFolderMapping(VCM::CBuffer& msg);
    bool OnChangeInteg(VCM::CBuffer& msg);
    bool OnIssueInteg(VCM::CBuffer& msg);
    bool OnNumbers(VCM::CBuffer& msg);
    // Shared by the handlers of 11-13 and of 30-34.
    bool BeginRevisionData(TRxCode code, VCM::CBuffer& msg);
    void OnRejectedItem(TRxCode code, VCM::CBuffer& msg);
    // A path from the server that becomes a disk path: false (reported, failed) when an item
    // is not a plain name.
    bool CheckPath(const VCM::CFilePath& path);
    void IncrementChangeProgress();
    void IncrementProgress();
    void PingProgress();
    bool IsAtLeast(int major, int minor, int patch = 0);
    void SendEmpty(unsigned short code);
    void SendID(unsigned short code, unsigned int id);
    void Report(unsigned int id, const VCM::CString& a1 = VCM::CString(),
                const VCM::CString& a2 = VCM::CString());
    void ReportTransfer();
    void UpdateMappingRecord();
    // The steps of Finalise: the update readied in its transaction (file types brought in
    // line, the transfer reported, the stream's settings, a first update's user folders),
    // false when the user folders could not be made (reported); the streams and path maps
    // brought up to date and the transaction committed with the rejected changeset's items,
    // false when either commit fails; then the end sent and the server's answer waited for.
    bool ReadyUpdateForCommit(VRW::CUpdateProxy& up);
    bool CommitUpdate(VRW::CUpdateProxy& up);
    void AwaitServerEnd(VRM::IConnectionProxyBase* proxy);
    void EndProgress();
    void DropReferences();

    VCM::TObjectInvokeRef<CReposView> m_oView;               // bound by message 0
    TState m_eState = STATE_RUNNING;                         // see TState
    VRW::CWorkspacePtr m_workspace;                          // bound by message 0
    VRW::CWorkspace* m_pExpectedWorkspace = nullptr;         // the one BeginUpdate named
    bool m_bBound = false;                                   // message 0 was taken
    VCM::TObjectInvokeRef<VRW::CUpdateProxy> m_oUpdateProxy; // taken at the start
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_oChangeProxy; // made for a rejected changeset
    unsigned int m_nLastParentRef = 0;                       // from the start reply
    unsigned int m_nRootFolderID = 0;                        // from the start reply; 0: none
    VCM::CString m_strStreamName;                            // from the start reply
    unsigned int m_nStreamDataID = 0;                        // 2010.1.4+, else 0
    unsigned int m_nStreamType = 6;                          // 2010.1.4+, else 6
    VCM::CString m_strProjectsPath;                          // 2010.1.4+, else empty
    bool m_bLockedByUs = false;                              // 2006.1+, else false
    unsigned short m_nMIMEVersion = 0;                       // 2006.2+: the server's
    bool m_bMIMEVersionSent = false;                         // the reply carried one
    VDB::CChangeIntegrations m_oIntegrations;                // for the next changeset
    VCM::CArray<unsigned int> m_aRequiredIssueTypes;         // from message 20
    VCM::CString m_strRejectedChangeID;                      // empty: none could be made
    bool m_bRejectedChangeset = false;                       // a message 25 came
    VCM::CIdentity m_oRejectedIdentity;                      // of the last reset
    unsigned int m_nLastResetFileID = 0;                     // of the last message 27
    unsigned int m_nProgressDone = 0;                        // progress counters
    unsigned int m_nProgressTotal = 0;                       // from message 19
    unsigned int m_nChangeMessagesCounted = 0;               // when weighted
    unsigned int m_nWeightedChangeCount = 0;                 // N of message 19
    bool m_bWeighted = false;                                // message 19 carried N
    bool m_bTotalKnown = false;                              // 2006.4+
    bool m_bInitialUpdate = false;                           // the initial update is not done
    std::chrono::steady_clock::time_point m_tStart;          // download start
    std::chrono::steady_clock::time_point m_tLastText;       // the progress text's last change
    VCM::CString m_strProgressTitle;                         // the download's step text
    bool m_bStarted = false;                                 // m_tStart is set
    unsigned int m_nBytesReceived = 0;                       // while not failed
    bool m_bProgressOpen = false;                            // the download progress is begun
    bool m_bOwnChangesOnly = false;                          // SetOwnChangesOnly
    bool m_bForeignChange = false;                           // another's changeset came
};

} // namespace TARNIX::VRO
