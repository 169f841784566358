#pragma once

// The socket half of a server connection: opens the TCP connection (to the registered server,
// or to the proxy a referral named), queues the hello before the socket exists, and moves bytes
// between a non-blocking socket and two ring buffers, one per direction. One pump flushes what
// is queued, reads what the socket holds once and has the protocol half dispatch it.
//
// Hello (connection message 7, CONN_TX_HELLO of VRMConnectionMessages.h; handle 0, the first
// message on the wire after every connect):
//
// | offset | size | meaning                                                        |
// |--------|------|----------------------------------------------------------------|
// | 0      | 8    | header: checksum (adler32 of bytes 4..end), handle 0, code 7   |
// | 8      | 4    | 1                                                              |
// | 12     | 4    | 2                                                              |
// | 16     | 2    | 2016                                                           |
// | 18     | 2    | 1                                                              |
// | 20     | 2    | 0                                                              |
// | 22     | 4    | 2                                                              |
// | 26     | 20   | the client's identity                                          |
// | 46     | 2+n  | the server's name: the proxy host when one is set, else the    |
// |        |      | registered server name (u16 byte count, UTF-8)                 |
//
// What must stay true of the transport:
// 1. Without a socket the descriptor is -1; every pump then throws EServerDisconnected.
// 2. Writes never raise SIGPIPE (MSG_NOSIGNAL): a socket the server closed fails the write.
// 3. A flush never waits for the socket: what the socket does not take stays queued for the
//    next pump, which reads before it writes again, so a server that is itself waiting for the
//    client to read can never deadlock the two.
// 4. Authentication kinds 1 and 2 open no socket.
//
// What the program that runs the connection hears (IAppHooks::HandleConnectionEvent, on the
// thread that pumps; VRMAppHooks.h): "connected" once a connect has the socket up (the
// connection counts as connected by then), "data read" after a pump dispatched what it read,
// "data written" after every flush that left the write side healthy, also one that had nothing
// to write. A failed connect or flush reports nothing.
//
// Read-ahead (SetReadAhead): a thread of the connection's own reads the raw incoming stream
// and cuts it into frames, which the pumps then take whole, in arrival order, and dispatch as
// they would the frames they cut themselves. Only that thread touches the incoming buffer
// while it runs; it never dispatches, shows or drops anything. It stops by itself:
// - after a frame that switches the incoming stream to compression (handle 0, code 17) or may
//   hold one (a compressed envelope, code 28): nothing behind it is read until that frame has
//   been dispatched; then reading ahead goes on while the stream stays raw, and otherwise the
//   pumps read the compressed stream themselves;
// - at the end of the stream or a failed read, and at a frame whose length breaks the bound;
//   the pumps act on it as on their own read once the frames before it are dispatched.
// At most kReadAheadBytes of cut frames wait for the pumps; the thread then waits for room.
// Frames cut and not yet taken when read-ahead is switched off are taken first by the pumps
// that follow; a disconnect drops them with everything else queued.

