#pragma once

// The submit of one local changeset: a message target whose peer the server makes (object
// type 11) when the repository view asks for it (CReposView::BeginSubmit). SubmitToServer runs
// the whole submit on the caller's thread, in one workspace-database transaction:
//   1. method call 0 announces the changeset;
//   2. the items go out one message per OnQueueData, paced by the connection's queue; each
//      item is checked in locally (in the transaction) when its header goes;
//   3. message 10 {1} says all items are out; the wait for the verdict follows;
//   4. on the server's success (message 2) the transaction commits: phase 1 makes the database
//      changes durable, message 11 tells the server (servers from 2006.1), phase 2 carries out
//      the journaled file operations. Older servers: one commit and no message 11.
// Every other outcome aborts the transaction: the changeset, its items and the file records
// stay exactly as they were. Once phase 1 has committed, the result says committed whatever
// follows; a later failure is reported, never turned into a failed submit.
//
// Servers from 2006.1 may keep the changeset only once message 11 came: phase 1 also writes the
// record of the submit in doubt (VRWSubmitDoubt.h), which goes once the server has answered
// call 11; a submit cut off before (or a server taking 11 one way only) leaves it for the next
// update to settle, so that a changeset the server did not keep becomes pending again.
//
// Outgoing messages (u16 codes of this handle, big-endian bodies):
// | code | kind                                   | body                                      |
// |------|----------------------------------------|-------------------------------------------|
// | 0    | call                                   | start (below)                             |
// | 1    | one-way                                | u32 file, path, SHA-1, time, type text,   |
// |      |                                        | integrations, bool false                  |
// | 2, 6 | data                                   | at most 1024 content bytes (Snappy from   |
// |      |                                        | 2012.2)                                   |
// | 3    | one-way                                | SHA-1 of the bytes streamed (2009.1.1 on) |
// | 4    | one-way                                | u32 folder, path, u8 reinstate            |
// | 5    | one-way                                | u32 base revision, path, rename path,     |
// |      |                                        | SHA-1, time, type, integrations, u8       |
// |      |                                        | reinstate, u8 0, u8 0                     |
// | 7    | one-way                                | empty                                     |
// | 8    | one-way                                | u32 server head revision, path, integs    |
// | 9    | one-way                                | path                                      |
// | 10   | one-way                                | u8 1 all items sent, 0 the client gives up|
// | 11   | call from 2009.2.3, one-way from 2006.1| empty: phase 1 is committed               |
// | 12   | call                                   | clobber of a stream folder                |
//
// Body of call 0: string description, u32 stream, u32 workspace, string workspace name, an
// empty path, u16 issue count and per issue {u32 id, u32 action, u32 end user, string action
// text, completion time (string from 2007.3, else i32 of its leading number), string
// reference, u32 type, u32 state, u32 owner, properties}; from 2005.1 the import time and
// client text; from 2006.4.2 the workspace identity; from 2009.2 the u32 array of task IDs.
//
// Incoming messages: 0/1 {u32 local ID, u32 server ID} ID fixes of files/folders (accepted only
// for items this submit sent), 2 {u8 success, u8 kind, string} the verdict, 3 the server failed
// the submit, 4-18 and 23-25 findings about items (reported), 19 {u32} the server ID of the
// root folder, 20 {string}/21 the server stopped the submit, 22 the items go to review. Codes
// 0, 1, 4-18 and 23 count only up to state 1. A body that is cut short fails the submit. A
// verdict of success counts only once every item went out (state 1): one that comes earlier
// would delete items the server never saw, so it fails the submit.
//
// The codes by name: CSubmitState's unnamed outgoing enumeration (MSG_...) for the messages
// sent, and for the messages received the table below, from which the enumeration
// CSubmitState::TRxCode, the guard of the gated codes and the message each finding reports all
// come. One row per message, in code order: name, code, whether the code counts only up to
// state 1 (GATED) or in every state (OPEN), how it is handled (FINDING: a path read and the
// row's message reported with the changeset and the path; HANDLER: its own case in
// HandleMsg), and the message reported (0: none, or chosen by the handler).
#define TARNIX_SUBMIT_RX_MESSAGES(X)                                                               \
    X(RX_FILE_ID, 0, GATED, HANDLER, 0)                                                            \
    X(RX_FOLDER_ID, 1, GATED, HANDLER, 0)                                                          \
    X(RX_VERDICT, 2, OPEN, HANDLER, 0)                                                             \
    X(RX_SERVER_FAILED, 3, OPEN, HANDLER, 0)                                                       \
    X(RX_FINDING_4, 4, GATED, HANDLER, 0x8000004f)                                                 \
    X(RX_FINDING_5, 5, GATED, FINDING, 0x80000058)                                                 \
    X(RX_FINDING_6, 6, GATED, HANDLER, 0x80000050)                                                 \
    X(RX_FINDING_7, 7, GATED, FINDING, 0x800001a0)                                                 \
    X(RX_FINDING_8, 8, GATED, FINDING, 0x80000051)                                                 \
    X(RX_FINDING_9, 9, GATED, FINDING, 0x800001a1)                                                 \
    X(RX_FINDING_10, 10, GATED, FINDING, 0x4000004d)                                               \
    X(RX_FINDING_11, 11, GATED, FINDING, 0x4000004e)                                               \
    X(RX_FINDING_12, 12, GATED, FINDING, 0x4000004f)                                               \
    X(RX_FINDING_13, 13, GATED, FINDING, 0x40000050)                                               \
    X(RX_FINDING_14, 14, GATED, FINDING, 0x40000051)                                               \
    X(RX_FINDING_15, 15, GATED, FINDING, 0x40000052)                                               \
    X(RX_FINDING_16, 16, GATED, HANDLER, 0x80000057)                                               \
    X(RX_SERVER_TEXT, 17, GATED, HANDLER, 0x800001ea)                                              \
    X(RX_SERVER_TEXT_OR_DEFAULT, 18, GATED, HANDLER, 0x800001eb)                                   \
    X(RX_ROOT_FOLDER_ID, 19, OPEN, HANDLER, 0)                                                     \
    X(RX_STOPPED, 20, OPEN, HANDLER, kMsgSubmitStopped)                                            \
    X(RX_STOPPED_QUIET, 21, OPEN, HANDLER, kMsgSubmitStoppedQuiet)                                 \
    X(RX_PENDING_REVIEW, 22, OPEN, HANDLER, 0)                                                     \
    X(RX_FINDING_23, 23, GATED, FINDING, 0x800002ae)                                               \
    X(RX_NOTICE_24, 24, OPEN, HANDLER, 0x8000031a)                                                 \
    X(RX_PATH_NOTICE_25, 25, OPEN, HANDLER, 0x80000377)
