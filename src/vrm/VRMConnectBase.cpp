#include "vrm/VRMConnectBase.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMTrace.h"
#include "vrm/VRMAppHooks.h"
#include "vrm/VRMConnectionMessages.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#define MSG_TRACE VCM::CDebugTrace(VCM::CDebugTrace::TRACE_MSG, __FILE__, __LINE__)

namespace TARNIX::VRM
{

namespace
{

// Blocks of frames taken by the pumps that go back to the read-ahead thread, at most.
constexpr size_t kReadAheadSpares = 64;

void Signal(int fd)
{
    const uint64_t one = 1;
    ssize_t written;
    do
        written = ::write(fd, &one, sizeof(one));
    while (written < 0 && errno == EINTR);
}

void Drain(int fd)
{
    uint64_t count;
    ssize_t got;
    do
        got = ::read(fd, &count, sizeof(count));
    while (got < 0 && errno == EINTR);
}

// Moves buffer to the end of into without copying its bytes; buffer is left empty.
template <class TBuffers>
void MoveInto(TBuffers& into, VCM::CBuffer& buffer)
{
    into.emplace_back();
    into.back().Swap(buffer);
}

// Moves every buffer of from to the end of into, in order; from is left empty.
template <class TFrom, class TInto>
void MoveAllInto(TInto& into, TFrom& from)
{
    for (VCM::CBuffer& buffer : from)
        MoveInto(into, buffer);
    from.clear();
}

} // namespace

// The state the read-ahead thread and the pumps share, under m_oLock, and what each keeps.
struct CConnectBase::TReadAhead
{
    enum TEnd
    {
        kRunning, // still reading
        kStopped, // asked to stop
        kPaused,  // stopped after a frame that switches on compression or may carry one
        kClosed,  // the stream ended or a read failed
        kIllegal, // a frame's length broke the bound
        kFailed   // an exception, kept in m_oFailure
    };

    TReadAhead()
    {
        m_nReadyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_nWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_nReadyFd < 0 || m_nWakeFd < 0)
        {
            Close();
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
    }
    ~TReadAhead() { Close(); }
    void Close()
    {
        if (m_nReadyFd >= 0)
            ::close(m_nReadyFd);
        if (m_nWakeFd >= 0)
            ::close(m_nWakeFd);
        m_nReadyFd = m_nWakeFd = -1;
    }

    std::mutex m_oLock;
    std::deque<VCM::CBuffer> m_aFrames;  // cut, not yet taken; oldest first
    unsigned long m_nBytes = 0;          // bytes of m_aFrames
    std::vector<VCM::CBuffer> m_aSpares; // blocks given back to the thread, each alone
    TEnd m_eEnd = kRunning;
    std::exception_ptr m_oFailure;
    bool m_bPumpWaiting = false;      // a pump waits on m_nReadyFd
    bool m_bThreadWaiting = false;    // the thread waits for room on m_nWakeFd
    bool m_bStop = false;             // the thread is to stop
    unsigned long m_nSocketWaits = 0; // waits for the socket the thread began
    bool m_bSocketIdle = false;       // the thread waits on a socket it found empty
    int m_nReadyFd = -1;              // the thread tells a waiting pump
    int m_nWakeFd = -1;               // a pump tells the thread: room, or stop

    // Under m_oLock: frames are queued, or the thread ended (or was told to).
    bool ReadyLocked() const { return !m_aFrames.empty() || m_eEnd != kRunning; }