#include "vcm/VCMBuffer.h"
#include "vcm/VCMRingBuffer.h"
#include "vrm/VRMConnection.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace TARNIX::VRM
{

// Largest L accepted in a frame from the server.
constexpr unsigned int kMaxFrameLength = 64u * 1024 * 1024;

class CConnectBase : public CConnection
{
public:
    CConnectBase();
    ~CConnectBase() override;

    // Queues the hello and opens the socket; false (with the error shown) when it cannot.
    bool Connect(bool unused);
    // Writes what is queued as far as the socket takes it; false when the write side failed
    // and the connection was dropped.
    bool FlushWritesToPeer();
    // Drops the connection to the server and connects through the proxy instead; everything
    // queued in either direction is dropped and a new hello goes to the proxy.
    void OnReconnectThroughProxy(const VCM::CString& host, unsigned short port);
    bool IsBeingRedirected() const { return m_bRedirecting; }
    bool IsConnected() const override { return m_bConnected; }
    bool HasSocket() const { return m_nSocket >= 0; }
    // The socket was up once and went (the server closed it, a read or a write failed): the
    // handles of what the server made on it name nothing on a new one.
    bool WasLost() const { return m_bWentUp && !m_bConnected; }

    void OnClosedown() override {}
    void ProcessEvents(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) override;
    void ProcessEventsNoLock(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) override;
    void ProcessEventsAndIdle() override { ProcessEvents(nullptr, nullptr, 5); }
    // ProcessEvents for a synchronous call waiting for its reply (ProcessMsgsForReply).
    void ProcessEventsForReply(unsigned int waitMs);
    // Lets a plain pump that gives way to waiting method calls go on at once.
    void OnCallsWaitingEnded() override;
    bool HasAdequateDataQueued() const override;
    void SetBulkTransferObject(CMsgTarget* target) override { m_pBulkTransfer = target; }
    // Starts the read-ahead thread when there is a socket, the incoming stream is raw and no
    // thread runs; stops and joins it otherwise. Takes the connection's lock.
    void SetReadAhead(bool on) override;
    // The read-ahead thread runs.
    bool IsReadingAhead() const;
    // Where the read-ahead thread is (for tests): frames it cut that no pump took yet, whether
    // it waits for room, and how many waits for the socket it began.
    struct TReadAheadState
    {
        size_t m_nFrames = 0;
        bool m_bWaitingForRoom = false;
        unsigned long m_nSocketWaits = 0;
    };
    TReadAheadState GetReadAheadState() const;
    // Bytes of cut frames the read-ahead thread lets wait for the pumps, at most.
    static constexpr unsigned long kReadAheadBytes = 4ul << 20;
    // Drops the socket and everything queued in either direction; pending asynchronous calls
    // end as failed.
    void Disconnect() override;
    VCM::CMutex& GetMutex() override { return m_oMutex; }

    // Tells the protocol half that bytes arrived.
    virtual void OnBytesRead() = 0;
    // The protocol half's part of a disconnect (pending calls, held-back messages).
    virtual void OnDisconnected() {}

protected:
    // Capacity of the incoming buffer, and so the most one read takes from the socket.
    static constexpr unsigned long kIncomingBufferSize = 512 * 1024;
    // Reference size of the outgoing buffer's fill level: a bulk transfer keeps half of it
    // queued (HasAdequateDataQueued), and one write takes up to that much to the socket, so
    // that a large file's data messages go to the socket in writes of about 256 KiB.
    static constexpr unsigned long kOutgoingBufferSize = 512 * 1024;
    // Bytes taken from the socket in one read once the incoming stream is compressed: what one
    // read can inflate to stays within a few megabytes, so that an oversized frame is refused
    // before much of it is expanded.
    static constexpr unsigned long kCompressedReadChunk = 4096;

    // Bytes of a frame's body still to come, at least, for them to be received straight into
    // the frame's own storage instead of through the incoming buffer.
    static constexpr unsigned long kDirectReadMin = 1024;
    // Body length up to which a frame is received so: its storage is allocated for the length
    // its prefix declares, before the bytes arrive; a longer frame is buffered as it arrives.
    static constexpr unsigned long kDirectReadMax = 1u << 20;

    // Storage of a received frame kept from one frame or pump to the next, at most.
    static constexpr size_t kKeptFrameStorage = 1u << 20;

    // What NextFrame found.
    enum class TCut
    {
        kNone,    // no complete frame yet
        kFrame,   // a frame, in the buffer given
        kIllegal, // the frame's length breaks the bound; nothing more can be read
        kEnded    // the stream ended or a read failed, after the frames before it
    };
    // The next frame of the incoming stream into msg (whose storage it reuses when it can):
    // from the read-ahead queue while it holds frames or its thread runs, else cut from the
    // incoming buffer. Rethrows what failed the read-ahead thread. Pumping thread only, with
    // the connection's lock held.
    TCut NextFrame(VCM::CBuffer& msg);
    // Reads once into the incoming buffer without dispatching; the bytes read, 0 when the
    // socket would block, -1 when the connection ended (it is then dropped). While a frame is
    // received directly (m_nDirectLength), its body is read first, into m_oDirect, and what
    // follows it in the same read into the incoming buffer.
    long ReadOnce();
    void CloseSocket();
    // Forgets a frame being received directly.
    void ResetDirect();
    // Starts the read-ahead thread when there is a socket, the incoming stream is raw and no
    // thread runs.
    void StartReadAhead();
    // Stops and joins the read-ahead thread; frames it cut stay queued for the pumps. No
    // effect when it does not run.
    void StopReadAhead();
    // Stops the read-ahead thread and drops whatever it cut, with the connection's stream.
    void DropReadAhead();

    int m_nSocket = -1;                    // -1: no socket
    VCM::CMutex m_oMutex;                  // recursive; see CConnection::GetMutex
    std::mutex m_oCallsLock;               // guards the wait for m_oCallsEnded
    std::condition_variable m_oCallsEnded; // the last waiting method call has its reply
    CMsgTarget* m_pBulkTransfer = nullptr; // not counted; cleared by its owner
    VCM::CRingBuffer m_oIncoming;          // bytes from the server, inflated once compressed
    VCM::CRingBuffer m_oOutgoing;          // frames for the server, deflated once compressed
    VCM::CString m_strProxyHost;           // empty until a referral names a proxy
    unsigned short m_nProxyPort = 0;       // 0 until a referral names a proxy
    bool m_bConnected = false;             // the socket is up and usable
    bool m_bClosed = false;                // waits stop when set; cleared by Connect
    bool m_bWentUp = false;                // the socket was up once
    bool m_bRedirecting = false;           // inside OnReconnectThroughProxy
    bool m_bIncomingCompressed = false;    // the incoming stream is inflated (message 17)
    bool m_bOutgoingCompressed = false;    // the outgoing stream is deflated (message 17)
    unsigned long m_nFlushed = 0;          // bytes written since the current pump began
    bool m_bPumpForReply = false;          // the next pump is ProcessEventsForReply's
    // A frame of the raw (not inflated) incoming stream whose body is received straight into
    // its storage: the protocol half starts it once the frame's prefix is in and has passed
    // its checks, moving the bytes already read out of the incoming buffer, which is then
    // empty until the frame is whole (the bytes of a read go to the frame first). Dropped with
    // the connection.
    VCM::CBuffer m_oDirect;            // the frame's body so far; storage reused between frames
    unsigned long m_nDirectLength = 0; // its body length L; 0: no frame is received directly
    unsigned long m_nDirectHave = 0;   // bytes of it received, never above m_nDirectLength
    char* m_pDirect = nullptr;         // where m_oDirect's body is written; null: none

private:
    struct TReadAhead;
    // How long a pump waits, at most, for a held-up read-ahead thread to take in the bytes its
    // socket holds before it answers that nothing came.
    static constexpr unsigned int kReadAheadSettleMs = 1000;
    // ReadOnce's read, which leaves a failed connection to its caller: the bytes read, 0 when
    // the socket would block, -1 when the connection ended.
    long ReadSocket();
    // Cuts the next frame out of the incoming buffer; applies the length bound. When the
    // frame at the read position is incomplete and its body long enough, starts receiving it
    // directly into its storage.
    TCut CutFrame(VCM::CBuffer& msg);
    // The frame at the read position has passed its checks and is incomplete with body length
    // n: when the stream is raw, n is at most kDirectReadMax and enough of the body is still to
    // come, its bytes move out of the incoming buffer and the rest is received straight into
    // its storage (m_oDirect).
    void ReceiveDirect(unsigned int n);
    // The read-ahead thread's loop.
    void RunReadAhead();
    // A pump's wait of up to waitMs for the read-ahead thread or for room to write; true when
    // frames or the thread's end are there to be taken. When none came, it waits on up to
    // kReadAheadSettleMs more for the thread to read what the socket holds.
    bool WaitForReadAhead(unsigned int waitMs);
    // Frames queued by the read-ahead thread (or its end, while it runs) are there to take.
    bool HasReadAheadWork();

    std::unique_ptr<TReadAhead> m_pAhead; // null until read-ahead is first switched on
};

} // namespace TARNIX::VRM
