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
// accepted if and only if every frame in it is complete, satisfies rule 1 and is not itself an
// envelope; otherwise the message fails as corrupt and nothing of it is dispatched. Its frames
// are dispatched in order, before the next frame read from the socket.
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
// Compression (connection message 17): everything the server sends after the message is one
// or more zlib streams back to back. The client answers with message 20, the last frame it
// sends raw; after it the client deflates at level 1, one zlib stream per flush for servers
// from 2006.4.2 on, one continuous stream with a sync flush per flush before that.

#include "vcm/VCMMap.h"
#include "vrm/VRMConnectBase.h"

#include <deque>
#include <vector>

namespace TARNIX::VRM
{

// Largest L accepted in a frame from the server.
constexpr unsigned int kMaxFrameLength = 64u * 1024 * 1024;
// How long a wait for the connection and its login may take.
constexpr uint64_t kLoginLimitMicroseconds = 15000000;
// How long WaitForEvent waits for one event.
constexpr uint64_t kEventWaitMicroseconds = 5000000;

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

    void ProcessMsgs() override { ProcessEvents(nullptr, nullptr, 5); }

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
    bool WaitingForCapabilities() const { return !m_bServerDetails; }

    unsigned int AsyncMethodCall(unsigned short handle, unsigned short code,
                                 VCM::CBuffer& msg) override;
    bool AsyncMethodCallFinished(unsigned int id) override;
    void GetAsyncMethodCallResult(unsigned int id, VCM::CBuffer& reply) override;
    bool WaitForEvent(TEvent* event, VCM::CEvent* wakeUp) override;

    void QueueMsgData(const void* data, unsigned long length) override;
    unsigned long QueueDataMsg(unsigned short handle, unsigned short code, VFH::CReadStream* stream,
                               unsigned long size, bool compress) override;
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
    // Cuts the next frame out of the incoming stream; false when none is complete. Applies
    // acceptance rule 1.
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

    IConnectionProxyBase* m_pOwningProxy; // not counted; owns this connection
    unsigned int m_nAuthState = 0;        // 0 not answered, 1 password accepted, 2 in, 3 failed
    VCM::CMap<unsigned short, VCM::TObjectInvokeRef<CMsgTarget>> m_oHandleMap; // server's
    VCM::CMap<unsigned short, unsigned char> m_oHandleTypes; // object type of each entry
    TPlatform m_ePlatform = TPlatform();                     // reported by the server's details
    unsigned short m_nMajor = 0;                 // a year such as 2016; 0 until the details
    unsigned char m_nMinor = 0;                  // 0 until the details
    unsigned char m_nLetter = 0;                 // 0 none, 1 "a", 2 "b", ...
    unsigned int m_nBuild = 0;                   // 0 when not reported
    bool m_bServerDetails = false;               // the server's details have arrived
    std::vector<TAsyncMethodInfo> m_aAsyncCalls; // in the order of the calls
    unsigned int m_nNextRequestID = 100;         // never reused
    std::deque<TEvent> m_aEvents;                // received, not yet taken; oldest first
    std::vector<VCM::TObjectInvokeRef<CMsgTarget>> m_aDispatching; // inside OnRxMsg, in order
    std::deque<VCM::CBuffer> m_aDelayed;  // held-back messages (rule 4), arrival order
    bool m_bClosing = false;              // inside Closedown
    bool m_bNotificationsEnabled = false; // message 30 {01} was sent on this connection
};

} // namespace TARNIX::VRM