//
// Waits: the wait for the verdict gives up when neither the server sent anything nor the
// client queued anything for the method-call limit (unless the option "NoTimeout"), and
// honours the progress's cancel; both abort. Call 11 waits at most the method-call limit as
// well; call 12 (the clobber) waits without a limit, until the reply or a lost connection.

#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMMessageTable.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMMsgTarget.h"
#include "vroops/VROHeldFault.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <set>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VRW
{
class CChangeItemProxy;
class CChangeProxy;
class CLockProxy;
} // namespace TARNIX::VRW

namespace TARNIX::VRO
{

class CReposView;
struct TIssue;

// Messages of the submit (client message table).
constexpr TMsgID kMsgSubmitNoChangeset = 0x80000044;
constexpr TMsgID kMsgSubmitChangesetNotFound = 0x80000045;
constexpr TMsgID kMsgSubmitNoItems = 0x80000046;
constexpr TMsgID kMsgSubmitNoLocalStream = 0x80000047;
constexpr TMsgID kMsgSubmitNoParentStream = 0x80000048;
constexpr TMsgID kMsgSubmitFailed = 0x80000049;
constexpr TMsgID kMsgSubmitDisconnected = 0x8000004a;
constexpr TMsgID kMsgSubmitException = 0x8000004b;
constexpr TMsgID kMsgSubmitCancelled = 0x40000004;
constexpr TMsgID kMsgSubmitRefused = 0x80000319;
constexpr TMsgID kMsgSubmitStartTimedOut = 0x400000e6;
constexpr TMsgID kMsgSubmitEmptySelection = 0x80000297;
constexpr TMsgID kMsgSubmitSelectionMissed = 0x80000296;
constexpr TMsgID kMsgSubmitFileIDUnknown = 0x80000059;
constexpr TMsgID kMsgSubmitFileIDException = 0x8000005a;
constexpr TMsgID kMsgSubmitFolderIDUnknown = 0x8000005b;
constexpr TMsgID kMsgSubmitFolderIDException = 0x8000005c;
constexpr TMsgID kMsgSubmitFinishException = 0x8000005d;
constexpr TMsgID kMsgSubmitChangesetGone = 0x80000375;
constexpr TMsgID kMsgSubmitDone = 2;
constexpr TMsgID kMsgSubmitDoneQuiet = 50;
constexpr TMsgID kMsgSubmitStopped = 0x40000059;
constexpr TMsgID kMsgSubmitStoppedQuiet = 0x4000005b;
// Committed, but telling the server (message 11) or carrying out the file operations failed.
constexpr TMsgID kMsgSubmitLateFailure = 0x800003dc;
// A verdict of success before every item was sent: the submit fails.
constexpr TMsgID kMsgSubmitEarlyVerdict = 0x800003dd;
// E1014: an item of the changeset changes a file or folder a submit in doubt added (path).
constexpr TMsgID kMsgSubmitAddedInDoubt = 0x800003f6;
// W1016: the submit of the changeset (display name) failed once the server had every item.
constexpr TMsgID kMsgSubmitFailedServerHasAll = 0x400003f8;
constexpr TMsgID kMsgClobberNeedsNewerServer = 0x80000369;

class CSubmitState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CSubmitState);

