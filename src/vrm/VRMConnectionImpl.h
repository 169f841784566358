#pragma once

// The protocol half of a server connection: frames in both directions, dispatch of incoming
// messages to the client objects whose handles they carry, the queue of messages held back
// for busy objects, asynchronous method calls, system events, and the connection's own
// messages of stream compression, echo, system events and compressed envelopes.
//
// Frame (identical in both directions; integers big-endian):
//
// | offset | size | meaning                                                               |
// |--------|------|-----------------------------------------------------------------------|
// | 0      | 2    | L, when L < 65535                                                     |
// | 0      | 2    | 0xFF 0xFF, when L >= 65535; then                                      |
// | 2      | 4    | L                                                                     |
// | h      | 4    | checksum or request id (see below); h is 2 or 6                       |
// | h+4    | 2    | handle of the addressed object, 0 for the connection                  |
// | h+6    | 2    | message code; a reply carries its call's code with bit 0x8000 set     |
// | h+8    | L-8  | body                                                                  |
//
// L counts the bytes after the prefix. The first header field is:
// - one-way message: 0 when L < 17, else the adler32 (zlib, seeded with 1) of the bytes from
//   header byte 4 to the end of the body;
// - method call: 0 for synchronous calls, the request id (from 100, per connection) for
//   asynchronous ones; a reply carries the id of its call;
// - data message: 0 for servers from 2005.1 on or when L <= 16, else the adler32 as above.
// The client never checks the field of a frame it receives.
//
// Data message body: u16 block length n (bit 15 set: the n & 0x7FFF bytes are Snappy-
// compressed), then the block's bytes. A raw data message has L = n + 10.
//
// A received frame is accepted if and only if:
// 1. 8 <= L <= kMaxFrameLength; the bound is checked as soon as the prefix is in, before the
//    body is buffered or inflated, and a frame outside it drops the connection with
//    "Message with illegal size received";
// 2. its handle is 0 or is in the handle map; a frame for any other handle drops the
//    connection.
//
// Compressed envelope (connection message 28): body one byte block (after Snappy expansion,
// at most CBuffer::kMaxUncompressedBlock bytes) holding whole frames, prefixes included. It is
// accepted if and only if every frame in it is complete, at most kMaxFrameLength long and is
// not itself an envelope; otherwise the message fails as corrupt and nothing of it is
// dispatched. Its frames are dispatched in order, before the next frame read from the socket.
// A frame with L below 8 ends the envelope: the frames before it are dispatched, then it drops
// the connection with "Message with illegal size received", as outside an envelope.
//
// Dispatch order:
// 1. A reply to a pending asynchronous call (same handle, code with bit 0x8000, request id)
//    completes that call.
// 2. Handle 0 goes to the connection's own handler.
// 3. A reply to a synchronous call completes that call even while its target is inside a
//    handler (a handler may make method calls of its own).
// 4. Any other message for a target that is inside a handler, or that has older messages
//    held back, is held back; held-back messages are delivered in arrival order per target
//    once it has left its handler, while messages for other targets go through.
// 5. A handler's exception shows "Handled exception during message dispatch (%s)", takes the
//    proxy offline, drops the connection and goes on to the code that pumped.
//
// The connection's own messages (handle 0) in both directions, and their codes by name:
// VRMConnectionMessages.h.
//
// Login (Authenticate), all within kLoginLimitMicroseconds of the call:
// 1. wait for the server's details; a server whose identity differs from the one the
//    registration holds (or, after a referral, from the one this connection first met) is
//    refused: message 0, no credentials, login failed, connection dropped;
// 2. a registration that asks for an encrypted connection is refused before anything is sent,
//    since this build cannot encrypt;
// 3. kind 0 sends 9 {host, user, bool encrypt}, answers the challenge of 1 with 10 {SHA-1 of
//    (the 20-byte user digest, the challenge)}; kind 3 sends 36 {host, user, password, bool};
//    the user digest is the registration's, or CServerInfo::ComputePwdHash of the user and
//    password overrides when both are given;
// 4. the verdicts (1, 2, 4, 23) end the login as failed; 14 ends it as done.
// A referral sends the login anew to where it leads once that server's details have passed
// step 1.
//
// Compression (connection message 17): everything the server sends after the message is one
// or more zlib streams back to back. The client answers with message 20, the last frame it
// sends raw; after it the client deflates at level 1, one zlib stream per flush for servers
// from 2006.4.2 on, one continuous stream with a sync flush per flush before that.

