#pragma once

// The download queue of one sync: the client half of the server's download service (object type
// 45, made by the server on the repository view's call 72). The sync queues one request per
// revision whose content only the server holds; each request is sent at once, and the file comes
// back on one of two channels, written straight into the sync's temporary with the file type's
// encoding and keywords, its content hash checked on the fly, and handed back to the sync. The
// writing and hashing run on the queue's writer threads, file by file in turn
// (VROSyncWriters.h), and so does the creation of the temporaries the sync only planned
// (AddFileSyncCreating), ahead of their transfers; the hash check and the hand-over stay on
// the queue's thread, file by file in the order the files ended.
//
// Messages sent: 3 workspace name (Initialise); 4 u32 server change reference (SetMaxChangeRef,
// servers from 2010.2.1); 1 u32 request ID, path, u32 server revision, u32 the file's server ID
// (AddFileSync); 0 (Release).
// Messages received: 1/7 u32 request ID: a file begins on the first/second channel; 2/8 binary
// block: its data; 3/9: its end; 4 u32 request ID: not found; 5 u32 request ID: not readable;
// 0 (u32) and 6: ignored. Every message restarts the idle watch.
//
// A request that does not end with its whole file in place (not found, not readable, not
// opened or created, hash mismatch, write failure, not put in place by the sync, still queued
// when the wait gives up) is counted failed: WaitForAllActionsToComplete then returns false.
// The sync still commits the files that came whole; a failed one keeps its pending entry, so
// that the next sync asks for it again. A file whose bytes do not hash to the revision's hash
// is discarded, never put in place.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vrm/VRMMsgTarget.h"
#include "vroops/VROHeldFault.h"
#include "vroops/VROSyncState.h"
#include "vroops/VROSyncWriters.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <list>
#include <memory>

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRO
{

class CReposView;

// Requests outstanding before AddFileSync waits: sent, and their transfer not ended.
constexpr size_t kSyncQueueLimit = 48;
// Files whose transfer ended and that the writers still finish before AddFileSync waits as
// well, so that the temporaries open at once stay bounded (the writers bound their bytes).
constexpr size_t kSyncWritingLimit = 128;
// Microseconds of silence from the server after which a wait gives up.
constexpr uint64_t kSyncSilenceLimit = 1800000000;

class CSyncProxy : public VRM::CMsgTarget
{
    wxDECLARE_CLASS(CSyncProxy);

public:
    // Codes of the messages sent (the table above).
    enum TTxCode : unsigned short
    {
        TX_RELEASE = 0,        // the queue is done with
        TX_REQUEST = 1,        // a file is asked for
        TX_WORKSPACE_NAME = 3, // string: the workspace synced
        TX_MAX_CHANGE_REF = 4, // u32 server change reference (2010.2.1+)
    };
    // Codes of the messages received (the table above); higher ones go to the method-call
    // machinery.
    enum TRxCode : unsigned short
    {
        RX_IGNORED = 0,      // (u32): nothing to do
        RX_BEGIN_FILE = 1,   // u32 request ID: a file begins on the first channel
        RX_FILE_DATA = 2,    // binary block of the first channel
        RX_END_FILE = 3,     // the first channel's file ends
        RX_NOT_FOUND = 4,    // u32 request ID: the file was not found
        RX_NOT_READABLE = 5, // u32 request ID: the file may not be read
        RX_IGNORED_6 = 6,    // nothing to do
        RX_BEGIN_FILE_2 = 7, // u32 request ID: a file begins on the second channel
        RX_FILE_DATA_2 = 8,  // binary block of the second channel
        RX_END_FILE_2 = 9,   // the second channel's file ends
        RX_LAST = RX_END_FILE_2,
    };

    struct TAction
    {
        unsigned int nRequestID = 0; // sent to the server and echoed in its replies
        unsigned int nFolderID = 0;  // the folder whose record gets the finished file
        VCM::TObjectInvokeRef<VRW::CFileRevision> revision;
        VCM::CFilePath path;              // the file's workspace path
        unsigned int nServerRevision = 0; // the revision number the server holds for it
        VCM::CString localName;           // the file on disk that receives the data
        VCM::CTimestamp time;             // given to the file when complete; zero: none
        bool bRaw = false;                // written without converting to the type's encoding
        bool bWriting = false;            // its end came: the writer thread finishes the file
        // localName is the stem of a temporary the writer creates when the file begins (the
        // first free of the stem and a number); a whole file's temporary goes to the sync
        // (CSyncState::AdoptTemporary) before its hand-over.
        bool bCreate = false;
        // The mode a created temporary gets once its content is written; 0: as created.
        unsigned int nMode = 0;
        // The file-system form of localName that a created temporary's name begins with.
        std::string nativeStem;
        // The revision's type, taken when its file begins and handed over with the file.
        VCM::TObjectInvokeRef<VRW::CMIMEType> type;
    };

    // The idle watch's monotonic clock (microseconds) and the wall clock (seconds) the request
    // IDs start from; null restores the system's. Tests install their own.
    using TClock = uint64_t (*)();
    static void SetClocks(TClock idleMicroseconds, TClock wallSeconds);

    CSyncProxy(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CSyncProxy() override;

    void Initialise(VRW::CWorkspacePtr workspace, CSyncState* sync);
    void SetMaxChangeRef(unsigned int changeRef);
    void AddFileSync(unsigned int folderID, VCM::TObjectInvokeRef<VRW::CFileRevision> revision,
                     const VCM::CFilePath& path, unsigned int serverRevision,
                     VCM::CString localName, const VCM::CTimestamp& time, bool doNotWait, bool raw,
                     bool create = false, unsigned int mode = 0);
    // Of the requests outstanding (Pending): 0 none, 1 fewer than 48, 2 from 48 to 63, 3 more
    // than 63.
    int GetQueueState() const;
    // Requests outstanding and files the writers still finish.
    size_t GetQueueCount() const { return m_queue.size(); }
    // Requests that ended without their file in place, since Initialise.
    unsigned int GetFailedCount() const { return m_nFailed; }
    // Pumps until the queue is empty; false when a request failed or the server stayed silent
    // for the limit (each request left is then reported and counted failed).
    bool WaitForAllActionsToComplete();
    void Release();

    void OnRxMsg(VCM::CBuffer& msg) override;

private:
    struct TChannel
    {
        bool bCurrent = false;       // a transfer is announced
        unsigned int nRequestID = 0; // its request
        bool bStream = false;        // its file was opened and handed to the writer
    };

    void OnBeginFile(VCM::CBuffer& msg, bool second);
    void OnFileData(VCM::CBuffer& msg, bool second);
    void OnEndFile(bool second);
    void OnFileMissing(VCM::CBuffer& msg, unsigned int reportID);
    std::list<TAction>::iterator Find(unsigned int requestID);
    void DropChannel(TChannel& channel);
    // Acts on the writer's completions in order: the hash check and the file's place in the
    // sync, or the failure (a converted write that failed in the conversion is asked again
    // raw). wait: until every file the writer holds is done. Failures of one file are
    // counted and reported, a cancel or database error held, as in the dispatch.
    void TakeCompletions(bool wait);
    void Complete(CSyncWriters::TDone& done);
    // The steps of Complete: a file the writer could not create or write counted and reported
    // (one that failed its conversion queued again raw), true when so; then a whole file put
    // in its place through the sync (a created one's temporary, in temporary, adopted and
    // emptied), target its path, false when it could not be (counted and reported).
    bool EndedUnwritten(CSyncWriters::TDone& done, TAction& action);
    bool PlaceWritten(TAction& action, unsigned int mode, std::string& temporary,
                      VCM::CString& target);
    // Runs part of a message's or a completion's handling with the dispatch's error policy.
    template <class F>
    void Guarded(F&& part);
    // Requests whose transfer has not ended: the ones the server still works on.
    size_t Pending() const
    {
        const size_t writing = m_writer.Outstanding();
        return m_queue.size() > writing ? m_queue.size() - writing : 0;
    }
    // Every request left is a file the writers finish.
    bool OnlyWriting() const { return Pending() == 0; }
    void Queue(TAction action);
    void Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2 = {});
    uint64_t Idle() const;

    VRW::CWorkspacePtr m_workspace;    // emptied by Release
    CSyncState* m_pSync = nullptr;     // not owned
    std::list<TAction> m_queue;        // sent and not finished, oldest first
    TChannel m_channels[2];            // messages 1-3 and 7-9
    VCM::CBinaryData m_receiveBlock;   // the block of the message being handled
    CSyncWriters m_writer;             // write and hash the channels' files
    bool m_bCompleting = false;        // TakeCompletions is running
    uint64_t m_nIdleStart = 0;         // clock at the last message, or the wait's start
    CHeldFault m_oHeld;                // a cancel or database error met while a message was handled
    unsigned int m_nNextRequestID = 0; // starts at the clock's seconds modulo 4096
    unsigned int m_nFailed = 0;        // requests ended without their file
};

// Initialises a queue the server made for the sync and gives it to the sync, which releases it.
ISyncDownloadQueue* AdoptSyncDownloadQueue(VCM::TObjectInvokeRef<CSyncProxy> queue,
                                           CSyncState& sync);

// The queue a sync asks for its downloads (CSyncState::SetDownloadQueueFactory, installed by the
// core's hook file); null while offline.
ISyncDownloadQueue* MakeSyncDownloadQueue(CSyncState& sync);
// The queue the server names in its reply to the view's METHOD_GET_SYNC_PROXY call: null
// unless the reply holds result 0 and the handle of a sync proxy of the view's connection.
VCM::TObjectInvokeRef<CSyncProxy> SyncProxyOfReply(CReposView& view, VCM::CBuffer& reply);

} // namespace TARNIX::VRO