public:
    // Outgoing codes.
    enum : unsigned short
    {
        MSG_START = 0,
        MSG_ADD_FILE = 1,
        MSG_ADD_FILE_DATA = 2,
        MSG_ADD_FILE_END = 3,
        MSG_ADD_FOLDER = 4,
        MSG_EDIT_FILE = 5,
        MSG_EDIT_FILE_DATA = 6,
        MSG_EDIT_FILE_END = 7,
        MSG_DELETE_FILE = 8,
        MSG_DELETE_FOLDER = 9,
        MSG_FINISHED = 10,
        MSG_COMMITTED = 11,
        MSG_CLOBBER = 12,
    };
    // Codes of the messages received (TARNIX_SUBMIT_RX_MESSAGES); higher ones go to the
    // method-call machinery.
    enum TRxCode : unsigned short
    {
#define TARNIX_SUBMIT_RX_CODE(name, code, gate, shape, report) name = code,
        TARNIX_SUBMIT_RX_MESSAGES(TARNIX_SUBMIT_RX_CODE)
#undef TARNIX_SUBMIT_RX_CODE
    };
    // The last code of the table.
    static constexpr unsigned short RX_LAST = RX_PATH_NOTICE_25;
    // A received message's row of TARNIX_SUBMIT_RX_MESSAGES.
    struct TRxMessage
    {
        enum TGate : unsigned char
        {
            GATED, // counts only up to state 1
            OPEN,  // counts in every state
        };
        enum TShape : unsigned char
        {
            FINDING, // path; the row's message is reported with the changeset and the path
            HANDLER, // its own case in HandleMsg
        };
        unsigned short code;
        TGate gate;
        TShape shape;
        TMsgID report;
    };
    // The row of a received code; null above RX_LAST.
    static const TRxMessage* FindRxMessage(unsigned short code);

    // Values of the state.
    enum : int
    {
        STATE_SENDING = 0,   // items going out
        STATE_ALL_SENT = 1,  // message 10 sent
        STATE_SUBMITTED = 2, // the server reported success
        STATE_IDLE = 3,      // idle or failed
        STATE_STOPPED = 4,   // the server stopped the submit (20, 21)
    };
    // Results of SubmitToServer.
    enum TSubmitResult : unsigned char
    {
        RESULT_DONE = 0,
        RESULT_FAILED = 1,
        RESULT_NOTHING = 5,
        RESULT_TIMED_OUT = 6,
    };

    // Only the connection makes one, for a create-object message of object type 11.
    CSubmitState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CSubmitState() override;

    // The object the view's method call 21 made, given the workspace and changeset; empty
    // when the server made none. A workspace whose own submits have not come back yet takes
    // them in first (CReposView::CatchUpOwnSubmits), so that an edit, a move or a delete of
    // what they added or changed names the revision the server holds.
    static VCM::TObjectInvokeRef<CSubmitState>
    Begin(CReposView& view, const VRW::CWorkspacePtr& workspace, const VCM::CString& changeID);

    void SetDetails(const VRW::CWorkspacePtr& workspace, const VCM::CString& changeID);
    void EnableImport(const VCM::CTimestamp& time, const VCM::CString& client);

    // The whole submit (header comment). selectedItems: item numbers, null for all; issues
    // with issueActions and issueEndUsers in parallel, or null.
    unsigned char
    SubmitToServer(const VCM::CString& description, const VCM::CArray<unsigned int>* selectedItems,
                   const VCM::CArray<TIssue>* issues, const VCM::CArray<unsigned int>* issueActions,
                   const VCM::CArray<unsigned int>* issueEndUsers, const VCM::CString& actionText,
                   const VCM::CString& completionTime);

    // The server replaces a folder of one stream with a folder of another (call 12): 0 done,
    // else the server's refusal (4 no permission, 5 identical), 1 below 2010.1.
    unsigned char ClobberStreamFolder(unsigned int& newChangeRef, const VCM::CString& description,
                                      unsigned int srcStreamID, unsigned int srcChangeID,
                                      const VCM::CFilePath& srcPath, unsigned int dstStreamID,
                                      const VCM::CFilePath& dstPath, bool flag,
                                      const VCM::CString& text,
                                      const VCM::CArray<unsigned int>& taskIDs);

    void OnRxMsg(VCM::CBuffer& msg) override;
    bool OnQueueData() override;

    int GetState() const
    {
        return m_nState;
    }
    // Sends message 10 once.
    void NotifyFinished(bool success);

    static bool s_bProcessingQueuedData; // OnQueueData runs (re-entry guard, not a lock)