#include "vcm/VCMDigest.h"
#include "vcm/VCMMap.h"
#include "vdb/VDBConnectTables.h"
#include "vrm/VRMConnectBase.h"

#include <deque>
#include <vector>

#include <sys/uio.h>

namespace TARNIX::VRM
{

// How long a wait for the connection and its login may take.
constexpr uint64_t kLoginLimitMicroseconds = 15000000;
// How long WaitForEvent waits for one event.
constexpr uint64_t kEventWaitMicroseconds = 5000000;

// What a connection needs of the proxy that owns it beyond IConnectionProxyBase: where the
// login's access words go and who hears that the repository list changed. A proxy without it
// gets neither.
class IConnectionOwner
{
public:
    virtual void SetUserAccess(unsigned int access) = 0;
    virtual void SetConnectionAccess(unsigned int access) = 0;
    virtual void NtfReposChange() = 0;

protected:
    ~IConnectionOwner() = default;
};

// Whether the user is a member of a group, asked of the connection's group list (object type
// 5); installed by the record lists, which know the list's records.
using TGroupMemberCheck = bool (*)(CMsgTarget* groupEnum, unsigned int groupID,
                                   unsigned int userID);

class CConnectionImpl : public CConnectBase
{
public:
    // One pending asynchronous call.
    struct TAsyncMethodInfo
    {
        unsigned int m_nID = 0;       // request id, from 100
        unsigned short m_nHandle = 0; // of the target that made the call
        unsigned short m_nCode = 0;   // of the call
        VCM::CBuffer m_oReply;        // the whole reply, header included; empty until done
        bool m_bDone = false;         // the reply arrived, or the call failed
        bool m_bFailed = false;       // the connection was lost first; the reply reads result 2
    };

    // The proxy owns the connection and is not counted by it.
    explicit CConnectionImpl(IConnectionProxyBase* proxy);
    ~CConnectionImpl() override;

    bool WaitForConnection(bool authenticated) override;
    bool Authenticate(const wchar_t* host, const wchar_t* user, const wchar_t* password) override;
    bool AsyncAuthenticate(const VCM::CString& host, const VCM::CString& user,
                           const VCM::CString& password) override;
    // The operating-system login; this build has none.
    bool SendSSPIAuthentication(const wchar_t*, const wchar_t*) { return false; }
    // 0 not answered, 1 password accepted, 2 in, 3 failed.
    unsigned int GetAuthenticationState() const { return m_nAuthState; }
    bool IsAuthenticated() const override { return m_nAuthState == 2; }
    bool AuthenticationFailure() const override { return m_nAuthState == 3; }
    void Closedown() override;
    bool IsClosing() override { return m_bClosing; }
    IConnectionProxyBase* GetProxy() const override { return m_pOwningProxy; }
    CServerInfo& GetServerInfo() const override;
    void SetServerInfo(const CServerInfo& entry) override;

    void SetObjectHandleMap(unsigned short handle, CMsgTarget* target) override;
    void SetObjectHandleMap(unsigned short handle, CMsgTarget* target, unsigned char type) override;
    bool ReleaseObjectHandle(unsigned short handle) override;
    VCM::TObjectInvokeRef<CMsgTarget> ObjectFromHandle(unsigned short handle) override;
    VCM::TObjectInvokeRef<CMsgTarget> ObjectFromHandle(unsigned short handle,
                                                       unsigned char type) override;
    // Empties the handle map. The owning proxy calls it when it lets go of the connection:
    // the targets hold the proxy, so the map would otherwise keep proxy, connection and
    // targets alive for ever.
    void ReleaseAllObjectHandles();

    // Reads the client option "IgnoreProxyReferrals"; installed by the client configuration.
    using TOptionReader = bool (*)();
    static void SetIgnoreProxyReferralsReader(TOptionReader reader);
    // Installs what Refresh does to a cached list of the given object type (the lists' own
    // reset); installed by the record lists.
    using TListReset = void (*)(CMsgTarget* list, unsigned char type);
    static void SetListReset(TListReset reset);
    // Installs what a change of the global permissions does to the repositories of the
    // connection's proxy (their views ask for their streams again); installed by the record
    // lists.
    using TStreamListsReset = void (*)(IConnectionProxyBase* proxy);
    static void SetStreamListsReset(TStreamListsReset reset);
    static void SetGroupMemberCheck(TGroupMemberCheck check);

