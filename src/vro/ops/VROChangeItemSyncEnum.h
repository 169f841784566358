#pragma once

// The client half of the server's long-lived change-item synchronisation object (object type
// 37): one per repository view, kept by the view. It pushes a workspace's queued change-item
// actions, the items and contents of a shelveset and shelveset requests to the server, and
// pulls the locks, client names and out-of-date files that the server knows of.
//
// Push (sent; method calls are answered by a result byte, 0 success):
// | code | kind | fields                                                                    |
// |------|------|---------------------------------------------------------------------------|
// | 13   | call | u32 stream, identity connection, identity workspace database, path first  |
// |      |      | root, bool shelving (2011.1); servers 2006.2 on; older ones get message 0  |
// | 1    | msg  | string change, string description, u8 action                              |
// | 2    | msg  | string change, u32 item, u8 action, u16 type, u32 lock flags, u32 file,   |
// |      |      | u32 folder, path, path rename, string type, u32 latest integrated revision|
// | 11   | msg  | string change, u32 item: a shelved item without content                   |
// | 6    | msg  | u32 latest integrated revision, u8 delta, string change, u32 item         |
// | 7    | msg  | one block of at most 1024 bytes of the content or of its delta            |
// | 8    | msg  | the content is complete                                                   |
// | 3    | call | end of the push                                                           |
// | 9    | call | string change, u8 revert; reply u8, u32 shelveset (2010.1.4)              |
// Content goes under the connection's bulk-transfer pacing: the queue is primed until it holds
// enough, then the connection asks for the next block whenever it drains.
//
// Pull and requests (sent): 4 lock pull (u32 stream, identity workspace database, u32 config
// properties 12, 13, u32 value, u32 config property 15, bool force); 14 out-of-date files (u32
// stream, u32 change reference, identity client, identity workspace database); 16 delete
// reviewed reviews (2008.1); calls 5, 10, 12 with a u32 changeset (delete current changeset,
// delete shelveset, give up its ownership) and 15 reset the server's locks (2007.3, no limit).
//
// Received (each sets the last receive time):
// | code | fields                                     | handling                              |
// |------|--------------------------------------------|---------------------------------------|
// | 0    | identity client, identity ws, u32 file, u8 lock type, u16 action | a lock (pull)   |
// | 1    | identity, string, string                   | a client's name (pull)                |
// | 2    | u32 a, u32 b, u32 c (2007.3; else c = 1)   | end of the locks                      |
// | 3    | string                                     | 0x800002a6                            |
// | 4-6  | string, u32, u32, path                     | 0x800002a7 .. 0x800002a9 with the path|
// | 7, 9 | u32 file                                   | queue the file's item again (pull)    |
// | 8    | -                                          | ignored                               |
// | 10   | string, u32, u32, path, bool               | 0x800002d7 (true) or 0x400000ca       |
// | 11   | u32 change reference                       | end of the out-of-date files          |
// | 12   | u32 value, u32 count, count x u32 file     | out-of-date files (request)           |
// | 13   | -                                          | reset other workspaces' locks (pull)  |
// | 14   | string, string                             | change accepted                       |
// | 15   | string, string                             | change rejected                       |
// | 16   | -                                          | the request failed (0x80000370)       |
// Messages marked (pull) or (request) count only while such a request waits; a failing
// handler (0x8000035b) or message 16 fails the request once, and what follows is ignored.
//
// The codes by name: CChangeItemSyncEnum::TTxCode for the messages sent (push, pull and
// requests), CChangeItemSyncEnum::TRxCode for the messages received.
//
// A lock pull never reverts the user's work: a file another client has locked exclusively
// while this one changes it is reported (0x800002aa) and keeps its change.

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMMsgTarget.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TARNIX::VRW
{
class CChangeProxy;
class CWSDatabase;
class CWorkspace;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

class CReposView;

class CChangeItemSyncEnum : public VRM::CMsgTarget, public VRW::IChangeItemSync
{
    wxDECLARE_ABSTRACT_CLASS(CChangeItemSyncEnum);

public:
    // Request status: waiting, done, failed.
    enum TStatus : int
    {
        STATUS_WAITING = 0,
        STATUS_DONE = 1,
        STATUS_FAILED = 2,
    };
    // One item's content transfer.
    enum TTransferState : int
    {
        TRANSFER_STARTED = 0,
        TRANSFER_SENDING = 1,
        TRANSFER_QUEUED = 2,
        TRANSFER_FAILED = 3,
    };
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        MSG_BEGIN_PUSH_OLD = 0,       // the push begins (servers before 2006.2)
        MSG_CHANGE = 1,               // string change, string description, u8 action
        MSG_CHANGE_ITEM = 2,          // one change item
        METHOD_FINALISE_PUSH = 3,     // call: end of the push
        MSG_PULL_LOCKS = 4,           // the lock pull
        METHOD_DELETE_CURRENT = 5,    // call: u32 changeset, delete the current changeset
        MSG_ITEM_DATA_BEGIN = 6,      // an item's content begins
        MSG_ITEM_DATA = 7,            // one block of the content or of its delta
        MSG_ITEM_DATA_END = 8,        // the content is complete
        METHOD_UPDATE_SHELVESET = 9,  // call: string change, u8 revert
        METHOD_DELETE_SHELVESET = 10, // call: u32 changeset
        MSG_SHELVE_ITEM = 11,         // string change, u32 item: a shelved item without content
        METHOD_REMOVE_OWNERSHIP = 12, // call: u32 changeset, give up its ownership
        METHOD_BEGIN_PUSH = 13,       // call: the push begins (2006.2 on)
        MSG_FIND_OUT_OF_DATE = 14,    // the out-of-date files
        METHOD_RESET_LOCKS = 15,      // call: reset the server's locks (2007.3)
        MSG_DELETE_REVIEWED = 16,     // delete reviewed reviews (2008.1)
    };
    // Codes of the messages received; higher ones go to the base.
    enum TRxCode : unsigned short
    {
        RX_LOCK = 0,                // a lock (pull)
        RX_CLIENT_NAME = 1,         // a client's name (pull)
        RX_END_LOCKS = 2,           // end of the locks
        RX_SERVER_TEXT = 3,         // string, reported
        RX_SERVER_PATH_1 = 4,       // 4-6: string, u32, u32, path, reported
        RX_SERVER_PATH_2 = 5,       //
        RX_SERVER_PATH_3 = 6,       //
        RX_REQUEUE_WITH_CHANGE = 7, // u32 file: queue its item again with its change (pull)
        RX_IGNORED_8 = 8,           // ignored
        RX_REQUEUE = 9,             // u32 file: queue its item again (pull)
        RX_SERVER_PATH_NOTICE = 10, // string, u32, u32, path, bool
        RX_END_OUT_OF_DATE = 11,    // u32 change reference
        RX_OUT_OF_DATE_FILES = 12,  // out-of-date files (request)
        RX_RESET_LOCKS = 13,        // reset other workspaces' locks (pull)
        RX_CHANGE_ACCEPTED = 14,    // string, string
        RX_CHANGE_REJECTED = 15,    // string, string
        RX_REQUEST_FAILED = 16,     // the request failed
        RX_LAST = RX_REQUEST_FAILED,
    };
    // The u16 action of a lock (RX_LOCK); any other changes nothing.
    enum TLockAction : unsigned short
    {
        LOCK_ACTION_ADD = 0,         // the lock is set: added, or stored anew
        LOCK_ACTION_UPDATE = 1,      // the same as an add
        LOCK_ACTION_DELETE = 2,      // the workspace's lock on the file is gone
        LOCK_ACTION_CLEAR = 5,       // the lock keeps no owner, or goes
        LOCK_ACTION_DELETE_ALSO = 6, // the same as a delete
    };
    static constexpr unsigned long kBlockSize = 1024;

    CChangeItemSyncEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CChangeItemSyncEnum() override;

    // The view's object, asked for when it has none; null for servers before 2006.1 or when
    // the call fails.
    static CChangeItemSyncEnum* FromView(CReposView& view);

    // Push (VROChangeItemSyncPush.cpp).
    void BeginPushToServer(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                           bool shelving) override;
    bool IsPushOpen() const override { return m_bPushBegun && m_bPushAccepted; }
    bool PushChangeToServer(const VDB::TChangeItemActionRecord& row) override;
    bool PushChangeItemToServer(const VDB::TChangeItemActionRecord& row) override;
    bool ShelveItem(const VDB::TChangeItemRecord& item, const VDB::TChangeRecord& change) override;
    bool PushChangeItemDataToServer(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                    const VDB::TFileRecord& file,
                                    const VDB::TChangeItemRecord& item,
                                    const VDB::TChangeRecord& change) override;
    // The steps of PushChangeItemDataToServer: the revision to send generated and, for an
    // edit sent as a delta, its delta from the latest integrated revision (given back); then
    // the transfer run on the connection until it is queued whole, fails or is cancelled,
    // false when the connection went away.
    bool PrepareItemData(VRW::CWSDatabase& db, VDB::CTransaction* transaction,
                         const VDB::TFileRecord& file, const VDB::TChangeItemRecord& item,
                         unsigned int& latest);
    bool TransferItemData();
    bool OnQueueData() override;
    unsigned char FinalisePushToServer() override;
    unsigned char UpdateShelveset(const VCM::CString& changeID, unsigned int& shelvesetID,
                                  bool revert) override;

    // Pull and requests (VROChangeItemSyncPull.cpp).
    bool PullLocksFromServer(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                             unsigned int value, bool force) override;
    // 0 success, 1 failure, 6 no answer within 30 s of silence.
    unsigned char FindOutOfDateFiles(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                     bool& changed) override;
    unsigned char ResetServerLocks();
    unsigned char DeleteShelveset(unsigned int changesetID);
    unsigned char RemoveShelvesetOwnership(unsigned int changesetID);
    unsigned char DeleteCurrentChangeset(unsigned int changesetID);
    void DeleteReviewedReviews(VRW::CWorkspacePtr workspace) override;
    void OnRxMsg(VCM::CBuffer& msg) override;

    // The steps of a lock pull around its wait: the begin sends the request (false: failed,
    // reported); the finish takes the result (true: failed); the end lets go of the workspace.
    // PullLocksFromServer runs them; replaying received messages needs them apart.
    bool BeginLockPull(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                       unsigned int value, bool force);
    bool FinishLockPull(unsigned int value);
    void EndLockPull();

    // The status question in two steps (VRW::IChangeItemSync): the answers of the out-of-date
    // query and of the lock pull are kept as they come, written by nothing until Apply replays
    // them through the same handlers inside the caller's transaction.
    bool AskServerStatus(VRW::CWorkspacePtr workspace, bool outOfDate, bool force) override;
    bool ApplyServerStatus(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                           bool& outOfDateChanged, bool& locksChanged) override;

    bool HaveLocksChanged() const override { return m_bLocksChanged; }
    bool HaveOutOfDateChanged() const { return m_bOutOfDateChanged; }
    int GetStatus() const { return m_nStatus; }
    int GetTransferState() const { return m_nTransferState; }

    static bool s_bPullingLocksFromServer;
    static bool s_bProcessingQueuedData;

private:
    // What a waiting request lets through.
    enum TRequest : int
    {
        REQUEST_NONE = 0,
        REQUEST_LOCKS = 1,
        REQUEST_OUT_OF_DATE = 2,
    };
    struct TRevertEntry
    {
        unsigned int m_nFileID = 0;
        VCM::CFilePath m_oPath;
    };

    void Report(unsigned int id, const VCM::CString& a1 = VCM::CString());
    void HandleMsg(VCM::CBuffer& msg);
    // The messages of HandleMsg by kind: of a lock pull, of an out-of-date query, the server's
    // reports.
    void HandleLockPullMsg(VCM::CBuffer& msg);
    void HandleOutOfDateMsg(VCM::CBuffer& msg);
    void HandleServerReportMsg(VCM::CBuffer& msg);
    void OnAddServerLock(const VCM::CIdentity& client, const VCM::CIdentity& workspace,
                         unsigned int serverFileID, unsigned char lockType, unsigned short action);
    // The steps of OnAddServerLock: for a file this client is changing, an exclusive lock the
    // server reports is kept for the revert, and a lost one of the client's given up; the
    // client-locks row written as the action says.
    void NoteLockOfChangedFile(unsigned int fileID, unsigned char lockType);
    void StoreServerLock(const VCM::CIdentity& client, const VCM::CIdentity& workspace,
                         unsigned int fileID, unsigned char lockType, unsigned short action);
    void OnResetLocks();
    void OnAddOutOfDateFiles(unsigned int value, const VCM::CArray<unsigned int>& fileIDs);
    void OnAddServerClient(const VCM::CIdentity& identity, const VCM::CString& first,
                           const VCM::CString& second);
    void OnEndLocks(unsigned int a, unsigned int b, unsigned int c);
    void OnEndOutOfDate(unsigned int changeRef);
    void OnRequeue(unsigned int fileID, bool withChange);
    // Reports each file another client locked while this one changes it; nothing is reverted.
    void ReportLockedFiles();
    // The workspace's file of a server file ID; 0 when it has none.
    unsigned int WorkspaceFileID(unsigned int serverFileID);
    // Pumps the connection once; false when no online connection can be had.
    bool PumpOnce();
    // The steps of FindOutOfDateFiles: the pull's cursors opened in the caller's transaction
    // with the workspace's and the client's identities; the change reference the server's
    // search starts after (the one stored with the parent stream, else the last integrated
    // changeset's); and the wait for the server's answer (one of TOutOfDateResult).
    void OpenPullCursors(VRW::CWSDatabase& db, VDB::CTransaction* transaction);
    // The steps of BeginLockPull: the cursors, the change proxy and the lock table of before
    // taken in the transaction (false: no config record, reported; or no change proxy); then
    // the request sent.
    bool PrepareLockPull(VRW::CWorkspacePtr workspace, VDB::CTransaction* transaction,
                         VDB::TReposConfigRecord& config);
    void SendLockPull(VRW::CWorkspacePtr workspace, const VDB::TReposConfigRecord& config,
                      unsigned int value, bool force);
    // The wait of a lock pull sent: false when no online connection can be had; otherwise the
    // status tells (failed on silence or the user's cancel).
    bool AwaitLockPull(VRM::IConnectionProxyBase& proxy);
    // While the status question keeps its answers: true when the message is one of the
    // waiting request's, kept (its end also ends the wait).
    bool KeepAnswer(const VCM::CBuffer& msg);
    void DropKeptAnswers();
    unsigned int LastOutOfDateRef(VRW::CWorkspace& workspace);
    unsigned char AwaitOutOfDate(VRM::IConnectionProxyBase& proxy);
    void ClosePullCursors();
    // A pull that does not end well leaves the lock table as it found it, whatever becomes of
    // the transaction it ran in.
    void RestoreLocks();
    void FailRequest();

    int m_nStatus = STATUS_DONE;
    int m_nRequest = REQUEST_NONE;
    VRW::CWorkspacePtr m_oWorkspace;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_oChangeProxy; // of a running lock pull
    VDB::CIterator<VDB::TFileRecord> m_oPushFiles;           // file, index 0
    VDB::CIterator<VDB::TFileRecord> m_oPullFiles;           // file, index 1
    VDB::TFileRecord m_oFile;
    VDB::CIterator<VDB::TClientLocksRecord> m_oLocks; // clientlocks, index 1
    VDB::TClientLocksRecord m_oLock;
    VDB::TWSClientRecord m_oClient;
    VDB::CIterator<VDB::TWSClientRecord> m_oClients; // wsclient, index 0
    VDB::CIterator<VDB::TReposConfigRecord> m_oConfigs;
    VDB::TReposConfigRecord m_oConfig;
    VDB::CIterator<VDB::TStreamRecord> m_oStreams;
    VCM::CIdentity m_oWorkspaceIdentity; // of the workspace database of the request
    VCM::CIdentity m_oClientIdentity;    // the workspace client's
    VCM::CArray<TRevertEntry> m_aLocked; // files locked elsewhere while changed here
    VCM::CArray<VDB::TClientLocksRecord> m_aLocksBefore; // the lock table a pull began with
    VDB::CTransaction* m_pPullTransaction = nullptr;     // of the running pull
    bool m_bRestoreLocks = false;                        // a pull began and has not succeeded
    int m_nTransferState = TRANSFER_QUEUED;
    std::unique_ptr<VFH::CReadStream> m_pRevision;
    VCM::CBinaryData m_oDelta;
    uint64_t m_nBytesLastSent = 0;
    uint32_t m_nDeltaRemaining = 0;
    uint32_t m_nDeltaSent = 0;
    bool m_bSendingDelta = false;
    bool m_bPushAccepted = true;
    bool m_bPushBegun = false;
    bool m_bOutOfDateChanged = false;
    uint64_t m_nLastReceive = 0; // microseconds of the connection's clock
    bool m_bLocksChanged = false;
    uint64_t m_nLastPull = 0; // microseconds; 0: none yet
    unsigned int m_nLastPullWorkspace = 0;
    bool m_bCompressBlocks = false;
    // The status question's (AskServerStatus): the answers kept, and what they were asked from.
    bool m_bKeepAnswers = false;
    bool m_bAskedOutOfDate = false; // m_aKeptOutOfDate holds a whole answer
    bool m_bAskedLocks = false;     // m_aKeptLocks holds a whole answer
    std::vector<VCM::CBuffer> m_aKeptOutOfDate;
    std::vector<VCM::CBuffer> m_aKeptLocks;
    unsigned int m_nAskedRef = 0;   // the change reference the out-of-date query started after
    unsigned int m_nAskedLockA = 0; // the config's lock properties the pull was asked with
    unsigned int m_nAskedLockB = 0;
    unsigned int m_nAskedLockC = 1;
};

} // namespace TARNIX::VRO
