#include "vrm/VRMConnectBase.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMTrace.h"
#include "vrm/VRMAppHooks.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#define MSG_TRACE VCM::CDebugTrace(VCM::CDebugTrace::TRACE_MSG, __FILE__, __LINE__)

namespace TARNIX::VRM
{

namespace
{

constexpr unsigned short kMsgHello = 7;

} // namespace

// The program that runs the connection pumps it at idle time and hears of what it reads.
CConnectBase::CConnectBase()
{
    m_oIncoming.SetPreferredBufferSize(kIncomingBufferSize);
    if (IAppHooks* hooks = GetAppHooks())
        hooks->AddConnection(this);
}

CConnectBase::~CConnectBase()
{
    if (IAppHooks* hooks = GetAppHooks())
        hooks->RemoveConnection(this);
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
    SendMsg(kMsgHello, hello);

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
        if (!created)
            proxy->DisplayErrorMsg(L"Unable to create socket (%d)", error);
        else
            proxy->DisplayErrorMsg(L"Unable to connect (%d)", error);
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
    m_bClosed = false;
    return true;
}

void CConnectBase::ProcessEvents(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs)
{
    VCM::CAutoMutex lock(m_oMutex);
    // A handler may drop the proxy's hold on this connection while the pump is inside it.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    ProcessEventsNoLock(wakeUp, flag, waitMs);
}

void CConnectBase::ProcessEventsNoLock(VCM::CEvent*, bool*, unsigned int waitMs)
{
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
    long n = ReadOnce();
    if (n == 0 && waitMs > 0 && m_nFlushed == 0)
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
    if (n > 0)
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

long CConnectBase::ReadOnce()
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
    // The server closed the connection, or the socket failed: nothing queued can be sent or
    // answered any more.
    Disconnect();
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