    void ProcessMsgs() override { ProcessEvents(nullptr, nullptr, 5); }
    void ProcessMsgsForReply() override { ProcessEventsForReply(5); }

    VCM::CString GetServerVersion() const override;
    void GetServerVersion(unsigned short& major, unsigned char& minor,
                          unsigned char& letter) const override;
    void GetServerVersion(TPlatform& platform, unsigned short& major, unsigned char& minor,
                          unsigned char& letter) const override;
    // Stores what the server's details report; the details have then arrived.
    void SetServerVersion(TPlatform platform, unsigned short major, unsigned char minor,
                          unsigned char letter, unsigned int build);
    // False before the server's details have arrived.
    bool IsServerVersionAtLeast(unsigned int major, unsigned int minor, unsigned int letter) const;
    bool WaitingForCapabilities() const override { return !m_bServerDetails; }
    unsigned int GetBuild() const { return m_nBuild; }
    unsigned int GetCapabilities() const { return m_nCapabilities; }

    // Whether the connection database keeps the server's identity and the repository rows
    // (on by default; the owning proxy switches it).
    void EnableUserDB(bool use) { m_bUseUserDB = use; }
    bool UsesUserDB() const { return m_bUseUserDB; }
    // The repository rows of the last message 11, when the connection database is not used.
    const VCM::CArray<VDB::TUserReposRecord>& GetUserReposArray() const { return m_aUserRepos; }
    // The repository list (message 11) follows the login: a caller that lists repositories
    // right after it waits here, pumping messages, until the list has come (at most
    // kEventWaitMicroseconds, once per login). Nothing is waited for outside a login, while
    // messages are being dispatched, or once the list has come.
    void WaitForUserRepos();
    // The list has come since the login (or was waited for); the access words come before it.
    bool HasUserRepos() const { return m_bUserReposCame; }
    // Message 11: the user's repositories into user_repos (or the array above).
    void SyncUserReposTbl(VCM::CBuffer& msg);
    // Message 6: builds the registered class for the type and maps it under the handle.
    void OnCreateObject(VCM::CBuffer& msg);

    unsigned char AddRepository(const VCM::CString& name, const VCM::CString& streamName, bool a,
                                bool b, bool c, const VCM::CString& changeFormat,
                                const VCM::CArray<unsigned int>& users1,
                                const VCM::CArray<unsigned int>& perms1,
                                const VCM::CArray<unsigned int>& users2,
                                const VCM::CArray<unsigned int>& perms2) override;
    unsigned char DeleteRepository(unsigned int reposID, const VCM::CString& name) override;
    bool CreateReposViewOnline(unsigned int reposID, const VCM::CString& name,
                               VCM::TObjectInvokeRef<CMsgTarget>& view) override;
    unsigned int BeginAsyncCreateReposView(unsigned int reposID, const VCM::CString& name) override;
    VCM::TObjectInvokeRef<CMsgTarget> CompleteAsyncCreateReposView(VCM::CBuffer& reply) override;

    VCM::TObjectInvokeRef<CMsgTarget> GetUserEnum() const override { return m_oUserEnum; }
    VCM::TObjectInvokeRef<CMsgTarget> GetGroupEnum() const override { return m_oGroupEnum; }
    unsigned int GetUserID() const override { return m_nUserID; }
    VCM::CArray<unsigned int> GetUserGroupMap() const override { return m_aUserGroups; }

    VCM::TObjectInvokeRef<CMsgTarget> GetEventEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetPolicySetEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetScriptEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetConnectionEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetPluginEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueTypeEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueStateEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueActionEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueFormEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueFormCtrlEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueFieldEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetIssueTemplateEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget> GetMIMEEnum() override;
    VCM::TObjectInvokeRef<CMsgTarget>
    GetCustomActionEnum(unsigned int reposID, unsigned int streamID, bool isAction) override;
    void Refresh() override;

    unsigned char SetPluginRequest(unsigned int pluginID, TTNXPluginRequest request) override;
    unsigned char TruncateLog() override;
    unsigned char BeginBackup() override;
    unsigned char EndBackup() override;
    unsigned char MakeSnapshots() override;
    unsigned char WriteDBStats() override;
    unsigned char ClearDBStats() override;

