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

    CUpdateState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CUpdateState() override;

    // The download; true when the state is complete.
    bool Start();
    bool BeginProcessing();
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
    // Drops the workspace and both proxies at once, discarding what was not committed; the
    // object itself goes with its last reference.
    void CancelChangesAndDelete();

    void OnRxMsg(VCM::CBuffer& msg) override;

    TState GetState() const { return m_eState; }
    const VRW::CWorkspacePtr& GetWorkspace() const { return m_workspace; }
    unsigned int GetProgressDone() const { return m_nProgressDone; }
    unsigned int GetProgressTotal() const { return m_nProgressTotal; }
    unsigned int GetBytesReceived() const { return m_nBytesReceived; }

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

    void Dispatch(unsigned short code, VCM::CBuffer& msg);
    void OnBind(VCM::CBuffer& msg);
    void OnRejectedItem(unsigned short code, VCM::CBuffer& msg);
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
    bool m_bStarted = false;                                 // m_tStart is set
    unsigned int m_nBytesReceived = 0;                       // while not failed
    bool m_bProgressOpen = false;                            // the download progress is begun
};

} // namespace TARNIX::VRO