protected:
    // Step 1 of a submit: the transaction and its iterators; false without a workspace
    // database.
    bool OpenTransaction();
    // Step 8: the two stream records; 0 when both were read, else the message to report.
    TMsgID ReadStreamRecords();
    // The first offered item of the changeset that changes a file or folder a submit in doubt
    // added, or places something in such a folder (held in m_heldInDoubt); null when none does.
    const VDB::TChangeItemRecord* FindItemAddedInDoubt();
    // Aborts the transaction and lets go of what hangs off it.
    void Abandon();
    // A submit that failed on the client's side once the server had every item: the server may
    // keep the changeset. The workspace keeps it pending, and counts an own submit in a
    // transaction of its own, so that the next submit brings the workspace's own changesets in
    // first and any update takes the items back as submitted when the changeset comes back.
    void CountSubmitTheServerMayKeep();
    void SetState(int state)
    {
        m_nState = state;
    }

private:
    unsigned char DoSubmitToServer(const VCM::CString& description,
                                   const VCM::CArray<TIssue>* issues,
                                   const VCM::CArray<unsigned int>* issueActions,
                                   const VCM::CArray<unsigned int>* issueEndUsers,
                                   const VCM::CString& actionText,
                                   const VCM::CString& completionTime);
    // The steps of DoSubmitToServer before the commit, in their order; each answers false
    // when the submit ends there, with its result set where it is other than RESULT_FAILED.
    bool FindSubmitChangeset(VRW::CChangeItemProxy& items, TSubmitResult& result);
    bool FindFirstSubmitItem(VRW::CChangeItemProxy& items, TSubmitResult& result);
    void BeginSubmitProgress();
    bool StartSubmit(const VCM::CString& description, const VCM::CArray<TIssue>* issues,
                     const VCM::CArray<unsigned int>* issueActions,
                     const VCM::CArray<unsigned int>* issueEndUsers, const VCM::CString& actionText,
                     const VCM::CString& completionTime, bool& replied, TSubmitResult& result);
    // Sends the items and waits for the server's verdict; true once it reports success.
    // Replied: the start's answer came from the server.
    bool SendSubmitItems(bool replied);
    void BuildStart(VCM::CBuffer& msg, const VCM::CString& description,
                    const VCM::CArray<TIssue>* issues,
                    const VCM::CArray<unsigned int>* issueActions,
                    const VCM::CArray<unsigned int>* issueEndUsers, const VCM::CString& actionText,
                    const VCM::CString& completionTime);
    // Pumps until the verdict; false (reported) when the wait gave up.
    bool WaitForVerdict(bool progress);
    unsigned char Commit(const VCM::CArray<TIssue>* issues);
    void AfterCommit(const VCM::CArray<TIssue>* issues);
    void CloseIterators();
    VCM::TObjectInvokeRef<VRW::CChangeProxy> GetChangeProxy();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> GetChangeItemProxy();
    // The submit fails: message 10 says the client gives up (unless it went already), the state
    // goes idle.
    void FailSubmit();
    void Report(TMsgID id, const VCM::CString& a1 = VCM::CString(),
                const VCM::CString& a2 = VCM::CString(), const VCM::CString& a3 = VCM::CString());
    VCM::CString DisplayChangeID() const;
    bool ServerAtLeast(int major, int minor, int patch = 0);

    // Incoming messages.
    void HandleMsg(VCM::CBuffer& msg);
    // The server's findings, texts and notices HandleMsg passes on to the user, by their row;
    // the root folder's server ID kept in its record.
    void ReportServerNotice(const TRxMessage& row, unsigned short code, VCM::CBuffer& msg);
    void OnRootFolderID(VCM::CBuffer& msg);
    void OnUpdateFileID(VCM::CBuffer& msg);
    void OnUpdateFolderID(VCM::CBuffer& msg);
    // Messages 0 and 1: the record of it whose ID the message names takes the server's ID,
    // if this submit sent its item (in sent); else unknown is reported, and an exception of
    // ours is reported as failure. Either fails the submit.
    template <typename TRecord>
    void TakeServerID(VCM::CBuffer& msg, VDB::CIterator<TRecord>& it,
                      const std::set<unsigned int>& sent, TMsgID unknown, TMsgID failure);
    void OnFinished(VCM::CBuffer& msg);
    // Once every item and message 10 went: the changeset is brought, in the submit transaction,
    // to what the server's success makes of it, while the server judges (a failure aborts the
    // transaction and takes it back with the rest). OnFinished's success then only reports.
    void SettleChangeAhead();

    // Senders (VROSubmitItems.cpp): one message per call.
    void OnAddFile();
    // The steps of OnAddFile: a checked-out file given up as checked out, undone when
    // unchanged, or checked in, false when that gave the submit up; the add message with the
    // revision, its content opened.
    bool SettleAddCheckout(VRW::CLockProxy& locks, const VDB::TFileRevRecord& rev);
    void SendAdd(const VDB::TFileRecord& file, unsigned int streamID, unsigned int revision,
                 VDB::TFileRevRecord& rev);
    // The digest of the bytes an add sent becomes its local-copy revision's when it has none.
    void KeepAddedHash(const unsigned char* digest);
    void OnEditFile();
    // The steps of OnEditFile: whether the file is to be checked in first, false when the item
    // is done here (skipped as unchanged, or the submit given up); the check-in, false when
    // it gave the submit up; the edit message with the new revision, its content opened.
    bool ReadyEdit(VCM::CFilePath& path, unsigned char (&hash)[20], bool& checkIn);
    bool CheckInEdit(VCM::CFilePath& path, const unsigned char (&hash)[20]);
    void SendEdit(const VCM::CFilePath& path);
    void OnAddFolder();
    void OnDeleteFile();
    void OnDeleteFolder();
    // The next call of a file whose content is open: one data message, or the end.
    void StreamContent(bool add);
    void ProcessNextItem(bool sent);
    // The steps of ProcessNextItem: the sent item's records in the submit transaction (its
    // record in doubt, its removal from the changeset); the next item fetched, with the
    // end of the items and the progress. A file's records go in before its digest is asked
    // for, while the digest's thread still hashes: they need nothing of the end message, and
    // a submit that fails after them rolls them back with its transaction.
    void RecordItemSent();
    void MoveToNextItem();
    void GiveUp(TMsgID id, const VCM::CString& a1, const VCM::CString& a2 = VCM::CString(),
                const VCM::CString& a3 = VCM::CString());
    // Called from a catch (...) of a sender: a cancel gives the submit up and goes on up; an
    // exception of ours is reported as failure (with the changeset) and gives the submit up;
    // anything else goes on up as it was.
    void FailItem(TMsgID failure);
    // The file record of the item, marked for review when asked; false when missing.
    bool ReadFile(VDB::TFileRecord& file);
    bool ReadFileRev(unsigned int fileID, unsigned int streamID, unsigned int revision,
                     VDB::TFileRevRecord& rev);
    void MarkFolderForReview();
    VCM::CString ItemPathText() const;
    VFH::CReadStream* OpenContent(const VDB::TFileRecord& file, unsigned int streamID,
                                  unsigned int revision, const VCM::CFilePath& path);

    // Checks (VROSubmitChecks.cpp).
    bool FindFileAncestry(VDB::TFileRecord& file, VDB::TFileRevRecord& serverRev,
                          VDB::TFileRevRecord& localRev);
    // The steps of FindFileAncestry for a file on the local stream: the newest Local
    // revision that names a server revision it was integrated with, walked down from the
    // Local head; then the server's head, whose own link back wins when the two differ; the
    // local side read at the linked revision. Each answers false when a revision is missing
    // (reported).
    struct TAncestryLink
    {
        unsigned int m_nLocal = 0;  // the Local revision of the link; 0: none found
        unsigned int m_nServer = 0; // the server revision it links to; 0: none found
        unsigned int m_nWalked = 0; // the last Local revision the walk read
    };
    bool FindLocalAncestry(VDB::TFileRecord& file, unsigned int head, const VCM::CString& id,
                           VDB::TFileRevRecord& serverRev, VDB::TFileRevRecord& localRev);
    bool FindLinkedLocal(unsigned int fileID, unsigned int head, const VCM::CString& id,
                         VDB::TFileRevRecord& localRev, TAncestryLink& link);
    bool FollowServerHead(VDB::TFileRecord& file, const VCM::CString& id,
                          VDB::TFileRevRecord& serverRev, TAncestryLink& link);
    bool NewRevHasConflicts(const VDB::TFileRecord& file);
    const VDB::TStreamRecord& FindStreamRecord(unsigned int streamID) const;

    VRW::CWorkspacePtr m_workspace;                         // set by SetDetails; emptied at the end
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_changeProxy; // on m_pTransaction, made on first use
    VCM::CString m_strChangeID;                             // empty: the first changeset
    VCM::CString m_strResultText;                           // text of the verdict (message 2)
    std::unique_ptr<VDB::CTransaction> m_pTransaction;      // the submit's; null outside one
    VDB::CIterator<VDB::TFolderRecord> m_itFolders;         // bound to m_pTransaction
    VDB::CIterator<VDB::TFolderRevRecord> m_itFolderRevs;
    VDB::CIterator<VDB::TFileRecord> m_itFiles;
    VDB::CIterator<VDB::TFileRevRecord> m_itFileRevs;
    VDB::CIterator<VDB::TStreamRecord> m_itStreams;
    VDB::TChangeRecord m_change;                     // the changeset submitted
    VDB::TChangeItemRecord m_item;                   // the item being sent
    VDB::TStreamRecord m_parentStream;               // workspace stream 1
    VDB::TStreamRecord m_localStream;                // workspace stream 2
    VCM::CBuffer m_msg;                              // every one-way message
    std::unique_ptr<VFH::CReadStream> m_pReadStream; // content being sent; null between files
    bool m_bStreamIsAdd = false;                     // m_pReadStream belongs to a file add
    VDB::TFileRevRecord m_oAddedRev;                 // the revision that file add sends
    const VCM::CArray<unsigned int>* m_pSelectedItems = nullptr; // valid during the submit
    unsigned int m_nItemsLeft = 0;                               // items that stay in the changeset
    int m_nDataMsgs = 0; // data messages since the last refresh
    int m_nState = STATE_IDLE;
    VCM::CTimestamp m_importTime;     // unset unless importing
    VCM::CString m_strImportClient;   // "%s@%s"
    unsigned int m_nItemsSent = 0;    // progress position
    unsigned int m_nItemsOffered = 0; // N: items offered
    bool m_bFinishSent = false;       // message 10 went
    bool m_bServerHasAll = false;     // message 10 said that every item went
    bool m_bServerEnded = false;      // the server failed, refused or stopped the submit itself
    bool m_bPendingReview = false;    // message 22 arrived
    bool m_bImport = false;
    bool m_bCompressData = false;          // servers from 2012.2
    bool m_bProgress = false;              // progress was begun
    VCM::CArray<unsigned int> m_aTaskIDs;  // sent with call 0
    std::set<unsigned int> m_oSentFiles;   // file IDs whose item header went out
    std::set<unsigned int> m_oSentFolders; // folder IDs whose item went out
    uint64_t m_nLastActivity = 0;          // clock of the last message either way
    CHeldFault m_oHeld; // a cancel or database error met while a message was handled
    // What SettleChangeAhead did: not run yet, the changeset updated or deleted, not found, or
    // a failure (m_pChangeAheadError), which the success's handling raises as its own.
    enum TChangeAhead
    {
        CHANGE_AHEAD_NONE,
        CHANGE_AHEAD_SETTLED,
        CHANGE_AHEAD_GONE,
        CHANGE_AHEAD_FAILED
    };
    TChangeAhead m_nChangeAhead = CHANGE_AHEAD_NONE;
    std::exception_ptr m_pChangeAheadError;
    // The submit in doubt (VRWSubmitDoubt.h): its record (0: none, a server before 2006.1), the
    // iterator that writes the items as they are sent, and the SHA-1 of the revision the
    // current edit sends.
    unsigned int m_nDoubtRecord = 0;
    // An earlier submit is in doubt: a number the server hands out may be one it gave that
    // submit's adds, which then let go of it (TakeServerID).
    bool m_bEarlierDoubt = false;
    VDB::TChangeItemRecord m_heldInDoubt;
    VDB::CIterator<VDB::TChangeItemRecord> m_itDoubtItems;
    unsigned char m_aSentHash[20] = {};
};

// The view's typed hand-over (CReposView::SetSubmitDetailsHook, installed by the core's hook
// file): gives a new submit object its workspace and changeset; false for another object.
bool GiveSubmitDetails(VRM::CMsgTarget* target, const VRW::CWorkspacePtr& workspace,
                       const VCM::CString& changeID);

} // namespace TARNIX::VRO