    const VCM::CArray<unsigned int>& GetAccessUsers() const override { return m_aAccessUsers; }
    const VCM::CArray<unsigned int>& GetAccessPermissions() const override
    {
        return m_aAccessPermissions;
    }
    const VCM::CArray<unsigned int>& GetStreamAccessUsers() const override
    {
        return m_aStreamAccessUsers;
    }
    const VCM::CArray<unsigned int>& GetStreamAccessPermissions() const override
    {
        return m_aStreamAccessPermissions;
    }
    unsigned char SetFilePermissions(const VCM::CArray<unsigned int>& users,
                                     const VCM::CArray<unsigned int>& permissions) override;
    unsigned char SetStreamPermissions(const VCM::CArray<unsigned int>& users,
                                       const VCM::CArray<unsigned int>& permissions) override;
    bool HaveFolderPermission(unsigned int permission) override;
    bool HaveStreamPermission(unsigned int permission) override;

    unsigned char PerformCustomAction(unsigned int actionID, unsigned int reposID,
                                      unsigned int streamID, unsigned int changeID,
                                      CListener* listener) override;
    void OnCloseListener() override { m_pListener = nullptr; }
    void CustomActionReply(const VCM::CString& message, unsigned short requestID, bool handled,
                           bool success) override;
    void EnableNotifications(bool on) override;
    // Message 22.
    void OnGetCustomActionReply(VCM::CBuffer& msg);

    unsigned int AsyncMethodCall(unsigned short handle, unsigned short code,
                                 VCM::CBuffer& msg) override;
    bool AsyncMethodCallFinished(unsigned int id) override;
    void GetAsyncMethodCallResult(unsigned int id, VCM::CBuffer& reply) override;
    bool WaitForEvent(TEvent* event, VCM::CEvent* wakeUp) override;
    // One cycle of a wait for a system event, for callers that run their own wait: asks the
    // server for events on the first call, then takes the oldest queued event, or else pumps
    // once for up to waitMs and takes one that arrived. False when none is there.
    bool PollEvent(TEvent* event, unsigned int waitMs);

    void QueueMsgData(const void* data, unsigned long length) override;
    unsigned long QueueDataMsg(unsigned short handle, unsigned short code, VFH::CReadStream* stream,
                               unsigned long size, bool compress) override;
    uint64_t QueueDataMsgs(unsigned short handle, unsigned short code, VFH::CReadStream* stream,
                           unsigned long size, bool compress, unsigned int most,
                           unsigned int& queued) override;
    void DispatchQueuedMsgs() override;
    bool DispatchMsg(VCM::CBuffer& msg, bool fromDelayedQueue) override;
    bool DispatchDelayedMsgs() override;
    bool IsDispatchingMsgs() const { return !m_aDispatching.empty(); }

    void OnRxMsg(VCM::CBuffer& msg) override;
    const wchar_t* GetTxMsgCodeText(unsigned short) override { return L""; }

protected:
    void OnBytesRead() override { DispatchQueuedMsgs(); }
    void OnDisconnected() override;

private:
    // The next frame of the incoming stream; false when none is complete. Applies acceptance
    // rule 1. Called only by DispatchQueuedMsgs, with the connection's lock held.
    bool TakeFrame(VCM::CBuffer& msg);
    // The shared end of a failed dispatch (rule 5); nothing when the connection is gone
    // already, so that a failure is shown once however deep the pumps were nested.
    void OnDispatchFailure(const EBaseException& e);
    bool IsBusy(const CMsgTarget* target) const;
    bool HasHeldBack(unsigned short handle) const;
    // The message must wait (dispatch order rule 4).
    bool MustHoldBack(unsigned short handle, unsigned short code);
    void OnEnableCompression();
    void OnCompressedEnvelope(VCM::CBuffer& msg);
    void OnServerDetails(VCM::CBuffer& msg);
    // Refuses the server met (identity mismatch): message 0, login failed, connection dropped.
    void RefuseServer();
    void OnChallenge(VCM::CBuffer& msg);
    // A verdict of the login (codes 1, 2, 4, 23) with its value.
    void OnVerdict(unsigned short code, unsigned char value);
    // The version just read, without waiting for the details to be complete.
    bool IsVersionAtLeastNow(unsigned int major, unsigned int minor, unsigned int letter) const;
    void OnAuthenticated();
    void OnUserAccess(VCM::CBuffer& msg);
    void OnProxyReferral(VCM::CBuffer& msg);
    // Messages 20 and 21 into one pair of lists.
    static void ReadAccessList(VCM::CBuffer& msg, VCM::CArray<unsigned int>& users,
                               VCM::CArray<unsigned int>& permissions);
    // The object a list request's reply names, when it is of the expected type; empty on a
    // non-zero result or without an online connection.
    VCM::TObjectInvokeRef<CMsgTarget> RequestObject(unsigned short code, unsigned char type);
    // Result byte, then on 0 the u16 handle of an object of that type.
    VCM::TObjectInvokeRef<CMsgTarget> ObjectOfReply(VCM::CBuffer& reply, unsigned char type);
    // A cached list: asked for once while its gate holds.
    VCM::TObjectInvokeRef<CMsgTarget> CachedList(VCM::TObjectInvokeRef<CMsgTarget>& cache,
                                                 unsigned short code, unsigned char type, int major,
                                                 int minor);
    unsigned char SimpleRequest(unsigned short code, bool noTimeLimit);
    unsigned char SetPermissions(bool stream, const VCM::CArray<unsigned int>& users,
                                 const VCM::CArray<unsigned int>& permissions);
    bool HavePermission(const VCM::CArray<unsigned int>& users,
                        const VCM::CArray<unsigned int>& masks, unsigned int permission);
    IConnectionOwner* Owner() const;