    // The pumps' own, outside the lock.
    std::thread m_oThread;
    bool m_bRunning = false;            // m_oThread was started and not joined
    std::deque<VCM::CBuffer> m_aTaken;  // moved from m_aFrames, not yet handed out
    std::vector<VCM::CBuffer> m_aGiven; // blocks of handed-out frames, for the thread
};

// The program that runs the connection pumps it at idle time and hears of what it reads.
CConnectBase::CConnectBase()
{
    m_oIncoming.SetPreferredBufferSize(kIncomingBufferSize);
    m_oOutgoing.SetPreferredBufferSize(kOutgoingBufferSize);
    if (IAppHooks* hooks = GetAppHooks())
        hooks->AddConnection(this);
}

CConnectBase::~CConnectBase()
{
    if (IAppHooks* hooks = GetAppHooks())
        hooks->RemoveConnection(this);
    StopReadAhead();
    CloseSocket();
}

void CConnectBase::CloseSocket()
{
    if (m_nSocket >= 0)
        ::close(m_nSocket);
    m_nSocket = -1;
}

bool CConnectBase::Connect(bool)
{
    IConnectionProxyBase* proxy = GetProxy();
    CServerInfo& entry = GetServerInfo();
    // The hello is the first message of every connection, whatever was queued before.
    DropReadAhead();
    CloseSocket();
    m_bConnected = false;
    m_oIncoming.Reset();
    m_oOutgoing.Reset();
    ResetDirect();
    m_bIncomingCompressed = false;
    m_bOutgoingCompressed = false;

    VCM::CBuffer hello;
    hello.Add(1u);
    hello.Add(2u);
    hello.Add(static_cast<unsigned short>(2016));
    hello.Add(static_cast<unsigned short>(1));
    hello.Add(static_cast<unsigned short>(0));
    hello.Add(2u);
    hello.Add(proxy->GetIdentity());
    hello.Add(m_strProxyHost.empty() ? entry.GetServer() : m_strProxyHost);
    SendMsg(CONN_TX_HELLO, hello);

    const TAuthentication kind = entry.GetAuthenticationType();
    if (kind != AUTH_PASSWORD && kind != AUTH_UNIX_PASSWORD)
        return false;

    const VCM::CString host = m_strProxyHost.empty() ? entry.GetServer() : m_strProxyHost;
    unsigned short port = m_nProxyPort != 0 ? m_nProxyPort : entry.GetPort();
    if (port == 0)
        port = CServerInfo::DEFAULT_PORT;
    char service[8];
    std::snprintf(service, sizeof(service), "%u", static_cast<unsigned int>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const wxCharBuffer hostName = host.mb_str();
    if (host.empty() || !hostName.data() ||
        ::getaddrinfo(hostName.data(), service, &hints, &addresses) != 0 || !addresses)
    {
        proxy->DisplayErrorMsg(L"Unknown hostname - %s", entry.GetServer());
        return false;
    }

    // The first address that accepts the connection is used.
    int error = 0;
    bool created = false;
    for (addrinfo* address = addresses; address; address = address->ai_next)
    {
        CloseSocket();
        m_nSocket =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (m_nSocket < 0)
        {
            error = errno;
            continue;
        }
        created = true;
        if (::connect(m_nSocket, address->ai_addr, address->ai_addrlen) == 0)
        {
            error = 0;
            break;
        }
        error = errno;
        CloseSocket();
    }
    ::freeaddrinfo(addresses);
    if (m_nSocket < 0)
    {
        // The system's number, with what it means beside it for the user.
        const VCM::CString reason(std::system_category().message(error).c_str(), wxConvLibc);
        if (!created)
            proxy->DisplayErrorMsg(L"Unable to create socket (%d): %s", error, reason.wc_str());
        else
            // Named with the server and the port tried: a registration of several servers, or
            // one whose server moved, shows which one does not answer.
            proxy->DisplayErrorMsg(L"Unable to connect (%d): %s (server %s, port %u)", error,
                                   reason.wc_str(), host.wc_str(), static_cast<unsigned int>(port));
        return false;
    }
    const int flags = ::fcntl(m_nSocket, F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_nSocket, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        proxy->DisplayErrorMsg(L"Unable to make socket non-blocking (%d)", errno);
        return false;
    }
    // Calls and their replies are small and answered at once; waiting to fill a segment
    // would only add latency.
    const int on = 1;
    ::setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_bConnected = true;
    m_bWentUp = true;
    m_bClosed = false;
    // Told once the connection counts as connected: what a listener does with it (start the
    // login, flush the hello) finds the socket up and never connects again.
    if (IAppHooks* hooks = GetAppHooks())
        hooks->HandleConnectionEvent(this, CONNECTION_EVENT_CONNECTED);
    return true;
}

void CConnectBase::ProcessEvents(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs)
{
    // A handler may drop the proxy's hold on this connection while the pump is inside it. The
    // hold comes before the lock, so that the lock is given back before the hold lets go.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    // A method call waiting on another thread pumps the connection for its reply itself. A
    // pump that waited for the socket inside the lock and took the lock back at once, as the
    // idle loop's does, could keep that call from the lock (and from its reply) for as long as
    // it goes on: this one waits outside the lock until the calls have their replies or its
    // time is up, then takes what has come without waiting.
    if (waitMs > 0 && IsCallWaitingElsewhere())
    {
        std::unique_lock<std::mutex> wait(m_oCallsLock);
        m_oCallsEnded.wait_for(wait, std::chrono::milliseconds(waitMs),
                               [this] { return !IsCallWaitingElsewhere(); });
        waitMs = 0;
    }
    CPumping pumping;
    VCM::CAutoMutex lock(m_oMutex);
    ProcessEventsNoLock(wakeUp, flag, waitMs);
}

void CConnectBase::ProcessEventsForReply(unsigned int waitMs)
{
    // The hold before the lock, as in ProcessEvents.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    CPumping pumping;
    VCM::CAutoMutex lock(m_oMutex);
    m_bPumpForReply = true;
    ProcessEventsNoLock(nullptr, nullptr, waitMs);
}

void CConnectBase::OnCallsWaitingEnded()
{
    // Taken so that a pump between its test and its wait cannot miss the notification.
    {
        std::lock_guard<std::mutex> wait(m_oCallsLock);
    }
    m_oCallsEnded.notify_all();
}

void CConnectBase::ProcessEventsNoLock(VCM::CEvent*, bool*, unsigned int waitMs)
{
    // Only the pump it was set for sees it, not one a handler runs inside this one.
    const bool forReply = std::exchange(m_bPumpForReply, false);
    if (m_nSocket < 0)
        throw EServerDisconnected();
    if (!m_bConnected)
    {
        Disconnect();
        return;
    }
    m_nFlushed = 0;
    if (!FlushWritesToPeer())
        return;
    if (m_pAhead && m_pAhead->m_bRunning)
    {
        // The read-ahead thread reads; the pump takes what it cut, waiting for it or for room
        // to write when nothing moved.
        bool ready = HasReadAheadWork();
        if (!ready && waitMs > 0 && m_nFlushed == 0)
            ready = WaitForReadAhead(waitMs);
        if (ready)
        {
            OnBytesRead();
            if (IAppHooks* hooks = GetAppHooks())
                hooks->HandleConnectionEvent(this, CONNECTION_EVENT_DATA_READ);
        }
        return;
    }
    // The call has just gone out with everything queued: its answer cannot be in yet, so the
    // pump waits for it at once instead of reading an empty socket first.
    const bool awaitReply = forReply && waitMs > 0 && m_nFlushed > 0 && m_oOutgoing.IsEmpty();
    long n = awaitReply ? 0 : ReadOnce();
    // Frames read ahead before the thread stopped go first, whatever the socket holds.
    const bool left = n == 0 && m_pAhead && HasReadAheadWork();
    if (n == 0 && !left && waitMs > 0 && (m_nFlushed == 0 || awaitReply))
    {
        // Nothing moved either way: wait a little for the socket instead of spinning.
        pollfd entry{};
        entry.fd = m_nSocket;
        entry.events = POLLIN;
        if (!m_oOutgoing.IsEmpty())
            entry.events |= POLLOUT;
        if (::poll(&entry, 1, static_cast<int>(waitMs)) > 0 && (entry.revents & ~POLLOUT) != 0)
            n = ReadOnce();
    }
    if (n > 0 || left)
    {
        MSG_TRACE(L"Read %ld bytes from server\n", n);
        OnBytesRead();
        if (IAppHooks* hooks = GetAppHooks())
            hooks->HandleConnectionEvent(this, CONNECTION_EVENT_DATA_READ);
    }
}

void CConnectBase::ResetDirect()
{
    m_nDirectLength = 0;
    m_nDirectHave = 0;
    m_pDirect = nullptr;
    m_oDirect.Reset();
}

// Frames ----------------------------------------------------------------------------------------

CConnectBase::TCut CConnectBase::CutFrame(VCM::CBuffer& msg)
{
    if (m_nDirectLength != 0)
    {
        // Nothing that follows it in the stream can be taken before it.
        if (m_nDirectHave < m_nDirectLength)
            return TCut::kNone;
        msg.Swap(m_oDirect);
        m_nDirectLength = 0;
        m_nDirectHave = 0;
        m_pDirect = nullptr;
        // The storage msg had serves the next such frame, up to the size a pass keeps.
        if (m_oDirect.GetCapacity() > kKeptFrameStorage)
            m_oDirect = VCM::CBuffer();
        return TCut::kFrame;
    }
    unsigned int n = 0;
    const bool complete = m_oIncoming.PeekMsg(n);
    if (!complete && n == 0)
        return TCut::kNone; // the prefix is not in yet
    if (n < 8 || n > kMaxFrameLength)
        return TCut::kIllegal;
    if (!complete)
    {
        ReceiveDirect(n);
        return TCut::kNone;
    }
    char* into = msg.GetWritePtr(n);
    if (!m_oIncoming.ReadMsg(into, n))
        return TCut::kNone;
    return TCut::kFrame;
}

void CConnectBase::ReceiveDirect(unsigned int n)
{
    if (m_bIncomingCompressed || n > kDirectReadMax)
        return;
    unsigned long have = 0;
    if (!m_oIncoming.ReadMsgStart(n, have) || n - have < kDirectReadMin)
        return;
    m_pDirect = m_oDirect.GetWritePtr(n);
    if (!m_oIncoming.ReadMsgStart(n, have, m_pDirect))
    {
        m_pDirect = nullptr;
        return;
    }
    m_nDirectLength = n;
    m_nDirectHave = have;
}

CConnectBase::TCut CConnectBase::NextFrame(VCM::CBuffer& msg)
{
    if (m_pAhead)
    {
        TReadAhead& ahead = *m_pAhead;
        TReadAhead::TEnd end = TReadAhead::kRunning;
        if (ahead.m_aTaken.empty())
        {
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(ahead.m_oLock);
                ahead.m_aTaken.swap(ahead.m_aFrames);
                ahead.m_nBytes = 0;
                if (ahead.m_aSpares.size() < kReadAheadSpares)
                    MoveAllInto(ahead.m_aSpares, ahead.m_aGiven);
                end = ahead.m_eEnd;
                wake = ahead.m_bThreadWaiting;
                ahead.m_bThreadWaiting = false;
            }
            if (wake)
                Signal(ahead.m_nWakeFd);
        }
        if (!ahead.m_aTaken.empty())
        {
            // The block of the frame before goes back to the thread, for a frame to come.
            if (msg.HoldsBlockAlone() && msg.GetCapacity() <= kKeptFrameStorage &&
                ahead.m_aGiven.size() < kReadAheadSpares)
                MoveInto(ahead.m_aGiven, msg);
            msg.Swap(ahead.m_aTaken.front());
            ahead.m_aTaken.pop_front();
            return TCut::kFrame;
        }
        if (ahead.m_bRunning)
        {
            // Every frame the thread cut has been taken: what ended it comes now.
            switch (end)
            {
            case TReadAhead::kRunning:
                return TCut::kNone;
            case TReadAhead::kStopped:
                StopReadAhead();
                break;
            case TReadAhead::kPaused:
                // The frame it stopped at has been dispatched: when it left the stream raw,
                // reading ahead goes on; else the pump reads the compressed stream itself.
                StopReadAhead();
                StartReadAhead();
                if (ahead.m_bRunning)
                    return TCut::kNone;
                break;
            case TReadAhead::kClosed:
                StopReadAhead();
                return TCut::kEnded;
            case TReadAhead::kIllegal:
                StopReadAhead();
                return TCut::kIllegal;
            case TReadAhead::kFailed:
            {
                StopReadAhead();
                std::exception_ptr failure = ahead.m_oFailure;
                ahead.m_oFailure = nullptr;
                std::rethrow_exception(failure);
            }
            }
        }
    }
    return CutFrame(msg);
}

// Read-ahead ------------------------------------------------------------------------------------

void CConnectBase::SetReadAhead(bool on)
{
    VCM::CAutoMutex lock(m_oMutex);
    if (on)
        StartReadAhead();
    else
        StopReadAhead();
}

void CConnectBase::StartReadAhead()
{
    if (m_nSocket < 0 || !m_bConnected || m_bIncomingCompressed ||
        (m_pAhead && m_pAhead->m_bRunning))
        return;
    if (!m_pAhead)
        m_pAhead = std::make_unique<TReadAhead>();
    TReadAhead& ahead = *m_pAhead;
    {
        std::lock_guard<std::mutex> aheadLock(ahead.m_oLock);
        ahead.m_eEnd = TReadAhead::kRunning;
        ahead.m_bSocketIdle = false;
        ahead.m_bStop = false;
        ahead.m_bThreadWaiting = false;
        ahead.m_bPumpWaiting = false;
    }
    Drain(ahead.m_nWakeFd);
    Drain(ahead.m_nReadyFd);
    ahead.m_oThread = std::thread([this] { RunReadAhead(); });
    ahead.m_bRunning = true;
}

bool CConnectBase::IsReadingAhead() const
{
    return m_pAhead && m_pAhead->m_bRunning;
}

CConnectBase::TReadAheadState CConnectBase::GetReadAheadState() const
{
    TReadAheadState state;
    if (!m_pAhead)
        return state;
    std::lock_guard<std::mutex> lock(m_pAhead->m_oLock);
    state.m_nFrames = m_pAhead->m_aFrames.size();
    state.m_bWaitingForRoom = m_pAhead->m_bThreadWaiting;
    state.m_nSocketWaits = m_pAhead->m_nSocketWaits;
    return state;
}

void CConnectBase::StopReadAhead()
{
    if (!m_pAhead || !m_pAhead->m_bRunning)
        return;
    TReadAhead& ahead = *m_pAhead;
    {
        std::lock_guard<std::mutex> lock(ahead.m_oLock);
        ahead.m_bStop = true;
    }
    Signal(ahead.m_nWakeFd);
    ahead.m_oThread.join();
    ahead.m_bRunning = false;
}

void CConnectBase::DropReadAhead()
{
    StopReadAhead();
    m_pAhead.reset();
}

bool CConnectBase::HasReadAheadWork()
{
    TReadAhead& ahead = *m_pAhead;
    if (!ahead.m_aTaken.empty())
        return true;
    std::lock_guard<std::mutex> lock(ahead.m_oLock);
    // The end of a thread joined already was acted on, or is left to the pumps' own reads.
    return ahead.m_bRunning ? ahead.ReadyLocked() : !ahead.m_aFrames.empty();
}

bool CConnectBase::WaitForReadAhead(unsigned int waitMs)
{
    TReadAhead& ahead = *m_pAhead;
    {
        std::lock_guard<std::mutex> lock(ahead.m_oLock);
        if (ahead.ReadyLocked())
            return true;
        ahead.m_bPumpWaiting = true;
    }
    pollfd entries[2] = {};
    entries[0].fd = ahead.m_nReadyFd;
    entries[0].events = POLLIN;
    nfds_t count = 1;
    if (!m_oOutgoing.IsEmpty())
    {
        entries[1].fd = m_nSocket;
        entries[1].events = POLLOUT;
        count = 2;
    }
    ::poll(entries, count, static_cast<int>(waitMs));
    if (entries[0].revents != 0)
        Drain(ahead.m_nReadyFd);
    // Nothing came in the wait; but a thread held up by a loaded machine may not yet have read
    // what the socket holds, and a wait that gives up now would miss an answer that arrived in
    // time. The pump answers "nothing" only once the thread waits on a socket it found empty
    // and that has nothing since.
    const auto settled = [&]
    {
        std::lock_guard<std::mutex> lock(ahead.m_oLock);
        if (ahead.ReadyLocked())
            return true;
        if (!ahead.m_bSocketIdle)
            return false;
        pollfd socket{};
        socket.fd = m_nSocket;
        socket.events = POLLIN;
        return ::poll(&socket, 1, 0) == 0;
    };
    for (unsigned int step = 0; step < kReadAheadSettleMs && !settled(); ++step)
    {
        pollfd ready{};
        ready.fd = ahead.m_nReadyFd;
        ready.events = POLLIN;
        if (::poll(&ready, 1, 1) > 0)
            Drain(ahead.m_nReadyFd);
    }
    std::lock_guard<std::mutex> lock(ahead.m_oLock);
    ahead.m_bPumpWaiting = false;
    return ahead.ReadyLocked();
}

void CConnectBase::RunReadAhead()
{
    TReadAhead& ahead = *m_pAhead;
    std::deque<VCM::CBuffer> batch;
    std::vector<VCM::CBuffer> spares;
    TReadAhead::TEnd end = TReadAhead::kRunning;
    try
    {
        while (end == TReadAhead::kRunning)
        {
            // Everything complete is cut first; a frame that switches on compression ends the
            // batch and the thread.
            unsigned long bytes = 0;
            for (;;)
            {
                VCM::CBuffer frame;
                if (!spares.empty())
                {
                    frame.Swap(spares.back());
                    spares.pop_back();
                }
                const TCut cut = CutFrame(frame);
                if (cut == TCut::kIllegal)
                {
                    end = TReadAhead::kIllegal;
                    break;
                }
                if (cut != TCut::kFrame)
                {
                    if (frame.HoldsBlockAlone())
                        MoveInto(spares, frame);
                    break;
                }
                bytes += static_cast<unsigned long>(frame.GetLength());
                // The server's messages that switch the incoming stream to compression, or may
                // carry a frame that does.
                const bool switches =
                    frame.GetHandle() == 0 && (frame.GetMsgCode() == CONN_RX_ENABLE_COMPRESSION ||
                                               frame.GetMsgCode() == CONN_RX_COMPRESSED_ENVELOPE);
                MoveInto(batch, frame);
                if (switches)
                {
                    end = TReadAhead::kPaused;
                    break;
                }
            }
            bool full = false;
            bool stop = false;
            bool tell = false;
            {
                std::lock_guard<std::mutex> lock(ahead.m_oLock);
                if (!batch.empty())
                {
                    if (ahead.m_aFrames.empty())
                        ahead.m_aFrames.swap(batch);
                    else
                        MoveAllInto(ahead.m_aFrames, batch);
                    ahead.m_nBytes += bytes;
                    tell = ahead.m_bPumpWaiting;
                    ahead.m_bPumpWaiting = false;
                }
                if (spares.empty())
                    spares.swap(ahead.m_aSpares);
                stop = ahead.m_bStop;
                full = ahead.m_nBytes >= kReadAheadBytes;
                if (full && !stop)
                    ahead.m_bThreadWaiting = true;
            }
            if (tell)
                Signal(ahead.m_nReadyFd);
            if (end != TReadAhead::kRunning)
                break;
            if (stop)
            {
                end = TReadAhead::kStopped;
                break;
            }
            pollfd entries[2] = {};
            entries[0].fd = ahead.m_nWakeFd;
            entries[0].events = POLLIN;
            if (full)
            {
                // The pumps are behind: wait until they take what waits, or say stop.
                ::poll(entries, 1, -1);
                Drain(ahead.m_nWakeFd);
                continue;
            }
            const long got = ReadSocket();
            if (got < 0)
            {
                end = TReadAhead::kClosed;
                break;
            }
            if (got == 0)
            {
                entries[1].fd = m_nSocket;
                entries[1].events = POLLIN;
                {
                    std::lock_guard<std::mutex> lock(ahead.m_oLock);
                    ++ahead.m_nSocketWaits;
                    ahead.m_bSocketIdle = true;
                }
                ::poll(entries, 2, -1);
                {
                    std::lock_guard<std::mutex> lock(ahead.m_oLock);
                    ahead.m_bSocketIdle = false;
                }
                if (entries[0].revents != 0)
                    Drain(ahead.m_nWakeFd);
            }
        }
    }
    catch (...)
    {
        end = TReadAhead::kFailed;
        std::lock_guard<std::mutex> lock(ahead.m_oLock);
        ahead.m_oFailure = std::current_exception();
    }
    bool tell;
    {
        // What was cut before a failure goes before it.
        std::lock_guard<std::mutex> lock(ahead.m_oLock);
        MoveAllInto(ahead.m_aFrames, batch);
        ahead.m_eEnd = end;
        tell = ahead.m_bPumpWaiting;
        ahead.m_bPumpWaiting = false;
    }
    if (tell)
        Signal(ahead.m_nReadyFd);
}

long CConnectBase::ReadOnce()
{
    const long got = ReadSocket();
    if (got < 0)
    {
        // The server closed the connection, or the socket failed: nothing queued can be sent
        // or answered any more.
        Disconnect();
    }
    return got;
}

long CConnectBase::ReadSocket()
{
    if (m_nSocket < 0)
        return -1;
    m_oIncoming.CheckForShrink();
    char* data = nullptr;
    unsigned long length = 0;
    const bool direct = m_nDirectLength > m_nDirectHave;
    const bool room = m_oIncoming.GetPtrForWrite(data, length);
    if (!room && !direct)
        return 0;
    if (!room)
        length = 0;
    if (m_bIncomingCompressed && length > kCompressedReadChunk)
        length = kCompressedReadChunk;
    // The rest of a frame received directly goes into its storage, the bytes behind it into
    // the incoming buffer, in one read.
    iovec parts[2];
    int count = 0;
    const unsigned long rest = direct ? m_nDirectLength - m_nDirectHave : 0;
    if (direct)
        parts[count++] = {m_pDirect + m_nDirectHave, rest};
    if (length > 0)
        parts[count++] = {data, length};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t got;
    do
        got = ::recvmsg(m_nSocket, &message, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    unsigned long buffered = got > 0 ? static_cast<unsigned long>(got) : 0;
    if (direct && buffered > 0)
    {
        const unsigned long taken = std::min(buffered, rest);
        m_nDirectHave += taken;
        buffered -= taken;
    }
    if (!room)
    {
        if (got > 0)
            return static_cast<long>(got);
    }
    else if (got > 0)
    {
        try
        {
            m_oIncoming.FinaliseWrite(buffered);
        }
        catch (VCM::EBufferCompressException& e)
        {
            // The server's compressed stream is broken: nothing after this can be read.
            GetProxy()->DisplayErrorMsg(L"Handled exception during message dispatch (%s)",
                                        e.GetErrorMessage());
            Disconnect();
            throw EServerDisconnected();
        }
        return static_cast<long>(got);
    }
    else
        m_oIncoming.FinaliseWrite(0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return -1;
}

bool CConnectBase::FlushWritesToPeer()
{
    if (m_nSocket < 0)
        return false;
    auto topUp = [this]
    {
        while (m_pBulkTransfer && !HasAdequateDataQueued())
            if (!m_pBulkTransfer->OnQueueData())
                break;
    };
    topUp();
    for (;;)
    {
        char* data = nullptr;
        unsigned long length = 0;
        if (!m_oOutgoing.GetPtrForRead(data, length))
            break;
        ssize_t written;
        do
            written = ::send(m_nSocket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (written < 0 && errno == EINTR);
        if (written > 0)
        {
            m_oOutgoing.FinaliseRead(static_cast<unsigned long>(written));
            m_nFlushed += static_cast<unsigned long>(written);
            MSG_TRACE(L"Written %ld bytes\n", static_cast<long>(written));
            topUp();
            continue;
        }
        m_oOutgoing.FinaliseRead(0);
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break; // the rest goes with a later pump, after that pump has read
        Disconnect();
        return false;
    }
    m_oOutgoing.CheckForShrink();
    // Also when nothing went: a listener learns that the write side is healthy.
    if (IAppHooks* hooks = GetAppHooks())
        hooks->HandleConnectionEvent(this, CONNECTION_EVENT_DATA_WRITTEN);
    return true;
}

bool CConnectBase::HasAdequateDataQueued() const
{
    return m_oOutgoing.GetState() >= 2;
}

void CConnectBase::Disconnect()
{
    VCM::CAutoMutex lock(m_oMutex);
    m_bConnected = false;
    DropReadAhead();
    CloseSocket();
    m_oIncoming.Reset();
    m_oOutgoing.Reset();
    ResetDirect();
    m_bIncomingCompressed = false;
    m_bOutgoingCompressed = false;
    OnDisconnected();
}

void CConnectBase::OnReconnectThroughProxy(const VCM::CString& host, unsigned short port)
{
    m_strProxyHost = host;
    m_nProxyPort = port;
    Disconnect();
    m_bRedirecting = true;
    Connect(true);
    m_bRedirecting = false;
}

} // namespace TARNIX::VRM