    IConnectionProxyBase* m_pOwningProxy; // not counted; owns this connection
    unsigned int m_nAuthState = 0;        // 0 not answered, 1 password accepted, 2 in, 3 failed
    VCM::CMap<unsigned short, VCM::TObjectInvokeRef<CMsgTarget>> m_oHandleMap; // server's
    VCM::CMap<unsigned short, unsigned char> m_oHandleTypes; // object type of each entry
    TPlatform m_ePlatform = TPlatform();                     // reported by the server's details
    unsigned short m_nMajor = 0;       // a year such as 2016; 0 until the details
    unsigned char m_nMinor = 0;        // 0 until the details
    unsigned char m_nLetter = 0;       // 0 none, 1 "a", 2 "b", ...
    unsigned int m_nBuild = 0;         // 0 when not reported
    unsigned int m_nCapabilities = 0;  // flags of the server's details; bit 0: TLS
    bool m_bServerDetails = false;     // the server's details have arrived
    VCM::CIdentity m_oServerIdentity;  // of the first server met; empty until then
    bool m_bReferred = false;          // the transport follows a referral
    bool m_bLoginStarted = false;      // AsyncAuthenticate sent an opening message
    bool m_bUserReposCame = false;     // message 11 arrived (or was waited for) since the login
    bool m_bLoginAfterDetails = false; // a referral: log in anew once details pass
    VCM::CString m_strHostOverride;    // login overrides; empty: the registration's
    VCM::CString m_strUserOverride;
    VCM::CString m_strPasswordOverride;              // in memory only, never logged
    bool m_bUseUserDB = true;                        // identity and repository rows in the database
    VCM::CArray<VDB::TUserReposRecord> m_aUserRepos; // message 11 without the database
    unsigned int m_nUserID = 0;                      // message 10; 0 before
    VCM::CArray<unsigned int> m_aUserGroups;         // no message fills it
    VCM::TObjectInvokeRef<CMsgTarget> m_oUserEnum;   // message 8, type 4
    VCM::TObjectInvokeRef<CMsgTarget> m_oGroupEnum;  // message 9, type 5
    VCM::CArray<unsigned int> m_aAccessUsers;        // message 20 / SetFilePermissions
    VCM::CArray<unsigned int> m_aAccessPermissions;  // same length as m_aAccessUsers
    VCM::CArray<unsigned int> m_aStreamAccessUsers;  // message 21 / SetStreamPermissions
    VCM::CArray<unsigned int> m_aStreamAccessPermissions; // same length
    // Cached lists, each of its request's object type; empty until fetched.
    VCM::TObjectInvokeRef<CMsgTarget> m_oEventEnum, m_oPolicySetEnum, m_oScriptEnum,
        m_oConnectionEnum, m_oIssueTypeEnum, m_oIssueStateEnum, m_oIssueActionEnum,
        m_oIssueFormEnum, m_oIssueFormCtrlEnum, m_oIssueFieldEnum, m_oIssueTemplateEnum,
        m_oMIMEEnum, m_oCustomActionEnum;
    CListener* m_pListener = nullptr;            // of the custom action last started; not owned
    std::vector<TAsyncMethodInfo> m_aAsyncCalls; // in the order of the calls
    unsigned int m_nNextRequestID = 100;         // never reused
    std::deque<TEvent> m_aEvents;                // received, not yet taken; oldest first
    std::vector<VCM::TObjectInvokeRef<CMsgTarget>> m_aDispatching; // inside OnRxMsg, in order
    std::deque<VCM::CBuffer> m_aDelayed; // held-back messages (rule 4), arrival order
    // Storage a pass of DispatchQueuedMsgs left for the next (an empty message holding its
    // block alone, at most kKeptFrameStorage), so that a pump does not allocate anew.
    VCM::CBuffer m_oFrameStorage;
    // Whether the stream's next data block is to be tried compressed; NoGainFrom: its last
    // one did not shrink; GainFrom: it did.
    bool WorthCompressing(const void* stream);
    // One data message of up to size bytes of the stream, the write lock held; checksum: the
    // server wants the frame's checksum field filled.
    unsigned long QueueOneDataMsg(unsigned short handle, unsigned short code,
                                  VFH::CReadStream* stream, unsigned long size, bool compress,
                                  bool checksum);
    // The frames of a run written one after another into one write area of the queue, each
    // as QueueOneDataMsg writes it, until fewer than size + 12 bytes of the area are left,
    // most frames are in, the stream has ended (ended is set) or the queue holds enough; the
    // write lock held, and neither checksums nor a compressed queue. frames receives the count.
    uint64_t QueueDataRun(unsigned short handle, unsigned short code, VFH::CReadStream* stream,
                          unsigned long size, bool compress, unsigned int most,
                          unsigned int& frames, bool& ended);
    // With nothing queued and the socket up: the whole data messages that lie in the stream's
    // buffered bytes (PeekRaw), up to most and to a bound, go to the socket in one gathered
    // write, each header from m_aHeads and each block from the stream where it lies, as
    // QueueDataRun would have written them into the queue; what the socket does not take is
    // queued then, in order. Stops before a block that shrinks when compressed (the queue's
    // way compresses it), at the end of the stream (ended is set), and takes nothing from a
    // stream in text mode or with fewer than kLeastDirectFrames whole messages buffered or
    // asked for (frames is then 0). The write lock held, and neither checksums nor a
    // compressed queue.
    uint64_t SendDataDirect(unsigned short handle, unsigned short code, VFH::CReadStream* stream,
                            unsigned long size, bool compress, unsigned int most,
                            unsigned int& frames, bool& ended);
    // A data message's prefix and header, 12 bytes at frame: stored bytes follow, word is
    // the block's length word (kCompressedBlockFlag with the packed length when compressed).
    static void PutDataHeader(unsigned char* frame, unsigned short handle, unsigned short code,
                              size_t stored, unsigned long word);
    // Finishes the frame at frame whose block, n bytes of the stream, was read 12 bytes in:
    // compressed in place when asked for and smaller, then prefix, header and block length.
    // Returns the bytes stored after those 12.
    size_t FinishDataFrame(unsigned short handle, unsigned short code, const void* stream,
                           char* frame, size_t n, unsigned long size, bool compress);
    void NoGainFrom(const void* stream);
    std::vector<char> m_aPacked; // a data block's compression, before it goes into the ring
    // The headers of the data messages of one gathered write (SendDataDirect), 12 bytes each,
    // and the write's pieces: each header, then its block where the stream holds it.
    std::vector<unsigned char> m_aHeads;
    std::vector<iovec> m_aPieces;
    // A stream's blocks that did not shrink: the next ones go raw without an attempt, until
    // one is tried again (m_nRawBlocks counts down); a new stream is tried at once. Each
    // retry that does not shrink either doubles the run of raw blocks (m_nRawRun), up to a
    // bound; a block that shrinks starts the runs from the shortest again.
    const void* m_pRawStream = nullptr; // compared, never used
    unsigned int m_nRawBlocks = 0;
    unsigned int m_nRawRun = 0; // length of the current run; 0: none yet for this stream
    void GainFrom(const void* stream);
    bool m_bClosing = false;              // inside Closedown
    bool m_bNotificationsEnabled = false; // message 30 {01} was sent on this connection
};

} // namespace TARNIX::VRM
